// Frames as bus messages: message type, data word, flags and DTR/DT word.

#include <gtest/gtest.h>

#include "configurator/model/bus_message.h"

namespace {

struct message_case {
    const char* what;
    // Not owned: it points at a local of the test body, which must outlive the loop over the
    // cases.
    const base_dali_frame* frame;
    unsigned line;
    int32_t type;
    uint32_t data;
    uint32_t flags;
    // The low byte is the DTR value and the high byte the device type: DTR 0x07 with DT 0x06 gives
    // 0x0607.
    uint16_t dtr_dt;
};

// Leaves send_twice as the constructor set it. For 0xFF23 that gives a message sent twice, and for
// 0x0390 one that is not.
dali16_bit_frame with_presets(uint16_t word, std::optional<uint8_t> dtr, std::optional<uint8_t> dt)
{
    dali16_bit_frame f(word, false);
    f.dtr = dtr;
    f.device_type = dt;
    return f;
}

dali16_bit_frame once(uint16_t word)
{
    // Clears the mark that the constructor gives a word such as 0xFF23. The message must follow
    // the mark on the frame, not work it out again from the word.
    dali16_bit_frame f(word, false);
    f.send_twice = 0;
    return f;
}

dali25_bit_frame frame25(bool twice, std::optional<uint8_t> dtr)
{
    // The three bytes form the data word from high to low: 0x01, 0x03 and 0x90 become 0x010390.
    dali25_bit_frame f(0x01, 0x03, 0x90, true);
    f.send_twice = twice ? 1 : 0;
    f.dtr = dtr;
    return f;
}

class unknown_kind_frame : public base_dali_frame {
public:
    // Marked valid, so that its kind is what makes make_bus_message refuse it.
    unknown_kind_frame() { valid = 1; }
    uint8_t get_frame_kind() const override { return 7; }
};

TEST(BusMessages, EveryKind)
{
    const dali8_bit_frame eight(0x55, true);
    const auto store_dtr = with_presets(0xFF23, 0x05, std::nullopt);  // send-twice command with DTR
    const auto query = with_presets(0x0390, std::nullopt, std::nullopt);
    const auto query_dt = with_presets(0x03F9, 0x07, 0x06);
    const auto twice_suppressed = once(0xFF23);
    const auto f25_twice = frame25(true, std::nullopt), f25_twice_dtr = frame25(true, 0x11),
               f25_once = frame25(false, std::nullopt), f25_once_dtr = frame25(false, 0x11);
    // The third argument is not the send-twice mark: it is false for the frame that goes out
    // twice. Opcode 0x21 decides that. The data word is address, 0xFE, opcode, so 0x05 and 0x21
    // give 0x05FE21.
    const dali24_bit_frame f24_twice(0x21, 0x05, false), f24_once(0x34, 0x05, true);
    const dali16_bit_raw_frame raw16_twice(0xA500, true), raw16_once(0x0390);
    const dsi_raw_frame dsi(0x1234, true);
    const dali24_bit_raw_frame raw24(0x05FE34);
    const dali25_bit_raw_frame raw25(0x010390, true);
    const dali32_bit_raw_frame raw32(0x12345678);

    const message_case cases[] = {
        {"8-bit", &eight, 0, 950, 0x55, 0x600, 0},
        {"16-bit twice with DTR", &store_dtr, 1, 951, 0xFF23, 0x1000 | 0x20000 | 0x10000, 0x0005},
        {"16-bit query", &query, 0, 951, 0x0390, 0x200, 0},
        {"16-bit query with DTR and DT", &query_dt, 2, 951, 0x03F9, 0x2000 | 0x10000 | 0x40000, 0x0607},
        {"16-bit twice-command sent once", &twice_suppressed, 0, 951, 0xFF23, 0x400 | 0x200, 0},
        {"25-bit twice", &f25_twice, 0, 952, 0x010390, 0x20200, 0},
        {"25-bit twice with DTR", &f25_twice_dtr, 0, 952, 0x010390, 0x20000 | 0x10000, 0x11},
        {"25-bit once", &f25_once, 0, 952, 0x010390, 0x600, 0},
        {"25-bit once with DTR", &f25_once_dtr, 0, 952, 0x010390, 0x400 | 0x10000, 0x11},
        {"24-bit twice", &f24_twice, 3, 953, 0x05FE21, 0x3000 | 0x20000, 0},
        {"24-bit once", &f24_once, 15, 953, 0x05FE34, 0xF000 | 0x400, 0},
        {"raw 16 twice", &raw16_twice, 0, 951, 0xA500, 0x20200, 0},
        {"raw 16 once", &raw16_once, 0, 951, 0x0390, 0x600, 0},
        {"DSI always once", &dsi, 0, 1000, 0x1234, 0x600, 0},
        {"raw 24", &raw24, 0, 953, 0x05FE34, 0x600, 0},
        {"raw 25 twice", &raw25, 0, 952, 0x010390, 0x20200, 0},
        {"raw 32", &raw32, 16, 956, 0x12345678, 0x600, 0},  // line 16 is out of the four bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = make_bus_message(*c.frame, c.line);
        // An ASSERT, since the checks below dereference m.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->message_type, c.type);
        EXPECT_EQ(m->data, c.data);
        EXPECT_EQ(m->flags, c.flags) << std::hex << m->flags;
        EXPECT_EQ(m->dtr_dt, c.dtr_dt);
    }
}

TEST(BusMessages, TwentyFourBitConfigurationIsSentTwiceWhoeverBuiltTheFrame)
{
    struct row {
        const char* what;
        uint32_t value;
        bool marked;  // the frame's own send-twice mark
        bool twice;
    };
    const row rows[] = {
        {"IDENTIFY DEVICE to a short address", 0x0FFE00, false, true},
        {"IDENTIFY DEVICE to a control-device group", 0x89FE00, false, true},
        {"IDENTIFY DEVICE by broadcast", 0xFFFE00, false, true},
        {"SAVE PERSISTENT VARIABLES to the own address", 0xFBFE21, false, true},
        {"INITIALISE", 0xC10100, false, true},
        {"RANDOMISE", 0xC10200, false, true},
        {"ENABLE INSTANCE", 0x0F0062, false, true},
        {"SET EVENT FILTER", 0x0F2068, false, true},
        {"QUERY DEVICE STATUS", 0x0FFE30, false, false},
        {"DTR0", 0xC13005, false, false},
        {"TERMINATE", 0xC10000, false, false},
        {"QUERY INSTANCE TYPE", 0x0F0080, false, false},
        {"an instance-type command marked by its builder", 0x0F0018, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Splits the value into address, instance and opcode bytes: 0x0F2068 becomes 0x0F, 0x20
        // and 0x68.
        const dali24_bit_frame f(static_cast<uint8_t>(r.value >> 16), static_cast<uint8_t>(r.value >> 8),
                                 static_cast<uint8_t>(r.value), r.marked, false);
        // The marked row must fail this check of the bare value, so its 0x20000 flag below can
        // come only from the mark.
        EXPECT_EQ(is_dali24_send_twice_frame(r.value), r.twice && !r.marked);
        const auto m = make_bus_message(f, 0);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->flags, r.twice ? 0x20000u : 0x400u) << std::hex << m->flags;
    }
    // The instruction form marks the same frames.
    EXPECT_TRUE(dali24_bit_frame(0x00, 0x0F, false).send_twice);
    EXPECT_TRUE(dali24_bit_frame(0x21, 0x0F, false).send_twice);
    // Neighbouring opcodes with different answers: 0x21 is sent twice, 0x22 once.
    EXPECT_FALSE(dali24_bit_frame(0x22, 0x0F, false).send_twice);
}

TEST(BusMessages, InvalidAndUnknownFramesHaveNone)
{
    EXPECT_FALSE(make_bus_message(dali16_bit_frame(), 0));
    EXPECT_FALSE(make_bus_message(dali24_bit_frame(257, 0x05, true), 0));
    EXPECT_FALSE(make_bus_message(unknown_kind_frame(), 0));
}

}  // namespace
