#pragma once
// The texts the addressing engine shows, in both languages of the program.
// German is the default; addressing_hooks().german_ui chooses.

#include <string>

enum class addressing_text_id {
    address_line,          // "Adresse: {}/{}"
    addressing,            // string 138
    addressing_count,      // string 140, "{}" the count
    more_than_64,          // string 139
    program_error,         // string 202
    bus_not_connected,     // string 823
    bus_error,             // string 824
    offline_mode,          // string 945
    leave_offline_mode,    // string 946
    bus_busy,              // string 1387
    dali24_title,          // string 902
    checking_devices,
    checking_dali_devices,
    reading_device_data,
    conflict_device,
    found,                 // "{} found"
    replace_question,      // "{}" the address text
    unaddressed_bridge,
    press_button,          // string 141
    more_than_64_of_class, // string 142
    verify_error,          // string 143
    new_installation_question,  // before every address of the bus is deleted
};

std::wstring addressing_text(addressing_text_id id);
// Title of the search of a device class 0..7 (strings 602..609).
std::wstring class_title(int device_class);
// Replaces each "{}" of pattern in turn by the next number.
std::wstring format_text(const std::wstring& pattern, int first, int second = 0);
std::wstring format_text(const std::wstring& pattern, const std::wstring& first);
std::string narrow_text(const std::wstring& text);
std::wstring widen_text(const std::string& text);
