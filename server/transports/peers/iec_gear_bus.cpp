/*
 * Plays the gear on a DALI line: a forward frame goes in, and one answer byte, silence or a
 * collision comes out. forward counts the frame under the lock and holds back a command that must
 * be sent twice; handle then runs it on the gear one after another and merges their answers.
 * Special commands reach every gear, while other frames act on those that addressed picks.
 * Operands travel ahead in frames of their own, so DTR0 to DTR2 and the search address must be
 * loaded before the command that uses them.
 */
#include "server/transports/peers/iec_gear_bus.h"

#include <algorithm>

namespace iec_gear {
namespace {

// A yes is this byte and a no is silence, so a query with a negative result adds no answer at all.
constexpr uint8_t yes = 0xFF;

// Special commands: the first byte of the frame, the second is the data.
enum special : uint8_t {
    terminate = 0xA1,
    data_transfer_register0 = 0xA3,
    initialise = 0xA5,
    randomise = 0xA7,
    compare = 0xA9,
    withdraw = 0xAB,
    ping = 0xAD,
    search_address_h = 0xB1,
    search_address_m = 0xB3,
    search_address_l = 0xB5,
    program_short_address = 0xB7,
    verify_short_address = 0xB9,
    query_short_address = 0xBB,
    enable_device_type = 0xC1,
    data_transfer_register1 = 0xC3,
    data_transfer_register2 = 0xC5,
    write_memory_location = 0xC7,
    write_memory_location_no_reply = 0xC9,
};

// Special first bytes are odd. An even one in this range, such as 0xC8, is not special, and
// addressed then rejects it too, so no gear reacts.
bool is_special(uint8_t first) { return first >= 0xA0 && first <= 0xCB && (first & 1); }

// Among addressed frames the low bit of the first byte matters: 0x09 0x2A is command 42 for
// address 4 and must be repeated, while 0x08 0x2A sets level 42 at once.
bool must_come_twice(uint8_t first, uint8_t second)
{
    if (is_special(first)) return first == initialise || first == randomise;
    return (first & 1) && second >= 32 && second <= 129;
}

bool addressed(const gear& g, uint8_t first)
{
    if (first >= 0xFE) return true;                                   // broadcast
    if (first >= 0xFC) return g.short_address == mask;               // broadcast unaddressed
    // Group frames are 0x80 to 0x9F with the group in bits 1 to 4: 0x8B gives group 5, so bit 5 of
    // groups decides.
    if (first & 0x80) return first < 0xA0 && (g.groups >> ((first >> 1) & 0x0F)) & 1;  // group
    // The address is 0 to 63, so a gear without one (0xFF) can't match here. Example: 0x09 gives
    // address 4.
    return g.short_address == ((first >> 1) & 0x3F);
}

uint8_t clamp_level(const gear& g, uint8_t level)
{
    // Zero means off and must not be lifted to min_level. For other levels std::clamp needs
    // min_level <= max_level, which commands 42 and 43 keep by limiting each value against the
    // other.
    if (level == 0) return 0;
    return std::clamp(level, g.min_level, g.max_level);
}

void set_level(gear& g, uint8_t level)
{
    g.actual_level = clamp_level(g, level);
    // Off is not remembered, so command 10 can return to the level held before the lamp went out.
    if (g.actual_level) g.last_active_level = g.actual_level;
    g.reset_state = false;
}

// A gear with default values reports 0xE4: lamp on 0x04, reset state 0x20, no short address 0x40
// and power cycle seen 0x80.
uint8_t status_of(const gear& g)
{
    uint8_t s = 0;
    if (g.lamp_failure) s |= 0x02;
    if (g.actual_level > 0) s |= 0x04;
    if (g.reset_state) s |= 0x20;
    if (g.short_address == mask) s |= 0x40;
    if (g.power_cycle_seen) s |= 0x80;
    return s;
}

// The reset values of IEC 62386-102 (short address, banks 0 and 1 kept).
void reset(gear& g)
{
    // Assigned directly, because set_level would clamp to the old limits, which are replaced only
    // below.
    g.actual_level = 254;
    g.last_active_level = 254;
    g.min_level = g.physical_minimum;
    g.max_level = 254;
    g.power_on_level = 254;
    g.system_failure_level = 254;
    g.fade_time = 0;
    g.fade_rate = 7;
    g.extended_fade_time = 0;
    // MASK in a scene means that the gear takes no part in it.
    g.scenes.fill(mask);
    g.groups = 0;
    g.random_address = 0xFFFFFF;
    g.operating_mode = 0;
    g.reset_state = true;
}

uint32_t search_address(const std::array<uint8_t, 3>& search)
{
    return uint32_t(search[0]) << 16 | uint32_t(search[1]) << 8 | search[2];
}

// Cell 0 of a bank holds the number of its last accessible cell. Both bounds are checked because
// an edited bank may claim more cells than its vector holds; an unreadable cell becomes silence.
std::optional<uint8_t> read_cell(const gear& g, uint8_t bank, uint8_t at)
{
    if (bank >= g.banks.size() || g.banks[bank].empty()) return std::nullopt;
    const auto& b = g.banks[bank];
    if (at > b[0] || at >= b.size()) return std::nullopt;
    return b[at];
}

// A xorshift step on 32 bits, of which the low 24 are returned. A zero state would stay zero
// forever, so the caller must replace it first.
uint32_t next_random(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state & 0xFFFFFF;
}

}  // namespace

gear dali2_led_gear(uint64_t gtin, uint64_t serial, uint32_t random_address)
{
    gear g;
    g.random_address = random_address & 0xFFFFFF;
    // 0x1B cells are numbered 0 to 0x1A, which is what cell 0 announces; size and cell 0 must
    // change together.
    std::vector<uint8_t> bank0(0x1B, 0xFF);
    bank0[0x00] = 0x1A;  // last accessible cell
    bank0[0x02] = 0x01;  // last accessible bank
    // Most significant byte first, from the low 48 bits: 0x0102030405 fills cells 3 to 8 with 00
    // 01 02 03 04 05.
    for (int i = 0; i < 6; ++i) bank0[0x03 + i] = uint8_t(gtin >> (8 * (5 - i)));
    bank0[0x09] = 1;  // firmware 1.2
    bank0[0x0A] = 2;
    for (int i = 0; i < 8; ++i) bank0[0x0B + i] = uint8_t(serial >> (8 * (7 - i)));
    bank0[0x13] = 1;  // hardware 1.0
    bank0[0x14] = 0;
    bank0[0x15] = 0xFF;  // no IEC 62386-101 part of its own
    bank0[0x16] = 8;     // IEC 62386-102 edition 2
    bank0[0x17] = 0xFF;  // no IEC 62386-103 part
    bank0[0x18] = 0;     // control devices in the unit
    bank0[0x19] = 1;     // control gear in the unit
    bank0[0x1A] = 0;     // this gear's index
    std::vector<uint8_t> bank1(0x78, 0xFF);
    bank1[0x00] = 0x77;
    bank1[0x01] = 0xFF;  // indicator byte
    // Other cells of the bank accept writes only once this one holds 0x55.
    bank1[0x02] = 0xFF;  // locked
    g.banks = {bank0, bank1};
    return g;
}

// Returns copies, so editing them leaves the bus as it was; use change for that.
std::vector<gear> gear_bus::snapshot() const
{
    std::lock_guard guard(lock_);
    return gear_;
}

// The callback runs while lock_ is held, and the mutex is not recursive: calling a member of the
// same bus from inside it would deadlock.
void gear_bus::change(const std::function<void(std::vector<gear>&)>& edit)
{
    std::lock_guard guard(lock_);
    edit(gear_);
}

void gear_bus::add(gear g)
{
    std::lock_guard guard(lock_);
    gear_.push_back(std::move(g));
}

size_t gear_bus::frames_seen() const
{
    std::lock_guard guard(lock_);
    return frames_;
}

void gear_bus::reset_frame_count()
{
    std::lock_guard guard(lock_);
    frames_ = 0;
}

int gear_bus::forward(uint16_t frame, bool twice)
{
    std::lock_guard guard(lock_);
    // Held-back frames count as well, while a frame passed with twice set counts once.
    ++frames_;
    const uint8_t first = uint8_t(frame >> 8);
    const uint8_t second = uint8_t(frame);
    const auto now = std::chrono::steady_clock::now();
    if (must_come_twice(first, second) && !twice) {
        // The repeat must be the identical frame. One that comes after 130 ms is stored as a new
        // first sending and needs another repeat within 100 ms.
        const bool repeat = pending_twice_ == frame && now - pending_at_ <= std::chrono::milliseconds(100);
        if (!repeat) {
            pending_twice_ = frame;
            pending_at_ = now;
            return no_answer;
        }
    }
    // Any frame that gets this far ends the wait, so a different command between two sendings
    // breaks the pair, and a third sending starts a new one.
    pending_twice_.reset();
    return handle(frame);
}

// Expects lock_ to be held by forward.
int gear_bus::handle(uint16_t frame)
{
    const uint8_t first = uint8_t(frame >> 8);
    const uint8_t data = uint8_t(frame);
    std::vector<int> answers;

    if (is_special(first)) {
        for (gear& g : gear_) {
            const bool in_init = g.initialising;
            // Selected is the gear whose random address equals the search address, which is how a
            // single unaddressed gear can be given commands after the search.
            const bool selected = in_init && g.random_address == search_address(search_);
            switch (first) {
            case terminate: g.initialising = false; g.withdrawn = false; break;
            case data_transfer_register0: g.dtr0 = data; break;
            case data_transfer_register1: g.dtr1 = data; break;
            case data_transfer_register2: g.dtr2 = data; break;
            case initialise:
                // 0x00 means all gear and 0xFF those without a short address. The form 0AAAAAA1
                // names one gear: 0x09 gives (0x09 >> 1) & 0x3F = 4.
                if (data == 0x00 || (data == 0xFF && g.short_address == mask) ||
                    ((data & 0x81) == 0x01 && ((data >> 1) & 0x3F) == g.short_address)) {
                    g.initialising = true;
                    g.withdrawn = false;
                }
                break;
            case randomise:
                if (in_init) {
                    // The new address depends only on the old one and the groups, so test runs are
                    // repeatable.
                    uint32_t state = g.random_address ^ 0x9E3779B9u ^ uint32_t(g.groups) << 7;
                    if (!state) state = 0x2545F491;
                    g.random_address = next_random(state);
                }
                break;
            case compare:
                // Gear at or below the search address say yes, all with the same byte, so several
                // answers don't collide. Silence tells a binary search to look higher; withdrawn
                // gear keep quiet so that the next one can be found.
                if (in_init && !g.withdrawn && g.random_address <= search_address(search_)) answers.push_back(yes);
                break;
            case withdraw:
                if (selected) g.withdrawn = true;
                break;
            case search_address_h: search_[0] = data; break;
            case search_address_m: search_[1] = data; break;
            case search_address_l: search_[2] = data; break;
            case program_short_address:
                if (selected) {
                    // 0xFF deletes the address; 0x05 sets address 2; data in any other form is
                    // ignored.
                    if (data == mask) g.short_address = mask;
                    else if ((data & 0x81) == 0x01) g.short_address = (data >> 1) & 0x3F;
                }
                break;
            case verify_short_address:
                if (in_init && (data & 0x81) == 0x01 && g.short_address == ((data >> 1) & 0x3F)) answers.push_back(yes);
                break;
            case query_short_address:
                // Answers in the form that programming uses: address 2 comes back as 0x05.
                if (selected) answers.push_back(g.short_address == mask ? mask : uint8_t(g.short_address << 1 | 1));
                break;
            case enable_device_type: g.enabled_device_type = data; break;
            case write_memory_location:
            case write_memory_location_no_reply: {
                // Bank 0 is refused here. In this case, as without write enable, DTR0 stays where
                // it is.
                if (!g.write_enabled || g.dtr1 == 0 || g.dtr1 >= g.banks.size()) break;
                auto& bank = g.banks[g.dtr1];
                const uint8_t at = g.dtr0;
                const bool there = !bank.empty() && at <= bank[0] && at < bank.size();
                // Cell 2 can be written while the bank is locked, or 0x55 could never be stored to
                // unlock it.
                const bool unlocked = there && (at == 0x02 || bank[0x02] == 0x55);
                if (unlocked && at != 0) {
                    bank[at] = data;
                    if (first == write_memory_location) answers.push_back(data);
                }
                // DTR0 moves on even if the cell refused the write, and stops at 0xFF instead of
                // wrapping to 0.
                if (g.dtr0 < 0xFF) ++g.dtr0;
                break;
            }
            default: break;
            }
        }
        // Only the memory writes keep the write enable; everything else
        // (among the special commands) that is not a DTR ends it.
        if (first != write_memory_location && first != write_memory_location_no_reply &&
            first != data_transfer_register0 && first != data_transfer_register1 && first != data_transfer_register2)
            for (gear& g : gear_) g.write_enabled = false;
        // An enabled device type lasts for the next command only; the enabling frame itself must
        // not erase what it has just set.
        if (first != enable_device_type)
            for (gear& g : gear_) g.enabled_device_type.reset();
    } else {
        for (gear& g : gear_) {
            if (!addressed(g, first)) continue;
            const std::optional<uint8_t> enabled = g.enabled_device_type;
            if (!(first & 1)) {
                // Direct arc power: MASK stops a fade and changes nothing.
                if (data != mask) set_level(g, data);
                continue;
            }
            const uint8_t op = data;
            // Reading back the DTRs or a memory cell may come between writes, and 129 is the
            // enable itself. Another command, even a query such as 160, ends it for the gear
            // addressed.
            const bool keeps_write_enable = op == 152 || op == 156 || op == 157 || op == 197 || op == 129;
            if (!keeps_write_enable) g.write_enabled = false;
            auto answer = [&](uint8_t value) { answers.push_back(value); };
            switch (op) {
            case 0: g.actual_level = 0; g.reset_state = false; break;
            // Raises a lit lamp only. The sum is an int, so 250 + 8 gives 258 and is cut to 254
            // rather than wrapping to 2.
            case 1: if (g.actual_level) set_level(g, uint8_t(std::min(254, g.actual_level + 8))); break;
            // From level 5 the difference is -3, which becomes min_level; this command dims but
            // never switches off.
            case 2: if (g.actual_level) set_level(g, uint8_t(std::max<int>(g.min_level, g.actual_level - 8))); break;
            case 3: if (g.actual_level && g.actual_level < g.max_level) set_level(g, uint8_t(g.actual_level + 1)); break;
            case 4: if (g.actual_level > g.min_level) set_level(g, uint8_t(g.actual_level - 1)); break;
            case 5: set_level(g, g.max_level); break;
            case 6: set_level(g, g.min_level); break;
            // Unlike command 4, a step down from min_level turns the lamp off; command 8 is the
            // counterpart that turns it on at min_level.
            case 7:
                if (g.actual_level <= g.min_level) g.actual_level = 0;
                else set_level(g, uint8_t(g.actual_level - 1));
                break;
            case 8:
                if (!g.actual_level) set_level(g, g.min_level);
                else if (g.actual_level < g.max_level) set_level(g, uint8_t(g.actual_level + 1));
                break;
            case 10: set_level(g, g.last_active_level); break;
            case 32: reset(g); break;
            case 33: g.dtr0 = g.actual_level; break;
            case 34: break;  // save persistent variables: the model keeps all
            case 35: g.operating_mode = g.dtr0; break;
            // The current level is brought inside the new limit: with DTR0 at 200, a gear at 254
            // drops to 200. A lamp that is off stays off.
            case 42: g.max_level = std::clamp<uint8_t>(g.dtr0, g.min_level, 254); g.actual_level = clamp_level(g, g.actual_level); break;
            case 43: g.min_level = std::clamp<uint8_t>(g.dtr0, g.physical_minimum, g.max_level); g.actual_level = clamp_level(g, g.actual_level); break;
            case 44: g.system_failure_level = g.dtr0; break;
            case 45: g.power_on_level = g.dtr0; break;
            case 46: g.fade_time = std::min<uint8_t>(g.dtr0, 15); break;
            case 47: g.fade_rate = std::clamp<uint8_t>(g.dtr0, 1, 15); break;
            case 48: g.extended_fade_time = g.dtr0 > 0x4F ? 0 : g.dtr0; break;
            case 128:
                if (g.dtr0 == mask) g.short_address = mask;
                else if ((g.dtr0 & 0x81) == 0x01) g.short_address = (g.dtr0 >> 1) & 0x3F;
                break;
            case 129: g.write_enabled = true; break;
            case 144: answer(status_of(g)); break;
            case 145: answer(yes); break;
            case 146: if (g.lamp_failure) answer(yes); break;
            case 147: if (g.actual_level) answer(yes); break;
            case 149: if (g.reset_state) answer(yes); break;
            case 150: if (g.short_address == mask) answer(yes); break;
            case 151: answer(g.version); break;
            case 152: answer(g.dtr0); break;
            // With types 6 and 8 this answers MASK, and command 167 then gives 6, 8 and 254 for
            // the end of the list. A gear with one type stays silent on 167.
            case 153:
                if (g.device_types.size() == 1) answer(g.device_types.front());
                else if (g.device_types.empty()) answer(254);
                else { answer(mask); g.next_type_index = 0; }
                break;
            case 154: answer(g.physical_minimum); break;
            case 155: if (g.power_cycle_seen) answer(yes); break;
            case 156: answer(g.dtr1); break;
            case 157: answer(g.dtr2); break;
            case 158: answer(g.operating_mode); break;
            case 159: answer(4); break;  // light source: LED
            case 160: answer(g.actual_level); break;
            case 161: answer(g.max_level); break;
            case 162: answer(g.min_level); break;
            case 163: answer(g.power_on_level); break;
            case 164: answer(g.system_failure_level); break;
            // Time in the high four bits, rate in the low four; the limits in 46 and 47 make both
            // fit. Reset values give 0x07.
            case 165: answer(uint8_t(g.fade_time << 4 | g.fade_rate)); break;
            case 167:
                if (g.device_types.size() > 1) {
                    if (g.next_type_index < g.device_types.size()) answer(g.device_types[g.next_type_index++]);
                    else answer(254);
                }
                break;
            case 168: answer(g.extended_fade_time); break;
            case 170: answer(0); break;
            case 192: answer(uint8_t(g.groups)); break;
            case 193: answer(uint8_t(g.groups >> 8)); break;
            case 194: answer(uint8_t(g.random_address >> 16)); break;
            case 195: answer(uint8_t(g.random_address >> 8)); break;
            case 196: answer(uint8_t(g.random_address)); break;
            case 197:
                if (g.dtr1 < g.banks.size() && !g.banks[g.dtr1].empty()) {
                    if (auto v = read_cell(g, g.dtr1, g.dtr0)) answer(*v);
                    // Moves on even when the cell gave no answer, so repeated reads walk through
                    // the bank: six reads from cell 3 leave DTR0 at 9.
                    if (g.dtr0 < 0xFF) ++g.dtr0;
                }
                break;
            case 255:
                // QUERY EXTENDED VERSION NUMBER, after ENABLE DEVICE TYPE.
                if (enabled && std::find(g.device_types.begin(), g.device_types.end(), *enabled) != g.device_types.end())
                    answer(2);
                break;
            default:
                if (op >= 16 && op <= 31) {
                    // A gear outside the scene keeps its level.
                    if (g.scenes[op - 16] != mask) set_level(g, g.scenes[op - 16]);
                } else if (op >= 64 && op <= 79) {
                    g.scenes[op - 64] = g.dtr0;
                } else if (op >= 80 && op <= 95) {
                    g.scenes[op - 80] = mask;
                } else if (op >= 96 && op <= 111) {
                    // Command 101 joins group 5 by setting bit 5 (0x0020); 117 clears the same
                    // bit.
                    g.groups |= uint16_t(1u << (op - 96));
                } else if (op >= 112 && op <= 127) {
                    g.groups &= uint16_t(~(1u << (op - 112)));
                } else if (op >= 176 && op <= 191) {
                    answer(g.scenes[op - 176]);
                }
                break;
            }
        }
        // Cleared on every gear, including those the frame did not address.
        for (gear& g : gear_) g.enabled_device_type.reset();
    }
    if (answers.empty()) return no_answer;
    // Equal bytes overlap on the line and read as one answer, so three gear saying yes give 0xFF;
    // a single differing byte makes it a collision.
    for (int a : answers)
        if (a != answers.front()) return collision;
    return answers.front();
}

}  // namespace iec_gear
