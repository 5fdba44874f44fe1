/*
 * Keeps the colour state of simulated colour gear as one flat cell image and runs the DALI
 * commands that change or read it. A colour normally goes from the data registers into the
 * temporary slot, and activate moves it to the actual slot; scene, power-on and failure blocks
 * feed the temporary slot or are filled from it, and queries read the report slot. SimMultiDT8Gear
 * lets its base class handle a frame first, then passes it to execute_dt8 or execute_standard with
 * the base's answer. The converter class reuses all of this with a Tc-only image and its own
 * memory banks.
 */
#include "configurator/simulation/sim_dali2_colour_gear.h"

#include <span>

DALI_IMPLEMENT_SERIAL(SimMultiDT8Gear, "SimMultiDT8Gear", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(sim_dt8_to_dt6_device, "sim_dt8_to_dt6_device", platform::VERSIONABLE_SCHEMA | 1)

namespace {

namespace cc = colour_cell;

// Scene blocks lie back to back, twelve cells each, so scene 3 starts 36 cells after scene 0. The
// scene's colour type is not in the block but in its own cell at scene_type + n.
constexpr size_t scene_block(int n) { return cc::scene_values + 12 * static_cast<size_t>(n); }
// The power-on and failure values follow directly after their type cell, unlike scenes, whose
// types and values are in separate areas.
constexpr size_t power_on_block = cc::power_on_type + 1;
constexpr size_t failure_block = cc::failure_type + 1;
// The three slots of one channel are neighbours, so channel 2 in slot 1 is cell rgbwaf + 7. Six
// channels of one slot are therefore never contiguous and have to be copied one by one.
constexpr size_t rgbwaf_cell(size_t channel, size_t slot) { return cc::rgbwaf + 3 * channel + slot; }

// Copies the optional cells themselves, so an absent cell stays absent at the target. It runs
// upwards, so a target that overlaps the source from above would read cells already overwritten.
void copy_cells(colour_image_t& image, size_t to, size_t from, size_t n)
{
    for (size_t i = 0; i < n; ++i) image[to + i] = image[from + i];
}

// Copies the values of one colour type between a stored block (scene,
// power-on, failure: 12 cells) and a slot (temporary, report, actual).
void block_to_slot(colour_image_t& image, uint8_t type, size_t block, size_t slot)
{
    // Slots of x, y and tc are two cells apart and those of the primaries twelve, hence the
    // different factors. In a block, x takes cells 0 and 1 and y cells 2 and 3. A type without a
    // case leaves the slot as it was.
    switch (type) {
    case colour_type::xy:
        copy_cells(image, cc::x + 2 * slot, block, 2);
        copy_cells(image, cc::y + 2 * slot, block + 2, 2);
        break;
    case colour_type::tc: copy_cells(image, cc::tc + 2 * slot, block, 2); break;
    case colour_type::primary_n: copy_cells(image, cc::primary + 12 * slot, block, 12); break;
    case colour_type::rgbwaf:
        for (size_t k = 0; k < 6; ++k) image[rgbwaf_cell(k, slot)] = image[block + k];
        break;
    default: break;
    }
}

// The inverse of block_to_slot, and the two layouts must stay in step. Only the cells of the given
// type are written: storing a Tc changes two of the twelve and leaves old contents in the rest,
// which is harmless because the stored type decides what is read back.
void slot_to_block(colour_image_t& image, uint8_t type, size_t slot, size_t block)
{
    switch (type) {
    case colour_type::xy:
        copy_cells(image, block, cc::x + 2 * slot, 2);
        copy_cells(image, block + 2, cc::y + 2 * slot, 2);
        break;
    case colour_type::tc: copy_cells(image, block, cc::tc + 2 * slot, 2); break;
    case colour_type::primary_n: copy_cells(image, block, cc::primary + 12 * slot, 12); break;
    case colour_type::rgbwaf:
        for (size_t k = 0; k < 6; ++k) image[block + k] = image[rgbwaf_cell(k, slot)];
        break;
    default: break;
    }
}

// The channel count sits in the top three bits of the type features: 0x60 gives 3, 0x80 gives 4
// and 0xC3 gives 6.
int rgbwaf_channels(const colour_image_t& image) { return sim_colour::byte(image, cc::type_features) >> 5; }

}  // namespace

namespace sim_colour {

// Two-byte values are stored low byte first, so 0x9A followed by 0x02 reads as 666.
uint16_t value(const colour_image_t& image, size_t first)
{
    return static_cast<uint16_t>(byte(image, first) | byte(image, first + 1) << 8);
}

void set_value(colour_image_t& image, size_t first, uint16_t v)
{
    image[first] = static_cast<uint8_t>(v);
    image[first + 1] = static_cast<uint8_t>(v >> 8);
}

// Makes the temporary colour the actual one, provided the type features allow its type. The
// temporary type is cleared whether or not that worked, so a colour is used at most once and a
// second call changes nothing until a new type is set.
void activate(colour_image_t& image, const colour_rules& rules)
{
    // Only the low four bits survive. The upper four start at zero, so adding 16, 32 or 64 or
    // setting 0x80 leaves exactly one colour type marked active.
    uint8_t s = byte(image, cc::colour_status) & 0x0F;
    const uint8_t features = byte(image, cc::type_features);
    bool done = false;
    switch (byte(image, cc::temporary_type)) {
    case colour_type::xy:
        if (features & 1) {
            // 0xFFFF means no change for that coordinate, so x can move while y stays. The actual
            // slot is four cells after the temporary one.
            for (size_t at : {cc::x, cc::y})
                if (value(image, at) != 0xFFFF) set_value(image, at + 4, value(image, at));
            s = static_cast<uint8_t>(s + 16);
            done = true;
        }
        break;
    case colour_type::tc: {
        if (!(features & 2)) break;
        const uint16_t t = value(image, cc::tc);
        if (rules.tc_inside_limits) {
            // Under this rule a mask or a Tc outside the set limits leaves before done is set, so
            // both the actual value and the colour status stay. Without the rule, 0xFFFF keeps the
            // actual Tc but still makes Tc the active type.
            if (t == 0xFFFF || t < value(image, cc::tc_coolest) || t > value(image, cc::tc_warmest)) break;
            set_value(image, cc::tc + 4, t);
        } else if (t != 0xFFFF) {
            set_value(image, cc::tc + 4, t);
        }
        s = static_cast<uint8_t>(s + 32);
        done = true;
        break;
    }
    case colour_type::primary_n:
        if (features & 0x1C) {
            s = static_cast<uint8_t>(s + 64);
            done = true;
        }
        break;
    case colour_type::rgbwaf:
        // 32 is the lowest bit of the channel count, so this asks for at least one RGBWAF channel.
        if (features >= 32) {
            for (size_t k = 0; k < 6; ++k) {
                const optional_byte t = image[rgbwaf_cell(k, cc::slot_temporary)];
                // An absent temporary level turns the channel off, while 255 keeps its present
                // level.
                if (!t.has_value()) image[rgbwaf_cell(k, cc::slot_actual)] = 0;
                else if (t.value() != 255) image[rgbwaf_cell(k, cc::slot_actual)] = t.value();
            }
            s |= 0x80;
            done = true;
        }
        break;
    default: break;
    }
    if (done) image[cc::colour_status] = s;
    image[cc::temporary_type] = colour_type::none;
}

// Runs one device type 8 command. Setting commands hand back the answer they were given; queries
// replace it with a byte, or with -2 for no answer. Commands 242 and 243 change state only when
// the frame was repeated.
int execute_dt8(colour_image_t& image, const colour_rules& rules, SimDALI2Gear& gear, int command, int answer,
                bool repeated)
{
    const uint8_t d0 = gear.cell(gear_cell::dtr0), d1 = gear.cell(gear_cell::dtr1), d2 = gear.cell(gear_cell::dtr2);
    // DTR1 is the high byte and DTR0 the low one: 0x02 and 0x9A give 666.
    const auto v16 = static_cast<uint16_t>(d1 << 8 | d0);
    const uint8_t features = byte(image, cc::type_features);
    const int channels = rgbwaf_channels(image);
    // When the rules do not gate by features, commands for an unsupported type are still accepted
    // into the temporary slot; activate checks the features itself.
    const bool xy_ok = !rules.gated_by_features || (features & 1);
    const bool tc_ok = !rules.gated_by_features || (features & 2);
    const bool rgbwaf_ok = !rules.gated_by_features || channels != 0;
    switch (command) {
    case 224:
    case 225:
        // Each command writes one coordinate only; the other keeps what the temporary slot already
        // held.
        if (xy_ok) {
            image[cc::temporary_type] = colour_type::xy;
            set_value(image, command == 224 ? cc::x : cc::y, v16);
        }
        return answer;
    case 226: activate(image, rules); return answer;
    case 231:
        if (tc_ok) {
            image[cc::temporary_type] = colour_type::tc;
            set_value(image, cc::tc, v16);
        }
        return answer;
    case 235:
    case 236:
        if (rgbwaf_ok) {
            image[cc::temporary_type] = colour_type::rgbwaf;
            // Command 235 fills channels 0 to 2 and 236 channels 3 to 5, each from DTR0, DTR1 and
            // DTR2 in that order.
            const size_t first = command == 235 ? 0 : 3;
            image[rgbwaf_cell(first, cc::slot_temporary)] = d0;
            image[rgbwaf_cell(first + 1, cc::slot_temporary)] = d1;
            image[rgbwaf_cell(first + 2, cc::slot_temporary)] = d2;
        }
        return answer;
    case 237:
        if (rgbwaf_ok) image[cc::rgbwaf_control + cc::slot_temporary] = d0;
        return answer;
    case 238: {
        // Copies the whole report slot back into the temporary slot, two cells on for x, y and tc
        // and twelve for the primaries. The type goes along, so a following activation uses the
        // reported colour.
        for (size_t at : {cc::x, cc::y, cc::tc}) copy_cells(image, at, at + 2, 2);
        copy_cells(image, cc::primary, cc::primary + 12, 12);
        for (size_t k = 0; k < 6; ++k)
            image[rgbwaf_cell(k, cc::slot_temporary)] = image[rgbwaf_cell(k, cc::slot_report)];
        image[cc::rgbwaf_control] = image[cc::rgbwaf_control + 1];
        image[cc::temporary_type] = image[cc::report_type];
        return answer;
    }
    case 242: {
        if (!repeated) return answer;
        const uint16_t pc = value(image, cc::tc_physical_coolest), pw = value(image, cc::tc_physical_warmest);
        // DTR2 chooses the limit: 0 coolest, 1 warmest, 2 physical coolest, 3 physical warmest.
        // Values are in mirek, so the cooler limit is the smaller number, and each case keeps
        // coolest at or below warmest.
        switch (d2) {
        case 0:
            if (pc <= v16 && v16 <= pw) {
                set_value(image, cc::tc_coolest, v16);
                // A limit that passes its partner pushes it along: with the warmest at 400,
                // setting the coolest to 500 leaves both at 500.
                if (value(image, cc::tc_warmest) < v16) set_value(image, cc::tc_warmest, v16);
            }
            break;
        case 1:
            if (pc <= v16 && v16 <= pw) {
                set_value(image, cc::tc_warmest, v16);
                if (v16 < value(image, cc::tc_coolest)) set_value(image, cc::tc_coolest, v16);
            }
            break;
        case 2:
            // 0 and 0xFFFF are ignored. Any other value raises the limits below it: with limits of
            // 133 and 666, setting 200 lifts the coolest to 200 and leaves the warmest at 666.
            if (v16 != 0 && v16 != 0xFFFF) {
                set_value(image, cc::tc_physical_coolest, v16);
                for (size_t at : {cc::tc_coolest, cc::tc_warmest, cc::tc_physical_warmest})
                    if (value(image, at) < v16) set_value(image, at, v16);
            }
            break;
        case 3:
            // The mirror of the case above: limits greater than the new value come down to it, so
            // 400 lowers a warmest of 666 to 400 while a coolest of 133 stays.
            if (v16 != 0 && v16 != 0xFFFF) {
                set_value(image, cc::tc_physical_warmest, v16);
                for (size_t at : {cc::tc_warmest, cc::tc_coolest, cc::tc_physical_coolest})
                    if (value(image, at) > v16) set_value(image, at, v16);
            }
            break;
        default: break;
        }
        return answer;
    }
    case 243:
        if (rules.stores_gear_features && repeated) {
            const uint8_t old = image[cc::gear_features].value_or(1);
            // Only bit 0, automatic activation, is taken from DTR0; the other bits are kept. A
            // cell never set counts as 1.
            image[cc::gear_features] = static_cast<uint8_t>((old & 0xFE) | (d0 & 1));
        }
        return answer;
    case 247: return byte(image, cc::gear_features);
    case 248: return byte(image, cc::colour_status);
    case 249: return features;
    case 250: {
        // Cases that break leave here the first cell of a two-byte value for the common answer
        // below; one-byte queries return directly.
        size_t at = 0;
        switch (d0) {
        case 128: at = cc::tc_coolest; break;
        case 129: at = cc::tc_physical_coolest; break;
        case 130: at = cc::tc_warmest; break;
        case 131: at = cc::tc_physical_warmest; break;
        case 224:
        case 225:
            if (!xy_ok) return -2;
            at = (d0 == 224 ? cc::x : cc::y) + 2;
            break;
        case 226:
            if (!tc_ok) return -2;
            at = cc::tc + 2;
            break;
        case 240: return byte(image, cc::report_type);
        default:
            // Selectors 233 to 238 are channels 0 to 5, and d0 - 232 is the channel counted from
            // one. With three gated channels 235 still answers and 236 does not.
            if (d0 >= 233 && d0 <= 238 && (!rules.gated_by_features || channels >= d0 - 232))
                return byte(image, rgbwaf_cell(static_cast<size_t>(d0 - 233), cc::slot_report));
            return -2;
        }
        const uint16_t v = value(image, at);
        // One answer frame carries only a byte, so the full value goes into the registers and the
        // high byte is the answer: 666 puts 0x9A in DTR0, 0x02 in DTR1 and answers 2.
        gear.set_cell(gear_cell::dtr0, static_cast<uint8_t>(v));
        gear.set_cell(gear_cell::dtr1, static_cast<uint8_t>(v >> 8));
        return v >> 8;
    }
    case 252: return d0 <= 5 ? byte(image, cc::assigned_colour + d0) : 255;
    default: return answer;  // 240, 241, 245, 246 and the rest
    }
}

// Adds the colour side of the ordinary gear commands. It only moves colour cells and returns the
// given answer in every path.
int execute_standard(colour_image_t& image, const colour_rules& rules, int command, int answer, bool repeated)
{
    const bool automatic = byte(image, cc::gear_features) & 1;
    // Going to a scene replaces any pending temporary colour. Without automatic activation the
    // scene's colour waits there for command 226.
    if (command >= 16 && command <= 31) {
        const int n = command - 16;
        const uint8_t type = byte(image, cc::scene_type + static_cast<size_t>(n));
        image[cc::temporary_type] = type;
        block_to_slot(image, type, scene_block(n), cc::slot_temporary);
        if (automatic) activate(image, rules);
        return answer;
    }
    if (command == sim_message::direct_arc_power) {
        // A level command also applies a colour prepared earlier, so level and colour change
        // together.
        if (automatic) activate(image, rules);
        return answer;
    }
    const uint8_t temporary = byte(image, cc::temporary_type);
    // Saves the pending colour and uses it up. The type is stored even when none is pending, which
    // marks the target as having no colour of its own.
    const auto store = [&](size_t type_cell, size_t block) {
        image[type_cell] = temporary;
        slot_to_block(image, temporary, cc::slot_temporary, block);
        image[cc::temporary_type] = colour_type::none;
    };
    // Brings a stored colour into the report slot, where command 250 reads it. For a stored type
    // without values the report type still changes and the old report values stay.
    const auto report = [&](size_t type_cell, size_t block) {
        const uint8_t type = byte(image, type_cell);
        image[cc::report_type] = type;
        block_to_slot(image, type, block, cc::slot_report);
    };
    if (command >= 64 && command <= 79) {
        if (repeated) store(cc::scene_type + static_cast<size_t>(command - 64), scene_block(command - 64));
        return answer;
    }
    if (command >= 80 && command <= 95) {
        // Removing a scene clears only its type; the values stay in the block but are no longer
        // copied from it.
        if (repeated) image[cc::scene_type + static_cast<size_t>(command - 80)] = colour_type::none;
        return answer;
    }
    if (command >= 176 && command <= 191) {
        report(cc::scene_type + static_cast<size_t>(command - 176), scene_block(command - 176));
        return answer;
    }
    switch (command) {
    case 44:
        if (repeated) store(cc::failure_type, failure_block);
        return answer;
    case 45:
        if (repeated) store(cc::power_on_type, power_on_block);
        return answer;
    case 160: {
        const uint8_t status = byte(image, cc::colour_status);
        // Querying the actual level also snapshots the active colour into the report slot. The
        // status bits set by activate pick the type; if none of the tested ones applies, the
        // previous report remains.
        if (status & 0x80) {
            for (size_t k = 0; k < 6; ++k)
                image[rgbwaf_cell(k, cc::slot_report)] = image[rgbwaf_cell(k, cc::slot_actual)];
            image[cc::report_type] = colour_type::rgbwaf;
        } else if (status & 0x20) {
            set_value(image, cc::tc + 2, value(image, cc::tc + 4));
            image[cc::report_type] = colour_type::tc;
        } else if (rules.reports_xy_on_actual_level && (status & 0x10)) {
            set_value(image, cc::x + 2, value(image, cc::x + 4));
            set_value(image, cc::y + 2, value(image, cc::y + 4));
            image[cc::report_type] = colour_type::xy;
        }
        return answer;
    }
    case 163: report(cc::power_on_type, power_on_block); return answer;
    case 164: report(cc::failure_type, failure_block); return answer;
    default: return answer;
    }
}

// Image of gear that supports Tc only, with both limit pairs at 133 to 666 mirek, roughly 7500 K
// to 1500 K. Scenes, power-on and failure start without a colour, and automatic activation is on.
colour_image_t tunable_white_image()
{
    colour_image_t image{0};
    for (size_t i = 0; i < cc::count; ++i) image[i] = 0;
    for (size_t at : {cc::tc_coolest, cc::tc_physical_coolest}) set_value(image, at, 133);
    for (size_t at : {cc::tc_warmest, cc::tc_physical_warmest}) set_value(image, at, 666);
    for (size_t k = 0; k < 6; ++k) image[cc::assigned_colour + k] = 255;
    for (size_t n = 0; n < 16; ++n) image[cc::scene_type + n] = colour_type::none;
    image[cc::power_on_type] = colour_type::none;
    image[cc::failure_type] = colour_type::none;
    image[cc::gear_features] = 1;
    image[cc::type_features] = 2;
    return image;
}

// Starts from the tunable white image and switches the type features to RGBWAF, which turns Tc
// activation off. Scenes run from red through blue (5) and green (10) back to red (15), the levels
// of each adding up to 253 or 254.
colour_image_t rgb_image(bool with_white)
{
    // Red, green, blue, white of scenes 0..15: once round the colour wheel.
    static constexpr uint8_t wheel[16][4] = {
        {211, 0, 42, 0}, {169, 0, 84, 0}, {127, 0, 127, 0}, {84, 0, 169, 0}, {42, 0, 211, 0}, {0, 0, 254, 0},
        {0, 50, 203, 0}, {0, 101, 152, 0}, {0, 152, 101, 0}, {0, 203, 50, 0}, {0, 254, 0, 0}, {50, 203, 0, 0},
        {101, 152, 0, 0}, {152, 101, 0, 0}, {203, 50, 0, 0}, {254, 0, 0, 0},
    };
    // With a white channel these rows replace scenes 11 and 12: green and white at half level,
    // then white alone.
    static constexpr uint8_t white_scenes[2][4] = {{0, 127, 0, 127}, {0, 0, 0, 254}};
    colour_image_t image = tunable_white_image();
    const size_t channels = with_white ? 4 : 3;
    for (size_t k = 0; k < channels; ++k) image[cc::assigned_colour + k] = static_cast<uint8_t>(k + 1);
    for (size_t n = 0; n < 16; ++n) {
        image[cc::scene_type + n] = colour_type::rgbwaf;
        const uint8_t* levels = with_white && (n == 11 || n == 12) ? white_scenes[n - 11] : wheel[n];
        // All four levels are copied even for three channels; the fourth is then 0, as the wheel
        // has no white.
        for (size_t k = 0; k < 4; ++k) image[scene_block(static_cast<int>(n)) + k] = levels[k];
    }
    // 0x80 announces four channels and 0x60 three, in line with the count assigned above.
    image[cc::type_features] = with_white ? 0x80 : 0x60;
    return image;
}

}  // namespace sim_colour

// Starts as gear for every type but the primaries: 0xC3 is xy, Tc and six channels. The colour
// status 0x80 marks RGBWAF as active, so an actual level query before any colour command reports
// the six zero levels.
SimMultiDT8Gear::SimMultiDT8Gear(uint64_t identification_number)
{
    set_identification_number(identification_number);
    for (size_t i = 0; i < cc::count; ++i) colour_image[i] = 0;
    for (size_t at : {cc::tc_coolest, cc::tc_physical_coolest}) set_colour_value(at, 133);
    for (size_t at : {cc::tc_warmest, cc::tc_physical_warmest}) set_colour_value(at, 666);
    colour_image[cc::rgbwaf_control + cc::slot_actual] = 0x8F;
    colour_image[cc::temporary_type] = colour_type::none;
    colour_image[cc::report_type] = colour_type::none;
    for (int n = 0; n < 16; ++n) colour_image[cc::scene_type + static_cast<size_t>(n)] = 0x80;
    colour_image[cc::power_on_type] = 0x80;
    colour_image[cc::failure_type] = 0x80;
    colour_image[cc::gear_features] = 1;
    colour_image[cc::colour_status] = 0x80;
    colour_image[cc::type_features] = 0xC3;
}

int SimMultiDT8Gear::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // The base handles every frame, also those that are no extension frame, and its answer is the
    // default for the colour commands that have none of their own.
    const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
    const auto frame = take_extension_frame(message, data, flags, address);
    if (!frame) return base;
    const decoded& d = frame->command;
    const uint8_t type = frame->device_type;
    int answer = base;
    // The same command number can mean different things with and without device type 8, so the
    // type is tested first. Command 153 outside type 8 answers 8, the device type.
    if (type == 8) answer = sim_colour::execute_dt8(colour_image, stand_alone_colour_rules, *this, d.command, base,
                                                    is_repeated_frame());
    else if (d.command == 153) answer = 8;
    else answer = sim_colour::execute_standard(colour_image, stand_alone_colour_rules, d.command, base,
                                               is_repeated_frame());
    // Anything that does not fit in one answer byte becomes -2, no answer.
    return answer >= 0 && answer <= 255 ? answer : -2;
}

// The base record comes first, then the colour version and the image; reading must keep this
// order. The version is checked before the image is read, and the image goes through a local copy,
// so an exception while reading it leaves colour_image unchanged.
void SimMultiDT8Gear::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(colour_archive_version);
        colour_image.Serialize(ar);
        return;
    }
    if (ar.read_u32() > colour_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    colour_image_t image;
    image.Serialize(ar);
    colour_image = image;
}

namespace {

constexpr uint8_t converter_bank2[] = {0x11, 0x00, 0xFF, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static_assert(sizeof converter_bank2 == 18);

// The Tc table of the converter (pairs of level and mirek steps).
constexpr uint8_t converter_bank3[] = {
    0x43, 0x00, 0xFF, 0x18, 0x04, 0x66, 0x06, 0x20, 0x00, 0x8F, 0x02, 0x20, 0x00, 0x66, 0x06, 0x20,
    0x00, 0x85, 0x0B, 0x20, 0x00, 0x33, 0x13, 0x41, 0x00, 0xE1, 0x1A, 0xA3, 0x00, 0xD6, 0x23, 0x47,
    0x01, 0xCC, 0x2C, 0x8F, 0x02, 0xC2, 0x35, 0x66, 0x06, 0xB7, 0x3E, 0xCC, 0x0C, 0xAD, 0x47, 0x99,
    0x19, 0xEA, 0x51, 0xCC, 0x2C, 0x28, 0x5C, 0xFF, 0x3F, 0x65, 0x66, 0x98, 0x59, 0x32, 0x73, 0xFF,
    0x7F, 0xFF, 0x7F, 0x01,
};
static_assert(sizeof converter_bank3 == 68);

// Clearing first removes cells beyond the end of the table. Cell 1 is made absent afterwards,
// whatever the table has at that place.
void fill_from(DALI2MemoryBank& bank, std::span<const uint8_t> bytes)
{
    bank.clear();
    for (size_t i = 0; i < bytes.size(); ++i) bank[i] = bytes[i];
    bank[1].reset();
}

}  // namespace

// The base constructor has already set the number and a six-channel image; the last line replaces
// that image completely, leaving Tc as the only supported type. The loop over 0x03 to 0x08 comes
// after the identity is written, so its values are the ones that stay.
sim_dt8_to_dt6_device::sim_dt8_to_dt6_device(uint64_t identification_number)
    : SimMultiDT8Gear(identification_number)
{
    DALI2MemoryBank& b0 = get_bank(0);
    b0[0x00] = 0xA5;
    b0[0x02] = 0x03;
    write_maker_identity(b0, {0x61, 0x00, 0x15, 0, "", 0x16, 0x2E});
    for (size_t i = 0x03; i <= 0x08; ++i) b0[i] = 0x11;
    for (uint8_t bank : {1, 2, 3}) fill_bank(bank);
    colour_image = sim_colour::tunable_white_image();
}

// Only banks 1 to 3 have fixed contents here; other numbers, including 0, do nothing.
void sim_dt8_to_dt6_device::fill_bank(uint8_t bank)
{
    switch (bank) {
    case 1: fill_maker_bank1(get_bank(1)); break;
    case 2: fill_from(get_bank(2), converter_bank2); break;
    case 3: fill_from(get_bank(3), converter_bank3); break;
    default: break;
    }
}

void sim_dt8_to_dt6_device::set_article_number(uint32_t article) { write_article_number(get_bank(0), article); }

// Restores the converter's contents after the base's reset, with bank 0 standing for all three
// banks. A bank is refilled only if it exists and its cell 2 still holds 0x55 at that point. For
// banks 2 and 3 the refill puts 0xFF in that cell, so they must be unlocked again before another
// one.
void sim_dt8_to_dt6_device::reset_memory_bank(uint8_t bank)
{
    SimMultiDT8Gear::reset_memory_bank(bank);
    const auto unlocked = [&](uint8_t number) {
        const auto it = memory_banks.find(number);
        return it != memory_banks.end() && it->second->cells[2].value_or(0) == 0x55;
    };
    for (uint8_t number : {1, 2, 3})
        if ((bank == 0 || bank == number) && unlocked(number)) fill_bank(number);
}

// Adds only a version number after the base's record. It has to be read even though no data
// follows, or whatever comes next in the archive would be read from the wrong place.
void sim_dt8_to_dt6_device::Serialize(platform::CArchive& ar)
{
    SimMultiDT8Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(converter_archive_version);
        return;
    }
    if (ar.read_u32() > converter_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
}
