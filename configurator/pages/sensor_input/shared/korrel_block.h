#pragma once
// One Korrel parameter table as the DALI-1 sensor and input pages exchange
// it with their host page: the host turns a table's byte image into a block
// before a sub-page loads it and turns the block a sub-page stored back
// into the image of its edit copy.

#include <array>
#include <cstdint>
#include <vector>

struct korrel_parameter_block {
    static constexpr int capacity = 255;

    int table = 0;
    int first_index = 0;
    // Entries held; -1 while not set (a write then asks the device).
    int count = -1;
    // One entry per value; the low byte is the entry.
    std::array<int, capacity> values{};

    // values := the bytes (the rest 0), first index 0, count := their
    // number; the table number stays. Bytes past the capacity are dropped.
    void assign_bytes(const std::vector<uint8_t>& bytes);
    // A fresh block for a store: the table, first index 0, count -1, zeros.
    static korrel_parameter_block for_store(int table);
};

// The input pages know the same record by this name.
using parameter_block = korrel_parameter_block;

// out := the low bytes of count values from start. A negative count takes
// the block's own, and when that is negative or 256 or more, 255; the range
// never reaches past the last value.
void parameter_block_to_bytes(const korrel_parameter_block& block, std::vector<uint8_t>& out, int start, int count);
// One value per byte; the count is the number of bytes.
void parameter_block_from_bytes(korrel_parameter_block& block, const std::vector<uint8_t>& bytes);
