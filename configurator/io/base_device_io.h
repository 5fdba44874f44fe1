#pragma once
// The base of every device I/O class: a read or a write is a list of named
// steps that the runner executes in order on the caller's worker thread,
// with progress and one folded result. Steps hold device ids, never device
// pointers: each run of a step looks the device up in the open document, so
// the tree may change between steps.

#include <memory>
#include <string>
#include <vector>

#include "configurator/io/io_action.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/progress_tracker.h"

class BaseDeviceSettings;
class DALINetworkList;

// The messages an operation leaves for the user; the caller shows the last.
class error_reporting_interface {
public:
    virtual ~error_reporting_interface() = default;
    // Appends the string-table text of id (empty without the text service).
    void add_error(uint32_t text_id);
    void add_error_text(std::wstring text) { messages.push_back(std::move(text)); }

    std::vector<std::wstring> messages;
};

class BaseDeviceIO : public error_reporting_interface {
public:
    ~BaseDeviceIO() override = default;

    virtual std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device);
    virtual bool supports_io_action(io_actions kind);
    virtual io_results_t read_device(CDALIDevice& device) = 0;
    virtual int get_read_step_count(CDALIDevice& device);
    virtual io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) = 0;
    virtual int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings);
    virtual io_results_t read_device_specific(CDALIDevice& device);
    virtual int get_read_specific_step_count(CDALIDevice& device);
    virtual io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings);
    virtual int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings);
    virtual io_results_t read_device_extended(CDALIDevice& device);
    virtual io_results_t write_device_extended(CDALIDevice& device, BaseDeviceSettings& settings);
    virtual int get_extended_read_step_count(CDALIDevice& device);
    virtual int get_extended_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings);
    virtual bool needs_read(CDALIDevice& device);
    virtual bool needs_extended_read(CDALIDevice& device);

    void set_progress_tracker(ProgressTrackerInterface* tracker) { progress_tracker = tracker; }
    // Runs the list of kind on device. Exceptions of the steps (a user
    // abort, a failed retrying send) leave the run at once.
    io_results_t run_io_actions(io_actions kind, CDALIDevice& device);

    ProgressTrackerInterface* progress_tracker = nullptr;  // not owned
    bool option_flag = false;  // the user started the read from the page's command
};

class base_dali_network_io : public error_reporting_interface {
public:
    explicit base_dali_network_io(std::shared_ptr<CDALINetwork> held = {}) : network(std::move(held)) {}
    ~base_dali_network_io() override = default;
    virtual bool supports_io_action(io_actions kind);
    virtual std::vector<io_action> get_io_action_vector(io_actions kind, std::shared_ptr<CDALINetwork> network);
    virtual bool needs_read();

    io_results_t run_io_actions(io_actions kind);

    std::shared_ptr<CDALINetwork> network;
    ProgressTrackerInterface* progress_tracker = nullptr;  // not owned
};

// Runs a step list with progress: the range is the step count + 1 (the last
// unit is the caller's); while step k runs the position is k. Stops at the
// first failure with one error line naming the step (failure_format holds
// one "{}" for the name). An empty list gives io_failed without a tracker call.
io_results_t run_action_list(const std::vector<io_action>& actions, ProgressTrackerInterface* tracker,
                             const char* failure_format);

// The document whose networks the steps find their devices in; set by the
// document when it opens (null: no document, every lookup fails).
void set_io_document_networks(DALINetworkList* networks);
DALINetworkList* io_document_networks();

// The device with this id in any of the document's networks (gateway lines
// included), looked up under the list's lock; empty when there is none.
std::shared_ptr<CDALIDevice> find_device_in_networks(uint32_t device_id);

// A step function of a family: (device, its settings) -> result.
template <class Settings>
using io_step_function = std::function<io_results_t(CDALIDevice&, Settings&)>;

namespace io_detail {
template <class Settings>
io_results_t call_with(uint32_t device_id, const io_step_function<Settings>& step, bool working_settings)
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_id);
    if (!device) return io_device_missing;
    const std::shared_ptr<BaseDeviceSettings>& held = working_settings ? device->settings_backup : device->settings;
    if (!held || device->device_class != device_class::control_gear) return io_wrong_settings;
    Settings* settings = dynamic_cast<Settings*>(held.get());
    if (!settings) return io_wrong_settings;
    // A copy of the owner keeps the settings alive should the page drop them meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = held;
    if (!step) throw std::bad_function_call();
    return step(*device, *settings);
}
}  // namespace io_detail

// The trampolines that bind a step function to a device id: the device's
// settings, or (for writes) its working settings, of class Settings.
template <class Settings = BaseDeviceSettings>
io_results_t call_with_device_settings(uint32_t device_id, io_step_function<Settings> step)
{
    return io_detail::call_with<Settings>(device_id, step, false);
}
template <class Settings = BaseDeviceSettings>
io_results_t call_with_write_settings(uint32_t device_id, io_step_function<Settings> step)
{
    return io_detail::call_with<Settings>(device_id, step, true);
}

// An io_action bound to a device id and a step function.
template <class Settings = BaseDeviceSettings>
io_action make_device_step(std::string name, uint32_t device_id, io_step_function<Settings> step,
                           bool working_settings = false)
{
    return io_action(std::move(name), [device_id, step = std::move(step), working_settings]() {
        return io_detail::call_with<Settings>(device_id, step, working_settings);
    });
}
