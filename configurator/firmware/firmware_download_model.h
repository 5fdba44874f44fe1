#pragma once
// The firmware update dialog apart from its window: the device groups and
// their kinds, the checks of Start, the worker that runs the update and the
// handling of its messages (0x8066). The window shows what this says and
// forwards the user's choices.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "configurator/firmware/update_jobs.h"

// Set while a firmware update dialog exists: pages that poll devices skip
// their polls meanwhile.
bool firmware_dialog_open();
inline bool firmware_update_dialog_open() { return firmware_dialog_open(); }
inline bool firmware_download_active() { return firmware_dialog_open(); }

struct device_kind_entry {
    std::wstring text;
    int kind = 0;
};

struct device_group {
    std::wstring name;
    std::vector<device_kind_entry> entries;
};

// The catalogue's device lists of the groups; until the catalogue exists,
// the group "All" offers every kind of the firmware values file's target
// table (as "Device kind <n>"), the others only the choose entry.
struct firmware_dialog_services {
    std::function<std::vector<device_kind_entry>(int group_text_id)> group_entries;
    // The support address of the task dialogs of results 2 and 21.
    std::function<std::wstring()> support_address;
    // The environment of an update started from the dialog (clock, pauses,
    // profile switches); default: real time and the profile's values.
    std::function<updater_environment()> make_environment;
};
firmware_dialog_services& firmware_dialog_hooks();

// What the window asks of the user.
struct firmware_dialog_view {
    std::function<bool(const std::wstring& text)> ask_yes_no;  // warning, Yes and No
    std::function<void(const std::wstring& text, int icon)> show_message;  // 0 info, 1 warning, 2 error
    std::function<void()> changed;  // the model changed: show it again
};

class firmware_download_model {
public:
    explicit firmware_download_model(int short_address);
    ~firmware_download_model();
    firmware_download_model(const firmware_download_model&) = delete;
    firmware_download_model& operator=(const firmware_download_model&) = delete;

    void add_device(device_ptr node) { nodes.push_back(std::move(node)); }

    // OnInitDialog.
    void init();
    void select_group(int index);
    void select_device(int index);
    // Start; false when nothing was started.
    bool start();
    // Message 0x8066 from the worker, on the user-interface thread.
    void on_update_message(unsigned wparam, uint32_t lparam);
    // Waits for a worker that still runs (the window closes only when idle).
    void join();

    // Set by the opener.
    int kind = 0;
    int confirm_text_id = 168;
    int short_address;
    std::vector<device_ptr> nodes;
    std::wstring file_name = L"???.hex";
    std::wstring universal_type_text, universal_class_text;
    int frame_form = 0;      // 0 "DALI", 1 "DALI2", 2 "DALI24-bit"
    int encryption = -1;     // index into encryption_entries, -1 none
    firmware_dialog_view view;
    // Posts a worker message to the user-interface thread (the window sets it).
    std::function<void(unsigned, uint32_t)> post_to_window;

    // State shown by the window.
    std::vector<device_group> groups;
    int group_index = 0;
    int device_index = 0;
    bool running = false;
    bool worker_started = false;
    bool type_selectable = true;
    bool progress_visible = false;
    int progress = 0;
    std::wstring status;
    std::wstring address_text;
    bool address_visible = true;
    bool universal_controls_visible = false;
    std::wstring summary;

    const std::vector<device_kind_entry>& device_entries() const { return shown_entries_; }
    int selected_kind() const;
    static const std::vector<std::pair<std::wstring, int>>& encryption_entries();
    static std::wstring phase_text(int phase);
    std::wstring file_filter() const;

private:
    void fill_device_list();
    void finished(int result);

    std::vector<device_kind_entry> shown_entries_;
    std::thread worker_;
};

// The warning (string 168) before a firmware update of every device of a
// kind: asked by the bus commands before the dialog opens and by Start.
std::wstring firmware_update_warning_text();
