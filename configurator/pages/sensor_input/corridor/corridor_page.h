#pragma once
// The corridor module's page (page kind 30): destinations, the max, mid and
// off commands, the two hold times, the inputs and, on firmware with the
// power-up feature, the power-up command. Read and Write move Korrel tables
// 0 and 1 directly.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"

class DALICorridorModule_DeviceSettings;
class DALICorridorModule_DevicePage;
class QCheckBox;
class QComboBox;
class CPictureCtrl;
class QGroupBox;
class QLineEdit;
class korrel_command_group;
class korrel_destination_rows;

namespace corridor_page {
inline constexpr int page_kind = 30;
inline constexpr int template_id = 306;
inline constexpr int panel_id = 0x2180;

// The entries {text, seconds} a hold-time row's second combo offers for a
// duration (the list changes with its size), and the minutes.
struct hold_lists {
    std::vector<int> minutes;  // item data
    std::vector<int> seconds;  // item data
    std::vector<std::wstring> second_texts;
};
hold_lists hold_time_lists(int seconds, bool extended);
}  // namespace corridor_page

class corridor_module_panel : public default_panel {
public:
    explicit corridor_module_panel(DALICorridorModule_DevicePage* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    void update_visibility();
    // Where the layout has placed the panel's groups, the page's device
    // information header follows the destination group.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

    // One hold-time row: hours (extended only), minutes, seconds.
    struct hold_row {
        QComboBox* hours = nullptr;
        QComboBox* minutes = nullptr;
        QComboBox* seconds = nullptr;
    };
    void show_hold(hold_row& row, int seconds);
    int selected_hold(const hold_row& row) const;

    DALICorridorModule_DevicePage* host;
    korrel_destination_rows* destinations = nullptr;
    korrel_command_group* max_command = nullptr;
    korrel_command_group* mid_command = nullptr;
    korrel_command_group* off_command = nullptr;
    std::array<hold_row, 2> holds{};
    QGroupBox* inputs_group = nullptr;
    std::array<QCheckBox*, 4> inputs{};
    QCheckBox* synchronisation = nullptr;
    QGroupBox* power_up_group = nullptr;
    CPictureCtrl* diagram = nullptr;
    QCheckBox* send_power_up = nullptr;
    korrel_command_group* power_up_command = nullptr;
    QCheckBox* start_corridor = nullptr;

private:
    bool extended() const;
    bool loading_ = false;
};

class DALICorridorModule_DevicePage : public CommonDeviceMainPage {
public:
    explicit DALICorridorModule_DevicePage(QWidget* parent = nullptr);
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // After every read the corner shows the module's own picture. The
    // page's picture control (the framework's, in the page's corner) stands
    // for the dialog's picture static.
    void read_device() override;
    // Only the Read command forces a read: showing the page reads a module
    // only when the framework finds a read due (reading on selection, or
    // settings that ask for one); one read before is not asked again.
    bool force_read() override { return force_device_read != 0; }
    // A failed write shows the edits as they were stored for it and leaves
    // them marked as changed.
    void write_device() override;
    // Only a read that succeeded is shown: after a failed one the controls
    // stay disabled and the power-up and inputs groups hidden.
    bool refresh_after_failed_read() const override { return false; }
    // A text a successful write leaves comes with the information icon.
    unsigned write_message_icon() const override;
    int do_read_device() override;
    int do_write_device() override;
    bool store_all_subpages() override;
    // Leaving with changes asks Yes (write them) or No (drop them); the
    // module's page offers no staying.
    bool query_close() override;
    // The device's settings; throws "missing device settings".
    DALICorridorModule_DeviceSettings& corridor_settings() const;

    // Moves the device information header to the left edge of the
    // destination group (1424) of the module's panel.
    void place_device_info_header();

protected:
    void on_read_skipped() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

void install_corridor_pages();
