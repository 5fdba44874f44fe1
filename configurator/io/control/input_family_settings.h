#pragma once
// Settings classes of the maker's input and radio families that keep their
// configuration in the common control-device record (parameter image,
// instances, bank map): the rotary unit with NFC, the rotary NFC push
// button, the wireless bridge and the BT5 group transmitter and receiver.
// Their network-file record is the base's (the bridge's alone) or the base's
// and a version word of the family; the class name tells them apart.

#include <memory>

#include "configurator/io/control/family_settings_class.h"

class CDALIDevice;
class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// Records: the common control-device record, then uint32 version (1).
// The NVT rotary button's import: the description (bank 2, section 5), the
// reset behaviour alone of bank 3 (cell 24, section 15) and its command
// bank 4 whatever is chosen.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_ROT_NFC_Nvt_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;)
// The push button's record: versions 0 and 1 load, a newer one is refused.
// Its import offers the description (bank 2), the reset behaviour alone of
// bank 3 (cell 24) and, chosen by default, the key layout (bank 4); it runs
// on a copy, so that a file that does not load changes nothing.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALIROTNFCBtn_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  static constexpr int32_t description_section = 5;
                                  static constexpr int32_t reset_behavior_section = 15;
                                  static constexpr int32_t layout_section = 16;
                                  // Bank 0 cell 0xA9: the number of keys the device reported.
                                  static constexpr unsigned key_count_cell = 0xA9;
                                  bool has_key_count() const;
                                  // The reported count, or 5 while it was never read.
                                  uint8_t get_key_count() const;
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;)
// The bridge's import offers the control-device sections without the
// application controller, and the device description (bank 2) as section
// description_section, not chosen unless the user chooses it.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(Zephal2Bridge_DeviceSettings,
                                  static constexpr int32_t description_section = 5;
                                  static constexpr uint32_t description_caption_id = 1226;
                                  bool is_read_required() const override;
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;)
// The BT5 pair: a read is needed while bank 3 lacks the pairing number (the
// receiver also its group, cell 5) or the device cells 4..6 are unknown.
// init_offline_defaults gives a device of the class, when its settings are
// of that class, the values a new device comes with: no device groups,
// application controller on, operating mode 0, capabilities 3, an empty
// description, pairing number 65280 (bank 3 cells 3..4, big-endian) and, on
// the receiver, group 0 (cell 5 = 0x81).
// Made from a DALI-2 device's settings (its DALI-2 data, empty instance and
// bank maps) or from control-device settings (maps included).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(ZephalBT5_Grp_Trm_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  explicit ZephalBT5_Grp_Trm_DeviceSettings(const BaseDALI2DeviceSettings& dali2);
                                  explicit ZephalBT5_Grp_Trm_DeviceSettings(const BaseDALI2ControlDeviceSettings& base);
                                  bool operator==(const ZephalBT5_Grp_Trm_DeviceSettings& other) const { return equals(other); }
                                  bool is_read_required() const override;
                                  static void init_offline_defaults(CDALIDevice& device);)
DALI_PLAIN_CONTROL_SETTINGS_CLASS(ZephalBT5_Grp_Rcv_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  explicit ZephalBT5_Grp_Rcv_DeviceSettings(const BaseDALI2DeviceSettings& dali2);
                                  explicit ZephalBT5_Grp_Rcv_DeviceSettings(const BaseDALI2ControlDeviceSettings& base);
                                  bool operator==(const ZephalBT5_Grp_Rcv_DeviceSettings& other) const { return equals(other); }
                                  bool is_read_required() const override;
                                  static void init_offline_defaults(CDALIDevice& device);)

// Whether bridge settings must be read before they can be shown: the flag,
// or the mode (bank 7), the pairing list (bank 5) or the slave binding with
// the master's serial (bank 6) incomplete. Banks 8 and 9 of the type-453
// bridge are not needed. Settings of another class always need a read.
bool bridge_read_required(const BaseDeviceSettings& settings);

// Makers for the settings factory, the archive classes of the network file
// and the adapters' families of these classes.
void register_input_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
