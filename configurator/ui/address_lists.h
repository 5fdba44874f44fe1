#pragma once
// The DALI address combos of the pages: a kind combo (groups, short
// addresses of gear or control devices, or a list of the caller's own) and
// the value combo that depends on it, filled with the network's names where
// there is a network.

#include <QComboBox>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/ui/control_helpers.h"

class CDALINetwork;

namespace address_list_type {
inline constexpr int none = 0;
inline constexpr int gear_groups = 1;
inline constexpr int gear_addresses = 2;
inline constexpr int control_device_groups = 3;
inline constexpr int control_device_addresses = 4;
inline constexpr int own_list = 5;
}  // namespace address_list_type

struct address_kind_entry {
    std::wstring text;
    std::int32_t string_id = 0;  // the text when `text` is empty and this is not 0
    std::int32_t kind = 0;       // item data of the kind combo
    std::int32_t list_type = address_list_type::none;
    std::vector<combo_entry> own_list;
};

// One item per entry, its kind as item data.
void fill_address_kind_combo(const std::vector<address_kind_entry>& entries, QComboBox* combo);

// Gear groups 0..15, control-device groups 0..31, short addresses 0..63 of
// gear or of control devices (the device's display text where the network
// has one at that address). The network may be null.
std::vector<combo_entry> build_gear_group_list(const std::shared_ptr<CDALINetwork>& network);
std::vector<combo_entry> build_control_device_group_list(const std::shared_ptr<CDALINetwork>& network);
std::vector<combo_entry> build_gear_address_list(const std::shared_ptr<CDALINetwork>& network);
std::vector<combo_entry> build_control_device_address_list(const std::shared_ptr<CDALINetwork>& network);

// Fills both combos and selects `selected_kind` and `selected_value` (exact);
// the value combo is disabled when the kind is missing or has no values.
void fill_address_combos(QComboBox* kind_combo, QComboBox* value_combo, const std::vector<address_kind_entry>& entries,
                         std::int32_t selected_kind, std::int32_t selected_value,
                         const std::shared_ptr<CDALINetwork>& network);
