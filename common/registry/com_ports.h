#pragma once
// The COM ports present at this moment, with their numbers and descriptions.

#include "platform/registry/registry.h"

#include <string>
#include <string_view>
#include <vector>

struct com_port_info {
    int number = 0;            // the digits after COM in the port name
    std::wstring description;  // the device description
};

// What the platform reports for one serial device.
struct port_device {
    std::wstring port_name;  // "COM3"
    std::wstring description;
};

// Lists the present COM ports (empty and true when there is none). The order
// is the platform's; nothing is sorted and no duplicate is removed.
bool enumerate_com_ports(std::vector<com_port_info>& ports);

// The list for the given devices: a device whose port name is not COM plus
// digits, or that has no description, is left out.
bool enumerate_port_devices(const std::vector<port_device>& devices, std::vector<com_port_info>& ports);

// "COM" (any case) followed by decimal digits and nothing else; the digits
// must fit an int.
bool com_port_number(std::wstring_view port_name, int& number);

// Non-empty and every character a decimal digit (or ':' when colons are allowed).
bool is_all_digits(std::wstring_view text, bool colon_allowed);

// A REG_SZ or REG_EXPAND_SZ value as text (up to its first terminator). False
// with *error set (ERROR_INVALID_DATA for another type or odd data, else the
// registry's error) when it cannot be read.
bool read_string_value(platform::HKEY key, const wchar_t* name, std::wstring& out,
                       platform::LSTATUS* error = nullptr);
