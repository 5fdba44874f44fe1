#pragma once
// The device page of the maker's DALI-2 LED drivers and dimmers: the tabs of
// the device type the driver presents now (the general panel, the DT7
// switching settings, or the colour panel of its channel count), the
// group memberships as sixteen buttons, the direct level tools of the page
// framework and, for colour drivers, a temporary colour (colour temperature,
// RGB or RGBW) with its apply button and the actual colour. The colour is
// sent and then polled every 500 ms through the bus-action runner until two
// answers agree; a poll that finds the bus busy skips its tick.
// Everything a device page has in common comes from the page framework and
// is not repeated here: the level slider and edit, EIN/MIN/AUS/apply and the
// actual-level poll are its tool panel's (sent on the bus queue, never to a
// driver without a short address); the read when the page is shown, the
// page's edit copy of the settings and the default view hooks are its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/main_page.h"

class CMySliderControl;
class CPictureCtrl;
class DALI2DimmerDeviceSettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

// The tabs the page shows for a driver presenting device type dt with n
// channels: {text, sub-page id}; a tab whose panel no library registered is
// left out.
std::vector<CommonDeviceMainPage::tab_entry> dimmer_page_tabs(int device_type, unsigned channels);

// The colour controls: 0 none, 1 colour temperature, 2 RGB, 3 RGBW; colour
// drivers (device type 8) in a mode other than colour gear show none.
int dimmer_colour_mode(int device_type, unsigned channels, std::optional<uint8_t> operating_mode);

// The level edit's text as a slider position: 0 → 0, else the logarithmic
// curve, rounded half away from zero and held to 0..254; none for a text
// that is no number.
std::optional<int> level_text_to_position(const std::wstring& text);

class DALI2DimmersPage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind_id = 362;
    explicit DALI2DimmersPage(QWidget* parent = nullptr);
    ~DALI2DimmersPage() override;

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The panels stand 5 pixels in from the tab control's left edge and 1.8
    // times the height of "|Qjf|" down from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8); }
    int do_read_device() override;
    int do_write_device() override;
    void on_read_finished() override;
    // False for settings a read filled completely before (the device
    // types known, the operating mode among them): selecting the page again
    // then asks the driver nothing when reads on selection are off. True
    // otherwise; false when there are no dimmer settings to ask.
    bool force_read() override;
    // The panels' edits, then the power value as the device's settings
    // hold it (the page edits none).
    bool store_panels();
    bool store_all_subpages() override { return store_panels(); }
    // The device's settings as dimmer settings: other DALI-2 settings are
    // made dimmer settings in their place. std::runtime_error "missing
    // selected device" or "missing device settings".
    DALI2DimmerDeviceSettings& get_dimmer_settings() const;
    void refresh_page() override;
    // A read that failed leaves the page as it left it, its controls off:
    // the refresh would put the group buttons back in use on the cells an
    // earlier read left, while the driver did not answer.
    bool refresh_after_failed_read() const override { return false; }
    void disable_controls() override;
    void enable_controls() override;

    void rebuild_tabs();
    void update_colour_controls();
    // The actual level as its percent text and the level, "100% (254)" or
    // "MASK (255)", in the level tools; empty while it is not known.
    void show_actual_level();
    // The temporary colour to the driver, then the colour poll.
    void apply_colour();
    bool colour_poll_running() const;
    int colour_mode() const { return colour_mode_; }

    QCheckBox* group_button(int g) const { return groups_[static_cast<size_t>(g)]; }
    QGroupBox* colour_box() const { return colour_box_; }

protected:
    // Nothing was asked of the driver: the firmware gate takes the device's
    // version, and group cells not read take the device's group mask.
    void on_read_skipped() override;

private:
    void build_side_controls();
    // The device's own picture in the page's corner.
    void show_own_picture();
    void update_slider_text(QSlider* slider);
    void on_colour_edit();
    void on_group_clicked();
    void poll_colour();
    void show_actual_colour();
    // The polled colour into the edit copy's colour part; none clears it.
    void store_actual_colour(std::optional<uint32_t> value);
    void set_colour_text(const std::wstring& text);

    QWidget* side_ = nullptr;
    std::array<QCheckBox*, 16> groups_{};
    QGroupBox* groups_box_ = nullptr;
    QGroupBox* colour_box_ = nullptr;
    CMySliderControl* colour_slider_ = nullptr;
    CPictureCtrl* hue_bar_ = nullptr;
    CMySliderControl* white_slider_ = nullptr;
    QLineEdit* colour_edit_ = nullptr;
    QLabel* kelvin_label_ = nullptr;
    QLabel* swatch_ = nullptr;
    QPushButton* colour_apply_ = nullptr;
    QLineEdit* actual_colour_ = nullptr;
    QTimer* colour_timer_ = nullptr;
    int colour_mode_ = 0;
    bool colour_text_guard_ = false;
    bool colour_poll_pending_ = false;
    std::optional<uint32_t> last_polled_colour_;
};

// Adds the page kind: DALI-2 dimmers of the maker whose settings are the
// dimmer settings.
void install_dimmer_page();
