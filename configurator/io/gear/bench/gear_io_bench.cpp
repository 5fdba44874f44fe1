// Frames of each gear family's read and write on the simulated bus, beside
// the least its sequence needs: a read of a fresh device, a write of the
// settings just read (every known value goes out, as after any read), and
// a write with a few changed values. Send-twice frames count as the two
// frames the bus sees.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/bus_expander_io.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/gear/dt8_to_dt6_io.h"
#include "configurator/io/gear/dali2_0_10v_io.h"
#include "configurator/io/gear/dt6_dim_to_warm_io.h"
#include "configurator/io/gear/dali1_0_10v_io.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/io/gear/relay_module_io.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear/tests/dt_part_peer.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/io/gear/expander_mini_io.h"
#include "configurator/io/gear/jalousie_io.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/io/gear/vaveze_zazo_io.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/io/gear/zera_socket_io.h"
#include "configurator/io/gear/three_channel_0_10v_io.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_zera_socket.h"

namespace {

constexpr uint8_t sa = 4;

long bus_frames(const gear_test_bench& b)
{
    long n = 0;
    for (const recorded_frame& f : b.bus->sent) n += (f.flags & 0x20000) ? 2 : 1;
    return n;
}

struct figures {
    long read, unchanged, changed;
    double ms;
};

figures measure(gear_test_bench& b, const std::function<io_results_t()>& read,
                const std::function<void(BaseDALI2Gear_DeviceSettings&)>& change,
                const std::function<io_results_t()>& write)
{
    const auto start = std::chrono::steady_clock::now();
    figures f{};
    b.clear();
    if (!is_io_success(read())) std::printf("  (read failed)\n");
    f.read = bus_frames(b);
    b.edit_from_held();
    b.clear();
    write();
    f.unchanged = bus_frames(b);
    change(b.working());
    b.clear();
    if (write() != io_success) std::printf("  (write failed)\n");
    f.changed = bus_frames(b);
    f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return f;
}

void row(const char* family, const figures& f, long read_min, long changed_min)
{
    std::printf("%-34s %6ld %6ld %8ld %8ld %9ld %8ld %9.1f\n", family, f.read, read_min, f.unchanged, f.changed,
                changed_min, f.changed - changed_min, f.ms);
}


// The colour part's write as its sequence gives it, in the frames the bench
// counts (a DTR0 preset travels with its frame, the device-type enable with
// its command, a send-twice frame counts twice), for what the settings hold:
//   power-on and system-failure colour: the temporary colour (xy: x and y,
//     each DTR1 and its command, 4; Tc: DTR1 and the command, 2; RGBWAF:
//     DTR1, DTR2, SET TEMPORARY RGB DIMLEVEL, 3, and as much again for WAF
//     beyond three channels), then its STORE THE DTR AS ... LEVEL twice, 2;
//   each scene with a colour: the temporary colour and STORE THE DTR AS
//     SCENE twice; without one: REMOVE FROM SCENE twice, and STORE THE DTR
//     AS SCENE twice where a level other than MASK is known;
//   each Tc limit the part holds (a Tc-capable gear): DTR2, DTR1 and STORE
//     COLOUR TEMPERATURE TC LIMIT twice, 4.
long dt8_write_sequence(const BaseDALI2Gear_DeviceSettings& gear)
{
    const DALIDT8_DeviceSettings* dt8 = get_dt8_settings(const_cast<BaseDALI2Gear_DeviceSettings&>(gear));
    if (!dt8) return 0;
    const int channels = dt8->rgbwaf_channel_count();
    const auto colour = [&](uint8_t type) -> long {
        switch (type) {
        case 0x10: return 4;
        case 0x20: return 2;
        case 0x80: return channels > 3 ? 6 : 3;
        default: return 0;
        }
    };
    const auto slot_type = [&](bool has, uint8_t type) { return has && type != 0xFF ? type : dt8->get_preferred_colour_type(); };
    long n = 0;
    n += colour(slot_type(dt8->has_power_on_colour_type(), dt8->get_power_on_colour_type())) + 2;
    n += colour(slot_type(dt8->has_system_failure_colour_type(), dt8->get_system_failure_colour_type())) + 2;
    const dali_scenes_adapter scenes(const_cast<BaseDALI2Gear_DeviceSettings*>(&gear));
    for (uint8_t s = 0; s < 16; ++s) {
        const uint8_t type = dt8->get_scene_colour_type(s);
        const bool with_colour = dt8->has_scene_colour_type(s) && dt8->has_scene_colour_value(s) && type != 0xFF &&
                                 (type != 0x20 || dt8->get_scene_colour_word(s) != 0xFFFF);
        if (with_colour)
            n += colour(type) + 2;
        else
            n += 2 + (scenes.has_scene_level(s) && scenes.get_scene_level(s) != 255 ? 2 : 0);
    }
    if (dt8->supports_tc())
        for (const bool present : {dt8->has_tc_physical_coolest(), dt8->has_tc_physical_warmest(), dt8->has_tc_coolest(),
                                   dt8->has_tc_warmest()})
            n += present ? 4 : 0;
    return n;
}

// The family's own steps: the last `own` of its bound list (the framework's
// presence and group steps before them are the same for every family).
io_results_t run_own_steps(BaseDeviceIO& io, io_actions kind, CDALIDevice& device, size_t own)
{
    const std::vector<io_action> list = io.get_io_action_vector(kind, device);
    const std::vector<io_action> tail(list.end() - static_cast<std::ptrdiff_t>(std::min(own, list.size())), list.end());
    return gear_family::run_steps(tail);
}
}  // namespace

int main()
{
    std::printf("%-34s %6s %6s %8s %8s %9s %8s %9s\n", "family", "read", "min", "write=", "write+", "write+min",
                "extra", "ms");

    {  // Colour gear: Tc, xy and six RGBWAF channels; scenes kept in RGBWAF.
        auto owned = std::make_unique<SimMultiDT8Gear>();
        owned->set_short_address(sa);
        gear_test_bench b(std::move(owned), sa, {8});
        const auto f = measure(
            b, [&] { return DT8DeviceIO().read_device_specific(*b.device); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                // Two scene levels and the coolest limit.
                dali_scenes_adapter(&w).set_scene_level(1, 100);
                dali_scenes_adapter(&w).set_scene_level(2, 101);
                get_dt8_settings(w)->set_tc_coolest(160);
            },
            [&] { return DT8DeviceIO().write_device_specific(*b.device, *b.device->settings_backup); });
        // Read: 3 feature queries, RGBWAF control (this gear does not answer
        // it: its three attempts are the 2 frames above the minimum) and 6
        // assignments; per
        // scene, power-on, failure and actual level: the level, the report
        // type and 6 channels; 4 Tc limits of 2 frames.
        const long read_min = 3 + 1 + 6 + 19 * (1 + 1 + 6) + 4 * 2;
        // Write sends every value the part holds, changed or not: its minimum
        // is the whole sequence for what the read gave.
        row("DT8 colour (SimMultiDT8Gear)", f, read_min, dt8_write_sequence(b.working()));
    }
    {
        auto peer = std::make_unique<dt_part_peer>(sa, 5);
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->stores[228] = [](dt_part_peer& d, uint8_t v) { d.gear.physical_minimum = v; };
        gear_test_bench b(std::move(peer), sa, {5});
        const auto f = measure(
            b, [&] { return DT5DeviceIO().read_device_specific(*b.device); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                get_dt5_settings(w)->set_cell(DT5_DeviceSettings::dimming_curve, 1);
                get_dt5_settings(w)->set_cell(DT5_DeviceSettings::physical_minimum, 30);
            },
            [&] { return DT5DeviceIO().write_device_specific(*b.device, *b.device->settings_backup); });
        // Read: 4 part queries and QUERY PHYSICAL MINIMUM. Write: dimming
        // curve, output range and physical minimum twice, the minimum's check.
        row("DT5 converter (small device)", f, 5, 3 * 2 + 1);
    }
    {
        auto peer = std::make_unique<dt_part_peer>(sa, 7);
        peer->answers = {{240, 8}, {247, 2}, {246, 9}, {241, 0}, {242, 10}, {243, 20}, {244, 30}, {245, 40}};
        for (uint8_t op = 225; op <= 228; ++op)
            peer->stores[op] = [op](dt_part_peer& d, uint8_t v) { d.answers[static_cast<uint8_t>(op + 17)] = v; };
        gear_test_bench b(std::move(peer), sa, {7});
        const auto f = measure(
            b, [&] { return DT7DeviceIO().read_device_specific(*b.device); },
            [](BaseDALI2Gear_DeviceSettings& w) { get_dt7_settings(w)->set_cell(DT7_DeviceSettings::dnswon, 31); },
            [&] { return DT7DeviceIO().write_device_specific(*b.device, *b.device->settings_backup); });
        // Write: the four thresholds twice.
        row("DT7 switching (small device)", f, 8, 4 * 2);
    }
    {
        auto owned = std::make_unique<test_dali_device>(sa);
        owned->make_bank(2, 20);
        gear_test_bench b(std::move(owned), sa, {});
        static const std::array<gear_family::bank_field, 1> fields{{{2, 3, 16, {}}}};
        base_memory_bank held(2), edited(2);
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        gear_family::read_bank_fields(*b.device, fields, held);
        f.read = bus_frames(b);
        edited = held;
        b.clear();
        gear_family::write_bank_fields(*b.device, fields, held, edited);
        f.unchanged = bus_frames(b);
        edited.cells[5] = 0x55;
        edited.cells[6] = 0x66;
        edited.cells[12] = 0xCC;
        b.clear();
        gear_family::write_bank_fields(*b.device, fields, held, edited);
        f.changed = bus_frames(b);
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Read: DTR1, DTR0, cell 0 and 16 cells, the pointer check (DTR0 once:
        // the cells follow cell 0... not here: cell 0 then DTR0 3). Write:
        // unlock 5, the 16 cells in one run from the lock byte on, relock 4.
        row("bank 2 fields (small device)", f, 1 + 1 + 1 + 1 + 16 + 1, 5 + 16 + 4);
    }
    {  // The standard DALI-2 gear steps alone (no framework steps).
        gear_test_bench b(std::make_unique<test_dali_device>(sa), sa, {6});
        const auto f = measure(
            b,
            [&] {
                io_results_t r = io_fold_start;
                for (const auto& row : dali2_gear_steps::read_steps) r = fold_io_result(r, row.body(*b.device, b.held()));
                return finish_io_fold(r);
            },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_power_on_level(100);
                dali_scenes_adapter(&w).set_scene_level(5, 60);
            },
            [&] {
                io_results_t r = io_fold_start;
                for (const auto& row : dali2_gear_steps::write_steps)
                    r = fold_io_result(r, row.body(*b.device, *b.device->settings_backup));
                return finish_io_fold(r);
            });
        // Read: status, actual, power-on, failure, 16 scenes. Write: the two
        // levels and the 16 scenes the read found, each twice.
        row("DALI-2 gear steps (small device)", f, 4 + 16, 2 * (2 + 16));
    }
    {
        auto owned = std::make_unique<test_dali_device>(sa);
        owned->make_bank(3, 8);
        gear_test_bench b(std::move(owned), sa, {});
        b.device->ident_read = true;
        b.device->settings = std::make_shared<Expander_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int) { return true; };
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        DALIExpanderIO().read_device_specific(*b.device);
        f.read = bus_frames(b);
        b.device->settings_backup = std::shared_ptr<BaseDeviceSettings>(b.device->settings->clone());
        auto& w = static_cast<Expander_DeviceSettings&>(*b.device->settings_backup);
        b.clear();
        DALIExpanderIO().write_device_specific(*b.device, w);
        f.unchanged = bus_frames(b);
        w.scene_levels[3] = 90;
        w.set_bank_byte(Expander_DeviceSettings::last_dap_repeat_index, 1);
        b.clear();
        DALIExpanderIO().write_device_specific(*b.device, w);
        f.changed = bus_frames(b);
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Read: 2 group queries, 6 levels, 16 scenes; bank 3: DTR1, DTR0, cell 0,
        // DTR0, 4 cells, the pointer check. Write: 16 scenes, MIN and MAX,
        // power-on and failure levels, fade time and rate, each twice (QUERY
        // MAX LEVEL before MIN and MAX is the one frame above); unlock 5, cell
        // 4 (DTR0, enable twice, cell), cells 6..7 (the same and one more),
        // relock 4.
        row("bus expander (small device)", f, 2 + 6 + 16 + (1 + 1 + 1 + 1 + 4 + 1), 2 * (16 + 6) + 5 + 4 + 5 + 4);
    }
    {  // DT8-to-DT6 converter without a colour part: status, bank 2 cells 4..8, fades.
        auto owned = std::make_unique<test_dali_device>(sa);
        owned->make_bank(2, 12);
        gear_test_bench b(std::move(owned), sa, {6});
        b.device->settings = std::make_shared<DT8_to_DT6_DeviceSettings>();
        dali2_dt8_to_dt6_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 3); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_fade_rate(3);
                dali_parameters_adapter(&w).set_power_on_level(100);  // never sent by this family
                w.get_memory_bank(2).cells[5] = 0x01;
                w.get_memory_bank(2).cells[7] = 0x02;
            },
            [&] { return run_own_steps(io, io_write, *b.device, 3); });
        // Read: status; bank 2: DTR1, DTR0, cell 0, DTR0, 5 cells, the pointer
        // check. Write: the fade rate twice; unlock 5, DTR0, enable twice and
        // the five cells, relock 4.
        row("DT8-to-DT6 converter (small device)", f, 1 + (1 + 1 + 1 + 1 + 5 + 1), 2 + 5 + 3 + 5 + 4);
    }
    {  // DT6 dim-to-warm with the further settings and the table.
        auto owned = std::make_unique<test_dali_device>(sa);
        owned->make_bank(2, 12);
        owned->make_bank(3, 66);
        gear_test_bench b(std::move(owned), sa, {6});
        b.device->settings = std::make_shared<DT6_Vor2Ezir_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 96 || f == 97; };
        DT6Vor2EzirIO io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 6); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_scenes_adapter(&w).set_scene_level(3, 77);
                w.get_memory_bank(2).cells[4] = 0x01;
                w.get_memory_bank(3).cells[40] = 0x28;
            },
            [&] { return run_own_steps(io, io_write, *b.device, 4); });
        adapter_services().device_supports_feature = nullptr;
        // Read: status, power-on, failure, 16 scenes; bank 2: DTR1, DTR0, cell 0,
        // DTR0, 3 cells, DTR0, 4 cells, the pointer check; bank 3: DTR1, DTR0,
        // cell 0, DTR0, 64 cells, the pointer check. Write: power-on, failure
        // and 16 scenes twice; bank 2 unlock 5, cells 3..5 (the pointer runs
        // on), DTR0, enable twice and cells 8..10, relock 4; the device types
        // asked again (1); bank 3 unlock 5, the 64 cells, relock 4.
        const long bank2 = 1 + 1 + 1 + 1 + 3 + 1 + 4 + 1, bank3 = 1 + 1 + 1 + 1 + 64 + 1;
        row("DT6 dim-to-warm (small device)", f, 3 + 16 + bank2 + bank3,
            2 * 18 + (5 + 3 + 3 + 3 + 4) + 1 + (5 + 64 + 4));
    }
    {  // DALI-2 0-10 V gear with its DT5 part.
        auto peer = std::make_unique<dt_part_peer>(sa, 5);
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->gear.make_bank(2, 12);
        gear_test_bench b(std::move(peer), sa, {5});
        b.device->settings = std::make_shared<DALI2_0_10V_DeviceSettings>();
        dali2_0_10v_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 6); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_power_on_level(100);
                dali_parameters_adapter(&w).set_system_failure_level(50);  // never sent by this family
                w.get_memory_bank(2).cells[8] = 0x08;
                get_dt5_settings(w)->set_cell(DT5_DeviceSettings::dimming_curve, 1);
            },
            [&] { return run_own_steps(io, io_write, *b.device, 4); });
        // Read: status, actual, power-on, 16 scenes; bank 2: DTR1, DTR0, cell 0,
        // DTR0, 7 cells, the pointer check; DT5: 4 part queries and QUERY
        // PHYSICAL MINIMUM. Write: power-on and 16 scenes twice; unlock 5,
        // cell 3, DTR0, enable twice and cells 6..9, relock 4; the DT5 part:
        // dimming curve, output range and physical minimum twice, its check.
        row("DALI-2 0-10 V (small device)", f, 3 + 16 + (1 + 1 + 1 + 1 + 7 + 1) + 5,
            2 * 17 + (5 + 1 + 3 + 4 + 4) + (3 * 2 + 1));
    }
    {  // Relay module, type 485 with feature 152, and its DT5 part.
        auto peer = std::make_unique<dt_part_peer>(sa, 5);
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->gear.make_bank(2, 40);
        gear_test_bench b(std::move(peer), sa, {5});
        b.device->type = 485;
        b.device->settings = std::make_shared<DALI2_RM_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 152; };
        dali2_rm_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 7); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_scenes_adapter(&w).set_scene_level(2, 100);
                w.get_memory_bank(2).cells[4] = 0x44;  // the module's own: never sent
                w.get_memory_bank(2).cells[8] = 0x08;
                w.get_memory_bank(2).cells[32] = 0x32;
                get_dt5_settings(w)->set_cell(DT5_DeviceSettings::dimming_curve, 1);
            },
            [&] { return run_own_steps(io, io_write, *b.device, 4); });
        adapter_services().device_supports_feature = nullptr;
        // Read: status, actual, power-on, failure, 16 scenes; bank 2: DTR1,
        // DTR0, cell 0, then per run DTR0 and its cells (3..5, 7..10, 17..18,
        // 32), the pointer check; DT5: 4 part queries and QUERY PHYSICAL
        // MINIMUM. Write: power-on, failure and 16 scenes twice; unlock 5,
        // cell 3, then per run (5, 7..10, 17..18, 32) DTR0, ENABLE WRITE
        // MEMORY twice and its cells, relock 4; the DT5 part as above.
        row("relay module 485 (small device)", f, 4 + 16 + (3 + 4 + 5 + 3 + 2 + 1) + 5,
            2 * 18 + (5 + 1 + 4 * 3 + 8 + 4) + (3 * 2 + 1));
    }
    {  // Phase dimmer without its DT7 part.
        auto peer = std::make_unique<test_dali_device>(sa);
        peer->device_types = {4};
        peer->make_bank(2, 12);
        gear_test_bench b(std::move(peer), sa, {4});
        b.device->type = 438;
        b.device->settings = std::make_shared<DALI2_PD_DeviceSettings>();
        dali_pd2_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 7); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_power_on_level(100);
                w.get_memory_bank(2).cells[6] = 0x06;
                w.get_memory_bank(2).cells[7] = 0x07;
            },
            [&] { return run_own_steps(io, io_write, *b.device, 4); });
        // Read: status, actual, power-on, failure, 16 scenes; bank 2: DTR1,
        // DTR0, cell 0, DTR0, cells 3..7, the pointer check. Write: power-on,
        // failure and 16 scenes twice; unlock 5, cell 4 (DTR0, enable twice,
        // cell), cells 6..7 (the same and one more), relock 4.
        row("phase dimmer (small device)", f, 4 + 16 + (4 + 5 + 1), 2 * 18 + 5 + 4 + 5 + 4);
    }
    {  // DALI-1 0-10 V gear with a custom output range and its DT5 part.
        auto peer = std::make_unique<dt_part_peer>(sa, 5);
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->gear.make_bank(3, 12, [](unsigned c) { return uint8_t(c == 7 ? 0x20 : c == 8 ? 0x02 : 0x10 + c); });
        peer->gear.make_bank(4, 12);
        gear_test_bench b(std::move(peer), sa, {5});
        b.device->type = 275;
        b.device->ident_read = true;
        b.device->settings = std::make_shared<DALI2_0_10V_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 146 || f == 147; };
        DALI_0_10V_IO io;
        const auto f = measure(
            b, [&] { return io.run_io_actions(io_read, *b.device); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_min_level(70);
                dali_scenes_adapter(&w).set_scene_level(2, 21);
                w.get_memory_bank(4).cells[10] = 0x0A;
            },
            [&] { return io.run_io_actions(io_write, *b.device); });
        adapter_services().device_supports_feature = nullptr;
        // Read: presence and actual level; bank 3: DTR1, DTR0, cell 0, DTR0,
        // cells 7..8, the pointer check, DTR0 and cell 11; the device type;
        // two group queries; six level and fade queries; 16 scenes; bank 4:
        // DTR1, DTR0, cell 0, DTR0, cells 3..4, DTR0, cells 9..12, the
        // pointer check; DT5: 4 part queries (the physical minimum is known
        // by then). Write: presence and actual level; MIN and MAX LEVEL,
        // fade rate and time, power-on and failure level twice (QUERY MAX
        // LEVEL before MIN and MAX is the one frame above); 16 scenes twice;
        // the DT5 part (three stores twice and the check); unlock 5, cells
        // 3..4, DTR0, enable twice and cells 9..12, relock 4.
        row("DALI-1 0-10 V (small device)", f, 2 + (4 + 2 + 1 + 2) + 1 + 2 + 6 + 16 + (4 + 2 + 1 + 4 + 1) + 4,
            2 + 2 * 6 + 2 * 16 + (3 * 2 + 1) + (5 + 2 + 3 + 4 + 4));
    }
    {  // Radio gear: application settings, address and name, equaliser, fifteen stations.
        auto owned = std::make_unique<sim_dali2_radio>();
        owned->set_short_address(sa);
        gear_test_bench b(std::move(owned), sa, {});
        b.device->settings = std::make_shared<DALI2_Radio_DeviceSettings>();
        dali2_radio_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 4); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                w.get_memory_bank(2).cells[6] = 0x11;
                w.get_memory_bank(5).cells[5] = 0x40;
                dali_scenes_adapter(&w).set_scene_level(2, 100);
            },
            [&] { return run_own_steps(io, io_write, *b.device, 5); });
        // Read: each bank range DTR1, DTR0, cell 0, DTR0, its cells, the
        // pointer check (bank 2: 7 cells, bank 4: 4, bank 5: 10); the empty
        // network name 1 cell; power-on, failure and 16 scene levels; per
        // station DTR1, DTR0, cell 0, DTR0, the entry, the pointer check and
        // its text with terminator (five streams of 28 characters, three
        // bells of 17, seven empty). Write: power-on and failure twice; bank
        // 2 unlock 5, cell 3, cells 6 and 8 (DTR0, enable twice, cell each),
        // relock 4; the equaliser unlock 5, its ten cells, relock 4; 16
        // scenes twice (cell 8 unchanged: no activation).
        const long ranges = (5 + 7) + (5 + 4 + 1) + (5 + 10);
        const long stations = 18 + 15 * 6 + 5 * 29 + 3 * 18 + 7 * 1;
        row("radio (sim_dali2_radio)", f, ranges + stations, 2 * 2 + (5 + 1 + 4 + 4 + 4) + (5 + 10 + 4) + 2 * 16);
    }
    {  // Blinds controller: status, actual level, the 19 sequence cells.
        auto owned = std::make_unique<SimDALI_Jalousie_NVT>(1, 3);
        owned->set_short_address(sa);
        gear_test_bench b(std::move(owned), sa, {});
        b.device->settings = std::make_shared<DALI2_Jalousie_DeviceSettings>();
        dali2_jalousie_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 3); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                w.get_memory_bank(2).cells[4] = 0x01;
                w.get_memory_bank(2).cells[20] = 0x02;
                w.get_memory_bank(2).cells[21] = 0x03;
            },
            [&] { return run_own_steps(io, io_write, *b.device, 1); });
        // Read: status, actual; DTR1, DTR0, cell 0, nine runs of DTR0 and
        // their 19 cells, the pointer check. Write: unlock 5, cells 3..5 (the
        // pointer runs on), eight runs of DTR0, enable twice and their 16
        // cells, relock 4.
        row("blinds controller (SimDALI_Jalousie)", f, 2 + 3 + 9 + 19 + 1, 5 + 3 + 8 * 3 + 16 + 4);
    }
    {  // Expander mini with features 137, 138 and 139.
        auto owned = std::make_unique<SimDALIExpanderMini>(1, 9);
        owned->set_short_address(sa);
        gear_test_bench b(std::move(owned), sa, {});
        b.device->settings = std::make_shared<DALIExpanderMini_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int) { return true; };
        dali_expander_mini_io io;
        const auto f = measure(
            b, [&] { return run_own_steps(io, io_read, *b.device, 6); },
            [](BaseDALI2Gear_DeviceSettings& w) {
                dali_parameters_adapter(&w).set_power_on_level(100);
                dali_scenes_adapter(&w).set_scene_level(5, 60);
                w.get_memory_bank(2).cells[6] = 0x16;
                w.get_memory_bank(2).cells[7] = 0x17;
                w.get_memory_bank(2).cells[10] = 0x1A;
            },
            [&] { return run_own_steps(io, io_write, *b.device, 3); });
        adapter_services().device_supports_feature = nullptr;
        // Read: status, actual, power-on, failure, 16 scenes; DTR1, DTR0,
        // cells 0..10, the pointer check. Write: power-on, failure and 16
        // scenes twice; unlock 5, cell 3, DTR0, enable twice and cells 5..10,
        // relock 4.
        row("expander mini (SimDALIExpanderMini)", f, 4 + 16 + (1 + 1 + 11 + 1), 2 * 18 + 5 + 1 + 3 + 6 + 4);
    }
    {  // Horticulture luminaire: the direct read and write (base DALI-2 part included).
        auto owned = std::make_unique<SimVavezeZazo>();
        owned->set_short_address(sa);
        gear_test_bench b(std::move(owned), sa, {});
        b.device->settings = std::make_shared<VavezeZazoDeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 91; };
        BaseDALI2DeviceIO().read_device(*b.device);
        const long base_read = bus_frames(b);
        b.clear();
        DALIVavezeZazoIO io;
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        if (!is_io_success(io.read_device(*b.device))) std::printf("  (read failed)\n");
        f.read = bus_frames(b);
        b.device->settings_backup = std::shared_ptr<BaseDeviceSettings>(b.device->settings->clone());
        auto& w = static_cast<VavezeZazoDeviceSettings&>(*b.device->settings_backup);
        b.clear();
        io.write_device(*b.device, w);
        f.unchanged = bus_frames(b);
        dali_parameters_adapter(&w).set_power_on_level(100);
        dali_scenes_adapter(&w).set_scene_level(3, 90);
        w.bank2[20] = 0x33;
        w.bank2[21] = 0x34;
        w.bank3[40] = 0x41;
        b.clear();
        if (io.write_device(*b.device, w) != io_success) std::printf("  (write failed)\n");
        f.changed = bus_frames(b);
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        adapter_services().device_supports_feature = nullptr;
        // Read: the base DALI-2 read, status, power-on, failure, 16 scenes;
        // the PSU test (DTR1, DTR0, the lock byte); bank 2: DTR1, DTR0, cell
        // 0, eight runs of DTR0 and their 56 cells, the pointer check; bank 3:
        // DTR1, eight cells with a DTR0 each but 64 after 63. Write: MIN and
        // MAX, fades, power-on and failure levels and 16 scenes twice (QUERY
        // MAX LEVEL before MIN and MAX is the one frame above), the PSU test,
        // bank 2 unlock 5, eight runs of DTR0, enable twice and their 38
        // cells, relock 4; bank 3 unlock 5, cell 40 4, relock 4.
        const long read_min = base_read + 3 + 16 + 3 + (3 + 8 + 56 + 1) + (1 + 7 + 8);
        row("horticulture (SimVavezeZazo)", f, read_min, 2 * (7 + 16) + 3 + (5 + 8 * 3 + 38 + 4) + (5 + 4 + 4));
    }
    {  // The one-channel LED dimmer twin running as device type 6, without optional features.
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(7404, "");
        owned->set_part_short_address(0, sa);
        gear_test_bench b(std::move(owned), sa, {6});
        b.device->type = 360;
        b.device->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        DALI2LedDimmersIO io;
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        run_own_steps(io, io_read, *b.device, 3);
        f.read = bus_frames(b);
        b.edit_from_held();
        auto& w = static_cast<DALI2DimmerDeviceSettings&>(*b.device->settings_backup);
        b.clear();
        run_own_steps(io, io_write, *b.device, 3);
        f.unchanged = bus_frames(b);
        w.set_parameter(6, static_cast<uint8_t>(w.get_parameter(6) + 4));
        w.set_parameter(9, 200);
        w.set_parameter(33, 77);
        w.bank2->cells[6] = 0x01;
        b.clear();
        if (run_own_steps(io, io_write, *b.device, 3) != io_success) std::printf("  (write failed)\n");
        f.changed = bus_frames(b);
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Read: bank 0 (DTR1, DTR0, cell 0, DTR0, cells 132..169 in one run,
        // the pointer check); bank 2 (DTR1, DTR0, cell 0, cells 4..6, 12, 33,
        // 41..42 with a DTR0 before each of the four runs, the check); the
        // power-on, failure and 16 scene levels; 8 device-type-6 queries.
        // Write: MIN LEVEL twice; bank 2: unlock 5, cells 6 and 12 (DTR0,
        // enable twice, cell each), relock 4; power-on, failure and 16 scenes
        // twice.
        const long bank0 = 1 + 1 + 1 + 1 + 38 + 1, bank2 = 1 + 1 + 1 + 4 + 7 + 1;
        row("DALI-2 LED dimmer (twin)", f, bank0 + bank2 + 18 + 8, 2 + (5 + 4 + 4 + 4) + 2 * 18);
    }
    {  // One socket of a two-socket ZERA luminaire twin, read and written directly.
        auto owned = std::make_unique<SimCompositeZeraDALISocket>(zera_luminaires()[0].gtin);
        owned->set_part_short_address(0, sa);
        owned->set_part_short_address(1, sa + 1);
        gear_test_bench b(std::move(owned), sa, {6});
        b.device->type = 427;
        b.device->settings = std::make_shared<ZeraDaliSocket_DeviceSettings>();
        zera_dali_socket_io io;
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        io.read_device(*b.device);
        f.read = bus_frames(b);
        b.edit_from_held();
        auto& w = static_cast<ZeraDaliSocket_DeviceSettings&>(*b.device->settings_backup);
        b.clear();
        io.write_device(*b.device, w);
        f.unchanged = bus_frames(b);
        w.set_parameter(9, 200);
        w.set_parameter(32, 77);
        b.clear();
        if (io.write_device(*b.device, w) != io_success) std::printf("  (write failed)\n");
        f.changed = bus_frames(b);
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Read: the DALI-2 part (device types, 2 group queries, operating
        // mode, actual, physical minimum, min, max, fade, extended fade: 10);
        // bank 1 (DTR1, DTR0, cell 0; DTR0, cells 3..16, the pointer check);
        // actual level, status, power-on, failure, 16 scenes. Write: fade
        // time and rate, power-on, failure and 16 scenes twice.
        row("ZERA socket (twin)", f, 10 + (3 + 1 + 14 + 1) + 20, 2 * 20);
    }
    {  // The two-channel 0-10 V converter on a bus that answers like the Korrel device.
        auto bus = std::make_shared<scripted_bus>();
        bus->short_address = sa;
        bus->korrel_class = 5;
        for (uint8_t t = 0; t < 2; ++t) {
            bus->korrel_tables[t].resize(11);
            for (uint8_t i = 0; i < 11; ++i) bus->korrel_tables[t][i] = static_cast<uint8_t>(0x10 * (t + 1) + i);
        }
        bus->fault = [](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            if ((m.data & 0xFF) == 0x32) return 0x23;  // the version
            if ((m.data & 0xFF) == 0xE2) return 17;    // the operating mode
            return std::nullopt;
        };
        auto network = std::make_shared<CDALINetwork>(bus);
        device_ptr device = network->get_or_add_sub_device(11, sa, 5);
        device->article_suffix = "-2-HS";
        device->settings = std::make_shared<_3x0_10v_DALI_DeviceSettings>();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 84 || f == 85; };
        _3x0_10VDALI_IO io;
        figures f{};
        const auto start = std::chrono::steady_clock::now();
        io.read_device(*device);
        f.read = static_cast<long>(bus->wire.size());
        auto& w = static_cast<_3x0_10v_DALI_DeviceSettings&>(*(device->settings_backup = device->settings->clone()));
        bus->wire.clear();
        io.write_device(*device, w);
        f.unchanged = static_cast<long>(bus->wire.size());
        w.get_channel_table(1)[4] = 0x02;
        bus->wire.clear();
        if (io.write_device(*device, w) != io_success) std::printf("  (write failed)\n");
        f.changed = static_cast<long>(bus->wire.size());
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        adapter_services().device_supports_feature = nullptr;
        // Read: the version, the parameter byte; per channel the table and
        // the first entry selected, the entry count and 11 entries. Write:
        // the mode; per table the selection, the entry pointer, ENHANCED
        // INITIALISE, START PARAMETER DOWNLOAD, 11 entries and STOP.
        row("3 x 0-10 V converter (Korrel bus)", f, 2 + 2 * (1 + 1 + 1 + 11), 1 + 2 * (4 + 11 + 1));
    }
    return 0;
}
