#pragma once
// The IoT gateway's trigger actions as the pages edit them: how a target's
// id packs address and line, the address kinds of the source and target
// dialogs, and the elements those dialogs make over a choice of lines. The
// texts of the editor's tree, the order its lists are kept in and the
// groups of like elements belong to the editor (ulvo_dialogs.h).

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/io/control/ulvo_records.h"

namespace ulvo_pages {

// Lines 0..3 as bits 0..3.
using line_set = unsigned;

// The address column of a target: 255 for broadcast, the group or short
// address, a device's id, the id of an unknown kind.
int32_t target_address_part(const trigger_target& target);
// The line column of a target as the lists show it (0 for a device or an
// unknown kind).
int32_t target_line(const trigger_target& target);
// The line the target dialog checks for the target (an unknown kind: its id).
int32_t target_dialog_line(const trigger_target& target);

// The source and target kinds of the address dialogs by the kind combo's
// item data (0 broadcast, 1 group, 2 short address; others: empty).
std::string source_type_of_kind(int kind);
std::string target_type_of_kind(int kind);
// The kind combo's item data for a type (an unknown type: broadcast).
int kind_of_source_type(const std::string& type);
int kind_of_target_type(const std::string& type);

// One element per checked line, in ascending line order.
std::vector<trigger_source> sources_on_lines(int kind, int32_t address, line_set lines);
std::vector<trigger_target> targets_on_lines(int kind, int32_t value, line_set lines);

}  // namespace ulvo_pages
