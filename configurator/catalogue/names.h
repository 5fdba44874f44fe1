#pragma once
// Default names of devices and networks, the LED dimmer type names and the
// option texts taken from an article suffix, output-mode and macro texts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/products/catalogue_hooks.h"

class CDALIDevice;

// A string of the program by id: the language module's when it holds one,
// else the catalogue's German text; empty for an id neither holds.
std::wstring catalogue_string(int id);
// Product name n (10000 + n) of the catalogue, UTF-8; empty beyond the list.
std::string catalogue_product_name(int index);
// The same catalogue text n (0..83) as wide text; empty for other indices.
std::wstring catalogue_text(uint16_t index);

struct device_name_key {
    int32_t type = 0;
    uint8_t product_code = 0;
    int32_t article = 0;
    std::optional<std::string> suffix;
};
device_name_key make_device_name_key(const CDALIDevice& device);
struct device_name_match {
    int32_t name = -1;  // -1: no row
    uint8_t option_mask = 0;
};
device_name_match find_device_name_row(const device_name_key& key);

// The default name of a device node (flags: option texts as below, bit 0
// the part number of sub-devices, 0x10 past the row's option mask).
std::wstring device_display_name(const CDALIDevice& device, int flags);
// The default name of a network node by its kind: the virtual bus, the
// gateway, websocket and cloud models by article, websocket lines, PLC buses
// and, for any other network, the model of its interface record ("Unknown
// DALI Bus" when none is known); nullopt for a node that is no network.
std::optional<std::wstring> network_display_name(const CDALIDevice& network);

// "DALI Bus {}" with the index of the highest set bit of a websocket line's
// line mask; "DALI Bus" for a node that is no websocket line.
std::wstring websocket_line_name(const CDALIDevice& line);
// The title of a network in network lists ("unfinished!!!" for a node that
// is no network, "unknown" for kinds outside 1..10).
std::wstring get_network_title(const CDALIDevice& node);
// The interface kind's name as the bus access library gives it ("unknown"
// when the library does not load).
std::wstring bus_library_interface_name(int interface_type);

std::wstring get_control_kind_text(const CDALIDevice& device);
uint8_t get_primary_device_type(const CDALIDevice& device);
std::wstring get_output_mode_text(int channels, int mode);
// A mode the device can be switched to (code 144..149 output modes, 150 the
// single-channel mode, 160.. rotary modes) and whether it is the current one.
struct operating_mode_entry {
    uint8_t mode = 0;
    std::wstring name;
    bool current = false;
    friend bool operator==(const operating_mode_entry&, const operating_mode_entry&) = default;
};
// The list of selectable modes (cleared first); empty for other types.
void get_device_operating_modes(const CDALIDevice& device, std::vector<operating_mode_entry>& out);


std::wstring get_macro_type_text(int macro_type);
// The block of a new step of types 29 and 30: one byte, 1 (one shared RGB
// value).
void init_rgb_plus_minus_parameters(std::vector<uint8_t>& bytes);
// The parameter block a new step of the type starts with (types 29 and 30
// have one; the others are left as they are).
void set_default_macro_parameters(int macro_type, std::vector<uint8_t>& parameters);
// The macro pages describe a macro from its type and parameters; until they
// are installed no macro has a summary.
struct macro_description_services {
    std::function<std::wstring(int macro_type, const std::vector<uint8_t>& parameters, int extra)> describe;
};
macro_description_services& macro_description_hooks();
// The description of the macro types that have one (1, 3, 14, 25..30),
// shortened as below; true when the text is not empty.
bool get_macro_summary_text(std::wstring& out, int macro_type, const std::vector<uint8_t>& parameters, int extra);

// The description cut to eleven lines ("\n..." added) and 1000 characters
// ("..." added past 1024); true when not empty.
bool shorten_macro_summary(std::wstring& text);

// Option flags: 0x1 " [n]" part index, 0x2 " HS" / " DE", 0x4 " {}mA",
// 0x8 " gem-".
std::wstring& led_dimmer_type_name(std::wstring& out, const CDALIDevice& device, int flags);
void append_led_dimmer_name_options(const CDALIDevice& device, std::wstring& name, int string_id, int flags);
void append_part_index_text(std::wstring& name, int n);
