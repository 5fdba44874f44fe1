#include "configurator/pages/controllers/lcd/lcd_values.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include <QLocale>
#include <QString>

#include "configurator/io/control/korrel_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"

namespace lcd {

namespace {

uint8_t clamped(double v)
{
    const double r = std::round(v);  // halves away from zero
    return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

}  // namespace

uint8_t lcd_byte_from_temperature(double t) { return clamped((t + 40.0) * 2.0); }
double lcd_temperature_from_byte(uint8_t b) { return b * 0.5 - 40.0; }
double lcd_tenths_from_byte(uint8_t b) { return b * 0.1; }
// x * 10 rather than x / 0.1: the division misses exact halves (0.15 / 0.1
// is just below 1.5), which must round up.
uint8_t lcd_byte_from_tenths(double x) { return clamped(x * 10.0); }
// The accuracy counts in half tenths (0.05 degree steps).
uint8_t byte_from_accuracy(double a) { return lcd_byte_from_tenths(a * 2.0); }
double accuracy_from_byte(uint8_t b) { return lcd_tenths_from_byte(b) * 0.5; }

bool lcd_is_valid_setpoint(double t, double a)
{
    const auto inside = [](double v) { return v >= -20.0 && v <= 70.0; };
    return inside(t) && a >= 0.0 && a <= 12.75 && inside(t - a) && inside(t + a);
}

QDateTime lcd_time_from_hour_minute(uint8_t hour, uint8_t minute)
{
    int h = hour & 0x1F, m = minute & 0x3F;
    if (h > 23) h = 0;
    if (m > 59) m = 0;
    return QDateTime(QDate(2001, 1, 1), QTime(h, m));
}

void lcd_hour_minute_from_time(const QDateTime& time, uint8_t& hour, uint8_t& minute)
{
    const QTime local = time.isValid() ? time.toLocalTime().time() : QTime();
    if (!local.isValid()) {
        hour = 31;
        minute = 63;
        return;
    }
    hour = static_cast<uint8_t>(local.hour() & 0x1F);
    minute = static_cast<uint8_t>(local.minute() & 0x3F);
}

std::wstring lcd_weekday_text(uint8_t days)
{
    static const wchar_t* names[] = {L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa", L"So"};
    std::wstring out;
    for (int d = 0; d < 7; ++d) {
        if (!(days >> d & 1)) continue;
        if (!out.empty()) out += L",";
        out += page_text(639 + d, names[d]);
    }
    return out.empty() ? page_text(1095, L"keine Auswahl") : out;
}

std::optional<double> parse_number(const std::wstring& text)
{
    // The program's locale does not decide: the decimals follow a point, and
    // a text with a comma is no number (the field then takes its default).
    // Spaces around the number are not part of it: a value typed with a
    // stray space is taken as typed, not silently replaced by the default
    // and written to the panel so.
    const QString t = QString::fromStdWString(text).trimmed();
    // The C locale would take a comma as a thousands separator ("1,500").
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::wstring> room_name(const KorrelParameterTable& room)
{
    if (!room[room_cell::name]) return std::nullopt;
    std::wstring name;
    for (unsigned c = room_cell::name; c < room_cell::name + room_cell::name_length; ++c) {
        if (!room[c] || room[c].value() >= 0x80) break;
        name += static_cast<wchar_t>(room[c].value());
    }
    const auto first = std::find_if_not(name.begin(), name.end(), [](wchar_t c) { return std::iswspace(c); });
    const auto last = std::find_if_not(name.rbegin(), name.rend(), [](wchar_t c) { return std::iswspace(c); }).base();
    return first < last ? std::wstring(first, last) : std::wstring();
}

name_result store_room_name(KorrelParameterTable& room, const std::wstring& name)
{
    if (name.size() > room_cell::name_length) return name_result::too_long;
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c > 0x7F; })) return name_result::not_ascii;
    for (unsigned c = 0; c < room_cell::name_length; ++c) room[room_cell::name + c] = uint8_t{0x20};
    const unsigned start = room_cell::name + static_cast<unsigned>(room_cell::name_length - name.size()) / 2;
    for (size_t i = 0; i < name.size(); ++i) room[start + i] = static_cast<uint8_t>(name[i]);
    return name_result::stored;
}

void fill_default_image(DALI_LCD_DeviceSettings& settings)
{
    KorrelParameterTable& general = settings.table(0);
    for (unsigned c = 0; c <= 3; ++c) general[c] = uint8_t{0};
    for (int r = 1; r <= room_count; ++r) {
        KorrelParameterTable& room = settings.table(r);
        for (unsigned c = 0; c < 110; ++c) {
            uint8_t v = 0;
            if (c == 5) v = 0xFE;
            else if (c >= 8 && c <= 11) v = 0x7C;  // 22.0 degrees
            else if (c == 24) v = 0x28;            // 2.00 degrees
            else if (c >= 28 && c <= 95) v = 0xFF;
            else if (c >= 96) v = static_cast<uint8_t>("    Room 1    "[c - 96]);
            room[c] = v;
        }
        room[105] = static_cast<uint8_t>('0' + r);
    }
}

void set_lcd_default_settings(CDALIDevice& device)
{
    if (auto* s = dynamic_cast<DALI_LCD_DeviceSettings*>(device.settings.get())) fill_default_image(*s);
}

}  // namespace lcd
