#pragma once
// The older QV sensors (Korrel class 4, ids 5, 6, 7): light, motion,
// temperature and infrared remote. No step list: the sensor page calls one
// read or write per tab on its worker; the daylight sensor's read refreshes
// their basic data.
//
// Record of DALIQV_DeviceSettings in the network file, after the root's
// (little-endian), version 3:
//   uint32 version | uint8 mode byte | uint8 event address | uint8 short
//   address | uint32 short address given | uint8 temperature correction |
//   uint32 n | n x (uint32 table number, uint32 count, bytes) |
//   uint32 button status | uint8 IR mode | uint8 auto control |
//   uint8 reference light level
// Version 1 ends after the tables, version 2 after the IR mode; both mark
// every tab and IR button for reading.
//
// How the I/O's values sit in the record: the sensor access mode is the mode
// byte; the EM destination and the 16-bit short address are kept as address
// bytes (2a + 1), as the pages show them; the 16-bit short address mode is
// the "short address given" word (1 on, 0 off); the learned remote keys are
// the button status.
//
// The device's settings object is never replaced here: settings of another
// class give 4 (the infrared slot read -1).

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/base_device_io.h"
#include "configurator/io/control/daylight_io.h"
#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}
class KorrelParameterTable;

class DALIQV_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIQV_DeviceSettings)
public:
    static constexpr uint32_t record_version = 3;
    // Validity bits (bit numbers).
    static constexpr unsigned mode_bit = 0;           // mode byte and event address
    static constexpr unsigned short_address_bit = 1;  // short address fields
    static constexpr unsigned first_tab_bit = 2;      // 2..9: tab k still to be read
    static constexpr unsigned ir_mode_bit = 10;
    static constexpr unsigned auto_control_bit = 11;
    static constexpr unsigned reference_level_bit = 12;
    static constexpr unsigned first_button_bit = 13;  // 13..23: IR button b still to be read

    DALIQV_DeviceSettings() = default;
    DALIQV_DeviceSettings(const DALIQV_DeviceSettings&) = default;
    DALIQV_DeviceSettings& operator=(const DALIQV_DeviceSettings&) = default;
    ~DALIQV_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Marks every tab and IR button for reading; the root's read-required
    // byte is left alone.
    void set_read_required() override;
    // The sections of the device's sensors chosen by the feature bits of the
    // device element that holds the node; the import reads every section it
    // finds and replaces the tables at once, or changes nothing (false). The
    // infrared keys are named by their tables (0..7, 10, 11, 12); a key
    // naming another table is skipped, and a key for a table another section
    // of the document already gave refuses the document.
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    // Row `index`: the index-th table in ascending number, its first 16 bytes.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& index) const override;

    // std::out_of_range "invalid map<K, T> key" for a table not held.
    std::vector<uint8_t>& table_at(uint32_t number);
    bool has_table(uint32_t number) const { return tables.count(number) != 0; }
    // The EM destination's short address (0..63) from the address byte.
    uint8_t em_destination() const { return static_cast<uint8_t>((event_address >> 1) & 0x3F); }

    uint8_t mode_byte = 0;
    // The EM destination and the sensor's own 16-bit short address are held
    // as DALI address bytes (2a + 1; 0xFF none), the form the network-file
    // record of this class has always had: a file written before reads back
    // the same addresses. The pages show and the device gets the short
    // address a (0..63) the byte stands for.
    uint8_t event_address = 0;
    uint8_t short_address = 0;
    uint32_t short_address_given = 0;
    uint8_t temperature_correction = 0;
    std::map<uint32_t, std::vector<uint8_t>> tables;
    uint32_t button_status = 0;
    uint8_t ir_mode = 0;
    uint8_t auto_control = 0;
    uint8_t reference_light_level = 0;
};

void register_qv_sensor_settings(settings_class_registry& makers, platform::archive_class_registry& archive);

// The factory values of a new offline QV sensor (node types 5, 6 and 7):
// sensor mode 1, the sensor tables of the product and the node's sensor
// feature bits (bit 0 motion, 1 light, 2 IR receiver, 3 temperature). False
// when the device's settings are of another class.
bool init_qv_offline_settings(CDALIDevice& device);

// The infrared actions: pairs {the sensor's macro number, which the key
// tables hold, the macro editor's kind}; the last two only on devices with
// feature 18. -1 when there is no pair.
struct qv_macro_pair {
    int device_code, number;
};
std::vector<qv_macro_pair> qv_macro_table(const CDALIDevice& device);
// The same for a device held by pointer: the short list when there is none.
std::vector<qv_macro_pair> qv_macro_table(const std::shared_ptr<CDALIDevice>& device);
int qv_macro_number_to_code(const CDALIDevice& device, int number);
int qv_macro_code_to_number(const CDALIDevice& device, int code);
// Entries of an IR slot's macro data: 32 for slots 8.. in IR mode 3, else 96.
int qv_macro_data_size(uint8_t ir_mode, int button);
// Parameter bytes of an action by page code: -1 for a command list (8),
// nullopt for codes without a valid block.
std::optional<int> qv_action_parameter_count(int code);

namespace qv_sensor {
inline constexpr uint8_t query_ir_status = 0xC0;
inline constexpr uint8_t query_ir_mode = 0xC1;
inline constexpr uint8_t query_temperature_correction = 0xD3;
inline constexpr uint8_t query_short_address = 0xD5;
inline constexpr uint8_t set_short_address_mode = 0xD8;
inline constexpr uint8_t query_short_address_mode = 0xD9;
inline constexpr uint8_t store_auto_light_mode = 0xDA;
inline constexpr uint8_t query_auto_light_mode = 0xDB;
inline constexpr uint8_t store_al_reference = 0xDC;
inline constexpr uint8_t query_al_reference = 0xDD;
inline constexpr uint8_t store_sensor_access_mode = 0xE1;
inline constexpr uint8_t query_sensor_access_mode = 0xE2;
inline constexpr uint8_t store_em_address = 0xE3;
inline constexpr uint8_t query_em_destination = 0xE4;
inline constexpr uint8_t command_list_end = 0x80;
inline constexpr int first_parameter_entry = 16;
}  // namespace qv_sensor

class DALIQVDeviceIO : public BaseDeviceIO {
public:
    io_results_t read_device(CDALIDevice&) override { return io_failed; }
    io_results_t write_device(CDALIDevice&, BaseDeviceSettings&) override { return io_success; }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }

    // kind = tab + 5; slot: the IR slot of tab 4.
    int get_read_step_estimate(CDALIDevice& device, int kind, int slot);
    // The names the sensor page knows them by.
    int count_read_steps(CDALIDevice& device, int kind, int slot) { return get_read_step_estimate(device, kind, slot); }
    io_results_t read_common(CDALIDevice& device) { return read_basics(device); }

    io_results_t read_basics(CDALIDevice& device);
    io_results_t read_tab_0(CDALIDevice& device);
    io_results_t read_tab_1(CDALIDevice& device);
    io_results_t read_tab_2(CDALIDevice& device);
    io_results_t read_tab_3(CDALIDevice& device);
    // 0 read, 1 a table read failed, 2 the slot table incomplete, 3 an action
    // without a valid parameter block, 4 a command list not readable, -1
    // settings of another class.
    int read_tab_4(CDALIDevice& device, int slot);
    io_results_t read_tab_5(CDALIDevice& device);
    io_results_t read_tab_6(CDALIDevice& device) { return read_tab_1(device); }
    io_results_t read_tab_7(CDALIDevice& device);
    io_results_t read_table_11_cells(CDALIDevice& device, DALIQV_DeviceSettings& settings);
    bool read_ir_command_list(CDALIDevice& device, KorrelParameterTable& slot_table, int first, int limit);

    io_results_t write_tab_0(CDALIDevice& device, BaseDeviceSettings& settings);
    io_results_t write_tab_1(CDALIDevice& device, BaseDeviceSettings& settings);
    io_results_t write_tab_2(CDALIDevice& device, BaseDeviceSettings& settings);
    io_results_t write_tab_3(CDALIDevice& device, BaseDeviceSettings& settings);
    // slot 255: every slot.
    io_results_t write_tab_4(CDALIDevice& device, BaseDeviceSettings& settings, int slot);
    io_results_t write_tab_5(CDALIDevice& device, BaseDeviceSettings& settings);
    io_results_t write_tab_6(CDALIDevice& device, BaseDeviceSettings& settings);
    io_results_t write_tab_7(CDALIDevice& device, BaseDeviceSettings& settings);

    // Texts for the user that the page copies out after an operation.
    std::vector<std::wstring> errors;
};

// The refresh the daylight sensor's read asks for: the QV sensors of its
// network (class 4; ids 5, 6, and 7 for the wider variant) whose basic data
// were never read get them; the wider variant also reads the light tab of
// the sensors without a light table. Results are not looked at; a user
// abort passes on.
void refresh_network_qv_sensors(CDALIDevice& daylight_sensor, qv_refresh variant);

// Records of the network file before version 15 kept the light-control and
// light-level bytes in the device's node; the sensor's settings take each
// one they do not hold yet. Other settings are left alone (false).
bool take_old_qv_light_values(CDALIDevice& device, std::optional<uint8_t> light_control,
                              std::optional<uint8_t> light_level);
