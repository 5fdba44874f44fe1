/*
 * Turns numbers, text and raw bytes into one byte vector and back, with the least significant byte
 * first whatever the machine. The constructor sets the direction: the default one stores by
 * appending to the vector, the others load from given bytes through a read position. The read
 * helpers check direction and remaining bytes before they touch the data, so the position cannot
 * pass the end and a short input ends in a CArchiveException. Numbers carry no type or width, so
 * they must be read in the order and sizes they were written; a string brings its own length and
 * character size.
 */
#include "platform/archive/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/archive/archive_object.h"

namespace platform {

namespace {

const char* cause_text(CArchiveException::cause_code cause)
{
    switch (cause) {
    case CArchiveException::none: return "no error";
    case CArchiveException::genericException: return "archive error";
    case CArchiveException::readOnly: return "write to an archive that is loading";
    case CArchiveException::endOfFile: return "unexpected end of the archive";
    case CArchiveException::writeOnly: return "read from an archive that is storing";
    case CArchiveException::badIndex: return "invalid object or class index in the archive";
    case CArchiveException::badClass: return "unexpected class in the archive";
    case CArchiveException::badSchema: return "unexpected class schema in the archive";
    }
    // Covers a cause value the switch does not list, so the caller never gets a null text.
    return "archive error";
}

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1. The
// five bytes the code page leaves undefined map to the C1 controls of the
// same value, as the system's own conversion does.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// An empty text is replaced by the standard one for the cause, which is why the checks below can
// pass "".
CArchiveException::CArchiveException(cause_code cause, const std::string& what)
    : std::runtime_error(what.empty() ? cause_text(cause) : what), m_cause(cause)
{
}

CUserException::CUserException(unsigned string_id)
    : std::runtime_error("archive record refused, string " + std::to_string(string_id)), id_(string_id)
{
}

CArchive::CArchive() : storing_(true) {}

// Without a registry the program-wide one is used. Only its address is kept, so a registry passed
// in must outlive the archive.
CArchive::CArchive(std::vector<uint8_t> bytes, const archive_class_registry* classes)
    : storing_(false), bytes_(std::move(bytes)), classes_(classes ? classes : &archive_classes())
{
    load_array_.emplace_back();  // index 0: the null tag
}

// Copies the bytes, so the caller's buffer may go away while the archive is still in use.
CArchive::CArchive(std::span<const uint8_t> bytes, const archive_class_registry* classes)
    : CArchive(std::vector<uint8_t>(bytes.begin(), bytes.end()), classes)
{
}

CArchive::~CArchive() = default;

// The cause names the archive's state, not the attempted call: readOnly means that a write met a
// loading archive, and writeOnly below is the reverse.
void CArchive::need_storing() const
{
    if (!storing_) throw CArchiveException(CArchiveException::readOnly, "");
}

void CArchive::need_loading() const
{
    if (storing_) throw CArchiveException(CArchiveException::writeOnly, "");
}

// The direction is tested first, so a read from a storing archive reports writeOnly rather than
// endOfFile, even for zero bytes. Subtracting from the size, instead of adding count to the
// position, keeps a huge count from wrapping round and passing.
void CArchive::need_bytes(size_t count) const
{
    need_loading();
    if (count > bytes_.size() - pos_) throw CArchiveException(CArchiveException::endOfFile, "");
}

void CArchive::Write(const void* data, size_t count)
{
    need_storing();
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void CArchive::Read(void* data, size_t count)
{
    need_bytes(count);
    // memcpy must not get a null pointer even for zero bytes, and both sides may be null when
    // count is 0.
    if (count) std::memcpy(data, bytes_.data() + pos_, count);
    pos_ += count;
}

void CArchive::skip(size_t count)
{
    need_bytes(count);
    pos_ += count;
}

void CArchive::write_u8(uint8_t v)
{
    need_storing();
    bytes_.push_back(v);
}

void CArchive::write_u16(uint16_t v)
{
    // Split by shifts, not copied from memory, so the host's byte order has no effect: 300
    // (0x012C) is stored as 2C 01.
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}

void CArchive::write_u32(uint32_t v)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, 4);
}

void CArchive::write_u64(uint64_t v)
{
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, 8);
}

// Floating-point values travel as their bit patterns, with no rounding or text form: 1.0f is
// stored as 00 00 80 3F.
void CArchive::write_f32(float v) { write_u32(std::bit_cast<uint32_t>(v)); }
void CArchive::write_f64(double v) { write_u64(std::bit_cast<uint64_t>(v)); }

uint8_t CArchive::read_u8()
{
    need_bytes(1);
    return bytes_[pos_++];
}

uint16_t CArchive::read_u16()
{
    need_bytes(2);
    const uint16_t v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
}

uint32_t CArchive::read_u32()
{
    need_bytes(4);
    uint32_t v = 0;
    // Starts at the last byte, the most significant one: 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes_[pos_ + i];
    pos_ += 4;
    return v;
}

uint64_t CArchive::read_u64()
{
    need_bytes(8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | bytes_[pos_ + i];
    pos_ += 8;
    return v;
}

float CArchive::read_f32() { return std::bit_cast<float>(read_u32()); }
double CArchive::read_f64() { return std::bit_cast<double>(read_u64()); }

// Pass the smallest size one element can take in the archive. With 10 bytes left after the count
// and a minimum of 4, a count of 2 passes and 3 throws, so a caller may size a container from the
// result. Dividing avoids the overflow that count times size could have.
uint32_t CArchive::read_count(size_t min_element_bytes)
{
    const uint32_t count = read_u32();
    // Every element takes at least a byte, whatever the caller says. A count
    // the rest cannot hold is the input ending early: reading its elements
    // would run past the end.
    if (count > remaining() / std::max<size_t>(min_element_bytes, 1))
        throw CArchiveException(CArchiveException::endOfFile,
                                "a count of " + std::to_string(count) + " beyond the end of the data");
    return count;
}

// Always writes the UTF-16 form, even for plain ASCII: "abc" becomes FF FE FF 03 61 00 62 00 63
// 00. The length counts UTF-16 units, so a character above 0xFFFF counts as two.
void CArchive::write_string(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Surrogate pair: for 0x1F600 the offset is 0xF600, whose upper bits give 0xD83D and
            // whose low ten bits give 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            units.push_back(u'\uFFFD');  // not a character; UTF-16 cannot carry it
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    need_storing();
    write_u8(0xFF);
    write_u16(0xFFFE);
    const uint64_t n = units.size();
    if (n < 0xFF) {
        // The shortest length form that fits is used. 0xFF itself already needs the word form, and
        // 0xFFFE needs the dword form, because those values serve as escape and mark.
        write_u8(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        write_u8(0xFF);
        write_u16(static_cast<uint16_t>(n));
    } else {
        write_u8(0xFF);
        write_u16(0xFFFF);
        if (n < 0xFFFFFFFF) {
            write_u32(static_cast<uint32_t>(n));
        } else {
            write_u32(0xFFFFFFFF);
            write_u64(n);
        }
    }
    bytes_.reserve(bytes_.size() + 2 * units.size());
    for (char16_t u : units) write_u16(static_cast<uint16_t>(u));
}

std::wstring CArchive::read_string()
{
    // The length escapes: a byte below 0xFF is the length; 0xFF is followed
    // by a word, where 0xFFFE (only as the first word) marks UTF-16 text and
    // starts the length over, 0xFFFF escapes to a dword, and a dword of
    // 0xFFFFFFFF escapes to a qword.
    size_t char_size = 1;
    uint64_t length = read_u8();
    if (length == 0xFF) {
        uint16_t word = read_u16();
        if (word == 0xFFFE) {
            char_size = 2;
            length = read_u8();
            // The word read before was the UTF-16 mark, so the real length word must replace it. A
            // length byte below 0xFF skips the whole escape chain.
            if (length == 0xFF) word = read_u16();
        }
        if (length == 0xFF) {
            length = word;
            if (word == 0xFFFF) {
                const uint32_t dword = read_u32();
                length = dword;
                if (dword == 0xFFFFFFFF) length = read_u64();
            }
        }
    }
    // Must come before the reserve and the raw pointer reads below, which rely on it. Dividing
    // keeps a qword length from overflowing when doubled.
    if (length > remaining() / char_size) throw CArchiveException(CArchiveException::endOfFile, "");
    const size_t count = static_cast<size_t>(length);
    std::wstring text;
    text.reserve(count);
    const uint8_t* p = bytes_.data() + pos_;
    if (char_size == 1) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = p[i];
            // Only 0x80 to 0x9F need the table: 0x80 becomes 0x20AC, while 0xE9 keeps its value.
            text.push_back(b >= 0x80 && b < 0xA0 ? static_cast<wchar_t>(cp1252_high[b - 0x80]) : static_cast<wchar_t>(b));
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const char16_t u = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
            // The test on i + 1 keeps the look at the next unit inside the string when a high
            // surrogate comes last.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
                const char16_t v = static_cast<char16_t>(p[2 * i + 2] | p[2 * i + 3] << 8);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
                    // The low half is used up as well, so the loop must step over it.
                    ++i;
                    continue;
                }
            }
            // A surrogate without its partner becomes the replacement character. After a lone high
            // one, the next unit is still read on its own in the next turn.
            text.push_back(u >= 0xD800 && u <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(u));
        }
    }
    pos_ += count * char_size;
    return text;
}

}  // namespace platform
