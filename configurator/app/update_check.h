#pragma once
// The check for a newer published program version: a small XML document
// fetched on a thread of its own. The server is a setting (profile
// "Updates" "server", an https:// address); without one nothing is fetched.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct version_record {
    int major = 0;
    int minor = 0;
    int maintenance = 0;
    int build = 0;
    std::string phase;
    std::vector<std::wstring> changes;
    std::vector<std::wstring> link_texts;
    std::vector<std::wstring> link_urls;
};

struct update_info {
    std::map<int, std::vector<version_record>> versions;
    std::vector<std::wstring> names;
};

// Reads the update-information document; false when it is not well-formed
// or has no "update_info" element.
bool parse_update_info(std::string_view xml, update_info& out);

// The newest firmware the update information lists for a product name: the
// first three numbers (major, minor, maintenance) of the first record of
// the name's entry; none when the name is not listed or its entry holds no
// record.
std::optional<std::array<int, 3>> newest_listed_firmware(const update_info& info, std::wstring_view product);

// True when the published version (major, minor, maintenance, build) is
// newer than the program's (major, minor, build, revision).
bool is_newer_version(const std::array<int, 4>& program, const std::array<int, 4>& latest);

// "https://host[:port]" and nothing else: no user part, path or query.
bool is_valid_update_server(const std::string& server);

class update_checker {
public:
    // Fetches a URL into the body; false on any failure. Replaced by tests.
    using fetcher = std::function<bool(const std::string& url, std::string& body)>;

    update_checker();
    ~update_checker();  // waits for a running check
    update_checker(const update_checker&) = delete;
    update_checker& operator=(const update_checker&) = delete;

    // Starts the check unless one runs; `done` runs on the check's thread
    // after a document was read (the application posts itself a message).
    void start(std::function<void()> done);
    bool running() const { return running_.load(); }
    void wait();

    // The result of the last completed check, for the user-interface thread.
    update_info result() const;

    fetcher fetch;
    std::string server;  // from the profile

private:
    bool run();

    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    update_info info_;
    std::function<void()> done_;
};

// The HTTPS download with certificate and host checks, against the system's
// certificate store or, when given, the certificates of ca_file alone.
bool fetch_over_https(const std::string& url, std::string& body, const std::string& ca_file = {});
