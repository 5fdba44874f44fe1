#pragma once
// Simulated DALI-2 colour control gear (device type 8) on its own: the
// DALI-2 gear plus the colour image and its commands (xy, colour
// temperature, RGBWAF), and the maker's tunable-white converter built on it.
// Colour values are stored and reported, never converted; ACTIVATE moves the
// temporary colour into the actual one.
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

using colour_image_t = DALIDataArray<colour_cell::count>;

class SimDALI2Gear;

// The colour handling of device-type-8 gear, shared by the stand-alone colour
// gear and the dimmer channels; they differ only in these rules.
struct colour_rules {
    // Temporary values are taken and colour values reported only for what
    // the colour type features offer.
    bool gated_by_features;
    // ACTIVATE takes a temporary Tc only inside the coolest..warmest limits.
    bool tc_inside_limits;
    // STORE GEAR FEATURES/STATUS sets automatic activation.
    bool stores_gear_features;
    // QUERY ACTUAL LEVEL also loads the report xy.
    bool reports_xy_on_actual_level;
};
inline constexpr colour_rules stand_alone_colour_rules{true, false, false, true};
inline constexpr colour_rules dimmer_colour_rules{false, true, true, false};

namespace sim_colour {
uint16_t value(const colour_image_t& image, size_t first);
void set_value(colour_image_t& image, size_t first, uint16_t v);
inline uint8_t byte(const colour_image_t& image, size_t at) { return image[at].value_or(0); }
void activate(colour_image_t& image, const colour_rules& rules);
// A command after ENABLE DEVICE TYPE 8; the DTRs are the gear's (QUERY COLOUR
// VALUE leaves a 16-bit value in DTR1:DTR0). answer: what the gear gave.
int execute_dt8(colour_image_t& image, const colour_rules& rules, SimDALI2Gear& gear, int command, int answer,
                bool repeated);
// The colour side of a standard command (scenes, power-on and failure
// colours, the report registers); QUERY DEVICE TYPE is the caller's.
int execute_standard(colour_image_t& image, const colour_rules& rules, int command, int answer, bool repeated);
// The images the maker's gear leaves the factory with: tunable white (Tc
// 133..666 mirek), and RGB or RGBW with a colour wheel in the scenes.
colour_image_t tunable_white_image();
colour_image_t rgb_image(bool with_white);
}  // namespace sim_colour

class SimMultiDT8Gear : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimMultiDT8Gear)
public:
    static constexpr uint32_t colour_archive_version = 1;

    explicit SimMultiDT8Gear(uint64_t identification_number = 0);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;

    void activate_colour() { sim_colour::activate(colour_image, stand_alone_colour_rules); }
    uint16_t colour_value(size_t first) const { return sim_colour::value(colour_image, first); }
    void set_colour_value(size_t first, uint16_t v) { sim_colour::set_value(colour_image, first, v); }
    uint8_t colour_byte(size_t at) const { return sim_colour::byte(colour_image, at); }

    colour_image_t colour_image{0};
};

// The maker's tunable-white converter: the colour gear with the converter's
// identity and banks (bank 3 holds its Tc table). Banks 1 to 3 come back to
// their built images on a reset while unlocked.
//
// Record: the SimMultiDT8Gear record | uint32 1.
class sim_dt8_to_dt6_device : public SimMultiDT8Gear {
    DALI_DECLARE_SERIAL(sim_dt8_to_dt6_device)
public:
    static constexpr uint32_t converter_archive_version = 1;

    explicit sim_dt8_to_dt6_device(uint64_t identification_number = 0);

    void Serialize(platform::CArchive& ar) override;
    void reset_memory_bank(uint8_t bank) override;
    void set_article_number(uint32_t article);

private:
    void fill_bank(uint8_t bank);
};
