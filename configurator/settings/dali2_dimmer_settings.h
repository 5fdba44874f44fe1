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
// ON LEVEL; 10 SYSTEM FAILURE LEVEL; 12..15 the group mask before the last
// set_groups; 15 extended fade time; 30..45 scenes; 46..53 the device-type-6
// answers (dimming curve, features, gear type, failure status, minimum fast
// fade time, fast fade time, possible operating modes, operating mode).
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

#include "configurator/settings/dali2_device_settings.h"

class DT7_DeviceSettings;
class DALIDT8_DeviceSettings;

// Bank 0 of a dimmer: the DALI-2 header and the maker's cells (140 product
// code, 165 channel count, 166 supported modes, 167 current mode, 177..184
// PWM range and per-frequency minima).
class DALI2LedDimmerBank0 : public DALI2Bank0 {
public:
    DALI2LedDimmerBank0() = default;
    explicit DALI2LedDimmerBank0(const DALI2MemoryBank& other) { DALI2MemoryBank::operator=(other); }
    static constexpr uint8_t channel_count_cell = 165;
    static constexpr uint8_t product_code_cell = 140;
};

#define DALI_DIMMER_BANK(cls, number)                       \
    class cls : public DALI2MemoryBank {                    \
    public:                                                 \
        static constexpr uint8_t bank = number;             \
        cls() : DALI2MemoryBank(number) {}                  \
    };
DALI_DIMMER_BANK(DALI2LedDevsetBank, 2)
DALI_DIMMER_BANK(DALI2ColorDimBank, 3)
DALI_DIMMER_BANK(DALI2Vor2EzirBank, 5)
DALI_DIMMER_BANK(DALI2LEDCalibrationBank, 9)
DALI_DIMMER_BANK(DALI2DimmerExtendedScenesBank, 10)
DALI_DIMMER_BANK(DALI2_AnalogDimmerConfig_Bank, 11)
#undef DALI_DIMMER_BANK

class DALI2DimmerDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2DimmerDeviceSettings)
public:
    static constexpr uint32_t record_version = 8;
    static constexpr unsigned previous_groups_cell = 12;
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
    // Keeps the previous mask in cells 12..15 first.
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    bool is_read_required() const override;
    void clear_read_required() override;
    void export_xml(pugi::xml_node node) const override;

    bool operator==(const DALI2DimmerDeviceSettings& other) const;

    // std::runtime_error "incorrect bank0 type" when bank 0 is of another class.
    DALI2LedDimmerBank0& get_led_dimmer_bank0();
    const DALI2LedDimmerBank0& get_led_dimmer_bank0() const;
    // The member bank of that number (0, 1, 2, 3, 5, 9, 10, 11); null for others.
    DALI2MemoryBank* member_bank(uint8_t number);
    const DALI2MemoryBank* member_bank(uint8_t number) const;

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

// Marks the cells a short-address change makes stale (33..40) not read and
// the settings as needing a read; nothing for settings of another class.
void forget_dimmer_part_cells(BaseDeviceSettings* settings);

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
void register_dali2_dimmer_settings(settings_class_registry& factory);
void register_dali2_dimmer_archive_classes(platform::archive_class_registry& archive);
