#pragma once
// The worker procedures of the firmware update dialog: one target, or
// several networks one after another. Each network's I/O token is held for
// its whole transfer; the process-wide exclusivity is taken once for the
// whole job, so that the networks of a job do not refuse each other.

#include <filesystem>
#include <string>
#include <vector>

#include "configurator/firmware/firmware_updater.h"

struct update_job {
    std::vector<device_ptr> nodes;
    std::filesystem::path path;
    int short_address = 255;
    int kind = 0;
    universal_bootloader_params universal;
    updater_environment environment;
    // How long a single-node update waits for a stopping localize operation.
    unsigned localize_wait_ms = 10000;
};

// The name the I/O token is taken with.
inline constexpr const char* firmware_update_operation = "Firmware update";

// Runs the job on the calling (worker) thread and posts its finished
// message: the result of the one node, or 20 with the summary written to
// *summary (under updater_mutex) for several. Returns what it posted.
int run_update_job(const update_job& job, std::wstring* summary);

// The network's display text in the summary.
std::wstring network_display_text(const CDALIDevice& network);
