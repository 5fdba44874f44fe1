/*
 * Downloads the published version list on a worker thread, parses it into records and compares
 * versions. start launches run, which checks the server text, fetches the document and parses it
 * into a local copy. Only a complete parse replaces info_, under mutex_, and the done callback
 * follows after that, so it can already read the new result. The worker reads server and fetch
 * without a lock, so set both before start and leave them alone while a check runs.
 */
#include "configurator/app/update_check.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <charconv>
#include <regex>

#include "common/text/text.h"
#include "platform/logging/logger.h"

namespace {

// The whole text must be one decimal number that fits an int: "12" gives 12, while "12b", an empty
// or missing attribute and an overflowing value give 0.
int number_attribute(const pugi::xml_node& node, const char* name)
{
    const std::string_view text = node.attribute(name).value();
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// A missing child is a null node in pugixml, so its loop runs zero times and the list stays empty.
// Link texts and URLs are pushed in pairs and share an index.
version_record read_version(const pugi::xml_node& node)
{
    version_record r;
    r.major = number_attribute(node, "major");
    r.minor = number_attribute(node, "minor");
    r.maintenance = number_attribute(node, "maintenance");
    r.build = number_attribute(node, "build");
    r.phase = node.attribute("phase").value();
    // The document is UTF-8 throughout, so the texts are read as UTF-8.
    for (const pugi::xml_node& change : node.child("changelog").children("change"))
        r.changes.push_back(utf8_to_wstring(change.text().get()));
    for (const pugi::xml_node& link : node.child("download_links").children("link")) {
        r.link_texts.push_back(utf8_to_wstring(link.text().get()));
        r.link_urls.push_back(utf8_to_wstring(link.attribute("src").value()));
    }
    return r;
}

size_t append_body(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    constexpr size_t limit = 1 << 20;  // the document is small; anything larger is not it
    // Returning fewer bytes than were offered makes libcurl stop with a write error, so an
    // oversized reply fails as a whole instead of arriving cut off.
    if (body->size() + size * count > limit) return 0;
    body->append(data, size * count);
    return size * count;
}

}  // namespace

// The index i ties the two containers together: versions[i] holds the records of names[i]. On
// failure out is untouched. Old keys in out.versions are not removed here, so the caller clears
// the map first.
bool parse_update_info(std::string_view xml, update_info& out)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return false;
    const pugi::xml_node root = doc.child("update_info");
    if (!root) return false;
    int i = 0;
    for (const pugi::xml_node& entry : root.children()) {
        // Comments and other non-element nodes take no index, which keeps the numbering free of
        // gaps.
        if (entry.type() != pugi::node_element) continue;
        std::string name = entry.attribute("name").value();
        if (name.empty() && std::string_view(entry.name()) == "dali_presdan") name = "DALI Presdan";
        std::vector<version_record> records;
        // The current version goes in before the old ones; newest_listed_firmware relies on it
        // being at the front.
        if (const pugi::xml_node current = entry.child("current_version")) records.push_back(read_version(current));
        for (const pugi::xml_node& old : entry.child("old_versions").children())
            if (old.type() == pugi::node_element) records.push_back(read_version(old));
        out.versions[i] = std::move(records);
        out.names.resize(static_cast<size_t>(i) + 1);
        out.names[static_cast<size_t>(i)] = utf8_to_wstring(name);
        ++i;
    }
    // Drops names left from an earlier, longer list: five names before and three entries now leave
    // three.
    out.names.resize(static_cast<size_t>(i));
    return true;
}

// The first entry with the name decides, even when it has no records; a later duplicate is not
// looked at.
std::optional<std::array<int, 3>> newest_listed_firmware(const update_info& info, std::wstring_view product)
{
    for (size_t i = 0; i < info.names.size(); ++i) {
        if (info.names[i] != product) continue;
        const auto it = info.versions.find(static_cast<int>(i));
        if (it == info.versions.end() || it->second.empty()) return std::nullopt;
        const version_record& newest = it->second.front();
        return std::array<int, 3>{newest.major, newest.minor, newest.maintenance};
    }
    return std::nullopt;
}

bool is_newer_version(const std::array<int, 4>& program, const std::array<int, 4>& latest)
{
    for (size_t i = 0; i < 4; ++i)
        if (program[i] != latest[i]) return program[i] < latest[i];
    return false;
}

bool is_valid_update_server(const std::string& server)
{
    // regex_match must cover the whole string, so run can append its path directly to an accepted
    // server.
    static const std::regex form(R"(https://[A-Za-z0-9.-]+(:[0-9]{1,5})?)");
    return std::regex_match(server, form);
}

bool fetch_over_https(const std::string& url, std::string& body, const std::string& ca_file)
{
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
        // Clears the certificate directory too, otherwise it could still be consulted beside
        // ca_file.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tavrish DALI Presdan");
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    // A status of 400 or above becomes an error result; without this the error page would be
    // returned as the body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    // libcurl keeps only a pointer to the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && !body.empty();
}

update_checker::update_checker()
    : fetch([](const std::string& url, std::string& body) { return fetch_over_https(url, body); })
{
}

// The worker uses this object, and destroying a joinable std::thread would end the process.
update_checker::~update_checker() { wait(); }

void update_checker::start(std::function<void()> done)
{
    // The exchange tests and claims in one step. A call during a running check returns here and
    // its callback is dropped.
    if (running_.exchange(true)) return;
    // A joinable thread: the mark is set before it starts, so a quick check
    // cannot clear it first and leave exit waiting for nothing.
    if (thread_.joinable()) thread_.join();
    // The previous worker is joined by now, so nothing reads done_ while it is replaced.
    done_ = std::move(done);
    thread_ = std::thread([this] {
        run();
        // Cleared only after the callback has returned, so a start from inside the callback is
        // ignored.
        running_ = false;
    });
}

// Must not be called from the done callback, where the thread would be joining itself.
void update_checker::wait()
{
    if (thread_.joinable()) thread_.join();
}

update_info update_checker::result() const
{
    std::lock_guard guard(mutex_);
    return info_;
}

// A refused server, failed download or failed parse keeps the previous result; an exception clears
// it.
bool update_checker::run()
{
    try {
        if (!is_valid_update_server(server)) return false;
        std::string body;
        if (!fetch || !fetch(server + "/de/downloads/presdan_version.xml", body)) return false;
        update_info info;
        {
            // Held just for the copy; the download above runs unlocked, so result never waits for
            // the network.
            std::lock_guard guard(mutex_);
            info = info_;
        }
        info.versions.clear();
        if (!parse_update_info(body, info)) return false;
        {
            std::lock_guard guard(mutex_);
            info_ = std::move(info);
        }
        if (done_) done_();
        return true;
    } catch (const std::exception& e) {
        logging::warning("update check: {}", e.what());
        std::lock_guard guard(mutex_);
        info_ = {};
        return false;
    }
}
