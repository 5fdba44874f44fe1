/*
 * Connects the control-device families to the rest of the program at start-up. One call hands two
 * maker functions to the I/O factory, registers the families' settings classes with the maker
 * registry and the archive, and then fills the hook tables of other libraries with lambdas. The
 * lambdas run later, when those libraries call them, and work on the device passed in, mostly
 * through the concrete class of its settings. Several hooks are chained: the new function keeps
 * the one it replaces and passes on the devices it does not handle. The order of assignments
 * therefore matters wherever one table entry is set twice.
 */
#include "configurator/io/control/control_io_services.h"

#include <stdexcept>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/identification/identification.h"
#include "configurator/io/control/korrel_io.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/daylight_io.h"
#include "configurator/io/control/em_guard_io.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/korrel_lcd_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/rotary_nfc_io.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/io/control/sequencer_io.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/control/softstart_io.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/io/control/zephal_group_io.h"
#include "configurator/io/control/zr4l_io.h"
#include "configurator/io/control/zr_io.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/io/control/zrvl_direct_io.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/device_persistence.h"
#include "configurator/products/catalogue_hooks.h"
#include "configurator/settings/settings_factory.h"

namespace {

// The control-device I/O classes this library builds, by the names the
// catalogue's I/O factory gives them.
std::shared_ptr<BaseDeviceIO> make_control_family_io(std::string_view class_name)
{
    // Names are compared exactly, case included, and a match gives a new object on each call. The
    // string is the catalogue's key and need not equal the C++ class name, as the ZRVL
    // power-supply line below shows, so renaming a class must not change its string.
    if (class_name == "DALI2_PSRTC_IO") return std::make_shared<DALI2_PSRTC_IO>();
    if (class_name == "DALI2_RTCSeq_IO") return std::make_shared<DALI2_RTCSeq_IO>();
    if (class_name == "DALI2_EM_Guard_IO") return std::make_shared<DALI2_EM_Guard_IO>();
    if (class_name == "DALI_Softstart_IO") return std::make_shared<DALI_Softstart_IO>();
    if (class_name == "DALIPS_ZRVLGIO") return std::make_shared<zrvl_power_supply_io>();
    if (class_name == "DALI_LCDDeviceIO") return std::make_shared<DALI_LCDDeviceIO>();
    if (class_name == "DALISwitchDeviceIO") return std::make_shared<DALISwitchDeviceIO>();
    if (class_name == "DALI2_Sequencer_IO") return std::make_shared<DALI2_Sequencer_IO>();
    if (class_name == "DALI_TP2_IO") return std::make_shared<DALI_TP2_IO>();
    if (class_name == "DALI2_ZR_IO") return std::make_shared<DALI2_ZR_IO>();
    if (class_name == "DALI2_QVSwitch_IO") return std::make_shared<DALI2_QVSwitch_IO>();
    if (class_name == "DALI2ZR4LIO") return std::make_shared<DALI2ZR4LIO>();
    if (class_name == "dali2_rot_nfc_n_io") return std::make_shared<dali2_rot_nfc_n_io>();
    if (class_name == "DALI_ROT_NFC_Btn_IO") return std::make_shared<DALI_ROT_NFC_Btn_IO>();
    if (class_name == "Zephal_BT5_Group_Tr_IO") return std::make_shared<Zephal_BT5_Group_Tr_IO>();
    if (class_name == "Zephal_BT5_Group_Rcv_IO") return std::make_shared<Zephal_BT5_Group_Rcv_IO>();
    if (class_name == "Zephal2BridgeIO") return std::make_shared<Zephal2BridgeIO>();
    if (class_name == "DALIDaylightDeviceIO") return std::make_shared<DALIDaylightDeviceIO>();
    if (class_name == "DALI_RTC_IO") return std::make_shared<DALI_RTC_IO>();
    if (class_name == "DALI_QV2_IO") return std::make_shared<DALI_QV2_IO>();
    if (class_name == "DALIDrehGIO") return std::make_shared<DALIDrehGIO>();
    static constexpr std::string_view cell_families[] = {"c0_10v_DALI2_IO", "DALI_QV_AIR_IO", "DALI_JT_IO",
                                                         "DUZUDualDALI_IO", "Vivovi_c31_IO"};
    // These five names share one I/O class. The name is not passed to the object, so it cannot
    // tell from its construction which of them it was made for.
    for (std::string_view name : cell_families)
        if (class_name == name) return std::make_shared<control_cell_family_io>();
    // Null tells the caller that the name is not one of the control-device I/O classes built here.
    return nullptr;
}

// Makes the gateway's network I/O for whatever network it is given, without looking at its kind.
// The shared pointer is moved on, so the new object takes over this reference to the network.
std::shared_ptr<base_dali_network_io> make_gateway_network_io(std::shared_ptr<CDALINetwork> network)
{
    return std::make_shared<dali2_ulvo_io>(std::move(network));
}

}  // namespace

// Meant to run once at start-up: a second call would wrap the chained hooks around themselves
// again. The archive is used only during the call; no lambda installed here captures it.
void install_control_device_io(platform::archive_class_registry& archive)
{
    // Only the functions are handed over here; no I/O object is made until one of them is called.
    register_control_device_io_families(make_control_family_io, make_gateway_network_io);

    // Besides its own classes this call adds the converter from plain control-device settings to
    // the JT device's, and the archive alias for the controller record filed under its namespaced
    // name.
    register_control_family_settings(settings_classes(), archive);
    register_ulvo_archive_classes(archive);
    register_korrel_settings(settings_classes(), archive);
    register_sequencer_tp2_settings(settings_classes(), archive);
    register_zr_settings(settings_classes(), archive);
    register_qvswitch_settings(settings_classes(), archive);
    register_zr4l_settings(settings_classes(), archive);
    register_input_family_settings(settings_classes(), archive);
    register_rtc_gear_settings(settings_classes(), archive);
    register_zrvl_settings(settings_classes(), archive);
    register_qv2_settings(settings_classes(), archive);
    register_rotary_encoder_settings(settings_classes(), archive);
    register_qv_sensor_settings(settings_classes(), archive);
    register_switch_settings(settings_classes(), archive);
    register_korrel_input_settings(settings_classes(), archive);
    // The tree's delivery-state command puts a ZR NFC device back.
    default_configuration_hooks().fill_zr_nfc_defaults = set_zr_nfc_default_configuration;
    // The rotary families' mode lists come from their bank-0 cells.
    rotary_mode_hooks().rotary_encoder_modes = [](const CDALIDevice& device) -> std::optional<rotary_mode_cells> {
        // The cast gives null both for settings of another family and for a device without
        // settings, so either case ends in "no answer".
        const auto* settings = dynamic_cast<const DALIROT_DeviceSettings*>(device.settings.get());
        if (!settings) return std::nullopt;
        const DALI2MemoryBank& bank0 = settings->find_bank(0);
        const optional_byte high = bank0[rotary_encoder::mode_mask_high_cell];
        const optional_byte low = bank0[rotary_encoder::mode_mask_low_cell];
        const optional_byte current = bank0[rotary_encoder::current_mode_cell];
        // All three cells must have been read. With one missing there is no answer at all, rather
        // than a mask in which unread modes look unsupported.
        if (!high.has_value() || !low.has_value() || !current.has_value()) return std::nullopt;
        // The shift binds tighter than the bitwise or: high 0x01 and low 0x02 give 0x0102.
        return rotary_mode_cells{static_cast<uint16_t>(high.value() << 8 | low.value()), current.value()};
    };
    rotary_mode_hooks().rot_nfc_mode_mask = [](const CDALIDevice& device) -> std::optional<uint8_t> {
        const auto* settings = dynamic_cast<const DALI2_ROT_NFC_Nvt_DeviceSettings*>(device.settings.get());
        if (!settings) return std::nullopt;
        const optional_byte mask = settings->find_bank(0)[rotary_nfc::mode_mask_cell];
        return mask.has_value() ? std::optional<uint8_t>(mask.value()) : std::nullopt;
    };
    // What a device's identification reads into: the settings' bank-0
    // image, and the identification table (255) of Korrel devices, whose
    // entry 1 tells which entries exist.
    identification_hooks().settings_bank0 = [](CDALIDevice& device) -> base_memory_bank* {
        memory_bank_adapter adapter(0, device.settings.get());
        // Settings the adapter cannot serve are an ordinary case and give null; a valid adapter
        // that still yields no bank 0 is treated as an error and throws.
        if (!adapter.is_valid()) return nullptr;
        DALI2MemoryBank* bank = adapter.get_settings_bank(0, true);
        if (!bank) throw std::runtime_error("memory bank adapter: bank not available");
        return bank;
    };
    identification_hooks().read_korrel_identification_table = [](CDALIDevice& device, KorrelParameterTable& table) {
        korrel_parameter_list list;
        list.table = 255;
        list.first = 0;
        // Negative marks a value as not received. The copy loop below skips such entries, so they
        // do not turn into zeros in the table.
        list.values.fill(-1);
        if (!device.read_korrel_table_counted(list, nullptr)) return 0;
        // The loop is bounded by the reported count and by the table's size, whichever is smaller.
        // Values outside 0..255 do not fit a cell, and the cell then keeps what the caller's table
        // held before.
        for (int i = 0; i < list.count && i < static_cast<int>(korrel::table_cells); ++i)
            if (list.values[static_cast<size_t>(i)] >= 0 && list.values[static_cast<size_t>(i)] <= 0xFF)
                table[static_cast<size_t>(i)] = static_cast<uint8_t>(list.values[static_cast<size_t>(i)]);
        if (!table[1].has_value()) return 0;
        // The result packs two things: the low seven bits of entry 1 and the success flag. An
        // entry of 0x85 gives 0x05 with the flag added, while a plain 0 stands for a failed read
        // or an absent entry 1.
        return (table[1].value() & 0x7F) | korrel_group::success;
    };
    // The daylight sensor's read refreshes the QV sensors of its bus.
    daylight_hooks().refresh_qv_sensors = refresh_network_qv_sensors;
    // The init capture copies the old hook before the assignment replaces it. Looking the hook up
    // inside the body instead would find this lambda and call it without end.
    persistence_hooks().take_old_light_values = [previous = persistence_hooks().take_old_light_values](
                                                    CDALIDevice& device, std::optional<uint8_t> control,
                                                    std::optional<uint8_t> level) {
        // The QV sensors are asked first; the earlier hook runs only when they did not take the
        // values.
        if (!take_old_qv_light_values(device, control, level) && previous) previous(device, control, level);
    };

    adapter_service_table& adapters = adapter_services();
    // The QVW sensor's reset behaviour lives in its bank-3 settings.
    adapters.get_qvw_reset_value = qvw_reset_value;
    adapters.set_qvw_reset_value = set_qvw_reset_value;
    // This assignment keeps no earlier reader. The wrapper for types 328 and 338 further down
    // captures this one, so it has to stay after it; the other way round, this assignment would
    // discard the wrapper. The same holds for the two writers.
    adapters.read_rtc_clock = [](CDALIDevice& device) -> std::optional<clock_reading> {
        if (!find_clock_family(device)) return std::nullopt;
        clock_value time;
        int32_t deviation = 0;
        if (!read_device_clock(device, time, deviation)) return std::nullopt;
        return clock_reading{deviation, time.date, time.status, true};
    };
    adapters.write_rtc_clock = [](CDALIDevice& device, const clock_value& time, int32_t& deviation) {
        // The family test comes first, so for a device without a known clock family nothing is
        // sent and the deviation is left untouched.
        return find_clock_family(device) && set_device_clock(device, time, deviation);
    };
    // The clock of the real-time clock gear (types 328 and 338).
    adapters.read_rtc_clock = [previous = adapters.read_rtc_clock](CDALIDevice& device) -> std::optional<clock_reading> {
        // The device type alone decides the route. A failed read on type 328 or 338 gives no
        // reading and does not fall back to the earlier reader.
        if (device.type != 328 && device.type != 338) return previous ? previous(device) : std::nullopt;
        clock_value time;
        int32_t offset = 0;
        if (!DALI_RTC_IO::read_clock(device, time, offset)) return std::nullopt;
        return clock_reading{offset, time.date, time.status, true};
    };
    adapters.write_rtc_clock = [previous = adapters.write_rtc_clock](CDALIDevice& device, const clock_value& time,
                                                                      int32_t& offset) {
        // With no earlier writer the answer is false, so the caller sees a failed write and not a
        // silent success.
        if (device.type != 328 && device.type != 338) return previous ? previous(device, time, offset) : false;
        return DALI_RTC_IO::set_clock(device, time, offset);
    };
    // One cell at once (unlocked and relocked) on control devices; other
    // devices keep whatever served them before.
    adapters.write_bank_cell = [previous = adapters.write_bank_cell](CDALIDevice& device, uint8_t bank, uint8_t cell,
                                                                      uint8_t value) {
        if (device.device_class != device_class::dali2_control_device)
            return previous ? previous(device, bank, cell, value) : false;
        // The image is built for this one write and has just the requested cell set: for bank 3,
        // cell 14, only cell 14 is filled in. The device's held settings are not changed here.
        DALI2MemoryBank image(bank);
        image[cell] = value;
        return write_device_bank_cell(device, image, {bank, cell});
    };
    // A wireless bridge's mode lives in its settings' bank 7.
    tree_services().bridge_mode = [previous = tree_services().bridge_mode](const CDALIDevice& device) {
        // The settings class decides, not the device type. A bridge whose settings are missing or
        // of another class goes to the earlier hook, and -1 is returned when there is none.
        if (dynamic_cast<const Zephal2Bridge_DeviceSettings*>(device.settings.get())) return zephal_bridge_mode(device);
        return previous ? previous(device) : -1;
    };
    // The reset cells of the rotary families; other devices keep whoever
    // answered before.
    adapters.read_reset_bank = [previous = adapters.read_reset_bank](CDALIDevice& device, const std::string& family) {
        // The family is passed as a settings class name and compared as text, so these strings
        // must stay equal to the names callers use. The device's actual settings are not checked
        // here.
        if (family == "DALI2_ROT_NFC_Nvt_DeviceSettings" || family == "DALIROTNFCBtn_DeviceSettings")
            return read_rotary_reset_bank(device);
        return previous ? previous(device, family) : false;
    };
    // A device I/O session that ends on a bus of one wireless bridge brings
    // the filters of its master bridges up to date.
    io_session_hooks().update_bridge_filters = [](CDALIDevice& bridge) {
        return Zephal2BridgeIO::update_all_master_bridge_filters(bridge, false);
    };
}
