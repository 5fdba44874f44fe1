/*
 * Gives five input and bridge device classes their own behaviour on top of the common
 * control-device settings: when a device must be read again, which parameter sections are offered,
 * how banks are imported from XML, which values a device gets offline, and what follows the common
 * record in the network file. The section lists and the XML imports belong together, since an
 * import asks whether a section is selected by the id under which the list offered it.
 * Registration at the end makes the classes known under their names to the settings factory and
 * the archive.
 */
#include "configurator/io/control/input_family_settings.h"

#include <algorithm>
#include <optional>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

// Each line supplies the class's destructor, clone, assign and archive registration.
// DALIROTNFCBtn_DeviceSettings keeps schema 1, where the others get the macro's default of 3,
// because files of that family carry this number.
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_ROT_NFC_Nvt_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIROTNFCBtn_DeviceSettings, "DALIROTNFCBtn_DeviceSettings", 1)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(Zephal2Bridge_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(ZephalBT5_Grp_Trm_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(ZephalBT5_Grp_Rcv_DeviceSettings)

namespace {
constexpr uint8_t description_bank = 2;  // the device description text
}  // namespace

bool bridge_read_required(const BaseDeviceSettings& settings)
{
    constexpr uint8_t pairing = 5, slave_info = 6, mode = 7;
    constexpr unsigned entry_size = 6;
    if (settings.read_required) return true;
    const auto* s = dynamic_cast<const Zephal2Bridge_DeviceSettings*>(&settings);
    if (!s) return true;
    // All three banks must exist before their cells are looked at below; one missing bank is
    // enough to ask for a read.
    for (uint8_t bank : {mode, pairing, slave_info})
        if (!s->has_memory_bank(bank)) return true;
    const DALI2MemoryBank& mode_bank = s->find_bank(mode);
    const DALI2MemoryBank& pairing_bank = s->find_bank(pairing);
    const DALI2MemoryBank& info = s->find_bank(slave_info);
    if (!mode_bank[3].has_value() || !pairing_bank[3].has_value()) return true;
    // Every entry the count names must be there. A count above the list's
    // 20 places is a damaged image, so it asks for a read rather than being
    // cut down to what happens to be present.
    const unsigned n = pairing_bank[3].value();
    // Cell 3 holds the count and the entries follow from cell 4, six cells each: n = 2 needs cells
    // 4 to 15. An empty list needs no entry cells, but its count must still be present.
    if (n > 0 && !pairing_bank.has_values(4, entry_size * n)) return true;
    if (!info[3].has_value()) return true;
    return !info.has_values(4, 4);
}

bool Zephal2Bridge_DeviceSettings::is_read_required() const { return bridge_read_required(*this); }

std::vector<parameter_section> Zephal2Bridge_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    std::erase_if(sections, [](const parameter_section& s) { return s.get_id() == application_controller_section; });
    // The id given here is the one import_xml passes to is_section_selected, so the two have to
    // change together.
    sections.emplace_back(description_section, settings_string(description_caption_id, L"Description"), false);
    return sections;
}

bool Zephal2Bridge_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    // A file without a bank list or without this bank is no error, and neither is an unselected
    // section: the import then ends successfully with the base part alone.
    const pugi::xml_node bank_list = node.child("dali-memory-banks");
    if (!bank_list || !is_section_selected(description_section)) return true;
    const pugi::xml_node element = find_bank_element(bank_list, description_bank);
    if (!element) return true;
    // Into a copy first: a bank element that does not load leaves bank 2 as it was.
    DALI2MemoryBank description(description_bank);
    if (!load_from_xml(element, description)) return false;
    get_memory_bank(description_bank) = description;
    return true;
}

namespace {

// Bank 3 of the BT5 pair: the pairing number (big-endian) and the receiver's group.
constexpr uint8_t pairing_bank = 3;
constexpr unsigned pairing_cell = 3;
constexpr unsigned group_cell = 5;
constexpr uint16_t default_pairing_number = 0xFF00;
constexpr uint8_t default_group_address = 0x81;  // group 0

bool bt5_read_required(const BaseDALI2ControlDeviceSettings& s, bool receiver)
{
    if (!s.has_memory_bank(pairing_bank)) return true;
    const DALI2MemoryBank& bank = s.find_bank(pairing_bank);
    // The transmitter needs only the two bytes of the pairing number, cells 3 and 4; the receiver
    // also needs its group in cell 5.
    if (!bank.has_values(pairing_cell, receiver ? 3 : 2)) return true;
    if (!s.parameters.has_values(BaseDALI2ControlDeviceSettings::power_cycle_notification_cell, 3)) return true;
    // The qualified name switches off virtual dispatch. A plain s.is_read_required() would reach
    // the override of the BT5 class, which calls this function again, and the recursion would not
    // end.
    return s.BaseDeviceSettings::is_read_required();
}

// Writes fixed values over whatever the settings hold, including the pairing cells that
// bt5_read_required looks for. The group cell is set for a receiver only.
void bt5_offline_defaults(BaseDALI2ControlDeviceSettings& s, bool receiver)
{
    s.parameters.set_u32(0, 0);  // no device groups
    s.parameters.cells[BaseDALI2ControlDeviceSettings::power_cycle_notification_cell] = uint8_t{0};
    s.parameters.cells[BaseDALI2ControlDeviceSettings::application_controller_cell] = uint8_t{255};
    s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = uint8_t{0};
    s.parameters.cells[7] = uint8_t{3};  // capabilities
    DALI2MemoryBank& description = s.get_memory_bank(description_bank);
    // The loop has to come first, because three of the cells it clears then get values of their
    // own. It fills cells 0 to 31, and 0x1F in cell 0 is 31, the last of them; cell 1 ends up
    // absent, not zero.
    for (unsigned c = 0; c < 32; ++c) description.cells[c] = uint8_t{0};
    description.cells[0] = uint8_t{0x1F};
    description.cells[1].reset();
    description.cells[2] = uint8_t{0xFF};
    DALI2MemoryBank& pairing = s.get_memory_bank(pairing_bank);
    // High byte first: 0xFF00 puts 0xFF into cell 3 and 0x00 into cell 4.
    pairing.cells[pairing_cell] = static_cast<uint8_t>(default_pairing_number >> 8);
    pairing.cells[pairing_cell + 1] = static_cast<uint8_t>(default_pairing_number & 0xFF);
    if (receiver) pairing.cells[group_cell] = default_group_address;
}

template <class Settings>
void offline_defaults_of(CDALIDevice& device, bool receiver)
{
    // The defaults go into the settings the device holds, not into the object the method was
    // called on. The shared_ptr copy keeps those settings alive while they are filled, and
    // settings that are missing or of another class are left alone.
    const std::shared_ptr<BaseDeviceSettings> held = device.settings;
    if (auto* s = dynamic_cast<Settings*>(held.get())) bt5_offline_defaults(*s, receiver);
}

}  // namespace

ZephalBT5_Grp_Trm_DeviceSettings::ZephalBT5_Grp_Trm_DeviceSettings(const BaseDALI2DeviceSettings& dali2)
{
    // Assigns only the BaseDALI2DeviceSettings part; the members added by the control-device class
    // keep their default values. The constructor from BaseDALI2ControlDeviceSettings copies that
    // level as well.
    static_cast<BaseDALI2DeviceSettings&>(*this) = dali2;
}
ZephalBT5_Grp_Trm_DeviceSettings::ZephalBT5_Grp_Trm_DeviceSettings(const BaseDALI2ControlDeviceSettings& base)
    : BaseDALI2ControlDeviceSettings(base)
{
}
ZephalBT5_Grp_Rcv_DeviceSettings::ZephalBT5_Grp_Rcv_DeviceSettings(const BaseDALI2DeviceSettings& dali2)
{
    static_cast<BaseDALI2DeviceSettings&>(*this) = dali2;
}
ZephalBT5_Grp_Rcv_DeviceSettings::ZephalBT5_Grp_Rcv_DeviceSettings(const BaseDALI2ControlDeviceSettings& base)
    : BaseDALI2ControlDeviceSettings(base)
{
}

bool ZephalBT5_Grp_Trm_DeviceSettings::is_read_required() const { return bt5_read_required(*this, false); }
bool ZephalBT5_Grp_Rcv_DeviceSettings::is_read_required() const { return bt5_read_required(*this, true); }

void ZephalBT5_Grp_Trm_DeviceSettings::init_offline_defaults(CDALIDevice& device)
{
    offline_defaults_of<ZephalBT5_Grp_Trm_DeviceSettings>(device, false);
}

void ZephalBT5_Grp_Rcv_DeviceSettings::init_offline_defaults(CDALIDevice& device)
{
    offline_defaults_of<ZephalBT5_Grp_Rcv_DeviceSettings>(device, true);
}

std::vector<parameter_section> DALI2_ROT_NFC_Nvt_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    std::erase_if(sections, [](const parameter_section& s) { return s.get_id() == operating_mode_section; });
    // The ids 5 and 15 appear again as plain numbers in import_xml and must stay the same in both
    // places.
    sections.emplace_back(5, settings_string(1226, L"Description"), false);
    sections.emplace_back(15, settings_string(1407, L"DALI Reset Behavior"), false);
    return sections;
}

bool DALI2_ROT_NFC_Nvt_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    const pugi::xml_node banks = node.child("dali-memory-banks");
    if (!banks) return true;
    // There are three results: nullopt when the file does not have the bank, which is skipped;
    // false when the bank is there but does not load, which fails the import; and true when it was
    // loaded. The callers therefore test the optional first and its value second.
    const auto load = [&](uint8_t number, DALI2MemoryBank& into) -> std::optional<bool> {
        const pugi::xml_node element = find_bank_element(banks, number);
        if (!element) return std::nullopt;
        return load_from_xml(element, into);
    };
    if (is_section_selected(5)) {
        DALI2MemoryBank description(2);
        if (const auto loaded = load(2, description)) {
            if (!*loaded) return false;
            get_memory_bank(2) = description;
        }
    }
    if (is_section_selected(15)) {
        DALI2MemoryBank application(3);
        if (const auto loaded = load(3, application)) {
            if (!*loaded) return false;
            // Only the reset behaviour is taken from the file's bank 3.
            if (application[24].has_value()) get_memory_bank(3)[24] = application[24];
        }
    }
    // Bank 4 does not depend on a selected section: it is taken whenever the file has it.
    DALI2MemoryBank commands(4);
    const auto loaded = load(4, commands);
    if (!loaded) return true;
    if (!*loaded) return false;
    get_memory_bank(4) = commands;
    return true;
}

bool DALIROTNFCBtn_DeviceSettings::has_key_count() const
{
    return has_memory_bank(0) && find_bank(0)[key_count_cell].has_value();
}

uint8_t DALIROTNFCBtn_DeviceSettings::get_key_count() const
{
    // Falls back to 5 keys while bank 0 or its key count cell is absent. A caller that must tell a
    // count that was read from this assumed one has to ask has_key_count.
    return has_key_count() ? find_bank(0)[key_count_cell].value() : uint8_t{5};
}

std::vector<parameter_section> DALIROTNFCBtn_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    std::erase_if(sections, [](const parameter_section& s) { return s.get_id() == operating_mode_section; });
    sections.emplace_back(description_section, settings_string(1226, L"Description"), false);
    sections.emplace_back(reset_behavior_section, settings_string(1407, L"DALI Reset Behavior"), false);
    sections.emplace_back(layout_section, settings_string(1228, L"Layout"), true);
    return sections;
}

bool DALIROTNFCBtn_DeviceSettings::import_xml(pugi::xml_node node)
{
    // Everything goes into a copy first: a part of the file that does not
    // load leaves the settings as they were, not half imported.
    DALIROTNFCBtn_DeviceSettings next(*this);
    try {
        if (!next.BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
        // A missing bank list must not end the import here, because the base part already loaded
        // into the copy still has to be taken over at the end. That is why each section below
        // tests banks for itself.
        const pugi::xml_node banks = node.child("dali-memory-banks");
        const auto load = [&](uint8_t number, DALI2MemoryBank& into) -> std::optional<bool> {
            const pugi::xml_node element = find_bank_element(banks, number);
            if (!element) return std::nullopt;
            return load_from_xml(element, into);
        };
        if (banks && is_section_selected(description_section)) {
            DALI2MemoryBank description(description_bank);
            if (const auto loaded = load(description_bank, description)) {
                if (!*loaded) return false;
                next.get_memory_bank(description_bank) = description;
            }
        }
        if (banks && is_section_selected(reset_behavior_section)) {
            DALI2MemoryBank application(3);
            if (const auto loaded = load(3, application)) {
                if (!*loaded) return false;
                // Only the reset behaviour is taken from the file's bank 3.
                if (application[24].has_value()) next.get_memory_bank(3)[24] = application[24];
            }
        }
        // In this class the keys in bank 4 are imported only when the layout section is selected.
        if (banks && is_section_selected(layout_section)) {
            DALI2MemoryBank keys(4);
            if (const auto loaded = load(4, keys)) {
                if (!*loaded) return false;
                next.get_memory_bank(4) = keys;
            }
        }
    } catch (const std::exception&) {
        // Only the copy has been changed up to this point, so dropping it leaves the settings
        // untouched.
        return false;
    }
    *this = std::move(next);
    return true;
}

void DALI2_ROT_NFC_Nvt_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The version word comes after the base record both when storing and when loading, so the
    // order of the two calls is part of the file format. A newer version raises an exception; an
    // older one is accepted, but its number is not handed back, so it cannot be used here to
    // choose a different layout.
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void DALIROTNFCBtn_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void ZephalBT5_Grp_Trm_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void ZephalBT5_Grp_Rcv_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}


void register_input_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // These strings repeat the class names given to the macros at the top. Where a macro takes the
    // name from the class itself, renaming the class changes that name but not the string here.
    register_settings_class<DALI2_ROT_NFC_Nvt_DeviceSettings>(makers, archive, "DALI2_ROT_NFC_Nvt_DeviceSettings");
    register_settings_class<DALIROTNFCBtn_DeviceSettings>(makers, archive, "DALIROTNFCBtn_DeviceSettings");
    register_settings_class<Zephal2Bridge_DeviceSettings>(makers, archive, "Zephal2Bridge_DeviceSettings");
    register_settings_class<ZephalBT5_Grp_Trm_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Trm_DeviceSettings");
    register_settings_class<ZephalBT5_Grp_Rcv_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Rcv_DeviceSettings");
}
