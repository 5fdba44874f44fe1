/*
 * Moves emergency-lighting state between a DALI gear, a settings object and the widgets that show
 * it. A read sends five queries and sets or clears a validity flag per group of answers; showing
 * the settings then uses these flags to fill and enable each group. The way back goes through a
 * page copy: it takes the device's settings, gets the slider's level and is sent as one store
 * frame. Reading and writing are static and touch no widget, so they need no page object.
 */
#include "configurator/pages/device_types/dt1_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <utility>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "configurator/model/frames.h"
#include "configurator/settings/dt1_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

namespace {

// Passed to send_frame_with_retries by the queries and the store alike.
constexpr unsigned attempts = 3;

namespace dt1_op {
// DALI gives opcodes from 224 up a meaning that depends on the selected device type, so each frame
// with one of these must also carry device_type.
constexpr uint8_t store_dtr_as_emergency_level = 233;
constexpr uint8_t query_emergency_level = 246;
constexpr uint8_t query_emergency_min_level = 247;
constexpr uint8_t query_emergency_max_level = 248;
constexpr uint8_t query_emergency_mode = 250;
constexpr uint8_t query_failure_status = 252;
}  // namespace dt1_op

// Thrown out of a query whose bus error persisted: the read ends.
struct bus_failed {};

// A DT1 query to the device's own address. The frame does not wait for an
// answer as a required one: no answer fails the query at once, while other
// bus errors are tried again.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode)
{
    dali16_bit_frame f(io_bus::own_address, opcode, false);
    f.device_type = DALIDT1_DeviceSettings::device_type;
    try {
        const int r = device.send_frame_with_retries(f, attempts);
        // Only 0..255 is an answer byte; a result outside it becomes an empty optional, which the
        // caller treats as an unanswered query.
        if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
        return std::nullopt;
    } catch (const DALIOperationAborted&) {
        // Handlers are tried in order, so this one stands ahead of the general one: an abort must
        // reach the caller as it is and not become bus_failed, which read_from_device turns into a
        // plain 0.
        throw;
    } catch (const DCException&) {
        throw bus_failed{};
    }
}

// The index is the bit number in the emergency mode byte, so the order must not change. A mode of
// 0x82 has bits 1 and 7 set and marks "Normalbetrieb" and "Schalteingang ein".
const wchar_t* const mode_texts[8] = {
    L"Ruhebetrieb",           L"Normalbetrieb",       L"Notlichtbetrieb",    L"Erweiteter  Notlichtbetrieb",
    L"Funktionsprüfung läuft", L"Dauerprüfung läuft", L"Sperreingang aktiv", L"Schalteingang ein",
};

}  // namespace

DALI0_10LE_DT1Page::DALI0_10LE_DT1Page(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {280, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    level_group = new QGroupBox(QString::fromWCharArray(L"Notfallstufe"), this);
    auto* level_row = new QHBoxLayout(level_group);
    level_slider = new CEnhancedSliderCtrl(Qt::Horizontal, level_group);
    level_slider->setObjectName("emergency_level");
    level_text = new QLabel(level_group);
    level_text->setObjectName("emergency_level_percent");
    percent_sign = new QLabel("%", level_group);
    level_row->addWidget(level_slider, 1);
    level_row->addWidget(level_text);
    level_row->addWidget(percent_sign);
    layout->addWidget(level_group);

    auto* failure_row = new QHBoxLayout;
    lamp_failure_caption = new QLabel(QString::fromWCharArray(L"Notbeleuchtungslampe defekt:"), this);
    lamp_failure = new QLabel("-", this);
    lamp_failure->setObjectName("lamp_failure");
    failure_row->addWidget(lamp_failure_caption);
    failure_row->addWidget(lamp_failure, 1);
    layout->addLayout(failure_row);

    mode_group = new QGroupBox("Emergency Mode", this);
    auto* grid = new QGridLayout(mode_group);
    for (int bit = 0; bit < 8; ++bit) {
        auto* box = new QCheckBox(mode_group);
        box->setEnabled(false);  // shows the device's state only
        auto* label = new QLabel(QString::fromWCharArray(mode_texts[bit]), mode_group);
        grid->addWidget(box, bit, 0);
        grid->addWidget(label, bit, 1);
        mode_bits[static_cast<size_t>(bit)] = box;
        mode_labels[static_cast<size_t>(bit)] = label;
    }
    layout->addWidget(mode_group);
    layout->addStretch(1);

    // The controls by their ids in the dialog: the level group, the lamp
    // failure line, the mode group with its boxes (bits 0..7) and labels.
    const std::pair<QWidget*, int> ids[] = {{level_group, 1656},         {level_slider, 1641}, {level_text, 1654},
                                            {percent_sign, 1655},        {lamp_failure_caption, 1642},
                                            {lamp_failure, 1640},        {mode_group, 1643}};
    for (const auto& [w, id] : ids) w->setProperty("dlg_item_id", id);
    // The boxes get ids 1580 to 1587 and the labels 1644 to 1651, in bit order.
    for (int bit = 0; bit < 8; ++bit) {
        mode_bits[static_cast<size_t>(bit)]->setProperty("dlg_item_id", 1580 + bit);
        mode_labels[static_cast<size_t>(bit)]->setProperty("dlg_item_id", 1644 + bit);
    }

    // The signal also fires when code sets the slider. The text follows in both cases, but
    // loading_ keeps show_settings from reporting a change nobody made.
    connect(level_slider, &QSlider::valueChanged, this, [this] {
        update_level_text();
        if (!loading_ && on_modified) on_modified();
    });
}

int DALI0_10LE_DT1Page::read_from_device(CDALIDevice& device, DALIDT1_DeviceSettings& dt1)
{
    using s = DALIDT1_DeviceSettings;
    int result = 1;
    try {
        // All three levels are queried before one is stored, so a bus failure among them leaves
        // the old levels and their flag as they were.
        const std::optional<uint8_t> minimum = query(device, dt1_op::query_emergency_min_level);
        const std::optional<uint8_t> maximum = query(device, dt1_op::query_emergency_max_level);
        const std::optional<uint8_t> level = query(device, dt1_op::query_emergency_level);
        if (minimum) dt1.emergency_min_level = *minimum;
        if (maximum) dt1.emergency_max_level = *maximum;
        if (level) dt1.emergency_level = *level;
        // The levels count only together, since the slider needs both limits and the value. A
        // single answer is still stored above, but without the flag.
        if (minimum && maximum && level) {
            dt1.set_valid_flags(s::levels_valid);
        } else {
            dt1.clear_valid_flags(s::levels_valid);
            result = 0;
        }
        if (const std::optional<uint8_t> mode = query(device, dt1_op::query_emergency_mode)) {
            dt1.emergency_mode = *mode;
            dt1.set_valid_flags(s::mode_valid);
        } else {
            dt1.clear_valid_flags(s::mode_valid);
            result = 0;
        }
        if (const std::optional<uint8_t> status = query(device, dt1_op::query_failure_status)) {
            dt1.failure_status = *status;
            dt1.set_valid_flags(s::failure_status_valid);
        } else {
            dt1.clear_valid_flags(s::failure_status_valid);
            result = 0;
        }
    } catch (const bus_failed&) {
        // Groups already read keep their new state; those not reached keep the values and flags
        // they had before the call.
        return 0;
    }
    // One valid group is enough: if the levels answer but the mode does not, result is 0 and the
    // method still returns 1.
    if (dt1.has(s::levels_valid) || dt1.has(s::mode_valid) || dt1.has(s::failure_status_valid)) return 1;
    return result;
}

int DALI0_10LE_DT1Page::write_to_device(CDALIDevice* device, const DALIDT1_DeviceSettings& page_copy)
{
    if (!device) return 0;
    if (!page_copy.has(DALIDT1_DeviceSettings::levels_valid)) return 1;
    dali16_bit_frame store(io_bus::own_address, dt1_op::store_dtr_as_emergency_level, false);
    store.device_type = DALIDT1_DeviceSettings::device_type;
    // The store command has no room for a value; the gear takes the level from its DTR, so the
    // frame carries it along.
    store.dtr = page_copy.emergency_level;
    // DALI gear carries out a configuration command only when it receives it twice in short
    // succession.
    store.send_twice = 1;
    try {
        // A store that did not go out is a failed write, not a success.
        return io_bus::delivered(device->send_frame_with_retries(store, attempts)) ? 1 : 0;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return 0;
    }
}

const char* DALI0_10LE_DT1Page::lamp_failure_text(const DALIDT1_DeviceSettings& dt1)
{
    // The flag is checked first, because without it the failure byte was not answered and would
    // give a false "NO".
    if (!dt1.has(DALIDT1_DeviceSettings::failure_status_valid)) return "-";
    return dt1.lamp_failed() ? "YES" : "NO";
}

QString DALI0_10LE_DT1Page::level_percent_text(int level)
{
    const double percent = dali_utilities::DALI::arc_power_to_percent(static_cast<uint8_t>(level));
    char text[32];
    // Small levels get a third decimal: 0.1 becomes "0.100", 50 becomes "50.00".
    std::snprintf(text, sizeof text, percent < 2.0 ? "%.3f" : "%.2f", percent);
    return QString::fromLatin1(text);
}

void DALI0_10LE_DT1Page::show_settings(const DALIDT1_DeviceSettings& dt1)
{
    using s = DALIDT1_DeviceSettings;
    loading_ = true;
    if (dt1.has(s::levels_valid)) {
        // The range goes first because a slider clamps its value: with a range of 0..99, a level
        // of 200 would end up as 99.
        level_slider->setRange(dt1.emergency_min_level, dt1.emergency_max_level);
        level_slider->setValue(dt1.emergency_level);
        // Needed besides the signal: setValue emits nothing when the value is unchanged, and the
        // text may have been cleared by an earlier call.
        update_level_text();
        enable_level_group(true);
    } else {
        level_text->clear();
        enable_level_group(false);
    }
    loading_ = false;
    if (dt1.has(s::mode_valid)) {
        for (unsigned bit = 0; bit < 8; ++bit) mode_bits[bit]->setChecked((dt1.emergency_mode >> bit & 1) != 0);
        enable_mode_group(true);
    } else {
        enable_mode_group(false);
    }
    lamp_failure->setText(QString::fromLatin1(lamp_failure_text(dt1)));
    enable_failure_group(dt1.has(s::failure_status_valid));
}

void DALI0_10LE_DT1Page::store_to_page_copy(const DALIDT1_DeviceSettings& device_dt1, bool identification_valid,
                                            DALIDT1_DeviceSettings& page_copy) const
{
    // The whole copy comes first, so the limits, mode and failure status carry over and only the
    // level is replaced below.
    page_copy = device_dt1;
    if (!identification_valid) return;
    page_copy.emergency_level = static_cast<uint8_t>(level_slider->value());
    // write_to_device sends the level only with this flag set.
    page_copy.set_valid_flags(DALIDT1_DeviceSettings::levels_valid);
}

void DALI0_10LE_DT1Page::update_level_text() { level_text->setText(level_percent_text(level_slider->value())); }

void DALI0_10LE_DT1Page::enable_level_group(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{level_group, level_slider, level_text, percent_sign})
        w->setEnabled(on);
}

void DALI0_10LE_DT1Page::enable_failure_group(bool on)
{
    lamp_failure_caption->setEnabled(on);
    lamp_failure->setEnabled(on);
}

void DALI0_10LE_DT1Page::enable_mode_group(bool on)
{
    mode_group->setEnabled(on);
    // The boxes are left out on purpose: the constructor disabled each one itself, so they stay
    // read-only even when their group is enabled.
    for (QLabel* l : mode_labels) l->setEnabled(on);
}

// Changes only the enabled state; the slider keeps its value, which store_to_page_copy can still
// read.
void DALI0_10LE_DT1Page::disable_controls()
{
    enable_level_group(false);
    enable_failure_group(false);
    enable_mode_group(false);
}

void DALI0_10LE_DT1Page::enable_controls()
{
    enable_level_group(true);
    enable_failure_group(true);
    enable_mode_group(true);
}
