/*
 * Keeps, checks, imports and presets the settings of the ZR multi-controllers, which are mostly
 * bank images: description bank 2, macro bank 3 and one bank per input from bank 4. The steps in
 * zr_io fill and send these images, and the completeness checks here decide whether a new read is
 * needed. An XML import builds a changed copy and replaces the object only when every chosen part
 * has loaded. The factory configuration writes straight into the device's settings object and
 * sends nothing itself. The class has to be registered before it can be created by name or loaded
 * from an archive.
 */
#include "configurator/io/control/zr_settings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/zr_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_texts.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIZR_NFCDeviceSettings, "DALIZR_NFCDeviceSettings", 2)

bool D2_ZRNFC_MacroDataBank::get_macro_bytes(unsigned start, uint8_t kind, std::vector<uint8_t>& out) const
{
    constexpr unsigned record_size = 5, macro_end = 254;  // macro_end: one past the last macro cell
    // Cleared first and filled only at the very end, so a caller gets either all the bytes or an
    // empty vector.
    out.clear();
    const int length = get_zr_macro_length(kind);
    // Kinds missing from the length table: 8, 9, 11 and 12 are accepted as having no bytes, other
    // unknown kinds fail.
    if (length < -1) return kind == 8 || kind == 9 || kind == 11 || kind == 12;
    unsigned end = start;
    if (length >= 0) {
        // A fixed block: kind 3 has length 33, so from start 3 it covers cells 3..35, with end as
        // 36.
        end = start + static_cast<unsigned>(length);
    } else {
        // There must be room for at least one record, so the last possible start is 249, covering
        // cells 249..253. The check also keeps a start far outside the bank out of the loop.
        if (start > macro_end - record_size) return false;
        // Without an end mark the chain stops where no whole record fits: from start 3 that is
        // after 50 records, with end at 253. Such a chain is accepted as it stands.
        while (end + record_size <= macro_end) {
            if (!has_values(end, record_size)) return false;
            // Bit 7 of a record's first byte marks the last record, which still belongs to the
            // data, so end moves past it before the loop stops.
            const bool last = ((*this)[end].value() & 0x80) != 0;
            end += record_size;
            if (last) break;
        }
    }
    // Mainly for the fixed blocks, whose range has not been checked yet; the records of a chain
    // were checked one by one above.
    if (end > memory_bank_cells || !has_values(start, end - start)) return false;
    for (unsigned c = start; c < end; ++c) out.push_back((*this)[c].value());
    return true;
}

void DALIZR_NFCDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    // A record version below 2 means instance values in the older flat layout. They are moved only
    // after the whole record has been handled, when the flat values are in place.
    if (serialize_bank_list_record(ar, *this) < 2) migrate_flat_instance_parameters(*this);
}

bool DALIZR_NFCDeviceSettings::uses_input4_as_alt_key() const
{
    // The inputs the device has (its push-button instances), the fourth left
    // out: an input it lacks cannot make input 4 its key. A bank of one of
    // them that is not held answers no: the write then leaves bit 5 of input
    // 4's cell 19 clear rather than guess from the inputs it does hold.
    const int inputs = count_push_button_instances(this);
    // The limit of 251 keeps the bank number 4 + i at 254 or below.
    for (int i = 0; i < inputs && i < 251; ++i) {
        if (i == 3) continue;
        const uint8_t bank = static_cast<uint8_t>(4 + i);
        if (!has_memory_bank(bank)) return false;
        const optional_byte mode = find_bank(bank)[19];
        // Only bits 0..3 are the mode, so 0x21 counts as mode 1 too. An absent cell 19 counts as
        // another mode and the search goes on.
        if (mode && (mode.value() & 0x0F) == 1) return true;
    }
    return false;
}

int DALIZR_NFCDeviceSettings::get_instance_count_or_default() const
{
    const optional_byte count = parameters.cells[instance_count_cell];
    // Four inputs are assumed until the count has been read; a count of 0 that was read is
    // returned as 0.
    return count ? count.value() : 4;
}

int DALIZR_NFCDeviceSettings::get_instance_flag_state() const
{
    const int count = get_instance_count_or_default();
    // The result is 0 for none enabled, 1 for all and 2 for a mixture. Having no instances also
    // gives 2, since neither "all" nor "none" would say anything.
    if (count == 0) return 2;
    int enabled = 0;
    for (int i = 0; i < count; ++i)
        if (is_instance_enabled(static_cast<uint8_t>(i))) ++enabled;
    return enabled == 0 ? 0 : (enabled == count ? 1 : 2);
}

namespace {

constexpr uint8_t description_bank = 2, macro_bank = 3, first_input_bank = 4, last_input_bank = 7;
// The end is exclusive: cells 3..31 hold the text, 29 bytes.
constexpr unsigned description_first_cell = 3, description_end_cell = 32;

// A whole decimal number (no sign, nothing after it).
std::optional<unsigned> whole_decimal(const char* text)
{
    if (!text || !*text) return std::nullopt;
    const char* end = text + std::strlen(text);
    unsigned v = 0;
    // from_chars skips no blanks, takes no plus sign and reports overflow in ec; comparing ptr
    // with end refuses trailing characters. So "7" gives 7, while "+7", " 7" and "7a" give
    // nothing.
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// A file's bank element in place of the settings' bank of that number (the
// whole bank, cells the file does not give absent); false, and the bank
// left alone, when the element does not load. Read strictly: a damaged
// byte or offset fails the import instead of leaving a hole in a bank that
// the next Write sends.
bool load_bank(DALIZR_NFCDeviceSettings& into, uint8_t number, pugi::xml_node element)
{
    DALI2MemoryBank bank(number);
    if (!load_from_xml_strict(element, bank)) return false;
    into.get_memory_bank(number) = bank;
    return true;
}

}  // namespace

bool DALIZR_NFCDeviceSettings::is_input_bank_complete(int input) const
{
    // Refuses negative inputs and those whose bank number would reach 255; 250 is the last one
    // accepted.
    if (input < 0 || first_input_bank + input >= 255) return false;
    const uint8_t number = static_cast<uint8_t>(first_input_bank + input);
    if (!has_memory_bank(number)) return false;
    const DALI2MemoryBank& bank = find_bank(number);
    // Needs cell 0 and cells 3..32. Cells 1 and 2 are not asked for; the factory configuration,
    // for one, leaves the lock byte in cell 1 absent.
    return bank[0].has_value() && bank.has_values(3, 30);
}

bool DALIZR_NFCDeviceSettings::are_input_banks_complete() const
{
    // With no push-button instances there is nothing to check and the answer is yes.
    const int inputs = count_push_button_instances(this);
    for (int i = 0; i < inputs; ++i)
        if (!is_input_bank_complete(i)) return false;
    return true;
}

bool DALIZR_NFCDeviceSettings::are_instances_complete() const
{
    // An unread count is taken as 0 here, not as 4 as in get_instance_count_or_default, so the
    // answer is then yes.
    const unsigned count = parameters.cells[instance_count_cell].value_or(0);
    for (unsigned i = 0; i < count; ++i)
        if (!is_instance_complete(static_cast<uint8_t>(i))) return false;
    return true;
}

bool DALIZR_NFCDeviceSettings::is_read_required() const
{
    if (!are_input_banks_complete()) return true;
    // Gaps in the instances force a read only once the operating mode is held. If neither check
    // asks for a read, the stored flag decides.
    if (parameters.cells[operating_mode_cell].has_value() && !are_instances_complete()) return true;
    return read_required;
}

std::vector<parameter_section> DALIZR_NFCDeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    // The base class offers an application controller section; it is dropped here before the two
    // sections of this family are added.
    std::erase_if(sections, [](const parameter_section& s) { return s.get_id() == application_controller_section; });
    sections.emplace_back(description_section, settings_string(1226, L"Description"), false);
    sections.emplace_back(inputs_section, std::wstring(L"Eing\u00E4nge"), true);
    return sections;
}

bool DALIZR_NFCDeviceSettings::import_xml(pugi::xml_node node)
{
    // Everything below changes this copy. Each early return, and an exception too, therefore
    // leaves the object as it was.
    DALIZR_NFCDeviceSettings next(*this);
    try {
        if (!next.BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
        const bool description_chosen = is_section_selected(description_section);
        const bool inputs_chosen = is_section_selected(inputs_section);

        bool description_taken = false;
        if (const pugi::xml_node text = node.child("user-description"); text && description_chosen) {
            // The XML text is UTF-8 already and goes to the device as it is;
            // decoding it again from a code page would garble every non-ASCII
            // letter and measure the 29-byte limit on the wrong bytes.
            const std::string utf8 = text.text().get();
            // The limit counts bytes, not letters: an umlaut takes two in UTF-8. A longer text
            // fails the import and is not cut.
            if (utf8.size() > description_limit) return false;
            DALI2MemoryBank bank = next.get_memory_bank(description_bank);
            // The text and, when it is shorter than the field, its zero; the
            // cells after the zero are not part of the text and keep theirs.
            for (size_t at = 0; at < utf8.size(); ++at)
                bank[description_first_cell + at] = static_cast<uint8_t>(utf8[at]);
            // A text of 5 bytes fills cells 3..7 and gets its zero in cell 8. One of 29 bytes
            // fills cells 3..31 and has no room for a zero.
            if (description_first_cell + utf8.size() < description_end_cell)
                bank[description_first_cell + utf8.size()] = uint8_t{0};
            next.get_memory_bank(description_bank) = bank;
            // Remembered so that the description bank under "dali-memory-banks" does not overwrite
            // this text later.
            description_taken = true;
        }

        const pugi::xml_node inputs = node.child("inputs");
        if (inputs && inputs_chosen) {
            for (pugi::xml_node element = inputs.first_child(); element; element = element.next_sibling()) {
                if (element.type() != pugi::node_element) continue;
                const std::optional<unsigned> id = whole_decimal(element.attribute("id").value());
                // Only ids 3..7, the macro bank and four input banks, are taken; other or
                // unreadable ids are skipped without failing the import. If an id comes twice, the
                // later element wins.
                if (!id || *id < macro_bank || *id > last_input_bank) continue;
                if (!load_bank(next, static_cast<uint8_t>(*id), element)) return false;
            }
        }

        // The general bank list is the second source, used for the parts the file did not give in
        // their own elements.
        if (const pugi::xml_node banks = node.child("dali-memory-banks")) {
            const auto take = [&](uint8_t number) {
                const pugi::xml_node element = find_bank_element(banks, number);
                // A bank missing from the file is no error and leaves the current one; a bank that
                // is present but damaged is.
                return !element || load_bank(next, number, element);
            };
            if (description_chosen && !description_taken && !take(description_bank)) return false;
            // An "inputs" element takes precedence even when it is empty; only without one do
            // banks 4..7 and 3 come from the list.
            if (inputs_chosen && !inputs) {
                for (uint8_t b = first_input_bank; b <= last_input_bank; ++b)
                    if (!take(b)) return false;
                if (!take(macro_bank)) return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    *this = std::move(next);
    return true;
}

namespace {

bool is_zr_nfc_article(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_number) && d.is_valid(device_valid::article_suffix) &&
           (d.article_number == catalogue_article::zr_nfc || d.article_number == catalogue_article::zr_456_extended);
}

// Cells first.. of a bank from bytes; cell 1 (the lock byte) stays absent.
void fill_bank(DALI2MemoryBank& bank, std::initializer_list<uint8_t> bytes)
{
    // Bytes go to cells 0, 1, 2 and so on, so the list needs a placeholder at position 1 although
    // that cell is emptied again.
    bank.clear();
    unsigned cell = 0;
    for (uint8_t b : bytes) bank[cell++] = b;
    bank[1].reset();
}

}  // namespace

bool DALIZR_NFCDeviceSettings::supports_default_configuration(const CDALIDevice& d) const
{
    // Narrower than the check in set_zr_nfc_default_configuration, which also accepts a second
    // article number and does not compare the suffix.
    return d.is_valid(device_valid::article_number) && d.is_valid(device_valid::article_suffix) &&
           d.article_number == catalogue_article::zr_nfc && (d.article_suffix.empty() || d.article_suffix == "-NFC");
}

bool set_zr_nfc_default_configuration(CDALIDevice& device)
{
    // Settings of another class, or a device that is not one of the two articles, are left
    // unchanged and give false.
    auto* s = dynamic_cast<DALIZR_NFCDeviceSettings*>(device.settings.get());
    if (!s || !is_zr_nfc_article(device)) return false;
    s->set_parameter_u32(0, 0);  // no groups
    s->set_parameter(4, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    s->set_parameter(7, 3);

    DALI2MemoryBank& description = s->get_memory_bank(2);
    description.clear();
    description.fill_cells(0, 0, 32);
    // 0x1F is 31, the last of the 32 cells filled above.
    description[0] = 0x1F;
    description[2] = 0xFF;
    description[1].reset();

    DALI2MemoryBank& macros = s->get_memory_bank(3);
    macros.clear();
    macros.fill_cells(0, 0, 255);
    macros[1].reset();

    // Input 1 dims, inputs 2 and 3 push-and-dim, input 4 dims tunable white.
    static constexpr uint8_t inputs[4][19] = {
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x05, 0x00, 0, 0x40, 0x40, 0x10, 0x06, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x05, 0x01, 0, 0xC7, 0xC7, 0x10, 0x0A, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x02, 0, 0x40, 0xC7, 0x10, 0x0A, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x20, 0x20, 0, 0xC7, 0x40, 0x10, 0x0D, 0, 0, 0, 0x22, 0x44},
    };
    // At most four, the number of rows in the table; a device with fewer inputs gets only its
    // first rows.
    const int count = std::clamp(get_device_input_count(device), 0, 4);
    for (int i = 0; i < count; ++i) {
        DALI2MemoryBank& bank = s->get_memory_bank(static_cast<uint8_t>(4 + i));
        bank.clear();
        // The flags in cells 10 and 11 are 0x40 or 0xC7, both with bit 5 clear, so none of these
        // inputs refers to the macro bank, which was just zeroed.
        for (unsigned c = 0; c < 19; ++c) bank[c] = inputs[i][c];
        // Covers cells 19..34. With cells 35..38 below, the bank reaches the last cell named in
        // its cell 0, 0x26 = 38.
        bank.fill_cells(19, 0, 16);
        bank[35] = 0xFF;
        bank[36] = 0xFF;
        bank[37] = 0;
        bank[38] = 0;
        bank[1].reset();
    }
    // Only type 435 has this bank. The list has 27 bytes for cells 0..26, in line with its first
    // byte 0x1A = 26.
    if (device.type == 435)
        fill_bank(s->get_memory_bank(27), {0x1A, 0x00, 0xFF, 0x00, 0x3C, 0xFD, 0x2A, 0x02, 0x01, 0x00, 0x3C, 0xFD, 0x2A, 0x08,
                                           0x01, 0x00, 0x3C, 0xFD, 0x1D, 0x01, 0x01, 0x00, 0x3C, 0xFD, 0x1D, 0x04, 0x01});

    s->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, 4);
    namespace ic = instance_cell;
    // All four instances get the same values; the event filter takes four cells in a row.
    for (uint8_t i = 0; i < 4; ++i) {
        instance_parameters& p = s->get_instance_parameters(i);
        p[ic::type] = 1;
        p[ic::status] = 2;
        p[ic::enabled] = 0xFF;
        p[ic::primary_group] = 0xFF;
        p[ic::group_1] = 0xFF;
        p[ic::group_2] = 0xFF;
        p[ic::event_scheme] = 0;
        p[ic::event_filter] = 0xF4;
        p[ic::event_filter + 1] = 0;
        p[ic::event_filter + 2] = 0;
        p[ic::event_filter + 3] = 0;
        p[ic::resolution] = 1;
        static constexpr uint8_t timers[] = {20, 10, 0, 10, 8, 20};  // short, min, double, min, repeat, stuck
        // The order of the timers is the order of the cells from ic::variables on, so the list
        // must not be rearranged.
        for (unsigned t = 0; t < std::size(timers); ++t) p[ic::variables + t] = timers[t];
    }
    return true;
}

void register_zr_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // The name has to be the one given to the class at the top and to the families below, as it is
    // the key for finding the class.
    makers.add("DALIZR_NFCDeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIZR_NFCDeviceSettings>()); });
    archive.add(DALIZR_NFCDeviceSettings::runtime_class);
    settings_families().add("DALIZR_NFCDeviceSettings", family_of<DALIZR_NFCDeviceSettings>());
}
