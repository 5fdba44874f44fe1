#pragma once
// The main page of every selected device that the framework's gear page does
// not serve alone: DALI-2 control devices and gear of the listed device
// types, the push-button coupler and display, group and bus nodes. Its tabs
// come from build_tab_list() after every read; a tab whose sub-page no
// library has registered (the push-button coupler's key tabs among them) is
// there all the same and shows no panel. Read and write go through the
// device's I/O class in the run kinds the device supports.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/multi_device/tab_list.h"

class DeviceSubpageInterface;

// What the multi-device page asks of the device families above it.
struct multi_device_page_services {
    // The touch presets dialog of the rotary NFC button (device type 430):
    // 1 when the user applied a configuration to the page's settings.
    // Unfilled: the bus-update bar offers no "set presets".
    std::function<int(QWidget& parent, const std::shared_ptr<CDALIDevice>& device)> open_touch_presets;
};
multi_device_page_services& multi_device_page_hooks();

class MultiDeviceMainPage : public dali_gear_main_page {
public:
    static constexpr int page_kind = 42;
    // The template's tab control, picture and anchor are placed by the
    // framework's layouts. The device-information panel (dialog 450) stands
    // above the tabs in place of the framework's header and is hidden with
    // the picture on a group node, whose tab then starts at the top.
    static constexpr int dialog_template = 399;
    static constexpr int no_tab_selected = -111111;

    explicit MultiDeviceMainPage(QWidget* parent = nullptr);
    ~MultiDeviceMainPage() override;

    // BaseDevicePage
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void on_read_finished() override;
    bool is_modified() const override;
    // Leaving a modified page asks whether to apply the changes first. Yes
    // applies them and keeps the page when that failed; No drops them (also
    // the settings an import left pending) and the tree lists the device by
    // its groups as they are again; Cancel keeps the page.
    bool query_close() override;
    // The tree's settings export waits while this answers true: edits not
    // yet written, or settings imported and not yet written.
    bool has_unsaved_changes() const override;
    bool force_read() override;
    // Bits 0 and 1 (Write, Read); bit 2 ("set presets") for a rotary NFC
    // button whose settings allow the touch presets. Without a device: what
    // the network's I/O runs.
    int button_mask() const override;
    // 226 "set presets"; the others as the main page's.
    void bus_command(int command) override;
    static constexpr int presets_command = 226;
    // Messages of the sub-pages: 1172 rebuild the tabs (their set follows
    // the device's mode), 1186 the device picture follows the sub-page.
    static constexpr int rebuild_tabs_notice = 1172;
    static constexpr int picture_notice = 1186;

    // The tab list as last built (unregistered sub-pages included).
    const tab_list& tabs() const { return tabs_; }
    // The tab ids of the shown tabs, in tab order.
    std::vector<int> shown_tab_ids() const;
    int get_current_tab_id() const;
    // The selected tab's sub-page id and tab id; false when no tab is
    // selected.
    bool get_current_tab(int& subpage_id, int& tab_id) const;
    bool select_tab_by_id(int tab_id);
    // The sub-page ids of the listed tool panels, in list order.
    const std::vector<int>& tool_panel_ids() const { return tool_panel_ids_; }
    void rebuild_tabs();
    // The tab list of the selected item (its tabs and tool panels, in
    // order) and whether the page draws the device picture itself.
    void build_tab_list(std::vector<tab_descriptor>& out, bool& page_draws_picture) const;
    // The device picture beside the tabs: highlighting the item the current
    // sub-page has selected, with the part's marker unless the tab shows the
    // whole device. Where the sub-pages draw the picture themselves each
    // created one gets the picture notice instead.
    void update_device_picture();
    void refresh_page() override;
    void update_device_view() override;
    // The device-information panel above the tabs.
    class DeviceInfoPanel* info_panel() const { return info_panel_; }
    // The tab the user leaves keeps its edits: its panel stores them into
    // the page's edit copy before the next tab loads from it. A refused
    // store keeps the tab. A tab the page selects itself (after a read or a
    // rebuild of the tabs) stores nothing.
    bool on_tab_changing() override;
    // Stores the shown tab's panel into the edit copy: true without one,
    // else the panel's answer; a panel that reports itself modified marks
    // the page.
    bool store_current_subpage();
    // Apply stores the shown tab alone. Every other tab stored its edits when
    // the user left it and has loaded from the edit copy since; storing such
    // a panel again would write its older view of a cell over what the shown
    // tab has just set.
    bool store_all_subpages() override { return store_current_subpage(); }
    // A created tool panel of the column left of the tabs (78, 81, 82; the
    // gear tool 79 is the gear page's), null when none.
    DeviceSubpageInterface* tool_panel_of(int subpage_id) const;

protected:
    bool event(QEvent* event) override;

private:
    bool presets_offered() const;
    // Creates the listed tool panels not made yet, shows and loads them;
    // hides the created ones no longer listed.
    void update_tool_panels();
    int read_network();
    int write_network();

    bool extended_mode() const override { return item_kind == 5; }


    tab_list tabs_;
    class DeviceInfoPanel* info_panel_ = nullptr;
    std::map<int, int> tab_ids_;  // tab index -> tab id
    std::vector<int> tool_panel_ids_;
    std::vector<tab_entry> shown_;
    std::map<int, DeviceSubpageInterface*> tool_panels_;
    bool page_draws_picture_ = true;
    // The page selects a tab itself (select_tab_by_id).
    bool selecting_tab_ = false;
};

// A network node of no bus type is named by the interface it was built on:
// 444 for the RS232 interface (interface type 19), 458 for the DALI-2 USB
// interface on a COM port (20). Other networks are left as they are.
void adopt_interface_device_type(CDALINetwork& network);

// Whether the multi-device page serves the device (beside the control gear
// the gear page serves already).
bool multi_device_page_serves(CDALIDevice& device);
// Whether it serves a tree item that is no device item: group folders (3,
// 4), bus items (6, 8, 10 to 13) and the parts folder (5) of a DALI-2
// dimmer or of types 427, 475 and 486 — each only when its tabs hold a
// sub-page some library has registered (else the item keeps its summary).
bool multi_device_page_serves_item(int item_kind, CDALINetwork* network, CDALIDevice* device);
