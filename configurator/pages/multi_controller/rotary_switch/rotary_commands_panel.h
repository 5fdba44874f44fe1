#pragma once
// The commands tab of the rotary switch main page: the command the rotary
// sends when it switches on, the one it sends when it switches off (each a
// DALI command or a direct level in percent, or none) and the extra
// command when it is turned while the light is off, in one settings bank
// (2 or 3) of the device, which the page chooses and hands over.

#include <QWidget>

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
    void store_to_bank(DALI2MemoryBank& bank) const;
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
    // A selection in 2251 or 2255.
    void O_command_change() { update_level_fields(); }
};
