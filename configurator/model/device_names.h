#pragma once
// Names, serial-number texts and picture choices of device nodes.
//
// The texts come from three other libraries: the device catalogue (type
// names, pictures, catalogue entries), the settings model (operating modes)
// and the addressing helpers (address texts). They install their answers in
// name_services() at start-up. Until then each answer is "none": no catalogue
// name or picture, no operating mode, and the address texts of the built-in
// rule below.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/dali_device.h"

// What the catalogue is asked for one device; each field is set only when
// the device holds read data for it.
struct catalogue_query {
    std::optional<int64_t> gtin;
    std::optional<int32_t> article_number;
    int32_t version = 0;  // version number + 256; 0 = not read
    std::optional<std::string> article_suffix;
    std::optional<int32_t> firmware;  // firmware << 8 | build
    int32_t product_code = 0;         // product code + 256; 0 = not read
    std::optional<uint64_t> ident;
};

catalogue_query make_catalogue_query(const CDALIDevice& device);

// The key by which the catalogue's article rows are matched.
struct catalogue_key {
    int32_t type = 0;
    int32_t reserved = -1;
    int32_t product_code = 0;  // product code << 8, 0 when not read
    int32_t article_number = 0;
    std::optional<std::string> article_suffix;
};

catalogue_key make_catalogue_key(const CDALIDevice& device);

// An article row of the catalogue: type 0, article number -1 and product
// code 0 match any device; the suffix pattern as suffix_pattern_matches.
struct catalogue_key_pattern {
    int32_t type = 0;
    int32_t article_number = -1;
    uint8_t product_code = 0;
    std::optional<std::string> suffix_pattern;
};
bool catalogue_key_matches(const catalogue_key_pattern& entry, const catalogue_key& key);

// No pattern, "" and "*" match every device; otherwise the device needs a
// suffix: "*x*" matches suffixes containing x, "*x" those ending with x,
// "x*" those starting with x, and "x" only x itself.
bool suffix_pattern_matches(const std::optional<std::string>& pattern, const std::optional<std::string>& suffix);

// One entry of the device catalogue.
struct catalogue_entry {
    int32_t type = 0;
    // Description template; "{}" stands for the device's article suffix.
    std::wstring text;
    std::string name;  // UTF-8
};

// A maker's article that implies its own picture or OEM word; consulted
// before the class defaults of assign_default_image.
struct article_picture_row {
    int device_class = 0;
    int type = 0;
    int32_t article_number = 0;  // 0: any article of the type
    std::string suffix;          // empty: any; else the suffix must contain it
    int picture_index = -1;      // -1: keep the class default
    int32_t oem_code = -1;       // -1: no OEM word of its own
};

struct device_name_services {
    // The catalogue's display text of a node (flag 8 the default device
    // name, 4 added for the types has_name_flag_type lists); false: none.
    std::function<bool(std::wstring& out, const device_ptr& node, int flags)> network_display_name;
    std::function<bool(const CDALIDevice&)> has_name_flag_type;
    // Address text of a class and short address; unset: built-in rule.
    std::function<std::wstring(int device_class, uint8_t address)> short_address_text;
    // The DALI operating mode the device's settings hold, if any.
    std::function<std::optional<uint8_t>(const CDALIDevice&)> operating_mode;
    // The cold-white/warm-white test; unset: the built-in type list.
    std::function<bool(const CDALIDevice&)> is_cw_ww_device;
    // The catalogue's picture index for a type, -1 when it has none.
    std::function<int(int type, const catalogue_query&)> catalogue_picture_index;
    std::function<std::optional<catalogue_entry>(const catalogue_query&)> find_catalogue_entry;
    // Picture of a gear type of the catalogue's composite, relay, blind and
    // LED groups (25..30), of a listed DALI-2 control-device type; -1: none.
    std::function<int(const CDALIDevice&)> gear_picture_index;
    std::function<int(const CDALIDevice&)> control_device_picture_index;
    std::vector<article_picture_row> article_rows;
    // The article the catalogue sells the device's class and type under
    // (its article number as text); empty when it lists none, or several.
    std::function<std::wstring(const CDALIDevice&)> catalogue_article_text;
};
device_name_services& name_services();
// The cold-white/warm-white gear types (a test of the type alone; the
// catalogue's test adds its articles).
bool is_cw_ww_type(const CDALIDevice& d);

// The display text of a node as the catalogue gives it; empty when no
// catalogue is installed.
std::wstring& get_network_display_name(std::wstring& out, const device_ptr& node, int flags);

// "A{}" for gear, "A{}²" for control devices, "eA{}" for the other classes;
// empty for addresses of 64 and above.
std::wstring short_address_text(int device_class, uint8_t address);

// Bits of the parts argument of CDALIDevice::get_display_name.
namespace display_part {
inline constexpr int name_then_address = 1;
inline constexpr int address_then_name = 2;
inline constexpr int part_tag = 4;
// The address text alone (the other bits are then not used).
inline constexpr int address_only = 8;
}  // namespace display_part

// Which picture shows a device on its information page: the picture id, the
// number of channel marks drawn onto it, and whether the catalogue's own
// picture of the device replaces it.
struct device_picture_choice {
    int picture_id = 509;
    int channel_marks = 0;
    bool from_catalogue = false;
};
device_picture_choice choose_device_picture(const CDALIDevice& device);

// Loads a device's picture (chosen by its type id and article data) into a
// picture holder of the picture library. The drawing belongs to that
// library, which installs the loader; until then nothing is loaded (false).
class picture_holder;
struct device_picture_services {
    std::function<bool(picture_holder& holder, const CDALIDevice& device, int variant, bool alternate)>
        load_device_picture;
};
device_picture_services& picture_services();
bool load_device_picture(picture_holder& holder, const CDALIDevice& device, int variant, bool alternate);
