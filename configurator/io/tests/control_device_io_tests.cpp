/*
 * Checks reading and writing of DALI-2 control devices against a simulated device at short address
 * 5, by step results, stored cells and exact frames. Reads fill the device's settings, while write
 * steps take their values from settings_backup, so each test prepares the copy its direction uses.
 * Instance steps depend on parameter 25, the number of instances, which a test sets by hand when
 * it calls such a step without a full read. Many tests change the simulator halfway and clear the
 * frame log, so that the next check sees new traffic only.
 */
#include <gtest/gtest.h>

#include "configurator/io/control_device_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/class0_gear_settings.h"

namespace {

using texts = std::vector<std::string>;

// Supplies a simulated control device with two instances, a push button (type 1) and a disabled
// occupancy sensor (type 3), along with short ways to list and run steps by name.
class ControlDeviceIO : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both copies must be of the control-device type before a test runs, because settings()
        // and working() cast to it without a check.
        b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        b.device->settings_backup = std::make_shared<BaseDALI2ControlDeviceSettings>();
        b.sim->make_bank(0, 0x1A);
        b.sim->capabilities = 0x02;
        test_dali_device::instance button;
        button.type = 1;
        // The keys are query opcodes and the values are all different, so a cell shows which query
        // filled it. For the button, 0x0A ends up in cell 55 and 0x0F in cell 60. For the sensor,
        // 0x2E goes to cell 56 and 0x2D to cell 57, so its cells do not follow the opcode order.
        button.variables = {{0x0A, 11}, {0x0B, 12}, {0x0C, 13}, {0x0D, 14}, {0x0E, 15}, {0x0F, 16}};
        test_dali_device::instance occupancy;
        occupancy.type = 3;
        occupancy.enabled = false;
        occupancy.variables = {{0x2E, 31}, {0x2C, 32}, {0x2D, 33}};
        b.sim->instances = {button, occupancy};
    }
    BaseDALI2ControlDeviceSettings& settings() { return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings); }
    BaseDALI2ControlDeviceSettings& working()
    {
        return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings_backup);
    }
    texts names(io_actions kind)
    {
        texts out;
        for (const auto& a : io.get_io_action_vector(kind, *b.device)) out.push_back(a.name);
        return out;
    }
    io_results_t run_step(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *b.device, name);
    }

    io_bench b{true};
    GenericDALI2_ControlDeviceIO io;
};

TEST_F(ControlDeviceIO, ListsDependOnTheCapabilities)
{
    texts read = names(io_read);
    // Seven base steps come first, then the count, then one step for each of the 32 possible
    // instances. The list exists before the count has been read, so it cannot be shortened to fit;
    // surplus steps answer io_not_applicable when they run.
    ASSERT_EQ(read.size(), 7u + 1 + 32);
    EXPECT_EQ(read[7], "Reading number of instances");
    EXPECT_EQ(read[8], "Reading Instance 0 parameters");
    EXPECT_EQ(read.back(), "Reading Instance 31 parameters");
    texts write = names(io_write);
    ASSERT_EQ(write.size(), 2u + 1 + 32);
    EXPECT_EQ(write[2], "Writing Application Control");
    EXPECT_EQ(write.back(), "Writing Instance 31 parameters");

    // Parameter 7 holds the capabilities. While it is unknown the instance steps are listed; a
    // known value of 0 removes the count step and all 32 instance steps.
    settings().set_parameter(7, 0x00);
    EXPECT_EQ(names(io_read).size(), 7u);
    EXPECT_EQ(names(io_write), (texts{"Checking device", "Writing Groups", "Writing Application Control"}));
}

TEST_F(ControlDeviceIO, PlainSettingsAreNeverReplacedByTheIO)
{
    auto plain = std::make_shared<BaseDALI2DeviceSettings>();
    plain->set_parameter(0, 0x42);
    (*plain->bank0)[9] = 7;
    b.device->settings = plain;
    const BaseDeviceSettings* before = b.device->settings.get();
    EXPECT_EQ(names(io_read).size(), 7u + 1 + 32);
    // Fails only if needs_read both answers true and has swapped the object. Its answer by itself
    // is not judged here.
    EXPECT_FALSE(io.needs_read(*b.device) && b.device->settings.get() != before);
    EXPECT_EQ(b.device->settings.get(), before) << "a page may hold the object";
    // A read step meeting the plain type refuses with io_wrong_settings. Converting the object
    // there would pull it away from whoever still holds a pointer to it.
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_wrong_settings);
    EXPECT_EQ(b.device->settings.get(), before);

    // The upgrade, on the user-interface thread, keeps the DALI-2 part.
    BaseDALI2ControlDeviceSettings* upgraded = upgrade_to_control_settings(*b.device);
    ASSERT_NE(upgraded, nullptr);
    EXPECT_EQ(upgraded->get_parameter(0), 0x42);
    EXPECT_EQ((*upgraded->bank0)[9], 7);
    EXPECT_NE(dynamic_cast<BaseDALI2ControlDeviceSettings*>(b.device->settings_backup.get()), nullptr);
}

TEST_F(ControlDeviceIO, InstanceStepsBeyondTheCountSendNothing)
{
    settings().set_parameter(25, 3);
    // A count of 3 allows indices 0 to 2, so 5 is not applicable. With the count cleared, even
    // index 0 cannot be judged and the read answers io_not_supported.
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 5), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());
    settings().clear_parameter(25);
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_not_supported);
}

TEST_F(ControlDeviceIO, InstanceErrorIsAskedOnlyWhenTheStatusSaysSo)
{
    settings().set_parameter(25, 2);
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_success);
    // 0B0082 is address 5, instance 0, opcode 0x82, the error query. The button's status reports
    // no error, so the query must not appear.
    for (const auto& t : b.texts()) EXPECT_NE(t, "D24 0B0082");
    const instance_parameters& image = settings().instances.at(0);
    EXPECT_EQ(image.cells[0], 1);
    EXPECT_EQ(image.cells[3], 255);
    EXPECT_EQ(image.cells[55], 11);
    EXPECT_EQ(image.cells[60], 16);

    b.sim->instances[1].status = 0x01;
    // The key joins instance number and opcode: 0x01 and 0x82. The status bit set above makes the
    // step ask for the error, and the silence is then stored as 0.
    b.sim->silent = {0x0182};
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 1), io_success);
    EXPECT_EQ(settings().instances.at(1).cells[2], 0) << "a missing error answer is no error";
    EXPECT_EQ(settings().instances.at(1).cells[3], 0) << "not enabled";
    EXPECT_EQ(settings().instances.at(1).cells[56], 31);
}

TEST_F(ControlDeviceIO, AnInstanceThatAnswersNothingIsMissing)
{
    settings().get_instance_parameters(0).cells[0] = 4;
    b.sim->instances[0].type = 4;
    // Silences the queries specific to type 4 while the common ones still answer, so the result is
    // partial and not missing.
    for (uint8_t o : {0x3C, 0x3D, 0x3E, 0x3F}) b.sim->silent.insert(o);
    EXPECT_EQ(read_instance_parameters(*b.device, 0, settings()), io_partial);
    for (uint32_t o = 0x80; o <= 0x92; ++o) b.sim->silent.insert(o);
    b.sim->instances[0].enabled = false;
    b.sim->silent.insert(0x86);
    // Silence of "enabled" is an answer (not enabled): one query still answered.
    EXPECT_EQ(read_instance_parameters(*b.device, 0, settings()), io_partial);
    // A second device at the same address: every answer collides, no query
    // gets through, and the instance counts as missing.
    b.sim->silent.clear();
    // With the instance enabled again, the "enabled" query also gets a reply from both devices. It
    // collides like the others and can no longer count as a silent "no".
    b.sim->instances[0].enabled = true;
    auto twin = std::make_unique<test_dali_device>(5, true);
    twin->instances = b.sim->instances;
    b.bus->add_device(std::move(twin));
    EXPECT_EQ(read_instance_parameters(*b.device, 0, settings()), io_device_missing);
}

TEST_F(ControlDeviceIO, WritingAnInstanceSendsItsSettingsTwiceAfterDtr0)
{
    working().set_parameter(25, 2);
    instance_parameters& button = working().get_instance_parameters(0);
    button.cells[0] = 1;
    button.cells[3] = 0;
    button.cells[4] = 2;
    button.cells[55] = 9;
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 0), io_success);
    // The disable command (63) needs no operand and goes out alone. The group (64) and the setting
    // with opcode 00 each need their value in DTR0 first, as in C13002 followed by 0B0064 twice.
    // Cells left unset produce no frame.
    EXPECT_EQ(b.texts(), (texts{"D24x2 0B0063", "D24 C13002", "D24x2 0B0064", "D24 C13009", "D24x2 0B0000"}));
    EXPECT_FALSE(b.sim->instances[0].enabled);
    EXPECT_EQ(b.sim->instances[0].primary_group, 2);
    EXPECT_EQ(b.sim->instances[0].written.at(0x00), 9u);

    instance_parameters& occupancy = working().get_instance_parameters(1);
    occupancy.cells[0] = 3;
    occupancy.cells[3] = 255;
    // Here cell order and opcode order run against each other: cell 55 is written with 0x23 and
    // cell 56 with 0x22.
    occupancy.cells[55] = 1;
    occupancy.cells[56] = 2;
    occupancy.cells[57] = 255;
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 1), io_success);
    EXPECT_TRUE(b.sim->instances[1].enabled);
    EXPECT_EQ(b.sim->instances[1].written.count(0x21), 0u) << "a hold time of 255 is not written";
    EXPECT_EQ(b.sim->instances[1].written.at(0x22), 2u);
    EXPECT_EQ(b.sim->instances[1].written.at(0x23), 1u);
}

// A device added offline and never read holds no instance and no groups:
// its write sends neither and fails no step; once the number is known, only the
// instances read or set are written and the others are passed over.
TEST_F(ControlDeviceIO, InstancesNeverReadAreLeftAloneAndFailNoStep)
{
    for (const auto& a : io.get_io_action_vector(io_write, *b.device)) {
        // A prefix test: rfind with position 0 can match only at the start of the name.
        if (a.name.rfind("Writing Instance", 0) != 0) continue;
        EXPECT_EQ(a.run(), io_not_applicable) << a.name;
    }
    EXPECT_EQ(run_step(io_write, "Writing Groups"), io_not_applicable) << "no groups known, none sent";
    EXPECT_TRUE(b.texts().empty()) << "no instance or group frame for a device never read";
    // The steps that are not applicable must not pull down the combined result, or writing a
    // device added offline would be reported as failed.
    EXPECT_EQ(io.run_io_actions(io_write, *b.device), io_success);
    b.clear();

    working().set_parameter(25, 2);
    working().get_instance_parameters(1).cells[4] = 7;  // only instance 1 was set
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 0), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());
    EXPECT_EQ(BaseDALI2_ControlDeviceIO::write_instances(*b.device, working()), io_success);
    EXPECT_EQ(b.sim->instances[1].primary_group, 7);
    EXPECT_EQ(b.texts(), (texts{"D24 C13007", "D24x2 0B0164"})) << "instance 0 is not sent to";

}

TEST_F(ControlDeviceIO, FamilyFormsOfTheInstancePartsAnswerByTheirRules)
{
    using io_t = BaseDALI2_ControlDeviceIO;
    BaseClass0_DeviceSettings gear;
    EXPECT_EQ(io_t::write_instances(*b.device, gear), io_wrong_settings);
    EXPECT_EQ(io_t::write_instance(*b.device, 0, gear), io_wrong_settings);
    // Writing all instances with no known count is an empty job and succeeds, while asking for one
    // particular instance answers io_not_applicable.
    EXPECT_EQ(io_t::write_instances(*b.device, working()), io_success) << "no number of instances known";
    EXPECT_EQ(io_t::write_instance(*b.device, 0, working()), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());

    ASSERT_EQ(io_t::read_instances(*b.device), io_success);
    EXPECT_EQ(settings().get_parameter(25), 2);
    EXPECT_EQ(settings().get_instance_parameters(1).cells[0], optional_byte(3));
    working() = settings();
    working().get_instance_parameters(0).cells[4] = 5;  // primary instance group
    b.clear();
    // The count read above is 2, so index 2 is the first one past the end.
    EXPECT_EQ(io_t::write_instance(*b.device, 2, working()), io_not_applicable) << "beyond the count";
    EXPECT_TRUE(b.texts().empty());
    EXPECT_EQ(io_t::write_instance(*b.device, 0, working()), io_success);
    EXPECT_EQ(b.sim->instances[0].primary_group, 5);
    EXPECT_EQ(io_t::write_instances(*b.device, working()), io_success);

    b.device->settings = std::make_shared<BaseClass0_DeviceSettings>();
    // The read form answers io_nothing_done for a foreign settings type, unlike the write forms
    // above, which answer io_wrong_settings.
    EXPECT_EQ(io_t::read_instances(*b.device), io_nothing_done) << "no control-device settings";
}

TEST_F(ControlDeviceIO, AFailedBaseReadIsNotTurnedIntoSuccess)
{
    EXPECT_EQ(io.read_device(*b.device), io_success) << "both switches off: no failure";
    b.sim->power_cycle_notification = true;
    b.sim->application_controller_enabled = true;
    EXPECT_EQ(io.read_device(*b.device), io_success);
    // The device groups do not answer: the base read is incomplete, and so is the whole read.
    b.sim->silent = {0xFE41};
    // The instances still answer, but their success must not hide the incomplete base part.
    EXPECT_EQ(io.read_device(*b.device), io_partial);
    EXPECT_EQ(settings().get_instance_count(), 2);
    EXPECT_EQ(settings().instances.at(1).cells[57], 33);
}

TEST_F(ControlDeviceIO, StepRunsReadAndWriteTheWholeDevice)
{
    b.sim->power_cycle_notification = true;
    EXPECT_EQ(io.run_io_actions(io_read, *b.device), io_success);
    EXPECT_EQ(settings().get_instance_count(), 2);
    EXPECT_EQ(settings().get_parameter(4), 255);
    EXPECT_FALSE(io.needs_read(*b.device));

    // The values just read become the working copy, so the three changes below are the only
    // differences from what the device holds.
    static_cast<BaseDeviceSettings&>(working()).assign(settings());
    working().set_parameter(4, 0);
    working().set_parameter(5, 255);
    working().get_instance_parameters(1).cells[8] = 3;
    EXPECT_EQ(io.run_io_actions(io_write, *b.device), io_success);
    EXPECT_FALSE(b.sim->power_cycle_notification);
    EXPECT_TRUE(b.sim->application_controller_enabled);
    EXPECT_EQ(b.sim->instances[1].scheme, 3);
    // The sensor starts disabled, is read as 0 in cell 3 and is written back that way. A write
    // after a read must not switch it on.
    EXPECT_FALSE(b.sim->instances[1].enabled);
}

}  // namespace
