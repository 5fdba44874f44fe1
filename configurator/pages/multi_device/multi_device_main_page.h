#pragma once
// The main page of every selected device that the framework's gear page does
// not serve alone: DALI-2 control devices and gear of the listed device
// types, the push-button coupler and display, group and bus nodes. Its tabs
// come from build_tab_list() after every read; a tab whose sub-page no
// library has registered yet is left out. Read and write go through the
// device's I/O class in the run kinds the device supports.

#include <map>
#include <memory>
#include <vector>

#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/multi_device/tab_list.h"

class DeviceSubpageInterface;

class MultiDeviceMainPage : public dali_gear_main_page {
public:
    static constexpr int page_kind = 42;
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
    // The tree's settings export waits while this answers true: edits not
    // yet written, or settings imported and not yet written.
    bool has_unsaved_changes() const override;
    bool force_read() override;
    int button_mask() const override;

    // The tab list as last built (unregistered sub-pages included).
    const tab_list& tabs() const { return tabs_; }
    // The tab ids of the shown tabs, in tab order.
    std::vector<int> shown_tab_ids() const;
    int get_current_tab_id() const;
    bool select_tab_by_id(int tab_id);
    // The sub-page ids of the listed tool panels, in list order.
    const std::vector<int>& tool_panel_ids() const { return tool_panel_ids_; }
    void rebuild_tabs();

    // The tree item kind of the selection (device items 2, group nodes 3 and
    // 4, a device with parts 5, network 6); set before activate.
    int item_kind = 2;

private:
    bool extended_mode() const { return item_kind == 5; }


    tab_list tabs_;
    std::map<int, int> tab_ids_;  // tab index -> tab id
    std::vector<int> tool_panel_ids_;
    std::vector<tab_entry> shown_;
    bool page_draws_picture_ = true;
};

// Whether the multi-device page serves the device (beside the control gear
// the gear page serves already).
bool multi_device_page_serves(CDALIDevice& device);
