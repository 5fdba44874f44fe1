/*
 * Tests the typed views of memory banks, the editors that write changes back into settings, and
 * the periodic polling task. Most cases put raw bytes into a bank's optional cells and check what
 * the typed accessors make of them, or the other way round; an empty cell means not known and is
 * different from 0. The editor cases work on a copy and then look at the target bank, because the
 * merge happens on commit or when the editor goes out of scope. The task case runs a real thread,
 * so it polls against a deadline and depends on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/settings/dali2_control_settings.h"

using namespace std::chrono;

namespace {

// Reads the number from a default-constructed bank, which gives the type's own default and not one
// chosen by a caller.
template <class Bank>
uint8_t number_of()
{
    return Bank().bank_number();
}

}  // namespace

TEST(TypedBanks, DefaultNumbersAndTheirAccessors)
{
    EXPECT_EQ(number_of<DALI2LedDevsetBank>(), 2);
    EXPECT_EQ(number_of<DALI2_Radio_AppBank>(), 2);
    EXPECT_EQ(number_of<DT6Vor2EzirBank2>(), 2);
    EXPECT_EQ(number_of<DALI2_PSRTC_CommonBank>(), 5);
    EXPECT_EQ(number_of<dali2_rtc_sequencer::CommonBank>(), 8);
    EXPECT_EQ(number_of<DALIRTC_CommonBank>(), 6);
    EXPECT_EQ(number_of<DALI2_PSRTC_MacroBank>(), 3);
    EXPECT_EQ(number_of<DALI2_PSRTC_DatetimeBank>(), 4);
    EXPECT_EQ(number_of<DALI2_PSRTC_ScheduleBank>(), 6);
    EXPECT_EQ(number_of<dali2_rtc_sequencer::DatetimeBank>(), 7);
    EXPECT_EQ(number_of<DALIRTC_WorkBank>(), 3);

    DT6Vor2EzirBank2 curve;
    // Fills cells 3 to 65, one short of the 64-cell table. The last cell is then given 0, showing
    // that a stored 0 counts as present and an empty cell does not.
    for (unsigned c = 3; c < 66; ++c) curve.cells[c] = uint8_t(c);
    EXPECT_FALSE(curve.has_complete_table()) << "cell 66 missing";
    curve.cells[66] = 0;
    EXPECT_TRUE(curve.has_complete_table());

    DALIRTC_WorkBank work;
    // 0xFF stands for no bank number while cell 29 is empty, so callers must test for it before
    // using the result.
    EXPECT_EQ(work.get_common_bank_number(), 0xFF);
    work.cells[29] = 6;
    EXPECT_EQ(work.get_common_bank_number(), 6);
    EXPECT_EQ(work.get_location_bank(), 6);

    DALI2LedDevsetBank devset;
    EXPECT_EQ(devset.enabled_output_count(), 0u);
    // Each set bit is one enabled output: 0x0B is 1011 in binary, which makes three.
    devset.cells[5] = 0x0B;
    EXPECT_EQ(devset.enabled_output_count(), 3u);
}

TEST(TypedBanks, ClockCoordinatesAreRoundedMillionthsBigEndian)
{
    DALI2_PSRTC_CommonBank bank;
    EXPECT_FALSE(bank.has_coordinates());
    bank.set_latitude(16.37);       // 16,370,000 = 0x00F9C950; truncation would give ...4F
    bank.set_longitude(-0.000001);  // -1 would be the "none" marker; -1 millionth is 0xFFFFFFFF too
    EXPECT_EQ(bank.cells[12], optional_byte(0x00));
    EXPECT_EQ(bank.cells[13], optional_byte(0xF9));
    EXPECT_EQ(bank.cells[14], optional_byte(0xC9));
    EXPECT_EQ(bank.cells[15], optional_byte(0x50));
    EXPECT_FALSE(bank.has_coordinates()) << "all ones is the device's 'no coordinates'";
    // One marker value is enough to make the pair count as absent, so a usable longitude is needed
    // before the latitude set earlier counts.
    bank.set_longitude(-48.5);
    ASSERT_TRUE(bank.has_coordinates());
    EXPECT_DOUBLE_EQ(bank.latitude(), 16.37);
    EXPECT_DOUBLE_EQ(bank.longitude(), -48.5);

    // A location is bank, first cell and cell count. 74 cells from 32 end at cell 105, and the
    // sequencer's 48 end at cell 79.
    EXPECT_EQ(bank.astro_table_location(), (bank_location{5, 32, 74}));
    EXPECT_EQ(dali2_rtc_sequencer::CommonBank().astro_table_location(), (bank_location{8, 32, 48}));
    // Stops at cell 104, so 73 of the 74 cells are filled and the table must still count as
    // missing.
    for (unsigned c = 32; c < 105; ++c) bank.cells[c] = 1;
    EXPECT_FALSE(bank.astro_table_present());
    bank.cells[105] = 1;
    EXPECT_TRUE(bank.astro_table_present());
}

TEST(TypedBanks, AnAdapterOverATypedImageEditsTheBankTheCallerNames)
{
    register_adapter_families(settings_families());
    BaseDALI2ControlDeviceSettings clock;
    DALI2MemoryBank& settings_bank = clock.get_memory_bank(9);
    // Gives cell 20 a value so that emptying it through the image leaves a visible trace.
    settings_bank.cells[20] = 0x20;
    {
        // The image's default number is 5; the adapter works on bank 9.
        typed_memory_bank_adapter<DALI2_PSRTC_CommonBank> edit(9, &clock);
        ASSERT_TRUE(edit.is_valid());
        // The image is a typed copy kept by the adapter, not the settings bank itself. Its changes
        // are checked after the block, when the adapter is gone and the reference is no longer
        // usable.
        DALI2_PSRTC_CommonBank& image = edit.edit_bank_via_copy();
        EXPECT_EQ(image.bank_number(), 9);
        image.set_latitude(1.0);
        image.cells[20].reset();
    }
    EXPECT_EQ(settings_bank.get_u32({9, 12, 4}, 0), 1000000u);
    EXPECT_FALSE(settings_bank.cells[20].has_value());
    // Had the type's default number been used anywhere on the way, bank 5 would have been created.
    EXPECT_FALSE(clock.has_memory_bank(5));
}

// The editor compares its copy with the state it started from and writes just the differing cells.
// That is what lets someone else change the target during an edit without losing the change.
TEST(MemoryBankEditor, MergesOnlyItsOwnChangesAndCommitsOnEveryWayOut)
{
    DALI2MemoryBank target(3);
    target.cells[1] = 1;
    target.cells[2] = 2;
    target.cells[3] = 3;

    // The editor lives inside this lambda, so both the normal return and the throw run its
    // destructor before the checks outside.
    auto edit_and_leave = [&](bool commit_on_destroy, bool throw_out) {
        memory_bank_editor<DALI2_PSRTC_DatetimeBank> editor(target, commit_on_destroy);
        EXPECT_EQ(editor.working().bank_number(), 3);
        editor.working().cells[1] = 0x11;
        editor.working().cells[2].reset();
        target.cells[3] = 0x33;  // changed meanwhile, not by the editor
        if (throw_out) throw std::runtime_error("left early");
    };
    edit_and_leave(false, false);
    EXPECT_EQ(target.cells[1], optional_byte(1)) << "no commit asked";
    EXPECT_EQ(target.cells[2], optional_byte(2));

    // The first run left 0x33 in this cell. Putting 3 back makes the outside change happen again
    // while the second editor is alive.
    target.cells[3] = 3;
    // The commit happens while the exception unwinds the stack, and the exception must still reach
    // the caller unchanged.
    EXPECT_THROW(edit_and_leave(true, true), std::runtime_error);
    EXPECT_EQ(target.cells[1], optional_byte(0x11));
    EXPECT_FALSE(target.cells[2].has_value()) << "a cell dropped from the working copy";
    // The working copy still held 3 here. Copying back the whole bank would have overwritten 0x33
    // with that old value.
    EXPECT_EQ(target.cells[3], optional_byte(0x33)) << "the target's own change stays";

    // A second commit writes only what changed since the first.
    memory_bank_editor<> editor(target, false);
    editor.working().cells[5] = 5;
    editor.commit();
    // The working copy still has 5, the value already committed. The second commit sees no
    // difference and must not put 5 back over 0x55.
    target.cells[5] = 0x55;
    editor.commit();
    EXPECT_EQ(target.cells[5], optional_byte(0x55));
}

TEST(PeriodicTask, RunsAtOnceThenByItsPeriodAndItsStopActionOnce)
{
    // The counters are atomic because the task's thread raises them while this thread reads them.
    std::atomic<int> ticks{0}, stops{0};
    periodic_task task([&] { ++ticks; }, [&] { ++stops; });
    ASSERT_TRUE(task.start());
    // The deadline turns a task that never ticks into a failed check instead of an endless wait.
    const auto until = steady_clock::now() + 2s;
    while (ticks.load() == 0 && steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(ticks.load(), 1);
    // 200 ms is far below the default period, so a second tick here would mean that the period was
    // ignored.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ticks.load(), 1) << "the default period is a second";
    task.stop();
    EXPECT_FALSE(task.is_running());
    // Read straight after stop without waiting, so the stop action must have finished by the time
    // stop returns.
    EXPECT_EQ(stops.load(), 1);

    periodic_task fast([&] { ++ticks; }, {}, 20);
    // The first task has been stopped and adds nothing more, so the shared counter can be reused
    // from 0.
    ticks = 0;
    ASSERT_TRUE(fast.start());
    const auto until2 = steady_clock::now() + 2s;
    while (ticks.load() < 3 && steady_clock::now() < until2) std::this_thread::sleep_for(5ms);
    EXPECT_GE(ticks.load(), 3);
}

namespace {

// A record is six cells from cell 3 on: a four-byte id with the high byte first, the button, and
// the learn status. There are four records, so cell k of record r is 3 + 6 * r + k.
TEST(TypedBanks, EnOceanLearnRecordsAndSequenceCapacity)
{
    EnOcean_Bank b;
    EXPECT_EQ(b.bank_number(), 8);
    const uint8_t records[4][6] = {{0x00, 0x3C, 0xFD, 0x2A, 0x02, 0x01},
                                   {0x00, 0x3C, 0xFD, 0x2A, 0x08, 0x01},
                                   {0x00, 0x3C, 0xFD, 0x1D, 0x01, 0x01},
                                   {0x00, 0x3C, 0xFD, 0x1D, 0x04, 0x01}};
    EXPECT_FALSE(b.are_all_records_complete());
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned k = 0; k < 6; ++k) b.cells[3 + 6 * r + k] = records[r][k];
    EXPECT_TRUE(b.are_all_records_complete());
    EXPECT_EQ(b.get_record_offset(2), 15);
    // A wrong index gets the offset of record 0, not an error. Callers that write must check the
    // index themselves or they would hit the first record.
    EXPECT_EQ(b.get_record_offset(4), 3) << "index out of range";
    EXPECT_EQ(b.get_transmitter_id(0), 0x003CFD2Au);
    EXPECT_EQ(b.get_transmitter_id(3), 0x003CFD1Du);
    EXPECT_EQ(b.get_button(1), optional_byte(0x08));
    EXPECT_EQ(b.get_transmitter_id(4), 0u);
    EXPECT_FALSE(b.get_button(4).has_value());

    b.set_transmitter_id(1, 0x01020304);
    EXPECT_EQ(b.cells[9], optional_byte(0x01));
    EXPECT_EQ(b.cells[12], optional_byte(0x04));
    // The stored status is the reverse of the argument: true writes 0 and false writes 1, in cell
    // 3 + 6 + 5 = 14.
    b.set_learn_flag(1, true);
    EXPECT_EQ(b.cells[14], optional_byte(0x00)) << "learning is status 0";
    b.set_learn_flag(1, false);
    EXPECT_EQ(b.cells[14], optional_byte(0x01));
    // Compares the whole cell array, so a stray write outside the four records would show up too.
    const auto before = b.cells;
    b.set_button(4, 9);
    b.set_transmitter_id(7, 1);
    b.set_learn_flag(5, true);
    EXPECT_EQ(b.cells, before) << "records past the fourth are never written";
    b.invalidate_all_learn_flags();
    // These are the sixth cells of the four records, 3 + 6 * r + 5. They are emptied, which is
    // neither learning (0) nor not learning (1).
    for (unsigned c : {8u, 14u, 20u, 26u}) EXPECT_FALSE(b.cells[c].has_value()) << c;
    EXPECT_TRUE(b.are_all_records_complete()) << "the learn status is not part of a complete record";
    // Cell 7 is the button of record 0, and without it the record is incomplete even though its id
    // is whole.
    b.cells[7].reset();
    EXPECT_FALSE(b.is_record_complete(0));

    D2Seq_SequenceBank s;
    EXPECT_EQ(s.record_capacity(), 20) << "no cell 0";
    s.cells[0] = 0xFC;
    // The size less 7 is shared out at five cells a record: 0xFC is 252, and 245 / 5 = 49.
    EXPECT_EQ(s.record_capacity(), 49);
    s.cells[0] = 0x03;  // below 7 wraps in 8 bits: (0x03 - 7) & 0xFF = 0xFC
    // The wrapped 0xFC is 252, and 252 / 5 gives 50 with the remainder dropped. The wrap thus
    // yields a larger count than the 49 above.
    EXPECT_EQ(s.record_capacity(), 50);
    EXPECT_FALSE(s.has_sequence_type());
    EXPECT_EQ(s.sequence_type(), 0);
    s.cells[7] = 2;
    EXPECT_TRUE(s.has_sequence_type());
    EXPECT_EQ(D2Seq_CommonBank().bank_number(), 3);
}

}  // namespace

TEST(TypedBanks, RadioSourcePowerAndBellSound)
{
    DALI2_Radio_AppBank bank;
    // The text starts non-empty so that the check proves it was cleared and not just left alone.
    std::wstring text = L"x";
    bank.source_mode_text(text);
    EXPECT_EQ(text, L"") << "source cell absent";
    // Every mode names itself through the program's own texts.
    const std::pair<uint8_t, std::wstring> modes[] = {{0, L"None"},
                                                      {1, L"Web Radio MP3"},
                                                      {2, L"Web Radio AAC"},
                                                      {3, L"T\u00fcrglocke"},
                                                      {4, L"T\u00fcrglocke und AUS"}};
    for (const auto& [mode, expected] : modes) {
        bank.cells[3] = mode;
        bank.source_mode_text(text);
        EXPECT_EQ(text, expected) << int(mode);
    }
    // A mode beyond the known ones gives an empty text, the same as an absent cell.
    bank.cells[3] = uint8_t{5};
    bank.source_mode_text(text);
    EXPECT_EQ(text, L"");

    // The values follow 20 W * e^(-r/10): for r = 10 that is 20 * 0.368 = 7.4 W, for 30 it is
    // 995.7 mW. The unit steps down below 1 W and again below 1 mW, and an absent cell counts as
    // 0.
    const std::pair<std::optional<uint8_t>, std::wstring> powers[] = {
        {std::nullopt, L"20.0W"}, {0, L"20.0W"}, {10, L"7.4W"}, {30, L"995.7mW"}, {100, L"908.0\u03bcW"}};
    for (const auto& [r, expected] : powers) {
        bank.cells[9] = r ? optional_byte(*r) : optional_byte{};
        bank.power_limit_text(text);
        EXPECT_EQ(text, expected) << (r ? int(*r) : -1);
    }

    // No path, then each sound written and found again.
    EXPECT_FALSE(bank.has_bell_path());
    EXPECT_FALSE(bank.has_known_bell_sound());
    // Index 0 is also the first real sound, so has_known_bell_sound must be asked to tell that
    // from no sound.
    EXPECT_EQ(bank.bell_sound_index(), 0);
    for (uint8_t i = 0; i < 4; ++i) {
        bank.set_bell_sound(i);
        EXPECT_TRUE(bank.has_known_bell_sound()) << int(i);
        EXPECT_EQ(bank.bell_sound_index(), i);
    }
    bank.set_bell_sound(2);
    // The path starts at cell 4 and this one has 17 characters, so its closing 0 lies in cell 21.
    // Without it, leftovers of a longer path would be read as part of the text.
    EXPECT_EQ(bank.cells[4 + 17], optional_byte(0)) << "the text ends with a 0";
    bank.set_bell_sound(4);
    EXPECT_EQ(bank.bell_sound_index(), 2) << "an index beyond the table writes nothing";
    // Letter case counts; a path without its end is no path.
    bank.cells[5] = uint8_t{'S'};
    EXPECT_TRUE(bank.has_bell_path());
    EXPECT_FALSE(bank.has_known_bell_sound());
    EXPECT_EQ(bank.bell_sound_index(), 0);
    // Leaves no 0 from cell 4 to cell 253, so the text never ends.
    for (unsigned c = 4; c < 254; ++c) bank.cells[c] = uint8_t{'a'};
    EXPECT_FALSE(bank.has_bell_path());
}

TEST(TypedBanks, AstroChecksumIsTheOnesComplementSumOfTheTableWords)
{
    // Sequencer table: 48 cells from 32; words are little-endian, carries fold
    // back in, no final inversion; absent cells count as 0.
    dali2_rtc_sequencer::CommonBank seq;
    EXPECT_EQ(seq.get_astro_checksum(), 0x0000);
    seq.cells[32] = 0x01;  // word 0x0001
    seq.cells[33] = 0x80;  // word 0x8001
    seq.cells[34] = 0xFF;
    // The carry out of 16 bits is added back at the bottom: 0x8001 + 0x7FFF = 0x10000 becomes
    // 0x0000 + 1.
    seq.cells[35] = 0x7F;  // + 0x7FFF = 0x10000 -> folded to 0x0001
    EXPECT_EQ(seq.get_astro_checksum(), 0x0001);
    // Cell 78, the low byte of this word, is empty and counts as 0. The word is 0x0200, and with
    // the 0x0001 so far the sum is 0x0201.
    seq.cells[79] = 0x02;  // high byte of the last word: + 0x0200
    seq.cells[80] = 0xFF;  // beyond the sequencer's table
    EXPECT_EQ(seq.get_astro_checksum(), 0x0201);
    // The time switch's table runs on to cell 105.
    DALI2_PSRTC_CommonBank ts;
    // Cells 104 and 105 are the last word of the longer table, low byte first, so 0x34 and 0x12
    // give 0x1234.
    ts.cells[104] = 0x34;
    ts.cells[105] = 0x12;
    EXPECT_EQ(ts.get_astro_checksum(), 0x1234);
}
