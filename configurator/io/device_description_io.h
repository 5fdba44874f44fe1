#pragma once
// The maker's own DALI-2 control devices carry a free text, the device
// description, in memory bank 2: cells 3..31, one 8-bit character each, a
// cell holding 0 ending the text early (cells 0..2 are the bank header). It
// is read and written with the rest of the device.

#include <functional>

#include "configurator/io/control_device_io.h"

class D2_DescriptionBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank = 2;
    static constexpr uint8_t first_text_cell = 3;
    static constexpr uint8_t last_text_cell = 31;
    D2_DescriptionBank() : DALI2MemoryBank(bank) {}
};

// Whether a device is one of the maker's DALI-2 control devices (a device of
// class 257 whose settings are one of the maker's control-device settings
// classes); filled by the device catalogue. Until then no device is.
std::function<bool(const CDALIDevice&)>& tavrish_control_device_service();
bool is_tavrish_dali2_control_device(const CDALIDevice& device);

class BaseDALI2_TavrishControlDeviceIO : public GenericDALI2_ControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice& device) override { return read_device(device); }
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device(device, settings);
    }
    bool needs_read(CDALIDevice& device) override;

    static io_results_t read_device_description(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t write_device_description(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
};

// Steps a location one cell on; std::out_of_range ("Iterator out of range")
// past cell 254 or past the end location.
bank_location advance_bank_location(const bank_location& current, const bank_location& end);
