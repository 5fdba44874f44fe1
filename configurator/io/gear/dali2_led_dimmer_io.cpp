// The DALI-2 LED dimmers: their step and bank tables on the shared gear
// template, the direct reads and writes and the single page actions.

#include "configurator/io/gear/dali2_led_dimmer_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dali2_level_cells.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/model/device_names.h"
#include "configurator/products/features.h"
#include "configurator/settings/extension_settings.h"

using namespace gear_family;
using settings_t = DALI2DimmerDeviceSettings;

namespace {

namespace op {
constexpr uint8_t set_operating_mode = 0x23;
constexpr uint8_t set_min_level = 43;
constexpr uint8_t query_physical_minimum = 154;
constexpr uint8_t query_operating_mode = 158;
constexpr uint8_t query_actual_level = 160;
constexpr uint8_t query_max_level = 161;
constexpr uint8_t query_min_level = 162;
}  // namespace op

namespace cell {
// Indices into the settings' parameter cells, not locations of a memory bank. power_on and
// system_failure must stay neighbours, since needs_read tests them as one run of two; scenes
// starts a run of sixteen and dt6 a run of eight.
constexpr unsigned physical_minimum = 5, min_level = 6, max_level = 7, power_on = 9, system_failure = 10,
                   scenes = 30, dt6 = 46;
}

// Features of the catalogue's feature table the dimmer asks for.
namespace feature {
constexpr int output_mode = 1, pwm_range = 2, channel_levels = 3, channel_groups = 4, reset_behaviour = 6,
              extended_scenes = 9, analogue = 10, third_model_cell = 11;
}

constexpr uint8_t settings_bank = 2, colour_dim_bank = 3, vor2ezir_bank = 5, calibration_bank = 9,
                  scenes_bank = 10, analogue_bank = 11, command_bank = 7;
constexpr uint8_t table_first = DALI2DimmerDeviceSettings::table_first_cell;
constexpr uint8_t table_count = DALI2DimmerDeviceSettings::table_cells;
constexpr uint8_t dt6_type = 6;

bool has(const CDALIDevice& d, int f) { return device_supports_feature(&d, f); }
bool is_469_or_470(const CDALIDevice& d) { return d.type == 469 || d.type == 470; }

bool all_present(const base_memory_bank& b, unsigned first, unsigned count)
{
    return b.has_values(first, count);
}

// Reads the locations into a copy of target (so that a cell that does not
// answer keeps its value) and takes the cells that answered; false when
// the read failed or the device cannot be reached (nothing changed then).
bool read_into(CDALIDevice& device, base_memory_bank& target, const std::vector<bank_location>& where)
{
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    base_memory_bank image = target;
    if (is_io_failure(transaction.read(image, where))) return false;
    target.merge_present_cells(image);
    return true;
}

// The same into an empty image of the bank; the image when the read succeeded.
std::optional<base_memory_bank> read_fresh(CDALIDevice& device, uint8_t bank, const std::vector<bank_location>& where)
{
    bank_transaction transaction(device);
    if (!transaction.addressable()) return std::nullopt;
    // Starting from an empty image means that a cell with a value was answered just now, which an
    // image copied from the settings could not show. read_shared_settings and the read-back in
    // set_output_mode depend on this.
    base_memory_bank image(bank);
    if (is_io_failure(transaction.read(image, where))) return std::nullopt;
    return image;
}

io_results_t query_cell(CDALIDevice& device, BaseDALI2DeviceSettings& s, uint8_t opcode, unsigned c)
{
    return dali2_level_cells::query_into(device, s, opcode, c);
}

// The device's settings when the write runs on another object: what the
// device holds, to compare against.
settings_t* held_of(CDALIDevice& device, const settings_t& written)
{
    // Null covers three cases: the device has no settings, they are of another class, or they are
    // the very object being written.
    auto* held = dynamic_cast<settings_t*>(device.settings.get());
    return held && held != &written ? held : nullptr;
}

// Writes the present cells of the fields; the held image (an empty stand-in
// when the write runs on the device's own settings) takes what went out.
io_results_t write_fields(CDALIDevice& device, std::span<const bank_field> fields, base_memory_bank* held,
                          const base_memory_bank& wanted)
{
    base_memory_bank unknown(wanted.bank_number());
    const io_results_t r = write_bank_fields(device, fields, held ? *held : unknown, wanted);
    // These two results are passed on unchanged because write_common_device_parameters tells them
    // apart; everything else becomes io_command_failed.
    if (r == io_not_applicable || r == io_success) return r;
    return io_command_failed;
}

// ---- bank-0 and bank-2 cell lists ----

// The locations cut to the bank's last accessible location when that is
// known: a device does not answer above it, nor moves DTR0 on.
std::vector<bank_location> within_bank(const base_memory_bank& bank, const std::vector<bank_location>& where)
{
    // Location 0 of a DALI memory bank holds the number of its last accessible location. While it
    // is unknown the list goes through uncut.
    if (!bank.cells[0].has_value()) return where;
    const unsigned last = bank.cells[0].value();
    std::vector<bank_location> kept;
    for (bank_location at : where) {
        if (at.cell > last) continue;
        // With a last location of 180, the entry 177 with size 8 shrinks to 4 (177 to 180).
        // Entries that start above the end were skipped just before, so the subtraction cannot go
        // below zero.
        at.size = static_cast<uint8_t>(std::min<unsigned>(at.size, last - at.cell + 1));
        kept.push_back(at);
    }
    return kept;
}

// Chooses the model-dependent cells of bank 0 in three cases: from 177 for plain models with the
// PWM range feature, two or three cells from 178 for types 469 and 470, and four cells from 178
// for the other extended models. The result has at most one location, and an empty one means there
// is nothing to ask; forced asks for cells already held as well.
std::vector<bank_location> missing_bank0_model_part(const CDALIDevice& device, const base_memory_bank& b0, bool forced)
{
    std::vector<bank_location> out;
    if (!is_extended_led_dimmer_model(device)) {
        if (has(device, feature::pwm_range)) out = within_bank(b0, {{0, 177, 8}});
    } else if (is_469_or_470(device)) {
        const uint8_t n = has(device, feature::third_model_cell) ? 3 : 2;
        out = within_bank(b0, {{0, 178, n}});
    } else {
        // The low byte of extype says how many cells from 178 must be present. The cap of 77 ends
        // the check at cell 254, inside the bank.
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(device.extype() & 0xFF), 77);
        if (forced || !all_present(b0, 178, n)) out = within_bank(b0, {{0, 178, 4}});
        return out;
    }
    // Checked after the cut to the bank's end, so on a bank that ends at 180 the cells 177 to 180
    // count as complete and are not asked again by every read.
    if (!forced && !out.empty() && all_present(b0, out.front().cell, out.front().size)) out.clear();
    return out;
}

// While bank 0 has not given a count, four is assumed, the highest count in product_channel_table,
// so that a first read of bank 2 covers the channel cells of every product listed there.
uint8_t bank0_channel_count_or_4(const settings_t& s)
{
    const optional_byte n = s.get_led_dimmer_bank0().cells[DALI2LedDimmerBank0::channel_count_cell];
    return n.has_value() ? n.value() : 4;
}

// The four-channel drivers that run as phase-cut dimmers in mode 150; their
// edge mode is bank 2 location 8.
bool has_phase_cut_mode(int type) { return type == 362 || (type >= 373 && type <= 375) || type == 471; }

// The bank-2 cells the dimmer reads, for n output channels; `held` is the
// bank-2 image known so far (its operating mode decides the edge mode).
std::vector<bank_location> shared_bank2_cells(const CDALIDevice& device, uint8_t n, const base_memory_bank& held)
{
    // Builds the list from the device type, its features and the channel count. read_bank2 asks
    // for these cells and the two needs functions test for them, so a cell added here is both read
    // and demanded.
    std::vector<bank_location> out{{2, 4, 1}, {2, 6, 1}};
    if (device.has_device_type_list() && device.supports_device_type(8)) out.push_back({2, 13, 1});
    if (device.type != 471) {
        out.push_back({2, 5, 1});
        out.push_back({2, 12, 1});
    }
    // The edge mode as long as the mode may be phase cut: read before the
    // mode is known, so that one read brings what the edge panel shows.
    const optional_byte mode = held.cells[4];
    if (device.type == 471 || (has_phase_cut_mode(device.type) && (!mode.has_value() || mode.value() == 150)))
        out.push_back({2, 8, 1});
    if (has(device, feature::reset_behaviour)) out.push_back({2, 7, 1});
    if (has(device, feature::output_mode)) out.push_back({2, 14, 1});
    if (has(device, feature::pwm_range)) {
        out.push_back({2, 15, 1});
        out.push_back({2, 16, 1});
    }
    // For four channels this gives cells 33 to 36, 41 to 48, 17 to 24 and 25 to 28, the last two
    // ranges only with their features. A count of 0 leaves the channel cells out.
    if (n) {
        out.push_back({2, 33, n});
        out.push_back({2, 41, static_cast<uint8_t>(2 * n)});
        if (has(device, feature::channel_levels)) out.push_back({2, 17, static_cast<uint8_t>(2 * n)});
        if (has(device, feature::channel_groups)) out.push_back({2, 25, n});
    }
    return out;
}

// ---- read steps ----

io_results_t read_device_specific_settings(CDALIDevice& device, settings_t& s)
{
    DALI2LedDimmerBank0& b0 = s.get_led_dimmer_bank0();
    std::vector<bank_location> where;
    // Only ranges with a gap are asked, so a further run on complete settings sends nothing and
    // ends in io_not_applicable.
    if (!all_present(b0, 132, 33)) where.push_back({0, 132, 33});
    if (!all_present(b0, 165, 5)) where.push_back({0, 165, 5});
    // The model part may lie beyond the bank's end: while that is unknown,
    // the part is asked after the rest, once the bank's last location is in.
    const bool end_known = b0.cells[0].has_value();
    // With an unknown end the model part joins this read only if the rest is already complete;
    // otherwise it waits for the second read below. Since there is at most one such location,
    // where.empty() cannot change between passes.
    for (const bank_location& at : missing_bank0_model_part(device, b0, false))
        if (end_known || where.empty()) where.push_back(at);
    if (where.empty()) return io_not_applicable;
    if (!read_into(device, b0, where)) return io_not_supported;
    if (end_known) return io_success;
    // The same call as above, but once cell 0 is known it cuts the model part to the real end of
    // the bank.
    const std::vector<bank_location> model = missing_bank0_model_part(device, b0, false);
    return model.empty() || read_into(device, b0, model) ? io_success : io_not_supported;
}

// The bank-2 read shared by the steps and the legacy reads; nullopt when it failed.
std::optional<base_memory_bank> read_bank2(CDALIDevice& device, const settings_t& s)
{
    // The channel count comes from bank 0 and the edge-mode choice from the mode held so far, so
    // bank 0 should be read before this. Nothing is stored here; the callers merge the image.
    return read_fresh(device, settings_bank, shared_bank2_cells(device, bank0_channel_count_or_4(s), *s.bank2));
}

io_results_t read_shared_settings(CDALIDevice& device, settings_t& s)
{
    const std::optional<base_memory_bank> image = read_bank2(device, s);
    if (!image) return io_not_supported;
    bool any = false;
    for (const optional_byte& c : image->cells) any = any || c.has_value();
    // The read went through but brought no cell, so the settings stay as they are and the step has
    // nothing to report.
    if (!any) return io_nothing_to_report;
    s.bank2->merge_present_cells(*image);
    return io_success;
}

io_results_t read_extended_scenes_settings(CDALIDevice& device, settings_t& s)
{
    return read_into(device, s.bank10, {}) ? io_success : io_not_supported;
}

io_results_t read_analog_settings(CDALIDevice& device, settings_t& s)
{
    std::vector<bank_location> where{{analogue_bank, 3, 3}};
    // The second channel's cells lie 16 above the first's, the same spacing
    // write_analog_channel_config uses. An unknown channel count is 0 and leaves them out.
    if (get_led_dimmer_channel_count(device) > 1) where.push_back({analogue_bank, 19, 3});
    return read_into(device, *s.bank11, where) ? io_success : io_not_supported;
}

// only_while_unknown marks values that are asked until they are known and then kept; the others
// are asked on every read.
struct dt6_query {
    uint8_t opcode;
    unsigned cell;
    bool only_while_unknown;
};
constexpr std::array<dt6_query, 8> dt6_queries{{
    {238, cell::dt6 + 0, false},  // dimming curve
    {240, cell::dt6 + 1, true},   // features
    {237, cell::dt6 + 2, true},   // gear type
    {241, cell::dt6 + 3, false},  // failure status
    {254, cell::dt6 + 4, true},   // minimum fast fade time
    {253, cell::dt6 + 5, false},  // fast fade time
    {239, cell::dt6 + 6, true},   // possible operating modes
    {252, cell::dt6 + 7, false},  // operating mode
}};

io_results_t read_dt6_parameters(CDALIDevice& device, settings_t& s)
{
    io_results_t r = io_not_applicable;
    try {
        for (const dt6_query& q : dt6_queries) {
            if (q.only_while_unknown && s.has_parameters(q.cell, 1)) continue;
            if (const auto v = query(device, q.opcode, dt6_type)) {
                s.set_parameter(q.cell, *v);
                accumulate_io_result(r, io_success);
            } else {
                // A value asked every time is forgotten when it gets no answer, so that no stale
                // one is shown. One asked only while unknown is already absent at this point.
                if (!q.only_while_unknown) s.clear_parameter(q.cell);
                accumulate_io_result(r, io_not_supported);
            }
        }
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort ends the whole operation
    } catch (const std::exception&) {
        // Any other error ends the queries early; the cells stored before it remain.
        accumulate_io_result(r, io_not_supported);
    }
    return r;
}

io_results_t read_levels(CDALIDevice& device, settings_t& s) { return dali2_level_cells::read_levels(device, s); }

io_results_t read_device_type_settings(CDALIDevice& device, settings_t& s)
{
    const int kind = get_led_dimmer_device_kind(device);
    if (kind == 8) return combine_io_results({DT8DeviceIO().read_device_specific(device), io_not_applicable});
    // Outside kind 8 the colour settings of an earlier mode no longer describe the device, so they
    // are reset before the levels are read.
    s.reset_dt8_settings();
    io_results_t r = read_levels(device, s);
    // Kind 4 matches neither test and gets its levels only.
    if (kind == 6) accumulate_io_result(r, read_dt6_parameters(device, s));
    if (kind == 7) accumulate_io_result(r, DT7DeviceIO().read_device(device));
    return r;
}

// ---- write steps ----

io_results_t write_dali_parameters(CDALIDevice& device, settings_t& s)
{
    return dali2_gear_steps::write_gear_fades(device, s);
}

// The bank-2 cells the dimmer writes (present in the write settings).
std::vector<bank_field> common_bank2_fields(const CDALIDevice& device)
{
    std::vector<bank_field> out{{settings_bank, 6, 1, {}}};
    // The second field is cell 16 on the extended models and cell 12 on the others, never both.
    out.push_back({settings_bank, static_cast<uint8_t>(is_extended_led_dimmer_model(device) ? 16 : 12), 1, {}});
    if (has(device, feature::output_mode)) out.push_back({settings_bank, 14, 1, {}});
    out.push_back({settings_bank, 13, 1, {}});
    return out;
}

// The physical minimum follows the PWM frequency: after a change it is
// asked again, the wanted MIN LEVEL stored once more and the result read
// back, on every channel of the dimmer.
void refresh_dimming_range(CDALIDevice& device, settings_t& s)
{
    // The order matters because gear limits a stored MIN LEVEL to its physical minimum. If the new
    // minimum is 100 and 85 is wanted, 85 is sent and 100 comes back, and the final query records
    // that 100.
    query_cell(device, s, op::query_physical_minimum, cell::physical_minimum);
    if (s.has_parameters(cell::min_level, 1))
        command(device, op::set_min_level, 0, s.get_parameter(cell::min_level), true);
    query_cell(device, s, op::query_min_level, cell::min_level);
    for (const device_ptr& part : device.get_all_device_parts()) {
        // The device itself was handled above. The other parts are only queried, each at its own
        // address and into its own settings.
        if (!part || part->id == device.id) continue;
        const std::shared_ptr<BaseDeviceSettings> keep = part->settings;
        auto* other = dynamic_cast<settings_t*>(keep.get());
        if (!other) continue;
        query_cell(*part, *other, op::query_physical_minimum, cell::physical_minimum);
        query_cell(*part, *other, op::query_min_level, cell::min_level);
    }
}

io_results_t write_common_device_parameters(CDALIDevice& device, settings_t& s)
{
    settings_t* held = held_of(device, s);
    const std::vector<bank_field> fields = common_bank2_fields(device);
    const io_results_t r = write_fields(device, fields, held ? held->bank2.get() : nullptr, *s.bank2);
    if (r == io_command_failed) return r;
    if (r == io_success && !is_extended_led_dimmer_model(device) && has(device, feature::pwm_range) &&
        s.bank2->cells[16].has_value())
        refresh_dimming_range(device, held ? *held : s);
    // io_not_applicable from write_fields also ends here as io_success, so having none of these
    // cells does not fail the step.
    return io_success;
}

// First cell 3 and a count of 80: cells 3 to 82 of bank 10.
const std::array<bank_field, 1> extended_scene_cells{{{scenes_bank, 3, 80, {}}}};

io_results_t write_extended_scenes_settings(CDALIDevice& device, settings_t& s)
{
    settings_t* held = held_of(device, s);
    const io_results_t r = write_fields(device, extended_scene_cells, held ? &held->bank10 : nullptr, s.bank10);
    return r == io_command_failed ? r : io_success;
}

io_results_t write_levels(CDALIDevice& device, settings_t& s)
{
    return dali2_level_cells::write_levels(device, s, held_of(device, s));
}

io_results_t write_device_type_settings(CDALIDevice& device, settings_t& s)
{
    // The kind follows from the settings the device holds, not from s, so a different mode in the
    // settings being written does not change which part is sent.
    const int kind = get_led_dimmer_device_kind(device);
    if (kind == 8) return DT8DeviceIO().write_device_specific(device, s);
    const io_results_t r = write_levels(device, s);
    if (r != io_success) return r;
    if (kind == 7) return DT7DeviceIO().write_device(device, s);
    return io_success;
}

// Plain functions of the device, because the step rows take their condition in that form; the
// device-wide reads and writes call them directly too.
bool extended_scenes(const CDALIDevice& d) { return has(d, feature::extended_scenes); }
bool analogue(const CDALIDevice& d) { return has(d, feature::analogue); }

// The order matters: bank 0 brings the channel count that sizes the bank-2 read, and bank 2 brings
// the operating mode by which the last step chooses between DT6, DT7 and DT8.
constexpr std::array<step_row<settings_t>, 5> dimmer_reads{{
    {"Reading device specific settings", read_device_specific_settings},
    {"Reading shared settings", read_shared_settings},
    {"Reading extended scenes settings", read_extended_scenes_settings, extended_scenes},
    {"Reading analog settings", read_analog_settings, analogue},
    {"Reading Device Type settings", read_device_type_settings},
}};
constexpr std::array<step_row<settings_t>, 4> dimmer_writes{{
    {"Writing dali parameters", write_dali_parameters},
    {"Writing common device parameters", write_common_device_parameters},
    {"Writing extended scenes settings", write_extended_scenes_settings, extended_scenes},
    {"Writing Device Type settings", write_device_type_settings},
}};

// The product codes of bank 0 cell 140 and their channel counts.
struct product_channels {
    uint8_t code;
    uint8_t channels;
};
constexpr product_channels product_channel_table[] = {
    {11, 1},  {15, 1},  {21, 1},  {34, 1},  {61, 1},  {78, 1},  {79, 1},  {80, 1},  {101, 1}, {105, 1}, {108, 1},
    {110, 1}, {139, 1}, {142, 1}, {253, 1}, {254, 1}, {12, 2},  {16, 2},  {22, 2},  {35, 2},  {62, 2},  {102, 2},
    {109, 2}, {111, 2}, {140, 2}, {250, 2}, {13, 3},  {23, 3},  {36, 3},  {103, 3}, {107, 3}, {251, 3}, {14, 4},
    {24, 4},  {37, 4},  {104, 4}, {133, 4}, {252, 4},
};

// Hands the shared pointer back through keep, which the caller must hold for as long as it uses
// the raw pointer. Null means missing settings or another class.
settings_t* device_dimmer_settings(CDALIDevice& device, std::shared_ptr<BaseDeviceSettings>& keep)
{
    keep = device.settings;
    return dynamic_cast<settings_t*>(keep.get());
}

}  // namespace

// ---------------------------------------------------------------- shared answers

uint8_t get_led_dimmer_channel_count(const CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    if (!s) return 0;
    const base_memory_bank& b0 = *s->bank0;
    // The count reported by the device outranks the product table and is returned as it stands,
    // even when it is 0.
    if (b0.cells[DALI2LedDimmerBank0::channel_count_cell].has_value())
        return b0.cells[DALI2LedDimmerBank0::channel_count_cell].value();
    std::optional<uint8_t> code;
    if (device.is_valid(device_valid::product_code)) code = device.product_code;
    // The code from bank 0 replaces the one in the device record when both are known. Code 35, for
    // example, leads to two channels.
    if (b0.cells[DALI2LedDimmerBank0::product_code_cell].has_value())
        code = b0.cells[DALI2LedDimmerBank0::product_code_cell].value();
    // Code 0 is treated like no code at all.
    if (code && *code)
        for (const product_channels& p : product_channel_table)
            if (p.code == *code) return p.channels;
    // The catalogue's article lists are not carried by this tree: unknown.
    return 0;
}

uint8_t get_led_dimmer_logical_channel_count(const CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    if (!s) return 0;
    // In these modes several outputs act together: a four-channel driver counts as one channel in
    // the colour mode and as two in colour_dim. With another mode, or none known, the count of
    // physical outputs applies.
    if (const optional_byte mode = s->bank2->cells[4]; mode.has_value()) {
        switch (mode.value()) {
        case dimmer_mode::colour:
        case dimmer_mode::dim_to_warm: return 1;
        case dimmer_mode::colour_dim:
        case dimmer_mode::two_colour: return 2;
        default: break;
        }
    }
    return get_led_dimmer_channel_count(device);
}

int get_led_dimmer_device_kind(const CDALIDevice& device)
{
    if (!device.has_device_type_list()) {
        // Without a type list only this service can tell a colour-temperature device from a plain
        // LED one. It may be unset and is tested before the call; the answer is then 6.
        const auto& cw_ww = name_services().is_cw_ww_device;
        return cw_ww && cw_ww(device) ? 8 : 6;
    }
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    // A known mode outranks the type list: a device that lists type 8 but runs in a mode outside
    // the three cases is still kind 6. The list decides only while cell 4 is unknown, with 8
    // preferred to 7.
    if (const auto* s = dynamic_cast<const settings_t*>(keep.get()); s && s->bank2->cells[4].has_value()) {
        switch (s->bank2->cells[4].value()) {
        case dimmer_mode::switching: return 7;
        case dimmer_mode::colour: return 8;
        case dimmer_mode::levels_only: return 4;
        default: return 6;
        }
    }
    if (device.supports_device_type(8)) return 8;
    if (device.supports_device_type(7)) return 7;
    return 6;
}

// ---------------------------------------------------------------- the class

DALI2LedDimmersIO::DALI2LedDimmersIO() : dali2_gear_family_io({}, dimmer_reads, {}, dimmer_writes) {}

io_results_t DALI2LedDimmersIO::read_device(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = device_dimmer_settings(device, keep);
    if (!s) return io_wrong_settings;
    // Bit 0 demands that bank-0 ranges already held be asked again. It is taken before the base
    // read, which works on the same settings.
    const bool forced = s->validity.test(0);
    bool read_something = false, partial = false;
    // Sets one of the two flags and never clears either: success means something was read, failure
    // means the result can be at best partial.
    const auto mark = [&](bool ok) { (ok ? read_something : partial) = true; };

    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    // Only a missing device ends the read here; after other failures the dimmer's own banks are
    // still tried.
    if (base == io_device_missing) return io_device_missing;
    if (is_io_success(base)) read_something = true;
    if (base == io_partial) partial = true;

    DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
    std::vector<bank_location> ranges{{0, 2, 25}, {0, 132, 33}, {0, 165, 5}};
    for (const bank_location& at : missing_bank0_model_part(device, b0, forced)) ranges.push_back(at);
    for (const bank_location& at : ranges) {
        if (!forced && all_present(b0, at.cell, at.size)) continue;
        // Each range is a read of its own, so one that fails costs only its own cells.
        mark(read_into(device, b0, {at}));
    }

    const std::optional<base_memory_bank> bank2 = read_bank2(device, *s);
    // The mode and the channel cells come from bank 2, so without it the read cannot go on. The
    // validity bits are left alone on this way out, and a forced read stays due.
    if (!bank2) return io_not_supported;
    s->bank2->merge_present_cells(*bank2);

    // Determined only after the merge above, because the mode in cell 4 decides it.
    const int kind = get_led_dimmer_device_kind(device);
    io_results_t part = io_not_applicable;
    if (kind == 8) {
        part = DT8DeviceIO().read_device_specific(device);
    } else {
        s->reset_dt8_settings();
        const io_results_t levels = read_levels(device, *s);
        mark(is_io_success(levels));
        if (levels == io_partial || levels == io_not_supported) partial = true;
        if (kind == 6) part = read_dt6_parameters(device, *s);
        if (kind == 7) part = DT7DeviceIO().read_device(device);
    }
    if (part == io_device_missing) return io_device_missing;
    if (is_io_success(part)) read_something = true;
    if (part == io_partial || part == io_not_supported) partial = true;

    if (!read_something) return io_device_missing;
    // Reached only when something was read, partial results included; from here on the bank-0
    // ranges are asked only where cells are missing.
    s->validity.reset(0);
    s->validity.set(10);
    return partial ? io_partial : io_success;
}

io_results_t DALI2LedDimmersIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    // Every part counts: a failure is never reported as a written device.
    io_results_t r = BaseDALI2DeviceIO::write_device(device, settings);
    // A failed base write ends the operation before any of the dimmer's own parts go out.
    if (is_io_failure(r)) return r;
    const int kind = get_led_dimmer_device_kind(device);
    const io_results_t part = kind == 8 ? DT8DeviceIO().write_device_specific(device, *s) : write_levels(device, *s);
    // Failures of the levels, DT7 and DT8 parts are all reported as io_command_failed. What was
    // written before them stays in the device, as there is no way back to the earlier values here.
    if (is_io_failure(part)) return io_command_failed;
    accumulate_io_result(r, part);
    if (kind == 7) {
        const io_results_t dt7 = DT7DeviceIO().write_device(device, *s);
        if (is_io_failure(dt7)) return io_command_failed;
        accumulate_io_result(r, dt7);
    }
    const io_results_t common = write_common_device_parameters(device, *s);
    if (is_io_failure(common)) return common;
    // The extended scenes the page holds go out with the rest: a Write that
    // left them unsent would still count as done.
    if (extended_scenes(device)) {
        const io_results_t scenes = write_extended_scenes_settings(device, *s);
        if (is_io_failure(scenes)) return scenes;
        return combine_io_results({r, common, scenes});
    }
    return combine_io_results({r, common});
}

namespace {

// What the sliders of the driver's device tab show of each of its units
// with an address of its own: its actual level and, in the colour mode,
// the colour temperature limits and the colour it reports. The further
// units answer at their own addresses, which the read of the device alone
// never asks; a unit that does not answer is shown without its values and
// fails nothing else of the read.
void read_unit_values(CDALIDevice& device, const optional_byte& mode)
{
    // An unknown mode counts as not being the colour mode, so then only the actual level is asked.
    const bool colour = mode.has_value() && mode.value() == dimmer_mode::colour;
    for (const device_ptr& unit : device.get_all_device_parts()) {
        // Short addresses run from 0 to 63, so a higher value means that the unit has no address
        // to ask. Units with settings of another class are passed over as well.
        if (!unit || unit->short_address >= 64 || !dynamic_cast<settings_t*>(unit->settings.get())) continue;
        try {
            if (colour) {
                // The colour values of the device itself were read by the caller just before this,
                // so only the further units need it; the level and colour are then asked of every
                // unit.
                if (unit.get() != &device) DT8DeviceIO().read_device_extended(*unit);
                DT8DeviceIO::read_actual_level_and_colour(*unit);
            } else if (const auto level = query(*unit, op::query_actual_level)) {
                unit->actual_level = *level;
                unit->set_valid(device_valid::actual_level);
            } else {
                unit->validity.reset(0);  // bit 0: the actual level
            }
        } catch (const DALIOperationAborted&) {
            throw;  // the user's abort ends the whole read
        } catch (const std::exception&) {
            // Only this unit's level mark is withdrawn, and the loop goes on with the next unit.
            unit->validity.reset(0);
        }
    }
}

}  // namespace

io_results_t DALI2LedDimmersIO::read_device_extended(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = device_dimmer_settings(device, keep);
    if (!s) return io_wrong_settings;
    const bool forced = s->validity.test(0);
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);

    DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
    std::vector<bank_location> cells;
    // If cells 24 to 26 are complete and no full read is demanded, only a gap in 165 to 169 is
    // asked; otherwise both ranges are.
    if (!forced && all_present(b0, 24, 3)) {
        if (!all_present(b0, 165, 5)) cells.push_back({0, 165, 5});
    } else {
        cells.push_back({0, 24, 3});
        cells.push_back({0, 165, 5});
    }
    for (const bank_location& at : missing_bank0_model_part(device, b0, forced)) cells.push_back(at);
    // Stays io_not_applicable when everything is held or lies beyond the bank's end, so that an
    // unneeded read does not count as a failure.
    io_results_t bank0 = io_not_applicable;
    if (!cells.empty()) {
        // Cells above the last accessible location are not there to ask.
        if (b0.cells[0].has_value()) {
            // The same cut as in within_bank, applied to the whole list; a list that becomes empty
            // leads to no read at all.
            const unsigned last = b0.cells[0].value();
            std::vector<bank_location> kept;
            for (bank_location at : cells) {
                if (at.cell > last) continue;
                at.size = static_cast<uint8_t>(std::min<unsigned>(at.size, last - at.cell + 1));
                kept.push_back(at);
            }
            cells = std::move(kept);
        }
        bank0 = cells.empty() ? io_not_applicable : read_into(device, b0, cells) ? io_success : io_not_supported;
    }
    const std::optional<base_memory_bank> bank2 = read_bank2(device, *s);
    // The choice of table below depends on the mode in bank 2, so there is nothing to choose by
    // without it.
    if (!bank2) return io_not_supported;
    s->bank2->merge_present_cells(*bank2);

    io_results_t table = io_not_applicable;
    const optional_byte mode = s->bank2->cells[4];
    if (mode.has_value() && mode.value() == dimmer_mode::colour) {
        table = DT8DeviceIO().read_device_extended(device);
    } else if (mode.has_value() && (mode.value() == dimmer_mode::colour_dim || mode.value() == dimmer_mode::dim_to_warm)) {
        // The two tables have different classes, and the cast gives both branches the common base
        // type that the conditional needs.
        base_memory_bank& image = mode.value() == dimmer_mode::colour_dim ? static_cast<base_memory_bank&>(*s->bank3)
                                                                          : *s->bank5;
        // Only a table with a gap is read here. The single actions read_color_dim_table and
        // read_vor2ezir_table ask for it every time.
        if (!all_present(image, table_first, table_count))
            table = read_into(device, image, {{image.bank_number(), table_first, table_count}}) ? io_success
                                                                                                : io_device_missing;
    }
    const io_results_t analog = analogue(device) ? read_analog_settings(device, *s) : io_not_applicable;
    // Runs last and returns nothing: units that do not answer leave the combined result unchanged.
    read_unit_values(device, mode);
    return combine_io_results({base, bank0, table, analog});
}

io_results_t DALI2LedDimmersIO::write_device_extended(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    const io_results_t common = write_common_device_parameters(device, *s);
    if (is_io_failure(common)) return common;
    io_results_t table = io_not_applicable;
    // The mode comes from the settings handed in. Without one, or in any other mode, no table is
    // sent and the common parameters alone decide the result.
    const optional_byte mode = s->bank2->cells[4];
    if (mode.has_value() && (mode.value() == dimmer_mode::dim_to_warm || mode.value() == dimmer_mode::colour_dim)) {
        // The table of the mode the dimmer runs in (colour dimming: bank 3, dim to warm: bank 5).
        settings_t* held = held_of(device, *s);
        const bool warm = mode.value() == dimmer_mode::dim_to_warm;
        const std::array<bank_field, 1> cells{{{warm ? vor2ezir_bank : colour_dim_bank, table_first, table_count, {}}}};
        base_memory_bank* held_table =
            held ? (warm ? static_cast<base_memory_bank*>(held->bank5.get()) : held->bank3.get()) : nullptr;
        table = write_fields(device, cells, held_table, warm ? static_cast<base_memory_bank&>(*s->bank5) : *s->bank3);
        if (is_io_failure(table)) return table;
    }
    return combine_io_results({common, table});
}

bool DALI2LedDimmersIO::needs_read(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = device_dimmer_settings(device, keep);
    // Settings of another class, a demanded full read or a gap in the base part settle the answer
    // at once. The tests that follow look for gaps in what is held, from the cheapest image on.
    if (!s || s->validity.test(0) || BaseDALI2DeviceIO::needs_read(device)) return true;
    const base_memory_bank& b0 = *s->bank0;
    if (!all_present(b0, 132, 15)) return true;
    // The article text: complete up to its terminator.
    unsigned last = 147;
    // Finds the last cell of the text in 147 to 162. With characters in 147 to 149 and 0 in 150,
    // last is 149 and the test below wants the terminator in 150. If 147 is missing, last stays
    // there and the next test asks for a read; a text that fills all sixteen cells needs no
    // terminator.
    for (unsigned c = 147; c <= 162 && b0.cells[c].has_value() && b0.cells[c].value() != 0; ++c) last = c;
    if (!b0.cells[last].has_value()) return true;
    if (last != 162 && (!b0.cells[last + 1].has_value() || b0.cells[last + 1].value() != 0)) return true;
    if (!all_present(b0, 163, 2) || !all_present(b0, 165, 5)) return true;
    if (!missing_bank0_model_part(device, b0, false).empty()) return true;
    // An unknown channel count is 0 here, so absent channel cells do not demand a read by
    // themselves, although read_bank2 assumes four channels when bank 0 holds no count.
    for (const bank_location& at : shared_bank2_cells(device, get_led_dimmer_channel_count(device), *s->bank2))
        if (!all_present(*s->bank2, at.cell, at.size)) return true;
    // The runs are cells 9 and 10 for the power-on and system-failure levels and 30 to 45 for the
    // scenes.
    if (!s->has_parameters(cell::power_on, 2) || !s->has_parameters(cell::scenes, 16)) return true;
    // Each kind adds the part its read fills; kind 4 has nothing beyond the levels.
    switch (get_led_dimmer_device_kind(device)) {
    case 6: return !s->has_parameters(cell::dt6, 8);
    case 7: return DT7DeviceIO().needs_read(device);
    case 8: return DT8DeviceIO().needs_read(device);
    default: return false;
    }
}

bool DALI2LedDimmersIO::needs_extended_read(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = device_dimmer_settings(device, keep);
    if (!s || s->validity.test(0) || BaseDALI2DeviceIO::needs_read(device)) return true;
    const base_memory_bank& b0 = *s->bank0;
    // Cells 24 to 26 and 165 to 169 are the ranges read_device_extended asks for itself.
    if (!all_present(b0, 24, 3) || !all_present(b0, 165, 5)) return true;
    if (is_extended_led_dimmer_model(device) && !is_469_or_470(device) &&
        !all_present(b0, 178, static_cast<unsigned>(device.extype() & 0xFF)))
        return true;
    if (has(device, feature::pwm_range))
        for (const bank_location& at : within_bank(b0, {{0, 177, 8}}))
            if (!all_present(b0, at.cell, at.size)) return true;
    if (is_469_or_470(device) && b0.cells[0].has_value() && b0.cells[0].value() > 179 && !all_present(b0, 178, 3))
        return true;
    for (const bank_location& at : shared_bank2_cells(device, get_led_dimmer_channel_count(device), *s->bank2))
        if (!all_present(*s->bank2, at.cell, at.size)) return true;
    // Only the table of the held mode is demanded; with an unknown mode neither is.
    const optional_byte mode = s->bank2->cells[4];
    if (mode.has_value() && mode.value() == dimmer_mode::colour_dim && !all_present(*s->bank3, table_first, table_count))
        return true;
    if (mode.has_value() && mode.value() == dimmer_mode::dim_to_warm && !all_present(*s->bank5, table_first, table_count))
        return true;
    return false;
}

// ---------------------------------------------------------------- single actions

bool DALI2LedDimmersIO::set_operating_mode(CDALIDevice& device, uint8_t mode, std::chrono::milliseconds settle)
{
    try {
        std::shared_ptr<BaseDeviceSettings> keep;
        settings_t* s = device_dimmer_settings(device, keep);
        if (!s) return false;
        if (!command(device, op::set_operating_mode, 0, mode, true)) return false;
        // Nothing is asked of the driver until the time chosen by the caller has passed.
        std::this_thread::sleep_for(settle);
        // Must come before the count is taken, because get_led_dimmer_logical_channel_count looks
        // at this cell. After a switch to colour, a four-channel driver then counts as one
        // channel.
        s->bank2->cells[4] = mode;
        if (mode != dimmer_mode::colour) s->reset_dt8_settings();
        const uint8_t count = get_led_dimmer_logical_channel_count(device);

        // Read back from an address that still answers after the change.
        std::optional<uint8_t> address;
        // If the new count reaches device.features, this device's own address is used. Otherwise
        // the first assigned address among the channel cells from 33 on, as held from before the
        // change, is taken.
        if (count >= device.features) {
            address = device.short_address;
        } else {
            for (unsigned i = 0; i < count && i < 8 && !address; ++i) {
                const optional_byte entry = s->bank2->cells[33 + i];
                // 0xFF marks a channel without an address. Otherwise the address sits above bit 0,
                // so an entry of 0x0B means short address 5.
                if (entry.has_value() && entry.value() != 0xFF)
                    address = static_cast<uint8_t>((entry.value() >> 1) & 0x3F);
            }
        }
        // The command itself was accepted, so the action counts as done even when there is no
        // address or network for the read-back; the part count is then left as it was.
        if (!address || *address >= 64 || !device.get_network()) return true;
        // The channel that owns the address reads it back (this device itself, or a sibling part).
        CDALIDevice* reader = device.short_address == *address ? &device : nullptr;
        if (!reader)
            for (const device_ptr& part : device.get_all_device_parts())
                if (part && part->short_address == *address && part->device_class == device.device_class)
                    reader = part.get();
        // Read through the part that owns the address, but merged into the settings of the device
        // the action was started on.
        const std::optional<base_memory_bank> image =
            reader ? read_fresh(*reader, settings_bank, {{2, 5, 1}, {2, 33, 4}}) : std::nullopt;
        if (image) s->bank2->merge_present_cells(*image);
        const optional_byte enabled = image ? image->cells[5] : optional_byte{};
        // Cell 5 holds one bit per enabled part, so 0x03 gives 2. If the read succeeded without
        // that cell the number is 0, and without any read-back the count expected from the mode is
        // used.
        device.set_extype(image ? (enabled.has_value() ? std::popcount(enabled.value()) : 0) : count);
        device.set_valid(device_valid::part_count);
        return true;
    } catch (const std::exception&) {
        return false;  // the user's abort included: the page is told the action failed
    }
}

bool DALI2LedDimmersIO::set_output_mode(CDALIDevice& device, uint8_t mode)
{
    try {
        std::shared_ptr<BaseDeviceSettings> keep;
        settings_t* s = device_dimmer_settings(device, keep);
        if (!s || !device.get_network()) return false;
        bank_transaction transaction(device);
        if (!transaction.addressable()) return false;
        // Written from a separate image, so the held settings change only after the read-back has
        // confirmed the mode.
        base_memory_bank image(settings_bank);
        image.cells[14] = mode;
        if (transaction.write_cells(image, {{settings_bank, 14, 1}}) != io_success) return false;
        const std::optional<base_memory_bank> back = read_fresh(device, settings_bank, {{settings_bank, 14, 1}});
        // A cell without an answer compares unequal to the mode, so silence fails the action just
        // as a different value does.
        if (!back || back->cells[14] != optional_byte(mode)) return false;
        s->bank2->cells[14] = mode;
        return true;
    } catch (const DALIOperationAborted&) {
        // A stop by the user is no failed write: it reaches the caller.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// QUERY OPERATING MODE into cell 4 and the channel count of bank 0.
std::optional<uint8_t> mode_and_channels(CDALIDevice& device, settings_t& s)
{
    const auto mode = query(device, op::query_operating_mode);
    if (!mode) return std::nullopt;
    // Kept as a parameter cell, from where read_channel_calibration takes it; cell 4 of the bank-2
    // image is not touched here.
    s.set_parameter(4, *mode);
    DALI2LedDimmerBank0& b0 = s.get_led_dimmer_bank0();
    // The count is asked only while it is unknown, so repeated calls cost one query each.
    if (!b0.cells[DALI2LedDimmerBank0::channel_count_cell].has_value() &&
        !read_into(device, b0, {{0, DALI2LedDimmerBank0::channel_count_cell, 2}}))
        return std::nullopt;
    const optional_byte n = b0.cells[DALI2LedDimmerBank0::channel_count_cell];
    // A read that succeeds can still leave this cell unanswered, hence the second test.
    if (!n.has_value()) return std::nullopt;
    return n.value();
}

// Copies only cells from first on, so the lower ones keep what the target holds even if the image
// has values for them.
void merge_from(base_memory_bank& target, const base_memory_bank& image, unsigned first)
{
    for (unsigned c = first; c < memory_bank_cells; ++c)
        if (image.cells[c].has_value()) target.cells[c] = image.cells[c];
}

}  // namespace

bool DALI2LedDimmersIO::read_mode_state(CDALIDevice& device)
{
    try {
        std::shared_ptr<BaseDeviceSettings> keep;
        settings_t* s = device_dimmer_settings(device, keep);
        if (!s) return false;
        const auto n = mode_and_channels(device, *s);
        if (!n) return false;
        // For three channels this asks for cells 4 and 5, 25 to 27 and 33 to 35.
        const auto image = read_fresh(device, settings_bank, {{2, 4, 2}, {2, 25, *n}, {2, 33, *n}});
        if (!image) return false;
        merge_from(*s->bank2, *image, 4);
        return true;
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort ends the caller's action as an abort
    } catch (const std::exception&) {
        return false;
    }
}

bool DALI2LedDimmersIO::read_channel_calibration(CDALIDevice& device)
{
    try {
        std::shared_ptr<BaseDeviceSettings> keep;
        settings_t* s = device_dimmer_settings(device, keep);
        if (!s) return false;
        const auto n = mode_and_channels(device, *s);
        if (!n) return false;
        const uint8_t mode = s->get_parameter(4);
        const auto image = read_fresh(device, settings_bank, {{2, 4, 2}, {2, 33, *n}});
        if (!image) return false;
        // Starts one cell higher than in read_mode_state, so bank-2 cell 4 keeps its held value
        // although it was read along; the mode used below is the queried one.
        merge_from(*s->bank2, *image, 5);
        // Each channel takes eight cells from cell 3 on: four channels make 32 cells, 3 to 34.
        const auto calibration =
            read_fresh(device, calibration_bank, {{calibration_bank, 3, static_cast<uint8_t>(8 * *n)}});
        if (!calibration) return false;
        merge_from(*s->bank9, *calibration, 3);
        for (const device_ptr& part : device.get_all_device_parts()) {
            if (!part) continue;
            const std::shared_ptr<BaseDeviceSettings> part_keep = part->settings;
            auto* other = dynamic_cast<settings_t*>(part_keep.get());
            // An absent part is skipped, but one with settings of another class fails the action,
            // since its levels would have no place to go. Bank values merged before that stay.
            if (!other) return false;
            if (query_cell(*part, *other, op::query_min_level, cell::min_level) != io_success) return false;
            if (query_cell(*part, *other, op::query_max_level, cell::max_level) != io_success) return false;
        }
        if (mode == dimmer_mode::colour && *n == 2) {
            DALIDT8_DeviceSettings* colour = s->get_or_create_dt8();
            const auto coolest = DT8DeviceIO::query_colour_value_16(device, 129);
            const auto warmest = DT8DeviceIO::query_colour_value_16(device, 131);
            // A value takes two cells, low byte first: 153 is stored as 0x99 and 0x00. Without an
            // answer both cells are cleared, so neither half of an older limit is left behind.
            const auto store = [&](size_t at, const std::optional<uint16_t>& v) {
                if (v) {
                    colour->parameters.set_u16_le(at, *v);
                } else {
                    colour->clear_cell(at);
                    colour->clear_cell(at + 1);
                }
            };
            store(DALIDT8_DeviceSettings::tc_physical_coolest, coolest);
            store(DALIDT8_DeviceSettings::tc_physical_warmest, warmest);
        }
        return true;
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort ends the caller's action as an abort
    } catch (const std::exception&) {
        return false;
    }
}

io_results_t DALI2LedDimmersIO::read_analog_config(CDALIDevice& device, DALI2DimmerDeviceSettings& s)
{
    return analogue(device) ? read_analog_settings(device, s) : io_not_applicable;
}

bool DALI2LedDimmersIO::write_analog_channel_config(CDALIDevice& device, DALI2DimmerDeviceSettings& settings,
                                                   unsigned channel, std::chrono::milliseconds settle)
{
    try {
        if (!analogue(device) || channel > 1) return false;
        // Channel 0 starts at cell 3 and channel 1 at cell 19, the places read_analog_settings
        // reads.
        const uint8_t first = static_cast<uint8_t>(3 + 16 * channel);
        bank_transaction transaction(device);
        if (!transaction.addressable()) return false;
        base_memory_bank image(analogue_bank);
        // Only this channel's three cells are copied, so the other channel's settings are never
        // sent. The image also keeps the sent values for the comparison below.
        for (unsigned c = first; c < first + 3u; ++c) image.cells[c] = settings.bank11->cells[c];
        if (transaction.write_cells(image, {{analogue_bank, first, 3}}) != io_success) return false;
        std::this_thread::sleep_for(settle);
        std::shared_ptr<BaseDeviceSettings> keep;
        settings_t* held = device_dimmer_settings(device, keep);
        // The read-back goes into the device's own settings, which may be the object passed in.
        // The comparison therefore uses image, which the read cannot overwrite.
        if (!held || read_analog_settings(device, *held) != io_success) return false;
        // An absent cell counts as 0 on both sides, so a cell that was never set matches a device
        // that reports 0.
        for (unsigned c = first; c < first + 3u; ++c)
            if (held->bank11->cells[c].value_or(0) != image.cells[c].value_or(0)) return false;
        return true;
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort goes to whoever runs the action
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Asks for the whole table whatever is held already. Cells that do not answer keep their values,
// and a failed read leaves the image unchanged.
io_results_t read_table(CDALIDevice& device, bool vor2ezir)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = device_dimmer_settings(device, keep);
    if (!s) return io_wrong_settings;
    base_memory_bank& image = vor2ezir ? static_cast<base_memory_bank&>(*s->bank5) : *s->bank3;
    return read_into(device, image, {{image.bank_number(), table_first, table_count}}) ? io_success
                                                                                        : io_device_missing;
}
}  // namespace

io_results_t DALI2LedDimmersIO::read_color_dim_table(CDALIDevice& device) { return read_table(device, false); }
io_results_t DALI2LedDimmersIO::read_vor2ezir_table(CDALIDevice& device) { return read_table(device, true); }

bool DALI2LedDimmersIO::store_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, command_bank, wait);
}

// ---------------------------------------------------------------- services

void install_dali2_dimmer_services()
{
    settings_family family = family_of<settings_t>();
    family.member_bank = [](BaseDeviceSettings& s, uint8_t bank) -> DALI2MemoryBank* {
        auto* d = dynamic_cast<settings_t*>(&s);
        return d ? d->member_bank(bank) : nullptr;
    };
    family.extension_settings = [](BaseDeviceSettings& s, uint8_t type, bool create) -> BaseDeviceSettings* {
        auto* d = dynamic_cast<settings_t*>(&s);
        if (!d) return nullptr;
        // With create set, missing extension settings are made on the spot; otherwise the caller
        // gets only what exists. The cast gives both branches one pointer type.
        if (type == DT7_DeviceSettings::device_type)
            return create ? static_cast<BaseDeviceSettings*>(d->get_or_create_dt7()) : d->get_dt7_settings();
        if (type == DALIDT8_DeviceSettings::device_type)
            return create ? static_cast<BaseDeviceSettings*>(d->get_or_create_dt8()) : d->get_dt8_settings();
        return nullptr;
    };
    settings_families().add("DALI2DimmerDeviceSettings", std::move(family));
    tree_services().forget_dimmer_part_cells = [](CDALIDevice& d) { forget_dimmer_part_cells(d.settings.get()); };
    // The channels of one dimmer are one memory for banks 2, 3, 5, 9 and
    // 11: the parts' settings hold the same images. Other composites stay
    // with whoever shared them before.
    tree_services().share_settings = [other = tree_services().share_settings](CDALIDevice& target,
                                                                              const CDALIDevice& source) {
        // Only a pair of dimmers is handled here; if either side has another class, both are left
        // to the earlier handler.
        auto* into = dynamic_cast<settings_t*>(target.settings.get());
        const auto* from = dynamic_cast<const settings_t*>(source.settings.get());
        if (into && from) {
            // Two devices on one settings object already share everything.
            if (into == from) return;
            // These members are shared pointers, so after the assignment a value stored through
            // one part is seen by the others. bank0 and bank10 are not taken over and remain each
            // part's own.
            into->bank2 = from->bank2;
            into->bank3 = from->bank3;
            into->bank5 = from->bank5;
            into->bank9 = from->bank9;
            into->bank11 = from->bank11;
            return;
        }
        // other was captured before the assignment took effect, so it is the handler installed
        // earlier and not this one; it may be unset.
        if (other) other(target, source);
    };
    adapter_services().dimmer_output_count = [](const CDALIDevice& d) { return get_led_dimmer_logical_channel_count(d); };
    adapter_services().store_reset_defaults = [other = adapter_services().store_reset_defaults](
                                                  CDALIDevice& d, const std::string& family) {
        // Only this family name is answered here. Other names go to the earlier handler, and
        // without one the answer is false.
        if (family == "DALI2DimmerDeviceSettings") return store_led_driver_reset_defaults(d);
        return other ? other(d, family) : false;
    };
}

bool store_led_driver_reset_defaults(CDALIDevice& device)
{
    // The driver does the store while its bank 7 is open.
    return DALI2LedDimmersIO::store_parameters_as_defaults(device, std::chrono::milliseconds(1100));
}
