/*
 * Turns a device's stored fields into what the user sees: address labels, names, serial numbers,
 * catalogue texts, the image index and the OEM word. Whatever needs outside knowledge goes through
 * hooks in shared service structs; each hook is tested before it is called, and a built-in rule or
 * an empty result stands in when it is not set. Images are settled in layers: built-in defaults by
 * class and type, then a matching article row on top, while refresh_image_index asks the catalogue
 * first. Catalogue lookups receive only those device fields that are marked valid.
 */
#include "configurator/model/device_names.h"

#include <algorithm>
#include <cctype>

#include "common/text/text.h"

namespace {

// Uses weak_from_this().lock() rather than shared_from_this(), so a device that no shared_ptr owns
// gives a null pointer instead of an exception. Constness is dropped because the name hook takes a
// device_ptr.
device_ptr self_pointer(const CDALIDevice& device)
{
    return std::const_pointer_cast<CDALIDevice>(device.weak_from_this().lock());
}

bool in_list(int value, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A hook that is set decides alone; the type list is consulted only without one.
bool is_cw_ww(const CDALIDevice& d)
{
    if (const auto& hook = name_services().is_cw_ww_device) return hook(d);
    return is_cw_ww_type(d);
}

// Gives " [2]" for part index 2 of a gear with several parts. The result is empty for a single
// part, for an index of 10 or more, or when the part data is not valid. The leading space belongs
// to the tag, so callers append it directly to the name.
std::wstring part_tag(const CDALIDevice& d)
{
    if (d.device_class != device_class::control_gear ||
        !d.is_valid(device_valid::part_count | device_valid::part_index) || d.part_count() <= 1 ||
        d.part_index() >= 10)
        return {};
    // The channels of a colour-temperature device are one light, not parts.
    const auto& mode_hook = name_services().operating_mode;
    const std::optional<uint8_t> mode = mode_hook ? mode_hook(d) : std::nullopt;
    // A known operating mode overrules the device type: mode 146 suppresses the tag, while any
    // other mode keeps it even for a type that is_cw_ww would accept. The type is judged only when
    // no mode is known.
    if (mode ? *mode == 146 : is_cw_ww(d)) return {};
    return L" [" + std::to_wstring(d.part_index()) + L"]";
}

// Devices that may answer at a gear address of their settings show it too.
bool shows_gear_address(const CDALIDevice& d)
{
    switch (d.device_class) {
    case 4: return d.type >= 5 && d.type <= 7;
    case 5: return in_list(d.type, {5, 6, 7, 8, 10});
    case 6: return d.type == 1 || d.type == 2;
    default: return false;
    }
}

// The digits of a number, appended. Labels of whole device trees are made
// of these: the C library's formatted output would cost more than the rest
// of a label.
void append_decimal(std::wstring& out, unsigned value)
{
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
    // copied out backwards: 63 is stored as 3, 6 and appended as "63". The do-while makes 0 yield
    // "0" rather than nothing.
    wchar_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value);
    while (n) out += digits[--n];
}

// The label always has its parentheses. An address text of "eA5" with gear address 12 gives
// "(eA5,A12)"; a negative result from the gear hook means there is none and leaves "(eA5)".
std::wstring address_text(const CDALIDevice& d)
{
    if (d.short_address == no_short_address) return L"(BCast)";
    const std::wstring text = short_address_text(d.device_class, d.short_address);
    const auto& gear_hook = tree_services().settings_gear_address;
    if (gear_hook && shows_gear_address(d)) {
        const int gear = gear_hook(d);
        if (gear >= 0) return L"(" + text + L",A" + std::to_wstring(gear) + L")";
    }
    std::wstring out;
    out.reserve(text.size() + 2);
    out += L'(';
    out += text;
    out += L')';
    return out;
}

// Picture and OEM defaults by class and type.
struct class_default {
    int device_class, first_type, last_type, picture;
    bool oem_fallback;  // OEM word 1 while none is decided
};
// Type ranges include both ends, and the first matching row is taken. Control gear and DALI-2
// control devices are handled before this table is searched, so rows for those classes would have
// no effect.
constexpr class_default class_defaults[] = {
    {3, 64, 64, 12, true},  {4, 5, 6, 2, true},     {4, 7, 7, 12, true},    {4, 64, 64, 12, true},
    {5, 2, 2, 22, true},    {5, 3, 3, 9, true},     {5, 32, 32, 9, false},  {5, 4, 4, 21, true},
    {5, 5, 5, 20, true},    {5, 6, 6, 21, true},    {5, 7, 7, 23, true},    {5, 8, 8, 24, true},
    {5, 9, 9, 22, true},    {5, 10, 12, 21, true},  {5, 14, 14, 21, true},  {5, 13, 13, 10, true},
    {5, 33, 33, 17, true},  {5, 64, 64, 12, false}, {6, 1, 2, 15, true},    {7, 77, 77, 17, false},
};

// OEM words that a Korrel device's extended type implies.
struct extype_oem {
    int device_class, type, first_extype, last_extype;
    int32_t oem_code;
};
constexpr extype_oem extype_oem_rules[] = {
    {4, 5, 1011, 1011, 1026}, {4, 5, 1019, 1020, 1538}, {4, 5, 1021, 1023, 2306}, {4, 6, 1000, 1000, 514},
    {5, 2, 1008, 1008, 1026}, {5, 4, 1006, 1006, 1026}, {5, 5, 1017, 1017, 1538}, {5, 6, 1001, 1001, 514},
    {5, 6, 1006, 1006, 1026}, {5, 6, 1018, 1018, 1538}, {5, 6, 1024, 1024, 2306}, {5, 9, 1009, 1010, 1026},
    {5, 9, 1016, 1016, 1538}, {5, 10, 1099, 1099, 1026}, {5, 12, 1007, 1007, 1026},
};

// Returns the first row that fits, so a specific row must stand before a general one of the same
// class and type. Article number 0 and an empty suffix in a row match any device; a row that names
// either one is skipped when the device's own field is not valid. The suffix may occur anywhere in
// the device's suffix. The pointer refers into the service's rows and must not outlive them.
const article_picture_row* find_article_row(const CDALIDevice& d)
{
    for (const article_picture_row& row : name_services().article_rows) {
        if (row.device_class != d.device_class || row.type != d.type) continue;
        if (row.article_number != 0 &&
            (!d.is_valid(device_valid::article_number) || row.article_number != d.article_number))
            continue;
        if (!row.suffix.empty() &&
            (!d.is_valid(device_valid::article_suffix) || d.article_suffix.find(row.suffix) == std::string::npos))
            continue;
        return &row;
    }
    return nullptr;
}

// A picture of -1 means no default was found. When both OEM members are set, oem_code wins over
// the fallback.
struct picture_default {
    int picture = -1;
    std::optional<int32_t> oem_code;  // always written
    bool oem_fallback = false;        // 1 while no OEM word is decided
};

picture_default class_picture_default(const CDALIDevice& d)
{
    picture_default out;
    const device_name_services& s = name_services();
    switch (d.device_class) {
    case device_class::control_gear:
        // Gear of type 0 returns with neither an OEM code nor the fallback, so unless an article
        // row supplies one, its OEM word stays untouched.
        if (d.type == 0) {
            out.picture = d.aux_kind == 240 ? 16 : 3;
            return out;
        }
        out.picture = s.gear_picture_index ? s.gear_picture_index(d) : -1;
        if (out.picture < 0) out.picture = 3;
        out.oem_fallback = true;
        return out;
    case device_class::dali2_control_device:
        if (d.is_type_441_bridge()) {
            out.picture = d.is_behind_bridge() ? 40 : 39;
        } else {
            out.picture = s.control_device_picture_index ? s.control_device_picture_index(d) : -1;
            if (out.picture < 0) out.picture = 9;
        }
        out.oem_fallback = true;
        return out;
    default:
        break;
    }
    for (const class_default& row : class_defaults) {
        if (row.device_class != d.device_class || d.type < row.first_type || d.type > row.last_type) continue;
        out.picture = row.picture;
        out.oem_fallback = row.oem_fallback;
        break;
    }
    // The extended type is compared only for classes that did not return above. It affects the OEM
    // code alone, never the picture.
    const int32_t ext = d.extype();
    for (const extype_oem& rule : extype_oem_rules)
        if (rule.device_class == d.device_class && rule.type == d.type && ext >= rule.first_extype &&
            ext <= rule.last_extype)
            out.oem_code = rule.oem_code;
    return out;
}

// Masking drops the two lowest bits, so 7 becomes 4 and fails while 8 stays 8 and passes. Bits
// above the low byte are ignored.
bool is_dali2_version(const CDALIDevice& d)
{
    return d.is_valid(device_valid::version_number) && (d.version_number & 0xFC) > 4;
}

// The catalogue entry of a DALI-2 device that belongs to its type and has a text.
std::optional<catalogue_entry> own_catalogue_entry(const CDALIDevice& d)
{
    const auto& hook = name_services().find_catalogue_entry;
    if (!hook || !is_dali2_version(d)) return std::nullopt;
    std::optional<catalogue_entry> entry = hook(make_catalogue_query(d));
    if (!entry || entry->type != d.type || entry->text.empty()) return std::nullopt;
    return entry;
}

// Nibbles 10 to 15 are not decimal digits and show as "*", so bad data stays visible in the text.
wchar_t bcd_digit(unsigned nibble) { return nibble > 9 ? L'*' : static_cast<wchar_t>(L'0' + nibble); }

// The first number after a "-" of the suffix, "2Ch" removed first; -1 when none.
int suffix_channel_count(std::string suffix)
{
    // Without this removal "-2Ch-8" would be read as 2 channels. It becomes "--8": the first dash
    // has no digit after it, and the second gives 8.
    for (size_t at; (at = suffix.find("2Ch")) != std::string::npos;) suffix.erase(at, 3);
    for (size_t dash = suffix.find('-'); dash != std::string::npos; dash = suffix.find('-', dash + 1)) {
        size_t i = dash + 1;
        int value = 0;
        bool digits = false;
        // The bound on value keeps a long digit string from overflowing int: "-12345" stops at
        // 1234.
        while (i < suffix.size() && std::isdigit(static_cast<unsigned char>(suffix[i])) && value < 1000) {
            value = value * 10 + (suffix[i++] - '0');
            digits = true;
        }
        if (digits) return value;
    }
    return -1;
}

}  // namespace

bool is_cw_ww_type(const CDALIDevice& d)
{
    // The types alone; the article lists are the catalogue's.
    return d.device_class == device_class::control_gear &&
           in_list(d.type, {259, 263, 264, 265, 281, 282, 286, 287, 288, 293, 294, 295, 313, 314,
                            315, 325, 326, 329, 332, 336, 337, 339, 343, 344, 345, 377, 449, 460});
}

// Every caller gets the same instance, so a hook assigned through the reference takes effect from
// the next lookup on.
device_name_services& name_services()
{
    static device_name_services services;
    return services;
}

// The text is cleared before the hook runs and again if it reports failure, so a half-written name
// never reaches the caller. Callers recognise a missing name by the empty string.
std::wstring& get_network_display_name(std::wstring& out, const device_ptr& node, int flags)
{
    out.clear();
    const auto& hook = name_services().network_display_name;
    if (!hook || !hook(out, node, flags)) out.clear();
    return out;
}

// Without a hook, address 5 reads "A5" for control gear, "A5²" for a DALI-2 control device and
// "eA5" for other classes. Addresses from 64 on give an empty text.
std::wstring short_address_text(int device_class, uint8_t address)
{
    if (const auto& hook = name_services().short_address_text) return hook(device_class, address);
    if (address >= 64) return {};
    std::wstring text = device_class == device_class::control_gear || device_class == device_class::dali2_control_device
                            ? L"A"
                            : L"eA";
    append_decimal(text, address);
    if (device_class == device_class::dali2_control_device) text += L'\u00B2';
    return text;
}

// Fields that are not valid are left as the query was constructed, so the lookup can tell them
// from real values. Version and product code are offset by 256, while firmware and build are
// packed together: firmware 3 with build 7 gives 775.
catalogue_query make_catalogue_query(const CDALIDevice& d)
{
    catalogue_query q;
    if (d.is_valid(device_valid::gtin)) q.gtin = d.gtin;
    if (d.is_valid(device_valid::article_number)) q.article_number = d.article_number;
    if (d.is_valid(device_valid::version_number)) q.version = d.version_number + 256;
    if (d.is_valid(device_valid::article_suffix)) q.article_suffix = d.article_suffix;
    if (d.is_valid(device_valid::firmware | device_valid::build)) q.firmware = d.firmware << 8 | d.build;
    if (d.is_valid(device_valid::product_code)) q.product_code = d.product_code + 256;
    if (d.is_valid(device_valid::ident)) q.ident = uint64_t{d.ident_high} << 32 | d.ident_low;
    return q;
}

// The product code is shifted here, not offset as in make_catalogue_query: code 5 becomes 1280 in
// the key but 261 in the query. The two forms must not be interchanged.
catalogue_key make_catalogue_key(const CDALIDevice& d)
{
    catalogue_key key;
    key.type = d.type;
    if (d.is_valid(device_valid::product_code)) key.product_code = d.product_code << 8;
    if (d.is_valid(device_valid::article_number)) key.article_number = d.article_number;
    if (d.is_valid(device_valid::article_suffix)) key.article_suffix = d.article_suffix;
    return key;
}

// A star counts only at the ends: "*ab" tests the end, "ab*" the start, "*ab*" any position, and a
// pattern without one needs equality. A star in the middle is an ordinary character. An absent,
// empty or "*" pattern accepts even a device without a suffix; any other pattern needs one.
bool suffix_pattern_matches(const std::optional<std::string>& pattern, const std::optional<std::string>& suffix)
{
    if (!pattern || pattern->empty() || *pattern == "*") return true;
    if (!suffix) return false;
    const std::string& p = *pattern;
    const std::string& s = *suffix;
    const bool lead = p.front() == '*', trail = p.size() > 1 && p.back() == '*';
    if (lead && trail) return s.find(p.substr(1, p.size() - 2)) != std::string::npos;
    if (lead) return s.ends_with(p.substr(1));
    if (trail) return s.starts_with(p.substr(0, p.size() - 1));
    return s == p;
}

// Type 0, article number -1 and product code 0 in the entry each match anything.
bool catalogue_key_matches(const catalogue_key_pattern& entry, const catalogue_key& key)
{
    if (entry.type != 0 && entry.type != key.type) return false;
    if (entry.article_number != -1 && entry.article_number != key.article_number) return false;
    // Undoes the shift made by make_catalogue_key: 1280 >> 8 gives back 5.
    if (entry.product_code != 0 && entry.product_code != (key.product_code >> 8 & 0xFF)) return false;
    return suffix_pattern_matches(entry.suffix_pattern, key.article_suffix);
}

device_picture_services& picture_services()
{
    static device_picture_services services;
    return services;
}

// Without a loader the result is false and the holder is not touched.
bool load_device_picture(picture_holder& holder, const CDALIDevice& device, int variant, bool alternate)
{
    const auto& load = picture_services().load_device_picture;
    return load && load(holder, device, variant, alternate);
}

// A choice returned as constructed means that no special picture applies. Types 281 to 284 get
// picture 637 only when a valid suffix yields a positive channel count, which is passed on as the
// number of marks.
device_picture_choice choose_device_picture(const CDALIDevice& d)
{
    device_picture_choice choice;
    if (d.type >= 281 && d.type <= 284) {
        const std::string& suffix = d.article_suffix;
        // "-1000S" has to be ruled out before counting, since suffix_channel_count would read it
        // as 1000 channels.
        if (!d.is_valid(device_valid::article_suffix) || suffix.find("-1000S") != std::string::npos) return choice;
        const int channels = suffix_channel_count(suffix);
        if (channels > 0) {
            choice.picture_id = 637;
            choice.channel_marks = channels;
        }
    } else if (d.type == 337 || d.type == 341) {
        choice.picture_id = 636;
    } else if (d.type == 342) {
        choice.from_catalogue = true;
    }
    return choice;
}

// The four bytes are little-endian: 243, 3, 0, 0 give 243 + 3 * 256 = 1011. Combining them as
// unsigned keeps the shift by 24 well defined when the top byte is 128 or more.
int32_t CDALIDevice::extype() const
{
    return static_cast<int32_t>(uint32_t{info_block[0]} | uint32_t{info_block[1]} << 8 |
                                uint32_t{info_block[2]} << 16 | uint32_t{info_block[3]} << 24);
}

// Writes the byte order that extype() reads, so negative values survive the round trip; -1 fills
// all four bytes with 255.
void CDALIDevice::set_extype(int32_t value)
{
    for (size_t i = 0; i < 4; ++i) info_block[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// address_only overrides every other flag, and name_then_address wins over address_then_name. With
// name "Lamp", tag " [2]" and address "(A5)", the results are "Lamp [2] (A5)" and "(A5) Lamp [2]".
std::wstring& CDALIDevice::get_display_name(std::wstring& out, int parts) const
{
    if (parts & display_part::address_only) {
        out = address_text(*this);
        return out;
    }
    const std::wstring tag = (parts & display_part::part_tag) ? part_tag(*this) : std::wstring();
    // Made whole before it is handed over: out may be one of the parts.
    const bool address_last = parts & display_part::name_then_address;
    const bool address_first = !address_last && (parts & display_part::address_then_name);
    const std::wstring address = address_last || address_first ? address_text(*this) : std::wstring();
    std::wstring text;
    text.reserve(name.size() + tag.size() + 1 + address.size());
    if (address_first) text.append(address).append(1, L' ');
    text.append(name).append(tag);
    if (address_last) text.append(1, L' ').append(address);
    out = std::move(text);
    return out;
}

std::wstring& CDALIDevice::get_default_name(std::wstring& out, bool with_part_addresses) const
{
    get_network_display_name(out, self_pointer(*this), 8);
    if (!with_part_addresses) return out;
    std::vector<uint8_t> addresses;
    for (const device_ptr& part : get_all_device_parts()) addresses.push_back(part->short_address);
    if (addresses.empty()) return out;
    // Sorted as numbers, not as text, so A2 comes before A10.
    std::sort(addresses.begin(), addresses.end());
    out += L" (";
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i) out += L',';
        out += short_address_text(device_class::control_gear, addresses[i]);
    }
    out += L')';
    return out;
}

// Fills in what is still undecided: an image index other than -1 is kept, and the name is replaced
// only on request and when it is not marked as fixed.
void CDALIDevice::assign_default_image(bool rebuild_name)
{
    if (rebuild_name && !(node_flags & node_flag::name_fixed)) {
        const auto& flag_hook = name_services().has_name_flag_type;
        const int flags = 8 | (flag_hook && flag_hook(*this) ? 4 : 0);
        std::wstring default_name;
        // Without a catalogue there is no default name; keep the one we have.
        if (!get_network_display_name(default_name, self_pointer(*this), flags).empty())
            name = std::move(default_name);
    }
    // Type 249 is settled here and returns early, so neither the class tables nor the article rows
    // apply to it.
    if (type == 249) {
        if (image_index == -1) image_index = 33;
        set_oem_code(0, false);
        return;
    }
    picture_default chosen = class_picture_default(*this);
    // The row overrides each value separately; a negative entry keeps the class default, while an
    // OEM code of 0 counts as a real one.
    if (const article_picture_row* row = find_article_row(*this)) {
        if (row->picture_index >= 0) chosen.picture = row->picture_index;
        if (row->oem_code >= 0) chosen.oem_code = row->oem_code;
    }
    if (image_index == -1 && chosen.picture >= 0) image_index = chosen.picture;
    if (chosen.oem_code)
        set_oem_code(*chosen.oem_code, true);
    else if (chosen.oem_fallback)
        set_oem_code(1, false);
}

// A catalogue picture replaces even an image already set, and then the OEM word is left alone.
// Otherwise assign_default_image fills in only a missing image, but may set the OEM word; the name
// stays in both cases.
void CDALIDevice::refresh_image_index()
{
    const auto& hook = name_services().catalogue_picture_index;
    const int index = hook ? hook(type, make_catalogue_query(*this)) : -1;
    if (index >= 0)
        image_index = index;
    else
        assign_default_image(false);
}

std::wstring& CDALIDevice::get_serial_number_text(std::wstring& out, bool full) const
{
    const uint64_t number = uint64_t{ident_high} << 32 | ident_low;
    if (type == 432 || type == 481) {
        // Ten BCD digits from the upper five bytes, a point, six from the lower three.
        out = L"9999999999.999999";
        for (unsigned byte = 0; byte < 8; ++byte) {
            const unsigned value = static_cast<unsigned>(number >> (8 * byte)) & 0xFF;
            // Index 10 is the point. Bytes 0 to 2 fill positions 15 down to 11, and bytes 3 to 7
            // fill 8 down to 0, two digits each, so 0x1234567890123456 reads "1234567890.123456".
            const size_t high_pos = byte < 3 ? 15 - 2 * byte : 8 - 2 * (byte - 3);
            out[high_pos] = bcd_digit(value >> 4);
            out[high_pos + 1] = bcd_digit(value & 0x0F);
        }
        return out;
    }
    // Other types show a plain decimal number, of all 64 bits when full is set and of the low 32
    // otherwise.
    out = std::to_wstring(full ? number : uint64_t{ident_low});
    return out;
}

std::wstring CDALIDevice::get_catalogue_description() const
{
    const std::optional<catalogue_entry> entry = own_catalogue_entry(*this);
    if (!entry) return {};
    // The suffix is put in place of "{}" by hand: catalogue texts are not
    // trusted to be well-formed format strings.
    std::wstring text = entry->text;
    // Only the first "{}" is replaced; a text without one is returned unchanged.
    if (const size_t at = text.find(L"{}"); at != std::wstring::npos) text.replace(at, 2, utf8_to_wstring_counted(article_suffix));
    return text;
}

// Passes the device straight to its hook, without the version and type checks that the description
// and the name go through.
std::wstring CDALIDevice::get_catalogue_article_text() const
{
    const auto& hook = name_services().catalogue_article_text;
    return hook ? hook(*this) : std::wstring();
}

// Shares the entry test with get_catalogue_description, so an entry whose text is empty gives no
// name either.
std::wstring CDALIDevice::get_catalogue_name() const
{
    const std::optional<catalogue_entry> entry = own_catalogue_entry(*this);
    return entry ? utf8_to_wstring_counted(entry->name) : std::wstring();
}
