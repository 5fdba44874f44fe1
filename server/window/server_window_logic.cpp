/*
 * Turns the window's timer, frame and notification messages into a list of tab entries and a timer
 * state, with no widgets involved. A device message is matched to its entry by port id, changes
 * that entry's page model, and is then reported to the attached view, if there is one. Entry 0 is
 * the About page and has a null page pointer, so code that dereferences a page must first have
 * found a real one. The list is changed before the view is told, so the view sees the new state
 * when it is called.
 */
#include "server/window/server_window_logic.h"

#include <cstring>

#include <fmt/format.h>

namespace server {

std::string about_version_text() {
    return fmt::format("{}  V{}.{}.{}", program_name, version_major, version_minor, version_patch);
}

idle_exit_timer::idle_exit_timer(apply_function apply) : apply_(std::move(apply)) {}

// The callback runs even when the state stays the same, so a restart of a running timer also
// reaches the real timer. Without a callback only the flag changes.
void idle_exit_timer::set_running(bool running) {
    running_ = running;
    if (apply_) apply_(running ? std::optional<uint32_t>(period_ms_) : std::nullopt);
}

// The comparison is strict: a period of 1000 leaves the timer stopped, 1001 runs it, and the
// default of 5200 runs it.
void idle_exit_timer::restart() { set_running(period_ms_ > shortest_period_ms); }

void idle_exit_timer::stop() { set_running(false); }

void idle_exit_timer::control(platform::WPARAM wParam, platform::LPARAM lParam) {
    switch (wParam) {
    case 0: restart(); break;
    case 1: stop(); break;
    case 2:
        // The period is stored even when it is too short to run, so a later restart with wParam 0
        // stays stopped as well until a longer one arrives.
        period_ms_ = static_cast<uint32_t>(lParam);
        restart();
        break;
    default: break;
    }
}

bool idle_exit_timer::should_exit(int open_port_count, bool port_opened_once) {
    // The second condition keeps a freshly started server alive while it still waits for its first
    // client.
    return open_port_count == 0 && port_opened_once;
}

std::optional<std::string> exit_question(int open_port_count) {
    if (open_port_count <= 0) return std::nullopt;
    return fmt::format(
        "There are {} DALI interface devices opened. It is not recommended to close the Braxmoor in this "
        "case.\n\nDo you still want to exit?",
        open_port_count);
}

statistics_tabs::statistics_tabs(statistics_view* view) : view_(view) {
    // The About entry takes page number 0, so statistics pages count from 1. The view is not told
    // about this entry.
    tabs_.push_back({page_counter_++, nullptr});
}

int statistics_tabs::page_number_at(int tab_index) const {
    if (tab_index < 0 || tab_index >= count()) return -1;
    return tabs_[tab_index].page_number;
}

const statistics_page_model* statistics_tabs::page_at(int tab_index) const {
    if (tab_index < 0 || tab_index >= count()) return nullptr;
    return tabs_[tab_index].page.get();
}

int statistics_tabs::find_statistics_tab(uint32_t device_id) const {
    // The null check skips the About entry. The result is a position, valid only until a tab is
    // removed.
    for (int i = 0; i < count(); ++i)
        if (tabs_[i].page && tabs_[i].page->m_device_id == device_id) return i;
    return -1;
}

statistics_page_model* statistics_tabs::find_statistics_page(uint32_t device_id) {
    const int index = find_statistics_tab(device_id);
    return index < 0 ? nullptr : tabs_[index].page.get();
}

void statistics_tabs::refresh(int tab_index) {
    // Dereferences the page unchecked, so the index must belong to a statistics page.
    if (view_) view_->page_refreshed(tab_index, *tabs_[tab_index].page);
}

void statistics_tabs::remove_tab(int tab_index) {
    // Erasing moves each later tab down by one. The view gets the index the tab had before the
    // removal.
    tabs_.erase(tabs_.begin() + tab_index);
    if (view_) view_->page_removed(tab_index);
}

void statistics_tabs::on_bus_frame(platform::WPARAM wParam, platform::LPARAM lParam) {
    const int index = find_statistics_tab(static_cast<uint32_t>(wParam));
    // Frames of a port without a page are dropped; only a notification creates pages.
    if (index < 0) return;
    tabs_[index].page->count_frame(lParam);
    refresh(index);
}

namespace {

// A text argument of a notification; a null pointer reads as no text.
std::string record_text(intptr_t third) {
    // The text is copied because the record's pointers are valid only during the call, and the
    // null check is needed because std::string must not be built from a null pointer.
    const auto* text = reinterpret_cast<const char*>(third);
    return text ? std::string(text) : std::string();
}

}  // namespace

void statistics_tabs::on_device_notification(platform::WPARAM wParam, const device_notification* record) {
    if (!record) return;
    const auto device_id = static_cast<uint32_t>(wParam);
    const int index = find_statistics_tab(device_id);
    const int32_t event = record->event;

    // Both events mean one more client. Whichever arrives first for an unknown port creates the
    // page with a count of 1, and later ones add to it.
    if (event == device_event::opened || event == device_event::client_attached) {
        if (index >= 0) {
            ++tabs_[index].page->m_clients;
            refresh(index);
            return;
        }
        auto page = std::make_unique<statistics_page_model>();
        page->m_device_id = device_id;
        page->m_interface_type = record->interface_type;
        page->m_clients = 1;
        tabs_.push_back({page_counter_++, std::move(page)});
        // New pages go at the end, so the last index is the new tab's.
        if (view_) view_->page_added(count() - 1, *tabs_.back().page);
        return;
    }
    if (index < 0) return;

    statistics_page_model& page = *tabs_[index].page;
    switch (event) {
    case device_event::client_closed: --page.m_clients; break;
    // Returns instead of breaking, since after the removal the index names the next tab or none,
    // and the refresh below would use it.
    case device_event::last_client_closed: remove_tab(index); return;
    case device_event::version_number: page.m_version_number = static_cast<int32_t>(record->third); break;
    case device_event::identifier_text: page.m_identifier_text = record_text(record->third); break;
    case device_event::version_text: page.m_version_text = record_text(record->third); break;
    case device_event::address_text: page.m_address_text = record_text(record->third); break;
    case device_event::serial_number: {
        const auto* words = reinterpret_cast<const uint32_t*>(record->third);
        if (!words) return;
        // The low word comes first: words 5 and 1 give 1 * 2^32 + 5 = 4294967301. The cast comes
        // before the shift because a 32-bit value cannot be shifted by 32.
        page.m_serial_number = static_cast<uint64_t>(words[1]) << 32 | words[0];
        break;
    }
    default: return;
    }
    refresh(index);
}

void statistics_tabs::reset_statistics(int tab_index) {
    if (!page_at(tab_index)) return;
    tabs_[tab_index].page->reset_statistics();
    refresh(tab_index);
}

void statistics_tabs::remove_statistics_pages() {
    // The index advances only past entries that stay. With About, A and B, removing A at 1 moves B
    // to 1, where the next pass finds it.
    for (int i = 0; i < count();) {
        if (tabs_[i].page)
            remove_tab(i);
        else
            ++i;
    }
}

}  // namespace server
