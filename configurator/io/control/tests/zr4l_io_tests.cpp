// The ZR4L module on the touch panel's twin, whose push-button banks have
// the module's shape and which has an application controller.

#include <gtest/gtest.h>

#include "configurator/io/control/tests/twin_bench.h"
#include "configurator/io/control/zr4l_io.h"
#include "platform/archive/archive.h"

namespace {

using cells = std::vector<int>;

// The tests prepare the twin's banks for a read or the page for a write, run the IO, and then look
// at the recorded frames and at the cells on the other side. Input n has bank 4 + n, the macro
// data is in bank 3 and the name in bank 2.
struct zr4l_bench : twin_bench<DALI2ZR4LDeviceSettings_2> {
    zr4l_bench() : twin_bench("SimDALI2_TouchPanel_Device", 376) {}
    // True for reads as well as writes. Besides the written cells it takes frames with 0xC7 on
    // top, whose middle byte is the bank being selected: 0xC70400 counts for bank 4.
    bool sent_to_bank(int bank) const
    {
        for (const auto& [b, c] : written())
            if (b == bank) return true;
        for (const auto& f : bus->sent)
            if ((f.data >> 16) == 0xC7 && static_cast<int>((f.data >> 8) & 0xFF) == bank) return true;
        return false;
    }
    void with_controller(BaseDALI2ControlDeviceSettings& s) { s.set_parameter(7, 0x01); }
};

void full_button(DALI2MemoryBank& b, uint8_t first_value)
{
    // Cells 3 to 15 are the 13 that a complete button bank needs. With first_value 0x10 cell 15
    // becomes 0x1F. Cell 11 would get 0x1B, so its zero has to come after the loop.
    for (unsigned c = 3; c <= 15; ++c) b[c] = static_cast<uint8_t>(first_value + c);
    b[11] = 0;  // no event in use
}

TEST(Zr4l, ReadFillsNameButtonsAndTheMacroDataInUse)
{
    zr4l_bench b;
    DALI2ZR4LIO io;
    b.with_features({92});
    DALI2MemoryBank& in0 = b.twin(4);
    // Bit 0 of cell 11 switches event 1 on, bit 1 event 2. Event 1 uses cells 7, 9 and 14, event 2
    // uses 8, 10 and 15. Cell 10 is set below as well, but with event 2's bit clear nothing may be
    // read for it.
    in0[11] = 1;  // event 1 only
    in0[9] = 0x20;
    in0[7] = 2;   // 3 cells from index 10: 13..15
    in0[14] = 10;
    in0[10] = 0x20;
    DALI2MemoryBank& in1 = b.twin(5);
    in1[11] = 2;
    in1[10] = 0x20;
    in1[8] = 5;  // a macro from cell 20; its second record ends it
    // The index counts from cell 3, so 17 means cell 20. Macro records are 5 cells long: the first
    // is 20 to 24, and 0x80 in cell 25 marks the second as the last, which gives cells 20 to 29.
    in1[15] = 17;
    b.twin(3)[25] = 0x80;
    b.twin(2)[3] = 'A';
    b.twin(2)[4] = 'B';
    b.twin(2)[5] = 0;
    b.settings().validity.set(0);
    b.settings().validity.set(10);

    const io_results_t r = io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    const auto& s = b.settings();
    EXPECT_EQ(s.find_bank(2)[4], 'B');
    EXPECT_TRUE(s.find_bank(2)[5].has_value());
    EXPECT_FALSE(s.find_bank(2)[6].has_value());
    for (uint8_t n = 4; n <= 7; ++n) {
        EXPECT_TRUE(s.find_bank(n).has_values(3, 13)) << int(n);
        EXPECT_FALSE(s.find_bank(n)[16].has_value()) << int(n);
    }
    const DALI2MemoryBank& macro = s.find_bank(3);
    EXPECT_TRUE(macro.has_values(13, 3));
    // The absent neighbours 12, 16 and 30 show that the read fetches just the cells an event uses,
    // not the whole bank.
    EXPECT_FALSE(macro[12].has_value());
    EXPECT_FALSE(macro[16].has_value());
    EXPECT_TRUE(macro.has_values(20, 10));
    EXPECT_FALSE(macro[30].has_value());
    EXPECT_FALSE(s.validity.test(0));
    EXPECT_FALSE(s.validity.test(10));
    EXPECT_FALSE(s.instances.empty());

    // Without feature 92 nothing goes to bank 2.
    b.with_features({});
    zr4l_bench plain;
    io.read_device(*plain.device);
    EXPECT_FALSE(plain.sent_to_bank(2));
    EXPECT_TRUE(plain.settings().find_bank(4).has_values(3, 13));
}

TEST(Zr4l, ActionDataEdges)
{
    zr4l_bench b;
    auto& s = b.settings();
    // A macro from 250 reads one record; from 252 none, and fails.
    b.twin(3)[250] = 0x80;
    // A record from 250 fills cells 250 to 254, the end of the bank, while one from 252 would need
    // cell 256. The IO finds that out before it sends a frame.
    EXPECT_TRUE(DALI2ZR4LIO::read_action_data(*b.device, s, 5, 250));
    EXPECT_TRUE(s.find_bank(3).has_values(250, 5));
    b.bus->sent.clear();
    EXPECT_FALSE(DALI2ZR4LIO::read_action_data(*b.device, s, 5, 252));
    EXPECT_TRUE(b.bus->sent.empty());
    // A macro without its last record within the bank fails.
    b.twin(3)[250] = 0x00;
    // With the mark taken away, the records at 240, 245 and 250 all lack it, and the next would
    // start at 255, where no whole record fits.
    EXPECT_FALSE(DALI2ZR4LIO::read_action_data(*b.device, s, 5, 240));
    // Kinds without data read nothing.
    b.bus->sent.clear();
    EXPECT_TRUE(DALI2ZR4LIO::read_action_data(*b.device, s, 6, 40));
    EXPECT_TRUE(DALI2ZR4LIO::read_action_data(*b.device, s, 11, 40));
    EXPECT_TRUE(b.bus->sent.empty());

    // An event in use without its kind cell: 7; an input without a bank: 8.
    DALI2MemoryBank& in0 = s.get_memory_bank(4);
    // These cells are set in the device's settings, not in the twin, since read_button_action_data
    // works from banks already read. Cell 7, the kind of event 1, is left out; input 2 would need
    // bank 6.
    in0[11] = 1;
    in0[9] = 0x20;
    in0[14] = 3;
    EXPECT_EQ(DALI2ZR4LIO::read_button_action_data(*b.device, s, 0), io_error);
    EXPECT_EQ(DALI2ZR4LIO::read_button_action_data(*b.device, s, 2), io_nothing_done);
}

TEST(Zr4l, WriteSendsWholeInputsNameAndMacroBank)
{
    zr4l_bench b;
    DALI2ZR4LIO io;
    b.with_features({92});
    auto& page = b.page();
    b.with_controller(page);
    full_button(page.get_memory_bank(4), 0x10);
    page.get_memory_bank(4)[11] = 1;
    page.get_memory_bank(4)[9] = 0x20;  // event 1 takes macro data
    full_button(page.get_memory_bank(5), 0x20);
    page.get_memory_bank(5)[9].reset();  // incomplete: left alone
    page.get_memory_bank(3)[13] = 0x13;
    page.get_memory_bank(3)[14] = 0x14;
    DALI2MemoryBank& name = page.get_memory_bank(2);
    name[3] = 'H';
    name[4] = 'I';
    name[5] = 0;
    name[6] = 'X';
    b.bus->sent.clear();
    const io_results_t r = io.write_device(*b.device, page);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    EXPECT_EQ(b.written_in(2), (cells{3, 4, 5}));
    EXPECT_EQ(b.written_in(4), cell_range(3, 15));
    EXPECT_TRUE(b.written_in(5).empty());
    // Event 1's index cell 14 holds 0x1E from full_button, which would point to cell 33. The cells
    // written are still 13 and 14: the values present in the page decide, not the index.
    EXPECT_EQ(b.written_in(3), (cells{13, 14}));
    EXPECT_EQ(b.twin(4)[15], 0x1F);
    EXPECT_EQ(b.twin(2)[4], 'I');
    for (uint8_t n : {2, 3, 4}) EXPECT_EQ(b.twin(n)[2], 0xFF) << int(n);

    // Settings of another class: 5.
    BaseDALI2ControlDeviceSettings other;
    EXPECT_EQ(io.write_device(*b.device, other), io_command_failed);
}

TEST(Zr4l, AbortPassesAndRelocks)
{
    zr4l_bench b;
    DALI2ZR4LIO io;
    auto& page = b.page();
    b.with_controller(page);
    full_button(page.get_memory_bank(4), 0x10);
    size_t started = 0;
    b.bus->before = [&](size_t index) {
        // The mask drops the low byte, so a frame selecting bank 4 starts the count whatever its
        // cell. The flag goes up four frames after the call that noticed it; zero in started means
        // not yet seen.
        if (!started && !b.bus->sent.empty() && (b.bus->sent.back().data & 0xFFFF00) == 0xC70400) started = index;
        if (started && index == started + 4) b.bus->abort_flag = true;
    };
    EXPECT_THROW(DALI2ZR4LIO::write_button_banks(*b.device, page), DALIOperationAborted);
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    EXPECT_EQ(b.twin(4)[2], 0xFF);

    // In the button-bank read too the abort reaches the page.
    started = 0;
    b.bus->before = [&](size_t index) {
        if (!started && !b.bus->sent.empty() && (b.bus->sent.back().data & 0xFFFF00) == 0xC70400) started = index;
        if (started && index == started + 2) b.bus->abort_flag = true;
    };
    EXPECT_THROW(DALI2ZR4LIO::read_button_banks(*b.device, b.settings()), DALIOperationAborted);
    b.bus->abort_flag = false;
}

TEST(Zr4l, StepCountsAndNoFrameWithoutShortAddress)
{
    zr4l_bench b;
    DALI2ZR4LIO io;
    EXPECT_FALSE(io.supports_io_action(io_read));
    const int base = io.get_read_specific_step_count(*b.device);
    b.with_features({92});
    EXPECT_EQ(io.get_read_specific_step_count(*b.device), base + 3);
    // Four inputs at 29 steps and 7 more make 123. No button cell is set in the page yet, so the
    // count does not wait for data.
    EXPECT_EQ(io.get_write_specific_step_count(*b.device, b.page()), 29 * 4 + 7);

    b.device->short_address = 255;
    full_button(b.page().get_memory_bank(4), 0x10);
    b.bus->sent.clear();
    io.write_device(*b.device, b.page());
    io.read_device(*b.device);
    EXPECT_TRUE(b.bus->sent.empty());
}

}  // namespace

TEST(Zr4lOlderSettings, AnOlderFileLoadsAndConvertsOnFirstAccess)
{
    DALI2ZR4LDeviceSettings old;
    old.set_parameter(25, 4);
    // The older class keeps the instance data in one flat row: enabled from 56, cell 55 from 200
    // and status from 296, one place per instance, and the filter from 136, four places per
    // instance. Instance 1's filter is thus 140 to 143.
    old.set_parameter(56 + 2, 0xFF);   // instance 2 enabled
    old.set_parameter(296 + 1, 0x05);  // instance 1 status
    old.set_parameter(200 + 3, 0x44);  // instance 3 cell 55
    for (unsigned b = 0; b < 4; ++b) old.set_parameter(136 + 4 + b, static_cast<uint8_t>(0xA0 + b));  // instance 1 filter
    old.macro_bank[5] = 0x55;
    DALI2MemoryBank button(4);
    button[3] = 0x33;
    old.button_banks.emplace(0, button);
    old.description_bank[3] = 'Z';

    platform::CArchive out;
    old.Serialize(out);
    platform::CArchive in(out.buffer());
    DALI2ZR4LDeviceSettings read;
    read.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(read.macro_bank[5], 0x55);
    ASSERT_EQ(read.button_banks.count(0), 1u);
    EXPECT_EQ(read.button_banks.at(0)[3], 0x33);
    EXPECT_EQ(read.description_bank[3], 'Z');
    EXPECT_TRUE(read.validity.test(DALI2ZR4LDeviceSettings::loaded_bit));

    // A newer record than the program knows.
    platform::CArchive newer_out;
    // The qualified call writes the base part only. The version follows it as a separate u32, so 3
    // can be put in its place.
    old.BaseDALI2DeviceSettings::Serialize(newer_out);
    newer_out.write_u32(3);
    platform::CArchive newer_in(newer_out.buffer());
    DALI2ZR4LDeviceSettings newer;
    EXPECT_THROW(newer.Serialize(newer_in), platform::CUserException);

    // The first access on the UI thread converts it.
    CDALIDevice device(376, 5, device_class::dali2_control_device);
    device.settings = std::make_shared<DALI2ZR4LDeviceSettings>(read);
    DALI2ZR4LDeviceSettings_2* converted = get_or_create_zr4l_settings(device);
    ASSERT_TRUE(converted);
    EXPECT_EQ(device.settings.get(), converted);
    EXPECT_EQ(converted->get_parameter(25), 4);
    EXPECT_EQ(converted->instances.size(), 4u);
    for (uint8_t n = 0; n < 4; ++n) EXPECT_EQ(converted->get_instance_parameters(n).cells[instance_cell::type], 1) << int(n);
    EXPECT_EQ(converted->get_instance_parameters(2).cells[instance_cell::enabled], 0xFF);
    EXPECT_EQ(converted->get_instance_parameters(1).cells[instance_cell::status], 0x05);
    EXPECT_EQ(converted->get_instance_parameters(3).cells[55], 0x44);
    EXPECT_EQ(converted->get_instance_parameters(1).get_cells(instance_cell::event_filter, 4),
              (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
    // No filter was stored for instance 0. It has to stay absent and not turn into zeros, which
    // would pass for known values.
    EXPECT_FALSE(converted->get_instance_parameters(0).cells[instance_cell::event_filter].has_value());
    EXPECT_TRUE(converted->banks.empty());  // the older banks are read again
}

TEST(Zr4lOlderSettings, TheCurrentRecordEndsWithItsVersion)
{
    DALI2ZR4LDeviceSettings_2 s;
    s.get_memory_bank(4)[3] = 0x21;
    platform::CArchive out;
    s.Serialize(out);
    platform::CArchive base_only;
    s.BaseDALI2ControlDeviceSettings::Serialize(base_only);
    // The class adds just a 4-byte version to the base record, low byte first. That is why setting
    // the fourth byte from the end to 2 further down turns the record into a newer one.
    ASSERT_EQ(out.buffer().size(), base_only.buffer().size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(out.buffer().end() - 4, out.buffer().end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    platform::CArchive in(out.buffer());
    DALI2ZR4LDeviceSettings_2 back;
    back.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.find_bank(4)[3], 0x21);
    EXPECT_TRUE(back.validity.test(DALI2ZR4LDeviceSettings_2::loaded_bit));

    std::vector<uint8_t> newer = out.buffer();
    newer[newer.size() - 4] = 2;
    platform::CArchive newer_in(newer);
    DALI2ZR4LDeviceSettings_2 refused;
    EXPECT_THROW(refused.Serialize(newer_in), platform::CUserException);
}

TEST(Zr4lSettings, ButtonCommandDataDefaultsAndBankAccess)
{
    // Command data by the command's length; the user commands by their chain.
    DALI2MemoryBank bank(3);
    // Each cell holds its own number, so the first byte returned tells where the data began. Cells
    // from 40 up are absent.
    for (unsigned c = 3; c < 40; ++c) bank.cells[c] = static_cast<uint8_t>(c);
    bank.cells[13] = uint8_t{0x80};  // the third record from 3 is the last
    struct row {
        uint8_t code;
        unsigned offset;
        bool ok;
        size_t length;
    };
    // Code 5 from 3 takes the records at 3, 8 and 13, which makes 15 cells. Code 3 needs 33 cells:
    // 3 to 35 are there, 10 to 42 are not. Code 5 from 36 fails at the absent cell 40. Code 6
    // succeeds with no data, while code 11 fails.
    const row rows[] = {
        {5, 3, true, 15}, {1, 3, true, 2}, {2, 3, true, 3}, {3, 3, true, 33}, {4, 3, true, 1},
        {6, 3, true, 0}, {8, 3, true, 3}, {10, 3, true, 2}, {11, 3, false, 0}, {3, 10, false, 0},
        {5, 250, false, 0}, {5, 36, false, 0},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> out{0xEE};
        EXPECT_EQ(read_button_command_data(bank, r.offset, r.code, out), r.ok) << int(r.code) << " at " << r.offset;
        if (r.ok) {
            ASSERT_EQ(out.size(), r.length) << int(r.code);
            if (r.length) {
                EXPECT_EQ(out.front(), r.offset);
            }
        } else {
            EXPECT_EQ(out, std::vector<uint8_t>{0xEE}) << "untouched";
        }
    }
    int count = 0;
    const zr4l_button_command* commands = get_button_command_table(count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(commands[4].code, 5);
    EXPECT_EQ(commands[4].text_id, 1002);
    const zr4l_button_function* functions = get_button_function_table();
    // This table comes without a count; an entry with number -1 ends it.
    int n = 0;
    while (functions[n].number != -1) ++n;
    EXPECT_EQ(n, 13);
    EXPECT_EQ(functions[12].text_id, 786);

    // Defaults by the article suffix.
    CDALIDevice device;
    device.settings = std::make_shared<DALI2ZR4LDeviceSettings_2>();
    auto& s = static_cast<DALI2ZR4LDeviceSettings_2&>(*device.settings);
    // The suffix must contain -1L with its dash, at any place: AB-1LX gives 1, but 1L alone gives
    // 4. One settings object serves all four cases, so each call has to overwrite parameter 25.
    for (const auto& [suffix, expected] : {std::pair<const char*, int>{"-1L", 1}, {"AB-1LX", 1}, {"1L", 4}, {"", 4}}) {
        device.article_suffix = suffix;
        apply_zr4l_default_configuration(device);
        EXPECT_EQ(s.get_parameter(25), expected) << suffix;
    }
    EXPECT_EQ(s.get_parameter(5), 0xFF);
    EXPECT_EQ(s.get_parameter(7), 3);
    EXPECT_EQ(s.get_parameter(0), 0);

    // A button's bank: complete with cells 3..15, cleared as a whole.
    EXPECT_FALSE(s.is_button_bank_complete(1));
    DALI2MemoryBank& b = s.get_button_bank(1);
    EXPECT_EQ(b.bank_number(), 5);
    for (unsigned c = 3; c <= 15; ++c) b.cells[c] = 0;
    EXPECT_TRUE(s.is_button_bank_complete(1));
    s.clear_button_config(1);
    EXPECT_FALSE(s.is_button_bank_complete(1));
    // b still refers to the bank: clearing takes out the values and keeps the bank itself.
    EXPECT_FALSE(b.cells[3].has_value());
    s.clear_button_config(3);
    EXPECT_FALSE(s.has_memory_bank(7)) << "no bank is made by clearing";
    EXPECT_EQ(s.get_macro_bank().bank_number(), 3);
    EXPECT_EQ(s.get_description_bank().bank_number(), 2);
    EXPECT_FALSE(s.has_instance_event_filter(0));
    // A filter is the four cells 9 to 12, and it counts as known once they hold values.
    for (uint8_t c = 9; c <= 12; ++c) s.get_instance_parameters(0).cells[c] = 1;
    EXPECT_TRUE(s.has_instance_event_filter(0));
    EXPECT_FALSE(s.has_instance_value(0, 55));
}
