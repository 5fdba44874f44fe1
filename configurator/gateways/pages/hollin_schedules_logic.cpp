/*
 * Keeps a list of scheduled tasks and the slot table they expand into in step. The task list is
 * the source: after each add, replace or remove, assign_schedule_slots rebuilds the slots from it
 * through the settings' store_tasks. Adding and replacing can run out of slots, so both make their
 * trial on a copy and touch set_ only once that trial has passed.
 */
#include "configurator/gateways/pages/hollin_schedules_logic.h"

#include <algorithm>
#include <functional>

size_t hollin_task_entry_count(const hollin_scheduled_task& task)
{
    std::vector<hollin_schedule_entry> entries;
    hollin_encode_task(task, entries);
    return entries.size();
}

bool assign_schedule_slots(hollin_schedule_set& set)
{
    // set is overwritten even when the tasks do not all fit, so a caller that must keep the old
    // state on failure passes a copy, as replace does.
    DALIHollinSettings work;
    work.schedule_table = set;
    const bool all = work.store_tasks();
    set = std::move(work.schedule_table);
    return all;
}

std::vector<hollin_schedule_row> hollin_schedules_model::rows() const
{
    std::vector<hollin_schedule_row> out;
    for (size_t i = 0; i < set_.scheduled_tasks.size(); ++i) {
        const auto& t = set_.scheduled_tasks[i];
        out.push_back({int(i), std::to_wstring(i), t.enabled ? L"\u2022" : L"", t.name});
    }
    return out;
}

size_t hollin_schedules_model::count_free_slots()
{
    size_t free = 0;
    for (uint32_t slot = 0; slot < hollin_schedule_table::slot_count; ++slot) {
        auto found = set_.entries.find(slot);
        if (found == set_.entries.end()) {
            set_.entries.emplace(slot, hollin_schedule_entry{});
            ++free;
        } else if (!found->second.in_use()) {
            ++free;
        }
    }
    return free;
}

bool hollin_schedules_model::add(const hollin_scheduled_task& task)
{
    // Counted on a copy: a refused task leaves the set exactly as it was,
    // so it does not count as a change of the schedule.
    hollin_schedules_model work = *this;
    if (work.count_free_slots() < hollin_task_entry_count(task)) return false;
    set_ = std::move(work.set_);
    set_.scheduled_tasks.push_back(task);
    assign_schedule_slots(set_);
    return true;
}

bool hollin_schedules_model::replace(size_t index, const hollin_scheduled_task& task)
{
    if (index >= set_.scheduled_tasks.size()) return false;
    hollin_schedule_set work = set_;
    work.scheduled_tasks[index] = task;
    if (!assign_schedule_slots(work)) return false;
    set_ = std::move(work);
    return true;
}

void hollin_schedules_model::remove(std::vector<size_t> indexes)
{
    // Erasing from the highest index down keeps the remaining indexes right, and duplicates must
    // go or a second erase would take a neighbour: 3, 1, 3 removes task 3, then task 1.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (size_t i : indexes)
        if (i < set_.scheduled_tasks.size()) set_.scheduled_tasks.erase(set_.scheduled_tasks.begin() + std::ptrdiff_t(i));
    assign_schedule_slots(set_);
}
