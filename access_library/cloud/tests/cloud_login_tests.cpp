// The cloud login and the token export against a local HTTPS stand-in of the
// cloud, with a private settings folder and certificates made by the test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "access_library/cloud/cloud_login.h"
#include "access_library/cloud/cloud_settings.h"
#include "access_library/cloud/cloud_token.h"
#include "access_library/cloud/token_store.h"
#include "cloud_test_support.h"
#include "common/text/text.h"
#include "platform/registry/registry.h"

namespace {

using namespace ostrevan;

// The raw literal keeps the JSON escapes as written, so the second user is q"uo\te with the
// password p"w\d. The offline link also lacks linkKey and created, so entries without them are
// covered too.
const char* const standard_config = R"({
  "users": {"anna": "s3cret pass", "q\"uo\\te": "p\"w\\d"},
  "links": [
    {"deviceId": "dev-online", "deviceName": "Hall", "linkKey": "k1", "created": "2026-01-01", "online": true},
    {"deviceId": "dev-offline", "deviceName": "Cellar", "online": false}
  ]
})";

// Gives each test its own settings folder and certificates, and answers the credential prompt from
// typed_user and typed_password. A test usually calls start(), trust_test_ca() and type(), then
// fetches a token and compares the result code and the server's request log.
class CloudLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy from the environment could otherwise take the requests meant for the server on
        // 127.0.0.1.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
        // Starts without trust in the test CA; a test that wants a connection to succeed has to
        // call trust_test_ca().
        unsetenv("OSTREVAN_CLOUD_CA_FILE");
        certificates = cloud_test::make_certificates(folder.path());
        set_cloud_credential_prompt([this](QWidget*) -> std::optional<CloudCredentials> {
            // Counted before the cancel check, so a cancelled prompt counts as well.
            ++prompts;
            if (!typed_user) return std::nullopt;
            CloudCredentials credentials;
            credentials.user_name = *typed_user;
            // protect() wipes and clears its argument, so it gets a copy; typed_password must
            // survive for the next prompt.
            std::wstring password = typed_password;
            if (!credentials.password.protect(password)) return std::nullopt;
            return credentials;
        });
    }
    // The prompt captures this, so it must be replaced before the fixture is destroyed.
    void TearDown() override { set_cloud_credential_prompt({}); }

    // Also points the settings at the new server, so with two servers alive the one started last
    // is used. The rogue pair differs only in certificate and key.
    std::unique_ptr<cloud_test::https_server> start(const std::string& config, bool rogue = false) {
        auto server = std::make_unique<cloud_test::https_server>(
            folder.path(), rogue ? certificates.rogue_certificate : certificates.server_certificate,
            rogue ? certificates.rogue_key : certificates.server_key, config);
        point_settings_at(server->port());
        return server;
    }

    // Returns void because ASSERT_EQ needs that; a failed assertion leaves only this helper, not
    // the calling test.
    static void point_settings_at(int port) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, cloud_key, 0, nullptr, 0, platform::KEY_WRITE,
                                            nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        platform::reg_set_string(key, L"Host", L"127.0.0.1");
        platform::reg_set_dword(key, L"Port", static_cast<platform::DWORD>(port));
        platform::RegCloseKey(key);
    }

    void trust_test_ca() { setenv("OSTREVAN_CLOUD_CA_FILE", certificates.ca.c_str(), 1); }

    void type(const std::wstring& user, const std::wstring& password) {
        typed_user = user;
        typed_password = password;
    }

    // bytes holds the caller's whole buffer, not just the token, so tests can also look past
    // length.
    struct token_call {
        int32_t result;
        uint32_t length;
        std::string bytes;
    };
    static token_call fetch_token(const char* device, uint32_t room = 256) {
        // The 0xEE fill tells bytes the call never touched from bytes it set to zero.
        std::vector<uint8_t> buffer(room, 0xEE);
        uint32_t length = room;
        const int32_t result = get_iot_cloud_token_impl(device, buffer.data(), &length);
        return {result, length, std::string(buffer.begin(), buffer.end())};
    }

    cloud_test::scratch_folder folder;
    cloud_test::test_certificates certificates;
    std::atomic<int> prompts{0};
    std::optional<std::wstring> typed_user;
    std::wstring typed_password;
};

// Valid credentials are ready from the start, so the prompt count of 0 shows that null arguments
// are refused before anyone is asked.
TEST_F(CloudLoginTest, NullArgumentsAndCancelledPromptCauseNoTraffic) {
    auto server = start(standard_config);
    trust_test_ca();
    type(L"anna", L"s3cret pass");
    uint8_t buffer[8];
    uint32_t length = sizeof buffer;
    EXPECT_EQ(get_iot_cloud_token_impl(nullptr, buffer, &length), -12);
    EXPECT_EQ(get_iot_cloud_token_impl("dev-online", nullptr, &length), -12);
    EXPECT_EQ(get_iot_cloud_token_impl("dev-online", buffer, nullptr), -12);
    EXPECT_EQ(prompts, 0);

    // An empty typed_user makes the prompt return nothing, as a cancel does: one prompt, result -8
    // and no request at the server.
    typed_user.reset();
    EXPECT_EQ(fetch_token("dev-online").result, -8);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(CloudLoginTest, TokenOfALinkedDeviceOnlineOrNot) {
    auto server = start(standard_config);
    trust_test_ca();
    type(L"anna", L"s3cret pass");

    const token_call online = fetch_token("dev-online");
    ASSERT_EQ(online.result, 0);
    const std::string token = online.bytes.substr(0, online.length);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(token.rfind("jwt-", 0), 0u);
    // Past the token the caller's buffer is zeroed, not left as it was.
    EXPECT_EQ(online.bytes.find_first_not_of('\0', online.length), std::string::npos);

    const token_call offline = fetch_token("dev-offline");
    EXPECT_EQ(offline.result, 0);
    EXPECT_EQ(offline.bytes.substr(0, offline.length), token);  // one token per user

    EXPECT_EQ(fetch_token("dev-unknown").result, -15);
    EXPECT_EQ(fetch_token("dev-onlin").result, -15);  // the whole id must match

    // Too small: the length is reported even for a device that is not linked.
    const token_call small = fetch_token("dev-unknown", 4);
    // With room for 256 bytes the same device gave -15; with 4 bytes the size error -11 comes
    // first. The buffer keeps its 0xEE fill, so no part of a token is written.
    EXPECT_EQ(small.result, -11);
    EXPECT_EQ(small.length, token.size());
    EXPECT_EQ(small.bytes, std::string(4, '\xEE'));
}

// Separates the two refusals: a rejected login gives -16, while an accepted login whose link list
// lacks the device gives -15.
TEST_F(CloudLoginTest, WrongPasswordAndEmptyLinkList) {
    auto server = start(R"({"users": {"anna": "right"}, "links": []})");
    trust_test_ca();
    type(L"anna", L"wrong");
    EXPECT_EQ(fetch_token("dev-online").result, -16);
    type(L"anna", L"right");
    EXPECT_EQ(fetch_token("dev-online").result, -15);
}

TEST_F(CloudLoginTest, QuotesAndBackslashesReachTheServerIntact) {
    auto server = start(standard_config);
    trust_test_ca();
    // After C++ unescaping these equal the second user of standard_config after JSON unescaping.
    // An escaping slip on the way would make the login fail.
    type(L"q\"uo\\te", L"p\"w\\d");
    EXPECT_EQ(fetch_token("dev-online").result, 0);
    // With nothing stored yet the first request is the login; the log shows the user name in its
    // escaped form.
    EXPECT_EQ(server->requests().front(), R"(POST /authenticate user="q\"uo\\te" accepted)");
}

// Compares whole request logs, so an extra login or a needless retry fails the test just as a
// missing request does.
TEST_F(CloudLoginTest, StoredTokenIsUsedAndARefusedOneCostsExactlyOneLogin) {
    trust_test_ca();
    type(L"anna", L"s3cret pass");
    {
        // Two fetches, one login: the second goes straight to the link list with the stored token.
        // The block ends this server before its successor starts.
        auto first = start(standard_config);
        ASSERT_EQ(fetch_token("dev-online").result, 0);
        ASSERT_EQ(fetch_token("dev-online").result, 0);
        EXPECT_EQ(first->requests(), (std::vector<std::string>{"POST /authenticate user=\"anna\" accepted",
                                                              "GET /userlinks accepted", "GET /userlinks accepted"}));
    }
    // A new server knows none of the old tokens: status 401 for the stored one.
    auto second = start(standard_config);
    ASSERT_EQ(fetch_token("dev-online").result, 0);
    ASSERT_EQ(fetch_token("dev-online").result, 0);
    // The refused token leads to one login, and the request is repeated with the new token. The
    // second fetch then needs only the link list, so the new token has replaced the refused one.
    EXPECT_EQ(second->requests(),
              (std::vector<std::string>{"GET /userlinks refused", "POST /authenticate user=\"anna\" accepted",
                                        "GET /userlinks accepted", "GET /userlinks accepted"}));
}

// The first fetch leaves a token stored for anna. With another password the call must end in a
// refused login, not in success through that token.
TEST_F(CloudLoginTest, AnotherPasswordDoesNotUnlockTheStoredToken) {
    trust_test_ca();
    auto server = start(standard_config);
    type(L"anna", L"s3cret pass");
    ASSERT_EQ(fetch_token("dev-online").result, 0);
    type(L"anna", L"guessed");
    EXPECT_EQ(fetch_token("dev-online").result, -16);
    EXPECT_EQ(server->requests().back(), "POST /authenticate user=\"anna\" refused");
}

// Covers both ways trust can fail: a rogue certificate while the test CA is trusted, then the
// proper certificate without that CA. The empty logs show that no request, and so no password,
// reached either server.
TEST_F(CloudLoginTest, ServerNotSignedByTheTrustedCaIsRefused) {
    type(L"anna", L"s3cret pass");
    auto rogue = start(standard_config, /*rogue=*/true);
    trust_test_ca();
    EXPECT_EQ(fetch_token("dev-online").result, -17);
    // Without the test CA the system roots do not know the test server either.
    unsetenv("OSTREVAN_CLOUD_CA_FILE");
    auto genuine = start(standard_config);
    EXPECT_EQ(fetch_token("dev-online").result, -17);
    EXPECT_TRUE(rogue->requests().empty());
    EXPECT_TRUE(genuine->requests().empty());
}

// Each configuration spoils one answer: the first three the login, the last the link list.
// cloud_login() tells the causes apart, whereas the token call reports -17 for all four.
TEST_F(CloudLoginTest, UnusableAnswersGiveMinus17) {
    trust_test_ca();
    type(L"anna", L"s3cret pass");
    const struct {
        const char* config;
        int32_t login_error;
    } cases[] = {
        {R"({"users": {"anna": "s3cret pass"}, "authenticate": "no_token"})", cloud_generic_error},
        {R"({"users": {"anna": "s3cret pass"}, "authenticate": "not_json"})", cloud_unparsable_answer},
        {R"({"users": {"anna": "s3cret pass"}, "authenticate": "status_500"})", cloud_unknown_answer},
        {R"({"users": {"anna": "s3cret pass"}, "userlinks": "not_array"})", cloud_unknown_answer},
    };
    for (const auto& c : cases) {
        // Names the configuration in a failure message, since the cases share the same assertions.
        SCOPED_TRACE(c.config);
        auto server = start(c.config);
        CloudLoginResult login;
        EXPECT_EQ(cloud_login(login, nullptr), c.login_error);
        EXPECT_EQ(fetch_token("dev-online").result, -17);
    }
}

// Only -1 means refused credentials (-16) and -7 a cancel (-8); -2 to -6 share -17. The values -8,
// -99 and 1 check that codes outside that range fall back to -3.
TEST(CloudTokenResults, LoginErrorsMapOntoTheExportCodes) {
    const std::pair<int32_t, int32_t> table[] = {{-1, -16}, {-2, -17}, {-3, -17}, {-4, -17}, {-5, -17},
                                                 {-6, -17}, {-7, -8},  {-8, -3},  {-99, -3}, {1, -3}};
    for (const auto& [error, result] : table) EXPECT_EQ(cloud_token_result_of_login_error(error), result) << error;
}

// Ignoring case finds hex digits written in either case with a single search.
bool contains_no_case(const std::string& haystack, const std::string& needle) {
    auto lower = [](std::string text) {
        // Taking unsigned char matters: std::tolower is undefined for the negative values a plain
        // char may hold.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

TEST_F(CloudLoginTest, StoredFilesArePrivateAndHoldNoSecretInClear) {
    auto server = start(standard_config);
    trust_test_ca();
    const std::wstring password = L"s3cret pass";
    type(L"anna", password);
    const token_call call = fetch_token("dev-online");
    ASSERT_EQ(call.result, 0);
    const std::string token = call.bytes.substr(0, call.length);

    const std::string keys = folder.path() + "/config/tavrish/keys";
    struct stat info {};
    ASSERT_EQ(stat(keys.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((keys + "/cloud-token.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // substr(4) drops the "jwt-" prefix, so a token stored without it is found too. The password
    // is searched for in both encodings it might be written in.
    const std::string secrets[] = {token, token.substr(4), wstring_to_utf8(password),
                                   wstring_to_utf16le(password)};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path() + "/config")) {
        if (!entry.is_regular_file()) continue;
        const std::string content = cloud_test::read_file(entry.path());
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::others_all, std::filesystem::perms::none)
            << entry.path();
        for (const std::string& secret : secrets) {
            EXPECT_FALSE(contains_no_case(content, secret)) << entry.path();
            // Binary values may be written to a text file as hex digits, where the raw search
            // would miss them.
            EXPECT_FALSE(contains_no_case(content, cloud_test::hex_of(secret))) << entry.path();
        }
        // The user name is no key name either.
        EXPECT_EQ(content.find("anna"), std::string::npos) << entry.path();
    }
}

// Works on the token store directly, without server or prompt, and so sets its own scratch
// settings folder.
TEST(CloudTokenStore, ChangedOrForeignValuesCountAsNoToken) {
    cloud_test::scratch_folder folder;
    setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
    // Takes the text by value because protect() empties what it is given.
    auto password_of = [](std::wstring text) {
        ProtectedWString protected_text;
        EXPECT_TRUE(protected_text.protect(text));
        return protected_text;
    };
    const ProtectedWString right = password_of(L"pw");
    ASSERT_TRUE(store_cloud_token(L"Bob", right, "tok-123"));
    EXPECT_EQ(load_stored_cloud_token(L"Bob", right), std::optional<std::string>("tok-123"));
    // One trailing space makes it another password, so passwords are not trimmed before use.
    EXPECT_EQ(load_stored_cloud_token(L"Bob", password_of(L"pw ")), std::nullopt);
    // Case-distinct user names are distinct users, and separators stay in the name.
    EXPECT_EQ(load_stored_cloud_token(L"bob", right), std::nullopt);
    EXPECT_NE(cloud_user_key_name(L"a\\b"), cloud_user_key_name(L"a/b"));
    // A backslash separates key levels in the path, so one left in the name would lead to a nested
    // key.
    EXPECT_EQ(cloud_user_key_name(L"a\\b").find(L'\\'), std::wstring::npos);

    // One flipped byte of the stored value fails the check.
    platform::HKEY key = nullptr;
    const std::wstring path = std::wstring(cloud_key) + L"\\" + cloud_user_key_name(L"Bob");
    ASSERT_EQ(platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_ALL_ACCESS, &key),
              platform::ERROR_SUCCESS);
    uint8_t data[256];
    platform::DWORD size = sizeof data;
    platform::DWORD type = 0;
    ASSERT_EQ(platform::RegQueryValueExW(key, L"cred_data", nullptr, &type, data, &size), platform::ERROR_SUCCESS);
    // Flipping a single bit keeps the length, so only a check of the content can notice it.
    data[size - 1] ^= 1;
    platform::RegSetValueExW(key, L"cred_data", 0, platform::REG_BINARY, data, size);
    EXPECT_EQ(load_stored_cloud_token(L"Bob", right), std::nullopt);
    // A value too short to hold anything is ignored.
    platform::RegSetValueExW(key, L"cred_data", 0, platform::REG_BINARY, data, 32);
    EXPECT_EQ(load_stored_cloud_token(L"Bob", right), std::nullopt);
    platform::RegCloseKey(key);
}

TEST(ProtectedWStringTest, RoundTripWipesTheSourceAndRefusesOversizedText) {
    // Mixes a quote, a backslash, a letter beyond ASCII and U+1F511, which needs a surrogate pair,
    // so both branches of the UTF-16 conversion run.
    std::wstring text = L"pa\"ss\\w\u00f6rd \U0001F511";
    // Needed for the comparison below, since protect() clears text.
    const std::wstring original = text;
    ProtectedWString protected_text;
    ASSERT_TRUE(protected_text.protect(text));
    EXPECT_TRUE(text.empty());
    const auto copy = protected_text.unprotect();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->text(), original);

    // 16373 characters need 32750 bytes and round up to 32752, within the limit of 32767.
    std::wstring longest(0x7FFF / 2 - 2 - 8, L'x');  // 4 + 2n bytes, rounded up to 16, must stay <= 0x7FFF
    // 16383 characters need 32770 bytes and round up to 32784, which is over it.
    std::wstring too_long(0x7FFF / 2, L'x');
    ProtectedWString a;
    ProtectedWString b;
    EXPECT_TRUE(a.protect(longest));
    EXPECT_FALSE(b.protect(too_long));
    // A refused text leaves the object empty, so there is nothing to give back.
    EXPECT_FALSE(b.unprotect().has_value());
}

}  // namespace
