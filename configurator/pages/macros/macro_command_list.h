#pragma once
// The command list of the two command-list steps (types 8 and 25): the
// rows with their texts, an entry line that adds a command (frame kind,
// frame in hexadecimal, delay) or changes the selected one (a selected row
// shows in it), and the row operations (delete, move up and down) with the
// selection kept on the moved rows.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/macros/macro_codecs.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "address: command" of the frame, and the delay after it when there is one.
std::wstring macro_command_text(int kind, uint32_t frame, int delay_ms);

class macro_command_list : public QWidget {
public:
    explicit macro_command_list(QWidget* parent, bool with_delay);

    void set_commands(std::vector<macro_command> commands);
    const std::vector<macro_command>& commands() const { return commands_; }
    void set_with_delay(bool with_delay);

    // The entry line's command appended; false when the frame text is no
    // hexadecimal number of the kind's width.
    bool add_entered_command();
    // The selected row takes the entry line's command (one row selected).
    bool change_selected_command();
    void append(const macro_command& command);
    void remove_selected();
    void move_selected_up();
    void move_selected_down();
    std::vector<int> selected_rows() const;
    void select_rows(const std::vector<int>& rows);

    QTreeWidget* rows() const { return rows_; }
    QComboBox* kind_choice() const { return kind_; }
    QLineEdit* frame_entry() const { return frame_; }
    QLineEdit* delay_entry() const { return delay_; }
    QPushButton* insert_button() const { return insert_; }
    QPushButton* change_button() const { return change_; }
    QPushButton* delete_button() const { return delete_; }
    QPushButton* up_button() const { return up_; }
    QPushButton* down_button() const { return down_; }

    // Told after every change the user made.
    std::function<void()> on_changed;

private:
    void show_rows();
    void update_buttons();
    void changed();
    std::optional<macro_command> entered_command() const;
    void show_in_entry_line(const macro_command& command);

    std::vector<macro_command> commands_;
    bool with_delay_;
    QTreeWidget* rows_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* frame_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QPushButton* insert_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
};
