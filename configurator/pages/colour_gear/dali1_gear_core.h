#pragma once
// The read and write of the DALI-1 gear parameter block that the colour
// pages (tunable white, xy, RGB, RGBW), the 0-10 V LED interface's general
// tab and the switching gear share: groups, the 16 scenes with the colour
// each scene holds, MAX, MIN, the power-on and system-failure levels with
// their colours, fade time and rate. What differs per family comes from
// its traits: the settings class, where each value lives and its validity
// bit, how a stored colour is asked and how a colour is set before a STORE.
//
// Both run on a page's worker with the bus's I/O token held.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/colour_gear/dali1_gear_settings.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/sending/device_send.h"

namespace dali1_gear_core {

using progress_step = std::function<void()>;

inline void advance(const progress_step& step)
{
    if (step) step();
}

template <class Traits>
using colour_of = std::array<uint16_t, Traits::columns>;

template <class Traits>
bool is_mask(const colour_of<Traits>& colour)
{
    for (uint16_t v : colour)
        if (v != Traits::colour_mask) return false;
    return true;
}

// What a read found: ok when every value of the block answered; skipped
// names the groups of values that did not (empty when none); ended_at, for
// a read that ended at a query that stayed unanswered, the group it asked
// (empty when the read went to its end).
struct read_result {
    bool ok = true;
    std::wstring skipped;
    std::wstring ended_at;
};

// Whether the family's read asks the actual level too (the pages that
// show it).
template <class Traits>
constexpr bool reads_actual_level()
{
    if constexpr (requires { Traits::reads_actual_level; })
        return Traits::reads_actual_level;
    else
        return true;
}

// Whether a read without the actual level counts as one that missed a value.
template <class Traits>
constexpr bool requires_actual_level()
{
    if constexpr (requires { Traits::requires_actual_level; })
        return Traits::requires_actual_level;
    else
        return false;
}

// Whether the power-on and system-failure levels count as read when the
// gear reports no colour with them.
template <class Traits>
constexpr bool keeps_level_without_colour()
{
    if constexpr (requires { Traits::keeps_level_without_colour; })
        return Traits::keeps_level_without_colour;
    else
        return false;
}

// Whether such a level without a reported colour takes MASK as its
// colour (rather than keeping the colour it held).
template <class Traits>
constexpr bool masks_level_colour_without_report()
{
    if constexpr (requires { Traits::masks_level_colour_without_report; })
        return Traits::masks_level_colour_without_report;
    else
        return false;
}

// Whether the family asks its colour after the actual level only when the
// actual level answered.
template <class Traits>
constexpr bool colour_only_after_actual_level()
{
    if constexpr (requires { Traits::colour_only_after_actual_level; })
        return Traits::colour_only_after_actual_level;
    else
        return false;
}

// Whether each scene counts as unknown (level 255, colour MASK, in the
// settings and the node's cache) before its level is asked, so that a scene
// that does not answer keeps nothing of an earlier read.
template <class Traits>
constexpr bool unknown_scene_before_query()
{
    if constexpr (requires { Traits::unknown_scene_before_query; })
        return Traits::unknown_scene_before_query;
    else
        return false;
}

// Whether a gear that leaves QUERY ACTUAL LEVEL, MAX, MIN, POWER ON,
// SYSTEM FAILURE LEVEL or QUERY FADE unanswered ends the read at once as
// failed (the query's exception), rather than the read going on and naming
// the silent values afterwards.
template <class Traits>
constexpr bool ends_read_without_answer()
{
    if constexpr (requires { Traits::ends_read_without_answer; })
        return Traits::ends_read_without_answer;
    else
        return false;
}

// Whether a query with more than one attempt that stays unanswered ends
// the read at that step, with what was gathered until then (rather than
// the read going on without it); a single query's silence does not.
template <class Traits>
constexpr bool ends_read_at_silent_query()
{
    if constexpr (requires { Traits::ends_read_at_silent_query; })
        return Traits::ends_read_at_silent_query;
    else
        return false;
}

// Whether the group mask is 0 until the group query answers, so that a
// read whose groups did not answer keeps no mask of an earlier one.
template <class Traits>
constexpr bool zeroes_groups_before_query()
{
    if constexpr (requires { Traits::zeroes_groups_before_query; })
        return Traits::zeroes_groups_before_query;
    else
        return false;
}

template <class Traits>
constexpr gear_bus::on_silence silence_of(unsigned attempts)
{
    return ends_read_at_silent_query<Traits>() && attempts > 1 ? gear_bus::on_silence::ends_sequence
                                                               : gear_bus::on_silence::none;
}

// Thrown out of a step whose query stayed unanswered, in a read that ends
// there; what names the values the step asked.
struct read_ended {
    const wchar_t* what;
};

// Runs a query (or a step of queries) whose silence ends the read, naming
// what it asks.
template <class Query>
auto ending_read_at(const wchar_t* what, Query&& query) -> decltype(query())
{
    try {
        return query();
    } catch (const DCException&) {
        throw read_ended{what};
    }
}

// The attempts of each QUERY SCENE LEVEL.
template <class Traits>
constexpr unsigned scene_query_attempts()
{
    if constexpr (requires { Traits::scene_query_attempts; })
        return Traits::scene_query_attempts;
    else
        return gear_bus::default_attempts;
}

// The attempts of each scene store or removal and of each STORE THE DTR
// of a level or fade.
template <class Traits>
constexpr unsigned store_attempts()
{
    if constexpr (requires { Traits::store_attempts; })
        return Traits::store_attempts;
    else
        return gear_bus::default_attempts;
}

// The attempts of each STORE THE DTR of a level or fade and of the
// temporary colour sent before a level (the scene stores keep
// store_attempts).
template <class Traits>
constexpr unsigned level_store_attempts()
{
    if constexpr (requires { Traits::level_store_attempts; })
        return Traits::level_store_attempts;
    else
        return store_attempts<Traits>();
}

// Whether a scene without colour is taken out of the scene before its
// level is stored (rather than stored with a MASK temporary colour).
template <class Traits>
constexpr bool removes_masked_scene_first()
{
    if constexpr (requires { Traits::removes_masked_scene_first; })
        return Traits::removes_masked_scene_first;
    else
        return false;
}

// Whether a scene that could not be stored still lets the family's own
// values (write_extras) go out after it; the levels and fades do not.
template <class Traits>
constexpr bool writes_extras_after_failed_scene()
{
    if constexpr (requires { Traits::writes_extras_after_failed_scene; })
        return Traits::writes_extras_after_failed_scene;
    else
        return false;
}

template <class Traits>
uint32_t block_mask()
{
    constexpr gear_block_bits b = Traits::bits;
    uint32_t mask = 0;
    for (size_t bit : {b.groups, b.scenes, b.max, b.min, b.power_on, b.system_failure, b.fade_time, b.fade_rate})
        mask |= 1u << bit;
    return mask;
}

// One scene from the gear: QUERY SCENE LEVEL n, then the colour the gear
// reports for it. The level answered goes into s and the node's copy at
// once; the colour only when it was answered too. False when either was
// not (the scenes' bit then tells that the scenes do not count as read).
template <class Traits>
bool read_scene(CDALIDevice& device, typename Traits::settings& s, size_t n)
{
    if constexpr (unknown_scene_before_query<Traits>()) {
        colour_of<Traits> masked;
        masked.fill(Traits::colour_mask);
        device.scene_levels[n] = 255;
        Traits::scene_level(s, n) = 255;
        Traits::set_scene_colour(s, n, masked);
    }
    constexpr unsigned attempts = scene_query_attempts<Traits>();
    const std::optional<uint8_t> level = gear_bus::ask(device, static_cast<uint8_t>(176 + n), std::nullopt,
                                                       std::nullopt, attempts, silence_of<Traits>(attempts));
    if (!level) return false;
    device.scene_levels[n] = *level;
    Traits::scene_level(s, n) = *level;
    std::optional<colour_of<Traits>> colour;
    if constexpr (requires { Traits::query_scene_colour(device, uint8_t{}); })
        colour = Traits::query_scene_colour(device, *level);
    else
        colour = Traits::query_stored_colour(device);
    if (!colour) return false;
    Traits::set_scene_colour(s, n, *colour);
    return true;
}

// Every value of the block, each group of values under its bit. The bits
// the read owns are cleared first, so a read that breaks off shows nothing
// of an earlier one as freshly read.
// after_fades runs between the fade query and the family's own values (the
// page's actual colour).
// For the families whose read ends at a silent query, a step that meets
// one ends the read there: the values of the steps before it are kept, the
// later steps are not asked.
template <class Traits>
read_result read_block(CDALIDevice& device, typename Traits::settings& s, const progress_step& step,
                       const std::function<void()>& after_fades = {})
{
    constexpr gear_block_bits bits = Traits::bits;
    s.clear_valid_flags(block_mask<Traits>() | Traits::extra_bits);
    read_result result;
    const auto miss = [&](const wchar_t* what) {
        result.ok = false;
        if (!result.skipped.empty()) result.skipped += L", ";
        result.skipped += what;
    };
    // One step of the read; in the families that end at silence, a silent
    // query of it ends the read, named what (unless the step names it more
    // closely itself).
    const auto read_step = [&](const wchar_t* what, auto&& body) -> decltype(body()) {
        if constexpr (ends_read_at_silent_query<Traits>())
            return ending_read_at(what, body);
        else
            return body();
    };

    try {
        // What the family asks before the block (the maker's feature bytes).
        if constexpr (requires { Traits::read_before_block(device, s, step); })
            read_step(L"feature bytes", [&] { Traits::read_before_block(device, s, step); });

        if constexpr (zeroes_groups_before_query<Traits>()) Traits::groups(s) = 0;
        if (const std::optional<uint32_t> groups =
                read_step(L"groups", [&] { return dali_utilities::DALI::read_device_groups(device); })) {
            // The node keeps the mask as well: the tree and the group buttons
            // fall back to it.
            device.groups = static_cast<uint16_t>(*groups);
            Traits::groups(s) = static_cast<uint16_t>(*groups);
            s.validity.set(bits.groups);
        } else {
            miss(L"groups");
        }
        advance(step);

        // What the family asks between the groups and the scenes (the physical
        // minimum level).
        if constexpr (requires { Traits::read_after_groups(device, s, step); })
            read_step(L"physical minimum level", [&] { Traits::read_after_groups(device, s, step); });

        bool scenes = true;
        for (size_t n = 0; n < 16 && scenes; ++n) {
            const bool read = read_step(L"scenes", [&] { return read_scene<Traits>(device, s, n); });
            advance(step);
            if (!read) scenes = false;
        }
        if (scenes)
            s.validity.set(bits.scenes);
        else
            miss(L"scenes");

        // The queries every DALI-1 gear answers; for the families that end the
        // read on silence, no answer is thrown through to the read's runner
        // (ends_read_without_answer) or ends the read at that query
        // (ends_read_at_silent_query).
        const auto ask_level = [&](uint8_t opcode, const wchar_t* what) -> std::optional<uint8_t> {
            if constexpr (ends_read_without_answer<Traits>())
                return gear_bus::ask_required(device, opcode);
            else if constexpr (ends_read_at_silent_query<Traits>())
                return ending_read_at(what, [&] { return gear_bus::ask_required(device, opcode); });
            else
                return gear_bus::ask(device, opcode);
        };

        bool actual_answered = false;
        if constexpr (reads_actual_level<Traits>()) {
            if (const std::optional<uint8_t> actual = ask_level(160, L"actual level")) {
                actual_answered = true;
                device.actual_level = *actual;
                device.validity.set_bits_from_mask(device_valid::actual_level);
            } else if (requires_actual_level<Traits>()) {
                miss(L"actual level");
            }
            advance(step);
        }

        // What the family asks right after the actual level (the colour type
        // and the actual colour).
        if constexpr (requires { Traits::read_after_actual_level(device, s, step, miss); })
            if (actual_answered || !colour_only_after_actual_level<Traits>())
                read_step(L"colour type", [&] { Traits::read_after_actual_level(device, s, step, miss); });

        const auto level = [&](uint8_t opcode, uint8_t& field, uint8_t& cached, size_t bit, const wchar_t* what) {
            if (const std::optional<uint8_t> v = ask_level(opcode, what)) {
                field = *v;
                cached = *v;
                s.validity.set(bit);
            } else {
                miss(what);
            }
            advance(step);
        };
        level(161, Traits::max_level(s), device.max_level, bits.max, L"MAX level");
        level(162, Traits::min_level(s), device.min_level, bits.min, L"MIN level");

        // The gear reports the colour stored with a level right after its query.
        const auto level_with_colour = [&](uint8_t opcode, bool power_on, size_t bit, const wchar_t* what) {
            const std::optional<uint8_t> v = ask_level(opcode, what);
            // The level the gear answered is kept (on the node and in the
            // settings) even when its colour then does not answer; the group's
            // bit still tells whether level and colour count as read.
            if (v) {
                (power_on ? device.level3 : device.level2) = *v;
                (power_on ? Traits::power_on_level(s) : Traits::system_failure_level(s)) = *v;
            }
            std::optional<colour_of<Traits>> colour =
                v ? read_step(what, [&] { return Traits::query_stored_colour(device); }) : std::nullopt;
            if (v && !colour && masks_level_colour_without_report<Traits>()) {
                colour.emplace();
                colour->fill(Traits::colour_mask);
            }
            advance(step);
            // A level (or its colour) the gear did not give counts against
            // the read and is named in its message: the read is not reported
            // as whole while the page shows no value of the gear there.
            if (!v || (!colour && !keeps_level_without_colour<Traits>())) {
                miss(what);
                return;
            }
            // A family that keeps the level keeps the colour it held when the
            // gear does not report one.
            if (colour) {
                if (power_on)
                    Traits::set_power_on_colour(s, *colour);
                else
                    Traits::set_system_failure_colour(s, *colour);
            }
            s.validity.set(bit);
        };
        level_with_colour(163, true, bits.power_on, L"power-on level");
        if (Traits::reads_system_failure(device))
            level_with_colour(164, false, bits.system_failure, L"system-failure level");
        else
            device.level2 = 255;

        if (const std::optional<uint8_t> fades = ask_level(165, L"fade time and rate")) {
            Traits::fade_time(s) = static_cast<uint8_t>(*fades >> 4);
            Traits::fade_rate(s) = static_cast<uint8_t>(*fades & 0x0F);
            device.fade_time = Traits::fade_time(s);
            device.fade_rate = Traits::fade_rate(s);
            s.validity.set(bits.fade_time);
            s.validity.set(bits.fade_rate);
        } else {
            miss(L"fade time and rate");
        }
        advance(step);
        if (after_fades) read_step(L"actual colour", [&] { after_fades(); });

        read_step(L"further values", [&] {
            if constexpr (requires { Traits::read_extras(device, s, step, miss); })
                Traits::read_extras(device, s, step, miss);
            else
                Traits::read_extras(device, s, step);
        });
    } catch (const read_ended& ended) {
        miss(ended.what);
        result.ended_at = ended.what;
    }
    return result;
}

// What a write found.
struct write_result {
    bool ok = true;
    int failed_scene = -1;  // the scene that could not be stored
    std::wstring failed_step;
};

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The scenes and parameters of values that known holds as read (its
// validity bits), in the order the gear takes them; each send is checked
// and the first failure ends the write.
// Values never read are left out: the working copy holds placeholders for
// them (0, or what a file carried), and sending those would overwrite what
// the gear holds with values nobody saw. A send the bus did not carry ends
// the write as failed, so that the device's settings do not take values
// the gear never got and the user is not told they were written.
// One scene to the gear from values: REMOVE FROM SCENE n when neither a
// level nor a colour is set, otherwise the scene's colour as the temporary
// colour and STORE THE DTR AS SCENE n with the level. False when a send
// failed.
template <class Traits>
bool write_scene(CDALIDevice& device, const typename Traits::settings& values, size_t n)
{
    constexpr unsigned attempts = store_attempts<Traits>();
    const uint8_t level = Traits::scene_level(values, n);
    const colour_of<Traits> colour = Traits::scene_colour(values, n);
    if (level == 255 && is_mask<Traits>(colour))
        return gear_bus::send(device, static_cast<uint8_t>(80 + n), std::nullopt, std::nullopt, false,
                              attempts);  // REMOVE FROM SCENE
    if (removes_masked_scene_first<Traits>() && is_mask<Traits>(colour)) {
        // The scene keeps no colour: out of the scene first, then its level.
        return gear_bus::send(device, static_cast<uint8_t>(80 + n), std::nullopt, std::nullopt, false, attempts) &&
               gear_bus::send(device, static_cast<uint8_t>(64 + n), level, std::nullopt, false, attempts);
    }
    bool temporary = false;
    if constexpr (requires { Traits::set_scene_temporary(device, colour); })
        temporary = Traits::set_scene_temporary(device, colour);
    else
        temporary = Traits::set_temporary(device, colour);
    return temporary && gear_bus::send(device, static_cast<uint8_t>(64 + n), level, std::nullopt, false,
                                       attempts);  // STORE THE DTR AS SCENE
}

template <class Traits>
write_result write_block(CDALIDevice& device, const typename Traits::settings& values,
                         const typename Traits::settings& known, const progress_step& step)
{
    constexpr gear_block_bits bits = Traits::bits;
    using S = typename Traits::settings;
    write_result result;
    const S& v = values;
    if (known.validity.test(bits.scenes)) {
        for (size_t n = 0; n < 16; ++n) {
            const bool ok = write_scene<Traits>(device, values, n);
            advance(step);
            if (!ok) {
                result.ok = false;
                result.failed_scene = static_cast<int>(n);
                sleep_ms(100);
                if constexpr (writes_extras_after_failed_scene<Traits>()) {
                    // The levels and fades are left; the family's own values still go.
                    if (!Traits::write_extras(device, values, known, step)) result.failed_step = L"device settings";
                }
                return result;
            }
            sleep_ms(10);
        }
        sleep_ms(100);
    }
    constexpr unsigned level_attempts = level_store_attempts<Traits>();
    const auto store = [&](size_t bit, uint8_t opcode, uint8_t value, const wchar_t* what) {
        if (!result.ok || !known.validity.test(bit)) return;
        if (!gear_bus::send(device, opcode, value, std::nullopt, false, level_attempts)) {
            result.ok = false;
            result.failed_step = what;
        }
        advance(step);
    };
    const auto colour_then_store = [&](size_t bit, const colour_of<Traits>& colour, uint8_t opcode, uint8_t value,
                                       const wchar_t* what) {
        if (!result.ok || !known.validity.test(bit)) return;
        bool sent = false;
        if constexpr (requires { Traits::set_temporary(device, colour, level_attempts); })
            sent = Traits::set_temporary(device, colour, level_attempts);
        else
            sent = Traits::set_temporary(device, colour);
        if (!sent) {
            result.ok = false;
            result.failed_step = what;
            return;
        }
        store(bit, opcode, value, what);
    };
    // Gear whose MAX and MIN follow what it answers as (its device-type
    // list) decides with the device; the others from the settings alone.
    bool max_min = false;
    if constexpr (requires { Traits::writes_max_min(device, known); })
        max_min = Traits::writes_max_min(device, known);
    else
        max_min = Traits::writes_max_min(known);
    if (max_min) {
        store(bits.max, 42, Traits::max_level(v), L"MAX level");
        store(bits.min, 43, Traits::min_level(v), L"MIN level");
    }
    colour_then_store(bits.power_on, Traits::power_on_colour(values), 45, Traits::power_on_level(v), L"power-on level");
    // A family whose gear may lack the system-failure level decides with the
    // device: a level carried in from a file or a copy goes only to gear
    // that has one.
    bool system_failure = true;
    if constexpr (requires { Traits::writes_system_failure(device); })
        system_failure = Traits::writes_system_failure(device);
    if (system_failure)
        colour_then_store(bits.system_failure, Traits::system_failure_colour(values), 44,
                          Traits::system_failure_level(v), L"system-failure level");
    const uint8_t time = Traits::fade_time(v);
    const uint8_t rate = Traits::fade_rate(v);
    store(bits.fade_time, 46, time > 15 ? 15 : time, L"fade time");
    store(bits.fade_rate, 47, rate == 0 ? 1 : (rate > 15 ? 15 : rate), L"fade rate");
    if (result.ok && !Traits::write_extras(device, values, known, step)) {
        result.ok = false;
        result.failed_step = L"device settings";
    }
    return result;
}

}  // namespace dali1_gear_core
