/*
 * Looks captions up through the installed loader and falls back to the caller's text; a null
 * fallback gives an empty string.
 */
#include "configurator/settings/settings_texts.h"

settings_text_services& settings_texts()
{
    static settings_text_services services;
    return services;
}

std::wstring settings_string(uint32_t id, const wchar_t* fallback)
{
    const auto& load = settings_texts().load_string;
    if (load) {
        std::wstring text = load(id);
        if (!text.empty()) return text;
    }
    return fallback ? std::wstring(fallback) : std::wstring();
}
