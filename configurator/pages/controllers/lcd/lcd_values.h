#pragma once
// The value codes of the LCD room controller's parameter tables (table 0
// general settings, tables 1..8 one room each) and its default image.
//
//   temperature  b = (t + 40) x 2     0.5 degree steps, -40 .. 87.5
//   accuracy     b = a x 20           0.05 degree steps, 0 .. 12.75
//   time of day  hour and minute in two cells
// Conversions round halves away from zero and clamp to 0..255.

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>

class CDALIDevice;
class DALI_LCD_DeviceSettings;
class KorrelParameterTable;

namespace lcd {

// Room table cells.
namespace room_cell {
inline constexpr unsigned destinations = 0;  // 0..3
inline constexpr unsigned cmd_x_code = 4, cmd_y_code = 5, cmd_x_flags = 6, cmd_y_flags = 7;
inline constexpr unsigned setpoints = 8;      // 8..11
inline constexpr unsigned hours = 12, minutes = 16, days = 20;
inline constexpr unsigned accuracy = 24, options = 25, sensor_address = 27;
inline constexpr unsigned fans = 28;          // 28..31
inline constexpr unsigned name = 96;          // 96..111
inline constexpr unsigned name_length = 16;
}  // namespace room_cell
inline constexpr uint8_t setpoint_enabled = 0x80;
inline constexpr int room_count = 8;

uint8_t lcd_byte_from_temperature(double t);
double lcd_temperature_from_byte(uint8_t b);
uint8_t byte_from_accuracy(double a);
double accuracy_from_byte(uint8_t b);
double lcd_tenths_from_byte(uint8_t b);
uint8_t lcd_byte_from_tenths(double x);

// -20 <= t <= 70, 0 <= a <= 12.75 and t - a, t + a both within -20..70.
bool lcd_is_valid_setpoint(double t, double a);

// The time of day of two cells as the time pickers take it: that hour and
// minute of 1 January 2001, local time. The hour is the low 5 bits (above
// 23 counts as 0), the minute the low 6 bits (60 and above count as 0).
QDateTime lcd_time_from_hour_minute(uint8_t hour, uint8_t minute);
// The hour and minute of the local time; 31 and 63 for a time that is not
// valid.
void lcd_hour_minute_from_time(const QDateTime& time, uint8_t& hour, uint8_t& minute);

// "Mo,Di,..." for the set day bits (bit 0 Monday), "keine Auswahl" for none.
std::wstring lcd_weekday_text(uint8_t days);

// A number field: a decimal number with a point or a comma, the whole text;
// none otherwise.
std::optional<double> parse_number(const std::wstring& text);

// The room name of cells 96.. (up to 16 ASCII characters, trimmed); none
// when cell 96 is absent.
std::optional<std::wstring> room_name(const KorrelParameterTable& room);
enum class name_result { stored, too_long, not_ascii };
// Cells 96..111 become the name centred in spaces (an odd space right).
name_result store_room_name(KorrelParameterTable& room, const std::wstring& name);

// The offline default image: table 0 cells 0..3 zero, rooms 1..8 from the
// 110-byte room image with the room's digit in its name.
void fill_default_image(DALI_LCD_DeviceSettings& settings);
// The same into the device's settings; nothing for settings of another class.
void set_lcd_default_settings(CDALIDevice& device);

}  // namespace lcd
