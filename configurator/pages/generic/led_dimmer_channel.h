#pragma once
// What the LED dimmer page reads from and writes to one channel of the
// maker's multi-channel LED dimmers, on the page's worker with the bus's
// I/O token held: the gear values of the plain gear page (groups, scenes,
// levels, fades), the physical minimum, the device-type-6 answers with the
// operating mode in a byte of its own, the device-type-7 thresholds, and the
// channel's broadcast-disable bit in the dimmer's configuration bank.
//
// Where the settings keep them (MultiChannelDimmer_DeviceSettings):
// physical_min_level the physical minimum (bit 10), switching_thresholds
// the four thresholds (bit 9), led_parameters the device-type-6 answers of
// the queries 238, 240, 237, 241, 254, 253, 239 (bits 11..17) and 252, the
// operating mode (bit 18); bank3_image the image of bank 3 and
// channel_config_image the configuration bank image from cell 0 (cell 12
// of bank 3 names that bank), known by the bits of image_flags.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CDALIDevice;
class MultiChannelDimmer_DeviceSettings;

namespace led_dimmer {

inline constexpr unsigned thresholds_bit = 9;
inline constexpr unsigned physical_minimum_bit = 10;
inline constexpr unsigned first_led_parameter_bit = 11;  // 11..17
inline constexpr unsigned operating_mode_bit = 18;
inline constexpr size_t operating_mode_index = 7;  // in led_parameters

// Bits of the settings' image_flags.
inline constexpr uint32_t bank3_known = 0x400;
inline constexpr uint32_t configuration_known = 0x1000;
inline constexpr uint8_t configuration_bank_cell = 12;  // of bank 3
inline constexpr uint8_t broadcast_disable_cell = 6;     // of the configuration bank

using progress_step = std::function<void()>;

// The channel's number (1..4) among the parts of its dimmer: its bit in
// the configuration bank's per-channel cells is 1 << (channel - 1).
unsigned channel_number(const CDALIDevice& device);

// The read of the page: 1 when any of the values of validity bits 1..13
// could be read (the rows that failed stay unknown), else 0. A value that
// was not answered has its validity bit cleared.
int read_channel(CDALIDevice& device, MultiChannelDimmer_DeviceSettings& settings, const progress_step& step);

struct write_result {
    bool ok = true;
    // The scene whose read-back differed and what the channel answered.
    int mismatch_scene = -1;
    std::optional<uint8_t> mismatch_answer;
    // The configuration cell could not be read: the broadcast-disable bit was
    // not written (writing it blind would change the other channels' bits).
    bool configuration_unread = false;
};

// The write of the page, in this order and each only with its validity bit
// in known: the scenes, asked back after the stores (a difference ends the
// write); MAX, MIN, power-on and system-failure level, fade time and rate;
// the four thresholds (one the interface cannot send ends the write as
// failed); then the channel's broadcast-disable bit of values
// into configuration cell 6 as the channel holds it now (the other
// channels' bits kept), the cell written back also when the bit is already
// as wanted.
write_result write_channel(CDALIDevice& device, const MultiChannelDimmer_DeviceSettings& values,
                           const MultiChannelDimmer_DeviceSettings& known, const progress_step& step);

// The channel's broadcast-disable bit in a configuration image; none
// without the image.
std::optional<bool> broadcast_disabled(const MultiChannelDimmer_DeviceSettings& settings, unsigned channel);
void set_broadcast_disabled(MultiChannelDimmer_DeviceSettings& settings, unsigned channel, bool disabled);

// ---- what the page shows, from the channel's facts ----

// How a channel's rows are shown: by its channel number, the dimmer's
// operating variant (configuration cell 4, none while unknown) and the
// device's variant code. Channel 1 always shows levels; another channel of
// a dimmer in variant 1 shows its levels as the share of the channel pair
// ("ratio mode"), as colour temperature for variant code 2, else as colour.
// The thresholds are shown for variant 64.
struct channel_view {
    bool ratio_mode = false;
    bool thresholds_shown = false;
    bool percent_units = true;  // the ratio rows of variant code 2 are shares, no unit
    std::wstring colour_caption;
    std::array<std::wstring, 4> level_captions;  // MIN, MAX, power-on, system failure
};
channel_view view_of(unsigned channel, std::optional<uint8_t> operating_variant, int variant_code);

// The level a scene row stores: with "No dimensions" the entry as a whole
// number (255 and above as 254), else a percent clamped to 0..100 on the
// DALI curve; none for an entry that is no number (the stored level stays).
std::optional<uint8_t> scene_level_from_text(const std::wstring& text, bool no_dimensions);

}  // namespace led_dimmer
