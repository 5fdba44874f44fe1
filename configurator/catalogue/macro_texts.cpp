/*
 * Turns the raw parameter bytes of a macro step into the text shown for it. describe_macro_step
 * picks a builder by macro type, and each builder checks the length before it reads, answering
 * with the "not configured" text when bytes are missing. Parameters are packed tightly, so one
 * byte often carries a scene number in its low half and flags or a fade code in its high half.
 * User-defined commands get their lines from an installed hook, the one piece of shared state
 * here.
 */
#include "configurator/catalogue/macro_texts.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/addressing/address_combos.h"
#include "configurator/catalogue/names.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/texts/durations.h"

namespace {

using bytes_t = std::vector<uint8_t>;

constexpr int not_configured = 1123;  // "Makro ist nicht konfiguriert."

std::wstring fade_text(uint8_t code)
{
    std::wstring out;
    // The low four bits alone are the fade code, so a caller whose code sits in the high half has
    // to shift it down first.
    dali_utilities::fade_time_text(out, code & 15, false);
    return out;
}

std::wstring percent_text(uint8_t level, bool percent_sign)
{
    std::wstring out;
    dali_utilities::DALI::arc_power_to_percent_text(level, out, percent_sign);
    return out;
}

std::wstring join(const std::vector<std::wstring>& parts, std::wstring_view separator)
{
    std::wstring out;
    for (const std::wstring& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// Type 1: the fade time and the fade time it returns to.
std::wstring get_go_home_macro_text(const bytes_t& b)
{
    if (b.size() < 2) return catalogue_string(not_configured);
    return catalogue_string(182) + L": " + fade_text(b[0]) + L"\n" + catalogue_string(1124) + L": " + fade_text(b[1]);
}

// Type 3: the scenes of the 16-bit mask, then the options.
std::wstring get_seq_scenes_macro_text(const bytes_t& b)
{
    if (b.size() < 3) return catalogue_string(not_configured);
    // Low byte first: b[0] holds scenes 0 to 7, b[1] scenes 8 to 15. Bytes 0x05, 0x01 give mask
    // 0x0105 and the text "Scenes 0, 2, 8".
    const unsigned mask = b[0] | b[1] << 8;
    std::vector<std::wstring> scenes;
    for (unsigned n = 0; n < 16; ++n)
        if (mask & (1u << n)) scenes.push_back(std::to_wstring(n));
    std::wstring text = scenes.empty()        ? L"No Scenes"
                        : scenes.size() == 1 ? L"Scene " + scenes.front()
                                             : L"Scenes " + join(scenes, L", ");
    std::vector<std::wstring> options;
    if (b[2] & 0x01) options.push_back(L"OFF");
    if (b[2] & 0x80) options.push_back(catalogue_string(1127));
    if (b[2] & 0x40) options.push_back(catalogue_string(1126));
    if (!options.empty()) text += L"\n" + join(options, L", ");
    return text;
}

// Type 14: the maximum level and the softstart.
std::wstring get_switch_on_macro_text(const bytes_t& b)
{
    if (b.size() < 3) return catalogue_string(not_configured);
    const std::wstring level = percent_text(b[0], true);
    // The fade time in b[2] is shown just when bit 0 of b[1] enables the softstart.
    if (b[1] & 0x01) return fmt::format(L"Max Level {}, Softstart enabled\nFade Time {}.", level, fade_text(b[2]));
    return fmt::format(L"Max Level {}, Softstart disabled.", level);
}

// Type 25: one line per 5-byte record up to the one marked last.
std::wstring get_custom_commands_macro_text(const bytes_t& b)
{
    if (b.empty()) return catalogue_string(not_configured);
    const auto& line_of = macro_text_hooks().bus_command_text;
    std::vector<std::wstring> lines;
    // A trailing piece shorter than five bytes is ignored: 12 bytes hold two records.
    for (size_t at = 0; at + 5 <= b.size(); at += 5) {
        const uint8_t flags = b[at];
        const bool k3 = flags & 0x40, k6 = flags & 0x20;
        // The two flag bits select the frame kind: both set 0, 0x40 alone 3, 0x20 alone 6, neither
        // 2.
        const int kind = k3 && k6 ? 0 : k3 ? 3 : k6 ? 6 : 2;
        // Kind 2 takes its frame from the third and fourth record bytes, high byte first; the
        // other kinds put the second byte on top of these.
        const uint32_t frame = kind == 2 ? uint32_t(b[at + 2]) << 8 | b[at + 3]
                                         : uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
        // The last record byte counts tenths of a second, so 5 is passed as 500 ms. Without a
        // hook, or when it returns an empty text, the record adds no line.
        if (line_of)
            if (std::wstring line = line_of(kind, frame, b[at + 4] * 100); !line.empty()) lines.push_back(std::move(line));
        // Tested after the record is handled, so the record marked last still gets its line.
        if (flags & 0x80) break;
    }
    return join(lines, L"\n");
}

// Type 26: one line per used step (delay byte 255: unused).
std::wstring get_dyn_scenes_macro_text(const bytes_t& b, int options)
{
    // 33 bytes are 16 pairs of delay and step, followed by the option byte b[32].
    if (b.size() < 33) return catalogue_string(not_configured);
    static constexpr int units[] = {1, 2, 5, 10};
    const int unit = units[(b[32] >> 4) & 3];
    const bool with_fade = b[32] & 0x02;
    std::vector<std::wstring> lines;
    for (size_t n = 0; n < 16; ++n) {
        const uint8_t delay = b[2 * n];
        // An unused step is skipped and not taken as the end, so used steps may follow a gap.
        if (delay == 255) continue;
        // Scene in the low half, fade code in the high half: 0x73 is scene 3 with fade code 7.
        const uint8_t step = b[2 * n + 1];
        const std::wstring scene = fmt::format(L"S{}", step & 15);
        // With option bit 0 the delay is a delay code, so 30 means 160 s. Otherwise it is
        // multiplied by the macro's own unit: 7 with unit 5 gives "35s".
        const std::wstring when = (options & 1) ? format_duration_short(int64_t{delay_code_seconds(delay)} * 1000)
                                                : fmt::format(L"{}s", delay * unit);
        lines.push_back(with_fade ? fmt::format(L"{}\t{}\tfade {}", scene, when, fade_text(step >> 4))
                                  : fmt::format(L"{}\t{}", scene, when));
    }
    return lines.empty() ? L"No Scenes" : join(lines, L"\n");
}

// Type 27: what is saved to which scene.
std::wstring get_save_scene_macro_text(const bytes_t& b)
{
    if (b.empty()) return catalogue_string(not_configured);
    std::wstring parts;
    // The high bits name what is saved and the low half is the scene: 0x35 gives "Save Light
    // Level, Colour to Scene 5", 0x05 "Save Act Level to Scene 5".
    if (b[0] & 0x10) parts = L"Light Level";
    if (b[0] & 0x20) parts += parts.empty() ? L"Colour" : L", Colour";
    if (parts.empty()) return fmt::format(L"Save Act Level to Scene {}", b[0] & 15);
    return fmt::format(L"Save {} to Scene {}", parts, b[0] & 15);
}

// Type 28: the delay and the level kept until then.
std::wstring get_delayed_off_macro_text(const bytes_t& b, int options)
{
    if (b.size() < 2) return catalogue_string(not_configured);
    // Option bit 0 reads b[1] as a delay code, else it is plain seconds. The longest code, 11460
    // s, is 11460000 ms and fits the 32-bit argument.
    const std::wstring delay = (options & 1) ? durations::format_duration(static_cast<uint32_t>(delay_code_seconds(b[1])) * 1000)
                                             : fmt::format(L"{}sec", b[1]);
    return fmt::format(L"Delayed {} at Light Level {}%.", delay, percent_text(b[0], false));
}

// Types 29 and 30.
std::wstring get_rgb_plus_minus_macro_text(const bytes_t& b)
{
    if (b.empty()) return catalogue_string(not_configured);
    return b[0] != 0 ? L"Use shared RGB value." : L"Use separate RGB value.";
}

}  // namespace

// One instance for the whole program; the function in it is empty until installed, which the type
// 25 builder checks for.
macro_text_services& macro_text_hooks()
{
    static macro_text_services services;
    return services;
}

// The ranges join without a jump back: 10 gives 10 s, 11 gives 15, 20 gives 60, 21 gives 70, 73
// gives 590, 74 gives 600 and 255 gives 11460.
int delay_code_seconds(uint8_t code)
{
    if (code <= 10) return code;
    if (code <= 20) return code * 5 - 40;
    if (code <= 73) return code * 10 - 140;
    return code * 60 - 3840;
}

std::wstring format_duration_short(int64_t ms) { return durations::format_elapsed_text(ms); }

std::wstring describe_macro_step(int macro_type, const std::vector<uint8_t>& bytes, int options)
{
    switch (macro_type) {
    case 1: return get_go_home_macro_text(bytes);
    case 3: return get_seq_scenes_macro_text(bytes);
    case 14: return get_switch_on_macro_text(bytes);
    case 25: return get_custom_commands_macro_text(bytes);
    case 26: return get_dyn_scenes_macro_text(bytes, options);
    case 27: return get_save_scene_macro_text(bytes);
    case 28: return get_delayed_off_macro_text(bytes, options);
    case 29:
    case 30: return get_rgb_plus_minus_macro_text(bytes);
    default: return {};
    }
}
