#pragma once
// The maker's DALI-1 gear with a 0-10 V output: plain DALI gear queries one
// at a time (no DALI-2 list), the feature word and a capability byte in
// memory bank 3, the output settings in bank 4 (cells 3 and 4, and 9..12 on
// devices with a custom output range), and the device-type-5 part through
// the DT5 I/O. The read steps are named in the program's running language.
// Settings: the DALI-2 0-10 V gear's class.

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class DALI_0_10V_IO : public BaseDALI2DeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice&) override { return false; }
};
