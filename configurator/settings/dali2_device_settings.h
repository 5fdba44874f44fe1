#pragma once
// The common base of the settings of DALI-2 devices, gear and control
// devices alike: a flat image of 1000 parameter cells and the images of
// memory banks 0 and 1, which every DALI-2 device has. The families give
// the cells their meaning and add further banks.
//
// Parameter cells used by every family: 0..3 the group mask, little-endian
// (cell 0 = groups 0..7); 7 for control devices the capabilities answer
// (bit 1: the device has instances).
//
// Record in the network file, after the root's (little-endian), version 2:
//   uint32 version | DALIDataArray<1000> parameters (id 0) | bank 0 | bank 1
// Version 1 holds one further uint32 only, version 0 nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/memory_bank.h"

inline constexpr size_t dali2_parameter_cells = 1000;

// Bank 0 (identification) and bank 1 (luminaire and OEM data) of a DALI-2 device.
class DALI2Bank0 : public DALI2MemoryBank {
public:
    DALI2Bank0() : DALI2MemoryBank(0) {}
};
class DALI2Bank1 : public DALI2MemoryBank {
public:
    DALI2Bank1() : DALI2MemoryBank(1) {}
};

class BaseDALI2DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(BaseDALI2DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr unsigned capabilities_cell = 7;

    BaseDALI2DeviceSettings();
    BaseDALI2DeviceSettings(const BaseDALI2DeviceSettings& other);
    BaseDALI2DeviceSettings& operator=(const BaseDALI2DeviceSettings& other);
    BaseDALI2DeviceSettings(BaseDALI2DeviceSettings&& other) noexcept;
    BaseDALI2DeviceSettings& operator=(BaseDALI2DeviceSettings&& other) noexcept;
    ~BaseDALI2DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return false; }
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    bool operator==(const BaseDALI2DeviceSettings& other) const;

    bool has_instances() const;
    // Cells start .. min(start + count, 1000) - 1; absent cells give 0.
    std::vector<uint8_t> parameters_to_bytes(uint16_t start, uint16_t count) const;

    // The parameter cell operations the adapters use.
    void set_parameter(unsigned index, uint8_t value) { parameters.cells.at(index) = value; }
    void clear_parameter(unsigned index) { parameters.cells.at(index).reset(); }
    // std::out_of_range when a cell lies above 999.
    void clear_parameter_cells_4(unsigned first) { parameters.invalidate_range(first, 4); }
    bool has_parameters(unsigned first, unsigned count) const { return parameters.has_values(first, count); }
    // Little-endian 32-bit values of cells index .. index + 3: stored present
    // (cells from 1000 on skipped), read with absent cells and cells from
    // 1000 on as 0.
    void set_parameter_u32(unsigned index, uint32_t value) { parameters.set_u32(index, value); }
    uint32_t get_parameter_u32(unsigned index) const { return parameters.get_u32(index); }
    uint8_t get_parameter(unsigned index) const
    {
        return index < dali2_parameter_cells ? parameters.cells[index].value_or(0) : 0;
    }
    // Little-endian 16-bit value of cells index and index + 1, read the same way.
    uint16_t get_parameter_u16(unsigned index) const
    {
        return static_cast<uint16_t>(get_parameter(index) | get_parameter(index + 1) << 8);
    }

    std::shared_ptr<DALI2Bank0> bank0;
    std::shared_ptr<DALI2Bank1> bank1;
    DALIDataArray<dali2_parameter_cells> parameters{0};
};
