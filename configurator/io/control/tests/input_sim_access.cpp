/*
 * Builds simulated bus devices and hands each to the caller as an owning SimDeviceInterface
 * pointer, with its short address already set. The last function goes the other way, from that
 * interface back to the concrete clock gear, to reach its memory.
 */
#include "configurator/io/control/tests/input_sim_access.h"

#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_zephal_devices.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"

std::unique_ptr<SimDeviceInterface> make_sim_rot_nfc_nvt(uint8_t short_address)
{
    auto device = std::make_unique<SimDALI2RotNfcNvt_Device>();
    device->set_short_address(short_address);
    return device;
}

std::unique_ptr<SimDeviceInterface> make_sim_rot_nfc_button(uint8_t short_address, uint8_t buttons)
{
    auto device = std::make_unique<SimDALIRotNfcBtn_Device>(buttons);
    device->set_short_address(short_address);
    return device;
}

std::unique_ptr<SimDeviceInterface> make_sim_zephal_group(uint8_t short_address, bool receiver)
{
    // Typed as the shared base because the branches create different classes; the address is then
    // set once for both.
    std::unique_ptr<SimDALI24BitDevice> device;
    if (receiver)
        device = std::make_unique<SimZephal_BT5_GrpReceiverDevice>();
    else
        device = std::make_unique<SimZephal_BT5_GrpTransmitterDevice>();
    device->set_short_address(short_address);
    return device;
}

std::unique_ptr<SimDeviceInterface> make_sim_zephal_bridge(uint8_t short_address)
{
    auto device = std::make_unique<Sim_ZephalBridge_Device>(0, 0);
    device->set_short_address(short_address);
    return device;
}

std::unique_ptr<SimDeviceInterface> make_sim_rtc_gear(uint8_t short_address)
{
    auto device = std::make_unique<SimDALIRTC>();
    device->short_address = short_address;
    return device;
}

std::vector<uint8_t>& sim_rtc_bank(SimDeviceInterface& device, unsigned bank)
{
    // The reference cast throws std::bad_cast for a device of another type. The result refers to
    // the bank itself, so writes through it alter the device's data.
    return dynamic_cast<SimDALIRTC&>(device).fixed_banks.at(bank);
}
