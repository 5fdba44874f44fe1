// The ZR multi-controllers on the simulated 24-bit control device, its banks
// set up as the family's.

#include <gtest/gtest.h>

#include "configurator/io/control/tests/twin_bench.h"
#include "configurator/io/control/zr_io.h"

#include <future>

#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/default_configuration.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/device_description_io.h"
#include "configurator/products/catalogue_data.h"
#include "platform/archive/archive_object.h"

namespace {

using cells = std::vector<int>;

struct zr_bench : twin_bench<DALIZR_NFCDeviceSettings> {
    explicit zr_bench(int32_t type) : twin_bench(make_sim24_device(5), type)
    {
        twin(0)[2] = 8;
        for (uint8_t n = 3; n <= 8; ++n) {
            DALI2MemoryBank& b = twin(n);
            b[0] = n == 3 ? 0xFE : (n == 8 ? 0xF8 : 0x20);
            b[1] = 0;
            b[2] = 0xFF;
            for (unsigned c = 3; c <= b[0].value(); ++c) b[c] = 0;
        }
    }
};

TEST(ZrMultiController, StepsByModel)
{
    const struct {
        int32_t type;
        std::vector<std::string> reads;
    } cases[] = {
        {383, {"Reading inputs settings", "Reading macro settings"}},
        {435, {"Reading inputs settings", "Reading macro settings", "Reading EnOcean settings"}},
        {456, {"Reading inputs settings", "Reading macro settings"}},  // another article
        {478, {"Reading inputs settings", "Reading macro settings", "Reading Pairing settings"}},
    };
    DALI2_ZR_IO io;
    for (const auto& c : cases) {
        zr_bench b(c.type);
        const auto names = b.names(io, io_read);
        ASSERT_GE(names.size(), c.reads.size());
        EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(c.reads.size()), names.end()), c.reads)
            << c.type;
    }
    // The operating mode is written only when the page changed it.
    zr_bench b(383);
    b.settings().set_parameter(6, 0x80);
    b.page().set_parameter(6, 0x80);
    auto writes = b.names(io, io_write);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "Writing Operating Mode"), 0);
    b.page().set_parameter(6, 0x81);
    writes = b.names(io, io_write);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "Writing Operating Mode"), 1);
}

TEST(ZrMultiController, ReadFillsInputsAndOnlyTheMacroDataInUse)
{
    zr_bench b(383);
    DALI2_ZR_IO io;
    // Input 0: button mode 1, event 1 of kind 2 at index 10 (cells 13..15);
    // event 2's flag is set but mode 1 has only event 1.
    DALI2MemoryBank& in0 = b.twin(4);
    in0[13] = 1;
    in0[7] = 2;
    in0[10] = 0x20;
    in0[16] = 10;
    in0[8] = 3;
    in0[11] = 0x20;
    in0[17] = 60;
    // Input 1: both events; event 2 a macro from cell 30 whose first record ends it.
    DALI2MemoryBank& in1 = b.twin(5);
    in1[13] = 2;
    in1[8] = 5;
    in1[11] = 0x20;
    in1[17] = 27;
    b.twin(3)[30] = 0x80;

    ASSERT_EQ(b.run(io, io_read, "Reading inputs settings"), io_success);
    for (uint8_t n = 4; n <= 7; ++n) EXPECT_TRUE(b.settings().get_memory_bank(n).has_values(0x03, 0x1E)) << int(n);
    ASSERT_EQ(b.run(io, io_read, "Reading macro settings"), io_success);
    const DALI2MemoryBank& macro = b.settings().get_memory_bank(3);
    EXPECT_TRUE(macro.has_values(13, 3));
    EXPECT_FALSE(macro[12].has_value());
    EXPECT_FALSE(macro[16].has_value());
    EXPECT_FALSE(macro[63].has_value());
    EXPECT_TRUE(macro.has_values(30, 5));
    EXPECT_FALSE(macro[35].has_value());

    // Nothing in use: nothing to read (9).
    zr_bench quiet(383);
    ASSERT_EQ(quiet.run(io, io_read, "Reading inputs settings"), io_success);
    EXPECT_EQ(quiet.run(io, io_read, "Reading macro settings"), io_nothing_to_report);
}

TEST(ZrMultiController, MacroRecordsEndAtTheBanksLastCell)
{
    zr_bench b(383);
    DALI2_ZR_IO io;
    b.twin(3)[0] = 20;
    DALI2MemoryBank& in0 = b.twin(4);
    in0[13] = 1;
    in0[7] = 5;
    in0[10] = 0x20;
    in0[16] = 7;  // from cell 10: (20 - 10 + 1) / 5 = 2 records
    ASSERT_EQ(b.run(io, io_read, "Reading inputs settings"), io_success);
    ASSERT_EQ(b.run(io, io_read, "Reading macro settings"), io_success);
    const DALI2MemoryBank& macro = b.settings().get_memory_bank(3);
    EXPECT_TRUE(macro.has_values(10, 10));
    EXPECT_FALSE(macro[20].has_value());
}

TEST(ZrMultiController, FourthInputCarriesModeOneOfTheOthers)
{
    zr_bench b(383);
    DALI2_ZR_IO io;
    for (uint8_t n = 4; n <= 7; ++n) b.page().get_memory_bank(n)[3] = n;
    b.page().get_memory_bank(7)[19] = 0x17;
    ASSERT_EQ(b.run(io, io_write, "Writing inputs settings"), io_success);
    EXPECT_EQ(b.twin(7)[19], 0x07);
    EXPECT_EQ(b.written_in(4), (cells{3}));
    EXPECT_EQ(b.written_in(7), (cells{3, 19}));
    b.page().get_memory_bank(5)[19] = 0x31;  // input 1 in mode 1
    ASSERT_EQ(b.run(io, io_write, "Writing inputs settings"), io_success);
    EXPECT_EQ(b.twin(7)[19], 0x07) << "no input of the device is known: input 4 is nobody's key";
    // The device's four push-button inputs (instances of type 1).
    b.page().parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = uint8_t{4};
    for (uint8_t i = 0; i < 4; ++i) b.page().get_instance_parameters(i).cells[0] = uint8_t{1};
    ASSERT_EQ(b.run(io, io_write, "Writing inputs settings"), io_success);
    EXPECT_EQ(b.twin(7)[19], 0x27);
    EXPECT_EQ(b.twin(7)[2], 0xFF);
}

// A bank write the device does not take (a cell past the twin's last
// location, so DIRECT WRITE MEMORY goes unanswered) ends the step with
// "command failed" (5), never with success, for each bank the write steps
// send: every input bank, the macro bank, the EnOcean bank.
TEST(ZrMultiController, AWriteTheDeviceRefusesFailsItsStep)
{
    const struct {
        int32_t type;
        uint8_t bank;
        const char* step;
    } cases[] = {
        {383, 4, "Writing inputs settings"}, {383, 5, "Writing inputs settings"},
        {383, 7, "Writing inputs settings"}, {383, 3, "Writing macro settings"},
        {435, 8, "Writing EnOcean settings"},
    };
    DALI2_ZR_IO io;
    for (const auto& c : cases) {
        zr_bench b(c.type);
        b.page().get_memory_bank(c.bank)[3] = 1;
        // The twin's input and EnOcean banks end at cell 0x20 or 0xF8, the
        // macro bank at 0xFE: cell 0xFE of a short bank has no location.
        const uint8_t beyond = c.bank == 3 ? 0xFE : 0xFA;
        if (c.bank == 3) b.twin(3)[0] = 0xF0;
        b.page().get_memory_bank(c.bank)[beyond] = 7;
        EXPECT_EQ(b.run(io, io_write, c.step), io_command_failed) << c.step << " bank " << int(c.bank);
        EXPECT_EQ(b.twin(c.bank)[2], 0xFF) << "relocked, bank " << int(c.bank);
    }
}

// No write step of any model reports success when the device never
// answered the memory writes it sent.
TEST(ZrMultiController, NoWriteStepSucceedsUnanswered)
{
    DALI2_ZR_IO io;
    for (const int32_t type : {383, 435, 456, 478}) {
        zr_bench b(type);
        for (uint8_t n = 3; n <= 8; ++n)
            for (unsigned c = 3; c <= 30; ++c) b.page().get_memory_bank(n)[c] = static_cast<uint8_t>(c);
        b.page().set_parameter(6, 0x81);
        EXPECT_EQ(b.writes_reported_done_unanswered(io, io_write), std::vector<std::string>{}) << type;
    }
}

TEST(ZrMultiController, EnOceanAndPairingWrites)
{
    zr_bench e(435);
    DALI2_ZR_IO io;
    for (unsigned c = 3; c <= 30; ++c) e.page().get_memory_bank(8)[c] = static_cast<uint8_t>(c);
    ASSERT_EQ(e.run(io, io_write, "Writing EnOcean settings"), io_success);
    const auto sent = e.written_in(8);
    for (int c : {8, 14, 20, 26}) EXPECT_EQ(std::count(sent.begin(), sent.end(), c), 0) << c;
    EXPECT_EQ(sent.size(), 28u - 4u);
    EXPECT_TRUE(e.page().get_memory_bank(8)[8].has_value());  // the settings keep them

    zr_bench p(478);
    DALI2MemoryBank& bank8 = p.page().get_memory_bank(8);
    for (unsigned c = 5; c <= 244; ++c) bank8[c] = 0;
    bank8.put_u32_le({8, 9, 4}, 0x01020304);
    bank8.put_u32_le({8, 241, 4}, 0x0A0B0C0D);
    bank8[13] = 0x01;  // entry 13..16 incomplete
    bank8[14].reset();
    ASSERT_EQ(p.run(io, io_write, "Writing Pairing settings"), io_success);
    EXPECT_EQ(p.written_in(8), (cells{9, 10, 11, 12, 241, 242, 243, 244}));
    EXPECT_EQ(p.twin(8).get_u32_le({8, 241, 4}, 0), 0x0A0B0C0Du);

    // Every entry 0: nothing sent, not even the unlock.
    zr_bench z(487);
    for (unsigned c = 6; c <= 245; ++c) z.page().get_memory_bank(8)[c] = 0;
    ASSERT_EQ(z.run(io, io_write, "Writing Pairing settings"), io_success);
    EXPECT_TRUE(z.bus->sent.empty());
}

TEST(ZrMultiController, PairingReadStopsAtAnEmptyEntryOnlyWhenComplete)
{
    DALI2_ZR_IO io;
    zr_bench all(478);
    ASSERT_EQ(all.run(io, io_read, "Reading Pairing settings"), io_success);
    EXPECT_TRUE(all.settings().get_memory_bank(8).has_values(3, 242));

    zr_bench known(478);
    for (unsigned c = 245; c <= 248; ++c) known.settings().get_memory_bank(8)[c] = 0;
    known.twin(8).put_u32_le({8, 5, 4}, 7);
    ASSERT_EQ(known.run(io, io_read, "Reading Pairing settings"), io_success);
    EXPECT_TRUE(known.settings().get_memory_bank(8).has_values(5, 8));
    EXPECT_FALSE(known.settings().get_memory_bank(8)[13].has_value());
}

TEST(ZrMultiController, AbortRelocksAndNoFrameWithoutShortAddress)
{
    zr_bench b(383);
    DALI2_ZR_IO io;
    for (unsigned c = 3; c <= 0x20; ++c) b.page().get_memory_bank(4)[c] = 1;
    b.bus->before = [&](size_t index) {
        if (index == 12) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing inputs settings"), DALIOperationAborted);
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    EXPECT_EQ(b.twin(4)[2], 0xFF);

    b.bus->sent.clear();
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_write, "Writing inputs settings"), io_not_supported);
    EXPECT_EQ(b.run(io, io_read, "Reading inputs settings"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

}  // namespace

namespace {

// Restore Delivery State of an online ZR NFC device: the settings take the
// factory content and the family's specific write sends its part (the
// device variables, instances and description) while the run's window
// waits; the input banks stay for the page's next Write.
TEST(ZrMultiController, DeliveryStateIsWrittenToAnOnlineDevice)
{
    install_control_device_io(platform::archive_classes());
    tavrish_control_device_service() = is_tavrish_dali2_control_device_by_settings;
    zr_bench b(411);
    b.device->article_number = catalogue_article::zr_nfc;
    b.device->article_suffix = "-NFC";
    b.device->set_valid(device_valid::article_number | device_valid::article_suffix);
    DALI2MemoryBank& description = b.twin(2);
    description[0] = 0x1F;
    description[1] = 0;
    description[2] = 0xFF;
    for (unsigned c = 3; c <= 0x1F; ++c) description[c] = 0x41;
    std::wstring shown;
    default_configuration_hooks().run_modal = [&](const std::wstring& text,
                                                  const std::function<void(std::function<void(int)>)>& start) {
        shown = text;
        std::promise<int> closed;
        start([&closed](int r) { closed.set_value(r); });
        return closed.get_future().get();
    };
    struct restore {
        ~restore()
        {
            default_configuration_hooks().run_modal = nullptr;
            tavrish_control_device_service() = nullptr;
        }
    } restore_hook;
    ASSERT_TRUE(can_restore_delivery_state(b.device));
    ASSERT_TRUE(restore_delivery_state(b.device));
    EXPECT_EQ(shown, L"Setting Default Configuration");
    EXPECT_EQ(b.settings().find_bank(4)[13], 0x06);
    EXPECT_EQ(b.written_in(2), (cells{3})) << "the description, emptied";
    EXPECT_TRUE(b.written_in(4).empty());
    EXPECT_EQ(b.twin(2)[3], 0x00);
}

}  // namespace

namespace {

D2_ZRNFC_MacroDataBank macro_bank_with(std::initializer_list<std::pair<unsigned, uint8_t>> values)
{
    D2_ZRNFC_MacroDataBank bank(3u);
    for (const auto& [cell, value] : values) bank[cell] = value;
    return bank;
}

}  // namespace

TEST(ZrMacroDataBank, EachKindTakesTheLengthOfItsRow)
{
    // Kind, length: 5 is a chain of 5-cell records; 0 finds the first of
    // its two rows; 8, 9, 11, 12 and 14 are in no row.
    const std::pair<uint8_t, int> kinds[] = {{0, 0},  {1, 2},  {2, 3},   {3, 33},  {4, 1},   {5, -1},  {6, 0}, {7, 0},
                                             {8, -2}, {9, -2}, {10, 2}, {11, -2}, {12, -2}, {14, -2}, {255, -2}};
    for (const auto& [kind, length] : kinds) EXPECT_EQ(get_zr_macro_length(kind), length) << int(kind);
    // A row outside the table (1 to 30) has no length.
    for (const int row : {0, 31, -1}) EXPECT_EQ(zr_macro_length_of_row(row), 0) << row;
}

TEST(ZrMacroDataBank, FixedLengthKindsCopyTheirCells)
{
    std::vector<uint8_t> out{0x55};
    const D2_ZRNFC_MacroDataBank go_home = macro_bank_with({{3, 0x11}, {4, 0x22}});
    ASSERT_TRUE(go_home.get_macro_bytes(3, 1, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x22}));

    D2_ZRNFC_MacroDataBank scene(3u);
    for (unsigned c = 10; c < 10 + 32; ++c) scene[c] = static_cast<uint8_t>(c);
    EXPECT_FALSE(scene.get_macro_bytes(10, 3, out)) << "the dynamic scene's 33rd cell is absent";
    scene[42] = 0;
    ASSERT_TRUE(scene.get_macro_bytes(10, 3, out));
    EXPECT_EQ(out.size(), 33u);
}

TEST(ZrMacroDataBank, InputLockKindsHoldNothingAndUnknownKindsFail)
{
    const D2_ZRNFC_MacroDataBank bank(3u);
    for (uint8_t kind : {8, 9, 11, 12}) {
        std::vector<uint8_t> out{1, 2};
        EXPECT_TRUE(bank.get_macro_bytes(3, kind, out)) << int(kind);
        EXPECT_TRUE(out.empty()) << int(kind);
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(bank.get_macro_bytes(3, 14, out));
}

TEST(ZrMacroDataBank, UserCommandsWalkFiveCellRecords)
{
    std::vector<uint8_t> out;
    D2_ZRNFC_MacroDataBank full(3u);
    for (unsigned c = 0; c < memory_bank_cells; ++c) full[c] = 0;
    EXPECT_FALSE(full.get_macro_bytes(250, 5, out)) << "no record starts above 249";

    D2_ZRNFC_MacroDataBank two = full;
    two[8] = 0x80;
    ASSERT_TRUE(two.get_macro_bytes(3, 5, out));
    EXPECT_EQ(out.size(), 10u) << "the record at 8 carries the end mark";

    ASSERT_TRUE(full.get_macro_bytes(245, 5, out));
    EXPECT_EQ(out.size(), 5u) << "a record from 250 would end past cell 253";

    D2_ZRNFC_MacroDataBank gap = full;
    gap[12].reset();
    EXPECT_FALSE(gap.get_macro_bytes(3, 5, out)) << "cell 12 of the second record is absent";
}
