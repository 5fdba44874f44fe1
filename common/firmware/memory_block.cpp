/*
 * Keeps a memory image in which 0xFF means erased, and moves it from and to Intel HEX, S-record
 * and binary files. loadFile() reads a text file twice through walk_file(): a scan works out the
 * address unit from the spacing of the records, then an import stores the bytes, each line passing
 * parse_line(), detect_unit() and store_byte(). exportFile() checks range and format, then
 * write_records() emits the used parts. The segment and linear bases are members shared by reading
 * and writing, so each run resets them. Failures go through setLastError(), whose result the
 * methods return as their own.
 */
#include "common/firmware/memory_block.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace err = memory_block_error;

namespace {

// The position is the error code, so a new text has to go where its code in memory_block_error
// points.
constexpr const char* error_texts[] = {
    "No Error!",
    "Invalid Buffer Size",
    "Can't allocate memory",
    "can't find file",
    "File is empty",
    "Line is empty",
    "Syntax Error",
    "Checksum Error",
    "wrong file format",
    "can't create file",
    "no data to export",
    "MemoryBlock does'nt fit to selected FileFormat",
    "can't write to file",
    "unknown record type",
};

constexpr int line_buffer_size = 1000;  // 999 characters and the terminator
// A full line buffer holds 999 characters, which after the colon is at most 499 pairs of digits.
constexpr int max_line_bytes = 500;
constexpr int growth_step = 65536;

// The terminating zero counts too, so a last line without a newline parses like the others.
bool is_terminator(char c) { return c == 0 || c == '\r' || c == '\n'; }

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

file_ptr open_file(const std::filesystem::path& path, const char* mode)
{
    return file_ptr(std::fopen(path.c_str(), mode));
}

}  // namespace

// Both formats share the kind field: an S-record keeps its digit, an Intel record gets 100 plus
// its type, so S1 is 1 and Intel type 04 is 104. That lets walk_file() use one switch.
struct C_MemoryBlock::line_record {
    uint8_t kind = 0;
    uint8_t count = 0;  // data bytes
    uint32_t address = 0;
    uint8_t data[256]{};
};

C_MemoryBlock::C_MemoryBlock(int size)
{
    resize(size);
    clear();
}

// Rounds up to a multiple of 4, so 5 becomes 8, which lets the word and dword methods divide the
// block evenly. Content that still fits is kept and new bytes are 0xFF. On failure the old block
// stays as it was.
bool C_MemoryBlock::resize(int size)
{
    if (size <= 0) return setLastError(err::invalid_size);
    const int64_t rounded = (static_cast<int64_t>(size) + 3) / 4 * 4;
    if (rounded > INT_MAX) return setLastError(err::invalid_size);
    try {
        data_.resize(static_cast<size_t>(rounded), 0xFF);
    } catch (const std::bad_alloc&) {
        return setLastError(err::no_memory);
    }
    return true;
}

void C_MemoryBlock::clear() { std::fill(data_.begin(), data_.end(), uint8_t(0xFF)); }

bool C_MemoryBlock::isEmpty() const
{
    return std::all_of(data_.begin(), data_.end(), [](uint8_t b) { return b == 0xFF; });
}

std::string C_MemoryBlock::errorText(int code, int* known)
{
    if (code >= 0 && code < static_cast<int>(std::size(error_texts))) {
        if (known) *known = 1;
        return error_texts[code];
    }
    if (known) *known = 0;
    return "ERROR(" + std::to_string(code) + "): UnknownError";
}

void C_MemoryBlock::errorText(char* out, int code, int max) const
{
    if (!out || max <= 0) return;
    const std::string text = errorText(code);
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(std::min(max, 99)));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Unit 1 stands for 2-byte words, unit 2 for 4-byte ones, and other values for bytes; the other
// methods read unit the same way.
int C_MemoryBlock::sizeInUnits(int unit) const
{
    return unit == 1 ? length() / 2 : unit == 2 ? length() / 4 : length();
}

// With unit 0 an erased block of 8 bytes gives 7 here and 0 from lastUsed(), so a first index
// above the last one means that nothing is in use.
int C_MemoryBlock::firstUsed(int unit) const
{
    const int width = unit == 1 ? 2 : unit == 2 ? 4 : 1;
    const int elements = width == 1 ? length() : (length() - 1) / width;
    if (elements <= 1) return 0;
    for (int i = 0; i < elements - 1; ++i)
        for (int b = 0; b < width; ++b)
            if (data_[static_cast<size_t>(i * width + b)] != 0xFF) return i;
    return elements - 1;
}

int C_MemoryBlock::lastUsed(int unit) const
{
    const int width = unit == 1 ? 2 : unit == 2 ? 4 : 1;
    const int elements = width == 1 ? length() : (length() - 1) / width;
    for (int i = elements - 1; i >= 1; --i)
        for (int b = 0; b < width; ++b)
            if (data_[static_cast<size_t>(i * width + b)] != 0xFF) return i;
    return 0;
}

namespace {

// start and end are element indexes and end is inclusive; -1 means the last element, index 3 for
// words in 8 bytes. A range that ends before it starts is an empty job and succeeds. memcpy stores
// the value in the host's byte order.
template <class T>
bool fill_elements(std::vector<uint8_t>& data, T value, int start, int end)
{
    const int count = static_cast<int>(data.size() / sizeof(T));
    if (end == -1) end = count - 1;
    if (end < start) return true;
    if (start < 0 || end >= count) return false;
    for (int i = start; i <= end; ++i) std::memcpy(data.data() + static_cast<size_t>(i) * sizeof(T), &value, sizeof(T));
    return true;
}

}  // namespace

bool C_MemoryBlock::fillBytes(uint8_t value, int start, int end)
{
    return fill_elements(data_, value, start, end) || setLastError(err::invalid_size);
}
bool C_MemoryBlock::fillWords(uint16_t value, int start, int end)
{
    return fill_elements(data_, value, start, end) || setLastError(err::invalid_size);
}
bool C_MemoryBlock::fillDWords(uint32_t value, int start, int end)
{
    return fill_elements(data_, value, start, end) || setLastError(err::invalid_size);
}

void C_MemoryBlock::swapBytes16()
{
    for (size_t i = 0; i + 1 < data_.size(); i += 2) std::swap(data_[i], data_[i + 1]);
}

void C_MemoryBlock::swapWords32()
{
    for (size_t i = 0; i + 3 < data_.size(); i += 4) {
        std::swap(data_[i], data_[i + 2]);
        std::swap(data_[i + 1], data_[i + 3]);
    }
}

// Reverses each group of four in two steps: 01 02 03 04 becomes 02 01 04 03 and then 04 03 02 01.
void C_MemoryBlock::swapBytes32()
{
    swapBytes16();
    swapWords32();
}

// A negative count copies the whole block and ignores src_offset. The caller has to provide room
// at dst + dst_offset. A range past the end returns false without recording an error.
bool C_MemoryBlock::readBytes(uint8_t* dst, int count, int dst_offset, int src_offset) const
{
    if (count == 0) return true;
    if (count < 0) {
        count = length();
        src_offset = 0;
    }
    // Widened to 64 bits because the sum of two large int values could overflow.
    if (src_offset < 0 || static_cast<int64_t>(src_offset) + count > length()) return false;
    std::memcpy(dst + dst_offset, data_.data() + src_offset, static_cast<size_t>(count));
    return true;
}

namespace {

// Unlike in fill_elements(), end is exclusive here: start 2 and end 5 copy elements 2, 3 and 4. A
// negative end means up to the end of the data.
template <class T>
bool read_elements(const std::vector<uint8_t>& data, T* dst, int end, int dst_index, int start)
{
    const int count = static_cast<int>(data.size() / sizeof(T));
    if (end < 0) end = count;
    if (end <= start) return true;
    if (start < 0 || end > count) return false;
    std::memcpy(dst + dst_index, data.data() + static_cast<size_t>(start) * sizeof(T),
                static_cast<size_t>(end - start) * sizeof(T));
    return true;
}

}  // namespace

bool C_MemoryBlock::readWords(uint16_t* dst, int end, int dst_index, int start) const
{
    return read_elements(data_, dst, end, dst_index, start);
}
bool C_MemoryBlock::readDWords(uint32_t* dst, int end, int dst_index, int start) const
{
    return read_elements(data_, dst, end, dst_index, start);
}

// Grows the block if needed, and the gap reads as erased: two bytes written at offset 9 of an
// 8-byte block need 11, so it becomes 12 bytes with 8 and 11 left at 0xFF. Growing may move the
// storage, so src must not point into this block.
bool C_MemoryBlock::writeBytes(const uint8_t* src, int count, int dst_offset, int src_offset)
{
    if (count <= 0) return true;
    if (dst_offset < 0) return setLastError(err::invalid_size);
    const int64_t need = static_cast<int64_t>(dst_offset) + count;
    if (need > INT_MAX) return setLastError(err::invalid_size);
    if (need > length() && !resize(static_cast<int>(need))) return false;
    std::memcpy(data_.data() + dst_offset, src + src_offset, static_cast<size_t>(count));
    return true;
}

// Index and count are turned into bytes for writeBytes(); the words land in the host's byte order.
bool C_MemoryBlock::writeWords(const uint16_t* src, int count, int dst_index, int src_index)
{
    if (count <= 0) return true;
    return writeBytes(reinterpret_cast<const uint8_t*>(src + src_index), count * 2, dst_index * 2, 0);
}

bool C_MemoryBlock::writeDWords(const uint32_t* src, int count, int dst_index, int src_index)
{
    if (count <= 0) return true;
    return writeBytes(reinterpret_cast<const uint8_t*>(src + src_index), count * 4, dst_index * 4, 0);
}

// ---- Reading text files ----

bool C_MemoryBlock::parse_line(const char* line, text_kind kind, line_record& out)
{
    const char* text = nullptr;
    if (kind == text_kind::intel) {
        if (line[0] != ':') return setLastError(err::syntax);
        text = line + 1;
    } else {
        // strchr also finds the terminating zero of its list, hence the separate test for a line
        // that ends after the S. Types 4, 5 and 6 are refused.
        if (line[0] != 'S' || !std::strchr("0123789", line[1]) || line[1] == 0) return setLastError(err::syntax);
        text = line + 2;
    }
    if (is_terminator(text[0])) return setLastError(err::line_empty);

    uint8_t bytes[max_line_bytes];
    int n = 0;
    for (const char* p = text;; p += 2) {
        // The second digit is looked at once the first is known not to end the line, so the loop
        // does not run past the terminating zero.
        const int hi = hex_value(p[0]);
        if (hi < 0 && !is_terminator(p[0])) return setLastError(err::syntax);
        if (is_terminator(p[0])) break;
        const int lo = hex_value(p[1]);
        if (lo < 0 && !is_terminator(p[1])) return setLastError(err::syntax);
        // A single digit left over before the end of the line is dropped; the length test further
        // down then judges the whole pairs.
        if (is_terminator(p[1])) break;
        if (n >= max_line_bytes - 1) return setLastError(err::syntax);
        bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // A non-hex character right after the last whole pair.
    if (n == 0) return setLastError(err::syntax);

    if (kind == text_kind::intel) {
        // Five bytes surround the data: count, two address bytes, type and checksum. The count is
        // one byte and must match what was read, so the data fits in line_record.
        if (n < 5 || bytes[0] != n - 5) return setLastError(err::syntax);
        if (bytes[3] > 5) return setLastError(err::syntax);
        uint8_t sum = 0;
        for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
        // The checksum byte brings the sum of the whole record to 0 modulo 256: in :00000001FF, 01
        // + FF is 0x100.
        if (sum != 0) return setLastError(err::checksum);
        out.kind = static_cast<uint8_t>(100 + bytes[3]);
        out.count = bytes[0];
        out.address = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        std::memcpy(out.data, bytes + 4, out.count);
        return true;
    }
    const int type = line[1] - '0';
    const int address_bytes = type == 2 ? 3 : type == 3 ? 4 : 2;
    // Here the count byte covers what follows it, address, data and checksum. S9030000FC gives the
    // bytes 03 00 00 FC, so n is 4 and the count 3. S7 and S8 are taken with two address bytes as
    // well; walk_file() does not use their address.
    if (bytes[0] != n - 1 || bytes[0] < address_bytes + 1) return setLastError(err::syntax);
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    // Unlike in Intel HEX the sum has to end in 0xFF: 03 + 00 + 00 + FC.
    if (sum != 0xFF) return setLastError(err::checksum);
    out.kind = static_cast<uint8_t>(type);
    out.address = 0;
    for (int i = 0; i < address_bytes; ++i) out.address = out.address << 8 | bytes[1 + i];
    int count = bytes[0] - address_bytes - 1;
    const uint8_t* data = bytes + 1 + address_bytes;
    // Leading zero bytes of an S0 record are removed so that they do not end up in the header
    // text.
    if (type == 0)
        while (count > 0 && data[0] == 0) {
            ++data;
            --count;
        }
    out.count = static_cast<uint8_t>(count);
    std::memcpy(out.data, data, static_cast<size_t>(count));
    return true;
}

void C_MemoryBlock::detect_unit(int64_t position, uint8_t count, int& unit)
{
    // The first data record has no predecessor (-1), and a record that does not lie above the one
    // before it says nothing about the unit.
    if (previous_position_ >= 0 && previous_position_ < position) {
        const int64_t step = position - previous_position_;
        // Compares the address step with the data bytes of the previous record. If 32 bytes at
        // 0x100 are followed by a record at 0x110, 16 addresses hold 32 bytes, two per address, so
        // unit 1. A next record at 0x108 means four per address, unit 2.
        if (unit == 0) {
            if (step * 2 == previous_count_)
                unit = std::max(unit, 1);
            else if (step * 4 == previous_count_)
                unit = 2;
        } else if (unit == 1 && step * 2 == previous_count_) {
            unit = 2;
        }
    }
    previous_position_ = position;
    previous_count_ = count;
}

// Grows in steps of 65536 so that ascending bytes do not cause a resize each. With 8 bytes and
// index 70000 the length goes over 65544 to 131080.
bool C_MemoryBlock::store_byte(int64_t index, uint8_t value)
{
    if (index >= length()) {
        int64_t grown = length();
        while (grown <= index) grown += growth_step;
        grown = (grown + 3) / 4 * 4;
        if (grown > INT_MAX) return setLastError(err::invalid_size);
        try {
            data_.resize(static_cast<size_t>(grown), 0xFF);
        } catch (const std::bad_alloc&) {
            return setLastError(err::no_memory);
        }
    }
    data_[static_cast<size_t>(index)] = value;
    return true;
}

// Scan and import in one: without store it goes through the lines and works out the unit, but
// leaves header, bytes_outside_ and the data alone. The format is tested first, on the file's
// first line.
bool C_MemoryBlock::walk_file(const std::filesystem::path& path, text_kind kind, bool store, int unit,
                              int min_address, int max_address, int* detected)
{
    int format = 0;
    if (!detectFileFormat(path, format)) return false;
    const int wanted = kind == text_kind::intel ? memory_file_format::intel_hex : memory_file_format::s_record;
    if (format != wanted) return setLastError(err::wrong_format);
    file_ptr f = open_file(path, "r");
    if (!f) return setLastError(err::no_file);

    int working_unit = store ? unit : 0;
    const int factor = unit == 1 ? 2 : unit == 2 ? 4 : 1;
    const int64_t low = static_cast<int64_t>(min_address) * factor;
    // max_address is inclusive and counts units, so the limit is the last byte of that unit: with
    // unit 1, 0x7F gives 0x7F * 2 + 1 = 0xFF. A negative max_address means no upper limit.
    const int64_t high = max_address < 0 ? -1 : static_cast<int64_t>(max_address) * factor + (factor - 1);
    previous_position_ = -1;
    previous_count_ = 0;
    // Bases left by an earlier read or export would otherwise shift the addresses of this file.
    segment_base_ = linear_base_ = 0;
    error_line_ = 0;
    if (store) {
        header.clear();
        bytes_outside_ = 0;
    }

    char line[line_buffer_size];
    line_record record;
    int number = 0;
    while (std::fgets(line, sizeof line, f.get())) {
        ++number;
        if (line[0] == 0) continue;
        // An empty line is an error wherever it stands, also at the end of the file.
        if (line[0] == '\r' || line[0] == '\n') {
            error_line_ = number;
            return setLastError(err::line_empty);
        }
        // An import that stops here keeps the bytes stored from earlier lines; error_line_ tells
        // how far it came, counted from 1.
        if (!parse_line(line, kind, record)) {
            error_line_ = number;
            return false;
        }
        int64_t position = -1;
        switch (record.kind) {
        case 0:
            if (store) {
                if (!header.empty()) header += "\n";
                header.append(reinterpret_cast<const char*>(record.data), record.count);
            }
            continue;
        case 1:
        case 2:
        case 3: position = record.address; break;
        case 102:
            if (record.count != 2) {
                error_line_ = number;
                return setLastError(err::syntax);
            }
            // A segment value counts 16-byte paragraphs: 0x1000 gives the base 0x10000.
            segment_base_ = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) * 16;
            continue;
        case 104:
            if (record.count != 2) {
                error_line_ = number;
                return setLastError(err::syntax);
            }
            // The value is the upper half of the address: 0x0042 gives 0x420000. A base stays in
            // force until the next record of its type, and both are added to a data address.
            linear_base_ = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 16;
            continue;
        case 100: position = static_cast<int64_t>(linear_base_) + segment_base_ + record.address; break;
        // End records do not stop the loop; reading goes on to the end of the file.
        default: continue;  // S7, S8, S9, Intel 01, 03, 05
        }
        // An import turns unit addresses into byte positions: with unit 1, address 0x210000
        // becomes 0x420000. A scan keeps them unscaled, because detect_unit() needs the raw step.
        position *= store ? factor : 1;
        detect_unit(position, record.count, working_unit);
        if (!store) continue;
        for (int i = 0; i < record.count; ++i) {
            const int64_t index = position + i;
            // Bytes outside the window are counted, not treated as an error, so an import can
            // succeed with part of the file left out.
            if (index < low || (high >= 0 && index > high)) {
                ++bytes_outside_;
                continue;
            }
            if (!store_byte(index, record.data[i])) {
                error_line_ = number;
                return false;
            }
        }
    }
    if (detected) *detected = working_unit;
    setAddressUnit(working_unit);
    return setLastError(err::none);
}

// Judges by the first line alone, so damage further down shows up later in walk_file(). A line
// starting with S that is no valid S-record is still tried as Intel HEX, and what fits neither
// counts as binary.
bool C_MemoryBlock::detectFileFormat(const std::filesystem::path& path, int& format)
{
    file_ptr f = open_file(path, "r");
    if (!f) return setLastError(err::no_file);
    char line[line_buffer_size];
    if (!std::fgets(line, sizeof line, f.get()) || is_terminator(line[0])) return setLastError(err::file_empty);
    line_record record;
    if (line[0] == 'S' && parse_line(line, text_kind::srecord, record)) {
        format = memory_file_format::s_record;
        return true;
    }
    if (parse_line(line, text_kind::intel, record)) {
        format = memory_file_format::intel_hex;
        return true;
    }
    // The failed Intel HEX check stays recorded.
    format = memory_file_format::binary;
    return true;
}

bool C_MemoryBlock::scanHexFile(const std::filesystem::path& path, int& unit)
{
    unit = 0;
    return walk_file(path, text_kind::intel, false, 0, 0, -1, &unit);
}

bool C_MemoryBlock::scanSRecordFile(const std::filesystem::path& path, int& unit)
{
    unit = 0;
    return walk_file(path, text_kind::srecord, false, 0, 0, -1, &unit);
}

bool C_MemoryBlock::detectFormatAndUnit(const std::filesystem::path& path, int& format, int& unit)
{
    unit = 0;
    if (!detectFileFormat(path, format)) return false;
    if (format == memory_file_format::intel_hex) return scanHexFile(path, unit);
    if (format == memory_file_format::s_record) return scanSRecordFile(path, unit);
    return true;
}

bool C_MemoryBlock::importHexFile(const std::filesystem::path& path, int unit, int min_address, int max_address)
{
    return walk_file(path, text_kind::intel, true, unit, min_address, max_address, nullptr);
}

bool C_MemoryBlock::importSRecordFile(const std::filesystem::path& path, int unit, int min_address, int max_address)
{
    return walk_file(path, text_kind::srecord, true, unit, min_address, max_address, nullptr);
}

// The result is 1 or 0 for the text formats but the number of bytes read for a binary file.
// max_address has no effect on binary files.
int C_MemoryBlock::loadFile(const std::filesystem::path& path, const int& format, int max_address)
{
    int unit = 0;
    if (format == memory_file_format::intel_hex) {
        if (!scanHexFile(path, unit)) return 0;
        return importHexFile(path, unit, 0, max_address) ? 1 : 0;
    }
    if (format == memory_file_format::s_record) {
        if (!scanSRecordFile(path, unit)) return 0;
        const int detected = getAddressUnit();
        const bool ok = importSRecordFile(path, 0, 0, max_address);
        // The import sets the address unit from its own pass, so the scan's result is put back.
        setAddressUnit(detected);
        return ok ? 1 : 0;
    }
    return loadBinaryFile(path);
}

int C_MemoryBlock::loadBinaryFile(const std::filesystem::path& path)
{
    header.clear();
    file_ptr f = open_file(path, "rb");
    if (!f) return setLastError(err::no_file) ? 1 : 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<uintmax_t>(INT_MAX)) return setLastError(err::invalid_size) ? 1 : 0;
    // The block grows for a larger file but does not shrink for a smaller one; the bytes behind
    // the file's content then keep their old values.
    if (static_cast<int64_t>(size) >= length() && size > 0 && !resize(static_cast<int>(size))) return 0;
    const size_t read = std::fread(data_.data(), 1, static_cast<size_t>(size), f.get());
    // An empty file gives 0, the same result as a failure.
    return static_cast<int>(read);
}

bool C_MemoryBlock::saveBinaryFile(const std::filesystem::path& path, int start, int end)
{
    // end is inclusive. For an empty block it becomes -1, which the next test reports as nothing
    // to export.
    if (end == -1 || end >= length()) end = length() - 1;
    if (start < 0 || end < start) return setLastError(err::nothing_to_export);
    file_ptr f = open_file(path, "wb");
    if (!f) return setLastError(err::cannot_create);
    const size_t n = static_cast<size_t>(end - start + 1);
    if (std::fwrite(data_.data() + start, 1, n, f.get()) != n) return setLastError(err::cannot_write);
    return true;
}

// ---- Writing text files ----

namespace {

// Once a write fails, ok stays false and later prints do nothing, so the caller can test it once
// at the end.
struct record_writer {
    std::FILE* out;
    bool ok = true;

    void print(const char* text)
    {
        if (ok && std::fputs(text, out) < 0) ok = false;
    }
    // The count covers address, data and checksum and must fit in one byte; write_records() passes
    // at most 32 data bytes. The checksum is the complement of the sum's low byte: a sum of 03
    // gives FC.
    void srecord(int type, uint32_t address, int address_bytes, const uint8_t* data, int count)
    {
        char line[600];
        const int n = count + address_bytes + 1;
        int pos = std::snprintf(line, sizeof line, "S%d%02x", type, n);
        unsigned sum = static_cast<unsigned>(n);
        for (int i = address_bytes - 1; i >= 0; --i) {
            const unsigned b = (address >> (8 * i)) & 0xFF;
            sum += b;
            pos += std::snprintf(line + pos, sizeof line - pos, "%02x", b);
        }
        for (int i = 0; i < count; ++i) {
            sum += data[i];
            pos += std::snprintf(line + pos, sizeof line - pos, "%02x", data[i]);
        }
        std::snprintf(line + pos, sizeof line - pos, "%02x\n", (0xFF - (sum & 0xFF)) & 0xFF);
        print(line);
    }
    // The checksum is the two's complement of the sum: the base record for 0x0042 sums 02 + 04 +
    // 42 = 48 and ends in B8. The outer mask turns 0x100 into 00 when the sum already ends in 00.
    void intel(int type, uint16_t address, const uint8_t* data, int count)
    {
        char line[600];
        int pos = std::snprintf(line, sizeof line, ":%02x%04x%02x", count, address, type);
        unsigned sum = static_cast<unsigned>(count + (address >> 8) + (address & 0xFF) + type);
        for (int i = 0; i < count; ++i) {
            sum += data[i];
            pos += std::snprintf(line + pos, sizeof line - pos, "%02x", data[i]);
        }
        std::snprintf(line + pos, sizeof line - pos, "%02x\n", (0x100 - (sum & 0xFF)) & 0xFF);
        print(line);
    }
};

}  // namespace

bool C_MemoryBlock::exportFile(const std::filesystem::path& path, int unit, int start, int end, int variant)
{
    namespace v = memory_export_variant;
    const int factor = unit == 1 ? 2 : unit == 2 ? 4 : 1;
    // A block of 0x500000 bytes has the top address 0x4FFFFF in bytes and 0x27FFFF in words; an
    // end beyond it is clipped.
    const int64_t top = length() / factor - 1;  // highest address in the unit
    const int64_t last = (end == -1 || end > top) ? top : end;
    if (start < 0 || last < start) return setLastError(err::nothing_to_export);
    // The limits follow from the address fields: two bytes for S19, three for S28, and 20 bits for
    // a 16-bit segment times 16. These tests run before the file is opened, because opening
    // empties an existing one.
    if (variant == v::s19 && last > 0xFFFF) return setLastError(err::does_not_fit);
    if (variant == v::s28 && last > 0xFFFFFF) return setLastError(err::does_not_fit);
    if (variant == v::hex_segment && last > 0xFFFFF) return setLastError(err::does_not_fit);
    // Takes the shortest address field that holds the last address: 0x12345 needs S28.
    if (variant == v::s_auto) variant = last <= 0xFFFF ? v::s19 : last <= 0xFFFFFF ? v::s28 : v::s37;
    if (variant != v::hex_linear && variant != v::hex_segment && variant != v::s19 && variant != v::s28 &&
        variant != v::s37)
        return setLastError(err::unknown_record);

    file_ptr f = open_file(path, "w");
    if (!f) return setLastError(err::cannot_write);
    if (!write_records(f.get(), unit, static_cast<int64_t>(start) * factor,
                       last * factor + (factor - 1), variant))
        return false;
    // Buffered data may fail to reach the file as late as here; closing through file_ptr would not
    // report that.
    if (std::fflush(f.get()) != 0 || std::ferror(f.get())) return setLastError(err::cannot_write);
    return true;
}

// start and last are byte positions, last inclusive; exportFile() has already scaled them from
// units.
bool C_MemoryBlock::write_records(std::FILE* out, int unit, int64_t start, int64_t last, int variant)
{
    namespace v = memory_export_variant;
    const int width = unit == 1 ? 2 : unit == 2 ? 4 : 1;
    // Relies on the S-record variants being negative constants and the Intel ones not.
    const bool srec = variant < 0;
    record_writer w{out};

    if (srec && !header.empty()) {
        std::string piece;
        for (char c : header) {
            piece += c;
            // A header record takes up to 32 characters, and a newline closes it early.
            if (piece.size() == 32 || c == '\n') {
                w.srecord(0, 0, 2, reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int>(piece.size()));
                piece.clear();
            }
        }
        if (!piece.empty())
            w.srecord(0, 0, 2, reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int>(piece.size()));
    }

    segment_base_ = linear_base_ = 0;
    // Chunks are aligned to 32 bytes, so a record never crosses a 64 KiB address boundary and one
    // base is enough for all its bytes. A start of 0x420010 begins with the chunk at 0x420000.
    const int64_t first_chunk = start / 32 * 32;
    const int64_t last_chunk = last / 32 * 32;
    uint8_t chunk[32];
    for (int64_t base = first_chunk; base <= last_chunk && w.ok; base += 32) {
        for (int i = 0; i < 32; ++i) {
            const int64_t p = base + i;
            // Positions outside the range look erased and are trimmed like real 0xFF bytes.
            chunk[i] = (p < start || p > last || p >= length()) ? 0xFF : data_[static_cast<size_t>(p)];
        }
        auto erased = [&](int element) {
            for (int b = 0; b < width; ++b)
                if (chunk[element * width + b] != 0xFF) return false;
            return true;
        };
        const int elements = 32 / width;
        // Trims erased elements at both ends, not in the middle. If bytes 5 to 8 of the chunk at
        // 0x420000 are in use, one record of 4 bytes at 0x420005 results. Whole elements are kept,
        // so an address is never split.
        int lo = 0, hi = elements - 1;
        while (lo < elements && erased(lo)) ++lo;
        // A fully erased chunk gets no record; reading the file into a fresh block leaves 0xFF
        // there.
        if (lo == elements) continue;
        while (hi > lo && erased(hi)) --hi;
        const int64_t position = base + lo * width;
        const int count = (hi - lo + 1) * width;
        const uint32_t address = static_cast<uint32_t>(position / width);
        const uint8_t* bytes = chunk + lo * width;
        switch (variant) {
        case v::s19: w.srecord(1, address, 2, bytes, count); break;
        case v::s28: w.srecord(2, address, 3, bytes, count); break;
        case v::s37: w.srecord(3, address, 4, bytes, count); break;
        case v::hex_linear:
            // Addresses rise from chunk to chunk, so the base needs to move upward only. The first
            // chunk at 0x420000 lies above 0xFFFF and puts out a base record with 00 42 before its
            // data.
            if (address > linear_base_ + 0xFFFFu) {
                linear_base_ = address & 0xFFFF0000u;
                const uint8_t value[2] = {static_cast<uint8_t>(linear_base_ >> 24),
                                          static_cast<uint8_t>(linear_base_ >> 16)};
                w.intel(4, 0, value, 2);
            }
            w.intel(0, static_cast<uint16_t>(address), bytes, count);
            break;
        case v::hex_segment:
            if (address > segment_base_ + 0xFFFFu) {
                // For address 0x12340 the base becomes 0x10000, written as paragraph 0x1000, and
                // the data record carries 0x2340.
                segment_base_ = address & 0xFFFF0000u;
                const uint32_t paragraph = segment_base_ / 16;
                const uint8_t value[2] = {static_cast<uint8_t>(paragraph >> 8), static_cast<uint8_t>(paragraph)};
                w.intel(2, 0, value, 2);
            }
            w.intel(0, static_cast<uint16_t>(address - segment_base_), bytes, count);
            break;
        default: return setLastError(err::unknown_record);
        }
    }
    // The end record is written even if no data was, so exporting an erased range gives a file
    // with just this line, after the header records if there are some.
    switch (variant) {
    case v::s19: w.print("S9030000FC\n"); break;
    case v::s28: w.print("S804000000FB\n"); break;
    case v::s37: w.print("S70500000000FA\n"); break;
    default: w.print(":00000001FF\n"); break;
    }
    if (!w.ok) return setLastError(err::cannot_write);
    return true;
}
