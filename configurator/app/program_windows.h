#pragma once
// Windows and cursors of the program's whole run: the one modeless
// physical-selection list window and the device tree's drag cursors. Used on
// the user-interface thread only.

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

// Holds at most one modeless window for the program's run.
class single_window_holder {
public:
    using factory = std::function<std::unique_ptr<QWidget>()>;
    // The window, made by `make` on first use (null when `make` gives none).
    QWidget* get_or_create(const factory& make);
    // When a window exists, a new one from `make` takes its place with the old
    // one's position and visibility; without one nothing is made. Returns the
    // window held afterwards.
    QWidget* replace(const factory& make);
    QWidget* current() const { return window_.data(); }
    // At exit: closes and deletes the window when there is one.
    void destroy();
    ~single_window_holder();

private:
    QPointer<QWidget> window_;
};

// The physical-selection list window of the device finder and the tree
// bar's "Show Physical Selection List…".
single_window_holder& physical_selection_list_window();

// The device tree's drag cursors: by drag state (what a drop would do) and
// key state (the modifier keys held). The tree fills it when it is set up and
// empties it when it goes; empty at start-up.
using drag_cursor_map = std::map<int, std::map<int, QCursor>>;
drag_cursor_map& drag_cursors();
// The cursor of a state pair; none when the map holds none for it.
const QCursor* find_drag_cursor(int drag_state, int key_state);

// Destroys what the program's run left in these holders (called at exit,
// before the Qt application ends).
void release_program_windows();
