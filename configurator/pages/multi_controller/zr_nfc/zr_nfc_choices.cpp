/*
 * Builds the command lists an input can be given, names its functions and codes its scene masks.
 * Each list starts as a copy of a shared table or is assembled entry by entry, and is then shaped
 * by what the device supports and, where the device decides this per input, by a bit in the
 * input's memory bank. The builders work from the settings as they stand at the call, so a list
 * has to be built again after that bit changes. The mask functions work only on the bank or value
 * handed to them.
 */
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_choices.h"

#include <optional>

#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/features.h"

namespace zr_nfc {

namespace {

constexpr unsigned input_options_cell = 12;
constexpr uint8_t analogue_input_bit = 0x80;

bool supports(const std::shared_ptr<CDALIDevice>& device, int feature)
{
    return device && device_ptr_supports_feature(device, feature);
}

// Whether the input's bank in the settings marks the input as analogue;
// none when the settings or the bank are not there.
std::optional<bool> input_is_analogue(const std::shared_ptr<CDALIDevice>& device, int input)
{
    // Input n lives in bank 4 + n, so input 0 is bank 4, and the limit of 250 gives bank 254,
    // which still fits the byte. A bank that exists but has no value in the options cell counts as
    // not analogue; it does not give an empty result.
    const std::shared_ptr<DALIZR_NFCDeviceSettings> settings = get_zr_nfc_settings(device);
    if (!settings || input < 0 || input > 250) return std::nullopt;
    const uint8_t bank = static_cast<uint8_t>(4 + input);
    if (!settings->has_memory_bank(bank)) return std::nullopt;
    const optional_byte cell = settings->find_bank(bank)[input_options_cell];
    return cell && (cell.value() & analogue_input_bit);
}

}  // namespace

std::shared_ptr<DALIZR_NFCDeviceSettings> get_zr_nfc_settings(const std::shared_ptr<CDALIDevice>& device)
{
    if (!device) return {};
    auto* settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(device->settings.get());
    if (!settings) return {};
    // Aliases the device: the settings stay valid as long as the caller
    // holds the pointer, even when the page replaces the device's settings.
    return std::shared_ptr<DALIZR_NFCDeviceSettings>(device, settings);
}

const std::vector<command_choice>& get_zr_command_list(const std::shared_ptr<CDALIDevice>& device)
{
    return input_command_choices(supports(device, feature_analogue_input));
}

// ORing keeps the bits set by earlier calls. A list without that macro is left as it is.
void set_macro_option_bits(std::vector<command_choice>& list, int32_t macro_id, uint32_t bits)
{
    for (command_choice& c : list)
        if (c.special && c.special->value == macro_id) {
            c.special->flags |= bits;
            return;
        }
}

std::vector<command_choice> build_zr_command_choices(const std::shared_ptr<CDALIDevice>& device, bool cmd_x, int input)
{
    std::vector<command_choice> list;
    // Only CmdX depends on the single input; CmdY uses the device-wide list even here. When the
    // input's kind can't be read, the list stays empty instead of guessing one.
    if (cmd_x && supports(device, feature_analogue_per_input)) {
        const std::optional<bool> analogue = input_is_analogue(device, input);
        if (!analogue) return list;
        list = input_command_choices(*analogue);
    } else {
        list = get_zr_command_list(device);
    }
    // The list is a copy by now, so setting bits does not touch the shared table. With all three
    // option features, macro 25 ends up with 1 + 2 + 4 + 16 = 23 for CmdX and 1 + 2 + 4 + 8 = 15
    // for CmdY, and macro 28 with 1 + 8 = 9 or 1 + 4 = 5.
    if (supports(device, feature_option_1))
        for (const int id : {26, 25, 28}) set_macro_option_bits(list, id, 1);
    if (supports(device, feature_option_2))
        for (const int id : {25, 26}) set_macro_option_bits(list, id, 2);
    if (supports(device, feature_option_4)) {
        for (const int id : {25, 26}) set_macro_option_bits(list, id, 4);
        if (cmd_x) {
            for (const int id : {26, 25}) set_macro_option_bits(list, id, 16);
            set_macro_option_bits(list, 28, 8);
        } else {
            for (const int id : {26, 25}) set_macro_option_bits(list, id, 8);
            set_macro_option_bits(list, 28, 4);
        }
    }
    return list;
}

std::vector<command_choice> build_zr_powerup_choices(const std::shared_ptr<CDALIDevice>& device, int input)
{
    std::vector<command_choice> list;
    list.push_back({std::nullopt, direct_level_command, std::nullopt});
    for (const int c : {0, 5, 6, 10}) list.push_back({std::nullopt, c, std::nullopt});
    for (int c = 16; c <= 31; ++c) list.push_back({std::nullopt, c, std::nullopt});
    // Taken by position: the second entry of the analogue table must remain the potentiometer
    // entry, or another command is offered here.
    const command_choice analogue = input_command_choices(true)[1];
    if (supports(device, feature_analogue_per_input)) {
        // An unreadable bank only drops the analogue entry; the other 21 choices remain, unlike
        // the CmdX list, which is then empty.
        if (input_is_analogue(device, input).value_or(false)) list.push_back(analogue);
    } else if (supports(device, feature_analogue_input)) {
        list.push_back(analogue);
    }
    return list;
}

namespace {

// Code and position part ways after 11, since there is no code 12: code 13 stands at position 12.
// Look rows up by code, not by index.
struct function_row {
    int code;
    const wchar_t* text;
};
// The function names are the device's own labels, the same whatever the
// program's language, so they stand here rather than in the two-language
// table.
constexpr function_row functions[] = {
    {0, L"BF0 - keine Funktion"},
    {1, L"BF1 - Taster:  sendet CmdX"},
    {2, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
    {3, L"BF3 - Taster: sendet CmdX, CmdY bei extra langem Tastendruck"},
    {4, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
    {5, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {6, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
    {7, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
    {8, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {9, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
    {10, L"BF10 - Push & Dimm:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
    {11, L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY"},
    {13, L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER"},
};

}  // namespace

const std::vector<int>& zr_function_codes()
{
    // Filled once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<int> codes = [] {
        std::vector<int> out;
        for (const function_row& f : functions) out.push_back(f.code);
        return out;
    }();
    return codes;
}

std::wstring get_zr_function_text(int code)
{
    for (const function_row& f : functions)
        if (f.code == code) return f.text;
    return {};
}

std::wstring scene_mask_text(uint16_t mask)
{
    if (!mask) return L"No scenes";
    std::wstring text;
    for (int n = 0; n < 16; ++n)
        if (mask & (1u << n)) {
            if (!text.empty()) text += L",";
            text += L"S" + std::to_wstring(n);
        }
    return text;
}

bool read_mask_le(const DALI2MemoryBank& bank, unsigned first_cell, uint16_t& mask)
{
    // Cells holding 0x34 and 0x12 give 0x1234. If either is empty, the caller's mask keeps its
    // former value.
    const optional_byte low = bank[first_cell];
    const optional_byte high = bank[first_cell + 1];
    if (!low || !high) return false;
    mask = static_cast<uint16_t>(low.value() | high.value() << 8);
    return true;
}

void write_mask_le(DALI2MemoryBank& bank, unsigned first_cell, uint16_t mask)
{
    bank[first_cell] = static_cast<uint8_t>(mask & 0xFF);
    bank[first_cell + 1] = static_cast<uint8_t>(mask >> 8);
}

}  // namespace zr_nfc
