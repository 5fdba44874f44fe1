// The DALI-2 device I/O base.

#include "configurator/io/dali2_device_io.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/io/gear_io.h"
#include "configurator/sending/device_send.h"

namespace {

namespace gear_cmd {
// The three set opcodes go out through io_bus::set_device_parameter together with a value, while
// the queries below carry none and are asked for their answer.
constexpr uint8_t set_fade_time = 46;
constexpr uint8_t set_fade_rate = 47;
constexpr uint8_t set_extended_fade_time = 48;
constexpr uint8_t query_control_gear_present = 145;
constexpr uint8_t query_physical_minimum = 154;
constexpr uint8_t query_operating_mode = 158;
constexpr uint8_t query_actual_level = 160;
constexpr uint8_t query_max_level = 161;
constexpr uint8_t query_min_level = 162;
constexpr uint8_t query_fade_time_rate = 165;
constexpr uint8_t query_extended_fade_time = 168;
}  // namespace gear_cmd

namespace device_cmd {
// Control devices have an opcode table of their own, sent in 24-bit frames. The numbers overlap
// with the gear table: 0x30 is 48, which to control gear is set_extended_fade_time, so an opcode
// must go with the frame kind of its own namespace.
constexpr uint8_t query_device_status = 0x30;
constexpr uint8_t query_application_controller_enabled = 0x3D;
constexpr uint8_t query_operating_mode = 0x3E;
constexpr uint8_t query_power_cycle_notification = 0x45;
constexpr uint8_t query_device_capabilities = 0x46;
}  // namespace device_cmd

// Bank 0 cells 9 to 26 (9 + 18 - 1). take_dali2_common_information picks its values out of this
// range, so a value it needs from elsewhere would also need a wider read.
constexpr unsigned common_first = 9;
constexpr unsigned common_count = 18;

// Runs one step on the device that has this id now. A device that is gone gives io_device_missing;
// null settings, settings of another class or a device of another class give io_wrong_settings. An
// empty step throws, but not before these tests have passed.
io_results_t call_dali2(uint32_t id, const dali2_step_function& step, bool working, int required_class)
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(id);
    if (!device) return io_device_missing;
    // The shared pointer keeps the settings object alive until the step returns, even if the
    // device is given another object meanwhile. Write steps work on settings_backup, read steps on
    // settings.
    const std::shared_ptr<BaseDeviceSettings> held = working ? device->settings_backup : device->settings;
    auto* settings = dynamic_cast<BaseDALI2DeviceSettings*>(held.get());
    if (!settings || device->device_class != required_class) return io_wrong_settings;
    if (!step) throw std::bad_function_call();
    return step(*device, *settings);
}

bool is_control_device(const CDALIDevice& device) { return device.device_class == device_class::dali2_control_device; }

// A query into a cell: 1 with the answer stored, 6 without (the cell as it was).
io_results_t query_into(CDALIDevice& device, BaseDALI2DeviceSettings& settings, unsigned cell, uint8_t opcode)
{
    // The device class picks the frame kind, so one helper serves both opcode tables; the caller
    // must pass an opcode from the table that matches the device.
    const auto answer = is_control_device(device) ? io_bus::query_device24(device, opcode)
                                                  : io_bus::query_gear(device, opcode);
    if (!answer) return io_not_supported;
    settings.set_parameter(cell, *answer);
    return io_success;
}

// A yes/no query into a cell: YES stores 255 (1), no answer stores 0 (9).
io_results_t yes_no_into(CDALIDevice& device, BaseDALI2DeviceSettings& settings, unsigned cell, uint8_t opcode)
{
    switch (io_bus::query_device24_yes_no(device, opcode)) {
    case io_bus::yes_no::yes: settings.set_parameter(cell, 255); return io_success;
    case io_bus::yes_no::no: settings.set_parameter(cell, 0); return io_nothing_to_report;
    // Neither YES nor silence: the cell keeps its old value, so a failed exchange is not stored as
    // "off".
    default: return io_not_supported;
    }
}

bool bank0_common_present(const BaseDALI2DeviceSettings& settings)
{
    return settings.bank0 && settings.bank0->has_values(common_first, common_count);
}

// Reads bank 0 cells 9..26 into the settings; false when the read failed
// or not one of the cells answered (a read of silence is no information).
bool read_common_cells(CDALIDevice& device, BaseDALI2DeviceSettings& settings)
{
    if (!settings.bank0) settings.bank0 = std::make_shared<DALI2Bank0>();
    // The read goes into a scratch bank that starts with the cells already known. A failed read
    // then leaves the settings' bank as it was, and a good one can replace it whole without losing
    // known cells outside 9 to 26.
    DALI2Bank0 read;
    read.merge_present_cells(*settings.bank0);
    if (!read_device_memory_bank_ranges(device, read,
                                        {0, static_cast<uint8_t>(common_first), static_cast<uint8_t>(common_count)}))
        return false;
    bool any = false;
    for (unsigned c = common_first; c < common_first + common_count; ++c) any = any || read[c].has_value();
    if (!any) return false;
    *settings.bank0 = read;
    return true;
}

// The low two bits carry the mark: a variant_word of 4 is unmarked, 5 is marked. Marked devices
// need an identification read and have their assembly letter checked.
bool variant_marked(const CDALIDevice& device) { return (device.variant_word & 0x3) != 0; }

}  // namespace

void set_parameter_u32(BaseDALI2DeviceSettings& settings, unsigned first, uint32_t value)
{
    // The lowest byte goes into the first cell: 0x00000105 is stored as 05, 01, 00, 00.
    // write_control_device_groups puts the mask together in the same order.
    for (unsigned i = 0; i < 4; ++i) settings.set_parameter(first + i, static_cast<uint8_t>(value >> (8 * i)));
}

// The four callers of call_dali2 differ in two choices: gear or control device, and settings or,
// in the write variants, settings_backup. A step run through the caller for the other device class
// ends with io_wrong_settings before anything is sent.
io_results_t call_with_dali2_gear_settings(uint32_t id, const dali2_step_function& step)
{
    return call_dali2(id, step, false, device_class::control_gear);
}
io_results_t call_with_dali2_gear_write_settings(uint32_t id, const dali2_step_function& step)
{
    return call_dali2(id, step, true, device_class::control_gear);
}
io_results_t call_with_dali2_control_device_settings(uint32_t id, const dali2_step_function& step)
{
    return call_dali2(id, step, false, device_class::dali2_control_device);
}
io_results_t call_with_dali2_control_device_write_settings(uint32_t id, const dali2_step_function& step)
{
    return call_dali2(id, step, true, device_class::dali2_control_device);
}

// Asks for the identification of marked devices until ident_read is set. Both the step lists and
// read_device use this test, so they agree on when the extra read is due.
bool needs_device_information(const CDALIDevice& device) { return variant_marked(device) && !device.ident_read; }

// Copies the identity values from bank 0 into the device object. Each value is taken by itself
// when its cells hold something, and its valid flag is set with it; a value whose cells are absent
// leaves the device's old one in place, except the assembly in a legacy read.
void take_dali2_common_information(CDALIDevice& device, const base_memory_bank& bank0, bool legacy)
{
    if (bank0.has_values(11, 8)) {
        const uint64_t ident = bank0.get_value64({0, 11, 8}, 0);
        // Cells 11 to 18 form one 64-bit number, kept as two halves: the upper 32 bits go to
        // ident_high, the rest to ident_low.
        device.ident_high = static_cast<uint32_t>(ident >> 32);
        device.ident_low = static_cast<uint32_t>(ident);
        device.set_valid(device_valid::ident);
    }
    if (bank0.has_values(9, 2)) {
        device.firmware = static_cast<int32_t>(bank0.get_value16({0, 9, 2}, 0));
        device.set_valid(device_valid::firmware);
    }
    if (bank0[19].has_value()) {
        device.pcb = bank0[19].value();
        device.set_valid(device_valid::pcb);
    }
    const optional_byte minor = bank0[20];
    if (legacy) {
        // The legacy read always shows the minor as a letter; none reads 'a'.
        uint8_t v = minor.value_or(0);
        // Adding 97 turns 0 into 'a', 2 into 'c' and 25 into 'z'. From 26 up the byte is kept as
        // it is, which lets a cell that already holds a letter through.
        if (v <= 25) v = static_cast<uint8_t>(v + 97);
        device.assembly = v;
        device.set_valid(device_valid::assembly);
    } else if (minor.has_value()) {
        uint8_t v = minor.value();
        // A marked device shows a small letter or a blank: 2 becomes 'c', 'c' stays 'c', and 40
        // becomes a space. For an unmarked device the raw byte is kept, so 2 stays 2.
        if (variant_marked(device)) {
            if (v <= 25)
                v = static_cast<uint8_t>(v + 97);
            else if (v < 'a' || v > 'z')
                v = ' ';
        }
        device.assembly = v;
        device.set_valid(device_valid::assembly);
    }
}

// ---- step functions ----

io_results_t BaseDALI2DeviceIO::check_dali2_gear_present(CDALIDevice& device, BaseDALI2DeviceSettings&)
{
    try {
        // The value answered here is not looked at; this query can fail the check only by
        // throwing. The level query after it decides whether the device counts as present.
        device.send_frame_with_retries(dali16_bit_frame(0xFB, gear_cmd::query_control_gear_present, true), 3);
        const int level = device.send_frame_with_retries(dali16_bit_frame(0xFB, gear_cmd::query_actual_level, true), 3);
        // The range is tested before the cast, since a negative result cut down to a byte would
        // pass for a real level.
        if (level < 0 || level > 255) return io_device_missing;
        device.actual_level = static_cast<uint8_t>(level);
        device.set_valid(device_valid::actual_level);
        return io_success;
    } catch (const DALIOperationAborted&) {
        // An abort must leave the step as an exception. This handler has to stand before the
        // catch-all, which would otherwise report a cancelled operation as a missing device.
        throw;
    } catch (...) {
        return io_device_missing;
    }
}

io_results_t BaseDALI2DeviceIO::check_control_device_present(CDALIDevice& device, BaseDALI2DeviceSettings&)
{
    try {
        // The answer is dropped because any status will do: the check passes unless sending
        // throws. Unlike the gear check it stores nothing in the device.
        device.send_frame_with_retries(
            dali24_bit_frame(0xFB, io_bus::device_instruction, device_cmd::query_device_status, false, true), 3);
        return io_success;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return io_device_missing;
    }
}

io_results_t BaseDALI2DeviceIO::read_device_information(CDALIDevice& device, BaseDALI2DeviceSettings&)
{
    // The result goes into the device object, not the settings; the settings parameter is there to
    // fit the common step signature.
    return device.read_control_device_identification() ? io_success : io_not_supported;
}

io_results_t BaseDALI2DeviceIO::read_dali2_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings)
{
    const auto mask = io_bus::read_device_groups(device);
    // Without an answer the four group cells keep their earlier values. read_device differs here:
    // for gear it clears them.
    if (!mask) return io_not_supported;
    set_parameter_u32(settings, dali2_cell::groups, *mask);
    return io_success;
}

io_results_t BaseDALI2DeviceIO::read_dali2_gear_operating_mode(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::gear_operating_mode, gear_cmd::query_operating_mode);
}
io_results_t BaseDALI2DeviceIO::read_physical_minimum(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::physical_minimum, gear_cmd::query_physical_minimum);
}
io_results_t BaseDALI2DeviceIO::read_min_level(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::min_level, gear_cmd::query_min_level);
}
io_results_t BaseDALI2DeviceIO::read_max_level(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::max_level, gear_cmd::query_max_level);
}

io_results_t BaseDALI2DeviceIO::read_fade_rate_and_time(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    // One answer holds both values, time in the upper four bits and rate in the lower four, as
    // write_device splits them. It alone decides the result: a device that gives no extended fade
    // time still succeeds, and that cell stays as it was.
    if (query_into(d, s, dali2_cell::fade, gear_cmd::query_fade_time_rate) != io_success) return io_not_supported;
    query_into(d, s, dali2_cell::extended_fade_time, gear_cmd::query_extended_fade_time);
    return io_success;
}

io_results_t BaseDALI2DeviceIO::read_control_device_operating_mode(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::device_operating_mode, device_cmd::query_operating_mode);
}
io_results_t BaseDALI2DeviceIO::read_device_capabilities(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return query_into(d, s, dali2_cell::capabilities, device_cmd::query_device_capabilities);
}
io_results_t BaseDALI2DeviceIO::read_power_cycle_notification(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    // A switched-off notification comes back as io_nothing_to_report with 0 stored, so callers
    // must not take that result for a failed read. The application controller step below behaves
    // the same way.
    return yes_no_into(d, s, dali2_cell::power_cycle_notification, device_cmd::query_power_cycle_notification);
}
io_results_t BaseDALI2DeviceIO::read_application_controller_status(CDALIDevice& d, BaseDALI2DeviceSettings& s)
{
    return yes_no_into(d, s, dali2_cell::application_controller, device_cmd::query_application_controller_enabled);
}

io_results_t BaseDALI2DeviceIO::read_bank0_common_information(CDALIDevice& device, BaseDALI2DeviceSettings& settings)
{
    // Known common cells are not read again, so repeated reads cost no bus traffic here. The
    // device object is then not refreshed from the bank either.
    if (bank0_common_present(settings)) return io_nothing_to_report;
    if (!read_common_cells(device, settings)) return io_not_supported;
    take_dali2_common_information(device, *settings.bank0, false);
    return io_success;
}

io_results_t BaseDALI2DeviceIO::write_control_device_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings)
{
    // Groups never read nor set have nothing to send (a device added offline
    // and never read): the device keeps its own, and the step fails nothing.
    if (!settings.has_parameters(dali2_cell::groups, 4)) return io_not_applicable;
    uint32_t mask = 0;
    // The cast to uint32_t comes before the shift: a plain byte would be promoted to int, and 0x80
    // shifted by 24 does not fit a signed 32-bit int. Cells 05, 01, 00, 00 give 0x00000105.
    for (unsigned i = 0; i < 4; ++i) mask |= uint32_t{settings.get_parameter(i)} << (8 * i);
    return io_bus::write_device_groups(device, mask, true) ? io_success : io_command_failed;
}

io_results_t BaseDALI2DeviceIO::write_dali2_gear_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings)
{
    return BaseDALI_GearIO::write_gear_groups(device, settings);
}

// ---- lists ----

std::vector<io_action> BaseDALI2DeviceIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    // The steps run later than this list is built, so they capture the id and look the device up
    // again. A device removed in between gives io_device_missing instead of a dangling reference.
    const uint32_t id = device.id;
    // Class and identification need are fixed when the list is built. If the device's class has
    // changed by the time a step runs, call_dali2 notices and answers io_wrong_settings.
    const bool control = is_control_device(device);
    const bool information = needs_device_information(device);
    std::vector<io_action> list;
    using step_fn = io_results_t (*)(CDALIDevice&, BaseDALI2DeviceSettings&);
    // Wraps a step in the caller that fits the device class. The write flag decides which settings
    // object the step sees, so a step that sends values must be added with true to get the edited
    // ones.
    const auto add = [&](const char* name, step_fn step, bool write) {
        dali2_step_function f = step;
        if (control) {
            list.emplace_back(name, [id, f, write] {
                return write ? call_with_dali2_control_device_write_settings(id, f)
                             : call_with_dali2_control_device_settings(id, f);
            });
        } else {
            list.emplace_back(name, [id, f, write] {
                return write ? call_with_dali2_gear_write_settings(id, f) : call_with_dali2_gear_settings(id, f);
            });
        }
    };
    // The presence check heads each list built below, before steps that would otherwise query or
    // write a device that is not there.
    const step_fn check = control ? check_control_device_present : check_dali2_gear_present;
    switch (kind) {
    case io_read:
        add("Checking device", check, false);
        if (information) add("Reading device information", read_device_information, false);
        if (control) {
            add("Reading Groups", read_dali2_groups, false);
            add("Reading Operating Mode", read_control_device_operating_mode, false);
            add("Reading Device Capabilities", read_device_capabilities, false);
            add("Reading Device Power Cycle Notification", read_power_cycle_notification, false);
            add("Reading Device Application Controller Status", read_application_controller_status, false);
            add("Reading Device Common information", read_bank0_common_information, false);
        } else {
            // This step works on the plain BaseDeviceSettings, so it cannot go through add, which
            // takes steps on BaseDALI2DeviceSettings.
            list.push_back(make_device_step<BaseDeviceSettings>("Reading device types", id,
                                                                BaseDALI_GearIO::read_supported_device_types));
            add("Reading device groups", read_dali2_groups, false);
            add("Reading device operating mode", read_dali2_gear_operating_mode, false);
            add("Reading device physical min level", read_physical_minimum, false);
            add("Reading device min level", read_min_level, false);
            add("Reading device max level", read_max_level, false);
            add("Reading device fade rate and time", read_fade_rate_and_time, false);
            add("Reading device Common information", read_bank0_common_information, false);
        }
        break;
    case io_write:
        add("Checking device", check, true);
        // Groups are the one thing this list sends. The gear's level limits and fade values are
        // sent by write_device, which in turn leaves the groups alone.
        add("Writing Groups", control ? write_control_device_groups : write_dali2_gear_groups, true);
        break;
    case io_write_alternative: add("Checking device", check, true); break;
    // The short read: presence, identification when it is due, and the common bank 0 cells,
    // without groups or operating parameters.
    case io_read_extended:
        add("Checking device", check, false);
        if (information) add("Reading device information", read_device_information, false);
        add(control ? "Reading Device Common information" : "Reading device Common information",
            read_bank0_common_information, false);
        break;
    default: break;
    }
    return list;
}

// Refreshes the groups alone for a caller that already has the device. It works on the current
// settings, not on settings_backup, and the local shared pointer keeps them alive during the bus
// traffic.
io_results_t BaseDALI2DeviceIO::read_dali2_groups_into_settings(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* settings = dynamic_cast<BaseDALI2DeviceSettings*>(keep.get());
    if (!settings) return io_wrong_settings;
    return read_dali2_groups(device, *settings);
}

// ---- legacy read and write ----

io_results_t BaseDALI2DeviceIO::read_device(CDALIDevice& device)
{
    // Reads everything in one call instead of through a step list. The local pointer holds the
    // settings object for the whole read, as the references below depend on it.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<BaseDALI2DeviceSettings*>(keep.get());
    if (!s) return io_wrong_settings;
    BaseDALI2DeviceSettings& settings = *s;
    bool any_success = false, any_failure = false;
    // Each counted part sets one of two flags that are never cleared. Finish turns a single
    // failure into io_partial, however many parts succeeded; callers must test any_success first
    // where a read without any answer has to be reported differently.
    const auto mark = [&](bool ok) { (ok ? any_success : any_failure) = true; };
    const auto finish = [&] {
        settings.validity.reset(0);
        return any_failure ? io_partial : io_success;
    };

    if (needs_device_information(device)) mark(device.read_control_device_identification());

    if (is_control_device(device)) {
        if (const auto mask = io_bus::read_device_groups(device)) {
            set_parameter_u32(settings, dali2_cell::groups, *mask);
            mark(true);
        } else {
            mark(false);
        }
        for (const auto& [cell, opcode] : {std::pair{dali2_cell::device_operating_mode, device_cmd::query_operating_mode},
                                           std::pair{dali2_cell::capabilities, device_cmd::query_device_capabilities}}) {
            const bool ok = query_into(device, settings, cell, opcode) == io_success;
            // An unanswered query empties the cell here, while the single steps leave the old
            // value. After this read the two cells hold fresh answers or nothing.
            if (!ok) settings.clear_parameter(cell);
            mark(ok);
        }
        for (const auto& [cell, opcode] :
             {std::pair{dali2_cell::power_cycle_notification, device_cmd::query_power_cycle_notification},
              std::pair{dali2_cell::application_controller, device_cmd::query_application_controller_enabled}}) {
            // YES is an answer, silence (off) neither answer nor failure.
            const io_results_t r = yes_no_into(device, settings, cell, opcode);
            // With both switches off, neither flag is touched, so a device is not reported as
            // partly read merely because its switches are off.
            if (r != io_nothing_to_report) mark(r == io_success);
        }
        if (!bank0_common_present(settings)) {
            if (read_common_cells(device, settings)) {
                take_dali2_common_information(device, *settings.bank0, true);
                return finish();
            }
            mark(false);
        }
        // Nothing answered: io_not_supported. If, say, the groups came but the operating mode did
        // not, both flags are set and the result is io_partial.
        if (!any_success) return io_not_supported;
        return finish();
    }

    // Control gear: every part is read; a missing answer leaves its cells absent.
    if (const auto types = io_bus::read_device_types(device)) device.set_device_type_list(*types);
    if (const auto mask = io_bus::read_device_groups(device))
        set_parameter_u32(settings, dali2_cell::groups, *mask);
    else
        settings.clear_parameter_cells_4(dali2_cell::groups);
    const auto cell_query = [&](unsigned cell, uint8_t opcode) {
        if (query_into(device, settings, cell, opcode) != io_success) settings.clear_parameter(cell);
    };
    cell_query(dali2_cell::gear_operating_mode, gear_cmd::query_operating_mode);
    // The actual level is a momentary state of the device and is kept there, not in the settings;
    // it is not among the cells counted below.
    if (const auto level = io_bus::query_gear(device, gear_cmd::query_actual_level)) {
        device.actual_level = *level;
        device.set_valid(device_valid::actual_level);
    } else {
        device.validity.reset(0);  // the actual level is not known
    }
    cell_query(dali2_cell::physical_minimum, gear_cmd::query_physical_minimum);
    cell_query(dali2_cell::min_level, gear_cmd::query_min_level);
    cell_query(dali2_cell::max_level, gear_cmd::query_max_level);
    // The extended fade time is asked for only after the fade byte has been answered, and its own
    // result is ignored. It has no part in the count below.
    if (query_into(device, settings, dali2_cell::fade, gear_cmd::query_fade_time_rate) == io_success)
        query_into(device, settings, dali2_cell::extended_fade_time, gear_cmd::query_extended_fade_time);
    else
        settings.clear_parameter(dali2_cell::fade);

    unsigned present = 0;
    // Counts the cells from 0 up to and including fade, which makes fade + 1 when complete. The
    // queries above emptied the cells they got no answer for, so values from an earlier read do
    // not raise the count.
    for (unsigned c = 0; c <= dali2_cell::fade; ++c) present += settings.has_parameters(c, 1) ? 1 : 0;
    if (present == dali2_cell::fade + 1) return io_success;
    if (present > 0) return io_partial;
    if (!bank0_common_present(settings)) {
        if (read_common_cells(device, settings)) {
            take_dali2_common_information(device, *settings.bank0, true);
            any_success = true;
        } else {
            any_failure = true;
        }
    }
    // Reached when none of the counted cells has a value. Without an identification or a fresh
    // bank 0 read to show that something answered, the gear is taken as missing.
    if (!any_success) return io_device_missing;
    return finish();
}

io_results_t BaseDALI2DeviceIO::write_device(CDALIDevice& device, BaseDeviceSettings& base)
{
    auto* s = dynamic_cast<BaseDALI2DeviceSettings*>(&base);
    if (!s) return io_wrong_settings;
    // The values sent below are gear parameters. A control device has none of them here, so it
    // reports success without bus traffic; its groups go out through write_control_device_groups.
    if (is_control_device(device)) return io_success;
    const BaseDALI2DeviceSettings& settings = *s;
    // An empty optional stands for a cell never read nor set. Such a parameter is skipped, so the
    // gear keeps its own value instead of getting a made-up 0.
    const auto cell = [&](unsigned c) -> std::optional<uint8_t> {
        if (!settings.has_parameters(c, 1)) return std::nullopt;
        return settings.get_parameter(c);
    };
    const auto send = [&](uint8_t opcode, uint8_t value) { return io_bus::set_device_parameter(device, opcode, value); };
    // Both limits are handed over together with the send function, so the helper can deal with one
    // of them being absent. A failure here ends the write before the fade values.
    if (!write_min_max_levels(device, cell(dali2_cell::min_level), cell(dali2_cell::max_level), send))
        return io_command_failed;
    if (const auto fade = cell(dali2_cell::fade)) {
        // One cell feeds two commands: 0x73 sends fade time 7, then fade rate 3. If the first
        // fails, the second is not sent.
        if (!send(gear_cmd::set_fade_time, *fade >> 4) || !send(gear_cmd::set_fade_rate, *fade & 0x0F))
            return io_command_failed;
    }
    // An absent extended fade time makes the condition false and falls through to success; a
    // present one counts as a failure only when sending it fails.
    if (const auto extended = cell(dali2_cell::extended_fade_time); extended && !send(gear_cmd::set_extended_fade_time, *extended))
        return io_command_failed;
    return io_success;
}

// Decides from stored data alone, without bus traffic. Settings of another class, or null ones,
// count as needing a read.
bool BaseDALI2DeviceIO::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* settings = dynamic_cast<const BaseDALI2DeviceSettings*>(keep.get());
    if (!settings) return true;
    // Marked devices must also have their identification and production data complete; unmarked
    // ones are not held up by data they are never asked for here.
    if (variant_marked(device) && (!device.is_identification_complete() || !device.is_production_data_complete()))
        return true;
    if (!bank0_common_present(*settings)) return true;
    // A control device needs cells 0 to 7. Gear needs one more, 0 to 8, and a device type list,
    // which is kept in the device and not in the settings.
    if (is_control_device(device)) return !settings->has_parameters(0, 8);
    return !device.has_device_type_list() || !settings->has_parameters(0, 9);
}
