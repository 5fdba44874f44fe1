/*
 * Turns millisecond counts into short wide texts, either as a chain of the non-zero units or as
 * one single unit.
 */
#include "configurator/texts/durations.h"

#include <cmath>
#include <cwchar>

namespace durations {

std::wstring format_duration(uint32_t ms)
{
    if (ms == 0) return L"0";
    std::wstring text;
    // The space goes in only once text holds something, so skipped units leave no gap: 3600250
    // gives "1h 250ms".
    auto part = [&](const std::wstring& p) { text += (text.empty() ? L"" : L" ") + p; };
    if (const uint32_t d = ms / 86400000; d) part(std::to_wstring(d) + L"d");
    ms %= 86400000;
    if (const uint32_t h = ms / 3600000; h) part(std::to_wstring(h) + L"h");
    ms %= 3600000;
    if (const uint32_t m = ms / 60000; m) part(std::to_wstring(m) + L"m");
    ms %= 60000;
    const uint32_t s = ms / 1000, rest = ms % 1000;
    if (s) {
        wchar_t buffer[32];
        if (rest)
            std::swprintf(buffer, 32, L"%u.%03us", s, rest);
        else
            std::swprintf(buffer, 32, L"%us", s);
        part(buffer);
    } else if (rest) {
        part(std::to_wstring(rest) + L"ms");
    }
    return text.substr(0, 100);
}

std::wstring format_elapsed_text(int64_t ms)
{
    // Negative times also end here and keep their sign, such as "-5ms".
    if (ms < 1000) return std::to_wstring(ms) + L"ms";
    wchar_t buffer[48];
    if (ms < 60000) {
        // Rounding by hand makes halves go up: 1250 gives 12.5, then 13, then "1.3s", where
        // printing 1.25 directly could give "1.2s".
        std::swprintf(buffer, 48, L"%.1fs", std::round(ms / 100.0) / 10.0);
        return buffer;
    }
    if (ms < 3600000) return std::to_wstring(ms / 60000) + L"min";
    if (ms < 86400000) return std::to_wstring(ms / 3600000) + L"h";
    if (ms < 30LL * 86400000) return std::to_wstring(ms / 86400000) + L"d";
    return L">30days";
}

}  // namespace durations
