#include "configurator/app/program_services.h"

#include <string>
#include <string_view>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/dali_utilities.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/offline_state.h"
#include "configurator/app/presdan_document.h"
#include "configurator/app/profile.h"
#include "configurator/app/profile_settings.h"
#include "configurator/app/static_tables.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/bus_io/bus_settings.h"
#include "configurator/bus/user_messages.h"
#include "configurator/document/network_file.h"
#include "configurator/firmware/firmware_services.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_device.h"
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
    register_simulation_classes(classes);

    // Service tables of the model.
    install_bus_services();
    install_repository_services();
    install_bus_settings_factory();

    // The device I/O framework and the settings factory.
    install_io_services();
    register_settings_classes(settings_classes());
    install_adapter_services();
    // The gear families' parts (colour, switching) and their reset-behaviour banks.
    install_gear_io_services();
    install_control_device_io(classes);
    persistence_hooks().create_settings = [](const CDALIDevice& device) { return create_device_settings(device); };

    // A new network on the virtual bus shows the simulated catalogue devices.
    simulation_hooks().fill_new_virtual_network = [](CDALINetwork& network) { add_catalogue_devices(network); };
    // The firmware update: its values from outside the source tree, the
    // profile's switches as they were read at start.
    updater_switches firmware_switches;
    firmware_switches.universal_bootloaders_enable = settings().universal_bootloaders_enable ? 1 : 0;
    firmware_switches.no_type_check = profile::get_int(L"", L"nofwTDTcheck", 0);
    firmware_switches.enable_usb_update = profile::get_int(L"", L"enableDALIUSBUpdate", 0);
    firmware_switches.no_bus_check = settings().no_dali_bus_check ? 1 : 0;
    install_firmware_services(firmware_switches);
    // The addressing helpers: short-address deletion, bridge requests, and
    // the settings of the devices the addressing finds.
    install_addressing_services();
    addressing_hooks().create_settings = [](CDALIDevice& device) {
        device.settings = create_device_settings_shared(device.shared_from_this());
    };

    // Constant tables completed here rather than stored finished.
    install_empty_device_type_command_rows();

    // What the application answers itself. Offline work blocks every frame,
    // beside the block the addressing helpers keep.
    tree_services().sending_blocked = [addressing_block = tree_services().sending_blocked] {
        return work_offline.load() || (addressing_block && addressing_block());
    };
    network_hooks().german_ui = [] { return settings().language_id == 0; };
    addressing_hooks().german_ui = [] { return settings().language_id == 0; };
    bus_io_services& io = bus_io_hooks();
    auto box = ui.message_box;
    io.show_message = [box](unsigned, const std::wstring& text) {
        if (box) box(text, 0);
    };
    io.wait_cursor = [](bool) {};
    adapter_error_box() = [box](const std::wstring& text) {
        if (box) box(text, 2);
    };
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
    static std::vector<unfilled_service> list = {
        {"network", "default_device_name", "none: devices keep their names", "the device catalogue"},
        {"tree", "settings_gear_address", "-1", "the device settings classes"},
        {"tree", "bridge_mode", "-1 (unknown)", "the wireless bridge settings"},
        {"tree", "forget_dimmer_part_cells", "nothing done", "the DALI-2 dimmer settings"},
        {"tree", "share_settings", "nothing shared", "the device settings classes"},
        {"tree", "is_dali2_device", "version number valid and DALI-2", "the device catalogue"},
        {"names", "every name and picture service", "none: built-in rules", "the device catalogue"},
        {"persistence", "convert_settings, take_old_light_values", "none: a loaded device keeps its record's settings", "the device settings classes"},
        {"settings factory", "", "no settings object for their devices", "the gear, control-device and page libraries"},
        {"persistence", "device_type_code, interface_name", "none: empty CSV columns", "the device catalogue"},
        {"addressing", "bank0_write_mode_values", "none: bank 0 of the maker's devices is not opened for writing", "the device family's values"},
        {"addressing", "lookup_type_id", "-1: found devices are typed 248 (gear) or 245 (control device)", "the device catalogue"},
        {"addressing", "bridge stage", "devices behind wireless master bridges are not addressed", "the wireless bridge I/O"},
        {"identification", "settings_bank0, read_korrel_identification_table, korrel_extype_rows", "none / empty", "the device settings classes and the device I/O framework"},
        {"bus_io", "gateway_line, network_caption", "fall-backs", "the gateway networks"},
        {"bus_io", "ask_yes_no", "No", "the flash page of the bus page"},
        {"application", "check_devices_firmware", "nothing checked", "the firmware check"},
        {"firmware", "device lists of the update dialog's groups", "the kinds of the firmware values file", "the device catalogue"},
        {"firmware", "transfer paths of kinds 86, 87, 223, 230", "result 18", "the gateway, COM and HID transports"},
        {"firmware", "format_byte_size, format_file_time", "built-in forms", "the device tree's formatters"},
        {"pages", "firmware update on device pages", "not offered", "the page framework"},
        {"simulation", "handshake_bank, entry_code, bootloader_operating_mode", "none: no simulated device enters its bootloader", "the firmware update"},
        {"simulation", "decipher_image_blocks", "none: a device with an enciphered image stays in its bootloader", "the firmware update"},
        {"adapters", "families of about 25 settings classes (DALI-2 dimmer, VavezeZazo, DALI-1 0-10 V, DT7, Nor, RTC, Doviza C31, colour gear, the clock, reset and feature families)", "never matched: their settings classify as 0", "the gear, control-device and page libraries"},
        {"adapters", "device_supports_feature", "false", "the device catalogue"},
        {"adapters", "recompute_astro_table, has_astro_schedules", "nothing done / false", "the clock pages"},
        {"adapters", "reset behaviour bank reads of control devices", "false", "the control-device I/O families"},
        {"adapters", "slider panel factories 10..22", "no panel", "the page framework and the colour pages"},
        {"io", "ulvo_network_hooks (endpoint, cloud_token) and the network I/O factory for types 436 and 465", "none: the IoT gateway I/O reaches no gateway", "the gateway networks and the I/O factory"},
        {"io", "tavrish_control_device_service", "false: no device description", "the device catalogue"},
        {"io", "daylight_hooks().refresh_qv_sensors", "none: the QV sensors' basic data are not refreshed after a daylight sensor read", "the QV sensor I/O"},
        {"io", "I/O factory for the Korrel LCD display, switch coupler and daylight sensor", "none: their I/O classes are built but not created for a device", "the I/O factory"},
        {"offline devices", "family names, model and firmware lists, builders", "plain names, one model, a plain device node", "the device catalogue"},
        {"offline devices", "the twenty firmware catalogues (install_firmware_catalogue)", "none installed: the families show the default model list", "the device catalogue"},
        {"command texts", "device-type command lists of device types 0 to 9, 15 to 17, 20 and 21", "no row: no device-type commands listed", "the DALI command texts"},
        {"main window", "device tree", "a plain view of networks and devices", "the device tree"},
        {"main window", "device pages", "a summary page; a device's Read queries status and levels", "the page framework"},
        {"main window", "bus tools (commands, memory bank tool, read all, spatial assignment, physical selection list)", "commands not offered", "their libraries"},
        {"colour utilities", "mirek_to_rgb, cie_xy_to_rgb, format_double_compact (hsv_to_rgb, rgb_to_hsv: Qt's HSV model meanwhile)", "no colour for Tc and xy swatches and the diagram; x and y texts with three decimals", "the device tree's formatting and colour utilities"},
        {"main window", "gateway networks from the bus-open command", "refused: the port is closed again", "the gateway networks"},
    };
    // The factory's open places: the class names no library has registered.
    static std::string open_classes;
    open_classes.clear();
    for (const std::string& name : unregistered_settings_class_names(settings_classes()))
        open_classes += (open_classes.empty() ? "" : ", ") + name;
    for (unfilled_service& s : list)
        if (std::string_view(s.table) == "settings factory") s.service = open_classes.c_str();
    return list;
}
