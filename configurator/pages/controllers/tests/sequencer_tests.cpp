// The DALI-2 sequencer: its bank codecs, the XML import's checks, and its
// pages offscreen against the simulated sequencer on the virtual bus (Read
// fills, an edit marks the page, Write sends the held cells, failures show).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/sequencer_banks.h"
#include "configurator/io/control/sequencer_io.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/sequencer/sequencer_pages.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/shared/command_picker.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/ui/layout.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

TEST(SequencerBanks, AddressCodec)
{
    struct row {
        int kind, number;
        uint8_t byte;
    };
    for (const row& r : {row{0, 0, 0x00}, row{1, 0, 0xFF}, row{2, 0, 0x81}, row{2, 15, 0x9F}, row{3, 0, 0x01}, row{3, 63, 0x7F}}) {
        EXPECT_EQ(d2seq_encode_address_byte(r.kind, r.number), r.byte);
        EXPECT_EQ(d2seq_decode_address_byte(r.byte), (d2seq_address{r.kind, r.number})) << int(r.byte);
    }
    for (uint8_t none : {0x00, 0xA0, 0xC3, 0xFE}) EXPECT_EQ(d2seq_decode_address_byte(none).kind, 0) << int(none);
    EXPECT_EQ(d2seq_decode_address_byte(0x80), (d2seq_address{2, 0}));
}

TEST(SequencerBanks, MacroDataFollowsCodeAndCapacity)
{
    D2Seq_SequenceBank b;
    EXPECT_EQ(b.get_macro_capacity(), 100);
    EXPECT_EQ(b.get_max_command_count(), 20);
    b.set_macro_code(5);
    EXPECT_FALSE(b.set_macro_data(std::vector<uint8_t>(12, 1))) << "12 bytes are no whole records";
    std::vector<uint8_t> two(10, 0x01);
    two[5] = 0x81;  // the end mark in the second record
    ASSERT_TRUE(b.set_macro_data(two));
    b.set_destination(0x05);
    EXPECT_EQ(b.get_macro_data(), two);
    EXPECT_TRUE(b.has_complete_macro());
    b[11].reset();
    EXPECT_TRUE(b.get_macro_data().empty()) << "a record with a missing cell";
    EXPECT_FALSE(b.has_complete_macro());

    // A user-command macro is complete without a destination (its records
    // carry their addresses); a dynamic scene is not.
    D2Seq_SequenceBank u;
    u.set_macro_code(5);
    ASSERT_TRUE(u.set_macro_data({0x80, 1, 2, 3, 4}));
    EXPECT_TRUE(u.has_complete_macro());
    D2Seq_SequenceBank d;
    d[0] = 20;  // 13 bytes of room
    d.set_macro_code(3);
    EXPECT_FALSE(d.set_macro_data(std::vector<uint8_t>(33, 7)));
    d[0] = 254;
    ASSERT_TRUE(d.set_macro_data(std::vector<uint8_t>(33, 7)));
    EXPECT_FALSE(d.has_complete_macro());
    d.set_macro_code(0);
    EXPECT_FALSE(d[8].has_value()) << "code 0 clears the data";
}

// An export of empty settings with the given elements in place of its own.
pugi::xml_node sequence_file(pugi::xml_document& doc, const char* elements)
{
    pugi::xml_node node = doc.append_child("device-settings");
    DALI2Sequencer_DeviceSettings().export_xml(node);
    node.remove_child("sequences");
    pugi::xml_document part;
    EXPECT_TRUE(part.load_string((std::string("<x>") + elements + "</x>").c_str()));
    for (pugi::xml_node c : part.child("x").children()) node.append_copy(c);
    return node;
}

TEST(SequencerXml, ImportChecksTheSequenceNumberAndKeepsARefusedFileOut)
{
    struct row {
        const char* number;
        bool accepted;
    };
    for (const row& r : {row{"-1", false}, row{"3", true}, row{"4", false}, row{"252", false}}) {
        DALI2Sequencer_DeviceSettings s;
        s.get_memory_bank(3)[11] = 0x85;
        s.set_parameter_sections(s.get_parameter_sections());
        pugi::xml_document doc;
        const std::string xml = std::string("<powerup delay=\"200\" enable=\"1\" s=\"4\"/><sequences><sequence number=\"") +
                                r.number + "\" dest=\"G3\" macro=\"5\"><macro-data>80,01,02,03,04</macro-data></sequence></sequences>";
        EXPECT_EQ(s.import_xml(sequence_file(doc, xml.c_str())), r.accepted) << r.number;
        for (uint8_t n : {0, 3}) EXPECT_FALSE(s.banks.contains(n) && s.banks.at(n)[20].has_value());
        if (r.accepted) {
            const auto seq = typed_bank_copy<D2Seq_SequenceBank>(s.get_memory_bank(7));
            EXPECT_EQ(seq.get_destination(), 0x87);
            EXPECT_EQ(seq.get_macro_data(), (std::vector<uint8_t>{0x80, 1, 2, 3, 4}));
            // A delay of 200 keeps its low seven bits; "s" 4 is ignored.
            EXPECT_EQ(s.get_memory_bank(3)[11].value(), 0x80 | (200 & 0x7F));
            EXPECT_FALSE(s.get_memory_bank(3)[12].has_value());
        } else {
            EXPECT_EQ(s.get_memory_bank(3)[11].value(), 0x85) << "nothing of a refused file is taken";
            EXPECT_FALSE(s.banks.contains(7));
        }
    }
}

TEST(SequencerXml, ExportAndImportRoundTrip)
{
    DALI2Sequencer_DeviceSettings s;
    D2Seq_CommonBank c;
    c.set_listen_address(0, 0xFE);
    c.set_listen_address(1, 0x87);
    c.set_listen_address(2, 0x0B);
    c.set_listen_address(3, 0);
    for (int i = 0; i < 4; ++i) c.set_listen_option(i, static_cast<uint8_t>(0x10 + i));
    s.get_memory_bank(3).cells = c.cells;
    D2Seq_SequenceBank q(5);
    q.set_destination(0x05);
    q.set_macro_code(5);
    ASSERT_TRUE(q.set_macro_data({0xA5, 0x0F, 0xFF, 0, 1}));
    s.get_memory_bank(5).cells = q.cells;
    pugi::xml_document out;
    pugi::xml_node node = out.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("listen-addr").attribute("addr0").value(), "B");
    EXPECT_STREQ(node.child("listen-addr").attribute("addr1").value(), "G3");
    EXPECT_STREQ(node.child("sequences").child("sequence").child("macro-data").text().get(), "a5,0f,ff,00,01");

    DALI2Sequencer_DeviceSettings back;
    back.set_parameter_sections(back.get_parameter_sections());
    ASSERT_TRUE(back.import_xml(node));
    const auto got = typed_bank_copy<D2Seq_CommonBank>(back.get_memory_bank(3));
    EXPECT_EQ(got.get_listen_address(0), 0xFF);
    EXPECT_EQ(got.get_listen_address(1), 0x87);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.get_listen_option(i), 0x10 + i);
    EXPECT_EQ(typed_bank_copy<D2Seq_SequenceBank>(back.get_memory_bank(5)).get_macro_data(),
              (std::vector<uint8_t>{0xA5, 0x0F, 0xFF, 0, 1}));
}

// A user-command sequence has no destination; it still goes into the file
// and comes back from it.
TEST(SequencerXml, AUserCommandSequenceWithoutDestinationSurvivesTheFile)
{
    DALI2Sequencer_DeviceSettings s;
    DALI2MemoryBank& bank = s.get_memory_bank(4);
    bank[0] = uint8_t{254};
    bank[7] = uint8_t{5};
    // One command record; bit 7 of its first byte ends the macro.
    const uint8_t data[] = {0x85, 0x01, 0x02, 0x03, 0x04};
    for (unsigned i = 0; i < 5; ++i) bank[8 + i] = data[i];
    pugi::xml_document out;
    pugi::xml_node node = out.append_child("device-settings");
    s.export_xml(node);
    const pugi::xml_node sequence = node.child("sequences").child("sequence");
    EXPECT_STREQ(sequence.attribute("number").value(), "0");
    EXPECT_FALSE(sequence.attribute("dest"));
    EXPECT_STREQ(sequence.attribute("macro").value(), "5");
    EXPECT_STREQ(sequence.child("macro-data").text().get(), "85,01,02,03,04");

    DALI2Sequencer_DeviceSettings back;
    back.get_memory_bank(4)[0] = uint8_t{254};
    back.set_parameter_sections(back.get_parameter_sections());
    ASSERT_TRUE(back.import_xml(node));
    const DALI2MemoryBank& got = back.get_memory_bank(4);
    ASSERT_TRUE(got[7].has_value());
    EXPECT_EQ(got[7].value(), 5);
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_TRUE(got[8 + i].has_value()) << 8 + i;
        EXPECT_EQ(got[8 + i].value(), data[i]) << 8 + i;
    }
    EXPECT_FALSE(got[3].has_value());
}

// A short address above 63 in a file names no device: the listen addresses
// and the destination it gives are 0, never the broadcast byte 0xFF.
TEST(SequencerXml, AShortAddressAbove63IsNoBroadcast)
{
    const char* xml = R"(<device-settings><validity>1</validity>
        <listen-addr addr0="A64" addr1="A255" addr2="A63" addr3="B"/>
        <sequences><sequence number="1" dest="A64" macro="5"><macro-data>01,02,03,04,05,86,07,08,09,0a</macro-data></sequence></sequences>
        </device-settings>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    DALI2Sequencer_DeviceSettings s;
    std::vector<parameter_section> chosen = s.get_parameter_sections();
    for (parameter_section& p : chosen) p.selected = true;
    s.set_parameter_sections(chosen);
    ASSERT_TRUE(s.import_xml(doc.child("device-settings")));
    const auto listen = typed_bank_copy<D2Seq_CommonBank>(s.get_memory_bank(3));
    const uint8_t expected[] = {0x00, 0x00, 2 * 63 + 1, 0xFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(listen.get_listen_address(i), expected[i]) << "addr" << i;
    EXPECT_EQ(typed_bank_copy<D2Seq_SequenceBank>(s.get_memory_bank(5)).get_destination(), 0x00);
}

// A file written by hand in the documented form: every key of every section
// must reach its cell of bank 3 or of its sequence bank.
TEST(SequencerXml, ImportTakesEveryKeyOfEverySection)
{
    std::string dynamic_scene;
    for (int i = 0; i < 33; ++i) dynamic_scene += fmt::format("{}{:02x}", i ? "," : "", 0x40 + i);
    const std::string xml = R"(<device-settings><validity>1</validity>
        <listen-addr addr0="A3" addr1="G4" addr2="B" addr3="" opt0="1" opt1="2" opt2="3" opt3="130"/>
        <powerup delay="45" enable="1" s="2"/>
        <sequences>
          <sequence number="0" dest="G1" macro="3"><macro-data>)" + dynamic_scene + R"(</macro-data></sequence>
          <sequence number="3" dest="A9" macro="5"><macro-data>01,02,03,04,05,86,07,08,09,0a</macro-data></sequence>
        </sequences>
        <dali-memory-banks>
          <bank id="2"><data offset="3">11,22</data></bank>
          <bank id="3"><data offset="13">10,1f,ff,12</data></bank>
        </dali-memory-banks></device-settings>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));

    DALI2Sequencer_DeviceSettings s;
    // Every section chosen, the start commands included (their device
    // supports them).
    std::vector<parameter_section> chosen = s.get_parameter_sections();
    for (parameter_section& p : chosen) p.selected = true;
    if (std::none_of(chosen.begin(), chosen.end(), [](const parameter_section& p) { return p.id == 18; }))
        chosen.emplace_back(18, L"Szene befiehlt Verhalten", true);
    s.set_parameter_sections(chosen);
    ASSERT_TRUE(s.import_xml(doc.child("device-settings")));

    const DALI2MemoryBank& common = s.find_bank(3);
    struct cell {
        unsigned at;
        uint8_t value;
        const char* what;
    } cells[] = {
        {3, 7, "addr0 A3"},          {4, 0x89, "addr1 G4"},       {5, 0xFF, "addr2 broadcast"},
        {6, 0, "addr3 none"},        {7, 1, "opt0"},              {8, 2, "opt1"},
        {9, 3, "opt2"},              {10, 130, "opt3"},           {11, 0x80 | 45, "power-up enable and delay"},
        {12, 2, "power-up sequence"}, {13, 0x10, "start command A"}, {14, 0x1F, "start command B"},
        {15, 0xFF, "start command C"}, {16, 0x12, "start command D"},
    };
    for (const cell& c : cells) {
        ASSERT_TRUE(common[c.at].has_value()) << c.what;
        EXPECT_EQ(common[c.at].value(), c.value) << c.what;
    }
    ASSERT_TRUE(s.has_memory_bank(2));
    EXPECT_EQ(s.find_bank(2)[3].value_or(0), 0x11) << "Description";
    EXPECT_EQ(s.find_bank(2)[4].value_or(0), 0x22) << "Description";

    const auto a = typed_bank_copy<D2Seq_SequenceBank>(s.find_bank(4));
    EXPECT_EQ(a.get_destination(), 0x83) << "sequence A to group 1";
    EXPECT_EQ(a.get_macro_code(), 3);
    const std::vector<uint8_t> scene = a.get_macro_data();
    ASSERT_EQ(scene.size(), 33u);
    for (size_t i = 0; i < scene.size(); ++i) EXPECT_EQ(scene[i], 0x40 + i) << "dynamic scene byte " << i;
    const auto d = typed_bank_copy<D2Seq_SequenceBank>(s.find_bank(7));
    EXPECT_EQ(d.get_destination(), 19) << "sequence D to short address 9";
    EXPECT_EQ(d.get_macro_code(), 5);
    EXPECT_EQ(d.get_macro_data(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0x86, 7, 8, 9, 10}));
}

// A file that names one listen address changes that address alone: the
// other listen addresses, the option bytes and the power-up cells of bank 3
// keep what the device held.
TEST(SequencerXml, AListenAddressAloneChangesOnlyItsCell)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<device-settings><validity>1</validity><listen-addr addr2="G5"/></device-settings>)"));
    DALI2Sequencer_DeviceSettings s;
    DALI2MemoryBank& held = s.get_memory_bank(3);
    for (unsigned c = 3; c <= 12; ++c) held[c] = static_cast<uint8_t>(0x20 + c);
    std::vector<parameter_section> chosen = s.get_parameter_sections();
    for (parameter_section& p : chosen) p.selected = true;
    s.set_parameter_sections(chosen);
    ASSERT_TRUE(s.import_xml(doc.child("device-settings")));
    const DALI2MemoryBank& got = s.find_bank(3);
    for (unsigned c = 3; c <= 12; ++c) {
        ASSERT_TRUE(got[c].has_value()) << c;
        // Group 5 as an address byte: 0x81 + 2 * 5.
        EXPECT_EQ(got[c].value(), c == 5 ? 0x8B : 0x20 + c) << "cell " << c;
    }
}

// ---- the pages against the twin ----

bool bridge_probe(uint32_t data) { return data == 0xA500 || data == 0xA100 || data == 0xFFFE1D || data == 0xFFFE1E; }

class SequencerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<DALI2_Sequencer_IO>();
        };
        auto owned = make_simulated_family("SimDALI2Sequencer_device", 0, 0, 0);
        sim = owned.get();
        set_sim24_short_address(*sim, 5);
        b.bus->add_device(std::move(owned));
        DALI2MemoryBank& general = twin(3);
        const uint8_t cells[] = {0x87, 0xFF, 0x0B, 0x00, 0x02, 0x01, 0x03, 0x00, 0x85, 0x01};
        for (unsigned i = 0; i < std::size(cells); ++i) general[3 + i] = cells[i];
        DALI2MemoryBank& a = twin(4);
        a[3] = 0x0B;
        a[7] = 5;
        const uint8_t record[] = {0x80, 0x01, 0x0B, 0x05, 0x00};
        for (unsigned i = 0; i < 5; ++i) a[8 + i] = record[i];

        device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 434;
        device->name = L"Sequencer";
        device->settings = std::make_shared<DALI2Sequencer_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 600);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    template <class Panel>
    Panel* panel()
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<Panel*>(w)) return found;
        return nullptr;
    }
    // The (bank, cell) pairs written by WRITE MEMORY LOCATION, the lock
    // byte left out.
    std::vector<std::pair<int, int>> written() const
    {
        std::vector<std::pair<int, int>> out;
        int bank = -1, pointer = -1;
        for (const auto& f : b.bus->sent()) {
            if (bridge_probe(f.data)) continue;
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (b1 == 0xC1 && b2 == 0x31) bank = static_cast<int>(b3);
            if (b1 == 0xC1 && b2 == 0x30) pointer = static_cast<int>(b3);
            if (b1 == 0xC7) {
                bank = static_cast<int>(b2);
                pointer = static_cast<int>(b3);
            }
            if (b2 == 0xFE && b3 == 0x3C) ++pointer;
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                if (pointer != 2) out.emplace_back(bank, pointer);
                ++pointer;
            }
            if (b1 == 0xC5 && b2 != 2) out.emplace_back(bank, static_cast<int>(b2));  // DIRECT WRITE MEMORY
        }
        return out;
    }
    BaseDeviceSettings* edited() { return get_device_settings(*device); }

    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

TEST_F(SequencerPage, ReadFillsTheGeneralAndSequenceTabs)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::vector<int> tabs = page->shown_tab_ids();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), 1031), tabs.end());
    for (int n = 0; n < 4; ++n) EXPECT_NE(std::find(tabs.begin(), tabs.end(), n), tabs.end());

    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    ASSERT_TRUE(listen);
    std::vector<destination_row_value> rows;
    listen->rows->get_row_values(rows);
    EXPECT_EQ(rows, (std::vector<destination_row_value>{{3, 2}, {-1, 1}, {5, 3}, {-1, 0}})) << "G3, B, A5, none";
    EXPECT_TRUE(listen->checks[0]->start->isChecked());
    EXPECT_FALSE(listen->checks[0]->stop->isChecked());
    EXPECT_TRUE(listen->checks[2]->stop->isChecked());
    auto* powerup = panel<d2s_powerup_panel>();
    ASSERT_TRUE(powerup);
    EXPECT_EQ(powerup->action->currentData().toInt(), 1);
    EXPECT_EQ(powerup->delay->text(), "5");
    EXPECT_FALSE(panel<d2s_start_commands_panel>()) << "no scene start commands without feature 128";

    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->type_combo->currentData().toInt(), 25);
    EXPECT_FALSE(page->is_modified());
}

// The command list's "none" entry and prefix (a printf text with the macro
// code) and the destination's caption come from the string table.
TEST_F(SequencerPage, TheCommandPrefixAndTheDestinationCaptionComeFromTheStringTable)
{
    const struct {
        const char* what;
        std::map<int, std::wstring> table;
        std::vector<QString> items;
        QString caption;
    } cases[] = {
        {"German", {},
         {QStringLiteral("Keiner"), QStringLiteral("Makro M3: Dynamische Szene"),
          QStringLiteral("Makro M5: Benutzerdefinierte DALI- Befehle")},
         QStringLiteral("Zieladresse:")},
        {"the table's texts", {{1200, L"Macro M%d - "}, {435, L"Destination address:"}, {624, L"None"}},
         {QStringLiteral("None"), QStringLiteral("Macro M3 - Dynamische Szene"),
          QStringLiteral("Macro M5 - Benutzerdefinierte DALI- Befehle")},
         QStringLiteral("Destination address:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        numbered_texts texts({}, c.table);
        page.reset();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 600);
        page->activate(device->id, b.network);
        read();
        ASSERT_TRUE(page->select_tab_by_id(0));
        auto* seq = panel<d2_sequence_panel>();
        ASSERT_TRUE(seq);
        std::vector<QString> items;
        for (int i = 0; i < seq->type_combo->count(); ++i) items.push_back(seq->type_combo->itemText(i));
        EXPECT_EQ(items, c.items);
        auto* destination = panel<dali2_sequencer_dest_addr_x1_panel>();
        ASSERT_TRUE(destination);
        auto* box = destination->findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title(), c.caption);
        page.reset();
    }
}

// A change in the listen-address panel refreshes its rows: device names
// added to the network since the load appear in the address lists.
TEST_F(SequencerPage, AListenAddressChangeRefreshesTheRows)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    ASSERT_TRUE(listen);
    const auto named = [&] {
        for (const QComboBox* c : listen->findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i)
                if (c->itemText(i).contains("Neuer Name")) return true;
        return false;
    };
    EXPECT_FALSE(named());
    for (uint8_t a = 0; a < 64; ++a)
        for (int c : {device_class::control_gear, device_class::dali2_control_device})
            if (a != 5 || c != device_class::dali2_control_device) {
                auto d = b.network->get_or_add_sub_device(0, a, c);
                d->short_address = a;
                d->name = L"Neuer Name";
            }
    listen->checks[0]->stop->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(named()) << "the rows were refreshed";
}

TEST_F(SequencerPage, AnEditMarksThePageAndWriteSendsTheHeldCells)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* powerup = panel<d2s_powerup_panel>();
    ASSERT_TRUE(powerup);
    powerup->delay->setText("100");
    emit powerup->delay->textEdited("100");
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->is_modified());

    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(3)[11].value(), 0x80 | 100);
    EXPECT_EQ(twin(3)[3].value(), 0x87);
    std::vector<int> general;
    for (const auto& [bank, cell] : written())
        if (bank == 3) general.push_back(cell);
    EXPECT_EQ(general, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    EXPECT_FALSE(page->is_modified());
}

// The power-up byte (0x80 | 100 = 0xE4 into cell 11) refused by the bus,
// whether it goes as WRITE MEMORY LOCATION (C1 20/21 E4) or DIRECT WRITE
// MEMORY (C5 0B E4): the Write fails, the page stays modified and the
// device's settings keep the byte the device has.
TEST_F(SequencerPage, ARefusedBankWriteFailsTheWrite)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    const uint8_t before = twin(3)[11].value();
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* powerup = panel<d2s_powerup_panel>();
    ASSERT_TRUE(powerup);
    powerup->delay->setText("100");
    emit powerup->delay->textEdited("100");
    QCoreApplication::processEvents();
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if (data == 0xC120E4 || data == 0xC121E4 || data == 0xC50BE4) return recording_bus::bus_error;
        return std::nullopt;
    };
    write();
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(twin(3)[11].value(), before);
    const auto* held = dynamic_cast<const DALI2Sequencer_DeviceSettings*>(device->settings.get());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->find_bank(3)[11].value_or(0), before) << "the device's settings keep the device's byte";
    EXPECT_TRUE(page->is_modified());
}

// The power-up actions are texts of the two-language table.
TEST_F(SequencerPage, PowerUpActionsInTheProgramsLanguage)
{
    const int language = settings().language_id;
    const struct {
        int language;
        const char* none;
        const char* first;
        const char* last;
    } rows[] = {{0, "Keiner", "Sequenz A starten", "Sequenz D starten"},
                {1, "None", "Start Sequence A", "Start Sequence D"}};
    for (const auto& r : rows) {
        settings().language_id = r.language;
        read();
        ASSERT_TRUE(page->select_tab_by_id(1031));
        auto* powerup = panel<d2s_powerup_panel>();
        ASSERT_TRUE(powerup);
        EXPECT_EQ(powerup->action->itemText(powerup->action->findData(-1)), r.none);
        EXPECT_EQ(powerup->action->itemText(powerup->action->findData(0)), r.first);
        EXPECT_EQ(powerup->action->itemText(powerup->action->findData(3)), r.last);
    }
    settings().language_id = language;
}

TEST_F(SequencerPage, ABadDelayIsRefusedBeforeAnyFrame)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* powerup = panel<d2s_powerup_panel>();
    ASSERT_TRUE(powerup);
    const struct {
        const char* text;
        const wchar_t* message;
    } rows[] = {
        {"128", L"Power Up delay value must be between 0 and 127sec !"},
        {"12a", L"Invalid Power Up delay value!"},
        {"", L"Invalid Power Up delay value!"},
        // Digits only: no blanks around the number, no sign.
        {" 12", L"Invalid Power Up delay value!"},
        {"12 ", L"Invalid Power Up delay value!"},
        {"+12", L"Invalid Power Up delay value!"},
    };
    for (const auto& r : rows) {
        powerup->delay->setText(r.text);
        emit powerup->delay->textEdited(r.text);
        b.bus->clear();
        write();
        EXPECT_TRUE(written().empty()) << r.text;
        EXPECT_NE(page->last_message().find(r.message), std::wstring::npos)
            << r.text << ": " << wstring_to_utf8(page->last_message());
    }
}

TEST_F(SequencerPage, NoneClearsTheMacroButKeepsTheDestination)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    seq->type_combo->setCurrentIndex(seq->type_combo->findData(0));
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const auto a = typed_bank_copy<D2Seq_SequenceBank>(memory_bank_adapter(4, device->settings.get()).settings_bank_or_throw());
    EXPECT_EQ(a.get_macro_code(), 0);
    EXPECT_FALSE(a[8].has_value());
    EXPECT_EQ(a.get_destination(), 0x0B);
    EXPECT_EQ(twin(4)[7].value(), 0);
}

// The destination row of a dynamic scene goes into the sequence first; a
// scene the bank has no room for is refused and the bank keeps its macro.
TEST_F(SequencerPage, ADynamicSceneTooBigForTheBankKeepsTheMacroButTakesTheDestination)
{
    twin(4)[0] = 20;  // room for 13 bytes
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    seq->type_combo->setCurrentIndex(seq->type_combo->findData(26));
    seq->destination->row->set_row_values({{9, 3}});  // short address 9
    b.bus->clear();
    write();
    EXPECT_NE(page->last_message().find(L"Macro too big!"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(written().empty());
    const DALI2MemoryBank& a = memory_bank_adapter(4, edited()).settings_bank_or_throw();
    ASSERT_TRUE(a[3].has_value());
    EXPECT_EQ(a[3].value(), 2 * 9 + 1) << "the destination";
    EXPECT_EQ(a[7].value(), 5) << "the user-command macro stays";
    EXPECT_EQ(a[8].value(), 0x80);
}

TEST_F(SequencerPage, EditsOfOneSequenceSurviveSwitchingToAnother)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    seq->type_combo->setCurrentIndex(seq->type_combo->findData(0));
    ASSERT_TRUE(page->select_tab_by_id(1));
    EXPECT_EQ(typed_bank_copy<D2Seq_SequenceBank>(memory_bank_adapter(4, edited()).settings_bank_or_throw()).get_macro_code(), 0);
    EXPECT_TRUE(page->is_modified());
}

// The user's changes inside a user-command sequence (the repeat box, a
// deleted command) mark the page, so leaving it asks before they are lost;
// reading the sequence does not.
TEST_F(SequencerPage, EditsOfTheUserCommandListMarkThePage)
{
    const std::vector<std::pair<const char*, std::function<void(MacroCustomCommands2Page&)>>> edits = {
        {"repeat", [](MacroCustomCommands2Page& p) { p.repeat_box()->click(); }},
        {"delete",
         [](MacroCustomCommands2Page& p) {
             p.commands()->select_rows({0});
             p.commands()->delete_button()->click();
         }},
    };
    for (const auto& [name, edit] : edits) {
        read();
        ASSERT_TRUE(page->select_tab_by_id(0));
        auto* commands = panel<MacroCustomCommands2Page>();
        ASSERT_TRUE(commands) << "sequence A holds user-defined commands";
        QCoreApplication::processEvents();
        ASSERT_FALSE(page->is_modified()) << name;
        edit(*commands);
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->is_modified()) << name;
    }
}

// Leaving the page closes the command picker of a user-command sequence: it
// is a window of its own and would stay open over whatever is shown next.
TEST_F(SequencerPage, LeavingThePageClosesTheCommandPicker)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* commands = panel<MacroCustomCommands2Page>();
    ASSERT_TRUE(commands) << "sequence A holds user-defined commands";
    commands->commands()->insert_commands();
    QWidget* picker = commands->commands()->picker();
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->isHidden());
    page->deactivate();
    EXPECT_TRUE(picker->isHidden());
}

// A dynamic scene shows the destination row 0.603 of the sequence panel's
// width wide; inside its box (within frame and caption) the row sits 2 px
// from the left and 13 px from the top, 10 px narrower than the box.
TEST_F(SequencerPage, TheDestinationRowTakesItsShareOfThePanel)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    seq->type_combo->setCurrentIndex(seq->type_combo->findData(26));
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(seq->destination->isVisible());
    EXPECT_EQ(seq->destination->width(), static_cast<int>(std::lround(0.603 * seq->width())));
    const QRect row = seq->destination->row->geometry();
    auto* box = qobject_cast<QWidget*>(seq->destination->row->parent());
    ASSERT_TRUE(box);
    const QRect inside = box->contentsRect();
    EXPECT_EQ(row.x(), inside.x() + 2);
    EXPECT_EQ(row.y(), inside.y() + 13);
    EXPECT_EQ(row.width(), inside.width() - 10);
    page->hide();
}

// The listen addresses: the four rows 12 dialog units from the panel's top
// and left, 100 dialog units narrower than the panel, each pair of check
// boxes right of its row and centred on it.
TEST_F(SequencerPage, TheListenRowsSitTwelveDialogUnitsInAndTheirChecksBesideThem)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    ASSERT_TRUE(listen);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(listen->isVisible());
    const QPoint origin = listen->rows->mapTo(listen, QPoint(0, 0));
    EXPECT_EQ(origin.x(), dialog_units_to_pixels_x(listen, 12));
    EXPECT_EQ(origin.y(), dialog_units_to_pixels_y(listen, 12));
    EXPECT_EQ(listen->rows->width(), listen->width() - dialog_units_to_pixels_x(listen, 100));
    for (int i = 0; i < 4; ++i) {
        QWidget* row = listen->rows->row(i);
        QWidget* pair = listen->checks[static_cast<size_t>(i)];
        const QRect r(row->mapTo(listen, QPoint(0, 0)), row->size());
        const QRect c(pair->mapTo(listen, QPoint(0, 0)), pair->size());
        EXPECT_GE(c.left(), origin.x() + listen->rows->width()) << "row " << i;
        EXPECT_LE(std::abs(c.center().y() - r.center().y()), 1) << "row " << i;
        EXPECT_LE(c.right(), listen->width()) << "row " << i;
    }
    page->hide();
}

TEST_F(SequencerPage, AReadWithoutAnswerAndAnAbortShowAsSuch)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
}

TEST_F(SequencerPage, FeatureGatesAddTheStartCommandsAndTheResumeAction)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 128 || f == 129; };
    twin(3)[13] = 0x12;
    twin(3)[14] = 0xFF;
    twin(3)[15] = 0x10;
    twin(3)[16] = 0x1F;
    twin(3)[17] = 0x01;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* starts = panel<d2s_start_commands_panel>();
    ASSERT_TRUE(starts);
    uint8_t command = 0;
    starts->rows[0]->get_command(command);
    EXPECT_EQ(command, 0x12);
    starts->rows[1]->get_command(command);
    EXPECT_EQ(command, 255);
    // "Keiner" and the sixteen GO TO SCENE commands.
    const QComboBox* choices = starts->rows[1]->combo;
    ASSERT_EQ(choices->count(), 17);
    EXPECT_EQ(choices->itemData(0).toInt(), -1);
    EXPECT_EQ(choices->itemText(0), "Keiner");
    EXPECT_EQ(choices->itemData(1).toInt(), 16);
    EXPECT_EQ(choices->itemData(16).toInt(), 31);
    auto* powerup = panel<d2s_powerup_panel>();
    EXPECT_EQ(powerup->action->currentData().toInt(), d2s_powerup_panel::resume_action);
    // Choosing a sequence clears the resume bit.
    powerup->action->setCurrentIndex(powerup->action->findData(2));
    powerup->delay->setText("7");
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(3)[17].value(), 0);
    EXPECT_EQ(twin(3)[12].value(), 2);
    EXPECT_EQ(twin(3)[11].value(), 0x87);
}

// The listen-address box, the start-command box and its row captions are
// texts of the string table; a row caption's "%s" is the sequence letter.
TEST_F(SequencerPage, TheListenAndStartCommandCaptionsComeFromTheStringTable)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 128; };
    const struct {
        const char* what;
        std::map<int, std::wstring> table;
        QString listen, starts, row_b;
    } cases[] = {
        {"German", {}, QStringLiteral(" Steueradressen "), QStringLiteral("Szenen Zuweisung"),
         QStringLiteral("Die Sequenz B started mit:")},
        {"the table's texts",
         {{1513, L" Control addresses "}, {1628, L"Scene assignment"}, {1625, L"Sequence %s starts with:"}},
         QStringLiteral(" Control addresses "), QStringLiteral("Scene assignment"), QStringLiteral("Sequence B starts with:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        numbered_texts texts({}, c.table);
        page.reset();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 600);
        page->activate(device->id, b.network);
        read();
        ASSERT_TRUE(page->select_tab_by_id(1031));
        auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
        ASSERT_TRUE(listen);
        auto* listen_box = listen->findChild<QGroupBox*>();
        ASSERT_TRUE(listen_box);
        EXPECT_EQ(listen_box->title(), c.listen);
        auto* starts = panel<d2s_start_commands_panel>();
        ASSERT_TRUE(starts);
        auto* starts_box = starts->findChild<QGroupBox*>();
        ASSERT_TRUE(starts_box);
        EXPECT_EQ(starts_box->title(), c.starts);
        auto* label = starts->rows[1]->findChild<QLabel*>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), c.row_b);
        page.reset();
    }
}

// The listen addresses and the scene start commands each carry an
// information picture: the information picture as a square of the usual
// side, whose balloon shows its text under a heading (a hint without its
// heading opens no balloon).
TEST_F(SequencerPage, TheInformationPicturesShowTheirTextsUnderAHeading)
{
    // The program's information picture (its resources are not linked here).
    stand_in_picture_library pictures(843, 44, 0xFF1F7BD1);
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 128; };
    // A page made while the picture is there.
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(900, 600);
    page->activate(device->id, b.network);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    auto* starts = panel<d2s_start_commands_panel>();
    ASSERT_TRUE(listen && starts);
    page->show();
    QCoreApplication::processEvents();
    const int side = information_icon_side();
    for (enh_text_hint_pic* hint : {listen->hint, starts->hint}) {
        ASSERT_TRUE(hint);
        EXPECT_TRUE(hint->isVisibleTo(page.get()));
        EXPECT_EQ(hint->size(), QSize(side, side));
        EXPECT_GT(hint->picture_count(), 0) << "the information picture";
        EXPECT_FALSE(hint->title().empty()) << "the balloon's heading";
        EXPECT_FALSE(hint->text().empty());
        hint->show_hint();
        EXPECT_TRUE(BalloonHintDialog::instance().isVisible());
        EXPECT_FALSE(hint->balloon_size().isEmpty());
        show_window_no_activate(&BalloonHintDialog::instance(), false);
    }
    EXPECT_EQ(starts->hint->text(), L"Eine Sequenz kann \u00fcber die zugewiesene Szene.");
    page.reset();
}

// Without bank 3 the listen addresses, the power-up action and the scene
// start commands have nowhere to go: each store fails with the reason and
// makes up no bank.
TEST_F(SequencerPage, StoresWithoutTheCommonBankFailWithTheReasonAndMakeUpNoBank)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 128; };
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* held = dynamic_cast<DALI2Sequencer_DeviceSettings*>(edited());
    ASSERT_TRUE(held);
    ASSERT_FALSE(held->has_memory_bank(3));
    auto* powerup = panel<d2s_powerup_panel>();
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    auto* starts = panel<d2s_start_commands_panel>();
    ASSERT_TRUE(powerup);
    ASSERT_TRUE(listen);
    ASSERT_TRUE(starts);
    powerup->action->setCurrentIndex(powerup->action->findData(0));
    powerup->delay->setText("5");
    starts->rows[0]->select_command(0x12);
    for (default_panel* p : {static_cast<default_panel*>(powerup), static_cast<default_panel*>(listen),
                             static_cast<default_panel*>(starts)}) {
        while (!page->pop_store_error().empty()) {
        }
        EXPECT_FALSE(p->store_to_settings(0));
        EXPECT_EQ(page->pop_store_error(), L"memory bank adapter: bank not available");
        EXPECT_FALSE(held->has_memory_bank(3)) << "no bank made up";
    }
}

// A start command row selects "Keiner" for 255, a listed scene by its
// command, and adds a command the list lacks (under its name, else its
// number) so that it is stored again unchanged.
TEST_F(SequencerPage, AStartCommandRowSelectsAndAddsCommands)
{
    QWidget host;
    d2s_start_command_panel row(&host, QStringLiteral("Die Sequenz A started mit:"));
    uint8_t command = 0;
    row.get_command(command);
    EXPECT_EQ(command, 255) << "\"Keiner\" at first";
    const int listed = row.combo->count();
    const uint8_t commands[] = {16, 31, 0x99, 255, 0x99};
    for (const uint8_t c : commands) {
        row.select_command(c);
        row.get_command(command);
        EXPECT_EQ(command, c);
        if (c == 255) EXPECT_EQ(row.combo->currentIndex(), 0);
    }
    EXPECT_EQ(row.combo->count(), listed + 1) << "0x99 added once";
    row.combo->setCurrentIndex(-1);
    row.get_command(command);
    EXPECT_EQ(command, 255) << "no selection";
}

// The delay's range label reads "[0…120sec]" (the store takes up to 127)
// and is as wide as its text and 5 pixels more.
TEST_F(SequencerPage, ThePowerUpRangeLabelIsItsTextAndFivePixelsWide)
{
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* powerup = panel<d2s_powerup_panel>();
    ASSERT_TRUE(powerup);
    QLabel* range = powerup->delay_range;
    EXPECT_EQ(range->text(), QString::fromUtf8("[0…120sec]"));
    EXPECT_EQ(range->width(), range->fontMetrics().horizontalAdvance(range->text()) + 5);
}

}  // namespace

// The general page's controls carry the ids of their dialogs: the start and
// stop boxes of dialog 557, the power-up controls of dialog 558, the group of
// dialog 526 and each start command row's caption and combo of dialog 600.
TEST_F(SequencerPage, GeneralPageControlsCarryTheirDialogIds)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 128; };
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1031));
    auto* listen = panel<dali2_sequencer_dest_addr_x4_panel>();
    auto* powerup = panel<d2s_powerup_panel>();
    auto* starts = panel<d2s_start_commands_panel>();
    ASSERT_TRUE(listen && powerup && starts);
    EXPECT_TRUE(find_dlg_item(listen, 1602));
    for (d2s_checkboxes_panel* pair : listen->checks) {
        EXPECT_EQ(find_dlg_item(pair, 2052), pair->start);
        EXPECT_EQ(find_dlg_item(pair, 2053), pair->stop);
    }
    EXPECT_EQ(find_dlg_item(powerup, 3091), powerup->action);
    EXPECT_EQ(find_dlg_item(powerup, 1565), powerup->delay);
    EXPECT_EQ(find_dlg_item(powerup, 1972), powerup->delay_label);
    EXPECT_EQ(find_dlg_item(powerup, 3092), powerup->delay_range);
    for (const int id : {2476, 2926}) EXPECT_TRUE(find_dlg_item(powerup, id)) << id;
    EXPECT_TRUE(find_dlg_item(starts, 1602));
    for (d2s_start_command_panel* row : starts->rows) {
        EXPECT_EQ(find_dlg_item(row, 3209), row->combo);
        EXPECT_TRUE(find_dlg_item(row, 3208));
    }
}

// The sequence panel's items carry the ids of dialog 559 (label 1430, the
// macro type combo 3094, the group box 1602), and the destination row's box
// its id 1602 of dialog 526.
TEST_F(SequencerPage, SequencePanelControlsCarryTheirDialogIds)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    EXPECT_EQ(find_dlg_item(seq, 3094), seq->type_combo);
    ASSERT_TRUE(find_dlg_item(seq, 1430));
    EXPECT_EQ(qobject_cast<QLabel*>(find_dlg_item(seq, 1430))->text(), QStringLiteral("Befehl:"));
    EXPECT_TRUE(qobject_cast<QGroupBox*>(find_dlg_item(seq, 1602)));
    auto* box = qobject_cast<QGroupBox*>(find_dlg_item(seq->destination, 1602));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), QStringLiteral("Zieladresse:"));
}

// A read that fails after a good one leaves the sequence tab disabled like
// every other tab, so that nothing is edited against unknown values; the
// next good read enables it again.
TEST_F(SequencerPage, AFailedReadDisablesTheSequenceTab)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    ASSERT_TRUE(seq->type_combo->isEnabled());
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    ASSERT_EQ(page->operation_result, 0);
    EXPECT_FALSE(seq->type_combo->isEnabled());
    b.bus->intercept = nullptr;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(0));
    EXPECT_TRUE(seq->type_combo->isEnabled());
}

// With no macro type chosen there is no editor to take the macro from: the
// store fails rather than reporting the sequence as stored.
TEST_F(SequencerPage, AStoreWithoutAMacroTypeFails)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(0));
    auto* seq = panel<d2_sequence_panel>();
    ASSERT_TRUE(seq);
    seq->type_combo->setCurrentIndex(-1);
    EXPECT_FALSE(seq->store_to_settings(0));
    const auto a = typed_bank_copy<D2Seq_SequenceBank>(memory_bank_adapter(4, edited()).settings_bank_or_throw());
    EXPECT_EQ(a.get_macro_code(), 5) << "the bank keeps its macro";
}
