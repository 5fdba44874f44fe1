// The control-gear I/O base.

#include "configurator/io/gear_io.h"

#include <fmt/format.h>

#include "common/text/text.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/dali2_device_settings.h"

// Reads and writes the common variables of control gear over the bus, as a list of named steps or
// in one legacy pass, and tells whether a read is needed. Values pass between bus and settings
// through the object from make_gear_settings_access, and parts it does not serve are skipped.
// Version and device types must be read before the parameters: the version picks the bank 0 range,
// and the types decide whether scenes and some levels are read here or left to the colour part.
// The hooks in this shared service object carry the DT7 and DT8 parts.
gear_extension_io& gear_extension_io_service()
{
    // A function-local static is built on the first call, so a library that fills the hooks during
    // its own static initialisation already finds a constructed object.
    static gear_extension_io service;
    return service;
}

namespace {

namespace cmd {
constexpr uint8_t set_max_level = 42;
constexpr uint8_t set_min_level = 43;
constexpr uint8_t set_system_failure_level = 44;
constexpr uint8_t set_power_on_level = 45;
constexpr uint8_t set_fade_time = 46;
constexpr uint8_t set_fade_rate = 47;
// The scene number is added to the opcode: 64 to 79 set scenes 0 to 15, and 80 to 95 remove them.
constexpr uint8_t set_scene = 64;
constexpr uint8_t remove_from_scene = 80;
constexpr uint8_t query_control_gear_present = 145;
constexpr uint8_t query_version_number = 151;
constexpr uint8_t query_physical_minimum = 154;
constexpr uint8_t query_operating_mode = 158;
constexpr uint8_t query_max_level = 161;
constexpr uint8_t query_min_level = 162;
constexpr uint8_t query_power_on_level = 163;
constexpr uint8_t query_system_failure_level = 164;
constexpr uint8_t query_fade_time_rate = 165;
constexpr uint8_t query_groups_0_7 = 192;
constexpr uint8_t query_groups_8_15 = 193;
// With the scene number added this runs from 176 to 191, ending right below the group queries at
// 192.
constexpr uint8_t query_scene_level = 176;
}  // namespace cmd

constexpr uint8_t own = 0xFB;

// A query that must answer: the answer byte, or DCException from the send
// path after three attempts.
uint8_t query_or_throw(CDALIDevice& device, uint8_t opcode)
{
    // The last frame argument is true for queries and false for commands. A result outside 0 to
    // 255 is no answer byte and travels as the exception's code, which read_device puts into its
    // message.
    const int r = device.send_frame_with_retries(dali16_bit_frame(own, opcode, true), 3);
    if (r < 0 || r > 255) throw DCException(r);
    return static_cast<uint8_t>(r);
}

// The value goes into the frame's dtr field and not into the opcode, because these commands take
// their operand from the data transfer register.
dali16_bit_frame command_with_value(uint8_t opcode, uint8_t value)
{
    dali16_bit_frame f(own, opcode, false);
    f.dtr = value;
    return f;
}

// Without a device type list the answer is false. Gear whose types are unknown is therefore read
// as plain gear: its scenes and power-on level are read here, and no DT7 or DT8 part is tried.
bool supports_dt(const CDALIDevice& device, unsigned dt)
{
    return device.has_device_type_list() && device.supports_device_type(dt);
}

// Stores the identification of bank 0 in the device.
void take_bank0_identity(CDALIDevice& device, const base_memory_bank& bank0, bool dali2)
{
    // A field is taken only when its whole cell range is present in the image. A gap leaves the
    // device's earlier value and valid flag as they were.
    if (bank0.has_values(9, 2)) {
        device.firmware = static_cast<int32_t>(bank0.get_value16({0, 9, 2}, 0));
        device.set_valid(device_valid::firmware);
    }
    // The identification number has eight bytes in DALI-2 gear, cells 11 to 18, and four in older
    // gear, cells 11 to 14. The long one is split: 0x0000000100000002 gives ident_high 1 and
    // ident_low 2.
    if (dali2 && bank0.has_values(11, 8)) {
        const uint64_t ident = bank0.get_value64({0, 11, 8}, 0);
        device.ident_high = static_cast<uint32_t>(ident >> 32);
        device.ident_low = static_cast<uint32_t>(ident);
        device.set_valid(device_valid::ident);
    } else if (!dali2 && bank0.has_values(11, 4)) {
        device.ident_high = 0;
        device.ident_low = bank0.get_value32({0, 11, 4}, 0);
        device.set_valid(device_valid::ident);
    }
    if (bank0.has_values(3, 6)) {
        // Both forms cover cells 3 to 8. For DALI-2 two values are joined: 0x0012 shifted up by 32
        // bits and 0x3456789A give 0x00123456789A. The widening to uint64_t has to come before the
        // shift, as shifting a 32-bit int by 32 is undefined.
        const uint64_t gtin = dali2 ? uint64_t{bank0.get_value16({0, 3, 2}, 0)} << 32 | bank0.get_value32({0, 5, 4}, 0)
                                    : bank0.get_value64({0, 3, 6}, 0);
        device.gtin = static_cast<int64_t>(gtin);
        device.set_valid(device_valid::gtin);
    }
}

// Callers pass 7 or 8 only; another number would end up at the DT7 hook.
io_results_t read_dt_part(CDALIDevice& device, gear_settings_access& access, uint8_t dt)
{
    if (!access.get_device_type_settings(dt, true)) return io_not_applicable;
    const auto& service = gear_extension_io_service();
    const auto& read = dt == 8 ? service.read_dt8 : service.read_dt7;
    // Calling an empty std::function throws std::bad_function_call, so an unfilled hook is turned
    // into a result first.
    return read ? read(device) : io_not_supported;
}

// The scenes of gear without a colour part; r folds one success per answer.
// false when a query went unanswered (the scenes read so far stay).
bool read_scenes(CDALIDevice& device, gear_settings_access& access, io_results_t& r)
{
    // A silent query leaves this loop by the exception from query_or_throw, so the callers catch
    // it and set the result themselves. If scene 5 stays silent, the levels of scenes 0 to 4 are
    // already in the settings.
    for (uint8_t n = 0; n < 16; ++n) {
        const uint8_t level = query_or_throw(device, static_cast<uint8_t>(cmd::query_scene_level + n));
        access.set_scene_level(n, level);
        accumulate_io_result(r, io_success);
    }
    return true;
}

// The scenes as SET SCENE with the level, or REMOVE FROM SCENE for 255 (never
// SET SCENE 255); false at the first command that did not go out.
bool write_scenes(gear_settings_access& access, const std::function<bool(uint8_t, std::optional<uint8_t>)>& send)
{
    for (uint8_t n = 0; n < 16; ++n) {
        // A scene without a known level is skipped, so the gear keeps what it has. For scene 3,
        // level 200 becomes opcode 67 with the value 200, and level 255 becomes opcode 83 with no
        // value.
        if (!access.has_scene_level(n)) continue;
        const uint8_t level = access.get_scene_level(n);
        const bool ok = level == 255 ? send(static_cast<uint8_t>(cmd::remove_from_scene + n), std::nullopt)
                                     : send(static_cast<uint8_t>(cmd::set_scene + n), level);
        if (!ok) return false;
    }
    return true;
}

// An empty optional means the settings do not hold the value. The write paths then send nothing
// for it, so the gear is not given a made-up default.
std::optional<uint8_t> known(const gear_settings_access& access, unsigned id)
{
    if (!access.has_parameter(id)) return std::nullopt;
    return access.get_parameter(id);
}

}  // namespace

// The mask clears the two lowest bits: 7 becomes 4 and fails, 8 to 11 become 8 and pass. The valid
// flag is not looked at here, so the version has to be read beforehand.
bool is_dali2_gear_version(const CDALIDevice& device) { return (device.version_number & 0xFC) >= 8; }

bool send_without_answer(CDALIDevice& device, const base_dali_frame& frame)
{
    try {
        return io_bus::delivered(device.send_frame_with_retries(frame, 3));
    } catch (const DALIOperationAborted&) {
        // This handler has to stand before the catch-all, which would otherwise report the user's
        // abort as an undelivered frame.
        throw;
    } catch (...) {
        return false;
    }
}

bool write_min_max_levels(CDALIDevice& device, std::optional<uint8_t> min_level, std::optional<uint8_t> max_level,
                          const std::function<bool(uint8_t, uint8_t)>& send)
{
    // With only one level given these defaults stand: the gear is not queried and the level goes
    // out once.
    bool max_first = false, max_after = true;
    if (min_level && max_level) {
        // A MIN above the gear's present MAX would be clamped to it.
        const auto current_max = io_bus::query_gear(device, cmd::query_max_level);
        // With a present MAX of 200, new levels MIN 220 and MAX 240 go out as MAX, then MIN, with
        // no second MAX. New levels MIN 100 and MAX 150 go out as MIN, then MAX, because an old
        // MIN above 150 would hold MAX up.
        max_first = !current_max || *min_level > *current_max;
        // Without the present MAX: MAX, MIN, MAX, which no clamping can spoil.
        max_after = !current_max || !max_first;
    }
    // If the present MAX is unknown, the first MAX may itself be clamped. Gear at MIN 200 and MAX
    // 210 with the target 50 and 100 first stops at MAX 200, then takes MIN 50, and the second MAX
    // brings it to 100. A failed send ends the sequence, and levels already sent are not taken
    // back.
    if (max_first && !send(cmd::set_max_level, *max_level)) return false;
    if (min_level && !send(cmd::set_min_level, *min_level)) return false;
    if (max_after && max_level && !send(cmd::set_max_level, *max_level)) return false;
    return true;
}

// ---- read steps ----

io_results_t BaseDALI_GearIO::check_gear_present(CDALIDevice& device, BaseDeviceSettings&)
{
    try {
        // The value of the answer is dropped, as the mere fact that one came shows the gear is
        // there. Silence arrives as an exception and becomes io_device_missing.
        query_or_throw(device, cmd::query_control_gear_present);
        return io_success;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return io_device_missing;
    }
}

io_results_t BaseDALI_GearIO::read_dali_version(CDALIDevice& device, BaseDeviceSettings&)
{
    // A version already known is not asked for again. Number and flag are set together below,
    // since is_dali2_gear_version uses the number and needs_read the flag.
    if (device.is_valid(device_valid::version_number)) return io_not_applicable;
    const auto version = io_bus::query_gear(device, cmd::query_version_number);
    if (!version) return io_not_supported;
    device.version_number = *version;
    device.set_valid(device_valid::version_number);
    return io_success;
}

io_results_t BaseDALI_GearIO::read_bank0_identification(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    const bool dali2 = is_dali2_gear_version(device);
    memory_bank_edit<> edit([&](bool create) { return access->get_bank0(create); });
    base_memory_bank* image = edit.get_edit_bank(true);
    if (!image) return io_not_applicable;
    // The ranges are bank, first cell and count: cells 2 to 26 for DALI-2 gear, 0 to 14 for older
    // gear. Both cover what take_bank0_identity looks for in that version, so shortening one would
    // lose an identification field.
    const bank_cell_range range = dali2 ? bank_cell_range{0, 2, 25} : bank_cell_range{0, 0, 15};
    // One missing cell in the range is enough for a new read. With a complete image the identity
    // fields in the device are left as they are.
    if (image->has_values(range.first, range.count)) return io_not_applicable;
    // A device without a short address is not read at all: the answers of
    // every device on the bus would mix.
    const auto address = bank_read_address_byte(device);
    if (!address) return io_not_supported;
    const bool control = device.device_class == device_class::dali2_control_device;
    const bank_read_status status = dali2 ? read_memory_bank_ranges(device, *image, *address, range, control)
                                          : read_memory_bank_ranges_clipped(device, *image, *address, range, control);
    // A bank that stayed silent throughout told nothing.
    bool any = false;
    for (unsigned c = range.first; c < range.first + range.count; ++c) any = any || (*image)[c].has_value();
    if (status.ok == 0 || !any) return io_not_supported;
    take_bank0_identity(device, *image, dali2);
    return io_success;
}

// The list stored here steers read_gear_parameters through supports_dt. Without an answer an
// earlier list stays in place.
io_results_t BaseDALI_GearIO::read_supported_device_types(CDALIDevice& device, BaseDeviceSettings&)
{
    const auto types = io_bus::read_device_types(device);
    if (!types) return io_not_supported;
    device.set_device_type_list(*types);
    return io_success;
}

io_results_t BaseDALI_GearIO::read_operating_mode(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    if (!is_dali2_gear_version(device) || !access->serves_operating_mode()) return io_not_applicable;
    const auto mode = io_bus::query_gear(device, cmd::query_operating_mode);
    if (!mode) {
        // Silence drops a mode read earlier, so the settings do not go on holding one the gear no
        // longer confirms.
        access->clear_operating_mode();
        return io_not_supported;
    }
    access->set_operating_mode(*mode);
    return io_success;
}

io_results_t BaseDALI_GearIO::read_gear_groups(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    if (!access->serves_groups()) return io_wrong_settings;
    try {
        const bus_retries_guard retries(device, 3);
        const uint8_t low = query_or_throw(device, cmd::query_groups_0_7);
        const uint8_t high = query_or_throw(device, cmd::query_groups_8_15);
        // The settings change only after both bytes have come, so a silent second query leaves the
        // old groups whole. Low 0x05 and high 0x80 give 0x8005, which is groups 0, 2 and 15.
        access->set_groups(static_cast<uint16_t>(low | high << 8));
        return io_success;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (...) {
        return io_not_supported;
    }
}

io_results_t BaseDALI_GearIO::read_gear_parameters(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    // This start value gives way to the first success, and it is what remains when the settings
    // serve none of the parts.
    io_results_t r = io_not_applicable;
    const bool dt8 = supports_dt(device, 8);
    if (!dt8 && access->serves_scenes()) {
        const bus_retries_guard retries(device, 3);
        try {
            read_scenes(device, *access, r);
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (...) {
            // This replaces the successes counted for earlier scenes. A parameter answered
            // afterwards lifts the result to io_partial, which is what the fold makes of a success
            // after not supported.
            r = io_not_supported;
        }
    }
    if (access->serves_parameters()) {
        const bus_retries_guard retries(device, 3);
        try {
            // The value is stored before the success is counted, and a throw skips both, so r
            // covers only values that reached the settings.
            const auto take = [&](uint8_t query, const std::function<void(uint8_t)>& setter) {
                setter(query_or_throw(device, query));
                accumulate_io_result(r, io_success);
            };
            // id is copied because it is a parameter of set and is gone by the time the returned
            // lambda runs. The other captures live in the enclosing function and may stay
            // references.
            const auto set = [&](unsigned id) { return [&, id](uint8_t v) { access->set_parameter(id, v); }; };
            take(cmd::query_physical_minimum, set(gear_parameter::physical_minimum));
            take(cmd::query_min_level, set(gear_parameter::min_level));
            take(cmd::query_max_level, set(gear_parameter::max_level));
            // One answer carries both values: 0x47 gives fade rate 7 from the low half and fade
            // time 4 from the high half.
            take(cmd::query_fade_time_rate, [&](uint8_t v) {
                access->set_parameter(gear_parameter::fade_rate, v & 0x0F);
                access->set_parameter(gear_parameter::fade_time, v >> 4);
            });
            // For DT8 gear these two levels, like the scenes, are not read here; its own part
            // follows below.
            if (!dt8) {
                take(cmd::query_power_on_level, set(gear_parameter::power_on_level));
                take(cmd::query_system_failure_level, set(gear_parameter::system_failure_level));
            }
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (...) {
            // The values read so far stay; the result as it stood.
        }
    }
    // The device must list the type and the settings must serve it. The hook runs outside the try
    // blocks above, so whatever it throws reaches the caller.
    if (dt8 && access->serves_device_type(8)) accumulate_io_result(r, read_dt_part(device, *access, 8));
    if (supports_dt(device, 7) && access->serves_device_type(7))
        accumulate_io_result(r, read_dt_part(device, *access, 7));
    return r;
}

// ---- write steps ----

io_results_t BaseDALI_GearIO::write_gear_groups(CDALIDevice& device, BaseDeviceSettings& settings)
{
    // Settings without known groups and a failed transfer both end as io_command_failed. The order
    // of the conditions keeps get_groups from being called when no groups are known.
    const auto access = make_gear_settings_access(settings);
    if (access->serves_groups() && access->has_groups() &&
        io_bus::write_device_groups(device, access->get_groups(), true))
        return io_success;
    return io_command_failed;
}

io_results_t BaseDALI_GearIO::write_gear_parameters(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    // Writing goes by the settings, where reading goes by the device's type list: the colour part
    // is written when the settings have one.
    const bool dt8 = access->serves_device_type(8) && access->get_device_type_settings(8, false);
    const auto send = [&](uint8_t opcode, uint8_t value) {
        return send_without_answer(device, command_with_value(opcode, value));
    };
    io_results_t r = io_success;
    if (access->serves_parameters()) {
        if (!write_min_max_levels(device, known(*access, gear_parameter::min_level),
                                  known(*access, gear_parameter::max_level), send))
            return io_command_failed;
        if (const auto rate = known(*access, gear_parameter::fade_rate)) {
            // Rate 0 becomes 1 and rate 20 becomes 15, because fade rates run from 1 to 15. A fade
            // time of 0 is valid, so the time below gets only the upper limit.
            const uint8_t v = *rate == 0 ? 1 : std::min<uint8_t>(*rate, 15);
            if (!send(cmd::set_fade_rate, v)) return io_command_failed;
        }
        if (const auto time = known(*access, gear_parameter::fade_time)) {
            if (!send(cmd::set_fade_time, std::min<uint8_t>(*time, 15))) return io_command_failed;
        }
        if (!dt8) {
            if (const auto v = known(*access, gear_parameter::power_on_level); v && !send(cmd::set_power_on_level, *v))
                return io_command_failed;
            if (const auto v = known(*access, gear_parameter::system_failure_level);
                v && !send(cmd::set_system_failure_level, *v))
                return io_command_failed;
        }
    }
    if (dt8) {
        const auto& write = gear_extension_io_service().write_dt8_specific;
        const io_results_t part = write ? write(device, settings) : io_not_supported;
        if (part == io_command_failed) return io_command_failed;
        // An unfilled hook turns the success into io_partial: the common values went out, the
        // colour part did not. A failed command has already ended the step above, before DT7 is
        // tried.
        accumulate_io_result(r, part == io_not_applicable ? io_success : part);
    } else if (access->serves_scenes()) {
        // The optional is handed on as it is, so a scene removal goes out with no DTR value.
        const auto scene = [&](uint8_t opcode, std::optional<uint8_t> value) {
            dali16_bit_frame f(own, opcode, false);
            f.dtr = value;
            return send_without_answer(device, f);
        };
        if (!write_scenes(*access, scene)) return io_command_failed;
    }
    if (access->serves_device_type(7) && access->get_device_type_settings(7, false)) {
        const auto& write = gear_extension_io_service().write_dt7;
        const io_results_t part = write ? write(device, settings) : io_not_supported;
        if (part == io_command_failed) return io_command_failed;
        accumulate_io_result(r, part == io_not_applicable ? io_success : part);
    }
    return r;
}

// ---- lists ----

std::vector<io_action> BaseDALI_GearIO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    // The steps are built with the id in place of the device reference.
    const uint32_t id = device.id;
    std::vector<io_action> list;
    const auto read = [&](const char* name, io_results_t (*step)(CDALIDevice&, BaseDeviceSettings&)) {
        list.push_back(make_device_step<BaseDeviceSettings>(name, id, step, false));
    };
    const auto write = [&](const char* name, io_results_t (*step)(CDALIDevice&, BaseDeviceSettings&)) {
        list.push_back(make_device_step<BaseDeviceSettings>(name, id, step, true));
    };
    switch (kind) {
    case io_read:
    case io_read_variant:
        // The order matters. The version comes before bank 0 and the operating mode, which depend
        // on it, and the device types come before the parameters.
        read("Checking device", check_gear_present);
        read("Reading DALI Version", read_dali_version);
        read("Reading General DALI Banks", read_bank0_identification);
        read("Reading supported device types", read_supported_device_types);
        read("Reading operating mode", read_operating_mode);
        read("Reading DALI groups", read_gear_groups);
        read("Reading DALI parameters", read_gear_parameters);
        break;
    case io_write:
    case io_write_alternative:
        write("Checking device", check_gear_present);
        // The flag is looked at while the list is built. Groups changed later do not add this step
        // to a list that already exists.
        if (device.groups_changed) write("writing DALI groups", write_gear_groups);
        write("Writing DALI parameters", write_gear_parameters);
        break;
    default: break;
    }
    return list;
}

io_results_t BaseDALI_GearIO::read_gear_groups_into_settings(CDALIDevice& device)
{
    if (!device.settings) return io_wrong_settings;
    // The local shared_ptr keeps the settings alive during the bus traffic, even if
    // device.settings is replaced meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    return read_gear_groups(device, *keep);
}

// ---- legacy read and write ----

io_results_t BaseDALI_GearIO::read_device(CDALIDevice& device)
{
    if (!device.settings) return io_wrong_settings;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    BaseDeviceSettings& settings = *keep;
    const auto access = make_gear_settings_access(settings);
    // Parts that are not served keep this value, which does not change the combined result once
    // another part has one.
    io_results_t groups = io_not_applicable, scenes = io_not_applicable, parameters = io_not_applicable;
    io_results_t dt8_result = io_not_applicable, dt7_result = io_not_applicable;

    // The results of the version and device type reads do not enter the combined result. Their
    // effect is on the later parts, so they run first.
    if (!device.is_valid(device_valid::version_number)) read_dali_version(device, settings);
    const io_results_t banks = read_bank0_identification(device, settings);
    read_supported_device_types(device, settings);
    if (access->serves_operating_mode()) {
        if (const auto mode = io_bus::query_gear(device, cmd::query_operating_mode))
            access->set_operating_mode(*mode);
        else
            access->clear_operating_mode();
    }

    // Each part catches what its sends throw, except a user abort, and leaves
    // one message for the user.
    const auto part = [&](io_results_t& result, const char* what, const std::function<void()>& body) {
        const bus_retries_guard retries(device, 3);
        try {
            body();
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const DCException& e) {
            add_error_text(utf8_to_wstring(fmt::format("DALI Error {} reading device {}!", e.get_code(), what)));
            // This overwrites successes counted before the throw: a parameter part that breaks off
            // after three values reports io_not_supported, though those values stay stored. The
            // read step keeps its count in that case.
            result = io_not_supported;
        } catch (...) {
            add_error_text(utf8_to_wstring(fmt::format("Unknown Error reading device {}!", what)));
            result = io_not_supported;
        }
    };
    if (access->serves_groups()) {
        part(groups, "groups", [&] {
            const uint8_t low = query_or_throw(device, cmd::query_groups_0_7);
            const uint8_t high = query_or_throw(device, cmd::query_groups_8_15);
            access->set_groups(static_cast<uint16_t>(low | high << 8));
            groups = io_success;
        });
    }
    const bool dt8 = supports_dt(device, 8);
    if (!dt8 && access->serves_scenes()) part(scenes, "scenes", [&] { read_scenes(device, *access, scenes); });
    if (access->serves_parameters()) {
        part(parameters, "parameters", [&] {
            const auto take = [&](uint8_t query, unsigned id) {
                access->set_parameter(id, query_or_throw(device, query));
                accumulate_io_result(parameters, io_success);
            };
            take(cmd::query_physical_minimum, gear_parameter::physical_minimum);
            take(cmd::query_min_level, gear_parameter::min_level);
            take(cmd::query_max_level, gear_parameter::max_level);
            // The fade byte is split by hand because take stores one answer under one id.
            const uint8_t fade = query_or_throw(device, cmd::query_fade_time_rate);
            access->set_parameter(gear_parameter::fade_time, fade >> 4);
            access->set_parameter(gear_parameter::fade_rate, fade & 0x0F);
            accumulate_io_result(parameters, io_success);
            if (!dt8) {
                take(cmd::query_power_on_level, gear_parameter::power_on_level);
                take(cmd::query_system_failure_level, gear_parameter::system_failure_level);
            }
        });
    }
    if (dt8 && access->serves_device_type(8)) dt8_result = read_dt_part(device, *access, 8);
    if (supports_dt(device, 7) && access->serves_device_type(7)) dt7_result = read_dt_part(device, *access, 7);
    // Groups read well beside silent scenes, for example, combine to io_partial.
    return combine_io_results({groups, banks, scenes, parameters, dt8_result, dt7_result});
}

io_results_t BaseDALI_GearIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const auto access = make_gear_settings_access(settings);
    const auto send = [&](uint8_t opcode, uint8_t value) { return io_bus::set_device_parameter(device, opcode, value); };
    // A full write sends the membership as well, even when no page changed it.
    if ((device.groups_changed || device.full_write_pending) && access->serves_groups() && access->has_groups()) {
        if (!io_bus::write_device_groups(device, access->get_groups(), true)) return io_command_failed;
    }
    const bool dt8 = access->serves_device_type(8) && access->get_device_type_settings(8, false);
    if (access->serves_parameters()) {
        if (!write_min_max_levels(device, known(*access, gear_parameter::min_level),
                                  known(*access, gear_parameter::max_level), send))
            return io_command_failed;
        const auto time = known(*access, gear_parameter::fade_time);
        const auto rate = known(*access, gear_parameter::fade_rate);
        // Here the fade values go out only as a pair and as stored. If one of them is unknown,
        // neither is sent.
        if (time && rate && (!send(cmd::set_fade_time, *time) || !send(cmd::set_fade_rate, *rate)))
            return io_command_failed;
        if (!dt8) {
            if (const auto v = known(*access, gear_parameter::power_on_level); v && !send(cmd::set_power_on_level, *v))
                return io_command_failed;
            if (const auto v = known(*access, gear_parameter::system_failure_level);
                v && !send(cmd::set_system_failure_level, *v))
                return io_command_failed;
        }
    }
    io_results_t r = io_success;
    if (dt8) {
        const auto& write = gear_extension_io_service().write_dt8_specific;
        const io_results_t part = write ? write(device, settings) : io_not_supported;
        if (part == io_command_failed) return io_command_failed;
        // Only an unsupported part lowers the result; one that is not applicable leaves it at
        // success.
        if (part == io_not_supported) r = io_partial;
    } else if (access->serves_scenes()) {
        // REMOVE FROM SCENE goes with the value 0.
        const auto scene = [&](uint8_t opcode, std::optional<uint8_t> value) { return send(opcode, value.value_or(0)); };
        if (!write_scenes(*access, scene)) return io_command_failed;
    }
    if (access->serves_device_type(7) && access->get_device_type_settings(7, false)) {
        const auto& write = gear_extension_io_service().write_dt7;
        const io_results_t part = write ? write(device, settings) : io_not_supported;
        if (part == io_command_failed) return io_command_failed;
        if (part == io_not_supported) r = io_partial;
    }
    return r;
}

bool BaseDALI_GearIO::needs_read(CDALIDevice& device)
{
    // The answer comes from stored state. The check for settings has to precede the access object,
    // which is built from them.
    if (!device.is_valid(device_valid::version_number)) return true;
    if (!device.has_device_type_list()) return true;
    if (!device.settings) return true;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto access = make_gear_settings_access(*keep);
    if (is_dali2_gear_version(device) && access->serves_operating_mode() && !access->has_operating_mode())
        return true;
    if (access->serves_groups() && !access->has_groups()) return true;
    // One missing level among the scenes asks for a read, whereas a single known parameter is
    // enough to pass the next check.
    if (access->serves_scenes() && !access->has_all_scene_levels()) return true;
    if (access->serves_parameters() && !access->has_any_parameter()) return true;
    const auto& dt8_needs_read = gear_extension_io_service().dt8_needs_read;
    // The hook is asked only when the common parts lack nothing, and an unfilled hook counts as no
    // need to read.
    return dt8_needs_read ? dt8_needs_read(device) : false;
}
