/*
 * Edits the softstart settings held in bank 3: three destinations of six cells each and one
 * switch-off delay in minutes. Loading copies the cells into the controls, with defaults for a
 * destination that is not complete. Storing gathers the controls into a copy of the bank and puts
 * it in place only after every check has passed. Two flags link the steps: one keeps a load from
 * counting as an edit, the other tells whether the delay has a real value to store.
 */
#include "configurator/pages/multi_controller/softstart/softstart_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <type_traits>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/special/sniffer_config_panel.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace {

constexpr uint8_t config_bank = 3;
// The sub-panel edits the same six bytes.
static_assert(std::is_same_v<SnifferConfigPanel::record, sniffer_destination>);
constexpr sniffer_destination default_destination = default_sniffer_destination;

// Null for settings of another type, so callers test the result. Load and the first look in store
// pass create as false; just the final step of a store passes true.
DALISoftstart_CfgBank* softstart_bank(BaseDeviceSettings* settings, bool create)
{
    if (!dynamic_cast<DALISoftstart_DeviceSettings*>(settings)) return nullptr;
    return memory_bank_adapter(config_bank, settings).get_settings_bank(create);
}

}  // namespace

DALISoftstartConfigPanel::DALISoftstartConfigPanel(CommonDeviceMainPage* page, QWidget* parent)
    : subpage(page, parent)
{
    OnInitDialog();
}

void DALISoftstartConfigPanel::OnInitDialog()
{
    // The template with its font comes first, because the dialog unit conversions below depend on
    // the panel's font.
    apply_dialog_template(this, {template_id, 0, 0, L"Segoe UI", 9});
    // The three destinations from 13 dialog units down, 5 in from the left
    // and 4 apart; the delay row 4 below the third.
    auto* layout = new QVBoxLayout(this);
    const int left = dialog_units_to_pixels_x(this, 5);
    layout->setContentsMargins(left, dialog_units_to_pixels_y(this, 13), left, layout->contentsMargins().bottom());
    layout->setSpacing(dialog_units_to_pixels_y(this, 4));
    for (int i = 0; i < 3; ++i) {
        destinations[i] = new SnifferConfigPanel(i, this);
        layout->addWidget(destinations[i]);
    }
    auto* row = new QHBoxLayout;
    auto* delay_label = new QLabel(QString::fromUtf8("Auschaltverzögerung:"), this);
    delay_label->setObjectName("2719");
    row->addWidget(delay_label);
    delay = new CEnhancedSliderCtrl(Qt::Horizontal, this);
    delay->setObjectName("2720");
    // The upper end of 240 fits in one byte, so the cast in the store loses nothing.
    delay->setRange(10, 240);
    row->addWidget(delay, 1);
    delay_text = new QLineEdit(this);
    delay_text->setObjectName("2721");
    delay_text->setReadOnly(true);
    delay_text->setAlignment(Qt::AlignRight);
    delay_text->setMaximumWidth(60);
    row->addWidget(delay_text);
    auto* unit = new QLabel(QStringLiteral("min"), this);
    unit->setObjectName("2722");
    row->addWidget(unit);
    layout->addLayout(row);
    layout->addStretch(1);
    update_delay_text();
    keep_panel_fitted_to_host(*this, 12);
    // Connected last, since setting the range can already move the value, and that must not count
    // as a choice of the user.
    QObject::connect(delay, &CEnhancedSliderCtrl::valueChanged, this, [this] { OnHScroll(); });
}

// Runs for the user's moves and for the value set by a load; the text follows both, but only the
// user's move marks the panel modified.
void DALISoftstartConfigPanel::OnHScroll()
{
    update_delay_text();
    if (loading_) return;
    // From here on a store writes the delay, even when the bank held none.
    delay_known_ = true;
    notify_modified();
}

void DALISoftstartConfigPanel::update_delay_text()
{
    const QString text = QString::number(delay->value());
    if (delay_text->text() != text) delay_text->setText(text);
}

void DALISoftstartConfigPanel::load_from_settings(int)
{
    const DALISoftstart_CfgBank* bank = softstart_bank(get_device_settings(), false);
    loading_ = true;
    for (int i = 0; i < 3; ++i) {
        sniffer_destination r = default_destination;
        const unsigned first = first_destination_cell + 6 * static_cast<unsigned>(i);
        // A destination is taken only when all six cells are present; with one missing, the whole
        // default is shown. The third destination starts 12 cells after the first.
        if (bank && bank->has_values(first, 6))
            for (unsigned k = 0; k < 6; ++k) r[k] = (*bank)[first + k].value();
        destinations[i]->set_destination(r);
    }
    // Without a delay cell the slider is left alone and its position is not taken for a device
    // value.
    delay_known_ = bank && (*bank)[delay_cell];
    if (delay_known_) delay->setValue((*bank)[delay_cell].value());
    update_delay_text();
    loading_ = false;
    modified = false;
}

bool DALISoftstartConfigPanel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!dynamic_cast<DALISoftstart_DeviceSettings*>(settings)) return false;
    // The bank is made only when the store holds: a refused store leaves the
    // settings as they were.
    const DALISoftstart_CfgBank* held = softstart_bank(settings, false);
    // Starting from the held bank keeps the cells this panel does not edit.
    DALISoftstart_CfgBank copy = held ? *held : DALISoftstart_CfgBank(config_bank);
    bool any_enabled = false;
    for (int i = 0; i < 3; ++i) {
        sniffer_destination r = default_destination;
        if (!destinations[i]->get_destination(r)) return false;
        const unsigned first = first_destination_cell + 6 * static_cast<unsigned>(i);
        for (unsigned k = 0; k < 6; ++k) copy[first + k] = r[k];
        // Bit 0 of the first byte marks a destination as enabled: 0x03 counts, 0x02 does not.
        any_enabled = any_enabled || (r[0] & 1);
    }
    if (!any_enabled) {
        app_message_box(L"Please enable at least one destination!", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    // An unknown delay leaves its cell as it was, so the slider's mere resting position is not
    // written.
    if (delay_known_) copy[delay_cell] = static_cast<uint8_t>(delay->value());
    DALISoftstart_CfgBank* bank = softstart_bank(settings, true);
    if (!bank) return false;
    *bank = std::move(copy);
    return true;
}

void install_softstart_pages() { DALISoftstartConfigPanel::register_factory(); }
