/*
 * Makes the simulated device classes known to an archive registry, in one function that walks a
 * fixed list of class descriptors. The includes are there because naming a class's static
 * runtime_class needs its full definition. Control gear, sensors, input devices and clocks all
 * pass through the same loop, and nothing is constructed here.
 */
#include "configurator/simulation/sim_0_10v_control_device.h"
#include "configurator/simulation/sim_clock_devices.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_em_guard.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_korrel_touch.h"
#include "configurator/simulation/sim_korrel_buttons.h"
#include "configurator/simulation/sim_qvw_device.h"
#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/sim_small_devices.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_zera_socket.h"
#include "configurator/simulation/sim_zephal_devices.h"
#include "platform/archive/archive_object.h"

// The registry belongs to the caller, and the function keeps no state of its own. It registers
// exactly the classes named in its list, so a new device class needs two edits here: the include
// of its header and an entry in the list. A class that gets only the include compiles without
// complaint and stays unregistered by this call.
void register_simulation_classes(platform::archive_class_registry& registry)
{
    // A range-for over a braced list deduces one element type, so every entry must have the same
    // pointer type; an entry that differs stops the build. The entries are addresses of static
    // members, hence never null, and can be dereferenced unchecked. Base classes have entries of
    // their own beside their derived classes, and the order does not follow derivation:
    // SimDALI2_PSRTC_Device comes before SimTavrishDALI24_ControlDevice, whose Serialize it calls.
    for (const platform::CRuntimeClass* cls :
         {&BaseSimulatedDevice::runtime_class, &SimDALIBallast::runtime_class, &SimTavrishBallastDevice::runtime_class,
          &SimDALICircadian::runtime_class, &SimDALIRTC::runtime_class,
          &SimDALITouch::runtime_class, &SimDALITouchBT40New::runtime_class, &SimDALI_ZR_NFCDevice::runtime_class,
          &Sim_ZephalBridge_Device::runtime_class, &SimZephal_BT5_GrpTransmitterDevice::runtime_class,
          &SimZephal_BT5_GrpReceiverDevice::runtime_class,
          &SimDALICWWW::runtime_class, &SimDALIMCDimmer::runtime_class, &SimDALIRGB::runtime_class,
          &SimDALI2Gear::runtime_class, &SimMultiDT8Gear::runtime_class, &sim_dt8_to_dt6_device::runtime_class,
          &SimDALI2Dimmer::runtime_class, &SimCompositeDALI2Dimmer::runtime_class,
          &SimZeraDALISocket::runtime_class, &SimCompositeZeraDALISocket::runtime_class,
          &SimDALI2_0_10V::runtime_class, &sim_dali2_radio::runtime_class, &SimDALI_Jalousie_NVT::runtime_class,
          &SimDALIExpanderMini::runtime_class, &SimDALI_PD2::runtime_class, &SimDT6Vor2Ezir::runtime_class,
          &SimVavezeZazo::runtime_class, &SimDALI_RM8_NVT::runtime_class, &SimDALI2_4vOV16_U_ZI::runtime_class,
          &SimDALI2_4dAZ2_UD::runtime_class,
          &SimBaseDALIDevice::runtime_class, &SimDALIExpander::runtime_class, &sim_dali_rm_device::runtime_class,
          &sim_dali_rtc_device::runtime_class, &SimDALI2_EMGuard_Device::runtime_class,
          &SimDALI_QVAir_Device::runtime_class, &SimAmbient_SensorZT_Device::runtime_class,
          &SimDALI_JT_Device::runtime_class, &SimDUZUDualDALI_device::runtime_class,
          &Sim_DovizaC13Ctrl_Device::runtime_class,
          &SimDALI2RotNfcNvt_Device::runtime_class, &SimDALIRotary::runtime_class,
          &SimDALIRotNfcBtn_Device::runtime_class, &SimDALI2_TouchPanel_Device::runtime_class,
          &SimDALI2_QV_Device::runtime_class, &SimDALI2_Switch_Device::runtime_class,
          &SimDALI_SoftstartDevice::runtime_class, &SimDALI2_PSRTC_Device::runtime_class,
          &SimDALI2_RTC_Sequencer_Device::runtime_class, &SimDALI2Sequencer_device::runtime_class, &SimDALI2_QVW_Device::runtime_class, &SimDALI24BitDevice::runtime_class,
          &SimTavrishDALI24_ControlDevice::runtime_class, &Sim0_10V_DALI2_Device::runtime_class,
          &SimKorrelPushButtons::runtime_class})
        registry.add(*cls);
}
