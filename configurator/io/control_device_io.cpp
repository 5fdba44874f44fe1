// The control-device I/O bases.

#include "configurator/io/control_device_io.h"

#include <array>
#include <fmt/format.h>
#include <optional>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/instance_variables_access.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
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
// Not the plain opposite of instances_ruled_out: with null settings or no capabilities cell both
// return false. A cell of 0x02 is reported and 0x01 is ruled out. Callers that may still try on an
// unknown device test ruled_out, while callers that need proof test reported.
bool instances_reported(const BaseDALI2DeviceSettings* s)
{
    return s && s->has_parameters(caps_cell, 1) && (s->get_parameter(caps_cell) & 0x02);
}

// The type-specific variables of the instance types of IEC 62386-301..304:
// (query opcode, cell) to read, in this order, and (cell, set opcode) to write.
struct type_variables {
    uint8_t type;
    std::vector<std::pair<uint8_t, uint8_t>> reads;
    // The pair order is the reverse of reads: cell first, then set opcode. Both halves are
    // uint8_t, so a swapped pair compiles without complaint and would send a cell number as an
    // opcode.
    std::vector<std::pair<uint8_t, uint8_t>> writes;
};
const std::vector<type_variables>& variable_table()
{
    // Built on the first call and kept until the program ends, so the pointers that variables_of
    // returns into it stay valid.
    static const std::vector<type_variables> table = {
        {1, {{0x0A, 55}, {0x0B, 56}, {0x0C, 57}, {0x0D, 58}, {0x0E, 59}, {0x0F, 60}},
         {{55, 0x00}, {57, 0x01}, {59, 0x02}, {60, 0x03}}},
        {2, {{0x1E, 56}, {0x1D, 55}}, {{56, 0x10}, {55, 0x11}}},
        {3, {{0x2E, 56}, {0x2C, 55}, {0x2D, 57}}, {{56, 0x22}, {55, 0x23}, {57, 0x21}}},
        {4, {{0x3C, 57}, {0x3F, 58}, {0x3D, 55}, {0x3E, 56}}, {{56, 0x30}, {55, 0x32}, {57, 0x33}, {58, 0x31}}},
    };
    return table;
}
// Null for a type outside 1..4. Types 0, 6 and 31 are not in the table because their variables go
// through an instance adapter, so callers test for those separately.
const type_variables* variables_of(uint8_t type)
{
    for (const auto& t : variable_table())
        if (t.type == type) return &t;
    return nullptr;
}

io_results_t call_with_control_instance(uint32_t id, uint8_t instance, io_results_t (*body)(CDALIDevice&, uint8_t))
{
    // The device is looked up again when the step runs, because it may have left the networks
    // since the list was built. The shared pointer then keeps it alive until body returns.
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(id);
    if (!device) return io_device_missing;
    return body(*device, instance);
}

// DTR0 := value, then the instance configuration instruction.
bool instance_setting(CDALIDevice& device, uint8_t n, uint8_t opcode, uint8_t value)
{
    // The instruction takes its value from DTR0, so it must not go out when setting DTR0 failed:
    // the device would store whatever the register held before.
    return io_bus::set_dtr24(device, 0, value) && io_bus::send_instance24(device, n, opcode);
}

// The settings' cell 25 when present.
std::optional<uint8_t> instance_count(const BaseDALI2ControlDeviceSettings& s)
{
    // Nothing means the count is unknown, which is not the same as 0. write_instance_parameters
    // goes on without a count, while write_all_instances sends nothing.
    if (!s.has_parameters(count_cell, 1)) return std::nullopt;
    return s.get_parameter(count_cell);
}


// ---- types 6, 0 and 31: their variables through the instance adapters ----

// Type 6: the variables by query opcode 0x5A..0x5E; each is set with the
// opcode ten below its query.
constexpr std::array<std::pair<uint8_t, unsigned>, 5> type6_reads{
    {{0x5A, 58}, {0x5B, 57}, {0x5C, 55}, {0x5D, 56}, {0x5E, 59}}};
// The sensor writes cell 55 (0x52) again last, after the others it depends on.
constexpr std::array<std::pair<unsigned, uint8_t>, 6> type6_writes{
    {{59, 0x54}, {55, 0x52}, {56, 0x53}, {58, 0x50}, {57, 0x51}, {55, 0x52}}};
constexpr uint8_t query_property = 0x5F;
constexpr uint8_t set_alarm_a = 0x57;
constexpr uint8_t set_alarm_b = 0x58;

// The property offsets of the sensor's table, and those that never change
// once read (read again only when absent).
constexpr bool is_table_property(unsigned b) { return b <= 27 || b == 30 || (b >= 33 && b <= 43); }
// A subset of is_table_property: 13 of its 40 offsets. Once these are held, a repeated read
// queries the remaining 27, namely 0, 1, 3..26 and 33.
constexpr bool is_fixed_property(unsigned b) { return b == 2 || b == 27 || b == 30 || (b >= 34 && b <= 43); }

// Types 0 and 31: the scaling, each read only while absent.
constexpr std::array<std::pair<uint8_t, unsigned>, 3> scaling_reads{{{0x40, 59}, {0x41, 60}, {0x44, 63}}};
constexpr std::array<std::pair<uint8_t, unsigned>, 4> type0_reads{{{0x3D, 55}, {0x3E, 56}, {0x3C, 57}, {0x3F, 58}}};
constexpr unsigned offset_high = 61, offset_low = 62, offset_divisor = 64, variable_65 = 65, variable_66 = 66;

// The answered and failed flags of one instance read.
struct read_flags {
    bool answered = false;
    bool failed = false;
    // Passes the answer through, so a query can be wrapped in place. Both flags may end up set
    // over one read; the caller then reports io_partial.
    std::optional<uint8_t> note(std::optional<uint8_t> v)
    {
        (v ? answered : failed) = true;
        return v;
    }
};

// Cells 9..12 from the queries of event filter bytes 0-7 (and, for the
// 24-bit filter, 8-15 and 16-23); the bytes no query reads are 0.
void read_event_filter(CDALIDevice& device, uint8_t n, unsigned bytes, instance_parameters& image, read_flags& f)
{
    // The bytes are gathered here first and reach the image after the last query has answered. A
    // failure half way leaves the old filter whole instead of mixing old and new bytes.
    std::array<uint8_t, 4> value{};
    for (unsigned i = 0; i < bytes; ++i) {
        const auto v = f.note(io_bus::query_instance24(device, n, static_cast<uint8_t>(op::query_event_filter_0_7 + i)));
        if (!v) return;
        value[i] = *v;
    }
    // All four cells are filled even for a one-byte filter: an answer of 0x05 gives 05 00 00 00.
    // write_instance_parameters relies on this, since for types 1..4 it sends the filter only when
    // four cells are present.
    for (unsigned i = 0; i < 4; ++i) image.cells[instance_cell::event_filter + i] = value[i];
}

void read_into(CDALIDevice& device, uint8_t n, uint8_t opcode, unsigned cell, instance_variables_access& a,
               read_flags& f)
{
    // A query without an answer sets the failed flag and leaves the cell as it was, so an earlier
    // value survives.
    if (const auto v = f.note(io_bus::query_instance24(device, n, opcode))) a.set_value(cell, *v);
}

void read_scaling(CDALIDevice& device, uint8_t n, instance_variables_access& a, read_flags& f)
{
    // The first two entries are taken here and the third after the offset, so that a first read
    // sends the queries in opcode order, 0x40 to 0x45.
    for (const auto& [query, cell] : {scaling_reads[0], scaling_reads[1]})
        if (!a.has_value(cell)) read_into(device, n, query, cell, a, f);
    // One 16-bit offset: both halves or neither.
    if (!a.has_value(offset_high) || !a.has_value(offset_low)) {
        // If either half is absent both are asked again, so the stored halves come from the same
        // read. The low half is not queried once the high half has failed.
        const auto high = f.note(io_bus::query_instance24(device, n, 0x42));
        const auto low = high ? f.note(io_bus::query_instance24(device, n, 0x43)) : std::nullopt;
        if (high && low) {
            a.set_value(offset_high, *high);
            a.set_value(offset_low, *low);
        }
    }
    if (!a.has_value(scaling_reads[2].second)) read_into(device, n, scaling_reads[2].first, scaling_reads[2].second, a, f);
    if (!a.has_value(offset_divisor)) read_into(device, n, 0x45, offset_divisor, a, f);
}

void read_type6(CDALIDevice& device, uint8_t n, instance_parameters& image, instance_variables_access& a,
                read_flags& f)
{
    read_event_filter(device, n, 3, image, f);
    for (const auto& [query, cell] : type6_reads) read_into(device, n, query, cell, a, f);
    // The sensor advances DTR0 after each answer, so a run of offsets needs
    // DTR0 once; after a failure its value is not known.
    std::optional<uint8_t> dtr0;
    for (unsigned b = 0; b <= 43; ++b) {
        if (!is_table_property(b)) continue;
        const unsigned cell = instance_cell::properties + b;
        if (is_fixed_property(b) && a.has_value(cell)) continue;
        // An empty dtr0 differs from every offset, so the register is set at the start and after a
        // failure. It is also set after a gap: the answer for offset 27 leaves 28 here, 28 and 29
        // are not in the table, and offset 30 therefore needs a new value. A first read without
        // failures sets DTR0 three times, at 0, 30 and 33.
        if (dtr0 != b) {
            if (!io_bus::set_dtr24(device, 0, static_cast<uint8_t>(b))) {
                // A register that could not be set costs only this offset. The loop goes on with
                // the next one, and the failure shows in the result as io_partial if anything else
                // answered.
                f.failed = true;
                dtr0.reset();
                continue;
            }
        }
        if (const auto v = f.note(io_bus::query_instance24(device, n, query_property))) {
            a.set_value(cell, *v);
            // Follows the sensor's own step, so the next offset in a run matches and skips the
            // register frame. The highest value is 44, well within a byte.
            dtr0 = static_cast<uint8_t>(b + 1);
        } else {
            dtr0.reset();
        }
    }
}

void read_type31(CDALIDevice& device, uint8_t n, instance_parameters& image, instance_variables_access& a,
                 read_flags& f)
{
    read_event_filter(device, n, 1, image, f);
    read_into(device, n, 0x3D, 55, a, f);
    read_into(device, n, 0x3E, 56, a, f);
    read_scaling(device, n, a, f);
    if (!a.has_value(variable_65)) read_into(device, n, 0x46, variable_65, a, f);
}

void read_type0(CDALIDevice& device, uint8_t n, instance_parameters& image, instance_variables_access& a,
                read_flags& f)
{
    read_event_filter(device, n, 3, image, f);
    if (!a.has_value(variable_65)) read_into(device, n, 0x46, variable_65, a, f);
    // Cell 65 is the gate for the rest: without it neither the four variables nor the scaling are
    // queried. A value held from an earlier read opens the gate just as a fresh answer does.
    if (a.has_value(variable_65)) {
        for (const auto& [query, cell] : type0_reads) read_into(device, n, query, cell, a, f);
        read_scaling(device, n, a, f);
    }
    // No query is sent for cell 66; it is derived from the product type and the instance number.
    // On type 461, instances 0, 1 and 2 get 1, 2 and 0. A value already held is kept.
    if (!a.has_value(variable_66)) {
        // The two clock products number their first two instances 1 and 2.
        const bool clock = device.type == 461 || device.type == 474;
        a.set_value(variable_66, clock && n < 2 ? static_cast<uint8_t>(n + 1) : 0);
    }
}

// DTR2 := bits 16-23, DTR1:DTR0 := bits 0-15, SET EVENT FILTER.
bool write_event_filter24(CDALIDevice& device, uint8_t n, const instance_parameters& image)
{
    // An incomplete filter is not an error: nothing is sent and the device keeps its own. With all
    // three present, cells 01 02 03 go out as DTR2 = 03, DTR1 = 02 and DTR0 = 01. All three
    // registers must be loaded before the instruction.
    if (!image.has_values(instance_cell::event_filter, 3)) return true;
    const auto byte = [&](unsigned i) { return image.cells[instance_cell::event_filter + i].value(); };
    return io_bus::set_dtr24(device, 2, byte(2)) && io_bus::set_dtr1_dtr0_24(device, byte(1), byte(0)) &&
           io_bus::send_instance24(device, n, op::set_event_filter);
}

bool write_cells(CDALIDevice& device, uint8_t n, const instance_variables_access& a,
                 std::initializer_list<std::pair<unsigned, uint8_t>> cells)
{
    // Absent cells are skipped and the first failed instruction ends the run. What was sent before
    // it stays in the device, so the list order decides what a broken write leaves behind.
    for (const auto& [cell, opcode] : cells)
        if (a.has_value(cell) && !instance_setting(device, n, opcode, a.get_value(cell))) return false;
    return true;
}

// One alarm record: the low byte as DTR0, the high and middle bytes as
// DTR2:DTR1, then the record's instruction.
bool write_alarm_record(CDALIDevice& device, uint8_t n, const std::array<uint8_t, 4>& record, uint8_t opcode)
{
    // The register order differs from the record order. A record beginning 12 34 56 goes out as
    // DTR0 = 56, DTR2 = 12 and DTR1 = 34. The fourth byte is not sent; write_type6 reads it as the
    // mark of a disabled alarm.
    return io_bus::set_dtr24(device, 0, record[2]) && io_bus::set_dtr2_dtr1_24(device, record[0], record[1]) &&
           io_bus::send_instance24(device, n, opcode);
}

bool write_type6(CDALIDevice& device, uint8_t n, const instance_parameters& image, const instance_variables_access& a)
{
    if (!write_event_filter24(device, n, image)) return false;
    for (const auto& [cell, opcode] : type6_writes)
        if (a.has_value(cell) && !instance_setting(device, n, opcode, a.get_value(cell))) return false;
    for (unsigned alarm = 0; alarm < 4; ++alarm) {
        // Without a level A record the whole alarm is skipped, level B included, and the device
        // keeps what it has for that alarm.
        const auto level_a = a.alarm_record(alarm, false);
        if (!level_a) continue;
        if (!write_alarm_record(device, n, *level_a, set_alarm_a)) return false;
        // A disabled alarm (level A all ones) has no level B.
        if ((*level_a)[3] == 0) {
            if (const auto level_b = a.alarm_record(alarm, true);
                level_b && !write_alarm_record(device, n, *level_b, set_alarm_b))
                return false;
        }
    }
    return true;
}
}  // namespace

BaseDALI2ControlDeviceSettings* get_control_settings(CDALIDevice& device)
{
    // The pointer is borrowed from device.settings, and is null for settings of another class.
    // Code that waits on the bus while using it should hold the shared pointer too, as the
    // instance steps below do.
    return dynamic_cast<BaseDALI2ControlDeviceSettings*>(device.settings.get());
}

// Settings already of the class are returned untouched. Otherwise the object is replaced and only
// its DALI-2 part is carried over; settings that are not DALI-2 start from defaults. Raw pointers
// taken from the device before this call must not be used after it.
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
    // Without an answer the stored count stays as it was. read_all_instances differs here: it
    // clears the count.
    s.set_parameter(count_cell, *count);
    return io_success;
}

std::vector<io_action> BaseDALI2_ControlDeviceIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> list = BaseDALI2DeviceIO::get_io_action_vector(kind, device);
    // The step is listed when the capabilities are still unknown, because they may become known
    // only while the earlier steps run. Only a cell that denies instances leaves it out.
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
    // The count is asked only when the capabilities held after the base read report instances. Its
    // result does not change the return value.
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
    // Instance numbers run from 0 to max_instance inclusive, and the check comes before the number
    // is used to reach the settings.
    if (n > BaseDALI2ControlDeviceSettings::max_instance) return io_wrong_settings;
    // A reference into the settings, so each answer is stored at once. If the read breaks off
    // later, the cells read so far stay.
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
        // This calls the device directly because it must tell silence from failure. Error code -2
        // is taken as silence: the cell becomes 0 and the query counts as answered, which by
        // itself keeps the result from being io_device_missing. Other errors and results outside
        // 0..255 leave the cell alone and count as failed.
        try {
            const int r = device.send_frame_with_retries(dali24_bit_frame(0xFB, n, opcode, false, true), 3);
            if (r < 0 || r > 255) {
                failed = true;
                return;
            }
            image.cells[cell] = static_cast<uint8_t>(r);
        } catch (const DALIOperationAborted&) {
            // Passed on so that an abort ends the whole read. Without this handler the catch-all
            // below would count it as one failed query and the remaining queries would still go
            // out.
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
    // The type is asked once and then kept, as it decides which variables are read below.
    // read_instance_step relies on this when it fills the cell itself beforehand.
    if (!image.cells[instance_cell::type].has_value()) into(op::query_instance_type, instance_cell::type);
    into_or_zero(op::query_instance_enabled, instance_cell::enabled);
    into(op::query_primary_instance_group, instance_cell::primary_group);
    into(op::query_instance_group_1, instance_cell::group_1);
    into(op::query_instance_group_2, instance_cell::group_2);
    into(op::query_event_scheme, instance_cell::event_scheme);
    into(op::query_event_priority, instance_cell::event_priority);
    into(op::query_resolution, instance_cell::resolution);
    // The error is queried only when status bit 0 is set: status 0x03 asks for it, 0x02 does not.
    // In the second case the error cell keeps what it held.
    if (const auto status = into(op::query_instance_status, instance_cell::status); status && (*status & 0x01))
        into_or_zero(op::query_instance_error, instance_cell::error);

    if (image.cells[instance_cell::type].has_value()) {
        const uint8_t type = image.cells[instance_cell::type].value();
        read_flags f;
        if (const type_variables* t = variables_of(type)) {
            read_event_filter(device, n, 1, image, f);
            for (const auto& [query, cell] : t->reads) into(query, cell);
        } else if (type == 6 || type == 0 || type == 31) {
            // Variables no adapter accepts are left alone.
            if (const auto a = make_instance_variables_access(settings, n)) {
                if (type == 6)
                    read_type6(device, n, image, *a, f);
                else if (type == 31)
                    read_type31(device, n, image, *a, f);
                else
                    read_type0(device, n, image, *a, f);
            }
        }
        // The type-specific helpers keep flags of their own; they are merged here so that one
        // missing variable turns the result into io_partial.
        answered = answered || f.answered;
        failed = failed || f.failed;
    }
    if (!answered) return io_device_missing;
    return failed ? io_partial : io_success;
}

io_results_t write_instance_parameters(CDALIDevice& device, uint8_t n, BaseDALI2ControlDeviceSettings& settings)
{
    // Numbers start at 0, so with a count of 4 instance 4 is already outside. An unknown count
    // does not stop the write; the check for a held instance below still applies.
    if (const auto count = instance_count(settings); count && n >= *count) return io_not_applicable;
    // An instance that was neither read nor set has nothing to send: the
    // device keeps what it holds, and the step does not count as a failure.
    if (!settings.has_instance(n)) return io_not_applicable;
    const instance_parameters& image = settings.get_instance_parameters(n);
    const auto cell = [&](unsigned c) -> std::optional<uint8_t> {
        if (!image.cells[c].has_value()) return std::nullopt;
        return image.cells[c].value();
    };
    if (const auto enabled = cell(instance_cell::enabled)) {
        // Only 255 enables. Any other value present disables the instance, including the 0 that
        // read_instance_parameters stores for silence. An absent cell sends nothing.
        if (!io_bus::send_instance24(device, n, *enabled == 255 ? op::enable_instance : op::disable_instance))
            return io_command_failed;
    }
    for (const auto& [c, opcode] : {std::pair{instance_cell::primary_group, op::set_primary_instance_group},
                                    std::pair{instance_cell::group_1, op::set_instance_group_1},
                                    std::pair{instance_cell::group_2, op::set_instance_group_2},
                                    std::pair{instance_cell::event_scheme, op::set_event_scheme},
                                    std::pair{instance_cell::event_priority, op::set_event_priority}}) {
        // Each instruction goes out on its own and the first failure returns, so a failed write
        // can leave the device with new groups and the old event scheme or priority.
        if (const auto v = cell(c); v && !instance_setting(device, n, opcode, *v)) return io_command_failed;
    }
    const auto type = cell(instance_cell::type);
    // Without a type the common settings are all that can be sent, since the opcodes of the
    // variables depend on it. That counts as success.
    if (!type) return io_success;
    if (*type == 6 || *type == 0 || *type == 31) {
        const auto a = make_instance_variables_access(settings, n);
        if (!a) return io_command_failed;
        bool ok = false;
        // Writing covers less than reading. Type 31 sends cells 56 and 55 but neither its event
        // filter nor its scaling, and type 0 sends the filter and cells 55..58. The scaling cells
        // are read from the device and not written back.
        if (*type == 6)
            ok = write_type6(device, n, image, *a);
        else if (*type == 31)
            ok = write_cells(device, n, *a, {{56, 0x30}, {55, 0x32}});
        else
            ok = write_event_filter24(device, n, image) &&
                 write_cells(device, n, *a, {{56, 0x30}, {55, 0x32}, {57, 0x33}, {58, 0x31}});
        return ok ? io_success : io_command_failed;
    }
    const type_variables* t = variables_of(*type);
    if (!t) return io_success;
    // All four filter cells must be present, though only the first is sent: the filter of types
    // 1..4 is one byte and fits in DTR0.
    if (image.has_values(instance_cell::event_filter, 4) &&
        !instance_setting(device, n, op::set_event_filter, image.cells[instance_cell::event_filter].value()))
        return io_command_failed;
    // Table order is send order. For type 3 with cells 55 = 5, 56 = 20 and 57 = 255, opcode 0x22
    // goes out with 20, then 0x23 with 5, and cell 57 is skipped.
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
        // A stale count must not outlive a failed query. With the cell cleared,
        // write_all_instances sends nothing, and needs_read asks for another read as long as the
        // capabilities report instances.
        s->clear_parameter(count_cell);
        return io_not_supported;
    }
    s->set_parameter(count_cell, *count);
    if (*count == 0) return io_success;
    io_results_t r = io_success;
    // The count comes from the device and may be any byte, so the second condition keeps the loop
    // within the instances the settings can hold.
    for (uint8_t n = 0; n < *count && n <= BaseDALI2ControlDeviceSettings::max_instance; ++n) {
        const io_results_t one = read_instance_parameters(device, n, *s);
        // An instance without any answer ends the read at once instead of spending the queries of
        // all the others on a device that is gone. Instances read before it stay in the settings.
        if (one == io_device_missing) return io_device_missing;
        accumulate_io_result(r, one);
    }
    return r;
}

io_results_t write_all_instances(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const auto count = instance_count(settings);
    // With no known count there is nothing to go through, and that is success rather than failure:
    // a device whose instances were not read can still have its other settings written.
    if (!count || *count == 0) return io_success;
    for (uint8_t n = 0; n < *count; ++n) {
        const io_results_t r = write_instance_parameters(device, n, settings);
        // An instance that was neither read nor set is passed over, so a gap does not stop the
        // ones after it. Any other result but success does.
        if (r == io_not_applicable) continue;
        if (r != io_success) return r;
    }
    return io_success;
}

io_results_t BaseDALI2_ControlDeviceIO::read_instances(CDALIDevice& device) { return read_all_instances(device); }

io_results_t BaseDALI2_ControlDeviceIO::write_instances(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    return s ? write_all_instances(device, *s) : io_wrong_settings;
}

io_results_t BaseDALI2_ControlDeviceIO::write_instance(CDALIDevice& device, uint8_t instance,
                                                       BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    const auto count = instance_count(*s);
    // Stricter than write_instance_parameters, which accepts an unknown count: a single instance
    // is written only when the count proves that it exists.
    if (!count || instance >= *count) return io_not_applicable;
    return write_instance_parameters(device, instance, *s);
}

// ---- GenericDALI2_ControlDeviceIO ----

io_results_t GenericDALI2_ControlDeviceIO::write_application_control(CDALIDevice& device, BaseDALI2DeviceSettings& s)
{
    // An absent cell counts as done, so only values that were read or set reach the device. 255
    // sends the enabling opcode and any other value the disabling one.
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
    // Holds the settings for the whole step. The bus calls take time, and if device.settings were
    // replaced meanwhile, s would otherwise point at a freed object.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s || device.device_class != device_class::dali2_control_device) return io_wrong_settings;
    const auto count = instance_count(*s);
    // The count has to be in the settings before this step runs; the step does not ask for it. In
    // an io_read list the step "Reading number of instances" comes earlier and provides it.
    if (!count) return io_not_supported;
    if (n >= *count) return io_not_applicable;
    if (!s->has_instance(n) || !s->has_instance_cells(n, instance_cell::type, 1)) {
        // One query finds out whether the instance answers, before the full series is sent. The
        // type is stored, so read_instance_parameters does not ask for it again.
        const auto type = io_bus::query_instance24(device, n, op::query_instance_type);
        if (!type) return io_not_supported;
        s->get_instance_parameters(n).cells[instance_cell::type] = *type;
    }
    return read_instance_parameters(device, n, *s);
}

io_results_t GenericDALI2_ControlDeviceIO::write_instance_step(CDALIDevice& device, uint8_t n)
{
    // Writing takes its values from settings_backup, the edit copy, whereas read_instance_step
    // stores into settings. The shared pointer keeps the copy alive during the bus calls.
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
            // All 32 steps are listed whatever the count. A step for an instance beyond a known
            // count, or for one that the settings do not hold, returns io_not_applicable without
            // sending anything.
            for (uint8_t n = 0; n < 32; ++n)
                list.emplace_back(fmt::format("Writing Instance {} parameters", n),
                                  [id, n] { return call_with_control_instance(id, n, write_instance_step); });
        }
    } else if ((kind == io_read || kind == io_read_variant) && instances) {
        // The count may still be unknown while the list is built, so the number is checked when
        // each step runs. With a count of 4, steps 4..31 end there without bus traffic.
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
    // Runs whatever the base read gave, and queries the count itself, so the instances do not
    // depend on the read above. Both results go into the one returned.
    const io_results_t r2 = read_all_instances(device);
    return combine_io_results({r1, r2});
}

io_results_t GenericDALI2_ControlDeviceIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t r1 = BaseDALI2DeviceIO::write_device(device, settings);
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    // A failure here ends the write before any instance is touched. The result of the base write,
    // by contrast, does not stop anything and is only combined at the end.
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
    // Unknown capabilities also end here with false: only a device that reports instances can be
    // called incomplete for lack of them.
    if (!instances_reported(s)) return false;
    const auto count = instance_count(*s);
    // A count of 0 contradicts the reported capability, so it is treated like a missing count and
    // asks for a new read.
    if (!count || *count == 0) return true;
    for (uint8_t n = 0; n < *count; ++n) {
        if (!s->has_instance(n)) return true;
        // Completeness is judged by the type cell and two cells from the enabled cell on. Missing
        // groups beyond these, filters or type-specific variables do not ask for another read.
        if (!s->has_instance_cells(n, instance_cell::type, 1) || !s->has_instance_cells(n, instance_cell::enabled, 2))
            return true;
    }
    return false;
}
