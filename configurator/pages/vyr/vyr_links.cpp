/*
 * Turns a controller's table images and general options into list contents and rows for display,
 * and writes edited rows back into them. Each table entry starts with a flag byte and a target
 * byte, zero meaning empty; link entries add a sensor byte. Device slots pass through
 * slot_candidates, load_slots and store_slots. Links need build_luminaire_lists first: its
 * luminaire_lists holds the names and the targets already under sensor control, and show_row, the
 * on_ handlers and the pickers all read it. The handlers change the caller's rows in place, and
 * the image changes only when store_links writes those rows out.
 */
#include "configurator/pages/vyr/vyr_links.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "configurator/io/control/korrel_settings.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/sending/device_send.h"

namespace vyr {

namespace {

using S = DALIDaylight_DeviceSettings;

constexpr int cdc_type = 338;
constexpr int timer_type = 328;
constexpr int sensor_class = 4;
constexpr uint32_t sensor_target_table = 9;

const slot_panel_spec slot_specs[] = {
    {slot_kind::cdc, 338, L"Sync CDC", 1, 2, L"A"},
    {slot_kind::timer, 339, L"Sync RTC", 2, 4, L"A"},
    {slot_kind::motion, 340, L"Sync Bewegungsmelder", 3, 8, L"eA"},
};

std::wstring missing_text(const wchar_t* prefix, int address)
{
    return L"(" + std::wstring(prefix) + std::to_wstring(address) + L")";
}

std::wstring display_text(const CDALIDevice& device)
{
    std::wstring text;
    device.get_display_name(text, display_part::name_then_address);
    return text;
}

// Reading past the end gives 0, the same value as an empty field, so a short or missing table
// reads as unused entries instead of running out of bounds.
uint8_t byte_at(const std::vector<uint8_t>& image, size_t i) { return i < image.size() ? image[i] : 0; }

bool is_cdc(device_ptr d) { return d->type == cdc_type && d->short_address < 64; }
bool is_timer(device_ptr d) { return d->type == timer_type && d->short_address < 64; }

// A motion detector the controller can take: sensor mode 1 in operation
// mode 0, 1, 2 or 8, its basic data read.
bool is_motion_detector(device_ptr d)
{
    if (d->device_class != sensor_class || (d->type != 5 && d->type != 6) || d->short_address >= 64) return false;
    const auto* qv = dynamic_cast<const DALIQV_DeviceSettings*>(d->settings.get());
    if (!qv || !qv->validity.test(DALIQV_DeviceSettings::mode_bit)) return false;
    // The low nibble is the sensor mode and the high nibble the operation mode: 0x21 is sensor
    // mode 1 in operation mode 2.
    const uint8_t m = qv->mode_byte;
    return m == 0x01 || m == 0x11 || m == 0x21 || m == 0x81;
}

// The first four bytes of the sensor's table 9; nothing without QV
// settings holding that table.
std::optional<std::array<uint8_t, 4>> table9_head(const CDALIDevice& d)
{
    const auto* qv = dynamic_cast<const DALIQV_DeviceSettings*>(d.settings.get());
    // The cast gives null both for a device without settings and for settings of another class, so
    // one test covers the two cases.
    if (!qv) return std::nullopt;
    const auto it = qv->tables.find(sensor_target_table);
    if (it == qv->tables.end()) return std::nullopt;
    // A table shorter than four bytes is padded with zeros by byte_at, and callers read zero as no
    // target.
    std::array<uint8_t, 4> head{};
    for (size_t i = 0; i < head.size(); ++i) head[i] = byte_at(it->second, i);
    return head;
}

// A light or motion sensor that controls luminaires of its own.
bool is_controlling_sensor(device_ptr d)
{
    if (d->device_class != sensor_class || d->type < 5 || d->type > 7 || d->short_address >= 64) return false;
    const std::optional<std::array<uint8_t, 4>> head = table9_head(*d);
    // A head of four zeros names no target, so such a sensor controls nothing and is not offered.
    if (!head || std::all_of(head->begin(), head->end(), [](uint8_t b) { return b == 0; })) return false;
    // Type 7 qualifies by its targets alone; types 5 and 6 must also be in a suitable mode,
    // checked below.
    if (d->type == 7) return true;
    // A static cast is enough here, because table9_head returns a value only when the settings are
    // of this class.
    const auto* qv = static_cast<const DALIQV_DeviceSettings*>(d->settings.get());
    if (!qv->validity.test(DALIQV_DeviceSettings::mode_bit)) return false;
    const int sensor_mode = qv->mode_byte & 0x0F, operation_mode = qv->mode_byte >> 4;
    return sensor_mode == 1 && (operation_mode == 2 || operation_mode == 4);
}

// Gear whose name the target lists show (the controller's partners are
// not luminaires).
bool is_listed_gear(const CDALIDevice& d)
{
    static constexpr int partners[] = {262, 280, 328, 338};
    return d.device_class == device_class::control_gear &&
           std::find(std::begin(partners), std::end(partners), d.type) == std::end(partners);
}

}  // namespace

size_t default_length(size_t table) { return table == 3 ? 26 : 22; }

// Brings an image to a size at which each entry can be indexed directly. An empty image becomes
// zeros with its length in byte 0, for example 26 bytes starting with 26 for table 3. One too
// short for the entries is resized with its existing bytes kept, and one that is long enough stays
// as it is, including extra bytes at the end.
void extend_image(std::vector<uint8_t>& image, size_t table)
{
    const size_t length = default_length(table);
    if (image.empty()) {
        image.assign(length, 0);
        image[0] = static_cast<uint8_t>(length);
        return;
    }
    if (image.size() < first_entry + entry_size * entry_count) image.resize(length, 0);
}

// The result refers to the static array, so it stays valid for the whole run. A kind without an
// entry falls back to the first one.
const slot_panel_spec& slot_spec(slot_kind kind)
{
    for (const slot_panel_spec& s : slot_specs)
        if (s.kind == kind) return s;
    return slot_specs[0];
}

std::vector<list_entry> slot_candidates(slot_kind kind, const CDALINetwork* network)
{
    std::vector<list_entry> out;
    if (!network) return out;
    std::vector<device_ptr> found;
    network->filter_devices_including_bridged(
        found, kind == slot_kind::cdc ? &is_cdc : kind == slot_kind::timer ? &is_timer : &is_motion_detector);
    // The stable sort keeps devices that share a short address in the order the network delivered
    // them, so the list does not shuffle between calls.
    std::stable_sort(found.begin(), found.end(),
                     [](const device_ptr& a, const device_ptr& b) { return a->short_address < b->short_address; });
    for (const device_ptr& d : found) out.push_back({d->short_address, display_text(*d)});
    return out;
}

slot_rows load_slots(slot_kind kind, const std::vector<uint8_t>& stored, bool valid,
                     const std::vector<list_entry>& candidates)
{
    slot_rows rows;
    // Without valid stored data the rows keep their defaults, and enabled is not set.
    if (!valid) return rows;
    const slot_panel_spec& spec = slot_spec(kind);
    // The work is done on a copy, so loading never lengthens the caller's stored table.
    std::vector<uint8_t> image = stored;
    extend_image(image, spec.table);
    rows.enabled = true;

    std::set<int> configured;
    for (size_t k = 0; k < entry_count; ++k) {
        const uint8_t address = image[first_entry + entry_size * k + 1];
        if (address) rows.sync_enabled = true;
        // Zero means no device and a set high bit is not a short address, so both stay out of the
        // list. Otherwise half the byte is the address: 0x0B gives 5. Any nonzero byte still turns
        // sync_enabled on above.
        if (address && !(address & 0x80)) configured.insert(address / 2);
    }
    // The entry for no device is added before the merged list, so it stays on top whatever the
    // sort does; its item -1 matches the selection given to empty entries.
    rows.entries.push_back({-1, page_text(257, L"keine")});
    // Every candidate is listed, two on one address too (one of them behind
    // a bridge): each is a device of its own with its own name. A
    // configured address joins only where no candidate has it.
    std::vector<list_entry> merged(candidates.begin(), candidates.end());
    for (int a : configured)
        if (std::none_of(candidates.begin(), candidates.end(), [a](const list_entry& c) { return c.item == a; }))
            merged.push_back({a, missing_text(spec.missing_prefix, a)});
    std::stable_sort(merged.begin(), merged.end(),
                     [](const list_entry& x, const list_entry& y) { return x.item < y.item; });
    rows.entries.insert(rows.entries.end(), merged.begin(), merged.end());

    for (size_t k = 0; k < entry_count; ++k) {
        const uint8_t flags = image[first_entry + entry_size * k], address = image[first_entry + entry_size * k + 1];
        // A byte with the high bit set leaves the selection at its default, since no list entry
        // stands for it.
        if (!(address & 0x80)) rows.selection[k] = address ? address / 2 : -1;
        rows.status_enabled[k] = address != 0;
        rows.status[k] = (flags & flag_status) ? L"Enabled" : L"Disabled";
    }
    return rows;
}

// Finds the other rows that hold the same device as the given row. An empty selection or the -1
// for no device is never a duplicate, so several rows may be without a device at once; a row out
// of range gives an empty result.
std::vector<size_t> rows_holding_same(const std::array<std::optional<int>, entry_count>& selection, size_t row)
{
    std::vector<size_t> out;
    if (row >= entry_count || !selection[row] || *selection[row] < 0) return out;
    for (size_t k = 0; k < entry_count; ++k)
        if (k != row && selection[k] == selection[row]) out.push_back(k);
    return out;
}

// Writes the selections into the image. An empty selection is stored like -1, as address 0.
void store_slots(std::vector<uint8_t>& image, size_t table, const std::array<std::optional<int>, entry_count>& selection)
{
    extend_image(image, table);
    for (size_t k = 0; k < entry_count; ++k) {
        const size_t at = first_entry + entry_size * k;
        const int item = selection[k].value_or(-1);
        const uint8_t address = item >= 0 ? short_byte(item) : 0;
        // Only the used bit follows the address; the other flag bits, among them the status flag
        // that load_slots reads, keep their stored values.
        image[at] = address ? (image[at] | flag_used) : (image[at] & ~flag_used);
        image[at + 1] = address;
        image[at + 2] = 0;
        image[at + 3] = 0;
    }
}

// ---- general options ----

std::optional<general_values> load_general(const S& s)
{
    // Without the feature byte nothing is known about either option, so there is no result at all
    // rather than one with both switched off.
    if (!s.validity.test(S::feature_bit)) return std::nullopt;
    general_values v;
    v.pin_on = s.feature_byte & flag_pin;
    if (v.pin_on && s.validity.test(S::password_bit)) {
        wchar_t text[16];
        // Leading zeros are restored, since the PIN is stored as a number: 42 is shown as 0042.
        std::swprintf(text, 16, L"%04u", static_cast<unsigned>(s.password));
        v.pin_text = text;
    }
    v.proximity_on = s.feature_byte & flag_proximity;
    if (v.proximity_on && s.tables[3].size() > proximity_target) v.target = s.tables[3][proximity_target];
    return v;
}

// The value is written only when the result is ok, and a null pointer asks for the check alone.
// Text that does not parse as an integer and a number outside 0 to pin_limit give different
// results, so that pin_message can tell them apart.
pin_check check_pin(const std::wstring& text, uint16_t* value)
{
    const std::optional<int32_t> number = parse_wstring_int(text);
    if (!number) return pin_check::not_a_number;
    if (*number < 0 || *number > pin_limit) return pin_check::out_of_range;
    if (value) *value = static_cast<uint16_t>(*number);
    return pin_check::ok;
}

std::wstring pin_message(pin_check check)
{
    switch (check) {
    case pin_check::not_a_number: return L"Invalid PIN code!";
    case pin_check::out_of_range: return L"Invalid length of the PIN code!";
    default: return {};
    }
}

// Merges both options into the feature byte. The byte is written last, so a rejected PIN returns
// with the feature byte and table 3 unchanged, but with the password already marked as not valid.
// Switching an option off clears its flag and leaves the stored password or table in place.
pin_check store_general(S& s, bool pin_on, const std::wstring& pin_text, bool proximity_on, uint8_t target)
{
    uint8_t flags = s.validity.test(S::feature_bit) ? s.feature_byte : 0;
    // Only the two flags handled here are cleared; the other bits of a valid feature byte pass
    // through unchanged.
    flags &= static_cast<uint8_t>(~(flag_pin | flag_proximity));
    if (pin_on) {
        flags |= flag_pin;
        uint16_t pin = 0;
        if (const pin_check c = check_pin(pin_text, &pin); c != pin_check::ok) {
            s.validity.reset(S::password_bit);
            return c;
        }
        s.password = pin;
        s.validity.set(S::password_bit);
    }
    if (proximity_on) {
        flags |= flag_proximity;
        std::vector<uint8_t>& table = s.tables[3];
        // Afterwards the table ends exactly with the target byte: a shorter one is filled with
        // zeros and a longer one is cut.
        table.resize(proximity_target + 1, 0);
        // The qualification is needed because the parameter proximity_on hides the namespace
        // constant; without it the bool would be written.
        table[proximity_switch] = vyr::proximity_on;
        table[proximity_target] = target;
    }
    s.feature_byte = flags;
    s.validity.set(S::feature_bit);
    return pin_check::ok;
}

// ---- luminaire links ----

int kind_of(uint8_t target)
{
    if (!target) return kind_none;
    if ((target & 0xFE) == 0xFE) return kind_broadcast;
    if (target >= 0x80) return target <= 0x9F ? kind_group : kind_none;
    return kind_short;
}

link_entry read_link(const std::vector<uint8_t>& image, size_t k)
{
    const size_t at = first_entry + entry_size * k;
    return {byte_at(image, at), byte_at(image, at + 1), byte_at(image, at + 2)};
}

bool luminaire_lists::controlled(uint8_t target) const
{
    // The binary search relies on sensor_controlled being sorted, which holds because
    // build_luminaire_lists fills it from a std::set.
    return std::binary_search(sensor_controlled.begin(), sensor_controlled.end(), target);
}

luminaire_lists build_luminaire_lists(const std::vector<uint8_t>& image, const CDALINetwork* network)
{
    luminaire_lists lists;
    std::set<uint8_t> controlled;
    // Keeps each sensor address once, with the network's own controlling sensors first and then
    // those that only an entry names.
    std::vector<int> order;
    // Only the network's own sensors are offered: the controller reaches
    // its own bus, not the sensors behind a bridge, whose short addresses
    // belong to another bus. An entry that names an address without such a
    // sensor shows it as "(kA..)".
    if (network)
        for (const device_ptr& d : network->filter_subdevices(&is_controlling_sensor))
            if (std::find(order.begin(), order.end(), d->short_address) == order.end()) order.push_back(d->short_address);
    const auto sensor_at = [&](int q) -> device_ptr {
        return network ? network->get_immediate_sub_device_at_address(q, sensor_class) : nullptr;
    };
    for (size_t k = 0; k < entry_count; ++k) {
        const link_entry e = read_link(image, k);
        lists.entry_targets[k] = e.target;
        if (!e.sensor) continue;
        controlled.insert(e.target);
        const int q = sensor_of(e.sensor);
        if (std::find(order.begin(), order.end(), q) == order.end()) order.push_back(q);
    }
    for (int q : order) {
        const device_ptr d = sensor_at(q);
        std::vector<uint8_t>& targets = lists.sensor_targets[q];
        if (!d) {
            lists.sensors.push_back({q, L"(kA" + std::to_wstring(q) + L")"});
        } else if (const std::optional<std::array<uint8_t, 4>> head = table9_head(*d)) {
            lists.sensors.push_back({q, display_text(*d)});
            lists.own_targets[q] = *head;
            // The targets start with all four head bytes, zeros included; own_targets keeps the
            // same four on their own, without the entry targets added below.
            targets.assign(head->begin(), head->end());
            for (uint8_t b : *head)
                if (b) controlled.insert(b);
        }
        // Targets from the entries are added to the sensor's own, so a stored link can still be
        // displayed when the sensor's table no longer names its target or cannot be read.
        for (size_t k = 0; k < entry_count; ++k) {
            const link_entry e = read_link(image, k);
            if (e.sensor && sensor_of(e.sensor) == q) targets.push_back(e.target);
        }
    }
    // A row in sensor mode still waiting for its target counts too: its own
    // "Sensor Control" stays offered (table 9's zeros are no targets, left out above).
    lists.sensor_controlled.assign(controlled.begin(), controlled.end());
    build_gear_list(lists, network);
    for (int g = 0; g < 16; ++g)
        lists.groups[static_cast<size_t>(g)] = network ? network->format_group_name(g, 1) : L"(" + std::to_wstring(g) + L")";
    return lists;
}

// Fills two name lists for the 64 short addresses. gear names only listed gear and shows a partner
// device at address 5 as (A5), while any_gear names whatever gear is there. The first serves
// manual rows, the second the targets of sensors.
void build_gear_list(luminaire_lists& lists, const CDALINetwork* network)
{
    for (int a = 0; a < 64; ++a) {
        const device_ptr d = network ? network->get_immediate_sub_device_at_address(a, device_class::control_gear) : nullptr;
        const std::wstring unnamed = L"(A" + std::to_wstring(a) + L")";
        lists.gear[static_cast<size_t>(a)] = d && is_listed_gear(*d) ? display_text(*d) : unnamed;
        lists.any_gear[static_cast<size_t>(a)] = d ? display_text(*d) : unnamed;
    }
}

namespace {

// The kind list's texts come from the string table (257, 254, 255, 256).
std::wstring kind_text(int kind)
{
    switch (kind) {
    case kind_broadcast: return page_text(254, L"Alle (DALI Broadcast)");
    case kind_group: return page_text(255, L"Gruppe");
    case kind_short: return page_text(256, L"Einzeladresse");
    default: return page_text(257, L"keine");
    }
}

list_entry kind_entry(int kind) { return {kind, kind_text(kind)}; }

std::vector<list_entry> free_groups(const luminaire_lists& lists)
{
    std::vector<list_entry> out;
    for (int g = 0; g < 16; ++g)
        if (!lists.controlled(group_byte(g))) out.push_back({group_byte(g), lists.groups[static_cast<size_t>(g)]});
    return out;
}

std::vector<list_entry> free_gear(const luminaire_lists& lists)
{
    std::vector<list_entry> out;
    for (int a = 0; a < 64; ++a)
        if (!lists.controlled(short_byte(a))) out.push_back({short_byte(a), lists.gear[static_cast<size_t>(a)]});
    return out;
}

// Expects a group or short address target, which its callers check first. Group byte 0x87 gives
// (0x87 - 0x80) >> 1, so group 3; short address byte 0x0B gives 5.
std::wstring target_text(const luminaire_lists& lists, uint8_t target)
{
    if (kind_of(target) == kind_group) return lists.groups[static_cast<size_t>((target - 0x80) >> 1 & 0x0F)];
    return lists.any_gear[static_cast<size_t>(target >> 1 & 0x3F)];
}

bool has_entry(const std::vector<list_entry>& list, int item)
{
    return std::any_of(list.begin(), list.end(), [&](const list_entry& e) { return e.item == item; });
}

// A value that the list does not offer becomes an empty selection, so a row never selects an entry
// that its list lacks.
std::optional<int> select_in(const std::vector<list_entry>& list, int item)
{
    return has_entry(list, item) ? std::optional<int>(item) : std::nullopt;
}

// Kind -1 accepts every target, zero included.
bool of_kind(uint8_t target, int kind) { return kind == -1 || kind_of(target) == kind; }

}  // namespace

link_row reset_row()
{
    link_row row;
    row.kinds = {kind_entry(kind_none)};
    row.kind = kind_none;
    return row;
}

// Builds a row from a stored or picked link. A negative sensor means manual control, where only
// targets that no sensor controls are offered; otherwise the lists come from the targets recorded
// for that sensor.
link_row show_row(const luminaire_lists& lists, uint8_t target, int sensor)
{
    link_row row;
    if (sensor < 0) {
        row.kinds.push_back(kind_entry(kind_none));
        // A kind is offered only while it has a free target, so a stored target that a sensor has
        // since taken over shows with no number selected, and with kind -1 if its kind is gone
        // too.
        if (!lists.controlled(0xFF)) row.kinds.push_back(kind_entry(kind_broadcast));
        if (!free_groups(lists).empty()) row.kinds.push_back(kind_entry(kind_group));
        if (!free_gear(lists).empty()) row.kinds.push_back(kind_entry(kind_short));
        switch (kind_of(target)) {
        case kind_broadcast: row.kind = select_in(row.kinds, kind_broadcast).value_or(-1); break;
        case kind_group:
            row.kind = select_in(row.kinds, kind_group).value_or(-1);
            row.numbers = free_groups(lists);
            row.numbers_enabled = true;
            row.number = select_in(row.numbers, target);
            break;
        case kind_short:
            row.kind = select_in(row.kinds, kind_short).value_or(-1);
            row.numbers = free_gear(lists);
            row.numbers_enabled = true;
            row.number = select_in(row.numbers, target);
            break;
        default: {
            link_row reset = reset_row();
            // The fresh row lists only the kind for no target, so the kinds worked out above are
            // put back; otherwise the user could not choose another one.
            reset.kinds = row.kinds;
            return reset;
        }
        }
        return row;
    }
    row.sensor_mode = true;
    row.sensor = sensor;
    row.status_enabled = true;
    const auto it = lists.sensor_targets.find(sensor);
    // This empty vector must outlive the reference below, which binds to it when the sensor has no
    // recorded targets.
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& targets = it == lists.sensor_targets.end() ? none : it->second;
    for (int kind : {kind_broadcast, kind_group, kind_short})
        if (std::any_of(targets.begin(), targets.end(), [&](uint8_t t) { return kind_of(t) == kind; }))
            row.kinds.push_back(kind_entry(kind));
    const int kind = kind_of(target);
    row.kind = kind == kind_none ? -1 : select_in(row.kinds, kind).value_or(-1);
    if (kind == kind_group || kind == kind_short) {
        // The same target can come from the sensor's table and from an entry, so each one is
        // listed once.
        for (uint8_t t : targets)
            if (kind_of(t) == kind && !has_entry(row.numbers, t)) row.numbers.push_back({t, target_text(lists, t)});
        row.numbers_enabled = true;
        row.number = select_in(row.numbers, target);
    }
    return row;
}

// Turns a row into its stored form. A group or short address row without a chosen number gives
// target 0, yet a row in sensor mode keeps its sensor byte, so it can wait for a target without
// losing its sensor.
std::pair<uint8_t, uint8_t> read_row(const link_row& row)
{
    uint8_t target = 0;
    if (row.kind == kind_broadcast)
        target = 0xFF;
    else if (row.kind == kind_group || row.kind == kind_short)
        target = static_cast<uint8_t>(row.number.value_or(0));
    // The sensor is the row's own, not the list's selection: a link to a
    // sensor whose settings are not read yet has no list entry, and taking
    // the list would turn the link into manual control on the next Apply.
    const uint8_t sensor = row.sensor_mode && row.sensor >= 0 ? sensor_byte(row.sensor) : 0;
    return {target, sensor};
}

row_pairs read_rows(const std::array<link_row, entry_count>& rows)
{
    row_pairs pairs{};
    for (size_t k = 0; k < entry_count; ++k) pairs[k] = read_row(rows[k]);
    return pairs;
}

// Finds the first target and sensor pair that no other row holds. With a sensor given, only its
// own table counts; without one, every sensor with recorded targets is tried. If sensor 3 has 0x81
// and 0x83 and another row already links 0x81 to it, the result is sensor 3 with 0x83.
std::optional<std::pair<int, uint8_t>> pick_sensor_target(const luminaire_lists& lists, const row_pairs& rows, size_t row,
                                                          int kind, std::optional<int> sensor)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> candidates;
    if (sensor) {
        const auto it = lists.own_targets.find(*sensor);
        if (it == lists.own_targets.end()) return std::nullopt;
        candidates.push_back({*sensor, std::vector<uint8_t>(it->second.begin(), it->second.end())});
    } else {
        for (const auto& [q, targets] : lists.sensor_targets) candidates.push_back({q, targets});
    }
    std::set<std::pair<uint8_t, uint8_t>> used;
    // The row being changed is skipped, so its present link does not block itself. Only complete
    // sensor links count as used, and the same target under another sensor remains available.
    for (size_t k = 0; k < entry_count; ++k)
        if (k != row && rows[k].first && rows[k].second) used.insert(rows[k]);
    for (const auto& [q, targets] : candidates)
        for (uint8_t t : targets)
            if (of_kind(t, kind) && !used.count({t, sensor_byte(q)})) return std::pair<int, uint8_t>(q, t);
    return std::nullopt;
}

// Finds the first target for manual control, trying broadcast, then groups, then short addresses
// in rising order. Targets under sensor control and those of other manual rows are passed over:
// with group 0 taken by another row, kind_group gives group 1.
std::optional<uint8_t> pick_free_target(const luminaire_lists& lists, const row_pairs& rows, size_t row, int kind)
{
    std::set<uint8_t> used;
    for (size_t k = 0; k < entry_count; ++k)
        if (k != row && !rows[k].second) used.insert(rows[k].first);
    const auto free = [&](uint8_t t) { return !lists.controlled(t) && !used.count(t); };
    if ((kind == -1 || kind == kind_broadcast) && free(0xFF)) return uint8_t{0xFF};
    if (kind == -1 || kind == kind_group)
        for (int g = 0; g < 16; ++g)
            if (free(group_byte(g))) return group_byte(g);
    if (kind == -1 || kind == kind_short)
        for (int a = 0; a < 64; ++a)
            if (free(short_byte(a))) return short_byte(a);
    return std::nullopt;
}

// Lists a sensor's own targets of one kind in table order, without zeros or repeats. A sensor
// whose table has not been read gives an empty list.
std::vector<uint8_t> collect_sensor_targets(const luminaire_lists& lists, int sensor, int kind)
{
    std::vector<uint8_t> out;
    const auto it = lists.own_targets.find(sensor);
    if (it == lists.own_targets.end()) return out;
    for (uint8_t t : it->second)
        if (t && of_kind(t, kind) && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

// Rebuilds the row for the chosen mode. Switching to manual starts with no target. Switching to
// sensor control takes the first unused pair, and if none is left the sensor stays -1 and show_row
// returns a manual row.
void on_mode_clicked(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, bool sensor_mode)
{
    uint8_t target = 0;
    int sensor = -1;
    if (sensor_mode)
        if (const auto pick = pick_sensor_target(lists, read_rows(rows), row, -1, std::nullopt)) {
            sensor = pick->first;
            target = pick->second;
        }
    rows[row] = show_row(lists, target, sensor);
}

void on_sensor_changed(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, int sensor)
{
    const auto pick = pick_sensor_target(lists, read_rows(rows), row, -1, sensor);
    // With no unused target left, the row still moves to the chosen sensor and shows target 0.
    rows[row] = show_row(lists, pick ? pick->second : 0, sensor);
}

void on_target_kind_changed(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, int kind)
{
    link_row& r = rows[row];
    if (r.sensor_mode) {
        r.kind = kind;
        r.numbers.clear();
        r.number.reset();
        r.numbers_enabled = false;
        if (kind == kind_group || kind == kind_short) {
            for (uint8_t t : collect_sensor_targets(lists, r.sensor, kind)) r.numbers.push_back({t, target_text(lists, t)});
            r.numbers_enabled = true;
            // The row's old number is already cleared, so if each target of this kind is in use,
            // the row is left without a selection.
            if (const auto pick = pick_sensor_target(lists, read_rows(rows), row, kind, r.sensor))
                r.number = select_in(r.numbers, pick->second);
            // Run through the same handler as a choice by the user, so the rule against duplicate
            // links is applied in one place.
            on_target_number_changed(rows, row, r.number);
        }
        return;
    }
    if (kind == kind_none) {
        // The kinds are copied first because r refers to the row itself, and the assignment below
        // replaces its list.
        const std::vector<list_entry> kinds = r.kinds;
        r = reset_row();
        r.kinds = kinds;
        return;
    }
    r.kind = kind;
    r.numbers.clear();
    r.number.reset();
    r.numbers_enabled = kind != kind_broadcast;
    if (kind == kind_group) r.numbers = free_groups(lists);
    if (kind == kind_short) r.numbers = free_gear(lists);
    if (kind != kind_broadcast)
        if (const auto pick = pick_free_target(lists, read_rows(rows), row, kind)) r.number = select_in(r.numbers, *pick);
}

// The latest choice wins: any other row with the same target and the same sensor loses its number.
// The pair is compared as a whole, so one target may appear under two sensors. Broadcast rows
// carry no number and are left alone.
void on_target_number_changed(std::array<link_row, entry_count>& rows, size_t row, std::optional<int> number)
{
    rows[row].number = number;
    const auto pair = read_row(rows[row]);
    for (size_t k = 0; k < entry_count; ++k)
        if (k != row && rows[k].number && read_row(rows[k]) == pair) rows[k].number.reset();
}

void store_links(std::vector<uint8_t>& image, const std::array<link_row, entry_count>& rows)
{
    extend_image(image, 0);
    for (size_t k = 0; k < entry_count; ++k) {
        const size_t at = first_entry + entry_size * k;
        const auto [target, sensor] = read_row(rows[k]);
        // The used bit depends on the target alone. A row still waiting for its target is written
        // as unused but keeps its sensor byte, so build_luminaire_lists finds the sensor again on
        // the next load.
        image[at] = target ? (image[at] | flag_used) : (image[at] & ~flag_used);
        image[at + 1] = target;
        image[at + 2] = sensor;
        image[at + 3] = 0;
    }
}

}  // namespace vyr
