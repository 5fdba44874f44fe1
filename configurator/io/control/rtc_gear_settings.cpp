/*
 * Holds the clock gear's settings in two record forms and moves data between them, the archive and
 * XML exports. The older form spreads schedules, delayed jobs and coordinates over its own fields.
 * The newer one keeps everything as cell images of memory banks, so its record adds only a version
 * word to the base part. Registration joins the two: an older record is loaded from the archive
 * and then converted by building the newer class from it. An XML import merges chosen cells of the
 * work, scheduler and common banks into a copy, which replaces the settings only when every step
 * has succeeded.
 */
#include "configurator/io/control/rtc_gear_settings.h"

#include <pugixml.hpp>

#include <optional>
#include <string_view>

#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_features.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(DALIRTC_DeviceSettings_2, "DALIRTC_DeviceSettings_2", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(DALIRTC_DeviceSettings, "DALIRTC_DeviceSettings", platform::VERSIONABLE_SCHEMA | 5)

namespace {

// Refuses a record newer than this code can read by throwing; an equal or older version passes,
// and the caller then decides by version which fields to expect.
void check_version(uint32_t version, uint32_t own)
{
    if (version > own) throw platform::CUserException(platform::file_newer_version_text_id);
}

// The smallest records of the lists, for bounding their counts.
constexpr size_t schedule_record_bytes = 4 + 6;
// 13 bytes: the version word, the flags, the 32-bit delay and the two address and data pairs.
constexpr size_t delayed_job_record_bytes = 4 + 1 + 4 + 4;
constexpr size_t bank_record_bytes = 4 + 4 + 4;

}  // namespace

// Storing always writes the newest layout, while reading accepts older ones, so both halves must
// keep the same field order. A new field belongs at the end, behind a raised version and its own
// version test in the reading half.
void DALIRTC_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(header);
        for (uint8_t b : bytes) ar.write_u8(b);
        ar.write_u32(static_cast<uint32_t>(schedule.size()));
        for (const auto& entry : schedule) {
            ar.write_u32(entry_version);
            for (uint8_t b : entry) ar.write_u8(b);
        }
        ar.write_u8(job_flags);
        ar.write_u32(static_cast<uint32_t>(delayed_jobs.size()));
        for (const delayed_job& job : delayed_jobs) {
            ar.write_u32(entry_version);
            ar.write_u8(job.flags);
            ar.write_u32(job.delay);
            ar.write_u8(job.start_address);
            ar.write_u8(job.start_data);
            ar.write_u8(job.stop_address);
            ar.write_u8(job.stop_data);
        }
        ar.write_i32(latitude);
        ar.write_i32(longitude);
        ar.write_u8(extra);
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            // The number is stored beside the bank because the reader needs it to construct the
            // bank before the bank can read its cells.
            ar.write_i32(number);
            bank.Serialize(ar);
        }
        return;
    }
    // Read into a fresh record, so that a record that breaks off leaves
    // this one as it was.
    DALIRTC_DeviceSettings read;
    const uint32_t version = ar.read_u32();
    check_version(version, record_version);
    read.header = ar.read_u32();
    for (uint8_t& b : read.bytes) b = ar.read_u8();
    const uint32_t entries = ar.read_count(schedule_record_bytes);
    for (uint32_t i = 0; i < entries; ++i) {
        check_version(ar.read_u32(), entry_version);
        std::array<uint8_t, 6> entry{};
        for (uint8_t& b : entry) b = ar.read_u8();
        read.schedule.push_back(entry);
    }
    // Each version only appended fields, so a version 1 record ends after the schedule, and a
    // version 3 record has coordinates but neither the extra byte nor banks. Fields the record
    // lacks keep the initial values of the fresh record.
    if (version >= 2) {
        read.job_flags = ar.read_u8();
        const uint32_t jobs = ar.read_count(delayed_job_record_bytes);
        for (uint32_t i = 0; i < jobs; ++i) {
            check_version(ar.read_u32(), entry_version);
            delayed_job job;
            job.flags = ar.read_u8();
            job.delay = ar.read_u32();
            job.start_address = ar.read_u8();
            job.start_data = ar.read_u8();
            job.stop_address = ar.read_u8();
            job.stop_data = ar.read_u8();
            read.delayed_jobs.push_back(job);
        }
    }
    if (version >= 3) {
        read.latitude = ar.read_i32();
        read.longitude = ar.read_i32();
    }
    if (version >= 4) read.extra = ar.read_u8();
    if (version >= 5) {
        const uint32_t count = ar.read_count(bank_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t number = ar.read_i32();
            // The bank takes the low 8 bits, while the map keeps the full number as its key: 260
            // gives a bank 4 under key 260. The bank is read even when its number repeats, since
            // the archive has to move past its bytes.
            DALIMemoryBank bank(static_cast<uint8_t>(number & 0xFF));
            bank.Serialize(ar);
            read.banks.emplace(number, bank);  // the first of a repeated number wins
        }
    }
    // Taken over field by field, because the base part was already read into this object and
    // assigning the whole fresh record would overwrite it with defaults.
    header = read.header;
    bytes = read.bytes;
    schedule = std::move(read.schedule);
    job_flags = read.job_flags;
    delayed_jobs = std::move(read.delayed_jobs);
    latitude = read.latitude;
    longitude = read.longitude;
    extra = read.extra;
    banks = std::move(read.banks);
}

std::unique_ptr<BaseDeviceSettings> DALIRTC_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIRTC_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

DALIRTC_DeviceSettings_2::DALIRTC_DeviceSettings_2(const DALIRTC_DeviceSettings& old)
{
    for (const auto& [number, image] : old.banks) {
        // Without this test the cast would fold a stray number onto a real bank, for example 260
        // onto bank 4, and overwrite its cells.
        if (number < 0 || number > 255) continue;
        base_memory_bank& bank = get_memory_bank(static_cast<uint8_t>(number));
        for (size_t c = 0; c < memory_bank_cells; ++c)
            if (image.cells[c].has_value()) bank.cells[c] = image.cells[c];
    }
    // Older records keep schedules, delayed jobs and coordinates outside any
    // bank image. The clock itself still holds them: say what the file loses
    // and have the clock read before its settings are shown or written.
    const bool schedules_lost = !old.schedule.empty() && !old.banks.count(4);
    // Latitude and longitude both 0 count as not set; one non-zero value is enough to count as
    // coordinates. An image of bank 4 or 6 stands in for the schedule or the coordinates, but
    // delayed jobs have no such bank and force the new read whenever there are some.
    const bool coordinates_lost = (old.latitude != 0 || old.longitude != 0) && !old.banks.count(6);
    if (schedules_lost || coordinates_lost || !old.delayed_jobs.empty()) {
        logging::warning("older clock settings: {} schedule entries, {} delayed jobs{} are not kept; the clock is read again",
                         schedules_lost ? old.schedule.size() : 0, old.delayed_jobs.size(),
                         coordinates_lost ? " and the coordinates" : "");
        set_read_required();
    }
}

void DALIRTC_DeviceSettings_2::Serialize(platform::CArchive& ar)
{
    BaseDALI2Gear_DeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

std::unique_ptr<BaseDeviceSettings> DALIRTC_DeviceSettings_2::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIRTC_DeviceSettings_2::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Three parts are merged after the base import: the time zone cells, the active jobs and the
// common bank's cells. Time zone and coordinates need the feature both in the target device and in
// the exporting one, whereas jobs are filtered by what the target can do. A bank missing from the
// file is skipped; one that is looked up and does not load fails the whole import.
bool DALIRTC_DeviceSettings_2::import_xml(pugi::xml_node node)
{
    // Everything goes into a copy: a bank element that does not load leaves
    // the settings as they were.
    DALIRTC_DeviceSettings_2 next(*this);
    try {
        // The qualified name is needed: a plain virtual call would enter this same method again
        // without end.
        if (!next.BaseDALI2Gear_DeviceSettings::import_xml(node)) return false;
        const std::shared_ptr<CDALIDevice> target = settings_import_device();
        const auto target_has = [&](int feature) { return settings_device_supports_feature(target.get(), feature); };
        const pugi::xml_node device_element = exported_device_element(node);
        device_identity exported = device_element ? read_exported_device_info(device_element) : device_identity{};
        // What the exported clock could do follows from its type and version
        // alone; the article the file names plays no part.
        exported.article_number = -1;
        const auto exported_has = [&](int feature) { return settings_identity_supports_feature(exported, feature); };
        const pugi::xml_node list = node.child("dali-memory-banks");
        // The file's bank of a number, none when the file has no such bank;
        // false when it has one that does not load.
        const auto file_bank = [&](uint8_t number, DALI2MemoryBank& into) -> std::optional<bool> {
            const pugi::xml_node element = find_bank_element(list, number);
            if (!element) return std::nullopt;
            into = DALI2MemoryBank(number);
            return load_from_xml(element, into);
        };

        DALI2MemoryBank work = next.has_bank(work_bank) ? next.banks.at(work_bank) : DALI2MemoryBank(work_bank);
        // The work is done on local banks, and these flags decide which go back. Without them a
        // bank filled only with starting values would be added to settings for which the file
        // brought nothing.
        bool work_changed = false;
        std::optional<uint8_t> remembered_common;
        if (exported.valid && target_has(time_zone_feature) && exported_has(time_zone_feature)) {
            DALI2MemoryBank from_file(work_bank);
            // The condition tests only whether the file has the bank; whether it loaded is the
            // value inside.
            if (const auto loaded = file_bank(work_bank, from_file)) {
                if (!*loaded) return false;
                // Both cells or neither, so that the pair never mixes one half from the file with
                // the other from the settings.
                if (from_file.cells[22].has_value() && from_file.cells[23].has_value()) {
                    work.cells[22] = from_file.cells[22];
                    work.cells[23] = from_file.cells[23];
                    work_changed = true;
                    // Cell 29 here is the settings' own, as only cells 22 and 23 came from the
                    // file. It is remembered only on this path, so coordinates are imported only
                    // together with the time zone.
                    if (work.cells[common_bank_cell].has_value()) remembered_common = work.cells[common_bank_cell].value();
                }
            }
        }

        const unsigned most = target_has(long_schedule_feature) ? 28 : 14;
        const bool astro = target_has(astro_feature);
        DALI2MemoryBank schedule(scheduler_bank);
        if (next.has_bank(scheduler_bank)) {
            schedule = next.banks.at(scheduler_bank);
        } else {
            schedule.cells[3] = uint8_t{6};
            // The length that makes rtc_job_count return the full number: 28 jobs give 28 * 6 + 3
            // = 171, and (171 - 3) / 6 is 28 again; 14 jobs give 87.
            schedule.cells[0] = static_cast<uint8_t>(most * 6 + 3);
        }
        bool schedule_changed = false;
        DALI2MemoryBank file_schedule(scheduler_bank);
        if (const auto loaded = file_bank(scheduler_bank, file_schedule)) {
            if (!*loaded) return false;
            // A file bank without cell 0 or cell 3 counts as 0 jobs, so the loop leaves the
            // schedule alone.
            const unsigned count = rtc_job_count(file_schedule);
            const unsigned room = rtc_job_count(schedule);
            // Counts the accepted jobs apart from the file index i, so that skipped jobs leave no
            // gaps in the target bank.
            unsigned k = 0;
            for (unsigned i = 0; i < count && k < most; ++i) {
                const std::array<uint8_t, 6> e = DALIRTC_SchedulerBank::get_entry(file_schedule, i);
                const unsigned reference = e[0] & 0x03;
                // Keeps active jobs only, and those with reference 1 or 2 only if the target has
                // the astro feature. Without it, a first byte of 0x43 (reference 3) passes, while
                // 0x41 (reference 1) is dropped.
                if (!(e[0] & 0x40) || !(reference == 0 || reference == 3 || astro)) continue;
                if (k < room) {
                    // Reading cell 3 cannot fail here: k below room means room is not 0, which
                    // requires that cell to be present and non-zero. With entries of 6 bytes the
                    // third job (k = 2) starts at cell 4 + 2 * 6 = 16. Slots behind the last
                    // imported job keep their cells.
                    const size_t at = 4 + size_t{k} * schedule.cells[3].value();
                    for (size_t b = 0; b < e.size() && at + b < memory_bank_cells; ++b) schedule.cells[at + b] = e[b];
                }
                ++k;
                schedule_changed = true;
            }
        }

        DALI2MemoryBank common(default_common_bank);
        if (const optional_byte number = work.cells[common_bank_cell]; number.has_value()) {
            // The settings' bank of that number, banks 0 and 1 included (they
            // are not in the bank map): the write-back replaces the bank
            // whole, so an image started empty would lose its cells 0..11.
            common = DALI2MemoryBank(number.value());
            next.get_memory_bank_copy(number.value(), common);
        }
        bool common_changed = false;
        // A cell 29 of 255 names no bank (a clock has no bank 255 and the bank
        // map refuses it): such a file brings no coordinates rather than
        // failing the whole import.
        if (exported.valid && target_has(astro_feature) && exported_has(astro_feature) && remembered_common &&
            *remembered_common != 0 && *remembered_common != 255) {
            // The file's bank is looked up under the settings' number, not under the one in the
            // file's own cell 29. It is also the number of the bank in common, since both come
            // from the same cell.
            DALI2MemoryBank from_file(*remembered_common);
            if (const auto loaded = file_bank(*remembered_common, from_file)) {
                if (!*loaded) return false;
                // Cells 0..11 are the clock's own (its layout), never a file's.
                for (size_t c = 12; c < memory_bank_cells; ++c)
                    if (from_file.cells[c].has_value()) common.cells[c] = from_file.cells[c];
                common_changed = true;
            }
        }

        if (work_changed) next.get_memory_bank(work_bank) = work;
        if (schedule_changed) next.get_memory_bank(scheduler_bank) = schedule;
        if (common_changed) next.get_memory_bank(common.bank_number()) = common;
    } catch (const std::exception&) {
        // A throw from any step ends like a bank that does not load: the copy is dropped and the
        // settings stay untouched.
        return false;
    }
    *this = std::move(next);
    return true;
}

// False as well when any of the six clock cells has no value, so a clock that was never read is
// not valid.
bool DALIRTC_DeviceSettings_2::is_clock_valid() const
{
    if (!has_parameters(clock_cell, 6)) return false;
    // The cells run from second to year, the fields from year to second, hence the falling
    // offsets. Cells 30, 15, 12, 1, 6, 24 stand for 1 June 2024, 12:15:30.
    const calendar_fields f{2000 + get_parameter(clock_cell + 5), get_parameter(clock_cell + 4),
                            get_parameter(clock_cell + 3),        get_parameter(clock_cell + 2),
                            get_parameter(clock_cell + 1),        get_parameter(clock_cell)};
    return is_valid_calendar(f);
}

// The newer class gets a maker, an archive entry and a family; the older one only an archive entry
// and a converter, so it can be loaded but not newly made through the makers. The names given here
// are the keys that tie these entries together and must stay the same in all of them.
void register_rtc_gear_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIRTC_DeviceSettings_2",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIRTC_DeviceSettings_2>()); });
    archive.add(DALIRTC_DeviceSettings_2::runtime_class);
    // Only read from older files; converted as soon as the device is loaded.
    archive.add(DALIRTC_DeviceSettings::runtime_class);
    settings_converters().add("DALIRTC_DeviceSettings", "DALIRTC_DeviceSettings_2",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) {
                                  // Settings of another class give a null result instead of a
                                  // conversion.
                                  const auto* older = dynamic_cast<const DALIRTC_DeviceSettings*>(&old);
                                  return older ? std::unique_ptr<BaseDeviceSettings>(
                                                     std::make_unique<DALIRTC_DeviceSettings_2>(*older))
                                               : nullptr;
                              });
    settings_families().add("DALIRTC_DeviceSettings_2", family_of<DALIRTC_DeviceSettings_2>());
}
