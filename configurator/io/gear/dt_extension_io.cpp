// The device-type parts: tables of queries and stores for DT5 and DT7, the
// colour part (DT8) with its scene, power-on and system-failure colours.

#include "configurator/io/gear/dt_extension_io.h"

#include <array>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/gear_settings_access.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/extension_settings.h"

using namespace gear_family;
using dali_utilities::DALI;

namespace {

// ---- standard gear opcodes ----
constexpr uint8_t store_dtr_as_system_failure_level = 44;
constexpr uint8_t store_dtr_as_power_on_level = 45;
// The scene opcodes are bases to which the scene number 0 to 15 is added: scene 5 is stored with
// 69, removed with 85 and queried with 181.
constexpr uint8_t store_dtr_as_scene = 64;
constexpr uint8_t remove_from_scene = 80;
constexpr uint8_t query_physical_minimum = 154;
constexpr uint8_t query_actual_level = 160;
constexpr uint8_t query_power_on_level = 163;
constexpr uint8_t query_system_failure_level = 164;
constexpr uint8_t query_scene_level = 176;

// ---- the part's own settings, through the extension adapters ----

// The extension of the settings: made when create (and the device reports
// the type); null when the settings cannot hold one.
template <class Part>
Part* part_of(BaseDeviceSettings* settings, bool create)
{
    if (!settings) return nullptr;
    // The cast gives null when the adapter returns no extension or one of another class, so
    // callers have just one test to make.
    return dynamic_cast<Part*>(dt_settings_adapter_base(Part::device_type, settings).get_settings(create));
}
template <class Part>
bool can_hold(BaseDeviceSettings* settings)
{
    return settings && dt_settings_adapter_base(Part::device_type, settings).is_valid();
}

// The device's own settings when a write works on another object: they say
// what the device holds, and take each value the write brought to it.
BaseDeviceSettings* held_settings(CDALIDevice& device, BaseDeviceSettings& written)
{
    BaseDeviceSettings* held = device.settings.get();
    return held == &written ? nullptr : held;
}

template <class Part>
std::optional<cell_image> held_image(CDALIDevice& device, BaseDeviceSettings& written)
{
    // Looks without creating: a write must not add an extension to the device's own settings
    // merely to note what it sent.
    Part* held = part_of<Part>(held_settings(device, written), false);
    if (!held) return std::nullopt;
    return image_of(held->parameters);
}

// ================================================================== DT5

constexpr uint8_t dt5 = 5;
namespace dt5_op {
constexpr uint8_t set_output_range_1_10 = 224;
constexpr uint8_t set_output_range_0_10 = 225;
constexpr uint8_t store_dtr_as_physical_minimum = 228;
constexpr uint8_t select_dimming_curve = 229;
}  // namespace dt5_op

// Each row pairs a query opcode with the cell that takes its answer. The physical minimum is
// missing here because the read may take it from the gear parameters instead of the bus.
constexpr std::array<query_row, 4> dt5_reads{{
    {240, DT5_DeviceSettings::converter_features, true},  // QUERY CONVERTER FEATURES
    {238, DT5_DeviceSettings::dimming_curve},             // QUERY DIMMING CURVE
    {242, DT5_DeviceSettings::converter_status},          // QUERY CONVERTER STATUS
    {239, DT5_DeviceSettings::output_level},              // QUERY OUTPUT LEVEL
}};
// Only the dimming curve is a plain store of one cell. The output range and the physical minimum
// need conditions of their own and are sent separately by the write.
constexpr std::array<store_row, 1> dt5_stores{{
    {DT5_DeviceSettings::dimming_curve, dt5_op::select_dimming_curve},
}};

// ================================================================== DT7

constexpr uint8_t dt7 = 7;
// Tested against the features cell before a write: without this bit no threshold is sent.
constexpr uint8_t dt7_thresholds_feature = 0x08;

constexpr std::array<query_row, 4> dt7_identity_reads{{
    {240, DT7_DeviceSettings::features, true},   // QUERY FEATURES
    {247, DT7_DeviceSettings::gear_type, true},  // QUERY GEAR TYPE
    {246, DT7_DeviceSettings::hold_off_time},    // QUERY ERROR HOLD-OFF TIME
    {241, DT7_DeviceSettings::switch_status},    // QUERY SWITCH STATUS
}};
// Kept apart from the identity rows so that each group gives its own result and the two are
// combined afterwards.
constexpr std::array<query_row, 4> dt7_threshold_reads{{
    {242, DT7_DeviceSettings::upswon},
    {243, DT7_DeviceSettings::upswoff},
    {244, DT7_DeviceSettings::dnswon},
    {245, DT7_DeviceSettings::dnswoff},
}};
// The error hold-off time is read only.
constexpr std::array<store_row, 4> dt7_stores{{
    {DT7_DeviceSettings::upswon, 225},
    {DT7_DeviceSettings::upswoff, 226},
    {DT7_DeviceSettings::dnswon, 227},
    {DT7_DeviceSettings::dnswoff, 228},
}};

template <class Part>
std::function<std::optional<cell_image>(bool)> part_images(CDALIDevice& device, BaseDeviceSettings* settings)
{
    // The returned function holds the device by reference and the settings as a bare pointer, so
    // it must not outlive either. The read methods keep a shared pointer to the settings for as
    // long as they use it.
    return [&device, settings](bool create) -> std::optional<cell_image> {
        // With create false this only looks for an existing part. With create true it makes one,
        // first on the device's reported type and then regardless of it, so an answer from gear
        // that does not list the type still finds a place.
        Part* part = part_of<Part>(settings, create && device.supports_device_type(Part::device_type));
        if (!part && create) part = part_of<Part>(settings, true);  // the first answer makes it
        if (!part) return std::nullopt;
        return image_of(part->parameters);
    };
}

// ================================================================== DT8

constexpr uint8_t dt8 = 8;
namespace dt8_op {
constexpr uint8_t store_tc_limit = 242;
constexpr uint8_t query_gear_features = 247;
constexpr uint8_t query_colour_status = 248;
constexpr uint8_t query_colour_type_features = 249;
constexpr uint8_t query_colour_value = 250;
constexpr uint8_t query_rgbwaf_control = 251;
constexpr uint8_t query_assigned_colour = 252;
}  // namespace dt8_op
namespace selector {
constexpr uint8_t report_colour_type = 240;
}
namespace colour_type {
constexpr uint8_t xy = 0x10, tc = 0x20, primary_n = 0x40, rgbwaf = 0x80, none = 0xFF;
}

using dt8_cells = DALIDT8_DeviceSettings;
// Every slot has the same size whatever its type: xy uses the first four bytes, colour temperature
// two, the primaries all twelve and RGBWAF six.
constexpr size_t value_size = DALIDT8_DeviceSettings::colour_value_bytes;

// The top three bits hold the channel count and bit 1 the colour temperature ability: features
// 0x82 means four channels and Tc capable.
unsigned rgbwaf_channels(uint8_t features) { return features >> 5; }
bool tc_capable(uint8_t features) { return (features & 0x02) != 0; }

// The stored colours: a type cell followed by its 12 value cells.
struct colour_slot {
    size_t type_cell;
    size_t value_cell;
};
// Scene types lie one cell apart and scene values one whole slot apart, so scene 2 has its type at
// offset 2 and its value at offset 24 within their areas.
colour_slot scene_slot(unsigned s) { return {dt8_cells::scene_colour_types + s, dt8_cells::scene_colour_values + s * value_size}; }
constexpr colour_slot power_on_slot{dt8_cells::power_on_colour_type, dt8_cells::power_on_colour_value};
constexpr colour_slot failure_slot{dt8_cells::system_failure_colour_type, dt8_cells::system_failure_colour_value};
constexpr colour_slot actual_slot{dt8_cells::actual_colour_type, dt8_cells::actual_colour_value};

// Type and value are cleared together, so a slot does not pair the type of one reading with the
// value of another.
void clear_slot(DALIDT8_DeviceSettings& part, colour_slot slot)
{
    part.clear_cell(slot.type_cell);
    for (size_t i = 0; i < value_size; ++i) part.clear_cell(slot.value_cell + i);
}
void store_slot(DALIDT8_DeviceSettings& part, colour_slot slot, uint8_t type, const DT8DeviceIO::colour_value& v)
{
    part.set_cell(slot.type_cell, type);
    for (size_t i = 0; i < value_size; ++i) part.set_cell(slot.value_cell + i, v[i]);
}
bool slot_known(const DALIDT8_DeviceSettings& part, colour_slot slot)
{
    // A slot counts as known only with its type and all twelve value cells; slot_of relies on this
    // when it takes every cell without a further test.
    return part.parameters.has(slot.type_cell) && part.parameters.has(slot.value_cell, value_size);
}
std::optional<std::pair<uint8_t, DT8DeviceIO::colour_value>> slot_of(const DALIDT8_DeviceSettings* part,
                                                                     colour_slot slot)
{
    if (!part || !slot_known(*part, slot)) return std::nullopt;
    DT8DeviceIO::colour_value v{};
    for (size_t i = 0; i < value_size; ++i) v[i] = part->get_cell(slot.value_cell + i).value();
    return std::pair{part->get_cell(slot.type_cell).value(), v};
}

// Bit k-1 for every colour k (1..6) assigned to a known output channel.
uint8_t assigned_channel_mask(const DALIDT8_DeviceSettings& part)
{
    uint8_t mask = 0;
    for (size_t n = 0; n < 6; ++n) {
        const auto colour = part.get_cell(dt8_cells::channel_assignment + n);
        // The mask is indexed by colour, not by output: assignments 1, 2, 4 give binary 001011.
        // Values outside 1 to 6, such as 0 or 0xFF, would shift out of the useful range and are
        // left out.
        if (colour && colour.value() >= 1 && colour.value() <= 6) mask = static_cast<uint8_t>(mask | 1u << (colour.value() - 1));
    }
    return mask;
}

io_results_t answer_result(bool answered) { return answered ? io_success : io_not_supported; }

io_results_t read_basic(CDALIDevice& device, DALIDT8_DeviceSettings& part)
{
    io_results_t r = io_fold_start;
    const auto take = [&](uint8_t opcode, size_t cell) {
        // A missing answer clears the cell instead of keeping the old one, so needs_read sees
        // later that the value is unknown.
        const auto answer = query(device, opcode, dt8);
        if (answer)
            part.set_cell(cell, *answer);
        else
            part.clear_cell(cell);
        r = fold_io_result(r, answer_result(answer.has_value()));
        return answer;
    };
    const auto features = take(dt8_op::query_colour_type_features, dt8_cells::colour_type_features);
    take(dt8_op::query_colour_status, dt8_cells::colour_status);
    take(dt8_op::query_gear_features, dt8_cells::gear_features);
    // Without the features answer the channel count is 0 and the whole RGBWAF block is skipped.
    const unsigned channels = features ? rgbwaf_channels(*features) : 0;
    if (channels > 0) {
        // The control byte does not enter the folded result: without an answer its cell keeps the
        // former content and the read is judged by the three queries above.
        if (const auto control = query(device, dt8_op::query_rgbwaf_control, dt8))
            part.set_cell(dt8_cells::rgbwaf_control, *control);
        bool any_colour = false;
        for (uint8_t n = 0; n < 6; ++n) {
            const auto colour = query(device, dt8_op::query_assigned_colour, dt8, n);
            // A silent query gets a default: its own number plus one for an existing channel, 0xFF
            // beyond. Four channels with no answer at all give 1, 2, 3, 4, 0xFF, 0xFF.
            const uint8_t v = colour ? *colour : (n < channels ? static_cast<uint8_t>(n + 1) : uint8_t{0xFF});
            any_colour = any_colour || (colour && *colour != 0);
            part.set_cell(dt8_cells::channel_assignment + n, v);
        }
        // When no query named a colour, the existing channels are numbered in order. Three
        // channels that all answered 0 become 1, 2, 3; without this the channel mask would be
        // empty and no RGBWAF value would be read.
        if (!any_colour)
            for (uint8_t n = 0; n < channels && n < 6; ++n)
                part.set_cell(dt8_cells::channel_assignment + n, static_cast<uint8_t>(n + 1));
    }
    return finish_io_fold(r);
}

// The colour the last level query left in the report registers.
io_results_t read_slot_colour(CDALIDevice& device, DALIDT8_DeviceSettings& part, colour_slot slot)
{
    // Must follow the level query directly, because another query that reports a colour would
    // replace the registers. The channel mask comes from the assignment cells, so read_basic has
    // to have filled them before.
    uint8_t type = 0;
    DT8DeviceIO::colour_value value{};
    if (DT8DeviceIO::read_report_colour(device, type, value, assigned_channel_mask(part))) {
        store_slot(part, slot, type, value);
        return io_success;
    }
    // A colour read only in part is dropped as a whole, so the slot never mixes fresh and older
    // bytes.
    clear_slot(part, slot);
    return io_not_supported;
}

io_results_t read_level_with_colour(CDALIDevice& device, DALIDT8_DeviceSettings& part, gear_settings_access& gear,
                                    uint8_t opcode, unsigned parameter, colour_slot slot)
{
    const auto level = query(device, opcode);
    // Without a level the registers hold nothing that belongs to this slot, so level and colour
    // both become unknown. A level that answers without its colour is kept, and just the slot is
    // cleared.
    if (!level) {
        gear.clear_parameter(parameter);
        clear_slot(part, slot);
        return io_not_supported;
    }
    gear.set_parameter(parameter, *level);
    return read_slot_colour(device, part, slot);
}

// The actual level and the colour reported with it.
io_results_t read_actual(CDALIDevice& device, DALIDT8_DeviceSettings& part)
{
    // Level and colour are marked unknown before the query, so a silent device or an exception on
    // the way does not leave an old reading that looks current.
    clear_slot(part, actual_slot);
    device.validity.reset(0);  // bit 0: the actual level
    const auto level = query(device, query_actual_level);
    if (!level) return io_not_supported;
    device.actual_level = *level;
    device.set_valid(device_valid::actual_level);
    return read_slot_colour(device, part, actual_slot);
}

// The Tc limits of a gear whose colour features include colour temperature.
io_results_t read_tc_limits_when_tc_capable(CDALIDevice& device, DALIDT8_DeviceSettings& part)
{
    // Relies on the features cell that read_basic sets; while that cell is unknown the limits are
    // not asked for.
    const auto features = part.get_cell(dt8_cells::colour_type_features);
    if (!features || !tc_capable(features.value())) return io_not_applicable;
    return DT8DeviceIO::read_tc_limits(device, &part);
}

DALIDT8_DeviceSettings* dt8_part_for_read(CDALIDevice& device)
{
    // The part is created only when the device reports type 8; otherwise an existing part is used
    // or null comes back.
    return part_of<DALIDT8_DeviceSettings>(device.settings.get(), device.supports_device_type(dt8));
}

// A stored colour the write can set, or nothing (no colour, primaries, Tc
// not known).
bool settable(uint8_t type, const DT8DeviceIO::colour_value& v)
{
    if (type == colour_type::none) return false;
    // A temperature of 0xFFFF is no value to send. The level write then takes the route that
    // carries over the colour the gear already holds.
    if (type == colour_type::tc && v[0] == 0xFF && v[1] == 0xFF) return false;
    return true;
}

// One level with the colour stored with it. Nothing goes out when the level
// is not known (io_partial). A colour the write can set becomes the
// temporary colour before the store; one it cannot set or does not know is
// kept as the gear holds it: the level's query loads it into the report
// registers and COPY REPORT TO TEMPORARY takes it over. A scene whose colour
// is known as none is removed first, as the gear keeps a removed scene
// without colour.
struct level_write {
    uint8_t store_opcode;
    uint8_t query_opcode;
    std::optional<uint8_t> remove_opcode;  // scenes only
    std::optional<uint8_t> level;
    std::optional<std::pair<uint8_t, DT8DeviceIO::colour_value>> colour;
};

constexpr uint8_t copy_report_to_temporary = 238;

io_results_t write_level_colour(CDALIDevice& device, const level_write& w, unsigned channels)
{
    // The missing level is checked before anything is sent, so neither a removal nor a temporary
    // colour reaches the gear without its store.
    if (!w.level) return io_partial;
    const bool no_colour = w.colour && w.colour->first == colour_type::none;
    if (w.colour && settable(w.colour->first, w.colour->second)) {
        if (!DT8DeviceIO::write_temporary_colour(device, w.colour->first, w.colour->second, channels))
            return io_command_failed;
    } else if (no_colour && w.remove_opcode) {
        // Scene 3 with no colour and level 200 sends remove 83 and then store 67 with 200; with
        // level 255 the removal alone is enough. The power-on and failure levels have no remove
        // opcode and go straight to the store.
        if (!command(device, *w.remove_opcode, 0, std::nullopt, true)) return io_command_failed;
        if (*w.level == 255) return io_success;
    } else if (!no_colour) {
        // The order matters: the level query loads the report registers and the copy moves them
        // into the temporary colour, which the store below takes along. If either fails the store
        // is not sent, so the gear's colour is not lost.
        if (!query(device, w.query_opcode) || !command(device, copy_report_to_temporary, dt8, std::nullopt, false))
            return io_command_failed;
    }
    return command(device, w.store_opcode, 0, *w.level, true) ? io_success : io_command_failed;
}

std::optional<uint8_t> level_of(gear_settings_access* gear, unsigned parameter)
{
    // Absent settings and an unknown parameter give the same empty result, which
    // write_level_colour treats as nothing to send.
    if (!gear || !gear->has_parameter(parameter)) return std::nullopt;
    return gear->get_parameter(parameter);
}
std::optional<uint8_t> scene_of(gear_settings_access* gear, uint8_t s)
{
    if (!gear || !gear->has_scene_level(s)) return std::nullopt;
    return gear->get_scene_level(s);
}

}  // namespace

// ------------------------------------------------------------------ DT8

std::optional<uint16_t> DT8DeviceIO::query_colour_value_16(CDALIDevice& device, uint8_t selector)
{
    std::optional<uint16_t> out;
    DALI::query_colour_value(out, device, selector, 0xFB);
    return out;
}

io_results_t DT8DeviceIO::read_tc_limits(CDALIDevice& device, DALIDT8_DeviceSettings* part)
{
    if (!part) return io_not_applicable;
    struct limit {
        uint8_t selector;
        size_t cell;
    };
    // These selectors only read; the write in write_device_specific uses 0 to 3 for the same four
    // limits, so the two tables must not be exchanged.
    static constexpr std::array<limit, 4> limits{{{129, dt8_cells::tc_physical_coolest},
                                                  {131, dt8_cells::tc_physical_warmest},
                                                  {128, dt8_cells::tc_coolest},
                                                  {130, dt8_cells::tc_warmest}}};
    io_results_t r = io_fold_start;
    for (const limit& l : limits) {
        const auto v = query_colour_value_16(device, l.selector);
        if (v) {
            // The low byte goes into the first cell of the pair, the order get_u16_le expects when
            // the limit is written.
            part->parameters.set_u16_le(l.cell, *v);
        } else {
            // Both halves are cleared, since a leftover byte could later join a new one into a
            // limit the gear never reported. The loop goes on, so one silent limit does not hide
            // the others.
            part->clear_cell(l.cell);
            part->clear_cell(l.cell + 1);
        }
        r = fold_io_result(r, answer_result(v.has_value()));
    }
    return finish_io_fold(r);
}

bool DT8DeviceIO::read_report_colour(CDALIDevice& device, uint8_t& type, colour_value& value, uint8_t channel_mask)
{
    // Bytes the reported type does not use stay 0xFF, so the result is defined over its full
    // length and nothing from an earlier colour remains.
    value.fill(0xFF);
    const auto t = query(device, dt8_op::query_colour_value, dt8, selector::report_colour_type);
    // No answer or type 0 ends here with the caller's type untouched; the value has already been
    // reset.
    if (!t || *t == 0) return false;
    type = *t;
    // Splits a word low byte first: 0x1234 at position 2 puts 0x34 into byte 2 and 0x12 into byte
    // 3.
    const auto put16 = [&](size_t at, uint16_t v) {
        value[at] = static_cast<uint8_t>(v);
        value[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    switch (type) {
    case colour_type::xy: {
        const auto x = query_colour_value_16(device, 224);
        const auto y = query_colour_value_16(device, 225);
        if (x) put16(0, *x);
        if (y) put16(2, *y);
        // Half a coordinate pair is no colour, so both must have answered; the caller then clears
        // the slot.
        return x && y;
    }
    case colour_type::tc: {
        const auto tc = query_colour_value_16(device, 226);
        if (tc) put16(0, *tc);
        return tc.has_value();
    }
    // Primary n uses selector 227 + n and bytes 2n and 2n + 1, so primary 2 goes from selector 229
    // into bytes 4 and 5. A primary that does not answer stays 0xFFFF without failing the read.
    case colour_type::primary_n:
        for (uint8_t n = 0; n < 6; ++n)
            if (const auto v = query_colour_value_16(device, static_cast<uint8_t>(227 + n))) put16(2 * n, *v);
        return true;
    case colour_type::rgbwaf: {
        bool all = true;
        for (uint8_t k = 0; k < 6; ++k) {
            // Colours with no output assigned are not asked for and stay 0xFF, so they cannot fail
            // the read. A silent assigned colour makes the result false, yet the remaining ones
            // are still asked.
            if (!(channel_mask >> k & 1)) continue;
            const auto v = query(device, dt8_op::query_colour_value, dt8, static_cast<uint8_t>(233 + k));
            if (v)
                value[k] = *v;
            else
                all = false;
        }
        return all;
    }
    // No colour is a real answer, stored as a known slot. That is what lets a later write remove
    // the scene instead of copying the colour from the gear.
    case colour_type::none: return true;
    default: return false;
    }
}

bool DT8DeviceIO::write_temporary_colour(CDALIDevice& device, uint8_t type, const colour_value& v,
                                         unsigned channels)
{
    switch (type) {
    // Both coordinates are handed over as pointers to low-byte-first pairs, the layout
    // read_report_colour produces: x in bytes 0 and 1, y in 2 and 3.
    case colour_type::xy: return io_bus::delivered(DALI::set_temporary_xy(device, &v[0], &v[2]));
    case colour_type::tc: return io_bus::delivered(DALI::set_temporary_colour_temperature(device, &v[0]));
    case colour_type::rgbwaf:
        DALI::set_temporary_rgb_dimlevel(device, v[0], v[1], v[2]);
        // The second group of levels goes out only with more than three channels: features 0x60
        // give three and stop at RGB, 0x80 give four and send both groups.
        if (channels > 3) return io_bus::delivered(DALI::set_temporary_waf_dimlevel(device, v[3], v[4], v[5]));
        return true;
    default: return false;
    }
}

io_results_t DT8DeviceIO::read_device_specific(CDALIDevice& device)
{
    if (!can_hold<DALIDT8_DeviceSettings>(device.settings.get())) return io_wrong_settings;
    // Holds the settings for the whole read: part and gear both refer into them, and the read runs
    // through many bus transfers.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    DALIDT8_DeviceSettings* part = dt8_part_for_read(device);
    if (!part) return io_wrong_settings;
    bus_retries_guard retries(device, 3);
    const auto gear = make_gear_settings_access(*keep);

    // Comes first because the later steps use its cells: the channel assignment decides which
    // RGBWAF colours are asked, and the feature byte decides whether the Tc limits are.
    const io_results_t basic = read_basic(device, *part);
    std::vector<int32_t> results{basic};
    io_results_t scenes = io_fold_start;
    for (uint8_t s = 0; s < 16; ++s) {
        const auto level = query(device, static_cast<uint8_t>(query_scene_level + s));
        if (!level) {
            clear_slot(*part, scene_slot(s));
            scenes = fold_io_result(scenes, io_not_supported);
            continue;
        }
        gear->set_scene_level(s, *level);
        // The colour is read right after this scene's own level query, as the next scene's query
        // would overwrite the report registers.
        scenes = fold_io_result(scenes, read_slot_colour(device, *part, scene_slot(s)));
    }
    // The sixteen scenes are folded into one result, so they weigh as one step among the six that
    // are combined at the end.
    results.push_back(finish_io_fold(scenes));
    results.push_back(read_level_with_colour(device, *part, *gear, query_power_on_level,
                                             gear_parameter::power_on_level, power_on_slot));
    results.push_back(read_level_with_colour(device, *part, *gear, query_system_failure_level,
                                             gear_parameter::system_failure_level, failure_slot));
    results.push_back(read_tc_limits_when_tc_capable(device, *part));
    results.push_back(read_actual(device, *part));
    return combine_io_results_of(results);
}

io_results_t DT8DeviceIO::read_actual_level_and_colour(CDALIDevice& device)
{
    if (!can_hold<DALIDT8_DeviceSettings>(device.settings.get())) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    DALIDT8_DeviceSettings* part = dt8_part_for_read(device);
    if (!part) return io_wrong_settings;
    bus_retries_guard retries(device, 3);
    // Refreshes the actual level and colour alone. For RGBWAF it depends on the channel assignment
    // of an earlier read; with those cells unknown the mask is 0 and the values stay 0xFF.
    return read_actual(device, *part);
}

io_results_t DT8DeviceIO::read_device_extended(CDALIDevice& device)
{
    if (!can_hold<DALIDT8_DeviceSettings>(device.settings.get())) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    DALIDT8_DeviceSettings* part = dt8_part_for_read(device);
    if (!part) return io_wrong_settings;
    // A braced list is evaluated from left to right, so the feature byte is fresh when the second
    // entry decides about the Tc limits.
    return combine_io_results({read_basic(device, *part), read_tc_limits_when_tc_capable(device, *part)});
}

io_results_t DT8DeviceIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    if (!can_hold<DALIDT8_DeviceSettings>(&settings)) return io_wrong_settings;
    const DALIDT8_DeviceSettings* part =
        part_of<DALIDT8_DeviceSettings>(&settings, device.supports_device_type(dt8));
    if (!part) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep_held = device.settings;
    // Null when the write runs on the device's own settings; the notes about what went out are
    // then skipped, since the values are already there.
    BaseDeviceSettings* held_root = held_settings(device, settings);
    DALIDT8_DeviceSettings* held = part_of<DALIDT8_DeviceSettings>(held_root, false);
    const auto gear = make_gear_settings_access(settings);
    const auto held_gear = held_root ? make_gear_settings_access(*held_root) : nullptr;
    // The feature byte comes from the written settings, then from what the device is known to
    // hold, and else is 0. With 0 no Tc limits are sent and the channel count is 0.
    const uint8_t features = part->get_cell(dt8_cells::colour_type_features)
                                 .value_or(held ? held->get_cell(dt8_cells::colour_type_features).value_or(0) : 0);
    const unsigned channels = rgbwaf_channels(features);

    io_results_t r = io_fold_start;
    const auto run = [&](const level_write& w, const std::function<void()>& took) {
        // Only a failed command stops the write. An unknown level gives io_partial, which enters
        // the result but lets the next level go on, and the held settings are updated on success
        // alone.
        const io_results_t one = write_level_colour(device, w, channels);
        if (one == io_success && took) took();
        r = fold_io_result(r, one);
        return one != io_command_failed;
    };
    // What the device holds after a store: the level and the colour as set
    // (a colour the write could not set stays unknown).
    const auto remember = [&](colour_slot slot, const level_write& w) {
        if (!held) return;
        if (w.colour && (settable(w.colour->first, w.colour->second) || w.colour->first == colour_type::none))
            store_slot(*held, slot, w.colour->first, w.colour->second);
        else
            clear_slot(*held, slot);
    };
    try {
        const struct {
            uint8_t store, query;
            unsigned parameter;
            colour_slot slot;
        } levels[] = {{store_dtr_as_power_on_level, query_power_on_level, gear_parameter::power_on_level, power_on_slot},
                      {store_dtr_as_system_failure_level, query_system_failure_level,
                       gear_parameter::system_failure_level, failure_slot}};
        for (const auto& l : levels) {
            // No remove opcode here: these two levels can be stored without colour but not removed
            // as a scene can.
            const level_write w{l.store, l.query, std::nullopt, level_of(gear.get(), l.parameter),
                                slot_of(part, l.slot)};
            if (!run(w, [&] {
                    if (held_gear) held_gear->set_parameter(l.parameter, *w.level);
                    remember(l.slot, w);
                }))
                return io_command_failed;
        }
        for (uint8_t s = 0; s < 16; ++s) {
            // All three opcodes are derived from the same scene number: for scene 5 the store is
            // 69, the query 181 and the removal 85.
            const level_write w{static_cast<uint8_t>(store_dtr_as_scene + s),
                                static_cast<uint8_t>(query_scene_level + s),
                                static_cast<uint8_t>(remove_from_scene + s),
                                scene_of(gear.get(), s),
                                slot_of(part, scene_slot(s))};
            if (!run(w, [&] {
                    if (held_gear) held_gear->set_scene_level(s, *w.level);
                    remember(scene_slot(s), w);
                }))
                return io_command_failed;
        }
        if (tc_capable(features)) {
            struct limit {
                uint8_t selector;
                size_t cell;
            };
            static constexpr std::array<limit, 4> limits{{{2, dt8_cells::tc_physical_coolest},
                                                          {3, dt8_cells::tc_physical_warmest},
                                                          {0, dt8_cells::tc_coolest},
                                                          {1, dt8_cells::tc_warmest}}};
            for (const limit& l : limits) {
                // A limit with either byte unknown is left out; the gear keeps its own value and
                // the result does not suffer.
                if (!part->parameters.has_u16(l.cell)) continue;
                const uint16_t v = part->parameters.get_u16_le(l.cell, 0);
                // The store takes its operands from three registers, so all must be loaded first:
                // for 370, which is 0x0172, DTR2 gets the selector, DTR1 gets 0x01 and the command
                // carries 0x72. The short-circuit keeps the store from going out with a register
                // left over from an earlier command.
                if (!set_dtr2(device, l.selector) || !set_dtr1(device, static_cast<uint8_t>(v >> 8)) ||
                    !command(device, dt8_op::store_tc_limit, dt8, static_cast<uint8_t>(v), true))
                    return io_command_failed;
                // Noted limit by limit, so those already stored remain recorded when a later one
                // fails.
                if (held) held->parameters.set_u16_le(l.cell, v);
                r = fold_io_result(r, io_success);
            }
        }
    } catch (const DALIOperationAborted&) {
        // An abort has to reach the caller as such; the handler below would report it as a failed
        // command.
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    // Nothing to send counts as done.
    return r == io_fold_start || r == io_not_applicable ? io_success : r;
}

bool DT8DeviceIO::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    // Settings without room for the colour part answer false: a read could not store anything and
    // would be asked for again and again.
    if (!can_hold<DALIDT8_DeviceSettings>(keep.get())) return false;
    const DALIDT8_DeviceSettings* part = dt8_part_for_read(device);
    if (!part) return false;
    const auto& p = part->parameters;
    if (!p.has(dt8_cells::gear_features) || !p.has(dt8_cells::colour_status) || !p.has(dt8_cells::colour_type_features))
        return true;
    const uint8_t features = part->get_cell(dt8_cells::colour_type_features).value();
    // The assignment is demanded only of gear with RGBWAF channels, because read_basic does not
    // fill those cells for any other gear.
    if (rgbwaf_channels(features) && !p.has(dt8_cells::channel_assignment, 6)) return true;
    for (unsigned s = 0; s < 16; ++s)
        if (!slot_known(*part, scene_slot(s))) return true;
    if (!p.has(power_on_slot.value_cell, value_size) || !p.has(failure_slot.value_cell, value_size)) return true;
    // Asked only of Tc capable gear; elsewhere the limits are not read, and demanding them would
    // make the answer true after every read.
    if (tc_capable(features) && !p.has(dt8_cells::tc_coolest, 8)) return true;
    return false;
}

// ------------------------------------------------------------------ DT5

io_results_t DT5DeviceIO::read_device_specific(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (!can_hold<DT5_DeviceSettings>(keep.get())) return io_wrong_settings;
    const auto images = part_images<DT5_DeviceSettings>(device, keep.get());
    io_results_t r = read_rows(device, dt5, dt5_reads, images);
    // A failure of the rows ends the read before the physical minimum is asked; rows that merely
    // went unanswered do not.
    if (is_io_failure(r)) return r;
    // The physical minimum belongs to the gear parameters as well; asked
    // only when they do not hold it.
    const auto gear = make_gear_settings_access(*keep);
    try {
        std::optional<uint8_t> minimum;
        // A value already in the gear parameters saves the query. A queried one goes into both
        // places, so the two copies agree after the read.
        if (gear->serves_parameters() && gear->has_parameter(gear_parameter::physical_minimum)) {
            minimum = gear->get_parameter(gear_parameter::physical_minimum);
        } else {
            minimum = query(device, query_physical_minimum, 0, std::nullopt, true);
            if (minimum && gear->serves_parameters()) gear->set_parameter(gear_parameter::physical_minimum, *minimum);
        }
        if (minimum) {
            // Asks for the part with creation allowed, since the minimum may be the first value to
            // be stored when all rows stayed silent.
            if (const auto image = images(true)) image->set(DT5_DeviceSettings::physical_minimum, *minimum);
            accumulate_io_result(r, io_success);
        } else {
            accumulate_io_result(r, io_not_supported);
        }
    } catch (const DCException&) {
        // A failed query for the minimum counts as unanswered, so the rows read before it are kept
        // in the result.
        accumulate_io_result(r, io_not_supported);
    }
    return r;
}

io_results_t DT5DeviceIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    DT5_DeviceSettings* wanted_part = part_of<DT5_DeviceSettings>(&settings, device.supports_device_type(dt5));
    if (!wanted_part) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep_held = device.settings;
    const DT5_DeviceSettings wanted = *wanted_part;  // the write works on a copy
    // image_of wants a container it could change, hence the cast. The copy is const, so want may
    // be read from but must not be written to.
    const cell_image want = image_of(const_cast<parameters_container<6>&>(wanted.parameters));
    const std::optional<cell_image> held = held_image<DT5_DeviceSettings>(device, settings);
    try {
        if (!write_rows(device, dt5, dt5_stores, want, held)) return io_command_failed;
        // The output range exists only where the converter says so (feature bit 0).
        if (const auto status = wanted_value(want, DT5_DeviceSettings::converter_status);
            status && wanted.has_converter_feature_0()) {
            // Bit 0 of the wanted status picks the command: 1 sends 225 for 0 to 10 V, 0 sends 224
            // for 1 to 10 V. The other status bits have no influence.
            const uint8_t range = (*status & 1) ? dt5_op::set_output_range_0_10 : dt5_op::set_output_range_1_10;
            if (!command(device, range, dt5, std::nullopt, true)) return io_command_failed;
            if (held) held->set(DT5_DeviceSettings::converter_status, *status);
        }
        if (const auto minimum = wanted_value(want, DT5_DeviceSettings::physical_minimum)) {
            if (!command(device, dt5_op::store_dtr_as_physical_minimum, dt5, *minimum, true)) return io_command_failed;
            const auto gear = make_gear_settings_access(settings);
            if (gear->serves_parameters()) {
                // The gear may settle on another minimum than the one sent, so it is read back
                // where the settings serve gear parameters. The answer is stored before the
                // comparison: if 10 was sent and 20 comes back, the parameter holds 20 and the
                // write fails.
                const auto answer = query(device, query_physical_minimum, 0, std::nullopt, true);
                if (!answer) return io_command_failed;
                gear->set_parameter(gear_parameter::physical_minimum, *answer);
                if (*answer != *minimum) return io_command_failed;
            }
            if (held) held->set(DT5_DeviceSettings::physical_minimum, *minimum);
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

bool DT5DeviceIO::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const DT5_DeviceSettings* part = part_of<DT5_DeviceSettings>(keep.get(), device.supports_device_type(dt5));
    if (!part) return false;
    // Just the curve and the status decide. The other cells may stay unknown without causing
    // another read.
    return !part->has_cell(DT5_DeviceSettings::dimming_curve) || !part->has_cell(DT5_DeviceSettings::converter_status);
}

// ------------------------------------------------------------------ DT7

io_results_t DT7DeviceIO::read_device_specific(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (!keep) return io_wrong_settings;
    if (!can_hold<DT7_DeviceSettings>(keep.get())) return io_wrong_settings;
    const auto images = part_images<DT7_DeviceSettings>(device, keep.get());
    // Both groups are read in this order even when the first one goes unanswered; only an
    // exception keeps the second from running.
    return combine_io_results({read_rows(device, dt7, dt7_identity_reads, images),
                               read_rows(device, dt7, dt7_threshold_reads, images)});
}

io_results_t DT7DeviceIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    DT7_DeviceSettings* wanted_part = part_of<DT7_DeviceSettings>(&settings, device.supports_device_type(dt7));
    if (!wanted_part) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep_held = device.settings;
    const auto features = wanted_part->get_cell(DT7_DeviceSettings::features);
    // Unknown features are treated like a missing threshold bit: nothing is sent, and the result
    // combines success with not applicable instead of reporting a failure.
    if (!features || !(features.value() & dt7_thresholds_feature)) return combine_io_results({io_success, io_not_applicable});
    // The stores work from a copy, so the wanted values stay fixed while the bus traffic runs.
    const DT7_DeviceSettings wanted = *wanted_part;
    const cell_image want = image_of(const_cast<parameters_container<8>&>(wanted.parameters));
    try {
        if (!write_rows(device, dt7, dt7_stores, want, held_image<DT7_DeviceSettings>(device, settings)))
            return io_command_failed;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

bool DT7DeviceIO::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const DT7_DeviceSettings* part = part_of<DT7_DeviceSettings>(keep.get(), device.supports_device_type(dt7));
    if (!part) return false;
    // The cells are given by index and cover six of the eight; 4 and 7 are left out, so their
    // absence does not cause a read.
    for (size_t c : {5, 6, 0, 1, 2, 3})
        if (!part->has_cell(c)) return true;
    return false;
}
