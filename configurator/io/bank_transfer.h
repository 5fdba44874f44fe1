#pragma once
// The one memory-bank transaction layer that every bank read and write of
// the device families goes through. It knows where the device's memory
// pointer (DTR1:DTR0) stands between the operations of one transaction, so
// that consecutive cells need no locating frames, and it gives the variants
// the families need as options instead of separate readers and writers.
//
// Reads stand on the send path's bank reader (one query per cell after the
// pointer set-up, a pointer check at the end, retries that set the pointer
// again, the target image changed only when everything succeeded).
//
// Writes (16-bit gear / 24-bit control devices):
//   unlock   DTR1 b, DTR0 2, ENABLE WRITE MEMORY (twice), WRITE MEMORY LOCATION 0x55
//   run      DTR0 c, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION v, v', ...
//   relock   DTR0 2, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION 0xFF
// The relock runs on every way out once the unlock was sent: failures,
// failed sends and a user abort included.
//
// A device without a short address is never reached: a broadcast would
// mix the answers of every device on the bus. Such a transaction refuses
// with io_not_supported and sends nothing. A transaction may also reach the
// device at another short address of its own (a channel of a multi-channel
// driver); an address that is not the device's is refused the same way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "configurator/io/io_action.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/memory_bank.h"

struct bank_read_options {
    // An unanswered cell stays absent (the device does not implement it);
    // false: every listed cell must answer, else the read fails.
    bool absent_cell_allowed = true;
    // The image takes the cells only when the whole read succeeded; false:
    // after a failed read the cells are read one by one and those that
    // answered are kept.
    bool all_or_nothing = true;
};

struct bank_write_options {
    // Opens the bank with its lock byte first and locks it again at the end.
    bool unlock = true;
    // Every written cell must answer its own value; without, a missing
    // answer is taken as written (WRITE MEMORY LOCATION - NO REPLY on
    // control devices).
    bool verify = true;
    // ENABLE WRITE MEMORY after every DTR0 of a run, not only after the first.
    bool enable_every_run = true;
    // DTR0 before every cell, not only where a run starts.
    bool dtr_every_cell = false;
    // Attempts per cell; each further one selects the cell and enables
    // writing again (a garbled answer may have moved the pointer, and a
    // command in between may have ended the write enable).
    unsigned attempts = 3;
    // Cells below this one (the last accessible location, the lock byte) are
    // never written as data.
    uint8_t first_data_cell = 3;
    // Control devices: data cells by DIRECT WRITE MEMORY, the rule for 24-bit
    // control devices everywhere but on a line of the multi-line gateway (the
    // cell travels in the frame, so a run needs no pointer frames after the
    // unlock; DTR1 is the bank the unlock selected, and is loaded again
    // should it differ).
    bool direct = false;
    // Control devices: the lock byte too, after DTR1 := bank; with it the
    // write enable is sent once per bank and the relock needs no new one.
    bool direct_lock = false;
    // After the unlock the pointer counts as unknown: the first cell is
    // always located (devices whose unlock moves the pointer, such as the
    // clocks).
    bool locate_after_unlock = false;
    // Without unlock: the write enable of an earlier frame still stands.
    bool already_enabled = false;
    // A pause after the last cell before the bank is locked again, for
    // command cells whose work the device does while the bank is open. Not
    // taken after a failure (the relock then follows at once).
    std::chrono::milliseconds pause_before_relock{0};
};

// Whether the device answers at the short address: its own, or the address
// of one of its channels (a multi-channel LED driver, whose channel table in
// its settings names them): a channel enabled in the mask as read whose
// address cell is 2a + 1 (a < 64), where no other node of the network (other
// than the driver's own parts) holds a. No other address, and never
// broadcast, is the device's.
bool device_answers_at(const CDALIDevice& device, uint8_t short_address);

class bank_transaction {
public:
    static constexpr uint8_t lock_byte_cell = 2;
    static constexpr uint8_t unlock_value = 0x55;
    static constexpr uint8_t lock_value = 0xFF;

    // The device's frame width follows its class (control devices 24-bit).
    explicit bank_transaction(CDALIDevice& device);
    // At the short address given, when the device answers there
    // (device_answers_at); else not addressable.
    bank_transaction(CDALIDevice& device, uint8_t short_address);

    // Whether the device can be reached at all (it has a short address and
    // is gear or a DALI-2 control device).
    bool addressable() const { return addressable_; }

    // Reads the listed cells and fields of image's bank; an empty list reads
    // the whole bank (cell 0, then cells 1 .. its value).
    io_results_t read(base_memory_bank& image, const std::vector<bank_location>& fields,
                      const bank_read_options& options = {});
    // A field of size 0 reads the whole bank; a field running past 254 is
    // cut at the bank's end.
    io_results_t read_range(base_memory_bank& image, bank_location field, const bank_read_options& options = {});

    // Writes the cells of edited that differ from stored (present in edited,
    // from first_data_cell on); each cell the device took is copied into
    // stored, so stored always says what the device holds.
    io_results_t write_changes(base_memory_bank& stored, const base_memory_bank& edited,
                               const bank_write_options& options = {});
    // Writes the present cells of image in the given range (all cells of the
    // image for an empty field list).
    io_results_t write_cells(const base_memory_bank& image, const std::vector<bank_location>& fields,
                             const bank_write_options& options = {});

    // The location accessed last (cell 0xFF: the pointer is not known).
    bank_location position() const { return position_; }
    void forget_position()
    {
        position_ = {0xFF, 0xFF};
        dtr1_known_ = false;
    }

private:
    struct cell_value {
        uint8_t cell;
        uint8_t value;
    };
    io_results_t write_list(uint8_t bank, const std::vector<cell_value>& cells, const bank_write_options& options,
                            std::vector<uint8_t>* written);
    void send(const base_dali_frame& frame);
    void select(uint8_t bank, uint8_t cell);
    void enable_write();
    // The answer of one WRITE MEMORY LOCATION.
    int write_location(uint8_t value, bool reply);
    bool write_cell(uint8_t bank, uint8_t cell, uint8_t value, const bank_write_options& options, bool selected,
                    bool enabled, bool direct = false);
    bool relock(uint8_t bank, bool verify, bool direct = false);
    void select_bank(uint8_t bank);

    CDALIDevice& device_;
    bool dali24_ = false;
    bool addressable_ = false;
    uint8_t address_byte_ = 0xFF;  // command form: short address * 2 + 1
    bank_location position_{0xFF, 0xFF};
    bool dtr1_known_ = false;
};

// Guard of one direct device operation on one bus. Inactive when sending
// is blocked or the device has no network (active() says which). With quiet
// mode the other devices of the network are held quiet for its lifetime;
// where a bridge is present it is put into its I/O mode and destroyed
// packets are not retried meanwhile. At its end, when asked, the device
// saves its persistent variables (then a 300 ms pause), and the network's
// bridge state is restored.
class device_io_session {
public:
    device_io_session(const device_ptr& device, bool with_quiet_mode, bool save_persistent_variables = false);
    ~device_io_session();
    device_io_session(const device_io_session&) = delete;
    device_io_session& operator=(const device_io_session&) = delete;

    bool active() const { return active_; }

private:
    void update_bridge_filters();

    device_ptr device_;
    std::shared_ptr<CDALINetwork> network_;
    std::unique_ptr<class quiet_mode_guard> quiet_;
    bool save_ = false;
    bool active_ = false;
    uint8_t saved_bridge_retry_ = 1;
};

// What a device I/O session does at its end that lives above this layer.
struct io_session_hook_table {
    // A network whose only device is a type-441 wireless bridge asking for it
    // (validity bit 10 of its settings): the filters of the master bridges
    // below it are brought up to date, only what changed. True on success,
    // which clears the mark; unfilled, the mark stays.
    std::function<bool(CDALIDevice& bridge)> update_bridge_filters;
};
io_session_hook_table& io_session_hooks();

// The validity bit of a wireless bridge's settings that asks for its
// masters' filters to be updated when the next device I/O session ends.
inline constexpr unsigned bridge_filter_update_bit = 10;

// Installs the session guard as the send path's session service.
void install_io_services();
