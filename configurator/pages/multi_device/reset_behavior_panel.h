#pragma once
// The panel (id 9) that tells what a device does on the DALI RESET command,
// with "Ändern…" to change it in the reset-behaviour dialog. Which families
// let the installer choose, and where the choice is kept, is the reset
// adapter's to say.

#include <functional>
#include <memory>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class CDALIDevice;
class status_text_panel;
class QGroupBox;
class QLabel;
class QPushButton;

// The reset-behaviour dialog lives with the LED-driver pages, which fill the
// slot; unfilled, "Ändern…" opens nothing.
struct reset_behavior_panel_services {
    std::function<void(const std::shared_ptr<CDALIDevice>& device, QWidget* parent)> run_dialog;
};
reset_behavior_panel_services& reset_behavior_panel_hooks();

// The text of an adapter answer (1..4), "Unbekannt" for any other.
std::wstring reset_behavior_text(uint32_t option);

// Its sub-page id is the one the framework's default-panel template gives
// every panel made from it (33), not its registry id 9: it answers as the
// other default panels do, and the registry id 9 is kept in registry_id.
// The id is internal: no user, file or device sees it, and the pages find
// the panel by its registry id.
class reset_behavior_panel : public default_panel, public panel_variant<reset_behavior_panel, 9> {
public:
    static constexpr int panel_id = 9;
    reset_behavior_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // "Ändern…": the dialog, then the text again from the settings.
    void change();

    // The status line with its button; box, text and change_button are its controls.
    status_text_panel* status = nullptr;
    QGroupBox* box = nullptr;
    QLabel* text = nullptr;
    QPushButton* change_button = nullptr;
};
