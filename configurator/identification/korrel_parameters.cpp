// Numbered parameter tables of Korrel devices over 25-bit frames: select the
// table (opcode 0x50) and the first entry (0x51), then read entry after entry
// (0x43, the device steps on by itself) or write them one by one (0x52) or
// as a block of DTR0 values between 0x53 and 0x54.

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/identification/identification.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/progress_tracker.h"

namespace {

// This one value fills both the class byte and the address byte of own_target. It fits neither the
// short nor the group form, so korrel_address_byte has to admit it by name.
constexpr uint8_t own_placeholder = 0xFB;
constexpr uint8_t select_table = 0x50;
constexpr uint8_t select_entry = 0x51;
constexpr uint8_t write_entry = 0x52;
constexpr uint8_t begin_block = 0x53;
constexpr uint8_t end_block = 0x54;
constexpr uint8_t read_next_entry = 0x43;
constexpr uint8_t query_entry_count = 0x44;
constexpr int last_entry = 255;

// Where a table operation's frames go: class byte and address byte (empty:
// the address names no device and every frame goes out invalid).
struct korrel_target {
    uint8_t class_byte;
    std::optional<uint8_t> address_byte;
};

// The extra byte travels in the dtr field, which stays empty for opcodes that need none. Without
// an address the frame is built with address 0, which must never go out as such, so it is marked
// invalid.
dali25_bit_frame korrel_frame(const korrel_target& target, uint8_t opcode, std::optional<uint8_t> extra,
                              bool answer_required)
{
    dali25_bit_frame frame(target.class_byte, target.address_byte.value_or(0), opcode, answer_required);
    frame.dtr = extra;
    if (!target.address_byte) frame.valid = 0;
    return frame;
}

bool is_byte(int32_t value) { return value >= 0 && value <= 255; }

// Every frame of a table operation is one step of the progress window.
struct stepping_sender {
    CDALIDevice& device;
    progress_page* progress;

    int once(const base_dali_frame& frame)
    {
        const int result = device.send_frame(frame);
        if (progress) progress->post_progress_step();
        return result;
    }
    // The step is posted from a destructor because the send can leave by a DCException. A failed
    // frame is counted this way too, and a call counts once however many tries it takes.
    int retrying(const base_dali_frame& frame)
    {
        struct step {
            progress_page* p;
            ~step()
            {
                if (p) p->post_progress_step();
            }
        } counted{progress};
        return device.send_frame_with_retries(frame, 1);
    }
};

void raise_step_total(progress_page* progress, int total)
{
    if (progress) progress->raise_progress_steps(total);
}

// Selects table and first entry; the failed set-up result, or nothing.
std::optional<int> select(stepping_sender& send, const korrel_target& target, const korrel_parameter_list& list)
{
    // The casts to a byte rely on the callers having checked table and first with is_byte. A table
    // number of 260 would otherwise select table 4.
    for (const auto& [opcode, extra] : {std::pair{select_table, list.table}, std::pair{select_entry, list.first}}) {
        const int result = send.once(korrel_frame(target, opcode, static_cast<uint8_t>(extra), false));
        // Reading on after a lost selection would fill the list from another table.
        if (!send_succeeded(result, false)) return result;
    }
    return std::nullopt;
}

// Returns the last result seen: -100 for a list out of range, the failed selection or count query,
// or the last entry read. A list that asks for 0 entries gives -2 after the selection, while a
// device that reports 0 entries gives 0. The reported count is written into the list.
int read_parameters(CDALIDevice& device, const korrel_target& target, korrel_parameter_list& list,
                    progress_page* progress)
{
    if (!is_byte(list.table) || !is_byte(list.first) || list.count < -1) return -100;
    stepping_sender send{device, progress};
    if (const std::optional<int> failed = select(send, target, list)) return *failed;
    int result = -2;
    if (list.count == -1) {
        result = send.once(korrel_frame(target, query_entry_count, std::nullopt, true));
        if (result < 0) return result;
        list.count = result;
        raise_step_total(progress, result);
    }
    // The count is not reduced by the first entry. With first 2 and count 14 the loop aims at
    // entries 2 to 15. The second condition keeps the index inside values: first 250 with count 10
    // ends after entry 255.
    for (int i = 0; i < list.count && list.first + i <= last_entry; ++i) {
        result = send.once(korrel_frame(target, read_next_entry, std::nullopt, true));
        // A failed result is stored as well, so the list shows where the read broke off. The
        // writer later refuses a list with such a negative value.
        list.values[static_cast<size_t>(list.first + i)] = result;
        if (result < 0) break;
    }
    return result;
}

korrel_target explicit_target(int device_class, int address_mode, int address)
{
    return {static_cast<uint8_t>(device_class & 0xFF), korrel_address_byte(address_mode, address)};
}

constexpr korrel_target own_target{own_placeholder, own_placeholder};

}  // namespace

std::optional<uint8_t> korrel_address_byte(int mode, int address)
{
    uint8_t byte;
    switch (mode) {
    case address_mode::short_address:
        // No short address would make this a broadcast: refused.
        if (address < 0 || address > 63) return std::nullopt;
        byte = static_cast<uint8_t>(address * 2 + 1);
        break;
    case address_mode::group:
        if (address < 0 || address > 15) return std::nullopt;
        byte = static_cast<uint8_t>(0x81 + address * 2);
        break;
    case address_mode::broadcast: byte = 0xFF; break;
    case address_mode::broadcast_unaddressed: byte = 0xFD; break;
    default: byte = static_cast<uint8_t>(address | 1); break;
    }
    // A short form has the top bit clear and the lowest set, 0x01 to 0x7F. A group form is 0x81 to
    // 0x9F, odd values only. The check matters for the default case, where 0x0A becomes 0x0B and
    // passes, but 0xA5 fits no form and is refused.
    const bool short_form = (byte & 0x81) == 0x01;
    const bool group_form = (byte & 0xE1) == 0x81;
    if (short_form || group_form || byte == 0xFF || byte == 0xFD || byte == own_placeholder) return byte;
    return std::nullopt;
}

int CDALIDevice::read_korrel_parameters(int cls, korrel_parameter_list& list, int address_mode, int address,
                                        progress_page* progress)
{
    return read_parameters(*this, explicit_target(cls, address_mode, address), list, progress);
}

bool CDALIDevice::read_korrel_parameters_own(korrel_parameter_list& list, progress_page* progress)
{
    // The own-address placeholder of a device without an address is a broadcast.
    if (short_address > 63) return false;
    return read_parameters(*this, own_target, list, progress) >= 0;
}

// Reads a table whose first entry read is its own length, that entry included. Values are stored
// from index 0, whatever list.first is. Cells 3, 40, 41 give count 3 and two further reads. A
// count of 0 or 1 reads nothing more and succeeds.
bool CDALIDevice::read_korrel_table_counted(korrel_parameter_list& list, progress_page* progress)
{
    if (!is_byte(list.table) || !is_byte(list.first) || short_address > 63) return false;
    stepping_sender send{*this, progress};
    if (select(send, own_target, list)) return false;
    const int count = send.once(korrel_frame(own_target, read_next_entry, std::nullopt, true));
    if (count < 0) return false;
    list.count = count;
    list.values[0] = count;
    for (int i = 1; i < count; ++i) {
        const int result = send.once(korrel_frame(own_target, read_next_entry, std::nullopt, true));
        list.values[static_cast<size_t>(i)] = result;
        if (result < 0) return false;
    }
    return true;
}

// The whole sequence is repeated, selection included, because the device steps on by itself and
// its position is unknown after a lost entry. A count learned in the first attempt stays in the
// list, so the second one does not ask again.
bool CDALIDevice::read_korrel_parameters_retry(int cls, korrel_parameter_list& list, int address_mode, int address,
                                               progress_page* progress)
{
    const korrel_target target = explicit_target(cls, address_mode, address);
    int result = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = read_parameters(*this, target, list, progress);
        if (result >= 0) break;
    }
    return result >= 0;
}

bool CDALIDevice::write_korrel_parameters(int cls, const korrel_parameter_list& list, int address_mode, int address,
                                          progress_page* progress, bool finish)
{
    if (!is_byte(list.table) || !is_byte(list.first) || list.count < 0 || list.first + list.count - 1 > last_entry)
        return false;
    // A list holding failed reads (negative results) must not be written
    // back as bytes.
    const auto first_value = list.values.begin() + list.first;
    // The range check above keeps both iterators inside the 256 values, so it has to come first.
    if (!std::all_of(first_value, first_value + list.count, is_byte)) return false;

    const korrel_target target = explicit_target(cls, address_mode, address);
    stepping_sender send{*this, progress};
    try {
        // The results of these sends are not looked at. A failed frame ends the write through the
        // DCException caught below.
        send.retrying(korrel_frame(target, select_table, static_cast<uint8_t>(list.table), false));
        // With fewer than two values each entry is selected and written by itself, and finish
        // plays no part. An empty list sends only the table selection and succeeds.
        if (list.count < 2) {
            for (int i = 0; i < list.count; ++i) {
                const int entry = list.first + i;
                send.retrying(korrel_frame(target, select_entry, static_cast<uint8_t>(entry), false));
                send.retrying(korrel_frame(target, write_entry, static_cast<uint8_t>(list.values[entry]), false));
            }
            return true;
        }
        // Four frames surround the values: the entry selection, the 0xA5 frame, and the begin and
        // end of the block. Three values therefore give 7.
        raise_step_total(progress, list.count + 4);
        send.retrying(korrel_frame(target, select_entry, static_cast<uint8_t>(list.first), false));
        // The 0xA5 stands where the address byte usually goes. The frame is built directly because
        // korrel_frame would put the target's address there.
        send.retrying(dali25_bit_frame(target.class_byte, 0xA5, 0x00, false));
        send.retrying(korrel_frame(target, begin_block, std::nullopt, false));
        for (int i = 0; i < list.count; ++i)
            send.retrying(dali16_bit_frame(0xA3, static_cast<uint8_t>(list.values[list.first + i]), false));
        send.retrying(korrel_frame(target, end_block, std::nullopt, false));
    } catch (const DCException&) {
        return false;
    }
    if (!finish) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This frame is sent once, outside the try block, and its result alone decides the return
    // value. A false here can therefore follow a block that was sent completely.
    return send_succeeded(send.once(dali16_bit_frame(0xA1, 0x00, false)), false);
}
