/*
 * Converts between wide text, UTF-8, UTF-16 and the C locale's multibyte text, and adds small hex,
 * byte-order and caseless helpers. The NUL-terminated UTF-8 conversions narrow down to one pointer
 * overload per direction, which finds the length and hands over to the counted version that does
 * the work. The UTF-16 functions share two templates that read or write one unit at a time through
 * a callback, so the surrogate rules are the same for 16-bit strings and for little-endian bytes.
 */
#include "common/text/text.h"

#include "platform/text/utf8.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <wctype.h>

namespace {

constexpr char32_t replacement_char = platform::utf8::replacement_char;
using platform::utf8::is_scalar_value;

// Ill-formed input yields U+FFFD for each maximal subpart.
char32_t decode_utf8(std::string_view s, size_t& i) {
    // The decoder moves i past what it consumed, also on ill-formed input; the loop in
    // utf8_to_wstring_counted relies on that to end.
    uint32_t cp = 0;
    return platform::utf8::decode(s, i, cp) ? cp : replacement_char;
}

void append_utf8(std::string& out, uint32_t cp) { platform::utf8::append(out, cp); }

size_t wide_length(const wchar_t* wide) {
    return wide ? std::wcslen(wide) : 0;
}

template <typename UnitAt>
std::wstring decode_utf16(size_t units, UnitAt unit_at) {
    std::wstring out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const char16_t u = unit_at(i);
        // The bound check comes first so that a high surrogate in the last unit never reads past
        // the end; it falls through to the replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t next = unit_at(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For D83D DCA1 this is 0x10000 + (0x3D << 10) + 0xA1 = 0x1F4A1. The extra
                // increment skips the low half, whereas a unit that is no low half is left for the
                // next round.
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out += static_cast<wchar_t>(replacement_char);
        else
            out += static_cast<wchar_t>(u);
    }
    return out;
}

template <typename PutUnit>
void encode_utf16(std::wstring_view wide, PutUnit put) {
    for (wchar_t wc : wide) {
        uint32_t cp = static_cast<uint32_t>(wc);
        // Replacing first keeps surrogates and values above U+10FFFF out of the split below;
        // U+FFFD itself fits in one unit.
        if (!is_scalar_value(cp)) cp = replacement_char;
        if (cp >= 0x10000) {
            // With 0x1F4A1 the remainder is 0xF4A1: its upper bits 0x3D give D83D, its lower ten
            // bits 0xA1 give DCA1.
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
}

}  // namespace

std::string format_channel_name(const char* prefix, uint32_t port_id) {
    // The width 8 is only a minimum, but 32 bits never need more than eight hex digits, so the
    // length is fixed. A null prefix counts as empty.
    return fmt::format("{:s}{:08x}", prefix ? prefix : "", port_id);
}

std::wstring format_channel_name_w(const wchar_t* prefix, uint32_t port_id) {
    return fmt::format(L"{:s}{:08x}", prefix ? prefix : L"", port_id);
}

std::wstring utf8_to_wstring_counted(std::string_view utf8) {
    std::wstring out;
    // A code point takes at least one byte, so this reservation is always enough.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) out += static_cast<wchar_t>(decode_utf8(utf8, i));
    return out;
}

std::string wstring_to_utf8_counted(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) append_utf8(out, static_cast<uint32_t>(wc));
    return out;
}

std::wstring utf8_to_wstring(const char* utf8) {
    // A string_view must not be built from a null pointer.
    if (!utf8) return {};
    return utf8_to_wstring_counted(std::string_view(utf8));
}

std::wstring utf8_to_wstring(const std::string& utf8) {
    // Going through c_str() is what cuts the text at its first NUL.
    return utf8_to_wstring(utf8.c_str());
}

std::wstring utf8_to_cstring(const std::string& utf8) {
    return utf8_to_wstring(utf8);
}

std::string wstring_to_utf8(const wchar_t* wide) {
    return wstring_to_utf8_counted(std::wstring_view(wide ? wide : L"", wide_length(wide)));
}

std::string wstring_to_utf8(const std::wstring& wide) {
    return wstring_to_utf8(wide.c_str());
}

std::string cstring_to_utf8(const std::wstring& wide) {
    return wstring_to_utf8(wide.c_str());
}

std::string wstring_to_ansi(const wchar_t* wide) {
    if (!wide || !*wide) return {};
    // First pass only measures: a buffer sized by character count would cut
    // every text that holds a multibyte character.
    std::mbstate_t state{};
    const wchar_t* src = wide;
    const size_t needed = std::wcsrtombs(nullptr, &src, 0, &state);
    // The converter reports a character that the locale cannot represent with this value.
    if (needed == static_cast<size_t>(-1)) return {};
    std::string out(needed, '\0');
    state = std::mbstate_t{};
    src = wide;
    // The limit is exactly the measured size, so no terminator is written. A count that differs
    // from the first pass gives an empty result instead of a padded one.
    const size_t written = std::wcsrtombs(out.data(), &src, needed, &state);
    if (written != needed) return {};
    return out;
}

std::string bytes_to_hex(const void* bytes, size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    if (!bytes || count == 0) return out;
    out.resize(count * 2);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0x0F];
    }
    return out;
}

void write_u32_be(uint32_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

const char* find_no_case(const char* text, const char* pattern) {
    if (!text || !pattern) return nullptr;
    if (!*pattern) return text;
    // Tries every start in turn. Bytes go to tolower as unsigned char, since a negative char would
    // be undefined there.
    for (const char* start = text; *start; ++start) {
        const char* t = start;
        const char* p = pattern;
        while (*t && *p &&
               std::tolower(static_cast<unsigned char>(*t)) == std::tolower(static_cast<unsigned char>(*p))) {
            ++t;
            ++p;
        }
        // The pattern's end is tested before the text's end, because a match at the very end of
        // the text reaches both at once.
        if (!*p) return start;
        if (!*t) return nullptr;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

char* find_no_case(char* text, const char* pattern) {
    // The cast to const char* selects the other overload; without it this function would call
    // itself forever.
    return const_cast<char*>(find_no_case(static_cast<const char*>(text), pattern));
}

bool equal_no_case(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    // Created once on first use and kept for the life of the process. If the system has no such
    // locale, only a to z are folded.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    auto upper = [](wchar_t c) {
        if (loc) return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::wstring u16string_to_wstring(std::u16string_view utf16) {
    return decode_utf16(utf16.size(), [&](size_t i) { return utf16[i]; });
}

std::u16string wstring_to_u16string(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    encode_utf16(wide, [&](char16_t u) { out += u; });
    return out;
}

std::wstring utf16le_to_wstring(const void* bytes, size_t byte_count) {
    if (!bytes) return {};
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Units are put together from single bytes, so the buffer needs no alignment and the host's
    // byte order does not matter.
    std::wstring out = decode_utf16(byte_count / 2, [&](size_t i) {
        return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    });
    if (byte_count % 2) out += static_cast<wchar_t>(replacement_char);
    return out;
}

std::string wstring_to_utf16le(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 2);
    encode_utf16(wide, [&](char16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    });
    return out;
}
