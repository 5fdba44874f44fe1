/*
 * Puts default values into a device's settings and, for a live device, writes them to the bus.
 * set_default_configuration fills the settings on the calling thread, then starts a worker from
 * inside the modal window; the worker runs write_defaults and hands its result to the window's
 * close function. Window and progress are reached through hooks, so
 * install_default_configuration_window has to run before a live device can be written.
 */
#include "configurator/catalogue/default_configuration.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/catalogue/firmware_check.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/features.h"
#include "configurator/ui/progress_dialog.h"
#include "platform/logging/logger.h"

namespace {

constexpr const char* default_configuration_text = "Setting Default Configuration";

// Quiescent mode for the write, ended on every way out.
class quiet_mode_guard {
public:
    explicit quiet_mode_guard(CDALINetwork& network) : network_(network) { network_.enter_quiet_mode(255); }
    ~quiet_mode_guard() { network_.exit_quiet_mode(255); }
    quiet_mode_guard(const quiet_mode_guard&) = delete;
    quiet_mode_guard& operator=(const quiet_mode_guard&) = delete;

private:
    // Only a reference: the network has to outlive the guard, which the shared pointer in
    // write_defaults ensures.
    CDALINetwork& network_;
};

// Runs on the worker thread and returns 1 for a completed write, 0 for everything else, including
// a missing network, a missing I/O object or a busy bus. Exceptions are left to the caller.
int write_defaults(const std::shared_ptr<CDALIDevice>& device, BaseDeviceSettings& settings)
{
    std::shared_ptr<CDALINetwork> network = device->get_network();
    if (!network) return 0;
    std::shared_ptr<BaseDeviceIO> io = create_device_io(device);
    if (!io) return 0;
    // Without a short address the device's frames would reach every device
    // of the bus.
    if (device->short_address > 63) {
        logging::warning("default configuration: the device has no short address; nothing sent");
        return 0;
    }
    // One sequence at a time on the bus.
    const io_operation_lock token(device, default_configuration_text);
    // A busy bus is not waited for; the run ends with 0 and the log names the holder.
    if (!token) {
        logging::warning("default configuration: the bus is busy ({})", token.holder_name());
        return 0;
    }
    // The step count is the tracker's full range, from which it works out the percentage.
    const int steps = io->get_write_specific_step_count(*device, settings);
    progress_tracker_helper tracker(default_configuration_hooks().post_progress, steps);
    quiet_mode_guard quiet(*network);
    ProgressTrackerInterface* previous = device->progress_tracker;
    device->progress_tracker = &tracker;
    io->set_progress_tracker(&tracker);
    // The tracker lives on this stack frame, so the device must not keep a pointer to it. The
    // destructor puts the previous one back on every way out, an exception included.
    struct restore {
        CDALIDevice& d;
        ProgressTrackerInterface* p;
        ~restore() { d.progress_tracker = p; }
    } restore_tracker{*device, previous};
    return io->write_device_specific(*device, settings) == io_success ? 1 : 0;
}

}  // namespace

// True means that the defaults are in the settings and, for a live device, also written. Since the
// settings are filled first, they keep the defaults even if the write then fails or the window is
// missing.
bool set_default_configuration(std::shared_ptr<CDALIDevice> device)
{
    if (!device || !device->settings || !device->settings->matches_device(*device)) return false;
    const auto& hooks = default_configuration_hooks();
    // Settings of another family are left untouched.
    if (!hooks.fill_zr_nfc_defaults || !hooks.fill_zr_nfc_defaults(*device)) return false;
    if (device->is_offline()) return true;
    if (!hooks.run_modal) return false;
    // Own references to the settings and the device keep both alive for the worker, even if the
    // device is given other settings meanwhile.
    std::shared_ptr<BaseDeviceSettings> settings = device->settings;
    // Declared outside the callback so that it can be joined after the window has closed.
    std::thread worker;
    const int result = hooks.run_modal(L"Setting Default Configuration", [&](std::function<void(int)> close) {
        worker = std::thread([device, settings, close] {
            int r = 0;
            // An exception leaving a thread function would end the program, so it is logged and
            // turned into result 0.
            try {
                r = write_defaults(device, *settings);
            } catch (const std::exception& e) {
                logging::error("default configuration: {}", e.what());
                r = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(r);
        });
    });
    // A thread still joinable at its destruction ends the program. It is not joinable if the
    // window never called the start function.
    if (worker.joinable()) worker.join();
    return result != 0;
}

bool can_restore_delivery_state(std::shared_ptr<CDALIDevice> device) { return settings_match_device(device); }

bool restore_delivery_state(std::shared_ptr<CDALIDevice> device) { return set_default_configuration(std::move(device)); }

void install_default_configuration_window()
{
    // The dialog of the run going on, for the worker's progress; set and
    // cleared on the user-interface thread around the modal loop, which the
    // worker's posts all fall inside.
    static std::atomic<CLongOperationProgressDialog*> shown{nullptr};
    auto& hooks = default_configuration_hooks();
    // The worker is started before the modal loop begins, with a close function that refers to the
    // dialog on this stack frame.
    hooks.run_modal = [](const std::wstring& text, const std::function<void(std::function<void(int)>)>& start) {
        CLongOperationProgressDialog dialog(QApplication::activeWindow());
        dialog.set_text(text);
        shown = &dialog;
        start([&dialog](int result) { dialog.close(result); });
        const int result = dialog.run_modal();
        shown = nullptr;
        return result;
    };
    // A percentage that arrives while no dialog is shown is dropped.
    hooks.post_progress = [](int percent) {
        if (CLongOperationProgressDialog* d = shown.load()) d->set_progress(percent);
    };
}
