/*
 * Keeps two copies of a settings object's calibration bank, one as loaded and one to edit, and
 * merges the edits back when the adapter is destroyed. load(), directly or through
 * read_from_device(), has to come before set_value, which throws without a working image, while
 * get_value then just gives 0. The settings pointer is borrowed and used again in the destructor,
 * so the settings object must outlive the adapter.
 */
#include "configurator/pages/led_driver/calibration_memory_bank_adapter.h"

#include <stdexcept>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

using namespace led_calibration_cells;

uint16_t calibration_value_at(const base_memory_bank& image, uint8_t location)
{
    // The high byte sits one cell further on, so the last usable location is memory_bank_cells -
    // 2.
    if (location + 1u >= memory_bank_cells) return 0;
    // Cells 0x10 and 0x27 give 0x2710, that is 10000.
    return static_cast<uint16_t>(image.cells[location].value_or(0) | image.cells[location + 1u].value_or(0) << 8);
}

calibration_memory_bank_adapter::calibration_memory_bank_adapter(BaseDeviceSettings* s)
    : settings(s), settings_class(device_settings_adapter(s).settings_class)
{
}

calibration_memory_bank_adapter::~calibration_memory_bank_adapter()
{
    if (!working) return;
    base_memory_bank* bank = get_bank();
    if (!bank) return;
    // Comparing with the reference, not with the bank, leaves a cell alone that was changed in the
    // settings after load() but not edited here.
    for (size_t c = 0; c < memory_bank_cells; ++c)
        if (working->cells[c].has_value() && working->cells[c] != reference.cells[c]) bank->cells[c] = working->cells[c];
    working.reset();
}

base_memory_bank* calibration_memory_bank_adapter::get_bank() const
{
    if (auto* pd = dynamic_cast<DALI2_PD_DeviceSettings*>(settings); pd && pd->has_bank(pd_bank))
        return &pd->banks.at(pd_bank);
    if (auto* dimmer = dynamic_cast<DALI2DimmerDeviceSettings*>(settings); dimmer && dimmer->bank9)
        return dimmer->bank9.get();
    return nullptr;
}

void calibration_memory_bank_adapter::load()
{
    const base_memory_bank* bank = get_bank();
    if (!bank) return;
    reference = DALI2MemoryBank(bank->bank_number());
    reference.cells = bank->cells;
    // A second load overwrites the image in place: references from working_image() stay valid, but
    // edits not yet merged are lost.
    if (!working) working.emplace();
    working->id = reference.id;
    working->cells = reference.cells;
    loaded = true;
}

bool calibration_memory_bank_adapter::read_from_device(CDALIDevice& device)
{
    bool read = false;
    if (dynamic_cast<DALI2DimmerDeviceSettings*>(settings)) {
        read = DALI2LedDimmersIO::read_calibration_data(device);
    } else if (dynamic_cast<DALI2_PD_DeviceSettings*>(settings)) {
        // A device that holds settings of another class throws; the run that
        // asked for the read ends on it as a failure, with the reason logged.
        read = dali_pd2_io::read_calibration_bank(device);
    } else {
        return false;
    }
    if (read) load();
    return read;
}

DALI2LEDCalibrationBank& calibration_memory_bank_adapter::working_image()
{
    if (!working) throw std::runtime_error(calibration_bank_missing);
    return *working;
}

uint16_t calibration_memory_bank_adapter::get_value(uint8_t value, unsigned channel) const
{
    if (channel >= channels || !working) return 0;
    return calibration_value_at(*working, location(value, channel));
}

void calibration_memory_bank_adapter::set_value(uint8_t value, unsigned channel, uint16_t v)
{
    if (channel >= channels) return;
    working_image().put_u16_le(location(value, channel), v);
}
