#pragma once
// The maker's extensions of DT5 converters on the converter's parameters
// panel: the customised output range (96) with its live test dialog, the
// automatic calibration that runs in the device (97) and the inverted PWM
// output (98). Where the extension keeps its values (bank, cells, the
// enable bit) the DT5 extension adapter answers by product.
//
// Bus work runs as actions of the bus-action runner: the test dialog holds
// the bus's I/O token for its whole life on one worker (the bank stays
// open meanwhile and is locked again when the dialog closes), the
// calibration's start and stop hold it for their sequence, each poll makes
// one attempt and skips its tick while another operation runs.

#include <QDialog>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/framework/panels.h"

class CDALIDevice;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class bank_write_session;

// "%.3f" of position * 100 / 65535: the share of full scale.
QString dt5_full_scale_text(int position);

// ---- the output range test ----

// What the test needs to know of the extension.
struct dt5_range_test_plan {
    bank_location control;     // the control byte
    uint8_t control_byte = 0;  // as the settings hold it (0 when unknown)
    uint8_t enable_bit = 5;    // the custom range's bit of the control byte
    bool custom_enabled = false;
    bank_location value;  // the limit under test: two cells, little-endian
    bool minimum = true;
};

// The test's frames, on a worker holding the token:
//   begin: QUERY ACTUAL LEVEL (kept), the control byte's bank opened, the
//          custom range switched on when it is off;
//   apply: the limit written, then RECALL MIN LEVEL (minimum) or RECALL MAX
//          LEVEL, so the output shows it;
//   end:   the control byte written back when the range was off, the bank
//          locked again, the level of before restored (DIRECT ARC POWER)
//          when the gear answered it.
class dt5_range_test_sequence {
public:
    dt5_range_test_sequence(CDALIDevice& device, dt5_range_test_plan plan);
    ~dt5_range_test_sequence();
    void begin();
    bool apply(uint16_t position);
    // Locks the bank: false when a frame of the end did not go out.
    bool end();
    std::optional<uint8_t> level_before;

private:
    CDALIDevice& device_;
    dt5_range_test_plan plan_;
    std::unique_ptr<bank_write_session> bank_;
};

class dt5_custom_range_test_dialog : public QDialog {
public:
    // The slider's range by the limit (minimum 1..65280, maximum 256..65535).
    dt5_custom_range_test_dialog(std::shared_ptr<CDALIDevice> device, dt5_range_test_plan plan, uint16_t position,
                                 QWidget* parent = nullptr);
    ~dt5_custom_range_test_dialog() override;
    // The themed background, the group's caption by the limit, then the
    // test's sequence on the bus.
    void OnInitDialog();
    void done(int result) override;

    // The position the slider rests at now.
    uint16_t last_position() const;
    // The worker has begun (the bank is open) / has ended its sequence.
    bool begun() const { return begun_; }
    bool ended() const { return ended_; }
    // Another operation held the token: nothing was sent.
    bool refused() const { return refused_; }

    QGroupBox* group = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* value = nullptr;
    QPushButton* close_button = nullptr;
    QTimer* settle = nullptr;

private:
    void run();
    void hand_over(uint16_t position);
    void stop();

    std::shared_ptr<CDALIDevice> device_;
    dt5_range_test_plan plan_;
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<uint16_t> pending_;
    bool stopping_ = false;
    std::atomic<bool> begun_{false}, ended_{false}, refused_{false};
};

// ---- the automatic calibration ----

struct dt5_calibration_view {
    std::wstring status;  // "Aktiv", "Nicht aktiv"
    std::wstring button;  // "Start", "Stopp"
    bool start;           // what the button does
};
// Status 0 idle; 255 not known (the button stops); others running.
dt5_calibration_view dt5_calibration_texts(uint8_t status, int language);
// Opens the control cell's bank, writes 2 (start) or 3 (stop) and locks it
// again; false when the device did not take it.
bool dt5_calibration_command(CDALIDevice& device, const bank_location& control, bool start);

// ---- the panels ----

class dt5_tavrish_ext_custom_range_panel : public default_panel {
public:
    static constexpr int panel_id = 96;
    dt5_tavrish_ext_custom_range_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // Minimum, maximum.
    std::array<QSlider*, 2> sliders{};
    std::array<QLineEdit*, 2> values{};
    std::array<QPushButton*, 2> tests{};

private:
    void run_test(bool minimum);
    void refresh_texts();
    void set_all_enabled(bool on);
    std::array<QLabel*, 2> percent_signs_{};
    // Minimum, maximum: moved by the user (or by a test) since the load.
    std::array<bool, 2> moved_{};
    bool loading_ = false;
};

class dt5_tavrish_ext_auto_calibration_panel : public default_panel {
public:
    static constexpr int panel_id = 97;
    dt5_tavrish_ext_auto_calibration_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    int get_subpage_id() const override { return panel_id; }

    void O_start_stop();
    // One poll of the status byte (the timer's tick).
    void poll_once();
    bool polling() const;

    QCheckBox* enable_feature = nullptr;
    QCheckBox* poll = nullptr;
    QLabel* status = nullptr;
    QPushButton* start_stop = nullptr;
    QTimer* poller = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void take_status(uint8_t byte);
    // The status the settings hold; the polled one while they hold none.
    uint8_t shown_status() const;
    void refresh_texts();
    void start_polling(bool on);
    bank_location status_location_{0, 255, 1};
    bool running_ = false;
    bool first_probe_ = false;
    // The last polled status while the settings hold no status bank.
    std::optional<uint8_t> polled_status_;
};

// The inverted PWM output (98): one check box (caption entry 179 of the
// program's texts) over the extension's bit.
class dt5_tavrish_ext_invert_pwm_panel : public check_bit_panel {
public:
    static constexpr int panel_id = 98;
    dt5_tavrish_ext_invert_pwm_panel(CommonDeviceMainPage* page, base_modular_device_panel* host);
};
inline constexpr int dt5_invert_pwm_panel_id = dt5_tavrish_ext_invert_pwm_panel::panel_id;

// Registers the panels 96, 97 and 98.
void register_dt5_extension_panels();
