#pragma once
// The rotary NFC button of the NVT variant: the encodings of its command
// bank (bank 4: destinations, On and Off commands, knob options, scene
// masks), its command page (tab page 44) and the status query panel 154
// (bank 3 cell 28 bit 0) that the generic control-device page lists.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/panel_templates.h"

class CDALIDevice;
class DALICommandSelectionPanel;
class QCheckBox;
class click_hint_pic;
class scenes_interpret_config_dialog;
class QComboBox;

namespace rot_nfc {

// A destination as the pages show it: kind 0 none, 1 broadcast, 2
// broadcast to unaddressed devices, 3 group (value 0..15), 4 short address
// (value 0..63).
struct destination {
    int kind = 0;
    int value = -1;
    bool operator==(const destination&) const = default;
};
destination decode_destination(uint8_t byte);
// None for a value outside its kind's range.
std::optional<uint8_t> encode_destination(const destination& d);

// The scene interpretation choices (their built-in text ids): 106 all On,
// 107 all Off, 108 ignored, 109 per scene.
int scene_choice(uint16_t on_mask, uint16_t off_mask);

// 3 destinations in operating mode 0xA5 on a device with feature 41, else 4.
int destination_count(const CDALIDevice& device, BaseDeviceSettings* settings);

class dali2_rot_nfc_n_status_query_panel : public default_panel {
public:
    static constexpr int panel_id = 154;
    dali2_rot_nfc_n_status_query_panel(CommonDeviceMainPage* page, QWidget* parent);
    // 41 dialog units high, half the host's width, the check box captioned.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    QCheckBox* enabled = nullptr;  // 3068
    bool loaded = false;
};

// The command page's destination panel: up to four destination rows in
// its group box 1602 "Zieladressen".
class dali2_rot_nfc_nvt_dest_addr_x4_panel : public dali_generic_prim_sec_panel {
public:
    explicit dali2_rot_nfc_nvt_dest_addr_x4_panel(QWidget* parent);
};

class dali2_rot_nfc_n_cmds_page : public panel_base {
public:
    static constexpr int page_id = 44;
    dali2_rot_nfc_n_cmds_page(CommonDeviceMainPage* page, QWidget* parent);
    // Creates the children and lays the page out.
    bool OnInitDialog();
    int get_subpage_id() const override { return page_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void update_device_view() override;

    dali2_rot_nfc_nvt_dest_addr_x4_panel* destinations = nullptr;
    DALICommandSelectionPanel* on_command = nullptr;
    DALICommandSelectionPanel* off_command = nullptr;
    QComboBox* scenes = nullptr;         // 2985
    QCheckBox* step_up = nullptr;        // 2052
    QCheckBox* full_level = nullptr;     // 2054
    QCheckBox* micro_steps = nullptr;    // 2053
    QWidget* scene_row = nullptr;
    // 2586: opens the per-scene editor, shown while "Advanced" is chosen.
    click_hint_pic* scene_picture = nullptr;
    scenes_interpret_config_dialog* scene_editor = nullptr;  // owned as a child
    // The editor holds masks (read, or set by the user): only then does
    // "Advanced" store them.
    bool scene_masks_known = false;

    // The parts of bank 4 the user changed since the last load.
    struct set_by_user {
        bool on_command = false, off_command = false, step_up = false, full_level = false, micro_steps = false,
             scenes = false;
    } user_set;
    static constexpr int on_command_tag = 1, off_command_tag = 2;

protected:
    bool event(QEvent* event) override;
    // A change in the On or Off command panel only marks this page.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    void build_rows(int count);
    void show_scene_picture();

    // The device whose network the destination rows were filled from.
    std::weak_ptr<CDALIDevice> rows_device;
    // The rows show the destination cells of the bank loaded.
    bool destinations_shown = false;
    // The parts of bank 4 the last load found: cell 11 (commands and knob
    // options), cells 16-19 (scene masks), cell 10 (micro steps).
    struct {
        bool commands = false, scenes = false, micro_steps = false;
    } shown;
};

void install_rot_nfc_pages();

}  // namespace rot_nfc
