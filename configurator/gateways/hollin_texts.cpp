#include "configurator/gateways/hollin_texts.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <bit>

#include "configurator/dali/dali_utilities.h"

using dali_utilities::DALI;

namespace {

hollin_trigger_action row_of(std::initializer_list<int> b)
{
    hollin_trigger_action r;
    size_t i = 0;
    for (int v : b) r.bytes[i++] = static_cast<uint8_t>(v);
    return r;
}

std::wstring address_text(uint8_t b)
{
    std::wstring out;
    DALI::address_byte_text(b, out);
    return out;
}

std::wstring frame_prefix(uint8_t kind)
{
    switch (kind) {
    case 2: return L"DALI";
    case 6: return L"DALI24";
    case 7: return L"Korrel";
    default: return L"Undefined";
    }
}

std::wstring destination_text(uint8_t kind, uint8_t b, uint8_t b2)
{
    switch (kind) {
    case 2: return address_text(b);
    case 6: return fmt::format(L"0x{:02X}", b);
    case 7: return fmt::format(L"C{} {}", b, address_text(b2));
    default: return {};
    }
}

bool one_line(uint8_t mask) { return std::popcount(unsigned(mask & 0x0F)) == 1; }

}  // namespace

const std::array<hollin_sensor_type_row, 5>& hollin_sensor_types()
{
    static const std::array<hollin_sensor_type_row, 5> rows{{{L"Lightsensor (DALI QV/NW)", 0},
                                                             {L"Tempsensor (DALI QV)", 1},
                                                             {L"DALI Ondal", 2},
                                                             {L"DALI Ondal Ext", 3},
                                                             {L"Motionsensor (DALI QV)", 127}}};
    return rows;
}

std::wstring hollin_sensor_kind_text(uint8_t index)
{
    return index < 4 ? hollin_sensor_types()[index].text : L"Unknown sensor";
}

std::wstring hollin_sensor_type_text(uint8_t code)
{
    for (const auto& r : hollin_sensor_types())
        if (r.code == code) return r.text;
    return L"Unknown sensor";
}

std::wstring hollin_line_mask_text(uint8_t mask)
{
    if (mask == 0) return L"none";
    if (mask & 0x0F) {
        std::wstring out = L"L";
        bool first = true;
        for (int i = 0; i < 4; ++i)
            if (mask >> i & 1) {
                out += (first ? L"" : L",") + std::to_wstring(i);
                first = false;
            }
        return out;
    }
    return fmt::format(L"Z{}", mask / 16 - 1);
}

std::wstring hollin_trigger_text(const hollin_trigger_action& r)
{
    const auto& b = r.bytes;
    const uint8_t kind = b[2] >> 5;
    std::wstring out = frame_prefix(kind);
    switch (b[2] & 0x1F) {
    case 0: out += L" Address Match to " + destination_text(kind, b[4], b[5]); break;
    case 2:
        out += L" Frame Match to ";
        if (kind == 2 || kind == 6) out += fmt::format(L"0x{:02X}", b[4]);
        else if (kind == 7) out += fmt::format(L"C{} {}", b[4], address_text(b[5]));
        break;
    case 5: out += L" Sensor Match to " + destination_text(kind, b[4], b[5]); break;
    case 6: out += L" Dev Type Match"; break;
    default: break;
    }
    return out + L" on " + hollin_line_mask_text(b[3]);
}

std::wstring hollin_action_text(const hollin_trigger_action& r)
{
    const auto& b = r.bytes;
    const uint8_t kind = b[2] >> 5;
    std::wstring out;
    switch (b[9]) {
    case 0: out = L"Transmit to " + destination_text(kind, b[11], b[12]); break;
    case 2: out = L"Repeat frame"; break;
    case 5: out = L"Sensor forwarding to " + destination_text(kind, b[11], b[12]); break;
    case 6: out = L"Transmit Dev Type"; break;
    default: out = L"Undefined"; break;
    }
    return out + L" on " + hollin_line_mask_text(b[10]);
}

std::wstring hollin_trigger_action_summary(const hollin_ta_group& group)
{
    if (group.empty()) return {};
    const auto& first = group.front();
    if (first.bytes[1] == 0x80) {
        std::wstring out = L"Connect Areas ";
        const auto areas = get_area_addresses(group);
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            if (areas[size_t(i)] <= 0) continue;
            out += fmt::format(L"{}L{}({})", any ? L", " : L"", i, address_text(static_cast<uint8_t>(areas[size_t(i)])));
            any = true;
        }
        const auto a = analyse_connect_areas(group);
        if (a.sensors || a.broadcast || a.device_type) {
            out += L" including ";
            bool listed = false;
            if (a.sensors) {
                out += L"Sensors";
                listed = true;
            }
            if (a.broadcast) {
                if (listed) out += a.device_type ? L", " : L" and ";
                out += L"Broadcast";
                listed = true;
            }
            if (a.device_type) out += listed ? L" and Dev Type" : L"Dev Type";
        }
        return out;
    }
    bool same = true;
    for (const auto& r : group) same = same && std::equal(r.bytes.begin() + 2, r.bytes.begin() + 8, first.bytes.begin() + 2);
    std::wstring out = same ? hollin_trigger_text(first) : L"Multiple triggers";
    return out + (group.size() == 1 ? L": " + hollin_action_text(first) : std::wstring(L": multiple actions."));
}

uint8_t is_connect_areas_group(const hollin_ta_group& group)
{
    if (group.empty() || group.size() >= 18 || group.front().bytes[1] != 0x80) return 0;
    for (const auto& r : group)
        if (r.bytes[1] != group.front().bytes[1]) return 0;
    return 0x80;
}

void set_template_tag(hollin_ta_group& rows, uint8_t value)
{
    for (auto& r : rows) r.bytes[1] = value;
}

std::array<int32_t, 4> get_area_addresses(const hollin_ta_group& group)
{
    std::array<int32_t, 4> areas{};
    for (const auto& r : group) {
        if (r.bytes[9] != 0 && r.bytes[9] != 5) continue;
        for (int l = 0; l < 4; ++l)
            if (r.bytes[10] >> l & 1) areas[size_t(l)] = r.bytes[11];
    }
    return areas;
}

bool contains_trigger_action(const hollin_trigger_action& p, const hollin_ta_group& group)
{
    const auto& pb = p.bytes;
    for (const auto& r : group) {
        const auto& rb = r.bytes;
        if (rb[2] == pb[2] && (rb[3] & pb[3]) == pb[3] && std::equal(pb.begin() + 4, pb.begin() + 8, rb.begin() + 4) &&
            rb[9] == pb[9] && (rb[10] & pb[10]) == pb[10] && std::equal(pb.begin() + 11, pb.begin() + 15, rb.begin() + 11))
            return true;
    }
    return false;
}

connect_areas_analysis analyse_connect_areas(const hollin_ta_group& group)
{
    connect_areas_analysis a;
    a.areas = get_area_addresses(group);
    uint8_t lines = 0;
    for (const auto& r : group)
        if (r.bytes[9] == 0 || r.bytes[9] == 5) {
            lines |= r.bytes[10];
            if (r.bytes[9] == 5) a.sensors = true;
        }
    a.broadcast = true;
    for (int i = 0; i < 4; ++i) {
        if (!(lines >> i & 1)) continue;
        const auto pattern = row_of({0xFF, 0, 0x40, lines, 0xFF, 0, 0, 0, 0, 0, 1 << i, a.areas[size_t(i)] | 1, 0, 0, 0});
        if (!contains_trigger_action(pattern, group)) a.broadcast = false;
    }
    a.device_type = contains_trigger_action(row_of({0xFF, 0, 0x46, lines, 0, 0, 0, 0, 0, 6, lines, 0, 0, 0, 0}), group);
    return a;
}

void build_connect_areas(hollin_ta_group& out, const std::array<int32_t, 4>& areas, bool sensors, bool broadcast,
                         bool device_type)
{
    out.clear();
    hollin_ta_group triggers, actions;
    const int s = sensors ? 5 : 0;
    for (int n = 0; n < 4; ++n) {
        const int a = areas[size_t(n)];
        if (a < 0) continue;
        const uint8_t bit = static_cast<uint8_t>(1 << n);
        bool merged = false;
        for (auto& t : triggers)
            if (t.bytes[2] == (0x40 | s) && t.bytes[4] == uint8_t(a | 1)) {
                t.bytes[3] |= bit;
                merged = true;
            }
        if (!merged) triggers.push_back(row_of({0xFF, 0, 0x40 | s, bit, a | 1, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0}));
        merged = false;
        for (auto& act : actions)
            if (act.bytes[9] == s && act.bytes[11] == uint8_t(a | 1)) {
                act.bytes[10] |= bit;
                merged = true;
            }
        if (!merged) actions.push_back(row_of({0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, s, bit, a | 1, 0, 0, 0, 0}));
    }
    uint8_t all = 0;
    for (const auto& t : triggers) {
        all |= t.bytes[3];
        for (const auto& act : actions) {
            if (one_line(t.bytes[3]) && one_line(act.bytes[10]) && (t.bytes[3] & 0x0F) == (act.bytes[10] & 0x0F)) continue;
            hollin_trigger_action r = t;
            r.bytes[1] = 0x80;
            std::copy(act.bytes.begin() + 9, act.bytes.begin() + 15, r.bytes.begin() + 9);
            out.push_back(r);
        }
    }
    if (broadcast) {
        hollin_ta_group rows;
        for (int i = 0; i < 4; ++i) {
            if (!(all >> i & 1)) continue;
            const uint8_t area = uint8_t(areas[size_t(i)] | 1);
            bool merged = false;
            for (auto& r : rows)
                if (r.bytes[11] == area) {
                    r.bytes[10] |= uint8_t(1 << i);
                    merged = true;
                }
            if (!merged) rows.push_back(row_of({0xFF, 0x80, 0x40, all, 0xFF, 0, 0, 0, 0, 0, 1 << i, area, 0, 0, 0, 0}));
        }
        for (const auto& r : rows)
            if (!contains_trigger_action(r, out)) out.push_back(r);
    }
    if (device_type) out.push_back(row_of({0xFF, 0x80, 0x46, all, 0, 0, 0, 0, 0, 6, all, 0, 0, 0, 0, 0}));
}
