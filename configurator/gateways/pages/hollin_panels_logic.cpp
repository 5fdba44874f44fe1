/*
 * Supplies the contents and edits behind the gateway page's lists, circadian curve and sensor
 * table, apart from their widgets. The three models follow one path: load copies tables out of the
 * settings, the editing methods change that copy, and store puts it into the settings the caller
 * passes, so nothing reaches those settings before store runs. The power-rating functions keep no
 * copy; they look the gear up behind the gateway on each call. Rows carry their table index or
 * line and address, so an edit still finds its entry after sorting.
 */
#include "configurator/gateways/pages/hollin_panels_logic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <tuple>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_texts.h"
#include "configurator/sending/device_send.h"

// ---------------------------------------------------------------- EM devices

void hollin_em_devices_model::load(const DALIHollinSettings& s)
{
    copy_.em_device_table = s.em_device_table;
    changed_ = false;
}

void hollin_em_devices_model::store(DALIHollinSettings& s) const { s.em_device_table = copy_.em_device_table; }

std::vector<hollin_em_row> hollin_em_devices_model::rows() const
{
    const auto& t = copy_.em_device_table;
    std::vector<int> used;
    for (size_t i = 0; i < t.size; ++i)
        if (t.is_valid(i) && !t.records[i].is_free()) used.push_back(int(i));
    // Sorts by byte 2 first, then bytes 0 and 1, so an entry whose group is unset (0xFF) comes
    // after those in groups 0 to 7. The vector holds table indexes, not records, so each row still
    // names its slot once the order has changed.
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
        const auto& x = t.records[size_t(a)].bytes;
        const auto& y = t.records[size_t(b)].bytes;
        return std::tie(x[2], x[0], x[1]) < std::tie(y[2], y[0], y[1]);
    });
    std::vector<hollin_em_row> out;
    for (int i : used) {
        const auto& b = t.records[size_t(i)].bytes;
        out.push_back({i, std::to_wstring(i), std::to_wstring(b[0]), fmt::format(L"A{}", b[1]), std::to_wstring(b[2])});
    }
    return out;
}

namespace {

// The settings take an entry as a value whose low byte is byte 0.
uint32_t em_value(const hollin_em_device& e)
{
    return uint32_t(e.bytes[3]) << 24 | uint32_t(e.bytes[2]) << 16 | uint32_t(e.bytes[1]) << 8 | e.bytes[0];
}

}  // namespace

hollin_em_devices_model::edit_result hollin_em_devices_model::add(const hollin_em_device& entry, int& index)
{
    index = -1;
    if (copy_.contains_em_device(entry)) return edit_result::duplicate;
    index = copy_.add_em_device(em_value(entry));
    if (index < 0) return edit_result::full;
    changed_ = true;
    return edit_result::stored;
}

hollin_em_devices_model::edit_result hollin_em_devices_model::edit(int index, const hollin_em_device& entry)
{
    if (index < 0 || size_t(index) >= DALIHollinSettings::em_devices) return edit_result::full;
    // slot refers into copy_ itself, so the blanking below is visible to contains_em_device. The
    // old record must go back on a refusal, or the device would vanish from the list.
    hollin_em_device& slot = copy_.em_device_at(uint32_t(index));
    const hollin_em_device before = slot;
    slot = hollin_em_device{};  // the entry is no duplicate of itself
    if (copy_.contains_em_device(entry)) {
        slot = before;
        return edit_result::duplicate;
    }
    copy_.set_em_device(uint32_t(index), em_value(entry));
    changed_ = true;
    return edit_result::stored;
}

void hollin_em_devices_model::remove(int index)
{
    if (index < 0 || size_t(index) >= DALIHollinSettings::em_devices) return;
    copy_.delete_em_device(size_t(index));
    changed_ = true;
}

hollin_em_device hollin_em_entry(int line, int address, int group, const hollin_em_device& before)
{
    hollin_em_device e = before;
    e.bytes[0] = line >= 0 && line <= 3 ? uint8_t(line) : uint8_t(0xFF);
    e.bytes[1] = address >= 0 && address <= 63 ? uint8_t(address) : uint8_t(0xFF);
    e.bytes[2] = group >= 0 && group <= 7 ? uint8_t(group) : uint8_t(0xFF);
    return e;
}

// ----------------------------------------------------------------- circadian

void hollin_circadian_model::load(const DALIHollinSettings& s)
{
    enabled_ = s.validity.test(hollin_valid::circadian);
    changed_ = false;
    hour_ = -1;
    if (!enabled_) return;
    table_ = s.circadian_table;
    // Selecting hour 0 runs store_sliders, which can rewrite that hour's values and set changed_,
    // for example when a stored 50 becomes 0. changed_ is cleared again afterwards so that loading
    // alone does not count as an edit.
    select_hour(0);
    changed_ = false;
}

void hollin_circadian_model::store(DALIHollinSettings& s) const
{
    if (!s.validity.test(hollin_valid::circadian) || !enabled_) return;
    s.circadian_table = table_;
    s.validity.set(hollin_valid::circadian);
}

uint16_t hollin_circadian_model::value(int which, int hour) const
{
    if (hour < 0 || hour > 23) return 0;
    return (which & 1 ? table_.december : table_.june)[size_t(hour)];
}

// Clamping fits both values to the slider's range and store_sliders writes the result back, so
// merely selecting an hour can alter it: 25000 becomes 20000, and 1 to 99 become 0. An hour
// outside 0 to 23 leaves the selection as it was.
void hollin_circadian_model::select_hour(int hour)
{
    if (hour < 0 || hour > 23) return;
    hour_ = hour;
    for (int w = 0; w < 2; ++w) slider_[size_t(w)] = std::clamp(int(value(w, hour)), slider_min, slider_max);
    store_sliders();
}

void hollin_circadian_model::move_slider(int which, int position)
{
    slider_[size_t(which & 1)] = std::clamp(position, slider_min, slider_max);
    store_sliders();
}

// Negative numbers and 1 to 99 leave the slider where it is, so half-typed input does not disturb
// the curve: on the way to 2700, the texts 2 and 27 have no effect, then 270 and 2700 move the
// slider. 30000 gives back 20000 with the slider unmoved.
std::optional<std::wstring> hollin_circadian_model::type_value(int which, const std::wstring& text)
{
    const auto number = parse_wstring_int(text);
    if (number) {
        if (*number == 0) slider_[size_t(which & 1)] = slider_min;
        else if (*number >= 100 && *number <= slider_max) slider_[size_t(which & 1)] = int(*number);
        else if (*number > slider_max) return std::to_wstring(slider_max);
    }
    store_sliders();
    return std::nullopt;
}

// Writes both columns of the selected hour, whichever slider moved. Position 99 is stored as 0,
// positions from 100 up as they are. Does nothing until an hour is selected, and sets changed_
// only when a stored value really differs.
void hollin_circadian_model::store_sliders()
{
    if (hour_ < 0 || hour_ > 23) return;
    for (int w = 0; w < 2; ++w) {
        const int p = slider_[size_t(w)];
        const uint16_t v = p < 100 ? 0 : uint16_t(p);
        auto& column = w ? table_.december : table_.june;
        if (column[size_t(hour_)] != v) changed_ = true;
        column[size_t(hour_)] = v;
    }
}

std::array<std::wstring, 3> hollin_circadian_model::row(int hour) const
{
    return {fmt::format(L"{:02d}:00", hour), std::to_wstring(value(0, hour)), std::to_wstring(value(1, hour))};
}

bool hollin_circadian_model::group_active(int line, int group) const
{
    return line >= 0 && line < 4 && group >= 0 && group < 16 && (table_.group_masks[size_t(line)] >> group & 1);
}

void hollin_circadian_model::set_group_active(int line, int group, bool on)
{
    if (line < 0 || line >= 4 || group < 0 || group >= 16) return;
    uint16_t& mask = table_.group_masks[size_t(line)];
    // Group 3 is bit value 8: switching it on turns mask 0x0001 into 0x0009, switching it off
    // again restores 0x0001.
    const uint16_t next = on ? uint16_t(mask | 1u << group) : uint16_t(mask & ~(1u << group));
    if (next != mask) changed_ = true;
    mask = next;
}

// -------------------------------------------------------------- power ratings

namespace {

// The whole text as a number; none for an empty or partly numeric text.
std::optional<double> parse_whole_double(const std::wstring& text)
{
    // wcstod skips leading white space, so it is refused here to keep the whole-text rule.
    // Leftover text, a range error, and the spellings of infinity and not-a-number that wcstod
    // accepts are refused below.
    if (text.empty() || std::iswspace(wint_t(text.front()))) return std::nullopt;
    wchar_t* end = nullptr;
    errno = 0;
    const double v = std::wcstod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long> parse_whole_long(const std::wstring& text)
{
    if (text.empty()) return std::nullopt;
    wchar_t* end = nullptr;
    errno = 0;
    const long v = std::wcstol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

// The lookup shared by listing and storing ratings, so both accept the same gear. Line and address
// are checked here because they may come from unpacked item data. Null also stands for an empty
// line slot or gear without a valid rating adapter.
device_ptr rated_gear(DALIHollin& gateway, int line, int address)
{
    auto& lines = gateway.get_lines();
    if (line < 0 || size_t(line) >= lines.size() || address < 0 || address > 63 || !lines[size_t(line)]) return nullptr;
    device_ptr d = lines[size_t(line)]->get_immediate_sub_device_at_address(address, device_class::control_gear);
    if (!d || !power_rating_adapter(*d).is_valid()) return nullptr;
    return d;
}

}  // namespace

std::vector<hollin_power_row> hollin_power_rows(DALIHollin& gateway)
{
    std::vector<hollin_power_row> out;
    for (int l = 0; l < int(gateway.get_lines().size()); ++l)
        for (int a = 0; a < 64; ++a) {
            const device_ptr d = rated_gear(gateway, l, a);
            if (!d) continue;
            power_rating_adapter rating(*d);
            hollin_power_row r;
            r.line = l;
            r.address = a;
            r.line_text = std::to_wstring(l);
            r.address_text = fmt::format(L"A{}", a);
            r.name = d->name;
            if (rating.has_power_rating()) r.power = fmt::format(L"{:.6g}", rating.get_power_rating());
            out.push_back(std::move(r));
        }
    return out;
}

bool hollin_set_power_text(DALIHollin& gateway, uint32_t item_data, const std::wstring& text)
{
    const int line = int(item_data >> 8 & 0xFF), address = int(item_data & 0xFF);
    const auto watts = parse_whole_double(text);
    if (!watts) return false;
    const device_ptr d = rated_gear(gateway, line, address);
    if (!d) return false;
    power_rating_adapter(*d).set_power_rating(*watts);
    return true;
}

int hollin_compare_address_texts(const std::wstring& a, const std::wstring& b)
{
    // Drops the leading letter and compares the rest as numbers, so A9 comes before A10. Texts
    // that do not parse count as equal.
    if (a.empty() || b.empty()) return 0;
    const auto x = parse_whole_long(a.substr(1)), y = parse_whole_long(b.substr(1));
    if (!x || !y) return 0;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
}

int hollin_compare_power_texts(const std::wstring& a, const std::wstring& b)
{
    // A text without a number, such as the empty one of unrated gear, sorts before every number.
    const auto x = parse_whole_double(a), y = parse_whole_double(b);
    if (!x && !y) return 0;
    if (!x) return -1;
    if (!y) return 1;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
}

// -------------------------------------------------------------------- sensors


void hollin_sensors_model::load(const DALIHollinSettings& s)
{
    shown_ = s.sensor_polling.any_valid() && s.sensor_table.any_valid();
    copy_ = DALIHollinSettings{};
    if (!shown_) return;
    copy_.sensor_polling = s.sensor_polling;
    copy_.sensor_table = s.sensor_table;
}

void hollin_sensors_model::store(DALIHollinSettings& s) const
{
    if (copy_.sensor_polling.any_valid()) s.sensor_polling = copy_.sensor_polling;
    if (copy_.sensor_table.any_valid()) s.sensor_table = copy_.sensor_table;
}

std::vector<hollin_sensor_row> hollin_sensors_model::rows() const
{
    // The marker of Korrel addresses in the address column.
    constexpr const wchar_t* korrel_marker = L"K";
    std::vector<hollin_sensor_row> out;
    const auto& t = copy_.sensor_table;
    for (size_t i = 0; i < t.size; ++i) {
        const auto& b = t.records[i].bytes;
        // Leaves out invalid slots and those whose bytes 4 and 5 are both 0xFF. Skipped slots
        // still count in i, so a row's index is its place in the table.
        if (!t.is_valid(i) || (b[4] == 0xFF && b[5] == 0xFF)) continue;
        hollin_sensor_row r;
        r.index = int(i);
        r.index_text = std::to_wstring(i);
        r.line = std::to_wstring(b[0]);
        r.type = hollin_sensor_type_text(b[4]);
        if (b[4] >= 128) {
            r.address = fmt::format(L"A{}\u00B2", b[1]);
            r.instance = std::to_wstring(b[3]);
        } else {
            dali_utilities::DALI::address_byte_text(b[1], r.address);
            if (is_qv_sensor_type(b[4]) && b[1] != 0xFE && b[1] != 0xFF) r.address = korrel_marker + r.address;
        }
        if (is_motion_sensor_type(b[4])) dali_utilities::DALI::address_byte_text(b[2], r.target);
        out.push_back(std::move(r));
    }
    return out;
}

int hollin_sensors_model::add(const hollin_sensor_entry& entry) { return copy_.add_sensor(entry); }

void hollin_sensors_model::replace(int index, const hollin_sensor_entry& entry)
{
    if (index >= 0 && size_t(index) < DALIHollinSettings::sensors) copy_.sensor_table.set(size_t(index), entry);
}

int hollin_sensors_model::add_all(DALIHollin& gateway,
                                  const std::function<std::vector<uint8_t>(const CDALIDevice&)>& types_of)
{
    if (!types_of) return 0;
    int added = 0;
    const auto& lines = gateway.get_lines();
    for (size_t l = 0; l < lines.size(); ++l) {
        if (!lines[l]) continue;
        std::vector<device_ptr> devices;
        // The filter lets every non-null device through; types_of decides what is a sensor, since
        // a device given no types adds nothing.
        lines[l]->filter_devices_including_bridged(devices, [](device_ptr d) { return d != nullptr; });
        for (const device_ptr& d : devices) {
            if (d->short_address > 63) continue;  // nothing the gateway could poll
            for (const uint8_t type : types_of(*d)) {
                hollin_sensor_entry e;
                e.bytes = {uint8_t(l & 3), uint8_t((d->short_address & 63) * 2 + 1), 0xFF, 0xFF, type, 0xFF};
                if (copy_.contains_sensor(e)) continue;
                if (copy_.add_sensor(e) >= 0) ++added;
            }
        }
    }
    return added;
}

void hollin_sensors_model::remove(int index)
{
    if (index >= 0 && size_t(index) < DALIHollinSettings::sensors) copy_.delete_sensor(size_t(index));
}
