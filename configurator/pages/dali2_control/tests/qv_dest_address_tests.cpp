// The QVSwitch's destination address rows over the quantities'
// sensor-control banks.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/hint_pictures.h"

using namespace qvswitch;

namespace {

// A QVSwitch (type 426) at short address 7 of the network, with settings
// that hold nothing yet.
device_ptr add_qvswitch(const std::shared_ptr<CDALINetwork>& network)
{
    device_ptr qv = network->get_or_add_sub_device(0, 7, device_class::dali2_control_device);
    qv->short_address = 7;
    qv->type = 426;
    qv->settings = std::make_shared<DALI2_QVW_DeviceSettings>();
    return qv;
}

}  // namespace

// The destination rows on the quantities' tabs edit cells 58..61 of the
// quantity's sensor-control bank (temperature 5, humidity 6), in every mode
// of the panel. A sensor-control bank the device never gave is made empty
// at load: the rows show "keine" instead of the addresses of the tab shown
// before, and a store writes no address the user did not choose.
TEST(QvSwitchDestinationAddressPanel, AQuantityWithoutItsBankShowsNoneAndCreatesIt)
{
    page_bench b{false};
    device_ptr device = add_qvswitch(b.network);
    device->product_code = 153;
    device->set_valid(device_valid::product_code);
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*get_device_settings(*device));
    DALI2MemoryBank& temperature = settings.get_memory_bank(5);
    for (unsigned c = 58; c <= 61; ++c) temperature[c] = 0xFF;
    ASSERT_FALSE(settings.has_memory_bank(6));
    const destination_row_value none{-1, 0}, all{-1, 1};
    for (const int mode : {2, 0, 1}) {
        settings.banks.erase(6);
        dali2_qv_dest_address_panel panel(&page, &page, mode);
        std::vector<destination_row_value> shown;
        panel.load_from_settings(1021);
        ASSERT_TRUE(panel.rows->get_row_values(shown));
        EXPECT_EQ(shown, std::vector<destination_row_value>(4, all)) << "temperature, mode " << mode;

        panel.load_from_settings(1022);
        ASSERT_TRUE(panel.rows->get_row_values(shown));
        EXPECT_EQ(shown, std::vector<destination_row_value>(4, none)) << "humidity, mode " << mode;
        ASSERT_TRUE(settings.has_memory_bank(6)) << mode;
        EXPECT_TRUE(panel.rows->row(0)->primary()->isEnabled()) << mode;
        EXPECT_TRUE(panel.store_to_settings(1022)) << mode;
        for (unsigned c = 58; c <= 61; ++c)
            EXPECT_FALSE(settings.find_bank(6)[c].has_value()) << "nothing chosen, nothing stored: cell " << c;

        QComboBox* primary = panel.rows->row(1)->primary();
        const int broadcast = primary->findData(1);
        ASSERT_GE(broadcast, 0);
        primary->setCurrentIndex(broadcast);
        emit primary->activated(broadcast);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.store_to_settings(1022)) << mode;
        const DALI2MemoryBank& humidity = settings.find_bank(6);
        EXPECT_EQ(humidity[59].value_or(0x11), 0xFF) << mode;
        for (const unsigned c : {58u, 60u, 61u})
            EXPECT_FALSE(humidity[c].has_value()) << "rows nobody set stay unwritten: cell " << c << ", mode " << mode;
        EXPECT_EQ(temperature[59].value(), 0xFF) << "the temperature bank is left alone";
    }
}

// Panel 37 (mode 1) is captioned "externe Kontroll-Adressen" and shows the
// information picture in its group box; 36 and 38 are "Zieladressen"
// without one.
TEST(QvSwitchDestinationAddressPanel, CaptionsAndTheInformationPictureOfTheExternalAddresses)
{
    page_bench b{false};
    device_ptr device = add_qvswitch(b.network);
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    page.resize(900, 600);
    page.show();
    const struct {
        int mode;
        const char* caption;
        bool picture;
    } cases[] = {{0, "Zieladressen", false}, {1, "externe Kontroll-Adressen", true}, {2, "Zieladressen", false}};
    for (const auto& c : cases) {
        dali2_qv_dest_address_panel panel(&page, &page, c.mode);
        panel.resize(700, 200);
        panel.setVisible(true);
        QCoreApplication::processEvents();
        const QList<QGroupBox*> boxes = panel.findChildren<QGroupBox*>();
        ASSERT_FALSE(boxes.isEmpty()) << c.mode;
        EXPECT_EQ(boxes.front()->title().toStdString(), c.caption) << c.mode;
        const QList<info_hint_pic*> pictures = boxes.front()->findChildren<info_hint_pic*>();
        ASSERT_EQ(pictures.size(), c.picture ? 1 : 0) << c.mode;
        if (c.picture) {
            EXPECT_TRUE(pictures.front()->isVisible());
            EXPECT_GT(pictures.front()->width(), 0) << "a picture that can be seen";
            EXPECT_GT(pictures.front()->height(), 0);
        }
    }
}

// The rows offer the groups and addresses of the network of the device the
// page shows at each load: a panel made while the page showed a QVSwitch of
// one network, loaded for a QVSwitch of another, lists the second
// network's gear by name and decodes the second device's bytes.
TEST(QvSwitchDestinationAddressPanel, EachLoadTakesTheRowsFromThePagesNetwork)
{
    page_bench b{false};
    const auto make_qv = [](const std::shared_ptr<CDALINetwork>& network, const wchar_t* gear_name) {
        device_ptr qv = add_qvswitch(network);
        device_ptr gear = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        gear->short_address = 5;
        gear->name = gear_name;
        return qv;
    };
    const device_ptr first = make_qv(b.network, L"Flur Leuchte");
    auto other = std::make_shared<CDALINetwork>();
    other->set_bus_interface(b.bus);
    b.list.networks.push_back(other);
    const device_ptr second = make_qv(other, L"Lager Leuchte");
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(first->id, b.network);
    dali2_qv_dest_address_panel panel(&page, &page, 0);

    page.activate(second->id, other);
    reset_edit_settings(*second);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*get_device_settings(*second));
    DALI2MemoryBank& bank3 = settings.get_memory_bank(3);
    const uint8_t bytes[4] = {0x0B, 0xFF, 0x85, 0x00};
    for (unsigned i = 0; i < 4; ++i) bank3[21 + i] = bytes[i];
    panel.load_from_settings(0);

    std::vector<destination_row_value> shown;
    ASSERT_TRUE(panel.rows->get_row_values(shown));
    const std::vector<destination_row_value> expected{{5, 3}, {-1, 1}, {2, 2}, {-1, 0}};
    EXPECT_EQ(shown, expected);
    const QString named = panel.rows->row(0)->secondary()->currentText();
    EXPECT_TRUE(named.contains(QStringLiteral("Lager Leuchte")) && !named.contains(QStringLiteral("Flur")))
        << "short address 5 of the second network: " << named.toStdString();
}

// A panel made without a mode (dynamic creation) is the destination panel
// of mode 0, and the slave sensors panel one of mode 1.
TEST(QvSwitchDestinationAddressPanel, APanelMadeWithoutAModeHasTheFirstMode)
{
    page_bench b{false};
    CommonDeviceMainPage page;
    dali2_qv_dest_address_panel destinations(&page, &page);
    EXPECT_EQ(destinations.mode, 0);
    DALI2_QVSwitch_SensorsPanel sensors(&page, &page);
    EXPECT_EQ(sensors.mode, 1);
}

// A QVSwitch on a page that does not read on selection, with its edit
// copy's bank 3 at hand.
struct qvswitch_on_page {
    page_bench b{false};
    device_ptr device = add_qvswitch(b.network);
    CommonDeviceMainPage page;
    qvswitch_on_page()
    {
        page_services().read_devices_on_select = [] { return false; };
        page.activate(device->id, b.network);
        reset_edit_settings(*device);
    }
    DALI2MemoryBank& bank3()
    {
        return dynamic_cast<DALI2_QVW_DeviceSettings&>(*get_device_settings(*device)).get_memory_bank(3);
    }
};

// Locking the panel greys out every row as a whole, its caption and both
// lists; unlocking brings all of them back.
TEST(QvSwitchDestinationAddressPanel, DisablingGreysOutEachRowsCaptionAndBothLists)
{
    qvswitch_on_page t;
    CommonDeviceMainPage& page = t.page;
    DALI2MemoryBank& bank3 = t.bank3();
    // Group 2 in every row, so each row's second list has entries.
    for (unsigned i = 0; i < 4; ++i) bank3[21 + i] = 0x85;
    dali2_qv_dest_address_panel panel(&page, &page, 0);
    panel.load_from_settings(0);
    ASSERT_EQ(panel.rows->row_count(), 4);
    for (const bool enabled : {false, true}) {
        if (enabled)
            panel.enable_controls();
        else
            panel.disable_controls();
        for (int r = 0; r < 4; ++r) {
            const prim_secodary_data_panel* row = panel.rows->row(r);
            EXPECT_EQ(row->caption()->isEnabled(), enabled) << "caption of row " << r;
            EXPECT_EQ(row->primary()->isEnabled(), enabled) << "kind list of row " << r;
            EXPECT_EQ(row->secondary()->isEnabled(), enabled) << "group list of row " << r;
        }
    }
}

// Destinations never read: the user sets the first row only, and the other
// rows' cells stay as they were (absent) instead of taking "keine" from
// rows nobody touched.
TEST(QvSwitchDestinationAddressPanel, OnlyTheRowTheUserSetIsWrittenIntoCellsNeverRead)
{
    qvswitch_on_page t;
    CommonDeviceMainPage& page = t.page;
    DALI2MemoryBank& bank3 = t.bank3();
    for (unsigned i = 0; i < 4; ++i) bank3[21 + i].reset();
    dali2_qv_dest_address_panel panel(&page, &page, 0);
    panel.load_from_settings(0);

    QComboBox* primary = panel.rows->row(0)->primary();
    const int address = primary->findData(3);
    ASSERT_GE(address, 0);
    primary->setCurrentIndex(address);
    emit primary->activated(address);
    QComboBox* secondary = panel.rows->row(0)->secondary();
    const int five = secondary->findData(5);
    ASSERT_GE(five, 0);
    secondary->setCurrentIndex(five);
    emit secondary->activated(five);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank3[21].value_or(0x11), 0x0B) << "short address 5";
    for (unsigned i = 1; i < 4; ++i) EXPECT_FALSE(bank3[21 + i].has_value()) << "row " << i;
}
