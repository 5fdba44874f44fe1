#pragma once
// The page of the older rotary dimmer generation (page kind 40): its DALI-2
// device groups (written at once), its operating mode, and for the bank of
// that mode (2 tunable white, 3 two-channel DT6) the light and colour
// destinations and the ON and OFF actions. Read and Write go through the
// family's I/O; the edit copy is the working copy the controls store into.

#include <memory>

#include "configurator/pages/framework/main_page.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/panels.h"

#include <optional>

class CDALIDevice;
class DALIROT_DeviceSettings;
class Dali2DeviceGroupButtons;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A destination as a kind combo (broadcast, group, short address) and a
// number combo; the number chosen last for groups and for addresses comes
// back when the kind is switched back.
class rotary_destination_pair {
public:
    // Broadcast, group and short address of the shared address selection
    // (no "none"); the numbers name the network's devices.
    rotary_destination_pair(QComboBox* kinds, QComboBox* numbers);
    // Broadcast 0xFE/0xFF, group 0x80..0x9F, otherwise a short address; a
    // missing cell clears both combos.
    void show_byte(std::optional<uint8_t> byte, const std::shared_ptr<CDALINetwork>& network = nullptr);
    // Both combos filled as at construction: the three kinds, broadcast chosen.
    void fill_anew();
    // Broadcast 254, group g 0x80 + 2g, short address a 2a; 254 without a
    // selection.
    uint8_t selected_byte() const;
    // The numbers of the new kind, the last group or address chosen there
    // selected again.
    void kind_changed(const std::shared_ptr<CDALINetwork>& network = nullptr);
    QComboBox* kinds;
    QComboBox* numbers;

private:
    int last_group_ = -1, last_address_ = -1;
};

class rotary_dimmer_panel : public panel_base {
public:
    static constexpr int panel_id = 40001;
    rotary_dimmer_panel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    Dali2DeviceGroupButtons* groups = nullptr;
    QLabel* mode_text = nullptr;
    QPushButton* change_mode = nullptr;
    std::unique_ptr<rotary_destination_pair> light, colour;
    QComboBox* on_command = nullptr;
    QLineEdit* on_level = nullptr;
    QComboBox* off_command = nullptr;
    QLineEdit* off_level = nullptr;

    // The bank the operating mode uses: 3 for 161, 2 otherwise; 0 for a
    // mode the page does not know (nothing shown).
    static int used_bank(const DALIROT_DeviceSettings& s, bool for_store);

    // A destination's kind combo: the numbers of the new kind.
    void on_destination_kind_changed(rotary_destination_pair& pair);
    void on_destination_number_changed();
    // An ON or OFF command chosen or a level typed: the level controls
    // shown only for the level entry; modified.
    void on_action_changed();

private:
    void update_level_visibility();
    void show_action(QComboBox* combo, QLineEdit* level, const DALI2MemoryBank& bank, unsigned kind_cell,
                     std::initializer_list<QWidget*> controls);
    void store_action(QComboBox* combo, QLineEdit* level, DALI2MemoryBank& bank, unsigned kind_cell);
    void changed();
    QList<QWidget*> all_controls() const;
    // The group boxes of groups, mode and destinations and the two destination labels.
    std::vector<QWidget*> boxes_;
    std::vector<QWidget*> on_controls_, off_controls_;
    std::vector<QWidget*> on_level_controls_, off_level_controls_;
    bool loading_ = false;
};

// The page is the framework's main device page with one tab, its bar
// hidden, that holds the controls: so its read and write, the edit copy
// taken after a read and committed after a write, and the Write button
// follow the same rule as every other device page's, instead of a copy of
// that logic kept here.
class DALI_DrehGMainPage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 40;
    static constexpr int template_id = 381;
    explicit DALI_DrehGMainPage(QWidget* parent = nullptr);

    // The rotary dimmer's own picture in the page's corner.
    static constexpr int rotary_picture_id = 798;
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // After a successful read the tree is rebuilt when it lists the device
    // under other groups than the device holds.
    void read_device() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void on_read_skipped() override;

    // The device's settings as rotary settings, made so when they are not
    // (a DALI-2 part is kept); std::runtime_error without a device.
    DALIROT_DeviceSettings& get_rot_settings();
    // A click on a group button: the membership is written at once.
    void on_group_clicked(uint32_t wanted);
    // A forced read; the page shown anew when it succeeded: after a failed
    // one the controls stay disabled, the ON and OFF actions too.
    void on_read_command() override { CommonDeviceMainPage::on_read_command(); }
    bool refresh_after_failed_read() const override { return false; }
    // The edits stored and written; shown anew and unmodified on success.
    void on_write_command() override { CommonDeviceMainPage::on_write_command(); }
    // "Change…": the operating-mode dialog (asks to apply edits first).
    void on_change_mode_clicked();

    rotary_dimmer_panel* body() const;
};

// Whether the page serves the device: the rotary dimmer of the older
// generation (type 384 without feature 34).
bool is_older_rotary_dimmer(CDALIDevice& device);

// The page device's settings as rotary settings: settings of another class
// are replaced by a DALIROT_DeviceSettings (keeping their DALI-2 part when
// they have one). Throws "missing selected device" without a device.
DALIROT_DeviceSettings& get_rotary_settings(const BaseDevicePage& page);

void install_rotary_pages();
