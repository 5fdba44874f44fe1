#pragma once
// The composite sub-page of the maker's DALI-2 LED drivers (kind 3 of the
// composite page): what belongs to the physical driver as a whole. The
// operating and output mode (each through its change dialog), the PWM
// frequency, the channels that ignore broadcast, the calibration, the
// behaviour on a DALI reset; a direct
// level per part and, in colour mode, a temporary colour, each with its
// apply button. The page edits a working copy of the driver's settings;
// which rows it shows and which parts stay in the tree follow from the
// operating mode and the channel mask alone (the functions below, testable
// without widgets).

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/composite_subpage.h"
#include "configurator/settings/dali2_dimmer_settings.h"

class CDALIDevice;
class CEnhancedSliderCtrl;
class CMySliderControl;
class CPictureCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpacerItem;
class Vor2Ezir_Panel;

namespace driver_mode {
inline constexpr uint8_t independent = 0x90, switching = 0x91, colour = 0x92, colour_dim = 0x93, balance = 0x94,
                         dim_to_warm = 0x95;
}

// The rows the page shows for a driver of n channels in a mode; addresses
// hold the short address of the part at channel 1..4 (-1 none).
struct composite_row_plan {
    std::array<std::wstring, 4> labels;
    int broadcast_boxes = 0;
    std::array<bool, 4> rows_shown{};
    bool colour = false, balance = false, dim_to_warm = false, percent_off = false;
};
composite_row_plan composite_row_plan_of(unsigned channels, uint8_t mode, const std::array<int, 4>& addresses);

// Whether the part at a channel (1..4) keeps its place in the tree, by the
// operating mode and the channel mask (bank 2 cell 5).
bool composite_part_stays(uint8_t mode, uint8_t channel_mask, int channel);

// What the user set on the page, stored into the working copy: the broadcast
// boxes of the driver's units (at most four), the PWM choice (-1 none) and,
// with the per-frequency minimum levels (feature 2), the minimum the chosen
// frequency asks for.
struct composite_store_values {
    std::array<bool, 4> broadcast_disabled{};
    unsigned units = 1;
    int pwm_choice = -1;
    bool per_frequency_minimum = false;
};
void store_composite_values(DALI2DimmerDeviceSettings& settings, const composite_store_values& values);

// Colour-temperature limits of the driver in kelvin (warmest, coolest):
// 1000000 / the physical limits in mirek, 2500 and 7042 without them, 0 for
// a limit of 0 mirek.
std::pair<int, int> driver_kelvin_limits(const DALI2DimmerDeviceSettings* settings);

class DALI2DimmersCompositePage : public QWidget, public CompositeDeviceSubpageInterface {
public:
    explicit DALI2DimmersCompositePage(QWidget* parent = nullptr);
    ~DALI2DimmersCompositePage() override;

    bool do_read_device() override;
    bool do_write_device() override;
    void on_read_skipped() override;
    void update_device_view() override;
    void on_after_read() override;
    void on_after_write() override;
    bool store_to_settings() override;
    void disable_controls() override;
    void enable_controls() override;
    int get_bus_update_buttons() override { return 3; }
    // The page's own size: 381 x 404 dialog units.
    QSize sizeHint() const override;
    void show(bool on) override { setVisible(on); }
    bool is_full_read_required() override;

    void hide_all_controls();
    // The device's dimmer settings; plain DALI-2 settings become dimmer
    // settings first; null without device or for another class.
    DALI2DimmerDeviceSettings* ensure_dimmer_settings();
    std::shared_ptr<CDALIDevice> device() const;
    const DALI2DimmerDeviceSettings& working_copy() const { return working_; }

    // The level of row 1..4 and the colour to the device (bus actions).
    void apply_level(int row);
    void apply_colour();
    // The row's slider text (and the colour texts).
    void update_slider_text(QSlider* slider);

    QSlider* level_slider(int row) const { return rows_[row - 1].slider; }
    Vor2Ezir_Panel* vor2ezir_curve() const { return vor2ezir_curve_; }
    QPushButton* vor2ezir_edit_button() const { return vor2ezir_edit_; }
    QLineEdit* level_edit(int row) const { return rows_[row - 1].edit; }

private:
    struct row_controls {
        QGroupBox* box = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* percent = nullptr;
        QPushButton* apply = nullptr;
    };
    // The page's opening: its controls, the level and colour sliders' ranges,
    // the PWM list and the dim-to-warm curve panel, hidden.
    void OnInitDialog();
    // The template's dialog ids on the controls.
    void set_dialog_ids();
    void update_output_mode();
    void update_pwm_list(const CDALIDevice& device, const DALI2DimmerDeviceSettings& settings);
    void update_colour_group(unsigned channels, const DALI2DimmerDeviceSettings& settings);
    void reconcile_parts(bool after_read);
    void on_level_edit(int row);
    void on_balance_edit();
    void on_colour_edit();
    void set_colour_text(const std::wstring& text);
    // The colour r | g << 8 | b << 16, with an RGBW colour's white in the
    // top byte; none: the colour is not defined.
    void show_swatch(std::optional<uint32_t> colour);
    void open_operating_mode();
    void open_output_mode();
    void open_calibration();
    void open_reset_behaviour();
    void open_vor2ezir_table();
    void show_vor2ezir_curve(bool on);
    uint8_t mode() const;
    unsigned channels() const;
    std::vector<QWidget*> all_controls() const;

    std::array<row_controls, 4> rows_;
    QGroupBox* mode_box_ = nullptr;
    QLabel* mode_name_ = nullptr;
    QPushButton* mode_change_ = nullptr;
    QGroupBox* broadcast_box_ = nullptr;
    std::array<QCheckBox*, 4> broadcast_{};
    QLabel* pwm_label_ = nullptr;
    QComboBox* pwm_ = nullptr;
    QPushButton* calibration_ = nullptr;
    QGroupBox* output_box_ = nullptr;
    QLabel* output_name_ = nullptr;
    QPushButton* output_change_ = nullptr;
    QLabel* balance_label_1_ = nullptr;
    QLabel* balance_label_2_ = nullptr;
    QLineEdit* balance_edit_ = nullptr;
    QLabel* balance_percent_ = nullptr;
    QSpacerItem* balance_gap_ = nullptr;  // 2 pixels in the balance layout, else none
    QGroupBox* colour_box_ = nullptr;
    // The colour slider runs along the warm-to-cool track or the hue bar,
    // the white slider along the dark-to-white track.
    CMySliderControl* colour_slider_ = nullptr;
    CMySliderControl* white_slider_ = nullptr;
    bool hue_track_ = false;  // the colour slider's track is the hue bar
    QLineEdit* colour_edit_ = nullptr;
    QPushButton* colour_apply_ = nullptr;
    QLabel* colour_kind_ = nullptr;
    CPictureCtrl* swatch_ = nullptr;
    QLabel* kelvin_label_ = nullptr;
    QPushButton* reset_behaviour_ = nullptr;
    QPushButton* vor2ezir_edit_ = nullptr;
    // The dim-to-warm curve, shown in the Vor2Ezir mode (no page of its own).
    // A child widget of the page: the page's lifetime ends it, so no second
    // owner is kept.
    Vor2Ezir_Panel* vor2ezir_curve_ = nullptr;
    bool colour_text_guard_ = false;
    DALI2DimmerDeviceSettings working_;
    bool balance_guard_ = false;
};

// Registers the sub-page as kind 3 of the composite page.
void install_dimmer_composite_page();
