/*
 * Builds the paths of the touch panel pictures and puts an imported picture in a panel's place.
 * The paths all start from get_tp2_layout_folder, which is asked again at each call, so no state
 * is kept here. An empty path is the failure signal: it passes up through the naming functions
 * until move_imported_tp2_layout turns it into false and a log line.
 */
#include "configurator/io/control/tp2_layout_pictures.h"

#include <system_error>

#include "configurator/model/dali_device.h"
#include "configurator/profile/profile_settings.h"
#include "platform/logging/logger.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

fs::path get_tp2_layout_folder()
{
    const fs::path data = get_program_data_folder();
    if (data.empty()) return {};
    const fs::path folder = data / "tp2_layouts";
    return platform::ensure_private_folder(folder) ? folder : fs::path();
}

bool tp2_ensure_layouts_folder() { return !get_tp2_layout_folder().empty(); }

fs::path tp2_layout_picture_path(int32_t number, bool imported)
{
    const fs::path folder = get_tp2_layout_folder();
    if (folder.empty()) return folder;
    if (imported) return folder / "layout_imported.png";
    if (number == -1) return folder / "layout_pic.png";
    // The cast keeps a minus sign out of the name: an ident_low of 4294967294 arrives as -2 and
    // gives layout_4294967294.png. Number -1 has already left above as layout_pic.png.
    return folder / ("layout_" + std::to_string(static_cast<uint32_t>(number)) + ".png");
}

fs::path get_tp2_imported_layout_path() { return tp2_layout_picture_path(-1, true); }

fs::path get_tp2_layout_picture_path(const CDALIDevice& device)
{
    // An identification number of all ones is the unset value, not a name.
    const bool identified = device.ident_read || device.is_valid(device_valid::ident);
    return tp2_layout_picture_path(identified ? static_cast<int32_t>(device.ident_low) : -1, false);
}

bool move_imported_tp2_layout(const CDALIDevice& device)
{
    const fs::path from = get_tp2_imported_layout_path(), to = get_tp2_layout_picture_path(device);
    if (from.empty() || to.empty()) {
        logging::error("touch panel layout: the data folder is not usable");
        return false;
    }
    std::error_code error;
    fs::rename(from, to, error);  // same folder: an atomic replace
    if (error) {
        logging::error("touch panel layout: {} not moved to {}: {}", from.string(), to.string(), error.message());
        return false;
    }
    return true;
}
