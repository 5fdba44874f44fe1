// The memory-bank transaction layer and the device session guard.

#include "configurator/io/bank_transfer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

// The DTR and write-location bytes open a special 16-bit frame that carries its data byte second
// and names no device. The enable and save opcodes go second, after the address byte. The 24-bit
// frames built from the int opcodes take the reverse order: opcode first, address byte after it.
constexpr uint8_t special_dtr0 = 0xA3;
constexpr uint8_t special_dtr1 = 0xC3;
constexpr uint8_t special_write_memory_location = 0xC7;
constexpr uint8_t enable_write_memory_16 = 0x81;
constexpr int enable_write_memory_24 = 0x15;
constexpr int save_persistent_variables_24 = 0x21;
constexpr uint8_t save_persistent_variables_16 = 0x22;

// The cells of the fields, each once, in order; cells past 254 are dropped.
std::vector<bank_location> expand(uint8_t bank, const std::vector<bank_location>& fields)
{
    std::vector<bank_location> cells;
    for (const bank_location& f : fields) {
        // The sum is formed as unsigned, so it cannot wrap past 255 back to cell 0: a field at
        // cell 250 with size 10 gives 250 to 254. A field of size 0 gives no cell. The bank named
        // in the field is not used.
        for (unsigned i = 0; i < f.size && f.cell + i <= last_memory_bank_cell; ++i)
            cells.push_back({bank, static_cast<uint8_t>(f.cell + i), 1});
    }
    // std::unique drops equal neighbours only, so the sort has to come first. Fields {5, size 3}
    // and {6, size 3} become 5, 6, 7, 8, and the ascending order keeps consecutive cells together
    // as one run.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

}  // namespace

bool device_answers_at(const CDALIDevice& device, uint8_t short_address)
{
    // Tested before the comparison below: a device without an address would otherwise match its
    // own invalid value and count as reachable.
    if (short_address >= 64) return false;
    if (short_address == device.short_address) return true;
    // The shared pointer keeps the settings alive while the raw driver pointer from the cast is in
    // use.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* driver = dynamic_cast<const DALI2DimmerDeviceSettings*>(keep.get());
    if (!driver || !driver->is_channel_short_address(short_address)) return false;
    // A channel address that another node of the network holds is that
    // node's as well: a frame sent there would reach a second device. The
    // driver's own parts (one node per channel address) are the driver.
    const std::shared_ptr<CDALINetwork> network = device.get_network();
    if (!network) return true;
    // Only nodes of the same device class can collide, because control gear and control devices
    // have separate short address spaces in DALI.
    const device_ptr other = network->find_subdevice_recursively([&](const device_ptr& d) {
        return d.get() != &device && d->device_class == device.device_class && d->short_address == short_address &&
               !device.is_same_physical_device(d);
    });
    return !other;
}

bank_transaction::bank_transaction(CDALIDevice& device) : bank_transaction(device, device.short_address) {}

bank_transaction::bank_transaction(CDALIDevice& device, uint8_t short_address) : device_(device)
{
    dali24_ = device.device_class == device_class::dali2_control_device;
    const bool known_kind = dali24_ || device.device_class == device_class::control_gear;
    // A device without an address of its own is not reached at all, not
    // even at a channel address its settings still name.
    addressable_ = known_kind && device.short_address < 64 && device_answers_at(device, short_address);
    // Short address 5 gives 5 * 2 + 1 = 11. When the device is not addressable the byte stays
    // 0xFF, the broadcast form, which is why read and write_list test addressable_ before they
    // send anything.
    if (addressable_) address_byte_ = static_cast<uint8_t>(short_address * 2 + 1);
}

io_results_t bank_transaction::read(base_memory_bank& image, const std::vector<bank_location>& fields,
                                    const bank_read_options& options)
{
    if (!addressable_) return io_not_supported;
    const uint8_t bank = image.bank_number();
    const std::vector<bank_location> cells = expand(bank, fields);
    // The reader takes an empty cell list as the whole bank. Fields that expand to nothing, such
    // as one of size 0, must therefore stop here and not turn into a full read.
    if (!fields.empty() && cells.empty()) return io_not_applicable;

    // The reader takes the image's cell 0 into account; it works on a copy so
    // that the options can still refuse what it read.
    DALI2MemoryBank result(bank);
    result.merge_present_cells(image);
    bank_read_result status;
    read_memory_bank_cells(status, device_, result, address_byte_, cells, dali24_, position_);
    if (!status.success) {
        // After a failed read nobody knows where the pointer stands, so the next operation has to
        // locate its cell again.
        forget_position();
        // A single cell would only repeat the read that just failed, and a whole-bank read has no
        // cell list to go through, so both end here even when partial results are wanted.
        if (options.all_or_nothing || cells.size() < 2) return io_command_failed;
        // Keep what answers: each cell in a read of its own.
        bool any = false;
        for (const bank_location& c : cells) {
            // A fresh copy for each cell, so that nothing from a failed attempt gets into the
            // image.
            DALI2MemoryBank single(bank);
            single.merge_present_cells(image);
            bank_read_result one;
            read_memory_bank_cells(one, device_, single, address_byte_, {c}, dali24_, position_);
            if (!one.success) {
                forget_position();
                continue;
            }
            // The next single read starts from here, and a neighbouring cell needs no new
            // locating. dtr1_known_ stays false, so the next 16-bit select sends DTR1 once more.
            position_ = one.last;
            if (single[c.cell].has_value() || !options.absent_cell_allowed) {
                image[c.cell] = single[c.cell];
                any = true;
            }
        }
        // The result is io_partial even if each cell answered in its own read, since the read as a
        // whole had failed.
        return any ? io_partial : io_command_failed;
    }
    // The position is taken over before the checks below: the frames have moved the pointer even
    // if the options go on to refuse the result.
    position_ = status.last;
    dtr1_known_ = true;
    if (!options.absent_cell_allowed) {
        if (cells.empty()) {
            // Cell 0 holds the last accessible location: with 0x1A in it, cells 0 to 26 must all
            // be present. If cell 0 itself is absent, last becomes 0 and the loop fails on that
            // cell.
            const unsigned last = std::min<unsigned>(result[0].value_or(0), last_memory_bank_cell);
            for (unsigned c = 0; c <= last; ++c)
                if (!result[c].has_value()) return io_command_failed;
        }
        for (const bank_location& c : cells)
            if (!result[c.cell].has_value()) return io_command_failed;
    }
    image.merge_present_cells(result);
    // Cells that did not answer this time are absent on the device now.
    for (const bank_location& c : cells)
        if (!result[c.cell].has_value()) image[c.cell].reset();
    return io_success;
}

io_results_t bank_transaction::read_range(base_memory_bank& image, bank_location field,
                                          const bank_read_options& options)
{
    // Tested before the size is cut. A field that the cut reduces to 0 is still passed on as a
    // listed field, so read answers io_not_applicable and does not fetch the whole bank.
    if (field.size == 0) return read(image, {}, options);
    field.size = static_cast<uint8_t>(std::min<unsigned>(field.size, memory_bank_cells - field.cell));
    return read(image, {field}, options);
}

// The answer is dropped, so only frames whose effect shows up later go through here: pointer
// set-up and write enable. A lost one is noticed when the cell write does not answer as expected.
void bank_transaction::send(const base_dali_frame& frame) { device_.send_frame_with_retries(frame, 3); }

void bank_transaction::select(uint8_t bank, uint8_t cell)
{
    if (dali24_) {
        send(dali24_bit_frame(0xC7, bank, cell, false, false));
    } else {
        // Gear keeps DTR1 between frames, so it is sent only when the bank changes or is unknown.
        // The 24-bit frame above carries bank and cell together and needs no such test.
        if (!dtr1_known_ || position_.bank != bank) send(dali16_bit_frame(special_dtr1, bank, false));
        send(dali16_bit_frame(special_dtr0, cell, false));
    }
    dtr1_known_ = true;
    // The pointer stands at cell: the cell before it was "accessed last".
    position_ = {bank, static_cast<uint8_t>(cell - 1), 1};
    // Cell 0 has no cell before it. 0xFF stands for an unknown pointer, so a read that follows
    // locates its first cell itself.
    if (cell == 0) position_ = {bank, 0xFF, 1};
}

// The frames that load the pointer and write a value carry no device address. This addressed
// command is what limits a write to the one device, so no cell may be written without an enable
// still in force.
void bank_transaction::enable_write()
{
    if (dali24_)
        send(dali24_bit_frame(enable_write_memory_24, address_byte_, false));
    else
        send(dali16_bit_frame(address_byte_, enable_write_memory_16, false));
}

// Sent once and not through send(): the device moves its pointer on after a write, so a blind
// repeat could land in the next cell. Repeating is left to write_cell, which locates the cell
// again first. Only the 24-bit form has a variant without reply; for gear the reply flag changes
// nothing.
int bank_transaction::write_location(uint8_t value, bool reply)
{
    if (dali24_) return device_.send_frame(dali24_bit_frame(0xC1, reply ? 0x20 : 0x21, value, false, false));
    return device_.send_frame(dali16_bit_frame(special_write_memory_location, value, false));
}

// Writes one cell, with at least one attempt even if the options say 0. The flags selected and
// enabled describe the state left by earlier frames and count for the first attempt only; each
// later one sends the set-up again. With direct the cell number travels in the frame, so only DTR1
// has to be right.
bool bank_transaction::write_cell(uint8_t bank, uint8_t cell, uint8_t value, const bank_write_options& options,
                                  bool selected, bool enabled, bool direct)
{
    direct = direct && dali24_;
    for (unsigned attempt = 0; attempt < std::max(1u, options.attempts); ++attempt) {
        int answer;
        if (direct) {
            if (!dtr1_known_ || position_.bank != bank) select_bank(bank);
            if (attempt > 0 || !enabled) enable_write();
            answer = device_.send_frame(dali24_bit_frame(0xC5, cell, value, false, options.verify));
        } else {
            if (attempt > 0 || !selected) select(bank, cell);
            if (attempt > 0 || !enabled) enable_write();
            answer = write_location(value, options.verify);
        }
        // The pointer moved on whether or not the device answered.
        position_ = {bank, cell, 1};
        // With verify only the written value counts. Without it, -1 and -2 pass as well, but a
        // different value still fails: writing 0x55 and hearing 0x54 leads to another attempt
        // either way.
        if (options.verify ? answer == value : (answer == -1 || answer == -2 || answer == value)) return true;
    }
    return false;
}

// Loads DTR1 alone, which is all that direct writes need.
void bank_transaction::select_bank(uint8_t bank)
{
    if (dali24_)
        send(dali24_bit_frame(0xC1, 0x31, bank, false, false));
    else
        send(dali16_bit_frame(special_dtr1, bank, false));
    dtr1_known_ = true;
    // DTR0 is not known: the next cell of a run is located again.
    position_ = {bank, 0xFF, 1};
}

// Always locates the lock byte itself, as the pointer stands behind the last data cell. The direct
// form sends no enable on its first attempt; should that one fail, the later attempts do.
bool bank_transaction::relock(uint8_t bank, bool verify, bool direct)
{
    bank_write_options once;
    once.verify = verify;
    once.attempts = direct ? 3 : 2;
    // A direct relock follows writes that left writing enabled.
    return write_cell(bank, lock_byte_cell, lock_value, once, false, direct, direct);
}

io_results_t bank_transaction::write_list(uint8_t bank, const std::vector<cell_value>& cells,
                                          const bank_write_options& options, std::vector<uint8_t>* written)
{
    if (!addressable_) return io_not_supported;
    if (cells.empty()) return io_not_applicable;
    bool unlocked = false;
    // Whatever ends the writes, an opened bank is locked again.
    const bool direct_lock = options.direct_lock && dali24_;
    // Holds a reference to unlocked, so the code below arms and disarms it by setting that flag.
    // It is declared outside the try block: on an abort or a DCException the handler forgets the
    // position first, and this relock then loads DTR1 again.
    struct relock_on_exit {
        bank_transaction& t;
        uint8_t bank;
        bool& armed;
        bool direct;
        ~relock_on_exit()
        {
            if (!armed) return;
            // The destructor may run while an abort is passing through, and an exception leaving
            // it would end the program.
            try {
                t.relock(bank, false, direct);
            } catch (...) {
                logging::error("memory bank {} could not be locked again", bank);
            }
        }
    } guard{*this, bank, unlocked, direct_lock};

    try {
        if (options.unlock) {
            // Set before the lock byte is sent, so that an exception during the unlock also leads
            // to a relock.
            unlocked = true;
            bank_write_options lock_options = options;
            if (direct_lock) select_bank(bank);
            // A failed unlock may still have opened the bank: the guard locks it.
            if (!write_cell(bank, lock_byte_cell, unlock_value, lock_options, false, false, direct_lock))
                return io_command_failed;
        }
        bool enabled = options.unlock || options.already_enabled;  // the unlock left writing enabled
        // The unlock write left the pointer at cell 3, so a list that starts there goes on as a
        // run. With -1 the first cell is always located.
        int previous = options.unlock && !options.locate_after_unlock ? lock_byte_cell : -1;
        bool ok = true;
        for (const cell_value& c : cells) {
            // With default options and cells 3, 4, 7, the first two follow the unlock as bare
            // value frames. Cell 7 breaks the run: it gets DTR0, a new enable and then its value.
            const bool run_continues = previous >= 0 && c.cell == previous + 1 && !options.dtr_every_cell;
            const bool enable = !run_continues && (options.enable_every_run || !enabled);
            if (!write_cell(bank, c.cell, c.value, options, run_continues, enabled && !enable, options.direct)) {
                ok = false;
                break;
            }
            enabled = true;
            previous = c.cell;
            if (written) written->push_back(c.cell);
        }
        if (unlocked) {
            if (ok && options.pause_before_relock.count() > 0) std::this_thread::sleep_for(options.pause_before_relock);
            // Done here and not left to the guard so that the result counts: with verify, a bank
            // that does not confirm its lock makes the write fail. The flag is cleared only
            // afterwards, so if this relock throws, the guard tries once more.
            const bool locked = relock(bank, options.verify, direct_lock);
            unlocked = false;
            if (ok && !locked) return io_command_failed;
        }
        return ok ? io_success : io_command_failed;
    } catch (const DALIOperationAborted&) {
        // An abort goes on to the caller, while other bus failures become a result code. Both
        // leave the pointer unknown.
        forget_position();
        throw;
    } catch (const DCException&) {
        forget_position();
        return io_command_failed;
    }
}

io_results_t bank_transaction::write_changes(base_memory_bank& stored, const base_memory_bank& edited,
                                             const bank_write_options& options)
{
    const base_memory_bank changes = stored.changed_cells(edited);
    std::vector<cell_value> cells;
    for (unsigned c = options.first_data_cell; c <= last_memory_bank_cell; ++c)
        if (changes[c].has_value()) cells.push_back({static_cast<uint8_t>(c), changes[c].value()});
    std::vector<uint8_t> written;
    // With no differences the list is empty and io_not_applicable comes back without a frame, not
    // even the unlock.
    const io_results_t r = write_list(edited.bank_number(), cells, options, &written);
    // Runs after a failed result too: if cells 3 and 4 were taken and 5 failed, stored gets 3 and
    // 4, and a second call sends only the rest.
    for (uint8_t c : written) stored[c] = edited[c];
    return r;
}

io_results_t bank_transaction::write_cells(const base_memory_bank& image, const std::vector<bank_location>& fields,
                                           const bank_write_options& options)
{
    std::vector<cell_value> cells;
    const auto add = [&](unsigned c) {
        // Absent cells are left out, which splits a run: with 3, 4 and 6 present, cell 6 is
        // located separately. Cells below first_data_cell are dropped even when a field names
        // them.
        if (c >= options.first_data_cell && image[c].has_value())
            cells.push_back({static_cast<uint8_t>(c), image[c].value()});
    };
    if (fields.empty()) {
        for (unsigned c = 0; c <= last_memory_bank_cell; ++c) add(c);
    } else {
        for (const bank_location& l : expand(image.bank_number(), fields)) add(l.cell);
    }
    return write_list(image.bank_number(), cells, options, nullptr);
}

device_io_session::device_io_session(const device_ptr& device, bool with_quiet_mode, bool save_persistent_variables)
    : device_(device), save_(save_persistent_variables)
{
    // Each early return leaves active_ false, and the destructor then touches nothing.
    if (!device) return;
    if (const auto& blocked = tree_services().sending_blocked; blocked && blocked()) return;
    CDALINetwork* owner = device->get_owning_network();
    if (!owner) return;
    network_ = std::dynamic_pointer_cast<CDALINetwork>(owner->shared_from_this());
    if (!network_) return;
    active_ = true;
    // Saved before the line that sets it to 0, since the destructor writes this value back in
    // every active session.
    saved_bridge_retry_ = network_->bridge_retry_enabled;
    if (network_->is_bridge_present()) {
        network_->enter_bridge_io_mode();
        network_->bridge_retry_enabled = 0;
    }
    if (with_quiet_mode) quiet_ = std::make_unique<quiet_mode_guard>(network_, 255);
}

// Undoes the constructor in order: the save and the filter update still run under quiet mode,
// which then ends before the bridges leave their I/O mode. Each sending step has its own try
// block, so a failure in one cannot skip the restoring steps after it.
device_io_session::~device_io_session()
{
    if (!active_) return;
    try {
        if (save_) {
            if (device_->device_class == device_class::dali2_control_device)
                device_->send_frame(dali24_bit_frame(save_persistent_variables_24, 0xFB, false));
            else
                device_->send_frame(dali16_bit_frame(0xFB, save_persistent_variables_16, false));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    } catch (...) {
        logging::error("persistent variables of the device could not be saved");
    }
    try {
        update_bridge_filters();
    } catch (...) {
        logging::error("the filters of the wireless bridges could not be updated");
    }
    quiet_.reset();
    try {
        // Asks for the present state, because update_bridge_filters may have entered the mode
        // itself.
        if (network_->bridge_io_mode) network_->leave_bridge_io_mode();
    } catch (...) {
        logging::error("the bridges could not leave their I/O mode");
    }
    network_->bridge_retry_enabled = saved_bridge_retry_;
}

io_session_hook_table& io_session_hooks()
{
    static io_session_hook_table table;
    return table;
}

void device_io_session::update_bridge_filters()
{
    const auto& update = io_session_hooks().update_bridge_filters;
    if (!update) return;
    const std::vector<device_ptr>& devices = network_->get_children();
    if (devices.size() != 1 || !devices.front() || !devices.front()->is_type_441_bridge()) return;
    CDALIDevice& bridge = *devices.front();
    const std::shared_ptr<BaseDeviceSettings> settings = bridge.settings;
    if (!settings || !settings->validity.test(bridge_filter_update_bit)) return;
    if (!network_->bridge_io_mode) network_->enter_bridge_io_mode();
    // The mark is cleared only on success; after a failure or an exception it stays, and the next
    // session tries again.
    if (update(bridge)) settings->validity.reset(bridge_filter_update_bit);
}

void install_io_services()
{
    send_hooks().open_device_io_session = [](const device_ptr& device, bool quiet) -> std::shared_ptr<void> {
        // The shared_ptr<void> keeps the real deleter, so the session ends when its last holder
        // lets go. Sessions opened this way do not save persistent variables, and an inactive one
        // is still returned as a non-null pointer.
        return std::make_shared<device_io_session>(device, quiet);
    };
}
