/*
 * Converts DALI colour values to packed screen colours, and colours, durations, sizes, numbers and
 * times to text, with parsers for colour and duration texts. The colour texts of three and four
 * channels share one parser and one formatter, so "MASK" and 255 mean the same in both directions.
 * Conversions that can fail return false and leave the packed colour unwritten, whereas the colour
 * text parsers fill their channels in any case. Words for durations follow the tree's language
 * setting, dates and times the default QLocale.
 */
#include "configurator/tree/tree_utilities.h"

#include "configurator/tree/tree_texts.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <vector>

#include "common/text/point_numbers.h"
namespace tree_util {

namespace {

struct point {
    double x, y;
};

// The chromaticities the colour gear can be asked for; the last vertex
// repeats the first.
constexpr std::array<point, 74> chromaticity_polygon{{
    {0.6932, 0.2398}, {0.6119, 0.202},  {0.4521, 0.1271}, {0.3456, 0.0778}, {0.3069, 0.0599}, {0.2875, 0.051},
    {0.2033, 0.0123}, {0.1958, 0.0089}, {0.1779, 0},      {0.1704, 0.0003}, {0.1675, 0.0004}, {0.1651, 0.0014},
    {0.1627, 0.003},  {0.1524, 0.0097}, {0.1355, 0.0311}, {0.1285, 0.0417}, {0.1091, 0.0704}, {0.1007, 0.0939},
    {0.0894, 0.1259}, {0.0758, 0.1646}, {0.0565, 0.2226}, {0.0436, 0.2827}, {0.0323, 0.3426}, {0.0217, 0.3997},
    {0.0157, 0.4385}, {0.0115, 0.4778}, {0.0076, 0.5168}, {0.005, 0.54},    {0.0038, 0.5613}, {0.0019, 0.5845},
    {0.001, 0.6029},  {0.001, 0.6175},  {0, 0.6309},      {0.001, 0.6454},  {0.001, 0.659},   {0.0018, 0.6687},
    {0.0046, 0.7016}, {0.0075, 0.7277}, {0.0109, 0.7543}, {0.0203, 0.779},  {0.0248, 0.7887}, {0.03, 0.8006},
    {0.0389, 0.8162}, {0.0494, 0.8241}, {0.0531, 0.8269}, {0.0699, 0.8332}, {0.0745, 0.8341}, {0.0833, 0.8341},
    {0.0911, 0.8341}, {0.099, 0.8311},  {0.1065, 0.8287}, {0.118, 0.825},   {0.1285, 0.8214}, {0.1394, 0.816},
    {0.1788, 0.7963}, {0.2136, 0.7693}, {0.2479, 0.7418}, {0.3001, 0.6985}, {0.3447, 0.6572}, {0.3853, 0.6193},
    {0.4144, 0.5903}, {0.4512, 0.5536}, {0.4608, 0.5429}, {0.5054, 0.4984}, {0.516, 0.4868},  {0.5945, 0.4084},
    {0.6506, 0.3523}, {0.6603, 0.3435}, {0.6932, 0.3107}, {0.7245, 0.2787}, {0.7296, 0.2729}, {0.7345, 0.2687},
    {0.7377, 0.2614}, {0.6932, 0.2398},
}};

// Even-odd test: counts the edges that a ray from the point towards larger x crosses; an odd
// number means inside. The edge from the last vertex to the first has no length, as both are the
// same point, and so never counts.
bool inside_polygon(double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = chromaticity_polygon.size() - 1; i < chromaticity_polygon.size(); j = i++) {
        const point a = chromaticity_polygon[i], b = chromaticity_polygon[j];
        // The first condition holds only when the edge's ends lie on different sides of y, so b.y
        // - a.y cannot be zero in the division after it.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

double clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

std::wstring trim(const std::wstring& text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::iswspace(text[a])) ++a;
    while (b > a && std::iswspace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

bool iequals(const std::wstring& a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// One channel token: decimal, else hexadecimal; unreadable or above 255: 255.
// readable is cleared for a token that is no number.
uint8_t channel_token(const std::wstring& token, bool& readable)
{
    // Decimal goes first, so "10" is ten and not sixteen; only a token with other characters left
    // over is read as hexadecimal, as "1F" for 31. A number too large for wcstoul comes back as
    // its maximum and ends as 255 too.
    if (token.empty()) return 255;
    wchar_t* end = nullptr;
    unsigned long v = std::wcstoul(token.c_str(), &end, 10);
    if (*end != 0) {
        v = std::wcstoul(token.c_str(), &end, 16);
        if (*end != 0) {
            readable = false;
            return 255;
        }
    }
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// The channels of a colour text (all 255 where the text gives none); true
// when the text could be read: "MASK", "#" with hexadecimal digits, or one
// to count numbers. An empty text, a "#" without a number, a token that is
// no number or more tokens than channels cannot be read.
bool parse_channels(const std::wstring& input, uint8_t* out[], int count)
{
    // Set before anything can fail, so channels the text does not reach hold 255: "10,20" for
    // three channels gives 10, 20, 255. After a failure the channels read so far may already be
    // stored, so callers must go by the return value.
    for (int i = 0; i < count; ++i) *out[i] = 255;
    const std::wstring text = trim(input);
    if (iequals(text, L"MASK")) return true;
    if (!text.empty() && text[0] == L'#') {
        wchar_t* end = nullptr;
        const std::wstring digits = text.substr(1);
        const unsigned long long v = std::wcstoull(digits.c_str(), &end, 16);
        if (digits.empty() || *end != 0) return false;
        // The digits are aligned to the last channel: "#FF8000" gives 255, 128, 0 for three
        // channels but 0, 255, 128, 0 for four. Digits beyond the channels are dropped from the
        // front.
        for (int i = 0; i < count; ++i) *out[i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
        return true;
    }
    int n = 0;
    int tokens = 0;
    bool readable = true;
    std::wstring token;
    // Ends the current token. Empty tokens are passed over, so ", " counts as one separator and
    // "10,,20" fills the first two channels. Tokens beyond count are still counted but not stored,
    // which lets the final check reject the text.
    auto flush = [&] {
        if (!token.empty()) {
            ++tokens;
            if (n < count) *out[n++] = channel_token(token, readable);
        }
        token.clear();
    };
    for (wchar_t c : text) {
        // The minus sign is a separator here, so a token never carries a sign.
        if (std::wstring_view(L" ,-./").find(c) != std::wstring_view::npos)
            flush();
        else
            token += c;
    }
    // The last token has no separator behind it and would be lost without this call.
    flush();
    return readable && tokens > 0 && tokens <= count;
}

// Only when all channels are 255 is the text "MASK"; a single 255 among others stays a number, as
// in "255,0,0". parse_channels turns "MASK" back into the same bytes.
std::wstring format_bytes(const uint8_t* bytes, int count)
{
    bool mask = true;
    for (int i = 0; i < count; ++i) mask = mask && bytes[i] == 255;
    if (mask) return L"MASK";
    std::wstring text;
    for (int i = 0; i < count; ++i) text += (i ? L"," : L"") + std::to_wstring(unsigned{bytes[i]});
    return text;
}

// Widens char by char without decoding, which is right for ASCII such as the number texts passed
// here.
std::wstring wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

}  // namespace

bool cie_xy_to_rgb(uint32_t xy, packed_colour& out)
{
    const double x = (xy >> 16) / 65536.0, y = (xy & 0xFFFF) / 65536.0;
    // The "MASK" value 0xFFFF in both halves lies near (1, 1), outside the polygon, and is refused
    // here. The test on y keeps the divisions by y below from meeting zero.
    if (!inside_polygon(x, y) || y <= 0) return false;
    // xyY to XYZ with a fixed luminance of 0.01: the pair carries no brightness, so only the ratio
    // of the channels matters.
    const double X = x / y / 100, Y = 0.01, Z = (1 - x - y) / y / 100;
    // Linear sRGB from XYZ. Colours outside the sRGB gamut give negative channels, which the loop
    // below raises to 0.
    double c[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                   0.0557 * X - 0.2040 * Y + 1.0570 * Z};
    double largest = 0;
    for (double& v : c) {
        // The sRGB transfer curve, linear near black and a power above it. Channels are cut to
        // whole steps before the largest is taken.
        v = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
        v = std::max(0.0, std::trunc(v * 255));
        largest = std::max(largest, v);
    }
    // Black has no hue to scale up: no colour rather than a division by zero.
    if (largest <= 0) return false;
    // Scales the strongest channel to 255. For x 0.3127 and y 0.329 all three channels come to 25,
    // and so to 255, 255, 255.
    out = pack_rgb(static_cast<unsigned>(c[0] * 255 / largest), static_cast<unsigned>(c[1] * 255 / largest),
                   static_cast<unsigned>(c[2] * 255 / largest));
    return true;
}

bool mirek_to_rgb(uint16_t mirek, packed_colour& out)
{
    if (mirek == 0xFFFF || mirek == 0) return false;
    // Kelvin in hundreds, with both divisions rounding down: 370 mirek gives 2702 K and k = 27.
    // Above 10000 mirek k becomes 0.
    const int k = (1000000 / mirek) / 100;
    // Below 100 K the approximation takes the logarithm of zero.
    if (k <= 0) return false;
    double red, green, blue;
    // Two fitted curves meet at 6600 K: above it blue is full and red falls, up to it red is full
    // and blue grows. For k = 27 the lower branch gives 255, 166, 87.
    if (k > 66) {
        red = clamp255(329.698727466 * std::pow(k - 60, -0.1332047592));
        green = clamp255(288.1221695283 * std::pow(k - 60, -0.0755148492));
        blue = 255;
    } else {
        red = 255;
        green = clamp255(99.4708025861 * std::log(k) - 161.1195681661);
        // Below 2000 K blue is 0, which also keeps k - 10 positive for the logarithm.
        blue = k >= 66 ? 255 : k < 20 ? 0 : clamp255(138.5177312231 * std::log(k - 10) - 305.0447927307);
    }
    out = pack_rgb(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
    return true;
}

packed_colour hsv_to_rgb(double hue, double s, double v)
{
    auto scale = [](double c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0, 1.0) * 254)); };
    // Without saturation the result is a grey and the hue is not looked at, so the hue of -1 that
    // rgb_to_hsv gives for greys does no harm here.
    if (s <= 0) return pack_rgb(scale(v), scale(v), scale(v));
    if (hue >= 360) hue = 0;
    const double h = hue / 60;
    const int sector = static_cast<int>(h);
    const double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    // Each sector covers 60 degrees; v is the strongest channel, p the weakest, and q falls or t
    // rises within the sector. Hue 30 with s and v at 1 is sector 0 with f = 0.5, so t = 0.5 and
    // the result is 254, 127, 0. The default case is sector 5, since 360 was turned into 0.
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return pack_rgb(scale(r), scale(g), scale(b));
}

// Unlike hsv_to_rgb, the hue here is a fraction of the full circle, 0 to 1, and channels are cut
// rather than rounded. Each channel reads the same curve between p and q, a third of the circle
// apart. Hue 0 with s = 1 and l = 0.5 gives q = 1, p = 0 and so 254, 0, 0.
packed_colour hsl_to_rgb(double hue, double s, double l)
{
    auto scale = [](double c) { return static_cast<unsigned>(std::clamp(c, 0.0, 1.0) * 254); };
    if (s <= 0) return pack_rgb(scale(l), scale(l), scale(l));
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    auto channel = [&](double t) {
        // One step of 1 is enough to bring t back into 0 to 1, as the hue is moved by no more than
        // a third.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    return pack_rgb(scale(channel(hue + 1.0 / 3)), scale(channel(hue)), scale(channel(hue - 1.0 / 3)));
}

void rgb_to_hsv(uint8_t r8, uint8_t g8, uint8_t b8, double& hue, double& saturation, double& value)
{
    // 254 is full scale, matching hsv_to_rgb. A channel of 255 gives slightly more than 1, which
    // the clamp there takes back to 254.
    const double r = r8 / 254.0, g = g8 / 254.0, b = b8 / 254.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    value = mx;
    if (d < 0.00001 || mx <= 0) {
        saturation = 0;
        // A grey has no hue; -1 marks that, so callers must test for it before they use the hue as
        // an angle.
        hue = -1;
        return;
    }
    saturation = d / mx;
    // The strongest channel picks the third of the circle, the other two the offset in it. 254,
    // 127, 0 gives 0.5 and so 30 degrees; 254, 0, 127 gives -30, which the last line turns into
    // 330.
    if (r >= mx)
        hue = (g - b) / d;
    else if (g >= mx)
        hue = 2 + (b - r) / d;
    else
        hue = 4 + (r - g) / d;
    hue *= 60;
    if (hue < 0) hue += 360;
}

bool parse_rgb_text(const std::wstring& text, uint8_t& r, uint8_t& g, uint8_t& b)
{
    uint8_t* out[] = {&r, &g, &b};
    return parse_channels(text, out, 3);
}

bool parse_rgbw_text(const std::wstring& text, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& w)
{
    uint8_t* out[] = {&r, &g, &b, &w};
    return parse_channels(text, out, 4);
}

std::wstring format_rgb_text(const uint8_t bytes[3]) { return format_bytes(bytes, 3); }
std::wstring format_rgbw_text(const uint8_t bytes[4]) { return format_bytes(bytes, 4); }
std::wstring format_rgb_values(const uint8_t& r, const uint8_t& g, const uint8_t& b)
{
    const uint8_t bytes[3] = {r, g, b};
    return format_bytes(bytes, 3);
}
std::wstring format_rgbw_values(const uint8_t& r, const uint8_t& g, const uint8_t& b, const uint8_t& w)
{
    const uint8_t bytes[4] = {r, g, b, w};
    return format_bytes(bytes, 4);
}

std::wstring format_channel_values(uint32_t value, int count)
{
    // The array below has four bytes, so a larger count would read past its end.
    if (count < 1 || count > 4) return {};
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return format_bytes(bytes, count);
}

// Adds up numbers with their units d, h, m, s and ms to milliseconds: "1h30m" and "1.5h" both give
// 5400000. The unit must be lower case and follow its digits directly; other characters are
// skipped. Each unit counts once, so "1h 2h" is one hour.
int32_t parse_duration(const std::wstring& text)
{
    double total = 0;
    bool seen_d = false, seen_h = false, seen_m = false, seen_s = false, seen_ms = false;
    bool fraction = false;
    double integer_part = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!std::iswdigit(text[i])) {
            fraction = false;
            ++i;
            continue;
        }
        double number = 0;
        int digits = 0;
        while (i < text.size() && std::iswdigit(text[i])) number = number * 10 + (text[i++] - L'0'), ++digits;
        // Digits after a point are divided by their own power of ten, so that "1.05s" is 1.05 and
        // not 1.5 seconds.
        double value = fraction ? integer_part + number / std::pow(10.0, digits) : number;
        if (i >= text.size()) {
            total += value;  // a number at the end counts as milliseconds
            break;
        }
        const wchar_t unit = text[i];
        double factor = 0;
        bool* seen = nullptr;
        if (unit == L'.') {
            integer_part = number;
            fraction = true;
            ++i;
            continue;
        }
        // "ms" has to be tested before "m", or "5ms" would be read as five minutes. Its extra ++i
        // steps over the s, and the common ++i below over the other letter.
        if (unit == L'd') factor = 86400000, seen = &seen_d;
        else if (unit == L'h') factor = 3600000, seen = &seen_h;
        else if (unit == L'm' && i + 1 < text.size() && text[i + 1] == L's') factor = 1, seen = &seen_ms, ++i;
        else if (unit == L'm') factor = 60000, seen = &seen_m;
        else if (unit == L's') factor = 1000, seen = &seen_s;
        fraction = false;
        ++i;
        if (!seen || *seen) continue;
        *seen = true;
        total += value * factor;
    }
    // Keeps the sum within 32 bits: "30d" would be 2592000000 ms and comes back as 2147483647, a
    // little under 25 days.
    return static_cast<int32_t>(std::clamp(std::llround(total), static_cast<long long>(INT32_MIN),
                                           static_cast<long long>(INT32_MAX)));
}

// Splits from the longest unit down, leaving out units with a count of 0. Seconds left over are
// dropped, and so is whatever max_parts leaves no room for.
std::wstring format_duration_words(uint32_t seconds, int max_parts, uint32_t year_seconds)
{
    if (seconds < 60) return tree_builtin_text(300);
    // Unit length and the text of its singular (the plural follows it).
    const std::pair<uint32_t, unsigned> units[] = {
        {year_seconds, 290}, {604800, 292}, {86400, 294}, {3600, 296}, {60, 298}};
    std::wstring text;
    int written = 0;
    uint32_t rest = seconds;
    for (const auto& [length, name] : units) {
        if (written >= max_parts) break;
        // A year length of 0 would divide by zero; skipping it leaves the weeks as the longest
        // unit.
        if (length == 0) continue;
        const uint32_t count = rest / length;
        rest %= length;
        if (count == 0) continue;
        // rest is already reduced here, so 60 or more means a further part follows if max_parts
        // allows it; otherwise this part is the last and gets the joining word. 183660 s with
        // three parts: before the hours rest is 60, so a comma; before the minute it is 0, so text
        // 301.
        if (written > 0) text += rest >= 60 && written + 1 < max_parts ? L", " : tree_builtin_text(301);
        text += std::to_wstring(count) + L" " + tree_builtin_text(count == 1 ? name : name + 1);
        ++written;
    }
    return text;
}

std::wstring format_byte_size(uint32_t bytes)
{
    static const wchar_t* units[] = {L"B", L"KB", L"MB", L"GB"};
    uint32_t q = bytes, r = 0;
    int unit = 0;
    // r keeps only the remainder of the last division, enough for the one decimal shown. The unit
    // limit stops at GB, the last entry of units.
    while (q > 1023 && unit < 3) {
        r = q % 1024;
        q /= 1024;
        ++unit;
    }
    // Adds 0.005 before the whole-number test below. 1536 bytes give 1.505 and "1.5 KB"; 2047
    // bytes give about 2.004 and so "2 KB" without a decimal.
    const float t = (100.0f * (static_cast<float>(q) + static_cast<float>(r) / 1024.0f) + 0.5f) / 100.0f;
    wchar_t buffer[64];
    if (t - std::floor(t) < 0.01f)
        std::swprintf(buffer, 64, L"%d %ls", static_cast<int>(t), units[unit]);
    else
        std::swprintf(buffer, 64, L"%0.1f %ls", static_cast<double>(t), units[unit]);
    return buffer;
}

std::wstring format_double_compact(double value, double tolerance)
{
    // Always a decimal point, whatever the C library's locale: the texts are
    // read back by parsers that know only the point.
    const std::string full = fixed_point_text(value);
    std::string s = full;
    if (!s.empty()) {
        const char last = s.back();
        size_t start = s.size();
        while (start > 0 && s[start - 1] == last) --start;
        // A run of zeros is cut only when it lies behind the point, so "100" keeps its zeros;
        // "2.000" loses the point as well.
        if (last == '0' && s.find('.') != std::string::npos && start > s.find('.')) {
            s.erase(start);
            if (!s.empty() && s.back() == '.') s.pop_back();
        } else if (last == '9' && start > 0 && std::isdigit(static_cast<unsigned char>(s[start - 1])) &&
                   s.find('.') != std::string::npos && start > s.find('.')) {
            s.erase(start);
            s.back() = static_cast<char>(s.back() + 1);
        }
    }
    double back = 0;
    const bool whole = read_point_number(s, back, std::chars_format::fixed);
    // The short text is used only if it reads back closer to the value than tolerance. The
    // comparison is strict, so a tolerance of 0 gives the full text.
    const std::string& chosen = (whole && std::fabs(back - value) < tolerance) ? s : full;
    return wide(chosen.c_str());
}

std::wstring format_file_time(uint64_t filetime)
{
    if (filetime == 0) return {};
    // 100 ns ticks since 1601-01-01 to milliseconds since 1970.
    constexpr int64_t epoch_difference_ms = 11644473600000LL;
    // Dividing while still unsigned brings the largest input well within the signed range; times
    // before 1970 then become negative milliseconds.
    const int64_t ms = static_cast<int64_t>(filetime / 10000) - epoch_difference_ms;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QLocale locale;
    return (locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ') +
            locale.toString(local.time(), QLocale::LongFormat))
        .toStdWString();
}

std::wstring format_date_by_locale(int64_t time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return QLocale().toString(local.date(), QLocale::ShortFormat).toStdWString();
}

std::wstring format_time_by_locale(int64_t time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return QLocale().toString(local.time(), QLocale::LongFormat).toStdWString();
}

// Starts with the byte at index 3, so the array holds the address lowest byte first, the order in
// which a little-endian machine stores the number format_ipv4_text takes.
std::wstring format_ipv4_dotted(const uint8_t bytes[4])
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%d.%d.%d.%d", bytes[3], bytes[2], bytes[1], bytes[0]);
    return buffer;
}

std::string format_ipv4_text(uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

// Adds little-endian 16-bit words, an odd last byte as the low half of a word. The result is the
// plain sum; a caller that needs the checksum has to invert it.
uint16_t ones_complement_sum16(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += bytes[i] | bytes[i + 1] << 8;
    if (length & 1) sum += bytes[length - 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

// Likeness of the first n characters, 1 for equal and 0 for nothing in common. A differing
// character of a costs its distance to the first place it has in b, or n if b lacks it, so the sum
// stays within n * n. "abc" against "acb" with n = 3 costs 1 + 1 and gives 7/9. Swapping a and b
// can change the result.
double text_similarity(const std::wstring& a, const std::wstring& b, size_t n)
{
    if (n == 0) return 1;
    // Past its end a text reads as zero characters, so n may exceed either length and missing
    // characters count as differences.
    auto at = [](const std::wstring& s, size_t i) { return i < s.size() ? s[i] : L'\0'; };
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        if (at(a, i) == at(b, i)) continue;
        size_t j = 0;
        while (j < n && at(b, j) != at(a, i)) ++j;
        sum += j < n ? std::fabs(static_cast<double>(i) - static_cast<double>(j)) : static_cast<double>(n);
    }
    const double nn = static_cast<double>(n) * static_cast<double>(n);
    return (nn - sum) / nn;
}

}  // namespace tree_util
