// Queries of one device: answers by command number, device types, and the
// group memberships with their changes.

#include "configurator/addressing/addressing_frames.h"
#include "configurator/addressing/dali_utilities.h"
#include "configurator/bus/bus_interface.h"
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
    // Stays a "no answer" value until a send replaces it; only errors other than -2 use up the
    // three attempts.
    int result = -2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = via.send_frame(frame);
        if (result >= 0 || result == -2) return result;
    }
    return result;
}

// Turns a thrown DCException into a negative result, so callers need only test for less than 0. A
// code of 0 or more would read as an answer and becomes -4; exceptions of other types pass
// through.
int ask_required(CDALIDevice& via, const base_dali_frame& frame)
{
    try {
        return via.send_frame_with_retries(frame, 3);
    } catch (const DCException& e) {
        return e.code < 0 ? e.code : -4;
    }
}

bool sending_allowed(CDALIDevice& device) { return !is_sending_blocked() && device.is_online(); }

}  // namespace

bool DALI::query_address(CDALIDevice& via, int command, uint8_t short_address, uint8_t& answer)
{
    const int r = ask(via, frame16(command_byte(short_address), static_cast<uint8_t>(command)));
    if (r < 0) return false;
    answer = static_cast<uint8_t>(r);
    return true;
}

bool DALI::query_device(CDALIDevice& device, int command, uint8_t& answer)
{
    // Values from 64 up, such as 255 for a deleted address, must not be turned into an address
    // byte.
    if (device.short_address >= 64) return false;
    return query_address(device, command, device.short_address, answer);
}

bool DALI::read_device_types_at(CDALIDevice& via, std::vector<uint8_t>& types, int kind, int address)
{
    const int word = encode_dali16_command(153, kind, address, 0);
    if (word < 0) return false;
    const int first = ask_required(via, frame16(static_cast<uint8_t>(word >> 8), 153, true));
    if (first < 0) return false;
    // Cleared only after the first answer, so a failed read leaves the caller's list as it was.
    types.clear();
    const uint8_t a = static_cast<uint8_t>(word >> 8);
    // 255 stands for several types, which command 167 then tells one by one until 254 or a
    // negative result. 254 as the first answer means no type: the list stays empty and the result
    // is still true.
    if (first == 255) {
        for (int n = 0; n < 255; ++n) {
            const int next = ask(via, frame16(a, 167));
            if (next < 0 || next == 254) break;
            types.push_back(static_cast<uint8_t>(next));
        }
        if (types.empty()) {
            // DALI-1 gear that cannot list their types: ask each type's
            // extended version number.
            for (uint8_t dt = 0; dt <= 8; ++dt) {
                dali16_bit_frame f = frame16(a, 255);
                // The meaning of command 255 depends on the device type, so each frame carries the
                // type it asks for. Only getting an answer counts, not its value: answers for 6
                // and 8 alone give {6, 8}.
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

std::optional<uint32_t> DALI::read_device_groups(CDALIDevice& d)
{
    if (!sending_allowed(d)) return std::nullopt;
    if (d.device_class == device_class::dali2_control_device) {
        uint32_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const int r = ask_required(d, dali24_bit_frame(0xFB, 0xFE, static_cast<uint8_t>(0x41 + i), false, true));
            if (r < 0) return std::nullopt;
            // Each answer covers eight groups: 0x05 to the second query (i = 1) becomes 0x500,
            // groups 8 and 10. The cast precedes the shift so that group 31 stays out of an int's
            // sign bit.
            mask |= static_cast<uint32_t>(r) << (8 * i);
        }
        return mask;
    }
    if (d.device_class == device_class::control_gear) {
        const int low = ask_required(d, frame16(0xFB, 0xC0, true));
        if (low < 0) return std::nullopt;
        const int high = ask_required(d, frame16(0xFB, 0xC1, true));
        if (high < 0) return std::nullopt;
        // High 0x01 and low 0x80 give 0x180, groups 7 and 8.
        return static_cast<uint32_t>(high << 8 | low);
    }
    return std::nullopt;
}

bool DALI::write_device_groups(CDALIDevice& d, uint32_t wanted, bool read_current)
{
    if (!sending_allowed(d)) return true;
    uint32_t current;
    if (read_current) {
        const auto read = read_device_groups(d);
        if (!read) return false;
        current = *read;
    } else {
        // The settings' mask, where they have one, wins over the device's own field.
        current = d.groups;
        uint32_t from_settings = 0;
        if (d.settings && d.settings->get_groups(from_settings)) current = from_settings;
    }
    if (current == wanted) return true;
    try {
        if (d.device_class == device_class::dali2_control_device) {
            // The value of this call's last 0xC9 frame, empty at first so that the first half with
            // bits is loaded in any case. Additions of 0x00010001 have equal halves, so one 0xC9
            // frame serves both 0x19 and 0x1A.
            std::optional<uint16_t> last_dtr;
            const auto send_half = [&](uint16_t half, uint8_t opcode) {
                if (half == 0) return;
                if (last_dtr != half) {
                    d.send_frame_with_retries(frame24(0xC9, static_cast<uint8_t>(half >> 8), static_cast<uint8_t>(half)), 3);
                    last_dtr = half;
                }
                d.send_frame_with_retries(instruction24(0xFB, opcode), 3);
            };
            // From current 0x03 to wanted 0x06, add is 0x04 and remove is 0x01; group 1 is in both
            // masks and causes no frame.
            const uint32_t add = wanted & ~current, remove = current & ~wanted;
            send_half(static_cast<uint16_t>(add), 0x19);
            send_half(static_cast<uint16_t>(add >> 16), 0x1A);
            send_half(static_cast<uint16_t>(remove), 0x1B);
            send_half(static_cast<uint16_t>(remove >> 16), 0x1C);
        } else if (d.device_class == device_class::control_gear) {
            // The group is part of the opcode: group 5 is added with 101 and removed with 117.
            for (int g = 0; g < 16; ++g) {
                const bool want = wanted >> g & 1, have = current >> g & 1;
                if (want && !have) d.send_frame_with_retries(frame16(0xFB, static_cast<uint8_t>(96 + g)), 3);
                if (have && !want) d.send_frame_with_retries(frame16(0xFB, static_cast<uint8_t>(112 + g)), 3);
            }
        } else {
            return true;
        }
    } catch (const DCException&) {
        // Changes sent before the failure stay in the device while the model keeps the old mask. A
        // new try with read_current starts from what the device really holds.
        return false;
    }
    d.groups = static_cast<uint16_t>(wanted);
    if (d.settings) d.settings->set_groups(wanted);
    return true;
}

}  // namespace dali_utilities
