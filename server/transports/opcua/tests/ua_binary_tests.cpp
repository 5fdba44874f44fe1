// Known byte strings of the binary encoding and of the service messages.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "server/transports/opcua/opc_ua_client.h"
#include "server/transports/opcua/ua_binary.h"
#include "server/transports/opcua/ua_channel.h"
#include "server/transports/opcua/ua_crypto.h"
#include "server/transports/opcua/ua_services.h"

namespace opcua {
namespace {

// Turns hex pairs separated by white space into bytes. The spaces are essential: "0001" would be
// read as one number and give a single byte. An empty text gives no bytes, and a word that is not
// hex throws.
byte_string hex(const std::string& text)
{
    byte_string out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

// One row serves both directions: `write` must produce exactly `bytes`, and `read_back` must get
// the value back from them.
struct encoding_case {
    const char* name;
    std::function<void(writer&)> write;
    const char* bytes;
    std::function<void(reader&)> read_back;  // checks the decoded value
};

TEST(UaBinary, EncodesAndDecodesKnownByteStrings)
{
    // The first three fields are written low byte first, so 0x72962B91 becomes 91 2B 96 72, while
    // the last eight bytes keep their order.
    const guid g{0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
    // Elements are held widened, unsigned ones as uint64_t and signed ones as int64_t; the type id
    // alone decides how many bytes each takes when written. The last member holds the dimensions,
    // empty for a plain array.
    const variant array{type_id::uint32, true, {uint64_t(1), uint64_t(2)}, {}};
    // The dimensions 1 and 2 multiply to the two values present. The dimensions add bit 0x40 to
    // the array bit 0x80 and type 4, which gives the first byte C4.
    const variant matrix{type_id::int16, true, {int64_t(-1), int64_t(2)}, {1, 2}};
    data_value dv;
    dv.has_value = true;
    dv.value = variant::of_bool(true);
    // The has_ flags decide what is written, and they form the leading mask: value 0x01 plus
    // status 0x02 gives 03. The timestamps are not flagged and take no bytes.
    dv.has_status = true;
    dv.status = 0x80340000;
    const extension_object ext{node_id::num(0, 324), 1, {0xAB, 0xCD}};
    node_id opaque{7, node_id::kind::opaque, 0, "\x01\x02", {}};
    node_id guid_node{1, node_id::kind::guid, 0, {}, g};
    // A namespace URI sets 0x80 and a server index 0x40 on the node id's first byte, so a two-byte
    // id starts with C0. The URI follows the id, and the server index comes last.
    const expanded_node_id expanded{node_id::num(0, 85), "urn:x", 2};

    // Numeric node ids take the shortest form that fits: 72 in namespace 0 needs two bytes, 1025
    // (0x0401) in namespace 5 needs four, and namespace 300 does not fit the single byte of that
    // form, so the full one is used. String lengths count UTF-8 bytes, not characters: "Hot" and
    // one three-byte character make 6. A null string has length -1 and is read back as an empty
    // one.
    const encoding_case cases[] = {
        {"Boolean", [](writer& w) { w.boolean(true); }, "01", [](reader& r) { EXPECT_TRUE(r.boolean()); }},
        {"Int32", [](writer& w) { w.i32(-2); }, "FE FF FF FF", [](reader& r) { EXPECT_EQ(r.i32(), -2); }},
        {"UInt16", [](writer& w) { w.u16(0x1234); }, "34 12", [](reader& r) { EXPECT_EQ(r.u16(), 0x1234); }},
        {"Int64", [](writer& w) { w.i64(-2); }, "FE FF FF FF FF FF FF FF", [](reader& r) { EXPECT_EQ(r.i64(), -2); }},
        {"Float", [](writer& w) { w.f32(1.0f); }, "00 00 80 3F", [](reader& r) { EXPECT_EQ(r.f32(), 1.0f); }},
        {"Double", [](writer& w) { w.f64(36000); }, "00 00 00 00 00 94 E1 40", [](reader& r) { EXPECT_EQ(r.f64(), 36000); }},
        {"String", [](writer& w) { w.string("Hot\xE6\xB0\xB4"); }, "06 00 00 00 48 6F 74 E6 B0 B4",
         [](reader& r) { EXPECT_EQ(r.string(), "Hot\xE6\xB0\xB4"); }},
        {"null String", [](writer& w) { w.null_string(); }, "FF FF FF FF", [](reader& r) { EXPECT_EQ(r.string(), ""); }},
        {"ByteString", [](writer& w) { w.bytes({1, 2}); }, "02 00 00 00 01 02",
         [](reader& r) { EXPECT_EQ(r.bytes(), byte_string({1, 2})); }},
        {"DateTime of 1970", [](writer& w) { w.date_time(date_time_from_unix_ms(0)); }, "00 80 3E D5 DE B1 9D 01",
         [](reader& r) { EXPECT_EQ(r.date_time(), 116444736000000000LL); }},
        {"Guid", [&](writer& w) { w.guid_value(g); }, "91 2B 96 72 75 FA E6 4A 8D 28 B4 04 DC 7D AF 63",
         [&](reader& r) { EXPECT_EQ(r.guid_value(), g); }},
        {"NodeId two-byte", [](writer& w) { w.node(node_id::num(0, 72)); }, "00 48",
         [](reader& r) { EXPECT_EQ(r.node(), node_id::num(0, 72)); }},
        {"NodeId four-byte", [](writer& w) { w.node(node_id::num(5, 1025)); }, "01 05 01 04",
         [](reader& r) { EXPECT_EQ(r.node(), node_id::num(5, 1025)); }},
        {"NodeId numeric", [](writer& w) { w.node(node_id::num(300, 70000)); }, "02 2C 01 70 11 01 00",
         [](reader& r) { EXPECT_EQ(r.node(), node_id::num(300, 70000)); }},
        {"NodeId string", [](writer& w) { w.node(node_id::str(1, "Hot\xE6\xB0\xB4")); },
         "03 01 00 06 00 00 00 48 6F 74 E6 B0 B4",
         [](reader& r) { EXPECT_EQ(r.node(), node_id::str(1, "Hot\xE6\xB0\xB4")); }},
        {"NodeId guid", [&](writer& w) { w.node(guid_node); }, "04 01 00 91 2B 96 72 75 FA E6 4A 8D 28 B4 04 DC 7D AF 63",
         [&](reader& r) { EXPECT_EQ(r.node(), guid_node); }},
        {"NodeId opaque", [&](writer& w) { w.node(opaque); }, "05 07 00 02 00 00 00 01 02",
         [&](reader& r) { EXPECT_EQ(r.node(), opaque); }},
        {"ExpandedNodeId with URI and server", [&](writer& w) { w.expanded_node(expanded); },
         "C0 55 05 00 00 00 75 72 6E 3A 78 02 00 00 00", [&](reader& r) { EXPECT_EQ(r.expanded_node(), expanded); }},
        {"StatusCode", [](writer& w) { w.status_code(0x801F0000); }, "00 00 1F 80",
         [](reader& r) { EXPECT_EQ(r.status_code(), 0x801F0000u); }},
        {"QualifiedName", [](writer& w) { w.qualified({2, "ab"}); }, "02 00 02 00 00 00 61 62",
         [](reader& r) { EXPECT_EQ(r.qualified(), (qualified_name{2, "ab"})); }},
        {"LocalizedText", [](writer& w) { w.localized({"en", "x"}); }, "03 02 00 00 00 65 6E 01 00 00 00 78",
         [](reader& r) { EXPECT_EQ(r.localized(), (localized_text{"en", "x"})); }},
        {"LocalizedText text only", [](writer& w) { w.localized({"", "x"}); }, "02 01 00 00 00 78",
         [](reader& r) { EXPECT_EQ(r.localized(), (localized_text{"", "x"})); }},
        {"ExtensionObject", [&](writer& w) { w.extension(ext); }, "01 00 44 01 01 02 00 00 00 AB CD",
         [&](reader& r) { EXPECT_EQ(r.extension(), ext); }},
        {"Variant Int32", [](writer& w) { w.variant_value(variant::of_int32(5)); }, "06 05 00 00 00",
         [](reader& r) {
             int64_t v = 0;
             // The getter reports whether the Variant holds a fitting number, so the flag is
             // checked along with the value.
             EXPECT_TRUE(r.variant_value().get_int(v));
             EXPECT_EQ(v, 5);
         }},
        {"Variant UInt32 array", [&](writer& w) { w.variant_value(array); }, "87 02 00 00 00 01 00 00 00 02 00 00 00",
         [](reader& r) {
             const variant v = r.variant_value();
             EXPECT_TRUE(v.is_array);
             // Stops this lambda before values[1] is touched if the array came back short.
             ASSERT_EQ(v.values.size(), 2u);
             // A UInt32 element is stored as uint64_t; asking std::get for uint32_t would not
             // match the stored alternative.
             EXPECT_EQ(std::get<uint64_t>(v.values[1]), 2u);
         }},
        {"Variant matrix with dimensions", [&](writer& w) { w.variant_value(matrix); },
         "C4 02 00 00 00 FF FF 02 00 02 00 00 00 01 00 00 00 02 00 00 00",
         [](reader& r) { EXPECT_EQ(r.variant_value().dimensions, (std::vector<int32_t>{1, 2})); }},
        {"Variant empty", [](writer& w) { w.variant_value({}); }, "00", [](reader& r) { EXPECT_TRUE(r.variant_value().empty()); }},
        {"DataValue value and status", [&](writer& w) { w.data(dv); }, "03 01 01 00 00 34 80",
         [](reader& r) {
             const data_value v = r.data();
             bool b = false;
             // Both parts are needed: get_bool must succeed, and the value must be true, since b
             // starts out false.
             EXPECT_TRUE(v.value.get_bool(b) && b);
             EXPECT_EQ(v.status_code(), 0x80340000u);
         }},
    };
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.name);
        writer w;
        c.write(w);
        EXPECT_EQ(w.buffer(), hex(c.bytes));
        const byte_string bytes = hex(c.bytes);
        reader r(bytes);
        c.read_back(r);
        // Catches a decoder that returns the right value but leaves bytes behind, which would
        // shift every field after it in a real message.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// Covers forms that the table above does not write: a DataValue with its time fields, and
// diagnostics, which the reader skips.
TEST(UaBinary, DecodesTheBuiltInsOfServerAnswers)
{
    // DataValue with both timestamps and picoseconds around a LocalizedText.
    const byte_string value_bytes = hex("3D 15 02 01 00 00 00 78 11 11 11 11 11 11 11 11 05 00 22 22 22 22 22 22 22 22 07 00");
    reader r(value_bytes);
    // The mask 3D is value 0x01, source time 0x04, server time 0x08, source picoseconds 0x10 and
    // server picoseconds 0x20; status 0x02 is absent. On the wire each picosecond field directly
    // follows its own timestamp, so 05 00 stands between the two times.
    const data_value v = r.data();
    std::string text;
    EXPECT_TRUE(v.value.get_text(text));
    EXPECT_EQ(text, "x");
    EXPECT_EQ(v.source_picoseconds, 5);
    EXPECT_EQ(v.server_picoseconds, 7);
    EXPECT_EQ(v.server_timestamp, 0x2222222222222222);
    EXPECT_EQ(r.remaining(), 0u);

    // DiagnosticInfo with every field and an inner one is skipped whole.
    const byte_string diagnostic_bytes = hex("7F 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 01 00 00 00 41 00 00 34 80 01 07 00 00 00 99");
    reader d(diagnostic_bytes);
    // 7F announces four numbers (1 to 4), the text "A", an inner status and an inner
    // DiagnosticInfo, which itself holds the number 7. Skipping has to recurse into that last
    // part.
    d.skip_diagnostic_info();
    // 0x99 is a marker placed behind the structure: reading it next proves that neither too few
    // nor too many bytes were skipped.
    EXPECT_EQ(d.u8(), 0x99);
}

// Lengths and counts come from the peer, so they have to be checked against the bytes that are
// left before they are used.
TEST(UaBinary, RefusesMalformedInputWithoutReadingPastIt)
{
    // The first row promises 16 characters and brings one. The second claims 0x7FFFFFFF elements
    // and brings none, so reserving room for them before checking would ask for a huge amount of
    // memory.
    const char* bad[] = {
        "03 01 00 10 00 00 00 41",        // string node id longer than the input
        "87 FF FF FF 7F",                 // array count beyond the input
        "06",                             // Variant without its value
        "3F",                             // unknown Variant type
        "01 00 44 01 03",                 // unknown ExtensionObject encoding
        "08 00",                          // unknown NodeId encoding
    };
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        const byte_string bytes = hex(b);
        EXPECT_THROW(
            {
                reader r(bytes);
                switch (bytes[0]) {
                // The first byte of a row picks the decoder: 03 and 08 are node ids, 01 is the
                // node id that opens an ExtensionObject, and the rest are Variants. A new row has
                // to fit this choice.
                case 0x03: case 0x08: r.node(); break;
                case 0x01: r.extension(); break;
                default: r.variant_value(); break;
                }
            },
            decode_error);
    }
    // Variants nested beyond any sane depth are refused, not recursed into.
    byte_string deep(200, 0x18);
    // 0x18 is type 24, a Variant within a Variant, without the array bit. Each such byte asks for
    // one more level, so this input asks for up to 200.
    reader r(deep);
    EXPECT_THROW(r.variant_value(), decode_error);
}

// The fields in order are a two-byte null node id, 8 bytes of time, the handle, 4 bytes of
// diagnostics flags, a null audit text, the timeout 0xEA60 = 60000 and an empty ExtensionObject of
// 3 bytes.
const char* const header_bytes =  // null token, time 0, handle 1, timeout 60000
    "00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 FF FF FF FF 60 EA 00 00 00 00 00";
// The 24 bytes are time, handle, status, one byte for empty diagnostics, a null string table and
// an empty ExtensionObject. Test responses append their body directly after them.
const char* const response_header_bytes =  // time 0, handle 1, good, no diagnostics
    "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 FF FF FF FF 00 00 00";

// Sets only the handle. The other defaults, among them time 0 and timeout 60000, have to agree
// with header_bytes; a header stamped with the current time could not be compared with fixed
// bytes.
request_header fixed_header()
{
    request_header h;
    h.handle = 1;
    return h;
}

// Each encoder must produce the common header followed by its own body. Structures are filled only
// in part here, so the expected bytes pin the defaults too.
TEST(UaServices, EncodesRequestsToKnownBytes)
{
    write_value wv;
    // The attribute is not set, and the expected bytes show its default 13 (0D), followed by a
    // null index range.
    wv.node = node_id::str(3, "a");
    // Without this flag the DataValue mask would be 00 and the value would not be written. With it
    // the row ends in mask 01, type 07 and 0x01000055 low byte first.
    wv.value.has_value = true;
    wv.value.value = variant::of_uint32(0x01000055);
    // Only the node is set. The defaults appear as direction 0, a null reference type, subtypes
    // included (01), no class filter and the result mask 3F.
    browse_description bd;
    bd.node = node_id::str(3, "b");
    // The members left alone appear in the bytes as empty texts of length 0, while the missing
    // client certificate is a null ByteString, FF FF FF FF. The default timeout is the double
    // 60000, and the row ends with the size limit 0x00100000.
    create_session_request session;
    session.client.application_uri = "u";
    session.client.application_name = {"", "B"};
    session.session_name = "B";
    session.client_nonce = {1, 2};
    struct service_case {
        const char* name;
        byte_string encoded;
        // Holds just the body, since the header is the same for every row and is put in front in
        // the loop.
        std::string tail;
    } cases[] = {
        {"Read", encode_read(fixed_header(), 36000, 2, {{node_id::str(1, "a"), 13}}),
         "00 00 00 00 00 94 E1 40 02 00 00 00 01 00 00 00 03 01 00 01 00 00 00 61 0D 00 00 00 FF FF FF FF 00 00 00 00 "
         "00 00"},
        {"Write", encode_write(fixed_header(), {wv}),
         "01 00 00 00 03 03 00 01 00 00 00 61 0D 00 00 00 FF FF FF FF 01 07 55 00 00 01"},
        {"Browse", encode_browse(fixed_header(), 16, {bd}),
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 00 00 00 01 00 00 00 03 03 00 01 00 00 00 62 00 00 00 00 00 00 "
         "01 00 00 00 00 3F 00 00 00"},
        {"CloseSession", encode_close_session(fixed_header(), true), "01"},
        {"GetEndpoints", encode_get_endpoints(fixed_header(), "opc.tcp://h:1"),
         "0D 00 00 00 6F 70 63 2E 74 63 70 3A 2F 2F 68 3A 31 00 00 00 00 00 00 00 00"},
        {"CreateSession", encode_create_session(fixed_header(), session),
         "01 00 00 00 75 00 00 00 00 02 01 00 00 00 42 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 01 00 00 00 42 02 00 00 00 01 02 FF FF FF FF 00 00 00 00 00 4C ED 40 00 00 10 00"},
        {"ActivateSession anonymous",
         encode_activate_session(fixed_header(), {"", {}, anonymous_identity("anon")}),
         "00 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00 01 00 41 01 01 08 00 00 00 04 00 00 00 61 6E 6F 6E FF FF FF FF "
         "FF FF FF FF"},
    };
    for (const service_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The space keeps the last header byte and the first body byte apart; joined, hex() would
        // read them as one number.
        EXPECT_EQ(c.encoded, hex(std::string(header_bytes) + " " + c.tail));
    }
}

// Feeds hand-made bodies to each decoder. They return the service result and fill an output
// argument, so ASSERT checks the result before the output is looked at.
TEST(UaServices, DecodesResponsesAndFaults)
{
    const std::string h = response_header_bytes;
    std::vector<data_value> values;
    // The body is one value with mask 01, type 07 (UInt32) and 0x2A = 42. FF FF FF FF is a null
    // diagnostics array.
    ASSERT_EQ(decode_read(message_type::read_response, hex(h + " 01 00 00 00 01 07 2A 00 00 00 FF FF FF FF"), values), 0u);
    ASSERT_EQ(values.size(), 1u);
    uint64_t u = 0;
    EXPECT_TRUE(values[0].value.get_uint(u));
    EXPECT_EQ(u, 42u);

    std::vector<uint32_t> results;
    // 00 00 74 80 is 0x80740000, the result of one single write; the call itself still returns 0.
    // Here the diagnostics are an empty array, count 0, where the Read body had a null one, and
    // both must be accepted.
    ASSERT_EQ(decode_write(message_type::write_response, hex(h + " 01 00 00 00 00 00 74 80 00 00 00 00"), results), 0u);
    EXPECT_EQ(results, std::vector<uint32_t>{0x80740000});

    std::vector<browse_result> browsed;
    // One result with good status and no continuation point holds one reference: type 2F, forward,
    // target "a.b" in namespace 3, browse name and display name "b", class 2 and type definition
    // 3F.
    ASSERT_EQ(decode_browse(message_type::browse_response,
                            hex(h + " 01 00 00 00 00 00 00 00 FF FF FF FF 01 00 00 00 00 2F 01 03 03 00 03 00 00 00 61 2E "
                                    "62 03 00 01 00 00 00 62 02 01 00 00 00 62 02 00 00 00 00 3F FF FF FF FF"),
                            browsed),
              0u);
    ASSERT_EQ(browsed.size(), 1u);
    ASSERT_EQ(browsed[0].references.size(), 1u);
    EXPECT_EQ(browsed[0].references[0].target.id, node_id::str(3, "a.b"));
    EXPECT_EQ(browsed[0].references[0].node_class, 2);

    byte_string nonce;
    // The nonce is 07 08. The results and the diagnostics are both null arrays, which must decode
    // as having no elements.
    ASSERT_EQ(decode_activate_session(message_type::activate_session_response,
                                      hex(h + " 02 00 00 00 07 08 FF FF FF FF FF FF FF FF"), nonce, results),
              0u);
    EXPECT_EQ(nonce, byte_string({7, 8}));

    std::vector<endpoint_description> endpoints;
    // The server description has a null product URI, a name with mask 00, type 0 and three more
    // null fields before the certificate AA. The token policy "a" has type 1, a user name, and
    // three null texts. A null transport profile stands between it and the level 07.
    ASSERT_EQ(decode_get_endpoints(message_type::get_endpoints_response,
                                   hex(h + " 01 00 00 00 01 00 00 00 65 01 00 00 00 73 FF FF FF FF 00 00 00 00 00 FF FF FF "
                                           "FF FF FF FF FF FF FF FF FF 01 00 00 00 AA 03 00 00 00 01 00 00 00 70 01 00 00 00 "
                                           "01 00 00 00 61 01 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 07"),
                                   endpoints),
              0u);
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].endpoint_url, "e");
    EXPECT_EQ(endpoints[0].server.application_uri, "s");
    EXPECT_EQ(endpoints[0].server_certificate, byte_string{0xAA});
    EXPECT_EQ(endpoints[0].security_mode, 3);
    EXPECT_EQ(endpoints[0].security_policy_uri, "p");
    ASSERT_EQ(endpoints[0].user_identity_tokens.size(), 1u);
    EXPECT_EQ(endpoints[0].user_identity_tokens[0].type, token_type::user_name);
    EXPECT_EQ(endpoints[0].security_level, 7);

    create_session_result session;
    // 01 01 05 00 is the four-byte form of node 5 in namespace 1, the session id; the string node
    // "t" is the token that later requests carry. The timeout is a double. Null and empty fields
    // follow the nonce 09.
    ASSERT_EQ(decode_create_session(message_type::create_session_response,
                                    hex(h + " 01 01 05 00 03 01 00 01 00 00 00 74 00 00 00 00 00 4C ED 40 01 00 00 00 09 "
                                            "FF FF FF FF 00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF 00 00 00 00"),
                                    session),
              0u);
    EXPECT_EQ(session.session_id, node_id::num(1, 5));
    EXPECT_EQ(session.authentication_token, node_id::str(1, "t"));
    EXPECT_EQ(session.revised_session_timeout, 60000);
    EXPECT_EQ(session.server_nonce, byte_string{9});

    // A ServiceFault answers any request with its result.
    const byte_string fault = hex("00 00 00 00 00 00 00 00 01 00 00 00 00 00 1F 80 00 FF FF FF FF 00 00 00");
    // The message type is what marks a fault: the body is a bare response header with status
    // 0x801F0000. The decoder has to return that status without looking for the fields of its own
    // response.
    EXPECT_EQ(decode_activate_session(message_type::service_fault, fault, nonce, results), status::bad_user_access_denied);
    EXPECT_EQ(decode_read(message_type::service_fault, fault, values), status::bad_user_access_denied);

    // Every truncation of a response is a decode error, never a crash.
    const byte_string whole = hex(h + " 01 00 00 00 01 07 2A 00 00 00 FF FF FF FF");
    // The response has 38 bytes, and n runs from 0 to 33, so the longest part still lacks the last
    // byte of the value. Cuts within the closing 4 bytes, the diagnostics array, are left out.
    for (size_t n = 0; n + 4 < whole.size(); ++n) {
        const byte_string part(whole.begin(), whole.begin() + long(n));
        EXPECT_THROW(decode_read(message_type::read_response, part, values), decode_error) << n;
    }
}

TEST(UaServices, MutatedResponsesDecodeOrFailCleanly)
{
    // Byte flips and cuts of valid answers: each decode either succeeds or
    // throws decode_error; nothing reads outside the input.
    const std::string h = response_header_bytes;
    // One Browse answer and one Read answer. The Read answer holds a plain value and one with
    // times and picoseconds, plus full nested diagnostics, so that damage can land in as many
    // kinds of field as possible.
    const byte_string samples[] = {
        hex(h + " 01 00 00 00 00 00 00 00 FF FF FF FF 01 00 00 00 00 2F 01 03 03 00 03 00 00 00 61 2E 62 03 00 01 00 00 "
                "00 62 02 01 00 00 00 62 02 00 00 00 00 3F FF FF FF FF"),
        hex(h + " 02 00 00 00 01 07 2A 00 00 00 3D 15 02 01 00 00 00 78 11 11 11 11 11 11 11 11 05 00 22 22 22 22 22 22 "
                "22 22 07 00 01 00 00 00 7F 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 01 00 00 00 41 00 00 34 80 00"),
    };
    // A fixed seed makes each run produce the same inputs, so a failure can be repeated.
    uint32_t seed = 12345;
    // The multiplication wraps modulo 2^32, which is defined for unsigned numbers and is part of
    // the generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const byte_string& sample : samples) {
        for (int round = 0; round < 3000; ++round) {
            byte_string m = sample;
            const int flips = 1 + int(next() % 4);
            // The new byte comes from bits 16 to 23, because the low bits of such a generator
            // repeat after a short period. It may equal the old byte, or hit the same place twice.
            for (int i = 0; i < flips; ++i) m[next() % m.size()] = uint8_t(next() >> 16);
            // The remainder is at most m.size() - 1, so a cut removes at least one byte and may
            // leave none.
            if (next() % 4 == 0) m.resize(next() % m.size());
            std::vector<browse_result> browsed;
            std::vector<data_value> values;
            // Just decode_error is caught. Another exception, such as a failed allocation from an
            // unchecked count, ends the test as a failure. Both decoders get both samples, so each
            // also sees an answer meant for the other.
            try {
                decode_browse(message_type::browse_response, m, browsed);
            } catch (const decode_error&) {
            }
            try {
                decode_read(message_type::read_response, m, values);
            } catch (const decode_error&) {
            }
        }
    }
}

// The second argument of choose_endpoint tells whether a user name is available; it decides which
// kind of token policy is looked for.
TEST(UaServices, ChoosesTheHighestSupportedEndpointAndItsTokenPolicy)
{
    // Builds an endpoint whose token policies are named by their position. For {user, anon, anon}
    // the ids are "0", "1" and "2", so the id in the result tells which one was taken.
    auto endpoint = [](const char* policy, int mode, uint8_t level, std::vector<token_type> tokens) {
        endpoint_description e;
        e.security_policy_uri = policy;
        e.security_mode = mode;
        e.security_level = level;
        for (size_t i = 0; i < tokens.size(); ++i) e.user_identity_tokens.push_back({std::to_string(i), tokens[i], {}, {}, {}});
        return e;
    };
    const auto anon = token_type::anonymous;
    const auto user = token_type::user_name;
    chosen_endpoint c;
    // Equal levels: the first; an unknown policy of a higher level is passed over.
    std::vector<endpoint_description> list = {
        endpoint(policy_none, 1, 0, {anon}),
        endpoint(policy_basic256sha256, 2, 5, {user, anon, anon}),
        endpoint(policy_basic256sha256, 3, 5, {anon}),
        endpoint("http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss", 3, 9, {anon}),
    };
    EXPECT_EQ(choose_endpoint(list, false, c), client_error::none);
    // Level 9 has a policy the client does not support, so two endpoints of level 5 remain. The
    // first wins, although the second has the higher security mode.
    EXPECT_EQ(c.endpoint.security_mode, 2);
    EXPECT_EQ(c.token.policy_id, "2");  // the last anonymous policy

    list = {endpoint(policy_basic256sha256, 3, 5, {user, user})};
    // The endpoint would do, but it offers no anonymous login. This is a different error from
    // having no usable token kind, since supplying a user name cures it, as the next call shows.
    EXPECT_EQ(choose_endpoint(list, false, c), client_error::user_name_required);
    EXPECT_EQ(choose_endpoint(list, true, c), client_error::none);
    // As with anonymous policies, the last of several matching ones is taken.
    EXPECT_EQ(c.token.policy_id, "1");
    list = {endpoint(policy_basic256sha256, 3, 5, {token_type::certificate})};
    // A user name does not help where a certificate is the one kind of token offered.
    EXPECT_EQ(choose_endpoint(list, true, c), client_error::no_user_token_policy);
}

// The password is protected by the policy of the token, whatever the channel does. An empty result
// from password_policy means that no password may go out.
TEST(UaServices, APasswordIsOnlySentUnderAnEncryptingPolicy)
{
    // An empty token policy takes over that of the endpoint, so "" gives false under none and true
    // under Basic256Sha256. A named policy overrides it both ways: encryption on an open endpoint
    // is enough, and none on an encrypted one is refused. The last row names a policy the client
    // does not accept.
    struct {
        const char* endpoint_policy;
        const char* token_policy;
        bool sent;
    } cases[] = {
        {policy_none, "", false},
        {policy_none, policy_none, false},
        {policy_none, policy_basic256sha256, true},
        {policy_basic256sha256, "", true},
        {policy_basic256sha256, policy_none, false},
        {policy_basic256sha256, "http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint_policy) + " / " + c.token_policy);
        chosen_endpoint chosen;
        chosen.endpoint.security_policy_uri = c.endpoint_policy;
        chosen.token.type = token_type::user_name;
        chosen.token.security_policy_uri = c.token_policy;
        EXPECT_EQ(!password_policy(chosen).empty(), c.sent);
    }
}

// Walks through the life of the key file: created with owner-only rights, loaded by a second
// store, then refused once the group may read it.
TEST(UaCrypto, ClientIdentityIsCreatedAndAKeyOthersCanReadIsRefused)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/opcua_pki_XXXXXX";
    const std::filesystem::path root = ::mkdtemp(name);
    const pki_paths paths = pki_paths::under(root);
    certificate_store store(paths);
    std::string error;
    ASSERT_TRUE(store.create_client_identity(client_application_uri, client_application_name, error)) << error;
    // The comparison is for equality, so a missing owner right fails as well as an extra one for
    // group or others.
    EXPECT_EQ(std::filesystem::status(paths.private_key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A second store on the same paths has nothing in memory, so it can succeed only with what was
    // written to disk.
    certificate_store again(paths);
    EXPECT_TRUE(again.load_client_identity(error)) << error;
    // The client's own certificate in pki/certs is not a trust anchor.
    EXPECT_FALSE(again.is_trusted(again.client_certificate(), error));

    // Adds one right and keeps the others, turning mode 0600 into 0640. Reading by the group is
    // enough for a refusal.
    std::filesystem::permissions(paths.private_key, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_FALSE(again.load_client_identity(error));
    EXPECT_NE(error.find("owner-only"), std::string::npos) << error;
    // This store had loaded the identity before. A refused load must drop it, or the client would
    // go on using the key.
    EXPECT_FALSE(again.has_identity());
    std::filesystem::remove_all(root);
}

// Checks the function that stretches a secret and a seed to any length, on which the keys of a
// secure channel depend.
TEST(UaCrypto, KeyDerivationMatchesTheKnownAnswer)
{
    const byte_string secret = hex("9b be 43 6b a9 40 f0 17 b1 76 52 84 9a 71 db 35");
    byte_string seed = {'t', 'e', 's', 't', ' ', 'l', 'a', 'b', 'e', 'l'};
    const byte_string random = hex("a0 ba 9f 93 6c da 31 18 27 a6 f7 96 ff d5 19 8c");
    // p_sha256 takes a single seed, so the label and the random bytes are joined in this order, 10
    // + 16 = 26 bytes.
    seed.insert(seed.end(), random.begin(), random.end());
    // SHA-256 yields 32 bytes at a time, so 48 takes one full block and half of the next. This
    // covers both the chaining of blocks and the cut at the end.
    EXPECT_EQ(p_sha256(secret, seed, 48),
              hex("e3 f2 29 ba 72 7b e1 7b 8d 12 26 20 55 7c d4 53 c2 aa b2 1d 07 c3 d4 95 32 9b 52 d4 e6 1e db 5a "
                  "6b 30 17 91 e9 0d 35 c9 c9 a4 6b 4e 14 ba f9 af"));
}

// Checks which addresses are split into host and port, and which are refused before a connection
// is tried.
TEST(UaChannel, ParsesEndpointUrls)
{
    // Without a port the default is 4840, and a path is dropped. Brackets around an IPv6 address
    // are removed, and the colons inside them do not start a port. Port 0 is refused, and so is
    // 70000, which would turn into 4464 if it were cut to 16 bits. Another scheme or an empty host
    // fails too.
    struct {
        const char* url;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"opc.tcp://127.0.0.1:4841", true, "127.0.0.1", 4841},
        {"opc.tcp://plc/path", true, "plc", 4840},
        {"opc.tcp://[::1]:5000/x", true, "::1", 5000},
        {"opc.tcp://plc:0", false, "", 0},
        {"opc.tcp://plc:70000", false, "", 0},
        {"http://plc:80", false, "", 0},
        {"opc.tcp://:4840", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(secure_channel::parse_url(c.url, host, port), c.ok);
        // After a refusal the contents of host and port are not checked, so callers must look at
        // the return value first.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace
}  // namespace opcua
