// The Korrel devices' shared transfers and the LCD display on a bus that
// answers like the device (tables, block writes) and records every frame.

#include <gtest/gtest.h>

#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_lcd_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/model/dali_network.h"
#include "platform/archive/archive.h"

namespace {

// Checks the table transfers shared by the Korrel devices, the LCD display's read and write built
// on them, and the stored record of its settings. The fixture joins a scripted bus, a network and
// a device at short address 3; a test calls the transfer code and compares the recorded messages,
// the bus's tables or its block writes with literal values. frames() flattens the recorded
// messages into korrel_wire values, where an extra of -1 means that no DTR value went along. A
// fault hook has to be in place before the call it should influence. The record tests use no bus
// and work on archive bytes.
struct korrel_wire {
    int cls, address, opcode, extra;
    bool operator==(const korrel_wire&) const = default;
};

class KorrelIo : public ::testing::Test {
protected:
    // Bus and device are given the same address and class. Short address 3 shows up in the
    // expected frames as address byte 0x07, which is 3 * 2 + 1, and class 5 as the value above the
    // two low bytes of a 25-bit message.
    void SetUp() override
    {
        bus->short_address = 3;
        bus->korrel_class = 5;
        device = network->get_or_add_sub_device(6, 3, 5);
        answer_version(0x25);
    }

    // The bus answers the version query (the scripted device has none of its own).
    void answer_version(std::optional<int> answer, std::function<std::optional<int>(size_t)> more = {})
    {
        // The hook stays on the bus after this method returns, so it captures its arguments by
        // value. An empty result leaves the message to the scripted bus, while a number replaces
        // the bus's own result. A later call, or a test that assigns bus->fault itself, replaces
        // the whole hook and with it the version answer.
        bus->fault = [answer, more](size_t i, const wire_message& m) -> std::optional<int> {
            if (more)
                if (const std::optional<int> r = more(i)) return r;
            // The opcode is the low byte of the message. A missing answer is passed on as -2, no
            // reply, which differs from the -3 used further down for a message that was not
            // delivered.
            if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == korrel::query_version)
                return answer.value_or(-2);
            return std::nullopt;
        };
    }

    std::vector<korrel_wire> frames() const
    {
        std::vector<korrel_wire> out;
        for (const wire_message& m : bus->wire) {
            // A 16-bit frame carries an address byte and a data byte and has no class, so 16 takes
            // the place of the class and the data byte lands in opcode: 0xA30A becomes {16, 0xA3,
            // 10, -1}.
            if (m.message_type == protocol::bus_message::ready_16) {
                out.push_back({16, static_cast<int>(m.data >> 8), static_cast<int>(m.data & 0xFF), -1});
                continue;
            }
            // The DTR byte counts when its flag is set. Since -1 is outside the byte range, a
            // message without DTR stays distinct from one that sends DTR 0, as the pointer to
            // entry 0 does.
            const bool extra = m.flags & bus_send_flags::dtr_supplied;
            out.push_back({static_cast<int>(m.data >> 16), static_cast<int>(m.data >> 8 & 0xFF),
                           static_cast<int>(m.data & 0xFF), extra ? (m.dtr_dt & 0xFF) : -1});
        }
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    device_ptr device;
};

// Gives n consecutive byte values starting at from, so a shifted or swapped transfer shows in the
// comparison. Values wrap at 256: in run(300, 0) cell 255 holds 255 and cell 256 holds 0 again.
std::vector<uint8_t> run(size_t n, uint8_t from)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

TEST_F(KorrelIo, VersionAnswerBecomesTheFirmwareWordAndAFailureLeavesIt)
{
    // The two hex digits of the answer become the two bytes of the word: 0x25 gives 2 in the high
    // byte and 5 in the low byte.
    EXPECT_EQ(korrel_firmware_word(0x25), 0x0205);
    ASSERT_TRUE(read_korrel_firmware_version(*device));
    EXPECT_EQ(device->firmware, 0x0205);
    EXPECT_TRUE(device->is_valid(device_valid::firmware));
    EXPECT_EQ(frames(), (std::vector<korrel_wire>{{5, 0x07, 0x32, -1}}));

    answer_version(std::nullopt);
    EXPECT_FALSE(read_korrel_firmware_version(*device));
    EXPECT_EQ(device->firmware, 0x0205);
    EXPECT_EQ(bus->wire.size(), 2u);  // sent once, no retry
}

TEST_F(KorrelIo, DeviceWithoutShortAddressGetsNoFrame)
{
    // Short addresses run from 0 to 63, so 64 stands for a device without one. The table gets a
    // present cell because writing an empty table succeeds without sending, which would hide the
    // missing address.
    device_ptr unaddressed = network->get_or_add_sub_device(6, 64, 5);
    KorrelParameterTable t(1);
    t[0] = 1;
    EXPECT_FALSE(read_korrel_firmware_version(*unaddressed));
    EXPECT_FALSE(read_korrel_parameter_table(*unaddressed, t, 0, -1));
    EXPECT_FALSE(write_korrel_parameter_table(*unaddressed, t, 0, -1));
    DALI_LCDDeviceIO io;
    // With settings of the right class attached, the refusals below come from the address and not
    // from the settings check. Read and write report it with different codes.
    unaddressed->settings = std::make_shared<DALI_LCD_DeviceSettings>();
    EXPECT_EQ(io.read_device(*unaddressed), io_not_supported);
    EXPECT_EQ(io.write_device(*unaddressed, *unaddressed->settings), io_command_failed);
    EXPECT_TRUE(bus->wire.empty());
}

TEST_F(KorrelIo, ImageCopyRules)
{
    KorrelParameterTable staged(8);
    // A table has 255 cells, 0 to 254. Of the 300 bytes offered the first 255 are taken and the
    // other 45 are dropped without an error.
    stage_korrel_image(staged, run(300, 0));
    EXPECT_TRUE(staged.has_values(0, 255));
    EXPECT_EQ(staged[254].value(), 254);

    std::vector<uint8_t> image;
    KorrelParameterTable sparse(8);
    sparse[0] = 9;
    sparse[3] = 7;  // cells 1, 2 never set
    // The image reaches up to the last present cell, here 3, and cells without a value become 0.
    // An entry count beyond that cell, such as the 6 set next, lengthens the image with zeros.
    korrel_image_from_table(sparse, image);
    EXPECT_EQ(image, (std::vector<uint8_t>{9, 0, 0, 7}));
    sparse.entry_count = 6;
    korrel_image_from_table(sparse, image);
    EXPECT_EQ(image, (std::vector<uint8_t>{9, 0, 0, 7, 0, 0}));
    // The image still holds six bytes from the call before, so this also shows that the old
    // content is cleared and not merely overwritten.
    korrel_image_from_table(KorrelParameterTable(2), image);
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(korrel_table_has_cells(KorrelParameterTable(2)));
}

TEST_F(KorrelIo, WholeTableReadKeepsTheDevicesEntryCount)
{
    std::vector<uint8_t> table = run(12, 40);
    table[10] = table[11] = 0;  // trailing zeros still count
    bus->korrel_tables[9] = table;
    KorrelParameterTable t(9);
    // A count of -1 asks for the whole table, whose length then comes from the device. That length
    // is kept in entry_count; without it the two trailing zeros could not be told from unused
    // cells.
    ASSERT_TRUE(read_korrel_parameter_table(*device, t, 0, -1));
    EXPECT_EQ(t.entry_count, 12);
    std::vector<uint8_t> image;
    korrel_image_from_table(t, image);
    EXPECT_EQ(image, table);
    EXPECT_FALSE(t[12].has_value());

    // A range read past the table's end: the answered entries are kept, the result is failure.
    KorrelParameterTable part(9);
    // Entries 8 to 15 are asked for, but the table ends at 11. Callers therefore have to expect a
    // failed read that has still filled part of the table.
    EXPECT_FALSE(read_korrel_parameter_table(*device, part, 8, 8));
    EXPECT_TRUE(part.has_values(8, 4));
    EXPECT_FALSE(part[12].has_value());
    EXPECT_FALSE(part[0].has_value());
}

TEST_F(KorrelIo, WriteSendsOnlyPresentCells)
{
    KorrelParameterTable t(4);
    t[0] = 10;
    t[1] = 11;
    t[2] = 12;
    t[5] = 15;
    // Cells 0 to 2 and cell 5 form two runs. Opcode 0x50 carries the table number, 0x51 the first
    // entry of a run, and the 0xA3 frames carry one byte each. The zeros at 3 and 4 in the
    // device's table are the bus's padding.
    ASSERT_TRUE(write_korrel_parameter_table(*device, t, 0, -1));
    EXPECT_EQ(bus->korrel_tables[4], (std::vector<uint8_t>{10, 11, 12, 0, 0, 15}));
    // The table once, a block per run (entry 5 alone inside the range is a
    // block of one), one STOP at the end; 3 and 4 are never sent.
    EXPECT_EQ(frames(), (std::vector<korrel_wire>{{5, 0x07, 0x50, 4},
                                                  {5, 0x07, 0x51, 0},
                                                  {5, 0xA5, 0x00, -1},
                                                  {5, 0x07, 0x53, -1},
                                                  {16, 0xA3, 10, -1},
                                                  {16, 0xA3, 11, -1},
                                                  {16, 0xA3, 12, -1},
                                                  {5, 0x07, 0x51, 5},
                                                  {5, 0xA5, 0x00, -1},
                                                  {5, 0x07, 0x53, -1},
                                                  {16, 0xA3, 15, -1},
                                                  {5, 0x07, 0x54, -1}}));

    // A range of one entry: pointer and STORE DTR AS PARAMETER; a range
    // without a present cell sends nothing.
    bus->wire.clear();
    ASSERT_TRUE(write_korrel_parameter_table(*device, t, 5, 1));
    EXPECT_EQ(frames(), (std::vector<korrel_wire>{
                            {5, 0x07, 0x50, 4}, {5, 0x07, 0x51, 5}, {5, 0x07, 0x52, 15}, {5, 0x07, 0x54, -1}}));
    bus->wire.clear();
    // Nothing to write counts as success, so a caller can't take true as proof that something
    // reached the device.
    EXPECT_TRUE(write_korrel_parameter_table(*device, KorrelParameterTable(4), 0, -1));
    EXPECT_TRUE(bus->wire.empty());
}

// The LCD's tables on the device: table 0 of 20 entries, tables 1..8 of 112.
void fill_lcd(scripted_bus& bus)
{
    bus.korrel_tables[0] = run(20, 1);
    // Each table starts at ten times its number, so data filed under the wrong table is noticed:
    // entry 96 of table 2 is 20 + 96 = 116.
    for (uint8_t n = 1; n <= 8; ++n) bus.korrel_tables[n] = run(112, static_cast<uint8_t>(n * 10));
}

TEST_F(KorrelIo, LcdReadFillsTheTablesAndGoesOnPastATableThatDoesNotAnswer)
{
    fill_lcd(*bus);
    bus->korrel_tables[4].clear();  // table 4 answers no entry
    auto settings = std::make_shared<DALI_LCD_DeviceSettings>();
    device->settings = settings;
    DALI_LCDDeviceIO io;
    // One silent table lowers the result to partial but doesn't stop the loop, as the checks on
    // tables 5 to 8 show. Of tables 1 to 8 the entries 0..31 and 96..111 are read; the gap 32..95
    // stays without values.
    ASSERT_EQ(io.read_device(*device), io_partial);
    EXPECT_EQ(settings->tables.at(0).entry_count, 20);
    EXPECT_TRUE(settings->tables.at(0).has_values(0, 20));
    for (int n = 1; n <= 8; ++n) {
        const KorrelParameterTable& t = settings->tables.at(n);
        EXPECT_EQ(t.table_number, n);
        if (n == 4) {
            EXPECT_FALSE(korrel_table_has_cells(t));
            continue;
        }
        EXPECT_TRUE(t.has_values(0, 32)) << n;
        EXPECT_TRUE(t.has_values(96, 16)) << n;
        EXPECT_FALSE(t[32].has_value());
        EXPECT_FALSE(t[95].has_value());
        EXPECT_EQ(t[96].value(), static_cast<uint8_t>(n * 10 + 96));
    }
}

TEST_F(KorrelIo, LcdReadOfAnsweringTablesIsASuccess)
{
    fill_lcd(*bus);
    device->settings = std::make_shared<DALI_LCD_DeviceSettings>();
    DALI_LCDDeviceIO io;
    EXPECT_EQ(io.read_device(*device), io_success);
}

TEST_F(KorrelIo, LcdReadWithoutVersionReadsNoTable)
{
    fill_lcd(*bus);
    answer_version(std::nullopt);
    auto settings = std::make_shared<DALI_LCD_DeviceSettings>();
    device->settings = settings;
    DALI_LCDDeviceIO io;
    // The version query acts as the gate: when it gets no reply the read ends after that one
    // message, and the settings aren't given even empty tables.
    EXPECT_EQ(io.read_device(*device), io_not_supported);
    EXPECT_EQ(bus->wire.size(), 1u);
    EXPECT_TRUE(settings->tables.empty());
}

TEST_F(KorrelIo, LcdWriteSendsTheTablesRanges)
{
    DALI_LCD_DeviceSettings settings;
    stage_korrel_image(settings.table(0), run(20, 1));
    for (int n = 1; n <= 8; ++n) stage_korrel_image(settings.table(n), run(112, static_cast<uint8_t>(n)));
    DALI_LCDDeviceIO io;
    ASSERT_EQ(io.write_device(*device, settings), io_success);
    // One block for table 0 and two for each of the tables 1 to 8 make 1 + 2 * 8 = 17. Twenty
    // cells of table 0 are staged, yet its first three alone are written.
    ASSERT_EQ(bus->block_writes.size(), 17u);
    EXPECT_EQ(bus->block_writes[0].table, 0);
    EXPECT_EQ(bus->block_writes[0].values, run(3, 1));
    for (int n = 1; n <= 8; ++n) {
        // Block 0 belongs to table 0, so table n has its low range at index 2n - 1 and its high
        // range at 2n; table 8 uses 15 and 16.
        const auto& low = bus->block_writes[static_cast<size_t>(2 * n - 1)];
        const auto& high = bus->block_writes[static_cast<size_t>(2 * n)];
        EXPECT_EQ(low.table, n);
        EXPECT_EQ(low.first, 0);
        EXPECT_EQ(low.values, run(32, static_cast<uint8_t>(n)));
        EXPECT_EQ(high.table, n);
        EXPECT_EQ(high.first, 96);
        EXPECT_EQ(high.values, run(16, static_cast<uint8_t>(n + 96)));
    }
    for (const korrel_wire& w : frames()) EXPECT_NE(w.opcode, korrel::query_version);
}

TEST_F(KorrelIo, LcdWriteFailureEndsTheWrite)
{
    DALI_LCD_DeviceSettings settings;
    for (int n = 0; n <= 8; ++n) stage_korrel_image(settings.table(n), run(112, 0));
    // The first frame to table 3 is not delivered.
    bool failed = false;
    bus->fault = [&](size_t, const wire_message& m) -> std::optional<int> {
        // Opcode 0x50 with DTR 3 selects table 3. The flag makes the fault strike once, so a
        // repeated select would get through and its blocks would appear in the list checked below.
        const bool select3 = m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0x50 &&
                             (m.flags & bus_send_flags::dtr_supplied) && (m.dtr_dt & 0xFF) == 3;
        if (select3 && !failed) {
            failed = true;
            return -3;
        }
        return std::nullopt;
    };
    DALI_LCDDeviceIO io;
    EXPECT_EQ(io.write_device(*device, settings), io_command_failed);
    ASSERT_EQ(bus->block_writes.size(), 5u);  // table 0, tables 1 and 2
    for (const auto& w : bus->block_writes) EXPECT_LT(w.table, 3);
    for (const korrel_wire& w : frames()) EXPECT_FALSE(w.opcode == 0x50 && w.extra > 3);

    struct other_settings : BaseDeviceSettings {
        bool assign(const BaseDeviceSettings&) override { return false; }
    } wrong;
    // The class check covers both the settings passed to a write and those the device holds for a
    // read.
    EXPECT_EQ(io.write_device(*device, wrong), io_wrong_settings);
    device->settings = std::make_shared<other_settings>();
    EXPECT_EQ(io.read_device(*device), io_wrong_settings);
}

TEST_F(KorrelIo, StepCountsAndTheSilentSwitch)
{
    DALI_LCDDeviceIO lcd;
    DALI_LCD_DeviceSettings s;
    device->ident_read = true;
    // A device whose ident_read is false costs 23 steps more in both directions: 423 becomes 446
    // and 447 becomes 470.
    EXPECT_EQ(lcd.get_read_step_count(*device), 423);
    EXPECT_EQ(lcd.get_write_step_count(*device, s), 447);
    device->ident_read = false;
    EXPECT_EQ(lcd.get_read_step_count(*device), 446);
    EXPECT_EQ(lcd.get_write_step_count(*device, s), 470);

    DALISwitchDeviceIO sw;
    EXPECT_EQ(sw.read_device(*device), 0);
    EXPECT_EQ(sw.write_device(*device, s), io_not_applicable);
    EXPECT_EQ(sw.get_read_step_count(*device), -1);
    EXPECT_TRUE(bus->wire.empty());
}

TEST(KorrelSettings, RecordKeepsTablesAndABrokenRecordChangesNothing)
{
    DALI_LCD_DeviceSettings s;
    stage_korrel_image(s.table(0), run(5, 1));
    s.table(7)[100] = 42;
    s.table(7).entry_count = 112;
    platform::CArchive out;
    s.Serialize(out);
    const std::vector<uint8_t> bytes = out.buffer();
    DALI_LCD_DeviceSettings back;
    {
        platform::CArchive in(bytes);
        back.Serialize(in);
    }
    ASSERT_EQ(back.tables.size(), 2u);
    EXPECT_EQ(back.tables.at(7).table_number, 7);
    EXPECT_EQ(back.tables.at(7).entry_count, 112);
    EXPECT_EQ(back.tables.at(7)[100].value(), 42);
    EXPECT_TRUE(back.tables.at(0).has_values(0, 5));

    DALI_LCD_DeviceSettings cut = back;
    // The record ends in a four-byte entry count. Cutting three bytes leaves that last word
    // incomplete, so loading fails after nearly everything has been read, when half-applied tables
    // would be most likely.
    platform::CArchive in(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    EXPECT_ANY_THROW(cut.Serialize(in));
    EXPECT_EQ(cut.tables.size(), 2u);
}

// The record after the base part, byte by byte: version 1, the table
// count, then per table its number, its image (version 1, the number as
// id, the present cells' bits of version 2, the cell bytes), version 1 and
// the entry count. A record of earlier builds (one-byte number and entry
// count before an image of id 0) loads to the same tables.
TEST(KorrelSettings, RecordLayoutAndEarlierRecords)
{
    const auto le = [](std::vector<uint8_t>& out, uint32_t v) {
        // Words are stored low byte first: 112 goes out as 70 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    platform::CArchive empty_out;
    DALI_LCD_DeviceSettings().Serialize(empty_out);
    // The base part: what an empty record holds before its version and count.
    const std::vector<uint8_t> base(empty_out.buffer().begin(), empty_out.buffer().end() - 8);
    std::vector<uint8_t> bits(13, 0);
    // Presence bits count from the lowest bit of each byte: cell 100 is byte 100 / 8 = 12, bit 100
    // % 8 = 4, which gives 0x10. Thirteen bytes are just enough to reach it.
    bits[12] = 0x10;  // cell 100

    std::vector<uint8_t> expected = base;
    le(expected, 1);
    le(expected, 1);
    le(expected, 7);
    le(expected, 1);
    le(expected, 7);
    le(expected, 2);
    le(expected, 13);
    expected.insert(expected.end(), bits.begin(), bits.end());
    expected.push_back(42);
    le(expected, 1);
    le(expected, 112);

    DALI_LCD_DeviceSettings s;
    s.table(7)[100] = 42;
    s.table(7).entry_count = 112;
    platform::CArchive out;
    s.Serialize(out);
    EXPECT_EQ(out.buffer(), expected);

    std::vector<uint8_t> earlier = base;
    le(earlier, 1);
    le(earlier, 1);
    le(earlier, 7);
    earlier.push_back(7);
    le(earlier, 112);
    le(earlier, 1);
    le(earlier, 0);
    le(earlier, 2);
    le(earlier, 13);
    earlier.insert(earlier.end(), bits.begin(), bits.end());
    earlier.push_back(42);
    for (const std::vector<uint8_t>* record : {&expected, &earlier}) {
        DALI_LCD_DeviceSettings back;
        platform::CArchive in(*record);
        back.Serialize(in);
        EXPECT_EQ(in.remaining(), 0u);
        ASSERT_EQ(back.tables.size(), 1u);
        const KorrelParameterTable& t = back.tables.at(7);
        EXPECT_EQ(t.entry_count, 112);
        EXPECT_EQ(t.table_number, 7);
        // The earlier record stores id 0, so the loader has to put the table number in its place.
        EXPECT_EQ(t.id, 7u);
        EXPECT_EQ(t[100], optional_byte(42));
        EXPECT_FALSE(t[99].has_value());
    }
}

// Both version words are unsigned: a record's version above 1, and the
// version after a table's image above 1, up to the highest words, is a file
// of a newer program ("The network file is created with newer version!").
TEST(KorrelSettings, AnyVersionAboveOneIsANewerFile)
{
    const auto le = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    platform::CArchive empty_out;
    DALI_LCD_DeviceSettings().Serialize(empty_out);
    const std::vector<uint8_t> base(empty_out.buffer().begin(), empty_out.buffer().end() - 8);
    // Version v, one table 7 with no cell, then the table version t.
    const auto record = [&](uint32_t v, uint32_t t) {
        std::vector<uint8_t> out = base;
        // In order: record version, table count, table number, image version, id, version of the
        // bits, zero bytes of bits, table version and entry count. With no bits there are no cell
        // bytes either.
        for (uint32_t w : {v, 1u, 7u, 1u, 7u, 2u, 0u, t, 112u}) le(out, w);
        return out;
    };
    const auto loaded = [](const std::vector<uint8_t>& bytes) -> unsigned {
        DALI_LCD_DeviceSettings s;
        s.table(3)[0] = 9;
        platform::CArchive in(bytes);
        try {
            s.Serialize(in);
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(s.tables.size(), 1u) << "a refused record changes nothing";
            return e.string_id();
        }
        return 0;
    };
    EXPECT_EQ(loaded(record(1, 1)), 0u);
    // The words from 0x80000000 up would be negative as signed numbers and would slip past a
    // signed test for above 1.
    for (const uint32_t newer : {2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(loaded(record(newer, 1)), 922u) << std::hex << newer;
        EXPECT_EQ(loaded(record(1, newer)), 922u) << "after the image " << std::hex << newer;
    }
}

}  // namespace
