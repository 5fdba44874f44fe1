#pragma once
// The schedule entries of the two DALI-2 time switches: the astro time switch
// (product 461) and the clock sequencer (474). Both keep 32 entries, one per
// schedule bank, with the same cell layout; they differ in their bank numbers
// and in where an entry's macro bytes live. clock_traits holds those
// differences, so the lists, the entry editor and the macro store are
// written once.
//
// Schedule bank cells: 3 destination address byte | 4 command code | 5 flags
// (bit 5 macro bytes in the macro storage, bit 6 DALI command, bit 7 fade
// time in bits 0..3) | 8 (time switch) or 7..8 LE (sequencer) macro offset |
// 9 control address byte | 10..11 scenes that enable, 12..13 scenes that
// disable the entry | 14 bit 7 enabled, bit 6 in use, bits 0..2 time type |
// 15 weekdays | 16..17 months | 18..21 days | 22..25 hours | 26..33 minutes
// | sequencer: 34 inputs T1..T4 (bits 0..3), bit 7 started by a scene,
// 35 the starting scene's command byte (16 + n).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/static_tables.h"

class BaseDeviceSettings;
class BaseDALI2ControlDeviceSettings;

struct clock_traits {
    int32_t product;
    std::string_view settings_class;
    uint8_t datetime_bank;
    uint8_t common_bank;
    uint8_t first_schedule;
    uint8_t last_schedule;
    uint8_t last_entry_cell;  // 33 or 35
    uint8_t last_cleared_cell;  // Delete empties cells 3..this: 33 or 42
    uint8_t first_macro_bank;
    uint8_t last_macro_bank;
    uint8_t offset_width;     // 1: cell 8 relative to macro-bank cell 3; 2: cells 7..8 into the space
    bool sequencer;

    unsigned macro_cells() const { return 252u * (last_macro_bank - first_macro_bank + 1u); }
    unsigned entry_number(uint8_t bank) const { return bank - first_schedule + 1u; }
};
extern const clock_traits psrtc_clock;   // 461
extern const clock_traits rtcseq_clock;  // 474

// The settings when they are the clock's class, else null.
BaseDALI2ControlDeviceSettings* clock_settings_of(const clock_traits& traits, BaseDeviceSettings* settings);
const clock_traits* find_clock_traits(int32_t product);

namespace schedule_cell {
inline constexpr uint8_t destination = 3, code = 4, flags = 5, control = 9, enable_scenes = 10, disable_scenes = 12,
                         status = 14, weekdays = 15, months = 16, days = 18, hours = 22, minutes = 26, inputs = 34,
                         start_scene = 35;
inline constexpr uint8_t enabled_bit = 0x80, in_use_bit = 0x40, time_type_mask = 0x07;
inline constexpr uint8_t macro_flag = 0x20, dali_flag = 0x40;
}  // namespace schedule_cell

// Bit 6 or 7 of cell 14: the entry is taken (not offered by Add).
bool schedule_occupied(const base_memory_bank& entry);
bool schedule_in_use(const base_memory_bank& entry);
bool schedule_enabled(const base_memory_bank& entry);

// ---- queries over the settings' schedule banks ----
uint8_t count_used_schedules(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s);
// Some entry switches by sunrise or sunset (time type 1..4).
bool uses_astro_time(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s);
// Some entry keeps bytes in the macro storage.
bool uses_macros(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s);
// The first bank that no entry occupies (a bank the settings lack counts as
// free); none when all 32 are taken.
std::optional<uint8_t> first_free_schedule(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s);

// ---- system-state token (common-bank cells 22..23, parameter cells 39..40) ----
bool system_state_differs(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s);
// A new random token into both places; the drawn value.
uint16_t renew_system_state(const clock_traits& t, BaseDALI2ControlDeviceSettings& s);

// The astro checksum: one's-complement sum of the bytes as little-endian
// 16-bit words, carries folded, no final inversion.
uint16_t astro_checksum(const std::vector<uint8_t>& bytes);
// The clock's coordinates in any bank image: degrees as millionths,
// truncated toward zero, signed and big-endian into cells 12..15 (latitude)
// or 16..19 (longitude), all four present.
void set_latitude(base_memory_bank& bank, double degrees);
void set_longitude(base_memory_bank& bank, double degrees);

// ---- command model ----
// Kind of a macro code (0: none); codes 8, 11 give 29 and 9, 12 give 30
// only when with_scene_kinds is set (they keep no bytes in the storage).
int macro_kind_of_code(uint8_t code, bool with_scene_kinds = false);
// Bytes a kind keeps in the macro storage: -1 a list of 5-byte records, 0
// none; 0 outside 1..30.
int macro_kind_length(int kind);
bool macro_code_uses_macro_space(uint8_t code);
// {rest, head}: head goes into the macro storage.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> split_parameter_bytes(const command_data& command);

// {number, kind}: kind 0 none, 1 broadcast, 2 group, 3 short address.
// A short address outside 0..63 (none picked) has no byte: never broadcast
// in its place.
std::optional<uint8_t> destination_to_address_byte(const destination_row_value& d);
destination_row_value address_byte_to_destination(uint8_t byte);

// The commands the edit dialogs offer: the sequencer's list, and the time
// switch's, which offers the same commands.
std::vector<command_choice> get_rtcseq_command_options();
std::vector<command_choice> get_psrtc_command_options();
// The schedule entry editor's commands of the power supply with clock.
inline std::vector<command_choice> schedule_command_descriptors() { return get_psrtc_command_options(); }

// ---- entry accessors ----
uint16_t get_entry_macro_offset(const clock_traits& t, const base_memory_bank& entry);
// Whether the entry holds its macro offset (cell 8, or cells 7..8).
bool has_entry_macro_offset(const clock_traits& t, const base_memory_bank& entry);
void set_entry_macro_offset(const clock_traits& t, base_memory_bank& entry, uint16_t offset);
// Cells 26..33 little-endian when all eight are present, else 0.
uint64_t get_entry_minute_mask(const base_memory_bank& entry);
// The entry's destination address byte (cell 3) into out[0]; 0 when absent.
void get_entry_address_bytes(const base_memory_bank& entry, uint8_t* out);
uint32_t get_entry_u32(const base_memory_bank& entry, uint8_t cell);  // absent cells count as 0
uint16_t get_entry_u16(const base_memory_bank& entry, uint8_t cell);  // absent cells count as 0
// The little-endian mask of `count` cells (up to 8) from `cell`, an absent
// cell counting as 0 and the present ones kept.
uint64_t get_entry_mask(const base_memory_bank& entry, uint8_t cell, unsigned count);
// The same mask when all `count` cells are present, else 0.
uint64_t get_entry_whole_mask(const base_memory_bank& entry, uint8_t cell, unsigned count);
void set_entry_enabled(base_memory_bank& entry, bool on);
void set_entry_used(base_memory_bank& entry, bool on);
// The sequencer's defaults of a new entry (cells 3..35, not in use).
void reset_schedule_to_defaults(const clock_traits& t, base_memory_bank& entry);

namespace dali2_rtc_sequencer {
// A schedule bank of the clock sequencer (9..40; bank 9 is entry 1).
class ScheduleBank : public DALI2MemoryBank {
public:
    explicit ScheduleBank(uint8_t number) : DALI2MemoryBank(number) {}
    // The defaults of a new entry into cells 3..35, each marked present.
    void reset_to_defaults() { reset_schedule_to_defaults(rtcseq_clock, *this); }
};
}  // namespace dali2_rtc_sequencer

// ---- texts ----
std::vector<int> list_set_bits(uint64_t mask, unsigned first, unsigned end, int base);
// The same over the 64-bit mask high:low and the bit range [first, end).
std::vector<int> list_set_bits(uint32_t low, uint32_t high, std::pair<uint32_t, uint32_t> range, int base);
std::vector<int> list_set_bits_small(uint32_t low, uint32_t high, uint8_t first, uint8_t end, int base);
std::wstring join_numbers_text(const std::vector<int>& numbers);
std::wstring format_time_type_text(uint8_t type);
std::wstring format_weekday_text(uint8_t mask);
std::wstring format_month_list_text(uint16_t mask);
std::wstring format_day_list_text(uint32_t mask);
std::wstring format_hour_list_text(uint32_t mask);
std::wstring format_minute_list_text(uint64_t mask);
std::wstring format_scene_list_text(uint16_t mask);
std::wstring format_input_list_text(uint8_t inputs);
std::wstring format_start_scene_text(uint8_t command);
std::wstring format_schedule_command_text(uint8_t code, uint8_t flags);
std::wstring format_address_text(uint8_t byte);
// The offset choices of the sun-event entries: 0..23 hours (text 1419
// "%u Std.") and 0..59 minutes (text 1420 "%u Min."), value = the number.
struct number_choice {
    std::wstring text;
    int value;
};
std::vector<number_choice> make_hour_choices();
std::vector<number_choice> make_minute_choices();
