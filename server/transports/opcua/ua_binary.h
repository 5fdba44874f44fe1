#pragma once
// OPC UA binary encoding of the built-in types the client's services use.
// All numbers are little-endian; a reader that runs past its input throws
// `decode_error`, so a truncated or hostile message never reads out of bounds.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace opcua {

using byte_string = std::vector<uint8_t>;

struct decode_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Built-in type ids as they appear in a Variant's encoding byte.
namespace type_id {
inline constexpr uint8_t boolean = 1, sbyte = 2, byte = 3, int16 = 4, uint16 = 5, int32 = 6, uint32 = 7,
                         int64 = 8, uint64 = 9, float_ = 10, double_ = 11, string = 12, date_time = 13,
                         guid = 14, byte_string = 15, xml_element = 16, node_id = 17, expanded_node_id = 18,
                         status_code = 19, qualified_name = 20, localized_text = 21, extension_object = 22,
                         data_value = 23, variant = 24, diagnostic_info = 25;
}

struct guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    std::array<uint8_t, 8> data4{};
    bool operator==(const guid&) const = default;
};

struct node_id {
    enum class kind : uint8_t { numeric, string, guid, opaque };
    uint16_t namespace_index = 0;
    kind type = kind::numeric;
    uint32_t numeric = 0;
    std::string text;     // string identifier, or the bytes of an opaque one
    opcua::guid guid_id;

    static node_id num(uint16_t ns, uint32_t id) { return node_id{ns, kind::numeric, id, {}, {}}; }
    static node_id str(uint16_t ns, std::string id) { return node_id{ns, kind::string, 0, std::move(id), {}}; }
    bool is_null() const { return namespace_index == 0 && type == kind::numeric && numeric == 0; }
    bool operator==(const node_id&) const = default;
};

struct expanded_node_id {
    opcua::node_id id;
    std::string namespace_uri;
    uint32_t server_index = 0;
    bool operator==(const expanded_node_id&) const = default;
};

struct qualified_name {
    uint16_t namespace_index = 0;
    std::string name;
    bool operator==(const qualified_name&) const = default;
};

struct localized_text {
    std::string locale;
    std::string text;
    bool operator==(const localized_text&) const = default;
};

struct extension_object {
    opcua::node_id type_id;
    uint8_t encoding = 0;  // 0 no body, 1 binary body, 2 XML body
    byte_string body;
    bool operator==(const extension_object&) const = default;
};

struct variant;
struct data_value;

// One element of a Variant. Integers of every width are held as int64/uint64,
// the exact type lives in the Variant's type id.
using scalar = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, guid, node_id,
                            expanded_node_id, qualified_name, localized_text, extension_object,
                            std::shared_ptr<variant>, std::shared_ptr<data_value>>;

struct variant {
    uint8_t type = 0;  // 0 = empty
    bool is_array = false;
    std::vector<scalar> values;
    std::vector<int32_t> dimensions;

    static variant of_bool(bool v) { return {type_id::boolean, false, {v}, {}}; }
    static variant of_int16(int16_t v) { return {type_id::int16, false, {int64_t(v)}, {}}; }
    static variant of_int32(int32_t v) { return {type_id::int32, false, {int64_t(v)}, {}}; }
    static variant of_uint32(uint32_t v) { return {type_id::uint32, false, {uint64_t(v)}, {}}; }
    static variant of_double(double v) { return {type_id::double_, false, {v}, {}}; }
    static variant of_string(std::string v) { return {type_id::string, false, {std::move(v)}, {}}; }

    bool empty() const { return type == 0; }
    bool scalar_of(uint8_t t) const { return type == t && !is_array && values.size() == 1; }
    // Typed access to a scalar; false when the variant holds something else.
    bool get_bool(bool& out) const;
    bool get_int(int64_t& out) const;    // signed integer types
    bool get_uint(uint64_t& out) const;  // unsigned integer types and StatusCode
    bool get_text(std::string& out) const;  // String, or the text of a LocalizedText
};

struct data_value {
    bool has_value = false;
    opcua::variant value;
    bool has_status = false;
    uint32_t status = 0;
    int64_t source_timestamp = 0, server_timestamp = 0;
    bool has_source_timestamp = false, has_server_timestamp = false;
    uint16_t source_picoseconds = 0, server_picoseconds = 0;
    uint32_t status_code() const { return has_status ? status : 0; }
};

// 100 ns ticks since 1601-01-01 UTC.
int64_t date_time_now();
int64_t date_time_from_unix_ms(int64_t unix_ms);

class writer {
public:
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void u64(uint64_t v) { le(v, 8); }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void i64(int64_t v) { u64(uint64_t(v)); }
    void f32(float v);
    void f64(double v);
    void string(std::string_view v);
    void null_string() { i32(-1); }
    void bytes(const byte_string& v);  // ByteString; an empty one is written as null
    void raw(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
    void raw(const byte_string& v) { raw(v.data(), v.size()); }
    void date_time(int64_t v) { i64(v); }
    void guid_value(const guid& v);
    void node(const node_id& v);
    void expanded_node(const expanded_node_id& v);
    void status_code(uint32_t v) { u32(v); }
    void qualified(const qualified_name& v);
    void localized(const localized_text& v);
    void extension(const extension_object& v);
    void variant_value(const variant& v);
    void data(const data_value& v);
    void string_array(const std::vector<std::string>& v);
    void null_array() { i32(-1); }

    const byte_string& buffer() const { return out_; }
    byte_string take() { return std::move(out_); }
    size_t size() const { return out_.size(); }
    uint8_t* at(size_t offset) { return out_.data() + offset; }

private:
    void le(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void scalar_value(uint8_t type, const scalar& v);
    byte_string out_;
};

class reader {
public:
    reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    explicit reader(const byte_string& data) : reader(data.data(), data.size()) {}

    bool boolean() { return u8() != 0; }
    uint8_t u8() { return uint8_t(le(1)); }
    uint16_t u16() { return uint16_t(le(2)); }
    uint32_t u32() { return uint32_t(le(4)); }
    uint64_t u64() { return le(8); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    int64_t i64() { return int64_t(u64()); }
    float f32();
    double f64();
    std::string string();
    byte_string bytes();
    int64_t date_time() { return i64(); }
    guid guid_value();
    node_id node();
    expanded_node_id expanded_node();
    uint32_t status_code() { return u32(); }
    qualified_name qualified();
    localized_text localized();
    extension_object extension();
    variant variant_value();
    data_value data();
    void skip_diagnostic_info();
    std::vector<std::string> string_array();
    // Length of an array; -1 (null) reads as 0. Refuses counts the rest of
    // the input cannot hold, at `min_element_size` bytes per element.
    size_t array_length(size_t min_element_size = 1);
    void skip(size_t n);
    size_t remaining() const { return size_t(end_ - p_); }
    const uint8_t* position() const { return p_; }

private:
    uint64_t le(int n);
    scalar scalar_value(uint8_t type);
    void need(size_t n) const
    {
        if (size_t(end_ - p_) < n) throw decode_error("message ends early");
    }
    const uint8_t* p_;
    const uint8_t* end_;
    int depth_ = 0;  // nesting of Variants, DataValues and DiagnosticInfos
};

}  // namespace opcua
