#pragma once
// Requests to the IoT gateway's REST interface: directly to the gateway on
// the local network (plain HTTP, the only thing it speaks), or through the
// maker's cloud service (HTTPS with certificate and host checks, a bearer
// token taken anew for every request). Every request has connect and
// transfer time-outs; an answer is any 2xx status with a JSON body of at
// most 4 MiB (chunked bodies too; an empty body reads as an empty object).
// Nothing is thrown to the caller: a failure is "no answer" with a log line.
// The token never reaches a log.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct ulvo_endpoint {
    std::string host;      // the gateway's host; for the cloud empty: the cloud service host
    uint16_t port = 0;     // 0: 80 for the gateway, 8443 for the cloud
    bool cloud = false;
    std::string cloud_device_name;  // the gateway's name at the cloud service
    std::string ca_file;   // a further trust anchor (PEM); empty: the system's
};

struct ulvo_transport_options {
    long connect_timeout_ms = 5000;
    long timeout_ms = 30000;
    std::string user_agent = "DALI-Presdan";
};

inline constexpr size_t ulvo_response_limit = 4194304;
inline constexpr uint16_t ulvo_gateway_port = 80;
inline constexpr uint16_t ulvo_cloud_port = 8443;

// The host of the maker's cloud service (a setting; the tests change it).
std::string& ulvo_cloud_host();

// An IP literal (IPv4 dotted, IPv6) or a host name of letters, digits,
// hyphens and dots; nothing that could carry a user, port, path or query.
bool is_valid_gateway_host(std::string_view host);
// The text as one path segment: unreserved characters as they are, every
// other byte %XX. Empty for an empty name, "." and ".." and a name with '/'.
std::optional<std::string> encode_path_segment(std::string_view text);

// A REST answer's body as JSON: an empty body is an empty object; a text
// nested too deep or no JSON at all is none (logged).
std::optional<nlohmann::json> parse_answer_body(const std::string& body);

class ulvo_rest_client {
public:
    // token: the cloud token at the moment of each request (empty: not
    // logged in, nothing is sent).
    ulvo_rest_client(ulvo_endpoint endpoint, std::function<std::string()> token,
                     ulvo_transport_options options = {});
    ~ulvo_rest_client();
    ulvo_rest_client(const ulvo_rest_client&) = delete;
    ulvo_rest_client& operator=(const ulvo_rest_client&) = delete;

    // Whether the endpoint passed the checks (else every request is refused).
    bool usable() const { return usable_; }

    std::optional<nlohmann::json> http_get(std::string_view path);
    std::optional<nlohmann::json> http_delete(std::string_view path);
    std::optional<nlohmann::json> http_post(std::string_view path, const nlohmann::json& body);
    std::optional<nlohmann::json> http_put(std::string_view path, const nlohmann::json& body);

    // "/" + the cloud prefix "restapi/device/<name>/" when there is one + path.
    std::string make_object_path(std::string_view path) const;
    // The whole address of a path.
    std::string url_of(std::string_view path) const;

private:
    std::optional<nlohmann::json> request(const char* verb, std::string_view path, const nlohmann::json* body);

    ulvo_endpoint endpoint_;
    std::function<std::string()> token_;
    ulvo_transport_options options_;
    std::string prefix_;
    std::string origin_;
    bool usable_ = false;
    void* curl_ = nullptr;
};
