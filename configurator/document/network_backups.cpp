#include "configurator/document/network_backups.h"

#include <fmt/format.h>

#include <system_error>

#include "common/files/file_write.h"
#include "configurator/document/network_file.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

fs::path network_backups::default_folder() { return platform::app_data_folder() / "DALI Presdan" / "backup"; }

network_backups::network_backups(fs::path folder) : folder_(std::move(folder)) {}

fs::path network_backups::numbered(int k) const { return folder_ / fmt::format("saved_network_{}.dnc", k); }

fs::path network_backups::auto_recovery() const { return folder_ / auto_recovery_name; }

bool network_backups::rotate(std::string* reason)
{
    // Oldest step first, so that each rename replaces the file one number up
    // and the former number 10 is the only one dropped.
    for (int k = count - 1; k >= 1; --k) {
        std::error_code ec;
        if (!fs::exists(numbered(k), ec)) continue;
        fs::rename(numbered(k), numbered(k + 1), ec);
        if (ec) {
            if (reason) *reason = "cannot rotate " + numbered(k).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

network_backups::save_result network_backups::save(std::span<const uint8_t> stored_file, bool auto_recovery,
                                                   std::string* reason)
{
    if (!platform::ensure_private_folder(folder_)) {
        if (reason) *reason = "cannot make the folder " + folder_.string();
        return save_result::failed;
    }
    try {
        if (auto_recovery) {
            write_file_atomically(this->auto_recovery(), stored_file);
            return save_result::written;
        }
        // An unchanged document would only push the older states out.
        if (const auto newest = load(false);
            newest && std::equal(newest->begin(), newest->end(), stored_file.begin(), stored_file.end()))
            return save_result::unchanged;

        // The new state goes to disk under a name of its own first; the
        // numbers move only when it is safely there.
        const fs::path incoming = folder_ / "saved_network_new.dnc";
        write_file_atomically(incoming, stored_file);
        if (!rotate(reason)) {
            std::error_code ec;
            fs::remove(incoming, ec);
            return save_result::failed;
        }
        std::error_code ec;
        fs::rename(incoming, numbered(1), ec);
        if (ec) {
            if (reason) *reason = "cannot rename " + incoming.string() + ": " + ec.message();
            fs::remove(incoming, ec);
            return save_result::failed;
        }
        return save_result::written;
    } catch (const std::system_error& e) {
        if (reason) *reason = e.what();
        return save_result::failed;
    }
}

std::optional<std::vector<uint8_t>> network_backups::load(bool auto_recovery) const
{
    try {
        auto bytes = read_whole_file(auto_recovery ? this->auto_recovery() : numbered(1), network_file::max_file_size);
        if (bytes.empty()) return std::nullopt;  // an empty file holds no document
        return bytes;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}
