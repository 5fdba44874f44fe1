#include "configurator/app/program_services.h"

#include <QAction>
#include <QApplication>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/wizard_models.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/scene_config.h"
#include "configurator/app/tree_bar_logic.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/dali_dll.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus/user_messages.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/default_configuration.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/dali/korrel_groups.h"
#include "configurator/document/network_file.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/firmware_services.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/zr4l_io.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/device_info/qmtouch_page.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/vyr/vyr_panels.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/dali2_gear/relay/relay_panels.h"
#include "configurator/pages/dali2_gear/socket/zera_socket_pages.h"
#include "configurator/pages/dali2_gear/blinds/blinds_pages.h"
#include "configurator/pages/colour_gear/colour_gear_pages.h"
#include "configurator/model/device_persistence.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/dali2_gear/led_driver/dali2_led_driver_dialogs.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/pages/led_driver/reset_behavior_dialog.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/no_details_page.h"
#include "configurator/pages/multi_device/reset_behavior_panel.h"
#include "configurator/pages/zephal/zephal_pages.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/bt40_touch/bt40_settings.h"
#include "configurator/pages/clock/clock_page.h"
#include "configurator/pages/clock/rtc_default_banks.h"
#include "configurator/pages/tp2_touch/tp2_buttons.h"
#include "configurator/pages/tp2_touch/tp2_page.h"
#include "configurator/pages/duzu/duzu_pages.h"
#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/jt/jt_panel.h"
#include "configurator/pages/controllers/lcd/lcd_values.h"
#include "configurator/pages/controllers/power_supply/ps2_page.h"
#include "configurator/pages/controllers/rotary/rotary_variant.h"
#include "configurator/pages/generic/generic_pages.h"
#include "configurator/pages/macros/macro_pages.h"
#include "configurator/pages/multi_device/tab_list.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"
#include "configurator/pages/shared/username_password_dialog.h"
#include "configurator/pages/special/special_pages.h"
#include "configurator/pages/special/sniffer_config_panel.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/pages/dali2_control/dali2_control_pages.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"
#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_melody.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_settings_panels.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/dali2_gear/dimmer/article_defaults.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/tree_commands.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/message_boxes.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"

namespace {

// The settings the factory makes for a node; a DALI-2 control device of a
// type the factory lists no class for (the devices of the program's own
// catalogue) is read through the settings every such device has.
std::shared_ptr<BaseDeviceSettings> node_settings(const device_ptr& node)
{
    std::shared_ptr<BaseDeviceSettings> made = create_device_settings_shared(node);
    if (!made && node->device_class == device_class::dali2_control_device)
        made = std::make_shared<BaseDALI2ControlDeviceSettings>();
    return made;
}

// The dialogs' and pictures' colour slots take the device tree's conversions.
void install_tree_colour_utilities()
{
    colour_utility_services& colours = colour_utility_hooks();
    colours.mirek_to_rgb = [](uint16_t mirek, uint32_t& out) { return tree_util::mirek_to_rgb(mirek, out); };
    colours.cie_xy_to_rgb = [](uint32_t xy, uint32_t& out) { return tree_util::cie_xy_to_rgb(xy, out); };
    colours.hsv_to_rgb = [](double hue, double saturation, double value) {
        return tree_util::hsv_to_rgb(hue, saturation, value);
    };
    colours.rgb_to_hsv = [](uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& value) {
        tree_util::rgb_to_hsv(red, green, blue, hue, saturation, value);
    };
    colours.format_double_compact = [](double value, double tolerance) {
        return wstring_to_utf8(tree_util::format_double_compact(value, tolerance));
    };
}

// The 16-bit gear address a sensor, switch coupler or wireless receiver
// answers at lives in its settings; the tree asks only devices of those
// kinds.
void install_settings_gear_address()
{
    tree_services().settings_gear_address = [](const CDALIDevice& d) -> int {
        if (const auto* qv = d.settings_as<DALIQV_DeviceSettings>()) {
            // Held as the address byte of the sub-address, 2a+1. Any other
            // byte names no gear address: 0xFF is what "enable" stores when
            // no address was chosen (and what a sensor without one answers),
            // and an even byte or one above 0x7F is no short-address byte.
            // Read as an address it would make the sensor hold A63 (or
            // another gear's address) in the tree, and an address swap would
            // then move a real gear there.
            const uint32_t b = qv->short_address;
            return qv->short_address_given && (b & 1) != 0 && b <= 0x7F ? static_cast<int>(b >> 1) : -1;
        }
        if (const auto* sw = d.settings_as<DALISwitch_DeviceSettings>())
            return sw->dali_address_enabled && sw->dali_address <= 63 ? sw->dali_address : -1;
        if (const auto* rx = d.settings_as<ZephalReceiver_DeviceSettings>())
            return rx->master_access_enabled && rx->master_address <= 63 ? rx->master_address : -1;
        return -1;
    };
}

// A number the installation writes under the build settings key (REG_DWORD,
// or REG_SZ with a decimal or 0x-prefixed number), read at start-up as the
// interface ids are; none when the key or the value is missing or is no
// 32-bit number.
std::optional<uint32_t> read_build_setting_number(const char* value_name)
{
    static constexpr const char* key_name = "Software\\Tavrish\\Braxmoor\\Build";
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, key_name, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return std::nullopt;
    platform::DWORD type = 0;
    platform::DWORD bytes = 0;
    std::optional<uint32_t> number;
    if (platform::RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &bytes) == platform::ERROR_SUCCESS &&
        bytes <= 64) {
        std::vector<uint8_t> data(bytes + 1, 0);
        if (platform::RegQueryValueExA(key, value_name, nullptr, &type, data.data(), &bytes) == platform::ERROR_SUCCESS) {
            if (type == platform::REG_DWORD && bytes == 4) {
                uint32_t v = 0;
                std::memcpy(&v, data.data(), 4);
                number = v;
            } else if (type == platform::REG_SZ) {
                const char* text = reinterpret_cast<const char*>(data.data());
                char* end = nullptr;
                errno = 0;
                const unsigned long long v = std::strtoull(text, &end, 0);
                if (end != text && *end == 0 && errno == 0 && v <= 0xFFFFFFFFull) number = static_cast<uint32_t>(v);
            }
            if (!number) logging::warning("build setting \"{}\" is not a 32-bit number; ignored", value_name);
        }
    }
    platform::RegCloseKey(key);
    return number;
}

// The rotary control devices' variant follows the rotary dimmer's
// identification number, which differs per build, so none is compiled in.
void install_rotary_variant()
{
    const std::optional<uint32_t> number = read_build_setting_number("RotaryDimmerIdentification");
    if (!number)
        logging::warning("build setting \"RotaryDimmerIdentification\" missing; rotary dimmers get no variant");
    rotary_variant_hooks().rotary_article_number = [number] { return number; };
    rotary_panel_hooks().variant = [](const CDALIDevice& device) { return rot_device_variant(device); };
}

// The articles of the display-gateway editions that carry Node-RED and whose
// web interface listens on port 8080 differ per build: without them the link
// panel knows neither edition (Node-RED then shows only on the gateway's word).
void install_gateway_link_articles()
{
    gateway_link_articles& articles = gateway_link_settings();
    articles.node_red_gateway_article = read_build_setting_number("NodeRedGatewayArticle");
    articles.web_port_8080_gateway_article = read_build_setting_number("WebPort8080GatewayArticle");
}

// The 16-bit short-address setter asks the catalogue which devices have such
// an address and writes a sensor's, switch coupler's or wireless receiver's
// gear sub-address into the record the gear-address reader above reads.
void install_dali16_sub_address()
{
    short_address_services& hooks = short_address_hooks();
    hooks.has_dali16_short_address = [](const CDALIDevice& d) { return has_dali16_short_address(d); };
    hooks.device_uses_dali16_short_address = [](const CDALIDevice& d, uint8_t a) {
        return device_uses_dali16_short_address(d, a);
    };
    hooks.sub_address_record_of = [](const CDALIDevice& d) {
        if (d.settings_as<DALIQV_DeviceSettings>()) return sub_address_record::qv_sensor;
        if (d.settings_as<DALISwitch_DeviceSettings>()) return sub_address_record::switch_device;
        if (d.settings_as<ZephalReceiver_DeviceSettings>()) return sub_address_record::wireless_receiver;
        return sub_address_record::none;
    };
    hooks.store_sub_address = [](CDALIDevice& d, uint8_t a) {
        const uint8_t address = a <= 63 ? a : 0xFF;
        if (auto* qv = d.settings_as<DALIQV_DeviceSettings>()) {
            qv->short_address = address <= 63 ? static_cast<uint8_t>(address * 2 + 1) : 0xFF;
            qv->validity.set(DALIQV_DeviceSettings::short_address_bit);
        } else if (auto* sw = d.settings_as<DALISwitch_DeviceSettings>()) {
            sw->dali_address = address;
            sw->validity.set(DALISwitch_DeviceSettings::address_bit);
        } else if (auto* rx = d.settings_as<ZephalReceiver_DeviceSettings>()) {
            rx->master_address = address;
            rx->validity.set(zephal_receiver::master_access_bit);
        }
    };
}

// The addressing engine reaches the buses behind master bridges through the
// wireless bridges' I/O.
void install_addressing_bridge_io()
{
    addressing_services& hooks = addressing_hooks();
    hooks.bridge_pairing_ids = [](const CDALIDevice& master) {
        std::vector<uint32_t> ids;
        for (const radio_device_entry& e : get_bridge_pairing_entries(master)) ids.push_back(e.id);
        return ids;
    };
    hooks.read_bridge_pairing_cell = [](CDALIDevice& master, unsigned index) {
        return Zephal2BridgeIO::read_pairing_cell(master, index);
    };
    hooks.select_bridge_slave = [](CDALIDevice& master, unsigned index) {
        return Zephal2BridgeIO::select_slave(master, index);
    };
    hooks.update_slave_bridge = [](CDALIDevice& slave, int full) { return Zephal2BridgeIO::update_slave_bridge(slave, full); };
    // A device behind a slave bridge that gets a new address.
    bridge_filter_hooks().add_address_to_bridge_filter = [](CDALIDevice& slave, uint8_t address, bool control_device) {
        return Zephal2BridgeIO::add_to_slave_filter(slave, address, control_device);
    };
}

// The sniffer panels' advanced interpretation: the scene-interpretation
// popup of the scene pages, taking and giving the panel's two masks.
class sniffer_interpretation_popup : public scenes_interpret_config_dialog {
public:
    using scenes_interpret_config_dialog::scenes_interpret_config_dialog;
    void set_value(const void* value) override
    {
        const auto& masks = *static_cast<const sniffer_scene_masks*>(value);
        const scene_interpretation shown{masks.on, masks.off};
        scenes_interpret_config_dialog::set_value(&shown);
    }
    void get_value(void* value) override
    {
        scene_interpretation chosen;
        scenes_interpret_config_dialog::get_value(&chosen);
        *static_cast<sniffer_scene_masks*>(value) = {chosen.on_scenes, chosen.off_scenes};
    }
};

}  // namespace

void install_program_services(const app_ui& ui)
{
    // Classes the network file may name.
    platform::archive_class_registry& classes = platform::archive_classes();
    register_model_archive_classes(classes);
    register_settings_archive_classes(classes);
    register_bus_io_archive_classes(classes);
    register_bus_classes();
    register_simulation_classes(classes);
    register_gateway_archive_classes(classes);
    register_catalogue_archive_classes(classes);

    // Service tables of the model.
    install_bus_services();
    install_repository_services();
    install_bus_settings_factory();
    install_gateway_networks();

    // The device I/O framework and the settings factory.
    install_io_services();
    register_settings_classes(settings_classes());
    install_adapter_services();
    // Step names, adapter texts and the captions of import sections come
    // from the string table in the running language.
    io_texts().load_resource_string = [](uint32_t id) { return load_resource_string(static_cast<int>(id)); };
    io_texts().localized_text = [](uint32_t index) {
        return std::string(localized_text_utf8(static_cast<uint16_t>(index), settings().language_id));
    };
    adapter_services().load_string = [](int id) { return load_resource_string(id); };
    settings_texts().load_string = [](uint32_t id) { return load_resource_string(static_cast<int>(id)); };
    // The gear families' parts (colour, switching) and their reset-behaviour banks.
    install_gear_io_services();
    install_control_device_io(classes);
    // Restore Delivery State: the catalogue's default configuration run.
    tree_command_hooks().can_restore_delivery_state = [](const CDALIDevice& device) {
        return can_restore_delivery_state(std::const_pointer_cast<CDALIDevice>(device.weak_from_this().lock()));
    };
    tree_command_hooks().restore_delivery_state = [](CDALIDevice& device) {
        return restore_delivery_state(device.weak_from_this().lock());
    };
    install_default_configuration_window();
    tree_command_hooks().update_master_bridge_filters = [](CDALIDevice& master) {
        return Zephal2BridgeIO::update_all_master_bridge_filters(master, true);
    };
    persistence_hooks().create_settings = [](const CDALIDevice& device) { return create_device_settings(device); };
    install_settings_conversion();
    tp2_imported_settings_service() = [](const CDALIDevice& device) { return device.imported_settings; };

    // A new network on the virtual bus shows the simulated catalogue devices.
    simulation_hooks().fill_new_virtual_network = [](CDALINetwork& network) {
        add_catalogue_devices(network);
        // The control devices are read through their settings, as found ones are.
        // So is gear of a type of its own (the composite dimmer, whose page
        // is the LED dimmer page over the dimmer settings).
        for (const device_ptr& node : network.get_children())
            if (!node->settings && (node->device_class == device_class::dali2_control_device ||
                                    (node->device_class == device_class::control_gear && node->type != 0)))
                node->settings = node_settings(node);
    };
    // The firmware update: its values from outside the source tree, the
    // profile's switches as they were read at start.
    updater_switches firmware_switches;
    firmware_switches.universal_bootloaders_enable = settings().universal_bootloaders_enable ? 1 : 0;
    firmware_switches.no_type_check = profile::get_int(L"", L"nofwTDTcheck", 0);
    firmware_switches.enable_usb_update = profile::get_int(L"", L"enableDALIUSBUpdate", 0);
    firmware_switches.no_bus_check = settings().no_dali_bus_check ? 1 : 0;
    install_firmware_services(firmware_switches);
    install_firmware_simulation_hooks();
    // The addressing helpers: short-address deletion, bridge requests, and
    // the settings of the devices the addressing finds.
    install_addressing_services();
    install_addressing_bridge_io();
    dali_utilities::install_bank_writer_services();
    // Which Korrel devices keep groups, and by which commands.
    dali_utilities::korrel_group_hooks().is_switch_device = [](const CDALIDevice& d) { return is_korrel_switch_device(d); };
    dali_utilities::korrel_group_hooks().has_enhanced_groups = [](const CDALIDevice& d) {
        return device_supports_feature(d, 67);
    };
    addressing_hooks().create_settings = [](CDALIDevice& device) {
        device.settings = node_settings(device.shared_from_this());
    };

    // The device pages and their panels.
    install_page_framework();
    // The horticulture luminaire's tabs and the other device pages of the multi-device folder.
    install_multi_device_special_pages();
    install_macro_pages();
    install_multi_device_pages(classes);
    // An identified device that no family's page serves: its identity and a Read.
    no_details_page_hooks().make_page = [] { return static_cast<BaseDevicePage*>(new CNoDetails); };
    // The LCD room controller is shown on the multi-device page only where
    // the profile's switch asks for it; otherwise it gets the page for devices without details.
    device_main_page_hooks().serves = [serves = device_main_page_hooks().serves](CDALIDevice& device) {
        if (serves && serves(device)) return true;
        return settings().enable_dali_lcd && device.device_class == 5 && device.type == 33;
    };
    install_zephal_pages();
    install_generic_pages();
    install_duzu_pages();
    install_clock_pages();
    install_tp2_pages();
    install_bt40_pages();
    register_bt40_settings(settings_classes(), classes);
    install_controller_pages();
    // The DALI-1 bus power supplies are the maker's supply-class devices
    // (class 7, the class whose supply queries the page polls), of type 77.
    ps2_page_hooks().serves = [](CDALIDevice& device) { return device.device_class == 7 && device.type == 77; };
    // The pages of one device kind each open for the catalogue's kinds of
    // that name: the KOLM input device and the QMTouch panel of class 5, the
    // SD sequencer's gear type, the rotary switch's article.
    special_page_type_hooks().kolm = {catalogue_kind::kolm_type};
    special_page_type_hooks().sequencer_sd = {catalogue_kind::sequencer_sd_type};
    qmtouch_page_hooks().serves = [](const CDALIDevice& device) {
        return device.device_class == catalogue_kind::korrel_input_class && device.type == catalogue_kind::qmtouch_type;
    };
    rotary_switch_page_devices() = [](CDALIDevice& device) {
        return device.type == catalogue_kind::rotary_switch_type && device.is_valid(device_valid::article_number) &&
               device.article_number == catalogue_article::rotary_switch;
    };
    install_rotary_variant();
    install_gateway_link_articles();
    install_device_info_pages();
    // After the device details page: the SD sequencer is plain DALI-1 gear.
    install_special_type_pages();
    install_special_pages();
    sniffer_panel_hooks().make_interpretation_popup = [](QWidget* owner) -> base_popup_dialog* {
        return new sniffer_interpretation_popup(owner);
    };
    // The QVSwitch pages and the page of any DALI-2 control device with its instances.
    install_dali2_control_pages();
    install_iot_gateway_services();
    install_dali2_gear_pages();
    // The reset panel's "Ändern…" opens the LED drivers' reset-behaviour dialog.
    reset_behavior_panel_hooks().run_dialog = [](const std::shared_ptr<CDALIDevice>& device, QWidget* parent) {
        DALI2LD_ResetBehavior_Dialog dialog(device, parent);
        dialog.exec();
    };
    install_device_type_pages();
    install_vyr_pages();
    // The DALI-1 QV sensors' and push-button couplers' pages.
    install_sensor_input_pages();
    // The LED drivers' tabs and panels.
    install_led_driver_pages();
    install_dali2_relay_pages();
    install_zera_socket_pages();
    install_blinds_pages();
    // The DALI-1 colour and gear families: their settings classes and pages.
    install_colour_gear_pages();
    // The DALI-2 LED drivers' operating-mode, output-mode and PWM calibration dialogs.
    install_dali2_led_driver_dialogs();
    // The time switches' pages (after the framework's clock panels).
    install_clock_radio_bus_pages();
    // The multi-controller, rotary, phase-dimmer and switch families.
    install_multi_controller_pages();
    bus_tool_hooks().read_all = open_read_all_dialog;
    // The device catalogue: I/O factory, names, features, offline builders,
    // firmware catalogues.
    install_catalogue_services();
    // A new offline device gets the factory values its settings class knows.
    offline_settings_hooks().apply_offline_defaults = [](CDALIDevice& device) {
        init_qv_offline_settings(device);
        _3x0_10v_DALI_DeviceSettings::apply_default_configuration(device);
        ZephalBT5_Grp_Trm_DeviceSettings::init_offline_defaults(device);
        ZephalBT5_Grp_Rcv_DeviceSettings::init_offline_defaults(device);
        init_circadian_offline_defaults(device);
        lcd::set_lcd_default_settings(device);
        init_rot_offline_defaults(device);
        jt_apply_offline_defaults(device);
        apply_zr4l_default_configuration(device);
        try {
            apply_article_defaults(device);
        } catch (const std::exception& e) {
            logging::warning("offline LED dimmer defaults: {}", e.what());
        }
        apply_switch_defaults(device);
        apply_softstart_defaults(device);
        apply_tp2_default_configuration(device);
        apply_rtc_default_banks(device);
        set_zr_nfc_default_configuration(device);
    };
    // A device page reads and writes through the family I/O the catalogue
    // chooses; a device the catalogue has no class for keeps the framework's
    // choice by its settings.
    page_services().device_io = [by_settings = page_services().device_io](CDALIDevice& device) {
        if (std::shared_ptr<BaseDeviceIO> io = create_device_io(device.weak_from_this().lock())) return io;
        return by_settings ? by_settings(device) : std::shared_ptr<BaseDeviceIO>{};
    };
    page_services().has_device_io = [](CDALIDevice& node) { return has_device_io(node.shared_from_this()); };
    page_services().full_write_pending = [](CDALIDevice& device) { return device.full_write_pending; };
    page_services().clear_full_write_pending = [](CDALIDevice& device) { device.full_write_pending = false; };
    // A simulated device knows its type and firmware, not its article: the
    // catalogue's rows for any article and suffix answer for it.
    simulation_hooks().is_feature_supported_by_version = [](int type, uint32_t version, int feature, uint64_t) {
        return is_feature_supported_by_version(type, version, feature, -1, {}, 0);
    };
    // The offline builders' twins come from the simulated families (the
    // simulation library sits below the catalogue, so the program joins them).
    register_simulated_families([](const simulated_twin_request& r) {
        return make_simulated_family(r.class_name, r.parameter, r.identification, r.firmware);
    });
    // The full device tree of the tree bar, its formatters and colour functions.
    install_device_tree();
    install_tree_colour_utilities();
    install_settings_gear_address();
    install_dali16_sub_address();

    // Constant tables completed here rather than stored finished.
    install_empty_device_type_command_rows();
    install_device_type_command_lists();

    // What the application answers itself. Offline work blocks every frame,
    // beside the block the addressing helpers keep.
    tree_services().sending_blocked = [addressing_block = tree_services().sending_blocked] {
        return work_offline.load() || (addressing_block && addressing_block());
    };
    network_hooks().german_ui = [] { return settings().language_id == 0; };
    gateway_page_hooks().interface_selection_flag = [] { return settings().language_id == 0 ? 1 : 0; };
    gateway_page_hooks().read_devices_on_select = [] { return settings().read_devices_on_select != 0; };
    gateway_page_hooks().device_picture = [](const CDALIDevice& node) {
        shared_picture picture;
        get_catalogue_device_picture(picture, node, false);
        return picture.has_image() ? *picture.image : QImage();
    };
    // The gateway's "add all": Korrel sensors give light (live values) and
    // temperature, the stand-alone temperature sensor both of its types.
    gateway_page_hooks().sensor_types = [](const CDALIDevice& d) {
        std::vector<uint8_t> types;
        if (is_korrel_sensor_device(d)) {
            if (korrel_sensor_supports_live_values(d)) types.push_back(0);
            if (korrel_sensor_option_8(d)) types.push_back(1);
        } else if (is_type_262(d)) {
            types = {2, 3};
        }
        return types;
    };
    addressing_hooks().german_ui = [] { return settings().language_id == 0; };
    addressing_hooks().offline_mode = [] { return work_offline.load(); };
    // As the main window's "Offline Arbeiten" command: its check mark, the
    // tree bar's label and the flag follow together.
    addressing_hooks().leave_offline_mode = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* command = w->findChild<QAction*>(QStringLiteral("command_32800"))) {
                command->setChecked(false);
                return;
            }
        work_offline = false;
    };
    // The device finder's store buttons open the addresses of the profile
    // (none are built in).
    device_finder_hooks().store_address = [](int store) {
        return profile::get_string(L"DeviceFinder", store == app_store::apple ? L"AppStore" : L"GooglePlay", L"");
    };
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

    // A network interface that asks for a log-in asks the user; an open
    // started off the user-interface thread waits for the dialog there.
    interface_login_hooks().ask_credentials = [](bool retry, std::string& user, std::string& password) {
        bool confirmed = false;
        auto ask = [&] { confirmed = ask_interface_credentials(retry, user, password, QApplication::activeWindow()); };
        if (!qApp || QThread::currentThread() == qApp->thread())
            ask();
        else
            QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
        return confirmed;
    };

    for (const unfilled_service& s : unfilled_services())
        if (*s.service) logging::log(3, "service {}.{} answers {} until {}", s.table, s.service, s.answer, s.filled_by);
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

namespace {
// The answer of the adapters' row, whose service text names the open families.
constexpr const char* adapter_families_answer = "never matched: their settings classify as 0";
// The answer of the row that names the multi-device page's unregistered tabs.
constexpr const char* multi_device_tabs_answer = "their tabs are left out of the multi-device page";
}  // namespace

namespace {

// The host of a gateway address ("ws://host:port/path", "host:port" or a
// bare host); empty when there is none.
std::string gateway_host(const std::string& url)
{
    std::string rest = url;
    if (const size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        return close == std::string::npos ? std::string{} : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find_first_of(":/?#"));
}

}  // namespace

// The IoT gateway: the settings of its network node, its catalogue
// identity, and the address its I/O reaches it at.
void install_iot_gateway_services()
{
    kirt_network_services& kirt = kirt_network_hooks();
    kirt.iot_gateway_article = catalogue_article::ulvo_gateway;
    kirt.variant_display_ident = catalogue_article::velmor_display_identification;
    kirt.make_iot_gateway_settings = [](CDALIDevice& node) -> std::shared_ptr<BaseDeviceSettings> {
        auto made = std::make_shared<Ulvo_device_Settings>();
        // The node's bus settings so far are taken over.
        if (node.settings) made->assign(*node.settings);
        return made;
    };
    ulvo_network_hooks().endpoint = [](const CDALINetwork& network) -> std::optional<ulvo_endpoint> {
        if (const auto* cloud = dynamic_cast<const KIRT_Tavrish_Cloud_DALI_Network*>(&network)) {
            ulvo_endpoint e;
            e.cloud = true;
            e.cloud_device_name = cloud->cloud_name;
            return e;
        }
        if (const auto* gateway = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&network)) {
            ulvo_endpoint e;
            e.host = gateway_host(gateway->url);
            if (e.host.empty()) return std::nullopt;
            return e;
        }
        return std::nullopt;
    };
    // Requests through the cloud carry the token the interface's library
    // binding opened the cloud port with; a gateway on the local network
    // needs none.
    ulvo_network_hooks().cloud_token = [](const CDALINetwork& network) -> std::string {
        if (!dynamic_cast<const KIRT_Tavrish_Cloud_DALI_Network*>(&network)) return {};
        const auto* binding = dynamic_cast<const Braxmoor*>(network.bus_interface.get());
        return binding ? binding->cloud_token() : std::string();
    };
}

const std::vector<unfilled_service>& unfilled_services()
{
    static std::vector<unfilled_service> list = {
        {"settings factory", "", "no settings object for their devices", "the gear, control-device and page libraries"},
        {"addressing", "bank0_write_mode_values", "none: bank 0 of the maker's devices is not opened for writing", "the device family's values"},
        {"identification", "korrel_extype_rows", "empty: every Korrel device gets extended type 0", "the product data (the maker's article rows)"},
        {"adapters", "families", adapter_families_answer, "the gear, control-device and page libraries"},
        {"offline devices", "family names and model lists of the families without a firmware catalogue", "plain names, one model", "the product data"},
        {"io", "zr_orientation_light_service", "false: type 456 gets no orientation-light steps", "the device catalogue (article of the orientation-light model)"},
        {"catalogue", "offline defaults of the two clocks with power supply or sequencer and the soft-start device (offline_settings_hooks)", "settings as the factory made them", "the product data (the clocks' factory values, the soft-start article)"},
        {"main window", "page of the devices no family's page serves (page kind 0)", "the summary page, not the page for devices without details", "the property bar hosts that page"},
        {"pages", "", multi_device_tabs_answer, "the device-family page libraries"},
        {"pages", "special_page_type_hooks() (device types of the KOLM and SD sequencer pages)", "none: no device opens these pages", "the product data"},
        {"pages", "sniffer_panel_hooks().make_interpretation_popup (the popup of the sniffer panels' advanced interpretation)",
         "none: the button opens nothing and the record's scene masks stay as they are", "the scene pages' interpretation popup"},
        {"pages", "qmtouch_page_hooks().serves (which devices are QMTouch touch panels)", "none: no device opens the QMTouch page", "the product data"},
        {"pages", "ps2_page_hooks().serves (which devices are DALI-1 bus power supplies with standby)", "none: no device opens the power supply page", "the product data"},
        {"pages", "rotary_variant_hooks().rotary_article_number (the rotary dimmer's identification number)", "none: rot_device_variant answers 0", "the product data"},
        {"main window", "bus tools (the DALI command box)", "commands not offered", "its library"},
        {"pages", "", "the LED-driver panels' buttons open nothing", "the DALI-2 gear pages and the LED calibration dialogs"},
        {"pages", "rotary_panel_hooks().variant (variant of the rotary control devices)",
         "0: their application tab offers no mode and keeps the destination rows as they are",
         "the rotary dimmer's family (its product identification number, a build setting)"},
        {"pages", "rotary_switch_page_devices() (which devices are rotary switches with their own main page)",
         "none: no device opens the rotary switch page", "the product data"},
        {"pages", "melody_hooks().sound_data and .play (the radio scene editor's door-bell preview)",
         "none: the preview tells that the melody cannot be played on this PC",
         "the program's sound resources (product data) and an audio output"},
    };
    // The factory's open places: the class names no library has registered.
    static std::string open_classes;
    open_classes.clear();
    for (const std::string& name : unregistered_settings_class_names(settings_classes()))
        open_classes += (open_classes.empty() ? "" : ", ") + name;
    // The adapters' families no library has registered.
    static std::string open_families;
    std::string names;
    for (const std::string& name : unregistered_adapter_families()) names += (names.empty() ? "" : ", ") + name;
    open_families = names.empty() ? std::string() : "families of " + names;
    // The sub-pages of the multi-device page's tab table no library has registered.
    static std::string open_tabs;
    open_tabs.clear();
    for (int id : unregistered_tab_subpages())
        open_tabs += (open_tabs.empty() ? "sub-pages of the multi-device tabs " : ", ") + std::to_string(id);
    // The dialogs the LED-driver panels open that no library has filled.
    static std::string open_led_dialogs;
    open_led_dialogs.clear();
    for (const std::string& name : unfilled_led_driver_dialogs())
        open_led_dialogs += (open_led_dialogs.empty() ? "led_driver_dialog_hooks()." : ", ") + name;
    for (unfilled_service& s : list) {
        if (std::string_view(s.answer) == "the LED-driver panels' buttons open nothing") s.service = open_led_dialogs.c_str();
        if (std::string_view(s.table) == "settings factory") s.service = open_classes.c_str();
        if (std::string_view(s.answer) == multi_device_tabs_answer) s.service = open_tabs.c_str();
        if (std::string_view(s.table) == "adapters" && std::string_view(s.answer) == adapter_families_answer)
            s.service = open_families.c_str();
        if (std::string_view(s.service).starts_with("rotary_panel_hooks()") && rotary_panel_hooks().variant) s.service = "";
        if (std::string_view(s.service).starts_with("rotary_variant_hooks()") && rotary_variant_hooks().rotary_article_number)
            s.service = "";
        if (std::string_view(s.service).starts_with("ps2_page_hooks()") && ps2_page_hooks().serves) s.service = "";
        if (std::string_view(s.service).starts_with("page of the devices no family's page serves") &&
            no_details_page_hooks().make_page)
            s.service = "";
        if (std::string_view(s.service).starts_with("qmtouch_page_hooks()") && qmtouch_page_hooks().serves) s.service = "";
        if (std::string_view(s.service).starts_with("sniffer_panel_hooks()") && sniffer_panel_hooks().make_interpretation_popup)
            s.service = "";
        if (std::string_view(s.service).starts_with("special_page_type_hooks()") &&
            !special_page_type_hooks().kolm.empty() && !special_page_type_hooks().sequencer_sd.empty())
            s.service = "";
        if (std::string_view(s.service).starts_with("rotary_switch_page_devices()") && rotary_switch_page_devices())
            s.service = "";
        if (std::string_view(s.service).starts_with("melody_hooks()") && melody_hooks().sound_data && melody_hooks().play)
            s.service = "";
    }
    return list;
}
