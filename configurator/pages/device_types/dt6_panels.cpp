#include "configurator/pages/device_types/dt6_panels.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace {

constexpr uint8_t mode_cell = 3, cold_white_cell = 4, warm_white_cell = 5, device_type_cell = 10;
constexpr uint8_t shared_bit = 0x01;
constexpr int table_feature = 96;
constexpr uint8_t table_first_cell = 3, table_last_cell = 66;
// All three panels are 49 dialog units high.
constexpr int panel_height = 49;

std::optional<int> bank2(BaseDeviceSettings* s, uint8_t cell)
{
    return s ? bank_field(2, cell).get(*s) : std::nullopt;
}
// Bank 2 is changed through an editor over it: only the changed cell goes
// back into the settings' bank.
bool set_bank2(BaseDeviceSettings* s, uint8_t cell, int value)
{
    if (!s) return false;
    const memory_bank_adapter a(DT6Vor2EzirBank2::default_number, s);
    DALI2MemoryBank* bank = a.is_valid() ? a.get_settings_bank(true) : nullptr;
    if (!bank) return false;
    memory_bank_editor<DT6Vor2EzirBank2> editor(*bank, true);
    editor.working()[cell] = static_cast<uint8_t>(value);
    return true;
}

bool shared_mode(BaseDeviceSettings* s)
{
    const std::optional<int> mode = bank2(s, mode_cell);
    return mode && (*mode & shared_bit);
}

bool has_factory(int id)
{
    const auto& factories = get_panel_factories();
    return id >= 0 && static_cast<size_t>(id) < factories.size() && factories[static_cast<size_t>(id)];
}

// The mode radios over cell 3. Without DT6 settings (or a device) a load
// leaves the radios as they are, where the shared radio panel would
// uncheck them for a byte it cannot reach.
class DALI_DT6_Vor2Ezir_Panel : public radio_cell_panel {
public:
    DALI_DT6_Vor2Ezir_Panel(base_modular_device_panel* m, std::vector<choice> choices, cell_access access)
        : radio_cell_panel(m->parent_page, m, dali_dt6_2_vor2ezir_panel::mode_panel_id, L"Modus", std::move(choices),
                           std::move(access)),
          modular_(m)
    {
    }
    void load_from_settings(int context) override
    {
        if (!dt6_vor2ezir_settings(*modular_)) return;
        radio_cell_panel::load_from_settings(context);
    }
    // "Gemeinsam" sets bit 0 of cell 3; anything else, no radio checked
    // included, is "Getrennt" and clears it. A mode byte never read stays
    // unknown until the user picks a mode: the "Getrennt" a load shows for
    // it is no value of the gear's, and writing it would also clear the
    // byte's other bits on the gear.
    bool store_to_settings(int context) override
    {
        BaseDeviceSettings* s = dt6_vor2ezir_settings(*modular_);
        if (!s) return false;
        if (!bank2(s, mode_cell) && !modified) return true;
        for (QRadioButton* b : buttons)
            if (b->isChecked()) return radio_cell_panel::store_to_settings(context);
        return set_bank2(s, mode_cell, bank2(s, mode_cell).value_or(0) & ~shared_bit);
    }
    // The radios keep their own enabled state: the page's disabling reaches
    // them through the host, whose widget is disabled with its children.
    void disable_controls() override {}
    void enable_controls() override {}

private:
    base_modular_device_panel* modular_;
};

DeviceSubpageInterface* make_mode_panel(base_modular_device_panel* m)
{
    auto* panel = new DALI_DT6_Vor2Ezir_Panel(
        m, {{L"Getrennt", 0}, {L"Gemeinsam", 1}},
        {[m](BaseDeviceSettings*) -> std::optional<uint8_t> {
             BaseDeviceSettings* s = dt6_vor2ezir_settings(*m);
             if (!s) return std::nullopt;
             return shared_mode(s) ? 1 : 0;
         },
         [m](BaseDeviceSettings*, uint8_t shared) {
             BaseDeviceSettings* s = dt6_vor2ezir_settings(*m);
             if (!s) return false;
             const int before = bank2(s, mode_cell).value_or(0);
             return set_bank2(s, mode_cell, shared ? (before | shared_bit) : (before & ~shared_bit));
         }});
    apply_dialog_template(panel, {466, 0, 0, nullptr, 0});
    // A click sends one notice, (164, index), to the modular panel; that
    // panel stores and reloads the addresses and passes (0, 0) on to the
    // page, so the page learns of the change once, after the addresses.
    panel->notice = dali_dt6_2_vor2ezir_panel::mode_panel_id;
    panel->group->setProperty("dlg_item_id", 1907);
    panel->buttons[0]->setProperty("dlg_item_id", 2792);
    panel->buttons[1]->setProperty("dlg_item_id", 2793);
    // Which colour goes to which output, for either mode.
    panel->add_row_hint(0,
                    page_text(1466, L"/cff9ed8f0/bKaltweiß//// wird an /bAusgang&nbsp;1// ausgegeben.\n"
                                    L"/cffff9329/bWarmweiß//// wird an /bAusgang&nbsp;2// ausgegeben."),
                    page_text(1467, L"/s26/bZugeordnete Ausgänge////"));
    panel->add_row_hint(1,
                    page_text(1468, L"/cff9ed8f0/bKaltweiß//// und /cffff9329/bWarmweiß//// werden an&nbsp;/bbeiden&nbsp;"
                                    L"Ausgängen// ausgegeben. Die jeweiligen Zieladressen sind entsprechend einzustellen."),
                    page_text(1469, L"/s26/bKombinierte Ausgänge////"));
    panel->hints[0]->setProperty("dlg_item_id", 2790);
    panel->hints[1]->setProperty("dlg_item_id", 2791);
    // The group takes the whole panel, so that its two rows fit the height.
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    panel->setFixedHeight(DeviceSubpageInterface::dialog_units_to_pixels_y(panel, panel_height));
    keep_panel_fitted_to_host(*panel, 12, 1907);
    return panel;
}

}  // namespace

BaseDeviceSettings* dt6_vor2ezir_settings(const DeviceSubpageInterface& panel)
{
    return panel.get_dt6_vor2ezir_settings().first.get();
}

// ---- destination addresses ----

dt6_to_vor2ezir_dest_addr::dt6_to_vor2ezir_dest_addr(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
    OnInitDialog();
    setFixedHeight(dialog_units_to_pixels_y(this, panel_height));
    keep_panel_fitted_to_host(*this, 12);
}

void dt6_to_vor2ezir_dest_addr::OnInitDialog()
{
    // The rows take the room the template keeps for them (its placeholder
    // group), which here is the whole panel.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows = new DALIDestinationAddressPanel(DALIDestinationAddressPanel::group_kind | DALIDestinationAddressPanel::address_kind |
                                               DALIDestinationAddressPanel::none_kind,
                                           this);
    rows->set_row_count(2, false);
    rows->set_row_labels({QString::fromStdWString(page_text(1175, L"Zieladresse CW")),
                          QString::fromStdWString(page_text(1176, L"Zieladresse WW")), {}, {}});
    if (const std::shared_ptr<CDALINetwork> network = get_network()) rows->set_network(network);
    layout->addWidget(rows);
    rows->show();
}

void dt6_to_vor2ezir_dest_addr::load_from_settings(int)
{
    BaseDeviceSettings* s = dt6_vor2ezir_settings(*this);
    if (!s) return;
    const std::optional<int> cold = bank2(s, cold_white_cell), warm = bank2(s, warm_white_cell);
    if (!cold || !warm) {
        rows->set_address_bytes({0, 0, 0, 0});
        return;
    }
    if (shared_mode(s)) {
        rows->set_address_bytes({static_cast<uint8_t>(*cold), static_cast<uint8_t>(*warm),
                                 static_cast<uint8_t>(bank2(s, 6).value_or(0)), static_cast<uint8_t>(bank2(s, 7).value_or(0))});
        rows->enable_controls();
    } else {
        rows->set_address_bytes({0, 0, 0, 0});
        rows->disable_controls();
    }
}

bool dt6_to_vor2ezir_dest_addr::store_to_settings(int)
{
    BaseDeviceSettings* s = dt6_vor2ezir_settings(*this);
    if (!s) return false;
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> bytes{};
    rows->get_address_bytes(bytes);
    if (shared_mode(s) && bytes[0] == bytes[1]) {
        if (parent_page) parent_page->add_store_error(L"When shared mode is selected, destination addresses can not be the same!");
        return false;
    }
    // An address cell never read is written only when the user gave it an
    // address; an empty row over it is no value of the gear's.
    const auto store = [s](uint8_t cell, uint8_t byte) { return (!byte && !bank2(s, cell)) || set_bank2(s, cell, byte); };
    return store(cold_white_cell, bytes[0]) && store(warm_white_cell, bytes[1]);
}

// ---- reported device type ----

const std::array<std::pair<const wchar_t*, uint8_t>, 9> dt6vor2ezir_dt_panel::entries = {{
    {L"Default DT6", 0},
    {L"DT0 - Fluorescent lamp", 255},
    {L"DT1 - Emergency lighting", 1},
    {L"DT2 - Discharge Lamps", 2},
    {L"DT3 - Low Voltage Halogen Lamps", 3},
    {L"DT4 - Incandescent Lamp Dimmer", 4},
    {L"DT5 - Digital to DC convertor", 5},
    {L"DT7 - Relays", 7},
    {L"DT8 - Colour Controls", 8},
}};

dt6vor2ezir_dt_panel::dt6vor2ezir_dt_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {584, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("DALI Device Type", this);
    group->setProperty("dlg_item_id", 3150);
    auto* inner = new QVBoxLayout(group);
    auto* inner_row = new QHBoxLayout;
    list = new QComboBox(group);
    list->setProperty("dlg_item_id", 3149);
    inner_row->addWidget(list, 1);
    hint = new enh_text_hint_pic(
        page_text(1919, L"Der DALI device type mit dem auf die Abfrage /bQUERY&nbsp;DEVICE&nbsp;TYPE// geantwortet "
                        L"werden soll."),
        page_text(1920, L"/s26/bDALI Device Type////"), 21, 1.618034f, group);
    hint->setProperty("dlg_item_id", 3151);
    show_information_icon(*hint);
    inner_row->addWidget(hint, 0, Qt::AlignVCenter);
    inner->addLayout(inner_row);
    layout->addWidget(group);
    setFixedHeight(dialog_units_to_pixels_y(this, panel_height));
    keep_panel_fitted_to_host(*this, 6, 3150);
    connect(list, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) notify_modified();
    });
}

void dt6vor2ezir_dt_panel::load_from_settings(int)
{
    loading_ = true;
    // The refill is not drawn entry by entry.
    list->setUpdatesEnabled(false);
    const QVariant before = list->currentData();
    list->clear();
    for (const auto& [text, type] : entries) list->addItem(QString::fromWCharArray(text), int{type});
    list->setCurrentIndex(before.isValid() ? list->findData(before) : -1);
    list->setUpdatesEnabled(true);
    BaseDeviceSettings* s = dt6_vor2ezir_settings(*this);
    const std::optional<int> type = bank2(s, device_type_cell);
    if (!type) {
        // Without DT6 settings or without the cell nothing is selected: a
        // selection kept from an earlier load would otherwise be written
        // into the cell by the next store.
        list->setCurrentIndex(-1);
        loading_ = false;
        return;
    }
    int index = list->findData(*type);
    if (index < 0) {
        list->addItem(QString::fromStdWString(fmt::format(L"DT{}", *type)), *type);
        index = list->count() - 1;
    }
    list->setCurrentIndex(index);
    loading_ = false;
}

bool dt6vor2ezir_dt_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = dt6_vor2ezir_settings(*this);
    if (!s) return false;
    // Nothing selected: the cell was never read and no type was chosen, so
    // nothing is written (a 0 here would change the type the gear reports).
    if (list->currentIndex() < 0) return true;
    return set_bank2(s, device_type_cell, list->currentData().toInt());
}

// ---- the modular panel ----

dali_dt6_2_vor2ezir_panel::dali_dt6_2_vor2ezir_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 0, 0, nullptr, 0});
    subpage_id = subpage;
}

void dali_dt6_2_vor2ezir_panel::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({mode_panel_id, 1});
    list.push_back({dt6_to_vor2ezir_dest_addr::panel_id, 2});
    BaseDeviceSettings* s = dt6_vor2ezir_settings(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!s || !device || !has_factory(table_panel_id) || !device_supports_feature(*device, table_feature)) return;
    const DALI2MemoryBank* table = memory_bank_adapter(3, s).get_existing_settings_bank();
    if (!table) return;
    for (unsigned c = table_first_cell; c <= table_last_cell; ++c)
        if (!table->cells[c].has_value()) return;
    list.push_back({table_panel_id, 5});
}

void dali_dt6_2_vor2ezir_panel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    base_modular_device_panel::on_child_modified(wparam, lparam);
    if (wparam != mode_panel_id) return;
    const auto& made = created();
    const auto addresses = made.find(dt6_to_vor2ezir_dest_addr::panel_id);
    const auto mode = made.find(mode_panel_id);
    if (addresses == made.end() || mode == made.end()) return;
    addresses->second->store_to_settings(0);
    if (mode->second->store_to_settings(0)) addresses->second->load_from_settings(0);
}

void register_dt6_panels()
{
    register_panel_factory(dali_dt6_2_vor2ezir_panel::mode_panel_id, make_mode_panel);
    register_panel_factory(dt6_to_vor2ezir_dest_addr::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dt6_to_vor2ezir_dest_addr(m->parent_page, m);
    });
    register_panel_factory(dt6vor2ezir_dt_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dt6vor2ezir_dt_panel(m->parent_page, m);
    });
    modular_subpage_interface<dali_dt6_2_vor2ezir_panel, dali_dt6_2_vor2ezir_panel::subpage>::register_factory();
}
