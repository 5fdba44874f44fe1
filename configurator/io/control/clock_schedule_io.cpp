// Schedules, timer jobs and astro data of the DALI-2 time switches.

#include "configurator/io/control/clock_schedule_io.h"

#include <algorithm>
#include <map>
#include <random>

#include "common/firmware/firmware_package.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/macro_command_kinds.h"
#include "platform/logging/logger.h"

namespace {

// The astro-table rule differs by device. The time switch (461, common bank
// 5) counts its polar-period records as part of the astro table: its
// checksum in common cells 20..21 is the sum over all 74 cells 32..105 (the
// twelve month records and both polar records), and its table counts as
// present only when those 74 cells are, so a changed polar record changes
// the checksum the device is sent and a table without its polar records is
// computed again. The sequencer (474, common bank 8) sums the 48 cells of
// the month records 32..79 only, and its table is present with those 48.
const std::array<clock_schedule_layout, 2> layouts{{
    {461, 3, 3, 4, 5, 6, 37, 31, 105, false},
    {474, 3, 6, 7, 8, 9, 40, 33, 79, true},
}};

// Cells within one schedule entry bank. The two devices place the macro pointer differently: the
// power-supply clock uses the single byte in offset_cell, counted from cell 3 of bank 3, while the
// sequencer uses a 16-bit little-endian address in cells 7 and 8, so cell 8 is its high byte.
constexpr uint8_t flags_cell = 14, code_cell = 4, macro_flag_cell = 5, offset_cell = 8, address_cell = 7;
constexpr uint8_t record_size = 5;
// The sequencer's macro space is linear: four banks of 252 usable cells each (3..254) give 1008
// addresses. 1003 is the last address at which a whole 5-byte record still fits (1003 + 5 = 1008).
constexpr unsigned macro_space = 1008, macro_bank_cells = 252, last_udf_record = 1003;

// Ties the settings class to the product, which the steps check before they touch any bank: the
// same bank number means different things on the two devices. A null pointer or settings of the
// other class give false, because the dynamic_cast then yields null.
bool is_layout_settings(const clock_schedule_layout& l, const BaseDeviceSettings* s)
{
    return l.product == 461 ? dynamic_cast<const DALI2_PSRTC_DeviceSettings*>(s) != nullptr
                            : dynamic_cast<const DALI2_RTCSeq_DeviceSettings*>(s) != nullptr;
}

// Either of the two top bits marks the entry as in use, and an absent flags cell counts as unused.
// This is wider than clock_schedules_in_use, which looks at bit 6 alone: flags 0x80 make an entry
// that is read but not counted.
bool entry_in_use(const base_memory_bank& b) { return (b[flags_cell].value_or(0) & 0xC0) != 0; }
bool has_macro_flag(const base_memory_bank& b) { return (b[macro_flag_cell].value_or(0) & 0x20) != 0; }
// Needs both the flag and a code whose data size is known: a positive length or -1 for a record
// list. An unknown code (-2) has no data to transfer even with the flag set.
bool has_macro_data(const base_memory_bank& b)
{
    const int n = rtc_macro_data_size(b[code_cell].value_or(0));
    return has_macro_flag(b) && (n > 0 || n == -1);
}
uint16_t macro_address(const base_memory_bank& b) { return b.get_u16_le({b.bank_number(), address_cell, 2}, 0); }

// Turns a range into single cell addresses, the form write_bank_cells_dali24 takes. The cell
// number is narrowed to a byte, so a range has to stay within its bank; the largest used here, 252
// cells from cell 3, ends at 254.
std::vector<bank_cell_address> cells_of(const bank_location& at)
{
    std::vector<bank_cell_address> out;
    for (unsigned c = 0; c < at.size; ++c) out.push_back({at.bank, static_cast<uint8_t>(at.cell + c)});
    return out;
}
std::vector<bank_cell_address> cells_of(const std::vector<bank_location>& fields)
{
    std::vector<bank_cell_address> out;
    for (const bank_location& f : fields)
        for (const bank_cell_address& c : cells_of(f)) out.push_back(c);
    return out;
}

// The power-supply clock's macro data of an entry, clipped at the bank's end.
bank_location psrtc_macro_location(const base_memory_bank& entry, int length)
{
    // The offset counts from cell 3, behind the three header cells. Offset 250 gives cell 253,
    // where a 4-byte macro is clipped to the 2 cells left in the bank. Offset 255 gives 258, past
    // the end, so the count turns negative and is raised to 0, which callers take as nothing to
    // read.
    const int first = entry[offset_cell].value_or(0) + 3;
    const int count = std::min(length, static_cast<int>(memory_bank_cells) - first);
    return {3, static_cast<uint8_t>(std::min(first, 255)), static_cast<uint8_t>(std::max(count, 0))};
}

// Empty chunks are passed over, so a range that macro_address_to_bank_chunks rejected, with four
// empty chunks, would count as present. Callers therefore check the address against the macro
// space first.
bool chunks_present(const BaseDALI2ControlDeviceSettings& s, const std::array<bank_location, 4>& chunks)
{
    for (const bank_location& c : chunks) {
        if (c.size == 0) continue;
        if (!s.has_memory_bank(c.bank) || !s.find_bank(c.bank).has_values(c.cell, c.size)) return false;
    }
    return true;
}

// The power-supply clock's macro data of the entry are in the settings
// already (a fixed-length macro whole, a record list at least its first
// record).
bool macro_data_held(const BaseDALI2ControlDeviceSettings& s, const base_memory_bank& entry)
{
    const int n = rtc_macro_data_size(entry[code_cell].value_or(0));
    // Without bank 3 nothing can be held, and testing first keeps find_bank from being asked for a
    // bank the settings lack.
    if (!s.has_memory_bank(3)) return false;
    const base_memory_bank& macros = s.find_bank(3);
    if (n == -1) {
        // A record list is held when every record up to its end mark (or up
        // to the bank's last cell) is: a list held in part shows as empty.
        for (unsigned cell = entry[offset_cell].value_or(0) + 3u; cell + record_size <= memory_bank_cells;
             cell += record_size) {
            // A gap before the end mark means the list is incomplete and has to be read again. If
            // not even one record fits behind the offset, as with offset 248 (cell 251), the loop
            // does not run and the list counts as held.
            if (!macros.has_values(static_cast<uint8_t>(cell), record_size)) return false;
            if ((macros[static_cast<uint8_t>(cell)].value_or(0) & 0x80) != 0) break;
        }
        return true;
    }
    const bank_location at = psrtc_macro_location(entry, n > 0 ? n : record_size);
    return macros.has_values(at.cell, at.size);
}

// The cells of the sequencer's macro space that the entries with macro data
// use, with their values; false when an entry's data lie outside the space,
// and with `whole` also when a bank or cell of them is not held (an entry
// must never be sent pointing at bytes that were not). Without `whole` the
// cells held are taken (what the device is known to have).
// The write works on the cells themselves, not on the editor's macro store:
// that store belongs to the pages above this layer. Both walk the entries
// and split ranges at the bank boundaries alike, so they name the same cells.
bool gather_macro_space(const BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l,
                        std::map<bank_cell_address, uint8_t>& out, bool whole)
{
    // Copies one chunk into the map and tells whether the walk may go on. The map is keyed by bank
    // and cell, so entries that share macro bytes contribute each cell once.
    const auto take = [&](const bank_location& c) {
        if (c.size == 0) return true;
        if (!s.has_memory_bank(c.bank)) return !whole;
        const DALI2MemoryBank& b = s.find_bank(c.bank);
        for (unsigned i = 0; i < c.size; ++i) {
            const optional_byte v = b[c.cell + i];
            if (!v) {
                if (whole) return false;
                continue;
            }
            out[{c.bank, static_cast<uint8_t>(c.cell + i)}] = v.value();
        }
        return true;
    };
    // Fetches the first byte of a record, where bit 7 marks the end of a list. A single address
    // lies in one bank, so the first chunk is enough; an absent bank or cell gives an empty value.
    const auto byte_at = [&](unsigned address) -> optional_byte {
        const auto chunk = macro_address_to_bank_chunks(static_cast<uint16_t>(address), 1)[0];
        if (chunk.size == 0 || !s.has_memory_bank(chunk.bank)) return std::nullopt;
        return s.find_bank(chunk.bank)[chunk.cell];
    };
    for (uint8_t n = l.first_schedule; n <= l.last_schedule; ++n) {
        if (!s.has_memory_bank(n)) continue;
        const DALI2MemoryBank& entry = s.find_bank(n);
        if (!has_macro_data(entry)) continue;
        const int length = rtc_macro_data_size(entry[code_cell].value_or(0));
        const unsigned a = macro_address(entry);
        if (length > 0) {
            const auto chunks = macro_address_to_bank_chunks(static_cast<uint16_t>(a), static_cast<uint16_t>(length));
            // The length is positive here, so an empty first chunk can only mean that the data run
            // past address 1007. That fails the gathering in both modes, unlike a missing cell,
            // which fails it only with `whole`.
            if (chunks[0].size == 0) return false;
            for (const bank_location& c : chunks)
                if (!take(c)) return false;
            continue;
        }
        // No whole record fits behind this address, so the entry points at no valid list. Reading
        // passes over such an entry (see read_udf_macro), but gathering for a write refuses it.
        if (a > last_udf_record) return false;
        for (unsigned r = a; r <= last_udf_record; r += record_size) {
            for (const bank_location& c : macro_address_to_bank_chunks(static_cast<uint16_t>(r), record_size))
                if (!take(c)) return false;
            const optional_byte first = byte_at(r);
            // Without the first byte it is unknown whether the list goes on, so the walk stops
            // there. This happens only without `whole`; with it, take has already failed on the
            // missing cell.
            if (!first || (first.value() & 0x80) != 0) break;
        }
    }
    return true;
}

}  // namespace

// The returned pointer refers to the constant table and stays valid for the whole run. Null means
// the product is neither of the two clocks, and the steps turn that into io_wrong_settings.
const clock_schedule_layout* find_clock_schedule_layout(int32_t product)
{
    for (const clock_schedule_layout& l : layouts)
        if (l.product == product) return &l;
    return nullptr;
}

// Maps the macro code stored in an entry to the command kind used elsewhere in the program. The
// codes are not contiguous: 2 gives kind 3, while 8 and 9 are not in the table and give 0, meaning
// no macro.
int rtc_macro_kind(uint8_t code)
{
    static constexpr std::pair<uint8_t, uint8_t> kinds[] = {{1, 1},  {2, 3},  {3, 26}, {4, 27},
                                                            {5, 25}, {6, 10}, {7, 11}, {10, 28}};
    const auto row = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == code; });
    return row == std::end(kinds) ? 0 : row->second;
}

// Three kinds of answer share one int: -2 for an unknown code, -1 for code 5, whose record list
// has no fixed length, and otherwise the length of the command kind. Test for -1 and for > 0
// separately before casting the result to unsigned.
int rtc_macro_data_size(uint8_t code)
{
    const int kind = rtc_macro_kind(code);
    if (kind == 0) return -2;
    if (code == 5) return -1;
    return command_kind_macro_length(kind);
}

// Splits a range of the linear macro space at the bank boundaries. Address 250 with length 5
// starts at cell 253 of bank 3, where 2 cells are left; the other 3 go to cells 3..5 of bank 4.
// Four chunks are enough because the whole space is four banks.
std::array<bank_location, 4> macro_address_to_bank_chunks(uint16_t address, uint16_t length)
{
    std::array<bank_location, 4> chunks;
    // Unused chunks keep size 0, and callers test the size, not the bank number. A range that
    // passes the end of the space leaves all four empty; it is not clipped, in contrast to
    // psrtc_macro_location. The sum is formed as unsigned, so it cannot wrap at 16 bits.
    chunks.fill({0xFF, 0xFF, 0});
    if (unsigned{address} + length > macro_space) return chunks;
    unsigned at = address, left = length;
    for (bank_location& c : chunks) {
        if (left == 0) break;
        const unsigned cell = at % macro_bank_cells + 3;
        const unsigned count = std::min<unsigned>(left, memory_bank_cells - cell);
        c = {static_cast<uint8_t>(at / macro_bank_cells + 3), static_cast<uint8_t>(cell), static_cast<uint8_t>(count)};
        left -= count;
        at += count;
    }
    return chunks;
}

// Computes the sum from the cells held and stores nothing: cells 20..21 are left as they are. The
// astro data step first makes sure that the whole table is present.
uint16_t astro_table_checksum(const base_memory_bank& common, const clock_schedule_layout& layout)
{
    std::vector<uint8_t> table;
    common.get_bytes(table, 32, layout.checksum_last - 32 + 1);
    return ones_complement_sum16(table.data(), table.size());
}

// Compares the state kept in the settings' parameters with the copy in cells 22..23 of the common
// bank. It asks the device nothing, so the common bank must have been read beforehand. If either
// side is missing the answer is false, which makes the schedule steps transfer everything instead
// of relying on held data.
bool clock_system_state_current(const BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l)
{
    const unsigned p = clock_system_state_parameter;
    if (!s.has_parameters(p, 2)) {
        logging::info("system state not valid");
        return false;
    }
    if (!s.has_memory_bank(l.datetime_bank)) {
        logging::info("system state bank number is unknown");
        return false;
    }
    if (!s.has_memory_bank(l.common_bank)) {
        logging::info("system state bank is not read");
        return false;
    }
    const DALI2MemoryBank& common = s.find_bank(l.common_bank);
    if (!common.has_values(22, 2)) {
        logging::info("system state locations not read");
        return false;
    }
    const uint16_t mine = s.get_parameter_u16(p);
    const uint16_t device = common.get_u16_le({l.common_bank, 22, 2}, 0);
    logging::info("system state check {:04x} vs {:04x}", mine, device);
    return mine == device;
}

// Draws a new random 16-bit state and puts it in both places that clock_system_state_current
// compares, so that check succeeds on these settings afterwards. Nothing is sent here; the device
// gets the value when cells 22..23 are written.
uint16_t renew_clock_system_state(BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l)
{
    std::random_device source;  // the kernel's random source
    const uint16_t state = static_cast<uint16_t>(source());
    {
        // Committed to the settings' common bank when the editor closes.
        memory_bank_editor<> editor(s.get_memory_bank(l.common_bank), true);
        editor.working().put_u16_le(22, state);
    }
    // Low byte first, matching the little-endian pair in the common bank: state 0x1234 is stored
    // as 0x34, then 0x12.
    s.set_parameter(clock_system_state_parameter, static_cast<uint8_t>(state));
    s.set_parameter(clock_system_state_parameter + 1, static_cast<uint8_t>(state >> 8));
    return state;
}

// Tells whether the macro data of the flagged entries are all in the settings, so that a read can
// leave out the macro banks. It walks lists and splits ranges as the reading does; if the two
// differed, a read could be skipped with cells still missing.
bool DALI2_RTCSeq_DeviceSettings::macros_complete() const
{
    const clock_schedule_layout& l = *find_clock_schedule_layout(474);
    for (uint8_t n = l.first_schedule; n <= l.last_schedule; ++n) {
        if (!has_memory_bank(n)) continue;
        const DALI2MemoryBank& entry = find_bank(n);
        const uint8_t code = entry[code_cell].value_or(0);
        if (!has_macro_flag(entry)) {
            logging::info("skipping macro {} reading.", code);
            continue;
        }
        const int length = rtc_macro_data_size(code);
        const unsigned a = macro_address(entry);
        if (length > 0) {
            // This has to come before chunks_present, which would take the empty chunks of an
            // out-of-range address as present.
            if (a + static_cast<unsigned>(length) > macro_space) return false;
            if (!chunks_present(*this, macro_address_to_bank_chunks(static_cast<uint16_t>(a),
                                                                    static_cast<uint16_t>(length))))
                return false;
            continue;
        }
        // An unknown code has no data that could be missing, so it does not make the set
        // incomplete.
        if (length != -1) continue;
        // A record list ends at its first record whose first byte has bit 7
        // set; one that runs to the end of the space without that mark is
        // whole when every record that fits is there.
        for (unsigned r = a; r <= last_udf_record; r += record_size) {
            const auto chunks = macro_address_to_bank_chunks(static_cast<uint16_t>(r), record_size);
            if (!chunks_present(*this, chunks)) return false;
            // The first chunk starts at the record's first byte even when the record crosses into
            // the next bank, so the end mark is found there. value_or is only a formality, as the
            // cells were just found present.
            if ((find_bank(chunks[0].bank)[chunks[0].cell].value_or(0) & 0x80) != 0) break;
        }
    }
    return true;
}

// The range test is needed here for the same reason as in macros_complete. A count of 0 within the
// space gives true.
bool DALI2_RTCSeq_DeviceSettings::macro_range_present(uint16_t offset, uint16_t count) const
{
    if (unsigned{offset} + count > macro_space) return false;
    return chunks_present(*this, macro_address_to_bank_chunks(offset, count));
}

// Returns the macro's bytes in address order, or nothing at all. An empty result can mean an
// unknown code, an address outside the space or cells not held; the caller cannot tell these
// apart. A partly held list is not returned in part.
std::vector<uint8_t> DALI2_RTCSeq_DeviceSettings::get_macro_bytes(uint16_t offset, uint8_t code) const
{
    // Takes value() without a test, so the range must have been found complete by
    // macro_range_present before this is called.
    const auto bytes_of = [this](unsigned first, unsigned count, std::vector<uint8_t>& out) {
        for (const bank_location& c :
             macro_address_to_bank_chunks(static_cast<uint16_t>(first), static_cast<uint16_t>(count)))
            for (unsigned i = 0; i < c.size; ++i) out.push_back(find_bank(c.bank)[c.cell + i].value());
    };
    std::vector<uint8_t> out;
    const int length = rtc_macro_data_size(code);
    if (length > 0) {
        if (!macro_range_present(offset, static_cast<uint16_t>(length))) return {};
        bytes_of(offset, static_cast<unsigned>(length), out);
        return out;
    }
    if (length != -1 || offset > last_udf_record) return {};
    for (unsigned r = offset; r <= last_udf_record; r += record_size) {
        if (!macro_range_present(static_cast<uint16_t>(r), record_size)) return {};
        const size_t first = out.size();
        bytes_of(r, record_size, out);
        // The record with the end mark is part of the result. `first` is remembered as an index,
        // not a pointer, because appending may move the vector's storage.
        if (out[first] & 0x80) break;
    }
    return out;
}

// Null when the device has no settings or has settings of another class; the same holds for
// get_psrtc_settings.
DALI2_RTCSeq_DeviceSettings* get_rtcseq_settings(CDALIDevice& device)
{
    return dynamic_cast<DALI2_RTCSeq_DeviceSettings*>(device.settings.get());
}

DALI2_PSRTC_DeviceSettings* get_psrtc_settings(CDALIDevice& device)
{
    return dynamic_cast<DALI2_PSRTC_DeviceSettings*>(device.settings.get());
}

// Counts entries with bit 6 of the flags set. Each layout has 32 entry banks (6..37 and 9..40), so
// the count fits in a byte.
uint8_t clock_schedules_in_use(const BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l)
{
    uint8_t n = 0;
    for (uint8_t b = l.first_schedule; b <= l.last_schedule; ++b)
        if (s.has_memory_bank(b) && (s.find_bank(b)[flags_cell].value_or(0) & 0x40)) ++n;
    return n;
}

// The low three bits of the flags select the time reference, and values 1 to 4 count as astro
// time. Flags 0x42 give 2 and so true; 0x45 give 5 and do not count.
bool clock_astro_time_used(const BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l)
{
    for (uint8_t b = l.first_schedule; b <= l.last_schedule; ++b) {
        if (!s.has_memory_bank(b)) continue;
        const optional_byte flags = s.find_bank(b)[flags_cell];
        if (flags && (flags.value() & 0x07) >= 1 && (flags.value() & 0x07) <= 4) return true;
    }
    return false;
}

namespace {
// The pointers can be dereferenced untested because both products have a row in `layouts`.
// Removing a row or changing its product number would break the settings methods below.
const clock_schedule_layout& psrtc_layout() { return *find_clock_schedule_layout(461); }
const clock_schedule_layout& rtcseq_layout() { return *find_clock_schedule_layout(474); }
}  // namespace

uint8_t DALI2_PSRTC_DeviceSettings::count_used_schedules() const { return clock_schedules_in_use(*this, psrtc_layout()); }
bool DALI2_PSRTC_DeviceSettings::uses_astro_time() const { return clock_astro_time_used(*this, psrtc_layout()); }
bool DALI2_PSRTC_DeviceSettings::uses_macros() const { return clock_macros_used(*this, psrtc_layout()); }
// Also true when the state cannot be compared because parameters or common bank cells are missing,
// so "differs" includes "unknown".
bool DALI2_PSRTC_DeviceSettings::system_state_differs() const
{
    return !clock_system_state_current(*this, psrtc_layout());
}
uint16_t DALI2_PSRTC_DeviceSettings::renew_system_state() { return renew_clock_system_state(*this, psrtc_layout()); }

uint8_t DALI2_RTCSeq_DeviceSettings::count_used_schedules() const { return clock_schedules_in_use(*this, rtcseq_layout()); }
bool DALI2_RTCSeq_DeviceSettings::uses_astro_time() const { return clock_astro_time_used(*this, rtcseq_layout()); }
bool DALI2_RTCSeq_DeviceSettings::uses_macros() const { return clock_macros_used(*this, rtcseq_layout()); }
bool DALI2_RTCSeq_DeviceSettings::system_state_differs() const
{
    return !clock_system_state_current(*this, rtcseq_layout());
}
uint16_t DALI2_RTCSeq_DeviceSettings::renew_system_state() { return renew_clock_system_state(*this, rtcseq_layout()); }

// Decides whether the read and write steps deal with the macro banks at all. One entry with the
// macro flag and a known code is enough.
bool clock_macros_used(const BaseDALI2ControlDeviceSettings& s, const clock_schedule_layout& l)
{
    for (uint8_t n = l.first_schedule; n <= l.last_schedule; ++n)
        if (s.has_memory_bank(n) && has_macro_data(s.find_bank(n))) return true;
    return false;
}

bool read_udf_macro_records(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, uint8_t macro_offset)
{
    const auto start = static_cast<uint8_t>(macro_offset + 3);
    // Every whole record up to the bank's last cell (254), the one that ends
    // on it too: the schedule editor takes that record as part of the list,
    // and a list whose end marker stands there would otherwise show empty.
    const int records = (255 - start) / record_size;
    // The reader is given the settings' own bank 3, so the cells read are found in `image`
    // directly after each read_range.
    DALI2MemoryBank& image = settings.get_memory_bank(3);
    bank_cell_reader reader{unknown_dtr_position, &image};
    unsigned cell = start;
    for (int r = 0; r < records; ++r, cell += record_size) {
        // Reading one record at a time lets the loop stop at the end mark without fetching the
        // rest of the bank. Records read before a failure stay in the image.
        if (!reader.read_range(device, {3, static_cast<uint8_t>(cell), record_size})) {
            logging::error("udf read failed!");
            return false;
        }
        if ((image[cell].value_or(0) & 0x80) != 0) {
            logging::info("udf macro data read {}..{}", start, cell + record_size - 1);
            return true;
        }
    }
    // Reached without an end mark: the list then runs to the last record that fits, which counts
    // as success. With offset 5 the start is cell 8, and (255 - 8) / 5 = 49 records cover cells
    // 8..252.
    logging::info("udf macro data read {}..{}", start, cell == start ? start : cell - 1);
    return true;
}

namespace dali2_rtc_sequencer {
bool read_udf_macro(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, uint16_t a)
{
    // No whole record fits there, so there is nothing to read and the step goes on with the next
    // entry.
    if (a > last_udf_record) return true;
    for (unsigned r = a; r <= last_udf_record; r += record_size) {
        uint8_t first = 0;
        bool first_taken = false;
        for (const bank_location& c : macro_address_to_bank_chunks(static_cast<uint16_t>(r), record_size)) {
            if (c.size == 0) continue;
            DALI2MemoryBank& image = settings.get_memory_bank(c.bank);
            bank_cell_reader reader{unknown_dtr_position, &image};
            if (!reader.read_range(device, c)) {
                logging::error("Reading UDF macro failed!");
                return false;
            }
            // A record may be split over two banks, and its end mark is in the first cell of its
            // first chunk. The record at address 250 has it in cell 253 of bank 3, while its last
            // three bytes are in bank 4; testing the later chunk would take a data byte for the
            // mark.
            if (!first_taken) {
                first = image[c.cell].value_or(0);
                first_taken = true;
            }
        }
        if ((first & 0x80) != 0) {
            logging::info("udf macro data read {}({})", a, r - a);
            return true;
        }
    }
    return true;
}
}  // namespace dali2_rtc_sequencer

io_results_t read_clock_schedules_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, bool full_read)
{
    const clock_schedule_layout* l = find_clock_schedule_layout(device.type);
    if (!l || !is_layout_settings(*l, &settings)) return io_wrong_settings;
    // Decided once, before any entry is read. With equal states the entries and macros already
    // held are kept, apart from a fresh look at the flags.
    const bool full = full_read || !clock_system_state_current(settings, *l);

    for (uint8_t n = l->first_schedule; n <= l->last_schedule; ++n) {
        DALI2MemoryBank& image = settings.get_memory_bank(n);
        bank_cell_reader reader{unknown_dtr_position, &image};
        if (!full) {
            // Whether the entry is in use is judged by the flags already held, so an entry held as
            // unused is not read in this mode.
            if (entry_in_use(image) && !reader.read_range(device, {n, flags_cell, 1})) return io_not_supported;
            continue;
        }
        // The flags cell is read by itself first, so an unused entry costs one cell instead of the
        // 31 or 33 of a whole entry.
        if (!reader.read_range(device, {n, flags_cell, 1})) return io_not_supported;
        if (!entry_in_use(image)) {
            logging::info("skipping bank {} reading.", n);
            continue;
        }
        logging::info("bank {} will be read.", n);
        if (!reader.read_range(device, {n, 3, l->entry_cells})) return io_not_supported;
    }

    // The entries must be complete before this point, because their code, flag and pointer cells
    // decide which macro cells are read next.
    if (!clock_macros_used(settings, *l)) {
        logging::info("no macros are used. skipping macro bank reading.");
        return io_success;
    }
    if (l->product == 461) {
        DALI2MemoryBank& macros = settings.get_memory_bank(3);
        bank_cell_reader reader{unknown_dtr_position, &macros};
        for (uint8_t n = l->first_schedule; n <= l->last_schedule; ++n) {
            if (!settings.has_memory_bank(n)) continue;
            // A copy, so the entry's values stay fixed while the following reads change the
            // settings.
            const DALI2MemoryBank entry = settings.get_memory_bank(n);
            if (!has_macro_data(entry)) continue;
            const uint8_t code = entry[code_cell].value_or(0);
            // Checked entry by entry, so a short read fetches only the macros that are missing.
            // The sequencer branch below instead checks all of them together and, if one is
            // incomplete, reads them all again.
            if (!full && macro_data_held(settings, entry)) {
                logging::info("skipping macro {} reading.", code);
                continue;
            }
            const int length = rtc_macro_data_size(code);
            if (length > 0) {
                const bank_location at = psrtc_macro_location(entry, length);
                if (at.size == 0) continue;
                if (!reader.read_range(device, at)) return io_not_supported;
                logging::info("macro {} read ({}..{}).", code, at.cell, at.cell + at.size - 1);
            } else if (!read_udf_macro_records(device, settings, entry[offset_cell].value_or(0))) {
                return io_not_supported;
            }
        }
        return io_success;
    }

    // The cast is valid because is_layout_settings has already confirmed the sequencer class for
    // this product.
    if (!full && static_cast<const DALI2_RTCSeq_DeviceSettings&>(settings).macros_complete()) return io_success;
    for (uint8_t n = l->first_schedule; n <= l->last_schedule; ++n) {
        if (!settings.has_memory_bank(n)) continue;
        const DALI2MemoryBank entry = settings.get_memory_bank(n);
        const uint8_t code = entry[code_cell].value_or(0);
        if (!has_macro_flag(entry)) {
            logging::info("skipping macro {} reading.", code);
            continue;
        }
        const int length = rtc_macro_data_size(code);
        if (length > 0) {
            // An address range outside the macro space gives empty chunks, so nothing is read and
            // the step still succeeds. The timer jobs step refuses to write such an entry.
            for (const bank_location& c :
                 macro_address_to_bank_chunks(macro_address(entry), static_cast<uint16_t>(length))) {
                if (c.size == 0) continue;
                DALI2MemoryBank& image = settings.get_memory_bank(c.bank);
                bank_cell_reader reader{unknown_dtr_position, &image};
                if (!reader.read_range(device, c)) return io_not_supported;
            }
        } else if ((length == -1 || code == 5) &&
                   !dali2_rtc_sequencer::read_udf_macro(device, settings, macro_address(entry))) {
            return io_not_supported;
        }
    }
    return io_success;
}

// Sends the entries and macros of `page`, the edited settings, and uses the device's own settings
// as the record of what it already holds. Entries go first, then macros, and the step stops at the
// first failed write; what was sent before that stays in the device.
io_results_t write_clock_timer_jobs_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& page)
{
    const clock_schedule_layout* l = find_clock_schedule_layout(device.type);
    if (!l || !is_layout_settings(*l, &page)) return io_wrong_settings;
    // The device's settings hold what the device has: the reference of a
    // partial write.
    const auto* reference = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(device.settings.get());
    // Without settings of the right family there is nothing to compare with, and the step ends
    // before sending anything.
    if (!reference || !is_layout_settings(*l, reference)) return io_nothing_done;
    const bool full = !clock_system_state_current(page, *l) || device.full_write_pending;
    const uint8_t address = get_dali_address_byte(device);

    // The sequencer's macro bytes are checked before anything is sent: an
    // entry whose bytes are not all held fails the write.
    const bool macros = clock_macros_used(page, *l);
    std::map<bank_cell_address, uint8_t> wanted;
    if (macros && l->product != 461 && !gather_macro_space(page, *l, wanted, true)) {
        logging::error("invalid macro data");
        return io_command_failed;
    }

    for (uint8_t n = l->first_schedule; n <= l->last_schedule; ++n) {
        if (!page.has_memory_bank(n)) continue;
        DALI2MemoryBank& image = page.get_memory_bank(n);
        const bank_location entry{n, 3, l->entry_cells};
        std::vector<bank_cell_address> cells;
        // An entry bank the device's settings lack is sent whole even in a partial write, since
        // its content in the device is unknown.
        if (!full && reference->has_memory_bank(n)) {
            cells = cells_of(reference->find_bank(n).changed_location_cells(image, entry));
            logging::info("partitial schedule bank write {}, count({})", n, cells.size());
        } else {
            cells = cells_of(entry);
            logging::info("full schedule bank write {}, count({})", n, cells.size());
        }
        if (!write_bank_cells_dali24(device, image, address, cells)) return io_command_failed;
    }
    if (!macros) return io_success;

    if (l->product == 461) {
        // The power-supply clock's macros are all in bank 3, so the whole bank is compared or
        // sent, not just the cells that entries point at. The sequencer sends only cells in use,
        // collected in `wanted`.
        if (!page.has_memory_bank(3)) return io_success;
        DALI2MemoryBank& image = page.get_memory_bank(3);
        std::vector<bank_cell_address> cells;
        if (!full && reference->has_memory_bank(3)) {
            // The bank's header (size, reserve, lock byte) is never data.
            cells = cells_of(reference->find_bank(3).changed_location_cells(image, {3, 3, 252}));
            logging::info("partitial macro bank write, count({})", cells.size());
        } else {
            cells = cells_of(bank_location{3, 3, 252});
            logging::info("full macro bank write count({})", cells.size());
        }
        return write_bank_cells_dali24(device, image, address, cells) ? io_success : io_command_failed;
    }

    if (full) {
        logging::info("full macro bank write count({})", wanted.size());
    } else {
        std::map<bank_cell_address, uint8_t> known;
        // If the device's own entries point outside the space, the cells gathered so far are
        // dropped, so nothing is filtered out and all wanted cells are sent.
        if (!gather_macro_space(*reference, *l, known, false)) known.clear();
        // Leaves out a cell only when the device is known to hold the same value. A cell wanted as
        // 0x20 goes out if the known value is 0x21 or if there is none.
        std::erase_if(wanted, [&](const auto& cell) {
            const auto it = known.find(cell.first);
            return it != known.end() && it->second == cell.second;
        });
        logging::info("partitial macro bank write, count({})", wanted.size());
    }
    // One run per bank, in bank order (the map is sorted by bank, then cell).
    for (auto it = wanted.begin(); it != wanted.end();) {
        const uint8_t bank = it->first.bank;
        std::vector<bank_cell_address> run;
        // The inner loop advances the outer iterator, so each pass starts at the first cell of the
        // next bank. With nothing left in `wanted` no write is made and the step succeeds.
        for (; it != wanted.end() && it->first.bank == bank; ++it) run.push_back(it->first);
        if (!write_bank_cells_dali24(device, page.get_memory_bank(bank), address, run)) return io_command_failed;
    }
    return io_success;
}

// Must come after the timer jobs step when both work on the same page. The renewal below makes the
// page's two states equal, so a timer jobs step run later would see no difference and send only
// changed cells unless a full write is pending.
io_results_t write_clock_astro_data_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& page)
{
    const clock_schedule_layout* l = find_clock_schedule_layout(device.type);
    if (!l || !is_layout_settings(*l, &page)) return io_wrong_settings;
    const uint8_t c = l->common_bank;
    DALI2MemoryBank& common = page.get_memory_bank(c);

    // A new system state in both places: once written, device and settings agree.
    renew_clock_system_state(page, *l);

    // The new state is sent in every case, even when the coordinates or the table are missing.
    std::vector<bank_cell_address> cells{{c, 22}, {c, 23}};
    // A coordinate is usable when its four cells are present and not all 0xFF. The first is in
    // cells 12..15, the second in 16..19.
    const auto coordinate = [&](uint8_t first) {
        return common.has_values(first, 4) && common.get_u32({c, first, 4}, 0) != 0xFFFFFFFFu;
    };
    const bool table = common.has_values(32, l->checksum_last - 32 + 1);
    if (coordinate(12) && coordinate(16) && table) {
        for (const bank_cell_address& a : cells_of(bank_location{c, 12, 8})) cells.push_back(a);
        // What the device holds is unknown unless the device's settings of
        // the family read the common bank: unknown counts as changed (a
        // device prepared offline would otherwise never get its table).
        const auto* reference = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(device.settings.get());
        const bool known = reference && is_layout_settings(*l, reference) && reference->has_memory_bank(c) &&
                           reference->find_bank(c).has_values(20, 2);
        // The device's last known checksum is compared with one computed from the page's table; if
        // they agree, the table stays out of the write. Cells 20..21 are sent as the page holds
        // them, so they must have been set to match the table before this step.
        if (!known || reference->find_bank(c).get_u16_le({c, 20, 2}, 0) != astro_table_checksum(common, *l)) {
            cells.insert(cells.end(), {{c, 20}, {c, 21}});
            // Both devices get all 74 cells 32..105, although the sequencer's checksum and
            // presence test cover only 32..79.
            for (const bank_cell_address& a : cells_of(bank_location{c, 32, 74})) cells.push_back(a);
            logging::info("New astrotable will be written checksum {:04x}.", common.get_u16_le({c, 20, 2}, 0));
        }
    } else {
        logging::info("No coordinates and astro data used.");
    }
    // Set for the sequencer only, and sent whether or not the coordinates and table were.
    if (l->cells_106_107) cells.insert(cells.end(), {{c, 106}, {c, 107}});
    return write_bank_cells_dali24(device, common, get_dali_address_byte(device), cells) ? io_success
                                                                                        : io_command_failed;
}
