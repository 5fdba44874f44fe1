#pragma once
// The live control of one control gear on its main page: the actual level
// and, for colour gear, the actual colour; Max, Min and Off, and a level
// slider with its percent entry. Every command runs on the page's
// background queue; after each one the panel polls the gear every half
// second until two polls agree (a fade keeps it polling).

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "configurator/pages/framework/panels.h"

class CEdit_new;
class CEnhancedSliderCtrl;
class CPictureCtrl;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

// The colour query of device-type-8 gear (filled by the control-gear I/O):
// the actual colour's type and its 12 value bytes for the channel mask of
// the gear's assigned channels; none when the gear does not answer.
struct actual_colour_answer {
    uint8_t type = 0xFF;
    std::array<uint8_t, 12> value{};
};
struct gear_tool_services {
    std::function<std::optional<actual_colour_answer>(CDALIDevice& device, uint8_t channel_mask)> query_actual_colour;
};
gear_tool_services& gear_tool_hooks();

class common_gear_tool_panel : public panel_base {
public:
    static constexpr int panel_id = 79;
    static constexpr int poll_period_ms = 500;

    common_gear_tool_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~common_gear_tool_panel() override;

    int get_subpage_id() const override { return panel_id; }
    void disable_controls() override { setEnabled(false); }
    void enable_controls() override { setEnabled(true); }
    // The refresh: level and colour texts, the rows shown and the slider's
    // range from what the model holds.
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void update_device_view() override { load_from_settings(0); }
    void show(bool on) override;

    // Queue a command to the gear and start the poll; false when refused
    // (no device, no short address, queue full).
    bool send_level_command(uint8_t opcode);
    bool send_level(int level);
    // "Übernehmen": the slider's level, 0 (off) at the slider's left end.
    bool apply_slider();
    // Starts the poll after the given delay (a pending one is replaced).
    void refresh_level(int delay_ms = poll_period_ms);
    // The timer fired: queue one poll when the panel is visible and no
    // firmware update dialog is open.
    void poll_now();
    // A poll's answer on this thread: stored in the model, shown, and the
    // poll goes on when something changed. Dropped when the page shows
    // another device than the one polled.
    void take_poll(const std::shared_ptr<CDALIDevice>& polled, uint8_t level, std::optional<actual_colour_answer> colour,
                   bool changed);

    // Swatch click: colour values in hexadecimal or decimal.
    void toggle_hexadecimal();
    bool hexadecimal() const { return hexadecimal_; }

    QLabel* level_label() const { return level_; }
    CEnhancedSliderCtrl* slider() const { return slider_; }
    CEdit_new* level_edit() const { return edit_; }
    QLabel* first_value() const { return first_value_; }
    QLabel* second_value() const { return second_value_; }
    QLabel* first_label() const { return first_label_; }
    CPictureCtrl* swatch() const { return swatch_; }
    CPictureCtrl* colour_type_picture() const { return colour_type_; }
    bool poll_pending() const;
    int polls_sent() const { return polls_sent_; }

    // The level slider over the whole arc power range 0..254 whatever the
    // gear's physical minimum, for pages that let the user send any level;
    // the gear itself takes a level under its minimum as the minimum.
    void set_full_level_range(bool on) { full_level_range_ = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slider_moved();
    void edit_changed();
    void show_colour(CDALIDevice& device);

    CEnhancedSliderCtrl* slider_ = nullptr;
    CEdit_new* edit_ = nullptr;
    // The device the slider was last set up for.
    uint32_t shown_device_id_ = 0;
    QLabel* level_ = nullptr;
    QWidget* colour_row_ = nullptr;
    QWidget* second_row_ = nullptr;
    CPictureCtrl* colour_type_ = nullptr;
    QLabel* first_label_ = nullptr;
    QLabel* first_value_ = nullptr;
    QLabel* unit_ = nullptr;
    CPictureCtrl* swatch_ = nullptr;
    QLabel* second_label_ = nullptr;
    QLabel* second_value_ = nullptr;
    QTimer* timer_ = nullptr;
    bool hexadecimal_ = false;
    bool full_level_range_ = false;
    int polls_sent_ = 0;
};

// The tools panel of direct level commands that a main page without a tool
// of its own shows beside its tabs: the gear tool's Max, Min, Off and level
// slider, the actual level shown as "percent% (level)".
class DALI_DAPToolsPanel : public common_gear_tool_panel {
public:
    explicit DALI_DAPToolsPanel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return static_cast<int>(simple_panel_id); }
    void load_from_settings(int context) override;
    // The selected device's actual level; empty while it is not known.
    void refresh_level_display();
};

// The level of the last poll of any tool panel and its colour, so that the
// first answer after start-up always counts as a change.
void reset_gear_tool_poll_cache();

void register_gear_tool_panel();
