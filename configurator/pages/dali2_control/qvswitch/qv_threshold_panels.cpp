#include "configurator/pages/dali2_control/qvswitch/qv_threshold_panels.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/layout.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;
constexpr int sensorless_type = 477;
constexpr unsigned highest_light_level = 2000;
// Cells of a sensor-control bank.
constexpr size_t active_cell = 25, above_cell = 26, kind_cell = 27, extra_cell = 33, value_cell = 39,
                 repeat_cell = 45, hysteresis_cell = 51, delay_cell = 52, level_cell = 87;

void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

void add_error(CommonDeviceMainPage* page, std::wstring text)
{
    if (page) page->add_store_error(std::move(text));
}

std::wstring range_error(double lowest, double highest)
{
    return fmt::format(fmt::runtime(get_localized_text(155, ::settings().language_id)), lowest, highest);
}

uint8_t with_bit(uint8_t cell, unsigned bit, bool on)
{
    return static_cast<uint8_t>(on ? cell | (1u << bit) : cell & ~(1u << bit));
}

std::optional<uint8_t> bank_number_of(int context) { return sensor_ctrl_bank_number(sensor_quantity_key(context)); }

// The unit key of the light sensor's rows (lux, no conversion).
constexpr int lux_key = -1;

constexpr int row_commands[] = {999, 0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

}  // namespace

std::wstring threshold_level_text(double value)
{
    std::wstring text = fmt::format(L"{:-.2f}", value);
    if (!text.empty() && text.back() == L'0') {
        text.pop_back();
        if (!text.empty() && text.back() == L'0') {
            text.pop_back();
            if (!text.empty() && text.back() == L'.') text.pop_back();
        }
    }
    return text;
}

std::optional<double> parse_threshold_level(const QString& text)
{
    const std::string s = text.toStdString();
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- one threshold row ----

DALI2_QVSwitch_ThresholdCfgPanel::DALI2_QVSwitch_ThresholdCfgPanel(QWidget* parent) : QWidget(parent)
{
    OnInitDialog();
}

bool DALI2_QVSwitch_ThresholdCfgPanel::OnInitDialog()
{
    apply_dialog_template(this, {497});
    active = new QCheckBox(QStringLiteral("Schwelle"), this);
    set_item_id(active, 2976);
    direction = new QComboBox(this);
    set_item_id(direction, 2973);
    level = new QLineEdit(this);
    set_item_id(level, 1110);
    level->setMaximumWidth(70);
    unit = new QLabel(QStringLiteral("Lux"), this);
    set_item_id(unit, 2974);
    delay_label = new QLabel(QStringLiteral("Zeit Hysterese:"), this);
    set_item_id(delay_label, 2927);
    delay = new time_delay_selection_pane(this, true);
    command_label = new QLabel(QStringLiteral("Aktion:"), this);
    set_item_id(command_label, 2926);
    command = new DALICommandSelectionPanel(std::span<const int>(row_commands), 0, this);
    command->add_options(std::bitset<64>{0x07});
    fill_directions(true);
    layout_controls();
    const auto changed = [this] {
        if (on_modified) on_modified();
    };
    connect(active, &QCheckBox::clicked, this, [this] { O_threshold_click(); });
    connect(direction, &QComboBox::activated, this, changed);
    connect(level, &QLineEdit::textEdited, this, changed);
    delay->hide();
    delay_label->hide();
    return true;
}

void DALI2_QVSwitch_ThresholdCfgPanel::layout_controls()
{
    // One line, 4 dialog units apart; the delay caption as wide as its text
    // and 5 pixels; the command takes the rest less 4 dialog units. The
    // layout places them again whenever the row is resized.
    auto* line = new QHBoxLayout(this);
    line->setSpacing(dialog_units_to_pixels_x(this, 4));
    line->setContentsMargins(0, 0, dialog_units_to_pixels_x(this, 4), 0);
    delay_label->setFixedWidth(delay_label->fontMetrics().horizontalAdvance(delay_label->text()) + 5);
    for (QWidget* w : {static_cast<QWidget*>(active), static_cast<QWidget*>(direction), static_cast<QWidget*>(level),
                       static_cast<QWidget*>(unit), static_cast<QWidget*>(delay_label), static_cast<QWidget*>(delay),
                       static_cast<QWidget*>(command_label)})
        line->addWidget(w, 0, Qt::AlignVCenter);
    line->addWidget(command, 1);
}

bool DALI2_QVSwitch_ThresholdCfgPanel::event(QEvent* e)
{
    // The delay selector tells its holder of a change.
    if (auto* notice = dynamic_cast<page_notice*>(e)) {
        if (notice->wparam == time_pane_template_id) delay_picked = true;
        if (on_modified) on_modified();
        return true;
    }
    return QWidget::event(e);
}

void DALI2_QVSwitch_ThresholdCfgPanel::fill_directions(bool both)
{
    const int before = direction->currentIndex() < 0 ? -1 : direction->currentData().toInt();
    direction->clear();
    if (both || row_index == 1) direction->addItem(QString::fromStdWString(page_text(1435, L"kleiner")), 0);
    if (both || row_index == 0) direction->addItem(QString::fromStdWString(page_text(1436, L"größer")), 1);
    direction->setCurrentIndex(direction->findData(before));
}

void DALI2_QVSwitch_ThresholdCfgPanel::set_controls_enabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(direction), static_cast<QWidget*>(delay_label),
                       static_cast<QWidget*>(command_label), static_cast<QWidget*>(level), static_cast<QWidget*>(unit),
                       static_cast<QWidget*>(delay)})
        w->setEnabled(on);
    if (on)
        command->enable_controls();
    else
        command->disable_controls();
}

void DALI2_QVSwitch_ThresholdCfgPanel::update_controls()
{
    if (hysteresis) {
        fill_directions(false);
        direction->setCurrentIndex(direction->findData(row_index == 0 ? 1 : 0));
        active->setChecked(true);
        set_controls_enabled(true);
    } else {
        fill_directions(true);
        set_controls_enabled(active->isChecked());
    }
}

void DALI2_QVSwitch_ThresholdCfgPanel::O_threshold_click()
{
    // A hysteresis needs both thresholds: the box stays checked.
    if (hysteresis) {
        active->setChecked(true);
        return;
    }
    update_controls();
    if (on_modified) on_modified();
}

void DALI2_QVSwitch_ThresholdCfgPanel::set_unit_key(int key)
{
    unit_key_ = key;
    // Any other key is the light sensor's: its levels are lux, and the label
    // says so again (a row that showed a quantity's unit before would go on
    // naming "°C" beside a lux level).
    const bool quantity = key == 0 || key == 12 || key == 15 || key == 16;
    unit->setText(quantity ? QString::fromWCharArray(unit_text(key)) : QStringLiteral("Lux"));
}

void DALI2_QVSwitch_ThresholdCfgPanel::set_values(const threshold_row_values& v)
{
    has_delay = v.delay >= 0 && v.delay <= 255;
    delay_picked = false;
    delay->setVisible(has_delay);
    delay_label->setVisible(has_delay);
    row_index = v.row;
    fill_directions(!hysteresis);
    direction->setCurrentIndex(direction->findData(v.direction));
    const QSignalBlocker quiet(level);
    level->setText(QString::fromStdWString(threshold_level_text(raw_to_level(unit_key_, v.level))));
    active->setChecked(v.active);
    active->setEnabled(true);
    command->set_command(make_threshold_command(v.kind, v.value, v.extra));
    update_controls();
    if (has_delay) delay->set_delay_code(static_cast<uint8_t>(v.delay));
}

bool DALI2_QVSwitch_ThresholdCfgPanel::get_values(bool& on, int& dir, int64_t& raw_level, uint8_t& kind,
                                                  uint8_t& extra, uint8_t& value, int& delay_code) const
{
    on = active->isChecked();
    dir = direction->currentIndex() < 0 ? 1 : direction->currentData().toInt();
    const std::optional<double> v = parse_threshold_level(level->text());
    if (!v) return false;
    raw_level = rounded_raw_level(unit_key_, *v);
    delay_code = -1;
    if (has_delay) {
        uint8_t code = 0;
        if (!delay->get_delay_code(code)) return false;
        delay_code = code;
    }
    command_data record = make_empty_command();
    if (!command->get_command(record)) return false;
    return split_threshold_command(record, kind, value, extra);
}

void DALI2_QVSwitch_ThresholdCfgPanel::disable_controls()
{
    set_controls_enabled(false);
}

void DALI2_QVSwitch_ThresholdCfgPanel::enable_controls()
{
    set_controls_enabled(true);
}

// ---- 48: a group of two thresholds ----

DALI2_QV_threshold_group_panel::DALI2_QV_threshold_group_panel(CommonDeviceMainPage* page, QWidget* parent,
                                                               uint8_t index)
    : default_panel(page, parent), group_index(index)
{
    OnInitDialog();
}

bool DALI2_QV_threshold_group_panel::OnInitDialog()
{
    apply_dialog_template(this, {542});
    // Its id whoever makes it: the light and environment settings hold two.
    registry_id = panel_id;
    as_hysteresis = new QCheckBox(QStringLiteral("Schwellen als Hysterese einstellen"), this);
    set_item_id(as_hysteresis, 3052);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = new DALI2_QVSwitch_ThresholdCfgPanel(this);
        rows[i]->row_index = static_cast<uint8_t>(i);
        // The notice climbs through the host panel, which stores the groups
        // only when it is marked modified itself.
        rows[i]->on_modified = [this] { notify_modified(); };
        rows[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    layout_rows();
    connect(as_hysteresis, &QCheckBox::clicked, this, [this] { O_hysteresis_click(); });
    return true;
}

void DALI2_QV_threshold_group_panel::layout_rows()
{
    // The layout places the rows again whenever the host resizes the group.
    auto* column = new QVBoxLayout(this);
    // The group ends 4 dialog units below its second row.
    column->setContentsMargins(0, 0, 0, dialog_units_to_pixels_y(this, 4));
    column->setSpacing(0);
    column->addWidget(as_hysteresis);
    // Each row as wide as the group less 5 dialog units a side.
    const int row_room = std::max(0, 2 * dialog_units_to_pixels_x(this, 5) - 14);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first row 8 dialog units below the check box, the second 4
        // below the first; both 14 pixels in from its left edge.
        column->addSpacing(dialog_units_to_pixels_y(this, i == 0 ? 8 : 4));
        auto* indent = new QHBoxLayout;
        indent->addSpacing(14);
        indent->addWidget(rows[i], 1);
        indent->addSpacing(row_room);
        column->addLayout(indent);
    }
    column->addStretch(1);
}

void DALI2_QV_threshold_group_panel::O_hysteresis_click()
{
    for (DALI2_QVSwitch_ThresholdCfgPanel* r : rows) {
        r->hysteresis = as_hysteresis->isChecked();
        r->update_controls();
    }
    notify_modified();
}

void DALI2_QV_threshold_group_panel::disable_controls()
{
    for (DALI2_QVSwitch_ThresholdCfgPanel* r : rows) r->disable_controls();
}

void DALI2_QV_threshold_group_panel::enable_controls()
{
    for (DALI2_QVSwitch_ThresholdCfgPanel* r : rows) r->enable_controls();
}

void DALI2_QV_threshold_group_panel::load_empty(int unit_key)
{
    as_hysteresis->setChecked(false);
    for (uint8_t i = 0; i < 2; ++i) {
        rows[i]->set_unit_key(unit_key);
        rows[i]->hysteresis = false;
        rows[i]->update_controls();
        rows[i]->set_values({i, false, 0, 0, 0, 0, 1, -1});
    }
}

void DALI2_QV_threshold_group_panel::load_from_settings(int context)
{
    loaded_ = false;
    modified = false;
    const qvw_context c = get_qvw_settings(*this);
    const unsigned n = group_index;
    if (context == light_context) {
        if (!c || !c.settings->has_memory_bank(settings_bank)) {
            load_empty(lux_key);
            return;
        }
        qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        as_hysteresis->setChecked(n <= 2 && (bank.get(entry::hysteresis_switch).value_or(0) >> (n + 1) & 1));
        // The delays are a field of the newer layout, kept by devices with
        // the delay feature; a delay cell never read shows code 0.
        const bool delays = bank.is_newer_layout() && device_supports_feature(*c.device, 117);
        for (uint8_t i = 0; i < 2; ++i) {
            const unsigned g = i + 2 * n;
            // The light rows convert nothing: a key left from a quantity
            // shown before would turn the lux level into a wrong raw value.
            rows[i]->set_unit_key(lux_key);
            rows[i]->hysteresis = as_hysteresis->isChecked();
            rows[i]->update_controls();
            rows[i]->set_values({i, (bank.get(entry::threshold_active).value_or(0) >> g & 1) != 0,
                                 (bank.get(entry::threshold_up).value_or(0) >> g & 1) ? 1 : 0,
                                 bank.get_threshold_level(g), bank.get(entry::threshold_kind, g).value_or(0),
                                 bank.get(entry::threshold_extra, g).value_or(0),
                                 bank.get(entry::threshold_value, g).value_or(0),
                                 delays ? bank.get(entry::threshold_delays, g).value_or(0) : -1});
        }
        loaded_ = bank.get(entry::threshold_active).has_value();
        return;
    }
    if (!c) return;
    const int key = sensor_quantity_key(context);
    const std::optional<uint8_t> number = bank_number_of(context);
    if (!number) {
        load_empty(key);
        return;
    }
    // A bank the settings do not hold reads as cells never read (each row
    // shows delay 0, as for an unread cell of a held bank); loading adds no
    // bank to the settings.
    const dali2_qv_sensor_ctrl_bank bank = c.settings->has_memory_bank(*number)
                                               ? dali2_qv_sensor_ctrl_bank(c.settings->get_memory_bank(*number))
                                               : dali2_qv_sensor_ctrl_bank(*number);
    as_hysteresis->setChecked(n <= 2 && (bank[hysteresis_cell].value_or(0) >> (n + 1) & 1));
    for (uint8_t i = 0; i < 2; ++i) {
        const unsigned g = i + 2 * n;
        rows[i]->set_unit_key(key);
        rows[i]->hysteresis = as_hysteresis->isChecked();
        rows[i]->update_controls();
        const uint32_t level = g < 6 ? static_cast<uint32_t>(bank[level_cell + 2 * g].value_or(0)) << 8 |
                                           bank[level_cell + 2 * g + 1].value_or(0)
                                     : 0;
        rows[i]->set_values({i, (bank[active_cell].value_or(0) >> g & 1) != 0,
                             (bank[above_cell].value_or(0) >> g & 1) ? 1 : 0, level, bank[kind_cell + g].value_or(0),
                             bank[extra_cell + g].value_or(0), bank[value_cell + g].value_or(0),
                             bank[delay_cell + g].value_or(0)});
    }
    loaded_ = bank[active_cell].has_value();
}

std::optional<threshold_group_entries> DALI2_QV_threshold_group_panel::checked_entries(int context) const
{
    threshold_group_entries out;
    out.hysteresis = as_hysteresis->isChecked();
    const bool light = context == light_context;
    for (uint8_t i = 0; i < 2; ++i) {
        threshold_row_values& v = out.rows[i];
        v.row = i;
        int64_t raw = 0;
        if (!rows[i]->get_values(v.active, v.direction, raw, v.kind, v.extra, v.value, v.delay)) return std::nullopt;
        if (light && (raw < 0 || raw > highest_light_level)) {
            add_error(parent_page, range_error(0, highest_light_level));
            return std::nullopt;
        }
        // What the two cells cannot hold would wrap into another level.
        if (raw < 0 || raw > 65535) {
            const int key = rows[i]->unit_key();
            add_error(parent_page, range_error(raw_to_level(key, 0), raw_to_level(key, 65535)));
            return std::nullopt;
        }
        v.level = static_cast<uint32_t>(raw);
    }
    return out;
}

bool DALI2_QV_threshold_group_panel::store_entries(int context, const threshold_group_entries& e)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    const unsigned n = group_index;
    if (context == light_context) {
        if (!c.settings->has_memory_bank(settings_bank)) return false;
        qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        if (n <= 2)
            bank.set(entry::hysteresis_switch, 0,
                     with_bit(bank.get(entry::hysteresis_switch).value_or(0), n + 1, e.hysteresis));
        for (const threshold_row_values& v : e.rows) {
            const unsigned g = v.row + 2 * n;
            bank.set_threshold_level(g, v.level);
            bank.set(entry::threshold_active, 0, with_bit(bank.get(entry::threshold_active).value_or(0), g, v.active));
            bank.set(entry::threshold_up, 0, with_bit(bank.get(entry::threshold_up).value_or(0), g, v.direction == 1));
            bank.set(entry::threshold_kind, g, v.kind);
            bank.set(entry::threshold_extra, g, v.extra);
            bank.set(entry::threshold_value, g, v.value);
            // A delay cell never read keeps what the device holds unless the
            // user picked a delay for the row: the 0 shown for the unread
            // cell is no value of the device's, and writing it would put a
            // delay nobody chose onto the bus with the next write.
            const bool picked = v.row < rows.size() && rows[v.row]->delay_picked;
            if (v.delay >= 0 && v.delay <= 255 && (bank.has(entry::threshold_delays, g) || picked))
                bank.set(entry::threshold_delays, g, static_cast<uint8_t>(v.delay));
        }
        return true;
    }
    const std::optional<uint8_t> number = bank_number_of(context);
    if (!number) return false;
    // Written in place: the entries were checked before, so no cell changes
    // unless the whole store goes through, as an editor's commit would.
    DALI2MemoryBank& bank = c.settings->get_memory_bank(*number);
    if (n <= 2) bank[hysteresis_cell] = with_bit(bank[hysteresis_cell].value_or(0), n + 1, e.hysteresis);
    for (const threshold_row_values& v : e.rows) {
        const unsigned g = v.row + 2 * n;
        if (g >= 6) continue;
        bank[level_cell + 2 * g] = static_cast<uint8_t>(v.level >> 8 & 0xFF);
        bank[level_cell + 2 * g + 1] = static_cast<uint8_t>(v.level & 0xFF);
        bank[active_cell] = with_bit(bank[active_cell].value_or(0), g, v.active);
        bank[above_cell] = with_bit(bank[above_cell].value_or(0), g, v.direction == 1);
        bank[kind_cell + g] = v.kind;
        bank[extra_cell + g] = v.extra;
        bank[value_cell + g] = v.value;
        if (v.delay >= 0 && v.delay <= 255) bank[delay_cell + g] = static_cast<uint8_t>(v.delay);
    }
    return true;
}

bool DALI2_QV_threshold_group_panel::store_to_settings(int context)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    if (context != light_context && !bank_number_of(context)) return false;
    // Nothing read and nothing edited: no threshold is made up, and there is
    // nothing that failed, so the page of a device never read can be left
    // (a refused store would hold the user on it).
    if (!loaded_ && !modified) return true;
    // The light thresholds live in bank 3 of the settings. Without that bank
    // the store fails and no bank is made up here: a made-up bank would put
    // cells never read from the device (the other thresholds' bits, the
    // untouched row) into the network file and onto the bus with the next
    // write.
    if (context == light_context && !c.settings->has_memory_bank(settings_bank)) return false;
    // Both rows are checked before anything is stored: a refused store
    // changes nothing. Storing the hysteresis bit and the rows before the
    // failing one would leave a half-stored edit in the settings, and the
    // next Write would send the user's new values mixed with the old ones
    // of the row that was refused.
    const std::optional<threshold_group_entries> e = checked_entries(context);
    if (!e) return false;
    return store_entries(context, *e);
}

// ---- 47: the sensor's settings ----

namespace {

// The captions of the environment sensors: the string table's texts by their
// ids, the German texts when the table has none.
std::wstring caption_text(int id)
{
    static const wchar_t* const texts[] = {
        L"Temperatur", L"Luftfeuchtigkeit", L"Luftdruck", L"Luftqualität",
        L"aktueller Temperaturwert", L"aktueller Luftfeuchtigkeitswert", L"aktueller Luftdruckwert",
        L"aktueller Luftqualitätswert", L"Temperatur Regelung - Schwellenwerte",
        L"Luftfeuchtigkeit Regelung - Schwellenwerte", L"Luftdruck Regelung - Schwellenwerte",
        L"Luftqualität Regelung - Schwellenwerte"};
    return id >= 1828 && id <= 1839 ? page_text(id, texts[id - 1828]) : std::wstring();
}

int popup_kind_of(int key)
{
    switch (key) {
    case 0: return 3;
    case 12: return 4;
    case 15: return 5;
    case 16: return 6;
    default: return 0;
    }
}


}  // namespace

DALI2_QV_LS_SettingsPanel::DALI2_QV_LS_SettingsPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {523});
    // Distances in the panel's dialog units: the frame 4 inside the panel,
    // group 0 10 right of the thresholds frame's edge and 12 below its
    // top, 5 short of its right edge; the repeat frame 5 inside it on both
    // sides, its label 20 below group 0 and the time 4 pixels beside it.
    const auto du_x = [this](int units) { return dialog_units_to_pixels_x(static_cast<const QWidget*>(this), units); };
    const auto du_y = [this](int units) { return dialog_units_to_pixels_y(static_cast<const QWidget*>(this), units); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du_x(4), du_y(4), du_x(4), du_y(4));
    box = new QGroupBox(QStringLiteral("Lichtsensor"), this);
    set_item_id(box, 2905);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    head->addStretch(1);
    value_caption = new QLabel(QStringLiteral("aktueller Lichtwert"), box);
    set_item_id(value_caption, 2929);
    head->addWidget(value_caption);
    popup = new d2_qv_sensor_value_measuring_popup(this);
    picture = new click_hint_pic(box);
    set_item_id(picture, 2909);
    show_brightness_icon(picture, 7);
    picture->setCursor(Qt::PointingHandCursor);
    picture->set_popup_dialog(std::make_shared<measuring_popup_link>(this, popup));
    head->addWidget(picture);
    column->addLayout(head);

    // The template's caption; a load gives the mode's own.
    thresholds = new QGroupBox(QStringLiteral("Schwelle"), box);
    set_item_id(thresholds, 1576);
    column->addWidget(thresholds);
    auto* inner = new QVBoxLayout(thresholds);
    inner->setContentsMargins(du_x(5), du_y(12) - thresholds->fontMetrics().height() / 2, du_x(5), du_y(8));
    inner->setSpacing(0);
    setpoint_row = new QWidget(thresholds);
    auto* sp = new QHBoxLayout(setpoint_row);
    sp->setContentsMargins(0, 0, 0, 0);
    auto* sp_label = new QLabel(QStringLiteral("Helligkeit Sollwert:"), setpoint_row);
    set_item_id(sp_label, 2978);
    setpoint = new QLineEdit(setpoint_row);
    set_item_id(setpoint, 2977);
    setpoint->setMaximumWidth(70);
    auto* sp_unit = new QLabel(QStringLiteral("Lux"), setpoint_row);
    set_item_id(sp_unit, 2912);
    sp->addWidget(sp_label);
    sp->addWidget(setpoint);
    sp->addWidget(sp_unit);
    sp->addStretch(1);
    inner->addWidget(setpoint_row);
    connect(setpoint, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    groups[0] = new DALI2_QV_threshold_group_panel(page, thresholds, 0);
    auto* first_row = new QHBoxLayout;
    first_row->setContentsMargins(du_x(5), 0, 0, 0);
    first_row->addWidget(groups[0]);
    inner->addLayout(first_row);
    // The repeat frame's label 20 units below group 0; no gap without it.
    repeat_gap_ = new QSpacerItem(0, du_y(20) - thresholds->fontMetrics().height(), QSizePolicy::Minimum,
                                  QSizePolicy::Fixed);
    inner->addSpacerItem(repeat_gap_);

    repeated = new QGroupBox(QString::fromWCharArray(L"Wiederholtes Senden wenn Bedingung erfüllt"), thresholds);
    set_item_id(repeated, 1577);
    inner->addWidget(repeated);
    auto* rep = new QVBoxLayout(repeated);
    auto* rep_line = new QHBoxLayout;
    rep_line->setSpacing(4);
    auto* rep_label = new QLabel(QStringLiteral("Zeit zwischen Wiederholungen:"), repeated);
    set_item_id(rep_label, 3044);
    repeat = new time_delay_selection_pane(repeated, true);
    repeat_hint = new enh_text_hint_pic(
        page_text(1418, L"Die Aktionen für diese beiden Schwellenwerte werden mit dem eingestellten Zeitintervall "
                        L"wiederholt bis die Bedingung nicht mehr wahr ist. Bei einer eingestellten Zeit von "
                        L"0Std&nbsp;0Min&nbsp;0Sek werden keine Wiederholungen ausgeführt"),
        // No title: the program's texts hold none for this hint (string
        // 1422), so it tells its text alone.
        std::wstring{}, 21, 1.35f, repeated);
    repeat_hint->set_shown_without_title(true);
    set_item_id(repeat_hint, 3045);
    show_information_icon(*repeat_hint);
    rep_line->addWidget(rep_label);
    rep_line->addWidget(repeat);
    rep_line->addStretch(1);
    rep_line->addWidget(repeat_hint, 0, Qt::AlignTop);
    rep->addLayout(rep_line);
    groups[1] = new DALI2_QV_threshold_group_panel(page, repeated, 1);
    rep->addWidget(groups[1]);
    // The repeat time tells its holder, the frame, of a change.
    repeated->installEventFilter(this);
    setpoint_row->hide();
    keep_panel_fitted_to_host(*this, 12, 2905);
}

DALI2_QV_LS_SettingsPanel::~DALI2_QV_LS_SettingsPanel() = default;

bool DALI2_QV_LS_SettingsPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == repeated && dynamic_cast<page_notice*>(e)) {
        notify_modified();
        return true;
    }
    return default_panel::eventFilter(watched, e);
}

void DALI2_QV_LS_SettingsPanel::apply_layout_mode(int mode)
{
    if (mode == layout_mode_) return;
    layout_mode_ = mode;
    thresholds->setTitle(QString::fromStdWString(
        mode == 2 ? page_text(1337, L"Konstantlichtregelung (CLC)") : page_text(1338, L"Licht Regelung – Schwellenwerte")));
    // The panel ends 20 units below group 0 when it stands alone, 12 below
    // the set point, and below the repeat frame with both groups; the
    // thresholds frame stops 8 units above that end.
    const auto du_y = [this](int units) { return dialog_units_to_pixels_y(static_cast<const QWidget*>(this), units); };
    repeat_gap_->changeSize(0, mode == 0 ? du_y(20) - thresholds->fontMetrics().height() : 0, QSizePolicy::Minimum,
                            QSizePolicy::Fixed);
    // A frame's bottom margin counts from its border: the frame's own
    // width lies inside the distance.
    const auto end_below = [](QGroupBox* frame, int pixels) {
        QLayout* rows = frame->layout();
        QMargins m = rows->contentsMargins();
        m.setBottom(std::max(0, pixels - frame->contentsMargins().bottom()));
        rows->setContentsMargins(m);
    };
    end_below(thresholds, du_y(mode == 1 ? 12 : mode == 2 ? 4 : 8));
    end_below(box, du_y(4));
    // Nested rows keep the sizes they last measured until told: the rows
    // just hidden, shown or filled must count as they are now.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
    const int before = height();
    QLayout* const outer = layout();
    resize(width(), outer->hasHeightForWidth() ? outer->totalHeightForWidth(width()) : outer->totalSizeHint().height());
    for (QLayout* l : {outer, box->layout(), thresholds->layout()}) l->activate();
    updateGeometry();
    // The host lays its panels out again on the new height.
    if (height() != before)
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void DALI2_QV_LS_SettingsPanel::build_controls(int context)
{
    if (context == light_context || built_) return;
    setpoint_row->hide();
    repeated->show();
    repeat_hint->show();
    repeat->show();
    apply_layout_mode(0);
    built_ = true;
}

void DALI2_QV_LS_SettingsPanel::load_from_settings(int context)
{
    loaded_ = false;
    modified = false;
    const qvw_context c = get_qvw_settings(*this);
    if (context != light_context) {
        value_caption->show();
        picture->show();
        build_controls(context);
        if (!c) return;
        // Any other context reads as the temperature, as its thresholds do.
        const int shown = is_environment_sensor_context(context) ? context : 1021;
        box->setTitle(QString::fromStdWString(caption_text(sensor_caption_id(shown, 0))));
        value_caption->setText(QString::fromStdWString(caption_text(sensor_caption_id(shown, 1))));
        thresholds->setTitle(QString::fromStdWString(caption_text(sensor_caption_id(shown, 2))));
        const std::optional<uint8_t> number = bank_number_of(context);
        if (number) {
            for (DALI2_QV_threshold_group_panel* g : groups) {
                g->setVisible(true);
                g->load_from_settings(context);
            }
            // A missing bank is read as an empty one, not created (below).
            const bool present = c.settings->has_memory_bank(*number);
            DALI2MemoryBank empty;
            const DALI2MemoryBank& bank = present ? c.settings->get_memory_bank(*number) : empty;
            const uint8_t first = bank[repeat_cell + 2].value_or(0);
            repeat->set_delay_code(first ? first : bank[repeat_cell + 3].value_or(0));
            loaded_ = present;
        }
        popup->set_sensor(c.device->id, popup_kind_of(sensor_quantity_key(context)));
        return;
    }
    if (!c) return;
    // Bank 3 missing is read through an empty one, not created in the
    // settings: showing the tab must not add a bank to the working copy
    // (it would then be compared, copied and filed as if it had been read).
    const bool present = c.settings->has_memory_bank(settings_bank);
    DALI2MemoryBank empty(settings_bank);
    qv_bank3 bank(present ? c.settings->get_memory_bank(settings_bank) : empty, *c.device);
    const bool sensorless = c.device->type == sensorless_type;
    value_caption->setVisible(!sensorless);
    picture->setVisible(!sensorless);
    int kind = 1;
    // Each mode shows and fills its rows first: the layout mode sizes the
    // panel by what is shown.
    if (bank.get_clc_mode()) {
        for (DALI2_QV_threshold_group_panel* g : groups) g->hide();
        repeated->hide();
        setpoint_row->show();
        apply_layout_mode(2);
        const QSignalBlocker quiet(setpoint);
        setpoint->setText(QString::number(bank.get_clc_setpoint_lux(496)));
        kind = 2;
    } else {
        setpoint_row->hide();
        if (device_supports_feature(*c.device, 121) && !extended_view()) {
            repeated->hide();
            groups[0]->setVisible(true);
            groups[1]->hide();
            groups[0]->load_from_settings(light_context);
            apply_layout_mode(1);
        } else {
            repeated->show();
            repeat_hint->show();
            repeat->show();
            for (DALI2_QV_threshold_group_panel* g : groups) {
                g->setVisible(true);
                g->load_from_settings(light_context);
            }
            apply_layout_mode(0);
            const uint8_t first = bank.get(entry::repeat_codes, 2).value_or(0);
            repeat->set_delay_code(first ? first : bank.get(entry::repeat_codes, 3).value_or(0));
        }
    }
    if (!sensorless) popup->set_sensor(c.device->id, kind);
    loaded_ = present && bank.get(entry::general).has_value();
}

bool DALI2_QV_LS_SettingsPanel::store_environment(int context)
{
    const qvw_context c = get_qvw_settings(*this);
    const std::optional<uint8_t> number = bank_number_of(context);
    if (!c || !number) return false;
    const bool edited = modified || groups[0]->modified || groups[1]->modified;
    if (!loaded_ && !edited) return true;
    uint8_t code = 0;
    if (!repeat->get_delay_code(code)) {
        add_error(parent_page, L"Invalid repeat time selected!");
        code = 0;
    }
    // Both groups are checked before either is stored: a refused store
    // leaves the bank as it was, so that a later Write never sends one group
    // new and the other old while the page reports the store as failed.
    const std::optional<threshold_group_entries> first = groups[0]->checked_entries(context);
    if (!first) return false;
    const std::optional<threshold_group_entries> second = groups[1]->checked_entries(context);
    if (!second) return false;
    groups[0]->store_entries(context, *first);
    DALI2MemoryBank& bank = c.settings->get_memory_bank(*number);
    bank[repeat_cell] = 0;
    bank[repeat_cell + 1] = 0;
    groups[1]->store_entries(context, *second);
    bank[repeat_cell + 2] = code;
    bank[repeat_cell + 3] = code;
    return true;
}

bool DALI2_QV_LS_SettingsPanel::store_to_settings(int context)
{
    if (context != light_context) return store_environment(context);
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    const bool edited = modified || groups[0]->modified || groups[1]->modified;
    // Nothing read and nothing edited: nothing is made up.
    if (!loaded_ && !edited) return true;
    const int language = ::settings().language_id;
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    if (bank.get_clc_mode()) {
        const std::optional<int> lux = parse_whole_number(setpoint->text());
        if (!lux) {
            add_error(parent_page, get_localized_text(157, language));
            return false;
        }
        if (!bank.set_clc_setpoint_lux(*lux)) {
            add_error(parent_page, fmt::format(fmt::runtime(get_localized_text(156, language)), highest_light_level));
            return false;
        }
        return true;
    }
    if (device_supports_feature(*c.device, 121) && !extended_view()) {
        const std::optional<threshold_group_entries> first = groups[0]->checked_entries(light_context);
        if (!first) return false;
        groups[0]->store_entries(light_context, *first);
        bank.set(entry::repeat_codes, 0, 0);
        bank.set(entry::repeat_codes, 1, 0);
        // Only thresholds 0 and 1 are offered: 2 and 3 must not act.
        bank.set(entry::threshold_active, 0, bank.get(entry::threshold_active).value_or(0) & ~0x0C);
        return true;
    }
    uint8_t code = 0;
    if (!repeat->get_delay_code(code)) {
        add_error(parent_page, L"Invalid repeat time selected!");
        code = 0;
    }
    // As for the quantities: both groups are checked before either is stored.
    const std::optional<threshold_group_entries> first = groups[0]->checked_entries(light_context);
    if (!first) return false;
    const std::optional<threshold_group_entries> second = groups[1]->checked_entries(light_context);
    if (!second) return false;
    groups[0]->store_entries(light_context, *first);
    bank.set(entry::repeat_codes, 0, 0);
    bank.set(entry::repeat_codes, 1, 0);
    groups[1]->store_entries(light_context, *second);
    bank.set(entry::repeat_codes, 2, code);
    bank.set(entry::repeat_codes, 3, code);
    return true;
}

void install_qv_threshold_panels()
{
    panel_variant<DALI2_QV_LS_SettingsPanel, DALI2_QV_LS_SettingsPanel::panel_id>::register_factory();
    panel_variant<DALI2_QV_threshold_group_panel, DALI2_QV_threshold_group_panel::panel_id>::register_factory();
}

}  // namespace qvswitch
