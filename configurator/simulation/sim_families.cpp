/*
 * Turns a class name into a freshly built simulated device through a chain of exact,
 * case-sensitive comparisons. The first match constructs the class with those arguments it takes
 * and hands ownership to the caller; a name that matches nothing falls through to null. The same
 * parameter serves as variant, button count or channel choice depending on the class, and classes
 * built without arguments ignore it along with the identification and the firmware.
 */
#include "configurator/simulation/sim_families.h"

#include "configurator/simulation/sim_0_10v_control_device.h"
#include "configurator/simulation/sim_clock_devices.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_em_guard.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_qvw_device.h"
#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/sim_small_devices.h"
#include "configurator/simulation/sim_zephal_devices.h"
#include "configurator/simulation/sim_zera_socket.h"

std::unique_ptr<SimDeviceInterface> make_simulated_family(std::string_view name, int parameter, uint64_t id,
                                                          uint32_t firmware)
{
    // Only the sequencer takes the identification as two halves: 0x0000000500000007 gives low 7
    // and high 5. The other classes that use it get all 64 bits.
    const auto low = static_cast<uint32_t>(id), high = static_cast<uint32_t>(id >> 32);
    // Gear: the colour converter and the relay, blind and single-channel leaves.
    if (name == "sim_dt8_to_dt6_device") return std::make_unique<sim_dt8_to_dt6_device>(id);
    if (name == "SimDALI_RM8_NVT") return std::make_unique<SimDALI_RM8_NVT>(parameter, id);
    if (name == "SimDALI_Jalousie_NVT") return std::make_unique<SimDALI_Jalousie_NVT>(parameter, id);
    if (name == "SimDALI2_0_10V") return std::make_unique<SimDALI2_0_10V>(parameter, id);
    if (name == "SimDT6Vor2Ezir") return std::make_unique<SimDT6Vor2Ezir>();
    if (name == "SimVavezeZazo") return std::make_unique<SimVavezeZazo>();
    if (name == "SimDALI_PD2") return std::make_unique<SimDALI_PD2>(id);
    if (name == "SimDALIExpanderMini") return std::make_unique<SimDALIExpanderMini>(parameter, id);
    if (name == "sim_dali2_radio") return std::make_unique<sim_dali2_radio>(id);
    // The narrowing keeps the low eight bits only, so a parameter of 256 arrives as 0; the two
    // rotary classes below narrow theirs the same way.
    if (name == "SimZeraDALISocket") return std::make_unique<SimZeraDALISocket>(static_cast<uint8_t>(parameter), id);
    // Control devices.
    if (name == "SimDALI2_QV_Device") return std::make_unique<SimDALI2_QV_Device>();
    if (name == "Sim0_10V_DALI2_Device") return std::make_unique<Sim0_10V_DALI2_Device>();
    if (name == "SimDALI2_Switch_Device") return std::make_unique<SimDALI2_Switch_Device>(parameter);
    if (name == "SimDALI_SoftstartDevice") return std::make_unique<SimDALI_SoftstartDevice>();
    if (name == "SimDALI2_PSRTC_Device") return std::make_unique<SimDALI2_PSRTC_Device>();
    if (name == "SimDALI2_RTC_Sequencer_Device")
        return std::make_unique<SimDALI2_RTC_Sequencer_Device>(parameter, low, high);
    if (name == "SimDALI2Sequencer_device") return std::make_unique<SimDALI2Sequencer_device>();
    // The firmware goes on as it came, with 0 and 0xFFFFFFFF not filtered out as they are for the
    // clock at the end.
    if (name == "SimDALI2_QVW_Device") return std::make_unique<SimDALI2_QVW_Device>(parameter, firmware);
    if (name == "SimDALI_QVAir_Device") return std::make_unique<SimDALI_QVAir_Device>();
    if (name == "SimAmbient_SensorZT_Device") return std::make_unique<SimAmbient_SensorZT_Device>();
    if (name == "SimDALI_JT_Device") return std::make_unique<SimDALI_JT_Device>(parameter);
    if (name == "SimDALIRotNfcBtn_Device")
        return std::make_unique<SimDALIRotNfcBtn_Device>(static_cast<uint8_t>(parameter));
    if (name == "SimDALI2_TouchPanel_Device") return std::make_unique<SimDALI2_TouchPanel_Device>();
    if (name == "SimDALIRotary") return std::make_unique<SimDALIRotary>(static_cast<uint8_t>(parameter));
    if (name == "SimDUZUDualDALI_device") return std::make_unique<SimDUZUDualDALI_device>();
    if (name == "SimDALI2_EMGuard_Device") return std::make_unique<SimDALI2_EMGuard_Device>();
    if (name == "Sim_DovizaC13Ctrl_Device") return std::make_unique<Sim_DovizaC13Ctrl_Device>();
    // The parameter turns unsigned here, so a negative one would arrive as a very large number.
    if (name == "Sim_ZephalBridge_Device")
        return std::make_unique<Sim_ZephalBridge_Device>(static_cast<unsigned>(parameter), uint16_t{0});
    if (name == "SimDALI2RotNfcNvt_Device") return std::make_unique<SimDALI2RotNfcNvt_Device>();
    // The ZR NFC multi-controllers, the BT5 group devices and the maker's
    // DALI-1 expander and clock (16-bit frames; a clock without a chosen
    // firmware keeps its class's own).
    if (name == "SimDALI_ZR_NFCDevice") return std::make_unique<SimDALI_ZR_NFCDevice>(id, parameter);
    if (name == "SimZephal_BT5_GrpTransmitterDevice") return std::make_unique<SimZephal_BT5_GrpTransmitterDevice>();
    if (name == "SimZephal_BT5_GrpReceiverDevice") return std::make_unique<SimZephal_BT5_GrpReceiverDevice>();
    if (name == "SimDALIExpander") return std::make_unique<SimDALIExpander>(parameter);
    // The DALI-1 colour gear and multi-channel dimmer (the variant chooses
    // the model, for the dimmer its channel count).
    if (name == "SimDALICWWW") {
        // The constructor takes no variant here, so the field is set afterwards, while the pointer
        // still has the concrete type; returning it converts it to the interface pointer. The two
        // blocks below work alike.
        auto gear = std::make_unique<SimDALICWWW>();
        gear->variant = parameter;
        return gear;
    }
    if (name == "SimDALIRGB") {
        auto gear = std::make_unique<SimDALIRGB>();
        gear->variant = parameter;
        return gear;
    }
    if (name == "SimDALIMCDimmer") {
        auto dimmer = std::make_unique<SimDALIMCDimmer>();
        dimmer->variant = parameter;
        return dimmer;
    }
    // Both 0 and 0xFFFFFFFF count as no firmware chosen; any other value, such as 0x0205, is
    // handed to the constructor.
    if (name == "sim_dali_rtc_device")
        return firmware == 0 || firmware == 0xFFFFFFFFu ? std::make_unique<sim_dali_rtc_device>()
                                                        : std::make_unique<sim_dali_rtc_device>(firmware);
    return nullptr;
}
