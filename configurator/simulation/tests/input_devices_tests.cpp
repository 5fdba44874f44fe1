// The maker's rotary, button and touch-panel devices: instances as the
// IEC 62386-103 queries report them, the rotary encoder's operating modes,
// the touch panel's RESET of its key instances, and their banks.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr int one = sim_flags::send_once;
constexpr int two = sim_flags::send_twice;
constexpr uint8_t sa = 4;
uint32_t frame(uint8_t instance, uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode; }
uint32_t device_frame(uint8_t opcode) { return frame(0xFE, opcode); }
uint32_t dtr1_dtr0(uint8_t bank, uint8_t offset) { return 0xC70000u | uint32_t(bank) << 8 | offset; }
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

TEST(InputDevices, RotaryEncoderModesChooseInstancesOrController)
{
    bus_fixture f;
    SimDALI2RotNfcNvt_Device& d = f.add(std::make_unique<SimDALI2RotNfcNvt_Device>());
    d.set_short_address(sa);
    run(f,
        {
            {device_frame(0x35), one, 3, "QUERY NUMBER OF INSTANCES"},
            {frame(0x00, 0x80), one, 1, "instance 0: push button"},
            {frame(0x02, 0x80), one, 2, "instance 2: absolute input"},
            {dtr0(0xA4), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE A4"},
            {device_frame(0x3D), one, -2, "QUERY APPLICATION CONTROLLER ENABLED: no"},
            {frame(0x02, 0x86), one, 255, "QUERY INSTANCE ENABLED of instance 2"},
            {dtr0(0xA2), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE A2"},
            {device_frame(0x3D), one, 255, ""},
            {frame(0x02, 0x86), one, -2, "instances disabled"},
            {dtr0(0x7F), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE 7F"},
            {device_frame(0x3D), one, 255, "only the mode changed"},
            {device_frame(0x3E), one, 0x7F, "QUERY OPERATING MODE"},
            {dtr0(0x00), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE 0"},
            {device_frame(0x3D), one, 255, "the controller stays as it was"},
            {frame(0x00, 0x86), one, -2, ""},
            {dtr1_dtr0(3, 28), one, -2, ""},
            {device_frame(0x3C), one, 0x01, "bank 3 cell 28"},
            {dtr1_dtr0(3, 30), one, -2, ""},
            {device_frame(0x3C), one, -2, "cell 30 absent"},
            {dtr1_dtr0(3, 65), one, -2, ""},
            {device_frame(0x3C), one, 0x32, "cell 65"},
            {dtr1_dtr0(0, 0x8C), one, -2, ""},
            {device_frame(0x3C), one, 0x9B, "product code"},
            {dtr1_dtr0(0, 0xA9), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "the maker area ends at A9"},
            {dtr1_dtr0(4, 162), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "the fifth button record"},
        },
        "rotary encoder");
    EXPECT_EQ(d.memory_banks.at(4)[131 + 8].value(), 0x65);
}

TEST(InputDevices, RotaryUnitsHaveTheirButtons)
{
    bus_fixture f;
    SimDALIRotary& r = f.add(std::make_unique<SimDALIRotary>(3));
    r.set_short_address(sa);
    run(f,
        {
            {device_frame(0x35), one, 6, "QUERY NUMBER OF INSTANCES: three and the buttons"},
            {frame(0x03, 0x80), one, -2, "no instance for button 0"},
            {frame(0x01, 0x80), one, 0, "generic instance"},
            {dtr1_dtr0(0, 0xA9), one, -2, ""},
            {device_frame(0x3C), one, 3, "buttons"},
        },
        "rotary");
    SimDALIRotNfcBtn_Device five(5);
    EXPECT_EQ(five.instances.size(), 8u);
    EXPECT_EQ(five.instances.at(7)[38].value(), 7);
    EXPECT_EQ(five.memory_banks.at(4)[3 + 32 * 4 + 1].value(), 0x7F) << "the fifth record";
    SimDALIRotNfcBtn_Device none(0);
    EXPECT_EQ(none.instances.size(), 3u);
    EXPECT_EQ(none.memory_banks.at(4)[4].value(), 0x7F);
    EXPECT_FALSE(none.memory_banks.at(4)[35].has_value());
    EXPECT_EQ(none.memory_banks.at(0)[0x8C].value(), 0x33);
}

TEST(InputDevices, TouchPanelResetRestoresItsKeys)
{
    bus_fixture f;
    SimDALI2_TouchPanel_Device& t = f.add(std::make_unique<SimDALI2_TouchPanel_Device>());
    t.set_short_address(sa);
    t.instances.at(3)[79] = 0x44;
    t.instances.at(17)[79] = 0x55;
    run(f,
        {
            {frame(17, 0x80), one, -2, "instance number 17 is beyond the count"},
            {frame(0xC2, 0x80), one, 2, "by instance type 2"},
            {device_frame(0x10), two, -2, "RESET"},
            {dtr1_dtr0(4 + 15, 0), one, -2, ""},
            {device_frame(0x3C), one, 0x22, "key bank of the last key"},
            {dtr1_dtr0(3, 254), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "macro bank"},
        },
        "touch panel");
    EXPECT_EQ(t.instances.at(3)[79].value(), 0x19) << "key instance restored";
    EXPECT_EQ(t.instances.at(17)[79].value(), 0x55) << "absolute input kept";
}

}  // namespace
