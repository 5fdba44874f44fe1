#pragma once
// Simulated DALI-1 ballasts with colour control (device type 8): the
// tunable-white gear with its colour temperature registers and the RGBWAF
// gear with six channel levels. Both take their colour commands only in the
// frame after ENABLE DEVICE TYPE 8, and the scene, power-on and
// system-failure colours follow the ballast's level commands.
//
// Record of SimDALICWWW: the SimDALIBallast record | uint32 1 | int32
//   variant | bool write enable copy | 5 x int32 bank lengths | bool device
//   type 8 enabled | uint16 Tc, temporary Tc | 16 x uint8 scene levels |
//   16 x uint16 scene Tc | uint16 power-on Tc, failure Tc, coolest, physical
//   coolest, warmest, physical warmest.
// Record of SimDALIRGB: the SimDALIBallast record | uint32 1 | int32 variant
//   | bool write enable copy | 5 x int32 bank lengths | bool device type 8
//   enabled | report, temporary colour (8 bytes each) | 16 x uint8 scene
//   levels | 16 x 8 bytes scene colours | actual, power-on, failure colour.

#include <array>
#include <cstdint>

#include "configurator/simulation/sim_dali1_gear.h"

// What the DALI-1 colour gear share: the device-type-8 enable of one frame,
// the write-enable copy and the saved model data.
class SimDALIColourBallast : public SimDALIBallast {
public:
    static constexpr uint32_t colour_archive_version = 1;

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;

    int32_t variant = 0;
    bool write_enable_copy = false;
    std::array<int32_t, 5> bank_lengths{};
    bool dt8_enabled = false;
    std::array<uint8_t, 16> scene_level_copy{};

protected:
    SimDALIColourBallast();
    // The colour part of one command; `base` is the ballast's answer (-2 for
    // none). Returns the answer of the frame.
    virtual int execute_colour_command(int command, int base) = 0;
    // Whether a device-type prefix of 8 on the frame keeps device type 8
    // enabled for the next frame.
    virtual bool prefix_keeps_dt8() const { return false; }
    // The common head of the record after the ballast's; throws for a newer
    // version. `variant_limit`: a stored variant at or above it is not taken.
    void serialize_colour_head(platform::CArchive& ar, int32_t variant_limit);
};

class SimDALICWWW : public SimDALIColourBallast {
    DALI_DECLARE_SERIAL(SimDALICWWW)
public:
    static constexpr int32_t variant_count = 12;

    SimDALICWWW();
    void Serialize(platform::CArchive& ar) override;

    uint16_t colour_temperature = 0xFFFF;
    uint16_t temporary_colour_temperature = 0xFFFF;
    std::array<uint16_t, 16> scene_colour_temperature{};
    uint16_t power_on_colour_temperature = 0xFFFF;
    uint16_t system_failure_colour_temperature = 0xFFFF;
    uint16_t tc_coolest = 153;
    uint16_t tc_physical_coolest = 153;
    uint16_t tc_warmest = 370;
    uint16_t tc_physical_warmest = 370;

protected:
    int execute_colour_command(int command, int base) override;
    bool prefix_keeps_dt8() const override { return true; }
};

class SimDALIRGB : public SimDALIColourBallast {
    DALI_DECLARE_SERIAL(SimDALIRGB)
public:
    static constexpr int32_t variant_count = 10;
    // R, G, B, W, A and F levels, then two bytes that are only carried along.
    using colour_value = std::array<uint8_t, 8>;

    SimDALIRGB();
    void Serialize(platform::CArchive& ar) override;

    colour_value report_colour{};
    colour_value temporary_colour{};
    std::array<colour_value, 16> scene_colour{};
    colour_value actual_colour{};
    colour_value power_on_colour{};
    colour_value system_failure_colour{};

protected:
    int execute_colour_command(int command, int base) override;
};
