// The multi-module PLC gateway's node settings: defaults, the stored record
// after the bus settings, a newer record refused, assignment by class.

#include <gtest/gtest.h>

#include "configurator/gateways/plc_network.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/pcmm_settings.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

using platform::CArchive;

// Serialize works in both directions, so s cannot be const: an archive made without bytes is
// written to, one made over a buffer is read from.
std::vector<uint8_t> store(PCMMSettings& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

TEST(PCMMSettings, ANewObjectNamesItsMakerAndIsNotComplete)
{
    PCMMSettings s;
    EXPECT_EQ(s.vendor_name, L"Phoenix Contact");
    // Validity bit 1 is set from construction, yet that alone does not make is_complete() true.
    EXPECT_TRUE(s.validity.test(1));
    EXPECT_FALSE(s.is_complete());
    EXPECT_TRUE(s.first_text.empty() && s.second_text.empty());
}

TEST(PCMMSettings, TheTwoTextsFollowTheBusSettingsInTheRecord)
{
    PCMMSettings s;
    s.first_text = L"Task 1";
    s.second_text = L"FB_DALI_Ä";
    const std::vector<uint8_t> stored = store(s);

    // An object of the base class writes the bus settings alone, so the length of its archive is
    // the offset at which the node's own record starts.
    DALIBusSettings bus_part(s);
    CArchive base;
    bus_part.Serialize(base);
    ASSERT_GT(stored.size(), base.buffer().size());
    EXPECT_TRUE(std::equal(base.buffer().begin(), base.buffer().end(), stored.begin())) << "the bus settings come first";
    const size_t at = base.buffer().size();
    EXPECT_EQ(stored[at], 1);  // version 1, little-endian
    // The OR of the three upper bytes is zero only if each of them is, so the whole version is
    // exactly 1.
    EXPECT_EQ(stored[at + 1] | stored[at + 2] | stored[at + 3], 0);

    CArchive load(stored);
    PCMMSettings back;
    back.Serialize(load);
    EXPECT_EQ(back.first_text, L"Task 1");
    EXPECT_EQ(back.second_text, L"FB_DALI_Ä");
    EXPECT_EQ(back.vendor_name, L"Phoenix Contact");
}

TEST(PCMMSettings, ANewerRecordIsRefusedAndLeavesTheTexts)
{
    PCMMSettings s;
    s.first_text = L"a";
    std::vector<uint8_t> stored = store(s);
    DALIBusSettings bus_part(s);
    CArchive base;
    bus_part.Serialize(base);
    // Only the low byte of the version changes, from 1 to 2; the bus settings ahead of it stay
    // readable.
    stored[base.buffer().size()] = 2;
    CArchive load(stored);
    PCMMSettings back;
    back.first_text = L"kept";
    // Caught by hand because the string id is checked too, which EXPECT_THROW would not do.
    try {
        back.Serialize(load);
        FAIL() << "a version 2 record loaded";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), 922u);
    }
    // The version has to be checked before a text is taken over, otherwise the stored "a" would
    // stand here.
    EXPECT_EQ(back.first_text, L"kept");
}

TEST(PCMMSettings, AssignTakesOnlyItsOwnClass)
{
    PCMMSettings s;
    s.first_text = L"x";
    EXPECT_TRUE(s.assign(s));
    EXPECT_EQ(s.first_text, L"x");
    DALIBusSettings other;
    EXPECT_FALSE(s.assign(other));
    PCMMSettings source;
    source.second_text = L"y";
    EXPECT_TRUE(s.assign(source));
    EXPECT_EQ(s.second_text, L"y");
    // The clone comes back as a base pointer; the asserted dynamic_cast is what permits the
    // static_cast after it.
    const std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    ASSERT_NE(dynamic_cast<PCMMSettings*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<PCMMSettings&>(*copy).second_text, L"y");
}

TEST(PCMMSettings, TheMultiModuleGatewayGetsItsSettingsOnceInstalled)
{
    // Has to run before the network is built, since the settings are examined straight after
    // construction.
    install_multi_device_pages(platform::archive_classes());
    PhoenixContactMMNetwork network;
    EXPECT_NE(dynamic_cast<PCMMSettings*>(network.settings.get()), nullptr);
    EXPECT_TRUE(platform::archive_classes().find("PCMMSettings"));
}

}  // namespace
