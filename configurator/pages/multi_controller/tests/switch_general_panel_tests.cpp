// The switch coupler's settings tab: the power-up sequence chosen from the
// four tables, the delay text, and the address section's load and store.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>

#include <QPushButton>

#include <map>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/switch/switch_general_panel.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/framework/bus_action.h"
#include "platform/archive/archive_object.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QTemporaryFile>

#include "configurator/texts/resource_strings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

TEST(SwitchGeneral, PowerUpSequenceAndDelayText)
{
    using cells = std::array<uint8_t, 4>;
    EXPECT_EQ(switch_general::chosen_sequence(cells{0x85, 0x83, 0x00, 0x83}), (std::pair{1, 3})) << "lower table on a tie";
    EXPECT_FALSE(switch_general::chosen_sequence(cells{0x05, 0x03, 0x00, 0x01}));
    EXPECT_FALSE(switch_general::chosen_sequence(cells{0xFF, 0x00, 0x00, 0x00})) << "delay 127 is never chosen";
    EXPECT_EQ(switch_general::chosen_sequence(cells{0xFF, 0x00, 0x80, 0x00}), (std::pair{2, 0}));

    EXPECT_EQ(switch_general::parse_delay(L"0"), uint8_t{0});
    EXPECT_EQ(switch_general::parse_delay(L" 120 "), uint8_t{120});
    // The page offers 0 to 120 seconds ("[0…120sec]"). 127 would store 0xFF,
    // which a load never takes as a chosen sequence: refused like 121..126.
    for (const wchar_t* bad : {L"121", L"126", L"127", L"130", L"abc", L"", L"-1", L"12a", L"1000"})
        EXPECT_FALSE(switch_general::parse_delay(bad)) << std::wstring(bad).size();
}

namespace {

class SwitchGeneralPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_switch_general_panel();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device = b.network->get_or_add_sub_device(1, 4, device_class::dali2_control_device);
        device->short_address = 4;
        auto s = std::make_shared<DALISwitch_DeviceSettings2>();
        s->image[4] = uint8_t{1};
        s->image[3] = uint8_t{7};
        device->settings = s;
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    DALISwitch_DeviceSettings2& edit() { return dynamic_cast<DALISwitch_DeviceSettings2&>(*get_device_settings(*device)); }

    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

TEST_F(SwitchGeneralPanelTest, TheAddressSectionLoadsAndStoresItsCells)
{
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.address_enable->isChecked());
    EXPECT_EQ(panel.address->currentIndex(), 7);
    EXPECT_TRUE(panel.address->isEnabled());
    EXPECT_FALSE(panel.modified);

    panel.address->setCurrentIndex(12);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(edit().image[3].value(), 12);
    EXPECT_EQ(edit().image[4].value(), 1);

    panel.address_disable->click();
    EXPECT_TRUE(panel.modified);
    EXPECT_FALSE(panel.address->isEnabled());
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(edit().image[4].value(), 0);
    EXPECT_EQ(edit().image[3].value(), 12) << "the address is kept while disabled";
}

// Every control of dialog 227 carries its dialog id.
TEST_F(SwitchGeneralPanelTest, TheControlsCarryTheirDialogIds)
{
    DALISwitchGeneralPanel panel(page.get(), page.get());
    std::map<int, std::vector<QWidget*>> found;
    for (QWidget* w : panel.findChildren<QWidget*>())
        if (const int id = w->property("dlg_item_id").toInt()) found[id].push_back(w);
    std::vector<int> ids{1507, 1497, 1498, 1499, 1502, 1500, 1506, 1503, 1504, 1218, 1496, 1501, 1000,
                         1401, 1580, 1581, 1579, 1582, 2476, 1146, 1110, 1126, 1231, 1134};
    for (int n = 0; n < 16; ++n) ids.push_back(2040 + n);
    for (const int id : ids) EXPECT_EQ(found[id].size(), 1u) << id;
    const struct {
        int id;
        QWidget* control;
    } named[] = {{1497, panel.master}, {1498, panel.event_message}, {1499, panel.slave}, {1500, panel.destination},
                 {1503, panel.address_enable}, {1504, panel.address_disable}, {1496, panel.address},
                 {1501, panel.search}, {1110, panel.powerup}, {1231, panel.delay}, {2040, panel.groups[0]},
                 {2055, panel.groups[15]}};
    for (const auto& r : named) {
        ASSERT_EQ(found[r.id].size(), 1u) << r.id;
        EXPECT_EQ(found[r.id].front(), r.control) << r.id;
    }
    // Template 227 in Tahoma 8 points; the group toggles are the program's
    // drawn check boxes.
    EXPECT_EQ(get_dialog_template_id(&panel), 227);
    EXPECT_EQ(panel.font().pointSize(), 8);
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(qobject_cast<GCheckBox*>(found[2040 + n].front())) << 2040 + n;
}

// Search: from the address after the chosen one, the first address no gear
// of the network uses is asked QUERY CONTROL GEAR PRESENT (opcode 0x91 to
// address byte 2a+1); the first that stays silent is chosen. An address that
// answers is taken, so when no address up to 63 is silent the combo shows
// none, as it does when the network leaves none free.
TEST(SwitchGeneralSearch, TheFirstSilentFreeAddressIsChosenElseNone)
{
    const struct {
        const char* name;
        int chosen;
        std::vector<uint8_t> in_network, on_bus;
        int expected;
        std::vector<uint16_t> frames;
    } cases[] = {
        {"a free address that answers is passed over", 5, {}, {6}, 7, {0x0D91, 0x0F91}},
        {"the network leaves none free from 63 on", 62, {63}, {}, -1, {}},
        {"the last free address answers", 62, {}, {63}, -1, {0x7F91}},
        {"after 63 the search starts at 0", 63, {0, 1}, {}, 2, {0x0591}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page_bench bench(false);  // a gear at 5 in the network, none on the bus
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_switch_general_panel();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device_ptr coupler = bench.network->get_or_add_sub_device(1, 4, device_class::dali2_control_device);
        coupler->short_address = 4;
        auto s = std::make_shared<DALISwitch_DeviceSettings2>();
        s->image[4] = uint8_t{1};
        s->image[3] = static_cast<uint8_t>(c.chosen);
        coupler->settings = s;
        for (const uint8_t a : c.in_network) bench.network->get_or_add_sub_device(0, a, device_class::control_gear)->short_address = a;
        for (const uint8_t a : c.on_bus) {
            auto gear = std::make_unique<SimDALI2Gear>();
            gear->set_short_address(a);
            bench.bus->add_device(std::move(gear));
        }
        {
            MultiDeviceMainPage page;
            page.activate(coupler->id, bench.network);
            DALISwitchGeneralPanel panel(&page, &page);
            panel.load_from_settings(0);
            ASSERT_EQ(panel.address->currentIndex(), c.chosen);
            panel.O_search_click();
            EXPECT_EQ(panel.address->currentIndex(), c.expected);
        }
        std::vector<uint16_t> queries;
        for (const recording_bus::frame& f : bench.bus->sent())
            if ((f.data & 0xFF) == 0x91) queries.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
        EXPECT_EQ(queries, c.frames);
        page_services().read_devices_on_select = nullptr;
    }
}

// The power-up list: "keine Änderung" (string 482) with data -1, then
// "Start " followed by string 407 ("Sequenz %d") for the sequences 0..3 with
// data 0..3: the built-in words, or the English program's strings file.
TEST_F(SwitchGeneralPanelTest, ThePowerUpEntriesComeFromTheStringTable)
{
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    QTemporaryFile english;
    ASSERT_TRUE(english.open());
    ASSERT_GT(english.write("482\tno change\n407\tSequence %d\n"), 0);
    english.close();
    const struct {
        const QTemporaryFile* strings;
        const char* unchanged;
        const char* sequence;
    } cases[] = {
        {&none, "keine \xc3\x84nderung", "Start Sequenz "},
        {&english, "no change", "Start Sequence "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unchanged);
        ASSERT_TRUE(load_english_strings(c.strings->fileName().toStdString()));
        program_texts texts;
        DALISwitchGeneralPanel panel(page.get(), page.get());
        ASSERT_EQ(panel.powerup->count(), 5);
        EXPECT_EQ(panel.powerup->itemText(0).toStdString(), c.unchanged);
        EXPECT_EQ(panel.powerup->itemData(0).toInt(), -1);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(panel.powerup->itemText(n + 1).toStdString(), c.sequence + std::to_string(n));
            EXPECT_EQ(panel.powerup->itemData(n + 1).toInt(), n);
        }
    }
    load_english_strings(none.fileName().toStdString());
}


namespace {

// Korrel devices whose firmware is known, so that the sections their
// features open are loaded: the switch coupler (class 6, type 1) with the
// power-up section, a class-5 device (type 8) with the access mode section.
class SwitchCouplerPanelTest : public SwitchGeneralPanelTest {
protected:
    void show(int type, uint8_t address, int cls)
    {
        coupler = b.network->get_or_add_sub_device(type, address, cls);
        coupler->short_address = address;
        coupler->variant_word = 1;
        coupler->set_firmware_version(0x050000);
        auto s = std::make_shared<DALISwitch_DeviceSettings2>();
        for (uint32_t t = 0; t < 4; ++t) s->get_table(t)[10] = uint8_t{0};
        s->image[0] = uint8_t{2};
        s->image[1] = uint8_t{9};
        s->validity.set(0);
        coupler->settings = s;
        page->activate(coupler->id, b.network);
    }
    DALISwitch_DeviceSettings2& coupler_edit()
    {
        return dynamic_cast<DALISwitch_DeviceSettings2&>(*get_device_settings(*coupler));
    }
    device_ptr coupler;
};

}  // namespace

// The shown sections stack from y = 10 px down, 10 px apart: address,
// groups, reactions and power-up for a switch device, access mode and
// address for a class-5 device.
TEST_F(SwitchCouplerPanelTest, TheShownSectionsStackTenPixelsApart)
{
    const struct {
        int type, cls;
        std::vector<const char*> sections;
    } cases[] = {{1, 6, {"address", "groups", "reactions", "powerup"}}, {8, 5, {"access", "address"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        show(c.type, 6, c.cls);
        DALISwitchGeneralPanel panel(page.get(), page.get());
        panel.load_from_settings(0);
        panel.resize(700, 900);
        panel.QWidget::show();
        QCoreApplication::processEvents();
        panel.layout()->activate();
        const std::map<std::string, QGroupBox*> boxes = {{"access", panel.access_group},
                                                         {"address", panel.address_group},
                                                         {"groups", panel.groups_group},
                                                         {"reactions", panel.reactions_group},
                                                         {"powerup", panel.powerup_group}};
        int top = 10;
        for (const char* name : c.sections) {
            const QGroupBox* box = boxes.at(name);
            EXPECT_TRUE(box->isVisibleTo(&panel)) << name;
            EXPECT_EQ(box->y(), top) << name;
            top = box->y() + box->height() + 10;
        }
    }
}

// The delay typed for a power-up sequence: the edge of the offered range
// comes back after a reload; 127 is refused on store instead of being
// written as a cell the next load shows as "keine Änderung".
TEST_F(SwitchCouplerPanelTest, ThePowerUpDelayKeepsToTheOfferedRange)
{
    show(1, 6, 6);
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.powerup->isEnabled());
    const int sequence_2 = panel.powerup->findData(2);
    ASSERT_GE(sequence_2, 0);
    panel.powerup->setCurrentIndex(sequence_2);

    panel.delay->setText(QStringLiteral("120"));
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(coupler_edit().get_table(2)[10].value(), 0x80 | 120);
    DALISwitchGeneralPanel reloaded(page.get(), page.get());
    reloaded.load_from_settings(0);
    EXPECT_EQ(reloaded.powerup->currentData().toInt(), 2);
    EXPECT_EQ(reloaded.delay->text(), QStringLiteral("120"));

    panel.delay->setText(QStringLiteral("127"));
    while (!page->pop_store_error().empty()) {
    }
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(coupler_edit().get_table(2)[10].value(), 0x80 | 120) << "a refused store leaves the cell";
    EXPECT_EQ(page->pop_store_error(), L"Die Verzögerung muss eine Zahl von 0 bis 120 Sekunden sein.")
        << "the refusal goes to the page's store messages";
}

// Event message mode with no destination chosen stores the index as a
// byte: 0xFF, no address, rather than address 0.
TEST_F(SwitchCouplerPanelTest, AnEventModeWithoutDestinationStoresNoAddress)
{
    show(8, 7, 5);
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.event_message->isChecked());
    ASSERT_EQ(panel.destination->currentIndex(), 9);
    panel.destination->setCurrentIndex(-1);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(coupler_edit().image[0].value(), 2);
    EXPECT_EQ(coupler_edit().image[1].value(), 0xFF);
}

// A group change that cannot reach the device (another operation holds the
// bus) is told as not made, the boxes fall back to the mask the device
// holds, and the tree is drawn again, as after a change the device refuses.
TEST_F(SwitchCouplerPanelTest, AGroupWriteThatCannotRunIsToldAndTheTreeRebuilt)
{
    show(1, 6, 6);
    const program_log log("switch_groups_busy");
    ASSERT_TRUE(log.added);
    int rebuilds = 0;
    page_services().rebuild_tree = [&rebuilds](int, uint32_t) { ++rebuilds; };
    coupler->groups = 0x0003;
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.groups[0]->get_check());
    ASSERT_FALSE(panel.groups[5]->get_check());
    {
        io_operation_lock held(b.network, "Reading all devices", io_token_once);
        ASSERT_TRUE(held.acquired());
        panel.groups[5]->set_check(1);
        panel.O_group_click();
        finish_posted_bus_actions();
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    page_services().rebuild_tree = nullptr;

    EXPECT_TRUE(b.bus->sent().empty()) << "the work did not run";
    EXPECT_EQ(coupler->groups, 0x0003);
    EXPECT_FALSE(panel.groups[5]->get_check());
    EXPECT_TRUE(panel.groups[0]->get_check());
    EXPECT_NE(log.text().find("message box: Unable to set groups!"), std::string::npos);
    EXPECT_EQ(rebuilds, 1);
}
