// Reading and setting the clocks of the DALI-2 time switches.

#include "configurator/io/control/clock_io.h"

#include <array>
#include <cmath>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_device.h"
#include "platform/logging/logger.h"

namespace {

// Reads and sets the clocks of two time-switch families and builds their step lists. The device
// type picks a row of this table, which tells the steps the banks to use and the extra cells and
// checks that apply. A clock read works on a copy of the bank image and stores the gap between
// host and device time in the settings as four parameter bytes. Setting the clock writes the date,
// triggers the take-over, waits, and judges the result by reading back through the same read step.
// The steps return a result code, and the settings they fill are shared between them.
const std::array<clock_family, 2> clock_families{{
    {461, "DALI2_PSRTC_DeviceSettings", 4, 5, 145, true, false},
    {474, "DALI2_RTCSeq_DeviceSettings", 7, 8, -1, false, true},
}};

bool is_family_settings(const clock_family& f, const BaseDeviceSettings& s)
{
    // Everything but 461 is held against the second type, so a further row in the table needs its
    // own case here.
    return f.product == 461 ? dynamic_cast<const DALI2_PSRTC_DeviceSettings*>(&s) != nullptr
                            : dynamic_cast<const DALI2_RTCSeq_DeviceSettings*>(&s) != nullptr;
}

std::vector<bank_cell_address> cells_of_range(uint8_t bank, uint8_t first, uint8_t last)
{
    std::vector<bank_cell_address> cells;
    // The counter is wider than a byte so that a last cell of 255 still ends the loop. Both ends
    // are included.
    for (unsigned c = first; c <= last; ++c) cells.push_back({bank, static_cast<uint8_t>(c)});
    return cells;
}

int64_t system_ticks()
{
    using namespace std::chrono;
    // Counts steps of 100 ns since the Unix epoch, so one second is 10,000,000 of them.
    return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch()).count();
}

constexpr int64_t ticks_per_second = 10'000'000;

bool clock_cells_present(const base_memory_bank& b) { return b.has_values(clock_date_first, 6); }

calendar_fields fields_of(const base_memory_bank& b)
{
    // An empty cell counts as 0, which would pass for a real value; callers check
    // clock_cells_present first. The year is one byte above 2000, so 24 means 2024 and 255 means
    // 2255.
    auto v = [&](unsigned c) { return static_cast<int>(b[c].value_or(0)); };
    return {2000 + v(15), v(16), v(17), v(18), v(19), v(20)};
}

}  // namespace

std::chrono::milliseconds& clock_take_over_pause()
{
    // Handed out by reference, so a caller can change the wait for every later clock setting in
    // the process.
    static std::chrono::milliseconds pause{500};
    return pause;
}

std::function<int64_t()>& clock_now_ticks()
{
    // The time source can be replaced through the reference. A replacement has to return 100 ns
    // steps since the Unix epoch as well, because the deviation is taken against device seconds
    // scaled by ticks_per_second.
    static std::function<int64_t()> now = system_ticks;
    return now;
}

const clock_family* find_clock_family(const CDALIDevice& device)
{
    for (const clock_family& f : clock_families)
        if (device.type == f.product) return &f;
    return nullptr;
}

void store_clock_deviation(BaseDALI2ControlDeviceSettings& settings, int32_t deviation)
{
    // The cast to unsigned makes the shifts well defined for negative values. Lowest byte first, 5
    // is stored as 05 00 00 00 and -2 as FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(deviation);
    for (unsigned i = 0; i < 4; ++i)
        settings.set_parameter(clock_deviation_parameter + i, static_cast<uint8_t>(v >> (8 * i)));
}

int32_t stored_clock_deviation(const BaseDALI2ControlDeviceSettings& settings)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned cell = clock_deviation_parameter + i;
        // A missing byte reads as 0, so a deviation that was never stored or was cleared comes
        // back as 0 and cannot be told from a clock that runs exactly.
        const uint8_t byte = settings.has_parameters(cell, 1) ? settings.get_parameter(cell) : 0;
        v |= uint32_t{byte} << (8 * i);
    }
    return static_cast<int32_t>(v);
}

io_results_t read_clock_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const clock_family* family = find_clock_family(device);
    if (!family || device.device_class != device_class::dali2_control_device) return io_wrong_settings;
    // Checked before the freeze, as the address byte of such a device would be the broadcast one.
    if (device.short_address >= 64) return io_not_supported;
    const uint8_t bank = family->datetime_bank;
    // Work on a copy: the settings take what was read when the step ends,
    // and nothing of a read cut short by an abort.
    DALI2MemoryBank image = settings.get_memory_bank(bank);
    const auto commit = [&] { settings.get_memory_bank(bank) = image; };

    // Freeze the clock block; the reference time is the middle of that write.
    const int64_t t0 = clock_now_ticks()();
    const bank_cell_value freeze[] = {{bank, clock_command_cell, 0}};
    // A failed freeze is only logged and the read goes on; the reference time is taken from the
    // two stamps either way.
    if (!write_dali24_memory_cells(device, get_dali_address_byte(device), freeze))
        logging::log(3, "clock block of device {} not frozen before reading", device.short_address);
    const int64_t t1 = clock_now_ticks()();
    // With 0.4 s between the two stamps the reference lies 0.2 s after the first, so the error is
    // at most half the duration of the write.
    const int64_t reference = t0 + (t1 - t0) / 2;

    bank_cell_reader reader{unknown_dtr_position, &image};
    // A family with a negative feature number has its valid cell read every time; otherwise the
    // device must support the feature for the cell to be asked.
    if (family->time_valid_feature < 0 || device_supports_feature(&device, family->time_valid_feature)) {
        const bank_cell_address valid[] = {{bank, clock_valid_cell}};
        if (!reader.read_cells(device, std::begin(valid), std::end(valid))) return io_not_supported;
        if (image[clock_valid_cell].value_or(0) == 0) {
            // A clock that says it has no valid time is a successful read without a time: the
            // block is emptied so that no older date stays on show.
            for (unsigned c = clock_block_first; c <= clock_block_last; ++c) image[c].reset();
            commit();
            return io_success;
        }
    }
    const std::vector<bank_cell_address> block = cells_of_range(bank, clock_block_first, clock_block_last);
    if (!reader.read_cells(device, block.data(), block.data() + block.size())) {
        settings.clear_parameter_cells_4(clock_deviation_parameter);
        return io_not_supported;
    }
    // The cells are kept even when they do not form a date, so the settings show what the device
    // holds; only the deviation depends on the conversion.
    commit();
    const std::optional<int64_t> device_seconds =
        clock_cells_present(image) ? unix_seconds_from_fields(fields_of(image)) : std::nullopt;
    if (!device_seconds) {
        // A deviation from an earlier read would be taken for this clock's.
        settings.clear_parameter_cells_4(clock_deviation_parameter);
        return io_success;
    }
    // Positive when the device is behind the host. A reference of 1,000,000,005.4 s against device
    // seconds of 1,000,000,000 gives 5; the integer division drops the fraction towards zero, so
    // -5.4 s gives -5.
    const int64_t deviation = (reference - *device_seconds * ticks_per_second) / ticks_per_second;
    store_clock_deviation(settings, static_cast<int32_t>(deviation));
    return io_success;
}

bool read_device_clock(CDALIDevice& device, clock_value& time, int32_t& deviation)
{
    const clock_family* family = find_clock_family(device);
    if (!family) return false;
    // Scratch settings keep the device's own settings out of this read. They start without clock
    // cells, so a clock without a valid time fails the check for present cells below. Both outputs
    // stay untouched when the result is false.
    BaseDALI2ControlDeviceSettings scratch;
    if (read_clock_step(device, scratch) != io_success) return false;
    const base_memory_bank& image = scratch.get_memory_bank(family->datetime_bank);
    if (!clock_cells_present(image)) return false;
    const calendar_fields f = fields_of(image);
    time = make_clock_value(f);
    deviation = stored_clock_deviation(scratch);
    return true;
}

bool set_device_clock(CDALIDevice& device, const clock_value& time, int32_t& deviation)
{
    const clock_family* family = find_clock_family(device);
    auto* settings = dynamic_cast<BaseDALI2ControlDeviceSettings*>(device.settings.get());
    if (!family || !settings || device.device_class != device_class::dali2_control_device) return false;
    if (time.status != 0) return false;
    const std::optional<calendar_fields> f = ole_date_to_fields(time.date);
    // The year cell is one byte counted from 2000, which sets both limits; outside them the
    // subtraction below would not fit the cell.
    if (!f || f->year < 2000 || f->year > 2255) return false;
    const uint8_t bank = family->datetime_bank;

    const uint8_t date_cells[6] = {static_cast<uint8_t>(f->year - 2000), static_cast<uint8_t>(f->month),
                                   static_cast<uint8_t>(f->day),         static_cast<uint8_t>(f->hour),
                                   static_cast<uint8_t>(f->minute),      static_cast<uint8_t>(f->second)};
    // The cells set are the settings' date in every case.
    {
        DALI2MemoryBank& image = settings->get_memory_bank(bank);
        for (unsigned i = 0; i < 6; ++i) image[clock_date_first + i] = date_cells[i];
    }
    if (device.short_address >= 64) return false;
    const uint8_t address = get_dali_address_byte(device);
    try {
        std::vector<bank_cell_value> take_over;
        // The date and the command go out under a single unlock of the bank. For 5 March 2024,
        // 14:30:10 the six values are 24, 3, 5, 14, 30 and 10. The writer sorts by cell number, so
        // the order of these pushes does not decide the order sent.
        for (unsigned i = 0; i < 6; ++i) take_over.push_back({bank, static_cast<uint8_t>(clock_date_first + i), date_cells[i]});
        take_over.push_back({bank, clock_command_cell, 1});
        // Each run unlocks and relocks the bank itself, so the pause below
        // never finds it open, whatever ends the set.
        if (!write_dali24_memory_cells(device, address, take_over)) return false;
        std::this_thread::sleep_for(clock_take_over_pause());
        const bank_cell_value end_take_over[] = {{bank, clock_command_cell, 0}};
        if (!write_dali24_memory_cells(device, address, end_take_over)) return false;

        clock_value read_back;
        if (!read_device_clock(device, read_back, deviation)) return false;
        // Dates count in days, hence the factor 86400. The difference is rounded to whole seconds
        // to absorb the rounding of the floating-point day count: 4.4 s becomes 4 and passes, 4.6
        // s becomes 5 and fails. The deviation has been handed out by then, even if the result is
        // false.
        const double seconds = (read_back.date - time.date) * 86400.0;
        const double whole = std::trunc(seconds + (seconds < 0 ? -0.5 : 0.5));
        return std::fabs(whole) < 5.0;
    } catch (const DALIOperationAborted&) {
        // Caught ahead of the general handler so that a user abort reaches the caller and is not
        // turned into a plain failure.
        throw;
    } catch (const std::exception& e) {
        logging::error("setting the clock of device {}: {}", device.short_address, e.what());
        return false;
    }
}

io_results_t read_clock_settings_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const clock_family* family = find_clock_family(device);
    if (!family || !is_family_settings(*family, settings)) return io_wrong_settings;
    const uint8_t bank = family->datetime_bank;
    DALI2MemoryBank& image = settings.get_memory_bank(bank);
    std::vector<bank_cell_address> cells;
    // Cells 7 and 8, and 24 to 29 where the family has them, are fetched only until the image
    // holds them. Cells 22 and 23 are the ones the write step sends, so they are read every time.
    // A first read thus asks for up to ten cells, a repeated one for two.
    if (!image.has_values(7, 2)) cells.insert(cells.end(), {{bank, 7}, {bank, 8}});
    if (family->information_24_29 && !image.has_values(24, 6))
        for (uint8_t c = 24; c <= 29; ++c) cells.push_back({bank, c});
    cells.insert(cells.end(), {{bank, 22}, {bank, 23}});
    return read_device_bank_cell_list(device, image, cells) ? io_success : io_not_supported;
}

io_results_t read_astro_clock_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const clock_family* family = find_clock_family(device);
    if (!family || !is_family_settings(*family, settings)) return io_wrong_settings;
    // Looks only at the settings and sends nothing; a family without cells 106 and 107 must have
    // its date bank in the settings by the time this step runs.
    if (!family->common_106_107 && !settings.has_memory_bank(family->datetime_bank)) return io_not_supported;
    const uint8_t bank = family->common_bank;
    DALI2MemoryBank& image = settings.get_memory_bank(bank);
    bank_cell_reader reader{unknown_dtr_position, &image};
    const auto coordinate = [&](uint8_t first) {
        // Four cells that all hold 0xFF count as no coordinate, just like cells that are missing.
        return image.has_values(first, 4) && image.get_u32({bank, first, 4}, 0) != 0xFFFFFFFFu;
    };
    // The coordinates are read as far as the device has them; their reads
    // decide nothing on their own.
    reader.read_range(device, {bank, 12, 4});
    // The second coordinate is asked for only after a usable first one, and the checksum only
    // after both. One reader serves the whole step, so cells 12 to 23 can follow on without
    // locating each part again.
    if (coordinate(12)) reader.read_range(device, {bank, 16, 4});
    if (coordinate(12) && coordinate(16)) {
        if (!reader.read_range(device, {bank, 20, 2})) return io_not_supported;
        logging::info("astrotable checksum read:{:04x}", image.get_u16_le({bank, 20, 2}, 0));
    }
    if (!reader.read_range(device, {bank, 22, 2})) return io_not_supported;
    logging::info("system state read:{:04x}", image.get_u16_le({bank, 22, 2}, 0));
    if (family->common_106_107 && !reader.read_range(device, {bank, 106, 2})) return io_not_supported;
    return io_success;
}

io_results_t write_clock_settings_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings)
{
    const clock_family* family = find_clock_family(device);
    if (!family || !is_family_settings(*family, settings)) return io_wrong_settings;
    const uint8_t bank = family->datetime_bank;
    const bank_cell_address cells[] = {{bank, 22}, {bank, 23}};
    // Cells without a value are left out, and if neither holds one the step succeeds without
    // sending. A device without a short address is refused by the writer and ends as a failed
    // command.
    return write_bank_cells_dali24(device, settings.get_memory_bank(bank), get_dali_address_byte(device), cells)
               ? io_success
               : io_command_failed;
}

std::vector<io_action> DALI2_PSRTC_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    // The base's steps come first and the clock's own are appended, so the order of the pushes is
    // the order in the list.
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    using S = BaseDALI2ControlDeviceSettings;
    const uint32_t id = device.id;
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<S>("Reading settings", id, read_clock_settings_step));
        steps.push_back(control_read_step<S>("Reading astro clock", id, read_astro_clock_step));
        // The page's full-read request as it stood when the list was built.
        const bool full_read = option_flag;
        steps.push_back(control_read_step<S>("Reading schedules", id, [full_read](CDALIDevice& d, S& s) {
            return read_clock_schedules_step(d, s, full_read);
        }));
        steps.push_back(control_read_step<S>("Reading RTC", id, [](CDALIDevice& d, S& s) {
            const clock_family* f = find_clock_family(d);
            // The family check sits here and not in read_clock_step, because read_device_clock
            // calls that step with plain scratch settings that would not pass it.
            return f && is_family_settings(*f, s) ? read_clock_step(d, s) : io_wrong_settings;
        }));
    } else if (kind == io_write || kind == io_write_alternative) {
        steps.push_back(control_write_step<S>("Writing settings", id, write_clock_settings_step));
        steps.push_back(control_write_step<S>("Writing timer jobs", id, write_clock_timer_jobs_step));
        steps.push_back(control_write_step<S>("Writing astro data", id, write_clock_astro_data_step));
    }
    return steps;
}
