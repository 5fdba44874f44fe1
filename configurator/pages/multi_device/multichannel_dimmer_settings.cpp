/*
 * Carries the shared values of a multi-channel dimmer between memory and three outside forms: the
 * binary archive record, the XML settings file and the CSV device list. Gear values belong to one
 * object, while bank images and their flag word sit behind shared pointers, so copying contents
 * and sharing the pointers are separate operations. Both loading paths fill a temporary copy and
 * hand it over only when it is complete. Validity bits, inherited from the base class, decide what
 * the CSV record contains and whether groups and power are reported. Registration at the end makes
 * the class known to the settings factory, the archive and the gear adapters.
 */
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "configurator/adapters/plain_dali1_fields.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/memory_bank.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

// The schema number is separate from record_version, which Serialize stores inside the record and
// uses to choose the trailing fields to read.
DALI_IMPLEMENT_SERIAL(MultiChannelDimmer_DeviceSettings, "MultiChannelDimmer_DeviceSettings",
                      platform::VERSIONABLE_SCHEMA | 1)

namespace {

constexpr uint8_t not_in_scene = 255;

// Counterpart of write_list. An element takes one byte, so the count compares directly with the
// bytes remaining.
void read_list(CArchive& ar, std::vector<uint8_t>& out)
{
    const uint32_t count = ar.read_u32();
    // A count beyond what the file still holds is no list of this record.
    if (count > ar.remaining())
        throw platform::CArchiveException(platform::CArchiveException::endOfFile, "value list longer than the record");
    // Resizing must follow the check: a damaged count such as 0xFFFFFFFF would otherwise ask for
    // about 4 GB before the first byte is read.
    out.resize(count);
    for (uint8_t& b : out) b = ar.read_u8();
}

// An empty image still writes its count, four zero bytes, which keeps the fields after it in place
// on reading.
void write_list(CArchive& ar, const std::vector<uint8_t>& list)
{
    ar.write_u32(static_cast<uint32_t>(list.size()));
    for (uint8_t b : list) ar.write_u8(b);
}

// Succeeds only when the number uses up the whole text: "12" passes, while "12a", " 12" and ""
// fail. After a failure out may already hold the leading digits (12 for "12a"), so callers use it
// only on true. In base 16 no "0x" prefix is accepted.
template <class T>
bool parse_whole(std::string_view text, T& out, int base = 10)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Accepts exponents ("1e3") as well as "inf" and "nan", which is why import_xml still tests the
// result for being finite and in range.
bool parse_whole_number(std::string_view text, double& out)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    return error == std::errc() && end == text.data() + text.size();
}

void set_child_text(pugi::xml_node node, const char* name, const std::string& text)
{
    pugi::xml_node child = node.child(name);
    // An element already there gets new text instead of a second element of the same name, of
    // which child() would find only the first.
    if (!child) child = node.append_child(name);
    child.text().set(text.c_str());
}

}  // namespace

// Only the base is named in the initializer list, so the default member initializers first create
// fresh images and a fresh flag word. Copying the pointers instead would tie the two objects
// together.
MultiChannelDimmer_DeviceSettings::MultiChannelDimmer_DeviceSettings(const MultiChannelDimmer_DeviceSettings& other)
    : BaseDeviceSettings(other)
{
    copy_dimmer_values(other);
}

MultiChannelDimmer_DeviceSettings& MultiChannelDimmer_DeviceSettings::operator=(const MultiChannelDimmer_DeviceSettings& other)
{
    if (this == &other) return *this;
    BaseDeviceSettings::operator=(other);
    copy_dimmer_values(other);
    return *this;
}

// The images stay empty and the flag word 0, so nothing of the banks counts as known after the
// conversion.
MultiChannelDimmer_DeviceSettings::MultiChannelDimmer_DeviceSettings(const BaseClass0_DeviceSettings& plain)
{
    copy_plain_gear_levels(*this, plain);
    // Bits from 9 on stay clear: they stand for thresholds, physical minimum and device-type-6
    // values, which plain gear settings do not supply here.
    for (size_t bit = 0; bit <= 8; ++bit)
        if (plain.validity.test(bit)) validity.set(bit);
}

// Common step of the copy constructor, the assignment and loading. The image pointers of both
// objects must be non-null, as they are dereferenced without a test; the default initializers and
// share_images_of keep them so.
void MultiChannelDimmer_DeviceSettings::copy_dimmer_values(const MultiChannelDimmer_DeviceSettings& source)
{
    if (&source == this) return;
    copy_plain_gear_levels(*this, source);
    // Element by element into this object's own images: a shared image is
    // refilled in place (and unchanged when both hold the same one).
    const auto copy_into = [](cell_image& into, const cell_image& from) {
        if (&into != &from) into = from;
    };
    copy_into(*bank3_image, *source.bank3_image);
    copy_into(*extra_image_a, *source.extra_image_a);
    copy_into(*channel_config_image, *source.channel_config_image);
    copy_into(*extra_image_b, *source.extra_image_b);
    copy_into(*vor2ezir_image, *source.vor2ezir_image);
    *image_flags = *source.image_flags;
    // From here on the values are this part's own. If parts A and B share images and A takes over
    // C, B sees C's images and flags but keeps its own physical minimum, thresholds and power.
    physical_min_level = source.physical_min_level;
    switching_thresholds = source.switching_thresholds;
    led_parameters = source.led_parameters;
    power_100_pct = source.power_100_pct;
}

// Takes the pointers, not the contents; an image held before is freed once its last holder lets
// go. The six pointers must move together: shares_images_with compares only bank 3 and the flag
// word, and flags apart from their images would describe the wrong data.
void MultiChannelDimmer_DeviceSettings::share_images_of(const MultiChannelDimmer_DeviceSettings& source)
{
    if (&source == this) return;
    bank3_image = source.bank3_image;
    extra_image_a = source.extra_image_a;
    channel_config_image = source.channel_config_image;
    extra_image_b = source.extra_image_b;
    vor2ezir_image = source.vor2ezir_image;
    image_flags = source.image_flags;
}

MultiChannelDimmer_DeviceSettings::cell_image MultiChannelDimmer_DeviceSettings::image_of(const base_memory_bank& bank)
{
    // Holds the length, one past the last cell that answered. With answers from cells 0, 1 and 4
    // it ends at 5, and the image has five bytes with 0 in cells 2 and 3. With no answer it stays
    // 0 and the image is empty.
    size_t last = 0;
    for (size_t c = 0; c < memory_bank_cells; ++c)
        if (bank[c].has_value()) last = c + 1;
    cell_image out(last, 0);
    for (size_t c = 0; c < last; ++c) out[c] = bank[c].value_or(0);
    return out;
}

// Needs both the flag and a long enough image: a four-byte image has no cell 4, so
// get_channel_mode gives 0 even with channel_config_known set.
uint8_t MultiChannelDimmer_DeviceSettings::get_channel_config_byte(size_t k, uint8_t fallback) const
{
    if (!(*image_flags & channel_config_known) || channel_config_image->size() <= k) return fallback;
    return (*channel_config_image)[k];
}

void MultiChannelDimmer_DeviceSettings::Serialize(CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    // Used by the storing branch only; loading fills the images of its temporary copy.
    const std::array<cell_image*, 4> first_images{bank3_image.get(), extra_image_a.get(), channel_config_image.get(),
                                                  extra_image_b.get()};
    if (ar.IsStoring()) {
        // The write order below is the file format, and the loading branch must follow it step by
        // step. New fields go at the end with a higher record_version, which is why the Vor2Ezir
        // image stands apart from the other four.
        ar.write_u32(record_version);
        ar.write_u16(groups);
        for (uint8_t s : scene_levels) ar.write_u8(s);
        for (uint8_t v : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate}) ar.write_u8(v);
        for (uint8_t v : switching_thresholds) ar.write_u8(v);
        for (const cell_image* image : first_images) write_list(ar, *image);
        ar.write_u32(*image_flags);
        ar.write_u8(physical_min_level);
        for (uint8_t v : led_parameters) ar.write_u8(v);
        write_list(ar, *vor2ezir_image);
        ar.write_u32(power_100_pct);
        return;
    }
    // A newer record is refused because its additional fields could not be consumed here, and
    // whatever follows in the archive would be read from the wrong position.
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a copy first: a broken record changes nothing.
    MultiChannelDimmer_DeviceSettings read(*this);
    read.groups = ar.read_u16();
    for (uint8_t& s : read.scene_levels) s = ar.read_u8();
    for (uint8_t* v : {&read.min_level, &read.max_level, &read.power_on_level, &read.system_failure_level, &read.fade_time,
                       &read.fade_rate})
        *v = ar.read_u8();
    for (uint8_t& v : read.switching_thresholds) v = ar.read_u8();
    for (cell_image* image : {read.bank3_image.get(), read.extra_image_a.get(), read.channel_config_image.get(),
                              read.extra_image_b.get()})
        read_list(ar, *image);
    *read.image_flags = version >= 2 ? ar.read_u32() : 0;
    // A field an older record lacks keeps the value this object had, since the temporary started
    // as its copy. The flag word differs: a version 1 record sets it to 0, so its images do not
    // count as known.
    if (version >= 3) read.physical_min_level = ar.read_u8();
    if (version >= 4)
        for (uint8_t& v : read.led_parameters) v = ar.read_u8();
    if (version >= 5) read_list(ar, *read.vor2ezir_image);
    if (version >= 6) read.power_100_pct = ar.read_u32();
    // The complete record goes in, the images refilled in place (an image
    // shared with the other parts is theirs too).
    copy_dimmer_values(read);
    // copy_dimmer_values leaves the validity bits alone, so the test sees them as they stood after
    // the base part was read. With none set, no value is known and the device has to be read.
    if (validity.none()) set_read_required();
}

// The clone has image objects of its own, so changes to it do not reach the parts that share the
// original's images.
std::unique_ptr<BaseDeviceSettings> MultiChannelDimmer_DeviceSettings::clone() const
{
    return std::make_unique<MultiChannelDimmer_DeviceSettings>(*this);
}

// Another class gives false and changes nothing. On success the images are refilled in place, so
// parts sharing them see the new contents too.
bool MultiChannelDimmer_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const MultiChannelDimmer_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

// On false the mask is left as the caller passed it.
bool MultiChannelDimmer_DeviceSettings::get_groups(uint32_t& mask) const
{
    if (!validity.test(1)) return false;
    mask = groups;
    return true;
}

void MultiChannelDimmer_DeviceSettings::set_groups(uint32_t mask)
{
    // Only the low 16 bits are kept, one for each DALI group: 0x12345 becomes 0x2345. Setting bit
    // 1 afterwards makes has_groups and get_groups report the value.
    groups = static_cast<uint16_t>(mask);
    validity.set(1);
}

void MultiChannelDimmer_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Hexadecimal without prefix, as import_xml parses it: groups 0 and 4 give mask 0x0011 and the
    // text "11".
    set_child_text(node, "groups", fmt::format("{:X}", groups));
    // Removing the old list first keeps a repeated export into the same node from leaving stale
    // scenes beside the new ones.
    node.remove_child("scenes");
    pugi::xml_node scenes = node.append_child("scenes");
    for (size_t i = 0; i < 16; ++i) {
        pugi::xml_node scene = scenes.append_child("scene");
        scene.append_attribute("number").set_value(static_cast<unsigned>(i));
        scene.append_child("dap").text().set(static_cast<unsigned>(scene_levels[i]));
    }
    const std::pair<const char*, uint8_t> values[] = {{"min-level", min_level},       {"max-level", max_level},
                                                      {"power-on-level", power_on_level}, {"system-fail-level", system_failure_level},
                                                      {"fade-time", fade_time},       {"fade-rate", fade_rate}};
    for (const auto& [name, value] : values) node.append_child(name).text().set(fmt::format("{:d}", value).c_str());
    // Left out when unknown, which import_xml reads as 0. 1234 mW is written as "1.234"; fmt uses
    // a decimal point here whatever the locale.
    if (power_known()) node.append_child("power-100-pct").text().set(fmt::format("{:.3f}", power_100_pct / 1000.0).c_str());
}

bool MultiChannelDimmer_DeviceSettings::import_xml(pugi::xml_node node)
{
    // Work happens on a copy, so a false return leaves this object as it was. The class declares
    // no move assignment, so the final std::move still runs the copy assignment and refills shared
    // images in place.
    MultiChannelDimmer_DeviceSettings read(*this);
    try {
        if (!read.BaseDeviceSettings::import_xml(node)) return false;
        uint32_t mask = 0;
        const std::string_view groups_text = node.child("groups").text().get();
        // The conditional covers both tests: "11" gives 0x0011, while missing text, "xyz" or
        // "10000" (above 0xFFFF) give 0.
        read.groups = parse_whole(groups_text, mask, 16) && mask <= 0xFFFF ? static_cast<uint16_t>(mask) : 0;
        // A scene the file does not give stays out of the scene (255): a level
        // 0 would be one nobody chose, and after the next Write recalling
        // any such scene would switch the light off.
        read.scene_levels.fill(not_in_scene);
        for (pugi::xml_node scene : node.child("scenes").children("scene")) {
            unsigned number = 0, level = 0;
            // A scene without a level, with an unreadable number or level, or numbered 16 and
            // above is skipped, as the number indexes a 16-element array. If a number occurs
            // twice, the later entry wins.
            const pugi::xml_node dap = scene.child("dap");
            if (!dap || !parse_whole(std::string_view(scene.attribute("number").value()), number) ||
                !parse_whole(std::string_view(dap.text().get()), level) || number >= 16)
                continue;
            read.scene_levels[number] = static_cast<uint8_t>(level & 0xFF);
        }
        const std::pair<const char*, uint8_t*> values[] = {
            {"min-level", &read.min_level},           {"max-level", &read.max_level},
            {"power-on-level", &read.power_on_level}, {"system-fail-level", &read.system_failure_level},
            {"fade-time", &read.fade_time},           {"fade-rate", &read.fade_rate}};
        // A missing element yields an empty text from pugixml, which fails to parse, so the value
        // becomes 0 instead of keeping the old one.
        for (const auto& [name, into] : values) {
            unsigned v = 0;
            *into = parse_whole(std::string_view(node.child(name).text().get()), v) ? static_cast<uint8_t>(v) : 0;
        }
        const pugi::xml_node power = node.child("power-100-pct");
        const std::string_view power_text = power.text().get();
        // The watts are read in the C locale (a file written here must read
        // back the same under a locale with a decimal comma), whole text only.
        double watts = 0.0;
        const bool parsed = power && parse_whole_number(power_text, watts);
        // The milliwatts are rounded to nearest, not truncated: the watts are
        // written with three decimals, and most of those decimals have no
        // exact binary form, so "1.001" reads as 1.00099999... W; truncating
        // would lose a milliwatt on every import of such a value.
        // The validity bits are the base import's: the power only takes the value.
        read.power_100_pct = parsed && std::isfinite(watts) && watts >= 0 && watts * 1000.0 < 4294967295.0
                                 ? static_cast<uint32_t>(std::lround(watts * 1000.0))
                                 : 0;
    } catch (const std::exception&) {
        return false;
    }
    *this = std::move(read);
    return true;
}

// Only kind 0 is served. On true the caller owns the new record through out; on false out is not
// changed.
bool MultiChannelDimmer_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    if (kind != 0) return false;
    // A record that cannot be made or filled is freed; the caller gets false.
    try {
        auto record = std::make_unique<DALIGearsData>();
        // Copies a value and marks its column together, and does neither when the validity bit is
        // clear, so an unread value is not marked as valid.
        const auto fill = [&](size_t bit, int32_t field, auto apply) {
            if (!validity.test(bit)) return;
            apply();
            record->set_field_valid(field);
        };
        fill(1, DALIGearsData::groups_field, [&] { record->groups = groups; });
        fill(2, DALIGearsData::scene_levels_field, [&] { record->scene_levels = scene_levels; });
        fill(4, DALIGearsData::min_level_field, [&] { record->min_level = min_level; });
        fill(3, DALIGearsData::max_level_field, [&] { record->max_level = max_level; });
        fill(5, DALIGearsData::power_on_level_field, [&] { record->power_on_level = power_on_level; });
        fill(6, DALIGearsData::system_failure_level_field, [&] { record->system_failure_level = system_failure_level; });
        // Both values share one byte, so both must be known: fade time 5 and fade rate 7 give
        // 0x57.
        if (validity.test(7) && validity.test(8)) {
            record->fade = static_cast<uint8_t>((fade_time & 0x0F) << 4 | (fade_rate & 0x0F));
            record->set_field_valid(DALIGearsData::fade_field);
        }
        // The eight parameter bytes: each column by its own validity bit.
        for (size_t i = 0; i < 8; ++i) {
            // Index, validity bit and column run in step: i = 2 tests bit 13 and marks the third
            // column from dt6_values_field on.
            if (!validity.test(11 + i)) continue;
            record->dt6_values[i] = led_parameters[i];
            record->set_field_valid(DALIGearsData::dt6_values_field + static_cast<int32_t>(i));
        }
        fill(10, DALIGearsData::phys_min_level_field, [&] { record->phys_min_level = physical_min_level; });
        if (power_known()) {
            record->power_100 = power_100_pct / 1000.0;
            record->set_field_valid(DALIGearsData::power_100_field);
        }
        // Ownership is given up last, after the steps that may throw, so until then the unique_ptr
        // frees the record.
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Images and flag word are compared by content, so two objects can be equal without sharing them.
bool MultiChannelDimmer_DeviceSettings::operator==(const MultiChannelDimmer_DeviceSettings& o) const
{
    return BaseDeviceSettings::operator==(o) && groups == o.groups && scene_levels == o.scene_levels &&
           min_level == o.min_level && max_level == o.max_level && power_on_level == o.power_on_level &&
           system_failure_level == o.system_failure_level && fade_time == o.fade_time && fade_rate == o.fade_rate &&
           physical_min_level == o.physical_min_level && led_parameters == o.led_parameters &&
           switching_thresholds == o.switching_thresholds && *bank3_image == *o.bank3_image &&
           *extra_image_a == *o.extra_image_a && *channel_config_image == *o.channel_config_image &&
           *extra_image_b == *o.extra_image_b && *vor2ezir_image == *o.vor2ezir_image &&
           *image_flags == *o.image_flags && power_100_pct == o.power_100_pct;
}

void register_multichannel_dimmer_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("MultiChannelDimmer_DeviceSettings", [] { return std::make_unique<MultiChannelDimmer_DeviceSettings>(); });
    archive.add(MultiChannelDimmer_DeviceSettings::runtime_class);
    // The gear adapters reach the shared values through the plain fields.
    settings_family family = family_of<MultiChannelDimmer_DeviceSettings>();
    // The static_cast has no check: the function may only be given settings of this class, which
    // the family's registration under the class name has to ensure.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& d = static_cast<MultiChannelDimmer_DeviceSettings&>(s);
        dali1_settings_fields f = plain_dali1_fields(d);
        // Points into the settings object, so adapters change the power directly, in milliwatts,
        // and the fields must not outlive that object.
        f.power_rating_mw = &d.power_100_pct;
        return f;
    };
    settings_families().add("MultiChannelDimmer_DeviceSettings", std::move(family));
}
