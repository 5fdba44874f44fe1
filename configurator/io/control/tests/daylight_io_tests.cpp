// The daylight sensor on a bus that answers like the device (tables, block
// writes, its queries) and records every frame.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <map>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/daylight_io.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "platform/archive/archive.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

using S = DALIDaylight_DeviceSettings;

// One recorded frame split into its parts so a test can compare it whole. For a 16-bit frame cls
// is 16; otherwise it is the byte above the address. extra is the DTR value sent along, or -1 when
// there was none, so a supplied 0 stays distinct from no value.
struct korrel_wire {
    int cls, address, opcode, extra;
    bool operator==(const korrel_wire&) const = default;
};

// Gives n consecutive byte values starting at from, wrapping past 255 through the cast: run(22,
// 90) is 90 to 111. Since a value tells its own position, a shifted or swapped table shows up in a
// comparison.
std::vector<uint8_t> run(size_t n, uint8_t from)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

class DaylightIo : public ::testing::Test {
protected:
    // Device and bus must agree on short address 3 and class 5, because the tests compare complete
    // frames: address 3 goes out as 3 * 2 + 1 = 0x07. The device shares the fixture's settings
    // object, so what a read stores can be checked directly through settings.
    void SetUp() override
    {
        bus->short_address = 3;
        bus->korrel_class = 5;
        device = network->get_or_add_sub_device(6, 3, 5);
        device->settings = settings;
        // These hooks are global and capture this fixture, so they are valid just as long as the
        // fixture lives; TearDown takes them out again. The feature check looks at the set on each
        // call, which lets a test erase a feature between two reads.
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) > 0; };
        daylight_hooks().refresh_qv_sensors = [this](CDALIDevice&, qv_refresh r) { refreshes.push_back(r); };
        for (uint8_t n = 0; n < 4; ++n) bus->korrel_tables[n] = run(22, static_cast<uint8_t>(n * 30));
        // Answers are used up as they are given, one per query, so a second read in the same test
        // has to queue them again. The password takes two entries, high byte first: 0x12 and 0x34
        // make 0x1234.
        answers[korrel::query_version] = {0x12};
        answers[korrel_daylight::query_feature_byte] = {0x0C};
        answers[korrel_daylight::query_password] = {0x12, 0x34};
        answers[korrel_daylight::query_bluetooth_version] = {7};
        // Scripted answers for the 25-bit frames, looked up by opcode, the low byte of the frame.
        // Returning nullopt leaves the frame to the bus's own behaviour, which is how the tables
        // in korrel_tables get read.
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const uint8_t op = static_cast<uint8_t>(m.data);
            // Checked before the answers, so an abort strikes even where an answer is queued for
            // the same opcode.
            if (abort_on && *abort_on == op) throw DALIOperationAborted();
            const auto it = answers.find(op);
            if (it == answers.end()) return std::nullopt;
            // A queue that has run dry means the device stays silent (-2). That differs from an
            // opcode with no entry at all, which the bus handles itself.
            if (it->second.empty()) return -2;
            const int a = it->second.front();
            it->second.pop_front();
            return a;
        };
    }
    void TearDown() override
    {
        adapter_services().device_supports_feature = nullptr;
        daylight_hooks().refresh_qv_sensors = nullptr;
    }

    // Turns the raw recording into korrel_wire values in sending order. The 25-bit word 0x0507A9
    // becomes class 5, address 0x07, opcode 0xA9; the DTR byte is taken only if the flags say it
    // was supplied.
    std::vector<korrel_wire> frames() const
    {
        std::vector<korrel_wire> out;
        for (const wire_message& m : bus->wire) {
            if (m.message_type == protocol::bus_message::ready_16) {
                out.push_back({16, static_cast<int>(m.data >> 8), static_cast<int>(m.data & 0xFF), -1});
                continue;
            }
            const bool extra = m.flags & bus_send_flags::dtr_supplied;
            out.push_back({static_cast<int>(m.data >> 16), static_cast<int>(m.data >> 8 & 0xFF),
                           static_cast<int>(m.data & 0xFF), extra ? (m.dtr_dt & 0xFF) : -1});
        }
        return out;
    }

    // Must stay declared before network, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    device_ptr device;
    std::shared_ptr<S> settings = std::make_shared<S>();
    std::set<int> features{42, 43};
    std::map<uint8_t, std::deque<int>> answers;
    std::optional<uint8_t> abort_on;
    std::vector<qv_refresh> refreshes;
    DALIDaylightDeviceIO io;
};

TEST_F(DaylightIo, ReadFillsEveryFieldAndRefreshesTheQvSensors)
{
    ASSERT_EQ(io.read_device(*device), io_success);
    // The version answer 0x12 is split by nibble into the two bytes of the firmware number: 1 and
    // 2 give 0x0102.
    EXPECT_EQ(device->firmware, 0x0102);
    EXPECT_EQ(settings->feature_byte, 0x0C);
    EXPECT_EQ(settings->password, 0x1234);
    EXPECT_EQ(settings->bluetooth_version, 7);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(settings->tables[n], run(22, static_cast<uint8_t>(n * 30))) << n;
        EXPECT_TRUE(settings->validity.test(S::table_bit(n)));
    }
    for (unsigned bit : {S::feature_bit, S::password_bit, S::bluetooth_bit}) EXPECT_TRUE(settings->validity.test(bit));
    // Comparing the complete vector fixes the number of refreshes and their order as well as their
    // kinds.
    EXPECT_EQ(refreshes, (std::vector<qv_refresh>{qv_refresh::basics_and_light_5_7, qv_refresh::basics_5_6}));
}

TEST_F(DaylightIo, ReadStopsAtTheFirstStepThatFails)
{
    features.erase(42);  // no feature byte, password, Bluetooth
    EXPECT_EQ(io.read_device(*device), io_not_supported);
    EXPECT_EQ(bus->wire.size(), 1u);  // the version query only
    EXPECT_FALSE(settings->validity.test(S::feature_bit));

    features.insert(42);
    // The recording is emptied so the opcode check further down sees the second read alone. The
    // version answer was consumed by the first read and is queued again; the feature byte was
    // never asked for, so its answer is still waiting.
    bus->wire.clear();
    answers[korrel::query_version] = {0x12};
    answers[korrel_daylight::query_password] = {0x12};  // the low byte never comes
    EXPECT_EQ(io.read_device(*device), io_not_supported);
    EXPECT_TRUE(settings->validity.test(S::feature_bit));  // read before the failure
    EXPECT_FALSE(settings->validity.test(S::password_bit));
    // Opcode 0x50 carries a table number in the DTR, so its absence shows that the read ended
    // before it reached the first table.
    for (const korrel_wire& w : frames()) EXPECT_NE(w.opcode, 0x50);  // no table was read

    // A table that does not answer clears its bit and ends the read.
    settings->validity.set(S::table_bit(1));
    answers[korrel::query_version] = {0x12};
    answers[korrel_daylight::query_feature_byte] = {0x0C};
    answers[korrel_daylight::query_password] = {0x12, 0x34};
    answers[korrel_daylight::query_bluetooth_version] = {7};
    bus->korrel_tables[1].clear();
    bus->korrel_tables.erase(1);
    // The parameter count is asked once per table here: table 0 gets 22 and is read, table 1 gets
    // -2 and ends the read. Its validity bit was set beforehand so that the test can see it being
    // cleared, not merely left unset.
    answers[korrel::query_parameter_count] = {22, -2};
    EXPECT_EQ(io.read_device(*device), io_not_supported);
    EXPECT_FALSE(settings->validity.test(S::table_bit(1)));
    EXPECT_FALSE(settings->validity.test(S::table_bit(2)));
}

// An abort must leave as the exception and not be turned into a result code like a missing answer.
// It is raised at three depths: among the single queries, inside one table's read and during a
// table write.
TEST_F(DaylightIo, AbortPassesOutOfReadAndWrite)
{
    abort_on = korrel_daylight::query_password;
    EXPECT_THROW(io.read_device(*device), DALIOperationAborted);
    abort_on = korrel::query_parameter_count;
    EXPECT_THROW(io.read_table_2(*device), DALIOperationAborted);
    abort_on = korrel::store_channel_selector;
    // The images need content, since an empty one ends the write with io_command_failed and the
    // aborting opcode might not be reached.
    for (size_t n = 0; n < 4; ++n) settings->tables[n] = run(22, 0);
    EXPECT_THROW(io.write_device(*device, *settings), DALIOperationAborted);
}

TEST_F(DaylightIo, WriteSendsPasswordFeatureByteTailAndEntries2To21)
{
    settings->feature_byte = 0x0C;
    settings->password = 0x1234;
    settings->validity.set(S::feature_bit);
    settings->validity.set(S::password_bit);
    // With 24 entries the images reach past entry 21, which brings the extra write for entries 22
    // and 23 into play. The starts 0, 40, 80 and 120 keep the four tables' values apart.
    for (size_t n = 0; n < 4; ++n) settings->tables[n] = run(24, static_cast<uint8_t>(n * 40));
    ASSERT_EQ(io.write_device(*device, *settings), io_success);
    const std::vector<korrel_wire> f = frames();
    ASSERT_GE(f.size(), 3u);
    // The password travels in two frames: its high byte 0x12 goes ahead in the 16-bit DTR1 frame,
    // its low byte 0x34 as the DTR value of the class-5 frame that stores it. Their order matters,
    // because the store frame uses the registers as they stand, and it has to be sent twice.
    EXPECT_EQ(f[0], (korrel_wire{16, 0xC3, 0x12, -1}));
    EXPECT_EQ(f[1], (korrel_wire{5, 0x07, 0x82, 0x34}));
    EXPECT_EQ(f[2], (korrel_wire{5, 0x07, 0xA9, 0x0C}));
    EXPECT_TRUE(bus->wire[1].flags & bus_send_flags::send_twice);
    // Table 3 entries 22, 23 first, then entries 2..21 of tables 0..3.
    ASSERT_EQ(bus->block_writes.size(), 5u);
    EXPECT_EQ(bus->block_writes[0].table, 3);
    EXPECT_EQ(bus->block_writes[0].first, 22);
    // Table 3 starts at 3 * 40 = 120, so its entries 22 and 23 hold 142 and 143.
    EXPECT_EQ(bus->block_writes[0].values, (std::vector<uint8_t>{142, 143}));
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(bus->block_writes[n + 1].table, n);
        EXPECT_EQ(bus->block_writes[n + 1].first, 2);
        // Entries 0 and 1 are left out: for table 1 the twenty values start at 40 + 2 = 42 and end
        // with 61, entry 21.
        EXPECT_EQ(bus->block_writes[n + 1].values, run(20, static_cast<uint8_t>(n * 40 + 2)));
    }
    EXPECT_EQ(io.get_write_step_estimate(*device), 109);
}

TEST_F(DaylightIo, ThePinIsInNoFrameLogLine)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "daylight_pin_log";
    std::filesystem::create_directories(dir);
    const std::filesystem::path log = dir / "presdan.log";
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_max));
    send_settings().frame_logging = true;
    // Bytes 0 to 21 contain neither 0x1A nor 0x2B. The fixture's own table 1 runs from 30 to 51
    // and so includes 43 = 0x2B, which would look like a leaked PIN in the search below.
    for (uint8_t n = 0; n < 4; ++n) bus->korrel_tables[n] = run(22, 0);
    answers[korrel_daylight::query_password] = {0x1A, 0x2B};  // PIN 6699
    ASSERT_EQ(io.read_device(*device), io_success);
    EXPECT_EQ(settings->password, 0x1A2B);
    ASSERT_EQ(io.write_device(*device, *settings), io_success);
    send_settings().frame_logging = false;
    // Flushing brings the lines to disk before they are read back. The file is taken out of the
    // logger, copied into a string and deleted before the checks, so a failed expectation leaves
    // no log behind.
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    std::filesystem::remove_all(dir);

    EXPECT_NE(lines.find("D16 C3**"), std::string::npos) << "the PIN's frames are logged, masked";
    EXPECT_NE(lines.find("0507A9"), std::string::npos) << "the other frames as ever";
    // The PIN could show in both directions: C31A and DTR(2B) are its bytes as sent by the write,
    // the strings with a dash its bytes as answers to the read.
    for (const char* secret : {"C31A", "DTR(2B)", "0507C2 - ", "- 1A", "- 2B"})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
}

TEST_F(DaylightIo, WriteWithoutCommonFeatureAndWithAnEmptyImage)
{
    features.clear();
    settings->feature_byte = 0x0C;
    settings->validity.set(S::feature_bit);
    settings->tables[0] = run(22, 0);
    settings->tables[1] = run(22, 0);
    settings->tables[2].clear();  // image 2 empty
    settings->tables[3] = run(22, 0);
    EXPECT_EQ(io.write_device(*device, *settings), io_command_failed);
    // Images of 22 entries have no entries 22 and 23, so there is no extra block for table 3. What
    // remains are tables 0 and 1, written before the empty image 2 stops the run.
    ASSERT_EQ(bus->block_writes.size(), 2u);
    EXPECT_EQ(bus->block_writes[1].table, 1);
    for (const korrel_wire& w : frames()) {
        EXPECT_NE(w.opcode, korrel_daylight::store_feature_byte);
        EXPECT_FALSE(w.opcode == 0x50 && w.extra >= 2);  // nothing for tables 2 and 3
    }
}

TEST_F(DaylightIo, WrongSettingsAndEstimates)
{
    // A settings class unrelated to the daylight family. It is tried in both places: handed to
    // write_device, and held by the device for read_device.
    struct other_settings : BaseDeviceSettings {
        bool assign(const BaseDeviceSettings&) override { return false; }
    } wrong;
    EXPECT_EQ(io.write_device(*device, wrong), io_wrong_settings);
    device->settings = std::make_shared<other_settings>();
    EXPECT_EQ(io.read_device(*device), io_wrong_settings);
    device->ident_read = false;
    EXPECT_EQ(io.get_read_step_estimate(*device), 30);
    EXPECT_TRUE(bus->wire.empty());

    device->settings = settings;
    device->ident_read = true;
    // The estimate is a sum of four parts, 111 in total. A table 0 image of 20 entries lowers the
    // first part from 32 to 30 and the sum to 109.
    EXPECT_EQ(io.get_read_step_estimate(*device), 32 + 25 + 25 + 29);
    settings->tables[0] = run(20, 0);
    EXPECT_EQ(io.get_read_step_estimate(*device), 30 + 25 + 25 + 29);
    EXPECT_EQ(io.get_write_step_estimate(*device), 103);
}

TEST(DaylightSettings, RecordRoundTrip)
{
    S s;
    s.tables[2] = run(21, 5);
    s.feature_byte = 0x08;
    s.password = 0xBEEF;
    s.bluetooth_version = 3;
    platform::CArchive out;
    s.Serialize(out);
    S back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(back.tables[2], s.tables[2]);
    EXPECT_EQ(back.feature_byte, 0x08);
    EXPECT_EQ(back.password, 0xBEEF);
    EXPECT_EQ(back.bluetooth_version, 3);
    EXPECT_EQ(S::runtime_class.stored_schema(), 2);

    // The family part byte for byte: version 2, each image with its length,
    // feature byte, password low byte first, Bluetooth version.
    S plain;
    for (auto& t : plain.tables) t = {7};
    plain.feature_byte = 0x0C;
    plain.password = 0x1234;
    plain.bluetooth_version = 5;
    platform::CArchive golden;
    plain.Serialize(golden);
    // The common record is written separately just for its length; what follows that many bytes in
    // the full record is the family's own part.
    platform::CArchive base;
    plain.BaseDeviceSettings::Serialize(base);
    const std::vector<uint8_t> family(golden.buffer().begin() + static_cast<long>(base.buffer().size()),
                                      golden.buffer().end());
    // Four bytes of version, then four images of a 32-bit length 1 and the byte 7, then feature
    // byte, password and Bluetooth version: 4 + 4 * 5 + 4 = 28 bytes.
    const std::vector<uint8_t> expected{2, 0, 0, 0, 1, 0, 0, 0, 7, 1, 0, 0, 0, 7, 1, 0, 0, 0, 7,
                                        1, 0, 0, 0, 7, 0x0C, 0x34, 0x12, 5};
    EXPECT_EQ(family, expected);

    // A version-1 record ends after the images: the feature byte is cleared,
    // password and Bluetooth version stay as they were.
    platform::CArchive v1;
    plain.BaseDeviceSettings::Serialize(v1);
    v1.write_i32(1);
    for (int i = 0; i < 4; ++i) {
        v1.write_u32(2);
        v1.write_u8(9);
        v1.write_u8(static_cast<uint8_t>(i));
    }
    // The target starts with values other than zero in all three fields, so clearing one and
    // leaving one alone can be told apart.
    S older;
    older.feature_byte = 0x04;
    older.password = 4711;
    older.bluetooth_version = 2;
    platform::CArchive v1_in(v1.buffer());
    older.Serialize(v1_in);
    EXPECT_EQ(v1_in.remaining(), 0u);
    EXPECT_EQ(older.tables[3], (std::vector<uint8_t>{9, 3}));
    EXPECT_EQ(older.feature_byte, 0);
    EXPECT_EQ(older.password, 4711);
    EXPECT_EQ(older.bluetooth_version, 2);

    // A newer record stops the load.
    std::vector<uint8_t> newer = golden.buffer();
    // The first byte after the common record is the low byte of the version word, so this turns
    // version 2 into 3.
    newer[base.buffer().size()] = 3;
    platform::CArchive newer_in(newer);
    EXPECT_THROW(older.Serialize(newer_in), platform::CUserException);
}

TEST(DaylightSettings, AVersionWordAboveTwoIsANewerFileHoweverLarge)
{
    // The word is unsigned: 3, 0x80000000 and 0xFFFFFFFF are all "newer"
    // (string 922), never a broken file.
    S plain;
    platform::CArchive base;
    plain.BaseDeviceSettings::Serialize(base);
    for (uint32_t word : {3u, 0x80000000u, 0xFFFFFFFFu}) {
        platform::CArchive record;
        plain.BaseDeviceSettings::Serialize(record);
        record.write_u32(word);
        S target;
        platform::CArchive in(record.buffer());
        // Only the program's own exception is caught, because its string number is what counts; an
        // exception of another type ends the test as a failure.
        try {
            target.Serialize(in);
            ADD_FAILURE() << word << " loaded";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), 922u) << word;
        }
    }
}

TEST(DaylightSettings, TheReadRequestIsValidityBitEightAndTravelsWithTheFile)
{
    S s;
    EXPECT_FALSE(s.is_read_required());
    s.set_read_required();
    EXPECT_TRUE(s.validity.test(8));
    EXPECT_TRUE(s.is_read_required());

    // Saved and loaded, the device still has to be read.
    platform::CArchive out;
    s.Serialize(out);
    S back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_TRUE(back.validity.test(8));
    EXPECT_TRUE(back.is_read_required());

    // A record whose bit 8 is set asks for the read; clearing clears the bit.
    S loaded;
    // The request has no flag of its own beside the validity bits, so setting bit 8 directly has
    // the same effect as set_read_required.
    loaded.validity.set(8);
    EXPECT_TRUE(loaded.is_read_required());
    loaded.clear_read_required();
    EXPECT_FALSE(loaded.validity.test(8));
    EXPECT_FALSE(loaded.is_read_required());
}

}  // namespace

TEST_F(DaylightIo, LinkRequestWaitsForItsConfirmation)
{
    // A bus the bus server does not serve: nothing is sent.
    EXPECT_EQ(io.link_device(*device, 9), 0);
    EXPECT_TRUE(bus->wire.empty());

    // The 60-second limit is far out of reach in this setting, so on a silent bus it must be the
    // 15 empty polls that end the wait; the five-second bound below checks this.
    const daylight_link_timing quick{std::chrono::milliseconds(1), 15, std::chrono::milliseconds(60000)};
    // The device confirms right after the request.
    auto answer = bus->fault;
    bus->fault = [&](size_t i, const wire_message& m) -> std::optional<int> {
        if (m.message_type == protocol::bus_message::ready_25 && static_cast<uint8_t>(m.data) == korrel_daylight::link_request) {
            std::lock_guard guard(bus->lock);
            // An unrelated event comes first, so the wait has to pass over it and go on. The
            // confirmation itself arrives with bit 24 set and must still be recognised.
            bus->events.push({0x12345678, {}});
            bus->events.push({0x01000000 | korrel_daylight::link_confirmation, {}});
        }
        return answer(i, m);
    };
    // The results told apart here are 1 for confirmed, 2 for given up and 0 for nothing sent.
    EXPECT_EQ(DALIDaylightDeviceIO::run_link_request(*device, *bus, 9, quick), 1);
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames().front(), (korrel_wire{5, 0x07, korrel_daylight::link_request, 9}));
    EXPECT_TRUE(bus->wire.front().flags & bus_send_flags::send_twice);

    // A silent bus: given up after the empty polls; a confirmation left
    // from before the request does not count.
    bus->fault = answer;
    {
        std::lock_guard guard(bus->lock);
        bus->events.push({korrel_daylight::link_confirmation, {}});
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DALIDaylightDeviceIO::run_link_request(*device, *bus, 9, quick), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A busy bus without the confirmation: given up at the limit.
    std::atomic<bool> stop{false};
    // Feeds events faster than the request polls, so that the count of empty polls does not end
    // the wait and the 80 ms limit has to. The queue is shared with the polling thread, hence the
    // lock around each push.
    std::thread traffic([&] {
        while (!stop) {
            {
                std::lock_guard guard(bus->lock);
                bus->events.push({0x00FF00, {}});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const daylight_link_timing busy{std::chrono::milliseconds(1), 15, std::chrono::milliseconds(80)};
    EXPECT_EQ(DALIDaylightDeviceIO::run_link_request(*device, *bus, 9, busy), 2);
    // The thread uses stop and the bus of this test by reference, so it has to be stopped and
    // joined before either goes away.
    stop = true;
    traffic.join();

    // No short address: no frame.
    bus->wire.clear();
    device->short_address = 255;
    EXPECT_EQ(DALIDaylightDeviceIO::run_link_request(*device, *bus, 9, quick), 0);
    EXPECT_TRUE(bus->wire.empty());
}
