/*
 * Simulates one DALI-2 control gear at the level of bus frames. process_frame decodes a frame, may
 * preload DTR0, then runs it through execute once or twice and returns the first answer, where -2
 * stands for silence. The state is an image of cells that may be empty plus numbered memory banks
 * behind shared pointers, so two gears can hold the same bank. Bank 0 has to exist before the
 * others because its cell 2 names the highest bank allowed. Memory writes need a write enable that
 * closes again after the first frame that does not keep it. Serialize stores this state and, on
 * loading, replaces cells and banks only once the whole record has been read.
 */
#include "configurator/simulation/sim_dali2_gear.h"

#include <random>
#include <vector>
#include <stdexcept>

DALI_IMPLEMENT_SERIAL(SimDALI2Gear, "SimDALI2Gear", platform::VERSIONABLE_SCHEMA | 2)

namespace c = gear_cell;

namespace {

// Commands after which write enable stays open: setting or querying a DTR and the two memory
// writes (276 is the one without an answer). Reading memory, 197, is not among them, so a read
// between two writes closes the bank again.
bool stays_write_enabled(int command)
{
    switch (command) {
    case sim_message::dtr0:
    case sim_message::dtr1:
    case sim_message::dtr2:
    case sim_message::write_memory_location:
    case 276:
    case 152:
    case 156:
    case 157: return true;
    default: return false;
    }
}

// Lets a caller pass a configuration command once although execute acts only on a repeated one:
// the second pass supplies the repeat. The flags overrule the command's own rule, and send_twice
// wins when both are set.
bool two_passes(int command, int flags)
{
    if (flags & sim_flags::send_twice) return true;
    if (flags & sim_flags::send_once) return false;
    return (command >= 32 && command <= 129) || command == sim_message::initialise || command == sim_message::randomise;
}

// One entry of the start and reset tables. A cell that a table leaves out keeps its content, which
// is how a reset spares the short address.
struct cell_value {
    size_t cell;
    uint8_t value;
};

}  // namespace

// Cell 0 holds the number of the last cell, 0x10, so the loop has to end there. Cell 2 is the
// lock: anything but 0x55 refuses writes, so a freshly filled bank is locked.
void fill_standard_bank1(DALI2MemoryBank& b)
{
    b.clear();
    b[0] = 0x10;
    b[1] = 0x00;
    b[2] = 0xFF;
    for (size_t i = 0x03; i <= 0x10; ++i) b[i] = 0xFF;
}

// Highest byte first in cells 143 to 146: article 0x00012345 becomes 00 01 23 45.
void write_article_number(DALI2MemoryBank& b0, uint32_t article)
{
    for (size_t i = 0; i < 4; ++i) b0[143 + i] = static_cast<uint8_t>(article >> (8 * (3 - i)));
}

// Fills the 16 cells from 147 to 162. A shorter suffix is padded with zeros; a longer one is cut
// after 16 characters and then has no closing zero.
void write_article_suffix(DALI2MemoryBank& b0, std::string_view suffix)
{
    for (size_t i = 0; i < 16; ++i) b0[147 + i] = i < suffix.size() ? static_cast<uint8_t>(suffix[i]) : 0;
}

// Fills cells 128 to 165 without a gap: the name with its closing zero takes 132 to 139, the
// article number and suffix 143 to 162. A null suffix is written as an empty one.
void write_maker_identity(DALI2MemoryBank& b0, const maker_identity& id)
{
    static constexpr uint8_t maker_name[8] = {'T', 'a', 'v', 'r', 'i', 's', 'h', 0};
    for (size_t i = 128; i <= 131; ++i) b0[i] = 0;
    for (size_t i = 0; i < sizeof maker_name; ++i) b0[132 + i] = maker_name[i];
    b0[140] = id.kind;
    b0[141] = id.firmware_build;
    b0[142] = id.further;
    write_article_number(b0, id.article_number);
    write_article_suffix(b0, id.suffix ? id.suffix : "");
    b0[163] = id.extra_163;
    b0[164] = id.extra_164;
    b0[165] = 0;
}

// Cell 1 is skipped: list[0] goes to cell 0, list[1] to cell 2, list[2] to cell 3. The limit of
// 255 entries makes cell 255 the last one written.
void fill_bank_list(DALI2MemoryBank& bank, std::span<const uint8_t> list)
{
    bank.clear();
    for (size_t i = 0; i < list.size() && i < 255; ++i) bank[i == 0 ? 0 : i + 1] = list[i];
}

void fill_maker_bank1(DALI2MemoryBank& bank)
{
    // The first entry is the last cell number and has to match the list length: 2 + 14 + 2 + 17 +
    // 84 = 119 entries, and entry 118 lands in cell 119. The second entry goes to cell 2, so the
    // bank starts locked.
    std::vector<uint8_t> list{119, 255};
    list.insert(list.end(), 14, 255);
    list.push_back(0);
    list.push_back(3);
    list.insert(list.end(), 17, 255);
    list.insert(list.end(), 84, 0);
    fill_bank_list(bank, list);
}

// Start state of a gear without a short address (255) and with the lamp off. It differs from a
// reset, which sets the level to 254 and clears the power cycle mark.
SimDALI2Gear::SimDALI2Gear()
{
    static constexpr cell_value initial[] = {
        {c::actual, 0}, {c::target, 0}, {c::last_active, 254}, {c::last_light, 0}, {c::power_on, 254},
        {c::system_failure, 254}, {c::minimum, 1}, {c::maximum, 254}, {c::fade_rate, 7}, {c::fade_time, 0},
        {c::ext_fade_base, 0}, {c::ext_fade_multiplier, 0}, {c::short_address, 255}, {c::search_h, 255},
        {c::search_m, 255}, {c::search_l, 255}, {c::random_h, 255}, {c::random_m, 255}, {c::random_l, 255},
        {c::operating_mode, 0}, {c::initialisation, 0}, {c::write_enable, 0}, {c::gear_failure, 0},
        {c::lamp_failure, 0}, {c::lamp_on, 0}, {c::limit_error, 0}, {c::fade_running, 0}, {c::reset_state, 255},
        {c::power_cycle_seen, 255}, {c::groups_low, 0}, {c::groups_high, 0}, {c::dtr0, 0}, {c::dtr1, 0},
        {c::dtr2, 0}, {c::physical_minimum, 1},
    };
    for (const auto& v : initial) gear_variables[v.cell] = v.value;
    // 255 marks an unused scene: set_level ignores that value, so recalling the scene leaves the
    // level as it is.
    for (size_t s = 0; s < 16; ++s) gear_variables[c::scene0 + s] = 255;
    build_default_banks();
}

// The order matters: cell 2 of bank 0 must hold 1 before get_bank(1) is called, or that call
// throws.
void SimDALI2Gear::build_default_banks()
{
    memory_banks.clear();
    DALI2MemoryBank& b0 = get_bank(0);
    // 0x1A is the last cell: the eight tail bytes start at 0x13 and end there. The fourth of them,
    // in cell 0x16, is what query 151 answers.
    b0[0x00] = 0x1A;
    b0[0x02] = 0x01;
    for (size_t i = 0x03; i <= 0x0A; ++i) b0[i] = 0x00;
    for (size_t i = 0x0B; i <= 0x12; ++i) b0[i] = 0xFF;
    static constexpr uint8_t tail[] = {0x01, 0x00, 0x08, 0x08, 0xFF, 0x00, 0x01, 0x00};
    for (size_t i = 0; i < sizeof tail; ++i) b0[0x13 + i] = tail[i];
    fill_standard_bank1(get_bank(1));
}

// Creates a bank at its first use and throws std::runtime_error for a bank the gear may not hold.
// Loading relies on these exceptions to reject a broken record.
DALI2MemoryBank& SimDALI2Gear::get_bank(uint8_t bank)
{
    auto zero = memory_banks.find(0);
    if (zero == memory_banks.end()) {
        if (bank != 0) throw std::runtime_error("bank 0 must be set first");
        auto created = std::make_shared<DALI2MemoryBank>(0);
        memory_banks[0] = created;
        return *created;
    }
    // An empty cell 2 counts as 0, so until bank 0 is filled only bank 0 itself can be had.
    if (bank > zero->second->cells[2].value_or(0)) throw std::runtime_error("invalid sim device bank");
    auto& slot = memory_banks[bank];
    if (!slot) slot = std::make_shared<DALI2MemoryBank>(bank);
    return *slot;
}

// Shares the bank instead of copying it: a later write through either gear shows in both. Nothing
// happens when the other gear lacks the bank, but at() throws std::out_of_range when this gear has
// no such bank to replace.
void SimDALI2Gear::share_bank_from(uint8_t bank, SimDALI2Gear& other)
{
    const auto theirs = other.memory_banks.find(bank);
    if (theirs == other.memory_banks.end()) return;
    memory_banks.at(bank) = theirs->second;
}

namespace {
// Writes the low `count` bytes of v, highest first; with count 6 the top 16 bits of v are dropped.
// count must not exceed 8, or the shift would reach the width of v.
void put_be(DALI2MemoryBank& b, size_t first, size_t count, uint64_t v)
{
    for (size_t i = 0; i < count; ++i) b[first + i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
}
}  // namespace

// These four setters write the cells directly, so neither the lock in cell 2 nor write enable
// applies. They pass on the exception of get_bank when the bank is not allowed.
void SimDALI2Gear::set_gtin(uint64_t gtin) { put_be(get_bank(0), 0x03, 6, gtin); }
void SimDALI2Gear::set_identification_number(uint64_t id) { put_be(get_bank(0), 0x0B, 8, id); }
void SimDALI2Gear::set_oem_gtin(uint64_t gtin) { put_be(get_bank(1), 0x03, 6, gtin); }
void SimDALI2Gear::set_oem_identification_number(uint64_t id) { put_be(get_bank(1), 0x09, 8, id); }

// Cell 0x09 is the high byte and 0x0A the low one, so 2 and 5 give 0x0205. The result is 0 when
// the bank or either cell is missing.
uint16_t SimDALI2Gear::get_firmware_version() const
{
    const auto it = memory_banks.find(0);
    if (it == memory_banks.end() || !it->second->has_values(0x09, 2)) return 0;
    return static_cast<uint16_t>(it->second->cells[0x09].value() << 8 | it->second->cells[0x0A].value());
}

uint16_t SimDALI2Gear::get_groups() const { return static_cast<uint16_t>(cell(c::groups_high) << 8 | cell(c::groups_low)); }

void SimDALI2Gear::set_groups(uint16_t g)
{
    gear_variables[c::groups_low] = static_cast<uint8_t>(g);
    gear_variables[c::groups_high] = static_cast<uint8_t>(g >> 8);
}

// Group g is bit g of the 16-bit mask, so group 9 is bit 1 of groups_high. Numbers from 16 on are
// ignored here and in remove_from_group.
void SimDALI2Gear::add_to_group(unsigned g)
{
    if (g < 16) set_groups(static_cast<uint16_t>(get_groups() | 1u << g));
}

void SimDALI2Gear::remove_from_group(unsigned g)
{
    if (g < 16) set_groups(static_cast<uint16_t>(get_groups() & ~(1u << g)));
}

// Joins the three cells into one 24-bit number, so that the search commands can compare it with
// the search address as a whole.
uint32_t SimDALI2Gear::random_address_value() const
{
    return uint32_t{cell(c::random_h)} << 16 | uint32_t{cell(c::random_m)} << 8 | cell(c::random_l);
}

uint32_t SimDALI2Gear::search_address_value() const
{
    return uint32_t{cell(c::search_h)} << 16 | uint32_t{cell(c::search_m)} << 8 | cell(c::search_l);
}

// Takes the plain address, 0 to 63, or 255 for none; other values leave the old address in place.
// Callers shift the bus form (address * 2 + 1) down first.
void SimDALI2Gear::set_short_address(uint8_t a)
{
    if (a < 64 || a == 255) gear_variables[c::short_address] = a;
}

// Modes 1 to 0x7F are refused and the current mode stays.
void SimDALI2Gear::set_operating_mode(uint8_t m)
{
    if (m == 0 || m >= 0x80) gear_variables[c::operating_mode] = m;
}

void SimDALI2Gear::terminate() { gear_variables[c::initialisation] = 0; }

// Short address, the DTRs, the initialisation state and the failure cells are not in the table and
// survive a reset. The operating mode is set straight in its cell, so an override of
// set_operating_mode does not run.
void SimDALI2Gear::reset_gear_variables()
{
    static constexpr cell_value after_reset[] = {
        {c::actual, 254}, {c::target, 254}, {c::last_active, 254}, {c::last_light, 254}, {c::power_on, 254},
        {c::system_failure, 254}, {c::maximum, 254}, {c::fade_rate, 7}, {c::fade_time, 0}, {c::ext_fade_base, 0},
        {c::ext_fade_multiplier, 0}, {c::search_h, 255}, {c::search_m, 255}, {c::search_l, 255},
        {c::random_h, 255}, {c::random_m, 255}, {c::random_l, 255}, {c::operating_mode, 0}, {c::write_enable, 0},
        {c::limit_error, 0}, {c::fade_running, 0}, {c::reset_state, 255}, {c::power_cycle_seen, 0},
        {c::groups_low, 0}, {c::groups_high, 0},
    };
    for (const auto& v : after_reset) gear_variables[v.cell] = v.value;
    // The minimum goes back to what the gear can physically do, not to a fixed value.
    gear_variables[c::minimum] = cell(c::physical_minimum);
    for (size_t s = 0; s < 16; ++s) gear_variables[c::scene0 + s] = 255;
}

// Both 0 and 1 lead to bank 1; higher numbers do nothing. The bank must be unlocked with 0x55 in
// cell 2, and refilling it locks it again.
void SimDALI2Gear::reset_memory_bank(uint8_t bank)
{
    if (bank > 1) return;
    const auto it = memory_banks.find(1);
    if (it == memory_banks.end() || it->second->cells[2].value_or(0) != 0x55) return;
    fill_standard_bank1(*it->second);
}

bool SimDALI2Gear::is_addressed(int message, uint32_t data, int flags, int address)
{
    const decoded d = decode_sim_command(message, data, flags, address);
    if (!d.ok) return false;
    switch (d.kind) {
    case sim_address::broadcast:
    case sim_address::special: return true;
    // The range check comes first so that the shift stays within the 16 group bits.
    case sim_address::group: return d.address >= 0 && d.address < 16 && ((get_groups() >> d.address) & 1);
    case sim_address::short_address: return d.address == cell(c::short_address) || d.address == 255;
    default: return false;
    }
}

// Relies on process_frame having moved the current frame into last_frame before execute runs. Both
// frames must be equal and less than repeat_window_ticks apart.
bool SimDALI2Gear::is_repeated_frame() const
{
    return last_frame == previous_frame && last_frame_time - previous_frame_time < repeat_window_ticks;
}

// Pairs a frame with the device type enabled just before it. The enabling frame itself is only
// remembered and yields nothing; the next frame addressed to this gear takes the type and sets it
// back to 255, so it serves one frame. Frames for other gears do not use it up.
std::optional<SimDALI2Gear::extension_frame> SimDALI2Gear::take_extension_frame(int message, uint32_t data,
                                                                                int flags, int address)
{
    if (active) return std::nullopt;
    const decoded d = decode_sim_command(message, data, flags, address);
    if (!d.ok || !is_addressed(message, data, flags, address)) return std::nullopt;
    if (d.command == sim_message::enable_device_type) {
        enabled_device_type = static_cast<uint8_t>(data);
        return std::nullopt;
    }
    const uint8_t type = enabled_device_type;
    enabled_device_type = 255;
    return extension_frame{d, type};
}

// 255 means no change and 0 means off, which bypasses the limits. With limits 10 and 200, a value
// of 5 gives 10 and 220 gives 200.
void SimDALI2Gear::set_level(uint8_t v)
{
    if (v == 255) return;
    const uint8_t mn = cell(c::minimum), mx = cell(c::maximum);
    gear_variables[c::actual] = v == 0 ? 0 : v <= mn ? mn : v >= mx ? mx : v;
}

// Reads the cell DTR0 of the bank DTR1 and moves DTR0 on, so repeated reads walk through a bank.
// In the standard bank 1, DTR0 = 0x10 answers 0xFF and becomes 0x11; the next read lies past the
// last cell, stays silent and leaves DTR0 alone.
int SimDALI2Gear::read_memory_location()
{
    const auto zero = memory_banks.find(0);
    if (zero == memory_banks.end()) return -2;
    const uint8_t bank = cell(c::dtr1);
    if (bank > zero->second->cells[2].value_or(0)) return -2;
    const auto it = memory_banks.find(bank);
    if (it == memory_banks.end()) return -2;
    const optional_byte last = it->second->cells[0];
    const optional_byte offset = gear_variables[c::dtr0];
    const uint8_t at = offset.value_or(0);
    if (!last.has_value() || last.value() < at) return -2;
    // Moves on before the cell is looked at, so an empty cell gives no answer but does not stop a
    // walk. 255 is left alone, as it would wrap to 0.
    if (offset.has_value() && at != 255) gear_variables[c::dtr0] = static_cast<uint8_t>(at + 1);
    if (at == 255) return -2;
    const optional_byte v = it->second->cells[at];
    return v.has_value() ? v.value() : -2;
}

int SimDALI2Gear::write_memory_location(uint8_t value)
{
    if (cell(c::write_enable) != 1) return -2;
    const uint8_t bank_number = cell(c::dtr1);
    const uint8_t at = cell(c::dtr0);
    // The two lookups differ: the first creates the bank if needed and may throw, the second only
    // looks and gives null for an absent bank.
    const bool handshake = take_handshake_write(
        bank_number, at, value, [&]() -> auto& { return get_bank(bank_number)[2]; },
        [&] {
            const auto it = memory_banks.find(bank_number);
            return it == memory_banks.end() ? nullptr : &it->second->cells[2];
        },
        [] { return true; });
    // A write taken as a handshake ends here, without an answer and without the DTR0 step below.
    if (handshake) return -2;
    if (bank_number == 0) return -2;
    const auto it = memory_banks.find(bank_number);
    if (it == memory_banks.end()) return -2;
    DALI2MemoryBank& bank = *it->second;
    if (!bank.cells[0].has_value() || bank.cells[0].value() < at) return -2;
    // The lock cell itself can be written while the bank is locked; otherwise it could never be
    // opened.
    if (at != 2 && bank.cells[2].value_or(0) != 0x55) return -2;
    // Empty cells cannot be written. Refusing 255 also keeps the step of DTR0 below from wrapping.
    if (at == 255 || !bank.cells[at].has_value()) return -2;
    bank.cells[at] = value;
    gear_variables[c::dtr0] = static_cast<uint8_t>(at + 1);
    return value;
}

// Hook for derived gears: a result marked as handled ends execute before the standard commands.
// The plain gear claims none.
SimDALI2Gear::command_result SimDALI2Gear::execute_extension(int, uint8_t, bool) { return {}; }

// Runs one pass of a command already known to be for this gear. The extension hook goes first,
// then level commands, then configuration commands, which need the repeat, and last the special
// commands and queries.
SimDALI2Gear::command_result SimDALI2Gear::execute(int command, uint8_t data, bool repeated)
{
    command_result r = execute_extension(command, data, repeated);
    if (r.handled) return r;
    r = {};
    r.keeps_write_enable = stays_write_enabled(command);
    const uint8_t dtr0 = cell(c::dtr0);
    const uint8_t state = cell(c::initialisation);
    auto answer = [&](int v) {
        r.answer = v;
        return r;
    };

    // Level commands, every pass.
    if (command == 0) gear_variables[c::actual] = 0;
    else if (command == 5) gear_variables[c::actual] = cell(c::maximum);
    else if (command == 6) gear_variables[c::actual] = cell(c::minimum);
    else if (command >= 16 && command <= 31) set_level(cell(c::scene0 + static_cast<size_t>(command - 16)));
    else if (command == sim_message::direct_arc_power) set_level(data);
    // Level commands without a branch above end here with no effect. The others set the level at
    // once, without a fade.
    if (command <= 31 || command == sim_message::direct_arc_power) return r;

    // Configuration commands: only when repeated.
    if ((command >= 32 && command <= 129) || command == sim_message::initialise || command == sim_message::randomise) {
        // The first pass changes no setting; process_frame has already recorded the frame, so an
        // equal one within the window counts as the repeat.
        if (!repeated) return r;
        if (command >= 64 && command <= 79) gear_variables[c::scene0 + static_cast<size_t>(command - 64)] = dtr0;
        else if (command >= 80 && command <= 95) gear_variables[c::scene0 + static_cast<size_t>(command - 80)] = 255;
        else if (command >= 96 && command <= 111) add_to_group(static_cast<unsigned>(command - 96));
        else if (command >= 112 && command <= 127) remove_from_group(static_cast<unsigned>(command - 112));
        switch (command) {
        case 32: reset_gear_variables(); break;
        case 33: gear_variables[c::dtr0] = cell(c::actual); break;
        case 35: set_operating_mode(dtr0); break;
        // Sets the maximum: 255 is taken as 254, a value below the minimum is raised to it, and a
        // brighter level is pulled down. With minimum 10, DTR0 = 5 gives a maximum of 10, and a
        // level of 200 drops to 10.
        case 42: {
            uint8_t v = dtr0 == 255 ? 254 : dtr0;
            if (v < cell(c::minimum)) v = cell(c::minimum);
            if (cell(c::actual) > v) gear_variables[c::actual] = v;
            gear_variables[c::maximum] = v;
            break;
        }
        // Sets the minimum, kept between the physical minimum and the maximum. A lit lamp below it
        // is raised, but level 0 stays off.
        case 43: {
            uint8_t v = dtr0;
            if (v < cell(c::physical_minimum)) v = cell(c::physical_minimum);
            if (v > cell(c::maximum)) v = cell(c::maximum);
            if (cell(c::actual) != 0 && cell(c::actual) < v) gear_variables[c::actual] = v;
            gear_variables[c::minimum] = v;
            break;
        }
        case 44: gear_variables[c::system_failure] = dtr0; break;
        case 45: gear_variables[c::power_on] = dtr0; break;
        case 46: gear_variables[c::fade_time] = static_cast<uint8_t>(dtr0 & 0x0F); break;
        // Rate 0 is refused, so 0x10, whose low four bits are 0, changes nothing; an empty DTR0
        // does not either.
        case 47:
            if (gear_variables[c::dtr0].has_value() && (dtr0 & 0x0F) != 0)
                gear_variables[c::fade_rate] = static_cast<uint8_t>(dtr0 & 0x0F);
            break;
        // The low four bits are the base, the next three the multiplier: 0x23 gives base 3 and
        // multiplier 2. Values above 0x4F set both to 0.
        case 48: {
            const uint8_t v = dtr0 > 0x4F ? 0 : dtr0;
            gear_variables[c::ext_fade_base] = static_cast<uint8_t>(v & 0x0F);
            gear_variables[c::ext_fade_multiplier] = static_cast<uint8_t>((v >> 4) & 7);
            break;
        }
        // DTR0 carries address * 2 + 1, so 0x0B sets address 5, and 255 removes the address. Other
        // values from 0x80 on are ignored, and an empty DTR0 gives address 0.
        case 128:
            if (!gear_variables[c::dtr0].has_value()) set_short_address(0);
            else if (dtr0 == 255) set_short_address(255);
            else if ((dtr0 >> 1) < 64) set_short_address(static_cast<uint8_t>(dtr0 >> 1));
            break;
        // The flag has to be set here because stays_write_enabled does not list 129; without it
        // process_frame would clear the cell right after this pass.
        case 129: gear_variables[c::write_enable] = 1; r.keeps_write_enable = true; break;
        // Data 0 opens initialisation for every gear, 255 only for one without a short address,
        // and an odd value for one address: 0x0B reaches the gear with address 5.
        case sim_message::initialise: {
            const uint8_t sa = cell(c::short_address);
            if (data == 0 || ((data & 1) && (data >> 1) == sa) || (data == 255 && sa == 255))
                gear_variables[c::initialisation] = 1;
            break;
        }
        case sim_message::randomise:
            if (state != 0) {
                std::minstd_rand generator(next_randomise_seed());
                const unsigned r1 = static_cast<unsigned>(generator()), r2 = static_cast<unsigned>(generator()),
                               r3 = static_cast<unsigned>(generator());
                const uint8_t h = static_cast<uint8_t>(r1 & 0xFF), m = static_cast<uint8_t>(r2 & 0xFF);
                gear_variables[c::random_h] = h;
                gear_variables[c::random_m] = m;
                // Keeps 0xFFFFFF, the value of a gear that has not been randomised, from being
                // drawn: when the upper bytes are both 255, the remainder by 255 limits the low
                // one to 254.
                gear_variables[c::random_l] = static_cast<uint8_t>(h == 255 && m == 255 ? r3 % 255 : r3 & 0xFF);
            }
            break;
        default: break;
        }
        return r;
    }

    const uint32_t random = random_address_value(), search = search_address_value();
    if (command >= 176 && command <= 191) return answer(cell(c::scene0 + static_cast<size_t>(command - 176)));
    switch (command) {
    case sim_message::terminate: terminate(); return r;
    case sim_message::dtr0: gear_variables[c::dtr0] = data; return r;
    case sim_message::dtr1: gear_variables[c::dtr1] = data; return r;
    case sim_message::dtr2: gear_variables[c::dtr2] = data; return r;
    // Only state 1 answers. A gear withdrawn by 261 is in state 2 and stays silent, so the search
    // can go on to the next gear.
    case 260: return answer(state == 1 && random <= search ? 255 : -2);
    case 261:
        if (state == 1 && random == search) gear_variables[c::initialisation] = 2;
        return r;
    case 264: if (state) gear_variables[c::search_h] = data; return r;
    case 265: if (state) gear_variables[c::search_m] = data; return r;
    case 266: if (state) gear_variables[c::search_l] = data; return r;
    // Withdrawn gears accept an address too, but only the one whose random address equals the
    // search address. Data 0x0B gives address 5.
    case 267:
        if ((state == 1 || state == 2) && random == search)
            set_short_address(data == 255 ? 255 : static_cast<uint8_t>((data >> 1) & 0x3F));
        return r;
    // The compared value is at most 63, so a gear without an address (255) never confirms.
    case 268: return answer(state && cell(c::short_address) == ((data >> 1) & 0x3F) ? 255 : -2);
    case 269: {
        if (!state || random != search) return r;
        const uint8_t sa = cell(c::short_address);
        // Back to the bus form: address 5 answers 11, a missing address 255.
        return answer(sa == 255 ? 255 : (sa & 0x3F) * 2 + 1);
    }
    case sim_message::write_memory_location: return answer(write_memory_location(data));
    // Same write as above, but the result is dropped so that the bus stays silent.
    case 276: write_memory_location(data); return r;
    // The order of the table is the order of bits 0 to 5. A new gear has only the reset state set
    // there, plus bit 6 for the missing address and bit 7 for the power cycle: 0x20 + 0x40 + 0x80
    // = 0xE0.
    case 144: {
        static constexpr size_t bits[] = {c::gear_failure, c::lamp_failure, c::lamp_on, c::limit_error,
                                          c::fade_running, c::reset_state};
        int status = 0;
        for (size_t i = 0; i < 6; ++i)
            if (cell(bits[i])) status |= 1 << i;
        if (cell(c::short_address) == 255) status |= 0x40;
        if (cell(c::power_cycle_seen)) status |= 0x80;
        return answer(status);
    }
    case 145: return answer(255);
    // A 0 from these queries is a real answer byte; only negative values mean silence.
    case 146: return answer(cell(c::lamp_failure));
    case 147: return answer(cell(c::lamp_on));
    case 148: return answer(cell(c::limit_error));
    case 149: return answer(cell(c::reset_state));
    case 150: return answer(cell(c::short_address) == 255 ? 255 : 0);
    case 151: {
        const auto it = memory_banks.find(0);
        return answer(it == memory_banks.end() ? 8 : it->second->cells[0x16].value_or(8));
    }
    case 152: return answer(cell(c::dtr0));
    case 156: return answer(cell(c::dtr1));
    case 157: return answer(cell(c::dtr2));
    case 153: return answer(254);
    case 154: return answer(cell(c::physical_minimum));
    case 158: return answer(gear_variables[c::operating_mode].has_value() ? cell(c::operating_mode) : -2);
    case 160: return answer(cell(c::actual));
    case 161: return answer(cell(c::maximum));
    case 162: return answer(cell(c::minimum));
    case 163: return answer(cell(c::power_on));
    case 164: return answer(cell(c::system_failure));
    // Fade time in the high four bits, rate in the low four: the start values 0 and 7 answer 0x07.
    case 165: return answer(cell(c::fade_time) * 16 + cell(c::fade_rate));
    case 168: return answer((cell(c::ext_fade_multiplier) * 16 + (cell(c::ext_fade_base) & 0x0F)) & 0x7F);
    case 192: return answer(cell(c::groups_low));
    case 193: return answer(cell(c::groups_high));
    case 194: return answer(cell(c::random_h));
    case 195: return answer(cell(c::random_m));
    case 196: return answer(cell(c::random_l));
    case 197: return answer(read_memory_location());
    default: return r;
    }
}

// Entry point for a frame. While `active` is set, the bootloader handler gets it instead. The
// result is the first answer of the passes, or -2.
int SimDALI2Gear::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    if (active) return process_bootloader_frame(message, data, flags, address, extra);
    const decoded d = decode_sim_command(message, data, flags, address);
    const int command = d.ok ? d.command : -1;
    // The caller may give the operand with the command instead of sending a DTR0 frame first. This
    // happens before the address check, so DTR0 also changes in a gear the command is not meant
    // for.
    if (d.ok && ((flags & sim_flags::dtr_supplied) ||
                 (!(flags & sim_flags::no_dtr) && sim_frames::stores_dtr0(command)))) {
        // These messages bring the operand in `extra`. For command 128 a plain address is turned
        // into the bus form that execute expects: 5 becomes 11, and 255 overflows the byte to 255,
        // which removes the address.
        if (message >= 950 && message <= 956) gear_variables[c::dtr0] = static_cast<uint8_t>(extra);
        else if (command == 128) gear_variables[c::dtr0] = static_cast<uint8_t>(data * 2 + 1);
        else gear_variables[c::dtr0] = static_cast<uint8_t>(data);
    }
    const int passes = d.ok && two_passes(command, flags) ? 2 : 1;
    const uint8_t byte = static_cast<uint8_t>(data);
    for (int pass = 0; pass < passes; ++pass) {
        command_result r;
        if (d.ok && is_addressed(message, data, flags, address)) {
            // The history has to move on before execute, since is_repeated_frame compares these
            // two entries. In a two-pass command the second pass finds the first one here. Frames
            // for other gears are not recorded.
            previous_frame = last_frame;
            previous_frame_time = last_frame_time;
            const int32_t code = sim_frames::encode_dali16_command(command, d.kind, d.address, byte);
            last_frame = code < 0 ? 0 : code;
            last_frame_time = sim_ticks();
            r = execute(command, byte, is_repeated_frame());
        } else {
            r.keeps_write_enable = d.ok && stays_write_enabled(command);
        }
        // Also applies to frames for other gears: a command outside the list closes write enable
        // here as well.
        if (!r.keeps_write_enable) gear_variables[c::write_enable] = 0;
        // An answer ends the frame, so a query sent with send_twice is answered once.
        if (r.answer >= 0) return r.answer;
    }
    return -2;
}

// Stores and loads the fields in the same order, which must stay in step. Loading builds a new
// object for each bank, so a bank shared with another gear is separate afterwards.
void SimDALI2Gear::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        gear_variables.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(memory_banks.size()));
        for (auto& [number, bank] : memory_banks) {
            ar.write_u8(number);
            bank->Serialize(ar);
        }
        ar.write_i32(previous_frame);
        ar.write_i32(last_frame);
        ar.write_u8(enabled_device_type);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a local image and assigned at the very end, so a failed load leaves the gear's
    // cells untouched; the old banks are set aside for the same reason.
    DALIDataArray<51> variables;
    variables.Serialize(ar);
    auto saved = std::move(memory_banks);
    memory_banks.clear();
    try {
        // A bank entry: its number, then at least version, id and flag count.
        const uint32_t count = ar.read_count(13);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t number = ar.read_u8();
            // Bank 0 must be the first entry: get_bank checks the following numbers against its
            // cell 2, which has just been read.
            DALI2MemoryBank& bank = get_bank(number);
            bank.Serialize(ar);
            // The entry's number overrules the id that came with the bank's own record.
            bank.id = number;
        }
        previous_frame = ar.read_i32();
        last_frame = ar.read_i32();
        // Version 1 records end before this field; the current device type then stays.
        if (version >= 2) enabled_device_type = ar.read_u8();
    } catch (const platform::CUserException&) {
        memory_banks = std::move(saved);
        throw;
    } catch (const platform::CArchiveException&) {
        memory_banks = std::move(saved);
        throw;
    } catch (const std::exception&) {
        // A bank the gear cannot hold (bank 0 missing or beyond its last
        // bank) or a cell bit beyond the image is a broken file.
        memory_banks = std::move(saved);
        throw platform::CUserException(platform::file_structure_text_id);
    }
    gear_variables = variables;
}
