#pragma once
// Settings of IEC 62386-103 control devices (push buttons, sensors,
// application controllers): the device-level variables in the DALI-2
// parameter image, one 120-cell image per instance, and the memory banks
// beyond 0 and 1. The control-device families derive from it.
//
// Device cells: 0..3 device groups (little-endian); 4 power cycle
// notification (255 on); 5 application controller enabled (255 on);
// 6 operating mode; 7 device capabilities; 25 number of instances; 26..29 the
// device groups before the last set_groups.
// Instance cells: 0 type; 1 status; 3 enabled (255); 4 primary group;
// 5, 6 instance groups 1 and 2; 7 event priority; 8 event scheme; 9..12
// event filter (little-endian); 13 resolution; 55..66 the variables of the
// instance type (61..62 "offset", signed 16 bits, big-endian).
//
// Record in the network file, after the DALI-2 part (little-endian), version 3:
//   int32 version | uint32 instance count | per instance, ascending: uint8
//   number, DALIDataArray<120> | uint32 bank count | per bank, ascending:
//   uint8 number, the bank image
// Version 1 holds nothing more (both maps stay), version 2 the instances
// only (the bank map stays). A number that occurs twice keeps the first.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "configurator/settings/dali2_device_settings.h"

inline constexpr size_t instance_parameter_cells = 120;
using instance_parameters = DALIDataArray<instance_parameter_cells>;

// The cells of an instance image that the I/O and the adapters share.
namespace instance_cell {
inline constexpr unsigned type = 0;
inline constexpr unsigned status = 1;
inline constexpr unsigned error = 2;
inline constexpr unsigned enabled = 3;
inline constexpr unsigned primary_group = 4;
inline constexpr unsigned group_1 = 5;
inline constexpr unsigned group_2 = 6;
inline constexpr unsigned event_priority = 7;
inline constexpr unsigned event_scheme = 8;
inline constexpr unsigned event_filter = 9;  // 4 cells, little-endian
inline constexpr unsigned resolution = 13;
inline constexpr unsigned variables = 55;    // type-specific from here
inline constexpr unsigned properties = 60;   // type 6: property o at 60 + o
inline constexpr unsigned signed_flag = 62;  // type 6: property 2
inline constexpr unsigned exponent = 93;     // type 6: property 33, biased by 127
}  // namespace instance_cell

class BaseDALI2ControlDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(BaseDALI2ControlDeviceSettings)
public:
    static constexpr int32_t record_version = 3;
    static constexpr unsigned max_instance = 31;

    enum cell : unsigned {
        power_cycle_notification_cell = 4,
        application_controller_cell = 5,
        operating_mode_cell = 6,
        instance_count_cell = 25,
        previous_groups_cell = 26,
    };
    enum section : int32_t {
        groups_section = 0,
        operating_mode_section = 1,
        application_controller_section = 2,
        power_cycle_section = 3,
        instances_section = 4,
    };

    BaseDALI2ControlDeviceSettings() = default;
    BaseDALI2ControlDeviceSettings(const BaseDALI2ControlDeviceSettings&) = default;
    BaseDALI2ControlDeviceSettings& operator=(const BaseDALI2ControlDeviceSettings&) = default;
    ~BaseDALI2ControlDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Keeps the previous mask in cells 26..29 before storing the new one.
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    std::vector<parameter_section> get_parameter_sections() const override;
    void export_xml(pugi::xml_node node) const override;
    // Works on copies: a failure leaves the parameter image and the
    // instances as they were.
    bool import_xml(pugi::xml_node node) override;

    bool operator==(const BaseDALI2ControlDeviceSettings& other) const;
    // The DALI-2 data, the instances and every bank of the map alike.
    bool equals(const BaseDALI2ControlDeviceSettings& other) const;

    // Both maps from another object (nothing for this one).
    void assign_maps(const BaseDALI2ControlDeviceSettings& other);

    bool has_memory_bank(uint8_t bank) const;
    // Banks 0 and 1 are the typed banks; 255 throws std::runtime_error
    // "Invalid DALI Bank Number"; others come from the map, created empty.
    DALI2MemoryBank& get_memory_bank(uint8_t bank);
    bool get_memory_bank_copy(uint8_t bank, DALIDataArray<memory_bank_cells>& out) const;
    // Bank 0, bank 1 or a map bank; std::runtime_error "bank not found" when
    // the settings do not hold it, banks 0 and 1 too (a reference cannot be
    // empty): callers ask has_memory_bank first or take the exception.
    const DALI2MemoryBank& find_bank(uint8_t bank) const;
    bool has_instance(uint8_t instance) const { return instances.count(instance) != 0; }
    // Inserted empty when the map does not hold the instance yet.
    instance_parameters& get_instance_parameters(uint8_t instance);
    bool has_instance_cells(uint8_t instance, uint8_t first, uint32_t count) const;
    uint8_t get_instance_count() const { return parameters.cells[instance_count_cell].value_or(0); }
    uint8_t get_number_of_instances_or_zero() const { return get_instance_count(); }
    bool is_instance_enabled(uint8_t instance) const;
    // The name other code asks by: instance cell 3 present and 0xFF.
    bool is_instance_active(uint8_t instance) const { return is_instance_enabled(instance); }
    // Every variable a full read of the instance delivers is present.
    bool is_instance_complete(uint8_t instance) const;

    std::map<uint8_t, instance_parameters> instances;
    std::map<uint8_t, DALI2MemoryBank> banks;

private:
    void load(platform::CArchive& ar);
};
