/*
 * Simulates a DALI-2 control device that answers 24-bit frames from its variable cells, memory
 * banks and instances, and adds a maker's variant with a longer bank 0. A frame enters
 * process_frame, is decoded and tested against the device's address, and then goes to the special,
 * instance or device commands; -2 stands for no answer. DTR0 to DTR2 carry operands from one frame
 * to the next, and the write-enable cell outlives a frame only when its command asks for that.
 * While the bootloader is active, frames go there instead, until leave_bootloader accepts the
 * loaded image. Serialize stores and restores the whole state.
 */
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_gear.h"

#include <stdexcept>

#include <ctime>
#include <random>

DALI_IMPLEMENT_SERIAL(SimDALI24BitDevice, "SimDALI24BitDevice", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimTavrishDALI24_ControlDevice, "SimTavrishDALI24_ControlDevice", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;
namespace ic = instance_cell;
using sim_frames::dali24_command;

namespace {

// One entry of the start and reset tables: a cell index and the byte it receives. Cells missing
// from a table keep what they hold.
struct cell_value {
    size_t cell;
    uint8_t value;
};

}  // namespace

SimDALI24BitDevice::SimDALI24BitDevice()
{
    // new_input_value draws its simulated readings from this engine.
    sim_random_engine::reseed();
    static constexpr cell_value initial[] = {
        {dc::short_address, 255}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 255},
        {10, 255}, {dc::dtr0, 0}, {dc::dtr1, 0}, {dc::dtr2, 0}, {dc::instance_count, 0}, {dc::operating_mode, 0},
        {dc::quiescent, 0}, {dc::controller_enabled, 0}, {dc::write_enable, 0}, {dc::controller_present, 0},
        {dc::power_cycle_seen, 1}, {dc::power_cycle_notification, 0}, {dc::initialisation, 0},
        {dc::controller_error, 0}, {dc::input_error, 0}, {dc::reset_state, 1}, {dc::controller_always_active, 0},
    };
    for (const auto& v : initial) device_variables[v.cell] = v.value;
    build_default_banks();
}

// Fills bank 0 up to location 0x1A and hands bank 1 to fill_standard_bank1. Location 0 of a bank
// names its last location, and location 2 of bank 0 the last bank, here 1; read_memory_location
// refuses whatever lies beyond either.
void SimDALI24BitDevice::build_default_banks()
{
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x00] = 0x1A;
    b0[0x02] = 0x01;
    for (size_t i = 0x03; i <= 0x0A; ++i) b0[i] = 0x00;
    for (size_t i = 0x0B; i <= 0x12; ++i) b0[i] = 0xFF;
    static constexpr uint8_t tail[] = {0x01, 0x00, 0x08, 0xFF, 0x08, 0x01, 0x00, 0x00};
    // The eight bytes fill 0x13 to 0x1A, so they end exactly at the last location given above. The
    // fifth lands on 0x17, which opcode 0x34 reports, so a new device answers 8 there.
    for (size_t i = 0; i < sizeof tail; ++i) b0[0x13 + i] = tail[i];
    fill_standard_bank1(get_or_create_bank(1));
}

// Takes no lock itself: outside the constructors, the callers here hold bank_lock before they call
// it. A missing bank is added with its number, so a caller that must not create one has to search
// memory_banks instead, as write_memory_location does.
DALI2MemoryBank& SimDALI24BitDevice::get_or_create_bank(uint8_t bank)
{
    auto it = memory_banks.find(bank);
    if (it == memory_banks.end()) it = memory_banks.emplace(bank, DALI2MemoryBank(bank)).first;
    return it->second;
}

// Cell 1 holds groups 0 to 7 and cell 4 groups 24 to 31, lowest group in the lowest bit. Group 9,
// for example, is bit 1 of cell 2.
uint32_t SimDALI24BitDevice::device_groups() const
{
    return uint32_t{cell(4)} << 24 | uint32_t{cell(3)} << 16 | uint32_t{cell(2)} << 8 | cell(1);
}

void SimDALI24BitDevice::set_device_groups(uint32_t groups)
{
    for (size_t i = 0; i < 4; ++i) device_variables[dc::groups0 + i] = static_cast<uint8_t>(groups >> (8 * i));
}

uint32_t SimDALI24BitDevice::random_address_value() const
{
    return uint32_t{cell(dc::random_h)} << 16 | uint32_t{cell(dc::random_m)} << 8 | cell(dc::random_l);
}

uint32_t SimDALI24BitDevice::search_address_value() const
{
    return uint32_t{cell(dc::search_h)} << 16 | uint32_t{cell(dc::search_m)} << 8 | cell(dc::search_l);
}

// Resets what the table lists and leaves the other cells alone: short address, DTRs, operating
// mode, instance count and the application controller's state survive. Unlike a newly built
// device, a reset one has its power cycle flag cleared. Instances lose their groups, filter,
// scheme and error, but keep type, resolution, priority and whether they are enabled.
void SimDALI24BitDevice::reset_device_variables()
{
    static constexpr cell_value after_reset[] = {
        {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 255}, {10, 255},
        {dc::quiescent, 0}, {dc::write_enable, 0}, {dc::power_cycle_seen, 0}, {dc::initialisation, 0},
        {dc::controller_error, 0}, {dc::input_error, 0}, {dc::reset_state, 1},
    };
    for (const auto& v : after_reset) device_variables[v.cell] = v.value;
    for (auto& [key, image] : instances) {
        for (size_t i : {ic::primary_group, ic::group1, ic::group2, ic::filter0, ic::filter0 + 1, ic::filter0 + 2})
            image[i] = 255;
        image[ic::scheme] = 0;
        image[ic::error] = 0;
    }
}

// Numbers 0 and 1 both reset bank 1 alone; bank 0 is left as it is, and higher numbers do nothing.
// The reset needs bank 1 unlocked, which means 0x55 in its location 2.
void SimDALI24BitDevice::reset_memory_bank(uint8_t bank)
{
    if (bank > 1) return;
    std::lock_guard guard(bank_lock);
    const auto it = memory_banks.find(1);
    if (it == memory_banks.end() || it->second[2].value_or(0) != 0x55) return;
    fill_standard_bank1(it->second);
}

void SimDALI24BitDevice::set_operating_mode(const uint8_t& mode) { device_variables[dc::operating_mode] = mode; }
void SimDALI24BitDevice::start_quiescent_mode() { device_variables[dc::quiescent] = 1; }
void SimDALI24BitDevice::stop_quiescent_mode() { device_variables[dc::quiescent] = 0; }
// The base device has no extended version to report, so it stays silent whatever number is asked
// for.
int SimDALI24BitDevice::query_extended_version(const uint8_t&) { return -2; }
void SimDALI24BitDevice::terminate() { device_variables[dc::initialisation] = 0; }
void SimDALI24BitDevice::enable_application_controller() { device_variables[dc::controller_enabled] = 1; }
void SimDALI24BitDevice::disable_application_controller() { device_variables[dc::controller_enabled] = 0; }

int SimDALI24BitDevice::process_bootloader_frame(int message, uint32_t data, int flags, int, int)
{
    return run_bootloader_frame(message, data, flags);
}

// The end time is a steady-clock tick count, with 0 for no identification running. It is loaded
// once, so both tests see the same value even if a command changes it in between.
bool SimDALI24BitDevice::is_identifying() const
{
    const auto end = identification_end_.load();
    return end != 0 && std::chrono::steady_clock::now().time_since_epoch().count() < end;
}

// Decides in two steps whether a decoded frame concerns this device: first the device part of the
// address, then, for instance opcodes, whether an instance fits. Special commands skip the second
// step, and so do opcodes that is_instance_opcode rejects.
bool SimDALI24BitDevice::addressing_test(const dali24_command& c) const
{
    bool addressed = false;
    switch (c.kind) {
    case sim_address::broadcast:
    case sim_address::special: addressed = true; break;
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined.
    case sim_address::group: addressed = c.address < 32 && ((device_groups() >> c.address) & 1); break;
    case sim_address::short_address: addressed = c.address == cell(dc::short_address); break;
    // 255 in the short address cell means that the device has none.
    case sim_address::dali24_unaddressed: addressed = cell(dc::short_address) == 255; break;
    default: return false;
    }
    if (!addressed || c.kind == sim_address::special || !sim_frames::is_instance_opcode(c.opcode)) return addressed;
    switch (c.instance_kind) {
    case 0:
    case 8: return true;
    // Instance numbers run from 0, so a count of 3 accepts 0, 1 and 2.
    case 1: return c.instance_value < cell(dc::instance_count);
    // One fitting instance is enough here; instance_command later picks out each one that fits.
    case 2:
        for (const auto& [key, image] : instances)
            for (size_t g : {ic::primary_group, ic::group1, ic::group2})
                if (image[g].has_value() && image[g].value() == c.instance_value) return true;
        return false;
    case 3:
        for (const auto& [key, image] : instances)
            if (image[ic::type].has_value() && image[ic::type].value() == c.instance_value) return true;
        return false;
    default: return false;
    }
}

bool SimDALI24BitDevice::is_addressed(int message, uint32_t data, int, int)
{
    if (message != sim_message::frame24) return false;
    dali24_command c;
    if (!sim_frames::decode_dali24_command(data, c)) return false;
    return addressing_test(c);
}

// Answers the byte at location DTR0 of bank DTR1 and moves DTR0 on, so that repeated reads walk
// through a bank. In a new device's bank 0, a read at 0x1A answers and leaves DTR0 at 0x1B; the
// next read is beyond the last location, gets no answer and leaves DTR0 there.
int SimDALI24BitDevice::read_memory_location()
{
    std::lock_guard guard(bank_lock);
    const uint8_t bank = cell(dc::dtr1);
    const auto zero = memory_banks.find(0);
    // Without a bank 0 only bank number 0 passes the test below.
    const uint8_t last_bank = zero == memory_banks.end() ? 0 : zero->second[2].value_or(0);
    if (bank > last_bank) return -2;
    // A number within the range that has no bank yet gets one here.
    DALI2MemoryBank& b = get_or_create_bank(bank);
    if (!b[0].has_value()) return -2;
    const uint8_t at = cell(dc::dtr0);
    if (at > b[0].value()) return -2;
    // A location within the bank that holds no value gives no answer, yet DTR0 still moves past
    // it, so a reader can go on behind the gap.
    const int answer = at < 255 && b[at].has_value() ? b[at].value() : -2;
    // At 255 DTR0 stays, or it would wrap to 0 and the next read would start the bank again.
    if (at != 255) device_variables[dc::dtr0] = static_cast<uint8_t>(at + 1);
    return answer;
}

// Writes to location DTR0 of bank DTR1, moves DTR0 on and returns the stored byte. It needs
// writing enabled, an existing bank other than 0 and a location that already holds a value. A
// refused write returns -2 and leaves DTR0 unchanged, unlike a read of an empty location.
int SimDALI24BitDevice::write_memory_location(uint8_t value)
{
    std::lock_guard guard(bank_lock);
    const uint8_t bank_number = cell(dc::dtr1);
    if (cell(dc::write_enable) != 1 || bank_number == 0) return -2;
    const auto it = memory_banks.find(bank_number);
    if (it == memory_banks.end()) return -2;
    DALI2MemoryBank& b = it->second;
    const uint8_t at = cell(dc::dtr0);
    if (!b[0].has_value() || at > b[0].value()) return -2;
    // Location 2 is the bank's lock: the others accept a write only while it holds 0x55. It is
    // exempt itself, or a locked bank could not be opened.
    if (at != 2 && b[2].value_or(0) != 0x55) return -2;
    if (at == 255 || !b[at].has_value()) return -2;
    b[at] = value;
    device_variables[dc::dtr0] = static_cast<uint8_t>(at + 1);
    return b[at].value();
}

// Runs a command meant for the device as a whole. Most commands that change settings act only when
// is_sent_twice() holds, so a single frame of that kind has no effect. Setting keep leaves writing
// enabled after the frame; the commands that don't set it, reading a memory location among them,
// end it.
int SimDALI24BitDevice::device_command(const dali24_command& c, bool& keep)
{
    const bool twice = is_sent_twice();
    const uint8_t dtr0 = cell(dc::dtr0), dtr1 = cell(dc::dtr1), dtr2 = cell(dc::dtr2);
    // A yes is the byte 255, and a no is silence rather than a zero.
    auto yes = [](bool v) { return v ? 255 : -2; };
    switch (c.opcode) {
    case 0x00:
        if (twice)
            identification_end_ = (std::chrono::steady_clock::now() + identification_time).time_since_epoch().count();
        return -2;
    case 0x01: device_variables[dc::power_cycle_seen] = 0; return -2;
    case 0x10: if (twice) reset_device_variables(); return -2;
    case 0x11: if (twice) reset_memory_bank(dtr0); return -2;
    // Takes the addresses 0 to 63, or 255 to remove the address; another value in DTR0 is ignored.
    case 0x14: if (twice && (dtr0 < 64 || dtr0 == 255)) set_short_address(dtr0); return -2;
    case 0x15: if (twice) { device_variables[dc::write_enable] = 1; keep = true; } return -2;
    // The application controller can be switched only on a device that has one.
    case 0x16: if (twice && cell(dc::controller_present)) enable_application_controller(); return -2;
    case 0x17: if (twice && cell(dc::controller_present)) disable_application_controller(); return -2;
    case 0x18: if (twice) set_operating_mode(dtr0); return -2;
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C: {
        if (!twice) return -2;
        // 0x19 and 0x1B work on groups 0 to 15, 0x1A and 0x1C on groups 16 to 31; the first two
        // opcodes add and the last two remove. DTR1 is the mask for the lower eight groups of the
        // half, DTR2 for the upper eight. For example, 0x1A with DTR1 at 0x02 and DTR2 at 0 adds
        // group 17, and 0x1B with DTR1 at 0 and DTR2 at 0x01 removes group 8.
        const size_t first = (c.opcode == 0x19 || c.opcode == 0x1B) ? 1 : 3;
        const bool add = c.opcode <= 0x1A;
        const uint8_t a = cell(first), b = cell(first + 1);
        device_variables[first] = static_cast<uint8_t>(add ? a | dtr1 : a & ~dtr1);
        device_variables[first + 1] = static_cast<uint8_t>(add ? b | dtr2 : b & ~dtr2);
        return -2;
    }
    case 0x1D: if (twice) start_quiescent_mode(); return -2;
    case 0x1E: if (twice) stop_quiescent_mode(); return -2;
    case 0x1F: if (twice) device_variables[dc::power_cycle_notification] = 1; return -2;
    case 0x20: if (twice) device_variables[dc::power_cycle_notification] = 0; return -2;
    case 0x30: {
        // The status byte has one bit per condition. A device that has no short address, is in the
        // reset state and has seen a power cycle, with nothing else set, answers 0x04 + 0x20 +
        // 0x40 = 0x64.
        int s = 0;
        if (cell(dc::input_error)) s |= 0x01;
        if (cell(dc::quiescent)) s |= 0x02;
        if (cell(dc::short_address) == 255) s |= 0x04;
        if (cell(dc::controller_enabled)) s |= 0x08;
        if (cell(dc::controller_error)) s |= 0x10;
        if (cell(dc::power_cycle_seen)) s |= 0x20;
        if (cell(dc::reset_state)) s |= 0x40;
        return s;
    }
    case 0x33: return yes(cell(dc::short_address) == 255);
    case 0x34: {
        std::lock_guard guard(bank_lock);
        const auto it = memory_banks.find(0);
        return it == memory_banks.end() ? 0 : it->second[0x17].value_or(0);
    }
    case 0x35: return cell(dc::instance_count);
    // Asking for a DTR between two memory writes must not end the write sequence, so these three
    // queries keep writing enabled.
    case 0x36: keep = true; return dtr0;
    case 0x37: keep = true; return dtr1;
    case 0x38: keep = true; return dtr2;
    case 0x39: return cell(dc::random_h);
    case 0x3A: return cell(dc::random_m);
    case 0x3B: return cell(dc::random_l);
    case 0x3C: return read_memory_location();
    case 0x3D: return yes(cell(dc::controller_enabled) != 0);
    case 0x3E: return cell(dc::operating_mode);
    // The operating modes from 0x80 up count as the manufacturer's own.
    case 0x3F: return yes(cell(dc::operating_mode) >= 0x80);
    case 0x40: return yes(cell(dc::quiescent) != 0);
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44: return cell(dc::groups0 + static_cast<size_t>(c.opcode - 0x41));
    case 0x45: return yes(cell(dc::power_cycle_notification) != 0);
    case 0x46:
        return (cell(dc::controller_present) ? 1 : 0) | (cell(dc::instance_count) ? 2 : 0) |
               (cell(dc::controller_always_active) ? 4 : 0);
    case 0x47: return query_extended_version(dtr0);
    case 0x48: return yes(cell(dc::reset_state) != 0);
    default: return -2;
    }
}

// Runs the commands that carry no device address: the addressing sequence, the DTRs and the memory
// writes. The initialisation cell is 0 when addressing is off, 1 when the device takes part and 2
// when it has been withdrawn. A controller starts it with 257, has random addresses drawn with
// 258, narrows the search with 261 to 263 and 259, gives a short address with 264, and silences
// the found device with 260.
int SimDALI24BitDevice::special_command(const dali24_command& c, bool& keep)
{
    const bool twice = is_sent_twice();
    const uint8_t state = cell(dc::initialisation);
    const uint8_t data = static_cast<uint8_t>(c.data);
    const uint32_t random = random_address_value(), search = search_address_value();
    const uint8_t sa = cell(dc::short_address);
    switch (c.opcode) {
    case 256:
        identification_end_ = 0;
        terminate();
        return -2;
    case 257:
        // 255 calls every device, 0x7F those without a short address, and 0 to 63 just the device
        // that has this address.
        if (twice && (data == 255 || (data == 0x7F && sa == 255) || (data < 64 && data == sa)))
            device_variables[dc::initialisation] = 1;
        return -2;
    case 258:
        if (twice && state != 0) {
            std::minstd_rand generator(next_randomise_seed());
            const uint8_t h = static_cast<uint8_t>(generator() % 256), m = static_cast<uint8_t>(generator() % 256);
            // When the upper two bytes are both 255, the lowest is drawn from 0 to 254. The result
            // can therefore never be 0xFFFFFF, the value that stands for no random address.
            const uint8_t l = static_cast<uint8_t>(h == 255 && m == 255 ? generator() % 255 : generator() % 256);
            device_variables[dc::random_h] = h;
            device_variables[dc::random_m] = m;
            device_variables[dc::random_l] = l;
        }
        return -2;
    // A withdrawn device, in state 2, no longer answers, which lets the search go on to the next
    // one. With the random address 0x123456 the device answers for the search address 0x123456 and
    // above, but not for 0x123455, so a controller can close in on it by halving the range.
    case 259: return state == 1 && random <= search ? 255 : -2;
    case 260:
        if (state == 1 && random == search) device_variables[dc::initialisation] = 2;
        return -2;
    case 261: if (state) device_variables[dc::search_h] = data; return -2;
    case 262: if (state) device_variables[dc::search_m] = data; return -2;
    case 263: if (state) device_variables[dc::search_l] = data; return -2;
    case 264:
        // A withdrawn device still accepts its short address, provided the search address is
        // exactly its random address. 255 takes the address away.
        if ((state == 1 || state == 2) && random == search && (data < 64 || data == 255)) set_short_address(data);
        return -2;
    case 265: return state && data == sa ? 255 : -2;
    case 266: return state && random == search ? sa : -2;
    case 256 + 0x20: keep = true; return write_memory_location(data);
    // The same write as above, but its result is dropped so that the bus stays silent.
    case 256 + 0x21: keep = true; write_memory_location(data); return -2;
    case 256 + 0x30: keep = true; device_variables[dc::dtr0] = data; return -2;
    case 256 + 0x31: keep = true; device_variables[dc::dtr1] = data; return -2;
    case 256 + 0x32: keep = true; device_variables[dc::dtr2] = data; return -2;
    case 1280:
        keep = true;
        // DTR0 has to be set before the write, because write_memory_location takes its location
        // from there.
        device_variables[dc::dtr0] = static_cast<uint8_t>(c.data);
        return write_memory_location(static_cast<uint8_t>(c.data >> 8));
    case 1792:
        keep = true;
        device_variables[dc::dtr1] = static_cast<uint8_t>(c.data >> 8);
        device_variables[dc::dtr0] = static_cast<uint8_t>(c.data);
        return -2;
    case 2304:
        keep = true;
        device_variables[dc::dtr2] = static_cast<uint8_t>(c.data >> 8);
        device_variables[dc::dtr1] = static_cast<uint8_t>(c.data);
        return -2;
    default: return -2;
    }
}

// Runs one frame and returns the answer or -2. Each pass decodes the frame, tests the address and
// hands it to one of the three command groups. If both passes of a doubled frame answer, the
// second answer counts.
int SimDALI24BitDevice::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    if (active) return process_bootloader_frame(message, data, flags, address, extra);
    int answer = -2;
    // A frame flagged send_twice runs through the whole path twice in this one call, so the second
    // pass finds it in both previous_frame and last_frame.
    const int passes = (flags & sim_flags::send_twice) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        bool keep = false;
        dali24_command c;
        if (message == sim_message::frame24 && sim_frames::decode_dali24_command(data, c) && addressing_test(c)) {
            // The history moves on before the command runs, because the commands ask
            // is_sent_twice() about the current frame. Frames for other devices don't enter it.
            previous_frame = last_frame;
            last_frame = data;
            int r = -2;
            if (c.kind == sim_address::special) r = special_command(c, keep);
            else if (c.instance_kind != 0) r = instance_command(c);
            else r = device_command(c, keep);
            if (r != -2) answer = r;
        }
        // This stands outside the address test, so a frame for another device, or one that can't
        // be decoded, ends writing as well.
        if (!keep) device_variables[dc::write_enable] = 0;
    }
    return answer;
}

// ---- Instances ----

instance_image& SimDALI24BitDevice::add_instance(uint8_t type, uint8_t resolution)
{
    // The size serves as the next key, which relies on the existing keys running from 0 without
    // gaps; otherwise the new instance could land on one already there.
    const uint8_t key = static_cast<uint8_t>(instances.size());
    instance_image& image = instances[key];
    for (size_t i : {ic::primary_group, ic::group1, ic::group2}) image[i] = 255;
    image[ic::enabled] = 1;
    image[ic::type] = type;
    image[ic::resolution] = resolution;
    image[ic::number] = key;
    for (size_t i = 0; i < 3; ++i) image[ic::filter0 + i] = 255;
    image[ic::scheme] = 0;
    image[ic::priority] = 4;
    image[ic::error] = 0;
    image[ic::latch_position] = 0;
    // addressing_test checks instance numbers against this cell, so it has to follow the map.
    device_variables[dc::instance_count] = static_cast<uint8_t>(instances.size());
    return image;
}

// Sets the enabled cell of each instance below the instance count. Indexing the map also creates
// the images that are missing, so a count set beforehand is enough to bring them into being.
void SimDALI24BitDevice::ensure_instances(uint8_t enabled)
{
    const uint8_t n = cell(dc::instance_count);
    for (uint8_t k = 0; k < n; ++k) instances[k][ic::enabled] = enabled;
}

// Tells whether an instance is meant by number (1), by one of its three groups (2) or by type (3).
// A cell without a value matches nothing, and another kind selects no instance.
bool SimDALI24BitDevice::instance_matches(const instance_image& image, int kind, int value)
{
    auto holds = [&](size_t i) { return image[i].has_value() && image[i].value() == value; };
    switch (kind) {
    case 1: return holds(ic::number);
    case 2: return holds(ic::primary_group) || holds(ic::group1) || holds(ic::group2);
    case 3: return holds(ic::type);
    default: return false;
    }
}

// Combines the answers of several instances into what a controller would see on a shared bus.
// Silence (-2) changes nothing, equal answers stay as they are, and different ones collide to 255,
// which then sticks. So -2 and 4 give 4, 4 and 4 give 4, but 4 and 2 give 255.
int SimDALI24BitDevice::merge_answers(int combined, int value)
{
    if (combined == 255) return 255;
    if (combined == -2) return value;
    if (value != -2 && value != combined) return 255;
    return combined;
}

// Asks each matching instance for one cell and merges the answers. The index is held below 150
// before the image is touched; an instance with an empty cell counts as silent.
int SimDALI24BitDevice::query_instance_cell(uint8_t cell_index, int kind, int value) const
{
    int combined = -2;
    for (const auto& [key, image] : instances) {
        int v = -2;
        if (instance_matches(image, kind, value) && cell_index < 150 && image[cell_index].has_value())
            v = image[cell_index].value();
        combined = merge_answers(combined, v);
    }
    return combined;
}

void SimDALI24BitDevice::set_instance_cell(uint8_t cell_index, int kind, int value, uint8_t byte)
{
    if (cell_index >= 150) return;
    for (auto& [key, image] : instances)
        if (instance_matches(image, kind, value)) image[cell_index] = byte;
}

int SimDALI24BitDevice::query_type_instance_cell(uint8_t type, uint8_t cell_index, int kind, int value) const
{
    int combined = -2;
    for (const auto& [key, image] : instances) {
        int v = -2;
        // An instance without a type counts as 255, which is none of the types that the commands
        // below pass in.
        if (image[ic::type].value_or(255) == type && instance_matches(image, kind, value) && cell_index < 150 &&
            image[cell_index].has_value())
            v = image[cell_index].value();
        combined = merge_answers(combined, v);
    }
    return combined;
}

void SimDALI24BitDevice::set_type_instance_cell(uint8_t type, uint8_t cell_index, int kind, int value, uint8_t byte)
{
    if (cell_index >= 150) return;
    for (auto& [key, image] : instances)
        if (image[ic::type].value_or(255) == type && instance_matches(image, kind, value)) image[cell_index] = byte;
}

// Gives an instance a new random reading of as many bits as its resolution says, first byte most
// significant. An unknown key or a resolution of 0 leaves the value as it was.
void SimDALI24BitDevice::new_input_value(uint8_t key)
{
    const auto it = instances.find(key);
    if (it == instances.end()) return;
    instance_image& image = it->second;
    const unsigned r = image[ic::resolution].value_or(0);
    if (r == 0) return;
    // Rounds up to whole bytes. The resolution is a byte, so n is at most 32 and the last byte
    // stays within the buffer.
    const unsigned n = (r + 7) / 8;
    uint8_t bytes[32]{};
    for (unsigned i = 0; i < n && i < 32; ++i) bytes[i] = static_cast<uint8_t>(sim_random_engine::next() >> 56);
    if (r % 8 != 0) {
        // A reading that doesn't fill its last byte has the spare bits filled by repeating its own
        // leading bits. With 3 bits 101, the mask is 0xE0 and two rounds, at shifts 3 and 6, make
        // the byte 10110110, or 0xB6. With 10 bits, a first byte of 0xB4 and a second starting 01,
        // one round copies the six bits 101101 behind them, giving 0x6D.
        const unsigned spare = 8 * n - r;
        const unsigned k = r < 8 ? r : spare;
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - k));
        const unsigned rounds = (spare + r - 1) / r;
        unsigned shift = r % 8;
        // Below 8 bits this is the same byte as bytes[0]. That does no harm, as the copying begins
        // behind the leading bits it reads.
        uint8_t& last = bytes[n - 1];
        for (unsigned round = 0; round < rounds && shift < 8; ++round) {
            last = static_cast<uint8_t>((last & ~(mask >> shift)) | ((bytes[0] & mask) >> shift));
            shift += r % 8;
        }
    }
    for (unsigned i = 0; i < n && i < 32; ++i) image[ic::value + i] = bytes[i];
}

// Runs a command for the instances chosen by kind and value. Settings go to each match, and
// queries merge the matches' answers. Opcodes not handled here go on to the commands that depend
// on the instance type.
int SimDALI24BitDevice::instance_command(const dali24_command& c)
{
    const int kind = c.instance_kind, value = c.instance_value;
    const optional_byte d0 = device_variables[dc::dtr0];
    const uint8_t dtr0 = d0.value_or(0);
    auto matching = [&](auto&& f) {
        for (auto& [key, image] : instances)
            if (instance_matches(image, kind, value)) f(key, image);
    };
    switch (c.opcode) {
    // Priorities run from 2 to 5. An empty DTR0 is refused too, and so are values outside that
    // range.
    case 0x61: if (d0.has_value() && dtr0 >= 2 && dtr0 <= 5) set_instance_cell(ic::priority, kind, value, dtr0); return -2;
    case 0x62: set_instance_cell(ic::enabled, kind, value, 1); return -2;
    case 0x63: set_instance_cell(ic::enabled, kind, value, 0); return -2;
    case 0x64:
    case 0x65:
    case 0x66:
        // The three opcodes map straight to cells 0, 1 and 2, so the group cells must stay the
        // first three of an image in this order; 0x88 to 0x8A below rely on it as well. 255 means
        // no group.
        if (dtr0 < 32 || dtr0 == 255) set_instance_cell(static_cast<uint8_t>(c.opcode - 0x64), kind, value, dtr0);
        return -2;
    case 0x67: if (dtr0 <= 4) set_instance_cell(ic::scheme, kind, value, dtr0); return -2;
    case 0x68:
        set_instance_cell(ic::filter0, kind, value, dtr0);
        set_instance_cell(ic::filter0 + 1, kind, value, cell(dc::dtr1));
        set_instance_cell(ic::filter0 + 2, kind, value, cell(dc::dtr2));
        return -2;
    case 0x80: return query_instance_cell(ic::type, kind, value);
    case 0x81: return query_instance_cell(ic::resolution, kind, value);
    case 0x82: {
        const int v = query_instance_cell(ic::error, kind, value);
        // 255 has to count as a yes: when one instance holds 0 and another 1, merge_answers
        // returns 255, and then at least one of them has an error. If all hold 0, the merged value
        // is 0 and there is no answer. The enabled query at 0x86 works the same way.
        return v == 1 || v == 255 ? 255 : -2;
    }
    case 0x83: {
        int combined = -2;
        for (const auto& [key, image] : instances) {
            int v = -2;
            if (instance_matches(image, kind, value))
                v = (image[ic::error].value_or(0) == 1 ? 1 : 0) | (image[ic::enabled].value_or(0) == 1 ? 2 : 0);
            combined = merge_answers(combined, v);
        }
        return combined;
    }
    case 0x84: return query_instance_cell(ic::priority, kind, value);
    case 0x86: {
        const int v = query_instance_cell(ic::enabled, kind, value);
        return v == 1 || v == 255 ? 255 : -2;
    }
    case 0x88:
    case 0x89:
    case 0x8A: return query_instance_cell(static_cast<uint8_t>(c.opcode - 0x88), kind, value);
    case 0x8B: return query_instance_cell(ic::scheme, kind, value);
    // Draws a new reading for each match and answers its first byte. The whole reading is copied
    // to the latch, so that the following 0x8D commands deliver bytes of this same reading even if
    // the value changes meanwhile.
    case 0x8C: {
        int combined = -2;
        matching([&](uint8_t key, instance_image& image) {
            new_input_value(key);
            // Byte 0 goes out with this answer, so the latch continues at byte 1.
            image[ic::latch_position] = 1;
            for (size_t i = 0; i < 32; ++i) image[ic::latch + i] = image[ic::value + i].value_or(0);
        });
        for (const auto& [key, image] : instances) {
            int v = -2;
            if (instance_matches(image, kind, value) && image[ic::value].has_value()) v = image[ic::value].value();
            combined = merge_answers(combined, v);
        }
        return combined;
    }
    // Delivers the next latched byte of each match and moves that instance's own position on. At a
    // resolution of 10 bits, 0x8C answers byte 0, the first 0x8D byte 1, and a second 0x8D gets
    // silence, since position 2 has reached the byte count.
    case 0x8D: {
        int combined = -2;
        for (auto& [key, image] : instances) {
            int v = -2;
            if (instance_matches(image, kind, value)) {
                const unsigned position = image[ic::latch_position].value_or(0);
                const unsigned bytes = (image[ic::resolution].value_or(0) + 7u) / 8u;
                if (position < bytes && position < 32) {
                    v = image[ic::latch + position].value_or(0);
                    image[ic::latch_position] = static_cast<uint8_t>(position + 1);
                }
            }
            combined = merge_answers(combined, v);
        }
        return combined;
    }
    case 0x8E:
    case 0x8F: return -2;
    case 0x90:
    case 0x91:
    case 0x92: return query_instance_cell(static_cast<uint8_t>(ic::filter0 + (c.opcode - 0x90)), kind, value);
    default: return process_instance_type_command(c.opcode, kind, value);
    }
}

// Runs the commands whose meaning depends on the instance type. Each opcode names the type it
// belongs to, so matching instances of other types are left alone. Settings take their value from
// DTR0 and need is_sent_twice() to hold.
int SimDALI24BitDevice::process_instance_type_command(int opcode, int kind, int value)
{
    const bool twice = is_sent_twice();
    const optional_byte d0 = device_variables[dc::dtr0];
    const uint8_t dtr0 = d0.value_or(0);
    auto set = [&](uint8_t type, uint8_t cell_index) {
        if (twice) set_type_instance_cell(type, cell_index, kind, value, dtr0);
        return -2;
    };
    auto query = [&](uint8_t type, uint8_t cell_index) { return query_type_instance_cell(type, cell_index, kind, value); };
    // A condition on the stored value, per matching instance of the type.
    auto set_if = [&](uint8_t type, uint8_t cell_index, auto&& allowed) {
        if (!twice) return -2;
        for (auto& [key, image] : instances)
            if (image[ic::type].value_or(255) == type && instance_matches(image, kind, value) && allowed(image))
                image[cell_index] = dtr0;
        return -2;
    };
    switch (opcode) {
    // Push buttons (type 1).
    case 0x00: return set_if(1, 79, [&](const instance_image& i) { return dtr0 >= i[80].value_or(0); });
    // Zero is accepted apart from the range; otherwise the value must lie between the instance's
    // own minimum in cell 82 and 100. With a minimum of 10, the values 0 and 10 to 100 are stored
    // and 5 is ignored.
    case 0x01:
        return set_if(1, 81, [&](const instance_image& i) { return dtr0 == 0 || (i[82].value_or(0) <= dtr0 && dtr0 <= 100); });
    case 0x02: return set_if(1, 83, [&](const instance_image&) { return d0.has_value() && dtr0 >= 5 && dtr0 <= 100; });
    case 0x03: return set_if(1, 84, [&](const instance_image&) { return d0.has_value() && dtr0 >= 5; });
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        return query(1, static_cast<uint8_t>(79 + opcode - 0x0A));
    // Absolute input devices (type 2).
    case 0x10: return set(2, 80);
    case 0x11: return set(2, 79);
    case 0x1D: return query(2, 79);
    case 0x1E: return query(2, 80);
    // Occupancy sensors (type 3).
    case 0x21: return set(3, 80);
    case 0x22: return set(3, 81);
    case 0x23: return set(3, 79);
    case 0x2C: return query(3, 79);
    case 0x2D: return query(3, 80);
    case 0x2E: return query(3, 81);
    // Light sensors (type 4) and the types 0 and 31.
    case 0x30: set(4, 82); set(0, 82); return set(31, 82);
    case 0x31:
        // Only type 4 has the upper limit of 25; type 0 takes the byte as it comes.
        if (dtr0 <= 25) set(4, 85);
        return set(0, 85);
    case 0x32: set(4, 83); set(0, 83); return set(31, 83);
    case 0x33: set(4, 84); return set(0, 84);
    // A frame that selects by group can reach instances of different types, so the answers of each
    // type are merged like those of single instances.
    case 0x3C: return merge_answers(query(4, 84), query(0, 84));
    case 0x3D: return merge_answers(merge_answers(query(4, 83), query(0, 83)), query(31, 80));
    case 0x3E: return merge_answers(merge_answers(query(4, 82), query(0, 82)), query(31, 79));
    case 0x3F: return merge_answers(query(4, 85), query(0, 85));
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46:
        return merge_answers(query(0, static_cast<uint8_t>(86 + opcode - 0x40)), query(31, static_cast<uint8_t>(81 + opcode - 0x40)));
    // Type 6.
    case 0x50:
    case 0x55: return set(6, 78);
    case 0x51: return set(6, 79);
    case 0x52: return set(6, 82);
    case 0x53: return set(6, 80);
    case 0x54: return set(6, 81);
    case 0x56: return set(6, 116);
    case 0x57:
    case 0x58: {
        if (!twice) return -2;
        const optional_byte d2 = device_variables[dc::dtr2];
        // The three DTRs carry a 22-bit value and a slot: the top two bits of DTR2 choose one of
        // four slots, its other six lead the value. DTR2 0x40, DTR1 0x01 and DTR0 0x02 mean slot 1
        // and the value 0x000102.
        const uint32_t v = (uint32_t{d2.value_or(0)} & 0x3F) << 16 | uint32_t{cell(dc::dtr1)} << 8 | dtr0;
        const unsigned slot = d2.value_or(0) >> 6;
        // Each slot takes three cells, so 0x57 fills cells 86 to 97 and 0x58 cells 98 to 109. Slot
        // 1 of 0x57 begins at 89.
        const size_t first = (opcode == 0x57 ? 86 : 98) + 3 * slot;
        for (auto& [key, image] : instances) {
            if (image[ic::type].value_or(255) != 6 || !instance_matches(image, kind, value)) continue;
            const unsigned r = image[ic::resolution].value_or(0);
            // Moves the value to the top of the 22 bits, so that it lines up with readings whose
            // first bit is the most significant. At a resolution of 10, 0x000102 is shifted by 12
            // to 0x102000 and stored as 0x10, 0x20, 0x00. Above 22 bits it is stored unshifted.
            const uint32_t z = r <= 22 ? v << (22 - r) : v;
            image[first] = static_cast<uint8_t>(z >> 16);
            image[first + 1] = static_cast<uint8_t>(z >> 8);
            image[first + 2] = static_cast<uint8_t>(z);
        }
        return -2;
    }
    case 0x5A: return query(6, 81);
    case 0x5B: return query(6, 80);
    case 0x5C: return query(6, 78);
    case 0x5D: return query(6, 79);
    case 0x5E: return query(6, 82);
    case 0x5F: {
        // Reads type 6 cells by an index in DTR0, from 83 up to 126. Index 3 gives cell 86, the
        // first byte of slot 0 written by 0x57.
        const int answer = dtr0 <= 43 ? query(6, static_cast<uint8_t>(83 + dtr0)) : -2;
        // DTR0 moves on even without an answer, so a controller can read the cells in a row. An
        // empty DTR0 counts as index 0 and becomes 1.
        device_variables[dc::dtr0] = static_cast<uint8_t>(d0.has_value() ? dtr0 + 1 : 1);
        return answer;
    }
    default: return -2;
    }
}

// ---- Bootloader ----

int SimDALI24BitDevice::leave_bootloader()
{
    const bootloader_descriptor& d = descriptor;
    if ((d.loader_format >> 4) != 2 || d.identification == 0) return -2;
    if (!image_checks_out(true)) return -2;  // a damaged image keeps the bootloader running
    active = false;
    std::lock_guard guard(bank_lock);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    // The image holds the version low byte first, while the bank wants the high byte first, hence
    // the descending offsets.
    b0[0x09] = image[d.image_end - 3];
    b0[0x0A] = image[d.image_end - 4];
    return -2;
}

// ---- Record ----

void SimDALI24BitDevice::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        std::lock_guard guard(bank_lock);
        ar.write_u32(archive_version);
        ar.write_u32(static_cast<uint32_t>(memory_banks.size()));
        for (auto& [number, bank] : memory_banks) {
            ar.write_u8(number);
            bank.Serialize(ar);
        }
        device_variables.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(instances.size()));
        for (auto& [key, image] : instances) {
            ar.write_u8(key);
            image.Serialize(ar);
        }
        ar.write_u32(previous_frame);
        ar.write_u32(last_frame);
        return;
    }
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Everything is read aside first, so that a broken record changes nothing.
    std::map<uint8_t, DALI2MemoryBank> banks;
    std::map<uint8_t, instance_image> images;
    DALIDataArray<32> variables;
    try {
        const uint32_t bank_count = ar.read_count(13);
        for (uint32_t i = 0; i < bank_count; ++i) {
            const uint8_t number = ar.read_u8();
            DALI2MemoryBank bank(number);
            bank.Serialize(ar);
            // If a number occurs twice in a record, the later bank wins; the same goes for
            // instances.
            banks.insert_or_assign(number, bank);
        }
        variables.Serialize(ar);
        const uint32_t instance_count = ar.read_count(13);
        for (uint32_t i = 0; i < instance_count; ++i) {
            const uint8_t key = ar.read_u8();
            instance_image image;
            image.Serialize(ar);
            images.insert_or_assign(key, image);
        }
    } catch (const std::out_of_range&) {
        // A cell bit beyond its image ("invalid bitset position") is a
        // broken file: the user is told so, as for any other broken record,
        // and the device keeps its state.
        throw platform::CUserException(platform::file_structure_text_id);
    }
    // These are read before the first assignment below, so a record that ends here still leaves
    // the device untouched.
    const uint32_t previous = ar.read_u32();
    const uint32_t last = ar.read_u32();
    std::lock_guard guard(bank_lock);
    // Banks and instances are laid over the present ones by number, so those the record doesn't
    // mention remain. The device variables are replaced as a whole.
    for (auto& [number, bank] : banks) memory_banks.insert_or_assign(number, bank);
    for (auto& [key, image] : images) instances.insert_or_assign(key, image);
    device_variables = variables;
    previous_frame = previous;
    last_frame = last;
}

// Extends the base device's bank 0 to 0xA8 for the maker's data and sets up bank 2. The base
// constructor has already built bank 0, so the standard locations that aren't set again here keep
// their defaults.
SimTavrishDALI24_ControlDevice::SimTavrishDALI24_ControlDevice(uint32_t identification_low, uint32_t identification_high)
{
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    b0[0x00] = 0xA8;
    set_identification_number(identification_low, identification_high);
    for (size_t i = 0x80; i <= 0xA8; ++i) b0[i] = 0;
    // At most eight characters fit, in 0x84 to 0x8B, because the product code follows at 0x8C.
    for (size_t i = 0; maker_name[i] != 0 && i < 8; ++i) b0[0x84 + i] = static_cast<uint8_t>(maker_name[i]);
    b0[0x8E] = 1;
    DALI2MemoryBank& b2 = get_or_create_bank(2);
    b2.clear();
    b2[0x00] = 0x1F;
    // Anything but 0x55 here means locked, so bank 2 refuses ordinary writes until 0x55 is written
    // to this location.
    b2[0x02] = 0xFF;
    for (size_t i = 0x03; i <= 0x1F; ++i) b2[i] = 0;
    device_variables[device_cell::instance_count] = 0;
    // Marks an application controller as present, without which the opcodes 0x16 and 0x17 have no
    // effect.
    device_variables[device_cell::controller_present] = 0xFF;
}

// Writes a number into bank 0 with its most significant byte first. The firmware version 0x0205 at
// 0x09 puts 0x02 in 0x09 and 0x05 in 0x0A. It takes bank_lock itself, so callers leave the locking
// to it.
void SimTavrishDALI24_ControlDevice::put(size_t first, size_t count, uint64_t value)
{
    std::lock_guard guard(bank_lock);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    for (size_t i = 0; i < count; ++i) b0[first + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// The reverse of put, with empty cells, or a missing bank, read as zero bytes.
uint64_t SimTavrishDALI24_ControlDevice::get(size_t first, size_t count) const
{
    const auto it = memory_banks.find(0);
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v = v << 8 | (it == memory_banks.end() ? 0 : it->second[first + i].value_or(0));
    return v;
}

void SimTavrishDALI24_ControlDevice::set_firmware_version(uint16_t v) { put(0x09, 2, v); }
void SimTavrishDALI24_ControlDevice::set_hardware_version(uint16_t v) { put(0x13, 2, v); }
// The number has 48 bits: high supplies the upper 16 and low the other 32, which fill the six
// bytes from 0x03 to 0x08.
void SimTavrishDALI24_ControlDevice::set_gtin(uint32_t low, uint16_t high) { put(0x03, 6, uint64_t{high} << 32 | low); }
void SimTavrishDALI24_ControlDevice::set_identification_number(uint32_t low, uint32_t high)
{
    put(0x0B, 8, uint64_t{high} << 32 | low);
}
void SimTavrishDALI24_ControlDevice::set_product_code(uint8_t v) { put(0x8C, 1, v); }
void SimTavrishDALI24_ControlDevice::set_firmware_build(uint8_t v) { put(0x8D, 1, v); }
void SimTavrishDALI24_ControlDevice::set_article_number(uint32_t v) { put(0x8F, 4, v); }
void SimTavrishDALI24_ControlDevice::set_production_year(uint8_t v) { put(0xA3, 1, v); }
void SimTavrishDALI24_ControlDevice::set_production_week(uint8_t v) { put(0xA4, 1, v); }
uint64_t SimTavrishDALI24_ControlDevice::gtin() const { return get(0x03, 6); }
uint32_t SimTavrishDALI24_ControlDevice::article_number() const { return static_cast<uint32_t>(get(0x8F, 4)); }

void SimTavrishDALI24_ControlDevice::set_article_suffix(const std::string& text)
{
    std::lock_guard guard(bank_lock);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    // Text beyond 16 characters is cut, since the production year follows at 0xA3. Shorter text is
    // padded with zeros, which also wipes the rest of an earlier suffix.
    for (size_t i = 0; i < 16; ++i) b0[0x93 + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

std::string SimTavrishDALI24_ControlDevice::article_suffix() const
{
    std::string text;
    const auto it = memory_banks.find(0);
    if (it == memory_banks.end()) return text;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t c = it->second[0x93 + i].value_or(0);
        // A zero ends the text; a full suffix has none and ends after its 16 cells.
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

// Counts calendar weeks from 1 January, with a new week starting on day-of-week 1. The division
// rounds up to whole sevens, and a weekday before that of 1 January means one more week has begun.
// If 1 January is day 4, the 4th of January is day 7 and in week 1; the 5th is day 1, so (5 + 6) /
// 7 = 1 becomes week 2.
uint8_t SimTavrishDALI24_ControlDevice::production_week(int day_of_year, int day_of_week, int new_year_day_of_week)
{
    return static_cast<uint8_t>((day_of_year + 6) / 7 + (day_of_week < new_year_day_of_week ? 1 : 0));
}

void SimTavrishDALI24_ControlDevice::stamp_production_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_yday and tm_wday count from 0, while production_week expects both from 1, with Sunday as
    // day 1.
    const int day_of_year = local.tm_yday + 1;
    const int day_of_week = local.tm_wday + 1;
    // 1 January's day of the week, counted back from today.
    const int new_year = ((local.tm_wday - local.tm_yday) % 7 + 7) % 7 + 1;
    // The year is stored as its distance from 2000, so 2025 becomes 25.
    set_production_year(static_cast<uint8_t>((local.tm_year + 1900 - 2000) % 256));
    set_production_week(production_week(day_of_year, day_of_week, new_year));
}

// With writing enabled, take_handshake_write sees the write first; if it takes it, there is no
// answer and the ordinary write is skipped. The rest goes to the base device, with its checks of
// bank, lock and location.
int SimTavrishDALI24_ControlDevice::write_memory_location(uint8_t value)
{
    const uint8_t bank_number = cell(device_cell::dtr1);
    if (cell(device_cell::write_enable) == 1) {
        // The guard ends with this block, before the base version is called, because that one
        // takes bank_lock itself.
        std::lock_guard guard(bank_lock);
        const bool handshake = take_handshake_write(
            bank_number, cell(device_cell::dtr0), value,
            [&]() -> auto& { return get_or_create_bank(bank_number)[2]; },
            [&] {
                const auto it = memory_banks.find(bank_number);
                return it == memory_banks.end() ? nullptr : &it->second[2];
            },
            [&] {
                const auto& hooks = simulation_hooks();
                // Without a hook, or when it supplies no mode, the condition is false, whatever
                // operating mode the device is in.
                const auto mode = hooks.bootloader_operating_mode ? hooks.bootloader_operating_mode() : std::nullopt;
                return mode && cell(device_cell::operating_mode) == *mode;
            });
        if (handshake) return -2;
    }
    return SimDALI24BitDevice::write_memory_location(value);
}

// Accepts two ranges of loader_format, below 16 and 32 to 47, and tells image_checks_out which one
// it is. If a test fails, the bootloader stays active. Unlike the base version it takes no lock
// here, because the setters below go through put, which does.
int SimTavrishDALI24_ControlDevice::leave_bootloader()
{
    const bootloader_descriptor& d = descriptor;
    if (d.identification == 0) return -2;
    const bool plain = d.loader_format < 16;
    if (!plain && (d.loader_format < 32 || d.loader_format > 47)) return -2;
    if (!image_checks_out(!plain)) return -2;
    active = false;
    // The version lies low byte first in the image, with the build in the byte before it. With
    // 0x05 at image_end - 4 and 0x02 at image_end - 3, the version is 0x0205.
    set_firmware_version(static_cast<uint16_t>(image[d.image_end - 3] << 8 | image[d.image_end - 4]));
    set_firmware_build(image[d.image_end - 5]);
    return -2;
}

// Adds only a version number of its own behind the base record, as its further data lie in the
// memory banks that the base already stores.
void SimTavrishDALI24_ControlDevice::Serialize(platform::CArchive& ar)
{
    SimDALI24BitDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}

// Turns a text row into cells. Tokens are separated by spaces: two hex digits give one cell, "--"
// an empty one, and an x with a decimal count repeats the value. "1A -- 00x3" gives five cells:
// 0x1A, an empty one and three zeros. An empty row gives no cells, and a token that doesn't start
// with two hex digits throws std::invalid_argument.
std::vector<optional_byte> parse_cell_row(std::string_view row)
{
    std::vector<optional_byte> out;
    size_t i = 0;
    const auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        return -1;
    };
    while (i < row.size()) {
        if (row[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = row.find(' ', i);
        if (end == std::string_view::npos) end = row.size();
        const std::string_view token = row.substr(i, end - i);
        i = end;
        if (token == "--") {
            out.emplace_back();
            continue;
        }
        if (token.size() < 2 || hex(token[0]) < 0 || hex(token[1]) < 0) throw std::invalid_argument("cell row");
        const auto value = static_cast<uint8_t>(hex(token[0]) * 16 + hex(token[1]));
        size_t count = 1;
        // std::stoul throws on its own if no number follows the x.
        if (token.size() > 3 && token[2] == 'x') count = std::stoul(std::string(token.substr(3)));
        out.insert(out.end(), count, optional_byte(value));
    }
    return out;
}
