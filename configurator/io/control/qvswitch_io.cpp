// Reading and writing the QVSwitch's device settings and sensor banks.

#include "configurator/io/control/qvswitch_io.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/settings_import_target.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

// Moves a QVSwitch's settings between the settings object, the device's memory banks and an XML
// export. Bank 3 is the centre of it: its cells move with the firmware, so code that needs a field
// asks DALI2_QV_settings_bank_adapter, which picks one of two layout tables by version and turns
// an entry number into a bank, cell and size. get_io_action_vector queues the read and write
// steps, which fill or send the banks kept in DALI2_QVW_DeviceSettings. The XML import also goes
// through the adapter, once with the exporting device's version and once with the target's. The
// typed getters and setters at the end work on whichever bank image the adapter was given.
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_QVW_DeviceSettings)

void DALI2_QVW_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The base part and the version word go through the same calls in both directions, so their
    // order is the record's format. The reset below acts on loading only, after the base has run,
    // so the cell is empty whatever the archive held.
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
    if (!ar.IsStoring()) parameters.cells[unchecked_activation_cell].reset();
}

// Keeps the mask that is being replaced: the value at cell 0 is copied to cell 36 before the base
// call takes the new one. With the two steps swapped, cell 36 could receive the new mask instead
// of the previous one.
void DALI2_QVW_DeviceSettings::set_groups(uint32_t mask)
{
    constexpr size_t second_previous_groups_cell = 36;
    parameters.set_u32(second_previous_groups_cell, parameters.get_u32(0));
    BaseDALI2ControlDeviceSettings::set_groups(mask);
}

// Starts from the base list, drops its operating mode section and appends the two sections that
// import_xml asks about through is_section_selected.
std::vector<parameter_section> DALI2_QVW_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    std::erase_if(sections, [](const parameter_section& s) { return s.get_id() == operating_mode_section; });
    sections.emplace_back(description_section, settings_string(1226, L"Description"), false);
    sections.emplace_back(application_section, settings_string(1439, L"Anwendungseinstellungen"), true);
    return sections;
}

namespace {

// The same three product codes as in has_sensor_banks, here for plain numbers, since the exporting
// product is known only by its code. A new sensor product has to be added in both places.
bool is_sensor_product(int code) { return code == 152 || code == 153 || code == 167; }

// A bank from its element into the bank map; false (the bank as it was) when
// the element does not load.
bool import_bank(DALI2_QVW_DeviceSettings& settings, pugi::xml_node banks, uint8_t number)
{
    // An export without this bank is no error: the settings keep their bank and the import goes
    // on.
    const pugi::xml_node element = find_bank_element(banks, number);
    if (!element) return true;
    DALI2MemoryBank image(number);
    // The device's own export format: a piece that is no hex byte stores 0;
    // a "data" element whose offset is not a decimal number is passed over.
    if (!load_from_xml(element, image, bad_hex_piece::zero, xml_offset::decimal)) return false;
    // The loaded image replaces the whole bank, unlike bank 3, which is merged cell by cell in
    // import_xml.
    settings.get_memory_bank(number) = image;
    return true;
}

// Accepts one to eight hex digits in either case, without prefix, sign or blanks. Eight digits
// fill 32 bits exactly, so the shift loses nothing. On failure, out keeps its value. Example: "1F"
// gives 1, then 1 * 16 + 15 = 31.
bool parse_hex(const char* text, uint32_t& out)
{
    const std::string_view t(text ? text : "");
    if (t.empty() || t.size() > 8) return false;
    uint32_t v = 0;
    for (const char c : t) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

}  // namespace

// Returns false when an element does not load or no target device is set, and true when optional
// parts are merely absent. Steps already done, such as bank 2, are not rolled back by a later
// false.
bool DALI2_QVW_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    const pugi::xml_node banks = node.child("dali-memory-banks");
    if (!banks) return true;
    if (is_section_selected(description_section) && !import_bank(*this, banks, 2)) return false;
    if (!is_section_selected(application_section)) return true;
    // Bank 3's layout follows the firmware of the device the import runs into.
    CDALIDevice* target = settings_import_target_device();
    if (!target) return false;
    const pugi::xml_node bank3 = find_bank_element(banks, 3);
    if (!bank3) return true;
    // The export goes into its own image first: a failed load leaves the settings' bank untouched,
    // and the take-over below needs source and target side by side.
    DALI2MemoryBank exported(3);
    if (!load_from_xml(bank3, exported, bad_hex_piece::zero, xml_offset::decimal)) return false;
    DALI2MemoryBank& own = get_memory_bank(3);
    const pugi::xml_node production = node.parent().child("properties").child("production-info");
    uint32_t firmware = 0, build = 0;
    // Without the exporting device's version its layout cannot be chosen, so bank 3 stays as it
    // is. This return also skips the sensor banks further down.
    if (!production || !parse_hex(production.child("firmware").text().get(), firmware) ||
        !parse_hex(production.child("build").text().get(), build))
        return true;
    // These cells are carried over by address, without consulting a layout. A cell the export
    // leaves empty does not erase the target's value.
    for (unsigned c = 3; c <= 85; ++c)
        if (exported[c].has_value()) own[c] = exported[c];
    // The remaining entries go through two adapters, because exporter and target may use different
    // layouts. The version is packed as in reported_version, firmware above an 8-bit build.
    take_over_qv_bank3(DALI2_QV_settings_bank_adapter(&exported, (firmware << 8) | (build & 0xFF)),
                       DALI2_QV_settings_bank_adapter(&own, *target));

    // The sensor control banks between the products that have them.
    const char* vud = production.child("vud").text().get();
    char* end = nullptr;
    const long exported_code = std::strtol(vud, &end, 10);
    // The product code must be a decimal number with nothing after it: "153" passes, while "153a"
    // stops at the "a" and ends the import successfully without the sensor banks.
    if (!vud || !*vud || *end) return true;
    const int target_code = target->product_code;
    if (!is_sensor_product(static_cast<int>(exported_code)) || !is_sensor_product(target_code)) return true;
    for (uint8_t n = 5; n <= 7; ++n)
        if (!import_bank(*this, banks, n)) return false;
    // Bank 8 is exchanged only when neither side is product 152, matching sensor_banks, which
    // lists no bank 8 for that product.
    if (exported_code != 152 && target_code != 152 && !import_bank(*this, banks, 8)) return false;
    return true;
}

// The maker and the family are registered under the same name string, so a rename has to change
// both. The archive entry uses the runtime class instead.
void register_qvswitch_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALI2_QVW_DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALI2_QVW_DeviceSettings>()); });
    archive.add(DALI2_QVW_DeviceSettings::runtime_class);
    settings_families().add("DALI2_QVW_DeviceSettings", family_of<DALI2_QVW_DeviceSettings>());
}

namespace {

using layout_t = std::array<uint8_t, DALI2_QV_settings_bank_adapter::layout_bytes>;

// c: a cell of two bytes, r: a range of three.
constexpr std::string_view field_kinds = "ccrrrrrrrrcccccccrrrrrrrrrrcrrrccrrrrcrrrrcccccccccrc";
// Ties the kinds string to the header's entry count; field() indexes the string after checking
// against that count only.
static_assert(field_kinds.size() == DALI2_QV_settings_bank_adapter::field_count);
// Adds up the bytes that the kinds string describes, so that the assertion below catches a kind
// changed without the matching table size.
constexpr size_t packed_size()
{
    size_t n = 0;
    for (char k : field_kinds) n += k == 'c' ? 2 : 3;
    return n;
}
static_assert(packed_size() == DALI2_QV_settings_bank_adapter::layout_bytes);

// Firmware before 5.0.56.
constexpr layout_t older_layout{
    0x03, 0x03, 0x03, 0x04, 0x03, 0x05, 0x08, 0x03, 0x0D, 0x04, 0x03, 0x11, 0x04, 0x03, 0x15, 0x04, 0x03, 0x19,
    0x05, 0x03, 0x1E, 0x05, 0x03, 0x23, 0x05, 0x03, 0x28, 0x03, 0x03, 0x2B, 0x03, 0x2C, 0x03, 0x2D, 0x03, 0x2E,
    0x03, 0x2F, 0x03, 0x30, 0x03, 0x31, 0x03, 0x32, 0x04, 0x03, 0x36, 0x04, 0x03, 0x3A, 0x04, 0x03, 0x3E, 0x04,
    0x03, 0x42, 0x04, 0x03, 0x46, 0x04, 0x03, 0x4A, 0x04, 0x03, 0x4E, 0x04, 0x03, 0x52, 0x04, 0x03, 0x46, 0x10,
    0xFF, 0xFF, 0x03, 0x5A, 0x08, 0x03, 0x62, 0x08, 0x03, 0x6A, 0x06, 0x03, 0x70, 0x03, 0x71, 0x03, 0x72, 0x06,
    0x03, 0x78, 0x06, 0x03, 0x7E, 0x06, 0x03, 0x84, 0x06, 0x03, 0x8A, 0xFF, 0xFF, 0x00, 0x03, 0x8B, 0x02, 0x03,
    0x8D, 0x08, 0x03, 0x95, 0x08, 0x03, 0x9D, 0x03, 0x9E, 0x03, 0x9F, 0x03, 0xA0, 0x03, 0xA1, 0x03, 0xA2, 0x03,
    0xA3, 0x03, 0xA4, 0x03, 0xA5, 0x03, 0xA2, 0x04, 0x03, 0xA5
};
// Both tables must follow field_kinds entry by entry: bank and cell, plus a size for a range, with
// 0xFF as the bank of an entry that the layout lacks. The assertions check only the total length.
// A table with too few values would still compile, with zeros filling its end.
constexpr layout_t newer_layout{
    0x03, 0x03, 0x03, 0x04, 0x03, 0x05, 0x08, 0x03, 0x0D, 0x04, 0x03, 0x11, 0x04, 0x03, 0x15, 0x04, 0x03, 0x19,
    0x05, 0x03, 0x1E, 0x05, 0x03, 0x23, 0x05, 0x03, 0x28, 0x03, 0x03, 0x2B, 0x03, 0x2C, 0x03, 0x2D, 0x03, 0x2E,
    0x03, 0x2F, 0x03, 0x30, 0x03, 0x31, 0x03, 0x32, 0x04, 0x03, 0x36, 0x04, 0x03, 0x3A, 0x04, 0x03, 0x3E, 0x04,
    0x03, 0x42, 0x04, 0x03, 0x46, 0x04, 0x03, 0x4A, 0x04, 0x03, 0x4E, 0x04, 0x03, 0x52, 0x04, 0x03, 0x46, 0x10,
    0x03, 0x56, 0x03, 0x5A, 0x08, 0x03, 0x62, 0x08, 0x03, 0x6A, 0x06, 0x03, 0x70, 0x03, 0x71, 0x03, 0x72, 0x06,
    0x03, 0x78, 0x06, 0x03, 0x7E, 0x06, 0x03, 0x84, 0x06, 0x03, 0x8A, 0x03, 0x8B, 0x06, 0x03, 0x91, 0x02, 0x03,
    0x93, 0x08, 0x03, 0x9B, 0x08, 0x03, 0xA3, 0x03, 0xA4, 0x03, 0xA5, 0x03, 0xA6, 0x03, 0xA7, 0x03, 0xA8, 0x03,
    0xA9, 0x03, 0xAA, 0x03, 0xAB, 0x03, 0xA8, 0x04, 0x03, 0xAB
};
// The read and write ranges both end at this entry, so it has to stay the one that reaches the
// highest cell.
constexpr size_t last_field = DALI2_QV_settings_bank_adapter::field_count - 1;

constexpr uint8_t settings_bank = 3;

bool capabilities_known(const BaseDALI2ControlDeviceSettings& s) { return s.has_parameters(7, 1); }
// False also when parameter 7 has not been read. Callers therefore test capabilities_known first,
// to tell "has none" from "not known".
bool has_application_controller(const BaseDALI2ControlDeviceSettings& s)
{
    return capabilities_known(s) && (s.get_parameter(7) & 0x01) != 0;
}

// Any product other than 153 and 167 gets banks 5 to 7, even one without sensors, so callers are
// expected to ask has_sensor_banks first, as get_io_action_vector does.
std::vector<uint8_t> sensor_banks(const CDALIDevice& device)
{
    if (device.is_product_code(153) || device.is_product_code(167)) return {5, 6, 7, 8};
    return {5, 6, 7};
}
bool has_sensor_banks(const CDALIDevice& device)
{
    return device.is_product_code(152) || device.is_product_code(153) || device.is_product_code(167);
}

// Only the start cell of each location is used and its size is ignored, so the input has to be
// split into single cells already.
std::vector<bank_cell_address> cells_of(const std::vector<bank_location>& fields)
{
    std::vector<bank_cell_address> out;
    for (const bank_location& f : fields) out.push_back({f.bank, f.cell});
    return out;
}

}  // namespace

DALI2_QV_settings_bank_adapter::DALI2_QV_settings_bank_adapter(base_memory_bank* image, const CDALIDevice& device)
    : image_(image)
{
    // The empty pattern first: every field absent.
    size_t at = 0;
    for (char k : field_kinds) {
        layout_[at] = 0xFF;
        layout_[at + 1] = 0xFF;
        if (k == 'r') layout_[at + 2] = 0;
        at += k == 'c' ? 2 : 3;
    }
    // A device whose firmware is not known counts as version 0 and so gets the older layout.
    version_ = reported_version(device).value_or(0);
    newer_ = version_ >= first_newer_version;
    layout_ = newer_ ? newer_layout : older_layout;
}

// Packs firmware and build into one number that compares in release order: firmware 0x0500 with
// build 56 gives 0x050038. A missing build counts as 0, but without a valid firmware there is no
// version at all.
std::optional<uint32_t> DALI2_QV_settings_bank_adapter::reported_version(const CDALIDevice& device)
{
    if (!device.is_valid(device_valid::firmware)) return std::nullopt;
    const uint32_t build = device.is_valid(device_valid::build) ? device.build : 0;
    return static_cast<uint32_t>(device.firmware & 0xFFFF) << 8 | build;
}

// For a version that comes from elsewhere than a device, such as an export file. The adapter keeps
// just the pointer, so the image must outlive it.
DALI2_QV_settings_bank_adapter::DALI2_QV_settings_bank_adapter(base_memory_bank* image, uint32_t firmware_version)
    : image_(image), version_(firmware_version), newer_(firmware_version >= first_newer_version)
{
    layout_ = newer_ ? newer_layout : older_layout;
}

// Entries are two or three bytes wide, so the offset is summed from the kinds before it: index 3
// follows "ccr" and starts at byte 2 + 2 + 3 = 7. An entry missing from the layout comes back with
// bank 0xFF and size 0, which callers must test before using the cell.
bank_location DALI2_QV_settings_bank_adapter::field(size_t index) const
{
    if (index >= field_count) throw std::out_of_range("Iterator out of range");
    size_t at = 0;
    for (size_t i = 0; i < index; ++i) at += field_kinds[i] == 'c' ? 2 : 3;
    const bool cell = field_kinds[index] == 'c';
    if (layout_[at] == 0xFF) return {0xFF, 0xFF, 0};
    return {layout_[at], layout_[at + 1], cell ? uint8_t{1} : layout_[at + 2]};
}

// Starts at cell 0, ahead of the first entry, whereas write_location starts at the first entry
// itself, so the cells before it are read but not written.
bank_location DALI2_QV_settings_bank_adapter::read_location() const
{
    return bank_location::span({settings_bank, 0}, field(last_field));
}

bank_location DALI2_QV_settings_bank_adapter::write_location() const
{
    return bank_location::span(field(0), field(last_field));
}

// Lists cells 3 to 18 and 25 to 98, 90 in total; cells 19 to 24 are left out on purpose of the two
// loops.
std::vector<bank_cell_address> qv_sensor_bank_cells(uint8_t bank)
{
    std::vector<bank_cell_address> out;
    for (unsigned c = 3; c <= 18; ++c) out.push_back({bank, static_cast<uint8_t>(c)});
    for (unsigned c = 25; c <= 98; ++c) out.push_back({bank, static_cast<uint8_t>(c)});
    return out;
}

// The value sits in bits 3 and 4 of entry 1: a cell of 0x11 shifts to 2 and gives 2. An unread
// cell gives no value instead of 0, because 0 is a valid setting.
std::optional<uint8_t> DALI2_QV_settings_bank_adapter::get_reset_behavior() const
{
    const bank_location at = field(1);
    if (at.bank == 0xFF || !image_) return std::nullopt;
    const optional_byte cell = image_->cells[at.cell];
    if (!cell.has_value()) return std::nullopt;
    return static_cast<uint8_t>(cell.value() >> 3 & 0x03);
}

void DALI2_QV_settings_bank_adapter::set_reset_behavior(uint8_t value)
{
    const bank_location at = field(1);
    if (at.bank == 0xFF || !image_) return;
    uint8_t byte = image_->cells[at.cell].value_or(1);
    // Clears bits 1, 3 and 4, puts the value into bits 3 and 4 and sets bit 0; the other bits
    // survive. Example: 0xE2 with value 2 becomes 0xE0, then 0xF1. An unread cell starts from 1,
    // so value 3 gives 0x19.
    byte = static_cast<uint8_t>((byte & ~0x1A) | (value & 0x03) << 3 | 0x01);
    image_->cells[at.cell] = byte;
}

// Gives no value for settings of another class, for a missing bank 3 and for an unread cell.
std::optional<int> qvw_reset_value(BaseDeviceSettings& settings)
{
    auto* qvw = dynamic_cast<DALI2_QVW_DeviceSettings*>(&settings);
    if (!qvw || !qvw->has_memory_bank(settings_bank)) return std::nullopt;
    const CDALIDevice any_version;  // entry 1 stands at the same cell in both layouts
    const DALI2_QV_settings_bank_adapter layout(&qvw->get_memory_bank(settings_bank), any_version);
    const std::optional<uint8_t> value = layout.get_reset_behavior();
    return value ? std::optional<int>(*value) : std::nullopt;
}

void set_qvw_reset_value(BaseDeviceSettings& settings, int value)
{
    auto* qvw = dynamic_cast<DALI2_QVW_DeviceSettings*>(&settings);
    // Settings of another class and values that do not fit the two bits are ignored without a
    // report; a larger value would otherwise be cut by the mask.
    if (!qvw || value < 0 || value > 3) return;
    const CDALIDevice any_version;
    DALI2_QV_settings_bank_adapter layout(&qvw->get_memory_bank(settings_bank), any_version);
    layout.set_reset_behavior(static_cast<uint8_t>(value));
}

io_results_t read_qvswitch_device_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings)
{
    // Reads into a copy, so a failed read leaves the settings as they were. Since the copy starts
    // from the present bank, cells outside the range keep their values.
    DALI2MemoryBank image = settings.get_memory_bank(settings_bank);
    const DALI2_QV_settings_bank_adapter layout(&image, device);
    bank_location at = layout.read_location();
    // A device known to have no application controller keeps only cells 3 and 4.
    if (capabilities_known(settings) && !has_application_controller(settings))
        at = bank_location::span({settings_bank, 0}, layout.field(1));
    if (!read_device_memory_bank_ranges(device, image, {settings_bank, at.cell, at.size})) return io_not_supported;
    settings.get_memory_bank(settings_bank) = image;
    return io_success;
}

// Works directly on the settings' own bank, unlike the read. Without a bank 3 there is nothing to
// send, which is reported separately from a failure.
io_results_t write_qvswitch_device_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings)
{
    if (!settings.has_memory_bank(settings_bank)) return io_nothing_done;
    DALI2MemoryBank& image = settings.get_memory_bank(settings_bank);
    const DALI2_QV_settings_bank_adapter layout(&image, device);
    bank_location at = layout.write_location();
    // Unknown capabilities count as a full layout, as for the read: the
    // whole layout was read and may have been edited.
    if (capabilities_known(settings) && !has_application_controller(settings))
        at = bank_location::span(layout.field(0), layout.field(1));
    const std::vector<bank_cell_address> cells = cells_of(image.get_location_cells(at));
    return write_bank_cells_dali24(device, image, get_dali_address_byte(device), cells) ? io_success
                                                                                       : io_command_failed;
}

// Each bank is stored as soon as it has been read, so when bank 6 fails, bank 5 already holds its
// new values.
io_results_t read_qvswitch_sensor_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings)
{
    for (uint8_t bank : sensor_banks(device)) {
        dali2_qv_sensor_ctrl_bank copy(settings.get_memory_bank(bank));
        if (!read_device_bank_cell_list(device, copy, copy.get_cell_list())) return io_not_supported;
        settings.get_memory_bank(bank) = copy;
    }
    return io_success;
}

io_results_t write_qvswitch_sensor_settings(CDALIDevice& device, DALI2_QVW_DeviceSettings& settings)
{
    for (uint8_t bank : sensor_banks(device)) {
        // Cells never read are left alone on the device: only cells that
        // hold a value are sent.
        dali2_qv_sensor_ctrl_bank copy(settings.get_memory_bank(bank));
        if (!write_bank_cells_dali24(device, copy, get_dali_address_byte(device), copy.get_cell_list()))
            return io_command_failed;
        settings.get_memory_bank(bank) = copy;
    }
    return io_success;
}

// The base read runs first, and its result is combined with that of bank 3. DALI short addresses
// run from 0 to 63; with anything else bank 3 is not read and the result includes
// io_not_supported.
io_results_t DALI2_QVSwitch_IO::read_device_specific(CDALIDevice& device)
{
    const io_results_t r = BaseDALI2_TavrishControlDeviceIO::read_device(device);
    auto* settings = dynamic_cast<DALI2_QVW_DeviceSettings*>(device.settings.get());
    if (!settings) throw std::runtime_error("wrong device settings");
    if (device.short_address >= 64) return combine_io_results({r, io_not_supported});
    return combine_io_results({r, read_qvswitch_device_settings(device, *settings)});
}

io_results_t DALI2_QVSwitch_IO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t r = BaseDALI2_TavrishControlDeviceIO::write_device(device, settings);
    // Any of these results from the base write ends the job before bank 3 is touched, including
    // io_nothing_done.
    if (r == io_failed || r == io_device_missing || r == io_wrong_settings || r == io_command_failed ||
        r == io_error || r == io_nothing_done)
        return r;
    // The cast is to a reference, so settings of another class raise std::bad_cast here instead of
    // being skipped.
    auto& qvw = dynamic_cast<DALI2_QVW_DeviceSettings&>(settings);
    if (device.short_address >= 64) return io_not_supported;
    return combine_io_results({r, write_qvswitch_device_settings(device, qvw)});
}

// Cells 3 and 4 are the test because they are read even from a device without an application
// controller. Testing a later cell would make such a device ask for a read every time.
bool DALI2_QVSwitch_IO::needs_read(CDALIDevice& device)
{
    if (BaseDALI2_TavrishControlDeviceIO::needs_read(device)) return true;
    const auto* s = dynamic_cast<const DALI2_QVW_DeviceSettings*>(device.settings.get());
    if (!s || !s->has_memory_bank(settings_bank)) return true;
    const DALI2MemoryBank& b = s->find_bank(settings_bank);
    return !b[3] || !b[4];
}

// Only builds the list; this layer's steps come after those of the base. Kinds other than the read
// and write ones get the base steps alone.
std::vector<io_action> DALI2_QVSwitch_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    using S = DALI2_QVW_DeviceSettings;
    const uint32_t id = device.id;
    const bool sensors = has_sensor_banks(device);
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<S>("Reading device settings", id, read_qvswitch_device_settings));
        if (sensors)
            steps.push_back(control_read_step<S>("Reading sensors control settings", id, read_qvswitch_sensor_settings));
    } else if (kind == io_write || kind == io_write_alternative) {
        steps.push_back(control_write_step<S>("Writing device settings", id, write_qvswitch_device_settings));
        if (sensors) steps.push_back(control_write_step<S>("Writing sensor settings", id, write_qvswitch_sensor_settings));
    }
    return steps;
}

namespace {

// Copies cell by cell between the two positions of one entry, up to the shorter size. An entry
// that either layout lacks is skipped, and an empty source cell leaves the target's value in
// place.
void copy_qv_field(const DALI2_QV_settings_bank_adapter& from, const DALI2_QV_settings_bank_adapter& to, size_t entry)
{
    const bank_location a = from.field(entry), b = to.field(entry);
    if (a.bank == 0xFF || b.bank == 0xFF || !from.image() || !to.image()) return;
    const unsigned n = std::min<unsigned>(a.size, b.size);
    for (unsigned k = 0; k < n && a.cell + k < 255 && b.cell + k < 255; ++k) {
        const optional_byte v = (*from.image())[a.cell + k];
        if (v.has_value()) (*to.image())[b.cell + k] = v;
    }
}

}  // namespace

void take_over_qv_bank3(const DALI2_QV_settings_bank_adapter& from, const DALI2_QV_settings_bank_adapter& to)
{
    if (!from.image() || !to.image()) return;
    constexpr size_t time_hysteresis = 27, threshold_delays = 38;
    const bank_location src = from.field(time_hysteresis), dst = to.field(time_hysteresis);
    // This entry differs from the others: if both layouts have it but the source cell is empty,
    // the target is set to 0 instead of keeping its value. If one layout lacks it, the target is
    // not touched.
    if (src.bank != 0xFF && dst.bank != 0xFF) {
        const optional_byte v = (*from.image())[src.cell];
        (*to.image())[dst.cell] = v.has_value() ? v.value() : uint8_t{0};
    }
    for (const size_t e : std::initializer_list<size_t>{28, 29, 30, 31, 32, 33, 34, 35, 36, 37, threshold_delays})
        copy_qv_field(from, to, e);
    // Entries outside these lists are not copied here and keep what the target bank already holds.
    for (size_t e = 40; e <= 50; ++e) copy_qv_field(from, to, e);
}

// ---- the typed fields of bank 3

std::optional<uint8_t> DALI2_QV_settings_bank_adapter::cell_of(size_t entry_index, unsigned element) const
{
    if (!image_) return std::nullopt;
    const bank_location at = field(entry_index);
    if (at.cell == 0xFF || at.size == 0) return std::nullopt;
    const unsigned last = at.size - 1u;
    // An element past the end lands on the entry's last cell: a range of 4 cells from cell 13
    // gives cell 16 for element 9. Callers that must not hit that cell have to check the index
    // themselves.
    const unsigned cell = at.cell + std::min(element, last);
    if (cell >= memory_bank_cells) return std::nullopt;
    return static_cast<uint8_t>(cell);
}

// False for a missing image, for an entry the layout lacks and for an unread cell alike.
bool DALI2_QV_settings_bank_adapter::has(size_t entry_index, unsigned element) const
{
    const auto cell = cell_of(entry_index, element);
    return cell && (*image_)[*cell].has_value();
}

std::optional<uint8_t> DALI2_QV_settings_bank_adapter::get(size_t entry_index, unsigned element) const
{
    const auto cell = cell_of(entry_index, element);
    if (!cell || !(*image_)[*cell].has_value()) return std::nullopt;
    return (*image_)[*cell].value();
}

// Does nothing when there is no image or the layout lacks the entry, so a caller cannot tell from
// here that the value was dropped.
void DALI2_QV_settings_bank_adapter::set(size_t entry_index, unsigned element, uint8_t value)
{
    if (const auto cell = cell_of(entry_index, element)) (*image_)[*cell] = value;
}

// Replaces only the bits in the mask: 0xF0 with mask 0x0F and bits 0x35 becomes 0xF5. For an
// unread cell, when_absent supplies the bits outside the mask.
void DALI2_QV_settings_bank_adapter::set_bits(size_t entry_index, uint8_t mask, uint8_t bits, uint8_t when_absent)
{
    const uint8_t now = get(entry_index).value_or(when_absent);
    set(entry_index, 0, static_cast<uint8_t>((now & ~mask) | (bits & mask)));
}

uint8_t DALI2_QV_settings_bank_adapter::get_row_matrix(unsigned row, unsigned column) const
{
    // Rows lie one after another, so row 2, column 3 is element 11. The bounds test is needed
    // because cell_of would turn a larger index into the last cell; outside the matrix, as for an
    // unread cell, the result is 0.
    return row < 4 && column < 4 ? get(qv_entry::row_matrix, row * 4 + column).value_or(0) : 0;
}

void DALI2_QV_settings_bank_adapter::set_row_matrix(unsigned row, unsigned column, uint8_t v)
{
    if (row < 4 && column < 4) set(qv_entry::row_matrix, row * 4 + column, v);
}

// The byte counts steps of 8 lux, so the range ends at 255 * 8 = 2040. An unread level reads as 0,
// the same as a stored 0.
unsigned DALI2_QV_settings_bank_adapter::get_threshold_level(unsigned i) const
{
    return i < 6 ? get(qv_entry::thresholds, i).value_or(0) * 8u : 0;
}

// Too large a value is capped here rather than refused: 3000 lux is stored as 255 and reads back
// as 2040. An index above 5 is ignored.
void DALI2_QV_settings_bank_adapter::set_threshold_level(unsigned i, unsigned lux)
{
    // The nearest step of 8 lux (capped at the byte).
    if (i < 6) set(qv_entry::thresholds, i, static_cast<uint8_t>(std::min(lux_steps(lux, 8), 255u)));
}

namespace {

// A cell that counts 4 lux (0..1020): unread, the fallback within the range.
unsigned get_four_lux(const DALI2_QV_settings_bank_adapter& a, size_t entry, unsigned fallback)
{
    const auto v = a.get(entry);
    return v ? *v * 4u : std::min(fallback, 1020u);
}

// The nearest step of 4 lux, never the one below; false above 1020.
bool set_four_lux(DALI2_QV_settings_bank_adapter& a, size_t entry, unsigned lux)
{
    // The limit is 255 * 4. Testing before the conversion keeps the step count within the byte, so
    // the cast cannot wrap.
    if (lux > 1020) return false;
    a.set(entry, 0, static_cast<uint8_t>(DALI2_QV_settings_bank_adapter::lux_steps(lux, 4)));
    return true;
}

}  // namespace

unsigned DALI2_QV_settings_bank_adapter::get_threshold_lux(unsigned fallback) const
{
    return get_four_lux(*this, qv_entry::threshold, fallback);
}

bool DALI2_QV_settings_bank_adapter::set_threshold_lux(unsigned lux) { return set_four_lux(*this, qv_entry::threshold, lux); }

// Stored in whole lux, one per count, so unlike the thresholds it needs no rounding and ends at
// 255.
unsigned DALI2_QV_settings_bank_adapter::get_hysteresis_lux(unsigned fallback) const
{
    const auto v = get(qv_entry::hysteresis);
    return v ? *v : std::min(fallback, 255u);
}

bool DALI2_QV_settings_bank_adapter::set_hysteresis_lux(unsigned lux)
{
    if (lux > 255) return false;
    set(qv_entry::hysteresis, 0, static_cast<uint8_t>(lux));
    return true;
}

unsigned DALI2_QV_settings_bank_adapter::get_bright_out_threshold_lux(unsigned fallback) const
{
    return get_four_lux(*this, qv_entry::bright_out, fallback);
}

bool DALI2_QV_settings_bank_adapter::set_bright_out_threshold_lux(unsigned lux)
{
    return set_four_lux(*this, qv_entry::bright_out, lux);
}

// The fallback is returned as given, without the cap used by the other getters. A stored byte
// above 250 still reads back, up to 2040, although the setter accepts no more than 2000.
unsigned DALI2_QV_settings_bank_adapter::get_clc_setpoint_lux(unsigned fallback) const
{
    const auto v = get(qv_entry::clc_setpoint);
    return v ? *v * 8u : fallback;
}

bool DALI2_QV_settings_bank_adapter::set_clc_setpoint_lux(int lux)
{
    // A negative set point would wrap into the byte. Steps of 8 lux, the
    // nearest step (a conversion to device units never truncates): 100 lux
    // is kept as 104, not 96; 2000 stays 250.
    if (lux < 0 || lux > 2000) return false;
    set(qv_entry::clc_setpoint, 0, static_cast<uint8_t>(lux_steps(static_cast<unsigned>(lux), 8)));
    return true;
}
