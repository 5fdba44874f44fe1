/*
 * Exercises the scoped lock around a bus's single I/O token: taking it, being refused, waiting for
 * it, and giving it back on scope exit, exception, early release or move. Each test creates its
 * own simulated bus and often occupies the token by calling set_io_operation directly, then checks
 * the lock against the bus's own view of the holder. Tokens taken that way have no lock behind
 * them and are given back by hand.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"

using namespace std::chrono;

namespace {

std::shared_ptr<DALISimBus> make_bus() { return std::make_shared<DALISimBus>(); }

}  // namespace

TEST(IoOperationLock, TakesTheFreeTokenUnderItsNameAndGivesItBackOnEveryWayOut)
{
    auto bus = make_bus();
    {
        io_operation_lock token(bus, "Reading device parameters", io_token_once);
        ASSERT_TRUE(token.acquired());
        EXPECT_TRUE(bus->is_io_operation_active());
        EXPECT_EQ(bus->get_io_operation(), "Reading device parameters");
        EXPECT_TRUE(token.holder_name().empty());
        EXPECT_FALSE(bus->set_io_operation(true, "another")) << "not re-entrant";
    }
    EXPECT_FALSE(bus->is_io_operation_active());
    EXPECT_EQ(bus->get_io_operation(), "");

    // A throw inside the sequence still gives the token back.
    EXPECT_THROW(
        {
            io_operation_lock token(bus, "Writing device parameters", io_token_once);
            ASSERT_TRUE(token);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_FALSE(bus->is_io_operation_active());

    // Released early, and moved: one release only, by the last owner.
    io_operation_lock first(bus, "Localize", io_token_once);
    ASSERT_TRUE(first);
    // The move passes on the duty to release, while the bus sees no change: the token stays held
    // throughout, and releasing the emptied first lock has no effect.
    io_operation_lock second = std::move(first);
    EXPECT_FALSE(first.acquired());
    EXPECT_TRUE(second.acquired());
    first.release();
    EXPECT_TRUE(bus->is_io_operation_active()) << "a moved-from lock gives nothing back";
    second.release();
    EXPECT_FALSE(bus->is_io_operation_active());
}

TEST(IoOperationLock, ARefusalNamesTheHolderAndNeverFreesItsToken)
{
    auto bus = make_bus();
    ASSERT_TRUE(bus->set_io_operation(true, "DALI Bus Addressing"));
    struct row {
        const char* what;
        io_token_wait wait;
        milliseconds at_least;
    };
    const row rows[] = {
        {"one attempt", io_token_once, 0ms},
        {"patient", {milliseconds(60)}, 60ms},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto start = steady_clock::now();
        {
            // The inner scope ends the refused lock before the bus is checked again, so the checks
            // below also cover its destructor, which must not release a token it never got.
            io_operation_lock token(bus, "Sensor polling", r.wait);
            EXPECT_FALSE(token.acquired());
            EXPECT_EQ(token.holder_name(), "DALI Bus Addressing");
        }
        const auto took = steady_clock::now() - start;
        EXPECT_GE(took, r.at_least);
        // The lower bound shows that the patient row really waited its 60 ms; the two seconds on
        // top are slack for a slow machine.
        EXPECT_LT(took, r.at_least + 2s);
        EXPECT_TRUE(bus->is_io_operation_active()) << "the refused lock left the holder's token alone";
        EXPECT_EQ(bus->get_io_operation(), "DALI Bus Addressing");
    }
    bus->set_io_operation(false, {});
}

TEST(IoOperationLock, WaitsForATokenGivenBackWithinItsLimit)
{
    auto bus = make_bus();
    ASSERT_TRUE(bus->set_io_operation(true, "Background DALI commands"));
    // The release needs a thread of its own, because the lock's constructor blocks this one. A
    // deferred task would run only at holder.get(), after the wait had already run out.
    auto holder = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(50ms);
        bus->set_io_operation(false, {});
    });
    io_operation_lock token(bus, "Firmware update", {milliseconds(2000)});
    holder.get();
    EXPECT_TRUE(token.acquired());
    EXPECT_EQ(bus->get_io_operation(), "Firmware update");
}

TEST(IoOperationLock, AStopRequestEndsTheWaitEarly)
{
    auto bus = make_bus();
    ASSERT_TRUE(bus->set_io_operation(true, "Addressing"));
    std::stop_source stop;
    auto stopper = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(30ms);
        stop.request_stop();
    });
    const auto start = steady_clock::now();
    // The stop comes after about 30 ms and the limit is 5000 ms, so finishing in under two seconds
    // can only be due to the stop request, not to the limit.
    io_operation_lock token(bus, "Sensor polling", {milliseconds(5000), stop.get_token()});
    stopper.get();
    EXPECT_FALSE(token.acquired());
    EXPECT_LT(steady_clock::now() - start, 2s);
    bus->set_io_operation(false, {});
}

TEST(IoOperationLock, ADeviceTakesTheTokenOfItsNetworksBus)
{
    auto bus = make_bus();
    auto network = std::make_shared<CDALINetwork>(bus);
    device_ptr gear = network->get_or_add_sub_device(0, 3, 0);
    ASSERT_TRUE(gear);
    {
        // The lock finds the bus through the device's network. The second lock starts from the
        // network itself and meets the same token, so it is refused and reports the first one's
        // name.
        io_operation_lock token(gear, "Localize", io_token_once);
        EXPECT_TRUE(token.acquired());
        EXPECT_EQ(token.bus(), bus);
        io_operation_lock other(*network, "Update", io_token_once);
        EXPECT_FALSE(other.acquired()) << "one token per bus, the device's and the network's alike";
        EXPECT_EQ(other.holder_name(), "Localize");
    }
    EXPECT_FALSE(bus->is_io_operation_active());

    // No bus: never acquired, no holder named.
    auto loose = std::make_shared<CDALIDevice>();
    // A device outside any network and a null pointer both yield a lock that is simply not
    // acquired, so callers need one check for these cases and for a busy bus.
    io_operation_lock none(loose, "Localize", io_token_once);
    EXPECT_FALSE(none.acquired());
    EXPECT_TRUE(none.holder_name().empty());
    io_operation_lock null_node(std::shared_ptr<CDALIDevice>(), "Localize", io_token_once);
    EXPECT_FALSE(null_node.acquired());
}
