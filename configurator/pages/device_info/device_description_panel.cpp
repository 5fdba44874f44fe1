#include "configurator/pages/device_info/device_description_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/device_description_io.h"
#include "configurator/io/gear/bank_image_ops.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

device_description_panel::device_description_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {446, 194, 49, L"Segoe UI", 9});
    group = new QGroupBox(QString::fromUtf8("Gerätebeschreibung"), this);
    text = new CEdit_new(group);
    text->setObjectName("device_description");
    text->setProperty("dlg_item_id", 2687);
    info = new enh_text_hint_pic(
        page_text(1427, L"Die /bGer\u00e4tebeschreibung// ist ein Informationstext (bis zu 30 Zeichen), der im Ger\u00e4t "
                        L"gespeichert wird und zur Organisation dient.\n/cc00000ff/iBeispiel:&nbsp;/b\u201eHauptschalter "
                        L"2.&nbsp;Stock\u201c//////"),
        page_text(1428, L"/s26/bGer\u00e4tebeschreibung////"), 21, 2.1f, group);
    info->setObjectName("device_description_info");
    info->setProperty("dlg_item_id", 2896);
    connect(text, &QLineEdit::textEdited, this, [this] { on_text_changed(); });
    OnInitDialog();
}

void device_description_panel::OnInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout(group);
    show_information_icon(*info);
    // From the left: 5 dialog units, the field taking the free width, 2
    // pixels, the picture, 5 dialog units.
    const QMargins m = row->contentsMargins();
    row->setContentsMargins(dialog_units_to_pixels_x(this, 5), m.top(), dialog_units_to_pixels_x(this, 5), m.bottom());
    row->setSpacing(2);
    row->addWidget(text, 1);
    row->addWidget(info, 0, Qt::AlignVCenter);
    // The group box less 4 dialog units on each side, stretched over the
    // panel, which takes half of its host's width.
    const int x = dialog_units_to_pixels_x(this, 4), y = dialog_units_to_pixels_y(this, 4);
    layout->setContentsMargins(x, y, x, y);
    layout->addWidget(group);
    group->setProperty("dlg_item_id", group_box_id);
    keep_panel_fitted_to_host(*this, 6);
}

void device_description_panel::load_from_settings(int)
{
    const memory_bank_adapter adapter(bank, get_device_settings());
    const DALI2MemoryBank* image = adapter.is_valid() ? adapter.get_existing_settings_bank() : nullptr;
    if (!image) {
        // Nothing to show: an earlier device's text must not stay.
        text->set_text_silently(L"");
        return;
    }
    std::string bytes;
    for (unsigned cell = first_cell; cell <= last_cell; ++cell) {
        const optional_byte c = image->cells[cell];
        if (!c.has_value() || c.value() == 0) break;
        bytes.push_back(static_cast<char>(c.value()));
    }
    text->set_text_silently(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdWString().c_str());
}

// A refused text goes to the page's list of store errors, which the page
// shows once for all its panels (as every panel's refusal does), rather
// than in a message box of its own in the middle of the page's store.
bool device_description_panel::store_to_settings(int)
{
    const memory_bank_adapter adapter(bank, get_device_settings());
    if (!adapter.is_valid()) {
        if (parent_page) parent_page->add_store_error(L"The device does not support device description!");
        return false;
    }
    const QByteArray utf8 = text->text().toUtf8();
    if (static_cast<size_t>(utf8.size()) >= too_long_bytes) {
        if (parent_page) parent_page->add_store_error_id(1284, L"Der Ger\u00e4tebeschreibungstext ist zu lang!");
        return false;
    }
    DALI2MemoryBank* image = adapter.get_settings_bank(true);
    if (!image) {
        if (parent_page) parent_page->add_store_error(L"The device does not support device description!");
        return false;
    }
    // The text goes into an empty description bank first (a shorter text
    // followed by one 0 cell), then its present cells replace the location.
    const bank_location at{static_cast<uint8_t>(bank), static_cast<uint8_t>(first_cell),
                           static_cast<uint8_t>(last_cell - first_cell + 1)};
    D2_DescriptionBank fresh;
    bank_image::write_string(fresh, at, std::string(utf8.constData(), static_cast<size_t>(utf8.size())), false);
    for (unsigned cell = first_cell; cell <= last_cell; ++cell) image->cells[cell].reset();
    bank_image::copy_location_cells(*image, fresh, at);
    return true;
}

void device_description_panel::disable_controls() { text->setEnabled(false); }

void device_description_panel::enable_controls() { text->setEnabled(true); }

void register_device_description_panel()
{
    register_panel_factory(device_description_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new device_description_panel(m->parent_page, m);
    });
}
