/*
 * Decides where one channel's macros go in the table it shares with three siblings, and returns
 * the block writes that achieve it without sending anything. A single pass over the group both
 * marks the entries the siblings occupy and builds a fully packed copy of the table. The total
 * size is then checked, a free run is searched for, and the packed copy is used only if no run is
 * long enough.
 */
#include "configurator/pages/zephal/zephal_receiver_plans.h"

#include <algorithm>
#include <bitset>
#include <optional>

namespace zephal_receiver {

shared_macro_plan plan_shared_macro_write(uint8_t channel, std::array<uint8_t, 13> table,
                                          const std::vector<uint8_t>& cmdx, const std::vector<uint8_t>& cmdy,
                                          const std::vector<shared_sibling>& siblings)
{
    // Channel 6, for example, uses table 12 with siblings 4, 5 and 7; channel 9 uses table 13 with
    // 8, 10 and 11.
    const uint8_t shared_table = channel < 8 ? 12 : 13;
    const uint8_t group = channel < 8 ? 4 : 8;
    std::bitset<shared_table_entries> occupied;
    std::vector<uint8_t> packed;
    struct moved {
        uint8_t channel, length, start;
    };
    std::vector<moved> offsets;
    std::array<uint8_t, 13> own = table;

    // Marking stops at the table's end, as bitset::set throws past it: start 190 with 10 bytes
    // marks only 190 and 191.
    auto mark = [&](unsigned first, size_t n) {
        for (size_t i = 0; i < n && first + i < shared_table_entries; ++i) occupied.set(first + i);
    };
    for (uint8_t c = group; c < group + 4; ++c) {
        if (c == channel) {
            // The clamp to 255 never reaches a plan: a packed size that large already exceeds 192
            // and ends as too_big.
            own[12] = static_cast<uint8_t>(std::min<size_t>(packed.size(), 255));
            packed.insert(packed.end(), cmdx.begin(), cmdx.end());
            own[11] = static_cast<uint8_t>(cmdx.size());
            packed.insert(packed.end(), cmdy.begin(), cmdy.end());
            continue;
        }
        const auto it = std::find_if(siblings.begin(), siblings.end(), [c](const shared_sibling& s) { return s.channel == c; });
        if (it == siblings.end()) continue;
        const shared_sibling& s = *it;
        const bool x = s.cmdx_is_macro() && !s.cmdx.empty(), y = s.cmdy_is_macro() && !s.cmdy.empty();
        if (x) mark(s.start_entry(), s.cmdx.size());
        // CmdY lies directly behind CmdX, so its place is start plus CmdX length; no entry stores
        // it separately.
        if (y) mark(static_cast<unsigned>(s.start_entry()) + s.length_entry(), s.cmdy.size());
        moved m{c, 0, 0};
        if (x) {
            m.start = static_cast<uint8_t>(std::min<size_t>(packed.size(), 255));
            m.length = static_cast<uint8_t>(s.cmdx.size());
            packed.insert(packed.end(), s.cmdx.begin(), s.cmdx.end());
        }
        if (y) {
            if (!x) m.start = static_cast<uint8_t>(std::min<size_t>(packed.size(), 255));
            packed.insert(packed.end(), s.cmdy.begin(), s.cmdy.end());
        }
        offsets.push_back(m);
    }

    shared_macro_plan plan;
    if (packed.size() > shared_table_entries) {
        plan.kind = shared_macro_plan::outcome::too_big;
        return plan;
    }
    const size_t k = cmdx.size() + cmdy.size();
    std::optional<unsigned> gap;
    // The channel's own old entries are not marked, so they count as free. With no macro bytes, k
    // is 0 and the first test succeeds at entry 0.
    for (unsigned s = 0; s + k <= shared_table_entries && !gap; ++s) {
        bool free = true;
        for (size_t i = 0; i < k && free; ++i) free = !occupied.test(s + i);
        if (free) gap = s;
    }
    if (gap) {
        std::vector<uint8_t> bytes(cmdx);
        bytes.insert(bytes.end(), cmdy.begin(), cmdy.end());
        table[11] = static_cast<uint8_t>(cmdx.size());
        table[12] = static_cast<uint8_t>(*gap);
        if (!bytes.empty()) plan.blocks.push_back({shared_table, static_cast<uint8_t>(*gap), bytes});
        plan.blocks.push_back({channel, 0, std::vector<uint8_t>(table.begin(), table.end())});
        return plan;
    }
    // Reached when the bytes fit only in pieces. Example: siblings at 50..99 and 150..191 leave
    // two runs of 50; 60 new bytes fit neither, but the total of 152 fits once packed.
    plan.kind = shared_macro_plan::outcome::repack;
    plan.blocks.push_back({channel, 0, std::vector<uint8_t>(own.begin(), own.end())});
    for (const moved& m : offsets) plan.blocks.push_back({m.channel, 11, {m.length, m.start}});
    plan.blocks.push_back({shared_table, 0, packed});
    return plan;
}

}  // namespace zephal_receiver
