#pragma once
// A duration in milliseconds as the pages and lists show it: "1d 2h 3m
// 4.500s", "250ms", "0" for none; at most 100 characters.

#include <cstdint>
#include <string>

namespace durations {
std::wstring format_duration(std::uint32_t milliseconds);
}  // namespace durations
