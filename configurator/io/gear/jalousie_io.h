#pragma once
// DALI-2 blinds controllers: the standard status and actual-level reads,
// and in bank 2 three single settings (cells 3..5) and four movement
// sequences of seven cells (from 10, 17, 24, 31), of which cells 0, 2, 3
// and 4 (flags, command, time) are read and written. Writes send every one
// of those cells the write settings hold.

#include <chrono>
#include <vector>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class dali2_jalousie_io : public gear_family::dali2_gear_family_io<DALI2_Jalousie_DeviceSettings> {
public:
    dali2_jalousie_io();
    bool needs_read(CDALIDevice& device) override;
};

// The 19 cells of bank 2 the family reads and writes, ascending (the
// blinds pages use the same list).
std::vector<bank_location> jalousie_sequence_cells();
// The present parameters become the values a reset brings back.
bool store_jalousie_parameters_as_defaults(CDALIDevice& device,
                                           std::chrono::milliseconds wait = std::chrono::milliseconds(400));
