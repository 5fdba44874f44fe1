// The interface read and the power-supply operations against scripted
// interfaces: the request bytes they send (check bytes included) and what
// they make of the answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/protocol/kirt_packet.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/bus_io/interface_requests.h"
#include "configurator/bus_io/tests/scripted_interface.h"
#include "configurator/model/dali_network.h"
#include "platform/archive/archive.h"

namespace req = interface_requests;

namespace {

// A network node on top of a scripted interface, kept together so that a test can script the
// answers through bus and look at the outcome through network.
struct bus_node {
    explicit bus_node(std::shared_ptr<scripted_interface> b)
        : bus(std::move(b)), network(std::make_shared<CDALINetwork>(std::static_pointer_cast<BaseDALIBusInterface>(bus)))
    {
    }
    // Creates the settings when the node has none yet, so a test may preset values here before the
    // first read.
    DALIBusSettings& settings() { return *get_or_create_bus_settings(*network); }
    // Each call uses a new DALIBusIO, so no reader object carries over from one read to the next;
    // a second read starts from what the node itself holds.
    int read() { return DALIBusIO().read_device(*network); }

    // Must stay declared before network: members are initialised in declaration order, and network
    // is built from bus after b has been moved from.
    std::shared_ptr<scripted_interface> bus;
    std::shared_ptr<CDALINetwork> network;
};

// The default serial -1 lies in none of the serial ranges that change the model of a USB interface
// in the tests below.
bus_node make_node(int type, int port, int serial = -1)
{
    return bus_node(std::make_shared<scripted_interface>(type, port, serial));
}

// Compares the builders with bytes written out by hand, so that a change to a packet's layout or
// check byte fails here and not only in the read tests.
TEST(InterfaceRequests, KnownBytes)
{
    const uint8_t zero[] = {0x00};
    // The two packet families compute their check byte differently. A KIRT packet leaves its lead
    // byte out: 59 14 01 00 ends in 14 ^ 01 ^ 00 = 15. A register request includes it: 0F 01 00 00
    // ends in 0F ^ 01 = 0E. The flash requests carry no check byte; the read ends in the chunk
    // length, 20 hex for 32 bytes.
    const std::vector<std::pair<bytes, bytes>> rows = {
        {protocol::build_kirt_packet(0x01), {0x59, 0x01, 0x00, 0x01}},
        {protocol::build_kirt_packet(0x0C), {0x59, 0x0C, 0x00, 0x0C}},
        {protocol::build_kirt_packet(0x14, zero), {0x59, 0x14, 0x01, 0x00, 0x15}},
        {[] { auto r = req::register_request(1, 0); return bytes(r.begin(), r.end()); }(), {0x0F, 0x01, 0x00, 0x00, 0x0E}},
        {[] { auto r = req::register_request(5, 3); return bytes(r.begin(), r.end()); }(), {0x0F, 0x05, 0x03, 0x00, 0x09}},
        {[] { auto r = req::flash_read_request(0x12345678); return bytes(r.begin(), r.end()); }(),
         {0x51, 0x12, 0x34, 0x56, 0x78, 0x20}},
        {[] { auto r = req::flash_erase_request(0x00010000, 1); return bytes(r.begin(), r.end()); }(),
         {0x52, 0x00, 0x01, 0x00, 0x00, 0x01}},
    };
    for (const auto& [made, expected] : rows) EXPECT_EQ(made, expected);
}

// Each refused row breaks one rule alone. The row for another register, for instance, has a
// correct check byte, 6F ^ 02 ^ 03 ^ 04 = 6A, so nothing but the register number can refuse it.
TEST(InterfaceRequests, RegisterAnswerChecks)
{
    struct row {
        bytes answer;
        std::optional<uint16_t> value;
    };
    const std::vector<row> rows = {
        {{0x6F, 0x01, 0x03, 0x04, 0x69}, 0x0304},
        {{0x6F, 0x02, 0x03, 0x04, 0x6A}, std::nullopt},        // another register
        {{0x6F, 0x01, 0x03, 0x04, 0x00}, std::nullopt},        // check byte wrong
        {{0x6F, 0x01, 0x03, 0x04}, std::nullopt},              // too short
        {{0x6F, 0x01, 0x03, 0x04, 0x69, 0x00}, std::nullopt},  // too long
        {{0x0F, 0x01, 0x03, 0x04, 0x09}, std::nullopt},        // the request echoed
    };
    for (const row& r : rows) EXPECT_EQ(req::register_value(r.answer, 1), r.value);
    // For a block register, byte 2 is the echoed index and byte 3 the value: 6F ^ 05 ^ 02 ^ 41 =
    // 29.
    EXPECT_EQ(req::register_block_byte(bytes{0x6F, 0x05, 0x02, 0x41, 0x29}, 5, 2), 0x41);
    // The check byte 28 is right for these bytes; the answer is refused because it echoes index 3
    // where 2 was asked.
    EXPECT_EQ(req::register_block_byte(bytes{0x6F, 0x05, 0x03, 0x41, 0x28}, 5, 2), std::nullopt);
}

// A complete production record, served as feature block 4. Its numbers are big-endian: 00 01 E2 40
// is 0x1E240, article 123456. Changing a byte here means changing the expectations of the identity
// test that reads it.
bytes production_record()
{
    return {0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,  // identification number
            0x00, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05,  // GTIN
            0x00, 0x01, 0xE2, 0x40,                          // article 123456
            'K', 'X', '2', 0x00,                             // suffix
            0x00, 0x00, 0x00, 0x16,                          // year 22
            0x00, 0x00, 0x00, 0x0C,                          // week 12
            0x05, 0x00,                                      // pcb, assembly
            0x01};                                           // OEM
}

// Checks the order in which the product code is asked for: the read stops at the first answer that
// carries one and goes on to the next request otherwise. The requests are compared as a whole
// list, so a superfluous question fails the test just as a missing one does.
TEST(ReadDevice, KirtInterfaceIdentityAndProductionRecord)
{
    struct row {
        bytes first_answer;      // to 59 01 00 01
        bytes second_answer;     // to 59 0C 00 0C
        bytes third_answer;      // to 59 14 01 00 15
        int type;
        uint8_t product_code;
        std::vector<bytes> frames;
    };
    const bytes first = protocol::build_kirt_packet(0x01), second = protocol::build_kirt_packet(0x0C), third{0x59, 0x14, 0x01, 0x00, 0x15};
    // In the first two rows the answer to 59 01 carries the code, 32 or 11, and nothing more is
    // asked. In the third row the first two answers have no payload, and the code 7E comes as the
    // last of the seven payload bytes of the third answer.
    const std::vector<row> rows = {
        {{0x59, 0x01, 0x04, 0, 0, 0, 0x32, 0x37}, {}, {}, 458, 0x32, {first}},
        {{0x59, 0x01, 0x04, 0, 0, 0, 0x11, 0x14}, {}, {}, 444, 0x11, {first}},
        {{0x59, 0x01, 0x00}, {0x59, 0x0A, 0x00}, {0x59, 0x14, 0x07, 0, 0, 0, 0, 0, 0, 0x7E, 0x00}, 480, 0x7E,
         {first, second, third}},
    };
    for (const row& r : rows) {
        auto n = make_node(19, 3);
        // Answers are looked up by the exact request bytes, so a request with a wrong length or
        // check byte would not find its answer.
        n.bus->answers = {{first, r.first_answer}, {second, r.second_answer}, {third, r.third_answer}};
        // Block 2 gives firmware 0x0102 from its bytes 1 and 2 and build 0x2A from byte 3; block 4
        // is the production record.
        n.bus->features = {{2, {0x00, 0x01, 0x02, 0x2A}}, {4, production_record()}};
        // A cell set before the read shows whether the read clears it: it survives for type 444
        // and is gone for types 458 and 480.
        n.settings().parameters[0] = 1;
        ASSERT_EQ(n.read(), 1);
        const CDALIDevice& d = *n.network;
        EXPECT_EQ(n.bus->requests, r.frames);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.product_code, r.product_code);
        EXPECT_EQ(n.settings().parameters[0].has_value(), r.type == 444);
        EXPECT_EQ(n.settings().interface_model, 19);
        EXPECT_EQ(n.settings().vendor_name, L"Tavrish");
        EXPECT_EQ(d.firmware, 0x0102);
        EXPECT_EQ(d.build, 0x2A);
        // The eight identification bytes are split into two 32-bit halves: 00 00 00 01 is the high
        // one, 00 02 00 03 the low one.
        EXPECT_EQ(d.ident_high, 1u);
        EXPECT_EQ(d.ident_low, 0x00020003u);
        EXPECT_EQ(d.gtin, 0x0000040102030405ll);
        EXPECT_EQ(d.article_number, 123456);
        EXPECT_EQ(d.article_suffix, "KX2");
        // The node keeps the record's year plus 48, so 22 becomes 70; the week is taken over
        // unchanged.
        EXPECT_EQ(d.prod_year, 22 + 48);
        EXPECT_EQ(d.prod_week, 12);
        EXPECT_EQ(d.pcb, 5);
        // The assembly byte 0 of the record becomes the letter 'a'.
        EXPECT_EQ(d.assembly, 'a');
        // The OEM byte 01 of the record arrives as 0xFF01, which differs from the plain 1 that a
        // node gets when the record has no OEM byte.
        EXPECT_EQ(d.oem_code, 0xFF01);
        EXPECT_TRUE(d.is_valid(device_valid::product_code | device_valid::ident | device_valid::gtin |
                               device_valid::prod_year | device_valid::assembly | device_valid::oem_code));
        EXPECT_TRUE(n.settings().is_valid(bus_settings_valid::interface_model | bus_settings_valid::vendor_name));
    }
}

TEST(ReadDevice, ShortProductionRecords)
{
    // An item that does not fit is skipped and the cursor stays; the suffix
    // is always taken and ends at the block's end without a zero byte.
    struct row {
        bytes record;
        uint32_t valid, not_valid;
        std::string suffix;
    };
    using namespace device_valid;
    // In the second row 6 bytes remain after the identification number. The 8-byte GTIN does not
    // fit and is skipped without moving the cursor, so 00 01 E2 40 is read as the article and the
    // last two bytes as the suffix "AB". In the first row nothing remains, and the suffix is valid
    // but empty.
    const std::vector<row> rows = {
        {{0, 0, 0, 1, 0, 0, 0, 2}, ident | article_suffix, gtin | article_number | prod_year | pcb, ""},
        {{0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0xE2, 0x40, 'A', 'B'}, ident | article_number | article_suffix,
         gtin | prod_year | prod_week | pcb, "AB"},
    };
    for (const row& r : rows) {
        auto n = make_node(20, 7);
        n.bus->features = {{4, r.record}};
        ASSERT_EQ(n.read(), 1);
        const CDALIDevice& d = *n.network;
        EXPECT_TRUE(d.is_valid(r.valid));
        // Takes the unwanted bits one by one, so that each is checked by itself and a failure
        // prints the bit concerned. The loop ends when the bit is shifted out of the 32-bit value
        // and becomes 0.
        for (uint32_t bit = 1; bit; bit <<= 1)
            if (r.not_valid & bit) {
                EXPECT_FALSE(d.is_valid(bit)) << std::hex << bit;
            }
        EXPECT_EQ(d.article_suffix, r.suffix);
        EXPECT_EQ(d.oem_code, 1);  // undecided: the maker's own
    }
}

// Interface type 22 is never sent the 59 01 request that types 19 starts with; its read begins and
// ends with 59 0C.
TEST(ReadDevice, Type22UsesTheSecondPairOnly)
{
    auto n = make_node(22, 5);
    // No answer is scripted yet, so the request fails and the read reports 3.
    EXPECT_EQ(n.read(), 3);
    EXPECT_EQ(n.bus->requests, std::vector<bytes>{protocol::build_kirt_packet(0x0C)});
    // Two bytes without a product code are enough of an answer for the read to report 1.
    n.bus->answers[protocol::build_kirt_packet(0x0C)] = {0x59, 0x0A};
    EXPECT_EQ(n.read(), 1);
}

// A serial interface's registers behind 0F r i 00 sum.
std::optional<bytes> register_peer(const std::map<uint8_t, uint16_t>& regs, const std::map<uint8_t, bytes>& blocks,
                                   const bytes& r)
{
    // Answers nothing but well-formed requests, so a reader that computes the check byte wrongly
    // sees a silent interface.
    if (r.size() != 5 || r[0] != 0x0F || r[4] != req::xor_of(std::span(r).first(4))) return std::nullopt;
    bytes a{0x6F, r[1], r[2], 0, 0};
    // Index 0 asks for a whole register. The answer then has no room for the index: the high byte
    // of the value takes its place in byte 2, so 0x0304 is answered as 6F 01 03 04 69.
    if (r[2] == 0) {
        const auto it = regs.find(r[1]);
        if (it == regs.end()) return std::nullopt;
        a[2] = uint8_t(it->second >> 8);
        a[3] = uint8_t(it->second);
    } else {
        const auto it = blocks.find(r[1]);
        // The index counts from 1, so index 3 of the block 00 01 E2 40 gives E2. An index past the
        // block's end gets no answer, like a block that does not exist.
        if (it == blocks.end() || r[2] > it->second.size()) return std::nullopt;
        a[3] = it->second[r[2] - 1];
    }
    // Computed last, because the value bytes it covers are filled in above.
    a[4] = req::xor_of(std::span(a).first(4));
    return a;
}

// Reads a serial interface register by register. The firmware and build come from whole registers,
// the article, suffix and identification number byte by byte from block registers.
TEST(ReadDevice, SerialInterfaceRegisters)
{
    bytes suffix(17, 0);
    suffix[0] = 'S';
    suffix[1] = '1';
    bytes full_suffix(17, 'Z');  // no zero byte: the whole 17 bytes
    struct row {
        std::map<uint8_t, uint16_t> regs;
        bytes suffix_block;
        int result;
        std::string suffix;
    };
    // The last row has neither register 1 nor register 2. The read then reports 3, but it still
    // goes on to the block registers, which is why the article, suffix and identification number
    // are expected in all three rows.
    const std::vector<row> rows = {
        {{{1, 0x0304}, {2, 0x1111}}, suffix, 1, "S1"},
        {{{1, 0x0304}, {2, 0x1111}}, full_suffix, 1, std::string(17, 'Z')},
        {{}, suffix, 3, "S1"},
    };
    for (const row& r : rows) {
        auto n = make_node(9, 4);
        // Block 4 is the article, 0x1E240 = 123456, block 5 the suffix, and block 7 the
        // identification number: high half 9, low half 0x100 = 256.
        const std::map<uint8_t, bytes> blocks = {
            {4, {0x00, 0x01, 0xE2, 0x40}}, {5, r.suffix_block}, {7, {0, 0, 0, 9, 0, 0, 1, 0}}};
        // The lambda holds r and blocks by reference; both live until the end of this loop pass,
        // and the read that calls it takes place within it.
        n.bus->peer = [&](const bytes& q) { return register_peer(r.regs, blocks, q); };
        EXPECT_EQ(n.read(), r.result);
        const CDALIDevice& d = *n.network;
        EXPECT_EQ(n.bus->requests.front(), (bytes{0x0F, 0x01, 0x00, 0x00, 0x0E}));
        EXPECT_EQ(d.type, 392);
        EXPECT_EQ(n.settings().interface_model, 2);
        EXPECT_EQ(n.settings().vendor_name, L"Tavrish");
        // The valid bits tell a value that was read from one that was not, so they have to stay
        // unset when the registers are silent.
        EXPECT_EQ(d.is_valid(device_valid::firmware), r.result == 1);
        EXPECT_EQ(d.is_valid(device_valid::build), r.result == 1);
        if (r.result == 1) {
            EXPECT_EQ(d.firmware, 0x0304);
            // Register 2 holds 0x1111, of which the build keeps a single byte.
            EXPECT_EQ(d.build, 0x11);
            EXPECT_EQ(n.bus->requests[1], (bytes{0x0F, 0x02, 0x00, 0x00, 0x0D}));
        }
        EXPECT_EQ(d.article_number, 123456);
        EXPECT_EQ(d.article_suffix, r.suffix);
        EXPECT_EQ(d.ident_high, 9u);
        EXPECT_EQ(d.ident_low, 256u);
        EXPECT_EQ(d.oem_code, 1);
    }
}

// Covers the ports that are settled without a single exchange: interface type and port number
// alone decide the outcome.
TEST(ReadDevice, PortKinds)
{
    struct row {
        int type, port;
        int result;
        std::optional<int> model;
        int node_type;
    };
    // A closed port is itself a known state: the model is 0 and marked valid. For a port number
    // beyond the USB range the model stays unknown, so its valid bit must be unset.
    const std::vector<row> rows = {
        {11, 0, 3, 0, 0},            // no port open
        {8, 2, 3, 1, 391},           // first-generation serial interface
        {16, 0x2000000, 3, {}, 0},   // beyond the USB ids
    };
    for (const row& r : rows) {
        auto n = make_node(r.type, r.port);
        EXPECT_EQ(n.read(), r.result);
        EXPECT_EQ(n.settings().is_valid(bus_settings_valid::interface_model), r.model.has_value());
        if (r.model) {
            EXPECT_EQ(n.settings().interface_model, *r.model);
        }
        EXPECT_EQ(n.network->type, r.node_type);
        // None of these ports may be sent a generic-data request.
        EXPECT_TRUE(n.bus->requests.empty());
    }
    CDALIDevice device;
    // A device that is not a network node has no interface to ask and gets a result of its own, 6.
    // A network node whose interface is missing reports 3, as an unanswered read does.
    EXPECT_EQ(DALIBusIO().read_device(device), 6);
    CDALINetwork without_interface;
    EXPECT_EQ(DALIBusIO().read_device(without_interface), 3);
}

// Installs model names and the power-supply article for one test. The settings are global, so the
// destructor puts the defaults back, also when a failed ASSERT leaves the test early.
struct model_names {
    model_names()
    {
        bus_io_build_settings s;
        // Index i gets the name with number i + 1, so the entry numbers in the tables below count
        // from 1.
        for (size_t i = 0; i < s.interface_model_names.size(); ++i)
            s.interface_model_names[i] = "DALI USB model " + std::to_string(i + 1);
        s.power_supply_article = 4711;
        s.power_supply_article_suffix = "PS";
        set_bus_io_settings(s);
    }
    ~model_names() { set_bus_io_settings({}); }
};

bytes text_block(const std::string& s)
{
    bytes b(s.begin(), s.end());
    // The zero ends the text; blocks without one are tested separately with a name that fills the
    // block.
    b.push_back(0);
    return b;
}

// Checks how the reported name and the serial number together decide the model. The name picks an
// entry, and for entry 1 certain serial numbers replace it by another one, including the interface
// name that is stored.
TEST(ReadDevice, UsbInterfaceModels)
{
    model_names names;
    struct row {
        int entry;  // reported name; 0: a name no model reports
        int serial;
        std::optional<int> model;
        int type;
        std::wstring name, vendor;
        int oem;  // -1: undecided
    };
    // Entry 1 without a serial gives model 3, while serial 115000 turns it into entry 3 with model
    // 5. Serials 13200 and 13100 both lead to entry 8 and model 9, but 13100 also replaces the
    // reported vendor and sets an OEM code. The node type does not follow from the model by a
    // fixed offset: model 9 has type 399, model 12 has 397.
    const std::vector<row> rows = {
        {1, -1, 3, 393, L"DALI USB model 1", L"Tavrish GmbH", -1},
        {1, 115000, 5, 395, L"DALI USB model 3", L"Tavrish GmbH", -1},
        {1, 13200, 9, 399, L"DALI USB model 8", L"Tavrish GmbH", -1},
        {1, 13100, 9, 399, L"DALI USB model 8", L"Dodez", 0x402},
        {3, 13100, 5, 395, L"DALI USB model 3", L"Tavrish GmbH", -1},  // serial ranges only for entry 1
        {6, -1, 7, 397, L"DALI USB model 6", L"Tavrish GmbH", -1},
        {11, -1, 15, 419, L"DALI USB model 11", L"ZEDI", -1},
        {15, -1, 17, 424, L"DALI USB model 15", L"DEDAVI GmbH", -1},
        {16, -1, 12, 397, L"DALI USB model 16", L"Tavrish GmbH", -1},
        {0, -1, {}, 0, L"Something else", L"Tavrish GmbH", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        auto n = make_node(11, 5000, r.serial);
        const std::string reported = r.entry ? "DALI USB model " + std::to_string(r.entry) : "Something else";
        // For a USB interface block 1 is the name and block 2 the vendor; for a KIRT interface
        // block 2 holds firmware and build instead.
        n.bus->features = {{1, text_block(reported)}, {2, text_block("Tavrish GmbH")}};
        ASSERT_EQ(n.read(), 1);
        // An unknown name is no failure: the read still reports 1 and keeps the reported name, but
        // model and type stay undetermined.
        EXPECT_EQ(n.settings().is_valid(bus_settings_valid::interface_model), r.model.has_value());
        if (r.model) {
            EXPECT_EQ(n.settings().interface_model, *r.model);
        }
        EXPECT_EQ(n.network->type, r.type);
        EXPECT_EQ(n.settings().interface_name, r.name);
        EXPECT_EQ(n.settings().vendor_name, r.vendor);
        // With no OEM code decided, the valid bit must be unset, whatever value the field has.
        EXPECT_EQ(n.network->is_valid(device_valid::oem_code), r.oem != -1);
        if (r.oem != -1) {
            EXPECT_EQ(n.network->oem_code, r.oem);
        }
    }
}

TEST(ReadDevice, UsbVersionIdentAndFlash)
{
    model_names names;
    // Declared before the node because the interface keeps a plain pointer to it; it has to
    // outlive the reads.
    flash_peer flash(4096, 32, 0x10);
    auto n = make_node(11, 5000, 4242);
    n.bus->flash = &flash;
    // A name filling the whole block without a zero byte stays inside it.
    n.bus->features = {{1, bytes(299, 'A')}, {2, text_block("Tavrish")}};
    // The firmware is taken from bytes 3 and 4: 02 05 becomes 0x0205.
    n.bus->answers[{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}] = {0x01, 0x00, 0x00, 0x02, 0x05, 0x00};
    // Byte 2 is the build, 7, and byte 3 the pcb, 3.
    n.bus->answers[{0x01, 0x01, 0x00, 0x00, 0x00, 0x00}] = {0x01, 0x01, 0x07, 0x03, 0x00, 0x00};
    ASSERT_EQ(n.read(), 1);
    const CDALIDevice& d = *n.network;
    const DALIBusSettings& s = n.settings();
    EXPECT_EQ(s.interface_name, std::wstring(299, L'A'));
    EXPECT_EQ(d.firmware, 0x0205);
    EXPECT_EQ(d.build, 7);
    EXPECT_EQ(d.pcb, 3);
    EXPECT_EQ(d.assembly, 0);
    // A USB interface has no production record here; its serial number fills the low half of the
    // identification number and the high half is 0.
    EXPECT_EQ(d.ident_low, 4242u);
    EXPECT_EQ(d.ident_high, 0u);
    EXPECT_TRUE(s.is_valid(bus_settings_valid::flash));
    EXPECT_EQ(s.has_flash, 1);
    // The description reports the last address, 0x1FFFF, and the parser adds 1: 0x20000 = 131072
    // bytes, which is 32 times 4096.
    EXPECT_EQ(s.flash_size, 32u * 4096);
    EXPECT_EQ(s.flash_description_bytes, (std::array<uint8_t, 4>{0x01, 0x02, 0x03, 0x10}));
    EXPECT_EQ(s.flash_description_words, (std::array<uint16_t, 4>{0x1234, 0x5678, 0x9ABC, 0xDEF0}));
    EXPECT_EQ(s.flash_usable, 0);  // not formatted yet

    // A second read asks only for what is not known yet.
    n.bus->requests.clear();
    ASSERT_EQ(n.read(), 1);
    EXPECT_TRUE(n.bus->requests.empty());

    // A flash the interface does not describe.
    auto plain = make_node(11, 5000, 1);
    ASSERT_EQ(plain.read(), 1);
    // The valid bit says that the question is settled, not that there is a flash: without a
    // description the flash is known to be absent.
    EXPECT_TRUE(plain.settings().is_valid(bus_settings_valid::flash));
    EXPECT_EQ(plain.settings().has_flash, 0);
    EXPECT_EQ(plain.bus->requests.back(), bytes{0x50});
}

// The same block number means different things in the two directions. Reading block 1 gives the
// capabilities and writing it switches the power; reading block 4 gives the production record and
// writing it sets the power-up mode. The scripted interface therefore keeps features and
// feature_answers apart.
TEST(PowerSupply, KirtFeatureBlocks)
{
    auto n = make_node(20, 3);
    auto& bus = *n.bus;
    // Byte 2 holds both answers: 0xC0 reads as power on and power-up mode 2.
    bus.features[5] = {0x00, 0x00, 0xC0};
    EXPECT_EQ(get_bus_power_state(*n.network), true);
    EXPECT_EQ(get_bus_powerup_mode(*n.network), 2);
    bus.feature_answers[1] = {0x00, 0x00, 0x80};
    EXPECT_EQ(DALIBusIO::bus_power_on(*n.network), true);
    // The result tells whether the interface's answer shows the wanted state, not whether the
    // write went out. The scripted answer stays at 0x80, power on, so switching off reports false.
    EXPECT_EQ(DALIBusIO::bus_power_off(*n.network), false);  // still on
    EXPECT_EQ(bus.feature_writes[0], (std::pair<int, bytes>{1, {1, 0, 0, 0}}));
    EXPECT_EQ(bus.feature_writes[1], (std::pair<int, bytes>{1, {0, 0, 0, 0}}));
    // 0x20 in byte 2 stands for mode 1, so asking for mode 1 succeeds and asking for mode 2 does
    // not, although the 2 is written all the same.
    bus.feature_answers[4] = {0x00, 0x00, 0x20};
    EXPECT_EQ(set_bus_powerup_mode(*n.network, 1), true);
    EXPECT_EQ(set_bus_powerup_mode(*n.network, 2), false);
    EXPECT_EQ(bus.feature_writes.back(), (std::pair<int, bytes>{4, {2, 0, 0, 0}}));
    // With two bytes the state byte is missing, and the 0x80 in byte 1 must not be taken for it.
    // The result is unknown, not off.
    bus.features[5] = {0x00, 0x80};  // too short
    EXPECT_EQ(get_bus_power_state(*n.network), std::nullopt);
    EXPECT_EQ(get_bus_powerup_mode(*n.network), std::nullopt);

    // At 19 bytes the block just reaches byte 18, which carries both capabilities: 0x88 sets the
    // two of them, 0x00 neither.
    bytes block1(19, 0);
    block1[18] = 0x88;
    bus.features[1] = block1;
    EXPECT_EQ(has_bus_power_supply(*n.network), true);
    EXPECT_EQ(supports_bus_measurement(*n.network), true);
    block1[18] = 0x00;
    bus.features[1] = block1;
    EXPECT_EQ(has_bus_power_supply(*n.network), false);
    EXPECT_EQ(supports_bus_measurement(*n.network), false);
    bus.features.erase(1);
    EXPECT_EQ(has_bus_power_supply(*n.network), std::nullopt);  // no answer is not "none"
}

// A block of 16 bytes does not reach the capability byte 18, so the answer comes from comparing
// the article and its suffix with the configured power-supply article.
TEST(PowerSupply, KirtSixteenByteBlockByArticle)
{
    model_names names;
    struct row {
        int32_t article;
        std::string suffix;
        bool expected;
    };
    // Number and suffix both have to match; either one alone gives false.
    for (const row& r : {row{4711, "PS", true}, row{4711, "", false}, row{4712, "PS", false}}) {
        auto n = make_node(19, 3);
        n.bus->features[1] = bytes(16, 0);
        CDALIDevice& d = *n.network;
        d.article_number = r.article;
        d.article_suffix = r.suffix;
        // Marks the production data as known. Without these bits the query would first read the
        // device, and the check for no requests below would fail.
        d.set_valid(device_valid::build | device_valid::article_number | device_valid::article_suffix |
                    device_valid::prod_year | device_valid::prod_week);
        EXPECT_EQ(has_bus_power_supply(*n.network), r.expected);
        EXPECT_TRUE(n.bus->requests.empty());  // production data known: no read
    }
    // Unknown production data: read first; the record names the article.
    auto n = make_node(19, 3);
    // The record carries 00 00 12 67, which is 4711, and the suffix "PS", so the article matches
    // once the read has stored it.
    n.bus->features = {{1, bytes(16, 0)}, {4, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x67,
                                              'P', 'S', 0, 0, 0, 0, 1, 0, 0, 0, 1}}};
    EXPECT_EQ(has_bus_power_supply(*n.network), true);
    EXPECT_FALSE(n.bus->requests.empty());
}

// A USB interface is asked for its power state by a generic-data request instead of a feature
// block, and whether it has a supply follows from its model.
TEST(PowerSupply, UsbInterface)
{
    struct row {
        bytes answer;
        std::optional<bool> state;
    };
    const bytes request{0x40, 0xFF, 0x00, 0x00, 0x00, 0x00};
    // Only 0 and 1 in byte 1 count as a state; another value or no answer leaves it unknown.
    for (const row& r : {row{{0x40, 0x01}, true}, row{{0x40, 0x00}, false}, row{{0x40, 0x05}, std::nullopt},
                         row{{}, std::nullopt}}) {
        auto n = make_node(11, 5000, 7);
        n.bus->answers[request] = r.answer;
        EXPECT_EQ(get_bus_power_state(*n.network), r.state);
        EXPECT_EQ(n.bus->requests, std::vector<bytes>{request});
    }
    auto n = make_node(11, 5000, 7);
    n.bus->answers[{0x40, 0x01, 0, 0, 0, 0}] = {0x40, 0x01};
    // On a USB interface switching gives no verdict, even when the interface answers as it does
    // here. That the requests were sent is checked separately below.
    EXPECT_EQ(DALIBusIO::bus_power_on(*n.network), std::nullopt);
    EXPECT_EQ(DALIBusIO::bus_power_off(*n.network), std::nullopt);
    EXPECT_EQ(n.bus->requests, (std::vector<bytes>{{0x40, 0x01, 0, 0, 0, 0}, {0x40, 0x00, 0, 0, 0, 0}}));
    EXPECT_EQ(has_bus_power_supply(*n.network), std::nullopt);  // model not read
    // The three models with a supply are followed by one without. The valid bit has to be set
    // along with the model, since an unread model gives no answer at all.
    for (int model : {7, 8, 14, 3}) {
        n.settings().interface_model = model;
        n.settings().set_valid(bus_settings_valid::interface_model);
        EXPECT_EQ(has_bus_power_supply(*n.network), model != 3);
    }
    // Measurement is a definite no for a USB interface, whereas the power-up mode is simply not
    // known.
    EXPECT_EQ(supports_bus_measurement(*n.network), false);
    EXPECT_EQ(get_bus_powerup_mode(*n.network), std::nullopt);
}

// A network node of another kind, as the gateway library makes them.
class kind_network : public CDALINetwork {
public:
    // Passes no interface to the base class, so what a test finds on such a node comes from its
    // kind, its fields and the hooks.
    explicit kind_network(int kind) : kind_(kind) {}
    int get_node_kind() const override { return kind_; }

private:
    int kind_;
};

// Gateways and their lines are identified without any bus exchange: the gateway by its kind alone,
// the line by what the gateway_line hook tells about it.
TEST(ReadDevice, GatewaysAndLines)
{
    kind_network gateway(node_kind::multi_line_gateway);
    EXPECT_EQ(DALIBusIO().read_device(gateway), 1);
    EXPECT_EQ(gateway.type, 401);

    bus_io_build_settings build;
    build.oem_gateway_article = 900;
    set_bus_io_settings(build);
    struct row {
        int32_t article;
        std::optional<uint32_t> mask;
        std::wstring vendor;
        int oem;
        uint8_t line;
    };
    // The line number is the position of the mask's bit counted from 1: 0b0100 gives 3 and 0b1000
    // gives 4. A missing mask and a bit beyond the fourth both give 4. Article 900 equals the
    // configured OEM article and so brings another vendor and OEM code.
    for (const row& r : {row{900, 0b0100, L"Didiru", 0x602, 3}, row{901, 0b1000, L"Tavrish", 1, 4},
                         row{901, std::nullopt, L"Tavrish", 1, 4}, row{901, 0b10000, L"Tavrish", 1, 4}}) {
        kind_network line(node_kind::gateway_line);
        // Replaced in each pass, because it refers to that pass's line and row; it must not be
        // called once they are gone.
        bus_io_hooks().gateway_line = [&](const CDALINetwork& n) -> std::optional<gateway_line_identity> {
            EXPECT_EQ(&n, &line);
            gateway_line_identity g;
            g.gateway_known = true;
            g.ipv4 = 0xC0A80117;
            g.firmware_major = 2;
            g.firmware_minor = 5;
            g.build = 9;
            g.article_number = r.article;
            g.line_mask = r.mask;
            return g;
        };
        EXPECT_EQ(DALIBusIO().read_device(line), 1);
        const auto* s = dynamic_cast<DALIBusSettings*>(line.settings.get());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->interface_model, 10);
        EXPECT_EQ(line.type, 402);
        // The gateway's IPv4 address serves as the line's identification number.
        EXPECT_EQ(line.ident_low, 0xC0A80117u);
        // Major and minor version are packed into one value, a byte each: 2 and 5 become 0x0205.
        EXPECT_EQ(line.firmware, 0x0205);
        EXPECT_EQ(line.build, 9);
        EXPECT_EQ(s->vendor_name, r.vendor);
        EXPECT_EQ(line.oem_code, r.oem);
        EXPECT_EQ(line.line, r.line);
    }
    // The hooks and the settings are global; left in place they would change the tests that
    // follow, and the last hook would refer to objects that no longer exist.
    bus_io_hooks() = {};
    set_bus_io_settings({});
}

// Goes through the captions twice, first with no hooks and then with all of them, since each kind
// has a fallback for when its hook is not installed.
TEST(Captions, ByNodeKind)
{
    // virtual_bus and line get no name on purpose: the first has a fixed caption, the second shows
    // the numbered caption of an unnamed line.
    kind_network virtual_bus(node_kind::virtual_bus_network), line(node_kind::gateway_line),
        named_line(node_kind::gateway_line), plc_bus(node_kind::plc_bus), modules(node_kind::plc_multi_module_network),
        websocket(node_kind::kirt_websocket_network), websocket_line(node_kind::kirt_websocket_line),
        orphan_line(node_kind::kirt_websocket_line), cloud(node_kind::kirt_cloud_network);
    named_line.name = L"Flur";
    plc_bus.name = L"PLC bus";
    modules.name = L"MM";
    websocket.name = L"Display";
    websocket_line.name = L"Line 1";
    orphan_line.name = L"Line 2";
    cloud.name = L"Cloud";

    // Without the gateway library every node is a node of another class.
    const std::vector<std::pair<const CDALINetwork*, std::wstring>> fallbacks = {
        {&virtual_bus, L"Virtueller DALI-Bus"}, {&line, L"Unbekannter DALI-Bus"},
        {&plc_bus, L"PLC bus"},                 {&modules, L"MM"},
        {&websocket, L"Display"},               {&websocket_line, L"Unbekannter DALI-Bus"},
        {&cloud, L"Cloud"},
    };
    // Must run before the hooks are set below. The expected texts are the German ones, which apply
    // while german_ui is not set.
    for (const auto& [node, caption] : fallbacks) EXPECT_EQ(get_network_caption(*node), caption);

    bus_io_services& hooks = bus_io_hooks();
    hooks.gateway_line = [](const CDALINetwork&) -> std::optional<gateway_line_identity> {
        gateway_line_identity g;
        g.gateway_name = L"Gateway";
        // Gives the unnamed line its caption "DALI 2", after the bit's position counted from 0. A
        // line with a name shows the name instead.
        g.line_mask = 0b0100;
        return g;
    };
    // The two optionals answer different questions: the outer one is empty when the node is not of
    // the class asked about, the inner one when it is but its controller was not found.
    hooks.plc_controller_name = [&](const CDALINetwork&) -> std::optional<std::optional<std::wstring>> {
        return std::optional<std::wstring>(L"Controller");
    };
    hooks.module_identifications = [](const CDALINetwork&) -> std::optional<std::array<std::wstring, 3>> {
        return std::array<std::wstring, 3>{L"A", L"B", L"C"};
    };
    hooks.websocket_address = [](const CDALINetwork&) -> std::optional<std::wstring> { return L"10.0.0.7"; };
    hooks.websocket_network = [&](const CDALINetwork& n)
        -> std::optional<std::optional<bus_io_services::websocket_network_text>> {
        // The orphan line is known as a websocket line but has no network, so its caption is its
        // own name without a prefix.
        if (&n == &orphan_line) return std::optional<bus_io_services::websocket_network_text>();
        return bus_io_services::websocket_network_text{L"Display", L"10.0.0.7"};
    };
    const std::vector<std::pair<const CDALINetwork*, std::wstring>> captions = {
        {&line, L"Gateway - DALI 2"},          {&named_line, L"Gateway - Flur"},
        {&plc_bus, L"Controller - PLC bus"},   {&modules, L"MM: A.B.C"},
        {&websocket, L"Display @ 10.0.0.7"},   {&websocket_line, L"Display @ 10.0.0.7 - Line 1"},
        {&orphan_line, L"Line 2"},             {&cloud, L"Cloud"},
    };
    for (const auto& [node, caption] : captions) EXPECT_EQ(get_network_caption(*node), caption);
    // Outer optional filled, inner one empty: the caption drops the controller part and keeps the
    // node's name.
    hooks.plc_controller_name = [](const CDALINetwork&) -> std::optional<std::optional<std::wstring>> {
        return std::optional<std::wstring>();
    };
    EXPECT_EQ(get_network_caption(plc_bus), L"PLC bus");  // controller not found

    network_hooks().german_ui = [] { return false; };
    EXPECT_EQ(get_network_caption(virtual_bus), L"Virtual DALI Bus");
    auto scripted = make_node(11, 5000, 3);
    // The caption of a real interface needs a Braxmoor object; the scripted one is another class
    // and counts as unknown, in English because the language hook is still set.
    EXPECT_EQ(get_network_caption(*scripted.network), L"Unknown DALI Bus");  // not a bus-server interface
    network_hooks().german_ui = nullptr;
    bus_io_hooks() = {};
}

// Some kinds decide the question by themselves, for the others the interface model does. The model
// counts only when its valid bit is set.
TEST(Capabilities, ModelSupportedByKindAndModel)
{
    struct row {
        int kind;
        std::optional<int32_t> model;  // empty: not read
        bool supported;
    };
    // The gateway line and websocket kinds are supported even with no model or model 0, the
    // virtual and PLC kinds not even with model 7. The bus_network rows probe the edges of the
    // accepted models: 1 and 19 pass, 0 and 20 do not, and 11 is refused in between.
    const row rows[] = {
        {node_kind::gateway_line, std::nullopt, true},
        {node_kind::kirt_websocket_network, std::nullopt, true},
        {node_kind::kirt_websocket_line, 0, true},
        {node_kind::virtual_bus_network, 7, false},
        {node_kind::plc_network, 7, false},
        {node_kind::plc_bus, 7, false},
        {node_kind::plc_multi_module_network, 7, false},
        {node_kind::bus_network, std::nullopt, false},
        {node_kind::bus_network, 0, false},
        {node_kind::bus_network, 1, true},
        {node_kind::bus_network, 10, true},
        {node_kind::bus_network, 11, false},
        {node_kind::bus_network, 12, true},
        {node_kind::bus_network, 19, true},
        {node_kind::bus_network, 20, false},
        {node_kind::kirt_cloud_network, 19, true},
        {node_kind::multi_line_gateway, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.model.value_or(-1));
        kind_network n(r.kind);
        DALIBusSettings& s = *get_or_create_bus_settings(n);
        if (r.model) {
            s.interface_model = *r.model;
            s.set_valid(bus_settings_valid::interface_model);
        }
        EXPECT_EQ(n.bus_settings_model_supported(), r.supported);
    }
    kind_network bare(node_kind::bus_network);
    // Without settings there is no model to look at, and the answer must be false instead of a
    // null access.
    bare.settings.reset();
    EXPECT_FALSE(bare.bus_settings_model_supported());
}

// The answers about power supply and measurement are kept in two parameter cells. An empty cell
// means not known, so the interface is asked; 0 and 1 are kept answers. The test follows the cells
// through asking, reuse and being forgotten.
TEST(Capabilities, CachedInTheImageAndForgottenWithTheInterface)
{
    install_bus_settings_factory();
    auto n = make_node(20, 3);
    bytes block1(19, 0);
    block1[18] = 0x88;  // power supply and measurement
    n.bus->features[1] = block1;
    EXPECT_TRUE(n.network->has_bus_power_supply_cached());
    EXPECT_TRUE(n.network->supports_bus_measurement_cached());
    EXPECT_EQ(n.settings().parameters[bus_settings_cell::bus_power_supply], optional_byte(1));
    EXPECT_EQ(n.settings().parameters[bus_settings_cell::bus_measurement], optional_byte(1));

    // The interface is not asked again while the cells hold the answers.
    n.bus->features.erase(1);
    EXPECT_TRUE(n.network->has_bus_power_supply_cached());
    EXPECT_TRUE(n.network->supports_bus_measurement_cached());

    // Another interface: what was kept is forgotten, and no answer is not kept.
    auto other = std::make_shared<scripted_interface>(20, 4);
    // The cells describe the interface that was asked, so they are emptied when the node gets
    // another one.
    n.network->set_bus_interface(other);
    EXPECT_FALSE(n.settings().parameters[bus_settings_cell::bus_power_supply]);
    // The caller sees false for an unknown answer too, but the cell stays empty, so the next call
    // asks again and can pick up the block set below.
    EXPECT_FALSE(n.network->has_bus_power_supply_cached());
    EXPECT_FALSE(n.settings().parameters[bus_settings_cell::bus_power_supply]);
    other->features[1] = bytes(19, 0);
    EXPECT_FALSE(n.network->has_bus_power_supply_cached());
    EXPECT_FALSE(n.network->supports_bus_measurement_cached());
    // A definite no is stored as 0, unlike the missing answer before, which left the cell empty.
    EXPECT_EQ(n.settings().parameters[bus_settings_cell::bus_power_supply], optional_byte(0));
    EXPECT_EQ(n.settings().parameters[bus_settings_cell::bus_measurement], optional_byte(0));

    // A re-read that finds another interface model forgets them too; one
    // that finds the same model keeps them.
    for (const int32_t before : {7, 0}) {
        auto closed = make_node(11, 0);
        closed.settings().interface_model = before;
        closed.settings().set_valid(bus_settings_valid::interface_model);
        closed.settings().parameters[bus_settings_cell::bus_power_supply] = 1;
        closed.read();  // no port open: model 0
        EXPECT_EQ(closed.settings().parameters[bus_settings_cell::bus_power_supply].has_value(), before == 0);
    }

    // No bus settings: false, nothing asked.
    kind_network bare(node_kind::bus_network);
    bare.settings.reset();
    EXPECT_FALSE(bare.has_bus_power_supply_cached());
    EXPECT_FALSE(bare.supports_bus_measurement_cached());
    network_hooks() = {};
}

// A bus-server interface without a reachable library: every exchange fails,
// so nothing is read and nothing is claimed.
TEST(BusServerInterface, WithoutLibrary)
{
    // A writable array, because mkdtemp replaces the X characters in place with the folder's
    // actual name.
    char folder[] = "/tmp/bus-io-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Points the configuration, data and cache folders at the empty folder before the interface is
    // created, so that files of the user's own account have no influence on the test.
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("XDG_CACHE_HOME", folder, 1);
    setenv("TAVRISH_NAMESPACE", "bus-io-test", 1);
    {
        auto bus = std::make_shared<Braxmoor>();
        // The identity is set by hand, as no port is opened: type 11, port 1280 + 77 = 1357,
        // serial 77.
        bus->set_cached_identity(11, 1280 + 77, 77);
        CDALINetwork network{std::shared_ptr<BaseDALIBusInterface>(bus)};
        const auto port = network_port(network);
        ASSERT_TRUE(port);
        EXPECT_EQ(port->interface_type(), 11);
        EXPECT_EQ(port->port_id(), 1357);
        EXPECT_EQ(port->serial(), 77);
        // With no interface name read, the caption falls back to "unknown" and the cached serial.
        EXPECT_EQ(get_network_caption(network), L"unknown - S/N 77");
        EXPECT_FALSE(is_flash_usable(*bus));
        std::vector<std::string> names;
        EXPECT_FALSE(flash_list_folders(bus.get(), names, "/"));
        // A null interface is answered with false, like one that cannot be reached.
        EXPECT_FALSE(flash_list_folders(nullptr, names, "/"));
        EXPECT_EQ(get_bus_power_state(network), std::nullopt);
        // The read reports 1 although no exchange succeeds: type, port and serial come from the
        // cache, and the serial alone gives the identification number 77.
        EXPECT_EQ(DALIBusIO().read_device(network), 1);
        const auto* s = dynamic_cast<DALIBusSettings*>(network.settings.get());
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->is_valid(bus_settings_valid::interface_name));
        EXPECT_EQ(s->has_flash, 0);
        EXPECT_EQ(network.ident_low, 77u);
    }
    std::error_code ec;
    // The error_code overload does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(folder, ec);
}

// Writes and reads the settings record in its present form, then reads a version 2 record and one
// that is too new. An archive made empty is written to, one made from bytes is read from, and
// Serialize goes by that.
TEST(BusSettings, RecordRoundTripAndOlderVersions)
{
    DALIBusSettings s;
    s.vendor_name = L"Tavrish";
    s.interface_name = L"DALI USB";
    s.interface_model = 18;
    s.has_flash = 1;
    s.flash_size = 0x200000;
    s.flash_description_bytes = {1, 2, 3, 0x10};
    s.flash_description_words = {0x1234, 2, 3, 4};
    s.flash_usable = 1;
    s.parameters[3] = 1;
    s.set_valid(0xF);
    platform::CArchive out;
    s.Serialize(out);
    const bytes record = out.buffer();

    platform::CArchive in(record);
    DALIBusSettings back;
    back.Serialize(in);
    EXPECT_EQ(back.vendor_name, s.vendor_name);
    EXPECT_EQ(back.interface_name, s.interface_name);
    EXPECT_EQ(back.interface_model, 18);
    EXPECT_EQ(back.flash_size, 0x200000u);
    EXPECT_EQ(back.flash_description_words, s.flash_description_words);
    EXPECT_EQ(back.flash_usable, 1);
    EXPECT_EQ(back.parameters, s.parameters);
    EXPECT_TRUE(back.is_valid(0xF));

    // Version 2 had no flash_usable: the flash counts as not known.
    DALIBusSettings base;
    // Builds the version 2 record by hand: the base part first, then the version number, then the
    // fields in exactly the order in which they are read back.
    platform::CArchive old;
    base.BaseDeviceSettings::Serialize(old);
    old.write_u32(2);
    old.write_string(L"Vendor");
    old.write_string(L"Name");
    old.write_u32(3);
    old.write_u8(1);
    old.write_u32(4096);
    for (int i = 0; i < 4; ++i) old.write_u8(0);
    for (int i = 0; i < 4; ++i) old.write_u16(0);
    platform::CArchive old_in(old.buffer());
    DALIBusSettings loaded;
    // Set beforehand because the old record has neither field: loading must leave both as they
    // were.
    loaded.flash_usable = 1;
    loaded.parameters[0] = 1;
    loaded.Serialize(old_in);
    // Nothing may be left over, which shows that the reader took the version 2 layout and no more
    // or less.
    EXPECT_EQ(old_in.remaining(), 0u);
    EXPECT_EQ(loaded.vendor_name, L"Vendor");
    EXPECT_EQ(loaded.flash_size, 4096u);
    // The size is loaded, yet the flash is not marked as known, so a later read asks for it again.
    EXPECT_FALSE(loaded.is_valid(bus_settings_valid::flash));
    EXPECT_EQ(loaded.flash_usable, 1);
    EXPECT_TRUE(loaded.parameters[0].has_value());

    // A newer record is refused and changes nothing.
    platform::CArchive newer;
    base.BaseDeviceSettings::Serialize(newer);
    // The record ends after its version number 5, so the refusal has to come from the version
    // itself, before any field is touched.
    newer.write_u32(5);
    platform::CArchive newer_in(newer.buffer());
    EXPECT_THROW(loaded.Serialize(newer_in), platform::CUserException);
    EXPECT_EQ(loaded.vendor_name, L"Vendor");
}

}  // namespace
