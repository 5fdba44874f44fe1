/*
 * Runs the DALI-2 base reading and writing against a simulated device, mostly twice: once as
 * control gear and once as a control device. The two kinds share one IO class but differ in step
 * lists, frames and the meaning of the settings cells, so many tests branch on control(). Reads
 * land in the device's settings and writes start from the working copy. The simulator can be told
 * to stay silent on chosen queries, which separates a switch that is off from a device that does
 * not answer.
 */
#include <gtest/gtest.h>

#include "configurator/io/dali2_device_io.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

texts names_of(const std::vector<io_action>& list)
{
    texts out;
    for (const auto& a : list) out.push_back(a.name);
    return out;
}

// The test parameter selects the kind of device: true builds a control device, false builds gear.
// Values for both kinds are set in the simulator, and each run reads the ones that belong to its
// kind.
class DALI2IO : public ::testing::TestWithParam<bool> {
protected:
    bool control() const { return GetParam(); }
    void SetUp() override
    {
        b.sim->make_bank(0, 0x1A);
        b.sim->min_level = 10;
        b.sim->max_level = 200;
        b.sim->fade_time = 3;
        b.sim->fade_rate = 7;
        b.sim->extended_fade_time = 0x25;
        b.sim->groups = 0x0102;
        // Control devices have 32 groups, spread over cells 0 to 3 with the lowest byte first:
        // 0x02 in cell 0, 0x01 in cell 1 and 0x80 in cell 3. Gear has 16 groups in cells 0 and 1.
        b.sim->device_groups = 0x80000102;
        b.sim->operating_mode = 0x80;
        b.sim->capabilities = 0x01;
    }
    io_results_t step(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *b.device, name);
    }

    io_bench b{GetParam()};
    BaseDALI2DeviceIO io;
};

TEST_P(DALI2IO, ReadListsPerKindOfDevice)
{
    const texts gear{"Checking device", "Reading device information", "Reading device types",
                     "Reading device groups", "Reading device operating mode", "Reading device physical min level",
                     "Reading device min level", "Reading device max level", "Reading device fade rate and time",
                     "Reading device Common information"};
    const texts device{"Checking device", "Reading device information", "Reading Groups", "Reading Operating Mode",
                       "Reading Device Capabilities", "Reading Device Power Cycle Notification",
                       "Reading Device Application Controller Status", "Reading Device Common information"};
    const texts& full = control() ? device : gear;
    texts without = full;
    // Entry 1 is "Reading device information". It is expected only while the variant word is set
    // and the identification has not yet been read.
    without.erase(without.begin() + 1);
    EXPECT_EQ(names_of(io.get_io_action_vector(io_read, *b.device)), without) << "no variant bits";
    b.device->variant_word = 0x1;
    EXPECT_EQ(names_of(io.get_io_action_vector(io_read, *b.device)), full);
    b.device->ident_read = true;
    EXPECT_EQ(names_of(io.get_io_action_vector(io_read, *b.device)), without);
    EXPECT_EQ(names_of(io.get_io_action_vector(io_read_extended, *b.device)),
              (texts{"Checking device", control() ? "Reading Device Common information"
                                                  : "Reading device Common information"}));
    EXPECT_EQ(names_of(io.get_io_action_vector(io_write, *b.device)), (texts{"Checking device", "Writing Groups"}));
    EXPECT_EQ(names_of(io.get_io_action_vector(io_write_alternative, *b.device)), (texts{"Checking device"}));
    EXPECT_TRUE(io.get_io_action_vector(io_read_variant, *b.device).empty());
    EXPECT_EQ(io.get_read_step_count(*b.device), 8);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(io.supports_io_action(static_cast<io_actions>(k)), k <= 4) << k;
}

TEST_P(DALI2IO, ReadRunFillsTheCells)
{
    EXPECT_EQ(io.run_io_actions(io_read, *b.device), io_success);
    const BaseDALI2DeviceSettings& s = b.settings();
    if (control()) {
        EXPECT_EQ(s.get_parameter(0), 0x02);
        EXPECT_EQ(s.get_parameter(1), 0x01);
        EXPECT_EQ(s.get_parameter(3), 0x80);
        EXPECT_EQ(s.get_parameter(6), 0x80);
        EXPECT_EQ(s.get_parameter(7), 0x01);
        // Both switches off: stored 0.
        EXPECT_TRUE(s.has_parameters(4, 2));
        EXPECT_EQ(s.get_parameter(4), 0);
    } else {
        EXPECT_EQ(s.get_parameter(0), 0x02);
        EXPECT_EQ(s.get_parameter(1), 0x01);
        EXPECT_EQ(s.get_parameter(4), 0x80);
        EXPECT_EQ(s.get_parameter(6), 10);
        EXPECT_EQ(s.get_parameter(7), 200);
        // One cell holds both fade values, time in the high half and rate in the low half: 3 and 7
        // give 0x37.
        EXPECT_EQ(s.get_parameter(8), 0x37);
        EXPECT_EQ(s.get_parameter(15), 0x25);
        EXPECT_TRUE(b.device->is_valid(device_valid::actual_level));
    }
    // The numbers fit bank cells that hold 0x10 plus their own index: cells 9 and 10 give 0x19 and
    // 0x1A for the firmware, and cell 19 gives 0x23 for the board.
    EXPECT_EQ(b.device->firmware, 0x191A);
    EXPECT_EQ(b.device->pcb, 0x23);
    EXPECT_FALSE(io.needs_read(*b.device));
}

TEST(DALI2ControlDeviceIO, SwitchesOffLeaveTheResultAlone)
{
    io_bench b{true};
    BaseDALI2DeviceIO io;
    const auto step = [&] {
        for (const io_action& a : io.get_io_action_vector(io_read, *b.device))
            if (a.name == "Reading Device Power Cycle Notification") return a.run();
        // Reached if no step has the name, so a renamed step fails the test instead of passing
        // unnoticed.
        return io_failed;
    };
    b.sim->power_cycle_notification = false;
    EXPECT_EQ(step(), io_nothing_to_report);
    EXPECT_EQ(b.settings().get_parameter(4), 0);
    // A switch that is off reports through silence, so its result has to be neutral when combined.
    // Otherwise each device with the switch off would spoil a good read.
    EXPECT_EQ(combine_io_results({io_success, step()}), io_success);
    b.sim->power_cycle_notification = true;
    EXPECT_EQ(step(), io_success);
    EXPECT_EQ(b.settings().get_parameter(4), 255);
}

TEST_P(DALI2IO, CommonInformationAlreadyThereSendsNothing)
{
    b.settings().bank0 = std::make_shared<DALI2Bank0>();
    // Once cells 9 to 26 are present, the reader has nothing left to fetch. This is also why tests
    // that read twice must empty the stored bank in between.
    for (unsigned c = 9; c <= 26; ++c) (*b.settings().bank0)[c] = 1;
    EXPECT_EQ(BaseDALI2DeviceIO::read_bank0_common_information(*b.device, b.settings()), io_nothing_to_report);
    EXPECT_TRUE(b.texts().empty());
}

TEST_P(DALI2IO, HardwareMinorBecomesALetterOnlyForMarkedDevices)
{
    b.sim->banks[0].cells[20] = 3;
    b.device->variant_word = 0x1;
    EXPECT_EQ(BaseDALI2DeviceIO::read_bank0_common_information(*b.device, b.settings()), io_success);
    // The minor number counts from 'a', so 3 becomes 'd'. Without a variant bit the same cell
    // stays the plain number 3.
    EXPECT_EQ(b.device->assembly, 'd');
    *b.settings().bank0 = DALI2Bank0();
    b.device->variant_word = 0;
    EXPECT_EQ(BaseDALI2DeviceIO::read_bank0_common_information(*b.device, b.settings()), io_success);
    EXPECT_EQ(b.device->assembly, 3);
    *b.settings().bank0 = DALI2Bank0();
    b.sim->banks[0].cells[20] = 0x40;
    b.device->variant_word = 0x2;
    BaseDALI2DeviceIO::read_bank0_common_information(*b.device, b.settings());
    // 0x40 lies far beyond the alphabet, so a marked device gets a blank instead of some other
    // character.
    EXPECT_EQ(b.device->assembly, ' ');
}

TEST_P(DALI2IO, BankReadOfAnUnaddressedDeviceSendsNothing)
{
    b.device->short_address = no_short_address;
    EXPECT_EQ(BaseDALI2DeviceIO::read_bank0_common_information(*b.device, b.settings()), io_not_supported);
    EXPECT_TRUE(b.texts().empty());
}

TEST_P(DALI2IO, LegacyReadResults)
{
    if (control()) {
        EXPECT_EQ(io.read_device(*b.device), io_success) << "both switches off: no failure";
        b.sim->power_cycle_notification = true;
        b.sim->application_controller_enabled = true;
        EXPECT_EQ(io.read_device(*b.device), io_success);
        // The switches are turned off again below because an enabled one would answer and count as
        // a reply. Bank 0 is removed from the simulator and from the settings for the same reason.
        b.sim->silent = {0xFE41, 0xFE3E, 0xFE46};
        b.sim->power_cycle_notification = false;
        b.sim->application_controller_enabled = false;
        b.sim->banks.clear();
        *b.settings().bank0 = DALI2Bank0();
        EXPECT_EQ(io.read_device(*b.device), io_not_supported) << "nothing answered";
        return;
    }
    EXPECT_EQ(io.read_device(*b.device), io_success);
    // 0BC5 is READ MEMORY LOCATION for address 5. For gear, read_device gets by without it.
    for (const auto& t : b.texts()) EXPECT_EQ(t.find("0BC5"), std::string::npos) << "no bank read";
    b.settings() = BaseDALI2DeviceSettings();
    b.sim->silent = {0x99, 0xC0, 0x9E, 0xA0, 0x9A, 0xA2, 0xA1, 0xA5};
    b.sim->banks.clear();
    EXPECT_EQ(io.read_device(*b.device), io_device_missing);
}

TEST_P(DALI2IO, LegacyWriteSplitsTheFadeByteAndOrdersMinAndMax)
{
    BaseDALI2DeviceSettings& w = b.working();
    w.set_parameter(8, 0x37);
    if (control()) {
        EXPECT_EQ(io.write_device(*b.device, w), io_success);
        EXPECT_TRUE(b.texts().empty()) << "control devices: nothing written here";
        return;
    }
    EXPECT_EQ(io.write_device(*b.device, w), io_success);
    // The stored byte is split again before sending: 3 as fade time (2E) and 7 as fade rate (2F),
    // each loaded into DTR0 first.
    EXPECT_EQ(b.texts(), (texts{"D16x2 DTR(03) 0B2E", "D16x2 DTR(07) 0B2F"}));
    b.sim->min_level = 1;
    b.sim->max_level = 150;
    w.set_parameter(6, 200);
    w.set_parameter(7, 254);
    w.clear_parameter(8);
    w.set_parameter(15, 0x13);
    b.clear();
    EXPECT_EQ(io.write_device(*b.device, w), io_success);
    // The new minimum of 200 lies above the device's present maximum of 150, and gear limits a
    // minimum to its maximum. The writer therefore asks for the maximum (A1) and then raises it to
    // 254 (2A) before sending the minimum (2B). In the reverse order the minimum would end at 150.
    EXPECT_EQ(b.texts(), (texts{"D16 0BA1", "D16x2 DTR(FE) 0B2A", "D16x2 DTR(C8) 0B2B", "D16x2 DTR(13) 0B30"}));
    EXPECT_EQ(b.sim->min_level, 200);
    EXPECT_EQ(b.sim->max_level, 254);
    EXPECT_EQ(b.sim->extended_fade_time, 0x13);
}

TEST_P(DALI2IO, GroupWriteSendsOnlyTheDifferences)
{
    set_parameter_u32(b.working(), 0, 0x00000003);
    EXPECT_EQ(io.run_io_actions(io_write, *b.device), io_success);
    if (control()) {
        EXPECT_EQ(b.sim->device_groups, 0x3u);
        // DTR2:DTR1 carry the groups of ADD TO / REMOVE FROM DEVICE GROUPS 0-15 and 16-31.
        const texts wire = b.texts();
        const texts tail(wire.begin() + 5, wire.begin() + 11);
        // The device holds groups 1, 8 and 31 and should hold 0 and 1. Group 0 is added with 0001,
        // group 8 removed with 0100 and group 31 removed from the upper half with 8000. Group 1 is
        // in both sets and is not sent; no upper group is new, so no add frame for 16-31 appears.
        EXPECT_EQ(tail, (texts{"D24 C90001", "D24x2 0BFE19", "D24 C90100", "D24x2 0BFE1B", "D24 C98000",
                               "D24x2 0BFE1C"}));
    } else {
        EXPECT_EQ(b.sim->groups, 0x3);
    }
}

TEST_P(DALI2IO, TrampolinesRefuseOtherKindsAndGoneDevices)
{
    const dali2_step_function ok = [](CDALIDevice&, BaseDALI2DeviceSettings&) { return io_success; };
    const uint32_t id = b.device->id;
    // The device is looked up by id and its kind compared before the step may run, so a mismatch
    // gives io_wrong_settings in place of the step's own success. An unknown id gives
    // io_device_missing.
    EXPECT_EQ(call_with_dali2_gear_settings(id, ok), control() ? io_wrong_settings : io_success);
    EXPECT_EQ(call_with_dali2_control_device_write_settings(id, ok), control() ? io_success : io_wrong_settings);
    EXPECT_EQ(call_with_dali2_gear_settings(id + 1000, ok), io_device_missing);
}

INSTANTIATE_TEST_SUITE_P(, DALI2IO, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ControlDevice" : "Gear"; });

}  // namespace
