// The QVSwitch on its simulated twin: the firmware's layout of bank 3 and
// the sensor control banks.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <tuple>

#include <unistd.h>

#include <fmt/format.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/qvswitch_io.h"
#include "platform/archive/archive_object.h"
#include "configurator/io/control/tests/twin_bench.h"

namespace {

using cells = std::vector<int>;

struct qv_bench : twin_bench<DALI2_QVW_DeviceSettings> {
    // Variant 13 of the twin is product 152 with sensor banks 5..7, 14 is
    // product 153 with banks 5..8, 0 is product 71 without sensor banks.
    qv_bench(int variant, uint32_t firmware, uint8_t product)
        : twin_bench(make_simulated_family("SimDALI2_QVW_Device", variant, 0, firmware), 426)
    {
        device->set_firmware_version(firmware);
        device->product_code = product;
        device->set_valid(device_valid::product_code);
    }
};

// A new group mask: the mask it replaces goes into cells 26..29 and 36..39,
// low byte first.
TEST(QvSwitchSettings, NewGroupsKeepThePreviousMaskTwice)
{
    DALI2_QVW_DeviceSettings s;
    s.set_groups(0x0A0B0C05);
    s.set_groups(0x00010002);
    const std::pair<unsigned, std::vector<uint8_t>> expected[] = {
        {0, {0x02, 0x00, 0x01, 0x00}}, {26, {0x05, 0x0C, 0x0B, 0x0A}}, {36, {0x05, 0x0C, 0x0B, 0x0A}}};
    for (const auto& [first, bytes] : expected)
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(s.parameters.cells[first + i], optional_byte(bytes[i])) << "cell " << first + i;
}

// An imported bank whose text holds a piece that is no hex byte stores 0
// there, the pieces after it in their places.
TEST(QvSwitchSettings, ImportedBankPiecesThatAreNoHexByteStoreZero)
{
    DALI2_QVW_DeviceSettings s;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    DALI2_QVW_DeviceSettings().export_xml(node);
    node.remove_child("dali-memory-banks");
    pugi::xml_document fragment;
    ASSERT_TRUE(fragment.load_string(
        "<dali-memory-banks><bank id='2'><data offset='3'>41,ZZ,43,,100,0f</data></bank></dali-memory-banks>"));
    node.append_copy(fragment.first_child());
    std::vector<parameter_section> sections = s.get_parameter_sections();
    for (parameter_section& section : sections) section.selected = section.id == 5;
    s.set_parameter_sections(sections);
    ASSERT_TRUE(s.import_xml(node));
    ASSERT_TRUE(s.has_memory_bank(2));
    const DALI2MemoryBank& b = s.find_bank(2);
    const int expected[] = {0x41, 0, 0x43, 0, 0, 0x0F};
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(b[3 + i], optional_byte(static_cast<uint8_t>(expected[i]))) << 3 + i;
    EXPECT_FALSE(b[9].has_value());
}

// An export of a device with firmware 4.x imported into one with 5.0 build
// 56: cells 3-85 and 90-138 arrive as they were, the older cells 141-165
// arrive at 147-171, cell 86 and cells 139-146 of the target keep their
// values (entry 39 is never taken over). A "data" element whose offset is
// not a decimal number is passed over.
TEST(QvSwitchSettings, ImportTakesAnOlderBankThreeIntoTheNewerLayout)
{
    qv_bench bench(13, 0x050038, 152);
    auto& own = static_cast<DALI2_QVW_DeviceSettings&>(*bench.device->settings);
    for (unsigned c = 0; c <= 171; ++c) own.get_memory_bank(3)[c] = uint8_t{0x11};
    std::vector<parameter_section> sections = own.get_parameter_sections();
    for (parameter_section& section : sections) section.selected = section.id == 15;
    own.set_parameter_sections(sections);

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("device");
    root.append_child("type").text().set(426);
    root.append_child("class").text().set(static_cast<int>(bench.device->device_class));
    pugi::xml_node production = root.append_child("properties").append_child("production-info");
    production.append_child("firmware").text().set("0401");
    production.append_child("build").text().set("0A");
    production.append_child("vud").text().set(152);
    pugi::xml_node settings = root.append_child("device-settings");
    DALI2_QVW_DeviceSettings().export_xml(settings);
    settings.remove_child("dali-memory-banks");
    pugi::xml_node bank = settings.append_child("dali-memory-banks").append_child("bank");
    bank.append_attribute("id").set_value(3);
    std::string bytes;
    for (unsigned c = 3; c <= 165; ++c) bytes += fmt::format("{}{:02X}", c == 3 ? "" : ",", c);
    pugi::xml_node data = bank.append_child("data");
    data.append_attribute("offset").set_value(3);
    data.text().set(bytes.c_str());
    for (const char* offset : {"0x5A", "9O", "+100", " 120"}) {
        pugi::xml_node bad = bank.append_child("data");
        bad.append_attribute("offset").set_value(offset);
        bad.text().set("EE,EE");
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       fmt::format("qvw_import_{}.xml", static_cast<long>(::getpid()));
    ASSERT_TRUE(doc.save_file(file.c_str()));
    const bool imported = bench.device->import_xml(file.wstring().c_str());
    std::filesystem::remove(file);
    ASSERT_TRUE(imported);

    const auto& after = static_cast<DALI2_QVW_DeviceSettings&>(*bench.device->settings).find_bank(3);
    for (unsigned c = 3; c <= 85; ++c) EXPECT_EQ(after[c], optional_byte(static_cast<uint8_t>(c))) << "cell " << c;
    for (unsigned c = 90; c <= 138; ++c) EXPECT_EQ(after[c], optional_byte(static_cast<uint8_t>(c))) << "cell " << c;
    for (unsigned c = 141; c <= 165; ++c)
        EXPECT_EQ(after[c + 6], optional_byte(static_cast<uint8_t>(c))) << "older cell " << c;
    for (unsigned c : {86u, 139u, 140u, 141u, 142u, 143u, 144u, 145u, 146u})
        EXPECT_EQ(after[c], optional_byte(0x11)) << "target cell " << c;
}

TEST(QvSwitch, LayoutByFirmware)
{
    qv_bench older(13, 0x050037, 152), newer(13, 0x05003A, 152);
    DALI2MemoryBank image(3);
    const DALI2_QV_settings_bank_adapter a(&image, *older.device), b(&image, *newer.device);
    EXPECT_FALSE(a.is_newer_layout());
    EXPECT_TRUE(b.is_newer_layout());
    EXPECT_EQ(a.field(52), (bank_location{3, 165, 1}));
    EXPECT_EQ(b.field(52), (bank_location{3, 171, 1}));
    EXPECT_EQ(a.field(38), (bank_location{0xFF, 0xFF, 0}));
    EXPECT_EQ(b.field(38), (bank_location{3, 139, 6}));
    EXPECT_EQ(a.field(27), (bank_location{0xFF, 0xFF, 0}));
    EXPECT_EQ(b.field(27), (bank_location{3, 86, 1}));
    EXPECT_EQ(b.field(26), (bank_location{3, 70, 16}));
    EXPECT_EQ(a.field(51), (bank_location{3, 162, 4}));
    EXPECT_EQ(a.read_location(), (bank_location{3, 0, 166}));
    EXPECT_EQ(b.write_location(), (bank_location{3, 3, 169}));
    EXPECT_THROW(a.field(53), std::out_of_range);

    // A device that reports no firmware version gets the older layout.
    qv_bench unknown(13, 0x05003A, 152);
    unknown.device->validity.reset();
    EXPECT_FALSE(DALI2_QV_settings_bank_adapter(&image, *unknown.device).is_newer_layout());
}

// A device whose firmware word is read but whose build byte is not (a DALI-2
// device's common information gives bank 0 cells 9 and 10 only): its build
// counts 0. Above 5.0 the word alone tells the newer layout (every build of
// 5.1 and later has it, and the older one would put the fields past cell 138
// in the wrong cells); 5.0 itself cannot tell a build from 56 on and keeps
// the older layout.
TEST(QvSwitch, AFirmwareWordWithoutItsBuildChoosesTheLayoutByTheWord)
{
    DALI2MemoryBank image(3);
    const struct {
        uint32_t firmware;
        bool newer;
    } cases[] = {{0x050100, true}, {0x050800, true}, {0x050000, false}, {0x040900, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        qv_bench bench(13, c.firmware | 0x3C, 152);
        bench.device->firmware = static_cast<int32_t>(c.firmware >> 8);
        bench.device->validity.clear_bits_from_mask(device_valid::build);
        const DALI2_QV_settings_bank_adapter a(&image, *bench.device);
        EXPECT_EQ(a.is_newer_layout(), c.newer);
        EXPECT_EQ(a.firmware_version(), c.firmware);
    }
}

// Every one of the 53 locations of both layouts of bank 3, as the firmware
// documentation lists them ({offset, count}; a lone cell counts 1, an entry a
// layout lacks is {255, 0}).
TEST(QvSwitch, BothLayoutsLocationByLocation)
{
    using entry = std::pair<int, int>;
    const entry none{255, 0};
    const std::vector<entry> older{
        {3, 1},   {4, 1},   {5, 8},   {13, 4},  {17, 4},  {21, 4},  {25, 5},  {30, 5},  {35, 5},  {40, 3},   // 0-9
        {43, 1},  {44, 1},  {45, 1},  {46, 1},  {47, 1},  {48, 1},  {49, 1},                                 // 10-16
        {50, 4},  {54, 4},  {58, 4},  {62, 4},  {66, 4},  {70, 4},  {74, 4},  {78, 4},  {82, 4},  {70, 16},  // 17-26
        none,     {90, 8},  {98, 8},  {106, 6}, {112, 1}, {113, 1}, {114, 6}, {120, 6}, {126, 6}, {132, 6},  // 27-36
        {138, 1}, none,     {139, 2}, {141, 8}, {149, 8},                                                    // 37-41
        {157, 1}, {158, 1}, {159, 1}, {160, 1}, {161, 1}, {162, 1}, {163, 1}, {164, 1}, {165, 1},            // 42-50
        {162, 4}, {165, 1}};                                                                                 // 51-52
    std::vector<entry> newer(older.begin(), older.begin() + 27);
    newer.insert(newer.end(), {{86, 1},   {90, 8},   {98, 8},   {106, 6},  {112, 1}, {113, 1}, {114, 6},
                               {120, 6},  {126, 6},  {132, 6},  {138, 1},  {139, 6}, {145, 2}, {147, 8},
                               {155, 8},  {163, 1},  {164, 1},  {165, 1},  {166, 1}, {167, 1}, {168, 1},
                               {169, 1},  {170, 1},  {171, 1},  {168, 4},  {171, 1}});
    ASSERT_EQ(older.size(), 53u);
    ASSERT_EQ(newer.size(), 53u);
    qv_bench old_firmware(13, 0x050037, 152), new_firmware(13, 0x050038, 152);
    DALI2MemoryBank image(3);
    using layout = std::pair<qv_bench*, const std::vector<entry>*>;
    for (const auto& [bench, table] : {layout{&old_firmware, &older}, layout{&new_firmware, &newer}}) {
        const DALI2_QV_settings_bank_adapter a(&image, *bench->device);
        EXPECT_EQ(a.is_newer_layout(), table == &newer);
        for (size_t i = 0; i < table->size(); ++i) {
            const auto [offset, count] = (*table)[i];
            const bank_location expected = offset == 255 ? bank_location{0xFF, 0xFF, 0}
                                                          : bank_location{3, static_cast<uint8_t>(offset),
                                                                          static_cast<uint8_t>(count)};
            EXPECT_EQ(a.field(static_cast<unsigned>(i)), expected) << (table == &newer ? "newer" : "older")
                                                                    << " entry " << i;
        }
    }
}

// No write step reports success when the device never answered the memory
// writes it sent, in either layout and with or without sensor banks.
TEST(QvSwitch, NoWriteStepSucceedsUnanswered)
{
    DALI2_QVSwitch_IO io;
    for (const auto& [variant, firmware, product] :
         {std::tuple{13, 0x050037u, uint8_t{152}}, std::tuple{14, 0x05003Au, uint8_t{153}}, std::tuple{0, 0x05003Au, uint8_t{71}}}) {
        qv_bench b(variant, firmware, product);
        for (uint8_t n = 3; n <= 8; ++n)
            for (unsigned c = 3; c <= 40; ++c) b.page().get_memory_bank(n)[c] = static_cast<uint8_t>(c);
        EXPECT_EQ(b.writes_reported_done_unanswered(io, io_write), std::vector<std::string>{}) << int(product);
    }
}

TEST(QvSwitch, ReadTakesTheLayoutOrOnlyCellsThreeAndFour)
{
    DALI2_QVSwitch_IO io;
    qv_bench b(13, 0x05003A, 152);
    ASSERT_EQ(b.run(io, io_read, "Reading device settings"), io_success);
    EXPECT_TRUE(b.settings().get_memory_bank(3).has_values(2, 170));
    EXPECT_EQ(b.settings().get_memory_bank(3)[3], 0x33);

    // Capabilities known without an application controller: cells 0..4.
    qv_bench plain(13, 0x05003A, 152);
    plain.settings().set_parameter(7, 0x00);
    ASSERT_EQ(plain.run(io, io_read, "Reading device settings"), io_success);
    EXPECT_TRUE(plain.settings().get_memory_bank(3).has_values(2, 3));
    EXPECT_FALSE(plain.settings().get_memory_bank(3)[5].has_value());
}

TEST(QvSwitch, WriteSendsPresentCellsOfTheLayout)
{
    DALI2_QVSwitch_IO io;
    qv_bench b(13, 0x050037, 152);
    EXPECT_EQ(b.run(io, io_write, "Writing device settings"), io_nothing_done);  // no bank 3
    DALI2MemoryBank& bank3 = b.page().get_memory_bank(3);
    for (uint8_t c : {3, 4, 50, 165, 170}) bank3[c] = 0x11;
    ASSERT_EQ(b.run(io, io_write, "Writing device settings"), io_success);
    EXPECT_EQ(b.written_in(3), (cells{3, 4, 50, 165}));  // 170 lies past the older layout
    EXPECT_EQ(b.twin(3)[50], 0x11);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    // Unknown capabilities: the whole layout, as read; known without an
    // application controller: cells 3 and 4.
    b.bus->sent.clear();
    b.page().set_parameter(7, 0x02);
    ASSERT_EQ(b.run(io, io_write, "Writing device settings"), io_success);
    EXPECT_EQ(b.written_in(3), (cells{3, 4}));

    // Nothing present: nothing sent.
    qv_bench empty(13, 0x050037, 152);
    empty.page().get_memory_bank(3)[200] = 1;
    ASSERT_EQ(empty.run(io, io_write, "Writing device settings"), io_success);
    EXPECT_TRUE(empty.bus->sent.empty());
}

TEST(QvSwitch, SensorBanksByProduct)
{
    DALI2_QVSwitch_IO io;
    qv_bench none(0, 0x05003A, 71);
    const auto names = none.names(io, io_read);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reading sensors control settings"), 0);

    qv_bench b(14, 0x05003A, 153);
    ASSERT_EQ(b.run(io, io_read, "Reading sensors control settings"), io_success);
    for (uint8_t n = 5; n <= 8; ++n) {
        EXPECT_TRUE(b.settings().get_memory_bank(n).has_values(3, 16)) << int(n);
        EXPECT_TRUE(b.settings().get_memory_bank(n).has_values(25, 74)) << int(n);
        EXPECT_FALSE(b.settings().get_memory_bank(n)[20].has_value()) << int(n);
    }

    // Only cells that hold a value are written: never zeros in their place.
    b.page().get_memory_bank(5)[3] = 0x21;
    b.page().get_memory_bank(5)[98] = 0x22;
    b.page().get_memory_bank(5)[20] = 0x23;  // not a sensor cell
    b.page().get_memory_bank(8)[40] = 0x24;
    b.twin(6)[30] = 0x77;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io, io_write, "Writing sensor settings"), io_success);
    EXPECT_EQ(b.written(), (std::vector<std::pair<int, int>>{{5, 3}, {5, 98}, {8, 40}}));
    EXPECT_EQ(b.twin(6)[30], 0x77);
    EXPECT_EQ(b.twin(8)[40], 0x24);
}

TEST(QvSwitch, AbortRelocksAndNoFrameWithoutShortAddress)
{
    DALI2_QVSwitch_IO io;
    qv_bench b(13, 0x050037, 152);
    for (unsigned c = 3; c <= 100; ++c) b.page().get_memory_bank(3)[c] = 1;
    b.bus->before = [&](size_t index) {
        if (index == 10) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io, io_write, "Writing device settings"), DALIOperationAborted);
    b.bus->abort_flag = false;
    b.bus->before = nullptr;
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    b.bus->sent.clear();
    b.device->short_address = 255;
    EXPECT_EQ(b.run(io, io_write, "Writing device settings"), io_not_supported);
    EXPECT_EQ(b.run(io, io_read, "Reading device settings"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(QvSwitch, NeedsReadUntilCellsThreeAndFour)
{
    DALI2_QVSwitch_IO io;
    qv_bench b(13, 0x050037, 152);
    EXPECT_TRUE(io.needs_read(*b.device));
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_THROW(io.read_device_specific(*b.device), std::runtime_error);
}

}  // namespace

namespace {

// The reset behaviour of the QVW sensor, through the reset-behaviour adapter
// that the reset dialog uses: bank 3 entry 1, bits 3-4.
TEST(QvSwitch, ResetBehaviourLivesInBankThreeEntryOne)
{
    install_adapter_services();
    install_control_device_io(platform::archive_classes());
    qv_bench b(13, 0x05003A, 152);
    reset_behavior_adapter reset(b.device);
    ASSERT_TRUE(reset.is_valid());
    ASSERT_NE(dynamic_cast<DALI2_QVW_DeviceSettings*>(reset.settings), nullptr);
    DALI2MemoryBank& bank = static_cast<DALI2_QVW_DeviceSettings*>(reset.settings)->get_memory_bank(3);

    struct row {
        uint8_t cell;      // bank 3 cell 4 as read
        uint32_t mode;     // what the adapter reports
    } reads[] = {{0x00, reset_mode::ignore}, {0x09, reset_mode::standard}, {0x16, reset_mode::factory_settings},
                 {0xFF, 0}};
    for (const row& r : reads) {
        bank.cells[4] = r.cell;
        EXPECT_EQ(reset.get_mode(), r.mode) << int(r.cell);
    }

    struct write {
        int32_t mode;
        uint8_t before, after;
    } writes[] = {{reset_mode::standard, 0xE6, 0xED}, {reset_mode::ignore, 0xFF, 0xE5},
                  {reset_mode::factory_settings, 0x00, 0x11}};
    for (const write& w : writes) {
        bank.cells[4] = w.before;
        reset.set_mode(w.mode);
        EXPECT_EQ(bank.cells[4], optional_byte(w.after)) << w.mode;
        EXPECT_EQ(reset.get_mode(), static_cast<uint32_t>(w.mode));
    }

    // Without the cell there is no choice to show, and other settings have none.
    bank.cells[4].reset();
    EXPECT_EQ(reset.get_mode(), reset_mode::none);
    BaseDALI2ControlDeviceSettings other;
    EXPECT_FALSE(qvw_reset_value(other).has_value());
}

}  // namespace

// A sensor control bank image: bank 5 by default; made from another image it
// keeps that image's number and its cells, present or not; its cell list is
// the 90 settings cells 3..18 and 25..98 of its own bank.
TEST(QvSwitchSensorCtrlBank, DefaultNumberCopiedCellsAndItsCellList)
{
    const dali2_qv_sensor_ctrl_bank fresh;
    EXPECT_EQ(fresh.bank_number(), 5);
    EXPECT_FALSE(fresh[3].has_value());

    DALI2MemoryBank image(7);
    image[3] = 0x11;
    image[98] = 0x22;
    const dali2_qv_sensor_ctrl_bank copy(image);
    EXPECT_EQ(copy.bank_number(), 7);
    EXPECT_EQ(copy[3], optional_byte(uint8_t{0x11}));
    EXPECT_EQ(copy[98], optional_byte(uint8_t{0x22}));
    EXPECT_FALSE(copy[4].has_value());

    const std::vector<bank_cell_address> cells = copy.get_cell_list();
    ASSERT_EQ(cells.size(), 90u);
    EXPECT_EQ(cells.front().bank, 7);
    EXPECT_EQ(cells.front().offset, 3);
    EXPECT_EQ(cells.back().offset, 98);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].bank, 7) << i;
        EXPECT_FALSE(cells[i].offset > 18 && cells[i].offset < 25) << int(cells[i].offset);
        if (i > 0) EXPECT_LT(cells[i - 1].offset, cells[i].offset) << i;
    }
}
