#pragma once
// The two parameter panels of the xy colour gear's page, shown on its tabs
// "DALI Parameters" (levels, fades, power-on and system-failure colours) and
// "White Control" (the white channel's mode, intensity and white area). The
// page hands both its working copy of the settings to load and, before it
// writes the gear, to store (first the parameters, then the white control).
// The page keeps the modified flag; a user's change calls `changed`.
//
// A row whose validity bit is clear is shown disabled and empty; a store
// writes it as it rests (level 0, colour MASK) and leaves the bit clear.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/pages/framework/dt8_scenes_panel.h"  // parse_xy_coordinate

class CPictureCtrl;
class DALIXY_DeviceSettings;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// "MASK" for 0xFFFF, else value / 65536 as "%4.3f".
QString format_xy_coordinate(uint16_t value);
// The swatch shows the colour of the point (x << 16 | y), or no colour when
// the point lies outside the chromaticity area.
void show_xy_colour(CPictureCtrl* swatch, uint32_t xy);

class DALIXY_DALIPropertiesPanel : public QWidget {
public:
    // Row order of the six parameter rows.
    enum row : int { min_row, max_row, power_on_row, system_failure_row, fade_time_row, fade_rate_row, row_count };

    explicit DALIXY_DALIPropertiesPanel(QWidget* parent = nullptr);
    // The themed background of the tab when themed, and the slider ranges.
    void OnInitDialog();

    void load_from_settings(const DALIXY_DeviceSettings& settings);
    void store_to_settings(DALIXY_DeviceSettings& settings) const;
    void enable_row(int row, bool on);
    void update_value_text(int row);
    void update_colour_swatch(int colour_row);

    // The value text of a level position (0..255), of a fade time and a fade
    // rate code.
    static QString level_text(int position);
    static QString fade_time_text(int code);
    static QString fade_rate_text(int code);

    std::function<void()> changed;

    std::array<QSlider*, row_count> sliders{};
    std::array<QLineEdit*, row_count> values{};
    // X and Y of the power-on colour (0) and of the system-failure colour (1).
    std::array<QLineEdit*, 2> x_edits{}, y_edits{};
    std::array<CPictureCtrl*, 2> swatches{};

private:
    std::array<QLabel*, row_count> labels_{};
    std::array<QLabel*, row_count> units_{};
    std::array<std::array<QLabel*, 2>, 2> xy_labels_{};
    std::array<QLabel*, 2> colour_captions_{};
    bool loading_ = false;
};

class DALIXY_WhitePropertiesPanel : public QWidget {
public:
    explicit DALIXY_WhitePropertiesPanel(QWidget* parent = nullptr);

    void load_from_settings(const DALIXY_DeviceSettings& settings);
    void store_to_settings(DALIXY_DeviceSettings& settings) const;
    // The typed intensity (on leaving the box or Enter): 0..100 moves the
    // slider and makes the text the source; anything else the slider.
    void apply_intensity_text();

    std::function<void()> changed;

    QRadioButton* exclusive = nullptr;  // "White LED exclusive"
    QRadioButton* mixed = nullptr;      // "White LED and RGB LEDs"
    QLineEdit* intensity = nullptr;
    QSlider* slider = nullptr;
    std::array<QLineEdit*, 4> area{};   // A x, A y, B x, B y
    bool text_is_source = false;
    // What the last load showed: the slider left there keeps it.
    uint16_t loaded_intensity = 0;
    int loaded_position = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loading_ = false;
};
