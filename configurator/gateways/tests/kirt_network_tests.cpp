// The websocket display and cloud networks: their records, the feature
// records they read, and their lines.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/tests/gateway_file_test.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"

namespace {

// A bus-server interface whose feature records are given by the test.
class feature_interface : public Braxmoor {
public:
    // Keyed by feature number. A test may change an entry between two reads to alter what the next
    // read sees.
    std::map<int, std::vector<uint8_t>> features;
    // Returns the number of bytes copied, or 0 when the feature is absent or its record is larger
    // than the caller's buffer. The length is read as the buffer's capacity and left unchanged, so
    // the return value alone tells how much was written.
    int get_device_features(int feature, uint8_t* buffer, unsigned* length) override
    {
        const auto found = features.find(feature);
        if (found == features.end() || found->second.size() > *length) return 0;
        std::memcpy(buffer, found->second.data(), found->second.size());
        return static_cast<int>(found->second.size());
    }
};

class KirtNetwork : public gateway_file_test {};

std::vector<uint8_t> bytes_of(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

}  // namespace

TEST_F(KirtNetwork, TheDisplayReadsItsFeatureRecords)
{
    auto bus = std::make_shared<feature_interface>();
    bus->features[2] = {1};
    bus->features[6] = {3, 0, 0x12, 0x34, 0x56, 0x78, 1, 0};
    // The name ends at the first zero byte, so the trailing 'x' must not show up in it.
    bus->features[3] = bytes_of({'V', 'e', 'l', 'm', 'o', 'r', 0, 'x'});
    bus->features[4] = bytes_of({'a', '/', 'b', 0, 's', 'e', 'c', 'o', 'n', 'd', 0});
    // Numbers in this record are big-endian. Eight bytes of serial number come first, whose low
    // half 0x0001E240 is 123456, then eight bytes of GTIN (9) and four of article number
    // (0x0049658B). The zero-terminated suffix has no fixed length, so the fields after it move
    // with it.
    std::vector<uint8_t> ident = {0, 0, 0, 0, 0, 0x01, 0xE2, 0x40, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0x49, 0x65, 0x8B};
    for (char c : std::string("-B")) ident.push_back(uint8_t(c));
    ident.push_back(0);
    // Year and week take four bytes each, high byte first. The hardware version follows as text
    // that runs to the end of the record without a terminator.
    for (int v : {0, 0, 0, 26, 0, 0, 0, 12}) ident.push_back(uint8_t(v));
    for (char c : std::string("12b")) ident.push_back(uint8_t(c));
    bus->features[5] = ident;
    bus->features[7] = {1, 0, 1};
    auto network = std::make_shared<KIRT_Websocket_DALI_Network>(bus);
    EXPECT_EQ(network->name, L"DIDE-2 Radided 7\"");
    ASSERT_TRUE(network->read_display_data());
    EXPECT_EQ(network->name, L"Velmor");
    EXPECT_TRUE(network->node_flags & node_flag::name_fixed);
    EXPECT_EQ(network->first_text, "a/b");
    EXPECT_EQ(network->second_text, "second");
    EXPECT_EQ(network->ident_low, 123456u);
    EXPECT_EQ(network->gtin, 9);
    EXPECT_EQ(network->article_number, 0x49658B);
    EXPECT_EQ(network->article_suffix, "-B");
    // The year is kept as year + 48 in eight bits, which takes 2000 off a full year: 2024 + 48 =
    // 2072, and 2072 - 8 * 256 = 24. The two-digit 26 used here therefore becomes 74.
    EXPECT_EQ(network->prod_year, 26 + 48);
    EXPECT_EQ(network->prod_week, 12);
    EXPECT_EQ(network->pcb, 12);
    EXPECT_EQ(network->assembly, 1);
    EXPECT_EQ(network->oem_code, 0xFF01);
    EXPECT_TRUE(network->is_variant_display());  // the line record's byte 6 and the name
    network->line_record[6] = 0;
    EXPECT_FALSE(network->is_variant_display());  // the name alone

    // A display that never gets ready.
    bus->features[2] = {0};
    // The other feature records are still in place, so the zero in feature 2 is enough to make the
    // read fail.
    EXPECT_FALSE(network->read_display_data());

    // Hardware version texts.
    CDALIDevice d;
    // A version text without a letter sets pcb and must leave assembly alone; the 9 makes an
    // overwrite visible. An empty text must not reset pcb either.
    d.assembly = 9;
    decode_hardware_version(d, "7");
    EXPECT_EQ(d.pcb, 7);
    EXPECT_EQ(d.assembly, 9);
    decode_hardware_version(d, "");
    EXPECT_EQ(d.pcb, 7);
}

TEST_F(KirtNetwork, RecordsRoundTripAndHostileOnesAreRefused)
{
    auto network = std::make_shared<KIRT_Websocket_DALI_Network>();
    network->url = "ws://127.0.0.1:8080/dali";
    network->name_text = "Anzeige";
    network->first_text = "eins";
    network->second_text = "zwei";
    network->line_record = {2, 1, 0xDE, 0xAD, 0xBE, 0xEF, 0, 7};
    // Lines as a file would hold them, each with a device.
    {
        // The same line record as set above, so the later comparisons hold whichever of the two
        // was kept. The interface has no name, text or identification records; the read still
        // succeeds and leaves the texts set by hand, as the stored bytes below show.
        auto bus = std::make_shared<feature_interface>();
        bus->features[2] = {1};
        bus->features[6] = {2, 1, 0xDE, 0xAD, 0xBE, 0xEF, 0, 7};
        network->set_bus_interface(bus);
        ASSERT_TRUE(network->read_display_data());
    }
    const auto file_of = [](const std::shared_ptr<CDALINetwork>& n) { return write_network_file({n}); };

    // The cloud network of version 1: its lines come from the line record.
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    cloud->cloud_name = "gw-0815";
    // Byte 0 counts three lines, but get_lines() is still empty. The reloaded network must follow
    // the stored list and not this count.
    cloud->line_record = {3, 0, 0, 0, 0, 1, 0, 0};
    const auto cloud_file = file_of(cloud);
    auto loaded = read(cloud_file);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<KIRT_Tavrish_Cloud_DALI_Network*>(loaded[0].get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cloud_name, "gw-0815");
    EXPECT_EQ(back->get_lines().size(), 0u);  // version 2 stores its (no) lines
    EXPECT_EQ(back->line_record[5], 1);

    // The display network's record, after the base network's.
    platform::CArchive ar;
    // The base class part is written alone to learn its length. The full record starts with the
    // same part, so what lies beyond that length is the display network's own data.
    network->CDALINetwork::Serialize(ar);
    const size_t base = ar.buffer().size();
    platform::CArchive whole;
    network->Serialize(whole);
    std::vector<uint8_t> own(whole.buffer().begin() + static_cast<std::ptrdiff_t>(base), whole.buffer().end());
    std::vector<uint8_t> expected{0xB1, 0xA4, 0x23, 0x00, 3, 0, 0, 0};
    const auto text = [&](const std::string& s) {
        // A string in the MFC archive's Unicode form: the marker FF FE FF, a one-byte character
        // count, then UTF-16 with the low byte first. The zero high byte limits this helper to
        // ASCII, and the short count to fewer than 255 characters.
        expected.insert(expected.end(), {0xFF, 0xFE, 0xFF, uint8_t(s.size())});
        for (char c : s) expected.insert(expected.end(), {uint8_t(c), 0});
    };
    text("ws://127.0.0.1:8080/dali");
    text("Anzeige");
    text("eins");
    text("zwei");
    // Bytes 2 to 5 of the line record are stored as one 32-bit number, low byte first, so DE AD BE
    // EF turns into EF BE AD DE. The other bytes keep their order.
    expected.insert(expected.end(), {2, 1, 0xEF, 0xBE, 0xAD, 0xDE, 0, 7, 0});  // no lines yet
    EXPECT_EQ(own, expected);

    const auto display_file = file_of(network);
    loaded = read(display_file);
    ASSERT_EQ(loaded.size(), 1u);
    auto* display = dynamic_cast<KIRT_Websocket_DALI_Network*>(loaded[0].get());
    ASSERT_TRUE(display);
    EXPECT_EQ(display->url, "ws://127.0.0.1:8080/dali");
    EXPECT_EQ(display->second_text, "zwei");
    // Equality here shows that loading turns the four swapped bytes back.
    EXPECT_EQ(display->line_record, network->line_record);
    const auto* server = dynamic_cast<Braxmoor*>(display->bus_interface.get());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->url(), "ws://127.0.0.1:8080/dali");
    EXPECT_EQ(get_network_caption(*display), L"DIDE-2 Radided 7\" @ ws://127.0.0.1:8080/dali");

    // A wrong magic or a newer version.
    const auto body = write_network_body({network});
    const std::vector<uint8_t> magic{0xB1, 0xA4, 0x23, 0x00};
    // Finds where the display record starts inside the body. The version follows the four magic
    // bytes, so its low byte is at offset 4.
    const auto at = size_t(std::search(body.begin(), body.end(), magic.begin(), magic.end()) - body.begin());
    auto wrong = body;
    wrong[at] ^= 0x40;
    EXPECT_EQ(refusal(stored_network_file(wrong, 1)), 1172u);
    auto newer = body;
    // One above version 3, which is what the network writes. It is refused with a different code
    // from the wrong magic.
    newer[at + 4] = 4;
    EXPECT_EQ(refusal(stored_network_file(newer, 1)), 922u);
}

// The cloud network's record holds its cloud name, texts and lines, and
// nothing else: the relay's token stays with the interface and never
// reaches the file or its backups.
TEST_F(KirtNetwork, TheCloudRecordIsItsNameTextsAndLinesOnly)
{
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    cloud->cloud_name = "gw-0815";
    cloud->name_text = "Halle";
    cloud->line_record = {3, 0, 0x12, 0x34, 0x56, 0x78, 1, 2};
    platform::CArchive base;
    cloud->CDALINetwork::Serialize(base);
    platform::CArchive whole;
    cloud->Serialize(whole);
    const std::vector<uint8_t> own(whole.buffer().begin() + static_cast<std::ptrdiff_t>(base.buffer().size()),
                                   whole.buffer().end());
    std::vector<uint8_t> expected{0xEA, 0x82, 0xC0, 0x0D, 2, 0, 0, 0};  // magic 230720234, version 2
    const auto text = [&](const std::string& t) {
        expected.insert(expected.end(), {0xFF, 0xFE, 0xFF, uint8_t(t.size())});
        for (char c : t) expected.insert(expected.end(), {uint8_t(c), 0});
    };
    text("gw-0815");
    text("Halle");
    text("");
    text("");
    // The same swap as in the display record: 12 34 56 78 is stored as 78 56 34 12.
    expected.insert(expected.end(), {3, 0, 0x78, 0x56, 0x34, 0x12, 1, 2, 0});  // the line record, no lines
    EXPECT_EQ(own, expected);
}

TEST_F(KirtNetwork, AVersionOneCloudRecordMakesItsLinesFromTheLineCount)
{
    // Base network record, then the cloud record of version 1: no line list.
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    platform::CArchive ar;
    // The base part comes from the current writer, so just the cloud part has to be put together
    // by hand in its old form.
    cloud->CDALINetwork::Serialize(ar);
    std::vector<uint8_t> b = ar.buffer();
    b.insert(b.end(), {0xEA, 0x82, 0xC0, 0x0D, 1, 0, 0, 0});
    const auto text = [&](const std::string& s) {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, uint8_t(s.size())});
        for (char c : s) b.insert(b.end(), {uint8_t(c), 0});
    };
    text("gw-1");
    text("Wolke");
    text("");
    text("");
    // Byte 0 asks for two lines. The record ends here, without the count of lines that version 2
    // adds.
    b.insert(b.end(), {2, 0, 0, 0, 0, 0, 0, 0});
    auto fresh = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    platform::CArchive in(b, &gateway_archive_classes());
    fresh->Serialize(in);
    // Nothing left over and no read past the end: the version 1 path must not look for a line
    // list.
    EXPECT_EQ(in.remaining(), 0u);
    ASSERT_EQ(fresh->get_lines().size(), 2u);
    EXPECT_EQ(fresh->get_lines()[1]->line, 2u);
    EXPECT_EQ(fresh->get_lines()[1]->type, 450);
    EXPECT_EQ(fresh->get_lines()[0]->get_parent().get(), fresh.get());
    // Lines made while loading share their network's interface, just like lines made by a refresh.
    EXPECT_EQ(fresh->get_lines()[0]->bus_interface, fresh->bus_interface);
    EXPECT_EQ(get_network_caption(*fresh->get_lines()[0]).substr(0, 8), L"DOZI-2 D");
}
