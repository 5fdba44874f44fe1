// The commands of the I/O bases to one device.

#include "configurator/io/device_commands.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"

namespace io_bus {

namespace {

// Turns queries, settings and group changes for one device into DALI frames and folds each outcome
// into an optional, a bool or a yes_no. The helpers query, ask and command do the sending; the
// functions after them build the frame and pick the helper. Group transfers take one of three
// routes by device class: Korrel devices by korrel_path, control devices by 24-bit instructions,
// gear by 16-bit frames. A group write sends the differences from the known groups, or the whole
// mask when none are known, and then judges success by reading back; gear and control devices
// known to hold the mask skip both.
constexpr unsigned attempts = 3;
constexpr uint8_t query_groups_0_7 = 0xC0;
constexpr uint8_t query_groups_8_15 = 0xC1;
// The group number fills the low four bits: group 5 is added with 0x65 and removed with 0x75, so
// it must stay within 0..15.
constexpr uint8_t add_to_group = 0x60;
constexpr uint8_t remove_from_group = 0x70;
constexpr uint8_t query_device_type = 0x99;
constexpr uint8_t query_next_device_type = 0xA7;
constexpr uint8_t query_device_groups_0_7 = 0x41;
constexpr uint8_t add_to_device_groups_0_15 = 0x19;
constexpr uint8_t remove_from_device_groups_0_15 = 0x1B;

// The answer of a query frame; nothing after the attempts.
std::optional<uint8_t> query(CDALIDevice& device, const base_dali_frame& frame)
{
    try {
        const int r = device.send_frame_with_retries(frame, attempts);
        if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
        return std::nullopt;
    } catch (const DALIOperationAborted&) {
        // Has to precede the catch-all, which would turn a user abort into a missing answer and
        // let the caller go on sending.
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// Silence arrives as a DCException with code -2 and is the only road to no. An answer byte other
// than 0xFF, say 0x7F, is an error, since a DALI device says yes with 0xFF and otherwise stays
// silent.
yes_no ask(CDALIDevice& device, const base_dali_frame& frame)
{
    try {
        const int r = device.send_frame_with_retries(frame, attempts);
        return r == yes_answer ? yes_no::yes : yes_no::error;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException& e) {
        return e.get_code() == -2 ? yes_no::no : yes_no::error;
    } catch (...) {
        return yes_no::error;
    }
}

bool command(CDALIDevice& device, const base_dali_frame& frame)
{
    if (!frame.valid) return false;
    try {
        // An answer byte of 0..255 also counts as a failure, because commands expect none.
        return delivered(device.send_frame_with_retries(frame, attempts));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return false;
    }
}

dali16_bit_frame gear_frame(uint8_t opcode, bool answer) { return dali16_bit_frame(own_address | 1, opcode, answer); }

bool is_control_device(const CDALIDevice& device) { return device.device_class == device_class::dali2_control_device; }

// Korrel switch devices keep 16 groups: with the enhanced group commands of
// their own class (feature 67), otherwise at the gear address their
// settings give them.
constexpr int enhanced_groups_feature = 67;
constexpr int query_enhanced_groups_0_7 = 56;
constexpr int store_enhanced_groups_0_7 = 34;

struct korrel_groups_path {
    bool by_frames = false;  // enhanced group commands
    int gear_address = -1;   // else the gear address 0..63, -1: none
    bool usable() const { return by_frames || gear_address >= 0; }
};

// Feature 67 wins over a gear address, which is then not even looked up. Without the feature, a
// missing lookup service or an address outside 0..63 leaves the path unusable, as does a device
// that is no Korrel switch device.
korrel_groups_path korrel_path(const CDALIDevice& device)
{
    korrel_groups_path path;
    if (!is_korrel_switch_device(device)) return path;
    if (device_supports_feature(&device, enhanced_groups_feature)) {
        path.by_frames = true;
        return path;
    }
    if (const auto& gear_address = tree_services().settings_gear_address) {
        const int a = gear_address(device);
        if (a >= 0 && a < 64) path.gear_address = a;
    }
    return path;
}

dali25_bit_frame korrel_frame(int command, bool answer)
{
    dali25_bit_frame frame;
    dali25_bit_frame::make_command(frame, own_address, command, own_address, answer);
    return frame;
}

// The short address sits in bits 1..6 above the command bit: address 5 gives 11 (0x0B), address 63
// gives 127.
dali16_bit_frame sub_address_frame(int gear_address, uint8_t opcode, bool answer)
{
    return dali16_bit_frame(static_cast<uint8_t>(2 * gear_address + 1), opcode, answer);
}

// Both halves or nothing: the second query is skipped when the first went unanswered, as half a
// mask would look like missing groups. Low 0x05 and high 0x80 give 0x8005, groups 0, 2 and 15.
std::optional<uint32_t> read_korrel_groups(CDALIDevice& device, const korrel_groups_path& path)
{
    std::optional<uint8_t> low, high;
    if (path.by_frames) {
        low = query(device, korrel_frame(query_enhanced_groups_0_7, true));
        if (low) high = query(device, korrel_frame(query_enhanced_groups_0_7 + 1, true));
    } else if (path.gear_address >= 0) {
        low = query(device, sub_address_frame(path.gear_address, query_groups_0_7, true));
        if (low) high = query(device, sub_address_frame(path.gear_address, query_groups_8_15, true));
    }
    if (!low || !high) return std::nullopt;
    return uint32_t{*low} | uint32_t{*high} << 8;
}

// Expects a usable path and a mask already cut to 16 bits. Stops at the first refused frame, so
// earlier changes stay in the device; true means only that the frames were delivered, and the
// caller reads back to learn what was taken.
bool write_korrel_groups(CDALIDevice& device, const korrel_groups_path& path, uint32_t mask,
                         std::optional<uint32_t> current)
{
    if (path.by_frames) {
        for (unsigned half = 0; half < 2; ++half) {
            const auto byte = static_cast<uint8_t>(mask >> (8 * half));
            // From current 0x0103 to mask 0x0203 the low byte 0x03 is skipped and only 0x02 goes
            // out, with command 35.
            if (current && static_cast<uint8_t>(*current >> (8 * half)) == byte) continue;
            dali25_bit_frame frame = korrel_frame(store_enhanced_groups_0_7 + static_cast<int>(half), false);
            frame.dtr = byte;
            if (!command(device, frame)) return false;
        }
        return true;
    }
    // With mask 0x0005 and current 0x0003, add is 0x0004 (group 2) and remove is 0x0002 (group 1);
    // group 0 gets no frame.
    const uint32_t add = current ? mask & ~*current : mask;
    const uint32_t remove = current ? ~mask & *current & 0xFFFF : ~mask & 0xFFFF;
    for (unsigned g = 0; g < 16; ++g) {
        if ((add >> g & 1) &&
            !command(device, sub_address_frame(path.gear_address, static_cast<uint8_t>(add_to_group + g), false)))
            return false;
        if ((remove >> g & 1) &&
            !command(device, sub_address_frame(path.gear_address, static_cast<uint8_t>(remove_from_group + g), false)))
            return false;
    }
    return true;
}

bool is_korrel_device(const CDALIDevice& device) { return device.device_class >= 1 && device.device_class <= 255; }

}  // namespace

bool can_write_device_groups(const CDALIDevice& device)
{
    if (device.device_class == device_class::control_gear || is_control_device(device)) return true;
    return is_korrel_device(device) && korrel_path(device).usable();
}

std::optional<uint8_t> query_gear(CDALIDevice& device, uint8_t opcode)
{
    return query(device, gear_frame(opcode, true));
}

bool send_gear_command(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0)
{
    dali16_bit_frame frame = gear_frame(opcode, false);
    frame.dtr = dtr0;
    return command(device, frame);
}

std::optional<uint8_t> query_device24(CDALIDevice& device, uint8_t opcode)
{
    return query(device, dali24_bit_frame(own_address, device_instruction, opcode, false, true));
}

yes_no query_device24_yes_no(CDALIDevice& device, uint8_t opcode)
{
    return ask(device, dali24_bit_frame(own_address, device_instruction, opcode, false, true));
}

std::optional<uint8_t> query_instance24(CDALIDevice& device, uint8_t instance, uint8_t opcode)
{
    return query(device, dali24_bit_frame(own_address, instance, opcode, false, true));
}

yes_no query_instance24_yes_no(CDALIDevice& device, uint8_t instance, uint8_t opcode)
{
    return ask(device, dali24_bit_frame(own_address, instance, opcode, false, true));
}

// Carries no operand. An instruction that works on DTR0, DTR1 or DTR2 needs the matching set_dtr
// call sent before it.
bool send_device24(CDALIDevice& device, uint8_t opcode)
{
    return command(device, dali24_bit_frame(own_address, device_instruction, opcode, opcode <= 0x21, false));
}

bool send_instance24(CDALIDevice& device, uint8_t instance, uint8_t opcode)
{
    return command(device, dali24_bit_frame(own_address, instance, opcode, true, false));
}

// The DTR commands are special commands without a device address: the control devices on the bus
// all load the value, and the addressed instruction that follows picks the one that uses it.
bool set_dtr24(CDALIDevice& device, uint8_t which, uint8_t value)
{
    return command(device, dali24_bit_frame(0xC1, static_cast<uint8_t>(0x30 + which), value, false, false));
}

bool set_dtr1_dtr0_24(CDALIDevice& device, uint8_t dtr1, uint8_t dtr0)
{
    return command(device, dali24_bit_frame(0xC7, dtr1, dtr0, false, false));
}

bool set_dtr2_dtr1_24(CDALIDevice& device, uint8_t dtr2, uint8_t dtr1)
{
    return command(device, dali24_bit_frame(0xC9, dtr2, dtr1, false, false));
}

std::optional<uint32_t> read_device_groups(CDALIDevice& device)
{
    // A Korrel device's own address is no gear address.
    if (is_korrel_device(device)) {
        const korrel_groups_path path = korrel_path(device);
        if (!path.usable()) return std::nullopt;
        return read_korrel_groups(device, path);
    }
    if (is_control_device(device)) {
        uint32_t mask = 0;
        for (unsigned i = 0; i < 4; ++i) {
            // Opcodes 0x41..0x44 give eight groups each. Answers 0x01, 0x00, 0x80, 0x00 make
            // 0x00800001, groups 0 and 23.
            const auto part = query_device24(device, static_cast<uint8_t>(query_device_groups_0_7 + i));
            if (!part) return std::nullopt;
            mask |= uint32_t{*part} << (8 * i);
        }
        return mask;
    }
    const auto low = query_gear(device, query_groups_0_7);
    if (!low) return std::nullopt;
    const auto high = query_gear(device, query_groups_8_15);
    if (!high) return std::nullopt;
    return uint32_t{*low} | uint32_t{*high} << 8;
}

// A failed read of the current groups does not end the write: current stays empty and every group
// is sent as the mask says.
bool write_device_groups(CDALIDevice& device, uint32_t mask, bool read_current)
{
    // A Korrel device without a groups path sends nothing either way.
    const std::optional<uint32_t> current = read_current ? read_device_groups(device) : std::nullopt;
    return write_device_groups(device, mask, current);
}

// Pass the groups as an optional: a plain integer as third argument converts to bool first and
// would pick the other overload.
bool write_device_groups(CDALIDevice& device, uint32_t mask, std::optional<uint32_t> current)
{
    return write_device_groups_read_back(device, mask, current).held;
}

groups_write write_device_groups_read_back(CDALIDevice& device, uint32_t mask, std::optional<uint32_t> current)
{
    groups_write result;
    // Holds mask by reference, so the cut to 16 bits made further down counts in the comparison:
    // with gear, mask 0x10001 is held when the device tells 0x0001. An unanswered read-back leaves
    // held false with read_back true.
    const auto read_back = [&](std::optional<uint32_t> now) {
        result.read_back = true;
        result.now = now;
        result.held = now && *now == mask;
        return result;
    };
    if (is_korrel_device(device)) {
        const korrel_groups_path path = korrel_path(device);
        if (!path.usable()) return result;  // nothing here holds its groups
        mask &= 0xFFFF;
        if (!write_korrel_groups(device, path, mask, current)) return result;
        return read_back(read_korrel_groups(device, path));
    }
    const bool control = is_control_device(device);
    if (!control) mask &= 0xFFFF;
    const uint32_t all = control ? 0xFFFFFFFF : 0xFFFF;
    // Without the current groups every group is set as the mask says.
    const uint32_t add = current ? mask & ~*current : mask;
    // For gear with mask 0x0001 and no current groups, add is 0x0001 and remove 0xFFFE, so all 16
    // groups get a command.
    const uint32_t remove = current ? ~mask & *current & all : ~mask & all;
    // The device has just told its groups, and they are the mask already.
    if (current && add == 0 && remove == 0) {
        result.held = true;
        return result;
    }
    if (control) {
        for (unsigned half = 0; half < 2; ++half) {
            const auto part = [&](uint32_t m) { return static_cast<uint16_t>(m >> (16 * half)); };
            for (const auto& [bits, opcode] : {std::pair{part(add), add_to_device_groups_0_15},
                                               std::pair{part(remove), remove_from_device_groups_0_15}}) {
                if (bits == 0) continue;
                // The registers must hold the bits before the instruction goes out. Adding
                // 0x00030000 skips half 0 and sends DTR2 0x00, DTR1 0x03 and opcode 0x1A for
                // groups 16 and 17.
                if (!set_dtr2_dtr1_24(device, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)) ||
                    !send_device24(device, static_cast<uint8_t>(opcode + half)))
                    return result;
            }
        }
    } else {
        for (unsigned g = 0; g < 16; ++g) {
            if ((add >> g & 1) && !send_gear_command(device, static_cast<uint8_t>(add_to_group + g))) return result;
            if ((remove >> g & 1) && !send_gear_command(device, static_cast<uint8_t>(remove_from_group + g)))
                return result;
        }
    }
    return read_back(read_device_groups(device));
}

std::optional<std::vector<uint8_t>> read_device_types(CDALIDevice& device)
{
    const auto first = query_gear(device, query_device_type);
    if (!first) return std::nullopt;
    std::vector<uint8_t> types;
    if (*first != 0xFF) {
        // 254 means no device type, so the list comes back empty, which differs from the nothing
        // of an unanswered query.
        if (*first != 254) types.push_back(*first);
        return types;
    }
    // Several types: the next query lists them in ascending order, 254 ends.
    for (unsigned i = 0; i < 254; ++i) {
        const auto next = query_gear(device, query_next_device_type);
        if (!next) return std::nullopt;
        if (*next == 254) return types;
        // An answer not above the last one voids the whole list: 6, 8, 254 gives {6, 8}, but 6, 6
        // gives nothing.
        if (!types.empty() && *next <= types.back()) return std::nullopt;
        types.push_back(*next);
    }
    return std::nullopt;
}

}  // namespace io_bus
