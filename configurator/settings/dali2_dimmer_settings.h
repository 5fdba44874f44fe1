#pragma once
// Settings of the maker's DALI-2 LED dimmers (one to four output channels,
// each channel a logical gear unit with its own short address). Besides the
// DALI-2 part (parameter cells, banks 0 and 1) the dimmer keeps the maker's
// banks as members: 2 the device settings, 3 the colour-dimming table, 5
// the dim-to-warm table, 9 the channel calibration, 10 the extended scenes,
// 11 the analogue output configuration; and, when its channels work as
// switching or colour gear, the device-type-7 and -8 extension settings.
//
// Parameter cells (the DALI-2 gear layout): 0..3 group mask; 4 operating
// mode; 5 physical minimum; 6 MIN LEVEL; 7 MAX LEVEL; 8 fade byte; 9 POWER
// ON LEVEL; 10 SYSTEM FAILURE LEVEL; 11..14 the power at 100 % in mW; 15
// extended fade time; 30..45 scenes; 46..53 the device-type-6 answers
// (dimming curve, features, gear type, failure status, minimum fast fade
// time, fast fade time, possible operating modes, operating mode); 256..259
// the group mask before the last set_groups; 260 the extended-scenes switch
// (1 on, 0 off). Files written before the saved mask moved to 256 hold it in
// cells 12..15, over the power value; they are read as they are.
//
// Record in the network file, after the DALI-2 part (little-endian),
// version 8:
//   uint32 version | bank 2 | bank 3 | bank 5 | bank 9 |
//   uint32 1 + the DT8 record, or uint32 0 | uint32 1 + the DT7 record, or
//   uint32 0 | bank 10 | bank 11
// Older versions hold: bank 2; bank 3 (from 2); bank 5 (from 3); bank 9
// (from 4); the DT8 flag (from 5); the DT7 flag (from 6); bank 10 (from 7).
// Before version 6 the switching thresholds were kept in cells 54..57; they
// become the DT7 settings when the record is read.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/settings/dali2_device_settings.h"

class CDALIDevice;
class DT7_DeviceSettings;
class DALIDT8_DeviceSettings;

// Bank 0 of a dimmer: the DALI-2 header and the maker's cells (140 product
// code, 165 channel count, 166 supported modes, 167 current mode, 177..184
// PWM range and per-frequency minima; 169 the phase-cut edges the driver
// offers, bit 0 leading and bit 1 trailing edge).
class DALI2LedDimmerBank0 : public DALI2Bank0 {
public:
    DALI2LedDimmerBank0() = default;
    explicit DALI2LedDimmerBank0(const DALI2MemoryBank& other) { DALI2MemoryBank::operator=(other); }
    static constexpr uint8_t channel_count_cell = 165;
    static constexpr uint8_t product_code_cell = 140;
    static constexpr uint8_t supported_modes_cell = 166;
    static constexpr uint8_t edge_modes_cell = 169;
    // Bit 7 the range is valid; bits 4-6 the first, bits 0-2 the last index.
    static constexpr uint8_t pwm_range_cell = 177;
};

#define DALI_DIMMER_BANK(cls, number)                       \
    class cls : public DALI2MemoryBank {                    \
    public:                                                 \
        static constexpr uint8_t bank = number;             \
        cls() : DALI2MemoryBank(number) {}                  \
    };
DALI_DIMMER_BANK(DALI2ColorDimBank, 3)
DALI_DIMMER_BANK(DALI2Vor2EzirBank, 5)
DALI_DIMMER_BANK(DALI2LEDCalibrationBank, 9)
#undef DALI_DIMMER_BANK

// One analogue output channel: its voltage, its current and whether it runs
// at constant voltage (else constant current).
struct analog_channel_config {
    double voltage_v = 0;
    double current_a = 0;
    bool constant_voltage = false;
};

// The first cell of a channel (0 or 1) in bank 11.
constexpr unsigned analog_channel_base(uint8_t channel) { return 16u * channel + 3; }

// Bank 11 of the analogue dimmers, channel k from cell b = 16k + 3: b the
// current in 10 mA steps, b + 1 the voltage in 0.25 V steps, b + 2 the mode
// byte (bit 7 constant voltage).
class DALI2_AnalogDimmerConfig_Bank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank = 11;
    DALI2_AnalogDimmerConfig_Bank() : DALI2MemoryBank(bank) {}
    // All three cells of the channel are present (never for channel 2 and above).
    bool has_channel_config(uint8_t channel) const;
    // Absent cells read as 0; channel 2 and above give {0, 0, constant current}.
    analog_channel_config get_channel_config(uint8_t channel) const;
};

// Bank 2, the driver's own operating parameters:
//    4  maker operating mode 144..150 (absent counts as 144): 145 switching
//       (device type 7), 146 colour temperature (8), 150 phase cut (4),
//       the others plain LED channels (6)
//    5  channel enable mask, bit n channel n
//    6  broadcast-ignore mask, bit n channel n
//    7  behaviour at a DALI RESET (bit 7 ignore, bit 6 user defaults, bits
//       0-5 the groups of values outside its scope)
//    8  phase-cut edge, bits 0-1: 1 leading, 2 trailing (bits 2-7 kept)
//   12  PWM frequency index (255 automatic where the driver offers it)
//   13  colour temperature step size 1..255
//   14  output mode: 0 all channels normalised, 1 RGB normalised and W not
//       restricted, 2 none restricted
//   16  digital dimming at low levels (extended models)
//   17 + 2n, 18 + 2n  PWM user calibration of channel n (0..3)
//   25 + n  output calibration at the physical minimum of channel n (0..7)
//   33 + n  short-address byte of channel n (0..7): 2a + 1, 0xFF none
// Other cells are carried as they were read.
class DALI2LedDevsetBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank = 2;
    static constexpr uint8_t default_number = bank;
    static constexpr uint8_t mode_cell = 4, channel_mask_cell = 5, broadcast_ignore_cell = 6, reset_cell = 7,
                             edge_mode_cell = 8, pwm_frequency_cell = 12, tc_step_size_cell = 13,
                             output_mode_cell = 14, low_level_dimming_cell = 16, pwm_calibration_cell = 17,
                             minimum_calibration_cell = 25, channel_address_cell = 33;
    static constexpr uint8_t channels = 8;
    static constexpr uint8_t first_mode = 144, last_mode = 150;
    static constexpr uint8_t no_address = 255;

    DALI2LedDevsetBank() : DALI2MemoryBank(default_number) {}
    // The outputs enabled in cell 5 (0 when absent).
    unsigned enabled_output_count() const;
    // Cell 4, 144 when absent.
    uint8_t maker_mode() const { return cells[mode_cell].value_or(first_mode); }

    // The short address of channel n: 255 for a cell holding 0xFF and for
    // n > 7; an absent cell reads as address 0.
    uint8_t get_channel_address(unsigned channel) const;
    // Address 255 stores 0xFF; ignored for n > 7.
    void set_channel_address(unsigned channel, uint8_t address);
    // Bit n of cell 5; false when the cell is absent or n > 7.
    bool is_channel_enabled(unsigned channel) const;
    void set_channel_mask(uint8_t mask) { cells[channel_mask_cell] = mask; }
    // The lowest enabled channel whose address cell holds the address byte
    // given; -1 without cell 5 or without such a channel.
    int find_channel_by_address(uint8_t address_byte) const;
    // The address byte frames use for channel n: 2a, or 254 (broadcast)
    // for a channel without an address of its own.
    uint8_t channel_frame_address(unsigned channel) const;
    // Whether the driver lets mode 144..150 be set (bank 0 cell 166).
    static bool supports_maker_mode(const base_memory_bank& bank0, uint8_t mode);
};

// Bank 10: the extended function of each scene, run when the scene is
// recalled. Record s (cells 3 + 5s .. 7 + 5s):
//   byte 0  bits 7..5 mode (0 off), bit 4 byte 1 holds values, bits 3..0 mode value
//   byte 1  bits 7..4 extra value high, bits 3..0 extra value low
//   byte 2  start delay, byte 3 hold time, byte 4 repeat time (durations
//           coded as (m << min(e, 14)) x 0.1 s, e the high and m the low
//           nibble; 0 = not used for the hold and repeat times)
// Scene numbers count modulo 16. Getters give no value for an absent cell;
// setters make the cell present and keep the bits they do not own.
class DALI2DimmerExtendedScenesBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank = 10;
    static constexpr uint8_t first_record_cell = 3;
    static constexpr uint8_t record_size = 5;
    static constexpr uint8_t last_cell = first_record_cell + 16 * record_size - 1;  // 82
    static_assert(last_cell == 82);

    DALI2DimmerExtendedScenesBank() : DALI2MemoryBank(bank) {}
    explicit DALI2DimmerExtendedScenesBank(const base_memory_bank& other) { base_memory_bank::operator=(other); }

    bool has_record(uint8_t scene) const;
    // Cells 3..82 all present and some record's mode is not 0.
    bool any_scene_enabled() const;

    optional_byte get_mode(uint8_t scene) const;
    // Mode 0 clears the whole byte 0 (flag and mode value too).
    void set_mode(uint8_t scene, uint8_t mode);
    optional_byte get_mode_value(uint8_t scene) const;
    void set_mode_value(uint8_t scene, uint8_t value);
    std::optional<bool> get_extra_flag(uint8_t scene) const;
    void set_extra_flag(uint8_t scene, bool on);
    optional_byte get_extra_low(uint8_t scene) const;
    void set_extra_low(uint8_t scene, uint8_t value);
    optional_byte get_extra_high(uint8_t scene) const;
    void set_extra_high(uint8_t scene, uint8_t value);

    optional_byte get_start_delay_raw(uint8_t scene) const { return cells[cell(scene, 2)]; }
    void set_start_delay_raw(uint8_t scene, uint8_t code) { cells[cell(scene, 2)] = code; }
    optional_byte get_hold_time_raw(uint8_t scene) const { return cells[cell(scene, 3)]; }
    void set_hold_time_raw(uint8_t scene, uint8_t code) { cells[cell(scene, 3)] = code; }
    optional_byte get_repeat_time_raw(uint8_t scene) const { return cells[cell(scene, 4)]; }
    void set_repeat_time_raw(uint8_t scene, uint8_t code) { cells[cell(scene, 4)] = code; }
    // Seconds; an absent cell gives 0.
    double get_start_delay(uint8_t scene) const;
    void set_start_delay(uint8_t scene, double seconds);
    double get_hold_time(uint8_t scene) const;
    void set_hold_time(uint8_t scene, double seconds);
    double get_repeat_time(uint8_t scene) const;
    void set_repeat_time(uint8_t scene, double seconds);

    // Cell 0 = 82, cell 1 = 0, cell 2 = 255, the records 0.
    void fill_defaults();

    static constexpr uint8_t cell(uint8_t scene, uint8_t byte)
    {
        return static_cast<uint8_t>(first_record_cell + (scene & 15) * record_size + byte);
    }

private:
    optional_byte bits(uint8_t scene, uint8_t byte, uint8_t shift, uint8_t mask) const;
    void set_bits(uint8_t scene, uint8_t byte, uint8_t shift, uint8_t mask, uint8_t value);
};

// The extended scenes' duration code: seconds of a byte, and the byte of a
// duration (the nearest code, the exponent at most 14; the largest code
// above its range, 0 for no duration or none at all).
double decode_scene_time(uint8_t code);
uint8_t encode_scene_time(double seconds);

class DALI2DimmerDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2DimmerDeviceSettings)
public:
    static constexpr uint32_t record_version = 8;
    // Cells of the parameter image beyond the ones the device reports.
    static constexpr unsigned previous_groups_cell = 256;
    static constexpr unsigned extended_scenes_switch_cell = 260;
    static constexpr unsigned power_cell = 11;
    // The table cells of banks 3 and 5.
    static constexpr uint8_t table_first_cell = 3, table_cells = 64;

    DALI2DimmerDeviceSettings();
    DALI2DimmerDeviceSettings(const DALI2DimmerDeviceSettings& other);
    DALI2DimmerDeviceSettings& operator=(const DALI2DimmerDeviceSettings& other);
    // Plain DALI-2 settings become dimmer settings: bank 0 survives, the own
    // banks start empty.
    explicit DALI2DimmerDeviceSettings(const BaseDALI2DeviceSettings& other);
    ~DALI2DimmerDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Keeps the previous mask in cells 256..259 first (the power value in
    // cells 11..14 stays as it is).
    void set_groups(uint32_t mask) override;
    // The mask the last set_groups replaced; none before the first.
    std::optional<uint32_t> previous_groups() const;
    bool are_groups_editable() const override { return true; }
    bool is_read_required() const override;
    void clear_read_required() override;
    void export_xml(pugi::xml_node node) const override;
    // The sections a settings import offers (none outside an import): groups,
    // scenes, MIN and MAX, power-on and system-failure level, fades, the
    // broadcast mask; the reset behaviour, the colours and the switching
    // thresholds where the device has them.
    enum section : int32_t {
        groups_section = 1, scenes_section = 2, min_max_section = 3, power_on_section = 4, system_failure_section = 5,
        fade_section = 6, reset_behavior_section = 7, broadcast_section = 8, dt7_section = 10, dt8_section = 11,
    };
    std::vector<parameter_section> get_parameter_sections() const override;
    // Takes the chosen sections of an exported file into these settings; a
    // cell the file lacks becomes absent in a chosen section. False for a
    // file that does not load, or outside an import.
    bool import_xml(pugi::xml_node node) override;
    // The device list's gear row (index 0 only): groups, scene levels, the
    // levels and fades, the device-type-6 answers, the physical minimum, the
    // power at 100 % in watts and, with the colour part, the colours and
    // colour-temperature limits.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& index) const override;

    bool operator==(const DALI2DimmerDeviceSettings& other) const;

    // std::runtime_error "incorrect bank0 type" when bank 0 is of another class.
    DALI2LedDimmerBank0& get_led_dimmer_bank0();
    const DALI2LedDimmerBank0& get_led_dimmer_bank0() const;
    // Whether one of the driver's channels (bank 0 cell 165 of them, eight
    // at most) that is enabled in the bank 2 channel mask (cell 5, as held
    // here) has the short address a (0..63) in its bank 2 address cell, as
    // the byte 2a + 1; an absent cell or any other byte names no address.
    bool is_channel_short_address(uint8_t short_address) const;
    // The member bank of that number (0, 1, 2, 3, 5, 9, 10, 11); null for others.
    DALI2MemoryBank* member_bank(uint8_t number);
    const DALI2MemoryBank* member_bank(uint8_t number) const;

    // The colour cells of records before version 5, read only since then:
    // one colour's level cell, its R, G, B and W cells and the low cells of
    // its 16-bit x, y and colour temperature (mirek).
    struct legacy_colour_cells {
        unsigned level, r, g, b, w, x, y, tc;
    };
    static constexpr legacy_colour_cells legacy_power_on_colour{9, 58, 59, 60, 61, 62, 64, 66};
    static constexpr legacy_colour_cells legacy_system_failure_colour{10, 68, 69, 70, 71, 72, 74, 76};
    // Scene n (0..15): level 30 + n, R, G, B, W 78 + n, 94 + n, 110 + n,
    // 126 + n, x 142 + 2n, y 174 + 2n, colour temperature 206 + 2n.
    static legacy_colour_cells legacy_scene_colour(uint8_t scene);
    enum class legacy_colour_kind { tc, xy, rgb, rgbw };
    // The colour's level cell and every cell of that kind are present.
    bool has_legacy_colour(const legacy_colour_cells& colour, legacy_colour_kind kind) const;
    // No value when the level cell is absent; else whether every cell of
    // that kind is present.
    std::optional<bool> find_legacy_colour(const legacy_colour_cells& colour, legacy_colour_kind kind) const;
    // Absent cells count 0: the colour temperature in mirek; R | G << 8 |
    // B << 16; and that with W << 24.
    uint16_t legacy_tc(const legacy_colour_cells& colour) const;
    uint32_t legacy_rgb(const legacy_colour_cells& colour) const;
    uint32_t legacy_rgbw(const legacy_colour_cells& colour) const;
    // The actual colour (R, G, B, W in cells 238..241), absent cells 0.
    uint32_t legacy_actual_rgb() const;
    uint32_t legacy_actual_rgbw() const;

    DT7_DeviceSettings* get_or_create_dt7();
    DALIDT8_DeviceSettings* get_or_create_dt8();
    DALIDT8_DeviceSettings* get_dt8_settings() const { return dt8.get(); }
    DT7_DeviceSettings* get_dt7_settings() const { return dt7.get(); }
    void reset_dt8_settings() { dt8.reset(); }

    std::shared_ptr<DALI2LedDevsetBank> bank2 = std::make_shared<DALI2LedDevsetBank>();
    std::shared_ptr<DALI2ColorDimBank> bank3 = std::make_shared<DALI2ColorDimBank>();
    std::shared_ptr<DALI2Vor2EzirBank> bank5 = std::make_shared<DALI2Vor2EzirBank>();
    std::shared_ptr<DALI2LEDCalibrationBank> bank9 = std::make_shared<DALI2LEDCalibrationBank>();
    DALI2DimmerExtendedScenesBank bank10;
    std::shared_ptr<DALI2_AnalogDimmerConfig_Bank> bank11 = std::make_shared<DALI2_AnalogDimmerConfig_Bank>();
    std::shared_ptr<DALIDT8_DeviceSettings> dt8;
    std::shared_ptr<DT7_DeviceSettings> dt7;

private:
    void create_banks();
    void copy_dimmer_part(const DALI2DimmerDeviceSettings& other);
    void load(platform::CArchive& ar);
};

// The bit of a channel in a one-byte channel mask (bank 2 cells 5 and 6);
// false for bits beyond 7.
bool channel_bit_set(uint8_t mask, uint8_t bit);

// The device's channel number on its driver, counted from 1: its unit index,
// or 1 while the unit index is unknown (0). Bank 0 cell 26 keeps it less one,
// bank 2 cell 32 + it holds the channel's address byte and bit it - 1 of
// bank 2 cell 6 its broadcast setting. Counted as 0, an unknown unit index
// would store 0xFF as the unit index, which no unit reports (units count
// from 0 to their number less one), put the address byte into cell 32, which
// is no channel's address cell, so that the channel's own cell stays
// without it, and keep the broadcast bit out of every import. Network files
// hold cell 26 = 0 and the address in cell 33 for such a device.
unsigned dimmer_channel_number(const CDALIDevice& device);

// Marks the cells a short-address change makes stale (33..40) not read and
// the settings as needing a read; nothing for settings of another class.
void forget_dimmer_part_cells(BaseDeviceSettings* settings);

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
void register_dali2_dimmer_settings(settings_class_registry& factory);
void register_dali2_dimmer_archive_classes(platform::archive_class_registry& archive);
