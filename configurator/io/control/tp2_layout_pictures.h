#pragma once
// The touch panel's layout pictures: "tp2_layouts" in the program's data
// folder of the user (owner-only), "layout_imported.png" for the picture
// that came with imported settings, "layout_<identification number>.png"
// per panel ("layout_pic.png" for a panel without one).

#include <cstdint>
#include <filesystem>

class CDALIDevice;

// Empty when the folder cannot be made private to the user.
std::filesystem::path get_tp2_layout_folder();
// Makes the folder when it is missing; true when it is there afterwards.
bool tp2_ensure_layouts_folder();
// The one naming rule: "layout_imported.png" when imported, else
// "layout_pic.png" for number -1, else "layout_<number>.png" with the number
// as an unsigned 32-bit decimal. Empty when the folder cannot be had.
std::filesystem::path tp2_layout_picture_path(int32_t number, bool imported);
std::filesystem::path get_tp2_imported_layout_path();
std::filesystem::path get_tp2_layout_picture_path(const CDALIDevice& device);
// Moves the imported picture onto the panel's, replacing it. False, with a
// log line, when there is none or it could not be moved.
bool move_imported_tp2_layout(const CDALIDevice& device);
