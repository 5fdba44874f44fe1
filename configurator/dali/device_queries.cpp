// Queries of one device: answers by command number, device types, and the
// group memberships with their changes.

#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/dali/korrel_groups.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"

using namespace addressing_frames;

namespace dali_utilities {

namespace {

// A query that may go unanswered: up to three sends while the result is an
// error other than "no answer".
int ask(CDALIDevice& via, const base_dali_frame& frame)
{
    // Silence (-2) counts as a final result here, so a query that the gear may ignore costs one
    // send. Other negative results are repeated, and the third one is handed back as it is.
    int result = -2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = via.send_frame(frame);
        if (result >= 0 || result == -2) return result;
    }
    return result;
}

// Turns the exception of a failed send into a negative result, so callers need just one test, r <
// 0. An exception code of zero or above would look like an answer byte and is therefore replaced
// by -4.
int ask_required(CDALIDevice& via, const base_dali_frame& frame)
{
    try {
        return via.send_frame_with_retries(frame, 3);
    } catch (const DCException& e) {
        return e.code < 0 ? e.code : -4;
    }
}

bool sending_allowed(CDALIDevice& device) { return !is_sending_blocked() && device.is_online(); }

// A frame that expects no answer; false when the send failed.
bool deliver(CDALIDevice& via, const base_dali_frame& frame)
{
    // The value returned by the send is ignored because nothing is expected back; an exception is
    // what marks a failure.
    try {
        via.send_frame_with_retries(frame, 3);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

// A yes/no query: an answer of its own, silence as 0.
bool ask_optional(CDALIDevice& via, const base_dali_frame& frame, uint8_t& answer)
{
    // Goes through ask, not ask_required, so silence arrives as -2 and can be told from a bus
    // error, which still gives false.
    const int r = ask(via, frame);
    if (r == -2) {
        answer = 0;
        return true;
    }
    if (r < 0) return false;
    answer = static_cast<uint8_t>(r);
    return true;
}

// For queries that must be answered: silence is a failure here, and answer keeps its old value
// when false is returned.
bool ask_into(CDALIDevice& via, const base_dali_frame& frame, uint8_t& answer)
{
    const int r = ask_required(via, frame);
    if (r < 0) return false;
    answer = static_cast<uint8_t>(r);
    return true;
}

dali24_bit_frame device24(uint8_t opcode, bool answer = false) { return instruction24(0xFB, opcode, answer); }

// The instance instructions IEC 62386-103 and its parts mark as
// configuration instructions go twice.
bool instance_sends_twice(int opcode)
{
    // The ranges end at 104, so the instance queries from 0x80 (128) upwards go once, while 0x57,
    // 0x58 and 0x68, used by the setters below, go twice.
    return (opcode >= 0 && opcode <= 3) || opcode == 16 || opcode == 17 || (opcode >= 32 && opcode <= 36) ||
           (opcode >= 48 && opcode <= 51) || (opcode >= 80 && opcode <= 88) || (opcode >= 97 && opcode <= 104);
}

dali24_bit_frame instance24(uint8_t n, int opcode, bool answer = false)
{
    // The mask keeps the instance number within its five bits, 0 to 31, so that it cannot turn
    // into another kind of instance byte; 33 would address instance 1.
    return dali24_bit_frame(0xFB, static_cast<uint8_t>(n & 31), static_cast<uint8_t>(opcode),
                            instance_sends_twice(opcode), answer);
}

// The 24-bit command address byte of an address kind; 0 for none.
uint8_t address_byte24(int kind, int address)
{
    // Valid results have bit 0 set, which is why 0 is free to mean "none". Short address 5 gives
    // 11, group 3 gives 0x81 | 6 = 0x87. Groups go up to 31 here, against 15 in the 16-bit form.
    switch (kind) {
    case dali_address_kind::short_address: return address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address + 1) : 0;
    case dali_address_kind::group: return address >= 0 && address < 32 ? static_cast<uint8_t>(0x81 | address << 1) : 0;
    case dali_address_kind::broadcast: return 0xFF;
    case dali_address_kind::broadcast_unaddressed: return 0xFD;
    default: return 0;
    }
}

// The 16-bit address byte of DIRECT ARC POWER; 0x01 (never valid: bit 0
// set) for none.
uint8_t arc_address_byte(int kind, int address)
{
    // Bit 0 stays clear because it separates a direct level from a command in 16-bit DALI. Short
    // address 5 gives 10, group 3 gives 0x80 | 6 = 0x86.
    switch (kind) {
    case dali_address_kind::short_address: return address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address) : 0x01;
    case dali_address_kind::group: return address >= 0 && address < 16 ? static_cast<uint8_t>(0x80 | address << 1) : 0x01;
    case dali_address_kind::broadcast: return 0xFE;
    case dali_address_kind::broadcast_unaddressed: return 0xFC;
    default: {
        // A kind that is none of the named ones is taken as a ready address byte with bit 0
        // cleared. Values from 0xA0 to 0xFA address no gear and are refused: 0xA1 becomes 0xA0 and
        // ends as 0x01.
        const auto byte = static_cast<uint8_t>(kind & 0xFE);
        const bool valid = byte < 0x80 || (byte >= 0x80 && byte <= 0x9E) || byte == 0xFC || byte == 0xFE;
        return valid ? byte : 0x01;
    }
    }
}

}  // namespace

bool DALI::query_address(CDALIDevice& via, int command, uint8_t short_address, uint8_t& answer)
{
    // The frame is sent through via but aimed at short_address, so one device object can query
    // another address. Silence is not repeated and gives false, leaving answer untouched.
    const int r = ask(via, frame16(command_byte(short_address), static_cast<uint8_t>(command)));
    if (r < 0) return false;
    answer = static_cast<uint8_t>(r);
    return true;
}

bool DALI::query_device(CDALIDevice& device, int command, uint8_t& answer)
{
    // A short address has six bits; 64 and above means the device has no address to be queried at.
    if (device.short_address >= 64) return false;
    // Up to three sends, an unanswered one included.
    const int r = ask_required(
        device, frame16(command_byte(device.short_address), static_cast<uint8_t>(command), true));
    if (r < 0) return false;
    answer = static_cast<uint8_t>(r);
    return true;
}

bool DALI::read_device_types_at(CDALIDevice& via, std::vector<uint8_t>& types, int kind, int address)
{
    // The encoder delivers address byte and command in one word, and a negative word means the
    // kind and address cannot be encoded. Just the high byte is used below, as the same address
    // serves commands 153, 167 and 255.
    const int word = encode_dali16_command(153, kind, address, 0);
    if (word < 0) return false;
    const int first = ask_required(via, frame16(static_cast<uint8_t>(word >> 8), 153, true));
    if (first < 0) return false;
    // Cleared only once the gear has answered, so a failed first query leaves the caller's list as
    // it was.
    types.clear();
    const uint8_t a = static_cast<uint8_t>(word >> 8);
    // 255 announces several types, which are then fetched one at a time; 254 means none and leaves
    // the list empty with a true result. The answers 255, 6, 8, 254 give the list 6, 8.
    if (first == 255) {
        // The count bounds the loop for gear that never sends the closing 254. Silence or an error
        // ends it as well, and the types collected so far are kept.
        for (int n = 0; n < 255; ++n) {
            const int next = ask(via, frame16(a, 167));
            if (next < 0 || next == 254) break;
            types.push_back(static_cast<uint8_t>(next));
        }
        if (types.empty()) {
            // DALI-1 gear that cannot list their types: ask each type's
            // extended version number.
            for (uint8_t dt = 0; dt <= 8; ++dt) {
                // Command 255 is answered per device type, so the frame has to carry the type
                // being probed. An answer of any value proves the type; silence or an error skips
                // it.
                dali16_bit_frame f = frame16(a, 255);
                f.device_type = dt;
                if (ask(via, f) >= 0) types.push_back(dt);
            }
        }
    } else if (first != 254) {
        types.push_back(static_cast<uint8_t>(first));
    }
    return true;
}

bool DALI::read_device_types(CDALIDevice& device, std::vector<uint8_t>& types)
{
    if (device.short_address >= 64) return false;
    return read_device_types_at(device, types, dali_address_kind::short_address, device.short_address);
}

namespace {

// QUERY ENHANCED GROUPS 0-7 (8-15 follows) and STORE ENHANCED GROUPS 0-7
// (8-15 follows) of a Korrel switch device's own class.
constexpr int query_enhanced_groups_0_7 = 56;
constexpr int store_enhanced_groups_0_7 = 34;

// How a Korrel switch device's groups are reached: by the enhanced group
// commands, or as the groups of the gear at its sub-address (-1: none).
struct korrel_group_route {
    // Kept apart from usable(): a switch device with no route makes a group write fail, whereas a
    // class that is not handled at all lets it pass as done.
    bool switch_device = false;
    bool enhanced = false;
    int gear_address = -1;
    bool usable() const { return enhanced || gear_address >= 0; }
};

korrel_group_route korrel_route(const CDALIDevice& d)
{
    korrel_group_route route;
    const korrel_group_services& hooks = korrel_group_hooks();
    // The hooks are optional and are tested before they are called; without is_switch_device no
    // device is ever routed this way.
    if (d.device_class <= 0 || d.device_class > 255 || !hooks.is_switch_device || !hooks.is_switch_device(d))
        return route;
    route.switch_device = true;
    // Enhanced commands take precedence, and the gear address is looked up only without them. A
    // value outside 0 to 63 leaves gear_address at -1, so the route stays unusable.
    if (hooks.has_enhanced_groups && hooks.has_enhanced_groups(d)) {
        route.enhanced = true;
    } else if (const auto& gear_address = tree_services().settings_gear_address) {
        const int a = gear_address(d);
        if (a >= 0 && a < 64) route.gear_address = a;
    }
    return route;
}

dali25_bit_frame korrel_command(int command, bool answer)
{
    dali25_bit_frame frame;
    dali25_bit_frame::make_command(frame, 0xFB, command, 0xFB, answer);
    return frame;
}

// Bit 0 is set because group queries and changes are commands, not levels: gear address 5 gives
// 11.
uint8_t sub_address_byte(int gear_address) { return static_cast<uint8_t>(2 * gear_address + 1); }

std::optional<uint32_t> read_korrel_groups(CDALIDevice& d, const korrel_group_route& route)
{
    // Both halves start as failed, so an unusable route or a missing low byte ends in nullopt
    // without the second query being sent.
    int low = -1, high = -1;
    if (route.enhanced) {
        low = ask_required(d, korrel_command(query_enhanced_groups_0_7, true));
        if (low >= 0) high = ask_required(d, korrel_command(query_enhanced_groups_0_7 + 1, true));
    } else if (route.gear_address >= 0) {
        low = ask_required(d, frame16(sub_address_byte(route.gear_address), 0xC0, true));
        if (low >= 0) high = ask_required(d, frame16(sub_address_byte(route.gear_address), 0xC1, true));
    }
    // Each half must fit a byte, or it would spill into the other when joined. Low 0x05 and high
    // 0x80 give 0x8005, which is groups 0, 2 and 15.
    if (low < 0 || low > 255 || high < 0 || high > 255) return std::nullopt;
    return static_cast<uint32_t>(high << 8 | low);
}

}  // namespace

korrel_group_services& korrel_group_hooks()
{
    // One table for the whole program, created on the first call. It is returned by reference, so
    // hooks stored through it are what korrel_route sees from then on.
    static korrel_group_services hooks;
    return hooks;
}

std::optional<uint32_t> DALI::read_device_groups(CDALIDevice& d)
{
    // nullopt covers blocked sending, an offline device, a failed query and a class without
    // groups. A device that belongs to no group gives 0 instead, so callers must test for a value
    // first.
    if (!sending_allowed(d)) return std::nullopt;
    if (d.device_class == device_class::dali2_control_device) {
        uint32_t mask = 0;
        // Opcodes 0x41 to 0x44 each return eight of the 32 groups, lowest first. An answer of 0x01
        // to the third one sets bit 16, group 16. One failed byte discards the whole mask, as a
        // partial one would look like missing memberships.
        for (int i = 0; i < 4; ++i) {
            const int r = ask_required(d, dali24_bit_frame(0xFB, 0xFE, static_cast<uint8_t>(0x41 + i), false, true));
            if (r < 0) return std::nullopt;
            mask |= static_cast<uint32_t>(r) << (8 * i);
        }
        return mask;
    }
    if (d.device_class == device_class::control_gear) {
        const int low = ask_required(d, frame16(0xFB, 0xC0, true));
        if (low < 0) return std::nullopt;
        const int high = ask_required(d, frame16(0xFB, 0xC1, true));
        if (high < 0) return std::nullopt;
        return static_cast<uint32_t>(high << 8 | low);
    }
    if (const korrel_group_route route = korrel_route(d); route.usable()) return read_korrel_groups(d, route);
    return std::nullopt;
}

bool DALI::write_device_groups(CDALIDevice& d, uint32_t wanted, bool read_current)
{
    // With sending blocked or the device offline this reports true, but nothing is sent and
    // neither d.groups nor the settings change.
    if (!sending_allowed(d)) return true;
    uint32_t current;
    // The frames below are worked out from the difference to the current mask, so its source
    // matters. Reading the device costs queries and can fail; the stored mask is only as good as
    // the last update, and the settings win over d.groups when they can supply one.
    if (read_current) {
        const auto read = read_device_groups(d);
        if (!read) return false;
        current = *read;
    } else {
        current = d.groups;
        uint32_t from_settings = 0;
        if (d.settings && d.settings->get_groups(from_settings)) current = from_settings;
    }
    if (current == wanted) return true;
    try {
        if (d.device_class == device_class::dali2_control_device) {
            // Each instruction gets its own DTR2:DTR1, also when the half mask
            // repeats: another frame on the bus may have changed the DTRs.
            const auto send_half = [&](uint16_t half, uint8_t opcode) {
                // An empty half needs no instruction, which saves two sends.
                if (half == 0) return;
                d.send_frame_with_retries(frame24(0xC9, static_cast<uint8_t>(half >> 8), static_cast<uint8_t>(half)), 3);
                d.send_frame_with_retries(instruction24(0xFB, opcode), 3);
            };
            // Additions and removals are separate instructions, each for 16 groups. From current
            // 0x00010003 to wanted 0x00000006, add is 0x4 and remove is 0x00010001: 0x19 goes with
            // 0x0004, 0x1A is skipped, and 0x1B and 0x1C each go with 0x0001.
            const uint32_t add = wanted & ~current, remove = current & ~wanted;
            send_half(static_cast<uint16_t>(add), 0x19);
            send_half(static_cast<uint16_t>(add >> 16), 0x1A);
            send_half(static_cast<uint16_t>(remove), 0x1B);
            send_half(static_cast<uint16_t>(remove >> 16), 0x1C);
        } else if (d.device_class == device_class::control_gear) {
            // Gear takes one command per group, 96 + g to join and 112 + g to leave, so group 3
            // uses 99 or 115. Unchanged groups cause no traffic.
            for (int g = 0; g < 16; ++g) {
                const bool want = wanted >> g & 1, have = current >> g & 1;
                if (want && !have) d.send_frame_with_retries(frame16(0xFB, static_cast<uint8_t>(96 + g)), 3);
                if (have && !want) d.send_frame_with_retries(frame16(0xFB, static_cast<uint8_t>(112 + g)), 3);
            }
        } else if (const korrel_group_route route = korrel_route(d); route.switch_device) {
            // A switch device without either way holds no groups: the
            // change cannot be made.
            if (!route.usable()) return false;
            // These devices hold 16 groups; cutting the mask here also keeps higher bits out of
            // the settings updated at the end.
            wanted &= 0xFFFF;
            if (route.enhanced) {
                for (int half = 0; half < 2; ++half) {
                    const auto byte = static_cast<uint8_t>(wanted >> (8 * half));
                    // A store command replaces eight memberships at once, so the complete new byte
                    // is sent, not the difference. Going from 0x0005 to 0x0105 skips the first
                    // half and sends command 35 with dtr 1.
                    if (byte == static_cast<uint8_t>(current >> (8 * half))) continue;
                    dali25_bit_frame frame = korrel_command(store_enhanced_groups_0_7 + half, false);
                    frame.dtr = byte;
                    d.send_frame_with_retries(frame, 3);
                }
            } else {
                const uint8_t address = sub_address_byte(route.gear_address);
                for (int g = 0; g < 16; ++g) {
                    const bool want = wanted >> g & 1, have = current >> g & 1;
                    if (want && !have) d.send_frame_with_retries(frame16(address, static_cast<uint8_t>(96 + g)), 3);
                    if (have && !want) d.send_frame_with_retries(frame16(address, static_cast<uint8_t>(112 + g)), 3);
                }
            }
        } else {
            // Classes without group handling count as done, and the stored groups are left alone.
            return true;
        }
    } catch (const DCException&) {
        // Frames delivered before the failure stay in effect while the stored groups keep their
        // old value. A later call with read_current set starts from what the device really holds.
        return false;
    }
    // Reached only after every needed frame was delivered, so the stored groups do not run ahead
    // of the device.
    d.groups = static_cast<uint16_t>(wanted);
    if (d.settings) d.settings->set_groups(wanted);
    return true;
}

// ---- Parameters, levels and versions of gear ----

bool DALI::set_address_parameter(CDALIDevice& via, int command, uint8_t short_address, uint8_t value)
{
    // The command is checked before it is narrowed to a byte; 256 would otherwise go out as
    // command 0.
    if (short_address >= 64 || command < 0 || command > 255) return false;
    return deliver(via, frame16_dtr(command_byte(short_address), static_cast<uint8_t>(command), value));
}

bool DALI::set_device_parameter(CDALIDevice& device, int command, uint8_t value)
{
    // A device without a valid short address is refused by the range check in
    // set_address_parameter.
    return set_address_parameter(device, command, device.short_address, value);
}

int DALI::query_version_number_at(CDALIDevice& via, const int& kind, const int& address)
{
    // Only short addresses are checked here; for other kinds the encoder decides, by returning a
    // negative word.
    if (kind == dali_address_kind::short_address && (address < 0 || address >= 64)) return -1;
    const int word = encode_dali16_command(151, kind, address, 0);
    if (word < 0) return -1;
    const int r = ask_required(via, frame16(static_cast<uint8_t>(word >> 8), 151, true));
    // Folds the different error codes into -1, so callers cannot tell silence from a bus error.
    return r >= 0 ? r : -1;
}

bool DALI::send_direct_arc_power(CDALIDevice& via, const int& kind, const int& address, const uint8_t& level)
{
    const uint8_t byte = arc_address_byte(kind, address);
    // An odd byte is arc_address_byte's sign for "no such address"; sending it would turn the
    // level into a command number.
    if (byte & 1) return false;
    // A level is not answered, so -2 is the success case. The frame goes out once, without the
    // retries that deliver would add.
    return via.send_frame(dali16_bit_frame(byte, level, false)) == -2;
}

bool DALI::send_own_direct_arc_power(CDALIDevice& device, const uint8_t& level)
{
    return send_direct_arc_power(device, dali_address_kind::short_address, device.short_address, level);
}

bool DALI::query_scene_level(CDALIDevice& via, const uint8_t& scene, const uint8_t& short_address, uint8_t& level)
{
    // Scenes occupy commands 176 to 191; a scene above 15 would run into the commands after them.
    if (scene > 15 || short_address >= 64) return false;
    return query_address(via, 176 + scene, short_address, level);
}

bool DALI::read_scene_levels(CDALIDevice& device, uint8_t levels[16])
{
    if (device.device_class != device_class::control_gear) return false;
    // Stops at the first scene that fails or stays silent. The levels before it have already been
    // written, so the array is usable only when true is returned.
    for (uint8_t scene = 0; scene < 16; ++scene)
        if (!query_scene_level(device, scene, device.short_address, levels[scene])) return false;
    return true;
}

// ---- 24-bit control devices ----

bool DALI::query_operating_mode(CDALIDevice& d, uint8_t& mode) { return ask_into(d, device24(0x3E, true), mode); }

bool DALI::query_power_cycle_notification(CDALIDevice& d, uint8_t& value)
{
    // Yes is 255 and no is silence, so the query is built without expecting an answer. Any other
    // byte is refused as neither, and value is left unchanged.
    const int r = ask(d, device24(0x45));
    if (r != 255 && r != -2) return false;
    value = r == 255 ? 255 : 0;
    return true;
}

bool DALI::query_application_controller_enabled(CDALIDevice& via, const int& kind, const int& address, uint8_t& value)
{
    const uint8_t byte = address_byte24(kind, address);
    // 0 means the kind and address have no 24-bit form, for example short address 64.
    if (byte == 0) return false;
    const int r = ask(via, instruction24(byte, 0x3D));
    if (r != 255 && r != -2) return false;
    value = r == 255 ? 255 : 0;
    return true;
}

bool DALI::query_application_controller_enabled(CDALIDevice& d, uint8_t& value)
{
    return query_application_controller_enabled(d, dali_address_kind::short_address, d.short_address, value);
}

bool DALI::query_device_capabilities(CDALIDevice& d, uint8_t& v) { return ask_into(d, device24(0x46, true), v); }
bool DALI::query_device_status(CDALIDevice& d, uint8_t& v) { return ask_into(d, device24(0x30, true), v); }
bool DALI::query_dali24_version_number(CDALIDevice& d, uint8_t& v) { return ask_into(d, device24(0x34, true), v); }
bool DALI::query_number_of_instances(CDALIDevice& d, uint8_t& v) { return ask_into(d, device24(0x35, true), v); }

// Only 0xFF enables; any other value, 1 included, disables. This matches the 255 and 0 that
// query_power_cycle_notification returns.
bool DALI::set_power_cycle_notification(CDALIDevice& d, const uint8_t& enable)
{
    return deliver(d, device24(enable == 0xFF ? 0x1F : 0x20));
}

bool DALI::set_application_controller_enabled(CDALIDevice& d, const uint8_t& enable)
{
    return deliver(d, device24(enable == 0xFF ? 0x16 : 0x17));
}

bool DALI::restore_application_controller(CDALIDevice& d)
{
    // Delivery alone does not prove the change, so each round reads the state back and accepts
    // only 0xFF. Three rounds come on top of the retries inside each send.
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint8_t enabled = 0;
        if (set_application_controller_enabled(d, 0xFF) && query_application_controller_enabled(d, enabled) &&
            enabled == 0xFF)
            return true;
    }
    return false;
}

// ---- Instances ----

bool DALI::query_instance(CDALIDevice& d, const int& opcode, const uint8_t& n, uint8_t& answer)
{
    // Silence fails this query; opcodes where silence means "no" belong in
    // query_instance_optional.
    return ask_into(d, instance24(n, opcode, true), answer);
}

bool DALI::query_instance_optional(CDALIDevice& d, const int& opcode, const uint8_t& n, uint8_t& answer)
{
    return ask_optional(d, instance24(n, opcode), answer);
}

bool DALI::query_instance_type(CDALIDevice& d, const uint8_t& n, uint8_t& a) { return query_instance(d, 0x80, n, a); }
bool DALI::query_instance_enabled(CDALIDevice& d, const uint8_t& n, uint8_t& a)
{
    // A disabled instance stays silent, which has to come out as 0 rather than as a failure.
    return query_instance_optional(d, 0x86, n, a);
}
bool DALI::query_primary_instance_group(CDALIDevice& d, const uint8_t& n, uint8_t& a)
{
    return query_instance(d, 0x88, n, a);
}
bool DALI::query_instance_group_1(CDALIDevice& d, const uint8_t& n, uint8_t& a) { return query_instance(d, 0x89, n, a); }
bool DALI::query_instance_group_2(CDALIDevice& d, const uint8_t& n, uint8_t& a) { return query_instance(d, 0x8A, n, a); }
bool DALI::query_event_filter_0_7(CDALIDevice& d, const uint8_t& n, uint8_t& a) { return query_instance(d, 0x90, n, a); }

bool DALI::query_event_filter(CDALIDevice& d, uint8_t n, uint32_t& filter)
{
    uint8_t low = 0;
    if (!query_instance(d, 0x90, n, low)) return false;
    // The upper two bytes are asked for once and count as 0 on any negative result, so a low byte
    // of 0x05 alone yields filter 0x000005. Use query_event_filter_strict where a lost byte must
    // not pass for cleared bits.
    const int mid = d.send_frame(instance24(n, 0x91, true));
    const int high = d.send_frame(instance24(n, 0x92, true));
    filter = static_cast<uint32_t>(high < 0 ? 0 : high) << 16 | static_cast<uint32_t>(mid < 0 ? 0 : mid) << 8 | low;
    return true;
}

bool DALI::query_event_filter_strict(CDALIDevice& d, uint8_t n, uint32_t& filter)
{
    // Collected in a local array first, so filter changes only when all three bytes have arrived.
    uint8_t bytes[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!query_instance(d, 0x90 + i, n, bytes[i])) return false;
    filter = static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
    return true;
}

bool DALI::query_input_value(CDALIDevice& d, const uint8_t& n, const uint8_t& bits, uint32_t& value)
{
    // The limit of 24 keeps the at most four collected bytes within the 32 bits of v.
    if (bits == 0 || bits > 24) return false;
    uint8_t byte = 0;
    if (!query_instance(d, 0x8C, n, byte)) return false;
    uint32_t v = byte;
    // 0x8C has to come first; 0x8D then fetches the following bytes of that same reading, most
    // significant first.
    for (int i = 0; i < (bits > 7 ? bits / 8 : 0); ++i) {
        if (!query_instance(d, 0x8D, n, byte)) return false;
        v = v << 8 | byte;
    }
    // The value is left-aligned in the bytes received. With 10 bits, two bytes are read and
    // shifted right by 8 - 2 = 6, which leaves the upper 10 bits; the mask then limits the result
    // to that width.
    v >>= 8 - bits % 8;
    value = v & ((1u << bits) - 1u);
    return true;
}

bool DALI::send_instance_command(CDALIDevice& d, const int& opcode, const uint8_t& n)
{
    return deliver(d, instance24(n, opcode));
}

bool DALI::send_instance_command_with_dtr0(CDALIDevice& d, const int& opcode, const uint8_t& value, const uint8_t& n)
{
    // DTR0 must be loaded before the instruction that uses it. If loading fails, the instruction
    // is not sent, so it cannot act on a leftover value.
    return deliver(d, special24(c24_dtr0, value)) && deliver(d, instance24(n, opcode));
}

namespace {

bool send_alarm(CDALIDevice& d, int n, int opcode, uint8_t dtr0, uint8_t dtr1, uint8_t dtr2)
{
    // The three registers are loaded with two frames, the second taking dtr2 before dtr1, and the
    // instruction follows only when both were delivered.
    return deliver(d, special24(c24_dtr0, dtr0)) && deliver(d, frame24(0xC9, dtr2, dtr1)) &&
           deliver(d, instance24(static_cast<uint8_t>(n), opcode));
}

}  // namespace

bool DALI::set_alarm(CDALIDevice& d, int n, uint8_t dtr0, uint8_t dtr1, uint8_t dtr2)
{
    return send_alarm(d, n, 0x57, dtr0, dtr1, dtr2);
}

bool DALI::set_alarm_hysteresis(CDALIDevice& d, int n, uint8_t dtr0, uint8_t dtr1, uint8_t dtr2)
{
    return send_alarm(d, n, 0x58, dtr0, dtr1, dtr2);
}

bool DALI::set_event_filter(CDALIDevice& d, int n, uint32_t filter)
{
    // The filter is spread over DTR2, DTR1 and DTR0 before 0x68 takes it over: 0x010203 sends 0x01
    // in the first frame, then 0x02 and 0x03 in the second. A failed load stops the chain before
    // the instruction.
    return deliver(d, special24(0x32, static_cast<uint8_t>(filter >> 16))) &&
           deliver(d, frame24(0xC7, static_cast<uint8_t>(filter >> 8), static_cast<uint8_t>(filter))) &&
           deliver(d, instance24(static_cast<uint8_t>(n), 0x68));
}

bool DALI::set_event_filter_dtr0(CDALIDevice& d, int n, uint8_t value)
{
    // Loads DTR0 alone and so supplies just the lowest eight filter bits; wider filters go through
    // set_event_filter.
    return deliver(d, special24(c24_dtr0, value)) && deliver(d, instance24(static_cast<uint8_t>(n), 0x68));
}

}  // namespace dali_utilities
