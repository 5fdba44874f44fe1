/*
 * Translates between DALI frame bits and command numbers for 16-, 24- and 25-bit frames, and
 * derives from the number how a frame is to be sent. The decoders map an address byte and opcode
 * to one number space, where special commands start at 256 so that they cannot be mistaken for
 * opcodes. The 16- and 25-bit set_frame methods run the decoder on each new value and refresh
 * valid and send_twice from it, so code that wants other flags must set them afterwards.
 * is_frame_repeatable uses the same decoders for command frames and raw frames alike.
 */
#include "configurator/model/frames.h"

#include <stdexcept>

namespace {

// Special-command address bytes of 16-bit frames: 101xxxx1 and 110xxxx1 up to
// 0xCB; their number counts from TERMINATE (0xA1) = 256 in steps of two.
int special_command_number(uint8_t address_byte)
{
    // An even byte is no special command and yields 0. For odd ones, 0xA5 gives 4 / 2 + 256 = 258
    // and 0xA7 gives 259, the two that is_send_twice_command names singly.
    if (!(address_byte & 1)) return 0;
    return (address_byte - 0xA1) / 2 + 256;
}

bool is_24bit_special_number(int instruction)
{
    return (instruction >= 256 && instruction <= 307) || instruction == 1280 || instruction == 1792 ||
           instruction == 2304;
}

// Short address, group, broadcast unaddressed, broadcast, or the own-address
// placeholder.
bool is_dali24_device_address_byte(uint8_t a)
{
    return (a & 0x81) == 0x01 || (a & 0xC1) == 0x81 || (a & 0xFD) == 0xFD || a == 0xFB;
}

// The kind value stands in for a dynamic_cast: the static_cast is valid only because each kind
// belongs to one class. Null and frames of another kind give null, so a raw frame is not returned
// as a command frame of the same width.
template <class T>
const T* typed(const base_dali_frame* frame, uint8_t kind)
{
    return frame && frame->get_frame_kind() == kind ? static_cast<const T*>(frame) : nullptr;
}

template <class T>
T* typed(base_dali_frame* frame, uint8_t kind)
{
    return frame && frame->get_frame_kind() == kind ? static_cast<T*>(frame) : nullptr;
}

}  // namespace

int dali16_command_number(uint16_t frame_word)
{
    const uint8_t a = static_cast<uint8_t>(frame_word >> 8);
    // The special range must be tested first, because its odd bytes would otherwise pass as
    // addresses. After that the low address bit decides: 0x0320 is command 32, while in 0x0220 the
    // second byte is a level and the result is 999, which lies outside the send-twice ranges.
    if (a >= 0xA0 && a <= 0xCB) return special_command_number(a);
    return (a & 1) ? (frame_word & 0xFF) : 999;
}

int dali24_command_number(uint32_t frame_value)
{
    const uint8_t h = static_cast<uint8_t>(frame_value >> 16);
    const uint8_t b = static_cast<uint8_t>(frame_value >> 8);
    // Matches the odd bytes 0xC1 to 0xDF. Under 0xC1 the second byte carries the command, so
    // 0xC10100 gives 257; the other known bytes have fixed numbers, and -11 marks the rest.
    if ((h & 0xE1) == 0xC1) {
        switch (h) {
        case 0xC1: return 256 + b;
        case 0xC5: return 1280;
        case 0xC7: return 1792;
        case 0xC9: return 2304;
        default: return -11;
        }
    }
    // These second bytes give -12 instead of the opcode, so 0x034110 is -12 but 0x03FE10 is 16.
    // Negative results cannot collide with a real command number.
    const bool names_instances = (b >= 0x40 && b <= 0x5F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xF8 && b <= 0xFB);
    if (b == 0xFE || !names_instances) return static_cast<int>(frame_value & 0xFF);
    return -12;
}

int dali25_command_number(uint32_t frame_value)
{
    const uint8_t a = static_cast<uint8_t>(frame_value >> 8);
    // 25-bit frames continue the special numbers past 0xCB: 0xD7 gives 283 and 0xDD gives 286.
    // Anything else is decoded as a 16-bit word, since the cast drops the prefix byte; the prefix
    // has no influence on the number.
    if (a >= 0xCC && a <= 0xF9) return special_command_number(a);
    return dali16_command_number(static_cast<uint16_t>(frame_value));
}

bool is_send_twice_command(int n) { return (n >= 32 && n <= 129) || n == 258 || n == 259; }

bool is_dali24_send_twice_frame(uint32_t frame_value)
{
    const uint8_t address = static_cast<uint8_t>(frame_value >> 16);
    const uint8_t instance = static_cast<uint8_t>(frame_value >> 8);
    const uint8_t opcode = static_cast<uint8_t>(frame_value);
    if (address == 0xC1) return instance == 0x01 || instance == 0x02;  // INITIALISE, RANDOMISE
    // Other special commands and reserved address bytes are no configuration;
    // 0xFB stands for the sending device's own address.
    if ((address & 0x01) == 0 || (address >= 0xC0 && address <= 0xFA)) return false;
    // Instance byte 0xFE selects the device's own opcodes, so 0x03FE10 is sent twice. With another
    // instance byte the same opcode is sent once, and only 0x61 to 0x68 repeat.
    if (instance == 0xFE) return opcode <= 0x21;
    return opcode >= 0x61 && opcode <= 0x68;
}

bool is_dali25_send_twice_command(int n)
{
    // 80 and 81 are the commands of the two DTR frames built below. 283, 284 and 286 come from
    // address bytes above 0xCB, which the 16-bit decoder does not treat as special.
    return (n >= 16 && n <= 35) || (n >= 80 && n <= 84) || n == 258 || n == 259 || n == 283 || n == 284 || n == 286;
}

bool is_dali16_device_address_byte(uint8_t a)
{
    // Leaves 0xA0 to 0xF9 as special; bytes below 0xA0 and from 0xFA up count as addresses, the
    // same set as in is_dali25_device_address_byte.
    const bool special = (a & 0x80) && (a & 0x60) && (a & 0x7C) != 0x7C && a != 0xFB && a != 0xFA;
    return !special;
}

uint8_t dali_command_address_byte(int mode, int address)
{
    switch (mode) {
    // Short address 5 gives 0x0B and group 3 gives 0x87. A short address outside 0 to 63 turns
    // into broadcast, so the command reaches every device, whereas a bad group throws. An unknown
    // mode passes the address through as a finished byte.
    case address_mode::short_address: return address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address + 1) : 0xFF;
    case address_mode::group:
        if (address < 0 || address > 15) throw std::out_of_range("DALI group out of range");
        return static_cast<uint8_t>(0x80 | (2 * address + 1));
    case address_mode::broadcast: return 0xFF;
    case address_mode::broadcast_unaddressed: return 0xFD;
    default: return static_cast<uint8_t>(address);
    }
}

// Same mapping as dali_command_address_byte with the low bit clear, which tells the receiver that
// a level follows and not an opcode: short address 5 gives 0x0A, group 3 gives 0x86.
uint8_t dali_arc_address_byte(int mode, int address)
{
    switch (mode) {
    case address_mode::short_address: return address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address) : 0xFE;
    case address_mode::group:
        if (address < 0 || address > 15) throw std::out_of_range("DALI group out of range");
        return static_cast<uint8_t>(0x80 | (2 * address));
    case address_mode::broadcast: return 0xFE;
    case address_mode::broadcast_unaddressed: return 0xFC;
    default: return static_cast<uint8_t>(address);
    }
}

dali8_bit_frame::dali8_bit_frame(uint8_t v, bool twice) : value(v)
{
    valid = 1;
    send_twice = twice ? 1 : 0;
}

dali16_bit_frame::dali16_bit_frame(uint8_t address_byte, uint8_t opcode, bool answer)
    : dali16_bit_frame(static_cast<uint16_t>(address_byte << 8 | opcode), answer)
{
}

dali16_bit_frame::dali16_bit_frame(uint16_t word, bool answer)
{
    answer_required = answer ? 1 : 0;
    set_frame(word);
}

// Accepts any word and marks it valid without checking the address. answer_required is left alone,
// which is why the constructor can set it beforehand. The decoded number is returned to spare the
// caller a second decoding.
int dali16_bit_frame::set_frame(uint16_t word)
{
    frame_word = word;
    valid = 1;
    const int n = dali16_command_number(word);
    send_twice = is_send_twice_command(n) ? 1 : 0;
    return n;
}

int dali16_bit_frame::command_number() const { return dali16_command_number(frame_word); }

dali16_bit_frame dali16_enable_write_memory_frame(uint8_t address_byte)
{
    if (!is_dali16_device_address_byte(address_byte)) return {};
    // The low bit makes the second byte a command: address byte 0x06 gives 0x0781. Number 129 is
    // the last of the send-twice range, so set_frame sets that flag by itself.
    return dali16_bit_frame(static_cast<uint8_t>(address_byte | 1), 129, false);
}

dali25_bit_frame::dali25_bit_frame(uint8_t prefix, uint8_t address_byte, uint8_t opcode, bool answer)
{
    answer_required = answer ? 1 : 0;
    set_frame(static_cast<uint32_t>(prefix) << 16 | static_cast<uint32_t>(address_byte) << 8 | opcode);
}

int dali25_bit_frame::set_frame(uint32_t value)
{
    // Keeps prefix, address and opcode and drops the top byte, which is no part of the frame.
    frame_value = value & 0xFFFFFF;
    valid = 1;
    const int n = dali25_command_number(frame_value);
    send_twice = is_dali25_send_twice_command(n) ? 1 : 0;
    return n;
}

int dali25_bit_frame::command_number() const { return dali25_command_number(frame_value); }

bool is_dali25_device_address_byte(uint8_t a) { return a < 0xA0 || a >= 0xFA; }

void dali25_bit_frame::make_command(dali25_bit_frame& out, uint8_t class_byte, int command, uint8_t address_byte,
                                    bool answer)
{
    const auto address = static_cast<uint8_t>(address_byte | 1);
    out = dali25_bit_frame();
    out.answer_required = answer ? 1 : 0;
    out.set_frame(static_cast<uint32_t>(class_byte) << 16 | static_cast<uint32_t>(address) << 8 |
                  static_cast<uint8_t>(command));
    // Has to follow set_frame, which sets valid to 1. The bits stay filled in when the frame is
    // refused, so callers must look at valid and not at frame_value.
    if (command < 0 || command > 255 || !is_dali25_device_address_byte(address)) out.valid = 0;
}

namespace {

dali25_bit_frame dali25_dtr_frame(uint8_t class_byte, uint8_t address_byte, int command, uint8_t value)
{
    dali25_bit_frame frame;
    dali25_bit_frame::make_command(frame, class_byte, command, address_byte, false);
    // make_command resets the whole frame, so the data byte can only be stored after it.
    frame.dtr = value;
    return frame;
}

}  // namespace

dali25_bit_frame dali25_bit_frame_dtr0(uint8_t class_byte, uint8_t address_byte, uint8_t value)
{
    return dali25_dtr_frame(class_byte, address_byte, 80, value);
}

dali25_bit_frame dali25_bit_frame_dtr1(uint8_t class_byte, uint8_t address_byte, uint8_t value)
{
    return dali25_dtr_frame(class_byte, address_byte, 81, value);
}

// Takes the three bytes and both flags as given: neither the address nor send_twice is checked
// against the command tables, unlike in the constructor below.
dali24_bit_frame::dali24_bit_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3, bool twice, bool answer)
    : frame_value(static_cast<uint32_t>(byte1) << 16 | static_cast<uint32_t>(byte2) << 8 | byte3)
{
    valid = 1;
    send_twice = twice ? 1 : 0;
    answer_required = answer ? 1 : 0;
}

dali24_bit_frame::dali24_bit_frame(int instruction, uint8_t address_byte, bool answer)
{
    if (is_24bit_special_number(instruction) || !is_dali24_device_address_byte(address_byte)) return;
    frame_value = static_cast<uint32_t>(address_byte) << 16 | 0xFE00u | (static_cast<uint32_t>(instruction) & 0xFF);
    valid = 1;
    // The range check keeps a number that was cut to its low byte from being sent twice because of
    // that byte. Instruction 16 to address byte 0x03 gives 0x03FE10 and is sent twice.
    send_twice = instruction >= 0 && instruction <= 0xFF && is_dali24_send_twice_frame(frame_value) ? 1 : 0;
    answer_required = answer ? 1 : 0;
}

int dali24_bit_frame::command_number() const { return dali24_command_number(frame_value); }

const dali16_bit_frame* as_dali16_bit_frame(const base_dali_frame* f) { return typed<dali16_bit_frame>(f, frame_kind::dali16); }
dali16_bit_frame* as_dali16_bit_frame(base_dali_frame* f) { return typed<dali16_bit_frame>(f, frame_kind::dali16); }
const dali16_bit_raw_frame* as_dali16_bit_raw_frame(const base_dali_frame* f)
{
    return typed<dali16_bit_raw_frame>(f, frame_kind::dali16_raw);
}
const dali24_bit_frame* as_dali24_bit_frame(const base_dali_frame* f) { return typed<dali24_bit_frame>(f, frame_kind::dali24); }
dali24_bit_frame* as_dali24_bit_frame(base_dali_frame* f) { return typed<dali24_bit_frame>(f, frame_kind::dali24); }
const dali24_bit_raw_frame* as_dali24_bit_raw_frame(const base_dali_frame* f)
{
    return typed<dali24_bit_raw_frame>(f, frame_kind::dali24_raw);
}
const dali25_bit_frame* as_dali25_bit_frame(const base_dali_frame* f) { return typed<dali25_bit_frame>(f, frame_kind::dali25); }
dali25_bit_frame* as_dali25_bit_frame(base_dali_frame* f) { return typed<dali25_bit_frame>(f, frame_kind::dali25); }
const dali25_bit_raw_frame* as_dali25_bit_raw_frame(const base_dali_frame* f)
{
    return typed<dali25_bit_raw_frame>(f, frame_kind::dali25_raw);
}

namespace {

// These lists name exceptions, so a number not listed is repeatable, including 999 for level
// frames and the decoder's -11 and -12.
bool is_repeatable_16(int n) { return n != 167 && n != 197 && n != 275 && n != 276; }
bool is_repeatable_24(int n) { return n != 60 && n != 143 && n != 288 && n != 289 && n != 1280; }
bool is_repeatable_25(int n) { return n != 67; }

}  // namespace

bool is_frame_repeatable(const base_dali_frame& frame)
{
    // An invalid frame is refused before its bits are decoded. Raw frames are decoded from
    // frame_bits and so follow the same exceptions as command frames; a kind without a case here
    // is not repeatable.
    if (!frame.valid) return false;
    switch (frame.get_frame_kind()) {
    case frame_kind::dali16: return is_repeatable_16(static_cast<const dali16_bit_frame&>(frame).command_number());
    case frame_kind::dali24: return is_repeatable_24(static_cast<const dali24_bit_frame&>(frame).command_number());
    case frame_kind::dali25: return is_repeatable_25(static_cast<const dali25_bit_frame&>(frame).command_number());
    case frame_kind::dali16_raw:
        return is_repeatable_16(dali16_command_number(static_cast<const dali16_bit_raw_frame&>(frame).frame_bits));
    case frame_kind::dali24_raw:
        return is_repeatable_24(dali24_command_number(static_cast<const dali24_bit_raw_frame&>(frame).frame_bits));
    case frame_kind::dali25_raw:
        return is_repeatable_25(dali25_command_number(static_cast<const dali25_bit_raw_frame&>(frame).frame_bits));
    default: return false;
    }
}
