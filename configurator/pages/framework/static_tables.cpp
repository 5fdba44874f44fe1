/*
 * Fixed lookup data for the configuration pages: combo-box choices, DALI fade figures, bus
 * measurement bands, clickable key areas on device pictures, command lists per device type, and
 * extended scene durations. Pages fetch a table by id or model and then search it by the stored
 * value, code, duration or click position; a lookup that finds nothing reports null, an empty
 * optional or an empty span. Tables that need building are function-local statics, built on first
 * use, and callers get references, pointers or spans into them. The command rows per device type
 * are the exception: they start out unset and must be installed before device_type_commands
 * returns anything.
 */
#include "configurator/pages/framework/static_tables.h"

#include "common/text/text.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/command_data.h"
#include "configurator/io/control/zr_io.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The string-table ids of the destination kinds.
constexpr std::int32_t text_none = 257, text_broadcast = 254, text_unaddressed = 948, text_group = 255,
                       text_address = 256;

// The label comes from the string-table id alone, so the literal text stays empty. The kind
// decides how many entries the second combo box gets, see secondary_entry_count.
prim_secondary_choice entry(std::int32_t text_id, std::int32_t value, std::int32_t kind)
{
    return {L"", text_id, value, kind, {}};
}

destination_list none_broadcast_group_address()
{
    return {entry(text_none, 0, 0), entry(text_broadcast, 1, 0), entry(text_group, 2, 1), entry(text_address, 3, 2)};
}

// The extra "unaddressed" entry moves the later values up by one: a group is 3 here but 2 in the
// list above. A stored value therefore means something only together with its own list.
destination_list none_broadcast_unaddressed_group_address()
{
    return {entry(text_none, 0, 0), entry(text_broadcast, 1, 0), entry(text_unaddressed, 2, 0),
            entry(text_group, 3, 1), entry(text_address, 4, 2)};
}

}  // namespace

// Value 0 is "none" in some lists and "broadcast" in those without a "none" entry, so take the
// list that belongs to the device before reading a stored value. The lists are static, so pointers
// into them stay valid. An id outside the enum falls back to the qv list.
const destination_list& destination_choices(destination_list_id list)
{
    static const destination_list qv = none_broadcast_group_address();
    static const destination_list rotary_nfc = none_broadcast_unaddressed_group_address();
    static const destination_list interface_0_10v = {entry(text_broadcast, 0, 0), entry(text_group, 1, 1),
                                                     entry(text_address, 2, 2)};
    static const destination_list sequencer_schedule = none_broadcast_group_address();
    static const destination_list rtc_schedule = none_broadcast_group_address();
    static const destination_list sequencer_panels = none_broadcast_group_address();
    static const destination_list power_supply = {entry(text_broadcast, 0, 0), entry(text_unaddressed, 1, 0),
                                                  entry(text_group, 2, 1), entry(text_address, 3, 2)};
    static const destination_list rotary_button = none_broadcast_unaddressed_group_address();
    static const destination_list clock_schedule = {entry(text_broadcast, 0, 0), entry(text_unaddressed, 1, 0),
                                                    entry(text_group, 2, 1), entry(text_address, 3, 2)};
    static const destination_list touch_panel = {entry(text_broadcast, 0, 0), entry(text_group, 1, 1),
                                                 entry(text_address, 2, 2)};
    switch (list) {
    case destination_list_id::qv_sensor: return qv;
    case destination_list_id::rotary_nfc: return rotary_nfc;
    case destination_list_id::interface_0_10v: return interface_0_10v;
    case destination_list_id::sequencer_schedule: return sequencer_schedule;
    case destination_list_id::rtc_schedule: return rtc_schedule;
    case destination_list_id::sequencer_panels: return sequencer_panels;
    case destination_list_id::power_supply: return power_supply;
    case destination_list_id::rotary_button: return rotary_button;
    case destination_list_id::clock_schedule: return clock_schedule;
    case destination_list_id::touch_panel: return touch_panel;
    }
    return qv;
}

// The result points into the given list, so that list must outlive it. Null means the value has no
// entry there, for instance 4 in a list that ends at 3.
const prim_secondary_choice* find_destination(const destination_list& list, std::int32_t value)
{
    for (const auto& c : list)
        if (c.value == value) return &c;
    return nullptr;
}

// The kinds used by the destination lists above are 1 for a group (16 in DALI) and 2 for a short
// address (64). Kind 5 counts the entry's own choices; kind 0 and unknown kinds give 0, meaning
// there is nothing further to pick.
int secondary_entry_count(const prim_secondary_choice& choice)
{
    switch (choice.secondary_kind) {
    case 1: return 16;
    case 2: return 64;
    case 3: return 32;
    case 4: return 64;
    case 5: return static_cast<int>(choice.choices.size());
    default: return 0;
    }
}

// ---- text choice lists ----

const text_choice_list& rotary_push_functions()
{
    static const text_choice_list list{{1350, 0}, {1351, 1}, {1352, 2}, {1353, 3}};
    return list;
}

const text_choice_list& rotary_turn_functions()
{
    // Not in value order: the combo box shows them so; item data carries the setting.
    static const text_choice_list list{{1344, 0}, {1533, 1}, {1345, 2}, {1405, 7},
                                       {1349, 6}, {1346, 4}, {1348, 5}, {1347, 3}};
    return list;
}

const text_choice_list& rotary_touch_presets()
{
    static const text_choice_list list{{1408, 0}, {1409, 1}, {1410, 2}};
    return list;
}

// Returns a copy, so the result does not depend on the list's lifetime.
std::optional<text_choice> find_text_choice(const text_choice_list& list, std::int32_t value)
{
    for (const auto& c : list)
        if (c.value == value) return c;
    return std::nullopt;
}

// Gives the row in the list, which need not equal the value: in rotary_turn_functions value 7 is
// at row 3 and value 3 at row 7. Use it to select a combo-box row from a stored setting.
std::optional<std::size_t> text_choice_position(const text_choice_list& list, std::int32_t value)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value) return i;
    return std::nullopt;
}

// Sets count from 1 and lists from 0, matching what qvswitch_behaviour_set and
// qvswitch_behaviour_list_number return. The same text may carry different values: in list 2, text
// 1304 is value 2 in sets 1 and 2, 0 in sets 3 and 5, and 1 in set 4. So store the value, not the
// row.
const text_choice_list& qvswitch_behaviour_list(int set, int list)
{
    static const std::array<std::array<text_choice_list, 4>, 5> sets{{
        {{{{1304, 0}, {1305, 1}, {1306, 2}, {1307, 3}, {1308, 4}, {1646, 5}},
          {{1304, 0}, {1311, 1}, {1312, 2}, {1646, 3}},
          {{1304, 2}, {1434, 1}, {1342, 0}},
          {{1304, 0}}}},
        {{{{1304, 0}, {1305, 1}, {1306, 2}, {1307, 3}, {1308, 4}},
          {{1304, 0}, {1311, 1}, {1312, 2}},
          {{1304, 2}, {1434, 1}, {1342, 0}},
          {{1304, 0}}}},
        {{{{1304, 0}, {1313, 1}, {1310, 2}}, {{1304, 0}, {1314, 1}, {1315, 2}}, {{1304, 0}, {1340, 1}}, {{1304, 0}}}},
        {{{{1304, 0}, {1313, 1}, {1310, 2}}, {{1304, 0}, {1314, 1}, {1315, 2}}, {{1304, 1}, {1340, 0}}, {{1304, 0}}}},
        {{{{1304, 0}, {1316, 1}, {1317, 2}, {1318, 3}, {1319, 4}},
          {{1304, 0}, {1320, 1}, {1321, 2}},
          {{1304, 0}, {1432, 1}, {1341, 2}, {1433, 3}},
          {{1304, 0}}}},
    }};
    static const text_choice_list none;
    // Checked before indexing, since set - 1 would wrap for set 0. Out-of-range numbers get an
    // empty list rather than a neighbouring one.
    if (set < 1 || set > 5 || list < 0 || list > 3) return none;
    return sets[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(list)];
}

// Bit 4 counts double and bit 5 counts inverted, so the result is 0 to 3: mode 0x20 gives 0, 0x00
// gives 1, 0x30 gives 2 and 0x10 gives 3. The other bits have no influence.
int qvswitch_behaviour_list_number(std::uint8_t mode)
{
    return 2 * ((mode >> 4) & 1) + (1 - ((mode >> 5) & 1));
}

// The result is within 1 to 5, as qvswitch_behaviour_list expects. Feature 118 matters only for
// combo 0 and feature 119 only for combo 1; other combo values give set 5.
int qvswitch_behaviour_set(int combo, bool feature_118, bool feature_119)
{
    switch (combo) {
    case 0: return feature_118 ? 1 : 2;
    case 1: return feature_119 ? 3 : 4;
    default: return 5;
    }
}

// Both lists are built on the first call, the basic one first because the other starts as a copy
// of it. Each entry fills one of its three parts: a macro, a plain command code or an input
// command.
const std::vector<command_choice>& input_command_choices(bool with_analogue_input)
{
    static const std::vector<command_choice> basic = [] {
        std::vector<command_choice> list;
        list.push_back({std::nullopt, direct_level_command, std::nullopt});
        // Code 9 is left out, so rows and codes drift apart: code 8 is at row 9, code 10 at row
        // 10, and code 16 from the next loop at row 11.
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) list.push_back({std::nullopt, c, std::nullopt});
        // In DALI these sixteen codes recall scenes 0 to 15, so the scene is the code minus 16.
        for (int c = 16; c <= 31; ++c) list.push_back({std::nullopt, c, std::nullopt});
        // The macros, each with its length row as the id that option bits
        // are set by.
        for (const zr_macro_kind& k : zr_macro_kinds())
            list.push_back({special_command{k.kind, k.length_row, k.text_id, 0}, std::nullopt, std::nullopt});
        return list;
    }();
    static const std::vector<command_choice> with_input = [] {
        std::vector<command_choice> list = basic;
        // The potentiometer entry gives the analog-feedback command's kind:
        // the power-up and the inputs store and load the feedback by it.
        list.insert(list.begin() + 1, command_choice{std::nullopt, std::nullopt,
                                                     input_command{1, command_data::analog_feedback_kind, 1545}});
        return list;
    }();
    return with_analogue_input ? with_input : basic;
}

// ---- fade tables ----

namespace {

// Element k is half the square root of 2 to the power k, in seconds: 0.71 for 1, 1.0 for 2 and
// about 90.5 for 15. Element 0 stays 0, as the formula is not used for it.
std::array<double, 16> fade_times()
{
    std::array<double, 16> t{};
    for (int k = 1; k < 16; ++k) t[static_cast<std::size_t>(k)] = 0.5 * std::sqrt(std::pow(2.0, k));
    return t;
}

// Element k is 506 divided by the square root of 2 to the power k, in steps per second: 253 for 2
// and about 2.8 for 15. Element 0 stays 0.
std::array<double, 16> fade_rates()
{
    std::array<double, 16> t{};
    for (int k = 1; k < 16; ++k) t[static_cast<std::size_t>(k)] = 506.0 / std::sqrt(std::pow(2.0, k));
    return t;
}

// An index outside 0 to 15 gives 0.0, the same as index 0, so a caller that must tell them apart
// has to check the index itself.
double entry_of(const std::array<double, 16>& table, int index)
{
    return index >= 0 && index < 16 ? table[static_cast<std::size_t>(index)] : 0.0;
}

}  // namespace

double command_fade_time_seconds(int index)
{
    static const auto table = fade_times();
    return entry_of(table, index);
}

double command_fade_rate(int index)
{
    static const auto table = fade_rates();
    return entry_of(table, index);
}

// ---- bus measurement bands ----

namespace {
// One representable step above 9.5 and 11.5, five above 25.
constexpr float high_level_bounds[] = {9.500001f, 11.500001f, 25.00001f};
// Bounds must ascend, because band_of stops at the first one above the value.
constexpr float low_level_bounds[] = {4.5f, 6.5f};
constexpr float utilisation_bounds[] = {50.0f, 75.0f};
}  // namespace

std::span<const float> bus_bands(bus_band_list list)
{
    switch (list) {
    case bus_band_list::high_level_voltage: return high_level_bounds;
    case bus_band_list::low_level_voltage: return low_level_bounds;
    case bus_band_list::utilisation: return utilisation_bounds;
    }
    return {};
}

// A value equal to a bound belongs to the band above it: a low level of 4.5 is band 1 and 4.4 is
// band 0. The high-level bounds lie just above their round figures, so exactly 9.5 still counts as
// band 0. A value above the last bound, or a NaN, gets the last band.
int band_of(bus_band_list list, float value)
{
    const auto bounds = bus_bands(list);
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (bounds[i] > value) return static_cast<int>(i);
    return static_cast<int>(bounds.size());
}

int rate_bus_value(bus_band_list list, float value)
{
    const int band = band_of(list, value);
    if (list == bus_band_list::high_level_voltage) {
        // High-level voltage is best in a middle band, so the band number cannot serve as the
        // rating: 9 V rates 2, 10 V rates 1, 16 V rates 0 and 30 V rates 2 again. The array needs
        // one entry more than there are bounds.
        static constexpr int rating[] = {2, 1, 0, 2};
        return rating[band];
    }
    // For the other two lists higher is worse, so the band is already the rating: a utilisation of
    // 60 gives 1 and 80 gives 2.
    return band;
}

// ---- key areas ----

namespace {

// Each row holds left, top, right, bottom and key index, with the edges in per cent, so the areas
// do not depend on the size at which the picture is drawn.
constexpr key_area ir7_keys[] = {
    {2.5641, 31.496, 41.0256, 43.307, 0},   {30.7692, 15.748, 56.4102, 22.0472, 1},
    {33.3333, 8.6614, 53.8461, 14.9606, 2}, {33.3333, 25.1968, 53.8461, 31.496, 3},
    {2.5641, 16.5354, 23.0769, 22.8346, 4}, {58.9743, 16.5354, 79.4871, 22.8346, 5},
    {46.1538, 31.496, 84.6153, 43.307, 6}};

// Per cent of a 230 x 181 grid.
constexpr key_area grid_key(double l, double t, double r, double b, std::int32_t index)
{
    // For example, the first key below, 70, 50, 115, 56, becomes about 30.4, 27.6, 50.0 and 30.9
    // per cent.
    return {100.0 * l / 230.0, 100.0 * t / 181.0, 100.0 * r / 230.0, 100.0 * b / 181.0, index};
}
constexpr key_area ir11_keys[] = {
    grid_key(70, 50, 115, 56, 0),  grid_key(120, 50, 165, 56, 1), grid_key(70, 57, 115, 62, 2),
    grid_key(120, 57, 165, 62, 3), grid_key(70, 67, 115, 74, 4),  grid_key(120, 67, 165, 74, 5),
    grid_key(70, 78, 115, 85, 6),  grid_key(125, 78, 165, 85, 7), grid_key(70, 89, 115, 96, 8),
    grid_key(125, 89, 165, 96, 9), grid_key(120, 10, 165, 14, 10)};

constexpr key_area s1_keys[] = {{20, 0, 65, 25, 0}, {55, 25, 90, 65, 1}, {20, 65, 65, 85, 2}, {0, 25, 40, 65, 3}};
constexpr key_area s2_keys[] = {{5.55, 0, 13.3, 18.6, 0}, {14.4, 0, 24.4, 18.6, 1}, {25.5, 0, 34.4, 18.6, 2},
                                {35.5, 0, 44.4, 18.6, 3}};
constexpr key_area s3_keys[] = {{12.4, 62.7, 29.2, 68.4, 0}, {38.8, 62.7, 55.6, 68.4, 1},
                                {65.6, 62.7, 82.4, 68.4, 2}, {12.4, 69.16, 29.2, 74.7, 3}};
constexpr key_area s4_keys[] = {{30, 0, 40, 35, 0}, {40, 0, 50, 35, 1}, {50, 0, 60, 35, 2}, {60, 0, 75, 35, 3}};
constexpr key_area s6_keys[] = {{12, 65.74, 32.4, 68.7, 0}, {42.4, 66.11, 53.6, 70.46, 1},
                                {61.6, 65.74, 82.4, 68.7, 2}, {13.6, 70.74, 34.4, 73.42, 3}};
constexpr key_area t1_keys[] = {{20, 15, 45, 35, 0}, {45, 15, 75, 35, 1}, {20, 35, 45, 55, 2},
                                {45, 35, 75, 55, 3}, {20, 55, 45, 75, 4}, {45, 55, 75, 75, 5}};
constexpr key_area t2_keys[] = {{23, 14, 39, 21, 0}, {40, 14, 56, 21, 1}, {57, 14, 75, 21, 2}};
// Some areas overlap, and the earlier row wins in find_key: the point 25, 31 lies in keys 0 and 3
// and yields key 0. Reordering rows changes what a click there selects.
constexpr key_area t3_keys[] = {{23, 15, 55, 34, 0}, {60, 29, 68, 51, 1}, {23, 52, 55, 71, 2}, {20, 29, 28, 51, 3},
                                {31, 32, 53, 50, 4}, {23, 70, 40, 77, 5}, {42, 70, 60, 77, 6}};

// The same figures as s1_keys, held separately, so a change to one does not reach the other.
constexpr key_area r4_keys[] = {{20, 0, 65, 25, 0}, {55, 25, 90, 65, 1}, {20, 65, 65, 85, 2}, {0, 25, 40, 65, 3}};
constexpr key_area r12_keys[] = {
    {30.30302, 10.06288, 56.060587, 16.98111, 0},   {56.060587, 18.8679, 75.75755, 27.67292, 1},
    {30.30302, 28.93078, 57.575738, 36.47794, 2},   {12.121208, 18.8679, 28.787869, 27.67292, 3},
    {12.121208, 46.54082, 31.818171, 52.20119, 4},  {12.121208, 54.08798, 31.818171, 59.74835, 5},
    {12.121208, 61.63514, 31.818171, 67.29551, 6},  {12.121208, 69.1823, 31.818171, 74.84267, 7},
    {43.939379, 46.54082, 74.242399, 52.20119, 8},  {43.939379, 54.08798, 74.242399, 59.74835, 9},
    {43.939379, 61.63514, 74.242399, 67.29551, 10}, {43.939379, 69.1823, 74.242399, 74.84267, 11}};
constexpr key_area r5_keys[] = {{8.88, 0, 18.88, 27.85, 0}, {20, 0, 25.5, 27.85, 1}, {26.6, 0, 42.22, 27.85, 2},
                                {41.11, 0, 50, 27.85, 3}};
constexpr key_area c3_keys[] = {{12.4, 65, 29.6, 68.8, 0}, {38.8, 68.51, 56.4, 72.31, 1}, {65.6, 65, 82.8, 68.8, 2}};
constexpr key_area c2_keys[] = {{12.4, 65, 29.6, 68.8, 0}, {38.8, 68.51, 56.4, 72.31, 1}};

}  // namespace

std::span<const key_area> key_areas(key_table table)
{
    switch (table) {
    case key_table::ir7: return ir7_keys;
    case key_table::ir11: return ir11_keys;
    case key_table::s1: return s1_keys;
    case key_table::s2: return s2_keys;
    case key_table::s3: return s3_keys;
    case key_table::s4: return s4_keys;
    case key_table::s5: return s3_keys;  // the same keys as S3
    case key_table::s6: return s6_keys;
    case key_table::t1: return t1_keys;
    case key_table::t2: return t2_keys;
    case key_table::t3: return t3_keys;
    case key_table::r4: return r4_keys;
    case key_table::r12: return r12_keys;
    case key_table::r5: return r5_keys;
    case key_table::c2: return c2_keys;
    case key_table::c3: return c3_keys;
    }
    return {};
}

// The point must be in per cent like the areas. The edges themselves do not count, so a click
// exactly on the line shared by two keys, such as x = 45 in t1_keys, hits neither. The result
// points into the given areas.
const key_area* find_key(std::span<const key_area> areas, double x, double y)
{
    for (const auto& a : areas)
        if (a.left < x && x < a.right && a.top < y && y < a.bottom) return &a;
    return nullptr;
}

std::optional<key_table> ir_receiver_keys(int mode)
{
    if (mode == 1) return key_table::ir7;
    if (mode == 3) return key_table::ir11;
    return std::nullopt;
}

// The device type matters only for model 6, where an id other than the three listed gives no
// table. Model 5 has none either.
std::optional<key_table> push_button_coupler_keys(int model, int device_type_id)
{
    switch (model) {
    case 0: return key_table::s1;
    case 1:
    case 2:
    case 3: return key_table::s4;
    case 4: return key_table::s5;
    case 6:
        if (device_type_id == 1002) return key_table::s2;
        if (device_type_id == 1003 || device_type_id == 1025) return key_table::s3;
        return std::nullopt;
    case 7: return key_table::s6;
    default: return std::nullopt;
    }
}

// The two kinds number their layouts differently but share the three tables: layout 10 of kind 2
// and layout 4 of kind 9 both show t3. A layout number means nothing without its kind.
std::optional<key_table> touch_panel_keys(int kind, int layout)
{
    if ((kind == 2 && layout == 0) || (kind == 9 && layout == 1)) return key_table::t1;
    if ((kind == 2 && layout == 10) || (kind == 9 && layout == 4)) return key_table::t3;
    if ((kind == 2 && layout == 11) || (kind == 9 && layout == 5)) return key_table::t2;
    return std::nullopt;
}

// A picture exists only for receivers whose keys share one type: types 4, 4 give the r4 table,
// while 4, 12 give none, as does an empty list.
std::optional<receiver_picture> wireless_receiver_keys(const std::vector<int>& key_types)
{
    if (key_types.empty()) return std::nullopt;
    for (int t : key_types)
        if (t != key_types.front()) return std::nullopt;
    switch (key_types.front()) {
    case 4: return receiver_picture{key_table::r4, 224, 691};
    case 12: return receiver_picture{key_table::r12, 458, 691};
    case 5: return receiver_picture{key_table::r5, 519, 688};
    default: return std::nullopt;
    }
}

// The two-channel table equals the first two keys of the three-channel one, so the key indexes
// agree between them.
std::optional<key_table> three_channel_keys(int channels)
{
    if (channels == 3) return key_table::c3;
    if (channels == 2) return key_table::c2;
    return std::nullopt;
}

// ---- device-type command rows ----

namespace {

constexpr extended_command_record empty_command_list[] = {{nullptr, -1, 0}};

// A span with a null data pointer marks a row that was not installed; device_type_row_filled
// relies on this. Being a function-local static, the table exists as soon as something first asks
// for it.
std::array<std::span<const extended_command_record>, device_type_command_rows>& command_rows()
{
    static std::array<std::span<const extended_command_record>, device_type_command_rows> rows{};
    return rows;
}

}  // namespace

void install_empty_device_type_command_rows()
{
    // The spans have length 0 but a non-null pointer, so these types count as filled yet list no
    // commands. The last install wins: calling this after the real lists were installed would
    // blank the rows of these types.
    for (int device_type : {10, 11, 12, 13, 14, 18, 19})
        command_rows()[static_cast<std::size_t>(device_type)] = std::span(empty_command_list, 0);
}

void install_device_type_command_lists()
{
    // The texts are wide copies of the command table's names; the records
    // point into them, so both stay for the life of the program.
    struct command_lists {
        std::array<std::vector<std::wstring>, device_type_command_rows> texts;
        std::array<std::vector<extended_command_record>, device_type_command_rows> records;
    };
    // Returning the result does not disturb the pointers in the records: at most the vectors are
    // moved, which hands over their buffers and leaves the strings where they are.
    static const command_lists lists = [] {
        command_lists built;
        for (unsigned device_type = 0; device_type < device_type_command_rows; ++device_type) {
            const dali16_command_row* rows = dali_utilities::DALI::dt_command_list(device_type);
            if (!rows) continue;
            std::vector<std::wstring>& texts = built.texts[device_type];
            // The texts need a pass of their own. Taking c_str() while the vector still grows
            // would leave earlier records pointing at strings that a reallocation has moved.
            for (const dali16_command_row* row = rows; row->number >= 0; ++row)
                texts.push_back(row->name ? utf8_to_wstring(row->name) : std::wstring());
            std::vector<extended_command_record>& records = built.records[device_type];
            std::size_t i = 0;
            for (const dali16_command_row* row = rows; row->number >= 0; ++row, ++i)
                records.push_back({texts[i].c_str(), row->number, row->flags});
            // The end mark that install_device_type_commands looks for; without it the list would
            // be refused.
            records.push_back({nullptr, -1, 0});
        }
        return built;
    }();
    for (int device_type = 0; device_type < device_type_command_rows; ++device_type) {
        const std::vector<extended_command_record>& records = lists.records[static_cast<std::size_t>(device_type)];
        // Types without a command table are skipped, so a row installed for them earlier stays. A
        // table with no commands still holds its end mark and is installed as a filled but empty
        // row.
        if (!records.empty()) install_device_type_commands(device_type, records);
    }
}

// Stores a view, not a copy, so the records and their texts must outlive their use. The list must
// contain an end mark, a record with a negative code; otherwise the result is false and the row
// stays as it was.
bool install_device_type_commands(int device_type, std::span<const extended_command_record> list)
{
    if (device_type < 0 || device_type >= device_type_command_rows) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].code < 0) {
            // The end mark is cut off: two commands plus the mark give a row of length 2. For a
            // mark in first place the span is empty but keeps its pointer, so the row still counts
            // as filled.
            command_rows()[static_cast<std::size_t>(device_type)] = list.first(i);
            return true;
        }
    return false;
}

// An empty result can mean a bad device type, a row not yet installed or a type without commands;
// device_type_row_filled singles out the last case.
std::span<const extended_command_record> device_type_commands(int device_type)
{
    if (device_type < 0 || device_type >= device_type_command_rows) return {};
    return command_rows()[static_cast<std::size_t>(device_type)];
}

bool device_type_row_filled(int device_type)
{
    return device_type >= 0 && device_type < device_type_command_rows &&
           command_rows()[static_cast<std::size_t>(device_type)].data() != nullptr;
}

// Null if the type has no such code. Negative codes are not found, as the stored rows end before
// the first one.
const extended_command_record* find_device_type_command(int device_type, std::int32_t code)
{
    for (const extended_command_record& r : device_type_commands(device_type))
        if (r.code == code) return &r;
    return nullptr;
}

// The code holds an exponent in the high four bits and a mantissa in the low four, and the
// duration is the mantissa shifted left by the exponent, in tenths of a second. The table runs
// from 0 to 245760 tenths, that is 6 h 49 min 36 s with code 0xEF.
std::span<const extended_scene_duration> extended_scene_durations()
{
    static const std::vector<extended_scene_duration> table = [] {
        std::vector<extended_scene_duration> t;
        auto add = [&t](std::uint32_t tenths, std::uint8_t code) {
            // The first field is the rest below one minute, still in tenths. For example 9216
            // tenths, code 0xA9, splits into 216 tenths, 15 minutes and 0 hours.
            t.push_back({static_cast<std::uint16_t>(tenths % 600), static_cast<std::uint8_t>(tenths / 600 % 60),
                         static_cast<std::uint8_t>(tenths / 36000), tenths, code});
        };
        for (std::uint32_t m = 0; m < 16; ++m) add(m, static_cast<std::uint8_t>(m));
        // From exponent 1 on, mantissas below 8 would repeat durations already listed: 4 shifted
        // by 1 is 8 again. Leaving them out gives each duration one code and keeps the table
        // ascending, which the binary search and the hour labels need.
        for (std::uint32_t e = 1; e <= 14; ++e)
            for (std::uint32_t m = 8; m < 16; ++m) add(m << e, static_cast<std::uint8_t>(e << 4 | m));
        return t;
    }();
    return table;
}

// Finds exact durations only, without rounding: 16 and 18 tenths exist, 17 gives null.
const extended_scene_duration* find_extended_scene_duration(std::uint32_t total_tenths)
{
    const auto table = extended_scene_durations();
    const auto it = std::lower_bound(table.begin(), table.end(), total_tenths,
                                     [](const extended_scene_duration& d, std::uint32_t t) { return d.total_tenths < t; });
    return it != table.end() && it->total_tenths == total_tenths ? &*it : nullptr;
}

const std::vector<std::wstring>& extended_scene_hour_labels()
{
    static const std::vector<std::wstring> labels = [] {
        std::vector<std::wstring> out;
        int previous = -1;
        for (const extended_scene_duration& d : extended_scene_durations()) {
            // Hours do not fall along the table, so comparing with the last one kept is enough to
            // drop repeats. The result is 0H to 6H without gaps, so the row number equals the
            // hour.
            if (d.hours <= previous) continue;
            previous = d.hours;
            out.push_back(std::to_wstring(d.hours) + L"H");
        }
        return out;
    }();
    return labels;
}
