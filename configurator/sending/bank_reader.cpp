// Memory-bank reading through a device: the pointer set-up, the cell reads
// with their retries and the pointer check that proves no read was lost.

#include <algorithm>
#include <charconv>
#include <cwctype>

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"

namespace {

constexpr uint8_t open_cell = 0xFF;
constexpr int read_memory_location_24 = 60;
constexpr int query_content_dtr0_24 = 54;
constexpr uint8_t read_memory_location_16 = 0xC5;
constexpr uint8_t query_content_dtr0_16 = 0x98;

dali16_bit_frame frame16_to(uint8_t address_byte, uint8_t opcode, bool answer)
{
    if (!is_dali16_device_address_byte(address_byte)) return {};
    return dali16_bit_frame(static_cast<uint8_t>(address_byte | 1), opcode, answer);
}

base_dali_frame& read_frame(bool dali24, uint8_t address_byte, dali24_bit_frame& f24, dali16_bit_frame& f16)
{
    if (dali24) {
        f24 = dali24_bit_frame(read_memory_location_24, address_byte, false);
        return f24;
    }
    f16 = frame16_to(address_byte, read_memory_location_16, false);
    return f16;
}

}  // namespace

bank_cell_range bank_cell_range::closed() const
{
    if (count != 0) return *this;
    return {bank, static_cast<uint8_t>(first - 1), 0};
}

std::vector<bank_location> bank_cell_range::cells() const
{
    std::vector<bank_location> out;
    if (count == 0) return out;
    if (first + count - 1 > 254) throw std::out_of_range("Iterator out of range");
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) out.push_back({bank, static_cast<uint8_t>(first + i)});
    return out;
}

bool store_bank_answer(base_memory_bank& bank, const bank_location& location, int result)
{
    if (result >= 0) {
        if (location.cell < memory_bank_cells) bank[location.cell] = static_cast<uint8_t>(result);
        return true;
    }
    if (result == -2) {
        if (location.cell < memory_bank_cells) bank[location.cell].reset();
        return true;
    }
    return false;
}

void set_memory_bank_location(const bank_pointer_context& c, const bank_location& location)
{
    if (c.dali24) {
        c.device.send_frame_with_retries(dali24_bit_frame(0xC7, location.bank, location.cell, false, false), 3);
        return;
    }
    if (c.dtr1_needed) {
        c.device.send_frame_with_retries(dali16_bit_frame(0xC3, location.bank, false), 3);
        c.dtr1_needed = false;
    }
    c.device.send_frame_with_retries(dali16_bit_frame(0xA3, location.cell, false), 3);
}

bool read_memory_bank_cell(CDALIDevice& device, base_memory_bank& temporary, uint8_t address_byte,
                           bank_location& location, bool dali24)
{
    try {
        dali24_bit_frame f24;
        dali16_bit_frame f16;
        const base_dali_frame& read = read_frame(dali24, address_byte, f24, f16);
        if (store_bank_answer(temporary, location, device.send_frame(read))) return true;
        // A garbled read may or may not have advanced the pointer: set it
        // again before each further attempt.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int result;
            if (dali24) {
                device.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, location.cell, false, false), 3);
                result = device.send_frame(f24);
            } else {
                dali16_bit_frame preset = f16;
                preset.dtr = location.cell;
                result = device.send_frame(preset);
            }
            if (store_bank_answer(temporary, location, result)) return true;
        }
        return false;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return false;
    }
}

bank_read_result& read_memory_bank_cells(bank_read_result& out, CDALIDevice& device, base_memory_bank& image,
                                         uint8_t address_byte, std::vector<bank_location> locations, bool dali24,
                                         bank_location start, bool every_cell_answers, bool read_repeats)
{
    const uint8_t bank = image.bank_number();
    out = bank_read_result{};
    DALI2MemoryBank temporary(bank);
    // A pointer in another bank is as good as unknown: DTR1 must be loaded.
    bool pointer_known = start.cell != open_cell && start.bank == bank;
    bool dtr1_needed = !pointer_known;
    bank_location last_read = start;
    const bank_pointer_context pointer{device, dtr1_needed, dali24};
    // The whole bank keeps its silent cells as absent; a list may ask for
    // every location to answer.
    const bool must_answer = every_cell_answers && !locations.empty();

    auto read_at = [&](bank_location location) {
        const bool next_in_line = pointer_known && last_read.bank == location.bank && last_read.cell != open_cell &&
                                  location.cell == last_read.cell + 1;
        if (!next_in_line) set_memory_bank_location(pointer, location);
        // The image holds cells 0 .. 254: a location past them ends the read.
        if (location.cell > last_memory_bank_cell) return false;
        if (!read_memory_bank_cell(device, temporary, address_byte, location, dali24)) return false;
        if (must_answer && !temporary[location.cell].has_value()) return false;
        pointer_known = true;
        last_read = location;
        return true;
    };

    try {
        // One image holds one bank: its cells are read from that bank, so a
        // cell of another bank can never land in it under a wrong number.
        for (auto& l : locations) l.bank = bank;
        if (!locations.empty()) {
            std::sort(locations.begin(), locations.end());
            if (!read_repeats) locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
            if (!image[0].has_value() && locations.front().cell != 0) locations.insert(locations.begin(), {bank, 0});
        } else {
            if (!read_at({bank, 0}) || !temporary[0].has_value()) return out;
            const unsigned last = std::min<unsigned>(temporary[0].value(), 254);
            for (unsigned cell = 1; cell <= last; ++cell) locations.push_back({bank, static_cast<uint8_t>(cell)});
        }
        for (const bank_location& location : locations)
            if (!read_at(location)) return out;

        // Only the locations listed (for a whole bank: cells 1 .. last, not the
        // cell 0 read to find last) decide whether the pointer is checked.
        if (locations.size() >= 2) {
            const uint8_t expected = static_cast<uint8_t>(last_read.cell + 1);
            int answer;
            if (dali24)
                answer = device.send_frame_with_retries(dali24_bit_frame(query_content_dtr0_24, address_byte, true), 3);
            else
                answer = device.send_frame_with_retries(frame16_to(address_byte, query_content_dtr0_16, true), 3);
            if (answer != expected) return out;
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return out;
    }

    for (size_t cell = 0; cell < memory_bank_cells; ++cell)
        if (temporary[cell].has_value()) image[cell] = temporary[cell];
    out.last = last_read;
    out.value = temporary.cell_or(last_read.cell, 0);
    out.success = 1;
    return out;
}

std::optional<int32_t> parse_wstring_int(const std::wstring& text, int base)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        // Cut to a byte, a wide character could pass for a digit.
        if (c < 0 || c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    int32_t value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [ptr, ec] = std::from_chars(narrow.data(), end, value, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<long> leading_wstring_int(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        digits = true;
        if (value < 100000000) value = value * 10 + (text[i] - L'0');
        ++i;
    }
    if (!digits) return std::nullopt;
    return negative ? -value : value;
}
