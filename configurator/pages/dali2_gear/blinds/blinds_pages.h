#pragma once
// The DALI-2 blinds controller's pages: the parameters tab (sub-page 68:
// groups and the sequences panel), the sequences panel (125) that edits the
// four movement sequences in bank 2, and the tool (sub-page 82) that moves
// the blind up, down or off and shows its state.
//
// Sequence s (0-3) is the 7-byte record at bank-2 cells 10 + 7s: byte 0 the
// flags (bit 7 enabled, bit 6 up, bit 5 broadcast allowed), byte 2 the
// trigger command, bytes 3-4 the travel time in 0.1 s (low byte first).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QTimer;

namespace blinds_panel_id {
inline constexpr int parameters = 68;
inline constexpr int tool = 82;
inline constexpr int sequences = 125;
}  // namespace blinds_panel_id

// The 7-byte record of a sequence: byte 0 the flags, byte 2 the trigger,
// bytes 3-4 the travel time; bytes 1, 5 and 6 are read with the record but
// never written back.
struct dali2_jalousie_sequence {
    uint8_t flags = 0;         // byte 0
    uint8_t trigger = 0;       // byte 2
    uint16_t travel_time = 0;  // bytes 3-4, 0.1 s
    uint8_t byte1 = 0, byte5 = 0, byte6 = 0;
    bool operator==(const dali2_jalousie_sequence&) const = default;
};
// The application bank (bank 2) of a blinds controller, read as records.
class DALI2_Jalousie_AppBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 2;
    DALI2_Jalousie_AppBank() : DALI2MemoryBank(default_number) {}
    // Record s (absent cells 0; zeros for s above 3).
    dali2_jalousie_sequence get_sequence(unsigned s) const { return get_sequence(*this, s); }
    // The same record of any image of the bank.
    static dali2_jalousie_sequence get_sequence(const DALI2MemoryBank& bank, unsigned s);
};
// Bytes 0, 2, 3 and 4 of the record; the others are left as they are.
void put_blinds_sequence(DALI2MemoryBank& bank, unsigned s, const dali2_jalousie_sequence& record);
// Cells 3, 4, 5 and the edited bytes of every sequence are present.
bool blinds_sequences_known(const DALI2MemoryBank& bank);
// The edited bytes of sequence s are present (false for s above 3).
bool blinds_sequence_known(const DALI2MemoryBank& bank, unsigned s);
std::array<std::wstring, 5> blinds_sequence_row(const dali2_jalousie_sequence& record);
// The travel time entered in seconds, in 0.1 s (halves away from zero);
// none for a text that is no number or lies outside 0..300 s.
std::optional<uint16_t> parse_travel_time(const std::wstring& text);
// The state text of an actual level (none known: "-").
std::wstring blinds_state_text(std::optional<uint8_t> level);

class dali2_jalousie_parameters_panel : public base_modular_device_panel {
public:
    dali2_jalousie_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The tab itself refreshes nothing and stays enabled while the page
    // talks to the device; its panels keep their own state.
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
};

class dali2_jalousie_sequences_panel : public default_panel {
public:
    dali2_jalousie_sequences_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    int get_subpage_id() const override { return blinds_panel_id::sequences; }
    // The width fitted to the host and the template's height.
    QSize sizeHint() const override { return size(); }

    QTableWidget* list() const { return list_; }
    QCheckBox* enable_box() const { return enable_; }
    QCheckBox* broadcast_box() const { return broadcast_; }
    QComboBox* command_combo() const { return command_; }
    QSlider* time_slider() const { return slider_; }
    QLineEdit* time_edit() const { return time_; }
    QRadioButton* up_radio() const { return up_; }
    QRadioButton* down_radio() const { return down_; }

private:
    class bank_session;
    // The edit copy is blinds settings holding bank 2.
    bool bank_usable() const;
    int selected_row() const;
    void set_editors_enabled(bool on);
    void set_all_enabled(bool on);
    void show_sequence_row(int s, const dali2_jalousie_sequence& record);
    void show_sequence_details(int s);
    void show_travel_time(int t);
    // The change on sequence s of the bank (none without the bank or for
    // a row past the four); true when made.
    template <class F>
    bool modify_sequence(int s, F change);
    // The change on the selected sequence; the panel is then modified.
    template <class F>
    void apply_to_selected_sequence(F change);
    void on_sequence_selected();
    void O_enable_click();
    void O_broadcast_click();
    void O_up_down_radio();
    void O_command_changed();
    void O_change_time();
    void on_slider_moved(int position);

    QTableWidget* list_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QCheckBox* broadcast_ = nullptr;
    QComboBox* command_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* time_ = nullptr;
    QRadioButton* up_ = nullptr;
    QRadioButton* down_ = nullptr;
    std::vector<QWidget*> editors_;
    bool filling_ = false;
};

class jalousie_tool_panel : public panel_base {
public:
    static constexpr int poll_delay_ms = 500;
    jalousie_tool_panel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return blinds_panel_id::tool; }
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;

    // A button: the command through the page's background queue, then one
    // status query after the delay. False when refused.
    bool send_command(uint8_t opcode);
    // The buttons: RECALL MAX LEVEL (up), RECALL MIN LEVEL (down), OFF.
    void O_max_click() { send_command(5); }
    void O_min_click() { send_command(6); }
    void O_off_click() { send_command(0); }
    // The delay is over: the status query, through the queue.
    void query_state();
    bool query_pending() const;

    // The message of a refused button (replaceable so that a test reads it).
    std::function<void(const std::wstring& text)> message;

    QPushButton* up_button() const { return up_; }
    QPushButton* down_button() const { return down_; }
    QPushButton* off_button() const { return off_; }
    QLineEdit* state_edit() const { return state_; }

private:
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* off_ = nullptr;
    QLineEdit* state_ = nullptr;
    QTimer* timer_ = nullptr;
};

void install_blinds_pages();
