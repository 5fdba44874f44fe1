// Address combos and the address selection pair on real Qt combo boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <cstdlib>

#include "configurator/addressing/address_combos.h"
#include "configurator/app/tests/qt_test_app.h"
#include "platform/controls/autocomplete_edit.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"

using namespace dali_utilities;

namespace {

TEST(AddressCombos, DeviceListsWithoutAndWithANetwork)
{
    // Qt needs an application object before the first widget, so this call stands before the combo
    // here and in the tests below.
    test_app();
    QComboBox combo;
    // Without a network the list still has all 64 addresses, each as a bare text in parentheses.
    fill_dali_dev_addresses(nullptr, combo);
    ASSERT_EQ(combo.count(), 64);
    EXPECT_EQ(combo.itemText(0), "(A0)");
    EXPECT_EQ(combo.itemText(63), "(A63)");
    EXPECT_EQ(combo.itemData(63).toInt(), 63);

    auto network = std::make_shared<CDALINetwork>();
    // One gear and one control device at different addresses, so that each list below has to pick
    // up its own kind and leave the other one bare.
    network->get_or_add_sub_device(248, 5, device_class::control_gear);
    network->get_or_add_sub_device(245, 7, device_class::dali2_control_device);
    // The same fillers under the names the pages call them by.
    dali_utilities::DALI::fillDALIDevAddresses(network, combo);
    // The exact text depends on the device, so the test asks just that it is no longer the bare
    // one.
    EXPECT_NE(combo.itemText(5), "(A5)");
    EXPECT_EQ(combo.itemText(7), "(A7)");  // a control device is not gear
    dali_utilities::DALI::fill_DALI24_dev_addresses(network, combo);
    EXPECT_NE(combo.itemText(7), QString::fromStdWString(L"(A7\u00b2)"));
    EXPECT_EQ(combo.itemText(5), QString::fromStdWString(L"(A5\u00b2)"));

    fill_dali24_group_addresses(nullptr, combo);
    EXPECT_EQ(combo.count(), 32);
    fill_korrel_group_addresses(combo);
    EXPECT_EQ(combo.itemText(15), "eG15");
}

TEST(AddressCombos, SelectionPairKindsAndAddressBytes)
{
    test_app();
    QComboBox kinds, values;
    // The mask picks the kinds on offer: 0x0E gives three, 0x0F adds "keine" in front, and 0x0A,
    // which lacks bit 2, leaves out the group.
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

    // A byte to select, the kind and value it should lead to, and the byte read back from the
    // pair.
    struct row {
        uint8_t byte;
        int kind;
        int value;
        int selected_byte;
    };
    // 0x0B is short address 5 with bit 0 set; that bit is lost, so 0x0A comes back. 0x86 is group
    // 3, as 0x80 plus 3 shifted up by one. Broadcast has no value, hence the -1.
    for (const row& r : {row{0x0B, 2, 5, 0x0A}, row{0x86, 1, 3, 0x86}, row{0xFE, 0, -1, 254}}) {
        EXPECT_TRUE(select_address(r.byte, nullptr, kinds, values)) << int(r.byte);
        EXPECT_EQ(kinds.currentData().toInt(), r.kind);
        if (r.value >= 0) EXPECT_EQ(values.currentData().toInt(), r.value);
        EXPECT_EQ(get_selected_address_byte(kinds, values), r.selected_byte);
        // -9 is neither a group nor an address, so it shows that the call writes just the variable
        // of the selected kind; for broadcast both keep it.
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
    // Group 9 is remembered and no address is. Switching to groups has to bring back 9; switching
    // to addresses falls to the first one and stores 0 in last_address.
    int last_group = 9, last_address = -1;
    kinds.setCurrentIndex(kinds.findData(address_kind_item::group));
    // Called by hand after each index change, since the test connects no signal to it.
    on_address_kind_changed(nullptr, kinds, values, last_group, last_address);
    EXPECT_EQ(values.currentData().toInt(), 9);
    kinds.setCurrentIndex(kinds.findData(address_kind_item::short_address));
    on_address_kind_changed(nullptr, kinds, values, last_group, last_address);
    EXPECT_EQ(last_address, 0);
    EXPECT_EQ(get_selected_address_byte_by_index(kinds, values), 0);
}

// The Korrel pair offers the class's own address texts where the 16-bit pair
// offers the gear's.
TEST(AddressCombos, KorrelSelectionPairUsesTheClassLists)
{
    test_app();
    QComboBox kinds, values;
    init_korrel_address_selection(kinds, values, 0x0F, 5);
    EXPECT_EQ(kinds.currentText(), "keine");
    // As in the 16-bit pair, 0x0B means address 5 and reads back as 0x0A; the text differs.
    ASSERT_TRUE(select_korrel_address(5, 0x0B, nullptr, kinds, values));
    EXPECT_EQ(kinds.currentData().toInt(), address_kind_item::short_address);
    EXPECT_EQ(values.currentData().toInt(), 5);
    EXPECT_EQ(values.currentText(), "(eA5)");
    EXPECT_EQ(get_selected_address_byte(kinds, values), 0x0A);

    // The remembered address 7 has to win over the 5 selected above.
    int last_group = -1, last_address = 7;
    kinds.setCurrentIndex(kinds.findData(address_kind_item::short_address));
    on_korrel_address_kind_changed(nullptr, kinds, values, last_group, last_address, 5);
    EXPECT_EQ(values.itemText(0), "(eA0)");
    EXPECT_EQ(values.currentData().toInt(), 7);
    kinds.setCurrentIndex(kinds.findData(address_kind_item::broadcast));
    on_korrel_address_kind_changed(nullptr, kinds, values, last_group, last_address, 5);
    EXPECT_FALSE(values.isEnabled());
}

TEST(AddressCombos, SceneAndCommandLists)
{
    test_app();
    QComboBox combo;
    fill_scene_combo(combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(15), "Szene 15");
    // Three rows are expected: "Keiner" in front, then 5 and 999 in the order of the array. 224
    // has no row of its own.
    const int numbers[] = {5, 999, 224, -1};
    fill_command_combo(combo, numbers, true);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "Keiner");
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(1), "RECALL MAX LEVEL");
    EXPECT_EQ(combo.itemText(2), "Lichtpegel  (DAP)");
    EXPECT_EQ(combo.itemData(2).toInt(), 999);
}

// Gives -1 when the number is not listed; the tests below use that to check for absence.
int position_of(const QComboBox& combo, int data) { return combo.findData(data); }

TEST(AddressCombos, CommandListsByDeviceTypeAndClass)
{
    test_app();
    QComboBox combo;
    struct list_case {
        int device_type;
        bool include_reserved;
        int after_223;  // the number listed right after where 223 stands; -1 none listed there
        int first_extended;
    };
    // Types 8 and 0 go on with 224 after the standard commands and type 17 with 227. Types 12 and
    // 30 have no commands of their own there, so 256 follows directly.
    const list_case cases[] = {
        {8, true, 224, 224}, {8, false, 224, 224}, {12, true, 256, -1}, {12, false, 256, -1},
        {17, false, 227, 227}, {0, true, 224, 224}, {30, true, 256, -1},
    };
    for (const list_case& c : cases) {
        fill_dali16_command_list(combo, c.device_type, c.include_reserved);
        const int at_222 = position_of(combo, 222);
        const int at_223 = position_of(combo, 223);
        EXPECT_EQ(at_223 >= 0, c.include_reserved) << c.device_type;
        // Without the reserved commands 223 is missing, and 197 is the last number before the gap.
        // The row after it has to be the same one that follows 223 in the full list.
        const int before = c.include_reserved ? at_223 : position_of(combo, 197);
        ASSERT_GE(before, 0);
        EXPECT_EQ(combo.itemData(before + 1).toInt(), c.after_223) << c.device_type << " " << c.include_reserved;
        EXPECT_EQ(at_222 >= 0, c.include_reserved);
        EXPECT_EQ(position_of(combo, 951), -1);  // frame-kind rows never
        // 13 is another reserved number, well below the gap, so leaving them out is tested at both
        // places.
        EXPECT_EQ(position_of(combo, 13) >= 0, c.include_reserved);
        EXPECT_EQ(combo.itemText(0), "DIRECT ARC POWER");
    }
    fill_dali16_command_list(combo, 8, false);
    EXPECT_EQ(combo.itemText(position_of(combo, 231)), "SET TEMPORARY COLOUR TEMPERATURE Tc");

    struct korrel_case {
        int device_class;
        int number;
        const char* text;  // null: not listed
    };
    // The same number can be listed for one class and missing for another: 258 is there for class
    // 3 but not for class 0, and 96 for class 3 but not for class 9.
    const korrel_case korrel[] = {
        {0, 2, "QUERY FIRMWARE VERSION"},   {0, 70, nullptr},  {0, 287, "EXIT BOOTLOADER"},
        {0, 258, nullptr},                  {3, 96, "QUERY LIGHTSENSOR FEATURES"},
        {3, 32, "ENHANCED RESET"},          {3, 258, "ENHANCED INITIALISE"},
        {3, 106, nullptr},                  {9, 96, nullptr}, {9, 56, "QUERY ENHANCED GROUPS 0-7"},
        {1, 4, nullptr},
    };
    for (const korrel_case& c : korrel) {
        fill_korrel_command_list(combo, c.device_class, false);
        const int at = position_of(combo, c.number);
        if (!c.text) {
            EXPECT_EQ(at, -1) << c.device_class << " " << c.number;
        } else {
            // ASSERT rather than EXPECT, so that a missing row ends the test before its text is
            // read at index -1.
            ASSERT_GE(at, 0) << c.device_class << " " << c.number;
            EXPECT_EQ(combo.itemText(at), c.text);
        }
    }
    // Classes 2..7: their own commands sit between the control set's 95 and 256.
    fill_korrel_command_list(combo, 3, false);
    // 84 belongs to the control set and 118 to the class, so the two checks together pin the class
    // block between the sets.
    EXPECT_LT(position_of(combo, 84), position_of(combo, 96));
    EXPECT_LT(position_of(combo, 118), position_of(combo, 256));
    fill_korrel_command_list(combo, 3, true);
    // The combo was full just before, so a count of 0 also shows that a fill removes the old rows.
    EXPECT_EQ(combo.count(), 0);

    fill_dsi_command_combo(combo, true);
    ASSERT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.itemText(0), "standard DSI");
    EXPECT_EQ(combo.itemData(0).toInt(), 1000);
    EXPECT_EQ(combo.itemText(1), "SET MIN LEVEL");
    EXPECT_EQ(combo.itemData(1).toInt(), 1023);

    // The steps build on each other: 1021 is in the list and gets selected; 5 is not, so without
    // adding the selection is cleared, and with adding it becomes row 11.
    select_or_add_command(combo, 1021, false);
    EXPECT_EQ(combo.currentData().toInt(), 1021);
    select_or_add_command(combo, 5, false);
    EXPECT_EQ(combo.currentIndex(), -1);
    select_or_add_command(combo, 5, true);
    EXPECT_EQ(combo.currentText(), "RECALL MAX LEVEL");
    select_or_add_command(combo, 224, true);  // no 16-bit row: the selection stays
    EXPECT_EQ(combo.currentData().toInt(), 5);
    // Ten DSI rows and the added 5; the attempt with 224 has added nothing.
    EXPECT_EQ(combo.count(), 11);
}

// The auto-complete edits offer the names the lists show, in their order.
TEST(AddressCombos, CommandEditsOfferTheListsNames)
{
    test_app();
    QComboBox combo;
    // One edit and one combo serve all the cases, so each fill has to replace the names of the one
    // before.
    CACEdit edit;
    // Two commands may share a text. The edit offers it once, so the list's texts are reduced to
    // their first occurrences, in order, before comparing.
    const auto unique_texts = [&] {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            if (!out.contains(combo.itemText(i))) out.push_back(combo.itemText(i));
        return out;
    };
    for (const auto& [type, reserved] : {std::pair{8, false}, std::pair{0, true}, std::pair{30, false}}) {
        fill_dali16_command_list(combo, type, reserved);
        fill_dali16_command_edit(edit, type, reserved);
        EXPECT_EQ(edit.strings(), unique_texts()) << type;
    }
    for (const int cls : {0, 3, 9}) {
        fill_korrel_command_list(combo, cls, false);
        fill_korrel_command_edit(edit, cls, false);
        EXPECT_EQ(edit.strings(), unique_texts()) << cls;
    }
    // The edit still holds the names of class 9 at this point, so an empty result shows that they
    // were removed.
    fill_korrel_command_edit(edit, 3, true);
    EXPECT_TRUE(edit.strings().isEmpty());
}

TEST(AddressCombos, FadeListsAndAddressTexts)
{
    test_app();
    QComboBox combo;
    fill_fade_time_combo(combo, true, 1151);
    // Sixteen codes from 0 to 15 and a row with data -1 in front, so code n stands at index n + 1.
    ASSERT_EQ(combo.count(), 17);
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(1), "[0]      schnellste");
    EXPECT_EQ(combo.itemText(16), "[15]      90sec");
    // Code 7 stands at index 8 now and at index 7 after the refill without the front row, so it
    // has to be found again by its code and not by its index.
    combo.setCurrentIndex(combo.findData(7));
    fill_fade_time_combo(combo, false, 0);  // the chosen code survives a refill
    EXPECT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.currentData().toInt(), 7);
    EXPECT_EQ(combo.currentText(), "[7]      5,6sec");

    fill_fade_rate_combo(combo, true);
    // The same count as above for another reason: the front row and the rates 1 to 15, as there is
    // no row for rate 0.
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(0), "Nicht verwendet");
    EXPECT_EQ(combo.itemText(1), "[1]      358 steps/s");
    // The chosen 7 is carried over even though the combo held fade times before.
    EXPECT_EQ(combo.currentData().toInt(), 7);

    struct fade_case {
        int code;
        bool with_code;
        const wchar_t* text;
    };
    // 20 reads like 4, since it is 16 + 4 and the low four bits alone count.
    const fade_case fades[] = {{4, false, L"2sec"}, {4, true, L"[4]      2sec"}, {20, false, L"2sec"},
                               {15, false, L"90sec"}, {0, true, L"[0]      schnellste"}};
    for (const fade_case& c : fades) {
        std::wstring out;
        fade_time_text(out, c.code, c.with_code);
        EXPECT_EQ(out, c.text) << c.code;
    }

    struct address_case {
        int device_class;
        unsigned address;
        const wchar_t* text;
    };
    // 63 is the highest short address; 64 is out of range and has to give an empty text.
    const address_case addresses[] = {{0, 5, L"A5"}, {257, 63, L"A63\u00b2"}, {3, 7, L"kA7"}, {0, 64, L""}};
    for (const address_case& c : addresses) {
        // Filled beforehand, so that a call which left the text alone for address 64 would be
        // noticed.
        std::wstring out = L"before";
        DALI::short_address_cstring(out, c.device_class, c.address);
        EXPECT_EQ(out, c.text) << c.device_class << " " << c.address;
    }
    std::wstring group;
    // 31 is the last of the 32 groups.
    DALI::dali24_group_cstring(group, 31, 1);
    EXPECT_EQ(group, L"G31\u00b2");
}

}  // namespace
