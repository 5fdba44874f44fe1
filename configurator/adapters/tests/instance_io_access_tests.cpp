// The control-device I/O on instances of types 6, 0 and 31, whose variables
// it reaches through the instance adapters as the program installs them.
#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/gear_settings_access.h"
#include "configurator/adapters/instance_access_bridge.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

// The offsets of the general-purpose sensor's property table.
std::vector<uint8_t> table_offsets()
{
    // Offsets 28, 29, 31 and 32 are left out. That leaves 28 entries up to 27, one for 30 and 11
    // from 33 to 43, 40 in all.
    std::vector<uint8_t> out;
    for (uint8_t b = 0; b <= 43; ++b)
        if (b <= 27 || b == 30 || b >= 33) out.push_back(b);
    return out;
}

// Reads fill the image in settings and writes send the image in settings_backup; settings() and
// working() give them with their real type. The simulated bus records its frames as texts, which
// the tests compare to check both what is sent and in which order.
class InstanceIOThroughAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_adapter_services();
        b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        b.device->settings_backup = std::make_shared<BaseDALI2ControlDeviceSettings>();
        settings().set_parameter(25, 2);
        working().set_parameter(25, 2);
    }
    // Both services are global pointers set by install_adapter_services; resetting them keeps
    // later tests independent of this one.
    void TearDown() override
    {
        instance_variables_access_service() = nullptr;
        gear_settings_access_service() = nullptr;
    }
    // The static_cast is unchecked and relies on SetUp having stored exactly this class.
    BaseDALI2ControlDeviceSettings& settings() { return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings); }
    BaseDALI2ControlDeviceSettings& working()
    {
        return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings_backup);
    }
    texts sent_starting(const std::string& prefix) const
    {
        texts out;
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        for (const auto& t : b.texts())
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    bool sent(const std::string& text) const
    {
        const texts all = b.texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    void add_sensor()
    {
        test_dali_device::instance sensor;
        sensor.type = 6;
        sensor.resolution = 10;
        sensor.filter = 0x123456;
        sensor.variables = {{0x5A, 1}, {0x5B, 2}, {0x5C, 3}, {0x5D, 4}, {0x5E, 5}};
        // Property o answers 100 + o, so a value also tells which offset it came from, for example
        // 119 for 19. Offset 20 is left out so that it stays silent.
        for (uint8_t o : table_offsets())
            if (o != 20) sensor.properties[o] = static_cast<uint8_t>(100 + o);
        b.sim->instances.push_back(sensor);
    }

    io_bench b{true};
};

TEST_F(InstanceIOThroughAdapters, SensorReadFillsItsVariablesAndWalksThePropertyTable)
{
    add_sensor();
    // Offset 20 goes unanswered: the instance is read in part.
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_partial);
    const dali24_gen_purpose_type6_adapter a(0, b.device->settings.get());
    ASSERT_TRUE(a.is_valid());
    // The variable numbers do not follow the order of the queries: 0x5A fills 58, 0x5B fills 57,
    // 0x5C fills 55, 0x5D fills 56 and 0x5E fills 59. The distinct answers 1 to 5 would show a
    // mix-up.
    EXPECT_EQ(a.get_variable_58(), 1);
    EXPECT_EQ(a.get_variable_57(), 2);
    EXPECT_EQ(a.get_variable_55(), 3);
    EXPECT_EQ(a.get_variable_56(), 4);
    EXPECT_EQ(a.get_variable_59(), 5);
    EXPECT_EQ(a.get_event_filter(), 0x123456u) << "three filter bytes";
    EXPECT_EQ(a.get_value(instance_cell::properties + 19), 119);
    EXPECT_FALSE(a.has_value(instance_cell::properties + 20));
    EXPECT_EQ(a.get_value(instance_cell::properties + 43), 143);
    // DTR0 only where the device's own advance does not already hold the
    // offset: at the start, after the silence, and at the two gaps.
    EXPECT_EQ(sent_starting("D24 C130"), (texts{"D24 C13000", "D24 C13015", "D24 C1301E", "D24 C13021"}));
    // At least one query for each of the 40 table offsets, the unanswered one included.
    EXPECT_GE(sent_starting("D24 0B005F").size(), 40u);

    // Properties that never change are not read again.
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_partial);
    // After offset 0 the next address set is 3, so 1 and 2 are skipped as already held. 0x15
    // follows the silence at 20 again, and 0x1E is gone because offset 30 is not read a second
    // time.
    EXPECT_EQ(sent_starting("D24 C130"), (texts{"D24 C13000", "D24 C13003", "D24 C13015", "D24 C13021"}));
    EXPECT_FALSE(sent("D24 C1301E"));

    b.sim->instances[0].properties[20] = 120;
    // With offset 20 answering, the step is complete. The adapter built before this read sees the
    // new value, since it looks into the settings at each call.
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_success);
    EXPECT_EQ(a.get_value(instance_cell::properties + 20), 120);
}

TEST_F(InstanceIOThroughAdapters, SensorWriteSendsFilterVariablesAndAlarmRecords)
{
    add_sensor();
    instance_parameters& image = working().get_instance_parameters(0);
    // The type in the edit image decides which commands the write uses, so it has to be set before
    // the step runs.
    image.cells[instance_cell::type] = 6;
    image.cells[instance_cell::resolution] = 10;
    dali24_gen_purpose_type6_adapter w(0, b.device->settings_backup.get());
    w.set_event_filter(0x123456);
    w.set_variable_55(3);
    w.set_variable_56(4);
    w.set_variable_57(2);
    w.set_variable_58(1);
    w.set_variable_59(5);
    // An alarm level is sent shifted left by 12 bits: 0x155 becomes 0x155000, that is 00 in DTR0
    // and then 15 and 50 in one frame.
    w.set_alarm_level_a(0, 0x155);
    w.set_alarm_level_b(0, 0x0AA);
    w.disable_alarm(1);
    w.set_alarm_level_b(1, 5);  // not sent: alarm 1 is off
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 0), io_success);
    // Command bytes follow the values they use: the filter as 12, 34, 56 and then 0x68, and for a
    // variable its DTR0 and then its command. The order is part of the check, including 0x52 with
    // value 3 being sent twice.
    EXPECT_EQ(b.texts(), (texts{"D24 C13212", "D24 C73456", "D24x2 0B0068",                   //
                                "D24 C13005", "D24x2 0B0054", "D24 C13003", "D24x2 0B0052",   //
                                "D24 C13004", "D24x2 0B0053", "D24 C13001", "D24x2 0B0050",   //
                                "D24 C13002", "D24x2 0B0051", "D24 C13003", "D24x2 0B0052",   //
                                "D24 C13000", "D24 C91550", "D24x2 0B0057",                   //
                                "D24 C13000", "D24 C90AA0", "D24x2 0B0058",                   //
                                "D24 C13000", "D24 C97FF0", "D24x2 0B0057"}));
    EXPECT_EQ(b.sim->instances[0].filter, 0x123456u);
    EXPECT_EQ(b.sim->instances[0].written.at(0x58), 0x0AA000u);
    // Alarm 0 had sent 0x155000 with the same command. Switching alarm 1 off sends 0x7FF000
    // afterwards, so that is the value left in the record.
    EXPECT_EQ(b.sim->instances[0].written.at(0x57), 0x7FF000u);
}

TEST_F(InstanceIOThroughAdapters, WithoutTheAdaptersTheTypeVariablesAreLeftAlone)
{
    instance_variables_access_service() = nullptr;
    add_sensor();
    // The step succeeds although property 20 would stay silent, because without the service the
    // property table is not walked at all.
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_success);
    EXPECT_FALSE(settings().get_instance_parameters(0).cells[55].has_value());
    EXPECT_FALSE(sent("D24 0B005F"));
    instance_parameters& image = working().get_instance_parameters(0);
    image.cells[instance_cell::type] = 6;
    image.cells[55] = 3;
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 0), io_command_failed)
        << "a value that cannot be sent is not reported as written";
}

// Puts two instances on the bus: index 0 of type 31 and index 1 of type 0. They use partly the
// same query codes with different answers, so a value filed under the wrong instance shows up.
class ScaledInstances : public InstanceIOThroughAdapters {
protected:
    void SetUp() override
    {
        // The base must run first: it installs the services and makes the settings objects that
        // the steps work on.
        InstanceIOThroughAdapters::SetUp();
        test_dali_device::instance general;
        general.type = 31;
        general.filter = 0x010203;
        general.variables = {{0x3D, 11}, {0x3E, 12}, {0x40, 3}, {0x41, 1}, {0x42, 0},
                             {0x43, 10}, {0x44, 1},  {0x45, 1}, {0x46, 9}};
        test_dali_device::instance scaled;
        scaled.type = 0;
        scaled.filter = 0x010203;
        // 0x42 and 0x43 hold the offset high byte first: 0xFF and 0xF6 make 0xFFF6, which is -10
        // as a signed 16-bit number.
        scaled.variables = {{0x46, 7}, {0x3D, 1},    {0x3E, 2},    {0x3C, 3}, {0x3F, 4}, {0x40, 10},
                            {0x41, 5}, {0x42, 0xFF}, {0x43, 0xF6}, {0x44, 1}, {0x45, 2}};
        b.sim->instances = {general, scaled};
    }
};

TEST_F(ScaledInstances, ReadTakesTheScalingOnceAndNumbersTheClockInstances)
{
    // With this device type the instances of type 0 are numbered as clock instances; with type 0
    // at the end of the test, variable 66 reads 0.
    b.device->type = 461;
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 0), io_success);
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 1), io_success);
    const dali24_gen_purpose_nonstd_adapter general(0, b.device->settings.get());
    const dali24_gen_purpose_nonstd_adapter scaled(1, b.device->settings.get());
    ASSERT_TRUE(general.is_valid() && scaled.is_valid());
    EXPECT_EQ(general.get_variable_55(), 11);
    EXPECT_EQ(general.get_variable_56(), 12);
    EXPECT_EQ(general.get_variable_65(), 9);
    EXPECT_EQ(general.get_offset_raw(), 10);
    EXPECT_FALSE(general.has_variable_66());
    // The device holds 0x010203 for both instances, but only the low byte 0x03 is fetched for type
    // 31, while type 0 fetches all three.
    EXPECT_EQ(general.get_event_filter(), 0x03u) << "one filter byte";
    EXPECT_EQ(scaled.get_event_filter(), 0x010203u);
    EXPECT_EQ(scaled.get_variable_57(), 3);
    EXPECT_EQ(scaled.get_variable_58(), 4);
    EXPECT_EQ(scaled.get_variable_66(), 2) << "the clock's second instance";
    double physical = 0;
    ASSERT_TRUE(scaled.raw_to_physical(100, physical));
    // Works out as -5 + 200 = 195. The negative offset would give a far larger result if it were
    // read as unsigned.
    EXPECT_DOUBLE_EQ(physical, 1.0 * -10 / 2 + 10.0 * 100 / 5);
    // The middle byte is the instance and the last one the query: instance 0 is asked 0x90 but not
    // 0x91, and instance 1 goes on to 0x92.
    EXPECT_TRUE(sent("D24 0B0090"));
    EXPECT_FALSE(sent("D24 0B0091"));
    EXPECT_TRUE(sent("D24 0B0192"));

    // The scaling and variable 65 are asked once; the live variables every time.
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 1), io_success);
    for (const char* once : {"D24 0B0140", "D24 0B0141", "D24 0B0142", "D24 0B0143", "D24 0B0144", "D24 0B0145",
                             "D24 0B0146"})
        EXPECT_FALSE(sent(once)) << once;
    EXPECT_TRUE(sent("D24 0B013D"));

    // Without variable 65 the type-0 instance tells nothing more.
    settings().get_instance_parameters(1).cells[65].reset();
    settings().get_instance_parameters(1).cells[66].reset();
    b.device->type = 0;
    b.sim->silent = {0x0146};
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::read_instance_step(*b.device, 1), io_partial);
    EXPECT_FALSE(sent("D24 0B013D"));
    EXPECT_EQ(scaled.get_variable_66(), 0);
}

TEST_F(ScaledInstances, WriteSendsTheAdapterValues)
{
    instance_parameters& general = working().get_instance_parameters(0);
    general.cells[instance_cell::type] = 31;
    dali24_gen_purpose_nonstd_adapter g(0, b.device->settings_backup.get());
    g.set_variable_55(1);
    g.set_variable_56(2);
    g.set_variable_57(3);
    g.set_event_filter(0x010203);
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 0), io_success);
    // Variable 56 goes out before 55. Variable 57 and the filter were set as well, but for type 31
    // the expected frames do not contain them.
    EXPECT_EQ(b.texts(), (texts{"D24 C13002", "D24x2 0B0030", "D24 C13001", "D24x2 0B0032"}));

    instance_parameters& scaled = working().get_instance_parameters(1);
    scaled.cells[instance_cell::type] = 0;
    dali24_gen_purpose_nonstd_adapter s(1, b.device->settings_backup.get());
    s.set_event_filter(0x010203);
    s.set_variable_55(1);
    s.set_variable_56(2);
    s.set_variable_57(3);
    s.set_variable_58(4);
    b.clear();
    EXPECT_EQ(GenericDALI2_ControlDeviceIO::write_instance_step(*b.device, 1), io_success);
    // For type 0 the filter goes first with all three bytes, then variables 56, 55, 57 and 58 with
    // commands 0x30, 0x32, 0x33 and 0x31. The 01 before the command byte addresses instance 1.
    EXPECT_EQ(b.texts(), (texts{"D24 C13201", "D24 C70203", "D24x2 0B0168", "D24 C13002", "D24x2 0B0130",
                                "D24 C13001", "D24x2 0B0132", "D24 C13003", "D24x2 0B0133", "D24 C13004",
                                "D24x2 0B0131"}));
    EXPECT_EQ(b.sim->instances[1].filter, 0x010203u);
    // The record holds more than DTR0, so the mask picks out the low byte: 4, the value of
    // variable 58.
    EXPECT_EQ(b.sim->instances[1].written.at(0x31) & 0xFF, 4u) << "DTR0";
}

}  // namespace
