#include "configurator/pages/generic/led_dimmer_channel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/settings/class0_gear_settings.h"

namespace led_dimmer {

namespace {

using settings_t = MultiChannelDimmer_DeviceSettings;

constexpr uint8_t own_address = 0xFB;
constexpr unsigned attempts = 3;
constexpr uint8_t bank3 = 3;
constexpr uint32_t plain_gear_bits = 0x1FE;  // groups .. fade rate

void advance(const progress_step& step)
{
    if (step) step();
}

uint32_t bit(unsigned n) { return 1u << n; }

// A query of an extended command set: ENABLE DEVICE TYPE goes before it.
std::optional<uint8_t> query_of_type(CDALIDevice& device, uint8_t type, uint8_t opcode)
{
    dali16_bit_frame frame(own_address, opcode, true);
    frame.device_type = type;
    try {
        const int answer = device.send_frame_with_retries(frame, attempts);
        if (answer >= 0 && answer <= 255) return static_cast<uint8_t>(answer);
    } catch (const DCException&) {
    }
    return std::nullopt;
}

// A configuration command of an extended command set, sent twice as the
// gear takes it only then. False when the interface could not send it: the
// value never reached the gear, so the write must not be taken as done.
bool configure_of_type(CDALIDevice& device, uint8_t type, uint8_t opcode, uint8_t dtr0)
{
    dali16_bit_frame frame(own_address, opcode, false);
    frame.dtr = dtr0;
    frame.device_type = type;
    frame.send_twice = 1;
    try {
        device.send_frame_with_retries(frame, attempts);
    } catch (const DCException&) {
        return false;
    }
    return true;
}

// The plain gear values as the gear-levels core reads and writes them.
BaseClass0_DeviceSettings plain_values(const settings_t& s)
{
    BaseClass0_DeviceSettings c0;
    copy_plain_gear_levels(c0, s);
    for (unsigned b = 1; b <= 8; ++b)
        if (s.validity.test(b)) c0.set_valid_flags(bit(b));
    return c0;
}

void take_plain_values(settings_t& s, const BaseClass0_DeviceSettings& c0)
{
    s.groups = c0.groups;
    s.scene_levels = c0.scene_levels;
    s.min_level = c0.min_level;
    s.max_level = c0.max_level;
    s.power_on_level = c0.power_on_level;
    s.system_failure_level = c0.system_failure_level;
    s.fade_time = c0.fade_time;
    s.fade_rate = c0.fade_rate;
    s.clear_valid_flags(plain_gear_bits);
    for (unsigned b = 1; b <= 8; ++b)
        if (c0.validity.test(b)) s.set_valid_flags(bit(b));
}

// The part of the dimmer whose settings hold the shared bank images: the
// first channel (the device itself when it is channel 1); none when the
// tree does not know it.
CDALIDevice* first_channel(CDALIDevice& device)
{
    for (const device_ptr& part : device.get_all_device_parts())
        if (part && part->part_index() <= 1 && part->short_address < 64) return part.get();
    return nullptr;
}

// Without the first channel only the cell naming the configuration bank is
// asked from the device itself; it goes into the page's bank 3 image, whose
// other cells stay as they were (zero where never known, as in the images
// of a channel that was not read).
std::optional<uint8_t> read_configuration_bank_number(CDALIDevice& device, settings_t& s)
{
    DALI2MemoryBank cell(bank3);
    if (!read_device_memory_bank_ranges_status(device, cell, {bank3, configuration_bank_cell, 1}).ok ||
        !cell[configuration_bank_cell].has_value())
        return std::nullopt;
    const uint8_t number = cell[configuration_bank_cell].value();
    if (s.bank3_image->size() <= configuration_bank_cell) s.bank3_image->resize(configuration_bank_cell + 1, 0);
    (*s.bank3_image)[configuration_bank_cell] = number;
    *s.image_flags |= bank3_known;
    return number;
}

// Bank 3 and the configuration bank, into the settings.
void read_configuration(CDALIDevice& device, settings_t& s)
{
    CDALIDevice* const first = first_channel(device);
    auto* first_settings = !first || first == &device ? &s : dynamic_cast<settings_t*>(first->settings.get());
    std::optional<uint8_t> config_bank;
    if (first_settings && (*first_settings->image_flags & bank3_known) &&
        first_settings->bank3_image->size() > configuration_bank_cell) {
        *s.bank3_image = *first_settings->bank3_image;
        *s.image_flags |= bank3_known;
        config_bank = (*s.bank3_image)[configuration_bank_cell];
    } else if (!first) {
        config_bank = read_configuration_bank_number(device, s);
    } else {
        DALI2MemoryBank image(bank3);
        if (read_device_memory_bank_ranges_clipped_status(*first, image, {bank3, 1, 0}).ok &&
            image[configuration_bank_cell].has_value()) {
            *s.bank3_image = settings_t::image_of(image);
            *s.image_flags |= bank3_known;
            if (first_settings && first_settings != &s) {
                *first_settings->bank3_image = *s.bank3_image;
                *first_settings->image_flags |= bank3_known;
            }
            config_bank = image[configuration_bank_cell].value();
        }
    }
    if (!config_bank) return;
    DALI2MemoryBank config(*config_bank);
    if (read_device_memory_bank_ranges_clipped_status(device, config, {*config_bank, 3, 9}).ok) {
        *s.channel_config_image = settings_t::image_of(config);
        *s.image_flags |= configuration_known;
    }
}

}  // namespace

unsigned channel_number(const CDALIDevice& device) { return std::clamp(device.part_index(), 1, 4); }

int read_channel(CDALIDevice& device, settings_t& s, const progress_step& step)
{
    int result = 1;
    BaseClass0_DeviceSettings c0 = plain_values(s);
    // The physical minimum is asked right after the actual level.
    const auto physical_minimum = [&] {
        if (const auto minimum = gear_levels::query(device, 154)) {  // QUERY PHYSICAL MINIMUM LEVEL
            s.physical_min_level = *minimum;
            s.set_valid_flags(bit(physical_minimum_bit));
        } else {
            s.clear_valid_flags(bit(physical_minimum_bit));  // the read goes on and does not fail for it
        }
        advance(step);
    };
    bool minimum_asked = false;
    // The channel's groups are a value of their own: unanswered, they are
    // unknown, but the thresholds' "nothing failed before" does not hang on
    // them. The read as a whole still fails when nothing at all was read.
    if (gear_levels::read_gear_basics(
            device, c0, step,
            [&] {
                physical_minimum();
                minimum_asked = true;
            },
            false) == 0)
        result = 0;
    take_plain_values(s, c0);
    // Gear without levels of its own is not asked for them.
    if (!minimum_asked) physical_minimum();

    if (device.supports_device_type(6)) {
        static constexpr std::array<uint8_t, 8> dt6_queries{238, 240, 237, 241, 254, 253, 239, 252};
        for (size_t i = 0; i < dt6_queries.size(); ++i) {
            const unsigned b = i == operating_mode_index ? operating_mode_bit : first_led_parameter_bit + unsigned(i);
            if (const auto answer = query_of_type(device, 6, dt6_queries[i])) {
                s.led_parameters[i] = *answer;
                s.set_valid_flags(bit(b));
            } else {
                s.clear_valid_flags(bit(b));
            }
        }
        advance(step);
    }

    read_configuration(device, s);
    advance(step);

    if (device.supports_device_type(7)) {
        bool all = true;
        for (uint8_t k = 0; k < 4; ++k) {
            const auto answer = query_of_type(device, 7, static_cast<uint8_t>(242 + k));
            if (!answer) {
                all = false;
                continue;
            }
            s.switching_thresholds[k] = *answer;
        }
        if (all && result != 0) {
            s.set_valid_flags(bit(thresholds_bit));
        } else {
            s.clear_valid_flags(bit(thresholds_bit));
            result = 0;
        }
        advance(step);
    }

    for (unsigned b = 1; b <= 13; ++b)
        if (s.validity.test(b)) return 1;
    return result;
}

write_result write_channel(CDALIDevice& device, const settings_t& values, const settings_t& known,
                           const progress_step& step)
{
    write_result out;
    const BaseClass0_DeviceSettings known_c0 = plain_values(known);
    BaseClass0_DeviceSettings c0 = plain_values(values);
    if (known.validity.test(BaseClass0_DeviceSettings::scenes_bit)) {
        const gear_levels::scene_write_result scenes = gear_levels::write_scenes_verified(device, c0, step);
        if (!scenes.ok) {
            out.ok = false;
            out.mismatch_scene = scenes.mismatch_scene;
            if (scenes.mismatch_scene >= 0 &&
                c0.scene_levels[size_t(scenes.mismatch_scene)] != values.scene_levels[size_t(scenes.mismatch_scene)])
                out.mismatch_answer = c0.scene_levels[size_t(scenes.mismatch_scene)];
            return out;
        }
    }
    gear_levels::write_gear_parameters(device, c0, known_c0, step);

    if (known.validity.test(thresholds_bit)) {
        for (uint8_t k = 0; k < 4; ++k)
            if (!configure_of_type(device, 7, static_cast<uint8_t>(225 + k), values.switching_thresholds[k])) {
                out.ok = false;
                return out;
            }
        advance(step);
    }

    const bool images = (*known.image_flags & bank3_known) && (*known.image_flags & configuration_known) &&
                        known.bank3_image->size() > configuration_bank_cell;
    const std::optional<bool> wanted = broadcast_disabled(values, channel_number(device));
    if (images && wanted) {
        const uint8_t bank = (*known.bank3_image)[configuration_bank_cell];
        DALI2MemoryBank cell(bank);
        const bank_read_status read = read_device_memory_bank_ranges_status(device, cell, {bank, broadcast_disable_cell, 1});
        if (!read.ok || !cell[broadcast_disable_cell].has_value()) {
            out.ok = false;
            out.configuration_unread = true;
            return out;
        }
        const uint8_t mask = static_cast<uint8_t>(1u << (channel_number(device) - 1));
        const uint8_t now = cell[broadcast_disable_cell].value();
        const uint8_t next = static_cast<uint8_t>(*wanted ? (now | mask) : (now & ~mask));
        // Written back also when the bit is already as wanted.
        cell[broadcast_disable_cell] = next;
        if (!dali_utilities::DALI::write_memory_bank_range(device, cell, broadcast_disable_cell, 1, true))
            out.ok = false;
        advance(step);
    }
    return out;
}

std::optional<bool> broadcast_disabled(const settings_t& s, unsigned channel)
{
    if (!(*s.image_flags & configuration_known) || s.channel_config_image->size() <= broadcast_disable_cell ||
        channel < 1 || channel > 4)
        return std::nullopt;
    return ((*s.channel_config_image)[broadcast_disable_cell] >> (channel - 1) & 1) != 0;
}

void set_broadcast_disabled(settings_t& s, unsigned channel, bool disabled)
{
    if (!(*s.image_flags & configuration_known) || s.channel_config_image->size() <= broadcast_disable_cell ||
        channel < 1 || channel > 4)
        return;
    const uint8_t mask = static_cast<uint8_t>(1u << (channel - 1));
    uint8_t& cell = (*s.channel_config_image)[broadcast_disable_cell];
    cell = static_cast<uint8_t>(disabled ? (cell | mask) : (cell & ~mask));
}

namespace {

// The whole text as a number (C locale, point as decimal separator).
std::optional<double> whole_number(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) {
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    const size_t first = narrow.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const size_t last = narrow.find_last_not_of(' ');
    narrow = narrow.substr(first, last - first + 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    if (ec != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

channel_view view_of(unsigned channel, std::optional<uint8_t> operating_variant, int variant_code)
{
    channel_view v;
    v.colour_caption = page_text(765, L"Set Actual Level");
    v.level_captions = {page_text(777, L"MIN Level"), page_text(778, L"MAX Level"), page_text(779, L"Power On Level"),
                        page_text(780, L"System Fail Level")};
    v.thresholds_shown = operating_variant == uint8_t{64};
    if (channel == 1 || operating_variant != uint8_t{1}) return v;
    v.ratio_mode = true;
    if (variant_code == 2) {
        v.colour_caption = page_text(766, L"Set Colour Temp");
        v.level_captions = {page_text(781, L"MIN Ratio"), page_text(782, L"MAX Ratio"), page_text(783, L"Power On Ratio"),
                            page_text(784, L"System Fail Ratio")};
        v.percent_units = false;
    } else {
        v.colour_caption = page_text(803, L"Set Colour");
    }
    return v;
}

std::optional<uint8_t> scene_level_from_text(const std::wstring& text, bool no_dimensions)
{
    const std::optional<double> number = whole_number(text);
    if (!number) return std::nullopt;
    if (no_dimensions) {
        if (*number != std::floor(*number) || *number < 0) return std::nullopt;
        return static_cast<uint8_t>(std::min(*number, 254.0));
    }
    return dali_utilities::DALI::percent_to_arc_power(std::clamp(*number, 0.0, 100.0));
}

}  // namespace led_dimmer
