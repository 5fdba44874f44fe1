#pragma once
// The calibration of an LED driver's output channels on the live bus: one
// tab per channel, the channel's calibration panel below the tabs, and the
// worker that reads the device and sends what the panel's sliders and
// buttons ask for.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/pages/led_driver/bus_worker_dialog.h"
#include "configurator/ui/progress_dialog.h"

class CDALIDevice;
class OmbrelChannelCalibrationPanel;
class QTabBar;

// One command of the channel calibration panel.
struct calibration_command {
    uint8_t kind = 255;
    uint8_t address = 255;
    uint8_t channel = 255;
    uint16_t value = 0xFFFF;
};

// What the tabs are made from: the parts of the physical device sorted by
// their (1-based) channel numbers, and the facts of the first part.
namespace led_calibration {

struct part {
    int channel_number = 1;
    uint8_t short_address = 255;
};
struct device_facts {
    std::vector<part> parts;
    bool dimmer_settings = true;  // the LED drivers' settings class (else: a PD device)
    int channel_count = 1;        // bank 0 location 165, else the identification's
    int operating_mode = 0;       // bank 2 location 4
    bool type_460 = false;
};
inline constexpr int all_channels_mode = 146;

struct tab {
    QString text;
};
// The tabs once the device is read, and the channel shown first.
std::vector<tab> tabs(const device_facts& d, int& first_channel);
// What a tab shows: the channel, whether the level controls are locked,
// and the part whose values are loaded.
struct tab_view {
    int channel = 0;
    bool levels_locked = false;
    size_t part = 0;
};
std::optional<tab_view> view_of(const device_facts& d, int tab);
// Where a command given on a tab goes: nothing when the tab has no target.
struct target {
    size_t part = 0;
    uint8_t address = 255;
    uint8_t channel = 0;
};
std::optional<target> target_of(const device_facts& d, int tab);

// The parts of the device's physical device, sorted by channel number
// (none for a device outside the tree).
std::vector<std::shared_ptr<CDALIDevice>> parts_of(const std::shared_ptr<CDALIDevice>& device);
// The four-channel driver whose channels pair up (device type 460).
bool is_device_type_460(const CDALIDevice& device);
// The facts of the sorted parts, from the first part's settings.
device_facts facts_of(const std::vector<std::shared_ptr<CDALIDevice>>& parts);

class worker;

}  // namespace led_calibration

class DALI2LD_LEDCalibrationDialog : public bus_worker_dialog<calibration_command> {
public:
    // The calibration of the device's channels on the bus.
    explicit DALI2LD_LEDCalibrationDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    // The same with the tabs made from the facts given, and the device work
    // left to the hooks below.
    DALI2LD_LEDCalibrationDialog(std::shared_ptr<CDALIDevice> device, led_calibration::device_facts facts,
                                 QWidget* parent = nullptr);
    ~DALI2LD_LEDCalibrationDialog() override;

    // The channel panel's request on the selected tab (kind, value): queued
    // for the part and channel the tab names.
    using bus_worker_dialog::queue_command;
    void queue_command(uint8_t kind, uint16_t value);

    // The worker's thread procedure: one calibration run, then the finished
    // flag, then (unless the dialog stops it) the retry question.
    void calibration_worker_thread();
    // One calibration run: the read of the device's calibration values,
    // then the queued commands until the dialog stops the worker; true when
    // it ended because it was asked to.
    bool run_calibration();

    QTabBar* tab_bar() const { return tabs_; }
    QWidget* panel_area() const { return panel_area_; }
    // The tabs with the panel below them.
    QWidget* tab_control() const { return tab_control_; }
    OmbrelChannelCalibrationPanel* panel() const { return panel_; }
    const std::vector<std::shared_ptr<CDALIDevice>>& parts() const { return parts_; }
    // Per short address the fade time it had before its first drive.
    const std::map<uint8_t, uint8_t>& saved_fade_times() const { return saved_fade_times_; }
    const std::optional<led_calibration::tab_view>& shown() const { return shown_; }
    // The window shown over the dialog while the device is read (null when none).
    CLongOperationProgressDialog* progress_window() const { return progress_; }

    void done(int result) override;

    // Enter closes the dialog (accepted) wherever the focus is, except on
    // the Close button, which it presses.
    void keyPressEvent(QKeyEvent* event) override;

    // The device work of a run (on the worker): the read of the calibration
    // values and one command. Unset: the calibration worker's, when the
    // dialog was made from the device; else the read fails.
    std::function<bool(CDALIDevice& first_part)> read_calibration;
    std::function<bool(CDALIDevice& first_part, const calibration_command&)> execute_command;
    // Loads the channel panel (user-interface thread); unset: the panel
    // shows the channel and loads the part.
    std::function<void(const led_calibration::tab_view&)> load_channel;

protected:
    bus_action worker_action() override;
    bool read_device() override;
    bool execute(const calibration_command& c) override;
    bool same_key(const calibration_command& a, const calibration_command& b) const override;
    bool same_command(const calibration_command& a, const calibration_command& b) const override;
    bool merges_burst(const calibration_command& c, const calibration_command* last) const override;
    QString describe(const calibration_command& c) const override;
    bool begin_commands() override;
    void end_run() override;
    void after_run() override;
    void before_run(bool first) override;
    void on_read_done() override;
    void on_read_failed() override;
    void worker_thread() override { calibration_worker_thread(); }
    bool run_commands() override { return run_calibration(); }

private:
    void build();
    // The window that says "Reading device data" over the dialog while the
    // first read runs.
    void on_show_progress();
    void on_tab_changed(int t);
    void show_view(const led_calibration::tab_view& v);
    void close_progress();

    std::shared_ptr<CDALIDevice> device_;
    std::vector<std::shared_ptr<CDALIDevice>> parts_;
    led_calibration::device_facts facts_;
    bool facts_from_parts_ = false;
    std::map<uint8_t, uint8_t> saved_fade_times_;
    // The run's bus work; made on the worker, destroyed on this thread (its
    // adapter's commit changes the settings).
    std::unique_ptr<led_calibration::worker> worker_;
    QWidget* tab_control_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* panel_area_ = nullptr;
    OmbrelChannelCalibrationPanel* panel_ = nullptr;
    std::optional<led_calibration::tab_view> shown_;
    QPointer<CLongOperationProgressDialog> progress_;
};
