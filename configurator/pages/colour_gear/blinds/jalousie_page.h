#pragma once
// The page of the DALI-1 blinds controller (page kind 33): group
// membership, the drive buttons (up, down, off) with the blinds' state,
// and the scene-command table of bank 5, each rule running the blinds up
// or down for a time when GO TO SCENE n arrives. The table is read and
// written only by firmware from 2.0 on.
//
// The controls edit a page copy of the settings; Read fills the device's
// settings on the worker and the copy after it, Write sends the table of
// the copy and gives the copy to the device's settings when it succeeded.
// The drive buttons are bus actions.

#include <array>
#include <optional>
#include <string>

#include "configurator/pages/colour_gear/blinds/jalousie_settings.h"
#include "configurator/pages/framework/page_base.h"

class CPictureCtrl;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTableWidget;

class DALIJalousiePage : public BaseDevicePage {
public:
    using settings_t = DALIJalousie_DeviceSettings;
    DALIJalousiePage();
    ~DALIJalousiePage() override;

    int button_mask() const override { return 3; }
    void bus_command(int command) override;
    bool query_close() override;
    bool is_modified() const override { return modified != 0; }
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;
    // Shown for a device, the page asks for its repaint, as after a Read.
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // A failed read keeps the controls as it left them: what the page held
    // before may be another blinds controller's (one page serves them all).
    bool refresh_after_failed_read() const override { return false; }

    // The Write command: refused (with its message) while two enabled rules
    // answer the same scene.
    void on_apply();
    // The Read command (the device is asked even when its settings are
    // current), then the page refreshed when the read succeeded.
    void on_read();
    // The lowest scene that two enabled rules of the table answer; none
    // when every scene has one rule at most.
    static std::optional<int> doubled_scene(const DALIJalousie_DeviceSettings& s);
    // The travel time of an entry in seconds: 0 .. 300, tenths kept.
    static std::optional<uint16_t> travel_time_of(const std::wstring& seconds);

    DALIJalousie_DeviceSettings page_copy;
    // The device picture: the blinds controller's until a read gives the device's own.
    CPictureCtrl* picture = nullptr;
    QGroupBox* groups_box = nullptr;
    std::array<QCheckBox*, 16> group_boxes{};
    QTableWidget* table = nullptr;
    QCheckBox* enabled_box = nullptr;
    QCheckBox* broadcast_box = nullptr;
    QComboBox* command_combo = nullptr;
    QSlider* travel_slider = nullptr;
    QLineEdit* travel_edit = nullptr;
    QRadioButton* up_radio = nullptr;
    QRadioButton* down_radio = nullptr;
    // The captions and the direction box of the rule editors.
    QLabel* command_label = nullptr;
    QLabel* travel_label = nullptr;
    QLabel* seconds_label = nullptr;
    QGroupBox* direction = nullptr;
    QPushButton* drive_up = nullptr;
    QPushButton* drive_down = nullptr;
    QPushButton* drive_off = nullptr;
    QLineEdit* state_edit = nullptr;

private:
    // The page's initialisation once its controls exist: template, device
    // picture, travel-time range, list columns and the scene commands.
    void OnInitDialog();
    DALIJalousie_DeviceSettings& device_settings() const;
    jalousie_command_entry* selected_rule();
    void show_row(int row);
    void show_rule();
    // The handlers of the controls.
    void on_group_button();
    void on_rule_selected();
    void on_enable_check(bool on);
    void on_broadcast_check(bool on);
    void on_up();
    void on_down();
    void on_command_selected(int index);
    void on_travel_time_scroll(int position);
    void on_travel_time_edit(const QString& text);
    void on_drive_up();
    void on_drive_down();
    void on_drive_off();
    void edit_rule(const std::function<void(jalousie_command_entry&)>& change);
    void drive(uint8_t opcode);
    void show_actual_level();
    void show_groups_enabled(bool on);
    bool loading_ = false;
};

void install_jalousie_page();
