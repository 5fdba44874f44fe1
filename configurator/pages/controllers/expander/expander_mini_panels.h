#pragma once
// The DALI-2 expander mini's page (modular page 70): the gear panels 7, 8
// and 23 and seven panels over bank 2 (DALIProxy_AppBank), each editing
// one cell: ignore broadcasts (99), repeat the last arc power (100), the
// device type answered (102), single-master ping (101), and with features
// 137..139 the primary fail mode (103), group forwarding (104) and periodic
// settings sending (105).

#include <string>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class enh_text_hint_pic;

class DALIProxy_AppBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t number = 2;
    DALIProxy_AppBank() : DALI2MemoryBank(number) {}
    enum cell : unsigned {
        dap_repetition = 3,  // seconds 1..254, 255 off
        broadcast = 5,       // bit 7: ignore broadcast commands
        device_type = 6,
        master_ping = 7,     // 0xFF on, 0 off
        primary_fail = 8,    // 0..5
        group_forwarding = 9,
        settings_sending = 10,
    };
    std::optional<uint8_t> get(unsigned c) const
    {
        if (!cells[c].has_value()) return std::nullopt;
        return cells[c].value();
    }
    void set(unsigned c, uint8_t v) { cells[c] = v; }
};

class expmini_cell_panel : public default_panel {
public:
    enum class kind { broadcast, repetition, device_type, switch_cell, fail_mode };
    // A text of the string table (its id), or the given one when the table
    // has none or no id is given.
    struct text {
        int id = 0;
        std::wstring fallback;
        QString get() const;
    };
    struct config {
        kind k;
        unsigned cell;
        text caption;
        uint8_t on = 1, off = 0;  // switch cells
        // The info icon beside the group box (none when the text is empty).
        text hint_text, hint_title;
        // The icon's id in the panel's template (0: none given).
        int hint_item = 0;
    };
    expmini_cell_panel(CommonDeviceMainPage* page, QWidget* parent, config c);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QCheckBox* box = nullptr;
    QComboBox* combo = nullptr;
    QLineEdit* period = nullptr;
    // "Period:" and "s" beside the period; enabled with it.
    QLabel* period_label = nullptr;
    QLabel* period_unit = nullptr;
    enh_text_hint_pic* hint = nullptr;

private:
    // The cell panels edit bank 2 of the expander mini's settings only.
    bool has_expander_settings() const;
    config c_;
    QString remembered_period_;
    bool loading_ = false;
};

class dali2_expander_parameters_panel : public base_modular_device_panel {
public:
    dali2_expander_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
};

void install_expander_pages();
