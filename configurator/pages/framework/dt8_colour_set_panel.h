#pragma once
// Sends a colour to a device-type-8 gear at once: a colour temperature in
// kelvin, RGBWAF channel levels or an xy point. The panel works in one of
// three modes, chosen from what the gear supports and the colour type it
// last reported; two arrows step to the previous or next supported mode.
// Each mode has its slider or colour picker with a swatch, one or two
// entries and "Übernehmen", which queues the temporary colour and ACTIVATE
// on the page's background queue.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/pages/framework/panels.h"

class CEdit_new;
class CMySliderControl;
class CPictureCtrl;
class DALIDT8_DeviceSettings;
class QGroupBox;
class QLabel;
class QPushButton;

namespace colour_mode {
inline constexpr int none = 0;
inline constexpr int colour_temperature = 1;
inline constexpr int rgbwaf = 2;
inline constexpr int xy = 3;
}  // namespace colour_mode

// "MASK" for 0xFFFF, else value / 65536 in the shortest form within 0.01.
QString xy_coordinate_text(uint16_t value);

class dt8_rgbwaf_set_tool_panel : public panel_base {
public:
    static constexpr int panel_id = 80;

    dt8_rgbwaf_set_tool_panel(CommonDeviceMainPage* page, QWidget* parent);

    int get_subpage_id() const override { return panel_id; }
    // The refresh: mode, controls and texts from the gear's colour settings.
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;

    // The arrows.
    void previous_mode();
    void next_mode();
    // Queues the colour the entries say; false when nothing was queued.
    bool set_colour();
    // The swatch's click: the colour picker of the mode.
    void pick_colour();

    // The slider moved (by the user or the program).
    void first_slider_moved();
    void second_slider_moved();
    // The user changed an entry.
    void first_edit_changed();
    void second_edit_changed();

    // An xy entry as its 16-bit coordinate (round(v * 65536)); none outside
    // [0, 1] or for no number. 1 itself would be 65536: refused as well.
    static std::optional<uint16_t> xy_text_to_coordinate(const QString& text);
    // A kelvin entry as mirek rounded to nearest (0 K gives 0); none for a
    // text that is no unsigned decimal number.
    static std::optional<uint16_t> kelvin_text_to_mirek(const QString& text);

    int current_mode() const { return current_mode_; }
    int requested_mode() const { return requested_mode_; }
    bool arrows_shown() const;

    QGroupBox* box() const { return box_; }
    CMySliderControl* first_slider() const { return first_slider_; }
    CMySliderControl* second_slider() const { return second_slider_; }
    CEdit_new* first_edit() const { return first_edit_; }
    CEdit_new* second_edit() const { return second_edit_; }
    QLabel* first_label() const { return first_label_; }
    QLabel* second_label() const { return second_label_; }
    QLabel* unit() const { return unit_; }
    CPictureCtrl* swatch() const { return swatch_; }
    QPushButton* apply_button() const { return apply_; }

    // Told after a colour was queued, so that the gear tool polls the gear.
    std::function<void()> colour_sent;
    // The pickers, replaceable so that a test answers them; each gives the
    // picked colour (red | green << 8 | blue << 16) or xy, none on Cancel.
    std::function<std::optional<uint32_t>(QWidget* parent, int start_colour)> run_rgb_picker;
    std::function<std::optional<std::pair<double, double>>(QWidget* parent, std::optional<std::pair<double, double>> start)>
        run_xy_picker;

private:
    DALIDT8_DeviceSettings* colour_settings() const;
    bool supports(const DALIDT8_DeviceSettings& dt8, int mode) const;
    void step_mode(int direction);
    void show_mode_controls(int mode, bool has_waf, bool first_visible, bool second_visible);
    bool queue(std::function<void(CDALIDevice&)> send);
    void update_xy_swatch();
    // x and y entries; each none when it does not read.
    std::pair<std::optional<uint16_t>, std::optional<uint16_t>> read_xy();

    QGroupBox* box_ = nullptr;
    CPictureCtrl* previous_ = nullptr;
    CPictureCtrl* next_ = nullptr;
    CMySliderControl* first_slider_ = nullptr;
    CMySliderControl* second_slider_ = nullptr;
    QLabel* first_label_ = nullptr;
    CEdit_new* first_edit_ = nullptr;
    QLabel* unit_ = nullptr;
    CPictureCtrl* swatch_ = nullptr;
    QLabel* second_label_ = nullptr;
    CEdit_new* second_edit_ = nullptr;
    QPushButton* apply_ = nullptr;

    int requested_mode_ = colour_mode::none;
    int current_mode_ = colour_mode::none;
    bool arrows_ = false;
    QString x_text_, y_text_, rgb_text_, waf_text_;
    bool typing_ = false;
};

void register_dt8_colour_set_panel();
