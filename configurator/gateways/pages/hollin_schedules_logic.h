#pragma once
// The schedules tab's working copy apart from its list view: the tasks of
// the gateway's time schedule and the 128 slots they expand into. The slots
// are always packed from slot 0 in task order, so a task's slots move when
// an earlier task grows, shrinks or is deleted.

#include <cstddef>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_settings.h"

using hollin_schedule_set = hollin_schedule_table;

// The entries the task needs (one per zone, one for the broadcast lines, one
// per group and per short address; one for the other kinds in use).
size_t hollin_task_entry_count(const hollin_scheduled_task& task);
// Empties the slot table and gives every task's entries, in list order, the
// lowest free slots; false (and nothing beyond slot 127 stored) when the
// tasks need more than 128 slots.
bool assign_schedule_slots(hollin_schedule_set& set);

struct hollin_schedule_row {
    int index = 0;
    std::wstring n, enabled, name;
};

class hollin_schedules_model {
public:
    static constexpr const wchar_t* no_space_text = L"No more free space available!";

    void load(const hollin_schedule_set& set) { set_ = set; }
    void store(hollin_schedule_set& set) const { set = set_; }
    const hollin_schedule_set& set() const { return set_; }

    std::vector<hollin_schedule_row> rows() const;
    const hollin_scheduled_task& task(size_t index) const { return set_.scheduled_tasks.at(index); }
    size_t task_count() const { return set_.scheduled_tasks.size(); }

    // Slots 0..127 free for a new task's entries; absent slots are inserted
    // with the free pattern as they are counted.
    size_t count_free_slots();
    // False, and nothing added, when the free slots do not hold the task.
    bool add(const hollin_scheduled_task& task);
    // False, and the old task kept, when the edited task would push the
    // tasks beyond slot 127.
    bool replace(size_t index, const hollin_scheduled_task& task);
    // The tasks at these indexes, in any order; unknown indexes are skipped.
    void remove(std::vector<size_t> indexes);

private:
    hollin_schedule_set set_;
};
