#pragma once
// The tab list of the multi-device main page: which sub-pages (and tool
// panels in the column left of the tabs) a selected tree item shows. The
// list is a pure function of what is known of the item (device_facts), read
// from one table keyed by device type; nothing of the device or its
// settings is changed while it is built (settle_plain_sensor is the one
// step that changes the edit copy, called by the page beside it).

#include <optional>
#include <set>
#include <string>
#include <vector>

class BaseDeviceSettings;
class CDALIDevice;
class CDALINetwork;

// One entry of the page's tab list.
struct tab_descriptor {
    int subpage_id = 1;      // the sub-page registry's id; 1: no sub-page
    int tab_id = 0;          // 1000..1056 named tabs, 0..n-1 repeated tabs
    std::wstring title;      // empty: none
    bool is_default = false; // selected when the tab selected before is gone
    bool is_tool_panel = false;

    bool operator==(const tab_descriptor&) const = default;
};

// What the tab list depends on. Filled from the tree item by
// device_facts_of(); tests fill it by hand.
struct device_facts {
    int item_kind = 2;            // tree item kind: 3, 4 group nodes; 5 a device with parts; 6 a network
    bool has_device = false;
    bool has_network = false;     // a network node's object (without a device)
    int device_class = 0;         // 0 control gear, 5, 257 DALI-2 control device
    int device_type = 0;          // the I/O factory's key
    bool extended_mode = false;   // the item carries parts (kind 5)
    // Settings.
    bool dali2_settings = false;  // the settings are BaseDALI2DeviceSettings
    std::string settings_class;   // the settings' class name
    bool adapter_valid = false;   // a control-device parameters adapter over the settings
    bool has_instances = false;   // device capabilities bit 1
    std::optional<int> instance_count;          // number-of-instances cell
    std::optional<int> app_controller_enabled;  // application-controller-enabled cell
    std::optional<int> operating_mode;          // operating-mode cell
    bool has_application_controller = false;
    std::optional<int> settings_instance_count; // cell 25 of the NFC and TP2 settings
    std::set<int> features;       // catalogue features the device supports
    bool supports_dt7 = false;
    int input_count = 0;          // push-button coupler inputs
    int first_type_word = 0;      // device class 5, type 33: 1015 is the display
    bool iot_gateway_article = false;
    bool bus_supports_measurement = false;
    int product_code = -1;
    char product_code_letter = 0;
    int dali2qv_pro_mode = 0;     // profile value "dali2qv_pro_mode" (section "Settings")
    bool bank3_available = false;
    std::optional<int> sensor_mode_byte;  // bank 3 of the sensor's settings
    bool german = true;           // language of the two-language table's texts
};

struct tab_list {
    std::vector<tab_descriptor> entries;
    // False for the device types whose sub-pages draw the device picture.
    bool page_draws_picture = true;
};

tab_list build_tab_list(const device_facts& facts);

// A sensor of type 477 without synchronisation (features 124, 125) with its
// application controller enabled and bank 3 in the settings: clears bits 4
// and 5 (light control, constant light) of its bank-3 mode byte and sets
// the application-controller-enabled cell to 255 in the edit copy; the copy
// is not marked for writing by it. True when it changed a value.
bool settle_plain_sensor(const device_facts& facts, BaseDeviceSettings& edit);

// The device types of the bus rows of the table (a bus node's tabs).
bool is_bus_node_type(int device_type);

// The facts of a tree item: its kind, its device (or null) and its network.
device_facts device_facts_of(int item_kind, const CDALIDevice* device, const CDALINetwork* network);

// Every sub-page id the table can list (tool panels included), ascending.
std::vector<int> tab_list_subpage_ids();
// Those of them no library has registered a sub-page for: their tabs are
// left out of the page until their family registers them.
std::vector<int> unregistered_tab_subpages();
