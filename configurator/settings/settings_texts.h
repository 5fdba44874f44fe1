#pragma once
// The string table as the settings classes see it: captions of the
// parameter sections an import offers are string-table texts. The text
// library installs the look-up at start-up; without it, or for an id the
// table does not hold, the caption is the built-in text the class gives.

#include <cstdint>
#include <functional>
#include <string>

struct settings_text_services {
    // The text of a string-table id in the running language; empty when the
    // table has none.
    std::function<std::wstring(uint32_t id)> load_string;
};
settings_text_services& settings_texts();

// The string-table text of id, else fallback.
std::wstring settings_string(uint32_t id, const wchar_t* fallback);

// The string-table ids of the section captions.
namespace section_caption_id {
inline constexpr uint32_t groups = 1227;
inline constexpr uint32_t power_cycle_notification = 1229;
inline constexpr uint32_t operating_mode = 1230;
inline constexpr uint32_t instances = 1231;
inline constexpr uint32_t scenes = 1240;
inline constexpr uint32_t power_on_level = 1241;
inline constexpr uint32_t system_failure_level = 1242;
inline constexpr uint32_t fade_time = 1243;
inline constexpr uint32_t fade_rate = 1244;
inline constexpr uint32_t application_controller = 1406;
}  // namespace section_caption_id
