#pragma once
// The document's backups: the numbered backups "saved_network_1.dnc" (the
// newest) to "saved_network_10.dnc", written when the document closes, and
// "auto_recovery.dnc", written instead when the session ends, in the folder
// "backup" of the program's per-user data folder. Each holds the stored
// network file unchanged.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class network_backups {
public:
    static constexpr int count = 10;
    static constexpr const char* auto_recovery_name = "auto_recovery.dnc";

    // The program's data folder ("DALI Presdan" in the user's data folder)
    // + "backup".
    static std::filesystem::path default_folder();

    explicit network_backups(std::filesystem::path folder = default_folder());

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path numbered(int k) const;  // "saved_network_{k}.dnc"
    std::filesystem::path auto_recovery() const;

    enum class save_result {
        written,
        unchanged,  // numbered backup 1 already holds these bytes: nothing was rotated
        failed,     // the folder or the file could not be written; the backups are as they were
    };
    // The stored file of the document as backup 1 (after rotating 1..9 to
    // 2..10, once the new file is safely on disk) or as the auto-recovery
    // file. `reason` receives the cause of a failure.
    save_result save(std::span<const uint8_t> stored_file, bool auto_recovery, std::string* reason = nullptr);

    // The bytes of backup 1 or of the auto-recovery file; none when the file
    // is missing, unreadable or empty.
    std::optional<std::vector<uint8_t>> load(bool auto_recovery) const;

private:
    bool rotate(std::string* reason);
    std::filesystem::path folder_;
};
