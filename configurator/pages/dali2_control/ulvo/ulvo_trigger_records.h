#pragma once
// The IoT gateway's trigger actions as the pages edit them: how a target's
// id packs address and line, the texts of the tree, the order the lists are
// kept in (sorted, no two equal elements), the groups of like elements that
// Edit and Delete act on, and the escaped form of a typed name.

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

// "Address match {kind} on line {line}".
std::string source_text(const trigger_source& source);
// "Transmit to {kind} on line {line}", the line limited to 0..3.
std::string target_text(const trigger_target& target);

// <0, 0, >0: the rank of each type in the list (types not in it after all
// of them, by byte-wise comparison among themselves).
int compare_address_kinds(const std::string& a, const std::string& b, const char* const (&order)[3]);
bool source_before(const trigger_source& a, const trigger_source& b);
bool target_before(const trigger_target& a, const trigger_target& b);

// Merges the new elements into the sorted list; an element equal to one
// present is dropped.
void insert_sources(std::vector<trigger_source>& list, const std::vector<trigger_source>& added);
void insert_targets(std::vector<trigger_target>& list, const std::vector<trigger_target>& added);

// The elements like the one at index (same type and address, whatever the
// line); none for an index outside the list.
std::vector<trigger_source> collect_sources_like(const std::vector<trigger_source>& list, int index);
std::vector<trigger_target> collect_targets_like(const std::vector<trigger_target>& list, int index);
void remove_sources_like(std::vector<trigger_source>& list, int index);
void remove_targets_like(std::vector<trigger_target>& list, int index);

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
