#pragma once
// The scene-set file of a gear's settings: the 16 scene levels and, for
// colour gear, each scene's colour, in the XML file with the root element
// "dali-scenes-set":
//
//   <dali-scenes-set type="xy|tc|rgbwaf|act">        type optional
//     <scene number="n">level<scene-xy color-x=".." color-y=".."/></scene>
//     <scene number="n">level<scene-tc color-temp="mirek"/></scene>
//     <scene number="n">level<scene-rgbwaf red=".." green=".." blue=".."
//            white=".." amber=".." free=".."/></scene>
//
// "color-temp" is the colour temperature in mirek, as the gear keeps it, in
// files written and read here. A file comes from outside: every number must
// lie in its range (levels and colour bytes 0..255, mirek 1..65534,
// coordinates 0 up to below 1), otherwise that value is not taken; a file
// without "type" is accepted. Numbers are written and read in the C locale.

#include <filesystem>

class BaseDeviceSettings;

// Writes the scenes of the settings; false when the settings hold no scenes
// or the file could not be written.
bool export_scene_set(const std::filesystem::path& path, BaseDeviceSettings* settings);
// Loads a scene set into the settings; false, and the settings unchanged,
// when they hold no scenes, the file does not parse or its root is not
// "dali-scenes-set".
bool import_scene_set(const std::filesystem::path& path, BaseDeviceSettings* settings);

// The names of the scene configuration's Import and Export commands.
inline bool write_scene_set_file(const std::filesystem::path& path, BaseDeviceSettings* settings)
{
    return export_scene_set(path, settings);
}
inline bool read_scene_set_file(const std::filesystem::path& path, BaseDeviceSettings* settings)
{
    return import_scene_set(path, settings);
}
