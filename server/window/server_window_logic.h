#pragma once
// The server window's behaviour without widgets: the idle exit, the exit
// question, and the statistics pages that follow the device threads' frame
// and notification messages. The Qt window presents this model; tests drive
// it directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages/window_messages.h"
#include "server/core/template_device.h"
#include "server/core/version.h"
#include "server/window/statistics_page_model.h"

namespace server {

// Command ids of the window (tray menu, About page button, statistics page).
namespace window_command {
inline constexpr int open_window = 32801;
inline constexpr int start_monitor = 1022;
inline constexpr int exit_server = 32802;
inline constexpr int reset_statistics = 1020;
}  // namespace window_command

// "Braxmoor  V4.7.2": the About page's title line.
std::string about_version_text();

// The idle-exit timer: its period and whether it runs. The window applies
// each change to a real timer through `apply` (nullopt: stopped).
class idle_exit_timer {
public:
    static constexpr uint32_t timer_id = 4321;
    static constexpr uint32_t default_period_ms = 5200;
    // A period at or below this leaves the timer stopped.
    static constexpr uint32_t shortest_period_ms = 1000;

    using apply_function = std::function<void(std::optional<uint32_t> period_ms)>;
    explicit idle_exit_timer(apply_function apply = {});

    // Stops the timer and starts it again when the period is long enough.
    void restart();
    void stop();
    // The idle-timer message: wParam 0 restart, 1 stop, 2 period = lParam
    // (milliseconds) and restart; other values do nothing.
    void control(platform::WPARAM wParam, platform::LPARAM lParam);

    bool running() const { return running_; }
    uint32_t period_ms() const { return period_ms_; }

    // A tick of the timer: true when the server should end by itself, which
    // is only once a port was opened and none is open any more.
    static bool should_exit(int open_port_count, bool port_opened_once);

private:
    void set_running(bool running);

    apply_function apply_;
    uint32_t period_ms_ = default_period_ms;
    bool running_ = false;
};

// The question asked before exiting with n ports open; none for n <= 0,
// where the server ends at once.
std::optional<std::string> exit_question(int open_port_count);

// Told about each change of the page list, so that widgets can follow it.
class statistics_view {
public:
    virtual ~statistics_view() = default;
    virtual void page_added(int tab_index, const statistics_page_model& page) = 0;
    virtual void page_refreshed(int tab_index, const statistics_page_model& page) = 0;
    virtual void page_removed(int tab_index) = 0;
};

// The tabs of the window: the About page at index 0, then one statistics
// page per open port, found by the port id the device threads send.
class statistics_tabs {
public:
    explicit statistics_tabs(statistics_view* view = nullptr);

    void set_view(statistics_view* view) { view_ = view; }

    // Tab count, the About page included.
    int count() const { return static_cast<int>(tabs_.size()); }
    // The number given to the page at `tab_index` when it was added; page
    // numbers are never reused. -1 for an invalid index.
    int page_number_at(int tab_index) const;
    // Statistics page at `tab_index`, or null (the About page, a bad index).
    const statistics_page_model* page_at(int tab_index) const;

    int find_statistics_tab(uint32_t device_id) const;
    statistics_page_model* find_statistics_page(uint32_t device_id);

    // The frame message: wParam the port id, lParam the frame.
    void on_bus_frame(platform::WPARAM wParam, platform::LPARAM lParam);
    // The notification message: wParam the port id, lParam the record (the
    // texts and words it points to are only valid during this call).
    void on_device_notification(platform::WPARAM wParam, const device_notification* record);
    // The page's "Reset Statistics" button.
    void reset_statistics(int tab_index);
    // At shut-down: removes every statistics page, the About page stays.
    void remove_statistics_pages();

private:
    struct tab_entry {
        int page_number;
        std::unique_ptr<statistics_page_model> page;  // null for the About page
    };

    void refresh(int tab_index);
    void remove_tab(int tab_index);

    statistics_view* view_;
    std::vector<tab_entry> tabs_;
    int page_counter_ = 0;
};

}  // namespace server
