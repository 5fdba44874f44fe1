// Adapters on DALI-2 control-device settings: device variables, instance
// images with their conversions and alarms, and the sensor poller against a
// simulated IEC 62386-103 device on the simulated bus.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "platform/archive/tests/hex.h"

namespace {

// The adapter families are registered once for the suite, while each test gets its own empty
// device, so a cell set in one test cannot satisfy an expectation in another.
class ControlDeviceAdapters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_adapter_families(settings_families()); }
    BaseDALI2ControlDeviceSettings device;
};

// Turns a thrown adapter_error into its code so that the guards can be compared as numbers. 0
// means that nothing was thrown; an exception of another type passes through and fails the test.
template <class F>
int error_code(F f)
{
    try {
        f();
    } catch (const adapter_error& e) {
        return e.code;
    }
    return 0;
}
// Same idea for the message text; an empty string means that no adapter_error was thrown.
template <class F>
std::string error_text(F f)
{
    try {
        f();
    } catch (const adapter_error& e) {
        return e.what();
    }
    return {};
}

TEST_F(ControlDeviceAdapters, DeviceVariablesThrowByTheGuardAndByAbsentCells)
{
    EXPECT_EQ(classify_device_settings(&device), settings_class::dali2_control_device);
    dali24_device_parameters_adapter a(&device);
    // The codes tell the failures apart in this test: 3 is an absent value in settings of the
    // right class, 2 is settings of another class, and 4 is a null pointer whose class says
    // control device.
    EXPECT_EQ(error_code([&] { a.get_operating_mode(); }), 3);
    EXPECT_EQ(error_text([&] { a.get_operating_mode(); }), "non valid value requested");
    EXPECT_FALSE(a.has_operating_mode());
    a.set_operating_mode(0x80);
    EXPECT_EQ(a.get_operating_mode(), 0x80);
    EXPECT_EQ(device.parameters.cells[6], optional_byte(0x80));
    EXPECT_FALSE(a.has_instances());  // capabilities absent: false, no throw
    // 0x02 sets a single capability bit, which answers has_instances; has_application_controller
    // must depend on a different bit, so it stays false although the cell is now present.
    a.set_device_capabilities(0x02);
    EXPECT_TRUE(a.has_instances());
    EXPECT_FALSE(a.has_application_controller());

    BaseDALI2Gear_DeviceSettings gear;
    dali24_device_parameters_adapter wrong(&gear);
    EXPECT_EQ(error_code([&] { wrong.get_operating_mode(); }), 2);
    // The groups getter does not share the throwing guard: on gear settings it answers 0 where
    // get_operating_mode throws code 2.
    EXPECT_EQ(wrong.get_device_groups(), 0u);
    dali24_device_parameters_adapter missing(static_cast<BaseDeviceSettings*>(nullptr));
    // Setting the class by hand pairs a null pointer with the control-device class, the
    // combination that yields code 4.
    missing.settings_class = settings_class::dali2_control_device;
    EXPECT_EQ(error_code([&] { missing.has_device_status(); }), 4);
    EXPECT_EQ(error_text([&] { missing.has_device_status(); }), "wrong or missing device settings");

    // The operating mode adapter reaches cell 6 of control devices too.
    EXPECT_EQ(dali_operating_mode_adapter(&device).get_operating_mode(), 0x80);
}

TEST_F(ControlDeviceAdapters, GroupsKeepThePreviousMaskAndInstancesAreFoundByType)
{
    device.set_groups(0x3);
    device.set_groups(0x10001);
    // Cells 26 to 29 hold the mask that was current before the last set, low byte first: after 0x3
    // and then 0x10001 they read 03 00 00 00, while the getter returns 0x10001.
    EXPECT_EQ(device.parameters_to_bytes(26, 4), (std::vector<uint8_t>{0x03, 0, 0, 0}));
    dali24_device_parameters_adapter a(&device);
    EXPECT_EQ(a.get_device_groups(), 0x10001u);
    EXPECT_TRUE(a.has_device_groups());

    // An unknown instance count and a count of zero are different results: the absent cell throws
    // code 3, a stored 0 gives an empty list.
    EXPECT_EQ(error_code([&] { a.find_instances_of_type(1); }), 3);
    a.set_number_of_instances(0);
    EXPECT_TRUE(a.find_instances_of_type(1).empty());
    a.set_number_of_instances(4);
    device.get_instance_parameters(0).cells[0] = 1;
    device.get_instance_parameters(2).cells[0] = 1;
    // For type 31 the search by general-purpose type also looks at cell 65, so instance 3 is found
    // by 9 and not by 8, and the search for type 1 passes it over.
    device.get_instance_parameters(3).cells[0] = 31;
    device.get_instance_parameters(3).cells[65] = 9;
    device.get_instance_parameters(5).cells[0] = 1;  // beyond the count
    EXPECT_EQ(a.find_instances_of_type(1), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(a.find_general_purpose_instances(9), (std::vector<uint8_t>{3}));
    EXPECT_TRUE(a.find_general_purpose_instances(8).empty());
}

TEST_F(ControlDeviceAdapters, BanksOfControlDevicesAndTheIdentificationView)
{
    memory_bank_adapter nine(9, &device);
    // Asking without create must leave the map alone; only the second call inserts bank 9, which
    // has_memory_bank then confirms on the device itself.
    EXPECT_EQ(nine.get_settings_bank(false), nullptr);
    ASSERT_NE(nine.get_settings_bank(true), nullptr);
    EXPECT_TRUE(device.has_memory_bank(9));

    dali2_identification_adapter id(&device, nullptr);
    // With nothing read yet the composed GTIN is 0, whereas asking for one of its cells directly
    // throws code 1. A caller that must tell unknown from zero needs the cell call.
    EXPECT_EQ(id.get_gtin(), 0u);
    EXPECT_EQ(error_code([&] { id.get_bank_cell(0, 3); }), 1);
    const uint8_t gtin[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // The GTIN is six bytes from cell 3 with the high byte first, the opposite order to the group
    // masks and the event filter.
    for (int i = 0; i < 6; ++i) device.bank0->cells[3 + i] = gtin[i];
    EXPECT_EQ(id.get_gtin(), 0x010203040506u);
    // The version byte keeps the minor number in its low two bits: 0x09 >> 2 is 2 and 0x09 & 3 is
    // 1.
    device.bank0->cells[23] = 0x09;  // part 103 version 2.1
    EXPECT_EQ(id.get_part_version_major(), 2);
    EXPECT_EQ(id.get_part_version_minor(), 1);
    // The length of the identification number depends on the version in cell 23. Version 2.1 takes
    // all eight bytes from cell 11, high byte first; with 1.0 the same cells give just the first
    // four, 0x01020304.
    for (int i = 0; i < 8; ++i) device.bank0->cells[11 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(id.get_identification_number(), 0x0102030405060708u);
    device.bank0->cells[23] = 0x04;  // version 1.0: 32 bits
    EXPECT_EQ(id.get_identification_number(), 0x01020304u);
    EXPECT_EQ(id.get_bank_cell(0, 3), 0x01);
}

TEST_F(ControlDeviceAdapters, InstanceGuardAndCells)
{
    // Instance 2 has no image yet. The calls below must fail without making one, since an image
    // that exists is what makes the adapter valid further down.
    dali24_instance_adapter missing(2, &device);
    EXPECT_FALSE(missing.is_valid());
    EXPECT_EQ(error_text([&] { missing.has_value(0); }), "non valid instance requested");
    EXPECT_EQ(error_text([&] { missing.get_value(0); }), "non valid instance or value requested");
    EXPECT_EQ(error_code([&] { missing.set_value(0, 1); }), 3);
    EXPECT_FALSE(device.has_instance(2));  // nothing inserted by the failed calls

    device.get_instance_parameters(2);
    dali24_instance_adapter a(2, &device);
    ASSERT_TRUE(a.is_valid());
    // Each call treats index 120 in its own way: get throws code 3, has answers false, set returns
    // without an exception, and clear throws std::out_of_range. Code that probes indexes should
    // therefore ask has_value first.
    EXPECT_EQ(error_code([&] { a.get_value(120); }), 3);
    EXPECT_FALSE(a.has_value(120));
    a.set_value(120, 5);
    EXPECT_THROW(a.clear_value(120), std::out_of_range);
    a.set_instance_type(6);
    EXPECT_EQ(a.get_instance_type(), 6);

    // The event filter spans cells 9 to 12. Filling three of the four is not enough:
    // has_event_filter stays false and the getter throws until cell 12 is present too.
    for (unsigned c = 9; c < 12; ++c) a.set_value(c, static_cast<uint8_t>(c));
    EXPECT_FALSE(a.has_event_filter());
    EXPECT_EQ(error_code([&] { a.get_event_filter(); }), 3);
    a.set_event_filter(0x11223344);
    // The filter is stored low byte first, so 0x11223344 puts 0x44 into cell 9.
    EXPECT_EQ(a.get_value(9), 0x44);
    EXPECT_EQ(a.get_event_filter(), 0x11223344u);
    a.clear_event_filter();
    EXPECT_FALSE(a.has_event_filter());

    BaseDALI2Gear_DeviceSettings gear;
    EXPECT_EQ(error_code([&] { dali24_instance_adapter(0, &gear).has_value(0); }), 2);
    EXPECT_FALSE(dali24_instance_adapter(0, &gear).is_valid());
}

TEST_F(ControlDeviceAdapters, Type6AlarmsAndConversions)
{
    auto& image = device.get_instance_parameters(1);
    // Cell 0 is the instance type that decides which typed adapter accepts the image: 6 suits this
    // one and makes the type 31 adapter invalid. Cell 13 is the resolution in bits, here 10, so
    // the largest raw value is 2^10 - 1 = 1023.
    image.cells[0] = 6;
    image.cells[13] = 10;
    for (unsigned c = 60; c < 90; ++c) image.cells[c] = 0xFF;
    dali24_gen_purpose_type6_adapter t(1, &device);
    ASSERT_TRUE(t.is_valid());
    EXPECT_FALSE(dali24_gen_purpose_nonstd_adapter(1, &device).is_valid());
    EXPECT_EQ(t.get_max_raw(), 1023u);
    uint32_t level = 0;
    ASSERT_TRUE(t.get_alarm_level_a(0, level));
    EXPECT_EQ(level, 1023u);
    // A level equal to the largest raw value means that the alarm is off, so 1023 is disabled at
    // ten bits and 1022 is the highest level that counts as enabled.
    EXPECT_FALSE(t.is_alarm_enabled(1023));
    EXPECT_TRUE(t.is_alarm_enabled(1022));
    // The first three bytes carry the alarm index in the top two bits and the level left-aligned
    // in the other 22: 1023 << 12 is 0x3FF000. Index 2 adds 0x80 to the first byte, which turns 3F
    // into BF.
    EXPECT_EQ(t.make_alarm_a_payload(0), (std::array<uint8_t, 4>{0x3F, 0xF0, 0x00, 1}));
    EXPECT_EQ(t.make_alarm_a_payload(2), (std::array<uint8_t, 4>{0xBF, 0xF0, 0x00, 1}));
    t.set_alarm_level_b(1, 0x155);
    ASSERT_TRUE(t.get_alarm_level_b(1, level));
    EXPECT_EQ(level, 0x155u);
    // Levels are stored left-aligned in 24 bits, so a ten-bit level is shifted by 24 - 10 = 14:
    // 0x155 becomes 0x554000. Reading shifts it back, which is why cell 13 must be known first.
    EXPECT_EQ(t.get_property_u24(18), 0x155u << 14);

    image.cells[62] = 0;    // unsigned
    image.cells[93] = 125;  // 10^-2
    double v = 0;
    ASSERT_TRUE(t.raw_to_physical(1234, v));
    EXPECT_NEAR(v, 12.34, 1e-9);
    EXPECT_EQ(t.format_physical(1234), L"12.34");
    int raw = 0;
    ASSERT_TRUE(t.physical_to_raw(12.34, raw));
    EXPECT_EQ(raw, 1234);  // not cut to 1233: 12.34 / 0.01 is 1233.999...
    // The scale is a power of ten with 127 as its zero point: 125 gives 10^-2, 127 gives 1, and
    // 130 gives 10^3, so raw 1234 becomes 1234000.
    image.cells[93] = 130;
    ASSERT_TRUE(t.raw_to_physical(1234, v));
    EXPECT_DOUBLE_EQ(v, 1234000.0);
    EXPECT_EQ(t.format_physical(1234), L"1234000");
    // With offset coding the physical zero sits at 2^(resolution - 1) - 1, which is 511 at ten
    // bits; raw 511 therefore converts to 0.0.
    image.cells[62] = 1;  // offset-coded: 2^9 - 1
    image.cells[93] = 127;
    ASSERT_TRUE(t.raw_to_physical(511, v));
    EXPECT_DOUBLE_EQ(v, 0.0);
    // The nine-bit full scale 0x1FF widens to the ten-bit full scale 1023 before the offset is
    // taken off, which leaves 512.
    ASSERT_TRUE(t.alarm9_to_physical(0x1FF, v));
    EXPECT_DOUBLE_EQ(v, 1023.0 - 511.0);
    uint32_t extracted = 0;
    ASSERT_TRUE(t.extract_raw(0xFFC0, extracted));  // ten bits left-aligned in two bytes
    EXPECT_EQ(extracted, 1023u);
}

TEST_F(ControlDeviceAdapters, DeviceResolutionsOutsideOneToThirtyTwoBitsConvertNothing)
{
    auto& image = device.get_instance_parameters(1);
    image.cells[0] = 6;
    image.cells[62] = 1;
    image.cells[93] = 127;
    // All alarm cells get a value, so a refusal below comes from the resolution and not from a
    // missing level.
    for (unsigned c = 63; c < 90; ++c) image.cells[c] = 0x12;
    dali24_gen_purpose_type6_adapter t(1, &device);
    for (uint8_t res : {uint8_t(0), uint8_t(33), uint8_t(255)}) {
        image.cells[13] = res;
        // v and raw start at values that a refused conversion must not overwrite; the last two
        // expectations of the loop check that they survive. Callers may thus keep an earlier
        // result when false comes back.
        double v = -1;
        uint32_t u = 7;
        int raw = 7;
        EXPECT_FALSE(t.raw_to_physical(5, v)) << int(res);
        EXPECT_FALSE(t.alarm9_to_physical(5, v));
        EXPECT_FALSE(t.physical_to_raw(1.0, raw));
        EXPECT_FALSE(t.extract_raw(5, u));
        EXPECT_FALSE(t.get_alarm_level_a(0, u));
        // The largest raw value has no way to report failure, so it falls back to all 32 bits set,
        // while the payload builder throws code 3.
        EXPECT_EQ(t.get_max_raw(), 0xFFFFFFFFu);
        EXPECT_EQ(error_code([&] { t.make_alarm_a_payload(0); }), 3);
        EXPECT_EQ(v, -1);
        EXPECT_EQ(raw, 7);
    }
    // The edges that used to shift by negative counts.
    for (uint8_t res : {uint8_t(1), uint8_t(19), uint8_t(24), uint8_t(25), uint8_t(32)}) {
        image.cells[13] = res;
        double v = 0;
        uint32_t u = 0;
        EXPECT_TRUE(t.alarm9_to_physical(0x1FF, v)) << int(res);
        // Full scale minus offset, worked out in 64 bits because a shift by 32 does not fit a
        // 32-bit type: resolution 1 gives 1 - 0 = 1, resolution 32 gives 4294967295 - 2147483647 =
        // 2147483648.
        EXPECT_DOUBLE_EQ(v, double((uint64_t{1} << res) - 1) - double((uint64_t{1} << (res - 1)) - 1)) << int(res);
        EXPECT_TRUE(t.extract_raw(0xFFFFFFFF, u));
        EXPECT_EQ(u, uint32_t((uint64_t{1} << res) - 1)) << int(res);
        t.set_alarm_level_a(1, 3);
        EXPECT_TRUE(t.get_alarm_level_a(1, u));
        // Masked to the resolution; above 24 bits the low bits do not fit the stored 24.
        const uint32_t expected = res == 1 ? 1u : res <= 24 ? 3u : (3u >> (res - 24)) << (res - 24);
        // The level 3 comes back as 1 at one bit, unchanged at 19 and 24, as 2 at 25 where the
        // lowest bit is dropped, and as 0 at 32 where the lowest eight are.
        EXPECT_EQ(u, expected) << int(res);
    }
}

TEST_F(ControlDeviceAdapters, MakerScaledInstances)
{
    auto& image = device.get_instance_parameters(4);
    image.cells[0] = 31;
    dali24_gen_purpose_nonstd_adapter n(4, &device);
    ASSERT_TRUE(n.is_valid());
    n.set_variable_59(3);
    n.set_variable_60(0);
    // The offset is signed but passed as its 16-bit pattern: -100 is 0xFF9C, stored with the high
    // byte in cell 61 and the low byte in cell 62.
    n.set_offset_raw(static_cast<uint16_t>(-100));
    n.set_variable_63(1);
    n.set_variable_64(2);
    double v = 0;
    EXPECT_FALSE(n.raw_to_physical(10, v));  // divisor 0
    n.set_variable_60(2);
    ASSERT_TRUE(n.raw_to_physical(10, v));
    // Two fractions are added, one for the offset and one for the raw value: 1 * -100 / 2 = -50
    // and 3 * 10 / 2 = 15, so the result is -35.
    EXPECT_DOUBLE_EQ(v, 1.0 * -100 / 2 + 3.0 * 10 / 2);
    EXPECT_EQ(image.cells[61], optional_byte(0xFF));
    EXPECT_EQ(image.cells[62], optional_byte(0x9C));
    n.clear_offset_raw();
    EXPECT_FALSE(n.has_offset_raw());
}

TEST(ThresholdPayload, IndexAndScaling)
{
    EXPECT_EQ(make_threshold_payload(0, 10, 1023), (std::array<uint8_t, 3>{0x3F, 0xF0, 0x00}));
    // A 24-bit level loses its lowest two bits to make room for the index: 0xFFFFFF becomes
    // 0x3FFFFF, and index 3 fills the top two bits again.
    EXPECT_EQ(make_threshold_payload(3, 24, 0xFFFFFF), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    // Index 4 does not fit into two bits, so the payload is all zero instead of spilling over into
    // the index of another alarm.
    EXPECT_EQ(make_threshold_payload(4, 10, 1023), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(InstanceImageRecord, CellsZeroAndThirteenGiveCountTwoAndBits0120)
{
    instance_parameters image(7);
    image.cells[0] = 0xAA;
    image.cells[13] = 0xBB;
    platform::CArchive ar;
    image.Serialize(ar);
    // The mask has one bit per cell, low bit first: cell 0 sets bit 0 of the first byte (01) and
    // cell 13 sets bit 5 of the second (20). Just the values of present cells follow, in cell
    // order.
    EXPECT_EQ(archive_test::to_hex(ar.buffer()),
              archive_test::to_hex(archive_test::hex("01000000 07000000 02000000 02000000 0120 AA BB")));
    platform::CArchive in(ar.buffer());
    instance_parameters back;
    back.Serialize(in);
    EXPECT_EQ(back, image);
}

// ---------------------------------------------------------------- the sensor poller

// An IEC 62386-103 device at short address 3 whose instance 0 has a 12-bit
// input; it answers instance queries 0x81 (resolution, when it knows it),
// 0x8C (input value, high byte) and 0x8D (the next byte).
class sim_sensor : public SimDeviceInterface {
public:
    int process_frame(int type, uint32_t data, int, int, int) override
    {
        // 0x07 is short address 3 shifted left by one with the low bit set, and the middle byte
        // selects instance 0. Frames for another address or instance get -2, the same result as an
        // unknown opcode.
        if (type != 953 || (data >> 16) != 0x07 || ((data >> 8) & 0xFF) != 0) return -2;
        // 0xABC << 4 is 0xABC0, so 0x8C answers 0xAB and 0x8D answers 0xC0. The poller has to join
        // both bytes and drop the four padding bits to arrive at 0xABC.
        const int value = 0xABC << 4;  // 12 bits left-aligned in two bytes
        switch (data & 0xFF) {
        case 0x81: ++resolution_queries; return answers_resolution ? 12 : -2;
        case 0x8C: ++value_queries; return value >> 8;
        case 0x8D: return value & 0xFF;
        default: return -2;
        }
    }
    // A plain flag, so a test sets it before it starts a poller; the counters are atomic because
    // frames may arrive from the poller's worker while the test reads them.
    bool answers_resolution = true;
    std::atomic<int> resolution_queries{0};
    std::atomic<int> value_queries{0};
};

class SensorPolling : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_adapter_families(settings_families()); }
    void SetUp() override
    {
        bus->slow_mode = false;
        auto owned = std::make_unique<sim_sensor>();
        // The pointer is taken before the move: afterwards the bus owns the sensor, and the tests
        // use sim just to steer and count.
        sim = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 3, device_class::dali2_control_device);
        auto settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        settings->parameters.cells[25] = 1;
        // Instance 0 gets a type but no resolution, so unless a test sets one the poller has to
        // ask the bus for it.
        settings->get_instance_parameters(0).cells[0] = 3;
        device->settings = settings;
        window = platform::CreateWindow([this](platform::HWND, platform::UINT m, platform::WPARAM w,
                                               platform::LPARAM l) -> platform::LRESULT {
            // The message carries the raw value in its first parameter and the resolution in the
            // second; the pair is kept in that order.
            if (m == sensor_value_message()) posted.push_back({uint32_t(w), int(l)});
            return 0;
        });
        ASSERT_NE(window, 0u);
    }
    void TearDown() override { platform::DestroyWindow(window); }

    // Dispatches waiting messages in 5 ms steps until the time is up. The window callback that
    // fills posted is reached through this loop, so a plain sleep in a test would leave posted
    // empty.
    void pump_for(std::chrono::milliseconds d)
    {
        const auto end = std::chrono::steady_clock::now() + d;
        platform::MSG msg;
        while (std::chrono::steady_clock::now() < end) {
            while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    sim_sensor* sim = nullptr;
    platform::HWND window = 0;
    std::vector<std::pair<uint32_t, int>> posted;
};

TEST_F(SensorPolling, ValuesArePostedWithTheirResolutionAndTheSettingsStayUntouched)
{
    sensor_polling_adapter poller(0, device, 100, window);
    ASSERT_TRUE(poller.is_valid());
    ASSERT_TRUE(poller.start());
    // 350 ms leaves room for more than the two values required below, so a slow start of the
    // worker does not fail the test.
    pump_for(std::chrono::milliseconds(350));
    poller.stop();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0], (std::pair<uint32_t, int>{0xABC, 12}));
    // Several values were posted but the resolution was queried once: the worker keeps the answer
    // for its whole run.
    EXPECT_EQ(sim->resolution_queries, 1);
    EXPECT_EQ(poller.last_value(), 0xABCu);
    // The resolution the worker asked for was not written into the edited settings.
    EXPECT_FALSE(dali24_instance_adapter(0, working_settings_of(*device)).has_resolution());
    EXPECT_FALSE(bus->is_io_operation_active());
}

TEST_F(SensorPolling, NoResolutionEndsTheWorkerAndABusyTokenSkipsThePolls)
{
    sim->answers_resolution = false;
    sensor_polling_adapter mute(0, device, 100, window);
    // start succeeds although the sensor will not tell its resolution, because that is found out
    // later in the worker. The failure shows as no value query and no message.
    ASSERT_TRUE(mute.start());
    pump_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sim->value_queries, 0);
    EXPECT_TRUE(posted.empty());
    mute.stop();

    // With the resolution known, the busy token is the one thing left that can hold back the next
    // poller.
    dali24_instance_adapter(0, working_settings_of(*device)).set_resolution(12);
    ASSERT_TRUE(bus->set_io_operation(true, "Read"));
    sensor_polling_adapter blocked(0, device, 100, window);
    ASSERT_TRUE(blocked.start());
    // Long enough for many polls, yet none may reach the sensor while the test holds the token
    // under the name Read.
    pump_for(std::chrono::milliseconds(1300));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(sim->value_queries, 0);
    // A poller waiting for the busy token stops at once and leaves the
    // holder's token alone.
    sensor_polling_adapter waiting(0, device, 100, window);
    ASSERT_TRUE(waiting.start());
    pump_for(std::chrono::milliseconds(100));
    const auto stop_started = std::chrono::steady_clock::now();
    waiting.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stop_started, std::chrono::milliseconds(300));
    EXPECT_EQ(bus->get_io_operation(), "Read");
    bus->set_io_operation(false, "");
    // The blocked poller was never restarted, so values arriving now prove that it skipped polls
    // while the token was taken and did not give up.
    pump_for(std::chrono::milliseconds(600));
    blocked.stop();
    EXPECT_FALSE(posted.empty());
    EXPECT_FALSE(bus->is_io_operation_active()) << "the poller gave its token back";

    sensor_polling_adapter beyond(1, device, 100, window);  // the device has one instance
    EXPECT_FALSE(beyond.is_valid());
}

}  // namespace

namespace {

// The C31 controller family, registered under its class name as its library does.
class c31_controller : public BaseDALI2ControlDeviceSettings {
public:
    // Copies through the derived type, so a clone is still a c31_controller and not a sliced base
    // object.
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<c31_controller>(*this); }
};

TEST(DovizaController, LevelsAreFixedOrInBanksThreeAndFiveWhichAreNeverMade)
{
    register_adapter_families(settings_families());
    settings_families().add("Doviza_C31_controller_DeviceSettings", family_of<c31_controller>());
    c31_controller c31;
    EXPECT_EQ(classify_device_settings(&c31), settings_class::doviza_c31);
    dali_parameters_adapter p(&c31);
    ASSERT_TRUE(p.is_valid());
    // These levels are constants of the family: they can be read with no bank present, and
    // has_max_level stays false because no stored value stands behind them.
    EXPECT_EQ(p.get_max_level(), 254);
    EXPECT_EQ(p.get_system_failure_level(), 255);
    EXPECT_FALSE(p.has_max_level());
    // While bank 5 is not held the setter drops the value quietly. The direct get_memory_bank call
    // further down makes the bank, and from then on the same setter stores into it.
    p.set_fade_time(3);
    EXPECT_FALSE(p.has_fade_time());
    EXPECT_FALSE(c31.has_memory_bank(5));
    c31.get_memory_bank(5);
    p.set_fade_time(3);
    p.set_fade_rate(9);
    // The fade time and the fade rate have a whole cell each here, 130 and 129 of bank 5, unlike
    // the shared byte of DALI-2 gear; clearing one cannot touch the other.
    EXPECT_EQ(c31.get_memory_bank(5).cells[130], optional_byte(3));
    EXPECT_EQ(c31.get_memory_bank(5).cells[129], optional_byte(9));
    EXPECT_TRUE(p.has_fade_time());
    EXPECT_EQ(p.get_fade_rate(), 9);
    p.clear_fade_rate();
    EXPECT_FALSE(p.has_fade_rate());
    EXPECT_EQ(p.get_power_on_level(), 0);  // bank 3 not held
    EXPECT_FALSE(c31.has_memory_bank(3));
    // The device-variable adapter serves plain control devices only.
    EXPECT_EQ(error_code([&] { dali24_device_parameters_adapter(&c31).get_operating_mode(); }), 2);
    EXPECT_FALSE(dali24_instance_adapter(0, &c31).is_valid());
}

}  // namespace
