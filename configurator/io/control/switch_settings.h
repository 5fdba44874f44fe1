#pragma once
// Settings of the DALI-1 push-button couplers and switch modules (Korrel
// class 5 ids 5, 6, 8, 10; class 6 ids 1, 2): the module-wide values of the
// general tab and the four configuration lists (one per button, input or
// sequence), byte for byte as the device's parameter tables hold them.
//
// Record in the network file after the root's (little-endian), schema 3:
//   uint32 schema | uint8 access mode | uint8 destination address |
//   uint8 extra parameter | uint8 DALI address | int32 DALI address enabled |
//   4 x (uint32 n, n bytes) | uint8 n (4) + n bytes, the first four the
//   general flags.
// Schema 1 has no DALI address fields (both 0); schemas 1 and 2 end after
// the lists. A newer schema is refused.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "configurator/identification/identification.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/data_array.h"

class CDALIDevice;
class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALISwitch_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALISwitch_DeviceSettings)
public:
    static constexpr uint32_t schema = 3;
    static constexpr size_t list_count = 4;
    // Validity bits (bit numbers).
    static constexpr unsigned general_bit = 0;   // access mode and destination
    static constexpr unsigned address_bit = 1;   // DALI address fields
    static constexpr unsigned first_list_bit = 2;  // 2..5: list 0..3
    static constexpr unsigned general_flags_bit = 6;
    // The sequencer module's reactions were read (or set by the user).
    static constexpr unsigned reactions_bit = 7;
    static constexpr unsigned list_bit(size_t n) { return first_list_bit + static_cast<unsigned>(n); }

    DALISwitch_DeviceSettings() = default;
    DALISwitch_DeviceSettings(const DALISwitch_DeviceSettings&) = default;
    DALISwitch_DeviceSettings& operator=(const DALISwitch_DeviceSettings&) = default;
    ~DALISwitch_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t&) const override { return false; }
    void set_groups(uint32_t) override {}
    bool are_groups_editable() const override { return false; }
    // "access-mode", "events-address", "seq-flags", "short-address" (empty
    // when none is set) and "data-tables" with one Base64 "table" per table
    // that holds bytes. The general flags stay in the network file only.
    void export_xml(pugi::xml_node node) const override;
    // Table numbers 0..3 and a short address 0..63 only: anything else
    // refuses the import and changes nothing. A key that is missing or not
    // a number keeps its value; a table the file does not carry becomes
    // empty.
    bool import_xml(pugi::xml_node node) override;
    // All four tables read; else the user is asked whether to export anyway.
    bool is_complete() const override;
    // One record per table (kind 0..3): its first 16 bytes when it was read.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    // 0 slave, 1 master, 2 event message. An object not read yet says
    // master (1), not 0 like the other fields: the class's own field table
    // gives 1 as the default, the mode a skipped read or a device without
    // the mode query also takes; with 0 the switch page would disable a
    // never-read switch's button and input panels as a slave's, and a
    // device XML without "access-mode" imported into such an object keeps
    // this value.
    uint8_t access_mode = 1;
    // Short address 0..63 the event messages go to.
    uint8_t destination_address = 0;
    // The sequencer module's reactions (bits 0, 1, 4, 5).
    uint8_t extra_parameter = 0;
    // The module's own 16-bit short address 0..63; 0xFF none chosen.
    uint8_t dali_address = 0;
    int32_t dali_address_enabled = 0;
    // The sequencer module's power-up byte per sequence (bit 7 start, bits
    // 0..6 delay in seconds).
    std::array<uint8_t, 4> general_flags{};
    std::array<std::vector<uint8_t>, list_count> lists;
};

// The older settings class of the switch couplers, kept so that network
// files holding it load: a parameter image (cells 0..4 the general values:
// access mode, event destination, reactions, DALI address, address enabled)
// and Korrel parameter tables by number (0..3 the sequences, cell 10 the
// power-up byte). Nothing makes it anew.
//
// Record after the root's, schema 1: uint32 version | the image's array
// record | uint32 n | n x (uint32 number | the table's array record |
//   uint32 1 | uint32 entry count).
class DALISwitch_DeviceSettings2 : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALISwitch_DeviceSettings2)
public:
    static constexpr uint32_t schema = 1;
    static constexpr uint32_t table_version = 1;

    DALISwitch_DeviceSettings2() = default;
    DALISwitch_DeviceSettings2(const DALISwitch_DeviceSettings2&) = default;
    DALISwitch_DeviceSettings2& operator=(const DALISwitch_DeviceSettings2&) = default;
    ~DALISwitch_DeviceSettings2() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // The table of that number, an empty one inserted when there is none.
    KorrelParameterTable& get_table(uint32_t number);

    DALIDataArray<1000> image;
    std::map<uint32_t, KorrelParameterTable> tables;
};

// The default configuration of an offline switch coupler: master access,
// no short address, events to address 0 and the four default tables.
void apply_switch_defaults(CDALIDevice& device);

struct switch_settings_services {
    // Asked when an export finds tables not read: true exports anyway.
    // Unfilled: the export goes ahead.
    std::function<bool()> confirm_incomplete_export;
};
switch_settings_services& switch_settings_hooks();

void register_switch_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
