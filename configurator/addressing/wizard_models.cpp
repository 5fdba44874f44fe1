/*
 * Turns user choices, engine events and elapsed time into plain values that a view can show or
 * send. The start page round-trips its choices through one process-wide bit mask: activate()
 * unpacks it, next() packs it again and returns the engine options. On the search page apply()
 * folds each event into the view state and returns the action left for the view, with any wording
 * in question_text. The command panel keeps a separate value per frame type, and current_type
 * picks which one is read out. The device finder needs set_network() first, then
 * start_switching(), because next_step() uses its counter as an index into the sorted gear.
 */
#include "configurator/addressing/wizard_models.h"

#include <cwctype>
#include <string_view>

#include <algorithm>
#include <cmath>

#include "configurator/addressing/addressing_texts.h"

// ---- Addressing wizard ----

uint32_t& addressing_start_model::remembered()
{
    // A function-local static, so all model instances share the mask and it lasts until the
    // process ends. The initial 0x17A is extension mode (0x002), the four device kinds (0x078) and
    // invisible search (0x100).
    static uint32_t choices = wizard_choice::initial;
    return choices;
}

void addressing_start_model::activate()
{
    const uint32_t c = remembered();
    control_gears = c & wizard_choice::control_gears;
    control_devices = c & wizard_choice::control_devices;
    input_devices = c & wizard_choice::input_devices;
    dali24_devices = c & wizard_choice::dali24_devices;
    // The mode bits are tested in priority order: new installation wins over the current list, and
    // a mask with neither bit gives system extension.
    mode_ = (c & wizard_choice::mode_new)        ? addressing_mode::new_installation
            : (c & wizard_choice::mode_current_list) ? addressing_mode::current_device_list
                                                      : addressing_mode::system_extension;
    physical_selection_for_luminaires = c & wizard_choice::physical_selection;
    invisible_search = c & wizard_choice::invisible_search;
}

addressing_options addressing_start_model::next()
{
    // Indexed by the mode value, so the order of entries must match the addressing_mode constants.
    // A mode above 2 uses entry 1, extension, the same fallback as for o.mode below.
    static constexpr uint32_t mode_bits[3] = {wizard_choice::mode_new, wizard_choice::mode_extension,
                                              wizard_choice::mode_current_list};
    uint32_t c = mode_bits[mode_ <= 2 ? mode_ : 1];
    if (control_gears) c |= wizard_choice::control_gears;
    if (control_devices) c |= wizard_choice::control_devices;
    if (input_devices) c |= wizard_choice::input_devices;
    if (dali24_devices) c |= wizard_choice::dali24_devices;
    if (physical_selection_for_luminaires) c |= wizard_choice::physical_selection;
    if (invisible_search) c |= wizard_choice::invisible_search;
    // Saved before a new installation forces all device kinds on, so the user's own ticks come
    // back the next time the page opens.
    remembered() = c;

    addressing_options o;
    o.mode = mode_ <= 2 ? mode_ : addressing_mode::system_extension;
    const bool all = o.mode == addressing_mode::new_installation;
    o.control_gears = all || control_gears;
    o.control_devices = all || control_devices;
    o.input_devices = all || input_devices;
    o.dali24_devices = all || dali24_devices;
    o.physical_selection_for_luminaires = physical_selection_for_luminaires;
    o.invisible_search = invisible_search;
    return o;
}

search_action addressing_search_model::apply(const addressing_event& e)
{
    using namespace addressing_event_kind;
    switch (e.kind) {
    case title: state.title = e.text; return search_action::none;
    case status:
        // An empty text hides the status line but leaves the previous text in the state.
        state.status_visible = !e.text.empty();
        if (state.status_visible) state.status = e.text;
        return search_action::none;
    case detail:
        state.detail_visible = true;
        state.detail = e.text;
        return search_action::none;
    case device_progress:
        state.device_progress_visible = true;
        state.device_progress = std::clamp(e.value, 0, 128);
        return search_action::none;
    case percent:
        // -1 is a signal rather than a percentage: it hides the bar together with the detail line.
        // Other values are clamped, so 130 shows as 100.
        if (e.value == -1) {
            state.percent_visible = false;
            state.detail_visible = false;
        } else {
            state.percent_visible = true;
            state.percent = std::clamp(e.value, 0, 100);
        }
        return search_action::none;
    case hint: state.hint = e.text; return search_action::none;
    case show_node: return search_action::rebuild_tree;
    case error:
        // One box at a time: a second error while one is open is dropped.
        if (state.error_box_open) return search_action::none;
        // Reached only while error_box_open is false. This method just reads that flag, so the
        // code that shows the box has to keep it up to date.
        question_text = e.text;
        return search_action::show_error;
    case physical_selection_begins:
        state.device_progress_visible = false;
        state.hint_window_visible = true;
        state.hint.clear();
        return search_action::none;
    case finished: state.finished = true; return search_action::move_to_finish;
    // Also sets finished, so a test of finished alone covers both endings; ended_early tells them
    // apart.
    case ended_early:
        state.finished = true;
        state.ended_early = true;
        return search_action::move_to_finish;
    case replace_question:
        // Only the low six bits go into the text, giving 0..63: a value of 0x45 is shown as 5.
        question_text = format_text(addressing_text(addressing_text_id::replace_question), e.value & 0x3F);
        return search_action::ask_question;
    case unaddressed_bridge:
        question_text = addressing_text(addressing_text_id::unaddressed_bridge);
        return search_action::show_message;
    case master_conflict:
    case slave_conflict: {
        // The low byte is the address and bit 8 adds a superscript two: 0x005 gives "A5", 0x105
        // gives "A5²".
        const std::wstring where = std::wstring(L"A") + std::to_wstring(e.value & 0xFF) + ((e.value & 0x100) ? L"\u00b2" : L"");
        question_text = format_text(e.kind == master_conflict
                                        ? L"An address conflict at {} on master bus is detected when addressing "
                                          L"Zephal-2 Bridge.\nYou must change the address of one of the conflicting "
                                          L"devices manually.\nDo you want to continue?"
                                        : L"An address conflict at {} on a slave bus is detected when addressing "
                                          L"Zephal-2 Bridge.\nYou must change the address of one of the conflicting "
                                          L"devices manually.\nDo you want to continue?",
                                    where);
        return search_action::ask_question;
    }
    case slave_missing:
        question_text = format_text(L"The Slave Bridge device (S/N:{}) is not connected.\nDo you want to try again?",
                                    std::to_wstring(e.value));
        return search_action::ask_question;
    default: return search_action::none;
    }
}

int32_t addressing_search_model::answer_for(int32_t kind, bool yes)
{
    // These kinds offer no choice to decline, so the engine gets 1 whatever the user pressed.
    if (kind == addressing_event_kind::unaddressed_bridge || kind == addressing_event_kind::show_node) return 1;
    return yes ? 1 : 0;
}

std::wstring finish_page_text(bool ended_early)
{
    return ended_early ? L"Die Adressierung konnte nicht durchgef\u00fchrt werden!\n\nDALI Bus nicht angeschlossen oder "
                         L"Kurzschlu\u00df!"
                       : L"Ger\u00e4tesuche am DALI Bus beendet!";
}

// ---- Command selection panel ----

command_selection_model::command_selection_model(uint32_t allowed) : allowed_types(allowed)
{
    // Bit 7 is a separate option flag; the frame types use bits 0 to 4 of the same mask.
    dali_option = (allowed & 0x80) != 0;
    current_type = first_allowed();
}

uint8_t command_selection_model::first_allowed() const
{
    // The list is in order of preference, not numeric order: with 0x18, which allows DSI and
    // 32-bit, the 32-bit type is chosen.
    for (uint8_t t : {command_type::dali, command_type::korrel, command_type::dali24, command_type::dali32,
                      command_type::dsi})
        if (is_type_allowed(t)) return t;
    return command_type::none;
}

bool command_selection_model::is_type_allowed(int type) const
{
    // Type t is bit t - 1, so type 3 tests 0x04. The range check comes first to keep the shift
    // count from going negative for type 0.
    return type > 0 && type <= 5 && (allowed_types >> (type - 1) & 1);
}

bool command_selection_model::set_allowed_types(uint32_t allowed)
{
    allowed_types = allowed;
    dali_option = (allowed & 0x80) != 0;
    // A selection that is still allowed is kept. True means the type was picked again, which is
    // also returned when nothing is allowed and the type stays none.
    const bool changed = current_type == command_type::none || !is_type_allowed(current_type);
    if (changed) current_type = first_allowed();
    return changed;
}

void command_selection_model::set_command(int kind, int32_t value)
{
    uint8_t type;
    switch (kind) {
    case 2:
    case 13: dali_values = {value}; type = command_type::dali; break;
    case 3: korrel_value = value; type = command_type::korrel; break;
    case 6: dali24_value = value; type = command_type::dali24; break;
    case 4:
    case 5: dsi_value = value; type = command_type::dsi; break;
    case 14: dali32_value = value; type = command_type::dali32; break;
    // An unknown kind must leave here, since type has no value yet and nothing has been stored.
    default: return;
    }
    // The value is kept even when its type is not allowed; only the switch to that type is
    // withheld.
    if (is_type_allowed(type)) current_type = type;
}

bool command_selection_model::set_dali_commands(const std::vector<std::pair<int, int32_t>>& commands)
{
    // The whole list is checked before anything changes, so one foreign kind leaves the old values
    // intact. An empty list passes and clears them.
    for (const auto& [kind, value] : commands)
        if (kind != 2 && kind != 13) return false;
    dali_values.clear();
    for (const auto& c : commands) dali_values.push_back(c.second);
    if (is_type_allowed(command_type::dali)) current_type = command_type::dali;
    return true;
}

void command_selection_model::get_commands(std::vector<int32_t>& out, bool& repeat_out) const
{
    out.clear();
    switch (current_type) {
    case command_type::dali:
        out = dali_values;
        repeat_out = repeat;
        break;
    case command_type::korrel:
        out.push_back(korrel_value);
        repeat_out = repeat;
        break;
    case command_type::dali24:
        out.push_back(dali24_value);
        repeat_out = repeat;
        break;
    // DSI and 32-bit commands report no repeat, whatever the repeat box holds. With type none,
    // repeat_out is not written, so the caller should initialise it.
    case command_type::dsi:
        out.push_back(dsi_value);
        repeat_out = false;
        break;
    case command_type::dali32:
        out.push_back(dali32_value);
        repeat_out = false;
        break;
    default: break;
    }
}

int32_t command_selection_model::get_current_value() const
{
    switch (current_type) {
    // Only the first of several DALI values is reported; the list can be empty after
    // set_dali_commands().
    case command_type::dali: return dali_values.empty() ? 0 : dali_values.front();
    case command_type::korrel: return korrel_value;
    case command_type::dali24: return dali24_value;
    case command_type::dsi: return dsi_value;
    default: return 0;
    }
}

// ---- Device finder ----

device_finder_services& device_finder_hooks()
{
    // One shared instance, built on first use. store_address has no target until it is assigned,
    // and calling an empty std::function throws, so test it first.
    static device_finder_services services;
    return services;
}

std::wstring openable_store_address(const std::wstring& address)
{
    constexpr std::wstring_view scheme = L"https://";
    const size_t begin = address.find_first_not_of(L" \t");
    if (begin == std::wstring::npos) return {};
    const size_t end = address.find_last_not_of(L" \t") + 1;
    const std::wstring trimmed = address.substr(begin, end - begin);
    // An address that is just the scheme is rejected here, which also guarantees that the
    // character read after the scheme exists.
    if (trimmed.size() <= scheme.size()) return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if (static_cast<wchar_t>(std::towlower(trimmed[i])) != scheme[i]) return {};
    // A host must follow, and nothing in the address may be a space or a
    // control character (a link cut in two, or a second line).
    const wchar_t host_start = trimmed[scheme.size()];
    if (host_start == L'/' || host_start == L'?' || host_start == L'#' || host_start == L'@') return {};
    for (const wchar_t c : trimmed)
        if (c <= 0x20 || c == 0x7F) return {};
    return trimmed;
}

void device_finder_model::set_network(const std::shared_ptr<CDALINetwork>& network)
{
    network_ = network;
    gear_.clear();
    if (!network) return;
    for (const auto& child : network->get_children())
        if (child && child->device_class == device_class::control_gear) gear_.push_back(child);
    // Sorting by short address lets in_order() compare each address with its position. Gear with
    // equal addresses keeps the network's order.
    std::stable_sort(gear_.begin(), gear_.end(),
                     [](const device_ptr& a, const device_ptr& b) { return a->short_address < b->short_address; });
}

bool device_finder_model::in_order() const
{
    // Gaps and duplicates both fail: addresses 0, 1, 1 differ at index 2, and 0, 2 at index 1. An
    // empty list passes, which is why may_switch() also asks for enough gear.
    for (size_t i = 0; i < gear_.size(); ++i)
        if (gear_[i]->short_address != i) return false;
    return true;
}

std::wstring device_finder_model::order_warning() const
{
    return L"Die Vorschaltger\u00e4te m\u00fcssen in aufsteigender Reihenfolge von A0\u2026A" +
           std::to_wstring(static_cast<int>(gear_.size()) - 1) + L" sein!";
}

device_finder_model::step device_finder_model::next_step()
{
    // The counter runs down and wraps: with six gear the steps are ON, 5, 4, 3, 2, 1, 0, then ON
    // again. Call start_switching() after the gear list changes, so that the index fits the new
    // list.
    const int b = step_counter_ - 1;
    if (b < 0) {
        step_counter_ = static_cast<int>(gear_.size());
        return {all_on_frame(), L"ON"};
    }
    step_counter_ = b;
    const uint8_t address = gear_[static_cast<size_t>(b)]->short_address;
    // The high byte is the DALI short address shifted left with the lowest bit set to mark a
    // command, and 0x00 is OFF: address 5 gives 0x0B00. The text shows the index, which equals the
    // address only while in_order() holds.
    return {static_cast<uint16_t>((2 * address + 1) << 8 | 0x00), std::to_wstring(b)};
}

int device_finder_model::next_tick_delay(double elapsed)
{
    if (elapsed < 0) elapsed = 0;
    const double fraction = elapsed - std::floor(elapsed);
    const int ms = static_cast<int>(std::lround(fraction * 1000.0));
    // At 2.3 s the delay is 700 ms, and exactly on a second it is a full 1000. At 2.9996 s the
    // fraction rounds to 1000, and the clamp turns the resulting 0 into 1.
    return std::clamp(1000 - ms, 1, 1000);
}

int device_finder_model::next_progress_delay(int tick, double elapsed)
{
    // Measuring against the step's start keeps late ticks from adding up: tick 3 is due at 0.15 s,
    // so at 0.12 s the delay is 30 ms.
    const double due = static_cast<double>(tick) / progress_ticks_per_step;
    const int remaining = static_cast<int>(std::lround((due - elapsed) * 1000.0));
    return remaining <= 0 ? 1 : std::min(remaining, 50);
}
