/*
 * Builds DALI command frames in a caller's object and holds small helpers for validity bits, probe
 * keys and rounding. The builders overwrite out completely, so nothing of an earlier frame
 * survives, and a refused address byte shows in the frame's valid flag instead of an error. The
 * 213 and 217 queries leave the address check to dali25_bit_frame::make_command, while the 212 and
 * 216 writes share write_frame, which makes its own.
 */
#include "configurator/model/frame_builders.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "configurator/model/base_device_settings.h"

namespace {

void write_frame(dali25_bit_frame& out, uint8_t data, uint8_t prefix, uint8_t a, uint8_t command)
{
    out = dali25_bit_frame();
    const bool accepted = !(a & 0x80) || (a & 0x60) == 0 || (a & 0x7C) == 0x7C || a == 0xFB || a == 0xFA;
    if (!accepted) return;
    out.set_frame(uint32_t(prefix) << 16 | uint32_t(a | 1) << 8 | command);
    // set_frame derives send_twice from the command number and gives 0 for 212 and 216, so the
    // flag has to be set after it.
    out.send_twice = 1;
    out.dtr = data;
}

bool in_send_twice_range(int opcode)
{
    static constexpr std::pair<int, int> ranges[] = {{0, 3}, {16, 17}, {32, 36}, {48, 51}, {80, 88}, {97, 104}};
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [&](const auto& r) { return opcode >= r.first && opcode <= r.second; });
}

}  // namespace

void make_dali25_query_213(dali25_bit_frame& out, uint8_t prefix, uint8_t address_byte)
{
    dali25_bit_frame::make_command(out, prefix, 213, address_byte, true);
}

void make_dali25_query_217(dali25_bit_frame& out, uint8_t prefix, uint8_t address_byte)
{
    dali25_bit_frame::make_command(out, prefix, 217, address_byte, true);
}

void make_dali25_write_212(dali25_bit_frame& out, uint8_t data, uint8_t prefix, uint8_t address_byte)
{
    write_frame(out, data, prefix, address_byte, 0xD4);
}

void make_dali25_write_216(dali25_bit_frame& out, uint8_t data, uint8_t prefix, uint8_t address_byte)
{
    write_frame(out, data, prefix, address_byte, 0xD8);
}

void make_dali24_instance_command(dali24_bit_frame& out, int opcode, uint8_t a, uint8_t instance, uint8_t option)
{
    out = dali24_bit_frame();
    if ((opcode >= 256 && opcode <= 307) || opcode == 1280 || opcode == 1792 || opcode == 2304) return;
    // Passes odd bytes only: 0x01 to 0xBF, 0xFB, 0xFD and 0xFF. Address 0x05, instance 0x02 and
    // opcode 97 give 0x050261, sent twice.
    const bool address_ok = (a & 0x81) == 0x01 || (a & 0xC1) == 0x81 || (a & 0xFD) == 0xFD || a == 0xFB;
    if (!address_ok) return;
    out.frame_value = uint32_t(a) << 16 | uint32_t(instance) << 8 | uint32_t(opcode & 0xFF);
    out.valid = 1;
    out.send_twice = in_send_twice_range(opcode) ? 1 : 0;
    out.answer_required = option;
}

void set_settings_valid_bit(BaseDeviceSettings* settings, size_t bit, bool value)
{
    if (!settings || bit >= settings_validity_bits) return;
    settings->validity.set(bit, value);
}

void mark_probe_key_present(uint8_t& key_set, uint8_t key)
{
    // The binary search needs probe_keys in ascending order. 0x76 is at index 2 and sets bit value
    // 4; an unknown key changes nothing.
    const auto found = std::lower_bound(probe_keys.begin(), probe_keys.end(), key);
    if (found == probe_keys.end() || *found != key) return;
    key_set = static_cast<uint8_t>(key_set | 1u << (found - probe_keys.begin()));
}

std::vector<uint8_t> present_probe_keys(uint8_t key_set)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(std::popcount(static_cast<unsigned>(key_set & 0x1F))));
    for (size_t i = 0; i < probe_keys.size(); ++i)
        if (key_set >> i & 1) out.push_back(probe_keys[i]);
    return out;
}

double round_to_step(double value, double step)
{
    // Only the power of ten counts: step 0.01 gives scale 100, so 1.236 becomes 124 and then 1.24.
    // step must be above zero and the scaled value must fit an int32.
    const double scale = std::pow(10.0, std::round(-std::log10(step)));
    return static_cast<double>(static_cast<int32_t>(std::lround(value * scale))) / scale;
}
