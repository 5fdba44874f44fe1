#pragma once
// DALI frames as the configuration program builds them: a small value object
// per bus frame kind. The header says whether the frame may be sent at all
// (`valid`), whether the interface repeats it within the send-twice window
// (`send_twice`) and whether a missing answer is a failure (`answer_required`).
// Typed frames derive send-twice from the command number; raw frames carry the
// bits exactly as they go on the bus and whoever builds them sets the header.
//
// Address bytes 0xFB (command form) and 0xFA (direct arc power) of 16- and
// 25-bit frames, 0xFB as a 24-bit address byte and 0xFB as a 25-bit prefix
// stand for the sending device's own address; the device replaces them.

#include <cstdint>
#include <optional>

namespace frame_kind {
inline constexpr uint8_t none = 0;
inline constexpr uint8_t dali8 = 1;
inline constexpr uint8_t dali16 = 2;
inline constexpr uint8_t dali25 = 3;
inline constexpr uint8_t dali24 = 6;
inline constexpr uint8_t dali16_raw = 100;
inline constexpr uint8_t dsi_raw = 101;
inline constexpr uint8_t dali24_raw = 103;
inline constexpr uint8_t dali25_raw = 104;
inline constexpr uint8_t dali32_raw = 105;
}  // namespace frame_kind

// Address modes of (mode, address) pairs.
namespace address_mode {
inline constexpr int broadcast = 1;
inline constexpr int group = 2;
inline constexpr int broadcast_unaddressed = 3;
inline constexpr int short_address = 4;
}  // namespace address_mode

class base_dali_frame {
public:
    virtual ~base_dali_frame() = default;
    virtual uint8_t get_frame_kind() const { return frame_kind::none; }

    uint8_t valid = 0;
    uint8_t send_twice = 0;
    uint8_t answer_required = 0;

protected:
    base_dali_frame() = default;
    base_dali_frame(const base_dali_frame&) = default;
    base_dali_frame& operator=(const base_dali_frame&) = default;
};

class dali8_bit_frame : public base_dali_frame {
public:
    dali8_bit_frame() = default;
    explicit dali8_bit_frame(uint8_t value, bool twice = false);
    uint8_t get_frame_kind() const override { return frame_kind::dali8; }
    uint8_t value = 0;
};

class dali16_bit_frame : public base_dali_frame {
public:
    dali16_bit_frame() = default;  // empty: not valid, no presets
    dali16_bit_frame(uint8_t address_byte, uint8_t opcode, bool answer_required);
    dali16_bit_frame(uint16_t frame_word, bool answer_required);
    dali16_bit_frame(const dali16_bit_frame&) = default;
    dali16_bit_frame& operator=(const dali16_bit_frame&) = default;
    uint8_t get_frame_kind() const override { return frame_kind::dali16; }

    // Stores the word, makes the frame valid and derives send_twice; keeps
    // answer_required and the presets. Returns the command number.
    int set_frame(uint16_t frame_word);
    int command_number() const;
    uint8_t address_byte() const { return static_cast<uint8_t>(frame_word >> 8); }
    uint8_t opcode() const { return static_cast<uint8_t>(frame_word); }

    uint16_t frame_word = 0;
    std::optional<uint8_t> dtr;          // DTR0 := value before the frame
    std::optional<uint8_t> device_type;  // ENABLE DEVICE TYPE value before the frame
};

class dali25_bit_frame : public base_dali_frame {
public:
    dali25_bit_frame() = default;
    dali25_bit_frame(uint8_t prefix, uint8_t address_byte, uint8_t opcode, bool answer_required);
    uint8_t get_frame_kind() const override { return frame_kind::dali25; }

    int set_frame(uint32_t frame_value);
    int command_number() const;

    // A command frame: class << 16 | (address | 1) << 8 | command. Command
    // numbers outside 0..255 and address bytes that name no device leave
    // the frame invalid, so that a send refuses it (-100).
    static void make_command(dali25_bit_frame& out, uint8_t class_byte, int command, uint8_t address_byte,
                             bool answer_required);

    uint32_t frame_value = 0;  // prefix << 16 | address << 8 | opcode
    std::optional<uint8_t> dtr;
};

// Short, group and broadcast address bytes of a 25-bit frame and the
// own-address placeholders (0xFA, 0xFB); special-command bytes name no device.
bool is_dali25_device_address_byte(uint8_t address_byte);

// Command 80 (DTR0) and 81 (DTR1) of a Korrel class with the value as the
// frame's DTR byte; invalid for an address byte that names no device.
dali25_bit_frame dali25_bit_frame_dtr0(uint8_t class_byte, uint8_t address_byte, uint8_t value);
dali25_bit_frame dali25_bit_frame_dtr1(uint8_t class_byte, uint8_t address_byte, uint8_t value);

class dali24_bit_frame : public base_dali_frame {
public:
    dali24_bit_frame() = default;  // empty: not valid, value 0
    // A frame from its three bytes, e.g. 0xC1 0x30 value (DTR0) or 0xC7 bank
    // cell (DTR1:DTR0), or an instance command.
    dali24_bit_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3, bool send_twice, bool answer_required);
    // A device instruction (instance byte 0xFE); empty when the instruction is
    // a special-command number or the address byte does not name devices.
    dali24_bit_frame(int instruction, uint8_t address_byte, bool answer_required);
    uint8_t get_frame_kind() const override { return frame_kind::dali24; }

    int command_number() const;

    uint32_t frame_value = 0;  // address << 16 | instance << 8 | opcode
};

// Raw frames: the bits as they go on the bus, no command rule applied.
template <uint8_t Kind, class Bits>
class dali_raw_frame : public base_dali_frame {
public:
    dali_raw_frame() = default;
    explicit dali_raw_frame(Bits bits, bool twice = false) : frame_bits(bits)
    {
        valid = 1;
        send_twice = twice ? 1 : 0;
    }
    uint8_t get_frame_kind() const override { return Kind; }
    Bits frame_bits = 0;
};

class dali16_bit_raw_frame : public dali_raw_frame<frame_kind::dali16_raw, uint16_t> {
public:
    using dali_raw_frame::dali_raw_frame;
};
class dsi_raw_frame : public dali_raw_frame<frame_kind::dsi_raw, uint16_t> {
public:
    using dali_raw_frame::dali_raw_frame;
};
class dali24_bit_raw_frame : public dali_raw_frame<frame_kind::dali24_raw, uint32_t> {
public:
    using dali_raw_frame::dali_raw_frame;
};
class dali25_bit_raw_frame : public dali_raw_frame<frame_kind::dali25_raw, uint32_t> {
public:
    using dali_raw_frame::dali_raw_frame;
};
class dali32_bit_raw_frame : public dali_raw_frame<frame_kind::dali32_raw, uint32_t> {
public:
    using dali_raw_frame::dali_raw_frame;
};

// Typed views; null when the frame is of another class.
const dali16_bit_frame* as_dali16_bit_frame(const base_dali_frame* frame);
dali16_bit_frame* as_dali16_bit_frame(base_dali_frame* frame);
const dali16_bit_raw_frame* as_dali16_bit_raw_frame(const base_dali_frame* frame);
const dali24_bit_frame* as_dali24_bit_frame(const base_dali_frame* frame);
dali24_bit_frame* as_dali24_bit_frame(base_dali_frame* frame);
const dali24_bit_raw_frame* as_dali24_bit_raw_frame(const base_dali_frame* frame);
const dali25_bit_frame* as_dali25_bit_frame(const base_dali_frame* frame);
dali25_bit_frame* as_dali25_bit_frame(base_dali_frame* frame);
const dali25_bit_raw_frame* as_dali25_bit_raw_frame(const base_dali_frame* frame);

// Command numbers: 0..255 standard commands, 256.. special commands, 999
// direct arc power (16-bit); 256 + second byte, 1280, 1792, 2304 for the
// 24-bit special commands, -11 and -12 for 24-bit frames that name none.
int dali16_command_number(uint16_t frame_word);
int dali24_command_number(uint32_t frame_value);
int dali25_command_number(uint32_t frame_value);
// Commands that IEC 62386-102 wants twice: RESET .. ENABLE WRITE MEMORY,
// INITIALISE, RANDOMISE.
bool is_send_twice_command(int command_number);
bool is_dali25_send_twice_command(int command_number);
// Whether IEC 62386-103 wants the 24-bit frame twice: the device
// configuration instructions (instance byte 0xFE, opcodes 0x00..0x21), the
// instance configuration instructions (0x61..0x68), INITIALISE and
// RANDOMISE. The one rule for every 24-bit frame, whoever built it.
bool is_dali24_send_twice_frame(uint32_t frame_value);

// Short, group and broadcast address bytes and the own-address placeholders;
// special-command bytes are not device addresses.
bool is_dali16_device_address_byte(uint8_t address_byte);

// Address bytes of an (address mode, address) pair, command form (selector
// bit 1) and direct-arc-power form. A group outside 0..15 raises
// std::out_of_range rather than forming a special-command byte.
uint8_t dali_command_address_byte(int mode, int address);
uint8_t dali_arc_address_byte(int mode, int address);

// ENABLE WRITE MEMORY to the address byte (selector bit set); the empty frame
// when the byte does not address devices.
dali16_bit_frame dali16_enable_write_memory_frame(uint8_t address_byte);

// Whether a failed frame may be sent again without changing the device state
// twice (memory reads and writes and "next" queries advance the device).
bool is_frame_repeatable(const base_dali_frame& frame);
