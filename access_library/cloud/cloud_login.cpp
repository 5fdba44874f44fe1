/*
 * Turns a prompted user name and password into a cloud token and the user's device list, using
 * HTTPS requests over one reused curl handle. cloud_login drives the steps: prompt, stored token
 * or cloud_authenticate, then cloud_fetch_user_links. Both requests pass through
 * cloud_https_request, which sets the handle up anew and maps transport, status and JSON failures
 * to negative codes; its callers then check the shape of the JSON. Nothing locks the handle, so a
 * connection must serve one thread at a time. The prompt replacement is shared by the whole
 * process and has its own lock.
 */
#include "access_library/cloud/cloud_login.h"

#include <curl/curl.h>
#include <json/reader.h>

#include <memory>
#include <mutex>
#include <sstream>

#include "access_library/cloud/credential_prompt.h"
#include "access_library/cloud/token_store.h"
#include "common/text/json_depth.h"
#include "common/text/text.h"

namespace ostrevan {
namespace {

constexpr long connect_timeout_ms = 5000;
// A receive that stalls this long ends the request (the bytes-per-second
// floor is 1); the whole request is bounded as well.
constexpr long stall_seconds = 3;
constexpr long request_timeout_ms = 30000;
constexpr size_t max_answer_bytes = 1024 * 1024;

// Guards replacement_prompt, which any thread may swap while another is about to prompt.
std::mutex prompt_lock;
credential_prompt_function replacement_prompt;

// Runs curl's global setup once per process, however many connections are made at the same time;
// later callers wait until the first has finished.
void initialise_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only a plain host name or IPv4 address may reach the URL.
bool valid_host(const std::string& host) {
    // 253 characters is the longest DNS name in text form. As ':', '/' and '@' are refused below,
    // a host cannot add a port, a path or user information to the URL; an IPv6 literal is refused
    // too.
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// curl calls this for each piece of the body, and any return value other than the byte count makes
// it stop with CURLE_WRITE_ERROR. With 1048000 bytes held, a piece of 1000 would pass the limit of
// 1048576, so it is refused whole.
size_t collect_answer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (answer->size() + bytes > max_answer_bytes) return 0;  // ends the transfer
    answer->append(data, bytes);
    return bytes;
}

// JSON string escaping (RFC 8259); the text is UTF-8 already. The caller
// reserves room so that the buffer never moves and leaves a copy behind.
void append_json_string(std::string& out, const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    // The loop variable must be unsigned: as signed char, UTF-8 bytes from 0x80 up would be
    // negative, fall under the 0x20 test and be escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Frees the curl list on every way out of the request, exceptions included; curl_slist_free_all
// accepts a null list.
struct header_list {
    curl_slist* list = nullptr;
    ~header_list() { curl_slist_free_all(list); }
};

}  // namespace

struct cloud_connection::state {
    cloud_connection_settings settings;
    CURL* handle = nullptr;
};

// The handle stays null when the host is malformed, the port is 0 or curl gives no handle;
// usable() reports this and cloud_https_request answers cloud_request_not_opened. The global setup
// has to come before curl_easy_init.
cloud_connection::cloud_connection(cloud_connection_settings settings) : state_(std::make_unique<state>()) {
    initialise_curl();
    state_->settings = std::move(settings);
    if (valid_host(state_->settings.host) && state_->settings.port != 0) state_->handle = curl_easy_init();
}

cloud_connection::~cloud_connection() {
    if (state_->handle != nullptr) curl_easy_cleanup(state_->handle);
}

bool cloud_connection::usable() const { return state_->handle != nullptr; }

// Sends one request and returns either a parsed JSON value or an error code. Exceptions do not
// leave it: they become cloud_generic_error with an empty value.
cloud_answer cloud_https_request(cloud_connection& connection, http_verb verb, const std::string& path,
                                 const std::vector<std::string>& header_lines, const std::string& body) {
    cloud_answer result;
    try {
        CURL* handle = connection.internals().handle;
        if (handle == nullptr) {
            result.error = cloud_request_not_opened;
            return result;
        }
        const cloud_connection_settings& settings = connection.internals().settings;
        // Clears the options of the previous request, whose body and answer pointers refer to
        // objects that are gone by now. The open connection and the TLS session cache survive a
        // reset, so the next request can reuse them.
        curl_easy_reset(handle);
        header_list headers;
        for (const std::string& line : header_lines) {
            // On failure curl_slist_append returns null and leaves the old list alone. The result
            // is therefore held apart first, so that header_list still frees what was built so
            // far.
            curl_slist* longer = curl_slist_append(headers.list, line.c_str());
            if (longer == nullptr) {
                result.error = cloud_request_not_opened;
                return result;
            }
            headers.list = longer;
        }
        const std::string url = "https://" + settings.host + ":" + std::to_string(settings.port) + path;
        std::string answer;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
        // A redirect is not followed, so the password or token is not sent on to another address;
        // a 302 ends as cloud_unknown_answer.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 makes curl match the certificate against the host name, in addition to the
        // chain check above.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (!settings.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_seconds);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request_timeout_ms);
        // Keeps curl from using signals for its timeouts, which matters in a library loaded into a
        // host program with threads of its own.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // Credentials travel only in the headers this code sets.
        curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_answer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
        if (verb == http_verb::post) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            // curl keeps this pointer without copying, so body must stay unchanged until
            // curl_easy_perform returns. The explicit size means the body is not measured by a
            // terminator.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }

        const CURLcode sent = curl_easy_perform(handle);
        // Stays 0 when no response arrived. It is read before the result is judged, because an
        // oversized answer is told from a broken transfer by its status 200.
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // Drop the header list's pointer before the list goes away.
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        if (sent == CURLE_WRITE_ERROR && status == 200) {
            result.error = cloud_unknown_answer;  // larger than any answer of the cloud
            return result;
        }
        if (sent != CURLE_OK) {
            result.error = cloud_request_failed;
            return result;
        }
        if (status == 401) {
            result.error = cloud_invalid_credentials;
            return result;
        }
        if (status != 200) {
            result.error = cloud_unknown_answer;
            return result;
        }
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["stackLimit"] = Json::UInt(json_depth_limit + 1);
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // The depth is checked before parsing, so text nested too deeply is reported as
        // unparsable. The reader's own limit is one higher and throws when passed, which would end
        // as cloud_generic_error instead.
        if (!json_depth_within_limit(answer) ||
            !reader->parse(answer.data(), answer.data() + answer.size(), &result.value, &errors)) {
            result.error = cloud_unparsable_answer;
            result.value = Json::Value();
        }
        wipe(answer.data(), answer.size());
        return result;
    } catch (...) {
        result.error = cloud_generic_error;
        result.value = Json::Value();
        return result;
    }
}

// Posts the credentials and takes the token from the answer. An answer that is no object, or whose
// token is missing, no string or empty, gives cloud_generic_error.
cloud_token_answer cloud_authenticate(cloud_connection& connection, const std::wstring& user_name,
                                      const CloudCredentials& credentials) {
    cloud_token_answer result;
    // Declared outside the block because the request needs it; the two plain password copies
    // inside the block end before anything is sent.
    wiped_bytes body;
    {
        const auto password = credentials.password.unprotect();
        if (!password) {
            result.error = cloud_generic_error;
            return result;
        }
        // Members in this order, both escaped as JSON strings; written here
        // rather than through a JSON value so that no unwiped copy of the
        // password stays on the heap.
        wiped_bytes password_utf8(wstring_to_utf8_counted(password->text()));
        // Worst case: a wide character takes up to 4 UTF-8 bytes, and a byte grows to at most 6
        // when escaped. The fixed text is 12 + 12 + 1 bytes plus 4 quotes, 29 in all, which fits
        // in the 32.
        body.bytes().reserve(32 + 6 * (user_name.size() * 4 + password_utf8.bytes().size()));
        body.bytes() += "{\"username\":";
        append_json_string(body.bytes(), wstring_to_utf8_counted(user_name));
        body.bytes() += ",\"password\":";
        append_json_string(body.bytes(), password_utf8.bytes());
        body.bytes() += "}";
    }
    cloud_answer answer = cloud_https_request(connection, http_verb::post, "/authenticate",
                                              {"Content-Type: application/json;charset=UTF-8"}, body.bytes());
    if (answer.error != 0) {
        result.error = answer.error;
        return result;
    }
    // find takes the start and end of the name, here its 8 characters without the terminator. It
    // may be used on an object only, hence the isObject test first.
    const Json::Value* token = answer.value.isObject() ? answer.value.find("jwttoken", "jwttoken" + 8) : nullptr;
    if (token == nullptr || !token->isString() || token->asString().empty()) {
        result.error = cloud_generic_error;
        return result;
    }
    result.token = token->asString();
    return result;
}

// The list is built aside and moved into links at the end, so links keeps its old content on any
// error. One element that is not an object rejects the whole answer.
int32_t cloud_fetch_user_links(cloud_connection& connection, const std::string& token,
                               std::vector<CloudDeviceLink>& links) {
    std::vector<std::string> headers{"Authorization: Bearer " + token};
    cloud_answer answer = cloud_https_request(connection, http_verb::get, "/userlinks", headers, {});
    wipe(headers[0].data(), headers[0].size());
    if (answer.error != 0) return answer.error;
    if (!answer.value.isArray()) return cloud_unknown_answer;
    std::vector<CloudDeviceLink> fresh;
    // A member that is missing or not a string reads as empty text and does not fail the list.
    const auto text = [](const Json::Value& object, const char* name) {
        const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
        return member != nullptr && member->isString() ? member->asString() : std::string();
    };
    for (const Json::Value& element : answer.value) {
        if (!element.isObject()) return cloud_unknown_answer;
        CloudDeviceLink link;
        link.deviceId = text(element, "deviceId");
        link.deviceName = text(element, "deviceName");
        link.linkKey = text(element, "linkKey");
        link.created = text(element, "created");
        const Json::Value* online = element.find("online", "online" + 6);
        // A device counts as online only when the member is present and is the boolean true; the
        // text "true" or the number 1 gives false.
        link.online = online != nullptr && online->isBool() && online->asBool();
        fresh.push_back(std::move(link));
    }
    links = std::move(fresh);
    return 0;
}

std::optional<CloudCredentials> prompt_cloud_credentials(QWidget* parent) {
    credential_prompt_function prompt;
    {
        // The function is copied under the lock and called after its release, so a prompt that
        // stays open for long does not block set_cloud_credential_prompt, and may even call it.
        std::lock_guard<std::mutex> guard(prompt_lock);
        prompt = replacement_prompt;
    }
    if (prompt) return prompt(parent);
    return show_credential_prompt(parent, read_cloud_settings().host);
}

credential_prompt_function set_cloud_credential_prompt(credential_prompt_function prompt) {
    std::lock_guard<std::mutex> guard(prompt_lock);
    // After the swap the parameter holds the previous function, which is returned so that a caller
    // can put it back later.
    std::swap(prompt, replacement_prompt);
    return prompt;
}

int32_t cloud_login(CloudLoginResult& out, QWidget* parent) { return cloud_login(out, parent, read_cloud_settings()); }

int32_t cloud_login(CloudLoginResult& out, QWidget* parent, const cloud_connection_settings& settings) {
    try {
        std::optional<CloudCredentials> credentials = prompt_cloud_credentials(parent);
        if (!credentials) return cloud_no_credentials;
        cloud_connection connection(settings);
        if (!connection.usable()) return cloud_generic_error;

        std::optional<std::string> token = load_stored_cloud_token(credentials->user_name, credentials->password);
        // Two passes at most. With a stored token the first pass tries it, and any failure, not
        // just a 401, drops it so that the second pass logs in. Without one the first pass logs in
        // at once.
        for (int pass = 0; pass < 2; ++pass) {
            bool fresh = false;
            if (!token) {
                cloud_token_answer login = cloud_authenticate(connection, credentials->user_name, *credentials);
                if (login.error != 0) return login.error;
                token = std::move(login.token);
                // Stored before the device list is fetched, so a failed fetch does not undo the
                // storing.
                store_cloud_token(credentials->user_name, credentials->password, *token);
                fresh = true;
            }
            const int32_t fetched = cloud_fetch_user_links(connection, *token, out.links);
            if (fetched == 0) {
                out.user_name = credentials->user_name;
                out.token = std::move(*token);
                return 0;
            }
            wipe(token->data(), token->size());
            token.reset();
            // A token obtained in this very pass is not replaced by another login; the error of
            // the fetch is returned. The user name and token in out are written on success only.
            if (fresh) return fetched;
        }
        return cloud_generic_error;
    } catch (...) {
        return cloud_generic_error;
    }
}

}  // namespace ostrevan
