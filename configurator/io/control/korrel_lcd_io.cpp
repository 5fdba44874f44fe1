/*
 * Moves the settings of an LCD control device to and from its parameter tables. A read asks for
 * the firmware version, then fills table 0 and two entry ranges of each room table in the settings
 * the device holds. A write sends the leading entries of table 0 and the same room ranges from the
 * settings passed in. The shared Korrel helpers do the frame traffic.
 */
#include "configurator/io/control/korrel_lcd_io.h"

#include <memory>

#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_device.h"

namespace {

struct entry_range {
    uint8_t first;
    int32_t count;
};
constexpr entry_range room_ranges[] = {{korrel_lcd::low_first, korrel_lcd::low_count},
                                       {korrel_lcd::high_first, korrel_lcd::high_count}};

}  // namespace

int DALI_LCDDeviceIO::get_read_specific_step_count(CDALIDevice& device)
{
    return korrel_lcd::read_steps + (device.ident_read ? 0 : korrel_lcd::identification_steps);
}

int DALI_LCDDeviceIO::get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings&)
{
    return get_read_specific_step_count(device) + korrel_lcd::write_extra_steps;
}

// The count of -1 makes the helper ask the device for its entry count, which the table then keeps.
// A user abort is caught separately so that it ends the whole operation instead of turning into
// io_not_supported.
io_results_t DALI_LCDDeviceIO::read_table_0(CDALIDevice& device, DALI_LCD_DeviceSettings& settings)
{
    try {
        return read_korrel_parameter_table(device, settings.table(0), 0, -1) ? io_success : io_not_supported;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_not_supported;
    }
}

io_results_t DALI_LCDDeviceIO::read_device_specific(CDALIDevice& device)
{
    // The pages may drop the object meanwhile; a copy of the owner keeps it.
    const std::shared_ptr<BaseDeviceSettings> held = device.settings;
    auto* settings = dynamic_cast<DALI_LCD_DeviceSettings*>(held.get());
    if (!settings) return io_wrong_settings;
    // The version query acts as a gate: without an answer no table is asked for.
    if (!read_korrel_firmware_version(device)) return io_not_supported;
    // A table that does not answer leaves its entries without value; the
    // other tables are read all the same, and the result tells that a part
    // is missing.
    bool every = read_table_0(device, *settings) == io_success;
    // The read stands left of &&, so a range that failed earlier doesn't keep later ones from
    // being read.
    for (int n = korrel_lcd::first_room_table; n <= korrel_lcd::last_room_table; ++n)
        for (const entry_range& r : room_ranges)
            every = read_korrel_parameter_table(device, settings->table(n), r.first, r.count) && every;
    return every ? io_success : io_partial;
}

io_results_t DALI_LCDDeviceIO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& base)
{
    auto* settings = dynamic_cast<DALI_LCD_DeviceSettings*>(&base);
    if (!settings) return io_wrong_settings;
    try {
        // Unlike in reading, the first range that fails ends the write, and later tables are not
        // sent. A range without present cells sends nothing and counts as success.
        if (!write_korrel_parameter_table(device, settings->table(0), 0, korrel_lcd::general_write_count))
            return io_command_failed;
        for (int n = korrel_lcd::first_room_table; n <= korrel_lcd::last_room_table; ++n)
            for (const entry_range& r : room_ranges)
                if (!write_korrel_parameter_table(device, settings->table(n), r.first, r.count))
                    return io_command_failed;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_wrong_settings;
    }
    return io_success;
}
