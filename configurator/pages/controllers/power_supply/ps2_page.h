#pragma once
// The page of the DALI-1 bus power supply with a standby function (page kind
// 13): firmware version, operating state (active or standby) and the switch
// between them, the eight parameters of its Korrel parameter table 0, and,
// while shown, a once-a-second poll of the state, the bus voltage and the
// bus supply current. It keeps no settings object: the values live in the
// controls and in one parameter list.
//
// Frames are 25-bit frames on the device's own-address placeholders (class
// byte 0xFB, address byte 0xFB); the table is read on the device's class
// byte and short address. Read, Write and the state switch run on a
// worker with the bus's token held; the poll asks once and is skipped while
// another operation holds the token.
//
// Table 0 by firmware (older: below V1.3 or unknown):
//   entry  older                      V1.3 and later
//   0      switch-off delay 1..60 min  same
//   1      light query interval 1..10 min
//   2      power-on delay 10..100 cs   1..100 cs
//   3      standby disabled            command buffer 1..10
//   4      relay inverted              standby disabled
//   5      DALI LED inverted           relay inverted
//   6      standby LED inverted        DALI LED inverted
//   7      power-on level 0 %          standby LED inverted

#include <QPointer>

#include <array>
#include <functional>
#include <optional>

#include "configurator/identification/identification.h"
#include "configurator/pages/framework/page_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ps2 {

inline constexpr int entries = 8;
// Firmware versions below this byte use the older table layout.
inline constexpr int layout_change = 0x13;
inline bool older_layout(int firmware) { return firmware < layout_change; }

// What the controls give for a write, entry by entry; none and the message
// when a field is refused.
struct control_values {
    int switch_off_delay = 0;   // minutes
    int query_interval = 0;     // minutes
    std::wstring power_on_delay;  // seconds, as typed
    int command_buffer = 0;
    bool standby_disabled = false, relay_inverted = false, dali_led_inverted = false, standby_led_inverted = false;
    bool power_on_zero = false;
};
// The table's eight values for the firmware: numbers limited to their ranges,
// the delay in hundredths rounded to the nearest. None when the delay is no
// number.
std::optional<std::array<int, entries>> table_values(const control_values& v, int firmware);

}  // namespace ps2

class DALIPS2Properties : public BaseDevicePage {
public:
    static constexpr int page_kind = 13;
    static constexpr int template_id = 145;
    static constexpr int poll_period_ms = 1000;

    explicit DALIPS2Properties(QWidget* parent = nullptr);
    ~DALIPS2Properties() override;

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // Leaving the page: the poll stops, and modified values may be written.
    bool query_close() override;
    int button_mask() const override;
    void bus_command(int command) override;
    // The framework's Read and Write slots.
    void read_device() override { read_from_device(); }
    void write_device() override { write_to_device(); }
    bool is_modified() const override { return modified != 0; }
    // Firmware version, state and table 0 from the device into the
    // controls; false, without bus traffic, when the network or the device
    // is missing or the bus was not had.
    bool read_from_device();
    // The entries read or set into table 0 of the device; 1 when every frame
    // went out, 0 otherwise (the page then stays modified).
    int write_to_device();

    // The dialog's initial state: automatic status on, standby, live values
    // off, the extended settings shown.
    void OnInitDialog();
    // One tick of the one-second timer: the state and, with the extended
    // settings and live values shown, the bus voltage and current.
    void OnTimer();
    // Read and Write of the bus update bar.
    void on_read_command() { read_device(); }
    void on_write_command() { write_device(); }
    // Button 1153: switches the supply to the other state.
    void on_toggle_standby();
    // Check box 1156: the live values on or off.
    void on_live_values_clicked() { update_readout_controls(); }
    // Button 1149: shows or hides the extended settings.
    void on_toggle_extended() { show_extended_settings(!extended_on_); }
    void show_extended_settings(bool on);
    void update_readout_controls();

    int firmware() const { return firmware_; }
    int state() const { return state_; }
    // Whether every entry of the table was read.
    bool table_known() const { return table_known_; }
    // The entries a Write sends: those read from the device or set by the
    // user since; an entry never read is left as the device has it.
    const std::array<bool, ps2::entries>& entries_known() const { return entry_known_; }

    QLabel* version_text = nullptr;       // 1135
    QLabel* state_text = nullptr;         // 1136
    QPushButton* toggle_button = nullptr;  // 1153
    QCheckBox* auto_status = nullptr;     // 1173
    QLineEdit* switch_off_delay = nullptr;  // 1151
    QCheckBox* standby_disabled = nullptr;  // 1161
    QCheckBox* power_on_zero = nullptr;     // 1162
    QPushButton* extended_button = nullptr;  // 1149
    QLineEdit* query_interval = nullptr;    // 1158
    QLineEdit* power_on_delay = nullptr;    // 1167
    QLineEdit* command_buffer = nullptr;    // 1170
    QCheckBox* relay_inverted = nullptr;    // 1163
    QCheckBox* dali_led_inverted = nullptr;  // 1164
    QCheckBox* standby_led_inverted = nullptr;  // 1165
    QCheckBox* live_values = nullptr;       // 1156
    QLabel* voltage_text = nullptr;         // 1137
    QLabel* current_text = nullptr;         // 1138
    QTimer* timer = nullptr;

private:
    // The state text 1136 and the caption of 1153 from the answer of the
    // state query (-2 no answer, -100 not asked): "--" and "umschalten"
    // without automatic status. The query itself goes out with the read or
    // the timer's tick, under the bus's I/O token.
    void update_status(int answer);
    void show_table(const korrel_parameter_list& list);
    void mark_modified();
    // The user edited the control of a table entry (by the firmware's layout).
    void mark_entry(QWidget* control);
    ps2::control_values values_from_controls() const;

    QWidget* extended_ = nullptr;
    QLabel* command_buffer_label_ = nullptr;  // 1169
    QLabel* command_buffer_unit_ = nullptr;   // 1171
    QLabel* voltage_label_ = nullptr;         // 1132
    QLabel* current_label_ = nullptr;         // 1133
    int state_ = 0;
    int firmware_ = -1;
    bool extended_on_ = true;
    bool loading_ = false;
    bool table_known_ = false;
    std::array<bool, ps2::entries> entry_known_{};
};

// Which devices the page serves: the catalogue's product data names them
// (unfilled: none).
struct ps2_page_services {
    std::function<bool(CDALIDevice&)> serves;
};
ps2_page_services& ps2_page_hooks();

void install_ps2_page();
