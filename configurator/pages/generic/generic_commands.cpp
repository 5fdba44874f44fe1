// The frame lists of the generic DALI commands and their sending.

#include "configurator/pages/generic/generic_commands.h"

#include <algorithm>
#include <array>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/model/dali_device.h"
#include "platform/logging/logger.h"

namespace generic_command {

namespace {

constexpr uint8_t special_dtr1 = 0xC3;
constexpr uint8_t special_dtr2 = 0xC5;
constexpr uint8_t colour_device_type = 8;

// DALI commands and colour-gear (device type 8) commands.
constexpr uint8_t store_actual_level_in_dtr0 = 33;
constexpr uint8_t dtr0_as_max_level = 42;
constexpr uint8_t dtr0_as_min_level = 43;
constexpr uint8_t dtr0_as_system_failure_level = 44;
constexpr uint8_t dtr0_as_power_on_level = 45;
constexpr uint8_t dtr0_as_fade_time = 46;
constexpr uint8_t dtr0_as_fade_rate = 47;
constexpr uint8_t go_to_scene = 16;
constexpr uint8_t dtr0_as_scene = 64;
constexpr uint8_t dt8_activate = 226;
constexpr uint8_t dt8_set_temporary_colour_temperature = 231;
constexpr uint8_t dt8_set_temporary_rgb = 235;
constexpr uint8_t dt8_set_temporary_waf = 236;
constexpr uint8_t dt8_copy_report_to_temporary = 238;

constexpr std::array<command_button, 9> buttons{{
    {265, 0},  // OFF
    {218, 6},  // RECALL MIN LEVEL
    {219, 5},  // RECALL MAX LEVEL
    {266, 1},  // UP
    {267, 3},  // STEP UP
    {268, 8},  // ON AND STEP UP
    {269, 2},  // DOWN
    {270, 4},  // STEP DOWN
    {271, 7},  // STEP DOWN AND OFF
}};

dali16_bit_frame command(uint8_t opcode, std::optional<uint8_t> dtr = {})
{
    dali16_bit_frame f(command_placeholder, opcode, false);
    f.dtr = dtr;
    return f;
}

dali16_bit_frame colour_command(uint8_t opcode)
{
    dali16_bit_frame f = command(opcode);
    f.device_type = colour_device_type;
    return f;
}

// DTR1 := a, with DTR0 := b loaded first.
dali16_bit_frame dtr1(uint8_t a, uint8_t b)
{
    dali16_bit_frame f(special_dtr1, a, false);
    f.dtr = b;
    return f;
}

dali16_bit_frame dtr2(uint8_t a) { return dali16_bit_frame(special_dtr2, a, false); }

uint8_t byte_of(uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift & 0xFF); }

// The colour of a power-on or system-failure level: loaded into the
// temporary colour, which the level command that follows stores with the
// level (so no ACTIVATE).
void append_colour_frames(std::vector<dali16_bit_frame>& out, int holder, const colour_holder_lookup& holders)
{
    if (!holders) return;
    const std::optional<colour_holder_state> state = holders(holder);
    if (!state || state->mode == 0) return;
    const uint32_t k = state->value;
    if (state->mode == 1) {
        out.push_back(dtr1(byte_of(k, 8), byte_of(k, 0)));
        out.push_back(colour_command(dt8_set_temporary_colour_temperature));
    } else if (state->mode == 2) {
        out.push_back(dtr1(byte_of(k, 8), byte_of(k, 16)));  // G; DTR0 R
        out.push_back(dtr2(byte_of(k, 0)));                  // B
        out.push_back(colour_command(dt8_set_temporary_rgb));
        out.push_back(dtr1(255, byte_of(k, 24)));  // W
        out.push_back(dtr2(255));
        out.push_back(colour_command(dt8_set_temporary_waf));
    }
}

bool names_devices(uint8_t destination)
{
    return (destination & 0x80) == 0 || (destination & 0xE0) == 0x80 || destination >= 0xFC;
}

}  // namespace

command_button button_of(int panel_id)
{
    if (panel_id < first_button || panel_id > last_button) return buttons[0];
    return buttons[static_cast<size_t>(panel_id - first_button)];
}

std::vector<dali16_bit_frame> frames_of_action(int panel_id, long value, const colour_holder_lookup& holders)
{
    const auto v = static_cast<uint8_t>(value & 0xFF);
    const auto packed = static_cast<uint32_t>(value);
    std::vector<dali16_bit_frame> out;
    switch (panel_id) {
    case actual_level: out.emplace_back(static_cast<uint16_t>(arc_placeholder << 8 | v), false); break;
    case tc_colour:
        out.push_back(dtr1(byte_of(packed, 8), byte_of(packed, 0)));
        out.push_back(colour_command(dt8_set_temporary_colour_temperature));
        out.push_back(colour_command(dt8_activate));
        break;
    case rgb_colour:
        out.push_back(dtr1(byte_of(packed, 8), byte_of(packed, 16)));  // G; DTR0 R
        out.push_back(dtr2(byte_of(packed, 0)));                       // B
        out.push_back(colour_command(dt8_set_temporary_rgb));
        out.push_back(colour_command(dt8_activate));
        break;
    case white_colour:
        out.push_back(dtr1(255, v));
        out.push_back(dtr2(255));
        out.push_back(colour_command(dt8_set_temporary_waf));
        out.push_back(colour_command(dt8_activate));
        break;
    case min_level: out.push_back(command(dtr0_as_min_level, v)); break;
    case max_level: out.push_back(command(dtr0_as_max_level, v)); break;
    case power_on_level:
        append_colour_frames(out, power_on_colour, holders);
        out.push_back(command(dtr0_as_power_on_level, v));
        break;
    case system_failure_level:
        append_colour_frames(out, system_failure_colour, holders);
        out.push_back(command(dtr0_as_system_failure_level, v));
        break;
    case fade_time: out.push_back(command(dtr0_as_fade_time, std::min<uint8_t>(v, 15))); break;
    case fade_rate: out.push_back(command(dtr0_as_fade_rate, v == 0 ? uint8_t{1} : std::min<uint8_t>(v, 15))); break;
    case scene_recall: out.push_back(command(static_cast<uint8_t>(go_to_scene + (v & 0x0F)))); break;
    case save_to_scene:
        if ((value >> 8 & 0xFF) != 0) out.push_back(colour_command(dt8_copy_report_to_temporary));
        out.push_back(command(store_actual_level_in_dtr0));
        out.push_back(command(static_cast<uint8_t>(dtr0_as_scene + (v & 0x0F))));
        break;
    default:
        if (panel_id >= first_button && panel_id <= last_button) out.push_back(command(button_of(panel_id).opcode));
        break;
    }
    return out;
}

std::optional<uint8_t> destination_of_item(int item_kind, uint32_t group_word)
{
    switch (item_kind) {
    case 3: return static_cast<uint8_t>(0x80 | (group_word & 0x0F) << 1);
    case 6:
    case 8:
    case 10:
    case 12: return broadcast_destination;
    default: return std::nullopt;
    }
}

dali16_bit_frame addressed(const dali16_bit_frame& frame, uint8_t destination)
{
    dali16_bit_frame out = frame;
    const uint8_t a = frame.address_byte();
    if (!frame.valid || (a != arc_placeholder && a != command_placeholder) || !names_devices(destination)) return out;
    out.frame_word = static_cast<uint16_t>(((destination & 0xFE) | (a & 1)) << 8 | frame.opcode());
    return out;
}

// The token is held for all frames of the action (one sequence at a time per
// bus): the DTR loads of a colour action and the commands that take them, or
// STORE ACTUAL LEVEL IN DTR0 and the scene store after it, must not have
// another sequence's DTR presets between them. Without the token nothing of
// the action is sent: half of a colour or scene action would store wrong
// values.
send_result send_action(CDALIDevice& owner, uint8_t destination, const std::vector<dali16_bit_frame>& frames)
{
    return send_action(
        owner, [&owner, destination](const dali16_bit_frame& frame) { owner.send_frame(addressed(frame, destination)); },
        frames);
}

frame_sender_fn bound_frame_sender(std::shared_ptr<CDALIDevice> owner, uint8_t destination)
{
    return [owner = std::move(owner), destination](const dali16_bit_frame& frame) {
        owner->send_frame(addressed(frame, destination));
    };
}

frame_sender_fn unbound_frame_sender()
{
    return [](const dali16_bit_frame&) { logging::warning("{}", no_destination_warning); };
}

send_result send_action(CDALIDevice& owner, const frame_sender_fn& sender, const std::vector<dali16_bit_frame>& frames)
{
    send_result result;
    if (frames.empty() || !sender) return result;
    io_operation_lock token(owner, holder_name);
    if (!token) {
        result.holder = token.holder_name();
        logging::warning("Another I/O operation is in progress: \"{}\"", result.holder);
        return result;
    }
    for (const dali16_bit_frame& frame : frames) {
        sender(frame);
        ++result.frames_sent;
    }
    result.sent = true;
    return result;
}

}  // namespace generic_command
