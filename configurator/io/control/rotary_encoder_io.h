#pragma once
// The DALI-2 rotary encoder (types 384 and 408): direct read and write slots
// (no named steps) whose bank cells depend on the firmware generation, told
// apart by features 34, 35, 37, 38 and 39 of the feature table.
//
// Record of DALIROT_DeviceSettings in the network file, after the common
// control-device record (little-endian):
//   uint32 version (2) | uint32 n | n x (uint32 bank number, bank image)
// The program writes n = 0 (the banks live in the common record). Records
// below version 2 carry the older flat parameter layout of the instances,
// moved into the instance images on reading.
//
// DALIDrehgeberDeviceSettings is the older class of the same device, met
// only in older network files: the DALI-2 record, uint32 version (2), the
// bank 2 image, from version 2 on the bank 3 image. A DALIROT_DeviceSettings
// is built from it by its converting constructor.
//
// The device's settings object is never replaced here (the pages hold it
// while these slots run on their worker): settings of another class give 4.

#include <chrono>
#include <memory>

#include <pugixml.hpp>

#include "configurator/io/control_device_io.h"
#include "configurator/io/control/family_settings_class.h"
#include "configurator/settings/dali2_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// The mode-settings layout of banks 2 (tunable white) and 3 (two-channel
// DT6): cell 3 light destination, 4 colour destination, 5 key function, 6/7
// ON kind (0 level, 1 command) and value, 8/9 OFF, 10/11 recall, 12 mode,
// 13 maximum fade time.
class DDGSettingsBank : public DALI2MemoryBank {
public:
    using DALI2MemoryBank::DALI2MemoryBank;
    using DALI2MemoryBank::operator=;
    static constexpr unsigned first_cell = 3, last_cell = 13;
    // Cells 3..13 of the bank's defaults (by its number: 3 the DT6 mode,
    // any other the DT8 mode), cell 0 = 13.
    static void set_defaults(DALI2MemoryBank& bank);
    // The element of a mode bank when it holds every cell 3..13.
    static void export_mode(const DALI2MemoryBank& bank, pugi::xml_node parent, const char* name);
    // The cells the element gives (a missing element gives the destinations 0).
    static void import_mode(pugi::xml_node element, DALI2MemoryBank& into);
};

class DALIDrehgeberDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(DALIDrehgeberDeviceSettings)
public:
    static constexpr uint32_t record_version = 2;

    DALIDrehgeberDeviceSettings() = default;
    DALIDrehgeberDeviceSettings(const DALIDrehgeberDeviceSettings&) = default;
    DALIDrehgeberDeviceSettings& operator=(const DALIDrehgeberDeviceSettings&) = default;
    ~DALIDrehgeberDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // "dt8-mode" and "dt6-mode" over the two mode banks; an import merges
    // the cells the file gives.
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    DDGSettingsBank first_mode{2};   // the DT8 mode
    DDGSettingsBank second_mode{3};  // the DT6 mode
};

class DALIROT_DeviceSettings : public BaseDALI2ControlDeviceSettings {
    DALI_DECLARE_SERIAL(DALIROT_DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;

    DALIROT_DeviceSettings() = default;
    DALIROT_DeviceSettings(const DALIROT_DeviceSettings&) = default;
    DALIROT_DeviceSettings& operator=(const DALIROT_DeviceSettings&) = default;
    // The older class's DALI-2 part, its two mode banks as banks 2 and 3,
    // no instances.
    explicit DALIROT_DeviceSettings(const DALIDrehgeberDeviceSettings& old);
    ~DALIROT_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // "groups" (hexadecimal), "operating-mode", "dt8-mode" (bank 2) and
    // "dt6-mode" (bank 3); a bank the settings do not hold is left out. An
    // import runs on a copy and replaces banks 2 and 3 by what the file
    // gives; a refused file changes nothing.
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    // Moves the values of the older flat parameter layout (records below
    // version 2) into the images of instances 0..3 and clears them there.
    void migrate_instance_parameters();
};


void register_rotary_encoder_settings(settings_class_registry& makers, platform::archive_class_registry& archive);

namespace rotary_encoder {
inline constexpr uint8_t instance_mode = 0xA4;  // the instances serve the knob
inline constexpr uint8_t dt8_mode = 0xA0;
inline constexpr uint8_t dt6_mode = 0xA1;
inline constexpr uint8_t name_first = 3, name_last = 31;
inline constexpr unsigned max_instances = 4;
inline constexpr int unread_identification_steps = 43;
// The three mode cells of bank 0 that the read fetches with features 34 and
// 35: the supported-mode mask (bit n: mode 160 + n) big-endian in 0xA5
// (high) and 0xA6 (low), the current mode in 0xA7.
inline constexpr uint8_t mode_mask_high_cell = 0xA5, mode_mask_low_cell = 0xA6, current_mode_cell = 0xA7;
}  // namespace rotary_encoder

// The features that decide the family's bank layout.
struct rotary_generation {
    bool f34 = false, f35 = false, f37 = false, f38 = false, f39 = false;
    static rotary_generation of(const CDALIDevice& device);
};

// The generation's parts of the slots, apart from the common DALI-2 part.
int rotary_read_step_count(const CDALIDevice& device, const DALIROT_DeviceSettings* settings, rotary_generation g);
io_results_t read_rotary_banks(CDALIDevice& device, DALIROT_DeviceSettings& settings, rotary_generation g);
io_results_t write_rotary_banks(CDALIDevice& device, DALIROT_DeviceSettings& settings, rotary_generation g,
                                io_results_t base_result);
// The wait between SET OPERATING MODE and the query that confirms it; tests
// may shorten it.
std::chrono::milliseconds& rotary_mode_settle_time();

class DALIDrehGIO : public BaseDALI2_ControlDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings&) override { return get_read_step_count(device); }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }

    // Offline: the mode is only stored. Otherwise DTR0 := mode, SET
    // OPERATING MODE, and the device's answer must confirm it (0xA0 may
    // answer 0); the answer goes into the device's settings. A failed frame
    // gives false; a user abort passes on.
    static bool set_operating_mode_checked(CDALIDevice& device, uint8_t mode);
    // The name the rotary pages know it by.
    static bool set_operating_mode(CDALIDevice& device, uint8_t mode) { return set_operating_mode_checked(device, mode); }
    // Instances 0 .. min(cell 25, 4) - 1 that the settings hold.
    static io_results_t write_instances(CDALIDevice& device, BaseDeviceSettings& settings);
};
