#pragma once
// The page host: which page the properties bar shows for a tree item. A
// control gear whose settings the gear adapters serve, and for which an I/O
// class exists, gets its main device page; an identified device that no
// page serves gets the page for devices without details (when the library
// above fills its slot); every other item keeps the summary page of the
// main window.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDALIDevice;
class CDALIPresdanDoc;
class CDALIPresdanPropView;
class QWidget;
class page_window;
class property_page;
struct tree_item_record;

// A set of child forms shown one at a time inside a host window, each made
// the first time its id is asked for and kept for the collection's life.
// Derived hosts give the forms (create_sub_form, get_dialog_id) and hear
// when one becomes or stops being the visible one. Rectangles are in the
// host window's coordinates.
class CSubFormCollection {
public:
    CSubFormCollection() = default;
    virtual ~CSubFormCollection();
    CSubFormCollection(const CSubFormCollection&) = delete;
    CSubFormCollection& operator=(const CSubFormCollection&) = delete;

    virtual void activate_form(QWidget* form) { (void)form; }
    virtual void deactivate_form(QWidget* form) { (void)form; }
    // A new form for the id, or null; its parent is set by the collection.
    virtual QWidget* create_sub_form(int id);
    // The form's template for the id; 0: the id has no form.
    virtual int get_dialog_id(int id)
    {
        (void)id;
        return 0;
    }

    // Shows the id's form (made first when needed), hiding the one shown
    // before; false when none could be made or the current one is gone.
    bool show_form(int id);
    // Makes the id's form now, placed in the host rectangle, not shown.
    bool add_form(int id, QWidget* parent, unsigned template_id);
    QWidget* get_current_form() const;
    int current_id() const { return current_id_; }
    // Makes the id current without showing anything.
    bool select_form(int id);
    void refresh_current_form() { show_form(current_id_); }

    QRect host_rect;
    bool centre = false;
    bool fit = false;
    // Not used here: a derived host keeps its owner in it (the properties
    // bar's host, the bar).
    QWidget* owner_window = nullptr;
    QWidget* host_window = nullptr;

private:
    void place(QWidget& form) const;
    // The forms by id. A QPointer reads null once a form is gone with its
    // parent, so the current form is looked up by its id, never held twice.
    std::map<int, QPointer<QWidget>> forms_;
    int current_id_ = -1;
};

class CommonBackPanel;
class BaseDevicePage;
class CDALINetwork;

// Page kinds of the properties bar's host (0: no family has a page for the
// item; an identified device gets the page for devices without details,
// every other item the main window's summary page).
namespace page_kind {
inline constexpr int none = 0;
inline constexpr int device_main = 42;
}  // namespace page_kind

// One page kind of a page family besides the framework's main page: the
// dialog template the host makes it from, the devices shown with it and a
// new page of it. Added by the families' install functions, the last added
// asked first; adding a kind again replaces it. A device no family serves
// gets the main page, when it has one.
struct device_page_kind_entry {
    int kind = page_kind::none;
    int template_id = 0;
    std::function<bool(CDALIDevice&)> serves;
    std::function<BaseDevicePage*()> make;
    // Items other than device items (bus, group and parts items): the
    // item's kind, its network and its device (null for none). Unset: none.
    std::function<bool(int item_kind, CDALINetwork* network, CDALIDevice* device)> serves_item;
};
void add_device_page_kind(device_page_kind_entry entry);
// The kinds added so far, in the order they were added.
std::vector<int> added_device_page_kinds();
// A new page of an added kind (no parent), null for a kind not added.
BaseDevicePage* make_added_page_of_kind(int kind);

// The page host of the properties bar: one page per page kind, made the
// first time the kind is asked for and kept for the host's life, all of
// them children of one CommonBackPanel. A new selection leaves the page
// shown (its panels are deactivated) and binds the kind's page to the
// selected item, which then reads it. A kept page that is still reading or
// writing is not re-bound: the item gets a page of its own instead.
class CDtSubFormCollection : public CSubFormCollection {
public:
    CDtSubFormCollection();
    ~CDtSubFormCollection() override;

    static int page_kind_for(const tree_item_record& record);
    // The bound page for the record, null when the kind has no page here.
    BaseDevicePage* show_page_for_item(const tree_item_record& record, const std::shared_ptr<CDALINetwork>& network);

    void activate_form(QWidget* form) override;
    void deactivate_form(QWidget* form) override;
    QWidget* create_sub_form(int id) override;
    int get_dialog_id(int id) override;

    CommonBackPanel* back_panel() const;
    BaseDevicePage* current_page() const;
    // Called once for every page the host makes (the view's bindings).
    std::function<void(BaseDevicePage&)> on_page_made;

private:
    QPointer<QWidget> back_;
    uint32_t device_id_ = 0;
    int item_kind_ = 2;
    std::shared_ptr<CDALINetwork> network_;
};

// Raised (with notify) while the page host activates a device page for a
// new selection, lowered (with notify) once the page is active: whoever
// selected a device through the tree waits on it before using the page.
extern std::atomic<bool> page_switch_in_progress;

// The page for a record, null when the framework has none for it.
property_page* make_device_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                QWidget* parent);

// The device page a properties-bar page stands for (the host's frame gives
// its current page), null when it is none.
BaseDevicePage* shown_device_page(property_page* page);

// Whether the framework shows a main page for the device.
bool has_device_page(CDALIDevice& device);

// The main page of kind 42 as the page library above makes it, and the
// devices it serves beside the control gear. Unfilled: the gear main page,
// for control gear only.
struct device_main_page_services {
    std::function<BaseDevicePage*(QWidget* parent)> make_page;
    std::function<bool(CDALIDevice&)> serves;
    // Items other than device items the main page serves (as
    // device_page_kind_entry::serves_item). Unset: none.
    std::function<bool(int item_kind, CDALINetwork* network, CDALIDevice* device)> serves_item;
};
device_main_page_services& device_main_page_hooks();

// The page of kind 0 as the page library above makes it: the page of an
// identified device (one with a device type) that no family's page serves.
// Unfilled: such a device keeps the main window's summary page.
struct no_details_page_services {
    std::function<BaseDevicePage*()> make_page;
};
no_details_page_services& no_details_page_hooks();
// Whether the record is a device item shown with the page of kind 0.
bool shows_no_details_page(const tree_item_record& record);

// How the bus read-all dialog reads one device inside the main window, as a
// user would: the tree selects the device, the page host shows its page
// (with the work-offline switch on, so that the page does not read on
// selection by itself), and that page runs its Read. 1 read, 0 failed, -1
// skipped (no read needed, or no device page). A window without the full
// device tree reads the device with its page off screen instead.
int read_device_through_tree(page_window& window, const std::shared_ptr<CDALIDevice>& device, bool refresh);

// Registers the framework's panels and pages, fills the page services with
// the program's answers and installs the page host in the property view.
// Called once at start-up.
void install_page_framework();

// "Alle lesen…": reads the selected network, or every network of the
// document when the dialog's box says so; through the attached window's
// tree when there is one.
void open_read_all_dialog(QWidget* parent, const std::shared_ptr<CDALINetwork>& network);

// The pages' tree and view slots (repaint, rebuild, view refresh) answered
// by the program's main window; each runs on the window's thread. Called
// once the window exists; the slots go quiet when it is gone.
void attach_pages_to_main_window(page_window& window);
