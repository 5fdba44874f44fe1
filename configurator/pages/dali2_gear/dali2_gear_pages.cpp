/*
 * Registers everything the DALI-2 gear families offer in one start-up call: the dimmer hooks,
 * panels, composite page, table editor and device page, then the USB bootloader page, and last the
 * 0-10 V pages with their conversions and output panels. No step returns a result that is checked
 * here.
 */
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"

#include "configurator/pages/dali2_gear/analogue/analog_outputs.h"
#include "configurator/pages/dali2_gear/analogue/dali2_010v_pages.h"
#include "configurator/pages/dali2_gear/analogue/zero_ten_conversion.h"
#include "configurator/pages/dali2_gear/dimmer/composite_page.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_page.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/extended_scenes_hooks.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/dali2_gear/usb_bootloader/usb_bootloader_page.h"

void install_dali2_gear_pages()
{
    install_dimmer_extended_scenes_hooks();
    install_dimmer_panels();
    install_dimmer_composite_page();
    install_vor2ezir_table_editor();
    install_dimmer_page();
    install_usb_bootloader_page();
    install_dali2_010v_pages();
    register_zero_ten_conversions();
    install_analog_output_panels();
}
