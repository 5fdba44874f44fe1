#pragma once
// Simulated DALI-1 dimmer with two to four channels, each a gear of its own
// on the bus (short address, groups, initialisation and withdrawn state,
// random address) over shared levels, scenes, DTRs, search address and
// banks: the ballast runs each frame once per channel. Writing to a bank is
// enabled for the device as a whole, and a memory write runs once.
//
// Record: the SimDALIBallast record | uint32 1 | int32 variant | 4 x (uint8
//   short address, bool withdrawn, bool initialising, uint16 groups).

#include <array>

#include "configurator/simulation/sim_dali1_gear.h"

class SimDALIMCDimmer : public SimDALIBallast {
    DALI_DECLARE_SERIAL(SimDALIMCDimmer)
public:
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    // 2 channels for variants 1..4, 3 for 5..9, 4 for 10..14, else none.
    int channel_count() const;

    int32_t variant = 1;
    std::array<uint8_t, 4> channel_short_address{255, 255, 255, 255};
    std::array<bool, 4> channel_withdrawn{};
    std::array<bool, 4> channel_initialise_enabled{};
    std::array<uint16_t, 4> channel_groups{};
};
