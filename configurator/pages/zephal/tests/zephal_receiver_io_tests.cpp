// The receiver's reads and writes against a scripted receiver on the
// virtual bus: what a read fills, the frames a channel write sends (own
// table, a gap in the shared macro table, a repack), the identity and
// firmware cases, an unknown macro code, and failures told as such.

#include <gtest/gtest.h>

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/zephal/tests/zephal_receiver_twin.h"
#include "configurator/pages/zephal/zephal_receiver_io.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"

using namespace zephal_receiver;

namespace {

using frames = std::vector<std::pair<uint8_t, std::optional<uint8_t>>>;

// Two 5-byte commands and the end byte: the receiver's command-list macro.
const std::vector<uint8_t> command_list{0x01, 0xFF, 0x05, 0x00, 0x00, 0x02, 0x81, 0x10, 0x00, 0x00, 0x80};

class ZephalReceiverIO : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<zephal_receiver_twin>();
        twin = made.get();
        b.bus->add_device(std::move(made));
        device = b.network->get_or_add_sub_device(7, 9, 5);
        device->short_address = 9;
        device->build = 0;
        device->settings = std::make_shared<ZephalReceiver_DeviceSettings>();
        twin->tables[254] = {7, 0x12, 0x34, 4, 0x01, 0x02, 4};
        std::vector<uint8_t> ch1 = {0x03, 0, 0, 0, 5, 1, 0x60, 0xC7, 2, 0, 0x3D, 11, 0, 0, 0, 0};
        ch1.insert(ch1.end(), command_list.begin(), command_list.end());
        twin->tables[1] = ch1;
        twin->tables[0] = {0x81, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0};
    }
    ZephalReceiver_DeviceSettings& settings() { return static_cast<ZephalReceiver_DeviceSettings&>(*device->settings); }

    page_bench b{false};
    zephal_receiver_twin* twin = nullptr;
    device_ptr device;
};

}  // namespace

TEST_F(ZephalReceiverIO, ReadFillsIdentityGeneralPairingAndChannels)
{
    ZephalReceiver_DeviceSettings& s = settings();
    ASSERT_TRUE(read_identity(*device, s));
    EXPECT_EQ(device->firmware, 0x010F);
    EXPECT_EQ(variant_of(*device), std::optional<uint8_t>(4));
    EXPECT_EQ(s.module_access_mode, 1);
    ASSERT_TRUE(read_general_settings(*device, s));
    EXPECT_EQ(s.master_address, 7);
    EXPECT_EQ(s.event_destination, 3);
    EXPECT_TRUE(s.validity.test(master_access_bit));
    ASSERT_TRUE(s.validity.test(paired_bit));
    EXPECT_EQ(s.paired_devices, (std::vector<zephal_paired_device>{{0x1234, 4}, {0x0102, 4}}));
    EXPECT_EQ(channel_count(s, features_of(receiver_version(*device)), variant_of(*device)), 4u);
    EXPECT_EQ(get_paired_variant(s), 4);

    std::wstring status;
    twin->log.clear();
    ASSERT_TRUE(read_channel(*device, s, 1, status));
    EXPECT_EQ(s.channel_tables[1].size(), 27u) << "every entry the table holds";
    EXPECT_EQ(s.channel_tables[1][4], 12) << "device code 5 is the command-list kind";
    EXPECT_EQ(s.cmdx_macros[1], command_list) << "two commands and the end byte at entry 26";
    EXPECT_TRUE(s.validity.test(first_channel_bit + 1));
    // The macro: table 1 from entry 16, a first block of five, then single reads.
    const frames own = twin->own_frames();
    const frames macro(own.end() - 13, own.end());
    EXPECT_EQ(macro[0], (std::pair<uint8_t, std::optional<uint8_t>>{0x50, 1}));
    EXPECT_EQ(macro[1], (std::pair<uint8_t, std::optional<uint8_t>>{0x51, 16}));
    for (size_t i = 2; i < macro.size(); ++i) EXPECT_EQ(macro[i].first, 0x43);
}

// The CmdX macro of channel 1 on its own: the command list from entry 16 up
// to its end byte at entry 26; without an answer "Read device failed!".
TEST_F(ZephalReceiverIO, TheCmdxMacroIsReadOnItsOwn)
{
    ZephalReceiver_DeviceSettings& s = settings();
    ASSERT_TRUE(read_identity(*device, s));
    std::vector<uint8_t> table(twin->tables[1].begin(), twin->tables[1].begin() + 16);
    table[4] = 12;  // the command-list kind
    std::vector<uint8_t> bytes;
    std::wstring status;
    ASSERT_TRUE(read_cmdx_macro(*device, 1, table, bytes, status));
    EXPECT_EQ(bytes, command_list);
    EXPECT_TRUE(status.empty());
    twin->tables.erase(1);
    EXPECT_FALSE(read_cmdx_macro(*device, 1, table, bytes, status));
    EXPECT_EQ(status, L"Read device failed!");
}

// A command list in a channel's own table is read in blocks of five from
// entry 16 while the block just read starts at or below entry 106: the
// block at 111 is still read, and its first entry ends the list (the end
// byte of nineteen commands), or, without an end byte, is the list's last.
TEST_F(ZephalReceiverIO, ACommandListIsReadUpToTheBlockPastTheReadLimit)
{
    const struct {
        const char* what;
        int commands;
        bool end_byte;
        size_t expected_length;
    } cases[] = {{"nineteen commands and the end byte at entry 111", 19, true, 96},
                 {"twenty commands without an end byte", 20, false, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZephalReceiver_DeviceSettings& s = settings();
        ASSERT_TRUE(read_identity(*device, s));
        std::vector<uint8_t> table = {0x03, 0, 0, 0, 5, 1, 0x60, 0xC7, 1, 0, 0, 0, 0, 0, 0, 0};
        for (int n = 0; n < c.commands; ++n)
            for (uint8_t b : {uint8_t(0x01), uint8_t(0xFF), uint8_t(n), uint8_t(0), uint8_t(0)}) table.push_back(b);
        if (c.end_byte) table.push_back(0x80);
        while (table.size() < 120) table.push_back(0x00);
        twin->tables[2] = table;
        std::wstring status;
        ASSERT_TRUE(read_channel(*device, s, 2, status)) << status.size();
        const std::vector<uint8_t> expected(table.begin() + 16, table.begin() + 16 + static_cast<std::ptrdiff_t>(c.expected_length));
        EXPECT_EQ(s.cmdx_macros[2], expected);
        ASSERT_FALSE(s.cmdx_macros[2].empty());
        EXPECT_EQ(s.cmdx_macros[2].back(), c.end_byte ? 0x80 : 0x01) << "entry 111";
    }
}

TEST_F(ZephalReceiverIO, IdentityAndFirmwareCases)
{
    const struct {
        const char* what;
        uint8_t version;
        int variant;
        bool ok;
        frames expected;
    } cases[] = {
        {"variant 7 fails; the mode is asked all the same", 0x1F, 7, false, {{0x32, {}}, {0xD7, {}}, {0xE2, {}}}},
        {"firmware 1.5 with variant 7 fails and asks the mode", 0x15, 7, false, {{0x32, {}}, {0xD7, {}}, {0xE2, {}}}},
        {"firmware 1.4 has no modes", 0x14, 12, true, {{0x32, {}}, {0xD7, {}}}},
        {"firmware 1.5 asks the mode", 0x15, 5, true, {{0x32, {}}, {0xD7, {}}, {0xE2, {}}}},
    };
    for (const auto& c : cases) {
        twin->version = c.version;
        twin->variant = c.variant;
        twin->mode = 2;
        twin->log.clear();
        ZephalReceiver_DeviceSettings s;
        EXPECT_EQ(read_identity(*device, s), c.ok) << c.what;
        EXPECT_EQ(twin->own_frames(), c.expected) << c.what;
        EXPECT_EQ(s.module_access_mode, c.version == 0x14 ? 1 : 2) << c.what;
    }
    // 1.4: the general read asks no event destination and no paired list.
    twin->version = 0x14;
    ZephalReceiver_DeviceSettings s;
    ASSERT_TRUE(read_identity(*device, s));
    twin->log.clear();
    EXPECT_TRUE(read_general_settings(*device, s));
    EXPECT_EQ(twin->own_frames(), (frames{{0xD9, {}}, {0xD5, {}}}));
    EXPECT_FALSE(s.validity.test(paired_bit));
}

TEST(ZephalReceiverFeatures, EachFeatureStartsAtItsFirmwareVersion)
{
    // Versions as major << 16 | minor << 8 | third component: presets and
    // the module access mode from 1.5.0, command code 10 from 1.8.4, the
    // dimming direction from 1.10.2, the paired list from 1.15.0.
    const struct {
        uint32_t version;
        bool presets, modes, goto_last_active, dimming_direction, paired_list;
    } cases[] = {
        {0, false, false, false, false, false},
        {0x0104FF, false, false, false, false, false},
        {0x010500, true, true, false, false, false},
        {0x010803, true, true, false, false, false},
        {0x010804, true, true, true, false, false},
        {0x010A01, true, true, true, false, false},
        {0x010A02, true, true, true, true, false},
        {0x010EFF, true, true, true, true, false},
        {0x010F00, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        const receiver_features f = features_of(c.version);
        EXPECT_EQ(f.presets, c.presets) << std::hex << c.version;
        EXPECT_EQ(f.modes, c.modes) << std::hex << c.version;
        EXPECT_EQ(f.goto_last_active, c.goto_last_active) << std::hex << c.version;
        EXPECT_EQ(f.dimming_direction, c.dimming_direction) << std::hex << c.version;
        EXPECT_EQ(f.paired_list, c.paired_list) << std::hex << c.version;
    }
}

TEST_F(ZephalReceiverIO, OwnChannelWriteSendsOneCheckedBlock)
{
    ZephalReceiver_DeviceSettings& s = settings();
    ASSERT_TRUE(read_identity(*device, s));
    std::wstring status;
    ASSERT_TRUE(read_channel(*device, s, 1, status));
    ZephalReceiver_DeviceSettings copy = s;
    copy.channel_tables[1].resize(12);
    copy.channel_tables[1][0] = 0x8B;  // group 5
    twin->log.clear();
    ASSERT_TRUE(write_channel(*device, copy, 1, status));
    // The shared Korrel parameter write to the receiver's own address: the
    // table, the first entry, then the entries as one block (INITIALISE in
    // the receiver's class, 0x53, one DTR0 frame per entry, 0x54).
    EXPECT_EQ(twin->own_frames(), (frames{{0x50, 1}, {0x51, 0}, {0x00, {}}, {0x53, {}}, {0x54, {}}}));
    std::vector<uint8_t> expected = {0x8B, 0, 0, 0, 5, 1, 0x60, 0xC7, 2, 0, 0x3D, 11, 0, 0, 0, 0};
    expected.insert(expected.end(), command_list.begin(), command_list.end());
    EXPECT_EQ(twin->dtr0_values(), expected) << "the kind back as device code 5, the macro from entry 16";
    EXPECT_EQ(twin->tables[1], expected);

    // A block the bus does not take is a failed write.
    b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
        if (type == 952 && (data & 0xFF) == 0x53) return recording_bus::bus_error;
        return std::nullopt;
    };
    EXPECT_FALSE(write_channel(*device, copy, 1, status));
    EXPECT_EQ(status, L"An Error occured during saving!");
    b.bus->intercept = nullptr;
}

// A block with count -1: the table's size (0x44) after the entry is chosen
// gives how many values go out.
TEST_F(ZephalReceiverIO, ABlockOfCountMinusOneAsksTheTableSize)
{
    twin->tables[3] = {9, 9, 9};
    twin->log.clear();
    ASSERT_TRUE(write_parameter_block(*device, {3, 0, {1, 2, 3, 4, 5}}, -1));
    EXPECT_EQ(twin->own_frames(), (frames{{0x50, 3}, {0x51, 0}, {0x44, {}}, {0x00, {}}, {0x53, {}}, {0x54, {}}}));
    EXPECT_EQ(twin->dtr0_values(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(twin->tables[3], (std::vector<uint8_t>{1, 2, 3}));
    // A size beyond the values held writes nothing.
    twin->tables[3] = std::vector<uint8_t>(6, 9);
    twin->log.clear();
    EXPECT_FALSE(write_parameter_block(*device, {3, 0, {1, 2, 3, 4, 5}}, -1));
    EXPECT_TRUE(twin->dtr0_values().empty());
}

TEST_F(ZephalReceiverIO, AnUnknownMacroCodeIsWrittenBackAsItWasRead)
{
    twin->tables[2] = {0x05, 0, 0, 0, 0x2A, 1, 0x20, 0xC7, 1, 0, 0, 0};
    ZephalReceiver_DeviceSettings& s = settings();
    ASSERT_TRUE(read_identity(*device, s));
    std::wstring status;
    ASSERT_TRUE(read_channel(*device, s, 2, status));
    EXPECT_EQ(s.channel_tables[2][4], 0x2A) << "not turned into Go Home";
    twin->log.clear();
    ASSERT_TRUE(write_channel(*device, s, 2, status));
    EXPECT_EQ(twin->tables[2][4], 0x2A);

    // One that equals a known kind (12: the command list's kind, whose code is 5).
    twin->tables[2][4] = 12;
    ASSERT_TRUE(read_channel(*device, s, 2, status));
    ASSERT_TRUE(write_channel(*device, s, 2, status));
    EXPECT_EQ(twin->tables[2][4], 12) << "not written as code 5";

    // In a shared table its size is unknown: the group is not packed over it.
    twin->variant = 12;
    ASSERT_TRUE(read_identity(*device, s));
    twin->tables[12] = std::vector<uint8_t>(192, 0);
    for (uint8_t c = 4; c < 8; ++c) twin->tables[c] = {0x03, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0, 0, 0, 0};
    twin->tables[6] = {0x03, 0, 0, 0, 0x2A, 1, 0x20, 0xC7, 1, 0, 0, 4, 0};
    s.channel_tables[5] = {0x05, 0, 0, 0, 1, 1, 0x60, 0xC7, 1, 0, 0, 0, 0};
    s.cmdx_macros[5] = {0x31, 0x32};
    twin->log.clear();
    EXPECT_FALSE(write_channel(*device, s, 5, status));
    EXPECT_NE(status.find(L"does not know"), std::wstring::npos);
    for (const auto& f : twin->own_frames()) EXPECT_NE(f.first, 0x53) << "nothing written";
}

TEST_F(ZephalReceiverIO, SharedMacroWritesFitAGapOrRepackTheTable)
{
    twin->variant = 12;
    ZephalReceiver_DeviceSettings& s = settings();
    ASSERT_TRUE(read_identity(*device, s));
    // Channels 4 (macro 0..9, kind 13 would be 33: use Go Home, 2 bytes, and a list) and 6.
    auto channel = [](uint8_t x_code, uint8_t flags_x, uint8_t length, uint8_t start) {
        return std::vector<uint8_t>{0x03, 0, 0, 0, x_code, 1, flags_x, 0xC7, 1, 0, 0, length, start};
    };
    twin->tables[4] = channel(1, 0x20, 2, 0);  // Go Home, 2 bytes at 0
    twin->tables[6] = channel(1, 0x20, 2, 9);  // Go Home, 2 bytes at 9
    twin->tables[7] = channel(5, 0x40, 0, 0);
    twin->tables[5] = channel(5, 0x40, 0, 0);
    twin->tables[12] = std::vector<uint8_t>(192, 0);
    twin->tables[12][0] = 0xA1, twin->tables[12][1] = 0xA2, twin->tables[12][9] = 0xB1, twin->tables[12][10] = 0xB2;

    ZephalReceiver_DeviceSettings copy = s;
    copy.channel_tables[5] = {0x05, 0, 0, 0, 3, 1, 0x60, 0xC7, 1, 0, 0, 0, 0};  // Sequential Scenes: 3 bytes
    copy.cmdx_macros[5] = {0x11, 0x12, 0x13};
    std::wstring status;
    twin->log.clear();
    ASSERT_TRUE(write_channel(*device, copy, 5, status)) << std::string(status.begin(), status.end());
    EXPECT_EQ((std::vector<uint8_t>(twin->tables[12].begin() + 2, twin->tables[12].begin() + 5)),
              (std::vector<uint8_t>{0x11, 0x12, 0x13})) << "the gap behind channel 4's macro";
    EXPECT_EQ(twin->tables[5][4], 2) << "kind 3 as device code 2";
    EXPECT_EQ(twin->tables[5][12], 2);
    EXPECT_EQ(copy.channel_tables[5][12], 2) << "the copy knows where its macro lies";
    EXPECT_EQ(twin->tables[4][12], 0) << "the others untouched";

    // No run of six free entries: channel 4 holds 0..128, 6 holds 132..179,
    // 7 holds 183..187; the table is packed again in channel order.
    auto list_of = [](int commands) {
        std::vector<uint8_t> l;
        for (int i = 0; i < commands; ++i) l.insert(l.end(), {0x01, 0x02, 0x03, 0x04, 0x05});
        l.push_back(0x80);
        return l;
    };
    auto place = [&](size_t at, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), twin->tables[12].begin() + static_cast<std::ptrdiff_t>(at));
    };
    twin->tables[12] = std::vector<uint8_t>(192, 0);
    const std::vector<uint8_t> list4 = list_of(19), dyn4(33, 0x44), list6 = list_of(9), home6{0x61, 0x62},
                               seq7{0x71, 0x72, 0x73}, home7{0x74, 0x75};
    place(0, list4), place(96, dyn4), place(132, list6), place(178, home6), place(183, seq7), place(186, home7);
    twin->tables[4] = {0x03, 0, 0, 0, 5, 3, 0x20, 0x20, 2, 0, 0, 96, 0};    // list, Dynamic Scenes
    twin->tables[6] = {0x03, 0, 0, 0, 5, 1, 0x20, 0x20, 2, 0, 0, 46, 132};  // list, Go Home
    twin->tables[7] = {0x03, 0, 0, 0, 2, 1, 0x20, 0x20, 2, 0, 0, 3, 183};   // Sequential Scenes, Go Home
    copy.channel_tables[5] = {0x05, 0, 0, 0, 12, 1, 0x60, 0xC7, 1, 0, 0, 0, 0};
    copy.cmdx_macros[5] = list_of(1);
    twin->log.clear();
    ASSERT_TRUE(write_channel(*device, copy, 5, status)) << std::string(status.begin(), status.end());
    EXPECT_EQ(twin->tables[5][12], 129) << "behind channel 4's two macros";
    EXPECT_EQ(twin->tables[5][11], 6);
    EXPECT_EQ(twin->tables[4][12], 0);
    EXPECT_EQ(twin->tables[4][11], 96);
    EXPECT_EQ(twin->tables[6][12], 135);
    EXPECT_EQ(twin->tables[6][11], 46);
    EXPECT_EQ(twin->tables[7][12], 183);
    EXPECT_EQ(twin->tables[7][11], 3);
    std::vector<uint8_t> packed = list4;
    for (const std::vector<uint8_t>* part : std::vector<const std::vector<uint8_t>*>{&dyn4, &copy.cmdx_macros[5], &list6, &home6, &seq7, &home7})
        packed.insert(packed.end(), part->begin(), part->end());
    ASSERT_EQ(packed.size(), 188u);
    EXPECT_EQ(std::vector<uint8_t>(twin->tables[12].begin(), twin->tables[12].begin() + 188), packed);
    EXPECT_EQ(copy.channel_tables[5][12], 129);

    // One byte more than the shared table holds is refused before any write.
    copy.channel_tables[5] = {0x05, 0, 0, 0, 13, 1, 0x60, 0xC7, 1, 0, 0, 0, 0};
    copy.cmdx_macros[5] = std::vector<uint8_t>(33, 0x55);  // 182 + 33 > 192
    twin->log.clear();
    EXPECT_FALSE(write_channel(*device, copy, 5, status));
    EXPECT_EQ(status, L"The macro data is too big to fit in the device.");
    for (const auto& f : twin->own_frames()) EXPECT_NE(f.first, 0x53) << "no block written";
}

TEST(ZephalReceiverPlans, OwnChannelPlansKeepTheirMacrosInsideTheTable)
{
    const std::vector<uint8_t> table = {1, 0, 0, 0, 12, 1, 0x60, 0x60, 2, 0, 0, 0};
    const struct {
        const char* what;
        size_t x, y;
        size_t expected_size;
        uint8_t entry11;
    } cases[] = {
        {"no macros: the table as it is", 0, 0, 12, 0},
        {"CmdX from 16", 3, 0, 19, 3},
        {"CmdX and CmdY behind it", 3, 2, 21, 3},
        {"a CmdY that would pass entry 255 is left out", 200, 50, 216, 200},
        {"both fit to entry 255 exactly", 200, 40, 256, 200},
    };
    for (const auto& c : cases) {
        const table_block plan = plan_own_channel_write(1, table, std::vector<uint8_t>(c.x, 7), std::vector<uint8_t>(c.y, 8));
        EXPECT_EQ(plan.table, 1) << c.what;
        EXPECT_EQ(plan.values.size(), c.expected_size) << c.what;
        EXPECT_EQ(plan.values[11], c.entry11) << c.what;
        EXPECT_EQ(plan.values[4], 5) << c.what << ": kind 12 as device code 5";
    }
    // A macro left for a command code takes its bytes off the device.
    std::vector<uint8_t> plain = table;
    plain[6] = 0x40, plain[7] = 0x40;
    EXPECT_EQ(plan_own_channel_write(1, plain, {1, 2}, {3}).values.size(), 12u);
    EXPECT_EQ(plan_own_channel_write(1, plain, {1, 2}, {3}).values[11], 0);
    EXPECT_EQ(kind_from_device_code(5), 12);
    EXPECT_EQ(kind_from_device_code(0x2A), 0x2A);
    EXPECT_EQ(device_code_from_kind(0x2A), 0x2A);
    // The receiver's macro kinds: 1, 15, 16 two bytes; 3, 14 three; 5 one;
    // 13 thirty-three; 10 and 11 none; 12 a command list of no fixed size.
    const std::pair<uint8_t, unsigned> sizes[] = {{1, 2},  {3, 3},  {5, 1},  {10, 0}, {11, 0},
                                                  {12, 0}, {13, 33}, {14, 3}, {15, 2}, {16, 2}};
    for (const auto& [kind, size] : sizes) EXPECT_EQ(get_macro_size(kind), size) << int(kind);
}

TEST_F(ZephalReceiverIO, DefaultsOfAReceiverNotRead)
{
    const struct {
        uint8_t version;
        int variant;
        size_t table_bytes;
        uint8_t mode;
    } cases[] = {{0x14, 5, 16, 0}, {0x14, 12, 14, 0}, {0x15, 4, 14, 1}};
    for (const auto& c : cases) {
        twin->version = c.version;
        twin->variant = c.variant;
        ZephalReceiver_DeviceSettings s;
        ASSERT_TRUE(read_identity(*device, s));
        s.module_access_mode = 0;
        s.channel_tables[0] = {9, 9, 9};
        s.validity.set(first_channel_bit + 0);
        fill_read_skipped_defaults(*device, s);
        EXPECT_EQ(s.channel_tables[0], (std::vector<uint8_t>{9, 9, 9})) << "a channel read stays";
        EXPECT_EQ(s.channel_tables[1].size(), c.table_bytes) << c.variant;
        EXPECT_EQ(s.channel_tables[1][6], 0x40);
        EXPECT_EQ(s.channel_tables[1][7], 0xC7);
        EXPECT_FALSE(s.validity.test(first_channel_bit + 1)) << "defaults are no read";
        EXPECT_TRUE(s.validity.test(master_access_bit));
        EXPECT_EQ(s.module_access_mode, c.mode) << "the mode default only with the modes' firmware";
        const unsigned n = channel_count(s, features_of(receiver_version(*device)), variant_of(*device));
        EXPECT_EQ(s.channel_tables[n - 1].size(), c.table_bytes);
        if (n < channels) EXPECT_TRUE(s.channel_tables[n].empty());
    }
}
