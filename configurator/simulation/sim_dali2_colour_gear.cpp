#include "configurator/simulation/sim_dali2_colour_gear.h"

DALI_IMPLEMENT_SERIAL(SimMultiDT8Gear, "SimMultiDT8Gear", platform::VERSIONABLE_SCHEMA | 1)

namespace {

namespace cc = colour_cell;

constexpr size_t scene_block(int n) { return cc::scene_values + 12 * static_cast<size_t>(n); }
constexpr size_t power_on_block = cc::power_on_type + 1;
constexpr size_t failure_block = cc::failure_type + 1;
constexpr size_t rgbwaf_cell(size_t channel, size_t slot) { return cc::rgbwaf + 3 * channel + slot; }

}  // namespace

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

uint16_t SimMultiDT8Gear::colour_value(size_t first) const
{
    return static_cast<uint16_t>(colour_byte(first) | colour_byte(first + 1) << 8);
}

void SimMultiDT8Gear::set_colour_value(size_t first, uint16_t v)
{
    colour_image[first] = static_cast<uint8_t>(v);
    colour_image[first + 1] = static_cast<uint8_t>(v >> 8);
}

void SimMultiDT8Gear::block_to_slot(uint8_t type, size_t block, size_t slot)
{
    auto copy = [&](size_t to, size_t from, size_t n) {
        for (size_t i = 0; i < n; ++i) colour_image[to + i] = colour_image[from + i];
    };
    switch (type) {
    case colour_type::xy:
        copy(cc::x + 2 * slot, block, 2);
        copy(cc::y + 2 * slot, block + 2, 2);
        break;
    case colour_type::tc: copy(cc::tc + 2 * slot, block, 2); break;
    case colour_type::primary_n: copy(cc::primary + 12 * slot, block, 12); break;
    case colour_type::rgbwaf:
        for (size_t k = 0; k < 6; ++k) colour_image[rgbwaf_cell(k, slot)] = colour_image[block + k];
        break;
    default: break;
    }
}

void SimMultiDT8Gear::slot_to_block(uint8_t type, size_t slot, size_t block)
{
    auto copy = [&](size_t to, size_t from, size_t n) {
        for (size_t i = 0; i < n; ++i) colour_image[to + i] = colour_image[from + i];
    };
    switch (type) {
    case colour_type::xy:
        copy(block, cc::x + 2 * slot, 2);
        copy(block + 2, cc::y + 2 * slot, 2);
        break;
    case colour_type::tc: copy(block, cc::tc + 2 * slot, 2); break;
    case colour_type::primary_n: copy(block, cc::primary + 12 * slot, 12); break;
    case colour_type::rgbwaf:
        for (size_t k = 0; k < 6; ++k) colour_image[block + k] = colour_image[rgbwaf_cell(k, slot)];
        break;
    default: break;
    }
}

void SimMultiDT8Gear::activate_colour()
{
    uint8_t s = colour_byte(cc::colour_status) & 0x0F;
    const uint8_t features = colour_byte(cc::type_features);
    bool done = false;
    switch (colour_byte(cc::temporary_type)) {
    case colour_type::xy:
        if (features & 1) {
            for (size_t at : {cc::x, cc::y})
                if (colour_value(at) != 0xFFFF) set_colour_value(at + 4, colour_value(at));
            s = static_cast<uint8_t>(s + 16);
            done = true;
        }
        break;
    case colour_type::tc:
        // This gear takes any temporary Tc but the unset value, without the
        // coolest/warmest check of the dimmer channels.
        if (features & 2) {
            if (colour_value(cc::tc) != 0xFFFF) set_colour_value(cc::tc + 4, colour_value(cc::tc));
            s = static_cast<uint8_t>(s + 32);
            done = true;
        }
        break;
    case colour_type::primary_n:
        if (features & 0x1C) {
            s = static_cast<uint8_t>(s + 64);
            done = true;
        }
        break;
    case colour_type::rgbwaf:
        if (features >= 32) {
            for (size_t k = 0; k < 6; ++k) {
                const optional_byte t = colour_image[rgbwaf_cell(k, cc::slot_temporary)];
                if (!t.has_value()) colour_image[rgbwaf_cell(k, cc::slot_actual)] = 0;
                else if (t.value() != 255) colour_image[rgbwaf_cell(k, cc::slot_actual)] = t.value();
            }
            s |= 0x80;
            done = true;
        }
        break;
    default: break;
    }
    if (done) colour_image[cc::colour_status] = s;
    colour_image[cc::temporary_type] = colour_type::none;
}

int SimMultiDT8Gear::execute_dt8(int command, int answer, bool repeated)
{
    const uint8_t d0 = cell(gear_cell::dtr0), d1 = cell(gear_cell::dtr1), d2 = cell(gear_cell::dtr2);
    const auto v16 = static_cast<uint16_t>(d1 << 8 | d0);
    const uint8_t features = colour_byte(cc::type_features);
    const int channels = rgbwaf_channels();
    switch (command) {
    case 224:
    case 225:
        if (features & 1) {
            colour_image[cc::temporary_type] = colour_type::xy;
            set_colour_value(command == 224 ? cc::x : cc::y, v16);
        }
        return answer;
    case 226: activate_colour(); return answer;
    case 231:
        if (features & 2) {
            colour_image[cc::temporary_type] = colour_type::tc;
            set_colour_value(cc::tc, v16);
        }
        return answer;
    case 235:
    case 236:
        if (channels != 0) {
            colour_image[cc::temporary_type] = colour_type::rgbwaf;
            const size_t first = command == 235 ? 0 : 3;
            colour_image[rgbwaf_cell(first, cc::slot_temporary)] = d0;
            colour_image[rgbwaf_cell(first + 1, cc::slot_temporary)] = d1;
            colour_image[rgbwaf_cell(first + 2, cc::slot_temporary)] = d2;
        }
        return answer;
    case 237:
        if (channels != 0) colour_image[cc::rgbwaf_control + cc::slot_temporary] = d0;
        return answer;
    case 238: {
        for (size_t at : {cc::x, cc::y, cc::tc}) {
            colour_image[at] = colour_image[at + 2];
            colour_image[at + 1] = colour_image[at + 3];
        }
        for (size_t i = 0; i < 12; ++i) colour_image[cc::primary + i] = colour_image[cc::primary + 12 + i];
        for (size_t k = 0; k < 6; ++k)
            colour_image[rgbwaf_cell(k, cc::slot_temporary)] = colour_image[rgbwaf_cell(k, cc::slot_report)];
        colour_image[cc::rgbwaf_control] = colour_image[cc::rgbwaf_control + 1];
        colour_image[cc::temporary_type] = colour_image[cc::report_type];
        return answer;
    }
    case 242: {
        if (!repeated) return answer;
        const uint16_t pc = colour_value(cc::tc_physical_coolest), pw = colour_value(cc::tc_physical_warmest);
        switch (d2) {
        case 0:
            if (pc <= v16 && v16 <= pw) {
                set_colour_value(cc::tc_coolest, v16);
                if (colour_value(cc::tc_warmest) < v16) set_colour_value(cc::tc_warmest, v16);
            }
            break;
        case 1:
            if (pc <= v16 && v16 <= pw) {
                set_colour_value(cc::tc_warmest, v16);
                if (v16 < colour_value(cc::tc_coolest)) set_colour_value(cc::tc_coolest, v16);
            }
            break;
        case 2:
            if (v16 != 0 && v16 != 0xFFFF) {
                set_colour_value(cc::tc_physical_coolest, v16);
                for (size_t at : {cc::tc_coolest, cc::tc_warmest, cc::tc_physical_warmest})
                    if (colour_value(at) < v16) set_colour_value(at, v16);
            }
            break;
        case 3:
            if (v16 != 0 && v16 != 0xFFFF) {
                set_colour_value(cc::tc_physical_warmest, v16);
                for (size_t at : {cc::tc_warmest, cc::tc_coolest, cc::tc_physical_coolest})
                    if (colour_value(at) > v16) set_colour_value(at, v16);
            }
            break;
        default: break;
        }
        return answer;
    }
    case 247: return colour_byte(cc::gear_features);
    case 248: return colour_byte(cc::colour_status);
    case 249: return features;
    case 250: {
        size_t at = 0;
        switch (d0) {
        case 128: at = cc::tc_coolest; break;
        case 129: at = cc::tc_physical_coolest; break;
        case 130: at = cc::tc_warmest; break;
        case 131: at = cc::tc_physical_warmest; break;
        case 224:
        case 225:
            if (!(features & 1)) return -2;
            at = (d0 == 224 ? cc::x : cc::y) + 2;
            break;
        case 226:
            if (!(features & 2)) return -2;
            at = cc::tc + 2;
            break;
        case 240: return colour_byte(cc::report_type);
        default:
            if (d0 >= 233 && d0 <= 238 && channels >= d0 - 232)
                return colour_byte(rgbwaf_cell(static_cast<size_t>(d0 - 233), cc::slot_report));
            return -2;
        }
        const uint16_t v = colour_value(at);
        set_cell(gear_cell::dtr0, static_cast<uint8_t>(v));
        set_cell(gear_cell::dtr1, static_cast<uint8_t>(v >> 8));
        return v >> 8;
    }
    case 252: return d0 <= 5 ? colour_byte(cc::assigned_colour + d0) : 255;
    default: return answer;  // 240, 241, 243 (the features stay), 245, 246 and the rest
    }
}

int SimMultiDT8Gear::execute_standard_colour(int command, int answer, bool repeated)
{
    if (command >= 16 && command <= 31) {
        const int n = command - 16;
        const uint8_t type = colour_byte(cc::scene_type + static_cast<size_t>(n));
        colour_image[cc::temporary_type] = type;
        block_to_slot(type, scene_block(n), cc::slot_temporary);
        if (colour_byte(cc::gear_features) & 1) activate_colour();
        return answer;
    }
    if (command == sim_message::direct_arc_power) {
        if (colour_byte(cc::gear_features) & 1) activate_colour();
        return answer;
    }
    const uint8_t temporary = colour_byte(cc::temporary_type);
    const auto store = [&](size_t type_cell, size_t block) {
        colour_image[type_cell] = temporary;
        slot_to_block(temporary, cc::slot_temporary, block);
        colour_image[cc::temporary_type] = colour_type::none;
    };
    const auto report = [&](size_t type_cell, size_t block) {
        const uint8_t type = colour_byte(type_cell);
        colour_image[cc::report_type] = type;
        block_to_slot(type, block, cc::slot_report);
    };
    if (command >= 64 && command <= 79) {
        if (repeated) store(cc::scene_type + static_cast<size_t>(command - 64), scene_block(command - 64));
        return answer;
    }
    if (command >= 80 && command <= 95) {
        if (repeated) colour_image[cc::scene_type + static_cast<size_t>(command - 80)] = colour_type::none;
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
    case 153: return 8;
    case 160: {
        const uint8_t status = colour_byte(cc::colour_status);
        if (status & 0x80) {
            for (size_t k = 0; k < 6; ++k)
                colour_image[rgbwaf_cell(k, cc::slot_report)] = colour_image[rgbwaf_cell(k, cc::slot_actual)];
            colour_image[cc::report_type] = colour_type::rgbwaf;
        } else if (status & 0x20) {
            set_colour_value(cc::tc + 2, colour_value(cc::tc + 4));
            colour_image[cc::report_type] = colour_type::tc;
        } else if (status & 0x10) {
            set_colour_value(cc::x + 2, colour_value(cc::x + 4));
            set_colour_value(cc::y + 2, colour_value(cc::y + 4));
            colour_image[cc::report_type] = colour_type::xy;
        }
        return answer;
    }
    case 163: report(cc::power_on_type, power_on_block); return answer;
    case 164: report(cc::failure_type, failure_block); return answer;
    default: return answer;
    }
}

int SimMultiDT8Gear::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
    if (active) return base;
    const decoded d = decode_sim_command(message, data, flags, address);
    if (!d.ok || !is_addressed(message, data, flags, address)) return base;
    if (d.command == sim_message::enable_device_type) {
        enabled_device_type = static_cast<uint8_t>(data);
        return base;
    }
    // The device type holds for exactly one further addressed command.
    const uint8_t type = enabled_device_type;
    enabled_device_type = 255;
    const int answer = type == 8 ? execute_dt8(d.command, base, is_repeated_frame())
                                 : execute_standard_colour(d.command, base, is_repeated_frame());
    return answer >= 0 && answer <= 255 ? answer : -2;
}

void SimMultiDT8Gear::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(colour_archive_version);
        colour_image.Serialize(ar);
        return;
    }
    if (ar.read_u32() > colour_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    DALIDataArray<cc::count> image;
    image.Serialize(ar);
    colour_image = image;
}
