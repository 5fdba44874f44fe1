/*
 * Builds the DT8 activate frame, finds slider panels by id, turns dialog text into numbers and
 * holds the program's adapter services. Both number readers narrow the control's text first and
 * write their output argument only on success. The service table and the error box are
 * function-local statics handed out by reference, so start-up code installs a handler by assigning
 * through the accessor and later calls see it.
 */
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/gear_access_bridge.h"
#include "configurator/adapters/instance_access_bridge.h"

#include <charconv>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

dali16_bit_frame make_dt8_activate_frame(uint8_t address_byte)
{
    if (!is_dali16_device_address_byte(address_byte)) return {};
    // Setting the low bit marks the second byte as a command instead of a direct light level: 0x06
    // (short address 3) goes out as 0x07.
    dali16_bit_frame frame(static_cast<uint8_t>(address_byte | 1), 0xE2, false);
    frame.device_type = 8;
    frame.send_twice = 0;
    return frame;
}

bool device_has_actual_level(const CDALIDevice& device) { return device.is_valid(device_valid::actual_level); }

const slider_panel_variant* find_slider_panel_variant(int panel_id)
{
    for (const auto& v : slider_panel_variants)
        if (v.panel_id == panel_id) return &v;
    return nullptr;
}

std::string narrow_dialog_text(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return out;
}

std::optional<double> dialog_text_to_double(const std::wstring& text)
{
    const std::string s = narrow_dialog_text(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The number has to end where the text ends, so "1.5" gives 1.5 while "1,5" stops at the comma
    // and is refused, whatever the locale.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

bool dialog_item_to_double(const dialog_item_reader* dialog, int control_id, double& out)
{
    if (!dialog) return false;
    const auto text = dialog->item_text(control_id);
    if (!text) return false;
    const auto v = dialog_text_to_double(*text);
    if (!v) return false;
    out = *v;
    return true;
}

bool dialog_item_to_int(const dialog_item_reader* dialog, int control_id, int& out, const wchar_t* error_text)
{
    if (!dialog) return false;
    const auto text = dialog->item_text(control_id);
    std::optional<int32_t> v;
    if (text) {
        const std::string narrow = narrow_dialog_text(*text);
        v = parse_wstring_int(std::wstring(narrow.begin(), narrow.end()));
    }
    if (v) {
        out = *v;
        return true;
    }
    // A missing control is reported like unreadable text, but a null dialog has already returned
    // silently. The box itself is tested because calling an empty std::function throws.
    if (error_text && adapter_error_box()) adapter_error_box()(error_text);
    return false;
}

std::function<void(const std::wstring&)>& adapter_error_box()
{
    static std::function<void(const std::wstring&)> box = [](const std::wstring& text) {
        logging::log(3, "number entry refused: {}", std::string(text.begin(), text.end()));
    };
    return box;
}

// ---------------------------------------------------------------- services


adapter_service_table& adapter_services()
{
    static adapter_service_table table;
    return table;
}

void install_adapter_services()
{
    register_adapter_families(settings_families());
    install_gear_settings_access();
    install_instance_variables_access();
}

bool device_supports_feature(const CDALIDevice* device, int feature)
{
    const auto& f = adapter_services().device_supports_feature;
    // A null device or a service that is not installed answers false before the call is made.
    return device && f && f(*device, feature);
}
