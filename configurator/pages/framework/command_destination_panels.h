#pragma once
// The two small editors the device pages embed for a command they store in
// the device: DALICommandSelectionPanel picks one command from the page's
// list (a DALI command number, direct arc power with a level, or a
// device-specific command with its parameter bytes) and
// DALIDestinationAddressPanel picks up to four destinations as the address
// bytes of a 16-bit forward frame. Both tell the panel that holds them of a
// user's change with the framework's "modified" notice.

#include <QEvent>
#include <QString>
#include <QWidget>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/static_tables.h"

class CDALINetwork;
class base_popup_dialog;
class click_hint_pic;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// The framework's "modified" notice with the two values the sender gives
// (its dialog number and its tag).
using panel_change_notice = page_notice;

// One command as the pages store it: a code byte (the DALI command number,
// the level of direct arc power, or the device's own command code) and a
// flags byte, the parameter bytes of a device-specific command and its kind.
// The command record the selection gives and takes.
using dali_command_record = command_data;
namespace command_record_flag {
inline constexpr uint8_t dali_command = 0x40;  // code is a DALI command number
inline constexpr uint8_t parameters = 0x20;    // a device command with parameter bytes
inline constexpr uint8_t with_fade = 0x80;     // bits 0..3 hold a fade time
inline constexpr uint8_t fade_mask = 0x0F;
}  // namespace command_record_flag
// {0xFF, 0x40}: no command.
inline bool is_empty_command(const dali_command_record& r)
{
    return r.code == 0xFF && (r.flags & command_record_flag::dali_command);
}

// Command kind 28, delayed switch-off: a device command without DALI part.
inline constexpr int32_t delayed_off_command_kind = 28;

// The editor of a macro step that a command selection opens for a device
// command that is a macro (the entry's value is the macro type, its flags
// the option value); the macro pages fill it at start-up. Unfilled, a
// macro is chosen without an editor.
struct macro_editor_services {
    // Whether steps of the type have an editor.
    std::function<bool(int macro_type)> has_editor;
    // The popup, made once per panel with the panel as parent.
    std::function<base_popup_dialog*(QWidget* parent)> create_popup;
    // The parameter bytes of a type that has had none yet (empty: none).
    std::function<std::vector<uint8_t>(int macro_type)> default_bytes;
    std::function<void(base_popup_dialog* popup, int macro_type, const std::vector<uint8_t>& bytes, int option_value)>
        set_macro;
    // Shows the popup at the anchor (screen coordinates); its notices go to owner.
    std::function<void(base_popup_dialog* popup, QWidget* owner, const QRect& anchor)> show;
    // The step the popup kept when it told its owner it closed.
    std::function<bool(base_popup_dialog* popup, int& macro_type, std::vector<uint8_t>& bytes)> get_result;
};
macro_editor_services& macro_editor_hooks();

class DALICommandSelectionPanel : public QWidget {
public:
    static constexpr int dialog_id = 428;
    // Option bits the pages may add; bit 1 offers a fade time with
    // commands that fade (direct arc power, UP, DOWN, GO TO LAST ACTIVE
    // LEVEL, GO TO SCENE).
    static constexpr unsigned option_bits = 3;
    static constexpr unsigned fade_option = 1;

    DALICommandSelectionPanel(std::vector<command_choice> commands, int tag = 0, QWidget* parent = nullptr);
    // One enabled plain entry per command number (999: direct arc power).
    DALICommandSelectionPanel(std::span<const int> numbers, int tag = 0, QWidget* parent = nullptr);

    // Replaces the list; the combo offers the new list and keeps the
    // selected command when the new list has it.
    void set_command_list(std::vector<command_choice> commands);
    const std::vector<command_choice>& command_list() const { return commands_; }
    // True when an entry offers delayed switch-off.
    bool offers_delayed_off() const { return delayed_off_; }

    // Selects the record's command (no command for {0xFF, 0x40}); a
    // command the list does not offer selects nothing.
    void set_command(const dali_command_record& record);
    // false when nothing valid is selected; record is then untouched.
    bool get_command(dali_command_record& record) const;
    // The command kind when a device-specific entry is selected.
    bool get_selected_macro_kind(int32_t& kind) const;

    // Whether the list starts with "Keiner" (no command); it does unless
    // switched off. Without it an empty record selects nothing.
    void set_none_entry(bool offered);

    // Bits 0..2 only; the argument controls follow.
    void add_options(std::bitset<64> mask);
    void remove_options(std::bitset<64> mask);
    std::bitset<64> options() const { return options_; }

    void set_title(const QString& text);
    void set_group_caption(int string_id);
    // Level, fade time and hint beside the command, as the choice needs.
    void update_argument_controls();
    // The controls on one line in the given width.
    void layout_controls(int width);
    // Sizes the panel in its parent to the given size (its own height when
    // the size has none); shown when show is set.
    void place_in_parent(QSize size, bool expanded, bool show);
    void enable_controls();
    void disable_controls();

    QGroupBox* group() const { return group_; }
    QComboBox* command_combo() const { return command_; }
    QSpinBox* level_edit() const { return level_; }
    QComboBox* fade_combo() const { return fade_; }

    // The macro type of the selection when it is a macro with an editor; -1 otherwise.
    int selected_macro_type() const;
    // Opens the macro editor with the selection's step (as a click on the
    // picture beside the list does); false without a macro or an editor.
    bool open_macro_editor();
    base_popup_dialog* macro_popup() const { return macro_popup_; }
    click_hint_pic* macro_hint() const { return macro_hint_; }

protected:
    bool event(QEvent* event) override;

private:
    void fill_commands();
    // The list entry of the combo's selection; -1 for "none", -2 for nothing.
    int selected_entry() const;
    bool entry_fades(int entry) const;
    void user_changed();
    // Gives the popup the selected macro's step.
    void prepare_macro_editor();

    std::vector<command_choice> commands_;
    std::vector<uint8_t> arguments_;  // the device command's parameter bytes, kept
    uint8_t input_instance_ = 0;
    std::bitset<64> options_;
    int tag_ = 0;
    bool delayed_off_ = false;
    bool none_entry_ = true;
    bool enabled_ = true;
    QGroupBox* group_ = nullptr;
    QComboBox* command_ = nullptr;
    QSpinBox* level_ = nullptr;
    QComboBox* fade_ = nullptr;
    base_popup_dialog* macro_popup_ = nullptr;
    click_hint_pic* macro_hint_ = nullptr;
    std::map<int, std::vector<uint8_t>> macro_bytes_;  // the step bytes of each macro type
};

// Its rows' changes go to the panel that holds it as one "modified" notice
// with the values 427 and 0, so that the holder knows to take the bytes.
class DALIDestinationAddressPanel : public QWidget, public row_notice_holder {
public:
    static constexpr int dialog_id = 427;
    static constexpr int max_rows = 4;
    // Which destination kinds the rows offer (all: 15).
    enum kind_bit : unsigned { broadcast_kind = 1, group_kind = 2, address_kind = 4, none_kind = 8 };

    explicit DALIDestinationAddressPanel(unsigned kinds = 15, QWidget* parent = nullptr);

    // The network whose groups and devices the rows offer.
    void set_network_id(uint32_t network_id);
    void set_network(const std::shared_ptr<CDALINetwork>& network);
    // One byte per row (16-bit frame form; 0 = empty row); a byte of a kind
    // the panel does not offer, or of a special command, leaves its row empty.
    void set_address_bytes(const std::array<uint8_t, max_rows>& bytes);
    // Each row's address byte with bit 0 set; 0 for an empty row or one
    // without a group or address chosen. Rows hidden by the row count keep
    // and give what they were set to. Always true.
    bool get_address_bytes(std::array<uint8_t, max_rows>& bytes) const;
    // Shows the first count rows (0..4).
    void set_row_count(int count, bool repaint = true);
    int row_count() const { return row_count_; }
    void set_row_labels(const std::array<QString, max_rows>& labels);
    void set_title(const QString& text);
    void layout_to_width(int width);
    void enable_controls();
    void disable_controls();

    dali_generic_prim_sec_panel* rows() const { return rows_; }
    QGroupBox* group() const { return group_; }

    // The row value of an address byte and back, over the rows' list
    // (none 0, broadcast 1, group 2, address 3).
    static destination_row_value row_of_byte(uint8_t byte);
    static uint8_t byte_of_row(const destination_row_value& row);

protected:
    bool event(QEvent* event) override;

private:
    std::vector<prim_secondary_choice> choices_;
    std::array<QString, max_rows> labels_;
    int row_count_ = max_rows;
    QGroupBox* group_ = nullptr;
    dali_generic_prim_sec_panel* rows_ = nullptr;
};
