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
#include <vector>

class CDALINetwork;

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

// The tool windows open beside the main window. A window that works on one
// network (a command box, a memory-bank tool) goes when its network has left
// the document; the others stay until they are closed.
class tool_window_list {
public:
    void add(QWidget* window, std::weak_ptr<CDALINetwork> network);
    void add(QWidget* window);
    // Destroys every window whose network is gone (expired, or no longer
    // among the document's networks by identity); returns how many.
    std::size_t close_orphans(const std::vector<std::shared_ptr<CDALINetwork>>& networks);
    // Windows still open (closed and deleted ones are dropped).
    std::size_t size();
    void destroy_all();

private:
    struct entry {
        QPointer<QWidget> window;
        std::weak_ptr<CDALINetwork> network;
        bool works_on_network = false;
    };
    std::vector<entry> entries_;
};
tool_window_list& tool_windows();

// Destroys what the program's run left in these holders (called at exit,
// before the Qt application ends).
void release_program_windows();
