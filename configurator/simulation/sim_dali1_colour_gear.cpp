/*
 * Adds colour registers to the simulated ballast. process_frame lets SimDALIBallast handle each
 * frame first and then, if the frame is addressed to the gear, passes the command to the model's
 * execute_colour_command. Colour values arrive in the DTRs, go into a temporary register and are
 * copied from there to the actual, scene, power-on or system-failure colour. Level queries load
 * the matching colour into a register that QUERY COLOUR VALUE (250) can read. Commands 224..255
 * take effect only while device type 8 is enabled.
 */
#include "configurator/simulation/sim_dali1_colour_gear.h"

DALI_IMPLEMENT_SERIAL(SimDALICWWW, "SimDALICWWW", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALIRGB, "SimDALIRGB", platform::VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int enable_write_memory = 129;
constexpr int query_device_type = 153;
constexpr int colour_device_type = 8;

bool is_scene_store(int command) { return command >= 64 && command <= 79; }
bool is_scene_remove(int command) { return command >= 80 && command <= 95; }
bool is_scene_query(int command) { return command >= 176 && command <= 191; }
// Queries whose answer is the ballast's but which also load a colour into the
// report registers.
// The level queries after which QUERY COLOUR VALUE reports the colour of that
// level (QUERY ACTUAL LEVEL: the actual colour).
bool loads_report(int command)
{
    return command == 160 || command == 163 || command == 164 || is_scene_query(command);
}
bool is_colour_command(int command) { return command >= 224 && command <= 255; }

}  // namespace

SimDALIColourBallast::SimDALIColourBallast() { scene_level_copy.fill(255); }

int SimDALIColourBallast::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    const bool dt8 = dt8_enabled;
    const int base = SimDALIBallast::process_frame(message, data, flags, address, extra);
    // While active is set, the frame ends here: no colour register changes and dt8_enabled keeps
    // its value.
    if (active) return base;
    int command = message;
    if (message == sim_message::frame16) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
        command = d.command;
        flags = (flags & ~0xFF) | (d.kind & 0xFF);
        address = d.address;
    }
    // Device type 8 lives for exactly one following frame.
    bool next_dt8 = command == sim_message::enable_device_type && (data & 0xFF) == colour_device_type;
    if (prefix_keeps_dt8() && (flags & sim_flags::device_type_supplied) && (extra >> 8) == colour_device_type)
        next_dt8 = true;
    const bool write_enable_frame = command == enable_write_memory;

    int answer = base;
    // An answer from the ballast stands and skips the colour part, except for the level queries:
    // those are answered and must still load the report register.
    if (base < 0 || loads_report(command)) {
        if (message != sim_message::frame25 && is_addressed(message, data, flags, address) &&
            (dt8 || !is_colour_command(command)))
            answer = execute_colour_command(command, base);
    }
    // Set at the end, so the enabling frame does not count as enabled itself. After ENABLE DEVICE
    // TYPE 8, command 231 is carried out, but an ACTIVATE (226) behind it needs a new enable or,
    // where prefix_keeps_dt8 holds, a type 8 prefix on the 231 frame. Frames for other gear use
    // the enable up as well.
    dt8_enabled = next_dt8;
    write_enable_copy = write_enable_frame;
    return answer;
}

void SimDALIColourBallast::serialize_colour_head(platform::CArchive& ar, int32_t variant_limit)
{
    if (ar.IsStoring()) {
        ar.write_u32(colour_archive_version);
        ar.write_i32(variant);
        ar.write_u8(write_enable_copy ? 1 : 0);
        for (int32_t n : bank_lengths) ar.write_i32(n);
        ar.write_u8(dt8_enabled ? 1 : 0);
        return;
    }
    if (ar.read_u32() > colour_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    const int32_t v = ar.read_i32();
    // A variant at or above the limit leaves the current one in place: with a limit of 12, 11 is
    // taken and 12 is not. The remaining fields are read either way, so the archive position stays
    // right.
    if (v < variant_limit) variant = v;
    write_enable_copy = ar.read_u8() != 0;
    for (int32_t& n : bank_lengths) n = ar.read_i32();
    dt8_enabled = ar.read_u8() != 0;
}

// ---- Tunable white ----

SimDALICWWW::SimDALICWWW()
{
    // process_frame passes QUERY DEVICE TYPE on to the colour part, which answers 8, as long as
    // the ballast itself gives no answer.
    device_type_answer = -1;
    scene_colour_temperature.fill(0xFFFF);
}

// The temporary register doubles as the report register here: scene, power-on and failure queries
// overwrite it. A query between setting a temperature and ACTIVATE therefore changes what gets
// activated.
int SimDALICWWW::execute_colour_command(int command, int base)
{
    if (is_scene_store(command)) {
        const auto n = static_cast<size_t>(command - 64);
        scene_colour_temperature[n] = temporary_colour_temperature;
        scene_level_copy[n] = static_cast<uint8_t>(dtr0);
        return base;
    }
    if (is_scene_remove(command)) {
        const auto n = static_cast<size_t>(command - 80);
        scene_colour_temperature[n] = 0xFFFF;
        scene_level_copy[n] = 255;
        return base;
    }
    if (is_scene_query(command)) {
        temporary_colour_temperature = scene_colour_temperature[static_cast<size_t>(command - 176)];
        return base;
    }
    // DTR1 is the high byte: DTR1 1 and DTR0 114 give 370.
    const auto v16 = static_cast<uint16_t>((dtr1 & 0xFF) << 8 | (dtr0 & 0xFF));
    switch (command) {
    case 44: system_failure_colour_temperature = temporary_colour_temperature; return base;
    case 45: power_on_colour_temperature = temporary_colour_temperature; return base;
    case query_device_type: return colour_device_type;
    case 163: temporary_colour_temperature = power_on_colour_temperature; return base;
    case 164: temporary_colour_temperature = system_failure_colour_temperature; return base;
    case 226: colour_temperature = temporary_colour_temperature; return base;  // ACTIVATE
    case 231: temporary_colour_temperature = v16; return base;
    // DTR2 picks the limit that v16 replaces; a value above 3 changes nothing.
    case 242:
        switch (dtr2 & 0xFF) {
        case 0: tc_coolest = v16; break;
        case 1: tc_warmest = v16; break;
        case 2: tc_physical_coolest = v16; break;
        case 3: tc_physical_warmest = v16; break;
        default: break;
        }
        return base;
    // DTR0 selects the value and is then overwritten with its low byte, so the selector has to be
    // set again before the next query. Selector 130 with a warmest limit of 370 answers 1 and
    // leaves 114 in DTR0 and 1 in DTR1. Selector 240 and unknown selectors leave the DTRs alone.
    case 250: {
        uint16_t value = 0;
        switch (dtr0 & 0xFF) {
        case 2: value = colour_temperature; break;
        case 128: value = tc_coolest; break;
        case 129: value = tc_physical_coolest; break;
        case 130: value = tc_warmest; break;
        case 131: value = tc_physical_warmest; break;
        case 226: value = temporary_colour_temperature; break;
        case 240: return 32;  // colour type features: colour temperature
        default: return base;
        }
        dtr0 = value & 0xFF;
        dtr1 = value >> 8;
        return value >> 8;
    }
    default: return base;
    }
}

void SimDALICWWW::Serialize(platform::CArchive& ar)
{
    SimDALIBallast::Serialize(ar);
    serialize_colour_head(ar, variant_count);
    if (ar.IsStoring()) {
        ar.write_u16(colour_temperature);
        ar.write_u16(temporary_colour_temperature);
        ar.Write(scene_level_copy.data(), scene_level_copy.size());
        for (uint16_t t : scene_colour_temperature) ar.write_u16(t);
        // The record has no field tags, so this order and the one of the pointer list below have
        // to stay the same.
        for (uint16_t t : {power_on_colour_temperature, system_failure_colour_temperature, tc_coolest,
                           tc_physical_coolest, tc_warmest, tc_physical_warmest})
            ar.write_u16(t);
        return;
    }
    colour_temperature = ar.read_u16();
    temporary_colour_temperature = ar.read_u16();
    ar.Read(scene_level_copy.data(), scene_level_copy.size());
    for (uint16_t& t : scene_colour_temperature) t = ar.read_u16();
    for (uint16_t* t : {&power_on_colour_temperature, &system_failure_colour_temperature, &tc_coolest,
                        &tc_physical_coolest, &tc_warmest, &tc_physical_warmest})
        *t = ar.read_u16();
}

// ---- RGBWAF ----

SimDALIRGB::SimDALIRGB()
{
    device_type_answer = -1;
    for (colour_value& c : scene_colour) c.fill(0xFF);
}

// Queries load report_colour and leave temporary_colour alone, so a colour set by 235 and 236
// survives them until ACTIVATE.
int SimDALIRGB::execute_colour_command(int command, int base)
{
    if (is_scene_store(command)) {
        const auto n = static_cast<size_t>(command - 64);
        scene_colour[n] = temporary_colour;
        scene_level_copy[n] = static_cast<uint8_t>(dtr0);
        return base;
    }
    if (is_scene_remove(command)) {
        const auto n = static_cast<size_t>(command - 80);
        scene_colour[n].fill(0xFF);
        scene_level_copy[n] = 255;
        return base;
    }
    if (is_scene_query(command)) {
        report_colour = scene_colour[static_cast<size_t>(command - 176)];
        return base;
    }
    const auto dtr = [](int32_t v) { return static_cast<uint8_t>(v); };
    switch (command) {
    case 44: system_failure_colour = temporary_colour; return base;
    case 45: power_on_colour = temporary_colour; return base;
    case query_device_type: return colour_device_type;
    case 160: report_colour = actual_colour; return base;
    case 163: report_colour = power_on_colour; return base;
    case 164: report_colour = system_failure_colour; return base;
    case 226: actual_colour = temporary_colour; return base;
    // 235 sets the first three channels and 236 the other three; each leaves the rest of the
    // temporary colour as it was, so setting one half keeps the other half from before.
    case 235:
        temporary_colour[0] = dtr(dtr0);
        temporary_colour[1] = dtr(dtr1);
        temporary_colour[2] = dtr(dtr2);
        return base;
    case 236:
        temporary_colour[3] = dtr(dtr0);
        temporary_colour[4] = dtr(dtr1);
        temporary_colour[5] = dtr(dtr2);
        return base;
    // Selectors 9..14 read the actual colour and 233..238 the report register: 10 gives channel 1
    // of the actual colour, 235 channel 2 of the reported one. The answer replaces the selector in
    // DTR0.
    case 250: {
        const int selector = dtr0 & 0xFF;
        int value = -2;
        if (selector >= 9 && selector <= 14) value = actual_colour[static_cast<size_t>(selector - 9)];
        else if (selector >= 233 && selector <= 238) value = report_colour[static_cast<size_t>(selector - 233)];
        else if (selector == 240) return 128;  // colour type features: six RGBWAF channels
        else return base;
        dtr0 = value;
        return value;
    }
    default: return base;
    }
}

void SimDALIRGB::Serialize(platform::CArchive& ar)
{
    SimDALIBallast::Serialize(ar);
    serialize_colour_head(ar, variant_count);
    if (ar.IsStoring()) {
        ar.Write(report_colour.data(), report_colour.size());
        ar.Write(temporary_colour.data(), temporary_colour.size());
        ar.Write(scene_level_copy.data(), scene_level_copy.size());
        for (const colour_value& c : scene_colour) ar.Write(c.data(), c.size());
        for (const colour_value* c : {&actual_colour, &power_on_colour, &system_failure_colour})
            ar.Write(c->data(), c->size());
        return;
    }
    ar.Read(report_colour.data(), report_colour.size());
    ar.Read(temporary_colour.data(), temporary_colour.size());
    ar.Read(scene_level_copy.data(), scene_level_copy.size());
    for (colour_value& c : scene_colour) ar.Read(c.data(), c.size());
    for (colour_value* c : {&actual_colour, &power_on_colour, &system_failure_colour}) ar.Read(c->data(), c->size());
}
