#pragma once
// The operating mode of the maker's DALI-2 LED drivers: which modes the
// driver offers (bank 0 cell 166), the channels that get a short address of
// their own in a mode, the three address choices, and the change: the
// channel addresses into bank 2 cells 33..40, the mode switched, the new
// logical devices added to the tree.
//
// The dialog copies what the user chose before the bus work starts; the
// work on its worker sees only that copy (and the device), so closing or
// destroying the dialog while it runs leaves the run intact and reads no
// control.

#include <QDialog>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/sending/progress_tracker.h"
#include "configurator/settings/dali2_dimmer_settings.h"

class CDALIDevice;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace operating_mode {

inline constexpr uint8_t dt6 = 0x90, dt7 = 0x91, dt8 = 0x92, colour_dim = 0x93, balance_dim = 0x94, vor2ezir = 0x95,
                         dt4 = 0x96;
inline constexpr uint8_t supported_modes_cell = 0xA6, current_mode_cell = 0xA7;
inline constexpr uint8_t mode_cell = 4, mask_cell = 5, first_address_cell = 0x21;
inline constexpr unsigned panel_count = 3;
// Channel roles in a mode.
inline constexpr uint8_t present = 0, needs_address = 1, own_address = 2;

// The modes of bank 0 cell 166 (bit n: 0x90 + n), ascending.
std::vector<uint8_t> get_supported_operating_modes(const base_memory_bank& bank0);
// The text of a mode's button; empty for a code without one.
std::wstring mode_button_text(uint8_t mode, int channels, int type);
// The mode's name in the hint text; empty for 0x96 and unknown codes.
std::wstring hint_mode_name(uint8_t mode, int channels);
// How many short addresses the driver has in a mode.
int address_count(uint8_t mode, int channels, int type);
// The short address of a channel's bank-2 cell; 0xFF for none.
uint8_t decode_channel_address(const base_memory_bank& bank2, unsigned channel);
// The hint over the address panels for m channels needing an address (empty for 0).
std::wstring hint_text(uint8_t mode, int channels, int m);

// The mode the settings compute for the driver: bank 0 cell 167, else the
// driver's device types. It lives with the pages, not in the settings class:
// telling a cold-white/warm-white driver needs the driver's channel count
// and kind, which the gear I/O knows and the settings may not include.
uint8_t computed_operating_mode(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s);
// The same for the device's own settings; none when they are not dimmer
// settings.
std::optional<uint8_t> computed_operating_mode(const CDALIDevice& device);
// The mode the dialog starts from (a pending offline mode first).
uint8_t current_operating_mode(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s);
// The modes offered to the user.
std::vector<uint8_t> offered_modes(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s);
// One role per channel for the mode (empty without dimmer settings or network).
std::vector<uint8_t> compute_channel_roles(const CDALIDevice& device, uint8_t mode);

// What the user chose, copied from the controls.
struct change_choices {
    uint8_t mode = 0;
    // Per address panel: the chosen short address when its box is checked.
    std::array<std::optional<uint8_t>, panel_count> addresses{};
};
// The change worked out from the choices: the (address, channel) pairs and
// bank 2 with the new address cells.
struct change_plan {
    uint8_t mode = 0;
    std::vector<std::pair<uint8_t, unsigned>> new_parts;
    bool any_panel = false;  // some channel took a panel
    DALI2LedDevsetBank bank2;
};
change_plan plan_change(const change_choices& choices, const std::vector<uint8_t>& roles,
                        const DALI2LedDevsetBank& bank2);

// The change's progress: the driver's network points at it while the change
// runs, so every frame is one step. The position starts again at 0 once it
// has passed the range (40 steps); the progress window, while one is
// attached, shows position * 100 / range percent. Any thread. It is an
// object of the change, not the dialog's: the dialog may close while the
// change still runs on the worker.
class change_progress : public ProgressTrackerInterface {
public:
    static constexpr int steps = 40;
    void advance() override;
    // Stores the position, then steps once from it.
    void set_position(int position) override;
    void set_range(int range) override;
    int get_range() override { return range_; }
    void set_text(const std::wstring&) override {}
    int position() const { return position_; }
    // The window that shows the position (null: none).
    void attach(ProgressTrackerInterface* window);

private:
    void show();
    std::atomic<int> position_{0};
    std::atomic<int> range_{steps};
    std::atomic<ProgressTrackerInterface*> window_{nullptr};
};

}  // namespace operating_mode

// One address choice: "DALI Adresse n" and the free short addresses.
class d2ld_address_panel : public QWidget {
public:
    d2ld_address_panel(int index, QWidget* parent = nullptr);
    // The check box reads "DALI Adresse <index>".
    void OnInitDialog();
    // The free short addresses of the network ("A%d"), the box checked,
    // entry position selected.
    void fill(const std::vector<uint8_t>& free_addresses, int position);
    // Checked: the address selected (-1 for none); unchecked: nothing.
    std::optional<int> selected_address() const;
    QCheckBox* use() const { return use_; }
    QComboBox* address() const { return address_; }

private:
    int index_ = 0;
    QCheckBox* use_ = nullptr;
    QComboBox* address_ = nullptr;
};

class DALI2LD_OperationModeChangeDialog : public QDialog {
public:
    DALI2LD_OperationModeChangeDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device);

    // The dialog's opening: themed background, the offered modes' buttons
    // (the current one checked) and the address panels for it.
    void OnInitDialog();
    // A mode button was clicked (also once at the start).
    void on_mode_selected();
    // "Übernehmen": the change; the dialog ends with Accepted when it worked.
    void OnOK();
    // One role per channel of the dialog's device for the mode (empty
    // without dimmer settings or network).
    std::vector<uint8_t> compute_channel_roles(uint8_t mode) const;
    // The choices of the controls as they stand.
    operating_mode::change_choices choices() const;

    const std::vector<uint8_t>& offered() const { return offered_; }
    const std::vector<QRadioButton*>& mode_buttons() const { return buttons_; }
    const std::vector<d2ld_address_panel*>& address_panels() const { return panels_; }
    QLabel* hint() const { return hint_; }
    QPushButton* apply_button() const { return apply_; }

private:
    std::shared_ptr<CDALIDevice> device_;
    std::vector<uint8_t> offered_;
    std::vector<QRadioButton*> buttons_;
    std::vector<d2ld_address_panel*> panels_;
    QGroupBox* modes_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// The change for the copied choices: the bus work behind a progress window
// whose parent is progress_parent, then the settings and the tree on the
// calling (user-interface) thread. True when it worked.
bool run_operating_mode_change(QWidget* progress_parent, const std::shared_ptr<CDALIDevice>& device,
                               const operating_mode::change_choices& choices);
