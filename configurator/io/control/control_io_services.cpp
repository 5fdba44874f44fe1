#include "configurator/io/control/control_io_services.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/settings/settings_factory.h"

void install_control_device_io(platform::archive_class_registry& archive)
{
    register_control_family_settings(settings_classes(), archive);
    register_ulvo_archive_classes(archive);
    register_korrel_settings(settings_classes(), archive);

    adapter_service_table& adapters = adapter_services();
    adapters.read_rtc_clock = [](CDALIDevice& device) -> std::optional<clock_reading> {
        if (!find_clock_family(device)) return std::nullopt;
        clock_value time;
        int32_t deviation = 0;
        if (!read_device_clock(device, time, deviation)) return std::nullopt;
        return clock_reading{deviation, time.date, time.status, true};
    };
    adapters.write_rtc_clock = [](CDALIDevice& device, const clock_value& time, int32_t& deviation) {
        return find_clock_family(device) && set_device_clock(device, time, deviation);
    };
    // One cell at once (unlocked and relocked) on control devices; other
    // devices keep whatever served them before.
    adapters.write_bank_cell = [previous = adapters.write_bank_cell](CDALIDevice& device, uint8_t bank, uint8_t cell,
                                                                      uint8_t value) {
        if (device.device_class != device_class::dali2_control_device)
            return previous ? previous(device, bank, cell, value) : false;
        DALI2MemoryBank image(bank);
        image[cell] = value;
        return write_device_bank_cell(device, image, {bank, cell});
    };
}
