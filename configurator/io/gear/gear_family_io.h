#pragma once
// What every control-gear family's I/O is made of, written once so that a
// family holds only its own tables and its exceptions:
//
// - query rows: one device-type query whose answer lands in one cell of the
//   family's parameter image (optionally only while the cell is unknown);
// - store rows: one cell sent as DTR0 with a device-type configuration
//   command (always twice, as IEC 62386 wants);
// - bank fields: ranges of a memory bank the family reads, and the cells it
//   writes, through the one bank transaction layer (unlock, the present
//   cells, relock on every way out);
// - step rows: a step text and a body (device, family settings) -> result,
//   bound to the device id by the framework's trampolines.
//
// Writes send every value that the write settings hold, whatever the
// device's settings (what was last read or written) say: the device may
// have been reset or changed by another tool since. A value the device
// took is copied into the device's settings, so that they keep saying what
// the device holds; a value it did not take leaves them as they were.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/memory_bank.h"
#include "configurator/settings/class0_gear_settings.h"

namespace gear_family {

// ---- one frame to the gear's own address ----

// Each frame below goes out up to `attempts` times while the bus gives a
// negative result for it (a repeatable frame only, as the send path
// decides). The families' walks use the default; a caller whose frames
// must go out once passes single_attempt.
inline constexpr unsigned default_attempts = 3;
inline constexpr unsigned single_attempt = 1;

// A device-type (0: none) query; the answer, or nothing when none came.
// Without answer_required a missing answer is a plain "no value"; with it
// the failed attempts end in DCException as the send path throws it.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode, uint8_t device_type = 0,
                             std::optional<uint8_t> dtr0 = std::nullopt, bool answer_required = false,
                             unsigned attempts = default_attempts);
// A command (device type 0: a standard command) with DTR0 preset when given;
// twice marks a configuration command. True when it went out.
bool command(CDALIDevice& device, uint8_t opcode, uint8_t device_type, std::optional<uint8_t> dtr0, bool twice,
             unsigned attempts = default_attempts);
// A special command (address byte 0xA1..0xCB) with its value.
bool special_command(CDALIDevice& device, uint8_t address_byte, uint8_t value, unsigned attempts = default_attempts);
// Makes the gear keep its present parameters as the values a reset brings
// back: cell 1 of the family's command bank takes 1 while the bank is open,
// and the bank is closed again after the gear had `wait` to store them.
bool store_parameters_command(CDALIDevice& device, uint8_t bank, std::chrono::milliseconds wait);
// A DTR1 / DTR2 special command.
bool set_dtr1(CDALIDevice& device, uint8_t value, unsigned attempts = default_attempts);
bool set_dtr2(CDALIDevice& device, uint8_t value);

// ---- parameter images of the device-type parts ----

// The cells of one part image as the walks see them.
struct cell_image {
    std::function<std::optional<uint8_t>(size_t)> get;
    std::function<void(size_t, uint8_t)> set;
};
template <class Container>
cell_image image_of(Container& c)
{
    return {[&c](size_t i) -> std::optional<uint8_t> {
                const auto v = c.get(i);
                return v ? std::optional<uint8_t>(v.value()) : std::nullopt;
            },
            [&c](size_t i, uint8_t v) { c.set(i, v); }};
}

struct query_row {
    uint8_t opcode;
    uint8_t cell;
    bool only_while_unknown = false;  // a constant of the gear, asked once
};

// Runs the rows in order: an answer is stored (io_success), silence leaves
// the cell (io_not_supported); the results fold into r (start io_not_applicable).
// image(create) gives the part's image, made at the first answer.
io_results_t read_rows(CDALIDevice& device, uint8_t device_type, std::span<const query_row> rows,
                       const std::function<std::optional<cell_image>(bool create)>& image);

struct store_row {
    uint8_t cell;
    uint8_t opcode;
};

// Sends each row whose cell the write settings hold; false at the first send
// that did not go out (the rows before it stay written, held keeps the
// cells of the rest). held may be empty.
bool write_rows(CDALIDevice& device, uint8_t device_type, std::span<const store_row> rows, const cell_image& wanted,
                const std::optional<cell_image>& held);

// The value of a cell that must go out: the one wanted holds.
std::optional<uint8_t> wanted_value(const cell_image& wanted, size_t cell);

// ---- memory-bank fields ----

struct bank_field {
    uint8_t bank;
    uint8_t first;
    uint8_t count;
    // Whether the family reads / writes the field on this device (a device
    // feature, a model); empty: always.
    std::function<bool(const CDALIDevice&)> applies;
};

// Reads the fields that apply into image (one bank); cells that answered
// are merged into target, others keep their values. io_not_supported when
// the read failed or nothing answered.
io_results_t read_bank_fields(CDALIDevice& device, std::span<const bank_field> fields, base_memory_bank& target);

// Writes the cells of the fields that apply and that edited holds; held
// takes each cell the device confirmed. The bank is unlocked first and
// relocked on every way out. io_not_applicable when edited holds none of
// them, io_command_failed when a cell was not confirmed.
io_results_t write_bank_fields(CDALIDevice& device, std::span<const bank_field> fields, base_memory_bank& held,
                               const base_memory_bank& edited);

// ---- steps ----

template <class Settings>
struct step_row {
    const char* text;
    io_results_t (*body)(CDALIDevice&, Settings&);
    bool (*applies)(const CDALIDevice&) = nullptr;  // empty: always
};

// The io_actions of the rows that apply to the device, each bound to the
// device id; writes run on the device's working settings.
template <class Settings>
std::vector<io_action> bind_steps(const CDALIDevice& device, std::span<const step_row<Settings>> rows,
                                  bool working_settings)
{
    std::vector<io_action> out;
    for (const step_row<Settings>& row : rows) {
        if (row.applies && !row.applies(device)) continue;
        out.push_back(make_device_step<Settings>(row.text, device.id, io_step_function<Settings>(row.body),
                                                 working_settings));
    }
    return out;
}

// A DALI-2 gear family: the framework's DALI-2 list (presence, device
// information, groups, levels) for each kind, then the standard steps it
// binds, then its own rows. A family is this class with its tables.
template <class Settings>
class dali2_gear_family_io : public BaseDALI2DeviceIO {
public:
    using rows = std::span<const step_row<Settings>>;
    using common_rows = std::span<const step_row<BaseDeviceSettings>>;
    dali2_gear_family_io(common_rows common_read, rows own_read, common_rows common_write, rows own_write)
        : common_read_(common_read), own_read_(own_read), common_write_(common_write), own_write_(own_write)
    {
    }

    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override
    {
        std::vector<io_action> list = BaseDALI2DeviceIO::get_io_action_vector(kind, device);
        const bool read = kind == io_read || kind == io_read_variant;
        const bool write = kind == io_write || kind == io_write_alternative;
        if (!read && !write) return list;
        for (io_action& a : bind_steps<BaseDeviceSettings>(device, read ? common_read_ : common_write_, write))
            list.push_back(std::move(a));
        for (io_action& a : bind_steps<Settings>(device, read ? own_read_ : own_write_, write))
            list.push_back(std::move(a));
        return list;
    }

    // A page's Write: the standard write steps and the family's own rows on
    // the settings given, the first failure ending it (the framework's
    // DALI-2 write alone would leave the family's cells unsent).
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        if (common_write_.empty() && own_write_.empty()) return BaseDALI2DeviceIO::write_device(device, settings);
        std::vector<io_results_t> results;
        for (const step_row<BaseDeviceSettings>& row : common_write_) {
            if (row.applies && !row.applies(device)) continue;
            const io_results_t r = row.body(device, settings);
            if (is_io_failure(r)) return r;
            results.push_back(r);
        }
        if (!own_write_.empty()) {
            auto* own = dynamic_cast<Settings*>(&settings);
            if (!own) return io_wrong_settings;
            for (const step_row<Settings>& row : own_write_) {
                if (row.applies && !row.applies(device)) continue;
                const io_results_t r = row.body(device, *own);
                if (is_io_failure(r)) return r;
                results.push_back(r);
            }
        }
        // Nothing the settings hold needed sending: the write is done.
        const io_results_t r = combine_io_results_of(results);
        return r == io_nothing_done || r == io_not_applicable ? io_success : r;
    }

private:
    common_rows common_read_;
    rows own_read_;
    common_rows common_write_;
    rows own_write_;
};

// Runs a bound list the way the legacy read and write do (the first failure
// ends it); the fold of the results.
io_results_t run_steps(const std::vector<io_action>& steps);

// The device's settings as the family's class: what the device holds when
// it is one already, else a new object made from the class-0 gear settings
// it holds (or empty), which becomes the device's settings and starts its
// edit settings again.
template <class Settings>
Settings* family_settings_of(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (auto* s = dynamic_cast<Settings*>(keep.get())) return s;
    std::shared_ptr<Settings> made;
    if (const auto* old = dynamic_cast<const BaseClass0_DeviceSettings*>(keep.get()))
        made = std::make_shared<Settings>(*old);
    else
        made = std::make_shared<Settings>();
    device.settings = made;
    reset_edit_settings(device);
    return made.get();
}


}  // namespace gear_family
