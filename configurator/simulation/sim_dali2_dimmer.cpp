/*
 * Simulates a multi-channel DALI-2 dimmer as a set of single-channel gears that behave as one
 * device with shared memory. A channel lets the base gear handle a frame first, then adds the
 * answers for device types 6, 7 and 8 and the maker's rules for bank 2. The composite builds its
 * channels from a variant description, offers a frame to the channels enabled in the bank 2 mask
 * and returns the first real answer. After a channel has run, the composite copies changed shared
 * banks to the others and brings the channel's short address in line with the bank 2 address
 * table. In both classes -2 stands for no answer.
 */
#include "configurator/simulation/sim_dali2_dimmer.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <stdexcept>

DALI_IMPLEMENT_SERIAL(SimDALI2Dimmer, "SimDALI2Dimmer", platform::VERSIONABLE_SCHEMA | 5)
DALI_IMPLEMENT_SERIAL(SimCompositeDALI2Dimmer, "SimCompositeDALI2Dimmer", platform::VERSIONABLE_SCHEMA | 1)

namespace c = gear_cell;

// DTR0 comes in by value, so a command can store it but not change it. Store commands give -2,
// queries give the cell or a fixed number, and an unknown command also gives -2 rather than the
// base answer.
int handle_dt7_command(uint8_t dtr0, DALIDataArray<11>& dt7, int command, bool repeated)
{
    // A store takes effect only on the repeated frame; the first one changes nothing. With
    // needs_value set, a DTR0 of 0 is ignored as well, so the two up thresholds cannot become 0
    // while the down thresholds and the hold-off time can.
    const auto store = [&](size_t at, bool needs_value) {
        if (repeated && (!needs_value || dtr0 != 0)) dt7[at] = dtr0;
        return -2;
    };
    const auto get = [&](size_t at) { return int{dt7[at].value_or(0)}; };
    switch (command) {
    case 225: return store(dt7_cell::up_on, true);
    case 226: return store(dt7_cell::up_off, true);
    case 227: return store(dt7_cell::down_on, false);
    case 228: return store(dt7_cell::down_off, false);
    case 229: return store(dt7_cell::error_hold_off, false);
    case 240: return get(dt7_cell::features);
    case 241: return get(dt7_cell::switch_status);
    case 242: return get(dt7_cell::up_on);
    case 243: return get(dt7_cell::up_off);
    case 244: return get(dt7_cell::down_on);
    case 245: return get(dt7_cell::down_off);
    case 246: return get(dt7_cell::error_hold_off);
    case 247: return get(dt7_cell::gear_type);
    case 249:
    case 250: return 0;
    case 255: return 1;
    default: return -2;
    }
}

// Six of the seven device type 6 cells get a default here; the last keeps what the array starts
// with. The channel index fixes which bank 2 cell holds this channel's short address.
SimDALI2Dimmer::SimDALI2Dimmer(uint8_t channel, uint64_t identification_number) : channel_index(channel)
{
    set_identification_number(identification_number);
    static constexpr uint8_t dt6_defaults[] = {0x27, 0, 0, 0, 8, 1};
    for (size_t i = 0; i < sizeof dt6_defaults; ++i) dt6_parameters[i] = dt6_defaults[i];
}

// Reads without side effects: a missing bank and a cell without a value both give 0, so a caller
// cannot tell them from a stored 0. Code that needs the difference looks at the cell itself, as
// the composite does for the address table.
uint8_t SimDALI2Dimmer::bank_byte(uint8_t bank, size_t at) const
{
    const auto it = memory_banks.find(bank);
    return it == memory_banks.end() ? 0 : it->second->cells[at].value_or(0);
}

// Cell 2 of bank 0 names the highest bank in reach. With 9 there, bank 9 is returned and bank 10
// gives nullptr. Callers must test the result, since a channel without bank 0 has no bank in reach
// at all.
DALI2MemoryBank* SimDALI2Dimmer::accessible_bank(uint8_t bank)
{
    const auto zero = memory_banks.find(0);
    if (zero == memory_banks.end() || bank > zero->second->cells[2].value_or(0)) return nullptr;
    return &get_bank(bank);
}

// Accepts 0 to 63 and 255 for no address; other values are dropped. The table in bank 2 stores the
// address as a * 2 + 1: address 5 becomes 0x0B, and 255 becomes 511, which the cast cuts to 0xFF,
// the mark for an empty entry.
void SimDALI2Dimmer::set_short_address(uint8_t a)
{
    if (a >= 64 && a != 255) return;
    SimDALI2Gear::set_short_address(a);
    // The table starts at 0x21, so this limit keeps the cell index at 254 or below.
    if (channel_index >= 222) return;
    if (DALI2MemoryBank* b2 = accessible_bank(2)) (*b2)[0x21 + channel_index] = static_cast<uint8_t>(a * 2 + 1);
}

// Mode 0 selects the factory type from bank 0 cell 0xA7, and 1 to 0x7F are ignored. For types 0x90
// to 0x95 it also derives the number of channels in use, the enable mask and the free part of the
// address table; other types leave those three alone.
void SimDALI2Dimmer::set_operating_mode(uint8_t m)
{
    if (m >= 1 && m <= 0x7F) return;
    const uint8_t factory_type = bank_byte(0, 0xA7);
    const uint8_t t = m == 0 ? factory_type : m;
    // The factory type is stored as 0, so the cell differs from 0 only when another type was
    // chosen.
    set_cell(c::operating_mode, t == factory_type ? 0 : t);
    DALI2MemoryBank* b2 = accessible_bank(2);
    if (b2) (*b2)[4] = m;
    if (t < 0x90 || t > 0x95) return;
    // Cell 0x8C holds the kind; kind 0x7F drives twice as many units in the types below. Type
    // 0x93, for example, gives 2 units normally and 4 here, which makes the enable mask (1 << 4) -
    // 1 = 0x0F.
    const bool doubled = bank_byte(0, 0x8C) == 0x7F;
    uint8_t units = 0;
    switch (t) {
    case 0x90:
    case 0x91: units = bank_byte(0, 0xA5); break;
    case 0x92:
    case 0x95: units = doubled ? 2 : 1; break;
    default: units = doubled ? 4 : 2; break;
    }
    get_bank(0)[0x19] = units;
    if (!b2) return;
    (*b2)[5] = static_cast<uint8_t>((1u << units) - 1);
    // Table entries of channels no longer in use are emptied up to 0x28, the eighth entry. With 2
    // units, 0x21 and 0x22 stay and 0x23 to 0x28 become 0xFF.
    for (size_t at = 0x21 + size_t{units}; at <= 0x28; ++at) (*b2)[at] = 0xFF;
}

// Ties the step in bank 2 cell 0x0C to the physical minimum in cell 0x10. Returns true when the
// ordinary memory write should still follow, false when the value is refused. The caller must have
// checked that bank 2 is in reach.
bool SimDALI2Dimmer::apply_level_step(uint8_t offset, uint8_t value)
{
    // A refused byte still moves DTR0 to the next cell, provided the bank goes on beyond this one,
    // so the following byte of a sequence lands in its own cell. Refusing 0x10 leaves DTR0 at
    // 0x11.
    const auto refuse = [&] {
        if (bank_byte(2, 0) > offset) set_cell(c::dtr0, static_cast<uint8_t>(offset + 1));
        return false;
    };
    // Bit 7 says that a step table exists, bits 4 to 6 give the lowest step and bits 0 to 2 the
    // highest. The built image has 0x85: a table with steps 0 to 5, whose levels start at cell
    // 0xB2.
    const uint8_t table = bank_byte(0, 0xB1);
    const uint8_t lo = (table >> 4) & 7, hi = table & 7;
    if (offset == 0x0C) {
        if (!(table & 0x80)) return true;
        if (value < lo || value > hi) return refuse();
        // Step 2 reads cell 0xB4. In the built image that is 0x56, so a minimum level below 86 is
        // raised to 86.
        const uint8_t level = bank_byte(0, 0xB2 + size_t{value});
        if (cell(c::physical_minimum) > level) set_cell(c::physical_minimum, level);
        if (cell(c::minimum) < level) set_cell(c::minimum, level);
        return true;
    }
    // offset 0x10: the physical minimum itself, and the step it falls on.
    if (value == 0 || value == 255) return refuse();
    if (!(table & 0x80)) return true;
    std::optional<uint8_t> step;
    // Finds the highest step whose level does not exceed the value; the early break relies on the
    // levels rising. With the built levels 1, 60, 86, 111, a value of 100 gives step 2.
    for (uint8_t i = lo; i <= hi; ++i) {
        if (bank_byte(0, 0xB2 + size_t{i}) > value) break;
        step = i;
    }
    // The exact value becomes the physical minimum, not the level of the step: 100 stays 100
    // although step 2 stands for 86. A value below the lowest step's level finds no step and
    // changes nothing here, yet the write itself goes on.
    if (step) {
        get_bank(2)[0x0C] = *step;
        set_cell(c::physical_minimum, value);
        if (cell(c::minimum) < value) set_cell(c::minimum, value);
    }
    return true;
}

// The step rule applies only to firmware 4.2 up to the end of major version 4, and only to cells
// 0x0C and 0x10 of bank 2. It runs before the base write because the base write is skipped when
// the value is refused.
int SimDALI2Dimmer::write_memory_location(uint8_t value)
{
    const uint16_t firmware = get_firmware_version();
    const uint8_t at = cell(c::dtr0);
    if (firmware >= 0x0402 && firmware <= 0x04FF && cell(c::dtr1) == 2 && (at == 0x0C || at == 0x10) &&
        accessible_bank(2) && !apply_level_step(at, value))
        return -2;
    return SimDALI2Gear::write_memory_location(value);
}

// Works from the stored parameters alone and changes nothing. The cases that return -2 suppress
// whatever the base gear answered, while commands not listed pass the base answer through.
int SimDALI2Dimmer::execute_dt6(int command, int answer) const
{
    const auto get = [&](size_t at) { return int{dt6_parameters[at].value_or(0)}; };
    switch (command) {
    case 237: return get(dt6_cell::gear_type);
    case 238: return get(dt6_cell::dimming_curve);
    case 239: return 0x11;
    case 240: return get(dt6_cell::features);
    case 241: return get(dt6_cell::failure_status);
    case 244:
    case 245:
    case 247:
    case 248: return -2;
    case 252: return 1;
    case 253: return get(dt6_cell::fast_fade_time);
    case 254: return get(dt6_cell::minimum_fast_fade_time);
    case 255: return get(dt6_cell::extended_version);
    default: return answer;
    }
}

// The base gear sees the frame first, so its state and answer are ready before the extension is
// handled. Frames that take_extension_frame does not hand back end with the base answer.
int SimDALI2Dimmer::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
    const auto frame = take_extension_frame(message, data, flags, address);
    if (!frame) return base;
    const decoded& d = frame->command;
    const uint8_t type = frame->device_type;
    const bool repeated = is_repeated_frame();
    const uint8_t operating_type = bank_byte(2, 4);
    int answer = base;
    if (type == 7 && operating_type == dimmer_type::switching)
        answer = handle_dt7_command(cell(c::dtr0), dt7_parameters, d.command, repeated);
    else if (type == 6)
        answer = execute_dt6(d.command, base);
    else if (type == 8)
        answer = sim_colour::execute_dt8(colour_image, dimmer_colour_rules, *this, d.command, base, repeated);
    else if (d.command == 153)
        answer = operating_type == dimmer_type::switching ? 7 : operating_type == dimmer_type::colour ? 8 : 6;
    else
        answer = sim_colour::execute_standard(colour_image, dimmer_colour_rules, d.command, base, repeated);
    // Results outside one byte are turned into no answer, so callers of an extension command see 0
    // to 255 or -2.
    return answer >= 0 && answer <= 255 ? answer : -2;
}

// The storing order is the record format and must match the loading order below. A new field goes
// at the end with a higher version and its own version test, or older records would be read out of
// step.
void SimDALI2Dimmer::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(dimmer_archive_version);
        dt6_parameters.Serialize(ar);
        ar.write_u8(channel_index);
        colour_image.Serialize(ar);
        dt7_parameters.Serialize(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > dimmer_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Loading goes through copies, so if a read throws, these four members keep their former
    // values; the base record has already been loaded by then. Fields that an older record lacks
    // also keep their present values: a version 3 record supplies the device type 6 cells and the
    // channel, but no colours.
    DALIDataArray<7> dt6 = dt6_parameters;
    uint8_t channel = channel_index;
    colour_image_t colour = colour_image;
    DALIDataArray<11> dt7 = dt7_parameters;
    if (version >= 2) dt6.Serialize(ar);
    if (version >= 3) channel = ar.read_u8();
    if (version >= 4) colour.Serialize(ar);
    if (version >= 5) dt7.Serialize(ar);
    dt6_parameters = dt6;
    channel_index = channel;
    colour_image = colour;
    dt7_parameters = dt7;
}

// ---- The composite ----

namespace {

constexpr uint8_t maker_name[8] = {'T', 'a', 'v', 'r', 'i', 's', 'h', 0};

// Bank 0 from 0x80 on (the maker name goes over cells 0x84..0x8B).
constexpr uint8_t maker_area[] = {
    0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0B, 0x04, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x13, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
    0x00, 0x85, 0x01, 0x3C, 0x56, 0x6F, 0x91, 0xAA, 0xC4,
};
// The 57 bytes fill cells 0x80 to 0xB8, which is also the last cell that set_up writes into cell 0
// of the bank.
static_assert(sizeof maker_area == 0xB9 - 0x80);

// Cell 0 of a bank image is the index of its last cell, so it must be one less than the size: 0x38
// is 56 for 57 bytes. The same holds for the images of banks 9, 5 and 3, and an added cell has to
// change both.
constexpr uint8_t bank2_image[] = {
    0x38, 0x00, 0xFF, 0x01, 0x90, 0x0F, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
static_assert(sizeof bank2_image == 57);

constexpr uint8_t bank9_image[] = {
    0x22, 0x00, 0x00, 0x09, 0x01, 0xBE, 0x54, 0xFF, 0xFF, 0x55, 0x55, 0x09, 0x01, 0xBE, 0x54, 0xFF,
    0xFF, 0x55, 0x55, 0x09, 0x01, 0xBE, 0x54, 0xFF, 0xFF, 0x55, 0x55, 0x09, 0x01, 0xBE, 0x54, 0xFF,
    0xFF, 0x55, 0x55,
};
static_assert(sizeof bank9_image == 35);

// The Tc table of the tunable-white dimmers.
constexpr uint8_t tunable_white_bank5[] = {
    0x43, 0x00, 0x00, 0x18, 0x04, 0x66, 0x06, 0x20, 0x00, 0x8F, 0x02, 0x20, 0x00, 0x66, 0x06, 0x20,
    0x00, 0x85, 0x0B, 0x20, 0x00, 0x33, 0x13, 0x41, 0x00, 0xE1, 0x1A, 0xA3, 0x00, 0xD6, 0x23, 0x47,
    0x01, 0xCC, 0x2C, 0x8F, 0x02, 0xC2, 0x35, 0x66, 0x06, 0xB7, 0x3E, 0xCC, 0x0C, 0xAD, 0x47, 0x99,
    0x19, 0xEA, 0x51, 0xCC, 0x2C, 0x28, 0x5C, 0xFF, 0x3F, 0x65, 0x66, 0x98, 0x59, 0x32, 0x73, 0xFF,
    0x7F, 0xFF, 0x7F, 0x01,
};
static_assert(sizeof tunable_white_bank5 == 68);

// The colour wheel of the colour dimmers' scenes.
constexpr uint8_t colour_bank3[] = {
    0x42, 0x00, 0x00, 0xD3, 0x00, 0x2A, 0x00, 0xA9, 0x00, 0x54, 0x00, 0x7F, 0x00, 0x7F, 0x00, 0x54,
    0x00, 0xA9, 0x00, 0x2A, 0x00, 0xD3, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x32, 0xCB, 0x00, 0x00,
    0x65, 0x98, 0x00, 0x00, 0x98, 0x65, 0x00, 0x00, 0xCB, 0x32, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00,
    0x7F, 0x00, 0x7F, 0x00, 0x00, 0x00, 0xFE, 0x98, 0x65, 0x00, 0x00, 0xCB, 0x32, 0x00, 0x00, 0xFE,
    0x00, 0x00, 0x00,
};
static_assert(sizeof colour_bank3 == 67);

constexpr uint8_t bank11_channel[] = {0x0A, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
constexpr uint8_t dt7_defaults[] = {0xFE, 0xFE, 0xFE, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x08, 0x01, 0x00};

// Clearing first keeps cells beyond the image from surviving an earlier filling. With
// location1_absent set, cell 1 ends up without a value, which differs from holding 0.
void fill_bank(DALI2MemoryBank& bank, std::span<const uint8_t> bytes, bool location1_absent)
{
    bank.clear();
    for (size_t i = 0; i < bytes.size(); ++i) bank[i] = bytes[i];
    if (location1_absent) bank[1].reset();
}

// Gives the bank 83 zero cells, then its last index in cell 0 and 0xFF in the lock byte. Calling
// it again wipes what had been written to the bank.
void fill_bank10(DALI2MemoryBank& bank)
{
    bank.clear();
    for (size_t i = 0; i <= 0x52; ++i) bank[i] = 0;
    bank[0] = 0x52;
    bank[2] = 0xFF;
}

// Returns a copy by value, so it keeps the old contents while the bank changes. A missing bank
// gives nullopt, so a bank that first appears during a frame also compares as changed.
std::optional<DALI2MemoryBank> bank_copy(const SimDALI2Dimmer& part, uint8_t bank)
{
    const auto it = part.memory_banks.find(bank);
    if (it == part.memory_banks.end()) return std::nullopt;
    return *it->second;
}

}  // namespace

SimCompositeDALI2Dimmer::SimCompositeDALI2Dimmer(int32_t article_number, std::string_view suffix, bool flag)
{
    set_up(article_number, suffix, flag);
}

// Rebuilds all channels from nothing, so earlier addresses, levels and bank contents are lost. The
// general images go in first and the cells that depend on the variant over them; changing that
// order would put the image bytes back.
void SimCompositeDALI2Dimmer::set_up(int32_t article_number, std::string_view suffix, bool flag)
{
    parts.clear();
    const dimmer_variant v = get_dimmer_variant(article_number, suffix, flag);
    // One bit for each enabled channel from bit 0 up: 3 enabled channels give 0x07. All channels
    // are built, also those the mask leaves out.
    const uint8_t enabled_mask = static_cast<uint8_t>((1u << v.enabled_channels) - 1);
    for (uint8_t k = 0; k < v.channels; ++k) {
        auto part = std::make_shared<SimDALI2Dimmer>(k, 0);
        DALI2MemoryBank& b0 = part->get_bank(0);
        for (size_t i = 0; i < sizeof maker_area; ++i) b0[0x80 + i] = maker_area[i];
        for (size_t i = 0; i < sizeof maker_name; ++i) b0[0x84 + i] = maker_name[i];
        b0[0x00] = 0xB8;
        b0[0x02] = 0x09;
        b0[0x15] = 0x08;
        b0[0x16] = 0x08;
        b0[0x17] = 0xFF;
        b0[0x8C] = v.kind;
        b0[0x8E] = v.hardware;
        b0[0x19] = v.enabled_channels;
        b0[0x1A] = k;
        b0[0xA5] = v.channels;
        b0[0xA6] = v.type_mask;
        b0[0xA7] = v.default_type;

        DALI2MemoryBank& b2 = part->get_bank(2);
        fill_bank(b2, bank2_image, false);
        b2[4] = v.default_type;
        b2[5] = enabled_mask;
        DALI2MemoryBank& b9 = part->get_bank(9);
        fill_bank(b9, bank9_image, false);
        // Eight cells for each channel follow the three leading cells: 2 channels end at 18, 4
        // channels at 34, the full image. The zeroing stops there, and cell 0 tells readers where
        // the valid part ends. The index fits its byte for up to 31 channels.
        const size_t last9 = 8 * size_t{v.channels} + 2;
        b9[0] = static_cast<uint8_t>(last9);
        for (size_t i = 2; i <= last9 && i < memory_bank_cells; ++i) b9[i] = 0;
        // Bank 7 is the driver's command bank: 1 written into location 1
        // while the bank is open keeps the present parameters as the defaults
        // a RESET returns to.
        DALI2MemoryBank& b7 = part->get_bank(7);
        b7[0] = 0x02;
        b7[1] = 0x00;
        b7[2] = 0xFF;

        // The family values equal the colour types for colour temperature and RGBWAF. In the
        // second family, only variants with 3 or 4 channels get a colour image, the fourth channel
        // being white; other channel counts still get the colour wheel in bank 3.
        if (v.colour_family == 0x20) {
            part->colour_image = sim_colour::tunable_white_image();
            fill_bank(part->get_bank(5), tunable_white_bank5, true);
        } else if (v.colour_family == 0x80) {
            if (v.channels == 3 || v.channels == 4) part->colour_image = sim_colour::rgb_image(v.channels == 4);
            fill_bank(part->get_bank(3), colour_bank3, true);
        }
        // These two kinds reach banks 10 and 11, so the highest bank rises to 11, while bank 0
        // itself ends earlier, at 0xB3.
        if (v.kind == 139 || v.kind == 140) {
            b0[0x02] = 0x0B;
            b0[0x00] = 0xB3;
            b0[0xB2] = 0x16;
            b0[0xB3] = 0x32;
            DALI2MemoryBank& b11 = part->get_bank(11);
            b11.clear();
            // One channel block fills cells 0x03 to 0x12. A two-channel variant has a second block
            // from 0x13 to 0x22, and cell 0 must name the end of the last block.
            size_t last = 0x12;
            for (size_t i = 0; i < sizeof bank11_channel; ++i) b11[0x03 + i] = bank11_channel[i];
            if (v.channels == 2) {
                for (size_t i = 0; i < sizeof bank11_channel; ++i) b11[0x13 + i] = bank11_channel[i];
                last = 0x22;
            }
            b11[0] = static_cast<uint8_t>(last);
            fill_bank10(part->get_bank(10));
            b11[2] = 0xFF;
        }
        if (v.type_mask & 0x02)
            for (size_t i = 0; i < sizeof dt7_defaults; ++i) part->dt7_parameters[i] = dt7_defaults[i];
        if (v.marked) b0[0xA9] = 3;
        parts.emplace(k, std::move(part));
    }
    // These two loop over the existing channels, so they have to come after all channels are in
    // the map.
    set_article_numbers(static_cast<uint32_t>(article_number));
    set_article_suffixes(suffix);
}

void SimCompositeDALI2Dimmer::set_identification_numbers(uint64_t id)
{
    for (auto& [key, part] : parts) part->set_identification_number(id);
}

void SimCompositeDALI2Dimmer::set_kind(uint8_t kind)
{
    for (auto& [key, part] : parts) part->get_bank(0)[0x8C] = kind;
}

// The number is stored high byte first in cells 0x8F to 0x92: 0x00012345 becomes 00 01 23 45.
void SimCompositeDALI2Dimmer::set_article_numbers(uint32_t article)
{
    for (auto& [key, part] : parts) {
        DALI2MemoryBank& b0 = part->get_bank(0);
        for (size_t i = 0; i < 4; ++i) b0[0x8F + i] = static_cast<uint8_t>(article >> (8 * (3 - i)));
    }
}

// The text takes exactly 16 cells from 0x93. A shorter suffix is filled up with zeros, so no old
// characters remain, and a longer one is cut.
void SimCompositeDALI2Dimmer::set_article_suffixes(std::string_view suffix)
{
    for (auto& [key, part] : parts) {
        DALI2MemoryBank& b0 = part->get_bank(0);
        for (size_t i = 0; i < 16; ++i) b0[0x93 + i] = i < suffix.size() ? static_cast<uint8_t>(suffix[i]) : 0;
    }
}

// Besides the version cells, this adapts kind, bank 0 length and bank 10 to what the firmware
// offers. It reads the kind from bank 0, so set_up or set_kind must have run before.
void SimCompositeDALI2Dimmer::set_firmware_version(uint8_t major, uint8_t minor, uint8_t build)
{
    const auto& supported = simulation_hooks().is_feature_supported_by_version;
    const uint32_t version = uint32_t{major} << 16 | uint32_t{minor} << 8 | build;
    for (auto& [key, part] : parts) {
        DALI2MemoryBank& b0 = part->get_bank(0);
        b0[0x09] = major;
        b0[0x0A] = minor;
        b0[0x8D] = build;
        const uint8_t kind = b0[0x8C].value_or(0);
        // Kinds 11 to 14 become 34 to 37, for example 12 becomes 35. The first channel changes all
        // channels at once; the later ones then read a kind outside 11 to 14, so the shift is not
        // applied twice.
        if (major >= 5 && kind >= 11 && kind <= 14) set_kind(static_cast<uint8_t>(kind + 23));
        // The hook may be unset and is tested before the call. If it reports the feature, bank 0
        // grows by the cell 0xB4.
        if ((kind == 139 || kind == 140) && supported && supported(469, version, 11, ~uint64_t{0})) {
            b0[0x00] = 0xB4;
            b0[0xB4] = 0xB0;
        }
        if (major == 0 || (major >= 5 && minor >= 3)) {
            // Taking the larger value leaves 0x0B in place for kinds 139 and 140; plain 0x0A would
            // put their bank 11 out of reach.
            b0[0x02] = std::max<uint8_t>(b0[0x02].value_or(0), 0x0A);
            fill_bank10(part->get_bank(10));
        }
    }
}

// Writes the same table into each channel's bank 2, up to four entries and no more than there are
// channels. The channels' own addresses do not change here; process_frame takes them over from the
// table at the next frame.
void SimCompositeDALI2Dimmer::set_address_table(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3)
{
    const uint8_t addresses[4] = {a0, a1, a2, a3};
    const size_t n = parts.size();
    for (auto& [key, part] : parts) {
        DALI2MemoryBank* b2 = part->accessible_bank(2);
        if (!b2) continue;
        for (size_t i = 0; i < n && i < 4; ++i) (*b2)[0x21 + i] = static_cast<uint8_t>(addresses[i] * 2 + 1);
    }
}

void SimCompositeDALI2Dimmer::set_part_short_address(uint8_t key, uint8_t a)
{
    if (key >= parts.size()) return;
    const auto it = parts.find(key);
    if (it != parts.end()) it->second->set_short_address(a);
}

// Counts the mask bits in the first channel's bank 2, so 0x0F gives 4; without channels the result
// is 0.
unsigned SimCompositeDALI2Dimmer::enabled_channel_count() const
{
    const auto it = parts.find(0);
    if (it == parts.end()) return 0;
    return static_cast<unsigned>(std::popcount(it->second->bank_byte(2, 5)));
}

// Copies one channel's bank over that of the others. An unknown key throws, while a bank the
// source lacks is left as it is elsewhere. The other channels get new bank objects, so a reference
// or pointer to their old bank must not be used after this call.
void SimCompositeDALI2Dimmer::sync_bank(uint8_t bank, uint8_t key)
{
    const auto source_part = parts.find(key);
    if (source_part == parts.end()) throw std::out_of_range("no dimmer channel " + std::to_string(key));
    const auto source = source_part->second->memory_banks.find(bank);
    if (source == source_part->second->memory_banks.end()) return;
    for (auto& [k, part] : parts) {
        if (k == key) continue;
        // Into the map directly: a channel whose bank 0 names fewer banks
        // still keeps the copy, as the channels' banks are one memory.
        auto& slot = part->memory_banks[bank];
        slot = std::make_shared<DALI2MemoryBank>(*source->second);
    }
}

bool SimCompositeDALI2Dimmer::is_addressed(int message, uint32_t data, int flags, int address)
{
    for (auto& [key, part] : parts)
        if (part->is_addressed(message, data, flags, address)) return true;
    return false;
}

int SimCompositeDALI2Dimmer::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    if (parts.empty()) return -2;
    // The mask is read once, so a frame that changes it affects which channels run only from the
    // next frame on.
    const uint8_t mask = parts.begin()->second->bank_byte(2, 5);
    static constexpr uint8_t followed[] = {3, 5, 9, 11};
    int answer = -2;
    for (auto& [key, part] : parts) {
        // The snapshots are taken inside the loop, after earlier channels have been synced. If the
        // next channel then makes the same write, its bank equals its snapshot and no second copy
        // is needed.
        const std::optional<DALI2MemoryBank> before2 = bank_copy(*part, 2);
        std::optional<DALI2MemoryBank> before[std::size(followed)];
        for (size_t i = 0; i < std::size(followed); ++i) before[i] = bank_copy(*part, followed[i]);
        const uint8_t units = part->bank_byte(0, 0x19);

        // The mask has one bit for each of eight channels. A disabled channel skips the frame but
        // still passes through the address check below.
        if (key < 8 && (mask >> key & 1)) {
            const int r = part->process_frame(message, data, flags, address, extra);
            if (answer == -2) answer = r;
        }
        // Only this cell of bank 0 is carried over, because the bank also holds values of the
        // single channel, such as its index in 0x1A.
        const uint8_t units_now = part->bank_byte(0, 0x19);
        if (units_now != units)
            for (auto& [k, other] : parts)
                if (k != key) other->get_bank(0)[0x19] = units_now;
        if (bank_copy(*part, 2) != before2) sync_bank(2, key);
        if (key < 222) {
            const auto b2 = part->memory_banks.find(2);
            const optional_byte entry = b2 == part->memory_banks.end() ? optional_byte{} : b2->second->cells[0x21 + key];
            // Address and table entry are compared in table form. On a difference the entry wins:
            // 0x0B gives address 5, 0xFF gives 255 and an absent cell gives 0. This is how a
            // direct write to the table changes a channel's address.
            const uint8_t own = static_cast<uint8_t>(part->get_short_address() * 2 + 1);
            if (!entry.has_value() || entry.value() != own) {
                const uint8_t v = entry.value_or(0);
                part->set_short_address(!entry.has_value() ? 0 : v == 0xFF ? 255 : static_cast<uint8_t>((v >> 1) & 0x3F));
            }
        }
        for (size_t i = 0; i < std::size(followed); ++i)
            if (bank_copy(*part, followed[i]) != before[i]) sync_bank(followed[i], key);
    }
    return answer;
}

// The interface header comes before the channels, and each channel adds its own record; this order
// is the format of saved files.
void SimCompositeDALI2Dimmer::Serialize(platform::CArchive& ar)
{
    serialize_sim_interface_header(ar);
    serialize_keyed_parts(ar, composite_archive_version, parts);
}
