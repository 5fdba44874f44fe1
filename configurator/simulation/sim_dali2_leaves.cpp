/*
 * Builds concrete simulated DALI-2 gear on top of SimDALI2Gear: constructors fill the memory banks
 * and device-type parameters, and small overrides adjust the answers to queries. In the gear that
 * uses SimMakerDALI2Gear::process_frame, a frame goes through the base class first, then
 * leaf_answer may replace the answer, and extension may replace it again for an enabled device
 * type. An answer of -2 means that the gear stays silent. The Serialize methods of the gear write
 * the base record, then a version number of their own, then any device-type parameters, and must
 * read in that same order. The four-channel module at the end wraps four relay units and hands
 * each frame to all of them.
 */
#include "configurator/simulation/sim_dali2_leaves.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali2_dimmer.h"

DALI_IMPLEMENT_SERIAL(SimDALI2_0_10V, "SimDALI2_0_10V", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(sim_dali2_radio, "sim_dali2_radio", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI_Jalousie_NVT, "SimDALI_Jalousie_NVT", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIExpanderMini, "SimDALIExpanderMini", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI_PD2, "SimDALI_PD2", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDT6Vor2Ezir, "SimDT6Vor2Ezir", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimVavezeZazo, "SimVavezeZazo", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI_RM8_NVT, "SimDALI_RM8_NVT", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_4vOV16_U_ZI, "SimDALI2_4vOV16_U_ZI", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI2_4dAZ2_UD, "SimDALI2_4dAZ2_UD", platform::VERSIONABLE_SCHEMA | 1)

namespace c = gear_cell;

namespace {

// A bank list written as runs: {value, count} pairs.
std::vector<uint8_t> runs(std::initializer_list<std::pair<uint8_t, size_t>> parts)
{
    // Expands the pairs in order, so {22, 1}, {255, 1}, {0, 20} gives 22 bytes. As fill_bank_list
    // skips location 1, those bytes land on locations 0 and 2 to 22, and the leading 22 is the
    // bank's last location. When a run is changed, the first byte and the total count have to move
    // together.
    std::vector<uint8_t> out;
    for (const auto& [value, count] : parts) out.insert(out.end(), count, value);
    return out;
}

// Reads a class's own version number, which stands between the base record and the class's fields.
// A newer number throws before any of those fields is read, because their layout is unknown here;
// an older one is returned so that the caller can skip fields the record doesn't hold.
uint32_t read_version(platform::CArchive& ar, uint32_t newest)
{
    const uint32_t v = ar.read_u32();
    if (v > newest) throw platform::CUserException(platform::file_newer_version_text_id);
    return v;
}

// Bank 3 of the blinds controller and the relay units.
const std::vector<uint8_t>& channel_bank3()
{
    // Built once on first use and then shared by reference. The runs add up to 37 bytes, for
    // locations 0 and 2 to 37.
    static const std::vector<uint8_t> list =
        runs({{37, 1}, {255, 1}, {0, 18}, {255, 2}, {254, 1}, {1, 1}, {0, 8}, {255, 1}, {254, 1}, {1, 1}, {255, 2}});
    return list;
}

const std::vector<uint8_t>& plain_bank2()
{
    static const std::vector<uint8_t> list = runs({{22, 1}, {255, 1}, {0, 20}});
    return list;
}

// Stores the low 48 bits with the highest byte first: i = 0 shifts by 40 into location 3, and i =
// 5 shifts by 0 into location 8. Bits above the 48th are dropped.
void put_gtin(DALI2MemoryBank& b0, uint64_t gtin)
{
    for (size_t i = 0; i < 6; ++i) b0[3 + i] = static_cast<uint8_t>(gtin >> (8 * (5 - i)));
}

}  // namespace

// Runs one command of device type 5 on the four cells in dt5. Commands 224 to 230 change state
// only when repeated is true and answer -2 either way; 238 to 242 are queries and ignore repeated.
// Cells without a value count as 0. Cell 3 is a set of flag bits: 224 and 225 clear and set bit 0,
// 226 and 227 set and clear bit 1, and 229 controls bit 2.
int handle_dt5_command(SimDALI2Gear& gear, DALIDataArray<4>& dt5, int command, bool repeated)
{
    const uint8_t d0 = gear.cell(c::dtr0);
    const uint8_t flags = dt5[3].value_or(0);
    const auto get = [&](size_t at) { return int{dt5[at].value_or(0)}; };
    switch (command) {
    case 224: if (repeated) dt5[3] = static_cast<uint8_t>(flags & ~1u); return -2;
    case 225: if (repeated) dt5[3] = static_cast<uint8_t>(flags | 1u); return -2;
    case 226: if (repeated) dt5[3] = static_cast<uint8_t>(flags | 2u); return -2;
    case 227: if (repeated) dt5[3] = static_cast<uint8_t>(flags & ~2u); return -2;
    case 228:
        // DTR0 values 0, 254 and 255 are ignored, so the physical minimum keeps its former value.
        // The cell belongs to the gear, not to dt5, so command 230 doesn't undo this.
        if (repeated && d0 >= 1 && d0 <= 253) gear.set_cell(c::physical_minimum, d0);
        return -2;
    case 229:
        if (repeated && d0 <= 1) {
            // The choice is kept twice, as the value in cell 0 and as bit 2 of cell 3, so queries
            // 238 and 242 agree. With flags 1, a DTR0 of 1 gives cell 3 the value 5, and a DTR0 of
            // 0 brings it back to 1. Larger DTR0 values change neither.
            dt5[0] = d0;
            dt5[3] = static_cast<uint8_t>(d0 == 1 ? flags | 4u : flags & ~4u);
        }
        return -2;
    case 230:
        // Cell 1, the answer to query 240, is deliberately absent from this list and survives the
        // command.
        if (repeated) dt5[0] = dt5[2] = dt5[3] = 0;
        return -2;
    case 238: return get(0);
    case 239: return 255;
    case 240: return get(1);
    case 241: return get(2);
    case 242: return get(3);
    default: return -2;
    }
}

// Runs one command of device type 4 on the fourteen cells in dt4. Only 225 changes them, and only
// when repeated; the queries read them, with a cell without a value counting as 0. Some queries
// return more than one byte by also overwriting the gear's DTR0 or DTR1, so a DTR value set before
// such a query is lost.
int handle_dt4_command(SimDALI2Gear& gear, DALIDataArray<14>& dt4, int command, bool repeated)
{
    const auto get = [&](size_t at) { return int{dt4[at].value_or(0)}; };
    switch (command) {
    case 225: {
        const optional_byte d0 = gear.gear_variables[c::dtr0];
        // An unset DTR0 counts as 0 and is accepted; values above 1 leave cell 0 alone.
        if (repeated && d0.value_or(0) <= 1) dt4[0] = d0.value_or(0);
        return -2;
    }
    case 238: return get(0);
    // Packs two cells into one byte: with cell 0 at 1 and cell 3 at 2 the answer is 1 * 16 + 2 =
    // 18. Only the two lowest bits of cell 3 take part.
    case 239: return get(0) * 16 + (get(3) & 3);
    case 240:
        // The answer carries cell 1, while cells 2 and 3 are left in DTR0 and DTR1 for the bus
        // master to query afterwards.
        gear.set_cell(c::dtr0, static_cast<uint8_t>(get(2)));
        gear.set_cell(c::dtr1, static_cast<uint8_t>(get(3)));
        return get(1);
    case 241: gear.set_cell(c::dtr1, static_cast<uint8_t>(get(5))); return get(4);
    case 242:
    case 243:
    case 244:
    case 245:
    case 246: return get(static_cast<size_t>(command - 236));
    case 247: gear.set_cell(c::dtr0, static_cast<uint8_t>(get(12))); return get(11);
    case 248: return get(13);
    case 249:
    // Commands 242 to 246 map to cells 6 to 10 by subtracting 236.
    case 250: return 0;
    default: return -2;
    }
}

// ---- The shared frame handling ----

void SimMakerDALI2Gear::set_firmware_version(uint8_t major, uint8_t minor, uint8_t build)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[9] = major;
    b0[10] = minor;
    b0[141] = build;
}

// The letter is stored as its distance from 'a', so 'a' gives 0 and 'c' gives 2. It has to be
// lower case: 'A' would wrap round to 224.
void SimMakerDALI2Gear::set_hardware_version(uint8_t major, char letter)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[19] = major;
    b0[20] = static_cast<uint8_t>(letter - 'a');
}

// Uses find on the map, so asking for a bank the gear lacks doesn't add one. A missing bank and an
// unset cell both read as 0, and callers can't tell them from a stored 0.
uint8_t SimMakerDALI2Gear::bank_byte(uint8_t bank, size_t at) const
{
    const auto it = memory_banks.find(bank);
    return it == memory_banks.end() ? 0 : it->second->cells[at].value_or(0);
}

// Looks up the catalogue entry for the family and variant and writes its article number, suffix
// and GTIN. The constructors call it after write_maker_identity, whose block also holds the
// article number and suffix and would otherwise replace the catalogue's values with its own.
void SimMakerDALI2Gear::set_identity(std::string_view family, int variant)
{
    const sim_gear_identity id = find_gear_identity(family, variant);
    set_article_number(id.article_number);
    set_article_suffix(id.suffix);
    put_gtin(get_bank(0), id.gtin);
}

// The defaults for gear without special behaviour: leaf_answer passes the base answer through, and
// extension declines the device type and leaves the answer untouched.
int SimMakerDALI2Gear::leaf_answer(int, int answer, uint8_t) { return answer; }
bool SimMakerDALI2Gear::extension(uint8_t, int, bool, int&) { return false; }

int SimMakerDALI2Gear::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // The base class runs first on every frame, addressed or not, so its state already includes
    // this frame when the leaf code below looks at it.
    const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
    // This call uses up the device type chosen by ENABLE DEVICE TYPE, so it must be made once per
    // frame and its result kept. An empty result means the frame isn't an extension's concern, and
    // the base answer stands.
    const auto frame = take_extension_frame(message, data, flags, address);
    if (!frame) return base;
    const decoded& d = frame->command;
    const uint8_t type = frame->device_type;
    // leaf_answer goes first and extension second, so for an enabled device type the extension has
    // the last word, even when its word is -2.
    int answer = leaf_answer(d.command, base, type);
    extension(type, d.command, is_repeated_frame(), answer);
    // A DALI answer is a single byte, so a result outside 0 to 255 becomes silence.
    return answer >= 0 && answer <= 255 ? answer : -2;
}

// ---- 0-10 V output ----

SimDALI2_0_10V::SimDALI2_0_10V(int variant, uint64_t identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 165;
    b0[2] = 3;
    b0[9] = 15;
    b0[10] = 0;
    write_maker_identity(b0, {0x5F, 4, 21, 0, "", 22, 9});
    // Cell 140 holds the kind code that write_maker_identity has just written, so the change for
    // variant 1 must follow that call.
    if (variant == 1) b0[140] = 0xAA;
    set_identity("SimDALI2_0_10V", variant);
    fill_maker_bank1(get_bank(1));
    fill_bank_list(get_bank(2), plain_bank2());
    // Queries 238, 240, 241 and 242 return these cells in this order, so a new unit answers 33 to
    // 241 and 0 to the other three.
    static constexpr uint8_t initial[] = {0, 0, 33, 0};
    for (size_t i = 0; i < 4; ++i) dt5_parameters[i] = initial[i];
    set_identification_number(identification_number);
}

// Gives device type 5 for command 153 and silences 167, whatever the base class answered.
int SimDALI2_0_10V::leaf_answer(int command, int answer, uint8_t)
{
    if (command == 153) return 5;
    if (command == 167) return -2;
    return answer;
}

// For type 5 the handler's result replaces the earlier answer completely, so a command the handler
// doesn't know becomes -2.
bool SimDALI2_0_10V::extension(uint8_t type, int command, bool repeated, int& answer)
{
    if (type != 5) return false;
    answer = handle_dt5_command(*this, dt5_parameters, command, repeated);
    return true;
}

void SimDALI2_0_10V::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(2);
        dt5_parameters.Serialize(ar);
        return;
    }
    if (read_version(ar, 2) >= 2) {
        // Read into a temporary first, so a read that throws leaves dt5_parameters as they were.
        // Records older than version 2 hold no such cells, and the current values stay.
        DALIDataArray<4> dt5;
        dt5.Serialize(ar);
        dt5_parameters = dt5;
    }
}

// ---- Radio and sound player ----

sim_dali2_radio::sim_dali2_radio(uint64_t identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 165;
    // The last source lies in bank 6 + 15 = 21, so this number has to follow the number of
    // sources.
    b0[2] = 21;
    b0[22] = 8;
    write_maker_identity(b0, {0x59, 0, 0, 0, "", 22, 20});
    set_identity("sim_dali2_radio", 0);
    fill_bank_list(get_bank(2), runs({{22, 1}, {255, 1}, {0, 3}, {255, 1}, {0, 2}, {15, 1}, {0, 13}}));
    fill_bank_list(get_bank(3), runs({{33, 1}, {255, 1}, {0, 2}, {255, 17}, {254, 2}, {1, 1}, {5, 1}, {2, 1},
                                      {0, 6}, {254, 1}}));
    fill_bank_list(get_bank(4), runs({{73, 1}, {255, 1}, {0, 71}}));
    fill_bank_list(get_bank(5), runs({{12, 1}, {255, 1}, {128, 10}}));
    // The sixteen sources: five internet streams, three bells, eight free.
    struct source {
        uint8_t kind;
        const char* text;
    };
    static constexpr source sources[16] = {
        {1, "http://radio.invalid/stream1"}, {1, "http://radio.invalid/stream2"},
        {1, "http://radio.invalid/stream3"}, {1, "http://radio.invalid/stream4"},
        {2, "http://radio.invalid/stream5"}, {3, "/spiffs/bell3.mp3"}, {3, "/spiffs/bell1.mp3"},
        {4, "/spiffs/bell2.mp3"}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""},
    };
    for (uint8_t n = 0; n < 16; ++n) {
        DALI2MemoryBank& b = get_bank(static_cast<uint8_t>(6 + n));
        // Emptying the bank first leaves location 1 unset, as fill_bank_list does for the other
        // banks.
        b.clear();
        b[0] = 253;
        b[2] = 255;
        b[3] = sources[n].kind;
        const std::string_view text = sources[n].text;
        // The text starts at location 4 and the rest of the bank up to 253 is set to 0, leaving
        // room for 250 bytes. Source 5, for example, has 17 characters: in bank 11 they fill
        // locations 4 to 20, and 21 to 253 are 0. Longer text would be cut off at 253.
        for (size_t at = 4; at <= 253; ++at) b[at] = at - 4 < text.size() ? static_cast<uint8_t>(text[at - 4]) : 0;
    }
    set_identification_number(identification_number);
}

// The device type comes from location 4 of bank 2, so changing that cell changes the answer to
// command 153. A missing bank, an unset cell, 0 and 255 all fall back to the base answer; the bank
// list in the constructor puts 0 there, so a new unit starts with the fallback.
int sim_dali2_radio::leaf_answer(int command, int answer, uint8_t)
{
    if (command != 153) return answer;
    const auto it = memory_banks.find(2);
    const optional_byte kind = it == memory_banks.end() ? optional_byte{} : it->second->cells[4];
    return kind.has_value() && kind.value() != 0 && kind.value() != 255 ? kind.value() : answer;
}

void sim_dali2_radio::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    // The class has no fields of its own, but the version number is still part of the record and
    // must be read back, or whatever follows in the archive would be read from the wrong place.
    if (ar.IsStoring()) ar.write_u32(1);
    else read_version(ar, 1);
}

// ---- Blinds controller ----

SimDALI_Jalousie_NVT::SimDALI_Jalousie_NVT(int variant, uint64_t identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 165;
    b0[2] = 3;
    write_maker_identity(b0, {0x79, 0, 21, 0, "", 23, 5});
    if (variant == 0 || variant == 1) {
        set_identity("SimDALI_Jalousie_NVT", variant);
    } else {
        // For an unknown variant, variant 0 is applied first and then its article number and GTIN
        // are replaced by 0. The order matters, since set_identity writes both.
        set_identity("SimDALI_Jalousie_NVT", 0);
        set_article_number(0);
        put_gtin(b0, 0);
    }
    fill_maker_bank1(get_bank(1));
    // The four 16s fall on locations 12, 19, 26 and 33, seven apart, and the list ends at 37.
    fill_bank_list(get_bank(2), runs({{37, 1}, {255, 1}, {0, 9}, {16, 1}, {0, 6}, {16, 1}, {0, 6}, {16, 1}, {0, 6},
                                      {16, 1}, {0, 4}}));
    fill_bank_list(get_bank(3), channel_bank3());
    set_identification_number(identification_number);
}

// Command 151 answers 8 if device type 253 was enabled just before it, and 1 otherwise.
int SimDALI_Jalousie_NVT::leaf_answer(int command, int answer, uint8_t type)
{
    if (command == 151) return type == 253 ? 8 : 1;
    return answer;
}

void SimDALI_Jalousie_NVT::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_version(ar, 1);
}

// ---- Small expander ----

SimDALIExpanderMini::SimDALIExpanderMini(int variant, uint64_t identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 165;
    b0[2] = 2;
    b0[9] = 1;
    b0[10] = 0;
    static constexpr uint8_t kinds[4] = {0x5D, 0x70, 0x75, 0x77};
    // Guards the index into kinds. Any other variant takes the kind code and article number of
    // variant 0, and its GTIN is not written at all.
    const bool known = variant >= 0 && variant <= 3;
    write_maker_identity(b0, {known ? kinds[variant] : kinds[0], 26, 21, 0, "", 23, 35});
    const sim_gear_identity id = find_gear_identity("SimDALIExpanderMini", known ? variant : 0);
    write_article_number(b0, id.article_number);
    write_article_suffix(b0, known ? id.suffix : "");
    if (known) put_gtin(b0, id.gtin);
    fill_maker_bank1(get_bank(1));
    fill_bank_list(get_bank(2), runs({{20, 1}, {255, 2}, {1, 1}, {0, 2}, {1, 1}, {0, 13}}));
    set_identification_number(identification_number);
}

void SimDALIExpanderMini::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_version(ar, 1);
}

// ---- Phase dimmer ----

SimDALI_PD2::SimDALI_PD2(uint64_t identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 165;
    b0[2] = 200;
    b0[22] = 8;
    write_maker_identity(b0, {0x5E, 0, 21, 0, "", 22, 8});
    set_identity("SimDALI_PD2", 0);
    fill_bank_list(get_bank(2), runs({{21, 1}, {255, 1}, {0, 19}}));
    static constexpr uint8_t bank3[] = {10, 255, 9, 1, 190, 84, 255, 255, 85, 85};
    fill_bank_list(get_bank(3), bank3);
    fill_bank_list(get_bank(4), runs({{82, 1}, {255, 1}, {0, 80}}));
    fill_bank_list(get_bank(5), runs({{37, 1}, {255, 1}, {0, 2}, {255, 17}, {254, 2}, {1, 1}, {5, 1}, {2, 1}, {0, 1},
                                      {128, 1}, {0, 4}, {254, 1}, {2, 1}, {255, 2}, {1, 1}}));
    fill_bank_list(get_bank(6), runs({{22, 1}, {255, 1}, {255, 32}}));
    // Replaces the 200 set above with the highest bank number, which is the map's last key because
    // std::map is sorted. It must stay after the last bank is filled; a bank added below this line
    // would not be counted.
    b0[2] = memory_banks.rbegin()->first;
    static constexpr uint8_t dt7_initial[] = {1, 1, 254, 1, 255, 255, 0, 0, 8, 1, 0};
    for (size_t i = 0; i < 14; ++i) dt4_parameters[i] = 0;
    for (size_t i = 0; i < 11; ++i) dt7_parameters[i] = dt7_initial[i];
    const auto& find = simulation_hooks().find_bootloader_descriptor;
    // The hook may be unset or may know no descriptor. Then descriptor and image keep their
    // initial state. Otherwise the image is sized to image_end and filled with 0xFF, which also
    // meets the size check in leave_bootloader.
    if (const auto d = find ? find(bootloader_identification) : std::nullopt) {
        descriptor = *d;
        image.assign(d->image_end, 0xFF);
    }
    set_identification_number(identification_number);
}

int SimDALI_PD2::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    return SimMakerDALI2Gear::process_frame(message, data, flags, address, extra);
}

// Bit 7 of location 3 in bank 2 selects the device type reported for command 153: 0x80 gives 7,
// and the 0 from the constructor's list gives 4.
int SimDALI_PD2::leaf_answer(int command, int answer, uint8_t type)
{
    if (command == 153) return (bank_byte(2, 3) & 0x80) ? 7 : 4;
    if (command == 151 && type == 253) return 8;
    return answer;
}

// Types 4 and 7 are both served whatever type leaf_answer reports, each on its own parameter
// array.
bool SimDALI_PD2::extension(uint8_t type, int command, bool repeated, int& answer)
{
    if (type == 4) answer = handle_dt4_command(*this, dt4_parameters, command, repeated);
    else if (type == 7) answer = handle_dt7_command(cell(c::dtr0), dt7_parameters, command, repeated);
    else return false;
    return true;
}

// Tries to start the received image: decipher it, check it, then leave the bootloader and show the
// image's version in bank 0. The return value is -2 on success and failure alike, so active is
// what tells the two apart.
int SimDALI_PD2::leave_bootloader()
{
    const bootloader_descriptor& d = descriptor;
    if (d.identification == 0) return -2;
    const auto& decipher = simulation_hooks().decipher_image_blocks;
    // Rounds the start down to a whole block: with image_start 0x1010 and block_size 0x100 the
    // start is 0x1000. A block size of 0 skips the rounding, which would divide by zero.
    const uint32_t start = d.block_size ? d.image_start - d.image_start % d.block_size : d.image_start;
    if (!decipher || d.image_end > image.size() || !decipher(image, start, d.image_end, d.block_size)) return -2;
    if (!image_checks_out(false)) return -2;  // a damaged image keeps the bootloader running
    active = false;
    DALI2MemoryBank& b0 = get_bank(0);
    // The version sits just before the end of the image, in reverse order: with image_end 1000 the
    // major number is at 997, the minor at 996 and the build at 995. The bytes are read only after
    // deciphering and the check have succeeded.
    b0[9] = image[d.image_end - 3];
    b0[10] = image[d.image_end - 4];
    b0[141] = image[d.image_end - 5];
    return -2;
}

void SimDALI_PD2::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(2);
        dt4_parameters.Serialize(ar);
        dt7_parameters.Serialize(ar);
        return;
    }
    if (read_version(ar, 2) >= 2) {
        // Both arrays are read completely before either is assigned, so a failed read never leaves
        // one new and one old.
        DALIDataArray<14> dt4;
        DALIDataArray<11> dt7;
        dt4.Serialize(ar);
        dt7.Serialize(ar);
        dt4_parameters = dt4;
        dt7_parameters = dt7;
    }
}

// ---- LED gear with dim to warm ----

SimDT6Vor2Ezir::SimDT6Vor2Ezir()
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 164;
    b0[2] = 3;
    b0[9] = 1;
    b0[10] = 1;
    write_maker_identity(b0, {0x2A, 0, 4, 0, "", 19, 39});
    // write_maker_identity fills cells up to 165, one more than location 0 announces for this
    // gear, so the extra cell is unset afterwards.
    b0[165].reset();  // the block ends at 164
    const sim_gear_identity id = find_gear_identity("SimDT6Vor2Ezir", 0);
    write_article_number(b0, id.article_number);
    put_gtin(b0, id.gtin);
    static constexpr uint8_t bank2[] = {7, 255, 0, 255, 255, 255, 255};
    fill_bank_list(get_bank(2), bank2);
    // Level and Tc pairs of the dim-to-warm curve.
    static constexpr uint8_t bank3[] = {
        66,  255, 0,   0,   204, 12,  0,   0,   153, 25,  0,   0,   133, 43,  0,   0,   225, 58,  0,   0,   61,  74,
        184, 30,  41,  92,  122, 52,  102, 102, 61,  74,  163, 112, 47,  101, 9,   119, 33,  128, 112, 125, 3,   142,
        30,  133, 150, 158, 71,  129, 132, 171, 112, 125, 208, 182, 140, 111, 143, 194, 168, 97,  255, 255, 51,  51,
    };
    // The 66 entries fill locations 0 and 2 to 66, matching the first byte. A dropped or doubled
    // value would shift everything after it, and this stops the build instead.
    static_assert(sizeof bank3 == 66);
    fill_bank_list(get_bank(3), bank3);
}

// Changes the answer to command 153 only, whether or not a device type was enabled before it.
// Location 10 of bank 2 decides: 0 answers 6, 255 answers 0, and another value such as 8 answers
// itself. The list from the constructor ends at location 7, so a new unit has no value there and
// keeps the base answer.
int SimDT6Vor2Ezir::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
    const decoded d = decode_sim_command(message, data, flags, address);
    if (!d.ok || !is_addressed(message, data, flags, address) || d.command != 153) return base;
    const auto it = memory_banks.find(2);
    const optional_byte type = it == memory_banks.end() ? optional_byte{} : it->second->cells[10];
    if (!type.has_value()) return base;
    return type.value() == 0 ? 6 : type.value() == 255 ? 0 : type.value();
}

void SimDT6Vor2Ezir::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_version(ar, 1);
}

// ---- Horticulture LED gear ----

SimVavezeZazo::SimVavezeZazo()
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 169;
    b0[2] = 3;
    write_maker_identity(b0, {20, 0, 4, 0, "", 19, 26});
    // Extends the block to location 169. Cell 165 was already written by write_maker_identity, so
    // this loop has to come after it.
    for (size_t i = 165; i <= 169; ++i) b0[i] = 0;
    const sim_gear_identity id = find_gear_identity("SimVavezeZazo", 0);
    write_article_number(b0, id.article_number);
    put_gtin(b0, id.gtin);
    struct pair {
        uint8_t at, value;
    };
    static constexpr pair bank2[] = {
        {3, 1},   {4, 5},   {6, 19},  {7, 26},  {8, 255}, {9, 255}, {10, 1},  {12, 5},  {13, 0},  {14, 15},
        {15, 90}, {16, 165}, {17, 1}, {18, 60}, {19, 5},  {20, 10}, {21, 65}, {22, 90}, {23, 0},  {24, 0},
        {25, 20}, {26, 0},  {27, 0},  {28, 25}, {29, 5},  {30, 0},  {31, 5},  {34, 50}, {41, 10}, {42, 12},
        {43, 8},  {44, 110}, {45, 20}, {46, 50}, {47, 18}, {48, 48}, {49, 3}, {50, 10}, {51, 5},  {52, 12},
        {53, 20}, {54, 46}, {55, 58}, {56, 69}, {57, 73}, {58, 88}, {59, 92}, {60, 100}, {62, 2}, {63, 0},
        {64, 0},  {65, 40}, {78, 0},  {79, 0},  {94, 0},  {95, 0},
    };
    static constexpr pair bank3[] = {{38, 10}, {40, 50}, {43, 43}, {46, 32}, {60, 74}, {63, 43}, {64, 25}, {88, 23}};
    DALI2MemoryBank& b2 = get_bank(2);
    // Unlike a bank from fill_bank_list, this one has gaps: after the clear, locations missing
    // from the table, such as 5 and 11, stay unset instead of holding 0. Location 0 has to name
    // the highest location in the table, 95 here and 88 for bank 3.
    b2.clear();
    b2[0] = 95;
    b2[2] = 255;
    for (const pair& p : bank2) b2[p.at] = p.value;
    DALI2MemoryBank& b3 = get_bank(3);
    b3.clear();
    b3[0] = 88;
    b3[2] = 255;
    for (const pair& p : bank3) b3[p.at] = p.value;
    // Both cells get the same value, so the minimum level doesn't start below the physical
    // minimum.
    set_cell(c::physical_minimum, 210);
    set_cell(c::minimum, 210);
}

void SimVavezeZazo::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) ar.write_u32(1);
    else read_version(ar, 1);
}

// ---- Relay and analogue module unit ----

namespace {

// One row describes the variants from first to last, both included, and what set_up changes for
// them. kind goes to cell 140 of bank 0, type_id to the feature hook, and dt5_cell2 to the third
// type 5 parameter. firmware packs three bytes, so 0x05001F means 5, 0, 31; it overrides the
// number given to the constructor.
struct rm8_row {
    int first, last;
    bool dt5;
    uint8_t kind;
    int type_id;
    int64_t firmware;  // -1: the unit's firmware
    int bank2;         // 0 standard, 1..3 the lists
    uint8_t dt5_cell2;
};

// The ranges don't overlap, so the order of rows has no effect; a new row must keep it that way,
// because the first match wins.
constexpr rm8_row rm8_rows[] = {
    {0, 0, false, 0x62, 443, -1, 0, 0},       {1, 3, false, 0x71, 443, -1, 0, 0},
    {8, 9, false, 0x71, 443, -1, 0, 0},       {12, 13, false, 0x71, 443, -1, 0, 0},
    {15, 15, false, 0x71, 443, -1, 0, 0},     {4, 6, false, 130, 443, -1, 0, 0},
    {7, 7, true, 99, 455, -1, 0, 0},          {10, 11, true, 99, 455, -1, 0, 0},
    {14, 14, false, 130, 443, -1, 0, 0},      {16, 16, false, 0xA9, 475, -1, 0, 0},
    {17, 17, false, 0xB5, 482, 0x050000, 1, 0}, {18, 18, true, 0xB1, 483, 0x050000, 1, 0},
    {19, 19, false, 0xBD, 482, 0x05001F, 1, 0}, {22, 22, false, 0xBD, 482, 0x050000, 1, 0},
    {20, 21, false, 0xB6, 482, 0x05001F, 1, 0}, {23, 24, false, 0xB6, 482, 0x05001F, 1, 0},
    {25, 25, false, 0xC1, 482, 0x05001F, 1, 0}, {26, 26, false, 0xA9, 486, -1, 0, 0},
    {27, 27, false, 0xC0, 482, 0x05001F, 1, 0}, {28, 28, true, 185, 485, 0x05001E, 2, 41},
    {29, 29, true, 185, 485, 0x05001F, 3, 41}, {30, 30, true, 0xB1, 483, 0x05001F, 1, 40},
    {31, 31, false, 0xB5, 482, 0x050000, 1, 0},
};

// Returns null for a variant without a row, 32 and negative numbers included, and set_up then
// keeps the values it set beforehand.
const rm8_row* find_rm8_row(int variant)
{
    for (const rm8_row& r : rm8_rows)
        if (variant >= r.first && variant <= r.last) return &r;
    return nullptr;  // 33 and above: the plain relay unit
}

std::vector<uint8_t> rm8_bank2_list(int which)
{
    switch (which) {
    case 1: return runs({{38, 1}, {255, 1}, {0, 15}, {60, 1}, {10, 1}, {2, 1}, {15, 1}, {50, 1}, {0, 16}});
    case 2: {
        static constexpr uint8_t middle[] = {49, 10, 50, 232, 128, 1, 0, 154, 25, 255, 255};
        std::vector<uint8_t> l = runs({{38, 1}, {255, 1}, {0, 13}});
        l.insert(l.end(), std::begin(middle), std::end(middle));
        l.insert(l.end(), 10, 0);
        return l;
    }
    case 3: {
        std::vector<uint8_t> l = runs({{129, 1}, {255, 1}, {0, 27}, {49, 1}, {10, 1}, {50, 1}});
        // Writes each pair four times in a row, 24 bytes in all: 232, 128 four times, then 1, 0,
        // then 154, 25. The list for case 2 holds the same three pairs once each.
        for (const auto& [a, b] : {std::pair<uint8_t, uint8_t>{232, 128}, {1, 0}, {154, 25}})
            for (int i = 0; i < 4; ++i) {
                l.push_back(a);
                l.push_back(b);
            }
        l.insert(l.end(), 8, 255);
        l.insert(l.end(), 2, 0);
        return l;
    }
    default: return plain_bank2();
    }
}

}  // namespace

SimDALI_RM8_NVT::SimDALI_RM8_NVT(int variant, uint64_t identification_number, int64_t firmware)
{
    // plain_variant skips set_up and with it the banks and parameters prepared there. A negative
    // firmware stands for the default one.
    if (variant != plain_variant)
        set_up(variant, firmware < 0 ? default_firmware : static_cast<uint32_t>(firmware));
    set_identification_number(identification_number);
}

void SimDALI_RM8_NVT::set_up(int variant, uint32_t firmware)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0] = 195;
    b0[2] = 200;
    const sim_gear_identity default_id = find_gear_identity("SimDALI_RM8_NVT", 0);
    write_maker_identity(b0, {0x71, 0, 21, default_id.article_number, "", 22, 25});
    static constexpr uint8_t tail[] = {100, 8, 250, 250, 50, 50, 150, 150, 100, 0, 100, 0, 169, 0, 0, 0, 48};
    // The 17 bytes fill locations 165 to 181, and the next lines carry on from 182 to 195.
    // Location 165 overlaps the block from write_maker_identity, so the tail must be written
    // second.
    for (size_t i = 0; i < sizeof tail; ++i) b0[165 + i] = tail[i];
    for (size_t i = 182; i <= 194; ++i) b0[i] = 0;
    b0[195] = 170;
    fill_maker_bank1(get_bank(1));
    fill_bank_list(get_bank(2), plain_bank2());
    fill_bank_list(get_bank(3), channel_bank3());
    // Starting point for variants without a row: type 7 only. A row sets the two flags to opposite
    // values, so after set_up exactly one of them is true.
    has_dt7 = true;
    has_dt5 = false;
    type_id = 443;
    static constexpr uint8_t dt7_initial[] = {1, 1, 254, 1, 255, 255, 0, 0, 8, 1, 0};
    static constexpr uint8_t dt5_initial[] = {0, 33, 0, 0};
    for (size_t i = 0; i < 11; ++i) dt7_parameters[i] = dt7_initial[i];
    for (size_t i = 0; i < 4; ++i) dt5_parameters[i] = dt5_initial[i];

    uint32_t f = firmware;
    if (const rm8_row* row = find_rm8_row(variant)) {
        b0[140] = row->kind;
        type_id = row->type_id;
        has_dt5 = row->dt5;
        has_dt7 = !row->dt5;
        if (row->firmware >= 0) f = static_cast<uint32_t>(row->firmware);
        fill_bank_list(get_bank(2), rm8_bank2_list(row->bank2));
        dt5_parameters[2] = row->dt5_cell2;
    }
    // Splits the packed number by shifting, and the casts keep the lowest byte: 0x05001F gives
    // major 5, minor 0 and build 31.
    set_firmware_version(static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f));
    const sim_gear_identity id = find_gear_identity("SimDALI_RM8_NVT", variant);

    const auto& supported = simulation_hooks().is_feature_supported_by_version;
    const uint64_t held = get_bank(0).get_value64({0, 11, 8}, ~uint64_t{0});
    // Without the hook, both optional features are left out. Bank 4 is set to 0 from 0 to 82
    // first, so the values for locations 0 and 2 have to follow the loop.
    if (supported && supported(type_id, f, 134, held)) {
        DALI2MemoryBank& b4 = get_bank(4);
        b4.clear();
        for (size_t i = 0; i <= 82; ++i) b4[i] = 0;
        b4[0] = 82;
        b4[2] = 255;
    }
    // Has to come after bank 2 received its final list, since filling the bank again would remove
    // this cell's value.
    if (supported && supported(type_id, f, 135, held)) get_bank(2)[7] = 0;

    // Replaces the provisional 200 and stands after the optional bank 4, so that bank is counted
    // when it was created.
    b0[2] = memory_banks.rbegin()->first;
    write_article_number(b0, id.article_number);
    write_article_suffix(b0, id.suffix);
    put_gtin(b0, id.gtin);
}

// Reports device type 5 or 7 according to the flags, and 255, the DALI answer for more than one
// device type, if both are set. Both can be set after loading, because Serialize sets a flag
// without clearing the other.
int SimDALI_RM8_NVT::leaf_answer(int command, int answer, uint8_t)
{
    if (command != 153) return answer;
    if (has_dt5) return has_dt7 ? 255 : 5;
    return has_dt7 ? 7 : answer;
}

// A device type the unit doesn't have is declined even if it was enabled on the bus, and the
// earlier answer stands.
bool SimDALI_RM8_NVT::extension(uint8_t type, int command, bool repeated, int& answer)
{
    if (has_dt7 && type == 7) answer = handle_dt7_command(cell(c::dtr0), dt7_parameters, command, repeated);
    else if (has_dt5 && type == 5) answer = handle_dt5_command(*this, dt5_parameters, command, repeated);
    else return false;
    return true;
}

void SimDALI_RM8_NVT::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    // Must follow the base class's Serialize, because the kind code is read from the bank that
    // call has just loaded.
    if (!ar.IsStoring()) {
        // The device type follows the kind code the loaded bank holds.
        const uint8_t kind = bank_byte(0, 140);
        if (kind == 99 || kind == 185) has_dt5 = true;
        else has_dt7 = true;
    }
    if (ar.IsStoring()) {
        ar.write_u32(2);
        dt7_parameters.Serialize(ar);
        dt5_parameters.Serialize(ar);
        return;
    }
    const uint32_t version = read_version(ar, 2);
    // The temporaries start as copies of the current parameters, so an old record keeps the
    // present values for what it lacks: version 1 holds only the type 7 cells, version 2 both. The
    // order, type 7 before type 5, matches the writing branch.
    DALIDataArray<11> dt7 = dt7_parameters;
    DALIDataArray<4> dt5 = dt5_parameters;
    if (version >= 1) dt7.Serialize(ar);
    if (version >= 2) dt5.Serialize(ar);
    dt7_parameters = dt7;
    dt5_parameters = dt5;
}

// ---- Four-channel modules ----

SimDALI2_4xRMx::SimDALI2_4xRMx(int variant) : variant_(variant)
{
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i] = std::make_unique<SimDALI_RM8_NVT>(variant, ~uint64_t{0});
        DALI2MemoryBank& b0 = parts[i]->get_bank(0);
        // Cell 25 gives the number of units in the module and cell 26 the unit's own index, 0 to
        // 3.
        b0[25] = 4;
        b0[26] = static_cast<uint8_t>(i);
    }
    share_banks();
}

void SimDALI2_4xRMx::share_banks()
{
    // The first unit provides banks 1 and 2 for the other three. Bank 0 can't be shared, since
    // cell 26 differs from unit to unit.
    for (size_t i = 1; i < parts.size(); ++i)
        for (uint8_t bank : {1, 2}) parts[i]->share_bank_from(bank, *parts[0]);
}

// Each unit sees the frame even after one has answered, because each keeps its own state. The
// first answer other than -2 wins: results -2, 5, 7, -2 give 5.
int SimDALI2_4xRMx::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    int answer = -2;
    for (auto& part : parts) {
        const int r = part->process_frame(message, data, flags, address, extra);
        if (answer == -2) answer = r;
    }
    return answer;
}

void SimDALI2_4xRMx::Serialize(platform::CArchive& ar)
{
    serialize_sim_interface_header(ar);
    if (ar.IsStoring()) {
        // Checked before the count and the records are written, so that no record promises four
        // units and then breaks off.
        for (const auto& part : parts)
            if (!part) throw std::runtime_error("a four-channel module without its four units");
        ar.write_u32(1);
        ar.write_u32(static_cast<uint32_t>(parts.size()));
        for (auto& part : parts) part->Serialize(ar);
        return;
    }
    read_version(ar, 1);
    const uint32_t count = ar.read_u32();
    // More units than the module has would leave their records unread.
    if (count > parts.size()) throw platform::CUserException(platform::file_structure_text_id);
    // The units are loaded aside and moved into parts only when all reads have succeeded; an
    // exception leaves the present units in place. If the record holds fewer than four, the rest
    // are newly built from variant_, which isn't part of the record and so has to be set
    // beforehand.
    std::array<std::unique_ptr<SimDALI_RM8_NVT>, 4> loaded;
    for (size_t i = 0; i < parts.size(); ++i) {
        loaded[i] = std::make_unique<SimDALI_RM8_NVT>(variant_, ~uint64_t{0});
        if (i < count) loaded[i]->Serialize(ar);
    }
    parts = std::move(loaded);
    // Each unit was loaded separately with banks of its own, so the sharing has to be set up
    // again.
    share_banks();
}
