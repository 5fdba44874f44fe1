// The memory-bank tool's bus tasks and its grid's rules.

#include "configurator/sending/bank_tool.h"

#include <cwctype>

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t own_address = 0xFB;

// A task's result from what it threw: an abort goes on to the caller, a
// failed send gives its code, anything else a plain failure.
template <class F>
auto task_result(F&& task) -> decltype(task())
{
    try {
        return task();
    } catch (const DALIOperationAborted&) {
        // This handler must stand before the catch-all, or an abort would come back as a plain
        // failure and the caller would carry on.
        throw;
    } catch (const DCException& e) {
        return e.code;
    } catch (...) {
        return bank_task_failed;
    }
}

}  // namespace

int32_t read_bank_task(const device_ptr& device, base_memory_bank& image, bool quiet_mode)
{
    if (!device) return bank_task_failed;
    return task_result([&]() -> int32_t {
        // Both holders are declared outside the if, so quiet mode lasts until the read is over and
        // ends on a return as well as on an exception.
        std::shared_ptr<void> session;
        std::unique_ptr<quiet_mode_guard> quiet;
        if (quiet_mode) {
            if (const auto& open = send_hooks().open_device_io_session) {
                session = open(device, true);
            } else if (CDALINetwork* network = device->get_owning_network()) {
                // Without the session helpers the network's own quiet mode
                // still keeps the other devices off the bus.
                auto shared = std::dynamic_pointer_cast<CDALINetwork>(network->shared_from_this());
                quiet = std::make_unique<quiet_mode_guard>(shared, 255);
            }
        }
        bank_read_result result;
        // The empty list asks for the whole bank: cell 0 is read first and its value gives the
        // last cell, so 0x1A leads to reads of cells 1 to 26. The start cell 0xFF marks the
        // pointer as unknown, which forces bank and cell to be set before the first read. The
        // image changes only if the whole read succeeds.
        read_memory_bank_cells(result, *device, image, own_address, {},
                               device->device_class == device_class::dali2_control_device, {0xFF, 0xFF});
        return result.success ? bank_task_done : bank_task_failed;
    });
}

std::optional<uint32_t> mem_bank_grid_model::text_colour(int row, int column) const
{
    // Row and column share one key, so row 2, column 3 is looked up as 0x00020003.
    const auto it = highlights_.find(cell_key(row, column));
    if (it == highlights_.end()) return std::nullopt;
    return it->second.text_colour;
}

int mem_bank_grid_model::font_weight(int row, int column) const
{
    const auto it = highlights_.find(cell_key(row, column));
    return it == highlights_.end() ? normal_weight : it->second.font_weight;
}

bool mem_bank_grid_model::clear_highlights()
{
    highlights_.clear();
    // True even when nothing was highlighted, so the caller repaints either way.
    return true;
}

bool mem_bank_grid_model::can_edit(int row, int column, const std::wstring& cell_text)
{
    if (cell_text.empty()) return false;
    // With text in them, row 0, column 4 and row 1, column 0 can be edited, but row 0, column 3
    // cannot.
    return !(row == 0 && column >= 0 && column <= 3);
}

mem_bank_grid_model::key_action mem_bank_grid_model::on_char(wchar_t c)
{
    // Both letter cases count as digits; 'g' falls through to the default handling.
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (hex) return key_action::edit_with_digit;
    if (c == L' ') return key_action::grid_edit;
    return key_action::default_handling;
}

std::optional<mem_bank_grid_model::editor_state> mem_bank_grid_model::begin_edit(int parent_answer,
                                                                                 const std::wstring& text)
{
    // Only the answer 1 refuses; any other value opens the editor.
    if (parent_answer == 1) return std::nullopt;
    editor_state state;
    state.text.reserve(text.size());
    for (wchar_t c : text) state.text.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
    // The caret counts characters, so "a5" becomes "A5" with the caret at 2.
    state.caret = state.text.size();
    return state;
}
