#pragma once
// The page host: which page the properties bar shows for a tree item. A
// control gear whose settings the gear adapters serve, and for which an I/O
// class exists, gets its main device page; every other item keeps the
// summary page of the main window.

#include <memory>

class CDALIDevice;
class CDALIPresdanDoc;
class CDALIPresdanPropView;
class QWidget;
class presdan_main_window;
class property_page;
struct tree_item_record;

// The page for a record, null when the framework has none for it.
property_page* make_device_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                QWidget* parent);

// Whether the framework shows a main page for the device.
bool has_device_page(CDALIDevice& device);

// How the bus read-all dialog reads one device inside the main window, as a
// user would: the tree selects the device, the page host shows its page
// (with the work-offline switch on, so that the page does not read on
// selection by itself), and that page runs its Read. 1 read, 0 failed, -1
// skipped (no read needed, or no device page). A window without the full
// device tree reads the device with its page off screen instead.
int read_device_through_tree(presdan_main_window& window, const std::shared_ptr<CDALIDevice>& device, bool refresh);

// Registers the framework's panels and pages, fills the page services with
// the program's answers and installs the page host in the property view.
// Called once at start-up.
void install_page_framework();

// The pages' tree and view slots (repaint, rebuild, view refresh) answered
// by the program's main window; each runs on the window's thread. Called
// once the window exists; the slots go quiet when it is gone.
void attach_pages_to_main_window(presdan_main_window& window);
