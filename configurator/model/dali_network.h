#pragma once
// The tree node that stands for one DALI bus: a device node whose children
// are the devices on that bus and which owns the bus interface that sends
// their frames. It also keeps what belongs to the bus as a whole in the
// network file: its name, the scene and group names and the bus settings.
// Gateway, websocket, cloud and PLC networks derive from it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "configurator/model/dali_device.h"

// What the network needs of its bus interface and of the neighbours that own
// interfaces and settings, without depending on the bus library. The bus
// library and the settings library install these at start-up; until then a
// network behaves as one with an unknown interface.
struct network_services {
    // The interface is the virtual bus.
    std::function<bool(const BaseDALIBusInterface&)> is_simulated;
    // A bus-server interface: its open port id and interface type.
    std::function<std::optional<std::pair<int32_t, int32_t>>(const BaseDALIBusInterface&)> server_port;
    // The name of a network on a bus-server interface (empty optional: keep).
    std::function<std::optional<std::wstring>(const BaseDALIBusInterface&, const CDALINetwork&)> server_name;
    // The interface registered under a port id and its interface type.
    std::function<std::pair<std::shared_ptr<BaseDALIBusInterface>, int32_t>(int32_t port_id)> find_registered;
    // The interface's own record of the network file.
    std::function<void(BaseDALIBusInterface&, platform::CArchive&)> serialize_interface;
    // A new, empty bus settings object.
    std::function<std::shared_ptr<BaseDeviceSettings>()> make_bus_settings;
    // A device's default display name.
    std::function<std::wstring(const CDALIDevice&)> default_device_name;
    // The user interface speaks German (the default).
    std::function<bool()> german_ui;
    // A bus-server interface's identity: cached interface type, cached
    // serial number (the third identity word: -1 but for USB interfaces) and
    // the IPv4 address of a multi-line gateway's binding (first octet in the
    // low byte, 0 for none); empty for other interfaces.
    struct server_identity_t {
        int32_t interface_type;
        int64_t serial;
        uint32_t gateway_address;
    };
    std::function<std::optional<server_identity_t>(const BaseDALIBusInterface&)> server_identity;
    // Bus-server interfaces only: keep a pending INITIALISE alive.
    std::function<void(BaseDALIBusInterface&, bool)> set_initialise_extension;
    // Bus-server interfaces only: close the library port if one is open.
    std::function<void(BaseDALIBusInterface&)> close_port;
    // The network's interface changed: answers cached from the old one are
    // forgotten (installed with the bus settings).
    std::function<void(CDALINetwork&)> forget_interface_capabilities;
};
network_services& network_hooks();

class CDALINetwork : public CDALIDevice {
    DALI_DECLARE_SERIAL(CDALINetwork)
public:
    static constexpr int32_t record_magic = 98765;
    static constexpr int32_t record_version = 3;
    static constexpr int32_t interface_marker = 1379;
    static constexpr int gear_groups = 16;
    static constexpr int dali24_groups = 32;
    static constexpr int scenes = 16;

    CDALINetwork();
    explicit CDALINetwork(int32_t port);
    explicit CDALINetwork(std::shared_ptr<BaseDALIBusInterface> bus);
    ~CDALINetwork() override;

    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override;

    virtual std::shared_ptr<CDALINetwork> clone() const;
    virtual void set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus);
    virtual device_ptr getDevice(uint32_t unique_id) const;
    virtual void reset_to_defaults(int32_t port);

    void update_name_from_interface();
    // The same bus as another network: the same node kind, and for a bus
    // network the same cached interface type and serial number, for a
    // multi-line gateway the same interface type and IPv4 address; false for
    // other kinds and networks without a bus-server interface.
    bool uses_same_interface(const std::shared_ptr<CDALINetwork>& other) const;
    void set_initialise_extension(bool on);
    int close_interface_port();
    std::wstring get_shared_device_default_name(const device_ptr& device) const;
    void reset_device_names();
    device_ptr find_bridge_master(const CDALIDevice* key) const;
    device_ptr find_bridge_master(const device_ptr& key) const { return find_bridge_master(key.get()); }

    // Gear groups 0..15 and control-device groups 0..31; a number out of
    // range is ignored by setters and gives the number text in getters.
    std::wstring format_group_name(int group, int style) const;
    int get_group_name(int group, std::wstring& out, int style) const;
    int set_group_name(int group, const std::wstring& text);
    std::wstring get_dali24_group_name(int group, int style) const;
    int get_dali24_group_text(int group, std::wstring& out, int style) const;
    int set_dali24_group_name(int group, const std::wstring& text);
    bool is_default_group_name(int group) const;
    int32_t get_group_in_use(int group) const;
    void set_group_in_use(int group, int32_t in_use);
    int32_t get_dali24_group_in_use(int group) const;
    void set_dali24_group_in_use(int group, int32_t in_use);
    bool move_group(int from, int to);
    bool move_dali24_group(int from, int to);
    void clear_group_names();
    void clear_dali24_group_names();
    void swap_names_with(const std::shared_ptr<CDALINetwork>& other);
    // Moves a configuration to another bus: the two networks exchange their
    // devices and their scene and group names with the groups' in-use words.
    void swap_with(const std::shared_ptr<CDALINetwork>& other);
    // After devices were added: every node below refreshes its picture
    // index and the tree counts as changed, so that views rebuild.
    void refresh_devices();
    const std::wstring& scene_name(int scene) const { return scene_names.at(static_cast<size_t>(scene)); }

    void assign_network_fields(const CDALINetwork& source);
    void copy_network_from(const CDALINetwork& source);
    void copy_bridge_state_to(CDALINetwork& target) const;

    std::array<std::wstring, scenes> scene_names;
    std::array<std::wstring, gear_groups> group_names;
    std::array<int32_t, gear_groups> group_in_use{};
    std::array<std::wstring, dali24_groups> dali24_group_names;
    std::array<int32_t, dali24_groups> dali24_group_in_use{};
    std::shared_ptr<BaseDALIBusInterface> bus_interface;
    int64_t last_bridge_check = 0;
    uint8_t bridge_present = 0;
    uint32_t bridge_line_mask = 0;
    uint8_t bridge_io_mode = 0;
    uint8_t redetect_bridge_on_loss = 1;
    uint8_t bridge_retry_enabled = 1;
    int32_t port_id = -1;
    int32_t interface_type = -1;

    // ---- Sending (configurator/sending/network_send.cpp) ----
    // One bus message through the interface: an answer 0..255 or a negative
    // result code. Keeps the offline bit, retries packets a bridge destroyed
    // and tracks the 24-bit write-enable state.
    int32_t send_bus_data(uint16_t message_type, uint32_t data, int32_t flags, int32_t dtr_dt, int32_t line);
    // A raw request block to the interface's generic-data call; the answer
    // replaces the request. -4 without a bus-server interface.
    int32_t send_generic_data(uint8_t* request, const int& length);
    bool detect_bridge();
    bool is_bridge_present();
    bool leave_bridge_io_mode();
    bool enter_bridge_io_mode();
    // Bit 0 bridge present, bit 1 redetect on loss, bit 2 retry enabled.
    int32_t exchange_bridge_state(int32_t new_state);
    // kinds: bit 0 or 2 gear (INITIALISE / TERMINATE), bit 1 control devices
    // (START / STOP QUIESCENT MODE). Both restore bus_retries (at least 1).
    void enter_quiet_mode(int32_t kinds);
    int32_t exit_quiet_mode(int32_t kinds);
    bool dali24_write_enabled() const { return network_state[1] != 0; }
    // ---- end of sending ----

    // ---- Interface capabilities (configurator/bus_io/bus_capabilities.cpp) ----
    // The bus settings know an interface model that runs the bus functions
    // of the program (firmware updates of devices, the bus page): gateway
    // and websocket lines always, the virtual bus and PLC networks never.
    bool bus_settings_model_supported() const;
    // The devices behind the network can take a firmware update: the same
    // test of the interface model.
    bool supports_device_firmware_update() const { return bus_settings_model_supported(); }
    // The interface has a bus power supply / can measure the bus. The first
    // definite answer is kept in the bus settings' image (cells 0 and 3,
    // stored with the network file) and forgotten when the interface
    // changes; no answer, or no bus settings, gives false.
    bool has_bus_power_supply_cached();
    bool has_bus_power_control() { return has_bus_power_supply_cached(); }
    bool supports_bus_measurement_cached();
    // ---- end of interface capabilities ----

    // ---- CSV export (network_csv.cpp) ----
    // Appends the records of this node's devices and used gear groups.
    virtual void append_csv_data(std::vector<std::unique_ptr<class CommonCSVData>>& records);
    // ---- end of CSV export ----

private:
    void set_defaults_of_names();
    void make_bus_settings();
};

// Default texts of the scene and group names in the language of the user
// interface ("Gruppe 3" / "Group 3"); is_default_text_of_group accepts both
// languages, so a file saved under the other language keeps its defaults.
std::wstring default_group_name(int group);
std::wstring default_scene_name(int scene);
bool is_default_text_of_group(const std::wstring& text, int group);
