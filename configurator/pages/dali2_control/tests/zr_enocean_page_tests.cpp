// The ZR multi-controller's EnOcean inputs over bank 8 of an edit copy: the
// rows show the stored IDs and buttons, a refused ID stores no row, an
// unchecked row stores ID 0 and button 0, a missing button stores "A0".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

using namespace zr_enocean;

TEST(ZrEnOcean, IdTexts)
{
    EXPECT_EQ(id_text(0x0012ABCD), L"0012ABCD");
    EXPECT_EQ(parse_id(L"0012abcd"), 0x0012ABCDu);
    for (const wchar_t* bad : {L"", L"12G4", L"123456789", L"-1"}) EXPECT_FALSE(parse_id(bad)) << bad;
}

TEST(ZrEnOcean, RowsShowAndStoreBankEight)
{
    page_bench b{false};
    device_ptr device = b.network->get_or_add_sub_device(0, 6, device_class::dali2_control_device);
    device->short_address = 6;
    device->type = 435;
    device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    auto& s = dynamic_cast<DALIZR_NFCDeviceSettings&>(*get_device_settings(*device));

    d2zr_enocean_panel panel(&page, &page);
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.store_to_settings(0)) << "nothing read: nothing stored";
    EXPECT_FALSE(s.has_memory_bank(enocean_bank));

    DALI2MemoryBank& bank = s.get_memory_bank(enocean_bank);
    const uint8_t first[5] = {0x00, 0x12, 0xAB, 0xCD, 8};
    for (unsigned k = 0; k < 5; ++k) bank[3 + k] = first[k];
    for (unsigned k = 0; k < 5; ++k) bank[9 + k] = 0;
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.rows[0]->enabled->isChecked());
    EXPECT_EQ(panel.rows[0]->id_edit->text(), "0012ABCD");
    EXPECT_EQ(panel.rows[0]->buttons->currentData().toInt(), 8);
    EXPECT_FALSE(panel.rows[1]->enabled->isChecked());
    EXPECT_TRUE(panel.rows[1]->id_edit->text().isEmpty());
    EXPECT_EQ(panel.rows[1]->buttons->currentIndex(), -1);

    // Row 2 checked without an ID: refused, and row 1's edit is not stored.
    panel.rows[0]->id_edit->setText("00000042");
    panel.rows[1]->enabled->setChecked(true);
    panel.rows[1]->refresh();
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_FALSE(page.pop_store_error().empty());
    EXPECT_EQ(bank[6].value(), 0xCD);

    panel.rows[1]->id_edit->setText("A1B2C3D4");
    panel.rows[1]->buttons->setCurrentIndex(-1);
    panel.rows[2]->enabled->setChecked(false);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank[3].value(), 0x00);
    EXPECT_EQ(bank[6].value(), 0x42);
    EXPECT_EQ(bank[7].value(), 8);
    const uint8_t second[5] = {0xA1, 0xB2, 0xC3, 0xD4, 2};
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[9 + k].value(), second[k]) << k;
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[15 + k].value(), 0) << "an unchecked row: ID 0, button 0";
    page_services().read_devices_on_select = nullptr;
}
