#pragma once
// The schedules, timer jobs and astro data of the DALI-2 time switches (the
// power-supply clock, 461, and the clock sequencer, 474).
//
//                         power-supply clock     clock sequencer
//   macro storage         bank 3                 banks 3..6, one 1008-byte space
//   date-time bank        4                      7
//   common bank           5                      8
//   schedule banks        6..37                  9..40
//   entry block           cells 3..33            cells 3..35
//
// Common bank: 12..15 latitude, 16..19 longitude (0xFFFFFFFF: none),
// 20..21 astro-table checksum (LE), 22..23 system state word (LE), 32..105
// the astro table (twelve month records 32..79, two polar-period records
// 80..92, 93..105); the clock sequencer's checksum covers 32..79 only and its
// cells 106, 107 go with every astro-data write.
// Schedule bank: 14 entry flags (in use with bit 6 or 7), 4 macro code,
// 5 bit 5: the entry has macro data, 8 (power-supply clock) macro offset into
// bank 3 (data from cell offset + 3), 7..8 (sequencer) LE macro address.
//
// The system state word is what the settings last wrote (parameter cells
// 39..40, LE); while the device's word equals it, schedule reads and timer
// job writes move only what may have changed.

#include <array>
#include <cstdint>

#include "configurator/io/device_description_io.h"
#include "configurator/model/dali_device.h"

class BaseDALI2ControlDeviceSettings;

struct clock_schedule_layout {
    int32_t product;
    uint8_t first_macro_bank, last_macro_bank;
    uint8_t datetime_bank, common_bank;
    uint8_t first_schedule, last_schedule;
    uint8_t entry_cells;      // from cell 3
    uint8_t checksum_last;    // the astro-table cells the checksum covers: 32..checksum_last
    bool cells_106_107;
};
const clock_schedule_layout* find_clock_schedule_layout(int32_t product);

inline constexpr unsigned clock_system_state_parameter = 39;

// Macro data bytes of a schedule entry's macro code: -2 no macro data, -1 a
// free-form record list (code 5), 0 a kind outside 1..30, else its length.
int rtc_macro_data_size(uint8_t code);
// The command kind of a schedule entry's macro code, 0 for a code outside
// the table (codes 8, 9, 11 and 12 keep no bytes and have no kind here).
int rtc_macro_kind(uint8_t code);

// [address, address + length) of the sequencer's macro space as up to four
// {bank, first cell, count} chunks; unused ones {0xFF, 0xFF, 0}, all of them
// when the range passes the space's end (1008).
std::array<bank_location, 4> macro_address_to_bank_chunks(uint16_t address, uint16_t length);

// The checksum of the astro table as the settings keep it (cells 20..21):
// cells 32..checksum_last, absent ones as 0. The layout says where the
// table ends, which differs between the clocks (105 with the polar records
// on the power-supply clock, the month records only on the sequencer).
uint16_t astro_table_checksum(const base_memory_bank& common, const clock_schedule_layout& layout);

// Parameter cells 39..40 present and equal to the common bank's cells 22..23,
// both banks held by the settings.
bool clock_system_state_current(const BaseDALI2ControlDeviceSettings& settings, const clock_schedule_layout& layout);
// A new random system state into the common bank's cells 22..23 and the
// parameter cells 39..40; the value drawn.
uint16_t renew_clock_system_state(BaseDALI2ControlDeviceSettings& settings, const clock_schedule_layout& layout);
// Some schedule entry has macro data (bit 5 of cell 5 and a code with data).
bool clock_macros_used(const BaseDALI2ControlDeviceSettings& settings, const clock_schedule_layout& layout);
// The schedule banks held whose cell 14 is held with bit 6 (in use); an
// entry enabled (bit 7) but not in use does not count.
uint8_t clock_schedules_in_use(const BaseDALI2ControlDeviceSettings& settings, const clock_schedule_layout& layout);
// Some schedule bank held has cell 14 held with a time type (bits 0..2)
// of 1..4, a time relative to sunrise or sunset.
bool clock_astro_time_used(const BaseDALI2ControlDeviceSettings& settings, const clock_schedule_layout& layout);

// "Reading schedules": full reads every entry in use, incremental only the
// flags of entries known in use, then the macro data of the entries.
io_results_t read_clock_schedules_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, bool full_read);
// "Writing timer jobs" (page settings; the device's settings are the
// reference of a partial write): 1, 5, 8 without a reference of the family.
io_results_t write_clock_timer_jobs_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& page);
// "Writing astro data": a new system state, the coordinates and, unless the
// device's settings hold the same checksum, the astro table.
io_results_t write_clock_astro_data_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& page);

// The free-form record list of a power-supply clock's macro at offset m (from
// cell m + 3 of bank 3), and of a clock sequencer's at macro address a.
bool read_udf_macro_records(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, uint8_t macro_offset);
namespace dali2_rtc_sequencer {
bool read_udf_macro(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, uint16_t macro_address);
}
