// Colour of device-type-8 gear (IEC 62386-209): the temporary colour
// commands and the colour queries. A two-byte value travels as DTR1 (high)
// with DTR0 (low); a two-byte answer comes as the answer of QUERY COLOUR
// VALUE (high) and the DTR0 the gear left behind (low).

#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"

using namespace addressing_frames;

namespace dali_utilities {

namespace {

// Builds and sends the device-type-8 frames that set a temporary colour on gear and read a colour
// back. Setters load the DTRs first and send the colour command last, because the gear takes its
// operands from those registers. Readers of temperature, xy and RGBWAF ask for the colour type
// first and read the values only if it matches. Everything goes through the device's send methods,
// and the ask helpers turn a missing answer or a DCException into -1, which the readers report as
// false or an empty optional.
constexpr uint8_t own_address = 0xFB;  // replaced by the send path
constexpr uint8_t dtr2 = 0xC5;
constexpr uint8_t query_actual_level = 160;
constexpr uint8_t query_content_dtr0 = 152;
constexpr uint8_t query_colour_value_opcode = 250;
constexpr uint8_t set_temporary_x = 224;
constexpr uint8_t set_temporary_y = 225;
constexpr uint8_t set_temporary_tc = 231;
constexpr uint8_t set_temporary_rgb = 235;
constexpr uint8_t set_temporary_waf = 236;

namespace colour_type {
// Answers to selector 240 are compared with these whole values. The answer 255 means no colour
// type is set, and the readers report it as a success with an all-ones result.
constexpr int xy = 16;
constexpr int tc = 32;
constexpr int rgbwaf = 128;
constexpr int mask = 255;
}  // namespace colour_type

dali16_bit_frame dt8(uint8_t address_byte, uint8_t opcode, bool answer)
{
    dali16_bit_frame f = frame16(address_byte, opcode, answer);
    // Opcodes from 224 up mean something different for each device type, so the frame must carry
    // type 8. Commands such as QUERY CONTENT DTR0 are common to all gear and use a plain frame16.
    f.device_type = 8;
    return f;
}

dali16_bit_frame colour_query(uint8_t address_byte, int selector)
{
    dali16_bit_frame f = dt8(address_byte, query_colour_value_opcode, true);
    // The gear reads the selector from DTR0, so it travels with the query as the frame's DTR
    // value.
    f.dtr = static_cast<uint8_t>(selector);
    return f;
}

// A query with 3 attempts: the answer, or -1 when none came.
int ask3(CDALIDevice& device, const dali16_bit_frame& frame)
{
    try {
        const int r = device.send_frame_with_retries(frame, 3);
        return r >= 0 ? r : -1;
    } catch (const DCException&) {
        return -1;
    }
}

// One plain send: the answer, or -1.
int ask1(CDALIDevice& device, const dali16_bit_frame& frame)
{
    try {
        const int r = device.send_frame(frame);
        return r >= 0 ? r : -1;
    } catch (const DCException&) {
        return -1;
    }
}

// The high byte must be asked first: answering it makes the gear overwrite the selector in DTR0
// with the low byte. A frame that changes DTR0 between the two queries would spoil the result.
// Answers 0x01 and then 0x72 give 0x0172, which is 370.
std::optional<uint16_t> two_byte_value(CDALIDevice& device, int selector, uint8_t address_byte)
{
    const int high = ask3(device, colour_query(address_byte, selector));
    if (high < 0) return std::nullopt;
    const int low = ask3(device, frame16(address_byte, query_content_dtr0, true));
    if (low < 0) return std::nullopt;
    return static_cast<uint16_t>(high << 8 | low);
}

// DTR1 = high with DTR0 preset = low, then the DT8 command to the own address.
int send_pair_then(CDALIDevice& device, uint8_t low, uint8_t high, uint8_t opcode)
{
    device.send_frame_with_retries(frame16_dtr(dtr1, high, low), 3);
    return device.send_frame_with_retries(dt8(own_address, opcode, false), 3);
}

// The results of the two loading sends are dropped; a failure there shows only as an exception,
// which also keeps the colour command from going out with stale registers.
int send_triple_then(CDALIDevice& device, uint8_t dtr0_value, uint8_t dtr1_value, uint8_t dtr2_value, uint8_t opcode)
{
    device.send_frame_with_retries(frame16_dtr(dtr1, dtr1_value, dtr0_value), 3);
    device.send_frame_with_retries(frame16(dtr2, dtr2_value), 3);
    return device.send_frame_with_retries(dt8(own_address, opcode, false), 3);
}

}  // namespace

void DALI::query_colour_value(std::optional<uint16_t>& out, CDALIDevice& device, int selector, uint8_t address_byte)
{
    // Assigned on every call, so a failed query clears whatever the caller had in out.
    out = two_byte_value(device, selector, address_byte);
}

std::optional<uint16_t> DALI::query_colour_value_at(CDALIDevice* device, const uint8_t* short_address, int selector)
{
    if (!device || !short_address) return std::nullopt;
    return two_byte_value(*device, selector, command_byte(*short_address));
}

// The value comes low byte first: 370, or 0x0172, is passed as {0x72, 0x01}. A DCException is
// returned as 0.
int DALI::set_temporary_colour_temperature(CDALIDevice& device, const uint8_t value[2])
{
    try {
        return send_pair_then(device, value[0], value[1], set_temporary_tc);
    } catch (const DCException&) {
        return 0;
    }
}

int DALI::set_temporary_xy(CDALIDevice& device, const uint8_t x[2], const uint8_t y[2])
{
    try {
        // Each coordinate needs its own command, since both travel in DTR0 and DTR1. If sending x
        // throws, y is not sent.
        send_pair_then(device, x[0], x[1], set_temporary_x);
        return send_pair_then(device, y[0], y[1], set_temporary_y);
    } catch (const DCException&) {
        return 0;
    }
}

void DALI::set_temporary_rgb_dimlevel(CDALIDevice& device, const uint8_t& red, const uint8_t& green,
                                      const uint8_t& blue)
{
    try {
        send_triple_then(device, red, green, blue, set_temporary_rgb);
    } catch (const DALIOperationAborted&) {
        // An abort must reach the caller; other standard exceptions are swallowed, and with no
        // return value the caller cannot tell.
        throw;
    } catch (const std::exception&) {
    }
}

int DALI::set_temporary_waf_dimlevel(CDALIDevice& device, const uint8_t& white, const uint8_t& amber,
                                     const uint8_t& freecolour)
{
    try {
        return send_triple_then(device, white, amber, freecolour, set_temporary_waf);
    } catch (const DCException&) {
        return 0;
    }
}

int DALI::set_temporary_rgbw_dimlevel(CDALIDevice& device, const uint8_t& red, const uint8_t& green,
                                      const uint8_t& blue, const uint8_t& white)
{
    set_temporary_rgb_dimlevel(device, red, green, blue);
    // Sent even when the RGB part failed quietly, and the result speaks for this part alone. 255
    // is the MASK value, so amber and free colour are given no level.
    return set_temporary_waf_dimlevel(device, white, 255, 255);
}

bool DALI::query_colour_temperature(CDALIDevice& device, int16_t& out, bool query_actual_level_first)
{
    // The gear refreshes the colour it reports when asked for its actual level, so the query is
    // sent for that effect and its answer ignored.
    if (query_actual_level_first) ask1(device, frame16(own_address, query_actual_level, true));
    const int type = ask3(device, colour_query(own_address, 240));
    if (type == colour_type::mask) {
        // -1 is the signed form of 0xFFFF, the value the unsigned reader for an address gives in
        // this case.
        out = -1;
        return true;
    }
    // Also catches the -1 of an unanswered type query; out stays untouched.
    if (type != colour_type::tc) return false;
    const auto tc = two_byte_value(device, 226, own_address);
    if (!tc) return false;
    out = static_cast<int16_t>(*tc);
    return true;
}

namespace {

// Levels of the listed selectors, one byte each from the low end; false at
// the first query without an answer.
bool channel_levels(CDALIDevice& device, std::initializer_list<int> selectors, uint32_t& out,
                    bool query_actual_level_first)
{
    if (query_actual_level_first) ask1(device, frame16(own_address, query_actual_level, true));
    uint32_t value = 0;
    unsigned shift = 0;
    for (int s : selectors) {
        // Each level gets a single attempt through ask1, unlike the three attempts of the address
        // readers.
        const int r = ask1(device, colour_query(own_address, s));
        if (r < 0) return false;
        value |= static_cast<uint32_t>(r) << shift;
        shift += 8;
    }
    // Written only once every selector has answered. Levels 10, 20 and 30 give 0x1E140A; a fourth
    // fills the top byte, so 32 bits hold no more than four selectors.
    out = value;
    return true;
}

}  // namespace

bool DALI::query_rgb_dimlevels(CDALIDevice& device, uint32_t& out, bool query_actual_level_first)
{
    return channel_levels(device, {233, 234, 235}, out, query_actual_level_first);
}

bool DALI::query_rgbw_dimlevels(CDALIDevice& device, uint32_t& out, bool query_actual_level_first)
{
    return channel_levels(device, {233, 234, 235, 236}, out, query_actual_level_first);
}

bool DALI::query_address_colour_temperature(CDALIDevice& device, const uint8_t& scene, const uint8_t& short_address,
                                            uint16_t& out)
{
    if (scene > 15) return false;
    const uint8_t a = command_byte(short_address);
    const int type = ask3(device, colour_query(a, 240));
    if (type == colour_type::mask) {
        out = 0xFFFF;
        return true;
    }
    if (type != colour_type::tc) return false;
    const auto tc = two_byte_value(device, 226, a);
    if (!tc) return false;
    out = *tc;
    return true;
}

bool DALI::query_address_rgbwaf(CDALIDevice& device, const uint8_t& scene, const uint8_t& short_address,
                                uint32_t& rgb, uint32_t& waf)
{
    if (scene > 15) return false;
    const uint8_t a = command_byte(short_address);
    const int type = ask3(device, colour_query(a, 240));
    if (type == colour_type::mask) {
        rgb = waf = 0xFFFFFF;
        return true;
    }
    if (type != colour_type::rgbwaf) return false;
    // Reads three consecutive selectors into one value, the first in the lowest byte. The value is
    // cleared at the start and may be left partly filled on failure.
    auto levels = [&](int first, uint32_t& value) {
        value = 0;
        for (int i = 0; i < 3; ++i) {
            const int r = ask3(device, colour_query(a, first + i));
            if (r < 0) return false;
            value |= static_cast<uint32_t>(r) << (8 * i);
        }
        return true;
    };
    if (!levels(233, rgb)) return false;
    // Missing white, amber and free colour levels do not fail the call: all three are reported as
    // 255 and the RGB result stands.
    if (!levels(236, waf)) waf = 0xFFFFFF;
    return true;
}

bool DALI::query_address_xy(CDALIDevice& device, const uint8_t& scene, const uint8_t& short_address, uint32_t& out)
{
    if (scene > 15) return false;
    const int type = ask3(device, colour_query(command_byte(short_address), 240));
    if (type == colour_type::mask) {
        out = 0xFFFFFFFF;
        return true;
    }
    if (type != colour_type::xy) return false;
    const auto x = query_colour_value_at(&device, &short_address, 224);
    if (!x) return false;
    const auto y = query_colour_value_at(&device, &short_address, 225);
    if (!y) return false;
    // x takes the upper 16 bits: x 0x5000 and y 0x5400 give 0x50005400. Out is written only when
    // both were read.
    out = static_cast<uint32_t>(*x) << 16 | *y;
    return true;
}

}  // namespace dali_utilities
