/*
 * Sends the operating mode held in the settings to the device, then refreshes those settings from
 * what the device reports.
 */
#include "configurator/io/control/operating_mode_io.h"

#include "configurator/io/dali2_device_io.h"
#include "configurator/model/frames.h"
#include "configurator/settings/dali2_control_settings.h"

bool send_settings_operating_mode(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    constexpr unsigned cell = BaseDALI2ControlDeviceSettings::operating_mode_cell;
    if (!settings.has_parameters(cell, 1)) return false;
    const uint8_t mode = settings.get_parameter(cell);
    // DTR0 must be loaded first, as the next frame carries no mode itself: mode 0x80 goes out as
    // C1 30 80.
    device.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, mode, false, false), 3);
    // 0xFB: the device's own address, filled in on the way out.
    device.send_frame_with_retries(dali24_bit_frame(0xFB, 0xFE, 0x18, true, false), 3);
    BaseDALI2DeviceIO::read_control_device_operating_mode(device, settings);
    return true;
}
