/*
 * Holds the data that DALI-2 gear and control devices have in common and carries it through
 * copying, the network file and XML. The parameter cells are a plain member, while banks 0 and 1
 * sit behind shared pointers that others may keep, so copy assignment writes into the existing
 * banks. Reading a record fills local copies and takes them over at the end. A derived class runs
 * Serialize and export_xml from here before it adds its own part.
 */
#include "configurator/settings/dali2_device_settings.h"

#include <pugixml.hpp>

#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(BaseDALI2DeviceSettings, "BaseDALI2DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

BaseDALI2DeviceSettings::BaseDALI2DeviceSettings()
    : bank0(std::make_shared<DALI2Bank0>()), bank1(std::make_shared<DALI2Bank1>())
{
}

// The new object gets banks of its own. They are made as plain DALI2Bank0 and DALI2Bank1 even when
// the source holds a derived bank class, so a derived settings class has to put its own bank class
// back afterwards.
BaseDALI2DeviceSettings::BaseDALI2DeviceSettings(const BaseDALI2DeviceSettings& other)
    : BaseDeviceSettings(other),
      bank0(std::make_shared<DALI2Bank0>(*other.bank0)),
      bank1(std::make_shared<DALI2Bank1>(*other.bank1)),
      parameters(other.parameters)
{
}

BaseDALI2DeviceSettings& BaseDALI2DeviceSettings::operator=(const BaseDALI2DeviceSettings& other)
{
    if (this == &other) return *this;
    BaseDeviceSettings::operator=(other);
    parameters = other.parameters;
    // The banks stay this object's own: pages may hold them.
    *bank0 = *other.bank0;
    *bank1 = *other.bank1;
    return *this;
}

// The source is left with null banks. Copying, comparing, storing or exporting it would
// dereference them, so after the move it may just be destroyed or receive another move.
BaseDALI2DeviceSettings::BaseDALI2DeviceSettings(BaseDALI2DeviceSettings&& other) noexcept
    : BaseDeviceSettings(std::move(other)),
      bank0(std::move(other.bank0)),
      bank1(std::move(other.bank1)),
      parameters(other.parameters)
{
}

BaseDALI2DeviceSettings& BaseDALI2DeviceSettings::operator=(BaseDALI2DeviceSettings&& other) noexcept
{
    if (this == &other) return *this;
    BaseDeviceSettings::operator=(std::move(other));
    bank0 = std::move(other.bank0);
    bank1 = std::move(other.bank1);
    parameters = other.parameters;
    return *this;
}

BaseDALI2DeviceSettings::~BaseDALI2DeviceSettings() = default;

void BaseDALI2DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        parameters.Serialize(ar);
        bank0->Serialize(ar);
        bank1->Serialize(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version == 1) {
        // Version 1 has one more value here. It is dropped, but must be read so that the archive
        // stands at the start of whatever follows.
        ar.read_u32();
        return;
    }
    if (version == 0) return;
    // Read into copies: a record that breaks off leaves the object as it was.
    DALIDataArray<dali2_parameter_cells> next_parameters = parameters;
    DALI2Bank0 next0 = *bank0;
    DALI2Bank1 next1 = *bank1;
    next_parameters.Serialize(ar);
    next0.Serialize(ar);
    next1.Serialize(ar);
    parameters = next_parameters;
    *bank0 = next0;
    *bank1 = next1;
}

std::unique_ptr<BaseDeviceSettings> BaseDALI2DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool BaseDALI2DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool BaseDALI2DeviceSettings::get_groups(uint32_t& mask) const
{
    // One absent cell is enough to fail, and mask then keeps the caller's value. Cells 0x01, 0x80,
    // 0, 0 give 0x8001, groups 0 and 15.
    if (!parameters.has_values(0, 4)) return false;
    mask = 0;
    for (unsigned i = 0; i < 4; ++i) mask |= uint32_t{parameters.cells[i].value()} << (8 * i);
    return true;
}

void BaseDALI2DeviceSettings::set_groups(uint32_t mask)
{
    for (unsigned i = 0; i < 4; ++i) parameters.cells[i] = static_cast<uint8_t>(mask >> (8 * i));
}

void BaseDALI2DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    save_to_xml(node.append_child("device-parameters").append_child("raw"), parameters);
    // Derived classes find this element by its name and append their further banks to it.
    pugi::xml_node banks = node.append_child("dali-memory-banks");
    save_to_xml(banks.append_child("bank"), *bank0);
    save_to_xml(banks.append_child("bank"), *bank1);
}

bool BaseDALI2DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!node) return false;
    // The raw cells and the banks are not taken in here; the derived class picks those that apply.
    return BaseDeviceSettings::import_xml(node);
}

bool BaseDALI2DeviceSettings::operator==(const BaseDALI2DeviceSettings& other) const
{
    return BaseDeviceSettings::operator==(other) && parameters == other.parameters && *bank0 == *other.bank0 &&
           *bank1 == *other.bank1;
}

bool BaseDALI2DeviceSettings::has_instances() const
{
    const optional_byte& c = parameters.cells[capabilities_cell];
    return c.has_value() && (c.value() & 0x02) != 0;
}

std::vector<uint8_t> BaseDALI2DeviceSettings::parameters_to_bytes(uint16_t start, uint16_t count) const
{
    std::vector<uint8_t> out;
    // Start 990 with count 20 gives the ten cells 990..999; a start of 1000 or more gives an empty
    // vector.
    const size_t end = std::min<size_t>(size_t{start} + count, dali2_parameter_cells);
    for (size_t i = start; i < end; ++i) out.push_back(parameters.cells[i].value_or(0));
    return out;
}
