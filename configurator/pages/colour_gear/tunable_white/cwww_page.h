#pragma once
// The page of DALI-1 tunable-white gear (page kind 16): the shared DALI-1
// gear page with the colour temperature of each scene and level, and the
// four Tc limits below it on sliders whose position is linear in mirek
// from 1000 K (position 90) to 20 000 K (1040), and 10 K a step below
// 1000 K. The sliders keep physical warmest <= warmest < coolest <=
// physical coolest.

#include <array>

#include "configurator/pages/colour_gear/dali1_gear_page.h"

namespace tc_scale {
unsigned slider_to_kelvin(int position);
int kelvin_to_slider(unsigned kelvin);
// Kelvin and mirek by integer division, 0 giving 0.
unsigned kelvin_of_mirek(unsigned mirek);
unsigned mirek_of_kelvin(unsigned kelvin);
}  // namespace tc_scale

class CDALICWWWProperties : public dali1_gear_page<cwww_traits> {
public:
    using traits_type = cwww_traits;
    enum limit : size_t { physical_coolest, physical_warmest, coolest, warmest };
    CDALICWWWProperties();

    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    QGroupBox* limits_box = nullptr;
    std::array<QSlider*, 4> limit_sliders{};
    std::array<QLineEdit*, 4> limit_edits{};

protected:
    bool store_controls() override;

private:
    void keep_order(size_t moved);
    void show_limit_texts();
};
