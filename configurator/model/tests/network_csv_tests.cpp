#include "configurator/model/csv_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "configurator/model/dali_network.h"
#include "configurator/model/device_persistence.h"
#include "test_settings.h"

namespace {

// Interface stand-ins: the network only hands them to its services.
struct fake_interface {
    bool simulated = false;
    int32_t port = 0, type = 0;
    int64_t serial = 0;
};

std::shared_ptr<BaseDALIBusInterface> as_interface(const std::shared_ptr<fake_interface>& f)
{
    return {f, reinterpret_cast<BaseDALIBusInterface*>(f.get())};
}

const fake_interface& from(const BaseDALIBusInterface& b) { return *reinterpret_cast<const fake_interface*>(&b); }

class NetworkCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        network_services& s = network_hooks();
        s.is_simulated = [](const BaseDALIBusInterface& b) { return from(b).simulated; };
        s.server_port = [](const BaseDALIBusInterface& b) -> std::optional<std::pair<int32_t, int32_t>> {
            if (from(b).simulated) return std::nullopt;
            return std::pair{from(b).port, from(b).type};
        };
        s.server_identity = [](const BaseDALIBusInterface& b) -> std::optional<network_services::server_identity_t> {
            return network_services::server_identity_t{from(b).type, from(b).serial, 0};
        };
        persistence_hooks().interface_name = [](int32_t type) { return type == 11 ? L"USB" : L"Gateway"; };
    }
    void TearDown() override
    {
        network_hooks() = {};
        persistence_hooks() = {};
    }

    static std::vector<std::string> rows(CDALINetwork& network)
    {
        std::vector<std::unique_ptr<CommonCSVData>> records;
        network.append_csv_data(records);
        std::vector<std::string> out;
        for (const auto& r : records) {
            std::string row;
            r->write_row(row);
            out.push_back(row);
        }
        return out;
    }

    static device_ptr add_device(CDALINetwork& network, int device_class, uint8_t address, int csv_kind)
    {
        auto d = network.get_or_add_sub_device(300, address, device_class);
        if (csv_kind >= 0) {
            auto s = std::make_shared<TestSettings>();
            s->csv_kind = csv_kind;
            d->settings = s;
        }
        return d;
    }
};

TEST_F(NetworkCsv, UsedGearGroupsGiveOneRowEach)
{
    auto network = std::make_shared<CDALINetwork>();
    EXPECT_TRUE(rows(*network).empty());

    network->name = L"Hall";
    network->set_group_in_use(0, 1);
    network->set_group_name(0, L"Flur");
    network->set_group_in_use(7, -1);
    network->set_group_name(7, L"");
    network->set_dali24_group_in_use(3, 1);  // control-device groups are not exported
    EXPECT_EQ(rows(*network), (std::vector<std::string>{";Hall;;0;Flur", ";Hall;;7;"}));
}

TEST_F(NetworkCsv, FirstColumnNamesTheBus)
{
    struct row {
        const wchar_t* name;
        fake_interface bus;
        std::string expected;
    };
    const row table[] = {
        {L"Hall", {false, 1281, 11, 7}, ";Hall;;0;G"},
        {L"", {false, 1281, 11, 257}, ";USB - S/N 257;;0;G"},
        {L"", {false, 1024, 11, 0}, ";USB - Unknown;;0;G"},
        {L"", {false, 0x2000001, 16, 0}, ";Gateway;;0;G"},
        {L"Virtual", {true, 0, 0, 0}, ";;;0;G"},  // the simulated bus has no address
    };
    for (const row& r : table) {
        auto bus = std::make_shared<fake_interface>(r.bus);
        auto network = std::make_shared<CDALINetwork>(as_interface(bus));
        network->name = r.name;
        network->set_group_in_use(0, 1);
        network->set_group_name(0, L"G");
        EXPECT_EQ(rows(*network), std::vector<std::string>{r.expected}) << r.expected;
    }
}

TEST_F(NetworkCsv, DevicesAddTheirCommonColumns)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Hall";
    const device_ptr gear = add_device(*network, 0, 4, 1);
    gear->name = L"K\u00FCche";
    gear->firmware = 0x0203;
    gear->ident_low = 0x01020304;
    gear->pcb = 2;
    gear->assembly = 'C';
    gear->phys_min_level = 40;
    gear->set_valid(device_valid::phys_min_level | device_valid::status);
    gear->status = 4;
    gear->set_device_type_list({6, 1});
    add_device(*network, 257, 9, 2);   // a control device with two instances
    add_device(*network, 0, 5, 0);     // settings without a record
    add_device(*network, 0, 6, -1);    // no settings at all
    add_device(*network, 0, 7, 3);     // settings that never say "no more"

    std::vector<std::unique_ptr<CommonCSVData>> records;
    network->append_csv_data(records);
    ASSERT_EQ(records.size(), 1u + 2u + 256u);
    for (const auto& r : records) {
        EXPECT_EQ(r->address_text, "Hall");
        EXPECT_TRUE(r->is_field_valid(0));
    }

    const auto* g = dynamic_cast<const DALIGearsData*>(records[0].get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->short_address, 4);
    EXPECT_EQ(g->device_name, "K\xC3\xBC" "che");
    EXPECT_EQ(g->actual_level, 0);  // not known: 0
    EXPECT_EQ(g->status, 4);
    EXPECT_EQ(g->firmware, (std::array<uint8_t, 2>{2, 3}));
    EXPECT_EQ(g->serial, (std::array<uint8_t, 8>{0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(g->hardware_number, 2);
    EXPECT_EQ(g->hardware_char, 'C');
    EXPECT_EQ(g->supported_device_types, L"1,6");
    EXPECT_EQ(g->valid_fields, (std::set<int32_t>{0, 2, 3, 6, 7, 11, 12, 13, 22, 35}));

    const auto* c = dynamic_cast<const DALIControlsData*>(records[2].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->short_address, 9);
    EXPECT_EQ(c->device_class, 257);
    EXPECT_EQ(c->device_type, 300);
    EXPECT_EQ(c->random_address, (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c->valid_fields, (std::set<int32_t>{0, 107, 108, 123, 124, 125, 135, 150, 151}));
}

TEST(CsvText, UserTextsCannotBreakTheRow)
{
    CommonCSVData r;
    const std::string long_name = [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "\xC3\xA4";  // 1200 bytes
        return s;
    }();
    struct row {
        std::string in, out;
    };
    const row table[] = {
        {"Flur 2", "Flur 2"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
        {"+1", "'+1"},
        {"-1;x", "\"'-1;x\""},
        {"@SUM", "'@SUM"},
        {long_name, long_name.substr(0, 998)},  // 999 would split a character
        {"=" + std::string(1200, 'x'), "'=" + std::string(997, 'x')},  // the apostrophe counts
    };
    for (const row& t : table) EXPECT_EQ(r.text_column(t.in), t.out);
}

TEST(CsvText, RowsReadBackWithTheirFieldCounts)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Hall;\"1\"";
    const std::wstring names[] = {L"plain", L"a;b", L"x\r\ny", L"=cmd|' /C calc'!A0", L"q\"uote", L""};
    for (int g = 0; g < 6; ++g) {
        network->set_group_in_use(g, 1);
        network->set_group_name(g, names[g]);
    }
    std::vector<std::unique_ptr<CommonCSVData>> records;
    network->append_csv_data(records);
    records.push_back(std::make_unique<GroupsCSVInfo>());  // nothing valid: separators only

    char pattern[] = "/tmp/network-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        std::ofstream out(folder + "/export.csv", std::ios::binary);
        for (const auto& r : records) {
            std::string row = "Group";
            r->write_row(row);
            out << row << "\r\n";
        }
    }
    std::ofstream(folder + "/check.py")
        << "import csv, sys\n"
           "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'))\n"
           "assert len(rows) == 7, rows\n"
           "assert all(len(r) == 5 for r in rows), rows\n"
           "assert all(r[1] == 'Hall;\"1\"' for r in rows[:6]), rows\n"
           "assert [r[4] for r in rows[:6]] == ['plain', 'a;b', 'x\\r\\ny', \"'=cmd|' /C calc'!A0\", 'q\"uote', ''], rows\n"
           "assert rows[6] == ['Group', '', '', '', ''], rows\n";
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("python3 " + folder + "/check.py " + folder + "/export.csv").c_str()), 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(CsvText, ClearingAGroupRecordEmptiesIt)
{
    GroupsCSVInfo r;
    r.group_number = 3;
    r.group_name = L"Flur";
    r.line = 6;
    for (int id : {0, 1, 152, 153}) r.set_field_valid(id);
    std::string row;
    r.write_row(row);
    EXPECT_EQ(row, ";;2;3;Flur");  // the line is written modulo 4
    r.clear_valid_fields();
    EXPECT_EQ(r.group_number, -1);
    EXPECT_TRUE(r.group_name.empty());
    row.clear();
    r.write_row(row);
    EXPECT_EQ(row, ";;;;");
}

}  // namespace
