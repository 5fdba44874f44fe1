#include <QMainWindow>

#include "configurator/addressing/addressing_wizard.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/dali_commands_panel.h"
#include "configurator/app/main_window.h"
#include "configurator/app/scene_config.h"
#include "configurator/app/scene_config_dialog.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/model/dali_network.h"

void install_bus_tools()
{
    bus_tool_services& tools = bus_tool_hooks();
    // The command selection panel edits DALI 16-bit frames with the command panel.
    install_dali_commands_panel();
    tools.scenes = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        open_scene_config_dialog(parent, network);
    };
    tools.addressing = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        CDaliAddrWizard wizard(parent, network);
        if (wizard.run() != CDaliAddrWizard::result_finish) return;
        if (auto* window = dynamic_cast<presdan_main_window*>(parent)) window->after_addressing();
    };
    // Both firmware commands warn first (the 15-minute warning) and open the
    // dialog only on Yes; Start in the dialog asks once more.
    auto confirmed = [](QWidget* parent) {
        return app_message_box(firmware_update_warning_text(), MB_YESNO | MB_ICONWARNING, 0, parent) == IDYES;
    };
    tools.firmware_update = [confirmed](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        if (!confirmed(parent)) return;
        const firmware_loader_busy_scope busy;
        open_firmware_update_dialog(parent, network, 255, 0);
    };
    tools.firmware_update_all = [confirmed](QWidget* parent,
                                            const std::vector<std::shared_ptr<CDALINetwork>>& networks) {
        if (!confirmed(parent)) return;
        const firmware_loader_busy_scope busy;
        CFirmwareDownload dialog(parent, 255);
        for (const auto& network : networks) dialog.model().add_device(network);
        dialog.model().kind = 0;
        dialog.init();
        dialog.exec();
    };
}
