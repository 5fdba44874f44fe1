/*
 * Converts scene values between dialog text, the stored scene_set numbers and DALI frames, and
 * carries them to and from the gear. Text goes through the read_scene functions into scene_values,
 * from which scene_store_frames or scene_preview_frames build an ordered frame list. Reading runs
 * the other way, from query_scene through the word and mirek conversions. Transfers run inside
 * framed_transfer, which brackets them with INITIALISE and TERMINATE. Frame order matters
 * throughout, because the colour commands and the scene store share the same data transfer
 * registers.
 */
#include "configurator/app/scene_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "common/text/text.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/progress_tracker.h"

using dali_utilities::DALI;
namespace af = addressing_frames;

namespace {

// The scene number is added to this opcode and the next two, so scene 3 is queried with 179,
// stored with 67 and removed with 83.
constexpr uint8_t query_scene_level = 176;
constexpr uint8_t store_dtr_as_scene = 64;
constexpr uint8_t remove_from_scene = 80;
// Unlike its neighbours this is no opcode: it goes into the address byte, with the data in the
// second byte.
constexpr uint8_t dtr2 = 0xC5;
constexpr uint8_t set_temporary_x = 224;
constexpr uint8_t set_temporary_y = 225;
constexpr uint8_t activate = 226;
constexpr uint8_t set_temporary_tc = 231;
constexpr uint8_t set_temporary_rgb = 235;
constexpr uint8_t set_temporary_waf = 236;

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        // A character outside ASCII makes the whole text empty, which the callers treat as not a
        // number.
        if (c > 127) return {};
        out += static_cast<char>(c);
    }
    // Surrounding blanks are no part of the number.
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

std::optional<long> whole(const std::wstring& text)
{
    const std::string s = narrow(text);
    if (s.empty()) return std::nullopt;
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text, so "12a" is refused rather than read as 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> real(const std::wstring& text)
{
    std::string s = narrow(text);
    // Accepts a decimal comma, so "12,5" reads as 12.5. A text with both marks, such as "1.234,5",
    // ends up with two points and is refused below.
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", hence the test for a finite value.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

dali16_bit_frame dt8(uint8_t address_byte, uint8_t opcode)
{
    dali16_bit_frame f = af::frame16(address_byte, opcode);
    // Opcodes from 224 up are application extended commands, whose meaning depends on the device
    // type; 8 is colour control.
    f.device_type = 8;
    return f;
}

// DTR1 = high with DTR0 = low carried ahead of it.
dali16_bit_frame dtr1_dtr0(uint16_t value)
{
    return af::frame16_dtr(af::dtr1, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
}

uint8_t byte_of(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Both triples travel through the same three registers, so the RGB command must consume the first
// three values before white, amber and free overwrite them.
void rgbwaf_frames(std::vector<dali16_bit_frame>& out, const scene_values& v, uint8_t address)
{
    out.push_back(af::frame16(af::dtr0, byte_of(v.red)));
    out.push_back(af::frame16(af::dtr1, byte_of(v.green)));
    out.push_back(af::frame16(dtr2, byte_of(v.blue)));
    out.push_back(dt8(address, set_temporary_rgb));
    out.push_back(af::frame16(af::dtr0, byte_of(v.white)));
    out.push_back(af::frame16(af::dtr1, byte_of(v.amber)));
    out.push_back(af::frame16(dtr2, byte_of(v.free)));
    out.push_back(dt8(address, set_temporary_waf));
}

// Each coordinate is a 16-bit value in DTR1 and DTR0. The x command has to follow its own pair at
// once, because y reuses both registers.
void xy_frames(std::vector<dali16_bit_frame>& out, const scene_values& v, uint8_t address)
{
    out.push_back(dtr1_dtr0(scene_thousandths_to_word(v.x)));
    out.push_back(dt8(address, set_temporary_x));
    out.push_back(dtr1_dtr0(scene_thousandths_to_word(v.y)));
    out.push_back(dt8(address, set_temporary_y));
}

bool all_rgbwaf_masked(const scene_values& v)
{
    return v.red == 255 && v.green == 255 && v.blue == 255 && v.white == 255 && v.amber == 255 && v.free == 255;
}

}  // namespace

// One instance for the whole run, handed out by reference, so what one caller changes the next one
// sees.
scene_config_memory& scene_config_remembered()
{
    static scene_config_memory memory;
    return memory;
}

// ---- destination ----

scene_destination scene_destination::from_selector_byte(uint8_t byte)
{
    // The lowest bit is dropped in both cases: 0x0A gives short address 5 and 0x86 gives group 3.
    // Values from 0xA0 up fall through to broadcast.
    if ((byte & 0x80) == 0) return {short_address, byte >> 1};
    if ((byte & 0xE0) == 0x80) return {group, (byte >> 1) & 0x0F};
    return {broadcast, 0};
}

uint8_t scene_destination::arc_byte() const
{
    switch (kind) {
    // Short address 5 gives 10 and group 3 gives 0x86, with the low bit clear to mark a direct arc
    // power level. A short address outside 0 to 63 gives 254, the same byte as broadcast.
    case short_address: return number >= 0 && number < 64 ? static_cast<uint8_t>(number * 2) : 254;
    case group: return static_cast<uint8_t>(0x80 | (number & 0x0F) << 1);
    default: return 0xFE;
    }
}

// ---- values ----

scene_values scene_values_of(const scene_set& set, int n)
{
    // The index is not checked here; n must be a valid scene number of the set.
    scene_values v;
    v.level = set.level[n];
    v.red = set.red[n];
    v.green = set.green[n];
    v.blue = set.blue[n];
    v.white = set.white[n];
    v.amber = set.amber[n];
    v.free = set.free[n];
    v.tc = set.tc[n];
    v.x = set.x[n];
    v.y = set.y[n];
    return v;
}

void put_scene_values(scene_set& set, int n, const scene_values& v, scene_mode mode)
{
    // The level is written in every mode but only the colour fields of the given mode, so colours
    // entered under another mode survive in the set.
    set.level[n] = v.level;
    switch (mode) {
    case scene_mode::rgbwaf:
        set.red[n] = v.red;
        set.green[n] = v.green;
        set.blue[n] = v.blue;
        set.white[n] = v.white;
        set.amber[n] = v.amber;
        set.free[n] = v.free;
        break;
    case scene_mode::tc: set.tc[n] = v.tc; break;
    case scene_mode::xy:
        set.x[n] = v.x;
        set.y[n] = v.y;
        break;
    default: break;
    }
}

// ---- texts ----

std::wstring scene_level_text(int level, bool units)
{
    if (!units) return std::to_wstring(level);
    std::wstring out;
    DALI::arc_power_to_percent_text(byte_of(level), out, false);
    return out;
}

std::wstring scene_channel_text(int value, bool units)
{
    value = std::clamp(value, 0, 255);
    if (!units) return std::to_wstring(value);
    // 255 stands for "no value" and has no percentage; the scale ends at 254, so 127 shows as
    // 50.00.
    if (value == 255) return L"MASK";
    return utf8_to_wstring(fmt::format("{:.2f}", value * 100.0 / 254.0));
}

std::wstring scene_tc_text(int tc, bool units)
{
    if (tc == scene_set::no_tc) return L"MASK";
    return std::to_wstring(units ? scene_tc_to_kelvin(tc) : scene_tc_to_mirek(tc));
}

std::wstring scene_xy_text(int thousandths)
{
    return utf8_to_wstring(colour_format_compact(std::clamp(thousandths, 0, 1000) / 1000.0, 0.001));
}

int read_scene_level(const std::wstring& text, bool units)
{
    if (units) return DALI::percent_text_to_arc_power(text);
    const auto v = whole(text);
    // Unreadable or out-of-range input becomes 255, the value the frame builders take as no level.
    return v && *v >= 0 && *v <= 255 ? static_cast<int>(*v) : 255;
}

int read_scene_channel(const std::wstring& text, bool units)
{
    if (!units) {
        const auto v = whole(text);
        return v && *v >= 0 && *v <= 255 ? static_cast<int>(*v) : 255;
    }
    const auto p = real(text);
    // The word MASK is no number and so lands here, which turns the displayed text back into 255.
    if (!p) return 255;
    // Device units are reached by rounding, never by cutting off.
    return std::clamp(static_cast<int>(std::lround(*p * 254.0 / 100.0)), 0, 255);
}

int read_scene_tc(const std::wstring& text, bool units)
{
    const long v = whole(text).value_or(49);
    if (units) {
        // Kelvin and mirek run in opposite directions, so the limits swap sides: 99 kelvin or less
        // and more than 10000 mirek both give position 49, while 20011 kelvin or more and 48 mirek
        // or less both give no_tc.
        if (v <= 99) return 49;
        if (v >= 20011) return scene_set::no_tc;
        return scene_set::tc_base - colour_temperature::mirek_of_kelvin(static_cast<double>(v));
    }
    if (v <= 48) return scene_set::no_tc;
    if (v > 10000) return 49;
    return scene_set::tc_base - static_cast<int>(v);
}

int read_scene_xy(const std::wstring& text)
{
    const auto v = real(text);
    if (!v) return 255;
    return std::clamp(static_cast<int>(*v * 1000.0), 0, 1000);
}

int scene_mirek_to_tc(int mirek)
{
    // 0xFFFF is the gear's mark for no value and must be caught before the arithmetic, which would
    // take it for 65535 mirek.
    if (mirek == 0xFFFF) return scene_set::no_tc;
    // A gear's value outside the slider's 49..10000 mirek stays on the slider.
    return std::clamp(scene_set::tc_base - mirek, 49, scene_set::no_tc);
}

int scene_word_to_thousandths(uint16_t word)
{
    // Tested first, since the division would turn the no-value mark into an ordinary 1000. The
    // product below stays within 32 bits, and 32768 gives 500.
    if (word == 0xFFFF) return scene_set::no_xy;
    return static_cast<int>(uint32_t{word} * 1000 / 65535);
}

uint16_t scene_thousandths_to_word(int thousandths)
{
    // Widened to 32 bits because the product reaches 65535000. The division cuts off, so 500 gives
    // 32767, while 1000 gives exactly 65535.
    return static_cast<uint16_t>(static_cast<uint32_t>(std::clamp(thousandths, 0, 1000)) * 65535 / 1000);
}

std::optional<uint32_t> scene_swatch_colour(scene_mode mode, const scene_values& v)
{
    uint32_t out = 0;
    switch (mode) {
    case scene_mode::rgbwaf:
        // One masked primary is enough for no swatch; white, amber and free have no influence on
        // it.
        if (v.red == 255 || v.green == 255 || v.blue == 255) return std::nullopt;
        // Red sits in the lowest byte: red 1, green 2 and blue 3 give 0x030201.
        return static_cast<uint32_t>(v.red | v.green << 8 | v.blue << 16);
    case scene_mode::tc:
        // The conversion is a service that may not be installed, so it is tested before the call;
        // without it there is no swatch.
        if (v.tc == scene_set::no_tc || !colour_utility_hooks().mirek_to_rgb) return std::nullopt;
        if (!colour_utility_hooks().mirek_to_rgb(static_cast<uint16_t>(scene_tc_to_mirek(v.tc)), out))
            return std::nullopt;
        return out;
    case scene_mode::xy: {
        if (!colour_utility_hooks().cie_xy_to_rgb) return std::nullopt;
        const uint32_t xy = uint32_t{scene_thousandths_to_word(v.x)} << 16 | scene_thousandths_to_word(v.y);
        if (!colour_utility_hooks().cie_xy_to_rgb(xy, out)) return std::nullopt;
        return out;
    }
    default: {
        if (v.level == 255) return std::nullopt;
        // The grey follows the light output in percent, not the raw level: 50 percent gives 127 in
        // all three channels.
        const int grey = static_cast<int>(DALI::arc_power_to_percent(byte_of(v.level)) * 255 / 100);
        return static_cast<uint32_t>(grey | grey << 8 | grey << 16);
    }
    }
}

// ---- frames ----

dali16_bit_frame scene_initialise_frame() { return af::frame16(af::initialise, 0x00); }
dali16_bit_frame scene_terminate_frame() { return af::frame16(af::terminate, 0x00); }

// Builds the frames that write scene n. The store frame brings its level in DTR0 and comes last,
// after the temporary colour has been set, because the colour frames use DTR0 for their own data.
// The caller must keep n within the scene range, since it is added to the opcodes unchecked.
std::vector<dali16_bit_frame> scene_store_frames(scene_mode mode, int n, const scene_values& v,
                                                 const scene_destination& destination)
{
    const uint8_t a = destination.command_byte();
    const auto remove = af::frame16(a, static_cast<uint8_t>(remove_from_scene + n));
    const auto store = af::frame16_dtr(a, static_cast<uint8_t>(store_dtr_as_scene + n), byte_of(v.level));
    std::vector<dali16_bit_frame> out;
    switch (mode) {
    case scene_mode::level_only:
        out.push_back(v.level == 255 ? remove : store);
        break;
    case scene_mode::rgbwaf:
        // Removed only when level and all six channels are masked. With one channel set the scene
        // is still stored, with 255 as its level.
        if (v.level == 255 && all_rgbwaf_masked(v)) {
            out.push_back(remove);
            break;
        }
        rgbwaf_frames(out, v, a);
        out.push_back(store);
        break;
    case scene_mode::tc:
        if (v.tc == scene_set::no_tc) {
            // Removal has to come first; in the other order it would take away the level just
            // stored.
            out.push_back(remove);
            out.push_back(store);
            break;
        }
        out.push_back(dtr1_dtr0(static_cast<uint16_t>(scene_tc_to_mirek(v.tc))));
        out.push_back(dt8(a, set_temporary_tc));
        out.push_back(store);
        break;
    case scene_mode::xy:
        if (v.level == 255 && v.x == scene_set::no_xy && v.y == scene_set::no_xy) {
            out.push_back(remove);
            break;
        }
        xy_frames(out, v, a);
        out.push_back(store);
        break;
    }
    return out;
}

// Shows the values on the lamps without writing a scene: the temporary colour is set and
// activated, then the level follows as direct arc power. An empty list means there is nothing to
// show.
std::vector<dali16_bit_frame> scene_preview_frames(scene_mode mode, const scene_values& v,
                                                   const scene_destination& destination)
{
    const uint8_t a = destination.command_byte();
    std::vector<dali16_bit_frame> out;
    switch (mode) {
    case scene_mode::level_only:
        if (v.level == 255) return {};
        // The level frame is added after the switch, so level 200 for short address 5 yields the
        // single frame 10, 200.
        break;
    case scene_mode::rgbwaf:
        if (v.level == 255 && all_rgbwaf_masked(v)) return {};
        rgbwaf_frames(out, v, a);
        out.push_back(dt8(a, activate));
        break;
    case scene_mode::tc:
        if (v.tc == scene_set::no_tc) return {};
        out.push_back(dtr1_dtr0(static_cast<uint16_t>(scene_tc_to_mirek(v.tc))));
        out.push_back(dt8(a, set_temporary_tc));
        out.push_back(dt8(a, activate));
        break;
    case scene_mode::xy:
        if (v.level == 255 && v.x == scene_set::no_xy && v.y == scene_set::no_xy) return {};
        xy_frames(out, v, a);
        out.push_back(dt8(a, activate));
        break;
    }
    // 255 is no level to go to, so a colour with a masked level is activated alone.
    if (v.level != 255) out.push_back(af::frame16(destination.arc_byte(), byte_of(v.level)));
    return out;
}

// ---- transfers ----

bool send_scene_frames(CDALIDevice& network, const std::vector<dali16_bit_frame>& frames)
{
    // Stops at the first failure; frames already sent keep their effect and the rest are not sent.
    for (const dali16_bit_frame& f : frames)
        if (!send_succeeded(network.send_frame(f), f.answer_required != 0)) return false;
    return true;
}

// Reads the level, then only the colour belonging to the mode. A failed query discards everything,
// so a caller never gets a level without its colour. It sends no INITIALISE itself; both readers
// call it inside framed_transfer.
std::optional<scene_values> query_scene(CDALIDevice& network, int n, uint8_t a, scene_mode mode)
{
    scene_values v;
    uint8_t level = 0;
    if (!DALI::query_address(network, query_scene_level + n, a, level)) return std::nullopt;
    v.level = level;
    const auto scene = static_cast<uint8_t>(n);
    switch (mode) {
    case scene_mode::rgbwaf: {
        uint32_t rgb = 0, waf = 0;
        if (!DALI::query_address_rgbwaf(network, scene, a, rgb, waf)) return std::nullopt;
        // The packed words hold the first channel in the lowest byte, the same layout the swatch
        // colour uses.
        v.red = rgb & 0xFF;
        v.green = rgb >> 8 & 0xFF;
        v.blue = rgb >> 16 & 0xFF;
        v.white = waf & 0xFF;
        v.amber = waf >> 8 & 0xFF;
        v.free = waf >> 16 & 0xFF;
        break;
    }
    case scene_mode::tc: {
        uint16_t mirek = 0;
        if (!DALI::query_address_colour_temperature(network, scene, a, mirek)) return std::nullopt;
        v.tc = scene_mirek_to_tc(mirek);
        break;
    }
    case scene_mode::xy: {
        uint32_t xy = 0;
        if (!DALI::query_address_xy(network, scene, a, xy)) return std::nullopt;
        v.x = scene_word_to_thousandths(static_cast<uint16_t>(xy >> 16));
        v.y = scene_word_to_thousandths(static_cast<uint16_t>(xy));
        break;
    }
    default: break;
    }
    return v;
}

namespace {

// INITIALISE x2, the body, TERMINATE on every way out; a user abort still
// ends the gear's initialisation state before it is passed on.
template <class Body>
auto framed_transfer(CDALIDevice& network, Body&& body) -> decltype(body())
{
    using result = decltype(body());
    // An empty result stands for failure: false for storing, an empty optional for reading. The
    // body's result type must therefore be default-constructible with that meaning.
    try {
        if (!send_scene_frames(network, {scene_initialise_frame()})) {
            // Sent even though INITIALISE failed, because some gear may have received it all the
            // same.
            send_scene_frames(network, {scene_terminate_frame()});
            return result{};
        }
        result r = body();
        // A failed TERMINATE turns an otherwise good transfer into a failure.
        if (!send_scene_frames(network, {scene_terminate_frame()})) return result{};
        return r;
    } catch (const DALIOperationAborted&) {
        // A std::exception from this last TERMINATE is swallowed, so that the rethrow below passes
        // on the user's abort and not the later error.
        try {
            send_scene_frames(network, {scene_terminate_frame()});
        } catch (const std::exception&) {
        }
        throw;
    }
}

}  // namespace

std::optional<scene_values> read_gear_scene(CDALIDevice& network, int n, uint8_t a, scene_mode mode)
{
    // Checked before the first frame, so a bad scene number or address causes no bus traffic. The
    // address is the plain short address 0 to 63, not the shifted byte.
    if (n < 0 || n >= scene_set::scenes || a > 63) return std::nullopt;
    return framed_transfer(network, [&] { return query_scene(network, n, a, mode); });
}

std::optional<std::vector<scene_values>> read_gear_scenes(CDALIDevice& network, uint8_t a, scene_mode mode,
                                                          const scene_transfer_progress& progress)
{
    if (a > 63) return std::nullopt;
    if (progress.tracker) progress.tracker->set_range(scene_set::scenes);
    return framed_transfer(network, [&]() -> std::optional<std::vector<scene_values>> {
        std::vector<scene_values> out;
        for (int n = 0; n < scene_set::scenes; ++n) {
            // Stopping is possible between scenes only. Returning from the body, instead of
            // leaving framed_transfer directly, makes sure TERMINATE is still sent. Scenes read so
            // far are discarded.
            if (progress.stop.stop_requested()) return std::nullopt;
            if (progress.tracker) progress.tracker->set_position(n);
            const auto v = query_scene(network, n, a, mode);
            if (!v) return std::nullopt;
            out.push_back(*v);
        }
        return out;
    });
}

bool store_gear_scenes(CDALIDevice& network, const scene_destination& destination, scene_mode mode,
                       const std::vector<std::pair<int, scene_values>>& scenes,
                       const scene_transfer_progress& progress)
{
    if (progress.tracker) progress.tracker->set_range(static_cast<int>(scenes.size()));
    // An empty list still sends INITIALISE and TERMINATE and counts as success.
    return framed_transfer(network, [&] {
        int done = 0;
        for (const auto& [n, v] : scenes) {
            // A bad scene number ends the transfer just like a stop request. Scenes stored before
            // it remain in the gear, so false does not mean that nothing was changed.
            if (n < 0 || n >= scene_set::scenes || progress.stop.stop_requested()) return false;
            // The position counts the scenes begun, not their numbers, because the list may hold
            // any selection of scenes.
            if (progress.tracker) progress.tracker->set_position(done++);
            if (!send_scene_frames(network, scene_store_frames(mode, n, v, destination))) return false;
        }
        return true;
    });
}
