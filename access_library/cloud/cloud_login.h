#pragma once
// The cloud login: the user's credentials, a stored token when the cloud
// still accepts it, otherwise a fresh login over HTTPS, and the list of
// devices linked to the user.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access_library/cloud/cloud_settings.h"
#include "access_library/cloud/protected_string.h"

class QWidget;

namespace ostrevan {

struct CloudCredentials {
    ProtectedWString password;
    std::wstring user_name;
};

struct CloudDeviceLink {
    std::string deviceId;
    std::string deviceName;
    std::string linkKey;
    std::string created;
    bool online = false;
};

struct CloudLoginResult {
    std::vector<CloudDeviceLink> links;
    std::wstring user_name;
    std::string token;  // the "jwttoken" bytes as received (UTF-8)
};

enum cloud_login_error : int32_t {
    cloud_invalid_credentials = -1,  // status 401
    cloud_unparsable_answer = -2,    // a 200 answer that is not JSON
    cloud_request_failed = -3,       // the request could not be sent (TLS refused included)
    cloud_request_not_opened = -4,
    cloud_unknown_answer = -5,       // another status, or an answer of the wrong shape
    cloud_generic_error = -6,
    cloud_no_credentials = -7,       // the prompt was cancelled
};

// Shows the credential prompt (a Qt dialog; see credential_prompt.h) unless a
// replacement is installed.
std::optional<CloudCredentials> prompt_cloud_credentials(QWidget* parent);

// Replaces the credential prompt for the whole process (automation and
// tests); an empty function restores the dialog. Returns the previous one.
using credential_prompt_function = std::function<std::optional<CloudCredentials>(QWidget* parent)>;
credential_prompt_function set_cloud_credential_prompt(credential_prompt_function prompt);

// One HTTPS connection to the cloud host (kept alive between requests).
class cloud_connection {
public:
    explicit cloud_connection(cloud_connection_settings settings);
    ~cloud_connection();
    cloud_connection(const cloud_connection&) = delete;
    cloud_connection& operator=(const cloud_connection&) = delete;
    bool usable() const;

    struct state;
    state& internals() { return *state_; }

private:
    std::unique_ptr<state> state_;
};

enum class http_verb { post, get };

struct cloud_answer {
    int32_t error = 0;  // 0 or a cloud_login_error
    Json::Value value;
};

// header_lines: complete header lines without line ends.
cloud_answer cloud_https_request(cloud_connection& connection, http_verb verb, const std::string& path,
                                 const std::vector<std::string>& header_lines, const std::string& body);

struct cloud_token_answer {
    int32_t error = 0;
    std::string token;
};
cloud_token_answer cloud_authenticate(cloud_connection& connection, const std::wstring& user_name,
                                      const CloudCredentials& credentials);
int32_t cloud_fetch_user_links(cloud_connection& connection, const std::string& token,
                               std::vector<CloudDeviceLink>& links);

// 0 or a cloud_login_error. Every call prompts; a stored token is tried
// before a fresh login, and a refused stored token costs one fresh login.
int32_t cloud_login(CloudLoginResult& out, QWidget* parent);
// The same with given settings (the login itself reads read_cloud_settings()).
int32_t cloud_login(CloudLoginResult& out, QWidget* parent, const cloud_connection_settings& settings);

}  // namespace ostrevan
