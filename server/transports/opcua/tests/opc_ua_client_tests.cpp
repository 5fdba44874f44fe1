// The client against a node-opcua server on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/transports/opcua/opc_ua_client.h"
#include "server/transports/opcua/tests/opcua_peer.h"

namespace opcua {
namespace {

using opcua_test::node_opcua_server;
using opcua_test::temp_folder;

// Node ids in the tests are this text plus a suffix such as ".ConfigurationOutData", so it has to
// match an instance the peer serves.
const char base[] = "Arp.Plc.Eclr/Dali1.DaliSvr1";

// Each test gets its own folder and its own peer process. Clients made by client() share no
// memory, but they all use the same key and trust folder on disk, which is how a certificate
// stored by one reaches another.
class ClientAgainstPeer : public ::testing::Test {
protected:
    // Runs first in each test: the peer is launched with the JSON options, then the client's own
    // certificate is created, which the later client() calls rely on. A failed ASSERT returns from
    // this helper alone, so callers check HasFatalFailure() before they go on.
    void start(const std::string& options)
    {
        const std::string problem = opcua_test::peer_problem();
        ASSERT_TRUE(problem.empty()) << problem;
        server_ = std::make_unique<node_opcua_server>(options, folder_.path);
        ASSERT_TRUE(server_->start()) << "peer did not start; see " << (folder_.path / "peer.log");
        certificate_store store(pki_paths::under(folder_.path / "client"));
        std::string error;
        ASSERT_TRUE(store.create_client_identity(client_application_uri, client_application_name, error)) << error;
    }
    std::unique_ptr<opc_ua_client> client()
    {
        auto c = std::make_unique<opc_ua_client>(pki_paths::under(folder_.path / "client"));
        EXPECT_EQ(c->pki_status(), 0u);
        return c;
    }
    // Puts the server's endpoint certificate into the client's trust list.
    void trust_server()
    {
        // Asks the server for its endpoints without a session, then stores the first non-empty
        // certificate in the client's trust folder. The stream closes on return, so the file is
        // complete before the caller connects.
        std::vector<endpoint_description> endpoints;
        auto c = client();
        ASSERT_EQ(c->get_endpoints(server_->url(), endpoints), 0u);
        for (const endpoint_description& e : endpoints) {
            if (e.server_certificate.empty()) continue;
            std::ofstream out(folder_.path / "client" / "pki" / "certs" / "server.der", std::ios::binary);
            out.write(reinterpret_cast<const char*>(e.server_certificate.data()), long(e.server_certificate.size()));
            return;
        }
        FAIL() << "no endpoint with a certificate";
    }
    // Read, write and browse the DALI server instance's variables.
    void exercise(opc_ua_client& c)
    {
        // Expects a connected client. The same `v` is reused by the reads below, so each check has
        // to follow its own read.
        data_value v;
        ASSERT_EQ(c.read_value(node_id::num(0, 2261), v), 0u);  // ProductName
        std::string text;
        EXPECT_TRUE(v.value.get_text(text));
        EXPECT_EQ(text, "AXC F 2152");

        ASSERT_EQ(c.read_value(node_id::num(0, 2255), v), 0u);  // NamespaceArray
        ASSERT_TRUE(v.value.is_array);
        // A namespace's position in NamespaceArray is its index in node ids. Index 0 belongs to
        // the OPC UA standard itself, so 0 can stand for "not found" here.
        uint16_t gds = 0;
        for (size_t i = 0; i < v.value.values.size(); ++i)
            if (std::get<std::string>(v.value.values[i]).ends_with("/OpcUA/PLCnext/GlobalDataSpace/")) gds = uint16_t(i);
        ASSERT_NE(gds, 0);

        const std::string b = base;
        // 0x010000A0 is data 0x0000A0 with count 1 in bits 24..25 and the toggle in bit 27 clear.
        // The read that follows expects the peer to have answered this very frame, so the write
        // must come first.
        EXPECT_EQ(c.write_value(node_id::str(gds, b + ".ConfigurationOutData"), variant::of_uint32(0x010000A0)), 0u);
        ASSERT_EQ(c.read_value(node_id::str(gds, b + ".ConfigurationInData"), v), 0u);
        uint64_t in = 0;
        ASSERT_TRUE(v.value.get_uint(in));
        EXPECT_EQ(in, 0x215500A0u);
        // A value of the wrong type is refused by the server with a Bad code.
        EXPECT_TRUE(status::is_bad(c.write_value(node_id::str(gds, b + ".ConfigurationOutData"), variant::of_string("x"))));
        EXPECT_TRUE(status::is_bad(c.read_value(node_id::str(gds, "NoSuchNode"), v)));

        std::vector<reference_description> refs;
        ASSERT_EQ(c.browse(node_id::str(gds, b), 16, refs), 0u);
        size_t found = 0;
        // The "." after the base name leaves out references to other nodes, and the check on the
        // id kind comes first because only string ids are compared by text.
        for (const reference_description& r : refs)
            if (r.target.id.type == node_id::kind::string && r.target.id.text.starts_with(b + ".")) ++found;
        EXPECT_EQ(found, 7u);  // the six variables and the test's heartbeat counter

        // A value larger than one chunk travels both ways.
        const std::string big(150000, 'q');
        ASSERT_EQ(c.write_value(node_id::str(gds, "BigText"), variant::of_string(big)), 0u);
        ASSERT_EQ(c.read_value(node_id::str(gds, "BigText"), v), 0u);
        EXPECT_TRUE(v.value.get_text(text));
        EXPECT_EQ(text, big);
    }

    // Declared before server_ and therefore destroyed after it: the peer process has stopped
    // before its folder is removed.
    temp_folder folder_;
    std::unique_ptr<node_opcua_server> server_;
};

TEST_F(ClientAgainstPeer, PolicyNoneAnonymousReadWriteBrowse)
{
    start(R"({"policies":"none"})");
    // Without this check the test would run on after a failed start(), possibly with server_ still
    // null.
    if (HasFatalFailure() || IsSkipped()) return;
    auto c = client();
    ASSERT_EQ(c->connect(server_->url()), 0u) << c->last_error();
    EXPECT_EQ(c->endpoint().endpoint.security_policy_uri, policy_none);
    exercise(*c);
    c->close_session();
    EXPECT_FALSE(c->connected());
}

TEST_F(ClientAgainstPeer, SignAndEncryptRefusesAnUntrustedServerThenConnects)
{
    start(R"({"policies":"both"})");
    if (HasFatalFailure() || IsSkipped()) return;
    // The trust list holds some other certificate, not the server's.
    certificate_store other(pki_paths::under(folder_.path / "other"));
    std::string error;
    ASSERT_TRUE(other.create_client_identity("urn:other", "other", error)) << error;
    // With a foreign certificate in the list, the refusal below must come from comparing
    // certificates and not from the list being empty.
    std::filesystem::copy_file(other.paths().certificate, folder_.path / "client" / "pki" / "certs" / "other.der");
    auto c = client();
    EXPECT_EQ(c->connect(server_->url()), status::bad_certificate_untrusted);
    EXPECT_EQ(c->error_state(), client_error::server_not_trusted);
    EXPECT_NE(c->last_error().find("not trusted"), std::string::npos) << c->last_error();

    trust_server();
    // The same client object connects again, although trust_server() used another one, so the
    // trust folder has to be read anew after a refusal.
    ASSERT_EQ(c->connect(server_->url()), 0u) << c->last_error();
    EXPECT_EQ(c->endpoint().endpoint.security_policy_uri, policy_basic256sha256);
    EXPECT_EQ(c->endpoint().endpoint.security_mode, int32_t(security_mode::sign_and_encrypt));
    exercise(*c);
    c->close_session();

    // Security tokens are renewed before they expire, and the session goes on.
    c->set_requested_lifetime(1000);
    ASSERT_EQ(c->connect(server_->url()), 0u) << c->last_error();
    data_value v;
    // Eight pauses of 250 ms keep the session in use for at least 2 s, twice the requested
    // lifetime of 1000 ms, with a read after each pause.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_EQ(c->read_value(node_id::num(0, 2261), v), 0u) << i << ": " << c->last_error();
    }
}

TEST_F(ClientAgainstPeer, SignOnlyEndpointRunsInItsOwnMode)
{
    start(R"({"policies":"sign"})");
    if (HasFatalFailure() || IsSkipped()) return;
    // Trust comes before the first connect, since a signed channel also depends on the server's
    // certificate.
    trust_server();
    auto c = client();
    ASSERT_EQ(c->connect(server_->url()), 0u) << c->last_error();
    EXPECT_EQ(c->endpoint().endpoint.security_mode, int32_t(security_mode::sign));
    exercise(*c);
}

TEST_F(ClientAgainstPeer, UserNameSessionsAndAWrongPassword)
{
    start(R"({"policies":"both","anonymous":false,"users":{"operator":"s3cret"}})");
    if (HasFatalFailure() || IsSkipped()) return;
    trust_server();
    auto c = client();
    // No credentials are set and the server refuses anonymous users, so the status is a general
    // one and error_state() carries the actual cause.
    EXPECT_EQ(c->connect(server_->url()), status::bad_not_connected);
    EXPECT_EQ(c->error_state(), client_error::user_name_required);

    c->set_credentials("operator", "wrong");
    // The exact code is left open and any Bad status will do; what callers can rely on is the
    // access_denied state.
    EXPECT_TRUE(status::is_bad(c->connect(server_->url())));
    EXPECT_EQ(c->error_state(), client_error::access_denied) << c->last_error();
    EXPECT_FALSE(c->connected());

    c->set_credentials("operator", "s3cret");
    ASSERT_EQ(c->connect(server_->url()), 0u) << c->last_error();
    data_value v;
    EXPECT_EQ(c->read_value(node_id::num(0, 2261), v), 0u);
}

TEST_F(ClientAgainstPeer, ThePasswordIsNeverSentInClear)
{
    start(R"({"policies":"none","anonymous":false,"users":{"operator":"s3cret"}})");
    if (HasFatalFailure() || IsSkipped()) return;
    trust_server();
    auto c = client();
    c->set_credentials("operator", "s3cret");
    // The result is kept instead of asserted, because success and refusal are both valid,
    // depending on the token policy read next.
    const uint32_t rc = c->connect(server_->url());
    // Either the token policy encrypts the password for the server's key
    // (then the session is up), or the client refuses to send it.
    const std::string token_policy = c->endpoint().token.security_policy_uri;
    // An empty token policy is treated like policy None: nothing would encrypt the password, so
    // connecting has to fail.
    if (token_policy.empty() || token_policy == policy_none) {
        EXPECT_EQ(rc, status::bad_not_connected);
        EXPECT_EQ(c->error_state(), client_error::no_user_token_policy);
    } else {
        EXPECT_EQ(rc, 0u) << c->last_error();
    }
}

}  // namespace
}  // namespace opcua
