#pragma once
// The maker's extension of the 0-10 V LED interface, kept in its memory
// bank 4: the customised output range (cell 3 bit 5; the minimum in cells
// 9 and 10, the maximum in 11 and 12, low byte first), the automatic
// calibration (cell 4 bit 1, the command in cell 5, the status in bank 3
// cell 11) and the inverted PWM output (cell 4 bit 1 on the product that
// has it). The bus steps run on a worker with the bus's I/O token held.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CDALIDevice;
class DALI0_10LEDeviceSettings;
class QGroupBox;
class QLineEdit;
class QSlider;
class QTimer;
class device_io_session;

namespace led_extension {

inline constexpr uint8_t bank = 4;
inline constexpr uint8_t range_cell = 3, options_cell = 4, command_cell = 5;
inline constexpr uint8_t minimum_cell = 9, maximum_cell = 11;
inline constexpr uint8_t customised_range_bit = 0x20, option_bit = 0x02;
inline constexpr int minimum_low = 1, minimum_high = 65280, maximum_low = 256, maximum_high = 65535;
inline constexpr uint8_t calibration_start = 2, calibration_stop = 3;

// How many cells of bank 4 from cell 3 the product's part keeps (0: the
// part has no extension).
int bank_cells(int part);
// A customised limit as the edits show it: the share of 65535, "%.3f".
QString percent_text(int value);
// The 16-bit value of two cells of the image, low byte first.
uint16_t word_at(const DALI0_10LEDeviceSettings& s, uint8_t cell);
void set_word_at(DALI0_10LEDeviceSettings& s, uint8_t cell, uint16_t value);

// Bank 4 from cell 3 as far as the part keeps it, into the settings' image
// (cells not read are 0); false without a known feature word (nothing
// asked, the image and its bit as they were) or when the bank did not
// answer (its bit cleared).
bool read(CDALIDevice& device, DALI0_10LEDeviceSettings& s, int part);
// The calibration status (bank 3 cell 11: 0 not running, 1 waiting, 2 and
// on the step); none when it did not answer.
std::optional<int> read_calibration_status(CDALIDevice& device);
// The status text and the button's text; none: no status.
std::wstring status_text(std::optional<int> status);
std::wstring button_text(std::optional<int> status);
// Starts a calibration when none runs, else stops it (an unknown status
// stops): the command into cell 5, then TERMINATE. False when a frame
// failed.
bool send_calibration_command(CDALIDevice& device, std::optional<int> status);

// Cells 3 and 4 of values, then the run of cells 6..16 from the first to
// the last that differs from known, between the unlock and the lock of
// the bank; the bank is locked again on every way out. False when a frame
// failed.
bool write(CDALIDevice& device, const DALI0_10LEDeviceSettings& values, const DALI0_10LEDeviceSettings& known);
// The minimum the product applies (bank 3 cells 11 and 12; the part with
// its own minimum).
std::optional<uint16_t> read_applied_minimum(CDALIDevice& device);

}  // namespace led_extension

// "Output range test": moves the customised minimum or maximum live on the
// device. While it is open the device's range is switched on (when it was
// off) and its bank 4 stays open; closing, by either button, switches the
// range back, locks the bank and puts back the level the device had.
// Every exchange is a bus action; value is the last position sent.
class DALI0_10LE_OutputTestDialog : public QDialog {
public:
    enum class limit { minimum, maximum };
    DALI0_10LE_OutputTestDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device, limit which, uint16_t start,
                                uint8_t range_cell_value, bool applied_minimum);
    ~DALI0_10LE_OutputTestDialog() override;

    uint16_t value = 0;
    QGroupBox* box = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* edit = nullptr;
    QTimer* send_timer = nullptr;
    // The last position goes to the device (the timer's tick).
    void send_value();

    void done(int result) override;
    // Dialog 262 with the themed background; with a device the test
    // session: quiet mode, the level to restore, bank 4 opened and the
    // customised range switched on when it was off.
    void OnInitDialog();

private:
    std::shared_ptr<CDALIDevice> device_;
    limit mode;  // the minimum or the maximum is tested
    uint8_t range_cell_value_ = 0;
    bool range_was_off = false;
    bool applied_minimum_ = false;
    // Shared with the workers, which open and end it.
    struct session_state;
    std::shared_ptr<session_state> state_;
};
