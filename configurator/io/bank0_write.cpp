// The bank-0 write of the memory-bank tool.

#include "configurator/io/bank0_write.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t first_manufacturer_cell = 0x80;
// The write loop includes this cell and stops before 0xFF.
constexpr uint8_t last_bank_cell = 0xFE;

// The frames of the bank-0 write in the target's frame width.
struct bank0_writer {
    CDALINetwork& network;
    bool dali24;
    uint8_t command_address;  // command form (selector bit set)
    uint8_t arc_address;

    // Sends go through here with the same retry count of 3; a failure leaves as an exception and
    // ends the task.
    void send(const base_dali_frame& frame) { network.send_frame_with_retries(frame, 3); }

    void dtr0(uint8_t value)
    {
        if (dali24)
            send(dali24_bit_frame(0xC1, 0x30, value, false, false));
        else
            send(dali16_bit_frame(0xA3, value, false));
    }
    // The 24-bit frame takes the command form of the address, the 16-bit one is built from the arc
    // form, so both address bytes are kept.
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
    // A 24-bit frame carries bank and cell together; with 16-bit frames it takes two, the bank
    // first and then the cell through DTR0.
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

// The task's result from what it threw: an abort goes on to the caller, a
// failed send gives its code, anything else a plain failure.
template <class F>
std::optional<int32_t> task_result(F&& task)
{
    // The abort is caught first, so that neither of the wider handlers can turn it into a result
    // code.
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

std::optional<int32_t> write_bank0_task(CDALINetwork& network, int target_kind, int address_mode, int address,
                                        const base_memory_bank& edited, base_memory_bank& stored)
{
    return task_result([&]() -> std::optional<int32_t> {
        const bool dali24 = target_kind == bank_target_control_device;
        bank0_writer w{network, dali24, dali_command_address_byte(address_mode, address),
                       dali_arc_address_byte(address_mode, address)};

        // Asked for before anything is changed: without the old mode, relock could not restore it.
        // A failure here gives no result instead of an error code, while an abort still passes
        // through to the caller.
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
        // A missing unlock service counts as a failed unlock, and no cell is written.
        if (!unlock || !unlock(network, dali24, address_mode, address)) return std::nullopt;

        const auto mode = static_cast<uint8_t>(operating_mode);
        // Lock bank 0 again and give the device back its operating mode.
        auto relock = [&] {
            // Selects cell 2 of bank 0, which then takes 0xFF to lock the bank.
            w.pointer(0, 2);
            w.enable_write_memory();
            w.write_memory_location(0xFF);
            if (dali24) {
                // The mode has to be loaded after the lock write, because that write used DTR0 for
                // the cell number.
                w.dtr0(mode);
                w.send(dali24_bit_frame(0x18, w.command_address, false));
            } else {
                dali16_bit_frame set_mode(w.command_address, 0x23, false);
                // For gear the mode travels in the frame's dtr member, so no separate dtr0() call
                // is made.
                set_mode.dtr = mode;
                w.send(set_mode);
            }
        };
        try {
            // True while the device's pointer stands on the next cell to write. With 0x80, 0x81
            // and 0x83 filled and 0x82 empty, the pointer is sent for 0x80 and again for 0x83, and
            // three values are written.
            bool pointer_set = false;
            for (unsigned cell = first_manufacturer_cell; cell <= last_bank_cell; ++cell) {
                const optional_byte value = edited[cell];
                if (!value) {
                    pointer_set = false;  // a gap: the pointer moves on only with a write
                    continue;
                }
                if (!pointer_set) {
                    // Sends the cell number but not the bank, so the writes count on bank 0 still
                    // being selected after the unlock.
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
                // A failure to lock is logged and not passed on, so the rethrow below still
                // carries the error that ended the writes.
                logging::error("bank 0 could not be locked again");
            }
            throw;
        }
        // Stands outside the try block, so a failure here is not followed by a second attempt. It
        // becomes the task's result, and stored keeps its old image.
        relock();
        // Copies the whole edited image, including cells outside the written range, and does so
        // after the last frame has been sent.
        stored = edited;
        return bank_task_done;
    });
}
