/*
 * Sends REST requests to a gateway over HTTP, or to the cloud service over HTTPS, and returns the
 * answers as JSON. The constructor settles host, port, path prefix and origin once, and sets
 * usable_ from the curl handle only when host and device name passed their checks. The four http_
 * methods all end in request, which sets up the handle, lets take_body collect the answer and
 * passes it to parse_answer_body. A failure comes back as an empty optional. Since the handle is
 * shared, a client can run one request at a time.
 */
#include "configurator/io/control/ulvo_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "common/text/json_depth.h"
#include "platform/logging/logger.h"

namespace {

// State of one transfer, made anew by request for each call; too_large and announced outlive the
// transfer to explain why it was stopped.
struct body_sink {
    std::string data;
    CURL* curl = nullptr;
    bool too_large = false;
    uint64_t announced = 0;
};

// Curl calls this for each piece of the body as it arrives. Returning fewer bytes than were given
// makes curl abort the transfer, which is how the size limit takes effect.
size_t take_body(char* bytes, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<body_sink*>(user);
    const size_t n = size * count;
    // Until a piece is stored, the announced length is checked, so an oversized answer stops
    // before it is buffered. Without a Content-Length header nothing is announced, and the running
    // total below sets the limit.
    if (sink->data.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            sink->announced = static_cast<uint64_t>(length);
        if (sink->announced > ulvo_response_limit) {
            sink->too_large = true;
            return 0;
        }
    }
    if (sink->data.size() + n > ulvo_response_limit) {
        sink->too_large = true;
        sink->announced = std::max<uint64_t>(sink->announced, sink->data.size() + n);
        return 0;
    }
    sink->data.append(bytes, n);
    return n;
}

bool is_host_name(std::string_view h)
{
    if (h.empty() || h.size() > 253 || h.front() == '.' || h.back() == '-' || h.front() == '-') return false;
    // Length of the label since the last dot: "a..b" fails at the second dot with 0, a
    // 64-character label at its last character. A single dot at the end passes.
    size_t label = 0;
    for (char c : h) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        if (++label > 63) return false;
    }
    return true;
}

}  // namespace

// Returns a reference, so the host can be replaced at run time; it is read when a cloud client
// without a host of its own is constructed.
std::string& ulvo_cloud_host()
{
    static std::string host = "iot.tavrish.com";
    return host;
}

bool is_valid_gateway_host(std::string_view host)
{
    const std::string h(host);
    // Sixteen bytes hold the larger of the two forms, an IPv6 address.
    unsigned char buffer[16];
    if (inet_pton(AF_INET, h.c_str(), buffer) == 1) return true;
    if (inet_pton(AF_INET6, h.c_str(), buffer) == 1) return true;
    // Digits and dots only that are no address (e.g. "1.2.3") are refused too.
    if (std::all_of(h.begin(), h.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
        return false;
    return is_host_name(host);
}

std::optional<nlohmann::json> parse_answer_body(const std::string& body)
{
    // Success without content becomes an empty object, so that callers can tell it from a failure.
    if (body.empty()) {
        logging::info("No content received.");
        return nlohmann::json::object();
    }
    if (!json_depth_within_limit(body)) {
        logging::error("JSON answer refused: nested deeper than {} levels", json_depth_limit);
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        logging::error("Exception parsing JSON answer: {}", e.what());
        return std::nullopt;
    }
}

std::optional<std::string> encode_path_segment(std::string_view text)
{
    // These would alter the path instead of naming one segment of it: curl itself resolves "." and
    // ".." in a URL by default.
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos) return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Works byte by byte, so a UTF-8 "ü" (C3 BC) becomes %C3%BC and a space %20.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

ulvo_rest_client::ulvo_rest_client(ulvo_endpoint endpoint, std::function<std::string()> token,
                                   ulvo_transport_options options)
    : endpoint_(std::move(endpoint)), token_(std::move(token)), options_(std::move(options))
{
    if (endpoint_.cloud && endpoint_.host.empty()) endpoint_.host = ulvo_cloud_host();
    if (endpoint_.port == 0) endpoint_.port = endpoint_.cloud ? ulvo_cloud_port : ulvo_gateway_port;
    // The defaults are filled in first, so they are checked as well. The host goes into the URL
    // unencoded, where a '/' or '@' would change which server is meant.
    if (!is_valid_gateway_host(endpoint_.host)) {
        logging::error("IoT gateway: the host \"{}\" is not a valid address", endpoint_.host);
        return;
    }
    if (endpoint_.cloud) {
        const std::optional<std::string> name = encode_path_segment(endpoint_.cloud_device_name);
        if (!name) {
            logging::error("IoT gateway: the cloud device name is not usable in a request");
            return;
        }
        prefix_ = "restapi/device/" + *name + "/";
    }
    const bool v6 = endpoint_.host.find(':') != std::string::npos;
    origin_ = std::string(endpoint_.cloud ? "https://" : "http://") + (v6 ? "[" : "") + endpoint_.host +
              (v6 ? "]" : "") + ":" + std::to_string(endpoint_.port);
    curl_ = curl_easy_init();
    usable_ = curl_ != nullptr;
}

ulvo_rest_client::~ulvo_rest_client()
{
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string ulvo_rest_client::make_object_path(std::string_view path) const
{
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // "info" and "/info" give the same result: "/info" on a gateway, "/restapi/device/panel1/info"
    // in the cloud for a device named panel1.
    return "/" + prefix_ + std::string(path);
}

std::string ulvo_rest_client::url_of(std::string_view path) const { return origin_ + make_object_path(path); }

std::optional<nlohmann::json> ulvo_rest_client::http_get(std::string_view path) { return request("GET", path, nullptr); }
std::optional<nlohmann::json> ulvo_rest_client::http_delete(std::string_view path)
{
    return request("DELETE", path, nullptr);
}
std::optional<nlohmann::json> ulvo_rest_client::http_post(std::string_view path, const nlohmann::json& body)
{
    return request("POST", path, &body);
}
std::optional<nlohmann::json> ulvo_rest_client::http_put(std::string_view path, const nlohmann::json& body)
{
    return request("PUT", path, &body);
}

std::optional<nlohmann::json> ulvo_rest_client::request(const char* verb, std::string_view path,
                                                        const nlohmann::json* body)
{
    if (!usable_) return std::nullopt;
    std::string authorization;
    if (endpoint_.cloud) {
        // Asked for at each request and not kept, so a token renewed in between is picked up.
        const std::string token = token_ ? token_() : std::string();
        if (token.empty()) {
            logging::error("IoT gateway: not logged in to the cloud service, {} request not sent", verb);
            return std::nullopt;
        }
        authorization = "Authorization: Bearer " + token;
    }
    CURL* curl = static_cast<CURL*>(curl_);
    // The handle keeps its connection across requests; the options are set
    // anew so that nothing of the last request carries over.
    curl_easy_reset(curl);
    const std::string url = url_of(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, endpoint_.cloud ? "https" : "http");
    // A redirect is not followed: its 3xx status fails the check below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options_.connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options_.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    if (endpoint_.cloud) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!endpoint_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, endpoint_.ca_file.c_str());
    }
    curl_slist* headers = nullptr;
    const std::string method = std::string("Method: ") + verb;
    for (const char* h : {"Content-Type: application/json", "Pragma: no-cache", "Keep-Alive: true", method.c_str()})
        headers = curl_slist_append(headers, h);
    if (!authorization.empty()) headers = curl_slist_append(headers, authorization.c_str());
    // Curl keeps only the pointer, so the list must live until curl_easy_perform has returned.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Declared outside the branch because CURLOPT_POSTFIELDS does not copy the data: text must
    // stay unchanged until the transfer ends.
    std::string text;
    if (body) {
        // With the replace handler, invalid UTF-8 goes out as U+FFFD; the default handler would
        // throw.
        text = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    }
    // GET is the default after the reset and CURLOPT_POSTFIELDS selects POST, so only DELETE and
    // PUT must be named. PUT sends its body the POST way under its own verb.
    if (std::string_view(verb) != "GET" && std::string_view(verb) != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb);
    body_sink sink;
    sink.curl = curl;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Looked at before result, since the abort by take_body also sets an error there and would be
    // logged as a mere write error.
    if (sink.too_large) {
        logging::warning("HTTP Response too large: {} bytes", sink.announced);
        return std::nullopt;
    }
    if (result != CURLE_OK) {
        logging::error("Exception during {} request: {}", verb, curl_easy_strerror(result));
        return std::nullopt;
    }
    // To curl a 404 is a completed transfer, so the status needs its own check; the body of such
    // an answer is dropped.
    if (status < 200 || status > 299) {
        logging::error("Status code: {}", status);
        return std::nullopt;
    }
    return parse_answer_body(sink.data);
}
