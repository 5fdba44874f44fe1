#pragma once
// One interface over the maker's three real-time clock families: the clock
// with the moment it was read, the time zone, the daylight-saving switch,
// the geographic coordinates and whether schedules need them.
//
// The clock itself (stored clock, read time, clock-valid flag) lives in the
// device's own settings; time zone, daylight saving, coordinates and
// schedules in the working settings the pages edit. Banks are edited
// through typed bank adapters that require the family's settings class and
// never create a missing bank: a bank that cannot be loaded gives no value.

#include <cstdint>
#include <memory>
#include <optional>

#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/settings_adapter.h"

struct rtc_coordinates {
    double latitude = 0;
    double longitude = 0;
    bool ok = false;
};
struct rtc_coordinates_request {
    double latitude = 0;
    double longitude = 0;
    bool recompute = false;
};
struct rtc_time_zone {
    int8_t value = 0;
    bool ok = false;
};
struct rtc_daylight_saving {
    bool on = false;
    bool ok = false;
};
struct rtc_read_time {
    int32_t value = 0;
    bool ok = false;
};

class rtc_coordinates_adapter {
public:
    explicit rtc_coordinates_adapter(std::shared_ptr<CDALIDevice> device);

    bool is_valid() const;
    clock_reading read_device_clock();
    bool write_device_clock(const clock_value& value, int32_t& read_time);
    clock_value get_stored_clock() const;
    void store_clock(const clock_value& value, int32_t read_time);
    bool has_clock_valid_flag() const;
    bool is_clock_invalid() const;
    clock_ticks get_stored_clock_ticks() const;
    rtc_read_time get_read_time() const;
    bool supports_coordinates() const;
    // source 0: the device's own settings, otherwise the working settings.
    rtc_coordinates get_coordinates(int source) const;
    void set_coordinates(const rtc_coordinates_request& request);
    void clear_coordinates();
    bool has_astro_schedules() const;
    rtc_time_zone get_time_zone() const;
    void set_time_zone(int8_t value);
    rtc_daylight_saving get_daylight_saving() const;
    void set_daylight_saving(bool on);

    // The clock pages' names for the same values.
    bool has_coordinates() const { return supports_coordinates(); }
    // The working settings' coordinates.
    std::optional<rtc_coordinates> get_coordinates() const;
    bool astro_times_used() const { return has_astro_schedules(); }
    std::optional<int8_t> get_utc_offset() const;
    void set_utc_offset(int8_t value) { set_time_zone(value); }
    // The offset of a reading is the PC clock minus the device clock, in seconds.
    clock_reading read_clock() { return read_device_clock(); }
    bool write_clock(double ole_date, int32_t& offset);
    void store_clock_reading(double ole_date, int32_t offset);
    std::optional<int32_t> stored_clock_offset() const;
    // 100 ns since 1970, the device clock read as UTC.
    std::optional<int64_t> stored_clock_time() const;

    BaseDeviceSettings* settings;
    int32_t settings_class;
    std::shared_ptr<CDALIDevice> device;

    // A family's cells and features, by product.
    struct family;

private:
    const family* find_family() const;
    BaseDeviceSettings* own_settings() const;
    bool feature(int number) const;
    // The stored date fields of the own settings, when all six cells are there.
    bool stored_fields(calendar_fields& out) const;
    // The coordinates bank number in the chosen settings' family.
    bool coordinates_bank(uint8_t& bank) const;
};

// Degrees to millionths of a degree, truncated toward zero, within the 32-bit
// range; the all-ones value is kept for "not set".
int32_t degrees_to_millionths(double degrees);
