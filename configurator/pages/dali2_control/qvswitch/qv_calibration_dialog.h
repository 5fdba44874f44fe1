#pragma once
// The light-sensor calibration of the QVSwitch (type 426): the light-level
// offset in steps of 5 lux, one signed byte of bank 3, written to the
// device at once and mirrored into both of the device's settings objects,
// beside the sensor's live reading.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/messages/window_messages.h"

class CDALIDevice;
class QCheckBox;
class QLineEdit;
class QPushButton;
class sensor_polling_adapter;

namespace qvswitch {

// The offset cell of bank 3: the layout's entry 46 where the firmware has
// feature 114, else cell 159.
uint8_t light_offset_cell(const CDALIDevice& device);
// The offset typed: a signed decimal number of -640..635 lux; none else.
std::optional<int> parse_light_offset(const QString& text);

class DALI2_QV_light_sensor_calibration_dialog : public QDialog {
public:
    DALI2_QV_light_sensor_calibration_dialog(QWidget* parent, std::shared_ptr<CDALIDevice> device);
    ~DALI2_QV_light_sensor_calibration_dialog() override;

    // The dialog's first fill, when it is made: the themed background and
    // the offset the pages' settings hold.
    void OnInitDialog();
    // "Übernehmen": true when the offset went to the device.
    bool OnOK();
    // "Abbrechen": the dialog ends (the poller goes with it).
    void OnCancel();
    // The live reading ("aktueller Lichtwert") on or off.
    void set_live_reading(bool on);
    // A value the poller read.
    void show_value(uint32_t raw);
    uint8_t polled_instance() const { return instance_; }

    QCheckBox* live = nullptr;       // 3046
    QLineEdit* current = nullptr;    // 3049
    QLineEdit* offset = nullptr;     // 3048
    QPushButton* apply = nullptr;    // IDOK

protected:
    void accept() override;

private:
    std::shared_ptr<CDALIDevice> device_;
    uint8_t instance_ = 1;
    std::unique_ptr<sensor_polling_adapter> poller_;
    platform::HWND window_ = 0;
};

// Opens the dialog modally for the device (the button of the QVW sensor's
// pages).
void open_light_sensor_calibration(std::shared_ptr<CDALIDevice> device);

}  // namespace qvswitch
