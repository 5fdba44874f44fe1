/*
 * Encodes and decodes the OPC UA built-in types: a writer appends to its own growing buffer, and a
 * reader moves a pointer through bytes it does not own. Both mirror each other field by field, so
 * a change to one side's order, flags or widths needs the same change on the other. Composite
 * values recurse: a Variant can hold DataValues, which hold Variants again, and the reader counts
 * that nesting in one shared depth. Decoding reports bad input with decode_error, while encoding a
 * scalar whose stored alternative does not fit its type id throws from the standard library.
 */
#include "server/transports/opcua/ua_binary.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace opcua {

namespace {

constexpr int max_nesting = 16;
// The gap is 134774 days of 86400 seconds, counted in 100 ns ticks.
constexpr int64_t ticks_1601_to_1970 = 116444736000000000LL;

// Counts one level of recursion for as long as it lives, holding the reader's own counter by
// reference so that nested calls add up. Input picks the recursion depth at as little as one byte
// per level: a run of 0x18 bytes is a Variant in a Variant in a Variant, and without the limit it
// could exhaust the stack. Sixteen levels pass and the seventeenth throws.
struct nesting {
    explicit nesting(int& depth) : depth_(depth)
    {
        if (++depth_ > max_nesting) throw decode_error("nesting too deep");
    }
    ~nesting() { --depth_; }
    int& depth_;
};

// DateTime is also stored as int64 but is left out here, so get_int refuses a time stamp.
bool is_signed_int(uint8_t t)
{
    return t == type_id::sbyte || t == type_id::int16 || t == type_id::int32 || t == type_id::int64;
}
bool is_unsigned_int(uint8_t t)
{
    return t == type_id::byte || t == type_id::uint16 || t == type_id::uint32 || t == type_id::uint64 ||
           t == type_id::status_code;
}

}  // namespace

// One millisecond is 10000 ticks, so Unix time 1 gives 116444736000010000.
int64_t date_time_from_unix_ms(int64_t unix_ms) { return unix_ms * 10000 + ticks_1601_to_1970; }

int64_t date_time_now()
{
    using namespace std::chrono;
    // The clock is cut to whole milliseconds, so the result is always a multiple of 10000 ticks.
    return date_time_from_unix_ms(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

bool variant::get_bool(bool& out) const
{
    if (!scalar_of(type_id::boolean)) return false;
    out = std::get<bool>(values[0]);
    return true;
}

// Several type ids share the int64 alternative, hence the range test instead of scalar_of. The
// type id must agree with the stored alternative, otherwise std::get throws. On false, out keeps
// its old value.
bool variant::get_int(int64_t& out) const
{
    if (is_array || values.size() != 1 || !is_signed_int(type)) return false;
    out = std::get<int64_t>(values[0]);
    return true;
}

bool variant::get_uint(uint64_t& out) const
{
    if (is_array || values.size() != 1 || !is_unsigned_int(type)) return false;
    out = std::get<uint64_t>(values[0]);
    return true;
}

bool variant::get_text(std::string& out) const
{
    if (scalar_of(type_id::string)) {
        out = std::get<std::string>(values[0]);
        return true;
    }
    // The locale is dropped; a caller that needs it has to read the LocalizedText itself.
    if (scalar_of(type_id::localized_text)) {
        out = std::get<localized_text>(values[0]).text;
        return true;
    }
    return false;
}

// ---- writer ----

void writer::f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
void writer::f64(double v) { u64(std::bit_cast<uint64_t>(v)); }

// The prefix counts bytes, not characters. An empty view is written with length 0, which differs
// on the wire from the -1 of null_string.
void writer::string(std::string_view v)
{
    i32(int32_t(v.size()));
    raw(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

void writer::bytes(const byte_string& v)
{
    if (v.empty()) return null_string();
    i32(int32_t(v.size()));
    raw(v);
}

// The first three fields are numbers and get swapped to little-endian, so data1 0x12345678 becomes
// 78 56 34 12; the last eight bytes go out in their stored order.
void writer::guid_value(const guid& v)
{
    u32(v.data1);
    u16(v.data2);
    u16(v.data3);
    raw(v.data4.data(), v.data4.size());
}

namespace {
// Writes the identifier in the shortest numeric form that holds it. Namespace 0 with id 85 takes
// two bytes, 00 55; id 446 exceeds 0xFF and takes four, 01 00 BE 01; larger values take seven. The
// flags share the first byte with the form number, so they may use only the high bits.
void node_body(writer& w, const node_id& v, uint8_t flags)
{
    switch (v.type) {
    case node_id::kind::numeric:
        if (v.namespace_index == 0 && v.numeric <= 0xFF) {
            w.u8(0x00 | flags);
            w.u8(uint8_t(v.numeric));
        } else if (v.namespace_index <= 0xFF && v.numeric <= 0xFFFF) {
            w.u8(0x01 | flags);
            w.u8(uint8_t(v.namespace_index));
            w.u16(uint16_t(v.numeric));
        } else {
            w.u8(0x02 | flags);
            w.u16(v.namespace_index);
            w.u32(v.numeric);
        }
        break;
    case node_id::kind::string:
        w.u8(0x03 | flags);
        w.u16(v.namespace_index);
        w.string(v.text);
        break;
    case node_id::kind::guid:
        w.u8(0x04 | flags);
        w.u16(v.namespace_index);
        w.guid_value(v.guid_id);
        break;
    case node_id::kind::opaque:
        w.u8(0x05 | flags);
        w.u16(v.namespace_index);
        w.string(v.text);
        break;
    }
}
}  // namespace

void writer::node(const node_id& v) { node_body(*this, v, 0); }

// The flags must be known before the body, because they sit in its first byte, while the fields
// they announce follow after it. An empty URI and server index 0 are left out, and the reader's
// defaults restore them.
void writer::expanded_node(const expanded_node_id& v)
{
    uint8_t flags = 0;
    if (!v.namespace_uri.empty()) flags |= 0x80;
    if (v.server_index != 0) flags |= 0x40;
    node_body(*this, v.id, flags);
    if (flags & 0x80) string(v.namespace_uri);
    if (flags & 0x40) u32(v.server_index);
}

void writer::qualified(const qualified_name& v)
{
    u16(v.namespace_index);
    string(v.name);
}

void writer::localized(const localized_text& v)
{
    const uint8_t mask = (v.locale.empty() ? 0 : 0x01) | (v.text.empty() ? 0 : 0x02);
    u8(mask);
    if (mask & 0x01) string(v.locale);
    if (mask & 0x02) string(v.text);
}

void writer::extension(const extension_object& v)
{
    node(v.type_id);
    u8(v.encoding);
    // Encoding 0 ends the value without any length. Otherwise the length is written even for an
    // empty body, as 0 and not as null.
    if (v.encoding != 0) {
        i32(int32_t(v.body.size()));
        raw(v.body);
    }
}

// Narrows the wide stored integer back to its wire width. An int64 of -1 as SByte becomes FF; a
// value too large for its type loses its high bits, so 300 as Byte becomes 44. DiagnosticInfo has
// no case and ends in the default, since the reader skips its content and keeps nothing to write.
void writer::scalar_value(uint8_t type, const scalar& v)
{
    switch (type) {
    case type_id::boolean: return boolean(std::get<bool>(v));
    case type_id::sbyte: return u8(uint8_t(std::get<int64_t>(v)));
    case type_id::byte: return u8(uint8_t(std::get<uint64_t>(v)));
    case type_id::int16: return i16(int16_t(std::get<int64_t>(v)));
    case type_id::uint16: return u16(uint16_t(std::get<uint64_t>(v)));
    case type_id::int32: return i32(int32_t(std::get<int64_t>(v)));
    case type_id::uint32:
    case type_id::status_code: return u32(uint32_t(std::get<uint64_t>(v)));
    case type_id::int64:
    case type_id::date_time: return i64(std::get<int64_t>(v));
    case type_id::uint64: return u64(std::get<uint64_t>(v));
    case type_id::float_: return f32(float(std::get<double>(v)));
    case type_id::double_: return f64(std::get<double>(v));
    case type_id::string:
    case type_id::xml_element:
    case type_id::byte_string: return string(std::get<std::string>(v));
    case type_id::guid: return guid_value(std::get<guid>(v));
    case type_id::node_id: return node(std::get<node_id>(v));
    case type_id::expanded_node_id: return expanded_node(std::get<expanded_node_id>(v));
    case type_id::qualified_name: return qualified(std::get<qualified_name>(v));
    case type_id::localized_text: return localized(std::get<localized_text>(v));
    case type_id::extension_object: return extension(std::get<extension_object>(v));
    case type_id::variant: return variant_value(*std::get<std::shared_ptr<variant>>(v));
    case type_id::data_value: return data(*std::get<std::shared_ptr<data_value>>(v));
    default: throw std::invalid_argument("variant type cannot be encoded");
    }
}

void writer::variant_value(const variant& v)
{
    if (v.type == 0) return u8(0);
    // The low six bits carry the type, 0x80 marks an array and 0x40 announces dimensions. An Int32
    // array is 0x86, and 0xC6 with dimensions, which come after the elements.
    uint8_t mask = v.type & 0x3F;
    if (v.is_array) mask |= 0x80;
    if (v.is_array && !v.dimensions.empty()) mask |= 0x40;
    u8(mask);
    if (v.is_array) i32(int32_t(v.values.size()));
    for (const scalar& s : v.values) scalar_value(v.type, s);
    if (mask & 0x40) {
        i32(int32_t(v.dimensions.size()));
        for (int32_t d : v.dimensions) i32(d);
    }
}

void writer::data(const data_value& v)
{
    uint8_t mask = 0;
    if (v.has_value) mask |= 0x01;
    if (v.has_status) mask |= 0x02;
    if (v.has_source_timestamp) mask |= 0x04;
    if (v.has_server_timestamp) mask |= 0x08;
    // Picoseconds have no separate presence flag: zero means absent, and reading an absent field
    // yields zero again.
    if (v.source_picoseconds) mask |= 0x10;
    if (v.server_picoseconds) mask |= 0x20;
    u8(mask);
    if (mask & 0x01) variant_value(v.value);
    if (mask & 0x02) u32(v.status);
    if (mask & 0x04) i64(v.source_timestamp);
    // Fields do not follow the order of their mask bits: the source picoseconds (0x10) come before
    // the server time stamp (0x08). The reader relies on the same order.
    if (mask & 0x10) u16(v.source_picoseconds);
    if (mask & 0x08) i64(v.server_timestamp);
    if (mask & 0x20) u16(v.server_picoseconds);
}

void writer::string_array(const std::vector<std::string>& v)
{
    i32(int32_t(v.size()));
    for (const std::string& s : v) string(s);
}

// ---- reader ----

uint64_t reader::le(int n)
{
    // The check comes before any byte is touched, so a failed read leaves the position unchanged.
    need(size_t(n));
    uint64_t v = 0;
    // Each byte is widened before the shift, since shifting a promoted int by 32 or more is
    // undefined. The bytes BE 01 give 0xBE + 0x100 = 446.
    for (int i = 0; i < n; ++i) v |= uint64_t(p_[i]) << (8 * i);
    p_ += n;
    return v;
}

float reader::f32() { return std::bit_cast<float>(u32()); }
double reader::f64() { return std::bit_cast<double>(u64()); }

void reader::skip(size_t n)
{
    need(n);
    p_ += n;
}

std::string reader::string()
{
    const int32_t n = i32();
    // A null string and an empty one both come back empty, so the difference is lost when the
    // value is written again.
    if (n < 0) return {};
    need(size_t(n));
    std::string s(reinterpret_cast<const char*>(p_), size_t(n));
    p_ += n;
    return s;
}

byte_string reader::bytes()
{
    const int32_t n = i32();
    if (n < 0) return {};
    need(size_t(n));
    byte_string b(p_, p_ + n);
    p_ += n;
    return b;
}

guid reader::guid_value()
{
    guid g;
    g.data1 = u32();
    g.data2 = u16();
    g.data3 = u16();
    need(8);
    std::memcpy(g.data4.data(), p_, 8);
    p_ += 8;
    return g;
}

namespace {
node_id node_body(reader& r, uint8_t encoding)
{
    node_id v;
    // Only the low four bits choose the form; the callers deal with the two top bits, 0x80 and
    // 0x40.
    switch (encoding & 0x0F) {
    case 0x00: v.numeric = r.u8(); break;
    case 0x01:
        v.namespace_index = r.u8();
        v.numeric = r.u16();
        break;
    case 0x02:
        v.namespace_index = r.u16();
        v.numeric = r.u32();
        break;
    case 0x03:
        v.namespace_index = r.u16();
        v.type = node_id::kind::string;
        v.text = r.string();
        break;
    case 0x04:
        v.namespace_index = r.u16();
        v.type = node_id::kind::guid;
        v.guid_id = r.guid_value();
        break;
    case 0x05:
        v.namespace_index = r.u16();
        v.type = node_id::kind::opaque;
        v.text = r.string();
        break;
    default: throw decode_error("unknown NodeId encoding");
    }
    return v;
}
}  // namespace

node_id reader::node()
{
    const uint8_t encoding = u8();
    // These bits announce a namespace URI or server index, which a plain NodeId cannot hold.
    // Ignoring them would leave those fields unread and shift everything that follows.
    if (encoding & 0xC0) throw decode_error("NodeId with expanded flags");
    return node_body(*this, encoding);
}

expanded_node_id reader::expanded_node()
{
    const uint8_t encoding = u8();
    expanded_node_id v;
    v.id = node_body(*this, encoding);
    if (encoding & 0x80) v.namespace_uri = string();
    if (encoding & 0x40) v.server_index = u32();
    return v;
}

qualified_name reader::qualified()
{
    qualified_name v;
    v.namespace_index = u16();
    v.name = string();
    return v;
}

localized_text reader::localized()
{
    localized_text v;
    const uint8_t mask = u8();
    if (mask & 0x01) v.locale = string();
    if (mask & 0x02) v.text = string();
    return v;
}

extension_object reader::extension()
{
    extension_object v;
    v.type_id = node();
    v.encoding = u8();
    if (v.encoding > 2) throw decode_error("unknown ExtensionObject encoding");
    // The body is kept as raw bytes; decoding it by type id is up to the caller.
    if (v.encoding != 0) v.body = bytes();
    return v;
}

// Widens each integer to the int64 or uint64 alternative that the getters and the writer expect.
// The int8_t cast for SByte carries the sign: FF becomes -1 rather than 255.
scalar reader::scalar_value(uint8_t type)
{
    switch (type) {
    case type_id::boolean: return boolean();
    case type_id::sbyte: return int64_t(int8_t(u8()));
    case type_id::byte: return uint64_t(u8());
    case type_id::int16: return int64_t(i16());
    case type_id::uint16: return uint64_t(u16());
    case type_id::int32: return int64_t(i32());
    case type_id::uint32:
    case type_id::status_code: return uint64_t(u32());
    case type_id::int64:
    case type_id::date_time: return i64();
    case type_id::uint64: return u64();
    case type_id::float_: return double(f32());
    case type_id::double_: return f64();
    case type_id::string:
    case type_id::xml_element:
    case type_id::byte_string: return string();
    case type_id::guid: return guid_value();
    case type_id::node_id: return node();
    case type_id::expanded_node_id: return expanded_node();
    case type_id::qualified_name: return qualified();
    case type_id::localized_text: return localized();
    case type_id::extension_object: return extension();
    case type_id::variant: return std::make_shared<variant>(variant_value());
    case type_id::data_value: return std::make_shared<data_value>(data());
    // The content is consumed so that the next element starts at the right byte, and an empty
    // placeholder keeps the element count correct.
    case type_id::diagnostic_info: skip_diagnostic_info(); return std::monostate{};
    default: throw decode_error("unknown Variant type");
    }
}

variant reader::variant_value()
{
    nesting guard(depth_);
    variant v;
    const uint8_t mask = u8();
    v.type = mask & 0x3F;
    if (v.type == 0) return v;
    // Six bits allow ids up to 63, but only those up to 25 are defined. An unknown type has an
    // unknown size, so nothing after it could be located.
    if (v.type > type_id::diagnostic_info) throw decode_error("unknown Variant type");
    v.is_array = (mask & 0x80) != 0;
    // array_length runs before the reserve, so a huge count in a short message throws instead of
    // asking for the memory.
    const size_t count = v.is_array ? array_length() : 1;
    v.values.reserve(count);
    for (size_t i = 0; i < count; ++i) v.values.push_back(scalar_value(v.type));
    if (mask & 0x40) {
        const size_t n = array_length(4);
        for (size_t i = 0; i < n; ++i) v.dimensions.push_back(i32());
    }
    return v;
}

data_value reader::data()
{
    // The Variant inside takes its own level as well, so a DataValue with a value uses two of the
    // sixteen.
    nesting guard(depth_);
    data_value v;
    const uint8_t mask = u8();
    if (mask & 0x01) {
        v.has_value = true;
        v.value = variant_value();
    }
    if (mask & 0x02) {
        v.has_status = true;
        v.status = u32();
    }
    if (mask & 0x04) {
        v.has_source_timestamp = true;
        v.source_timestamp = i64();
    }
    if (mask & 0x10) v.source_picoseconds = u16();
    if (mask & 0x08) {
        v.has_server_timestamp = true;
        v.server_timestamp = i64();
    }
    if (mask & 0x20) v.server_picoseconds = u16();
    return v;
}

// Walks over the structure without storing it. The numeric fields are all four bytes wide; the
// string and the nested info vary in length and have to be parsed to find the end.
void reader::skip_diagnostic_info()
{
    nesting guard(depth_);
    const uint8_t mask = u8();
    if (mask & 0x01) u32();  // symbolic id
    if (mask & 0x02) u32();  // namespace uri
    if (mask & 0x08) u32();  // locale
    if (mask & 0x04) u32();  // localized text
    if (mask & 0x10) string();
    if (mask & 0x20) u32();
    if (mask & 0x40) skip_diagnostic_info();
}

size_t reader::array_length(size_t min_element_size)
{
    const int32_t n = i32();
    if (n < 0) return 0;
    // Dividing the remaining bytes avoids a product that could overflow. With 10 bytes left and 4
    // per element, 2 elements pass and 3 are refused. A minimum of 0 is treated as 1 to avoid
    // dividing by zero.
    if (size_t(n) > remaining() / (min_element_size ? min_element_size : 1))
        throw decode_error("array longer than the message");
    return size_t(n);
}

std::vector<std::string> reader::string_array()
{
    // Every string takes at least its four-byte length, even when null or empty.
    const size_t n = array_length(4);
    std::vector<std::string> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(string());
    return v;
}

}  // namespace opcua
