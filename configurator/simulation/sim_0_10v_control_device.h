#pragma once
// The simulated DALI-2 0-10 V control device: a maker's 24-bit control
// device whose state lies in its banks. Bank 0 names the device (last
// location 0xA6, last bank 3, firmware 3.0, hardware 6.0, the production
// date of today, variant byte 0xAB in cell 0x8C); bank 3 holds its
// defaults: commands to broadcast with fade time 1, sent on change and
// every 5 s, the 1 %-100 % input function switching off below 1 V, and
// level 0 and 106 mV as the actual values.
//
// Record: the 24-bit device's record | uint32 1 (the maker's level) |
// uint32 1 (this class). A newer word refuses the record; banks the file
// does not list keep their defaults.

#include <cstddef>
#include <cstdint>

#include "configurator/simulation/sim_dali24_device.h"

class Sim0_10V_DALI2_Device : public SimTavrishDALI24_ControlDevice {
    DALI_DECLARE_SERIAL(Sim0_10V_DALI2_Device)
public:
    static constexpr uint8_t variant_byte = 0xAB;
    Sim0_10V_DALI2_Device();
    void Serialize(platform::CArchive& ar) override;
};
