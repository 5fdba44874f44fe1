#pragma once
// The banks and instance images that the DALI-2 settings classes keep in
// their maps, as the adapters reach them.

#include <cstdint>

class BaseDeviceSettings;
class DALI2MemoryBank;

// Classes 3, 11 and 12: bank 0, bank 1 or the map's bank (made empty with
// create). Null when the settings hold no such bank; may throw.
DALI2MemoryBank* map_bank_of(BaseDeviceSettings& settings, int32_t settings_class, uint8_t number, bool create);
