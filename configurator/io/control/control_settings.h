#pragma once
// Settings classes of control-device families that keep everything in the
// common control-device record (parameter image, instances, bank map) and
// add no fields of their own: the power-supply clock, the clock sequencer,
// the emergency guard and the families whose configuration is a few bank
// cells (ZRVL power supply, 0-10 V converter, QV Air, JT, DUZU dual-DALI, Doviza C31). Their network-file record is the base's,
// some with a version word of their own after it (noted at the class); the
// class name tells the families apart.

#include <array>
#include <cstdint>
#include <memory>

#include <functional>
#include <vector>

#include "configurator/io/control/family_settings_class.h"

class CDALIDevice;

// The two time switches: their record ends with a version word of their own;
// the "Timed Jobs" section brings the macro, date-time, common and schedule
// banks (3..37 on the power-supply clock, 3..40 on the sequencer).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_PSRTC_DeviceSettings,
                                  void Serialize(platform::CArchive& ar) override;
                                  bool is_read_required() const override;
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;
                                  bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
                                  // Over the settings' own schedule banks 6..37, never the bus:
                                  // entries in use (cell 14 bit 6), some entry timed by the sun
                                  // (time type 1..4), some entry with macro data in bank 3.
                                  uint8_t count_used_schedules() const;
                                  bool uses_astro_time() const;
                                  bool uses_macros() const;
                                  // The system state token of date-time bank 4 and common bank 5:
                                  // whether the device's word differs from the one last written; a
                                  // new one drawn into both (the value drawn).
                                  bool system_state_differs() const;
                                  uint16_t renew_system_state();)
// The device's power-supply clock settings, or null.
DALI2_PSRTC_DeviceSettings* get_psrtc_settings(CDALIDevice& device);
// The clock sequencer's macro space is banks 3..6 (cells 3..254 of each, one
// 1008-byte run).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_RTCSeq_DeviceSettings,
                                  void Serialize(platform::CArchive& ar) override;
                                  bool is_read_required() const override;
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;
                                  bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
                                  // As the time switch's, over schedule banks 9..40, date-time bank 7
                                  // and common bank 8.
                                  uint8_t count_used_schedules() const;
                                  bool uses_astro_time() const;
                                  bool uses_macros() const;
                                  bool system_state_differs() const;
                                  uint16_t renew_system_state();
                                  // Every entry with macro data finds all its bytes in the macro space:
                                  // a fixed-length macro whole, a record list every record up to its
                                  // last. False tells the reader the macro banks must be read again.
                                  bool macros_complete() const;
                                  // All cells [offset, offset + count) of the macro space are held;
                                  // false when the range passes its end (1008).
                                  bool macro_range_present(uint16_t offset, uint16_t count) const;
                                  // The parameter bytes of an entry with that macro code at that
                                  // offset of the macro space: a fixed length when all are held; a
                                  // record list up to and with its last record (or up to the last
                                  // record that starts at 1003 or below). Empty when a cell is not
                                  // held, the code has no length or a list starts beyond 1003.
                                  std::vector<uint8_t> get_macro_bytes(uint16_t offset, uint8_t code) const;)
// The device's clock-sequencer settings, or null.
DALI2_RTCSeq_DeviceSettings* get_rtcseq_settings(CDALIDevice& device);
// The emergency guard: bank 3 its configuration (cells 3..9), bank 4 what
// it found (cell 3 the number of devices, 4 the general state, then an
// address and a status byte per device).
// Record: the common control-device record, then uint32 version (1; up to
// 3 is read). The import takes bank 2 (section 5) and bank 3 (section 15).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_EM_Guard_DeviceSettings,
                                  static constexpr uint32_t record_version = 1;
                                  static constexpr uint32_t newest_readable_version = 3;
                                  void Serialize(platform::CArchive& ar) override;
                                  bool import_xml(pugi::xml_node node) override;
                                  bool is_read_required() const override;
                                  std::vector<parameter_section> get_parameter_sections() const override;)
// The DALI-2 0-10 V converter keeps its parameters in bank 3; the range
// variant (bank 0 cell 0x8C 0xAE or 0xB8) has cells of its own. Its record
// ends in a version word.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(C0_10V_DALI2_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  bool is_read_required() const override;)
// The DALI-2 bus power supply: bank 2 its statistics, bank 3 the commands it
// sends at power-up and on a bus failure. Record: the control-device record,
// then uint32 version 1. Records of class schema 3 were written by earlier
// builds without the version word and still load.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2PS_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  static constexpr unsigned schema_without_version = 3;)
// The soft-start device: bank 2 its text, bank 3 the delay (cell 8) and
// three destinations (cells 16..33). A read is needed until bank 3 holds
// cells 3..9 and 16..33 and the parameters 4, 5 and 6 are known. The export
// writes the notifications and the operating mode only; an import of its
// settings is refused.
// Record: the control-device record without the banks 2 and above, then
// uint32 version 1, uint32 count and per bank its uint32 number and image;
// a loaded bank keeps the number it is filed under, banks the record does
// not name stay.
// The banks are kept in the control-device map (not in a second map with
// wider keys) so that the bank adapters, the panel and the device I/O reach
// the one image of each bank, and a bank's key is always its number: with
// two maps, or a key apart from the number, a bank could be shown from one
// image and written to the device from another or under another number.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALISoftstart_DeviceSettings,
                                  static constexpr uint32_t bank_record_version = 1;
                                  void Serialize(platform::CArchive& ar) override;
                                  bool has_groups() const override { return false; }
                                  bool is_read_required() const override;
                                  void export_xml(pugi::xml_node node) const override;
                                  bool import_xml(pugi::xml_node node) override;
                                  // Banks 0 and 1 are the DALI-2 part's; any other is
                                  // the bank map's bank of the low byte of bank, made
                                  // empty when missing (255 included: the map holds
                                  // every bank above 1 alike). The device numbers its
                                  // banks with one byte, so 258 is bank 2 itself rather
                                  // than a second image of it. The reference stays
                                  // valid while the settings live.
                                  DALI2MemoryBank& get_memory_bank(uint32_t bank);
                                  // The root and DALI-2 parts (parameters, banks 0
                                  // and 1) of other; no banks of its own.
                                  explicit DALISoftstart_DeviceSettings(const BaseDALI2DeviceSettings& other);)
// Bank 3 of the soft-start device: the switch-off delay and the three
// destinations; a plain bank with no accessors of its own.
using DALISoftstart_CfgBank = DALI2MemoryBank;
// One destination of bank 3 (cells 16 + 6i .. 21 + 6i): byte 0 the address
// byte (bit 0 set: enabled; 0xFF broadcast), bytes 1-2 and 3-4 the two
// scene masks, low byte first, byte 5 spare (0, never written to the device).
using sniffer_destination = std::array<uint8_t, 6>;
// The record wherever the bank holds no complete destination: disabled.
inline constexpr sniffer_destination default_sniffer_destination{0xFE, 0, 0, 0, 0, 0};
class CDALIDevice;
// A soft-start device (type 414) that holds the general DALI-2 settings
// (found before its type was known) gets soft-start settings made from
// them, and its edit copy follows; true when it has soft-start settings
// afterwards. Settings of any other family stay. For the user-interface
// thread, before a page shows the device's settings: pages and panels keep
// plain pointers to them.
bool adopt_softstart_settings(CDALIDevice& device);
// The factory configuration of a soft-start module the offline builder made:
// no groups, the notifications and operating mode, bank 2's empty text and
// bank 3's delay of 10 minutes with only the first destination (broadcast)
// on. Only a device whose article and suffix are known and whose article is
// the catalogue's soft-start article is changed.
void apply_softstart_defaults(CDALIDevice& device);
// The QV Air sensor: the control-device record, then uint32 version (1).
// Records of schema 3 were written by this program before they carried the
// word. Its import offers the control-device sections without the
// operating mode and the application controller, and the description
// (bank 2, section 5, not chosen unless the user chooses it).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALIQV_Air_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  static constexpr unsigned schema_without_version = 3;
                                  static constexpr int32_t description_section = 5;
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  bool import_xml(pugi::xml_node node) override;)
// The JT device keeps its colour-temperature inversion in bank 3 cell 94
// (bit 0); it asks for a read until that cell is known wherever the bank
// reaches it. It shows no groups and gives no CSV row.
// Record: the control-device record, then uint32 version 1 (class schema
// 4). Records of schema 3 were written by earlier builds without the word
// and still load.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI_JT_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  static constexpr unsigned schema_without_version = 3;
                                  bool has_groups() const override { return false; }
                                  bool are_groups_editable() const override { return true; }
                                  bool is_read_required() const override;
                                  bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; })
// The DUZU dual-DALI device adds sections 15 (brightness) and 16 (colour
// temperature) and its "dual-dali-settings" element over bank 2, which the
// device's page library reads and writes through duzu_settings_hooks().
// Its record is the control-device record, then a version word of its own
// (class schema 4; files of schema 3 end without it). Without the element, a
// "dali-memory-banks" bank 2 gives the present cells of the selected
// channels (brightness: 4, 6, 15..18; colour temperature: 5, 7, 11..14).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DUZUDualDALI_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
                                  std::vector<parameter_section> get_parameter_sections() const override;
                                  void export_xml(pugi::xml_node node) const override;
                                  bool import_xml(pugi::xml_node node) override;)
struct duzu_settings_services {
    // Appends the element for bank 2 under node.
    std::function<void(const DALI2MemoryBank& bank2, pugi::xml_node node)> export_element;
    // Reads the element of node into bank2 for the selected channels; false
    // refuses the import (bank2 unchanged).
    std::function<bool(pugi::xml_node node, bool brightness, bool colour, DALI2MemoryBank& bank2)> import_element;
};
// Unfilled: the element is neither written nor read.
duzu_settings_services& duzu_settings_hooks();
// The Doviza C31 luminaire controller keeps its configuration in bank 5: it
// shows no groups and no parameter sections, asks for a read while a cell of
// bank 5 the pages use is missing, and refuses XML imports (the export is the
// base's).
namespace doviza_c31_ctrl {
DALI_PLAIN_CONTROL_SETTINGS_CLASS(Doviza_C31_controller_DeviceSettings,
                                  bool has_groups() const override { return false; }
                                  bool is_read_required() const override;
                                  std::vector<parameter_section> get_parameter_sections() const override { return {}; }
                                  bool import_xml(pugi::xml_node node) override;)
}

// The ECO sensor: a plain control device without groups and without
// parameter sections to choose from in an import.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2_ECOSensor_DeviceSettings,
                                  bool has_groups() const override { return false; }
                                  std::vector<parameter_section> get_parameter_sections() const override { return {}; })

// Makers for the settings factory, the archive classes of the network file
// and the adapters' families of these classes.
void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
