#pragma once
// Simulated DALI-2 colour control gear (device type 8) on its own: the
// DALI-2 gear plus the colour image and its commands (xy, colour
// temperature, RGBWAF). Colour values are stored and reported, never
// converted; ACTIVATE moves the temporary colour into the actual one.
//
// Record: the SimDALI2Gear record | uint32 1 | colour image
//   (DALIDataArray<364>).

#include "configurator/model/data_array.h"
#include "configurator/simulation/sim_dali2_gear.h"

// Cells of the colour image; 16-bit values are two cells, low byte first.
// Temporary, report and actual values follow each other (slot 0, 1, 2).
namespace colour_cell {
inline constexpr size_t x = 0, y = 6, tc = 12, tc_coolest = 18, tc_warmest = 20, tc_physical_coolest = 22,
                        tc_physical_warmest = 24, primary = 26, rgbwaf = 98, rgbwaf_control = 116,
                        assigned_colour = 119, temporary_type = 125, report_type = 126, scene_type = 127,
                        scene_values = 143, power_on_type = 335, failure_type = 348, gear_features = 361,
                        colour_status = 362, type_features = 363;
inline constexpr size_t count = 364;
inline constexpr size_t slot_temporary = 0, slot_report = 1, slot_actual = 2;
}  // namespace colour_cell

// Colour types of the temporary, report, scene and stored colours.
namespace colour_type {
inline constexpr uint8_t xy = 16, tc = 32, primary_n = 64, rgbwaf = 128, none = 255;
}

class SimMultiDT8Gear : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimMultiDT8Gear)
public:
    static constexpr uint32_t colour_archive_version = 1;

    explicit SimMultiDT8Gear(uint64_t identification_number = 0);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    void activate_colour();
    uint16_t colour_value(size_t first) const;
    void set_colour_value(size_t first, uint16_t v);
    uint8_t colour_byte(size_t at) const { return colour_image[at].value_or(0); }

    DALIDataArray<colour_cell::count> colour_image{0};

private:
    int execute_dt8(int command, int answer, bool repeated);
    int execute_standard_colour(int command, int answer, bool repeated);
    // Copies the values of one colour type between a stored block (scene,
    // power-on, failure: 12 cells) and a slot (temporary, report, actual).
    void block_to_slot(uint8_t type, size_t block, size_t slot);
    void slot_to_block(uint8_t type, size_t slot, size_t block);
    int rgbwaf_channels() const { return colour_byte(colour_cell::type_features) >> 5; }
};
