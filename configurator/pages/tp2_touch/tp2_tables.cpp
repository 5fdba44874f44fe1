#include "configurator/pages/tp2_touch/tp2_tables.h"

#include <algorithm>
#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/pages/framework/page_base.h"

namespace tp2_tables {

namespace {

constexpr std::array<function_row, 25> functions{{
    {0, false, false, L"BF0 - keine Funktion"},
    {1, true, false, L"BF1 - Taster:  sendet CmdX"},
    {2, true, true, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
    {3, true, true, L"BF3 - Taster: sendet CmdX, CmdY bei extra langem Tastendruck"},
    {4, true, true, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
    {5, true, true, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {6, true, true, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
    {7, true, true, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
    {8, true, true, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {9, true, true, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
    {10, true, true, L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
    {11, true, true, L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY"},
    {13, true, true, L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER"},
    {16, true, true, L"BF16 - DAP Circle"},
    {17, true, true, L"BF17 - Scene Circle"},
    {18, true, true, L"BF18 - Colour temperature Circle"},
    {19, true, true, L"BF19 - RGB Circle"},
    {20, false, false, L"BF20 - Slider DAP"},
    {21, false, false, L"BF21 - Slider Tc"},
    {22, false, false, L"BF22 - Slider RGB"},
    {26, false, false, L""},
    {27, false, false, L"BF27 - Colour Slider RED"},
    {28, false, false, L"BF28 - Colour Slider GREEN"},
    {29, false, false, L"BF29 - Colour Slider BLUE"},
    {30, false, false, L"BF30 - RGBW Touch Area"},
}};

bool is_one_of(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool supports(const CDALIDevice* device, int feature) { return device && device_supports_feature(device, feature); }

}  // namespace

const function_row* function_info(int code)
{
    for (const function_row& r : functions)
        if (r.code == code) return &r;
    return nullptr;
}

bool uses_command_x(int code)
{
    const function_row* r = function_info(code);
    return r && r->command_x;
}

bool uses_command_y(int code)
{
    const function_row* r = function_info(code);
    return r && r->command_y;
}

bool is_slider_function(int code) { return is_one_of(code, {20, 21, 27, 28, 29, 22}); }
bool is_circle_function(int code) { return is_one_of(code, {16, 17, 18, 19}); }
int target_address_count(int code) { return is_one_of(code, {19, 22, 18, 21, 27, 28, 29, 30}) ? 4 : 1; }
bool has_on_off_commands(int code) { return is_one_of(code, {5, 6, 8, 16, 17, 18, 19}); }

std::vector<uint8_t> button_function_list(const CDALIDevice* device)
{
    std::vector<uint8_t> out{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29};
    if (supports(device, 103)) {
        out.push_back(30);
        out.push_back(35);
    } else if (supports(device, 102)) {
        out.push_back(30);
    }
    return out;
}

std::vector<uint8_t> palm_function_list() { return {0, 1, 4, 5}; }

std::wstring function_caption(int code)
{
    if (code == 35) return page_text(1632, L"KW71 \u2013 Wirkbereich wechseln");
    const function_row* r = function_info(code);
    return r ? r->caption : std::wstring();
}

std::vector<command_choice> button_command_list(const CDALIDevice* device)
{
    std::vector<command_choice> out;
    for (int n : {direct_level_command, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10})
        out.push_back(command_choice{std::nullopt, n, std::nullopt});
    for (int n = 16; n <= 31; ++n) out.push_back(command_choice{std::nullopt, n, std::nullopt});
    struct special_row {
        uint8_t code;
        int32_t kind;
        int32_t text_id;
    };
    // Command byte, kind of the command editor, caption.
    constexpr std::array<special_row, 10> specials{{{1, 1, 979},
                                                    {2, 3, 980},
                                                    {3, 26, 981},
                                                    {4, 27, 1116},
                                                    {5, 25, 985},
                                                    {6, 10, 987},
                                                    {7, 11, 988},
                                                    {8, 23, 1000},
                                                    {9, 24, 1001},
                                                    {10, 28, 1149}}};
    const bool extended = supports(device, 127);
    for (const special_row& s : specials) {
        const uint32_t enabled = extended && (s.kind == 26 || s.kind == 25 || s.kind == 28) ? 1u : 0u;
        out.push_back(command_choice{special_command{s.code, s.kind, s.text_id, enabled}, std::nullopt, std::nullopt});
    }
    return out;
}

std::vector<command_choice> powerup_command_list(const CDALIDevice* device)
{
    std::vector<command_choice> out;
    if (!supports(device, 110)) return out;
    for (int n : {direct_level_command, 0, 5, 6, 10}) out.push_back(command_choice{std::nullopt, n, std::nullopt});
    for (int n = 16; n <= 31; ++n) out.push_back(command_choice{std::nullopt, n, std::nullopt});
    return out;
}

}  // namespace tp2_tables
