/*
 * Makes the receiver's settings class, the receiver's pages and the bridge, pairing and BT5 panels
 * known to the program by calling each one's own registration. It keeps no state; a panel class
 * added to the family needs its own call in this list.
 */
#include "configurator/pages/zephal/zephal_pages.h"

#include "configurator/pages/zephal/zephal_bridge_pairing.h"
#include "configurator/pages/zephal/zephal_bt5_panels.h"
#include "configurator/pages/zephal/zephal_bridge_panels.h"
#include "configurator/pages/zephal/zephal_receiver_page.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/pages/zephal/zephal_remote_pairing.h"

void install_zephal_pages()
{
    register_zephal_receiver_settings();
    install_zephal_receiver_pages();
    zephal2_bridge_mode_panel::register_factory();
    zephal2_bridge_query_mode_panel::register_factory();
    lora_freq_panel::register_factory();
    range_select_panel::register_factory();
    zephal2_bridge_pairing_panel::register_factory();
    zephal2_remote_receiver_pairing_panel::register_factory();
    Zephal_BT5_pairing_panel::register_factory();
    Zephal_BT5_group_panel::register_factory();
}
