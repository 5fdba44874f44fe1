#pragma once
// The QVSwitch presence and light sensors with switch functions (types 426,
// 477): their device settings in bank 3, laid out by the firmware version
// (5.0.56 and later have a longer layout), and on products 152, 153 and 167
// the sensor control banks 5, 6, 7 (and 8 on 153 and 167).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/family_settings_class.h"
#include "configurator/io/device_description_io.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// Record: the common control-device record, then uint32 version (1).
// Parameter cell 35 (the operating-behaviour panel's "unchecked since the
// load" mark) never comes back from a file.
// The import offers the control-device sections without the operating
// mode, then the description (bank 2) and the application settings (bank 3,
// taken over into the layout of the device the import runs into, and the
// sensor control banks 5..8 between products that have them).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_QVW_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
    static constexpr unsigned unchecked_activation_cell = 35;
    static constexpr int32_t description_section = 5;
    static constexpr int32_t application_section = 15;
    std::vector<parameter_section> get_parameter_sections() const override;
    // The previous mask goes into cells 36..39 as well as 26..29.
    void set_groups(uint32_t mask) override;
    bool import_xml(pugi::xml_node node) override;)
void register_qvswitch_settings(settings_class_registry& makers, platform::archive_class_registry& archive);

// Entries of the bank-3 layout its accessors and pages name.
namespace qv_entry {
inline constexpr size_t general = 0, configuration = 1, state_kind = 6, state_extra = 7, state_value = 8,
                        delays = 9, light_mode = 10, threshold = 11, hysteresis = 12, bright_out = 13,
                        ext_on_off = 14, ext_dim = 15, var_activation = 16, row_scene = 17, row_behavior = 18,
                        row_clc = 19, row_command_scene = 20, row_option = 21, row_matrix = 26,
                        time_hysteresis = 27, light_slaves = 28, thresholds = 30, threshold_active = 31,
                        threshold_up = 32, threshold_kind = 33, threshold_extra = 34, threshold_value = 35,
                        repeat_codes = 36, hysteresis_switch = 37, threshold_delays = 38, clc_slaves = 40,
                        clc_reporting = 42, clc_setpoint = 43, sensor_offset = 46, backlight = 47,
                        backlight_time = 48, on_state = 49, backlight_hysteresis = 50;
}  // namespace qv_entry

// Elements of the state-command entries 6..8.
namespace qv_state {
inline constexpr unsigned switch_on = 0, transition = 2, switch_off = 3, power_up = 4;
}

// The fields of bank 3 for the device's firmware: 53 fields packed as cells
// {bank, offset} or ranges {bank, first, count}; bank 0xFF marks a field the
// layout does not have. The object does not own the image.
class DALI2_QV_settings_bank_adapter {
public:
    static constexpr size_t field_count = 53, layout_bytes = 136;
    static constexpr uint32_t first_newer_version = 0x050038;  // 5.0.56

    DALI2_QV_settings_bank_adapter(base_memory_bank* image, const CDALIDevice& device);
    // The firmware version the device reported, as (firmware << 8) | build;
    // none while the firmware word is unknown. A build byte not read counts
    // 0: from firmware 5.1 on every build has the newer layout, and taking
    // the older one there would read and write every field after cell 138
    // in cells the device uses for others. Firmware 5.0 without its build
    // keeps the older layout.
    static std::optional<uint32_t> reported_version(const CDALIDevice& device);
    // The layout of a firmware version given as (firmware << 8) | build, as
    // an exported file names it (0: the older layout).
    DALI2_QV_settings_bank_adapter(base_memory_bank* image, uint32_t firmware_version);
    virtual ~DALI2_QV_settings_bank_adapter() = default;

    // {0xFF, 0xFF, 0} for a field the layout does not have; std::out_of_range
    // past the last field.
    bank_location field(size_t index) const;
    // Cells 0..the layout's last cell, and 3..it.
    bank_location read_location() const;
    bank_location write_location() const;
    bool is_newer_layout() const { return newer_; }
    base_memory_bank* image() const { return image_; }
    // Entry 1, bits 3-4: the reset behaviour (0 ignore, 1 standard, 2 factory
    // settings); no value while the cell is absent or the layout lacks it. The
    // setter keeps the entry's other bits (1 when absent), clears bit 1 and
    // sets bit 0.
    std::optional<uint8_t> get_reset_behavior() const;
    void set_reset_behavior(uint8_t value);
    uint32_t firmware_version() const { return version_; }

    // The typed fields of bank 3 through the layout. A getter over a cell
    // the image does not hold (or the layout lacks) gives what its comment
    // says; a setter over an entry the layout lacks does nothing. Setters of
    // bit fields start from the cell's value (0 when absent; 1 for the
    // configuration-flag entry) and mark the cell present.
    // The cell of an entry's element (an element past the range is clamped
    // to its last cell); none when the layout lacks the entry.
    std::optional<uint8_t> cell_of(size_t entry_index, unsigned element = 0) const;
    bool has(size_t entry_index, unsigned element = 0) const;
    std::optional<uint8_t> get(size_t entry_index, unsigned element = 0) const;
    void set(size_t entry_index, unsigned element, uint8_t value);

    // Lux in the device's steps of 4 or 8 lux: the nearest step, a half
    // step up (a conversion to device units never truncates).
    static unsigned lux_steps(unsigned lux, unsigned step) { return (lux + step / 2) / step; }

    // Entry 0.
    bool get_korrel_sync() const { return bit(qv_entry::general, 2); }
    bool get_red_led_on_motion() const { return bit(qv_entry::general, 3); }
    bool get_brightness_mode() const { return bit(qv_entry::general, 4); }
    void set_brightness_mode(bool on) { set_bits(qv_entry::general, 0x10, on ? 0x10 : 0, 0); }
    bool get_clc_mode() const { return bit(qv_entry::general, 5); }
    void set_clc_mode(bool on) { set_bits(qv_entry::general, 0x20, on ? 0x20 : 0, 0); }
    uint8_t get_power_up_action() const { return static_cast<uint8_t>(get(qv_entry::general).value_or(0) >> 6); }
    // Entry 1 (bit 0 set by every setter, bit 1 cleared by the first two).
    bool get_config_bit2() const { return bit(qv_entry::configuration, 2); }
    void set_config_bit2(bool on) { set_bits(qv_entry::configuration, 0x07, (on ? 0x04 : 0) | 0x01, 1); }
    bool get_ext_command_flag() const { return bit(qv_entry::configuration, 5); }
    void set_ext_command_flag(bool on) { set_bits(qv_entry::configuration, 0x21, (on ? 0x20 : 0) | 0x01, 1); }
    // Entry 10.
    uint8_t get_light_mode() const { return static_cast<uint8_t>(get(qv_entry::light_mode).value_or(0) & 0x03); }
    void set_light_mode(uint8_t mode) { set_bits(qv_entry::light_mode, 0x03, mode & 0x03, 0); }
    bool get_bright_out_enabled() const { return bit(qv_entry::light_mode, 2); }
    void set_bright_out_enabled(bool on) { set_bits(qv_entry::light_mode, 0x04, on ? 0x04 : 0, 0); }
    // Entries 14 and 15.
    uint8_t get_ext_on_behavior() const { return static_cast<uint8_t>(get(qv_entry::ext_on_off).value_or(0) & 0x0F); }
    void set_ext_on_behavior(uint8_t v) { set_bits(qv_entry::ext_on_off, 0x0F, v & 0x0F, 0); }
    uint8_t get_ext_off_behavior() const { return static_cast<uint8_t>(get(qv_entry::ext_on_off).value_or(0) >> 4); }
    void set_ext_off_behavior(uint8_t v) { set_bits(qv_entry::ext_on_off, 0xF0, static_cast<uint8_t>((v & 0x0F) << 4), 0); }
    uint8_t get_ext_dim_behavior() const { return static_cast<uint8_t>(get(qv_entry::ext_dim).value_or(0) & 0x0F); }
    void set_ext_dim_behavior(uint8_t v) { set_bits(qv_entry::ext_dim, 0x0F, v & 0x0F, 0); }
    // Entry 16.
    bool get_var_behavior_ext_address() const { return bit(qv_entry::var_activation, 0); }
    void set_var_behavior_ext_address(bool on) { set_bits(qv_entry::var_activation, 0x01, on ? 0x01 : 0, 0); }
    bool get_var_behavior_same_address() const { return bit(qv_entry::var_activation, 1); }
    void set_var_behavior_same_address(bool on) { set_bits(qv_entry::var_activation, 0x02, on ? 0x02 : 0, 0); }
    // The four rows of the variable behaviour (row 0..3; others read 0 and
    // store nothing).
    uint8_t get_row_scene(unsigned row) const { return static_cast<uint8_t>(row_get(qv_entry::row_scene, row) & 0x0F); }
    void set_row_scene(unsigned row, uint8_t v) { row_set(qv_entry::row_scene, row, v); }
    uint8_t get_row_behavior(unsigned row) const { return row_get(qv_entry::row_behavior, row); }
    void set_row_behavior(unsigned row, uint8_t v) { row_set(qv_entry::row_behavior, row, v); }
    uint8_t get_row_command_scene(unsigned row) const { return row_get(qv_entry::row_command_scene, row); }
    void set_row_command_scene(unsigned row, uint8_t v) { row_set(qv_entry::row_command_scene, row, v); }
    uint8_t get_row_option(unsigned row) const { return row_get(qv_entry::row_option, row); }
    void set_row_option(unsigned row, uint8_t v) { row_set(qv_entry::row_option, row, v); }
    unsigned get_row_clc_level(unsigned row) const { return row_get(qv_entry::row_clc, row) * 8u; }
    // Kept in steps of 8 lux, rounded to the nearest step (capped at the
    // byte): a conversion to device units never truncates, so that 100 lux
    // is kept as 104, not 96.
    void set_row_clc_level(unsigned row, unsigned lux)
    {
        row_set(qv_entry::row_clc, row, static_cast<uint8_t>(std::min(255u, lux_steps(lux, 8))));
    }
    uint8_t get_row_matrix(unsigned row, unsigned column) const;
    void set_row_matrix(unsigned row, unsigned column, uint8_t v);
    // The six light thresholds (0..5).
    unsigned get_threshold_level(unsigned i) const;
    void set_threshold_level(unsigned i, unsigned lux);
    // Thresholds in lux with the byte's scale; absent: the default, capped
    // at what the byte can hold. Values above that are refused (the cell is
    // left as it was, false).
    unsigned get_threshold_lux(unsigned fallback) const;
    bool set_threshold_lux(unsigned lux);
    unsigned get_hysteresis_lux(unsigned fallback) const;
    bool set_hysteresis_lux(unsigned lux);
    unsigned get_bright_out_threshold_lux(unsigned fallback) const;
    bool set_bright_out_threshold_lux(unsigned lux);
    // The CLC set point 0..2000 lux (lux / 8); a negative or larger value is
    // refused with false, a layout without the entry takes any valid value.
    unsigned get_clc_setpoint_lux(unsigned fallback) const;
    bool set_clc_setpoint_lux(int lux);
    // Entries 47, 49, 50 (the nearest step of 4 lux, its low byte; callers
    // check the range first).
    unsigned get_backlight_threshold_lux() const { return get(qv_entry::backlight).value_or(0) * 4u; }
    void set_backlight_threshold_lux(unsigned lux) { set(qv_entry::backlight, 0, static_cast<uint8_t>(lux_steps(lux, 4))); }
    unsigned get_on_state_threshold_lux() const { return get(qv_entry::on_state).value_or(0) * 4u; }
    void set_on_state_threshold_lux(unsigned lux) { set(qv_entry::on_state, 0, static_cast<uint8_t>(lux_steps(lux, 4))); }
    unsigned get_backlight_hysteresis_lux() const { return get(qv_entry::backlight_hysteresis).value_or(0) * 4u; }
    void set_backlight_hysteresis_lux(unsigned lux)
    {
        set(qv_entry::backlight_hysteresis, 0, static_cast<uint8_t>(lux_steps(lux, 4)));
    }

    bool bit(size_t entry_index, unsigned n) const { return (get(entry_index).value_or(0) >> n) & 1; }
    void set_bits(size_t entry_index, uint8_t mask, uint8_t bits, uint8_t when_absent);
    uint8_t row_get(size_t entry_index, unsigned row) const { return row < 4 ? get(entry_index, row).value_or(0) : 0; }
    void row_set(size_t entry_index, unsigned row, uint8_t v)
    {
        if (row < 4) set(entry_index, row, v);
    }

private:
    base_memory_bank* image_;
    std::array<uint8_t, layout_bytes> layout_{};
    uint32_t version_ = 0;
    bool newer_ = false;
};

// Bank 3 from one layout into another, field by field where the two differ
// (cells 3..85 lie alike): present source cells only, ranges as far as the
// shorter one reaches; the time hysteresis and the threshold delays only
// where both layouts have them, entry 39 never.
void take_over_qv_bank3(const DALI2_QV_settings_bank_adapter& from, const DALI2_QV_settings_bank_adapter& to);

// The sensor control banks' cells: 3..18 and 25..98.
std::vector<bank_cell_address> qv_sensor_bank_cells(uint8_t bank);

// A sensor control bank image (banks 5..8): 255 cells, bank 5 unless told
// otherwise; made from any bank image, it takes that image's number, cells
// and their presence.
class dali2_qv_sensor_ctrl_bank : public DALI2MemoryBank {
public:
    explicit dali2_qv_sensor_ctrl_bank(unsigned bank_number = 5) : DALI2MemoryBank(bank_number) {}
    explicit dali2_qv_sensor_ctrl_bank(const DALI2MemoryBank& image) : DALI2MemoryBank(image) {}
    // The cells of its bank that hold the device's settings.
    std::vector<bank_cell_address> get_cell_list() const { return qv_sensor_bank_cells(bank_number()); }
};

// The reset behaviour of a QVW sensor's settings (bank 3 entry 1, the same
// cell in both layouts); no value for other settings or an absent cell.
std::optional<int> qvw_reset_value(BaseDeviceSettings& settings);
void set_qvw_reset_value(BaseDeviceSettings& settings, int value);

io_results_t read_qvswitch_device_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings);
io_results_t write_qvswitch_device_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings);
io_results_t read_qvswitch_sensor_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings);
io_results_t write_qvswitch_sensor_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings);

class DALI2_QVSwitch_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device_specific(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;
};
