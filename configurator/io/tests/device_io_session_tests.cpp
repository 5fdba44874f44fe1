// The end of a device I/O session on a bus whose only device is a wireless
// bridge: the bridge's masters get their filters brought up to date when the
// bridge's settings ask for it, and the mark is cleared only on success.

#include <gtest/gtest.h>

#include "configurator/io/bank_transfer.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

// set_valid_flags takes a mask and validity.test a bit position, so the tests need both forms of
// the same bit.
constexpr unsigned mark = 1u << bridge_filter_update_bit;

class DeviceIoSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        b.device->type = 441;
        // The hook records its call and returns answer, which decides whether the mark is cleared.
        // It captures this, so TearDown has to remove it before the fixture is gone.
        io_session_hooks().update_bridge_filters = [this](CDALIDevice& bridge) {
            ++calls;
            updated = &bridge;
            in_bridge_io_mode = b.network->bridge_io_mode != 0;
            return answer;
        };
    }
    void TearDown() override { io_session_hooks().update_bridge_filters = nullptr; }
    void run_session()
    {
        // The session ends when this function returns, so the hook has already run, or been passed
        // over, by the time the caller checks the counter.
        device_io_session session(b.device, false);
        ASSERT_TRUE(session.active());
    }

    io_bench b{true};
    int calls = 0;
    CDALIDevice* updated = nullptr;
    bool in_bridge_io_mode = false;
    bool answer = true;
};

TEST_F(DeviceIoSession, AMarkedBridgeHasItsMastersFiltersUpdatedOnce)
{
    b.device->settings->set_valid_flags(mark);
    run_session();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(updated, b.device.get());
    EXPECT_TRUE(in_bridge_io_mode) << "the update runs with the bridges in their I/O mode";
    EXPECT_EQ(b.network->bridge_io_mode, 0) << "and the session leaves it";
    EXPECT_FALSE(b.device->settings->validity.test(bridge_filter_update_bit)) << "done: the mark goes";
    run_session();
    EXPECT_EQ(calls, 1) << "nothing asked the second time";
}

TEST_F(DeviceIoSession, AFailedUpdateKeepsTheMarkAndOtherBusesAreLeftAlone)
{
    b.device->settings->set_valid_flags(mark);
    answer = false;
    run_session();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(b.device->settings->validity.test(bridge_filter_update_bit)) << "asked again next time";

    struct rule {
        int type;
        bool second_device;
    };
    // Each case breaks one condition: 453 is not a type that gets the update, and a second device
    // means the bridge is no longer alone on its bus.
    for (const rule& r : {rule{453, false}, rule{441, true}}) {
        io_bench other{true, 7};
        other.device->type = r.type;
        other.device->settings->set_valid_flags(mark);
        if (r.second_device) other.network->get_or_add_sub_device(1, 9, device_class::control_gear);
        calls = 0;
        {
            // The inner block ends the session before calls is checked; the mark stays because no
            // update was done.
            device_io_session session(other.device, false);
        }
        EXPECT_EQ(calls, 0) << r.type << (r.second_device ? " with a second device" : "");
        EXPECT_TRUE(other.device->settings->validity.test(bridge_filter_update_bit));
    }
}

}  // namespace
