/*
 * Converts between wide text and UTF-8 for callers whose pointers may be null, and writes wide
 * text as pure ASCII with escapes.
 */
#include "configurator/ui/text_conversions.h"

#include "common/text/text.h"

#include <cstdio>

std::string wide_text_to_utf8(const wchar_t* text) { return text ? wstring_to_utf8(text) : std::string(); }

std::wstring utf8_span_to_wstring(const char* bytes, std::size_t length)
{
    if (!bytes || length == 0) return {};
    return utf8_to_wstring_counted(std::string_view(bytes, length));
}

std::string wstring_to_escaped_ascii(const std::wstring& text)
{
    std::string out;
    for (char16_t unit : wstring_to_u16string(text)) {
        if (unit < 128) {
            out.push_back(static_cast<char>(unit));
        } else {
            // Six characters and the terminator, as a UTF-16 unit needs four hex digits at most.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(unit));
            out += buf;
        }
    }
    return out;
}
