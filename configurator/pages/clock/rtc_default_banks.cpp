#include "configurator/pages/clock/rtc_default_banks.h"

#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/simulation/sim_dali1_device.h"

DALI2MemoryBank make_rtc_factory_bank(uint8_t bank, uint32_t version)
{
    // The simulated clock is built from the same factory images, so a clock
    // added offline starts where a new device on the virtual bus starts.
    sim_dali_rtc_device factory(version);
    DALI2MemoryBank image(bank);
    const auto found = factory.banks.find(bank);
    if (found == factory.banks.end()) return image;
    for (size_t c = 0; c < memory_bank_cells; ++c) image[c] = found->second[c];
    return image;
}

void apply_rtc_default_banks(CDALIDevice& device)
{
    auto* settings = device.settings_as<DALIRTC_DeviceSettings_2>();
    if (!settings) return;
    const uint32_t version = static_cast<uint32_t>(device.firmware) << 8 | device.build;
    DALI2MemoryBank& bank0 = settings->get_memory_bank(0);
    bank0 = make_rtc_factory_bank(0, version);
    const unsigned last = bank0[2].value_or(0);
    if (last == 0) return;
    for (unsigned b = 1; b <= last; ++b)
        settings->get_memory_bank(static_cast<uint8_t>(b)) = make_rtc_factory_bank(static_cast<uint8_t>(b), version);
}
