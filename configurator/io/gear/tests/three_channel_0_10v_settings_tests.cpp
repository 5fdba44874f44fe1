// The three-channel 0-10 V converter's settings on their own: the channel
// count by article suffix, the factory configuration of each variant, the
// XML export and import, the CSV records and the network-file record.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>
#include <set>
#include <sstream>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "platform/archive/archive.h"

namespace {

using settings_t = _3x0_10v_DALI_DeviceSettings;

// Checks the converter's settings object by itself, with no bus involved. Its state is a map of
// parameter tables by channel, the operating mode and validity bits for both, and each test takes
// that state through one outside form: factory defaults, XML, CSV records or the archive. The XML
// and archive tests compare whole texts or byte buffers as well as cells, so a change of layout
// shows up even where the values survive. The helpers turn tables and documents into values that
// can be compared, and the feature set below feeds the hook that the defaults depend on.
std::set<int>& offered_features()
{
    static std::set<int> f;
    return f;
}

// Answers the feature query from a given set for as long as the object lives. The destructor
// clears the hook and does not restore an earlier one, so two scopes must not overlap.
struct feature_scope {
    explicit feature_scope(std::set<int> features)
    {
        offered_features() = std::move(features);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return offered_features().count(f) > 0; };
    }
    ~feature_scope() { adapter_services().device_supports_feature = nullptr; }
};

// Lists all 12 cells with -1 for an absent one, so that a cell never read differs from a cell
// holding 0.
std::vector<int> cells_of(const KorrelParameterTable& t)
{
    std::vector<int> out;
    for (size_t i = 0; i < 12; ++i) out.push_back(t[i].has_value() ? t[i].value() : -1);
    return out;
}

// The raw format puts no white space between elements, so the result can be searched for whole
// tags and compared as text.
std::string xml_of(const settings_t& s)
{
    pugi::xml_document doc;
    s.export_xml(doc.append_child("device-settings"));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

// Gives false both for text that is no well-formed XML and for a document that the settings
// refuse.
bool import_into(settings_t& s, const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) return false;
    return s.import_xml(doc.child("device-settings"));
}

}  // namespace

TEST(ThreeChannelSettings, ChannelCountComesFromTheFirstSuffixFound)
{
    const struct {
        const char* suffix;
        int channels;
    } cases[] = {{"", 1},          {"-HS", 1},         {"X-1-HS", 1},     {"ABC-2-HS", 2},
                 {"ABC-3-HS", 3},  {"-3-HS-2-HS", 2},  {"-2-HS-1-HS", 1}, {"-4-HS", 1}};
    // In the two cases with two suffixes the lower count wins although it stands later in the
    // text: -3-HS-2-HS gives 2 and -2-HS-1-HS gives 1. Without a known suffix, as with -4-HS, the
    // device counts as having one channel.
    for (const auto& c : cases) {
        CDALIDevice d;
        d.article_suffix = c.suffix;
        EXPECT_EQ(settings_t::get_channel_count(d), c.channels) << c.suffix;
        // The free function and the class method have to agree on each suffix.
        EXPECT_EQ(get_3x0_10v_channel_count(d), c.channels) << c.suffix;
    }
}

TEST(ThreeChannelSettings, DefaultConfigurationByVariant)
{
    // The single channel starts with a broadcast, 0xFF, as its first destination. With several
    // channels each one gets its own group instead, 0x81 + 2 * channel: G0, G1 and G2.
    const std::vector<int> s7 = {0xFF, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1};
    // Feature 84 adds cell 7. In the two-channel case, having feature 85 as well adds cells 8 to
    // 10 and the operating mode.
    const std::vector<int> s8 = {0xFF, 0, 0, 0, 1, 0, 0x81, 0x56, -1, -1, -1, -1};
    const struct {
        const char* suffix;
        std::set<int> features;
        std::vector<std::vector<int>> tables;
        // Whether the call is expected to set the mode and mark it as known.
        bool mode_set;
    } cases[] = {
        {"", {}, {s7}, false},
        {"-1-HS", {84}, {s8}, false},
        {"-2-HS", {84, 85},
         {{0x81, 0, 0, 0, 1, 0, 0x81, 0x56, 0x00, 0x58, 0x1B, -1}, {0x83, 0, 0, 0, 1, 0, 0x81, 0x56, 0x00, 0x58, 0x1B, -1}},
         true},
        {"-2-HS", {84}, {{0x81, 0, 0, 0, 1, 0, 0x81, 0x56, -1, -1, -1, -1}, {0x83, 0, 0, 0, 1, 0, 0x81, 0x56, -1, -1, -1, -1}}, false},
        {"-3-HS",
         {},
         {{0x81, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1},
          {0x83, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1},
          {0x85, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1}},
         false},
    };
    for (const auto& c : cases) {
        feature_scope features(c.features);
        CDALIDevice d;
        d.article_suffix = c.suffix;
        auto s = std::make_shared<settings_t>();
        // A start value that differs from the default mode 1, so the checks can tell a mode that
        // was set from one left alone.
        s->operating_mode = 33;
        d.settings = s;
        settings_t::apply_default_configuration(d);
        ASSERT_EQ(s->channels.size(), c.tables.size()) << c.suffix;
        for (size_t k = 0; k < c.tables.size(); ++k) {
            EXPECT_EQ(cells_of(s->channels.at(static_cast<int32_t>(k))), c.tables[k]) << c.suffix << " channel " << k;
            EXPECT_TRUE(s->validity.test(k));
        }
        EXPECT_EQ(s->validity.test(settings_t::mode_bit), c.mode_set) << c.suffix;
        EXPECT_EQ(s->operating_mode, c.mode_set ? 1 : 33) << "without modes the mode is left as it was";
    }

    // Without feature 84 cell 7 keeps what it held.
    feature_scope features({});
    CDALIDevice d;
    auto s = std::make_shared<settings_t>();
    // Put in before the defaults are applied, to show that the cell is neither overwritten nor
    // cleared.
    s->get_channel_table(0)[7] = 0x33;
    d.settings = s;
    settings_t::apply_default_configuration(d);
    EXPECT_EQ(s->channels.at(0)[7], optional_byte(0x33));

    // Settings of another class are left alone.
    CDALIDevice other;
    // This device has no settings at all. The call has to return without creating any.
    settings_t::apply_default_configuration(other);
    EXPECT_FALSE(other.settings);
}

TEST(ThreeChannelSettings, XmlKeepsTheCellsAndTheMode)
{
    settings_t s;
    s.operating_mode = 17;
    s.validity.set(settings_t::mode_bit);
    KorrelParameterTable& c0 = s.get_channel_table(0);
    // Cells 0 to 3 are the destinations and cells 4 to 6 the function, its data and the command
    // flags. A short address is stored as address * 2 + 1, so 0x0B is A5. A group is 0x81 + 2 *
    // group, so 0x81 is G0. 0xFF is the broadcast and 0x00 means no destination.
    const uint8_t c0_bytes[] = {0x81, 0x0B, 0xFF, 0x00, 4, 1, 0x83, 0x56};
    for (size_t i = 0; i < std::size(c0_bytes); ++i) c0[i] = c0_bytes[i];
    KorrelParameterTable& c1 = s.get_channel_table(1);
    // The upper ends of both ranges: 0x9F is 0x81 + 2 * 15, hence G15, and 0x7F is 63 * 2 + 1,
    // hence A63. This table also fills cells 8 to 10, which the first one leaves absent.
    const uint8_t c1_bytes[] = {0x9F, 0x7F, 0x00, 0x00, 2, 0, 0x01, 0x91, 0x0A, 0x64, 0x19};
    for (size_t i = 0; i < std::size(c1_bytes); ++i) c1[i] = c1_bytes[i];
    c1[5].reset();  // never read
    s.get_channel_table(2);  // an empty table has nothing to say
    s.validity.set(0);
    s.validity.set(1);

    const std::string xml = xml_of(s);
    EXPECT_NE(xml.find("<oper-mode>17</oper-mode>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<destination index=\"0\">G0</destination>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<destination index=\"1\">A5</destination>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<destination index=\"2\">B</destination>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<destination index=\"0\">G15</destination>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<destination index=\"1\">A63</destination>"), std::string::npos) << xml;
    // Channel 2 has a table, but without a single known cell it is left out of the file.
    EXPECT_EQ(xml.find("channel number=\"2\""), std::string::npos) << xml;

    settings_t back;
    back.get_channel_table(2)[4] = 9;  // replaced by the file's map
    ASSERT_TRUE(import_into(back, xml));
    EXPECT_EQ(back.operating_mode, 17);
    EXPECT_TRUE(back.validity.test(settings_t::mode_bit));
    // The import replaces the whole map, so the table for channel 2 made beforehand is gone.
    ASSERT_EQ(back.channels.size(), 2u);
    EXPECT_EQ(cells_of(back.channels.at(0)), cells_of(c0));
    std::vector<int> c1_back = cells_of(c1);
    c1_back[5] = 0;  // written as 0 while absent
    EXPECT_EQ(cells_of(back.channels.at(1)), c1_back) << "cells 7-10 survive";
    EXPECT_EQ(back.channels.at(1).table_number, 1);
    // A second export gives the same text even though cell 5 was absent at first: it was written
    // as 0, came back as 0 and is written as 0 again.
    EXPECT_EQ(xml_of(back), xml);
}

TEST(ThreeChannelSettings, XmlImportCarriesValuesOnFromChannelToChannel)
{
    settings_t s;
    const std::string base = xml_of(s);
    // Keeps the opened root element and what stands before the mode. The import needs that part,
    // as the refused bare document at the end of this test shows, and the hand-written channels
    // are appended to it.
    const std::string head = base.substr(0, base.find("<oper-mode>"));
    // A file without cells, the second channel without its function and
    // destinations 2-4.
    const std::string file = head +
                             "<channels>"
                             "<channel number=\"0\"><destinations><destination index=\"0\">A3</destination>"
                             "<destination index=\"1\"></destination><destination index=\"2\">A64</destination>"
                             "<destination index=\"3\">G16</destination><destination index=\"7\">B</destination>"
                             "</destinations><function>3</function><function-data>1</function-data>"
                             "<command-flags>300</command-flags></channel>"
                             "<channel number=\"1\"><destinations><destination index=\"0\">G2</destination></destinations>"
                             "<function-data>0</function-data></channel>"
                             "<channel number=\"x\"><function>1</function></channel>"
                             "<channel number=\"5\"><function>1</function></channel>"
                             "<channel number=\"-1\"><function>2</function></channel>"
                             "<channel number=\"256\"><function>2</function></channel>"
                             "</channels></device-settings>";
    settings_t read;
    ASSERT_TRUE(import_into(read, file));
    // The numbers taken are 0, 1 and 5. The channel with the number x is dropped, and so are -1
    // and 256.
    ASSERT_EQ(read.channels.size(), 3u)
        << "every channel with a number is taken, 5 as well; -1 and 256 number no table (no channel 255 in the CSV)";
    // A3 becomes 3 * 2 + 1 = 7. The destination with index 7 lies outside the four places and is
    // ignored. Cells 7 to 11 stay absent because the file says nothing about them.
    EXPECT_EQ(cells_of(read.channels.at(0)), (std::vector<int>{7, 0, 0, 0, 3, 1, 0, -1, -1, -1, -1, -1}))
        << "A64 and G16 name no destination (never a broadcast); 300 is no byte";
    // G2 is 0x81 + 2 * 2 = 0x85. The function 3 comes from channel 0, while the function data is
    // the channel's own 0.
    EXPECT_EQ(cells_of(read.channels.at(1)), (std::vector<int>{0x85, 0, 0, 0, 3, 0, 0, -1, -1, -1, -1, -1}))
        << "a value the second channel lacks is the first channel's";
    // Only the function 1 is its own. The destination 0x85 is carried over from channel 1.
    EXPECT_EQ(cells_of(read.channels.at(5)), (std::vector<int>{0x85, 0, 0, 0, 1, 0, 0, -1, -1, -1, -1, -1}))
        << "channel 5 carries on from channel 1; the unnumbered channel gives nothing";
    EXPECT_NE(xml_of(read).find("<channel number=\"5\">"), std::string::npos) << "and it is written out again";
    EXPECT_EQ(read.operating_mode, 0) << "a file without the mode leaves it";

    // A file the root cannot read changes nothing.
    settings_t kept;
    // A value to lose: the refused import must not have emptied the map before it failed.
    kept.get_channel_table(0)[4] = 2;
    EXPECT_FALSE(import_into(kept, "<device-settings><channels/></device-settings>"));
    EXPECT_EQ(kept.channels.at(0)[4], optional_byte(2));
}

TEST(ThreeChannelSettings, XmlExportWritesFourDestinationsAndTheThreeValues)
{
    // Only destination 1 is known: group 0.
    settings_t s;
    KorrelParameterTable& t = s.get_channel_table(0);
    // The other cells stay absent. The export still has to write all four destinations, the
    // unknown ones empty, and 0 for each of the three unknown values.
    t[0] = 0x81;
    t.entry_count = 8;
    pugi::xml_document doc;
    s.export_xml(doc.append_child("device-settings"));
    const pugi::xml_node channel = doc.child("device-settings").child("channels").child("channel");
    EXPECT_STREQ(channel.attribute("number").value(), "0");
    std::vector<std::pair<std::string, std::string>> destinations;
    // Collects index and text in document order, so the comparison covers the order and the number
    // of the elements too.
    for (pugi::xml_node d : channel.child("destinations").children("destination"))
        destinations.emplace_back(d.attribute("index").value(), d.text().get());
    EXPECT_EQ(destinations, (std::vector<std::pair<std::string, std::string>>{{"0", "G0"}, {"1", ""}, {"2", ""}, {"3", ""}}));
    EXPECT_STREQ(channel.child("function").text().get(), "0");
    EXPECT_STREQ(channel.child("function-data").text().get(), "0");
    EXPECT_STREQ(channel.child("command-flags").text().get(), "0");
}

TEST(ThreeChannelSettings, OneCsvRecordPerChannel)
{
    settings_t s;
    s.get_channel_table(0);
    s.get_channel_table(1);
    s.get_channel_table(2);
    // Runs one past the three channels, so the last round checks the refusal, which has to leave
    // the pointer null.
    for (uint32_t kind = 0; kind < 4; ++kind) {
        CommonCSVData* out = nullptr;
        const bool made = s.make_csv_data(out, kind);
        // The caller owns the record. It is wrapped at once because a failing ASSERT below leaves
        // the function early.
        std::unique_ptr<CommonCSVData> owned(out);
        EXPECT_EQ(made, kind < 3) << kind;
        if (!made) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        auto* record = dynamic_cast<DALIControlsData*>(out);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->instance_number, kind);
        EXPECT_EQ(record->dali2, 0);
        EXPECT_EQ(record->instance_type, 0);
        for (int32_t f : {109, 110, 111}) EXPECT_TRUE(record->is_field_valid(f)) << f;
    }
}

TEST(ThreeChannelSettings, RecordVersionsAndCopies)
{
    // Version 1: per channel its number, a byte count and the bytes from cell 0; no mode.
    settings_t base;
    platform::CArchive v1;
    // The qualified call writes the root's part alone. The converter's own part is then laid down
    // by hand in the old form.
    base.BaseDeviceSettings::Serialize(v1);
    v1.write_u32(1);
    // One channel follows: its number 2, a count of 3 and then three bytes for cells 0 to 2. The
    // remaining cells have to come out absent, not 0.
    v1.write_u32(1);
    v1.write_u32(2);
    v1.write_u32(3);
    for (uint8_t b : {0x81, 0x00, 0x05}) v1.write_u8(b);
    platform::CArchive in(v1.buffer());
    settings_t read;
    // Set beforehand to show that a record without a mode resets it to 0. The XML import differs
    // here: a file without the mode leaves the old value.
    read.operating_mode = 17;
    read.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(cells_of(read.channels.at(2)), (std::vector<int>{0x81, 0, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(read.operating_mode, 0);

    // A newer record is refused and leaves the object.
    platform::CArchive v3;
    base.BaseDeviceSettings::Serialize(v3);
    v3.write_u32(3);
    platform::CArchive newer(v3.buffer());
    // The version is refused before the map is touched, so the channel read earlier is still
    // there.
    EXPECT_THROW(read.Serialize(newer), platform::CUserException);
    EXPECT_EQ(read.channels.count(2), 1u);

    // assign_channels copies the map and the mode, clone everything.
    settings_t target;
    target.assign_channels(read);
    EXPECT_TRUE(same_korrel_table(target.channels.at(2), read.channels.at(2)));
    EXPECT_EQ(target.operating_mode, 0);
    // Assigning an object to itself must not clear the map that it is about to copy.
    target.assign_channels(target);
    EXPECT_EQ(target.channels.size(), 1u);
    // A change in the source afterwards must not reach the target, so the tables are copied and
    // not shared.
    read.channels.at(2)[9] = 1;
    EXPECT_FALSE(same_korrel_table(target.channels.at(2), read.channels.at(2)));
}

namespace {

// Appends the value with its lowest byte first, as the archive stores it: 11 becomes 0B 00 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The record after the root's part: version 2, one channel (number 1 unless
// given) whose table is written in its own archive form: the cell image
// (version 1, the table id, 1 unless given, the presence bits of cells 0-6
// as a bit set of version 2 with one byte, the seven bytes), then the
// table's version 1 and its entry count, 11 unless given; then the operating
// mode 17.
std::vector<uint8_t> one_channel_record(uint32_t table_version, uint32_t channel = 1, uint32_t id = 1,
                                        uint32_t entries = 11)
{
    settings_t base;
    platform::CArchive root;
    // The root's part comes from the real code, so the hand-made bytes describe only the
    // converter's own part of the record.
    base.BaseDeviceSettings::Serialize(root);
    std::vector<uint8_t> bytes = root.buffer();
    put_u32(bytes, 2);
    put_u32(bytes, 1);
    put_u32(bytes, channel);
    put_u32(bytes, 1);
    put_u32(bytes, id);
    put_u32(bytes, 2);
    put_u32(bytes, 1);
    // Seven bits set, one for each of the cells 0 to 6. The number of set bits has to match the
    // bytes that follow, or the reader would take the rest of the record from the wrong place.
    bytes.push_back(0x7F);
    for (uint8_t b : {0x83, 0x00, 0x00, 0x00, 0x01, 0x00, 0x81}) bytes.push_back(b);
    put_u32(bytes, table_version);
    put_u32(bytes, entries);
    // The mode takes a single byte, unlike the 32-bit numbers before it.
    bytes.push_back(17);
    return bytes;
}

}  // namespace

TEST(ThreeChannelSettings, RecordHoldsEachTableInItsOwnArchiveForm)
{
    const std::vector<uint8_t> file = one_channel_record(1);
    platform::CArchive in(file);
    settings_t read;
    read.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    ASSERT_EQ(read.channels.size(), 1u);
    const KorrelParameterTable& t = read.channels.at(1);
    EXPECT_EQ(t.table_number, 1);
    // The count is taken as stored and not worked out from the cells, of which only seven are
    // present.
    EXPECT_EQ(t.entry_count, 11);
    EXPECT_EQ(cells_of(t), (std::vector<int>{0x83, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1}));
    EXPECT_EQ(read.operating_mode, 17);

    // Stored again it gives the same bytes.
    platform::CArchive out;
    read.Serialize(out);
    // Reading and storing must lose nothing, not even the entry count that the cells do not
    // explain.
    EXPECT_EQ(out.buffer(), file);

    // A table the typed accessor made is written under its channel's number.
    settings_t made;
    // The accessor gives a new table its channel's number, and the record has to carry that number
    // through.
    made.get_channel_table(2)[0] = 0x85;
    platform::CArchive stored;
    made.Serialize(stored);
    platform::CArchive back(stored.buffer());
    settings_t again;
    again.Serialize(back);
    EXPECT_EQ(again.channels.at(2).table_number, 2);
    EXPECT_EQ(again.channels.at(2)[0], optional_byte(0x85));

    // Records as the table's own form lays them out open with their own
    // table number and entry count and are stored again byte for byte. A
    // record of the builds before that form (image id 0, the channel
    // number, 1 or 2, in place of the entry count) opens as those builds
    // read it: the table numbered by its channel, its entry count unknown.
    struct record_case {
        uint32_t channel, id, entries;
        int table_number, entry_count;
        // False for the old form, which is saved in the table's own form and so gives different
        // bytes.
        bool same_bytes_again;
    };
    // The old form is recognised by image id 0 together with an entry field equal to a channel of
    // 1 or 2. So {1, 0, 7} is not old because 7 is not the channel, {2, 2, 2} because its id is
    // not 0, and {0, 0, 0} because channel 0 is not among them. {1, 0, 1} is old: it opens as
    // table 1 with count 0.
    for (const record_case& c : std::vector<record_case>{
             {1, 0, 7, 0, 7, true},
             {2, 0, 5, 0, 5, true},
             {2, 2, 2, 2, 2, true},
             {0, 0, 0, 0, 0, true},
             {1, 0, 1, 1, 0, false},
             {2, 0, 2, 2, 0, false},
         }) {
        // Adds the numbers of the case to a failure message, as the checks below are the same for
        // all cases.
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " id " << c.id << " entries " << c.entries);
        const std::vector<uint8_t> bytes = one_channel_record(1, c.channel, c.id, c.entries);
        platform::CArchive record_in(bytes);
        settings_t opened;
        opened.Serialize(record_in);
        EXPECT_EQ(record_in.remaining(), 0u);
        ASSERT_EQ(opened.channels.count(static_cast<int32_t>(c.channel)), 1u);
        const KorrelParameterTable& table = opened.channels.at(static_cast<int32_t>(c.channel));
        EXPECT_EQ(table.table_number, c.table_number);
        EXPECT_EQ(table.entry_count, c.entry_count);
        EXPECT_EQ(cells_of(table), (std::vector<int>{0x83, 0, 0, 0, 1, 0, 0x81, -1, -1, -1, -1, -1}));
        platform::CArchive record_out;
        opened.Serialize(record_out);
        // An old record of channel 2 is stored with id 2 and count 0. The id is no longer 0, so
        // the next opening takes it as the table's own form and does not convert it again.
        if (c.same_bytes_again) {
            EXPECT_EQ(record_out.buffer(), bytes);
        } else {
            // Saved in the table's own form: id and count of the table read.
            EXPECT_EQ(record_out.buffer(), one_channel_record(1, c.channel, c.channel, 0));
        }
    }

    // A table of a newer version is refused with "The network file is
    // created with newer version!" and leaves the object as it was.
    const std::vector<uint8_t> newer = one_channel_record(2);
    // The table's version stands behind its cell image, so the reader has already taken in the
    // channel number and the cells when it meets the version it must refuse.
    platform::CArchive newer_in(newer);
    try {
        read.Serialize(newer_in);
        // Reached only if nothing was thrown. Without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "a newer table version was read";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), 922u);
    }
    EXPECT_EQ(read.channels.at(1).entry_count, 11);
}
