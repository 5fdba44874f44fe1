#pragma once
// The orientation light of the ZR switch model that has one (type 456,
// the article the control-device I/O reads bank 8 for): its brightness in
// four steps, kept as an arc level in bank 8 cell 3.

#include <QWidget>

#include <cstdint>

#include "configurator/pages/framework/panel_templates.h"

class QLabel;
class QLineEdit;
class CMySliderControl;
class CDALIDevice;

namespace orientation_light {

// The step (0..3) a stored level shows: the first whose level is at least
// the value; step 3 above 254.
int step_of_level(uint8_t level);
uint8_t level_of_step(int step);  // 0, 170, 229, 254
// The step's level as whole per cent of the arc curve.
int percent_of_step(int step);
// Whether the device is the model with the light: its type and article
// (the load's test).
bool has_orientation_light(const CDALIDevice& device);
// The product code byte of that model; the store tests it with the article.
inline constexpr uint8_t switch_product_code = 96;

}  // namespace orientation_light

class d2switch_brightness_panel : public default_panel {
public:
    static constexpr int panel_id = 123;
    static constexpr int dialog_id = 505;
    d2switch_brightness_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    CMySliderControl* slider = nullptr;  // 2870
    QLineEdit* value = nullptr;          // 2871

private:
    void show_step(int step);
    QWidget* box_ = nullptr;
};
