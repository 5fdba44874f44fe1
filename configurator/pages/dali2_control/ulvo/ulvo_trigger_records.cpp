#include "configurator/pages/dali2_control/ulvo/ulvo_trigger_records.h"

#include <algorithm>

#include <fmt/format.h>

namespace ulvo_pages {

namespace {

constexpr const char* source_order[3] = {"broadcast", "d16group", "d16gear"};
constexpr const char* target_order[3] = {"broadcast", "group", "daliGear"};

bool same_source(const trigger_source& a, const trigger_source& b)
{
    return a.type == b.type && a.address == b.address && a.line == b.line;
}

bool same_target(const trigger_target& a, const trigger_target& b) { return a.type == b.type && a.id == b.id; }

bool source_like(const trigger_source& a, const trigger_source& b)
{
    return a.type == b.type && a.address == b.address;
}

bool target_like(const trigger_target& a, const trigger_target& b)
{
    return a.type == b.type && target_address_part(a) == target_address_part(b);
}

template <class Element, class Before, class Same>
void merge_into(std::vector<Element>& list, const std::vector<Element>& added, Before before, Same same)
{
    for (const Element& e : added) {
        const auto at = std::lower_bound(list.begin(), list.end(), e, before);
        if (at != list.end() && same(*at, e)) continue;
        list.insert(at, e);
    }
}

}  // namespace

int32_t target_address_part(const trigger_target& t)
{
    if (t.type == "broadcast") return 255;
    if (t.type == "group") return t.id % 16;
    if (t.type == "daliGear") return t.id % 64;
    return t.id;
}

int32_t target_line(const trigger_target& t)
{
    if (t.type == "broadcast") return t.id;
    if (t.type == "group") return t.id / 16;
    if (t.type == "daliGear") return t.id / 64;
    return 0;
}

int32_t target_dialog_line(const trigger_target& t)
{
    if (t.type == "broadcast" || t.type == "group" || t.type == "daliGear" || t.type == "device") return target_line(t);
    return t.id;
}

std::string source_text(const trigger_source& s)
{
    std::string kind;
    if (s.type == "broadcast")
        kind = "Broadcast";
    else if (s.type == "d16group")
        kind = fmt::format("Group G{}", s.address);
    else if (s.type == "d16gear")
        kind = fmt::format("Gear A{}", s.address);
    else
        kind = "unknown";
    return fmt::format("Address match {} on line {}", kind, s.line);
}

std::string target_text(const trigger_target& t)
{
    std::string kind;
    if (t.type == "broadcast")
        kind = "Broadcast";
    else if (t.type == "group")
        kind = fmt::format("Group G{}", target_address_part(t));
    else if (t.type == "daliGear")
        kind = fmt::format("Address A{}", target_address_part(t));
    else if (t.type == "device")
        kind = fmt::format("Device id {}", t.id);
    else
        kind = "unknown";
    return fmt::format("Transmit to {} on line {}", kind, std::clamp(target_line(t), 0, 3));
}

int compare_address_kinds(const std::string& a, const std::string& b, const char* const (&order)[3])
{
    const auto rank = [&](const std::string& type) {
        for (int i = 0; i < 3; ++i)
            if (type == order[i]) return i;
        return 3;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra < 3) return 0;
    return a.compare(b);
}

bool source_before(const trigger_source& a, const trigger_source& b)
{
    if (const int c = compare_address_kinds(a.type, b.type, source_order)) return c < 0;
    if (a.line != b.line) return a.line < b.line;
    return a.address < b.address;
}

bool target_before(const trigger_target& a, const trigger_target& b)
{
    if (const int c = compare_address_kinds(a.type, b.type, target_order)) return c < 0;
    return a.id < b.id;
}

void insert_sources(std::vector<trigger_source>& list, const std::vector<trigger_source>& added)
{
    merge_into(list, added, source_before, same_source);
}

void insert_targets(std::vector<trigger_target>& list, const std::vector<trigger_target>& added)
{
    merge_into(list, added, target_before, same_target);
}

std::vector<trigger_source> collect_sources_like(const std::vector<trigger_source>& list, int index)
{
    std::vector<trigger_source> out;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return out;
    const trigger_source model = list[static_cast<size_t>(index)];
    for (const auto& s : list)
        if (source_like(s, model)) out.push_back(s);
    return out;
}

std::vector<trigger_target> collect_targets_like(const std::vector<trigger_target>& list, int index)
{
    std::vector<trigger_target> out;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return out;
    const trigger_target model = list[static_cast<size_t>(index)];
    for (const auto& t : list)
        if (target_like(t, model)) out.push_back(t);
    return out;
}

void remove_sources_like(std::vector<trigger_source>& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    const trigger_source model = list[static_cast<size_t>(index)];
    std::erase_if(list, [&](const trigger_source& s) { return source_like(s, model); });
}

void remove_targets_like(std::vector<trigger_target>& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    const trigger_target model = list[static_cast<size_t>(index)];
    std::erase_if(list, [&](const trigger_target& t) { return target_like(t, model); });
}

std::string source_type_of_kind(int kind)
{
    switch (kind) {
    case 0: return "broadcast";
    case 1: return "d16group";
    case 2: return "d16gear";
    default: return {};
    }
}

std::string target_type_of_kind(int kind)
{
    switch (kind) {
    case 0: return "broadcast";
    case 1: return "group";
    case 2: return "daliGear";
    default: return {};
    }
}

int kind_of_source_type(const std::string& type)
{
    if (type == "d16group") return 1;
    if (type == "d16gear") return 2;
    return 0;
}

int kind_of_target_type(const std::string& type)
{
    if (type == "group") return 1;
    if (type == "daliGear") return 2;
    return 0;
}

std::vector<trigger_source> sources_on_lines(int kind, int32_t address, line_set lines)
{
    std::vector<trigger_source> out;
    for (int32_t line = 0; line < 4; ++line)
        if (lines & (1u << line)) out.push_back({source_type_of_kind(kind), address, line});
    return out;
}

std::vector<trigger_target> targets_on_lines(int kind, int32_t value, line_set lines)
{
    std::vector<trigger_target> out;
    for (int32_t line = 0; line < 4; ++line) {
        if (!(lines & (1u << line))) continue;
        int32_t id = line;
        if (kind == 1) id = value + 16 * line;
        if (kind == 2) id = value + 64 * line;
        out.push_back({target_type_of_kind(kind), id});
    }
    return out;
}

}  // namespace ulvo_pages
