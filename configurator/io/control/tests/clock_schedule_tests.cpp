// The time switches' schedules, timer jobs and astro data on their twins.

#include <gtest/gtest.h>

#include "common/firmware/firmware_package.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/tests/twin_bench.h"

namespace {

using cells = std::vector<int>;
using psrtc_bench = twin_bench<DALI2_PSRTC_DeviceSettings>;
using rtcseq_bench = twin_bench<DALI2_RTCSeq_DeviceSettings>;

TEST(ClockFormats, MacroLengthsChunksAndChecksum)
{
    const struct {
        uint8_t code;
        int length;
    } lengths[] = {{0, -2}, {1, 2}, {2, 3}, {3, 33}, {4, 1}, {5, -1}, {6, 0}, {7, 0},
                   {8, -2}, {9, -2}, {10, 2}, {11, -2}, {255, -2}};
    for (const auto& c : lengths) EXPECT_EQ(macro_data_length(c.code), c.length) << int(c.code);

    const auto chunks = macro_address_to_bank_chunks(250, 9);
    EXPECT_EQ(chunks[0], (bank_location{3, 253, 2}));
    EXPECT_EQ(chunks[1], (bank_location{4, 3, 7}));
    EXPECT_EQ(chunks[2].size, 0);
    for (const bank_location& c : macro_address_to_bank_chunks(1000, 9)) EXPECT_EQ(c, (bank_location{0xFF, 0xFF, 0}));
    // The last record of the space: 1003..1007 is cells 250..254 of bank 6.
    EXPECT_EQ(macro_address_to_bank_chunks(1003, 5)[0], (bank_location{6, 250, 5}));
    EXPECT_EQ(macro_address_to_bank_chunks(1003, 5)[1].size, 0);
    EXPECT_EQ(macro_address_to_bank_chunks(1004, 5)[0].size, 0);
    const auto whole = macro_address_to_bank_chunks(0, 1008);
    EXPECT_EQ(whole[3], (bank_location{6, 3, 252}));

    const clock_schedule_layout& psrtc = *find_clock_schedule_layout(461);
    const clock_schedule_layout& rtcseq = *find_clock_schedule_layout(474);
    DALI2MemoryBank common(5);
    common.fill_location({5, 32, 74}, 0xFF);
    EXPECT_EQ(astro_table_checksum(common, psrtc), 0xFFFF);
    common.fill_location({5, 32, 74}, 0x00);
    EXPECT_EQ(astro_table_checksum(common, psrtc), 0x0000);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(ones_complement_sum16(abc, 3), 0x62C4);
    // The sequencer's checksum ignores the polar-period records.
    common[90] = 0x12;
    EXPECT_EQ(astro_table_checksum(common, rtcseq), 0x0000);
    EXPECT_NE(astro_table_checksum(common, psrtc), 0x0000);
}

void make_state_current(BaseDALI2ControlDeviceSettings& s, uint8_t datetime, uint8_t common, uint16_t state)
{
    s.get_memory_bank(datetime)[12] = 1;
    s.get_memory_bank(common).put_u16_le(22, state);
    s.set_parameter(clock_system_state_parameter, static_cast<uint8_t>(state));
    s.set_parameter(clock_system_state_parameter + 1, static_cast<uint8_t>(state >> 8));
}

TEST(ClockSchedules, SequencerFullThenIncrementalRead)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    const auto reads = b.names(io, io_read);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(reads.end() - 4, reads.end())),
              (std::vector<std::string>{"Reading settings", "Reading astro clock", "Reading schedules", "Reading RTC"}));

    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    for (uint8_t n = 9; n <= 12; ++n) {
        EXPECT_TRUE(b.settings().get_memory_bank(n).has_values(3, 33)) << int(n);
        EXPECT_FALSE(b.settings().get_memory_bank(n)[36].has_value()) << int(n);
    }
    EXPECT_TRUE(b.settings().get_memory_bank(13)[14].has_value());
    EXPECT_FALSE(b.settings().get_memory_bank(13)[3].has_value());  // not in use: only its flags
    // The four dynamic scenes at macro addresses 0, 33, 66, 99.
    const DALI2MemoryBank& macros = b.settings().get_memory_bank(3);
    EXPECT_TRUE(macros.has_values(3, 132));
    EXPECT_FALSE(macros[135].has_value());
    EXPECT_EQ(macros[3], b.twin(3)[3]);
    EXPECT_FALSE(b.settings().has_memory_bank(4));

    // The system state agrees and every macro is held: only the flags of the
    // entries in use are read again.
    make_state_current(b.settings(), 7, 8, 0x1234);
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    std::vector<std::string> located;
    for (const auto& t : b.bus->texts())
        if (t.rfind("D24 C7", 0) == 0) located.push_back(t);
    EXPECT_EQ(located, (std::vector<std::string>{"D24 C7090E", "D24 C70A0E", "D24 C70B0E", "D24 C70C0E"}));

    // The page's full read reads everything again.
    io.option_flag = true;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    EXPECT_GT(b.bus->sent.size(), 200u);
}

TEST(ClockSchedules, PowerSupplyClockMacrosClippedAndUdfAtTheEnd)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    DALI2MemoryBank& scene = b.twin(6);
    scene[14] = 0x40;
    scene[4] = 3;  // 33 bytes from offset 250 + 3: clipped to 253..254
    scene[5] = 0x20;
    scene[8] = 250;
    DALI2MemoryBank& udf = b.twin(7);
    udf[14] = 0x80;
    udf[4] = 5;
    udf[5] = 0x20;
    udf[8] = 247;  // from cell 250: no whole record fits
    DALI2MemoryBank& list = b.twin(8);
    list[14] = 0x40;
    list[4] = 5;
    list[5] = 0x20;
    list[8] = 20;  // from cell 23; the second record ends it
    b.twin(3)[28] = 0x80;
    b.twin(3)[253] = 0x53;

    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    const DALI2MemoryBank& macros = b.settings().get_memory_bank(3);
    EXPECT_EQ(macros[253], 0x53);
    EXPECT_TRUE(macros[254].has_value());
    EXPECT_FALSE(macros[252].has_value());
    EXPECT_FALSE(macros[250].has_value());
    EXPECT_TRUE(macros.has_values(23, 10));
    EXPECT_FALSE(macros[33].has_value());
    EXPECT_TRUE(b.settings().get_memory_bank(6).has_values(3, 31));

    // Without macros in use the macro bank is not touched.
    psrtc_bench plain("SimDALI2_PSRTC_Device", 461);
    ASSERT_EQ(plain.run(io, io_read, "Reading schedules"), io_success);
    EXPECT_FALSE(plain.settings().has_memory_bank(3));
    for (const auto& t : plain.bus->texts()) EXPECT_NE(t.rfind("D24 C703", 0), 0u) << t;
}

TEST(ClockSchedules, TimerJobsPartialAndFull)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    const auto writes = b.names(io, io_write);
    EXPECT_EQ((std::vector<std::string>(writes.end() - 3, writes.end())),
              (std::vector<std::string>{"Writing settings", "Writing timer jobs", "Writing astro data"}));
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    make_state_current(b.settings(), 7, 8, 0x4321);
    b.page() = b.settings();
    b.page().get_memory_bank(9)[6] = 0x66;
    b.page().get_memory_bank(3)[5] = 0x55;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing timer jobs"), io_success);
    EXPECT_EQ(b.written(), (std::vector<std::pair<int, int>>{{9, 6}, {3, 5}}));
    EXPECT_EQ(b.twin(9)[6], 0x66);
    EXPECT_EQ(b.twin(3)[5], 0x55);
    EXPECT_EQ(b.twin(9)[2], 0xFF);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    // A device marked for a full write gets everything held, state or not.
    b.device->full_write_pending = true;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing timer jobs"), io_success);
    EXPECT_EQ(b.written_in(9), cell_range(3, 35));
    EXPECT_EQ(b.written_in(3), cell_range(3, 134));
    b.device->full_write_pending = false;

    // A page whose system state is not the device's writes everything held.
    b.page().get_memory_bank(8)[22].reset();
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing timer jobs"), io_success);
    EXPECT_EQ(b.written_in(9), cell_range(3, 35));
    EXPECT_EQ(b.written_in(13), (cells{14}));  // only the cells the page holds
    EXPECT_EQ(b.written_in(3), cell_range(3, 134));

    // No reference settings of the family: nothing sent.
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io, io_write, "Writing timer jobs"), io_nothing_done);
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(ClockSchedules, TimerJobsAbortRelocksAndNoFrameWithoutShortAddress)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    for (unsigned c = 3; c <= 33; ++c) b.page().get_memory_bank(6)[c] = 0x01;
    b.bus->before = [&](size_t index) {
        if (index == 9) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing timer jobs"), DALIOperationAborted);
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    EXPECT_EQ(b.twin(6)[2], 0xFF);

    b.bus->sent.clear();
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_write, "Writing timer jobs"), io_not_supported);
    EXPECT_EQ(b.run(io, io_write, "Writing astro data"), io_not_supported);
    EXPECT_EQ(b.run(io, io_read, "Reading schedules"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

void fill_astro(DALI2MemoryBank& common, const clock_schedule_layout& layout)
{
    const uint8_t n = common.bank_number();
    common.set_u32_at({n, 12, 4}, 47'000'000);
    common.set_u32_at({n, 16, 4}, 8'000'000);
    for (unsigned c = 32; c <= 105; ++c) common[c] = static_cast<uint8_t>(c * 7);
    common.put_u16_le(20, astro_table_checksum(common, layout));
}

TEST(ClockAstroData, TableOnlyWhenItsChecksumChanged)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    const clock_schedule_layout& layout = *find_clock_schedule_layout(461);
    fill_astro(b.page().get_memory_bank(5), layout);
    b.settings().get_memory_bank(5) = b.page().get_memory_bank(5);

    // (The bank layer sends a list in cell order.)
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.written_in(5), (cells{12, 13, 14, 15, 16, 17, 18, 19, 22, 23}));
    // The new system state is the device's and the settings' alike.
    const uint16_t state = b.page().get_memory_bank(5).get_u16_le({5, 22, 2}, 0);
    EXPECT_EQ(b.twin(5).get_u16_le({5, 22, 2}, 0), state);
    EXPECT_EQ(b.page().get_parameter(clock_system_state_parameter), state & 0xFF);
    EXPECT_EQ(b.page().get_parameter(clock_system_state_parameter + 1), state >> 8);

    // Another checksum on the device's side: the table goes with it.
    b.settings().get_memory_bank(5)[20] = 0x00;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    cells expected = cell_range(12, 23);
    for (int c = 32; c <= 105; ++c) expected.push_back(c);
    EXPECT_EQ(b.written_in(5), expected);
    EXPECT_EQ(b.twin(5)[105], static_cast<uint8_t>(105 * 7));

    // No coordinates: only the system state.
    b.page().get_memory_bank(5).set_u32_at({5, 12, 4}, 0xFFFFFFFF);
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.written_in(5), (cells{22, 23}));
}

TEST(ClockAstroData, UnknownDeviceTableIsWritten)
{
    // A device prepared offline: its settings never read the common bank.
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    fill_astro(b.page().get_memory_bank(5), *find_clock_schedule_layout(461));
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.written_in(5).size(), 2u + 8u + 2u + 74u);
    EXPECT_EQ(b.twin(5)[32], static_cast<uint8_t>(32 * 7));
}

TEST(ClockAstroData, SequencerAddsItsTwoCells)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    const clock_schedule_layout& layout = *find_clock_schedule_layout(474);
    DALI2MemoryBank& common = b.page().get_memory_bank(8);
    fill_astro(common, layout);
    common[106] = 0x16;
    common[107] = 0x17;
    b.settings().get_memory_bank(8) = common;
    // A change in the polar-period records is not in the sequencer's checksum.
    b.settings().get_memory_bank(8)[90] = 0x00;
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    EXPECT_EQ(b.written_in(8), (cells{12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 106, 107}));
    EXPECT_EQ(b.twin(8)[107], 0x17);
    EXPECT_EQ(b.twin(8)[2], 0xFF);
}

}  // namespace
