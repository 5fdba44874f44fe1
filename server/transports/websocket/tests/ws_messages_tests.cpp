/*
 * Checks the JSON texts sent to a gateway and the decoding of what comes back, by comparing
 * results with fixed tables. Outgoing texts are compared with a literal and with the output of a
 * Python process. Commands are then fed through start_command, collect_message and
 * evaluate_command, the order a pending command expects. The remaining tests decode monitor
 * frames, bus status, gateway identity, firmware versions and digests, with wrongly typed or
 * out-of-range input among the rows.
 */
#include "server/transports/websocket/ws_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "server/transports/websocket/tests/ws_test_peer.h"

namespace server {
namespace {

// A parse failure is recorded without ending the test, and the caller gets a null value, so the
// remaining rows still run.
Json::Value json(const std::string& text)
{
    std::string errors;
    auto value = parse_json(text, errors);
    EXPECT_TRUE(value) << text << errors;
    return value ? *value : Json::Value();
}

TEST(WsMessages, FramesAreCompactWithSortedMembers)
{
    EXPECT_EQ(write_compact(make_dali_frame_message(0, 16, 0xFF00, false, false, 4)),
              R"({"data":{"daliData":[255,0],"line":0,"mode":{"priority":4,"sendTwice":false,"waitForAnswer":false},"numberOfBits":16},"type":"daliFrame"})");

    // The same texts as python's canonical writer gives for them.
    const auto dir = ws_test::make_temp_dir();
    std::vector<std::string> texts = {
        write_compact(make_dali_frame_message(7, 25, 0x1FEDCBA, true, true, 0)),
        write_compact(make_dali_frame_message(2, 8, 0x1234, false, true, 3)),
        write_compact(make_dali_frame_message(1, 24, 0xFE0102, true, false, 1)),
    };
    uint8_t random[32];
    // The products pass 255 from i = 29 on, where 261 wraps to 5, so the sample mixes one-, two-
    // and three-digit numbers.
    for (int i = 0; i < 32; ++i) random[i] = uint8_t(i * 9);
    texts.push_back(make_authenticate_message(random));
    {
        // The inner scope closes the stream, which flushes it; Python would otherwise read a file
        // that may still be incomplete.
        std::ofstream out(dir / "in.txt");
        for (auto& t : texts) out << t << "\n";
    }
    // The line break after the import is needed because Python does not allow a for statement
    // after a semicolon. Sorted keys and separators without spaces are what make the output
    // comparable byte for byte.
    const std::string command = "/usr/bin/python3 -c \"import json,sys\nfor l in open(sys.argv[1]): "
                                "print(json.dumps(json.loads(l), sort_keys=True, separators=(',',':')))\" " +
                                (dir / "in.txt").string() + " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "out.txt");
    for (auto& t : texts) {
        std::string line;
        // A missing output line ends the test here, so a short file is not compared against stale
        // or empty text.
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(t, line);
    }
    in.close();
    std::filesystem::remove_all(dir);
    // The fixed request texts are pinned by length, so an edit that adds or drops a character
    // shows up here.
    EXPECT_EQ(filtering_request.size(), 54u);
    EXPECT_EQ(info_request.size(), 16u);
}

// One command with the messages that arrive for it. An empty result means the command is still
// undecided; a value of zero or more is the answer byte, and a negative one is a status code.
struct evaluation_case {
    const char* name;
    bool twice;
    bool wait;
    std::vector<std::string> messages;
    std::optional<int32_t> result;
};

TEST(WsMessages, CommandEvaluation)
{
    // std::to_string writes the stamp with six decimals, so 1 becomes 1.000000, still a valid JSON
    // number.
    auto frame = [](int result, double stamp, int line = 0) {
        return R"({"type":"daliFrame","data":{"line":)" + std::to_string(line) + R"(,"result":)" +
               std::to_string(result) + R"(},"timeSignature":{"timestamp":)" + std::to_string(stamp) + "}}";
    };
    auto answer = [](int result, int data, double stamp, int line = 0) {
        return R"({"type":"daliAnswer","data":{"line":)" + std::to_string(line) + R"(,"result":)" +
               std::to_string(result) + R"(,"daliData":)" + std::to_string(data) +
               R"(},"timeSignature":{"timestamp":)" + std::to_string(stamp) + "}}";
    };
    const std::vector<evaluation_case> cases = {
        {"no answer wanted", false, false, {frame(0, 1)}, -2},
        {"twice needs both frames", true, false, {frame(0, 1)}, std::nullopt},
        {"twice confirmed", true, false, {frame(0, 1), frame(0, 2)}, -2},
        {"bus failure", false, true, {frame(1, 1)}, -21},
        {"macro running", false, false, {frame(7, 1)}, -27},
        {"destroyed", false, false, {frame(61, 1)}, -10},
        {"unknown frame result", false, false, {frame(99, 1)}, -4},
        {"answer byte", false, true, {answer(8, 0x42, 2), frame(0, 1)}, 0x42},
        {"frame first still waits", false, true, {frame(0, 1)}, std::nullopt},
        {"no answer", false, true, {frame(0, 1), answer(0, 0, 2)}, -2},
        {"framing error", false, true, {frame(0, 1), answer(63, 0, 2)}, -3},
        {"odd answer result", false, true, {frame(0, 1), answer(5, 0, 2)}, -4},
        {"twice with one answer", true, true, {frame(0, 1), frame(0, 2), answer(8, 7, 3)}, 7},
        {"other line ignored", false, true, {frame(0, 1, 1), answer(8, 7, 2, 1)}, std::nullopt},
        {"answer out of byte range", false, true, {frame(0, 1), answer(8, 300, 2)}, -4},
    };
    for (const auto& c : cases) {
        // Each row gets its own pending_command, so messages collected for one row cannot settle
        // the next.
        pending_command command;
        start_command(command, make_dali_frame_message(0, 16, 0xFF90, c.wait, c.twice, 4));
        for (const auto& m : c.messages) collect_message(command, json(m));
        EXPECT_EQ(evaluate_command(command), c.result) << c.name;
    }
    // A command that was not started takes no messages and has no result, even for a frame that
    // would settle a started one.
    pending_command empty;
    EXPECT_FALSE(collect_message(empty, json(frame(0, 1))));
    EXPECT_EQ(evaluate_command(empty), std::nullopt);
}

TEST(WsMessages, LineFramesAndBusStatus)
{
    struct row {
        const char* data;
        std::optional<line_frame> frame;
    };
    const row rows[] = {
        {R"({"line":2,"bits":8,"data":[300]})", line_frame{0x20001, 300}},
        {R"({"line":0,"bits":16,"data":[255,400]})", line_frame{2, 0xFF90}},
        {R"({"line":1,"bits":24,"data":[1,2,3]})", line_frame{0x10006, 0x010203}},
        {R"({"line":1,"bits":25,"data":[1,2,3]})", line_frame{0x10003, 0x010203}},
        {R"({"line":0,"bits":32,"data":[1,2,3,4]})", line_frame{14, 0x01020304}},
        {R"({"line":0,"bits":20,"data":[1,2,3]})", line_frame{1, -3}},
        {R"({"line":3,"framingError":true,"bits":16})", line_frame{0x30001, -3}},
        {R"({"line":0,"bits":16,"data":"x"})", line_frame{2, 0}},
        {R"({"line":"a","bits":16})", std::nullopt},
    };
    for (const auto& r : rows) {
        const auto got = decode_monitor_frame(json(r.data));
        // Stops at a mismatch, so the expected frame below is read only when it exists.
        ASSERT_EQ(got.has_value(), r.frame.has_value()) << r.data;
        if (got) {
            EXPECT_EQ(got->descriptor, r.frame->descriptor) << r.data;
            EXPECT_EQ(got->value, r.frame->value) << r.data;
        }
    }
    // Status 0 and 1 each produce a frame, while 2 produces none. The descriptor again carries the
    // line above bit 15.
    EXPECT_EQ(decode_bus_status(json(R"({"line":1,"status":0})"))->value, -6);
    EXPECT_EQ(decode_bus_status(json(R"({"line":1,"status":1})"))->descriptor, 0x10001);
    EXPECT_FALSE(decode_bus_status(json(R"({"line":1,"status":2})")));
}

TEST(WsMessages, IdentityAndFirmware)
{
    gateway_info info;
    EXPECT_TRUE(read_gateway_info(json(R"({"name":"gw","version":"v1.14.0/abc","device":{"serial":"S-1","gtin":42,
        "articleNumber":7},"descriptor":{"lines":4,"tickResolution":16909060}})"), info));
    // A serial given as text leaves a marker in the numeric field and the text itself in
    // serial_text. The production year is absent from the input and reads as no_number32.
    EXPECT_EQ(info.serial, serial_given_as_text);
    EXPECT_EQ(info.serial_text, "S-1");
    EXPECT_EQ(info.gtin, 42u);
    EXPECT_EQ(info.article_number, 7u);
    EXPECT_EQ(info.production_year, no_number32);
    // The line count 4 is in byte 0. The tick resolution 16909060 is 0x01020304 and fills bytes 2
    // to 5, most significant byte first.
    const uint8_t descriptor[8] = {4, 0, 1, 2, 3, 4, 1, 0};
    EXPECT_EQ(0, std::memcmp(info.descriptor, descriptor, 8));
    // A refused message must leave the earlier identity in place; the authentication checks below
    // still use the gtin and version from the first read.
    EXPECT_FALSE(read_gateway_info(json(R"({"name":5,"device":{"serial":-1}})"), info));
    EXPECT_EQ(info.name, "gw");

    // The slash after the version is required and a leading v is optional. Each part takes one
    // byte, so 1.14.0 becomes 0x010E00. Trailing letters are dropped (3b gives 3), a part without
    // digits counts as 0, and 257 keeps its low byte, 1.
    EXPECT_EQ(parse_firmware_version("1.14.0"), std::nullopt);
    EXPECT_EQ(parse_firmware_version("1.14.0/x"), 0x010E00u);
    EXPECT_EQ(parse_firmware_version("v1.14.0/x"), 0x010E00u);
    EXPECT_EQ(parse_firmware_version("1.1.3b/"), 0x010103u);
    EXPECT_EQ(parse_firmware_version("1.x.257/"), 0x010001u);
    // An entry names a gtin and the lowest version that qualifies. 1.13.9 is 0x010D09 and falls
    // below 0x010E00; gtin 43 has no entry, so even 2.0.0 is refused.
    const std::vector<gateway_gtin_entry> table = {{42, 0x010E00}};
    EXPECT_TRUE(firmware_supports_authentication(table, info));
    info.version = "1.13.9/";
    EXPECT_FALSE(firmware_supports_authentication(table, info));
    info.gtin = 43;
    info.version = "2.0.0/";
    EXPECT_FALSE(firmware_supports_authentication(table, info));

    EXPECT_FALSE(read_digest(json(R"({"digest":[1,2]})")));
    Json::Value digest;
    // Numbers above 255 are reduced to their low byte, so element 1, which is 257, reads as 1. The
    // two-element digest above is refused for its length.
    for (int i = 0; i < 32; ++i) digest["digest"].append(256 + i);
    EXPECT_EQ((*read_digest(digest))[1], 1);
}

}  // namespace
}  // namespace server
