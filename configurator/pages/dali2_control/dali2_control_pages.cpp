/*
 * Gathers the page installers of the DALI-2 control device families behind one call. Each family
 * keeps its own installer in its own namespace, and this function just runs them in turn.
 */
#include "configurator/pages/dali2_control/dali2_control_pages.h"

#include "configurator/pages/dali2_control/control_device/control_device_pages.h"
#include "configurator/pages/dali2_control/em_guard/em_guard_pages.h"
#include "configurator/pages/dali2_control/qvswitch/qv_activation_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_threshold_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/dali2_control/rot_nfc_nvt/rot_nfc_pages.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_pages.h"
#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"

// A family whose installer is not called here gets nothing installed through this function, so a
// new one needs its include and its call.
void install_dali2_control_pages()
{
    control_device::install_control_device_pages();
    qvswitch::install_qvswitch_pages();
    qvswitch::install_qv_activation_panels();
    qvswitch::install_qv_threshold_panels();
    em_guard_pages::install_em_guard_pages();
    zr_enocean::install_zr_enocean_pages();
    rot_nfc::install_rot_nfc_pages();
    ulvo_pages::install_ulvo_pages();
}
