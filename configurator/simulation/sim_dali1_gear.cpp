/*
 * Simulates DALI control gear in software: a frame goes in, and an answer byte or -2 for silence
 * comes out. The base device decodes the frame, loads DTR0, checks whether the frame is meant for
 * it and then runs the command once or twice, which covers the short address and the random
 * address search. The ballast adds levels, scenes, groups and memory banks, with DTR1 choosing the
 * bank and DTR0 the location. The DTRs, the write enable and the search state last from one frame
 * to the next, so a search needs INITIALISE first and a bank write needs its enable command first.
 * Serialize stores the whole state, with a version number in front of each class's part.
 */
#include "configurator/simulation/sim_dali1_gear.h"

#include <cstdlib>

DALI_IMPLEMENT_SERIAL(BaseSimulatedDevice, "BaseSimulatedDevice", platform::VERSIONABLE_SCHEMA | 2)
DALI_IMPLEMENT_SERIAL(SimDALIBallast, "SimDALIBallast", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimTavrishBallastDevice, "SimTavrishBallastDevice", platform::VERSIONABLE_SCHEMA | 1)

namespace {

// Internal result of execute(): the frame ends without an answer and without its second pass. It
// differs from -2, after which the second pass still runs.
constexpr int end_frame = -4;

// Explicit flags win over the command number, and send_twice wins over send_once. Without either,
// commands 32 to 129, INITIALISE and RANDOMISE run twice, so 128 gets two passes and 145 gets one.
bool two_passes(int command, int flags)
{
    if (flags & sim_flags::send_twice) return true;
    if (flags & sim_flags::send_once) return false;
    return (command >= 32 && command <= 129) || command == sim_message::initialise || command == sim_message::randomise;
}

}  // namespace

BaseSimulatedDevice::BaseSimulatedDevice() { sim_random_engine::reseed(); }

// Brings a raw 16-bit frame and an already numbered command to the same form. Numbers 256 to 899
// are special commands whatever the flags say; the other accepted numbers take their address kind
// from the low byte of flags. Any other message gives a result whose first field is false.
BaseSimulatedDevice::decoded BaseSimulatedDevice::decode_sim_command(int message, uint32_t data, int flags, int address)
{
    if (message == sim_message::frame16) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
        return {true, d.command, d.kind, d.address};
    }
    if ((message >= 0 && message <= 899) || (message >= 997 && message <= 999)) {
        if (message >= 256 && message <= 899) return {true, message, sim_address::special, address};
        return {true, message, flags & 0xFF, address};
    }
    return {};
}

// The top byte is the class, the middle one the address and the low one the command. Address byte
// 0x07 means short address 3, and 0x85 means group 2. From 0xA0 to 0xFD the address byte itself is
// the command and the low byte its data: 0xA0 gives 80 + 176 = 256, 0xA5 gives 258. 0xFE and 0xFF
// are broadcast.
BaseSimulatedDevice::korrel_frame BaseSimulatedDevice::decode_korrel_frame(uint32_t frame)
{
    const int a = (frame >> 8) & 0xFF;
    const int o = frame & 0xFF;
    const int c = (frame >> 16) & 0xFF;
    if (a <= 0x7F) return {c, o, 0, sim_address::short_address, (a >> 1) & 63};
    if (a <= 0x9F) return {c, o, 0, sim_address::group, (a >> 1) & 15};
    if (a <= 0xFD) return {c, a / 2 + 176, o, -1, -1};
    return {c, o, 0, sim_address::broadcast, 255};
}

// Leaves out byte 1, where the checksum itself is stored, so that the bytes including the checksum
// add up to 0 modulo 256. For 0x0E, x, 0x01 the sum is 0x0F and the result 0xF1. At least one byte
// must be present, as byte 0 is read unconditionally.
uint8_t BaseSimulatedDevice::bank_checksum(const uint8_t* bytes, size_t length)
{
    unsigned sum = bytes[0];
    for (size_t i = 2; i < length; ++i) sum += bytes[i];
    return static_cast<uint8_t>(0u - sum);
}

bool BaseSimulatedDevice::is_addressed(int message, uint32_t data, int flags, int address)
{
    if (message == sim_message::frame25) {
        const korrel_frame k = decode_korrel_frame(data);
        // A device whose korrel_class is -1 can only match class 255 here, because the class byte
        // is never negative.
        if (k.class_byte != korrel_class && k.class_byte != 255) return false;
        if (k.kind == sim_address::group) return (groups >> k.address) & 1;
        if (k.kind == sim_address::short_address) return k.address == short_address;
        return true;
    }
    if ((message >= 0 && message <= 255) || message == sim_message::direct_arc_power) {
        const int kind = flags & 0xFF;
        if (kind == sim_address::broadcast) return true;
        // The range is checked before the shift because address comes from the caller, unlike the
        // masked group number of a 25-bit frame.
        if (kind == sim_address::group) return address >= 0 && address < 16 && ((groups >> address) & 1);
        if (kind == sim_address::short_address) return (address == short_address || address == 255) && korrel_class == -1;
        return false;
    }
    if (message >= 256 && message <= 899) return true;
    if (message == sim_message::frame16) {
        const auto a = sim_frames::decode_address_byte(static_cast<uint8_t>(data >> 8));
        if (a.kind == sim_address::broadcast || a.kind == sim_address::special) return true;
        if (a.kind == sim_address::group) return (groups >> a.value) & 1;
        if (a.kind == sim_address::short_address) return a.value == short_address;
        return false;
    }
    return false;
}

int BaseSimulatedDevice::process_bootloader_frame(int message, uint32_t data, int flags, int, int)
{
    return run_bootloader_frame(message, data, flags);
}

// Data 0 opens the search for any device, and an odd value only for the device it names: 7 is
// short address 3. 255 means devices without a short address and needs its own test, since 255 >>
// 1 is 127 and not the marker 255.
void BaseSimulatedDevice::initialise(uint8_t d)
{
    if (d == 0 || ((d & 1) && (d >> 1) == short_address) || (d == 255 && short_address == 255)) initialise_enabled = true;
}

// Runs one pass of a command that has already passed the address check. Results from 0 to 255 are
// answers, -2 is silence, and end_frame also cancels the second pass.
int BaseSimulatedDevice::execute(int command, uint8_t d)
{
    switch (command) {
    case 145: return 255;
    case 152: return dtr0 & 0xFF;
    case 156: return dtr1 & 0xFF;
    case 157: return dtr2 & 0xFF;
    case 128:
        // SET SHORT ADDRESS (DTR0): 0AAAAAA1 sets, 0xFF deletes, any other
        // value leaves the address as it is.
        if ((dtr0 & 0xFF) == 0xFF) short_address = 255;
        else if ((dtr0 & 0x81) == 0x01) short_address = (dtr0 >> 1) & 63;
        return -2;
    // Clearing withdrawn as well lets a device that was already found take part in the next
    // search.
    case sim_message::terminate: withdrawn = false; initialise_enabled = false; return -2;
    case sim_message::dtr0: dtr0 = d; return -2;
    case sim_message::dtr1: dtr1 = d; return -2;
    case sim_message::dtr2: dtr2 = d; return -2;
    case sim_message::initialise:
        // A device with a class is opened by a 25-bit INITIALISE of that class instead, see
        // process_frame().
        if (korrel_class == -1) initialise(d);
        return -2;
    case sim_message::randomise: {
        if (!initialise_enabled) return -2;
        if (withdrawn) return end_frame;
        // Each byte lies between 1 and 254, so no byte of the random address is 0x00 or 0xFF.
        // Bytes 1, 2 and 3 give 0x030201. When the command runs twice, the second draw is the one
        // that stays.
        const uint32_t b0 = static_cast<uint32_t>(std::rand()) % 254 + 1;
        const uint32_t b1 = static_cast<uint32_t>(std::rand()) % 254 + 1;
        const uint32_t b2 = static_cast<uint32_t>(std::rand()) % 254 + 1;
        random_address = b0 + b1 * 256 + b2 * 65536;
        return -2;
    }
    case 260:
        if (!initialise_enabled) return -2;
        if (withdrawn) return end_frame;
        // Equality counts as a hit, so a search that halves the range can end exactly on the
        // random address.
        return random_address <= search_address ? 255 : -2;
    case 261:
        // Only an exact match withdraws the device. From then on it stays silent to compare (260),
        // so the search can go on to the next higher address.
        if (initialise_enabled && random_address == search_address) withdrawn = true;
        return -2;
    case 264:
        // The three search commands each replace one byte and keep the other two: 0x123456 with
        // data 0xAB becomes 0xAB3456 here.
        if (initialise_enabled) search_address = uint32_t{d} << 16 | (search_address & 0xFFFF);
        return -2;
    case 265:
        if (initialise_enabled) search_address = (search_address & 0xFF00FF) | uint32_t{d} << 8;
        return -2;
    case 266:
        if (initialise_enabled) search_address = (search_address & 0xFFFF00) | d;
        return -2;
    case 267:
        if (!initialise_enabled) return -2;
        if (withdrawn) return end_frame;
        // The data has the form 0AAAAAA1, so 7 programs address 3; 255 removes the address.
        if (random_address == search_address) short_address = d == 255 ? 255 : (d >> 1) & 63;
        return -2;
    case 269:
        if (!initialise_enabled) return -2;
        if (withdrawn) return end_frame;
        if (random_address != search_address) return -2;
        // Answers in the form that command 267 takes: address 3 gives 7. The marker 255 is
        // returned as it is, because doubling it would leave the byte range.
        return short_address == 255 ? 255 : short_address * 2 + 1;
    default: return -2;
    }
}

// DTR0 is loaded before the address check, so a device that is not addressed takes the value over
// too. While the bootloader is active, frames bypass all of this.
int BaseSimulatedDevice::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    if (active) return process_bootloader_frame(message, data, flags, address, extra);
    // A 25-bit frame brings its DTR0 as a 16-bit one does.
    if (message == sim_message::frame25) {
        if (flags & sim_flags::dtr_supplied) dtr0 = extra & 0xFF;
        if (!is_addressed(message, data, flags, address)) return -2;
        const korrel_frame k = decode_korrel_frame(data);
        // INITIALISE must carry the device's own class; class 255 passes the address check but
        // does not open the search.
        if (k.command == sim_message::initialise && k.class_byte == korrel_class) initialise(static_cast<uint8_t>(k.data));
        return -2;
    }
    int command = message;
    if (message == sim_message::frame16) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
        command = d.command;
        // Only the low byte, the address kind, is replaced. The other bits must survive because
        // the DTR and repeat flags are tested below.
        flags = (flags & ~0xFF) | (d.kind & 0xFF);
        address = d.address;
    }
    if ((flags & sim_flags::dtr_supplied) || (!(flags & sim_flags::no_dtr) && sim_frames::stores_dtr0(command))) {
        if (message >= 950 && message <= 956) dtr0 = extra & 0xFF;
        else if (command == 128) dtr0 = (2 * (data & 0xFF) + 1) & 0xFF;
        else dtr0 = data & 0xFF;
    }
    const int passes = two_passes(command, flags) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Checked anew in each pass, because the first one may change the address. A device moved
        // from address 3 to 5 no longer matches the second pass of a frame sent to 3.
        if (!is_addressed(message, data, flags, address)) continue;
        const int answer = execute(command, static_cast<uint8_t>(data));
        if (answer == end_frame) return -2;
        if (answer >= 0) return answer;
    }
    return -2;
}

void BaseSimulatedDevice::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        ar.write_i32(korrel_class);
        ar.write_u32(random_address);
        ar.write_i32(short_address);
        ar.write_u16(groups);
        ar.write_i32(dtr0);
        ar.write_i32(dtr1);
        ar.write_i32(dtr2);
        ar.write_u32(search_address);
        ar.write_u8(withdrawn ? 1 : 0);
        ar.write_u8(initialise_enabled ? 1 : 0);
        serialize_bootloader(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    korrel_class = ar.read_i32();
    random_address = ar.read_u32();
    short_address = ar.read_i32();
    groups = ar.read_u16();
    dtr0 = ar.read_i32();
    dtr1 = ar.read_i32();
    dtr2 = ar.read_i32();
    search_address = ar.read_u32();
    withdrawn = ar.read_u8() != 0;
    initialise_enabled = ar.read_u8() != 0;
    // Only version 2 records carry the bootloader part. Reading it from an older one would consume
    // the bytes of whatever follows.
    if (version == 2) serialize_bootloader(ar);
}

// ---- Memory banks of DALI-1 gear ----

uint8_t& DeviceMemoryBank::cell(int index)
{
    // An index outside 0 to 255 gets a spare cell, cleared on each such call, so the caller always
    // has a valid reference and the bank stays untouched.
    if (index < 0 || index > 255) {
        spare_ = 0;
        return spare_;
    }
    // The checksum is worked out when location 1 is accessed, so a value stored there lasts only
    // until the next access. The ballast's initial bank 0 sums to 0x0E + 0x01 + 0x01 = 0x10 and
    // yields 0xF0. If location 0 names a last location beyond the stored bytes, the result is 0.
    if (index == 1 && bytes.size() > 1) {
        const size_t last = bytes[0];
        if (last < bytes.size()) {
            unsigned sum = bytes[0];
            for (size_t i = 2; i <= last; ++i) sum += bytes[i];
            bytes[1] = static_cast<uint8_t>(0u - sum);
        } else {
            bytes[1] = 0;
        }
    }
    // Growing the vector can move its bytes, so a reference from an earlier call must not be kept
    // across this one.
    if (static_cast<size_t>(index) >= bytes.size()) bytes.resize(static_cast<size_t>(index) + 1, 0);
    return bytes[static_cast<size_t>(index)];
}

void DeviceMemoryBank::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(1);
        ar.write_u8(writable ? 1 : 0);
        ar.write_u32(static_cast<uint32_t>(bytes.size()));
        ar.Write(bytes.data(), bytes.size());
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
    const bool w = ar.read_u8() != 0;
    const uint32_t n = ar.read_count(1);
    std::vector<uint8_t> loaded(n);
    ar.Read(loaded.data(), n);
    // The members are assigned only after the read, so an exception while loading leaves the bank
    // as it was.
    writable = w;
    bytes = std::move(loaded);
}

// ---- Ballast ----

SimDALIBallast::SimDALIBallast()
    : bank0({0x0E, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01})
{
    scenes.fill(255);
    banks[1] = DeviceMemoryBank({0x0F, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

DeviceMemoryBank& SimDALIBallast::bank_at(uint8_t number)
{
    if (number == 0) return bank0;
    // Bank 0 names the last bank a reader may select; a bank it does not
    // name would never answer.
    if (bank0.bytes.size() > 2 && number > bank0.bytes[2]) bank0.bytes[2] = number;
    // Creates an empty bank on first use. References to other banks stay valid, as map entries do
    // not move.
    return banks[number];
}

// DTR0 advances only after an answer, so repeated reads walk through the bank. With bank 0 as
// constructed, DTR0 = 2 answers 1 and leaves DTR0 at 3; past the last location the device is
// silent and DTR0 stands still.
int SimDALIBallast::read_memory_location()
{
    if (dtr1 == 0) {
        if (dtr0 < 0 || dtr0 > bank0.last_location()) return -2;
        const int answer = bank0.cell(dtr0);
        ++dtr0;
        return answer;
    }
    auto it = banks.find(static_cast<uint8_t>(dtr1));
    if (dtr1 < 0 || dtr1 > bank0.cell(2) || it == banks.end()) return -2;
    if (dtr0 < 0 || dtr0 > it->second.last_location()) return -2;
    const int answer = it->second.cell(dtr0);
    ++dtr0;
    return answer;
}

void SimDALIBallast::write_memory_location(uint8_t value, bool& keep)
{
    if (!write_enabled) return;
    if (dtr1 == 0) {
        // A write to bank 0 changes no byte but still steps DTR0.
        if (dtr0 >= 0) ++dtr0;
        keep = dtr0 <= bank0.last_location();
        return;
    }
    auto it = banks.find(static_cast<uint8_t>(dtr1));
    if (dtr1 < 0 || dtr1 > bank0.cell(2) || it == banks.end() || !it->second.writable || it->second.bytes.size() < 3)
        return;
    DeviceMemoryBank& bank = it->second;
    // Location 2 is the lock byte and can be written while the bank is locked; otherwise it could
    // not be unlocked. Locations from 4 on accept data only while it holds 0x55.
    if (dtr0 == 2) {
        bank.cell(2) = value;
        ++dtr0;
        keep = true;
        return;
    }
    // Location 0 keeps its value: a data write does not shorten the bank.
    if (dtr0 >= 4 && dtr0 <= bank.last_location() && bank.cell(2) == 0x55) bank.cell(dtr0) = value;
    // Steps past refused locations too, and keep is judged after the step. With last location 15,
    // writing location 14 leaves keep true, and writing 15 makes it false.
    if (dtr0 >= 0) ++dtr0;
    keep = dtr0 <= bank.last_location();
}

// Set commands take their value from DTR0; only the memory write and direct arc power use the data
// of the frame. Scene and group numbers are offsets into their range: 69 stores scene 5, 85 clears
// it to 255 and 181 reads it.
int SimDALIBallast::execute_ballast_command(int command, uint32_t data, bool& keep)
{
    const uint8_t d = static_cast<uint8_t>(dtr0);
    if (command >= 64 && command <= 79) { scenes[static_cast<size_t>(command - 64)] = d; return -2; }
    if (command >= 80 && command <= 95) { scenes[static_cast<size_t>(command - 80)] = 255; return -2; }
    if (command >= 96 && command <= 111) { groups = static_cast<uint16_t>(groups | 1u << (command - 96)); return -2; }
    if (command >= 112 && command <= 127) { groups = static_cast<uint16_t>(groups & ~(1u << (command - 112))); return -2; }
    if (command >= 176 && command <= 191) return scenes[static_cast<size_t>(command - 176)];
    switch (command) {
    case 42: max_level = d; return -2;
    case 43: min_level = d; return -2;
    case 44: system_failure_level = d; return -2;
    case 45: power_on_level = d; return -2;
    // Fade time sits in the high four bits and fade rate in the low four, so each command keeps
    // the other half. With fade 0x07 and DTR0 = 4 this gives 0x47.
    case 46: fade = static_cast<uint8_t>((fade & 0x0F) | (d & 0x0F) << 4); return -2;
    case 47: fade = static_cast<uint8_t>((fade & 0xF0) | (d & 0x0F)); return -2;
    case 129: keep = true; write_enabled = true; return -2;
    // A negative device_type_answer makes the device stay silent to this query.
    case 153: return device_type_answer >= 0 ? (device_type_answer & 0xFF) : -2;
    case 160: return actual_level;
    case 161: return max_level;
    case 162: return min_level;
    case 163: return power_on_level;
    case 164: return system_failure_level;
    case 165: return fade;
    case 192: return groups & 0xFF;
    case 193: return groups >> 8;
    case 197: return read_memory_location();
    case sim_message::write_memory_location: write_memory_location(static_cast<uint8_t>(data), keep); return -2;
    case sim_message::direct_arc_power: actual_level = static_cast<uint8_t>(data); return -2;
    default: return -2;
    }
}

int SimDALIBallast::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    return process_gear_frame(message, data, flags, address, extra, write_enabled,
                              [this](int command, uint32_t d, bool& keep) { return execute_ballast_command(command, d, keep); });
}

void SimDALIBallast::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        for (uint8_t v : {actual_level, max_level, min_level, system_failure_level, power_on_level, fade}) ar.write_u8(v);
        ar.write_i32(device_type_answer);
        bank0.Serialize(ar);
        legacy_bank.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            ar.write_u8(number);
            bank.Serialize(ar);
        }
        ar.Write(scenes.data(), scenes.size());
        ar.write_u8(write_enabled ? 1 : 0);
        return;
    }
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    actual_level = ar.read_u8();
    max_level = ar.read_u8();
    min_level = ar.read_u8();
    system_failure_level = ar.read_u8();
    power_on_level = ar.read_u8();
    fade = ar.read_u8();
    device_type_answer = ar.read_i32();
    bank0.Serialize(ar);
    legacy_bank.Serialize(ar);
    // A bank entry is at least its number, version, flag and length.
    const uint32_t count = ar.read_count(10);
    // Collected apart and moved in at the end, so the loaded set replaces the constructor's banks
    // instead of mixing with them, and a failed read leaves the old banks in place.
    std::map<uint8_t, DeviceMemoryBank> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t number = ar.read_u8();
        DeviceMemoryBank bank;
        bank.Serialize(ar);
        loaded.emplace(number, std::move(bank));  // the first of two entries stays
    }
    banks = std::move(loaded);
    ar.Read(scenes.data(), scenes.size());
    write_enabled = ar.read_u8() != 0;
}

void SimTavrishBallastDevice::Serialize(platform::CArchive& ar)
{
    SimDALIBallast::Serialize(ar);
    if (ar.IsStoring()) {
        // This class has no fields of its own to store, but its version number is part of the
        // record and must be read back to keep the archive in step.
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}
