#pragma once
// The expander mini: a small DALI-2 bus expander addressed as control gear.
// The standard gear reads and writes, and its settings in bank 2: cells
// 0..8 read (8 kept only on devices with feature 137), 9 and 10 on devices
// with features 138 and 139; cells 3, 5, 6, 7 (and 9, 10 where they exist)
// must all be known for a write, cell 8 goes out when known. Writes send
// every cell the write settings hold.

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

class dali_expander_mini_io : public gear_family::dali2_gear_family_io<DALIExpanderMini_DeviceSettings> {
public:
    dali_expander_mini_io();
    bool needs_read(CDALIDevice&) override { return false; }
};
