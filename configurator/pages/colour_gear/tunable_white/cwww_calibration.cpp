#include "configurator/pages/colour_gear/tunable_white/cwww_calibration.h"

#include <string>

#include "configurator/bus/bus_interface.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/sending/device_send.h"

namespace cwww_calibration {

namespace {

constexpr uint16_t terminate = 0xA100;
constexpr uint8_t command_bank = 4, command_cell = 5;
constexpr uint8_t status_bank = 3, first_status_cell = 11, running_cell = 14;

// Ends the initialise state when the scope ends, whatever ended it.
class terminate_guard {
public:
    explicit terminate_guard(CDALIDevice& device) : device_(device) {}
    ~terminate_guard()
    {
        try {
            device_.send_frame_with_retries(dali16_bit_frame(terminate, false), 3);
        } catch (...) {
        }
    }
    terminate_guard(const terminate_guard&) = delete;
    terminate_guard& operator=(const terminate_guard&) = delete;

private:
    CDALIDevice& device_;
};

}  // namespace

bool send_calibration_command(CDALIDevice& device, uint8_t command)
{
    if (device.short_address >= 64) return false;
    // The gear takes the calibration command in its initialise state:
    // INITIALISE, the write of bank 4 cell 5, then TERMINATE on every path.
    // The addressed form: the data byte names this gear alone rather than
    // all gear on the line. With data 0, where TERMINATE does not reach the
    // line, all gear would stay in initialisation for fifteen minutes, open
    // to addressing commands meant for others (see initialise_one_gear).
    terminate_guard guard(device);
    try {
        device.send_frame_with_retries(addressing_frames::initialise_one_gear(device.short_address), 3);
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return false;
    }
    DALIMemoryBank image(command_bank);
    image[command_cell] = command;
    return dali_utilities::DALI::write_memory_bank_range(device, image, command_cell, 1, true);
}

status read_calibration_status(CDALIDevice& device)
{
    DALIMemoryBank image(status_bank);
    if (!read_device_memory_bank_ranges_clipped(device, image, {status_bank, first_status_cell, 4}))
        return unknown_status;
    return status{image[first_status_cell].value_or(0), image[running_cell].value_or(0)};
}

std::wstring button_text(const status& s)
{
    return s.step != 0 && s.running != 0 ? page_text(560, L"Stop Calibration") : page_text(559, L"Start Calibration");
}

std::wstring status_text(const std::optional<status>& s)
{
    // Before any status was read nothing runs that this program started.
    if (!s || s->step == 0 || s->running == 0) return page_text(558, L"Not running");
    if (s->step < 0) return L"-";
    if (s->step == 1) return L"Ch1: " + page_text(578, L"Waiting");
    std::wstring step = page_text(557, L"Step %d");
    if (const size_t at = step.find(L"%d"); at != std::wstring::npos) step.replace(at, 2, std::to_wstring(s->step));
    return L"Ch1: " + step;
}

}  // namespace cwww_calibration
