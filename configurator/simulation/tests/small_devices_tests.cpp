// The QV sensor, the push-button coupler and the soft-start controller on
// the 24-bit control device: instances per variant, their rebuild on
// RESET, the coupler's application controller, and the soft-start's fixed
// operating mode.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_small_devices.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// Drives small control devices over a virtual bus with scripted 24-bit frames, and looks straight
// into their instance cells and memory banks for the rest. The run() helper plays a script against
// a device that has already been added and addressed, and keeps the bus as the script left it, so
// a test can go on from there. Steps depend on their order, because memory reads use the DTRs
// loaded before them.
constexpr int one = sim_flags::send_once;
// Configuration commands such as RESET count only when received twice, so they need this flag.
constexpr int two = sim_flags::send_twice;
constexpr uint8_t sa = 6;
uint32_t frame(uint8_t instance, uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode; }
uint32_t device_frame(uint8_t opcode) { return frame(0xFE, opcode); }
uint32_t dtr1_dtr0(uint8_t bank, uint8_t offset) { return 0xC70000u | uint32_t(bank) << 8 | offset; }
// Loads DTR0 alone; 0x80 gives 0xC13080.
uint32_t dtr0(uint8_t v) { return 0xC13000u | v; }

struct step {
    uint32_t frame;
    int flags;
    int answer;
    const char* what;
};

void run(bus_fixture& f, const std::vector<step>& steps, const char* name)
{
    for (const step& s : steps) EXPECT_EQ(f.send24(s.frame, s.flags), s.answer) << name << ": " << s.what;
}

TEST(SmallControlDevices, CouplerVariantsAndTheirReset)
{
    bus_fixture f;
    // The argument picks a variant and is not a button count: 2 has one instance, 4 has four. The
    // bus owns the device, so the reference is good only while f lives.
    SimDALI2_Switch_Device& one_button = f.add(std::make_unique<SimDALI2_Switch_Device>(2));
    one_button.set_short_address(sa);
    run(f,
        {
            {device_frame(0x35), one, 1, "QUERY NUMBER OF INSTANCES"},
            {frame(0x01, 0x80), one, -2, "instance 1 is not there"},
            {frame(0x00, 0x80), one, 1, "a push button"},
            {dtr1_dtr0(4, 0x07), one, -2, ""},
            {device_frame(0x3C), one, 0x05, "button bank"},
            {dtr1_dtr0(4, 0x11), one, -2, ""},
            {device_frame(0x3C), one, 0x22, ""},
            {dtr1_dtr0(0, 0x93), one, -2, ""},
            {device_frame(0x3C), one, '1', "variant suffix"},
            // Its buttons' commands come from its application controller.
            {device_frame(0x46), one, 0x03, "QUERY DEVICE CAPABILITIES: an application controller, instances"},
            {device_frame(0x3D), one, -2, "QUERY APPLICATION CONTROLLER ENABLED: not as it leaves the factory"},
            {device_frame(0x16), two, -2, "ENABLE APPLICATION CONTROLLER"},
            {device_frame(0x3D), one, 0xFF, "QUERY APPLICATION CONTROLLER ENABLED"},
        },
        "variant 2");
    EXPECT_EQ(one_button.instances.at(0)[79].value(), 25);
    // Moves the cell away from 25, so the check after RESET can tell a rebuild from a cell left
    // alone.
    one_button.instances.at(0)[79] = 30;
    f.send24(device_frame(0x10), two);  // RESET
    EXPECT_EQ(one_button.instances.at(0)[79].value(), 25) << "the short timer is rebuilt";

    SimDALI2_Switch_Device four(4);
    EXPECT_EQ(four.instances.size(), 4u);
    // Cell 0 holds the last offset, 0x12 or 18, so cells 0 to 18 make 19.
    EXPECT_EQ(four.memory_banks.at(5)[0].value(), 0x12) << "19-byte button banks";
    EXPECT_EQ(four.memory_banks.at(5)[11].value(), 0x01);
    SimDALI2_Switch_Device five(5);
    EXPECT_EQ(five.memory_banks.at(7)[0].value(), 0x22);
    EXPECT_EQ(five.memory_banks.at(7)[13].value(), 0x0D);
    // Variant 9 still constructs, but without instances.
    EXPECT_TRUE(SimDALI2_Switch_Device(9).instances.empty());
}

TEST(SmallControlDevices, QvSensorAndSoftStart)
{
    bus_fixture f;
    SimDALI2_QV_Device& qv = f.add(std::make_unique<SimDALI2_QV_Device>());
    qv.set_short_address(sa);
    run(f,
        {
            {device_frame(0x35), one, 3, ""},
            {frame(0x00, 0x80), one, 3, "occupancy"},
            {frame(0x01, 0x81), one, 0x0B, "light resolution"},
            {frame(0x02, 0x81), one, 0x0A, "absolute input resolution"},
            {dtr1_dtr0(0, 0xA5), one, -2, ""},
            {device_frame(0x3C), one, 100, ""},
            {dtr1_dtr0(0, 0xA8), one, -2, ""},
            {device_frame(0x3C), one, 150, ""},
        },
        "QV");
    // Instance 0 has 150 slots, but its cells end at 82, so slot 83 is empty.
    EXPECT_EQ(qv.instances.at(0).size(), 150u);
    EXPECT_FALSE(qv.instances.at(0)[83].has_value()) << "83 cells";
    EXPECT_EQ(qv.instances.at(1)[85].value(), 5) << "86 cells";

    // A second bus, because both devices use address 6 and would answer the same queries on a
    // shared one.
    bus_fixture g;
    SimDALI_SoftstartDevice& soft = g.add(std::make_unique<SimDALI_SoftstartDevice>());
    soft.set_short_address(sa);
    // DTR0 carries the requested mode, and the query shows that 0x80 isn't adopted. Reading bank 3
    // at 0x21 moves the offset to 0x22, where nothing answers.
    run(g,
        {
            {dtr0(0x80), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE"},
            {device_frame(0x3E), one, 0, "QUERY OPERATING MODE stays 0"},
            {device_frame(0x35), one, 0, "no instances"},
            {dtr1_dtr0(3, 0x06), one, -2, ""},
            {device_frame(0x3C), one, 0x19, "configuration bank"},
            {dtr1_dtr0(3, 0x21), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "its last cell"},
            {device_frame(0x3C), one, -2, "beyond"},
        },
        "soft start");
}

}  // namespace
