#pragma once
// The two outside services the clock pages use: the machine's public IP
// address and the geographic position and time zone of that address. Both
// are reached over HTTPS only (certificate and host checked); their
// endpoints are settings without a built-in value. What they answer is
// untrusted: every value is range-checked and a failure gives no result.

#include <cstdint>
#include <optional>
#include <string>

namespace lookups {

struct lookup_endpoints {
    std::string geolocation;  // "https://host[:port]"; the request is /xml?fields=33612249
    std::string public_ip;    // "https://host[:port]"; the request is /ip.xml
    std::string ca_file;      // empty: the system's certificate store
};
lookup_endpoints& lookup_settings();

// Bodies above this are no answer of these services.
inline constexpr size_t response_limit = 0xC00000;

// The body of a GET over HTTPS (read to its end, at most response_limit
// bytes); empty on any failure, also for a URL that is not https://.
std::string internet_request(const std::string& url, const std::string& ca_file = {});

// The public address: family 4 (IPv4) or 41 (IPv6).
bool get_public_ip(std::string& address, int& family);

struct geolocation_info {
    std::string timezone;
    std::wstring city, region, country;
    int32_t offset = 0;  // seconds from UTC
    double longitude = 0, latitude = 0;
};
std::optional<geolocation_info> get_geolocation();
inline std::optional<geolocation_info> lookup_current_location() { return get_geolocation(); }
// The same on an answer already fetched (the part that judges the answer).
std::optional<geolocation_info> parse_geolocation(const std::string& xml);
bool parse_public_ip(const std::string& xml, std::string& address, int& family);

// AF_INET: 4 bytes, AF_INET6: 16 bytes; false for another family or a text
// that is no address (cut to 65 characters).
bool parse_ip_address(int family, const std::string& text, void* out);
// The address (4 or 16 bytes) as text in the buffer; null for another
// family, a buffer too small or a failed conversion.
const char* format_ip_address(int family, const void* address, char* buffer, size_t length);

// The system's text of an error number (errno), or "FormatMessage fail"
// for a number the system has no text for; and the same for the calling
// thread's last error.
std::wstring get_error_text(int code);
std::wstring get_last_error_text();
std::string get_last_error_text_narrow();

}  // namespace lookups
