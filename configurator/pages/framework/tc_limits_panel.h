#pragma once
// The four colour-temperature limits of tunable-white gear: the LED's
// physical warmest and coolest and the gear's warmest and coolest within
// them. The gear keeps mirek; the panel shows kelvin on four sliders and
// keeps the limits in order while the user drags.

#include <array>
#include <cstdint>

#include "configurator/pages/framework/panels.h"

class CEdit_new;
class CEnhancedSliderCtrl;
class DALIDT8_DeviceSettings;
class QGroupBox;

// The kelvin scale of the LED sliders: every kelvin from 100 to 1031, then
// 1 000 000 / m (rounded down) for every mirek m from 968 down to 50.
namespace tc_kelvin_scale {
inline constexpr int last_index = 1850;
int kelvin_at(int index);
// The first index whose kelvin is not below k (k clamped to 100..20000).
int index_of_kelvin(int kelvin);
// 1 000 000 / kelvin of the index (clamped to 0..last_index).
uint16_t mirek_at(int index);
}  // namespace tc_kelvin_scale

class tc_limits_panel : public default_panel {
public:
    static constexpr int panel_id = 64;

    tc_limits_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    enum row { led_warmest, led_coolest, tc_warmest, tc_coolest };
    // The slider rule of a row that moved (also run by the loading).
    void slider_moved(row r);
    // Mirek of a Tc slider: its range is mirrored so that kelvin grows to
    // the right.
    uint16_t tc_mirek(row r) const;

    CEnhancedSliderCtrl* slider(row r) const { return sliders_[r]; }
    CEdit_new* field(row r) const { return fields_[r]; }
    // The last load found all four limits (only then does a store write).
    bool limits_loaded() const { return loaded_; }

    // Shows the order error (replaceable so that a test sees it).
    std::function<void(const std::wstring&)> show_error;

private:
    DALIDT8_DeviceSettings* colour_settings(bool create) const;
    void rescale_tc(uint16_t coolest, uint16_t warmest);
    void set_field(row r, uint16_t mirek);
    void user_moved(row r);

    QGroupBox* box_ = nullptr;
    std::array<CEdit_new*, 4> fields_{};
    std::array<CEnhancedSliderCtrl*, 4> sliders_{};
    bool laid_out_ = false;
    bool loaded_ = false;
};

void register_tc_limits_panel();
