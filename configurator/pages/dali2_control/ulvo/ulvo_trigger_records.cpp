/*
 * Packs an address and a line into a trigger target's single id and takes them apart again. A
 * broadcast id is the line itself, a group id adds 16 per line and a gear id 64. targets_on_lines
 * must use the same factors as target_address_part and target_line. Sources need no packing, as
 * they carry their line separately.
 */
#include "configurator/pages/dali2_control/ulvo/ulvo_trigger_records.h"

namespace ulvo_pages {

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
    // Bits above 3 are ignored; an empty set gives an empty list.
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
