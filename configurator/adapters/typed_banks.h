#pragma once
// Typed images of the memory banks the adapters and I/O steps edit: each is
// a bank image with its default bank number and the few accessors its users
// share. A typed memory-bank adapter over one of them edits a copy of the
// settings' bank and commits the changed cells back; the bank number it
// works on is given to the adapter and may differ from the default.

#include <array>
#include <cstdint>
#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/settings/dali2_dimmer_settings.h"

// Bank 2 of the DALI-2 LED dimmers (DALI2LedDevsetBank) and their extended
// scenes (DALI2DimmerExtendedScenesBank) are the dimmer settings' own.

// Bank 2 of DALI-2 radio gear: cells 3..9 the application settings, cell 5
// reset behaviour, cell 8 the activation after a write. Cell 3 is the audio
// source (0..4), cell 9 the output-power reduction r, cells 4..253 the path
// of the door-bell sound on the device's flash, as a text ended by a 0.
class DALI2_Radio_AppBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 2;
    static constexpr uint8_t source_cell = 3, power_reduction_cell = 9, bell_path_cell = 4, bell_path_cells = 250;
    DALI2_Radio_AppBank() : DALI2MemoryBank(default_number) {}

    // The source's text; empty when cell 3 is absent or above 4.
    void source_mode_text(std::wstring& out) const;
    // P = 20 e^(-r/10) W with the prefix that fits ("20.0W", "995.7mW").
    void power_limit_text(std::wstring& out) const;
    // The path location's first cell is present and its text ends inside it.
    bool has_bell_path() const;
    // The stored path is one of the four bell sounds (exactly, letter case too).
    bool has_known_bell_sound() const;
    // Its index 0..3; 0 as well for a path that is none of them.
    int bell_sound_index() const;
    // Bell sound 0..3 into the path location (the cells after its end
    // stay); another index writes nothing.
    void set_bell_sound(uint8_t index);

private:
    std::string bell_path() const;
};

// Bank 2 of DT6 dim-to-warm gear; its curve tables (banks 3 and 5) have the
// same layout.
class DT6Vor2EzirBank2 : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 2;
    static constexpr uint8_t first_table_cell = 3;
    static constexpr uint8_t table_cells = 64;
    DT6Vor2EzirBank2() : DALI2MemoryBank(default_number) {}
    // The 64 table cells 3..66 are all present.
    bool has_complete_table() const { return has_values(first_table_cell, table_cells); }
};

// General settings of the DALI-2 sequencer, bank 3: cells 3..6 the listen
// addresses, 7..10 option bytes, 11 the power-up delay (bits 0..6) and its
// enable (bit 7), 12 a start value 0..3, 13..17 settings of later firmware.
class D2Seq_CommonBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 3;
    D2Seq_CommonBank() : DALI2MemoryBank(default_number) {}
};

// One sequence of the DALI-2 sequencer, banks 4..7 (bank 4 + sequence):
// cell 3 the destination, cell 7 the sequence type (the sequence is defined
// when it is present), the data from cell 8 in 5-byte records.
class D2Seq_SequenceBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 4;
    static constexpr uint8_t type_cell = 7;
    D2Seq_SequenceBank() : DALI2MemoryBank(default_number) {}
    uint8_t sequence_type() const { return cells[type_cell].value_or(0); }
    bool has_sequence_type() const { return cells[type_cell].has_value(); }
    // (cell 0 - 7) / 5 in 8-bit arithmetic; 20 without cell 0.
    uint8_t record_capacity() const;
};

// The EnOcean receiver bank 8 of the ZR multi-controller: four learn records
// of 6 cells from cell 3, each the transmitter's identifier (4 cells,
// big-endian), the button, and the learn status (1 idle, 0 learning).
// Record indexes of 4 and more read as 0 or absent and are never written.
class EnOcean_Bank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 8;
    static constexpr uint8_t records = 4;
    static constexpr uint8_t record_size = 6;
    EnOcean_Bank() : DALI2MemoryBank(default_number) {}
    explicit EnOcean_Bank(const base_memory_bank& other) { base_memory_bank::operator=(other); }

    // 3 + 6 x index; 3 for an index of 4 or more.
    uint8_t get_record_offset(uint8_t index) const;
    uint32_t get_transmitter_id(uint8_t index) const;
    void set_transmitter_id(uint8_t index, uint32_t id);
    optional_byte get_button(uint8_t index) const;
    void set_button(uint8_t index, uint8_t button);
    // learning true stores 0, false 1.
    void set_learn_flag(uint8_t index, bool learning);
    void invalidate_learn_flag(uint8_t index);
    void invalidate_all_learn_flags();
    // Identifier and button present.
    bool is_record_complete(uint8_t index) const;
    bool are_all_records_complete() const;
};

// The coordinates bank of a clock: latitude in cells 12..15, longitude in
// 16..19, millionths of a degree as signed big-endian values; then the table
// of astronomical times from cell 32.
class clock_coordinates_bank : public DALI2MemoryBank {
public:
    static constexpr uint8_t latitude_cell = 12;
    static constexpr uint8_t longitude_cell = 16;
    static constexpr uint8_t astro_table_cell = 32;

    explicit clock_coordinates_bank(uint8_t number, uint8_t astro_table_length)
        : DALI2MemoryBank(number), astro_table_length_(astro_table_length)
    {
    }
    // Degrees x 1e6 truncated toward zero, signed, highest byte first; a
    // product a rounding error below a whole millionth counts as that one
    // (16.37 gives 16,370,000, not 16,369,999).
    void set_latitude(const double& degrees);
    void set_longitude(const double& degrees);
    // Both values present and not the "no coordinates" marker (all ones).
    bool has_coordinates() const;
    double latitude() const;
    double longitude() const;
    // Members of the bank: the table's length is the device's (74 cells on
    // the time switch, 48 on the sequencer), which the bank knows.
    bool astro_table_present() const { return has_values(astro_table_cell, astro_table_length_); }
    bank_location astro_table_location() const { return {bank_number(), astro_table_cell, astro_table_length_}; }
    // The checksum the device keeps in cells 20..21: the 16-bit one's-complement
    // sum (not inverted) of the astro table read as little-endian words, absent
    // cells counting as 0; over the table this bank holds (see the clock classes).
    uint16_t get_astro_checksum() const;

private:
    uint8_t astro_table_length_;
};

// Coordinates of the power-supply clock (product 461), bank 5, astro table
// cells 32..105: on this device the polar-period records belong to the
// table, to its present test and to its checksum (see the clock layouts in
// clock_schedule_io.cpp); the sequencer's table is the month records only.
class DALI2_PSRTC_CommonBank : public clock_coordinates_bank {
public:
    static constexpr uint8_t default_number = 5;
    DALI2_PSRTC_CommonBank() : clock_coordinates_bank(default_number, 74) {}
    bool has_astro_table() const { return astro_table_present(); }
    // The sun table, the polar records and the checksum for the current
    // year from the bank's coordinates and the UTC offset in whole hours, by
    // the clocks' one builder (the adapters' services; nothing while they
    // are unfilled).
    void build_astro_data(int8_t utc_offset_hours);
};

// Coordinates of the DALI-1 real-time clock (products 328, 338); the bank
// really used is the one work-bank cell 29 names.
class DALIRTC_CommonBank : public clock_coordinates_bank {
public:
    static constexpr uint8_t default_number = 6;
    DALIRTC_CommonBank() : clock_coordinates_bank(default_number, 74) {}
    // The sun tables (cells 32..105) from the bank's coordinates for the
    // current year and the UTC offset in whole hours, by the clocks' one
    // builder (the adapters' services; nothing while they are unfilled).
    void update_astro_table(int utc_offset_hours);
};

// Date and time of the power-supply clock: cells 15..20 year - 2000, month,
// day, hour, minute, second; cell 23 the time zone.
class DALI2_PSRTC_DatetimeBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 4;
    DALI2_PSRTC_DatetimeBank() : DALI2MemoryBank(default_number) {}
};

// The macro storage of the power-supply clock: the entries' parameter
// bytes from cell 3 on.
class DALI2_PSRTC_MacroBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 3;
    DALI2_PSRTC_MacroBank() : DALI2MemoryBank(default_number) {}
};

// The first of the power-supply clock's 32 schedule banks (6..37, one
// entry each).
class DALI2_PSRTC_ScheduleBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 6;
    DALI2_PSRTC_ScheduleBank() : DALI2MemoryBank(default_number) {}
};

// The work bank of the DALI-1 real-time clock: cell 23 the time zone, cell
// 29 the number of its coordinates bank.
class DALIRTC_WorkBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 3;
    static constexpr uint8_t common_bank_cell = 29;
    DALIRTC_WorkBank() : DALI2MemoryBank(default_number) {}
    // Cell 29 when present, else 0xFF.
    int get_common_bank_number() const { return cells[common_bank_cell].value_or(0xFF); }
    uint8_t get_location_bank() const { return cells[common_bank_cell].value_or(0xFF); }
};

// The scheduler bank of the DALI-1 real-time clock: cell 0 its last
// accessible location, cell 3 the size of an entry, entry i from cell
// 4 + i * size; (cell 0 - 3) / size entries.
class DALIRTC_SchedulerBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 4;
    DALIRTC_SchedulerBank() : DALI2MemoryBank(default_number) {}
    // Entry index (taken as a byte) of a scheduler bank image: its first six
    // bytes when the image holds the whole entry, else six zero bytes; an
    // hour above 23 or a minute above 59 reads as 00:00.
    static std::array<uint8_t, 6> get_entry(const base_memory_bank& bank, unsigned index);
    std::array<uint8_t, 6> get_entry(unsigned index) const { return get_entry(*this, index); }
    // Writes the six bytes of an entry into slot index (cells marked
    // present) when the index is below the image's entry count; nothing
    // otherwise. Cells of a slot past its sixth byte are left as they are:
    // nothing reads them.
    static void set_entry(base_memory_bank& bank, unsigned index, const std::array<uint8_t, 6>& entry);
    // The entries a scheduler bank image holds: (cell 0 − 3) / entry size
    // (cell 3); 0 when either is absent, the size is 0 or cell 0 is below 3.
    static unsigned job_count(const base_memory_bank& bank);
};

namespace dali2_rtc_sequencer {
// Date and time of the clock sequencer (product 474), laid out as the
// power-supply clock's.
class DatetimeBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 7;
    DatetimeBank() : DALI2MemoryBank(default_number) {}
};
// Coordinates of the clock sequencer, bank 8, astro table cells 32..79.
class CommonBank : public clock_coordinates_bank {
public:
    static constexpr uint8_t default_number = 8;
    CommonBank() : clock_coordinates_bank(default_number, 48) {}
    bool has_astro_table() const { return astro_table_present(); }
    // As the time switch's, for the sequencer's layout.
    void build_astro_data(int8_t utc_offset_hours);
};
}  // namespace dali2_rtc_sequencer
