/*
 * Checks the entries that the address lists offer and how a pair of combo boxes follows them. The
 * first two tests call the list builders directly, without and with a network. The third drives
 * fill_address_combos over the same two boxes again and again, so a later step also shows that the
 * values of the step before are gone.
 */
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/ui/address_lists.h"
#include "configurator/ui/tests/qt_app.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::wstring> texts(const std::vector<combo_entry>& list)
{
    std::vector<std::wstring> out;
    for (const auto& e : list) out.push_back(e.text);
    return out;
}

// A null network must still give full lists. They count from 0, so the last of 16 gear groups is
// G15 and the last of 64 addresses is A63; control-device entries carry a superscript two.
TEST(AddressLists, WithoutANetworkTheListsGiveTheNumberTexts)
{
    const auto gear_groups = build_gear_group_list(nullptr);
    const auto device_groups = build_control_device_group_list(nullptr);
    const auto gear = build_gear_address_list(nullptr);
    const auto devices = build_control_device_address_list(nullptr);
    ASSERT_EQ(gear_groups.size(), 16u);
    ASSERT_EQ(device_groups.size(), 32u);
    ASSERT_EQ(gear.size(), 64u);
    ASSERT_EQ(devices.size(), 64u);
    EXPECT_EQ(gear_groups[15].text, L"G15");
    EXPECT_EQ(gear_groups[15].value, 15);
    EXPECT_EQ(device_groups[31].text, L"G31\u00B2");
    EXPECT_EQ(gear[63].text, L"A63");
    EXPECT_EQ(devices[0].text, L"A0\u00B2");
    EXPECT_EQ(devices[63].value, 63);
}

TEST(AddressLists, ANetworkNamesItsGroupsAndTheDevicesAtTheirAddresses)
{
    auto network = std::make_shared<CDALINetwork>();
    network->set_group_name(3, L"Corridor");
    auto gear = network->get_or_add_sub_device(1, 5, device_class::control_gear);
    gear->name = L"Desk lamp";
    network->get_or_add_sub_device(1, 7, device_class::dali2_control_device)->name = L"Sensor";

    const auto groups = build_gear_group_list(network);
    // Searching for the name leaves the rest of the entry's wording free to change.
    EXPECT_NE(groups[3].text.find(L"Corridor"), std::wstring::npos);
    const auto gear_list = build_gear_address_list(network);
    EXPECT_NE(gear_list[5].text.find(L"Desk lamp"), std::wstring::npos);
    // Address 7 holds only a control device and address 5 only gear, so each list must show the
    // bare number text where the other shows a name.
    EXPECT_EQ(gear_list[7].text, L"A7") << "a control device is not gear";
    const auto device_list = build_control_device_address_list(network);
    EXPECT_NE(device_list[7].text.find(L"Sensor"), std::wstring::npos);
    EXPECT_EQ(device_list[5].text, L"A5\u00B2");
}

TEST(AddressLists, TheValueComboFollowsTheSelectedKind)
{
    test_app();
    const std::vector<address_kind_entry> kinds = {
        {L"Broadcast", 0, 10, address_list_type::none, {}},
        {L"Group", 0, 11, address_list_type::gear_groups, {}},
        {L"Address", 0, 12, address_list_type::gear_addresses, {}},
        {L"Own", 0, 13, address_list_type::own_list, {{L"first", 100}, {L"second", 200}}},
        {L"", 0, 14, address_list_type::none, {}},
    };
    QComboBox kind, value;
    // Kind 11 draws on the 16 gear groups, and 4 picks the entry whose value is 4.
    fill_address_combos(&kind, &value, kinds, 11, 4, nullptr);
    EXPECT_EQ(kind.count(), 5);
    EXPECT_EQ(kind.itemText(4), QString()) << "no text and no string id: an empty item";
    EXPECT_EQ(combo_get_selected_data_or_none(&kind), 11);
    EXPECT_TRUE(value.isEnabled());
    EXPECT_EQ(value.count(), 16);
    EXPECT_EQ(combo_get_selected_data_or_none(&value), 4);

    fill_address_combos(&kind, &value, kinds, 13, 200, nullptr);
    // Two entries, not 18, show that the 16 groups were removed first.
    EXPECT_EQ(value.count(), 2);
    EXPECT_EQ(value.currentText(), QString("second"));

    // The gear addresses run from 0 to 63, so 99 matches none; the list is filled all the same.
    fill_address_combos(&kind, &value, kinds, 12, 99, nullptr);
    EXPECT_EQ(value.count(), 64);
    EXPECT_EQ(combo_get_selected_data_or_none(&value), -1) << "a value not in the list selects nothing";

    fill_address_combos(&kind, &value, kinds, 10, 0, nullptr);
    EXPECT_FALSE(value.isEnabled()) << "a kind without values";
    EXPECT_EQ(value.count(), 0);

    fill_address_combos(&kind, &value, kinds, 42, 0, nullptr);
    EXPECT_FALSE(value.isEnabled()) << "a kind that is not offered";
    EXPECT_EQ(combo_get_selected_data_or_none(&kind), -1);
}

}  // namespace
