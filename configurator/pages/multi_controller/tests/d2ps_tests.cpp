// The DALI-2 bus power supply's panels: the statistics texts, the delay
// entry and the stored command frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/zrvl_direct_io.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/power_supply/d2ps_pages.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/tree/tree_utilities.h"
#include "platform/archive/archive_object.h"

// Fills bank 2 by hand and checks each text made from it. The counters lie low byte first: running
// times in cells 3 to 6 and 7 to 10, restarts in 11 and 12, bus failures in 13 and 14, and the bus
// load in cell 34.
TEST(D2psPanels, StatisticsTexts)
{
    DALI2MemoryBank bank(2);
    // An empty bank must give the not-available text, not a duration of zero.
    EXPECT_EQ(d2ps::statistics_of(bank).total_time, L"N/A");
    // Low byte first this is 10 + 14 * 256 = 3594 seconds, just under an hour. Reading the bytes
    // in the other order would give a wholly different time.
    const uint8_t total[] = {10, 14, 0, 0};
    for (unsigned i = 0; i < 4; ++i) bank[3 + i] = total[i];
    // One day, one hour, one minute and one second: 86400 + 3600 + 61. With two units at most, the
    // minute and the second have to drop out.
    const uint32_t day_and_hour = 90061;
    for (unsigned i = 0; i < 4; ++i) bank[7 + i] = static_cast<uint8_t>(day_and_hour >> (8 * i));
    bank[11] = 0xFF;
    bank[12] = 0xFF;
    bank[13] = 7;
    bank[14] = 0;
    // The load is scaled to 254 as full, so 127 shows as 50.0 and 254 as 100.0.
    bank[34] = 127;
    const d2ps::statistics_texts t = d2ps::statistics_of(bank);
    EXPECT_EQ(t.total_time, tree_util::format_duration_words(3594, 2));
    EXPECT_EQ(t.since_start, tree_util::format_duration_words(day_and_hour, 2));
    EXPECT_EQ(t.restarts, L"N/A") << "0xFFFF: not available";
    EXPECT_EQ(t.bus_failures, L"7");
    EXPECT_EQ(t.test_sequences, L"N/A") << "cells absent";
    EXPECT_EQ(t.bus_load, L"50.0");
    EXPECT_EQ(d2ps::bus_load_text(254), L"100.0");
}

// The running times in words, at most two units, a year being the mean
// calendar year of 31556952 s.
TEST(D2psPanels, RunningTimesInWords)
{
    // The cases sit at the edges of the wording: below a minute, exactly a year, and just short of
    // one. 31536000 seconds are 365 days, 52 weeks and one day, because the mean year is about a
    // quarter of a day longer.
    const struct {
        uint32_t seconds;
        int language;  // 0 German, 1 English
        const wchar_t* text;
    } cases[] = {
        {59, 0, L"< Minute"},
        {59, 1, L"< minute"},
        {90061, 1, L"1 day and 1 hour"},
        {90061, 0, L"1 Tag und 1 Stunde"},
        {31556952, 1, L"1 year"},
        {31556952, 0, L"1 Jahr"},
        {31536000, 1, L"52 weeks and 1 day"},  // 365 days, less than a year
        {2 * 31556952 + 3 * 604800, 1, L"2 years and 3 weeks"},
    };
    // The language is a global setting handed out by reference. It is kept here and put back after
    // the loop so that the tests that follow see the language they expect.
    const int language = tree_text_language();
    for (const auto& c : cases) {
        tree_text_language() = c.language;
        DALI2MemoryBank bank(2);
        for (unsigned i = 0; i < 4; ++i) {
            // The same seconds go into both counters, so one row checks the total time and the
            // time since start together.
            bank[3 + i] = static_cast<uint8_t>(c.seconds >> (8 * i));
            bank[7 + i] = static_cast<uint8_t>(c.seconds >> (8 * i));
        }
        const d2ps::statistics_texts t = d2ps::statistics_of(bank);
        EXPECT_EQ(t.total_time, c.text) << c.seconds << " s, language " << c.language;
        EXPECT_EQ(t.since_start, c.text) << c.seconds << " s, language " << c.language;
    }
    tree_text_language() = language;
}

TEST(D2psPanels, DelayEntriesAndCommandFrames)
{
    // The cell counts tenths of a second and stays within 1 to 254: "0" is lifted to 1, and
    // "25.5", which is 255 tenths, is held at 254. "2.55" is 25.5 tenths and is stored as 25. A
    // decimal comma is not accepted as a number. A cell of -1 in the table means that the stored
    // value is not checked.
    const struct {
        const wchar_t* text;
        d2ps::delay_error error;
        int cell;
    } delays[] = {
        {L"0", d2ps::delay_error::none, 1},        {L"25.5", d2ps::delay_error::none, 254},
        {L"2.55", d2ps::delay_error::none, 25},    {L"0.1", d2ps::delay_error::none, 1},
        {L"30", d2ps::delay_error::out_of_range, -1}, {L"-1", d2ps::delay_error::out_of_range, -1},
        {L"abc", d2ps::delay_error::not_a_number, -1}, {L"2,5", d2ps::delay_error::not_a_number, -1},
        {L"", d2ps::delay_error::not_a_number, -1},
    };
    for (const auto& d : delays) {
        // None of the expected cells is 0, so a parser that reports success without storing a
        // value is caught.
        uint8_t cell = 0;
        EXPECT_EQ(d2ps::parse_delay(d.text, cell), d.error) << std::string(d.text, d.text + std::wcslen(d.text));
        if (d.cell >= 0) EXPECT_EQ(cell, d.cell);
    }

    // The arguments are command, kind of destination, address and level. In 0x87 the high bit
    // marks a group, 3 stands shifted left by one, and the low bit says that a command follows.
    EXPECT_EQ(d2ps::encode_command(5, 2, 3, 0), 0x8705) << "RECALL MAX to group 3";
    // Code 999 stands for a direct arc power level. The address byte is 5 * 2 = 0x0A with the low
    // bit clear, and the second byte is the level 128 itself.
    EXPECT_EQ(d2ps::encode_command(999, 3, 5, 128), 0x0A80) << "direct arc power 128 to A5";
    EXPECT_EQ(d2ps::encode_command(0, 0, 0, 0), 0xFF00) << "OFF by broadcast";
    int command = 0, kind = 0, address = 0;
    uint8_t level = 0;
    // Decoding has to return the numbers the frame was encoded from. The level is checked for the
    // arc power frame alone, since a command frame carries none.
    d2ps::decode_command(0x8705, command, kind, address, level);
    EXPECT_EQ(command, 5);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(address, 3);
    d2ps::decode_command(0x0A80, command, kind, address, level);
    EXPECT_EQ(command, 999);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(address, 5);
    EXPECT_EQ(level, 128);
}

namespace {

constexpr uint8_t ps_address = 3;
constexpr int settings_tab = 1043;

// The power supply's twin at its address on the virtual bus, with the
// device I/O of the program's start-up while the bench lasts.
struct ps_twin_bench {
    ps_twin_bench()
    {
        page_test_app();
        // A static local runs its initialiser once per process, so the classes and pages are
        // registered a single time however many benches are made.
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_multi_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        // With reading on selection off, activating a page does not read the device by itself; the
        // tests decide when the read happens.
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> owned = make_power_supply_twin();
        // The raw pointer is taken before the bus becomes the owner. It stays usable as long as
        // the bus in b does, so it must not outlive the bench.
        twin = owned.get();
        set_sim24_short_address(*twin, ps_address);
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, ps_address, device_class::dali2_control_device);
        // The device is given its address, type and settings by hand, since no scan of the bus
        // finds them in these tests.
        device->short_address = ps_address;
        device->type = 355;
        device->settings = std::make_shared<DALI2PS_DeviceSettings>();
    }
    ~ps_twin_bench()
    {
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    const decltype(page_services().device_io) saved_io = page_services().device_io;
    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
};

}  // namespace

// The power supply's twin at address 3 on the virtual bus, shown by the
// multi-device page: Read fills both panels, an edit marks the page, Write
// brings the command block to the device, a bad delay is refused.
TEST(D2psPage, ReadEditWriteAgainstTheTwin)
{
    ps_twin_bench t;
    SimDeviceInterface* twin = t.twin;
    {
        MultiDeviceMainPage page;
        page.resize(1000, 700);
        page.activate(t.device->id, t.b.network);
        page.bus_command(page_command::read);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        ASSERT_TRUE(page.select_tab_by_id(settings_tab));
        auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(dali2_ps_page::page_id));
        ASSERT_TRUE(modular);
        // The modular panel keeps its parts by number: 116 is the statistics panel, 117 the
        // commands after power-up, and 118, used further below, the commands after a failure.
        auto* logs = dynamic_cast<d2ps_logs_panel*>(modular->created().at(116).get());
        auto* power_up = dynamic_cast<d2ps_commands_panel*>(modular->created().at(117).get());
        ASSERT_TRUE(logs && power_up);
        EXPECT_EQ(logs->restarts->text(), "0");
        EXPECT_EQ(logs->bus_load->text(), "0.0");
        // Twin: not sent, 0.5 s, RECALL MAX by broadcast.
        EXPECT_FALSE(power_up->send->isChecked());
        EXPECT_EQ(power_up->delay->text(), "0.5");
        dali_command_record shown;
        ASSERT_TRUE(power_up->command->get_command(shown));
        EXPECT_EQ(shown.code, 5);
        // Filling the controls from the device must not count as an edit, or the page would offer
        // a write straight after a read.
        EXPECT_FALSE(page.is_modified());

        power_up->send->click();
        EXPECT_TRUE(page.is_modified());
        // 30 seconds is beyond what the cell can hold, so the store has to refuse it with a
        // message that names the delay.
        power_up->delay->setText("30");
        page.bus_command(page_command::apply);
        EXPECT_NE(page.last_message().find(L"Verzugswert"), std::wstring::npos) << wstring_to_utf8(page.last_message());
        // The fallback 0xAA differs from the expected 0, so a missing cell cannot pass for an
        // untouched one.
        EXPECT_EQ(sim24_bank(*twin, 3)[3].value_or(0xAA), 0) << "nothing reached the device";

        power_up->delay->setText("2.55");
        page.bus_command(page_command::apply);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        const DALI2MemoryBank& bank3 = sim24_bank(*twin, 3);
        EXPECT_EQ(bank3[3].value_or(0), 1);
        // The entry 2.55 has become 25 tenths. Cells 3 to 6 hold one command block: the send flag,
        // the delay and the two bytes of the frame, here 0xFF 0x05 for RECALL MAX by broadcast.
        EXPECT_EQ(bank3[4].value_or(0), 25);
        EXPECT_EQ(bank3[5].value_or(0), 0xFF);
        EXPECT_EQ(bank3[6].value_or(0), 0x05);
        EXPECT_EQ(bank3[8].value_or(0), 5) << "the other block keeps its delay";
    }
}

// The older settings class keeps its two banks as the members logs and settings. The fix-up after
// loading has to replace the object with the current class and carry over both banks and the
// read-required flag.
TEST(D2psSettings, AnOlderRecordLoadsAsTheCurrentClassWithItsBanks)
{
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        install_settings_conversion();
        return true;
    }();
    (void)installed;
    auto older = std::make_shared<DALIPS_ZRVLDeviceSettings>();
    older->logs[3] = 0x11;
    older->logs[34] = 127;
    older->settings[5] = 0x87;
    older->settings[6] = 0x05;
    // Set on purpose so that the check below can tell whether the flag was carried over or just
    // started out clear.
    older->set_read_required();
    CDALIDevice device;
    device.device_class = device_class::dali2_control_device;
    device.type = 355;
    // The device shares the record with the test's own pointer, so the old banks can still be
    // compared after the device has dropped it.
    device.settings = older;
    device.after_load_fixups();
    auto* current = dynamic_cast<DALI2PS_DeviceSettings*>(device.settings.get());
    ASSERT_TRUE(current) << "the loaded record is replaced";
    EXPECT_EQ(current->get_memory_bank(2), older->logs);
    EXPECT_EQ(current->get_memory_bank(3), older->settings);
    EXPECT_TRUE(current->is_read_required()) << "the DALI-2 part is taken over";
    EXPECT_FALSE(upgrade_power_supply_settings(*current)) << "only the older class converts";
}

// assign takes the older ZRVL settings' two bank images as banks 2 and 3
// (made when missing) and refuses settings of another family.
TEST(D2psSettings, AssignTakesTheOlderRecordsBanks)
{
    DALIPS_ZRVLDeviceSettings older;
    older.logs[3] = 0x11;
    older.logs[34] = 127;
    older.settings[5] = 0x87;
    older.settings[6] = 0x05;
    DALI2PS_DeviceSettings current;
    ASSERT_TRUE(current.assign(older));
    EXPECT_EQ(current.get_memory_bank(2)[3], optional_byte(0x11));
    EXPECT_EQ(current.get_memory_bank(2)[34], optional_byte(127));
    EXPECT_EQ(current.get_memory_bank(3)[5], optional_byte(0x87));
    EXPECT_EQ(current.get_memory_bank(3)[6], optional_byte(0x05));

    DALI2PS_DeviceSettings copy;
    EXPECT_TRUE(copy.assign(current)) << "its own class copies";
    EXPECT_EQ(copy.get_memory_bank(3)[5], optional_byte(0x87));
    // The target already holds a bank when the foreign settings arrive, so a refusal that had
    // cleared or overwritten something first would show in the last check.
    C0_10V_DALI2_DeviceSettings other;
    EXPECT_FALSE(copy.assign(other));
    EXPECT_EQ(copy.get_memory_bank(3)[5], optional_byte(0x87)) << "a refused source changes nothing";
}

namespace {

// Writes the settings as an archive object, so the bytes begin with the class header holding
// schema and name. Calling Serialize directly, as the test below does first, gives the bare record
// without that header.
std::vector<uint8_t> d2ps_object_bytes(const DALI2PS_DeviceSettings& s)
{
    platform::CArchive ar;
    ar.write_object(&s);
    return ar.buffer();
}

}  // namespace

// The record is the control-device record and then its own version word 1;
// a newer version is refused, and a record of an earlier build (class
// schema 3, no version word) still loads with its banks.
TEST(D2psSettings, TheRecordEndsInItsVersionWord)
{
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        return true;
    }();
    (void)installed;
    DALI2PS_DeviceSettings s;
    s.get_memory_bank(2)[3] = 10;
    s.get_memory_bank(2)[4] = 14;
    s.get_memory_bank(3)[5] = 0x87;
    s.get_memory_bank(3)[6] = 0x05;
    platform::CArchive plain;
    s.Serialize(plain);
    const std::vector<uint8_t>& record = plain.buffer();
    ASSERT_GE(record.size(), 4u);
    // The version is a 32-bit word with its low byte first, so version 1 ends the record as 1, 0,
    // 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 4, record.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

    struct version_case {
        uint8_t version;
        bool loads;
    };
    for (const version_case c : {version_case{0, true}, version_case{1, true}, version_case{2, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        std::vector<uint8_t> bytes = record;
        // Changing the low byte of the last word is enough to turn the record into version 0, 1 or
        // 2 while the rest stays as it was written.
        bytes[bytes.size() - 4] = c.version;
        platform::CArchive load(bytes);
        DALI2PS_DeviceSettings target;
        if (c.loads) {
            target.Serialize(load);
            EXPECT_EQ(target.get_memory_bank(3)[5], optional_byte(0x87));
            EXPECT_EQ(load.remaining(), 0u) << "the version word is read";
            continue;
        }
        // Reaching the line after Serialize means that the newer record was accepted, which is
        // reported as a failure. The text id is checked as well, so an exception raised for some
        // other reason does not pass.
        try {
            target.Serialize(load);
            ADD_FAILURE() << "a newer record loaded";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
        }
        // The version stands at the very end, behind the banks. The loader must therefore not fill
        // the target before it has seen the version, or a refused record would leave a bank
        // behind.
        EXPECT_FALSE(target.has_memory_bank(3)) << "a refused record changes nothing";
    }

    // An earlier record is made from a current one: the schema in the class header is set back to
    // 3 and the version word at the end is cut off.
    std::vector<uint8_t> earlier = d2ps_object_bytes(s);
    const std::string name = "DALI2PS_DeviceSettings";
    const auto at = std::search(earlier.begin(), earlier.end(), name.begin(), name.end());
    ASSERT_NE(at, earlier.end());
    // In the archive's class header the schema stands four bytes in front of the name, with the
    // length of the name between them. The assertion that follows confirms the position before the
    // byte is overwritten.
    const size_t schema = static_cast<size_t>(at - earlier.begin()) - 4;
    ASSERT_EQ(earlier[schema], 4) << "this build's records carry schema 4";
    earlier[schema] = 3;
    earlier.resize(earlier.size() - 4);
    platform::CArchive ar(earlier);
    const auto back = ar.read_object<DALI2PS_DeviceSettings>();
    ASSERT_TRUE(back);
    // Nothing may be left over and nothing may be missing: for schema 3 the loader must not look
    // for a version word.
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_EQ(back->get_memory_bank(2)[3], optional_byte(10));
    EXPECT_EQ(back->get_memory_bank(3)[6], optional_byte(0x05));
}

// The command block's controls follow "Sende Befehl": the delay with its
// label "Verzögerung:" and its unit "s", the destination and the command.
// A command to be sent needs a command: without one nothing is stored and
// the page shows its general store error, no text of the panel's own.
// Blocks aimed at the unaddressed devices (0xFD cc, 0xFC level), a direct
// arc power level of 255 (MASK) and special commands that the selector does
// not offer (TERMINATE, DTR0) load as what they are, and a Write
// brings back exactly the bytes the device holds for the block the user did
// not touch and for the frame of the one whose tick was changed.
TEST(D2psPage, FramesTheUserLeftAloneGoBackAsTheDeviceHoldsThem)
{
    const struct {
        const char* what;
        uint8_t power_up[2];
        uint8_t failure[2];
        int power_up_kind;
        int failure_kind;
    } cases[] = {
        {"RECALL MAX to the unaddressed, MASK by broadcast", {0xFD, 0x05}, {0xFE, 0xFF}, 1, 0},
        {"MASK to the unaddressed, OFF to the unaddressed", {0xFC, 0xFF}, {0xFD, 0x00}, 1, 1},
        {"TERMINATE, DTR0 127", {0xA1, 0x00}, {0xA3, 0x7F}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ps_twin_bench t;
        // The frames are written straight into the twin's bank before the page reads it, so the
        // read finds them as if the device had held them all along.
        DALI2MemoryBank& device_bank = sim24_bank(*t.twin, 3);
        device_bank[5] = c.power_up[0];
        device_bank[6] = c.power_up[1];
        device_bank[9] = c.failure[0];
        device_bank[10] = c.failure[1];
        MultiDeviceMainPage page;
        page.resize(1000, 700);
        page.activate(t.device->id, t.b.network);
        page.bus_command(page_command::read);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        ASSERT_TRUE(page.select_tab_by_id(settings_tab));
        auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(dali2_ps_page::page_id));
        ASSERT_TRUE(modular);
        auto* power_up = dynamic_cast<d2ps_commands_panel*>(modular->created().at(117).get());
        auto* failure = dynamic_cast<d2ps_commands_panel*>(modular->created().at(118).get());
        ASSERT_TRUE(power_up && failure);
        const std::pair<d2ps_commands_panel*, int> shown[] = {{power_up, c.power_up_kind}, {failure, c.failure_kind}};
        for (const auto& [panel, kind] : shown) {
            int kind_index = -1, address = -1;
            panel->destination->get_choice(kind_index, address);
            EXPECT_EQ(kind_index, kind);
        }
        // Showing a frame the selector does not offer must not mark the page as modified.
        EXPECT_FALSE(page.is_modified());

        // Only the send tick of the power-up block changes. Its flag in cell 3 becomes 1, while
        // the frame beside it and the whole frame of the other block have to come back byte for
        // byte.
        power_up->send->click();
        page.bus_command(page_command::apply);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        const DALI2MemoryBank& bank3 = sim24_bank(*t.twin, 3);
        EXPECT_EQ(bank3[3].value_or(0), 1);
        EXPECT_EQ(bank3[5].value_or(0), c.power_up[0]);
        EXPECT_EQ(bank3[6].value_or(0), c.power_up[1]);
        EXPECT_EQ(bank3[9].value_or(0), c.failure[0]);
        EXPECT_EQ(bank3[10].value_or(0), c.failure[1]);
    }
}

// The first half checks that the delay row is enabled along with the tick, the second that a
// ticked block without a command is refused before anything is written.
TEST(D2psPage, TheDelayRowFollowsTheTickAndACommandToBeSentNeedsOne)
{
    ps_twin_bench t;
    SimDeviceInterface* twin = t.twin;
    {
        MultiDeviceMainPage page;
        page.resize(1000, 700);
        page.activate(t.device->id, t.b.network);
        page.bus_command(page_command::read);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        ASSERT_TRUE(page.select_tab_by_id(settings_tab));
        auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(dali2_ps_page::page_id));
        ASSERT_TRUE(modular);
        auto* power_up = dynamic_cast<d2ps_commands_panel*>(modular->created().at(117).get());
        ASSERT_TRUE(power_up);
        auto* label = power_up->findChild<QLabel*>("delay_label");
        auto* unit = power_up->findChild<QLabel*>("delay_unit");
        EXPECT_TRUE(label && unit);
        if (label && unit) {
            EXPECT_EQ(label->text(), "Verzögerung:");
            EXPECT_EQ(unit->text(), "s");
            ASSERT_FALSE(power_up->send->isChecked());
            for (bool ticked : {false, true}) {
                SCOPED_TRACE(ticked ? "ticked" : "unticked");
                // A click toggles the box, so it is sent only when the state differs. The first
                // round therefore checks the state as loaded, the second the one after a real
                // click.
                if (power_up->send->isChecked() != ticked) power_up->send->click();
                EXPECT_EQ(label->isEnabled(), ticked);
                EXPECT_EQ(power_up->delay->isEnabled(), ticked);
                EXPECT_EQ(unit->isEnabled(), ticked);
            }
            // Done while the box is ticked: disabling greys the row in spite of the tick, and
            // enabling has to bring it back because of the tick.
            power_up->disable_controls();
            EXPECT_FALSE(label->isEnabled());
            EXPECT_FALSE(unit->isEnabled());
            power_up->enable_controls();
            EXPECT_TRUE(label->isEnabled());
            EXPECT_TRUE(unit->isEnabled());
        }
        if (!power_up->send->isChecked()) power_up->send->click();

        // Ticked without a command: refused, nothing reaches the device.
        power_up->command->set_command(make_empty_command());
        // The delay is valid, which leaves the missing command as the one reason for a refusal.
        power_up->delay->setText("1.0");
        // The read left a 1 here. Setting -1 first shows whether a write ran, because its result
        // would replace the marker.
        page.operation_result = -1;
        page.bus_command(page_command::apply);
        EXPECT_EQ(page.operation_result, -1) << "the store refused: no write";
        EXPECT_EQ(page.last_message().find(L"Kein Befehl"), std::wstring::npos) << wstring_to_utf8(page.last_message());
        EXPECT_FALSE(page.last_message().empty());
        EXPECT_EQ(sim24_bank(*twin, 3)[3].value_or(0xAA), 0) << "nothing reached the device";
        // The cell still holds the device's 5, that is 0.5 seconds; the entered 1.0 would have
        // made it 10.
        EXPECT_EQ(sim24_bank(*twin, 3)[4].value_or(0xAA), 5);
    }
}

namespace {
// The child that carries the control id.
const QWidget* item_of(const QWidget* panel, int id)
{
    for (const QWidget* w : panel->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == id) return w;
    return nullptr;
}
}  // namespace

// The statistics panel takes the whole room of the parameters panel (less
// the 12 dialog units the panels keep from its edges), also after a resize;
// its group box spans it less 4 dialog units on each side.
TEST(D2psPage, TheStatisticsPanelTakesTheHostsWholeWidth)
{
    ps_twin_bench t;
    MultiDeviceMainPage page;
    page.resize(1000, 700);
    page.activate(t.device->id, t.b.network);
    page.bus_command(page_command::read);
    ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
    ASSERT_TRUE(page.select_tab_by_id(settings_tab));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(dali2_ps_page::page_id));
    ASSERT_TRUE(modular);
    auto* logs = dynamic_cast<d2ps_logs_panel*>(modular->created().at(116).get());
    ASSERT_TRUE(logs);
    // Layouts and resize events are worked off for a visible page, so the page is shown before
    // anything is measured.
    page.show();
    for (const QSize size : {QSize(900, 700), QSize(1300, 700)}) {
        SCOPED_TRACE(size.width());
        page.resize(size);
        // Handling one layout request can post another for a nested widget, so the queue is run
        // several times before the widths are compared.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(logs->width(), modular->width() - dialog_units_to_pixels_x(logs, 12));
        const QWidget* box = item_of(logs, 3219);
        ASSERT_TRUE(box);
        // The margin is converted from dialog units through the panel itself, since their size in
        // pixels depends on the font; a fixed pixel count would tie the test to one machine.
        EXPECT_EQ(box->width(), logs->width() - 2 * dialog_units_to_pixels_x(logs, 4));
    }
}

// The statistics and command panels' items carry the ids of templates 606
// and 607.
TEST(D2psPanels, TheItemsCarryTheirDialogIds)
{
    page_test_app();
    // Labels have a text property, while a group box has a title instead, so the helper falls back
    // to that.
    const auto text_of = [](const QWidget* w) {
        return w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
    };
    d2ps_logs_panel logs(nullptr, nullptr);
    const struct {
        int id;
        const char* text;
    } labels[] = {{2106, "Gesamtlaufzeit:"},
                  {2107, "Seit letztem Gerätestart:"},
                  {2109, "Anzahl Neustarts:"},
                  {2111, "Busausfälle:"},
                  {2113, "Testsequenzen ausgeführt:"},
                  {2118, "Durchschnittlicher Busstrom (1min):"},
                  {1138, "mA"},
                  {2120, "Durchschnittliche Busauslastung (1min):"},
                  {1137, "%"}};
    for (const auto& l : labels) {
        const QWidget* w = item_of(&logs, l.id);
        ASSERT_TRUE(w) << l.id;
        EXPECT_EQ(text_of(w), QString::fromUtf8(l.text)) << l.id;
    }
    const struct {
        int id;
        const QLabel* value;
    } values[] = {{2105, logs.total_time},     {2108, logs.since_start}, {2110, logs.restarts},
                  {2112, logs.bus_failures},   {2114, logs.test_sequences}, {2119, logs.bus_current},
                  {2121, logs.bus_load}};
    // Compares pointers, not texts: the widget found under an id must be the very one that the
    // panel's member points to, otherwise values would land in the wrong field.
    for (const auto& v : values) EXPECT_EQ(item_of(&logs, v.id), v.value) << v.id;

    d2ps_commands_panel commands(nullptr, nullptr, 1);
    ASSERT_TRUE(item_of(&commands, 3218));
    const struct {
        int id;
        const QWidget* widget;
    } controls[] = {{2060, commands.send}, {1972, commands.delay_label}, {1565, commands.delay}, {1969, commands.delay_unit}};
    for (const auto& c : controls) EXPECT_EQ(item_of(&commands, c.id), c.widget) << c.id;
}
