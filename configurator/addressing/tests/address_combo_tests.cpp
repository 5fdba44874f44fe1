// Address combos and the address selection pair on real Qt combo boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <cstdlib>

#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"

using namespace dali_utilities;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "address_combo_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* instance = qobject_cast<QApplication*>(QCoreApplication::instance())
                                        ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                        : new QApplication(argc, argv);
    return *instance;
}

TEST(AddressCombos, DeviceListsWithoutAndWithANetwork)
{
    app();
    QComboBox combo;
    fill_dali_dev_addresses(nullptr, combo);
    ASSERT_EQ(combo.count(), 64);
    EXPECT_EQ(combo.itemText(0), "(A0)");
    EXPECT_EQ(combo.itemText(63), "(A63)");
    EXPECT_EQ(combo.itemData(63).toInt(), 63);

    auto network = std::make_shared<CDALINetwork>();
    network->get_or_add_sub_device(248, 5, device_class::control_gear);
    network->get_or_add_sub_device(245, 7, device_class::dali2_control_device);
    fill_dali_dev_addresses(network, combo);
    EXPECT_NE(combo.itemText(5), "(A5)");
    EXPECT_EQ(combo.itemText(7), "(A7)");  // a control device is not gear
    fill_dali24_dev_addresses(network, combo);
    EXPECT_NE(combo.itemText(7), QString::fromStdWString(L"(A7\u00b2)"));
    EXPECT_EQ(combo.itemText(5), QString::fromStdWString(L"(A5\u00b2)"));

    fill_dali24_group_addresses(nullptr, combo);
    EXPECT_EQ(combo.count(), 32);
    fill_korrel_group_addresses(combo);
    EXPECT_EQ(combo.itemText(15), "eG15");
}

TEST(AddressCombos, SelectionPairKindsAndAddressBytes)
{
    app();
    QComboBox kinds, values;
    init_address_selection(kinds, values, 0x0E);
    EXPECT_EQ(kinds.count(), 3);
    EXPECT_EQ(kinds.currentData().toInt(), address_kind_item::broadcast);
    EXPECT_FALSE(values.isEnabled());
    EXPECT_EQ(get_selected_address_byte(kinds, values), 254);
    // Without the kind none, byte 0 is short address 0.
    EXPECT_TRUE(select_address(0, nullptr, kinds, values));
    EXPECT_EQ(get_selected_address_byte(kinds, values), 0);

    init_address_selection(kinds, values, 0x0F);
    EXPECT_EQ(kinds.currentText(), "keine");
    EXPECT_EQ(get_selected_address_byte(kinds, values), -1);

    struct row {
        uint8_t byte;
        int kind;
        int value;
        int selected_byte;
    };
    for (const row& r : {row{0x0B, 2, 5, 0x0A}, row{0x86, 1, 3, 0x86}, row{0xFE, 0, -1, 254}}) {
        EXPECT_TRUE(select_address(r.byte, nullptr, kinds, values)) << int(r.byte);
        EXPECT_EQ(kinds.currentData().toInt(), r.kind);
        if (r.value >= 0) EXPECT_EQ(values.currentData().toInt(), r.value);
        EXPECT_EQ(get_selected_address_byte(kinds, values), r.selected_byte);
        int group = -9, address = -9;
        get_selected_group_or_address(kinds, values, group, address);
        EXPECT_EQ(group, r.kind == 1 ? r.value : -9);
        EXPECT_EQ(address, r.kind == 2 ? r.value : -9);
    }
    // A kind that is not offered: the first kind, and the call says so.
    init_address_selection(kinds, values, 0x0A);
    EXPECT_FALSE(select_address(0x86, nullptr, kinds, values));
    EXPECT_EQ(kinds.currentData().toInt(), address_kind_item::broadcast);

    // Kind change remembers the last group.
    init_address_selection(kinds, values, 0x0F);
    int last_group = 9, last_address = -1;
    kinds.setCurrentIndex(kinds.findData(address_kind_item::group));
    on_address_kind_changed(nullptr, kinds, values, last_group, last_address);
    EXPECT_EQ(values.currentData().toInt(), 9);
    kinds.setCurrentIndex(kinds.findData(address_kind_item::short_address));
    on_address_kind_changed(nullptr, kinds, values, last_group, last_address);
    EXPECT_EQ(last_address, 0);
    EXPECT_EQ(get_selected_address_byte_by_index(kinds, values), 0);
}

TEST(AddressCombos, SceneAndCommandLists)
{
    app();
    QComboBox combo;
    fill_scene_combo(combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(15), "Szene 15");
    const int numbers[] = {5, 999, 224, -1};
    fill_command_combo(combo, numbers, true);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "Keiner");
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(1), "RECALL MAX LEVEL");
    EXPECT_EQ(combo.itemText(2), "Lichtpegel  (DAP)");
    EXPECT_EQ(combo.itemData(2).toInt(), 999);
}

}  // namespace
