#pragma once
// The page of DALI-1 colour gear driven by xy chromaticity (page kind 28):
// the shared DALI-1 gear page with x and y beside each scene and a swatch
// of its colour, and above the tabs the gear's actual chromaticity (read
// with every read and again after a colour was sent, until it settles), an
// x/y entry with its swatch that "Set" sends and activates, the coordinate
// steps and the calibration of the primaries.
//
// Two tabs: "DALI Parameters" (the scenes, the levels and fades with the
// power-on and system-failure colours) and, on the maker's white gear only,
// "White Control" (bank 9: the white mode, intensity and area). One Read
// fills both, one Write sends both.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/led_driver/xy_primary_calibration.h"

class CPictureCtrl;
class DALIXY_DALIPropertiesPanel;
class DALIXY_WhitePropertiesPanel;
class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

class CDALIXYProperties : public dali1_gear_page<xy_traits>, public xy_calibration::page_operations {
public:
    using traits_type = xy_traits;
    CDALIXYProperties();
    ~CDALIXYProperties() override;

    // ---- bus work on the page's device (a worker with the token held) ----
    // QUERY COLOUR VALUE with the selector in DTR0, the high byte, and the
    // low byte from DTR0: the 16-bit value, or -1 when either did not
    // answer or the page has no device.
    int read_colour_value(uint8_t selector) override;
    // The device's settings as xy settings (std::runtime_error "missing
    // selected device" / "missing device settings").
    DALIXY_DeviceSettings& get_xy_settings() const { return device_settings(); }
    // SET TEMPORARY X- and Y-COORDINATE (DTR1 the high byte, DTR0 the low
    // one), each frame with three attempts; false without a device or when
    // the gear did not take a frame. The primary calibration stores its
    // primaries with it.
    bool set_temporary_xy(uint16_t x, uint16_t y) override;
    // QUERY ACTUAL LEVEL (the answer only brings the colour up to date),
    // then x (selector 0) and y (selector 1); none when either is missing.
    std::optional<std::pair<uint16_t, uint16_t>> read_actual_xy();

    // Each activation starts on the parameters tab; the white-control tab
    // is there for the maker's white gear alone.
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    int do_read_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    // The actual chromaticity (x << 16 | y; 0xFFFF halves for none).
    uint32_t actual_xy() const { return actual_xy_; }

    // The device picture (509) at the top of the page.
    CPictureCtrl* device_picture = nullptr;
    QTabWidget* tabs = nullptr;
    DALIXY_DALIPropertiesPanel* parameters_panel = nullptr;
    DALIXY_WhitePropertiesPanel* white_panel = nullptr;
    QLabel* actual_xy_text = nullptr;
    CPictureCtrl* actual_swatch = nullptr;
    QLineEdit* x_entry = nullptr;
    QLineEdit* y_entry = nullptr;
    CPictureCtrl* entry_swatch = nullptr;
    QPushButton* set_xy = nullptr;
    QPushButton* x_up = nullptr;
    QPushButton* x_down = nullptr;
    QPushButton* y_up = nullptr;
    QPushButton* y_down = nullptr;
    QPushButton* calibrate = nullptr;
    std::array<CPictureCtrl*, 16> scene_swatches{};
    // Reads the actual chromaticity every 500 ms after a colour was sent,
    // until the deadline has passed and two reads agree.
    QTimer* xy_timer = nullptr;
    // Runs the calibration dialog (modal); replaceable so that a test sees it.
    std::function<void(QDialog&)> run_dialog;

    // Apply: the scene rows (level in whole percent, MASK for a cleared box
    // or a level that is no number; x and y), the parameter and white
    // panels into the page copy; false with a message for a wrong entry.
    bool store_scene_rows();

protected:
    bool store_controls() override { return store_scene_rows(); }
    // Any of the block's values counts.
    bool block_answered(const settings_t& s) const override;
    QString scene_text(uint8_t level) const override { return dali1_colour_entry::whole_percent_text(level); }
    // A box ticked keeps the level the scene holds: a scene of a colour
    // alone stays MASK, and so does every other row a click meets.
    QString checked_scene_entry() const override { return "MASK"; }
    std::optional<uint8_t> scene_level(const std::wstring& entry) const override;
    void read_after_fades(CDALIDevice& device) override;
    // The actual level is followed for a second after a direct command,
    // and for a second and the fade time after a level was sent; past that
    // only while it still changes from tick to tick.
    std::optional<std::chrono::milliseconds> level_poll_span(bool after_level) const override
    {
        return after_level ? span_with_fade() : std::chrono::milliseconds(1000);
    }
    bool polls_until_settled() const override { return true; }
    // A read that failed is not followed by a refresh: shown from the page
    // copy, the controls would come back with the values of the gear read
    // before.
    bool refresh_after_failed_read() const override { return false; }
    // Scenes that did not answer empty and disable the scene rows only: the
    // groups, levels and both panels keep what the read gave them.
    void show_scenes_unknown() override { disable_scene_rows(); }
    // Disabling the page also unticks and empties the scene rows (the base's
    // default): the page stays for the next xy gear, and a failed read of
    // that gear would otherwise leave the scenes of the one before on
    // screen, greyed but under this gear's name.
    void hideEvent(QHideEvent* event) override;
    // Leaving the page (hidden, or bound to another selection) ends its polls.
    void deactivate() override;

private:
    // The dialog item ids of the page's controls.
    void set_dialog_ids();
    void build_xy_box();
    void build_tabs();
    void build_scene_swatches();
    void show_actual_xy();
    void show_scene_rows();
    // The row's check box and edits by what the scene holds.
    void show_scene_row(size_t n);
    // The swatch shows the colour of the two coordinate edits.
    static void update_colour_swatch(const QLineEdit* x, const QLineEdit* y, CPictureCtrl* swatch);
    void update_scene_swatch(size_t n);
    void update_entry_swatch();
    // SET TEMPORARY X and Y, then ACTIVATE (device type 8, three attempts).
    static bool send_xy(CDALIDevice& device, uint16_t x, uint16_t y);
    void send_entry();
    void send_step(uint8_t opcode);
    void poll_xy();
    bool is_white_gear() const;

    uint32_t actual_xy_ = 0xFFFFFFFF;
    // What the read's worker found, taken on the user-interface thread.
    std::atomic<uint32_t> read_xy_{0xFFFFFFFF};
    std::chrono::steady_clock::time_point xy_deadline_{};
    uint32_t last_polled_xy_ = 0;
};
