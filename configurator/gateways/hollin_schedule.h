#pragma once
// The gateway's time schedule: up to 128 entries of 14 bytes, each switching
// one destination at one time, shown and edited as tasks (one timing and one
// command with all its destinations). The codec converts between the two.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_records.h"

struct hollin_scheduled_task {
    static constexpr int32_t direct_arc_power = 999;  // the level is the extra byte

    std::wstring name;
    bool enabled = false;
    uint16_t time = 0;
    uint16_t month_mask = 0;
    uint8_t weekday_mask = 0;
    uint32_t day_mask = 0;
    uint8_t kind = 0;
    int32_t command = 0;
    uint8_t extra = 0;
    uint16_t zone_mask = 0;
    struct line_destinations {
        bool broadcast = false;
        uint16_t groups = 0;
        uint64_t addresses = 0;
        bool operator==(const line_destinations&) const = default;
    };
    std::array<line_destinations, 4> lines{};

    // Every field, name and destinations included (the table's equality).
    bool operator==(const hollin_scheduled_task&) const = default;
};

std::vector<hollin_scheduled_task> hollin_decode_schedule(const std::vector<hollin_schedule_entry>& entries);
void hollin_encode_task(const hollin_scheduled_task& task, std::vector<hollin_schedule_entry>& out);
void hollin_merge_entry_into_task(const hollin_schedule_entry& entry, hollin_scheduled_task& task);
bool hollin_entry_matches_task(const hollin_schedule_entry& entry, const hollin_scheduled_task& task);
// Timing and command; names and destinations are not compared.
bool hollin_tasks_equal(const hollin_scheduled_task& a, const hollin_scheduled_task& b);
