// The bus expander: tables of its level queries and stores and of its bank-3
// cells, walked with the shared gear family walks.

#include "configurator/io/gear/bus_expander_io.h"

#include <algorithm>
#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear_io.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/expander_settings.h"

using namespace gear_family;
using es = Expander_DeviceSettings;

namespace {

constexpr uint8_t expander_bank = 3;

// One level of the settings: where it is kept and the bit that says it is known.
struct level_row {
    uint8_t query;
    uint8_t store;  // 0: read only
    uint8_t es::*field;
    unsigned bit;
    bool counts;  // an answer or its absence shows in the read's result
};
constexpr std::array<level_row, 5> level_rows{{
    {154, 0, &es::phys_min_level, es::phys_min_level_bit, false},
    {162, 43, &es::min_level, es::min_level_bit, false},
    {161, 42, &es::max_level, es::max_level_bit, false},
    {163, 45, &es::power_on_level, es::power_on_level_bit, true},
    {164, 44, &es::system_failure_level, es::system_failure_level_bit, true},
}};
constexpr uint8_t query_fade = 165;
constexpr uint8_t store_fade_time = 46;
constexpr uint8_t store_fade_rate = 47;
constexpr uint8_t query_scene_level = 176;
constexpr uint8_t store_scene = 64;
constexpr uint8_t remove_from_scene = 80;

// The bank-3 cells: index into the settings' byte vector, its bit, and the
// catalogue feature without which the device does not have it.
struct bank_row {
    uint8_t cell;
    unsigned bit;
    int feature;
};
constexpr std::array<bank_row, 3> bank_rows{{
    {es::primary_failure_mode_index, es::primary_failure_mode_bit, 93},
    {es::last_dap_repeat_index, es::last_dap_repeat_bit, 94},
    {es::disable_broadcast_arc_index, es::disable_broadcast_arc_bit, 95},
}};

std::optional<uint8_t> known(const es& s, unsigned bit, uint8_t es::*field)
{
    if (!s.validity.test(bit)) return std::nullopt;
    return s.*field;
}

}  // namespace

io_results_t DALIExpanderIO::read_device_specific(CDALIDevice& device)
{
    bool answered = false, failed = false;
    if ((device.image_index & 3) && !device.ident_read) (device.read_identification() ? answered : failed) = true;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<es*>(keep.get());
    if (!s) return io_wrong_settings;

    if (const auto groups = io_bus::read_device_groups(device)) {
        s->groups = static_cast<uint16_t>(*groups);
        s->validity.set(es::groups_bit);
    } else {
        s->validity.reset(es::groups_bit);
    }
    for (const level_row& row : level_rows) {
        const auto v = query(device, row.query);
        if (v) s->*row.field = *v;
        s->validity.set(row.bit, v.has_value());
        if (row.counts) (v ? answered : failed) = true;
        if (row.query == 161) {  // the fade byte follows MAX LEVEL, as the gear lists them
            const auto fade = query(device, query_fade);
            if (fade) {
                s->fade_time = static_cast<uint8_t>(*fade >> 4);
                s->fade_rate = static_cast<uint8_t>(*fade & 0x0F);
            }
            s->validity.set(es::fade_time_bit, fade.has_value());
            s->validity.set(es::fade_rate_bit, fade.has_value());
        }
    }
    s->validity.set(es::scenes_bit);
    for (uint8_t n = 0; n < 16; ++n) {
        const auto level = query(device, static_cast<uint8_t>(query_scene_level + n));
        if (!level) {
            s->validity.reset(es::scenes_bit);
            failed = true;
            break;
        }
        s->scene_levels[n] = *level;
        answered = true;
    }

    static const std::array<bank_field, 1> field{{{expander_bank, 4, 4, {}}}};
    base_memory_bank bank(expander_bank);
    if (read_bank_fields(device, field, bank) != io_success) {
        for (const bank_row& row : bank_rows) s->validity.reset(row.bit);
        failed = true;
    } else {
        for (const bank_row& row : bank_rows) {
            const optional_byte v = bank.cells[row.cell];
            if (v.has_value())
                s->set_bank_byte(row.cell, v.value());
            else
                s->validity.reset(row.bit);
            if (row.cell == es::primary_failure_mode_index) (v.has_value() ? answered : failed) = true;
        }
    }
    if (!answered) return io_not_supported;
    return failed ? io_partial : io_success;
}

io_results_t DALIExpanderIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<es*>(&settings);
    if (!s) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    es* held = keep.get() == &settings ? nullptr : dynamic_cast<es*>(keep.get());
    // A value goes out whenever it is known, whatever the device's settings
    // say: the device may have been reset or changed since it was read.
    const auto wanted = [&](unsigned bit, uint8_t es::*field) { return known(*s, bit, field); };
    const auto remember = [&](unsigned bit, uint8_t es::*field, uint8_t v) {
        if (!held) return;
        held->*field = v;
        held->validity.set(bit);
    };
    const auto send = [&](uint8_t opcode, uint8_t value) { return command(device, opcode, 0, value, true); };
    try {
        if (s->validity.test(es::scenes_bit)) {
            const bool held_scenes = held && held->validity.test(es::scenes_bit);
            for (uint8_t n = 0; n < 16; ++n) {
                const uint8_t level = s->scene_levels[n];
                // Never STORE DTR AS SCENE 255: that is what REMOVE FROM SCENE says.
                const bool ok = level == 255 ? command(device, static_cast<uint8_t>(remove_from_scene + n), 0,
                                                       std::nullopt, true)
                                             : send(static_cast<uint8_t>(store_scene + n), level);
                if (!ok) return io_command_failed;
                if (held_scenes) held->scene_levels[n] = level;
            }
        }
        // MIN and MAX in the order the gear's clamping keeps.
        const auto min = wanted(es::min_level_bit, &es::min_level);
        const auto max = wanted(es::max_level_bit, &es::max_level);
        if ((min || max) && !write_min_max_levels(device, min, max, send)) return io_command_failed;
        if (min) remember(es::min_level_bit, &es::min_level, *min);
        if (max) remember(es::max_level_bit, &es::max_level, *max);
        for (const level_row& row : level_rows) {
            if (!row.store || row.store == 42 || row.store == 43) continue;
            const auto v = wanted(row.bit, row.field);
            if (!v) continue;
            if (!send(row.store, *v)) return io_command_failed;
            remember(row.bit, row.field, *v);
        }
        // Fade time and rate go together, time first. A fade rate of 0
        // ("not app") is sent as 1: the gear knows rates 1..15 only.
        if (s->validity.test(es::fade_time_bit) && s->validity.test(es::fade_rate_bit)) {
            const uint8_t rate = s->fade_rate == 0 ? uint8_t{1} : std::min<uint8_t>(s->fade_rate, 15);
            if (!send(store_fade_time, s->fade_time) || !send(store_fade_rate, rate)) return io_command_failed;
            remember(es::fade_time_bit, &es::fade_time, s->fade_time);
            remember(es::fade_rate_bit, &es::fade_rate, rate);
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }

    // Bank 3: the cells the device has and the settings know.
    base_memory_bank edited(expander_bank), taken(expander_bank);
    std::vector<bank_field> fields;
    for (const bank_row& row : bank_rows) {
        const auto v = s->bank_byte(row.cell);
        if (!v || !s->validity.test(row.bit) || !device_supports_feature(&device, row.feature)) continue;
        edited.cells[row.cell] = *v;
        fields.push_back({expander_bank, row.cell, 1, {}});
    }
    if (fields.empty()) return io_success;
    const io_results_t r = write_bank_fields(device, fields, taken, edited);
    if (held)
        for (const bank_row& row : bank_rows)
            if (taken.cells[row.cell].has_value()) held->set_bank_byte(row.cell, taken.cells[row.cell].value());
    return r == io_not_applicable ? io_success : r;
}
