/*
 * Carries out a firmware update job on the calling thread, for one network or for several in turn,
 * and reports through posted messages as well as the return value. A single network may wait for a
 * localize operation to stop, then runs its updater while holding the I/O token. Several networks
 * share one process-wide exclusivity; their updaters are all created first, then run one by one,
 * each under its own token. Their progress is merged into one mean and their results into one
 * summary text. An exception ends either path with the unexpected result.
 */
#include "configurator/firmware/update_jobs.h"
#include "configurator/bus/io_operation_lock.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

namespace {

constexpr platform::UINT stop_localize_message = platform::WM_USER + 177;
constexpr const char* log_source = "DALIDeviceProperties\\VessaLoader";

// Only failures of the erase or of a block, or a device that left its bootloader during the erase,
// are tried again. Other results are final at once.
bool worth_a_second_run(int r)
{
    return r == update_result::erase_failed || r == update_result::block_failed || r == update_result::left_during_erase;
}

// Runs the same updater twice at most. The second result replaces the first, whatever it is.
int run_twice_if_needed(firmware_updater& updater)
{
    int result = updater.run();
    if (worth_a_second_run(result)) {
        logging::warning("{}: update ended with {}; once more", log_source, result);
        result = updater.run();
    }
    return result;
}

// The upper 16 bits carry the network index and the lower 16 the message kind, so index 2 gives
// 0x20000 | finished. Without a post callback nothing is sent.
void post_finished(const updater_environment& env, unsigned value, uint16_t index)
{
    if (env.post) env.post(value, static_cast<uint32_t>(index) << 16 | update_message::finished);
}

}  // namespace

std::wstring network_display_text(const CDALIDevice& network)
{
    return network.name.empty() ? L"Network " + std::to_wstring(network.id) : network.name;
}

int run_update_job(const update_job& job, std::wstring* summary)
{
    try {
        // An empty list takes the path for several networks and yields a summary with only its
        // heading.
        if (job.nodes.size() == 1) {
            firmware_updater updater(job.nodes[0], job.environment, job.path, job.short_address, job.kind);
            updater.universal = job.universal;
            int64_t waited_ms = 0;
            int result;
            for (;;) {
                // A new token is tried in each round. Once acquired, it is held over both runs, so
                // no other operation gets in between them.
                io_operation_lock token(job.nodes[0], firmware_update_operation, io_token_once);
                if (!token.bus()) {
                    result = update_result::device_not_available;
                    break;
                }
                if (token.acquired()) {
                    result = run_twice_if_needed(updater);
                    break;
                }
                const std::string holder = token.holder_name();
                logging::warning("{}: Unable to start firmware update, because active I/O operation ({})", log_source,
                                 holder);
                // Only a localize operation is worth waiting for; any other holder ends the job at
                // once. With the default 10000 ms there are 34 waits of 300 ms, as 33 make only
                // 9900, and the next failed try gives bus_busy.
                if (holder != "Localize" || waited_ms >= job.localize_wait_ms) {
                    result = update_result::bus_busy;
                    break;
                }
                post_to_application(stop_localize_message, 0, 0);
                job.environment.sleep(300);
                waited_ms += 300;
            }
            post_finished(job.environment, static_cast<unsigned>(result), 0);
            return result;
        }

        // Several networks: one after another under one exclusivity.
        if (!try_begin_exclusive_update()) {
            post_finished(job.environment, update_result::already_running, update_message::combined_index);
            return update_result::already_running;
        }
        // Declared only after the exclusivity was obtained, so a refused job doesn't end another
        // job's. The destructor also covers exceptions.
        struct release_t {
            ~release_t() { end_exclusive_update(); }
        } release;
        std::vector<std::unique_ptr<firmware_updater>> updaters;
        int last_mean = -1;
        // Averages the updaters whose result is still running, with integer division: 40 and 61
        // give 50. Finished networks drop out, and an unchanged mean is not posted again.
        auto post_mean = [&] {
            int sum = 0, running = 0;
            for (const auto& u : updaters)
                if (u->get_result() == update_result::running) {
                    sum += u->get_progress();
                    ++running;
                }
            if (running == 0) return;
            const int mean = sum / running;
            if (mean != last_mean && job.environment.post) {
                last_mean = mean;
                job.environment.post(static_cast<unsigned>(mean),
                                     static_cast<uint32_t>(update_message::combined_index) << 16);
            }
        };
        for (size_t i = 0; i < job.nodes.size(); ++i) {
            updater_environment env = job.environment;
            // Each progress message only triggers a new mean; its own value is ignored. Other
            // messages of the single updaters are dropped, so the receiver sees one finished
            // message for the whole job.
            env.post = [&post_mean](unsigned, uint32_t lparam) {
                if ((lparam & 0xFFFF) == update_message::progress) post_mean();
            };
            updaters.push_back(
                std::make_unique<firmware_updater>(job.nodes[i], env, job.path, job.short_address, job.kind));
            updaters.back()->universal = job.universal;
            updaters.back()->index = static_cast<uint16_t>(i);
            updaters.back()->exclusivity_held_by_owner = true;
        }
        for (auto& u : updaters) {
            // There is no waiting here: a busy or absent network gets its result and the next one
            // follows.
            io_operation_lock token(u->node, firmware_update_operation, io_token_once);
            int result;
            if (!token.bus()) {
                result = update_result::device_not_available;
            } else if (!token.acquired()) {
                logging::warning("{}: Unable to start firmware update on network, because active I/O operation ({})",
                                 log_source, token.holder_name());
                result = update_result::bus_busy;
            } else {
                result = run_twice_if_needed(*u);
            }
            // Set for networks that never ran as well, since the summary reads its results from
            // the updaters.
            u->set_result(result);
            post_mean();
        }
        std::wstring text = L"Multiple networks Update results:\n";
        for (const auto& u : updaters)
            text += L"\n" + network_display_text(*u->node) + L" : " + update_result_text(u->get_result());
        if (summary) {
            // The text is complete before the lock is taken, and it is stored before the finished
            // message, so the receiver finds it ready.
            std::lock_guard guard(updater_mutex());
            *summary = text;
        }
        post_finished(job.environment, update_result::multiple_networks, update_message::combined_index);
        return update_result::multiple_networks;
    } catch (...) {
        logging::error("{}: firmware update job failed", log_source);
        post_finished(job.environment, update_result::unexpected, update_message::combined_index);
        return update_result::unexpected;
    }
}
