// The QV2 sensor's direct slots on the simulated 24-bit control device (no
// twin of the family).

#include <gtest/gtest.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

struct qv2_bench {
    qv2_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        sim = owned.get();
        DALI2MemoryBank& b0 = sim24_bank(*sim, 0);
        b0[0] = 0xB0;
        b0[qv2::source_cell] = 0x21;
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(412, 5, device_class::dali2_control_device);
        device->type = 412;
        device->settings = std::make_shared<DALIQV2_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~qv2_bench()
    {
        set_io_document_networks(nullptr);
        dali_utilities::set_bank0_write_mode_values(std::nullopt);
    }
    bool sent(const std::string& text) const
    {
        const auto t = bus->texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALI_QV2_IO io;
};

}  // namespace

TEST(Qv2Direct, ReadTakesCellA6AndGivesTheDeviceTheQv2Settings)
{
    qv2_bench b;
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_EQ(b.io.get_write_step_count(*b.device, *b.device->settings), 7);
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    auto& s = static_cast<DALIQV2_DeviceSettings&>(*b.device->settings);
    EXPECT_EQ(s.get_memory_bank(0)[qv2::source_cell], 0x21);

    // Plain control-device settings are taken over into the QV2 class.
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    const io_results_t plain = b.io.read_device(*b.device);
    EXPECT_TRUE(plain == io_success || plain == io_partial) << plain;
    auto* taken = dynamic_cast<DALIQV2_DeviceSettings*>(b.device->settings.get());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->get_memory_bank(0)[qv2::source_cell], 0x21);

    // Settings of another class make way for new QV2 settings.
    b.device->settings = std::make_shared<BaseDALI2DeviceSettings>();
    const io_results_t other = b.io.read_device(*b.device);
    EXPECT_TRUE(other == io_success || other == io_partial) << other;
    ASSERT_TRUE(dynamic_cast<DALIQV2_DeviceSettings*>(b.device->settings.get()));
}

TEST(Qv2Direct, WriteOpensBankZeroOnlyWhenItCanAndAlwaysClosesIt)
{
    qv2_bench b;
    DALIQV2_DeviceSettings page;
    page.get_memory_bank(0)[qv2::source_cell] = 0x33;

    // The family's bank-0 write mode is not known: bank 0 is left alone.
    const io_results_t r = b.io.write_device(*b.device, page);
    EXPECT_NE(r, io_command_failed);
    EXPECT_NE(r, io_wrong_settings);
    EXPECT_FALSE(b.sent("D24 C500A7"));
    EXPECT_FALSE(b.sent("D24 C70002"));

    // Known: A7 takes A6; bank 0 locked and the mode restored afterwards.
    dali_utilities::set_bank0_write_mode_values(bank0_write_mode_values{0x8E, 0x80, 0x5A});
    b.bus->sent.clear();
    b.io.write_device(*b.device, page);
    sim24_bank(*b.sim, 0)[0x8E] = 0x07;  // the device byte the write mode reads
    b.io.write_device(*b.device, page);
    const std::vector<std::string> restore{"D24 C70002", "D24x2 0BFE15", "D24 C120FF", "D24 C13000", "D24x2 0BFE18"};
    ASSERT_TRUE(b.sent("D24 C5A733"));
    const auto t = b.bus->texts();
    // After the copy's last attempt.
    const auto at = std::find(t.rbegin(), t.rend(), "D24 C5A733").base();
    ASSERT_GE(t.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at, at + 5), restore);

    // An abort in the copy still closes bank 0 before it passes on.
    b.bus->sent.clear();
    b.bus->before = [&](size_t) {
        if (!b.bus->sent.empty() && (b.bus->sent.back().data >> 16) == 0xC5 && ((b.bus->sent.back().data >> 8) & 0xFF) == 0xA7)
            b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.io.write_device(*b.device, page), DALIOperationAborted);
    b.bus->before = {};
    const auto u = b.bus->texts();
    ASSERT_GE(u.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(u.end() - 5, u.end()), restore);

    BaseDALI2DeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.device, other), io_wrong_settings);
}

#include <algorithm>
#include <string>

#include <pugixml.hpp>

#include "configurator/io/control/control_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

using air_t = DALIQV_Air_DeviceSettings;

std::vector<uint8_t> air_object_bytes(const air_t& s)
{
    platform::CArchive ar;
    ar.write_object(&s);
    return ar.buffer();
}

// The QV Air record: the control-device record and then the version word
// 1; a newer word is refused and changes nothing; a record of schema 3,
// which this program wrote before the word, still loads.
TEST(QvAirSettings, TheRecordEndsInItsVersionWord)
{
    register_control_family_settings(settings_classes(), platform::archive_classes());
    air_t s;
    s.get_memory_bank(3)[182] = 21;
    platform::CArchive out;
    s.Serialize(out);
    const std::vector<uint8_t> bytes = out.buffer();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

    std::vector<uint8_t> newer = bytes;
    newer[newer.size() - 4] = 2;
    platform::CArchive newer_in(newer);
    air_t refused;
    refused.get_memory_bank(3)[182] = 7;
    EXPECT_THROW(refused.Serialize(newer_in), platform::CUserException);
    EXPECT_EQ(refused.get_memory_bank(3)[182].value_or(0), 7) << "a refused record changes nothing";

    std::vector<uint8_t> object = air_object_bytes(s);
    {
        platform::CArchive in(object);
        std::shared_ptr<air_t> back = in.read_object<air_t>();
        ASSERT_TRUE(back);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(back->get_memory_bank(3)[182].value_or(0), 21);
    }
    // The class record's schema word sits before the name's length.
    const std::string name = "DALIQV_Air_DeviceSettings";
    const auto at = std::search(object.begin(), object.end(), name.begin(), name.end());
    ASSERT_NE(at, object.end());
    const size_t schema = static_cast<size_t>(at - object.begin()) - 4;
    EXPECT_EQ(object[schema], 1) << "schema 1";
    object[schema] = 3;
    object.resize(object.size() - 4);
    platform::CArchive earlier(object);
    std::shared_ptr<air_t> back = earlier.read_object<air_t>();
    ASSERT_TRUE(back);
    EXPECT_EQ(earlier.remaining(), 0u);
    EXPECT_EQ(back->get_memory_bank(3)[182].value_or(0), 21);
}

// The import's sections: groups, power cycle notification, instances and
// the description (id 5, not chosen); the description's bank 2 comes from
// the file only when the user chose it.
TEST(QvAirSettings, TheDescriptionIsImportedWhenChosen)
{
    air_t exported;
    for (unsigned c = 3; c < 10; ++c) exported.get_memory_bank(2)[c] = static_cast<uint8_t>('A' + c);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    exported.export_xml(node);

    const std::vector<parameter_section> sections = air_t().get_parameter_sections();
    std::vector<int32_t> ids;
    for (const parameter_section& p : sections) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 3, 4, 5})) << "groups, power cycle, instances, description";
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.back().caption, L"Description");
    EXPECT_FALSE(sections.back().default_state);

    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        air_t target;
        target.sections = sections;
        target.sections.back().selected = chosen;
        ASSERT_TRUE(target.import_xml(node));
        if (chosen) {
            EXPECT_EQ(target.get_memory_bank(2)[3].value_or(0), 'A' + 3);
            EXPECT_EQ(target.get_memory_bank(2)[9].value_or(0), 'A' + 9);
        } else {
            EXPECT_FALSE(target.has_memory_bank(2) && target.get_memory_bank(2)[3].has_value());
        }
    }
}

// The description bank of a file: "offset" is a decimal number 0..254 (any
// other text passes the element over), and each comma-separated piece is
// stored in turn from it, an empty piece holding its cell.
TEST(QvAirSettings, TheDescriptionBankReadsDecimalOffsetsAndKeepsEachPieceInItsCell)
{
    struct row {
        const char* data;
        std::vector<std::pair<int, int>> cells;  // cell, value (-1 absent)
    };
    const std::vector<row> rows = {
        {"<data offset='10'>41,42</data>", {{10, 0x41}, {11, 0x42}}},
        {"<data offset='010'>41</data>", {{10, 0x41}, {8, -1}}},
        {"<data offset='0x10'>41</data>", {{16, -1}, {0, -1}}},
        {"<data offset='12x'>41</data>", {{12, -1}}},
        {"<data offset='255'>41</data>", {{254, -1}}},
        {"<data offset='3'>01,,03</data>", {{3, 1}, {4, -1}, {5, 3}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.data);
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("device-settings");
        air_t().export_xml(node);
        node.remove_child("dali-memory-banks");
        pugi::xml_document banks;
        const std::string xml = std::string("<dali-memory-banks><bank id='2'>") + r.data + "</bank></dali-memory-banks>";
        ASSERT_TRUE(banks.load_string(xml.c_str()));
        node.append_copy(banks.first_child());
        air_t target;
        target.sections = target.get_parameter_sections();
        for (parameter_section& p : target.sections) p.selected = p.id == 5;
        ASSERT_TRUE(target.import_xml(node));
        for (const auto& [cell, value] : r.cells) {
            SCOPED_TRACE(cell);
            const optional_byte got = target.get_memory_bank(2)[static_cast<size_t>(cell)];
            EXPECT_EQ(got.has_value() ? int(got.value()) : -1, value);
        }
    }
}

}  // namespace
