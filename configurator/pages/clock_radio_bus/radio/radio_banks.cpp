/*
 * Translates cells of the radio's memory banks to and from texts, and checks whether a device's
 * settings can take a bank. The field functions work on a range of cells given by its first cell
 * and length; the station functions apply them to the station text field. A melody is stored as a
 * file path, so reading one back means comparing that text with the same table set_station_bell
 * writes from.
 */
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/pages/framework/page_base.h"

namespace rb = radio_bank;

namespace {
constexpr std::array<const char*, 4> bell_paths{"/spiffs/bell1.mp3", "/spiffs/bell2.mp3", "/spiffs/bell3.mp3",
                                                 "/spiffs/bell4.mp3"};
}

std::wstring output_mode_text(int mode)
{
    static constexpr const wchar_t* texts[] = {L"None", L"Web Radio MP3", L"Web Radio AAC", L"Türglocke",
                                               L"Türglocke und AUS"};
    if (mode < 0 || mode > 4) return {};
    // The string ids follow the mode numbers, so mode 3 reads id 1600; the ids and this array must
    // keep the order of the modes.
    return page_text(1597 + mode, texts[mode]);
}

std::wstring DALI2_Radio_StationBank::output_mode_text() const
{
    const optional_byte mode = cells[rb::mode_cell];
    // The leading :: is needed because the member of the same name hides the free function.
    return mode.has_value() ? ::output_mode_text(mode.value()) : std::wstring{};
}

std::string read_field_text(const base_memory_bank& b, uint8_t first, uint8_t length)
{
    std::string out;
    for (unsigned c = first; c < unsigned(first) + length && c < memory_bank_cells; ++c) {
        if (!b[c] || b[c].value() == 0) break;
        out.push_back(static_cast<char>(b[c].value()));
    }
    return out;
}

bool field_text_valid(const base_memory_bank& b, uint8_t first, uint8_t length)
{
    const unsigned last = unsigned(first) + length - 1;
    for (unsigned c = first; c <= last && c < memory_bank_cells; ++c) {
        if (!b[c]) return false;
        // A zero in the first cell counts as an empty text only if the next cell is present and
        // zero too; a later zero ends the text at once.
        if (b[c].value() == 0) return c > first || (first + 1u <= last && b[first + 1] && b[first + 1].value() == 0);
    }
    return true;
}

bool write_field_text(base_memory_bank& b, uint8_t first, uint8_t length, const std::string& text)
{
    // The length is checked before the first write, so a refused text leaves the bank unchanged.
    if (text.size() > length) return false;
    for (size_t i = 0; i < text.size(); ++i) b.cells[first + i] = static_cast<uint8_t>(text[i]);
    // Cells behind the zero keep their old content. "/spiffs/bell1.mp3" has 17 bytes: it fills
    // cells 4..20 and the zero goes into cell 21.
    if (text.size() < length) b.cells[first + text.size()] = uint8_t(0);
    return true;
}

bool station_has_valid_text(const base_memory_bank& s) { return field_text_valid(s, rb::text_cell, rb::text_cells); }
std::string station_text(const base_memory_bank& s) { return read_field_text(s, rb::text_cell, rb::text_cells); }

std::optional<int> station_bell(const base_memory_bank& s)
{
    if (!station_has_valid_text(s)) return std::nullopt;
    const std::string text = station_text(s);
    for (size_t i = 0; i < bell_paths.size(); ++i)
        if (text == bell_paths[i]) return int(i);
    return std::nullopt;
}

void set_station_bell(base_memory_bank& s, int index)
{
    write_field_text(s, rb::text_cell, rb::text_cells, bell_paths[size_t(std::clamp(index, 0, 3))]);
}

std::wstring power_limit_text(uint8_t r)
{
    DALI2_Radio_AppBank bank;
    bank.cells[DALI2_Radio_AppBank::power_reduction_cell] = r;
    std::wstring text;
    bank.power_limit_text(text);
    return text;
}

std::string format_ipv4(const base_memory_bank& w)
{
    return fmt::format("{}.{}.{}.{}", w[3].value_or(0), w[4].value_or(0), w[5].value_or(0), w[6].value_or(0));
}

bool radio_settings_can_hold_bank(CDALIDevice& device, uint8_t bank)
{
    // A settings object that is null is skipped, so a device with neither passes.
    for (BaseDeviceSettings* s : {device.settings.get(), get_device_settings(device)})
        if (s && !(dynamic_cast<const DALI2_Radio_DeviceSettings*>(s) && memory_bank_adapter(bank, s).is_valid()))
            return false;
    return true;
}
