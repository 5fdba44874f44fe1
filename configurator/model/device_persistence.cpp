// The device node's record in the network file, its XML file and its CSV
// columns. The record layout is in device_persistence.h.

#include "configurator/model/device_persistence.h"
#include "configurator/model/settings_import_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <pugixml.hpp>

#include "common/text/text.h"
#include "configurator/model/csv_data.h"

using platform::CArchive;
using platform::CArchiveException;
using platform::CUserException;

namespace {

// The shortest child record: a magic that does not match ends it at once.
constexpr size_t min_child_record_bytes = 4;
// Bridges sit behind bridges at most a level or two deep; a file that nests
// deeper is broken, and must not run the stack out.
constexpr int max_record_depth = 16;
thread_local int record_depth = 0;

int32_t info_view(const std::array<uint8_t, 16>& block, size_t view)
{
    const size_t o = view * 4;
    return static_cast<int32_t>(uint32_t{block[o]} | uint32_t{block[o + 1]} << 8 | uint32_t{block[o + 2]} << 16 |
                                uint32_t{block[o + 3]} << 24);
}

void set_info_view(std::array<uint8_t, 16>& block, size_t view, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (size_t k = 0; k < 4; ++k) block[view * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
}

constexpr size_t automatic_light_control_view = 1;
constexpr size_t light_level_view = 2;

bool valid_article_number(int32_t n) { return n != 0 && n != -1; }
bool is_bridge_type(int type) { return type == 441 || type == 453; }

// ---- the record ----

struct depth_scope {
    depth_scope()
    {
        if (++record_depth > max_record_depth) {
            --record_depth;
            throw CUserException(platform::file_structure_text_id);
        }
    }
    ~depth_scope() { --record_depth; }
    depth_scope(const depth_scope&) = delete;
    depth_scope& operator=(const depth_scope&) = delete;
};

// What the record holds as settings: unapplied edits are not saved, so while
// they are pending the backup taken before them stands in. The object itself
// is written, not a clone: the archive knows objects by address, and a
// temporary's address could come back for a later object.
std::shared_ptr<BaseDeviceSettings> settings_to_store(const CDALIDevice& d)
{
    if (d.settings && d.settings->pending_write && d.settings_backup) return d.settings_backup;
    return d.settings;
}

std::shared_ptr<BaseDeviceSettings> read_settings(CArchive& ar)
{
    try {
        return ar.read_object<BaseDeviceSettings>();
    } catch (const CArchiveException& e) {
        // A class the file names that is no settings class (or none we know):
        // the record is not one of ours.
        if (e.m_cause == CArchiveException::badClass) throw CUserException(platform::file_structure_text_id);
        throw;
    }
}

template <size_t N>
void read_flags(CArchive& ar, validity_flags<N>& flags)
{
    try {
        flags.Serialize(ar);
    } catch (const std::out_of_range&) {
        throw CUserException(platform::file_structure_text_id);  // a bit beyond the set
    }
}

// Items 1 to 30 into d (a staging node), with the version rules that work on
// the record's own fields.
void read_items(CArchive& ar, int32_t version, CDALIDevice& d)
{
    d.type = ar.read_i32();
    for (uint8_t* v : {&d.actual_level, &d.level2, &d.level3, &d.min_level, &d.max_level, &d.fade_rate, &d.fade_time})
        *v = ar.read_u8();
    d.fade_rate &= 0x0F;
    d.fade_time &= 0x0F;
    d.short_address = ar.read_u8();
    d.groups = ar.read_u16();
    ar.Read(d.scene_levels.data(), d.scene_levels.size());
    d.status = ar.read_u8();
    d.version_number = ar.read_u8();
    d.phys_min_level = ar.read_u8();
    d.extra_byte = ar.read_u8();
    d.reserved_int = ar.read_i32();
    const int32_t flags = ar.read_i32();
    d.node_flags = flags == -1 ? 1u : static_cast<uint32_t>(flags);
    d.name = ar.read_string();
    if (version >= 2) {
        d.device_class = ar.read_i32();
        ar.read_i32();
    }
    if (version >= 3 && ar.read_i32() != 0) {
        const int32_t length = ar.read_i32();  // counts itself and the next word
        ar.read_i32();
        if (length < 8 || static_cast<size_t>(length - 8) > ar.remaining())
            throw CUserException(platform::file_structure_text_id);
        ar.skip(static_cast<size_t>(length - 8));
    }
    if (version >= 4) d.extra_int = ar.read_i32();
    if (version >= 5) d.aux_kind = ar.read_u8();
    if (version >= 6) {
        d.user_mode = ar.read_u8();
        ar.Read(d.info_block.data(), d.info_block.size());
    }
    if (version >= 7) d.features = ar.read_u8();
    if (version >= 8) {
        d.oem_code = ar.read_i32();
        d.misc_int = ar.read_i32();
        d.product_code = ar.read_u8();
        d.build = ar.read_u8();
        d.prod_week = ar.read_u8();
        d.prod_year = ar.read_u8();
        d.pcb = ar.read_u8();
        d.assembly = ar.read_u8();
        d.ident_low = version == 8 ? uint32_t{ar.read_u8()} : ar.read_u32();
        d.article_number = ar.read_i32();
        if (valid_article_number(d.article_number)) d.set_valid(device_valid::article_number);
    }
    if (version >= 9) d.article_suffix = wstring_to_utf8_counted(ar.read_string());
    if (version >= 10) d.firmware = ar.read_i32();
    if (version >= 11) serialize_settings_object(ar, d.settings);
    if (version >= 12) d.line_index = ar.read_i32();
    if (version >= 13) {
        const int32_t first = ar.read_i32();
        const int32_t second = ar.read_i32();
        if (version <= 16) {
            // The device types before the type set existed.
            d.clear_device_type_list();
            bool known = false;
            if (first < 0) {
                const unsigned dt = static_cast<uint32_t>(first) & 0xFF;
                if (dt < 254) d.device_types.set(dt);
                known = true;
            }
            if (static_cast<uint32_t>(second) & 0x80000000u) {
                for (unsigned i = 0; i <= 30; ++i)
                    if (static_cast<uint32_t>(second) >> i & 1) d.device_types.set(i);
                known = true;
            }
            if (known) d.set_valid(device_valid::device_types);
        }
    }
    if (version >= 14) d.ident_high = ar.read_u32();
    if (version >= 15) {
        read_flags(ar, d.validity);
        if (valid_article_number(d.article_number)) d.set_valid(device_valid::article_number);
        if (version <= 16 && d.device_types.any()) d.set_valid(device_valid::device_types);
    }
    if (version >= 16) d.gtin = ar.read_i64();
    if (version >= 17) read_flags(ar, d.device_types);
    if (version >= 18) {
        const uint32_t count = ar.read_count(min_child_record_bytes);
        const device_ptr parent = d.shared_from_this();
        for (uint32_t i = 0; i < count; ++i) {
            // Always a new node: children behind a bridge may share an address.
            auto child = std::make_shared<CDALIDevice>(0, no_short_address, 0, 0, parent);
            d.add_child(child);
            child->Serialize(ar);
        }
    }
    if (version < 15) {
        // The validity word did not exist; what such records held is known.
        uint32_t known = device_valid::random_address;
        if (d.device_class == device_class::control_gear) known |= device_valid::actual_level | device_valid::phys_min_level;
        const uint16_t pairing = d.pairing_number();
        if (pairing >= 1 && pairing <= 0xFFFE) known |= device_valid::pairing_number;
        if (d.has_part_info()) known |= device_valid::part_count | device_valid::part_index;
        if (d.device_class == 5 && d.type == 7) known |= device_valid::old_class5_type7;
        if (d.firmware != -1) known |= device_valid::firmware;
        if (d.build != 255) known |= device_valid::build;
        d.set_valid(known);
    }
}

void write_items(CArchive& ar, CDALIDevice& d)
{
    ar.write_i32(CDALIDevice::device_record_magic);
    ar.write_i32(CDALIDevice::device_record_version);
    ar.write_i32(d.type);
    for (uint8_t v : {d.actual_level, d.level2, d.level3, d.min_level, d.max_level, d.fade_rate, d.fade_time})
        ar.write_u8(v);
    ar.write_u8(d.short_address);
    ar.write_u16(d.groups);
    ar.Write(d.scene_levels.data(), d.scene_levels.size());
    for (uint8_t v : {d.status, d.version_number, d.phys_min_level, d.extra_byte}) ar.write_u8(v);
    ar.write_i32(d.reserved_int);
    ar.write_u32(d.node_flags);
    ar.write_string(d.name);
    ar.write_i32(d.device_class);
    ar.write_i32(0);
    ar.write_i32(0);  // no legacy block
    ar.write_i32(d.extra_int);
    ar.write_u8(d.aux_kind);
    ar.write_u8(d.user_mode);
    ar.Write(d.info_block.data(), d.info_block.size());
    ar.write_u8(d.features);
    ar.write_i32(d.oem_code);
    ar.write_i32(d.misc_int);
    for (uint8_t v : {d.product_code, d.build, d.prod_week, d.prod_year, d.pcb, d.assembly}) ar.write_u8(v);
    ar.write_u32(d.ident_low);
    ar.write_i32(d.article_number);
    ar.write_string(utf8_to_wstring_counted(d.article_suffix));
    ar.write_i32(d.firmware);
    std::shared_ptr<BaseDeviceSettings> stored = settings_to_store(d);
    serialize_settings_object(ar, stored);
    ar.write_i32(d.line_index);
    ar.write_i32(0);
    ar.write_i32(0);
    ar.write_u32(d.ident_high);
    d.validity.Serialize(ar);
    ar.write_i64(d.gtin);
    d.device_types.Serialize(ar);
    if (!is_bridge_type(d.type)) {
        ar.write_i32(0);
        return;
    }
    const auto& kids = d.get_children();
    ar.write_u32(static_cast<uint32_t>(kids.size()));
    for (const device_ptr& child : kids) child->Serialize(ar);
}

// ---- settings classes that types moved to ----

enum class firmware_rule { any, from_768, above_1023, up_to_1023 };

struct settings_migration {
    std::initializer_list<int> types;  // empty: any type
    int device_class;  // -1: any
    firmware_rule firmware;
    std::initializer_list<const char*> old_classes;
    const char* new_class;
    int conversion_mode;
};

const settings_migration settings_migrations[] = {
    {{260, 296, 297, 298, 299, 300, 404}, -1, firmware_rule::any, {"BaseClass0_DeviceSettings"}, "DALIPD_DeviceSettings", -1},
    {{261, 274}, -1, firmware_rule::from_768, {"BaseClass0_DeviceSettings"}, "DALI0_10LEDeviceSettings", 0},
    {{273, 302, 323, 331, 340, 409}, -1, firmware_rule::any, {"BaseClass0_DeviceSettings"}, "DALI0_10LEDeviceSettings", 3},
    // The pages and the I/O of these types work on the DALI-2 0-10 V settings.
    {{266, 275, 301, 324, 403}, -1, firmware_rule::any, {"BaseClass0_DeviceSettings", "DALI0_10LEDeviceSettings"},
     "DALI2_0_10V_DeviceSettings", -1},
    {{278, 347}, -1, firmware_rule::any, {"BaseClass0_DeviceSettings"}, "Expander_DeviceSettings", -1},
    {{405}, -1, firmware_rule::any, {"BaseClass0_DeviceSettings"}, "VavezeZazoDeviceSettings", -1},
    {{417}, -1, firmware_rule::any, {"BaseDALI2ControlDeviceSettings"}, "DALI_JT_DeviceSettings", -1},
    {{412}, device_class::dali2_control_device, firmware_rule::any, {"BaseDALI2ControlDeviceSettings"},
     "DALIQV2_DeviceSettings", -1},
    {{2}, 5, firmware_rule::above_1023, {"DALITouchDeviceSettings"}, "DALITouchBT40DeviceSettings", -1},
    {{2}, 5, firmware_rule::up_to_1023, {"DALITouchBT40DeviceSettings"}, "DALITouchDeviceSettings", -1},
};

// The older classes of the rotary encoder, the push-button module, the clock
// and the power supply, whatever device holds them: kept, they would be saved
// in the old form again.
constexpr std::pair<std::string_view, const char*> legacy_settings_classes[] = {
    {"DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings"},
    {"DALI2ZR4LDeviceSettings", "DALI2ZR4LDeviceSettings_2"},
    {"DALIRTC_DeviceSettings", "DALIRTC_DeviceSettings_2"},
    {"DALIPS_ZRVLDeviceSettings", "DALI2PS_DeviceSettings"},
};

bool firmware_matches(firmware_rule rule, int32_t firmware)
{
    switch (rule) {
    case firmware_rule::from_768: return firmware >= 768;
    case firmware_rule::above_1023: return firmware > 1023;
    case firmware_rule::up_to_1023: return firmware <= 1023;
    default: return true;
    }
}

const settings_migration* find_migration(const CDALIDevice& d, std::string_view settings_class)
{
    for (const settings_migration& m : settings_migrations) {
        if (m.device_class != -1 && m.device_class != d.device_class) continue;
        if (m.types.size() != 0 && std::find(m.types.begin(), m.types.end(), d.type) == m.types.end()) continue;
        if (!firmware_matches(m.firmware, d.firmware)) continue;
        for (const char* old_class : m.old_classes)
            if (settings_class == old_class) return &m;
    }
    return nullptr;
}

// ---- XML ----

std::string hex8(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

template <class T>
void add_number(pugi::xml_node parent, const char* name, T value)
{
    parent.append_child(name).text().set(std::to_string(value).c_str());
}

void add_text(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

// The whole text as a number in base; nothing else around it.
template <class T>
bool parse_number(const char* text, T& out, int base = 10)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    T value{};
    const auto [p, ec] = std::from_chars(text, end, value, base);
    if (ec != std::errc{} || p != end) return false;
    out = value;
    return true;
}

template <class T>
bool child_number(pugi::xml_node node, const char* name, T& out, int base = 10)
{
    const pugi::xml_node child = node.child(name);
    return child && parse_number(child.text().get(), out, base);
}

// A byte value; larger numbers are refused rather than cut.
bool child_byte(pugi::xml_node node, const char* name, uint8_t& out, int base = 10)
{
    unsigned value = 0;
    if (!child_number(node, name, value, base) || value > 255) return false;
    out = static_cast<uint8_t>(value);
    return true;
}

pugi::xml_node first_element(const pugi::xml_document& doc)
{
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

// Writes the bytes to path through a temporary file in the same folder, so
// that a failed write never leaves a cut file in place of a good one.
bool write_file_atomically(const std::string& path, const std::string& bytes)
{
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace

persistence_services& persistence_hooks()
{
    static persistence_services services;
    return services;
}

std::wstring strip_old_name_suffix(const std::wstring& name)
{
    const auto is_digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    const size_t open = name.rfind(L'[');
    if (open != std::wstring::npos) {
        size_t i = open + 1;
        while (i < name.size() && is_digit(name[i])) ++i;
        if (i > open + 1 && i < name.size() && name[i] == L']') return name.substr(0, open) + name.substr(i + 1);
        return name;
    }
    const size_t dash = name.rfind(L'-');
    if (dash == std::wstring::npos || dash + 1 == name.size()) return name;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(), is_digit)) return name;
    return name.substr(0, dash);
}

settings_rollback_guard::settings_rollback_guard(CDALIDevice& device)
    : device_(device), had_settings_(device.settings != nullptr)
{
    if (had_settings_) saved_ = device.settings->clone();
}

settings_rollback_guard::~settings_rollback_guard()
{
    if (dismissed_) return;
    if (!had_settings_)
        device_.settings.reset();
    else if (saved_)
        device_.settings = std::move(saved_);
}

void settings_rollback_guard::dismiss() noexcept
{
    dismissed_ = true;
    saved_.reset();
}

void CDALIDevice::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        write_items(ar, *this);
        return;
    }
    if (ar.read_i32() != device_record_magic) return;  // no device record: the node keeps its state
    const int32_t version = ar.read_i32();
    if (version > device_record_version) throw CUserException(platform::file_newer_version_text_id);
    if (version < 1) throw CUserException(platform::file_structure_text_id);

    const depth_scope depth;
    // The record is read into a staging node and taken over only when it has
    // been read completely: a broken file leaves this node as it was.
    auto staged = std::make_shared<CDALIDevice>();
    static_cast<dali_device_fields&>(*staged) = *this;
    read_items(ar, version, *staged);

    const uint32_t keep_id = id;
    static_cast<dali_device_fields&>(*this) = *staged;
    id = keep_id;
    const device_ptr self = weak_from_this().lock();
    for (const device_ptr& child : staged->get_children()) {
        child->set_parent(self);
        children.push_back(child);
    }
    if (!staged->get_children().empty()) tree_changed = true;

    if (version < 15 && device_class == 4 && type >= 5 && type <= 7 && settings) {
        const auto& take = persistence_hooks().take_old_light_values;
        const int32_t control = info_view(info_block, automatic_light_control_view);
        const int32_t level = info_view(info_block, light_level_view);
        if (take)
            take(*this, control >= 0 && control < 3 ? std::optional<uint8_t>(static_cast<uint8_t>(control)) : std::nullopt,
                 level != 0 ? std::optional<uint8_t>(static_cast<uint8_t>(level)) : std::nullopt);
    }
    refresh_image_index();
    if (!settings) {
        if (const auto& create = persistence_hooks().create_settings) settings = create(*this);
    } else {
        after_load_fixups();
    }
}

void serialize_settings_object(platform::CArchive& ar, std::shared_ptr<BaseDeviceSettings>& object)
{
    // The archive's object form, tags included, with the two-byte null tag:
    // the device record lays out its settings field as the archive's object
    // reference (class tag, then the object's own fields; a null reference
    // for none), and every network file written so far holds them so. A bare class
    // record with four 0 bytes for none cannot be told from it (a null tag
    // followed by a line index of 0 reads as such a null), so that form would
    // misread every stored file.
    if (ar.IsStoring()) {
        ar.write_object(object.get());
        return;
    }
    if (std::shared_ptr<BaseDeviceSettings> loaded = read_settings(ar)) object = std::move(loaded);
}

void upgrade_legacy_settings(const CDALIDevice& owner, std::shared_ptr<BaseDeviceSettings>& object)
{
    if (!object) return;
    const std::string_view name = object->GetRuntimeClass()->m_lpszClassName;
    const auto& convert = persistence_hooks().convert_settings;
    if (!convert) return;
    for (const auto& [old_class, new_class] : legacy_settings_classes)
        if (name == old_class) {
            if (auto successor = convert(owner, *object, new_class, -1)) object = std::move(successor);
            return;
        }
}

void CDALIDevice::after_load_fixups()
{
    // Only device names were numbered that way; a bus keeps the name it was given.
    if (!(node_flags & node_flag::name_fixed) && get_node_kind() == node_kind::device)
        name = strip_old_name_suffix(name);
    if (!settings) return;
    // The legacy classes first, then what the device's type and firmware
    // call for. Both run here, once the whole record is read, rather than
    // the first right after the settings object: every class change of a
    // loaded device happens in one place and order, and a successor still
    // meets the moves its device's type and firmware call for.
    upgrade_legacy_settings(*this, settings);
    const settings_migration* m = find_migration(*this, settings->GetRuntimeClass()->m_lpszClassName);
    const auto& convert = persistence_hooks().convert_settings;
    if (!m || !convert) return;
    if (auto converted = convert(*this, *settings, m->new_class, m->conversion_mode)) settings = std::move(converted);
}

void CDALIDevice::store_settings_backup()
{
    if (!settings || settings->pending_write) return;
    if (auto copy = settings->clone()) settings_backup = std::move(copy);
}

void CDALIDevice::restore_settings_backup()
{
    if (!settings_backup) return;
    if (auto copy = settings_backup->clone()) settings = std::move(copy);
}

void CDALIDevice::write_xml(pugi::xml_node& parent) const
{
    pugi::xml_node device_settings = parent.append_child("device-settings");
    uint32_t group_word = groups;
    if (uint32_t reported = 0; settings && settings->get_groups(reported)) group_word = reported;
    add_text(device_settings, "groups", hex8(group_word));
    pugi::xml_node scenes = device_settings.append_child("scenes");
    for (unsigned i = 0; i < scene_levels.size(); ++i) {
        pugi::xml_node scene = scenes.append_child("scene");
        scene.append_attribute("number").set_value(i);
        scene.append_child("dap").text().set(unsigned{scene_levels[i]});
    }
    if (settings) settings->export_xml(device_settings);
}

bool CDALIDevice::export_xml(const wchar_t* path) const
{
    if (!path) return false;
    pugi::xml_document doc;
    pugi::xml_node device = doc.append_child("device");
    add_text(device, "name", wstring_to_utf8_counted(name));
    add_number(device, "type", type);
    add_number(device, "class", device_class);
    add_number(device, "address", unsigned{short_address});

    pugi::xml_node properties = device.append_child("properties");
    add_number(properties, "image", image_index);
    if (type == 240) {
        add_number(properties, "user-mode", unsigned{user_mode});
        pugi::xml_node tilt = properties.append_child("tilt");
        for (unsigned i = 0; i < info_block.size(); ++i) {
            pugi::xml_node item = tilt.append_child("item");
            item.append_attribute("number").set_value(i);
            item.append_attribute("value").set_value(unsigned{info_block[i]});
        }
    }
    add_number(properties, "extype", extype());
    if (device_class == 5 && type == 7) add_number(properties, "pairing-number", unsigned{pairing_number()});
    add_number(properties, "features", unsigned{features});
    if (oem_code & 0x3) {
        pugi::xml_node production = properties.append_child("production-info");
        add_text(production, "firmware", hex8(static_cast<uint32_t>(firmware)));
        add_text(production, "build", hex8(build));
        add_number(production, "vud", unsigned{product_code});
        add_number(production, "prod-week", unsigned{prod_week});
        add_number(production, "prod-year", unsigned{prod_year});
        add_number(production, "pcb", unsigned{pcb});
        // One character: a byte above 0x7F is its Latin-1 letter, written as
        // UTF-8 so that the file stays well-formed.
        if (assembly != 255) add_text(production, "assembly", wstring_to_utf8_counted(std::wstring(1, static_cast<wchar_t>(assembly))));
        if (ident_low != 0xFFFFFFFF) add_number(production, "serial-number", ident_low);
        add_number(production, "article-number", article_number);
        add_text(production, "info", article_suffix);
        if (is_valid(device_valid::gtin)) add_number(production, "gtin", gtin);
    }

    write_xml(device);

    std::ostringstream text;
    doc.save(text, "\t");
    return text.good() && write_file_atomically(wstring_to_utf8_counted(path), text.str());
}

namespace {
thread_local CDALIDevice* import_target = nullptr;
struct import_target_scope {
    explicit import_target_scope(CDALIDevice* device) : previous(import_target) { import_target = device; }
    ~import_target_scope() { import_target = previous; }
    CDALIDevice* previous;
};
}  // namespace

CDALIDevice* settings_import_target_device() { return import_target; }

bool CDALIDevice::import_xml(const wchar_t* path)
{
    if (!path) return false;
    pugi::xml_document doc;
    if (!doc.load_file(wstring_to_utf8_counted(path).c_str())) return false;
    const pugi::xml_node root = first_element(doc);
    int32_t file_type = 0, file_class = 0;
    if (!root || !child_number(root, "type", file_type) || !child_number(root, "class", file_class)) return false;

    // The file's device, only to compare it with this one.
    auto described = std::make_shared<CDALIDevice>(file_type, no_short_address, file_class);
    described->name = utf8_to_wstring_counted(root.child("name").text().get());
    child_byte(root, "address", described->short_address);
    const pugi::xml_node properties = root.child("properties");
    child_byte(properties, "features", described->features);
    int32_t value = 0;
    if (child_number(properties, "extype", value)) described->set_extype(value);
    if (child_number(properties, "light-level", value)) set_info_view(described->info_block, light_level_view, value);
    if (child_number(properties, "automatic-light-control", value))
        set_info_view(described->info_block, automatic_light_control_view, value);
    const pugi::xml_node production = properties.child("production-info");
    uint32_t word = 0;
    if (child_number(production, "firmware", word, 16)) described->firmware = static_cast<int32_t>(word);
    if (child_number(production, "build", word, 16)) described->build = static_cast<uint8_t>(word);
    child_byte(production, "vud", described->product_code);
    child_byte(production, "prod-week", described->prod_week);
    child_byte(production, "prod-year", described->prod_year);
    child_byte(production, "pcb", described->pcb);
    if (const std::wstring a = utf8_to_wstring_counted(production.child("assembly").text().get()); a.size() == 1 && a[0] < 0x100)
        described->assembly = static_cast<uint8_t>(a[0]);
    child_number(production, "article-number", described->article_number);
    described->article_suffix = production.child("info").text().get();
    int64_t serial = -1;
    if (!child_number(production, "serial-number", serial) || serial < -1 || serial > 0xFFFFFFFFLL) serial = -1;
    described->ident_low = static_cast<uint32_t>(serial);

    if (described->device_class != device_class) return false;
    if (device_class != device_class::control_gear && device_class != device_class::dali2_control_device &&
        described->extype() != extype())
        return false;
    if (!settings) return false;  // nothing to take the settings part
    if (const auto& create = persistence_hooks().create_settings) {
        const auto expected = create(*described);
        if (!expected || expected->GetRuntimeClass() != settings->GetRuntimeClass()) return false;
    } else if (described->type != type) {
        return false;  // without the factory the type stands for the settings class
    }
    const pugi::xml_node device_settings = root.child("device-settings");
    if (!device_settings) return false;

    settings_rollback_guard guard(*this);
    if (!guard.can_roll_back()) return false;  // a failing import could not be undone
    store_settings_backup();

    const uint16_t saved_groups = groups;
    const auto saved_scenes = scene_levels;
    uint32_t group_word = 0;
    if (child_number(device_settings, "groups", group_word, 16)) {
        groups = static_cast<uint16_t>(group_word);
        settings->set_groups(group_word);
    }
    const pugi::xml_node scenes = device_settings.child("scenes");
    for (pugi::xml_node scene = scenes.child("scene"); scene; scene = scene.next_sibling()) {
        if (scene.type() != pugi::node_element) continue;
        unsigned number = 0, level = 0;
        if (!parse_number(scene.attribute("number").value(), number) || number >= scene_levels.size()) continue;
        // Levels are held in a "dap" child; older files of this program
        // carry them as the element's text.
        if (parse_number(scene.text().get(), level) || child_number(scene, "dap", level))
            if (level <= 255) scene_levels[number] = static_cast<uint8_t>(level);
    }

    bool imported = false;
    {
        const import_target_scope target(this);
        imported = settings->import_xml(device_settings);
    }
    if (imported) {
        guard.dismiss();
        // What came from the file is not on the device yet: the next write
        // sends all of it.
        full_write_pending = true;
        return true;
    }
    groups = saved_groups;
    scene_levels = saved_scenes;
    return false;
}

bool CDALIDevice::make_csv_data(CommonCSVData*& record, const uint32_t& context)
{
    if (!settings) return false;
    CommonCSVData* made = nullptr;
    const bool produced = settings->make_csv_data(made, context);
    std::unique_ptr<CommonCSVData> owned(made);
    if (!produced || !owned) return false;

    const auto set_serial = [&](std::array<uint8_t, 8>& bytes) {
        bytes.fill(0);
        for (size_t k = 0; k < 4; ++k) bytes[4 + k] = static_cast<uint8_t>(ident_low >> (8 * (3 - k)));
    };
    const std::array<uint8_t, 2> firmware_bytes{static_cast<uint8_t>(static_cast<uint32_t>(firmware) >> 8),
                                                static_cast<uint8_t>(firmware)};
    if (auto* gear = dynamic_cast<DALIGearsData*>(owned.get())) {
        using f = DALIGearsData;
        gear->short_address = short_address;
        gear->set_field_valid(f::short_address_field);
        gear->device_name = wstring_to_utf8_counted(name);
        gear->set_field_valid(f::name_field);
        gear->actual_level = is_valid(device_valid::actual_level) ? actual_level : 0;
        gear->set_field_valid(f::actual_level_field);
        gear->status = is_valid(device_valid::status) ? status : 0;
        gear->set_field_valid(f::status_field);
        if (is_valid(device_valid::random_address)) {
            gear->random_address = random_address;
            gear->set_field_valid(f::random_address_field);
        }
        if (is_valid(device_valid::phys_min_level)) {
            gear->phys_min_level = phys_min_level;
            gear->set_field_valid(f::phys_min_level_field);
        }
        gear->firmware = firmware_bytes;
        gear->set_field_valid(f::firmware_field);
        set_serial(gear->serial);
        gear->set_field_valid(f::serial_field);
        gear->hardware_number = pcb;
        gear->hardware_char = assembly;
        gear->set_field_valid(f::hardware_field);
        if (has_device_type_list()) {
            if (const auto& code = persistence_hooks().device_type_code) {
                gear->device_type = code(*this);
                gear->set_field_valid(f::device_type_field);
            }
            gear->supported_device_types = device_types_text();
            gear->set_field_valid(f::device_types_text_field);
        }
    } else if (auto* control = dynamic_cast<DALIControlsData*>(owned.get())) {
        using f = DALIControlsData;
        control->short_address = short_address;
        control->set_field_valid(f::short_address_field);
        control->device_name = wstring_to_utf8_counted(name);
        control->set_field_valid(f::name_field);
        control->random_address = random_address;
        control->set_field_valid(f::random_address_field);
        control->firmware = firmware_bytes;
        control->set_field_valid(f::firmware_field);
        set_serial(control->serial);
        control->set_field_valid(f::serial_field);
        control->hardware_number = pcb;
        control->hardware_char = assembly;
        control->set_field_valid(f::hardware_field);
        control->device_class = device_class;
        control->set_field_valid(f::device_class_field);
        control->device_type = type;
        control->set_field_valid(f::device_type_field);
    }
    record = owned.release();
    return true;
}
