/*
 * Moves two groups of sensor options between the device settings and the widgets: the movement LED
 * and the time window that filters sensor values. Each panel reads its memory bank cells in
 * load_from_settings and writes them back in store_to_settings, where a false result means that
 * nothing was stored. The LED panel picks cell and polarity by the concrete settings class and by
 * feature 126. The filter panel hands its text to filter_cell_of, which yields either a cell value
 * or an error for the page. install_qv2_air_panels registers the factories through which modular
 * pages create both.
 */
#include "configurator/pages/sensor_input/qv2_air/qv2_air_panels.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/qv_air_bank.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/control_helpers.h"

using ambient_sensor_settings_ns::DQVAir_DevSet_Bank;

namespace {
// The cell is inverted: 0 means the LED lights on movement, a non-zero value means it stays dark.
constexpr size_t qv2_led_cell = 166;
// Built-in texts of the filter's range and number errors.
constexpr uint16_t filter_range_text = 171;
constexpr uint16_t filter_number_text = 172;

// Decides which LED bit of bank 3 counts, so load and store must both ask it or they would use
// different polarities. A panel without a device is treated as lacking the feature.
bool feature_126(const DeviceSubpageInterface& panel)
{
    const std::shared_ptr<CDALIDevice> device = panel.get_device();
    return device && device_supports_feature(device.get(), 126);
}
}  // namespace

// Exactly one outcome holds: cell is set, or it stays empty and error says why. It touches no
// widget or settings, so a rejected input leaves both as they were.
filter_store_result filter_cell_of(bool on, const std::wstring& text, int language)
{
    filter_store_result r;
    if (!on) {
        // The text is not looked at when the filter is off, so leftover or unreadable input in the
        // greyed edit cannot block storing.
        r.cell = 0;
        return r;
    }
    // The whole text must be an unsigned decimal number (leading zeros
    // allowed) that fits 32 bits; anything larger is not a number here.
    uint32_t w = 0;
    if (!parse_wstring_uint(text, &w)) {
        r.error = get_localized_text(filter_number_text, language);
        // Built-in wording for when the text table yields nothing, so that a failure is reported
        // with some text.
        if (r.error.empty()) r.error = language == 0 ? L"Filterwert muss eine Zahl sein." : L"Filter value must be a number.";
        return r;
    }
    // The comparison is made in unsigned 32 bits, before the cast to int further down. A value
    // such as 4000000000 is therefore caught here as too large and never turns negative.
    if (w < uint32_t(DQVAir_DevSet_Bank::min_filter_seconds) || w > uint32_t(DQVAir_DevSet_Bank::max_filter_seconds)) {
        std::wstring pattern = get_localized_text(filter_range_text, language);
        if (pattern.empty())
            pattern = language == 0 ? L"Filterwert muss zwischen {} und {} Sekunden sein."
                                    : L"Filter value must be between {} and {} seconds.";
        // The pattern comes from the text table at run time, so fmt cannot check its placeholders
        // at compile time and throws on a malformed one. The user then sees the unformatted
        // pattern instead of losing the message.
        try {
            r.error = fmt::format(fmt::runtime(pattern), DQVAir_DevSet_Bank::min_filter_seconds,
                                  DQVAir_DevSet_Bank::max_filter_seconds);
        } catch (const fmt::format_error&) {
            r.error = pattern;
        }
        return r;
    }
    // The cell holds a code for the window, not the seconds themselves; load_from_settings gets
    // seconds back through filter_seconds.
    r.cell = DQVAir_DevSet_Bank::filter_code(static_cast<int>(w));
    return r;
}

// ---- LED ----

DALIQV2_GeneralPanel::DALIQV2_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("DALIQV2_GeneralPanel");
    apply_dialog_template(this, {486});
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox("Verhalten der LED-Anzeige ", this);
    auto* inner = new QVBoxLayout(group);
    red_led = new QCheckBox("rote LED bei Bewegung einschalten", group);
    red_led->setProperty("dlg_item_id", 2856);
    inner->addWidget(red_led);
    column->addWidget(group);
    // A click marks the panel and tells the page at once (the modified
    // notice), as every sub-panel's controls do.
    connect(red_led, &QCheckBox::clicked, this, [this] { notify_modified(); });
    // Half the host's width, the group stretched across it.
    group->setProperty("dlg_item_id", 1000);
    // The last argument is the id given to the group just above; 6 is half of the 12 that the
    // filter panel passes for the full width.
    keep_panel_fitted_to_host(*this, 6, 1000);
    follow_window_enable();
}

// The settings class selects the source of the LED state. Any other class, or no settings at all,
// leaves the box greyed.
void DALIQV2_GeneralPanel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    // Changing the state from code emits toggled and stateChanged; both are held back until this
    // method returns.
    const QSignalBlocker block(red_led);
    if (auto* qv2 = dynamic_cast<DALIQV2_DeviceSettings*>(s)) {
        red_led->setEnabled(true);
        const optional_byte cell = qv2->find_bank(0)[qv2_led_cell];
        // The third state is offered only while the cell is unknown. Once a value is there, clicks
        // switch between on and off alone.
        red_led->setTristate(!cell.has_value());
        red_led->setCheckState(!cell.has_value() ? Qt::PartiallyChecked : cell.value() == 0 ? Qt::Checked : Qt::Unchecked);
    } else if (auto* air = dynamic_cast<DALIQV_Air_DeviceSettings*>(s)) {
        red_led->setEnabled(true);
        // An earlier load may have left the box in three-state mode, so it is reset before the
        // bank is looked at.
        red_led->setTristate(false);
        const bool has_bank = air->has_memory_bank(DQVAir_DevSet_Bank::bank_number);
        if (!has_bank) {
            // With no bank 3, a device without feature 126 shows an undecided box, while one with
            // the feature shows the LED as off.
            if (!feature_126(*this)) {
                red_led->setTristate(true);
                red_led->setCheckState(Qt::PartiallyChecked);
            } else {
                red_led->setChecked(false);
            }
            return;
        }
        const optional_byte cell = air->find_bank(DQVAir_DevSet_Bank::bank_number)[DQVAir_DevSet_Bank::led_cell];
        // The two bits have opposite senses. With feature 126 a set led_on_bit means on, and an
        // empty cell shows off; without it a set led_off_bit means off, and an empty cell counts
        // as 0 and shows on.
        if (feature_126(*this))
            red_led->setChecked(cell.has_value() && (cell.value() & DQVAir_DevSet_Bank::led_on_bit));
        else
            red_led->setChecked(!(cell.value_or(0) & DQVAir_DevSet_Bank::led_off_bit));
    } else {
        red_led->setEnabled(false);
    }
}

bool DALIQV2_GeneralPanel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    // Only a full tick counts as on, so the partially checked state is stored as off in each
    // branch below.
    const bool on = red_led->checkState() == Qt::Checked;
    if (auto* qv2 = dynamic_cast<DALIQV2_DeviceSettings*>(s)) {
        // An undecided box stores "off".
        qv2->get_memory_bank(0)[qv2_led_cell] = static_cast<uint8_t>(on ? 0 : 1);
        return true;
    }
    if (auto* air = dynamic_cast<DALIQV_Air_DeviceSettings*>(s)) {
        DALI2MemoryBank& bank3 = air->get_memory_bank(DQVAir_DevSet_Bank::bank_number);
        if (feature_126(*this)) {
            // Straight into the settings' bank 3: bit 3 of cell 3.
            const uint8_t v = bank3[DQVAir_DevSet_Bank::led_cell].value_or(0);
            // Only this bit changes and the rest of the cell is kept: with bit 0x08 and a cell of
            // 0x05, on gives 0x0D and off gives 0x05.
            const uint8_t bit = DQVAir_DevSet_Bank::led_on_bit;
            bank3[DQVAir_DevSet_Bank::led_cell] = static_cast<uint8_t>(on ? v | bit : v & ~bit);
            return true;
        }
        memory_bank_editor<DQVAir_DevSet_Bank> editor(bank3, true);
        // The bit says "off", hence the negated argument.
        editor.working().set_led_bit(DQVAir_DevSet_Bank::led_off_bit, !on);
        return true;
    }
    return false;
}

void DALIQV2_GeneralPanel::disable_controls() { red_led->setEnabled(false); }
void DALIQV2_GeneralPanel::enable_controls() { red_led->setEnabled(true); }

// ---- filter ----

dali2_gpi_sensor_filter_panel::dali2_gpi_sensor_filter_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("dali2_gpi_sensor_filter_panel");
    apply_dialog_template(this, {644});
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox("Filter für Sensorwerte", this);
    // Box, caption, edit and range in one row inside the group, each at its
    // own width, the row following the group's width.
    auto* row = new QHBoxLayout(group);
    active = new QCheckBox("Filter aktiv", group);
    window_label = new QLabel("Filter Zeitfenster:", group);
    window = new QLineEdit(group);
    range_label = new QLabel("[60...600sek]", group);
    active->setProperty("dlg_item_id", 3382);
    window_label->setProperty("dlg_item_id", 1680);
    window->setProperty("dlg_item_id", 1565);
    range_label->setProperty("dlg_item_id", 3314);
    row->addWidget(active);
    row->addWidget(window_label);
    row->addWidget(window);
    row->addWidget(range_label);
    column->addWidget(group);
    // clicked comes from the user alone, so loading a device does not mark the page as modified.
    connect(active, &QCheckBox::clicked, this, [this] {
        update_enabling();
        notify_modified();
    });
    // An edited window is an edit too: the page is marked, so that leaving
    // it asks first and a typed window is not dropped unsaved.
    connect(window, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    // The box starts unticked, so caption, edit and range begin greyed.
    update_enabling();
    // The whole width of the host, the group stretched across it.
    group->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 12, 1602);
}

void dali2_gpi_sensor_filter_panel::update_enabling()
{
    const bool on = active->isChecked();
    window_label->setEnabled(on);
    window->setEnabled(on);
    range_label->setEnabled(on);
}

void dali2_gpi_sensor_filter_panel::load_from_settings(int)
{
    auto* air = dynamic_cast<DALIQV_Air_DeviceSettings*>(get_device_settings());
    // Without bank 3, or without a filter value that can be read from it, the controls keep what
    // they show.
    if (!air || !air->has_memory_bank(DQVAir_DevSet_Bank::bank_number)) return;
    const DQVAir_DevSet_Bank bank(air->find_bank(DQVAir_DevSet_Bank::bank_number));
    const std::optional<int> seconds = bank.filter_seconds();
    if (!seconds) return;
    const QSignalBlocker b1(active), b2(window);
    // Zero seconds stands for a filter that is off: 120 ticks the box and shows "120", 0 unticks
    // it and empties the edit.
    active->setChecked(*seconds != 0);
    if (*seconds != 0) window->setText(QString::number(*seconds));
    else window->clear();
    // setChecked does not emit clicked, so the enabling has to follow by hand.
    update_enabling();
}

bool dali2_gpi_sensor_filter_panel::store_to_settings(int)
{
    auto* air = dynamic_cast<DALIQV_Air_DeviceSettings*>(get_device_settings());
    if (!air) return false;
    const filter_store_result r = filter_cell_of(active->isChecked(), window->text().toStdWString(), settings().language_id);
    // This tests whether a value is present, not whether it is non-zero; the 0 of a switched-off
    // filter passes and is stored.
    if (!r.cell) {
        if (parent_page) parent_page->add_store_error(r.error);
        return false;
    }
    memory_bank_editor<DQVAir_DevSet_Bank> editor(air->get_memory_bank(DQVAir_DevSet_Bank::bank_number), true);
    editor.working()[DQVAir_DevSet_Bank::filter_cell] = *r.cell;
    return true;
}

void install_qv2_air_panels()
{
    register_panel_factory(DALIQV2_GeneralPanel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* p = new DALIQV2_GeneralPanel(m->parent_page, m);
        // The panel carries the id it was registered under, set here because its constructor does
        // not do it.
        p->registry_id = DALIQV2_GeneralPanel::panel_id;
        return p;
    });
    register_panel_factory(dali2_gpi_sensor_filter_panel::panel_id,
                           [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
                               auto* p = new dali2_gpi_sensor_filter_panel(m->parent_page, m);
                               p->registry_id = dali2_gpi_sensor_filter_panel::panel_id;
                               return p;
                           });
}
