/*
 * Carries the BT40 panel's settings and layouts over the bus. Single values go through query and
 * command, which send one frame each, while layouts and the proximity list go through read_list
 * and write_list as parameter lists. The read functions store values in the settings and set a
 * validity bit for what was answered; the write functions send a working copy and report whether
 * it went out. read_header belongs before read_general_parameters, which needs the slot count to
 * decide about the proximity list. An abort passes through as an exception, and other faults of a
 * single frame become a missing answer or false.
 */
#include "configurator/pages/bt40_touch/bt40_bus.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/identification/identification.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/device_commands.h"
#include "configurator/sending/frame_log_mask.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/bt40_touch/bt40_slots.h"
#include "configurator/sending/progress_tracker.h"

namespace bt40_bus {
namespace {

using S = DALITouchBT40DeviceSettings;

constexpr uint8_t own = 0xFB;
namespace op {
// For the stored settings, the store opcode is the query opcode less 0x40, as with 0xC2 and 0x82
// for the PIN. show_layout does not follow this: 0x86 would match bt_version, not active.
constexpr uint8_t type_id = 0x31, slot_count = 0xC0, slot_mask = 0xC1, pin = 0xC2, startup = 0xC3,
                  power_up = 0xC4, destination = 0xC5, bt_version = 0xC6, active = 0xC7, features = 0xE9;
constexpr uint8_t store_pin = 0x82, store_startup = 0x83, store_power_up = 0x84, store_destination = 0x85,
                  store_features = 0xA9, show_layout = 0x86;
}  // namespace op

// A query asks for the answer byte. Every write of the panel stores a
// setting (or switches the layout shown) and, like a configuration command,
// goes out twice: the command number alone does not mark these opcodes.
dali25_bit_frame frame(uint8_t opcode, std::optional<uint8_t> dtr, bool answer)
{
    dali25_bit_frame f(own, own, opcode, answer);
    // Without a value, the opcode works on what earlier frames loaded, as send_pin needs.
    f.dtr = dtr;
    if (!answer) f.send_twice = 1;
    return f;
}

// The answer byte, none for silence or a fault of the send.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr = std::nullopt)
{
    try {
        const int r = device.send_frame(frame(opcode, dtr, true));
        if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
    } catch (const DALIOperationAborted&) {
        // Passed on so that an abort ends the whole sequence and is not taken for a silent panel.
        throw;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// True when the frame went out: the interface confirmed it or saw no
// answer, as a write expects.
bool command(CDALIDevice& device, uint8_t opcode, uint8_t value)
{
    try {
        return io_bus::delivered(device.send_frame(frame(opcode, value, false)));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

void step(progress_page* progress)
{
    if (progress) progress->post_progress_step();
}

// Reading may also address proximity_slot. The functions that write or remove a layout have their
// own check, which ends below slot_count.
void check_slot(int slot)
{
    if (slot < 0 || slot > static_cast<int>(S::proximity_slot)) throw std::runtime_error("invalid layout index");
}

int class_byte(const CDALIDevice& device) { return static_cast<int>(device.device_class) & 0xFF; }

// A negative count asks for the whole list, with retries, and takes the length from the answer;
// otherwise exactly count entries are read. The record changes only after each entry has passed
// the checks, and bytes behind the last entry keep their old content. record.loaded is left to the
// caller, since a partial read must not count as a loaded layout.
bool read_list(CDALIDevice& device, layout_record& record, int list_number, int count, progress_page* progress)
{
    korrel_parameter_list list;
    list.table = list_number;
    list.first = 0;
    list.count = count;
    // An entry that the read does not fill stays at -1 and fails the range check below.
    list.values.fill(-1);
    const bool ok = count < 0 ? device.read_korrel_parameters_retry(class_byte(device), list, 4, device.short_address, progress)
                              : device.read_korrel_parameters(class_byte(device), list, 4, device.short_address,
                                                              progress) >= 0;
    const int n = count < 0 ? list.count : count;
    if (!ok || n < 0) return false;
    // Has to come before the loops, which would otherwise index past the image.
    if (n > static_cast<int>(layout_record::image_size)) throw std::runtime_error("invalid layout channel index");
    for (int i = 0; i < n; ++i)
        if (list.values[static_cast<size_t>(i)] < 0 || list.values[static_cast<size_t>(i)] > 255) return false;
    for (int i = 0; i < n; ++i) layout_byte_at(record, static_cast<size_t>(i)) = static_cast<uint8_t>(list.values[static_cast<size_t>(i)]);
    return true;
}

// `length` entries from image byte 0; a length of 0 sends no entry.
bool write_list(CDALIDevice& device, const layout_record& record, int list_number, progress_page* progress)
{
    korrel_parameter_list list;
    list.table = list_number;
    list.first = 0;
    // Byte 0 of the image is the length and counts itself: 20 there sends bytes 0 to 19. All image
    // bytes are copied into the list, but the count limits what is sent.
    list.count = record.image[0];
    if (list.count > static_cast<int>(layout_record::image_size)) throw std::runtime_error("invalid layout channel index");
    for (size_t i = 0; i < layout_record::image_size; ++i) list.values[i] = record.image[i];
    if (list.count == 0) return true;
    return device.write_korrel_parameters(class_byte(device), list, 4, device.short_address, progress, true);
}

// Empties a list by sending a single entry, a length byte of 0. write_list can't do this, because
// it sends nothing for length 0.
bool write_empty_list(CDALIDevice& device, int list_number, progress_page* progress)
{
    korrel_parameter_list list;
    list.table = list_number;
    list.first = 0;
    list.count = 1;
    list.values[0] = 0;
    return device.write_korrel_parameters(class_byte(device), list, 4, device.short_address, progress, true);
}

bool send_pin(CDALIDevice& device, uint16_t pin)
{
    try {
        // The frame log shows the PIN's frames with their values hidden.
        const masked_frame_log quiet;
        // The PIN goes out in two halves, the high byte in DTR1 and the low byte in DTR0: 0x1234
        // is sent as 0x12 and 0x34. The chain stops at the first frame that was not delivered, so
        // the store command can't save a PIN of which only half arrived.
        dali16_bit_frame dtr1(0xC3, static_cast<uint8_t>(pin >> 8), false);
        dali16_bit_frame dtr0(0xA3, static_cast<uint8_t>(pin & 0xFF), false);
        return io_bus::delivered(device.send_frame(dtr1)) && io_bus::delivered(device.send_frame(dtr0)) &&
               io_bus::delivered(device.send_frame(frame(op::store_pin, std::nullopt, false)));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool query_layout_slot_mask(CDALIDevice& device, uint32_t& mask)
{
    try {
        uint32_t m = 0;
        for (uint8_t i = 0; i < 4; ++i) {
            // Marked as asking for an answer: without the mark the retrying
            // send takes silence as the confirmation of a command and hands
            // it back at the first attempt, so a lost answer would never be
            // asked again.
            const int r = device.send_frame_with_retries(frame(op::slot_mask, i, true), 3);
            if (r < 0 || r > 255) return false;
            // Answer i covers slots 8 * i to 8 * i + 7. An answer of 5 for i = 1 sets bits 8 and
            // 10.
            m |= static_cast<uint32_t>(r) << (8 * i);
        }
        // Assigned only when all four bytes are there, so a failure leaves the caller's mask as it
        // was.
        mask = m;
        return true;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Goes on after a failure, so one lost answer does not cost the rest; the result is then false,
// and the validity bits tell which values were answered. Each bit is cleared before its query so
// that an old one can't vouch for a value that was not read again.
bool read_header(CDALIDevice& device, S& s, const bt40_features& f, bool& wrong_type, progress_page* progress)
{
    bool result = true;
    wrong_type = false;
    step(progress);
    if (!read_korrel_firmware_version(device)) result = false;
    step(progress);
    // Only an answer with another type sets wrong_type. Silence does not, and it does not change
    // the result here either.
    if (const auto a = query(device, op::type_id); a && *a != (device.type & 0xFF)) {
        wrong_type = true;
        result = false;
    }
    // Optional: a missing answer clears the bit but does not make the read fail.
    if (f.active_layout) {
        step(progress);
        s.validity.reset(S::active_layout_read);
        if (const auto a = query(device, op::active)) {
            s.active_layout = *a;
            s.validity.set(S::active_layout_read);
        }
    }
    step(progress);
    s.validity.reset(S::slot_count_read);
    if (const auto a = query(device, op::slot_count)) {
        s.layout_slot_count = *a;
        s.validity.set(S::slot_count_read);
    } else {
        result = false;
    }
    step(progress);
    s.validity.reset(S::slot_mask_read);
    if (uint32_t mask = 0; query_layout_slot_mask(device, mask)) {
        s.layout_slot_mask = mask;
        s.validity.set(S::slot_mask_read);
    } else {
        result = false;
    }
    step(progress);
    s.validity.reset(S::startup_read);
    if (const auto a = query(device, op::startup)) {
        s.startup_layout = *a;
        s.validity.set(S::startup_read);
    } else {
        result = false;
    }
    // Set in advance and withdrawn by the first slot whose header can't be read. With no slot to
    // read it stays set.
    s.validity.set(S::layout_headers_read);
    for (int slot = 0; slot < static_cast<int>(S::slot_count); ++slot) {
        if (!(s.layout_slot_mask >> slot & 1u)) continue;
        layout_record& record = s.layout_record_at(static_cast<size_t>(slot));
        // A loaded record already holds the whole layout, so its header is not fetched again.
        if (record.loaded) continue;
        // Four entries are only the start of the list. record.loaded stays false, so the full
        // layout still counts as not read.
        if (!read_list(device, record, slot, 4, progress)) {
            s.validity.reset(S::layout_headers_read);
            result = false;
        }
    }
    return result;
}

bool read_general_parameters(CDALIDevice& device, S& s, const bt40_features& f, progress_page* progress)
{
    bool result = true;
    step(progress);
    // The flags come first because they decide below whether the PIN and the proximity list are
    // read.
    if (const auto a = query(device, op::features)) {
        s.feature_flags = *a;
        s.validity.set(S::features_read);
    } else {
        s.validity.reset(S::features_read);
        result = false;
    }
    if (s.feature_flags & S::pin_enabled) {
        step(progress);
        // The same opcode is sent twice, the first answer being the high byte and the second the
        // low byte. The second query is sent only after an answer to the first: 0x12 and then 0x34
        // give 0x1234.
        const auto high = query(device, op::pin);
        std::optional<uint8_t> low;
        if (high) {
            step(progress);
            low = query(device, op::pin);
        }
        if (high && low) {
            s.pin_code = static_cast<uint16_t>(*high << 8 | *low);
            s.validity.set(S::pin_read);
        } else {
            result = false;
        }
    }
    step(progress);
    s.validity.reset(S::power_up_read);
    if (const auto power_up = query(device, op::power_up)) {
        s.power_up = *power_up;
        // Both values share one validity bit, so it is set only when the destination was answered
        // as well.
        if (const auto destination = query(device, op::destination)) {
            s.power_up_destination = *destination;
            s.validity.set(S::power_up_read);
        } else {
            result = false;
        }
    } else {
        result = false;
    }
    if (f.bt_version) {
        if (const auto a = query(device, op::bt_version)) {
            s.bt_version = *a;
            s.validity.set(S::bt_version_read);
        } else {
            s.validity.reset(S::bt_version_read);
        }
    }
    // The proximity list is read only when slot count and version were both answered, the count is
    // not 4 and the version is at least 16.
    if (f.proximity && s.validity.test(S::slot_count_read) && s.layout_slot_count != 4 &&
        s.validity.test(S::bt_version_read) && s.bt_version >= 16) {
        s.validity.reset(S::proximity_read);
        layout_record& record = s.proximity_record();
        if ((s.feature_flags & S::proximity_enabled) && !record.loaded) {
            // This early return leaves proximity_read cleared.
            if (!read_list(device, record, proximity_list, -1, progress)) return false;
            record.loaded = true;
        }
        // Also set when proximity is switched off or its record was loaded before, since there is
        // nothing left to read then.
        s.validity.set(S::proximity_read);
    }
    return result;
}

bool read_layout(CDALIDevice& device, S& s, const bt40_features& f, int slot, progress_page* progress)
{
    check_slot(slot);
    layout_record& record = s.layout_record_at(static_cast<size_t>(slot));
    // A failed read also clears the mark of an earlier one, so a loaded record always comes from
    // the latest read here.
    record.loaded = read_list(device, record, slot, -1, progress);
    if (!record.loaded) return false;
    // Searched only now, when the main part is in the settings. A negative result means that the
    // layout has one part. If the second part fails, the main part stays marked as loaded although
    // the result is false.
    const int second = bt40_slots::find_second_part(s, f.layout_pairs, slot);
    if (second < 0) return true;
    layout_record& part = s.layout_record_at(static_cast<size_t>(second));
    part.loaded = read_list(device, part, second, -1, progress);
    return part.loaded;
}

namespace {

// The General tab's frames and the proximity list. Each frame's delivery is
// checked: the panel would keep its old value while the page told the user
// the values were written. With stop_at_failure the first one that did not
// go out ends the sequence; otherwise the rest still goes out and the result
// is false.
bool send_general(CDALIDevice& device, const S& working, progress_page* progress, bool stop_at_failure)
{
    bool ok = true;
    const auto send = [&](auto&& sent) {
        // sent() stands before ok so that a frame still goes out after an earlier failure. When
        // stop_at_failure is set, the condition in front prevents that.
        if (ok || !stop_at_failure) ok = sent() && ok;
    };
    send([&] { return command(device, op::store_features, working.feature_flags); });
    send([&] { return command(device, op::store_power_up, working.power_up); });
    send([&] { return command(device, op::store_destination, working.power_up_destination); });
    // A PIN never read nor typed is not sent: the panel keeps its own.
    if ((working.feature_flags & S::pin_enabled) && working.validity.test(S::pin_read))
        send([&] { return send_pin(device, working.pin_code); });
    if (working.feature_flags & S::proximity_enabled)
        send([&] { return write_list(device, working.proximity_record(), proximity_list, progress); });
    return ok;
}

}  // namespace

bool write_general(CDALIDevice& device, const S& working, progress_page* progress)
{
    step(progress);
    return send_general(device, working, progress, true);
}

bool write_layout(CDALIDevice& device, const S& working, const S& stored, const bt40_features& f, int slot,
                  progress_page* progress)
{
    if (slot < 0 || slot >= static_cast<int>(S::slot_count)) throw std::runtime_error("invalid layout index");
    step(progress);
    // The startup layout is sent only when it differs from the stored one, which spares the panel
    // a write.
    if (working.startup_layout != stored.startup_layout && !command(device, op::store_startup, working.startup_layout))
        return false;
    const int second = bt40_slots::find_second_part(working, f.layout_pairs, slot);
    // The main part goes first; if it fails, the second part is not sent.
    if (!write_list(device, working.layout_record_at(static_cast<size_t>(slot)), slot, progress)) return false;
    if (second >= 0 && !write_list(device, working.layout_record_at(static_cast<size_t>(second)), second, progress))
        return false;
    return true;
}

// Brings the whole panel to the state of the working copy and carries on after failures. A slot
// whose record is not loaded is emptied on the panel, so each layout that is to be kept must have
// been read into the working copy first. The callback may be empty; it is called for written
// slots, not for emptied or failed ones.
bool write_all(CDALIDevice& device, const S& working, progress_page* progress, const slot_written& written)
{
    step(progress);
    bool ok = send_general(device, working, progress, false);
    ok = command(device, op::store_startup, working.startup_layout) && ok;
    for (int slot = 0; slot < static_cast<int>(S::slot_count); ++slot) {
        const layout_record& record = working.layout_record_at(static_cast<size_t>(slot));
        if (!record.loaded) {
            ok = write_empty_list(device, slot, progress) && ok;
        } else if (write_list(device, record, slot, progress)) {
            if (written) written(slot, record);
        } else {
            ok = false;
        }
    }
    return ok;
}

std::optional<uint8_t> query_active_layout(CDALIDevice& device) { return query(device, op::active); }

std::optional<uint8_t> set_active_layout(CDALIDevice& device, uint8_t slot)
{
    // The result is not needed: the query below tells which layout is shown, and this may differ
    // from the one asked for.
    command(device, op::show_layout, slot);
    // The panel needs a moment to change its screen before it tells.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return query(device, op::active);
}

namespace {

// INITIALISE (sent twice) now, TERMINATE when the guard goes, however the
// work between ends.
class initialised {
public:
    // If this send throws, the guard was never built, and no TERMINATE follows.
    explicit initialised(CDALIDevice& device) : device_(device) { device_.send_frame(dali16_bit_frame(0xA5, 0x00, false)); }
    ~initialised()
    {
        // A destructor must not let an exception out, as that would end the program, so a failed
        // TERMINATE is dropped.
        try {
            device_.send_frame(dali16_bit_frame(0xA1, 0x00, false));
        } catch (const std::exception&) {
        }
    }
    // A copy would send its own TERMINATE and end the session while the first guard still needs
    // it.
    initialised(const initialised&) = delete;
    initialised& operator=(const initialised&) = delete;

private:
    CDALIDevice& device_;
};

}  // namespace

bool remove_layout(CDALIDevice& device, int slot, int second)
{
    if (slot < 0 || slot >= static_cast<int>(S::slot_count)) throw std::runtime_error("invalid layout index");
    const initialised session(device);
    // Both parts are emptied within the same session. A negative second means there is no second
    // part.
    bool ok = write_empty_list(device, slot, nullptr);
    // The second part is emptied only after its main part: emptied alone,
    // it would leave the panel a layout whose second half is gone.
    if (ok && second >= 0 && second < static_cast<int>(S::slot_count)) ok = write_empty_list(device, second, nullptr);
    return ok;
}

}  // namespace bt40_bus

bool DALITouchBT40Properties::read_layout_list_task(CDALIDevice& device, layout_record& record, int slot)
{
    // Checked before the guard is built, so a wrong index throws without a frame on the bus.
    bt40_bus::check_slot(slot);
    const bt40_bus::initialised session(device);
    // Read into a local record first: the caller's record keeps its content and its mark when the
    // read fails.
    layout_record read;
    if (!bt40_bus::read_list(device, read, slot, -1, nullptr)) return false;
    read.loaded = true;
    record = read;
    return true;
}

bool DALITouchBT40Properties::write_layout_list_task(CDALIDevice& device, const layout_record& record, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(bt40_bus::S::slot_count)) throw std::runtime_error("invalid layout index");
    // The session covers just this one list; a second part needs a call of its own.
    const bt40_bus::initialised session(device);
    return bt40_bus::write_list(device, record, slot, nullptr);
}
