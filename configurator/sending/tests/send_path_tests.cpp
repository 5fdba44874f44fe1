/*
 * Follows a frame from a device or network node down to a scripted bus and checks what reaches the
 * wire, which code comes back and what state the send leaves behind. The bus records each message,
 * then gives the next queued result or, when the queue is empty, asks its answer function. The
 * tests cover addressing, flags, retries, offline marking, bridge handling, quiet mode and the
 * frame log. Hooks, tree services and settings are shared by the process, so the fixture resets
 * them after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <sstream>
#include <stdexcept>

#include "configurator/sending/progress_tracker.h"
#include "configurator/sending/tests/scripted_bus.h"
#include "platform/logging/logger.h"

using namespace std::chrono;

namespace {

// Counts advances only; the other members are there because the interface declares them pure
// virtual.
struct counting_tracker : ProgressTrackerInterface {
    void advance() override { ++steps; }
    void set_position(int) override {}
    void set_range(int) override {}
    int get_range() override { return 0; }
    void set_text(const std::wstring&) override {}
    int steps = 0;
};

// Empties the calling thread's queue. Called before a scenario it discards older messages; called
// afterwards it returns the ones the scenario posted.
std::vector<platform::MSG> thread_messages()
{
    std::vector<platform::MSG> out;
    platform::MSG msg;
    while (platform::PeekMessage(&msg)) out.push_back(msg);
    return out;
}

class SendPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/send-path-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, folder_.c_str(), 1);
        // The process id keeps test processes that run at the same time apart.
        setenv("TAVRISH_NAMESPACE", ("send_" + std::to_string(getpid())).c_str(), 1);
        platform::MSG msg;
        platform::PeekMessage(&msg);  // creates this thread's queue
        // Notices of the send path are posted to this thread, where thread_messages can collect
        // them.
        set_application_thread_id(platform::GetCurrentThreadId());
    }
    void TearDown() override
    {
        set_application_thread_id(0);
        // Tests install hooks that capture their local variables by reference; left in place, they
        // would point to dead objects in the next test.
        send_hooks() = {};
        tree_services().sending_blocked = nullptr;
        // One test lowers this limit to 60 ms; without the reset later tests would inherit it.
        send_settings().max_query_timeout_ms = 5000;
        send_settings().frame_logging = false;
        // With an error code the removal does not throw, so a leftover file cannot fail the
        // tear-down.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::string folder_;
    scripted_network n;
};

using frame_ptr = std::shared_ptr<base_dali_frame>;

frame_ptr gear(uint8_t address, uint8_t opcode, bool answer = false)
{
    return std::make_shared<dali16_bit_frame>(address, opcode, answer);
}

}  // namespace

TEST_F(SendPath, PlaceholdersBecomeTheSendersOwnAddress)
{
    struct row {
        frame_ptr frame;
        uint8_t short_address;
        bool from_network;
        int result;
        std::string wire;  // empty: nothing sent
    };
    auto d25 = std::make_shared<dali25_bit_frame>(0xFB, 0xFB, 0x90, false);
    // 0xFB becomes address * 2 + 1 and 0xFA address * 2, so address 7 gives 0F and 0E, and address
    // 5 gives 0B. The network gives FF and FE. Address 64 is refused because DALI short addresses
    // end at 63. The last row carries a plain address, 0x21, and therefore goes out even though
    // the sender has none.
    const std::vector<row> rows{
        {gear(0xFB, 0x05), 7, false, -2, "D16 0F05"},
        {gear(0xFA, 0x80), 7, false, -2, "D16 0E80"},
        // No short address: never broadcast in the device's place.
        {gear(0xFB, 0x05), 255, false, -100, ""},
        {gear(0xFA, 0x80), 255, false, -100, ""},
        {std::make_shared<dali24_bit_frame>(0x34, 0xFB, true), 255, false, -100, ""},
        {d25, 64, false, -100, ""},
        // The network node stands for its whole bus.
        {gear(0xFB, 0x05), 255, true, -2, "D16 FF05"},
        {gear(0xFA, 0x80), 255, true, -2, "D16 FE80"},
        {std::make_shared<dali24_bit_frame>(0x34, 0xFB, true), 5, false, -2, "D24 0BFE34"},
        {d25, 2, false, -2, "D25 050590"},
        {gear(0x21, 0x05), 255, false, -2, "D16 2105"},
    };
    n.device->device_class = 5;
    for (const row& r : rows) {
        n.bus->sent.clear();
        n.device->short_address = r.short_address;
        // The network is itself a CDALIDevice, so both kinds of sender go through the same
        // send_frame.
        CDALIDevice& sender = r.from_network ? *n.network : *n.device;
        EXPECT_EQ(sender.send_frame(*r.frame), r.result) << r.wire;
        // An empty wire text must become an empty list, not a list holding one empty text.
        EXPECT_EQ(n.bus->texts(), r.wire.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.wire});
    }
}

TEST_F(SendPath, TheSoleUnaddressedDeviceIsReachedByBroadcastOnlyWhenAlone)
{
    auto d25 = std::make_shared<dali25_bit_frame>(0xFB, 0xFB, 0x90, false);
    n.device->device_class = 5;
    n.device->short_address = 255;
    struct row {
        frame_ptr frame;
        std::string wire;
    };
    // Each placeholder turns into the broadcast form of its own frame width.
    const std::vector<row> rows{
        {gear(0xFB, 0x05), "D16 FF05"},
        {gear(0xFA, 0x80), "D16 FE80"},
        {std::make_shared<dali24_bit_frame>(0x34, 0xFB, true), "D24 FFFE34"},
        {d25, "D25 05FF90"},
    };
    for (const row& r : rows) {
        n.bus->sent.clear();
        EXPECT_EQ(n.device->send_frame(*r.frame), -100);  // the plain send still refuses
        EXPECT_EQ(n.device->send_frame_to_sole_unaddressed_device(*r.frame), -2) << r.wire;
        EXPECT_EQ(n.bus->texts(), std::vector<std::string>{r.wire});
    }

    // A device of another class on the bus does not take the frames.
    const device_ptr control_device = n.network->get_or_add_sub_device(2, 4, device_class::dali2_control_device);
    n.bus->sent.clear();
    EXPECT_EQ(n.device->send_frame_to_sole_unaddressed_device(*gear(0xFB, 0x05)), -2);
    // A second device of the class would: refused, nothing sent.
    n.network->get_or_add_sub_device(1, 6, 5);
    // The new device shares class 5 with the sender, so a broadcast would now reach both.
    n.bus->sent.clear();
    EXPECT_EQ(n.device->send_frame_to_sole_unaddressed_device(*gear(0xFB, 0x05)), -100);
    EXPECT_TRUE(n.bus->texts().empty());
    // A device with a short address has no business on this path.
    control_device->short_address = 4;
    EXPECT_EQ(control_device->send_frame_to_sole_unaddressed_device(*gear(0xFB, 0x05)), -100);
    // The network node is refused here as well, although its plain send may broadcast.
    EXPECT_EQ(n.network->send_frame_to_sole_unaddressed_device(*gear(0xFB, 0x05)), -100);
    EXPECT_TRUE(n.bus->texts().empty());
}

TEST_F(SendPath, FlagsAndPresetsOnTheWire)
{
    struct row {
        std::function<dali16_bit_frame()> make;
        uint8_t line;
        std::string wire;
        int flags_set, flags_clear, dtr_dt;
    };
    const std::vector<row> rows{
        {[] { return dali16_bit_frame(0xFB, 0x20, false); }, 0, "D16x2 0720", 0x20000, 0x400, 0},
        // A configuration command whose repetition was switched off is sent
        // once, and the interface must not repeat it either.
        {[] { dali16_bit_frame f(0xFB, 0x20, false); f.send_twice = 0; return f; }, 0, "D16 0720", 0x400, 0x20000, 0},
        {[] { dali16_bit_frame f(0xFB, 0x2A, false); f.dtr = 5; return f; },
         0, "D16x2 DTR(05) 072A", 0x30000, 0x200, 5},
        {[] { dali16_bit_frame f(0xFB, 0xF0, true); f.device_type = 6; return f; },
         2, "D16 DT6 07F0", 0x42200, 0x10000, 0x600},
    };
    n.network->line_index = 3;
    for (const row& r : rows) {
        n.bus->sent.clear();
        n.device->line = r.line;
        n.device->send_frame(r.make());
        ASSERT_EQ(n.bus->sent.size(), 1u);
        const wire_frame& w = n.bus->sent[0];
        EXPECT_EQ(w.text(), r.wire);
        // Two masks are needed: one for bits that must be set, one for bits that must not be,
        // since a wrong extra bit would pass the first check.
        EXPECT_EQ(w.flags & r.flags_set, r.flags_set) << r.wire;
        EXPECT_EQ(w.flags & r.flags_clear, 0) << r.wire;
        EXPECT_EQ(w.flags & 0xF000, r.line << 12) << r.wire;
        EXPECT_EQ(w.dtr_dt, r.dtr_dt) << r.wire;
        EXPECT_EQ(w.address, 0);
        EXPECT_EQ(w.extra, 3) << "the gateway line travels as the extra byte";
    }
}

TEST_F(SendPath, ResultCodesOfTheDeviceSend)
{
    // The tracker hangs on the network, not on the device, so a step counted here also proves that
    // the send looked upwards for it.
    counting_tracker tracker;
    n.network->progress_tracker = &tracker;
    struct row {
        const char* what;
        std::function<void()> prepare;
        int result, sends, progress;
    };
    // The bus records a frame before it asks for an answer, so the throwing interface still counts
    // one send, but no progress step. The blocked, offline and missing-interface rows stop before
    // the bus.
    const std::vector<row> rows{
        {"answer", [&] { n.bus->results = {0x42}; }, 0x42, 1, 1},
        {"framing error", [&] { n.bus->results = {-3}; }, -3, 1, 1},
        {"interface throws", [&] { n.bus->answer = [](const wire_frame&) -> int { throw std::runtime_error("x"); }; },
         -4, 1, 0},
        {"blocked", [&] { tree_services().sending_blocked = [] { return true; }; }, -111, 0, 0},
        {"offline", [&] { n.device->set_offline(true); }, -111, 0, 0},
        {"no interface", [&] { n.network->bus_interface = nullptr; }, -11, 0, 0},
    };
    for (const row& r : rows) {
        // Each row gets a new bus, because queued results and a throwing answer function would
        // otherwise carry over, and the last row removes the interface altogether.
        scripted_network fresh;
        n.bus = fresh.bus;
        n.network->set_bus_interface(n.bus);
        n.device->set_offline(false);
        // Cleared so that the error of an earlier row cannot satisfy the check below.
        n.device->last_error = 0;
        tree_services().sending_blocked = nullptr;
        tracker.steps = 0;
        r.prepare();
        EXPECT_EQ(n.device->send_frame(dali16_bit_frame(0xFB, 0xA0, true)), r.result) << r.what;
        EXPECT_EQ(n.bus->sent.size(), static_cast<size_t>(r.sends)) << r.what;
        EXPECT_EQ(tracker.steps, r.progress) << r.what;
        // The stored error is compared only for failures of a frame that did reach the bus.
        if (r.result < 0 && r.sends) {
            EXPECT_EQ(n.device->last_error, r.result) << r.what;
        }
    }
    // The last row left the network without an interface, yet the code is -100 and not -11: an
    // invalid frame is refused before the interface is looked for.
    EXPECT_EQ(n.device->send_frame(dali16_bit_frame()), -100);
}

TEST_F(SendPath, AbortPassesThroughAndTheLineIsRestored)
{
    n.device->line = 1;
    n.bus->abort_flag = true;
    EXPECT_THROW(n.device->send_frame_on_line(dali16_bit_frame(0xFB, 0xA0, true), 9), DALIOperationAborted);
    EXPECT_EQ(n.device->line, 1);
    // The flag is set again because the first abort used it up; for the same reason the send after
    // this block goes through. The retry loop must not swallow an abort as just another failed
    // attempt.
    EXPECT_THROW(
        {
            n.bus->abort_flag = true;
            n.device->send_frame_with_retries(dali16_bit_frame(0xFB, 0xA0, true), 3);
        },
        DALIOperationAborted);
    n.device->send_frame_on_line(dali16_bit_frame(0xFB, 0xA0, true), 9);
    EXPECT_EQ(n.bus->sent.back().flags & 0xF000, 9 << 12);
    EXPECT_EQ(n.device->line, 1);
}

TEST_F(SendPath, RetryingSendSucceedsFailsOrThrows)
{
    const frame_ptr query = gear(0xFB, 0xA0, true);
    const frame_ptr command = gear(0xFB, 0x05, false);
    const frame_ptr memory_read = gear(0xFB, 0xC5, true);  // advances the device: never repeated
    const frame_ptr invalid = std::make_shared<dali16_bit_frame>();
    struct row {
        const char* what;
        frame_ptr frame;
        std::deque<int> results;
        unsigned attempts;
        size_t sends;
        std::optional<int> returned;  // else thrown
        int code;
    };
    // For a command, -2 and -1 both count as success and end the loop at once. A query needs a
    // real answer, so the same codes use up all three attempts and are then thrown. With no
    // attempts, or with an invalid frame, nothing is sent and the thrown code is -1.
    const std::vector<row> rows{
        {"query without answer", query, {-2}, 3, 3, std::nullopt, -2},
        {"command without answer", command, {-2}, 3, 1, -2, 0},
        {"command confirmed as sent", command, {-1}, 3, 1, -1, 0},
        {"query confirmed as sent only", query, {-1}, 3, 3, std::nullopt, -1},
        {"query answered at the second try", query, {-3, 0x42}, 3, 2, 0x42, 0},
        {"memory read garbled", memory_read, {-3}, 3, 1, std::nullopt, -3},
        {"no attempts", query, {0x42}, 0, 0, std::nullopt, -1},
        {"invalid frame", invalid, {0x42}, 3, 0, std::nullopt, -1},
    };
    for (const row& r : rows) {
        n.bus->sent.clear();
        n.bus->results = r.results;
        // Keeps the last queued result in place, so that a row with a single code serves any
        // number of attempts.
        n.bus->repeat_last = true;
        try {
            const int result = n.device->send_frame_with_retries(*r.frame, r.attempts);
            // If the call returns where an exception was expected, the comparison with the empty
            // optional fails; the catch block covers the opposite case.
            EXPECT_EQ(std::optional<int>(result), r.returned) << r.what;
        } catch (const DCException& e) {
            EXPECT_FALSE(r.returned) << r.what;
            EXPECT_EQ(e.code, r.code) << r.what;
            // The exception carries its meaning in the code alone; the message stays empty.
            EXPECT_STREQ(e.what(), "");
        }
        EXPECT_EQ(n.bus->sent.size(), r.sends) << r.what;
    }
}

TEST_F(SendPath, NetworkRefusesWhatItsInterfaceCannotCarry)
{
    // A network without an interface gives -4 at this level, whereas a device send over such a
    // network gives -11.
    CDALINetwork lonely;
    EXPECT_EQ(lonely.send_bus_data(951, 0xFF05, 0x400, 0, 0), -4);
    n.bus->dali24 = n.bus->dali25 = n.bus->dali32 = false;
    // These types are the 24-bit, 25-bit and 32-bit frames. With support switched off the network
    // answers -2 itself and the interface sees nothing.
    for (uint16_t type : {953, 952, 956}) EXPECT_EQ(n.network->send_bus_data(type, 0xFFFE00, 0x400, 0, 0), -2);
    EXPECT_TRUE(n.bus->sent.empty());
    n.bus->dali24 = true;
    n.network->send_bus_data(953, 0xFFFE00, 0x400, 0, 0);
    EXPECT_EQ(n.bus->texts(), std::vector<std::string>{"D24 FFFE00"});
    // Generic requests need the bus server.
    uint8_t request[4] = {1, 2, 3, 4};
    EXPECT_EQ(n.network->send_generic_data(request, 4), -4);
    EXPECT_EQ(n.network->last_error, -4);
}

TEST_F(SendPath, NotConnectedMarksTheNetworkOfflineUntilTheNextOtherResult)
{
    // Drops messages left from the set-up, so that only notices of the sends below are counted.
    thread_messages();
    // The second -20 finds the network already offline and changes nothing. Only the first and
    // third sends flip the bit, which is why two notices are expected and not three.
    n.bus->results = {-20, -20, -2};
    std::vector<bool> offline;
    for (int i = 0; i < 3; ++i) {
        n.device->send_frame(dali16_bit_frame(0xFB, 0x05, false));
        offline.push_back(n.network->is_offline());
    }
    EXPECT_EQ(offline, (std::vector<bool>{true, true, false}));
    int refreshes = 0;
    for (const auto& m : thread_messages()) refreshes += m.message == platform::WM_USER + 140;
    EXPECT_EQ(refreshes, 2) << "one notice per change of the offline bit";
}

TEST_F(SendPath, OnlineStateWalksTheAncestors)
{
    EXPECT_TRUE(n.device->can_send());
    EXPECT_TRUE(n.device->is_online());
    // Only the network is set offline; the device's own bit stays untouched, so its answers must
    // come from the parent.
    n.network->set_offline(true);
    EXPECT_FALSE(n.device->can_send());
    EXPECT_FALSE(n.device->is_online());
    EXPECT_TRUE(n.device->is_root_offline());
    // Not a bus-server interface: nothing to refresh from.
    n.device->refresh_online_state();
    EXPECT_TRUE(n.network->is_offline());
    n.network->set_offline(false);
    // The general block stops sending even though no node is marked offline any more.
    tree_services().sending_blocked = [] { return true; };
    EXPECT_FALSE(n.device->can_send());
    EXPECT_FALSE(n.device->is_online());
}

TEST_F(SendPath, DestroyedPacketsAreResentWithTheirPresetsWhileABridgeIsOnTheBus)
{
    // This added device is what makes the network count a bridge as present, so destroyed packets
    // are sent again.
    n.network->get_or_add_sub_device(441, 10, device_class::control_gear);
    // Two destroyed packets and then an answer make three sends, of which the caller sees only the
    // last result.
    n.bus->results = {-10, -10, 0x42};
    dali16_bit_frame f(0xFB, 0xA0, true);
    f.dtr = 0x12;
    f.device_type = 8;
    EXPECT_EQ(n.device->send_frame(f), 0x42);
    ASSERT_EQ(n.bus->sent.size(), 3u);
    for (const wire_frame& w : n.bus->sent) {
        // 0x50000 combines the DTR bit 0x10000 and the device type bit 0x40000; 0x0812 is type 8
        // in the high byte and DTR 0x12 in the low one. The resent frame depends on both.
        EXPECT_EQ(w.flags & 0x50000, 0x50000) << "presets dropped on a retry";
        EXPECT_EQ(w.dtr_dt, 0x0812);
    }
}

TEST_F(SendPath, DestroyedPacketRetriesEndAtTheTimeLimit)
{
    n.network->get_or_add_sub_device(441, 10, device_class::control_gear);
    send_settings().max_query_timeout_ms = 60;
    n.bus->results = {-10};
    n.bus->repeat_last = true;
    const auto start = steady_clock::now();
    EXPECT_EQ(n.device->send_frame(dali16_bit_frame(0xFB, 0xA0, true)), -10);
    const auto took = steady_clock::now() - start;
    // The lower bound shows that the retries really use up the limit. The upper one is generous
    // for a busy machine but below the usual 5000 ms, so it also shows that the changed setting is
    // obeyed.
    EXPECT_GE(took, milliseconds(60));
    EXPECT_LT(took, seconds(2));
    EXPECT_GT(n.bus->sent.size(), 1u);
}

TEST_F(SendPath, DestroyedPacketWithoutBridgeIsReturnedAfterOneProbe)
{
    int probes = 0;
    send_hooks().bridge_detect_lines = [&](CDALINetwork& net) {
        EXPECT_EQ(net.bridge_retry_enabled, 0) << "the probe's own frames are not retried";
        ++probes;
        return false;
    };
    // The 0x42 behind the first result would be returned if the frame were sent a second time.
    n.bus->results = {-10, 0x42};
    EXPECT_EQ(n.device->send_frame(dali16_bit_frame(0xFB, 0xA0, true)), -10);
    EXPECT_EQ(n.bus->sent.size(), 1u);
    EXPECT_GE(probes, 1);
    // Retrying is switched off only while the probe runs and must be on again afterwards.
    EXPECT_EQ(n.network->bridge_retry_enabled, 1);
    // With retrying already off, a destroyed packet is returned without any probe.
    n.network->bridge_retry_enabled = 0;
    n.bus->results = {-10};
    probes = 0;
    EXPECT_EQ(n.device->send_frame(dali16_bit_frame(0xFB, 0xA0, true)), -10);
    EXPECT_EQ(probes, 0);
}

TEST_F(SendPath, BridgePresenceIsAskedOnceIn300Seconds)
{
    int probes = 0;
    // Reports a bridge on every call and counts the calls, so a cached reply can be told from a
    // new probe.
    send_hooks().bridge_detect_lines = [&](CDALINetwork&) { return ++probes > 0; };
    EXPECT_TRUE(n.network->is_bridge_present());
    // Changing the stored flag by hand changes the reply while the count stays at 1, which proves
    // that the reply comes from the cache.
    n.network->bridge_present = 0;
    EXPECT_FALSE(n.network->is_bridge_present());
    EXPECT_EQ(probes, 1);
    // A line mask other than 0 is enough for the bridge to count as present, even with the flag at
    // 0.
    n.network->bridge_line_mask = 4;
    EXPECT_TRUE(n.network->is_bridge_present());
    // A zero time makes the last check look older than the interval and so forces the second
    // probe.
    n.network->last_bridge_check = 0;
    n.network->is_bridge_present();
    EXPECT_EQ(probes, 2);

    // The call stores a new state and returns the previous one as bits. Storing 2 returns 1 | 2 |
    // 4; storing 5 returns that 2. Since 5 lacks bit 2, re-detection is then off, while presence
    // and retrying are on.
    EXPECT_EQ(n.network->exchange_bridge_state(2), 1 | 2 | 4);
    EXPECT_EQ(n.network->exchange_bridge_state(5), 2);
    EXPECT_EQ(n.network->bridge_present, 1);
    EXPECT_EQ(n.network->redetect_bridge_on_loss, 0);
    EXPECT_EQ(n.network->bridge_retry_enabled, 1);

    std::vector<int> modes;
    // Accepts mode 2 and refuses every other one. Entering asks for mode 2 and leaving for mode 1,
    // so leaving reports failure here, yet the stored mode still goes back to 0.
    send_hooks().bridge_request_mode = [&](CDALINetwork&, int mode) {
        modes.push_back(mode);
        return mode == 2;
    };
    EXPECT_TRUE(n.network->enter_bridge_io_mode());
    EXPECT_EQ(n.network->bridge_io_mode, 1);
    EXPECT_FALSE(n.network->leave_bridge_io_mode());
    EXPECT_EQ(n.network->bridge_io_mode, 0);
    EXPECT_EQ(modes, (std::vector<int>{2, 1}));
}

TEST_F(SendPath, OneBridgeDetectionRunsAtATimeInTheProcess)
{
    scripted_network other;
    // The first promise tells the test that the detection is running, the second lets it finish;
    // together they fix the overlap without any sleeping.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<CDALINetwork*> probed;
    std::mutex probed_lock;
    send_hooks().bridge_detect_lines = [&](CDALINetwork& net) {
        {
            std::lock_guard guard(probed_lock);
            probed.push_back(&net);
        }
        // Only the first network waits. The other must pass straight through, because its probe at
        // the end runs after the release.
        if (&net == n.network.get()) {
            entered.set_value();
            released.wait();
        }
        return true;
    };
    std::thread first([&] { EXPECT_TRUE(n.network->is_bridge_present()); });
    entered.get_future().wait();
    EXPECT_FALSE(other.network->is_bridge_present()) << "a second detection must give the cached value";
    release.set_value();
    first.join();
    // The refused call did not probe at all. It must not count as a check either, or the call
    // below would still get the cached value.
    EXPECT_EQ(probed, std::vector<CDALINetwork*>{n.network.get()});
    EXPECT_TRUE(other.network->is_bridge_present()) << "the flag is reset afterwards";
}

TEST_F(SendPath, Dali24WriteEnableSurvivesOnlyMemoryCommands)
{
    struct row {
        dali24_bit_frame frame;
        bool enabled_after;
    };
    // The rows build on each other, as the enabled state is carried from one to the next. The
    // fourth row enables writing, the following three leave it on, and the closing status query
    // ends it.
    const std::vector<row> rows{
        {dali24_bit_frame(0xFF, 0xFE, 0x30, false, true), false},   // QUERY STATUS
        // ENABLE WRITE MEMORY goes out twice by the configuration rule, marked or not.
        {dali24_bit_frame(0xFF, 0xFE, 0x15, false, false), true},
        {dali24_bit_frame(0xFF, 0xFE, 0x30, false, true), false},
        {dali24_bit_frame(0xFF, 0xFE, 0x15, true, false), true},
        {dali24_bit_frame(0xC7, 0x00, 0x80, false, false), true},   // DTR1:DTR0
        {dali24_bit_frame(0xC1, 0x20, 0x55, false, false), true},   // WRITE MEMORY LOCATION
        {dali24_bit_frame(0xFF, 0xFE, 0x36, false, true), true},    // QUERY CONTENT DTR0
        {dali24_bit_frame(0xFF, 0xFE, 0x30, false, true), false},   // QUERY STATUS
    };
    for (const row& r : rows) {
        n.network->send_frame(r.frame);
        EXPECT_EQ(n.network->dali24_write_enabled(), r.enabled_after) << std::hex << r.frame.frame_value;
    }
}

TEST_F(SendPath, QuietModeSendsItsFramesOnceEachAndRestoresTheRetryCount)
{
    struct row {
        bool dali24;
        int32_t kinds;
        bool enter;
        std::deque<int> results;
        std::vector<std::string> wire;
    };
    // Kind 1 covers the 16-bit frames only, while 255 adds the 24-bit ones. In the last row kind 2
    // meets an interface without 24-bit support, so nothing is sent, but the retry count must
    // still be intact.
    const std::vector<row> rows{
        {true, 255, true, {-2}, {"D16x2 A500", "D24x2 FFFE1D"}},
        {true, 1, true, {-1}, {"D16x2 A500"}},  // "OK" from the interface is success
        {true, 255, false, {-2}, {"D16 A100", "D24x2 FFFE1E"}},
        {false, 2, false, {-2}, {}},
    };
    for (const row& r : rows) {
        n.bus->sent.clear();
        n.bus->dali24 = r.dali24;
        n.bus->repeat_last = true;
        n.network->bus_retries = 3;
        std::vector<int32_t> retries_while_sending;
        n.bus->answer = [&](const wire_frame&) {
            retries_while_sending.push_back(n.network->bus_retries);
            return -2;
        };
        n.bus->results.clear();
        // A queued result would bypass the answer function, which records the retry count. The
        // usual -2 therefore comes from that function and only other codes are queued.
        if (r.results.front() != -2) n.bus->results = r.results;
        if (r.enter)
            n.network->enter_quiet_mode(r.kinds);
        else
            EXPECT_EQ(n.network->exit_quiet_mode(r.kinds), 3);
        EXPECT_EQ(n.bus->texts(), r.wire);
        EXPECT_EQ(n.network->bus_retries, 3);
        for (int32_t retries : retries_while_sending) EXPECT_EQ(retries, 1);
    }
    // The function refers to a vector that was local to the loop and no longer exists, so it must
    // go before the next send.
    n.bus->answer = nullptr;
    // A failed send still restores the count, at least 1.
    n.network->bus_retries = 0;
    n.bus->results = {-4};
    EXPECT_THROW(n.network->enter_quiet_mode(1), DCException);
    EXPECT_EQ(n.network->bus_retries, 1);
    n.bus->sent.clear();
    n.bus->results = {-2};
    {
        quiet_mode_guard guard(n.network, 1);
        EXPECT_EQ(n.bus->texts(), std::vector<std::string>{"D16x2 A500"});
        // Set while the guard is alive, so that its destructor meets the failing bus. One start
        // frame and three attempts to end give the four sends checked below.
        n.bus->results = {-4};
    }
    // TERMINATE tried three times; the failure does not leave the guard.
    EXPECT_EQ(n.bus->sent.size(), 4u);
    EXPECT_EQ(n.bus->texts().back(), "D16 A100");
}

TEST_F(SendPath, LogTextsOfMessagesAndResults)
{
    struct row {
        uint16_t type;
        uint32_t data;
        int flags, dtr_dt;
        const char* text;
    };
    // The type selects the prefix and the number of digits: two for D8, four for D16, six for D24
    // and D25, eight for D32 and unknown types. Type 999 is logged like 951. The DTR is printed as
    // two hexadecimal digits and appears only when its flag bit is set.
    const std::vector<row> rows{
        {951, 0xFF23, 0x30000, 0x05, "D16x2 DTR(05) FF23"},
        {951, 0x0AE2, 0x40000, 0x0600, "D16 DT6 0AE2"},
        {999, 0x0A80, 0x400, 0, "D16 0A80"},
        {950, 0x7, 0x600, 0, "D8 07"},
        {952, 0x050590, 0x30000, 0x2A, "D25x2 DTR(2A) 050590"},
        {953, 0xFFFE15, 0x20000, 0, "D24x2 FFFE15"},
        {956, 0x12345678, 0x400, 0, "D32 12345678"},
        {1000, 0x12, 0x400, 0, "UNKNOWN 00000012"},
    };
    for (const row& r : rows) {
        std::string text;
        frame_log_text(text, r.type, r.data, r.flags, r.dtr_dt);
        EXPECT_EQ(text, r.text);
    }
    EXPECT_STREQ(result_text(-15), "Unknown error");
    // These texts are compared letter for letter, including spelling and the trailing space in the
    // next one, so any change to the table shows up here.
    EXPECT_STREQ(result_text(-22), "Error initilize mode active");
    EXPECT_STREQ(result_text(-25), "Error invalid DALI line ");
    EXPECT_STREQ(result_text(-100), "Unknown error");
}

TEST_F(SendPath, FrameLogLines)
{
    const std::filesystem::path log = folder_ + "/frames.log";
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_info));
    send_settings().frame_logging = true;
    // One result for each log form: no answer leaves the bare frame, an answer is added in
    // hexadecimal and an error as its text.
    n.bus->results = {-2, 0x42, -15};
    for (int i = 0; i < 3; ++i) n.device->send_frame(dali16_bit_frame(0xFB, 0xA0, true));
    // A network without an interface logs a message of its own in place of a frame.
    CDALINetwork().send_bus_data(951, 0xFF05, 0x400, 0, 0);
    // Log lines may still be buffered, so they are flushed and the log file is released before it
    // is read.
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The line break in the first text matters: without it, the longer lines for the same frame
    // would match too.
    for (const char* line : {"D16 07A0\n", "D16 07A0 - 42\n", "D16 07A0 - Unknown error\n", "no sending interface!!!"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
