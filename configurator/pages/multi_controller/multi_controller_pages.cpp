/*
 * Fills the tables from which the configurator builds its multi-controller, rotary, phase-dimmer
 * and switch pages. One function calls each family's installer in turn, then sets two hooks
 * through which the shared device page and the switch settings code reach dialogs of this library.
 * Those modules are included here, so the hooks let them call back without naming this library's
 * dialogs themselves.
 */
#include "configurator/pages/multi_controller/multi_controller_pages.h"

#include "configurator/io/control/switch_settings.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/ui/message_boxes.h"

#include "configurator/pages/multi_controller/nor/nor_page.h"
#include "configurator/pages/multi_controller/input_editor/zr_nfc_input_panel.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd1_page.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"
#include "configurator/pages/multi_controller/power_supply/d2ps_pages.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_app_page.h"
#include "configurator/pages/multi_controller/rot_nfc_button/touch_presets_dialog.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_settings_panels.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page.h"
#include "configurator/pages/multi_controller/softstart/softstart_panel.h"
#include "configurator/pages/multi_controller/switch/switch_general_panel.h"
#include "configurator/pages/multi_controller/temperature/temperature_page.h"
#include "configurator/pages/multi_controller/zr_nfc/orientation_light_panel.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_input_tabs.h"
#include "configurator/pages/multi_controller/zr_dali1/zr1_page.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup_panels.h"

void install_multi_controller_pages()
{
    install_zr_nfc_pages();
    install_zr_nfc_input_panel();
    install_zr_nfc_powerup_panels();
    // This panel is registered directly by its class and its own panel_id; the other pages and
    // panels here go through an install function.
    panel_variant<d2switch_brightness_panel, d2switch_brightness_panel::panel_id>::register_factory();
    install_pd2_pages();
    install_pd1_page();
    install_zr1_page();
    install_d2ps_pages();
    install_nor_pages();
    install_softstart_pages();
    install_temperature_pages();
    install_rotary_settings_panels();
    install_rotary_switch_page();
    install_rot_nfc_button_pages();
    install_switch_general_panel();
    // Stores the function itself without calling it, so no dialog opens during registration.
    multi_device_page_hooks().open_touch_presets = open_touch_presets_dialog;
    // The lambda captures nothing, so it stays valid after this function has returned.
    switch_settings_hooks().confirm_incomplete_export = [] {
        // Only IDNO gives false; any other result, IDYES or a 0 alike, gives true.
        return app_message_box(L"Warning! Not all device settings are read.\nDo You want to export anyway?",
                               MB_YESNO | MB_ICONQUESTION) != IDNO;
    };
}
