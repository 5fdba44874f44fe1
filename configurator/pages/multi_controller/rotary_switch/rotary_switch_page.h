#pragma once
// The main page of the DALI-2 rotary switch (page kind 41): its DALI-2
// device groups (written at once), its operating mode with "Change…", the
// destination of the rotary's commands and a tab control with the commands
// panel. In the instance mode the tabs are the device's instances, each
// edited by the instance panel, and the destination is hidden. Read and
// Write go through the family's I/O on the edit copy of the device's rotary
// settings.

#include <functional>
#include <memory>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"

class CDALIDevice;
class DALIROT_DeviceSettings;
class DALIRotarySwitchCommandsPanel;
class DALIROT_InstancePanel;
class Dali2DeviceGroupButtons;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;
class rotary_destination_pair;

class rotary_switch_main_panel : public panel_base {
public:
    static constexpr int panel_id = 41001;
    rotary_switch_main_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~rotary_switch_main_panel() override;
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    Dali2DeviceGroupButtons* groups = nullptr;
    QGroupBox* group_box = nullptr;     // 1000
    QGroupBox* mode_box = nullptr;      // 1208, 2515, 2164
    QLabel* mode_text = nullptr;        // 2515
    QPushButton* change_mode = nullptr; // 2164
    QGroupBox* address_box = nullptr;   // 1207, 2365, 2364
    std::unique_ptr<rotary_destination_pair> destination;
    QWidget* tab_control = nullptr;     // the tab strip and the panel under it
    QTabBar* tabs = nullptr;            // 1909
    DALIRotarySwitchCommandsPanel* commands = nullptr;
    DALIROT_InstancePanel* instance = nullptr;
    // The kind of the selected tab (rotary_switch_page::tab_kind).
    int32_t selected_kind() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void changed();
    // The commands and instance panels to their place under the tab strip.
    void place_panels();
    // The tab shown goes into the edit copy: its instance, or the
    // destination and the commands.
    // False when the commands tab refused its store (the reason is among
    // the page's store errors).
    bool store_shown_tab();
    void show_selected_tab();
    void O_tab_selchange();
    // Kind combo 2365: the numbers follow the kind; value combo 2364.
    void O_address_kind_change();
    void O_address_value_change();
    bool loading_ = false;
    int32_t shown_kind_ = -1;
    bool commands_without_tab_ = true;
    QVBoxLayout* panel_place_ = nullptr;
};

// The page is the framework's main page with one tab, kept hidden: the
// controls are that tab's panel, and the working copy is the framework's
// edit copy, which read, write, skipped read and the panel share, so that
// no second copy can fall out of step with it.
class DALI_RotSwitchMainPage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 41;
    static constexpr int template_id = 393;
    explicit DALI_RotSwitchMainPage(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The property view's read (156) and write (155) commands.
    void on_read_command() override { O_read_command(); }
    void on_write_command() override { O_write_command(); }
    // A forced read; the page is shown anew only after a read that succeeded.
    void O_read_command();
    // The tab shown is stored, then written.
    void O_write_command();
    bool refresh_after_failed_read() const override { return false; }
    // A failed write tells the I/O's error, else "An Error occured during
    // saving!" (the main page's fallback).
    bool fills_write_failure_text() const override { return false; }
    // Only the Read command forces a read; showing the page reads only when
    // the framework finds a read due (read on selection, or a device not yet
    // read).
    bool force_read() override { return force_device_read != 0; }
    int read_progress_steps() const override { return 15; }
    // A read whose groups differ from those the tree lists the device
    // under rebuilds the tree.
    void read_device() override;
    void on_after_read() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void on_read_skipped() override;

    // A click on a group button: the buttons' mask goes to the device.
    void O_group_click(uint32_t wanted);
    void O_change_mode_click();

    rotary_switch_main_panel* body() const;
};

// Which devices get this page. The product data does not say yet: unset, the
// page serves no device and the rotary devices keep the multi-device page.
std::function<bool(CDALIDevice&)>& rotary_switch_page_devices();

void install_rotary_switch_page();
