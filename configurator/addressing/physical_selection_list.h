#pragma once
// The program's one list of devices found by physical selection: filled by
// the addressing engine from the bus events it receives, read by the list
// window through a copy. One lock guards the entries; the worker adds while
// the window clears, deletes or copies.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A received bus event: the frame word (kind in bits 24..31), its status
// word and when it came (100-ns ticks).
struct physical_selection_event {
    uint32_t frame_word = 0;
    int32_t status = 0;
    int64_t time_stamp = 0;
};

// When a device was addressed, and whether that time is valid (status 0).
struct physical_selection_time {
    int32_t status = 0;
    int64_t time_stamp = 0;
};

struct physical_selection_entry {
    static constexpr int32_t korrel_device_class = 5;
    static constexpr int32_t dali24_device_class = 257;

    physical_selection_entry() = default;
    // From a bus event: a class-5 button event or a 24-bit input event; any
    // other frame word leaves the entry empty (refused by add).
    physical_selection_entry(const physical_selection_event& event, std::wstring name);
    physical_selection_entry(int32_t device_class, int32_t short_address, int32_t button,
                             const physical_selection_time& when, std::wstring name);

    bool operator==(const physical_selection_entry&) const = default;

    std::wstring name;
    int32_t device_class = -1;
    int32_t short_address = -1;
    int32_t button = -1;
    int32_t status = 0;
    int64_t time_stamp = 0;
};

class physical_selection_list {
public:
    physical_selection_list() = default;
    physical_selection_list(const physical_selection_list&) = delete;
    physical_selection_list& operator=(const physical_selection_list&) = delete;

    // The program-wide list, made on first use.
    static physical_selection_list& instance();

    // Appends when the short address is below 64, the button not negative,
    // the status 0 and the entry later than the last one.
    void add(const physical_selection_entry& entry);
    void clear();
    // Indexes ascending; indexes beyond the list are ignored.
    void remove_entries(const std::vector<unsigned>& indexes);
    void copy_entries(std::vector<physical_selection_entry>& out) const;

private:
    mutable std::mutex lock_;
    std::vector<physical_selection_entry> entries_;
};
