/*
 * Keeps the program's long-lived windows and drag cursors in function-local statics that are built
 * on first use. Windows are held through QPointer, so one that Qt deletes elsewhere reads as null
 * here. release_program_windows has to run while the Qt application still exists, because a
 * QWidget must not outlive it; the statics' own destructors then find nothing left.
 */
#include "configurator/app/program_windows.h"

#include <algorithm>

QWidget* single_window_holder::get_or_create(const factory& make)
{
    if (!window_ && make) window_ = make().release();
    return window_.data();
}

QWidget* single_window_holder::replace(const factory& make)
{
    if (!window_ || !make) return window_.data();
    // The new window is made while the old one still stands, so a factory that yields null leaves
    // the old window in place.
    std::unique_ptr<QWidget> fresh = make();
    if (!fresh) return window_.data();
    QWidget* old = window_.data();
    const bool visible = old->isVisible();
    fresh->move(old->pos());
    window_ = fresh.release();
    if (visible) window_->show();
    old->hide();
    delete old;
    return window_.data();
}

void single_window_holder::destroy()
{
    if (!window_) return;
    QWidget* old = window_.data();
    // Cleared before close(), so code that runs during closing and asks the holder already finds
    // no window.
    window_.clear();
    old->close();
    delete old;
}

single_window_holder::~single_window_holder() { destroy(); }

single_window_holder& physical_selection_list_window()
{
    static single_window_holder holder;
    return holder;
}

drag_cursor_map& drag_cursors()
{
    static drag_cursor_map map;
    return map;
}

const QCursor* find_drag_cursor(int drag_state, int key_state)
{
    const auto by_drag = drag_cursors().find(drag_state);
    // Looked up with find, since operator[] would add an empty entry for each unknown state. The
    // returned pointer is good only until the map is cleared or that entry goes.
    if (by_drag == drag_cursors().end()) return nullptr;
    const auto it = by_drag->second.find(key_state);
    return it == by_drag->second.end() ? nullptr : &it->second;
}

void tool_window_list::add(QWidget* window, std::weak_ptr<CDALINetwork> network)
{
    if (window) entries_.push_back({window, std::move(network), true});
}

void tool_window_list::add(QWidget* window)
{
    if (window) entries_.push_back({window, {}, false});
}

std::size_t tool_window_list::close_orphans(const std::vector<std::shared_ptr<CDALINetwork>>& networks)
{
    // Collected first: deleting a window may run code that changes the list.
    std::vector<QPointer<QWidget>> orphans;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->window) {
            it = entries_.erase(it);
            continue;
        }
        bool present = false;
        if (it->works_on_network)
            if (const auto network = it->network.lock())
                present = std::find(networks.begin(), networks.end(), network) != networks.end();
        if (it->works_on_network && !present) {
            orphans.push_back(it->window);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    std::size_t closed = 0;
    for (QPointer<QWidget>& w : orphans) {
        // Deleting an earlier orphan may have taken this one along, for instance as its child; it
        // is then null and not counted.
        if (!w) continue;
        w->close();
        delete w.data();
        ++closed;
    }
    return closed;
}

std::size_t tool_window_list::size()
{
    std::erase_if(entries_, [](const entry& e) { return !e.window; });
    return entries_.size();
}

void tool_window_list::destroy_all()
{
    std::vector<entry> entries;
    // Swapped out first, so destructors that reach this list see it empty and cannot disturb the
    // loop.
    entries.swap(entries_);
    for (entry& e : entries) delete e.window.data();
}

tool_window_list& tool_windows()
{
    static tool_window_list list;
    return list;
}

void release_program_windows()
{
    tool_windows().destroy_all();
    physical_selection_list_window().destroy();
    drag_cursors().clear();
}
