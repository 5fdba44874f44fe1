#pragma once
// The page of DALI-1 colour gear in RGB mode: the shared RGBWAF page
// (rgbwaf_page.h) with red, green and blue, a swatch per scene and for the
// power-on and system-failure colour, and a colour picked on the hue bar
// that "Übernehmen" sends and then follows until it settles.

#include <array>

#include "configurator/pages/colour_gear/rgbwaf_page.h"

class CMySliderControl;

class CDALIRGBProperties : public rgbwaf_page<rgb_traits> {
public:
    CDALIRGBProperties();

    // The device's settings as RGB settings (std::runtime_error "missing
    // selected device" / "missing device settings" as device_settings).
    DALIRGB_DeviceSettings& get_rgb_settings() const { return device_settings(); }
    // The page's copy that the controls edit and Write sends: filled from
    // the device's settings after a read, copied back after a write.
    DALIRGB_DeviceSettings& edit_settings() { return page_copy; }
    const DALIRGB_DeviceSettings& edit_settings() const { return page_copy; }

    // "Übernehmen" beside the hue bar: the colour at the slider's position
    // to the gear, then the actual colour followed until it settles.
    void on_set_colour();

    // The last actual colour read from the gear or sent: red bits 0..7,
    // green 8..15, blue 16..23 (none before the first).
    std::optional<uint32_t> actual_rgb() const { return actual_colour; }

    // DTR0 red, DTR1 green, DTR2 blue, SET TEMPORARY RGB DIMLEVEL and
    // ACTIVATE to the gear; false when a send failed.
    static bool set_temporary_rgb_and_activate(CDALIDevice& device, const rgb_traits::colour& c)
    {
        return rgb_traits::set_temporary_rgb_and_activate(device, c);
    }

    CPictureCtrl* hue_swatch = nullptr;
    std::array<QLineEdit*, 3> hue_edits{};
    CMySliderControl* hue_slider = nullptr;
    QPushButton* send_colour = nullptr;

    // The page as rgbwaf_page shows it; the red, green and blue edits of
    // the colour to set then show the actual colour the read found (the hue
    // bar fills them again when it moves).
    void refresh_page() override;

private:
    // The dialog item ids of the page's controls.
    void set_dialog_ids();
    void build_hue_row();
    void update_hue();
};
