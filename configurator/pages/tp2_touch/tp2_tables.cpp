/*
 * Turns the settings code's function and command tables into captions and choices for the pages;
 * both public list functions go through to_choices, which keeps the entries' order and number.
 */
#include "configurator/pages/tp2_touch/tp2_tables.h"


#include "configurator/pages/framework/page_base.h"

namespace tp2_tables {

std::wstring function_caption(int code)
{
    // Tested before the table lookup, so a caption in row 35 is never returned from here.
    if (code == 35) return page_text(1632, L"KW71 \u2013 Wirkbereich wechseln");
    const function_row* r = function_info(code);
    return r ? r->caption : std::wstring();
}

namespace {

std::vector<command_choice> to_choices(const std::vector<tp2_command_entry>& entries)
{
    std::vector<command_choice> out;
    for (const tp2_command_entry& e : entries) {
        // A negative dali_command marks a special command; 0 still counts as a plain one.
        if (e.dali_command >= 0) {
            const int n = e.dali_command == tp2_direct_arc_power ? direct_level_command : e.dali_command;
            out.push_back(command_choice{std::nullopt, n, std::nullopt});
        } else {
            out.push_back(command_choice{special_command{e.code, e.kind, e.text_id, e.options}, std::nullopt, std::nullopt});
        }
    }
    return out;
}

}  // namespace

std::vector<command_choice> button_command_list(const CDALIDevice* device)
{
    return to_choices(tp2_button_command_list(device));
}

std::vector<command_choice> powerup_command_list(const CDALIDevice* device)
{
    return to_choices(tp2_command_list(device));
}

}  // namespace tp2_tables
