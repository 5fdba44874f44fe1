#include "configurator/pages/device_info/gear_levels.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "common/protocol/result_codes.h"
#include "common/text/point_numbers.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/class0_gear_settings.h"

namespace gear_levels {

namespace {

using DALI = dali_utilities::DALI;

constexpr uint8_t own_address = 0xFB;
constexpr unsigned attempts = 3;

void advance(const progress_step& step)
{
    if (step) step();
}

// A command with its value in DTR0 first. An answer code is not looked at
// (the scenes are asked back), but a send the interface could not make
// throws and ends the write: the parameters have no read-back, so a write
// that went on would report values as stored that never reached the gear.
void send_with_dtr(CDALIDevice& device, uint8_t opcode, uint8_t value)
{
    dali16_bit_frame frame(own_address, opcode, false);
    frame.dtr = value;
    device.send_frame_with_retries(frame, attempts);
}

void send_command(CDALIDevice& device, uint8_t opcode)
{
    device.send_frame_with_retries(dali16_bit_frame(own_address, opcode, false), attempts);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::wstring format(const wchar_t* pattern, double value)
{
    wchar_t buffer[64];
    std::swprintf(buffer, 64, pattern, value);
    return buffer;
}

}  // namespace

namespace {
// A read runs on one worker thread: the count is that read's.
thread_local int failed_on_interface = 0;
constexpr int no_answer = -2;
constexpr int framing_error = -3;
}  // namespace

std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode)
{
    try {
        const int answer = device.send_frame_with_retries(dali16_bit_frame(own_address, opcode, true), attempts);
        if (answer >= 0 && answer <= 255) return static_cast<uint8_t>(answer);
        // Anything but an answer, silence or a collision is the interface
        // failing, not the gear: the read then fails as a whole.
        if (answer != no_answer && answer != framing_error) ++failed_on_interface;
    } catch (const DCException& e) {
        // A gear that keeps silent leaves that one value unknown; an
        // interface that is gone ends the whole read, which then keeps the
        // values as they were instead of blanking every one it could not ask.
        if (e.get_code() == protocol::bus_result::not_connected) throw;
        if (e.get_code() != no_answer && e.get_code() != framing_error) ++failed_on_interface;
    }
    return std::nullopt;
}

std::optional<uint8_t> query_once(CDALIDevice& device, uint8_t opcode)
{
    try {
        const int answer = device.send_frame(dali16_bit_frame(own_address, opcode, true));
        if (answer >= 0 && answer <= 255) return static_cast<uint8_t>(answer);
    } catch (const DCException& e) {
        if (e.get_code() == protocol::bus_result::not_connected) throw;
    }
    return std::nullopt;
}

namespace {
// The gear's groups are asked like every other value here, so that an
// interface failing on them fails the read as a whole instead of passing
// for a gear in no group; other devices take their own way.
std::optional<uint32_t> read_groups(CDALIDevice& device)
{
    if (device.device_class != device_class::control_gear) return DALI::read_device_groups(device);
    const std::optional<uint8_t> low = query(device, 0xC0);  // QUERY GROUPS 0-7
    if (!low) return std::nullopt;
    const std::optional<uint8_t> high = query(device, 0xC1);  // QUERY GROUPS 8-15
    if (!high) return std::nullopt;
    return uint32_t{*low} | uint32_t{*high} << 8;
}
}  // namespace

int interface_failures() { return failed_on_interface; }
void reset_interface_failures() { failed_on_interface = 0; }

int read_gear_basics(CDALIDevice& device, BaseClass0_DeviceSettings& s, const progress_step& step,
                     const std::function<void()>& after_actual_level, bool groups_fail_read)
{
    s.groups = 0;
    if (device.type == no_levels_type) {
        // Nothing to ask and nothing failed: the channel mode stays as it is.
        s.clear_valid_flags(level_values_valid & ~channel_mode_valid);
        advance(step);
        return 1;
    }
    int result = 1;
    const auto fail = [&](uint32_t mask) {
        s.clear_valid_flags(mask);
        result = 0;
    };
    if (const std::optional<uint32_t> groups = read_groups(device)) {
        s.groups = static_cast<uint16_t>(*groups);
        s.set_valid_flags(groups_valid);
    } else {
        // Unanswered group queries are a failed query like any other here:
        // the answer "every query was answered" would be false otherwise,
        // and a caller that takes this answer as the read's result (the LED
        // dimmer's channel read) would report a read without groups as done.
        // The details page decides by the values it holds in the end, so a
        // gear that answered anything else still shows as read.
        if (groups_fail_read)
            fail(groups_valid);
        else
            s.clear_valid_flags(groups_valid);
    }
    advance(step);

    s.set_valid_flags(scenes_valid);
    for (int scene = 0; scene < 16; ++scene) {
        const std::optional<uint8_t> level = query(device, static_cast<uint8_t>(176 + scene));
        advance(step);
        if (!level) {
            fail(scenes_valid);
            break;
        }
        s.scene_levels[static_cast<size_t>(scene)] = *level;
    }

    if (const std::optional<uint8_t> actual = query(device, 160)) {
        device.actual_level = *actual;
        device.validity.set_bits_from_mask(device_valid::actual_level);
    } else {
        // The level held from before may no longer be the gear's: it shows
        // as unknown rather than as read.
        device.validity.clear_bits_from_mask(device_valid::actual_level);
        result = 0;
    }
    advance(step);
    if (after_actual_level) after_actual_level();

    struct level_query {
        uint8_t opcode;
        uint8_t BaseClass0_DeviceSettings::*field;
        uint32_t mask;
    };
    static constexpr level_query levels[] = {
        {161, &BaseClass0_DeviceSettings::max_level, max_level_valid},
        {162, &BaseClass0_DeviceSettings::min_level, min_level_valid},
        {163, &BaseClass0_DeviceSettings::power_on_level, power_on_level_valid},
        {164, &BaseClass0_DeviceSettings::system_failure_level, system_failure_level_valid},
    };
    for (const level_query& q : levels) {
        if (const std::optional<uint8_t> value = query(device, q.opcode)) {
            s.*q.field = *value;
            s.set_valid_flags(q.mask);
        } else {
            fail(q.mask);
        }
        advance(step);
    }

    if (const std::optional<uint8_t> fades = query(device, 165)) {
        s.fade_time = static_cast<uint8_t>(*fades >> 4);
        s.fade_rate = static_cast<uint8_t>(*fades & 0x0F);
        s.set_valid_flags(fade_time_valid | fade_rate_valid);
    } else {
        fail(fade_time_valid | fade_rate_valid);
    }
    advance(step);
    return result;
}

// No answer leaves the channel mode unknown rather than 0: a reply lost
// once would otherwise be kept as "no ratio mode", and the second unit of a
// two-channel gear, which asks only while the mode is unknown, would show
// levels for good instead of the channels' ratio.
std::optional<uint8_t> read_channel_mode(CDALIDevice& device)
{
    try {
        device.send_frame_with_retries(dali16_bit_frame(static_cast<uint16_t>(0xC300 | 4), false), attempts);  // DTR1 := bank
        device.send_frame_with_retries(dali16_bit_frame(static_cast<uint16_t>(0xA300 | 7), false), attempts);  // DTR0 := location
    } catch (const DCException&) {
        return std::nullopt;
    }
    return query(device, 197);  // READ MEMORY LOCATION
}

scene_write_result write_scenes_verified(CDALIDevice& device, BaseClass0_DeviceSettings& values,
                                         const progress_step& step)
{
    for (int scene = 0; scene < 16; ++scene) {
        const uint8_t level = values.scene_levels[static_cast<size_t>(scene)];
        if (level == 255)
            send_command(device, static_cast<uint8_t>(80 + scene));  // REMOVE FROM SCENE
        else
            send_with_dtr(device, static_cast<uint8_t>(64 + scene), level);  // STORE THE DTR AS SCENE
        sleep_ms(10);
        advance(step);
    }
    sleep_ms(100);
    for (int scene = 0; scene < 16; ++scene) {
        const std::optional<uint8_t> answer = query(device, static_cast<uint8_t>(176 + scene));
        advance(step);
        if (answer && *answer == values.scene_levels[static_cast<size_t>(scene)]) continue;
        // What the gear holds is shown; no answer leaves the value as it was
        // but the write is not taken as done either.
        if (answer) values.scene_levels[static_cast<size_t>(scene)] = *answer;
        return {false, scene};
    }
    return {};
}

uint8_t fade_rate_to_store(uint8_t rate)
{
    if (rate == 0) return 1;
    return rate > 15 ? 15 : rate;
}

void write_gear_parameters(CDALIDevice& device, const BaseClass0_DeviceSettings& values,
                           const BaseClass0_DeviceSettings& known, const progress_step& step)
{
    const auto write = [&](uint32_t mask, uint8_t opcode, uint8_t value) {
        if (!known.validity.test_all(mask)) return;
        send_with_dtr(device, opcode, value);
        advance(step);
    };
    write(max_level_valid, 42, values.max_level);
    write(min_level_valid, 43, values.min_level);
    write(power_on_level_valid, 45, values.power_on_level);
    write(system_failure_level_valid, 44, values.system_failure_level);
    write(fade_time_valid, 46, values.fade_time > 15 ? 15 : values.fade_time);
    write(fade_rate_valid, 47, fade_rate_to_store(values.fade_rate));
}

std::wstring level_text(int position, bool ratio_mode)
{
    if (position == 255) return L"MASK";
    if (ratio_mode) {
        const double x = position / 254.0 * 100.0;
        wchar_t buffer[64];
        std::swprintf(buffer, 64, L"%.1f / %.1f", 100.0 - x, x);
        return buffer;
    }
    const double percent = DALI::arc_power_to_percent(static_cast<uint8_t>(position < 0 ? 0 : position));
    return format(percent < 2.0 ? L"%.3f" : L"%.2f", percent);
}

std::wstring fade_time_text(int position)
{
    if (position <= 0) return L"no fade";
    return format(L"%.1f", DALI::fade_time_seconds(static_cast<uint8_t>(position)));
}

std::wstring fade_rate_text(int position)
{
    if (position <= 0) return L"not app";
    return format(L"%.1f", DALI::fade_rate_steps(static_cast<uint8_t>(position)));
}

std::wstring delay_text(int position, bool fine, std::wstring& unit)
{
    static constexpr double fine_table[16] = {0.0, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0, 5.7,
                                              10.0, 30.0, 60.0, 5.0, 10.0, 20.0, 30.0, 60.0};
    static constexpr int coarse_table[16] = {1, 2, 5, 10, 20, 30, 60, 2, 5, 10, 20, 30, 40, 50, 60, 0};
    const int index = position & 0x0F;
    if (fine) {
        unit = index < 11 ? L"s" : L"min";
        return format(L"%.1f", fine_table[index]);
    }
    unit = index < 7 ? L"s" : L"min";
    return std::to_wstring(coarse_table[index]);
}

std::optional<int> level_entry_position(const std::wstring& text, bool ratio_mode)
{
    return level_entry_position(text, ratio_mode ? level_entry_kind::share : level_entry_kind::percent);
}

std::optional<int> level_entry_position(const std::wstring& text, level_entry_kind kind)
{
    std::string narrow;
    for (wchar_t c : text) {
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    if (narrow.empty()) return std::nullopt;
    // Digits, one point, an exponent: the whole text, nothing of the locale.
    double number = 0.0;
    if (!read_point_number(narrow, number, std::chars_format::general, true) || !std::isfinite(number))
        return std::nullopt;
    for (char c : narrow)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    const bool percent = kind == level_entry_kind::percent || kind == level_entry_kind::percent_in_range;
    int position;
    if (!percent) {
        // A share typed in percent goes to the nearest slider step, as
        // every physical value converted into device units does here (never
        // cut off): 50 % gives 127 (127.0), 50.3 % gives 128 (127.76, cut
        // off it would be 127).
        const double p = std::round(kind == level_entry_kind::share ? number * 254.0 / 100.0 : number);
        if (p < 0.0 || p > 254.0) return std::nullopt;
        position = static_cast<int>(p);
    } else if (number == 0.0) {
        position = 0;
    } else {
        if (number < 0.0) return std::nullopt;
        const double p = std::round((std::log10(number) + 1.0) * 253.0 / 3.0 + 1.0);
        if (kind == level_entry_kind::percent_in_range && (p < 0.0 || p > 254.0)) return std::nullopt;
        position = static_cast<int>(std::clamp(p, 0.0, 254.0));
    }
    if (position < 0 || position > 254) return std::nullopt;
    return position;
}

std::wstring whole_percent_text(uint8_t level)
{
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%.0f", dali_utilities::DALI::arc_power_to_percent(level));
    return buffer;
}

uint8_t whole_percent_to_level(long percent)
{
    percent = std::clamp(percent, 0L, 100L);
    if (percent == 0) return 0;
    const long level = std::lround(1.0 + (253.0 / 3.0) * (std::log10(static_cast<double>(percent)) + 1.0));
    return static_cast<uint8_t>(std::clamp(level, 0L, 254L));
}

}  // namespace gear_levels
