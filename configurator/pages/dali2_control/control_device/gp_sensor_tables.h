#pragma once
// The unit and quantity codes of general purpose sensor instances (type 6:
// unit in cell 87, quantity in cell 90) as display texts.

#include <cstdint>
#include <string>
#include <utility>

namespace control_device {

// {symbol, name}; both empty for a code past the table (above 53).
std::pair<std::wstring, std::wstring> get_unit_text(uint8_t code);
// Empty for a code past the table (above 58).
std::wstring get_quantity_text(uint8_t code);

}  // namespace control_device
