#pragma once
// The device tree of the tree bar: the multi-network model shown in a tree
// view with in-place label editing, coloured items with status badges, the
// context menu and its commands, drag and drop of devices into groups and
// other networks, and localize. Installed as the main window's tree through
// install_device_tree().

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_commands.h"

class Braxmoor;
class CDALIPresdanDoc;
class QAbstractButton;


// Which parameter sections of a settings file the import takes over: a
// check box per independent section, a group of radio buttons for each run
// of sections with the same non-zero group value.
class import_options_dialog : public QDialog {
    Q_OBJECT
public:
    explicit import_options_dialog(QWidget* parent = nullptr);
    void set_sections(const std::vector<parameter_section>& sections);
    // The sections with the user's choices (after OK).
    std::vector<parameter_section> get_sections() const;
    const std::vector<QAbstractButton*>& buttons() const { return buttons_; }

private:
    std::vector<parameter_section> sections_;
    std::vector<QAbstractButton*> buttons_;
    class QVBoxLayout* rows_ = nullptr;
};

// Command ids of the context menu.
namespace tree_command {
inline constexpr int rename = 1;
inline constexpr int remove = 2;
inline constexpr int new_group = 3;
inline constexpr int remove_from_group = 4;
inline constexpr int export_settings = 5;
inline constexpr int import_settings = 6;
inline constexpr int hide = 7;
inline constexpr int delete_address = 8;
inline constexpr int dali_reset = 9;
inline constexpr int dali_reset_delete = 10;
inline constexpr int close = 11;
inline constexpr int change_bus = 12;
inline constexpr int connect_to = 13;
inline constexpr int reconnect = 14;
inline constexpr int set_instance = 15;
inline constexpr int add_offline_device = 16;
inline constexpr int set_offline = 17;
inline constexpr int bring_online = 18;
inline constexpr int restore_delivery_state = 19;
inline constexpr int format_flash = 20;
inline constexpr int bridge_params = 21;
inline constexpr int open_monitor = 22;
inline constexpr int sync_bridge = 23;
inline constexpr int separator = 0;
}  // namespace tree_command

// What a selection by id names (the low byte of its first word): a device,
// a network, a gear group or a control-device group of a network (the group
// number in bits 8..15).
namespace tree_select {
inline constexpr unsigned device = 1;
inline constexpr unsigned network = 2;
inline constexpr unsigned gear_group = 3;
inline constexpr unsigned control_group = 4;
}  // namespace tree_select

// Raised for 10 ms when a selection by id has been handled, so that a batch
// run waiting for the selection goes on.
std::atomic<bool>& tree_selection_done();

class device_tree : public QTreeView, public device_tree_view {
    Q_OBJECT
public:
    device_tree(CDALIPresdanDoc& doc, QWidget* parent = nullptr);
    ~device_tree() override;

    // device_tree_view.
    QWidget* widget() override { return this; }
    void refresh() override;
    std::shared_ptr<CDALINetwork> get_selected_network() const override;
    std::shared_ptr<CDALIDevice> get_selected_device() const override;
    tree_item_record selected_record() const override;
    void select_network(uint32_t network_id) override;
    void set_localize_mode(bool on) override;

    device_tree_model& tree_model() { return *model_; }
    // The network (or gateway, line) of the nearest bus item at or above
    // the item; empty when there is none.
    std::shared_ptr<CDALINetwork> get_item_owner_device(const QModelIndex& item) const { return network_of(item); }
    // The item that shows the network (or gateway, line) of that node id;
    // invalid when none does.
    QModelIndex find_item_by_node_id(uint32_t node_id) const { return model_->find_network_item(node_id); }
    bool select_device(uint32_t device_id) override;
    // Selects and shows the item the id names (tree_select); true when one
    // was found. Either way the selection-done flag is raised afterwards.
    bool select_by_id(unsigned what, uint32_t id);
    // The same from any thread: handled on the tree's thread.
    void post_select_by_id(unsigned what, uint32_t id);
    bool localize_mode() const { return localize_; }
    // A label is being edited in place.
    bool label_editing() const { return state() == QAbstractItemView::EditingState; }
    // The text a row shows: its name, cut with "…" where it would run under
    // the row's badges; and where the badges are drawn (empty without any).
    QString shown_text(const QModelIndex& index) const;
    QRect badge_rect(const QModelIndex& index) const;

    // The entries of the item's context menu (0: a separator).
    struct menu_entry {
        int command;
        std::wstring text;
    };
    std::vector<menu_entry> menu_entries(const QModelIndex& item) const;
    // Closes the network of the current item without asking (after an
    // interface's firmware update): its interface leaves the repository and
    // the network the document.
    // False when the current item names no network.
    bool close_current_network() override;
    // Runs a command of the context menu on the item.
    void run_command(int command, const QModelIndex& item);
    // A drop of a device on a target (what a mouse drop calls).
    bool can_drop(uint32_t device_id, int from_kind, int from_group, const QModelIndex& target) const;
    void drop(uint32_t device_id, int from_kind, int from_group, const QModelIndex& target, bool copy);

    // What the user is asked and told; replaced by tests.
    std::function<bool(const std::wstring& question)> ask_yes_no;
    std::function<void(const std::wstring& text, bool error)> show_message;
    std::function<std::optional<std::filesystem::path>(bool save)> choose_settings_file;
    // The sections an import takes over; nothing when the user cancels.
    std::function<std::optional<std::vector<parameter_section>>(const std::vector<parameter_section>&)> choose_import_sections;
    // Opens the dialog that adds offline devices to the selected network;
    // unset: the program's dialog (device_tree_view_hooks().add_offline_device),
    // and when that is unset too the entry is not offered.
    std::function<void()> add_offline_device;
    // Told when localize ended by itself (its token was refused), so that
    // the tree bar can clear its check box.
    std::function<void()> localize_stopped;
    // The networks changed: the document is told (the application brings
    // its networks in line and the tree is rebuilt).
    std::function<void()> networks_changed;
    // Opens a network's bus-item dialogs (change bus, instance number,
    // bridge parameters); true when the user confirmed. Replaced by tests.
    std::function<bool(int command, const std::shared_ptr<CDALINetwork>& network)> run_network_dialog;
    // Starts the bus monitor with the arguments; false when it could not be.
    std::function<bool(const std::vector<std::string>& arguments)> start_monitor;
    // Connect to: a new bus-server interface after the bus library's
    // interface selection in the program's language; null when cancelled.
    // Replaced by tests.
    std::function<std::shared_ptr<Braxmoor>()> choose_interface;
    // Releasing F5 in the tree: the shown page reads its device again
    // (default: the main window's property view runs its Read).
    std::function<void()> read_requested;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void report(const command_outcome& outcome);
    void after_model_change();
    void networks_have_changed();
    void rename_gateway(CDALINetwork& network, const std::wstring& text);
    bool run_network_dialog_default(int command, const std::shared_ptr<CDALINetwork>& network);
    void delete_item(const QModelIndex& item);
    void localize(const QModelIndex& item, bool start);
    void blink();
    void identify_again();
    void stop_localize_timers();
    std::shared_ptr<CDALINetwork> network_of(const QModelIndex& item) const;
    void rename_item(const QModelIndex& item, const std::wstring& text);

    CDALIPresdanDoc& doc_;
    device_tree_model* model_;
    bool reverting_ = false;
    // Localize: the item being localized, the token of its bus, the blink pair.
    bool localize_ = false;
    QPersistentModelIndex localized_;
    std::unique_ptr<bus_token> localize_token_;
    std::shared_ptr<CDALINetwork> localize_network_;
    std::optional<dali16_bit_frame> blink_on_, blink_off_;
    std::optional<dali24_bit_frame> identify_frame_;
    bool blink_phase_ = false;
    QTimer blink_timer_;
    QTimer identify_timer_;
};

// The program's device tree of all networks under its other name.
using MultiNetworkDALIDeviceTree = device_tree;

// Installs the tree as the main window's device tree and its formatters as
// the firmware dialog's.
void install_device_tree();
