/*
 * Reads, writes and sets a DALI clock gear with its job scheduler. DALI_RTC_IO builds the step
 * lists; a step finds the device by its id when it runs and, apart from the identification read,
 * works on the device's settings for a read or the page settings for a write. The work bank is
 * read first, since it holds the number of the common bank that the last read step needs. Writes
 * go through write_rtc_cells, which reads the cells back except for the clock set. read_clock and
 * set_clock use scratch images and leave the device's settings alone.
 */
#include "configurator/io/control/rtc_gear_io.h"

#include <chrono>
#include <cmath>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "platform/logging/logger.h"

namespace {

using namespace rtc_gear;
using Rtc = DALIRTC_DeviceSettings_2;
using rtc_step = io_results_t (*)(CDALIDevice&, Rtc&);

constexpr uint8_t query_control_gear_present = 145;

// A read that got no answer says nothing yet: the device may lack that bank
// or that query, or it may not answer at all. Only the latter ends the run,
// so that a clock that is gone is never read as a success.
io_results_t unless_silent(CDALIDevice& device, io_results_t r)
{
    if (r != io_not_supported || device.short_address >= 64) return r;
    if (io_bus::query_gear(device, query_control_gear_present)) return r;
    logging::error("the clock gear {} does not answer", device.short_address);
    return io_device_missing;
}

// The binder of these steps: the device by its id, the settings (or the
// page settings) of the clock's class; no frame without a short address.
io_results_t run_rtc_step(uint32_t id, rtc_step step, bool page)
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(id);
    if (!device) return io_device_missing;
    // The shared pointer keeps the settings object alive for the whole step, even if the device
    // gets another one while frames are on the bus.
    const std::shared_ptr<BaseDeviceSettings> held = page ? device->settings_backup : device->settings;
    auto* s = dynamic_cast<Rtc*>(held.get());
    if (!s) return io_wrong_settings;
    if (device->short_address >= 64) return io_not_supported;
    const io_results_t r = step(*device, *s);
    return page ? r : unless_silent(*device, r);
}

io_action rtc_action(const char* name, uint32_t id, rtc_step step, bool page)
{
    // The lambda holds the id and not the device, so a device removed before the step runs gives
    // io_device_missing instead of a dangling reference.
    return io_action(name, [id, step, page] { return run_rtc_step(id, step, page); });
}

bool feature(CDALIDevice& device, int f) { return device_supports_feature(&device, f); }

void merge_present(const base_memory_bank& from, base_memory_bank& into)
{
    for (size_t c = 0; c < from.cells.size(); ++c)
        if (from.cells[c].has_value()) into.cells[c] = from.cells[c];
}

bool read_range(CDALIDevice& device, base_memory_bank& image, unsigned first, unsigned count)
{
    if (count == 0) return true;
    // Clamped to the end of the bank. The start must not lie beyond the last cell by more than
    // one, or the unsigned difference wraps; the loops over the jobs therefore check their start
    // before they call.
    count = std::min<unsigned>(count, last_memory_bank_cell + 1u - first);
    return read_device_memory_bank_ranges(device, image,
                                          {image.bank_number(), static_cast<uint8_t>(first), static_cast<uint8_t>(count)});
}

std::vector<bank_cell_address> cell_run(uint8_t bank, unsigned first, unsigned count)
{
    std::vector<bank_cell_address> cells;
    for (unsigned c = first; c < first + count && c <= last_memory_bank_cell; ++c)
        cells.push_back({bank, static_cast<uint8_t>(c)});
    return cells;
}

int64_t pc_seconds_utc()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

calendar_fields clock_fields(const Rtc& s)
{
    const unsigned c = Rtc::clock_cell;
    // The cells run from second to year and the fields from year to second, so the order is turned
    // round. The year cell counts from 2000, so 24 stands for 2024.
    return {2000 + s.get_parameter(c + 5), s.get_parameter(c + 4), s.get_parameter(c + 3),
            s.get_parameter(c + 2),        s.get_parameter(c + 1), s.get_parameter(c)};
}

// Days on a linear scale: before 1899-12-30 an OLE date counts its
// fraction away from the day.
double linear_days(double ole)
{
    if (ole >= 0) return ole;
    // Example: -1.25 is 06:00 on 1899-12-29. The whole part is -1, the fraction 0.25, and the
    // result -0.75 lies a quarter of a day after -1, so that differences of two dates come out
    // right.
    const double whole = std::trunc(ole);
    return whole + std::fabs(ole - whole);
}

// This DALI-1 gear answers no WRITE MEMORY LOCATION, so no written cell can
// be checked by its answer: the cells are written unlocked and relocked,
// then read back, and any cell the device does not hold (or a device that
// answers nothing) fails the write. The clock set checks by its own read of
// the clock instead.
bool write_rtc_cells(CDALIDevice& device, base_memory_bank& image, const std::vector<bank_cell_address>& cells,
                     bool read_back = true)
{
    if (device.device_class != device_class::control_gear || device.short_address >= 64) return false;
    std::vector<bank_location> fields;
    for (const bank_cell_address& c : cells) {
        if (c.bank != image.bank_number()) return false;
        fields.push_back({c.bank, c.offset, 1});
    }
    if (fields.empty()) return true;
    bank_transaction transaction(device);
    bank_write_options options;
    options.verify = false;
    const io_results_t r = transaction.write_cells(image, fields, options);
    if (r != io_success && r != io_not_applicable) return false;
    if (!read_back) return true;
    std::vector<bank_cell_address> sent;
    for (const bank_cell_address& c : cells)
        if (image[c.offset].has_value()) sent.push_back(c);
    if (sent.empty()) return true;
    // A fresh image, so a cell that gave no answer stays empty and differs from the value sent.
    // Cells without a value in the source image have nothing to compare with and were left out
    // above.
    DALI2MemoryBank held(image.bank_number());
    if (!read_device_bank_cell_list(device, held, sent)) return false;
    for (const bank_cell_address& c : sent)
        if (held[c.offset] != image[c.offset]) {
            logging::error("clock gear {}: bank {} cell {} was not taken", device.short_address, c.bank, c.offset);
            return false;
        }
    return true;
}

}  // namespace

unsigned rtc_job_count(const base_memory_bank& scheduler) { return DALIRTC_SchedulerBank::job_count(scheduler); }

// ---- reads ----

io_results_t read_rtc_work_bank(CDALIDevice& device, Rtc& settings)
{
    DALI2MemoryBank image(work_bank);
    // These four cells come first because two of them steer the rest: cell 0 gives the last cell
    // to read, and cell 8 tells whether 13..20 are asked for. They are merged at once and so are
    // kept even if the longer read below fails.
    if (!read_range(device, image, 0, 2) || !read_range(device, image, 7, 2)) return io_not_supported;
    DALI2MemoryBank& bank = settings.get_memory_bank(work_bank);
    merge_present(image, bank);

    std::vector<bank_cell_address> cells;
    if (image[8].value_or(0) & group_13_20_flag)
        for (uint8_t c = 13; c <= 20; ++c) cells.push_back({work_bank, c});
    if (feature(device, time_zone_feature)) cells.push_back({work_bank, 22});
    if (feature(device, utc_offset_feature)) cells.push_back({work_bank, 23});
    const unsigned last = image[0].value_or(0);
    // With cell 0 = 40 this adds cells 24..40; with 255 the second bound ends the run at 254. An
    // empty cell 0 counts as 0 and adds none.
    for (unsigned c = 24; c <= last && c < 24 + 231; ++c) cells.push_back({work_bank, static_cast<uint8_t>(c)});
    for (uint8_t c = 0; c <= 8; ++c) cells.push_back({work_bank, c});
    DALI2MemoryBank list(work_bank);
    if (!read_device_bank_cell_list(device, list, cells)) return io_not_supported;
    merge_present(list, bank);
    return io_success;
}

io_results_t read_rtc_clock(CDALIDevice& device, Rtc& settings)
{
    uint8_t fields[6];
    // All six answers are collected before the settings are touched, so a query without an answer
    // leaves the former clock in place. The queries run from second to year.
    for (unsigned i = 0; i < 6; ++i) {
        const std::optional<uint8_t> answer = io_bus::query_gear(device, static_cast<uint8_t>(query_clock_first + i));
        if (!answer) return io_not_supported;
        fields[i] = *answer;
    }
    const calendar_fields f{2000 + fields[5], fields[4], fields[3], fields[2], fields[1], fields[0]};
    const bool valid = is_valid_calendar(f);
    for (unsigned i = 0; i < 6; ++i) settings.set_parameter(Rtc::clock_cell + i, valid ? fields[i] : 0xFF);
    const int64_t device_seconds = valid ? unix_seconds_from_fields(f).value_or(0) : 0;
    // PC time minus device time, kept as 32-bit two's complement in four cells, lowest byte first.
    // A clock 5 s ahead gives -5, stored as FB FF FF FF, and read_clock puts it together again.
    // For an invalid clock the device time counts as 0.
    const auto offset = static_cast<uint32_t>(static_cast<int64_t>(pc_seconds_utc() - device_seconds));
    for (unsigned i = 0; i < 4; ++i) settings.set_parameter(Rtc::offset_cell + i, static_cast<uint8_t>(offset >> (8 * i)));
    return io_success;
}

io_results_t read_rtc_scheduler_bank(CDALIDevice& device, Rtc& settings)
{
    DALI2MemoryBank image(scheduler_bank);
    if (!read_range(device, image, 0, 4)) return io_not_supported;
    DALI2MemoryBank& bank = settings.get_memory_bank(scheduler_bank);
    // The header goes into the settings before the jobs are read, since the job count and the
    // entry size in cell 3 are taken from there.
    merge_present(image, bank);
    const unsigned n = rtc_job_count(bank);
    const unsigned e = bank[3].value_or(0);
    for (unsigned i = 0; i < n; ++i) {
        // Entry i starts at 4 + i * e: with 10 cells per job, job 2 starts at cell 24.
        const unsigned at = 4 + i * e;
        if (at > last_memory_bank_cell) break;
        if (!read_range(device, image, at, 1)) return io_not_supported;
        // The first cell of a job holds its flags. The rest is fetched only for an active job,
        // which saves bus time on the inactive ones.
        if (e > 1 && (image[at].value_or(0) & job_active) && at + 1 <= last_memory_bank_cell &&
            !read_range(device, image, at + 1, e - 1))
            return io_not_supported;
    }
    merge_present(image, bank);
    return io_success;
}

io_results_t read_rtc_common_bank(CDALIDevice& device, Rtc& settings)
{
    if (!feature(device, common_bank_feature)) return io_success;
    // The bank number comes from the work bank, so this step has to run after read_rtc_work_bank.
    // An empty cell or 0xFF names no bank.
    const optional_byte number = settings.get_memory_bank(work_bank)[common_bank_cell];
    if (!number.has_value() || number.value() == 0xFF) return io_wrong_settings;
    // Read every time: a matching checksum says nothing about which cells
    // changed on the device.
    return read_range(device, settings.get_memory_bank(number.value()), 0, 32) ? io_success : io_not_supported;
}

// ---- writes ----

io_results_t write_rtc_utc_offset(CDALIDevice& device, Rtc& page)
{
    DALI2MemoryBank& bank = page.get_memory_bank(work_bank);
    if (!bank[22].has_value() || !bank[23].has_value()) return io_wrong_settings;
    return write_rtc_cells(device, bank, cell_run(work_bank, 22, 2)) ? io_success : io_command_failed;
}

io_results_t write_rtc_scheduled_jobs(CDALIDevice& device, Rtc& page)
{
    // A copy, because cells are emptied below and the page must keep its values for inactive jobs.
    DALI2MemoryBank image = page.get_memory_bank(scheduler_bank);
    const unsigned n = rtc_job_count(image);
    const unsigned e = image[3].value_or(0);
    for (unsigned i = 0; i < n; ++i) {
        const unsigned at = 4 + i * e;
        if (at > last_memory_bank_cell) break;
        const unsigned size = std::min(e, last_memory_bank_cell + 1u - at);
        const bool active = image.has_values(at, size) && (image[at].value() & job_active);
        // An inactive job sends its flags byte only.
        if (!active)
            for (unsigned c = at + 1; c < at + size; ++c) image[c].reset();
    }
    image.invalidate_range(0, 4);
    // 251 cells are 4..254, the room after the header. For example, 10 jobs of 20 cells give 200
    // cells, 4..203.
    const std::vector<bank_cell_address> cells = cell_run(scheduler_bank, 4, std::min(n * e, 251u));
    return write_rtc_cells(device, image, cells) ? io_success : io_command_failed;
}

io_results_t write_rtc_astro_data(CDALIDevice& device, Rtc& page)
{
    const optional_byte number = page.get_memory_bank(work_bank)[common_bank_cell];
    if (!number.has_value() || number.value() == 0xFF || !page.has_bank(scheduler_bank)) return io_wrong_settings;
    const uint8_t b = number.value();
    DALI2MemoryBank& common = page.get_memory_bank(b);
    // Cell 1 (the device's checksum) refreshed; the cells are sent whatever
    // the checksum says, but only those that hold a value.
    const bank_cell_address checksum[] = {{b, 1}};
    // The checksum is read into a scratch image, so the common bank changes only when the read
    // succeeds. A failure does not stop the write and leaves the former cell 1.
    DALI2MemoryBank probe(b);
    probe[0] = common[0].has_value() ? common[0] : optional_byte(0xFF);
    if (read_device_bank_cell_list(device, probe, checksum)) common[1] = probe[1];

    std::vector<bank_cell_address> cells = cell_run(b, 12, 8);
    bool astro = false;
    const DALI2MemoryBank& scheduler = page.get_memory_bank(scheduler_bank);
    const unsigned n = rtc_job_count(scheduler), e = scheduler[3].value_or(0);
    for (unsigned i = 0; i < n && !astro; ++i) {
        const unsigned at = 4 + i * e;
        if (at > last_memory_bank_cell || !scheduler.has_values(at, std::min(e, last_memory_bank_cell + 1u - at))) continue;
        const unsigned kind = scheduler[at].value() & 0x03;
        astro = kind == 1 || kind == 2;
    }
    // Joins four cells, highest byte first: 00 00 01 02 gives 258. The test below calls it only
    // after has_values, so the fallback 0 never stands in for an empty cell there.
    const auto coordinate = [&](unsigned at) {
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i) v = v << 8 | common[at + i].value_or(0);
        return v;
    };
    // Without a job of kind 1 or 2 the astro cells still go out if both coordinates are set; four
    // 0xFF cells count as not set.
    if (!astro && common.has_values(12, 8) && coordinate(12) != 0xFFFFFFFF && coordinate(16) != 0xFFFFFFFF) astro = true;
    if (astro)
        for (auto [first, count] : {std::pair{32u, 48u}, {80u, 13u}, {93u, 13u}}) {
            const auto run = cell_run(b, first, count);
            cells.insert(cells.end(), run.begin(), run.end());
        }
    return write_rtc_cells(device, common, cells) ? io_success : io_command_failed;
}

// ---- the I/O class ----

std::vector<io_action> DALI_RTC_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps;
    const uint32_t id = device.id;
    if (kind == io_read || kind == io_read_variant) {
        const bool production_info = device.is_valid(device_valid::pcb) || device.is_valid(device_valid::assembly);
        // Added only while the identification is still unread. The step needs no settings object,
        // so it does not go through run_rtc_step and repeats the lookup and the address check
        // itself.
        if (production_info && !device.ident_read)
            steps.emplace_back("Reading device info", [id] {
                const std::shared_ptr<CDALIDevice> d = find_device_in_networks(id);
                if (!d) return io_device_missing;
                if (d->short_address >= 64) return io_not_supported;
                return unless_silent(*d, d->read_gear_identification() ? io_success : io_not_supported);
            });
        steps.push_back(rtc_action("Reading work bank", id, read_rtc_work_bank, false));
        steps.push_back(rtc_action("Reading RTC", id, read_rtc_clock, false));
        steps.push_back(rtc_action("Reading scheduler bank", id, read_rtc_scheduler_bank, false));
        steps.push_back(rtc_action("Reading common bank", id, read_rtc_common_bank, false));
    } else if (kind == io_write || kind == io_write_alternative) {
        if (feature(device, time_zone_feature) && feature(device, utc_offset_feature))
            steps.push_back(rtc_action("Writing UTC offset", id, write_rtc_utc_offset, true));
        steps.push_back(rtc_action("Writing scheduled jobs", id, write_rtc_scheduled_jobs, true));
        if (feature(device, common_bank_feature))
            steps.push_back(rtc_action("Writing astro data", id, write_rtc_astro_data, true));
    }
    return steps;
}

// Runs the same writes as the step list, but at once and on the settings handed in instead of the
// page settings. The first failure ends it, and what earlier writes sent is not taken back.
io_results_t DALI_RTC_IO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<Rtc*>(&settings);
    if (!s) return io_wrong_settings;
    if (device.short_address >= 64) return io_not_supported;
    if (feature(device, time_zone_feature) && feature(device, utc_offset_feature))
        if (const io_results_t r = write_rtc_utc_offset(device, *s); !is_io_success(r)) return r;
    if (const io_results_t r = write_rtc_scheduled_jobs(device, *s); !is_io_success(r)) return r;
    if (feature(device, common_bank_feature))
        if (const io_results_t r = write_rtc_astro_data(device, *s); !is_io_success(r)) return r;
    return io_success;
}

bool DALI_RTC_IO::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> held = device.settings;
    auto* s = dynamic_cast<Rtc*>(held.get());
    if (!s || !s->has_bank(work_bank)) return true;
    const DALI2MemoryBank& work = s->get_memory_bank(work_bank);
    for (unsigned c : {7u, 8u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u})
        if (!work[c].has_value()) return true;
    if (feature(device, time_zone_feature) && !work[22].has_value()) return true;
    if (feature(device, utc_offset_feature) && !work[23].has_value()) return true;
    if (!s->has_bank(scheduler_bank)) return true;
    const DALI2MemoryBank& scheduler = s->get_memory_bank(scheduler_bank);
    const unsigned n = rtc_job_count(scheduler), e = scheduler[3].value_or(0);
    if (n == 0) return true;
    // Only the first cell of each job is tested, because the read leaves the other cells of an
    // inactive job empty.
    for (unsigned i = 0; i < n; ++i)
        if (4 + i * e <= last_memory_bank_cell && !scheduler[4 + i * e].has_value()) return true;
    if (!feature(device, common_bank_feature)) return false;
    if (!work[common_bank_cell].has_value()) return true;
    const uint8_t b = work[common_bank_cell].value();
    return !s->has_bank(b) || !s->get_memory_bank(b).has_values(12, 8);
}

bool DALI_RTC_IO::read_clock(CDALIDevice& device, clock_value& date, int32_t& offset)
{
    if (device.short_address >= 64) return false;
    // A scratch object takes the answers, so the device's settings stay as they are. A true result
    // means that the device answered: with an invalid clock, date and offset are left untouched.
    Rtc scratch;
    if (read_rtc_clock(device, scratch) != io_success) return false;
    if (scratch.is_clock_valid()) {
        date = make_clock_value(clock_fields(scratch));
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i) v |= static_cast<uint32_t>(scratch.get_parameter(Rtc::offset_cell + i)) << (8 * i);
        offset = static_cast<int32_t>(v);
    }
    return true;
}

bool DALI_RTC_IO::set_clock(CDALIDevice& device, const clock_value& date, int32_t& offset)
{
    if (device.device_class != device_class::control_gear || device.short_address >= 64) return false;
    std::optional<calendar_fields> f;
    if (date.status == 0) f = ole_date_to_fields(date.date);
    DALI2MemoryBank image(work_bank);
    // Here the order is year to second, the reverse of the clock cells in the settings. The year
    // again counts from 2000, so 2024 is sent as 24.
    const uint8_t values[6] = {
        f ? static_cast<uint8_t>(f->year - 2000) : uint8_t{0xFF}, f ? static_cast<uint8_t>(f->month) : uint8_t{0xFF},
        f ? static_cast<uint8_t>(f->day) : uint8_t{0xFF},         f ? static_cast<uint8_t>(f->hour) : uint8_t{0xFF},
        f ? static_cast<uint8_t>(f->minute) : uint8_t{0xFF},      f ? static_cast<uint8_t>(f->second) : uint8_t{0xFF}};
    for (unsigned i = 0; i < 6; ++i) image[15 + i] = values[i];
    image[21] = 1;  // the set command: the device takes cells 15..20
    try {
        // Unlocked and relocked as one run, whatever ends it.
        if (!write_rtc_cells(device, image, cell_run(work_bank, 15, 7), false)) return false;
        clock_value read_back;
        if (!read_clock(device, read_back, offset)) return false;
        if (!f || read_back.status != 0) return false;
        const double seconds = (linear_days(read_back.date) - linear_days(date.date)) * 86400.0;
        // Rounds to whole seconds, halves away from zero: a difference of 4.4 s becomes 4 and
        // passes, 4.6 s becomes 5 and fails. The clock runs on between the write and the read, so
        // equality cannot be asked for.
        const double whole = std::trunc(seconds + (seconds < 0 ? -0.5 : 0.5));
        return std::fabs(whole) < 5.0;
    } catch (const DALIOperationAborted&) {
        // A user abort is passed on so that it is not mistaken for a failed set; other standard
        // exceptions are logged and give false.
        throw;
    } catch (const std::exception& e) {
        logging::error("setting the clock of gear {}: {}", device.short_address, e.what());
        return false;
    }
}
