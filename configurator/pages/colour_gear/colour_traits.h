#pragma once
// The traits of each family on the shared DALI-1 gear page and its read
// and write (dali1_gear_core.h): the settings class, the validity bits of
// its parameter block, where the values live, the colour a scene or level
// holds (columns of 16-bit values, Traits::colour_mask for MASK), how the
// gear reports a stored colour and how a colour is set before a STORE, the
// family's further read and write steps, and the page's texts.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/colour_gear/dali1_gear_core.h"
#include "configurator/pages/colour_gear/dt7/dt7_settings.h"
#include "configurator/pages/colour_gear/rgb_settings.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_settings.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/pages/device_types/xy_device_settings.h"

class CDALIDevice;

// The text of one colour value in an edit and the value of an entry (none:
// the entry is no value of the column): channel levels up to maximum (a
// larger whole number is the maximum), or
// colour temperatures shown in kelvin and kept in mirek.
namespace dali1_colour_entry {
QString text(uint16_t value, uint16_t mask, bool kelvin);
std::optional<uint16_t> value(const QString& text, uint16_t mask, uint16_t maximum, bool kelvin);
// Scenes in whole percent: the level shown as "%.0f" of its percent, and
// the level of an entry (at most 19 characters count; empty 0; anything
// after the number MASK; the percent limited to 0..100 on the DALI curve).
QString whole_percent_text(uint8_t level);
uint8_t whole_percent_level(const std::wstring& entry);
}  // namespace dali1_colour_entry

// Levels kept under their plain names.
template <class Settings>
struct plain_level_fields {
    template <class S> static auto& groups(S& s) { return s.groups; }
    template <class S> static auto& min_level(S& s) { return s.min_level; }
    template <class S> static auto& max_level(S& s) { return s.max_level; }
    template <class S> static auto& fade_time(S& s) { return s.fade_time; }
    template <class S> static auto& fade_rate(S& s) { return s.fade_rate; }
    // Whether the gear keeps a SYSTEM FAILURE LEVEL the page reads.
    static bool reads_system_failure(const CDALIDevice&) { return true; }
};

// ---- colour gear in RGBWAF mode ----

template <class Settings>
struct rgbwaf_traits : plain_level_fields<Settings> {
    using settings = Settings;
    static constexpr size_t columns = Settings::channel_count;
    static constexpr uint16_t colour_mask = 255;
    static constexpr uint16_t colour_max = 254;
    static constexpr gear_block_bits bits = Settings::gear_bits;
    // Gear features, colour status, colour type, RGBWAF control, assigned colours.
    static constexpr uint32_t extra_bits = 1u << 9 | 1u << 10 | 1u << 11 | 1u << 19 | 1u << 20;
    // A scene is unknown (level and every colour byte 255) until its level
    // query answers.
    static constexpr bool unknown_scene_before_query = true;
    // The group mask is 0 until its query answers: a read whose groups did
    // not answer keeps no mask of an earlier one in the settings saved and
    // exported.
    static constexpr bool zeroes_groups_before_query = true;
    using colour = std::array<uint16_t, columns>;

    template <class S> static auto& scene_level(S& s, size_t n) { return s.scenes[n].level; }
    template <class S> static auto& power_on_level(S& s) { return s.power_on.level; }
    template <class S> static auto& system_failure_level(S& s) { return s.system_failure.level; }
    static colour to_colour(const typename Settings::entry& e)
    {
        colour c{};
        for (size_t i = 0; i < columns; ++i) c[i] = e.colour[i];
        return c;
    }
    static void from_colour(typename Settings::entry& e, const colour& c)
    {
        for (size_t i = 0; i < columns; ++i) e.colour[i] = static_cast<uint8_t>(c[i]);
    }
    static colour scene_colour(const Settings& s, size_t n) { return to_colour(s.scenes[n]); }
    static void set_scene_colour(Settings& s, size_t n, const colour& c) { from_colour(s.scenes[n], c); }
    static colour power_on_colour(const Settings& s) { return to_colour(s.power_on); }
    static void set_power_on_colour(Settings& s, const colour& c) { from_colour(s.power_on, c); }
    static colour system_failure_colour(const Settings& s) { return to_colour(s.system_failure); }
    static void set_system_failure_colour(Settings& s, const colour& c) { from_colour(s.system_failure, c); }

    static QString colour_text(uint16_t v) { return dali1_colour_entry::text(v, colour_mask, false); }
    static std::optional<uint16_t> colour_value(const QString& t)
    {
        return dali1_colour_entry::value(t, colour_mask, colour_max, false);
    }
    // A scene's colour: the colour type (MASK: the scene holds no colour),
    // then each channel after type RGBWAF; each query with attempts tries.
    static std::optional<colour> scene_colour_query(CDALIDevice& device, unsigned attempts);
    // The colour stored with the power-on or system-failure level or the
    // actual level just asked: only a reported RGBWAF colour (type 128)
    // counts; MASK or no answer is no colour read.
    static std::optional<colour> read_stored_colour(CDALIDevice& device);
    static std::optional<colour> query_stored_colour(CDALIDevice& device) { return read_stored_colour(device); }
    static bool set_temporary(CDALIDevice& device, const colour& c);
    // The actual channel levels the gear reports, red in bits 0..7, green
    // 8..15, blue 16..23, white 24..31 (after QUERY ACTUAL LEVEL when asked
    // first).
    static std::optional<uint32_t> query_actual_colour(CDALIDevice& device, bool actual_level_first);
    // After the fades: gear features, colour status, RGBWAF control and the
    // assigned colours.
    static void read_extras(CDALIDevice& device, Settings& s, const dali1_gear_core::progress_step& step);
    static bool writes_max_min(const Settings&) { return true; }
    static bool write_extras(CDALIDevice&, const Settings&, const Settings&, const dali1_gear_core::progress_step&)
    {
        return true;
    }
};

struct rgb_traits : rgbwaf_traits<DALIRGB_DeviceSettings> {
    using base = rgbwaf_traits<DALIRGB_DeviceSettings>;
    // Besides the shared ones: the actual red, green and blue levels.
    static constexpr uint32_t extra_bits = base::extra_bits | 1u << 12 | 1u << 13 | 1u << 14;
    // A gear silent to QUERY ACTUAL LEVEL, MAX, MIN, POWER ON, SYSTEM
    // FAILURE LEVEL or QUERY FADE ends the read as failed after that
    // query's attempts; a scene that does not answer only ends the scenes.
    static constexpr bool ends_read_without_answer = true;
    // A scene's colour: the colour type asked once (MASK: the scene holds
    // no colour), then red, green and blue once each after type RGBWAF.
    static std::optional<colour> query_scene_colour(CDALIDevice& device, uint8_t)
    {
        return scene_colour_query(device, 1);
    }
    // DTR0 red, DTR1 green, DTR2 blue, SET TEMPORARY RGB DIMLEVEL, ACTIVATE.
    static bool set_temporary_rgb_and_activate(CDALIDevice& device, const colour& c);
    static bool set_temporary(CDALIDevice& device, const colour& c) { return set_temporary_rgb_and_activate(device, c); }
    // The power-on and system-failure colours: a whole number 0..255 (255
    // MASK); anything else is MASK.
    static uint16_t level_colour_value(const QString& text);
    using miss_t = std::function<void(const wchar_t*)>;
    // Right after the actual level: the colour type (bit 11), then the
    // actual red, green and blue the gear reports with that level (bits
    // 12..14, all three or none).
    static void read_after_actual_level(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step,
                                        const miss_t& miss);
    static std::optional<uint32_t> query_actual_rgb(CDALIDevice& device, bool actual_level_first)
    {
        return query_actual_colour(device, actual_level_first);
    }
    static constexpr int page_kind = 17;
    static constexpr int template_id = 222;
    static constexpr int read_steps = 250;
    static constexpr int write_steps = 103;
    static constexpr const char* object_name = "rgb_page";
    static constexpr std::array<const char*, 3> column_heads{"R", "G", "B"};
    static constexpr const char* colour_caption = "Farbe RGB";
    static constexpr const char* actual_caption = "Actual RGB:";
    // The power-on and system-failure colours are shown as held even when
    // their level did not answer; their edits are then disabled.
    static constexpr bool shows_unread_level_colours = true;
    // The maker's scene colours, scene 0 to 15: red through blue to green
    // and back to red.
    static constexpr std::array<std::array<uint8_t, 3>, 16> default_scene_colours{{
        {211, 0, 42}, {169, 0, 84}, {127, 0, 127}, {84, 0, 169}, {42, 0, 211}, {0, 0, 254}, {0, 50, 203}, {0, 101, 152},
        {0, 152, 101}, {0, 203, 50}, {0, 254, 0}, {50, 203, 0}, {101, 152, 0}, {152, 101, 0}, {203, 50, 0}, {254, 0, 0},
    }};
};

struct rgbw_traits : rgbwaf_traits<DALIRGBW_DeviceSettings> {
    using base = rgbwaf_traits<DALIRGBW_DeviceSettings>;
    // Besides the shared ones: the actual red, green, blue and white levels.
    static constexpr uint32_t extra_bits = base::extra_bits | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 15;
    // As with RGB gear: silence to QUERY ACTUAL LEVEL, MAX, MIN, POWER ON,
    // SYSTEM FAILURE LEVEL or QUERY FADE ends the read as failed.
    static constexpr bool ends_read_without_answer = true;
    // The power-on and system-failure colours are shown as held even when
    // their level is not known; their edits are then disabled.
    static constexpr bool shows_unread_level_colours = true;
    // A scene's colour: the colour type, then red, green, blue and white,
    // each query with three attempts.
    static std::optional<colour> query_scene_colour(CDALIDevice& device, uint8_t)
    {
        return scene_colour_query(device, gear_bus::default_attempts);
    }
    // The power-on and system-failure levels count as read when their
    // colour does not: that colour is then MASK in all four channels.
    static constexpr bool keeps_level_without_colour = true;
    static constexpr bool masks_level_colour_without_report = true;
    // The power-on and system-failure colours: a whole number 0..255 (255
    // MASK); anything else is MASK.
    static uint16_t level_colour_value(const QString& text);
    using miss_t = std::function<void(const wchar_t*)>;
    // Right after the actual level, and only when it answered: the colour
    // the gear reports with it (type 128, then red, green, blue and white).
    // Read, it is the actual colour (colour type 128, bits 11..15); not
    // read, bits 11..15 clear.
    static constexpr bool colour_only_after_actual_level = true;
    static void read_after_actual_level(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step,
                                        const miss_t& miss);
    static constexpr int page_kind = 18;
    static constexpr int template_id = 223;
    static constexpr int read_steps = 305;
    static constexpr int write_steps = 175;
    static constexpr const char* object_name = "rgbw_page";
    static constexpr std::array<const char*, 4> column_heads{"R", "G", "B", "W"};
    static constexpr const char* colour_caption = "Farbe RGBW";
    static constexpr const char* actual_caption = "Actual RGBW:";
    // The maker's scene colours (red, green, blue, white), scene 0 to 15.
    static constexpr std::array<std::array<uint8_t, 4>, 16> default_scene_colours{{
        {0, 0, 0, 254}, {84, 42, 0, 127}, {127, 63, 0, 63}, {170, 73, 0, 12}, {210, 44, 0, 0}, {254, 0, 0, 0},
        {220, 0, 26, 0}, {182, 0, 71, 0}, {0, 0, 254, 0}, {0, 20, 235, 0}, {0, 70, 180, 0}, {0, 120, 120, 15},
        {0, 250, 10, 0}, {0, 254, 0, 0}, {70, 170, 0, 0}, {112, 112, 0, 30},
    }};
};

// ---- tunable white ----

struct cwww_traits : plain_level_fields<DALICWWW_DeviceSettings> {
    using settings = DALICWWW_DeviceSettings;
    static constexpr size_t columns = 1;
    static constexpr uint16_t colour_mask = 0xFFFF;
    static constexpr gear_block_bits bits = settings::gear_bits;
    // Tc limits, calibration offered, the maker's feature bytes and bank 4,
    // gear features, colour status, the reported colour type, actual Tc.
    static constexpr uint32_t extra_bits =
        1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 15 | 1u << 16;
    // A scene without colour is taken out of the scene before its level is
    // stored; a scene that could not be stored leaves the levels and fades
    // unwritten, the Tc limits and bank 4 still go.
    static constexpr bool removes_masked_scene_first = true;
    static constexpr bool writes_extras_after_failed_scene = true;
    // A query with three attempts that stays unanswered (a scene level,
    // the colour reported with it or with a level, the actual level, MAX,
    // MIN, the power-on or system-failure level, the fades) ends the read
    // there; what was read until then still counts.
    static constexpr bool ends_read_at_silent_query = true;
    // The group mask is 0 until its query answers.
    static constexpr bool zeroes_groups_before_query = true;
    // A skipped read keeps the colours the settings hold; the Tc limits not
    // known become the widest (coolest 1, warmest 0xFFFF mirek), and gear
    // whose device types were never asked counts as device type 8 alone.
    static constexpr bool keeps_colours_on_skip = true;
    static void fill_on_skip(CDALIDevice& device, settings& s);
    static bool has_placeholder_limits(const settings& s);
    // The maker's variant of the gear by its type id (0..5); gear of the
    // calibrating variant calibrates its outputs on command.
    static int device_variant(int type);
    static constexpr int calibrating_variant = 3;
    // Whether the gear keeps the transmit-mode cells 10..12 of bank 4.
    static bool transmit_cells_offered(const CDALIDevice& device);
    // Whether the read feature bytes offer one of the maker's options of
    // bank 4 (f1 bit 4, f2 bit 0 or 1): only then go cells 3, 8..12.
    static bool feature_options_offered(const settings& known);
    static constexpr int page_kind = 16;
    static constexpr int template_id = 247;
    static constexpr int read_steps = 110;
    static constexpr int write_steps = 47;
    static constexpr const char* object_name = "tunable_white_page";
    static constexpr std::array<const char*, 1> column_heads{"K"};
    static constexpr const char* colour_caption = "Farbtemperatur [K]";
    using colour = std::array<uint16_t, 1>;

    template <class S> static auto& scene_level(S& s, size_t n) { return s.scenes[n].level; }
    template <class S> static auto& power_on_level(S& s) { return s.power_on_level; }
    template <class S> static auto& system_failure_level(S& s) { return s.system_failure_level; }
    static colour scene_colour(const settings& s, size_t n) { return {s.scenes[n].colour_temperature}; }
    static void set_scene_colour(settings& s, size_t n, const colour& c) { s.scenes[n].colour_temperature = c[0]; }
    static colour power_on_colour(const settings& s) { return {s.power_on_tc}; }
    static void set_power_on_colour(settings& s, const colour& c) { s.power_on_tc = c[0]; }
    static colour system_failure_colour(const settings& s) { return {s.system_failure_tc}; }
    static void set_system_failure_colour(settings& s, const colour& c) { s.system_failure_tc = c[0]; }

    static QString colour_text(uint16_t v) { return dali1_colour_entry::text(v, colour_mask, true); }
    static std::optional<uint16_t> colour_value(const QString& t)
    {
        return dali1_colour_entry::value(t, colour_mask, 0xFFFE, true);
    }
    static std::optional<colour> query_stored_colour(CDALIDevice& device);
    // DTR1, DTR0 and SET TEMPORARY COLOUR TEMPERATURE; three attempts each
    // before a scene store, one before a level store.
    static bool set_temporary(CDALIDevice& device, const colour& c, unsigned attempts = gear_bus::default_attempts);
    // Before a scene store DTR0 takes the low byte ahead of DTR1 as well as
    // ahead of the command: from the DTR1 frame on the gear holds the whole
    // scene colour, whatever DTR0 held before. Three attempts each.
    static bool set_scene_temporary(CDALIDevice& device, const colour& c);
    // The STORE THE DTR frames of the levels and fades go out once (the
    // scene frames keep three attempts).
    static constexpr unsigned level_store_attempts = 1;
    using miss_t = std::function<void(const wchar_t*)>;
    // Right after the actual level: the colour type the gear reports (one
    // attempt, bit 15), then the actual colour temperature (bit 16; 0 is no
    // colour temperature and misses).
    static void read_after_actual_level(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step,
                                        const miss_t& miss);
    // After the fades: the Tc limits (physical coolest, physical warmest,
    // coolest, warmest; each that answers is kept, bit 9 only when all
    // four did), the maker's feature bytes (bank 3) and options (bank 4),
    // the calibration of the calibrating variant, then gear features/status
    // and colour status (one attempt each).
    static void read_extras(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step,
                            const miss_t& miss);
    // The calibrating variant's status read, asked by the read of this
    // thread right after the calibration options and before the gear
    // features/status and colour status queries; unset: none.
    static inline thread_local std::function<void(CDALIDevice&)> read_calibration_status;
    static bool writes_max_min(const settings&) { return true; }
    // The four Tc limits, when they were read, then the maker's options of
    // bank 4, when it was read and the feature bytes offer options (the
    // calibrating variant's cells 4 and 7 always).
    static bool write_extras(CDALIDevice& device, const settings& values, const settings& known,
                             const dali1_gear_core::progress_step& step);
    static bool write_tc_limits(CDALIDevice& device, const settings& values, const dali1_gear_core::progress_step& step);
    // One limit (0 coolest, 1 warmest, 2 physical coolest, 3 physical
    // warmest): DTR2 the index, DTR1 the high byte, STORE COLOUR
    // TEMPERATURE LIMIT with DTR0 the low byte; false when a send failed.
    static bool write_colour_temperature_limit(CDALIDevice& device, uint8_t index, uint16_t mirek);
    // QUERY COLOUR VALUE for the actual colour temperature (selector 2), in
    // mirek; none when the gear did not answer.
    static std::optional<uint16_t> read_actual_colour_temperature(CDALIDevice& device);
};

// ---- xy gear ----

struct xy_traits : plain_level_fields<DALIXY_DeviceSettings> {
    using settings = DALIXY_DeviceSettings;
    static constexpr size_t columns = 2;
    static constexpr uint16_t colour_mask = 0xFFFF;
    static constexpr gear_block_bits bits = settings::gear_bits;
    // White-control data, gear features, colour status, colour type,
    // primaries and their count. The maker's feature bytes (bit 9) are read
    // only while they are not known.
    static constexpr uint32_t extra_bits = 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 15;
    // The read misses a value when the actual level does not answer; the
    // power-on and system-failure levels count without a reported colour.
    static constexpr bool requires_actual_level = true;
    static constexpr bool keeps_level_without_colour = true;
    // A query with three attempts that stays unanswered (the actual level,
    // colour type, MAX, MIN, the power-on or system-failure level, the
    // fades, gear features/status, colour status, the number of primaries)
    // ends the read there; what was read until then still counts. The
    // single queries (scenes and the colours reported) do not end it.
    static constexpr bool ends_read_at_silent_query = true;
    // The group mask is 0 until its query answers.
    static constexpr bool zeroes_groups_before_query = true;
    // The scene queries, the 16-bit colour values (QUERY COLOUR VALUE and
    // QUERY CONTENT DTR0), the scene stores and the STORE THE DTR frames
    // of the levels and fades go out once; the actual level, colour type,
    // level queries, features, status, primaries' count and dim levels
    // and the temporary colour keep three attempts.
    static constexpr unsigned scene_query_attempts = 1;
    static constexpr unsigned store_attempts = 1;
    static constexpr unsigned colour_value_attempts = 1;
    // A scene is unknown (255, MASK) until its level query answers.
    static constexpr bool unknown_scene_before_query = true;
    // The maker's white gear: the White Control tab and bank 9.
    static constexpr int white_gear_type = 343;
    static constexpr int page_kind = 28;
    static constexpr int template_id = 299;
    static constexpr int read_steps = 250;
    static constexpr int write_steps = 103;
    static constexpr const char* object_name = "xy_page";
    static constexpr std::array<const char*, 2> column_heads{"X", "Y"};
    static constexpr const char* colour_caption = "Farbe XY";
    using colour = std::array<uint16_t, 2>;

    template <class S> static auto& scene_level(S& s, size_t n) { return s.scene_levels[n]; }
    template <class S> static auto& power_on_level(S& s) { return s.power_on_level; }
    template <class S> static auto& system_failure_level(S& s) { return s.system_failure_level; }
    static colour scene_colour(const settings& s, size_t n);
    static void set_scene_colour(settings& s, size_t n, const colour& c);
    static colour power_on_colour(const settings& s);
    static void set_power_on_colour(settings& s, const colour& c);
    static colour system_failure_colour(const settings& s);
    static void set_system_failure_colour(settings& s, const colour& c);

    // value / 65536 with three decimals; "0.3127" gives 20493.
    static QString colour_text(uint16_t v);
    static std::optional<uint16_t> colour_value(const QString& t);
    // The colour the gear reports after a level query: report x (224) and
    // report y (225); none when either does not answer.
    static std::optional<colour> query_stored_colour(CDALIDevice& device);
    // A scene's colour: as above, but a scene the gear is not in (level
    // 255) may report no x; it then holds no colour.
    static std::optional<colour> query_scene_colour(CDALIDevice& device, uint8_t level);
    static bool set_temporary(CDALIDevice& device, const colour& c);
    // The maker's feature bytes (bank 3 cells 7..11), while they are not known.
    static void read_before_block(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step);
    using miss_t = std::function<void(const wchar_t*)>;
    // Right after the actual level: the colour type the gear reports.
    static void read_after_actual_level(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step,
                                        const miss_t& miss);
    // The white-control data (bank 9 cells 3..13) of gear
    // whose feature bytes say it has them, gear features and colour status,
    // and the primaries the gear reports (six at most, whatever count it
    // gives; each primary read on its own).
    static void read_extras(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step);
    static bool writes_max_min(const settings&) { return true; }
    // The white-control data of the maker's white gear into bank 9, when
    // it was read.
    static bool write_extras(CDALIDevice& device, const settings& values, const settings& known,
                             const dali1_gear_core::progress_step& step);
    // Bank 9 cells 3..13: the white mode, then intensity and the white area
    // as little-endian pairs.
    static constexpr uint8_t white_bank = 9, white_first_cell = 3, white_cells = 11;
};

// ---- gear without colour ----

template <class Settings>
struct no_colour_traits : plain_level_fields<Settings> {
    using settings = Settings;
    static constexpr gear_block_bits bits = Settings::gear_bits;
    static constexpr size_t columns = 0;
    static constexpr uint16_t colour_mask = 0;
    using colour = std::array<uint16_t, 0>;
    static constexpr std::array<const char*, 0> column_heads{};
    static constexpr const char* colour_caption = "";
    static QString colour_text(uint16_t) { return {}; }
    static std::optional<uint16_t> colour_value(const QString&) { return uint16_t{0}; }
    template <class S> static auto& scene_level(S& s, size_t n) { return s.scene_levels[n]; }
    template <class S> static auto& power_on_level(S& s) { return s.power_on_level; }
    template <class S> static auto& system_failure_level(S& s) { return s.system_failure_level; }
    static colour scene_colour(const Settings&, size_t) { return {}; }
    static void set_scene_colour(Settings&, size_t, const colour&) {}
    static colour power_on_colour(const Settings&) { return {}; }
    static void set_power_on_colour(Settings&, const colour&) {}
    static colour system_failure_colour(const Settings&) { return {}; }
    static void set_system_failure_colour(Settings&, const colour&) {}
    static std::optional<colour> query_stored_colour(CDALIDevice&) { return colour{}; }
    static bool set_temporary(CDALIDevice&, const colour&) { return true; }
};

// The 0-10 V LED interface's general tab.
struct led_0_10_traits : no_colour_traits<DALI0_10LEDeviceSettings> {
    // The page reads and writes tab by tab: the shared block is its general
    // tab, without the actual level (the page shows none); the converter
    // values of device type 5 are a tab of their own (read_dt5, write_dt5).
    static constexpr uint32_t extra_bits = 0;
    static constexpr bool reads_actual_level = false;
    // Each scene is asked once; each scene store or removal and each STORE
    // THE DTR of a level or fade goes out once (the configuration commands
    // twice, as a pair, by the frame layer).
    static constexpr unsigned scene_query_attempts = 1;
    static constexpr unsigned store_attempts = 1;
    static constexpr int page_kind = 20;
    static constexpr int template_id = 258;
    static constexpr int read_steps = 36;
    static constexpr int write_steps = 22;
    static constexpr const char* object_name = "led_0_10_page";
    static void read_extras(CDALIDevice&, settings&, const dali1_gear_core::progress_step&) {}
    static bool writes_max_min(const settings&) { return true; }
    static bool write_extras(CDALIDevice&, const settings&, const settings&, const dali1_gear_core::progress_step&)
    {
        return true;
    }
    // The product's feature word (bank 3 cells 7 and 8, low byte first)
    // into features under bit 10; false (features 0, the bit cleared) when
    // the bank did not answer.
    static bool read_feature_word(CDALIDevice& device, settings& s);
    // The converter values of device type 5: the range (the maker's
    // customised range first, where the product has it), the converter
    // status, the dimming curve, the converter features, the failure status
    // and the physical minimum, each under its bit. False when none of
    // range, curve and physical minimum answered although one was asked
    // without answer.
    static bool read_dt5(CDALIDevice& device, settings& s, const dali1_gear_core::progress_step& step);
    // The range (where range_choice holds and the range chosen is not the
    // maker's customised one; leaving the customised range clears its bit
    // in the maker's cell first), the dimming curve and the physical
    // minimum, each where known holds it as read. Each send is checked:
    // false at the first the device did not take.
    static bool write_dt5(CDALIDevice& device, const settings& values, const settings& known, bool range_choice,
                          const dali1_gear_core::progress_step& step);
    // The product variant of the interface by its type code (0 for codes of
    // no variant).
    static int product_part(int type);
    // The same for the codes the product table lists; none for the others.
    static std::optional<int> listed_part(int type);
    // The firmware-dependent controls (0 the extension, 1 the choice of
    // 0-10 V or 1-10 V, 2 inverted PWM, 3 the system-failure level): the
    // parts that have the control, each with the least firmware version it
    // needs (major << 16 | minor << 8 | sub-version; 0 any known version).
    // A part not listed lacks the control.
    static const std::vector<std::pair<int, uint32_t>>& control_min_versions(int control);
    // Whether the interface takes the choice between 0-10 V and 1-10 V.
    static bool range_choice_supported(const CDALIDevice& device);
    // Only some products keep the system-failure level.
    static bool system_failure_supported(const CDALIDevice& device);
    static bool reads_system_failure(const CDALIDevice& device) { return system_failure_supported(device); }
    // STORE THE DTR AS SYSTEM FAILURE LEVEL goes only to an interface that
    // keeps the level, whatever level the settings carry from a file.
    static bool writes_system_failure(const CDALIDevice& device) { return system_failure_supported(device); }
    // Whether the interface's firmware has the maker's extension, and the
    // inverted PWM output among it.
    static bool extension_supported(const CDALIDevice& device);
    static bool invert_pwm_supported(const CDALIDevice& device);
    // The maker's extension byte (bank 4 cell 3; bit 5 the customised
    // output range): read, and written with the bank unlocked and locked
    // again, true when the cell reads back the value. Each frame is one
    // progress step.
    static constexpr uint8_t extension_bank = 4, extension_cell = 3, customised_range_bit = 0x20;
    static std::optional<uint8_t> read_ext_byte(CDALIDevice& device, const dali1_gear_core::progress_step& step = {});
    static bool write_ext_byte(CDALIDevice& device, uint8_t value, const dali1_gear_core::progress_step& step = {});
};

// The switching gear (device type 7). Its page reads and writes tab by tab
// (dt7/dt7_steps.h); the shared block steps are not used for it, so its
// own steps here do nothing.
struct dt7_traits : no_colour_traits<DALIDT7_DeviceSettings> {
    static constexpr uint32_t extra_bits = 0;
    static constexpr int page_kind = 22;
    static constexpr int template_id = 270;
    static constexpr int read_steps = 36;
    static constexpr int write_steps = 22;
    static constexpr const char* object_name = "dt7_page";
    static void read_extras(CDALIDevice&, settings&, const dali1_gear_core::progress_step&) {}
    static bool writes_max_min(const settings& known) { return known.thresholds_supported(); }
    static bool write_extras(CDALIDevice&, const settings&, const settings&, const dali1_gear_core::progress_step&)
    {
        return true;
    }
};

// ---- conversions the pages show ----
namespace colour_text {
// Kelvin of a mirek value by integer division, 0 giving 0; none for MASK.
std::optional<unsigned> kelvin_of_mirek(uint16_t mirek);
// Mirek of a kelvin entry, 0 giving 0: 1..15 K (which would not fit 16
// bits) are refused, as is anything that is not a whole number.
std::optional<uint16_t> mirek_of_kelvin_text(const std::wstring& text);
}  // namespace colour_text
