#pragma once
// DALI values, frame codecs, command tables and texts: the static helpers
// that pages, command tools, logs and the addressing engine use to speak
// DALI. Everything here is pure (no bus traffic, no state).
//
// Command numbers: 0..255 opcodes of 16-bit command frames, 256..287 the
// 16-bit special commands (address byte 0xA1 + 2n), 950 a raw 8-bit frame,
// 999 DIRECT ARC POWER, 1000 + c DSI commands. 24-bit: opcodes 0..255,
// 256 + n the special command 0xC1 n, 1280 / 1792 / 2304 the 0xC5 / 0xC7 /
// 0xC9 frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

struct dali16_command_row {
    uint32_t flags;
    const char* name;
    int32_t number;
    uint8_t special_address_byte;
    uint8_t send_twice;
};

namespace dali_command_flag {
inline constexpr uint32_t arc_power = 0x1;
inline constexpr uint32_t level = 0x2;
inline constexpr uint32_t configuration = 0x4;
inline constexpr uint32_t query = 0x8;
inline constexpr uint32_t special = 0x10;
inline constexpr uint32_t frame_kind = 0x40;
inline constexpr uint32_t dali2 = 0x2000;
inline constexpr uint32_t reserved = 0x8000;
}  // namespace dali_command_flag

// Address kinds of 16-bit frames.
namespace dali_address_kind {
inline constexpr int broadcast = 1;
inline constexpr int group = 2;
inline constexpr int broadcast_unaddressed = 3;
inline constexpr int short_address = 4;
inline constexpr int special = 8;
// 24-bit command frames.
inline constexpr int reserved24 = 16;
inline constexpr int unaddressed24 = 32;
}  // namespace dali_address_kind

class CDALIDevice;
class CDALINetwork;
class base_memory_bank;
class KorrelParameterTable;
class QComboBox;

namespace dali_utilities {

struct DALI {
    // ---- Level conversions ----
    static double arc_power_to_percent(const uint8_t& level);
    static void arc_power_to_percent_text(uint8_t level, std::wstring& out, bool percent_sign);
    static std::wstring arc_power_percent_string(uint8_t level, bool percent_sign);
    static uint8_t percent_to_arc_power(double percent);
    static uint8_t percent_text_to_arc_power(const std::wstring& text);
    static double dsi_level_to_percent(const uint8_t& level);
    static void dsi_level_percent_text(uint8_t level, std::wstring& out, bool percent_sign);
    static uint8_t percent_to_dsi_level(const double& percent);
    static double fade_time_seconds(const uint8_t& code);
    // The fade time from this program's table of rounded seconds (0, 0.7,
    // 1.0, 1.4 .. 5.6, 8.0, 11.0, 16.0, 23.0, 32.0, 45.0, 64.0, 90.0), the
    // one such table; fade_time_seconds gives the fade time itself,
    // 0.5 x sqrt(2)^n. A figure here is up to half a second short of the
    // fade time (5.6 for 5.7, 11.0 for 11.3, 45.0 for 45.3, 90.0 for 90.5):
    // a page that waits for a fade to end waits a second more than this,
    // rounded up to whole seconds, so never less than the fade.
    static double fade_time_to_seconds(const uint8_t& code);
    static double fade_rate_steps(const uint8_t& code);

    // ---- Address bytes ----
    static uint8_t group_address_byte(const int& group);
    static uint8_t short_address_byte(const int& address);
    static uint8_t short_address_command_byte(const unsigned& address, bool command);
    static uint8_t dali24_command_address_byte(uint8_t address);
    static void decode_address_byte(const uint8_t& byte, int& kind, int& address);
    static bool is_short_address(unsigned value) { return value < 64; }
    static bool is_broadcast_address_byte(uint8_t byte) { return (byte & 0xFE) == 0xFE; }
    // 0xFC / 0xFD: broadcast to devices without a short address. The
    // decoders above report it as broadcast; a destination that must come
    // back as it was stored asks this.
    static bool is_unaddressed_broadcast_byte(uint8_t byte) { return (byte & 0xFE) == 0xFC; }
    static bool is_group_address_byte(uint8_t byte) { return byte >= 0x80 && byte <= 0x9F; }
    static bool is_short_address_byte(uint8_t byte) { return (byte & 0x80) == 0; }

    // ---- 16-bit frames and Korrel values ----
    static int encode_dali16_command(const int& command, const int& kind, const int& address, const uint8_t& value);
    static void decode_dali16_command(int frame_word, int& command, int& kind, int& address);
    static int dali16_frame_command_number(const uint16_t& frame_word);
    static int encode_korrel_command(const uint8_t& device_class, const int& command, const int& kind,
                                     const int& address, const uint8_t& value);
    static void decode_korrel_command(uint32_t value, int& device_class, int& command, int& kind, int& address);

    // ---- DSI frames ----
    static uint32_t encode_dsi_command(const int& command, const uint8_t& value);
    static void decode_dsi_command(const uint32_t& frame, int& command, int& value);

    // ---- 24-bit frames ----
    static int encode_dali24_command(const int& command, const int& kind, const int& address, const int& instance_kind,
                                     const int& instance_number, const uint16_t& data);
    static int encode_dali24_event(const int& event_info, const int& first_kind, const int& first_number,
                                   const int& second_kind, const int& second_number);
    static bool is_dali24_event_frame(const uint32_t& frame) { return (frame & 0x10000) == 0; }
    static bool decode_dali24_command(const uint32_t& frame, unsigned& command, int& data, int& kind, int& address,
                                      int& instance_kind, int& instance_number);
    static bool decode_dali24_event(const uint32_t& frame, int& event_info, int& first_kind, int& first_number,
                                    int& second_kind, int& second_number);
    static bool is_valid_instance_opcode(const int& opcode);
    static bool dali24_command_is_known(int command);
    static int dali24_special_data_bytes(const int& command);

    // ---- Command predicates ----
    static bool command_has_data_byte(const int& command);
    static bool dali16_command_uses_dtr0(const int& command);
    static bool dali2_command_uses_dtr0(const int& command);
    static bool is_up_down_command(int command) { return command == 1 || command == 2; }
    static bool is_level_setting_command(int command);
    static bool is_special_command(const int& command) { return command >= 256 && command <= 287; }
    static bool is_dali16_command_repeatable(const int& command, const uint16_t& frame_word);
    static bool is_dali24_command_repeatable(const uint32_t& frame);
    static bool dt_command_send_twice(int command, uint8_t device_type);
    static int count_colour_types(const uint8_t& colour_type_features);

    // ---- Command tables and texts ----
    static const dali16_command_row* find_command_row(const int& command);
    static void get_command_name(int command, std::wstring& out);
    static std::string_view get_command_name_view(int command);
    static const dali16_command_row* find_dt_command_row(int command, unsigned device_type);
    // The application-extended command rows of one device type, ending with
    // the row of negative number; null for device types without a list.
    static const dali16_command_row* dt_command_list(unsigned device_type);
    static void dali16_frame_text(const uint16_t& frame_word, std::wstring& command_text, std::wstring& address_text,
                                  unsigned device_type);
    // Korrel commands: class 0 the gear set; classes 2..7 their own set for
    // 96..127; everything else the control-device set. Null when none.
    static const dali16_command_row* find_korrel_command_row(unsigned device_class, int command);
    static bool korrel_command_send_twice(unsigned device_class, unsigned command);
    // Value: class byte << 16 | 16-bit frame word.
    static void korrel_frame_text(uint32_t value, std::wstring& command_text, std::wstring& address_text);
    static void dali24_frame_text(const uint32_t& frame, std::wstring& command_text, std::wstring& address_text);
    static void dsi_command_text(const uint32_t& frame, std::wstring& out);
    static void address_byte_text(const uint8_t& address_byte, std::wstring& out);
    // The name of a control device's instance type (IEC 62386-103): 0..4
    // and 6 by name, any other "unknown".
    static void instance_type_text(const unsigned& instance_type, std::wstring& out);
    static void bus_result_text(std::wstring& out, int result, int language);

    // ---- Rows of the command lists ----
    // The 16-bit table in its order without frame-kind rows (and without
    // reserved rows unless asked), the device type's extended commands
    // directly after command 223.
    static std::vector<const dali16_command_row*> dali16_command_list_rows(int device_type, bool include_reserved);
    // Class 0 the gear set; classes 2..7 the control set up to 95, their own
    // 96..127, then the control set's special commands; others the control
    // set. Undefined and frame-kind rows left out.
    static std::vector<const dali16_command_row*> korrel_command_list_rows(int device_class);
    struct dsi_command {
        const char* name;
        int number;
    };
    static std::vector<dsi_command> dsi_commands();

    // ---- Address texts ----
    static void group_text(std::wstring& out, uint8_t group, int language);
    static void dali24_group_text(std::wstring& out, unsigned group, int language);
    static void short_address_text(std::wstring& out, int device_class, uint8_t address);
    // The list forms: "kA%d" for Korrel classes.
    static void short_address_cstring(std::wstring& out, const int& device_class, const unsigned& address);
    static void dali24_group_cstring(std::wstring& out, unsigned group, int language);

    // ---- Short-address setters (short_address_setters.cpp) ----
    // Give the device the new address on the bus and in the model, swapping
    // with a device that holds it; 255 deletes the address. A device that
    // has no short address is refused (no frame: it would take a broadcast).
    // Bus failures give false; a user abort is passed on.
    static bool set_dali16_short_address(CDALIDevice& device, uint8_t address);
    static bool set_dali24_short_address(CDALIDevice& device, uint8_t address);
    static bool set_korrel_short_address(CDALIDevice& device, uint8_t address);
    static void delete_short_address(CDALIDevice& device);

    // ---- Colour of device-type-8 gear (dt8_colour.cpp) ----
    // Address byte 0xFB is the device's own address. Failures give the
    // failure result (false, 0, empty); a user abort is passed on.
    static void query_colour_value(std::optional<uint16_t>& out, CDALIDevice& device, int selector,
                                   uint8_t address_byte);
    static std::optional<uint16_t> query_colour_value_at(CDALIDevice* device, const uint8_t* short_address,
                                                         int selector);
    // Values low byte first; Tc in mirek.
    static int set_temporary_colour_temperature(CDALIDevice& device, const uint8_t value[2]);
    static int set_temporary_xy(CDALIDevice& device, const uint8_t x[2], const uint8_t y[2]);
    static void set_temporary_rgb_dimlevel(CDALIDevice& device, const uint8_t& red, const uint8_t& green,
                                           const uint8_t& blue);
    static int set_temporary_waf_dimlevel(CDALIDevice& device, const uint8_t& white, const uint8_t& amber,
                                          const uint8_t& freecolour);
    // WAF with amber and freecolour left alone (MASK).
    static int set_temporary_rgbw_dimlevel(CDALIDevice& device, const uint8_t& red, const uint8_t& green,
                                           const uint8_t& blue, const uint8_t& white);
    // -1 when the gear reports several colour types (MASK).
    static bool query_colour_temperature(CDALIDevice& device, int16_t& out, bool query_actual_level_first);
    static bool query_rgb_dimlevels(CDALIDevice& device, uint32_t& out, bool query_actual_level_first);
    static bool query_rgbw_dimlevels(CDALIDevice& device, uint32_t& out, bool query_actual_level_first);
    // At a given short address; scene only checked to be 0..15.
    static bool query_address_colour_temperature(CDALIDevice& device, const uint8_t& scene,
                                                 const uint8_t& short_address, uint16_t& out);
    static bool query_address_rgbwaf(CDALIDevice& device, const uint8_t& scene, const uint8_t& short_address,
                                     uint32_t& rgb, uint32_t& waf);
    static bool query_address_xy(CDALIDevice& device, const uint8_t& scene, const uint8_t& short_address,
                                 uint32_t& out);

    // ---- Memory-bank writers (bank_writers.cpp) ----
    // Present cells 3..254 of the image (cells 0..2 never), through the bank
    // transaction layer: with unlock the lock byte is opened first and the
    // bank relocked on every way out; with verify each cell must answer its
    // value. The retry count is 3 meanwhile. The *_at forms reach the device
    // at a short address it answers at (kind 4, or the command byte as the
    // kind): its own, or one of its channel addresses (device_answers_at);
    // any other target is refused without a frame. False after any bus
    // failure; a user abort is passed on.
    static bool write_memory_bank_image_at(CDALIDevice& device, const int& address_kind, const int& address,
                                           const base_memory_bank& image, const uint8_t& first_cell,
                                           const int& count, bool unlock, bool verify);
    static bool write_memory_bank_image(CDALIDevice& device, const base_memory_bank& image, bool unlock,
                                        bool verify);
    static bool write_memory_bank_image_to(CDALIDevice& device, const int& address_kind, const int& address,
                                           const base_memory_bank& image, bool unlock, bool verify);
    static bool write_memory_bank_cells(CDALIDevice& device, const base_memory_bank& image,
                                        const uint8_t& first_cell, const int& count, bool unlock, bool verify);
    static bool write_dali24_memory_bank_image_at(CDALIDevice& device, const int& address_kind, const int& address,
                                                  const base_memory_bank& image, const uint8_t& first_cell,
                                                  const int& count, bool unlock, bool verify);
    static bool write_dali24_memory_bank_image(CDALIDevice& device, const base_memory_bank& image, bool unlock,
                                               bool verify);
    static bool write_dali24_memory_bank_cells(CDALIDevice& device, const base_memory_bank& image,
                                               const uint8_t& first_cell, const int& count, bool unlock,
                                               bool verify);
    static bool write_memory_bank_range_at(CDALIDevice& device, const int& address_kind, const int& address,
                                           const base_memory_bank& image, const uint8_t& first_cell,
                                           const int& count, bool unlock);
    static bool write_memory_bank_range(CDALIDevice& device, const base_memory_bank& image,
                                        const uint8_t& first_cell, const int& count, bool unlock);
    // The lock byte (cell 2): checked against the answer, or unchecked.
    static bool write_bank_lock_byte_checked(CDALIDevice& device, const int& address_kind, const int& address,
                                             const uint8_t& bank, const uint8_t& value);
    static bool write_dali24_bank_lock_byte_checked(CDALIDevice& device, const int& address_kind,
                                                    const int& address, const uint8_t& bank, const uint8_t& value);
    static bool unlock_memory_bank(CDALIDevice& device, const int& address_kind, const int& address,
                                   const uint8_t& bank, const uint8_t& value);
    static bool relock_memory_bank(CDALIDevice& device, const int& address_kind, const int& address,
                                   const uint8_t& bank, const uint8_t& value);
    // Opens bank 0 of the maker's devices for writing (the values of the
    // device family must be configured, else false without a frame).
    static bool enter_bank0_write_mode(CDALIDevice& device, const int& address_kind, const int& address);
    static bool enter_dali24_bank0_write_mode(CDALIDevice& device, const int& address_kind, const int& address);

    // ---- Korrel parameter tables (korrel_tables.cpp, in the library
    // configurator_addressing_korrel) ----
    // The table transfers of the Korrel control devices' I/O, under these
    // names: they reach a device at its own class and short address only
    // (any other class or target is refused without a frame, as the bank
    // writers do). Reads: count N entries from first, a count above 255
    // the whole table (its entry count asked first and kept in the table);
    // true only when every entry answered. Writes: count N entries, -1 up
    // to the last present entry (that end is kept as the table's entry
    // count); absent entries are not sent. A user abort is passed on.
    static bool read_korrel_parameter_table_at(CDALIDevice& device, const uint8_t& device_class,
                                               const int& address_kind, const int& address,
                                               KorrelParameterTable& table, const uint8_t& first, const int& count);
    static bool read_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, const uint8_t& first,
                                            const int& count);
    // QUERY PARAMETER count times at the device's current parameter
    // pointer, without selecting a table; values[first + i] gets the i-th
    // answer (the vector grows as needed; -1 for none, which ends the read
    // with false).
    static bool read_korrel_parameters_plain(CDALIDevice& device, const uint8_t& device_class,
                                             const int& address_kind, const int& address,
                                             std::vector<int32_t>& values, const uint8_t& first, const int& count);
    static bool write_korrel_parameter_table_at(CDALIDevice& device, const uint8_t& device_class,
                                                const int& address_kind, const int& address,
                                                KorrelParameterTable& table, const uint8_t& first, const int& count);
    static bool write_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, const uint8_t& first,
                                             const int& count);

    // ---- Device queries and groups (device_queries.cpp) ----
    // A 16-bit query to a short address (command form), up to 3 attempts;
    // false without an answer. A user abort is passed on.
    static bool query_address(CDALIDevice& via, int command, uint8_t short_address, uint8_t& answer);
    // The same to the device's own short address, an unanswered query sent
    // up to three times too; false for a device without a short address.
    static bool query_device(CDALIDevice& device, int command, uint8_t& answer);
    // QUERY DEVICE TYPE, and QUERY NEXT DEVICETYPE after "several".
    static bool read_device_types_at(CDALIDevice& via, std::vector<uint8_t>& types, int address_kind, int address);
    static bool read_device_types(CDALIDevice& device, std::vector<uint8_t>& types);
    // Gear: groups 0..15; control devices: device groups 0..31. Empty when
    // sending is blocked, the device is offline or a query fails.
    static std::optional<uint32_t> read_device_groups(CDALIDevice& device);
    // Sends only the changes from the current mask to the wanted one.
    static bool write_device_groups(CDALIDevice& device, uint32_t wanted, bool read_current_from_device);

    // ---- Parameters, levels and versions of gear (device_queries.cpp) ----
    // The command with DTR0 := value to a short address; never to an
    // address above 63 (that would be a broadcast).
    static bool set_address_parameter(CDALIDevice& via, int command, uint8_t short_address, uint8_t value);
    static bool set_device_parameter(CDALIDevice& device, int command, uint8_t value);
    // QUERY VERSION NUMBER to an address of a kind; the answer or -1.
    static int query_version_number_at(CDALIDevice& via, const int& address_kind, const int& address);
    // DIRECT ARC POWER once; true when the frame went out and, as it should,
    // nothing answered. Kind 4 takes short addresses 0..63 only.
    static bool send_direct_arc_power(CDALIDevice& via, const int& address_kind, const int& address,
                                      const uint8_t& level);
    static bool send_own_direct_arc_power(CDALIDevice& device, const uint8_t& level);
    static bool query_scene_level(CDALIDevice& via, const uint8_t& scene, const uint8_t& short_address, uint8_t& level);
    static bool read_scene_levels(CDALIDevice& device, uint8_t levels[16]);

    // ---- 24-bit control devices at their own address ----
    static bool query_operating_mode(CDALIDevice& device, uint8_t& mode);
    // No answer reads as 0 (disabled); 255 as enabled.
    static bool query_power_cycle_notification(CDALIDevice& device, uint8_t& value);
    static bool query_application_controller_enabled(CDALIDevice& via, const int& address_kind, const int& address,
                                                     uint8_t& value);
    static bool query_application_controller_enabled(CDALIDevice& device, uint8_t& value);
    static bool query_device_capabilities(CDALIDevice& device, uint8_t& value);
    static bool query_device_status(CDALIDevice& device, uint8_t& value);
    static bool query_dali24_version_number(CDALIDevice& device, uint8_t& value);
    static bool query_number_of_instances(CDALIDevice& device, uint8_t& value);
    static bool set_power_cycle_notification(CDALIDevice& device, const uint8_t& enable);
    static bool set_application_controller_enabled(CDALIDevice& device, const uint8_t& enable);
    // ENABLE APPLICATION CONTROLLER and its check, up to three times, until
    // the device says it is enabled.
    static bool restore_application_controller(CDALIDevice& device);

    // ---- Instances of control devices (instance number n & 31) ----
    static bool query_instance(CDALIDevice& device, const int& opcode, const uint8_t& n, uint8_t& answer);
    // No answer reads as 0.
    static bool query_instance_optional(CDALIDevice& device, const int& opcode, const uint8_t& n, uint8_t& answer);
    static bool query_instance_type(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    static bool query_instance_enabled(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    static bool query_primary_instance_group(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    static bool query_instance_group_1(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    static bool query_instance_group_2(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    static bool query_event_filter_0_7(CDALIDevice& device, const uint8_t& n, uint8_t& answer);
    // Bits 0-7 must answer; bits 8-15 and 16-23 read as 0 when they do not.
    static bool query_event_filter(CDALIDevice& device, uint8_t n, uint32_t& filter);
    static bool query_event_filter_strict(CDALIDevice& device, uint8_t n, uint32_t& filter);
    // QUERY INPUT VALUE and as many LATCH bytes as the resolution needs,
    // cut to the resolution's top bits.
    static bool query_input_value(CDALIDevice& device, const uint8_t& n, const uint8_t& resolution_bits,
                                  uint32_t& value);
    static bool send_instance_command(CDALIDevice& device, const int& opcode, const uint8_t& n);
    static bool send_instance_command_with_dtr0(CDALIDevice& device, const int& opcode, const uint8_t& value,
                                                const uint8_t& n);
    static bool set_alarm(CDALIDevice& device, int n, uint8_t dtr0, uint8_t dtr1, uint8_t dtr2);
    static bool set_alarm_hysteresis(CDALIDevice& device, int n, uint8_t dtr0, uint8_t dtr1, uint8_t dtr2);
    static bool set_event_filter(CDALIDevice& device, int n, uint32_t filter);
    static bool set_event_filter_dtr0(CDALIDevice& device, int n, uint8_t value);

    // ---- The operations above under the names the pages, tools and
    // simulated devices call them by (one implementation each) ----
    static bool command_stores_dtr0(const int& command) { return dali16_command_uses_dtr0(command); }
    static std::string_view get_command_name_utf8(int command) { return get_command_name_view(command); }
    static bool open_bank0_write_mode(CDALIDevice& device, const int& address_kind, const int& address)
    {
        return enter_bank0_write_mode(device, address_kind, address);
    }
    // 0xFFFF when the gear reports several colour types.
    static bool query_report_colour_temperature(CDALIDevice& device, uint16_t& out, bool query_actual_level_first)
    {
        int16_t value = 0;
        if (!query_colour_temperature(device, value, query_actual_level_first)) return false;
        out = static_cast<uint16_t>(value);
        return true;
    }
    static bool read_scene_rgbwaf(CDALIDevice& via, const uint8_t& scene, const uint8_t& short_address, uint32_t& rgb,
                                  uint32_t& waf)
    {
        return query_address_rgbwaf(via, scene, short_address, rgb, waf);
    }
    static int set_temporary_xy_coordinate(CDALIDevice& device, const uint8_t x[2], const uint8_t y[2])
    {
        return set_temporary_xy(device, x, y);
    }
    static bool write_bank_image_cells(CDALIDevice& device, const base_memory_bank& image, bool unlock, bool verify)
    {
        return write_memory_bank_image(device, image, unlock, verify);
    }
    static bool write_bank_lock_byte_and_verify(CDALIDevice& device, const int& address_kind, const int& address,
                                                const uint8_t& bank, const uint8_t& value)
    {
        return write_bank_lock_byte_checked(device, address_kind, address, bank, value);
    }
    static bool write_dali24_bank_lock_byte(CDALIDevice& device, const int& address_kind, const int& address,
                                            const uint8_t& bank, const uint8_t& value)
    {
        return write_dali24_bank_lock_byte_checked(device, address_kind, address, bank, value);
    }
    static bool write_dali24_memory_bank_image(CDALIDevice& device, const base_memory_bank& image,
                                               const uint8_t& first_cell, const int& count, bool unlock, bool verify)
    {
        return write_dali24_memory_bank_cells(device, image, first_cell, count, unlock, verify);
    }
    // The address combos (address_combos.cpp, in configurator_addressing_ui).
    static void fillDALIDevAddresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
    static void fill_DALI24_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
    static void fill_korrel_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class,
                                          QComboBox& combo);
};

}  // namespace dali_utilities

// ---- Bridge mode requests of the maker's wireless bridges ----
// Line codes of the bridge lines; code i owns bit i of bridge_line_mask.
inline constexpr uint8_t bridge_line_codes[5] = {0x5A, 0x72, 0x76, 0x93, 0x94};
namespace bridge_mode {
inline constexpr uint8_t probe = 0;
inline constexpr uint8_t normal = 1;
inline constexpr uint8_t io = 2;
}  // namespace bridge_mode
// The last bridge answer (255, or -3 when several answered at once), 0 when
// no line answered, -4 after a failure.
int request_bridge_mode(CDALINetwork& network, uint8_t mode, uint8_t line_code = 255);
int request_bridge_mode_at_line(CDALINetwork& network, uint8_t mode, uint8_t line_code);
bool detect_bridge_lines(CDALINetwork& network);
bool request_bridge_normal_mode(CDALINetwork& network);
bool request_bridge_io_mode(CDALINetwork& network);

// The wireless bridges' filter I/O, installed by the program. Unset: the
// address of a device behind a slave bridge cannot be changed.
struct bridge_filter_services {
    // Adds a short address to the filter the master keeps for this slave
    // (its gear or its control-device mask) and writes it to the master.
    std::function<bool(CDALIDevice& slave, uint8_t address, bool control_device)> add_address_to_bridge_filter;
};
bridge_filter_services& bridge_filter_hooks();

// What the 16-bit short-address setter needs of the catalogue and of the
// settings classes, installed by the program. Unset: only control gear has a
// 16-bit short address, and no device keeps a gear sub-address.
enum class sub_address_record { none, qv_sensor, switch_device, wireless_receiver };
struct short_address_services {
    std::function<bool(const CDALIDevice&)> has_dali16_short_address;
    // The device answers at that 16-bit address, as its own or as the gear
    // sub-address of its settings.
    std::function<bool(const CDALIDevice&, uint8_t address)> device_uses_dali16_short_address;
    // The settings record that holds a Korrel device's gear sub-address.
    std::function<sub_address_record(const CDALIDevice&)> sub_address_record_of;
    // Stores the sub-address (0..63, 255 none) into that record and marks it valid.
    std::function<void(CDALIDevice&, uint8_t address)> store_sub_address;
};
short_address_services& short_address_hooks();

// Sending is blocked for the whole program (offline mode).
void set_sending_blocked(bool blocked);
bool is_sending_blocked();

// The fixed values of the maker's device family that open bank 0 for
// writing: the bank-0 cell holding the device byte, the operating mode the
// device is switched into and the guard byte written into the lock cell.
struct bank0_write_mode_values {
    uint8_t device_byte_cell = 0;
    uint8_t operating_mode = 0;
    uint8_t guard_byte = 0;
};
namespace dali_utilities {
void set_bank0_write_mode_values(std::optional<bank0_write_mode_values> values);
std::optional<bank0_write_mode_values> get_bank0_write_mode_values();
// The send path's bank-0 unlock slot.
void install_bank_writer_services();
}  // namespace dali_utilities

// Fills the service slots of the device tree and the send path that the
// helpers answer (the bank-0 unlock is install_bank_writer_services's).
void install_addressing_services();
