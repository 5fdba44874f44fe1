// The time switches' schedules, timer jobs and astro data on their twins.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/firmware/firmware_package.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/tests/twin_bench.h"
#include "configurator/settings/cell_image_xml.h"
#include "platform/archive/archive.h"

namespace {

using cells = std::vector<int>;
using psrtc_bench = twin_bench<DALI2_PSRTC_DeviceSettings>;
using rtcseq_bench = twin_bench<DALI2_RTCSeq_DeviceSettings>;

// Three format helpers are checked without a bench: macro code to data length, macro address to
// bank cells, and the 16-bit sum over the astro table.
TEST(ClockFormats, MacroLengthsChunksAndChecksum)
{
    // The negative lengths are markers. -1 belongs to code 5, whose data is a record list and has
    // to be walked to find its end; -2 stands for codes without a length. Codes 6 and 7 are known
    // but carry no data, hence 0.
    const struct {
        uint8_t code;
        int length;
    } lengths[] = {{0, -2}, {1, 2}, {2, 3}, {3, 33}, {4, 1}, {5, -1}, {6, 0}, {7, 0},
                   {8, -2}, {9, -2}, {10, 2}, {11, -2}, {255, -2}};
    for (const auto& c : lengths) EXPECT_EQ(rtc_macro_data_size(c.code), c.length) << int(c.code);

    // Each bank holds 252 macro bytes in cells 3..254, so address 250 is cell 253 of bank 3. Two
    // bytes fit there, and the other seven start at cell 3 of bank 4. Unused chunks have size 0.
    const auto chunks = macro_address_to_bank_chunks(250, 9);
    EXPECT_EQ(chunks[0], (bank_location{3, 253, 2}));
    EXPECT_EQ(chunks[1], (bank_location{4, 3, 7}));
    EXPECT_EQ(chunks[2].size, 0);
    // 1000 + 9 runs past the space's 1008 bytes. The whole range is refused rather than clipped,
    // so no chunk names a real bank.
    for (const bank_location& c : macro_address_to_bank_chunks(1000, 9)) EXPECT_EQ(c, (bank_location{0xFF, 0xFF, 0}));
    // The last record of the space: 1003..1007 is cells 250..254 of bank 6.
    EXPECT_EQ(macro_address_to_bank_chunks(1003, 5)[0], (bank_location{6, 250, 5}));
    EXPECT_EQ(macro_address_to_bank_chunks(1003, 5)[1].size, 0);
    // One address further on, the record would need byte 1008, which is just outside the space.
    EXPECT_EQ(macro_address_to_bank_chunks(1004, 5)[0].size, 0);
    // The whole space is 4 * 252 = 1008 bytes, so the fourth chunk fills bank 6 from cell 3 to
    // cell 254.
    const auto whole = macro_address_to_bank_chunks(0, 1008);
    EXPECT_EQ(whole[3], (bank_location{6, 3, 252}));

    const clock_schedule_layout& psrtc = *find_clock_schedule_layout(461);
    const clock_schedule_layout& rtcseq = *find_clock_schedule_layout(474);
    DALI2MemoryBank common(5);
    // 74 cells make 37 words of 0xFFFF. Each carry out of 16 bits is added back in, so the sum
    // stays 0xFFFF; a plain 16-bit sum would drift away from it.
    common.fill_location({5, 32, 74}, 0xFF);
    EXPECT_EQ(astro_table_checksum(common, psrtc), 0xFFFF);
    common.fill_location({5, 32, 74}, 0x00);
    EXPECT_EQ(astro_table_checksum(common, psrtc), 0x0000);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Words are taken low byte first and an odd last byte counts as a low byte: 0x6261 + 0x0063 =
    // 0x62C4.
    EXPECT_EQ(ones_complement_sum16(abc, 3), 0x62C4);
    // The sequencer's checksum ignores the polar-period records.
    common[90] = 0x12;
    // Cell 90 lies past the sequencer's last summed cell, 79, but inside the time switch's span,
    // which ends at 105. The same bank therefore gives two different results.
    EXPECT_EQ(astro_table_checksum(common, rtcseq), 0x0000);
    EXPECT_NE(astro_table_checksum(common, psrtc), 0x0000);
}

// A new system-state token goes little-endian into common cells 22..23 and
// low byte, high byte into parameter cells 39 and 40; the settings then
// count as current. Without the parameter cells they never do.
TEST(ClockFormats, RenewedTokenSitsInTheCommonBankAndTheParameters)
{
    for (int32_t product : {461, 474}) {
        SCOPED_TRACE(product);
        const clock_schedule_layout& l = *find_clock_schedule_layout(product);
        DALI2_PSRTC_DeviceSettings psrtc;
        DALI2_RTCSeq_DeviceSettings rtcseq;
        // Both settings types are reached through their common base, so one body serves both
        // products; the casts give the two branches of the conditional the same type.
        BaseDALI2ControlDeviceSettings& s = product == 461 ? static_cast<BaseDALI2ControlDeviceSettings&>(psrtc)
                                                           : static_cast<BaseDALI2ControlDeviceSettings&>(rtcseq);
        // The call is made for its side effect. The date-time bank has to be present, even with no
        // cell held, or the settings could not count as current at the end.
        s.get_memory_bank(l.datetime_bank);
        s.get_memory_bank(l.common_bank)[22] = uint8_t{0x34};
        s.get_memory_bank(l.common_bank)[23] = uint8_t{0x12};
        EXPECT_FALSE(clock_system_state_current(s, l)) << "parameter cells 39/40 absent";
        // Cells 22 and 23 still hold 0x1234 here. The returned token is what both places must hold
        // afterwards, so the checks below compare against it and not against a fixed number.
        const uint16_t token = renew_clock_system_state(s, l);
        const DALI2MemoryBank& common = s.find_bank(l.common_bank);
        ASSERT_TRUE(common.has_values(22, 2));
        EXPECT_EQ(common[22].value(), token & 0xFF);
        EXPECT_EQ(common[23].value(), token >> 8);
        ASSERT_TRUE(s.has_parameters(39, 2));
        EXPECT_EQ(s.get_parameter_u16(39), token);
        EXPECT_TRUE(clock_system_state_current(s, l));
    }
}

// The ends of the span each clock's checksum covers: the time switch sums
// cells 32..105 (month and polar-period records), the sequencer 32..79; the
// cells around them (the checksum itself, the token, 106) are outside.
TEST(ClockSchedules, TheAstroChecksumCoversTheClocksOwnSpan)
{
    // First and last are inclusive: 74 cells for product 461 and 48 for product 474.
    const struct {
        int32_t product;
        uint8_t bank;
        unsigned first, last;
    } clocks[] = {{461, 5, 32, 105}, {474, 8, 32, 79}};
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.product);
        const clock_schedule_layout* layout = find_clock_schedule_layout(c.product);
        ASSERT_NE(layout, nullptr);
        // The list takes both sides of each edge: 31/32, 79/80 and 105/106. It also has the
        // checksum cells 20 and 21 and the token cells 22 and 23, which must not feed the sum.
        for (unsigned cell : {20u, 21u, 22u, 23u, 31u, 32u, 33u, 79u, 80u, 104u, 105u, 106u, 107u}) {
            DALI2MemoryBank common(c.bank);
            // Cells 20..107 are zeroed, so the single cell set next is the only thing that can
            // make the sum differ from 0.
            common.fill_location({c.bank, 20, 88}, 0x00);
            common[cell] = 0x01;
            const bool covered = cell >= c.first && cell <= c.last;
            // A single 1 adds 0x0001 or 0x0100 by the cell's place in its word.
            const uint16_t wanted = !covered ? 0x0000 : ((cell - 32) % 2 == 0 ? 0x0001 : 0x0100);
            EXPECT_EQ(astro_table_checksum(common, *layout), wanted) << "cell " << cell;
        }
    }
}

// Puts the same token on both sides of the comparison, so that the next read or write takes the
// incremental path. For 0x1234, common cell 22 and the first parameter cell get 0x34, and cell 23
// and the second parameter cell get 0x12.
void make_state_current(BaseDALI2ControlDeviceSettings& s, uint8_t datetime, uint8_t common, uint16_t state)
{
    // Writing a cell makes sure the date-time bank exists; without that bank the state never
    // counts as current, whatever the tokens say.
    s.get_memory_bank(datetime)[12] = 1;
    s.get_memory_bank(common).put_u16_le(22, state);
    s.set_parameter(clock_system_state_parameter, static_cast<uint8_t>(state));
    s.set_parameter(clock_system_state_parameter + 1, static_cast<uint8_t>(state >> 8));
}

// Runs the schedule read three times on one bench: with nothing held, with a matching system
// state, and with the option flag set. What was sent or stored tells how much each run fetched.
TEST(ClockSchedules, SequencerFullThenIncrementalRead)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    // The step names are also the keys by which the tests pick a single step to run, so a renamed
    // step breaks more than this comparison.
    const auto reads = b.names(io, io_read);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(reads.end() - 4, reads.end())),
              (std::vector<std::string>{"Reading settings", "Reading astro clock", "Reading schedules", "Reading RTC"}));

    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    // Banks 9..12 are the entries in use. Their 33 cells 3..35 are read and cell 36 is left alone.
    for (uint8_t n = 9; n <= 12; ++n) {
        EXPECT_TRUE(b.settings().get_memory_bank(n).has_values(3, 33)) << int(n);
        EXPECT_FALSE(b.settings().get_memory_bank(n)[36].has_value()) << int(n);
    }
    EXPECT_TRUE(b.settings().get_memory_bank(13)[14].has_value());
    EXPECT_FALSE(b.settings().get_memory_bank(13)[3].has_value());  // not in use: only its flags
    // The four dynamic scenes at macro addresses 0, 33, 66, 99.
    const DALI2MemoryBank& macros = b.settings().get_memory_bank(3);
    // Four scenes of 33 bytes are 132 bytes, cells 3..134. They end at address 131, well inside
    // bank 3, which is why bank 4 must not even be created.
    EXPECT_TRUE(macros.has_values(3, 132));
    EXPECT_FALSE(macros[135].has_value());
    EXPECT_EQ(macros[3], b.twin(3)[3]);
    EXPECT_FALSE(b.settings().has_memory_bank(4));

    // The system state agrees and every macro is held: only the flags of the
    // entries in use are read again.
    make_state_current(b.settings(), 7, 8, 0x1234);
    // Dropping the frames of the earlier run leaves only those of the next run to be examined.
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    // Frames starting with D24 C7 name a bank and a cell in hex, so D24 C7090E is bank 9, cell 14,
    // the flags cell. Collecting them shows which places a run visited without listing each read
    // that follows.
    std::vector<std::string> located;
    for (const auto& t : b.bus->texts())
        if (t.rfind("D24 C7", 0) == 0) located.push_back(t);
    EXPECT_EQ(located, (std::vector<std::string>{"D24 C7090E", "D24 C70A0E", "D24 C70B0E", "D24 C70C0E"}));

    // The page's full read reads everything again.
    io.option_flag = true;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    // A lower bound is enough here. The incremental run visits four cells, so more than 200 frames
    // can only come from reading the contents again.
    EXPECT_GT(b.bus->sent.size(), 200u);
}

// A sequencer entry in bank `bank` with macro data of that code at address a.
void put_macro_entry(BaseDALI2ControlDeviceSettings& s, uint8_t bank, uint8_t code, uint16_t a, bool flagged = true)
{
    // Cell 14 holds the entry's flags, cell 4 the macro code, bit 0x20 of cell 5 says that macro
    // data belongs to the entry, and cells 7 and 8 hold the address, low byte first. The bank's
    // other cells are not set here.
    DALI2MemoryBank& entry = s.get_memory_bank(bank);
    entry[14] = 0x40;
    entry[4] = code;
    entry[5] = flagged ? 0x20 : 0x00;
    entry.put_u16_le(7, a);
}
// Macro-space bytes from address a (bank 3 + a / 252, cell 3 + a % 252).
void put_macro_bytes(BaseDALI2ControlDeviceSettings& s, unsigned a, std::vector<uint8_t> bytes)
{
    // The place is worked out anew for each byte, so a run can cross from one bank to the next:
    // address 251 is cell 254 of bank 3 and address 252 is cell 3 of bank 4.
    for (uint8_t v : bytes) {
        s.get_memory_bank(static_cast<uint8_t>(3 + a / 252))[3 + a % 252] = v;
        ++a;
    }
}
// Builds five-byte records. Bit 0x80 in a record's first byte ends the list, and only the last
// record gets it, and only when asked: three terminated records start with 0x00, 0x00 and 0x80.
std::vector<uint8_t> records(int count, bool terminated)
{
    std::vector<uint8_t> out;
    for (int r = 0; r < count; ++r) {
        const bool last = terminated && r == count - 1;
        out.insert(out.end(), {static_cast<uint8_t>(last ? 0x80 : 0x00), 0x01, 0x02, 0x03, 0x04});
    }
    return out;
}

// Completeness is decided from the held cells alone, so no bench is needed: an entry and some
// macro bytes are put into fresh settings and the answer is compared.
TEST(ClockSchedules, SequencerMacrosCompleteWalksEveryRecordOfTheSpace)
{
    // With code 3 at address 250 the entry needs 250..282, that is cells 253..254 of bank 3 and
    // 3..33 of bank 4; 32 bytes leave 282 absent. At address 1000 the 33 bytes cannot fit into the
    // space, so holding the last eight does not make the entry complete.
    const struct {
        const char* name;
        uint8_t code;
        uint16_t address;
        std::vector<uint8_t> bytes;  // from the address
        // An entry without the flag, or with a code that has no length, needs no macro bytes and
        // so counts as complete with nothing held.
        bool flagged, complete;
    } cases[] = {
        {"fixed length over a bank boundary", 3, 250, std::vector<uint8_t>(33, 7), true, true},
        {"fixed length one byte short", 3, 250, std::vector<uint8_t>(32, 7), true, false},
        {"fixed length past the space's end", 3, 1000, std::vector<uint8_t>(8, 7), true, false},
        {"no macro flag", 3, 0, {}, false, true},
        {"code without a length", 8, 0, {}, true, true},
        {"record list ended by its third record", 5, 10, records(3, true), true, true},
        {"record list whose second record is missing", 5, 10, records(1, false), true, false},
        {"record list straddling banks 3 and 4", 5, 249, records(2, true), true, true},
        {"record list starting past the last record", 5, 1004, {}, true, true},
        {"unended record list reaching the space's end", 5, 998, records(2, false), true, true},
        {"unended record list short of the space's end", 5, 993, records(2, false), true, false},
    };
    // For record lists the walk stops at a record with 0x80 or where no whole record fits. From
    // 998 two records end at 1007, the last byte, so the list is complete without an end mark.
    // From 993 they end at 1002; 1003..1007 could still hold a record, and its absence makes the
    // list incomplete. At 1004 no record fits at all.
    for (const auto& c : cases) {
        DALI2_RTCSeq_DeviceSettings s;
        put_macro_entry(s, 9, c.code, c.address, c.flagged);
        put_macro_bytes(s, c.address, c.bytes);
        EXPECT_EQ(s.macros_complete(), c.complete) << c.name;
    }

    // One incomplete entry among complete ones is enough.
    DALI2_RTCSeq_DeviceSettings s;
    // Settings without any entry have nothing to miss, so they are complete.
    EXPECT_TRUE(s.macros_complete());
    put_macro_entry(s, 9, 3, 0);
    put_macro_bytes(s, 0, std::vector<uint8_t>(33, 1));
    // Bank 40 is the sequencer's last schedule, so the check has to go through to the end. The two
    // records at 500..509 cross from bank 4 into bank 5 and carry no end mark.
    put_macro_entry(s, 40, 5, 500);
    put_macro_bytes(s, 500, records(2, false));
    EXPECT_FALSE(s.macros_complete());
    // The third record, at 510, carries the end mark, so the walk can now stop there.
    put_macro_bytes(s, 510, records(1, true));
    EXPECT_TRUE(s.macros_complete());
}

TEST(ClockSchedules, SequencerIncrementalReadFetchesARecordListMissingItsLaterRecords)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    // Entry 5 (bank 13) runs a record list of three records from address 300
    // (bank 4, cells 51..65).
    DALI2MemoryBank& entry = b.twin(13);
    // The data goes into the twin, the device's side. Address 300 is 48 bytes into the second
    // macro bank, hence cell 51, and the three records take 51..55, 56..60 and 61..65.
    entry[14] = 0x40;
    entry[4] = 5;
    entry[5] = 0x20;
    entry.put_u16_le(7, 300);
    unsigned cell = 51;
    for (uint8_t v : records(3, true)) b.twin(4)[cell++] = v;
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    // This refers to the bench's own settings, so the checks after later runs see what those runs
    // stored.
    DALI2_RTCSeq_DeviceSettings& s = b.settings();
    ASSERT_TRUE(s.macros_complete());

    // The settings lost all but the first record: with the system state
    // current the macro space is read again all the same.
    make_state_current(s, 7, 8, 0x4321);
    // Addresses 305..314 are the second and third records, cells 56..65 of bank 4. The first
    // record stays and has no end mark, so only a walk along the list can notice the gap.
    for (unsigned a = 305; a < 315; ++a) s.get_memory_bank(static_cast<uint8_t>(3 + a / 252))[3 + a % 252].reset();
    ASSERT_FALSE(s.macros_complete());
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    EXPECT_TRUE(s.macros_complete());
    // Address 310 is cell 61, the first byte of the third record. It holds the end mark, so this
    // checks the value that stops the walk and not just that something was read.
    EXPECT_EQ(s.get_memory_bank(4)[3 + 310 % 252], b.twin(4)[3 + 310 % 252]);

    // Complete, the incremental read leaves the macro banks alone.
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    // The four prefixes are the macro banks 3..6. The flags of entries in use are still read, so
    // frames for other banks are allowed.
    for (const auto& t : b.bus->texts())
        for (const char* bank : {"D24 C703", "D24 C704", "D24 C705", "D24 C706"}) EXPECT_NE(t.rfind(bank, 0), 0u) << t;
}

// This clock has a single macro bank and a one-byte offset in cell 8 of the entry, where cell = 3
// + offset. The entries are placed so that their data meets the bank's last cell, 254, or ends
// before it.
TEST(ClockSchedules, PowerSupplyClockMacrosClippedAndUdfAtTheEnd)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    DALI2MemoryBank& scene = b.twin(6);
    scene[14] = 0x40;
    scene[4] = 3;  // 33 bytes from offset 250 + 3: clipped to 253..254
    scene[5] = 0x20;
    scene[8] = 250;
    // This entry is flagged with 0x80 in cell 14, where the others have 0x40; its macro data must
    // be fetched just the same.
    DALI2MemoryBank& udf = b.twin(7);
    udf[14] = 0x80;
    udf[4] = 5;
    udf[5] = 0x20;
    udf[8] = 247;  // from cell 250: one record, ending on the last cell
    DALI2MemoryBank& list = b.twin(8);
    list[14] = 0x40;
    list[4] = 5;
    list[5] = 0x20;
    list[8] = 20;  // from cell 23; the second record ends it
    DALI2MemoryBank& tail = b.twin(9);
    tail[14] = 0x40;
    tail[4] = 5;
    tail[5] = 0x20;
    tail[8] = 242;  // from cell 245; the second record, 250..254, ends it
    // The marks at 28 and 250 end the two lists at their second records. Cell 250 is also the only
    // record of the entry in bank 7, so that one ends at once.
    b.twin(3)[28] = 0x80;
    // A first byte without 0x80 keeps the walk going from 245 to the record at 250.
    b.twin(3)[245] = 0x01;
    b.twin(3)[250] = 0x80;
    b.twin(3)[253] = 0x53;

    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    const DALI2MemoryBank& macros = b.settings().get_memory_bank(3);
    EXPECT_EQ(macros[253], 0x53);
    EXPECT_TRUE(macros.has_values(245, 10)) << "both records of the list, the last one ending on cell 254";
    EXPECT_EQ(macros[250], 0x80);
    // Cells 244 and 33 lie just outside the lists. Their absence shows that only the parts entries
    // point at were read, not the whole bank.
    EXPECT_FALSE(macros[244].has_value());
    EXPECT_TRUE(macros.has_values(23, 10));
    EXPECT_FALSE(macros[33].has_value());
    // An entry of this clock has 31 cells, 3..33, against 33 for the sequencer.
    EXPECT_TRUE(b.settings().get_memory_bank(6).has_values(3, 31));

    // Without macros in use the macro bank is not touched.
    psrtc_bench plain("SimDALI2_PSRTC_Device", 461);
    ASSERT_EQ(plain.run(io, io_read, "Reading schedules"), io_success);
    EXPECT_FALSE(plain.settings().has_memory_bank(3));
    for (const auto& t : plain.bus->texts()) EXPECT_NE(t.rfind("D24 C703", 0), 0u) << t;
}

// A command list whose first record is held but not the rest is read again
// by the incremental read: the editor shows a list only when all of it is
// there.
TEST(ClockSchedules, PowerSupplyClockIncrementalReadFetchesARecordListMissingItsLaterRecords)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    DALI2MemoryBank& entry = b.twin(6);
    entry[14] = 0x40;
    entry[4] = 5;
    entry[5] = 0x20;
    entry[8] = 20;  // records from cell 23: 23..27, 28..32 (the end)
    // The first record has no end mark, so the list goes on to cell 28, where 0x80 ends it.
    b.twin(3)[23] = 0x01;
    b.twin(3)[28] = 0x80;
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    DALI2_PSRTC_DeviceSettings& s = b.settings();
    ASSERT_TRUE(s.get_memory_bank(3).has_values(23, 10));

    make_state_current(s, 4, 5, 0x4321);
    // Only the second record is dropped. Cell 23 is still held, so a check of the list's first
    // record alone would find nothing to fetch.
    for (uint8_t c = 28; c <= 32; ++c) s.get_memory_bank(3)[c].reset();
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    EXPECT_TRUE(s.get_memory_bank(3).has_values(23, 10));
    EXPECT_EQ(s.get_memory_bank(3)[28], 0x80);
}

// Covers what decides the extent of a timer job write: the differences when the system state is
// current, all held cells when a full write is pending or the state does not match, and nothing
// without settings of the right family to compare with.
TEST(ClockSchedules, TimerJobsPartialAndFull)
{
    rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
    DALI2_RTCSeq_IO io;
    const auto writes = b.names(io, io_write);
    EXPECT_EQ((std::vector<std::string>(writes.end() - 3, writes.end())),
              (std::vector<std::string>{"Writing settings", "Writing timer jobs", "Writing astro data"}));
    ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
    make_state_current(b.settings(), 7, 8, 0x4321);
    // The page starts as a copy of the device's settings, so the two cells changed next are the
    // only differences.
    b.page() = b.settings();
    b.page().get_memory_bank(9)[6] = 0x66;
    b.page().get_memory_bank(3)[5] = 0x55;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing timer jobs"), io_success);
    // The pairs are bank and cell in the order written: the schedule's cell first, then the macro
    // cell.
    EXPECT_EQ(b.written(), (std::vector<std::pair<int, int>>{{9, 6}, {3, 5}}));
    EXPECT_EQ(b.twin(9)[6], 0x66);
    EXPECT_EQ(b.twin(3)[5], 0x55);
    // Cell 2 is the bank's lock byte. 0xFF shows the bank locked again after the write, both for
    // the schedule bank and the macro bank.
    EXPECT_EQ(b.twin(9)[2], 0xFF);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    // A device marked for a full write gets everything held, state or not.
    b.device->full_write_pending = true;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing timer jobs"), io_success);
    EXPECT_EQ(b.written_in(9), cell_range(3, 35));
    EXPECT_EQ(b.written_in(3), cell_range(3, 134));
    // The mark is taken back so that the next case is driven by the system state alone.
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

// An entry whose macro bytes are not all held fails the sequencer's write
// before any frame: the device never gets an entry pointing at bytes that
// were not sent.
TEST(ClockSchedules, SequencerWriteRefusesEntriesWithMacroBytesMissing)
{
    const struct {
        const char* what;
        // The scene at address 33 covers 33..65, cells 36..68 of bank 3, so cell 40 falls inside
        // it.
        bool cell_40_of_bank_3;   // inside the dynamic scene at 33
        bool entry_at_300;        // entry 9: code 2 (three bytes) at 300
        bool bank_4_cells;        // bank 4 cells 51..53 (space 300..302)
        io_results_t expected;
    } rows[] = {
        {"every byte held", true, true, true, io_success},
        {"a cell of a dynamic scene absent", false, false, false, io_command_failed},
        {"the entry's bank missing", true, true, false, io_command_failed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets its own bench, so neither cells changed in the page nor data written to
        // the twin reach the next row.
        rtcseq_bench b("SimDALI2_RTC_Sequencer_Device", 474);
        DALI2_RTCSeq_IO io;
        ASSERT_EQ(b.run(io, io_read, "Reading schedules"), io_success);
        b.page() = b.settings();
        // With a full write pending the step takes in all the page holds and is not limited to
        // cells that differ.
        b.device->full_write_pending = true;
        if (!r.cell_40_of_bank_3) b.page().get_memory_bank(3)[40].reset();
        if (r.entry_at_300) {
            DALI2MemoryBank& entry = b.page().get_memory_bank(9);
            entry[4] = 2;
            // Only the macro flag is added; the cell's other bits stay as they were read, and an
            // absent cell counts as 0.
            entry[5] = static_cast<uint8_t>(entry[5].value_or(0) | 0x20);
            // 300 is 0x012C, so cell 7 gets 0x2C and cell 8 gets 0x01.
            entry[7] = 300 & 0xFF;
            entry[8] = 300 >> 8;
        }
        // Code 2 needs three bytes, addresses 300..302. In the last row they are left out, so bank
        // 4 is missing altogether.
        if (r.bank_4_cells)
            for (unsigned c = 51; c <= 53; ++c) b.page().get_memory_bank(4)[c] = static_cast<uint8_t>(c);
        b.bus->sent.clear();
        EXPECT_EQ(b.run(io, io_write, "Writing timer jobs"), r.expected);
        if (r.expected == io_success) {
            EXPECT_EQ(b.written_in(4), (cells{51, 52, 53}));
            EXPECT_EQ(b.twin(9)[7], 300 & 0xFF);
        } else {
            // The refusal has to come before the first write, so not even the cells that are
            // complete may have reached the twin.
            EXPECT_TRUE(b.written().empty());
        }
    }
}

TEST(ClockSchedules, TimerJobsAbortRelocksAndNoFrameWithoutShortAddress)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    for (unsigned c = 3; c <= 33; ++c) b.page().get_memory_bank(6)[c] = 0x01;
    // Raises the abort flag at index 9, part-way through the write of the 31 cells. The step then
    // ends with an exception, not with a result.
    b.bus->before = [&](size_t index) {
        if (index == 9) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing timer jobs"), DALIOperationAborted);
    // Both the flag and the hook have to go, or the runs further down would be aborted too.
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    // The lock byte must be back at 0xFF although the write was cut short; otherwise the bank
    // would stay open after an abort.
    EXPECT_EQ(b.twin(6)[2], 0xFF);

    b.bus->sent.clear();
    // 255 stands for a device without a short address. Each of the three steps has to report this
    // by its result before it sends anything.
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_write, "Writing timer jobs"), io_not_supported);
    EXPECT_EQ(b.run(io, io_write, "Writing astro data"), io_not_supported);
    EXPECT_EQ(b.run(io, io_read, "Reading schedules"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

// Fills a common bank with coordinates in cells 12..19, a table in cells 32..105 and the matching
// checksum in 20..21. The layout decides how much of the table the checksum covers.
void fill_astro(DALI2MemoryBank& common, const clock_schedule_layout& layout)
{
    const uint8_t n = common.bank_number();
    common.set_u32_at({n, 12, 4}, 47'000'000);
    common.set_u32_at({n, 16, 4}, 8'000'000);
    // The product is cut to a byte, so the cells differ along the table: cell 32 holds 224, and
    // cell 105 holds 735 - 512 = 223.
    for (unsigned c = 32; c <= 105; ++c) common[c] = static_cast<uint8_t>(c * 7);
    // This has to come after the table is filled, since it sums those cells.
    common.put_u16_le(20, astro_table_checksum(common, layout));
}

TEST(ClockAstroData, TableOnlyWhenItsChecksumChanged)
{
    psrtc_bench b("SimDALI2_PSRTC_Device", 461);
    DALI2_PSRTC_IO io;
    const clock_schedule_layout& layout = *find_clock_schedule_layout(461);
    fill_astro(b.page().get_memory_bank(5), layout);
    // Both sides now hold the same table and checksum, so the first write may leave the table out.
    b.settings().get_memory_bank(5) = b.page().get_memory_bank(5);

    // (The bank layer sends a list in cell order.)
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    // The coordinates and the new system state go out each time there are coordinates; cells 20
    // and 21 and the table are skipped because the checksums agree.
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
    // Cells 20 and 21 now fill the gap in 12..23. Cells 24..31 lie between the token and the table
    // and are not written.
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
    // Checksum, coordinates, system state and table: 86 cells. A checksum the settings do not hold
    // cannot match, so the table is sent.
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
    // Cells 106 and 107 exist for the sequencer only and lie outside its checksum.
    common[106] = 0x16;
    common[107] = 0x17;
    b.settings().get_memory_bank(8) = common;
    // A change in the polar-period records is not in the sequencer's checksum.
    b.settings().get_memory_bank(8)[90] = 0x00;
    ASSERT_EQ(b.run(io, io_write, "Writing astro data"), io_success);
    // Cells 106 and 107 go out even though the table is skipped; their being unsummed does not
    // hold them back.
    EXPECT_EQ(b.written_in(8), (cells{12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 106, 107}));
    EXPECT_EQ(b.twin(8)[107], 0x17);
    EXPECT_EQ(b.twin(8)[2], 0xFF);
}

}  // namespace

namespace {

// Every bank a read leaves: date-time and common bank cells, each schedule's flags.
template <class Settings>
Settings read_time_switch(uint8_t datetime, uint8_t common, uint8_t first, uint8_t last)
{
    Settings s;
    // These are the date-time cells this read leaves behind; the cases below remove 8 and 23 to
    // show that they are required.
    for (uint8_t c : {7, 8, 22, 23}) s.get_memory_bank(datetime)[c] = 0;
    s.get_memory_bank(common).put_u16_le(22, 0x1234);
    // Cell 14 is held with value 0, which means read and not in use. An absent cell would mean not
    // read at all.
    for (unsigned n = first; n <= last; ++n) s.get_memory_bank(static_cast<uint8_t>(n))[14] = 0;
    return s;
}

TEST(ClockSettings, ReadRequiredUntilEveryBankTheSwitchUsesIsKnown)
{
    auto ps = read_time_switch<DALI2_PSRTC_DeviceSettings>(4, 5, 6, 37);
    EXPECT_FALSE(ps.is_read_required());
    // One schedule out of 32 without its flags is enough to ask for a read.
    ps.get_memory_bank(20)[14].reset();
    EXPECT_TRUE(ps.is_read_required());

    // Each case spoils one thing in otherwise complete settings, so a failure names the exact
    // requirement. The lambdas capture nothing and can therefore be plain function pointers.
    const struct {
        const char* name;
        void (*spoil)(DALI2_RTCSeq_DeviceSettings&);
    } cases[] = {
        {"read-required flag", [](DALI2_RTCSeq_DeviceSettings& s) { s.read_required = true; }},
        {"date-time cell 8", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(7)[8].reset(); }},
        {"date-time cell 23", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(7)[23].reset(); }},
        {"system state cell 23", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(8)[23].reset(); }},
        {"last schedule's flags", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(40)[14].reset(); }},
        {"first schedule bank", [](DALI2_RTCSeq_DeviceSettings& s) { s.banks.erase(9); }},
        {"common bank", [](DALI2_RTCSeq_DeviceSettings& s) { s.banks.erase(8); }},
    };
    EXPECT_FALSE((read_time_switch<DALI2_RTCSeq_DeviceSettings>(7, 8, 9, 40).is_read_required()));
    for (const auto& c : cases) {
        // Built anew for each case, since the spoiling changes the settings.
        auto seq = read_time_switch<DALI2_RTCSeq_DeviceSettings>(7, 8, 9, 40);
        c.spoil(seq);
        EXPECT_TRUE(seq.is_read_required()) << c.name;
    }
}

TEST(ClockSettings, SystemStateIsCurrentOnlyWithBothTokensHeldAndEqual)
{
    const clock_schedule_layout& l = *find_clock_schedule_layout(474);
    const struct {
        const char* name;
        void (*change)(DALI2_RTCSeq_DeviceSettings&);
        bool current;
    } cases[] = {
        {"equal tokens", [](DALI2_RTCSeq_DeviceSettings&) {}, true},
        {"other device token", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(8)[23] = 0x99; }, false},
        {"no parameter token", [](DALI2_RTCSeq_DeviceSettings& s) { s.parameters.cells[40].reset(); }, false},
        {"no date-time bank", [](DALI2_RTCSeq_DeviceSettings& s) { s.banks.erase(7); }, false},
        {"no common bank", [](DALI2_RTCSeq_DeviceSettings& s) { s.banks.erase(8); }, false},
        {"device token half read", [](DALI2_RTCSeq_DeviceSettings& s) { s.get_memory_bank(8)[22].reset(); }, false},
    };
    for (const auto& c : cases) {
        DALI2_RTCSeq_DeviceSettings s;
        // 0xBEEF has two different bytes, so swapped halves would show. Changing cell 23 to 0x99
        // makes the device's token 0x99EF against 0xBEEF in the parameters.
        make_state_current(s, 7, 8, 0xBEEF);
        c.change(s);
        EXPECT_EQ(clock_system_state_current(s, l), c.current) << c.name;
    }
}

TEST(ClockSettings, RecordEndsWithItsVersionWordAndRefusesNewerOnes)
{
    auto written = read_time_switch<DALI2_PSRTC_DeviceSettings>(4, 5, 6, 37);
    platform::CArchive out;
    written.Serialize(out);
    platform::CArchive base_only;
    // The qualified call writes only the base class's part, which gives the length to compare
    // with.
    written.BaseDALI2ControlDeviceSettings::Serialize(base_only);
    ASSERT_EQ(out.buffer().size(), base_only.buffer().size() + 4);
    // The version word is 1 for this type, stored low byte first as the record's last four bytes.
    EXPECT_EQ((std::vector<uint8_t>(out.buffer().end() - 4, out.buffer().end())), (std::vector<uint8_t>{1, 0, 0, 0}));

    // The sequencer reads versions up to 3, and 4 is the first it refuses. The record is the base
    // part plus a chosen version word, so nothing but the version differs between the rounds.
    for (uint32_t version : {0u, 3u, 4u}) {
        platform::CArchive record;
        written.BaseDALI2ControlDeviceSettings::Serialize(record);
        record.write_u32(version);
        platform::CArchive in(record.buffer());
        DALI2_RTCSeq_DeviceSettings read;
        if (version > 3) {
            EXPECT_THROW(read.Serialize(in), platform::CUserException);
        } else {
            read.Serialize(in);
            // The record came from the other clock, whose common bank is 5, so the token is looked
            // up there and not in the sequencer's bank 8.
            EXPECT_EQ(read.find_bank(5).get_u16_le({5, 22, 2}, 0), 0x1234) << version;
        }
    }
}

TEST(ClockSettings, TimedJobsImportTakesTheSwitchsBanksOnly)
{
    using sections = std::vector<int32_t>;
    std::vector<int32_t> ids;
    // The list is held by value, so it outlives the temporary settings it came from.
    const std::vector<parameter_section> offered = DALI2_PSRTC_DeviceSettings().get_parameter_sections();
    for (const parameter_section& p : offered) ids.push_back(p.id);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0) << "no application controller section";
    // Order matters: the description section, 5, comes before the timed jobs, 15, and the checks
    // below address both from the end.
    EXPECT_EQ((sections(ids.end() - 2, ids.end())), (sections{5, 15}));
    EXPECT_EQ(offered.back().caption, L"Timed Jobs");
    // The description section is offered but not ticked unless the user asks for it.
    EXPECT_FALSE(offered[offered.size() - 2].default_state);

    // Every bank from the description bank to one past the sequencer's last
    // schedule, each with a mark of its own.
    DALI2_PSRTC_DeviceSettings source;
    // Cell 10 holds the bank's own number, so a bank found in the target can be told apart from
    // one that was there for another reason or came from the wrong place.
    for (uint8_t n = 2; n <= 41; ++n) source.get_memory_bank(n)[10] = n;
    const auto banks = [](int first, int last) {
        std::vector<int> out;
        for (int n = first; n <= last; ++n) out.push_back(n);
        return out;
    };
    // Timed jobs take the macro bank 3, the date-time and common banks 4 and 5, and the schedules
    // 6..37. Bank 2 goes in front because the banks are collected in rising order.
    std::vector<int> description_and_jobs = banks(3, 37);
    description_and_jobs.insert(description_and_jobs.begin(), 2);
    pugi::xml_document file;
    source.export_xml(file.append_child("device-settings"));
    const pugi::xml_node node = file.child("device-settings");

    const struct {
        const char* name;
        bool description, jobs;
        std::vector<int> taken;
    } cases[] = {
        {"timed jobs", false, true, banks(3, 37)},
        {"description", true, false, {2}},
        {"both", true, true, description_and_jobs},
    };
    for (const auto& c : cases) {
        DALI2_PSRTC_DeviceSettings target;
        std::vector<parameter_section> chosen = target.get_parameter_sections();
        // Sections other than 5 and 15 are switched off, so their defaults cannot bring in further
        // banks.
        for (parameter_section& p : chosen) p.selected = p.id == 5 ? c.description : p.id == 15 ? c.jobs : false;
        target.set_parameter_sections(chosen);
        ASSERT_TRUE(target.import_xml(node)) << c.name;
        std::vector<int> taken;
        // The scan goes on to bank 41, past the range of either clock, so a bank taken by mistake
        // would show up in the list.
        for (int n = 2; n <= 41; ++n)
            if (target.has_memory_bank(static_cast<uint8_t>(n)) && target.find_bank(static_cast<uint8_t>(n))[10] == n)
                taken.push_back(n);
        EXPECT_EQ(taken, c.taken) << c.name;
    }

    // The sequencer's timed jobs reach bank 40.
    DALI2_RTCSeq_DeviceSettings target;
    std::vector<parameter_section> chosen = target.get_parameter_sections();
    for (parameter_section& p : chosen) p.selected = p.id == 15;
    target.set_parameter_sections(chosen);
    // The same exported node is used, although it came from the other clock; which banks are taken
    // depends on the importing type.
    ASSERT_TRUE(target.import_xml(node));
    std::vector<int> taken;
    for (int n = 2; n <= 41; ++n)
        if (target.has_memory_bank(static_cast<uint8_t>(n)) && target.find_bank(static_cast<uint8_t>(n))[10] == n)
            taken.push_back(n);
    // For the sequencer the range is the macro banks 3..6, the date-time and common banks 7 and 8,
    // and the schedules 9..40. Banks 2 and 41 stay out.
    EXPECT_EQ(taken, banks(3, 40));
}

}  // namespace

