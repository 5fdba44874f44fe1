#pragma once
// Moving memory-bank cells between a device and a bank image for the I/O
// classes: range reads with their status record, the edit-and-commit cycle
// of a typed bank image over a settings bank, the frame builders that turn
// DALI command numbers into 16-bit frames, and the guard of a device's
// retry count.
//
// Range reads stand on the send path's bank reader: the pointer is set only
// where the next cell does not follow the last one read, cell 0 (the last
// accessible location) is always learned, a pointer check ends every read of
// two or more cells, and the target image changes only when all succeeded.
// A device without a short address is never read: a broadcast read would
// mix the answers of every device on the bus.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/sending/device_send.h"

// The last cell read and whether the whole read succeeded.
struct bank_read_status {
    uint8_t bank = 0;
    uint8_t offset = 0;
    uint8_t value = 0;
    uint8_t ok = 0;
};

// Where the device's DTR1:DTR0 point; offset 0xFF: not known.
inline constexpr bank_location unknown_bank_position{0xFF, 0xFF, 1};

// Appends the cells first .. last (one bank); std::out_of_range ("Iterator
// out of range") when the walk would pass cell 254 or last lies before first.
void append_bank_locations(const bank_location& first, const bank_location& last, std::vector<bank_location>& out);
// {image's bank, offset, count}, the count cut so that the field ends at 254.
bank_location make_bank_location(const base_memory_bank& image, uint8_t offset, uint8_t count);

// Reads range {bank, first, count} (count 0: the whole bank) of the device
// with the given address byte (the device's short address * 2, + 1 for a
// control device) into image. An address byte that does not name one device
// (254, 255: broadcast) reads nothing and fails.
bank_read_status read_memory_bank_ranges(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                         const bank_cell_range& range, bool control_device,
                                         const bank_location& position = unknown_bank_position);
// The same; the whole-bank follow-up is built cut at the bank's end (the
// same cells).
bank_read_status read_memory_bank_ranges_clipped(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                                 const bank_cell_range& range, bool control_device,
                                                 const bank_location& position = unknown_bank_position);

// The address byte of the device's bank reads: control devices short
// address * 2 + 1, gear short address * 2; nothing for a device without a
// short address or of another class.
// A device without a short address gets no broadcast address byte (254/255)
// as a stand-in: on a shared bus every device would answer the bank read and
// the answers would collide or be taken for this device's. Its bank reads
// are refused instead, nothing is sent.
std::optional<uint8_t> bank_read_address_byte(const CDALIDevice& device);

// Reads with the device's own address byte and frame width; false (nothing
// sent) for a device without a short address or of another class.
bool read_device_memory_bank_ranges(CDALIDevice& device, base_memory_bank& image, const bank_cell_range& range);
bool read_device_memory_bank_ranges_clipped(CDALIDevice& device, base_memory_bank& image,
                                            const bank_cell_range& range);
bank_read_status read_device_memory_bank_ranges_clipped_status(CDALIDevice& device, base_memory_bank& image,
                                                               const bank_cell_range& range);
// The whole bank the image carries the number of (cell 0 first, then up to
// the last accessible cell); the success flag.
bool read_whole_device_memory_bank(CDALIDevice& device, base_memory_bank& image);
// The same record for a location (bank, cell, size).
bank_read_status read_device_memory_bank_ranges_status(CDALIDevice& device, base_memory_bank& image,
                                                       const bank_location& location);

// The edit cycle of a typed memory-bank adapter: on first use the settings'
// bank is copied into a snapshot and into the edit image; commit_edits (also
// run by the destructor, so on the unwind path too) merges the edit image
// back with commit_bank_edits. The source gives the settings' bank for the
// adapter's number, creating it when asked and allowed; null when there is none.
template <class EditBank = base_memory_bank>
class memory_bank_edit {
    static_assert(std::is_base_of_v<base_memory_bank, EditBank>);

public:
    using bank_source = std::function<base_memory_bank*(bool create)>;

    explicit memory_bank_edit(bank_source source) : source_(std::move(source)) {}
    ~memory_bank_edit()
    {
        try {
            commit_edits();
        } catch (...) {
        }
    }
    memory_bank_edit(const memory_bank_edit&) = delete;
    memory_bank_edit& operator=(const memory_bank_edit&) = delete;

    bool loaded() const { return loaded_; }

    EditBank* get_edit_bank(bool create)
    {
        if (loaded_) return &edit_;
        base_memory_bank* bank = source_ ? source_(create) : nullptr;
        if (!bank) return nullptr;
        snapshot_ = *bank;
        static_cast<base_memory_bank&>(edit_) = *bank;
        loaded_ = true;
        return &edit_;
    }
    EditBank& edit_bank()
    {
        EditBank* bank = get_edit_bank(true);
        if (!bank) throw std::runtime_error("memory bank adapter: bank not available");
        return *bank;
    }
    void commit_edits()
    {
        if (!loaded_) return;
        base_memory_bank* bank = source_ ? source_(false) : nullptr;
        if (!bank) return;
        commit_bank_edits(snapshot_, edit_, *bank);
        loaded_ = false;
    }

private:
    bank_source source_;
    bool loaded_ = false;
    base_memory_bank snapshot_;
    EditBank edit_{};
};

// Edits one bank image through a working copy (a typed bank class where the
// caller wants its accessors): the constructor takes a snapshot and the
// working copy of the target's cells; commit merges into the target every
// cell whose value or presence differs between the two (a cell dropped from
// the working copy becomes absent there) and leaves cells the target changed
// meanwhile alone. With commit_on_destroy the destructor commits, also on an
// early return or the unwind path, and never throws.
template <class WorkBank = DALI2MemoryBank>
class memory_bank_editor {
    static_assert(std::is_base_of_v<base_memory_bank, WorkBank>);

public:
    memory_bank_editor(base_memory_bank& target, bool commit_on_destroy)
        : commit_on_destroy_(commit_on_destroy), target_(&target), snapshot_(target)
    {
        static_cast<base_memory_bank&>(working_) = target;
    }
    // Without a bank (nullptr) no edit is open: the working copy may be
    // used, a commit changes nothing.
    memory_bank_editor(base_memory_bank* target, bool commit_on_destroy)
        : commit_on_destroy_(commit_on_destroy), target_(target)
    {
        if (!target_) return;
        snapshot_ = *target_;
        static_cast<base_memory_bank&>(working_) = *target_;
    }
    ~memory_bank_editor()
    {
        if (!commit_on_destroy_) return;
        try {
            commit();
        } catch (...) {
        }
    }
    memory_bank_editor(const memory_bank_editor&) = delete;
    memory_bank_editor& operator=(const memory_bank_editor&) = delete;

    WorkBank& working() { return working_; }
    const base_memory_bank& snapshot() const { return snapshot_; }
    // Only the cells the working copy changed are written; a cell dropped
    // from it loses its present bit in the target, its value byte stays.
    // Afterwards snapshot and working copy start again from the target (its
    // bank number too), so a second commit writes only what changed since.
    void commit()
    {
        if (!target_) return;
        commit_bank_edits(snapshot_, working_, *target_);
        snapshot_ = *target_;
        static_cast<base_memory_bank&>(working_) = *target_;
    }
    bool has_target() const { return target_ != nullptr; }
    void commit_edits() { commit(); }

private:
    bool commit_on_destroy_;
    // The edited bank; none: no edit is open.
    base_memory_bank* target_;
    base_memory_bank snapshot_{};
    WorkBank working_{};
};

// ---- 16-bit frames from command numbers ----

struct dali16_frame_options {
    uint8_t device_type = 0;
    bool device_type_present = false;
};

// 256..287 special commands (0xA1 + 2 (n - 256), v the data byte); 999
// direct arc power; 224..255 application extended commands (only with a
// device type, which then goes before the frame); 900..998 and invalid
// address bytes: an empty, invalid frame; any other number a command to the
// address byte with v as DTR0.
dali16_bit_frame make_dali16_frame(int command_number, uint8_t address_byte, uint8_t value,
                                   const dali16_frame_options& options = {});
// A query or command without DTR (answer flag as given); 224..287 and
// 900..999, and invalid address bytes, give an empty, invalid frame.
dali16_bit_frame make_dali16_frame_from_command_number(int command_number, uint8_t address_byte, uint8_t answer);
dali16_bit_frame make_query_groups_0_7_frame(uint8_t address_byte);
dali16_bit_frame make_query_groups_8_15_frame(uint8_t address_byte);
dali16_bit_frame make_query_power_on_level_frame(uint8_t address_byte);
dali16_bit_frame make_query_system_failure_level_frame(uint8_t address_byte);

// Restores the device's bus retry count when the scope ends (at least 1).
class bus_retries_guard {
public:
    explicit bus_retries_guard(CDALIDevice& device) : device_(device), saved_(device.bus_retries) {}
    bus_retries_guard(CDALIDevice& device, int32_t retries) : bus_retries_guard(device) { device.bus_retries = retries; }
    ~bus_retries_guard() { device_.bus_retries = saved_ < 1 ? 1 : saved_; }
    bus_retries_guard(const bus_retries_guard&) = delete;
    bus_retries_guard& operator=(const bus_retries_guard&) = delete;

private:
    CDALIDevice& device_;
    int32_t saved_;
};
