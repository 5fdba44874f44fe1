#pragma once
// The firmware catalogue of the offline devices dialog: for twenty families
// or option combinations the models (or hardware generations) a simulated
// device can be and the firmware versions each offers. The catalogue's
// shape (ids, order, how many versions, where "latest" stands) is fixed
// here; the labels and version texts are product data that the device
// catalogue installs, checked against that shape.

#include "configurator/catalogue/offline_devices_model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct firmware_catalogue_row {
    std::wstring label;
    std::int32_t id = 0;  // the variant code (generation in c.g1 .. g10)
    std::vector<std::wstring> versions;  // first: the default choice
};
using firmware_catalogue = std::vector<firmware_catalogue_row>;

enum class firmware_catalogue_id { c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, g1, g2, g3, g4, g5, g6, g7, g8, g9, g10 };
inline constexpr int firmware_catalogue_count = 20;

// One row of a catalogue's shape.
struct catalogue_shape_row {
    std::int32_t id;
    int versions;
    bool latest_first;
    int same_versions_as = -1;  // index of an earlier row with the same list
    int versions_from = -1;     // index of an earlier row holding all of these
};
std::span<const catalogue_shape_row> firmware_catalogue_shape(firmware_catalogue_id id);

// Which model catalogue a family of the dialog's list takes (gear list or
// control-device list); none for the families without one.
std::optional<firmware_catalogue_id> model_catalogue_for(bool control_list, int family);
// The generation catalogue of the one-channel LED dimmer (gear family 1):
// output type, supply, the current or voltage step and the housing as the
// dialog shows them (housing empty when the row is hidden).
std::optional<firmware_catalogue_id> generation_catalogue_for(bool constant_current, bool ac_supply,
                                                              std::wstring_view step, std::wstring_view housing);

// A version text: "latest", or three dot-separated parts of one or two
// digits each, every part at most 255.
bool is_catalogue_version_text(std::wstring_view text);
// Empty when the catalogue fits the shape, else what does not fit.
std::string check_firmware_catalogue(firmware_catalogue_id id, const firmware_catalogue& catalogue);

// The installed catalogues (filled once at start-up by the device
// catalogue, read-only afterwards). A catalogue that does not fit its shape
// is refused and its slot stays empty.
bool install_firmware_catalogue(firmware_catalogue_id id, firmware_catalogue catalogue);
const firmware_catalogue* installed_firmware_catalogue(firmware_catalogue_id id);
void clear_firmware_catalogues();

// The dialog's two lists refilled from a catalogue: every row's label with
// its id; the entry matching the previously shown text (whole text, case
// ignored) is selected, else the first; the versions of the first row with
// the chosen id, again keeping the shown text when present.
struct catalogue_lists {
    std::vector<option_entry> models;
    int model_selected = -1;
    std::int32_t chosen_id = -1;
    std::vector<std::wstring> versions;
    int version_selected = -1;
};
catalogue_lists fill_catalogue_lists(const firmware_catalogue& catalogue, std::wstring_view shown_model,
                                     std::wstring_view shown_version);
