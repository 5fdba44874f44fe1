#pragma once
// The three small panels inside the ZR NFC input panel: the simple power-up
// behaviour (an action and a delay), the advanced power-up command (devices
// with feature 110, panel 124) and the potentiometer's feedback range.
// Each edits the input bank (bank 4 + input) of the shown input.

#include <QWidget>

#include <cstdint>
#include <memory>

#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class DALI2MemoryBank;

// Action (cell 15 bits 3..7) and delay 0..7 s (bits 0..2) of the shown
// input, on the framework's binding: only what the user changed is stored,
// a delay outside 0..7 is shown and refused.
class d2zr_powerup_panel : public binding_panel {
public:
    static constexpr int dialog_id = 558;
    d2zr_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int input) override;
    bool store_to_settings(int input) override;
    // The two controls as they stand: false unless the delay is 0..7; the
    // action is -1 without a selection.
    bool get_power_up(int& action, int& delay) const;
    // Shows the delay in its edit and selects the action (nothing selected
    // for an action the list lacks); stores nothing by itself.
    void set_power_up(int action, int delay);

private:
    d2zr_powerup_panel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<int> input);
    std::shared_ptr<int> input_;
};

// The power-up command of inputs 0..3 on devices with feature 110.
class d2zr_adv_powerup_panel : public panel_base {
public:
    static constexpr int panel_id = 124;
    static constexpr int dialog_id = 526;
    // The second notice it sends when the feedback command is chosen.
    static constexpr intptr_t feedback_notice = static_cast<intptr_t>(0x80000000u | panel_id);
    d2zr_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int input) override;
    bool store_to_settings(int input) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // The chosen command into a bank image (the input panel's working
    // copy); false without a choice, the image unchanged.
    bool store_into(DALI2MemoryBank& bank) const;
    // Whether the chosen command is the potentiometer's feedback.
    bool feedback_chosen() const;
    DALICommandSelectionPanel* command() const { return command_; }

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    DALICommandSelectionPanel* command_ = nullptr;
    bool loading_ = false;
    // The flags (the fade) a loaded feedback power-up came with: the
    // selector's feedback entry has no fade of its own to give back.
    uint8_t loaded_feedback_flags_ = 0;
};

// The potentiometer's feedback range: the direct-feedback box and the
// minimum (0..253) and maximum (1..254) arc levels, each a slider with its
// percentage; the two are kept apart by at least one step.
class AnalogFeedbackPanel : public panel_base {
public:
    static constexpr int dialog_id = 573;
    AnalogFeedbackPanel(CommonDeviceMainPage* page, QWidget* parent);

    void set_values(bool direct, int minimum, int maximum);
    void get_values(bool& direct, int& minimum, int& maximum) const;
    void enable_all();
    void disable_all();
    // Off: the box is checked first; then enabled or disabled as asked.
    void set_feedback_enabled(bool on);

    QCheckBox* direct = nullptr;       // 3125
    QSlider* minimum = nullptr;        // 3157
    QLineEdit* minimum_edit = nullptr; // 3158
    QSlider* maximum = nullptr;        // 2873
    QLineEdit* maximum_edit = nullptr; // 2874

private:
    void slider_moved(bool is_maximum);
    void edit_done(bool is_maximum);
    void show_percent();
    void user_changed();
    bool loading_ = false;
};

// Registers panel 124.
void install_zr_nfc_powerup_panels();
