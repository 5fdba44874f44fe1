#pragma once
// The address, scene and command choices that pages, command tools and
// dialogs offer, filled into Qt combo boxes with the value as item data, and
// the pair of combos (kind, value) that selects a 16-bit or Korrel address.
// User-interface thread only; the network is held for the call.
//
// Kind combo data: 0 broadcast, 1 group, 2 short address, 3 none.

#include <cstdint>
#include <memory>

class QComboBox;
class CDALINetwork;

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
int get_selected_address_byte_by_index(const QComboBox& kinds, const QComboBox& values);

// "Szene 0" .. "Szene 15", data 0..15.
void fill_scene_combo(QComboBox& combo);
// numbers ends at the first negative value; numbers without a 16-bit
// command row are skipped; with_none adds "Keiner" with data -1 first.
void fill_command_combo(QComboBox& combo, const int* numbers, bool with_none);

}  // namespace dali_utilities
