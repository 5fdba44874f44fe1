#include <QApplication>
#include <QMainWindow>

#include "configurator/addressing/addressing_wizard.h"
#include "configurator/addressing/physical_selection_dialog.h"
#include "configurator/app/program_windows.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/dali_commands_panel.h"
#include "configurator/app/main_window.h"
#include "configurator/app/scene_config.h"
#include "configurator/app/scene_config_dialog.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/clock_radio_bus/bus/memory_bank_tool.h"

void install_bus_tools()
{
    bus_tool_services& tools = bus_tool_hooks();
    // The command selection panel edits DALI 16-bit frames with the command panel.
    install_dali_commands_panel();
    // The memory bank tool on the selected network, preset to the device
    // selected in the tree; it closes when its network leaves the document.
    tools.memory_bank_tool = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        if (!network) return;
        auto* tool = new MemoryBankToolDialog(network, parent);
        tool->setAttribute(Qt::WA_DeleteOnClose);
        if (auto* window = dynamic_cast<presdan_main_window*>(parent))
            tool->preset_device(window->tree_bar()->tree().get_selected_device());
        tool_windows().add(tool, network);
        tool->show();
    };
    tools.scenes = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        open_scene_config_dialog(parent, network);
    };
    tools.addressing = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        CDaliAddrWizard wizard(parent, network);
        if (wizard.run() != CDaliAddrWizard::result_finish) return;
        if (auto* window = dynamic_cast<presdan_main_window*>(parent)) window->after_addressing();
    };
    // "Leuchtmittel räumlich zuordnen…": the device finder on the selected network.
    tools.spatial_assignment = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        if (!network) return;
        CDaliQuillonWizard wizard(parent, network);
        wizard.exec();
    };
    // The one physical-selection list window of the run, kept by its holder.
    // It opens centred over the window it is asked from, not at the
    // screen's corner over the menu bar.
    auto make_list_window = [] {
        auto window = std::make_unique<PhysicalSelectionListDialog>();
        QWidget* owner = QApplication::activeWindow();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!owner && top->isVisible() && qobject_cast<QMainWindow*>(top)) owner = top;
        if (owner) window->move(owner->frameGeometry().center() - window->rect().center());
        return window;
    };
    physical_selection_window_hooks().window = [make_list_window](bool create) {
        single_window_holder& holder = physical_selection_list_window();
        return dynamic_cast<PhysicalSelectionListDialog*>(create ? holder.get_or_create(make_list_window)
                                                                 : holder.current());
    };
    physical_selection_window_hooks().replace = [make_list_window] {
        single_window_holder& holder = physical_selection_list_window();
        return dynamic_cast<PhysicalSelectionListDialog*>(holder.current() ? holder.replace(make_list_window)
                                                                           : holder.get_or_create(make_list_window));
    };
    tools.physical_selection_list = [](QWidget*, const std::shared_ptr<CDALINetwork>&) {
        if (PhysicalSelectionListDialog* window = physical_selection_window_hooks().window(true)) {
            window->show();
            window->raise();
            window->refresh_list();
        }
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
