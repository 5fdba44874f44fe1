// The IoT gateway's network I/O against a gateway played by python3's
// http.server on 127.0.0.1 (with ssl for the cloud relay): the answers it
// gives are scripted per request, the requests it saw are recorded.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/tests/ulvo_gateway_script.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/model/dali_network.h"
#include "platform/archive/archive.h"
#include "platform/logging/logger.h"
#include "platform/system/process.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono;

namespace {

const char* gateway_script = ulvo_gateway_script;

// Looks in three fixed folders and not in PATH; the first hit wins. An empty path means not found,
// which SetUp turns into a failure.
fs::path find_program(const char* name)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
    return {};
}

// Needs more than 32 bits, so both halves of the network's ident count: the high half is 0x123,
// the low half 0x45678ABC.
constexpr uint64_t gateway_serial = 0x0000012345678ABCull;
// The cloud test looks for exactly this text in the request header, where it must be, and in the
// log, where it must not.
const std::string secret_token = "tok-7f3a9c55e1d24b8f";

// Plays the gateway in a child process that shares files with the test. answer() writes the
// scripted replies to a file that the script loads anew for each request, so they can change while
// the server runs; the script appends what it receives to record.jsonl, which requests() reads
// back. The hooks return the present values of endpoint and token, so a test steers the I/O by
// setting these two members.
class UlvoGateway : public ::testing::Test {
protected:
    // Prepares the folder, script, log and network but starts no server. Tests do that themselves,
    // since some need plain HTTP and one needs TLS.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("ulvo_io_" + std::to_string(getpid()));
        // A folder left by an earlier process with the same id would bring its old record and port
        // files along.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        python_ = find_program("python3");
        openssl_ = find_program("openssl");
        // The peers must be there: a missing one fails the test, never skips it.
        ASSERT_FALSE(python_.empty()) << "python3 is needed (package python3)";
        ASSERT_FALSE(openssl_.empty()) << "openssl is needed (package openssl)";
        std::ofstream(dir_ / "gateway.py") << gateway_script;
        // The default reply for the serial check at the start of a run. It agrees with the ident
        // set below; a test replaces it to make the check fail.
        answer("GET /info", 200, json{{"device", {{"serial", gateway_serial}}}}.dump());
        log_file_ = dir_ / "presdan.log";
        // Full verbosity, because tests search this file for messages that must be there and for
        // tokens that must not.
        ASSERT_TRUE(logging::add_log_file(log_file_, false, logging::verbosity_max));

        // The serial is split into two 32-bit halves, and ident_read marks them as known, so the
        // serial in the gateway's answer has something to be compared with.
        network->ident_low = static_cast<uint32_t>(gateway_serial);
        network->ident_high = static_cast<uint32_t>(gateway_serial >> 32);
        network->ident_read = true;
        network->settings = std::make_shared<Ulvo_device_Settings>();
        network->settings_backup = std::make_shared<Ulvo_device_Settings>();
        ulvo_network_hooks().endpoint = [this](const CDALINetwork&) { return endpoint; };
        ulvo_network_hooks().cloud_token = [this](const CDALINetwork&) { return token; };
    }
    void TearDown() override
    {
        // The log file lies in dir_, so it is let go before the folder is removed.
        logging::remove_log_files();
        // The hooks hold a pointer to this fixture. Left in place, they would use a destroyed
        // object when the next caller runs them.
        ulvo_network_hooks() = {};
        for (pid_t p : servers_) {
            // The server is ended and waited for before the folder goes, so it does not add to the
            // record while the files are being removed.
            kill(p, SIGTERM);
            platform::wait_process(p, 5000);
        }
        fs::remove_all(dir_);
    }

    // Sets the reply for one request, given as method, space and path without a query string.
    // Replies to other requests stay as they are, and a request without an entry gets a 404 from
    // the script. The size counts only in the "fill" mode.
    void answer(const std::string& request, int status, const std::string& body, const std::string& mode = "length",
                size_t size = 0)
    {
        answers_[request] = {{"status", status}, {"body", body}, {"mode", mode}, {"size", size}};
        // Written under another name and then renamed, which replaces the old file in one step, so
        // the server cannot load half a file. The unnamed stream closes at the end of this
        // statement, before the rename.
        std::ofstream(dir_ / "answers.json.tmp") << answers_.dump();
        fs::rename(dir_ / "answers.json.tmp", dir_ / "answers.json");
    }

    // Starts the gateway (with TLS when given a certificate); its port.
    int start_gateway(const std::pair<fs::path, fs::path>& certificate = {})
    {
        // Numbered by the servers already started, so a second server's port is not read from the
        // first one's file.
        const fs::path port_file = dir_ / ("port_" + std::to_string(servers_.size()));
        std::vector<std::string> args{(dir_ / "gateway.py").string(), (dir_ / "answers.json").string(),
                                      (dir_ / "record.jsonl").string(), port_file.string()};
        // The script turns to TLS when these two further arguments, certificate and key, are
        // there.
        if (!certificate.first.empty()) {
            args.push_back(certificate.first.string());
            args.push_back(certificate.second.string());
        }
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        auto pid = platform::spawn_process(python_, args, quiet);
        // Port 0 stands for failure. It is also the result when the port file does not appear, as
        // the failed read leaves port at 0.
        if (!pid) return 0;
        // Noted before the wait for the port, so TearDown also ends a server that did not get that
        // far.
        servers_.push_back(*pid);
        // Waits at most 500 times 10 ms, about five seconds. The script renames the port file into
        // place after binding the port and writing the number, so once the file exists it is
        // complete.
        for (int i = 0; i < 500 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(milliseconds(10));
        std::ifstream in(port_file);
        int port = 0;
        in >> port;
        return port;
    }
    void start_local()
    {
        const int port = start_gateway();
        ASSERT_GT(port, 0);
        endpoint = ulvo_endpoint{"127.0.0.1", static_cast<uint16_t>(port)};
    }

    std::pair<fs::path, fs::path> make_certificate(const std::string& stem)
    {
        const fs::path cert = dir_ / (stem + ".pem"), key = dir_ / (stem + ".key");
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        auto pid = platform::spawn_process(openssl_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                      key.string(), "-out", cert.string(), "-days", "1", "-subj",
                                                      "/CN=" + stem, "-addext", "subjectAltName=IP:127.0.0.1"},
                                           quiet);
        EXPECT_TRUE(pid);
        if (pid) EXPECT_EQ(platform::wait_process(*pid, 30000), 0);
        return {cert, key};
    }

    // Reads the whole record again on each call, oldest request first. A missing file gives an
    // empty list, and because the script opens the file by name for each request, a test may
    // delete it to start counting afresh.
    std::vector<json> requests() const
    {
        std::vector<json> out;
        std::ifstream in(dir_ / "record.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }
    std::vector<std::string> request_lines() const
    {
        std::vector<std::string> out;
        for (const json& r : requests()) out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
        return out;
    }
    // Flushes first, since a line still in a buffer would be missed, and a search for text that
    // must be absent could then pass wrongly.
    std::string log_text() const
    {
        logging::flush();
        std::ifstream in(log_file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Ulvo_device_Settings& settings() { return static_cast<Ulvo_device_Settings&>(*network->settings); }
    // The settings the write steps are given in these tests, while a read run fills settings().
    Ulvo_device_Settings& page() { return static_cast<Ulvo_device_Settings&>(*network->settings_backup); }

    fs::path dir_, python_, openssl_, log_file_;
    std::vector<pid_t> servers_;
    json answers_ = json::object();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    ulvo_endpoint endpoint;
    std::string token;
};

// Sends the same GET once per row with another scripted reply each time, and checks the result
// together with the message it leaves in the log.
TEST_F(UlvoGateway, TransportAnswersTable)
{
    start_local();
    ulvo_transport_options quick;
    // Well below the script's silence of 3 seconds, so the client has to give up by itself, and
    // below the 2 seconds allowed to each row.
    quick.timeout_ms = 700;
    ulvo_rest_client client(endpoint, {}, quick);
    ASSERT_TRUE(client.usable());
    struct row {
        const char* what;
        int status;
        std::string body;
        std::string mode;
        size_t size;
        std::optional<json> expected;
        const char* logged;
    };
    // The limit applies to the whole body, quotes included: 4194302 letters and two quotes make
    // 4194304 bytes.
    const std::string big_limit = "\"" + std::string(ulvo_response_limit - 2, 'a') + "\"";
    // A 204 gives an empty object and not nullopt, so success without content stays apart from
    // failure. The short chunked body arrives in pieces of 7 bytes and must be joined before it is
    // parsed. The long chunked one announces no total length, so the limit must hold without a
    // Content-Length to go by.
    const row rows[] = {
        {"200", 200, R"({"a":1})", "length", 0, json{{"a", 1}}, nullptr},
        {"201 Created", 201, R"({"id":7})", "length", 0, json{{"id", 7}}, nullptr},
        {"204 No Content", 204, "", "length", 0, json::object(), "No content received."},
        {"404", 404, "nope", "length", 0, std::nullopt, "Status code: 404"},
        {"chunked 200", 200, R"({"sensors":[1,2,3],"x":"abcdefghijklmnop"})", "chunked", 0,
         json{{"sensors", {1, 2, 3}}, {"x", "abcdefghijklmnop"}}, nullptr},
        {"exactly 4 MiB", 200, "", "fill", ulvo_response_limit, json::parse(big_limit), nullptr},
        {"one byte more", 200, "", "fill", ulvo_response_limit + 1, std::nullopt,
         "HTTP Response too large: 4194305 bytes"},
        {"chunked beyond 4 MiB", 200, std::string(ulvo_response_limit + 10, ' '), "chunked", 0, std::nullopt,
         "HTTP Response too large"},
        {"bad JSON", 200, "{not json", "length", 0, std::nullopt, "Exception parsing JSON answer: "},
        {"silence", 200, "", "silence", 0, std::nullopt, "Exception during GET request"},
    };
    for (const row& r : rows) {
        answer("GET /x", r.status, r.body, r.mode, r.size);
        // The search below starts at this position, so a message left by an earlier row cannot
        // satisfy this one.
        const size_t log_before = log_text().size();
        const auto start = steady_clock::now();
        const std::optional<json> got = client.http_get("x");
        EXPECT_LT(steady_clock::now() - start, seconds(2)) << r.what;
        EXPECT_EQ(got, r.expected) << r.what;
        if (r.logged) EXPECT_NE(log_text().find(r.logged, log_before), std::string::npos) << r.what;
    }
    // Paths always start with one slash; bodies go out compact.
    answer("POST /automations/statusQueries/2", 200, "{}");
    ASSERT_TRUE(client.http_post("/automations/statusQueries/2", ulvo_polling_entry{}));
    const json last = requests().back();
    EXPECT_EQ(last["path"], "/automations/statusQueries/2");
    // The JSON library keeps object keys in alphabetical order, which is why the body can be
    // compared as one text.
    EXPECT_EQ(last["body"], R"({"delayBetweenQueries":3600,"queryActualLevel":true,"queryStatus":true})");
    EXPECT_EQ(last["headers"]["Method"], "POST");
    // This client was made with an empty token, so the header must be left out and not sent empty.
    EXPECT_FALSE(last["headers"].contains("Authorization"));
}

// One run fills polling, sensors and rules from three answers; the single steps are then called
// directly to see what a bad, an empty and a failed answer do to values already held.
TEST_F(UlvoGateway, ReadRunFillsTheSettings)
{
    start_local();
    answer("GET /automations/statusQueries", 200,
           R"({"0":{"delayBetweenQueries":600.9,"queryStatus":true,"queryActualLevel":false},)"
           R"("2":{"delayBetweenQueries":60,"queryStatus":false,"queryActualLevel":true}})");
    answer("GET /sensors", 200,
           R"({"sensors":[{"id":3,"name":"Hall","unit":"lx","type":"light","value":412,"timestamp":"t",)"
           R"("addressType":"instance","daliSensorAddress":{"line":1,"address":7,"instanceNumber":2}}]})");
    answer("GET /automations/triggerActions", 200,
           R"({"triggerActions":[{"id":5,"enabled":true,"name":"On","sources":[{"type":"d16gear","address":3,"line":0}],"targets":[]}]})");
    dali2_ulvo_io io(network);
    EXPECT_TRUE(io.needs_read());
    EXPECT_EQ(io.run_io_actions(io_read), io_success);
    EXPECT_EQ(settings().polling[0], (ulvo_polling_entry{600, true, false}));
    EXPECT_EQ(settings().polling[2].delay_between_queries, 60);
    EXPECT_TRUE(settings().is_bit_valid(10));
    EXPECT_FALSE(settings().is_bit_valid(11));
    EXPECT_TRUE(settings().is_bit_valid(12));
    EXPECT_FALSE(settings().is_bit_valid(13));
    ASSERT_EQ(settings().sensors.size(), 1u);
    EXPECT_EQ(settings().sensors[0].instance_number, 2);
    EXPECT_EQ(settings().sensors[0].value, 412.0);
    ASSERT_EQ(settings().trigger_actions.size(), 1u);
    EXPECT_EQ(settings().trigger_actions[0].sources[0].type, "d16gear");
    EXPECT_TRUE(io.needs_read());  // lines 1 and 3 hold no gateway values

    // A sensor without its address leaves the list as it was.
    answer("GET /sensors", 200, R"({"sensors":[{"id":3,"name":"x","unit":"","type":"","value":1,"timestamp":"","addressType":""}]})");
    EXPECT_EQ(io.read_sensors(*network, settings()), io_not_supported);
    EXPECT_EQ(settings().sensors.size(), 1u);
    // The log names the missing key, which the result code alone does not tell.
    EXPECT_NE(log_text().find("key 'daliSensorAddress' not found"), std::string::npos);

    // An empty polling answer clears the lines; no answer ends the run there.
    answer("GET /automations/statusQueries", 204, "");
    // The 204 reaches the step as an empty object, a valid answer without lines, so the step
    // succeeds and clears the bits. The 500 below is no answer at all, and the run fails.
    EXPECT_EQ(io.read_lines_polling(*network, settings()), io_success);
    EXPECT_FALSE(settings().is_bit_valid(10));
    answer("GET /automations/statusQueries", 500, "");
    EXPECT_EQ(io.run_io_actions(io_read), io_failed);
}

// A run asks for /info first and goes on only when the serial there matches the network's ident,
// so that settings are not exchanged with a different gateway at the same address.
TEST_F(UlvoGateway, EveryRunChecksTheGatewaySerial)
{
    start_local();
    // Off by one, so the check has to compare the full number.
    answer("GET /info", 200, json{{"device", {{"serial", gateway_serial + 1}}}}.dump());
    dali2_ulvo_io io(network);
    EXPECT_EQ(io.run_io_actions(io_read), io_device_missing);
    // The one request shows that the run ended at the check, before any settings were asked for.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /info"}));
    // Answers of the wrong shape are a failed check, never an escaping error.
    for (const char* info : {R"({"device":{"serial":"12"}})", R"({"nodevice":1})", "[1,2]"}) {
        answer("GET /info", 200, info);
        EXPECT_EQ(io.check_device(*network, settings()), io_device_missing) << info;
    }
    answer("GET /devices", 200, R"({"devices":"many"})");
    // Text where a list belongs counts as no devices, without an exception reaching the caller.
    EXPECT_EQ(io.count_known_devices(), 0);
    answer("POST /sensors", 200, R"({"nosensors":[]})");
    EXPECT_FALSE(io.refresh_sensors());
}

TEST_F(UlvoGateway, PollingWriteEndsWithSuccessAtTheFirstLineWithoutGatewayValues)
{
    start_local();
    // A two-line gateway: lines 0 and 1 were read, 2 and 3 have no values.
    answer("POST /automations/statusQueries/0", 200, "{}");
    answer("POST /automations/statusQueries/1", 200, "{}");
    page().set_bit_valid(10, true);
    page().set_bit_valid(11, true);
    page().set_bit_valid(13, true);  // after the gap: never sent
    page().polling[0].delay_between_queries = 120;
    page().polling[1].delay_between_queries = 30;
    dali2_ulvo_io io(network);
    EXPECT_EQ(io.write_lines_polling(*network, page()), io_success);
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"POST /automations/statusQueries/0",
                                                         "POST /automations/statusQueries/1"}));
    // The record holds each body as text inside its own JSON line, so it has to be parsed a second
    // time.
    EXPECT_EQ(json::parse(requests()[0]["body"].get<std::string>())["delayBetweenQueries"], 120);
    EXPECT_EQ(json::parse(requests()[1]["body"].get<std::string>())["delayBetweenQueries"], 30);

    // A POST the gateway does not answer still fails the step, and stops it.
    answer("POST /automations/statusQueries/0", 500, "");
    EXPECT_EQ(io.write_lines_polling(*network, page()), io_command_failed);
    EXPECT_EQ(request_lines().size(), 3u);
}

TEST_F(UlvoGateway, PollingDelaysGoBackToTheGatewayAsRead)
{
    start_local();
    // The delay is a signed 32-bit number: whatever the gateway reported
    // within that range, negative values included, is what it gets back.
    const int32_t delays[4] = {-1, -3600, INT32_MAX, 0};
    json lines = json::object();
    for (int n = 0; n < 4; ++n) {
        lines[std::to_string(n)] = {{"delayBetweenQueries", delays[n]}, {"queryStatus", true}, {"queryActualLevel", true}};
        answer("POST /automations/statusQueries/" + std::to_string(n), 200, "{}");
    }
    answer("GET /automations/statusQueries", 200, lines.dump());
    dali2_ulvo_io io(network);
    // Read and written through the same object. The read also sets the bits of all four lines,
    // without which the write would stop early.
    ASSERT_EQ(io.read_lines_polling(*network, page()), io_success);
    ASSERT_EQ(io.write_lines_polling(*network, page()), io_success);
    const std::vector<json> seen = requests();
    // One GET and four POSTs, so the POST for line n is at index 1 + n.
    ASSERT_EQ(seen.size(), 5u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(json::parse(seen[1 + n]["body"].get<std::string>())["delayBetweenQueries"], delays[n]) << "line " << n;
}

// The write step fetches the rules again, then deletes, then updates known rules and creates new
// ones last. The ids remembered from the read decide what may be deleted.
TEST_F(UlvoGateway, RulesAreWrittenOnlyAfterAReadAndDeletedLast)
{
    start_local();
    dali2_ulvo_io io(network);
    // Never read: nothing is sent.
    page().trigger_actions = {};
    // An empty list that was not read must not be taken for a list the user emptied, or the write
    // would delete the gateway's rules.
    EXPECT_EQ(io.write_trigger_actions(*network, page()), io_not_supported);
    EXPECT_TRUE(requests().empty());

    // Read rules 5 and 9; since then the gateway got rule 12.
    answer("GET /automations/triggerActions", 200,
           R"({"triggerActions":[{"id":5,"enabled":true,"name":"a","sources":[],"targets":[]},)"
           R"({"id":9,"enabled":true,"name":"b","sources":[],"targets":[]}]})");
    ASSERT_EQ(io.read_trigger_actions(*network, settings()), io_success);
    // The ids that were read have to come along with the rules, because rule 9 can be recognised
    // as removed only by its id being among them.
    ASSERT_TRUE(page().assign(settings()));
    EXPECT_EQ(page().trigger_actions.size(), 2u);  // assign carries the lists
    // Rule 12 is neither on the page nor among the ids read, so it belongs to someone else's
    // change and must get no DELETE.
    answer("GET /automations/triggerActions", 200,
           R"({"triggerActions":[{"id":5,"enabled":true,"name":"a","sources":[],"targets":[]},)"
           R"({"id":9,"enabled":true,"name":"b","sources":[],"targets":[]},)"
           R"({"id":12,"enabled":true,"name":"c","sources":[],"targets":[]}]})");
    answer("PUT /automations/triggerAction/5", 200, "{}");
    answer("POST /automations/triggerAction", 201, R"({"id":21})");
    answer("DELETE /automations/triggerAction/9", 204, "");
    // The user changed rule 5, removed rule 9 and made a new one.
    page().trigger_actions.erase(page().trigger_actions.begin() + 1);
    page().trigger_actions[0].name = "a2";
    // A new rule starts with id -1, which makes it a POST where rule 5, known to the gateway, is a
    // PUT.
    trigger_action fresh;
    fresh.name = "new";
    fresh.targets = {{"group", 3}};
    page().trigger_actions.push_back(fresh);

    // Drops the requests of the read, so the list below holds those of the write alone.
    std::filesystem::remove(dir_ / "record.jsonl");
    EXPECT_EQ(io.write_trigger_actions(*network, page()), io_success);
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"GET /automations/triggerActions", "DELETE /automations/triggerAction/9",
                                        "PUT /automations/triggerAction/5", "POST /automations/triggerAction"}));
    // The body leaves out the id, as the gateway assigns it; the 21 from its answer is then stored
    // in the page's rule.
    EXPECT_EQ(requests()[3]["body"], R"({"enabled":false,"name":"new","sources":[],"targets":[{"id":3,"type":"group"}]})");
    EXPECT_EQ(page().trigger_actions[1].id, 21);

    // A failing DELETE stops before any rule is written.
    std::filesystem::remove(dir_ / "record.jsonl");
    answer("DELETE /automations/triggerAction/9", 500, "");
    // With 9 among the ids read and no such rule on the page, the write has a deletion to do once
    // more.
    page().read_trigger_action_ids.insert(9);
    EXPECT_EQ(io.write_trigger_actions(*network, page()), io_command_failed);
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"GET /automations/triggerActions", "DELETE /automations/triggerAction/9"}));
}

// Adds what the relay needs one piece at a time: first a token, then trust in its certificate.
// Until both are there, the record must stay empty.
TEST_F(UlvoGateway, CloudRelayOverVerifiedTlsWithTheTokenPerRequest)
{
    const auto certificate = make_certificate("relay");
    const int port = start_gateway(certificate);
    ASSERT_GT(port, 0);
    endpoint = ulvo_endpoint{"127.0.0.1", static_cast<uint16_t>(port), true, "Hall gw?x#1"};
    // The space, question mark and hash in the name would break up the path or the request line if
    // sent raw; as %20, %3F and %23 they stay within one segment.
    const std::string prefix = "/restapi/device/Hall%20gw%3Fx%231";
    answer("GET " + prefix + "/info", 200, json{{"device", {{"serial", gateway_serial}}}}.dump());

    // Not logged in: nothing is sent.
    {
        dali2_ulvo_io io(network);
        EXPECT_EQ(io.check_device(*network, settings()), io_device_missing);
        EXPECT_TRUE(requests().empty());
    }
    token = secret_token;
    // A certificate nobody vouches for is refused.
    {
        dali2_ulvo_io io(network);
        EXPECT_EQ(io.check_device(*network, settings()), io_device_missing);
        // No recorded request means that the connection ended during the TLS handshake, before the
        // token could be sent.
        EXPECT_TRUE(requests().empty());
    }
    // With the test's trust anchor the relay is reached, the token sent.
    endpoint.ca_file = certificate.first.string();
    {
        dali2_ulvo_io io(network);
        EXPECT_EQ(io.check_device(*network, settings()), io_success);
        // The io object stays the same, so the second header shows that the token is fetched for
        // each request and not kept from the first.
        token = "tok-second";
        EXPECT_EQ(io.check_device(*network, settings()), io_success);
    }
    const std::vector<json> seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["path"], prefix + "/info");
    EXPECT_EQ(seen[0]["headers"]["Authorization"], "Bearer " + secret_token);
    EXPECT_EQ(seen[1]["headers"]["Authorization"], "Bearer tok-second");

    // A name that would leave its path segment is never sent.
    for (const char* hostile : {"../admin", "a/b", "..", ""}) {
        endpoint.cloud_device_name = hostile;
        dali2_ulvo_io io(network);
        EXPECT_FALSE(io.is_connected()) << hostile;
    }
    // Still the two requests from before: the names were refused without anything being sent.
    EXPECT_EQ(requests().size(), 2u);
    // Nor a host that carries more than a host.
    for (const char* host : {"127.0.0.1/x", "user@127.0.0.1", "127.0.0.1:99", "host#frag", "1.2.3"})
        EXPECT_FALSE(is_valid_gateway_host(host)) << host;
    EXPECT_TRUE(is_valid_gateway_host("::1"));
    EXPECT_TRUE(is_valid_gateway_host("gw-3.local"));

    // The token never reaches the log.
    const std::string log = log_text();
    // With an empty log the two searches below would pass without showing anything.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(secret_token), std::string::npos);
    EXPECT_EQ(log.find("tok-second"), std::string::npos);
}

// Stores and loads one settings object, then uses the stored bytes to check the layout of the last
// rule and the handling of a damaged count.
TEST(UlvoSettings, ArchiveRoundTripAndBoundedCounts)
{
    Ulvo_device_Settings s;
    s.vendor_name = L"Tavrish";
    s.polling[1] = {60, false, true};
    s.sensors.push_back({3, "Hall", "lx", "light", 12.5, "t", "instance", 1, 7, 2});
    trigger_action r;
    r.id = 4;
    r.sources = {{"broadcast", 0, 0}, {"d16group", 3, 1}};
    s.trigger_actions.push_back(r);
    platform::CArchive out;
    s.Serialize(out);
    const std::vector<uint8_t> bytes = out.buffer();
    platform::CArchive bus_only;
    // Stores the base class part of s alone; its length is the offset at which the gateway's own
    // record begins.
    DALIBusSettings(s).Serialize(bus_only);
    const size_t ulvo_start = bus_only.buffer().size();

    Ulvo_device_Settings back;
    platform::CArchive in(bytes);
    back.Serialize(in);
    EXPECT_EQ(back.vendor_name, L"Tavrish");
    EXPECT_EQ(back.polling[1], s.polling[1]);
    EXPECT_EQ(back.sensors, s.sensors);
    EXPECT_EQ(back.trigger_actions, s.trigger_actions);

    // The rule with two sources and no targets closes the record: count,
    // id, enabled, name, 2, the two sources, 0.
    constexpr size_t rule_bytes = 4 + 1 + 4 + 4 + (4 + 9 + 8) + (4 + 8 + 8) + 4;
    // The rule takes 4 + 1 + 4 + 4 + 21 + 20 + 4 = 58 bytes, a text being a 4-byte length and its
    // characters, and the rule count before it adds 4. In this tail of 62 bytes the id is at 4,
    // the enabled flag at 8, the name length at 9 and the source count at 13.
    const std::vector<uint8_t> tail(bytes.end() - 4 - rule_bytes, bytes.end());
    EXPECT_EQ(tail[0], 1);
    EXPECT_EQ(tail[4], 4);
    EXPECT_EQ(tail[13], 2);
    EXPECT_EQ((std::vector<uint8_t>(tail.end() - 4, tail.end())), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A count larger than the rest of the record can hold fails before any
    // allocation, and changes nothing.
    std::vector<uint8_t> corrupt = bytes;
    // Skips the 4-byte version and four polling lines of 6 bytes, each a 4-byte delay and two
    // flags, so the sensor count lies 28 bytes into the record.
    const size_t sensor_count_at = ulvo_start + 4 + 4 * 6;
    ASSERT_EQ(corrupt[ulvo_start], 2);  // record version
    ASSERT_EQ(corrupt[sensor_count_at], 1);
    // Changes the highest byte of a little-endian count, turning 1 into 0x7F000001.
    corrupt[sensor_count_at + 3] = 0x7F;
    Ulvo_device_Settings victim;
    // A sensor already in place lets the last check see whether the failed load touched the list.
    victim.sensors.push_back({});
    platform::CArchive bad(corrupt);
    EXPECT_ANY_THROW(victim.Serialize(bad));
    EXPECT_EQ(victim.sensors.size(), 1u);
}

// Checks the conversions without a gateway, above all what happens with a wrong type and with a
// missing key.
TEST(UlvoRecords, JsonConversions)
{
    EXPECT_EQ(json::parse(R"({"delayBetweenQueries":600.9,"queryStatus":true,"queryActualLevel":false})")
                  .get<ulvo_polling_entry>(),
              (ulvo_polling_entry{600, true, false}));
    // Caught by hand because the message is checked as well: a number given as text is refused,
    // not converted.
    try {
        (void)json::parse(R"({"delayBetweenQueries":"600","queryStatus":true,"queryActualLevel":false})")
            .get<ulvo_polling_entry>();
        ADD_FAILURE() << "no type error";
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be number, but is string"), std::string::npos);
    }
    // The id of -1 marks a rule that the gateway has not numbered yet.
    EXPECT_EQ(json(trigger_action{}).dump(), R"({"enabled":false,"id":-1,"name":"","sources":[],"targets":[]})");
    EXPECT_EQ(json(trigger_source{"d16gear", 3, 1}).dump(), R"({"address":3,"line":1,"type":"d16gear"})");
    // The library reports a missing key as out_of_range and a wrong type as type_error, so these
    // three keys alone do not make a complete scan status.
    EXPECT_THROW((void)json::parse(R"({"status":"x","progress":1,"foundSensors":0})").get<ulvo_scan_status>(),
                 json::out_of_range);
}

}  // namespace
