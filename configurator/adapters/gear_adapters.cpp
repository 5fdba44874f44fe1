/*
 * Reads, stores and clears the groups, scene levels, levels, fades and operating mode of a DALI
 * settings object, choosing the storage by the object's settings class. DALI-2 gear is tried first
 * and keeps its values in numbered parameter cells; DALI-1 families are reached through registered
 * pointers to their member fields, with validity bits beside them saying what is known. The level
 * and fade methods also serve a controller that keeps three values in memory banks. A getter's
 * result does not tell whether the value is known, so callers ask the matching has method. On
 * DALI-1 gear, storing a value and marking it known are separate steps, and clearing drops only
 * the mark.
 */
#include "configurator/adapters/gear_adapters.h"

#include <array>
#include <cmath>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/settings/dali2_device_settings.h"

namespace {

namespace sc = settings_class;

bool is_dali2_gear_class(int32_t c) { return c == sc::dali2_dimmer || c == sc::vaveze_zazo || c == sc::dali2_gear; }
// The range test relies on the DALI-1 classes being numbered without gaps; the rule table's column
// index, class minus expander, relies on the same order.
bool is_dali1_gear_class(int32_t c) { return c >= sc::expander && c <= sc::phase_dimmer; }

// Null for a class that is not DALI-2 gear, which sends the caller on to its DALI-1 branch. The
// class test comes first because dali2_part is also used for control devices, whose cells have
// other meanings.
BaseDALI2DeviceSettings* dali2_gear(const device_settings_adapter& a)
{
    return is_dali2_gear_class(a.settings_class) ? dali2_part(a.settings, a.settings_class) : nullptr;
}

// The fields of a DALI-1 family that has registered them.
bool dali1_fields(const device_settings_adapter& a, dali1_settings_fields& out)
{
    // A false return leaves out untouched, so callers must not use the fields then. A true return
    // also proves that settings is not null.
    if (!is_dali1_gear_class(a.settings_class) || !a.settings) return false;
    const settings_family* f = family_of_class(a.settings_class);
    if (!f || !f->dali1_fields) return false;
    out = f->dali1_fields(*a.settings);
    return true;
}

// A bit of -1 gives false before settings is touched; for any other bit the caller must already
// have checked that settings is not null.
bool validity_bit(const device_settings_adapter& a, int bit) { return bit >= 0 && a.settings->validity.test(bit); }

// ---- Groups and scenes of the DALI-1 families ----
constexpr unsigned dali1_groups_bit = 1;
constexpr unsigned dali1_scenes_bit = 2;

// ---- Levels and fades ----

// Where a DALI-1 family keeps one parameter.
enum class field_rule : uint8_t {
    none,       // the parameter's default, never known
    fixed_one,  // reads 1, never known
    member,     // the member field, known by its bit; stored by the setter
    read_only,  // the member field, known by its bit, never stored
};
// How one class treats one parameter. Example: SYSTEM FAILURE LEVEL (id 4) on class 5 is row 4,
// column 1, M(12 + 5): the setter stores the field, bit 17 says whether it is known, and the
// setter leaves that bit alone.
struct dali1_parameter_rule {
    field_rule rule;
    int bit;           // -1: never known
    bool setter_marks;  // the setter also sets the bit
};

// Rows: parameter ids 0..6; columns: classes 4 (expander) to 9 (phase dimmer).
constexpr dali1_parameter_rule M(int bit, bool marks = false) { return {field_rule::member, bit, marks}; }
// With bit -1 the field can still be read, but it is never reported as known.
constexpr dali1_parameter_rule R(int bit) { return {field_rule::read_only, bit, false}; }
constexpr dali1_parameter_rule F1{field_rule::fixed_one, -1, false};
// There is no row for the extended fade time (id 7), so each user must turn that id away before
// indexing. Columns are indexed by class minus expander.
constexpr std::array<std::array<dali1_parameter_rule, 6>, 7> dali1_rules{{
    // 4 Expander  5 0-10 LE  6 DT7    7 Nor     8 Class 0  9 phase dimmer
    {M(10, true), M(12), F1, R(-1), F1, F1},            // physical minimum
    {M(4, true), M(4), M(4), M(4), M(4), M(4)},         // MIN LEVEL
    {M(3, true), M(3), M(3), M(3), M(3), M(3)},         // MAX LEVEL
    {M(5, true), M(5), M(5), M(5), M(5), M(5)},         // POWER ON LEVEL
    {M(6, true), M(17), M(13), M(-1), M(6), M(25)},     // SYSTEM FAILURE LEVEL
    {M(7, true), M(6), M(6), M(6), M(7), M(6)},         // fade time
    {M(8, true), M(7), M(7), M(7), M(8), M(7)},         // fade rate
}};

// Values of classes the adapter does not serve, by id.
constexpr std::array<uint8_t, gear_parameter::count> unserved_defaults{1, 1, 254, 255, 255, 1, 0, 0};

// Fade time and fade rate name the same cell, so code that uses this table must split or merge the
// nibbles itself for those two ids.
constexpr std::array<unsigned, gear_parameter::count> dali2_cells{
    gear_cells::physical_minimum, gear_cells::min_level,  gear_cells::max_level,
    gear_cells::power_on_level,   gear_cells::system_failure_level, gear_cells::fade,
    gear_cells::fade,             gear_cells::extended_fade_time};

// The pointer can be null when the family supplies no such field; callers check it before use.
uint8_t* dali1_field(dali1_settings_fields& f, unsigned id)
{
    switch (id) {
    case gear_parameter::physical_minimum: return f.physical_minimum;
    case gear_parameter::min_level: return f.min_level;
    case gear_parameter::max_level: return f.max_level;
    case gear_parameter::power_on_level: return f.power_on_level;
    case gear_parameter::system_failure_level: return f.system_failure_level;
    case gear_parameter::fade_time: return f.fade_time;
    case gear_parameter::fade_rate: return f.fade_rate;
    default: return nullptr;
    }
}

// The controller of class 12 keeps three of the values in its memory banks.
struct bank_cell {
    uint8_t bank;
    uint8_t cell;
};
// On false, out is left as it was and the value comes from doviza_fixed instead. Example:
// fade_rate gives bank 5, cell 129.
constexpr bool doviza_banked(unsigned id, bank_cell& out)
{
    switch (id) {
    case gear_parameter::power_on_level: out = {3, 13}; return true;
    case gear_parameter::fade_time: out = {5, 130}; return true;
    case gear_parameter::fade_rate: out = {5, 129}; return true;
    default: return false;
    }
}
// The zeros at ids 3, 5 and 6 are placeholders: doviza_banked claims those ids before this table
// is read.
constexpr std::array<uint8_t, gear_parameter::count> doviza_fixed{1, 1, 254, 0, 255, 0, 0, 0};

}  // namespace

// ---------------------------------------------------------------- groups

bool dali_groups_adapter::is_valid() const { return settings_class >= sc::dali2_dimmer && settings_class <= sc::phase_dimmer; }

uint16_t dali_groups_adapter::get_groups() const
{
    // The four cells are read as one 32-bit value and only the low 16 bits, one for each group,
    // are kept.
    if (auto* s = dali2_gear(*this)) return static_cast<uint16_t>(s->get_parameter_u32(gear_cells::groups));
    dali1_settings_fields f;
    if (dali1_fields(*this, f) && f.groups) return *f.groups;
    return 0;
}

void dali_groups_adapter::set_groups(const uint16_t& mask)
{
    if (auto* s = dali2_gear(*this)) {
        // The mask widens to 32 bits, so the upper half is passed as zero: 0x8001 goes in as
        // 0x00008001.
        s->set_parameter_u32(gear_cells::groups, mask);
        return;
    }
    dali1_settings_fields f;
    if (!dali1_fields(*this, f) || !f.groups) return;
    // The families differ in what a store does to the known mark: two leave the whole store to the
    // settings object, two mark the groups as known, and the rest change the mask only, so
    // has_groups answers as before.
    switch (settings_class) {
    case sc::dali0_10le:
    case sc::dali_nor:
        settings->set_groups(mask);  // the family's own rule
        break;
    case sc::expander:
    case sc::class0_gear:
        *f.groups = mask;
        settings->validity.set(dali1_groups_bit);
        break;
    default:
        *f.groups = mask;
        break;
    }
}

bool dali_groups_adapter::has_groups() const
{
    if (auto* s = dali2_gear(*this)) return s->has_parameters(gear_cells::groups, 4);
    return is_dali1_gear_class(settings_class) && settings && settings->validity.test(dali1_groups_bit);
}

// On DALI-1 gear only the mark goes; the mask stays in its field and get_groups still returns it.
void dali_groups_adapter::clear_groups()
{
    if (auto* s = dali2_gear(*this)) {
        s->clear_parameter_cells_4(gear_cells::groups);
        return;
    }
    if (is_dali1_gear_class(settings_class) && settings) settings->validity.reset(dali1_groups_bit);
}

// ---------------------------------------------------------------- scenes

bool dali_scenes_adapter::is_valid() const { return settings_class >= sc::dali2_dimmer && settings_class <= sc::phase_dimmer; }

uint8_t dali_scenes_adapter::get_scene_level(const uint8_t& scene) const
{
    // Keeps the index inside the sixteen levels; on DALI-2 gear scene 15 is cell 45, and a higher
    // number would reach cells that are not scenes. The 0 returned here is also a possible level,
    // so has_scene_level is the way to tell them apart.
    if (scene > 15) return 0;
    if (auto* s = dali2_gear(*this)) return s->get_parameter(gear_cells::scenes + scene);
    dali1_settings_fields f;
    if (dali1_fields(*this, f) && f.scene_levels) return f.scene_levels[scene];
    return 0;
}

void dali_scenes_adapter::set_scene_level(const uint8_t& scene, const uint8_t& level)
{
    if (scene > 15) return;
    if (auto* s = dali2_gear(*this)) {
        s->set_parameter(gear_cells::scenes + scene, level);
        return;
    }
    dali1_settings_fields f;
    // The scenes' validity bit is not touched, so a stored level does not by itself make
    // has_scene_level true on DALI-1 gear.
    if (dali1_fields(*this, f) && f.scene_levels) f.scene_levels[scene] = level;
}

void dali_scenes_adapter::set_scene_levels_from_records(const uint8_t* records)
{
    if (!records) return;
    // The last byte read is at index 14 * 15 = 210, so the buffer must hold at least 211 bytes.
    for (uint8_t n = 0; n < 16; ++n) set_scene_level(n, records[14 * n]);
}

void dali_scenes_adapter::set_all_scene_levels(const uint8_t& level)
{
    for (uint8_t n = 0; n < 16; ++n) set_scene_level(n, level);
}

bool dali_scenes_adapter::has_scene_level(const uint8_t& scene) const
{
    if (scene > 15) return false;
    if (auto* s = dali2_gear(*this)) return s->has_parameters(gear_cells::scenes + scene, 1);
    return is_dali1_gear_class(settings_class) && settings && settings->validity.test(dali1_scenes_bit);
}

// DALI-2 gear is asked about all sixteen cells; a DALI-1 family has one shared bit, so there the
// answer equals has_scene_level for any valid scene.
bool dali_scenes_adapter::has_all_scene_levels() const
{
    if (auto* s = dali2_gear(*this)) return s->has_parameters(gear_cells::scenes, 16);
    return is_dali1_gear_class(settings_class) && settings && settings->validity.test(dali1_scenes_bit);
}

// On DALI-1 gear, clearing one scene makes all sixteen unknown, while the stored levels remain in
// their fields.
void dali_scenes_adapter::clear_scene_level(const uint8_t& scene)
{
    if (scene > 15) return;
    if (auto* s = dali2_gear(*this)) {
        s->clear_parameter(gear_cells::scenes + scene);
        return;
    }
    // One bit stands for all sixteen scenes.
    if (is_dali1_gear_class(settings_class) && settings) settings->validity.reset(dali1_scenes_bit);
}

// ---------------------------------------------------------------- levels and fades

bool dali_parameters_adapter::is_valid() const
{
    return (settings_class >= sc::dali2_dimmer && settings_class <= sc::phase_dimmer) ||
           settings_class == sc::doviza_c31;
}

uint8_t dali_parameters_adapter::get_parameter(unsigned id) const
{
    if (id >= gear_parameter::count) return 0;
    if (auto* s = dali2_gear(*this)) {
        const uint8_t cell = s->get_parameter(dali2_cells[id]);
        // A cell of 0x73 gives fade time 7 and fade rate 3.
        if (id == gear_parameter::fade_time) return cell >> 4;
        if (id == gear_parameter::fade_rate) return cell & 0x0F;
        return cell;
    }
    if (settings_class == sc::doviza_c31) {
        bank_cell at{};
        if (!doviza_banked(id, at)) return doviza_fixed[id];
        memory_bank_adapter bank(at.bank, settings);
        // Looks only for a bank the settings already hold; without one the value reads as 0.
        const DALI2MemoryBank* b = bank.get_existing_settings_bank();
        return b ? b->get_u8({at.bank, at.cell, 1}, 0) : 0;
    }
    if (is_dali1_gear_class(settings_class)) {
        // Must come before the table lookup, which has no row for this id.
        if (id == gear_parameter::extended_fade_time) return 0;
        const dali1_parameter_rule& r = dali1_rules[id][settings_class - sc::expander];
        if (r.rule == field_rule::fixed_one) return 1;
        dali1_settings_fields f;
        uint8_t* field = dali1_fields(*this, f) ? dali1_field(f, id) : nullptr;
        // Used when the family has registered no fields or lacks this one; the maximum level then
        // reads 254, for example.
        return field ? *field : unserved_defaults[id];
    }
    return unserved_defaults[id];
}

bool dali_parameters_adapter::has_parameter(unsigned id) const
{
    if (id >= gear_parameter::count) return false;
    if (auto* s = dali2_gear(*this)) {
        if (!s->has_parameters(dali2_cells[id], 1)) return false;
        // The cell being present is not enough: it may have been stored for the other nibble
        // alone.
        if (id == gear_parameter::fade_time) return !s->validity.test(fade_time_unknown_bit);
        if (id == gear_parameter::fade_rate) return !s->validity.test(fade_rate_unknown_bit);
        return true;
    }
    if (settings_class == sc::doviza_c31) {
        bank_cell at{};
        if (!doviza_banked(id, at)) return false;
        memory_bank_adapter bank(at.bank, settings);
        const DALI2MemoryBank* b = bank.get_existing_settings_bank();
        return b && b->cells[at.cell].has_value();
    }
    if (is_dali1_gear_class(settings_class) && settings) {
        if (id == gear_parameter::extended_fade_time) return false;
        const dali1_parameter_rule& r = dali1_rules[id][settings_class - sc::expander];
        // A bit of -1 makes the answer false even for a field that can be stored, such as the
        // system failure level of class 7.
        return r.rule != field_rule::fixed_one && r.rule != field_rule::none && validity_bit(*this, r.bit);
    }
    return false;
}

void dali_parameters_adapter::set_parameter(unsigned id, unsigned value)
{
    if (id >= gear_parameter::count) return;
    if (auto* s = dali2_gear(*this)) {
        if (id != gear_parameter::fade_time && id != gear_parameter::fade_rate) {
            s->set_parameter(dali2_cells[id], static_cast<uint8_t>(value));
            return;
        }
        // Must be taken before the write below, which stores the cell and would hide that it was
        // absent.
        const bool was_present = s->has_parameters(gear_cells::fade, 1);
        const uint8_t old = s->get_parameter(gear_cells::fade);
        const bool time = id == gear_parameter::fade_time;
        // Replaces one nibble and keeps the other: with 0x73 stored, a fade time of 5 gives 0x53.
        // Bits of the value above its low four are dropped.
        const uint8_t next = time ? static_cast<uint8_t>((old & 0x0F) | (value << 4))
                                  : static_cast<uint8_t>((old & 0xF0) | (value & 0x0F));
        s->set_parameter(gear_cells::fade, next);
        s->validity.reset(time ? fade_time_unknown_bit : fade_rate_unknown_bit);
        // The other nibble of a cell that was absent was never read or set.
        if (!was_present) s->validity.set(time ? fade_rate_unknown_bit : fade_time_unknown_bit);
        return;
    }
    if (settings_class == sc::doviza_c31) {
        bank_cell at{};
        if (!doviza_banked(id, at)) return;
        memory_bank_adapter bank(at.bank, settings);
        // Without an existing bank the value is dropped and no edit is started.
        if (!bank.get_existing_settings_bank()) return;
        typed_memory_bank_adapter<DALI2MemoryBank> edit(at.bank, settings);
        edit.edit_bank().set_u8({at.bank, at.cell, 1}, static_cast<uint8_t>(value));
        return;
    }
    if (!is_dali1_gear_class(settings_class) || id == gear_parameter::extended_fade_time) return;
    const dali1_parameter_rule& r = dali1_rules[id][settings_class - sc::expander];
    // Parameters that read as a fixed 1 or are read-only are refused here.
    if (r.rule != field_rule::member) return;
    dali1_settings_fields f;
    uint8_t* field = dali1_fields(*this, f) ? dali1_field(f, id) : nullptr;
    if (!field) return;
    *field = static_cast<uint8_t>(value);
    // In the table only the expander's setters mark. For the other classes the field changes but
    // has_parameter keeps answering from the old bit.
    if (r.setter_marks && r.bit >= 0) settings->validity.set(r.bit);
}

// With an absent cell and an answer of 0x73, storing rate 3 marks the time unknown, then storing
// time 7 lifts that mark. The resets afterwards leave both nibbles known whatever the marks were
// before.
void dali_parameters_adapter::set_fade_time_rate(uint8_t answer)
{
    set_fade_rate(answer & 0x0F);
    set_fade_time(answer >> 4);
    if (auto* s = dali2_gear(*this)) {
        s->validity.reset(fade_time_unknown_bit);
        s->validity.reset(fade_rate_unknown_bit);
    }
}

void dali_parameters_adapter::clear_parameter(unsigned id)
{
    if (id >= gear_parameter::count) return;
    if (auto* s = dali2_gear(*this)) {
        // With both nibbles known, clearing the fade time only marks it unknown and the cell stays
        // for the rate. Clearing the rate next finds the time unknown, so both marks and the cell
        // go.
        if (id == gear_parameter::fade_time || id == gear_parameter::fade_rate) {
            const bool time = id == gear_parameter::fade_time;
            const unsigned other_unknown = time ? fade_rate_unknown_bit : fade_time_unknown_bit;
            // Keep the other nibble while it is known; the cell goes with the last one.
            if (s->has_parameters(gear_cells::fade, 1) && !s->validity.test(other_unknown)) {
                s->validity.set(time ? fade_time_unknown_bit : fade_rate_unknown_bit);
                return;
            }
            // Both marks are dropped along with the cell, so that no stale mark hides a nibble if
            // the cell is stored again.
            s->validity.reset(fade_time_unknown_bit);
            s->validity.reset(fade_rate_unknown_bit);
        }
        s->clear_parameter(dali2_cells[id]);
        return;
    }
    if (settings_class == sc::doviza_c31) {
        bank_cell at{};
        if (!doviza_banked(id, at)) return;
        memory_bank_adapter bank(at.bank, settings);
        if (!bank.get_existing_settings_bank()) return;
        typed_memory_bank_adapter<DALI2MemoryBank> edit(at.bank, settings);
        edit.edit_bank().clear_at({at.bank, at.cell, 1});
        return;
    }
    if (!is_dali1_gear_class(settings_class) || !settings || id == gear_parameter::extended_fade_time) return;
    const dali1_parameter_rule& r = dali1_rules[id][settings_class - sc::expander];
    // Only the known mark is dropped; the field keeps its value and get_parameter still returns
    // it.
    if ((r.rule == field_rule::member || r.rule == field_rule::read_only) && r.bit >= 0) settings->validity.reset(r.bit);
}

bool dali_parameters_adapter::has_any_parameter() const
{
    // The bound works because the extended fade time has the highest id.
    for (unsigned id = 0; id < gear_parameter::extended_fade_time; ++id)
        if (has_parameter(id)) return true;
    return false;
}

double dali_fade_time_seconds(uint8_t fade_time)
{
    // Computed once, on the first call. Entry 0 stays 0; entry 4 is 0.5 * sqrt(16) = 2 seconds.
    static const std::array<double, 16> table = [] {
        std::array<double, 16> t{};
        for (unsigned f = 1; f < 16; ++f) t[f] = 0.5 * std::sqrt(std::pow(2.0, f));
        return t;
    }();
    return fade_time < 16 ? table[fade_time] : 0.0;
}

// The high nibble picks the multiplier and the low nibble plus one is the count: 0x23 gives 4 *
// 1000 ms = 4 seconds. The test against 80 (0x50) also keeps the multiplier index within 0 to 4.
double dali_extended_fade_seconds(uint8_t b)
{
    static constexpr std::array<unsigned, 5> multiplier_ms{0, 100, 1000, 10000, 60000};
    if (b >= 80) return 0.0;
    return ((b & 0x0F) + 1) * double(multiplier_ms[b >> 4]) / 1000.0;
}

// A known fade time other than 0 decides alone. Only at 0 does the extended fade time count, and
// only on DALI-2 gear that has it stored.
double dali_parameters_adapter::get_fade_time_seconds() const
{
    if (!has_fade_time()) return 0.0;
    const uint8_t f = get_fade_time();
    if (f != 0) return dali_fade_time_seconds(f);
    if (auto* s = dali2_gear(*this); s && s->has_parameters(gear_cells::extended_fade_time, 1))
        return dali_extended_fade_seconds(s->get_parameter(gear_cells::extended_fade_time));
    return 0.0;
}

// ---------------------------------------------------------------- operating mode

namespace {
// The cell depends on the class: control devices use cell 6, which on gear is the minimum level,
// so the number must not be shared between them. -1 means the class has no operating mode here.
int operating_mode_cell(int32_t c)
{
    if (is_dali2_gear_class(c)) return gear_cells::operating_mode;
    if (c == sc::dali2_control_device) return gear_cells::control_device_operating_mode;
    return -1;
}
}  // namespace

bool dali_operating_mode_adapter::is_valid() const { return operating_mode_cell(settings_class) >= 0; }

bool dali_operating_mode_adapter::has_operating_mode() const
{
    // Takes dali2_part directly because dali2_gear would turn control devices away. Both the part
    // and the cell are checked before use, here and in the three methods below.
    auto* s = dali2_part(settings, settings_class);
    const int cell = operating_mode_cell(settings_class);
    return s && cell >= 0 && s->has_parameters(static_cast<unsigned>(cell), 1);
}

uint8_t dali_operating_mode_adapter::get_operating_mode() const
{
    auto* s = dali2_part(settings, settings_class);
    const int cell = operating_mode_cell(settings_class);
    return s && cell >= 0 ? s->get_parameter(static_cast<unsigned>(cell)) : 0;
}

void dali_operating_mode_adapter::set_operating_mode(const uint8_t& mode)
{
    auto* s = dali2_part(settings, settings_class);
    const int cell = operating_mode_cell(settings_class);
    if (s && cell >= 0) s->set_parameter(static_cast<unsigned>(cell), mode);
}

void dali_operating_mode_adapter::clear_operating_mode()
{
    auto* s = dali2_part(settings, settings_class);
    const int cell = operating_mode_cell(settings_class);
    if (s && cell >= 0) s->clear_parameter(static_cast<unsigned>(cell));
}

// A result of 0 does not prove the time unknown: bytes 0x00 to 0x0F have multiplier 0 and give 0
// as well.
double dali_parameters_adapter::get_extended_fade_time_seconds() const
{
    return has_extended_fade_time() ? dali_extended_fade_seconds(get_extended_fade_time()) : 0.0;
}
