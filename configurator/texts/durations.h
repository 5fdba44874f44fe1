#pragma once
// A duration in milliseconds as the pages and lists show it: "1d 2h 3m
// 4.500s", "250ms", "0" for none; at most 100 characters.

#include <cstdint>
#include <string>

namespace durations {
std::wstring format_duration(std::uint32_t milliseconds);
// A short elapsed time: the milliseconds below a second ("250ms"), the
// seconds with one decimal below a minute ("1.3s", halves rounded up), then
// whole minutes, hours or days ("1min", "2h", "29d"), ">30days" from 30 days.
std::wstring format_elapsed_text(std::int64_t milliseconds);
}  // namespace durations
