#pragma once
// The window that shows the device pages: its tree and its property view.
// The main window is one; the page host reaches it only through this, so
// that the pages know nothing of the frame around them.

#include <cstdint>

class QWidget;
class CDALIPresdanPropView;
class device_tree_view;

class page_window {
public:
    virtual ~page_window() = default;

    // The window itself: work for it is queued to it, and nothing is done
    // once it is gone.
    virtual QWidget* page_window_widget() = 0;
    // The tree shown in the window; null before it has one.
    virtual device_tree_view* shown_tree() const = 0;
    virtual CDALIPresdanPropView* property_view() const = 0;
    // The tree made anew from the document, and a network selected in it.
    virtual void rebuild_tree() = 0;
    virtual void select_network(uint32_t node_id) = 0;
};
