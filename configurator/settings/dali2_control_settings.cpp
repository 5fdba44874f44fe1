/*
 * Keeps what is known of a control device as three kinds of cell images: the device parameters,
 * one image per instance number, and memory banks. Banks 0 and 1 sit in their own pointers and the
 * others in a map, a split the accessors and the export follow. The archive and XML paths both let
 * the base class go first and then add instances and banks. Import works section by section on
 * copies and takes a value from its named element or, for several device parameters, from the raw
 * image. The element tables near the top drive both export and import, so a cell's name and
 * position are set in one place.
 */
#include "configurator/settings/dali2_control_settings.h"

#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>

#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/settings/settings_record.h"
#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(BaseDALI2ControlDeviceSettings, "BaseDALI2ControlDeviceSettings",
                      platform::VERSIONABLE_SCHEMA | 3)

namespace {

// 17 bytes, handed to read_count for both lists. The leading 1 is the number byte that stands
// before each image.
constexpr size_t min_image_record_bytes = 1 + 4 + 4 + 4 + 4;

// One variable of an instance type: its element, its first cell, whether
// the export writes it and the import reads it, and the import's limit.
struct type_element {
    const char* name;
    uint8_t cell;
    bool exported;
    bool imported;
    // The highest value the import takes; a larger one leaves the cell as it was. With the limit
    // of 25 on "hysteresis", a 30 in the file is ignored.
    unsigned limit = 255;
};

// The offset is the one two-cell value in the tables: cells 61 and 62, high byte first, signed.
// That is why the tables go on at 63 and why export and import test for this cell before treating
// an entry as a single byte.
constexpr uint8_t offset_cell = 61;

// The tables are static, so the returned reference stays valid. A type without a table gets the
// empty one, and its instances are then exported and imported with their common values alone.
const std::vector<type_element>& type_elements(uint8_t type)
{
    static const std::vector<type_element> type0 = {
        {"deadtime-timer", 55, true, true},       {"report-timer", 56, true, true},
        {"hysteresis-min", 57, true, true},       {"hysteresis", 58, true, true, 25},
        {"value-multiplicator", 59, true, true},  {"value-divisor", 60, true, true},
        {"offset", offset_cell, true, true},      {"offset-multiplicator", 63, true, true},
        {"offset-divisor", 64, true, true},       {"unit", 65, true, true},
        {"subtype", 66, true, false}};
    // The two "-min" entries are written for the reader of the file but not read back, so an
    // edited file cannot change them.
    static const std::vector<type_element> type1 = {
        {"short-timer", 55, true, true},  {"short-timer-min", 56, true, false}, {"double-timer", 57, true, true},
        {"double-timer-min", 58, true, false}, {"repeat-timer", 59, true, true}, {"stuck-timer", 60, true, true}};
    static const std::vector<type_element> type2 = {{"deadtime-timer", 55, true, true}, {"report-timer", 56, true, true}};
    static const std::vector<type_element> type3 = {{"deadtime-timer", 55, true, true},
                                                    {"report-timer", 56, true, true},
                                                    {"hold-timer", 57, true, true},
                                                    {"catching", 58, true, true}};
    static const std::vector<type_element> type4 = {{"deadtime-timer", 55, true, true},
                                                    {"report-timer", 56, true, true},
                                                    {"hysteresis-min", 57, true, true},
                                                    {"hysteresis", 58, true, true, 25}};
    // For this type the scaling values from cell 59 on are export only; the import takes just the
    // two timers.
    static const std::vector<type_element> type31 = {
        {"deadtime-timer", 55, true, true},        {"report-timer", 56, true, true},
        {"value-multiplicator", 59, true, false},  {"value-divisor", 60, true, false},
        {"offset", offset_cell, true, false},      {"offset-multiplicator", 63, true, false},
        {"offset-divisor", 64, true, false},       {"unit", 65, true, false}};
    static const std::vector<type_element> none;
    switch (type) {
    case 0: return type0;
    case 1: return type1;
    case 2: return type2;
    case 3: return type3;
    case 4: return type4;
    case 31: return type31;
    default: return none;
    }
}

// The common instance variables, in the order the export writes them.
struct common_element {
    const char* name;
    uint8_t cell;
};
// "status" is written but has no counterpart in the import. The event filter is missing here
// because it spans four cells and needs its own step in the export.
constexpr common_element common_exported[] = {{"status", 1},       {"instance-enable", 3}, {"primary-group", 4},
                                              {"group-1", 5},      {"group-2", 6},         {"event-scheme", 8}};

// Digits only, the whole text, no overflow.
template <class T>
bool parse_unsigned(const char* text, T& out)
{
    // The first-character test limits the text to digits from the start. The range is that of T:
    // read into a uint16_t, "70000" is refused and not wrapped.
    if (!text || !*text || *text < '0' || *text > '9') return false;
    const char* end = text + std::char_traits<char>::length(text);
    T v{};
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

// import_xml tries this after parse_unsigned has failed, so in practice it serves the negative
// offsets from -32768 to -1.
bool parse_signed16(const char* text, int16_t& out)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    int16_t v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

// 255 for "enable", 0 for "disable", nothing for any other text.
std::optional<uint8_t> switch_value(pugi::xml_node element)
{
    if (!element) return std::nullopt;
    const std::string_view text = element.text().get();
    if (text == "enable") return uint8_t{255};
    if (text == "disable") return uint8_t{0};
    return std::nullopt;
}

void append_decimal(pugi::xml_node node, const char* name, unsigned value) { xml_append_uint_child(node, name, value); }

// Compares the bank number and the cells, absent ones included. Any other state of a bank does not
// make two settings differ.
bool banks_equal(const base_memory_bank& a, const base_memory_bank& b)
{
    return a.bank_number() == b.bank_number() && a.cells == b.cells;
}

}  // namespace

BaseDALI2ControlDeviceSettings::~BaseDALI2ControlDeviceSettings() = default;

void BaseDALI2ControlDeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2DeviceSettings::Serialize(ar);
        ar.write_i32(record_version);
        // Each list is stored as a count followed by pairs of number byte and image, in ascending
        // order of number since the maps are sorted. load reads the same order: instances first,
        // then banks.
        ar.write_u32(static_cast<uint32_t>(instances.size()));
        for (auto& [number, image] : instances) {
            ar.write_u8(number);
            image.Serialize(ar);
        }
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            ar.write_u8(number);
            bank.Serialize(ar);
        }
        return;
    }
    // A record that breaks off anywhere, the base parts included, leaves the
    // object as it was.
    const BaseDALI2ControlDeviceSettings saved(*this);
    try {
        // load assigns members as it goes, so a break in the banks comes after the instances have
        // been replaced. The saved copy undoes that, and the exception is passed on so that the
        // caller still learns of the failure.
        load(ar);
    } catch (...) {
        *this = saved;
        throw;
    }
}

// Reads straight into the object and may leave it half changed when it throws, so it should be
// called through Serialize, which restores the old state.
void BaseDALI2ControlDeviceSettings::load(platform::CArchive& ar)
{
    BaseDALI2DeviceSettings::Serialize(ar);
    const int32_t version = settings_record::read_version(ar, record_version);
    // A record below version 2 ends here and one of version 2 ends after the instances. The maps
    // it does not hold keep their content and are not emptied.
    if (version < 2) return;
    std::map<uint8_t, instance_parameters> next_instances;
    const uint32_t count = ar.read_count(min_image_record_bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t number = ar.read_u8();
        instance_parameters image(0);
        image.Serialize(ar);
        next_instances.emplace(number, image);  // a repeated number keeps the first
    }
    instances = std::move(next_instances);
    if (version < 3) return;
    std::map<uint8_t, DALI2MemoryBank> next_banks;
    const uint32_t bank_count = ar.read_count(min_image_record_bytes);
    for (uint32_t i = 0; i < bank_count; ++i) {
        const uint8_t number = ar.read_u8();
        DALI2MemoryBank bank(number);
        bank.Serialize(ar);
        next_banks.emplace(number, bank);
    }
    // The new map replaces the old one as a whole, so banks that are not in the record disappear
    // and references to earlier banks become invalid.
    banks = std::move(next_banks);
}

std::unique_ptr<BaseDeviceSettings> BaseDALI2ControlDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool BaseDALI2ControlDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Takes over the two maps alone; the device parameters and banks 0 and 1 stay as they are.
void BaseDALI2ControlDeviceSettings::assign_maps(const BaseDALI2ControlDeviceSettings& other)
{
    if (&other == this) return;
    instances = other.instances;
    banks = other.banks;
}

void BaseDALI2ControlDeviceSettings::set_groups(uint32_t mask)
{
    // The old mask has to be saved before the base call replaces it. With groups 0x1 held, setting
    // 0x6 keeps 0x1 in the previous-groups cells, and import_xml goes back to it when the file
    // carries groups but their section is not selected. A second call overwrites the saved mask
    // with the one set by the first.
    parameters.set_u32(previous_groups_cell, parameters.get_u32(0));
    BaseDALI2DeviceSettings::set_groups(mask);
}

std::vector<parameter_section> BaseDALI2ControlDeviceSettings::get_parameter_sections() const
{
    namespace id = section_caption_id;
    // import_xml tests these same section ids with is_section_selected, so a section added here
    // has no effect on an import until a branch there handles it.
    return {
        {groups_section, settings_string(id::groups, L"Groups"), false},
        {operating_mode_section, settings_string(id::operating_mode, L"Operating Mode"), true},
        {application_controller_section,
         settings_string(id::application_controller, L"Application Controller Enable"), true},
        {power_cycle_section, settings_string(id::power_cycle_notification, L"Power Cycle Notification"), true},
        {instances_section, settings_string(id::instances, L"Instances"), true},
    };
}

void BaseDALI2ControlDeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2DeviceSettings::export_xml(node);
    // Has to follow the base export, since a "scenes" element written there would otherwise stay
    // in the file.
    node.remove_child("scenes");
    // Only 255 counts as enabled. Another value, such as 1, is written as "disable" and comes back
    // from an import as 0.
    const auto switch_text = [](uint8_t v) { return v == 255 ? "enable" : "disable"; };
    // An absent cell writes no element, so the file does not claim a state that was never read.
    if (const optional_byte c = parameters.cells[application_controller_cell]; c.has_value())
        xml_append_text_child(node, "application-control", switch_text(c.value()));
    if (const optional_byte c = parameters.cells[power_cycle_notification_cell]; c.has_value())
        xml_append_text_child(node, "power-cycle-notification", switch_text(c.value()));
    if (const optional_byte c = parameters.cells[operating_mode_cell]; c.has_value())
        append_decimal(node, "operating-mode", c.value());

    pugi::xml_node bank_list = node.child("dali-memory-banks");
    if (!bank_list) bank_list = node.append_child("dali-memory-banks");
    // Numbers 0 and 1 are passed over because those banks are held in bank0 and bank1, not in this
    // map. Each bank gets a new element, as save_to_xml needs.
    for (const auto& [number, bank] : banks)
        if (number >= 2) save_to_xml(bank_list.append_child("bank"), bank);

    pugi::xml_node list = node.append_child("instances");
    // The count limits the export: images the map holds at or above it are not written. Numbers
    // below it without an image are skipped, so the ids in the file can have gaps.
    const unsigned count = get_instance_count();
    for (unsigned i = 0; i < count; ++i) {
        const auto it = instances.find(static_cast<uint8_t>(i));
        if (it == instances.end()) continue;
        const instance_parameters& image = it->second;
        pugi::xml_node element = list.append_child("instance");
        xml_append_uint_attribute(element, "id", i);
        const uint8_t type = image.cells[0].value_or(0);
        append_decimal(element, "type", type);
        for (const common_element& e : common_exported)
            if (image.cells[e.cell].has_value()) append_decimal(element, e.name, image.cells[e.cell].value());
        // The filter fills cells 9 to 12 and is written only when all four are known, since a
        // partly known number would be wrong as a whole.
        if (image.has_values(9, 4)) append_decimal(element, "event-filter", image.get_u32(9));
        if (image.cells[7].has_value()) append_decimal(element, "event-priority", image.cells[7].value());
        if (image.cells[13].has_value()) append_decimal(element, "resolution", image.cells[13].value());
        for (const type_element& e : type_elements(type)) {
            if (!e.exported) continue;
            if (e.cell == offset_cell) {
                if (!image.has_values(offset_cell, 2)) continue;
                // The cast to int16_t brings back the sign: cells FF and F6 form 0xFFF6 and are
                // written as -10, not 65526.
                const int value = static_cast<int16_t>(image.get_u16_be(offset_cell));
                xml_append_int_child(element, e.name, value);
                continue;
            }
            if (image.cells[e.cell].has_value()) append_decimal(element, e.name, image.cells[e.cell].value());
        }
    }
}

bool BaseDALI2ControlDeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2DeviceSettings::import_xml(node)) return false;
    try {
        // Changes are collected in copies and stored at the end, so a later failure in this
        // function does not leave its own changes half done. The copy is made after the base
        // import and includes what that changed.
        DALIDataArray<dali2_parameter_cells> next = parameters;
        DALIDataArray<dali2_parameter_cells> raw(0);
        if (const pugi::xml_node raw_element = node.child("device-parameters").child("raw")) {
            // A file may lack the raw image, but one that is there with a missing or foreign id
            // fails the import. Damaged bytes inside it merely leave their cells absent.
            if (!load_from_xml(raw_element, raw)) return false;
        }
        const auto from_raw = [&](unsigned cell) {
            // An absent raw cell must not erase a value the settings already hold, so it is passed
            // over.
            if (raw.cells[cell].has_value()) next.cells[cell] = raw.cells[cell];
        };

        // Two of the four combinations need work here. If groups are wanted but the file has no
        // "groups" element, they come from the raw image. If they are not wanted but the file has
        // them, the mask saved by set_groups is put back. In the other two cases the groups stay
        // as they stand after the base import.
        const bool file_has_groups = static_cast<bool>(node.child("groups"));
        if (is_section_selected(groups_section) && !file_has_groups)
            next.set_u32(0, raw.get_u32(0));
        else if (!is_section_selected(groups_section) && file_has_groups)
            next.set_u32(0, next.get_u32(previous_groups_cell));

        if (is_section_selected(operating_mode_section)) {
            unsigned mode = 0;
            // The named element wins over the raw image. A missing element, or a mode such as 300
            // that does not fit a byte, falls back to the raw cell and, if that is absent too, to
            // the held value.
            if (parse_unsigned(node.child("operating-mode").text().get(), mode) && mode <= 255)
                next.cells[operating_mode_cell] = static_cast<uint8_t>(mode);
            else
                from_raw(operating_mode_cell);
        }
        if (is_section_selected(application_controller_section)) {
            std::optional<uint8_t> v = switch_value(node.child("application-control"));
            // The element may carry either of two names; the one that export_xml writes is tried
            // first.
            if (!v) v = switch_value(node.child("application-control-notification"));
            if (v) next.cells[application_controller_cell] = *v;
            else from_raw(application_controller_cell);
        }
        if (is_section_selected(power_cycle_section)) {
            const std::optional<uint8_t> v = switch_value(node.child("power-cycle-notification"));
            if (v) next.cells[power_cycle_notification_cell] = *v;
            else from_raw(power_cycle_notification_cell);
        }

        // Starting from the held instances keeps those the file does not mention; the import
        // changes or adds instances but removes none.
        std::map<uint8_t, instance_parameters> next_instances = instances;
        if (is_section_selected(instances_section)) {
            for (pugi::xml_node element = node.child("instances").child("instance"); element;
                 element = element.next_sibling("instance")) {
                unsigned id = 0;
                // The limit also makes the cast to uint8_t below lossless; without it an id of 256
                // would land on instance 0.
                if (!parse_unsigned(element.attribute("id").value(), id) || id > max_instance) continue;
                const uint8_t number = static_cast<uint8_t>(id);
                unsigned type = 0;
                const bool typed = parse_unsigned(element.child("type").text().get(), type) && type <= 255;
                if (typed) {
                    // The type is compared with the instances held before this import, not with
                    // the working copy, so an entry added earlier in the same file cannot vouch
                    // for a later one. An absent type cell counts as a mismatch.
                    const auto held = instances.find(number);
                    if (held == instances.end() || held->second.cells[0] != optional_byte(static_cast<uint8_t>(type))) {
                        logging::warning("Imported instance Nr{} does not exist or is different type.", id);
                        continue;
                    }
                }
                const auto working = next_instances.find(number);
                // Taken from the working copy, so if an id occurs twice the second element builds
                // on the first. An id not held yet gets here only without a usable "type" and
                // starts with a new image.
                instance_parameters image = working == next_instances.end() ? instance_parameters(0) : working->second;
                const auto read_byte = [&](const char* name, uint8_t cell, unsigned limit) {
                    unsigned v = 0;
                    // A missing element gives an empty text, which does not parse, so its cell
                    // keeps the held value just as with a malformed or too large number.
                    if (parse_unsigned(element.child(name).text().get(), v) && v <= limit)
                        image.cells[cell] = static_cast<uint8_t>(v);
                };
                read_byte("instance-enable", 3, 255);
                read_byte("primary-group", 4, 255);
                read_byte("group-1", 5, 255);
                read_byte("group-2", 6, 255);
                read_byte("event-scheme", 8, 255);
                uint32_t filter = 0;
                if (parse_unsigned(element.child("event-filter").text().get(), filter)) image.set_u32(9, filter);
                read_byte("event-priority", 7, 255);
                // The element's type picks the table of further values. Without a type the meaning
                // of the cells from 55 on is not known, so only the common values are taken.
                if (typed) {
                    for (const type_element& e : type_elements(static_cast<uint8_t>(type))) {
                        if (!e.imported) continue;
                        if (e.cell != offset_cell) {
                            read_byte(e.name, e.cell, e.limit);
                            continue;
                        }
                        const char* text = element.child(e.name).text().get();
                        uint16_t word = 0;
                        int16_t signed_word = 0;
                        // The offset may be given as an unsigned word or as a negative number:
                        // "65526" and "-10" both end up as 0xFFF6. Anything else leaves both cells
                        // alone.
                        if (parse_unsigned(text, word)) {
                        } else if (parse_signed16(text, signed_word)) {
                            word = static_cast<uint16_t>(signed_word);
                        } else {
                            continue;
                        }
                        // High byte first, as the export reads it with get_u16_be: 0xFFF6 puts FF
                        // into cell 61 and F6 into cell 62.
                        image.cells[offset_cell] = static_cast<uint8_t>(word >> 8);
                        image.cells[offset_cell + 1] = static_cast<uint8_t>(word);
                    }
                }
                next_instances[number] = image;
            }
        }
        parameters = next;
        instances = std::move(next_instances);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BaseDALI2ControlDeviceSettings::operator==(const BaseDALI2ControlDeviceSettings& other) const { return equals(other); }

bool BaseDALI2ControlDeviceSettings::equals(const BaseDALI2ControlDeviceSettings& other) const
{
    if (!BaseDALI2DeviceSettings::operator==(other) || instances != other.instances) return false;
    // The sizes must be equal before the loop, which tests only one iterator for its end. Both
    // maps are sorted by number, so equal maps line up pair by pair.
    if (banks.size() != other.banks.size()) return false;
    for (auto a = banks.begin(), b = other.banks.begin(); a != banks.end(); ++a, ++b)
        if (a->first != b->first || !banks_equal(a->second, b->second)) return false;
    return true;
}

bool BaseDALI2ControlDeviceSettings::has_memory_bank(uint8_t bank) const
{
    if (bank == 0) return static_cast<bool>(bank0);
    if (bank == 1) return static_cast<bool>(bank1);
    return banks.count(bank) != 0;
}

// Creates a missing bank, apart from 0 and 1, which must exist already: check has_memory_bank
// before asking for those. Since a mere look can add a bank that is then saved and compared,
// reading code is better served by find_bank or get_memory_bank_copy. The reference to a map entry
// ends when load or assign_maps replaces the map.
DALI2MemoryBank& BaseDALI2ControlDeviceSettings::get_memory_bank(uint8_t bank)
{
    if (bank == 0) return *bank0;
    if (bank == 1) return *bank1;
    // 255 is refused before the map is touched, so no entry is made for it.
    if (bank == 255) throw std::runtime_error("Invalid DALI Bank Number");
    return banks.try_emplace(bank, DALI2MemoryBank(bank)).first->second;
}

bool BaseDALI2ControlDeviceSettings::get_memory_bank_copy(uint8_t bank, DALIDataArray<memory_bank_cells>& out) const
{
    // The presence test comes first because the code below dereferences bank0 or bank1, or calls
    // at(). On false, out is left unchanged and no bank is created.
    if (bank == 255 || !has_memory_bank(bank)) return false;
    // The casts give all three branches the common base type, so the conditional yields a
    // reference and not a temporary copy.
    const base_memory_bank& source = bank == 0 ? static_cast<const base_memory_bank&>(*bank0)
                                     : bank == 1 ? static_cast<const base_memory_bank&>(*bank1)
                                                 : banks.at(bank);
    out.id = source.id;
    out.cells = source.cells;
    return true;
}

const DALI2MemoryBank& BaseDALI2ControlDeviceSettings::find_bank(uint8_t bank) const
{
    // A reference, never null: a missing bank 0 or 1 throws "bank not found"
    // like any other missing bank. Callers check the bank's presence first,
    // so they see no difference; one that did not would crash on a null
    // where the exception is caught and reported.
    if (bank == 0 && bank0) return *bank0;
    if (bank == 1 && bank1) return *bank1;
    const auto it = banks.find(bank);
    // The bank < 2 test keeps the map out of it for banks 0 and 1: even if a loaded record put
    // such a number there, it would not stand in for a missing bank0 or bank1.
    if (bank < 2 || it == banks.end()) throw std::runtime_error("bank not found");
    return it->second;
}

// Adds an image under this number if there is none, which then counts in comparisons and is
// stored. Use has_instance_cells to ask without adding.
instance_parameters& BaseDALI2ControlDeviceSettings::get_instance_parameters(uint8_t instance)
{
    return instances.try_emplace(instance, instance_parameters(0)).first->second;
}

bool BaseDALI2ControlDeviceSettings::has_instance_cells(uint8_t instance, uint8_t first, uint32_t count) const
{
    const auto it = instances.find(instance);
    if (it == instances.end()) return false;
    // A single cell is checked here directly, with its own bounds test because first may be up to
    // 255; longer ranges go to has_values.
    if (count == 1) return first < instance_parameter_cells && it->second.cells[first].has_value();
    return it->second.has_values(first, count);
}

bool BaseDALI2ControlDeviceSettings::is_instance_enabled(uint8_t instance) const
{
    const auto it = instances.find(instance);
    // Only a known 255 counts as enabled. An absent cell, another value or an unknown instance
    // gives false.
    return it != instances.end() && it->second.cells[3] == optional_byte(255);
}

// Tells whether the cells needed for this instance are all known: first the common ones and the
// filter, then a set that depends on the type in cell 0. Cell 7, the event priority, is not asked
// for.
bool BaseDALI2ControlDeviceSettings::is_instance_complete(uint8_t instance) const
{
    const auto it = instances.find(instance);
    if (it == instances.end()) return false;
    const instance_parameters& image = it->second;
    for (unsigned c : {0u, 1u, 3u, 4u, 5u, 6u, 8u})
        if (!image.cells[c].has_value()) return false;
    if (!image.has_values(9, 4)) return false;
    const auto all = [&](std::initializer_list<unsigned> cells) {
        for (unsigned c : cells)
            if (!image.cells[c].has_value()) return false;
        return true;
    };
    // value() cannot throw here, because cell 0 was among those checked above.
    switch (image.cells[0].value()) {
    // Ranges are given as first cell and count: 55 and 12 cover cells 55 to 66, from the first
    // timer to the subtype, with both offset cells included.
    case 0: return image.has_values(55, 12);
    case 1: return image.has_values(55, 6);
    case 2: return image.has_values(55, 2);
    case 3: return image.has_values(55, 3);
    case 4: return image.has_values(55, 4);
    case 6: return image.has_values(55, 5);
    // Listed one by one because cells 57 and 58 have no entry in this type's table, and a plain
    // range from 55 to 65 would demand them.
    case 31: return all({55, 56, 59, 60, 61, 62, 63, 64, 65});
    // An instance of a type not listed is never reported as complete, however many of its cells
    // are known.
    default: return false;
    }
}
