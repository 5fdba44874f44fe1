#pragma once
// The factory bank images of the DALI real-time clock, given to a clock that
// is added offline.

#include <cstdint>

#include "configurator/model/memory_bank.h"

class CDALIDevice;

// The factory image of one bank for a firmware version (firmware word * 256 +
// build byte); a bank the clock does not have gives an empty image.
DALI2MemoryBank make_rtc_factory_bank(uint8_t bank, uint32_t version);

// Replaces the banks of a clock's DALIRTC_DeviceSettings_2 by the factory
// images for its firmware; other devices are left alone.
void apply_rtc_default_banks(CDALIDevice& device);
