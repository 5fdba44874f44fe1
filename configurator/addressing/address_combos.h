#pragma once
// The address, scene and command choices that pages, command tools and
// dialogs offer, filled into Qt combo boxes with the value as item data, and
// the pair of combos (kind, value) that selects a 16-bit or Korrel address.
// User-interface thread only; the network is held for the call.
//
// Kind combo data: 0 broadcast, 1 group, 2 short address, 3 none.

#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QWidget;
class CACEdit;
class CDALINetwork;
class CDALIDevice;

namespace address_kind_item {
inline constexpr int broadcast = 0;
inline constexpr int group = 1;
inline constexpr int short_address = 2;
inline constexpr int none = 3;
}  // namespace address_kind_item

// Bits of the allowed kinds of init_address_selection.
namespace allowed_address_kinds {
inline constexpr uint8_t none = 1;
inline constexpr uint8_t short_address = 2;
inline constexpr uint8_t group = 4;
inline constexpr uint8_t broadcast = 8;
}  // namespace allowed_address_kinds

namespace dali_utilities {

// 64 items, data = short address: the name of the network's device of that
// class at the address, else "(A0)" ... (control devices "(A0²)").
void fill_dali_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
void fill_dali24_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
void fill_korrel_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class, QComboBox& combo);
// 64 items of the devices the network holds directly at each address for
// the class (data = short address); an address without one gets the
// format ("(A%d)", "(eA%d)") with the address.
void fill_immediate_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class, QComboBox& combo,
                                  const char* unused_format);
// The text of a string id these lists use: the loaded string table first,
// else the program's own German wording; empty for an id it does not know.
std::wstring combo_text(int id);
// 16 (control devices 32) group items, data = group number.
void fill_group_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
void fill_dali24_group_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo);
void fill_korrel_group_addresses(QComboBox& combo);

// The selection pair. korrel_class < 0: the 16-bit lists, else the Korrel
// lists of that class.
void init_address_selection(QComboBox& kinds, QComboBox& values, uint8_t allowed, int korrel_class = -1);
// Address byte 0 is the kind none where that kind is offered, else short
// address 0. False when the address could not be shown as it is.
bool select_address(uint8_t address_byte, const std::shared_ptr<CDALINetwork>& network, QComboBox& kinds,
                    QComboBox& values, int korrel_class = -1);
void on_address_kind_changed(const std::shared_ptr<CDALINetwork>& network, QComboBox& kinds, QComboBox& values,
                             int& last_group, int& last_address, int korrel_class = -1);
void get_selected_group_or_address(const QComboBox& kinds, const QComboBox& values, int& group, int& address);
// 254 broadcast, 0x80 + 2G, 2A; -1 for none or no selection.
int get_selected_address_byte(const QComboBox& kinds, const QComboBox& values);
// The Korrel forms of the pair under their own names (the class's lists).
inline void init_korrel_address_selection(QComboBox& kinds, QComboBox& values, uint8_t allowed, int device_class)
{
    init_address_selection(kinds, values, allowed, device_class);
}
inline bool select_korrel_address(int device_class, uint8_t address_byte, const std::shared_ptr<CDALINetwork>& network,
                                  QComboBox& kinds, QComboBox& values)
{
    return select_address(address_byte, network, kinds, values, device_class);
}
inline void on_korrel_address_kind_changed(const std::shared_ptr<CDALINetwork>& network, QComboBox& kinds,
                                           QComboBox& values, int& last_group, int& last_address, int device_class)
{
    on_address_kind_changed(network, kinds, values, last_group, last_address, device_class);
}
int get_selected_address_byte_by_index(const QComboBox& kinds, const QComboBox& values);

// "Szene 0" .. "Szene 15", data 0..15.
void fill_scene_combo(QComboBox& combo);
inline void fill_scene_names_combo(QComboBox& combo) { fill_scene_combo(combo); }
// numbers ends at the first negative value; numbers without a 16-bit
// command row are skipped; with_none adds "Keiner" with data -1 first.
void fill_command_combo(QComboBox& combo, const int* numbers, bool with_none);

// Selects the item of the number; when missing, add_missing appends the
// 16-bit command's name (no row: the selection stays), else no selection.
void select_or_add_command(QComboBox& combo, const int& number, bool add_missing);
// The device selected in the document's device tree; empty when there is no
// document or no device is selected.
std::shared_ptr<CDALIDevice> get_selected_tree_device();
// The rows of DALI::dali16_command_list_rows / korrel_command_list_rows,
// data = the number. The Korrel flag set lists nothing.
void fill_dali16_command_list(QComboBox& combo, int device_type, bool include_reserved);
void fill_korrel_command_list(QComboBox& combo, const int& device_class, bool flag);
// The same rows as the names the edit offers while the user types.
void fill_dali16_command_edit(CACEdit& edit, int device_type, bool include_reserved);
void fill_korrel_command_edit(CACEdit& edit, const int& device_class, bool flag);
// with_standard: "standard DSI" (1000) first.
void fill_dsi_command_combo(QComboBox& combo, bool with_standard);
// Codes 0..15 as "[code]      text", keeping the selected code; the first
// item (data -1) is the given string resource. Fade rates: codes 1..15, the
// first item "Nicht verwendet".
void fill_fade_time_combo(QComboBox& combo, bool with_first_item, int first_item_string_id);
inline void fill_fade_time_combo_with_data(QComboBox& combo, bool with_first_item, int first_item_string_id)
{
    fill_fade_time_combo(combo, with_first_item, first_item_string_id);
}
// The window text becomes the level in percent without a percent sign
// (255: "MASK").
void show_arc_power_as_percent(QWidget* window, const uint8_t& level);
void fill_fade_rate_combo(QComboBox& combo, bool with_none);
// The fade time text of code & 15, with_code prefixed by "[code]      ".
void fade_time_text(std::wstring& out, int code, bool with_code);

}  // namespace dali_utilities
