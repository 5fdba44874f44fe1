/*
 * Simulates plain DALI-1 devices whose state is an array of optional byte cells plus a map of
 * memory banks. process_frame decodes a frame, stores a DTR0 value that comes with it, runs
 * execute once or twice and returns the answer, with -2 for none. The relay module and the clock
 * run this base handling first and then adjust its answer. Once active is set, frames go to the
 * bootloader instead. Constructors set the last bank number in bank 0 before they touch higher
 * banks, because get_bank throws above it.
 */
#include "configurator/simulation/sim_dali1_device.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali2_dimmer.h"

DALI_IMPLEMENT_SERIAL(SimBaseDALIDevice, "SimBaseDALIDevice", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIExpander, "SimDALIExpander", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(sim_dali_rm_device, "sim_dali_rm_device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(sim_dali_rtc_device, "sim_dali_rtc_device", platform::VERSIONABLE_SCHEMA | 1)

namespace c = dali1_cell;

namespace {

void fill(DALIMemoryBank& bank, std::initializer_list<uint8_t> bytes)
{
    bank.clear();
    size_t i = 0;
    for (uint8_t b : bytes) bank[i++] = b;
}

void fill(DALIMemoryBank& bank, const std::vector<uint8_t>& bytes)
{
    bank.clear();
    for (size_t i = 0; i < bytes.size() && i < 255; ++i) bank[i] = bytes[i];
}

// Most significant byte first: 0x000F423F in four bytes at 17 puts 0, 0x0F, 0x42 and 0x3F into
// locations 17..20.
void put_be(DALIMemoryBank& bank, size_t first, size_t count, uint64_t v)
{
    for (size_t i = 0; i < count; ++i) bank[first + i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
}

// An explicit flag decides, send_twice before send_once. Without one, the configuration commands
// 32..129, INITIALISE and RANDOMISE run twice, since execute acts on them when repeated() holds.
bool two_passes(int command, int flags)
{
    if (flags & sim_flags::send_twice) return true;
    if (flags & sim_flags::send_once) return false;
    return (command >= 32 && command <= 129) || command == sim_message::initialise || command == sim_message::randomise;
}

}  // namespace

SimBaseDALIDevice::SimBaseDALIDevice()
{
    static constexpr uint8_t initial[] = {0, 254, 254, 1, 254, 7, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0};
    for (size_t i = 0; i < sizeof initial; ++i) state[i] = initial[i];
    for (size_t s = 0; s < 16; ++s) state[c::scene0 + s] = 255;
    state[c::status] = 0;
    state[c::dtr0] = state[c::dtr1] = state[c::dtr2] = 0;
    state[c::reserved] = 1;
    state[c::physical_minimum] = 0;
    fill(banks[0], {0x0E, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    std::vector<uint8_t> b1(16, 0xFF);
    b1[0] = 0x0F;
    fill(banks[1], b1);
    banks[1].id = 1;
}

// Creates a missing bank on first use, empty and without a last location. The upper limit is read
// from bank 0 location 2, so that byte has to be raised before a higher bank is asked for.
DALIMemoryBank& SimBaseDALIDevice::get_bank(uint8_t bank)
{
    if (bank > bank_byte(0, 2)) throw std::runtime_error("invalid sim device bank");
    auto it = banks.find(bank);
    if (it == banks.end()) it = banks.emplace(bank, DALIMemoryBank(bank)).first;
    return it->second;
}

// Gives 0 for a missing bank and for an unset location alike, and unlike get_bank it creates
// nothing.
uint8_t SimBaseDALIDevice::bank_byte(uint8_t bank, size_t at) const
{
    const auto it = banks.find(bank);
    return it == banks.end() ? 0 : it->second[at].value_or(0);
}

// Takes 0..63, and 255 for no address; 64..254 are ignored and the old address stays.
void SimBaseDALIDevice::set_short_address(uint8_t a)
{
    if (a < 64 || a == 255) state[c::short_address] = a;
}

void SimBaseDALIDevice::set_gtin(uint64_t gtin) { put_be(banks[0], 3, 6, gtin); }
void SimBaseDALIDevice::set_identification_number(uint32_t id) { put_be(banks[0], 11, 4, id); }

uint16_t SimBaseDALIDevice::get_groups() const
{
    return static_cast<uint16_t>(cell(c::groups_high) << 8 | cell(c::groups_low));
}

void SimBaseDALIDevice::set_groups(uint16_t g)
{
    state[c::groups_low] = static_cast<uint8_t>(g);
    state[c::groups_high] = static_cast<uint8_t>(g >> 8);
}

void SimBaseDALIDevice::add_to_group(unsigned g)
{
    if (g < 16) set_groups(static_cast<uint16_t>(get_groups() | 1u << g));
}

void SimBaseDALIDevice::remove_from_group(unsigned g)
{
    if (g < 16) set_groups(static_cast<uint16_t>(get_groups() & ~(1u << g)));
}

// Version 0x020304 puts 2 and 3 into bank 0 locations 9 and 10, and 4 into bank 2 location 12. A
// device whose last bank is below 2 has no place for the low byte, which is dropped.
void SimBaseDALIDevice::set_firmware_version(uint32_t version)
{
    banks[0][9] = static_cast<uint8_t>(version >> 16);
    banks[0][10] = static_cast<uint8_t>(version >> 8);
    if (bank_byte(0, 2) >= 2) get_bank(2)[12] = static_cast<uint8_t>(version);
}

void SimBaseDALIDevice::set_identification_number_with_copy(uint32_t id)
{
    set_identification_number(id);
    if (bank_byte(0, 2) >= 2) put_be(get_bank(2), 17, 4, id);
}

void SimBaseDALIDevice::set_gtin_with_copy(uint64_t gtin)
{
    set_gtin(gtin);
    if (bank_byte(0, 2) >= 2) put_be(get_bank(2), 21, 6, gtin);
}

void SimBaseDALIDevice::set_article_number(uint32_t article)
{
    if (bank_byte(0, 2) >= 2) put_be(get_bank(2), 30, 4, article);
}

// Rewrites the whole of bank 2, so later changes such as a suffix or an article number have to
// follow this call. Needs a last bank number of at least 2, or get_bank throws. The suffix fills
// 34..49, cut at 16 characters and padded with zeros, and 50 up to the last location is zero.
void SimBaseDALIDevice::write_identity_bank(const dali1_identity& id)
{
    static constexpr uint8_t maker_name[8] = {'T', 'a', 'v', 'r', 'i', 's', 'h', 0};
    DALIMemoryBank& b = get_bank(2);
    b.clear();
    b[0] = id.last_location;
    b[1] = id.checksum;
    b[2] = id.lock;
    for (size_t i = 0; i < 8; ++i) b[3 + i] = maker_name[i];
    b[11] = id.kind;
    b[12] = id.firmware_build;
    for (size_t i = 0; i < 4; ++i) b[13 + i] = id.further[i];
    put_be(b, 17, 4, id.identification_copy);
    put_be(b, 21, 6, id.gtin_copy);
    for (size_t i = 27; i <= 29; ++i) b[i] = 0;
    put_be(b, 30, 4, id.article_number);
    const std::string_view suffix = id.suffix ? id.suffix : "";
    for (size_t i = 0; i < 16; ++i) b[34 + i] = i < suffix.size() ? static_cast<uint8_t>(suffix[i]) : 0;
    for (size_t i = 50; i <= id.last_location; ++i) b[i] = 0;
}

// Identification 0 stands for no bootloader. If the hook is unset or finds nothing, descriptor and
// image stay as they are; otherwise the image starts as image_end bytes of 0xFF.
void SimBaseDALIDevice::copy_descriptor(uint16_t identification)
{
    if (identification == 0) return;
    const auto& find = simulation_hooks().find_bootloader_descriptor;
    if (const auto d = find ? find(identification) : std::nullopt) {
        descriptor = *d;
        image.assign(d->image_end, 0xFF);
    }
}

// Brings 16-bit frames and direct messages to one form. Direct messages 256..899 count as special
// commands whatever address kind the flags carry; a message outside the two ranges, or a 16-bit
// frame that decodes to no command, comes back with ok false.
SimBaseDALIDevice::decoded SimBaseDALIDevice::decode(int message, uint32_t data, int flags, int address)
{
    if (message == sim_message::frame16) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
        if (d.command < 0) return {};
        return {true, d.command, d.kind, d.address};
    }
    if ((message >= 0 && message <= 899) || (message >= 997 && message <= 999)) {
        if (message >= 256 && message <= 899) return {true, message, sim_address::special, address};
        return {true, message, flags & 0xFF, address};
    }
    return {};
}

// Special commands and broadcasts reach the device whatever its address. A short-address frame
// with address 255 is also taken by any device, one with an address included.
bool SimBaseDALIDevice::is_addressed(int message, uint32_t data, int flags, int address)
{
    const decoded d = decode(message, data, flags, address);
    if (!d.ok) return false;
    switch (d.kind) {
    case sim_address::broadcast:
    case sim_address::special: return true;
    case sim_address::group: return d.address >= 0 && d.address < 16 && (get_groups() >> d.address & 1);
    case sim_address::short_address: return d.address == cell(c::short_address) || d.address == 255;
    default: return false;
    }
}

int SimBaseDALIDevice::process_bootloader_frame(int message, uint32_t data, int flags, int, int)
{
    return run_bootloader_frame(message, data, flags);
}

// The address byte 0xFE reaches every device and 0xFC the ones without a short address; otherwise
// it must be address * 2 + 1, so 11 for address 5. The two frame codes have to be equal, which
// holds when the last two commands the device took were the same, as after a two-pass command.
bool SimBaseDALIDevice::entry_by_25bit_frame(uint32_t data)
{
    if ((data & 0xFF) != 20 || previous_frame_code != last_frame_code || descriptor.identification == 0 ||
        descriptor.bootloader_mode != 0 || descriptor.kind != 0)
        return false;
    const uint8_t a = static_cast<uint8_t>(data >> 8);
    const uint8_t sa = cell(c::short_address);
    return a == 0xFE || (a == 0xFC && sa == 255) || (!(a & 0x80) && a == static_cast<uint8_t>(sa * 2 + 1));
}

int SimBaseDALIDevice::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    if (active) return process_bootloader_frame(message, data, flags, address, extra);
    const decoded d = decode(message, data, flags, address);
    // DTR0 is stored before the address check and before execute, so the command already reads the
    // new value, and a frame for another device changes DTR0 as well.
    if (d.ok && ((flags & sim_flags::dtr_supplied) ||
                 (!(flags & sim_flags::no_dtr) && sim_frames::stores_dtr0(d.command)))) {
        // Message 128 packs the address the way execute unpacks it: 5 becomes 11 here and is
        // shifted back to 5 there.
        if (message >= 950 && message <= 956) state[c::dtr0] = static_cast<uint8_t>(extra);
        else if (message == 128) state[c::dtr0] = static_cast<uint8_t>(data * 2 + 1);
        else state[c::dtr0] = static_cast<uint8_t>(data);
    }
    if (message == sim_message::frame25) {
        if (entry_by_25bit_frame(data)) active = true;
        return -2;
    }
    if (!d.ok) return -2;
    const int passes = two_passes(d.command, flags) ? 2 : 1;
    const uint8_t byte = static_cast<uint8_t>(data);
    // Each pass taken by the device moves last_frame_code to previous_frame_code, so after two
    // passes both hold the same code. The first answer ends the loop.
    for (int pass = 0; pass < passes; ++pass) {
        uint8_t scratch = 0;
        int answer = -2;
        if (is_addressed(message, data, flags, address)) {
            previous_frame_code = last_frame_code;
            const int32_t code = sim_frames::encode_dali16_command(d.command, d.kind, d.address, byte);
            last_frame_code = static_cast<uint32_t>(code);
            answer = execute(d.command, byte, scratch);
        }
        // Write enable lasts until the next decoded frame unless execute raises scratch again, so
        // even a frame for another device closes it.
        write_enable_state = scratch;
        if (answer >= 0) return answer;
    }
    return -2;
}

int SimBaseDALIDevice::execute(int command, uint8_t data, uint8_t& scratch)
{
    const bool twice = repeated();
    const uint8_t dtr0 = cell(c::dtr0);
    const auto flag_answer = [&](int bit) { return (cell(c::status) >> bit & 1) ? 255 : -2; };
    if (command >= 32 && command <= 129) {
        if (!twice) return -2;
        if (command >= 64 && command <= 79) state[c::scene0 + static_cast<size_t>(command - 64)] = dtr0;
        else if (command >= 80 && command <= 95) state[c::scene0 + static_cast<size_t>(command - 80)] = 255;
        else if (command >= 96 && command <= 111) add_to_group(static_cast<unsigned>(command - 96));
        else if (command >= 112 && command <= 127) remove_from_group(static_cast<unsigned>(command - 112));
        switch (command) {
        case 32: reset(); break;
        case 33: state[c::dtr0] = cell(c::actual); break;
        // DTR0 255 counts as 254, and the result is not allowed below the minimum: with a minimum
        // of 10, 5 gives 10. An actual level above the new maximum comes down with it.
        case 42: {
            uint8_t v = dtr0 == 255 ? 254 : dtr0;
            if (v < cell(c::minimum)) v = cell(c::minimum);
            if (cell(c::actual) > v) state[c::actual] = v;
            state[c::maximum] = v;
            break;
        }
        // Bounded by the physical minimum and then the maximum: with a maximum of 200, 230 gives
        // 200. A level of 0, meaning off, or an unset level is not lifted to the new minimum.
        case 43: {
            uint8_t v = dtr0;
            if (v < cell(c::physical_minimum)) v = cell(c::physical_minimum);
            if (v > cell(c::maximum)) v = cell(c::maximum);
            if (state[c::actual].has_value() && cell(c::actual) != 0 && cell(c::actual) < v) state[c::actual] = v;
            state[c::minimum] = v;
            break;
        }
        case 44: state[c::system_failure] = dtr0; break;
        case 45: state[c::power_on] = dtr0; break;
        case 46: state[c::fade_time] = static_cast<uint8_t>(dtr0 & 0x0F); break;
        case 47:
            if (dtr0 & 0x0F) state[c::fade_rate] = static_cast<uint8_t>(dtr0 & 0x0F);
            break;
        // 255 removes the address and 11 gives address 5; other values with the top bit set are
        // ignored.
        case 128:
            if (dtr0 == 255) set_short_address(255);
            else if (!(dtr0 & 0x80)) set_short_address(static_cast<uint8_t>(dtr0 >> 1));
            break;
        case 129: scratch = 1; break;
        default: break;
        }
        return -2;
    }
    if (command >= 176 && command <= 191) return cell(c::scene0 + static_cast<size_t>(command - 176));
    const uint32_t random = uint32_t{cell(c::random_h)} << 16 | uint32_t{cell(c::random_m)} << 8 | cell(c::random_l);
    const uint32_t search = uint32_t{cell(c::search_h)} << 16 | uint32_t{cell(c::search_m)} << 8 | cell(c::search_l);
    const uint8_t sa = cell(c::short_address);
    switch (command) {
    case 144: return cell(c::status);
    case 145: return 255;
    case 146: return flag_answer(1);
    case 147: return flag_answer(2);
    case 148: return flag_answer(3);
    case 149: return flag_answer(5);
    case 150: return flag_answer(6);
    case 151: return 1;
    case 152: return cell(c::dtr0);
    case 156: return cell(c::dtr1);
    case 157: return cell(c::dtr2);
    case 154: return cell(c::physical_minimum);
    case 155: return flag_answer(7);
    case 160: return cell(c::actual);
    case 161: return cell(c::maximum);
    case 162: return cell(c::minimum);
    case 163: return cell(c::power_on);
    case 164: return cell(c::system_failure);
    case 165: return cell(c::fade_time) * 16 + cell(c::fade_rate);
    case 192: return cell(c::groups_low);
    case 193: return cell(c::groups_high);
    case 194: return cell(c::random_h);
    case 195: return cell(c::random_m);
    case 196: return cell(c::random_l);
    case 197: return read_memory_location();
    case sim_message::terminate: terminate(); return -2;
    case sim_message::dtr0: state[c::dtr0] = data; return -2;
    case sim_message::dtr1: state[c::dtr1] = data; return -2;
    case sim_message::dtr2: state[c::dtr2] = data; return -2;
    // Data 0 selects all devices, 11 the one with address 5, and 255 the ones without an address.
    case sim_message::initialise:
        if (twice && (data == 0 || ((data & 0x81) == 0x01 && (data >> 1) == sa) || (data == 0xFF && sa == 255)))
            initialise_state = 1;
        return -2;
    case sim_message::randomise:
        if (twice && initialise_state) randomise();
        return -2;
    // State 1 takes part in COMPARE, so a controller can close in on the lowest random address by
    // halving the search range. WITHDRAW (261) moves the found device to state 2: it stops
    // answering COMPARE but can still be given an address by 267.
    case 260: return initialise_state == 1 && random <= search ? 255 : -2;
    case 261:
        if (initialise_state == 1 && random == search) initialise_state = 2;
        return -2;
    case 264: if (initialise_state) state[c::search_h] = data; return -2;
    case 265: if (initialise_state) state[c::search_m] = data; return -2;
    case 266: if (initialise_state) state[c::search_l] = data; return -2;
    case 267:
        if ((initialise_state == 1 || initialise_state == 2) && random == search)
            state[c::short_address] = data == 0xFF ? 255 : static_cast<uint8_t>((data >> 1) & 0x3F);
        return -2;
    case 268: return initialise_state && ((data >> 1) & 0x3F) == sa ? 255 : -2;
    case 269:
        if (!initialise_state || random != search) return -2;
        return sa == 255 ? 255 : (sa & 0x3F) * 2 + 1;
    // The enable is carried over to the next frame, so one ENABLE WRITE MEMORY serves a whole run
    // of writes.
    case sim_message::write_memory_location:
        scratch = write_enable_state;
        return write_memory_location(data);
    case sim_message::direct_arc_power: state[c::actual] = data; return -2;
    default: return -2;  // QUERY DEVICE TYPE (153) among them: no answer
    }
}

// The low byte is reduced modulo 255 when the other two are 255, so the result is never 0xFFFFFF,
// the value reset leaves in the cells.
void SimBaseDALIDevice::randomise()
{
    std::minstd_rand generator(next_randomise_seed());
    const unsigned r1 = static_cast<unsigned>(generator()), r2 = static_cast<unsigned>(generator()),
                   r3 = static_cast<unsigned>(generator());
    const uint8_t h = static_cast<uint8_t>(r1 & 0xFF), m = static_cast<uint8_t>(r2 & 0xFF);
    state[c::random_l] = static_cast<uint8_t>(h == 255 && m == 255 ? r3 % 255 : r3 & 0xFF);
    state[c::random_h] = h;
    state[c::random_m] = m;
}

// Answers -2 for a bank above the last number, a missing bank, a bank without location 0 and a
// location past its end. An unset location also answers -2 but DTR0 still moves on, so a reader
// can step over it; at 255 DTR0 stays.
int SimBaseDALIDevice::read_memory_location()
{
    const uint8_t bank = cell(c::dtr1);
    if (bank > bank_byte(0, 2)) return -2;
    const auto it = banks.find(bank);
    if (it == banks.end() || !it->second[0].has_value()) return -2;
    const uint8_t at = cell(c::dtr0);
    if (at > it->second[0].value()) return -2;
    if (at != 255) state[c::dtr0] = static_cast<uint8_t>(at + 1);
    const optional_byte v = it->second[at];
    return v.has_value() ? v.value() : -2;
}

int SimBaseDALIDevice::write_memory_location(uint8_t value)
{
    if (write_enable_state != 1) return -2;
    const uint8_t bank_number = cell(c::dtr1);
    const uint8_t at = cell(c::dtr0);
    // The handshake gets the write first and, if it takes it, the ordinary rules below do not
    // apply. The first accessor creates the bank when it is missing; the second reports a missing
    // bank as null and creates nothing.
    const bool handshake = take_handshake_write(
        bank_number, at, value,
        [&]() -> auto& {
            auto it = banks.find(bank_number);
            if (it == banks.end()) it = banks.emplace(bank_number, DALIMemoryBank(bank_number)).first;
            return it->second[2];
        },
        [&] {
            const auto it = banks.find(bank_number);
            return it == banks.end() ? nullptr : &it->second[2];
        },
        [] { return true; });
    if (handshake) return -2;
    // Ordinary writes refuse bank 0 and, elsewhere, locations 0 and 1. Location 2 can be written
    // without unlocking and must hold 0x55 before the others accept a value. An unset location 0
    // counts as 0, which refuses every write.
    if (bank_number == 0) return -2;
    const auto it = banks.find(bank_number);
    if (it == banks.end()) return -2;
    DALIMemoryBank& bank = it->second;
    if (at <= 1 || at > bank[0].value_or(0)) return -2;
    if (at != 2 && bank[2].value_or(0) != 0x55) return -2;
    bank[at] = value;
    if (at != 255) state[c::dtr0] = static_cast<uint8_t>(at + 1);
    return value;
}

// The short address, the DTRs, the physical minimum and the memory banks survive a reset. The
// minimum falls back to the physical minimum.
void SimBaseDALIDevice::reset()
{
    for (size_t at : {c::actual, c::power_on, c::system_failure, c::maximum}) state[at] = 254;
    state[c::minimum] = cell(c::physical_minimum);
    state[c::fade_rate] = 7;
    state[c::fade_time] = 0;
    for (size_t at : {c::search_h, c::search_m, c::search_l, c::random_h, c::random_m, c::random_l}) state[at] = 255;
    state[c::groups_low] = state[c::groups_high] = 0;
    for (size_t s = 0; s < 16; ++s) state[c::scene0 + s] = 255;
    write_enable_state = 0;
}

void SimBaseDALIDevice::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        state.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            ar.write_u8(number);
            bank.Serialize(ar);
        }
        ar.write_u8(initialise_state);
        ar.write_u8(write_enable_state);
        ar.write_u32(previous_frame_code);
        ar.write_u32(last_frame_code);
        ar.write_u8(enabled_device_type);
        serialize_bootloader(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Cells and banks are read into locals and moved in at the end, so an exception while reading
    // leaves both untouched; the fields read in between are set directly.
    DALIDataArray<c::count> loaded_state;
    loaded_state.Serialize(ar);
    std::map<uint8_t, DALIMemoryBank> loaded;
    const uint32_t count = ar.read_count(13);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t number = ar.read_u8();
        DALIMemoryBank bank(number);
        bank.Serialize(ar);
        loaded.emplace(number, std::move(bank));  // a repeated number keeps the first bank
    }
    initialise_state = ar.read_u8();
    write_enable_state = ar.read_u8();
    previous_frame_code = ar.read_u32();
    last_frame_code = ar.read_u32();
    // Version 1 records lack the device type, and versions below 3 the bootloader data; for those
    // the members keep the values they have.
    if (version >= 2) enabled_device_type = ar.read_u8();
    if (version >= 3) serialize_bootloader(ar);
    state = loaded_state;
    banks = std::move(loaded);
}

// Writes or checks the version number a device class keeps behind the base record. It has to be
// called right after the base Serialize in both directions, even if no further fields follow.
void SimBaseDALIDevice::serialize_leaf_version(platform::CArchive& ar)
{
    if (ar.IsStoring()) ar.write_u32(1);
    else if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}

// ---- Bus expander ----

SimDALIExpander::SimDALIExpander(int variant)
{
    // Comes first, because write_identity_bank and get_bank(3) need the higher last bank number.
    banks[0][2] = 3;
    const sim_gear_identity base = find_gear_identity("SimDALIExpander", 0);
    dali1_identity id;
    id.kind = 0x35;
    const uint8_t further[4] = {0x31, 0x0E, 0x01, 0x61};
    std::copy(std::begin(further), std::end(further), id.further);
    id.article_number = base.article_number;
    write_identity_bank(id);
    std::vector<uint8_t> b3(128, 0);
    b3[0] = 0x7F;
    b3[1] = 0xFF;
    b3[2] = 0xFF;
    fill(get_bank(3), b3);
    const sim_gear_identity v = find_gear_identity("SimDALIExpander", variant);
    // Variant 1 takes its own suffix and GTIN, 2..5 replace just the article number, and any other
    // variant gets the base GTIN.
    if (variant == 1) {
        const std::string_view suffix = v.suffix;
        for (size_t i = 0; i < 16; ++i) get_bank(2)[34 + i] = i < suffix.size() ? static_cast<uint8_t>(suffix[i]) : 0;
        set_gtin_with_copy(v.gtin);
    } else if (variant >= 2 && variant <= 5) {
        set_article_number(v.article_number);
    } else {
        set_gtin_with_copy(base.gtin);
    }
}

void SimDALIExpander::Serialize(platform::CArchive& ar)
{
    SimBaseDALIDevice::Serialize(ar);
    serialize_leaf_version(ar);
}

// ---- Relay module ----

namespace {

// One relay variant: the catalogue entry to use, whether bank 2 shows that entry's GTIN or the one
// of entry 1, the bootloader identification (0 for none) and the kind byte.
struct rm_row {
    int variant;
    int article;  // identity variant in the catalogue table
    bool own_gtin;
    uint16_t bootloader;
    uint8_t kind;
};

constexpr rm_row rm_rows[] = {
    {1, 1, false, 36, 64}, {2, 2, false, 36, 64},  {3, 3, false, 36, 64}, {4, 4, false, 36, 64},
    {5, 5, false, 36, 64}, {7, 7, false, 36, 64},  {11, 11, true, 0, 64}, {12, 12, true, 0, 64},
    {13, 13, false, 22, 26}, {14, 14, false, 22, 26},
};

}  // namespace

sim_dali_rm_device::sim_dali_rm_device(int variant)
{
    banks[0][2] = 4;
    static constexpr uint8_t dt7_initial[] = {1, 1, 254, 1, 255, 255, 0, 0, 8, 1, 0};
    for (size_t i = 0; i < 11; ++i) dt7_parameters[i] = dt7_initial[i];
    // Fallback for a variant outside the table, such as 6: catalogue entry 1, no bootloader, kind
    // 64.
    rm_row row{variant, 1, false, 0, 64};
    for (const rm_row& r : rm_rows)
        if (r.variant == variant) row = r;
    const sim_gear_identity id = find_gear_identity("sim_dali_rm_device", row.article);
    const sim_gear_identity plain = find_gear_identity("sim_dali_rm_device", 1);
    dali1_identity bank2;
    bank2.last_location = 51;
    bank2.checksum = 0x00;
    bank2.kind = row.kind;
    const uint8_t further[4] = {0x00, 0x00, 0x04, 0x61};
    std::copy(std::begin(further), std::end(further), bank2.further);
    bank2.identification_copy = 0xFFFFFFFF;
    bank2.gtin_copy = row.own_gtin ? id.gtin : plain.gtin;
    bank2.article_number = id.article_number;
    bank2.suffix = id.suffix;
    write_identity_bank(bank2);
    fill(get_bank(3), {11, 0, 255, 0, 0, 0, 0, 20, 16, 0, 0, 0});
    fill(get_bank(4), {16, 0, 255, 0, 16, 0, 0, 0, 0, 1, 0, 255, 255, 0, 0, 0, 0});
    copy_descriptor(row.bootloader);
}

// ENABLE DEVICE TYPE is remembered for one following command addressed to this device; commands
// for others do not use it up. With type 7 enabled, handle_dt7_command gives the answer in place
// of the base, QUERY DEVICE TYPE (153) included; without it that query answers 7.
int sim_dali_rm_device::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = SimBaseDALIDevice::process_frame(message, data, flags, address, extra);
    if (active) return base;
    const decoded d = decode(message, data, flags, address);
    if (!d.ok || !is_addressed(message, data, flags, address)) return base;
    if (d.command == sim_message::enable_device_type) {
        enabled_device_type = static_cast<uint8_t>(data);
        return base;
    }
    int answer = d.command == 153 ? 7 : base;
    if (enabled_device_type == 7) answer = handle_dt7_command(cell(c::dtr0), dt7_parameters, d.command, repeated());
    enabled_device_type = 255;
    return answer;
}

int sim_dali_rm_device::leave_bootloader()
{
    const bootloader_descriptor& d = descriptor;
    if (d.identification == 0) return -2;
    if (!image_checks_out(false)) return -2;  // a damaged image keeps the bootloader running
    // The version sits near the end of the image with its highest byte last: with image_end 4096,
    // bytes 4093, 4092 and 4091 go to the same three locations set_firmware_version fills.
    banks[0][9] = image[d.image_end - 3];
    banks[0][10] = image[d.image_end - 4];
    get_bank(2)[12] = image[d.image_end - 5];
    active = false;
    return -2;
}

void sim_dali_rm_device::Serialize(platform::CArchive& ar)
{
    SimBaseDALIDevice::Serialize(ar);
    serialize_leaf_version(ar);
    if (ar.IsStoring()) {
        dt7_parameters.Serialize(ar);
        return;
    }
    DALIDataArray<11> dt7;
    dt7.Serialize(ar);
    dt7_parameters = dt7;
}

// ---- Real-time clock ----

sim_dali_rtc_device::sim_dali_rtc_device(uint32_t firmware)
{
    const uint8_t major = static_cast<uint8_t>(firmware >> 16), minor = static_cast<uint8_t>(firmware >> 8);
    // Firmware from 2.0 on uses the second layout: 0x020103 is major 2, minor 1, build 3. It has
    // banks up to 6; the first layout ends at bank 5 and returns early below.
    const bool second_layout = firmware >= 0x20000;
    const sim_gear_identity id = find_gear_identity("sim_dali_rtc_device", 0);
    if (second_layout) {
        std::vector<uint8_t> b0 = {16, 74, 6, 0, 0, 0, 0, 0, 0, major, minor, 0, 0, 0, 0, 1, 1};
        for (size_t i = 0; i < 6; ++i) b0[3 + i] = static_cast<uint8_t>(id.gtin >> (8 * (5 - i)));
        fill(banks[0], b0);
    } else {
        fill(banks[0], {16, 0, 5, 0, 0, 0, 0, 0, 0, major, minor, 0, 15, 66, 63, 0, 0});
    }
    std::vector<uint8_t> b1(32, 255);
    b1[0] = 31;
    // The checksum of 30 bytes of 255: subtracting each one adds 1 modulo 256, which gives 30.
    b1[1] = 30;
    fill(get_bank(1), b1);
    dali1_identity bank2;
    bank2.checksum = 0x00;
    bank2.lock = 0x55;
    bank2.kind = 0x50;
    bank2.firmware_build = static_cast<uint8_t>(firmware);
    const uint8_t further[4] = {0x2D, 0x0F, 0x01, 0x61};
    std::copy(std::begin(further), std::end(further), bank2.further);
    bank2.identification_copy = 0x000F423F;
    bank2.article_number = id.article_number;
    write_identity_bank(bank2);
    if (!second_layout) {
        fill(get_bank(3), {25, 0, 255, 0, 0, 0, 0, 0, 40, 255, 255, 255, 255, 0, 2, 15, 11, 24, 13, 50, 22, 0, 2, 2,
                           0, 0, 0, 5});
        std::vector<uint8_t> b4(88, 0);
        b4[0] = 87;
        b4[2] = 255;
        b4[3] = 6;
        fill(get_bank(4), b4);
        std::vector<uint8_t> b5(147, 255);
        b5[0] = 146;
        b5[1] = 0;
        fill(get_bank(5), b5);
        return;
    }
    fill(get_bank(3), {29, 169, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 1, 32, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 6});
    std::vector<uint8_t> b4(172, 0);
    b4[0] = 171;
    b4[1] = 11;
    b4[2] = 255;
    b4[3] = 6;
    fill(get_bank(4), b4);
    fill(get_bank(5), {114, 139, 255, 0, 2,   0,   0, 0,  0, 0,   0,   0,   64,  0,  128, 0,   0,  0,   35, 32,
                       64,  51,  128, 0, 0,   225, 0, 0,  0, 214, 0,   71,  0,   0,  128, 0,   0,  0,   0,  0,
                       0,   183, 128, 204, 64, 0,  0, 0,  0, 234, 0,   204, 64,  40, 128, 255, 64, 101, 128, 152,
                       64,  0,   0,   0, 0,   35,  0, 0,  0, 0,   0,   0,   0,   0,  0,   0,   0,  0,   0,  0});
    std::vector<uint8_t> b6 = {105, 29, 255, 128, 128, 0,  0,  0,  0,  0,  0,  0,  4,  38, 195, 48,
                               1,   33, 60,  36,  0,   0,  0,  0,  0,  0,  0,  0,  68, 15, 68,  15,
                               10,  28, 13,  22,  7,   46, 16, 9,  5,  38, 18, 4,  3,  11, 20,  13};
    b6.insert(b6.end(), 12, 255);
    static constexpr uint8_t tail[] = {3,  14, 20, 20, 5,  20, 17, 53, 7,  20, 15, 36, 10, 6,  12, 53,
                                       255, 255, 255, 255, 0, 5, 17, 0,  9,  23, 11, 7,  26, 0,  17, 23,
                                       23, 1,  11, 27, 11, 18, 11, 44, 1,  15, 11, 29, 12, 17};
    b6.insert(b6.end(), std::begin(tail), std::end(tail));
    fill(get_bank(6), b6);
}

int sim_dali_rtc_device::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = SimBaseDALIDevice::process_frame(message, data, flags, address, extra);
    if (active) return base;
    const decoded d = decode(message, data, flags, address);
    if (!d.ok || !is_addressed(message, data, flags, address)) return base;
    // The clock's time fields answer the first six scene queries.
    if (d.command >= 176 && d.command <= 181) return bank_byte(3, static_cast<size_t>(20 - (d.command - 176)));
    if (d.command >= 182 && d.command <= 193) return -2;
    return base;
}

// After the base write, location 1 is set so that it and locations 2 to the last add up to 0
// modulo 256: 255 and 6 give 251. write_enable_state is still 1 here, since process_frame replaces
// it after execute returns. A bank with an unset location in that range keeps its old checksum.
int sim_dali_rtc_device::write_memory_location(uint8_t value)
{
    const int result = SimBaseDALIDevice::write_memory_location(value);
    const uint8_t number = cell(c::dtr1);
    if (write_enable_state != 1 || number > bank_byte(0, 2)) return result;
    DALIMemoryBank& bank = get_bank(number);
    const size_t last = std::min<size_t>(bank[0].value_or(0), 254);
    uint8_t sum = 0;
    for (size_t i = 2; i <= last; ++i) {
        if (!bank[i].has_value()) return result;
        sum = static_cast<uint8_t>(sum - bank[i].value());
    }
    bank[1] = sum;
    return result;
}

void sim_dali_rtc_device::Serialize(platform::CArchive& ar)
{
    SimBaseDALIDevice::Serialize(ar);
    serialize_leaf_version(ar);
}
