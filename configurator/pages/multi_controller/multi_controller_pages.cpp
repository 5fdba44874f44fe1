#include "configurator/pages/multi_controller/multi_controller_pages.h"

#include "configurator/pages/multi_device/multi_device_main_page.h"

#include "configurator/pages/multi_controller/input_editor/zr_nfc_input_panel.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"
#include "configurator/pages/multi_controller/power_supply/d2ps_pages.h"
#include "configurator/pages/multi_controller/rot_nfc_button/touch_presets_dialog.h"
#include "configurator/pages/multi_controller/zr_nfc/orientation_light_panel.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_input_tabs.h"

void install_multi_controller_pages()
{
    install_zr_nfc_pages();
    install_zr_nfc_input_panel();
    panel_variant<d2switch_brightness_panel, d2switch_brightness_panel::panel_id>::register_factory();
    install_pd2_pages();
    install_d2ps_pages();
    multi_device_page_hooks().open_touch_presets = open_touch_presets_dialog;
}
