#pragma once
// The mode and operating point of one analogue output channel: constant
// voltage with its LED voltage and maximum LED power, or constant current
// with its LED current and maximum LED power. The entry is checked against
// the device limits and against the sum over the device's channels; then
// the channel's three cells of bank 11 go into the settings and to the
// device, which reads them back. OK closes the dialog only after the device
// took them.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDALIDevice;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace analog_mode_item {
inline constexpr int cv = 3296, cc = 3297, cv_voltage = 3302, cv_power = 3305, cc_current = 3303, cc_power = 3308,
                     ok = 1;
}

class Ombrel_analog_mode_dialog : public QDialog {
public:
    Ombrel_analog_mode_dialog(std::shared_ptr<CDALIDevice> device, uint8_t channel, QWidget* parent = nullptr);

    // The dialog's first fill, when it is made: load_channel.
    void OnInitDialog();
    // Fills the dialog from the settings' bank 11 (read from the device
    // first when the channel's cells are missing); every control disabled
    // when the channel cannot be edited.
    void load_channel();
    // A mode radio: the other mode's entries are disabled.
    void on_mode_radio();
    // "Übernehmen": checks, stores, writes and verifies; accepted on success.
    void OnOK();

    QRadioButton* cv_radio() const { return cv_; }
    QRadioButton* cc_radio() const { return cc_; }
    QLineEdit* voltage_edit() const { return voltage_; }
    QLineEdit* cv_power_edit() const { return cv_power_; }
    QLineEdit* current_edit() const { return current_; }
    QLineEdit* cc_power_edit() const { return cc_power_; }
    QPushButton* ok_button() const { return ok_; }

    // The message boxes (replaceable so that a test answers them).
    std::function<int(const std::wstring& text, unsigned type)> message;

private:
    void enable_all(bool enable);

    std::shared_ptr<CDALIDevice> device_;
    uint8_t channel_;
    QRadioButton* cv_ = nullptr;
    QRadioButton* cc_ = nullptr;
    QLineEdit* voltage_ = nullptr;
    QLineEdit* cv_power_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* cc_power_ = nullptr;
    QPushButton* ok_ = nullptr;
};
