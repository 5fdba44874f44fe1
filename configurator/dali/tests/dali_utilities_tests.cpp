// Values, frame codecs and command texts against known answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"

using dali_utilities::DALI;

namespace {

// Calls the static functions of DALI directly, with no bus or device behind them, and compares the
// results with literal answers. The first tests take brightness, fade and DSI values through their
// conversions, the next pack and unpack 16-bit, 24-bit and DSI frames and check which of them may
// be repeated or must go out twice, and the last turn frames, addresses and results into text.
// Many results come back through out-parameters, so a test often reuses one variable and relies on
// the next call to overwrite it.
TEST(DaliValues, ArcPowerPercentTexts)
{
    // The curve is logarithmic, percent = 10^((level - 1) * 3 / 253 - 1): level 1 gives 0.1 and
    // level 144 gives 10^0.6957 = 4.96. Levels 0 and 255 have texts of their own.
    const std::pair<uint8_t, const wchar_t*> cases[] = {
        {0, L"0"}, {1, L"0.1"}, {2, L"0.103"}, {144, L"4.96"}, {200, L"22.89"}, {254, L"100"}, {255, L"MASK"},
    };
    for (const auto& [level, text] : cases) {
        std::wstring out;
        DALI::arc_power_to_percent_text(level, out, false);
        EXPECT_EQ(out, text) << int(level);
    }
    EXPECT_EQ(DALI::arc_power_percent_string(254, true), L"100%");
    // The numeric conversion does not treat 255 as MASK; the curve runs on past 100: 10^(254 * 3 /
    // 253 - 1) = 102.77.
    EXPECT_NEAR(DALI::arc_power_to_percent(255), 102.77, 0.01);
}

TEST(DaliValues, PercentTextToArcPower)
{
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"150"), 254);
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"100"), 254);
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"0.1"), 1);
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"0"), 0);
    // Text that is no number gives 255 and not 0, because 0 is a real level, as the line before
    // shows.
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"abc"), 255);
    // The text has to be a number to its end. Stopping at the comma and using the leading 12 would
    // give a valid but wrong level.
    EXPECT_EQ(DALI::percent_text_to_arc_power(L"12,5"), 255) << "number text is read in the C locale";
    EXPECT_EQ(DALI::percent_text_to_arc_power(L""), 255);
    // No number and negative percentages give level 0; above 100 % the top level.
    EXPECT_EQ(DALI::percent_to_arc_power(std::nan("")), 0);
    // NaN compares false with every bound, so a range check alone does not catch it. The sign bit
    // does not make it negative either, so both signs are tried.
    EXPECT_EQ(DALI::percent_to_arc_power(-std::nan("")), 0);
    EXPECT_EQ(DALI::percent_to_arc_power(-3), 0);
    EXPECT_EQ(DALI::percent_to_arc_power(std::numeric_limits<double>::infinity()), 254);
    // Each level must survive the trip through percent and back. Level 255 stays out because its
    // 102.77 % comes back as 254.
    for (int level = 1; level <= 254; ++level)
        EXPECT_EQ(DALI::percent_to_arc_power(DALI::arc_power_to_percent(static_cast<uint8_t>(level))), level);
}

TEST(DaliValues, FadeAndDsi)
{
    EXPECT_EQ(DALI::fade_time_seconds(0), 0);
    // The exact time is 0.5 * sqrt(2^code) seconds: code 1 gives 0.707 and code 15 gives 90.5.
    // Code 0 means no fade and gives 0, where the formula would give 0.5.
    EXPECT_NEAR(DALI::fade_time_seconds(1), 0.707, 0.001);
    EXPECT_NEAR(DALI::fade_time_seconds(15), 90.5, 0.1);
    // The program's own table of rounded seconds (not the fade times IEC
    // 62386-102 gives), by the code's low four bits.
    const std::pair<uint8_t, double> rounded[] = {{0, 0},     {1, 0.7},   {7, 5.6},   {9, 11.0},
                                                  {11, 23.0}, {13, 45.0}, {15, 90.0}, {0x19, 11.0}};
    // Code 0x19 shows the masking: its low four bits are 9, so it gives the same 11.0 seconds as
    // code 9.
    for (const auto& [code, seconds] : rounded) EXPECT_DOUBLE_EQ(DALI::fade_time_to_seconds(code), seconds) << int(code);
    // The fade times of IEC 62386-102 for codes 1 to 15: each rounded figure
    // is at most half a second away, so the waits built on it (one second
    // more) outlast the fade.
    const double standard[16] = {0,    0.7,  1.0,  1.4,  2.0,  2.8,  4.0,  5.7,
                                 8.0, 11.3, 16.0, 22.6, 32.0, 45.3, 64.0, 90.5};
    for (uint8_t code = 0; code < 16; ++code) {
        // Code 15 sits exactly on the limit, 90.0 against 90.5, so the comparison has to admit
        // equality.
        EXPECT_LE(std::abs(DALI::fade_time_to_seconds(code) - standard[code]), 0.5) << int(code);
        // For code 13 the wait is 1 + 45 = 46 seconds against a fade of 45.3. Without the added
        // second it would end 0.3 seconds too early.
        EXPECT_GE(1.0 + std::ceil(DALI::fade_time_to_seconds(code)), standard[code]) << int(code);
    }
    EXPECT_NEAR(DALI::fade_rate_steps(1), 357.8, 0.1);
    // The rate is 506 / sqrt(2^code) steps per second. 0x1F is cut to its low four bits, 15, so
    // the result is 506 / 181.02 = 2.795.
    EXPECT_NEAR(DALI::fade_rate_steps(0x1F), 2.795, 0.001);
    EXPECT_EQ(DALI::percent_to_dsi_level(0), 0);
    // The DSI figures fit percent = 10^((level - 1) / 127), so level 255 gives 10^2 = 100. This is
    // a different curve from the DALI one above.
    EXPECT_NEAR(DALI::dsi_level_to_percent(255), 100, 0.01);
}

TEST(DaliFrames, SixteenBitCodec)
{
    // Number 999 stands for a direct arc power level. The address byte is 5 * 2 = 0x0A with its
    // low bit clear, and the level 128 takes the place of the opcode.
    EXPECT_EQ(DALI::encode_dali16_command(999, 4, 5, 128), 0x0A80);
    // Kind 2 is a group: 0x80 + 3 * 2 + 1 = 0x87, where the low bit set marks a command and not a
    // level.
    EXPECT_EQ(DALI::encode_dali16_command(5, 2, 3, 0), 0x8705);
    EXPECT_EQ(DALI::encode_dali16_command(257, 0, 0, 0x55), 0xA355);
    EXPECT_EQ(DALI::encode_dali16_command(5, 1, 0xFD, 0), 0xFD05) << "broadcast unaddressed asked by the address";
    // An unknown address kind gives -1, which cannot be mistaken for a 16-bit frame.
    EXPECT_EQ(DALI::encode_dali16_command(5, 7, 0, 0), -1);
    int command = 0, kind = 0, address = 0;
    DALI::decode_dali16_command(0xFF05, command, kind, address);
    EXPECT_EQ(command, 5);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(address, 255);
    DALI::decode_dali16_command(0xA300, command, kind, address);
    EXPECT_EQ(command, 257);
    // Decoding reports special commands as kind 8, although the encoder above also accepts 257
    // with kind 0.
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(DALI::dali16_frame_command_number(0xFD05), -1);
    EXPECT_EQ(DALI::dali16_frame_command_number(0x0A80), 999);
    // The first argument is the same in both calls, so the opcode in the frame decides. 0xC5 is
    // READ MEMORY LOCATION, which moves DTR0 on, so a second try would read the next byte; 0x90 is
    // a plain status query.
    EXPECT_FALSE(DALI::is_dali16_command_repeatable(951, 0x03C5));
    EXPECT_TRUE(DALI::is_dali16_command_repeatable(951, 0x0390));
}

TEST(DaliFrames, TwentyFourBitCodec)
{
    // Device address 1 becomes 1 * 2 + 1 = 0x03, and the instance byte 0xFE addresses the device
    // as a whole.
    EXPECT_EQ(DALI::encode_dali24_command(0x3E, 4, 1, 0, 0, 0), 0x03FE3E);
    EXPECT_EQ(DALI::encode_dali24_command(1792, 8, 0, 0, 0, 0x0102), 0xC70102);
    // The same data goes out with its bytes swapped here: 1280 sends the low byte first, 1792 the
    // high byte first.
    EXPECT_EQ(DALI::encode_dali24_command(1280, 8, 0, 0, 0, 0x0102), 0xC50201);
    unsigned command = 0;
    int data = 0, kind = 0, address = 0, ik = -1, in = -1;
    ASSERT_TRUE(DALI::decode_dali24_command(0x0BFE30, command, data, kind, address, ik, in));
    EXPECT_EQ(command, 0x30u);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(address, 5);
    EXPECT_EQ(ik, 0);
    int e = 0, fk = 0, fn = 0, sk = 0, sn = 0;
    ASSERT_TRUE(DALI::decode_dali24_event(0xFE8000, e, fk, fn, sk, sn));
    // A power cycle event has no event number of its own in the ten-bit range 0 to 1023, so it is
    // reported as 1024. Kind 12 stands for a source that the frame does not give.
    EXPECT_EQ(e, 1024);
    EXPECT_EQ(fk, 12);
    EXPECT_EQ(sk, 12);
    ASSERT_TRUE(DALI::decode_dali24_event(0xFE9000, e, fk, fn, sk, sn));
    EXPECT_EQ(fk, 11);
    EXPECT_EQ(fn, 0);
    const int event = DALI::encode_dali24_event(5, 10, 7, 3, 2);
    // The encoder reports failure as a negative number, which the cast below would turn into a
    // large frame value.
    ASSERT_GE(event, 0);
    ASSERT_TRUE(DALI::decode_dali24_event(static_cast<uint32_t>(event), e, fk, fn, sk, sn));
    EXPECT_EQ(e, 5);
    EXPECT_EQ(fk, 10);
    EXPECT_EQ(fn, 7);
    EXPECT_EQ(sk, 3);
    EXPECT_EQ(sn, 2);
    // Opcode 0x3C reads a memory location and moves on to the next, so asking again would not
    // return the same byte.
    EXPECT_FALSE(DALI::is_dali24_command_repeatable(0x0BFE3C));
    EXPECT_TRUE(DALI::is_dali24_command_repeatable(0x0BFE30));
}

TEST(DaliFrames, DsiCodecAndText)
{
    // DSI commands are numbered from 1000: 1023 - 1000 = 23 = 0x17 is the last byte, and the value
    // 7 is the second.
    EXPECT_EQ(DALI::encode_dsi_command(1023, 7), 0xFE07FF17u);
    int command = 0, value = 0;
    DALI::decode_dsi_command(0x80, command, value);
    // A frame of one bare byte is a light level, reported as command 1000 with the level as its
    // value.
    EXPECT_EQ(command, 1000);
    EXPECT_EQ(value, 128);
    std::wstring text;
    DALI::dsi_command_text(128, text);
    EXPECT_EQ(text, L"DSI Light Level 128 (10.00)");
    DALI::dsi_command_text(0xFE07FF17, text);
    EXPECT_EQ(text, L"SET MIN LEVEL 7 (1.115)");
}

TEST(DaliFrames, SendTwiceOfTwentyFourBitConfiguration)
{
    using namespace addressing_frames;
    // The answer depends on all three bytes. Opcode 0x21 is sent twice behind address byte 0xFF or
    // 0xFB but not behind 0xF9, and behind 0xC1 the middle byte decides.
    const std::pair<uint32_t, bool> cases[] = {
        {0x0BFE14, true},  {0xFFFE21, true},  {0xFFFE1B, true},  {0xFFFE1D, true},  {0x0BFE15, true},
        {0x0BFE18, true},  {0x0BFE17, true},  {0xC10100, true},  {0xC10200, true},  {0x0B0062, true},
        {0x0BFE30, false}, {0xC10300, false}, {0xC10800, false}, {0xC70102, false}, {0xC13000, false},
        {0x0B0080, false}, {0xFBFE21, true}, {0xF9FE21, false},
    };
    for (const auto& [frame, twice] : cases) EXPECT_EQ(dali24_sends_twice(frame), twice) << std::hex << frame;
    EXPECT_TRUE(frame24(0xFF, 0xFE, 0x14).send_twice);
    // Numbers from 224 up have a meaning only together with a device type, so the type is part of
    // the lookup. For type 8, storing a limit (242) is sent twice, while a temporary colour
    // temperature (231) is sent once.
    EXPECT_TRUE(DALI::dt_command_send_twice(242, 8));
    EXPECT_FALSE(DALI::dt_command_send_twice(231, 8));
    EXPECT_FALSE(DALI::dt_command_send_twice(224, 12));
    EXPECT_FALSE(DALI::dt_command_send_twice(224, 30));
}

struct frame_text_case {
    uint16_t word;
    unsigned device_type;
    const wchar_t* command;
    const wchar_t* address;
};

TEST(DaliTexts, SixteenBitFrames)
{
    // In INITIALIZE the data byte is itself an address: 0x0B is 5 * 2 + 1, hence A5, while 0x02
    // lacks the low bit and is reported as invalid. 0x01E7 appears with two device types because
    // opcode 231 takes its name from the type.
    const frame_text_case cases[] = {
        {0xA305, 0, L"DATA TRANSFER REGISTER (DTR)= 5 (0x05)", L"Special"},
        {0xA5FF, 0, L"INITIALIZE (unaddressed only)", L"Special"},
        {0xA500, 0, L"INITIALIZE (all)", L"Special"},
        {0xA50B, 0, L"INITIALIZE (A5)", L"Special"},
        {0xA502, 0, L"INITIALIZE (invalid data byte!)", L"Special"},
        {0x0380, 0, L"STORE DTR AS SHORT ADDRESS", L"A1"},
        {0x01E7, 8, L"SET TEMPORARY COLOUR TEMPERATURE Tc", L"A0"},
        {0x01E7, 12, L"QUERY APP EXT Cmd231", L"A0"},
        {0xFF91, 0, L"QUERY CONTROL GEAR PRESENT", L"BCast"},
        {0x8B22, 0, L"SAVE PERSISTENT VARIABLES", L"G5"},
        {0x0AFE, 0, L"DIRECT ARC POWER 254 (100%)", L"A5"},
        {0xC108, 0, L"ENABLE DEVICE TYPE 8", L"Special"},
        {0xB7FF, 0, L"PROGRAM SHORT ADDRESS", L"Special"},
        {0x7FC2, 0, L"QUERY RANDOM ADDRESS (H)", L"A63"},
    };
    for (const auto& c : cases) {
        std::wstring command, address;
        DALI::dali16_frame_text(c.word, command, address, c.device_type);
        EXPECT_EQ(command, c.command) << std::hex << c.word;
        EXPECT_EQ(address, c.address) << std::hex << c.word;
    }
    std::wstring unchanged = L"before";
    // A number without a name of its own leaves the caller's text as it was, so callers must set
    // the text first.
    DALI::get_command_name(224, unchanged);
    EXPECT_EQ(unchanged, L"before");
    DALI::get_command_name(952, unchanged);
    EXPECT_EQ(unchanged, L"Korrel Command");
}

TEST(DaliTexts, KorrelFrames)
{
    struct korrel_case {
        uint32_t value;  // class << 16 | frame word
        const wchar_t* command;
        const wchar_t* address;
    };
    // The class selects the command table, so one opcode can have several names: 0x46 is STOP
    // IDENTIFICATION for class 3 and undefined for class 0. Address byte 0x4B gives 0x4B >> 1 =
    // 37, and a clear low bit, as in 0x0A, marks a direct level.
    const korrel_case cases[] = {
        {0x030560, L"QUERY LIGHTSENSOR FEATURES", L"C3,eA2"},
        {0x000502, L"QUERY FIRMWARE VERSION", L"C0,eA2"},
        {0x058361, L"QUERY EVENT FEATURES", L"C5,eG1"},
        {0x0AFF38, L"QUERY ENHANCED GROUPS 0-7", L"C10,BCast"},
        {0x034B46, L"STOP IDENTIFICATION", L"C3,eA37"},   // class 3 outside its own range
        {0x000B46, L"eCmd70 undefied", L"C0,eA5"},
        {0x000B04, L"eCmd4 undefined", L"C0,eA5"},
        {0x020B6A, L"eCmd106 for controls (undef.)", L"C2,eA5"},
        {0x010B22, L"eCmd34 for controls (undef.)", L"C1,eA5"},
        {0x00A500, L"eCmd258 undefined", L"C0,Special"},
        {0x01A500, L"ENHANCED INITIALISE", L"C1,Special"},
        {0x04C100, L"SPECIFIC COMMAND", L"C4,Special"},
        {0x00DF00, L"EXIT BOOTLOADER", L"C0,Special"},
        {0x08FF60, L"Korrel Command 96", L"C8,BCast"},    // the control set ends at 95
        {0x030A80, L"Korrel Command 999", L"C3,eA5"},     // a direct level has no row
    };
    for (const auto& c : cases) {
        std::wstring command, address;
        DALI::korrel_frame_text(c.value, command, address);
        EXPECT_EQ(command, c.command) << std::hex << c.value;
        EXPECT_EQ(address, c.address) << std::hex << c.value;
    }

    struct twice_case {
        unsigned device_class, command;
        bool twice;
    };
    // Neighbouring numbers mark the edges, such as 84 and 85 in class 1. A number beyond the
    // tables, such as 300, gives false.
    const twice_case twice[] = {
        {0, 16, true},  {0, 23, true},  {0, 70, true},   {0, 258, true},  {0, 0, false},
        {0, 96, false}, {1, 32, true},  {1, 80, true},   {1, 84, true},   {1, 85, false},
        {1, 258, true}, {1, 259, false}, {3, 96, false}, {7, 120, false}, {9, 300, false},
    };
    for (const auto& c : twice)
        EXPECT_EQ(DALI::korrel_command_send_twice(c.device_class, c.command), c.twice)
            << c.device_class << " " << c.command;
    // Every table ends where its command numbers end; rows the sets leave out
    // are marked undefined.
    ASSERT_NE(DALI::find_korrel_command_row(0, 200), nullptr);
    // The top flag bit marks a row that exists but is undefined, which differs from the null
    // result for a number past the end of the table.
    EXPECT_NE(DALI::find_korrel_command_row(0, 200)->flags & 0x80000000u, 0u);
    EXPECT_EQ(DALI::find_korrel_command_row(0, 288), nullptr);
    EXPECT_EQ(DALI::find_korrel_command_row(1, 160), nullptr);
    // Special commands take the odd address bytes from 0xA1 on: 256 + (0xC1 - 0xA1) / 2 = 272.
    EXPECT_EQ(DALI::find_korrel_command_row(0, 272)->special_address_byte, 0xC1);
    EXPECT_EQ(DALI::find_korrel_command_row(2, 97)->flags & 0x80000000u, 0u);
}

TEST(DaliTexts, TwentyFourBitFrames)
{
    std::wstring command, address;
    DALI::dali24_frame_text(0x0BFE30, command, address);
    // The superscript two sets 24-bit device addresses apart from gear addresses, which may have
    // the same number.
    EXPECT_EQ(address, L"A5\u00b2");
    EXPECT_FALSE(command.empty());
    EXPECT_NE(command.find(L"STATUS"), std::wstring::npos) << std::string(command.begin(), command.end());
    // In 0xFE9047 bit 12 says that a group is given, bits 11 to 7 hold group 0, bit 6 says that a
    // short address is given, and the low six bits hold 7.
    DALI::dali24_frame_text(0xFE9047, command, address);
    EXPECT_EQ(command, L"Device Power Cycle Event");
    EXPECT_EQ(address, L"Low G0\u00b2, A7\u00b2");
    // A frame without a known command is shown as its hex value.
    DALI::dali24_frame_text(0xE1FE00, command, address);
    EXPECT_EQ(command, L"0xE1FE00");
}

TEST(DaliTexts, AddressesAndResults)
{
    std::wstring text;
    DALI::short_address_text(text, 0, 5);
    EXPECT_EQ(text, L"A5");
    DALI::short_address_text(text, 257, 5);
    EXPECT_EQ(text, L"A5\u00b2");
    DALI::short_address_text(text, 3, 5);
    EXPECT_EQ(text, L"eA5");
    // Short addresses end at 63. The text still holds eA5 from the call before, so this also shows
    // that it is cleared.
    DALI::short_address_text(text, 0, 64);
    EXPECT_TRUE(text.empty());
    DALI::group_text(text, 16, 1);
    EXPECT_EQ(text, L"Invalid group");
    // 24-bit devices have 32 groups, so 31 is valid here, while 16 is already too high for 16-bit
    // gear.
    DALI::dali24_group_text(text, 31, 1);
    EXPECT_EQ(text, L"G31\u00b2");
    DALI::address_byte_text(0x8B, text);
    EXPECT_EQ(text, L"G5");
    // The last argument chooses the language, 0 for German and 1 for English. Result -2 means that
    // nothing answered.
    DALI::bus_result_text(text, -2, 0);
    EXPECT_EQ(text, L"Keine Antwort");
    DALI::bus_result_text(text, -2, 1);
    EXPECT_EQ(text, L"No answer");
    DALI::bus_result_text(text, -11, 1);
    EXPECT_EQ(text, L"unknown");
}

TEST(DaliTexts, InstanceTypesByName)
{
    const std::pair<unsigned, const wchar_t*> rows[] = {
        {0, L"Generic"},          {1, L"Push button"},  {2, L"Absolute input device"},
        {3, L"Occupancy sensor"}, {4, L"Light sensor"}, {5, L"Unbekannt"},
        {6, L"General Purpose Sensor"}, {7, L"Unbekannt"}, {31, L"Unbekannt"},
    };
    for (const auto& [type, name] : rows) {
        // The old text shows that unknown types also overwrite the output, unlike get_command_name
        // above.
        std::wstring text = L"stale";
        DALI::instance_type_text(type, text);
        EXPECT_EQ(text, name) << type;
    }
}

}  // namespace
