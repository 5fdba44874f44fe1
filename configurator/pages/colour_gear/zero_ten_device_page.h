#pragma once
// The "Einstellungen" tab (sub-page 77) of the DALI-2 0-10 V control device:
// a modular page whose panels show and edit bank 3 of the device's settings
// (the framework's Read and Write move the bank). Product code 488 is the
// range variant (output function, low-voltage behaviour in cell 8), every
// other code the input-function variant with the minimum and maximum
// sliders and the actual values.
//
// Panels: 169 destination address (cell 4), 170 input function (cell 7
// bit 0), 171 output function (cells 9 and 10), 172 low-voltage behaviour
// (cell 8 bit 0, or cell 7 bit 1), 173 fade time (cell 5, 255 none), 174
// and 175 sending on change and the repeat period (cell 6), 178 the actual
// level and input voltage (cells 20, 49 and 50), polled once a second.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configurator/adapters/polling_adapters.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QGroupBox;
class QResizeEvent;
class QLineEdit;
class QTimer;
class dali_generic_prim_sec_panel;

namespace zero_ten_device {

inline constexpr int tab_page_id = 77;
inline constexpr int range_variant_type = 488;

// Cell 4: {kind, number}, kind 0 broadcast, 1 group, 2 short address.
std::pair<int, int> decode_destination(uint8_t cell);
uint8_t encode_destination(int kind, int number);
// "x.xx V" of the millivolts; "–" for none.
std::wstring voltage_text(std::optional<uint16_t> millivolts);

// The panel rows of the tab (for the tests).
std::vector<panel_entry> panel_list(int product_code);

}  // namespace zero_ten_device

class c0_10v_properties_page : public base_modular_device_panel {
public:
    c0_10v_properties_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

// Panel 169: where the device sends its commands, one destination row
// ("Alle (DALI Broadcast)", "Gruppe" with the groups 0-15, "Einzeladresse"
// with the short addresses 0-63 named after the network's gear) over cell
// 4, the DALI address byte: 2A for short address A, 0x80 + 2G for group G,
// 0xFE broadcast. A group or an address kind without its number chosen is
// refused on store (the cell keeps its value); a row with no kind chosen
// (nothing was read) leaves the cell as it is. The row panel is held as
// a child of the group box rather than taken as a base: both it and the
// panel are widgets, and a widget class has one widget base.
class c0_10v_dest_addr_panel : public default_panel {
public:
    c0_10v_dest_addr_panel(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    dali_generic_prim_sec_panel* rows = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

// Panel 178: the input voltage, the level the device sends and that level
// as DAP. While "poll" is ticked and the panel is shown the values are
// asked from the device at once and then a second after each poll has
// ended (a slow device is waited for, not overrun); each poll is a bus
// action whose answers the settings take on the user-interface thread. A
// value the settings do not hold leaves its field as it was.
class c0_10v_dali2_act_values_panel : public default_panel {
public:
    c0_10v_dali2_act_values_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~c0_10v_dali2_act_values_panel() override;
    void load_from_settings(int context) override;
    void set_active(bool on) override;
    // Hidden with its tab when another tab is shown: the poll pauses.
    void show(bool on) override;
    // One polling step on the calling thread (the task's worker runs the
    // same): the bus token, bank 3 cells 20, 49 and 50, and the values
    // handed to the panel on its own thread.
    void poll();
    bool polling() const;

    QGroupBox* box = nullptr;  // "Aktuelle Werte"
    QLineEdit* voltage_edit = nullptr;
    QLineEdit* level_edit = nullptr;
    QLineEdit* dap_edit = nullptr;
    QCheckBox* poll_box = nullptr;
    // Runs the polling step at once, then a second after each step ended.
    std::unique_ptr<periodic_task> task;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The two rows of dialog 654 by weight inside the box, "poll" in its
    // top right corner.
    void lay_out_rows();
    void update_polling();
    bool polling_wanted() const;
    // The cells a step read, into the device's settings and the fields.
    void take_actual_values(const DALIMemoryBank& image);
    bool active_ = false;
    // Its tab is not the one shown (see show).
    bool on_hidden_tab_ = false;
};

// Registers sub-page 77 and the panels 169..175 and 178.
void install_zero_ten_device_page();
