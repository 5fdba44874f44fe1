/*
 * Turns a command number, its data and the caller's flag bits into one encoded_frame. Types that
 * ready_frame_type recognises pass their data through unchanged; the others become a 16-bit
 * forward frame of address byte and command byte. Both paths collect send flags, a DTR value and a
 * device type, which are packed together at the end.
 */
#include "access_library/core/command_encoding.h"

#include <cmath>

#include "common/protocol/frames.h"

namespace ostrevan {

namespace {

// Caller's flag bits.
constexpr int32_t flag_no_dtr = 1 << 9;
// Wins over both flag_twice and the built-in list in sent_twice.
constexpr int32_t flag_never_twice = 1 << 10;
constexpr int32_t flag_dtr_given = 1 << 16;
constexpr int32_t flag_twice = 1 << 17;
constexpr int32_t flag_device_type = 1 << 18;
constexpr int32_t flag_store_level = 1 << 19;

// Commands that take their parameter from DTR0.
bool takes_dtr(uint32_t command)
{
    return command == 35 || command == 36 || (command >= 42 && command <= 48) || (command >= 64 && command <= 79) ||
           command == 128;
}

bool sent_twice(uint32_t command) { return (command >= 32 && command <= 129) || command == 258 || command == 259; }

// The low byte of the flags selects the addressing: kind 2 turns address 3 into 0x87, and the
// default turns short address 5 into 0x0B.
uint8_t address_byte(int32_t flags, int32_t address)
{
    switch (flags & 0xFF) {
    case 0:
    case 1:
        return 0xFF;
    case 2:
        return uint8_t(0x81 + 2 * (address & 0x0F));
    case 3:
        return 0xFD;
    case 8:
        return uint8_t(address & 0xFF);
    default:
        return (address & 0xFFFF) == 255 ? 0xFF : uint8_t((address & 0x3F) * 2 + 1);
    }
}

// The inverse of the logarithmic dimming curve (253/3 steps per decade from
// 0.1 %); the constant and the order of operations decide the values that lie
// on a rounding boundary, so they stay as they are.
uint8_t arc_power_from_percent(uint32_t data)
{
    // The input is in hundredths of a percent: 10 gives level 1, 1000 gives 169 and 10000 gives
    // 254.
    const double x = data / 100.0;
    if (x == 0) return 0;
    const double level = 1 - std::trunc((std::log10(x) + 1.0) * (-84.33333333333333));
    // Capped at 254 because 255 is not a brightness in DALI.
    if (level > 254) return 254;
    if (level < 0) return 0;
    return uint8_t(level);
}

}  // namespace

encoded_frame encode_bus_command(uint32_t type, uint32_t data, int32_t flags, int32_t address, int32_t dtr_dt,
                                 uint32_t line_mask)
{
    // Bits 12 to 14 carry the value, so 0x3000 gives 3; with bits 12 to 15 all clear it is 4.
    uint16_t send_flags = (flags & 0xF000) ? uint16_t((flags >> 12) & 0x7) : 4;
    if ((flags & flag_twice) && !(flags & flag_never_twice)) send_flags |= 0x100;
    if (flags & flag_store_level) send_flags |= 0x800;
    uint8_t dtr = 0;
    uint8_t device_type = 0;
    encoded_frame out{};

    if (auto ready = protocol::ready_frame_type(int32_t(type))) {
        out.frame_type = uint16_t(*ready);
        out.data = data;
        // Here dtr_dt holds the DTR value in its low byte and the device type in the next. In the
        // other branch DTR comes from data, so the device type moves to the low byte.
        if ((flags & flag_dtr_given) && !(flags & flag_no_dtr)) {
            send_flags |= 0x200;
            dtr = uint8_t(dtr_dt & 0xFF);
        }
        if (flags & flag_device_type) {
            send_flags |= 0x400;
            device_type = uint8_t((dtr_dt >> 8) & 0xFF);
        }
    } else {
        out.frame_type = uint16_t(protocol::frame_type::forward_16);
        if (!(flags & flag_no_dtr) && ((flags & flag_dtr_given) || takes_dtr(type))) {
            send_flags |= 0x200;
            dtr = uint8_t(data & 0xFF);
            // Command 128 takes a short address in its encoded form, so 5 becomes 11, while 255
            // passes unchanged.
            if (type == 128 && (data & 0xFF) != 255) dtr = uint8_t((data & 0x3F) * 2 + 1);
        }
        if (flags & flag_device_type) {
            send_flags |= 0x400;
            device_type = uint8_t(dtr_dt & 0xFF);
        }
        if (sent_twice(type) && !(flags & flag_never_twice)) send_flags |= 0x100;

        uint8_t a, d;
        // These commands use the address byte for the command itself: 256 becomes 0xA1 and 258
        // becomes 0xA5, and the caller's address is ignored.
        if (type >= 256 && type <= 287) {
            a = uint8_t(0xA1 + 2 * (type - 256));
            d = uint8_t(data & 0xFF);
        } else {
            a = address_byte(flags, address);
            d = uint8_t(type & 0xFF);
        }
        if (type == uint32_t(protocol::bus_message::arc_power_percent)) {
            // A clear lowest bit marks the second byte as a light level instead of a command.
            a &= 0xFE;
            d = arc_power_from_percent(data);
        } else if (type == uint32_t(protocol::bus_message::arc_power_raw)) {
            a &= 0xFE;
            d = uint8_t(data & 0xFF);
        }
        // Short address 5 with command 32 gives 0x0B20.
        out.data = uint32_t(a) * 256 + d;
    }
    out.send_flags = send_flags;
    // Line mask in bits 24 to 31, device type in 8 to 15, DTR in 0 to 7. Send flags 0x400 and
    // 0x200 tell a real zero from an unused field.
    out.extra = (line_mask << 24) + (uint32_t(device_type) << 8) + dtr;
    return out;
}

}  // namespace ostrevan
