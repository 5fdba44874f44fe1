#pragma once
// The operating-mode dialogs of the rotary dimmer: one class configured by
// its radio buttons (caption and mode code). The older generation offers
// tunable white DT8 (160) and two-channel DT6 (161); the newer one switch/dim
// with tunable white (161), RGB (162), RGBW (163) and the DALI-2 instance
// mode (164). "Set" runs the change on a worker under the bus's token behind
// the progress window; the dialog is accepted only when the device took the
// mode. While the change runs, the dialog is the progress sink of the
// device's network: every frame of the change moves the bar.

#include <QDialog>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "configurator/sending/progress_tracker.h"

class CDALIDevice;
class QPushButton;
class QRadioButton;

struct rotary_mode_choice {
    const wchar_t* caption;
    uint8_t code;
    int item_id;  // the radio button's dialog id
};

class rotary_mode_dialog : public QDialog, public ProgressTrackerInterface {
public:
    static constexpr int older_template_id = 382, newer_template_id = 417;

    // The older generation's dialog.
    static std::vector<rotary_mode_choice> dimmer_modes();
    // The switch generation's dialog.
    static std::vector<rotary_mode_choice> switch_modes();

    rotary_mode_dialog(QWidget* parent, std::shared_ptr<CDALIDevice> device, std::vector<rotary_mode_choice> modes,
                       bool newer_generation);

    // The index of the radio button checked at opening (-1: none).
    int preselected() const { return preselected_; }
    // The mode of the checked button (0: none).
    uint8_t chosen_mode() const;
    // The themed background (switch generation) and the preselection from
    // the device's parameter cell 6.
    void OnInitDialog();
    // "Set": runs the change; accepts on success, rejects otherwise.
    void OnOK();
    // The change itself, on the worker: false for settings of another
    // family; offline or with sending blocked only parameter cell 6 takes
    // the mode; otherwise the device is set and asked back. The mode is read
    // from the radio buttons on the interface thread before.
    bool apply_mode(uint8_t mode);

    // Progress of the change, called from the worker: each step moves the
    // position on (back to 0 once it passes the range), shown as position x
    // 100 / range per cent in the progress window. The text stays the
    // window's own.
    void advance() override;
    void set_position(int position) override;
    void set_range(int range) override { range_ = range; }
    int get_range() override { return range_; }
    void set_text(const std::wstring&) override {}

    std::vector<QRadioButton*> radios;
    QPushButton* set_button = nullptr;

private:
    std::shared_ptr<CDALIDevice> device_;
    std::vector<rotary_mode_choice> modes_;
    bool newer_generation_ = false;
    int preselected_ = -1;
    std::atomic<int> position_{0}, range_{0};
    // The progress window's sink while a change runs.
    std::atomic<ProgressTrackerInterface*> shown_{nullptr};
};

// The older generation's dialog: tunable white DT8 (160), two-channel DT6 (161).
class DALI_DG_OperationModeChangeDialog : public rotary_mode_dialog {
public:
    DALI_DG_OperationModeChangeDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device)
        : rotary_mode_dialog(parent, std::move(device), dimmer_modes(), false)
    {
    }
};

// The switch generation's dialog: 161, 162, 163 and the DALI-2 instance mode 164.
class DALI_ROT_OperationModeChangeDialog : public rotary_mode_dialog {
public:
    DALI_ROT_OperationModeChangeDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device)
        : rotary_mode_dialog(parent, std::move(device), switch_modes(), true)
    {
    }
};
