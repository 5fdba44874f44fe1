#include "configurator/pages/colour_gear/dali1_gear_page.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/device_info/gear_levels.h"

#include "configurator/pages/colour_gear/dt7/dt7_page.h"
#include "configurator/pages/colour_gear/rgb_page.h"
#include "configurator/pages/colour_gear/rgbw_page.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"
#include "configurator/pages/colour_gear/xy/xy_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_page.h"
#include "configurator/pages/device_types/xy_device_settings.h"

std::wstring partial_read_text(const std::wstring& silent, const std::wstring& ended_at)
{
    std::wstring text = L"The device was read; these values did not answer and are not shown: " + silent + L".";
    if (!ended_at.empty())
        text += L" The read ended at the " + ended_at + L": the values after it were not read and are not shown.";
    return text;
}

namespace dali1_colour_entry {

QString text(uint16_t value, uint16_t mask, bool kelvin)
{
    if (value == mask) return "MASK";
    if (kelvin) {
        // Mirek 0 shows as 0 K, which an entry takes back as mirek 0.
        const std::optional<unsigned> k = colour_text::kelvin_of_mirek(value);
        return k ? QString::number(*k) : QString("MASK");
    }
    return QString::number(value);
}

std::optional<uint16_t> value(const QString& text, uint16_t mask, uint16_t maximum, bool kelvin)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare("MASK", Qt::CaseInsensitive) == 0) return mask;
    // A Kelvin entry that is no whole number, or 1..15 K (which have no
    // 16-bit mirek), is refused with a message rather than taken as MASK: a
    // typo would otherwise take the scene's colour temperature off the gear
    // on the write without a word. 0 K is mirek 0.
    if (kelvin) return colour_text::mirek_of_kelvin_text(t.toStdWString());
    // A channel entry that is no whole number is refused with a message
    // (and nothing is written) rather than taken as MASK: a typo would
    // otherwise silently leave the channel out of the scene on the write.
    // A whole number above the largest level is that level (255 and more
    // give 254); only "MASK" or an empty entry ask for no channel level.
    for (const QChar c : t)
        if (c < QChar('0') || c > QChar('9')) return std::nullopt;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok);
    // Digits beyond the range of a number are still above the largest level.
    if (!ok || v > maximum) return maximum;
    return static_cast<uint16_t>(v);
}

QString whole_percent_text(uint8_t level) { return QString::fromStdWString(gear_levels::whole_percent_text(level)); }

uint8_t whole_percent_level(const std::wstring& text)
{
    // The whole text is the number: a mistyped character anywhere, however
    // long the text, makes the scene MASK rather than a level.
    if (text.empty()) return 0;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != L'\0') return 255;
    return gear_levels::whole_percent_to_level(value);
}

}  // namespace dali1_colour_entry

namespace {

template <class Page>
void add_kind()
{
    using traits = typename Page::traits_type;
    add_device_page_kind({traits::page_kind, traits::template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == device_class::control_gear && device.settings &&
                                     typeid(*device.settings) == typeid(typename traits::settings);
                          },
                          [] { return static_cast<BaseDevicePage*>(new Page); },
                          {}});
}


}  // namespace

void install_dali1_gear_pages()
{
    add_kind<CDALICWWWProperties>();
    add_kind<CDALIRGBProperties>();
    add_kind<CDALIRGBWProperties>();
    add_kind<DALI0_10LEProperties>();
    add_kind<DALI_DT7MainPage>();
    add_kind<CDALIXYProperties>();
}
