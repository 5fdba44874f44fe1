#pragma once
// The operating-mode panel of DALI-2 devices: the name of the device's
// operating mode and "Ändern…" to change it. Registered twice: panel id 0
// leaves the change to its host page (notice 1190 to the parent), panel
// id 28 opens the mode dialog itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/catalogue/names.h"
#include "configurator/pages/framework/panels.h"

class QGroupBox;
class info_hint_pic;
class QLabel;
class QPushButton;
class status_text_panel;

// The mode a device's settings hold: a control device's operating-mode
// cell, or a composite part's; -1 when none is known.
int current_operating_mode(const CDALIDevice& device);
// The text shown for the mode with the device's list of modes; mode 0 (the
// device's default) is named by the entry the list marks.
std::wstring operating_mode_text(int mode, const std::vector<operating_mode_entry>& modes);

// What the id-28 variant opens (the operating-mode dialog of the control
// devices' family): true when the user changed the mode. Unfilled: the
// variant offers no change.
struct oper_mode_panel_services {
    std::function<bool(QWidget& parent, const std::shared_ptr<CDALIDevice>& device)> change_mode_dialog;
};
oper_mode_panel_services& oper_mode_panel_hooks();

class oper_mode_panel : public default_panel {
public:
    static constexpr int host_change_id = 0;
    static constexpr int own_dialog_id = 28;
    static constexpr int change_notice = 1190;

    oper_mode_panel(CommonDeviceMainPage* page, QWidget* parent, bool notify_host);

    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    // The button's action; true when the mode dialog changed the mode.
    bool change_mode();
    QLabel* mode_label() const { return mode_; }
    QPushButton* change_button() const { return change_; }
    info_hint_pic* info_picture() const { return info_; }

    const bool notify_host;

private:
    void set_controls_enabled(bool on);
    status_text_panel* status_ = nullptr;
    QGroupBox* box_ = nullptr;
    QLabel* mode_ = nullptr;
    QPushButton* change_ = nullptr;
    info_hint_pic* info_ = nullptr;
};

// Registers both variants in the panel registry.
void register_oper_mode_panels();
