#pragma once
// The scene-set file of the scene configuration dialog: 16 DALI scenes with
// their arc power levels and, for one colour mode, their colours, as the XML
// document "dali-scenes-set".
//
//   <dali-scenes-set type="act|rgbwaf|tc|xy">
//     <scene number="0..15">level<scene-tc color-temp="Kelvin"/></scene> ...
//
// Colour temperatures are Kelvin in the file and everywhere else the same
// slider value (10049 - mirek; 10000 = none). Values read from a file are
// range-checked: one out of range leaves the scene's value as it was.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct scene_set {
    static constexpr int scenes = 16;
    static constexpr int mask = 255;
    static constexpr int no_tc = 10000;     // the Tc slider's right end
    static constexpr int no_xy = 1000;      // thousandths
    static constexpr int tc_base = 10049;   // slider value = tc_base - mirek
    static constexpr int no_tc_kelvin = 20408;

    std::array<int, scenes> level, red, green, blue, white, amber, free, tc, x, y;
    scene_set();
};

// Colour modes, the tab order of the dialog.
enum class scene_mode { level_only = 0, rgbwaf = 1, tc = 2, xy = 3 };

// Kelvin of a slider value (0 for the unreachable 10049) and back; none
// for a temperature outside 100..20408 K.
int scene_tc_to_kelvin(int tc);
std::optional<int> scene_kelvin_to_tc(long kelvin);

std::string write_scene_set(const scene_set& set, scene_mode mode);
bool save_scene_set(const std::filesystem::path& path, const scene_set& set, scene_mode mode);

struct scene_set_import {
    scene_mode mode = scene_mode::level_only;
    scene_set values;  // the whole set after the file's scenes were applied
};
// Applies a file to a copy of `current`: its levels and the tables of its
// mode. None when the text is no scene-set document ("Error opening scenes
// file!"). A missing "type" is taken from the scenes' colour elements.
std::optional<scene_set_import> read_scene_set(const std::string& xml, const scene_set& current);
std::optional<scene_set_import> load_scene_set(const std::filesystem::path& path, const scene_set& current);
