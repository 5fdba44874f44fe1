#pragma once
// Devices of the DALI-1 0-10 V LED interface types whose network files still
// hold the older settings (or the plain DALI-1 gear settings) get DALI-2
// 0-10 V settings when the file is read. register_zero_ten_conversions()
// adds both conversions to the loader's converter registry.

void register_zero_ten_conversions();
