#pragma once
// The left pane of the main window: the device tree under a narrow band with
// the "OFFLINE" label and the "lokalisieren" check box, and the commands of
// the "DALI Bus" menu, which act on the tree's selected network.

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "configurator/app/tree_bar_logic.h"

#include "configurator/profile/offline_state.h"
#include "configurator/tree/device_tree_view.h"

class QCheckBox;
class QLabel;
class CDALIPresdanDoc;
class CDALINetwork;
class Braxmoor;


// Fills the hooks of the tools built into the program (the addressing wizard,
// the firmware update dialog, the scene configuration dialog) and the
// command selection panel's DALI editor; called once at start-up.
void install_bus_tools();

class CDeviceTreeBar : public QWidget {
public:
    CDeviceTreeBar(CDALIPresdanDoc& doc, QWidget* parent);

    device_tree_view& tree() { return *tree_; }
    QLabel* offline_label() const { return offline_label_; }
    QCheckBox* localize_box() const { return localize_; }

    // The bus-open command: the library's selection, then the network.
    void bus_open();
    // The part after the selection, for a Braxmoor whose binding holds the
    // selected port id and interface kind.
    void open_selected(const std::shared_ptr<Braxmoor>& selected);
    std::shared_ptr<CDALINetwork> add_virtual_bus();
    // Toggles offline work; `checked` is the menu item's state afterwards.
    void set_offline_work(bool on);
    bool offline_work() const { return work_offline.load(); }
    // Runs a tool on the selected network; false when there is none.
    bool run_tool(const bus_tool_services::tool& tool, bool error_without_network = false);
    // The firmware update of all networks; false when the document has none.
    bool run_firmware_update_all();
    // Message 1179 of the bus-off hint: the start options, modally; returns
    // when the user has chosen or closed them.
    void show_start_options_modal();

    // What the window does when the bar asks (hide the start options,
    // rebuild the tree with or without showing them).
    std::function<void(bool show)> show_offline_start_options;
    std::function<void(bool with_start_options)> request_refresh;

private:
    CDALIPresdanDoc& doc_;
    std::unique_ptr<device_tree_view> tree_;
    QLabel* offline_label_ = nullptr;
    QCheckBox* localize_ = nullptr;
};

// The hint shown while the bus is off: it hands the user to the tree bar's
// start options (message 1179, queued to the bar's thread).
class BusOffHintDialog {
public:
    static constexpr unsigned message = 1179;
    explicit BusOffHintDialog(CDeviceTreeBar* bar);
    void post_to_tree_bar() const;

private:
    QPointer<CDeviceTreeBar> bar_;
};
