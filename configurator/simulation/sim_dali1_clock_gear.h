#pragma once
// Simulated DALI-1 gear of the maker whose configuration lives in six memory
// banks of fixed length: the gear with a circadian light programme and the
// gear with a real-time clock. Both keep no clock of their own: the time
// stamp in bank 3 (locations 15..20: year, month, day, hour, minute,
// second) changes only by writes, and QUERY SCENE LEVEL 0..5 reads it back.
//
// Record (after BaseSimulatedDevice): uint32 version 1 | 6 x (uint32 n |
//   n bytes) | bool write enabled.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/simulation/sim_dali1_gear.h"

// The part both models share; the layout tells them apart.
class sim_fixed_bank_gear : public BaseSimulatedDevice {
public:
    static constexpr uint32_t archive_version = 1;

    struct layout {
        std::array<uint16_t, 6> lengths;
        uint8_t bank5_list_start;  // first list location of bank 5
        int device_type;           // answer to QUERY DEVICE TYPE, -1 none
    };

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    const layout& bank_layout() const { return layout_; }

    std::array<std::vector<uint8_t>, 6> fixed_banks;
    bool write_enabled = false;

protected:
    sim_fixed_bank_gear(const layout& l, bool serial_number);

private:
    int execute(int command, uint32_t data, bool& keep);
    int read_memory_location();
    void write_memory_location(uint8_t value, bool& keep);

    layout layout_;
};

class SimDALICircadian : public sim_fixed_bank_gear {
    DALI_DECLARE_SERIAL(SimDALICircadian)
public:
    static const layout circadian_layout;
    SimDALICircadian();
};

class SimDALIRTC : public sim_fixed_bank_gear {
    DALI_DECLARE_SERIAL(SimDALIRTC)
public:
    static const layout rtc_layout;
    SimDALIRTC();
};
