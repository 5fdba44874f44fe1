#pragma once
// Settings of the VavezeZazo horticulture luminaires: the DALI-2 settings
// (power-on level in parameter cell 9, system-failure level in 10, scenes
// in 30..45) and the images of the light engine's bank 2 and of its live
// indicator bank 3, kept as members.
//
// Record, after the DALI-2 part (little-endian): uint32 version 1 | the
// bank-2 image | the bank-3 image.

#include <cstdint>
#include <memory>
#include <string>

#include "configurator/settings/dali2_device_settings.h"

class BaseClass0_DeviceSettings;

class VavezeZazoBank2 : public DALI2MemoryBank {
public:
    VavezeZazoBank2() : DALI2MemoryBank(2) {}
};
class VavezeZazoBank3 : public DALI2MemoryBank {
public:
    VavezeZazoBank3() : DALI2MemoryBank(3) {}
};

class VavezeZazoDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(VavezeZazoDeviceSettings)
public:
    static constexpr uint32_t record_version = 1;
    enum cell : unsigned {
        min_level_cell = 6,
        max_level_cell = 7,
        fade_cell = 8,
        power_on_level_cell = 9,
        system_failure_level_cell = 10,
        scenes_cell = 30,
    };

    VavezeZazoDeviceSettings() = default;
    // The DALI-2 part only; both banks start empty.
    explicit VavezeZazoDeviceSettings(const BaseDALI2DeviceSettings& base) : BaseDALI2DeviceSettings(base) {}
    // Carries over the DALI-1 values that are known: the group mask (cells
    // 0..3), scenes, levels and the fade byte (time << 4 | rate).
    explicit VavezeZazoDeviceSettings(const BaseClass0_DeviceSettings& old);

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return false; }
    bool are_groups_editable() const override { return true; }

    // Bank 2 or 3; null for other numbers.
    DALI2MemoryBank* member_bank(uint8_t number);
    // "%04d-%02d-%u" from bank 2 cells 6, 7 and 10 (2000 + cell 6) when cells
    // 6..10 are all known; empty otherwise. Returns out.
    std::wstring& get_serial_number_text(std::wstring& out) const;

    VavezeZazoBank2 bank2;
    VavezeZazoBank3 bank3;
};

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
void register_vaveze_zazo_settings(settings_class_registry& factory);
void register_vaveze_zazo_archive_class(platform::archive_class_registry& archive);
