/*
 * Implements the settings record shared by the DALI-2 gear families: a parameter image from the
 * base class, a map of further memory banks keyed by bank number, and a map of device-type
 * extensions (DT5, DT7, DT8) keyed by type. The archive, XML and CSV methods all read the same
 * cells, and an unknown cell stays distinct from a stored 0 in most of these paths. Extensions are
 * held by shared pointer but cloned on copy, so two settings objects do not end up editing the
 * same extension. Loading from an archive builds its results aside and installs them last. XML
 * export and import depend on each other and on set_groups, which keeps the replaced group mask so
 * that an import can put it back.
 */
#include "configurator/settings/dali2_gear_settings.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "configurator/model/csv_data.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(BaseDALI2Gear_DeviceSettings, "BaseDALI2Gear_DeviceSettings", platform::VERSIONABLE_SCHEMA | 3)

namespace {

// The smallest records the counts of a file may announce.
constexpr size_t min_bank_record_bytes = 1 + 4 + 4 + 4 + 4;
// An extension entry may consist of its type byte and a zero word alone, so five bytes is the
// least one can take.
constexpr size_t min_extension_record_bytes = 1 + 4;

// Writes the lowest byte first into four consecutive cells: 0x00018001 at cell 0 gives 01, 80, 01,
// 00. All four cells become known afterwards, even where the value is 0.
void store_u32_le(DALIDataArray<dali2_parameter_cells>& image, unsigned first, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) image.cells[first + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reverse of store_u32_le. An unknown cell counts as 0, so the caller cannot tell an unread mask
// from an empty one.
uint32_t load_u32_le(const DALIDataArray<dali2_parameter_cells>& image, unsigned first)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= uint32_t{image.cells[first + i].value_or(0)} << (8 * i);
    return v;
}

// Only the bank number and the cells count as content here; unknown and known cells compare as
// different.
bool banks_equal(const base_memory_bank& a, const base_memory_bank& b)
{
    return a.bank_number() == b.bank_number() && a.cells == b.cells;
}

// A colour of the DT8 part in the device list: colour temperature and RGBWAF
// channels only; other types leave the column alone.
bool colour_entry(const DALIDT8_DeviceSettings& dt8, uint8_t type, size_t value_cell, csv_colour_record& out)
{
    // Only the first value is used for a colour temperature, and the others stay 0xFFFF. An
    // unknown temperature also reads as 0xFFFF, yet the entry still counts as present.
    if (type == 0x20) {
        out.type = 1;
        out.values.fill(0xFFFF);
        out.values[0] = dt8.parameters.get_u16_le(value_cell, 0xFFFF);
        return true;
    }
    if (type == 0x80) {
        out.type = 3;
        out.values.fill(0xFFFF);
        // Four or more channels are exported as six values, fewer as three. An unknown channel
        // within that range becomes 0xFF, while values beyond it keep 0xFFFF.
        const size_t channels = dt8.rgbwaf_channel_count() >= 4 ? 6 : 3;
        for (size_t i = 0; i < channels; ++i) out.values[i] = dt8.parameters.get_or(value_cell + i, 0xFF);
        return true;
    }
    return false;
}

}  // namespace

// Each call makes a new, empty object. A null result means that the type has no extension class
// here, which load treats as a record it cannot read.
std::shared_ptr<BaseDeviceSettings> make_extension_settings(uint8_t device_type)
{
    switch (device_type) {
    case DT5_DeviceSettings::device_type: return std::make_shared<DT5_DeviceSettings>();
    case DT7_DeviceSettings::device_type: return std::make_shared<DT7_DeviceSettings>();
    case DALIDT8_DeviceSettings::device_type: return std::make_shared<DALIDT8_DeviceSettings>();
    default: return nullptr;
    }
}

BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings() = default;

// Banks are copied by value, but copying the extension map directly would share its objects
// between both settings, so these are cloned.
BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings(const BaseDALI2Gear_DeviceSettings& other)
    : BaseDALI2DeviceSettings(other), banks(other.banks)
{
    copy_extensions(other);
}

BaseDALI2Gear_DeviceSettings& BaseDALI2Gear_DeviceSettings::operator=(const BaseDALI2Gear_DeviceSettings& other)
{
    if (this == &other) return *this;
    BaseDALI2DeviceSettings::operator=(other);
    banks = other.banks;
    copy_extensions(other);
    return *this;
}

// Moving hands over the extension objects themselves without cloning, which is fine because the
// source gives them up.
BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings(BaseDALI2Gear_DeviceSettings&& other) noexcept
    : BaseDALI2DeviceSettings(std::move(other)), banks(std::move(other.banks)), extensions(std::move(other.extensions))
{
}

BaseDALI2Gear_DeviceSettings& BaseDALI2Gear_DeviceSettings::operator=(BaseDALI2Gear_DeviceSettings&& other) noexcept
{
    if (this == &other) return *this;
    BaseDALI2DeviceSettings::operator=(std::move(other));
    banks = std::move(other.banks);
    extensions = std::move(other.extensions);
    return *this;
}

// Takes the common DALI-2 part only; banks and extensions start empty.
BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings(const BaseDALI2DeviceSettings& other)
    : BaseDALI2DeviceSettings(other)
{
}

// Converts the older gear settings by copying only the values whose validity bit is set, so
// whatever the old object never knew stays untouched in the parameter image.
BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings(const BaseClass0_DeviceSettings& old)
{
    using c0 = BaseClass0_DeviceSettings;
    const auto known = [&](unsigned bit) { return old.validity.test(bit); };
    if (known(c0::groups_bit)) set_groups(old.groups);
    if (known(c0::scenes_bit))
        for (unsigned n = 0; n < 16; ++n) parameters.cells[scenes_cell + n] = old.scene_levels[n];
    if (known(c0::max_level_bit)) parameters.cells[max_level_cell] = old.max_level;
    if (known(c0::min_level_bit)) parameters.cells[min_level_cell] = old.min_level;
    if (known(c0::power_on_level_bit)) parameters.cells[power_on_level_cell] = old.power_on_level;
    if (known(c0::system_failure_level_bit)) parameters.cells[system_failure_level_cell] = old.system_failure_level;
    // Both fade values share one byte, time in the high nibble and rate in the low one: time 4 and
    // rate 7 give 0x47. With just one of them known the byte is not written, since the cell could
    // not show that its other half is unknown.
    if (known(c0::fade_time_bit) && known(c0::fade_rate_bit))
        parameters.cells[fade_cell] = static_cast<uint8_t>(16 * old.fade_time + (old.fade_rate & 0x0F));
}

BaseDALI2Gear_DeviceSettings::~BaseDALI2Gear_DeviceSettings() = default;

// Clones into a local map and installs it at the end, so a clone that throws leaves the present
// extensions alone. Null entries, and those whose clone returns null, are dropped from the copy.
void BaseDALI2Gear_DeviceSettings::copy_extensions(const BaseDALI2Gear_DeviceSettings& other)
{
    std::map<uint8_t, std::shared_ptr<BaseDeviceSettings>> copies;
    for (const auto& [type, ext] : other.extensions) {
        if (!ext) continue;
        std::unique_ptr<BaseDeviceSettings> copy = ext->clone();
        if (copy) copies.emplace(type, std::shared_ptr<BaseDeviceSettings>(std::move(copy)));
    }
    extensions = std::move(copies);
}

// The stored layout is the base record, a version word, the bank count with a number and body for
// each bank, then the extension count with a type, a marker word and possibly a body for each
// extension. load must consume exactly this order.
void BaseDALI2Gear_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2DeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            ar.write_u8(number);
            bank.Serialize(ar);
        }
        ar.write_u32(static_cast<uint32_t>(extensions.size()));
        for (auto& [type, ext] : extensions) {
            ar.write_u8(type);
            // The marker word tells load whether a body follows; a null extension is written as
            // type and 0 and is not restored on reading.
            if (ext) {
                ar.write_u32(extension_marker);
                ext->Serialize(ar);
            } else {
                ar.write_u32(0);
            }
        }
        return;
    }
    // A record that breaks off anywhere, the base parts included, leaves the
    // object as it was.
    const BaseDALI2Gear_DeviceSettings saved(*this);
    try {
        load(ar);
    } catch (...) {
        *this = saved;
        throw;
    }
}

// Reads what Serialize stores, as well as older record versions. The base part is read straight
// into this object, which is why Serialize keeps a saved copy around this call.
void BaseDALI2Gear_DeviceSettings::load(platform::CArchive& ar)
{
    BaseDALI2DeviceSettings::Serialize(ar);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Both maps start empty; they replace this object's only when the whole
    // record was read.
    std::map<uint8_t, DALI2MemoryBank> next_banks;
    std::map<uint8_t, std::shared_ptr<BaseDeviceSettings>> next_extensions;
    const uint32_t bank_count = ar.read_count(min_bank_record_bytes);
    for (uint32_t i = 0; i < bank_count; ++i) {
        const uint8_t number = ar.read_u8();
        // The map key comes from the number byte in front of the bank. A number that occurs twice
        // is read into the same bank again, which keeps the archive position right.
        auto [it, inserted] = next_banks.try_emplace(number, DALI2MemoryBank(number));
        it->second.Serialize(ar);
    }
    // Version 2 records hold a flag word and at most one DT8 part instead of a typed list.
    // Versions below 2 have no extension part, so nothing more may be read for them.
    if (version == 2) {
        if (ar.read_u32() != 0) {
            auto dt8 = std::make_shared<DALIDT8_DeviceSettings>();
            dt8->Serialize(ar);
            next_extensions.emplace(DALIDT8_DeviceSettings::device_type, dt8);
        }
    } else if (version == 3) {
        const uint32_t count = ar.read_count(min_extension_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t type = ar.read_u8();
            if (ar.read_u32() != extension_marker) continue;
            std::shared_ptr<BaseDeviceSettings> made = make_extension_settings(type);
            // The length of an unknown extension's body cannot be determined, so it cannot be
            // skipped; the whole record is refused as coming from a newer program.
            if (!made) throw platform::CUserException(platform::file_newer_version_text_id);
            // A type listed twice is read into the object made for its first entry, so the later
            // body is still consumed.
            auto [it, inserted] = next_extensions.try_emplace(type, made);
            if (!it->second) it->second = made;
            it->second->Serialize(ar);
        }
    }
    banks = std::move(next_banks);
    extensions = std::move(next_extensions);
}

std::unique_ptr<BaseDeviceSettings> BaseDALI2Gear_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool BaseDALI2Gear_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Saves the mask being replaced before the base class stores the new one. With groups 0x0003 set,
// a call with 0x0010 leaves 0x0003 in the previous-groups cells, from where import_xml can restore
// it. Unknown old groups are saved as 0.
void BaseDALI2Gear_DeviceSettings::set_groups(uint32_t mask)
{
    store_u32_le(parameters, previous_groups_cell, load_u32_le(parameters, 0));
    BaseDALI2DeviceSettings::set_groups(mask);
}

// import_xml also honours sections for the minimum, maximum and physical minimum levels and the
// extended fade, which are not offered in this list; a family that has them must add them in its
// override.
std::vector<parameter_section> BaseDALI2Gear_DeviceSettings::get_parameter_sections() const
{
    namespace id = section_caption_id;
    return {
        {groups_section, settings_string(id::groups, L"Groups"), false},
        {scenes_section, settings_string(id::scenes, L"Szenen"), true},
        {power_on_section, settings_string(id::power_on_level, L"Power On Level"), true},
        {system_failure_section, settings_string(id::system_failure_level, L"System Fail Level"), true},
        {fade_time_section, settings_string(id::fade_time, L"Fade Time"), true},
        {fade_rate_section, settings_string(id::fade_rate, L"Fade Rate"), true},
    };
}

// Lets the base class write its elements first, then removes its groups and scenes elements.
// import_xml looks for a groups element to decide where the group mask comes from, so leaving it
// out makes a later import use the raw image.
void BaseDALI2Gear_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2DeviceSettings::export_xml(node);
    node.remove_child("groups");
    node.remove_child("scenes");
    if (pugi::xml_node bank_list = node.child("dali-memory-banks")) {
        // Banks 0 and 1 are separate members rather than entries of this map, so only higher
        // numbers are added here.
        for (const auto& [number, bank] : banks)
            if (number > 1) save_to_xml(bank_list.append_child("bank"), bank);
    }
    pugi::xml_node dt_parameters;
    for (const auto& [type, ext] : extensions) {
        // Extensions whose has_groups() returns false are left out. The dt-parameters element is
        // created with the first extension that qualifies, so a gear without one gets no empty
        // element.
        if (!ext || !ext->has_groups()) continue;
        if (!dt_parameters) dt_parameters = node.append_child("dt-parameters");
        pugi::xml_node dev_type = dt_parameters.append_child("dev-type");
        const int n = type;
        xml_append_int_attribute(dev_type, "n", n);
        ext->export_xml(dev_type);
    }
}

// After the base import, the selected sections are merged into a copy of the parameters, which
// replaces the real image only at the end. A failure in this part returns false without a
// half-merged image, though the base import has already run by then.
bool BaseDALI2Gear_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2DeviceSettings::import_xml(node)) return false;
    try {
        DALIDataArray<dali2_parameter_cells> raw(0);
        if (const pugi::xml_node raw_element = node.child("device-parameters").child("raw")) {
            if (!load_from_xml(raw_element, raw)) return false;
        }
        DALIDataArray<dali2_parameter_cells> next = parameters;
        // If groups are selected and the file has no groups element, the mask comes from the raw
        // image. If they are not selected but the element exists, the mask saved by set_groups is
        // put back. In the other two cases the mask stays as the base import left it.
        const bool file_has_groups = static_cast<bool>(node.child("groups"));
        if (is_section_selected(groups_section) && !file_has_groups)
            store_u32_le(next, 0, load_u32_le(raw, 0));
        else if (!is_section_selected(groups_section) && file_has_groups)
            store_u32_le(next, 0, load_u32_le(next, previous_groups_cell));

        // Copies the cell together with its known or unknown state, so a selected section can also
        // turn a known value into an unknown one.
        const auto take = [&](unsigned cell) { next.cells[cell] = raw.cells[cell]; };
        if (is_section_selected(scenes_section))
            for (unsigned n = 0; n < 16; ++n) take(scenes_cell + n);
        const std::pair<int32_t, unsigned> single[] = {
            {phys_min_section, phys_min_cell},     {min_level_section, min_level_cell},
            {max_level_section, max_level_cell},   {power_on_section, power_on_level_cell},
            {system_failure_section, system_failure_level_cell}, {extended_fade_section, extended_fade_cell}};
        for (const auto& [id, cell] : single)
            if (is_section_selected(id)) take(cell);

        // One nibble of the fade byte comes from the file, the other stays
        // the device's. Without a known other nibble nothing is taken: a
        // stored 0 would mark a fade the device never reported as known.
        const auto merge_fade = [&](uint8_t file_mask) {
            // With a device byte of 0x47 and a file byte of 0x25, the mask 0xF0 gives 0x20 | 0x07
            // = 0x27: fade time from the file, fade rate from the device.
            const optional_byte from_file = raw.cells[fade_cell];
            const optional_byte previous = next.cells[fade_cell];
            if (!from_file.has_value() || !previous.has_value()) return;
            next.cells[fade_cell] = static_cast<uint8_t>((from_file.value() & file_mask) | (previous.value() & ~file_mask));
        };
        const bool fade_time = is_section_selected(fade_time_section);
        const bool fade_rate = is_section_selected(fade_rate_section);
        // With both halves selected the device's old byte does not matter and may be unknown. An
        // unknown byte in the file leaves the device's value in place, unlike the single cells
        // above.
        if (fade_time && fade_rate) {
            if (raw.cells[fade_cell].has_value()) take(fade_cell);
        } else if (fade_time) {
            merge_fade(0xF0);
        } else if (fade_rate) {
            merge_fade(0x0F);
        }
        parameters = next;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Builds a gear row for kind 0 and refuses other kinds. On success the caller receives a raw
// pointer and must take ownership of it; on false, out is not changed.
bool BaseDALI2Gear_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    if (kind != 0) return false;
    try {
        auto record = std::make_unique<DALIGearsData>();
        using f = DALIGearsData;
        uint32_t mask = 0;
        if (get_groups(mask)) {
            record->groups = mask & 0xFFFF;
            record->set_field_valid(f::groups_field);
        }
        // One valid flag covers all sixteen scenes, so a single known level sets it, and unknown
        // scenes keep the record's initial value.
        bool any_scene = false;
        for (unsigned n = 0; n < 16; ++n) {
            const optional_byte c = parameters.cells[scenes_cell + n];
            if (!c.has_value()) continue;
            record->scene_levels[n] = c.value();
            any_scene = true;
        }
        if (any_scene) record->set_field_valid(f::scene_levels_field);
        // Pairs each parameter cell with its record member and field id, so that value and valid
        // flag are set together and unknown cells set neither.
        const struct {
            unsigned cell;
            uint8_t DALIGearsData::*field;
            int32_t id;
        } levels[] = {{min_level_cell, &f::min_level, f::min_level_field},
                      {max_level_cell, &f::max_level, f::max_level_field},
                      {power_on_level_cell, &f::power_on_level, f::power_on_level_field},
                      {system_failure_level_cell, &f::system_failure_level, f::system_failure_level_field},
                      {fade_cell, &f::fade, f::fade_field}};
        for (const auto& l : levels) {
            const optional_byte c = parameters.cells[l.cell];
            if (!c.has_value()) continue;
            (*record).*l.field = c.value();
            record->set_field_valid(l.id);
        }
        // The field order differs from the cell order: cell 3 belongs to field 68 and cell 4 to
        // field 67. The position in dt5_values follows the field id, not the cell, so both numbers
        // of a pair must be kept together.
        if (const auto* dt5 = extension<DT5_DeviceSettings>()) {
            const std::pair<size_t, int32_t> cells[] = {{0, 65}, {2, 66}, {3, 68}, {4, 67}, {5, 69}};
            for (const auto& [cell, id] : cells) {
                const optional_byte c = dt5->parameters.get(cell);
                if (!c.has_value()) continue;
                record->dt5_values[static_cast<size_t>(id - f::dt5_values_field)] = c.value();
                record->set_field_valid(id);
            }
        }
        if (const auto* dt7 = extension<DT7_DeviceSettings>()) {
            // Here too the ids do not follow the cells: cells 0 to 3 map to 81 to 84, cells 5 to 7
            // to 78 to 80, and cell 4 to 85.
            const std::pair<size_t, int32_t> cells[] = {{0, 81}, {1, 82}, {2, 83}, {3, 84},
                                                        {5, 78}, {6, 79}, {7, 80}, {4, 85}};
            for (const auto& [cell, id] : cells) {
                const optional_byte c = dt7->parameters.get(cell);
                if (!c.has_value()) continue;
                record->dt7_values[static_cast<size_t>(id - f::dt7_values_field)] = c.value();
                record->set_field_valid(id);
            }
        }
        if (const auto* dt8 = extension<DALIDT8_DeviceSettings>()) {
            using d8 = DALIDT8_DeviceSettings;
            bool any = false;
            // Scene colour values are 12 cells apart, so scene 2 starts 24 cells after the first.
            // The |= evaluates colour_entry for every scene; a short-circuiting || would stop
            // filling the colours after the first hit.
            for (unsigned n = 0; n < 16; ++n)
                any |= colour_entry(*dt8, dt8->get_scene_colour_type(n), d8::scene_colour_values + 12 * n,
                                    record->scene_colours[n]);
            if (any) record->set_field_valid(f::scene_colours_field);
            // An unknown colour type reads as 0xFF, which colour_entry does not accept, so the
            // field stays invalid.
            if (colour_entry(*dt8, dt8->parameters.get_or(d8::power_on_colour_type, 0xFF), d8::power_on_colour_value,
                             record->power_on_colour))
                record->set_field_valid(f::power_on_colour_field);
            if (colour_entry(*dt8, dt8->parameters.get_or(d8::system_failure_colour_type, 0xFF),
                             d8::system_failure_colour_value, record->system_failure_colour))
                record->set_field_valid(f::system_failure_colour_field);
            copy_colour_temperature_limits(*dt8, *record);
        }
        // Ownership leaves the unique_ptr only here, so an exception earlier on frees the record.
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares by content, extensions included. Both maps are sorted by key, so once the sizes match
// they can be walked in step, and the first differing key settles the result.
bool BaseDALI2Gear_DeviceSettings::operator==(const BaseDALI2Gear_DeviceSettings& other) const
{
    if (!BaseDALI2DeviceSettings::operator==(other)) return false;
    if (banks.size() != other.banks.size() || extensions.size() != other.extensions.size()) return false;
    for (auto a = banks.begin(), b = other.banks.begin(); a != banks.end(); ++a, ++b)
        if (a->first != b->first || !banks_equal(a->second, b->second)) return false;
    for (auto a = extensions.begin(), b = other.extensions.begin(); a != extensions.end(); ++a, ++b) {
        if (a->first != b->first) return false;
        const BaseDeviceSettings* x = a->second.get();
        const BaseDeviceSettings* y = b->second.get();
        // Covers two null entries as well as the same object on both sides; after this, a single
        // null means unequal.
        if (x == y) continue;
        if (!x || !y || !(*x == *y)) return false;
    }
    return true;
}

// Creates the bank on first access, so merely asking for one through a non-const object adds it to
// the record and to later exports. Use the const overload or get_memory_bank_copy to look without
// adding.
DALI2MemoryBank& BaseDALI2Gear_DeviceSettings::get_memory_bank(uint8_t bank)
{
    if (bank == 0) return *bank0;
    if (bank == 1) return *bank1;
    if (bank == 255) throw std::runtime_error("Invalid DALI Bank Number");
    return banks.try_emplace(bank, DALI2MemoryBank(bank)).first->second;
}

// A const object cannot add the bank, so one that is not present is reported by an exception
// instead.
const DALI2MemoryBank& BaseDALI2Gear_DeviceSettings::get_memory_bank(uint8_t bank) const
{
    if (bank == 0) return *bank0;
    if (bank == 1) return *bank1;
    if (bank == 255) throw std::runtime_error("Invalid DALI Bank Number");
    const auto it = banks.find(bank);
    if (it == banks.end()) throw std::runtime_error("DALI bank not read");
    return it->second;
}

// Checks for the bank first, so a missing one gives false instead of the exception from
// get_memory_bank. On false, out is left as it was.
bool BaseDALI2Gear_DeviceSettings::get_memory_bank_copy(uint8_t bank, DALI2MemoryBank& out) const
{
    if (bank == 255 || (bank > 1 && !has_bank(bank))) return false;
    const DALI2MemoryBank& source = get_memory_bank(bank);
    out.id = source.id;
    out.cells = source.cells;
    return true;
}
