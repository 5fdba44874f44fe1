#pragma once
// The right pane of the main window: the bus update bar (Read, Write and
// Presets) across the top and the properties bar below it, which shows the
// page of the item selected in the device tree. Pages come from
// `property_page_hooks().make_page`; until the device pages are installed a
// summary page of the item is shown.

#include <QScrollArea>
#include <QWidget>

#include <functional>

#include "configurator/pages/framework/property_view_logic.h"
#include "configurator/tree/device_tree_view.h"

class QPrinter;
class QToolButton;
class CDALIPresdanDoc;
class CDALIPresdanPropView;

// A page the properties bar shows.
class property_page : public QWidget {
public:
    using QWidget::QWidget;
    // Bit 0 allows Write, bit 1 Read, bit 2 asks for Presets.
    virtual int button_mask() const { return 0; }
    // Read (156), Write (155) or Presets (226).
    virtual void bus_command(int command) { (void)command; }
    // False keeps the tree's selection (the page has work it must not lose).
    virtual bool query_close() { return true; }
    virtual void update_device_view() {}
};

struct property_page_services {
    std::function<property_page*(const tree_item_record&, CDALIPresdanDoc&, CDALIPresdanPropView&, QWidget* parent)> make_page;
};
property_page_services& property_page_hooks();

class CDeviceBusUpdateBar : public QWidget {
public:
    explicit CDeviceBusUpdateBar(QWidget* parent);
    void update_for_page(property_page* page, int item_kind);
    void enable_buttons(int mask);
    void disable_buttons(int mask);
    QToolButton* read_button() const { return read_; }
    QToolButton* write_button() const { return write_; }
    QToolButton* presets_button() const { return presets_; }
    // The buttons' commands go to the page shown.
    std::function<void(int command)> command;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_presets();
    QToolButton* read_ = nullptr;
    QToolButton* write_ = nullptr;
    QToolButton* presets_ = nullptr;
    int page_width_ = 0;
};

class CDevicePropertiesBar : public QScrollArea {
public:
    explicit CDevicePropertiesBar(QWidget* parent);
    // Shows the page of a record (none for kind 0 and -1).
    void show_page(property_page* page);
    property_page* current_page() const { return page_; }
    void close_current_page();

private:
    property_page* page_ = nullptr;
};

class CDALIPresdanPropView : public QWidget {
public:
    CDALIPresdanPropView(CDALIPresdanDoc& doc, QWidget* parent);

    // What the tree's messages ask: the page of the selected item (or of
    // record), whether the selection may change, the device view refresh.
    void show_item(const tree_item_record* record);
    bool selection_may_change();
    void update_device_view();

    void enable_bus_update_buttons(int mask);
    void disable_bus_update_buttons(int mask);
    void post_read_command();
    void post_write_command();
    void post_refresh();
    void close_current_page();
    int get_bus_update_bar_height() const;
    // Prints the page frame of the view (header, footer with title, date
    // and page number, the rule) on the printer the user chose; false when
    // it cannot print.
    bool print(QPrinter& printer);
    // The same into a PDF file; false when it cannot be written.
    bool print_to_pdf(const QString& path);

    void set_tree(device_tree_view* tree) { tree_ = tree; }
    CDeviceBusUpdateBar* bus_update_bar() const { return bus_bar_; }
    CDevicePropertiesBar* properties_bar() const { return properties_; }
    CDALIPresdanDoc& document() const { return doc_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void layout_bars();
    CDALIPresdanDoc& doc_;
    device_tree_view* tree_ = nullptr;
    CDeviceBusUpdateBar* bus_bar_ = nullptr;
    CDevicePropertiesBar* properties_ = nullptr;
};

// The page shown for an item while no device page is installed: what the
// document knows of it. A device's Read queries its status and levels on
// the bus off the user-interface thread.
property_page* make_item_summary_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                      QWidget* parent);

// Offers (or takes away) the Write button of the bus update bar of the
// property view that shows the page: a page's read that failed leaves
// nothing to write. A page outside a property view has no bar.
void offer_bus_write(QWidget* page, bool allowed);
