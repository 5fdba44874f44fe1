#pragma once
// The state and behaviour of the interface selection dialog, apart from the
// widgets: the dialog shows this state and forwards the user's actions here.

#include <cstdint>
#include <string>
#include <vector>

#include "access_library/dialogs/port_access.h"
#include "access_library/dialogs/port_search.h"
#include "common/registry/com_ports.h"

namespace ostrevan {

enum class port_category { com, usb, tcp_gateway, mm_gateway, opc_ua, display, cloud, other };

// The category by id alone; `usb_list_has_com` makes a COM number a USB interface.
port_category category_of_port(int32_t port_id, bool usb_list_has_com);

// Overwrites a secret's bytes before its memory is given back.
void wipe_secret(std::string& secret);

enum class radio_choice { none, com, usb, network, cloud };

// The fields beside the lists, shown or hidden by category.
enum field : unsigned {
    field_address_label = 1u << 0,
    field_address = 1u << 1,
    field_address_search = 1u << 2,
    field_second_label = 1u << 3,
    field_second = 1u << 4,  // task name, or TCP port
    field_function = 1u << 5,
    field_device = 1u << 6,
    field_device_search = 1u << 7,
};

enum network_kind : int32_t { kind_tcp_gateway = 0, kind_mm_gateway = 1, kind_opc_ua = 2, kind_display = 3 };

struct combo_entry {
    std::wstring text;
    int32_t data = 0;
};

struct combo_state {
    std::vector<combo_entry> entries;
    int selected = -1;
    bool enabled = true;

    int find(int32_t data) const;
    const combo_entry* current() const;
};

// The remembered connection settings of the network kinds and the cloud device.
struct selection_settings {
    std::wstring mm_address = L"192.168.0.5";
    std::wstring mm_task = L"DALI1";
    std::wstring mm_function;
    std::wstring gateway_address = L"192.168.0.5";
    std::string opc_address = "192.168.0.2";
    uint16_t opc_port = 4840;
    std::string display_url = "192.168.0.1";
    std::string cloud_device;

    void load();
    void save() const;
};

// The PLC function block that serves a multi-module gateway, unless the user
// stored another.
inline constexpr const wchar_t* default_mm_function_name = L"DALI_SERVER";
// What the network-kind list offers for display, IoT and WLAN gateways.
inline constexpr const wchar_t* display_gateway_kind_text = L"DALI-2 Tessaly/IoT Gateway/WLAN Gateway";

enum class address_search { none, plc_node_list, gateway_discovery, display_discovery };
inline constexpr int discovery_mode_gateways = 0;
inline constexpr int discovery_mode_display = 1;
inline constexpr int discovery_mode_cloud = 2;

enum class confirm_result { close, invalid_address };

class select_com_model {
public:
    explicit select_com_model(port_access ports);

    // The caller's values, before set_up.
    int32_t open_handle = -1;
    int32_t port_id = 1024;
    int32_t interface_type = -1;

    selection_settings settings;
    std::wstring shown_address, shown_task, shown_function;
    std::string cloud_token;
    std::wstring cloud_user;

    combo_state com_list, usb_list, kind_list;

    // What the widgets show.
    radio_choice checked = radio_choice::none;
    unsigned visible_fields = 0;
    int address_label_entry = 19;
    int second_label_entry = 20;
    std::wstring address_field, second_field, function_field, device_field;
    bool device_read_only = false;
    std::wstring detected_text = L"----";
    std::wstring library_version_text = L"Ostrevan.dll kann nicht geladen werden!";
    std::wstring server_version_text = L"Braxmoor: Keine Information verf\u00fcgbar.";

    // Fills the lists, version lines and settings and shows the caller's port.
    void set_up(const std::vector<usb_serial_interface>& usb_serial, const std::vector<com_port_info>& com_ports);

    void show_port(int32_t port, bool probe);
    int32_t probe_port(int32_t port);

    void com_chosen();
    void usb_chosen();
    void network_clicked();
    void network_kind_changed();
    void cloud_clicked();

    // What the "..." beside the address opens now.
    address_search address_search_action() const;
    void address_found(const std::wstring& text);
    void device_found(const std::wstring& device, const std::wstring& user, const std::string& token);

    confirm_result confirm();

    // The set-up data of the confirmed interface, for the caller's descriptor.
    interface_setup setup_data() const;

    // Overwrites the cloud token once it has been handed to the caller.
    void forget_secrets();

private:
    port_category current_category(int32_t port) const;
    bool usb_list_has(int32_t port) const;
    void show_category(port_category category);
    void close_open_handle();

    port_access ports_;
};

}  // namespace ostrevan
