// Reading and writing the ZR4L push-button module.

#include "configurator/io/control/zr4l_io.h"

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/products/device_queries.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(DALI2ZR4LDeviceSettings_2, "DALI2ZR4LDeviceSettings_2", platform::VERSIONABLE_SCHEMA | 1)
DALI2ZR4LDeviceSettings_2::~DALI2ZR4LDeviceSettings_2() = default;
std::unique_ptr<BaseDeviceSettings> DALI2ZR4LDeviceSettings_2::clone() const
{
    return settings_record::copy_or_nothing(*this);
}
// Only from its own class, as every control family: another family keeps
// other things in banks 2..7, and a copy would hand its bytes to the
// button pages and the next Write.
bool DALI2ZR4LDeviceSettings_2::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// The class adds only a version number after the control device part. A record with a higher
// version is refused, since its layout is unknown here.
void DALI2ZR4LDeviceSettings_2::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        return;
    }
    validity.set(loaded_bit);
    if (ar.read_u32() > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
}
DALI_IMPLEMENT_SERIAL(DALI2ZR4LDeviceSettings, "DALI2ZR4LDeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

namespace {
// int32 key and the smallest bank image record.
constexpr size_t min_button_record_bytes = 4 + 4 + 4 + 4 + 4;
// The older layout: (first parameter cell, instance cell), one parameter per
// instance.
constexpr std::pair<unsigned, unsigned> old_instance_cells[] = {
    {56, 3}, {72, 4}, {88, 5}, {104, 6}, {120, 8}, {296, 1}, {200, 55}, {216, 56}, {232, 57}, {248, 58}, {264, 59}, {280, 60}};
// Instance n has its filter at 136 + 4n, so the four instances fill cells 136..151.
constexpr unsigned old_event_filters = 136;  // 4 cells per instance
}  // namespace

DALI2ZR4LDeviceSettings::~DALI2ZR4LDeviceSettings() = default;

// The order is base part, version, macro bank, button count, key and bank for each button, then
// the description. Storing and loading must keep the same order, because nothing in the record
// marks where a part begins.
void DALI2ZR4LDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2DeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        macro_bank.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(button_banks.size()));
        for (auto& [key, bank] : button_banks) {
            ar.write_i32(key);
            bank.Serialize(ar);
        }
        description_bank.Serialize(ar);
        return;
    }
    validity.set(loaded_bit);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // The banks are loaded into locals and taken over only at the end, so a throw halfway through
    // leaves the macro, button and description banks as they were.
    DALI2MemoryBank macro(3);
    macro.Serialize(ar);
    std::map<int32_t, DALI2MemoryBank> buttons;
    // A record takes at least 20 bytes (a 4-byte key and 16 bytes of bank), which read_count is
    // given as the lower bound for each of the counted records.
    const uint32_t count = ar.read_count(min_button_record_bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = ar.read_i32();
        DALI2MemoryBank bank(0);
        bank.Serialize(ar);
        buttons.emplace(key, bank);  // the first of a repeated key wins
    }
    D2_DescriptionBank description;
    // Version 1 records end after the buttons. Reading a description there would run into the next
    // object, so description_bank then keeps its present contents.
    if (version >= 2) description.Serialize(ar);
    macro_bank = macro;
    button_banks = std::move(buttons);
    if (version >= 2) description_bank = description;
}

std::unique_ptr<BaseDeviceSettings> DALI2ZR4LDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALI2ZR4LDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Spreads the flat parameter cells of the older layout over four instance images. Only the DALI-2
// base part is visible through the parameter type, so the macro and button banks of an older
// object are not carried over.
DALI2ZR4LDeviceSettings_2::DALI2ZR4LDeviceSettings_2(const BaseDALI2DeviceSettings& old)
{
    static_cast<BaseDALI2DeviceSettings&>(*this) = old;
    const auto& p = old.parameters.cells;
    for (uint8_t n = 0; n < 4; ++n) {
        instance_parameters& image = get_instance_parameters(n);
        // Each row holds one parameter for four neighbouring instances: for n = 2 the row {56, 3}
        // moves cell 58 to cell 3 of instance 2. Cells without a value leave the image as it is.
        for (const auto& [base, cell] : old_instance_cells)
            if (p[base + n].has_value()) image.cells[cell] = p[base + n];
        const unsigned filter = old_event_filters + 4u * n;
        // The filter is taken only with all four bytes present, so that an image never gets part
        // of one. For n = 2 these are cells 144..147.
        if (old.parameters.has_values(filter, 4))
            for (unsigned b = 0; b < 4; ++b) image.cells[instance_cell::event_filter + b] = p[filter + b];
        // The older layout has no row for the type, so it is set for each instance, whatever else
        // was known.
        image.cells[instance_cell::type] = 1;
    }
}

// Complete means that cells 3..15 all hold values, the same condition under which
// write_button_banks sends the bank.
bool DALI2ZR4LDeviceSettings_2::is_button_bank_complete(uint8_t button) const
{
    const uint8_t bank = static_cast<uint8_t>(first_button_bank + button);
    return has_memory_bank(bank) && find_bank(bank).has_values(3, 13);
}

// Empties the cells but keeps the bank. write_button_banks then skips this input, so clearing
// alone changes nothing on the device. A bank that does not exist is not created.
void DALI2ZR4LDeviceSettings_2::clear_button_config(uint8_t button)
{
    const uint8_t bank = static_cast<uint8_t>(first_button_bank + button);
    if (!has_memory_bank(bank)) return;
    DALI2MemoryBank& image = get_memory_bank(bank);
    for (size_t c = 0; c < memory_bank_cells; ++c) image.cells[c].reset();
}

// Changes only the settings image; nothing goes to the bus. Settings of another class are left
// alone.
void apply_zr4l_default_configuration(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(device.settings.get());
    if (!s) return;
    for (unsigned p = 0; p < 4; ++p) s->set_parameter(p, 0);
    s->set_parameter(4, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    // Bit 0 of parameter 7 is what has_application_controller tests, so with 3 the button banks
    // take part in later reads and writes.
    s->set_parameter(7, 3);
    const std::string& suffix = device.article_suffix;
    // A suffix containing "-1L" gives 1; any other suffix, also an empty one, gives 4.
    s->set_parameter(25, suffix.size() > 2 && suffix.find("-1L") != std::string::npos ? 1 : 4);
}

namespace {
// Callers get this table without a count, so the {-1, -1} entry must stay last. The codes are
// neither in order nor without gaps: 10 stands between 9 and 11, and 12 is absent.
constexpr zr4l_button_function button_functions[] = {
    {0, 330}, {1, 331}, {2, 332}, {3, 333}, {4, 335},   {5, 336},  {6, 337},
    {7, 338}, {8, 339}, {9, 340}, {10, 334}, {11, 341}, {13, 786}, {-1, -1},
};
// Each entry starts with the command code and its index into command_data_lengths. Code 3 has
// index 13 and so 33 cells of data, code 4 has index 5 and so 1 cell.
constexpr zr4l_button_command button_commands[] = {
    {1, 1, 979}, {2, 3, 980}, {3, 13, 981}, {4, 5, 982},  {5, 25, 1002},
    {6, 10, 995}, {7, 11, 994}, {8, 14, 991}, {9, 15, 992}, {10, 16, 993},
};
// Data cells for each length index; -1 means that the length is not fixed. Of the codes in
// button_commands only 5 leads to a -1, and its length comes from the records themselves.
constexpr int command_data_lengths[31] = {0, 2, 0, 3, 9, 1, 2, 1, -1, 1, 0, 0, -1, 33, 3, 2,
                                          2, 3, 3, 3, 3, 2, 4, 0, 0, -1, 33, 1, 2, 0, 0};
constexpr uint8_t user_commands = 5;
}  // namespace

const zr4l_button_function* get_button_function_table() { return button_functions; }

// There is no end entry here, unlike in the function table, so callers must use the count.
const zr4l_button_command* get_button_command_table(int& count)
{
    count = static_cast<int>(std::size(button_commands));
    return button_commands;
}

// Copies a command's data out of a bank image that was read before, without bus traffic. On false,
// out keeps its old contents, because it is cleared only after every check has passed.
bool read_button_command_data(const base_memory_bank& bank, unsigned offset, uint8_t code, std::vector<uint8_t>& out)
{
    const zr4l_button_command* entry = nullptr;
    for (const zr4l_button_command& c : button_commands)
        if (c.code == code) entry = &c;
    // An unknown code gives false, so the caller can tell it from a command whose length is 0.
    if (!entry || entry->length_index == 0) return false;
    int length = 0;
    if (code == user_commands) {
        if (offset >= 250) return false;
        unsigned at = offset;
        // Walks records of 5 cells until one has bit 7 set in its first cell. From offset 10, with
        // 0x01 in cell 10 and 0x81 in cell 15, the walk ends at 20 and the length is 10. A cell
        // without a value within a record makes the whole read fail.
        for (;;) {
            if (!bank.has_values(at, 5)) return false;
            const bool last = (bank.cells[at].value() & 0x80) != 0;
            at += 5;
            // The walk also ends when another record would reach past cell 254. The records so far
            // are then returned although none was marked as last.
            if (last || at + 5 > 255) break;
        }
        length = static_cast<int>(at - offset);
    } else {
        length = entry->length_index <= 30 ? command_data_lengths[entry->length_index] : 0;
        if (length < 0) return false;
    }
    // The range check comes first, so that has_values is not asked about cells beyond the bank.
    if (offset + static_cast<unsigned>(length) > memory_bank_cells || !bank.has_values(offset, static_cast<uint32_t>(length)))
        return false;
    out.clear();
    bank.get_bytes(out, static_cast<int>(offset), length);
    return true;
}

void register_zr4l_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // Only read from older files; converted when the module's settings are
    // asked for.
    archive.add(DALI2ZR4LDeviceSettings::runtime_class);
    // Gives nothing when the object is not of the older class, so a wrong source does not turn
    // into empty settings.
    settings_converters().add("DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) {
                                  const auto* older = dynamic_cast<const DALI2ZR4LDeviceSettings*>(&old);
                                  return older ? std::unique_ptr<BaseDeviceSettings>(
                                                     std::make_unique<DALI2ZR4LDeviceSettings_2>(*older))
                                               : nullptr;
                              });
    makers.add("DALI2ZR4LDeviceSettings_2",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALI2ZR4LDeviceSettings_2>()); });
    archive.add(DALI2ZR4LDeviceSettings_2::runtime_class);
    settings_families().add("DALI2ZR4LDeviceSettings_2", family_of<DALI2ZR4LDeviceSettings_2>());
}

namespace {

constexpr uint8_t name_bank = 2, macro_bank = 3, first_button = 4;
constexpr uint8_t first_name_cell = 3, last_name_cell = 31;
constexpr uint8_t button_first = 3, button_cells = 13;
constexpr uint8_t record_size = 5;
constexpr int name_feature = 92;

// Inputs use the banks from 4 on, so at most 246 inputs keep the highest bank at 249 and within a
// byte. A negative count becomes 0, and the loops over the inputs then do nothing.
uint8_t input_count(const CDALIDevice& device)
{
    return static_cast<uint8_t>(std::clamp(get_device_input_count(device), 0, 250 - first_button));
}

// A parameter 7 without a value counts as no controller. The button banks are then neither read
// nor written.
bool has_application_controller(const BaseDALI2ControlDeviceSettings& s)
{
    return s.has_parameters(7, 1) && (s.get_parameter(7) & 0x01) != 0;
}

// A partly successful step does not end a read; the result is carried on into the combined one.
bool ok_result(io_results_t r) { return r == io_success || r == io_partial; }

// The first event needs a mode other than 0 in cell 11 and bit 5 in cell 9. A missing cell means
// not in use, so no action data is looked up for it.
bool event1_in_use(const base_memory_bank& b)
{
    return b[11].value_or(0) != 0 && b[11].has_value() && b[9] && (b[9].value() & 0x20) != 0;
}
// The second event needs a mode above 1 and bit 5 in cell 10. With both bits set, mode 1 uses only
// the first event and mode 2 uses both.
bool event2_in_use(const base_memory_bank& b)
{
    const uint8_t mode = b[11].value_or(0);
    return b[11].has_value() && mode != 0 && mode != 1 && b[10] && (b[10].value() & 0x20) != 0;
}

}  // namespace

// Makes sure the device holds settings of this class, replacing the object where needed. The
// returned pointer is owned by device.settings and ends with it, and pointers to the replaced
// object must not be used afterwards.
DALI2ZR4LDeviceSettings_2* get_or_create_zr4l_settings(CDALIDevice& device)
{
    if (auto* mine = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(device.settings.get())) return mine;
    // Must come before the general DALI-2 case below: the older class is a DALI-2 class too and
    // would match there, but its parameters would then not be spread over the instances.
    if (const auto* older = dynamic_cast<const DALI2ZR4LDeviceSettings*>(device.settings.get())) {
        auto converted = std::make_shared<DALI2ZR4LDeviceSettings_2>(*older);
        device.settings = converted;
        return converted.get();
    }
    auto fresh = std::make_shared<DALI2ZR4LDeviceSettings_2>();
    // The DALI-2 part is kept; instances and banks start empty.
    if (const auto* dali2 = dynamic_cast<const BaseDALI2DeviceSettings*>(device.settings.get()))
        static_cast<BaseDALI2DeviceSettings&>(*fresh) = *dali2;
    // Assigned only after the copy, because this may release the old object that dali2 points to.
    device.settings = fresh;
    return fresh.get();
}

// Gives -1 for kind 5, whose length depends on its records, and 0 for a kind that is not in the
// table. Kind 3 gives 33.
int zr4l_action_data_length(uint8_t kind)
{
    // The button command table is the one list of the commands and their
    // data: an action kind is the command's code.
    for (const zr4l_button_command& c : button_commands)
        if (c.code == kind) return c.length_index <= 30 ? command_data_lengths[c.length_index] : 0;
    return 0;
}

// Reads the data of one action from the device into the macro bank image. True also covers the
// cases with nothing to read; false means a failed read or a record list without an end.
bool DALI2ZR4LIO::read_action_data(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings, uint8_t kind,
                                   unsigned first)
{
    DALI2MemoryBank& macro = settings.get_memory_bank(macro_bank);
    bank_cell_reader reader{unknown_dtr_position, &macro};
    if (kind == 5) {
        // Only whole records up to cell 254 are counted: from cell 3 that is 252 / 5 = 50 records,
        // the last one starting at cell 248. From cell 253 on the count is 0 and the list fails
        // without a frame.
        const auto count = static_cast<uint8_t>((255 - static_cast<int>(first)) / record_size);
        for (unsigned k = 0; k < count; ++k) {
            const auto d = static_cast<uint8_t>(first + record_size * k);
            const auto size = static_cast<uint8_t>(d + 4 > last_memory_bank_cell ? memory_bank_cells - d : record_size);
            if (!reader.read_range(device, {macro_bank, d, size})) return false;
            // Bit 7 of the first cell marks the last record, so nothing behind the list is read. A
            // cell without a value does not end it.
            if ((macro[d].value_or(0) & 0x80) != 0) return true;
        }
        return false;  // no last record within the bank
    }
    // Kinds 6 and 7 have a length of 0, and 0 or anything above 10 is not in the command table.
    // None of them has data to fetch, which is a success here.
    if (kind < 1 || kind > 10 || kind == 6 || kind == 7) return true;
    const int length = zr4l_action_data_length(kind);
    // The start can be as high as 255 + 3 = 258, which is why it is kept as unsigned until this
    // check; as a byte it would wrap to the beginning of the bank.
    if (first > last_memory_bank_cell) return true;
    const auto size = static_cast<uint8_t>(std::min<unsigned>(length, memory_bank_cells - first));
    return reader.read_range(device, {macro_bank, static_cast<uint8_t>(first), size});
}

// Follows the events of one input to their data in the macro bank. The input's own bank must have
// been read before, since it holds the kind (cells 7 and 8) and the data offset (cells 14 and 15)
// of both events.
io_results_t DALI2ZR4LIO::read_button_action_data(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings,
                                                  uint8_t input)
{
    const auto bank = static_cast<uint8_t>(first_button + input);
    if (!settings.has_memory_bank(bank)) return io_nothing_done;
    try {
        // Works on a copy, so that the event cells stay the same while read_action_data fills
        // another bank of the same settings.
        const DALI2MemoryBank button = settings.get_memory_bank(bank);
        if (event1_in_use(button)) {
            // An event in use without a kind or an offset cannot be followed, so this is an error
            // and not an empty action.
            if (!button[7] || !button[14]) return io_error;
            // Offsets count from cell 3, the first cell of macro data: an offset of 10 means cell
            // 13.
            if (!read_action_data(device, settings, button[7].value(), button[14].value() + 3u)) return io_not_supported;
        }
        if (event2_in_use(button)) {
            if (!button[8] || !button[15]) return io_error;
            if (!read_action_data(device, settings, button[8].value(), button[15].value() + 3u)) return io_not_supported;
        }
        return io_success;
    } catch (const DALIOperationAborted&) {
        throw;  // the user's abort reaches the page
    } catch (const std::exception& e) {
        logging::error("ZR4L input {} action data: {}", input, e.what());
        return io_nothing_done;
    }
}

// Reads each input's bank and directly afterwards the action data it points to. The first failure
// ends the loop, and the inputs read before it keep their new values in the settings.
io_results_t DALI2ZR4LIO::read_button_banks(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings)
{
    try {
        const uint8_t n = input_count(device);
        for (uint8_t i = 0; i < n; ++i) {
            const auto bank = static_cast<uint8_t>(first_button + i);
            if (!read_device_memory_bank_ranges_status(device, settings.get_memory_bank(bank),
                                                       {bank, button_first, button_cells})
                     .ok)
                return io_not_supported;
            // Any result but success, also a missing offset, becomes io_not_supported for the
            // caller.
            if (read_button_action_data(device, settings, i) != io_success) return io_not_supported;
        }
        // These bits are cleared only once every input and its action data were read; after a
        // failure they stay as they were.
        settings.validity.reset(0);
        settings.validity.reset(10);
        return io_success;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception& e) {
        logging::error("ZR4L button banks: {}", e.what());
        return io_not_supported;
    }
}

// Reads the base part, the name, the button banks and the instances, in this order. The base part
// comes first because the later steps work on the settings the device holds after it.
io_results_t DALI2ZR4LIO::read_device(CDALIDevice& device)
{
    const io_results_t r = read_control_device_base(device);
    if (!ok_result(r)) return r;
    // Keeps the object alive through the long bus traffic, even if the device is given other
    // settings meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* settings = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(keep.get());
    if (!settings) return io_wrong_settings;
    if (device.short_address >= 64) return io_not_supported;

    if (device_supports_feature(&device, name_feature)) {
        // The name, cell by cell up to its terminator; a failed cell ends it
        // and decides nothing.
        DALI2MemoryBank& name = settings->get_memory_bank(name_bank);
        // One reader serves all the name cells. It starts with an unknown DTR position, because
        // nothing is known about what earlier frames left in the device.
        bank_cell_reader reader{unknown_dtr_position, &name};
        for (unsigned c = first_name_cell; c <= last_name_cell; ++c) {
            if (!reader.read_range(device, {name_bank, static_cast<uint8_t>(c), 1})) break;
            if (name[c].value_or(1) == 0) break;
        }
    }
    if (has_application_controller(*settings)) {
        const io_results_t r2 = read_button_banks(device, *settings);
        // read_button_banks gives either success or io_not_supported, so whatever gets past this
        // line was a full success and need not enter the combined result below.
        if (!ok_result(r2)) return r2;
    }
    const io_results_t r3 = read_all_instances(device);
    if (!ok_result(r3)) return r3;
    return combine_io_results({r, r3});
}

// Sends the banks of the inputs first and then, once for all of them, the macro bank with their
// action data. A failure ends the write, and the banks sent before it stay changed on the device.
io_results_t DALI2ZR4LIO::write_button_banks(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings)
{
    const uint8_t n = input_count(device);
    bool macro_needed = false;
    for (uint8_t i = 0; i < n; ++i) {
        const auto bank = static_cast<uint8_t>(first_button + i);
        if (!settings.has_memory_bank(bank)) continue;
        const DALI2MemoryBank copy = settings.get_memory_bank(bank);
        // An input not wholly known is left as the device has it.
        if (!copy.has_values(button_first, button_cells)) continue;
        // Only inputs that are really sent count here. When none of them uses an event, the whole
        // macro bank is left out.
        macro_needed = macro_needed || event1_in_use(copy) || event2_in_use(copy);
        if (!dali_utilities::DALI::write_dali24_memory_bank_cells(device, copy, button_first, button_cells, true, false))
            return io_command_failed;
    }
    // Covers cells 3..254 (252 cells) in one go, since the data of several inputs may lie anywhere
    // in the bank.
    if (macro_needed && settings.has_memory_bank(macro_bank) &&
        !dali_utilities::DALI::write_dali24_memory_bank_cells(device, settings.get_memory_bank(macro_bank), 3, 252,
                                                              true, false))
        return io_command_failed;  // the inputs would run actions without their data
    return io_success;
}

// Writes in the order of the read: base part, application control, name, button banks, instances.
// From application control on, a failed step ends the write and the later parts are not sent.
io_results_t DALI2ZR4LIO::write_device(CDALIDevice& device, BaseDeviceSettings& base)
{
    write_control_device_base(device, base);
    auto* settings = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(&base);
    // Settings of another class give io_command_failed here, while the read answers them with
    // io_wrong_settings.
    if (!settings) return io_command_failed;
    if (device.short_address >= 64) return io_not_supported;
    if (GenericDALI2_ControlDeviceIO::write_application_control(device, *settings) != io_success)
        return io_command_failed;

    if (device_supports_feature(&device, name_feature) && settings->has_memory_bank(name_bank)) {
        DALI2MemoryBank& name = settings->get_memory_bank(name_bank);
        uint8_t count = 0;
        // Counts the cells up to and including the first 0, or up to the first cell without a
        // value. Two letters and a 0 give 3; an empty cell 3 gives 0 and no write; a name without
        // an end gives 29.
        for (unsigned c = first_name_cell; c <= last_name_cell && name[c]; ++c) {
            ++count;
            if (name[c].value() == 0) break;
        }
        const bank_location text{name_bank, first_name_cell, count};
        // Control devices are addressed with 24-bit frames; a device of any other class gets the
        // name in 16-bit frames.
        const bool dali24 = device.device_class == device_class::dali2_control_device;
        if (count > 0 && !(dali24 ? write_bank_location_dali24(device, name, get_dali_address_byte(device), text)
                                  : write_bank_location_dali16(device, name, get_dali_address_byte(device), text)))
            return io_command_failed;
    }
    if (has_application_controller(*settings)) {
        const io_results_t r = write_button_banks(device, *settings);
        if (r != io_success) return r;
    }
    return write_all_instances(device, *settings);
}

// Four inputs with a name and missing device information give 120 + 15 + 43 = 178 steps; without
// the name and with the information known it is 132.
int DALI2ZR4LIO::get_read_specific_step_count(CDALIDevice& device)
{
    const int n = input_count(device);
    return 30 * n + (device_supports_feature(&device, name_feature) ? 15 : 12) +
           (needs_device_information(device) ? 43 : 0);
}

// Depends only on the number of inputs, 29 * 4 + 7 = 123 for four. Inputs that the write skips
// because their banks are incomplete are counted as well.
int DALI2ZR4LIO::get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings&)
{
    return 29 * input_count(device) + 7;
}
