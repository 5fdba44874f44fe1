// A new user's walks through the real program: the DALI-2 sensor with
// climate and air-quality inputs, added through the offline devices dialog
// with its twin on the virtual bus, its quantities' tabs edited and written.

#include "configurator/app/tests/first_use_multi_device.h"

#include <QCheckBox>
#include <QTabBar>

#include "common/text/text.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"

using namespace qvswitch;

namespace {

// The dialog's sensor with climate and air-quality inputs (product code 153).
constexpr int climate_air_quality_category = 83;
constexpr int destination_panel = 38;
constexpr int aggregation_panel = 51;

class FirstUseSensor : public FirstUseMultiDevice {
protected:
    // The panel of that registry id the shown tab shows.
    template <class Panel>
    static Panel* shown_panel(QWidget& page, unsigned id)
    {
        for (Panel* p : page.findChildren<Panel*>())
            if (p->isVisible() && p->registry_id == id) return p;
        return nullptr;
    }
    static void choose(QComboBox* list, int data)
    {
        const int at = list->findData(data);
        ASSERT_GE(at, 0) << "the list offers " << data;
        list->setCurrentIndex(at);
        emit list->activated(at);
        QApplication::processEvents();
    }
};

// One quantity's tab: its sensor-control bank, the own general-purpose
// instance of the quantity on the twin, and the values the walk chooses.
struct quantity_case {
    int tab;              // the tab id, the panels' load context
    uint8_t bank;         // the quantity's sensor-control bank
    uint8_t own_instance; // the twin's instance of that quantity
    int group;            // the first destination row's group
    int slave_address;    // the first slave sensor input's address
    int slave_instance;   // and its instance
};

}  // namespace

// The sensor with climate and air-quality inputs added through the offline
// devices dialog: its page, read, shows a tab for each quantity (temperature,
// humidity, air pressure, air quality). On each, the first destination row
// is set to a group and the first slave sensor input is taken with an
// address and an instance; Write puts them into the quantity's
// sensor-control bank on the twin (destination bytes in cells 58..61, a
// group g as 0x81 + 2g; the entries in cells 3..10 with bit 6 for taking
// part and the short address in bits 0..5; their instance numbers in cells
// 11..18, the own sensor's being the device's instance of that quantity),
// and a second Read shows them, without a message box.
TEST_F(FirstUseSensor, EachClimateQuantitysDestinationAndSlaveInputAreWrittenAndReadAgain)
{
    dialog_addition added;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        add_from_dialog(dialog, n, true, climate_air_quality_category, added);
    });
    const uint32_t id = added.id;
    SimDeviceInterface* const twin = added.twin;
    ASSERT_TRUE(network);
    ASSERT_NE(id, 0u) << "the dialog added the sensor";
    ASSERT_TRUE(twin) << "with its twin on the virtual bus";
    const device_ptr sensor = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == id; });
    ASSERT_TRUE(sensor);
    EXPECT_TRUE(sensor->is_product_code(153));
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(id).isValid(); }));
    new_boxes();

    click_device(id);
    MultiDeviceMainPage* page = page_of(id);
    ASSERT_TRUE(page) << "the sensor opens the multi-device page";
    wait_for([] { return false; }, 100ms);
    press_read(*page);

    // The twin's instances, keyed in the order of their flag bits 0, 1, 2,
    // 4, 3, 5: occupancy 0, light 1, then the general-purpose instances of
    // temperature (2), air pressure (3), humidity (4) and air quality (5).
    const quantity_case cases[] = {
        {1021, 5, 2, 3, 9, 6},
        {1022, 6, 4, 7, 10, 2},
        {1023, 7, 3, 12, 11, 30},
        {1024, 8, 5, 15, 12, 17},
    };
    const uint8_t own_address = sensor->short_address;
    for (const quantity_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab);
        click_tab(*page, c.tab);
        auto* destinations = shown_panel<dali2_qv_dest_address_panel>(*page, destination_panel);
        auto* inputs = shown_panel<dali2_qv_gpi_sensor_agregation_panel>(*page, aggregation_panel);
        ASSERT_TRUE(destinations) << "the tab shows its destination addresses";
        ASSERT_TRUE(inputs) << "the tab shows its slave sensor inputs";
        EXPECT_EQ(inputs->own_instance->text().toStdString(), "Instance Nr. " + std::to_string(c.own_instance));

        choose(destinations->rows->row(0)->primary(), 2);  // "Gruppe"
        choose(destinations->rows->row(0)->secondary(), c.group);
        ASSERT_FALSE(inputs->entries[1]->isChecked());
        inputs->entries[1]->click();
        choose(inputs->addresses[0], c.slave_address);
        choose(inputs->instances[0], c.slave_instance);
        EXPECT_TRUE(page->is_modified());
        press_write(*page);
        EXPECT_FALSE(page->is_modified());

        const DALI2MemoryBank& bank = sim24_bank(*twin, c.bank);
        EXPECT_EQ(bank[58].value_or(0), 0x81 + 2 * c.group) << "the first destination: the group";
        for (unsigned cell = 59; cell <= 61; ++cell) EXPECT_EQ(bank[cell].value_or(0xAA), 0) << "cell " << cell << ": none";
        EXPECT_EQ(bank[3].value_or(0xFF), own_address) << "the own sensor, not taking part";
        EXPECT_EQ(bank[11].value_or(0xFF), c.own_instance) << "the own sensor's instance";
        EXPECT_EQ(bank[4].value_or(0), 0x40 | c.slave_address) << "the first slave input takes part";
        EXPECT_EQ(bank[12].value_or(0), c.slave_instance);
        EXPECT_EQ(bank[25].value_or(0xFF) >> 6, 0) << "evaluated by the mean";
    }
    // The other quantities' banks keep what was written to each.
    for (const quantity_case& c : cases)
        EXPECT_EQ(sim24_bank(*twin, c.bank)[58].value_or(0), 0x81 + 2 * c.group) << "bank " << int(c.bank);

    press_read(*page);
    for (const quantity_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " read again");
        click_tab(*page, c.tab);
        auto* destinations = shown_panel<dali2_qv_dest_address_panel>(*page, destination_panel);
        auto* inputs = shown_panel<dali2_qv_gpi_sensor_agregation_panel>(*page, aggregation_panel);
        ASSERT_TRUE(destinations);
        ASSERT_TRUE(inputs);
        EXPECT_EQ(destinations->rows->row(0)->primary()->currentData().toInt(), 2);
        EXPECT_EQ(destinations->rows->row(0)->secondary()->currentData().toInt(), c.group);
        EXPECT_EQ(destinations->rows->row(1)->primary()->currentData().toInt(), 0) << "keine";
        EXPECT_FALSE(inputs->entries[0]->isChecked());
        EXPECT_TRUE(inputs->entries[1]->isChecked());
        EXPECT_EQ(inputs->addresses[0]->currentData().toInt(), c.slave_address);
        EXPECT_EQ(inputs->instances[0]->currentData().toInt(), c.slave_instance);
        EXPECT_FALSE(inputs->entries[2]->isChecked());
    }
    screenshot("first_use_sensor_climate_tabs.png");
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}
