// The firmware update dialog's group lists: the kinds the catalogue's rule
// gives each device, offered only with a bootloader target installed, and
// placed in the groups by their devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/crypto/firmware_secrets.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/firmware_groups.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/device_queries.h"

namespace {

// Gear and control-device targets (a control device's type word has 0x4000).
constexpr const char* gear_row = "0x0020,0x11,5,0x8000,0xF600,0xF5DA,1,128,1,1,0,0,0";
// Differs from the gear row only in its first two fields.
constexpr const char* control_row = "0x4020,0x12,5,0x8000,0xF600,0xF5DA,1,128,1,1,0,0,0";

// The catalogue services are installed once for the suite. The firmware secrets are shared by the
// whole process, so each test ends by installing an empty set, which replaces the one before;
// otherwise its targets would still be offered in the next test.
class FirmwareGroups : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_catalogue_services(); }
    void TearDown() override { install_firmware_secrets(firmware_secrets{}); }
    // Relay module 455 (193), DT8-to-DT6 converter 454 (192), plain LED
    // dimmers (92), RTC gear 328 (27), rotary NFC button 430 (159), Korrel
    // sensor class 4 type 7 (10), power supply with clock 461 (199).
    static void install_targets()
    {
        firmware_secrets s;
        for (int kind : {193, 192, 92, 27}) s.target_rows[kind] = gear_row;
        for (int kind : {159, 10, 199}) s.target_rows[kind] = control_row;
        install_firmware_secrets(s);
    }
};

// Sorted by number, because the entries come in the order of their texts. Duplicates are kept, so
// a kind offered twice makes the comparison fail.
std::vector<int> kinds_of(const std::vector<device_kind_entry>& entries)
{
    std::vector<int> out;
    for (const auto& e : entries) out.push_back(e.kind);
    std::sort(out.begin(), out.end());
    return out;
}

// Group 714 is the union of the other six, and 901 is 717 with kind 199 added. Kinds 86, 87, 223,
// 230 and 231 are not among the installed targets: they are the fixed ones, offered in any case.
TEST_F(FirmwareGroups, EachGroupOffersTheKindsOfItsDevices)
{
    install_targets();
    struct group_case {
        int group;
        std::vector<int> kinds;
    };
    const group_case cases[] = {
        {714, {10, 27, 86, 87, 92, 159, 192, 193, 199, 223, 230, 231}},
        {715, {193}},
        {716, {192}},
        {743, {92}},
        {717, {10, 159}},
        {901, {10, 159, 199}},
        {718, {27, 86, 87, 223, 230, 231}},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.group);
        const std::vector<device_kind_entry> entries = firmware_group_entries(c.group);
        EXPECT_EQ(kinds_of(entries), c.kinds);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) { return a.text < b.text; }));
        for (const auto& e : entries) EXPECT_FALSE(e.text.empty()) << e.kind;
    }
}

TEST_F(FirmwareGroups, NothingButTheFixedTargetsIsOfferedUntilValuesAreInstalled)
{
    // With an empty set only the five fixed kinds are left. Group 718 is missing from the loop
    // below because it holds them and so is not empty.
    install_firmware_secrets(firmware_secrets{});
    EXPECT_EQ(kinds_of(firmware_group_entries(714)), (std::vector<int>{86, 87, 223, 230, 231}));
    for (int group : {715, 716, 743, 717, 901}) EXPECT_TRUE(firmware_group_entries(group).empty()) << group;
    // The dialog hides the gateways and interfaces unless it was opened for one.
    firmware_download_model dialog(5);
    dialog.init();
    ASSERT_EQ(dialog.groups.size(), 7u);
    EXPECT_EQ(dialog.device_entries().size(), 1u) << "only the choose entry";
}

TEST_F(FirmwareGroups, TheDialogShowsTheCataloguesNamesAndFindsAPresetKind)
{
    install_targets();
    firmware_download_model dialog(7);
    // Has to be set before init, which looks the preset kind up in the groups, selects it and
    // locks the type choice.
    dialog.kind = 193;
    dialog.init();
    ASSERT_EQ(dialog.groups.size(), 7u);
    // Group 1 is the relay group, 715 in the table above. The dialog puts an entry of kind 0 in
    // front of the catalogue's own.
    EXPECT_EQ(kinds_of(dialog.groups[1].entries), (std::vector<int>{0, 193})) << "the choose entry, then the relays";
    EXPECT_EQ(dialog.selected_kind(), 193);
    EXPECT_FALSE(dialog.type_selectable);
    CDALIDevice relay;
    relay.type = 455;
    const auto& entries = dialog.groups[1].entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == 193; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->text.find(L"Device kind"), std::wstring::npos) << "named after its device";
}

// Checks the rule in both directions: from a kind to its members, then from a device built like
// such a member back to the kind. The dialog's lists and the lookup for a single device must not
// drift apart.
TEST_F(FirmwareGroups, MembersFollowTheCataloguesRule)
{
    struct member_case {
        uint32_t kind;
        int32_t type, device_class, sub_id;
    };
    // Korrel sub-ids, the table rows and a product-code list's default.
    const member_case cases[] = {{156, 5, 4, 1026}, {10, 7, 4, 0}, {1, 4, 5, 0},  {193, 455, 0, 0},
                                 {159, 430, 257, 0}, {22, 261, 0, 0}, {22, 274, 0, 0}, {92, 359, 0, 0}};
    for (const member_case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto& members = firmware_kind_members(c.kind);
        EXPECT_TRUE(std::any_of(members.begin(), members.end(), [&](const firmware_kind_member& m) {
            return m.type == c.type && m.device_class == c.device_class && m.sub_id == c.sub_id;
        }));
        // And the rule agrees for the member found.
        for (const firmware_kind_member& m : members) {
            // Only the first member with the case's type and sub-id is probed; the break below
            // ends the search.
            if (m.type != c.type || m.sub_id != c.sub_id) continue;
            CDALIDevice probe;
            probe.type = m.type;
            probe.device_class = m.device_class;
            // A sub-id of 0 means that the member has none, so the probe is left without one.
            if (m.sub_id) probe.set_extype(m.sub_id);
            // A negative product code means that the member is not tied to one. Otherwise the code
            // is set together with its valid flag, as a device read from the bus would have it.
            if (m.product_code >= 0) {
                probe.product_code = static_cast<uint8_t>(m.product_code);
                probe.set_valid(device_valid::product_code);
            }
            // Kind 22 is the only case here that is probed with a firmware version, 3.0.0, one
            // byte for each part.
            if (c.kind == 22) probe.set_firmware_version(0x030000);
            EXPECT_EQ(get_firmware_catalogue_entry(probe), c.kind);
            break;
        }
    }
    // Kind 0, the number of the dialog's choose entry, stands for no device and so has no members.
    EXPECT_TRUE(firmware_kind_members(0).empty());
    const std::vector<uint32_t> kinds = catalogue_firmware_kinds();
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    EXPECT_GT(kinds.size(), 118u) << "the type table's entries and more";
}

}  // namespace
