#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/user_messages.h"
#include "configurator/model/dali_network.h"
#include "configurator/bus/tests/fake_library.h"
#include "configurator/bus/tests/session_test.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

namespace {

const fs::path fake_folder = platform::executable_folder() / "fake_ostrevan";

// A private settings tree naming the stand-in library's folder, and the
// stand-in's state reset for every test.
class FakeLibrary : public session_test {
protected:
    FakeLibrary() : session_test("bus_binding") {}

    void SetUp() override
    {
        session_test::SetUp();
        set_library_folder(fake_folder.string());
        handle_ = dlopen((fake_folder / CDALIdll::library_name).c_str(), RTLD_NOW);
        // A failure here skips the test's body but not TearDown, which therefore checks handle_
        // before closing it.
        ASSERT_NE(handle_, nullptr) << dlerror();
        state = reinterpret_cast<fake_library_state* (*)()>(dlsym(handle_, "fake_state"))();
        *state = fake_library_state{};
    }
    void TearDown() override
    {
        if (handle_) dlclose(handle_);
        session_test::TearDown();
    }

    // Makes the server list a port whose feature 1 answer is the address as zero-terminated text,
    // which is what an open compares to find a gateway already there.
    void server_has_gateway(uint32_t port, const std::string& address)
    {
        state->ports.push_back(port);
        state->feature1[port].assign(address.begin(), address.end());
        state->feature1[port].push_back(0);
    }

    void* handle_ = nullptr;
    fake_library_state* state = nullptr;
};

}  // namespace

TEST_F(FakeLibrary, AGatewayTheServerHasIsAdoptedWithTheInterfaceWindow)
{
    server_has_gateway(0x2000000, "10.0.0.5");
    server_has_gateway(0x2000002, "10.0.0.7");
    Braxmoor bus;
    EXPECT_EQ(bus.open_named(L"10.0.0.7", true), 16);
    EXPECT_EQ(bus.port_id(), 0x2000002);
    EXPECT_NE(bus.window(), 0u);
    EXPECT_EQ(state->last_open_port, 0x2000002u);
    EXPECT_EQ(static_cast<uint32_t>(state->last_open_window), bus.window());
    EXPECT_EQ(state->ports.size(), 2u);  // no second port for the same gateway
    EXPECT_EQ(state->handles.size(), 1u);  // the probes are closed again
}

// Ids 0x2000000 and 0x2000002 are taken by other addresses, so the gap at 0x2000001 is used rather
// than the next id after the last.
TEST_F(FakeLibrary, ANewGatewayGetsTheLowestFreeIdOfItsBlock)
{
    server_has_gateway(0x2000000, "10.0.0.5");
    server_has_gateway(0x2000002, "10.0.0.7");
    CDALIdll binding;
    EXPECT_EQ(binding.open_tcp_gateway("10.0.0.9", 0), 16);
    EXPECT_EQ(binding.port_id(), 0x2000001);
    // After a four-byte head, the set-up holds the address bytes in the order they are written:
    // 10, 0, 0, 9.
    EXPECT_EQ(std::vector<uint8_t>(state->last_setup.begin(), state->last_setup.begin() + 12),
              (std::vector<uint8_t>{16, 0, 0x80, 0, 10, 0, 0, 9, 0, 0, 0, 0}));
    // 300 does not fit an address byte, so the text is refused as a bad argument.
    EXPECT_EQ(binding.open_tcp_gateway("10.0.0.300", 0), -1);

    // A full block gives no id beyond it.
    state->ports.clear();
    // The loop ends with 0x2000FFE, so 0x2000FFF is not among the server's ports; the -1 below
    // shows that this id is not handed out either.
    for (uint32_t id = 0x2000000; id < 0x2000FFF; ++id) state->ports.push_back(id);
    CDALIdll full;
    EXPECT_EQ(full.open_tcp_gateway("10.0.0.10", 0), -1);
}

TEST_F(FakeLibrary, AReopenedPortKeepsTheInterfaceWindow)
{
    Braxmoor bus;
    ASSERT_TRUE(bus.create_message_window());
    // With false as second argument the address is only stored: the result is 0 and no port is
    // opened until the first send needs one.
    EXPECT_EQ(bus.open_named(L"10.0.0.9", false), 0);
    EXPECT_EQ(state->opens, 0);
    EXPECT_EQ(bus.send_bus_data(951, 0xFF00, 0, 0, 0, 0), -1);
    EXPECT_EQ(bus.port_id(), 0x2000000);
    EXPECT_EQ(static_cast<uint32_t>(state->last_open_window), bus.window());

    // The server lost the port; the next send opens it again, adopting the
    // server's port with the window.
    bus.forget_port();
    // Gives the server's port the address text by which the reopen recognises it, so the binding
    // comes back to the same id instead of taking another.
    state->feature1[0x2000000] = {'1', '0', '.', '0', '.', '0', '.', '9', 0};
    EXPECT_EQ(bus.send_bus_data(951, 0xFF00, 0, 0, 0, 0), -1);
    EXPECT_EQ(bus.port_id(), 0x2000000);
    EXPECT_EQ(static_cast<uint32_t>(state->last_open_window), bus.window());
    EXPECT_EQ(state->sends, 2);
}

TEST_F(FakeLibrary, VersionGatesAndFeatureBlockLayouts)
{
    struct row {
        int library, server, open_result;
        uint32_t get_block;
    };
    // Library and server must both be at least 370 for open_url: 369 on either side gives -100,
    // while 370 on both opens. The size of the feature block follows the library's version, and
    // the request is made even where the open was refused.
    const row rows[] = {{369, 472, -100, 266}, {421, 369, -100, 4096}, {360, 472, -100, 268}, {370, 370, 18, 266}};
    for (const row& r : rows) {
        state->library_version = r.library;
        state->server_version = r.server;
        CDALIdll binding;
        EXPECT_EQ(binding.open_url("ws://127.0.0.1:9/", 0), r.open_result) << r.library << "/" << r.server;
        feature_request request;
        request.feature = 1;
        binding.get_device_features(request, 5);
        EXPECT_EQ(state->last_feature_block_size, r.get_block) << r.library;
    }
}

TEST_F(FakeLibrary, VersionGateRefusalsAreShownInAnErrorBox)
{
    std::vector<std::pair<std::wstring, unsigned>> shown;
    message_box_hooks().show = [&](const std::wstring& text, unsigned icon) { shown.emplace_back(text, icon); };
    struct row {
        int library, server;
        std::function<int(CDALIdll&)> open;
        std::wstring text;
    };
    // Each row puts one side just below what its open needs, such as 369 against 370 or 399
    // against 400. The text names the side that is too old and writes the needed number with dots,
    // so 361 reads 3.6.1.
    const row rows[] = {
        {369, 472, [](CDALIdll& b) { return b.open_url("ws://127.0.0.1:9/", 0); },
         L"Bus Access Library version 3.7.0 is required."},
        {421, 369, [](CDALIdll& b) { return b.open_url("ws://127.0.0.1:9/", 0); }, L"Braxmoor version 3.7.0 is required."},
        {360, 472, [](CDALIdll& b) { return b.open_host_3("plc", "a", "b", 0); },
         L"Bus Access Library version 3.6.1 is required."},
        {359, 472, [](CDALIdll& b) { return b.open_host("opc.example", 4840, 0); },
         L"Bus Access Library version 3.6.0 is required."},
        {421, 399, [](CDALIdll& b) { return b.open_cloud("device-1", 0); }, L"Braxmoor version 4.0.0 is required."},
    };
    for (const row& r : rows) {
        state->library_version = r.library;
        state->server_version = r.server;
        shown.clear();
        CDALIdll binding;
        EXPECT_EQ(r.open(binding), -100);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, r.text);
        EXPECT_EQ(shown[0].second, message_box_icon::error);
        // The refusal comes before the library is asked to open anything.
        EXPECT_EQ(state->opens, 0);
    }
    // An open that passes its gate shows nothing.
    state->library_version = state->server_version = 472;
    shown.clear();
    CDALIdll binding;
    EXPECT_EQ(binding.open_url("ws://127.0.0.1:9/", 0), 18);
    EXPECT_TRUE(shown.empty());
    // The hook refers to the local vector above, so it must not stay installed after the test.
    message_box_hooks() = {};
}

namespace {

// A bus-server interface on an open port with a clock the test moves.
struct clocked_bus {
    explicit clocked_bus(fake_library_state& state)
    {
        // Both hooks capture this, so the object must stay where it was built. A wait is only
        // recorded: it neither sleeps nor moves the clock, and the tests' sums rely on that.
        bus.now = [this] { return time; };
        bus.wait = [this](std::chrono::microseconds us) { waits.push_back(us.count()); };
        EXPECT_EQ(bus.open_port(1, 14), 14);
        // Drops whatever opening the port may have sent, so that sent_data holds the test's own
        // frames and what the bus adds to them.
        state.sent_data.clear();
    }
    int send(uint32_t frame, int flags = 0) { return bus.send_bus_data(951, frame, flags, 0, 0, 0); }

    Braxmoor bus;
    std::chrono::steady_clock::time_point time{std::chrono::hours(1)};
    std::vector<int64_t> waits;
};

}  // namespace

// No timer is involved: the repeat goes out ahead of the next frame once enough time has passed.
// 14 minutes are enough and 12 are not, counted from the last INITIALISE sent, whether by the test
// or as a repeat.
TEST_F(FakeLibrary, InitialiseIsRepeatedWhileTheExtensionIsOn)
{
    using std::chrono::minutes;
    clocked_bus c(*state);
    c.bus.set_initialise_extension(true);
    c.send(0xA5FF, 0x20000);
    c.time += minutes(14);
    c.send(0xFF00);
    c.time += minutes(12);
    c.send(0xFF01);  // 12 minutes after the repeat: not yet
    c.time += minutes(2);
    c.send(0xFF02);
    c.send(0xA100);  // TERMINATE ends the repeats
    c.time += minutes(30);
    c.send(0xFF03);
    // With the extension off, the INITIALISE sent next is not repeated, even after 30 minutes.
    c.bus.set_initialise_extension(false);
    c.send(0xA5FF, 0x20000);
    c.time += minutes(30);
    c.send(0xFF04);
    EXPECT_EQ(state->sent_data,
              (std::vector<uint32_t>{0xA5FF, 0xA5FF, 0xFF00, 0xFF01, 0xA5FF, 0xFF02, 0xA100, 0xFF03, 0xA5FF, 0xFF04}));
}

// Bus time used is weighed against the time since the window opened, and a send waits when the
// share is above two thirds. The wait is just long enough to bring the share back to two thirds,
// which is why the sums multiply by 1.5.
TEST_F(FakeLibrary, TheThrottleWaitsWhenTheBusIsTooBusy)
{
    using std::chrono::milliseconds;
    clocked_bus c(*state);
    state->send_result = -1;
    c.send(0xFF00);              // opens the window: 14161 us of bus time
    c.time += milliseconds(10);  // 14161 / 10000 is above two thirds
    c.send(0xFF00);
    ASSERT_EQ(c.waits.size(), 1u);
    EXPECT_EQ(c.waits[0], 11241);  // 14161 * 1.5 - 10000, truncated
    // The clock did not move during the recorded wait, so 110000 us have passed since the first
    // send, against two frames of 14161 us. That share of about 0.26 is low enough to start
    // afresh.
    c.time += milliseconds(100);   // 28322 / 110000: a new window
    c.send(0xFF00);
    EXPECT_EQ(c.waits.size(), 1u);
    state->send_result = 0x12;  // an answer adds its backward frame
    c.time += milliseconds(100);
    c.send(0xFF00);
    c.time += milliseconds(30);  // a new window at the answered send: (14161 + 7497) / 30000
    c.send(0xFF00);
    ASSERT_EQ(c.waits.size(), 2u);
    // This gives 2487. The frame alone would be 14161 / 30000, about 0.47, and no wait; only the
    // answer's 7497 us lift the share to 0.72.
    EXPECT_EQ(c.waits[1], 21658 * 3 / 2 - 30000);
}

TEST_F(FakeLibrary, CredentialsAreAskedAgainUntilTheOpenSucceedsOrIsCancelled)
{
    state->open_results = {-8, -10};
    std::vector<bool> asked;
    CDALIdll binding;
    binding.credentials_prompt = [&](bool retry, std::string& user, std::string& password) {
        asked.push_back(retry);
        user = "operator";
        password = "secret";
        return true;
    };
    EXPECT_EQ(binding.open_host("plc.local", 4840, 0), 17);
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    EXPECT_EQ(binding.port_id(), 0x1001000);
    // The length is given because the text contains zero bytes. 0xE8 0x12 is port 4840 (0x12E8),
    // low byte first; host, user and password follow, separated by zeros, and the 31 bytes end
    // with the password's last letter.
    const std::string expected("\x11\x00\x80\x00\xE8\x12plc.local\0operator\0secret\0", 31);
    EXPECT_EQ(std::string(state->last_setup.begin(), state->last_setup.begin() + 31), expected);

    state->open_results = {-8};
    CDALIdll cancelled;
    int prompts = 0;
    // Counts the call and returns false, which stands for the user cancelling; the open then
    // returns the server's -8 without another try.
    cancelled.credentials_prompt = [&](bool, std::string&, std::string&) { return ++prompts, false; };
    EXPECT_EQ(cancelled.open_host("plc.local", 4841, 0), -8);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(cancelled.port_id(), 0);
}

// A binding made without a prompt of its own (the repository's, the
// document's) logs in through the prompt the user interface installed; its
// own prompt, when it has one, comes first.
TEST_F(FakeLibrary, BindingsWithoutAPromptAskTheInstalledLogIn)
{
    std::vector<bool> asked;
    interface_login_hooks().ask_credentials = [&](bool retry, std::string& user, std::string& password) {
        asked.push_back(retry);
        user = "operator";
        password = "secret";
        return true;
    };
    state->open_results = {-8};
    CDALIdll binding;
    EXPECT_EQ(binding.open_host("plc.local", 4840, 0), 17);
    EXPECT_EQ(asked, (std::vector<bool>{false}));
    const std::string expected("\x11\x00\x80\x00\xE8\x12plc.local\0operator\0secret\0", 31);
    EXPECT_EQ(std::string(state->last_setup.begin(), state->last_setup.begin() + 31), expected);

    state->open_results = {-10};
    CDALIdll own;
    int own_prompts = 0;
    // Cancelling the binding's own prompt is final: the installed log-in is not asked as a second
    // chance, so asked keeps its one entry.
    own.credentials_prompt = [&](bool, std::string&, std::string&) { return ++own_prompts, false; };
    EXPECT_EQ(own.open_host("plc.local", 4841, 0), -10);
    EXPECT_EQ(own_prompts, 1);
    EXPECT_EQ(asked.size(), 1u);

    // Removes the hook, which refers to the local vector, and leaves the last binding with no
    // prompt at all.
    interface_login_hooks() = {};
    state->open_results = {-8};
    CDALIdll unattended;
    EXPECT_EQ(unattended.open_host("plc.local", 4842, 0), -8) << "no log-in without a prompt";
}

TEST_F(FakeLibrary, CloudTokenErrorsOpenNothingAndAStoredTokenIsReused)
{
    CDALIdll binding;
    // The token cannot be fetched yet, and the fetch's own error comes back before any open is
    // tried.
    EXPECT_EQ(binding.open_cloud("device-1", 0), 241);
    EXPECT_EQ(state->opens, 0);
    state->token_result = 0;
    state->token = "tok123";
    EXPECT_EQ(binding.open_cloud("device-1", 0), 21);
    EXPECT_EQ(std::string(state->last_setup.begin() + 4, state->last_setup.begin() + 20),
              std::string("device-1\0tok123\0", 16));
    binding.forget_port();
    // With the server's list empty there is nothing to adopt, so the send has to open a port again
    // from the stored set-up.
    state->ports.clear();
    EXPECT_EQ(binding.send_bus_data(951, 0xFF00, 0, 0, 0, 0), -1);  // reopened with the kept token
    // One failed and one successful fetch; the reopen added none.
    EXPECT_EQ(state->token_fetches, 2);
    EXPECT_EQ(binding.port_id(), 0x4000000);
}

TEST_F(FakeLibrary, AFetchedCloudTokenIsKeptOnlyOnceThePortOpens)
{
    state->library_version = state->server_version = 472;
    state->token_result = 0;
    state->token = "tok-first";
    state->open_results.push_back(-5);  // the device refuses the connection
    CDALIdll binding;
    EXPECT_EQ(binding.open_cloud("device-1", 0), -5);
    EXPECT_EQ(state->token_fetches, 1);
    // Nothing was kept: the next open fetches a token again and uses it.
    state->token = "tok-second";
    EXPECT_EQ(binding.open_cloud("device-1", 0), 21);
    EXPECT_EQ(state->token_fetches, 2);
    // The four-byte head is skipped; the device id takes 9 bytes and the token 11, each with its
    // zero, which makes 20.
    EXPECT_EQ(std::string(state->last_setup.begin() + 4, state->last_setup.begin() + 24),
              std::string("device-1\0tok-second\0", 20));
    // Kept now: a later open does not fetch.
    binding.close_port();
    state->ports.clear();
    EXPECT_EQ(binding.open_cloud("device-1", 0), 21);
    EXPECT_EQ(state->token_fetches, 2);
    // The copy of a binding carries only a token that opened a port.
    CDALIdll copy;
    copy.copy_setup(binding);
    EXPECT_EQ(copy.cloud_device_id(), "device-1");
}

TEST_F(FakeLibrary, CapabilitiesFollowTheInterfaceAndAreAskedOnce)
{
    struct row {
        std::vector<uint8_t> high, low;  // answers to the two version requests
        bool dali32;
    };
    // 32-bit support turns on the first answer here: 0x02, 0x00 is not enough even with 0x05 in
    // the second, while 0x02, 0x01 is enough with zeros there.
    const row rows[] = {
        {{1, 0, 0, 0x02, 0x00, 0}, {1, 0x00, 0x05, 0, 0, 0}, false},
        {{1, 0, 0, 0x02, 0x01, 0}, {1, 0x00, 0x00, 0, 0, 0}, true},
        {{1, 0, 0}, {}, false},  // a short answer counts as not supported
    };
    for (const row& r : rows) {
        state->open_type = 11;
        state->generic_requests = 0;
        state->generic_answers = {r.high, r.low};
        Braxmoor bus;
        // The type asked for is 1, but the open returns the 11 that the server reports. For this
        // port the serial number is the id less 1280, so 1285 gives 5.
        ASSERT_EQ(bus.open_port(1280 + 5, 1), 11);
        EXPECT_EQ(bus.usb_serial(), 5);
        EXPECT_TRUE(bus.supports_dali24());
        EXPECT_EQ(bus.supports_dali32(), r.dali32);
        const int asked = state->generic_requests;
        EXPECT_EQ(bus.supports_dali32(), r.dali32);
        // The second question is answered from what the bus remembered, without a new request to
        // the interface.
        EXPECT_EQ(state->generic_requests, asked);
    }
    // A serial interface with extended firmware tells its 24-bit support.
    state->open_type = 9;
    state->generic_answers = {{0x6F, 1, 0x01, 0x02, 0}, {0x6F, 2, 0, 0x03, 0}};
    Braxmoor serial;
    ASSERT_EQ(serial.open_port(3, 1), 9);
    EXPECT_TRUE(serial.supports_dali24());
    // The value is put together from both answers: 0x01 and 0x02 from the first, 0x03 from the
    // second.
    EXPECT_EQ(serial.get_dali24_capability(), 0x010203);
    EXPECT_FALSE(serial.supports_dali32());
    EXPECT_TRUE(serial.is_standard_interface_type());
}

TEST_F(FakeLibrary, ANetworkOnTheServerTakesItsPortTypeAndName)
{
    install_bus_services();
    struct row {
        int port;
        int type;
        const wchar_t* name;
    };
    // The port's number goes into the name as a COM number or, for the USB port, as the serial
    // number left after taking off 1280. The last row gets the general name.
    const std::vector<row> rows{
        {3, 8, L"fake - COM 3"},
        {1280 + 42, 11, L"fake - S/N 42"},
        {5, 20, L"fake - COM 5"},
        {0x1000001, 15, L"Unknown DALI Bus"},
    };
    for (const row& r : rows) {
        state->open_type = r.type;
        auto bus = std::make_shared<Braxmoor>();
        ASSERT_GT(bus->open_port(r.port, r.type), 0) << r.port;
        // The network is built from the bus afterwards, so the identity has to be cached before.
        bus->cache_interface_identity();
        auto network = std::make_shared<CDALINetwork>(bus);
        EXPECT_EQ(network->port_id, r.port);
        EXPECT_EQ(network->interface_type, r.type);  // kept over the defaults
        EXPECT_EQ(network->get_node_kind(), node_kind::bus_network);
        EXPECT_EQ(network->name, r.name);
    }

    // Two networks on USB interfaces are the same bus when the serials match.
    state->open_type = 11;
    auto first = std::make_shared<Braxmoor>(), second = std::make_shared<Braxmoor>(), other = std::make_shared<Braxmoor>();
    first->open_port(1280 + 7, 11);
    second->open_port(1280 + 7, 11);
    other->open_port(1280 + 8, 11);
    for (auto* b : {&first, &second, &other}) (*b)->cache_interface_identity();
    const auto a = std::make_shared<CDALINetwork>(first);
    EXPECT_TRUE(a->uses_same_interface(std::make_shared<CDALINetwork>(second)));
    EXPECT_FALSE(a->uses_same_interface(std::make_shared<CDALINetwork>(other)));
}

TEST_F(FakeLibrary, FramingErrorsAreRecordedPerAddressUntilCleared)
{
    Braxmoor bus;
    ASSERT_TRUE(bus.create_message_window());
    EXPECT_EQ(bus.open_named(L"10.0.0.9", false), 0);
    state->send_result = -3;
    // Two answers at once to QUERY STATUS of A1, twice, and of A2; a 24-bit
    // query of control device 7.
    EXPECT_EQ(bus.send_bus_data(951, 0x0390, 0, 0, 0, 0), -3);
    EXPECT_EQ(bus.send_bus_data(951, 0x0390, 0, 0, 0, 0), -3);
    EXPECT_EQ(bus.send_bus_data(951, 0x0590, 0, 0, 0, 0), -3);
    EXPECT_EQ(bus.send_bus_data(953, 0x0FFE30, 0, 0, 0, 0), -3);
    EXPECT_EQ(bus.framing_error_count(), 3u);
    // A key is the message type shifted left by 8 plus the frame's first byte: 0x0390 gives 0x03,
    // and the 24-bit 0x0FFE30 gives 0x0F. Four collisions make three entries because the repeated
    // one has the same key.
    EXPECT_EQ(bus.framing_errors(), (std::set<uint32_t>{951u << 8 | 0x03, 951u << 8 | 0x05, 953u << 8 | 0x0F}));
    // An unanswered or answered frame is no conflict.
    state->send_result = -2;
    EXPECT_EQ(bus.send_bus_data(951, 0x0790, 0, 0, 0, 0), -2);
    state->send_result = 12;
    EXPECT_EQ(bus.send_bus_data(951, 0x0990, 0, 0, 0, 0), 12);
    EXPECT_EQ(bus.framing_error_count(), 3u);
    bus.clear_framing_errors();
    EXPECT_EQ(bus.framing_error_count(), 0u);
}
