#pragma once
// The DALI-2 bus power supply's settings tab (page 41): the statistics of
// bank 2 and the two commands of bank 3 the supply sends by itself, at
// power-up (117) and on a bus failure (118).
//
//   116 d2ps_logs_panel      running times, counters, bus current and load
//   117, 118 d2ps_commands_panel  send flag, delay (tenths of a second) and
//                            the 16-bit frame (big-endian) of one block

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class DALICommandSelectionPanel;
class DALI2MemoryBank;
class prim_secodary_data_panel;

namespace d2ps {

inline constexpr uint8_t statistics_bank = 2, command_bank = 3;

// The statistics texts; "N/A" for what the bank does not hold (counters
// 0xFFFE and 0xFFFF: not available).
struct statistics_texts {
    std::wstring total_time, since_start, restarts, bus_failures, test_sequences, bus_current, bus_load;
};
statistics_texts statistics_of(const DALI2MemoryBank& bank);
// Bus load cell (0..254) as per cent with one decimal: 127 -> "50.0".
std::wstring bus_load_text(uint8_t cell);

// The delay cell of a typed delay in seconds: tenths (cut), 1..254; none for
// a text that is not a number or one outside 0.0..25.5.
enum class delay_error { none, not_a_number, out_of_range };
delay_error parse_delay(const std::wstring& text, uint8_t& cell);

// The stored frame of a command to a destination kind index (0 broadcast,
// 1 broadcast unaddressed, 2 group, 3 short address); command 999 is direct
// arc power with the level. -1 when it cannot be encoded.
int encode_command(int command, int kind_index, int address, uint8_t level);
// And back: command (999 for direct arc power, the level in level), kind
// index and address.
void decode_command(uint16_t frame, int& command, int& kind_index, int& address, uint8_t& level);

}  // namespace d2ps

class dali2_ps_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 41;
    dali2_ps_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
};

class d2ps_logs_panel : public default_panel {
public:
    static constexpr int panel_id = 116;
    d2ps_logs_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }
    QLabel* total_time = nullptr;
    QLabel* since_start = nullptr;
    QLabel* restarts = nullptr;
    QLabel* bus_failures = nullptr;
    QLabel* test_sequences = nullptr;
    QLabel* bus_current = nullptr;
    QLabel* bus_load = nullptr;
};

class d2ps_commands_panel : public default_panel {
public:
    // variant 1: the power-up command (cells 3..6), 2: the bus-failure command (7..10).
    d2ps_commands_panel(CommonDeviceMainPage* page, QWidget* parent, int variant);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return variant_ == 1 ? 117 : 118; }
    void update_controls();

    QCheckBox* send = nullptr;   // 2060
    QLabel* delay_label = nullptr;  // 1972
    QLineEdit* delay = nullptr;     // 1565
    QLabel* delay_unit = nullptr;   // 1969
    prim_secodary_data_panel* destination = nullptr;
    DALICommandSelectionPanel* command = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    unsigned block() const { return variant_ == 1 ? 3u : 7u; }
    int variant_;
    bool loading_ = false;
    // The block holds a frame the selector does not offer (a special
    // command such as TERMINATE): it goes back to the device as it is until
    // the user picks a command or a destination.
    bool kept_frame_ = false;
};

void install_d2ps_pages();
