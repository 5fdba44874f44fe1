// The maker's sensors and luminaire controllers on the 24-bit control device:
// their instances as IEC 62386-103 queries report them, their banks, and
// the set-up that tells the variants apart.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// Builds simulated control devices one after another, puts each on a virtual bus of its own and
// checks the answers to a fixed script of 24-bit frames. The rows of a script depend on their
// order: one frame loads a bank and offset into DTR1 and DTR0, and the reads after it take their
// cell from there, moving on by one each time. The second test uses no bus and checks the date
// bytes and the cell row parser directly.
constexpr int one = sim_flags::send_once;
constexpr uint8_t sa = 9;
// The address byte is the short address doubled with the low bit set, so 9 gives 0x13 and
// frame(0x04, 0x80) is 0x130480.
uint32_t frame(uint8_t instance, uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode; }
uint32_t device_frame(uint8_t opcode) { return frame(0xFE, opcode); }
// Carries no short address; bank 3 with offset 94 becomes 0xC7035E.
uint32_t dtr1_dtr0(uint8_t bank, uint8_t offset) { return 0xC70000u | uint32_t(bank) << 8 | offset; }

struct step {
    uint32_t frame;
    // Wider than the reply byte, so that -2 for no answer stays distinct from 0 and 255.
    int answer;
    const char* what;
};

struct sensor_case {
    const char* name;
    // A factory, because the initializer lists copy their elements and a unique_ptr can't be
    // copied.
    std::function<std::unique_ptr<SimTavrishDALI24_ControlDevice>()> make;
    std::vector<step> steps;
};

TEST(SensorsAndControllers, AnswerTheirQueries)
{
    // Location 0 of a bank gives its last location: JT variant 2 answers 0x5E, which is 94, so
    // cell 94 exists there. A read of an absent location moves the offset on as well, so QV Air
    // gives 0x07, nothing, then 0xFF from offsets 0, 1 and 2.
    const std::vector<sensor_case> cases = {
        {"QV Air",
         [] { return std::make_unique<SimDALI_QVAir_Device>(); },
         {
             {device_frame(0x35), 7, "QUERY NUMBER OF INSTANCES"},
             {frame(0x04, 0x80), 6, "QUERY INSTANCE TYPE of instance 4"},
             {frame(0x00, 0x80), 3, "instance 0: occupancy"},
             {frame(0x01, 0x80), 4, "instance 1: light"},
             {frame(0x01, 0x81), 0x0B, "its resolution"},
             {frame(0x05, 0x81), 0x09, "instance 5's resolution"},
             {device_frame(0x46), 2, "QUERY DEVICE CAPABILITIES: instances, no controller"},
             {dtr1_dtr0(0, 0x8C), -2, ""},
             {device_frame(0x3C), 0x3C, "product code"},
             {dtr1_dtr0(3, 0), -2, ""},
             {device_frame(0x3C), 0x07, "bank 3"},
             {device_frame(0x3C), -2, "location 1 absent"},
             {device_frame(0x3C), 0xFF, ""},
         }},
        {"ambient sensor ZT",
         [] { return std::make_unique<SimAmbient_SensorZT_Device>(); },
         {
             {device_frame(0x35), 4, ""},
             {frame(0x03, 0x80), 0x1F, "instance 3's type"},
             {frame(0x02, 0x81), 0x0A, ""},
         }},
        {"JT variant 2",
         [] { return std::make_unique<SimDALI_JT_Device>(2); },
         {
             {dtr1_dtr0(3, 0), -2, ""},
             {device_frame(0x3C), 0x5E, "bank 3 runs one further"},
             {dtr1_dtr0(3, 94), -2, ""},
             {device_frame(0x3C), 0x01, ""},
             {dtr1_dtr0(0, 0x8C), -2, ""},
             {device_frame(0x3C), 0x57, "product code"},
             {device_frame(0x3D), 255, "controller enabled"},
             {device_frame(0x35), 0, "no instances"},
         }},
        {"JT variant 0",
         [] { return std::make_unique<SimDALI_JT_Device>(0); },
         {
             {dtr1_dtr0(3, 94), -2, ""},
             {device_frame(0x3C), -2, "cell 94 is beyond the bank"},
             {dtr1_dtr0(3, 4), -2, ""},
             {device_frame(0x3C), 0xAA, "the curve"},
             {dtr1_dtr0(0, 0x8C), -2, ""},
             {device_frame(0x3C), 0x1A, ""},
         }},
        {"DUZU",
         [] { return std::make_unique<SimDUZUDualDALI_device>(); },
         {
             {dtr1_dtr0(2, 0x0B), -2, ""},
             {device_frame(0x3C), 0xE8, "configuration bank"},
             {device_frame(0x3C), 0x03, ""},
             {dtr1_dtr0(0, 0x8C), -2, ""},
             {device_frame(0x3C), 0x06, ""},
             {dtr1_dtr0(0, 0x84), -2, ""},
             {device_frame(0x3C), 'T', "maker name"},
         }},
        {"Doviza",
         [] { return std::make_unique<Sim_DovizaC13Ctrl_Device>(); },
         {
             {dtr1_dtr0(5, 12), -2, ""},
             {device_frame(0x3C), 0xFF, "cell 12"},
             {dtr1_dtr0(5, 122), -2, ""},
             {device_frame(0x3C), 0xFF, "cell 122"},
             {device_frame(0x3C), 0x32, "cell 123"},
             {dtr1_dtr0(5, 133), -2, ""},
             {device_frame(0x3C), 0xFF, "cell 133"},
             {device_frame(0x3C), -2, "cell 134"},
             {dtr1_dtr0(4, 3), -2, ""},
             {device_frame(0x3C), 0x32, "bank 4"},
         }},
    };
    for (const sensor_case& c : cases) {
        bus_fixture f;
        auto d = c.make();
        // Has to come before the move, which leaves d empty, and has to use the address that
        // frame() encodes.
        d->set_short_address(sa);
        f.bus.add_device(std::move(d));
        for (const step& s : c.steps) EXPECT_EQ(f.send24(s.frame, one), s.answer) << c.name << ": " << s.what;
    }
}

TEST(SensorsAndControllers, ZtProductionStampAndCellRows)
{
    SimAmbient_SensorZT_Device zt;
    zt.stamp_date(2031, 3, 5);
    EXPECT_EQ(zt.memory_banks.at(0)[0xA4].value(), 0xF3);
    EXPECT_EQ(zt.memory_banks.at(0)[0xA3].value(), 0x85);

    // One cell, three zeros, one absent cell and two of 0xFF make 7, at indexes 0, 1 to 3, 4, and
    // 5 to 6.
    const auto cells = parse_cell_row("01 00x3 -- FFx2");
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0].value(), 1);
    EXPECT_EQ(cells[3].value(), 0);
    EXPECT_FALSE(cells[4].has_value());
    EXPECT_EQ(cells[6].value(), 0xFF);
    EXPECT_THROW(parse_cell_row("G1"), std::invalid_argument);
}

}  // namespace
