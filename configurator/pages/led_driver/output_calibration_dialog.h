#pragma once
// The trim of each output channel of an LED driver at its physical minimum:
// one channel lit alone at the lowest arc power, a slider per channel whose
// value goes at once into bank 2 location 25 + channel. Before it starts,
// the worker puts the driver into the maker mode meant for this (144, or
// 146 for colour devices), gives every channel an address and remembers the
// light; whatever it changed on the driver (mode, channel addresses, channel
// mask, light) goes back when the run ends, however it ends.

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/pages/led_driver/bus_worker_dialog.h"
#include "configurator/settings/dali2_dimmer_settings.h"

class CDALIDevice;
class QLineEdit;
class QRadioButton;
class CEnhancedSliderCtrl;
class device_io_session;

namespace output_calibration {

// kind 0: light the channel alone; kind 1: the channel's trim value.
struct phm_command {
    uint8_t kind = 255;
    uint8_t channel = 255;
    uint8_t value = 0;
};
inline constexpr uint8_t select_channel = 0, set_value = 1;
inline constexpr uint8_t trim_location = 25, address_location = 33, mask_location = 5, mode_location = 4;
inline constexpr unsigned max_channels = address_location - trim_location;
inline constexpr uint8_t plain_mode = 144, colour_mode = 146;

// "Channel %u " with the 1-based number, and the colour of the channel on
// colour devices.
QString channel_label(unsigned channel, unsigned channel_count, bool colour_device);

// The bus side of a run (worker thread).
class phm_worker {
public:
    explicit phm_worker(std::shared_ptr<CDALIDevice> device);
    ~phm_worker();
    phm_worker(const phm_worker&) = delete;
    phm_worker& operator=(const phm_worker&) = delete;

    // Mode state read, light remembered, channel addresses set up, the
    // calibration mode switched on; false when the run cannot go on (what
    // was changed so far is restored by restore()).
    bool set_up();
    // One command; false when the driver did not take it.
    bool execute(const phm_command& c);
    // Puts back what the run changed on the driver; once. False when the
    // driver may still hold something of the run: the mask and addresses
    // reached it at none of the addresses tried, or a frame of the put-back
    // ended in a bus error.
    bool restore();

    // The pause after a mode change (a test makes it short).
    std::function<void(std::chrono::milliseconds)> pause;
    // A trim value the driver took, for the settings (user-interface thread).
    std::function<void(uint8_t channel, uint8_t value)> value_taken;

    unsigned channel_count() const { return n_; }
    const DALI2LedDevsetBank& working() const { return working_; }
    const DALI2LedDevsetBank& reference() const { return reference_; }

private:
    // At a short address of the driver: its own or one of its channels'.
    bool write_cells(const base_memory_bank& image, uint8_t first, int count, uint8_t short_address);
    bool set_mode(uint8_t mode, uint8_t short_address);
    void relock(uint8_t short_address);
    // The channel whose address reaches the driver now: channel 0 on colour
    // devices, else the channel handled last.
    unsigned answering_channel() const { return colour_ ? 0 : handled_last_; }
    bool light_colour_channel(unsigned channel);
    bool light_plain_channel(unsigned channel);

    std::shared_ptr<CDALIDevice> device_;
    std::shared_ptr<BaseDeviceSettings> keep_;
    std::unique_ptr<device_io_session> session_;
    unsigned n_ = 0;
    bool colour_ = false;
    uint8_t start_mode_ = plain_mode, mode_ = plain_mode;
    DALI2LedDevsetBank reference_, working_;
    std::array<bool, 8> shared_{};
    // Channel 0 until the loop has handled one: the mask is read through it.
    unsigned handled_last_ = 0;
    std::array<std::optional<uint8_t>, max_channels> levels_{};
    std::optional<uint16_t> colour_temperature_;
    std::optional<std::array<uint8_t, 4>> rgbw_;
    std::optional<uint16_t> coolest_, warmest_;
    // What is on the driver now and must go back.
    bool mode_switched_ = false, cells_changed_ = false, light_remembered_ = false, light_touched_ = false;
    bool restored_ = false, restore_ok_ = true;
    int32_t saved_retries_ = 1;
    bool retries_changed_ = false;
};

}  // namespace output_calibration

// One channel: its radio button, the slider (1..254) and the value.
class OmbrelOutCalibrationPHMPanel : public QWidget {
public:
    OmbrelOutCalibrationPHMPanel(int channel, const QString& label, QWidget* parent = nullptr);
    // Moves the slider and shows the value without handing anything on.
    void set_value(uint8_t value);
    void set_checked(bool checked);

    QRadioButton* radio() const { return radio_; }
    CEnhancedSliderCtrl* slider() const { return slider_; }
    QLineEdit* edit() const { return edit_; }
    int channel() const { return channel_; }

    std::function<void(int channel)> selected;
    std::function<void(int channel, uint8_t value)> moved;

private:
    int channel_ = -1;
    QRadioButton* radio_ = nullptr;
    CEnhancedSliderCtrl* slider_ = nullptr;
    QLineEdit* edit_ = nullptr;
    uint8_t last_value_ = 0;
};

class DALI2LD_OutCalibrationPHM_Dialog : public bus_worker_dialog<output_calibration::phm_command> {
public:
    explicit DALI2LD_OutCalibrationPHM_Dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    ~DALI2LD_OutCalibrationPHM_Dialog() override;
    // The themed background, one panel per channel (at most four) with its
    // label and value, Close below them, the title.
    void OnInitDialog();

    // A channel's radio button (WM_USER+167) and slider (WM_USER+163).
    void channel_selected(int channel);
    void channel_moved(int channel, uint8_t value);

    const std::vector<OmbrelOutCalibrationPHMPanel*>& panels() const { return panels_; }
    // The pause after a mode change, given to every run's worker.
    std::function<void(std::chrono::milliseconds)> mode_pause;

protected:
    bus_action worker_action() override;
    bool read_device() override;
    bool execute(const output_calibration::phm_command& c) override;
    bool same_key(const output_calibration::phm_command& a, const output_calibration::phm_command& b) const override;
    bool merges_burst(const output_calibration::phm_command& c,
                      const output_calibration::phm_command* last) const override;
    bool same_command(const output_calibration::phm_command& a,
                      const output_calibration::phm_command& b) const override;
    QString describe(const output_calibration::phm_command& c) const override;
    void end_run() override;
    bool run_end_put_back() override { return put_back_; }
    void after_run() override;

private:
    std::shared_ptr<CDALIDevice> device_;
    std::vector<OmbrelOutCalibrationPHMPanel*> panels_;
    std::unique_ptr<output_calibration::phm_worker> worker_;
    // Whether the last run's end put the driver back (worker thread).
    std::atomic<bool> put_back_{true};
};
