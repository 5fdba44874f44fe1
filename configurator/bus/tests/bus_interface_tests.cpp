/*
 * Drives the bus interface classes without hardware: event storage, the single I/O token,
 * reassembly of multi-piece events, notices to the application thread, and the tables for port
 * identity, bus time and send results. Most event tests feed raw words into on_dali_data or
 * on_kirt_event, then read the outcome from the bus, the log or the thread's message queue. Tests
 * that expect notices create an application_thread first, because notices go to the thread
 * registered there.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "platform/logging/logger.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"

using namespace std::chrono;

namespace {

// Kind 1 status event with a code.
void status(BaseDALIBusInterface& bus, int32_t code) { bus.on_dali_data(1, code); }

// The thread messages that arrive within `wait`.
std::vector<platform::MSG> thread_messages(milliseconds wait)
{
    std::vector<platform::MSG> out;
    // The whole wait is used even after a message has arrived, so a count of one also shows that
    // no second message followed within that time.
    const auto end = steady_clock::now() + wait;
    while (steady_clock::now() < end) {
        platform::MsgWaitForMessages(20);
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) out.push_back(msg);
    }
    return out;
}

// Registers the running thread as receiver of notices for one scope. The destructor sets the id
// back to 0 even when a failed ASSERT returns early, so later tests do not inherit it.
struct application_thread {
    application_thread()
    {
        platform::MSG msg;
        platform::PeekMessage(&msg);  // creates the queue
        set_application_thread_id(platform::GetCurrentThreadId());
    }
    ~application_thread() { set_application_thread_id(0); }
};

}  // namespace

TEST(EventRing, OverwritesTheOldestAndRestartsAfterClear)
{
    fixed_ring<int> ring(50000);
    EXPECT_EQ(ring.head(), 1u);
    // One push more than the capacity: value 1 is dropped, index 0 then holds 2 as the oldest
    // value and index 49999 holds 50001 as the newest.
    for (int i = 1; i <= 50001; ++i) ring.push(i);
    EXPECT_EQ(ring.size(), 50000u);
    EXPECT_EQ(ring[0], 2);
    EXPECT_EQ(ring[49999], 50001);
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    ring.push(7);
    EXPECT_EQ(ring.tail(), 1u);
    EXPECT_EQ(ring[0], 7);
}

TEST(IoToken, OneHolderAtATime)
{
    DALISimBus bus;
    EXPECT_TRUE(bus.set_io_operation(true, "Read memory banks"));
    EXPECT_FALSE(bus.set_io_operation(true, "Addressing"));
    EXPECT_TRUE(bus.is_io_operation_active());
    EXPECT_EQ(bus.get_io_operation(), "Read memory banks");
    EXPECT_TRUE(bus.set_io_operation(false, ""));
    EXPECT_TRUE(bus.set_io_operation(false, ""));
    EXPECT_TRUE(bus.set_io_operation(true, "Addressing"));
}

// In the first word, the second-lowest byte is the sequence and the lowest the piece number. The
// second word is read from its lowest byte up: piece 0 holds the length and three data bytes,
// later pieces hold four. So 0x03020106 gives length 6 and bytes 1, 2, 3, and 0x00060504 adds 4,
// 5, 6; its top byte lies beyond the length.
TEST(KirtEvents, ReassembledFromPiecesOfTheirSequence)
{
    DALISimBus bus;
    // Length 6, bytes 1..6; sequence 5.
    bus.on_kirt_event(0x0500, 0x03020106);
    bus.on_kirt_event(0x0701, 0x0A0B0C0D);  // stale sequence: dropped
    bus.on_kirt_event(0x0501, 0x00060504);
    // A new event discards a half-received one.
    bus.on_kirt_event(0x0600, 0x33221108);
    bus.on_kirt_event(0x0700, 0x00000000);  // length 0: an empty event
    // Length 255 completes too.
    bus.on_kirt_event(0x0800, 0x000000FF);
    // Piece 0 brings 3 bytes and pieces 1 to 63 bring 4 each: 3 + 252 = 255, so the last piece is
    // used in full.
    for (int i = 1; i < 64; ++i) bus.on_kirt_event(0x0800 | i, 0x01010101);
    const auto events = bus.get_kirt_events(nullptr, true);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(events[1].bytes.empty());
    EXPECT_EQ(events[2].bytes.size(), 255u);
    EXPECT_TRUE(bus.get_kirt_events(nullptr, false).empty());
}

TEST(StatusEvents, ABurstGivesOneSettledRefresh)
{
    application_thread app;
    DALISimBus bus;
    const auto t0 = steady_clock::now();
    status(bus, -3);
    std::this_thread::sleep_for(milliseconds(50));
    status(bus, -11);
    std::this_thread::sleep_for(milliseconds(50));
    status(bus, -3);
    status(bus, -5);
    bus.on_dali_data(32, 0);  // a simulated bus is never lost
    std::vector<platform::MSG> got;
    for (const auto& m : thread_messages(milliseconds(700)))
        if (m.message == bus_state_message) got.push_back(m);
    // Code -5 is passed on at once under its own value, while -3 and -11 produce no message of
    // their own; the burst ends in one refresh, 199.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(static_cast<int64_t>(got[0].wParam), -5);
    EXPECT_EQ(got[1].wParam, 199u);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(220));
    std::lock_guard guard(bus.lock);
    ASSERT_EQ(bus.events.size(), 4u);  // every status event is stored, the loss is not
    // The kind sits in the top byte above the low 24 bits of the code: -3 is 0xFFFFFFFD, which
    // with kind 1 becomes 0x01FFFFFD.
    EXPECT_EQ(bus.events[0].event_word, 0x01FFFFFDu);
}

// What the log says of each reported frame result: a gear's answer byte is an
// answer, "sent" and "no answer" are plain results, and only the line's and
// the interface's failures are errors, named as the bus result codes are.
TEST(StatusEvents, TheLogTellsAnswersFromErrors)
{
    namespace fs = std::filesystem;
    const fs::path log = fs::temp_directory_path() / ("status_log_" + std::to_string(getpid()) + ".log");
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_info));
    DALISimBus bus;
    struct reported {
        int32_t code;
        const char* line;
    };
    const reported cases[] = {
        {255, "answer: 255\n"},
        {0, "answer: 0\n"},
        {-1, "result: -1 (OK)\n"},
        {-2, "result: -2 (No answer)\n"},
        {-3, "error: -3 (Framing error)\n"},
        {-9, "error: -9 (Error line is busy)\n"},
        {-20, "error: -20 (Error not connected)\n"},
    };
    for (const reported& r : cases) status(bus, r.code);
    logging::flush();
    logging::remove_log_files();
    std::stringstream all;
    all << std::ifstream(log).rdbuf();
    const std::string text = all.str();
    for (const reported& r : cases) EXPECT_NE(text.find(r.line), std::string::npos) << r.line << "\n" << text;
    // The bracket after the code matters: without it, "error: -2" would also match the expected
    // "error: -20 (" line and fail on a correct log.
    for (const char* wrong : {"error: 255", "error: 0\n", "error: -1 (", "error: -2 ("})
        EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << text;
    fs::remove(log);
}

TEST(StatusEvents, ALostServerInterfaceIsBelievedOnlyFromTheBusServer)
{
    namespace fs = std::filesystem;
    application_thread app;
    Braxmoor bus;
    ASSERT_TRUE(bus.create_message_window());
    const fs::path server = platform::executable_folder() / "fake_braxmoor" / "Braxmoor";
    const fs::path impostor = fs::temp_directory_path() / ("impostor_" + std::to_string(getpid()));
    // The copy has the same content as the server, so the two posters differ in the path they run
    // from.
    fs::copy_file(server, impostor, fs::copy_options::overwrite_existing);

    // The notice from the window's own message loop, as the server's post arrives.
    const auto lost_notices = [&](const fs::path& poster) {
        auto pid = platform::spawn_process(poster, {std::to_string(bus.window())});
        EXPECT_TRUE(pid);
        int notices = 0;
        const auto end = steady_clock::now() + milliseconds(500);
        while (steady_clock::now() < end) {
            platform::MsgWaitForMessages(20);
            platform::MSG msg;
            // The post from the other process is addressed to the window and has to be dispatched
            // there. The resulting notice is a thread message without a window, and that is what
            // gets counted.
            while (platform::PeekMessage(&msg)) {
                if (msg.hwnd) platform::DispatchMessage(&msg);
                else if (msg.message == bus_state_message && static_cast<int64_t>(msg.wParam) == -20) ++notices;
            }
        }
        EXPECT_EQ(platform::wait_process(*pid, 10000), 0);
        return notices;
    };
    EXPECT_EQ(lost_notices(impostor), 0);
    EXPECT_EQ(lost_notices(server), 1);
    bus.on_dali_data(32, 0);  // not from a message at all
    EXPECT_TRUE(thread_messages(milliseconds(100)).empty());
    fs::remove(impostor);
}

TEST(ServerInterface, IdentityFromAPortId)
{
    struct row {
        int port_id, type, serial;
    };
    const row rows[] = {{1, 8, -1},           {255, 8, -1},         {256, -1, 77},        {1280 + 42, 11, 42},
                        {0xFFFFFF, 11, 0xFFFFFF - 1280},            {0x1000000, 15, -1}, {0x1000FFF, 15, -1},
                        {0x1001000, 17, -1},  {0x2000000, 16, -1},  {0x2000001, -1, 77}, {0x3000FFF, 18, -1},
                        {0x4000000, 21, -1},  {0x5000000, -1, 77}};
    // Each row starts from serial 77. An id without a type, such as 256, gives type -1 and keeps
    // that serial. Type 11 ids carry the serial themselves: 1322 - 1280 = 42. The other mapped ids
    // reset it to -1.
    for (const row& r : rows) {
        Braxmoor bus;
        bus.set_cached_identity(1, 0, 77);
        bus.set_cached_identity_from_port(r.port_id);
        EXPECT_EQ(bus.cached_port_id(), r.port_id);
        EXPECT_EQ(bus.cached_interface_type(), r.type) << std::hex << r.port_id;
        EXPECT_EQ(bus.cached_serial(), r.serial) << std::hex << r.port_id;
    }
}

TEST(ServerInterface, EstimatedBusTimeOfOneSend)
{
    struct row {
        int type, flags;
        uint32_t us;
    };
    // Many rows are multiples of 14161: 28322 is two and 42483 is three. Flag 0x400 takes one such
    // share off type 32, and 0x200 takes one off type 42.
    const row rows[] = {
        {950, 0, 7497},          {952, 0x20000, 43316},   {952, 0x10000, 35819}, {953, 0, 20825},
        {956, 0x20000, 54978},   {951, 0, 14161},         {951, 0x20000, 28322}, {951, 0x50000, 42483},
        {32, 0, 28322},          {32, 0x400, 14161},      {42, 0, 42483},        {42, 0x200, 28322},
        {5, 0, 14161},           {5, 0x10000, 28322},     {1000, 0x20000, 28322},
    };
    for (const row& r : rows)
        EXPECT_EQ(Braxmoor::estimated_bus_time(r.type, r.flags), r.us) << r.type << " " << std::hex << r.flags;
}

TEST(SendResult, SentWithoutAnswerIsSuccessOnlyWhenNoneIsExpected)
{
    struct row {
        int result;
        bool answer_required, ok;
    };
    // Zero is a valid answer byte, so it must pass where an answer is required. Results -1 and -2
    // pass or fail depending on that requirement.
    const row rows[] = {{0, true, true},   {0xFF, true, true}, {-1, false, true}, {-2, false, true},
                        {-1, true, false}, {-2, true, false},  {-3, false, false}, {-4, false, false},
                        {-10, false, false}, {-20, false, false}};
    for (const row& r : rows) EXPECT_EQ(send_succeeded(r.result, r.answer_required), r.ok) << r.result;
}

TEST(KirtEvents, StateEventsAskForARefresh)
{
    application_thread app;
    DALISimBus bus;
    // Length 5; byte 3 is 0xBE (top bits 10, low six bits 62): a refresh at once.
    bus.on_kirt_event(0x0100, 0x00000005);
    bus.on_kirt_event(0x0101, 0x000000BE);
    auto got = thread_messages(milliseconds(60));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 199u);
    // Byte 3 0xC6 and byte 4 0xFE: one refresh after the burst settles.
    for (int i = 0; i < 3; ++i) {
        // Piece 1 starts at byte 3, so 0x0000FEC6 puts 0xC6 into byte 3 and 0xFE into byte 4. Each
        // round is stored as an event of its own.
        bus.on_kirt_event(0x0200, 0x00000005);
        bus.on_kirt_event(0x0201, 0x0000FEC6);
    }
    got = thread_messages(milliseconds(600));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 199u);
    EXPECT_EQ(bus.get_kirt_events([](const byte_buffer& e) { return e.bytes[3] == 0xC6; }, false).size(), 3u);
}
