// Records of DALI-2 gear families in a network file: the relay module's and
// the blinds gear's records end with a version word of their own under
// schema 4, and the files of earlier builds (schema 3 without the word, or
// with it) still read; the 0-10 V output gear's class has schema 1.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "configurator/document/network_file.h"
#include "configurator/document/tests/fixture_writer.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "platform/archive/tests/hex.h"

namespace nf = network_file;
using doc_test::fixture;

namespace {

// A fresh root part, then a fresh DALI-2 part (parameters, banks 0 and 1 empty).
const std::string root_and_dali2 =
    "04000000 02000000 00000000 0A000080 0000000000000000 00 "
    "02000000 "
    "01000000 00000000 02000000 00000000 "
    "01000000 00000000 02000000 00000000 "
    "01000000 01000000 02000000 00000000 ";
// The relay module's gear record: version 3, one bank (bank 2: cell 6 the
// power-up delay 25 = 2.5 s, cell 7 with the standby bit 0x04), no
// extensions.
const std::string relay_gear_record = root_and_dali2 +
                                      "03000000 01000000 "
                                      "02 01000000 02000000 02000000 01000000 C0 19 04 "
                                      "00000000 ";
// The value 1 with its low byte first. It is kept apart from the record so that the tests can
// leave it out or put another value in its place.
const std::string relay_version_word = "01000000";

// Gives the relay the values that the tests expect back. The cells match relay_gear_record, where
// 25 appears as 19 and the standby bit as 04; a change to either has to be made in both, or the
// spliced records no longer fit the written ones.
void add_relay(const std::shared_ptr<CDALINetwork>& network, int32_t line_index, uint32_t ident_high)
{
    auto d = std::make_shared<CDALIDevice>(443, 9, 0, 0, network);
    d->name = L"Relais";
    d->line_index = line_index;
    d->ident_high = ident_high;
    d->gtin = 4012345678901;
    auto s = std::make_shared<DALI2_RM_DeviceSettings>();
    // Has to be a reference: the cells are set in the settings' own bank, and a copy would leave
    // that bank without them.
    DALI2MemoryBank& bank = s->get_memory_bank(2);
    bank.cells[6] = optional_byte(25);
    bank.cells[7] = optional_byte(0x04);
    d->settings = s;
    network->add_child(d);
}

std::shared_ptr<CDALINetwork> network_with_relay(int32_t line_index, uint32_t ident_high)
{
    // The network starts without devices, so the relay is its only child and stands at index 0.
    auto network = doc_test::sim_network(L"Halle", 0);
    add_relay(network, line_index, ident_high);
    return network;
}

// Where the relay class's record (its schema word) sits, and where its
// object's bytes start behind the name.
struct class_record_at {
    // Both are offsets into the body, and both stay 0 when the name was not found.
    size_t schema = 0;
    size_t object = 0;
};
class_record_at find_class(const std::vector<uint8_t>& body, const std::string& name)
{
    // Finds the first place where the name stands. The archive writes a class name with the first
    // object of that class and refers back to it for later ones, so this is the record of the
    // first such object, and its schema word holds for all of them.
    const auto at = std::search(body.begin(), body.end(), name.begin(), name.end());
    // A function that returns a value cannot use ASSERT, so the failure is noted here and the next
    // line leaves before the end iterator is used as a position.
    EXPECT_NE(at, body.end()) << name;
    if (at == body.end()) return {};
    // The schema word and a word with the name's length stand before the name, two bytes each. A
    // name of 23 characters at offset 100 therefore gives schema 96 and object 123.
    const size_t name_at = static_cast<size_t>(at - body.begin());
    return {name_at - 4, name_at + name.size()};
}

// Puts another record in the place of old_size bytes at the given offset and returns a whole file.
// The new record may be shorter or longer, since the rest is copied from at + old_size on.
// old_size has to be the size of the record as it stands in the body; otherwise the bytes of the
// following fields are cut or doubled.
std::vector<uint8_t> with_record(const std::vector<uint8_t>& body, size_t at, size_t old_size,
                                 const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> b(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at));
    b.insert(b.end(), record.begin(), record.end());
    b.insert(b.end(), body.begin() + static_cast<std::ptrdiff_t>(at + old_size), body.end());
    // The digest is made anew over the changed bytes, so a refusal comes from the record and not
    // from a trailer that no longer fits.
    return fixture{b}.trailer().bytes;
}

// The relay added on line 4 (high word 0x01020304) behind the record under
// test, read whole.
void expect_relay_behind(const CDALIDevice& next, const wchar_t* name)
{
    EXPECT_EQ(next.name, name);
    EXPECT_EQ(next.line_index, 4);
    EXPECT_EQ(next.ident_high, 0x01020304u);
    EXPECT_EQ(next.gtin, 4012345678901);
    const auto* r = dynamic_cast<const DALI2_RM_DeviceSettings*>(next.settings.get());
    // ASSERT leaves only this helper; the test that called it goes on with its next case.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_memory_bank(2)[6], optional_byte(25));
}

class GearFamilyFile : public ::testing::Test {
protected:
    void SetUp() override { doc_test::install_services(); }
};

// Four devices, each stored in three forms, give twelve files. Two of the forms share schema 3 and
// differ only in the word, so the schema alone cannot tell them apart. The fields behind the
// record show whether the reader took the right number of bytes: one word too many or too few
// would shift the line index, the high word and the GTIN.
TEST_F(GearFamilyFile, RelayRecordsWithAndWithoutTheirVersionWordReadEveryField)
{
    using archive_test::hex;
    // With the word the record has 113 bytes, without it 109.
    const std::vector<uint8_t> with_word = hex(relay_gear_record + relay_version_word);
    const std::vector<uint8_t> without_word = hex(relay_gear_record);
    struct layout_case {
        const char* what;
        int32_t line_index;
        uint32_t ident_high;
    };
    // Line 1 with a zero high word puts a 1 and zeros behind the record of
    // either layout.
    for (const layout_case c : {layout_case{"line 0", 0, 0}, layout_case{"line 1", 1, 0},
                                layout_case{"line 1, high word", 1, 0x55667788}, layout_case{"line 2", 2, 7}}) {
        SCOPED_TRACE(c.what);
        const auto body = write_network_body({network_with_relay(c.line_index, c.ident_high)});
        const class_record_at at = find_class(body, "DALI2_RM_DeviceSettings");
        EXPECT_EQ(archive_test::to_hex(std::vector<uint8_t>(body.begin() + at.schema, body.begin() + at.schema + 2)),
                  archive_test::to_hex(hex("04 00")));
        // A file written now holds the record with its word, then the line index.
        ASSERT_GE(body.size(), at.object + with_word.size() + 4);
        EXPECT_EQ(archive_test::to_hex(std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(at.object),
                                                            body.begin() + static_cast<std::ptrdiff_t>(at.object + with_word.size() + 4))),
                  archive_test::to_hex(hex(relay_gear_record + relay_version_word + " 0" +
                                           std::to_string(c.line_index) + "000000")));

        struct stored {
            const char* what;
            uint8_t schema;
            bool word;
        };
        for (const stored& f : {stored{"written now", 4, true}, stored{"an earlier build: schema 3 with the word", 3, true},
                                stored{"an earlier build: schema 3, no word", 3, false}}) {
            SCOPED_TRACE(f.what);
            auto changed = body;
            // Only the low byte of the schema word is changed; the high byte was checked to be 0
            // above.
            changed[at.schema] = f.schema;
            // The old size is that of the record with its word in all three cases, because the
            // body was written in that form.
            const auto file = with_record(changed, at.object, with_word.size(), f.word ? with_word : without_word);
            const network_list loaded = read_network_file(file, {}, doc_test::read_options());
            ASSERT_EQ(loaded.size(), 1u);
            ASSERT_EQ(loaded[0]->get_children().size(), 1u);
            const CDALIDevice& d = *loaded[0]->get_children()[0];
            EXPECT_EQ(d.name, L"Relais");
            EXPECT_EQ(d.line_index, c.line_index);
            EXPECT_EQ(d.ident_high, c.ident_high);
            EXPECT_EQ(d.gtin, 4012345678901);
            const auto* s = dynamic_cast<const DALI2_RM_DeviceSettings*>(d.settings.get());
            ASSERT_NE(s, nullptr);
            // The bank has to be there before its cells are compared; a record read without it
            // would otherwise show only as wrong cells.
            ASSERT_TRUE(s->has_bank(2));
            EXPECT_EQ(s->get_memory_bank(2)[6], optional_byte(25));
            EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
        }
    }
}

// The relay's version word is read and ignored: a record whose word holds
// another value than 1 still reads, and so does the relay after it.
TEST_F(GearFamilyFile, ARelayVersionWordOfAnyValueIsReadAndIgnored)
{
    using archive_test::hex;
    auto network = network_with_relay(2, 7);
    // The second relay has a line, a high word and a name of its own, so a first record read too
    // long or too short shows in the object behind it.
    add_relay(network, 4, 0x01020304);
    network->get_children()[1]->name = L"Relais 2";
    const auto body = write_network_body({network});
    const class_record_at at = find_class(body, "DALI2_RM_DeviceSettings");
    const size_t record_size = hex(relay_gear_record + relay_version_word).size();
    // The bytes stand low first: 7, all bits set, and 0. The schema stays 4 as written, so the
    // word is there in each case and only its value changes.
    for (const char* word : {"07000000", "FFFFFFFF", "00000000"}) {
        SCOPED_TRACE(word);
        // Only the first relay's word is exchanged; the second keeps the 1 it was written with.
        // The size stays the same, so the bytes behind the record do not move.
        const auto file = with_record(body, at.object, record_size, hex(relay_gear_record + word));
        const network_list loaded = read_network_file(file, {}, doc_test::read_options());
        ASSERT_EQ(loaded.size(), 1u);
        const auto& kids = loaded[0]->get_children();
        ASSERT_EQ(kids.size(), 2u);
        EXPECT_EQ(kids[0]->name, L"Relais");
        EXPECT_EQ(kids[0]->line_index, 2);
        EXPECT_EQ(kids[0]->ident_high, 7u);
        const auto* s = dynamic_cast<const DALI2_RM_DeviceSettings*>(kids[0]->settings.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
        expect_relay_behind(*kids[1], L"Relais 2");
    }
}

TEST_F(GearFamilyFile, ABrokenRelayRecordIsRefusedAndLeavesTheDocumentAlone)
{
    using archive_test::hex;
    const auto body = write_network_body({network_with_relay(0, 0)});
    const class_record_at at = find_class(body, "DALI2_RM_DeviceSettings");
    const size_t record_size = hex(relay_gear_record + relay_version_word).size();
    struct broken {
        const char* what;
        std::vector<uint8_t> file;
        unsigned id;
    };
    // The cut takes the last 10 bytes of the record: the version word (4), the extension count (4)
    // and the bank's last two bytes, 19 04. The second case raises the gear record's version from
    // 3 to 4 and ends the record there, since the reader has to refuse it at that word.
    const std::vector<broken> cases{
        // The bank's present cells claim three bytes; the file ends after two.
        {"cut inside the bank", fixture{std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at.object + record_size - 10))}.trailer().bytes,
         nf::message::invalid_file},
        {"newer gear record", with_record(body, at.object, record_size, hex(root_and_dali2 + "04000000")),
         nf::message::newer_record},
    };
    // Stands for a network that is open while the file is read. It is handed over as a target, and
    // its body before and after shows whether a refused read left anything in it.
    auto kept = doc_test::sim_network(L"offen", 3);
    const auto before = write_network_body({kept});
    for (const broken& b : cases) {
        // 0 stands for a read that raised nothing, and it is set anew for each case so that no id
        // is carried over from the one before.
        unsigned id = 0;
        try {
            read_network_file(b.file, {kept}, doc_test::read_options());
        } catch (const network_file_error& e) {
            id = e.message_id();
        }
        EXPECT_EQ(id, b.id) << b.what;
        // Writing the network again compares its whole stored state, not just single fields.
        EXPECT_EQ(write_network_body({kept}), before) << b.what;
    }
}

// A blinds gear (bank 2 as the relay's above) followed by a relay module, so
// that a misread blinds record shows in the object after it.
network_list network_with_blinds(int32_t line_index, uint32_t ident_high)
{
    auto network = doc_test::sim_network(L"Halle", 0);
    auto d = std::make_shared<CDALIDevice>(459, 3, 0, 0, network);
    d->name = L"Jalousie";
    d->line_index = line_index;
    d->ident_high = ident_high;
    d->gtin = 4012345678918;
    auto s = std::make_shared<DALI2_Jalousie_DeviceSettings>();
    s->get_memory_bank(2).cells[6] = optional_byte(25);
    s->get_memory_bank(2).cells[7] = optional_byte(0x04);
    d->settings = s;
    network->add_child(d);
    // The relay comes after the blinds gear in the list, so its record follows in the file and has
    // to be read from the right place.
    add_relay(network, 4, 0x01020304);
    return {network};
}

// Three devices in four stored forms give twelve files. With a value of 7 under either schema, a
// reader cannot recognise the word by its being 1.
TEST_F(GearFamilyFile, BlindsRecordsEndWithTheirWordAndEveryLayoutReadsWithTheObjectsAfterIt)
{
    using archive_test::hex;
    struct layout_case {
        const char* what;
        int32_t line_index;
        uint32_t ident_high;
    };
    for (const layout_case c : {layout_case{"line 0", 0, 0}, layout_case{"line 1", 1, 0},
                                layout_case{"line 2, high word", 2, 0x55667788}}) {
        SCOPED_TRACE(c.what);
        const auto body = write_network_body(network_with_blinds(c.line_index, c.ident_high));
        const class_record_at at = find_class(body, "DALI2_Jalousie_DeviceSettings");
        // Written now: schema 4, the gear record, the word 1, then the line index.
        EXPECT_EQ(archive_test::to_hex(std::vector<uint8_t>(body.begin() + at.schema, body.begin() + at.schema + 2)),
                  archive_test::to_hex(hex("04 00")));
        // The blinds gear holds the same two cells of bank 2 and nothing else, so its record has
        // the same bytes as the relay's; only the class name before it differs.
        const std::vector<uint8_t> record = hex(relay_gear_record + "01000000");
        ASSERT_GE(body.size(), at.object + record.size() + 4);
        EXPECT_EQ(archive_test::to_hex(std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(at.object),
                                                            body.begin() + static_cast<std::ptrdiff_t>(at.object + record.size() + 4))),
                  archive_test::to_hex(hex(relay_gear_record + "01000000 0" + std::to_string(c.line_index) + "000000")));

        struct stored {
            const char* what;
            uint8_t schema;
            std::string record;
        };
        for (const stored& f : {stored{"schema 4, any value of the word", 4, relay_gear_record + "07000000"},
                                stored{"an earlier build: schema 3, no word", 3, relay_gear_record},
                                stored{"an earlier build: schema 3 with the word", 3, relay_gear_record + "01000000"},
                                stored{"schema 3, the word read and ignored", 3, relay_gear_record + "07000000"}}) {
            SCOPED_TRACE(f.what);
            auto changed = body;
            // Changes the blinds class only. The relay behind it is of another class with its own
            // schema word, which stays 4.
            changed[at.schema] = f.schema;
            // The length of f.record may differ from the written one by the four bytes of the
            // word; the old size is always the written one.
            const auto file = with_record(changed, at.object, record.size(), hex(f.record));
            const network_list loaded = read_network_file(file, {}, doc_test::read_options());
            ASSERT_EQ(loaded.size(), 1u);
            const auto& kids = loaded[0]->get_children();
            ASSERT_EQ(kids.size(), 2u);
            const CDALIDevice& blinds = *kids[0];
            EXPECT_EQ(blinds.name, L"Jalousie");
            EXPECT_EQ(blinds.line_index, c.line_index);
            EXPECT_EQ(blinds.ident_high, c.ident_high);
            EXPECT_EQ(blinds.gtin, 4012345678918);
            const auto* s = dynamic_cast<const DALI2_Jalousie_DeviceSettings*>(blinds.settings.get());
            ASSERT_NE(s, nullptr);
            ASSERT_TRUE(s->has_bank(2));
            EXPECT_EQ(s->get_memory_bank(2)[6], optional_byte(25));
            EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
            expect_relay_behind(*kids[1], L"Relais");
        }
    }
}

// An earlier build's relay record (no word) on line 1 with a zero high word,
// no GTIN and one validity byte: behind the record stand a 1, zeros and a
// small validity set, as behind the word of a record written now. The
// device record, its settings and the relay after it still read whole.
TEST_F(GearFamilyFile, AnEarlierRelayRecordThatLooksLikeOneWithTheWordKeepsTheObjectsAfterIt)
{
    using archive_test::hex;
    auto network = doc_test::sim_network(L"Halle", 0);
    add_relay(network, 1, 0);
    CDALIDevice& first = *network->get_children()[0];
    // Set after add_relay, which gives each relay a GTIN.
    first.gtin = 0;
    // Cleared first, so that exactly bits 0 and 3 are set. Both lie in the first byte, which keeps
    // the stored set at one byte.
    first.validity.reset();
    first.validity.set(0);
    first.validity.set(3);
    first.device_types.reset();
    add_relay(network, 4, 0x01020304);
    network->get_children()[1]->name = L"Relais 2";
    const auto body = write_network_body({network});
    const class_record_at at = find_class(body, "DALI2_RM_DeviceSettings");
    const size_t record_size = hex(relay_gear_record + relay_version_word).size();
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "an earlier build's record with the word" : "an earlier build's record, without it");
        auto schema_3 = body;
        // Both relays are of one class, so this single schema byte puts both records under schema
        // 3.
        schema_3[at.schema] = 3;
        // Only the first relay loses its word. The second keeps it in both rounds, so the round
        // without the word mixes the two forms in one file, and the reader has to decide for each
        // record.
        const auto file = with_record(schema_3, at.object, record_size,
                                      hex(word ? relay_gear_record + relay_version_word : relay_gear_record));
        const network_list loaded = read_network_file(file, {}, doc_test::read_options());
        ASSERT_EQ(loaded.size(), 1u);
        const auto& kids = loaded[0]->get_children();
        ASSERT_EQ(kids.size(), 2u);
        const CDALIDevice& d = *kids[0];
        EXPECT_EQ(d.name, L"Relais");
        EXPECT_EQ(d.line_index, 1);
        EXPECT_EQ(d.ident_high, 0u);
        // The GTIN, the line index and the high word lie behind the record, where a shift by four
        // bytes would mix them up.
        EXPECT_EQ(d.gtin, 0);
        EXPECT_TRUE(d.validity.test(0));
        EXPECT_TRUE(d.validity.test(3));
        const auto* s = dynamic_cast<const DALI2_RM_DeviceSettings*>(d.settings.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->get_memory_bank(2)[6], optional_byte(25));
        EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
        expect_relay_behind(*kids[1], L"Relais 2");
    }
}

// Every occurrence of `from` in the body replaced by `to`.
std::vector<uint8_t> replace_all(std::vector<uint8_t> body, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    // The search needs a pattern that is not empty; an empty one would be found at each position
    // again and the loop would not end.
    for (auto at = std::search(body.begin(), body.end(), from.begin(), from.end()); at != body.end();
         at = std::search(at, body.end(), from.begin(), from.end())) {
        // Kept as a number, because erase and insert make the iterators into the body invalid.
        const auto offset = at - body.begin();
        body.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
        body.insert(body.begin() + offset, to.begin(), to.end());
        // Goes on behind the inserted bytes, so what was put in is not searched again. With 113
        // bytes replaced by 109, a hit at 200 continues at 309.
        at = body.begin() + offset + static_cast<std::ptrdiff_t>(to.size());
    }
    return body;
}

// Gear devices whose record ends with a word of their own, in the layouts
// where the rest of a device record reads both behind the word and without
// it: line 0, a high word of 0 to 2, no GTIN, no device types and a small
// validity set. Such a device first and last in the network's list, a relay
// module between them. The file the program saves opens with every field,
// and so do the files of earlier builds: the record without the word under
// schema 3, and the blinds record with it under schema 3.
TEST_F(GearFamilyFile, ASavedFileWithGearRecordsThatEndInAWordOpensWhole)
{
    using archive_test::hex;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dnc_gear_words_" + std::to_string(::getpid()));
    // A failed ASSERT leaves the test before its last line, so a folder left behind under the same
    // process id is cleared first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    struct gear_class {
        const char* name;
        int type;
        bool blinds;
    };
    struct validity_case {
        const char* what;
        std::vector<size_t> bits;
    };
    // The highest bit decides how many bytes the set takes: bit 3 needs one, bit 9 two and bit 21
    // three. This varies the bytes that follow the word.
    const std::vector<validity_case> validities{{"no validity bit", {}},
                                                {"bit 3", {3}},
                                                {"bit 9 (a second byte)", {9}},
                                                {"bits 0 and 9", {0, 9}},
                                                {"bits 15 and 21", {15, 21}}};
    // Two classes, three high words and five validity sets make 30 networks. The blinds ones are
    // stored in three forms and the relay ones in two, which gives 75 files.
    for (const gear_class g : {gear_class{"DALI2_Jalousie_DeviceSettings", 459, true},
                               gear_class{"DALI2_RM_DeviceSettings", 443, false}}) {
        SCOPED_TRACE(g.name);
        for (const uint32_t high : {0u, 1u, 2u}) {
            for (const validity_case& v : validities) {
                SCOPED_TRACE(std::to_string(high) + ", " + v.what);
                auto network = doc_test::sim_network(L"Halle", 0);
                // Both gears under test are made alike except for name and address, so the same
                // expectations hold for the first and the last one.
                const auto add_gear = [&](const wchar_t* name, uint8_t address) {
                    auto d = std::make_shared<CDALIDevice>(g.type, address, 0, 0, network);
                    d->name = name;
                    d->line_index = 0;
                    d->ident_high = high;
                    d->gtin = 0;
                    // Reset first, so that only the bits of this case are set and can be compared
                    // one by one after the read.
                    d->validity.reset();
                    for (size_t bit : v.bits) d->validity.set(bit);
                    d->device_types.reset();
                    // Held by the base class, because the banks are filled the same way for both
                    // gear classes.
                    std::shared_ptr<BaseDALI2Gear_DeviceSettings> s;
                    if (g.blinds) s = std::make_shared<DALI2_Jalousie_DeviceSettings>();
                    else s = std::make_shared<DALI2_RM_DeviceSettings>();
                    s->get_memory_bank(2).cells[6] = optional_byte(25);
                    s->get_memory_bank(2).cells[7] = optional_byte(0x04);
                    d->settings = s;
                    network->add_child(d);
                };
                add_gear(L"Erste", 3);
                // A relay in the middle with a high word and a GTIN shows a misread first record,
                // and the gear behind it shows whether the reading went on in step.
                add_relay(network, 4, 0x01020304);
                add_gear(L"Letzte", 5);
                const network_list networks{network};

                const std::vector<uint8_t> body = write_network_body(networks);
                const class_record_at at = find_class(body, g.name);
                EXPECT_EQ(archive_test::to_hex(std::vector<uint8_t>(body.begin() + at.schema, body.begin() + at.schema + 2)),
                          archive_test::to_hex(hex("04 00")));
                const std::vector<uint8_t> with_word = hex(relay_gear_record + "01000000"), without_word = hex(relay_gear_record);
                struct stored_file {
                    const char* what;
                    std::vector<uint8_t> bytes;
                };
                // Empty bytes mark the file that the program saves from the networks itself; the
                // others are laid out below from the changed body.
                std::vector<stored_file> files{{"saved now", {}}};
                {
                    // Earlier builds wrote both classes with schema 3.
                    std::vector<uint8_t> earlier = body;
                    earlier[at.schema] = 3;
                    // For the relay this is the same byte as the line before; for the blinds gear
                    // it also puts the relay between them under schema 3.
                    earlier[find_class(body, "DALI2_RM_DeviceSettings").schema] = 3;
                    if (!g.blinds) {
                        // The relay's own record is the same: every relay loses its word.
                        earlier = replace_all(earlier, with_word, without_word);
                    } else {
                        // The relay's record comes second, the blinds records first and
                        // third; builds of that time wrote the relay's word already.
                        std::vector<size_t> places;
                        // Collects where the records with a word start. The search goes on one
                        // byte behind each hit, which is enough since only the positions are
                        // needed.
                        for (auto it = std::search(earlier.begin(), earlier.end(), with_word.begin(), with_word.end());
                             it != earlier.end(); it = std::search(it + 1, earlier.end(), with_word.begin(), with_word.end()))
                            places.push_back(static_cast<size_t>(it - earlier.begin()));
                        // Blinds, relay, blinds. The three records have the same bytes, so their
                        // order in the file is the only way to tell them apart here.
                        ASSERT_EQ(places.size(), 3u);
                        // Packed before the words are taken out below, so this file still holds
                        // all three.
                        files.push_back({"an earlier build: schema 3 with the word", stored_network_file(earlier, 1)});
                        // From back to front: taking four bytes out at places[0] first would make
                        // places[2] wrong by four. places[1] is the relay and keeps its word.
                        for (size_t p : {places[2], places[0]})
                            earlier.erase(earlier.begin() + static_cast<std::ptrdiff_t>(p + without_word.size()),
                                          earlier.begin() + static_cast<std::ptrdiff_t>(p + with_word.size()));
                    }
                    files.push_back({"an earlier build: schema 3 without the word", stored_network_file(earlier, 1)});
                }
                for (stored_file& f : files) {
                    SCOPED_TRACE(f.what);
                    const std::filesystem::path path = folder / "Halle.dnc";
                    // The first file goes the whole way of a save, from networks to disk; the
                    // other two are written as they were laid out.
                    if (f.bytes.empty()) save_network_file(path, networks);
                    else save_network_file(path, f.bytes);
                    network_list opened;
                    try {
                        // An empty target, so the opened networks are new objects and nothing of
                        // the saved ones can show through.
                        opened = open_network_file(path, {}, doc_test::read_options());
                    } catch (const network_file_error& e) {
                        // Notes the refusal and goes on, so one refused form does not hide the
                        // results of the others.
                        ADD_FAILURE() << "refused: " << e.what();
                        continue;
                    }
                    ASSERT_EQ(opened.size(), 1u);
                    const auto& kids = opened[0]->get_children();
                    ASSERT_EQ(kids.size(), 3u);
                    // The gears under test are the first and the third child; the relay at index 1
                    // is checked on its own below.
                    for (size_t k : {size_t{0}, size_t{2}}) {
                        const CDALIDevice& d = *kids[k];
                        EXPECT_EQ(d.name, k == 0 ? L"Erste" : L"Letzte");
                        EXPECT_EQ(d.line_index, 0);
                        EXPECT_EQ(d.ident_high, high);
                        EXPECT_EQ(d.gtin, 0);
                        // The bits written (the reader adds those it derives, above bit 15).
                        for (size_t bit = 0; bit < 16; ++bit)
                            EXPECT_EQ(d.validity.test(bit), std::count(v.bits.begin(), v.bits.end(), bit) == 1) << "bit " << bit;
                        // Covers the bits above 15 as well, such as bit 21, which the loop before
                        // does not reach.
                        for (size_t bit : v.bits) EXPECT_TRUE(d.validity.test(bit)) << "bit " << bit;
                        EXPECT_TRUE(d.device_types.none());
                        const auto* s = dynamic_cast<const BaseDALI2Gear_DeviceSettings*>(d.settings.get());
                        ASSERT_NE(s, nullptr);
                        // The class name is compared as text, because the expected class changes
                        // with the case and the cast above accepts either.
                        EXPECT_EQ(s->GetRuntimeClass()->m_lpszClassName, std::string(g.name));
                        ASSERT_TRUE(s->has_bank(2));
                        EXPECT_EQ(s->get_memory_bank(2)[6], optional_byte(25));
                        EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
                    }
                    expect_relay_behind(*kids[1], L"Relais");
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
}

// A controller network that keeps its devices on a bus of its own, as the
// PLC controller does: its record holds the bus's devices, and the
// network's own device list follows it, empty, so the last device record
// of the bus is followed by a 0 word.
class test_controller : public CDALINetwork {
public:
    // The kind is what the make_network hook goes by when the file is read, so the reader builds
    // this class again.
    int get_node_kind() const override { return node_kind::plc_network; }
    // Loading has to mirror storing: first the base part, then the count, then that many devices.
    // A device that reads too many or too few bytes shifts the next one and all that follows the
    // controller's record.
    void Serialize(platform::CArchive& ar) override
    {
        CDALINetwork::Serialize(ar);
        if (ar.IsStoring()) {
            ar.write_u32(static_cast<uint32_t>(bus_devices.size()));
            for (const device_ptr& d : bus_devices) d->Serialize(ar);
            return;
        }
        const uint32_t count = ar.read_u32();
        // Reading replaces the devices and does not add to those already there.
        bus_devices.clear();
        for (uint32_t i = 0; i < count; ++i) {
            // The type 0 and the missing address only fill the constructor; Serialize then reads
            // the device's fields over them. shared_from_this needs a controller that is held by a
            // shared_ptr, which is why the hook and the test use make_shared.
            auto d = std::make_shared<CDALIDevice>(0, no_short_address, 0, 0, shared_from_this());
            d->Serialize(ar);
            bus_devices.push_back(d);
        }
    }
    // Kept apart from the network's own children, which stay empty for this class.
    std::vector<device_ptr> bus_devices;
};

// A relay module or a blinds gear added offline (line 0, a high word of 0
// to 2, no GTIN, no device types, few validity bits) as the last device of
// a controller's bus: the saved file opens with every field of the gear,
// the controller's empty device list and its group table; so does the file
// with the gear records under schema 3 and their word 1, and an earlier
// build's file under schema 3 without the word.
TEST_F(GearFamilyFile, AGearWithAVersionWordLastBeforeAZeroWordComesBackFromASavedFile)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dnc_gear_last_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Makes the reader build a test_controller for this kind. The empty pointer for other kinds
    // says that the hook has no network of its own for them.
    gateway_file_hooks().make_network = [](int kind) -> std::shared_ptr<CDALINetwork> {
        if (kind != node_kind::plc_network) return nullptr;
        return std::make_shared<test_controller>();
    };
    struct last_case {
        const char* what;
        int type;
        // A factory and not a shared object: each round fills settings of its own, so no cells
        // pass from one case to the next.
        std::function<std::shared_ptr<BaseDALI2Gear_DeviceSettings>()> make;
        std::function<bool(const BaseDeviceSettings*)> same_class;
    };
    const std::vector<last_case> lasts{
        {"blinds", 459, [] { return std::make_shared<DALI2_Jalousie_DeviceSettings>(); },
         [](const BaseDeviceSettings* s) { return dynamic_cast<const DALI2_Jalousie_DeviceSettings*>(s) != nullptr; }},
        {"relay", 443, [] { return std::make_shared<DALI2_RM_DeviceSettings>(); },
         [](const BaseDeviceSettings* s) { return dynamic_cast<const DALI2_RM_DeviceSettings*>(s) != nullptr; }},
    };
    struct validity_case {
        const char* what;
        std::vector<size_t> bits;
    };
    // Bits 8 and 9 alone leave the first byte of the set at 0, so the bytes behind the record look
    // different from those of bit 3.
    const std::vector<validity_case> validities{
        {"no validity bit", {}}, {"bit 8", {8}}, {"bit 9", {9}}, {"bits 0 and 9", {0, 9}}, {"bit 3", {3}}};
    // Two classes, three high words, five validity sets and three stored forms give 90 files.
    for (const last_case& last : lasts) {
        for (const uint32_t high : {0u, 1u, 2u}) {
            for (const validity_case& v : validities) {
                SCOPED_TRACE(std::string(last.what) + ", " + std::to_string(high) + ", " + v.what);
                auto controller = std::make_shared<test_controller>();
                controller->name = L"Steuerung";
                // The group name is read back at the end, as a sign that the controller's other
                // data are still in step after its devices.
                controller->set_group_name(3, L"Fenster");
                const auto add = [&](int type, uint8_t address, const wchar_t* name, uint32_t ident_high,
                                     std::shared_ptr<BaseDALI2Gear_DeviceSettings> s) {
                    auto d = std::make_shared<CDALIDevice>(type, address, 0, 0, controller);
                    d->name = name;
                    d->line_index = 0;
                    d->ident_high = ident_high;
                    s->get_memory_bank(2).cells[6] = optional_byte(25);
                    s->get_memory_bank(2).cells[7] = optional_byte(0x04);
                    d->settings = s;
                    controller->bus_devices.push_back(d);
                    // Returned so that the caller can change the last gear alone; the relay before
                    // it keeps what a new device has.
                    return d;
                };
                // A relay comes first in both cases. When the last gear is a relay too, the class
                // name therefore stands at this first one.
                add(443, 2, L"Relais", 0x01020304, std::make_shared<DALI2_RM_DeviceSettings>());
                const device_ptr gear = add(last.type, 3, L"Zuletzt", high, last.make());
                gear->gtin = 0;
                gear->validity.reset();
                for (size_t bit : v.bits) gear->validity.set(bit);
                gear->device_types.reset();

                // Saved now; the same with both classes' records under schema 3,
                // the record laid out with its word 1; an earlier build's file,
                // schema 3 without the last gear's word (and without the relay's
                // where the last gear is a relay too).
                using archive_test::hex;
                const std::vector<uint8_t> body = write_network_body({controller});
                std::vector<uint8_t> schema_3 = body;
                schema_3[find_class(body, "DALI2_RM_DeviceSettings").schema] = 3;
                // For a relay this sets the same byte as the line before; for the blinds gear it
                // is the second class's own schema word.
                schema_3[find_class(body, last.type == 459 ? "DALI2_Jalousie_DeviceSettings" : "DALI2_RM_DeviceSettings").schema] = 3;
                const std::vector<uint8_t> with_word = hex(relay_gear_record + relay_version_word),
                                           without_word = hex(relay_gear_record);
                std::vector<uint8_t> no_word = schema_3;
                if (last.type == 443) {
                    // Both records are of the relay class here, and both lose their word.
                    no_word = replace_all(schema_3, with_word, without_word);
                } else {
                    // The two records have the same bytes, so the last hit is the blinds gear's;
                    // the relay before it keeps its word.
                    const auto at = std::find_end(no_word.begin(), no_word.end(), with_word.begin(), with_word.end());
                    ASSERT_NE(at, no_word.end());
                    // Takes out the four bytes behind the 109 of the record, which are the word
                    // alone.
                    no_word.erase(at + static_cast<std::ptrdiff_t>(without_word.size()),
                                  at + static_cast<std::ptrdiff_t>(with_word.size()));
                }
                const std::pair<const char*, std::vector<uint8_t>> files[] = {
                    {"saved now", {}},
                    {"schema 3 with the word", stored_network_file(schema_3, 1)},
                    {"an earlier build: schema 3 without the word", stored_network_file(no_word, 1)}};
                for (const auto& [what, bytes] : files) {
                    SCOPED_TRACE(what);
                    const std::filesystem::path path = folder / "Steuerung.dnc";
                    if (bytes.empty()) save_network_file(path, {controller});
                    else save_network_file(path, bytes);
                    network_list opened;
                    try {
                        opened = open_network_file(path, {}, doc_test::read_options());
                    } catch (const network_file_error& e) {
                        ADD_FAILURE() << "refused: " << e.what();
                        continue;
                    }
                    ASSERT_EQ(opened.size(), 1u);
                    const auto* back = dynamic_cast<const test_controller*>(opened[0].get());
                    ASSERT_NE(back, nullptr);
                    // The bus devices must not turn up among the children. A reader that took the
                    // 0 of the empty list for the gear's word would be four bytes off from here
                    // on.
                    EXPECT_TRUE(back->get_children().empty());
                    std::wstring group;
                    back->get_group_name(3, group, 0);
                    EXPECT_EQ(group, L"Fenster");
                    ASSERT_EQ(back->bus_devices.size(), 2u);
                    EXPECT_EQ(back->bus_devices[0]->name, L"Relais");
                    const CDALIDevice& d = *back->bus_devices[1];
                    EXPECT_EQ(d.name, L"Zuletzt");
                    EXPECT_EQ(d.short_address, 3);
                    EXPECT_EQ(d.line_index, 0);
                    EXPECT_EQ(d.ident_high, high);
                    EXPECT_EQ(d.gtin, 0);
                    // All bits used in these cases lie below 16, so this loop covers each of them
                    // and also finds bits that were not written.
                    for (size_t bit = 0; bit < 16; ++bit)
                        EXPECT_EQ(d.validity.test(bit), std::count(v.bits.begin(), v.bits.end(), bit) == 1) << "bit " << bit;
                    EXPECT_TRUE(d.device_types.none());
                    // Has to come before the next cast is used: a match with either class also
                    // means that the settings are there and derive from the gear base.
                    ASSERT_TRUE(last.same_class(d.settings.get()));
                    const auto* s = dynamic_cast<const BaseDALI2Gear_DeviceSettings*>(d.settings.get());
                    ASSERT_TRUE(s->has_bank(2));
                    EXPECT_EQ(s->get_memory_bank(2)[6], optional_byte(25));
                    EXPECT_EQ(s->get_memory_bank(2)[7], optional_byte(0x04));
                }
            }
        }
    }
    // The hooks outlive this test, so they are emptied for the tests that run after it.
    gateway_file_hooks() = {};
    std::filesystem::remove_all(folder);
}

TEST_F(GearFamilyFile, TheZeroToTenVoltClassHasSchema1AndEarlierFilesWithSchema3StillRead)
{
    auto network = doc_test::sim_network(L"Halle", 0);
    auto d = std::make_shared<CDALIDevice>(439, 4, 0, 0, network);
    auto s = std::make_shared<DALI2_0_10V_DeviceSettings>();
    // One parameter with a value of its own shows that the object was read and not just created.
    s->set_parameter(7, 200);
    d->settings = s;
    network->add_child(d);
    auto body = write_network_body({network});
    const class_record_at at = find_class(body, "DALI2_0_10V_DeviceSettings");
    // The schema word stands low byte first, so schema 1 is a 1 followed by a 0.
    EXPECT_EQ(body[at.schema], 1);
    EXPECT_EQ(body[at.schema + 1], 0);
    for (const uint8_t schema : {1, 3}) {
        SCOPED_TRACE(static_cast<int>(schema));
        // Written into the same body each round; the first round leaves the 1 as it was, the
        // second puts a 3 over it.
        body[at.schema] = schema;
        // The fixture works on a copy, so the digest is not appended to the body itself.
        const network_list loaded = read_network_file(fixture{body}.trailer().bytes, {}, doc_test::read_options());
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_EQ(loaded[0]->get_children().size(), 1u);
        const auto* back = dynamic_cast<const DALI2_0_10V_DeviceSettings*>(loaded[0]->get_children()[0]->settings.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->get_parameter(7), 200);
    }
}

}  // namespace

namespace {

// A gear's converter (DT5) and colour (DT8) parts in a saved file: their
// cells come back; a part whose image holds no cell comes back marked for
// reading; neither part's class name is written (the gear's map keys them
// by device type).
TEST_F(GearFamilyFile, ConverterAndColourPartsComeBackFromASavedFile)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dnc_dt_parts_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto network = doc_test::sim_network(L"Halle", 0);
    const auto add_gear = [&](const wchar_t* name, uint8_t address, bool filled) {
        auto d = std::make_shared<CDALIDevice>(443, address, 0, 0, network);
        d->name = name;
        auto s = std::make_shared<DALI2_RM_DeviceSettings>();
        auto dt5 = std::make_shared<DT5_DeviceSettings>();
        auto dt8 = std::make_shared<DALIDT8_DeviceSettings>();
        // The second gear gets both parts without a cell, which is the case that has to come back
        // marked for reading.
        if (filled) {
            dt5->set_dimming_curve(1);
            dt5->set_converter_status(0x01);
            dt5->set_physical_minimum(40);
            dt8->set_colour_type_features(0x62);
            // The value is in mirek: 1,000,000 / 3000 = 333.3, stored as 333.
            dt8->set_scene_tc(3, 333);  // 3000 K
        }
        // The key is the device type, and the lookup below finds the part by the same number after
        // the read.
        s->extensions[5] = dt5;
        s->extensions[8] = dt8;
        d->settings = s;
        network->add_child(d);
    };
    add_gear(L"Gelesen", 3, true);
    add_gear(L"Leer", 4, false);
    const network_list networks{network};
    const std::vector<uint8_t> body = write_network_body(networks);
    for (const std::string name : {"DT5_DeviceSettings", "DALIDT8_DeviceSettings"})
        EXPECT_EQ(std::search(body.begin(), body.end(), name.begin(), name.end()), body.end()) << name;

    const std::filesystem::path path = folder / "Halle.dnc";
    save_network_file(path, networks);
    const network_list opened = open_network_file(path, {}, doc_test::read_options());
    ASSERT_EQ(opened.size(), 1u);
    const auto& kids = opened[0]->get_children();
    ASSERT_EQ(kids.size(), 2u);
    // Gives the part of gear k or null. The pointer belongs to the opened network and is good only
    // as long as that lives. The iterator made without settings is never followed, because s is
    // tested first.
    const auto part = [&](size_t k, uint8_t type) {
        const auto* s = dynamic_cast<const BaseDALI2Gear_DeviceSettings*>(kids[k]->settings.get());
        EXPECT_NE(s, nullptr);
        const auto it = s ? s->extensions.find(type) : decltype(s->extensions)::const_iterator{};
        return s && it != s->extensions.end() ? it->second.get() : nullptr;
    };
    const auto* dt5 = dynamic_cast<const DT5_DeviceSettings*>(part(0, 5));
    const auto* dt8 = dynamic_cast<const DALIDT8_DeviceSettings*>(part(0, 8));
    // Either part missing or of another class ends the test here, before the pointers are used.
    ASSERT_TRUE(dt5 && dt8);
    EXPECT_EQ(dt5->get_cell(DT5_DeviceSettings::dimming_curve), optional_byte(1));
    EXPECT_EQ(dt5->get_cell(DT5_DeviceSettings::converter_status), optional_byte(1));
    EXPECT_EQ(dt5->get_cell(DT5_DeviceSettings::physical_minimum), optional_byte(40));
    // Nothing was set for the features, so they have to come back as not known and not as a value
    // of 0.
    EXPECT_FALSE(dt5->has_converter_features());
    EXPECT_FALSE(dt5->read_required);
    EXPECT_EQ(dt8->get_colour_type_features(), 0x62);
    // The test sets no colour type itself; the 0x20 comes with set_scene_tc, so type and word of
    // scene 3 both have to survive the file.
    EXPECT_EQ(dt8->get_scene_colour_type(3), 0x20);
    EXPECT_EQ(dt8->get_scene_colour_word(3), 333);
    EXPECT_FALSE(dt8->is_read_required());

    const auto* empty5 = dynamic_cast<const DT5_DeviceSettings*>(part(1, 5));
    const auto* empty8 = dynamic_cast<const DALIDT8_DeviceSettings*>(part(1, 8));
    ASSERT_TRUE(empty5 && empty8);
    EXPECT_FALSE(empty5->has_any_value());
    // The file keeps that the part exists but no values for it, so the mark tells the program that
    // it still has to be read from the gear.
    EXPECT_TRUE(empty5->read_required);
    EXPECT_TRUE(empty8->read_required);
    std::filesystem::remove_all(folder);
}

}  // namespace
