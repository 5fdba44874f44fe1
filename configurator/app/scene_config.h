#pragma once
// What the scene configuration dialog decides and sends, apart from its Qt
// view: the scene set and view switches that outlive the dialog, the
// destination address, the texts and readings of the edit rows, the frames
// of a store and of the live preview, and the transfers to and from the gear
// of one bus.
//
// The transfers run on a worker under the bus's I/O token (the caller takes
// it); every frame's result is checked, so that a store that did not reach
// the bus is never reported as written.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "configurator/app/scene_set.h"
#include "configurator/model/frames.h"
#include "configurator/ui/colour_utilities.h"

class CDALIDevice;
class ProgressTrackerInterface;

// The scene set and the switches of the dialog, kept while the program runs.
struct scene_config_memory {
    scene_set scenes;
    uint8_t last_destination = 0xFF;  // the address selector's form
    int selected_scene = 0;
    bool preview_on = false;
    bool with_units = false;  // percent and Kelvin instead of raw values
};
scene_config_memory& scene_config_remembered();

// The destination of reads, stores and the preview, from the selector's
// address byte: bit 7 clear a short address (2a + 1), 0x80..0x9F a group,
// anything else broadcast.
struct scene_destination {
    enum kind_t { broadcast, group, short_address };
    kind_t kind = broadcast;
    int number = 0;

    static scene_destination from_selector_byte(uint8_t byte);
    // The direct-arc-power form; a command frame sets bit 0.
    uint8_t arc_byte() const;
    uint8_t command_byte() const { return static_cast<uint8_t>(arc_byte() | 1); }
    bool is_short_address() const { return kind == short_address; }
};

// One scene's values (see scene_set for the units).
struct scene_values {
    int level = scene_set::mask;
    int red = scene_set::mask, green = scene_set::mask, blue = scene_set::mask;
    int white = scene_set::mask, amber = scene_set::mask, free = scene_set::mask;
    int tc = scene_set::no_tc;
    int x = scene_set::no_xy, y = scene_set::no_xy;
    bool operator==(const scene_values&) const = default;
};
scene_values scene_values_of(const scene_set& set, int scene);
// The level and the values of the mode go into the set.
void put_scene_values(scene_set& set, int scene, const scene_values& values, scene_mode mode);

// ---- the edit rows ----
// Level: percent on the arc power curve (255 "MASK") or the raw value.
std::wstring scene_level_text(int level, bool units);
// A colour channel: "MASK" for 255 and percent of 254 with units, raw else.
std::wstring scene_channel_text(int value, bool units);
// Tc slider value: "MASK" for no colour temperature, Kelvin or mirek.
std::wstring scene_tc_text(int tc, bool units);
// x or y in thousandths as a compact decimal.
std::wstring scene_xy_text(int thousandths);
// What the user typed, as a value of the table (the mask when unreadable).
int read_scene_level(const std::wstring& text, bool units);
int read_scene_channel(const std::wstring& text, bool units);
int read_scene_tc(const std::wstring& text, bool units);
int read_scene_xy(const std::wstring& text);

// Conversions of the colour temperature and the chromaticity words.
inline int scene_tc_to_mirek(int tc) { return scene_set::tc_base - tc; }
int scene_mirek_to_tc(int mirek);  // 0xFFFF: no colour temperature
int scene_word_to_thousandths(uint16_t word);  // 0xFFFF: no coordinate
uint16_t scene_thousandths_to_word(int thousandths);

// The swatch colour of a scene (COLORREF: red in the low byte); none for a
// scene without colour in the mode.
std::optional<uint32_t> scene_swatch_colour(scene_mode mode, const scene_values& values);

// ---- frames ----
// INITIALISE (all gear; sent twice) and TERMINATE around every transfer.
dali16_bit_frame scene_initialise_frame();
dali16_bit_frame scene_terminate_frame();
// The frames that store one scene at the destination.
std::vector<dali16_bit_frame> scene_store_frames(scene_mode mode, int scene, const scene_values& values,
                                                 const scene_destination& destination);
// The frames of a live preview; empty when the scene has nothing to show.
std::vector<dali16_bit_frame> scene_preview_frames(scene_mode mode, const scene_values& values,
                                                   const scene_destination& destination);

// ---- transfers (worker thread, bus token held by the caller) ----
// True when every frame reached the bus (an answer, "OK" or no answer for
// frames that want none). A user abort is passed on.
bool send_scene_frames(CDALIDevice& network, const std::vector<dali16_bit_frame>& frames);

// One scene of the gear at the short address: the level and the mode's
// colour (MASK values for a scene without colour). Nothing when the level
// or the colour was not read. Without INITIALISE/TERMINATE.
std::optional<scene_values> query_scene(CDALIDevice& network, int scene, uint8_t short_address, scene_mode mode);

struct scene_transfer_progress {
    ProgressTrackerInterface* tracker = nullptr;
    std::stop_token stop;
};
// Reads one scene (INITIALISE ... TERMINATE).
std::optional<scene_values> read_gear_scene(CDALIDevice& network, int scene, uint8_t short_address, scene_mode mode);
// Reads all 16 scenes; nothing unless every scene was read.
std::optional<std::vector<scene_values>> read_gear_scenes(CDALIDevice& network, uint8_t short_address,
                                                          scene_mode mode, const scene_transfer_progress& progress);
// Stores the scenes (number, values) at the destination; false when any
// frame failed or a stop was requested before the last scene.
bool store_gear_scenes(CDALIDevice& network, const scene_destination& destination, scene_mode mode,
                       const std::vector<std::pair<int, scene_values>>& scenes,
                       const scene_transfer_progress& progress);

