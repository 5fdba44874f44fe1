/*
 * Checks the interface names, the search for the port that serves a chosen address, and the
 * descriptor handed back to the caller. A search lists the ports of one id block, opens them in
 * turn, compares each feature answer with the wanted values and closes the port again, stopping at
 * the first match. Without a match it offers a free id of the block. The simulated server supplies
 * the answers and records the closes.
 */
#include "access_library/dialogs/port_search.h"

#include <gtest/gtest.h>

#include <cstring>

#include "access_library/dialogs/interface_names.h"
#include "access_library/dialogs/tests/dialog_test_support.h"

namespace ostrevan {
namespace {

using test::fake_server;
using test::text_bytes;

TEST(InterfaceNames, TableAndBufferHandling) {
    std::set<std::string> names;
    // Types 0 to 22 are the known ones. The set drops duplicates, so its size of 23 shows that no
    // two types share a name.
    for (int32_t type = 0; type <= 22; ++type) {
        const std::string name = interface_name(type);
        EXPECT_FALSE(name.empty()) << type;
        EXPECT_NE(name, "unknown device") << type;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 23u) << "every kind has a name of its own";

    struct row {
        int32_t type;
        int32_t length;
        std::string expected;
    };
    const std::string full = interface_name(16);
    // The length includes the terminator: 5 leaves room for "unkn", 1 for an empty text, and a
    // name fits whole only from its size plus one.
    const row rows[] = {
        {23, 100, "unknown device"},  {-1, 100, "unknown device"},   {INT32_MIN, 100, "unknown device"},
        {23, 5, "unkn"},              {16, 1, ""},                   {16, static_cast<int32_t>(full.size()), full.substr(0, full.size() - 1)},
        {16, static_cast<int32_t>(full.size() + 1), full},
    };
    for (const row& r : rows) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(get_interface_name(r.type, buffer, r.length), 0);
        EXPECT_EQ(std::string(buffer), r.expected) << r.type << " " << r.length;
        // The terminator sits at expected.size(), so the byte after it must still hold the fill
        // pattern.
        EXPECT_EQ(buffer[r.expected.size() + 1], 'x') << "nothing written past the terminator";
    }
}

TEST(InterfaceNames, NonPositiveLengthOrNullBufferWritesNothing) {
    for (int32_t length : {0, -1, -100, INT32_MIN}) {
        char guard[16];
        std::memset(guard, 'x', sizeof guard);
        // The buffer pointer is in the middle so that a write before it shows.
        EXPECT_EQ(get_interface_name(3, guard + 8, length), 0);
        for (char c : guard) EXPECT_EQ(c, 'x') << length;
    }
    EXPECT_EQ(get_interface_name(3, nullptr, 10), 0);
}

TEST(PortList, FiltersByBlockAndGrowsTheBuffer) {
    fake_server server;
    server.listed = {3, 0x2000001, 1290, 0x2000000, 0x1001000, 250, 0x4000FFF, 0x5000000};
    const port_access ports = server.access();
    struct row {
        int32_t first;
        std::vector<int32_t> expected;
    };
    // A block spans 4096 ids: 0x4000FFF still belongs to 0x4000000, while 0x1001000 is not part of
    // 0x1000000. 7 is no block's first id, and then nothing is filtered out.
    const row rows[] = {
        {1, {3, 250}},
        {0x400, {1290}},
        {0x2000000, {0x2000001, 0x2000000}},
        {0x1001000, {0x1001000}},
        {0x4000000, {0x4000FFF}},
        {0x1000000, {}},
        {7, {3, 0x2000001, 1290, 0x2000000, 0x1001000, 250, 0x4000FFF, 0x5000000}},
    };
    for (const row& r : rows) EXPECT_EQ(list_ports_in_block(ports, r.first), r.expected) << r.first;

    // More than the first 256 bytes hold: asked again with the needed size.
    server.listed.clear();
    // 100 ports take 400 bytes, so the first query is refused with the needed size and the second
    // one succeeds, hence two calls.
    for (uint32_t i = 0; i < 100; ++i) server.listed.push_back(0x2000000 + i);
    server.enum_calls = 0;
    EXPECT_EQ(list_ports_in_block(ports, 0x2000000).size(), 100u);
    EXPECT_EQ(server.enum_calls, 2);
}

TEST(PortList, FailuresGiveAnEmptyList) {
    fake_server server;
    server.listed = {0x2000000};
    server.enum_result = -3;
    EXPECT_TRUE(list_ports_in_block(server.access(), 0x2000000).empty());

    fake_server huge;  // needs 0x4000 bytes or more
    // 0x1000 ports of four bytes need exactly 0x4000 bytes, which is already too much. The search
    // gives up after the first query instead of asking again.
    for (uint32_t i = 0; i < 0x1000; ++i) huge.listed.push_back(0x2000000 + i);
    EXPECT_TRUE(list_ports_in_block(huge.access(), 0x2000000).empty());
    EXPECT_EQ(huge.enum_calls, 1);
}

// Builds an OPC UA answer: the port in two bytes, low byte first, then the address with its zero.
// 4840 is 0x12E8 and gives E8 12.
std::vector<uint8_t> opc_answer(uint16_t port, const std::string& address) {
    std::vector<uint8_t> bytes{uint8_t(port), uint8_t(port >> 8)};
    bytes.insert(bytes.end(), address.begin(), address.end());
    bytes.push_back(0);
    return bytes;
}

// In each block the port listed first is a near miss, differing in the last text, the port number
// or a prefix, so a search that compares too little returns the wrong id.
TEST(PortSearch, FindsTheServingPortOfEachKind) {
    fake_server server;
    server.listed = {0x2000000, 0x2000001, 0x1000000, 0x1000001, 0x1001000, 0x1001001,
                     0x3000000, 0x3000001, 0x4000000, 0x4000001};
    server.features[0x2000000] = text_bytes({"10.0.0.1"});
    server.features[0x2000001] = text_bytes({"10.0.0.2"});
    server.features[0x1000000] = text_bytes({"plc", "DALI1", "OTHER"});
    server.features[0x1000001] = text_bytes({"plc", "DALI1", "FB"});
    server.features[0x1001000] = opc_answer(4841, "192.168.0.2");
    server.features[0x1001001] = opc_answer(4840, "192.168.0.2");
    server.features[0x3000000] = text_bytes({"http://panel"});
    server.features[0x3000001] = text_bytes({"panel"});
    server.features[0x4000000] = text_bytes({""});
    server.features[0x4000001] = text_bytes({"device-7"});
    const port_access ports = server.access();

    EXPECT_EQ(find_tcp_gateway_port(ports, *parse_ipv4("10.0.0.2")), 0x2000001);
    EXPECT_EQ(find_mm_gateway_port(ports, "plc", "DALI1", "FB"), 0x1000001);
    EXPECT_EQ(find_opc_ua_port(ports, "192.168.0.2", 4840), 0x1001001);
    EXPECT_EQ(find_display_port(ports, "panel"), 0x3000001);
    EXPECT_EQ(find_cloud_port(ports, "device-7"), 0x4000001);
    EXPECT_EQ(find_cloud_port(ports, ""), 0x4000000) << "an empty wanted text matches an empty answer";
    EXPECT_TRUE(server.all_closed());
    // Five searches open two ports each and the empty cloud search matches on its first, which
    // makes 11 closes.
    EXPECT_EQ(server.closed.size(), 11u) << "every opened port is closed, match or not";
}

TEST(PortSearch, WithoutAMatchTheLowestFreeIdOfTheBlock) {
    fake_server server;
    // Ids 0 and 2 of the block are taken, so the gap at 1 is offered, not the id after the
    // highest.
    server.listed = {0x2000000, 0x2000002};
    server.features[0x2000000] = text_bytes({"10.0.0.1"});
    // 0x2000002 answers nothing: no match either.
    EXPECT_EQ(find_tcp_gateway_port(server.access(), *parse_ipv4("10.0.0.9")), 0x2000001);

    fake_server none;
    EXPECT_EQ(find_display_port(none.access(), "x"), 0x3000000);
    none.enum_result = -3;
    EXPECT_EQ(find_mm_gateway_port(none.access(), "a", "b", "c"), 0x1000000) << "no server: the block's first id";

    fake_server full;
    // 4096 ports need 0x4000 bytes, the size at which the list query gives up.
    for (uint32_t i = 0; i < 4096; ++i) full.listed.push_back(0x4000000 + i);
    // A whole block is more than the library lists in one answer: the list
    // comes back empty and the block's first id is offered.
    EXPECT_EQ(find_cloud_port(full.access(), "x"), 0x4000000);
}

TEST(PortSearch, MatchRulesPerKind) {
    struct row {
        const char* what;
        std::vector<uint8_t> answer;
        bool matches;
    };
    // Longer than the feature block, so the answer fills it to the end without a zero. The
    // comparison must stop at the block's end by itself.
    const std::string long_text(5000, 'a');
    const row mm_rows[] = {
        {"exact", text_bytes({"h", "t", "f"}), true},
        {"function differs", text_bytes({"h", "t", "g"}), false},
        {"prefix only", text_bytes({"h", "t", "fx"}), false},
        {"missing function", text_bytes({"h", "t"}), false},
    };
    for (const row& r : mm_rows) {
        fake_server server;
        server.listed = {0x1000005};
        server.features[0x1000005] = r.answer;
        // The listed id is deliberately not the block's first. Without a match the search returns
        // 0x1000000, so this id can only come from a match.
        EXPECT_EQ(find_mm_gateway_port(server.access(), "h", "t", "f") == 0x1000005, r.matches) << r.what;
    }
    const row tcp_rows[] = {
        {"same address", text_bytes({"10.1.2.3"}), true},
        {"other address", text_bytes({"10.1.2.4"}), false},
        {"not an address", text_bytes({"gateway"}), false},
        {"unterminated to the block's end", std::vector<uint8_t>(long_text.begin(), long_text.end()), false},
    };
    for (const row& r : tcp_rows) {
        fake_server server;
        server.listed = {0x2000003};
        server.features[0x2000003] = r.answer;
        EXPECT_EQ(find_tcp_gateway_port(server.access(), *parse_ipv4("10.1.2.3")) == 0x2000003, r.matches) << r.what;
    }
    fake_server opc;
    opc.listed = {0x1001000};
    opc.features[0x1001000] = opc_answer(4840, "node");
    // The address agrees but the port does not. As 0x1001000 is taken, the next free id is
    // returned.
    EXPECT_EQ(find_opc_ua_port(opc.access(), "node", 4841), 0x1001001) << "the port number must agree too";
}

TEST(Ipv4, DottedQuadsOnly) {
    struct row {
        const char* text;
        bool valid;
    };
    // The whole text must be an address: three parts, a part above 255 and even a trailing space
    // are refused.
    const row rows[] = {{"192.168.0.5", true}, {"0.0.0.0", true},   {"255.255.255.255", true}, {"192.168.0.256", false},
                        {"192.168.0", false},  {"", false},         {"a.b.c.d", false},        {"1.2.3.4 ", false}};
    for (const row& r : rows) EXPECT_EQ(parse_ipv4(r.text).has_value(), r.valid) << r.text;
    const uint32_t address = *parse_ipv4("1.2.3.4");
    // Looks at the bytes in memory, because the first part of the address must come first there on
    // any machine.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

// Fills the block with 0xEE so that a byte the writer did not touch can be told from a written
// one, then puts the request bits into the first word.
std::array<uint8_t, interface_descriptor_size> descriptor_with(uint32_t request) {
    std::array<uint8_t, interface_descriptor_size> block;
    block.fill(0xEE);
    std::memcpy(block.data(), &request, 4);
    return block;
}

uint32_t word0(const std::array<uint8_t, interface_descriptor_size>& block) {
    uint32_t word;
    // Copied instead of cast, since an array of bytes need not be aligned for a 32-bit read.
    std::memcpy(&word, block.data(), 4);
    return word;
}

TEST(Descriptor, SetupDataOnlyWhenAskedFor) {
    interface_setup setup;
    setup.gateway_address = "10.0.0.7";
    setup.opc_address = "plc.local";
    setup.opc_port = 4840;
    setup.display_url = "panel";
    setup.mm_address = "h";
    setup.mm_task = "t";
    setup.mm_function = "f";
    setup.cloud_device = "dev";
    setup.cloud_user = "user";
    setup.cloud_token = "tok";
    struct row {
        int32_t type;
        uint32_t request;
        std::vector<uint8_t> payload;  // expected bytes from 4; the rest stays 0xEE
    };
    // The two bits ask for different things. The gateway address of type 16 needs only 0x800000,
    // the other payloads need both bits, and 0x400000 alone brings none.
    const uint32_t both = 0xC00000, setup_only = 0x800000, all_only = 0x400000;
    // Texts are stored one after another with their zeros. Type 17 puts the port first in four
    // bytes, low byte first, so 4840 appears as E8 12 00 00.
    const row rows[] = {
        {16, setup_only | 7, {10, 0, 0, 7}},
        {16, both, {10, 0, 0, 7}},
        {16, all_only, {}},
        {15, setup_only, {}},
        {15, both, {'h', 0, 't', 0, 'f', 0}},
        {17, setup_only, {}},
        {17, both, {0xE8, 0x12, 0, 0, 'p', 'l', 'c', '.', 'l', 'o', 'c', 'a', 'l', 0}},
        {18, both, {'p', 'a', 'n', 'e', 'l', 0}},
        {21, setup_only, {}},
        {21, both, {'d', 'e', 'v', 0, 'u', 's', 'e', 'r', 0, 't', 'o', 'k', 0}},
        {11, both, {}},
        {0, both, {}},
    };
    for (const row& r : rows) {
        auto block = descriptor_with(r.request);
        setup.interface_type = r.type;
        write_interface_descriptor(block.data(), setup);
        EXPECT_EQ(word0(block), static_cast<uint32_t>(r.type)) << r.type << " request bits are cleared";
        for (size_t i = 0; i < r.payload.size(); ++i) EXPECT_EQ(block[4 + i], r.payload[i]) << r.type << " @" << i;
        // Everything behind the payload must keep its fill, so the writer may not clear the rest
        // of the caller's block.
        for (size_t i = 4 + r.payload.size(); i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << r.type << " @" << i;
    }

    setup.interface_type = 16;
    setup.gateway_address = "10.0.0.300";
    auto block = descriptor_with(setup_only);
    write_interface_descriptor(block.data(), setup);
    // An unreadable address is written as four zero bytes and not skipped, so no old bytes remain
    // that could pass for an address.
    EXPECT_EQ(block[4] | block[5] | block[6] | block[7], 0) << "no dotted address: 0";
}

// The payload has 476 bytes, from 4 to 479, and the types handle lack of room differently: 15 cuts
// a text at the end, 17 and 18 cut it but keep the last byte for the zero, and 21 leaves out a
// text that does not fit whole.
TEST(Descriptor, LongTextsStopAtTheBlockEnd) {
    interface_setup setup;
    setup.interface_type = 15;
    setup.mm_address = std::string(300, 'a');
    setup.mm_task = std::string(300, 'b');
    setup.mm_function = "f";
    auto block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    // 300 characters from byte 4 end at 303 with the zero at 304. The second text gets the
    // remaining 175 bytes, and nothing is left for the third.
    EXPECT_EQ(block[303], 'a');
    EXPECT_EQ(block[304], 0);
    EXPECT_EQ(block[305], 'b');
    EXPECT_EQ(block[479], 'b') << "the second text is cut at the last byte, without its zero";

    setup.interface_type = 21;
    // 475 characters and the zero fill the 476 bytes exactly, so the device fits and the user and
    // token no longer do.
    setup.cloud_device = std::string(475, 'd');
    setup.cloud_user = "u";
    setup.cloud_token = "";
    block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    EXPECT_EQ(block[478], 'd');
    EXPECT_EQ(block[479], 0);

    // One character more needs 477 bytes, so the device is left out, and the short user text is
    // not written in its place.
    setup.cloud_device = std::string(476, 'd');
    block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    for (size_t i = 4; i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << "no cloud text fits, none is written";

    setup.cloud_device = "d";
    setup.cloud_user = "u";
    setup.cloud_token = std::string(500, 't');
    block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    // "d" and "u" with their zeros take bytes 4 to 7, so the token would begin at 8.
    EXPECT_EQ(block[7], 0);
    EXPECT_EQ(block[8], 0xEE) << "a token that does not fit is left out";

    setup.interface_type = 17;
    setup.opc_address = std::string(600, 'o');
    block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    // The address starts behind the port at byte 8, so 471 of its 600 characters fit before the
    // zero in the last byte.
    EXPECT_EQ(block[478], 'o');
    EXPECT_EQ(block[479], 0);

    setup.interface_type = 18;
    setup.display_url = std::string(600, 'u');
    block = descriptor_with(0xC00000);
    write_interface_descriptor(block.data(), setup);
    // With no port in front, the text starts at byte 4 and 475 characters fit before the zero.
    EXPECT_EQ(block[478], 'u');
    EXPECT_EQ(block[479], 0);
}

}  // namespace
}  // namespace ostrevan
