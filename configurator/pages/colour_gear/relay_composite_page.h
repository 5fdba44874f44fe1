#pragma once
// The composite page of the DALI-2 four-channel relay module (sub-page and
// panel 74): the reset behaviour, the broadcast options and the power-up
// delay the module's relays share, then a level slider for every relay
// channel present in the device: each part whose bank 0 names it logical
// gear unit c (cell 0x1A, c at most 3) brings the slider of channel c.

#include <vector>

#include "configurator/pages/framework/panels.h"

class CDALIDevice;

namespace relay_composite {

inline constexpr int page_id = 74;
// The rows for the device's parts (only the shared panels without a device).
std::vector<panel_entry> panel_list(const CDALIDevice* device);

}  // namespace relay_composite

class dali2_Kestrum_composite_page : public base_modular_device_panel {
public:
    dali2_Kestrum_composite_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
};

// Registers sub-page and panel 74.
void install_relay_composite_page();
