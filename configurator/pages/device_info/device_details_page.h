#pragma once
// The page of plain DALI-1 control gear that has no family page of its own:
// group membership, the 16 scene levels (MASK for a scene the gear is not
// in), MIN, MAX, power-on and system-failure levels, fade time and rate;
// the direct commands MAX, MIN and OFF with the actual level shown, and a
// level (or, on the second unit of two-channel gear, the channels' ratio)
// to send.
//
// The controls edit a page copy of the device's settings; Read fills it
// after a successful read, Write stores the controls into it, sends it on
// the page's worker and gives it to the device's settings when the write
// succeeded. The direct commands and the actual-level poll are bus actions
// (token held, off the user-interface thread).

#include <array>
#include <optional>
#include <utility>

#include <QPointer>

#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/class0_gear_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

class CDeviceDetails : public BaseDevicePage {
public:
    explicit CDeviceDetails(QWidget* parent = nullptr);
    ~CDeviceDetails() override;

    // The firmware feature that the gear keeps its channel mode in bank 4.
    static constexpr int channel_mode_feature = 0;

    // property_page
    int button_mask() const override { return 3; }
    void bus_command(int command) override;
    bool query_close() override;

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;
    bool is_modified() const override { return modified != 0; }

    // The settings of the page's device; std::runtime_error "missing selected
    // device" without one and "missing device settings" for settings of
    // another class.
    BaseClass0_DeviceSettings& get_class0_settings() const;
    // After every read: the labels of the fade rows and the direct commands
    // by the device's type.
    void configure_for_device_type();
    // The Write command: the controls into the page copy, then the write.
    void write_from_controls();

    BaseClass0_DeviceSettings page_copy;
    int hide_system_failure = 0;
    int standard_fade_scales = 1;
    bool ratio_mode = false;

    // The rows, for the tests and the layout.
    struct parameter_row {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
    };
    enum row_index { min_row, max_row, power_on_row, system_failure_row, fade_time_row, fade_rate_row, row_count };
    std::array<QCheckBox*, 16> group_boxes{};
    std::array<QCheckBox*, 16> scene_boxes{};
    std::array<QLineEdit*, 16> scene_edits{};
    std::array<QLabel*, 16> scene_units{};
    std::array<parameter_row, row_count> rows{};
    QPushButton* recall_max = nullptr;
    QPushButton* recall_min = nullptr;
    QPushButton* off = nullptr;
    QLineEdit* actual_level = nullptr;
    QLabel* ratio_label = nullptr;
    QGroupBox* set_level_box = nullptr;
    QSlider* set_level_slider = nullptr;
    QLineEdit* set_level_edit = nullptr;
    QPushButton* set_level = nullptr;
    QTimer* poll_timer = nullptr;

    // The poll's answer before the last, per page; the poll ends when two
    // ticks give the same level.
    int previous_poll_answer = -1;
    // Sends the command (RECALL MAX LEVEL 5, RECALL MIN LEVEL 6, OFF 0) or
    // the level as direct arc power, then polls the actual level.
    void send_direct_command(uint8_t opcode);
    void send_level(uint8_t level);
    void poll_actual_level();

private:
    void build_controls();
    void update_slider_text(int row);
    void update_set_level_text();
    void on_scene_box(int scene);
    void on_groups_clicked();
    void on_level_entry();
    void start_poll();
    std::shared_ptr<CDALIDevice> other_device_part() const;
    bool loading_ = false;
    // The scene whose read-back differed and what the gear answered.
    std::optional<std::pair<int, uint8_t>> mismatched_scene_;
};

// Page kind 1 of the properties bar's host: this page for plain DALI-1 gear.
void install_device_info_pages();
