#pragma once
// The modeless command picker of the command lists. The user gives the
// frame kind, the frame (a 16-bit one also by command name and address),
// for a 16-bit command the values of DTR0, DTR1 and
// DTR2 and the device type it needs, and the delay after it; the picker
// makes the frames (the DTR writes and ENABLE DEVICE TYPE before the
// command) and tells its owner:
// - insert mode: one bus_command_notice 1147 per frame, in bus order, the
//   last carrying the delay;
// - change mode: one bus_command_notice 1148 with every frame of the group
//   that replaces the one being changed.
// Notices are posted, each holding its own copy of the commands.

#include <QDialog>
#include <QEvent>

#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/pages/shared/command_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int picker_insert_message = 1147;  // one command
inline constexpr int picker_change_message = 1148;  // the replacing group

class bus_command_notice : public QEvent {
public:
    bus_command_notice(int message, std::vector<BusCommand> commands)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), message(message), commands(std::move(commands))
    {
    }
    int message;
    std::vector<BusCommand> commands;
};

class CCmdPicker : public QDialog {
public:
    explicit CCmdPicker(QWidget* owner_page);

    // The receiver of the results; insert mode.
    void create(QWidget* owner);
    // Bit 0 16-bit, bit 1 25-bit, bit 2 24-bit.
    void set_accepted_kinds(const uint32_t& mask);
    // The delay in seconds instead of milliseconds.
    void set_seconds_mode(bool on);
    void set_insert_mode(bool on);
    bool insert_mode() const { return insert_mode_; }
    // An existing command (and the prefix before it) shown for changing.
    void edit_command_group(const std::vector<BusCommand>& group);
    void edit_command(const BusCommand& command);

    // The frames the entries make; nothing when an entry does not parse.
    std::optional<std::vector<BusCommand>> entered_commands() const;
    // The confirm button: the notice(s) to the owner; false when the
    // entries make no command.
    bool confirm();

    QComboBox* kind_choice() const { return kind_; }
    QLineEdit* frame_entry() const { return frame_; }
    // 16-bit frames: the standard commands by name (item data: the opcode)
    // and the address (broadcast, A0..A63, G0..G15; item data: the address
    // byte without its selector bit). Choosing either writes the frame.
    QComboBox* command_choice() const { return command_; }
    QComboBox* address_choice() const { return address_; }
    QLineEdit* dtr_entry(int n) const { return dtr_[n]; }
    QLineEdit* device_type_entry() const { return device_type_; }
    QLineEdit* delay_entry() const { return delay_; }
    QLabel* delay_unit() const { return unit_; }
    QLabel* text_line() const { return text_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* close_button() const { return close_; }

private:
    void update_entries();
    void show_delay(int delay_ms);
    void frame_from_choices();
    void choices_from_frame();

    QWidget* owner_ = nullptr;
    bool insert_mode_ = true;
    bool seconds_ = false;
    QComboBox* kind_ = nullptr;
    QLineEdit* frame_ = nullptr;
    QComboBox* command_ = nullptr;
    QComboBox* address_ = nullptr;
    bool writing_frame_ = false;
    QLineEdit* dtr_[3] = {};
    QLineEdit* device_type_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* close_ = nullptr;
};
