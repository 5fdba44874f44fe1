#pragma once
// The root of every device's settings object. A device node owns one object
// of the class the settings factory chose for it; each device family derives
// its own class from this root (or from one of its branches) and adds its
// fields, its record in the network file and its part of the XML settings
// file.
//
// Network-file record of the root (little-endian), written before every
// family's own record:
//   uint32 version 4 | validity_flags<2048> | time stamp: uint32 0x8000000A,
//   int64 seconds since 1970 | uint8 pending_write
// Older records: versions 0 and 1 hold only a uint32 mask of validity bits
// 0..31; version 2 adds nothing after the flags; version 3 adds the time
// stamp, which a record may also hold as a bare 32-bit value. A newer version
// raises CUserException(file_newer_version_text_id).
//
// The object holds no lock: device I/O runs under the bus's I/O token and the
// pages edit settings on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/model/data_array.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace pugi {
class xml_node;
}
class CDALIDevice;
class CommonCSVData;

inline constexpr size_t settings_validity_bits = 2048;

// One part of a settings import that the user may choose in the import
// options dialog; a family's import_xml asks for its sections by id.
struct parameter_section {
    int32_t id = 0;
    std::wstring caption;
    // 0: an independent check box; sections with the same non-zero value form
    // one group of radio buttons, a new group starting where the value changes.
    int32_t radio_group = 0;
    bool default_state = false;
    bool selected = false;  // the user's choice, set when the dialog is confirmed

    parameter_section() = default;
    // default_state and selected both start from flag.
    parameter_section(int32_t section_id, std::wstring caption_text, bool flag, int32_t group = 0)
        : id(section_id), caption(std::move(caption_text)), radio_group(group), default_state(flag), selected(flag)
    {
    }
    // The caption from the string table.
    parameter_section(int32_t section_id, uint32_t caption_id, bool flag, int32_t group = 0);
    // A family's static list entry.
    struct descriptor {
        int32_t radio_group;
        bool default_state;
        uint32_t caption_id;
        int32_t id;
    };
    explicit parameter_section(const descriptor& d);

    int32_t get_id() const { return id; }
    void set_id(int32_t v) { id = v; }
    const std::wstring& get_caption() const { return caption; }
    void set_caption(std::wstring v) { caption = std::move(v); }
    int32_t get_radio_group() const { return radio_group; }
    void set_radio_group(int32_t v) { radio_group = v; }
    bool get_default_state() const { return default_state; }
    void set_default_state(bool v) { default_state = v; }
    bool is_selected() const { return selected; }
    void set_selected(bool v) { selected = v; }

    bool operator==(const parameter_section&) const = default;
};

class BaseDeviceSettings : public platform::CObject {
public:
    static constexpr uint32_t archive_version = 4;
    // The archive form of a 64-bit time stamp starts with this word.
    static constexpr uint32_t time_stamp_marker = 0x8000000A;

    ~BaseDeviceSettings() override;

    // The virtual operations, in this order.
    // The root's record; a family calls it first, then writes or reads its own.
    void Serialize(platform::CArchive& ar) override;
    // A new object of the same class holding a copy of everything; null from
    // classes that cannot be copied.
    virtual std::unique_ptr<BaseDeviceSettings> clone() const;
    // Copies another object of the same class (or one derived from it) into
    // this one; false, and nothing changed, for any other class.
    virtual bool assign(const BaseDeviceSettings& other) = 0;
    virtual bool has_groups() const;
    // The DALI group mask, bit n = group n, when it is known.
    virtual bool get_groups(uint32_t& mask) const;
    virtual void set_groups(uint32_t mask);
    virtual bool are_groups_editable() const;
    virtual bool is_read_required() const;
    virtual void clear_read_required();
    virtual void set_read_required();
    // Whether the catalogue's default configuration applies to the device.
    virtual bool supports_default_configuration(const CDALIDevice& device) const;
    // The sections the family's settings import can take apart.
    virtual std::vector<parameter_section> get_parameter_sections() const;
    // Keeps a copy of the sections chosen for the next import_xml.
    virtual void set_parameter_sections(const std::vector<parameter_section>& chosen);
    // Appends the settings' elements to the "device-settings" element; every
    // family calls its base's first. The root writes "validity".
    virtual void export_xml(pugi::xml_node node) const;
    // Reads what export_xml wrote; every family calls its base's first and
    // fails when it fails. The root fails without a "validity" element.
    virtual bool import_xml(pugi::xml_node node);
    // Every value the family needs is known.
    virtual bool is_complete() const;
    // Builds the device-list (CSV) record of the settings for the given kind
    // and hands it to the caller, who owns it; false and no record when the
    // family has none.
    virtual bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const;

    // The selected flag of the stored section with this id; false when the
    // stored list has none (an empty list selects nothing).
    bool is_section_selected(int32_t section_id) const
    {
        for (const parameter_section& s : sections)
            if (s.id == section_id) return s.selected;
        return false;
    }

    // Whether the device's delivery state can be restored from these
    // settings (the default-configuration slot).
    bool matches_device(const CDALIDevice& device) const { return supports_default_configuration(device); }

    // Set, or clear, the validity bits 0..31 named by the mask.
    void set_valid_flags(const uint32_t& mask) { validity.set_bits_from_mask(mask); }
    void clear_valid_flags(const uint32_t& mask) { validity.clear_bits_from_mask(mask); }

    // Equal validity bits, time stamps and flags; sections are not compared.
    bool operator==(const BaseDeviceSettings& other) const;
    bool operator!=(const BaseDeviceSettings& other) const { return !(*this == other); }

    // One bit per parameter (group); what bit n means belongs to the family.
    validity_flags<settings_validity_bits> validity;
    int64_t time_stamp = 0;  // carried unchanged through copies and files
    // The settings must be read from the device before they are used (not stored).
    bool read_required = false;
    // Changed away from the device (settings import, multi-device edit) and
    // not yet written; a page does not read the device while it is set.
    bool pending_write = false;
    std::vector<parameter_section> sections;  // not stored

protected:
    BaseDeviceSettings() = default;
    // Copies validity, time stamp and both flags; sections unless the same object.
    BaseDeviceSettings(const BaseDeviceSettings& other);
    BaseDeviceSettings& operator=(const BaseDeviceSettings& other);
    // The same, moving the sections (the source's list is left empty).
    BaseDeviceSettings(BaseDeviceSettings&& other) noexcept;
    BaseDeviceSettings& operator=(BaseDeviceSettings&& other) noexcept;
};

// XML value functions that every family's export_xml and import_xml use.
// Appending returns the new element; a null text or value appends none.
pugi::xml_node xml_append_text_child(pugi::xml_node parent, const char* name, const char* text = nullptr);
pugi::xml_node xml_append_int_child(pugi::xml_node parent, const char* name, const int& value);
pugi::xml_node xml_append_uint_child(pugi::xml_node parent, const char* name, const unsigned& value);
// Every byte as two lower-case hex digits, joined by ","; no text when empty.
pugi::xml_node xml_append_hex_bytes_child(pugi::xml_node parent, const char* name, const std::vector<uint8_t>& bytes);
// Removes the first child element of that name; false when there is none.
bool xml_remove_child(pugi::xml_node node, const char* name);
void xml_append_string_attribute(pugi::xml_node node, const char* name, const char* value = nullptr);
void xml_append_int_attribute(pugi::xml_node node, const char* name, const int& value);
void xml_append_uint_attribute(pugi::xml_node node, const char* name, const unsigned& value);
// Readers never throw. A number is taken only when the whole text parses;
// otherwise the target is unchanged and the answer false.
bool xml_get_child_text(pugi::xml_node node, const char* name, std::string& out);
bool xml_get_child_int(pugi::xml_node node, const char* name, int& out);
bool xml_get_child_hex(pugi::xml_node node, const char* name, int& out);
// Appends each ","-separated hex byte; false for an empty or missing text and
// at the first piece that does not parse (the bytes before it stay appended).
bool xml_get_hex_bytes_child(pugi::xml_node node, const char* name, std::vector<uint8_t>& out);
bool xml_get_string_attribute(pugi::xml_node node, const char* name, std::string& out);
bool xml_get_int_attribute(pugi::xml_node node, const char* name, int& out);

// Parses the low byte of each character of text as an integer in base; out
// is unchanged when the whole text does not parse.
bool wide_text_to_int(const std::wstring& text, int& out, int base);

// The identity that the device part of a settings file carries.
struct device_identity {
    std::string info;
    int32_t article_number = -1;
    uint32_t firmware_build = 0;  // firmware * 256 + build, the catalogue's composite version
    int32_t type = 0;
    bool valid = false;  // "type" and the production firmware and build were found
};
device_identity read_device_identity(pugi::xml_node device);
// The same under the names of the settings import and the firmware check.
device_identity read_exported_device_info(pugi::xml_node device);
device_identity read_xml_device_identity(pugi::xml_node device);
// The element that names the device a settings element was exported from:
// the "device" element it sits in (this program's settings files), else its
// own "device" child (files that carry the identity inside the settings);
// empty when there is neither.
pugi::xml_node exported_device_element(pugi::xml_node settings);

// DALI destination addresses as the families' XML stores them: "A<n>" a short
// address, "G<n>" a group, "B" broadcast.
int dali_address_number(uint8_t address_byte);
std::string dali_address_to_text(uint8_t address_byte);
uint8_t dali_address_from_text(const std::string& text);
