#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/base_device_io.h"
#include "configurator/sending/network_list.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/device_types/default_scenes_dialog.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/pages/led_driver/reset_behavior_dialog.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

using settings_t = DALI2DimmerDeviceSettings;

namespace {

constexpr unsigned scene_cell = 30, min_cell = 6, max_cell = 7, fade_cell = 8, power_on_cell = 9,
                   failure_cell = 10, physical_minimum_cell = 5;
constexpr uint8_t pwm_bank_cell = 12, broadcast_mask_cell = 6, digital_dimming_cell = 16, step_size_cell = 13;
constexpr uint8_t pwm_range_cell = 177, per_frequency_minimum_cell = 178;
constexpr uint8_t tc_colour_type = 0x20;
constexpr uint16_t no_colour = 0xFFFF;

settings_t* dimmer_of(BaseDeviceSettings& s) { return dynamic_cast<settings_t*>(&s); }

const wchar_t* const full_pwm_texts[7] = {L"122Hz", L"244Hz", L"488Hz", L"976Hz", L"2kHz", L"4kHz", L"8kHz"};

// Bit (unit index - 1) of bank 2 cell 6: the channel ignores broadcast
// commands. The unit is the device's unit index (1..8) the panel was loaded
// for: the channel the page stands for, whatever unit bank 0 cell 26 of the
// settings names.
std::optional<unsigned> broadcast_bit(const settings_t&, int unit_index)
{
    if (unit_index >= 1 && unit_index <= 8) return static_cast<unsigned>(unit_index - 1);
    return std::nullopt;
}

settings_field broadcast_disabled_field(std::shared_ptr<int> unit_index)
{
    return {[unit_index](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                if (!d) return std::nullopt;
                const std::optional<unsigned> bit = broadcast_bit(*d, *unit_index);
                const optional_byte mask = d->bank2->cells[broadcast_mask_cell];
                if (!bit || !mask.has_value()) return std::nullopt;
                return (mask.value() >> *bit) & 1;
            },
            [unit_index](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                const std::optional<unsigned> bit = broadcast_bit(*d, *unit_index);
                optional_byte& mask = d->bank2->cells[broadcast_mask_cell];
                // The other channels' bits are not known before a read.
                if (!bit || !mask.has_value()) return false;
                const auto b = static_cast<uint8_t>(1u << *bit);
                mask = static_cast<uint8_t>(v ? (mask.value() | b) : (mask.value() & ~b));
                return true;
            }};
}

// Bank 2 cell 16 of the extended models: 0xFF digital dimming at low levels, 0 off.
settings_field digital_dimming_field()
{
    return {[](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                if (!d || !d->bank2->cells[digital_dimming_cell].has_value()) return std::nullopt;
                return d->bank2->cells[digital_dimming_cell].value() != 0 ? 1 : 0;
            },
            [](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                d->bank2->cells[digital_dimming_cell] = static_cast<uint8_t>(v ? 0xFF : 0);
                return true;
            }};
}

// Bank 2 cell 12 as the list shown selects it: the basic and quality lists
// show a code of 4 and above as "Auto" (255), the full list only its codes.
settings_field pwm_frequency_field(std::shared_ptr<pwm_list_kind> kind)
{
    return {[kind](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                if (!d || !d->bank2->cells[pwm_bank_cell].has_value()) return std::nullopt;
                const int v = d->bank2->cells[pwm_bank_cell].value();
                switch (*kind) {
                case pwm_list_kind::full: return v <= 6 ? std::optional<int>(v) : std::nullopt;
                case pwm_list_kind::basic:
                case pwm_list_kind::quality: return v < 4 ? v : 255;
                case pwm_list_kind::none: return std::nullopt;
                }
                return std::nullopt;
            },
            [kind](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d || *kind == pwm_list_kind::none) return false;
                d->bank2->cells[pwm_bank_cell] = static_cast<uint8_t>(v);
                return true;
            }};
}

// A colour temperature of the colour extension in kelvin: Tc colours only,
// no value for 0xFFFF; storing makes the extension and the Tc colour. The
// entry "MASK" (mask_kelvin) stores the colour temperature 0xFFFF, so that
// a scene or the power-on level can go back to leaving the colour as it is.
// It lies above every kelvin an entry takes, so that no typed number (65535
// K, for one) is taken for it.
constexpr int mask_kelvin = INT32_MAX;

settings_field dt8_kelvin_field(unsigned type_cell, unsigned value_cell)
{
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                const DALIDT8_DeviceSettings* e = d ? d->get_dt8_settings() : nullptr;
                if (!e || !e->parameters.has(type_cell) || e->parameters.get_or(type_cell, 0) != tc_colour_type ||
                    !e->parameters.has_u16(value_cell))
                    return std::nullopt;
                const uint16_t mirek = e->parameters.get_u16_le(value_cell, no_colour);
                if (mirek == no_colour) return std::nullopt;
                return kelvin_mirek(mirek);
            },
            [=](BaseDeviceSettings& s, int kelvin) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                DALIDT8_DeviceSettings* e = d->get_or_create_dt8();
                e->parameters.set(type_cell, tc_colour_type);
                // Kelvin to mirek rounds to the nearest mirek (a truncated
                // 6100 K would be 163 mirek, 6135 K, instead of 164).
                e->parameters.set_u16_le(value_cell,
                                         kelvin == mask_kelvin ? no_colour : colour_temperature::mirek_of_kelvin(kelvin));
                return true;
            }};
}

constexpr int max_entry_kelvin = 1000000;

control_binding kelvin_row(std::string name, std::wstring label, unsigned type_cell, unsigned value_cell)
{
    // Any kelvin from 0 (mirek 0) to 1000000 (mirek 1): the colour
    // temperature is the gear's to keep within its limits. A whole number
    // outside is refused: above 1000000 K no mirek is left (it would be
    // stored as 0, the 0 K entry), below 0 there is none.
    control_binding b = number_row(std::move(name), std::move(label), dt8_kelvin_field(type_cell, value_cell), 0,
                                   max_entry_kelvin);
    b.special_value = mask_kelvin;
    b.special_text = L"MASK";
    // An emptied colour temperature, or one that is no whole number, leaves
    // the colour as it is, like "MASK" (0xFFFF), as the scene level beside
    // it takes a text that is no number as MASK.
    b.empty_value = mask_kelvin;
    b.parse = [](const std::wstring& text) -> std::optional<int> {
        bool whole = false;
        const int kelvin = QString::fromStdWString(text).trimmed().toInt(&whole);
        return whole ? kelvin : mask_kelvin;
    };
    return b;
}

// One of the four colour-temperature limits in kelvin. Kelvin to mirek
// truncates here, unlike the colour temperatures typed per scene: the limits
// are set on sliders one mirek a step, shown as the truncated kelvin of that
// mirek, and only truncation takes every such kelvin back to its own mirek
// (rounding would move 75 of the positions by one).
settings_field tc_limit_field(unsigned cell)
{
    return {[cell](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                const DALIDT8_DeviceSettings* e = d ? d->get_dt8_settings() : nullptr;
                if (!e || !e->has_all_tc_limits()) return std::nullopt;
                return kelvin_mirek(e->parameters.get_u16_le(cell, 0));
            },
            [cell](BaseDeviceSettings& s, int kelvin) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                d->get_or_create_dt8()->parameters.set_u16_le(cell, static_cast<uint16_t>(kelvin_mirek(kelvin)));
                return true;
            }};
}

// Bank 2 cell 13: 1 for 0 and below, 255 above 255.
settings_field tc_step_size_field()
{
    return {[](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                if (!d || !d->bank2->cells[step_size_cell].has_value()) return std::nullopt;
                return d->bank2->cells[step_size_cell].value();
            },
            [](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                d->bank2->cells[step_size_cell] = static_cast<uint8_t>(v <= 0 ? 1 : v < 256 ? v : 255);
                return true;
            }};
}

// The physical minimum as the tunable-white panel edits it: shown from
// parameter cell 5, stored into bank 2 cell 16 (the models with the
// per-frequency minimum take it there).
settings_field physical_minimum_field()
{
    return {[](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                if (!d || !d->has_parameters(physical_minimum_cell, 1)) return std::nullopt;
                return d->get_parameter(physical_minimum_cell);
            },
            [](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d) return false;
                d->bank2->cells[digital_dimming_cell] = static_cast<uint8_t>(v);
                return true;
            }};
}

choice_list fade_time_choices()
{
    choice_list out{{0, L"no fade"}};
    for (uint8_t n = 1; n < 16; ++n)
        out.emplace_back(n, fmt::format(L"{:.1f}", dali_utilities::DALI::fade_time_seconds(n)));
    return out;
}

choice_list fade_rate_choices()
{
    choice_list out{{0, L"not app"}};
    for (uint8_t n = 1; n < 16; ++n)
        out.emplace_back(n, fmt::format(L"{:.1f}", dali_utilities::DALI::fade_rate_steps(n)));
    return out;
}

// The fade rows' captions from the string table (182 "Fade Time", 181
// "Fade Rate").
void set_fade_label_texts(binding_panel& panel)
{
    for (const auto& [name, id, fallback] : {std::tuple{"fade_time_label", 182, L"Fade Time"},
                                             std::tuple{"fade_rate_label", 181, L"Fade Rate"}})
        if (auto* label = panel.findChild<QLabel*>(QString::fromLatin1(name)))
            label->setText(QString::fromStdWString(page_text(id, fallback)));
}

// A fade rate of 0 is no DALI fade rate: "not app" shows a 0 the gear
// reported, but cannot be chosen.
void keep_fade_rate_zero_for_showing(binding_panel& panel)
{
    auto* combo = qobject_cast<QComboBox*>(panel.control("fade_rate"));
    auto* model = combo ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr;
    if (!model) return;
    if (QStandardItem* item = model->item(combo->findData(0)))
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

// Each level and fade row shows its slider's text in a list of every text
// the slider gives, not in an edit: what the row shows is always one of the
// slider's positions, and no typed text is left to be read back.
void level_and_fade_rows(std::vector<control_binding>& rows, choice_list (*level_choices)(bool) = dimmer_level_choices)
{
    const auto with_unit = [](control_binding row, const wchar_t* unit) {
        row.unit = unit;
        return row;
    };
    rows.push_back(with_unit(choice_row("min_level", L"MIN Level", cell_field(min_cell), level_choices(false)), L"%"));
    rows.push_back(with_unit(choice_row("max_level", L"MAX Level", cell_field(max_cell), level_choices(false)), L"%"));
    rows.push_back(
        with_unit(choice_row("power_on", L"Power On Level", cell_field(power_on_cell), level_choices(true)), L"%"));
    rows.push_back(with_unit(
        choice_row("system_failure", L"System Fail Level", cell_field(failure_cell), level_choices(true)), L"%"));
    // A fade byte never read is formed with the other fade at its lowest
    // setting (fade time 0, fade rate 1).
    rows.push_back(with_unit(
        choice_row("fade_time", L"Fade Time", cell_bits_field(fade_cell, 0xF0, uint8_t{0x01}), fade_time_choices()), L"s"));
    rows.push_back(with_unit(
        choice_row("fade_rate", L"Fade Rate", cell_bits_field(fade_cell, 0x0F, uint8_t{0x00}), fade_rate_choices()),
        L"step/s"));
}

// A basic PWM list whose bank 2 cell 12 was not read shows "Auto" (255),
// only shown: the row stays unchanged, so that Write leaves the cell alone.
void show_auto_for_unread_pwm(binding_panel& panel, pwm_list_kind kind, const settings_t* dimmer)
{
    if (kind != pwm_list_kind::basic || (dimmer && dimmer->bank2->cells[pwm_bank_cell].has_value())) return;
    auto* combo = qobject_cast<QComboBox*>(panel.control("pwm_frequency"));
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findData(255));
}

// Refused, not written: no order of SET MIN LEVEL and SET MAX LEVEL makes
// the gear hold a MIN above its MAX (IEC 62386-102 lowers such a MIN to MAX,
// or raises a MAX below MIN to MIN). Written, the Write would report success
// while the gear holds levels other than those shown and saved: a plainly
// wrong result, not the user's choice.
std::wstring min_above_max(const std::map<std::string, int>& v)
{
    const auto min = v.find("min_level"), max = v.find("max_level");
    if (min != v.end() && max != v.end() && min->second > max->second)
        return L"MIN Level darf nicht über MAX Level liegen.";
    return {};
}

void set_row_enabled(binding_panel& panel, const std::string& name, bool on)
{
    if (QWidget* c = panel.control(name)) c->setEnabled(on);
    if (auto* label = panel.findChild<QLabel*>(QString::fromStdString(name + "_label"))) label->setEnabled(on);
}

// A level or fade the gear did not report cannot be edited: a value never
// read is not written from a position nobody chose.
void show_level_and_fade_row_states(binding_panel& panel, const settings_t* held)
{
    for (const auto& [name, cell] : {std::pair{"min_level", min_cell}, std::pair{"max_level", max_cell},
                                     std::pair{"fade_time", fade_cell}, std::pair{"fade_rate", fade_cell}})
        set_row_enabled(panel, name, held && held->has_parameters(cell, 1));
}

// Scene n's check box "n" in place of its caption in the panel's scenes box;
// a click is handed on with the scene's number.
template <class Clicked>
void add_scene_check_boxes(binding_panel& panel, QGroupBox* box, std::array<QCheckBox*, 16>& checks, Clicked clicked)
{
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        auto* check = new QCheckBox(QString::number(n), box);
        check->setObjectName(QString::fromStdString(scene + "_check"));
        checks[n] = check;
        put_check_on_caption(panel, scene, check, check_place::instead_of_caption);
        QObject::connect(check, &QCheckBox::clicked, &panel, [clicked, n] { clicked(n); });
    }
}

// A row's unit ("%") in the control's own cell, right beside its entry, so
// that the row takes no column of its own.
void put_unit_beside_control(binding_panel& panel, const std::string& name)
{
    QWidget* control = panel.control(name);
    auto* unit = panel.findChild<QLabel*>(QString::fromStdString(name + "_unit"));
    auto* grid = control ? qobject_cast<QGridLayout*>(control->parentWidget()->layout()) : nullptr;
    const int at = grid && unit ? grid->indexOf(control) : -1;
    if (at < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(control);
    grid->removeWidget(unit);
    auto* cell = new QWidget(control->parentWidget());
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    control->setParent(cell);
    unit->setParent(cell);
    line->addWidget(control);
    line->addWidget(unit);
    line->addStretch(1);
    grid->addWidget(cell, row, column);
}

// Takes a row's widget out of the layout it stands in and makes it a child
// of the box.
void move_into(QWidget* part, QGroupBox* box)
{
    if (QLayout* from = part->parentWidget() ? part->parentWidget()->layout() : nullptr) from->removeWidget(part);
    part->setParent(box);
}

// The level and fade rows (caption, control, unit) out of the panel's rows
// into a box of their own, " DALI Parameter ", below them, two rows a line;
// the further rows follow there, one a line.
void put_level_rows_in_parameter_box(binding_panel& panel, std::initializer_list<const char*> further = {})
{
    auto* outer = qobject_cast<QVBoxLayout*>(panel.layout());
    auto* rows_box = panel.findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!outer || !rows_box) return;
    auto* box = new QGroupBox(QStringLiteral(" DALI Parameter "), &panel);
    box->setObjectName("dali_parameter_box");
    auto* grid = new QGridLayout(box);
    int index = 0;
    for (const char* name : {"min_level", "max_level", "power_on", "system_failure", "fade_time", "fade_rate"}) {
        QWidget* parts[3] = {panel.findChild<QLabel*>(QString::fromLatin1(name) + "_label"), panel.control(name),
                             panel.findChild<QLabel*>(QString::fromLatin1(name) + "_unit")};
        for (int k = 0; k < 3; ++k) {
            if (!parts[k]) continue;
            move_into(parts[k], box);
            grid->addWidget(parts[k], index / 2, (index % 2) * 3 + k);
        }
        ++index;
    }
    int line = (index + 1) / 2;
    for (const char* name : further) {
        QWidget* parts[3] = {panel.findChild<QLabel*>(QString::fromLatin1(name) + "_label"), panel.control(name),
                             panel.findChild<QLabel*>(QString::fromLatin1(name) + "_unit")};
        for (int k = 0; k < 3; ++k) {
            if (!parts[k]) continue;
            move_into(parts[k], box);
            // A check box row has no caption of its own: its box spans the line.
            if (k == 1 && !parts[0]) grid->addWidget(parts[k], line, 0, 1, 6);
            else grid->addWidget(parts[k], line, k);
        }
        ++line;
    }
    outer->insertWidget(outer->indexOf(rows_box) + 1, box);
}

// Rows (caption, control, unit) out of the panel's rows into a box of their
// own, one a line, placed right below the rows; returns the box.
QGroupBox* put_rows_in_box(binding_panel& panel, const QString& title, const char* object_name,
                           std::initializer_list<const char*> names)
{
    auto* outer = qobject_cast<QVBoxLayout*>(panel.layout());
    auto* rows_box = panel.findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!outer || !rows_box) return nullptr;
    auto* box = new QGroupBox(title, &panel);
    box->setObjectName(QString::fromLatin1(object_name));
    auto* grid = new QGridLayout(box);
    int line = 0;
    for (const char* name : names) {
        QWidget* parts[3] = {panel.findChild<QLabel*>(QString::fromLatin1(name) + "_label"), panel.control(name),
                             panel.findChild<QLabel*>(QString::fromLatin1(name) + "_unit")};
        for (int k = 0; k < 3; ++k) {
            if (!parts[k]) continue;
            move_into(parts[k], box);
            grid->addWidget(parts[k], line, k);
        }
        ++line;
    }
    outer->insertWidget(outer->indexOf(rows_box) + 1, box);
    return box;
}

// The level and fade rows' units beside their lists, taking no column.
void put_level_units_beside_controls(binding_panel& panel)
{
    for (const char* name : {"min_level", "max_level", "power_on", "system_failure", "fade_time", "fade_rate"})
        put_unit_beside_control(panel, name);
}

void set_row_visible(binding_panel& panel, const std::string& name, bool on)
{
    if (QWidget* c = panel.control(name)) c->setVisible(on);
    for (const char* part : {"_label", "_unit"})
        if (auto* w = panel.findChild<QLabel*>(QString::fromStdString(name + part))) w->setVisible(on);
}

// Chosen or entered as if by the user: the row is stored at the next Write.
// A value the list does not hold changes nothing.
void choose_as_user(QWidget* control, int value)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    const int at = combo ? combo->findData(value) : -1;
    if (at < 0) return;
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

// A slider beside a value list: its range, and the dialog id it carries.
struct list_slider {
    const char* name;
    int id, lowest, highest;
};

// The sliders of the levels and fades (MIN, MAX, power on, system failure,
// fade time, fade rate).
constexpr list_slider level_and_fade_sliders[] = {
    {"min_level", 2070, 0, 254},      {"max_level", 2071, 0, 254}, {"power_on", 2072, 0, 255},
    {"system_failure", 2073, 0, 255}, {"fade_time", 2074, 0, 15},  {"fade_rate", 2075, 1, 15}};

// Keeps a slider in use and on screen exactly while its list is.
class follow_list : public QObject {
public:
    follow_list(QComboBox* list, QSlider* slider) : QObject(slider), list_(list), slider_(slider)
    {
        list->installEventFilter(this);
        sync();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::EnabledChange || t == QEvent::ShowToParent || t == QEvent::HideToParent) sync();
        return false;
    }

private:
    void sync()
    {
        slider_->setEnabled(list_->isEnabled());
        slider_->setVisible(!list_->isHidden());
    }
    QComboBox* list_;
    QSlider* slider_;
};

// A slider ("name_slider") in front of each named list, in the list's cell.
// A move of the slider chooses its value as the user; the list's value
// moves the slider (its lowest position while none).
template <size_t N>
void add_sliders_beside_lists(binding_panel& panel, const list_slider (&sliders)[N])
{
    for (const auto& [name, id, lowest, highest] : sliders) {
        auto* combo = qobject_cast<QComboBox*>(panel.control(name));
        QLayout* around = combo && combo->parentWidget() ? combo->parentWidget()->layout() : nullptr;
        CEnhancedSliderCtrl* slider = nullptr;
        if (auto* cell = qobject_cast<QHBoxLayout*>(around)) {
            // The list already shares a cell with its unit: the slider goes in front.
            slider = new CEnhancedSliderCtrl(Qt::Horizontal, combo->parentWidget());
            cell->insertWidget(cell->indexOf(combo), slider, 1);
        } else if (auto* grid = qobject_cast<QGridLayout*>(around)) {
            const int at = grid->indexOf(combo);
            if (at < 0) continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            auto* pair = new QWidget(combo->parentWidget());
            auto* line = new QHBoxLayout(pair);
            line->setContentsMargins(0, 0, 0, 0);
            slider = new CEnhancedSliderCtrl(Qt::Horizontal, pair);
            grid->removeWidget(combo);
            combo->setParent(pair);
            line->addWidget(slider, 1);
            line->addWidget(combo);
            grid->addWidget(pair, row, column, rows, columns);
        } else {
            continue;
        }
        slider->setObjectName(QString::fromLatin1(name) + "_slider");
        slider->setProperty("dlg_item_id", id);
        slider->setRange(lowest, highest);
        new follow_list(combo, slider);
        QObject::connect(slider, &QSlider::valueChanged, &panel, [combo](int value) {
            if (combo->currentIndex() < 0 || combo->currentData().toInt() != value) choose_as_user(combo, value);
        });
        QObject::connect(combo, &QComboBox::currentIndexChanged, &panel, [combo, slider](int index) {
            const QSignalBlocker quiet(slider);
            slider->setValue(index < 0 ? slider->minimum() : combo->itemData(index).toInt());
        });
    }
}

// The lowest position of a list's slider (MIN's floor).
void set_slider_floor(binding_panel& panel, const char* name, int floor)
{
    auto* slider = panel.findChild<QSlider*>(QString::fromLatin1(name) + "_slider");
    auto* combo = qobject_cast<QComboBox*>(panel.control(name));
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setMinimum(floor);
    if (combo && combo->currentIndex() >= 0) slider->setValue(combo->currentData().toInt());
}

// A level list and its slider offer nothing below the floor. A value shown
// below it stays shown: the caller raises it or refuses it at Write.
void offer_levels_from(binding_panel& panel, const char* name, int floor)
{
    auto* combo = qobject_cast<QComboBox*>(panel.control(name));
    if (auto* model = combo ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr)
        for (int i = 0; i < model->rowCount(); ++i)
            if (QStandardItem* item = model->item(i)) {
                const bool offered = item->data(Qt::UserRole).toInt() >= floor;
                item->setFlags(offered ? item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                       : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            }
    set_slider_floor(panel, name, floor);
}

// MIN offers no level below the floor. A MIN shown below it (as read, or
// after the floor rose) is raised to the floor, and Write stores it: the
// gear takes no MIN below its physical minimum (IEC 62386-102 raises such
// a SET MIN LEVEL to it), so that MIN could never be written as shown.
void raise_to_floor(binding_panel& panel, const char* name, int floor)
{
    auto* combo = qobject_cast<QComboBox*>(panel.control(name));
    const std::optional<int> value = panel.control_value(name);
    const int floor_at = combo ? combo->findData(floor) : -1;
    if (value && *value < floor && floor_at >= 0) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(floor_at);
        panel.take_as_changed(name);
    }
    offer_levels_from(panel, name, floor);
}

void raise_min_to_floor(binding_panel& panel, int floor) { raise_to_floor(panel, "min_level", floor); }

// The device's physical minimum at PWM code `code` (bank 0 cells 178..184,
// one a code); none when the cells are not all read, 0 when the code has
// none (a cell of 0 or 255: no level a gear takes as its minimum).
std::optional<int> per_frequency_minimum(const settings_t& d, int code)
{
    if (code < 0 || code > 6) return std::nullopt;
    for (unsigned c = per_frequency_minimum_cell; c < per_frequency_minimum_cell + 7u; ++c)
        if (!d.bank0->cells[c].has_value()) return std::nullopt;
    const int v = d.bank0->cells[per_frequency_minimum_cell + static_cast<unsigned>(code)].value();
    return v <= 254 ? v : 0;
}
}  // namespace

// ---- facts and lists

general_panel_facts general_panel_facts_of(const CDALIDevice& device, const DALI2DimmerDeviceSettings* settings)
{
    general_panel_facts f;
    f.extended_model = is_extended_led_dimmer_model(device);
    f.switching_gear = device.has_device_type_list() && device.supports_device_type(7);
    f.pwm_range = device_supports_feature(&device, 2);
    f.quality_list = device_supports_feature(&device, 5);
    f.calibration = device_supports_feature(&device, 7);
    f.reset_behaviour = device_supports_feature(&device, 6);
    f.units = static_cast<unsigned>(std::max(device.part_count(), 1));
    if (settings) {
        f.pwm_range_cell = settings->bank0->cells[pwm_range_cell];
        f.pwm_cell = settings->bank2->cells[pwm_bank_cell];
    }
    return f;
}

choice_list pwm_frequency_choices(optional_byte range_cell)
{
    int first = 0, last = 6;
    if (range_cell.has_value() && (range_cell.value() & 0x80)) {
        const int f = (range_cell.value() >> 4) & 7, l = range_cell.value() & 7;
        if (f <= l && l <= 6) first = f, last = l;
    }
    choice_list out;
    for (int i = first; i <= last; ++i) out.emplace_back(i, full_pwm_texts[i]);
    return out;
}

choice_list basic_pwm_choices()
{
    return {{255, L"Auto"}, {0, L"122Hz"}, {1, L"244Hz"}, {2, L"488Hz"}, {3, L"976Hz"}};
}

choice_list quality_pwm_choices(bool german, pwm_dash dash)
{
    const std::wstring d = dash == pwm_dash::hyphen ? L" - " : L" \u2013 ";
    if (german)
        return {{1, L"250 Hz" + d + L"optimale Dimmung"}, {2, L"500 Hz" + d + L"ausgewogen"},
                {3, L"1 kHz" + d + L"max. Qualit\u00e4t"}};
    return {{1, L"250 Hz" + d + L"optimal dimming"}, {2, L"500 Hz" + d + L"balanced"},
            {3, L"1 kHz" + d + L"max. quality"}};
}

general_panel_layout general_panel_layout_of(const general_panel_facts& f)
{
    general_panel_layout l;
    if (f.extended_model) {
        l.digital_dimming_shown = true;
        return l;
    }
    if (f.switching_gear) return l;
    l.pwm_shown = true;
    if (f.pwm_range) {
        l.pwm_list = pwm_list_kind::full;
        l.pwm_enabled = f.pwm_range_cell.has_value();
        if (l.pwm_enabled) l.pwm_choices = pwm_frequency_choices(f.pwm_range_cell);
        return l;
    }
    l.pwm_list = f.quality_list ? pwm_list_kind::quality : pwm_list_kind::basic;
    l.pwm_choices = f.quality_list ? quality_pwm_choices(settings().language_id == 0) : basic_pwm_choices();
    l.pwm_enabled = f.pwm_cell.has_value();
    l.calibration_shown = f.calibration;
    l.reset_behaviour_shown = f.units == 1 && f.reset_behaviour;
    return l;
}

choice_list dimmer_level_choices(bool with_mask)
{
    choice_list out;
    for (int level = 0; level <= 254; ++level)
        out.emplace_back(level, dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(level), false));
    if (with_mask) out.emplace_back(255, L"MASK");
    return out;
}

std::vector<control_binding> dimmer_general_rows()
{
    std::vector<control_binding> rows;
    for (unsigned n = 0; n < 16; ++n) {
        // A level in percent, "MASK" (255) while the scene is out of use; a
        // text that is no number leaves the scene (255).
        control_binding row = percent_level_row("scene_" + std::to_string(n), std::to_wstring(n), cell_field(scene_cell + n));
        row.special_text = L"MASK";
        row.empty_value = 255;
        rows.push_back(std::move(row));
    }
    level_and_fade_rows(rows);
    return rows;
}

// ---- general panel

namespace {
std::vector<control_binding> general_rows_with(const std::shared_ptr<pwm_list_kind>& kind,
                                               const std::shared_ptr<int>& unit_index)
{
    std::vector<control_binding> rows = dimmer_general_rows();
    rows.push_back(choice_row("pwm_frequency", L"PWM Frequency:", pwm_frequency_field(kind), {}));
    rows.push_back(check_row("disable_broadcast", L"Disable Broadcast  for Arc and Config Commands",
                             broadcast_disabled_field(unit_index)));
    rows.push_back(check_row("digital_dimming", L"Use digital dimming at low light levels", digital_dimming_field()));
    return rows;
}

// MIN's list holds every level, so MIN's lower bound (the physical minimum,
// or the driver's bound with digital dimming off) is kept by refusing a MIN
// below it at Write, with the lowest level allowed in the message.
std::vector<binding_check> general_checks(const std::shared_ptr<int>& floor)
{
    return {min_above_max, [floor](const std::map<std::string, int>& v) -> std::wstring {
                const auto min = v.find("min_level");
                if (min != v.end() && min->second < *floor)
                    return L"MIN Level: Der Wert muss mindestens " +
                           dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(*floor), true) +
                           L" sein.";
                return {};
            }};
}
}  // namespace

namespace {
// The ids of the level and fade rows' captions, values and units, alike on
// the general and the colour tabs. A level or a fade that is one list here
// carries the id of the value's edit.
void set_level_row_item_ids(binding_panel& panel)
{
    const auto set = [&panel](const std::string& name, int id) {
        if (auto* w = panel.findChild<QWidget*>(QString::fromStdString(name))) w->setProperty("dlg_item_id", id);
    };
    const std::tuple<const char*, int, int, int> rows[] = {
        {"min_level", 1074, 1212, 1492},      {"max_level", 1071, 1069, 1493}, {"power_on", 1077, 1075, 1494},
        {"system_failure", 1081, 1079, 1495}, {"fade_time", 1084, 1080, 1490}, {"fade_rate", 1086, 1083, 1491}};
    for (const auto& [name, label, value, unit] : rows) {
        set(std::string(name) + "_label", label);
        set(name, value);
        set(std::string(name) + "_unit", unit);
    }
}

// The dialog item ids of the general tab's controls. A level or a fade that
// is one list here carries the id of the value's edit.
void set_general_item_ids(binding_panel& panel)
{
    const auto set = [&panel](const std::string& name, int id) {
        if (auto* w = panel.findChild<QWidget*>(QString::fromStdString(name))) w->setProperty("dlg_item_id", id);
    };
    for (int n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        set(scene + "_check", 1018 + 3 * n);
        set(scene, 1019 + 3 * n);
        set(scene + "_unit", 1020 + 3 * n);
    }
    set_level_row_item_ids(panel);
    const std::pair<const char*, int> others[] = {
        {"scenes_box", 1017},          {"dali_parameter_box", 2056}, {"pwm_frequency_label", 2226},
        {"pwm_frequency", 2225},       {"disable_broadcast", 1801},  {"digital_dimming", 1802},
        {"led_calibration", 2171},     {"reset_behaviour", 2861},    {"channel_pair", 1955},
        {"no_dimensions", 1580}};
    for (const auto& [name, id] : others) set(name, id);
}
}  // namespace

DALI2DimmersGeneralPanel::DALI2DimmersGeneralPanel(CommonDeviceMainPage* page, QWidget* parent)
    : DALI2DimmersGeneralPanel(page, parent, std::make_shared<int>(1), std::make_shared<pwm_list_kind>(),
                               std::make_shared<int>(0))
{
}

DALI2DimmersGeneralPanel::DALI2DimmersGeneralPanel(CommonDeviceMainPage* page, QWidget* parent,
                                                   std::shared_ptr<int> floor, std::shared_ptr<pwm_list_kind> kind,
                                                   std::shared_ptr<int> unit_index)
    : binding_panel(page, parent, L" Szenen- Lichtpegel [0..100%], MASK ", general_rows_with(kind, unit_index),
                    general_checks(floor), 2),
      floor_(std::move(floor)),
      pwm_kind_(std::move(kind)),
      unit_index_(std::move(unit_index))
{
    keep_fade_rate_zero_for_showing(*this);
    setObjectName("dali2_dimmer_general");
    apply_dialog_template(this, {363});
    subpage_id = dimmer_panel_id::general;
    // The scenes in their box, the levels, fades and channel options below
    // in the box " DALI Parameter ".
    // Each scene's check box "0".."15" in place of its caption: ticked, the
    // scene is in use with the level of its edit.
    if (auto* box = findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        scenes_box_ = box;
        box->setObjectName("scenes_box");
        add_scene_check_boxes(*this, box, scene_checks_, [this](unsigned) { scene_clicked(); });
        for (unsigned n = 0; n < 16; ++n) put_unit_beside_control(*this, "scene_" + std::to_string(n));
    }
    put_level_rows_in_parameter_box(*this, {"pwm_frequency", "disable_broadcast", "digital_dimming"});
    put_level_units_beside_controls(*this);
    add_sliders_beside_lists(*this, level_and_fade_sliders);
    QObject::connect(static_cast<QCheckBox*>(control("digital_dimming")), &QCheckBox::clicked, this,
                     [this] { update_floor(); });
    QObject::connect(static_cast<QComboBox*>(control("pwm_frequency")), &QComboBox::activated, this,
                     [this] { pwm_chosen(); });
    // The channel's dialogs sit below the rows, shown where the device has them.
    auto* buttons = new QHBoxLayout;
    calibration_ = new QPushButton(QString::fromWCharArray(L"LED Calibration\u2026"), this);
    calibration_->setObjectName("led_calibration");
    reset_behaviour_ = new QPushButton(QString::fromWCharArray(L"Verhalten bei DALI Reset Befehl\u2026"), this);
    reset_behaviour_->setObjectName("reset_behaviour");
    buttons->addWidget(calibration_);
    buttons->addWidget(reset_behaviour_);
    buttons->addStretch(1);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout()))
        outer->insertLayout(outer->indexOf(findChild<QGroupBox*>("dali_parameter_box")) + 1, buttons);
    QObject::connect(calibration_, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<CDALIDevice> device = shown_device();
        if (!device || !device_supports_feature(device.get(), 7)) return;
        DALI2LD_LEDCalibrationDialog dialog(device, this);
        dialog.exec();
    });
    QObject::connect(reset_behaviour_, &QPushButton::clicked, this, [this] {
        if (const std::shared_ptr<CDALIDevice> device = shown_device()) {
            DALI2LD_ResetBehavior_Dialog dialog(device, this);
            dialog.exec();
        }
    });
    calibration_->setVisible(false);
    reset_behaviour_->setVisible(false);
    // The channel pair's caption and the "No dimensions" box belong to the
    // tab's layout but serve no channel of these dimmers: they stay hidden.
    auto* channel_pair = new QLabel(QStringLiteral("Ch1 / Ch2"), this);
    channel_pair->setObjectName("channel_pair");
    channel_pair->hide();
    auto* no_dimensions = new QCheckBox(QStringLiteral("No dimensions"), this);
    no_dimensions->setObjectName("no_dimensions");
    no_dimensions->hide();
    set_general_item_ids(*this);
}

void DALI2DimmersGeneralPanel::update_floor()
{
    const auto* digital = static_cast<QCheckBox*>(control("digital_dimming"));
    // While the digital-dimming cell is unread its floor is not known: MIN
    // then keeps to the physical minimum, so that a level read is not raised
    // on a guess and written with the next Write.
    if (layout_.digital_dimming_shown && digital_dimming_known_)
        *floor_ = digital->checkState() == Qt::Checked ? 1 : digital_dimming_floor_;
    else
        *floor_ = physical_minimum_;
    raise_min_to_floor(*this, *floor_);
}

void DALI2DimmersGeneralPanel::load_shown(int context)
{
    const std::shared_ptr<CDALIDevice> device = shown_device();
    BaseDeviceSettings* edit = shown_settings();
    settings_t* dimmer = edit ? dimmer_of(*edit) : nullptr;
    layout_ = device ? general_panel_layout_of(general_panel_facts_of(*device, dimmer)) : general_panel_layout{};
    *pwm_kind_ = layout_.pwm_list;
    *unit_index_ = device ? device->part_index() : 0;
    {
        auto* combo = static_cast<QComboBox*>(control("pwm_frequency"));
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& [value, text] : layout_.pwm_choices) combo->addItem(QString::fromStdWString(text), value);
    }
    scenes_known_ = dimmer && dimmer->has_parameters(scene_cell, 16);
    physical_minimum_ = dimmer && dimmer->has_parameters(physical_minimum_cell, 1)
                            ? dimmer->get_parameter(physical_minimum_cell)
                            : uint8_t{1};
    // With the PWM range the physical minimum read is no lower than the
    // gear's minimum at the frequency it runs at.
    if (layout_.pwm_list == pwm_list_kind::full && dimmer && dimmer->has_parameters(physical_minimum_cell, 1) &&
        dimmer->bank2->cells[pwm_bank_cell].has_value())
        if (const std::optional<int> at = per_frequency_minimum(*dimmer, dimmer->bank2->cells[pwm_bank_cell].value()))
            physical_minimum_ = static_cast<uint8_t>(std::max<int>(physical_minimum_, *at));
    digital_dimming_floor_ = 170;
    digital_dimming_known_ = dimmer && dimmer->bank2->cells[digital_dimming_cell].has_value();
    if (dimmer && device) {
        const auto unit = static_cast<unsigned>(device->part_index());
        const unsigned at = unit >= 1 && unit <= 4 ? per_frequency_minimum_cell - 1 + unit : 181;
        if (dimmer->bank0->cells[at].has_value()) digital_dimming_floor_ = dimmer->bank0->cells[at].value();
    }
    binding_panel::load_from_settings(context);
    // A scene is in use with a level other than MASK; scenes not all read:
    // every box cleared and every level empty.
    for (unsigned n = 0; n < 16; ++n) {
        QCheckBox* check = scene_checks_[n];
        if (!check) continue;
        const QSignalBlocker quiet(check);
        check->setChecked(scenes_known_ && dimmer->get_parameter(scene_cell + n) != 255);
        if (!scenes_known_) static_cast<QLineEdit*>(control("scene_" + std::to_string(n)))->clear();
    }
    show_auto_for_unread_pwm(*this, layout_.pwm_list, dimmer);
    update_floor();
    apply_layout();
}

void DALI2DimmersGeneralPanel::pwm_chosen()
{
    // A frequency chosen with the PWM range: the physical minimum becomes
    // the gear's minimum at that frequency, and so the MIN floor.
    if (layout_.pwm_list != pwm_list_kind::full) return;
    BaseDeviceSettings* edit = shown_settings();
    settings_t* dimmer = edit ? dimmer_of(*edit) : nullptr;
    const std::optional<int> code = control_value("pwm_frequency");
    const std::optional<int> at = dimmer && code ? per_frequency_minimum(*dimmer, *code) : std::nullopt;
    if (!at) return;
    physical_minimum_ = static_cast<uint8_t>(*at);
    update_floor();
}

void DALI2DimmersGeneralPanel::enable_controls()
{
    controls_on_ = true;
    binding_panel::enable_controls();
    // The captions and units come back with their box; a row kept out of use
    // stays so, its control disabled on its own.
    if (auto* box = findChild<QGroupBox*>("dali_parameter_box")) box->setEnabled(true);
    apply_layout();
}

void DALI2DimmersGeneralPanel::disable_controls()
{
    controls_on_ = false;
    binding_panel::disable_controls();
    // The whole " DALI Parameter " box greyed, its captions and units too.
    if (auto* box = findChild<QGroupBox*>("dali_parameter_box")) box->setEnabled(false);
    enable_scene_controls(false);
}

void DALI2DimmersGeneralPanel::enable_scene_controls(bool on)
{
    controls_on_ = on;
    // Scenes out of use show nothing: every box cleared, every level empty.
    // Only shown; the rows stay as they were, so that nothing is stored.
    if (!on)
        for (unsigned n = 0; n < 16; ++n) {
            if (QCheckBox* check = scene_checks_[n]) {
                const QSignalBlocker quiet(check);
                check->setChecked(false);
            }
            if (auto* edit = qobject_cast<QLineEdit*>(control("scene_" + std::to_string(n)))) edit->clear();
        }
    show_scene_states();
}

void DALI2DimmersGeneralPanel::scene_clicked()
{
    // Every row follows its box: a scene taken into use starts at 100 %, one
    // left shows MASK. The texts count as typed, so Write stores them.
    for (unsigned n = 0; n < 16; ++n) {
        auto* edit = static_cast<QLineEdit*>(control("scene_" + std::to_string(n)));
        const bool mask = edit->text() == QStringLiteral("MASK");
        const QString text = scene_checks_[n]->isChecked() ? (mask ? QStringLiteral("100") : QString())
                                                           : (mask ? QString() : QStringLiteral("MASK"));
        if (text.isEmpty()) continue;
        edit->setText(text);
        emit edit->textEdited(text);
    }
    show_scene_states();
    notify_modified();
}

void DALI2DimmersGeneralPanel::show_scene_states()
{
    const bool open = controls_on_ && scenes_known_;
    if (scenes_caption_) scenes_caption_->setEnabled(open);
    if (scenes_box_) scenes_box_->setEnabled(open);
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        if (scene_checks_[n]) scene_checks_[n]->setEnabled(open);
        const bool on = open && scene_checks_[n] && scene_checks_[n]->isChecked();
        control(scene)->setEnabled(on);
        if (auto* unit = findChild<QLabel*>(QString::fromStdString(scene + "_unit"))) unit->setEnabled(on);
    }
}

void DALI2DimmersGeneralPanel::apply_layout()
{
    show_scene_states();
    set_row_visible(*this, "pwm_frequency", layout_.pwm_shown);
    set_row_enabled(*this, "pwm_frequency", layout_.pwm_enabled);
    // A level or fade the gear did not report cannot be edited, also once
    // the controls are enabled: a value never read is not written from a
    // position nobody chose.
    settings_t* held = shown_settings() ? dimmer_of(*shown_settings()) : nullptr;
    for (const auto& [name, cell] : {std::pair{"min_level", min_cell}, std::pair{"max_level", max_cell},
                                     std::pair{"power_on", power_on_cell}, std::pair{"system_failure", failure_cell},
                                     std::pair{"fade_time", fade_cell}, std::pair{"fade_rate", fade_cell}})
        set_row_enabled(*this, name, held && held->has_parameters(cell, 1));
    set_row_visible(*this, "digital_dimming", layout_.digital_dimming_shown);
    calibration_->setVisible(layout_.calibration_shown);
    reset_behaviour_->setVisible(layout_.reset_behaviour_shown);
    if (layout_.digital_dimming_shown) {
        settings_t* dimmer = shown_settings() ? dimmer_of(*shown_settings()) : nullptr;
        const bool known = dimmer && dimmer->bank2->cells[digital_dimming_cell].has_value();
        auto* digital = static_cast<QCheckBox*>(control("digital_dimming"));
        digital->setEnabled(known);
        // Not read: unchecked and out of use (only shown; nothing is stored).
        if (!known) {
            const QSignalBlocker quiet(digital);
            digital->setTristate(false);
            digital->setCheckState(Qt::Unchecked);
        }
    }
    // Settings of another class hold none of these values: nothing can be edited.
    if (!held) binding_panel::disable_controls();
}

// ---- tunable white

int tc_position_to_kelvin(int p)
{
    if (p < 90) return p * 10 + 100;
    if (p >= 1090) return 0;
    return 1000000 / (1090 - p);
}

int tc_kelvin_to_position(int k)
{
    if (k < 100) return 0;
    if (k < 1000) return (k - 100) / 10;
    if (k < 20000) return 1090 - 1000000 / k;
    return 1040;
}

int kelvin_mirek(int value) { return value == 0 ? 0 : 1000000 / value; }

tc_limit_positions tc_limit_positions::physical_coolest_moved(int p) const
{
    tc_limit_positions n = *this;
    if (p < n.physical_warmest) p = n.physical_warmest + 1;
    n.physical_coolest = p;
    if (p < n.coolest) {
        n.coolest = p;
        if (p < n.warmest) n.warmest = p - 1;
    }
    return n;
}

tc_limit_positions tc_limit_positions::physical_warmest_moved(int p) const
{
    tc_limit_positions n = *this;
    if (p > n.physical_coolest) p = n.physical_coolest - 1;
    n.physical_warmest = p;
    if (p > n.warmest) {
        n.warmest = p;
        if (n.coolest < p) n.coolest = p + 1;
    }
    return n;
}

tc_limit_positions tc_limit_positions::coolest_moved(int p) const
{
    tc_limit_positions n = *this;
    if (p > n.physical_coolest) p = n.physical_coolest;
    if (p < n.warmest) p = n.warmest + 1;
    n.coolest = p;
    return n;
}

tc_limit_positions tc_limit_positions::warmest_moved(int p) const
{
    tc_limit_positions n = *this;
    if (p < n.physical_warmest) p = n.physical_warmest;
    if (p > n.coolest) p = n.coolest - 1;
    n.warmest = p;
    return n;
}

namespace {
std::wstring tc_limit_error_mirek(int v, int u, int l, int t)
{
    if (u < v) return L"The physical coolest value should be greater than physical warmest!";
    if (l < v) return L"The coolest value should be smaller than the physical coolest!";
    if (t < l) return L"The coolest value should be greater than warmest!";
    if (u < t) return L"The warmest value should be greater than  physical warmest!";
    return {};
}
int position_mirek(int position) { return kelvin_mirek(tc_position_to_kelvin(position)); }
}  // namespace

std::wstring tc_limit_error(const tc_limit_positions& p)
{
    return tc_limit_error_mirek(position_mirek(p.physical_coolest), position_mirek(p.physical_warmest),
                                position_mirek(p.coolest), position_mirek(p.warmest));
}

namespace {
// The tunable-white tab's level texts: the percent with three decimals below
// 2 %, else two; 255 MASK.
std::wstring tunable_white_level_text(int level)
{
    const double p = dali_utilities::DALI::arc_power_to_percent(static_cast<uint8_t>(level));
    return p < 2 ? fmt::format(L"{:.3f}", p) : fmt::format(L"{:.2f}", p);
}

choice_list tunable_white_level_choices(bool with_mask)
{
    choice_list out;
    for (int level = 0; level <= 254; ++level) out.emplace_back(level, tunable_white_level_text(level));
    if (with_mask) out.emplace_back(255, L"MASK");
    return out;
}
}  // namespace

std::vector<control_binding> dimmer_tunable_white_rows()
{
    std::vector<control_binding> rows;
    const auto with_unit = [](control_binding row, const wchar_t* unit) {
        row.unit = unit;
        return row;
    };
    // A scene's level is typed in percent and shown with the level texts;
    // "MASK" (255) while the scene is out of use, and a text that is no
    // number leaves the scene (255).
    for (unsigned n = 0; n < 16; ++n) {
        control_binding level = percent_level_row("scene_" + std::to_string(n), std::to_wstring(n),
                                                  cell_field(scene_cell + n));
        level.format = tunable_white_level_text;
        level.special_text = L"MASK";
        level.empty_value = 255;
        rows.push_back(std::move(level));
        rows.push_back(kelvin_row("scene_tc_" + std::to_string(n), L"K", DALIDT8_DeviceSettings::scene_colour_types + n,
                                  DALIDT8_DeviceSettings::scene_colour_values + 12 * n));
    }
    // The limits take every kelvin their sliders give: 100 K (the physical
    // warmest's lowest position) to 20000 K.
    constexpr int lowest = 100, highest = 20000;
    rows.push_back(with_unit(number_row("tc_physical_warmest", L"Physical Warmest:",
                                        tc_limit_field(DALIDT8_DeviceSettings::tc_physical_warmest), lowest, highest),
                             L"K"));
    rows.push_back(with_unit(number_row("tc_physical_coolest", L"Physical Coolest:",
                                        tc_limit_field(DALIDT8_DeviceSettings::tc_physical_coolest), lowest, highest),
                             L"K"));
    rows.push_back(with_unit(
        number_row("tc_warmest", L"Tc Warmest:", tc_limit_field(DALIDT8_DeviceSettings::tc_warmest), lowest, highest),
        L"K"));
    rows.push_back(with_unit(
        number_row("tc_coolest", L"Tc Coolest:", tc_limit_field(DALIDT8_DeviceSettings::tc_coolest), lowest, highest),
        L"K"));
    level_and_fade_rows(rows, tunable_white_level_choices);
    rows.push_back(with_unit(kelvin_row("power_on_tc", L"Power On Tc", DALIDT8_DeviceSettings::power_on_colour_type,
                                        DALIDT8_DeviceSettings::power_on_colour_value),
                             L"K"));
    rows.push_back(with_unit(kelvin_row("system_failure_tc", L"System Fail Tc",
                                        DALIDT8_DeviceSettings::system_failure_colour_type,
                                        DALIDT8_DeviceSettings::system_failure_colour_value),
                             L"K"));
    // Any whole number: the cell takes 1 for a step of 0 or below and 255
    // above 255. A text that is no whole number (an emptied entry too)
    // leaves the cell as the device holds it and does not hold up the tab.
    control_binding step = number_row("tc_step_size", L"Tc StepSize", tc_step_size_field(), INT32_MIN + 1, INT32_MAX);
    step.applies = [](const binding_panel& panel) {
        const auto* edit = qobject_cast<const QLineEdit*>(panel.control("tc_step_size"));
        bool whole = false;
        if (edit) edit->text().trimmed().toInt(&whole);
        return whole;
    };
    rows.push_back(std::move(step));
    return rows;
}

namespace {
std::vector<control_binding> tunable_white_rows_with(const std::shared_ptr<pwm_list_kind>& kind)
{
    std::vector<control_binding> rows = dimmer_tunable_white_rows();
    rows.push_back(choice_row("pwm_frequency", L"PWM Freq", pwm_frequency_field(kind), {}));
    choice_list minima = tunable_white_level_choices(false);
    minima.erase(minima.begin());
    control_binding physical = choice_row("physical_minimum", L"Physical Min Level:", physical_minimum_field(), minima);
    physical.unit = L"%";
    rows.push_back(std::move(physical));
    return rows;
}
}  // namespace

std::vector<binding_check> dimmer_tunable_white_checks()
{
    return {min_above_max, [](const std::map<std::string, int>& v) -> std::wstring {
                const auto pc = v.find("tc_physical_coolest"), pw = v.find("tc_physical_warmest"),
                           c = v.find("tc_coolest"), w = v.find("tc_warmest");
                if (pc == v.end() || pw == v.end() || c == v.end() || w == v.end()) return {};
                return tc_limit_error_mirek(kelvin_mirek(pc->second), kelvin_mirek(pw->second),
                                            kelvin_mirek(c->second), kelvin_mirek(w->second));
            }};
}

namespace {
constexpr const char* limit_rows[4] = {"tc_physical_coolest", "tc_physical_warmest", "tc_coolest", "tc_warmest"};
}

namespace {
void enter_as_user(QWidget* control, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!edit) return;
    edit->setText(text);
    emit edit->textEdited(text);
}

std::wstring at_least(const std::wstring& label, int floor)
{
    return label + L": Der Wert muss mindestens " +
           dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(floor), true) + L" sein.";
}

// Refused, not written (the gear would hold another value than the one
// shown): MIN no lower than the physical minimum, which the gear raises a
// lower MIN to (IEC 62386-102), and the physical minimum no lower than the
// driver's minimum at the chosen frequency, below which it cannot dim.
// MIN's floor is the physical minimum shown (with the PWM range), else the
// one read (1 when unread).
int tunable_white_min_floor(const DALI2DimmersCWWWPanel::level_floors& f, std::optional<int> physical_shown)
{
    return f.ranged && physical_shown ? *physical_shown : f.physical_minimum_held;
}

std::vector<binding_check> tunable_white_checks(const std::shared_ptr<DALI2DimmersCWWWPanel::level_floors>& floors)
{
    std::vector<binding_check> out = dimmer_tunable_white_checks();
    out.push_back([floors](const std::map<std::string, int>& v) -> std::wstring {
        const auto min = v.find("min_level");
        if (min == v.end()) return {};
        const auto shown = v.find("physical_minimum");
        const int floor = tunable_white_min_floor(
            *floors, shown != v.end() ? std::optional<int>(shown->second) : std::nullopt);
        return min->second < floor ? at_least(L"MIN Level", floor) : std::wstring{};
    });
    out.push_back([floors](const std::map<std::string, int>& v) -> std::wstring {
        const auto physical = v.find("physical_minimum");
        if (!floors->ranged || physical == v.end() || physical->second >= floors->physical_minimum_floor) return {};
        return at_least(L"Physical Min Level", floors->physical_minimum_floor);
    });
    return out;
}

}  // namespace

namespace {
// The dialog item ids of the tunable-white tab's controls. A level or a
// limit that is one list here carries the id of the value's edit.
void set_tunable_white_item_ids(binding_panel& panel)
{
    const auto set = [](QWidget* w, int id) {
        if (w) w->setProperty("dlg_item_id", id);
    };
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        set(panel.control(scene), static_cast<int>(1019 + 3 * n));
        set(panel.findChild<QWidget*>(QString::fromStdString(scene + "_check")), static_cast<int>(1018 + 3 * n));
        set(panel.control("scene_tc_" + std::to_string(n)), n == 15 ? 1238 : static_cast<int>(1222 + n));
    }
    const std::pair<const char*, int> rows[] = {
        {"tc_physical_warmest", 1566}, {"tc_physical_coolest", 1565}, {"tc_warmest", 1568}, {"tc_coolest", 1567},
        {"min_level", 1212},           {"max_level", 1069},           {"power_on", 1075},   {"power_on_tc", 1569},
        {"system_failure", 1079},      {"system_failure_tc", 1570},   {"fade_time", 1080},  {"fade_rate", 1083},
        {"tc_step_size", 1571},        {"pwm_frequency", 2225},       {"physical_minimum", 1085}};
    for (const auto& [name, id] : rows) set(panel.control(name), id);
    const std::pair<const char*, int> named[] = {
        {"tc_physical_warmest_slider", 2077}, {"tc_physical_coolest_slider", 2076}, {"tc_warmest_slider", 2079},
        {"tc_coolest_slider", 2078},          {"power_on_tc_check", 1579},          {"system_failure_tc_check", 1586},
        {"reset_behaviour", 2861},            {"dali_parameter_box", 2056},         {"tc_limits_box", 1780},
        {"scenes_box", 1017},                 {"fade_time_label", 1084},            {"fade_rate_label", 1086},
        {"min_level_label", 1074},            {"max_level_label", 1071},            {"power_on_label", 1077},
        {"system_failure_label", 1081},       {"power_on_tc_label", 1078},          {"system_failure_tc_label", 1082},
        {"tc_physical_coolest_label", 1776},  {"tc_physical_warmest_label", 1777},  {"tc_coolest_label", 1778},
        {"tc_warmest_label", 1779},           {"tc_step_size_label", 1977},         {"pwm_frequency_label", 2226},
        {"min_level_unit", 1492},             {"max_level_unit", 1493},             {"power_on_unit", 1494},
        {"system_failure_unit", 1495},        {"fade_time_unit", 1490},             {"fade_rate_unit", 1491},
        {"tc_physical_warmest_unit", 1256},   {"tc_physical_coolest_unit", 1257},   {"tc_warmest_unit", 1261},
        {"tc_coolest_unit", 1262},            {"power_on_tc_unit", 1263},           {"system_failure_tc_unit", 1264},
        {"physical_minimum_label", 2227},     {"physical_minimum_unit", 2458}};
    for (const auto& [name, id] : named) set(panel.findChild<QWidget*>(QString::fromLatin1(name)), id);
    // Scene n's "%": 1020 + 3n, but 1065 for scene 7 and 1041 for scene 15.
    for (int n = 0; n < 16; ++n)
        set(panel.findChild<QWidget*>(QString::fromStdString("scene_" + std::to_string(n) + "_unit")),
            n == 7 ? 1065 : n == 15 ? 1041 : 1020 + 3 * n);
    // Scene n's "K".
    for (int n = 0; n < 16; ++n)
        set(panel.findChild<QWidget*>(QString::fromStdString("scene_tc_" + std::to_string(n) + "_label")), 1240 + n);
}
}  // namespace

DALI2DimmersCWWWPanel::DALI2DimmersCWWWPanel(CommonDeviceMainPage* page, QWidget* parent)
    : DALI2DimmersCWWWPanel(page, parent, std::make_shared<pwm_list_kind>(), std::make_shared<level_floors>())
{
}

DALI2DimmersCWWWPanel::DALI2DimmersCWWWPanel(CommonDeviceMainPage* page, QWidget* parent,
                                             std::shared_ptr<pwm_list_kind> kind, std::shared_ptr<level_floors> floors)
    : binding_panel(page, parent, L"", tunable_white_rows_with(kind), tunable_white_checks(floors), 2),
      pwm_kind_(std::move(kind)),
      floors_(std::move(floors))
{
    setObjectName("dali2_dimmer_tunable_white");
    apply_dialog_template(this, {375});
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    keep_fade_rate_zero_for_showing(*this);
    // Each scene's "%" right beside its level list.
    for (unsigned n = 0; n < 16; ++n) put_unit_beside_control(*this, "scene_" + std::to_string(n));
    // Each scene's "K" caption shares its column with the wide "PWM Freq"
    // and "Physical Min Level:": right-aligned, it stands beside its field.
    for (unsigned n = 0; n < 16; ++n)
        if (auto* k = findChild<QLabel*>(QString::fromStdString("scene_tc_" + std::to_string(n) + "_label")))
            k->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    put_level_rows_in_parameter_box(*this, {"power_on_tc", "system_failure_tc"});
    put_level_units_beside_controls(*this);
    for (const char* name : {"power_on_tc", "system_failure_tc"}) put_unit_beside_control(*this, name);
    add_sliders_beside_lists(*this, level_and_fade_sliders);
    put_unit_beside_control(*this, "physical_minimum");
    constexpr list_slider physical_minimum_slider[] = {{"physical_minimum", 2080, 1, 254}};
    add_sliders_beside_lists(*this, physical_minimum_slider);
    set_fade_label_texts(*this);
    QObject::connect(static_cast<QComboBox*>(control("pwm_frequency")), &QComboBox::activated, this,
                     [this] { pwm_chosen(); });
    QObject::connect(static_cast<QComboBox*>(control("physical_minimum")), &QComboBox::activated, this,
                     [this] { physical_minimum_moved(); });
    scene_known_.fill(true);
    add_check_boxes();
    subpage_id = dimmer_panel_id::tunable_white;
    auto* sliders = new QWidget(this);
    sliders->setObjectName("tc_limit_sliders");
    auto* grid = new QGridLayout(sliders);
    int row = 0;
    for (const char* name : limit_rows) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, sliders);
        slider->setObjectName(QString::fromLatin1(name) + "_slider");
        slider->setRange(std::string_view(name) == "tc_physical_warmest" ? 0 : 1, 1040);
        // The slider's caption is its limit's caption ("Physical Coolest:", ..).
        const auto* caption = findChild<QLabel*>(QString::fromLatin1(name) + "_label");
        grid->addWidget(new QLabel(caption ? caption->text() : QString(), sliders), row, 0);
        grid->addWidget(slider, row++, 1);
        const std::string row_name = name;
        QObject::connect(slider, &QSlider::valueChanged, this, [this, row_name](int value) {
            if (!writing_) move_limit_slider(row_name, value);
        });
        // A kelvin typed into the limit's entry moves its slider there, once
        // the entry is left, with the coupling of a slider moved: the limits
        // stored are always slider positions that fit together, and the
        // entry then shows the kelvin of that position.
        if (auto* edit = qobject_cast<QLineEdit*>(control(row_name)))
            QObject::connect(edit, &QLineEdit::editingFinished, this, [this, row_name, slider] {
                const std::optional<int> kelvin = control_value(row_name);
                if (!kelvin || *kelvin < 0 || writing_ || !slider->isEnabled()) return;
                move_limit_slider(row_name,
                                  std::clamp(tc_kelvin_to_position(*kelvin), slider->minimum(), slider->maximum()));
            });
    }
    // The limits and their sliders in their own box "Tc Limits".
    QGroupBox* limits_box = put_rows_in_box(*this, QStringLiteral("Tc Limits"), "tc_limits_box",
                                            {"tc_physical_warmest", "tc_physical_coolest", "tc_warmest", "tc_coolest"});
    if (auto* box_grid = limits_box ? qobject_cast<QGridLayout*>(limits_box->layout()) : nullptr)
        box_grid->addWidget(sliders, box_grid->rowCount(), 0, 1, 3);
    else if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertWidget(1, sliders);
    scenes_box_ = findChild<QGroupBox*>("scenes_box");
    reset_behaviour_ = new QPushButton(QString::fromWCharArray(L"Verhalten bei DALI Reset Befehl\u2026"), this);
    reset_behaviour_->setObjectName("reset_behaviour");
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertWidget(2, reset_behaviour_);
    QObject::connect(reset_behaviour_, &QPushButton::clicked, this, [this] {
        if (const std::shared_ptr<CDALIDevice> device = shown_device()) {
            DALI2LD_ResetBehavior_Dialog dialog(device, this);
            dialog.exec();
        }
    });
    reset_behaviour_->setVisible(false);
    set_tunable_white_item_ids(*this);
}

tc_limit_positions DALI2DimmersCWWWPanel::slider_positions() const
{
    const auto position = [this](const char* name) {
        return findChild<QSlider*>(QString::fromLatin1(name) + "_slider")->value();
    };
    return {position(limit_rows[0]), position(limit_rows[1]), position(limit_rows[2]), position(limit_rows[3])};
}

void DALI2DimmersCWWWPanel::move_limit_slider(const std::string& row, int position)
{
    const tc_limit_positions now = slider_positions();
    tc_limit_positions next = now;
    if (row == limit_rows[0]) next = now.physical_coolest_moved(position);
    else if (row == limit_rows[1]) next = now.physical_warmest_moved(position);
    else if (row == limit_rows[2]) next = now.coolest_moved(position);
    else if (row == limit_rows[3]) next = now.warmest_moved(position);
    show_positions(next, row);
}

void DALI2DimmersCWWWPanel::show_positions(const tc_limit_positions& p, const std::string& moved)
{
    writing_ = true;
    const int values[4] = {p.physical_coolest, p.physical_warmest, p.coolest, p.warmest};
    const tc_limit_positions before = slider_positions();
    const int old[4] = {before.physical_coolest, before.physical_warmest, before.coolest, before.warmest};
    for (int i = 0; i < 4; ++i) {
        auto* slider = findChild<QSlider*>(QString::fromLatin1(limit_rows[i]) + "_slider");
        slider->setValue(values[i]);
        // Every slider the move set shows its kelvin in its edit, as typed.
        if (values[i] != old[i] || moved == limit_rows[i]) {
            auto* edit = static_cast<QLineEdit*>(control(limit_rows[i]));
            edit->setText(QString::number(tc_position_to_kelvin(values[i])));
            emit edit->textEdited(edit->text());
        }
    }
    writing_ = false;
}

void DALI2DimmersCWWWPanel::load_shown(int context)
{
    // The PWM list: with the PWM range (feature 2) the full list that bank 0
    // cell 177 allows and the physical minimum, else the basic list.
    const std::shared_ptr<CDALIDevice> device = shown_device();
    BaseDeviceSettings* edit = shown_settings();
    settings_t* dimmer = edit ? dimmer_of(*edit) : nullptr;
    const bool ranged = device && device_supports_feature(device.get(), 2);
    const optional_byte range = dimmer ? dimmer->bank0->cells[pwm_range_cell] : optional_byte{};
    *pwm_kind_ = ranged ? pwm_list_kind::full : pwm_list_kind::basic;
    {
        auto* combo = static_cast<QComboBox*>(control("pwm_frequency"));
        const QSignalBlocker block(combo);
        combo->clear();
        const choice_list choices = ranged ? (range.has_value() ? pwm_frequency_choices(range) : choice_list{})
                                           : basic_pwm_choices();
        for (const auto& [value, text] : choices) combo->addItem(QString::fromStdWString(text), value);
    }
    level_floors& f = *floors_;
    f.ranged = ranged;
    f.physical_minimum_held = dimmer && dimmer->has_parameters(physical_minimum_cell, 1)
                                  ? dimmer->get_parameter(physical_minimum_cell)
                                  : 1;
    f.physical_minimum_floor = 1;
    // A minimum cell of 0 or 255 gives the floor 1: 255 lies above every
    // level the physical minimum offers, which would leave none to choose.
    if (ranged && dimmer && dimmer->bank2->cells[pwm_bank_cell].has_value())
        if (const auto floor = per_frequency_minimum(*dimmer, dimmer->bank2->cells[pwm_bank_cell].value()))
            f.physical_minimum_floor = std::max(*floor, 1);
    binding_panel::load_from_settings(context);
    show_auto_for_unread_pwm(*this, *pwm_kind_, dimmer);
    // A physical minimum or a MIN held below its floor shows raised to it,
    // as its slider can go no lower, and the next Write stores it so: the
    // driver cannot dim below its minimum at the frequency, and the gear
    // keeps no MIN below its physical minimum (IEC 62386-102).
    if (ranged) raise_to_floor(*this, "physical_minimum", f.physical_minimum_floor);
    else offer_levels_from(*this, "physical_minimum", f.physical_minimum_floor);
    raise_min_to_floor(*this, tunable_white_min_floor(f, control_value("physical_minimum")));
    // With the colour part a scene row is there when its colour is a colour
    // temperature or its level was read; without it the rows stay in use or
    // out of use as they are, though what they show is this device's cells
    // (never the levels of a device shown before). A scene is in use with a level other than MASK or a colour
    // temperature. The box of a scene read as MASK stays enabled (only its
    // edits are out of use, showing MASK as a box cleared by the user does):
    // with the box disabled too, a scene out of use could never be taken
    // into use again.
    const DALIDT8_DeviceSettings* e = dimmer ? dimmer->get_dt8_settings() : nullptr;
    for (unsigned n = 0; n < 16; ++n) {
        const bool tc = e && e->parameters.get_or(DALIDT8_DeviceSettings::scene_colour_types + n, 0) == tc_colour_type;
        const bool level = dimmer && dimmer->has_parameters(scene_cell + n, 1);
        if (e) scene_known_[n] = tc || level;
        const QSignalBlocker quiet(scene_checks[n]);
        scene_checks[n]->setChecked(scene_known_[n] && (tc || (level && dimmer->get_parameter(scene_cell + n) != 255)));
        // A scene neither read nor coloured shows nothing; one read out of
        // use shows MASK.
        if (!scene_checks[n]->isChecked())
            set_edit_text("scene_tc_" + std::to_string(n), scene_known_[n] ? QStringLiteral("MASK") : QString(), false);
        // A colour scene whose level was not read shows level 0's text; it
        // is only shown, and written only when the user enters a level.
        if (tc && !level)
            set_edit_text("scene_" + std::to_string(n), QString::fromStdWString(tunable_white_level_text(0)), false);
    }
    // Power on and system failure: the box ticked for a colour temperature
    // read, cleared (MASK) for 0xFFFF or a level without one.
    const unsigned tc_types[2] = {DALIDT8_DeviceSettings::power_on_colour_type,
                                  DALIDT8_DeviceSettings::system_failure_colour_type};
    const unsigned tc_values[2] = {DALIDT8_DeviceSettings::power_on_colour_value,
                                   DALIDT8_DeviceSettings::system_failure_colour_value};
    const unsigned level_cells[2] = {power_on_cell, failure_cell};
    QCheckBox* tc_checks[2] = {power_on_tc_check, system_failure_tc_check};
    const char* tc_rows[2] = {"power_on_tc", "system_failure_tc"};
    for (int i = 0; i < 2; ++i) {
        const bool tc = e && e->parameters.get_or(tc_types[i], 0) == tc_colour_type && e->parameters.has_u16(tc_values[i]);
        tc_read_[i] = tc ? e->parameters.get_u16_le(tc_values[i], no_colour) : no_colour;
        tc_known_[i] = tc || (dimmer && dimmer->has_parameters(level_cells[i], 1));
        const QSignalBlocker quiet(tc_checks[i]);
        tc_checks[i]->setChecked(tc && tc_read_[i] != no_colour);
        if (tc_known_[i] && !tc_checks[i]->isChecked()) set_edit_text(tc_rows[i], QStringLiteral("MASK"), false);
    }
    show_check_states();
    set_row_enabled(*this, "pwm_frequency", pwm_row_open(dimmer));
    set_row_visible(*this, "physical_minimum", ranged);
    reset_behaviour_->setVisible(device && device_supports_feature(device.get(), 6));
    writing_ = true;
    bool all_limits = true;
    for (const char* name : limit_rows) {
        const std::optional<int> kelvin = control_value(name);
        auto* slider = findChild<QSlider*>(QString::fromLatin1(name) + "_slider");
        slider->setEnabled(kelvin.has_value());
        if (kelvin) slider->setValue(tc_kelvin_to_position(*kelvin));
        all_limits = all_limits && kelvin.has_value();
    }
    writing_ = false;
    show_row_states();
    // Without the gear's limits the usual range, not one of a device
    // shown before.
    range_warmest_ = all_limits ? *control_value("tc_physical_warmest") : 2500;
    range_coolest_ = all_limits ? *control_value("tc_physical_coolest") : 7042;
    if (scenes_box_)
        scenes_box_->setTitle(QString::fromStdWString(page_text(682, L" Szenen- Lichtpegel [0..100%], MASK, Farbtemperatur")) +
                             QString::fromLatin1(" (%1K-%2K)").arg(range_warmest_).arg(range_coolest_));
}

void DALI2DimmersCWWWPanel::pwm_chosen()
{
    if (!floors_->ranged) return;
    BaseDeviceSettings* edit = shown_settings();
    settings_t* dimmer = edit ? dimmer_of(*edit) : nullptr;
    const std::optional<int> code = control_value("pwm_frequency");
    const std::optional<int> floor = dimmer && code ? per_frequency_minimum(*dimmer, *code) : std::nullopt;
    if (!floor) return;
    // The frequency's minimum becomes the physical minimum's floor; the
    // physical minimum itself stays as shown (a lower one is refused at Write).
    floors_->physical_minimum_floor = std::max(*floor, 1);
    offer_levels_from(*this, "physical_minimum", floors_->physical_minimum_floor);
}

void DALI2DimmersCWWWPanel::physical_minimum_moved()
{
    // MIN never lies below the physical minimum: a MIN below it rises with it.
    const std::optional<int> physical = control_value("physical_minimum");
    const std::optional<int> min = control_value("min_level");
    offer_levels_from(*this, "min_level", tunable_white_min_floor(*floors_, physical));
    if (!floors_->ranged || !physical || !min || *min >= *physical) return;
    choose_as_user(control("min_level"), *physical);
}

bool DALI2DimmersCWWWPanel::store_to_settings(int context)
{
    // A colour-temperature limit rule that fails is told in its own error
    // box, checked in the order physical coolest/warmest, coolest, warmest,
    // and nothing is stored.
    const std::optional<int> pc = control_value("tc_physical_coolest"), pw = control_value("tc_physical_warmest"),
                             c = control_value("tc_coolest"), w = control_value("tc_warmest");
    if (pc && pw && c && w) {
        const std::wstring error =
            tc_limit_error_mirek(kelvin_mirek(*pc), kelvin_mirek(*pw), kelvin_mirek(*c), kelvin_mirek(*w));
        if (!error.empty()) {
            if (message) message(error, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return binding_panel::store_to_settings(context);
}

void DALI2DimmersCWWWPanel::add_check_boxes()
{
    auto* box = findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!box) return;
    box->setObjectName("scenes_box");
    add_scene_check_boxes(*this, box, scene_checks, [this](unsigned n) { scene_checked(n); });
    power_on_tc_check = new QCheckBox(box);
    power_on_tc_check->setObjectName("power_on_tc_check");
    put_check_on_caption(*this, "power_on_tc", power_on_tc_check, check_place::after_caption);
    system_failure_tc_check = new QCheckBox(box);
    system_failure_tc_check->setObjectName("system_failure_tc_check");
    put_check_on_caption(*this, "system_failure_tc", system_failure_tc_check, check_place::after_caption);
    QObject::connect(power_on_tc_check, &QCheckBox::clicked, this, [this] { tc_checked(0); });
    QObject::connect(system_failure_tc_check, &QCheckBox::clicked, this, [this] { tc_checked(1); });
}

void DALI2DimmersCWWWPanel::set_edit_text(const std::string& name, const QString& text, bool as_user)
{
    if (as_user) {
        enter_as_user(control(name), text);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control(name))) edit->setText(text);
}

void DALI2DimmersCWWWPanel::scene_checked(unsigned clicked)
{
    // Every row follows its box: a scene out of use shows MASK as level and
    // colour temperature. The clicked scene's MASK is the user's, stored at
    // Write; another row only shows it (it held MASK already, or was never
    // read, and a value never read is not written).
    for (unsigned n = 0; n < 16; ++n) {
        if (scene_checks[n]->isChecked()) continue;
        const std::string level = "scene_" + std::to_string(n), tc = "scene_tc_" + std::to_string(n);
        set_edit_text(level, QStringLiteral("MASK"), n == clicked);
        set_edit_text(tc, QStringLiteral("MASK"), n == clicked);
    }
    show_check_states();
    notify_modified();
}

void DALI2DimmersCWWWPanel::tc_checked(int which)
{
    QCheckBox* check = which == 0 ? power_on_tc_check : system_failure_tc_check;
    const std::string row = which == 0 ? "power_on_tc" : "system_failure_tc";
    // Ticked: the colour temperature read shows again. None read (0xFFFF,
    // or a colour of another kind) leaves the entry empty, which stores
    // 0xFFFF again: taken as a mirek, 0xFFFF would show as 15 K and go back
    // as a colour temperature no one chose.
    const uint16_t read = tc_read_[static_cast<size_t>(which)];
    set_edit_text(row,
                  check->isChecked() ? (read == no_colour ? QString() : QString::number(kelvin_mirek(read)))
                                     : QStringLiteral("MASK"),
                  true);
    show_check_states();
}

void DALI2DimmersCWWWPanel::show_check_states()
{
    for (unsigned n = 0; n < 16; ++n) {
        const bool open = controls_enabled_ && scene_known_[n];
        scene_checks[n]->setEnabled(open);
        const bool on = open && scene_checks[n]->isChecked();
        control("scene_" + std::to_string(n))->setEnabled(on);
        control("scene_tc_" + std::to_string(n))->setEnabled(on);
        // Both edits' labels, the "%" and the "K", follow the check box too.
        for (const std::string& label : {"scene_" + std::to_string(n) + "_unit", "scene_tc_" + std::to_string(n) + "_label"})
            if (auto* unit = findChild<QLabel*>(QString::fromStdString(label))) unit->setEnabled(on);
    }
    QCheckBox* checks[2] = {power_on_tc_check, system_failure_tc_check};
    const char* rows[2] = {"power_on_tc", "system_failure_tc"};
    for (size_t i = 0; i < 2; ++i) {
        const bool open = controls_enabled_ && tc_known_[i];
        checks[i]->setEnabled(open);
        control(rows[i])->setEnabled(open && checks[i]->isChecked());
        if (auto* unit = findChild<QLabel*>(QString::fromLatin1(rows[i]) + "_unit"))
            unit->setEnabled(open && checks[i]->isChecked());
    }
}

namespace {
// The PWM and physical-minimum rows, which disabling and enabling the tab
// leave as they are.
std::vector<QWidget*> pwm_and_physical_minimum_widgets(const QWidget& panel)
{
    std::vector<QWidget*> out;
    for (const char* name : {"pwm_frequency", "pwm_frequency_label", "physical_minimum", "physical_minimum_label",
                             "physical_minimum_unit", "physical_minimum_slider"})
        if (auto* w = panel.findChild<QWidget*>(QString::fromLatin1(name))) out.push_back(w);
    return out;
}

// Every widget of a box goes on or off with it, but for the rows kept: a
// box that holds one of them is not switched itself, only its other parts.
void set_boxes_enabled_but(QWidget& panel, const std::vector<QWidget*>& kept, bool on)
{
    const auto holds_kept = [&](const QWidget* w) {
        for (const QWidget* k : kept)
            if (k == w || w->isAncestorOf(k)) return true;
        return false;
    };
    for (QGroupBox* box : panel.findChildren<QGroupBox*>()) {
        if (!holds_kept(box)) {
            box->setEnabled(on);
            continue;
        }
        box->setEnabled(true);
        for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!holds_kept(child) && !qobject_cast<QGroupBox*>(child)) child->setEnabled(on);
    }
}
}  // namespace

void DALI2DimmersCWWWPanel::disable_controls()
{
    // The Tc-limit, parameter, scene and step rows go off while the page
    // talks to the device; the PWM and physical-minimum rows stay as they are.
    const std::vector<QWidget*> kept = pwm_and_physical_minimum_widgets(*this);
    std::vector<bool> kept_on;
    for (QWidget* w : kept) kept_on.push_back(w->isEnabled());
    binding_panel::disable_controls();
    controls_enabled_ = false;
    // The limit sliders too: a slider moved sets its limit's edit.
    for (const char* name : limit_rows)
        if (auto* slider = findChild<QSlider*>(QString::fromLatin1(name) + "_slider")) slider->setEnabled(false);
    for (QCheckBox* check : scene_checks) check->setEnabled(false);
    power_on_tc_check->setEnabled(false);
    system_failure_tc_check->setEnabled(false);
    // The boxes greyed with their titles, captions and units.
    set_boxes_enabled_but(*this, kept, false);
    for (size_t i = 0; i < kept.size(); ++i) kept[i]->setEnabled(kept_on[i]);
}

void DALI2DimmersCWWWPanel::enable_controls()
{
    // Every row of the parameter, scene and step lists is open for entry,
    // also one whose value was not read: what the user then enters is
    // written. The four Tc-limit rows open only when the gear reported all
    // four: the limits are checked against each other before they are
    // stored, and a single limit typed without the other three would go to
    // the gear unchecked (a coolest cooler than the physical coolest). A
    // scene's entries and the power-on and system-failure colour
    // temperatures still follow their check boxes, which decide what is
    // stored. The PWM list stays as the load set it (off without the cells
    // it needs); the physical minimum is never taken out of use but here.
    const std::vector<QWidget*> kept = pwm_and_physical_minimum_widgets(*this);
    std::vector<bool> kept_on;
    for (QWidget* w : kept) kept_on.push_back(w->isEnabled());
    binding_panel::enable_controls();
    set_boxes_enabled_but(*this, kept, true);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i]->setEnabled(kept[i]->objectName().startsWith(QLatin1String("physical_minimum")) || kept_on[i]);
    controls_enabled_ = true;
    scene_known_.fill(true);
    tc_known_.fill(true);
    settings_t* held = shown_settings() ? dimmer_of(*shown_settings()) : nullptr;
    const DALIDT8_DeviceSettings* e = held ? held->get_dt8_settings() : nullptr;
    const bool limits = e && e->has_all_tc_limits();
    for (const char* name : limit_rows) {
        set_row_enabled(*this, name, limits);
        if (auto* slider = findChild<QSlider*>(QString::fromLatin1(name) + "_slider")) slider->setEnabled(limits);
    }
    show_check_states();
    // Settings of another class hold none of these values: nothing can be
    // edited, the scenes' boxes of a device shown before included.
    if (!held) {
        binding_panel::disable_controls();
        for (QCheckBox* check : scene_checks) check->setEnabled(false);
        power_on_tc_check->setEnabled(false);
        system_failure_tc_check->setEnabled(false);
    }
}

bool DALI2DimmersCWWWPanel::pwm_row_open(const DALI2DimmerDeviceSettings* held) const
{
    // With the PWM range the list needs the range (bank 0 cell 177), else
    // the frequency itself (bank 2 cell 12).
    if (!held) return false;
    return floors_->ranged ? held->bank0->cells[pwm_range_cell].has_value()
                           : held->bank2->cells[pwm_bank_cell].has_value();
}

void DALI2DimmersCWWWPanel::show_row_states()
{
    if (!controls_enabled_) return;
    // A level, fade, step size or limit the gear did not report cannot be
    // edited: a value never read is not written from a position nobody chose.
    settings_t* held = shown_settings() ? dimmer_of(*shown_settings()) : nullptr;
    show_level_and_fade_row_states(*this, held);
    // Power on and system failure: in use with their level or their colour
    // temperature read.
    set_row_enabled(*this, "power_on", tc_known_[0]);
    set_row_enabled(*this, "system_failure", tc_known_[1]);
    set_row_enabled(*this, "tc_step_size", held && held->bank2->cells[step_size_cell].has_value());
    set_row_enabled(*this, "pwm_frequency", pwm_row_open(held));
    const DALIDT8_DeviceSettings* e = held ? held->get_dt8_settings() : nullptr;
    const bool limits = e && e->has_all_tc_limits();
    for (const char* name : limit_rows) {
        set_row_enabled(*this, name, limits);
        if (auto* slider = findChild<QSlider*>(QString::fromLatin1(name) + "_slider")) slider->setEnabled(limits);
    }
    // Settings of another class hold none of these values: nothing can be
    // edited, the scenes' boxes of a device shown before included.
    if (!held) {
        binding_panel::disable_controls();
        for (QCheckBox* check : scene_checks) check->setEnabled(false);
        power_on_tc_check->setEnabled(false);
        system_failure_tc_check->setEnabled(false);
    }
}

// ---- registration

// ---- RGB and RGBW

namespace {

constexpr uint8_t rgbwaf_colour_type = 0x80;

// The bytes a stored colour gives the channels the panel does not edit:
// amber and free colour (bytes 4 and 5) always 255, and white (byte 3) 255
// on the three-channel panel, so that a colour is always the one the panel
// shows and no channel of an earlier colour lingers.
void mask_unedited_channels(DALIDT8_DeviceSettings& e, unsigned value_cell, bool white)
{
    for (unsigned c = white ? 4u : 3u; c < 6; ++c) e.parameters.set(value_cell + c, 255);
}

// One channel (0 red, 1 green, 2 blue, 3 white) of an RGBWAF colour of the
// colour part: shown while the colour is an RGBWAF one; storing makes the
// part and the colour, the channels not edited left as they were (255,
// MASK, when the colour is new), the unedited ones 255.
settings_field rgbwaf_channel_field(unsigned type_cell, unsigned value_cell, unsigned channel, bool white)
{
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                const DALIDT8_DeviceSettings* e = d ? d->get_dt8_settings() : nullptr;
                if (!e || e->parameters.get_or(type_cell, 0) != rgbwaf_colour_type ||
                    !e->parameters.has(value_cell + channel))
                    return std::nullopt;
                return e->parameters.get_or(value_cell + channel, 255);
            },
            [=](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d || v < 0 || v > 255) return false;
                DALIDT8_DeviceSettings* e = d->get_or_create_dt8();
                if (e->parameters.get_or(type_cell, 0) != rgbwaf_colour_type) {
                    for (unsigned c = 0; c < 6; ++c) e->parameters.set(value_cell + c, 255);
                    e->parameters.set(type_cell, rgbwaf_colour_type);
                }
                e->parameters.set(value_cell + channel, static_cast<uint8_t>(v));
                mask_unedited_channels(*e, value_cell, white);
                return true;
            }};
}

// Red, green and blue of an RGBWAF colour as one value, red in the low
// byte; storing makes the part and the colour as the channel rows do.
settings_field rgbwaf_rgb_field(unsigned type_cell, unsigned value_cell)
{
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                const DALIDT8_DeviceSettings* e = d ? d->get_dt8_settings() : nullptr;
                if (!e || e->parameters.get_or(type_cell, 0) != rgbwaf_colour_type || !e->parameters.has(value_cell, 3))
                    return std::nullopt;
                int v = 0;
                for (unsigned c = 0; c < 3; ++c) v |= e->parameters.get_or(value_cell + c, 255) << (8 * c);
                return v;
            },
            [=](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d || v < 0 || v > 0xFFFFFF) return false;
                DALIDT8_DeviceSettings* e = d->get_or_create_dt8();
                if (e->parameters.get_or(type_cell, 0) != rgbwaf_colour_type) {
                    for (unsigned c = 0; c < 6; ++c) e->parameters.set(value_cell + c, 255);
                    e->parameters.set(type_cell, rgbwaf_colour_type);
                }
                for (unsigned c = 0; c < 3; ++c) e->parameters.set(value_cell + c, static_cast<uint8_t>(v >> (8 * c)));
                mask_unedited_channels(*e, value_cell, true);
                return true;
            }};
}

// The "r,g,b" text of a four-channel driver: "MASK", a text that does not
// read or a channel left out is 255 for that channel, "#rrggbb" is hex.
control_binding rgb_text_row(std::string name, std::wstring label, settings_field field)
{
    control_binding b = number_row(std::move(name), std::move(label), std::move(field), 0, 0xFFFFFF);
    b.format = [](int v) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
        return tree_util::format_rgb_text(bytes);
    };
    b.parse = [](const std::wstring& text) -> std::optional<int> {
        uint8_t r = 255, g = 255, bl = 255;
        tree_util::parse_rgb_text(text, r, g, bl);
        return r | g << 8 | bl << 16;
    };
    return b;
}

// How a channel edit reads a typed 255: as the highest level 254 (a scene's
// channels and the four-channel driver's white), or as MASK.
enum class typed_255 { is_254, is_mask };

control_binding channel_row(std::string name, const wchar_t* label, settings_field field, typed_255 top)
{
    // A channel byte; "MASK", an emptied edit or a text that is no number
    // is 255 and leaves the channel as it is. In a scene's channels a
    // number above 255 is refused with a message, not cut to its low byte:
    // the low byte would store a value nobody typed (300 would become 44).
    // The power-on and system-failure channels that keep 255 as MASK read a
    // byte: any number above it is MASK too.
    control_binding b = number_row(std::move(name), label, std::move(field), 0, 254);
    b.special_value = 255;
    b.special_text = L"MASK";
    b.empty_value = 255;
    b.parse = [top](const std::wstring& text) -> std::optional<int> {
        bool ok = false;
        const int v = QString::fromStdWString(text).trimmed().toInt(&ok);
        if (!ok) return 255;
        if (top == typed_255::is_mask && (v < 0 || v > 255)) return 255;
        return v == 255 && top == typed_255::is_254 ? 254 : v;
    };
    return b;
}

// A scene's colour rows (no caption) read a typed 255 as 254; the power-on
// and system-failure colours of the three-channel driver keep it as MASK.
void colour_channel_rows(std::vector<control_binding>& rows, const std::string& prefix, unsigned type_cell,
                         unsigned value_cell, bool white, const std::wstring& caption = {})
{
    static const wchar_t* const names[] = {L"R", L"G", L"B", L"W"};
    static const char* const keys[] = {"_red", "_green", "_blue", "_white"};
    const auto label_of = [&](const wchar_t* name) { return caption.empty() ? name : caption + L" " + name; };
    if (white) {
        rows.push_back(rgb_text_row(prefix + "_rgb", label_of(L"RGB"), rgbwaf_rgb_field(type_cell, value_cell)));
        rows.push_back(channel_row(prefix + keys[3], label_of(names[3]).c_str(),
                                   rgbwaf_channel_field(type_cell, value_cell, 3, true), typed_255::is_254));
        return;
    }
    const typed_255 top = caption.empty() ? typed_255::is_254 : typed_255::is_mask;
    for (unsigned c = 0; c < 3; ++c)
        rows.push_back(channel_row(prefix + keys[c], label_of(names[c]).c_str(),
                                   rgbwaf_channel_field(type_cell, value_cell, c, false), top));
}

}  // namespace

std::vector<control_binding> dimmer_rgb_rows(bool white)
{
    using dt8 = DALIDT8_DeviceSettings;
    std::vector<control_binding> rows;
    for (unsigned n = 0; n < 16; ++n) {
        const std::string key = "scene_" + std::to_string(n);
        // The level in percent, "MASK" (255) while the scene is out of use;
        // a text that is no number leaves the scene (255).
        control_binding level = percent_level_row(key, fmt::format(L"Szene {}", n), cell_field(scene_cell + n));
        level.special_text = L"MASK";
        level.empty_value = 255;
        rows.push_back(std::move(level));
        colour_channel_rows(rows, key, dt8::scene_colour_types + n, dt8::scene_colour_values + dt8::colour_value_bytes * n,
                            white);
    }
    level_and_fade_rows(rows);
    colour_channel_rows(rows, "power_on", dt8::power_on_colour_type, dt8::power_on_colour_value, white,
                        L"Power On Colour");
    colour_channel_rows(rows, "system_failure", dt8::system_failure_colour_type, dt8::system_failure_colour_value, white,
                        L"System Fail Colour");
    return rows;
}

std::array<uint8_t, 3> dimmer_default_rgb_scene(unsigned scene)
{
    static constexpr uint8_t table[16][3] = {
        {211, 0, 42},  {169, 0, 84},  {127, 0, 127}, {84, 0, 169},  {42, 0, 211},  {0, 0, 254},
        {0, 50, 203},  {0, 101, 152}, {0, 152, 101}, {0, 203, 50},  {0, 254, 0},   {50, 203, 0},
        {101, 152, 0}, {152, 101, 0}, {203, 50, 0},  {254, 0, 0},
    };
    if (scene >= 16) return {255, 255, 255};
    return {table[scene][0], table[scene][1], table[scene][2]};
}

namespace {
// The dialog item ids of the colour tabs' controls. A level or a fade that
// is one list here carries the id of the value's edit.
void set_rgb_item_ids(binding_panel& panel, bool white)
{
    const auto set = [](QWidget* w, int id) {
        if (w) w->setProperty("dlg_item_id", id);
    };
    const auto named = [&](const std::string& name) { return panel.findChild<QWidget*>(QString::fromStdString(name)); };
    for (int n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        set(panel.control(scene), 1019 + 3 * n);
        set(named(scene + "_unit"), 1020 + 3 * n);
        set(named(scene + "_check"), 1018 + 3 * n);
        set(named(scene + "_swatch"), 2104 + n);
        if (white) {
            set(panel.control(scene + "_rgb"), 2170 + n);
            set(panel.control(scene + "_white"), n <= 10 ? 2186 + n : 1475 + (n - 11));
        } else {
            set(panel.control(scene + "_red"), 1408 + n);
            set(panel.control(scene + "_green"), 1424 + n);
            set(panel.control(scene + "_blue"), 1440 + n);
        }
    }
    set_level_row_item_ids(panel);
    const std::pair<const char*, int> colours[] = {
        {"power_on_red", 1459},       {"power_on_green", 1460},       {"power_on_blue", 1461},
        {"system_failure_red", 1462}, {"system_failure_green", 1463}, {"system_failure_blue", 1464},
        {"power_on_rgb", 2197},       {"power_on_white", 2198},       {"system_failure_rgb", 2202},
        {"system_failure_white", 2199}};
    for (const auto& [name, id] : colours) set(panel.control(name), id);
    const std::pair<const char*, int> others[] = {
        {"power_on_swatch", 2120},  {"system_failure_swatch", 2121}, {"load_default_values", 1599},
        {"reset_behaviour", 2861},  {"dali_parameter_box", 2056}};
    for (const auto& [name, id] : others) set(named(name), id);
}
}  // namespace

DALI2DimmersRGBPanel::DALI2DimmersRGBPanel(CommonDeviceMainPage* page, QWidget* parent, bool white)
    : DALI2DimmersRGBPanel(page, parent, white, std::make_shared<int>(1))
{
}

DALI2DimmersRGBPanel::DALI2DimmersRGBPanel(CommonDeviceMainPage* page, QWidget* parent, bool white,
                                           std::shared_ptr<int> floor)
    : binding_panel(page, parent, white ? L"DT8 - RGBW" : L"DT8 - RGB", dimmer_rgb_rows(white), general_checks(floor),
                    white ? 3 : 4),
      white_(white),
      floor_(std::move(floor))
{
    setObjectName(white ? "DALI2DimmersRGBWPanel" : "DALI2DimmersRGBPanel");
    apply_dialog_template(this, {white ? 373 : 366});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    keep_fade_rate_zero_for_showing(*this);
    subpage_id = white ? dimmer_panel_id::rgbw : dimmer_panel_id::rgb;
    // The scenes' box (1017) carries the scenes' caption as its title.
    if (auto* scenes = findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        scenes->setObjectName("scenes_box");
        scenes->setProperty("dlg_item_id", 1017);
        scenes->setTitle(QString::fromWCharArray(white ? L"     Szenen- Lichtpegel [0..100%], MASK, Farbe RGBW"
                                                       : L"     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB"));
    }
    // A check box of the template that nothing uses; never shown.
    auto* unused = new QCheckBox(QStringLiteral("Disable Broadcast  for Arc and Config Commands"), this);
    unused->setObjectName("unused_disable_broadcast");
    unused->setProperty("dlg_item_id", 1801);
    unused->hide();
    auto* buttons = new QHBoxLayout;
    defaults_ = new QPushButton(white ? QString::fromWCharArray(L"Load Tavrish Default Values\u2026")
                                      : QStringLiteral("Load Tavrish Default Values"),
                                this);
    defaults_->setObjectName("load_default_values");
    reset_behaviour_ = new QPushButton(QString::fromWCharArray(L"Verhalten bei DALI Reset Befehl\u2026"), this);
    reset_behaviour_->setObjectName("reset_behaviour");
    buttons->addWidget(defaults_);
    buttons->addWidget(reset_behaviour_);
    buttons->addStretch(1);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertLayout(1, buttons);
    reset_behaviour_->setVisible(false);
    add_scene_checks_and_swatches();
    put_level_rows_in_parameter_box(*this);
    add_sliders_beside_lists(*this, level_and_fade_sliders);
    set_fade_label_texts(*this);
    set_rgb_item_ids(*this, white);
    choose_scene_set = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device)
        -> std::optional<std::array<scene_preset_entry, 16>> {
        default_scenes_dialog dialog(device, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.result;
    };
    QObject::connect(defaults_, &QPushButton::clicked, this, [this] { load_default_values(); });
    QObject::connect(reset_behaviour_, &QPushButton::clicked, this, [this] {
        if (const std::shared_ptr<CDALIDevice> device = remembered_device()) {
            DALI2LD_ResetBehavior_Dialog dialog(device, this);
            dialog.exec();
        }
    });
}

void DALI2DimmersRGBPanel::load_from_settings(int) { load_from_device(get_device()); }

// Settings of another class hold none of the panel's values, though their
// cells carry the same numbers: the rows show nothing of them and store
// nothing into them.
BaseDeviceSettings* DALI2DimmersRGBPanel::bound_settings() const
{
    BaseDeviceSettings* s = get_device_settings();
    return s && dimmer_of(*s) ? s : nullptr;
}

std::shared_ptr<CDALIDevice> DALI2DimmersRGBPanel::remembered_device() const
{
    DALINetworkList* list = io_document_networks();
    return list && device_key_ ? list->find_device(*device_key_) : nullptr;
}

void DALI2DimmersRGBPanel::load_from_device(const std::shared_ptr<CDALIDevice>& device)
{
    if (device) device_key_ = device->id;
    else device_key_.reset();
    BaseDeviceSettings* edit = get_device_settings();
    settings_t* dimmer = edit ? dimmer_of(*edit) : nullptr;
    *floor_ = dimmer && dimmer->has_parameters(physical_minimum_cell, 1) ? dimmer->get_parameter(physical_minimum_cell) : 1;
    binding_panel::load_from_settings(0);
    raise_min_to_floor(*this, *floor_);
    const DALIDT8_DeviceSettings* dt8 = dimmer ? dimmer->get_dt8_settings() : nullptr;
    using cells = DALIDT8_DeviceSettings;
    for (unsigned n = 0; n < 16; ++n) {
        // -1: the level was never read.
        const int level = dimmer && dimmer->has_parameters(scene_cell + n, 1) ? dimmer->get_parameter(scene_cell + n) : -1;
        const unsigned type_cell = cells::scene_colour_types + n;
        const unsigned value_cell = cells::scene_colour_values + cells::colour_value_bytes * n;
        const bool type_known = dt8 && dt8->parameters.has(type_cell);
        const bool rgbwaf = type_known && dt8->parameters.get_or(type_cell, 0) == rgbwaf_colour_type;
        // A four-channel driver's row opens on any colour type it holds; a
        // three-channel one's only on an RGBWAF colour.
        scene_known_[n] = level >= 0 || (white_ ? type_known : rgbwaf);
        bool colour_set = false;
        for (unsigned c = 0; rgbwaf && c < (white_ ? 4u : 3u); ++c)
            colour_set = colour_set || dt8->parameters.get_or(value_cell + c, 255) != 255;
        // A scene is in use with a level other than MASK, or with a colour.
        const bool active = scene_known_[n] && (level != 255 || colour_set);
        const QSignalBlocker quiet(scene_checks_[n]);
        scene_checks_[n]->setChecked(active);
        // An open row whose colour is no RGBWAF colour shows MASK. Only
        // shown: a colour the user leaves alone is not written, so the
        // colour the driver holds for the scene is not replaced by a MASK
        // colour nobody chose.
        if (scene_known_[n] && !rgbwaf)
            for (const std::string& name : colour_rows("scene_" + std::to_string(n)))
                if (auto* edit = qobject_cast<QLineEdit*>(control(name))) edit->setText(QStringLiteral("MASK"));
        // A row open by its colour alone shows level 0, only shown: the
        // level cell stays unwritten unless the user chooses one.
        if (level < 0 && scene_known_[n])
            if (auto* edit = qobject_cast<QLineEdit*>(control("scene_" + std::to_string(n)))) {
                const QSignalBlocker still(edit);
                edit->setText(QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(0, false)));
            }
    }
    // The power-on and system-failure colours: an RGBWAF colour is shown;
    // another colour with the level read shows MASK in every colour edit.
    // A row open for its colour alone leaves its level list empty: a level
    // never read is neither shown as 0 nor written unless the user picks one.
    const std::pair<const char*, std::pair<unsigned, unsigned>> level_colours[2] = {
        {"power_on", {power_on_cell, cells::power_on_colour_type}},
        {"system_failure", {failure_cell, cells::system_failure_colour_type}}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& [prefix, at] = level_colours[i];
        const bool rgbwaf = dt8 && dt8->parameters.has(at.second) &&
                            dt8->parameters.get_or(at.second, 0) == rgbwaf_colour_type;
        const bool level = dimmer && dimmer->has_parameters(at.first, 1);
        level_colour_known_[i] = rgbwaf || level;
        if (!rgbwaf && level)
            for (const std::string& name : colour_rows(prefix))
                if (auto* edit = qobject_cast<QLineEdit*>(control(name))) edit->setText(QStringLiteral("MASK"));
    }
    show_scene_states();
    for (const auto& [prefix, swatch] : swatches_) update_swatch(prefix);
    modified = false;
    reset_behaviour_->setVisible(device && device_supports_feature(device.get(), 6));
}

void DALI2DimmersRGBPanel::add_scene_checks_and_swatches()
{
    auto* box = findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
    auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
    if (!grid) return;
    const auto cell_of = [&](const std::string& name, int& row, int& column) {
        QWidget* w = findChild<QWidget*>(QString::fromStdString(name));
        const int at = w ? grid->indexOf(w) : -1;
        if (at < 0) return false;
        int rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        return true;
    };
    const auto add_swatch = [&](const std::string& prefix) {
        int row = 0, column = 0;
        if (!cell_of(colour_rows(prefix).back(), row, column)) return;
        auto* swatch = new CPictureCtrl(box);
        swatch->setObjectName(QString::fromStdString(prefix + "_swatch"));
        swatch->swatch_mode = true;
        swatch->swatch_frame = true;
        swatch->setFixedSize(18, 18);
        // Into the empty unit column after the row's last colour edit.
        grid->addWidget(swatch, row, column + 1);
        swatches_[prefix] = swatch;
        for (const std::string& name : colour_rows(prefix))
            if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(name)))
                QObject::connect(edit, &QLineEdit::textChanged, this, [this, prefix] { update_swatch(prefix); });
    };
    add_scene_check_boxes(*this, box, scene_checks_, [this](unsigned n) { scene_checked(n); });
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        add_swatch(scene);
        scene_swatches_[n] = swatches_[scene];
    }
    add_swatch("power_on");
    add_swatch("system_failure");
}

std::vector<std::string> DALI2DimmersRGBPanel::colour_rows(const std::string& prefix) const
{
    if (white_) return {prefix + "_rgb", prefix + "_white"};
    return {prefix + "_red", prefix + "_green", prefix + "_blue"};
}

void DALI2DimmersRGBPanel::scene_checked(unsigned n)
{
    const std::string scene = "scene_" + std::to_string(n);
    // Only the clicked row takes MASK: the other unchecked rows show it
    // already, or were never read and stay empty, so that a Write leaves
    // their cells alone rather than writing a MASK nobody chose.
    if (!scene_checks_[n]->isChecked()) {
        // A scene out of use: level and colour MASK, written as such.
        edit_row(scene, 255);
        for (const std::string& name : colour_rows(scene)) edit_text(name, QStringLiteral("MASK"));
    }
    show_scene_states();
    update_swatch(scene);
}

void DALI2DimmersRGBPanel::show_scene_states()
{
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        const bool open = controls_enabled_ && scene_known_[n];
        scene_checks_[n]->setEnabled(open);
        const bool on = open && scene_checks_[n]->isChecked();
        std::vector<std::string> names = colour_rows(scene);
        names.push_back(scene);
        for (const std::string& name : names)
            if (QWidget* w = control(name)) w->setEnabled(on);
        if (auto* unit = findChild<QLabel*>(QString::fromStdString(scene + "_unit"))) unit->setEnabled(on);
    }
    show_level_colour_states();
}

void DALI2DimmersRGBPanel::show_level_colour_states()
{
    const char* const prefixes[2] = {"power_on", "system_failure"};
    for (size_t i = 0; i < 2; ++i) {
        const bool open = controls_enabled_ && level_colour_known_[i];
        set_row_enabled(*this, prefixes[i], open);
        for (const std::string& name : colour_rows(prefixes[i])) set_row_enabled(*this, name, open);
    }
    if (!controls_enabled_) return;
    settings_t* held = get_device_settings() ? dimmer_of(*get_device_settings()) : nullptr;
    show_level_and_fade_row_states(*this, held);
    // Settings of another class hold none of these values: nothing can be edited.
    if (!held) binding_panel::disable_controls();
}

void DALI2DimmersRGBPanel::enable_controls()
{
    binding_panel::enable_controls();
    // The boxes take their captions and units back; a row the panel keeps
    // out of use stays so, its control disabled on its own.
    for (QGroupBox* box : boxes()) box->setEnabled(true);
    controls_enabled_ = true;
    for (const auto& [prefix, swatch] : swatches_) swatch->setEnabled(true);
    show_scene_states();
}

void DALI2DimmersRGBPanel::disable_controls()
{
    binding_panel::disable_controls();
    // The whole panel greyed, the boxes' titles, captions and units too.
    for (QGroupBox* box : boxes()) box->setEnabled(false);
    controls_enabled_ = false;
    for (QCheckBox* check : scene_checks_) check->setEnabled(false);
    for (const auto& [prefix, swatch] : swatches_) swatch->setEnabled(false);
}

std::vector<QGroupBox*> DALI2DimmersRGBPanel::boxes() const
{
    std::vector<QGroupBox*> out;
    for (const char* name : {"scenes_box", "dali_parameter_box"})
        if (auto* box = findChild<QGroupBox*>(QString::fromLatin1(name))) out.push_back(box);
    return out;
}

void DALI2DimmersRGBPanel::update_swatch(const std::string& prefix)
{
    const auto it = swatches_.find(prefix);
    if (it == swatches_.end()) return;
    // A channel that is MASK, empty or no byte leaves the colour undefined.
    const auto channel = [](std::optional<int> v) { return v && *v >= 0 && *v < 255 ? *v : 255; };
    uint32_t rgb = 0xFFFFFF, w = 255;
    if (white_) {
        const std::optional<int> v = control_value(prefix + "_rgb");
        if (v && *v >= 0 && *v <= 0xFFFFFF) rgb = static_cast<uint32_t>(*v);
        w = static_cast<uint32_t>(channel(control_value(prefix + "_white")));
    } else {
        rgb = static_cast<uint32_t>(channel(control_value(prefix + "_red")) | channel(control_value(prefix + "_green")) << 8 |
                                    channel(control_value(prefix + "_blue")) << 16);
    }
    const bool known = (rgb & 0xFF) != 255 && ((rgb >> 8) & 0xFF) != 255 && ((rgb >> 16) & 0xFF) != 255;
    it->second->set_fill_colour(known ? (rgb | w << 24) : 0, known);
}

void DALI2DimmersRGBPanel::edit_text(const std::string& name, const QString& text)
{
    enter_as_user(control(name), text);
}

void DALI2DimmersRGBPanel::edit_row(const std::string& name, int value)
{
    // Filled as if the user had entered it: the row is stored at the next Write.
    QWidget* row = control(name);
    if (qobject_cast<QComboBox*>(row)) choose_as_user(row, value);
    else enter_as_user(row, value == 255 ? QStringLiteral("MASK") : QString::number(value));
}

void DALI2DimmersRGBPanel::apply_scene_set(const std::array<scene_preset_entry, 16>& scenes)
{
    static const char* const keys[] = {"_red", "_green", "_blue"};
    for (unsigned n = 0; n < 16; ++n) {
        const std::string scene = "scene_" + std::to_string(n);
        // Every scene is in use with its default colour.
        scene_known_[n] = true;
        scene_checks_[n]->setChecked(true);
        edit_row(scene, 255);
        const uint8_t* colour = scenes[n].colour.data();
        if (white_) {
            edit_text(scene + "_rgb", QString::fromStdWString(tree_util::format_rgb_text(colour)));
            // A white byte of 255 is MASK in the set and is put in as MASK:
            // shown as the number 255 it would be stored as the level 254,
            // turning "no white" into full white.
            edit_row(scene + "_white", colour[3]);
        } else {
            for (unsigned c = 0; c < 3; ++c) edit_row(scene + keys[c], colour[c]);
        }
    }
    show_scene_states();
}

void DALI2DimmersRGBPanel::load_default_values()
{
    std::array<scene_preset_entry, 16> scenes{};
    if (!white_) {
        for (unsigned n = 0; n < 16; ++n) {
            const std::array<uint8_t, 3> rgb = dimmer_default_rgb_scene(n);
            for (unsigned c = 0; c < 3; ++c) scenes[n].colour[c] = rgb[c];
        }
    } else {
        // The device last loaded, as the document holds it now; the dialog
        // also works without one (the device left the document).
        const std::optional<std::array<scene_preset_entry, 16>> chosen =
            choose_scene_set ? choose_scene_set(this, remembered_device()) : std::nullopt;
        if (!chosen) return;
        scenes = *chosen;
    }
    apply_scene_set(scenes);
}

// ---- DT7 switching thresholds

namespace {

settings_field dt7_threshold_field(optional_byte (DT7_DeviceSettings::*get)() const,
                                   void (DT7_DeviceSettings::*set)(uint8_t))
{
    return {[get](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* d = dimmer_of(s);
                const DT7_DeviceSettings* e = d ? d->get_dt7_settings() : nullptr;
                if (!e) return std::nullopt;
                // Shown only as a set of four, as the driver keeps them.
                const optional_byte all[] = {e->get_upswon_threshold(), e->get_upswoff_threshold(),
                                             e->get_dnswon_threshold(), e->get_dnswoff_threshold()};
                for (const optional_byte& v : all)
                    if (!v.has_value()) return std::nullopt;
                return (e->*get)().value();
            },
            [set](BaseDeviceSettings& s, int v) {
                settings_t* d = dimmer_of(s);
                if (!d || v < 0 || v > 255) return false;
                (d->get_or_create_dt7()->*set)(static_cast<uint8_t>(v));
                return true;
            }};
}

}  // namespace

std::vector<control_binding> dimmer_dt7_rows(std::shared_ptr<const bool> raw)
{
    const auto row = [raw](std::string name, const wchar_t* label, settings_field field) {
        control_binding b = number_row(std::move(name), label, std::move(field), 0, 254);
        b.special_value = 255;
        b.special_text = L"MASK";
        if (!raw) return b;
        // The format shows 255 itself: "MASK" as a percentage, "255" as a level.
        b.special_text.clear();
        b.unit = L"%";
        b.format = [raw](int v) {
            if (*raw) return std::to_wstring(v);
            std::wstring text;
            dali_utilities::DALI::arc_power_to_percent_text(static_cast<uint8_t>(v), text, false);
            return text;
        };
        b.parse = [raw](const std::wstring& text) -> std::optional<int> {
            if (!*raw) return dali_utilities::DALI::percent_text_to_arc_power(text);
            if (text == L"MASK") return 255;
            int v = 0;
            const std::string narrow(text.begin(), text.end());
            const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
            if (error != std::errc() || end != narrow.data() + narrow.size() || text.size() != narrow.size())
                return std::nullopt;
            for (wchar_t c : text)
                if (c > 0x7F) return std::nullopt;
            return v;
        };
        return b;
    };
    return {
        row("up_switch_on", L"Up Switch-On Threshold",
            dt7_threshold_field(&DT7_DeviceSettings::get_upswon_threshold, &DT7_DeviceSettings::set_upswon_threshold)),
        row("up_switch_off", L"Up Switch-Off Threshold",
            dt7_threshold_field(&DT7_DeviceSettings::get_upswoff_threshold, &DT7_DeviceSettings::set_upswoff_threshold)),
        row("down_switch_on", L"Down Switch-On Threshold",
            dt7_threshold_field(&DT7_DeviceSettings::get_dnswon_threshold, &DT7_DeviceSettings::set_dnswon_threshold)),
        row("down_switch_off", L"Down Switch-Off Threshold",
            dt7_threshold_field(&DT7_DeviceSettings::get_dnswoff_threshold, &DT7_DeviceSettings::set_dnswoff_threshold)),
    };
}

DALI2DimmersDT7Panel::DALI2DimmersDT7Panel(CommonDeviceMainPage* page, QWidget* parent)
    : DALI2DimmersDT7Panel(page, parent, std::make_shared<bool>(false))
{
}

namespace {
constexpr const char* dt7_names[] = {"up_switch_on", "up_switch_off", "down_switch_on", "down_switch_off"};

// The rows of the panel: their edits only show the sliders' values.
std::vector<control_binding> dt7_panel_rows(std::shared_ptr<const bool> raw)
{
    std::vector<control_binding> rows = dimmer_dt7_rows(std::move(raw));
    for (control_binding& row : rows) row.read_only = true;
    return rows;
}
}  // namespace

DALI2DimmersDT7Panel::DALI2DimmersDT7Panel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<bool> raw)
    : binding_panel(page, parent, L"Thresholds", dt7_panel_rows(raw)), raw_(raw), rows_(dimmer_dt7_rows(raw))
{
    apply_dialog_template(this, {365});
    // Like the colour tabs of the page: the themed wizard-page background.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    setObjectName("DALI2DimmersDT7Panel");
    // Per row: the label, the slider, the value edit and the unit.
    for (int i = 0; i < 4; ++i) {
        QWidget* edit = control(dt7_names[i]);
        auto* grid = edit ? qobject_cast<QGridLayout*>(edit->parentWidget()->layout()) : nullptr;
        if (!grid) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(edit), &row, &column, &rows, &columns);
        auto* slider = new QSlider(Qt::Horizontal, edit->parentWidget());
        slider->setObjectName(QString::fromUtf8(dt7_names[i]) + QStringLiteral("_slider"));
        slider->setRange(0, 255);
        sliders_[i] = slider;
        if (auto* unit = findChild<QLabel*>(QString::fromUtf8(dt7_names[i]) + QStringLiteral("_unit"))) {
            grid->removeWidget(unit);
            grid->addWidget(unit, row, column + 2);
        }
        grid->removeWidget(edit);
        grid->addWidget(slider, row, column);
        grid->addWidget(edit, row, column + 1);
        QObject::connect(slider, &QSlider::valueChanged, this, [this, i] {
            show_value(i);
            if (!loading_) notify_modified();
        });
    }
    no_dimensions_ = new QCheckBox(QStringLiteral("No dimensions"), this);
    no_dimensions_->setObjectName("no_dimensions");
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertWidget(0, no_dimensions_);
    // Only the display changes: the panel is not modified by it.
    QObject::connect(no_dimensions_, &QCheckBox::toggled, this, [this](bool on) { set_no_dimensions(on); });
    // The dialog ids: per threshold the label 1572.., the slider 1564 + 2i,
    // the value edit 1565 + 2i and the unit 1933..; the group box and the
    // display switch.
    no_dimensions_->setProperty("dlg_item_id", 1580);
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromUtf8(dt7_names[i]);
        if (auto* label = findChild<QLabel*>(name + QStringLiteral("_label"))) label->setProperty("dlg_item_id", 1572 + i);
        if (sliders_[i]) sliders_[i]->setProperty("dlg_item_id", 1564 + 2 * i);
        if (QWidget* edit = control(dt7_names[i])) edit->setProperty("dlg_item_id", 1565 + 2 * i);
        if (auto* unit = findChild<QLabel*>(name + QStringLiteral("_unit"))) unit->setProperty("dlg_item_id", 1933 + i);
    }
    if (QWidget* edit = control(dt7_names[0]))
        if (auto* box = qobject_cast<QGroupBox*>(edit->parentWidget())) box->setProperty("dlg_item_id", 1576);
}

void DALI2DimmersDT7Panel::set_no_dimensions(bool raw)
{
    if (*raw_ == raw) return;
    *raw_ = raw;
    if (no_dimensions_->isChecked() != raw) no_dimensions_->setChecked(raw);
    // The four texts again from the sliders' positions, which hold the
    // values also while the rows are out of use.
    for (int i = 0; i < 4; ++i) {
        if (auto* unit = findChild<QLabel*>(QString::fromUtf8(dt7_names[i]) + QStringLiteral("_unit")))
            unit->setText(raw ? QString() : QStringLiteral("%"));
        show_value(i);
    }
}

void DALI2DimmersDT7Panel::show_value(int i)
{
    auto* edit = qobject_cast<QLineEdit*>(control(dt7_names[i]));
    if (!edit || !sliders_[i]) return;
    const int v = sliders_[i]->value();
    std::wstring text;
    if (*raw_) text = std::to_wstring(v);
    else dali_utilities::DALI::arc_power_to_percent_text(static_cast<uint8_t>(v), text, false);
    edit->setText(QString::fromStdWString(text));
}

void DALI2DimmersDT7Panel::load_from_settings(int context)
{
    binding_panel::load_from_settings(context);
    // The rows' load empties the edits of thresholds not read; they show
    // the sliders, which keep their positions when out of use.
    for (int i = 0; i < 4; ++i) show_value(i);
    if (const std::shared_ptr<CDALIDevice> device = get_device()) load_from_device(*device);
    else disable_controls();
}

void DALI2DimmersDT7Panel::load_from_device(CDALIDevice& device)
{
    BaseDeviceSettings* settings = ::get_device_settings(device);
    if (!settings || !dimmer_of(*settings)) {
        disable_controls();
        return;
    }
    // Shown only as a set of four: otherwise the sliders keep their
    // positions and are out of use.
    std::optional<int> values[4];
    bool all = rows_.size() >= 4;
    for (int i = 0; i < 4 && all; ++i) {
        values[i] = rows_[static_cast<size_t>(i)].field.get(*settings);
        all = values[i].has_value();
    }
    loading_ = true;
    for (int i = 0; i < 4; ++i) {
        if (!sliders_[i] || !all) continue;
        sliders_[i]->setValue(*values[i]);
        show_value(i);
    }
    loading_ = false;
    // The whole list (labels, sliders, values, units, group box) follows.
    if (all) enable_controls();
    else disable_controls();
}

std::vector<QWidget*> DALI2DimmersDT7Panel::control_list() const
{
    std::vector<QWidget*> list;
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromUtf8(dt7_names[i]);
        for (QWidget* w : {static_cast<QWidget*>(findChild<QLabel*>(name + QStringLiteral("_label"))),
                           static_cast<QWidget*>(sliders_[i]), control(dt7_names[i]),
                           static_cast<QWidget*>(findChild<QLabel*>(name + QStringLiteral("_unit")))})
            if (w) list.push_back(w);
    }
    if (QWidget* edit = control(dt7_names[0]))
        if (auto* box = qobject_cast<QGroupBox*>(edit->parentWidget())) list.push_back(box);
    return list;
}

bool DALI2DimmersDT7Panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings) return true;
    for (int i = 0; i < 4; ++i) {
        if (!sliders_[i] || !rows_[i].field.set) continue;
        if (!rows_[i].field.set(*settings, sliders_[i]->value())) {
            if (parent_page) parent_page->add_store_error(rows_[i].label + L": Der Wert kann nicht gespeichert werden.");
            return false;
        }
    }
    return true;
}

void DALI2DimmersDT7Panel::disable_controls()
{
    for (QWidget* w : control_list()) {
        if (w->hasFocus()) focusNextChild();
        w->setEnabled(false);
    }
}

void DALI2DimmersDT7Panel::enable_controls()
{
    // The value edits are enabled too; they stay read-only.
    for (QWidget* w : control_list()) w->setEnabled(true);
}

// The panels are sub-pages of the page's registry, loaded and stored by the
// framework as every tab is; load_from_device and the store into given
// settings stay for a host that drives one panel itself.
void install_dimmer_panels()
{
    register_subpage_factory(dimmer_panel_id::rgb, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI2DimmersRGBPanel(page, page, false);
    });
    register_subpage_factory(dimmer_panel_id::rgbw, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI2DimmersRGBWPanel(page, page);
    });
    register_subpage_factory(dimmer_panel_id::dt7, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI2DimmersDT7Panel(page, page);
    });
    register_subpage_factory(dimmer_panel_id::general, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI2DimmersGeneralPanel(page, page);
    });
    register_subpage_factory(dimmer_panel_id::tunable_white, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI2DimmersCWWWPanel(page, page);
    });
}

// ---- DALI2DimmersGeneralPanel: the device it shows

void given_device_binding::take(CDALIDevice& given)
{
    device = given.shared_from_this();
    settings = given.settings;
}

BaseDeviceSettings* DALI2DimmersGeneralPanel::bound_settings() const { return given_.bound_settings(*this); }

void DALI2DimmersGeneralPanel::load_from_settings(int context)
{
    given_.forget();
    load_shown(context);
}

void DALI2DimmersGeneralPanel::load_from_device(CDALIDevice& device)
{
    given_.take(device);
    load_shown(0);
}

bool DALI2DimmersGeneralPanel::store_to_settings(DALI2DimmerDeviceSettings& settings, CDALIDevice& device)
{
    // The rows are written into the given settings; the facts that decide
    // what is written (PWM list, unit index) are those of the last load.
    (void)device;
    return given_.store_into(settings, [this] { return store_to_settings(0); });
}

// ---- DALI2DimmersCWWWPanel: the device it shows

BaseDeviceSettings* DALI2DimmersCWWWPanel::bound_settings() const { return given_.bound_settings(*this); }

void DALI2DimmersCWWWPanel::load_from_settings(int context)
{
    given_.forget();
    load_shown(context);
}

void DALI2DimmersCWWWPanel::load_from_device(CDALIDevice& device)
{
    given_.take(device);
    load_shown(0);
}

bool DALI2DimmersCWWWPanel::store_to_settings(DALI2DimmerDeviceSettings& settings, CDALIDevice& device)
{
    // The rows are written into the given settings; the facts that decide
    // what is written (PWM list, unit index) are those of the last load.
    (void)device;
    return given_.store_into(settings, [this] { return store_to_settings(0); });
}
