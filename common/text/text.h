#pragma once
// Text, hex and number helpers shared by the server, the library and the tools.
//
// One wide string type across the project: std::wstring (wchar_t holds one
// Unicode code point here). Narrow text is UTF-8 unless a name says "ansi"
// (the C library's current locale).
//
// Conversions never fail loudly: invalid input sequences become U+FFFD, and a
// conversion that cannot be completed gives an empty string. None of these
// functions keeps state; any thread may call them. They are free functions
// in the global namespace, as the rest of the code base calls them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// prefix followed by exactly eight lower-case hex digits of port_id.
std::string format_channel_name(const char* prefix, uint32_t port_id);
std::wstring format_channel_name_w(const wchar_t* prefix, uint32_t port_id);

// UTF-8 up to its first NUL -> wide. Invalid sequences become U+FFFD (one per
// maximal ill-formed subpart, as the Unicode standard recommends).
std::wstring utf8_to_wstring(const std::string& utf8);
std::wstring utf8_to_wstring(const char* utf8);
std::wstring utf8_to_cstring(const std::string& utf8);

// Wide up to its first NUL -> UTF-8. Surrogate code points and values above
// U+10FFFF are not characters and become U+FFFD.
std::string wstring_to_utf8(const wchar_t* wide);
std::string wstring_to_utf8(const std::wstring& wide);
std::string cstring_to_utf8(const std::wstring& wide);

// Wide up to its first NUL -> multibyte text of the current C locale. The
// output is sized by the converter itself, so multibyte characters are never
// cut; a character the locale cannot represent gives an empty result.
std::string wstring_to_ansi(const wchar_t* wide);

// Two upper-case hex digits per byte, no separators.
std::string bytes_to_hex(const void* bytes, size_t count);

// out[0..3] = value, most significant byte first.
void write_u32_be(uint32_t value, uint8_t* out);

// First place in text where pattern matches, comparing bytes through the C
// library's tolower; an empty pattern matches at the start; null if none.
const char* find_no_case(const char* text, const char* pattern);
char* find_no_case(char* text, const char* pattern);

// Wide comparison without regard to case, by Unicode simple case mapping
// (whatever the process locale), as registry names compare.
bool equal_no_case(std::wstring_view a, std::wstring_view b);

// UTF-16 for file formats and wire data. Unpaired surrogates become U+FFFD.
std::wstring u16string_to_wstring(std::u16string_view utf16);
std::u16string wstring_to_u16string(std::wstring_view wide);
// Little-endian byte forms; an odd trailing byte becomes U+FFFD.
std::wstring utf16le_to_wstring(const void* bytes, size_t byte_count);
std::string wstring_to_utf16le(std::wstring_view wide);

// Whole-buffer conversions that keep embedded NULs (for registry data and
// other counted text).
std::wstring utf8_to_wstring_counted(std::string_view utf8);
std::string wstring_to_utf8_counted(std::wstring_view wide);
