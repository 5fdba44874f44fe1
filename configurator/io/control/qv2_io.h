#pragma once
// The QV2 sensor (type 412), read and written by the direct slots (no step
// list): its DALI-2 part, bank 0 cell A6 (copied into A7 through the maker's
// bank-0 write mode) and its instances.
//
// A read gives the device the QV2 class when it holds another one: plain
// control-device settings (as older network files hold them) are taken
// over, any other class makes way for empty QV2 settings, and the device's
// edit settings start again from them. A write takes the QV2 class or the
// plain control-device settings it is given; another class gives 4.
// Once bank 0 is open, it is locked again and the operating mode restored
// on every way out, a user abort included.

#include <memory>

#include "configurator/io/control_device_io.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALIQV2_DeviceSettings : public BaseDALI2ControlDeviceSettings {
    DALI_DECLARE_SERIAL(DALIQV2_DeviceSettings)
public:
    DALIQV2_DeviceSettings() = default;
    DALIQV2_DeviceSettings(const DALIQV2_DeviceSettings&) = default;
    explicit DALIQV2_DeviceSettings(const BaseDALI2ControlDeviceSettings& plain) : BaseDALI2ControlDeviceSettings(plain) {}
    DALIQV2_DeviceSettings& operator=(const DALIQV2_DeviceSettings&) = default;
    ~DALIQV2_DeviceSettings() override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Record: the common control-device record, then uint32 version (1).
    static constexpr uint32_t record_version = 1;
    void Serialize(platform::CArchive& ar) override;
    // The sensor is not grouped, offers nothing to an XML import's section
    // choice and has no CSV row.
    bool has_groups() const override { return false; }
    std::vector<parameter_section> get_parameter_sections() const override { return {}; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
};

void register_qv2_settings(settings_class_registry& makers, platform::archive_class_registry& archive);

namespace qv2 {
inline constexpr uint8_t source_cell = 0xA6;
inline constexpr uint8_t copy_cell = 0xA7;
}  // namespace qv2

class DALI_QV2_IO : public BaseDALI2_ControlDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice& device) override { return get_read_specific_step_count(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_specific_step_count(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    int get_read_specific_step_count(CDALIDevice& device) override { return device.ident_read ? 12 : 55; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    int get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings&) override { return 7; }
};
