// The Korrel table operations under the DALI helpers' names, against a
// simulated Korrel touch panel that keeps its tables: a whole table written
// and read back, parts of it, the plain read at the device's pointer, and
// targets other than the device itself refused before any frame.

#include <gtest/gtest.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/identification/identification.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_korrel_touch.h"
#include "test_population.h"

using dali_utilities::DALI;
using namespace test_population;

namespace {

constexpr uint8_t panel_class = 5;
constexpr uint8_t table_number = 4;

class KorrelTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->dali25 = true;
        panel.short_address = 3;
        device = network->get_or_add_sub_device(9, 3, panel_class);
        device->short_address = 3;
    }

    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    SimDALITouchBT40New& panel = bus->add(std::make_unique<SimDALITouchBT40New>());
    device_ptr device;
};

// Ten present entries written with count -1 land in the panel's table and
// give the table its entry count; the whole table read back (a count above
// 255) asks that count and answers every entry.
TEST_F(KorrelTables, AWholeTableGoesOutAndComesBack)
{
    KorrelParameterTable out(table_number);
    out[0] = 10;  // the panel keeps its entry count in entry 0
    for (size_t i = 1; i < 10; ++i) out[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_TRUE(DALI::write_korrel_parameter_table(*device, out, 0, -1));
    EXPECT_EQ(out.entry_count, 10);
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(panel.table_byte(table_number, i), 0x40 + i) << i;
    EXPECT_EQ(panel.table_byte(table_number, 10), 0) << "nothing past the last present entry";

    KorrelParameterTable in(table_number);
    ASSERT_TRUE(DALI::read_korrel_parameter_table_at(*device, panel_class, dali_address_kind::short_address, 3, in, 0,
                                                     300));
    EXPECT_EQ(in.entry_count, 10);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(in[i], out[i]) << i;
    EXPECT_FALSE(in[10].has_value());
}

// A part of the table, then the plain read goes on where the pointer stands.
TEST_F(KorrelTables, APartAndThePlainReadAtThePointer)
{
    for (size_t i = 0; i < 12; ++i) panel.table_byte(table_number, i) = static_cast<uint8_t>(0x60 + i);
    KorrelParameterTable part(table_number);
    ASSERT_TRUE(DALI::read_korrel_parameter_table(*device, part, 2, 3));
    EXPECT_FALSE(part[1].has_value());
    EXPECT_EQ(part[2], 0x62);
    EXPECT_EQ(part[4], 0x64);
    EXPECT_FALSE(part[5].has_value());

    std::vector<int32_t> values;
    ASSERT_TRUE(DALI::read_korrel_parameters_plain(*device, panel_class, 2 * 3 + 1, 0, values, 5, 2));
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[5], 0x65);
    EXPECT_EQ(values[6], 0x66);

    // Past the table's end the panel stays silent: the read says so.
    panel.table_index = SimDALITouchBT40New::table_length;
    EXPECT_FALSE(DALI::read_korrel_parameters_plain(*device, panel_class, dali_address_kind::short_address, 3, values,
                                                    0, 1));
    EXPECT_EQ(values[0], -1);
}

// Another class, another short address, a group or a broadcast would write
// the table into devices nobody chose: refused, not a frame sent.
TEST_F(KorrelTables, OtherTargetsAreRefusedWithoutAFrame)
{
    struct target {
        const char* what;
        uint8_t device_class;
        int kind;
        int address;
    };
    const target targets[] = {
        {"another class", 4, dali_address_kind::short_address, 3},
        {"another short address", panel_class, dali_address_kind::short_address, 4},
        {"a group", panel_class, dali_address_kind::group, 0},
        {"a broadcast", panel_class, dali_address_kind::broadcast, 0},
        {"another address byte", panel_class, 2 * 4 + 1, 0},
    };
    KorrelParameterTable table(table_number);
    table[3] = 7;
    std::vector<int32_t> values;
    for (const target& t : targets) {
        SCOPED_TRACE(t.what);
        EXPECT_FALSE(DALI::write_korrel_parameter_table_at(*device, t.device_class, t.kind, t.address, table, 0, -1));
        EXPECT_FALSE(DALI::read_korrel_parameter_table_at(*device, t.device_class, t.kind, t.address, table, 0, 300));
        EXPECT_FALSE(DALI::read_korrel_parameters_plain(*device, t.device_class, t.kind, t.address, values, 0, 1));
    }
    EXPECT_TRUE(bus->sent.empty());
    EXPECT_EQ(panel.table_byte(table_number, 3), 0);
}

}  // namespace
