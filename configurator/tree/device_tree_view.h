#pragma once
// The device tree of the tree bar, seen through the few things the main
// window asks of it. The tree shown here is a plain view of the document's
// networks and devices; the full device tree (item kinds, badges, label
// editing, drag and drop, context menus) replaces it through
// `device_tree_view_hooks().make_tree`.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CDALIPresdanDoc;
class CDALINetwork;
class CDALIDevice;

// The item data the property view shows a page for.
struct tree_item_record {
    int kind = 0;             // tree_item_kind (tree_item_kinds.h); 0 nothing
    uint32_t network_id = 0;  // node id of the item's network
    uint32_t device_id = 0;   // node id of the device (kind 2)
    uint32_t group = 0;       // group number of a group item (kinds 3 and 4)
};

class device_tree_view {
public:
    virtual ~device_tree_view() = default;
    virtual QWidget* widget() = 0;
    // Rebuilds the items from the document, keeping the selection where it can.
    virtual void refresh() = 0;
    virtual std::shared_ptr<CDALINetwork> get_selected_network() const = 0;
    virtual std::shared_ptr<CDALIDevice> get_selected_device() const = 0;
    virtual tree_item_record selected_record() const = 0;
    virtual void select_network(uint32_t network_id) = 0;
    // Selects the device's item outside the group folders and makes it
    // visible; false when the view does not show the device.
    virtual bool select_device(uint32_t device_id)
    {
        (void)device_id;
        return false;
    }
    virtual void set_localize_mode(bool on) = 0;
    // Closes the network of the current item without asking (after an
    // interface's firmware update); false when the view does not do it
    // itself or no network is current.
    virtual bool close_current_network() { return false; }
    // Told after the selection changed; `may_change` is asked before, and
    // a false answer keeps the selection.
    std::function<void()> selection_changed;
    std::function<bool()> may_change;
};

struct device_tree_view_services {
    std::function<std::unique_ptr<device_tree_view>(CDALIPresdanDoc&, QWidget* parent)> make_tree;
    // Selects the device in the main window's tree, so that its page shows
    // (a read-all run asks for each device it reads); unset: nothing.
    std::function<void(uint32_t device_id)> select_device;
    // Asks the property view of the tree's window to read the page shown
    // (the tree's "Read" command); unset: nothing.
    std::function<void(QWidget* tree_window)> post_read_command;
    // Opens the dialog that adds offline devices to the network selected in
    // the tree of that window (the tree's "Add Offline Device..."); unset:
    // the tree does not offer it.
    std::function<void(QWidget* tree_window)> add_offline_device;
};
device_tree_view_services& device_tree_view_hooks();

// The plain view used until the full tree is installed.
std::unique_ptr<device_tree_view> make_simple_device_tree(CDALIPresdanDoc& doc, QWidget* parent);
