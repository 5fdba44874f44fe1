#include "configurator/pages/special/three_channel_panels.h"

#include <algorithm>
#include <string_view>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_helpers.h"

using settings_t = _3x0_10v_DALI_DeviceSettings;

namespace {

settings_t* converter(BaseDeviceSettings& s) { return dynamic_cast<settings_t*>(&s); }

// Reading a cell never makes a table: an input that was never read keeps
// none, so the tab markers and Write see nothing that nobody set. Only a
// store makes the table it writes into.
const KorrelParameterTable* existing_table(settings_t& s, unsigned channel)
{
    const auto found = s.channels.find(static_cast<int32_t>(channel));
    return found == s.channels.end() ? nullptr : &found->second;
}

int low_bit(uint8_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask = static_cast<uint8_t>(mask >> 1);
        ++shift;
    }
    return shift;
}

// The input functions in list order, with the feature that offers each (0: always).
struct input_function {
    int value;
    const wchar_t* text;
    int feature;
};
constexpr input_function input_functions[] = {{0, L"0.1%-100% conversion", 0},
                                              {1, L"1%-100% conversion", 0},
                                              {3, L"3%-100% conversion", 83},
                                              {2, L"10%-100% conversion", 0},
                                              {4, L"Custom Min Level-100% conversion", 84}};

// The input's rows show the custom function, the one that uses the custom level.
bool shows_custom_function(const binding_panel& panel)
{
    return panel.control_value("input_function") == std::optional<int>(custom_level_function);
}

}  // namespace

settings_field three_channel_cell_field(unsigned channel, unsigned cell, uint8_t mask, uint8_t cleared)
{
    const int shift = low_bit(mask);
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* c = converter(s);
                const KorrelParameterTable* t = c ? existing_table(*c, channel) : nullptr;
                if (!t || !(*t)[cell].has_value()) return std::nullopt;
                return ((*t)[cell].value() & mask) >> shift;
            },
            [=](BaseDeviceSettings& s, int v) {
                settings_t* c = converter(s);
                if (!c) return false;
                optional_byte& target = c->get_channel_table(channel)[cell];
                // The other bits of a cell never read count as clear.
                const uint8_t old = mask == 0xFF ? 0 : target.value_or(0);
                target = static_cast<uint8_t>((old & ~mask & ~cleared) | ((v << shift) & mask));
                return true;
            }};
}

settings_field three_channel_destination_field(unsigned channel, unsigned row)
{
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* c = converter(s);
                if (!c) return std::nullopt;
                // Destinations are shown as a set: one missing, none is shown.
                const KorrelParameterTable* t = existing_table(*c, channel);
                if (!t || !t->has_values(0, 4)) return 0;
                return (*t)[row].value();
            },
            three_channel_cell_field(channel, row).set};
}

settings_field three_channel_kelvin_field(unsigned low_cell)
{
    return {[=](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* c = converter(s);
                const KorrelParameterTable* t = c ? existing_table(*c, 1) : nullptr;
                if (!t || !t->has_values(low_cell, 2)) return std::nullopt;
                return (*t)[low_cell].value() | (*t)[low_cell + 1].value() << 8;
            },
            [=](BaseDeviceSettings& s, int v) {
                settings_t* c = converter(s);
                if (!c) return false;
                KorrelParameterTable& t = c->get_channel_table(1);
                t[low_cell] = static_cast<uint8_t>(v & 0xFF);
                t[low_cell + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
                return true;
            }};
}

settings_field three_channel_mode_field()
{
    return {[](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* c = converter(s);
                if (!c) return std::nullopt;
                return c->effective_mode();
            },
            [](BaseDeviceSettings& s, int v) {
                settings_t* c = converter(s);
                if (!c) return false;
                c->operating_mode = static_cast<uint8_t>(v);
                c->validity.set(settings_t::mode_bit);
                return true;
            }};
}

std::vector<control_binding> three_channel_input_rows(unsigned channel)
{
    std::vector<control_binding> rows;
    std::vector<std::pair<int, std::wstring>> functions;
    for (const input_function& f : input_functions) functions.emplace_back(f.value, f.text);
    rows.push_back(choice_row("input_function", L"Input Function:", three_channel_cell_field(channel, 4), functions));
    // The custom level is the lower end of the custom function alone: with
    // another function the converter is sent no level typed for it.
    // The field shows the level the cell holds whatever the function, so a
    // switch to the custom function starts from the converter's level, never
    // from a text left by an earlier load.
    control_binding level = percent_level_row("custom_min_level", L"Custom Min Level:", three_channel_cell_field(channel, 7));
    level.applies = shows_custom_function;
    rows.push_back(std::move(level));
    // The low-voltage cell is the behaviour (bit 0) and nothing else:
    // storing it clears bits 1-7.
    rows.push_back(choice_row("low_voltage", L"Low Voltage Behaviour:", three_channel_cell_field(channel, 5, 0x01, 0xFE),
                              {{0, L"OFF below 1V"}, {1, L"Min below 1V"}}));
    // The fade cell is the flag (bit 7) and the fade time index (bits 0-3)
    // and nothing else: storing either clears bits 4-6.
    constexpr uint8_t unused_fade_bits = 0x70;
    rows.push_back(check_row("fade_enabled", L"Fade Time", three_channel_cell_field(channel, 6, 0x80, unused_fade_bits)));
    // The texts come from the framework's fade list once the combo exists.
    std::vector<std::pair<int, std::wstring>> fades;
    for (int n = 0; n < 16; ++n) fades.emplace_back(n, std::to_wstring(n));
    rows.push_back(choice_row("fade_time", L"", three_channel_cell_field(channel, 6, 0x0F, unused_fade_bits), fades));
    return rows;
}

std::vector<control_binding> three_channel_range_rows()
{
    std::vector<control_binding> rows = {number_row("tc_min", L"Min:", three_channel_kelvin_field(7), 1000, 10000),
                                         number_row("tc_max", L"Max:", three_channel_kelvin_field(9), 1000, 10000)};
    for (control_binding& r : rows) r.unit = L"K";
    return rows;
}

// A range is stored only when both ends are whole kelvin in 1000..10000 and
// min is not above max: a half-typed or reversed range is refused with a
// message instead of being written to the converter as it stands.
std::vector<binding_check> three_channel_range_checks()
{
    return {[](const std::map<std::string, int>& v) -> std::wstring {
        const auto min = v.find("tc_min"), max = v.find("tc_max");
        if (min != v.end() && max != v.end() && min->second > max->second)
            return L"Min darf nicht über Max liegen.";
        return {};
    }};
}

std::vector<int> offered_input_functions(const CDALIDevice& device)
{
    std::vector<int> out;
    for (const input_function& f : input_functions)
        if (f.feature == 0 || device_supports_feature(&device, f.feature)) out.push_back(f.value);
    return out;
}

void follow_first_channel(settings_t& settings, bool keep_range)
{
    const KorrelParameterTable first = settings.get_channel_table(0);
    KorrelParameterTable& second = settings.get_channel_table(1);
    const KorrelParameterTable kept = second;
    second = first;
    second.table_number = 1;
    if (keep_range)
        for (size_t cell = 7; cell <= 10; ++cell) second[cell] = kept[cell];
}

// ---- the colour-temperature sliders ----

namespace {
int clamp_position(int p) { return std::clamp(p, tc_range_sliders::lowest, tc_range_sliders::highest); }

std::optional<int> typed_kelvin(const std::wstring& text)
{
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size() || v < 1000 || v > 10000) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

void tc_range_sliders::load(std::optional<int> min_kelvin, std::optional<int> max_kelvin)
{
    min_position = min_kelvin && max_kelvin ? clamp_position(*min_kelvin / 10) : lowest;
    max_position = min_kelvin && max_kelvin ? clamp_position(*max_kelvin / 10) : highest;
    min_typing_ = {};
    max_typing_ = {};
}

tc_range_sliders::edit_texts tc_range_sliders::slider_moved(bool min_slider, int position)
{
    edit_texts out;
    if (min_slider) {
        min_position = clamp_position(position);
        out.min_kelvin = min_position * 10;
        if (max_position < min_position) {
            max_position = min_position;
            out.max_kelvin = max_position * 10;
        }
    } else {
        max_position = clamp_position(position);
        out.max_kelvin = max_position * 10;
        if (min_position > max_position) {
            min_position = max_position;
            out.min_kelvin = min_position * 10;
        }
    }
    return out;
}

void tc_range_sliders::begin_typing(typing& t, int other_position)
{
    // The whole time since the last keystroke counts, not its seconds alone:
    // the seconds field would read 61 s as 1 s and a pause of a minute as
    // none.
    const time_point at = now();
    if (!t.last || at - *t.last > std::chrono::seconds(5)) t.other_position = other_position;
    t.last = at;
}

tc_range_sliders::edit_texts tc_range_sliders::edit_typed(bool min_edit, const std::wstring& text)
{
    edit_texts out;
    begin_typing(min_edit ? min_typing_ : max_typing_, min_edit ? max_position : min_position);
    const std::optional<int> kelvin = typed_kelvin(text);
    if (!kelvin) return out;
    const int p = *kelvin / 10;
    if (min_edit) {
        min_position = p;
        if (max_position < p) {
            max_position = p;
            out.max_kelvin = p * 10;
        }
        const int before = min_typing_.other_position;
        if (before < max_position && p < before) {
            max_position = before;
            out.max_kelvin = before * 10;
        }
    } else {
        max_position = p;
        if (p < min_position) {
            min_position = p;
            out.min_kelvin = p * 10;
        }
        const int before = max_typing_.other_position;
        if (min_position < before && before < p) {
            min_position = before;
            out.min_kelvin = before * 10;
        }
    }
    return out;
}

// ---- the panels ----

namespace {
constexpr std::array<int, 3> general_modes = {settings_t::independent_mode, settings_t::balance_dim_mode,
                                              settings_t::colour_dim_mode};
}  // namespace

_3x0_10VDALI_GeneralPanel::_3x0_10VDALI_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("three_channel_general");
    apply_dialog_template(this, {422, 365, 187, L"Tahoma", 8});
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Operating Mode"), this);
    group->setProperty("dlg_item_id", 1943);
    auto* inside = new QVBoxLayout(group);
    const wchar_t* const texts[] = {L"1. Independent Channels", L"2. Balance && Dim Mode", L"3. Colour && Dim Mode"};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QRadioButton(QString::fromWCharArray(texts[i]), group);
        button->setObjectName(QStringLiteral("mode_%1").arg(general_modes[i]));
        button->setProperty("dlg_item_id", 2528 + static_cast<int>(i));
        inside->addWidget(button);
        buttons_[i] = button;
        // The page stores the tab on every change notice and rebuilds its
        // tabs from the mode then, so a new mode needs no notice of its own.
        QObject::connect(button, &QRadioButton::clicked, this, [this] { notify_modified(); });
    }
    column->addWidget(group);
    column->addStretch(1);
}

QRadioButton* _3x0_10VDALI_GeneralPanel::mode_button(int mode) const
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (general_modes[i] == mode) return buttons_[i];
    return nullptr;
}

void _3x0_10VDALI_GeneralPanel::load_from_settings(int)
{
    settings_t* s = dynamic_cast<settings_t*>(get_device_settings());
    const bool known = s && s->validity.test(settings_t::mode_bit);
    const int mode = known ? s->operating_mode : settings_t::independent_mode;
    // Unchecking every button of a group needs it open for a moment.
    for (QRadioButton* button : buttons_) {
        const QSignalBlocker quiet(button);
        button->setAutoExclusive(false);
    }
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(general_modes[i] == mode);
    for (QRadioButton* button : buttons_) button->setAutoExclusive(true);
    modified = false;
}

bool _3x0_10VDALI_GeneralPanel::store_to_settings(int)
{
    settings_t* s = dynamic_cast<settings_t*>(get_device_settings());
    // A mode neither read nor chosen stays unknown, so that Write does not
    // send "independent channels" to a converter whose mode it never saw
    // (only what was read or set by the user is written).
    if (!s || !modified) return true;
    int mode = settings_t::independent_mode;
    if (buttons_[1]->isChecked()) mode = settings_t::balance_dim_mode;
    else if (buttons_[2]->isChecked()) mode = settings_t::colour_dim_mode;
    s->operating_mode = static_cast<uint8_t>(mode);
    s->validity.set(settings_t::mode_bit);
    return true;
}

void _3x0_10VDALI_GeneralPanel::disable_controls()
{
    for (QRadioButton* button : buttons_) button->setEnabled(false);
}

void _3x0_10VDALI_GeneralPanel::enable_controls()
{
    for (QRadioButton* button : buttons_) button->setEnabled(true);
}

_3x0_10VDALI_ChannelPanel::_3x0_10VDALI_ChannelPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned channel)
    : binding_panel(page, parent, L"", three_channel_input_rows(channel), {}, 1), channel_(channel)
{
    setObjectName(QStringLiteral("three_channel_input_%1").arg(channel));
    apply_dialog_template(this, {423, 265, 184, L"Tahoma", 8});
    // The input has no caption of its own: its destinations' box and rows
    // are the tab's content, or that of the "Kanal 1" box around them.
    show_rows_unframed();
    OnInitDialog();
    auto* function = static_cast<QComboBox*>(control("input_function"));
    QObject::connect(function, &QComboBox::currentIndexChanged, this, [this] { follow_choices(); });
    QObject::connect(static_cast<QCheckBox*>(control("fade_enabled")), &QCheckBox::stateChanged, this,
                     [this] { follow_choices(); });
    // The dialog items of the input's rows.
    const struct {
        const char* name;
        int id;
    } items[] = {{"input_function_label", 1864}, {"input_function", 1866},   {"custom_min_level_label", 1868},
                 {"custom_min_level", 2101},     {"custom_min_level_unit", 2102}, {"low_voltage_label", 1865},
                 {"low_voltage", 1516},          {"fade_enabled", 1528},     {"fade_time", 1879}};
    for (const auto& item : items) {
        QWidget* w = control(item.name);
        if (!w) w = findChild<QWidget*>(QString::fromUtf8(item.name));
        if (w) w->setProperty("dlg_item_id", item.id);
    }
    follow_choices();
}

void _3x0_10VDALI_ChannelPanel::OnInitDialog()
{
    // The themed background is every panel's, set by the panel base.
    // The destinations above the input's rows; their rows tell this panel
    // of every change.
    destinations_ = new DALIDestinationAddressPanel(15, this);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(0, destinations_);
    fill_fade_time_combo(static_cast<QComboBox*>(control("fade_time")));
}

void _3x0_10VDALI_ChannelPanel::fill_input_functions(const CDALIDevice& device)
{
    auto* combo = static_cast<QComboBox*>(control("input_function"));
    const QVariant shown = combo->currentData();
    bool replaced = false;
    {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int value : offered_input_functions(device))
            for (const input_function& f : input_functions)
                if (f.value == value) combo->addItem(QString::fromWCharArray(f.text), value);
        // The value shown stays when the firmware offers it; one it no longer
        // offers gives way to the first function. A value never known stays
        // unknown.
        int at = shown.isValid() ? combo->findData(shown) : -1;
        replaced = shown.isValid() && at < 0 && combo->count() > 0;
        if (replaced) at = 0;
        combo->setCurrentIndex(at);
    }
    follow_choices();
    // What the list shows now is what Write sends: the replacement counts as
    // a change of the row.
    if (replaced) emit combo->activated(0);
}

void _3x0_10VDALI_ChannelPanel::load_from_settings(int context)
{
    // A cell never read shows no choice rather than the first one, and the
    // store below writes only the rows the user changed: Write then sends
    // only values that were read or set, never a default in place of a
    // value the converter holds but was not read.
    binding_panel::load_from_settings(context);
    // The four destinations are shown as a set: one missing, none is shown.
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> bytes{};
    BaseDeviceSettings* settings = get_device_settings();
    loaded_level_ = settings ? three_channel_cell_field(channel_, 7).get(*settings) : std::nullopt;
    for (unsigned row = 0; settings && row < bytes.size(); ++row)
        bytes[row] = static_cast<uint8_t>(three_channel_destination_field(channel_, row).get(*settings).value_or(0));
    // The device's network names the destinations' devices. It is given on
    // every load, and every way to the panel (the page's activation and
    // refresh, a tab shown) loads it first.
    destinations_->set_network(get_network());
    destinations_->set_address_bytes(bytes);
    destinations_changed_ = false;
    follow_choices();
}

bool _3x0_10VDALI_ChannelPanel::store_to_settings(int context)
{
    if (!binding_panel::store_to_settings(context)) return false;
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings) return true;
    // The custom function with an empty level stores the level as unset.
    const bool custom = shows_custom_function(*this);
    if (custom && static_cast<QLineEdit*>(control("custom_min_level"))->text().trimmed().isEmpty())
        three_channel_cell_field(channel_, 7).set(*settings, 255);
    // With another function the converter does not use the level: cell 7
    // goes back to what the panel found, also where a level typed while the
    // custom function was chosen went into the edit copy at once (every edit
    // is stored as it is made). The edit keeps the typed text for a return
    // to the custom function.
    if (!custom)
        if (auto* c = converter(*settings)) {
            const auto found = c->channels.find(static_cast<int32_t>(channel_));
            if (found != c->channels.end())
                found->second[7] = loaded_level_ ? optional_byte(static_cast<uint8_t>(*loaded_level_)) : optional_byte();
        }
    if (!destinations_changed_) return true;
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> bytes{};
    destinations_->get_address_bytes(bytes);
    for (unsigned row = 0; row < bytes.size(); ++row) three_channel_destination_field(channel_, row).set(*settings, bytes[row]);
    return true;
}

void _3x0_10VDALI_ChannelPanel::set_modified(bool value, bool notify)
{
    if (notify) notify_modified();
    modified = value;
}

void _3x0_10VDALI_ChannelPanel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    destinations_changed_ = true;
    binding_panel::on_child_modified(wparam, lparam);
}

namespace {
// The captions and units of the input's rows, enabled and disabled with them.
void enable_captions(QWidget* panel, bool on)
{
    for (const char* name : {"input_function_label", "custom_min_level_label", "custom_min_level_unit", "low_voltage_label"})
        if (QWidget* w = panel->findChild<QWidget*>(QString::fromUtf8(name))) w->setEnabled(on);
}
}  // namespace

// The destinations are entries of the input like its other rows: disabled
// with them, so that no destination can be changed while the page holds
// its controls off (during a read, and after one that failed). Enabling
// leaves the fade time list off while its flag is clear, as every other
// change of the flag does: the list offers nothing the converter would use.
void _3x0_10VDALI_ChannelPanel::disable_controls()
{
    binding_panel::disable_controls();
    destinations_->disable_controls();
    enable_captions(this, false);
}

void _3x0_10VDALI_ChannelPanel::enable_controls()
{
    binding_panel::enable_controls();
    destinations_->enable_controls();
    enable_captions(this, true);
    enabled_ = true;
    follow_choices();
}

void _3x0_10VDALI_ChannelPanel::follow_choices()
{
    const bool custom = shows_custom_function(*this);
    control("custom_min_level")->setVisible(custom);
    if (auto* caption = findChild<QLabel*>("custom_min_level_label")) caption->setVisible(custom);
    if (auto* unit = findChild<QLabel*>("custom_min_level_unit")) unit->setVisible(custom);
    const auto* fade = static_cast<QCheckBox*>(control("fade_enabled"));
    if (control("fade_enabled")->isEnabled()) control("fade_time")->setEnabled(fade->checkState() == Qt::Checked);
}

three_channel_paired_panel::three_channel_paired_panel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id)
    : panel_base(page, parent), subpage_id_(subpage_id)
{
    column_ = new QVBoxLayout(this);
    auto* first = new QGroupBox(QStringLiteral("Kanal 1: Lichtpegel"), this);
    first->setProperty("dlg_item_id", 1424);
    // The box's layout places input 1's panel inside the caption, where the
    // template puts it at (10, 20).
    auto* inside = new QVBoxLayout(first);
    channel_ = new _3x0_10VDALI_ChannelPanel(page, first, 0);
    inside->addWidget(channel_);
    column_->addWidget(first);
}

void three_channel_paired_panel::load_from_settings(int context)
{
    channel_->load_from_settings(context);
    if (binding_panel* second = second_input()) second->load_from_settings(context);
    set_modified(false, false);
}

void three_channel_paired_panel::fill_input_functions(const CDALIDevice& device)
{
    channel_->fill_input_functions(device);
}

void three_channel_paired_panel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    channel_->modified = true;
    panel_base::on_child_modified(wparam, lparam);
}

void three_channel_paired_panel::set_modified(bool value, bool notify)
{
    channel_->set_modified(value, false);
    if (notify) notify_modified();
    modified = value;
}

bool three_channel_paired_panel::store_to_settings(int context)
{
    if (!channel_->store_to_settings(context)) return false;
    binding_panel* second = second_input();
    // An entry of input 2 that cannot be stored leaves channel 1 as it was.
    if (second && !second->validate().empty()) return second->store_to_settings(context);
    if (auto* settings = dynamic_cast<settings_t*>(get_device_settings())) follow_first_channel(*settings, keeps_range());
    return !second || second->store_to_settings(context);
}

void three_channel_paired_panel::disable_controls()
{
    channel_->disable_controls();
    if (binding_panel* second = second_input()) second->disable_controls();
    for (QWidget* w : second_input_widgets()) w->setEnabled(false);
}

void three_channel_paired_panel::enable_controls()
{
    channel_->enable_controls();
    if (binding_panel* second = second_input()) second->enable_controls();
    for (QWidget* w : second_input_widgets()) w->setEnabled(true);
}

std::vector<QWidget*> _3x0_10VDALI_BalanceDimPanel::second_input_widgets() const
{
    std::vector<QWidget*> out = {min_slider_, max_slider_};
    for (const char* name : {"tc_min_label", "tc_max_label", "tc_min_unit", "tc_max_unit"})
        if (QWidget* w = range_->findChild<QWidget*>(QString::fromUtf8(name))) out.push_back(w);
    return out;
}

std::vector<QWidget*> _3x0_10VDALI_ColorDimPanel::second_input_widgets() const { return {band_, low_end_, high_end_}; }

_3x0_10VDALI_BalanceDimPanel::_3x0_10VDALI_BalanceDimPanel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id)
    : three_channel_paired_panel(page, parent, subpage_id)
{
    setObjectName("three_channel_balance");
    apply_dialog_template(this, {424, 365, 275, L"Tahoma", 8});
    range_ = new binding_panel(page, this, L"Kanal 2: Farbtemperatur", three_channel_range_rows(),
                               three_channel_range_checks());
    column_->addWidget(range_);
    // Each end of the range is one row of the box: its caption, its slider,
    // its kelvin edit and the unit.
    auto* box = range_->findChild<QGroupBox*>();
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    const auto add_slider = [&](const char* row, const char* name) {
        QWidget* edit = range_->control(row);
        QWidget* unit = range_->findChild<QWidget*>(QString::fromUtf8(row) + QStringLiteral("_unit"));
        int at_row = 0, at_column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(edit), &at_row, &at_column, &rows, &columns);
        for (QWidget* w : {edit, unit}) grid->removeWidget(w);
        auto* slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(name);
        grid->addWidget(slider, at_row, at_column);
        grid->addWidget(edit, at_row, at_column + 1);
        grid->addWidget(unit, at_row, at_column + 2);
        return slider;
    };
    min_slider_ = add_slider("tc_min", "tc_min_slider");
    max_slider_ = add_slider("tc_max", "tc_max_slider");
    grid->setColumnStretch(1, 1);
    OnInitDialog();
    box->setProperty("dlg_item_id", 1425);
    min_slider_->setProperty("dlg_item_id", 2532);
    max_slider_->setProperty("dlg_item_id", 2080);
    range_->control("tc_min")->setProperty("dlg_item_id", 2533);
    range_->control("tc_max")->setProperty("dlg_item_id", 1568);
    for (const auto& [name, id] : {std::pair{"tc_min_label", 1779}, std::pair{"tc_max_label", 1780},
                                   std::pair{"tc_min_unit", 1261}, std::pair{"tc_max_unit", 1262}})
        if (QWidget* w = range_->findChild<QWidget*>(QString::fromUtf8(name))) w->setProperty("dlg_item_id", id);
    column_->addStretch(1);
    for (QSlider* slider : {min_slider_, max_slider_})
        QObject::connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
            if (!writing_) show(sliders_.slider_moved(slider == min_slider_, value));
        });
    // Every kelvin the user types is followed, the first one after a load
    // too: an edit left showing a stored kelvin that its slider cannot show
    // would otherwise take the typing without moving the sliders or pushing
    // the other end, and the range kept could be reversed. Only the panel's
    // own writes (setText, no textEdited) are left alone.
    for (const char* name : {"tc_min", "tc_max"}) {
        auto* edit = static_cast<QLineEdit*>(range_->control(name));
        const bool is_min = std::string_view(name) == "tc_min";
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, is_min](const QString& text) {
            if (!writing_) show(sliders_.edit_typed(is_min, text.toStdWString()));
        });
    }
    show({});
}

void _3x0_10VDALI_BalanceDimPanel::OnInitDialog()
{
    for (QSlider* slider : {min_slider_, max_slider_}) slider->setRange(tc_range_sliders::lowest, tc_range_sliders::highest);
}

void _3x0_10VDALI_BalanceDimPanel::load_from_settings(int context)
{
    three_channel_paired_panel::load_from_settings(context);
    const auto value = [this](const char* name) -> std::optional<int> {
        bool ok = false;
        const int v = static_cast<QLineEdit*>(range_->control(name))->text().toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    const std::optional<int> min = value("tc_min"), max = value("tc_max");
    sliders_.load(min, max);
    // The edits are the range the store reads (no typed flags beside them):
    // an edit keeps the stored kelvin only where its slider cannot show it
    // (not a multiple of 10 K); otherwise it shows where its slider stands,
    // as after a move of that slider: the ends without a stored range, the
    // slider's end for a range beyond it.
    const bool stored = min && max;
    tc_range_sliders::edit_texts texts;
    const auto follow = [&texts](const tc_range_sliders::edit_texts& step) {
        if (step.min_kelvin) texts.min_kelvin = step.min_kelvin;
        if (step.max_kelvin) texts.max_kelvin = step.max_kelvin;
    };
    if (!stored || *min % 10 == 0) follow(sliders_.slider_moved(true, sliders_.min_position));
    if (!stored || *max % 10 == 0) follow(sliders_.slider_moved(false, sliders_.max_position));
    show(texts);
    // What the edits show now differs from the settings only where a slider
    // put it there; the next store writes it, as after a slider move.
    range_followed_ = (texts.min_kelvin && texts.min_kelvin != min) || (texts.max_kelvin && texts.max_kelvin != max);
}

bool _3x0_10VDALI_BalanceDimPanel::store_to_settings(int context)
{
    if (!three_channel_paired_panel::store_to_settings(context)) return false;
    if (!range_followed_) return true;
    auto* settings = dynamic_cast<settings_t*>(get_device_settings());
    const std::optional<int> min = range_->control_value("tc_min"), max = range_->control_value("tc_max");
    if (!settings || !min || !max) return true;
    three_channel_kelvin_field(7).set(*settings, *min);
    three_channel_kelvin_field(9).set(*settings, *max);
    return true;
}

void _3x0_10VDALI_BalanceDimPanel::show(const tc_range_sliders::edit_texts& texts)
{
    writing_ = true;
    min_slider_->setValue(sliders_.min_position);
    max_slider_->setValue(sliders_.max_position);
    // What follows a slider is no edit of the page: it is shown, and taken
    // into the settings with the panel's next store.
    const auto write = [this](const char* name, std::optional<int> kelvin) {
        if (!kelvin) return;
        static_cast<QLineEdit*>(range_->control(name))->setText(QString::number(*kelvin));
        range_followed_ = true;
    };
    write("tc_min", texts.min_kelvin);
    write("tc_max", texts.max_kelvin);
    writing_ = false;
}

_3x0_10VDALI_ColorDimPanel::_3x0_10VDALI_ColorDimPanel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id)
    : three_channel_paired_panel(page, parent, subpage_id)
{
    setObjectName("three_channel_colour");
    apply_dialog_template(this, {425, 365, 275, L"Tahoma", 8});
    auto* box = new QGroupBox(QStringLiteral("Kanal 2: RGB-Farbe"), this);
    box->setProperty("dlg_item_id", 1425);
    auto* grid = new QVBoxLayout(box);
    band_ = new CPictureCtrl(box);
    band_->setObjectName("colour_band");
    band_->setProperty("dlg_item_id", 2531);
    grid->addWidget(band_);
    auto* ends = new QHBoxLayout;
    low_end_ = new QLabel(QStringLiteral("1V"), box);
    low_end_->setProperty("dlg_item_id", 1674);
    high_end_ = new QLabel(QStringLiteral("10V"), box);
    high_end_->setProperty("dlg_item_id", 2534);
    ends->addWidget(low_end_);
    ends->addStretch(1);
    ends->addWidget(high_end_);
    grid->addLayout(ends);
    column_->addWidget(box);
    column_->addStretch(1);
    OnInitDialog();
}

void _3x0_10VDALI_ColorDimPanel::OnInitDialog()
{
    // 60 pixels high; the box's layout gives the band its width (the
    // template's hidden marker only measured that width).
    band_->setFixedHeight(60);
    band_->setMinimumWidth(400);
    shared_picture band;
    band_->set_shared_picture_and_fit(make_dali_0_10v_colour_band(band), false);
}
