#pragma once
// What every page of plain DALI gear reads and writes of the IEC 62386-102
// variables: groups, the 16 scene levels, MAX, MIN, power-on and
// system-failure levels, fade time and fade rate, each group of values
// under its own validity bit of the settings. The routines run on a page's
// worker with the bus's I/O token held; they address the device through the
// own-address placeholder and send each query with three attempts.
//
// Also the texts of the level and fade rows and the parse of a level entry,
// shared by the pages that show these rows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class BaseClass0_DeviceSettings;
class CDALIDevice;

namespace gear_levels {

// Validity masks of BaseClass0_DeviceSettings (bit n of the settings is 1 << n).
inline constexpr uint32_t identification_valid = 1u << 0;
inline constexpr uint32_t groups_valid = 1u << 1;
inline constexpr uint32_t scenes_valid = 1u << 2;
inline constexpr uint32_t max_level_valid = 1u << 3;
inline constexpr uint32_t min_level_valid = 1u << 4;
inline constexpr uint32_t power_on_level_valid = 1u << 5;
inline constexpr uint32_t system_failure_level_valid = 1u << 6;
inline constexpr uint32_t fade_time_valid = 1u << 7;
inline constexpr uint32_t fade_rate_valid = 1u << 8;
inline constexpr uint32_t channel_mode_valid = 1u << 9;
// Groups to channel mode: what a read of the levels fills.
inline constexpr uint32_t level_values_valid = 0x3FE;

// Gear that keeps no groups, scenes or levels of its own.
inline constexpr int32_t no_levels_type = 346;

using progress_step = std::function<void()>;

// One query to the device with three attempts; none when no answer came or
// the bus reported an error. A user abort passes through.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode);
// The same query sent once (the pages' polls).
std::optional<uint8_t> query_once(CDALIDevice& device, uint8_t opcode);
// The queries of this thread since the last reset whose interface failed
// (no answer byte, yet neither "no answer" nor a framing error: a time-out,
// a port that is not open, a bus fault the interface reported).
int interface_failures();
void reset_interface_failures();

// Groups, scenes, the actual level (into the device model), the four levels
// and the fades, each group of values into the settings with its validity
// set, or its validity cleared when its query failed; the read goes on with
// the next group. 1 when every query was answered, else 0. Gear of
// no_levels_type gets its validities from the groups to the fade rate
// cleared, nothing is sent and the answer is 1 (no query failed).
// after_actual_level, when given, runs right after the actual level was
// asked (a page's own query that belongs there), before the four levels.
// With groups_fail_read false, unanswered group queries only clear the
// groups' validity and do not make the answer 0.
int read_gear_basics(CDALIDevice& device, BaseClass0_DeviceSettings& settings, const progress_step& step,
                     const std::function<void()>& after_actual_level = {}, bool groups_fail_read = true);

// Memory bank 4, location 7 of the device (the channel mode of two-unit
// gear); none without an answer.
std::optional<uint8_t> read_channel_mode(CDALIDevice& device);

// The scenes of values (255: REMOVE FROM SCENE, else STORE THE DTR AS
// SCENE), then every scene asked back. A differing answer is taken into
// values and ends the write with false (mismatch_scene tells which).
struct scene_write_result {
    bool ok = true;
    int mismatch_scene = -1;
};
scene_write_result write_scenes_verified(CDALIDevice& device, BaseClass0_DeviceSettings& values,
                                         const progress_step& step);

// MAX, MIN, power-on and system-failure levels, fade time and fade rate, in
// this order, each only when known is valid for it. Fade time and rate go
// out limited to 15; a fade rate of 0 (not a rate the gear takes) goes out
// as 1.
void write_gear_parameters(CDALIDevice& device, const BaseClass0_DeviceSettings& values,
                           const BaseClass0_DeviceSettings& known, const progress_step& step);

// The byte a fade rate is stored with.
uint8_t fade_rate_to_store(uint8_t rate);

// ---- texts of the rows ----

// A level slider's text: "MASK" at 255; in ratio mode "%.1f / %.1f" of the
// two channels' shares; else the percent on the DALI curve with three
// decimals below 2 % and two from 2 %.
std::wstring level_text(int position, bool ratio_mode);
// "no fade" for 0, else the fade time in seconds "%.1f".
std::wstring fade_time_text(int position);
// "not app" for 0, else the fade rate in steps per second "%.1f".
std::wstring fade_rate_text(int position);
// The ON or OFF delay of gear whose fade rows are delays: the text and its
// unit ("s" or "min"); fine tells the gear with the fine table.
std::wstring delay_text(int position, bool fine, std::wstring& unit);

// What a level entry is: a percentage on the DALI curve (its level limited
// to 0..254, or, percent_in_range, none when the level lies outside), the
// second channel's share of a channel pair in percent, or the level itself.
enum class level_entry_kind { percent, percent_in_range, share, level };

// The slider position for a level entry: the whole text must be a number
// (point as decimal separator); a share * 254 / 100 rounded, a level rounded,
// a percentage the level of that percent on the DALI curve; none for text
// that is not a number or a position outside 0..254.
std::optional<int> level_entry_position(const std::wstring& text, level_entry_kind kind);
// The same with a ratio-mode entry read as a share.
std::optional<int> level_entry_position(const std::wstring& text, bool ratio_mode);

// Scenes in whole percent: the text of a level ("%.0f" of its percent) and
// the level of a whole percentage, limited to 0..100 (0 gives level 0, any
// other on the DALI curve, limited to 0..254).
std::wstring whole_percent_text(uint8_t level);
uint8_t whole_percent_to_level(long percent);

}  // namespace gear_levels
