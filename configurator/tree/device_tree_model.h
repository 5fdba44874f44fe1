#pragma once
// The multi-network device tree as a Qt item model: one item per network,
// the gear and control-device group folders of each network with an item
// per member, and the devices (devices behind a bridge below the bridge).
//
// refresh() brings the items in line with the networks in place: rows that
// stay keep their indexes (so the view keeps expansion and selection), a
// row whose text or badges changed gets one dataChanged, and only rows that
// came or went are inserted or removed (rows side by side with one signal;
// the rows after them are not moved). Item texts are kept as the devices
// give them and made into the view's strings when the view asks, so a
// refresh costs the label texts and the comparison, not a string per row
// for rows nobody looks at. The model is used on the user-interface thread
// only; it reads the networks under the list's lock.

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DALINetworkList;
class CDALINetwork;
class CDALIDevice;

// Item kinds (the record kinds the property view tells apart).
namespace tree_kind {
inline constexpr int device = 2;
inline constexpr int gear_group = 3;
inline constexpr int control_group = 4;
inline constexpr int parts_folder = 5;
inline constexpr int network = 6;
inline constexpr int gateway = 7;         // multi-line gateway
inline constexpr int gateway_line = 8;
inline constexpr int plc = 9;             // PLC controller
inline constexpr int plc_bus = 10;
inline constexpr int websocket = 11;      // display gateway
inline constexpr int websocket_line = 12; // line of a display or cloud gateway
inline constexpr int cloud = 13;
// Kinds 6..13 are bus items; the containers hold lines or buses.
inline bool is_network(int kind) { return kind >= network && kind <= cloud; }
inline bool is_container(int kind) { return kind == gateway || kind == plc || kind == websocket || kind == cloud; }
inline bool is_line(int kind) { return kind == gateway_line || kind == plc_bus || kind == websocket_line; }
}  // namespace tree_kind

// Icon indexes of the item picture strip.
namespace tree_icon {
inline constexpr int network = 0;
inline constexpr int gear_group = 6;
inline constexpr int parts_folder = 8;
inline constexpr int container = 30;
inline constexpr int control_group = 31;
inline constexpr int network_480 = 33;
inline constexpr int master_bridge = 39;
inline constexpr int slave_bridge = 40;
}  // namespace tree_icon

// Bits of an item's badge mask.
namespace tree_badge {
inline constexpr uint32_t flash = 1u << 0;
inline constexpr uint32_t instances_enabled = 1u << 1;
inline constexpr uint32_t controller_disabled = 1u << 2;
inline constexpr uint32_t no_controller = 1u << 3;
inline constexpr uint32_t bus_powered = 1u << 4;
inline constexpr uint32_t bus_not_powered = 1u << 5;
inline constexpr uint32_t no_connection = 1u << 6;
inline constexpr uint32_t many_groups = 1u << 7;
inline constexpr uint32_t cloud_connected = 1u << 12;
inline constexpr uint32_t interface_connected = 1u << 13;
inline constexpr uint32_t polarity_reversed = 1u << 14;
inline constexpr uint32_t bus_power_bits = bus_powered | bus_not_powered | polarity_reversed;
// Bits 8..11: the device's first to fourth group number.
inline constexpr uint32_t group_numbers = 0xFu << 8;
}  // namespace tree_badge

// Bus power state of a network's interface as its power badges show it.
enum class bus_power { not_powered = 0, powered = 1, reversed = 2 };

// Where the badges of control devices and networks come from; an empty
// function shows none of its badges. The network functions are asked once
// per refresh, outside the network list's lock (they may ask the interface).
struct tree_badge_sources {
    std::function<bool(const CDALIDevice&)> all_instances_enabled;
    std::function<bool(const CDALINetwork&)> has_flash;
    // The interface's port is open; empty: a network with a bus interface
    // counts as connected.
    std::function<bool(CDALINetwork&)> connected;
    std::function<std::optional<bus_power>(CDALINetwork&)> power_state;
};

// The badge mask of a DALI-2 control device: all instances enabled, and the
// application controller missing or disabled when its capabilities are known.
uint32_t control_device_badges(const CDALIDevice& device, const tree_badge_sources& sources);

// The explanatory hint of an item's badges: one row per badge (the bus power
// badges share one row), the many-groups row with every group number, five
// on the first line and ten on each further line, the last number always
// staying on the line before it.
QString badge_hint_text(uint32_t badges, const QVariantList& groups, bool german);

// How an item's text is coloured.
enum class tree_colour { normal, problem, offline, control_device };

class device_tree_model : public QAbstractItemModel {
    Q_OBJECT
public:
    enum role {
        kind_role = Qt::UserRole + 1,
        id_role,          // device id, group number or network id
        network_role,     // node id of the item's network
        device_role,      // device id of a device item, else 0
        badges_role,      // uint badge mask
        groups_role,      // QVariantList of the group numbers the badges show (all of the device's groups)
        colour_role,      // int tree_colour
        icon_role,        // int index of the item picture strip, -1 none
    };
    static constexpr const char* mime_type = "application/x-presdan-tree-item";

    explicit device_tree_model(DALINetworkList& list, QObject* parent = nullptr);
    ~device_tree_model() override;

    // Brings the items in line with the networks.
    void refresh();
    // Renews the rows that show the device (its text, colour and badges).
    void update_device(uint32_t device_id);

    bool show_group_folders = true;
    bool badge_display = true;
    bool editing_enabled = true;
    tree_badge_sources badge_sources;

    // Lookups (user-interface thread).
    std::shared_ptr<CDALIDevice> device_by_id(uint32_t id) const;
    std::shared_ptr<CDALINetwork> network_by_id(uint32_t id) const;
    QModelIndex find_network_item(uint32_t network_id) const;
    // The device's item outside group folders; invalid when none.
    QModelIndex find_device_item(uint32_t device_id) const;
    // The device's item in a group folder (group -1: outside folders).
    QModelIndex find_device_item_in_group(uint32_t device_id, int kind, int group) const;
    QModelIndex find_group_folder(uint32_t network_id, int kind, int group) const;
    int kind_of(const QModelIndex& index) const;
    // The device's group mask as the tree knows it: the settings' mask when
    // they report one, else the device's own group word.
    static uint32_t device_group_mask(const CDALIDevice& device);
    // The lowest gear (or control-device) group number of the network that
    // shows no folder; -1 when all are used.
    int lowest_free_group(uint32_t network_id, int kind) const;
    // Shows an empty folder for the group (marks the group used).
    bool add_group_folder(uint32_t network_id, int kind, int group);

    // The device is one logical unit of a bus unit that holds several: its
    // units stand together in one parts folder.
    static bool shows_in_parts_folder(const CDALIDevice& device);
    // The parts folder that holds the device's unit item; invalid when none.
    QModelIndex find_parts_folder(uint32_t device_id) const;

    // Item texts.
    static std::wstring device_text(const CDALIDevice& device);
    // The parts folder's text: the unit's default name with the part
    // addresses, ":Offline" when it is offline.
    static std::wstring parts_folder_text(const CDALIDevice& device);
    static std::wstring network_text(const CDALINetwork& network);
    // The tree kind of a network node (6..13) and the lines or buses a
    // container holds (empty for other networks).
    static int network_kind(const CDALINetwork& network);
    static std::vector<std::shared_ptr<CDALINetwork>> lines_of(const CDALINetwork& network);
    // The container a line or bus belongs to; null for other networks.
    static std::shared_ptr<CDALINetwork> container_of(const CDALINetwork& line);

    // Asked when an item is renamed in place; the model renews the item.
    std::function<void(const QModelIndex& index, const std::wstring& text)> rename;
    // Asked when a device item is dropped on a group folder or network item
    // (copy: Ctrl held). The item follows what the callback did through the
    // refresh it asks for.
    std::function<void(uint32_t device_id, uint32_t from_network, int from_kind, int from_group, const QModelIndex& target,
                       bool copy)>
        drop_device;
    // Asked whether the drop is allowed (drag feedback).
    std::function<bool(uint32_t device_id, int from_kind, int from_group, const QModelIndex& target)> can_drop_device;

    // Counters of the model's change signals (figures for the benchmark).
    struct change_counts {
        size_t rows_inserted = 0, rows_removed = 0, rows_moved = 0, data_changed = 0;
    };
    const change_counts& counts() const { return counts_; }

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    struct node;

private:
    struct drag_record {
        uint32_t device_id = 0, network_id = 0;
        int from_kind = 0, from_group = -1;
    };
    static bool read_drag(const QMimeData* data, drag_record& out);
    node* node_of(const QModelIndex& index) const;
    QModelIndex index_of(const node* n) const;
    void reconcile(node& parent, const QModelIndex& parent_index, std::vector<std::unique_ptr<node>>& wanted);
    struct network_state {
        bool connected = false;
        bool flash = false;
        std::optional<bus_power> power;
    };
    network_state read_network_state(CDALINetwork& network) const;
    std::unique_ptr<node> make_network_node(const std::shared_ptr<CDALINetwork>& network, const network_state& state,
                                            int kind);
    std::unique_ptr<node> make_top_node(const std::shared_ptr<CDALINetwork>& network,
                                        const std::unordered_map<uint32_t, network_state>& states);
    void add_device_nodes(node& parent, const CDALIDevice& holder, uint32_t network_id,
                          std::vector<const CDALIDevice*>* members);
    void fill_device_node(node& n, const CDALIDevice& device, bool in_group) const;
    void fill_parts_folder(node& n, const CDALIDevice& device) const;
    template <class F>
    void for_each_node(node& from, const F& f) const;

    DALINetworkList& list_;
    std::unique_ptr<node> root_;
    // The shown devices by id, sorted (one block, filled in tree order).
    using device_entry = std::pair<uint32_t, std::weak_ptr<CDALIDevice>>;
    std::vector<device_entry> devices_;
    std::unordered_map<uint32_t, std::weak_ptr<CDALINetwork>> networks_;
    change_counts counts_;
};
