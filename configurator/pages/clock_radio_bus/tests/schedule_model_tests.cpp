// The schedule entry model of the two time switches: address encodings,
// coordinates, checksum, texts, the parameter split and the macro allocator.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/clock_radio_bus/clocks/macro_store.h"
#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"
#include "configurator/pages/framework/page_base.h"

namespace {

TEST(ScheduleModel, AddressBytesBothWays)
{
    const struct {
        destination_row_value d;
        std::optional<uint8_t> byte;
    } encode[] = {{{5, 2}, 0x8B}, {{63, 3}, 0x7F}, {{0, 3}, 0x01}, {{0, 1}, 0xFF}, {{4, 0}, 0x00},
                  // A short address that names no device has no address byte (never broadcast).
                  {{70, 3}, std::nullopt}, {{64, 3}, std::nullopt}, {{-1, 3}, std::nullopt}};
    for (const auto& c : encode) EXPECT_EQ(destination_to_address_byte(c.d), c.byte) << c.d.number << "/" << c.d.kind;
    const struct {
        uint8_t byte;
        destination_row_value d;
    } decode[] = {{0x8B, {5, 2}}, {0x7F, {63, 3}}, {0xA1, {0, 0}}, {0x00, {0, 0}}, {0xFE, {0, 1}}, {0x9F, {15, 2}}};
    for (const auto& c : decode) EXPECT_EQ(address_byte_to_destination(c.byte), c.d) << int(c.byte);
}

// The entry's address byte is cell 3; an entry without it reads 0 (none).
TEST(ScheduleModel, EntryAddressByte)
{
    DALI2MemoryBank entry(10);
    uint8_t out[1] = {0x55};
    get_entry_address_bytes(entry, out);
    EXPECT_EQ(out[0], 0x00);
    entry[3] = 0x8B;
    get_entry_address_bytes(entry, out);
    EXPECT_EQ(out[0], 0x8B);
    EXPECT_EQ(address_byte_to_destination(out[0]), (destination_row_value{5, 2}));
}

TEST(ScheduleModel, CoordinatesAndChecksum)
{
    DALI2MemoryBank common(5);
    set_latitude(common, 47.5);
    EXPECT_EQ((std::vector<int>{common[12].value(), common[13].value(), common[14].value(), common[15].value()}),
              (std::vector<int>{0x02, 0xD4, 0xCA, 0xE0}));
    // Toward zero, and a product a rounding error off a whole number is that number.
    const struct {
        double degrees;
        int32_t stored;
    } micro[] = {{-0.0000005, 0}, {16.37, 16370000}, {-33.8688, -33868800}, {-1.9999999, -1999999}, {0.0000019, 1}};
    for (const auto& c : micro) {
        set_longitude(common, c.degrees);
        EXPECT_EQ(int32_t(common.get_u32({5, 16, 4}, 1)), c.stored) << c.degrees;
    }
    EXPECT_EQ(astro_checksum({0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}), 0xF2DD);
    EXPECT_EQ(astro_checksum(std::vector<uint8_t>(48, 0xFF)), 0xFFFF);
}

TEST(ScheduleModel, ListTexts)
{
    EXPECT_EQ(join_numbers_text(list_set_bits(0x7FFF, 0, 31, 1)), L"1, 2, 3, 4, 5, 6, 7, 8, 9, 10\u2026");
    EXPECT_EQ(join_numbers_text({1, 2, 3}), L"1, 2, 3");
    EXPECT_EQ(format_day_list_text(0x7FFFFFFF), format_day_list_text(0));
    EXPECT_EQ(format_hour_list_text(0), L"");
    EXPECT_EQ(format_weekday_text(0x05), L"Mo, Mi");
    EXPECT_EQ(format_address_text(0xA5), L"");
    EXPECT_EQ(format_address_text(0x8B), L"G5");
    EXPECT_EQ(format_start_scene_text(18), L"S2");
    EXPECT_EQ(format_input_list_text(0x05), L"1, 3");
    EXPECT_EQ(format_schedule_command_text(254, 0x00).rfind(L"DAP ", 0), 0u);
    const std::wstring macro = page_text(1197, L"Makro: ");
    EXPECT_EQ(format_schedule_command_text(5, 0x20).rfind(macro, 0), 0u);
    EXPECT_GT(format_schedule_command_text(5, 0x20).size(), macro.size()) << "the kind's name follows";
    EXPECT_EQ(format_address_text(0xFD), page_text(1717, L"Alle(NA)"));
    // The mask as two words: bits 30..33 of high:low.
    EXPECT_EQ(list_set_bits(0xC0000000u, 0x3u, {30, 34}, 0), (std::vector<int>{30, 31, 32, 33}));
    EXPECT_EQ(list_set_bits_small(0x6u, 0, 0, 2, 1), (std::vector<int>{2})) << "bit 2 lies outside [0, 2)";
}

// A new sequencer entry: cells 3..35 FF 05 40 01 00 00 00 01 00 02 00 00 7F
// FF 0F FF FF FF 7F and fourteen zeros, each present.
TEST(ScheduleModel, SequencerScheduleBankDefaults)
{
    dali2_rtc_sequencer::ScheduleBank bank(9);
    bank.reset_to_defaults();
    const uint8_t head[] = {0xFF, 0x05, 0x40, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02,
                            0x00, 0x00, 0x7F, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F};
    for (unsigned c = 3; c <= 35; ++c)
        EXPECT_EQ(bank[c], optional_byte(c - 3 < sizeof head ? head[c - 3] : uint8_t(0))) << "cell " << c;
    EXPECT_FALSE(bank[36].has_value());
}

TEST(ScheduleModel, ParameterSplit)
{
    const auto split = [](int kind, size_t n, uint8_t flags = 0x20) {
        command_data c{5, flags, std::vector<uint8_t>(n, 1), kind};
        const auto [rest, head] = split_parameter_bytes(c);
        return std::pair{rest.size(), head.size()};
    };
    EXPECT_EQ(split(25, 12), (std::pair<size_t, size_t>{2, 10}));
    EXPECT_EQ(split(4, 5), (std::pair<size_t, size_t>{0, 5}));
    EXPECT_EQ(split(2, 3), (std::pair<size_t, size_t>{3, 0}));
    EXPECT_EQ(split(25, 12, 0x40), (std::pair<size_t, size_t>{0, 0}));
    EXPECT_TRUE(macro_code_uses_macro_space(5));
    EXPECT_TRUE(macro_code_uses_macro_space(10));
    EXPECT_FALSE(macro_code_uses_macro_space(6));
    EXPECT_FALSE(macro_code_uses_macro_space(8));
}

// An entry with a user-defined command list of `records` records at offset.
void put_list(BaseDALI2ControlDeviceSettings& s, const clock_traits& t, uint8_t bank, unsigned offset,
              unsigned records)
{
    DALI2MemoryBank& e = s.get_memory_bank(bank);
    e.cells[schedule_cell::status] = 0xC0;
    e.cells[schedule_cell::code] = 5;
    e.cells[schedule_cell::flags] = 0x20;
    set_entry_macro_offset(t, e, uint16_t(offset));
    macro_store store(t);
    store.load(s);
    for (unsigned i = 0; i < records * 5; ++i)
        store.cells[offset + i] = uint8_t(i % 5 == 0 && i / 5 == records - 1 ? 0x80 | bank : bank);
    store.store_to(s);
}

std::vector<uint8_t> list_of(unsigned records)
{
    std::vector<uint8_t> out(records * 5, 0x11);
    out[out.size() - 5] = 0x91;
    return out;
}

TEST(MacroStore, TimeSwitchFirstFitThenPacking)
{
    DALI2_PSRTC_DeviceSettings s;
    put_list(s, psrtc_clock, 6, 0, 20);    // A: cells 3..102
    put_list(s, psrtc_clock, 7, 100, 10);  // B: 103..152
    put_list(s, psrtc_clock, 8, 150, 8);   // C: 153..192
    s.get_memory_bank(7).cells[schedule_cell::flags] = 0x40;  // B deleted
    macro_store store(psrtc_clock);
    store.load(s);
    uint16_t offset = 0;
    std::map<uint8_t, uint16_t> moved;
    ASSERT_EQ(store.place(s, 9, list_of(9), offset, moved), macro_store::result::placed);
    EXPECT_EQ(offset, 100) << "cell 103";
    EXPECT_TRUE(moved.empty());

    store.load(s);
    ASSERT_EQ(store.place(s, 9, list_of(14), offset, moved), macro_store::result::placed);
    EXPECT_EQ(offset, 140) << "cell 143, after A and C packed";
    EXPECT_EQ(moved, (std::map<uint8_t, uint16_t>{{6, 0}, {8, 100}}));
    EXPECT_EQ(store.get_entry_bytes(100, 5).size(), 40u) << "C's bytes moved with it";

    store.load(s);
    const std::vector<optional_byte> before = store.cells;
    EXPECT_EQ(store.place(s, 9, list_of(24), offset, moved), macro_store::result::too_big) << "112 cells free";
    EXPECT_EQ(store.cells, before);
    EXPECT_EQ(store.place(s, 9, {}, offset, moved), macro_store::result::placed);
    EXPECT_EQ(offset, 0);
}

TEST(MacroStore, SequencerSpaceAndOverlap)
{
    DALI2_RTCSeq_DeviceSettings s;
    put_list(s, rtcseq_clock, 9, 0, 80);
    put_list(s, rtcseq_clock, 10, 500, 80);
    EXPECT_EQ((s.find_bank(4)[3 + (500 - 252)]).value(), 10) << "index 500 is bank 4, cell 251";
    macro_store store(rtcseq_clock);
    store.load(s);
    uint16_t offset = 0;
    std::map<uint8_t, uint16_t> moved;
    ASSERT_EQ(store.place(s, 11, list_of(30), offset, moved), macro_store::result::placed);
    EXPECT_EQ(offset, 800);
    EXPECT_EQ(moved, (std::map<uint8_t, uint16_t>{{9, 0}, {10, 400}}));

    store.load(s);
    EXPECT_EQ(store.place(s, 11, list_of(50), offset, moved), macro_store::result::too_big);

    put_list(s, rtcseq_clock, 12, 600, 2);  // inside the second list
    store.load(s);
    EXPECT_EQ(store.place(s, 11, list_of(1), offset, moved), macro_store::result::overlapping);
}

// Another entry whose fixed range (code 2: three cells) starts at index 1006
// runs past index 1007: placing a new entry must fail rather than pack the
// two cells that exist and so cut that entry's data short.
TEST(MacroStore, AnEntryRunningPastTheLastCellFailsThePlacement)
{
    DALI2_RTCSeq_DeviceSettings s;
    DALI2MemoryBank& e = s.get_memory_bank(10);
    e.cells[schedule_cell::status] = 0xC0;
    e.cells[schedule_cell::code] = 2;
    e.cells[schedule_cell::flags] = 0x20;
    set_entry_macro_offset(rtcseq_clock, e, 1006);
    s.get_memory_bank(6).cells[253] = 0x21;  // index 1006
    s.get_memory_bank(6).cells[254] = 0x22;  // index 1007
    put_list(s, rtcseq_clock, 9, 0, 200);    // indices 0..999
    macro_store store(rtcseq_clock);
    store.load(s);
    EXPECT_TRUE(store.get_entry_bytes(1006, 2).empty()) << "three bytes from index 1006 pass the space's end";
    const std::vector<optional_byte> before = store.cells;
    uint16_t offset = 0;
    std::map<uint8_t, uint16_t> moved;
    EXPECT_EQ(store.place(s, 11, list_of(1), offset, moved), macro_store::result::overlapping);
    EXPECT_EQ(store.cells, before);
    EXPECT_TRUE(moved.empty());

    set_entry_macro_offset(rtcseq_clock, s.get_memory_bank(10), 1005);  // 1005..1007 fits
    s.get_memory_bank(6).cells[252] = 0x20;
    s.get_memory_bank(9).cells[schedule_cell::flags] = 0;  // the list no longer uses the space
    store.load(s);
    EXPECT_EQ(store.place(s, 11, list_of(1), offset, moved), macro_store::result::placed);
}

// An entry's data in the time switch's macro bank (cells 3..254; data of
// the entry at offset k start at cell k + 3), by the entry's command code:
// 1 and 10 two cells, 2 three, 3 thirty-three, 4 one, 5 a list of 5-cell
// records. A fixed range past cell 254 gives the cells that are there; an
// absent cell gives nothing.
TEST(MacroStore, TimeSwitchEntryDataNearTheEndOfTheBank)
{
    DALI2_PSRTC_DeviceSettings s;
    for (unsigned c = 3; c <= 254; ++c) s.get_memory_bank(3).cells[c] = uint8_t(c);
    macro_store store(psrtc_clock);
    store.load(s);
    std::vector<uint8_t> from_cell_230(25);
    for (unsigned i = 0; i < 25; ++i) from_cell_230[i] = uint8_t(230 + i);
    const struct {
        unsigned offset;
        uint8_t code;
        std::vector<uint8_t> expected;
    } rows[] = {
        {200, 1, {203, 204}},
        {251, 1, {254}},
        {251, 10, {254}},
        {250, 2, {253, 254}},
        {227, 3, from_cell_230},
        {251, 4, {254}},
        {252, 1, {}},
        {240, 6, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(store.get_entry_bytes(r.offset, r.code), r.expected) << "offset " << r.offset << ", code " << int(r.code);

    s.get_memory_bank(3).cells[240].reset();
    store.load(s);
    EXPECT_TRUE(store.get_entry_bytes(227, 3).empty()) << "one absent cell among those that fit";

    // Records of a list: a second record starting with 0x80 ends it (10
    // bytes); a last record on cells 250..254 is read whole.
    for (unsigned c = 3; c <= 254; ++c) s.get_memory_bank(3).cells[c] = 0x11;
    s.get_memory_bank(3).cells[15] = 0x80;
    s.get_memory_bank(3).cells[250] = 0x81;
    store.load(s);
    EXPECT_EQ(store.get_entry_bytes(7, 5).size(), 10u);
    EXPECT_EQ(store.get_entry_bytes(242, 5).size(), 10u) << "cells 245..254";
}

TEST(MacroStore, SequencerBytesByRangeAndIndex)
{
    DALI2_RTCSeq_DeviceSettings s;
    for (uint8_t bank = 3; bank <= 6; ++bank)
        for (unsigned c = 3; c <= 254; ++c) s.get_memory_bank(bank).cells[c] = uint8_t(bank * 16 + c % 16);
    macro_store store(rtcseq_clock);
    store.load(s);
    // Index 600 is bank 5 cell 99.
    EXPECT_EQ(store.get_bytes(600, 5), (std::vector<uint8_t>{5 * 16 + 99 % 16, 5 * 16 + 100 % 16, 5 * 16 + 101 % 16,
                                                         5 * 16 + 102 % 16, 5 * 16 + 103 % 16}));
    // Indices 1000..1007 are the last eight cells of the space; one more
    // passes its end.
    EXPECT_EQ(store.get_bytes(1000, 8).size(), 8u);
    EXPECT_TRUE(store.get_bytes(1001, 8).empty()) << "passes index 1007";
    EXPECT_EQ(store.cell(1007), optional_byte(uint8_t(6 * 16 + 254 % 16))) << "bank 6 cell 254";
    EXPECT_EQ(store.cell(252), optional_byte(uint8_t(4 * 16 + 3))) << "bank 4 cell 3";
    EXPECT_THROW((void)store.cell(1008), std::out_of_range);
}

// The sequencer's macro space over banks 3..6: index k is bank 3 + k / 252,
// cell 3 + k % 252. Built from the entries alone it holds only their bytes;
// its present runs become one location per bank touched; a space compared
// with an identical one keeps no cell.
TEST(MacroStore, SequencerSpaceFromEntriesLocationsAndChanges)
{
    DALI2_RTCSeq_DeviceSettings s;
    for (uint8_t bank = 3; bank <= 6; ++bank)
        for (unsigned c = 3; c <= 254; ++c) s.get_memory_bank(bank).cells[c] = uint8_t(c);
    // Entry 1 (bank 9): code 3 (dynamic scene, 33 bytes) at index 240, over
    // bank 3 cells 243..254 and bank 4 cells 3..23.
    DALI2MemoryBank& e = s.get_memory_bank(9);
    e.cells[schedule_cell::status] = 0xC0;
    e.cells[schedule_cell::code] = 3;
    e.cells[schedule_cell::flags] = 0x20;
    set_entry_macro_offset(rtcseq_clock, e, 240);

    const sequencer_macro_space whole(s, false);
    EXPECT_TRUE(whole.all_present(0, 1008));
    EXPECT_EQ(whole.cell(251), optional_byte(uint8_t(254))) << "bank 3 cell 254";
    EXPECT_EQ(whole.cell(252), optional_byte(uint8_t(3))) << "bank 4 cell 3";
    EXPECT_EQ(whole.cell(1007), optional_byte(uint8_t(254))) << "bank 6 cell 254";

    const sequencer_macro_space used(s, true);
    EXPECT_TRUE(used.all_present(240, 33));
    EXPECT_TRUE(used.all_absent(0, 240));
    EXPECT_TRUE(used.all_absent(273, 1008 - 273));
    EXPECT_TRUE(used.entry_data_complete(240, 3));
    const std::vector<bank_location> at = used.used_locations();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0].bank, 3);
    EXPECT_EQ(at[0].cell, 243);
    EXPECT_EQ(at[0].size, 12);
    EXPECT_EQ(at[1].bank, 4);
    EXPECT_EQ(at[1].cell, 3);
    EXPECT_EQ(at[1].size, 21);

    // An entry whose bytes are not all held: "invalid macro data".
    s.get_memory_bank(4).cells[10].reset();
    EXPECT_THROW(sequencer_macro_space(s, true), std::runtime_error);
    EXPECT_FALSE(s.macro_range_present(240, 33));
    EXPECT_TRUE(s.get_macro_bytes(240, 3).empty());

    sequencer_macro_space changed = whole;
    changed.clear_unchanged(whole);
    EXPECT_TRUE(changed.all_absent(0, 1008)) << "identical: no present cell";
    sequencer_macro_space one = whole;
    one.cells[600] = uint8_t(0xEE);
    one.clear_unchanged(whole);
    ASSERT_EQ(one.used_locations().size(), 1u);
    EXPECT_EQ(one.used_locations()[0].bank, 5);
    EXPECT_EQ(one.used_locations()[0].cell, 99);
    EXPECT_EQ(one.used_locations()[0].size, 1);
}

// A record list (code 5) at index 1000 whose first record does not end it:
// the next record would start beyond 1003, so the list is not complete; the
// settings give its one record.
TEST(MacroStore, SequencerListNearTheEndOfTheSpace)
{
    DALI2_RTCSeq_DeviceSettings s;
    for (unsigned c = 3; c <= 254; ++c) s.get_memory_bank(6).cells[c] = 0x11;
    const sequencer_macro_space space(s, false);
    EXPECT_FALSE(space.entry_data_complete(1000, 5));
    s.get_memory_bank(6).cells[3 + 1000 - 756] = 0x91;
    const sequencer_macro_space ended(s, false);
    EXPECT_TRUE(ended.entry_data_complete(1000, 5));
    EXPECT_TRUE(ended.entry_data_complete(990, 5)) << "records 990, 995 and the last at 1000";
    EXPECT_TRUE(s.macro_range_present(1000, 8));
    EXPECT_FALSE(s.macro_range_present(1001, 8)) << "passes 1008";
    EXPECT_EQ(s.get_macro_bytes(1000, 5).size(), 5u);
    EXPECT_EQ(s.get_macro_bytes(990, 5).size(), 15u);
    EXPECT_TRUE(s.get_macro_bytes(1004, 5).empty()) << "a list starting beyond 1003";
    EXPECT_EQ(s.get_macro_bytes(1000, 10).size(), 2u) << "code 10: two bytes";
    EXPECT_TRUE(s.get_macro_bytes(1000, 9).empty()) << "code 9 keeps no bytes in the space";
    EXPECT_TRUE(s.get_macro_bytes(1007, 10).empty()) << "two bytes from 1007 pass the end";
    EXPECT_EQ(get_rtcseq_settings(*std::make_shared<CDALIDevice>()), nullptr);

    // Built from the entries: a list whose start lies beyond 1003 holds no
    // record, so it takes nothing and the other entries' bytes are taken.
    DALI2MemoryBank& list = s.get_memory_bank(9);
    list.cells[schedule_cell::status] = 0xC0;
    list.cells[schedule_cell::code] = 5;
    list.cells[schedule_cell::flags] = 0x20;
    set_entry_macro_offset(rtcseq_clock, list, 1005);
    DALI2MemoryBank& pair = s.get_memory_bank(10);
    pair.cells[schedule_cell::status] = 0xC0;
    pair.cells[schedule_cell::code] = 10;  // delayed switch-off: two bytes
    pair.cells[schedule_cell::flags] = 0x20;
    set_entry_macro_offset(rtcseq_clock, pair, 800);
    std::optional<sequencer_macro_space> used;
    ASSERT_NO_THROW(used.emplace(s, true));
    EXPECT_TRUE(used->all_present(800, 2)) << "bank 6 cells 47..48";
    EXPECT_TRUE(used->all_absent(1003, 5));
    EXPECT_TRUE(used->all_absent(0, 800));
}

// The power-supply clock's settings answer for their own schedule banks
// 6..37: entries in use are those with cell 14 bit 6 (bit 7 alone does not
// count); a time type 1..4 is a time by the sun; macro data needs cell 5
// bit 5 and a code with parameter bytes (a fixed length or a record list).
TEST(ScheduleQueries, TheTimeSwitchSettingsAnswerForTheirOwnBanks)
{
    DALI2_PSRTC_DeviceSettings s;
    EXPECT_EQ(s.count_used_schedules(), 0);
    EXPECT_FALSE(s.uses_astro_time());
    EXPECT_FALSE(s.uses_macros());
    s.get_memory_bank(6).cells[14] = 0x80;
    s.get_memory_bank(20).cells[14] = 0x40;
    s.get_memory_bank(37).cells[14] = 0x40;
    s.get_memory_bank(38).cells[14] = 0x40;  // beyond the last schedule bank
    EXPECT_EQ(s.count_used_schedules(), 2);
    EXPECT_FALSE(s.uses_astro_time());
    s.get_memory_bank(20).cells[14] = 0x43;  // in use, time type 3
    EXPECT_TRUE(s.uses_astro_time());
    s.get_memory_bank(20).cells[14] = 0x45;  // time type 5: none of the four
    EXPECT_FALSE(s.uses_astro_time());

    struct row {
        uint8_t flags, code;
        bool macros;
    };
    for (const row r : {row{0x20, 9, false}, row{0x20, 10, true}, row{0x20, 5, true}, row{0x00, 10, false}}) {
        SCOPED_TRACE(int(r.code));
        DALI2_PSRTC_DeviceSettings m;
        m.get_memory_bank(9).cells[5] = r.flags;
        m.get_memory_bank(9).cells[4] = r.code;
        EXPECT_EQ(m.uses_macros(), r.macros);
    }

    EXPECT_TRUE(s.system_state_differs());
    s.get_memory_bank(4);
    const uint16_t token = s.renew_system_state();
    EXPECT_FALSE(s.system_state_differs());
    EXPECT_EQ(s.find_bank(5).get_u16_le({5, 22, 2}, 0), token);

    CDALIDevice clock, sequencer, bare;
    clock.settings = std::make_shared<DALI2_PSRTC_DeviceSettings>();
    sequencer.settings = std::make_shared<DALI2_RTCSeq_DeviceSettings>();
    EXPECT_EQ(get_psrtc_settings(clock), clock.settings.get());
    EXPECT_EQ(get_psrtc_settings(sequencer), nullptr);
    EXPECT_EQ(get_psrtc_settings(bare), nullptr);
}

// The sequencer's settings answer the same over their schedule banks 9..40,
// with the token in date-time bank 7 and common bank 8 (cells 22..23).
TEST(ScheduleQueries, TheSequencerSettingsAnswerForTheirOwnBanks)
{
    DALI2_RTCSeq_DeviceSettings s;
    EXPECT_EQ(s.count_used_schedules(), 0);
    EXPECT_FALSE(s.uses_astro_time());
    EXPECT_FALSE(s.uses_macros());
    s.get_memory_bank(8).cells[14] = 0x40;   // the common bank, not an entry
    s.get_memory_bank(9).cells[14] = 0x80;   // enabled, not in use
    s.get_memory_bank(10).cells[14] = 0x40;
    s.get_memory_bank(40).cells[14] = 0x40;
    s.get_memory_bank(41).cells[14] = 0x40;  // beyond the last schedule bank
    EXPECT_EQ(s.count_used_schedules(), 2);
    EXPECT_FALSE(s.uses_astro_time());
    s.get_memory_bank(40).cells[14] = 0x41;  // in use, time type 1
    EXPECT_TRUE(s.uses_astro_time());

    struct row {
        uint8_t flags, code;
        bool macros;
    };
    for (const row r : {row{0x20, 9, false}, row{0x20, 10, true}, row{0x20, 5, true}, row{0x00, 10, false}}) {
        SCOPED_TRACE(int(r.code));
        DALI2_RTCSeq_DeviceSettings m;
        m.get_memory_bank(12).cells[5] = r.flags;
        m.get_memory_bank(12).cells[4] = r.code;
        EXPECT_EQ(m.uses_macros(), r.macros);
    }

    EXPECT_TRUE(s.system_state_differs());
    s.get_memory_bank(7);
    const uint16_t token = s.renew_system_state();
    EXPECT_FALSE(s.system_state_differs());
    EXPECT_EQ(s.find_bank(8).get_u16_le({8, 22, 2}, 0), token);
}

TEST(ScheduleQueries, CountAstroFreeAndToken)
{
    DALI2_PSRTC_DeviceSettings s;
    s.get_memory_bank(6).cells[14] = 0xC1;  // in use, after sunrise
    s.get_memory_bank(7).cells[14] = 0x80;  // enabled, not in use
    EXPECT_EQ(count_used_schedules(psrtc_clock, s), 1);
    EXPECT_TRUE(uses_astro_time(psrtc_clock, s));
    EXPECT_EQ(first_free_schedule(psrtc_clock, s), uint8_t(8)) << "the enabled entry is not free";
    EXPECT_TRUE(system_state_differs(psrtc_clock, s));
    s.get_memory_bank(4);
    const uint16_t token = renew_system_state(psrtc_clock, s);
    EXPECT_FALSE(system_state_differs(psrtc_clock, s));
    EXPECT_EQ(s.find_bank(5).get_u16_le({5, 22, 2}, 0), token);
    EXPECT_EQ(s.get_parameter_u16(39), token);
    // The token read back: absent cells and cells past the array read as 0.
    s.clear_parameter(40);
    EXPECT_EQ(s.get_parameter_u16(39), token & 0xFF);
    EXPECT_TRUE(system_state_differs(psrtc_clock, s));
    s.set_parameter(999, 0x5A);
    EXPECT_EQ(s.get_parameter_u16(999), 0x5A);
    EXPECT_EQ(s.get_parameter_u16(1000), 0);
}

}  // namespace

// The same reading straight from a bank image of the time switch's macro
// bank: kind 1 two cells from offset + 3, kind 3 thirty-three, kind 5
// records to the one whose first cell has bit 7 set, kinds 6 and 7 none,
// an unknown kind none; one absent cell gives nothing.
TEST(MacroStore, ScheduleEntryDataOfABankImage)
{
    DALI2MemoryBank bank(3);
    for (unsigned c = 3; c <= 254; ++c) bank.cells[c] = uint8_t(c);
    EXPECT_EQ(read_schedule_entry_data(bank, 200, 1), (std::vector<uint8_t>{203, 204}));
    EXPECT_EQ(read_schedule_entry_data(bank, 100, 2), (std::vector<uint8_t>{103, 104, 105}));
    EXPECT_EQ(read_schedule_entry_data(bank, 0, 3).size(), 33u);
    EXPECT_EQ(read_schedule_entry_data(bank, 9, 4), (std::vector<uint8_t>{12}));
    EXPECT_EQ(read_schedule_entry_data(bank, 9, 10), (std::vector<uint8_t>{12, 13}));
    for (uint8_t kind : {uint8_t(6), uint8_t(7), uint8_t(9), uint8_t(0)}) {
        EXPECT_TRUE(read_schedule_entry_data(bank, 9, kind).empty()) << int(kind);
        EXPECT_FALSE(has_schedule_entry_data(bank, 9, kind)) << int(kind);
    }
    EXPECT_TRUE(has_schedule_entry_data(bank, 0, 3));
    bank.cells[20].reset();
    EXPECT_TRUE(read_schedule_entry_data(bank, 0, 3).empty()) << "one of the 33 cells absent";
    EXPECT_FALSE(has_schedule_entry_data(bank, 0, 3));

    for (unsigned c = 3; c <= 254; ++c) bank.cells[c] = 0x11;
    bank.cells[15] = 0x80;  // the second record of the list at offset 7 (cells 10..14, 15..19)
    EXPECT_EQ(read_schedule_entry_data(bank, 7, 5).size(), 10u);
    bank.cells[17].reset();
    EXPECT_TRUE(read_schedule_entry_data(bank, 7, 5).empty()) << "a record with an absent cell";
}

// The commands the schedule entry editor offers, in this order: direct arc
// power (999), commands 0..8, 10, 16..31, then the entry kinds 2 (980),
// 3 (981, options 7) and 5 (1002, value 33).
TEST(ScheduleModel, PsrtcCommandOptions)
{
    const std::vector<command_choice> d = get_psrtc_command_options();
    ASSERT_EQ(d.size(), 30u);
    EXPECT_EQ(schedule_command_descriptors().size(), d.size());
    std::vector<int> commands;
    for (size_t i = 0; i < 27; ++i) {
        ASSERT_TRUE(d[i].dali_command) << i;
        commands.push_back(*d[i].dali_command);
    }
    EXPECT_EQ(commands, (std::vector<int>{999, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 27, 28, 29, 30, 31}));
    ASSERT_TRUE(d[27].special && d[28].special && d[29].special);
    EXPECT_EQ(d[27].special->text_id, 980);
    EXPECT_EQ(d[27].special->code, 2);
    EXPECT_EQ(d[28].special->text_id, 981);
    EXPECT_EQ(d[28].special->code, 3);
    EXPECT_EQ(d[28].special->flags, 7u) << "option mask";
    EXPECT_EQ(d[29].special->text_id, 1002);
    EXPECT_EQ(d[29].special->code, 5);
}
