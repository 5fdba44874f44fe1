#pragma once
// The commands tab of the rotary switch main page: the command the rotary
// sends when it switches on, the one it sends when it switches off (each a
// DALI command or a direct level in percent, or none) and the extra
// command when it is turned while the light is off, in one settings bank
// (2 or 3) of the device, which the page chooses and hands over.

#include <QWidget>

#include <string>

class DALI2MemoryBank;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class DALIRotarySwitchCommandsPanel : public QWidget {
public:
    static constexpr int dialog_id = 394;
    explicit DALIRotarySwitchCommandsPanel(QWidget* parent = nullptr);

    void load_from_bank(const DALI2MemoryBank& bank);
    // False, with the bank untouched and the reason in error, when a level
    // shown for direct arc power is no number.
    bool store_to_bank(DALI2MemoryBank& bank, std::wstring* error = nullptr) const;
    void disable_controls();
    void enable_controls();
    // The level rows follow direct arc power in their combos.
    void update_level_fields();

    QGroupBox* on_group = nullptr;    // 1142
    QComboBox* on_command = nullptr;  // 2251
    QLabel* on_level_label = nullptr; // 2252
    QLineEdit* on_level = nullptr;    // 2253
    QLabel* on_percent = nullptr;     // 2254
    QGroupBox* off_group = nullptr;   // 1143
    QComboBox* off_command = nullptr; // 2255
    QLabel* off_level_label = nullptr;// 2256
    QLineEdit* off_level = nullptr;   // 1123
    QLabel* off_percent = nullptr;    // 2257
    QCheckBox* turn_action = nullptr; // 2052

private:
    // Which parts the last load found in the bank (the ON cells 6 and 7,
    // the OFF cells 8 and 9, the turn action's 5, 22 and 23): the others
    // show disabled, and a store leaves their cells as they are.
    bool on_known_ = false, off_known_ = false, turn_known_ = false;
    // A selection in 2251 or 2255.
    void O_command_change() { update_level_fields(); }
};
