#pragma once
// The program-wide offline switch: while set, every frame a device sends is
// refused (-111) and pages skip their bus reads. Only the offline command
// of the tree bar changes it; worker threads read it.

#include <atomic>

extern std::atomic<bool> work_offline;
