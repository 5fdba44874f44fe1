#pragma once
// Texts of the built-in two-language table in the language the program runs in.

#include <cstdint>
#include <string>

#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"

inline std::wstring running_language_text(uint16_t id) { return get_localized_text(id, settings().language_id); }

// The German or English fallback where the table does not hold the id.
inline std::wstring running_language_text(uint16_t id, const wchar_t* german, const wchar_t* english)
{
    const int language = settings().language_id;
    std::wstring text = get_localized_text(id, language);
    if (text.empty()) text = language == 0 ? german : english;
    return text;
}
