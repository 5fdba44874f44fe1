#pragma once
// The page of DALI-1 colour gear in RGBW mode: the shared RGBWAF page
// (rgbwaf_page.h) with red, green, blue and white, no swatch beside the
// scenes and levels, and four channel sliders with their edits, a swatch
// and "Set" that sends the colour and then follows it until it settles.

#include <array>

#include "configurator/pages/colour_gear/rgbwaf_page.h"

class CMySliderControl;
class QLabel;

class CDALIRGBWProperties : public rgbwaf_page<rgbw_traits> {
public:
    CDALIRGBWProperties();

    void refresh_page() override;
    // Leaving the page with unsaved edits asks before they are lost (the
    // shared query_close of the gear pages): dropping the user's scene,
    // level and colour edits without a word would lose them silently.
    // The page device's RGBW settings (see device_settings()).
    DALIRGBW_DeviceSettings& get_rgbw_settings() const { return device_settings(); }
    // "Set": the four slider positions to the gear.
    void on_set_colour();
    // The last actual colour read from the gear or sent: red bits 0..7,
    // green 8..15, blue 16..23, white 24..31 (none before the first).
    std::optional<uint32_t> actual_rgbw() const { return actual_colour; }

    std::array<CMySliderControl*, 4> channel_sliders{};
    std::array<QLineEdit*, 4> channel_edits{};
    std::array<QLabel*, 4> channel_labels{};
    CPictureCtrl* channel_swatch = nullptr;
    QPushButton* set_colour = nullptr;

private:
    // The dialog item ids of the page's controls.
    void set_dialog_ids();
    void build_channel_rows();
    void on_channel_edit_change(size_t channel);
};
