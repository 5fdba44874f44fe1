// The DALI-2 sequencer and the TP2 touch panel on their simulated twins.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <pugixml.hpp>

#include "configurator/io/control/sequencer_io.h"
#include "configurator/io/control/tests/twin_bench.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/tp2_layout_pictures.h"
#include "platform/archive/archive.h"

namespace {

using cells = std::vector<int>;
using seq_bench = twin_bench<DALI2Sequencer_DeviceSettings>;
using tp2_bench = twin_bench<DALITP2_DeviceSettings>;

TEST(Sequencer, StepsFollowTheBase)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    const auto reads = b.names(io, io_read);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ((std::vector<std::string>(reads.end() - 2, reads.end())),
              (std::vector<std::string>{"Reading general settings", "Reading sequences"}));
    const auto writes = b.names(io, io_write);
    EXPECT_EQ((std::vector<std::string>(writes.end() - 2, writes.end())),
              (std::vector<std::string>{"Writing general settings", "Writing sequences"}));
}

TEST(Sequencer, ReadFillsTheSettingsBankByBank)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    // Sequence 0 a dynamic scene, 1 two command records (the second ends
    // the list), 2 a type without data, 3 a command list without an end.
    b.twin(4)[7] = 3;
    for (unsigned c = 8; c <= 45; ++c) b.twin(4)[c] = static_cast<uint8_t>(c);
    b.twin(5)[7] = 5;
    b.twin(5)[13] = 0x81;
    b.twin(6)[7] = 9;
    b.twin(7)[0] = 0x20;  // room for (0x20 - 7) / 5 = 5 records
    b.twin(7)[7] = 5;

    ASSERT_EQ(b.run(io, io_read, "Reading general settings"), io_success);
    const DALI2MemoryBank& general = b.settings().get_memory_bank(3);
    EXPECT_TRUE(general[0].has_value());
    EXPECT_TRUE(general.has_values(2, 11));
    EXPECT_FALSE(general[13].has_value());  // neither feature 128 nor 129

    ASSERT_EQ(b.run(io, io_read, "Reading sequences"), io_success);
    const DALI2MemoryBank& scene = b.settings().get_memory_bank(4);
    EXPECT_EQ(scene[40], 40);
    EXPECT_FALSE(scene[41].has_value());
    EXPECT_TRUE(b.settings().get_memory_bank(5).has_values(8, 10));
    EXPECT_FALSE(b.settings().get_memory_bank(5)[18].has_value());
    EXPECT_TRUE(b.settings().get_memory_bank(6).has_values(0, 1));
    EXPECT_FALSE(b.settings().get_memory_bank(6)[8].has_value());
    EXPECT_TRUE(b.settings().get_memory_bank(7).has_values(8, 25));
    EXPECT_FALSE(b.settings().get_memory_bank(7)[33].has_value());

    // With feature 129 the general settings reach cell 17.
    b.with_features({129});
    ASSERT_EQ(b.run(io, io_read, "Reading general settings"), io_success);
    EXPECT_TRUE(b.settings().get_memory_bank(3).has_values(2, 16));
}

TEST(Sequencer, FailedBankLeavesTheSettingsBankAsItWas)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    b.twin(5)[7] = 3;
    b.twin(5)[0] = 20;  // the scene's cells past 20 are not answered
    b.settings().get_memory_bank(5)[9] = 0x77;
    EXPECT_EQ(b.run(io, io_read, "Reading sequences"), io_not_supported);
    EXPECT_TRUE(b.settings().get_memory_bank(4).has_values(0, 1));  // the bank before it was taken
    EXPECT_EQ(b.settings().get_memory_bank(5)[9], 0x77);
    EXPECT_FALSE(b.settings().get_memory_bank(5)[8].has_value());
    EXPECT_FALSE(b.settings().has_memory_bank(6));
}

TEST(Sequencer, WriteSendsOnlyCellsWithAValue)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    EXPECT_EQ(b.run(io, io_write, "Writing general settings"), io_wrong_settings);  // no bank 3
    EXPECT_TRUE(b.bus->sent.empty());

    DALI2MemoryBank& general = b.page().get_memory_bank(3);
    for (uint8_t c : {3, 4, 7, 11, 12, 13}) general[c] = static_cast<uint8_t>(0x10 + c);
    ASSERT_EQ(b.run(io, io_write, "Writing general settings"), io_success);
    EXPECT_EQ(b.written_in(3), (cells{3, 4, 7, 11, 12}));  // 13 only with feature 128 or 129
    EXPECT_EQ(b.twin(3)[11], 0x1B);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    b.bus->sent.clear();
    DALI2MemoryBank& seq = b.page().get_memory_bank(6);
    seq[3] = 0x05;
    seq[7] = 3;
    for (unsigned c = 8; c <= 12; ++c) seq[c] = static_cast<uint8_t>(c);
    ASSERT_EQ(b.run(io, io_write, "Writing sequences"), io_success);
    EXPECT_EQ(b.written_in(6), (cells{3, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(b.written().size(), 7u);  // banks 4, 5, 7 are not held: nothing sent
    EXPECT_EQ(b.twin(6)[12], 12);
    EXPECT_EQ(b.twin(6)[2], 0xFF);
}

TEST(Sequencer, AbortMidWriteRelocks)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    for (unsigned c = 3; c <= 20; ++c) b.page().get_memory_bank(4)[c] = 0x42;
    b.bus->before = [&](size_t index) {
        if (index == 8) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing sequences"), DALIOperationAborted);
    b.bus->abort_flag = false;
    EXPECT_EQ(b.twin(4)[2], 0xFF);
}

TEST(Sequencer, NoFrameWithoutShortAddressOrForOtherSettings)
{
    seq_bench b("SimDALI2Sequencer_device", 434);
    DALI2_Sequencer_IO io;
    b.page().get_memory_bank(3)[3] = 1;
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_read, "Reading sequences"), io_not_supported);
    EXPECT_EQ(b.run(io, io_write, "Writing general settings"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
    b.device->short_address = 5;
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_EQ(b.run(io, io_read, "Reading general settings"), io_wrong_settings);
    EXPECT_TRUE(b.bus->sent.empty());
}

// ---- TP2 touch panel ----

// The twin's banks end at 19; the panels with a 17th button or LED control
// have banks 20 and 21.
void add_twin_banks(tp2_bench& b)
{
    b.twin(0)[2] = 21;
    for (uint8_t n : {20, 21}) {
        DALI2MemoryBank& bank = b.twin(n);
        bank[0] = 0x22;
        bank[1] = 0;
        bank[2] = 0xFF;
        for (unsigned c = 3; c <= 0x22; ++c) bank[c] = static_cast<uint8_t>(0xA0 + c);
    }
}

void configure_button(DALI2MemoryBank& bank, uint8_t function)
{
    bank[3] = 1;
    bank[4] = 2;
    bank[17] = function;
}

TEST(TouchPanel, ReadTakesConfiguredButtonsAndTheirMacroData)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    // Button 5: event 1 of kind 2 at data index 10 (macro cells 13..15); its
    // event 2 flag is set but function 1 has no event 2.
    DALI2MemoryBank& button = b.twin(5);
    configure_button(button, 1);
    button[11] = 2;
    button[14] = 0x20;
    button[20] = 10;
    button[12] = 3;
    button[15] = 0x20;
    button[21] = 40;
    b.settings().get_memory_bank(6)[10] = 0x66;  // a button not in use keeps its cells

    ASSERT_EQ(b.run(io, io_read, "Reading button settings"), io_success);
    EXPECT_TRUE(b.settings().get_memory_bank(5).has_values(3, 32));
    EXPECT_TRUE(b.settings().get_memory_bank(6).has_values(3, 2));
    EXPECT_EQ(b.settings().get_memory_bank(6)[10], 0x66);
    EXPECT_TRUE(b.settings().get_memory_bank(4)[23].has_value());
    EXPECT_FALSE(b.settings().get_memory_bank(4)[5].has_value());
    EXPECT_FALSE(b.settings().has_memory_bank(20));  // no feature 105

    ASSERT_EQ(b.run(io, io_read, "Reading macro data"), io_success);
    const DALI2MemoryBank& macro = b.settings().get_memory_bank(3);
    EXPECT_TRUE(macro.has_values(13, 3));
    EXPECT_FALSE(macro[12].has_value());
    EXPECT_FALSE(macro[16].has_value());
    EXPECT_FALSE(macro[43].has_value());  // event 2's data are not read

    const auto reads = b.names(io, io_read);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "Reading LED control settings"), 0);
}

TEST(TouchPanel, MacroRecordsStopAtTheirEndOrBefore250)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    configure_button(b.twin(4), 2);
    b.twin(4)[11] = 5;
    b.twin(4)[14] = 0x20;
    b.twin(4)[20] = 245;  // records from 248: one, then 253 is not below 250
    configure_button(b.twin(7), 2);
    b.twin(7)[12] = 5;
    b.twin(7)[15] = 0x20;
    b.twin(7)[21] = 27;  // records from 30; the second ends the list
    b.twin(3)[35] = 0x80;
    ASSERT_EQ(b.run(io, io_read, "Reading button settings"), io_success);
    ASSERT_EQ(b.run(io, io_read, "Reading macro data"), io_success);
    const DALI2MemoryBank& macro = b.settings().get_memory_bank(3);
    EXPECT_TRUE(macro.has_values(248, 5));
    EXPECT_FALSE(macro[253].has_value());
    EXPECT_TRUE(macro.has_values(30, 10));
    EXPECT_FALSE(macro[40].has_value());
}

TEST(TouchPanel, WriteSendsButtonsNotInUseAsSuchAndOnlyCellsWithAValue)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    // No button in use, as a read leaves the banks: bank 4 with its cell
    // 23, the others cells 3 and 4.
    for (uint8_t bank = 4; bank <= 19; ++bank) {
        b.page().get_memory_bank(bank)[3] = 0xFF;
        b.page().get_memory_bank(bank)[4] = 0xFF;
    }
    b.page().get_memory_bank(4)[23] = 0x11;
    b.page().get_memory_bank(4)[10] = 0x12;  // not sent for a button not in use
    b.page().get_memory_bank(4)[4].reset();  // one cell of the two known is enough
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_EQ(b.written_in(4), (cells{3, 4, 23}));
    for (int bank = 5; bank <= 19; ++bank) EXPECT_EQ(b.written_in(bank), (cells{3, 4})) << bank;
    EXPECT_TRUE(b.written_in(20).empty());
    EXPECT_EQ(b.twin(4)[23], 0x11);
    EXPECT_FALSE(b.page().get_memory_bank(4)[4].has_value());  // the write changes copies only

    // Button 6 in use: its cells 3..31 that hold a value, and the macro bank.
    b.bus->sent.clear();
    DALI2MemoryBank& button = b.page().get_memory_bank(6);
    configure_button(button, 2);
    button[30] = 0x30;
    button[33] = 0x33;  // beyond cell 31
    b.page().get_memory_bank(3)[50] = 0x50;
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_EQ(b.written_in(6), (cells{3, 4, 17, 30}));
    EXPECT_EQ(b.written_in(4), (cells{3, 4}));  // a button in use: no cell 23
    EXPECT_EQ(b.written_in(3), (cells{50}));
    EXPECT_EQ(b.twin(6)[30], 0x30);
    EXPECT_EQ(b.twin(3)[50], 0x50);
    EXPECT_EQ(b.twin(6)[2], 0xFF);

    // The 17th button of feature 105 is written whole even when not in use.
    add_twin_banks(b);
    b.with_features({104, 105});
    b.bus->sent.clear();
    b.page().get_memory_bank(20)[3] = 0xFF;
    b.page().get_memory_bank(20)[4] = 0xFF;
    b.page().get_memory_bank(20)[9] = 0x09;
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_EQ(b.written_in(20), (cells{3, 4, 9}));
    EXPECT_EQ(b.run(io, io_write, "Writing LED control settings"), io_not_applicable);
}

// A panel never read (added offline on the virtual bus): the buttons the
// settings know nothing of are left as the twin holds them; a key beep set
// without any button read sends its one cell, and the write fails no step.
TEST(TouchPanel, ButtonsNeverReadAreLeftAsTheDeviceHoldsThem)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    configure_button(b.twin(5), 2);
    const DALI2MemoryBank before = b.twin(5);
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_TRUE(b.written().empty()) << "nothing known, nothing sent";

    b.page().set_key_beep(true);
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_EQ(b.written(), (std::vector<std::pair<int, int>>{{4, 23}}));
    EXPECT_EQ(b.twin(4)[23], 0);
    EXPECT_EQ(b.twin(5)[3], before[3]);
    EXPECT_EQ(b.twin(5)[17], before[17]);

    // The whole step list of the Write button, instances included.
    b.bus->sent.clear();
    for (const io_action& step : io.get_io_action_vector(io_write, *b.device)) {
        const io_results_t r = step.run();
        EXPECT_TRUE(r == io_success || r == io_not_applicable) << step.name << ": " << r;
    }
    EXPECT_EQ(b.twin(5)[4], before[4]);
}

// A panel whose product data promise the palm entry (feature 105) but whose
// banks end at 19: the read finds nothing in bank 20 and makes no bank for
// it, and the write sends nothing there.
TEST(TouchPanel, APalmBankTheDeviceLacksIsNeitherMadeNorWritten)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    b.with_features({105});
    // Bank 20 does not answer: the step tells it, the banks read stay.
    EXPECT_EQ(b.run(io, io_read, "Reading button settings"), io_not_supported);
    EXPECT_TRUE(b.settings().has_memory_bank(19));
    EXPECT_FALSE(b.settings().has_memory_bank(20));
    static_cast<BaseDeviceSettings&>(b.page()).assign(b.settings());
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing buttons settings"), io_success);
    EXPECT_TRUE(b.written_in(20).empty());
    EXPECT_EQ(b.written_in(19), (cells{3, 4}));
}

TEST(TouchPanel, LedControlWithItsFeature)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    b.with_features({104});
    add_twin_banks(b);
    DALI2MemoryBank& led = b.twin(21);
    ASSERT_EQ(b.run(io, io_read, "Reading LED control settings"), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(21)[0x22], 0xC2);
    // The button step reads it too.
    b.settings().get_memory_bank(21)[0x22].reset();
    ASSERT_EQ(b.run(io, io_read, "Reading button settings"), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(21)[0x22], 0xC2);

    for (uint8_t c : {3, 5, 7, 9}) b.page().get_memory_bank(21)[c] = c;
    ASSERT_EQ(b.run(io, io_write, "Writing LED control settings"), io_success);
    EXPECT_EQ(b.written_in(21), (cells{3, 5, 7}));  // cells 3..7 only
    EXPECT_EQ(led[5], 5);
    EXPECT_EQ(led[9], 0xA9);
}

TEST(TouchPanel, ImportedSettingsStepOnlyWhenMarked)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    auto writes = b.names(io, io_write);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "Writing imported settings"), 0);
    tp2_imported_settings_service() = [](const CDALIDevice&) { return true; };
    writes = b.names(io, io_write);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "Writing imported settings"), 1);
    // Without an operating mode: 4, nothing sent.
    EXPECT_EQ(b.run(io, io_write, "Writing imported settings"), io_wrong_settings);
    EXPECT_TRUE(b.bus->sent.empty());

    // The mode is set and read back; a layout picture that is not there to
    // be moved is told as a partial success.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("tp2_import_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    b.page().set_parameter(6, 0);
    ASSERT_EQ(b.run(io, io_write, "Writing imported settings"), io_success);
    const auto s = b.bus->texts();
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C13000"), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24x2 0BFE18"), 1);  // SET OPERATING MODE, sent twice
    EXPECT_EQ(s.back(), "D24 0BFE3E");                                // and read back
    b.page().pending_write = true;
    EXPECT_EQ(b.run(io, io_write, "Writing imported settings"), io_partial);
    if (saved) setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
    tp2_imported_settings_service() = nullptr;
}

TEST(TouchPanel, AbortAndMissingShortAddress)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    configure_button(b.page().get_memory_bank(4), 2);
    for (unsigned c = 5; c <= 31; ++c) b.page().get_memory_bank(4)[c] = 0x01;
    b.bus->before = [&](size_t index) {
        if (index == 10) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing buttons settings"), DALIOperationAborted);
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    EXPECT_EQ(b.twin(4)[2], 0xFF);

    b.bus->sent.clear();
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_write, "Writing buttons settings"), io_not_supported);
    EXPECT_EQ(b.run(io, io_read, "Reading button settings"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(TouchPanel, StepCounts)
{
    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    DALI_TP2_IO io;
    EXPECT_EQ(io.get_write_specific_step_count(*b.device, *b.device->settings_backup), 7 + 16 * 11);
    DALI2MemoryBank& button = b.page().get_memory_bank(4);
    configure_button(button, 1);
    button[11] = 2;
    button[14] = 0x20;
    button[20] = 0;
    b.page().get_memory_bank(3)[3] = 1;
    b.page().get_memory_bank(3)[4] = 1;  // two of the three data bytes present
    EXPECT_EQ(io.get_write_specific_step_count(*b.device, *b.device->settings_backup),
              7 + 15 * 11 + 8 + 6 + 2);
    BaseDALI2ControlDeviceSettings other;
    EXPECT_EQ(io.get_write_specific_step_count(*b.device, other), 7);
    // The read count leaves the device's settings alone, whatever their class.
    const auto held = std::make_shared<BaseDALI2ControlDeviceSettings>();
    b.device->settings = held;
    EXPECT_GT(io.get_read_specific_step_count(*b.device), 0);
    EXPECT_EQ(b.device->settings, held);
    // On the UI thread the settings are made the panel's, keeping the DALI-2 part.
    held->set_parameter(6, 0x42);
    DALITP2_DeviceSettings* made = get_or_create_tp2_settings(*b.device);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(b.device->settings.get(), made);
    EXPECT_EQ(made->get_parameter(6), 0x42);
}

// The touch panel's settings export and import, with a private data folder.
class Tp2SettingsXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::temp_directory_path() / ("tp2_xml_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        if (const char* saved = std::getenv("XDG_DATA_HOME")) saved_home = saved;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_home) setenv("XDG_DATA_HOME", saved_home->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(home);
    }
    static void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The export as the device export nests it: "device" with the serial
    // number in its properties, the settings in "device-settings".
    static pugi::xml_node export_into(pugi::xml_document& doc, const DALITP2_DeviceSettings& s, const char* serial)
    {
        pugi::xml_node device = doc.append_child("device");
        if (serial) device.append_child("properties").append_child("production-info").append_child("serial-number").text().set(serial);
        pugi::xml_node node = device.append_child("device-settings");
        s.export_xml(node);
        return node;
    }
    static DALITP2_DeviceSettings sample()
    {
        DALITP2_DeviceSettings s;
        for (uint8_t bank : {2, 3, 4, 5, 6, 19, 20, 21})
            for (unsigned c = 0; c < 12; ++c) s.get_memory_bank(bank)[c] = static_cast<uint8_t>(bank * 16 + c);
        s.geometry[0] = {40, 40, 80, 80};
        s.geometry[1] = {-5, 90, 120, 101};  // reaching outside the area
        return s;
    }
    static void select_all(DALITP2_DeviceSettings& s)
    {
        std::vector<parameter_section> sections = s.get_parameter_sections();
        for (parameter_section& p : sections) p.selected = true;
        s.set_parameter_sections(sections);
    }
    std::filesystem::path home;
    std::optional<std::string> saved_home;
};

TEST_F(Tp2SettingsXml, RoundTripThroughAFileKeepsBanksGeometryAndPicture)
{
    ASSERT_FALSE(get_tp2_layout_folder().empty());
    const std::vector<uint8_t> own = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 0xFF, 0xFE}, fallback = {9, 8, 7};
    write(get_tp2_layout_folder() / "layout_4711.png", own);
    write(get_tp2_layout_folder() / "layout_pic.png", fallback);
    write(get_tp2_imported_layout_path(), {1});  // left over from an earlier import

    DALITP2_DeviceSettings original = sample();
    pugi::xml_document doc;
    const pugi::xml_node node = export_into(doc, original, "4711");
    const pugi::xml_node first = node.child("geometry").first_child();
    EXPECT_STREQ(first.attribute("id").value(), "0");
    EXPECT_STREQ(first.next_sibling().attribute("x").value(), "-5");
    EXPECT_STREQ(first.next_sibling().attribute("w").value(), "125");
    EXPECT_STREQ(first.next_sibling().attribute("h").value(), "11");
    const std::filesystem::path file = home / "tp2.xml";
    ASSERT_TRUE(doc.save_file(file.c_str()));

    pugi::xml_document loaded;
    ASSERT_TRUE(loaded.load_file(file.c_str()));
    DALITP2_DeviceSettings copy;
    copy.get_memory_bank(20);
    copy.get_memory_bank(21);
    select_all(copy);
    ASSERT_TRUE(copy.import_xml(loaded.child("device").child("device-settings")));
    for (uint8_t bank : {2, 3, 4, 5, 6, 19, 20, 21}) EXPECT_EQ(copy.get_memory_bank(bank).cells, original.get_memory_bank(bank).cells) << int(bank);
    EXPECT_EQ(copy.geometry, original.geometry);
    EXPECT_EQ(read(get_tp2_imported_layout_path()), own);

    // A serial whose picture is missing, and no serial at all, export
    // "layout_pic.png"; the description section left out keeps bank 2.
    for (const char* serial : {"12", static_cast<const char*>(nullptr)}) {
        pugi::xml_document other;
        const pugi::xml_node n = export_into(other, original, serial);
        DALITP2_DeviceSettings target;
        target.get_memory_bank(2)[0] = 0x55;
        target.set_parameter_sections(target.get_parameter_sections());
        ASSERT_TRUE(target.import_xml(n));
        EXPECT_EQ(read(get_tp2_imported_layout_path()), fallback);
        EXPECT_EQ(target.get_memory_bank(2)[0], 0x55);
        EXPECT_FALSE(target.get_memory_bank(2)[1].has_value());
        EXPECT_EQ(target.get_memory_bank(4).cells, original.get_memory_bank(4).cells);
    }

    // No picture at all: the export has none and the import removes the
    // imported one.
    std::filesystem::remove(get_tp2_layout_folder() / "layout_pic.png");
    pugi::xml_document bare;
    const pugi::xml_node n = export_into(bare, original, nullptr);
    EXPECT_FALSE(n.child("layout-pic"));
    DALITP2_DeviceSettings target;
    select_all(target);
    ASSERT_TRUE(target.import_xml(n));
    EXPECT_FALSE(std::filesystem::exists(get_tp2_imported_layout_path()));
}

// Buttons 0, 1, 2 and a delete of button 1: button 2 moves to index 1, every
// other index keeps its rectangle (made from its bank when missing: 0s where
// no bank is), and the export and the network file, written to disk and
// opened again, carry that list while only two buttons come back.
TEST_F(Tp2SettingsXml, ADeleteKeepsTheOtherRectanglesAndTheDeletedButtonStaysGone)
{
    DALITP2_DeviceSettings s;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.add_button());
    const tp2_button_geometry g0{0, 0, 20, 20}, g1{30, 0, 50, 20}, g2{60, 0, 90, 25};
    s.set_button_geometry(0, g0);
    s.set_button_geometry(1, g1);
    s.set_button_geometry(2, g2);
    ASSERT_TRUE(s.delete_button(1));
    std::map<uint8_t, tp2_button_geometry> expected{{0, g0}, {1, g2}, {2, g2}};
    for (uint8_t i = 3; i < 16; ++i) expected[i] = {0, 0, 0, 0};
    EXPECT_EQ(s.geometry, expected);

    pugi::xml_document doc;
    const pugi::xml_node node = export_into(doc, s, nullptr);
    const std::filesystem::path xml = home / "tp2.xml";
    ASSERT_TRUE(doc.save_file(xml.c_str()));
    platform::CArchive out;
    s.Serialize(out);
    const std::filesystem::path network = home / "tp2.net";
    write(network, out.buffer());

    pugi::xml_document loaded;
    ASSERT_TRUE(loaded.load_file(xml.c_str()));
    DALITP2_DeviceSettings from_xml;
    select_all(from_xml);
    ASSERT_TRUE(from_xml.import_xml(loaded.child("device").child("device-settings")));
    platform::CArchive in(read(network));
    DALITP2_DeviceSettings from_network;
    from_network.Serialize(in);
    for (const DALITP2_DeviceSettings* back : {&from_xml, &from_network}) {
        EXPECT_EQ(back->geometry, expected);
        EXPECT_EQ(back->count_buttons(), 2);
        EXPECT_EQ(back->find_bank(6)[3], 0xFF) << "bank 6 holds no button";
        EXPECT_EQ(back->find_bank(6)[4], 0xFF);
    }
}

TEST_F(Tp2SettingsXml, GeometryEntriesAreReadBoundedAndTheFirstWins)
{
    pugi::xml_document doc;
    DALITP2_DeviceSettings empty;
    pugi::xml_node node = export_into(doc, empty, nullptr);
    pugi::xml_node list = node.child("geometry");
    const auto btn = [&](const char* id, const char* x, const char* w) {
        pugi::xml_node b = list.append_child("btn");
        b.append_attribute("id") = id;
        b.append_attribute("x") = x;
        b.append_attribute("y") = "10";
        b.append_attribute("w") = w;
        b.append_attribute("h") = "5";
    };
    btn("256", "1", "2");     // index 0
    btn("0", "50", "50");     // a second index 0: ignored
    btn("16", "1", "1");      // no such button
    btn("3", "x", "7");       // unreadable x is 0
    DALITP2_DeviceSettings s = sample();
    select_all(s);
    ASSERT_TRUE(s.import_xml(node));
    EXPECT_EQ(s.geometry, (std::map<uint8_t, tp2_button_geometry>{{0, {1, 10, 3, 15}}, {3, {0, 10, 7, 15}}}));
}

TEST_F(Tp2SettingsXml, ARefusedFileChangesNothing)
{
    const std::vector<uint8_t> earlier = {1, 2, 3};
    ASSERT_FALSE(get_tp2_imported_layout_path().empty());
    write(get_tp2_imported_layout_path(), earlier);
    DALITP2_DeviceSettings before = sample();

    pugi::xml_document doc;
    DALITP2_DeviceSettings incoming;
    for (unsigned c = 0; c < 30; ++c) incoming.get_memory_bank(4)[c] = 0x11;
    incoming.geometry[5] = {1, 2, 3, 4};
    pugi::xml_node node = export_into(doc, incoming, nullptr);
    node.append_child("layout-pic").text().set("AQID");
    pugi::xml_document garbled;
    garbled.append_child("device-settings").append_child("geometry");  // no validity: the base refuses

    const auto unchanged = [&](DALITP2_DeviceSettings& s) {
        for (uint8_t bank : {2, 3, 4, 5, 6, 19, 20, 21}) EXPECT_EQ(s.get_memory_bank(bank).cells, before.get_memory_bank(bank).cells);
        EXPECT_EQ(s.geometry, before.geometry);
    };
    {
        DALITP2_DeviceSettings s = sample();
        select_all(s);
        EXPECT_FALSE(s.import_xml(garbled.first_child()));
        unchanged(s);
        EXPECT_EQ(read(get_tp2_imported_layout_path()), earlier);
    }
    // The picture cannot be stored (its place is taken by a folder), after
    // banks and geometry that would already have been taken.
    std::filesystem::remove(get_tp2_imported_layout_path());
    std::filesystem::create_directory(get_tp2_imported_layout_path());
    DALITP2_DeviceSettings s = sample();
    select_all(s);
    EXPECT_FALSE(s.import_xml(node));
    unchanged(s);
    EXPECT_TRUE(std::filesystem::is_directory(get_tp2_imported_layout_path()));
}

TEST_F(Tp2SettingsXml, ALargePictureGoesOutAndComesBackWhole)
{
    // Nine MiB of picture: the export carries all of it and the import
    // stores all of it.
    std::vector<uint8_t> big(9u << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    write(get_tp2_layout_folder() / "layout_pic.png", big);
    pugi::xml_document doc;
    const pugi::xml_node node = export_into(doc, sample(), nullptr);
    ASSERT_TRUE(node.child("layout-pic"));
    DALITP2_DeviceSettings target;
    select_all(target);
    ASSERT_TRUE(target.import_xml(node));
    EXPECT_TRUE(read(get_tp2_imported_layout_path()) == big);
}

TEST_F(Tp2SettingsXml, SectionsFollowThePalmAndLedBanks)
{
    const auto listed = [](const DALITP2_DeviceSettings& s) {
        std::vector<std::pair<int, bool>> out;
        for (const parameter_section& p : s.get_parameter_sections()) out.emplace_back(p.id, p.selected);
        return out;
    };
    DALITP2_DeviceSettings s;
    std::vector<std::pair<int, bool>> without;
    for (const parameter_section& p : s.get_parameter_sections())
        if (p.id < 5) without.emplace_back(p.id, p.selected);
    EXPECT_EQ(without.size(), 3u);  // groups, power cycle notification, instances
    for (const auto& [id, selected] : without) EXPECT_TRUE(id == 0 || id == 3 || id == 4) << id;
    auto expected = without;
    expected.insert(expected.end(), {{5, false}, {15, true}});
    EXPECT_EQ(listed(s), expected);
    const std::vector<parameter_section> sections = s.get_parameter_sections();
    EXPECT_EQ(sections[sections.size() - 2].caption, L"Description");
    EXPECT_EQ(sections.back().caption, L"Layout");

    s.get_memory_bank(21);
    expected.push_back({17, true});
    EXPECT_EQ(listed(s), expected);
    EXPECT_EQ(s.get_parameter_sections().back().caption, L"Geräte LEDs");
    s.get_memory_bank(20);
    expected.insert(expected.end() - 1, {16, true});
    EXPECT_EQ(listed(s), expected);
    EXPECT_EQ(s.get_parameter_sections()[expected.size() - 2].caption, L"Handfläche");
}

}  // namespace

// ---- TP2 button model and tables of the settings class ----

TEST(Tp2Settings, GeometryAccessorsMakeEntriesFromTheBankAndIgnoreIndexesAbove15)
{
    DALITP2_DeviceSettings s;
    DALI2MemoryBank& b = s.get_memory_bank(6);
    b[3] = 10;  // top
    b[4] = 20;  // left
    b[5] = 30;  // width
    b[6] = 45;  // height
    EXPECT_FALSE(s.has_button_geometry(2));
    EXPECT_EQ(s.button_geometry(2), (tp2_button_geometry{20, 10, 50, 55}));
    EXPECT_TRUE(s.has_button_geometry(2));
    // A bank with a missing cell gives an empty rectangle, still cached.
    s.get_memory_bank(7)[3] = 10;
    EXPECT_EQ(s.button_geometry(3), (tp2_button_geometry{}));
    EXPECT_TRUE(s.has_button_geometry(3));
    // Entries reaching outside the area are kept as they are.
    s.set_button_geometry(2, {-5, 90, 120, 130});
    EXPECT_EQ(s.button_geometry(2), (tp2_button_geometry{-5, 90, 120, 130}));

    s.set_button_geometry(16, {1, 2, 3, 4});
    EXPECT_FALSE(s.has_button_geometry(16));
    EXPECT_FALSE(s.has_button_geometry(255));
    // The shared entry of a bad index does not keep what a caller wrote.
    s.button_geometry(200) = {7, 7, 7, 7};
    EXPECT_EQ(s.button_geometry(16), (tp2_button_geometry{}));
    EXPECT_EQ(s.geometry.size(), 2u);
}

TEST(Tp2Settings, AddCountKeyBeepAndDeleteThroughTheClass)
{
    DALITP2_DeviceSettings s;
    // No button: bank 4's cell 23 alone carries the key beep.
    s.set_key_beep(true);
    EXPECT_EQ(s.find_bank(4)[23], 0);
    EXPECT_TRUE(s.is_key_beep_enabled());
    EXPECT_EQ(s.count_buttons(), 0);

    // Bank 4 then holds no button and is the first one taken.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(s.add_button(), static_cast<uint8_t>(4 + i));
    EXPECT_FALSE(s.add_button().has_value());
    EXPECT_EQ(s.count_buttons(), 16);
    EXPECT_EQ(s.find_bank(19)[23], 0) << "a new button takes the key beep on as 0";
    s.set_key_beep(true);
    EXPECT_EQ(s.find_bank(19)[23], 15);

    // CmdX of the last button: a delayed off (two extra bytes) at offset 5.
    DALI2MemoryBank& last = s.get_memory_bank(19);
    last[17] = 1;
    last[11] = 10;
    last[14] = 0x60;
    last[20] = 5;
    s.get_memory_bank(3)[8] = 0x12;
    s.get_memory_bank(3)[9] = 0x34;
    s.set_button_geometry(15, {1, 2, 3, 4});
    ASSERT_TRUE(s.delete_button(0));
    EXPECT_EQ(s.count_buttons(), 15);
    EXPECT_EQ(s.find_bank(18)[20], 0) << "the run moved to the start of bank 3";
    EXPECT_EQ(s.find_bank(3)[3], 0x12);
    EXPECT_EQ(s.find_bank(3)[4], 0x34);
    EXPECT_FALSE(s.find_bank(3)[8].has_value());
    EXPECT_EQ(s.find_bank(18)[23], 14);
    EXPECT_EQ(s.find_bank(19)[3], 0xFF);
    EXPECT_EQ(s.find_bank(19)[4], 0xFF);
    EXPECT_EQ(s.button_geometry(14), (tp2_button_geometry{1, 2, 3, 4}));
    EXPECT_EQ(s.geometry.at(15), (tp2_button_geometry{1, 2, 3, 4})) << "index 15 keeps its rectangle";
    // The freed bank is the next one taken.
    EXPECT_EQ(s.add_button(), uint8_t{19});

    s.set_key_beep(false);
    EXPECT_FALSE(s.is_key_beep_enabled());
    EXPECT_EQ(s.find_bank(10)[23], 0xFF);
}

TEST(Tp2Settings, CommandBytesTheirKindsLengthsAndRuns)
{
    struct row {
        uint8_t command;
        int kind, length;
    };
    for (const row& r : {row{0, 0, -2}, row{1, 1, 2}, row{2, 3, 3}, row{3, 26, 33}, row{4, 27, 1}, row{5, 25, -1},
                         row{6, 10, 0}, row{7, 11, 0}, row{8, 23, 0}, row{9, 24, 0}, row{10, 28, 2}, row{11, 0, -2},
                         row{0x20, 0, -2}, row{0xFF, 0, -2}}) {
        EXPECT_EQ(tp2_command_kind(r.command), r.kind) << int(r.command);
        EXPECT_EQ(tp2_command_data_length(r.command), r.length) << int(r.command);
    }

    DALI2MemoryBank macro(3);
    std::vector<uint8_t> out{9};
    EXPECT_TRUE(DTP2_MacroDataBank(macro).read_command_data(3, 6, out)) << "DT8 COOLER X3 has no extra bytes";
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(DTP2_MacroDataBank(macro).read_command_data(3, 0x20, out));
    EXPECT_FALSE(DTP2_MacroDataBank(macro).read_command_data(3, 1, out)) << "absent cells";

    for (unsigned c = 3; c <= 12; ++c) macro[c] = static_cast<uint8_t>(c == 8 ? 0x81 : c - 2);
    ASSERT_TRUE(DTP2_MacroDataBank(macro).read_command_data(3, 5, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0x81, 7, 8, 9, 10}));
    // Without an end mark the run takes every whole record up to cell 254.
    for (unsigned c = 3; c <= 254; ++c) macro[c] = 0x01;
    ASSERT_TRUE(DTP2_MacroDataBank(macro).read_command_data(3, 5, out));
    EXPECT_EQ(out.size(), 250u);
    EXPECT_FALSE(DTP2_MacroDataBank(macro).read_command_data(250, 5, out));

    // The button's view: which commands its function uses and whether their
    // bytes lie in bank 3.
    DALI2MemoryBank button(4);
    EXPECT_FALSE(DTP2_ButtonBank(button).uses_command_x()) << "no function cell";
    button[17] = 1;
    button[14] = 0x60;
    button[15] = 0x60;
    EXPECT_TRUE(DTP2_ButtonBank(button).has_command_x_data());
    EXPECT_FALSE(DTP2_ButtonBank(button).has_command_y_data()) << "function 1 sends CmdX only";
    button[17] = 35;
    EXPECT_FALSE(DTP2_ButtonBank(button).uses_command_x());
    DALI2MemoryBank palm(20);
    palm.cells = button.cells;
    DTP2_ButtonBank palm_image(palm);
    palm_image.reset_to_defaults();
    EXPECT_EQ(palm_image[17], 35) << "only banks 4..19 are reset";
    DTP2_ButtonBank image(button);
    button[0] = 0x99;
    EXPECT_EQ(image.bank_number(), 4) << "a copy of the bank's number";
    EXPECT_FALSE(image[0].has_value()) << "and of its cells, not a view of them";
    image[1] = 0x11;
    image.reset_to_defaults();
    EXPECT_EQ(image[0], 0x22);
    EXPECT_FALSE(image[1].has_value());
    EXPECT_EQ(image[17], 0);
}

TEST(Tp2Settings, FunctionAndCommandTables)
{
    bool x = true, y = true, third = true;
    EXPECT_TRUE(tp2_function_info(1, x, y, third));
    EXPECT_TRUE(x);
    EXPECT_FALSE(y);
    EXPECT_FALSE(third);
    EXPECT_FALSE(tp2_function_info(35, x, y, third));
    EXPECT_FALSE(x || y);
    EXPECT_FALSE(tp2_function_info(12, x, y, third));
    for (int code : {20, 21, 22, 27, 28, 29}) EXPECT_TRUE(is_slider_button_function(code)) << code;
    EXPECT_FALSE(is_slider_button_function(30));
    for (int code : {16, 17, 18, 19}) EXPECT_TRUE(is_circle_button_function(code)) << code;
    for (int code = 0; code <= 40; ++code) {
        const bool four = code == 18 || code == 19 || code == 21 || code == 22 || (code >= 27 && code <= 30);
        EXPECT_EQ(tp2_target_address_count(code), four ? 4 : 1) << code;
    }

    EXPECT_EQ(tp2_button_function_list(nullptr),
              (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29}));
    EXPECT_EQ(tp2_palm_function_list(), (std::vector<uint8_t>{0, 1, 4, 5}));
    EXPECT_EQ(tp2_button_function_text(9), L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY");
    for (int code : {12, 26, 30, 35}) EXPECT_TRUE(tp2_button_function_text(code).empty()) << code;

    tp2_bench b("SimDALI2_TouchPanel_Device", 413);
    const CDALIDevice* device = b.device.get();
    b.with_features({});
    EXPECT_EQ(tp2_button_function_list(device).size(), 23u);
    b.with_features({102});
    EXPECT_EQ(tp2_button_function_list(device).size(), 24u);
    EXPECT_EQ(tp2_button_function_list(device).back(), 30);
    b.with_features({102, 103});
    std::vector<uint8_t> offered = tp2_button_function_list(device);
    ASSERT_EQ(offered.size(), 25u);
    EXPECT_EQ(offered[23], 30);
    EXPECT_EQ(offered[24], 35);

    const std::vector<tp2_command_entry> commands = tp2_button_command_list(nullptr);
    ASSERT_EQ(commands.size(), 37u);
    EXPECT_EQ(commands[0].dali_command, tp2_direct_arc_power);
    EXPECT_EQ(commands[10].dali_command, 10);
    EXPECT_EQ(commands[26].dali_command, 31);
    EXPECT_EQ(commands[27].code, 1);
    EXPECT_EQ(std::wstring(commands[27].caption), L"Go Home");
    EXPECT_EQ(commands[36].code, 10);
    EXPECT_EQ(commands[36].kind, 28);
    for (const tp2_command_entry& e : commands) EXPECT_EQ(e.options, 0u);
    b.with_features({127});
    for (const tp2_command_entry& e : tp2_button_command_list(device))
        EXPECT_EQ(e.options, e.dali_command < 0 && (e.kind == 25 || e.kind == 26 || e.kind == 28) ? 1u : 0u)
            << int(e.code);
    EXPECT_TRUE(tp2_command_list(device).empty()) << "power-up commands need their feature";

    EXPECT_TRUE(tp2_command_list(nullptr).empty());
    b.with_features({110});
    const std::vector<tp2_command_entry> powerup = tp2_command_list(device);
    ASSERT_EQ(powerup.size(), 21u);
    EXPECT_EQ(powerup[0].dali_command, tp2_direct_arc_power);
    EXPECT_EQ(powerup[1].dali_command, 0);
    EXPECT_EQ(powerup[4].dali_command, 10);
    EXPECT_EQ(powerup[20].dali_command, 31);
}

