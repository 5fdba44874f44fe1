#include "configurator/pages/controllers/dali2_test/dali2_test_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdio>
#include <stdexcept>

#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace {

uint32_t groups_of(CDALIDevice& device)
{
    uint32_t mask = 0;
    if (device.settings && device.settings->get_groups(mask)) return mask;
    return device.groups;
}

}  // namespace

std::wstring format_bank_dump(const base_memory_bank& bank)
{
    std::wstring out = L"0x00\t";
    const int last = bank[0].has_value() ? bank[0].value() : 0;
    wchar_t piece[16];
    for (int i = 0; i <= last && i < static_cast<int>(memory_bank_cells); ++i) {
        if (i > 0 && i % 16 == 0) {
            std::swprintf(piece, 16, L"\r\n0x%02X\t", i);
            out += piece;
        }
        const optional_byte& c = bank[static_cast<size_t>(i)];
        if (c.has_value() && c.value() < 255) {
            std::swprintf(piece, 16, L"%02X ", c.value());
            out += piece;
        } else {
            out += L"XX ";
        }
    }
    return out;
}

std::optional<int> parse_bank_number(const QString& text)
{
    // A signed decimal number with nothing before or after it.
    const std::optional<int32_t> v = parse_wstring_int(text.toStdWString(), 10);
    if (!v) return std::nullopt;
    // A number no bank has would wrap to another bank's number.
    if (*v < 0 || *v > 255) return std::nullopt;
    return *v;
}

dali2_test_panel::dali2_test_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Bank N:"), this));
    bank_number = new QLineEdit(this);
    row->addWidget(bank_number);
    read = new QPushButton(QStringLiteral("Read"), this);
    row->addWidget(read);
    row->addStretch(1);
    outer->addLayout(row);
    dump = new QPlainTextEdit(this);
    dump->setReadOnly(true);
    outer->addWidget(dump, 1);
    auto* box = new QGroupBox(QStringLiteral("Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete"), this);
    auto* inner = new QVBoxLayout(box);
    groups = new Dali2DeviceGroupButtons(box);
    inner->addWidget(groups);
    outer->addWidget(box);
    // The items of dialog 350; button 2040 + g is group g.
    bank_number->setProperty("dlg_item_id", 1567);
    read->setProperty("dlg_item_id", 2089);
    dump->setProperty("dlg_item_id", 1565);
    box->setProperty("dlg_item_id", 1000);
    for (int g = 0; g < 32; ++g) groups->button(g)->setProperty("dlg_item_id", 2040 + g);
}

void dali2_test_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    groups->set_mask(device ? groups_of(*device) : 0);
    modified = false;
}

DALI2TestPage::DALI2TestPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName(QStringLiteral("dali2_test_page"));
    apply_dialog_template(this, {template_id});
    // The page's picture is item 1205 of dialog 350.
    if (CPictureCtrl* picture = device_picture()) picture->setProperty("dlg_item_id", 1205);
    // The page holds only the dump and the group buttons: the tools column
    // stays empty instead of getting the gear's direct level tools, whose
    // 16-bit commands would reach the gear that shares a control device's
    // short address.
    leave_tools_area_empty();
}

bool DALI2TestPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The controls live in one panel, the page's only tab (its strip
    // hidden): the main page runs the read and the group write on its worker
    // under the I/O token with progress and tells the write's result, and
    // it loads its panels after each read.
    if (tab_bar()->count() == 0) set_tabs({{L"Test", dali2_test_panel::panel_id}});
    tab_bar()->hide();
    if (dali2_test_panel* b = body(); b && !b->groups->clicked) {
        b->groups->clicked = [this](uint32_t wanted) { write_groups(wanted); };
        QObject::connect(b->read, &QPushButton::clicked, this, [this] { dump_bank(); });
    }
    return CommonDeviceMainPage::activate(id, std::move(held));
}

dali2_test_panel* DALI2TestPage::body() const { return dynamic_cast<dali2_test_panel*>(get_panel(dali2_test_panel::panel_id)); }

int DALI2TestPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        // A device chosen in the tree but gone since is an error; no choice reads nothing.
        if (device_id != 0) throw std::runtime_error("missing selected device");
        return 0;
    }
    auto* s = dynamic_cast<BaseDALI2DeviceSettings*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    set_progress_steps(4);
    post_progress_message();
    const int result = BaseDevicePage::do_read_device();
    if (const std::optional<uint32_t> groups = dali_utilities::DALI::read_device_groups(*device)) {
        post_progress_message();
        s->set_groups(*groups);
    } else {
        s->clear_parameter_cells_4(0);
    }
    return result;
}

void DALI2TestPage::dump_bank()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    dali2_test_panel* b = body();
    if (!device || !b) return;
    const std::optional<int> number = parse_bank_number(b->bank_number->text());
    if (!number) return;
    b->dump->clear();
    if (device->device_class != device_class::dali2_control_device && device->device_class != device_class::control_gear)
        return;
    // A device without a short address is not read with the broadcast
    // address byte (0xFF / 0xFE) in its place: every device on the line would
    // answer, and the dump would show their answers mixed as one bank. The
    // read is refused with a message and nothing is sent.
    const std::optional<uint8_t> address = bank_read_address_byte(*device);
    if (!address) {
        show_message(L"The device has no short address: its memory bank cannot be read.", true);
        return;
    }
    const bool control_device = device->device_class == device_class::dali2_control_device;
    DALI2MemoryBank image(static_cast<unsigned>(*number));
    bool ok = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Speicherbank wird gelesen…", bus_action::on(*device, "Reading a memory bank"), [&](bus_action_progress&) {
            // Count 0: cell 0 first, then every cell up to the last one it names.
            ok = read_memory_bank_ranges(*device, image, *address, {static_cast<uint8_t>(*number), 0, 0}, control_device)
                     .ok != 0;
        });
    if (end == bus_action_end::done && ok) b->dump->setPlainText(QString::fromStdWString(format_bank_dump(image)));
}

void DALI2TestPage::write_groups(uint32_t wanted)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const uint32_t current = groups_of(*device);
    dali2_group_write_result result{wanted, false, true};
    if (!is_offline()) {
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Gruppen werden geschrieben…", bus_action::on(*device, "Writing the device groups"),
            [&](bus_action_progress&) { result = write_dali2_device_groups(*device, current, wanted); });
        if (end != bus_action_end::done) result = {current, false, false};
    }
    // The device record keeps groups 0..15 only (its group field and the
    // network file's are 16 bits wide); groups 16..31 live in the settings,
    // which the page shows first.
    device->groups = static_cast<uint16_t>(result.groups);
    if (device->settings) device->settings->set_groups(result.groups);
    scratch_settings.set_groups(result.groups);
    if (dali2_test_panel* b = body()) b->groups->set_mask(result.groups);
    if (!result.matched) show_message(L"Unable to set groups!", true);
    device->groups_changed = true;
    rebuild_device_tree(0);
}

void install_dali2_test_page()
{
    register_subpage_factory(dali2_test_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new dali2_test_panel(page, page->panel_area()) : nullptr;
    });
    // No device opens the test page by itself: which devices get page kind
    // 38 is the catalogue's choice.
    add_device_page_kind({DALI2TestPage::page_kind, DALI2TestPage::template_id, [](CDALIDevice&) { return false; },
                          []() -> BaseDevicePage* { return new DALI2TestPage(); }, nullptr});
}
