#pragma once
// The PWM user calibration of the channels of the maker's DALI-2 LED
// drivers: per channel a window of the PWM output, a minimum level (0 to
// 49.6 %) and a maximum level (25 to 100 %), kept in bank 2 as the range
// byte R (cell 17 + 2k) and the minimum byte M (cell 18 + 2k):
//   minimum = M * 100 / 256, maximum = R * 100 / 128 + minimum, R = 0: none.
// Online the first apply opens bank 2 under the bus token and keeps it open,
// with the device's I/O session, until the dialog ends, whichever way it
// ends; then the bank is locked again. Offline the bytes go into the
// settings only.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDALIDevice;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class device_io_session;

namespace pwm_calibration {

struct calibration_bytes {
    uint8_t minimum = 0;  // M
    uint8_t range = 0;    // R
    bool operator==(const calibration_bytes&) const = default;
};
// The bytes of a window in percent, each rounded to nearest.
calibration_bytes bytes_of_levels(double minimum, double maximum);
// The levels of the bytes: {0, 100} for R = 0.
std::pair<double, double> levels_of_bytes(calibration_bytes bytes);

inline constexpr uint8_t range_cell(unsigned channel) { return static_cast<uint8_t>(17 + 2 * channel); }
inline constexpr uint8_t minimum_cell(unsigned channel) { return static_cast<uint8_t>(18 + 2 * channel); }
inline constexpr unsigned max_channels = 4;

}  // namespace pwm_calibration

// One channel: the two sliders, their read-only values and "Übernehmen".
class UserPWMCalibrationPanel : public QWidget {
public:
    // Channel -1: a panel made without a channel (by its class alone).
    explicit UserPWMCalibrationPanel(int channel = -1, QWidget* parent = nullptr);

    void set_minimum_level(double percent);
    void set_maximum_level(double percent);
    double minimum_level() const;
    double maximum_level() const;
    void load(pwm_calibration::calibration_bytes bytes);
    // "Übernehmen": the bytes of the sliders go to applied.
    void apply();

    int channel() const { return channel_; }
    QSlider* minimum_slider() const { return minimum_; }
    QSlider* maximum_slider() const { return maximum_; }
    QLineEdit* minimum_edit() const { return minimum_edit_; }
    QLineEdit* maximum_edit() const { return maximum_edit_; }
    QPushButton* apply_button() const { return apply_; }
    const pwm_calibration::calibration_bytes& last_bytes() const { return bytes_; }

    // Called at once with the channel and its M and R: the dialog's write
    // runs its own progress loop and the dialog waits for it before it ends,
    // so the hand-over needs no queue, and the two bytes need no packing.
    std::function<void(int channel, pwm_calibration::calibration_bytes bytes)> applied;

private:
    void minimum_moved();
    void maximum_moved();

    int channel_ = -1;
    QGroupBox* box_ = nullptr;
    QSlider *minimum_ = nullptr, *maximum_ = nullptr;
    QLineEdit *minimum_edit_ = nullptr, *maximum_edit_ = nullptr;
    QPushButton* apply_ = nullptr;
    pwm_calibration::calibration_bytes bytes_;
};

class DALI2LD_ChannelPWMUserCalibrationDialog : public QDialog {
public:
    DALI2LD_ChannelPWMUserCalibrationDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    ~DALI2LD_ChannelPWMUserCalibrationDialog() override;

    // A panel's bytes: written to bank 2 (online) and then stored in the
    // settings; with a failure the settings keep the old bytes.
    void apply_channel(int channel, pwm_calibration::calibration_bytes bytes);
    // Every way the dialog ends: bank 2 is locked again when it was opened.
    void done(int result) override;

    const std::vector<UserPWMCalibrationPanel*>& panels() const { return panels_; }
    QPushButton* close_button() const { return close_; }
    bool bank_unlocked() const { return unlocked_; }

    std::function<int(const std::wstring& text, unsigned type)> message;

private:
    // Locks bank 2 again and ends the I/O session; waits as needed for the token.
    void relock(bool with_progress);

    std::shared_ptr<CDALIDevice> device_;
    std::vector<UserPWMCalibrationPanel*> panels_;
    QPushButton* close_ = nullptr;
    // An unlock was sent (the bank may be open) / the driver took it.
    bool relock_needed_ = false, unlocked_ = false;
    // A write runs; an end asked for meanwhile waits for it.
    bool applying_ = false;
    std::optional<int> pending_end_;
    std::unique_ptr<device_io_session> session_;
};
