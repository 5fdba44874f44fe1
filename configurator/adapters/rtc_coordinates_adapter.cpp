/*
 * Serves the clock, time zone, daylight saving and coordinates of three device families that keep
 * these values in different cells. A table row chosen by product number names the bank, cell and
 * feature for each value, and a device without a row has nothing to give and is never written. The
 * stored clock is read and written in the device's own settings, while edits of zone, daylight
 * saving and coordinates go to the working settings. Access to the live clock and the astro table
 * goes through adapter_services hooks, which are tested before each call because they may be
 * unset.
 */
#include "configurator/adapters/rtc_coordinates_adapter.h"

#include <array>
#include <cmath>
#include <limits>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_device_settings.h"

struct rtc_coordinates_adapter::family {
    // Both slots are compared, so a family with one product repeats it; a 0 left in the second
    // slot would match a device of type 0.
    std::array<int32_t, 2> products;
    std::string_view class_name;
    bool date_in_parameters;  // cells 30..35 second..year, else bank cells 15..20 year..second
    // The older row's 0 is never opened as a bank: the date code branches on date_in_parameters
    // first, and is_clock_invalid stops at the missing flag.
    uint8_t datetime_bank;    // with the date in a bank
    // First of four parameter cells in the own settings, even for the families that keep the date
    // in a bank.
    unsigned read_time_cell;
    int clock_valid_feature;  // -2: no flag, -1: always, else the feature it needs
    uint8_t settings_bank;    // time zone (cell 23) and daylight saving (cell 22, bit 7)
    int coordinates_feature;  // -1: none needed
    int time_zone_feature;
    int daylight_saving_feature;
    uint8_t coordinates_bank;  // 0: the number in cell 29 of the settings bank of the own settings
};

namespace {

// By product: the older family (328, 338) needs firmware features for its
// coordinates (47), time zone (45) and daylight saving (44).
const std::array<rtc_coordinates_adapter::family, 3> rtc_families{{
    {{328, 338}, "DALIRTC_DeviceSettings_2", true, 0, 36, -2, 3, 47, 45, 44, 0},
    {{461, 461}, "DALI2_PSRTC_DeviceSettings", false, 4, 41, 145, 4, -1, -1, -1, 5},
    {{474, 474}, "DALI2_RTCSeq_DeviceSettings", false, 7, 41, -1, 7, -1, -1, -1, 8},
}};

constexpr uint8_t clock_valid_cell = 12;
constexpr uint8_t daylight_saving_cell = 22;
constexpr uint8_t time_zone_cell = 23;
constexpr uint8_t coordinates_bank_cell = 29;
// The same cell number as clock_valid_cell, but in another bank: product 461 has its flag in bank
// 4 and its coordinates in bank 5.
constexpr uint8_t latitude_cell = 12;
constexpr uint8_t longitude_cell = 16;
constexpr uint8_t first_date_cell = 15;
constexpr unsigned first_date_parameter = 30;

using bank_edit = typed_memory_bank_adapter<DALI2MemoryBank>;

// A signed 32-bit big-endian value of four cells, when all are present.
bool read_i32(const base_memory_bank& b, uint8_t cell, int32_t& out)
{
    // All four cells must be there, since the fallback 0 of get_u32 would pass for a real
    // coordinate on the equator or the prime meridian.
    if (!b.has_values(cell, 4)) return false;
    out = static_cast<int32_t>(b.get_u32({b.bank_number(), cell, 4}, 0));
    return true;
}

}  // namespace

int32_t degrees_to_millionths(double degrees)
{
    // Toward zero, so that -0.0000005 stays 0 and never becomes the all-ones
    // "not set"; a product a rounding error below a whole number (16.37 x 1e6
    // gives 16369999.99...) counts as that number.
    double v = degrees * 1e6;
    // Only a product within a millionth of a whole number snaps to it. For -0.0000005 degrees v is
    // -0.5, which round() takes to -1, but the distance of 0.5 is too large, so trunc() makes it
    // 0.
    if (const double whole = std::round(v); std::abs(v - whole) < 1e-6) v = whole;
    v = std::trunc(v);
    // The negated comparison also catches NaN, for which every ordering test is false. Neither NaN
    // nor an out-of-range value may reach the cast below, where the conversion would be undefined.
    if (!(v > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
    if (v > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The class declares settings and settings_class before device, so d is still full when
// working_settings_of reads it and is moved from last. Declaring device first would leave d empty
// here. A null device gives null settings and class none.
rtc_coordinates_adapter::rtc_coordinates_adapter(std::shared_ptr<CDALIDevice> d)
    : settings(d ? working_settings_of(*d) : nullptr), settings_class(classify_device_settings(settings)),
      device(std::move(d))
{
}

// Looks at the product number alone; whether the settings object really is of the family's class
// is tested later, by settings_is_of or by the typed bank. The pointer goes into the constant
// table, so it can be kept.
const rtc_coordinates_adapter::family* rtc_coordinates_adapter::find_family() const
{
    if (!device) return nullptr;
    for (const family& f : rtc_families)
        if (device->type == f.products[0] || device->type == f.products[1]) return &f;
    return nullptr;
}

bool rtc_coordinates_adapter::is_valid() const { return find_family() != nullptr; }

BaseDeviceSettings* rtc_coordinates_adapter::own_settings() const { return device ? device->settings.get() : nullptr; }

// A negative number means that no firmware feature is needed, so the device is not asked. Callers
// find the family first, which also proves that device is not null.
bool rtc_coordinates_adapter::feature(int number) const { return number < 0 || device_supports_feature(device.get(), number); }

clock_reading rtc_coordinates_adapter::read_device_clock()
{
    if (!find_family() || !adapter_services().read_rtc_clock) return {};
    // A read that fails gives the same default reading as an unknown product or an unset hook.
    return adapter_services().read_rtc_clock(*device).value_or(clock_reading{});
}

// Only the hook can fill read_time; when the family or the hook is missing the caller's value
// stays as it was.
bool rtc_coordinates_adapter::write_device_clock(const clock_value& value, int32_t& read_time)
{
    if (!find_family() || !adapter_services().write_rtc_clock) return false;
    return adapter_services().write_rtc_clock(*device, value, read_time);
}

bool rtc_coordinates_adapter::stored_fields(calendar_fields& out) const
{
    const family* f = find_family();
    BaseDeviceSettings* own = own_settings();
    if (!f || !own) return false;
    uint8_t c[6] = {};  // year - 2000, month, day, hour, minute, second
    if (f->date_in_parameters) {
        auto* s = dali2_part(own, classify_device_settings(own));
        if (!s || !settings_is_of(own, f->class_name) || !s->has_parameters(first_date_parameter, 6)) return false;
        // Parameters run from second to year, the reverse of c: parameter 30 (second) lands in
        // c[5] and parameter 35 (year) in c[0].
        for (unsigned i = 0; i < 6; ++i) c[5 - i] = s->get_parameter(first_date_parameter + i);
    } else {
        bank_edit bank(f->datetime_bank, own, f->class_name);
        const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
        if (!b || !b->has_values(first_date_cell, 6)) return false;
        // Bank cells already run from year to second, so cell 15 goes to c[0]. has_values above
        // guarantees that value() finds a byte in each.
        for (unsigned i = 0; i < 6; ++i) c[i] = b->cells[first_date_cell + i].value();
    }
    // The year is one byte counted from 2000, so a stored 24 gives 2024.
    out = {2000 + c[0], c[1], c[2], c[3], c[4], c[5]};
    return true;
}

clock_value rtc_coordinates_adapter::get_stored_clock() const
{
    calendar_fields fields;
    if (!stored_fields(fields)) return {};
    clock_value v = make_clock_value(fields);
    // The older family keeps no date that fails its check.
    if (find_family()->date_in_parameters && v.status != 0) return {};
    // The newer families hand out a date that failed the check together with its nonzero status,
    // so callers have to look at status.
    return v;
}

void rtc_coordinates_adapter::store_clock(const clock_value& value, int32_t read_time)
{
    const family* f = find_family();
    BaseDeviceSettings* own = own_settings();
    // The class is tested before the first write, so settings of another family keep both their
    // date cells and their read time cells.
    if (!f || !own || !settings_is_of(own, f->class_name)) return;
    auto* s = dali2_part(own, classify_device_settings(own));
    if (!s) return;
    if (f->date_in_parameters) {
        // A scratch bank lets datetime_bank_set_date do the encoding for both layouts. The loop
        // then reverses the order: cell 20 (second) goes to parameter 30 and cell 15 (year) to
        // parameter 35.
        base_memory_bank cells;  // the six fields the way a date-time bank holds them
        datetime_bank_set_date(cells, value);
        for (unsigned i = 0; i < 6; ++i)
            s->set_parameter(first_date_parameter + i, cells.cells[first_date_cell + 5 - i].value());
    } else {
        bank_edit bank(f->datetime_bank, own, f->class_name);
        if (base_memory_bank* b = bank.get_edit_bank(false)) datetime_bank_set_date(*b, value);
    }
    // The offset may be negative and is stored in two's complement: -5 becomes 0xFFFFFFFB, which
    // get_read_time casts back to -5.
    s->set_parameter_u32(f->read_time_cell, static_cast<uint32_t>(read_time));
}

bool rtc_coordinates_adapter::has_clock_valid_flag() const
{
    const family* f = find_family();
    // -2 has to be sorted out before feature(), which takes any negative number as present.
    return f && f->clock_valid_feature != -2 && feature(f->clock_valid_feature);
}

bool rtc_coordinates_adapter::is_clock_invalid() const
{
    // No device counts as an invalid clock, whereas a family without the flag, or a bank that
    // cannot be loaded, does not.
    if (!device) return true;
    const family* f = find_family();
    if (!f || !has_clock_valid_flag()) return false;
    bank_edit bank(f->datetime_bank, own_settings(), f->class_name);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    // Only a loaded cell holding 0 marks the clock invalid; an empty optional does not equal
    // optional_byte(0).
    return b && b->cells[clock_valid_cell] == optional_byte(0);
}

clock_ticks rtc_coordinates_adapter::get_stored_clock_ticks() const
{
    calendar_fields fields;
    if (!stored_fields(fields)) return {};
    const auto seconds = unix_seconds_from_fields(fields);
    if (!seconds) return {};
    // Seconds become 100 ns ticks: one day, 86,400 s, gives 864,000,000,000.
    return {*seconds * 10'000'000, true};
}

rtc_read_time rtc_coordinates_adapter::get_read_time() const
{
    const family* f = find_family();
    BaseDeviceSettings* own = own_settings();
    auto* s = own ? dali2_part(own, classify_device_settings(own)) : nullptr;
    if (!f || !s || !settings_is_of(own, f->class_name) || !s->has_parameters(f->read_time_cell, 4)) return {};
    return {static_cast<int32_t>(s->get_parameter_u32(f->read_time_cell)), true};
}

bool rtc_coordinates_adapter::supports_coordinates() const
{
    const family* f = find_family();
    return f && feature(f->coordinates_feature);
}

// Finds the bank number only. For the older family it comes from the own settings even when the
// caller then opens that bank in the working settings, so both objects are read at the same place.
bool rtc_coordinates_adapter::coordinates_bank(uint8_t& number) const
{
    const family* f = find_family();
    if (!f || !feature(f->coordinates_feature)) return false;
    // A fixed number, 5 or 8, needs no lookup; 0 sends the older family to cell 29 of its settings
    // bank.
    if (f->coordinates_bank != 0) {
        number = f->coordinates_bank;
        return true;
    }
    bank_edit work(f->settings_bank, own_settings(), f->class_name);
    const base_memory_bank* b = work.is_valid() ? work.get_edit_bank(false) : nullptr;
    if (!b || !b->cells[coordinates_bank_cell].has_value()) return false;
    number = b->cells[coordinates_bank_cell].value();
    return true;
}

rtc_coordinates rtc_coordinates_adapter::get_coordinates(int source) const
{
    uint8_t number = 0;
    if (!coordinates_bank(number)) return {};
    BaseDeviceSettings* chosen = source == 0 ? own_settings() : settings;
    bank_edit bank(number, chosen, find_family()->class_name);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    int32_t lat = 0, lon = 0;
    // The two values count only as a pair: if either is incomplete or all ones, which reads as -1,
    // there are no coordinates.
    if (!b || !read_i32(*b, latitude_cell, lat) || !read_i32(*b, longitude_cell, lon) || lat == -1 || lon == -1)
        return {};
    // Undoes degrees_to_millionths: 16370000 gives 16.37.
    return {lat / 1e6, lon / 1e6, true};
}

void rtc_coordinates_adapter::set_coordinates(const rtc_coordinates_request& request)
{
    uint8_t number = 0;
    if (!coordinates_bank(number)) return;
    const family* f = find_family();
    bank_edit bank(number, settings, f->class_name);
    base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b) return;
    // Rounded: truncating 16.37 degrees gives 16,369,999 millionths.
    b->set_u32(latitude_cell, static_cast<uint32_t>(degrees_to_millionths(request.latitude)));
    b->set_u32(longitude_cell, static_cast<uint32_t>(degrees_to_millionths(request.longitude)));
    // The new coordinates are already in the bank here, so they stay stored even when no recompute
    // follows, and the hook below gets the bank with them in it.
    if (!request.recompute || !adapter_services().recompute_astro_table) return;
    // The time zone: of the own settings for the older family, else of the working settings when known.
    BaseDeviceSettings* zone_settings = f->date_in_parameters ? own_settings() : settings;
    bank_edit zone(f->settings_bank, zone_settings, f->class_name);
    const base_memory_bank* z = zone.is_valid() ? zone.get_edit_bank(false) : nullptr;
    const bool known = z && z->cells[time_zone_cell].has_value();
    // Without a known zone the older family still recomputes, with zone 0; the others leave their
    // table as it is.
    if (!known && !f->date_in_parameters) return;
    // The cell holds a signed byte, so 0xFE means -2.
    const int8_t tz = known ? static_cast<int8_t>(z->cells[time_zone_cell].value()) : 0;
    // The builder behind DALIRTC_CommonBank::update_astro_table, for the
    // device's own product: this adapter serves more than the DALI-1 clock.
    adapter_services().recompute_astro_table(device->type, *b, tz);
}

void rtc_coordinates_adapter::clear_coordinates()
{
    uint8_t number = 0;
    if (!coordinates_bank(number)) return;
    bank_edit bank(number, settings, find_family()->class_name);
    base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b) return;
    // All ones in both values is what get_coordinates takes as not set. Zeros would not do, as
    // they are a valid position.
    b->set_u32(latitude_cell, 0xFFFFFFFF);
    b->set_u32(longitude_cell, 0xFFFFFFFF);
}

bool rtc_coordinates_adapter::has_astro_schedules() const
{
    const family* f = find_family();
    if (!f || !settings || !adapter_services().has_astro_schedules) return false;
    return adapter_services().has_astro_schedules(device->type, *settings);
}

rtc_time_zone rtc_coordinates_adapter::get_time_zone() const
{
    const family* f = find_family();
    // The older family needs feature 45 here; the others have -1 and always pass.
    if (!f || !feature(f->time_zone_feature)) return {};
    bank_edit bank(f->settings_bank, settings, f->class_name);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b || !b->cells[time_zone_cell].has_value()) return {};
    return {static_cast<int8_t>(b->cells[time_zone_cell].value()), true};
}

void rtc_coordinates_adapter::set_time_zone(int8_t value)
{
    const family* f = find_family();
    if (!f || !feature(f->time_zone_feature)) return;
    bank_edit bank(f->settings_bank, settings, f->class_name);
    // Without an editable bank the value is dropped silently, so a caller that must know has to
    // read it back.
    if (base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr)
        b->cells[time_zone_cell] = static_cast<uint8_t>(value);
}

rtc_daylight_saving rtc_coordinates_adapter::get_daylight_saving() const
{
    const family* f = find_family();
    if (!f || !feature(f->daylight_saving_feature)) return {};
    bank_edit bank(f->settings_bank, settings, f->class_name);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b || !b->cells[daylight_saving_cell].has_value()) return {};
    return {(b->cells[daylight_saving_cell].value() & 0x80) != 0, true};
}

void rtc_coordinates_adapter::set_daylight_saving(bool on)
{
    const family* f = find_family();
    if (!f || !feature(f->daylight_saving_feature)) return;
    bank_edit bank(f->settings_bank, settings, f->class_name);
    base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b) return;
    // The switch is bit 7 only, and the other seven bits are kept: 0x05 becomes 0x85 when on and
    // 0x05 again when off. A cell with no value counts as 0, so it holds a value afterwards.
    const uint8_t old = b->cells[daylight_saving_cell].value_or(0);
    b->cells[daylight_saving_cell] = static_cast<uint8_t>(on ? old | 0x80 : old & 0x7F);
}

// ---- the clock pages' names

namespace {

// A clock value of an OLE date; status 1 when it is no calendar date.
clock_value clock_value_of(double ole_date)
{
    return {ole_date, ole_date_to_fields(ole_date) ? 0 : 1, true};
}

}  // namespace

std::optional<rtc_coordinates> rtc_coordinates_adapter::get_coordinates() const
{
    // Any source other than 0 selects the working settings.
    const rtc_coordinates c = get_coordinates(1);
    if (!c.ok) return std::nullopt;
    return c;
}

std::optional<int8_t> rtc_coordinates_adapter::get_utc_offset() const
{
    const rtc_time_zone z = get_time_zone();
    if (!z.ok) return std::nullopt;
    return z.value;
}

bool rtc_coordinates_adapter::write_clock(double ole_date, int32_t& offset)
{
    return write_device_clock(clock_value_of(ole_date), offset);
}

void rtc_coordinates_adapter::store_clock_reading(double ole_date, int32_t offset)
{
    store_clock(clock_value_of(ole_date), offset);
}

std::optional<int32_t> rtc_coordinates_adapter::stored_clock_offset() const
{
    const rtc_read_time t = get_read_time();
    // Absence is told by ok, because 0 is a real offset: the two clocks agreed.
    if (!t.ok) return std::nullopt;
    return t.value;
}

std::optional<int64_t> rtc_coordinates_adapter::stored_clock_time() const
{
    const clock_ticks t = get_stored_clock_ticks();
    if (!t.ok) return std::nullopt;
    return t.ticks;
}
