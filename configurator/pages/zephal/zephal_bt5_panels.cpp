#include "configurator/pages/zephal/zephal_bt5_panels.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <array>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/addressing/dialog_helpers.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t pairing_bank = 3;

BaseDALI2ControlDeviceSettings* bt5_settings(BaseDeviceSettings* s)
{
    if (auto* t = dynamic_cast<ZephalBT5_Grp_Trm_DeviceSettings*>(s)) return t;
    return dynamic_cast<ZephalBT5_Grp_Rcv_DeviceSettings*>(s);
}

// ids: the group box, the label and the field in the dialog. The box covers
// the panel; its row is laid out by lay_out_boxed_row.
QGroupBox* boxed_row(QWidget* panel, const QString& caption, QLabel* label, QWidget* field, std::array<int, 3> ids)
{
    auto* outer = new QHBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(caption, panel);
    outer->addWidget(box);
    label->raise();
    field->raise();
    box->setProperty("dlg_item_id", ids[0]);
    label->setProperty("dlg_item_id", ids[1]);
    field->setProperty("dlg_item_id", ids[2]);
    return box;
}

// Inside the box, below its whole caption, one row: the label (stretching),
// the field (its own width), then a spacer; each after its gap: 5, 4 and 5
// dialog units, the controls centred in the row's height.
void lay_out_boxed_row(QWidget& panel, std::array<int, 2> ids)
{
    auto* box = panel.findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!box) return;
    box->setGeometry(panel.rect());
    constexpr uint32_t centred = 0x20u << 16;
    layout_row_of_3(&panel,
                    {{{centred | 1, dialog_units(5), ids[0]}, {centred, dialog_units(4), ids[1]},
                      {0, dialog_units(5), layout_spacer}}},
                    group_box_content_rect(box, true));
}

// Each panel is 41 dialog units high and half as wide as the room its host
// gives (width code 6), also after the host is resized; the group box
// covers it.
void size_panel(default_panel& panel)
{
    panel.setFixedHeight(DeviceSubpageInterface::dialog_units_to_pixels_y(&panel, 41));
    keep_panel_fitted_to_host(panel, 6);
}

void leave_focus(QWidget* w)
{
    if (w->hasFocus()) w->nextInFocusChain()->setFocus();
    w->setEnabled(false);
}

}  // namespace

Zephal_BT5_pairing_panel::Zephal_BT5_pairing_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // The program's box. It would stay silent (logged) during the read-all
    // batch, but the only caller is the store of a Write, which never runs
    // inside that batch: the refusals are always shown.
    apply_dialog_template(this, {509, 0, 0, nullptr, 0});
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    label = new QLabel(QStringLiteral("Pairing-Nummer:"), this);
    edit = new CEdit_new(this);
    edit->setObjectName(QStringLiteral("bt5_pairing_number"));
    boxed_row(this, QStringLiteral("Informationen zur Gerätekopplung"), label, edit, {1617, 1616, 1565});
    connect(edit, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    OnInitDialog();
}

void Zephal_BT5_pairing_panel::OnInitDialog() { size_panel(*this); }

void Zephal_BT5_pairing_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    lay_out_boxed_row(*this, {1616, 1565});
}

void Zephal_BT5_pairing_panel::load_from_settings(int)
{
    try {
        BaseDALI2ControlDeviceSettings* s = bt5_settings(get_device_settings());
        if (!s) {
            disable_controls();
            return;
        }
        enable_controls();
        const QSignalBlocker quiet(edit);
        const memory_bank_adapter banks(pairing_bank, s);
        const DALI2MemoryBank* bank = banks.is_valid() ? banks.get_existing_settings_bank() : nullptr;
        if (bank && bank->has_values(3, 2))
            edit->set_int_silently(bank->get_u16_be(3));
        else
            edit->set_text_silently(L"");
    } catch (const std::exception& e) {
        logging::error("BT5 pairing panel: {}", e.what());
        disable_controls();
    }
}

bool Zephal_BT5_pairing_panel::store_to_settings(int)
{
    try {
        return store_number();
    } catch (const std::exception& e) {
        logging::error("BT5 pairing panel: {}", e.what());
        return false;
    }
}

bool Zephal_BT5_pairing_panel::store_number()
{
    BaseDALI2ControlDeviceSettings* s = bt5_settings(get_device_settings());
    if (!s) return false;
    const memory_bank_adapter banks(pairing_bank, s);
    if (!banks.is_valid()) return false;
    const std::optional<int32_t> parsed = parse_wstring_int(edit->text().toStdWString());
    if (!parsed) {
        ask(page_text(1282, L"Ungültige Pairing-Nummer!"), MB_OK | MB_ICONERROR);
        return false;
    }
    const int32_t value = *parsed;
    if (value < 0 || value > 65535) {
        ask(page_text(1283, L"Der Wert der Pairing-Nummer sollte zwischen 0 und 65535 liegen!"), MB_OK | MB_ICONERROR);
        return false;
    }
    DALI2MemoryBank& bank = banks.settings_bank_or_throw();
    bank[3] = static_cast<uint8_t>(value >> 8);
    bank[4] = static_cast<uint8_t>(value & 0xFF);
    return true;
}

void Zephal_BT5_pairing_panel::disable_controls()
{
    leave_focus(label);
    leave_focus(edit);
}

void Zephal_BT5_pairing_panel::enable_controls()
{
    label->setEnabled(true);
    edit->setEnabled(true);
}

Zephal_BT5_group_panel::Zephal_BT5_group_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {510, 0, 0, nullptr, 0});
    label = new QLabel(QStringLiteral("Gruppe:"), this);
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("bt5_group"));
    boxed_row(this, QStringLiteral("Zugewiesene DALI Gruppe"), label, combo, {1618, 2890, 2889});
    connect(combo, &QComboBox::activated, this, [this] { notify_modified(); });
    OnInitDialog();
}

void Zephal_BT5_group_panel::OnInitDialog()
{
    combo->clear();
    for (int g = 0; g < 16; ++g)
        combo->addItem(QString::fromStdWString(page_text(164, L"Gruppe %d")).replace(QStringLiteral("%d"), QString::number(g)),
                       0x81 + 2 * g);
    size_panel(*this);
}

void Zephal_BT5_group_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    lay_out_boxed_row(*this, {2890, 2889});
}

void Zephal_BT5_group_panel::load_from_settings(int)
{
    try {
        auto* s = dynamic_cast<ZephalBT5_Grp_Rcv_DeviceSettings*>(get_device_settings());
        if (!s) {
            disable_controls();
            return;
        }
        enable_controls();
        const QSignalBlocker quiet(combo);
        if (s->has_memory_bank(pairing_bank) && s->find_bank(pairing_bank)[5].has_value())
            dali_utilities::select_combo_item_by_data(*combo, s->find_bank(pairing_bank)[5].value(), false);
        else
            combo->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        logging::error("BT5 group panel: {}", e.what());
        disable_controls();
    }
}

bool Zephal_BT5_group_panel::store_to_settings(int)
{
    try {
        auto* s = dynamic_cast<ZephalBT5_Grp_Rcv_DeviceSettings*>(get_device_settings());
        if (!s) return false;
        // A group never read and never chosen is not made up: the cell the
        // device holds stays as it is. Putting group 0 (0x81) in its place
        // would move a receiver whose group this program cannot show (any
        // byte that is no group address) to group 0 on the next write,
        // without the user having chosen it.
        if (combo->currentIndex() < 0) return true;
        s->get_memory_bank(pairing_bank)[5] = static_cast<uint8_t>(combo->currentData().toInt());
        return true;
    } catch (const std::exception& e) {
        logging::error("BT5 group panel: {}", e.what());
        return false;
    }
}

void Zephal_BT5_group_panel::disable_controls()
{
    leave_focus(label);
    leave_focus(combo);
}

void Zephal_BT5_group_panel::enable_controls()
{
    label->setEnabled(true);
    combo->setEnabled(true);
}
