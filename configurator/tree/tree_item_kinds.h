#pragma once
// The kinds of tree items that the property view and its bars tell apart
// (the item data of device_tree_view).

// Tree item kinds the bars tell apart.
namespace tree_item_kind {
inline constexpr int none = -1;
inline constexpr int device = 2;
inline constexpr int gear_groups = 3;
inline constexpr int control_groups = 4;
inline constexpr int parts_folder = 5;
inline constexpr int network = 6;
inline constexpr int multi_line_gateway = 7;
inline constexpr int gateway_line = 8;
inline constexpr int websocket_gateway = 11;
inline constexpr int cloud_gateway = 13;
}  // namespace tree_item_kind
