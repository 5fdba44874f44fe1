#pragma once
// Which panels the modular pages of the maker's LED drivers show, as pure
// functions of what is known of the driver. The pages collect the facts
// from the device (facts_of) and hand the list to the framework, which
// creates, orders and loads the panels; tests fill the facts by hand.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "configurator/pages/framework/panels.h"

class CDALIDevice;

namespace led_driver {

// Panel ids of the LED-driver pages.
namespace panel {
inline constexpr int oper_mode = 0, pwm = 1, calibration = 2, edge_mode = 3, output_mode = 4, analog = 5,
                     groups = 7, general = 8, reset_behavior = 9, level_slider = 10, balance_slider = 20,
                     colour_slider_ch1 = 22, dt8_scenes = 23, vor2ezir = 24, tc_limits = 64, tc_step_size = 65,
                     tc_step_size_with_hint = 119, broadcast_ignore = 110, dt6_vor2ezir = 151,
                     vor2ezir_sysfail = 165;
}
// Modular page ids (tabs of the multi-device page).
inline constexpr int device_panel_id = 35, parameters_panel_id = 36, enhanced_scenes_panel_id = 37;

struct part_facts {
    int channel_number = 0;  // 1-based; 0 when the part carries none
    int channel_count = 0;
    int type = 0;
};

struct device_facts {
    bool has_device = false;
    bool dimmer_settings = false;  // the LED drivers' settings class
    int type = 0;
    uint8_t mode = 144;  // bank 2 location 4, 144 when absent
    bool extended_model = false;
    std::set<int> features;
    std::vector<part_facts> parts;  // every part of the physical device
    int channel_count = 0;
    // The device-type-8 part of the edit copy exists, and it holds all
    // eight colour-temperature limit cells.
    bool has_dt8_part = false;
    bool has_all_tc_limits = false;

    // Facts whose service failed (threw) while they were gathered. The
    // device and parameter tabs' lists end where they would have asked one
    // of them, keeping what they held; parts then holds the parts gathered
    // before the failure.
    std::set<int> failed_features;
    bool extended_model_failed = false;
    bool parts_failed = false;
    bool channel_count_failed = false;
    bool dt8_failed = false;  // the device-type-8 part or its limits

    bool supports(int feature) const { return features.count(feature) != 0; }
};

// The "device" tab (modular page 35).
std::vector<panel_entry> device_panel_list(const device_facts& d);
// The DALI parameter tab (modular page 36).
std::vector<panel_entry> parameters_panel_list(const device_facts& d);
// The enhanced-scene tab (modular page 37).
std::vector<panel_entry> enhanced_scenes_panel_list();

// The facts of a device and the page's edit copy of its settings (the
// device's own settings when settings is null).
device_facts facts_of(const std::shared_ptr<CDALIDevice>& device, const BaseDeviceSettings* settings);

}  // namespace led_driver
