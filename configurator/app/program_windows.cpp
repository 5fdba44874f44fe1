#include "configurator/app/program_windows.h"

QWidget* single_window_holder::get_or_create(const factory& make)
{
    if (!window_ && make) window_ = make().release();
    return window_.data();
}

QWidget* single_window_holder::replace(const factory& make)
{
    if (!window_ || !make) return window_.data();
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
    if (by_drag == drag_cursors().end()) return nullptr;
    const auto it = by_drag->second.find(key_state);
    return it == by_drag->second.end() ? nullptr : &it->second;
}

void release_program_windows()
{
    physical_selection_list_window().destroy();
    drag_cursors().clear();
}
