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
    static double fade_rate_steps(const uint8_t& code);

    // ---- Address bytes ----
    static uint8_t group_address_byte(const int& group);
    static uint8_t short_address_byte(const int& address);
    static uint8_t short_address_command_byte(const unsigned& address, bool command);
    static uint8_t dali24_command_address_byte(uint8_t address);
    static void decode_address_byte(const uint8_t& byte, int& kind, int& address);
    static bool is_short_address(unsigned value) { return value < 64; }
    static bool is_broadcast_address_byte(uint8_t byte) { return (byte & 0xFE) == 0xFE; }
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
    static void dali16_frame_text(const uint16_t& frame_word, std::wstring& command_text, std::wstring& address_text,
                                  unsigned device_type);
    static void dali24_frame_text(const uint32_t& frame, std::wstring& command_text, std::wstring& address_text);
    static void dsi_command_text(const uint32_t& frame, std::wstring& out);
    static void address_byte_text(const uint8_t& address_byte, std::wstring& out);
    static void bus_result_text(std::wstring& out, int result, int language);

    // ---- Address texts ----
    static void group_text(std::wstring& out, uint8_t group, int language);
    static void dali24_group_text(std::wstring& out, unsigned group, int language);
    static void short_address_text(std::wstring& out, int device_class, uint8_t address);

    // ---- Short-address setters (short_address_setters.cpp) ----
    // Give the device the new address on the bus and in the model, swapping
    // with a device that holds it; 255 deletes the address. A device that
    // has no short address is refused (no frame: it would take a broadcast).
    // Bus failures give false; a user abort is passed on.
    static bool set_dali16_short_address(CDALIDevice& device, uint8_t address);
    static bool set_dali24_short_address(CDALIDevice& device, uint8_t address);
    static bool set_korrel_short_address(CDALIDevice& device, uint8_t address);
    static void delete_short_address(CDALIDevice& device);

    // ---- Device queries and groups (device_queries.cpp) ----
    // A 16-bit query to a short address (command form), up to 3 attempts;
    // false without an answer. A user abort is passed on.
    static bool query_address(CDALIDevice& via, int command, uint8_t short_address, uint8_t& answer);
    static bool query_device(CDALIDevice& device, int command, uint8_t& answer);
    // QUERY DEVICE TYPE, and QUERY NEXT DEVICETYPE after "several".
    static bool read_device_types_at(CDALIDevice& via, std::vector<uint8_t>& types, int address_kind, int address);
    static bool read_device_types(CDALIDevice& device, std::vector<uint8_t>& types);
    // Gear: groups 0..15; control devices: device groups 0..31. Empty when
    // sending is blocked, the device is offline or a query fails.
    static std::optional<uint32_t> read_device_groups(CDALIDevice& device);
    // Sends only the changes from the current mask to the wanted one.
    static bool write_device_groups(CDALIDevice& device, uint32_t wanted, bool read_current_from_device);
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

// Sending is blocked for the whole program (offline mode).
void set_sending_blocked(bool blocked);
bool is_sending_blocked();

// Fills the service slots of the device tree and the send path that this
// library answers.
void install_addressing_services();
