#pragma once
// The QVSwitch presence and light sensors with switch functions (types 426,
// 477): their device settings in bank 3, laid out by the firmware version
// (5.0.56 and later have a longer layout), and on products 152, 153 and 167
// the sensor control banks 5, 6, 7 (and 8 on 153 and 167).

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

// The fields of bank 3 for the device's firmware: 53 fields packed as cells
// {bank, offset} or ranges {bank, first, count}; bank 0xFF marks a field the
// layout does not have. The object does not own the image.
class DALI2_QV_settings_bank_adapter {
public:
    static constexpr size_t field_count = 53, layout_bytes = 136;
    static constexpr uint32_t first_newer_version = 0x050038;  // 5.0.56

    DALI2_QV_settings_bank_adapter(base_memory_bank* image, const CDALIDevice& device);
    // The firmware version the device reported, as (firmware << 8) | build;
    // a build byte not read counts 0, as in every version comparison. None
    // while the firmware word is unknown.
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
