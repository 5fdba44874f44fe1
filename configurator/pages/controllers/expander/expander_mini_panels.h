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
#include "configurator/ui/dialog_template.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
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
    // Lays the panel out: the broadcast box's width, the hint icon in the
    // group box's corner, half the host's width.
    void OnInitDialog();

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
    QGroupBox* group_box_ = nullptr;
    int group_id_ = 0;
    QString remembered_period_;
    bool loading_ = false;
};

// The configuration of cell panel `id` (99..105).
expmini_cell_panel::config expmini_panel_config(unsigned id);

// The seven cell panels under their own names: each is the cell panel with
// its configuration, registered under its id.
template <unsigned Id>
class expmini_named_cell_panel : public expmini_cell_panel {
public:
    static constexpr unsigned panel_id = Id;
    // The dialog template of each cell panel.
    static constexpr int template_id = Id == 99    ? 493
                                       : Id == 100 ? 582
                                       : Id == 102 ? 584
                                       : Id == 103 ? 604
                                                   : 583;  // 101, 104 and 105
    expmini_named_cell_panel(CommonDeviceMainPage* page, QWidget* parent)
        : expmini_cell_panel(page, parent, expmini_panel_config(Id))
    {
        registry_id = Id;
        apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    }
};
using expmini_broadcast_disable_panel = expmini_named_cell_panel<99>;
using expmini_dap_repetition_panel = expmini_named_cell_panel<100>;
using expmini_master_ping_panel = expmini_named_cell_panel<101>;
using expmini_dali_dev_type_panel = expmini_named_cell_panel<102>;
using d2_expander_primary_fail_mode_panel = expmini_named_cell_panel<103>;
using d2_expander_group_cmds_forwarding_panel = expmini_named_cell_panel<104>;
using d2_expander_dev_settings_sending_panel = expmini_named_cell_panel<105>;

class dali2_expander_parameters_panel : public base_modular_device_panel {
public:
    dali2_expander_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
};

void install_expander_pages();
