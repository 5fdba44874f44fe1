/*
 * Flattens a frame object into the message the send path carries. The frame's kind picks both the
 * concrete class to cast to and the message type, so raw and decoded frames of one length share a
 * type. The flags word then records the line, the repetition and whether preset values travel
 * along.
 */
#include "configurator/model/bus_message.h"

#include "common/protocol/frames.h"

namespace {

namespace flags = bus_send_flags;
namespace types = protocol::bus_message;

// Raw frames and 8-bit frames never carry presets.
uint32_t raw_flags(const base_dali_frame& f)
{
    // Gives 0x20200 for a frame sent twice and 0x600 for one sent once.
    return f.send_twice ? flags::send_twice | flags::no_dtr : flags::send_once | flags::no_dtr;
}

}  // namespace

std::optional<bus_message> make_bus_message(const base_dali_frame& frame, unsigned dali_line)
{
    if (!frame.valid) return std::nullopt;
    const uint32_t line = flags::line(dali_line);
    bus_message m;
    switch (frame.get_frame_kind()) {
    case frame_kind::dali8:
        m.message_type = types::ready_8;
        m.data = static_cast<const dali8_bit_frame&>(frame).value;
        m.flags = line | flags::send_once | flags::no_dtr;
        break;
    case frame_kind::dali16: {
        const auto& f = static_cast<const dali16_bit_frame&>(frame);
        m.message_type = types::ready_16;
        m.data = f.frame_word;
        m.flags = line;
        // A command that the interface would repeat by itself gets send_once when the frame does
        // not ask for two sends; other commands carry neither flag.
        if (f.send_twice)
            m.flags |= flags::send_twice;
        else if (is_send_twice_command(f.command_number()))
            m.flags |= flags::send_once;
        m.flags |= f.dtr ? flags::dtr_supplied : flags::no_dtr;
        if (f.device_type) m.flags |= flags::device_type_supplied;
        // DTR 5 with device type 8 gives 0x0805. A missing value counts as 0, and only the flags
        // tell it from a real 0.
        m.dtr_dt = static_cast<uint16_t>(f.dtr.value_or(0) | f.device_type.value_or(0) << 8);
        break;
    }
    case frame_kind::dali25: {
        const auto& f = static_cast<const dali25_bit_frame&>(frame);
        m.message_type = types::ready_25;
        m.data = f.frame_value;
        m.flags = line | raw_flags(f);
        // raw_flags has already set no_dtr, so it must be removed here: a single send changes from
        // 0x600 to 0x10400.
        if (f.dtr) m.flags = (m.flags & ~flags::no_dtr) | flags::dtr_supplied;
        m.dtr_dt = f.dtr.value_or(0);
        break;
    }
    case frame_kind::dali24: {
        const auto& f = static_cast<const dali24_bit_frame&>(frame);
        m.message_type = types::ready_24;
        m.data = f.frame_value;
        const bool twice = f.send_twice || is_dali24_send_twice_frame(f.frame_value);
        m.flags = line | (twice ? flags::send_twice : flags::send_once);
        break;
    }
    case frame_kind::dali16_raw:
        m.message_type = types::ready_16;
        m.data = static_cast<const dali16_bit_raw_frame&>(frame).frame_bits;
        m.flags = line | raw_flags(frame);
        break;
    case frame_kind::dsi_raw:
        m.message_type = types::ready_dsi;
        m.data = static_cast<const dsi_raw_frame&>(frame).frame_bits;
        m.flags = line | flags::send_once | flags::no_dtr;
        break;
    case frame_kind::dali24_raw:
        m.message_type = types::ready_24;
        m.data = static_cast<const dali24_bit_raw_frame&>(frame).frame_bits;
        m.flags = line | raw_flags(frame);
        break;
    case frame_kind::dali25_raw:
        m.message_type = types::ready_25;
        m.data = static_cast<const dali25_bit_raw_frame&>(frame).frame_bits;
        m.flags = line | raw_flags(frame);
        break;
    case frame_kind::dali32_raw:
        m.message_type = types::ready_32;
        m.data = static_cast<const dali32_bit_raw_frame&>(frame).frame_bits;
        m.flags = line | raw_flags(frame);
        break;
    default: return std::nullopt;
    }
    return m;
}
