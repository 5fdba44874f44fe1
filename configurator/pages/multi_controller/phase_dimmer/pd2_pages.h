#pragma once
// The DALI-2 phase dimmer's parameters on the multi-device page: page 66
// lists the shared gear panels and the family's own, and runs the two
// button commands (the operating mode dialog, the calibration dialog).
//
//   66 dali2_pd_parameters_panel  7 groups, 87 parameters, 23 scenes,
//                                 9 reset behaviour, 88, 89 mode button,
//                                 91 (feature 154) or 90 calibration button
//   88 broadcast_disable_panel    bank 2 cell 4: ignore broadcast commands
//   91 led_calibration_panel      a lamp type of the built-in table to the device
//   DALI2PD_Mode_Dialog           DT4 / DT7 through bank 2 cell 3 bit 7
//
// The mode change and the lamp-type store are written at once, on a worker
// with the bus's I/O token held behind the progress dialog.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class enh_text_hint_pic;
class CDALIDevice;

namespace pd2 {

inline constexpr uint8_t settings_bank = 2;
inline constexpr unsigned mode_cell = 3, broadcast_cell = 4;
inline constexpr uint8_t dt7_bit = 0x80;
inline constexpr int feature_calibration_presets = 154;

// The panels of page 66: the calibration panel with feature 154, else
// its button.
std::vector<panel_entry> parameters_panels(bool calibration_presets);

// Bank 2 cell 3 for the chosen mode: the device's other bits kept (0 when
// the cell is unknown).
uint8_t mode_byte(std::optional<uint8_t> old, bool dt7);

}  // namespace pd2

class dali2_pd_parameters_panel : public base_modular_device_panel {
public:
    static constexpr int page_id = 66;
    static constexpr int dialog_id = 491;
    dali2_pd_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The view operations leave the parameters as they stand: the panels
    // stay usable after a failed read.
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
    // Command 1: the operating mode (after a question when the page holds
    // edits), then the page reads back; command 2: the calibration dialog.
    void on_panel_command(int command);
    // Stores the modified flag; with both set, posts the change notice
    // (1175, 0, 0) to the multi-device main page holding the panel.
    void mark_modified_up(bool modified, bool notify);
    // Opens the mode dialog modally; tests replace it. Answers whether
    // the mode was changed.
    std::function<bool(const std::shared_ptr<CDALIDevice>&)> open_mode_dialog;
    std::function<void(const std::shared_ptr<CDALIDevice>&)> open_calibration_dialog;

protected:
    bool event(QEvent* event) override;
    // A child's change: marked and told up (mark_modified_up with both set).
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

class broadcast_disable_panel : public default_panel {
public:
    static constexpr int panel_id = 88;
    static constexpr int dialog_id = 493;
    broadcast_disable_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }
    QCheckBox* ignore_broadcast = nullptr;  // 1583
    enh_text_hint_pic* info = nullptr;      // 3089, its balloon in place of a tooltip
};

class led_calibration_panel : public default_panel {
public:
    static constexpr int panel_id = 91;
    static constexpr int dialog_id = 655;
    led_calibration_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }
    // "Save to device": the selected lamp type to the device; the message
    // the user is shown, empty when nothing was done.
    std::wstring save_to_device();

    QPushButton* custom = nullptr;  // 2875
    QComboBox* presets = nullptr;   // 3391
    QPushButton* save = nullptr;    // 1939
    enh_text_hint_pic* info = nullptr;  // 3090

private:
    void update_save_button();
    QWidget* box_ = nullptr;
};

class DALI2PD_Mode_Dialog : public QDialog {
public:
    static constexpr int dialog_id = 576;
    DALI2PD_Mode_Dialog(QWidget* parent, std::shared_ptr<CDALIDevice> device);
    // The themed background, then the mode from the device's own settings
    // (DT4 when bank 2 location 3 has bit 7 clear, else DT7; none without
    // the bank).
    bool OnInitDialog();
    // OK: apply(); closes with OK on success, else shows the message.
    void OnOK();
    void OnCancel();
    // OK: the chosen mode into the edit copy and to the device; closes only
    // when the device took it (else the edit copy keeps the chosen mode and
    // "Mode change failed!" is shown, kept in message).
    bool apply();
    std::wstring message;

    QRadioButton* dt4 = nullptr;  // 3133
    QRadioButton* dt7 = nullptr;  // 3134

private:
    std::shared_ptr<CDALIDevice> device_;
};

void install_pd2_pages();
