/*
 * Asks two web services for the public IP address and its geographic position, and offers helpers
 * for address and errno texts. get_public_ip() and get_geolocation() each take their endpoint from
 * the shared settings, fetch an XML body with internet_request() and hand it to the matching parse
 * function. A failed request gives an empty body, which the parsers refuse, so transport errors
 * and bad answers end the same way. The request blocks the calling thread until it finishes or
 * times out.
 */
#include "configurator/tree/internet_lookups.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <algorithm>

#include "common/text/text.h"
#include "configurator/tree/tree_texts.h"
#include "platform/logging/logger.h"

namespace lookups {

namespace {

constexpr int log_debug = 2;

struct capped_body {
    std::string text;
    bool overflow = false;
};

// libcurl calls this for each piece of the body, and a return value other than the piece's size
// aborts the transfer. The size is checked before appending, so the text stays bounded, and the
// flag tells the caller why the transfer ended.
size_t append_capped(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<capped_body*>(user);
    const size_t n = size * count;
    if (body->text.size() + n >= response_limit) {
        body->overflow = true;
        return 0;  // ends the transfer
    }
    body->text.append(data, n);
    return n;
}

// The scheme alone is 8 characters, so a longer text is needed for there to be a host. The
// comparison is case-sensitive.
bool is_https_endpoint(const std::string& url) { return url.rfind("https://", 0) == 0 && url.size() > 8; }

bool read_double(const char* text, double& out)
{
    // from_chars ignores the locale, so "48.2" reads the same where the decimal sign is a comma.
    // The whole text must be used up, which refuses "48.2N" and empty text, and isfinite refuses
    // "nan" and "inf", which from_chars accepts. The output may already be changed when this
    // returns false.
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

bool read_int(const char* text, int32_t& out)
{
    // A fraction such as "3600.5", a leading plus or a value beyond 32 bits fails.
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// A time-zone name as the tz database writes them.
bool plausible_timezone(const std::string& tz)
{
    if (tz.empty() || tz.size() > 64) return false;
    // "Europe/Vienna" passes, a name with a space or a dot does not. The cast matters because
    // isalnum is undefined for negative char values.
    for (char c : tz)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+')) return false;
    return true;
}

std::wstring place_name(const char* utf8)
{
    // The limit counts UTF-8 bytes, not characters. A missing element arrives as empty text and
    // becomes the "unknown" string, so a missing place name does not fail the lookup.
    std::string text = utf8;
    if (text.size() > 128) text.resize(128);
    std::wstring wide = utf8_to_wstring(text);
    return wide.empty() ? tree_string(tree_text::unknown) : wide;
}

}  // namespace

lookup_endpoints& lookup_settings()
{
    // The endpoints start out empty, and both lookups then give up without a request.
    static lookup_endpoints endpoints;
    return endpoints;
}

std::string internet_request(const std::string& url, const std::string& ca_file)
{
    if (!is_https_endpoint(url)) return {};
    CURL* curl = curl_easy_init();
    if (!curl) return {};
    capped_body body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Following redirects is off by default in libcurl, so a 3xx answer comes back as it is and
    // fails the status test below.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // The first option checks the certificate chain, the second that the certificate belongs to
    // the host in the URL; one does not replace the other.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
        // Clearing the directory keeps libcurl's default certificate path from adding further
        // roots to those in the given file.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Keeps libcurl from using signals for timeouts, which would be a hazard in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_capped);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status has to be read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // FAILONERROR catches 400 and above; the status test also refuses the rest, such as 204 or a
    // redirect.
    if (rc != CURLE_OK || status != 200 || body.overflow) {
        logging::warning("Internet request error {} - {}", static_cast<int>(rc),
                         body.overflow ? "response too large" : curl_easy_strerror(rc));
        return {};
    }
    return body.text;
}

bool parse_public_ip(const std::string& xml, std::string& address, int& family)
{
    pugi::xml_document doc;
    if (xml.empty() || !doc.load_buffer(xml.data(), xml.size())) return false;
    const pugi::xml_node result = doc.child("result");
    // pugixml gives empty text for a missing node, so these chained calls need no null checks and
    // a missing element simply fails the comparison.
    if (std::strcmp(result.child("success").text().get(), "true") != 0) return false;
    const pugi::xml_node type = result.child("type");
    const pugi::xml_node ip = result.child("ip");
    if (!type || !ip) return false;
    const std::string kind = type.text().get();
    // An unknown type keeps the caller's family, and anything but 41 is then checked as IPv4. Type
    // "IPv6" with a dotted IPv4 text fails the check. Both outputs are stored only at the end, so
    // a failure leaves them untouched.
    int f = family;
    if (kind == "IPv4") f = 4;
    else if (kind == "IPv6") f = 41;
    const std::string text = ip.text().get();
    // The address must be one of the family the service named.
    unsigned char bytes[16];
    if (!parse_ip_address(f == 41 ? AF_INET6 : AF_INET, text, bytes)) return false;
    family = f;
    address = text;
    return true;
}

bool get_public_ip(std::string& address, int& family)
{
    const lookup_endpoints& e = lookup_settings();
    // The path is appended directly, so the endpoint is to be given without a trailing slash.
    if (!is_https_endpoint(e.public_ip)) return false;
    return parse_public_ip(internet_request(e.public_ip + "/ip.xml", e.ca_file), address, family);
}

std::optional<geolocation_info> parse_geolocation(const std::string& xml)
{
    pugi::xml_document doc;
    if (xml.empty() || !doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
    const pugi::xml_node query = doc.child("query");
    if (!query) return std::nullopt;
    if (std::strcmp(query.child("status").text().get(), "success") != 0) {
        logging::warning("Geolocation query status: {} - {}", query.child("status").text().get(),
                         query.child("message").text().get());
        return std::nullopt;
    }
    // The place and the address are the user's own: kept out of normal logs.
    logging::log(log_debug, "Geolocation info: {}, {}, {}, latitude:{}, longitude:{}, timezone:{}, used ip address: {}",
                 query.child("country").text().get(), query.child("regionName").text().get(),
                 query.child("city").text().get(), query.child("lat").text().get(), query.child("lon").text().get(),
                 query.child("timezone").text().get(), query.child("query").text().get());
    geolocation_info info;
    if (!read_double(query.child("lat").text().get(), info.latitude) ||
        !read_double(query.child("lon").text().get(), info.longitude) ||
        !read_int(query.child("offset").text().get(), info.offset))
        return std::nullopt;
    // Answers outside the earth or its time zones are not a place.
    if (std::fabs(info.latitude) > 90 || std::fabs(info.longitude) > 180 || std::abs(info.offset) > 14 * 3600)
        return std::nullopt;
    info.timezone = query.child("timezone").text().get();
    if (!plausible_timezone(info.timezone)) return std::nullopt;
    info.city = place_name(query.child("city").text().get());
    info.region = place_name(query.child("regionName").text().get());
    info.country = place_name(query.child("country").text().get());
    return info;
}

std::optional<geolocation_info> get_geolocation()
{
    const lookup_endpoints& e = lookup_settings();
    if (!is_https_endpoint(e.geolocation)) return std::nullopt;
    return parse_geolocation(internet_request(e.geolocation + "/xml?fields=33612249", e.ca_file));
}

bool parse_ip_address(int family, const std::string& text, void* out)
{
    if (family != AF_INET && family != AF_INET6) return false;
    // The longest IPv6 text has 45 characters, so the cut cannot shorten a valid address. Only a
    // result of 1 means success; malformed text gives 0.
    const std::string cut = text.substr(0, 65);
    return inet_pton(family, cut.c_str(), out) == 1;
}

const char* format_ip_address(int family, const void* address, char* buffer, size_t length)
{
    if ((family != AF_INET && family != AF_INET6) || !address || !buffer || length == 0) return nullptr;
    // The clamp keeps a huge size_t from wrapping in the narrower socklen_t.
    return inet_ntop(family, address, buffer, static_cast<socklen_t>(std::min<size_t>(length, INT32_MAX)));
}

namespace {

std::string get_error_text_narrow(int code)
{
    // A number the system does not know comes back as "Unknown error N".
    char buffer[256]{};
    // This form of strerror_r may return a pointer to a fixed string instead of filling the
    // buffer, so only the returned pointer is used. The caller receives a copy, as the buffer ends
    // with this function.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0) return "FormatMessage fail";
    return text;
}

}  // namespace

std::wstring get_error_text(int code) { return utf8_to_wstring(get_error_text_narrow(code)); }

// errno is read at the time of the call, so ask before any other library call can overwrite it.
std::wstring get_last_error_text() { return get_error_text(errno); }

std::string get_last_error_text_narrow() { return get_error_text_narrow(errno); }

}  // namespace lookups
