#pragma once
// Settings of DALI-2 control gear: the standard gear parameters in the
// DALI-2 parameter image, the images of the memory banks beyond 0 and 1, and
// the settings of the device-type extensions the gear implements (5, 7, 8).
// The DALI-2 gear families derive from it and inherit its record.
//
// Parameter cells of gear: 0..3 group mask (little-endian); 5 PHYSICAL
// MINIMUM; 6 MIN LEVEL; 7 MAX LEVEL; 8 fade byte (time in bits 4-7, rate in
// bits 0-3); 9 POWER ON LEVEL; 10 SYSTEM FAILURE LEVEL; 15 extended fade
// time; 30..45 scenes 0..15; 46..49 the group mask before the last
// set_groups.
//
// Record in the network file, after the DALI-2 part (little-endian), version 3:
//   uint32 version | uint32 bank count | per bank, ascending: uint8 number,
//   the bank image | uint32 extension count | per extension, ascending
//   device type: uint8 type, then uint32 0xFFFA0102 and the extension's own
//   record, or uint32 0 for an entry without settings.
// Version 2 holds, after the banks, a uint32 that when non-zero is followed by
// one DT8 record; versions 0 and 1 end after the banks.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "configurator/settings/dali2_device_settings.h"

class BaseClass0_DeviceSettings;

class BaseDALI2Gear_DeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(BaseDALI2Gear_DeviceSettings)
public:
    static constexpr uint32_t record_version = 3;
    static constexpr uint32_t extension_marker = 0xFFFA0102;

    enum cell : unsigned {
        phys_min_cell = 5,
        min_level_cell = 6,
        max_level_cell = 7,
        fade_cell = 8,
        power_on_level_cell = 9,
        system_failure_level_cell = 10,
        extended_fade_cell = 15,
        scenes_cell = 30,
        previous_groups_cell = 46,
    };
    // Import sections (ids 2, 3, 4 and 10 are offered by derived classes).
    enum section : int32_t {
        groups_section = 0,
        phys_min_section = 2,
        min_level_section = 3,
        max_level_section = 4,
        fade_time_section = 5,
        fade_rate_section = 6,
        power_on_section = 7,
        system_failure_section = 8,
        extended_fade_section = 10,
        scenes_section = 11,
    };

    BaseDALI2Gear_DeviceSettings();
    BaseDALI2Gear_DeviceSettings(const BaseDALI2Gear_DeviceSettings& other);
    BaseDALI2Gear_DeviceSettings& operator=(const BaseDALI2Gear_DeviceSettings& other);
    BaseDALI2Gear_DeviceSettings(BaseDALI2Gear_DeviceSettings&& other) noexcept;
    BaseDALI2Gear_DeviceSettings& operator=(BaseDALI2Gear_DeviceSettings&& other) noexcept;
    explicit BaseDALI2Gear_DeviceSettings(const BaseDALI2DeviceSettings& other);
    // Carries over every DALI-1 value that is known.
    explicit BaseDALI2Gear_DeviceSettings(const BaseClass0_DeviceSettings& old);
    ~BaseDALI2Gear_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Keeps the previous mask in cells 46..49 before storing the new one.
    void set_groups(uint32_t mask) override;
    std::vector<parameter_section> get_parameter_sections() const override;
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    bool operator==(const BaseDALI2Gear_DeviceSettings& other) const;

    // Banks 0 and 1 are the typed banks; 255 throws std::runtime_error
    // "Invalid DALI Bank Number"; others come from the map, created empty.
    DALI2MemoryBank& get_memory_bank(uint8_t bank);
    // As above, but a bank missing from the map throws "DALI bank not read".
    const DALI2MemoryBank& get_memory_bank(uint8_t bank) const;
    bool get_memory_bank_copy(uint8_t bank, DALI2MemoryBank& out) const;
    bool has_bank(uint8_t bank) const { return banks.count(bank) != 0; }

    // The extension settings of a device type, null when there are none.
    template <class T>
    T* extension() const
    {
        const auto it = extensions.find(T::device_type);
        return it == extensions.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }

    std::map<uint8_t, DALI2MemoryBank> banks;
    std::map<uint8_t, std::shared_ptr<BaseDeviceSettings>> extensions;

private:
    void load(platform::CArchive& ar);
    void copy_extensions(const BaseDALI2Gear_DeviceSettings& other);
};

// The extension settings object of a device type (5, 7 or 8); null for others.
std::shared_ptr<BaseDeviceSettings> make_extension_settings(uint8_t device_type);
