// The bus measurement reader against a scripted interface: request packets,
// answer checks, the polling groups, the two tests and their events.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <string>

#include "configurator/bus_io/tests/scripted_interface.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/clock_radio_bus/bus_measurement/measurements_io.h"
#include "platform/logging/logger.h"

namespace mio = measurements_io;

namespace {

// Wraps a payload as the interface would send it: 0x59, 0x57, the length, the payload and a check
// byte. For {0, 0x81} that gives 59 57 02 00 81 D4. The length is one byte, so a payload must stay
// within 255 bytes.
bytes answer(const bytes& payload)
{
    bytes a{0x59, 0x57, static_cast<uint8_t>(payload.size())};
    a.insert(a.end(), payload.begin(), payload.end());
    uint8_t x = 0;
    // The XOR starts at index 1 and leaves the leading 0x59 out. Requests follow the same rule:
    // 0x56 ^ 0x03 = 0x55 in the first packet checked below.
    for (size_t i = 1; i < a.size(); ++i) x ^= a[i];
    a.push_back(x);
    return a;
}

// Returns the text of the exception the parser throws, or an empty string when it accepts the
// packet, so a wrongly accepted packet fails the comparison too.
std::string message_of(const bytes& a)
{
    try {
        mio::parse_measurement_answer(a);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(MeasurementPackets, RequestsAndAnswerChecks)
{
    EXPECT_EQ(mio::make_measurement_request({0x00, 0x00, 0x00}), (bytes{0x59, 0x56, 0x03, 0x00, 0x00, 0x00, 0x55}));
    EXPECT_EQ(mio::make_measurement_request({0x00, 0x80}), (bytes{0x59, 0x56, 0x02, 0x00, 0x80, 0xD4}));
    EXPECT_EQ(mio::make_measurement_request({0x00, 0x00, 0xFF}), (bytes{0x59, 0x56, 0x03, 0x00, 0x00, 0xFF, 0xAA}));

    // The check byte is right here (0x56 ^ 0x00 = 0x56); only the second byte, a request's 0x56
    // instead of 0x57, is wrong, which singles out the code check.
    bytes four{0x59, 0x56, 0x00, 0x56};
    EXPECT_EQ(message_of(four), "invalid answer code");
    EXPECT_EQ(message_of({}), "invalid answer packet");
    bytes garbled = answer({0, 0x00, 1, 2, 3, 4, 5, 6});
    garbled.back() ^= 1;
    EXPECT_EQ(message_of(garbled), "invalid answer packet");
    EXPECT_EQ(message_of(answer({0, 0x05, 1})), "invalid measurement answer subcommand");
    EXPECT_EQ(message_of(answer({0, 0x02, 0x03, 1, 2})), "invalid utilization answer data selector");
    EXPECT_EQ(message_of(answer({0})), "invalid answer packet") << "a start answer needs its two echo bytes";

    // An event packet of seven bytes: index 6 is its last, 7 lies past it.
    const bytes event{0x59, 0x57, 0x03, 0x00, 0x81, 0xFA, 0x00};
    const mio::buffer packet{event.data(), event.size()};
    EXPECT_EQ(packet[6], 0x00);
    try {
        (void)packet[7];
        ADD_FAILURE() << "no error past the end";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "index out of range");
    }

    // A short voltage answer: what it carries is read, the rest stays absent.
    const bytes shortish = answer({0, 0x00, 0x10, 0x27});
    // The view leaves out the two leading payload bytes, so 2 of the 4 remain: 0x10, 0x27, low
    // byte first, is 0x2710 = 10000. A second read finds nothing left and comes back empty instead
    // of throwing.
    const mio::data_view v = mio::parse_measurement_answer(shortish);
    EXPECT_EQ(v.size, 2u);
    mio::field_reader r(v);
    EXPECT_EQ(r.read_u16(), uint16_t(10000));
    EXPECT_FALSE(r.read_u16());
}

// Drives the reader with a hand-moved clock and a scripted peer. Reader and cache outlive a single
// test, so SetUp puts back the state that an earlier test may have left.
class MeasurementPoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = std::make_shared<scripted_interface>(7, 1);
        network->bus_interface = bus;
        mio::measurement_clock() = [this] { return now; };
        // A test still marked pending would hold back the ordinary polling groups.
        mio::reader() .load_test_pending = false;
        mio::reader().max_current_pending = false;
        // With the clock starting at 1'000'000'000, zero times make the groups overdue from the
        // first poll.
        mio::reader().last_poll_time = mio::reader().last_utilisation_time = mio::reader().last_range_time = 0;
        measurement_cache::instance().reset();
        bus->peer = [this](const bytes& r) -> std::optional<bytes> {
            if (r.size() < 6 || r[0] != 0x59 || r[1] != 0x56) return std::nullopt;
            // The selector exists only when the payload has three bytes or more. In 59 56 02 00 80
            // D4, index 5 is already the check byte and must not be taken for one.
            const uint8_t sub = r[4], sel = r[2] >= 3 ? r[5] : 0;
            if (sub == 0x00) return answer({0, 0x00, 0x30, 0x40, 0x40, 0x41, 0x10, 0x3F});  // 16.432, 16.704, 16.144 V
            if (sub == 0x02 && sel == 0x11)
                return answer({0, 0x02, 0x11, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xE8, 0x03, 0, 0});
            if (sub == 0x02 && sel == 0x01) return answer({0, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 7});
            // Selector 0x01 has returned above, so this line serves 0x00 and 0x02. The last two
            // bytes, 0xD2 0x04, are 0x04D2 = 1234.
            if (sub == 0x02 && sel <= 0x02) return answer({0, 0x02, sel, 0, 0, 0, 0, 0, 0, 0, 0, 0xD2, 0x04});
            if (sub == 0x02) return answer({0, 0x02, 0xFF, 0});
            if (sub == 0x03) return answer({0, 0x03, 0x20, 0x4E, 0x21, 0x4E, 0xE8, 0x03, 0xE9, 0x03});
            if (sub == 0x04) return answer({0, 0x04, 100, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0});
            // Read at the time of the request, so a test can turn later starts into refusals by
            // assigning start_answer.
            if (sub == 0x80) return start_answer;
            if (sub == 0x81) return answer({0, 0x81});
            return std::nullopt;
        };
    }
    void TearDown() override
    {
        // The clock set in SetUp captures this fixture and must be replaced before the fixture is
        // destroyed.
        mio::measurement_clock() = [] { return int64_t{0}; };
    }
    // Moves the clock, then runs one poll and returns its result bits. The requests are cleared
    // first, so bus->requests holds that poll's packets only.
    uint32_t step(int64_t after_ticks)
    {
        now += after_ticks;
        bus->requests.clear();
        return mio::read_bus_utilization(network, 0);
    }

    std::shared_ptr<scripted_interface> bus;
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    int64_t now = 1'000'000'000;
    bytes start_answer = answer({0, 0x80, 18, 24, 30});
};

// Clock ticks are 100 ns long: 10'000'000 make a second.
constexpr int64_t quarter = 2'500'000, second = 10'000'000;

TEST_F(MeasurementPoll, GroupsTakeTurnsOncePerSecond)
{
    measurement_cache& c = measurement_cache::instance();
    EXPECT_FALSE(c.voltage) << "nothing before the first poll";
    EXPECT_EQ(step(0), mio::voltage_updated | mio::utilisation_updated);
    EXPECT_EQ(bus->requests.size(), 5u);
    ASSERT_TRUE(c.utilisation);
    EXPECT_EQ(c.utilisation->now_permyriad, 1234);
    EXPECT_EQ(c.utilisation->last_minute_permyriad, 10000);
    EXPECT_EQ(c.utilisation->last_minute_flag, 7);
    EXPECT_EQ(c.utilisation->max_occupied_ms, 1000u);
    ASSERT_TRUE(c.voltage);
    EXPECT_EQ(c.voltage->voltage_mv, 0x4030);
    EXPECT_EQ(c.voltage->min_mv, 0x3F10);

    // The levels were due at the first poll as well, but only one of the two slower groups is read
    // per poll; voltage is read each time.
    EXPECT_EQ(step(quarter), mio::voltage_updated | mio::levels_updated);
    ASSERT_TRUE(c.frame_count);
    EXPECT_EQ(c.frame_count->total_frames, 100u);
    EXPECT_EQ(c.frame_count->collisions_b, 5u);
    EXPECT_EQ(c.voltage_range->low_level_2_mv, 1001);

    EXPECT_EQ(step(quarter), mio::voltage_updated);
    EXPECT_EQ(bus->requests.size(), 1u);
    EXPECT_EQ(step(second - 2 * quarter), mio::voltage_updated) << "exactly one second: not yet";
    // One tick past the second makes utilisation due again. The levels, read a quarter second
    // later, are not due yet.
    EXPECT_EQ(step(1), mio::voltage_updated | mio::utilisation_updated);

    // A voltage reset is asked until one answer has been read.
    mio::reader().reset_voltage_requested = true;
    step(quarter);
    // Only the first request is compared: the levels were last read at 0.25 s and the clock is now
    // past 1.25 s, so further requests may follow.
    EXPECT_EQ(bus->requests.at(0), (bytes{0x59, 0x56, 0x03, 0x00, 0x00, 0xFF, 0xAA}));
    EXPECT_FALSE(mio::reader().reset_voltage_requested);
}

TEST_F(MeasurementPoll, LoadTestWaitsForItsEventThenTimesOut)
{
    measurement_cache& c = measurement_cache::instance();
    mio::reader().start_load_test_requested = true;
    // Starting the test takes up the whole poll: one request goes out and no group is read.
    EXPECT_EQ(step(0), 0u);
    EXPECT_EQ(bus->requests, (std::vector<bytes>{{0x59, 0x56, 0x02, 0x00, 0x80, 0xD4}}));
    ASSERT_TRUE(c.sys_test);
    EXPECT_EQ(c.sys_test->current_ma(2), 30);
    EXPECT_EQ(c.sys_test->reading(0), 0xFF) << "pending: no reading yet";

    EXPECT_EQ(step(second), 0u);
    EXPECT_TRUE(bus->requests.empty()) << "nothing else while the test runs";
    // Byte 4 names the test and bytes 5 to 7 carry the three readings. Both events are queued
    // before the next poll, which takes 120 over 100.
    bus->push_kirt_event({1, 2, 3, 4, 0x80, 100, 110, 119});
    bus->push_kirt_event({1, 2, 3, 4, 0x80, 120, 121, 122});
    EXPECT_EQ(step(quarter), mio::load_test_completed);
    EXPECT_EQ(c.sys_test->reading(0), 120) << "the last event counts";
    EXPECT_EQ(c.sys_test->reading(2), 122);

    mio::reader().start_load_test_requested = true;
    step(quarter);
    EXPECT_EQ(step(5 * second - 1), 0u);
    // The timeout takes effect at exactly 5 s, whereas a polling group needs more than its one
    // second.
    EXPECT_NE(step(1), 0u) << "after 5 s the poll goes on";
    EXPECT_FALSE(mio::reader().load_test_pending);

    // A refused start leaves no test pending and the last record in place.
    start_answer = answer({0, 0x80, 3});
    mio::reader().start_load_test_requested = true;
    const auto before = c.sys_test;
    step(quarter);
    EXPECT_FALSE(mio::reader().load_test_pending);
    EXPECT_EQ(c.sys_test, before);
}

TEST_F(MeasurementPoll, MaxCurrentAndAbsentAnswers)
{
    measurement_cache& c = measurement_cache::instance();
    mio::reader().start_max_current_requested = true;
    step(0);
    EXPECT_TRUE(mio::reader().max_current_pending);
    // The current follows the 0x81 low byte first: 0xFA, 0x00 is 250 mA.
    bus->push_kirt_event({0, 0, 0, 0, 0x81, 0xFA, 0x00});
    EXPECT_EQ(step(quarter), mio::max_current_completed);
    EXPECT_TRUE(c.max_current_valid);
    EXPECT_EQ(c.max_current_ma, 250);

    // An interface that answers nothing: no record, no bits, no throw.
    c.reset();
    bus->peer = nullptr;
    EXPECT_EQ(step(second * 2), 0u);
    EXPECT_FALSE(c.voltage);
    EXPECT_FALSE(c.utilisation);
    EXPECT_THROW(mio::set_measurement_state(1, 64), std::out_of_range);
    // A value of 2 sets the condition's bit, here bit 4, and 0 clears it again below.
    mio::set_measurement_state(2, measurement_state::min_voltage);
    EXPECT_TRUE(c.bus_condition_errors.test(4));
    mio::set_measurement_state(0, measurement_state::min_voltage);
    EXPECT_FALSE(c.bus_condition_errors.test(4));
}

// The reader's log lines name where they come from, so that the bus page's
// lines can be told apart in the program's log file.
TEST_F(MeasurementPoll, LogLinesCarryTheBusPagesSourceTag)
{
    // The process id keeps test runs going on at the same time out of each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("measurement_log_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    ASSERT_TRUE(logging::add_log_file(file, false, logging::verbosity_info));
    mio::reader().start_load_test_requested = true;
    step(0);
    step(5 * second + 1);  // no event: the test times out
    start_answer = answer({0, 0x80, 3});
    mio::reader().start_load_test_requested = true;
    step(quarter);
    // Flushed and detached before reading, so that the file holds every line and is no longer in
    // use when it is deleted.
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    for (const char* line : {"DALIDeviceProperties\\dali_bus_ui: Load measurement command started.",
                             "DALIDeviceProperties\\dali_bus_ui: Timeout waiting for sys test measurement event",
                             "DALIDeviceProperties\\dali_bus_ui: The start load measurement command failed with reason 3"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
}

}  // namespace
