#pragma once
// Plans of the receiver's channel writes as blocks of table entries, made
// from the channel tables and macros alone, so that the page's worker only
// sends them: where a channel of 4..11 puts its macros in the table its
// group of four channels shares (tables 12 and 13, entries 0..191).

#include <array>
#include <cstdint>
#include <vector>

namespace zephal_receiver {

inline constexpr unsigned shared_table_entries = 192;

// One block write: entries first .. first + values.size() - 1 of a table.
struct table_block {
    uint8_t table = 0;
    uint8_t first = 0;
    std::vector<uint8_t> values;
    bool operator==(const table_block&) const = default;
};

// Another channel of the group as the device holds it: its entries 4..12
// and the bytes of its macros read from their old place.
struct shared_sibling {
    uint8_t channel = 0;
    std::array<uint8_t, 9> entries{};  // entries 4..12
    std::vector<uint8_t> cmdx, cmdy;
    bool cmdx_is_macro() const { return entries[2] & 0x20; }
    bool cmdy_is_macro() const { return entries[3] & 0x20; }
    uint8_t length_entry() const { return entries[7]; }  // entry 11
    uint8_t start_entry() const { return entries[8]; }   // entry 12
};

struct shared_macro_plan {
    enum class outcome { gap, repack, too_big } kind = outcome::gap;
    std::vector<table_block> blocks;
};

// The written channel (4..11) with its table entries 0..12 (macro kinds
// already device codes) and its new macros; the three siblings in any
// order. A gap of the macros' size among the entries the siblings do not
// use takes them at the lowest place; without one the whole table is packed
// again in channel order; more than 192 bytes in all are refused.
shared_macro_plan plan_shared_macro_write(uint8_t channel, std::array<uint8_t, 13> table,
                                          const std::vector<uint8_t>& cmdx, const std::vector<uint8_t>& cmdy,
                                          const std::vector<shared_sibling>& siblings);

}  // namespace zephal_receiver
