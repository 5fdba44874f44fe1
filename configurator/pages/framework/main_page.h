#pragma once
// The main device page: a tab bar whose tabs each show one panel made by id
// from the sub-page registry, the read, write and apply of the page with the
// copy between the device's settings and the edit copy the panels change,
// the store errors the panels collect, the question before a page with
// changes is left, a tools panel beside the tabs and the background command
// queue through which panels send short commands without blocking.

#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/background_command_queue.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/shared_picture.h"

class CPictureCtrl;
struct click_region;
class DALI_DAPToolsPanel;
class DeviceSubpageInterface;
class QLabel;
class QTabBar;
class QVBoxLayout;

// Takes the last message off an I/O object's list and gives it; empty when
// the list is.
std::wstring pop_last_error(std::vector<std::wstring>& errors);

class CommonDeviceMainPage : public BaseDevicePage {
public:
    explicit CommonDeviceMainPage(QWidget* parent = nullptr);
    ~CommonDeviceMainPage() override;
    // The page shows a device together with its parts (a tree item that
    // carries sub-items); its device information panel then describes the
    // whole device. Only the multi-device page has that mode.
    virtual bool extended_mode() const { return false; }

    // One tab per entry: its text and the sub-page id of its panel.
    struct tab_entry {
        std::wstring text;
        int panel_id;
    };
    void set_tabs(const std::vector<tab_entry>& tabs);
    // The tab at the index gets another label and panel (made when it does
    // not exist yet); the tab selected and the panel shown stay as they are.
    void replace_tab(int index, const tab_entry& entry);

    // property_page
    int button_mask() const override;
    // The bar's Read (command 156) goes to on_read_command, its Write
    // (command 155) to on_write_command.
    void bus_command(int command) override;
    // A forced read, then the page shown anew (after a failed read only
    // when refresh_after_failed_read says so).
    virtual void on_read_command();
    // A page whose refresh would enable controls a failed read left
    // disabled answers false: only a read that succeeded is shown.
    virtual bool refresh_after_failed_read() const { return true; }
    // Whether the edit copy keeps the user's edits when a read fails. A
    // failed read leaves the device's settings as they were, so the edits
    // still differ from them; a page that answers true shows them on (its
    // controls disabled) and still marked modified instead of dropping them
    // for a read that brought nothing.
    virtual bool keeps_edits_after_failed_read() const { return false; }
    // The page's Apply: the edits stored and written.
    virtual void on_write_command() { apply_changes(); }
    bool query_close() override;
    // The buttons of query_close's question: Yes, No and Cancel; a page
    // that offers no Cancel answers MB_YESNO.
    virtual unsigned close_question_buttons() const { return MB_YESNOCANCEL; }
    // The text of query_close's question (string 5723 by default).
    virtual std::wstring close_question_text() const;
    // Asks query_close's question (a message box); IDYES, IDNO or IDCANCEL.
    virtual int ask_close_question(const std::wstring& text, unsigned type);

    // BaseDevicePage
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The page stops being the visible one: its tab panels are deactivated.
    void deactivate() override;
    void disable_controls() override;
    void enable_controls() override;
    bool is_modified() const override;
    void read_device() override;
    void write_device() override;
    int do_read_device() override { return 0; }
    int do_write_device() override { return is_offline() ? 1 : 0; }
    void refresh_page() override;
    void store_settings_backup() override;
    void update_device_view() override;

    virtual bool force_read() { return true; }
    // The progress ranges a read and a write start with.
    virtual int read_progress_steps() const { return 27; }
    virtual int write_progress_steps() const { return 30; }
    // The icon of the box that shows a text a successful write left; none
    // (a plain box) unless a page says otherwise.
    virtual unsigned write_message_icon() const { return 0; }
    virtual void on_read_finished() {}
    // Asked when the user picks another tab, before its panel is shown; the
    // panel still shown is shown_panel(). False keeps the tab shown.
    virtual bool on_tab_changing() { return true; }
    virtual void create_tab_subpages();
    virtual void show_current_tab();
    virtual bool store_all_subpages();

    int get_current_panel_id() const;
    DeviceSubpageInterface* get_current_panel() const;
    // The panel shown now; while a tab change is asked, the one being left.
    DeviceSubpageInterface* shown_panel() const { return get_panel(current_panel_id_); }
    DeviceSubpageInterface* get_panel(int id) const;
    int update_tab_page(bool invalidate_panel);
    // Places the panels and sizes the panel area to the shown panel: 3
    // pixels beyond the panel's right edge and at least to 3 pixels past
    // the page's minimum right edge (650 pixels), and below the tools
    // column; the layouts and the properties bar's scroll area follow. 1
    // once sized.
    int relayout_page();
    static constexpr int minimum_right_edge = 650;
    // Dialog units of the page's font, each converted once and kept until
    // the page's font changes.
    int dialog_units_to_pixels_x(int units) const;
    int dialog_units_to_pixels_y(int units) const;
    static int dialog_units_to_pixels_x(const QWidget* window, int units) { return ::dialog_units_to_pixels_x(window, units); }
    static int dialog_units_to_pixels_y(const QWidget* window, int units) { return ::dialog_units_to_pixels_y(window, units); }
    size_t cached_dialog_units() const { return units_x_.size() + units_y_.size(); }
    void clear_modified_flags();
    // A panel that refuses its store says why here instead of showing a box
    // of its own: the page shows every refusal of one Write in one OK box
    // once the store has ended, and writes nothing.
    void add_store_error(std::wstring text) { store_errors_.push_back(std::move(text)); }
    void add_store_error_id(int id, const wchar_t* fallback) { store_errors_.push_back(page_text(id, fallback)); }
    std::wstring pop_store_error();
    void show_store_errors();
    bool apply_changes();
    bool queue_background_command(std::function<void(std::shared_ptr<CDALIDevice>)> command);
    bool queue_background_command_for(std::shared_ptr<CDALIDevice> device,
                                      std::function<void(std::shared_ptr<CDALIDevice>)> command);
    void collect_tab_panel_ids(std::vector<int>& ids) const;
    // The picture in the page's top left corner (the registry's device
    // picture until a page shows its own), with its clickable regions; a
    // picture already shown is left as it is.
    static constexpr int device_picture_id = 509;
    void show_device_picture(const shared_picture& picture, const std::vector<click_region>& regions);
    void set_device_drawing(const shared_picture& picture, const std::vector<click_region>& regions) override
    {
        show_device_picture(picture, regions);
    }
    CPictureCtrl* device_picture() const { return picture_; }
    // The picture's place in the top left corner: from the page's corner to
    // the tabs' left edge and down to where the tools column begins.
    static constexpr int picture_width_units = 116;
    static constexpr int picture_height_units = 178;
    void invalidate_tab_area();
    // A panel reported a change.
    void on_panel_modified();

    // The widgets the panels are placed in, and the tools column.
    QWidget* panel_area() const { return panel_area_; }
    // The width the panel area may take: in the property view, what the view
    // shows beside the page's other columns; elsewhere the area's own width.
    // Panels fit themselves to this, never to an area that a wider panel
    // stretched before (which would only let the page grow).
    int panel_area_room() const;
    QWidget* tools_area() const { return tools_area_; }
    // For a page whose device drives no level of its own: the tools column
    // stays empty instead of getting the gear's direct level tools (whose
    // frames would reach a gear at the device's short address). Called
    // before the first activation.
    void leave_tools_area_empty();
    QTabBar* tab_bar() const { return tabs_; }
    // The direct level commands beside the tabs of a page that placed no
    // tool of its own in the tools column (null otherwise).
    DALI_DAPToolsPanel* tools_panel() const { return tools_panel_.get(); }

    // Where the tab panels stand. Every place is an offset from the top
    // left corner of the tab control, whose header row lies above the panel
    // area; a panel never stands higher than the area's top (it would cover
    // the headers). The main page's panel origin is 5 horizontal and 17
    // vertical dialog units into the tab control; a modular panel stands 1
    // pixel in from the control's left edge at the origin's height.
    static constexpr int panel_origin_units_x = 5;
    static constexpr int panel_origin_units_y = 17;
    static constexpr int modular_panel_left = 1;
    // The offset of the panel from the tab control's corner. A page whose
    // panels stand elsewhere answers its own offset here; the placing and
    // the page's size follow it.
    virtual QPoint tab_panel_offset(const DeviceSubpageInterface& panel) const;
    // The offset of the pages that measure their panels' place in text
    // heights: `left` pixels across and `heights` times the height of
    // "|Qjf|" in the page's font, or in the font given (cut to whole
    // pixels), down.
    QPoint text_height_offset(int left, double heights, const QFont* font = nullptr) const;
    // The user-interface font the picture library keeps (its message font),
    // which some pages measure their panels' place in; the page's font
    // when there is no library.
    const QFont& picture_library_font() const;
    // An offset from the tab control's corner as a place in the panel area.
    QPoint panel_area_point(QPoint offset) const;
    // The main page's panel origin in the panel area.
    QPoint panel_origin() const;
    // Where the panel stands in the panel area.
    QPoint tab_panel_origin(const DeviceSubpageInterface& panel) const { return panel_area_point(tab_panel_offset(panel)); }
    // The width a panel whose left edge is at `left` in the panel area may
    // take: the area's room less that edge and the 3 pixels the page keeps
    // beyond its panel.
    int panel_room(int left) const { return std::max(1, panel_area_room() - left - 3); }
    // Moves every tab panel to its place; true when one moved.
    bool place_tab_panels();

    // The last message the page showed (also in its status line).
    const std::wstring& last_message() const { return last_message_; }

    // Told after every read whether Write may be offered (the main
    // window's bus update bar).
    std::function<void(bool write_allowed)> write_button_state;

    std::wstring io_error_text;
    background_command_queue background_commands;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void show_message(const std::wstring& text, bool error);
    // The same with the box's icon given (MB_ICONERROR, MB_ICONINFORMATION
    // or 0).
    void show_message_with_icon(const std::wstring& text, unsigned icon);
    // Loads one panel from the settings; a load that throws is told.
    void load_panel(DeviceSubpageInterface& panel);
    void on_read_skipped() override { read_skipped_ = true; }
    // The panels the tabs refer to.
    std::vector<DeviceSubpageInterface*> tab_panels() const;

private:
    // Makes the panels of the tabs that have none yet (hidden).
    void create_missing_panels();
    int current_panel_id_ = -1;
    std::map<int, int> tab_map_;
    std::map<int, DeviceSubpageInterface*> panel_map_;
    std::vector<std::wstring> store_errors_;
    QTabBar* tabs_ = nullptr;
    // The column of the header, the tabs, the panel area and the status line.
    QVBoxLayout* column_ = nullptr;
    QWidget* panel_area_ = nullptr;
    QObject* panel_watcher_ = nullptr;
    QWidget* tools_area_ = nullptr;
    CPictureCtrl* picture_ = nullptr;
    QLabel* status_ = nullptr;
    std::wstring last_message_;
    bool write_enabled_ = false;
    // The last read asked nothing of the device (offline, or not needed).
    bool read_skipped_ = false;
    std::shared_ptr<DALI_DAPToolsPanel> tools_panel_;
    mutable std::map<int, int> units_x_;
    mutable std::map<int, int> units_y_;
    // The picture lives in a layout, which would give a control without a
    // size hint no room at all: its box is fixed (again after a new font).
    void size_device_picture();
};

// The main page above a widget, null when there is none.
CommonDeviceMainPage* find_main_page(QWidget* window);
// Asks the page for a fresh read (as its Read command does).
void post_read_command(CommonDeviceMainPage* page);
