#pragma once
// The automatic calibration of the maker's self-calibrating tunable-white
// gear: the command that starts or stops a calibration run (bank 4 cell 5)
// and the status the gear reports (bank 3 cells 11 and 14). Both run on a
// worker that holds the bus's I/O token.

#include <cstdint>
#include <optional>
#include <string>

class CDALIDevice;

namespace cwww_calibration {

inline constexpr uint8_t start = 2, stop = 3;

// The run's status: the step (cell 11: 0 not running, 1 waiting, 2 and on
// the step) and whether it runs (cell 14); absent cells count as 0.
struct status {
    int step = 0;
    int running = 0;
    bool operator==(const status&) const = default;
};

// Puts the gear alone into its initialise state (INITIALISE to its own
// short address, never to all gear), writes the command into bank 4 cell 5
// and ends the initialise state with TERMINATE on every way out, a failed
// write or an abort included. False, and nothing sent, for a gear without
// a short address; false when a frame failed.
bool send_calibration_command(CDALIDevice& device, uint8_t command);
// What a status read gives when the cells do not answer: -1 for both, an
// unknown status ("-"), with which the button offers to stop a run that
// may go on.
inline constexpr status unknown_status{-1, -1};
// Bank 3 cells 11..14; unknown_status when the cells do not answer.
status read_calibration_status(CDALIDevice& device);
// The status text and the button's text.
std::wstring button_text(const status& s);
std::wstring status_text(const std::optional<status>& s);

}  // namespace cwww_calibration
