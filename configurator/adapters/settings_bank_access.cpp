#include "configurator/adapters/settings_bank_access.h"

// The bank-map classes register with the settings library; until their
// family is known no settings object classifies as 3, 11 or 12.
DALI2MemoryBank* map_bank_of(BaseDeviceSettings&, int32_t, uint8_t, bool) { return nullptr; }
