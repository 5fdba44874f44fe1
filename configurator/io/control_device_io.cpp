// The control-device I/O bases.

#include "configurator/io/control_device_io.h"

#include <fmt/format.h>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/edit_settings.h"
#include "configurator/sending/device_send.h"

namespace {

namespace op {
constexpr uint8_t query_number_of_instances = 0x35;
constexpr uint8_t enable_application_controller = 0x16;
constexpr uint8_t disable_application_controller = 0x17;
constexpr uint8_t enable_power_cycle_notification = 0x1F;
constexpr uint8_t disable_power_cycle_notification = 0x20;
constexpr uint8_t query_instance_type = 0x80;
constexpr uint8_t query_resolution = 0x81;
constexpr uint8_t query_instance_error = 0x82;
constexpr uint8_t query_instance_status = 0x83;
constexpr uint8_t query_event_priority = 0x84;
constexpr uint8_t query_instance_enabled = 0x86;
constexpr uint8_t query_primary_instance_group = 0x88;
constexpr uint8_t query_instance_group_1 = 0x89;
constexpr uint8_t query_instance_group_2 = 0x8A;
constexpr uint8_t query_event_scheme = 0x8B;
constexpr uint8_t query_event_filter_0_7 = 0x90;
constexpr uint8_t set_event_priority = 0x61;
constexpr uint8_t enable_instance = 0x62;
constexpr uint8_t disable_instance = 0x63;
constexpr uint8_t set_primary_instance_group = 0x64;
constexpr uint8_t set_instance_group_1 = 0x65;
constexpr uint8_t set_instance_group_2 = 0x66;
constexpr uint8_t set_event_scheme = 0x67;
constexpr uint8_t set_event_filter = 0x68;
}  // namespace op

constexpr unsigned count_cell = BaseDALI2ControlDeviceSettings::instance_count_cell;
constexpr unsigned caps_cell = BaseDALI2DeviceSettings::capabilities_cell;

// Capabilities cell present with bit 1 clear: the device has no instances.
bool instances_ruled_out(const BaseDALI2DeviceSettings* s)
{
    return s && s->has_parameters(caps_cell, 1) && !(s->get_parameter(caps_cell) & 0x02);
}
bool instances_reported(const BaseDALI2DeviceSettings* s)
{
    return s && s->has_parameters(caps_cell, 1) && (s->get_parameter(caps_cell) & 0x02);
}

// The type-specific variables of the instance types of IEC 62386-301..304:
// (query opcode, cell) to read, in this order, and (cell, set opcode) to write.
struct type_variables {
    uint8_t type;
    std::vector<std::pair<uint8_t, uint8_t>> reads;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
};
const std::vector<type_variables>& variable_table()
{
    static const std::vector<type_variables> table = {
        {1, {{0x0A, 55}, {0x0B, 56}, {0x0C, 57}, {0x0D, 58}, {0x0E, 59}, {0x0F, 60}},
         {{55, 0x00}, {57, 0x01}, {59, 0x02}, {60, 0x03}}},
        {2, {{0x1E, 56}, {0x1D, 55}}, {{56, 0x10}, {55, 0x11}}},
        {3, {{0x2E, 56}, {0x2C, 55}, {0x2D, 57}}, {{56, 0x22}, {55, 0x23}, {57, 0x21}}},
        {4, {{0x3C, 57}, {0x3F, 58}, {0x3D, 55}, {0x3E, 56}}, {{56, 0x30}, {55, 0x32}, {57, 0x33}, {58, 0x31}}},
    };
    return table;
}
const type_variables* variables_of(uint8_t type)
{
    for (const auto& t : variable_table())
        if (t.type == type) return &t;
    return nullptr;
}

io_results_t call_with_control_instance(uint32_t id, uint8_t instance, io_results_t (*body)(CDALIDevice&, uint8_t))
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(id);
    if (!device) return io_device_missing;
    return body(*device, instance);
}

// DTR0 := value, then the instance configuration instruction.
bool instance_setting(CDALIDevice& device, uint8_t n, uint8_t opcode, uint8_t value)
{
    return io_bus::set_dtr24(device, 0, value) && io_bus::send_instance24(device, n, opcode);
}

// The settings' cell 25 when present.
std::optional<uint8_t> instance_count(const BaseDALI2ControlDeviceSettings& s)
{
    if (!s.has_parameters(count_cell, 1)) return std::nullopt;
    return s.get_parameter(count_cell);
}

}  // namespace

BaseDALI2ControlDeviceSettings* get_control_settings(CDALIDevice& device)
{
    return dynamic_cast<BaseDALI2ControlDeviceSettings*>(device.settings.get());
}

BaseDALI2ControlDeviceSettings* upgrade_to_control_settings(CDALIDevice& device)
{
    if (auto* s = get_control_settings(device)) return s;
    BaseDALI2ControlDeviceSettings upgraded;
    if (const auto* dali2 = dynamic_cast<const BaseDALI2DeviceSettings*>(device.settings.get()))
        static_cast<BaseDALI2DeviceSettings&>(upgraded) = *dali2;
    // A new object only where none of the class exists; the edit copy follows.
    device.settings.reset();
    device.settings_backup.reset();
    set_device_settings(device, upgraded);
    return get_control_settings(device);
}

// ---- BaseDALI2_ControlDeviceIO ----

io_results_t BaseDALI2_ControlDeviceIO::read_number_of_instances(CDALIDevice& device, BaseDALI2DeviceSettings& s)
{
    const auto count = io_bus::query_device24(device, op::query_number_of_instances);
    if (!count) return io_not_supported;
    s.set_parameter(count_cell, *count);
    return io_success;
}

std::vector<io_action> BaseDALI2_ControlDeviceIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> list = BaseDALI2DeviceIO::get_io_action_vector(kind, device);
    if (kind == io_read && !instances_ruled_out(get_control_settings(device))) {
        const uint32_t id = device.id;
        list.emplace_back("Reading number of instances", [id] {
            return call_with_dali2_control_device_settings(id, read_number_of_instances);
        });
    }
    return list;
}

io_results_t read_control_device_base(CDALIDevice& device)
{
    BaseDALI2DeviceIO base;
    if (base.read_device(device) == io_not_supported) return io_not_supported;
    BaseDALI2ControlDeviceSettings* s = get_control_settings(device);
    if (!s) return io_wrong_settings;
    if (instances_reported(s)) BaseDALI2_ControlDeviceIO::read_number_of_instances(device, *s);
    return io_success;
}

io_results_t write_control_device_base(CDALIDevice& device, BaseDeviceSettings& settings)
{
    BaseDALI2DeviceIO base;
    return base.write_device(device, settings);
}

// ---- instances ----

io_results_t read_instance_parameters(CDALIDevice& device, uint8_t n, BaseDALI2ControlDeviceSettings& settings)
{
    if (n > BaseDALI2ControlDeviceSettings::max_instance) return io_wrong_settings;
    instance_parameters& image = settings.get_instance_parameters(n);
    bool answered = false, failed = false;
    const auto into = [&](uint8_t opcode, unsigned cell) {
        const auto v = io_bus::query_instance24(device, n, opcode);
        if (v) image.cells[cell] = *v;
        (v ? answered : failed) = true;
        return v;
    };
    // Queries whose silence is an answer: no error, not enabled (0).
    const auto into_or_zero = [&](uint8_t opcode, unsigned cell) {
        try {
            const int r = device.send_frame_with_retries(dali24_bit_frame(0xFB, n, opcode, false, true), 3);
            if (r < 0 || r > 255) {
                failed = true;
                return;
            }
            image.cells[cell] = static_cast<uint8_t>(r);
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const DCException& e) {
            if (e.get_code() != -2) {
                failed = true;
                return;
            }
            image.cells[cell] = 0;
        } catch (...) {
            failed = true;
            return;
        }
        answered = true;
    };
    if (!image.cells[instance_cell::type].has_value()) into(op::query_instance_type, instance_cell::type);
    into_or_zero(op::query_instance_enabled, instance_cell::enabled);
    into(op::query_primary_instance_group, instance_cell::primary_group);
    into(op::query_instance_group_1, instance_cell::group1);
    into(op::query_instance_group_2, instance_cell::group2);
    into(op::query_event_scheme, instance_cell::scheme);
    into(op::query_event_priority, instance_cell::priority);
    into(op::query_resolution, instance_cell::resolution);
    if (const auto status = into(op::query_instance_status, instance_cell::status); status && (*status & 0x01))
        into_or_zero(op::query_instance_error, instance_cell::error);

    if (image.cells[instance_cell::type].has_value()) {
        if (const type_variables* t = variables_of(image.cells[instance_cell::type].value())) {
            if (const auto filter = io_bus::query_instance24(device, n, op::query_event_filter_0_7)) {
                image.cells[instance_cell::filter] = *filter;
                for (unsigned i = 1; i < 4; ++i) image.cells[instance_cell::filter + i] = 0;
                answered = true;
            } else {
                failed = true;
            }
            for (const auto& [query, cell] : t->reads) into(query, cell);
        }
    }
    if (!answered) return io_device_missing;
    return failed ? io_partial : io_success;
}

io_results_t write_instance_parameters(CDALIDevice& device, uint8_t n, BaseDALI2ControlDeviceSettings& settings)
{
    if (const auto count = instance_count(settings); count && n >= *count) return io_not_applicable;
    if (!settings.has_instance(n)) return io_wrong_settings;
    const instance_parameters& image = settings.get_instance_parameters(n);
    const auto cell = [&](unsigned c) -> std::optional<uint8_t> {
        if (!image.cells[c].has_value()) return std::nullopt;
        return image.cells[c].value();
    };
    if (const auto enabled = cell(instance_cell::enabled)) {
        if (!io_bus::send_instance24(device, n, *enabled == 255 ? op::enable_instance : op::disable_instance))
            return io_command_failed;
    }
    for (const auto& [c, opcode] : {std::pair{instance_cell::primary_group, op::set_primary_instance_group},
                                    std::pair{instance_cell::group1, op::set_instance_group_1},
                                    std::pair{instance_cell::group2, op::set_instance_group_2},
                                    std::pair{instance_cell::scheme, op::set_event_scheme},
                                    std::pair{instance_cell::priority, op::set_event_priority}}) {
        if (const auto v = cell(c); v && !instance_setting(device, n, opcode, *v)) return io_command_failed;
    }
    const auto type = cell(instance_cell::type);
    if (!type) return io_success;
    const type_variables* t = variables_of(*type);
    if (!t) return io_success;
    if (image.has_values(instance_cell::filter, 4) &&
        !instance_setting(device, n, op::set_event_filter, image.cells[instance_cell::filter].value()))
        return io_command_failed;
    for (const auto& [c, opcode] : t->writes) {
        const auto v = cell(c);
        if (!v) continue;
        // An occupancy sensor's hold time of 255 is not written.
        if (*type == 3 && c == 57 && *v == 255) continue;
        if (!instance_setting(device, n, opcode, *v)) return io_command_failed;
    }
    return io_success;
}

io_results_t read_all_instances(CDALIDevice& device)
{
    BaseDALI2ControlDeviceSettings* s = get_control_settings(device);
    if (!s) return io_nothing_done;
    const auto count = io_bus::query_device24(device, op::query_number_of_instances);
    if (!count) {
        s->clear_parameter(count_cell);
        return io_not_supported;
    }
    s->set_parameter(count_cell, *count);
    if (*count == 0) return io_success;
    io_results_t r = io_success;
    for (uint8_t n = 0; n < *count && n <= BaseDALI2ControlDeviceSettings::max_instance; ++n) {
        const io_results_t one = read_instance_parameters(device, n, *s);
        if (one == io_device_missing) return io_device_missing;
        accumulate_io_result(r, one);
    }
    return r;
}

io_results_t write_all_instances(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const auto count = instance_count(settings);
    if (!count || *count == 0) return io_success;
    for (uint8_t n = 0; n < *count; ++n) {
        const io_results_t r = write_instance_parameters(device, n, settings);
        if (r != io_success) return r;
    }
    return io_success;
}

// ---- GenericDALI2_ControlDeviceIO ----

io_results_t GenericDALI2_ControlDeviceIO::write_application_control(CDALIDevice& device, BaseDALI2DeviceSettings& s)
{
    const auto flag = [&](unsigned c, uint8_t on, uint8_t off) {
        if (!s.has_parameters(c, 1)) return true;
        return io_bus::send_device24(device, s.get_parameter(c) == 255 ? on : off);
    };
    if (!flag(dali2_cell::application_controller, op::enable_application_controller,
              op::disable_application_controller))
        return io_command_failed;
    if (!flag(dali2_cell::power_cycle_notification, op::enable_power_cycle_notification,
              op::disable_power_cycle_notification))
        return io_command_failed;
    return io_success;
}

io_results_t GenericDALI2_ControlDeviceIO::read_instance_step(CDALIDevice& device, uint8_t n)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s || device.device_class != device_class::dali2_control_device) return io_wrong_settings;
    const auto count = instance_count(*s);
    if (!count) return io_not_supported;
    if (n >= *count) return io_not_applicable;
    if (!s->has_instance(n) || !s->has_instance_cells(n, instance_cell::type, 1)) {
        const auto type = io_bus::query_instance24(device, n, op::query_instance_type);
        if (!type) return io_not_supported;
        s->get_instance_parameters(n).cells[instance_cell::type] = *type;
    }
    return read_instance_parameters(device, n, *s);
}

io_results_t GenericDALI2_ControlDeviceIO::write_instance_step(CDALIDevice& device, uint8_t n)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings_backup;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s || device.device_class != device_class::dali2_control_device) return io_wrong_settings;
    return write_instance_parameters(device, n, *s);
}

std::vector<io_action> GenericDALI2_ControlDeviceIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> list = BaseDALI2_ControlDeviceIO::get_io_action_vector(kind, device);
    const uint32_t id = device.id;
    const bool instances = !instances_ruled_out(get_control_settings(device));
    if (kind == io_write || kind == io_write_alternative) {
        list.emplace_back("Writing Application Control", [id] {
            return call_with_dali2_control_device_write_settings(id, write_application_control);
        });
        if (instances) {
            for (uint8_t n = 0; n < 32; ++n)
                list.emplace_back(fmt::format("Writing Instance {} parameters", n),
                                  [id, n] { return call_with_control_instance(id, n, write_instance_step); });
        }
    } else if ((kind == io_read || kind == io_read_variant) && instances) {
        for (uint8_t n = 0; n < 32; ++n)
            list.emplace_back(fmt::format("Reading Instance {} parameters", n),
                              [id, n] { return call_with_control_instance(id, n, read_instance_step); });
    }
    return list;
}

io_results_t GenericDALI2_ControlDeviceIO::read_device(CDALIDevice& device)
{
    // The base's own result counts: a failed base read is not turned into a success.
    io_results_t r1 = BaseDALI2DeviceIO::read_device(device);
    if (r1 != io_not_supported) {
        if (BaseDALI2ControlDeviceSettings* s = get_control_settings(device); s && instances_reported(s))
            read_number_of_instances(device, *s);
    }
    const io_results_t r2 = read_all_instances(device);
    return combine_io_results({r1, r2});
}

io_results_t GenericDALI2_ControlDeviceIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t r1 = BaseDALI2DeviceIO::write_device(device, settings);
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    if (write_application_control(device, *s) != io_success) return io_command_failed;
    const io_results_t r2 = write_all_instances(device, *s);
    return combine_io_results({r1, r2});
}

bool GenericDALI2_ControlDeviceIO::needs_read(CDALIDevice& device)
{
    if (BaseDALI2DeviceIO::needs_read(device)) return true;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s) return true;
    if (!instances_reported(s)) return false;
    const auto count = instance_count(*s);
    if (!count || *count == 0) return true;
    for (uint8_t n = 0; n < *count; ++n) {
        if (!s->has_instance(n)) return true;
        if (!s->has_instance_cells(n, instance_cell::type, 1) || !s->has_instance_cells(n, instance_cell::enabled, 2))
            return true;
    }
    return false;
}
