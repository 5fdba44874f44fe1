/*
 * Simulates two gear models whose configuration lives in six byte vectors of fixed size. A frame
 * enters process_frame, which hands execute to process_gear_frame as the callback for a command;
 * memory reads and writes then pick the bank by DTR1 and the location by DTR0. Both models run the
 * same code and differ in the layout given to the constructor. A write is ignored unless ENABLE
 * WRITE MEMORY (129) came before it, and -2 stands for no answer.
 */
#include "configurator/simulation/sim_dali1_clock_gear.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

DALI_IMPLEMENT_SERIAL(SimDALICircadian, "SimDALICircadian", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRTC, "SimDALIRTC", platform::VERSIONABLE_SCHEMA | 1)

const sim_fixed_bank_gear::layout SimDALICircadian::circadian_layout{{17, 32, 50, 26, 88, 56}, 3, 0};
const sim_fixed_bank_gear::layout SimDALIRTC::rtc_layout{{17, 32, 50, 28, 88, 147}, 4, -1};

namespace {

constexpr uint8_t unlocked = 0x55;
constexpr char maker_name[] = "TAVRISH ";
static_assert(sizeof maker_name - 1 == 8, "bank 2 locations 3..10");
// The time stamp a new device carries: 1 January 2026, 00:00:00.
constexpr uint8_t first_time_stamp[6] = {26, 1, 1, 0, 0, 0};
constexpr size_t time_stamp_at = 15;

}  // namespace

sim_fixed_bank_gear::sim_fixed_bank_gear(const layout& l, bool serial_number) : layout_(l)
{
    for (size_t b = 0; b < fixed_banks.size(); ++b) {
        fixed_banks[b].assign(l.lengths[b], 0);
        fixed_banks[b][0] = static_cast<uint8_t>(l.lengths[b] - 1);
    }
    fixed_banks[0][2] = 5;  // the last bank
    fixed_banks[2][2] = unlocked;
    std::memcpy(&fixed_banks[2][3], maker_name, 8);
    fixed_banks[4][2] = 0xFF;
    fixed_banks[5][2] = 0xFF;
    std::copy(std::begin(first_time_stamp), std::end(first_time_stamp), fixed_banks[3].begin() + time_stamp_at);
    // The three random bytes go into both banks, so the number in bank 0 and its copy in bank 2
    // agree from the start.
    if (serial_number) {
        for (size_t i = 0; i < 3; ++i) {
            const auto v = static_cast<uint8_t>(std::rand() % 256);
            fixed_banks[0][12 + i] = v;
            fixed_banks[2][18 + i] = v;
        }
    }
}

SimDALICircadian::SimDALICircadian() : sim_fixed_bank_gear(circadian_layout, true) {}
SimDALIRTC::SimDALIRTC() : sim_fixed_bank_gear(rtc_layout, false) {}

// Outside bank 3, location 1 is computed at the moment of reading, so writes need not maintain it.
// DTR0 moves on after a successful read, which lets repeated reads walk a bank; past the end it
// stays put.
int sim_fixed_bank_gear::read_memory_location()
{
    if (dtr1 < 0 || dtr1 > 5) return -2;
    const std::vector<uint8_t>& bank = fixed_banks[static_cast<size_t>(dtr1)];
    if (dtr0 < 0 || static_cast<size_t>(dtr0) >= bank.size()) return -2;
    // Bank 3 keeps the checksum the way it was written.
    const int answer = dtr0 == 1 && dtr1 != 3 ? bank_checksum(bank.data(), bank.size()) : bank[static_cast<size_t>(dtr0)];
    ++dtr0;
    return answer;
}

void sim_fixed_bank_gear::write_memory_location(uint8_t value, bool& keep)
{
    if (!write_enabled) return;
    if (dtr1 < 0 || dtr1 > 5) return;
    const auto b = static_cast<size_t>(dtr1);
    std::vector<uint8_t>& bank = fixed_banks[b];
    const int at = dtr0;
    bool list = false;
    bool store = false;
    // Banks 0 and 2 fall to the default and stay read-only. The lists of banks 4 and 5 take bytes
    // while location 2 holds 0x55; location 2 itself is writable at any time, so the lock can be
    // opened.
    switch (b) {
    case 1: store = at >= 2 && at <= 31; break;
    case 3: store = at >= 9 && at <= 23; break;
    case 4:
    case 5: {
        const int first = b == 4 ? 4 : layout_.bank5_list_start;
        if (at == 2) store = true;
        else if (at >= first && static_cast<size_t>(at) < bank.size() && bank[2] == unlocked) store = list = true;
        break;
    }
    default: break;
    }
    if (store && static_cast<size_t>(at) < bank.size()) {
        bank[static_cast<size_t>(at)] = value;
        // Writing location 10 sets the end to 10 even if it was 87 before. The bounds checks use
        // the vector's size, so a later write can extend the list again.
        if (list) bank[0] = static_cast<uint8_t>(at);  // the list ends at the location written last
    }
    if (dtr0 >= 0) ++dtr0;
    keep = dtr0 >= 0 && static_cast<size_t>(dtr0) < layout_.lengths[b];
}

int sim_fixed_bank_gear::execute(int command, uint32_t data, bool& keep)
{
    // The time stamp is read backwards: 176 gives location 20 (second), 181 gives location 15
    // (year).
    if (command >= 176 && command <= 181) return fixed_banks[3][time_stamp_at + 5 - static_cast<size_t>(command - 176)];
    switch (command) {
    case 129: write_enabled = true; keep = true; return -2;
    case 153: return layout_.device_type >= 0 ? layout_.device_type : -2;
    case 197: return read_memory_location();
    case sim_message::write_memory_location: write_memory_location(static_cast<uint8_t>(data), keep); return -2;
    default: return -2;
    }
}

int sim_fixed_bank_gear::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    return process_gear_frame(message, data, flags, address, extra, write_enabled,
                              [this](int command, uint32_t d, bool& keep) { return execute(command, d, keep); });
}

void sim_fixed_bank_gear::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        for (const auto& bank : fixed_banks) {
            ar.write_u32(static_cast<uint32_t>(bank.size()));
            ar.Write(bank.data(), bank.size());
        }
        ar.write_u8(write_enabled ? 1 : 0);
        return;
    }
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // A bank keeps its own length: further stored bytes are dropped, missing
    // ones keep the values the device was built with.
    std::array<std::vector<uint8_t>, 6> loaded = fixed_banks;
    // The banks are filled in a copy and replaced at the end, so an exception in this loop leaves
    // them as they were.
    for (auto& bank : loaded) {
        const uint32_t n = ar.read_count(1);
        std::vector<uint8_t> stored(n);
        ar.Read(stored.data(), n);
        std::copy_n(stored.begin(), std::min(stored.size(), bank.size()), bank.begin());
    }
    write_enabled = ar.read_u8() != 0;
    fixed_banks = std::move(loaded);
}
