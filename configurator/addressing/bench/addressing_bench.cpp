// Bus frames per device addressed by the random-address search on the
// simulated bus (a count, the same on every machine), and the bus time they
// take at 1200 baud. Prints figures; run by hand.
//
// Bus time model (IEC 62386-101 timing at 1200 bit/s): a 16-bit forward
// frame is 19 bit times (15.8 ms), a backward frame 11 (9.2 ms); a forward
// frame is followed by at least 13.5 ms of settling time before the next
// one, and an answered frame by the backward frame after at least 5.5 ms.

#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <random>

#include "../tests/test_population.h"
#include "configurator/addressing/addressing_engine.h"
#include "platform/logging/logger.h"

using namespace test_population;

namespace {

constexpr double bit_ms = 1000.0 / 1200.0;
constexpr double forward16_ms = 19 * bit_ms;
constexpr double forward24_ms = 27 * bit_ms;
constexpr double backward_ms = 11 * bit_ms;
constexpr double settling_ms = 13.5;
constexpr double answer_delay_ms = 5.5;

bool is_search_frame(const sent_frame& f)
{
    if (f.type != gear_type) return false;
    const uint8_t a = static_cast<uint8_t>(f.data >> 8);
    const uint8_t op = static_cast<uint8_t>(f.data);
    // The special commands; the DTR loads serve the memory-bank reads of
    // the recording.
    if (a == 0xA3 || a == 0xC3 || a == 0xC5) return false;
    if (a >= 0xA1 && a <= 0xCB && (a & 1)) return true;
    return (a & 1) && (op == 0x22 || op == 0x05);          // save, recall max
}

struct figures {
    std::map<std::string, long> by_command;
    double frames_per_device = 0;
    double search_frames_per_device = 0;
    double bus_seconds = 0;
    double search_bus_seconds = 0;
};

figures measure(int gear_count, bool invisible)
{
    auto bus = std::make_shared<counting_bus>();
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    bus->dali24 = false;  // gear only
    std::mt19937 rng(2024);
    for (int i = 0; i < gear_count; ++i) {
        auto& g = bus->add(std::make_unique<sim_gear>(rng() & 0xFFFFFF, 255, 500 + i));
        g.identification = 0x100000 + i;
    }
    CDALIAddressing engine;
    engine.pause_percent = 0;
    engine.options.invisible_search = invisible;
    engine.options.mode = addressing_mode::system_extension;
    engine.run_on_network(network);

    figures out;
    long search_wire = 0;
    double ms = 0;
    double search_ms = 0;
    for (const auto& f : bus->sent) {
        const int copies = (f.flags & twice_flag) ? 2 : 1;
        const int presets = (f.flags & dtr_flag) ? 1 : 0;
        const double forward = f.type == control_type ? forward24_ms : forward16_ms;
        double frame_ms = (copies + presets) * (forward + settling_ms);
        const uint8_t a = static_cast<uint8_t>(f.data >> 8);
        const uint8_t op = static_cast<uint8_t>(f.data);
        const bool answered_kind = a == 0xA9 || a == 0xBB || (f.type == gear_type && (a & 1) && a < 0xA0 && op >= 0x90);
        if (answered_kind) frame_ms += answer_delay_ms + backward_ms;
        ms += frame_ms;
        if (is_search_frame(f)) search_ms += frame_ms;
        if (is_search_frame(f)) {
            search_wire += copies + presets;
            char key[16];
            std::snprintf(key, sizeof key, a >= 0xA1 && a <= 0xCB ? "%02X" : "A%d,%02X", a >= 0xA1 ? a : a >> 1, op);
            out.by_command[a >= 0xA1 && a <= 0xCB ? key : (op == 0x22 ? "SAVE" : "RECALL MAX")] += copies + presets;
        }
    }
    out.frames_per_device = static_cast<double>(bus->wire_frames) / gear_count;
    out.search_frames_per_device = static_cast<double>(search_wire) / gear_count;
    out.bus_seconds = ms / 1000.0;
    out.search_bus_seconds = search_ms / 1000.0;
    return out;
}

}  // namespace

int main()
{
    logging::set_console_level(logging::verbosity_error);
    std::printf("Random addressing of unaddressed gear on the simulated bus (system extension)\n");
    std::printf("%6s %10s %22s %22s %14s %16s %18s\n", "gear", "search", "search frames/device", "all frames/device",
                "bus time (s)", "bus time/device", "search time/device");
    for (const bool invisible : {false, true}) {
        for (const int n : {16, 64}) {
            const figures f = measure(n, invisible);
            std::printf("%6d %10s %22.1f %22.1f %14.1f %15.2fs %17.2fs\n", n, invisible ? "invisible" : "visible",
                        f.search_frames_per_device, f.frames_per_device, f.bus_seconds, f.bus_seconds / n,
                        f.search_bus_seconds / n);
        }
    }
    const figures detail = measure(64, true);
    std::printf("search frames per device at 64 gear, invisible, by command (16-bit special commands by address byte):\n");
    for (const auto& [command, count] : detail.by_command)
        std::printf("  %-10s %6.2f\n", command.c_str(), static_cast<double>(count) / 64);
    std::printf("search frames: the special commands of the search (SEARCHADDR, COMPARE, PROGRAM, QUERY SHORT "
                "ADDRESS, WITHDRAW, INITIALISE, RANDOMISE, TERMINATE) with SAVE PERSISTENT VARIABLES and "
                "RECALL MAX LEVEL;\nall frames add the presence tests and recording each found device (version, "
                "bank 0 identification, basic data); a send-twice frame counts twice, a DTR preset once.\n");
    return 0;
}
