#pragma once
// The working area of the LED calibration dialog: one output channel of an
// LED driver, its three points of the output curve (minimum level, 33 %
// point, maximum level), each with a slider for the point and one for its
// calibration. The panel never talks to the bus: every slider movement and
// every click on a point becomes a calibration command handed to the
// dialog, whose worker sends it. Loading a channel fills the sliders from a
// part's settings and hands nothing on.

#include <QWidget>

#include <cstdint>
#include <functional>

class CDALIDevice;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QSlider;

// Slider positions and the values they stand for (integer arithmetic, the
// divisions truncating).
namespace channel_calibration {
inline constexpr uint16_t mid_calibration_low = 10000, mid_calibration_high = 50000;
// Track bar 2072: the 33 % point as a fraction of 65535 (655..58981).
int mid_point_value(int position);
int mid_point_position(int value);
// Track bar 2866: the minimum's calibration, the value limited to 1..6553.
int min_calibration_position(int value);
// Track bar 2073: the 33 % point's calibration (10000 + 4p).
int mid_calibration_value(int position);
int mid_calibration_position(int value);
// Track bar 2075: the maximum's calibration (32767..65535).
int max_calibration_value(int position);
int max_calibration_position(int value);
// The 33 % point in percent, "%.3f".
QString mid_point_text(int value);
}  // namespace channel_calibration

class OmbrelChannelCalibrationPanel : public QWidget {
public:
    // Control ids of the panel (also the controls' object names).
    enum control : int {
        min_level_slider = 2070,
        min_calibration_slider = 2866,
        mid_point_slider = 2072,
        mid_calibration_slider = 2073,
        max_level_slider = 2071,
        max_calibration_slider = 2075,
        min_level_edit = 1212,
        mid_point_edit = 1213,
        max_level_edit = 1069,
        min_unit = 2867,
        mid_unit = 2868,
        max_unit = 2869,
        led_min_button = 2863,
        mid_point_button = 2864,
        led_max_button = 1210,
    };

    explicit OmbrelChannelCalibrationPanel(QWidget* parent = nullptr);

    // The channel shown and whether its level controls are locked (the
    // minimum and maximum rows; the 33 % row stays usable).
    void set_channel(uint8_t channel, bool levels_locked);
    // Fills the sliders of the channel from the part's settings; hands
    // nothing on. Settings without a calibration bank leave every slider
    // where it was.
    void load_channel(CDALIDevice& part);
    // The reaction to a moved slider; with notify the command goes out.
    void on_slider_changed(int slider, bool notify);
    // A click on one of the three point buttons.
    void O_point_click();

    uint8_t channel() const { return channel_; }
    bool levels_locked() const { return levels_locked_; }
    QSlider* slider(int id) const;
    QLineEdit* edit(int id) const;
    QWidget* unit(int id) const;
    QAbstractButton* point_button(int id) const;

    // Where the commands go (kind, value): the dialog's queue.
    std::function<void(uint8_t kind, uint16_t value)> post_command;

private:
    void post(uint8_t kind, uint16_t value);
    void uncheck_points();
    void enable_calibration(int id_or_none);
    void set_quietly(int slider, int position);
    void set_edit(int id, const QString& text);

    const uint16_t low_ = channel_calibration::mid_calibration_low;
    const uint16_t high_ = channel_calibration::mid_calibration_high;
    uint8_t channel_ = 0;
    bool levels_locked_ = false;
    QButtonGroup* points_ = nullptr;
};
