#pragma once
// The device I/O of a network node that stands for a bus interface: reading
// who the interface is into the node and its bus settings, and the
// interface-level operations of the bus page (bus power supply, power-up
// voltage, bus measurement, captions, formatting the internal flash).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/interface_port.h"
#include "configurator/io/base_device_io.h"
#include "configurator/settings/bus_settings.h"

class CDALIDevice;
class CDALINetwork;

// Configuration of the build: the names the maker's USB interface models
// report in feature block 1 (entry 1 at index 0; UTF-8; an empty entry never
// matches), the article of the gateway's OEM edition and the article of the
// KIRT interface with a bus power supply.
struct bus_io_build_settings {
    std::array<std::string, 16> interface_model_names;
    std::optional<int32_t> oem_gateway_article;
    std::optional<int32_t> power_supply_article;
    std::string power_supply_article_suffix;
};
// The settings in force, replaced as a whole so that readers keep their copy.
std::shared_ptr<const bus_io_build_settings> current_bus_io_settings();
void set_bus_io_settings(bus_io_build_settings settings);

// What the gateway library tells of a gateway line's gateway.
struct gateway_line_identity {
    // The parent gateway and its settings exist and hold its identity.
    bool gateway_known = false;
    uint32_t ipv4 = 0;  // host byte order
    uint8_t firmware_major = 0;
    uint8_t firmware_minor = 0;
    uint8_t build = 0;
    int32_t article_number = 0;
    std::wstring gateway_name;
    // The line's line mask, when valid.
    std::optional<uint32_t> line_mask;
};

// Neighbours installed at start-up; until then gateway lines are read without
// their gateway's identity, captions of the gateway, PLC and websocket kinds
// use their fall-backs and format_flash asks nobody (and so formats nothing).
// Install before any worker runs; they are not changed afterwards.
struct bus_io_services {
    // Empty optional: the node is not a gateway line.
    std::function<std::optional<gateway_line_identity>(const CDALINetwork& line)> gateway_line;
    // What the captions need of the PLC and websocket nodes; each answers
    // an empty optional for a node of another class.
    // A PLC bus: its controller network's name (empty optional inside: the
    // controller is not found).
    std::function<std::optional<std::optional<std::wstring>>(const CDALINetwork& bus)> plc_controller_name;
    // A PLC multi-module network: its three module identification strings.
    std::function<std::optional<std::array<std::wstring, 3>>(const CDALINetwork& network)> module_identifications;
    // A websocket network: its address text.
    std::function<std::optional<std::wstring>(const CDALINetwork& network)> websocket_address;
    // A websocket line: its network's name and address (empty optional
    // inside: the network is gone).
    struct websocket_network_text {
        std::wstring name;
        std::wstring address;
    };
    std::function<std::optional<std::optional<websocket_network_text>>(const CDALINetwork& line)> websocket_network;
    // A Yes/No question box (true: Yes), a message box and the wait cursor.
    // text_id is the string resource, 0 for texts that have none.
    std::function<bool(unsigned text_id, const std::wstring& text)> ask_yes_no;
    std::function<void(unsigned text_id, const std::wstring& text)> show_message;
    std::function<void(bool on)> wait_cursor;
};
bus_io_services& bus_io_hooks();

// Texts of the flash formatting.
namespace bus_io_text {
inline constexpr unsigned format_question = 1268;
inline constexpr unsigned format_question_alt = 1178;
inline constexpr unsigned format_done = 1269;
inline constexpr unsigned format_failed = 1270;
inline constexpr const wchar_t* format_question_text = L"Der Flash-Speicher ist nicht formatiert. Wollen Sie es formatieren?";
inline constexpr const wchar_t* format_done_text = L"Der Flash-Speicher wurde erfolgreich formatiert.";
inline constexpr const wchar_t* format_failed_text = L"Der Flash-Speicher konnte nicht formatiert werden.";
inline constexpr const wchar_t* invalid_bus_text = L"Invalid bus!";
inline constexpr const wchar_t* format_exception_text = L"Exception formatting flash memory!";
inline constexpr unsigned virtual_bus = 116;
inline constexpr unsigned unknown_bus = 119;
}  // namespace bus_io_text

class DALIBusIO : public BaseDeviceIO {
public:
    static constexpr io_results_t read_done = io_success;
    static constexpr io_results_t read_failed = io_device_missing;
    static constexpr io_results_t not_a_network = io_not_supported;

    // The interface read; the write and the other slots keep the base's bodies.
    io_results_t read_device(CDALIDevice& node) override;
    io_results_t write_device(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }

    // Switch the interface's bus power supply: the state it reports back,
    // empty on failure.
    static std::optional<bool> bus_power_on(CDALINetwork& network);
    static std::optional<bool> bus_power_off(CDALINetwork& network);
};

// The node's settings when they are bus settings; otherwise new bus settings
// become the node's settings.
DALIBusSettings* get_or_create_bus_settings(CDALIDevice& node);

std::wstring get_network_caption(const CDALINetwork& network);

std::optional<bool> has_bus_power_supply(CDALINetwork& network);
std::optional<bool> get_bus_power_state(CDALINetwork& network);
std::optional<uint8_t> get_bus_powerup_mode(CDALINetwork& network);
std::optional<bool> set_bus_powerup_mode(CDALINetwork& network, uint8_t mode);
std::optional<bool> supports_bus_measurement(CDALINetwork& network);

// Asks the user, formats the network's flash and reports the outcome.
bool format_flash(CDALINetwork& network, bool flag);

// Forgets the power-supply and measurement answers the network's bus
// settings keep of its interface.
void forget_interface_capabilities(CDALINetwork& network);

// A node's production data are known (networks have no product code).
bool is_network_production_data_complete(const CDALIDevice& node);

// Makes new networks carry bus settings, and makes a network forget the
// capabilities it cached of its interface when the interface changes
// (installed at start-up).
void install_bus_settings_factory();
