#pragma once
// The scene choosers other device pages embed or open: a set of DALI scenes
// 0..15 as a 16-bit mask (bit n = scene n) in a child panel or a borderless
// popup, both with the "Alles/Nichts markieren" box whose clicks cycle none
// -> all -> the last partial choice; and the popup that gives each scene a
// meaning (On command, Off command, ignored). All three tell their owner of
// a change with the popup notification (1181) carrying their layout id.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "configurator/pages/framework/popup_dialog.h"

class CPictureCtrl;
class QComboBox;

class mask_check_group;

// The 16 scene boxes (2665 + n) with the all/none box (2052), as both
// choosers lay them out.
mask_check_group* make_scene_mask_group(QWidget* parent, bool partial_on_box_click);

// The child panel (layout 441) the multi-controller pages embed.
class ScenesSelectionPanel : public QDialog {
public:
    static constexpr int dialog_id = 441;
    // owner: where the notices go (null: the parent window).
    explicit ScenesSelectionPanel(QWidget* owner = nullptr, QWidget* parent = nullptr);
    // The boxes and the all/none box from the mask.
    void OnInitDialog();
    void set_scene_mask(uint16_t mask);
    uint16_t scene_mask() const { return mask_; }
    mask_check_group* group = nullptr;

protected:
    // Losing activation posts the hide notice (1182) to the panel itself;
    // the notice hides it once the activation change was handled.
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void notify();
    QWidget* owner_;
    uint16_t mask_ = 0;
};

// The same choice as a popup of the clock pages; every notice carries the
// caller's value.
class scenes_selection_popup : public base_popup_dialog {
public:
    scenes_selection_popup(QWidget* owner, int32_t caller_value);
    // The boxes and the all/none box from the mask.
    void OnInitDialog();
    void set_scene_checks(uint16_t mask);
    uint16_t scene_mask() const { return mask_; }
    mask_check_group* group = nullptr;
    CPictureCtrl* picture = nullptr;

private:
    int32_t caller_value_;
    uint16_t mask_ = 0;
};

// Bit n of on: scene n acts as an On command; of off: as an Off command; a
// scene in neither is ignored, one in both counts as On.
struct scene_interpretation {
    uint16_t on_scenes = 0;
    uint16_t off_scenes = 0;
};

class scenes_interpret_config_dialog : public base_popup_dialog {
public:
    static constexpr int dialog_id = 462;
    explicit scenes_interpret_config_dialog(QWidget* owner);
    // Each list holds "On command" (0), "Off command" (1) and "Ignore" (2);
    // a selection already made stays on its item data.
    void OnInitDialog();
    // value: a scene_interpretation.
    void set_value(const void* value) override;
    void get_value(void* value) override;
    void get_header_texts(std::wstring& title, std::wstring& body) override;
    std::array<QComboBox*, 16> combos{};
};
