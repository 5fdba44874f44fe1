/*
 * Carries out the tree's commands on a device: reset, removing its address, group changes, the
 * bridge filter update, and settings export and import. A bus command first checks that the device
 * can be reached, then holds a bus_token until it returns, or reports busy together with the
 * holder. Adding and removing a group both go through write_device_group_mask(), which changes the
 * model only to what was written or read back. Both imports keep a settings_import_scope alive
 * while they work and share read_settings_file().
 */
#include "configurator/tree/tree_commands.h"

#include <system_error>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/products/features.h"

using namespace std::chrono_literals;

// One set of services for the whole process, created on first use. A service that was not filled
// in stays empty, so callers test it first, as sync_master_bridge_filters() does.
tree_command_services& tree_command_hooks()
{
    static tree_command_services services;
    return services;
}

// Valid short addresses are 0 to 63. The value 255, written when an address is deleted, therefore
// counts as none.
bool has_short_address(const CDALIDevice& device) { return device.short_address < 64; }

// The settings' mask is preferred because the device's own field is filled with 16 bits only, so
// groups 16 to 31 of a control device are known only there. Without settings, or if they have no
// mask to give, the field is used.
uint32_t device_group_mask(const CDALIDevice& device)
{
    uint32_t mask = 0;
    if (device.settings && device.settings->get_groups(mask)) return mask;
    return device.groups;
}

namespace {

// The device's bus, refused for devices the bus cannot reach on their own.
command_outcome check_reachable(CDALIDevice& device, std::shared_ptr<BaseDALIBusInterface>& bus)
{
    if (device.device_class != device_class::control_gear && device.device_class != device_class::dali2_control_device)
        return {command_result::not_supported, {}};
    if (!has_short_address(device)) return {command_result::no_short_address, {}};
    bus = device.get_bus_interface();
    if (!bus) return {command_result::no_device, {}};
    // The empty outcome counts as ok(). On this path bus is set, so callers may use it without
    // another check.
    return {};
}

// Updates both places that device_group_mask() reads. The field keeps the low 16 bits: 0x00010001
// becomes 0x0001 there, while the settings get the full mask.
void take_groups(CDALIDevice& device, uint32_t mask)
{
    device.groups = static_cast<uint16_t>(mask);
    if (device.settings) device.settings->set_groups(mask);
}

}  // namespace

command_outcome reset_device(CDALIDevice& device)
{
    if (device.device_class >= 1 && device.device_class <= 7) {
        // Korrel devices: RESET (32) in a 25-bit frame of their class.
        if (!has_short_address(device)) return {command_result::no_short_address, {}};
        const auto korrel_bus = device.get_bus_interface();
        if (!korrel_bus) return {command_result::no_device, {}};
        bus_token token(korrel_bus, "DALI-Reset");
        if (!token.held()) return {command_result::busy, token.holder()};
        // The result is kept, since the gateway's slots are read again before the outcome is
        // returned.
        const int sent = device.send_frame(dali25_bit_frame(static_cast<uint8_t>(device.device_class),
                                                            localize_frames::korrel_address(device.short_address), 32, false));
        // A gateway keeps the addresses of its lines' Korrel devices: it
        // reads that device's slots again.
        if (DALIHollin* gateway = get_line_hollin(device))
            hollin_read_address_slots(*gateway, device.short_address, get_parent_line_mask(device));
        // The token is still held during the wait, so no other command that takes it can reach the
        // bus before the device is back.
        std::this_thread::sleep_for(350ms);
        return {io_bus::delivered(sent) || sent >= 0 ? command_result::done : command_result::bus_failed, {}};
    }
    std::shared_ptr<BaseDALIBusInterface> bus;
    if (command_outcome c = check_reachable(device, bus); !c.ok()) return c;
    bus_token token(bus, "DALI-Reset");
    if (!token.held()) return {command_result::busy, token.holder()};
    // Gear and control devices have different command sets: reset is 32 for gear and 16 for a
    // control device.
    const bool sent = device.device_class == device_class::control_gear ? io_bus::send_gear_command(device, 32)
                                                                         : io_bus::send_device24(device, 16);
    // The device needs its time to come back after a reset.
    std::this_thread::sleep_for(350ms);
    return {sent ? command_result::done : command_result::bus_failed, {}};
}

command_outcome delete_device_address(CDALIDevice& device)
{
    std::shared_ptr<BaseDALIBusInterface> bus;
    if (command_outcome c = check_reachable(device, bus); !c.ok()) return c;
    bus_token token(bus, "Delete short address");
    if (!token.held()) return {command_result::busy, token.holder()};
    // Saved before the address is removed, because the check afterwards has to ask at the old
    // address and may have to restore it.
    const uint8_t old_address = device.short_address;
    // For a control device the result of the write decides alone. The query further down is a gear
    // command.
    if (device.device_class == device_class::dali2_control_device)
        return {dali_utilities::DALI::set_dali24_short_address(device, 255) ? command_result::done
                                                                            : command_result::bus_failed,
                {}};
    if (!dali_utilities::DALI::set_dali16_short_address(device, 255)) return {command_result::bus_failed, {}};
    // Gear that still answers at its old address kept it: the tree keeps
    // the device where the bus has it.
    const auto network = device.get_network();
    // The address byte of a gear command is twice the short address plus 1, so address 5 is asked
    // as 11. Command 0x91 asks whether gear is present. Without a network the -2 counts as no
    // answer.
    const int present =
        network ? network->send_frame(dali16_bit_frame(static_cast<uint8_t>(2 * old_address + 1), 0x91, true)) : -2;
    // Any answer, 0 or above, means that gear still listens at the old address, so the deletion
    // failed.
    if (present >= 0) {
        device.short_address = old_address;
        return {command_result::bus_failed, {}};
    }
    return {};
}

// Writes the complete membership, not a change to it, so callers start from the current mask. The
// model follows only after the bus has taken the write.
command_outcome write_device_group_mask(CDALIDevice& device, uint32_t mask)
{
    std::shared_ptr<BaseDALIBusInterface> bus;
    // Korrel switch devices keep gear groups of their own.
    if (is_korrel_switch_device(device) && io_bus::can_write_device_groups(device)) {
        // The same two checks as in check_reachable(), repeated because that function accepts only
        // gear and DALI-2 control devices.
        if (!has_short_address(device)) return {command_result::no_short_address, {}};
        bus = device.get_bus_interface();
        if (!bus) return {command_result::no_device, {}};
    } else if (command_outcome c = check_reachable(device, bus); !c.ok()) {
        return c;
    }
    const bool control = device.device_class == device_class::dali2_control_device;
    // Control devices have 32 groups, the others 16. Bits above that are dropped before the write.
    mask &= control ? 0xFFFFFFFFu : 0xFFFFu;
    bus_token token(bus, "Group membership");
    if (!token.held()) return {command_result::busy, token.holder()};
    bool written = false;
    {
        // The session ends with this block, before any reading back, while the token stays held.
        // shared_from_this() requires that a shared_ptr owns the device.
        device_io_session session(device.shared_from_this(), true);
        written = io_bus::write_device_groups(device, mask, true);
    }
    if (written) {
        take_groups(device, mask);
        return {};
    }
    // The tree shows what the device holds, not what was asked for.
    if (const auto held = io_bus::read_device_groups(device)) take_groups(device, *held);
    // Still a failure when the reading back worked: the model is right again, but the requested
    // groups were not written. If the reading failed too, the model keeps its old mask.
    return {command_result::bus_failed, {}};
}

command_outcome add_device_to_group(CDALIDevice& device, int group)
{
    const int count = device.device_class == device_class::dali2_control_device ? 32 : 16;
    // The range is checked before the shift below, which is undefined for a negative group or one
    // of 32 and more.
    if (group < 0 || group >= count) return {command_result::not_supported, {}};
    // The shift binds tighter than the |, so group 3 added to 0x0005 gives 0x000D. The unsigned 1
    // keeps group 31 valid.
    return write_device_group_mask(device, device_group_mask(device) | 1u << group);
}

command_outcome remove_device_from_group(CDALIDevice& device, int group)
{
    const int count = device.device_class == device_class::dali2_control_device ? 32 : 16;
    if (group < 0 || group >= count) return {command_result::not_supported, {}};
    // Clears one bit and keeps the rest: removing group 3 from 0x000D leaves 0x0005. A device that
    // was not in the group gets its mask written unchanged.
    return write_device_group_mask(device, device_group_mask(device) & ~(1u << group));
}

command_outcome sync_master_bridge_filters(CDALIDevice& device)
{
    // The update itself is a service of the program. Without it the command is not supported, and
    // the bus is left alone.
    const auto& update = tree_command_hooks().update_master_bridge_filters;
    if (!update) return {command_result::not_supported, {}};
    if (!device.can_send()) return {command_result::no_device, {}};
    const auto bus = device.get_bus_interface();
    if (!bus) return {command_result::no_device, {}};
    bus_token token(bus, "update master bridge filters");
    if (!token.held()) return {command_result::busy, token.holder()};
    bool ok = false;
    {
        // Declared after the token, so the session closes first and the bus is released last.
        device_io_session session(device.shared_from_this(), true, true);
        ok = update(device);
    }
    return {ok ? command_result::done : command_result::bus_failed, {}};
}

bool export_device_settings_file(const CDALIDevice& device, const std::filesystem::path& path)
{
    return device.export_xml(path.wstring().c_str());
}

namespace {

import_result read_settings_file(CDALIDevice& device, const std::filesystem::path& path)
{
    std::error_code ec;
    // The error_code form reports a missing or unreadable file as a value and does not throw.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return import_result::unreadable;
    // A settings file is a few kilobytes; anything far larger is not one.
    if (size > settings_file_limit) return import_result::too_large;
    return device.import_xml(path.wstring().c_str()) ? import_result::done : import_result::refused;
}

}  // namespace

import_result import_device_settings_file(CDALIDevice& device, const std::filesystem::path& path)
{
    // Names the device being imported until the function returns, whatever the result. lock()
    // gives an empty pointer for a device that no shared_ptr owns, where shared_from_this() would
    // throw.
    const settings_import_scope importing(device.weak_from_this().lock());
    return read_settings_file(device, path);
}

import_result import_device_settings(CDALIDevice& device, const std::filesystem::path& path,
                                     const section_chooser& choose_sections)
{
    // The settings may list their sections by the device they import into.
    const settings_import_scope importing(device.weak_from_this().lock());
    // A device without settings, or whose settings offer no sections, goes straight to reading the
    // file and the chooser is not asked.
    if (device.settings) {
        const std::vector<parameter_section> offered = device.settings->get_parameter_sections();
        if (!offered.empty()) {
            // Without a chooser nobody can decide about offered sections, so that counts as
            // cancelled too.
            const auto chosen = choose_sections ? choose_sections(offered) : std::nullopt;
            if (!chosen) return import_result::cancelled;  // the file is not read
            // Set before the file is read, so the settings already know the choice when their
            // import runs.
            device.settings->set_parameter_sections(*chosen);
        }
    }
    return read_settings_file(device, path);
}

// Settings that are not complete are not offered for export. A node without any is refused as
// well.
bool export_node_settings_allowed(const CDALIDevice& node)
{
    return node.settings && node.settings->is_complete();
}

namespace localize_frames {

// The address byte here and in the next two is the finished first byte of the frame, not a short
// address. 5, 0 and 6 are DALI's commands for the maximum level, off and the minimum level.
dali16_bit_frame recall_max(uint8_t address_byte) { return dali16_bit_frame(address_byte, 5, false); }
dali16_bit_frame off(uint8_t address_byte) { return dali16_bit_frame(address_byte, 0, false); }
dali16_bit_frame recall_min(uint8_t address_byte) { return dali16_bit_frame(address_byte, 6, false); }
dali24_bit_frame identify(uint8_t address_byte) { return dali24_bit_frame(0x00, address_byte, false); }
// Takes no address, since this special command is meant for all control devices on the line.
dali24_bit_frame terminate() { return dali24_bit_frame(0xC1, 0x00, 0x00, false, false); }
dali25_bit_frame korrel_start(uint8_t class_byte, uint8_t address_byte) { return dali25_bit_frame(class_byte, address_byte, 69, false); }
dali25_bit_frame korrel_stop(uint8_t class_byte, uint8_t address_byte) { return dali25_bit_frame(class_byte, address_byte, 70, false); }
// Gives the class byte for the two frames above. Types 5 to 7 are addressed as class 4, whatever
// their device_class: type 6 gives 4, while type 2 gives its device_class.
uint8_t korrel_class_byte(const CDALIDevice& device)
{
    return device.type >= 5 && device.type <= 7 ? 4 : static_cast<uint8_t>(device.device_class);
}

}  // namespace localize_frames
