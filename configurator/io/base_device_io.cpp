// The runners, the common bodies of the I/O operations and the device lookup.

#include "configurator/io/base_device_io.h"

#include <atomic>

#include "common/text/text.h"
#include "configurator/sending/network_list.h"
#include "platform/logging/logger.h"

void error_reporting_interface::add_error(uint32_t text_id)
{
    const auto& load = io_texts().load_resource_string;
    messages.push_back(load ? load(text_id) : std::wstring());
}

io_results_t run_action_list(const std::vector<io_action>& actions, ProgressTrackerInterface* tracker,
                             const char* failure_format)
{
    if (actions.empty()) return io_failed;
    if (tracker) tracker->set_range(static_cast<int>(actions.size()) + 1);
    io_results_t r = io_fold_start;
    int position = 0;
    for (const io_action& step : actions) {
        if (tracker) {
            // A step with an empty name leaves the text of the step before it on display; only the
            // position moves.
            if (!step.name.empty()) tracker->set_text(utf8_to_wstring(step.name));
            tracker->set_position(position++);
        }
        // The fold carries the outcome of the earlier steps along, and the failure test below
        // looks at the folded value, so the caller gets the fold and not the bare result of the
        // last step.
        r = fold_io_result(r, step.run());
        if (is_io_failure(r)) {
            // The level decides only whether the line is written; the run ends either way.
            // fmt::runtime is needed because failure_format is a parameter, which fmt cannot check
            // while compiling.
            if (logging::enabled(logging::verbosity_error))
                logging::error(fmt::runtime(failure_format), step.name);
            return r;
        }
    }
    // Every step was neutral: nothing counted.
    return finish_io_fold(r);
}

// A class that keeps this default has an empty list, which run_io_actions turns into io_failed
// rather than a silent success.
std::vector<io_action> BaseDeviceIO::get_io_action_vector(const io_actions&, CDALIDevice&) { return {}; }
bool BaseDeviceIO::supports_io_action(io_actions) { return false; }
int BaseDeviceIO::get_read_step_count(CDALIDevice&) { return -1; }
int BaseDeviceIO::get_write_step_count(CDALIDevice&, BaseDeviceSettings&) { return -1; }
io_results_t BaseDeviceIO::read_device_specific(CDALIDevice&) { return io_failed; }
int BaseDeviceIO::get_read_specific_step_count(CDALIDevice&) { return -1; }
io_results_t BaseDeviceIO::write_device_specific(CDALIDevice&, BaseDeviceSettings&) { return io_failed; }
int BaseDeviceIO::get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings&) { return -1; }
io_results_t BaseDeviceIO::read_device_extended(CDALIDevice&) { return io_failed; }
io_results_t BaseDeviceIO::write_device_extended(CDALIDevice&, BaseDeviceSettings&) { return io_failed; }
int BaseDeviceIO::get_extended_read_step_count(CDALIDevice&) { return -1; }
int BaseDeviceIO::get_extended_write_step_count(CDALIDevice&, BaseDeviceSettings&) { return -1; }
bool BaseDeviceIO::needs_read(CDALIDevice&) { return true; }
bool BaseDeviceIO::needs_extended_read(CDALIDevice&) { return false; }

io_results_t BaseDeviceIO::run_io_actions(io_actions kind, CDALIDevice& device)
{
    const std::vector<io_action> actions = get_io_action_vector(kind, device);
    return run_action_list(actions, progress_tracker, "DALI I/O action failed at \"{}\" step.");
}

bool base_dali_network_io::supports_io_action(io_actions) { return false; }
std::vector<io_action> base_dali_network_io::get_io_action_vector(io_actions, std::shared_ptr<CDALINetwork>)
{
    return {};
}
bool base_dali_network_io::needs_read() { return true; }

io_results_t base_dali_network_io::run_io_actions(io_actions kind)
{
    const std::vector<io_action> actions = get_io_action_vector(kind, network);
    return run_action_list(actions, progress_tracker, "Network interface I/O action failed at \"{}\" step.");
}

namespace {
// Atomic, so the pointer can be exchanged while a worker thread runs steps. It neither owns the
// list nor locks it.
std::atomic<DALINetworkList*> document_networks{nullptr};
}

void set_io_document_networks(DALINetworkList* networks) { document_networks.store(networks); }
DALINetworkList* io_document_networks() { return document_networks.load(); }

std::shared_ptr<CDALIDevice> find_device_in_networks(uint32_t device_id)
{
    // Loaded once, so the null test and the walk use the same list even if another one is set in
    // between.
    DALINetworkList* list = io_document_networks();
    if (!list) return {};
    // Held for the whole walk, so code that takes the same mutex cannot change the networks under
    // the loop. The returned shared_ptr keeps the device alive after the lock is released.
    std::lock_guard lock(list->mutex);
    for (const auto& network : list->networks) {
        if (!network) continue;
        // The first match in list order wins; later networks are not asked.
        if (device_ptr found = network->getDevice(device_id)) return found;
    }
    return {};
}
