#include "configurator/pages/zephal/zephal_receiver_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <chrono>
#include <cmath>
#include <thread>
#include <stdexcept>

#include "configurator/dali/addressing_frames.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/property_view_logic.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/zephal/zephal_receiver_io.h"
#include "configurator/pages/zephal/zephal_receiver_pictures.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

using settings_t = ZephalReceiver_DeviceSettings;

namespace zephal_receiver {
namespace {

using choices = std::vector<std::pair<int, std::wstring>>;

settings_t* receiver(BaseDeviceSettings& s) { return dynamic_cast<settings_t*>(&s); }

// A channel's table holds what the tab shows: entries 0..11 (0..12 for the
// channels whose macros lie in a shared table).
bool shows_channel(const std::vector<uint8_t>& table, unsigned ch) { return table.size() > (ch <= 3 ? 11u : 12u); }

// A channel's macros counted as the command lists count them: from entry
// 16, up to 128 for the channels with their macro area in their own table,
// up to 208 for those whose area lies in a shared table (its 192 entries).
constexpr int macro_area_start = 16;
constexpr int macro_area_end(unsigned ch) { return ch <= 3 ? 128 : 208; }

// Entry n of a channel's table, changed by `change` from its old value.
settings_field entry_field(unsigned ch, unsigned n, std::function<std::optional<int>(const std::vector<uint8_t>&)> get,
                           std::function<bool(std::vector<uint8_t>&, int)> set)
{
    return {[ch, n, get](BaseDeviceSettings& s) -> std::optional<int> {
                settings_t* r = receiver(s);
                if (!r || !shows_channel(r->channel_tables[ch], ch) || r->channel_tables[ch].size() <= n) return std::nullopt;
                return get(r->channel_tables[ch]);
            },
            [ch, n, set](BaseDeviceSettings& s, int v) {
                settings_t* r = receiver(s);
                if (!r || !shows_channel(r->channel_tables[ch], ch) || r->channel_tables[ch].size() <= n) return false;
                return set(r->channel_tables[ch], v);
            }};
}

settings_field plain_entry(unsigned ch, unsigned n)
{
    return entry_field(ch, n, [n](const std::vector<uint8_t>& t) -> std::optional<int> { return t[n]; },
                       [n](std::vector<uint8_t>& t, int v) {
                           t[n] = static_cast<uint8_t>(v);
                           return true;
                       });
}

const wchar_t* const function_texts[] = {
    L"BF0 - keine Funktion",
    L"BF1 - Taster:  sendet CmdX",
    L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck",
    L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck",
    L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck",
    L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand",
    L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand",
    L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten",
    L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand",
    L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY",
    L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck",
    L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY",
    L"BF12 - Taster:   CmdX, CmdY nach kurzer druck, wiederholt CmdX",
};

const wchar_t* const macro_texts[] = {
    L"Macro M1: Go Home",           L"Macro M2: Sequential Scenes", L"Macro M3: Dynamic Scenes",
    L"Macro M4: DALI-Reset",        L"Macro M5: User Defined Command List", L"Macro M6: 3xCooler (DT8)",
    L"Macro M7: 3xWarmer (DT8)",    L"Macro M8: Memory Switch On",  L"Macro M9: Memory Switch Off",
    L"Macro M10: Memory Dim Up",
};
constexpr uint8_t macro_kinds[] = {1, 3, 13, 5, 12, 10, 11, 14, 15, 16};
// The macro kind of macro number 1..10; 0 for any other number.
int macro_kind_of_index(int number)
{
    return number >= 1 && number <= 10 ? macro_kinds[number - 1] : 0;
}

// Button function n from the string table: BF0..BF3 are strings 330..333,
// BF4..BF9 335..340, BF10 334, BF11 341, BF12 431; the built-in texts above
// where the table has none.
std::wstring function_text(int n)
{
    static constexpr int ids[] = {330, 331, 332, 333, 335, 336, 337, 338, 339, 340, 334, 341, 431};
    return page_text(ids[n], function_texts[n]);
}
// Macro Mn (1..10): strings 650..659.
std::wstring macro_text(int n) { return page_text(649 + n, macro_texts[n - 1]); }

// Command list values: DALI command codes, 999 a direct level, 997 MASK,
// 1000 + n macro number n, 1999 a macro kind the program does not know.
constexpr int direct_level = 999, mask_value = 997, macro_base = 1000, unknown_macro = 1999;

// The command list of the channel's CmdX and CmdY: no action, a level,
// MASK, OFF .. ON AND STEPUP, GOTO LAST ACTIVE LEVEL (the firmware's
// business, see offer_goto_last_active), the sixteen scenes, then the
// macros; the texts are those of the pages' command lists.
choices command_choices()
{
    auto text = [](int id) { return dali_utilities::combo_text(id); };
    choices c{{32, text(283 + 32)}, {direct_level, text(276)}, {mask_value, text(361)}};
    for (int i = 0; i <= 8; ++i) c.push_back({i, text(283 + i)});
    c.push_back({10, text(283 + 10)});
    for (int s = 0; s < 16; ++s) c.push_back({16 + s, text(283 + 16 + s)});
    for (int n = 1; n <= 10; ++n) c.push_back({macro_base + n, macro_text(n)});
    // The entry of a macro the program does not know is added by
    // offer_unknown_macro, only for a channel that holds one.
    return c;
}

std::optional<int> command_of(uint8_t value, uint8_t flags)
{
    if (flags & 0x20) {
        for (int n = 0; n < 10; ++n)
            if (macro_kinds[n] == value) return macro_base + n + 1;
        return unknown_macro;
    }
    if (flags & 0x40) return value;
    return value == 255 ? mask_value : direct_level;
}

// A macro (flags 0x60) and MASK (255 without the command flag) carry no
// fade: their flags stay as the command choice set them, whatever the fade
// box and list showed before.
bool takes_fade(uint8_t value, uint8_t flags) { return !(flags & 0x20) && ((flags & 0x40) || value != 255); }

// CmdX (value entry 4, flags 6) or CmdY (5, 7).
std::vector<control_binding> command_rows(unsigned ch, const std::string& prefix, unsigned value_entry, unsigned flags_entry,
                                          const std::wstring& title)
{
    const unsigned v = value_entry, f = flags_entry;
    std::vector<control_binding> rows;
    const uint8_t raw_bit = v == 4 ? 1 : 2;
    settings_field command = entry_field(ch, f, [v, f](const std::vector<uint8_t>& t) { return command_of(t[v], t[f]); },
                    [ch, v, f](std::vector<uint8_t>& t, int code) {
                        const uint8_t fade = t[f] & 0x8F;
                        if (code == unknown_macro) return true;  // kept as read
                        if (code > macro_base) {
                            // The macro's parameters come from its sub-form.
                            const uint8_t kind = static_cast<uint8_t>(macro_kind_of_index(code - macro_base));
                            t[v] = kind;
                            t[f] = 0x60;
                        } else if (code == mask_value) {
                            t[v] = 255;
                            t[f] = 0;
                        } else if (code == direct_level) {
                            // From a command, a macro or MASK the level
                            // starts at 0 % until the level entry gives one;
                            // the fade bits stay only where a command's fade
                            // was shown.
                            if ((t[f] & 0x60) || t[v] == 255) {
                                t[f] = (t[f] & 0x40) ? fade : 0;
                                t[v] = 0;
                            } else {
                                t[f] = fade;
                            }
                        } else {
                            t[v] = static_cast<uint8_t>(code);
                            t[f] = static_cast<uint8_t>(0x40 | fade);
                        }
                        (void)ch;
                        return true;
                    });
    // A device code the program does not know shows as unknown; another
    // choice replaces it.
    settings_field raw_aware{[ch, raw_bit, get = command.get](BaseDeviceSettings& s) -> std::optional<int> {
                                 settings_t* r = receiver(s);
                                 if (r && (r->raw_macro_codes[ch] & raw_bit) && get(s)) return unknown_macro;
                                 return get(s);
                             },
                             [ch, raw_bit, set = command.set](BaseDeviceSettings& s, int code) {
                                 settings_t* r = receiver(s);
                                 if (!r) return false;
                                 if (code == unknown_macro) return true;
                                 if (!set(s, code)) return false;
                                 r->raw_macro_codes[ch] &= static_cast<uint8_t>(~raw_bit);
                                 return true;
                             }};
    rows.push_back(choice_row(prefix, title, raw_aware, command_choices()));
    control_binding level = number_row(
        prefix + "_level", L"Lichtpegel:",
        entry_field(ch, v,
                    [v, f](const std::vector<uint8_t>& t) -> std::optional<int> {
                        if ((t[f] & 0x60) || t[v] == 255) return std::nullopt;
                        return static_cast<int>(std::lround(dali_utilities::DALI::arc_power_to_percent(t[v])));
                    },
                    [v, f](std::vector<uint8_t>& t, int percent) {
                        // A command, a macro or MASK chosen after the level
                        // was typed holds the entry: the level is not used.
                        if ((t[f] & 0x60) || t[v] == 255) return true;
                        t[v] = dali_utilities::DALI::percent_to_arc_power(std::clamp(percent, 0, 100));
                        return true;
                    }),
        0, std::numeric_limits<int>::max());
    // A level outside 0..100 % is taken as the nearest end; a text that is
    // no number (or none an int holds) is refused (storing it as 0 would
    // switch the lights off).
    level.unit = L"%";
    level.minimum = std::numeric_limits<int>::min() + 1;
    level.invalid_text = L"Lichtpegel: bitte einen Wert von 0 bis 100 % eingeben.";
    rows.push_back(level);
    rows.push_back(check_row(prefix + "_fade", page_text(182, L"Fade Time"),
                             entry_field(ch, f,
                                         [v, f](const std::vector<uint8_t>& t) -> std::optional<int> {
                                             if (!takes_fade(t[v], t[f])) return std::nullopt;
                                             return t[f] >> 7 & 1;
                                         },
                                         [v, f](std::vector<uint8_t>& t, int on) {
                                             if (!takes_fade(t[v], t[f])) return true;
                                             t[f] = static_cast<uint8_t>((t[f] & 0x7F) | (on ? 0x80 : 0));
                                             return true;
                                         })));
    choices fades;
    for (int i = 0; i < 16; ++i) fades.push_back({i, L"[" + std::to_wstring(i) + L"]"});
    rows.push_back(choice_row(prefix + "_fade_index", L"",
                              entry_field(ch, f,
                                          [v, f](const std::vector<uint8_t>& t) -> std::optional<int> {
                                              if (!takes_fade(t[v], t[f])) return std::nullopt;
                                              return t[f] & 0x0F;
                                          },
                                          [v, f](std::vector<uint8_t>& t, int i) {
                                              if (!takes_fade(t[v], t[f])) return true;
                                              t[f] = static_cast<uint8_t>((t[f] & 0xF0) | (i & 0x0F));
                                              return true;
                                          }),
                              fades));
    return rows;
}

}  // namespace

int macro_kind_of_choice(int code)
{
    return code > macro_base ? macro_kind_of_index(code - macro_base) : 0;
}

void offer_goto_last_active(QComboBox& combo, bool offered)
{
    const int at = combo.findData(10);
    if (!offered && at >= 0) {
        combo.removeItem(at);
    } else if (offered && at < 0) {
        // After ON AND STEP UP (code 8), where the full list has it.
        const int after = combo.findData(8);
        combo.insertItem(after < 0 ? combo.count() : after + 1, QString::fromStdWString(dali_utilities::combo_text(283 + 10)), 10);
    }
}

// A macro the device holds whose code the program does not know is shown
// as "Makro (unbekannt)", so that the channel keeps it as read: showing
// another command in its place would write that command over the device's
// button with the next store. A channel without such a macro does not list
// the entry.
void offer_unknown_macro(QComboBox& combo, bool offered)
{
    const QSignalBlocker quiet(&combo);
    const int at = combo.findData(unknown_macro);
    if (!offered && at >= 0)
        combo.removeItem(at);
    else if (offered && at < 0)
        combo.addItem(QStringLiteral("Makro (unbekannt)"), unknown_macro);
}

// Whether the channel's CmdX (form 0) or CmdY (form 1) holds such a macro.
bool holds_unknown_macro(const settings_t* copy, unsigned ch, int form)
{
    if (!copy || copy->channel_tables[ch].size() <= 7) return false;
    const std::vector<uint8_t>& t = copy->channel_tables[ch];
    if (!(t[6 + form] & 0x20)) return false;
    return (copy->raw_macro_codes[ch] & (1 << form)) || command_of(t[4 + form], t[6 + form]) == unknown_macro;
}

std::vector<control_binding> channel_rows(unsigned ch)
{
    std::vector<control_binding> rows;
    // The four destinations (entries 0..3) are the address lines of the
    // panel, a kind and a number combo each.
    choices functions;
    for (int i = 0; i < 13; ++i) functions.push_back({i, function_text(i)});
    // A function code the program does not list (13..255) shows no choice
    // and stays as read until the user picks one: writing it back as "no
    // function" would change the device's button behind the user's back.
    rows.push_back(choice_row("function", L"Funktion:", plain_entry(ch, 8), functions));
    choices power_up{{0, page_text(482, L"keine Änderung")}, {16, page_text(483, L"AUS")}};
    for (int s = 0; s < 16; ++s) {
        const std::wstring scene = L"Szene " + std::to_wstring(s);
        power_up.push_back({8 + 16 * s, page_text(380 + s, scene.c_str())});
    }
    rows.push_back(choice_row("power_up", L"Verhalten nach\nNetzwiederkehr:",
                              entry_field(ch, 10,
                                          [](const std::vector<uint8_t>& t) -> std::optional<int> {
                                              const uint8_t e = t[10];
                                              if (e & 0x08) return e & 0xF8;
                                              return e < 32 ? (e & 0xF0) : 0;
                                          },
                                          [](std::vector<uint8_t>& t, int code) {
                                              t[10] = static_cast<uint8_t>((t[10] & 0x07) | code);
                                              return true;
                                          }),
                              power_up));
    rows.push_back(number_row("power_up_delay", L"Verzögerung:",
                              entry_field(ch, 10, [](const std::vector<uint8_t>& t) -> std::optional<int> { return t[10] & 7; },
                                          [](std::vector<uint8_t>& t, int d) {
                                              t[10] = static_cast<uint8_t>((t[10] & 0xF8) | std::min(7, d));
                                              return true;
                                          }),
                              0, 7));
    // A delay above 7 s is taken as 7 s; an emptied entry is no delay. A
    // negative delay is refused with the message below: combined with the
    // power-up code in one entry it would overwrite that code's bits.
    rows.back().unit = L"[0…7sec]";
    rows.back().range_text = L"Verzögerung: bitte einen Wert von 0 bis 7 s eingeben.";
    // The leading decimal digits count; a text without them is no delay.
    rows.back().parse = [](const std::wstring& text) -> std::optional<int> {
        size_t i = 0;
        const bool negative = i < text.size() && text[i] == L'-';
        if (negative || (i < text.size() && text[i] == L'+')) ++i;
        long long v = 0;
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) v = std::min<long long>(v * 10 + (text[i] - L'0'), INT32_MAX);
        return static_cast<int>(negative ? -v : v);
    };
    rows.back().maximum = INT32_MAX;
    rows.back().empty_value = 0;
    rows.push_back(check_row("start_command", L"sending ON AND STEP UP as Start-Cmd",
                             entry_field(ch, 9,
                                         [](const std::vector<uint8_t>& t) -> std::optional<int> {
                                             if (t[8] == 9) return std::nullopt;
                                             return t[9] >> 7 & 1;
                                         },
                                         [](std::vector<uint8_t>& t, int on) {
                                             if (t[8] == 9) return false;
                                             t[9] = static_cast<uint8_t>((t[9] & 0x7F) | (on ? 0x80 : 0));
                                             return true;
                                         })));
    for (const auto& [name, label, bit] : {std::tuple{"dimming_up", L"Dimming Up", 1}, std::tuple{"dimming_down", L"Dimming Down", 0}}) {
        const int b = bit;
        rows.push_back(check_row(name, label,
                                 entry_field(ch, 9,
                                             [b](const std::vector<uint8_t>& t) -> std::optional<int> {
                                                 if (t[8] != 6) return std::nullopt;
                                                 return (t[9] >> b & 1) ? 0 : 1;
                                             },
                                             [b](std::vector<uint8_t>& t, int on) {
                                                 if (t[8] != 6) return false;
                                                 t[9] = static_cast<uint8_t>(on ? t[9] & ~(1 << b) : t[9] | (1 << b));
                                                 return true;
                                             })));
    }
    choices minutes, seconds;
    for (int m = 0; m <= 21; ++m) minutes.push_back({m, std::to_wstring(m) + L" min"});
    for (int s = 0; s < 12; ++s) seconds.push_back({s, std::to_wstring(5 * s) + L" sec"});
    rows.push_back(choice_row("staircase_minutes", L"Treppenhausautomat Abschaltverzögerung:",
                              entry_field(ch, 9,
                                          [](const std::vector<uint8_t>& t) -> std::optional<int> {
                                              if (t[8] != 9) return std::nullopt;
                                              return 5 * t[9] / 60;
                                          },
                                          [](std::vector<uint8_t>& t, int m) {
                                              if (t[8] != 9) return false;
                                              t[9] = staircase_entry(m, t[9] % 12);
                                              return true;
                                          }),
                              minutes));
    rows.push_back(choice_row("staircase_seconds", L"",
                              entry_field(ch, 9,
                                          [](const std::vector<uint8_t>& t) -> std::optional<int> {
                                              if (t[8] != 9) return std::nullopt;
                                              return t[9] % 12;
                                          },
                                          [](std::vector<uint8_t>& t, int s) {
                                              if (t[8] != 9) return false;
                                              t[9] = staircase_entry(t[9] / 12, s);
                                              return true;
                                          }),
                              seconds));
    for (control_binding& r : command_rows(ch, "cmdx", 4, 6, L"Cmd X  (ON Cmd)")) rows.push_back(std::move(r));
    for (control_binding& r : command_rows(ch, "cmdy", 5, 7, L"Cmd Y  (OFF Cmd)")) rows.push_back(std::move(r));
    return rows;
}

uint8_t staircase_entry(int minutes, int seconds_index)
{
    return static_cast<uint8_t>(std::clamp(minutes * 12 + seconds_index, 0, 255));
}

std::vector<control_binding> general_rows()
{
    auto field = [](auto get, auto set) -> settings_field {
        return {[get](BaseDeviceSettings& s) -> std::optional<int> {
                    settings_t* r = receiver(s);
                    return r ? get(*r) : std::nullopt;
                },
                [set](BaseDeviceSettings& s, int v) {
                    settings_t* r = receiver(s);
                    return r && set(*r, v);
                }};
    };
    choices addresses, events;
    for (int a = 0; a < 64; ++a) {
        addresses.push_back({a, L"(A" + std::to_wstring(a) + L")"});
        events.push_back({a, L"(eA" + std::to_wstring(a) + L")"});
    }
    return {
        choice_row("master_address", L"DALI-Adresse:",
                   field([](settings_t& r) -> std::optional<int> {
                             if (!r.validity.test(master_access_bit) || r.master_address > 63) return std::nullopt;
                             return r.master_address;
                         },
                         [](settings_t& r, int v) {
                             r.master_address = static_cast<uint8_t>(v);
                             return true;
                         }),
                   addresses),
        choice_row("event_destination", L"Destination Address\n(default own address)",
                   field([](settings_t& r) -> std::optional<int> { return r.event_destination & 0x3F; },
                         [](settings_t& r, int v) {
                             r.event_destination = static_cast<uint8_t>(v);
                             return true;
                         }),
                   events),
    };
}

std::vector<std::wstring> tab_captions(unsigned channels, std::optional<uint8_t> variant)
{
    std::vector<std::wstring> out{page_text(371, L"Allgemein")};
    const std::wstring pattern =
        variant == std::optional<uint8_t>(5) ? page_text(372, L"Eingang %d") : page_text(237, L"Taste %d");
    for (unsigned c = 1; c <= channels; ++c) {
        std::wstring caption = pattern;
        if (const size_t at = caption.find(L"%d"); at != std::wstring::npos) caption.replace(at, 2, std::to_wstring(c));
        out.push_back(std::move(caption));
    }
    return out;
}

std::optional<uint16_t> parse_pairing_number(const std::wstring& text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    const unsigned long n = std::stoul(text);
    const unsigned lo = n & 0xFF, hi = n >> 8 & 0xFF;
    if (n < 1 || n > 0xFFFE || lo < 1 || lo > 254 || hi < 1 || hi > 254) return std::nullopt;
    return static_cast<uint16_t>(n);
}

std::wstring kind_text(uint8_t type)
{
    switch (type) {
    case switch_4: return page_text(442, L"Zephal Switch");
    case zr_4: return page_text(514, L"Zephal ZR");
    case remote_12: return page_text(443, L"Zephal Remote");
    default: return L"-";
    }
}

std::wstring shown_name(const std::wstring& name, int variant)
{
    const std::wstring receiver = page_text(437, L"Zephal Receiver");
    // A name stored in a network file may be the built-in text or the
    // string table's: both count as the default names.
    const bool default_name = name == L"Zephal Receiver" || name == receiver;
    if (variant == switch_4 || variant == zr_4 || variant == remote_12) return default_name ? kind_text(static_cast<uint8_t>(variant)) : name;
    return ZephalReceiverProperties::restore_default_name(name);
}

}  // namespace zephal_receiver

using namespace zephal_receiver;

// ---- the page ----

std::wstring ZephalReceiverProperties::restore_default_name(const std::wstring& name)
{
    bool kind_name = name == L"Zephal Switch" || name == L"Zephal Remote" || name == L"Zephal ZR";
    for (uint8_t t : {switch_4, zr_4, remote_12}) kind_name = kind_name || name == kind_text(t);
    return kind_name ? page_text(437, L"Zephal Receiver") : name;
}

ZephalReceiverProperties::ZephalReceiverProperties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("zephal_receiver_page");
    ask = [](const std::wstring& text, unsigned type) { return app_message_box(text, type); };
    // The framework's picture of the device page stands where the picture
    // placeholder would, resizing with it, and the information header keeps
    // the place it has on every device page. Only the buttons' regions
    // answer a click (ids 0..11).
    QObject::connect(device_picture(), &CPictureCtrl::notify, this, [this](std::uint32_t, std::uint32_t code) {
        if (code < channels) on_picture_region_clicked(static_cast<int>(code));
    });
    settle = [this](std::chrono::milliseconds wait) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device || wait.count() <= 0) return;
        run_bus_action_with_progress(this, L"Factory configuration…", bus_action::on(*device, "Receiver preset settling"),
                                     [wait](bus_action_progress& progress) {
                                         const auto end = std::chrono::steady_clock::now() + wait;
                                         while (std::chrono::steady_clock::now() < end && !progress.stop_token().stop_requested())
                                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     });
    };
}

settings_t& ZephalReceiverProperties::get_receiver_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<settings_t*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

bool ZephalReceiverProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    channels_shown_ = -1;
    shown_channel_ = -1;
    set_tabs({});
    // The framework reads the device when it is selected and the general
    // tab's load fills its address lists, so activation asks the receiver
    // nothing a second time.
    const bool bound = CommonDeviceMainPage::activate(id, std::move(held));
    // Firmware 2.0 is the newest of the receivers.
    static const uint32_t newest = 0x0200;
    if (info_header) info_header->set_latest_firmware_version(&newest);
    rebuild_tabs();
    refresh_page();
    show_pictures();
    return bound;
}

void ZephalReceiverProperties::rebuild_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* s = device ? dynamic_cast<settings_t*>(device->settings.get()) : nullptr;
    unsigned n = 0;
    if (s) n = std::min<unsigned>(get_channel_count(*s, features_of(receiver_version(*device)), variant_of(*device)), channels);
    const std::vector<std::wstring> captions = tab_captions(n, device ? variant_of(*device) : std::nullopt);
    if (static_cast<int>(n) == channels_shown_) {
        // Same channels, other kind (four buttons and four inputs): the
        // captions follow the variant, the panels and the selection stay.
        for (int i = 0; i < tab_bar()->count() && i < static_cast<int>(captions.size()); ++i)
            tab_bar()->setTabText(i, QString::fromStdWString(captions[static_cast<size_t>(i)]));
        return;
    }
    const int shown = current_channel();
    channels_shown_ = static_cast<int>(n);
    std::vector<tab_entry> tabs;
    for (size_t i = 0; i < captions.size(); ++i)
        tabs.push_back({captions[i], i == 0 ? panel_id::general : panel_id::first_channel + static_cast<int>(i) - 1});
    set_tabs(tabs);
    select_channel(shown < static_cast<int>(n) ? shown : -1);
}

std::vector<std::wstring> ZephalReceiverProperties::tab_texts() const
{
    std::vector<std::wstring> out;
    for (int i = 0; i < tab_bar()->count(); ++i) out.push_back(tab_bar()->tabText(i).toStdWString());
    return out;
}

int ZephalReceiverProperties::current_channel() const
{
    const int id = get_current_panel_id();
    return id >= panel_id::first_channel && id < panel_id::first_channel + static_cast<int>(channels) ? id - panel_id::first_channel : -1;
}

void ZephalReceiverProperties::select_channel(int channel)
{
    const int index = channel + 1;
    if (index >= 0 && index < tab_bar()->count()) tab_bar()->setCurrentIndex(index);
}

void ZephalReceiverProperties::show_pictures()
{
    CPictureCtrl* picture = device_picture();
    picture->remove_all_pictures();
    const std::shared_ptr<CDALIDevice> device = get_device();
    const auto* s = device ? dynamic_cast<settings_t*>(device->settings.get()) : nullptr;
    if (!s) {
        picture->update();
        return;
    }
    const receiver_features f = features_of(receiver_version(*device));
    int variant = variant_of(*device).value_or(0);
    if (f.paired_list) variant = get_paired_variant(*s);
    std::vector<shared_picture> pictures;
    std::vector<click_region> regions;
    if (const kind_picture* kind = variant >= 0 && variant <= 255 ? kind_picture_of(static_cast<uint8_t>(variant)) : nullptr) {
        pictures.push_back(kind_image(*kind, -1));
        for (size_t b = 0; b < kind->buttons.size(); ++b) pictures.push_back(kind_image(*kind, static_cast<int>(b)));
        regions = kind->regions;
    } else if (variant == 99) {
        const std::vector<uint8_t> kinds = paired_kinds(*s);
        const auto add = [&](QImage image) {
            shared_picture p;
            p.image = share_image(std::move(image));
            p.key = sha1_digest("zephal receiver composed picture");
            p.key.add_value(static_cast<int32_t>(pictures.size()));
            for (uint8_t k : kinds) p.key.add_value(static_cast<int32_t>(k));
            pictures.push_back(std::move(p));
        };
        add(compose_paired_picture(kinds, -1, &regions));
        const unsigned n = std::min<unsigned>(get_channel_count(*s, f, variant_of(*device)), channels);
        for (unsigned c = 0; c < n; ++c) add(compose_paired_picture(kinds, static_cast<int>(c), nullptr));
    }
    if (pictures.empty() || !pictures.front().has_image()) {
        picture->update();
        return;
    }
    picture->set_shared_picture_and_fit(pictures.front(), false, 0);
    for (size_t i = 1; i < pictures.size(); ++i) picture->add_shared_picture(pictures[i]);
    if (!regions.empty()) picture->add_regions(regions.data(), static_cast<int>(regions.size()));
    show_tab_picture();
}

void ZephalReceiverProperties::show_tab_picture()
{
    CPictureCtrl* picture = device_picture();
    const int index = current_channel() + 1;
    if (index < 0 || index >= picture->picture_count()) return;
    picture->show_picture(index);
    picture->rescale_current_picture(false);
}

void ZephalReceiverProperties::on_picture_region_clicked(int region)
{
    if (region < 0 || region + 1 >= tab_bar()->count()) return;
    if (is_modified()) {
        const int answer = ask(L"Do you want to apply your changes ?", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) {
            writing_channel_ = shown_channel_;
            const bool written = on_write();
            writing_channel_.reset();
            if (!written) return;
        } else {
            if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
            clear_modified_flags();
        }
    }
    // A new tab reads through the tab change; the tab already shown is read here.
    const bool same_tab = current_channel() == region;
    select_channel(region);
    show_tab_picture();
    if (same_tab) reread_device();
}

void ZephalReceiverProperties::on_read_finished() { show_device(); }

void ZephalReceiverProperties::disable_controls()
{
    CommonDeviceMainPage::disable_controls();
    if (info_header) info_header->show_read_only();
}

void ZephalReceiverProperties::show_device()
{
    rebuild_tabs();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->settings) return;
    const auto* s = dynamic_cast<settings_t*>(device->settings.get());
    if (!s) return;
    int variant = variant_of(*device).value_or(0);
    if (features_of(receiver_version(*device)).paired_list) variant = get_paired_variant(*s);
    device->name = shown_name(device->name, variant);
    // The tree item shows what the read found (name, firmware, presence),
    // not only a changed name.
    update_tree_item_texts();
    show_pictures();
}

bool ZephalReceiverProperties::on_tab_changing()
{
    if (tab_change_answered_ || !is_modified()) return true;
    const int answer = ask(L"Do you want to apply your changes?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        // The tab bar shows the new tab already: the write is the old one's.
        writing_channel_ = shown_channel_;
        const bool written = on_write();
        writing_channel_.reset();
        return written;
    }
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    clear_modified_flags();
    return true;
}

void ZephalReceiverProperties::create_tab_subpages() { on_tab_changed(); }

void ZephalReceiverProperties::on_tab_changed()
{
    if (!on_tab_changing()) {
        // Cancel (or a write that failed, told already): the old tab stays.
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(shown_channel_ + 1);
        return;
    }
    tab_change_answered_ = true;
    show_active_subpage();
    tab_change_answered_ = false;
    const int channel = current_channel();
    shown_channel_ = channel;
    show_tab_picture();
    reread_device();
}

void ZephalReceiverProperties::reread_device()
{
    // Changes of the tab left were applied or dropped before the switch, so
    // what the device holds replaces nothing unsaved. An offline page has no
    // receiver to ask. The refresh clears the modified marks and sets the
    // view's buttons, so no notice to the page itself is needed.
    if (reading_for_tab_ || is_offline() || !get_device()) return;
    reading_for_tab_ = true;
    read_device();
    if (!closing() && (operation_result != 0 || refresh_after_failed_read())) refresh_page();
    reading_for_tab_ = false;
}

void ZephalReceiverProperties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (auto* s = dynamic_cast<settings_t*>(device->settings.get())) fill_read_skipped_defaults(*device, *s);
}

bool ZephalReceiverProperties::is_device_read_required()
{
    if (BaseDevicePage::is_device_read_required()) return true;
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* s = device ? dynamic_cast<settings_t*>(device->settings.get()) : nullptr;
    if (!s) return true;
    const bool general = s->validity.test(master_access_bit) && s->validity.test(paired_bit);
    const int channel = current_channel();
    if (batch_read_active) {
        const unsigned n = get_channel_count(*s, features_of(receiver_version(*device)), variant_of(*device));
        for (unsigned c = 0; c < n && c < channels; ++c)
            if (!s->validity.test(first_channel_bit + c)) return true;
        return !general;
    }
    if (channel >= 0) return !s->validity.test(first_channel_bit + static_cast<unsigned>(channel));
    return !general;
}

int ZephalReceiverProperties::do_read_device()
{
    settings_t& s = get_receiver_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    set_progress_steps(5);
    if (BaseDevicePage::do_read_device() == 0) return 0;
    progress_tracker_scope tracker(*device, this);
    if (!read_identity(*device, s)) return 0;
    const receiver_features f = features_of(receiver_version(*device));
    std::wstring status;
    if (batch_read_active) {
        // A failed general read fails the read, but the channels are read all
        // the same.
        const bool general = read_general_settings(*device, s);
        const unsigned n = get_channel_count(s, f, variant_of(*device));
        for (unsigned c = 0; c < n && c < channels; ++c) {
            if (!read_channel(*device, s, c, status)) {
                set_status_text(status);
                return 0;
            }
            mirror_gateway(c);
        }
        return general ? 1 : 0;
    }
    const int channel = io_channel_;
    if (channel >= 0) {
        const bool ok = read_channel(*device, s, static_cast<unsigned>(channel), status);
        set_status_text(status);
        if (ok) mirror_gateway(static_cast<unsigned>(channel));
        return ok ? 1 : 0;
    }
    return read_general_settings(*device, s) ? 1 : 0;
}

void ZephalReceiverProperties::write_device()
{
    readdress_confirmed_ = false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* copy = device ? dynamic_cast<settings_t*>(get_device_settings(*device)) : nullptr;
    auto* held = device ? dynamic_cast<settings_t*>(device->settings.get()) : nullptr;
    if (copy && held && writing_channel_.value_or(current_channel()) < 0 && copy->master_access_enabled && !is_offline() &&
        (copy->master_address != held->master_address || !held->master_access_enabled)) {
        // The receiver answers DALI commands at the master address from now
        // on. A free address is taken without a question. Where another
        // device of the network already holds it the user is asked first:
        // two devices on one short address would answer together and
        // corrupt the bus, so the other device is moved to a free address,
        // a device the user did not choose.
        const std::shared_ptr<CDALINetwork> net = get_network();
        const bool taken =
            net && net->get_next_free_short_address(device_class::control_gear, copy->master_address) != copy->master_address;
        if (!taken) {
            readdress_confirmed_ = true;
        } else {
            const std::wstring text = L"The receiver takes the DALI address A" + std::to_wstring(copy->master_address) +
                                      L" for DALI master access. A device of the network already uses this address."
                                      L"\nContinue?";
            readdress_confirmed_ = ask(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
        }
        if (!readdress_confirmed_) {
            // Nothing is written: the edits stay for another try.
            operation_result = 0;
            return;
        }
    }
    io_channel_ = writing_channel_.value_or(current_channel());
    CommonDeviceMainPage::write_device();
}

void ZephalReceiverProperties::mirror_gateway(unsigned channel)
{
    // Below a gateway that offers crossline operation the channel's slot
    // and trigger entry are read into the gateway's cache; a gateway that
    // does not answer leaves the receiver's read as it is.
    if (!crossline_offered()) return;
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    auto* cache = gateway ? dynamic_cast<DALIHollinSettings*>(gateway->settings.get()) : nullptr;
    if (!cache) return;
    const gateway_registers registers = gateway_access ? gateway_access(*gateway) : registers_of(*gateway);
    mirror_crossline_slot(registers, *cache, slot_of(channel));
}

std::shared_ptr<CDALINetwork> ZephalReceiverProperties::line_gateway() const
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    if (!network || network->get_node_kind() != node_kind::gateway_line) return nullptr;
    return find_parent_gateway();
}

bool ZephalReceiverProperties::crossline_offered() const
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    const auto* hollin = dynamic_cast<const DALIHollin*>(gateway.get());
    return hollin && hollin->article_lacks_b_suffix();
}

crossline_slot ZephalReceiverProperties::slot_of(unsigned channel) const
{
    // Keyed as the gateway's own slot reads key them: a gateway line's index
    // is its line bit, so the line-address code is that key.
    if (!get_device() || !get_network()) return {};
    return {static_cast<uint32_t>(compose_line_address_code(static_cast<int>(channel)))};
}

void ZephalReceiverProperties::read_device()
{
    io_channel_ = current_channel();
    CommonDeviceMainPage::read_device();
}

int ZephalReceiverProperties::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // A channel write needs the network as well, before any frame.
    if (!device || (io_channel_ >= 0 && !get_network())) {
        set_status_text(save_failed_text());
        return 0;
    }
    auto* copy = dynamic_cast<settings_t*>(get_device_settings(*device));
    settings_t& held = get_receiver_settings();
    if (!copy) return 0;
    progress_tracker_scope tracker(*device, this);
    std::wstring status;
    const int channel = io_channel_;
    // Below a multi-line gateway the channel's gateway slot follows its
    // operation; the gateway node is held for the whole write.
    const std::shared_ptr<CDALINetwork> gateway = channel >= 0 ? line_gateway() : nullptr;
    crossline_write crossline;
    if (gateway) {
        const crossline_choice& chosen = crossline_.at(static_cast<size_t>(channel));
        crossline.on = chosen.on;
        crossline.lines = chosen.lines;
        crossline.address = chosen.address;
        crossline.cache = dynamic_cast<DALIHollinSettings*>(gateway->settings.get());
        crossline.slot = slot_of(static_cast<unsigned>(channel));
        crossline.registers = gateway_access ? gateway_access(*gateway) : registers_of(*gateway);
    }
    const bool ok = channel >= 0 ? write_channel(*device, *copy, static_cast<unsigned>(channel), status, gateway ? &crossline : nullptr)
                                 : write_general_settings(*device, *copy, held, readdress_confirmed_, status);
    if (!status.empty()) set_status_text(status);
    return ok ? 1 : 0;
}

namespace {

bool send_checked(CDALIDevice& d, const base_dali_frame& f)
{
    try {
        d.send_frame_with_retries(f, 1);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

// INITIALISE for this receiver alone, TERMINATE on every way out.
class initialise_scope {
public:
    explicit initialise_scope(CDALIDevice& d) : device_(d)
    {
        // INITIALISE with this receiver's address, so that no other gear of
        // the bus enters initialisation (why: initialise_one_gear). The frame
        // is marked send-twice, so this one send puts the pair the receiver
        // needs on the wire.
        ok_ = send_checked(d, addressing_frames::initialise_one_gear(d.short_address));
    }
    ~initialise_scope()
    {
        try {
            device_.send_frame(dali16_bit_frame(0xA1, 0x00, false));
        } catch (...) {
        }
    }
    bool ok() const { return ok_; }

private:
    CDALIDevice& device_;
    bool ok_ = false;
};

bool send_pairing(CDALIDevice& d, uint8_t opcode, uint8_t type, uint16_t number)
{
    for (uint8_t value : {type, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)}) {
        dali25_bit_frame f(0xFB, 0xFB, opcode, false);
        f.dtr = value;
        try {
            d.send_frame_with_retries(f, 1);
        } catch (const DCException&) {
            return false;
        }
    }
    return true;
}

// The receiver's frames go to its short address; without one they would go
// out as broadcasts to every device of the line: the user is told instead.
bool addressed_or_told(const CDALIDevice& d, const std::function<int(const std::wstring&, unsigned)>& ask)
{
    if (d.short_address <= 63) return true;
    ask(L"The receiver has no short address.", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

bool ZephalReceiverProperties::add_pairing(uint8_t type, uint16_t number)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    if (is_offline()) {
        // Nothing to read back offline: the pair is shown at once, with the
        // tabs and pictures it brings.
        get_receiver_settings().add_pairing({number, type});
        rebuild_tabs();
        refresh_page();
        show_pictures();
        return true;
    }
    if (!addressed_or_told(*device, ask)) return false;
    bool ok = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Pairing…", bus_action::on(*device, "Receiver pairing"), [&](bus_action_progress&) {
            initialise_scope init(*device);
            ok = init.ok() && send_pairing(*device, opcode::add_pairing, type, number);
        });
    bus_command(page_command::read);
    return end == bus_action_end::done && ok;
}

bool ZephalReceiverProperties::delete_pairings(const std::vector<std::pair<uint8_t, uint16_t>>& pairs)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || pairs.empty()) return false;
    if (is_offline()) {
        settings_t& s = get_receiver_settings();
        for (const auto& [type, number] : pairs) {
            const auto it = std::find_if(s.paired_devices.begin(), s.paired_devices.end(),
                                         [n = number](const zephal_paired_device& d) { return d.pairing_number == n; });
            if (it != s.paired_devices.end()) s.paired_devices.erase(it);
        }
        rebuild_tabs();
        refresh_page();
        show_pictures();
        return true;
    }
    if (!addressed_or_told(*device, ask)) return false;
    bool ok = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Unpairing…", bus_action::on(*device, "Receiver unpairing"), [&](bus_action_progress& progress) {
            initialise_scope init(*device);
            ok = init.ok();
            for (const auto& [type, number] : pairs) {
                if (!ok || progress.stop_token().stop_requested()) break;
                ok = send_pairing(*device, opcode::delete_pairing, type, number);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    bus_command(page_command::read);
    return end == bus_action_end::done && ok;
}

FactoryConfig ZephalReceiverProperties::presets() const
{
    FactoryConfig out;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::optional<uint8_t> variant = device ? variant_of(*device) : std::nullopt;
    if (variant != std::optional<uint8_t>(4) && variant != std::optional<uint8_t>(5) && variant != std::optional<uint8_t>(12) &&
        variant != std::optional<uint8_t>(99))
        return out;
    out.add_preset(L"Preset 1: Factory Default", L"Switch/Dim");
    if (variant != std::optional<uint8_t>(5)) out.add_preset(L"Preset 2", L"Switch/Dim/Tc");
    return out;
}

std::vector<std::wstring> ZephalReceiverProperties::preset_names() const
{
    const FactoryConfig offered = presets();
    std::vector<std::wstring> out;
    for (size_t i = 0; i < offered.count(); ++i) out.push_back(offered.name_at(i));
    return out;
}

bool ZephalReceiverProperties::presets_offered() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline() || receiver_version(*device) == 0 || !variant_of(*device)) return false;
    return features_of(receiver_version(*device)).presets && presets().count() > 0;
}

int ZephalReceiverProperties::on_query_commands() const
{
    return CommonDeviceMainPage::button_mask() | (presets_offered() ? 4 : 0);
}

void ZephalReceiverProperties::bus_command(int command)
{
    if (command == page_command::apply) {
        on_write();
        return;
    }
    if (command != ::bus_command::presets) {
        CommonDeviceMainPage::bus_command(command);
        return;
    }
    on_set_presets();
}

void ZephalReceiverProperties::on_set_presets()
{
    if (!presets_offered()) return;
    FactoryConfigurationSelectDialog dialog(this);
    dialog.set_presets(presets());
    if (dialog.DoModal() != QDialog::Accepted) return;
    const int chosen = dialog.get_selected_index();
    if (chosen >= 0 && chosen < static_cast<int>(presets().count())) activate_preset(chosen);
}

bool ZephalReceiverProperties::activate_preset(int p)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || p < 0 || p >= static_cast<int>(preset_names().size()) || is_offline()) return false;
    if (!addressed_or_told(*device, ask)) return false;
    // On a line of a multi-line gateway the preset ends every crossline
    // operation of the receiver: its sixteen slots in the gateway are freed.
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    gateway_registers registers;
    DALIHollinSettings* cache = nullptr;
    std::array<crossline_slot, 16> receiver_slots{};
    if (gateway) {
        registers = gateway_access ? gateway_access(*gateway) : registers_of(*gateway);
        cache = dynamic_cast<DALIHollinSettings*>(gateway->settings.get());
        for (unsigned k = 0; k < receiver_slots.size(); ++k) receiver_slots[k] = slot_of(k);
    }
    std::optional<uint8_t> answer;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Factory configuration…", bus_action::on(*device, "Receiver factory configuration"),
        [&](bus_action_progress&) {
            if (gateway && registers.write_slot)
                for (const crossline_slot& slot : receiver_slots)
                    if (registers.write_slot(slot.index(), free_slot, slot.unit()) && cache)
                        cache->ctrl_device_slots.erase(slot.code);
            initialise_scope init(*device);
            if (!init.ok()) return;
            dali25_bit_frame choose(0xFB, 0xFB, 0xFA, false);
            choose.dtr = static_cast<uint8_t>(p + 1);
            for (int i = 0; i < 2; ++i)
                if (!send_checked(*device, choose)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const int r = device->send_frame(dali25_bit_frame(0xFB, 0xFB, 0xFB, true));
            if (r >= 0 && r <= 255) answer = static_cast<uint8_t>(r);
        });
    if (end == bus_action_end::cancelled || end == bus_action_end::busy) return false;
    const bool ok = answer && (*answer & 7) == p + 1;
    if (ok) {
        const auto shown_at = std::chrono::steady_clock::now();
        ask(L"Factory configuration activated successfully.", MB_OK | MB_ICONINFORMATION);
        // The receiver needs four seconds after the preset; the time the
        // message was open counts, and only what is left of the four
        // seconds is waited (a pause as long as the box was open would make
        // the quickest OK wait least, with the receiver not yet ready).
        const auto open = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown_at);
        settle(std::max(std::chrono::milliseconds(0), std::chrono::milliseconds(4000) - open));
    } else {
        ask(page_text(467, L"Error activating factory configuration."), MB_OK | MB_ICONERROR);
    }
    bus_command(page_command::read);
    return ok;
}

std::optional<int> ZephalReceiverProperties::search_master_address(int after)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!device || !net || is_offline()) return std::nullopt;
    std::optional<int> found;
    run_bus_action_with_progress(this, L"Search…", bus_action::on(*device, "Receiver master address search"),
                                 [&](bus_action_progress& progress) {
                                     int start = after < 0 ? 1 : after >= 63 ? 0 : after + 1;
                                     std::optional<int> tried;
                                     while (!progress.stop_token().stop_requested()) {
                                         const int a = start <= 63 ? net->get_next_free_short_address(device_class::control_gear, start) : -1;
                                         if (a < 0 || a > 63) {
                                             // Past 63 the last address tried stays chosen;
                                             // with none free in the model, none is.
                                             found = tried;
                                             return;
                                         }
                                         tried = a;
                                         const int r = device->send_frame(
                                             dali16_bit_frame(static_cast<uint8_t>(2 * a + 1), 0x91, true));
                                         if (r == -2) {
                                             found = a;
                                             return;
                                         }
                                         if (r < -2) return;  // the bus failed: no guess
                                         start = a + 1;
                                     }
                                 });
    return found;
}

namespace {

// Gives the named controls below root their dialog ids.
void set_dialog_ids(QWidget* root, std::initializer_list<std::pair<const char*, int>> ids)
{
    for (const auto& [name, id] : ids)
        if (QWidget* w = root->findChild<QWidget*>(QString::fromUtf8(name))) w->setProperty("dlg_item_id", id);
}

}  // namespace

// ---- the pairing dialog ----

ZephalPairingDialog::ZephalPairingDialog(QWidget* parent) : QDialog(parent)
{
    apply_dialog_template(this, {327, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Device Pairing"));
    ask = [](const std::wstring& text, unsigned type) { return app_message_box(text, type); };
    auto* grid = new QVBoxLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Paired device type:"), this));
    types_ = new QComboBox(this);
    types_->setObjectName("pairing_type");
    for (uint8_t t : {switch_4, zr_4, remote_12}) types_->addItem(QString::fromStdWString(kind_text(t)), t);
    types_->setCurrentIndex(-1);
    grid->addWidget(types_);
    grid->addWidget(new QLabel(QStringLiteral("Pairing Number:"), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName("pairing_number");
    grid->addWidget(edit_);
    // Placeholder 1898: the kind chosen, centred upright in its box.
    picture_ = new CPictureCtrl(this);
    picture_->setObjectName("pairing_picture");
    picture_->setFixedSize(140, 140);
    grid->addWidget(picture_, 0, Qt::AlignHCenter);
    QObject::connect(types_, &QComboBox::currentIndexChanged, this, [this] { on_type_changed(); });
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName("pairing_add");
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("pairing_cancel");
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    grid->addLayout(buttons);
    set_dialog_ids(this, {{"pairing_type", 1944}, {"pairing_number", 1565}, {"pairing_picture", 1898},
                          {"pairing_add", 1588}, {"pairing_cancel", 2}});
    QObject::connect(add, &QPushButton::clicked, this, [this] { on_add(); });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ZephalPairingDialog::on_type_changed()
{
    if (types_->currentIndex() < 0) return;
    const kind_picture* kind = kind_picture_of(static_cast<uint8_t>(types_->currentData().toInt()));
    if (kind) picture_->set_picture_and_fit(kind->picture, true);
}

void ZephalPairingDialog::on_add()
{
    if (types_->currentIndex() < 0) {
        ask(page_text(758, L"Please select the pairing Device Type."), MB_OK | MB_ICONERROR);
        return;
    }
    const std::optional<uint16_t> n = parse_pairing_number(edit_->text().trimmed().toStdWString());
    if (!n) {
        ask(page_text(759, L"The pairing Number is incorrect."), MB_OK | MB_ICONERROR);
        return;
    }
    type_ = static_cast<uint8_t>(types_->currentData().toInt());
    number_ = *n;
    accept();
}

// ---- the general panel ----

namespace {

// Checks or clears a radio button; clearing one of an exclusive group needs
// the group's exclusivity off for a moment.
void set_radio(QRadioButton* r, bool on)
{
    const bool exclusive = r->autoExclusive();
    r->setAutoExclusive(false);
    r->setChecked(on);
    r->setAutoExclusive(exclusive);
}

// The panel's row control `name` (with `part`, its "_label" or "_unit")
// taken out of the panel's plain grid, for an arrangement of the panel's own.
QWidget* take_from_grid(binding_panel& panel, QWidget* box, QGridLayout* grid, const std::string& name,
                        const char* part = nullptr)
{
    QWidget* w = part ? box->findChild<QWidget*>(QString::fromStdString(name + part), Qt::FindDirectChildrenOnly)
                      : panel.control(name);
    if (w) grid->removeWidget(w);
    return w;
}

}  // namespace

ZephalReceiverGeneralPage::ZephalReceiverGeneralPage(ZephalReceiverProperties* page, QWidget* parent)
    : binding_panel(page, parent, L"Allgemein", general_rows()), page_(page)
{
    setObjectName("zephal_receiver_general");
    // The two address rows leave the panel's plain grid for their groups.
    QWidget* box = control("master_address")->parentWidget();
    auto* grid = static_cast<QGridLayout*>(box->layout());
    auto take = [&](const std::string& name, const char* part = nullptr) {
        return take_from_grid(*this, box, grid, name, part);
    };
    auto* arrangement = new QVBoxLayout;
    grid->addLayout(arrangement, 0, 0, 1, -1);

    // "Module Access Mode": the three modes, the event destination below.
    module_group_ = new QGroupBox(QStringLiteral("Module Access Mode"), box);
    module_group_->setObjectName("module_access_group");
    auto* module = new QGridLayout(module_group_);
    mode_master_ = new QRadioButton(QStringLiteral("Master Mode"), module_group_);
    mode_master_->setObjectName("mode_master");
    mode_event_ = new QRadioButton(QStringLiteral("Event Message Mode"), module_group_);
    mode_event_->setObjectName("mode_event");
    mode_slave_ = new QRadioButton(QStringLiteral("Slave Mode"), module_group_);
    mode_slave_->setObjectName("mode_slave");
    module->addWidget(mode_master_, 0, 0, 1, 2);
    module->addWidget(mode_event_, 1, 0, 1, 2);
    module->addWidget(mode_slave_, 2, 0, 1, 2);
    event_label_ = take("event_destination", "_label");
    module->addWidget(event_label_, 3, 0);
    module->addWidget(take("event_destination"), 3, 1);
    arrangement->addWidget(module_group_);

    // "DALI Master Access": on or off, and the address the receiver takes.
    master_group_ = new QGroupBox(QStringLiteral("DALI Master Access"), box);
    master_group_->setObjectName("master_access_group");
    auto* master = new QGridLayout(master_group_);
    master_enable_ = new QRadioButton(QStringLiteral("Enable"), master_group_);
    master_enable_->setObjectName("master_enable");
    master_disable_ = new QRadioButton(QStringLiteral("Disable"), master_group_);
    master_disable_->setObjectName("master_disable");
    master->addWidget(master_enable_, 0, 0);
    master->addWidget(master_disable_, 0, 1);
    address_label_ = take("master_address", "_label");
    master->addWidget(address_label_, 1, 0);
    master->addWidget(take("master_address"), 1, 1);
    search_ = new QPushButton(QStringLiteral("Search"), master_group_);
    search_->setObjectName("search_master_address");
    master->addWidget(search_, 1, 2);
    arrangement->addWidget(master_group_);

    // "Pairing": the paired transmitters.
    pairing_group_ = new QGroupBox(QStringLiteral("Pairing"), box);
    pairing_group_->setObjectName("pairing_group");
    auto* column = new QVBoxLayout(pairing_group_);
    auto* head = new QHBoxLayout;
    paired_label_ = new QLabel(QStringLiteral("Paired devices:"), pairing_group_);
    paired_label_->setObjectName("paired_label");
    head->addWidget(paired_label_);
    count_ = new QLabel(QStringLiteral("0"), pairing_group_);
    count_->setObjectName("paired_count");
    head->addWidget(count_);
    head->addStretch();
    column->addLayout(head);
    list_ = new QTreeWidget(pairing_group_);
    list_->setObjectName("paired_devices");
    list_->setHeaderLabels({QStringLiteral("Device Type"), QStringLiteral("Pair N")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // "Device Type" takes 0.57 of the list's width and "Pair N" 0.30, again
    // whenever the list changes its width.
    list_->header()->setStretchLastSection(false);
    list_->header()->setMinimumSectionSize(1);
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("Add new..."), pairing_group_);
    add_->setObjectName("add_pairing");
    remove_ = new QPushButton(QStringLiteral("Delete"), pairing_group_);
    remove_->setObjectName("delete_pairing");
    buttons->addStretch();
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    column->addLayout(buttons);
    arrangement->addWidget(pairing_group_);
    arrangement->addStretch(1);
    set_dialog_ids(this, {{"module_access_group", 1507}, {"mode_master", 1497}, {"mode_event", 1498}, {"mode_slave", 1499},
                          {"event_destination_label", 1502}, {"event_destination", 1500}, {"master_access_group", 1506},
                          {"master_enable", 1503}, {"master_disable", 1504}, {"master_address_label", 1218},
                          {"master_address", 1496}, {"search_master_address", 1501}, {"pairing_group", 1617},
                          {"paired_label", 1946}, {"paired_count", 1948}, {"paired_devices", 1947}, {"add_pairing", 1939},
                          {"delete_pairing", 1670}});
    size_pairing_columns();

    for (QRadioButton* r : {master_enable_, master_disable_})
        QObject::connect(r, &QRadioButton::clicked, this, [this] {
            follow_master_access();
            notify_modified();
        });
    // A mode click is an edit like any other: the page is marked modified so
    // that leaving it asks before the chosen mode is dropped.
    for (QRadioButton* r : {mode_master_, mode_event_, mode_slave_})
        QObject::connect(r, &QRadioButton::clicked, this, [this] {
            follow_mode();
            notify_modified();
        });
    QObject::connect(search_, &QPushButton::clicked, this, [this] {
        auto* combo = static_cast<QComboBox*>(control("master_address"));
        const std::optional<int> a = page_->search_master_address(combo->currentIndex() < 0 ? -1 : combo->currentData().toInt());
        combo->setCurrentIndex(a ? combo->findData(*a) : -1);
        if (a) emit combo->activated(combo->currentIndex());
    });
    QObject::connect(add_, &QPushButton::clicked, this, [this] {
        ZephalPairingDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted) page_->add_pairing(dialog.type(), dialog.number());
    });
    QObject::connect(remove_, &QPushButton::clicked, this, [this] {
        std::vector<std::pair<uint8_t, uint16_t>> pairs;
        for (QTreeWidgetItem* item : list_->selectedItems()) {
            const uint32_t data = item->data(0, Qt::UserRole).toUInt();
            pairs.push_back({static_cast<uint8_t>(data & 0xFF), static_cast<uint16_t>(data >> 16)});
        }
        if (!pairs.empty()) page_->delete_pairings(pairs);
    });
}

bool ZephalReceiverGeneralPage::eventFilter(QObject* watched, QEvent* event)
{
    if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) size_pairing_columns();
    return binding_panel::eventFilter(watched, event);
}

void ZephalReceiverGeneralPage::size_pairing_columns()
{
    const int width = list_->viewport()->width();
    list_->setColumnWidth(0, static_cast<int>(std::lround(0.57 * width)));
    list_->setColumnWidth(1, static_cast<int>(std::lround(0.30 * width)));
}

void ZephalReceiverGeneralPage::fill_address_combos()
{
    // The gear at each address by its display text, else the address alone.
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    const std::shared_ptr<CDALINetwork> net = page_->get_network();
    auto* gear = static_cast<QComboBox*>(control("master_address"));
    auto* events = static_cast<QComboBox*>(control("event_destination"));
    // The lists name the devices: each is as wide as its longest name, so
    // that the device chosen can be read.
    for (QComboBox* list : {gear, events}) list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int a = 0; a < 64; ++a) {
        std::wstring text;
        if (const device_ptr d = net ? net->find_child_by_gear_address(static_cast<uint8_t>(a)) : nullptr)
            d->get_display_name(text, display_part::address_then_name);
        if (text.empty()) text = L"(A" + std::to_wstring(a) + L")";
        if (const int i = gear->findData(a); i >= 0) gear->setItemText(i, QString::fromStdWString(text));
        text.clear();
        if (const device_ptr d = net && device ? net->get_immediate_sub_device_at_address(a, device->device_class) : nullptr)
            d->get_display_name(text, display_part::address_then_name);
        if (text.empty()) text = L"(eA" + std::to_wstring(a) + L")";
        if (const int i = events->findData(a); i >= 0) events->setItemText(i, QString::fromStdWString(text));
    }
    // Neither list is squeezed below its longest name (up to a bound, for
    // very long names).
    for (QComboBox* list : {gear, events})
        list->setMinimumWidth(std::min(list->sizeHint().width(), dialog_units_to_pixels_x(list, 100)));
}

void ZephalReceiverGeneralPage::load_from_settings(int context)
{
    fill_address_combos();
    binding_panel::load_from_settings(context);
    show_settings();
    // The address lists now name their devices and ask for the width of
    // the longest name: a panel that has become too narrow for them is laid
    // out again by its page (which shows it anew, without another load).
    updateGeometry();
    if (parent_page && minimumSizeHint().width() > width())
        QCoreApplication::postEvent(parent_page, new page_notice(page_message::relayout, 0, 0));
}

void ZephalReceiverGeneralPage::show_settings()
{
    show_master_access();
    show_pairing();
    apply_enabling();
}

void ZephalReceiverGeneralPage::show_master_access()
{
    auto* s = dynamic_cast<settings_t*>(get_device_settings());
    // Master access: a value only once it was read.
    const bool access_known = s && s->validity.test(master_access_bit);
    set_radio(master_enable_, access_known && s->master_access_enabled);
    set_radio(master_disable_, access_known && !s->master_access_enabled);
}

void ZephalReceiverGeneralPage::show_pairing()
{
    auto* s = dynamic_cast<settings_t*>(get_device_settings());
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    // The mode: modes 2 and 3 send event messages ("Event Message Mode"
    // is checked for 2 only), 1 master, 0 slave.
    const int mode = s ? s->module_access_mode : -1;
    set_radio(mode_event_, mode == 2);
    set_radio(mode_master_, mode == 1);
    set_radio(mode_slave_, mode == 0);
    event_mode_ = mode == 2 || mode == 3;

    std::vector<uint32_t> selected;
    for (QTreeWidgetItem* item : list_->selectedItems()) selected.push_back(item->data(0, Qt::UserRole).toUInt());
    list_->clear();
    auto add_row = [&](uint8_t type, uint16_t number) {
        auto* item = new QTreeWidgetItem(list_, {QString::fromStdWString(kind_text(type)), QString::number(number)});
        const uint32_t data = type | static_cast<uint32_t>(number) << 16;
        item->setData(0, Qt::UserRole, data);
        if (std::find(selected.begin(), selected.end(), data) != selected.end()) item->setSelected(true);
    };
    if (s && s->validity.test(paired_bit)) {
        for (const zephal_paired_device& d : s->paired_devices) add_row(d.device_type, d.pairing_number);
        count_->setText(QString::number(s->paired_devices.size()));
    } else if (device && device->is_valid(device_valid::pairing_number)) {
        // The receiver's record names the one transmitter paired.
        add_row(variant_of(*device).value_or(0), device->pairing_number());
        count_->setText(QStringLiteral("1"));
    } else {
        count_->setText(QStringLiteral("0"));
    }
}

bool ZephalReceiverGeneralPage::store_to_settings(int context)
{
    auto* s = dynamic_cast<settings_t*>(get_device_settings());
    const std::optional<uint8_t> master_address = s ? std::optional<uint8_t>(s->master_address) : std::nullopt;
    const std::optional<uint8_t> event_destination = s ? std::optional<uint8_t>(s->event_destination) : std::nullopt;
    if (!binding_panel::store_to_settings(context)) return false;
    if (!s) return true;
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    const bool modes = device && features_of(receiver_version(*device)).modes;
    // An address is taken only in the mode that uses it: one chosen and then
    // left by switching its mode off was never meant for the receiver, and
    // the event destination goes out with every write.
    if (!master_enable_->isChecked()) s->master_address = *master_address;
    if (!(modes && mode_event_->isChecked())) s->event_destination = *event_destination;
    // Neither radio checked means the master access was not read: storing
    // "off" then would switch it off on the device without the user seeing
    // it, so the flag stays as it was.
    if (master_enable_->isChecked()) s->master_access_enabled = 1;
    else if (master_disable_->isChecked()) s->master_access_enabled = 0;
    if (modes) {
        // No mode checked (mode 3 shown) leaves the mode.
        if (mode_master_->isChecked()) s->module_access_mode = 1;
        else if (mode_slave_->isChecked()) s->module_access_mode = 0;
        else if (mode_event_->isChecked()) s->module_access_mode = 2;
    }
    return true;
}

void ZephalReceiverGeneralPage::follow_master_access()
{
    // Search only fills the address combo: it is on exactly when the combo
    // is, so a page whose read failed sends no queries for a field it does
    // not let the user write.
    const bool on = controls_enabled_ && master_enable_->isChecked();
    for (QWidget* w : {address_label_, control("master_address"), static_cast<QWidget*>(search_)}) w->setEnabled(on);
}

void ZephalReceiverGeneralPage::follow_mode()
{
    if (mode_master_->isChecked() || mode_event_->isChecked() || mode_slave_->isChecked()) event_mode_ = mode_event_->isChecked();
    const bool on = controls_enabled_ && modes_offered_ && event_mode_;
    for (QWidget* w : {event_label_, control("event_destination")}) w->setEnabled(on);
}

void ZephalReceiverGeneralPage::apply_enabling()
{
    auto* s = dynamic_cast<settings_t*>(get_device_settings());
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    modes_offered_ = device && features_of(receiver_version(*device)).modes;
    for (QWidget* w : {static_cast<QWidget*>(master_group_), static_cast<QWidget*>(master_enable_),
                       static_cast<QWidget*>(master_disable_)})
        w->setEnabled(controls_enabled_);
    follow_master_access();
    for (QWidget* w : {static_cast<QWidget*>(module_group_), static_cast<QWidget*>(mode_master_),
                       static_cast<QWidget*>(mode_event_), static_cast<QWidget*>(mode_slave_)})
        w->setEnabled(controls_enabled_ && modes_offered_);
    follow_mode();
    // The pairing controls: all with the paired list read; with only the
    // record's pairing number the list shows it, but nothing is paired or
    // removed; else none.
    const bool list_valid = s && s->validity.test(paired_bit);
    const bool record_number = device && device->is_valid(device_valid::pairing_number);
    const bool pairing = controls_enabled_ && (list_valid || record_number);
    for (QWidget* w : {static_cast<QWidget*>(pairing_group_), static_cast<QWidget*>(paired_label_),
                       static_cast<QWidget*>(count_), static_cast<QWidget*>(list_)})
        w->setEnabled(pairing);
    for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(remove_)})
        w->setEnabled(controls_enabled_ && list_valid);
}

void ZephalReceiverGeneralPage::enable_controls()
{
    binding_panel::enable_controls();
    controls_enabled_ = true;
    apply_enabling();
}

void ZephalReceiverGeneralPage::disable_controls()
{
    binding_panel::disable_controls();
    controls_enabled_ = false;
    apply_enabling();
}

// ---- the channel panel ----

ZephalReceiverPage::ZephalReceiverPage(ZephalReceiverProperties* page, QWidget* parent, unsigned channel)
    : binding_panel(page, parent, L"", channel_rows(channel), {}, 1), page_(page), channel_(channel)
{
    setObjectName(QStringLiteral("zephal_receiver_channel_%1").arg(channel));
    for (const char* name : {"function", "cmdx", "cmdy"})
        QObject::connect(static_cast<QComboBox*>(control(name)), &QComboBox::activated, this, [this] { follow_choices(); });
    for (const char* name : {"cmdx_fade", "cmdy_fade"})
        QObject::connect(static_cast<QCheckBox*>(control(name)), &QCheckBox::clicked, this, [this] { follow_choices(); });
    // The rows leave the panel's plain grid for the tab's arrangement: the
    // destinations beside the power-up group, the function, its boxes, the
    // two commands side by side and the staircase delay.
    QWidget* box = control("function")->parentWidget();
    auto* grid = static_cast<QGridLayout*>(box->layout());
    auto take = [&](const std::string& name, const char* part = nullptr) {
        return take_from_grid(*this, box, grid, name, part);
    };
    auto* arrangement = new QVBoxLayout;
    grid->addLayout(arrangement, 0, 0);

    // "Zieladresse": the four lines, and below a multi-line gateway the
    // choice of local or crossline operation, whose destination then takes
    // the place of the lines.
    destinations_ = new korrel_destination_rows(box);
    destinations_->setObjectName("destination_group");
    auto* lines = static_cast<QGridLayout*>(destinations_->layout());
    for (int d = 0; d < 4; ++d) {
        destinations_->kinds[d]->setObjectName(QStringLiteral("destination_%1").arg(d + 1));
        destinations_->numbers[d]->setObjectName(QStringLiteral("destination_%1_number").arg(d + 1));
        line_labels_[d] = lines->itemAtPosition(d, 0)->widget();
        line_labels_[d]->setObjectName(QStringLiteral("destination_%1_label").arg(d + 1));
    }
    lines->setColumnStretch(1, 1);
    lines->setColumnStretch(2, 1);
    destinations_->changed = [this] { notify_modified(); };
    destination_ = new DALIHollinDestinationSelectPanel(destinations_);
    destination_->setObjectName("gateway_destination");
    lines->addWidget(destination_, 0, 0, 4, 3, Qt::AlignLeft | Qt::AlignTop);
    separator_ = new QFrame(destinations_);
    separator_->setObjectName("operation_separator");
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);
    lines->addWidget(separator_, 4, 0, 1, 3);
    operation_ = new QWidget(destinations_);
    operation_->setObjectName("crossline_operation");
    auto* radios = new QHBoxLayout(operation_);
    radios->setContentsMargins(0, 0, 0, 0);
    local_ = new QRadioButton(QStringLiteral("Local Bus Operations"), operation_);
    local_->setObjectName("local_operation");
    crossline_ = new QRadioButton(QStringLiteral("Crossline Operations"), operation_);
    crossline_->setObjectName("crossline_operation_button");
    local_->setChecked(true);
    radios->addWidget(local_);
    radios->addWidget(crossline_);
    radios->addStretch(1);
    lines->addWidget(operation_, 5, 0, 1, 3);
    for (QRadioButton* r : {local_, crossline_})
        QObject::connect(r, &QRadioButton::clicked, this, [this] {
            follow_operation();
            notify_modified();
        });
    for (QWidget* w : destination_->findChildren<QWidget*>()) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) QObject::connect(combo, &QComboBox::activated, this, [this] { notify_modified(); });
        if (auto* button = qobject_cast<QAbstractButton*>(w)) QObject::connect(button, &QAbstractButton::clicked, this, [this] { notify_modified(); });
    }
    operation_->hide();
    separator_->hide();

    // "Power up": what the channel's lights do when the mains return.
    power_up_group_ = new QGroupBox(QStringLiteral("Power up"), box);
    power_up_group_->setObjectName("power_up_group");
    auto* power_up = new QGridLayout(power_up_group_);
    power_up->addWidget(take("power_up", "_label"), 0, 0);
    power_up->addWidget(take("power_up"), 0, 1, 1, 2);
    power_up->addWidget(take("power_up_delay", "_label"), 1, 0);
    power_up->addWidget(take("power_up_delay"), 1, 1);
    power_up->addWidget(take("power_up_delay", "_unit"), 1, 2);
    power_up->setRowStretch(2, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(destinations_, 3);
    top->addWidget(power_up_group_, 2);
    arrangement->addLayout(top);

    auto* function = new QHBoxLayout;
    function->addWidget(take("function", "_label"));
    function->addWidget(take("function"), 1);
    arrangement->addLayout(function);
    auto* boxes = new QHBoxLayout;
    for (const char* name : {"start_command", "dimming_up", "dimming_down"}) boxes->addWidget(take(name));
    boxes->addStretch(1);
    arrangement->addLayout(boxes);

    // "Cmd X  (ON Cmd)" and "Cmd Y  (OFF Cmd)": the command, its level and
    // its fade; the command row's caption is the group's title.
    auto* commands = new QHBoxLayout;
    for (int c = 0; c < 2; ++c) {
        const std::string prefix = c == 0 ? "cmdx" : "cmdy";
        auto* label = static_cast<QLabel*>(take(prefix, "_label"));
        command_groups_[c] = new QGroupBox(label->text(), box);
        command_groups_[c]->setObjectName(QString::fromStdString(prefix + "_group"));
        delete label;
        delete take(prefix + "_fade_index", "_label");
        auto* inner = new QGridLayout(command_groups_[c]);
        inner->addWidget(take(prefix), 0, 0, 1, 3);
        inner->addWidget(take(prefix + "_level", "_label"), 1, 0);
        inner->addWidget(take(prefix + "_level"), 1, 1);
        inner->addWidget(take(prefix + "_level", "_unit"), 1, 2);
        inner->addWidget(take(prefix + "_fade"), 2, 0);
        inner->addWidget(take(prefix + "_fade_index"), 2, 1, 1, 2);
        inner->setRowStretch(3, 1);
        commands->addWidget(command_groups_[c], 1);
    }
    arrangement->addLayout(commands);

    auto* staircase = new QHBoxLayout;
    staircase->addWidget(take("staircase_minutes", "_label"));
    staircase->addWidget(take("staircase_minutes"));
    delete take("staircase_seconds", "_label");
    staircase->addWidget(take("staircase_seconds"));
    staircase->addStretch(1);
    arrangement->addLayout(staircase);
    // The CmdX and CmdY macros' parameters, each on its tab.
    macro_tabs_ = new QTabWidget(this);
    macro_tabs_->setObjectName("macro_tabs");
    macros_ = std::make_unique<CMacroSettings>();
    QWidget* hosts[CMacroSettings::form_count];
    for (int form = 0; form < CMacroSettings::form_count; ++form) {
        hosts[form] = new QWidget(macro_tabs_);
        new QVBoxLayout(hosts[form]);
        macro_tabs_->addTab(hosts[form], form == 0 ? QStringLiteral("CmdX Macro Settings") : QStringLiteral("CmdY Macro Settings"));
    }
    macros_->create_in(hosts[0]);
    for (int form = 0; form < CMacroSettings::form_count; ++form) {
        DALIQVMacroSettings* sub = macros_->get_form(form);
        sub->setObjectName(form == 0 ? QStringLiteral("cmdx_macro") : QStringLiteral("cmdy_macro"));
        hosts[form]->layout()->addWidget(sub);
        for (uint8_t kind : macro_kinds) sub->page_for_kind(kind);
        if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(sub->page_for_kind(12))) {
            list->set_entry_format(true);  // 5-byte command entries
            list->set_memory_size(macro_area_end(channel));
        }
        for (QComboBox* box : sub->findChildren<QComboBox*>())
            QObject::connect(box, &QComboBox::activated, this, [this] { notify_modified(); });
        for (QLineEdit* edit : sub->findChildren<QLineEdit*>())
            QObject::connect(edit, &QLineEdit::textEdited, this, [this] { notify_modified(); });
        for (QAbstractButton* button : sub->findChildren<QAbstractButton*>())
            QObject::connect(button, &QAbstractButton::clicked, this, [this] { notify_modified(); });
    }
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->addWidget(macro_tabs_);
    set_dialog_ids(this, {{"destination_group", 1424},      {"destination_1_label", 1147}, {"destination_2_label", 1153},
                          {"destination_3_label", 1154},    {"destination_4_label", 1155}, {"destination_1", 1144},
                          {"destination_2", 1355},          {"destination_3", 1356},       {"destination_4", 1358},
                          {"destination_1_number", 1357},   {"destination_2_number", 1359}, {"destination_3_number", 1360},
                          {"destination_4_number", 1361},   {"local_operation", 2124},     {"crossline_operation_button", 2125},
                          {"operation_separator", 2126},    {"power_up_group", 1425},      {"power_up_label", 1146},
                          {"power_up", 1110},               {"power_up_delay_label", 1126}, {"power_up_delay", 1231},
                          {"power_up_delay_unit", 1134},    {"function_label", 1133},      {"function", 1103},
                          {"start_command", 1371},          {"dimming_up", 1580},          {"dimming_down", 1581},
                          {"cmdx_group", 1141},             {"cmdx", 1104},                {"cmdx_level_label", 1125},
                          {"cmdx_level", 1106},             {"cmdx_level_unit", 1129},     {"cmdx_fade", 1107},
                          {"cmdy_group", 1142},             {"cmdy", 1105},                {"cmdy_level_label", 1130},
                          {"cmdy_level", 1122},             {"cmdy_level_unit", 1131},     {"cmdy_fade", 1108},
                          {"staircase_minutes_label", 1132}, {"staircase_minutes", 1232}, {"staircase_seconds", 1123},
                          {"macro_tabs", 1193}});
    follow_choices();
    follow_operation();
}

ZephalReceiverPage::~ZephalReceiverPage() = default;

int ZephalReceiverPage::macro_kind_shown(int form) const
{
    const int f = control_value("function").value_or(0);
    if (form == 0) return macro_kind_of_choice(control_value("cmdx").value_or(0));
    return f == 0 || f == 1 ? 0 : macro_kind_of_choice(control_value("cmdy").value_or(0));
}

void ZephalReceiverPage::follow_operation()
{
    const bool crossline = !operation_->isHidden() && crossline_->isChecked();
    destination_->setVisible(crossline);
    for (int d = 0; d < 4; ++d)
        for (QWidget* w : {static_cast<QWidget*>(destinations_->kinds[d]), static_cast<QWidget*>(destinations_->numbers[d]), line_labels_[d]})
            w->setVisible(!crossline);
}

void ZephalReceiverPage::show_row(const std::string& name, bool shown)
{
    if (QWidget* c = control(name)) c->setVisible(shown);
    for (const char* part : {"_label", "_unit"})
        if (auto* label = findChild<QLabel*>(QString::fromStdString(name + part))) label->setVisible(shown);
}

bool ZephalReceiverPage::row_shown(const std::string& name) const
{
    const QWidget* c = control(name);
    return c && !c->isHidden();
}

void ZephalReceiverPage::follow_choices()
{
    update_command_controls();
    update_function_controls();
}

void ZephalReceiverPage::update_command_controls()
{
    const int f = control_value("function").value_or(0);
    for (const auto& [prefix, shown] : {std::pair{std::string("cmdx"), f != 0}, std::pair{std::string("cmdy"), f >= 2}}) {
        const int code = control_value(prefix).value_or(-1);
        const bool macro = code > macro_base;
        const bool sets_level = code == direct_level || (code >= 16 && code <= 31);
        const bool rate = code == 1 || code == 2;
        show_row(prefix, shown);
        command_groups_[prefix == "cmdx" ? 0 : 1]->setVisible(shown);
        show_row(prefix + "_level", shown && code == direct_level);
        show_row(prefix + "_fade", shown && !macro && (sets_level || rate));
        show_row(prefix + "_fade_index", shown && !macro && (sets_level || rate));
        if (auto* fade = qobject_cast<QCheckBox*>(control(prefix + "_fade")))
            fade->setText(QString::fromStdWString(rate ? page_text(181, L"Fade Rate") : page_text(182, L"Fade Time")));
        // UP and DOWN take the fade rate list, the other commands the fade
        // time list; the code chosen stays where both lists have it.
        if (auto* fades = qobject_cast<QComboBox*>(control(prefix + "_fade_index"))) {
            const bool wanted_rate = command_code_uses_fade_rate(code);
            if (fades->property("rate_list").toBool() != wanted_rate || fades->count() != 16) {
                const QSignalBlocker quiet(fades);
                const int kept = fades->currentIndex();
                if (wanted_rate)
                    fill_fade_rate_combo(fades);
                else
                    fill_fade_time_combo(fades);
                fades->setProperty("rate_list", wanted_rate);
                fades->setCurrentIndex(kept);
            }
            // The one list stands in the place of both: it carries the id
            // of the list it shows (fade rate 1109/1121, fade time 1111/1124).
            const bool x = prefix == "cmdx";
            fades->setProperty("dlg_item_id", wanted_rate ? (x ? 1109 : 1121) : (x ? 1111 : 1124));
            // The fade list counts only with its box ticked.
            const auto* fade = qobject_cast<QCheckBox*>(control(prefix + "_fade"));
            fades->setEnabled(controls_enabled_ && fade && fade->isChecked());
        }
    }
    if (macros_) {
        for (int form = 0; form < CMacroSettings::form_count; ++form)
            macros_->show_controls_for_kind(form, macro_kind_shown(form));
        const bool cmdx_macro = control_value("cmdx").value_or(0) > macro_base;
        const bool cmdy_macro = control_value("cmdy").value_or(0) > macro_base;
        macro_tabs_->setVisible((f > 0 && cmdx_macro) || (f != 1 && cmdy_macro));
    }
}

void ZephalReceiverPage::update_function_controls()
{
    const int f = control_value("function").value_or(0);
    const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
    const bool direction = device && features_of(receiver_version(*device)).dimming_direction;
    show_row("staircase_minutes", f == 9);
    show_row("staircase_seconds", f == 9);
    // Functions 0, 6 and 9 do not send ON AND STEP UP first: the box stays,
    // disabled and unchecked (the staircase function's entry 9 holds its
    // time, so its box has no value of its own). Leaving the staircase
    // function starts the box unchecked.
    if (auto* start = qobject_cast<QCheckBox*>(control("start_command"))) {
        const bool usable = f != 0 && f != 6 && f != 9 && controls_enabled_;
        start->setEnabled(usable);
        if (!usable || start->checkState() == Qt::PartiallyChecked) {
            const QSignalBlocker quiet(start);
            start->setTristate(false);
            start->setChecked(false);
        }
    }
    show_row("dimming_up", f == 6 && direction);
    show_row("dimming_down", f == 6 && direction);
}

void ZephalReceiverPage::load_from_settings(int context)
{
    // The fields load from the page's working copy, which holds the device's
    // settings after every read and write: after a write that failed it
    // also holds the user's edits, which a load from the device's settings
    // would hide (and the next store would then write the device's old
    // values back over them).
    // A crossline channel shows the destination and the commands its
    // gateway entry holds; the receiver itself holds the trigger commands.
    // They go into the working copy because the controls show what it
    // holds; a store takes them from the controls and empties the channel's
    // macros all the same.
    const bool offered = page_ && page_->crossline_offered();
    bool crossline = false;
    const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
    auto* held = device ? dynamic_cast<settings_t*>(device->settings.get()) : nullptr;
    auto* copy = dynamic_cast<settings_t*>(get_device_settings());
    if (offered && device && held && copy && ZephalReceiverProperties::is_crossline_channel(*held, *device, channel_)) {
        const std::shared_ptr<CDALINetwork> gateway = page_->line_gateway();
        const auto* cache = gateway ? dynamic_cast<const DALIHollinSettings*>(gateway->settings.get()) : nullptr;
        if (const std::optional<trigger_entry> entry = cache ? cached_trigger_entry(*cache, page_->slot_of(channel_)) : std::nullopt) {
            crossline = true;
            destination_->set_destination((*entry)[0], (*entry)[1]);
            std::vector<uint8_t>& t = copy->channel_tables[channel_];
            for (size_t i = 0; i < trigger_entry_fields.size(); ++i)
                if (trigger_entry_fields[i] < t.size()) t[trigger_entry_fields[i]] = (*entry)[2 + i];
            copy->cmdx_macros[channel_].clear();
            copy->cmdy_macros[channel_].clear();
        }
    }
    attach_address_selectors();
    // The separator goes with a channel shown in crossline operation (only
    // a gateway line has one); a local channel's load hides it again.
    separator_->setVisible(crossline);
    (crossline ? crossline_ : local_)->setChecked(true);
    fill_combos();
    binding_panel::load_from_settings(context);
    show_destinations(copy);
    // The macros' parameters into their sub-forms (a macro the program does
    // not know has none to show).
    if (copy && copy->channel_tables[channel_].size() > 7) {
        const std::vector<uint8_t>& t = copy->channel_tables[channel_];
        const std::vector<uint8_t>* bytes[] = {&copy->cmdx_macros[channel_], &copy->cmdy_macros[channel_]};
        for (int form = 0; form < CMacroSettings::form_count; ++form) {
            if (!(t[6 + form] & 0x20) || (copy->raw_macro_codes[channel_] & (1 << form))) continue;
            korrel_parameter_block block;
            block.assign_bytes(*bytes[form]);
            macros_->show_macro(form, 0, block, t[4 + form]);
        }
    }
    follow_choices();
    follow_operation();
    enable_controls();
}

bool ZephalReceiverPage::store_to_settings(int context)
{
    // The page keeps entries 0..11 (0..12 for the channels whose macros lie
    // in a shared table); the write sets the macro length and start again.
    auto* table_owner = dynamic_cast<settings_t*>(get_device_settings());
    // A channel never read has an empty table and the tab showed nothing: it
    // stays empty, so that a write does not replace the device's channel
    // with a table of zeros made from controls that showed no values.
    std::vector<uint8_t> kept;
    if (table_owner && !table_owner->channel_tables[channel_].empty()) {
        std::vector<uint8_t>& t = table_owner->channel_tables[channel_];
        kept = t;
        t.resize(channel_ <= 3 ? 12 : 13, 0);
    }
    if (!binding_panel::store_to_settings(context)) {
        if (table_owner && !kept.empty()) table_owner->channel_tables[channel_] = kept;
        return false;
    }
    // Entry 9 of the functions other than the staircase is what the boxes
    // show: the start command, and for the dimming switch with the firmware
    // that knows them the two directions (a set bit forbids one). A box
    // left without a value by the staircase function is unchecked, so its
    // delay does not stay behind. Locked controls (a receiver in slave mode)
    // show the function as none and the box unchecked without it being so:
    // the entry then stays as read.
    if (table_owner && !kept.empty() && controls_enabled_) {
        std::vector<uint8_t>& t = table_owner->channel_tables[channel_];
        const int start = control_value("start_command").value_or(0);
        if (t[8] != 9) {
            const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
            const bool direction = device && features_of(receiver_version(*device)).dimming_direction;
            uint8_t e = start ? 0x80 : 0;
            if (t[8] == 6 && direction) {
                if (control_value("dimming_down").value_or(1) == 0) e |= 0x01;
                if (control_value("dimming_up").value_or(1) == 0) e |= 0x02;
            }
            t[9] = e;
        }
    }
    // The four destinations as their lines show them.
    if (table_owner && !kept.empty() && destinations_shown_) {
        std::vector<uint8_t>& t = table_owner->channel_tables[channel_];
        for (size_t d = 0; d < 4; ++d) {
            destinations_->selectors[d].read_value();
            t[d] = destinations_->selectors[d].address;
        }
    }
    // A CmdX macro the program does not know keeps the length read with it.
    if (table_owner && !kept.empty() && !(table_owner->raw_macro_codes[channel_] & 1)) {
        std::vector<uint8_t>& t = table_owner->channel_tables[channel_];
        t[11] = 0;
        if (channel_ >= 4 && (t[6] & 0x20)) t[12] = 0;
    }
    auto* copy = dynamic_cast<settings_t*>(get_device_settings());
    const bool crossline = page_ && !operation_->isHidden() && crossline_->isChecked();
    if (crossline && copy && copy->channel_tables[channel_].size() > 8) {
        // The gateway entry holds plain commands only.
        const std::vector<uint8_t>& t = copy->channel_tables[channel_];
        const bool x_macro = t[6] & 0x20, y_macro = t[7] & 0x20;
        if (x_macro || (t[8] != 0 && t[8] != 1 && y_macro)) {
            page_->add_store_error(L"Macro commands are not yet supported!");
            return false;
        }
    }
    if (!store_macros()) return false;
    if (!page_) return true;
    if (!crossline) {
        page_->set_crossline(channel_, {});
        return true;
    }
    const hollin_destination d = destination_->get_destination();
    page_->set_crossline(channel_, {true, d.selector, d.address_byte});
    return true;
}

void ZephalReceiverPage::attach_address_selectors()
{
    // The lines list the network's groups and gear.
    if (const std::shared_ptr<CDALINetwork> network = get_network()) destinations_->attach(network);
    operation_->setVisible(page_ && page_->crossline_offered());
}

void ZephalReceiverPage::fill_combos()
{
    // GOTO LAST ACTIVE LEVEL is offered only by the firmware that knows it.
    const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
    const bool last_active = device && features_of(receiver_version(*device)).goto_last_active;
    const auto* copy = dynamic_cast<const settings_t*>(get_device_settings());
    for (int form = 0; form < 2; ++form)
        if (auto* combo = qobject_cast<QComboBox*>(control(form == 0 ? "cmdx" : "cmdy"))) {
            offer_goto_last_active(*combo, last_active);
            offer_unknown_macro(*combo, holds_unknown_macro(copy, channel_, form));
        }
    // The fade time list holds every index 0..15; the rows then pick the
    // list of the command shown.
    for (const char* name : {"cmdx_fade_index", "cmdy_fade_index"})
        if (auto* fades = qobject_cast<QComboBox*>(control(name))) {
            const QSignalBlocker quiet(fades);
            fill_fade_time_combo(fades);
            fades->setProperty("rate_list", false);
        }
}

void ZephalReceiverPage::show_destinations(const ZephalReceiver_DeviceSettings* copy)
{
    // A table too short to hold the channel shows no destination.
    const std::vector<uint8_t>* t = copy ? &copy->channel_tables[channel_] : nullptr;
    destinations_shown_ = t && zephal_receiver::shows_channel(*t, channel_) && destinations_->kinds[0]->count() > 0;
    if (destinations_shown_) {
        destinations_->load({(*t)[0], (*t)[1], (*t)[2], (*t)[3]});
        return;
    }
    for (size_t d = 0; d < 4; ++d) {
        const QSignalBlocker a(destinations_->kinds[d]), b(destinations_->numbers[d]);
        destinations_->kinds[d]->setCurrentIndex(-1);
        destinations_->numbers[d]->clear();
        destinations_->numbers[d]->setEnabled(false);
        destinations_->selectors[d].last_kind = -1;
    }
}

bool ZephalReceiverPage::store_macros()
{
    auto* copy = dynamic_cast<settings_t*>(get_device_settings());
    if (!copy || copy->channel_tables[channel_].size() <= 8) return true;
    const std::vector<uint8_t>& t = copy->channel_tables[channel_];
    const bool takes_cmdy = t[8] != 0 && t[8] != 1;
    // An editor that cannot be stored refuses the store before any macro
    // is replaced.
    for (int form = 0; form < CMacroSettings::form_count; ++form) {
        if (!(t[6 + form] & 0x20) || (copy->raw_macro_codes[channel_] & (1 << form)) || (form == 1 && !takes_cmdy))
            continue;
        if (const std::wstring error = macros_->input_error(form, t[4 + form]); !error.empty()) {
            if (page_) page_->add_store_error(error);
            return false;
        }
    }
    // Both macros into one block as the channel's macro area holds them: the
    // CmdX macro from entry 16, the CmdY macro right behind it. A list
    // longer than the area (or than the block) is refused as too big rather
    // than stored short or empty.
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    std::vector<uint8_t> bytes[CMacroSettings::form_count];
    bool kept[CMacroSettings::form_count] = {false, false};
    bool fitted[CMacroSettings::form_count] = {true, true};
    int at = macro_area_start;
    for (int form = 0; form < CMacroSettings::form_count; ++form) {
        const bool macro = t[6 + form] & 0x20;
        // A macro the program does not know keeps the bytes read with it.
        if (macro && (copy->raw_macro_codes[channel_] & (1 << form))) {
            kept[form] = true;
            continue;
        }
        if (!macro || (form == 1 && !takes_cmdy)) continue;
        const int end = macros_->read_macro(form, at, block, t[4 + form], &fitted[form]);
        for (int i = at; i < end; ++i) bytes[form].push_back(static_cast<uint8_t>(block.values[static_cast<size_t>(i)]));
        at = end;
    }
    if (!macros_fit(at, macro_area_end(channel_), {fitted[0], fitted[1]})) {
        if (page_) page_->add_store_error(macro_too_big_text);
        return false;
    }
    std::vector<uint8_t>* out[] = {&copy->cmdx_macros[channel_], &copy->cmdy_macros[channel_]};
    for (int form = 0; form < CMacroSettings::form_count; ++form)
        if (!kept[form]) *out[form] = std::move(bytes[form]);
    return true;
}

void ZephalReceiverPage::enable_controls()
{
    // A receiver in slave mode takes no channel settings from here. Only a
    // firmware that knows the access modes has one: without them the mode
    // is never read and its default 0 would lock every channel wrongly.
    const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
    auto* s = dynamic_cast<settings_t*>(get_device_settings());
    const bool slave = s && device && features_of(receiver_version(*device)).modes && s->module_access_mode == 0;
    if (slave) {
        disable_controls();
        return;
    }
    binding_panel::enable_controls();
    destinations_->setEnabled(true);
    power_up_group_->setEnabled(true);
    operation_->setEnabled(true);
    if (QWidget* label = find_dlg_item(this, 1133)) label->setEnabled(true);
    controls_enabled_ = true;
    follow_choices();
}

void ZephalReceiverPage::disable_controls()
{
    binding_panel::disable_controls();
    destinations_->setEnabled(false);
    power_up_group_->setEnabled(false);
    // The radios sit inside the destination group and go grey with it: a
    // channel that takes no settings from here has no operation to choose.
    // The page disables its controls the same way during every read and
    // after a failed one: radios and the gateway destination left usable
    // then would let the last read's crossline destination be edited and
    // written to this receiver as if read from it.
    // The command rows are greyed as well; with the function at none they
    // are hidden anyway.
    operation_->setEnabled(false);
    // The function's caption stands outside any group and greys with its
    // list.
    if (QWidget* label = find_dlg_item(this, 1133)) label->setEnabled(false);
    controls_enabled_ = false;
    // Nothing is edited here: the function shows as none and the rows follow.
    if (auto* function = qobject_cast<QComboBox*>(control("function"))) {
        const QSignalBlocker quiet(function);
        function->setCurrentIndex(function->findData(0));
    }
    follow_choices();
}

// The general tab and each channel tab are panels of the tab-page registry,
// one per channel, so that the main page loads, stores, enables and
// disables them the common way; each keeps its own crossline choice, and
// all edit the framework's copy of the device's settings.
void install_zephal_receiver_pages()
{
    register_subpage_factory(panel_id::general, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* p = new ZephalReceiverGeneralPage(static_cast<ZephalReceiverProperties*>(page), page);
        p->subpage_id = panel_id::general;
        return p;
    });
    for (unsigned ch = 0; ch < channels; ++ch) {
        const int id = panel_id::first_channel + static_cast<int>(ch);
        register_subpage_factory(static_cast<unsigned>(id), [ch, id](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* p = new ZephalReceiverPage(static_cast<ZephalReceiverProperties*>(page), page, ch);
            p->subpage_id = id;
            return p;
        });
    }
    add_device_page_kind({ZephalReceiverProperties::page_kind, ZephalReceiverProperties::template_id,
                          [](CDALIDevice& device) { return dynamic_cast<settings_t*>(device.settings.get()) != nullptr; },
                          [] { return static_cast<BaseDevicePage*>(new ZephalReceiverProperties); }});
}
