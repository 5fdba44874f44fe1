// Frame builders and the rules they apply, against known answers.

#include <gtest/gtest.h>

#include <stdexcept>

#include "configurator/model/frames.h"

namespace {

// One 16-bit frame with its expected decoding. A command of 999 stands for direct arc power, where
// the second byte is a level and not an opcode.
struct frame16_case {
    uint8_t address;
    uint8_t opcode;
    int command;
    bool twice;
};

// Bit 0 of the address byte decides the reading: odd means the second byte is an opcode, even
// means arc power. Odd bytes in the special range are numbered from 256 instead, as 256 + (address
// - 0xA1) / 2, so 0xC7 gives 256 + 19 = 275 and the second byte is only data.
TEST(Dali16Frames, CommandNumberAndSendTwice)
{
    const frame16_case cases[] = {
        {0xFF, 0x81, 129, true},   // broadcast ENABLE WRITE MEMORY: last send-twice command
        {0xFF, 0x82, 130, false},
        {0x01, 0x20, 32, true},    // RESET: first send-twice command
        {0x01, 0x1F, 31, false},
        {0xA5, 0x00, 258, true},   // INITIALISE
        {0xA7, 0x00, 259, true},   // RANDOMISE
        {0xA3, 0x10, 257, false},  // DTR0
        {0xA1, 0x00, 256, false},  // TERMINATE
        {0xC3, 0x00, 273, false},  // DTR1
        {0xC7, 0x00, 275, false},  // WRITE MEMORY LOCATION
        {0xCB, 0x00, 277, false},
        {0xA4, 0x00, 0, false},    // even byte in the special range
        {0x04, 0xFE, 999, false},  // direct arc power to short address 2
        {0xFE, 0x20, 999, false},  // broadcast arc power 0x20 is no RESET
        {0xCD, 0x20, 32, true},    // odd byte beyond the special range: a standard command
    };
    for (const auto& c : cases) {
        const dali16_bit_frame f(c.address, c.opcode, false);
        SCOPED_TRACE(testing::Message() << std::hex << int(c.address) << " " << int(c.opcode));
        EXPECT_EQ(f.valid, 1);
        EXPECT_EQ(f.frame_word, c.address << 8 | c.opcode);
        EXPECT_EQ(f.command_number(), c.command);
        EXPECT_EQ(f.send_twice, c.twice ? 1 : 0);
        // Building from the whole word has to agree with building from two bytes, and the true
        // flag passed here must not turn send_twice on.
        EXPECT_EQ(dali16_bit_frame(f.frame_word, true).send_twice, f.send_twice);
    }
}

// set_frame returns the command number and works out valid and send_twice afresh from the word,
// while answer_required, dtr and device_type stay as the caller preset them. Callers may therefore
// fill in the presets before the word.
TEST(Dali16Frames, SetFrameKeepsPresetsAndAnswerRequired)
{
    dali16_bit_frame f;
    EXPECT_EQ(f.valid, 0);
    EXPECT_FALSE(f.dtr || f.device_type);
    f.answer_required = 1;
    f.dtr = 0x42;
    f.device_type = 6;
    // 0xA7 is special: 256 + (0xA7 - 0xA1) / 2 = 259, which is in the send-twice set.
    EXPECT_EQ(f.set_frame(0xA700), 259);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.send_twice, 1);
    EXPECT_EQ(f.answer_required, 1);
    EXPECT_EQ(f.dtr, 0x42);
    EXPECT_EQ(f.device_type, 6);
    // Opcode 0x90 is 144, above the last send-twice command 129, so the flag left by the previous
    // word has to be cleared.
    f.set_frame(0x0390);
    EXPECT_EQ(f.send_twice, 0);

    const dali16_bit_frame copy(f);
    EXPECT_EQ(copy.frame_word, 0x0390);
    EXPECT_EQ(copy.dtr, 0x42);
    EXPECT_EQ(copy.answer_required, 1);
}

// The samples sit on both sides of each edge: 0x9F is accepted and 0xA0 refused, 0xF9 refused and
// 0xFA accepted. Bit 0 plays no part, so arc and command forms both pass.
TEST(Dali16Frames, DeviceAddressBytes)
{
    const uint8_t devices[] = {0x00, 0x05, 0x7F, 0x80, 0x81, 0x9F, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    const uint8_t specials[] = {0xA0, 0xA1, 0xA3, 0xC1, 0xCB, 0xCC, 0xE1, 0xF9};
    for (uint8_t a : devices) EXPECT_TRUE(is_dali16_device_address_byte(a)) << int(a);
    for (uint8_t a : specials) EXPECT_FALSE(is_dali16_device_address_byte(a)) << int(a);
}

// The builder sets the command bit itself, turning 0x04 into 0x05, and leaves an odd byte such as
// 0xFB alone. Opcode 0x81 is command 129, hence the send-twice flag.
TEST(Dali16Frames, EnableWriteMemory)
{
    const auto f = dali16_enable_write_memory_frame(0x04);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.frame_word, 0x0581);
    EXPECT_EQ(f.send_twice, 1);
    EXPECT_EQ(f.answer_required, 0);
    EXPECT_EQ(dali16_enable_write_memory_frame(0xFB).frame_word, 0xFB81);
    // 0xA381 would be DTR0 loading 0x81, not a command to a device, so the builder returns an
    // invalid frame with a zero word.
    const auto refused = dali16_enable_write_memory_frame(0xA3);
    EXPECT_EQ(refused.valid, 0);
    EXPECT_EQ(refused.frame_word, 0);
}

// The command and arc bytes for one target differ only in bit 0. Short address 63 gives 63 * 2 + 1
// = 0x7F, and group 15 gives 0x80 + 15 * 2 + 1 = 0x9F. Short address 64 falls back to broadcast,
// the broadcast modes ignore the address, and the unknown mode 9 passes the low byte through
// unchanged, so 0x1A5 becomes 0xA5.
TEST(AddressBytes, ByMode)
{
    struct row {
        int mode, address;
        uint8_t command, arc;
    };
    const row rows[] = {
        {address_mode::short_address, 0, 0x01, 0x00},  {address_mode::short_address, 63, 0x7F, 0x7E},
        {address_mode::short_address, 64, 0xFF, 0xFE}, {address_mode::group, 0, 0x81, 0x80},
        {address_mode::group, 15, 0x9F, 0x9E},         {address_mode::broadcast, 7, 0xFF, 0xFE},
        {address_mode::broadcast_unaddressed, 7, 0xFD, 0xFC}, {9, 0x1A5, 0xA5, 0xA5},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dali_command_address_byte(r.mode, r.address), r.command) << r.mode << "/" << r.address;
        EXPECT_EQ(dali_arc_address_byte(r.mode, r.address), r.arc) << r.mode << "/" << r.address;
    }
    // Group 16 would give 0xA1, TERMINATE.
    EXPECT_THROW(dali_command_address_byte(address_mode::group, 16), std::out_of_range);
    // Unchecked, 0x80 + 2 * -1 would be 0x7E, the arc byte of short address 63, so a bad group
    // would reach a single device.
    EXPECT_THROW(dali_arc_address_byte(address_mode::group, -1), std::out_of_range);
}

// A device instruction is laid out as address, 0xFE, instruction: 0x21 to 0x05 gives 0x05FE21. The
// address must be odd and outside the special bytes, and the instruction must fit in one byte, so
// special-command numbers from 256 up are refused here.
TEST(Dali24Frames, DeviceInstructions)
{
    struct row {
        int instruction;
        uint8_t address;
        bool valid;
        uint32_t value;
        bool twice;
    };
    const row rows[] = {
        {0x21, 0x05, true, 0x05FE21, true},   // SAVE PERSISTENT VARIABLES: last send-twice instruction
        {0x00, 0x05, true, 0x05FE00, true},
        {0x22, 0x05, true, 0x05FE22, false},
        {0x30, 0x04, false, 0, false},        // even address byte
        {257, 0x05, false, 0, false},         // special-command number
        {307, 0x05, false, 0, false},
        {1280, 0x05, false, 0, false},
        {2304, 0x05, false, 0, false},
        {0x34, 0xFB, true, 0xFBFE34, false},  // own-address placeholder
        {0x34, 0x81, true, 0x81FE34, false},  // group
        {0x34, 0xFD, true, 0xFDFE34, false},
        {0x34, 0xFF, true, 0xFFFE34, false},
        {0x34, 0xFC, false, 0, false},
        {0x34, 0xC1, false, 0, false},
    };
    for (const auto& r : rows) {
        const dali24_bit_frame f(r.instruction, r.address, true);
        SCOPED_TRACE(testing::Message() << r.instruction << " to " << int(r.address));
        EXPECT_EQ(f.valid, r.valid ? 1 : 0);
        EXPECT_EQ(f.frame_value, r.value);
        EXPECT_EQ(f.send_twice, r.twice ? 1 : 0);
        // Each row asks for an answer, yet a refused frame must not carry that request.
        EXPECT_EQ(f.answer_required, r.valid ? 1 : 0);
    }
    // The three-byte form takes the bytes as they are: 0xC1, refused above as a device address, is
    // valid as the first byte here.
    const dali24_bit_frame special(0xC1, 0x30, 0x07, false, false);
    EXPECT_EQ(special.frame_value, 0xC13007u);
    EXPECT_EQ(special.valid, 1);
}

// For 0xC1 the second byte is added to 256, so 0xC13007 gives 256 + 0x30 = 304; 0xC5, 0xC7 and
// 0xC9 give fixed numbers whatever follows. The other special bytes tried, 0xC3 and 0xCB, yield
// -11. For the remaining addresses the middle byte decides: 0x00, 0x20, 0xFC and 0xFE let the
// opcode through, while 0x40, 0xE0 and 0xFB yield -12.
TEST(CommandNumbers, Dali24)
{
    struct row {
        uint32_t value;
        int command;
    };
    const row rows[] = {
        {0xC13007, 304},  {0xC12000, 288}, {0xC50102, 1280}, {0xC70102, 1792}, {0xC90102, 2304},
        {0xC30000, -11},  {0xCB0000, -11}, {0xE10000, 0x00}, {0x05FE21, 0x21}, {0x05203C, 0x3C}, {0x05403C, -12},
        {0x05E03C, -12},  {0x05FB3C, -12}, {0x05FC3C, 0x3C},
    };
    for (const auto& r : rows) EXPECT_EQ(dali24_command_number(r.value), r.command) << std::hex << r.value;
}

// The 16-bit set is the run 32 to 129 plus 258 and 259, tested at both sides of the edges. Arc
// power, 999, must stay out, since its second byte can look like any opcode.
TEST(CommandNumbers, SendTwiceSets)
{
    EXPECT_FALSE(is_send_twice_command(31));
    EXPECT_TRUE(is_send_twice_command(32));
    EXPECT_TRUE(is_send_twice_command(129));
    EXPECT_FALSE(is_send_twice_command(130));
    EXPECT_FALSE(is_send_twice_command(257));
    EXPECT_TRUE(is_send_twice_command(258));
    EXPECT_TRUE(is_send_twice_command(259));
    EXPECT_FALSE(is_send_twice_command(999));
}

// Special bytes are numbered as in 16-bit frames, but the range reaches further: 0xDD gives 256 +
// (0xDD - 0xA1) / 2 = 286. The send-twice opcodes do not form one run: 0x10 and 0x52 repeat, 0x24
// and 0x43 between them do not.
TEST(Dali25Frames, CommandNumberAndSendTwice)
{
    struct row {
        uint8_t prefix, address, opcode;
        int command;
        bool twice;
    };
    const row rows[] = {
        {0x01, 0x03, 0x10, 16, true}, {0x01, 0x03, 0x24, 36, false}, {0x01, 0x03, 0x52, 82, true},
        {0x01, 0xA5, 0x00, 258, true}, {0x01, 0xD7, 0x00, 283, true}, {0x01, 0xDD, 0x00, 286, true},
        {0x01, 0xDB, 0x00, 285, false}, {0x01, 0x02, 0x10, 999, false}, {0x01, 0x03, 0x43, 67, false},
    };
    for (const auto& r : rows) {
        const dali25_bit_frame f(r.prefix, r.address, r.opcode, false);
        SCOPED_TRACE(testing::Message() << std::hex << int(r.address) << " " << int(r.opcode));
        EXPECT_EQ(f.frame_value, uint32_t(r.prefix) << 16 | uint32_t(r.address) << 8 | r.opcode);
        EXPECT_EQ(f.command_number(), r.command);
        EXPECT_EQ(f.send_twice, r.twice ? 1 : 0);
    }
}

TEST(Dali25Frames, MakeCommandAndDtrFrames)
{
    struct row {
        int command;
        uint8_t address;
        bool valid;
        uint32_t value;
    };
    const row rows[] = {
        {0x43, 0x06, true, 0x050743},  // short address 3: the command bit is set
        {0x91, 0x81, true, 0x058191},  // group 0
        {0x00, 0xFE, true, 0x05FF00},  // broadcast
        {0x00, 0xFC, true, 0x05FD00},  // broadcast to devices without a short address
        {0x50, 0xFB, true, 0x05FB50},  // own-address placeholder
        {0x00, 0xA5, false, 0},        // INITIALISE's special byte names no device
        {0x00, 0xF8, false, 0},
        {256, 0x06, false, 0},
        {-1, 0x06, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.command << " " << int(r.address));
        // Starting from a frame that is already filled shows whether a refused command leaves
        // stale state behind.
        dali25_bit_frame f(0x01, 0x01, 0x01, false);
        dali25_bit_frame::make_command(f, 0x05, r.command, r.address, true);
        EXPECT_EQ(f.valid, r.valid ? 1 : 0);
        // Unlike the 24-bit constructor, make_command keeps the answer request even when it
        // refuses the command.
        EXPECT_EQ(f.answer_required, 1);
        EXPECT_FALSE(f.dtr);
        // The frame value is checked for accepted rows alone; callers should test valid before
        // reading it.
        if (r.valid) EXPECT_EQ(f.frame_value, r.value);
    }

    // The frame holds the address with its command bit set, 0x0B, and opcode 0x50 for DTR0 or 0x51
    // for DTR1. The register value itself goes into dtr and does not appear in the frame value.
    const dali25_bit_frame dtr0 = dali25_bit_frame_dtr0(0x04, 0x0A, 0x7F);
    EXPECT_EQ(dtr0.valid, 1);
    EXPECT_EQ(dtr0.frame_value, 0x040B50u);
    EXPECT_EQ(dtr0.dtr, std::optional<uint8_t>(0x7F));
    EXPECT_EQ(dtr0.answer_required, 0);
    const dali25_bit_frame dtr1 = dali25_bit_frame_dtr1(0x04, 0xFB, 3);
    EXPECT_EQ(dtr1.frame_value, 0x04FB51u);
    EXPECT_EQ(dtr1.dtr, std::optional<uint8_t>(3));
    EXPECT_EQ(dali25_bit_frame_dtr0(0x04, 0xC1, 1).valid, 0);
}

// Memory reads and writes and the "next" queries move a position in the device, so sending one
// again would skip an entry or write to another place. Plain status queries give the same answer
// and may be repeated. Raw frames are judged by their bits: 0x05FE3C is refused just like the
// typed 24-bit read.
TEST(Frames, Repeatable)
{
    auto invalid = dali16_bit_frame();
    // Rows hold pointers, so the frames have to be named locals that outlive the table.
    struct row {
        const base_dali_frame* frame;
        bool repeatable;
        const char* what;
    };
    const dali16_bit_raw_frame raw_read(0x03C5), raw_status(0x0390);
    const dali16_bit_frame next_type(0x03A7, true), write_mem(0xC7, 0x10, false), write_nr(0xC9, 0x10, false),
        status(0x0390, true);
    const dali24_bit_frame read24(0x3C, 0x05, true), next_feature(0x8F, 0x05, true), write24(0xC1, 0x20, 0x00, false, false),
        write24nr(0xC1, 0x21, 0x00, false, false), direct(0xC5, 0x00, 0x00, false, false), query24(0x34, 0x05, true);
    const dali24_bit_raw_frame raw_read24(0x05FE3C), raw_query24(0x05FE34);
    // These two differ in the opcode alone, which shows that 0x43 is what blocks the repeat.
    const dali25_bit_frame stepping(0x01, 0x03, 0x43, true), other25(0x01, 0x03, 0x44, true);
    const dali25_bit_raw_frame raw_stepping(0x010343);
    const dali8_bit_frame eight(0x55);
    const dsi_raw_frame dsi(0x12);
    const dali32_bit_raw_frame thirty_two(0x12345678);
    const row rows[] = {
        {&invalid, false, "invalid"},        {&raw_read, false, "raw READ MEMORY LOCATION"},
        {&raw_status, true, "raw QUERY STATUS"}, {&next_type, false, "QUERY NEXT DEVICE TYPE"},
        {&write_mem, false, "WRITE MEMORY LOCATION"}, {&write_nr, false, "WRITE MEMORY LOCATION - NO REPLY"},
        {&status, true, "QUERY STATUS"},     {&read24, false, "24-bit READ MEMORY LOCATION"},
        {&next_feature, false, "QUERY NEXT FEATURE TYPE"}, {&write24, false, "24-bit WRITE MEMORY LOCATION"},
        {&write24nr, false, "24-bit WRITE - NO REPLY"}, {&direct, false, "DIRECT WRITE MEMORY"},
        {&query24, true, "24-bit query"},    {&raw_read24, false, "raw 24-bit read"},
        {&raw_query24, true, "raw 24-bit query"}, {&stepping, false, "25-bit stepping read"},
        {&other25, true, "25-bit other"},    {&raw_stepping, false, "raw 25-bit stepping read"},
        {&eight, false, "8-bit"},            {&dsi, false, "DSI"},
        {&thirty_two, false, "32-bit"},
    };
    for (const auto& r : rows) EXPECT_EQ(is_frame_repeatable(*r.frame), r.repeatable) << r.what;
}

// The kind number tells the concrete type behind a base pointer, with raw frames numbered from 100
// up. Each typed view returns the same object when the kind matches and null otherwise, so callers
// have to check the result.
TEST(Frames, KindsAndTypedViews)
{
    dali16_bit_frame f16(0x0390, true);
    const dali24_bit_frame f24(0x34, 0x05, true);
    const dali16_bit_raw_frame raw16(0x0390, true);
    const dali25_bit_raw_frame raw25(0x10203);
    EXPECT_EQ(f16.get_frame_kind(), 2);
    EXPECT_EQ(f24.get_frame_kind(), 6);
    EXPECT_EQ(raw16.get_frame_kind(), 100);
    EXPECT_EQ(dsi_raw_frame().get_frame_kind(), 101);
    EXPECT_EQ(dali24_bit_raw_frame().get_frame_kind(), 103);
    EXPECT_EQ(raw25.get_frame_kind(), 104);
    EXPECT_EQ(dali32_bit_raw_frame().get_frame_kind(), 105);
    EXPECT_EQ(dali8_bit_frame().get_frame_kind(), 1);
    EXPECT_EQ(dali25_bit_frame().get_frame_kind(), 3);
    EXPECT_EQ(raw16.valid, 1);
    // A raw frame takes send_twice from its argument. The decoded 16-bit frame with the same word,
    // 0x0390, works the flag out itself and leaves it off.
    EXPECT_EQ(raw16.send_twice, 1);
    EXPECT_EQ(raw16.answer_required, 0);

    base_dali_frame* any = &f16;
    EXPECT_EQ(as_dali16_bit_frame(any), &f16);
    EXPECT_EQ(as_dali24_bit_frame(any), nullptr);
    EXPECT_EQ(as_dali16_bit_raw_frame(&raw16), &raw16);
    // The same word does not make the types interchangeable: a raw 16-bit frame is refused by the
    // decoded view.
    EXPECT_EQ(as_dali16_bit_frame(static_cast<const base_dali_frame*>(&raw16)), nullptr);
    EXPECT_EQ(as_dali24_bit_frame(static_cast<const base_dali_frame*>(&f24)), &f24);
    EXPECT_EQ(as_dali25_bit_raw_frame(&raw25), &raw25);
    EXPECT_EQ(as_dali25_bit_frame(static_cast<const base_dali_frame*>(&raw25)), nullptr);
    // The cast gives the bare nullptr a definite pointer type; a null frame yields a null view.
    EXPECT_EQ(as_dali16_bit_frame(static_cast<base_dali_frame*>(nullptr)), nullptr);
}

}  // namespace
