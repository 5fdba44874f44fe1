/*
 * Moves QV sensor settings between the bus, the settings object and its archive record. A read
 * fills a staging table and then the byte image kept in the settings; a write stages the page's
 * image and sends it. Reads hold on to the device's settings while they run, and a bus exception
 * becomes a result code unless it is an abort. Validity bits record which single values are known,
 * and later writes and refreshes consult them. Tables 8, 9 and 11 serve several tabs, so the
 * methods here take care of the cells they share.
 */
#include "configurator/io/control/qv_sensor_io.h"

#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALIQV_DeviceSettings, "DALIQV_DeviceSettings", platform::VERSIONABLE_SCHEMA | 3)

namespace {

using S = DALIQV_DeviceSettings;
using namespace qv_sensor;

// Added to the step estimate while the device's identification has not been read yet.
constexpr int identification_steps = 23;
constexpr int korrel_qv_class = 4;
// The count covers slots 0..10 and also sets how many button bits set_read_required marks;
// ir_table has to give a table for each slot.
constexpr int ir_slots = 11;
// uint32 table number and uint32 byte count.
constexpr size_t min_table_record_bytes = 8;

// Bits 1..6 hold the short address and bit 0 is set: address 5 gives 11 and 63 gives 127. The mask
// drops higher bits, so 64 would come out as 1, the byte of address 0.
constexpr uint8_t address_byte(uint8_t short_address) { return static_cast<uint8_t>((short_address & 0x3F) * 2 + 1); }

bool feature(CDALIDevice& device, int number) { return device_supports_feature(&device, number); }

// A query sent once, without retries; nothing for a device without a short
// address.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr = std::nullopt)
{
    // Short addresses run from 0 to 63; a higher value means none is assigned, and nothing goes
    // out on the bus.
    if (device.short_address >= 64) return std::nullopt;
    const int answer = device.send_frame(korrel_own_frame(opcode, dtr, true));
    // A negative answer has to be sorted out before the cast, which would turn -1 into a
    // believable 255.
    if (answer < 0) return std::nullopt;
    return static_cast<uint8_t>(answer);
}

// A frame with its DTR value whose outcome is not looked at.
void send_with_dtr(CDALIDevice& device, uint8_t opcode, uint8_t value)
{
    device.send_frame(korrel_own_frame(opcode, value, false));
}

// The device's settings held while an operation runs (the page may replace
// them meanwhile).
struct held {
    // The cast reads keep, so keep must stay declared before settings. The pointer settings is
    // null when the device has no settings or has some of another class.
    explicit held(CDALIDevice& device) : keep(device.settings), settings(dynamic_cast<S*>(keep.get())) {}
    std::shared_ptr<BaseDeviceSettings> keep;
    S* settings;
};

// A bus exchange that fails with an exception answers `failed`; an abort
// goes on up to the worker.
template <class R, class F>
R guarded(R failed, F&& body)
{
    try {
        return body();
    } catch (const DALIOperationAborted&) {
        // This handler has to stand before the general one, which would otherwise turn an abort
        // derived from std::exception into an ordinary failure code and let the operation carry
        // on.
        throw;
    } catch (const std::exception&) {
        return failed;
    }
}

// A read into the held settings: io_wrong_settings without them,
// io_not_supported when the exchange fails.
template <class F>
io_results_t guarded_read(CDALIDevice& device, F&& body)
{
    // h lives until the body has returned, so the reference handed to the body stays valid even if
    // device.settings is replaced during the bus traffic.
    const held h(device);
    if (!h.settings) return io_wrong_settings;
    return guarded(io_not_supported, [&]() -> io_results_t { return body(*h.settings); });
}

// A write to the device's short address: io_command_failed without one or
// when the exchange fails.
template <class F>
io_results_t guarded_write(CDALIDevice& device, F&& body)
{
    if (device.short_address >= 64) return io_command_failed;
    return guarded(io_command_failed, std::forward<F>(body));
}

// Slots 0..7 use tables 0..7 and slots 8..10 use tables 10..12, stepping over 8 and 9, which hold
// the motion and light values. Slot 9, for example, gives table 11.
int ir_table(int slot) { return slot < 8 ? slot : slot + 2; }

bool read_whole(CDALIDevice& device, S& s, uint8_t table)
{
    // Reading into a staging table first means that a failed exchange leaves the stored image as
    // it was; the map entry is created or changed only after success.
    KorrelParameterTable staging(table);
    if (!read_korrel_parameter_table(device, staging, 0, -1)) return false;
    korrel_image_from_table(staging, s.tables[table]);
    return true;
}

KorrelParameterTable staged(const S& s, uint8_t table)
{
    // A table the settings lack yields a staging table with no image laid over it, which is why
    // write_whole_table checks for cells before it sends.
    KorrelParameterTable staging(table);
    if (const auto it = s.tables.find(table); it != s.tables.end()) stage_korrel_image(staging, it->second);
    return staging;
}

// Cells 0..3 of the staging table (0 for a cell without value) over bytes
// 0..3 of an image that holds at least four.
void copy_head(const KorrelParameterTable& staging, S& s, uint32_t table)
{
    // A missing or shorter image is left alone rather than created or grown, so four bytes never
    // pass for a whole table.
    const auto it = s.tables.find(table);
    if (it == s.tables.end() || it->second.size() < 4) return;
    for (size_t i = 0; i < 4; ++i) it->second[i] = staging.cells[i].value_or(0);
}

// The table's cell list with a first entry and a count.
bool write_part(CDALIDevice& device, const KorrelParameterTable& staging, uint8_t first, int32_t count)
{
    return write_korrel_parameter_table(device, staging, first, count);
}

// Tab 5 and 7's rule: the table-11 cells failing costs the whole result only
// when the table itself failed too.
io_results_t combine(bool table_ok, io_results_t table_11)
{
    // If one part fails and the other succeeds the result is io_partial, whichever part it was;
    // both failing give io_not_supported.
    if (table_11 == io_not_supported) return table_ok ? io_partial : io_not_supported;
    return table_ok ? io_success : io_partial;
}

}  // namespace

// ---- settings ----

DALIQV_DeviceSettings::~DALIQV_DeviceSettings() = default;

// Stores and loads the fields in one fixed order, so both halves have to change together. Later
// fields stand at the end behind a higher record version, as button_status does with 2 and
// auto_control with 3, so that older records still load.
void DALIQV_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u8(mode_byte);
        ar.write_u8(event_address);
        ar.write_u8(short_address);
        ar.write_u32(short_address_given);
        ar.write_u8(temperature_correction);
        ar.write_u32(static_cast<uint32_t>(tables.size()));
        for (const auto& [number, bytes] : tables) {
            ar.write_u32(number);
            settings_record::write_bytes(ar, bytes);
        }
        ar.write_u32(button_status);
        ar.write_u8(ir_mode);
        ar.write_u8(auto_control);
        ar.write_u8(reference_light_level);
        return;
    }
    const uint32_t version = ar.read_u32();
    // Refused before any field of this class is touched, since the layout of a newer record is not
    // known here.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    mode_byte = ar.read_u8();
    event_address = ar.read_u8();
    short_address = ar.read_u8();
    short_address_given = ar.read_u32();
    temperature_correction = ar.read_u8();
    const uint32_t count = ar.read_count(min_table_record_bytes);
    // Collected apart from tables, so that an exception in the middle of the record leaves the old
    // map whole; the move comes after the last entry.
    std::map<uint32_t, std::vector<uint8_t>> read;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t number = ar.read_u32();
        // A table twice in one record is no record this program wrote: the
        // file is refused rather than two tables run together.
        if (read.count(number)) throw platform::CUserException(platform::file_structure_text_id);
        read[number] = settings_record::read_bytes(ar);
    }
    tables = std::move(read);
    // A version 1 record ends before these two values, and the fields then keep what the object
    // already held.
    if (version >= 2) {
        button_status = ar.read_u32();
        ir_mode = ar.read_u8();
    }
    if (version >= 3) {
        auto_control = ar.read_u8();
        reference_light_level = ar.read_u8();
    } else {
        // Older records carry neither the auto light mode nor the reference level, so the tabs and
        // buttons are marked for reading from the sensor.
        set_read_required();
    }
}

std::unique_ptr<BaseDeviceSettings> DALIQV_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIQV_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    try {
        // A throw while copying comes back as false, so callers have to look at the result; no
        // exception leaves this method.
        return settings_record::assign_same_class(*this, other);
    } catch (...) {
        return false;
    }
}

// Marks the eight tab bits and the eleven button bits, one button bit for each IR slot.
void DALIQV_DeviceSettings::set_read_required()
{
    for (unsigned b = first_tab_bit; b < first_tab_bit + 8; ++b) validity.set(b);
    for (unsigned b = first_button_bit; b < first_button_bit + ir_slots; ++b) validity.set(b);
}

// Unlike the map's operator[], this throws for a missing table instead of adding an empty one. The
// reference holds until the entry is removed, for instance when Serialize replaces the whole map.
std::vector<uint8_t>& DALIQV_DeviceSettings::table_at(uint32_t number)
{
    const auto it = tables.find(number);
    if (it == tables.end()) throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

void register_qv_sensor_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // The maker and the settings family are entered under the same string that
    // DALI_IMPLEMENT_SERIAL gets above, so the three have to be changed together.
    makers.add("DALIQV_DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIQV_DeviceSettings>()); });
    archive.add(DALIQV_DeviceSettings::runtime_class);
    settings_families().add("DALIQV_DeviceSettings", family_of<DALIQV_DeviceSettings>());
}

// Gives a device default settings and features from its type and extype, without bus traffic.
// False means that the settings are missing or of another class, and then the device is left
// untouched. A type the switch does not list keeps its features and gets no table there.
bool init_qv_offline_settings(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALIQV_DeviceSettings*>(device.settings.get());
    if (!s) return false;
    using table = std::vector<uint8_t>;
    // Each default table is a Korrel table preset with its bytes, all of its
    // entries taken into the map.
    const auto put = [s](uint32_t number, const table& defaults) {
        // The entry count is the number of default bytes, so none is left out: motion_15 gives 15
        // entries and motion_16 gives 16.
        const KorrelParameterTable preset(static_cast<uint8_t>(number), defaults, static_cast<int>(defaults.size()));
        korrel_image_from_table(preset, s->tables[number]);
    };
    s->mode_byte = 1;
    s->event_address = 0;
    s->short_address = 0;
    s->short_address_given = 0;
    s->validity.set(DALIQV_DeviceSettings::mode_bit);
    s->validity.set(DALIQV_DeviceSettings::short_address_bit);
    // The two motion presets agree except for byte 5, which is 255 here and 170 in the longer one,
    // and for the longer one's sixteenth byte.
    const table motion_15{255, 0, 0, 0, 5, 255, 0, 66, 2, 66, 40, 0, 0, 125, 100};
    const table motion_16{255, 0, 0, 0, 5, 170, 0, 66, 2, 66, 40, 0, 0, 125, 100, 255};
    switch (device.type) {
    case 5:
        switch (device.extype()) {
        case 1011:
        case 1013:
            device.features = 11;  // motion, light, temperature
            put(8, motion_15);
            if (is_korrel_gl_sensor(device)) s->mode_byte = 0x11;
            break;
        case 1012:
        case 1026:
            put(8, motion_16);
            device.features = 3;
            break;
        case 1014: device.features = 3; break;
        // Any other extype of type 5 gets motion, light and temperature tables. The light values
        // have their validity bits set too, so take_old_qv_light_values will not replace these
        // defaults.
        default:
            device.features = 11;
            put(8, motion_16);
            put(9, {255, 0, 0, 0, 32, 32, 64, 64, 30, 60, 0, 0, 8, 0, 0, 0});
            put(10, {0, 0, 0, 0, 32, 32, 64, 64, 120, 20, 0, 0, 255, 255, 255, 255});
            put(11, {255, 0});
            s->temperature_correction = 0;
            s->auto_control = 1;
            s->reference_light_level = 62;
            s->validity.set(DALIQV_DeviceSettings::auto_control_bit);
            s->validity.set(DALIQV_DeviceSettings::reference_level_bit);
            break;
        }
        break;
    case 6: device.features = 7; break;
    case 7: device.features = 2; break;
    default: break;
    }
    // The four bytes match the four cells read_table_11_cells asks for with feature 30. This
    // stands after the switch, so they take the place of the two bytes that the default case puts
    // into table 11.
    if (device_supports_feature(&device, 30)) {
        put(11, {255, 0, 0, 0});
        put(12, table(80, 0));
    }
    return true;
}

// ---- macro codes ----

std::vector<qv_macro_pair> qv_macro_table(const CDALIDevice& device)
{
    std::vector<qv_macro_pair> pairs{{1, 1}, {3, 3}, {4, 4}, {5, 5}, {8, 8}};
    // Feature 18 adds the two pairs whose sides differ: the sensor's 6 stands for kind 10 and its
    // 7 for kind 11. Without the feature both lookups below answer -1 for them.
    if (device_supports_feature(&device, 18)) {
        pairs.push_back({6, 10});
        pairs.push_back({7, 11});
    }
    return pairs;
}

std::vector<qv_macro_pair> qv_macro_table(const std::shared_ptr<CDALIDevice>& device)
{
    if (device) return qv_macro_table(*device);
    // With no device there is no feature to ask about, so just the five common pairs are given.
    return {{1, 1}, {3, 3}, {4, 4}, {5, 5}, {8, 8}};
}

// Searches by the page's kind: with feature 18, kind 10 gives the sensor's 6. The -1 for an
// unknown number has to be replaced before the result goes into a byte cell, as write_tab_4 does
// with 0xFF.
int qv_macro_number_to_code(const CDALIDevice& device, int number)
{
    for (const qv_macro_pair& p : qv_macro_table(device))
        if (p.number == number) return p.device_code;
    return -1;
}

// Searches the other way, so 6 gives 10 with feature 18. To read_tab_4 a -1 means an action it
// cannot size; to write_tab_4 it means that the cell may hold a kind instead of the sensor's
// number.
int qv_macro_code_to_number(const CDALIDevice& device, int code)
{
    for (const qv_macro_pair& p : qv_macro_table(device))
        if (p.device_code == code) return p.number;
    return -1;
}

// The top bit of the mode is masked off, so 0x83 counts as 3: button 9 then gets 32, while button
// 7 keeps 96. read_tab_4 works out its command list limit by the same rule, so the two must agree.
int qv_macro_data_size(uint8_t ir_mode, int button) { return (ir_mode & 0x7F) == 3 && button >= 8 ? 32 : 96; }

// The answer has three forms: a count of zero or more, -1 for the command list of code 8, and
// nothing for a code outside 1..30 or one without a block. Code 4, for instance, has 9 parameters.
// Callers must test for nothing before they look at the sign.
std::optional<int> qv_action_parameter_count(int code)
{
    // Page codes 1..30; 12 and 25 have no block; 8 is a command list.
    static constexpr int counts[] = {2, 0, 3, 9, 1, 2, 1, -1, 1, 0, 0, -2, 33, 3, 2,
                                     2, 3, 3, 3, 3, 2, 4, 0, 0, -2, 33, 1, 2, 0, 0};
    if (code < 1 || code > 30) return std::nullopt;
    const int n = counts[code - 1];
    if (n == -2) return std::nullopt;
    return n;
}

// ---- reads ----

int DALIQVDeviceIO::get_read_step_estimate(CDALIDevice& device, int kind, int slot)
{
    const int ident = device.ident_read ? 0 : identification_steps;
    const held h(device);
    // Takes the length of the image already held as the forecast for the next read. Without
    // settings or without that table there is no forecast, and sized falls back to the fixed
    // figure of the case.
    const auto size = [&](int table) -> std::optional<int> {
        if (!h.settings || table < 0) return std::nullopt;
        const auto it = h.settings->tables.find(static_cast<uint32_t>(table));
        if (it == h.settings->tables.end()) return std::nullopt;
        return static_cast<int>(it->second.size());
    };
    const auto sized = [&](int table, int extra, int without) {
        const auto n = size(table);
        return n ? *n + extra : without;
    };
    // Less 5, the kind is the number of the read_tab method it estimates: 2 goes by table 9, which
    // read_tab_2 reads, and 7 by table 12.
    switch (kind - 5) {
    case 1:
    case 6: return sized(8, 8, 23) + ident;
    // Steps for features the device lacks are taken off. A 16-byte table 9 on a device with
    // feature 14 but not 23 gives 16 + 8 - 6 + 8 = 26, to which the identification steps are
    // added.
    case 2: return sized(9, 8, 24) - (feature(device, 14) ? 0 : 2) - (feature(device, 23) ? 0 : 6) + 8 + ident;
    case 3: return sized(10, 8, 25) + ident;
    // A slot out of range becomes table -1, for which size finds nothing, so the fixed 24 is used.
    case 4: return sized(slot >= 0 && slot < ir_slots ? ir_table(slot) : -1, 10, 24) + ident;
    case 5: return sized(8, 8, 24) - (feature(device, 25) ? 0 : 4) + 4 + ident;
    case 7: return sized(12, 14, 95) + 2 + ident;
    default: return 7 + ident;
    }
}

namespace {

// Works on the settings it is given, which may be a copy as in refresh_network_qv_sensors. Mode
// and event destination count only as a pair: if either query goes unanswered, mode_byte falls
// back to 1 and mode_bit is cleared, which keeps write_tab_0 from sending the fallback to the
// sensor.
io_results_t read_basics_into(CDALIDevice& device, S& s)
{
    return guarded(io_not_supported, [&]() -> io_results_t {
        const bool version = read_korrel_firmware_version(device);
        if (!feature(device, 15)) {
            s.mode_byte = 1;
            return version ? io_success : io_not_supported;
        }
        const auto mode = query(device, query_sensor_access_mode);
        if (!mode) {
            s.mode_byte = 1;
            s.validity.reset(S::mode_bit);
            return version ? io_partial : io_not_supported;
        }
        s.mode_byte = *mode;
        const auto em = query(device, query_em_destination);
        if (!em) {
            s.mode_byte = 1;
            s.validity.reset(S::mode_bit);
            return io_partial;
        }
        // The reply is brought into address form with bit 0 set: 10 and 11 both shift down to 5
        // and are stored as 11.
        s.event_address = address_byte(static_cast<uint8_t>(*em >> 1));
        s.validity.set(S::mode_bit);
        return version ? io_success : io_partial;
    });
}

}  // namespace

io_results_t DALIQVDeviceIO::read_basics(CDALIDevice& device)
{
    const held h(device);
    if (!h.settings) return io_wrong_settings;
    return read_basics_into(device, *h.settings);
}

// Without feature 25 nothing is read and the answer is success, so the caller's result rests on
// its other parts. With it, two cells are read, or four when feature 30 is there too; a failed
// read leaves the old image in place.
io_results_t DALIQVDeviceIO::read_table_11_cells(CDALIDevice& device, S& s)
{
    if (!feature(device, 25)) return io_success;
    KorrelParameterTable staging(11);
    if (!read_korrel_parameter_table(device, staging, 0, feature(device, 30) ? 4 : 2)) return io_not_supported;
    korrel_image_from_table(staging, s.tables[11]);
    return io_success;
}

io_results_t DALIQVDeviceIO::read_tab_0(CDALIDevice& device)
{
    return guarded_read(device, [&](S& s) -> io_results_t {
        // Cleared up front, so that an unanswered query or an exception on the way does not leave
        // an earlier address marked as known.
        s.validity.reset(S::short_address_bit);
        const bool f12 = feature(device, 12);
        bool mode_answered = false, address_answered = false;
        if (f12) {
            if (const auto mode = query(device, query_short_address_mode)) {
                s.short_address_given = *mode == 1 ? 1 : 0;
                mode_answered = true;
            }
            if (const auto address = query(device, query_short_address)) {
                // 0xFF: the sensor has no address; kept so the page shows none.
                s.short_address = *address == 0xFF ? uint8_t{0xFF} : address_byte(static_cast<uint8_t>(*address >> 1));
                s.validity.set(S::short_address_bit);
                address_answered = true;
            }
        }
        const io_results_t cells = read_table_11_cells(device, s);
        // Without feature 12 the table 11 cells alone decide. With it, one answer out of two gives
        // io_partial whatever the cells did, and two answers give io_success only if the cells
        // were read as well.
        if (cells == io_not_supported) return !f12 || (!mode_answered && !address_answered) ? io_not_supported : io_partial;
        return !f12 || (mode_answered && address_answered) ? io_success : io_partial;
    });
}

io_results_t DALIQVDeviceIO::read_tab_1(CDALIDevice& device)
{
    return guarded_read(device, [&](S& s) { return read_whole(device, s, 8) ? io_success : io_not_supported; });
}

namespace {

// Mode and reference level are stored as they arrive, before the table, so io_not_supported can
// still come with fresh values in these fields. A query without an answer clears its validity bit
// and leaves the old value standing.
io_results_t read_light_into(CDALIDevice& device, S& s)
{
    return guarded(io_not_supported, [&]() -> io_results_t {
        if (feature(device, 14)) {
            const auto mode = query(device, query_auto_light_mode);
            if (mode) s.auto_control = *mode;
            s.validity.set(S::auto_control_bit, mode.has_value());
            const auto reference = query(device, query_al_reference);
            if (reference) s.reference_light_level = *reference;
            s.validity.set(S::reference_level_bit, reference.has_value());
        } else {
            s.validity.reset(S::auto_control_bit);
            s.validity.reset(S::reference_level_bit);
        }
        if (!read_whole(device, s, 9)) return io_not_supported;
        // With feature 23, table 8 supplies the first four entries, which are laid over the table
        // 9 image just read. If that read fails, the image keeps table 9's own head and the result
        // is partial.
        if (feature(device, 23)) {
            KorrelParameterTable head(8);
            if (!read_korrel_parameter_table(device, head, 0, 4)) return io_partial;
            copy_head(head, s, 9);
        }
        return io_success;
    });
}

}  // namespace

io_results_t DALIQVDeviceIO::read_tab_2(CDALIDevice& device)
{
    const held h(device);
    if (!h.settings) return io_wrong_settings;
    return read_light_into(device, *h.settings);
}

io_results_t DALIQVDeviceIO::read_tab_3(CDALIDevice& device)
{
    return guarded_read(device, [&](S& s) -> io_results_t {
        // The correction and the table do not depend on each other: whichever arrives is kept, and
        // one without the other gives io_partial.
        const auto correction = query(device, query_temperature_correction);
        if (correction) s.temperature_correction = *correction;
        const bool table = read_whole(device, s, 10);
        if (correction && table) return io_success;
        return correction || table ? io_partial : io_not_supported;
    });
}

io_results_t DALIQVDeviceIO::read_tab_5(CDALIDevice& device)
{
    return guarded_read(device, [&](S& s) {
        const bool table = read_whole(device, s, 8);
        // Table 11 is tried even after table 8 has failed, because either part is kept by itself.
        return combine(table, read_table_11_cells(device, s));
    });
}

io_results_t DALIQVDeviceIO::read_tab_7(CDALIDevice& device)
{
    const held h(device);
    if (!h.settings) return io_wrong_settings;
    // Tested before any traffic, so a device without feature 30 is not asked for table 12.
    if (!feature(device, 30)) return io_not_supported;
    return guarded(io_not_supported, [&] {
        const bool table = read_whole(device, *h.settings, 12);
        return combine(table, read_table_11_cells(device, *h.settings));
    });
}

// Reads a list of four-byte entries up to and including the one that starts with command_list_end.
// The first entry comes through a table read, which also places the device's parameter pointer;
// the others follow by single queries, so no other parameter access may come between them.
bool DALIQVDeviceIO::read_ir_command_list(CDALIDevice& device, KorrelParameterTable& slot_table, int first, int limit)
{
    if (first < 0 || first > 254) return false;
    KorrelParameterTable list(slot_table.table_number);
    if (!read_korrel_parameter_table(device, list, static_cast<uint8_t>(first), 4)) return false;
    int bytes = 4;
    if (!(list.cells[first].has_value() && list.cells[first].value() == command_list_end)) {
        // The device's parameter pointer moves on by itself after each entry.
        for (;;) {
            // The limit is a cell number, not a length. With first 12 and limit 32, entries are
            // read at 16, 20, 24 and 28, and a list without an end entry by then is refused. The
            // second test keeps an entry from running past cell 254.
            if (first + bytes >= limit || first + bytes + 3 > 254) return false;
            for (int k = 0; k < 4; ++k) {
                const auto entry = query(device, korrel::query_parameter);
                if (!entry) return false;
                list.cells[first + bytes + k] = *entry;
            }
            const bool end = list.cells[first + bytes].value_or(0) == command_list_end;
            bytes += 4;
            if (end) break;
        }
    }
    // Copied only once the end entry has been seen, so a list that breaks off leaves slot_table as
    // it was.
    for (int c = first; c < first + bytes && c <= 254; ++c)
        if (list.cells[c].has_value()) slot_table.cells[c] = list.cells[c];
    return true;
}

// Answers 0 when the slot was read, -1 without QV settings, 1 for a bad slot or a failed exchange,
// 2 for a table that is too long or has gaps, 3 for an action whose parameter count is unknown,
// and 4 for a command list that could not be read.
int DALIQVDeviceIO::read_tab_4(CDALIDevice& device, int slot)
{
    const held h(device);
    if (!h.settings) return -1;
    S& s = *h.settings;
    if (slot < 0 || slot >= ir_slots) return 1;
    return guarded(1, [&] {
        // Read before the table because the mode sets the command list limit further down; without
        // an answer the mode already held is used.
        const auto mode = query(device, query_ir_mode);
        if (mode) s.ir_mode = *mode;
        s.validity.set(S::ir_mode_bit, mode.has_value());
        const auto status = query(device, query_ir_status, static_cast<uint8_t>(slot + 1));
        const uint32_t bit = 1u << slot;
        // The sensor counts slots from 1, the bits here from 0. An answer of 0x01 sets the slot's
        // bit, since bits 1 and 2 are clear; 0x02, 0x04 or no answer clears it.
        if (status && (*status & 0x06) == 0)
            s.button_status |= bit;
        else
            s.button_status &= ~bit;

        const uint8_t t = static_cast<uint8_t>(ir_table(slot));
        KorrelParameterTable staging(t);
        if (!read_korrel_parameter_table(device, staging, 0, -1)) return 1;
        const int32_t e = staging.entry_count;
        if (e > 255) return 2;
        // Each entry the table claims to have must carry a value. The std::max keeps a negative
        // count from turning into a huge size_t.
        if (e == 1 ? !staging.cells[0].has_value() : !staging.has_values(0, static_cast<size_t>(std::max(e, 0))))
            return 2;

        // Each action: its flag cell, its code cell, where its parameters start.
        const int second_first = qv_sensor::first_parameter_entry + staging.cells[11].value_or(0);
        const struct {
            unsigned flags, code;
            int first;
        } actions[] = {{6, 4, qv_sensor::first_parameter_entry}, {7, 5, second_first}};
        for (const auto& a : actions) {
            const optional_byte& flags = staging.cells[a.flags];
            // Bit 0x20 marks an action that is in use; others are passed over, and write_tab_4
            // goes by the same bit.
            if (!flags.has_value() || !(flags.value() & 0x20)) continue;
            // The cell keeps the sensor's macro number; its kind says how
            // many parameters follow.
            const int code = qv_macro_code_to_number(device, staging.cells[a.code].value_or(0));
            if (code < 0) staging.cells[a.code] = static_cast<uint8_t>(0xFF);
            const std::optional<int> n = qv_action_parameter_count(code);
            if (!n) return 3;
            if (*n > 0) {
                // Cell 11 can push the start beyond a byte's range, and the cast below would then
                // wrap round to a low cell and read the wrong parameters.
                if (a.first > 254) return 1;
                if (!read_korrel_parameter_table(device, staging, static_cast<uint8_t>(a.first), *n)) return 1;
            } else if (*n < 0) {
                const int limit = (s.ir_mode & 0x7F) == 3 && slot >= 8 ? 32 : 96;
                if (!read_ir_command_list(device, staging, a.first, limit)) return 4;
            }
        }
        int last = -1;
        // Parameters may have been read beyond the table's own entries, so the count is taken
        // again from the highest filled cell. With cell 40 as the last one it becomes 41, and the
        // image takes in the parameters too.
        for (int c = 254; c >= 0; --c)
            if (staging.cells[c].has_value()) {
                last = c;
                break;
            }
        staging.entry_count = last + 1;
        // The slot's image changes only here, so each earlier return leaves the old one in place,
        // although ir_mode and button_status have been updated by then.
        korrel_image_from_table(staging, s.tables[t]);
        return 0;
    });
}

// ---- writes ----

io_results_t DALIQVDeviceIO::write_tab_0(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] {
        if (feature(device, 12)) {
            // With no address given only the mode 0 goes out. Otherwise the stored byte is turned
            // back into an address: 11 shifts down to 5.
            if (s->short_address_given == 0) {
                send_with_dtr(device, set_short_address_mode, 0);
            } else if (!(s->short_address & 1) || s->short_address == 0xFF) {
                // An own address asked for, but none chosen (the sensor
                // answered none): the sensor keeps what it has; the byte
                // is no address and would have set A63.
            } else if (!dali_utilities::DALI::set_dali16_short_address(device, static_cast<uint8_t>((s->short_address >> 1) & 0x3F))) {
                return io_command_failed;
            }
        }
        // With mode_bit clear, mode_byte may be just the fallback 1 from a failed read, and
        // sending it would overwrite the sensor's real mode.
        if (!feature(device, 15) || !s->validity.test(S::mode_bit)) return io_success;
        send_with_dtr(device, store_sensor_access_mode, s->mode_byte);
        send_with_dtr(device, store_em_address, address_byte(s->em_destination()));
        if (!feature(device, 31)) return io_success;
        // Only cell 2 of table 11 is sent. Its other cells belong to other tabs: write_tab_5 sends
        // cells 0 and 1, and write_tab_7 sends cell 3.
        return write_part(device, staged(*s, 11), 2, 1) ? io_success : io_command_failed;
    });
}

namespace {

io_results_t write_whole_table(CDALIDevice& device, S& s, uint8_t table)
{
    const KorrelParameterTable staging = staged(s, table);
    // Without this test, a page whose settings lack the table would go on to a write with nothing
    // to send.
    if (!korrel_table_has_cells(staging)) return io_command_failed;
    return write_part(device, staging, 0, -1) ? io_success : io_command_failed;
}

// Entries 0..3 of a staging table sent as another table, and the copy of
// what was sent into that table's image.
io_results_t write_head_as(CDALIDevice& device, KorrelParameterTable staging, S& s, uint8_t table)
{
    // The staging table comes by value, so renumbering it does not affect the caller's. The image
    // is updated only after a successful write, so it does not run ahead of the sensor.
    staging.table_number = table;
    if (!write_part(device, staging, 0, 4)) return io_command_failed;
    copy_head(staging, s, table);
    return io_success;
}

}  // namespace

io_results_t DALIQVDeviceIO::write_tab_1(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] { return write_whole_table(device, *s, 8); });
}

io_results_t DALIQVDeviceIO::write_tab_3(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] { return write_whole_table(device, *s, 10); });
}

io_results_t DALIQVDeviceIO::write_tab_2(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    // The auto light mode is part of this tab: without it the tab cannot be
    // written, so nothing of it is sent.
    if (!feature(device, 14)) return io_command_failed;
    return guarded_write(device, [&] {
        const int32_t sub = korrel_sub_id(device);
        // These two extypes take only the first four entries and cell 12 from this tab; the others
        // get the whole table.
        const bool four_entries = sub == 1012 || sub == 1026;
        const KorrelParameterTable staging = staged(*s, 9);
        if (!write_part(device, staging, 0, four_entries ? 4 : -1)) return io_command_failed;
        if (four_entries) {
            // The pointer has to be set first, because store_parameter carries only the value and
            // no cell number. An absent cell 12 goes out as 0.
            send_with_dtr(device, korrel::store_parameter_pointer, 12);
            send_with_dtr(device, korrel::store_parameter, staging.cells[12].value_or(0));
        }
        send_with_dtr(device, store_auto_light_mode, s->auto_control);
        // The reference level is sent for mode 1, for any mode without feature 19, and for mode 2
        // with feature 29. A device with both features in mode 0 therefore keeps its own level.
        if ((feature(device, 29) && s->auto_control == 2) || !feature(device, 19) || s->auto_control == 1)
            send_with_dtr(device, store_al_reference, s->reference_light_level);
        // Table 8 gets the same first four entries, as its head is shared with table 9;
        // write_tab_5 and write_tab_6 do the same in the other direction.
        return write_head_as(device, staging, *s, 8);
    });
}

io_results_t DALIQVDeviceIO::write_tab_4(CDALIDevice& device, BaseDeviceSettings& settings, int slot)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    const held stored(device);
    return guarded_write(device, [&] {
        for (uint8_t t : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12}) {
            const auto page = s->tables.find(t);
            if (page == s->tables.end()) continue;
            // The chosen slot's table is sent even if unchanged; another slot's table goes out
            // only if it differs from the device's stored image or has none to compare with. A
            // slot above 10 switches the comparison off, so all of the page's IR tables are sent.
            if (slot <= 10 && t != ir_table(slot) && stored.settings) {
                const auto old = stored.settings->tables.find(t);
                if (old != stored.settings->tables.end() && old->second == page->second) continue;
            }
            // Macro codes are corrected in this staging copy, so the page's image keeps the bytes
            // it had.
            KorrelParameterTable staging = staged(*s, t);
            for (const auto& [flags, code] : {std::pair{6u, 4u}, std::pair{7u, 5u}}) {
                const optional_byte& f = staging.cells[flags];
                if (!f.has_value() || !(f.value() & 0x20)) continue;
                // The key table holds the sensor's macro number. Files of
                // earlier versions of this program hold the macro's kind
                // there instead (10 and 11 for the sensor's 6 and 7): those
                // still go out as the sensor's number.
                const int held = staging.cells[code].value_or(0);
                // The sensor's own number is tried first, and 6 stays 6 with feature 18. Only a
                // value unknown as such is looked up as a kind, and one unknown both ways goes out
                // as 0xFF.
                const int value = qv_macro_code_to_number(device, held) >= 0 ? held
                                                                             : qv_macro_number_to_code(device, held);
                staging.cells[code] = static_cast<uint8_t>(value < 0 ? 0xFF : value);
            }
            // Stops at the first failure; the tables sent before it stay written in the sensor.
            if (!write_part(device, staging, 0, -1)) return io_command_failed;
        }
        return io_success;
    });
}

io_results_t DALIQVDeviceIO::write_tab_5(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] {
        const KorrelParameterTable staging = staged(*s, 8);
        if (!write_part(device, staging, 0, -1)) return io_command_failed;
        // On a device with feature 14 the first four entries go to table 9 as well, so that motion
        // and light settings agree on them. A failure here ends the write before table 11.
        if (feature(device, 14) && write_head_as(device, staging, *s, 9) != io_success) return io_command_failed;
        if (feature(device, 25) && s->has_table(11))
            return write_part(device, staged(*s, 11), 0, 2) ? io_success : io_command_failed;
        return io_success;
    });
}

io_results_t DALIQVDeviceIO::write_tab_6(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] {
        const KorrelParameterTable staging = staged(*s, 8);
        if (!write_part(device, staging, 0, -1)) return io_command_failed;
        // Unlike write_tab_5, this sends the head to table 9 without asking for a feature.
        return write_head_as(device, staging, *s, 9);
    });
}

io_results_t DALIQVDeviceIO::write_tab_7(CDALIDevice& device, BaseDeviceSettings& settings)
{
    errors.clear();
    auto* s = dynamic_cast<S*>(&settings);
    if (!s) return io_wrong_settings;
    return guarded_write(device, [&] {
        // Cell 3 goes first, and if it fails table 12 is not sent at all.
        if (!write_part(device, staged(*s, 11), 3, 1)) return io_command_failed;
        return write_part(device, staged(*s, 12), 0, -1) ? io_success : io_command_failed;
    });
}

// ---- the daylight sensor's refresh ----

void refresh_network_qv_sensors(CDALIDevice& daylight_sensor, qv_refresh variant)
{
    const device_ptr network = daylight_sensor.get_parent();
    if (!network) return;
    // The wide variant takes in type 7 sensors and adds the second pass for the light values.
    const bool wide = variant == qv_refresh::basics_and_light_5_7;
    DALINetworkList* list = io_document_networks();
    const auto document_lock = [&] {
        // Without a document list the returned lock holds no mutex, and the walk goes on unlocked.
        return list ? std::unique_lock<std::recursive_mutex>(list->mutex) : std::unique_lock<std::recursive_mutex>();
    };
    std::vector<device_ptr> sensors;
    {
        // The lock ends with this block, so no bus read runs under it. The shared pointers
        // collected here keep the sensors alive even if they leave the network meanwhile.
        const auto lock = document_lock();
        for (const device_ptr& d : network->get_children()) {
            if (!d || d->device_class != korrel_qv_class) continue;
            if (d->type != 5 && d->type != 6 && !(wide && d->type == 7)) continue;
            if (dynamic_cast<S*>(d->settings.get())) sensors.push_back(d);
        }
    }
    // These are other devices than the one the worker reads: the bus is read
    // into a copy, and only the fields read are put into the device's
    // settings, under the document's lock that the UI's walks take too.
    for (const device_ptr& d : sensors) {
        const held h(*d);
        // A sensor whose mode is known already is not asked again, so repeated refreshes cost
        // traffic only for those that have not answered.
        if (!h.settings || h.settings->validity.test(S::mode_bit)) continue;
        S copy = *h.settings;
        read_basics_into(*d, copy);
        const auto lock = document_lock();
        // The read's result is not needed: after a failure the copy holds the fallback mode with
        // mode_bit clear, and both are carried over together.
        h.settings->mode_byte = copy.mode_byte;
        h.settings->event_address = copy.event_address;
        h.settings->validity.set(S::mode_bit, copy.validity.test(S::mode_bit));
    }
    if (!wide) return;
    for (const device_ptr& d : sensors) {
        const held h(*d);
        // A table 9 image counts as a sign that the light values have been read, so such sensors
        // are passed over.
        if (!h.settings || h.settings->has_table(9)) continue;
        S copy = *h.settings;
        read_light_into(*d, copy);
        const auto lock = document_lock();
        for (unsigned bit : {S::auto_control_bit, S::reference_level_bit})
            h.settings->validity.set(bit, copy.validity.test(bit));
        h.settings->auto_control = copy.auto_control;
        h.settings->reference_light_level = copy.reference_light_level;
        // A failed table read leaves no entry in the copy. None is made here either, so the next
        // wide refresh tries this sensor again.
        if (copy.has_table(9)) h.settings->tables[9] = copy.tables[9];
    }
}

bool take_old_qv_light_values(CDALIDevice& device, std::optional<uint8_t> light_control,
                              std::optional<uint8_t> light_level)
{
    auto* s = dynamic_cast<S*>(device.settings.get());
    if (!s) return false;
    // Older values only fill gaps: a field whose validity bit is set keeps its value, and one
    // filled here is marked valid, so a second call does not replace it.
    if (light_control && !s->validity.test(S::auto_control_bit)) {
        s->auto_control = *light_control;
        s->validity.set(S::auto_control_bit);
    }
    if (light_level && !s->validity.test(S::reference_level_bit)) {
        s->reference_light_level = *light_level;
        s->validity.set(S::reference_level_bit);
    }
    // True says only that the device has QV settings, even when neither value was taken.
    return true;
}
