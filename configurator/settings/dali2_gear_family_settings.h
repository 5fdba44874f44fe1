#pragma once
// The DALI-2 gear families whose settings are the DALI-2 gear settings
// under their own class name: each keeps its values in the gear's parameter
// image and bank images and adds no data, so its record is the gear's
// record. The class tells the I/O, the adapters and the pages which family
// a device is.

#include <memory>

#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/radio_settings.h"

#define DALI_PLAIN_GEAR_SETTINGS(cls)                                          \
    class cls : public BaseDALI2Gear_DeviceSettings {                          \
        DALI_DECLARE_SERIAL(cls)                                               \
    public:                                                                    \
        using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;      \
        cls() = default;                                                       \
        std::unique_ptr<BaseDeviceSettings> clone() const override;            \
        bool assign(const BaseDeviceSettings& other) override;                 \
    };

// Bank 3 of the DT6 dim-to-warm gear, its dim-to-warm table; made from any
// bank image, it takes that image's number and cells.
class DALIDT6_Vor2EzirBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank = 3;
    DALIDT6_Vor2EzirBank() : DALI2MemoryBank(bank) {}
    explicit DALIDT6_Vor2EzirBank(const DALI2MemoryBank& image) : DALI2MemoryBank(image) {}
};

// The DT6 dim-to-warm gear: bank 2 its mode (cell 3), destination
// addresses (4, 5) and further bytes (6, 7), bank 3 its dim-to-warm table.
class DT6_Vor2Ezir_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DT6_Vor2Ezir_DeviceSettings)
public:
    enum section : int32_t {
        device_type_section = 21,
        reset_behavior_section = 22,
        broadcast_disable_section = 23,
        dim_to_warm_table_section = 24,
    };
    // Bank 2 cells of the sections 21..23.
    enum bank2_cell : unsigned { broadcast_disable_cell = 8, reset_behavior_cell = 9, device_type_cell = 10 };
    // The firmware feature that gives the gear those cells.
    static constexpr int further_settings_feature = 97;
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DT6_Vor2Ezir_DeviceSettings() = default;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    // Takes only a source of its own class, like the phase dimmer's: the
    // gear part of another family carries that family's bank 2, whose cell
    // 3 would be taken for this gear's output mode and cells 4 and 5 for
    // its destination addresses, and the next write would send them.
    bool assign(const BaseDeviceSettings& other) override;
    // The gear's sections, then "Min Level" (3), "Max Level" (4) and "Dim to
    // Warm table" (24); while the settings of a device with feature 97 are
    // imported also "DALI Device Type" (21), "Reset behavior" (22) and
    // "Disable Broadcast commands" (23).
    std::vector<parameter_section> get_parameter_sections() const override;
    // After the gear's import, only while a device's settings are being
    // imported: the cells 3..7 of the file's bank 2 that it holds (cells the
    // file lacks stay as they were); when both the exporting device and the
    // device being imported have feature 97, cell 10 (section 21), 9
    // (section 22) and 8 (section 23) where the file holds them (a chosen
    // cell the file lacks stays as it was); with section 24, its bank 3.
    // False, and the banks unchanged, when a bank of the file does not read.
    bool import_xml(pugi::xml_node node) override;
};
// The DALI-2 phase dimmer keeps the gear record but, like the 0-10 V gear
// below, is not a member of groups in the network's views and adds no row
// to CSV exports. Its assign takes only a source of its own class: the
// gear part of another family holds that family's bank 2, whose cell 3
// would be taken for the dimmer's operating mode and cell 4 for its
// broadcast setting.
class DALI2_PD_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2_PD_DeviceSettings)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALI2_PD_DeviceSettings() = default;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return false; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
};
// The DALI-2 0-10 V output gear keeps the gear record but is not a member
// of groups in the network's views and adds nothing to CSV exports; it can be
// built from the settings of the older DALI-1 0-10 V LED interface.
class DALI0_10LEDeviceSettings;
// A network file gives it back through the archive's read_object<T>, which
// checks the class as an extraction operator of its own would.
class DALI2_0_10V_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2_0_10V_DeviceSettings)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALI2_0_10V_DeviceSettings() = default;
    // Takes every value the old settings mark valid and always holds a
    // (possibly empty) DT5 part afterwards. Defined beside the old class's
    // users (pages/dali2_gear/analogue), which link both.
    explicit DALI2_0_10V_DeviceSettings(const DALI0_10LEDeviceSettings& old);
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool has_groups() const override { return false; }
    // The parameters page edits the gear's groups all the same.
    bool are_groups_editable() const override { return true; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
};
DALI_PLAIN_GEAR_SETTINGS(DALIExpanderMini_DeviceSettings)

#undef DALI_PLAIN_GEAR_SETTINGS

// The DT8-to-DT6 converter keeps its options in bank 2 and adds a version
// word of its own after the gear record (uint32 1); a newer version is
// refused. Records written without the word (stored schema 3) still load.
// Like the other families, it assigns only from its own class: another
// gear's bank 2 means other things, and its cells 5, 7 and 8 would be taken
// for the converter's output mode, DAP cycle time and ping.
class DT8_to_DT6_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DT8_to_DT6_DeviceSettings)
public:
    static constexpr uint32_t own_version = 1;
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DT8_to_DT6_DeviceSettings() = default;
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
};

// The DALI-2 blinds gear: its record is the gear record followed by a word
// of its own (uint32 1; its value is ignored when read), written under
// schema 4, not 3. Earlier builds of this program wrote the gear record
// alone under schema 3, so a schema-3 record with the word cannot always be
// told from one without it: an offline-added blinds gear stored last before
// a 0 word (a controller's empty device list) would reopen four bytes out
// of step. Schema 4 always carries the word and is read without guessing;
// schema-3 records of those builds, with the word or without, still open
// (see the reader). Like the phase dimmer, the blinds gear does not claim
// group membership for itself in the network's views (the tree takes it
// into gear groups like other gear) and adds no row to CSV exports.
// It assigns only from its own class, though it adds no fields: the gear
// base would take any DALI-2 gear, and another family's banks copied in
// would be read as the blinds' own.
class DALI2_Jalousie_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2_Jalousie_DeviceSettings)
public:
    static constexpr uint32_t own_version = 1;
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALI2_Jalousie_DeviceSettings() = default;
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return false; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
};

// The ZERA DALI socket: plain gear settings, complete once the groups, the
// scene levels, the fade byte and the power-on and system-failure levels are
// known; it has no device-list record.
class ZeraDaliSocket_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(ZeraDaliSocket_DeviceSettings)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    ZeraDaliSocket_DeviceSettings() = default;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool is_complete() const override;
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;
};

// The DALI-2 relay module: its power-up delay and standby bits live in
// bank 2. Its record is the gear record followed by a version word of its
// own (uint32 1, ignored when read), written under schema 4 for the same
// reason as the blinds gear's: records of earlier builds carry schema 3,
// with the word or without, and are told apart only by what follows the
// gear record (see the reader), which some saved devices leave undecided.
//
// Like the other families, it assigns only from its own class: another
// family's banks mean other things, and every caller (a clone put back, the
// edit copy) passes an object of the same class.
class DALI2_RM_DeviceSettings : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2_RM_DeviceSettings)
public:
    static constexpr uint32_t own_version = 1;
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALI2_RM_DeviceSettings() = default;
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
};

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
// Enter the classes above in the settings factory and in the archive's class
// records (called by register_settings_classes and register_settings_archive_classes).
void register_plain_gear_settings(settings_class_registry& factory);
void register_plain_gear_archive_classes(platform::archive_class_registry& archive);
