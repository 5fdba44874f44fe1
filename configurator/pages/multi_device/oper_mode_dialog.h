#pragma once
// The operating-mode dialog of DALI-2 control devices: the modes the device
// offers as radio buttons; "Einstellen" sends the chosen one to the device,
// reads it back and takes over what a mode change alters (the number of
// instances, the application controller). The bus work runs behind the
// progress dialog with Cancel, holding the bus's I/O token.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/catalogue/names.h"
#include "configurator/sending/progress_tracker.h"

class CDALIDevice;
class BaseDeviceSettings;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// What the device told after the mode was sent (worker thread: plain values
// only). Empty fields: no answer.
struct operating_mode_change {
    uint8_t requested = 0;
    std::optional<uint8_t> mode;                // QUERY OPERATING MODE
    std::optional<uint8_t> instances;           // QUERY NUMBER OF INSTANCES
    std::optional<uint8_t> controller_enabled;  // 255 enabled, 0 none or disabled
    bool sent = false;                          // false: offline, only the settings take the mode
    // The device runs the requested mode now (offline: the settings hold it).
    bool succeeded() const { return !sent || (mode && *mode == requested); }
};

// DTR0 := mode, SET OPERATING MODE (DTR0) to the device's own address (sent
// twice), then the mode, the number of instances and the application
// controller read back. A device without a short address gets no frame (the
// result tells nothing answered). Bus errors pass on as exceptions.
operating_mode_change send_operating_mode(CDALIDevice& device, uint8_t mode);
// The same, filling `change` as the answers come: after a bus error it
// holds what was answered before.
void send_operating_mode(CDALIDevice& device, uint8_t mode, operating_mode_change& change);

// Takes the answers into a settings object (cells 5, 6 and 25; a new
// instance count forgets the capabilities cell 7 and asks for a new read).
// False for settings without the control-device cells.
bool store_operating_mode_change(BaseDeviceSettings& settings, const operating_mode_change& change);

// While the mode is set the dialog is the device's progress tracker: every
// frame sent advances it one step of its range, back to 0 past the range,
// and the run's progress shows position × 100 / range percent.
class DALI24_OperationModeChangeDialog : public QDialog, public ProgressTrackerInterface {
public:
    explicit DALI24_OperationModeChangeDialog(QWidget* parent = nullptr);

    void advance() override;
    void set_position(int position) override;
    void set_range(int range) override;
    int get_range() override { return range_; }
    void set_text(const std::wstring&) override {}
    // The progress the tracker's steps are shown on (none: only counted).
    void show_progress_on(ProgressTrackerInterface* shown) { shown_ = shown; }
    int get_position() const { return position_; }

    // The device and its offered modes (by default the catalogue's list);
    // the radio buttons follow.
    void set_device(std::shared_ptr<CDALIDevice> device);
    void set_device(std::shared_ptr<CDALIDevice> device, std::vector<operating_mode_entry> modes);

    // "Einstellen": sets the chosen mode; the dialog closes with OK when
    // the device runs it, with Cancel when it failed.
    void accept() override;

    const std::vector<QRadioButton*>& mode_buttons() const { return buttons_; }
    QPushButton* set_button() const { return set_; }
    QPushButton* cancel_button() const { return cancel_; }
    QGroupBox* modes_box() const { return group_; }
    // The mode the device reported (or the settings took offline) after
    // the last attempt.
    std::optional<uint8_t> reported_mode() const { return reported_; }

private:
    void rebuild_buttons();
    void place_controls();

    std::shared_ptr<CDALIDevice> device_;
    std::vector<operating_mode_entry> modes_;
    int current_ = 0;
    QGroupBox* group_ = nullptr;
    QVBoxLayout* group_layout_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QVBoxLayout* outer_layout_ = nullptr;
    std::vector<QRadioButton*> buttons_;
    std::optional<uint8_t> reported_;
    ProgressTrackerInterface* shown_ = nullptr;
    int range_ = 0, position_ = 0;
};

// Opens the dialog for the device; true when the device changed its mode.
bool open_operating_mode_dialog(QWidget& parent, const std::shared_ptr<CDALIDevice>& device);
