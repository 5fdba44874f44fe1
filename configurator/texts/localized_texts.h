#pragma once
// The program's built-in texts in German and English, by number. Pages,
// dialogs and workers take the texts that have no string resource from here
// with the running language (0 German, anything else English).

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint16_t localized_text_count = 341;

// The UTF-8 text of an id; empty for an id beyond the table.
std::string_view localized_text_utf8(uint16_t id, int language);

// The same as a wide text.
std::wstring get_localized_text(uint16_t id, int language);
