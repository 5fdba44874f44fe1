#pragma once
// The offline devices dialog without its widgets: the category lists, the
// eight option rows and what each shows for a category, the free addresses,
// and the product identity (suffix, firmware, variant values) that the
// catalogue's builder gets for the device to add.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDALINetwork;
class CDALIDevice;
enum class firmware_catalogue_id;

struct option_entry {
    std::wstring text;
    int value = 0;
};

struct option_row {
    bool shown = false;
    std::wstring label;
    std::vector<option_entry> entries;
    int selected = -1;  // index into entries
    int value() const { return selected >= 0 && selected < static_cast<int>(entries.size()) ? entries[selected].value : -1; }
    const std::wstring& text() const;
};

// A model of a catalogue list: its text, value and firmware versions
// (newest first; "latest" stands for the newest the catalogue knows).
struct catalogue_model {
    std::wstring text;
    int value = 0;
    std::vector<std::wstring> firmware;
};

// What the builder of a category gets besides the network.
struct offline_device_request {
    int category = 0;
    uint8_t address = 0;
    int channels = 0;
    bool constant_current = false;
    int device_type = 6;
    bool ac_supply = false;
    int rating = 0;
    std::wstring suffix;
    int variant = 0;  // variant code or model value
    uint32_t firmware = 0;
};

// The device catalogue's part of the dialog: family names, the model and
// firmware lists of the families without a firmware catalogue (the others
// read the installed firmware catalogue), and the builders. The defaults name the categories
// plainly, offer one model with the newest firmware, and build a plain
// device node of the category's class at the address.
struct offline_catalogue_services {
    std::function<std::wstring(int category)> family_name;
    std::function<std::vector<catalogue_model>(int category)> models;
    std::function<std::shared_ptr<CDALIDevice>(CDALINetwork& network, const offline_device_request& request)> build;
};
offline_catalogue_services& offline_catalogue_hooks();

// Version texts: form A ("latest" 0xFFFFFFFF, up to three decimal parts
// shifted in byte by byte, unreadable parts skipped) and form B ("latest"
// -1, any unreadable part gives 0).
uint32_t version_form_a(const std::wstring& text);
int64_t version_form_b(const std::wstring& text);

// The article suffix of an LED dimmer.
struct led_dimmer_identity {
    int channels = 1;
    bool constant_current = true;
    bool ac_supply = false;
    int device_type = 6;
    int rating = 0;
    std::wstring housing;     // the shown housing text, empty when the row is hidden
    bool common_minus = false; // the "Gemeinsam:" row is shown with "gem-"
};
std::wstring led_dimmer_suffix(const led_dimmer_identity& identity);

inline constexpr int option_rows = 8;

class offline_devices_model {
public:
    offline_devices_model(std::shared_ptr<CDALINetwork> network, bool lcd_enabled);

    // The radio buttons: gear (false) or control devices (true).
    void set_control_list(bool control);
    bool control_list() const { return control_; }
    const std::vector<int>& categories() const { return categories_; }
    int category() const;
    void select_category(int index);
    int category_index() const { return category_index_; }
    // A row's selection changed; the rows that depend on it are rebuilt.
    void select_option(int row, int index);
    void select_address(int index) { address_index_ = index; }

    const std::array<option_row, option_rows>& rows() const { return rows_; }
    const std::vector<option_entry>& addresses() const { return addresses_; }
    int address_index() const { return address_index_; }

    // The request for the current choices; false when nothing can be added
    // (no network, no free address, an LED dimmer rating without digits).
    bool make_request(offline_device_request& out) const;
    // Adds one device through the catalogue's builder; null when nothing was added.
    std::shared_ptr<CDALIDevice> add();

    // Hands out identification numbers 1, 2, ... for the program's run.
    static uint64_t next_identification();

private:
    void refresh();
    void gear_options();
    void control_options();
    void fill_addresses();
    void show_rows(int n);
    void fill(int row, const std::wstring& label, std::vector<option_entry> entries);
    void hide(int row);
    // The firmware catalogue the current family and options pick, if any.
    std::optional<firmware_catalogue_id> chosen_catalogue() const;
    void catalogue_rows(int model_row, int firmware_row);

    std::shared_ptr<CDALINetwork> network_;
    bool lcd_ = false;
    bool control_ = false;
    int list_kind_ = -1;
    std::vector<int> categories_;
    int category_index_ = 0;
    std::array<option_row, option_rows> rows_{};
    std::vector<option_entry> addresses_;
    int address_index_ = -1;
};
