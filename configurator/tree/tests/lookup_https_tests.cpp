// The internet lookups against a real HTTPS server on the loopback
// interface (python3's http.server with a certificate made by openssl):
// answers are taken only over a checked connection, and only when every
// value is in range.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "common/text/text.h"
#include "configurator/tree/internet_lookups.h"
#include "configurator/tree/tests/https_loopback_server.h"
#include "platform/system/process.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Builds a complete successful answer. The numbers are passed as text and inserted unchanged, so a
// case can put in something like "47.1x" that a numeric parameter could not carry.
std::string geo(const std::string& lat, const std::string& lon, const std::string& offset, const std::string& city = "Wien")
{
    return "<query><status>success</status><country>Österreich</country><regionName>Wien</regionName><city>" + city +
           "</city><lat>" + lat + "</lat><lon>" + lon + "</lon><timezone>Europe/Vienna</timezone><offset>" + offset +
           "</offset><query>127.0.0.1</query></query>";
}

// Every test gets its own server, folder and certificate. Because server_ is a member, its
// destructor also resets the global lookup settings after each test, including changes the test
// itself made to them.
class LookupHttps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // that isn't up.
        ASSERT_TRUE(server_.start("lookup_https"));
        cert_ = server_.cert();
        port_ = server_.port();
    }
    std::string base() const { return server_.base(); }
    void serve(const std::string& name, const std::string& body) { server_.serve(name, body); }

    test_https::loopback_server server_;
    fs::path cert_;
    int port_ = 0;
};

}  // namespace

TEST_F(LookupHttps, PublicAddressAndPlaceOverACheckedConnection)
{
    serve("ip.xml", "<result><success>true</success><type>IPv4</type><ip>203.0.113.7</ip></result>");
    serve("xml", geo("48.2082", "16.3738", "3600"));
    std::string address;
    int family = 0;
    ASSERT_TRUE(lookups::get_public_ip(address, family));
    EXPECT_EQ(address, "203.0.113.7");
    // The family is a number of the lookups' own, 4 here and 41 for the IPv6 answer in the next
    // test, not an AF_ constant.
    EXPECT_EQ(family, 4);
    const auto place = lookups::get_geolocation();
    ASSERT_TRUE(place);
    EXPECT_NEAR(place->latitude, 48.2082, 1e-9);
    EXPECT_NEAR(place->longitude, 16.3738, 1e-9);
    EXPECT_EQ(place->offset, 3600);
    EXPECT_EQ(place->timezone, "Europe/Vienna");
    // The body is UTF-8 while the field is a wide string, so the umlaut also checks the
    // conversion.
    EXPECT_EQ(place->country, L"Österreich");

    // Without trusting the certificate, and over plain HTTP, nothing is taken.
    lookups::lookup_settings().ca_file.clear();
    // The file "xml" is still being served with the answer accepted above, so only the missing
    // certificate can account for the refusal.
    EXPECT_FALSE(lookups::get_geolocation());
    // All settings are assigned again, which restores the certificate cleared above; only the
    // scheme of the first endpoint differs from the working setup.
    lookups::lookup_settings() = {"http://127.0.0.1:" + std::to_string(port_), base(), cert_.string()};
    EXPECT_FALSE(lookups::get_geolocation());
    EXPECT_TRUE(lookups::internet_request("http://127.0.0.1:" + std::to_string(port_) + "/xml", cert_.string()).empty());
}

TEST_F(LookupHttps, AnswersOutOfRangeOrMalformedGiveNoResult)
{
    struct answer_case {
        const char* name;
        std::string body;
        bool taken;
    };
    // Several bodies are near misses. "47.1x" starts with a valid number, so a parser that stops
    // at the first bad character would take 47.1. "nan" compares false with everything, so a test
    // of the form "below -90 or above 90" would let it through. 90000 seconds are 25 hours, while
    // the accepted 36000 are 10.
    const answer_case cases[] = {
        {"in range", geo("-33.9", "151.2", "36000"), true},
        {"latitude text", geo("47.1x", "16.3", "3600"), false},
        {"latitude beyond the pole", geo("91", "16.3", "3600"), false},
        {"longitude beyond", geo("48", "-181", "3600"), false},
        {"offset beyond any zone", geo("48", "16", "90000"), false},
        {"not a number", geo("nan", "16", "0"), false},
        {"failed status", "<query><status>fail</status><message>reserved range</message></query>", false},
        {"no query root", "<result/>", false},
        {"not XML", "<query><status>success", false},
    };
    for (const answer_case& c : cases) {
        // Each round overwrites the same file, so one server answers all cases in turn; the case
        // name in the message tells which one failed.
        serve("xml", c.body);
        EXPECT_EQ(lookups::get_geolocation().has_value(), c.taken) << c.name;
    }
    // An empty city does not void the answer: the place is still returned, with a fixed substitute
    // as its name.
    serve("xml", geo("1", "2", "0", ""));
    const auto unnamed = lookups::get_geolocation();
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->city, L"Unbekannt");

    std::string address = "kept";
    int family = 0;
    // The answer claims success and type IPv4, but 999 exceeds the 255 an octet can hold, so the
    // address text itself has to be checked.
    serve("ip.xml", "<result><success>true</success><type>IPv4</type><ip>203.0.113.999</ip></result>");
    EXPECT_FALSE(lookups::get_public_ip(address, family)) << "not an address";
    serve("ip.xml", "<result><success>false</success></result>");
    EXPECT_FALSE(lookups::get_public_ip(address, family));
    serve("ip.xml", "<result><success>true</success><type>IPv6</type><ip>2001:db8::1</ip></result>");
    ASSERT_TRUE(lookups::get_public_ip(address, family));
    EXPECT_EQ(family, 41);
}

TEST_F(LookupHttps, BodiesAreReadToTheirEndAndCapped)
{
    // Without a length the body is read until the connection closes.
    serve("chunked", std::string(100000, 'a'));
    // A TLS record carries at most 16384 bytes of data, so 100000 bytes need at least seven; the
    // exact size shows that the pieces are joined and none is lost.
    EXPECT_EQ(lookups::internet_request(base() + "/chunked", cert_.string()).size(), 100000u);
    // Ten bytes over the limit are enough to lose the whole answer: the result is empty, not cut
    // off at the limit.
    serve("big", std::string(lookups::response_limit + 10, 'b'));
    EXPECT_TRUE(lookups::internet_request(base() + "/big", cert_.string()).empty()) << "above 12 MiB is no answer";
    EXPECT_TRUE(lookups::internet_request(base() + "/missing", cert_.string()).empty());
}

TEST(LookupTexts, AddressesAndErrorTextsFromTheSystem)
{
    unsigned char v4[4];
    ASSERT_TRUE(lookups::parse_ip_address(AF_INET, "192.0.2.33", v4));
    char buffer[64];
    ASSERT_NE(lookups::format_ip_address(AF_INET, v4, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "192.0.2.33");
    unsigned char v6[16];
    ASSERT_TRUE(lookups::parse_ip_address(AF_INET6, "2001:db8::7", v6));
    ASSERT_NE(lookups::format_ip_address(AF_INET6, v6, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "2001:db8::7");
    // The text has 11 characters and needs 12 bytes with its terminator, so 4 can't hold it; the
    // result is null, not a shortened address.
    EXPECT_EQ(lookups::format_ip_address(AF_INET6, v6, buffer, 4), nullptr) << "too small a buffer";
    EXPECT_EQ(lookups::format_ip_address(AF_UNIX, v4, buffer, sizeof buffer), nullptr);

    EXPECT_EQ(lookups::get_error_text(ENOENT), utf8_to_wstring(std::strerror(ENOENT)));
    // For a number the system doesn't know, a fixed text is returned in place of strerror's own
    // wording.
    EXPECT_EQ(lookups::get_error_text(987654), L"FormatMessage fail");
    // errno is set directly before the call that reads it, since a library call in between could
    // change it.
    errno = EACCES;
    EXPECT_EQ(lookups::get_last_error_text_narrow(), std::strerror(EACCES));
}
