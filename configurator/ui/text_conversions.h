#pragma once
// The text crossings of the picture library and the pages beyond those that
// common/text already gives (utf8_to_wstring, wstring_to_utf8,
// wstring_to_utf8_counted, utf8_to_cstring, cstring_to_utf8).

#include <cstddef>
#include <string>

// Zero-terminated wide text up to its terminator; empty for null.
std::string wide_text_to_utf8(const wchar_t* text);
// Exactly length bytes of UTF-8, zero bytes included.
std::wstring utf8_span_to_wstring(const char* bytes, std::size_t length);
// UTF-16 code units below 128 as they are, all others as "\uXXXX" (upper-case
// hex); characters beyond U+FFFF as two escapes, high surrogate first.
std::string wstring_to_escaped_ascii(const std::wstring& text);
