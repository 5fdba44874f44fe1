// The settings root: its record in the network file, its "validity" element,
// the XML value functions and the DALI address texts.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/texts/resource_strings.h"
#include "platform/archive/tests/hex.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

// The smallest family: the root's part and nothing of its own.
class plain_settings : public BaseDeviceSettings {
public:
    plain_settings() = default;
    plain_settings(const plain_settings&) = default;
    plain_settings& operator=(const plain_settings&) = default;
    plain_settings(plain_settings&&) = default;
    plain_settings& operator=(plain_settings&&) = default;
    // Copies only from another plain_settings; for any other family it returns false and leaves
    // this object as it was.
    bool assign(const BaseDeviceSettings& other) override
    {
        const auto* p = dynamic_cast<const plain_settings*>(&other);
        if (p) *this = *p;
        return p != nullptr;
    }
};

// Takes the settings by value because Serialize both writes and reads, so the caller's object
// stays untouched. An archive built without bytes is one to write to.
std::vector<uint8_t> stored(plain_settings s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

// Reads the record over s, so whatever the record does not carry keeps the value s came with. The
// check on remaining bytes catches a record that was only partly consumed.
plain_settings loaded(const std::string& bytes, plain_settings s = {})
{
    CArchive ar(hex(bytes));
    s.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    return s;
}

std::vector<unsigned> bits(const BaseDeviceSettings& s) { return s.validity.get_set_bit_indices(); }

// Gives the string id of the refusal, or 0 when the record loads. Other exceptions are not caught
// here and fail the calling test.
unsigned user_error(const std::string& bytes)
{
    try {
        loaded(bytes);
    } catch (const platform::CUserException& e) {
        return e.string_id();
    }
    return 0;
}

}  // namespace

TEST(BaseDeviceSettingsRecord, WritesVersion4)
{
    plain_settings fresh;
    // All numbers are little-endian: record version 4, flag version 2, a flag byte count of 0, the
    // four bytes that precede a 64-bit time, eight time bytes and one pending_write byte.
    EXPECT_EQ(to_hex(stored(fresh)), "04 00 00 00 02 00 00 00 00 00 00 00 0A 00 00 80 00 00 00 00 00 00 00 00 00");

    plain_settings s;
    // Bit 9 is bit 1 of the second flag byte, so the record holds a count of 2 and the bytes 00
    // 02. Flag bytes after the highest set bit are not written.
    s.validity.set(9);
    s.time_stamp = 0x0102030405060708;
    s.pending_write = true;
    s.read_required = true;  // not stored
    EXPECT_EQ(to_hex(stored(s)),
              "04 00 00 00 02 00 00 00 02 00 00 00 00 02 0A 00 00 80 08 07 06 05 04 03 02 01 01");
    plain_settings back = loaded(to_hex(stored(s)));
    // The record does not carry this flag, so it has to be set by hand before the two objects are
    // compared.
    back.read_required = true;
    EXPECT_EQ(back, s);
}

TEST(BaseDeviceSettingsRecord, ReadsOlderVersions)
{
    // Each field starts with a value that shows whether the record replaced it: bit 40 appears in
    // no expected row, while 77 and true remain where an older version has no such field.
    plain_settings before;
    before.validity.set(40);
    before.time_stamp = 77;
    before.pending_write = true;
    struct row {
        const char* bytes;
        std::vector<unsigned> bits;
        int64_t time_stamp;
        bool pending_write;
    };
    // Versions 0 and 1 hold a plain 32-bit mask, so 6 gives bits 1 and 2. Version 2 holds counted
    // flag bytes, version 3 adds the time and version 4 the pending_write byte, where any nonzero
    // value such as 02 reads as true.
    const row rows[] = {
        // A mask replaces every bit; nothing else is read.
        {"00 00 00 00 01 00 00 00", {0}, 77, true},
        {"01 00 00 00 06 00 00 00", {1, 2}, 77, true},
        {"02 00 00 00 02 00 00 00 01 00 00 00 08", {3}, 77, true},
        // A bare 32-bit time is sign-extended.
        {"03 00 00 00 02 00 00 00 00 00 00 00 FF FF FF FF", {}, -1, true},
        {"03 00 00 00 02 00 00 00 00 00 00 00 0A 00 00 80 05 00 00 00 00 00 00 00", {}, 5, true},
        {"04 00 00 00 02 00 00 00 00 00 00 00 0A 00 00 80 05 00 00 00 00 00 00 00 02", {}, 5, true},
        {"04 00 00 00 02 00 00 00 00 00 00 00 0A 00 00 80 05 00 00 00 00 00 00 00 00", {}, 5, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.bytes);
        const plain_settings s = loaded(r.bytes, before);
        EXPECT_EQ(bits(s), r.bits);
        EXPECT_EQ(s.time_stamp, r.time_stamp);
        EXPECT_EQ(s.pending_write, r.pending_write);
    }
}

TEST(BaseDeviceSettingsRecord, RefusesNewerOrBrokenRecords)
{
    // Version 5 is one above the version that is written, and it is refused from the version
    // number alone.
    EXPECT_EQ(user_error("05 00 00 00"), 922u);
    EXPECT_EQ(user_error("04 00 00 00 03 00 00 00 00 00 00 00"), 922u);  // newer flags
    // The count 01 01 00 00 is 0x0101, one byte more than the 256 that bits 0..2047 need.
    EXPECT_EQ(user_error("04 00 00 00 02 00 00 00 01 01 00 00"), 922u);  // 257 flag bytes

    // A record that breaks off changes nothing.
    plain_settings s;
    s.validity.set(5);
    // The flag byte 01 is complete and would set bit 0, but only one of the eight time bytes
    // follows. Bit 5 must survive, so Serialize may not store the flags until the rest has been
    // read.
    CArchive ar(hex("04 00 00 00 02 00 00 00 01 00 00 00 01 0A 00 00 80 05"));
    EXPECT_THROW(s.Serialize(ar), platform::CArchiveException);
    EXPECT_EQ(bits(s), std::vector<unsigned>{5});
}

TEST(BaseDeviceSettings, CopiesAndCompares)
{
    plain_settings a;
    a.validity.set(2047);
    a.time_stamp = 3;
    a.read_required = true;
    a.sections = {parameter_section(1, L"Groups", true), parameter_section(2, L"Scenes", false, 1)};
    // The one boolean argument sets both the current selection and the default state.
    EXPECT_TRUE(a.sections[0].selected && a.sections[0].default_state);

    plain_settings copy(a);
    // The sections are checked on their own because operator== ignores them and would not notice a
    // copy that lost them.
    EXPECT_EQ(copy.sections, a.sections);
    plain_settings other;
    other.sections = {parameter_section(9, L"x", true)};
    other.validity = a.validity;
    other.time_stamp = 3;
    other.read_required = true;
    EXPECT_EQ(other, a);  // sections are not compared
    other.pending_write = true;
    EXPECT_NE(other, a);

    plain_settings moved(std::move(copy));
    EXPECT_EQ(moved.sections.size(), 2u);
    // The moved-from object is read on purpose: its list must have been handed over, not
    // duplicated.
    EXPECT_TRUE(copy.sections.empty());
    EXPECT_EQ(moved, a);

    // The argument aliases the member being assigned, so a setter that cleared its list before
    // copying would end up with no sections.
    moved.set_parameter_sections(moved.sections);  // its own list
    EXPECT_EQ(moved.sections.size(), 2u);
}

// Sections built from a string id or a family's static entry take their
// caption from the string table; both flags start from the entry's flag.
// The mask helpers of the settings root set or clear exactly the bits
// 0..31 the mask names: a mask of 0 changes nothing, 0xFFFFFFFF reaches
// bits 0..31 and none above; each is idempotent, and the check by mask
// follows them.
TEST(BaseDeviceSettings, ValidityMaskHelpers)
{
    // Bits 32 and 2047 lie beyond the reach of a 32-bit mask and must survive every call below;
    // bit 5 lies within it.
    plain_settings s;
    s.validity.set(32);
    s.validity.set(2047);
    s.validity.set(5);
    // Hides the file's helper of the same name and asks for each bit singly, so the result does
    // not depend on get_set_bit_indices.
    const auto bits = [&s] {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < 2048; ++i)
            if (s.validity.test(i)) out.push_back(i);
        return out;
    };
    const std::vector<unsigned> before = bits();
    s.set_valid_flags(0);
    s.clear_valid_flags(0);
    EXPECT_EQ(bits(), before) << "mask 0";

    // The second round repeats the call on a set that already has the bits, which must change
    // nothing.
    for (int round = 0; round < 2; ++round) {
        s.set_valid_flags(0xFFFFFFFF);
        std::vector<unsigned> expected;
        for (unsigned i = 0; i < 32; ++i) expected.push_back(i);
        expected.push_back(32);
        expected.push_back(2047);
        EXPECT_EQ(bits(), expected) << "set, round " << round;
        EXPECT_TRUE(s.validity.test_all(0xFFFFFFFF));
    }
    for (int round = 0; round < 2; ++round) {
        s.clear_valid_flags(0xFFFFFFFF);
        EXPECT_EQ(bits(), (std::vector<unsigned>{32, 2047})) << "clear, round " << round;
        EXPECT_FALSE(s.validity.test_all(0x00000001));
        // A mask of 0 asks for no bits, so the check holds even with bits 0..31 all clear.
        EXPECT_TRUE(s.validity.test_all(0));
    }
    // The mask 0x80000010 names bits 4 and 31, the latter being the highest a mask can reach.
    // Clearing 0x10 afterwards takes away bit 4 alone.
    s.set_valid_flags(0x80000010);
    EXPECT_EQ(bits(), (std::vector<unsigned>{4, 31, 32, 2047}));
    s.clear_valid_flags(0x00000010);
    EXPECT_EQ(bits(), (std::vector<unsigned>{31, 32, 2047}));
}

TEST(BaseDeviceSettings, SectionsFromStringIds)
{
    // The uint32_t argument picks the constructor that looks the caption up by string id instead
    // of taking the text itself.
    const parameter_section by_id(4, uint32_t{resource_id::instance_type_push_button}, true, 2);
    EXPECT_EQ(by_id, parameter_section(4, L"Push button", true, 2));

    // The descriptor's order differs from the constructor's: its last member is the section's
    // first argument and its first member the fourth, so {3, true, ..., 8} equals
    // parameter_section(8, ..., true, 3).
    const parameter_section::descriptor entries[] = {{0, false, resource_id::instance_type_light_sensor, 7},
                                                     {3, true, resource_id::instance_type_generic, 8}};
    const parameter_section first(entries[0]), second(entries[1]);
    EXPECT_EQ(first, parameter_section(7, L"Light sensor", false, 0));
    EXPECT_FALSE(first.selected);
    EXPECT_EQ(second, parameter_section(8, L"Generic", true, 3));
    EXPECT_TRUE(second.selected && second.default_state);
    EXPECT_TRUE(parameter_section(1, uint32_t{999999}, false).caption.empty()) << "an unknown id gives no caption";
}

TEST(BaseDeviceSettingsXml, ExportsAndImportsValidity)
{
    pugi::xml_document doc;
    plain_settings s;
    s.validity.set(9);
    s.export_xml(doc.append_child("device-settings"));
    const pugi::xml_node v = doc.child("device-settings").child("validity");
    // The text is two hex digits per flag byte, lowest byte first, so bit 9 becomes 00 followed by
    // 02.
    EXPECT_STREQ(v.text().get(), "0002");
    EXPECT_STREQ(v.attribute("version").value(), "2");

    struct row {
        const char* xml;
        bool ok;
        std::vector<unsigned> bits;  // starting from bit 20 set
    };
    // From version 2 on the text is a byte string that replaces the whole set, and an empty
    // element clears it. Without a version, or with version 1, it is one hex number whose bits are
    // added, so bit 20 stays. Text that is no number, or a missing element, returns false and
    // changes nothing.
    const row rows[] = {
        {"<s><validity version='2'>0G02</validity></s>", true, {9}},
        {"<s><validity version='3'>010</validity></s>", true, {0}},  // odd last digit ignored
        {"<s><validity version='2'/></s>", true, {}},
        {"<s><validity>6</validity></s>", true, {1, 2, 20}},
        {"<s><validity version='1'>80000000</validity></s>", true, {20, 31}},
        {"<s><validity>6x</validity></s>", false, {20}},
        {"<s/>", false, {20}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.xml);
        pugi::xml_document in;
        ASSERT_TRUE(in.load_string(r.xml));
        plain_settings t;
        t.validity.set(20);
        EXPECT_EQ(t.import_xml(in.first_child()), r.ok);
        EXPECT_EQ(bits(t), r.bits);
    }
}

TEST(BaseDeviceSettingsXml, ValueFunctions)
{
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("n");
    EXPECT_STREQ(xml_append_hex_bytes_child(n, "b", {0x0A, 0xFF}).text().get(), "0a,ff");
    xml_append_int_child(n, "i", -12);
    // The value is above the largest signed 32-bit number, so it needs the unsigned writer.
    xml_append_uint_child(n, "u", 4000000000u);
    xml_append_text_child(n, "empty");
    xml_append_text_child(n, "bad", "12z");
    xml_append_text_child(n, "hexbad", "0a,zz,01");

    int i = 7;
    EXPECT_TRUE(xml_get_child_int(n, "i", i));
    EXPECT_EQ(i, -12);
    EXPECT_FALSE(xml_get_child_int(n, "bad", i));
    EXPECT_FALSE(xml_get_child_int(n, "missing", i));
    // Neither failed read has touched the output, so a caller can preset a default and ignore the
    // result.
    EXPECT_EQ(i, -12);
    EXPECT_FALSE(xml_get_child_hex(n, "b", i));  // "0a,ff" is no number
    std::string text = "x";
    // An element that is present but empty counts as found and overwrites the old text; only a
    // missing one would leave it.
    EXPECT_TRUE(xml_get_child_text(n, "empty", text));
    EXPECT_EQ(text, "");

    std::vector<uint8_t> bytes;
    // Reading stops at the first bad item: 0a is already in the output, zz ends the call with
    // false and 01 is never reached.
    EXPECT_FALSE(xml_get_hex_bytes_child(n, "hexbad", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{0x0A});
    EXPECT_FALSE(xml_get_hex_bytes_child(n, "empty", bytes));
    EXPECT_TRUE(xml_get_hex_bytes_child(n, "b", bytes));
    // The reader appends to the vector, so the 0A left by the failed call comes first. Callers
    // that want only the new bytes must empty it beforehand.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0x0A, 0xFF}));

    EXPECT_TRUE(wide_text_to_int(L"1F", i, 16));
    EXPECT_EQ(i, 31);
    // The whole text must be a number; a trailing space is enough to refuse it, and i keeps 31.
    EXPECT_FALSE(wide_text_to_int(L"1 ", i, 10));
    EXPECT_EQ(i, 31);
}

TEST(BaseDeviceSettingsXml, ReadsDeviceIdentity)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<device><type>300</type><properties><production-info>"
                                "<firmware>00000002</firmware><build>0000011A</build>"
                                "<article-number>5512</article-number><info>x</info>"
                                "</production-info></properties></device>"));
    const device_identity id = read_device_identity(doc.first_child());
    EXPECT_TRUE(id.valid);
    EXPECT_EQ(id.type, 300);
    // Both words are hex, and the result is the firmware word shifted left by 8 with the low byte
    // of the build below it: 0x02 and 0x11A give 0x021A. The type and article number are decimal.
    EXPECT_EQ(id.firmware_build, 0x021A);
    EXPECT_EQ(id.article_number, 5512);
    EXPECT_EQ(id.info, "x");

    // A firmware word with a major byte keeps it: the version reads as the
    // catalogue's major.minor.build.
    ASSERT_TRUE(doc.load_string("<device><type>415</type><properties><production-info>"
                                "<firmware>00000105</firmware><build>00000007</build>"
                                "</production-info></properties></device>"));
    // The firmware word 0x0105 moves up by 8 bits and the build 07 fills the low byte, giving
    // 0x010507.
    EXPECT_EQ(read_device_identity(doc.first_child()).firmware_build, 0x010507u);

    ASSERT_TRUE(doc.load_string("<device><type>300</type></device>"));
    // A device type alone is not enough: without production info the identity is not valid.
    EXPECT_FALSE(read_device_identity(doc.first_child()).valid);
}

TEST(DALIAddressTexts, ByteToTextAndBack)
{
    // A short address is the byte shifted right by one, so 0x7F gives A63, and a group is the low
    // four bits of that, so 0x9F gives G15. Both need bit 0 set, hence no text for 0x00, while
    // broadcast is accepted with either value of it.
    const std::pair<uint8_t, const char*> to_text[] = {
        {0x01, "A0"}, {0x7F, "A63"}, {0x81, "G0"}, {0x9F, "G15"}, {0xFE, "B"}, {0xFF, "B"}, {0xA1, ""}, {0x00, ""}};
    for (const auto& [byte, text] : to_text) EXPECT_EQ(dali_address_to_text(byte), text) << int(byte);

    // A short address becomes number * 2 + 1, so A63 gives 127. Group numbers keep only their low
    // four bits: 17 becomes group 1 and 0x83, 300 becomes group 12 and 0x99. The result 0 stands
    // for text that names no address, such as a missing number, a sign or trailing characters.
    const std::pair<const char*, uint8_t> from_text[] = {{"A63", 127}, {"A64", 0},  {"A255", 0}, {"G15", 0x9F},
                                                         {"G17", 0x83}, {"B", 255},  {"X1", 0},   {"A", 0},
                                                         {"A-1", 0},    {"G300", 0x99}, {"G4294967312", 0x81},
                                                         {"G-1", 0},    {"G1x", 0}};
    // A short address above 63 names no device, and is never read as broadcast.
    for (const auto& [text, byte] : from_text) EXPECT_EQ(dali_address_from_text(text), byte) << text;

    EXPECT_EQ(dali_address_number(0x7F), 63);
    EXPECT_EQ(dali_address_number(0x9F), 15);
    // A byte that is neither a short nor a group address comes back unchanged.
    EXPECT_EQ(dali_address_number(0xA3), 0xA3);
}
