#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/files/file_write.h"
#include "configurator/document/network_file.h"
#include "configurator/document/tests/fixture_writer.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace fs = std::filesystem;
namespace nf = network_file;
using doc_test::fixture;

namespace {

class NetworkFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_test::install_services();
        folder = fs::temp_directory_path() / ("dnc_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    network_list read(const std::vector<uint8_t>& bytes, network_list target = {})
    {
        return read_network_file(bytes, std::move(target), doc_test::read_options());
    }
    unsigned refusal(const std::vector<uint8_t>& bytes)
    {
        try {
            read(bytes);
        } catch (const network_file_error& e) {
            return e.message_id();
        }
        return 0;
    }

    fs::path folder;
};

std::string hex(std::span<const uint8_t> b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

int32_t word_at(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

std::string hex_of_text(std::string_view text)
{
    return hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST_F(NetworkFile, EmptyDocumentHasKnownBytesAndReadsBackEmpty)
{
    const auto file = write_network_file({}, program_file_version{4, 7, 2, 0});
    // Plain: the 90-byte body, then its SHA-1 (sha1sum of the first 90 bytes).
    ASSERT_EQ(file.size(), 110u);
    const std::string expected_body =
        "fffeff1f440041004c00490020004e006500740077006f0072006b00200043006f006e00660069006700750072006100740069006f"
        "006e002000460069006c0065007000000000000000" "04000000070000000200000000000000";
    EXPECT_EQ(hex(std::span(file).first(90)), expected_body);
    EXPECT_EQ(hex(std::span(file).subspan(90)), "dd14eab51aec386a1939ba9b928819fca398a26b");
    EXPECT_TRUE(read(file).empty());
}

TEST_F(NetworkFile, NetworkOfEveryDeviceKindIsStandardZpaqAndReadsBackEqual)
{
    const network_list saved{doc_test::sim_network(L"Halle", 12), doc_test::server_network(5, 3)};
    const auto body = write_network_body(saved);
    const auto file = write_network_file(saved);
    ASSERT_EQ(word_at(file, 66), 112);
    ASSERT_EQ(word_at(file, 70), nf::packing_mark);
    ASSERT_EQ(static_cast<size_t>(word_at(file, 74)), body.size());

    // The ZPAQ part, cut out, is what the zpaq command extracts as the body.
    {
        std::ofstream out(folder / "part.zpaq", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data() + 78), static_cast<std::streamsize>(file.size() - 98));
    }
    const std::string command = "cd '" + folder.string() + "' && zpaq x part.zpaq -force >zpaq.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the zpaq command (Debian package zpaq) must be installed";
    EXPECT_EQ(read_whole_file(folder / "part", 1 << 26), body);

    const network_list loaded = read(file);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->get_node_kind(), node_kind::virtual_bus_network);
    EXPECT_EQ(loaded[0]->name, L"Halle");
    EXPECT_EQ(loaded[0]->get_children().size(), 13u);
    EXPECT_EQ(loaded[1]->name, L"Bus 5");
    // Everything the file holds comes back: the loaded document writes the same body.
    const auto again = write_network_body(loaded);
    EXPECT_EQ(again.size(), body.size());
    const auto differs = std::mismatch(again.begin(), again.end(), body.begin(), body.end());
    EXPECT_TRUE(differs.first == again.end()) << "first difference at " << (differs.first - again.begin()) << "\n"
        << hex(std::span(again).subspan(std::max<ptrdiff_t>(0, differs.first - again.begin() - 40), 80)) << "\n"
        << hex(std::span(body).subspan(std::max<ptrdiff_t>(0, differs.first - again.begin() - 40), 80));
}

TEST_F(NetworkFile, VersionGatesOfHandLaidFiles)
{
    struct gate {
        const char* what;
        fixture file;
        size_t networks;
        int first_kind;
        std::wstring gear_group_2;
        int32_t gear_value_2;
        std::wstring control_group_5;
    };
    const std::wstring default_2 = default_group_name(2);
    const std::wstring default_5 = default_group_name(5);
    std::vector<gate> gates;
    // 16..31: one network, no count, kind or record; interface 0 is the first USB interface.
    gates.push_back({"16", fixture{}.header(16).i32(0).i32(0), 1, node_kind::bus_network, default_2, 0, default_5});
    // 32..47: gear names alone, here narrow-form strings.
    gates.push_back({"32", fixture{}.header(32).i32(0).i32(0).gear_table(16, false, "Flur"), 1, node_kind::bus_network,
                     L"Flur", 0, default_5});
    // 48: names with values; extra entries are read and ignored.
    gates.push_back({"48", fixture{}.header(48).i32(0).i32(0).gear_table(20, true, "K\xFC" "che"), 1,
                     node_kind::bus_network, L"K\u00FCche", 7, default_5});
    // 49..79: count, kind and record per network.
    gates.push_back({"49",
                     fixture{}.header(49).i32(2)
                         .i32(-1).i32(4).network_record(L"Sim", L"").i32(0).gear_table(16, true, "Flur")
                         .i32(0).i32(1).i32(0).i32(0).gear_table(16, true, ""),
                     2, node_kind::virtual_bus_network, L"Flur", 7, L""});
    // 80..95: control-device groups, program version, checksum.
    gates.push_back({"80",
                     fixture{}.header(80).i32(1).i32(-1).i32(4).network_record(L"Sim", L"")
                         .i32(0).gear_table(16, true, "Flur").control_table(32, L"Taster").program_version().trailer(),
                     1, node_kind::virtual_bus_network, L"Flur", 7, L"Taster"});
    // 96..111: the tables are read, the record's names hold.
    gates.push_back({"96",
                     fixture{}.header(96).i32(1).i32(-1).i32(4).network_record(L"Sim", L"Record")
                         .i32(0).gear_table(16, true, "Table").control_table(33, L"Table").program_version().trailer(),
                     1, node_kind::virtual_bus_network, L"Record", 1, L""});
    // 112, plain: the word after the version is the count.
    gates.push_back({"112 plain",
                     fixture{}.header(112).i32(1).i32(-1).i32(4).network_record(L"Sim", L"Record")
                         .i32(0).gear_table(16, true, "Table").control_table(32, L"Table").program_version().trailer(),
                     1, node_kind::virtual_bus_network, L"Record", 1, L""});
    for (const gate& g : gates) {
        SCOPED_TRACE(g.what);
        network_list loaded;
        ASSERT_NO_THROW(loaded = read(g.file.bytes));
        ASSERT_EQ(loaded.size(), g.networks);
        const auto& n = *loaded.front();
        EXPECT_EQ(n.get_node_kind(), g.first_kind);
        if (g.first_kind == node_kind::bus_network) {
            const auto* bus = dynamic_cast<const Braxmoor*>(n.bus_interface.get());
            ASSERT_NE(bus, nullptr);
            EXPECT_EQ(bus->cached_port_id(), 1024);
        } else {
            EXPECT_EQ(n.name, L"Sim");
        }
        std::wstring text;
        n.get_group_name(2, text, 0);
        EXPECT_EQ(text, g.gear_group_2);
        EXPECT_EQ(n.get_group_in_use(2), g.gear_value_2);
        n.get_dali24_group_text(5, text, 0);
        EXPECT_EQ(text, g.control_group_5);
    }

    EXPECT_EQ(refusal(fixture{}.header(15).i32(0).i32(0).bytes), nf::message::newer_program);
    EXPECT_EQ(refusal(fixture{}.header(113).i32(0).program_version().trailer().bytes), nf::message::newer_program);
    EXPECT_EQ(refusal(fixture{}.wide(L"DALI Network Configuration Filf").i32(112).i32(0).bytes),
              nf::message::invalid_file);
}

// A device's settings object in a saved file: the archive's object form,
// the first object of a class behind the new-class tag 0xFFFF and its class
// record (schema, name length, name), a later one of that class behind the
// reference 0x8000 | index to that record, and none as the two-byte null
// tag. Class records and objects are numbered from 1 in the order they are
// written: the network's own bus settings come first (1 and 2), so the
// phase-dimmer class is 3.
TEST_F(NetworkFile, SettingsObjectsAreStoredInTheArchiveObjectForm)
{
    const auto network = doc_test::server_network(5, 0);
    struct stored_device {
        int32_t firmware;  // marks the device's record: the settings follow it
        bool settings;
        std::string after_firmware;
    };
    const stored_device devices[] = {
        {0x0A0B0C0D, false, "0000" "03000000"},  // the null tag, then the line index
        {0x1A1B1C1D, true, "ffff" "0500" "1500" + hex_of_text("DALIPD_DeviceSettings")},
        {0x2A2B2C2D, true, "0380"},
    };
    for (size_t i = 0; i < std::size(devices); ++i) {
        auto d = std::make_shared<CDALIDevice>(0, static_cast<uint8_t>(20 + i), 0, 0, network);
        d->firmware = devices[i].firmware;
        d->line_index = 3;
        if (devices[i].settings) d->settings = std::make_shared<DALIPD_DeviceSettings>();
        network->add_child(d);
    }
    const fs::path path = folder / "settings.dnc";
    save_network_file(path, network_list{network});

    // The body as the zpaq command unpacks it from the file on disk.
    const auto file = read_whole_file(path, 1 << 20);
    ASSERT_EQ(word_at(file, 70), nf::packing_mark);
    {
        std::ofstream out(folder / "part.zpaq", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data() + 78), static_cast<std::streamsize>(file.size() - 98));
    }
    const std::string command = "cd '" + folder.string() + "' && zpaq x part.zpaq -force >zpaq.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the zpaq command (Debian package zpaq) must be installed";
    const std::string body = hex(read_whole_file(folder / "part", 1 << 20));
    for (const stored_device& d : devices) {
        const std::string marked = hex(std::span(reinterpret_cast<const uint8_t*>(&d.firmware), 4)) + d.after_firmware;
        EXPECT_NE(body.find(marked), std::string::npos) << marked;
    }
    EXPECT_NE(body.find("ffff" "0400" "0f00" + hex_of_text("DALIBusSettings")), std::string::npos)
        << "the network's own settings";

    const network_list loaded = open_network_file(path, {}, doc_test::read_options());
    ASSERT_EQ(loaded.size(), 1u);
    const auto& children = loaded[0]->get_children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->line_index, 3) << "the record goes on right after the null tag";
    ASSERT_TRUE(dynamic_cast<DALIPD_DeviceSettings*>(children[1]->settings.get()));
    ASSERT_TRUE(dynamic_cast<DALIPD_DeviceSettings*>(children[2]->settings.get()));
    EXPECT_NE(children[1]->settings, children[2]->settings) << "two objects of one class";
    EXPECT_EQ(children[2]->line_index, 3);
}

TEST_F(NetworkFile, AFileBelowVersion80HasNoChecksum)
{
    auto file = fixture{}.header(48).i32(0).i32(0).gear_table(16, true, "Flur").bytes;
    file[file.size() - 8] ^= 0x01;  // a value word of the table
    EXPECT_NO_THROW(read(file));
}

TEST_F(NetworkFile, SixNetworksAreNeverMistakenForAPackedFile)
{
    network_list six;
    for (int i = 0; i < 6; ++i) six.push_back(doc_test::sim_network(L"Netz " + std::to_wstring(i), 0));
    // The writer packs six networks even where plain would be smaller...
    const auto file = write_network_file(six);
    EXPECT_EQ(word_at(file, 70), nf::packing_mark);
    EXPECT_EQ(read(file).size(), 6u);
    // ...and a plain six-network body of an older writer still reads.
    auto plain = write_network_body(six);
    const auto digest = network_file_digest(plain);
    plain.insert(plain.end(), digest.begin(), digest.end());
    ASSERT_EQ(word_at(plain, 70), 6);
    const auto loaded = read(plain);
    ASSERT_EQ(loaded.size(), 6u);
    EXPECT_EQ(loaded[5]->name, L"Netz 5");
}

TEST_F(NetworkFile, AnyChangedByteIsCaughtByTheChecksum)
{
    const auto packed = write_network_file({doc_test::sim_network(L"Halle", 20)});
    const auto plain = write_network_file({});
    for (const auto* file : {&packed, &plain}) {
        for (size_t at : {size_t{0}, size_t{67}, size_t{70}, size_t{75}, std::max<size_t>(file->size() / 2, 70), file->size() - 21,
                          file->size() - 1}) {
            auto changed = *file;
            changed[at] ^= 0x20;
            const unsigned id = refusal(changed);
            // Only the header string is checked before the sum; a damaged
            // version word is a damaged file, not one of a newer program.
            EXPECT_EQ(id, at == 0 ? nf::message::invalid_file : nf::message::checksum) << at;
        }
    }
}

// A block whose context program jumps to itself forever.
std::vector<uint8_t> looping_zpaq_block()
{
    std::vector<uint8_t> header = {0, 0, 0, 0, 1, 1, 128, 0, 63, 254, 0};
    std::vector<uint8_t> out = {'z', 'P', 'Q', 2, 1, static_cast<uint8_t>(header.size()), 0};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), {1, 0, 0, 0});
    out.insert(out.end(), 64, 0x55);
    out.insert(out.end(), {0xFE, 0xFF});
    return out;
}

TEST_F(NetworkFile, HostileFilesAreRefusedAndLeaveTheTargetAlone)
{
    const auto good = write_network_file({doc_test::sim_network(L"Halle", 20)});
    const auto packed_prefix = std::vector<uint8_t>(good.begin(), good.begin() + 74);
    const auto packed = [&](uint32_t length, const std::vector<uint8_t>& stream) {
        fixture f{packed_prefix};
        f.i32(static_cast<int32_t>(length)).raw(stream).trailer();
        return f.bytes;
    };
    const std::vector<uint8_t> zpaq_part(good.begin() + 78, good.end() - 20);
    struct hostile {
        const char* what;
        std::vector<uint8_t> file;
        unsigned id;
    };
    std::vector<hostile> cases{
        {"looping ZPAQ program", packed(1000, looping_zpaq_block()), nf::message::invalid_file},
        {"huge body length", packed(0x7FFFFFFF, zpaq_part), nf::message::invalid_file},
        {"body length above the stream's", packed(static_cast<uint32_t>(word_at(good, 74) + 1), zpaq_part),
         nf::message::invalid_file},
        {"cut file", std::vector<uint8_t>(good.begin(), good.begin() + 60), nf::message::invalid_file},
        {"cut packed file", std::vector<uint8_t>(good.begin(), good.end() - 30), nf::message::checksum},
        {"cut behind the version", std::vector<uint8_t>(good.begin(), good.begin() + 70), nf::message::checksum},
        {"cut inside the trailer's room", std::vector<uint8_t>(good.begin(), good.begin() + 80), nf::message::checksum},
        {"cut one byte short of the trailer's room", std::vector<uint8_t>(good.begin(), good.begin() + 89),
         nf::message::checksum},
        {"huge network count", fixture{}.header(112).i32(0x10000000).program_version().trailer().bytes,
         nf::message::invalid_file},
        {"network count one beyond the data", fixture{}.header(112).i32(2).i32(-1).i32(4).trailer().bytes,
         nf::message::invalid_file},
        {"cut block", fixture{}.header(112).i32(1).i32(-1).i32(4).trailer().bytes, nf::message::invalid_file},
        {"huge device count", fixture{}.header(112).i32(1).i32(-1).i32(4).i32(0).i32(0x7FFFFFF0).trailer().bytes,
         nf::message::invalid_file},
        {"huge group table", fixture{}.header(80).i32(1).i32(-1).i32(4).i32(0).i32(0).i32(0x7FFFFFF0).trailer().bytes,
         nf::message::invalid_file},
        {"unknown gateway kind", fixture{}.header(112).i32(1).i32(5).i32(2).i32(0).i32(0).trailer().bytes,
         nf::message::invalid_file},
    };
    // A device whose settings object is of a class that is no settings class.
    {
        auto network = doc_test::sim_network(L"Halle", 2);
        auto body = write_network_body({network});
        const std::string settings_class = "DALIPD_DeviceSettings";
        auto at = std::search(body.begin(), body.end(), settings_class.begin(), settings_class.end());
        ASSERT_NE(at, body.end());
        const std::string other = "CDALINetwork";  // registered, but no settings class
        fixture f{std::vector<uint8_t>(body.begin(), at - 4)};
        f.bytes.push_back(1);  // schema 1
        f.bytes.push_back(0);
        f.bytes.push_back(static_cast<uint8_t>(other.size()));
        f.bytes.push_back(0);
        f.bytes.insert(f.bytes.end(), other.begin(), other.end());
        f.bytes.insert(f.bytes.end(), at + static_cast<std::ptrdiff_t>(settings_class.size()), body.end());
        f.trailer();
        cases.push_back({"wrong class", f.bytes, nf::message::structure});
    }

    // Counts inside the records (a device's children, a settings object's
    // banks) that the rest of the data cannot hold: the data ends early.
    {
        constexpr int64_t marker = 0x1122334455667788;
        auto network = doc_test::sim_network(L"Halle", 0);
        auto d = std::make_shared<CDALIDevice>(0, 1, 0, 0, network);
        d->gtin = marker;
        d->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        network->add_child(d);
        const auto body = write_network_body({network});
        const auto patched = [&](size_t at) {
            std::vector<uint8_t> b = body;
            EXPECT_EQ(word_at(b, at), 0) << "not a count of nothing at " << at;
            for (size_t i = 0; i < 4; ++i) b[at + i] = i == 3 ? 0x7F : 0xF0;
            return fixture{b}.trailer().bytes;
        };
        std::vector<uint8_t> gtin_bytes;
        for (int i = 0; i < 8; ++i) gtin_bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(marker) >> (8 * i)));
        const auto gtin_at = std::search(body.begin(), body.end(), gtin_bytes.begin(), gtin_bytes.end());
        ASSERT_NE(gtin_at, body.end());
        platform::CArchive types;
        d->device_types.Serialize(types);
        const size_t children_at = static_cast<size_t>(gtin_at - body.begin()) + 8 + types.buffer().size();
        cases.push_back({"huge child count", patched(children_at), nf::message::invalid_file});

        platform::CArchive settings;
        d->settings->Serialize(settings);
        const auto& record = settings.buffer();
        const auto record_at = std::search(body.begin(), body.end(), record.begin(), record.end());
        ASSERT_NE(record_at, body.end());
        // The record ends with its bank count and its extension count.
        const size_t banks_at = static_cast<size_t>(record_at - body.begin()) + record.size() - 8;
        cases.push_back({"huge bank count of a settings object", patched(banks_at), nf::message::invalid_file});
        cases.push_back({"huge extension count of a settings object", patched(banks_at + 4), nf::message::invalid_file});
    }

    auto kept = doc_test::sim_network(L"offen", 3);
    const auto before = write_network_body({kept});
    for (const hostile& h : cases) {
        const auto start = std::chrono::steady_clock::now();
        unsigned id = 0;
        try {
            read_network_file(h.file, {kept}, doc_test::read_options());
        } catch (const network_file_error& e) {
            id = e.message_id();
        }
        EXPECT_EQ(id, h.id) << h.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << h.what;
        EXPECT_EQ(write_network_body({kept}), before) << h.what;
    }
}

TEST_F(NetworkFile, ALoadReportsProgressAndStopsWhenAsked)
{
    network_list big;
    for (int i = 0; i < 4; ++i) big.push_back(doc_test::sim_network(L"Netz", 64));
    const auto file = write_network_file(big);

    std::vector<double> fractions;
    auto options = doc_test::read_options();
    options.progress = [&](size_t done, size_t total) { fractions.push_back(double(done) / double(total)); };
    EXPECT_EQ(read_network_file(file, {}, options).size(), 4u);
    ASSERT_GE(fractions.size(), 4u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LE(fractions.back(), 1.0);

    // A stop request part-way ends the load, whether it comes in the
    // unpacking or in the records.
    for (size_t stop_after : {size_t{1}, fractions.size() - 1}) {
        std::stop_source stop;
        size_t calls = 0;
        options.stop = stop.get_token();
        options.progress = [&](size_t, size_t) {
            if (++calls == stop_after) stop.request_stop();
        };
        EXPECT_THROW(read_network_file(file, {}, options), network_load_cancelled) << stop_after;
    }
}

// A multi-line gateway as the gateway classes will provide it: its lines
// are made by its own record.
class test_gateway : public CDALINetwork {
public:
    explicit test_gateway(int lines)
    {
        for (int i = 0; i < lines; ++i) {
            line_networks.push_back(std::make_shared<CDALINetwork>());
            line_networks.back()->name = L"Linie " + std::to_wstring(i + 1);
        }
    }
    int get_node_kind() const override { return node_kind::multi_line_gateway; }
    network_list line_networks;
};

TEST_F(NetworkFile, AGatewayKeepsItsLinesAndALineCountBeyondThemIsRefused)
{
    int lines_of_new_gateways = 2;
    gateway_file_hooks().make_network = [&](int kind) -> std::shared_ptr<CDALINetwork> {
        if (kind != node_kind::multi_line_gateway) return nullptr;
        return std::make_shared<test_gateway>(lines_of_new_gateways);
    };
    gateway_file_hooks().lines = [](const CDALINetwork& n) { return dynamic_cast<const test_gateway&>(n).line_networks; };
    gateway_file_hooks().bind_multi_line = [](CDALINetwork&, const network_list&) { return nullptr; };

    auto gateway = std::make_shared<test_gateway>(2);
    doc_test::add_devices(*gateway->line_networks[1], 0, 3);
    const auto file = write_network_file({gateway});
    const auto loaded = read(file);
    ASSERT_EQ(loaded.size(), 1u);
    const auto& lines = dynamic_cast<const test_gateway&>(*loaded[0]).line_networks;
    EXPECT_EQ(lines[1]->get_children().size(), 4u);
    EXPECT_EQ(write_network_body(loaded), write_network_body({gateway}));

    lines_of_new_gateways = 1;  // the file holds two lines
    EXPECT_EQ(refusal(file), nf::message::invalid_file);
    gateway_file_hooks() = {};
}

TEST_F(NetworkFile, FileNetworksOfPresentInterfacesAreReadIntoThem)
{
    const auto file = write_network_file({doc_test::server_network(1024 + 77, 2)});
    auto present_bus = std::make_shared<Braxmoor>();
    present_bus->set_cached_identity_from_port(1024 + 77);
    auto present = std::make_shared<CDALINetwork>(present_bus);
    const auto loaded = read(file, {present});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], present);
    EXPECT_EQ(present->name, L"Bus 1101");
    EXPECT_EQ(present->get_children().size(), 3u);
}

TEST_F(NetworkFile, ASaveOverAFileKeepsItsPermissionsAndANewFileFollowsTheUmask)
{
    const auto mode_of = [](const fs::path& p) {
        struct stat st{};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    const mode_t umask_before = ::umask(022);
    const fs::path path = folder / "anlage.dnc";
    save_network_file(path, {doc_test::sim_network(L"neu", 1)});
    EXPECT_EQ(mode_of(path), 0644u) << "a new file: 0666 less the umask";
    for (const mode_t old_mode : {0640u, 0604u, 0664u, 0600u, 0444u}) {
        ASSERT_EQ(::chmod(path.c_str(), old_mode), 0);
        save_network_file(path, {doc_test::sim_network(L"wieder", 1)});
        EXPECT_EQ(mode_of(path), old_mode) << std::oct << old_mode;
    }
    ::umask(077);
    save_network_file(folder / "privat.dnc", network_list{});
    EXPECT_EQ(mode_of(folder / "privat.dnc"), 0600u);
    ::umask(umask_before);
    // Nothing of the temporaries is left beside the files.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);
}

TEST_F(NetworkFile, AFailedSaveLeavesTheOldFileAndSaysItWasASave)
{
    const fs::path path = folder / "anlage.dnc";
    save_network_file(path, {doc_test::sim_network(L"alt", 1)});
    const auto old_bytes = read_whole_file(path, 1 << 20);
    // The folder takes no new file: the save fails, the old file stays.
    fs::create_directory(folder / "locked");
    try {
        save_network_file(folder / "missing" / "anlage.dnc", {doc_test::sim_network(L"neu", 1)});
        FAIL() << "a save into a missing folder succeeded";
    } catch (const network_file_error& e) {
        EXPECT_EQ(e.message_id(), nf::message::save_failed);
        const std::wstring text = e.user_text(L"/x/anlage.dnc");
        EXPECT_NE(text.find(L"gespeichert"), std::wstring::npos);
        EXPECT_NE(text.find(L"/x/anlage.dnc"), std::wstring::npos);
    }
    EXPECT_EQ(read_whole_file(path, 1 << 20), old_bytes);
    // The open of a missing file is a load failure with the load text.
    try {
        open_network_file(folder / "none.dnc", {}, doc_test::read_options());
        FAIL();
    } catch (const network_file_error& e) {
        EXPECT_EQ(e.message_id(), nf::message::invalid_file);
        EXPECT_NE(e.user_text(L"p").find(L"nicht ge\u00F6ffnet"), std::wstring::npos);
    }
}

}  // namespace
