#pragma once
// Small routines beside the adapters that the colour and gear pages share:
// the DT8 ACTIVATE frame, the device's stored-actual-level test, the slider
// panel variants, and reading a number typed into a dialog control.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "configurator/model/frames.h"

class CDALIDevice;

// DT8 ACTIVATE (226) to the address byte, preceded by ENABLE DEVICE TYPE 8;
// an empty, invalid frame for a byte of the special-command range.
dali16_bit_frame make_dt8_activate_frame(uint8_t address_byte);

// The device's stored actual level is valid (bit 0 of its validity word).
bool device_has_actual_level(const CDALIDevice& device);

// The slider panels of the colour pages by panel id: the class, the two
// values its constructor takes (the balance slider takes one) and the
// dialog template it is made from.
struct slider_panel_variant {
    int panel_id;
    std::string_view class_name;
    int first_value;
    int second_value;  // -1: the class takes one value
    int dialog_template;
};
inline constexpr std::array<slider_panel_variant, 13> slider_panel_variants{{
    {10, "ActSliderPanel", 0, 1, 505},
    {11, "ActSliderPanel", 1, 1, 505},
    {12, "ActSliderPanel", 2, 1, 505},
    {13, "ActSliderPanel", 3, 1, 505},
    {14, "ActSliderPanel", 0, 2, 505},
    {15, "ActSliderPanel", 1, 2, 505},
    {16, "ActSliderPanel", 0, 3, 505},
    {17, "ActSliderPanel", 0, 4, 505},
    {18, "ActSliderPanel", 0, 5, 505},
    {19, "ActSliderPanel", 1, 5, 505},
    {20, "BalanceSliderPanel", 1, -1, 508},
    {21, "BalanceSliderPanel", 3, -1, 508},
    {22, "ActSliderPanel", 1, 6, 505},
}};
const slider_panel_variant* find_slider_panel_variant(int panel_id);

// The texts of a dialog's controls by control id; empty for a control the
// dialog does not have.
class dialog_item_reader {
public:
    virtual ~dialog_item_reader() = default;
    virtual std::optional<std::wstring> item_text(int control_id) const = 0;
};

// The text narrowed to its code units' low bytes.
std::string narrow_dialog_text(const std::wstring& text);
// A floating-point number (fixed or scientific) that takes the whole text.
std::optional<double> dialog_text_to_double(const std::wstring& text);

bool dialog_item_to_double(const dialog_item_reader* dialog, int control_id, double& out);
// A signed decimal integer; when it does not parse and an error text is
// given, the text is shown in an error box.
bool dialog_item_to_int(const dialog_item_reader* dialog, int control_id, int& out, const wchar_t* error_text);

// The error box of dialog_item_to_int; installed at start-up (until then the
// text is logged).
std::function<void(const std::wstring&)>& adapter_error_box();
