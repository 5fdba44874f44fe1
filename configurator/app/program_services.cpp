#include "configurator/app/program_services.h"

#include "configurator/app/app_messages.h"
#include "configurator/app/offline_state.h"
#include "configurator/app/presdan_document.h"
#include "configurator/app/profile_settings.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/bus_io/bus_settings.h"
#include "configurator/bus/user_messages.h"
#include "configurator/document/network_file.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

void install_program_services(const app_ui& ui)
{
    // Classes the network file may name.
    platform::archive_class_registry& classes = platform::archive_classes();
    register_model_archive_classes(classes);
    register_settings_archive_classes(classes);
    register_bus_io_archive_classes(classes);
    register_bus_classes();

    // Service tables of the model.
    install_bus_services();
    install_repository_services();
    install_bus_settings_factory();

    // The device I/O framework and the settings factory.
    install_io_services();
    register_settings_classes(settings_classes());
    persistence_hooks().create_settings = [](const CDALIDevice& device) { return create_device_settings(device); };

    // What the application answers itself. Offline work blocks every frame;
    // the addressing helpers will add their own block to this answer.
    tree_services().sending_blocked = [] { return work_offline.load(); };
    network_hooks().german_ui = [] { return settings().language_id == 0; };
    bus_io_services& io = bus_io_hooks();
    auto box = ui.message_box;
    io.show_message = [box](unsigned, const std::wstring& text) {
        if (box) box(text, 0);
    };
    io.wait_cursor = [](bool) {};
    message_box_hooks().show = [box](const std::wstring& text, unsigned icon) {
        if (box) box(text, icon == message_box_icon::error ? 2 : icon == message_box_icon::warning ? 1 : 0);
    };

    for (const unfilled_service& s : unfilled_services())
        logging::log(3, "service {}.{} answers {} until {}", s.table, s.service, s.answer, s.filled_by);
}

void install_document_services(CDALIPresdanDoc& document)
{
    set_io_document_networks(&document.list);
    document.read_network_file = [](CDALIPresdanDoc& doc, const std::filesystem::path& path) {
        try {
            network_list networks = open_network_file(path, {});
            {
                std::lock_guard guard(doc.list.mutex);
                doc.list.networks = std::move(networks);
            }
            if (doc.changed) doc.changed();
            return true;
        } catch (const network_file_error& e) {
            logging::error("network file {}: {}", path.string(), e.what());
            show_message_box(e.user_text(path.wstring()), message_box_icon::warning);
        } catch (const network_load_cancelled&) {
        }
        return false;
    };
}

const std::vector<unfilled_service>& unfilled_services()
{
    static const std::vector<unfilled_service> list = {
        {"network", "default_device_name", "none: devices keep their names", "the device catalogue"},
        {"tree", "settings_gear_address", "-1", "the device settings classes"},
        {"tree", "bridge_mode", "-1 (unknown)", "the wireless bridge settings"},
        {"tree", "forget_dimmer_part_cells", "nothing done", "the DALI-2 dimmer settings"},
        {"tree", "share_settings", "nothing shared", "the device settings classes"},
        {"tree", "delete_short_address_on_bus", "nothing sent", "the addressing helpers"},
        {"tree", "sending_blocked", "blocked only while working offline", "the addressing helpers"},
        {"tree", "is_dali2_device", "version number valid and DALI-2", "the device catalogue"},
        {"names", "every name and picture service", "none: built-in rules", "the device catalogue"},
        {"persistence", "convert_settings, take_old_light_values", "none: a loaded device keeps its record's settings", "the device settings classes"},
        {"settings factory", "about 60 family classes", "no settings object for their devices", "the gear, control-device and page libraries"},
        {"persistence", "device_type_code, interface_name", "none: empty CSV columns", "the device catalogue"},
        {"send", "bridge_detect_lines, bridge_request_mode, unlock_bank0_manufacturer_area", "false", "the addressing helpers"},
        {"identification", "settings_bank0, read_korrel_identification_table, korrel_extype_rows", "none / empty", "the device settings classes and the device I/O framework"},
        {"bus_io", "gateway_line, network_caption", "fall-backs", "the gateway networks"},
        {"bus_io", "ask_yes_no", "No", "the flash page of the bus page"},
        {"application", "check_devices_firmware", "nothing checked", "the firmware check"},
        {"offline devices", "family names, model and firmware lists, builders", "plain names, one model, a plain device node", "the device catalogue"},
        {"main window", "device tree", "a plain view of networks and devices", "the device tree"},
        {"main window", "device pages", "a summary page; a device's Read queries status and levels", "the page framework"},
        {"main window", "bus tools (addressing, commands, memory bank tool, scenes, read all, spatial assignment, physical selection list, firmware)", "commands not offered", "their libraries"},
        {"main window", "gateway networks from the bus-open command", "refused: the port is closed again", "the gateway networks"},
    };
    return list;
}
