#pragma once
// Settings of the DALI-2 radio gear: the DALI-2 gear settings with the
// radio's banks in the bank map (2 application settings, 4 network access,
// 5 equaliser, 6..21 one station a scene). Its record is the gear's record.
//
// The network key (bank 4 cells 40..72) is write-only: whatever put it
// into an object, it never reaches the network file, the settings export
// or a copy, and an import never brings one in. The network file would hold
// it in the clear, readable by anyone given the file; the record keeps its
// layout (the key cells are stored as absent), so files stay readable both
// ways. A key goes to the radio from the network dialog, which writes it
// at once, never from stored settings.

#include <cstdint>
#include <memory>

#include "configurator/settings/dali2_gear_settings.h"

class DALI2_Radio_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2_Radio_DeviceSettings)
public:
    static constexpr uint8_t wifi_bank = 4;
    static constexpr uint8_t key_first_cell = 40;
    static constexpr uint8_t key_cell_count = 33;

    DALI2_Radio_DeviceSettings() = default;
    DALI2_Radio_DeviceSettings(const DALI2_Radio_DeviceSettings& other);
    DALI2_Radio_DeviceSettings& operator=(const DALI2_Radio_DeviceSettings& other);
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    // The radio belongs to no group and gives no row of the gear CSV export.
    bool has_groups() const override { return false; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }

    // Drops the key cells of the network-access bank, if any are held.
    void forget_wifi_key();
};

// Marks the key cells of a network-access bank image absent.
void forget_wifi_key(base_memory_bank& wifi_bank_image);
