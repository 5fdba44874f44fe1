#pragma once
// The page of DALI-1 colour gear in RGB mode: the shared DALI-1 gear page
// with red, green and blue beside each scene in the scene table, a swatch
// per scene and for the power-on, system-failure, actual and chosen colour,
// the maker's default scene colours, the actual colour the gear reports,
// and a colour picked on the hue bar that "Übernehmen" sends and then
// follows until it settles. Scenes are entered in whole percent.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"

class CPictureCtrl;
class CMySliderControl;
class QTimer;

class CDALIRGBProperties : public dali1_gear_page<rgb_traits> {
public:
    using traits_type = rgb_traits;
    CDALIRGBProperties();

    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    // The maker's default scene colours (red, green, blue) that "Load
    // Tavrish Default Values" fills in.
    void load_default_colours();
    // "Übernehmen" beside the hue bar: the colour at the slider's position
    // to the gear, then the actual colour followed until it settles.
    void send_hue_colour();
    void poll_actual_colour();

    // The last actual colour read from the gear (red bits 0..7, green
    // 8..15, blue 16..23; none before the first).
    std::optional<uint32_t> actual_rgb;

    std::array<CPictureCtrl*, 16> scene_swatches{};
    CPictureCtrl* power_on_swatch = nullptr;
    CPictureCtrl* system_failure_swatch = nullptr;
    CPictureCtrl* actual_swatch = nullptr;
    CPictureCtrl* hue_swatch = nullptr;
    CPictureCtrl* device_picture = nullptr;
    QLineEdit* actual_rgb_edit = nullptr;
    std::array<QLineEdit*, 3> hue_edits{};
    CMySliderControl* hue_slider = nullptr;
    QPushButton* send_colour = nullptr;
    QPushButton* load_defaults = nullptr;
    QTimer* colour_timer = nullptr;

protected:
    QString scene_text(uint8_t level) const override { return dali1_colour_entry::whole_percent_text(level); }
    std::optional<uint8_t> scene_level(const std::wstring& entry) const override
    {
        return dali1_colour_entry::whole_percent_level(entry);
    }
    std::optional<std::chrono::milliseconds> level_poll_span(bool after_level) const override;
    bool polls_until_settled() const override { return true; }
    // Checking one scene leaves the other checked scenes' percent as it
    // stands ("MASK" beside a colour); the scene checked gets its level in
    // on_scene_box_clicked.
    QString checked_scene_entry() const override { return "MASK"; }
    void hideEvent(QHideEvent* event) override;

private:
    void build_scene_table();
    void build_level_colours();
    void build_colour_rows();
    void on_scene_box_clicked(size_t n);
    void update_scene_swatch(size_t n);
    void update_level_swatches();
    void update_hue();
    void show_actual_rgb();
    std::chrono::milliseconds span_with_fade() const;
    std::chrono::steady_clock::time_point colour_deadline_{};
    uint32_t last_colour_ = 0;
};
