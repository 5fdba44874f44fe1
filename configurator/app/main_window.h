#pragma once
// The main window: menus, tool bar, and a splitter with the device tree bar
// on the left and the property view on the right; the file commands (open
// several files at once, save, recent files) with the long part on a worker,
// the periodic auto-recovery save, and the application's dialogs.

#include <QMainWindow>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "configurator/app/main_frame_logic.h"
#include "configurator/pages/framework/page_window.h"

class QAction;
class QMenu;
class QSplitter;
class QTimer;
class CDALIPresdanDoc;
class CDALINetwork;
class CDALIPresdanPropView;
class CDeviceTreeBar;
class OfflineStartOptionsDialog;
class application_messages;
class update_checker;
namespace platform {
class device_notifier;
}

class presdan_main_window : public QMainWindow, public page_window {
public:
    presdan_main_window(CDALIPresdanDoc& doc, application_messages& messages, update_checker* updates = nullptr);
    ~presdan_main_window() override;

    void rebuild_tree() override;
    void show_offline_start_options(bool show);
    void select_network(uint32_t node_id) override;
    // Marks the tool bar's update button (once per run).
    void show_update_notice();
    bool update_notice_shown() const { return update_mark_shown_; }

    // File commands. `open_files` opens the first file and merges the others
    // into it; each read runs on a worker with a progress dialog.
    void file_open();
    bool open_files(const std::vector<std::filesystem::path>& paths);
    bool file_save();
    bool file_save_as();
    bool save_to(const std::filesystem::path& path);
    // The demo-file choice of the start options: the next open dialog
    // starts in this folder.
    void set_open_folder(const std::filesystem::path& folder) { open_folder_.set_initial_folder(folder); }
    // Start-option choices 0 and 1 (2 is the virtual bus, handled by the
    // application's messages).
    void offline_start_choice(int choice);
    // Adds a network on the virtual bus and opens the offline devices
    // dialog for it.
    void add_virtual_bus_with_offline_devices();
    void show_offline_devices_dialog(const std::shared_ptr<CDALINetwork>& network);
    void show_options_dialog();
    void show_software_updates_dialog();
    // What follows an addressing run that ended with Finish: the document
    // holds the found devices, so it is marked changed, the tree shows them
    // and their firmware versions are checked.
    void after_addressing();

    // The periodic auto-recovery save: the document's bytes are taken on
    // this thread, packed and written on a worker.
    void save_auto_recovery_now();
    void wait_for_auto_recovery();
    std::chrono::milliseconds auto_recovery_interval{std::chrono::minutes(5)};

    // Before the document is replaced or the window closes with unsaved
    // changes: Save (the document is saved first; a save that fails or is
    // cancelled keeps everything), Discard, or Cancel (nothing changes).
    // True when the caller may go on.
    bool save_modified();
    // The question of save_modified: IDYES, IDNO or IDCANCEL. Replaced by tests.
    std::function<int()> ask_save_changes;

    // Asks for file names: open (several) or save (one). Replaced by tests.
    std::function<std::vector<std::filesystem::path>(bool open, const std::filesystem::path& folder)> prompt_file_names;

    CDeviceTreeBar* tree_bar() const { return tree_bar_; }
    CDALIPresdanPropView* property_view() const override { return prop_view_; }
    // The pages' view of this window.
    QWidget* page_window_widget() override { return this; }
    device_tree_view* shown_tree() const override;
    QSplitter* splitter() const { return splitter_; }
    OfflineStartOptionsDialog* offline_start_dialog() const { return start_options_.get(); }
    recent_files& recent() { return recent_; }
    QMenu* recent_menu() const { return recent_menu_; }
    QAction* action(int command) const;

    // Window placement from and to the profile.
    void restore_placement();
    void save_placement();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menus();
    void build_tool_bar();
    void rebuild_recent_menu();
    void update_title();
    void update_command_states();
    void export_networks();
    void print_view();
    void choose_language(int id);
    void show_about_box();
    void restart_auto_recovery_timer();
    QAction* add_command(QMenu* menu, int command, unsigned text_id, std::function<void()> run);

    CDALIPresdanDoc& doc_;
    application_messages& messages_;
    update_checker* updates_ = nullptr;
    QSplitter* splitter_ = nullptr;
    CDeviceTreeBar* tree_bar_ = nullptr;
    CDALIPresdanPropView* prop_view_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    QAction* update_action_ = nullptr;
    std::map<int, QAction*> actions_;
    std::unique_ptr<OfflineStartOptionsDialog> start_options_;
    // Serial ports and USB devices coming and going start an interface scan.
    std::unique_ptr<platform::device_notifier> device_changes_;
    recent_files recent_;
    open_dialog_folder open_folder_;
    bool update_mark_shown_ = false;
    QTimer* auto_recovery_timer_ = nullptr;
    std::vector<uint8_t> last_auto_recovery_body_;
    std::thread auto_recovery_worker_;
    std::atomic<bool> auto_recovery_running_{false};
};
