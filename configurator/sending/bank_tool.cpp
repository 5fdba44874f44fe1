// The memory-bank tool's bus tasks and its grid's rules.

#include "configurator/sending/bank_tool.h"

#include <cwctype>

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t own_address = 0xFB;
constexpr uint8_t first_manufacturer_cell = 0x80;
constexpr uint8_t last_bank_cell = 0xFE;

// The frames of the bank-0 write in the target's frame width.
struct bank0_writer {
    CDALINetwork& network;
    bool dali24;
    uint8_t command_address;  // command form (selector bit set)
    uint8_t arc_address;

    void send(const base_dali_frame& frame) { network.send_frame_with_retries(frame, 3); }

    void dtr0(uint8_t value)
    {
        if (dali24)
            send(dali24_bit_frame(0xC1, 0x30, value, false, false));
        else
            send(dali16_bit_frame(0xA3, value, false));
    }
    void enable_write_memory()
    {
        if (dali24)
            send(dali24_bit_frame(0x15, command_address, false));
        else
            send(dali16_enable_write_memory_frame(arc_address));
    }
    void write_memory_location(uint8_t value)
    {
        if (dali24)
            send(dali24_bit_frame(0xC1, 0x20, value, false, false));
        else
            send(dali16_bit_frame(0xC7, value, false));
    }
    void pointer(uint8_t bank, uint8_t cell)
    {
        if (dali24) {
            send(dali24_bit_frame(0xC7, bank, cell, false, false));
            return;
        }
        send(dali16_bit_frame(0xC3, bank, false));
        send(dali16_bit_frame(0xA3, cell, false));
    }
};

// A task's result from what it threw: an abort goes on to the caller, a
// failed send gives its code, anything else a plain failure.
template <class F>
auto task_result(F&& task) -> decltype(task())
{
    try {
        return task();
    } catch (const DALIOperationAborted&) {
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
        read_memory_bank_cells(result, *device, image, own_address, {},
                               device->device_class == device_class::dali2_control_device, {0xFF, 0xFF});
        return result.success ? bank_task_done : bank_task_failed;
    });
}

std::optional<int32_t> write_bank0_task(CDALINetwork& network, int target_kind, int address_mode, int address,
                                        const base_memory_bank& edited, base_memory_bank& stored)
{
    return task_result([&]() -> std::optional<int32_t> {
        const bool dali24 = target_kind == bank_target_control_device;
        bank0_writer w{network, dali24, dali_command_address_byte(address_mode, address),
                       dali_arc_address_byte(address_mode, address)};

        int operating_mode;
        try {
            if (dali24)
                operating_mode = network.send_frame_with_retries(dali24_bit_frame(0x3E, w.command_address, true), 3);
            else
                operating_mode = network.send_frame_with_retries(dali16_bit_frame(w.command_address, 0x9E, true), 3);
        } catch (const DCException&) {
            return std::nullopt;
        }
        if (operating_mode < 0) return std::nullopt;

        const auto& unlock = send_hooks().unlock_bank0_manufacturer_area;
        if (!unlock || !unlock(network, dali24, address_mode, address)) return std::nullopt;

        const auto mode = static_cast<uint8_t>(operating_mode);
        // Lock bank 0 again and give the device back its operating mode.
        auto relock = [&] {
            w.pointer(0, 2);
            w.enable_write_memory();
            w.write_memory_location(0xFF);
            if (dali24) {
                w.dtr0(mode);
                w.send(dali24_bit_frame(0x18, w.command_address, false));
            } else {
                dali16_bit_frame set_mode(w.command_address, 0x23, false);
                set_mode.dtr = mode;
                w.send(set_mode);
            }
        };
        try {
            bool pointer_set = false;
            for (unsigned cell = first_manufacturer_cell; cell <= last_bank_cell; ++cell) {
                const optional_byte value = edited[cell];
                if (!value) {
                    pointer_set = false;  // a gap: the pointer moves on only with a write
                    continue;
                }
                if (!pointer_set) {
                    w.dtr0(static_cast<uint8_t>(cell));
                    w.enable_write_memory();
                    pointer_set = true;
                }
                w.write_memory_location(value.value());
            }
        } catch (...) {
            // An unlocked bank must not stay open, whatever ended the writes.
            try {
                relock();
            } catch (...) {
                logging::error("bank 0 could not be locked again");
            }
            throw;
        }
        relock();
        stored = edited;
        return bank_task_done;
    });
}

std::optional<uint32_t> mem_bank_grid_model::text_colour(int row, int column) const
{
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
    return true;
}

bool mem_bank_grid_model::can_edit(int row, int column, const std::wstring& cell_text)
{
    if (cell_text.empty()) return false;
    return !(row == 0 && column >= 0 && column <= 3);
}

mem_bank_grid_model::key_action mem_bank_grid_model::on_char(wchar_t c)
{
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (hex) return key_action::edit_with_digit;
    if (c == L' ') return key_action::grid_edit;
    return key_action::default_handling;
}

std::optional<mem_bank_grid_model::editor_state> mem_bank_grid_model::begin_edit(int parent_answer,
                                                                                 const std::wstring& text)
{
    if (parent_answer == 1) return std::nullopt;
    editor_state state;
    state.text.reserve(text.size());
    for (wchar_t c : text) state.text.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
    state.caret = state.text.size();
    return state;
}
