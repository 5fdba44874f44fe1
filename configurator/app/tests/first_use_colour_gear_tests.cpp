// A new user's walks through the real program: pages of the colour gear families.

#include "configurator/app/tests/first_use_walk.h"

#include <QCheckBox>
#include <QSlider>
#include <QTabBar>

#include "configurator/model/device_persistence.h"
#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_page.h"
#include "configurator/simulation/sim_0_10v_control_device.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"

namespace {

using rgbw_page = dali1_gear_page<rgbw_traits>;

// The walks start on the main job's virtual bus; the devices are plugged
// into it (a twin on the bus) and appear in the network as the bus's
// catalogue devices do: a node at the twin's address with its product's
// type and the program's settings for it. (A search would find the bare
// twins, but with no product identity of their own they would be typed as
// unknown devices.)
class FirstUseColourGear : public FirstUseMainJob {
protected:
    device_ptr plug_in(CDALINetwork& network, std::unique_ptr<SimDeviceInterface> twin, int device_class, uint8_t address,
                       int type, const std::wstring& name)
    {
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        EXPECT_TRUE(bus);
        if (!bus) return nullptr;
        bus->add_device(std::move(twin));
        device_ptr node = network.get_or_add_sub_device(0, address, device_class);
        EXPECT_TRUE(node);
        if (!node) return nullptr;
        node->short_address = address;
        node->type = type;
        node->name = name;
        EXPECT_TRUE(persistence_hooks().create_settings);
        node->settings = std::shared_ptr<BaseDeviceSettings>(persistence_hooks().create_settings(*node));
        window().rebuild_tree();
        return node;
    }

    // Clicks the device, waits for its page and presses Read.
    template <class Page>
    Page* open_and_read(const device_ptr& node)
    {
        click_device(node->id);
        EXPECT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
        wait_for([] { return false; }, 100ms);
        Page* page = nullptr;
        EXPECT_TRUE(wait_for([&] { return (page = dynamic_cast<Page*>(shown_device_page(shown_page()))) != nullptr; }))
            << "the device's own page is shown";
        if (!page) return nullptr;
        EXPECT_TRUE(bar().read_button()->isEnabled());
        bar().read_button()->click();
        EXPECT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        return page;
    }

    void press_write()
    {
        ASSERT_TRUE(bar().write_button()->isEnabled());
        bar().write_button()->click();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    }

    // A click on the page's tab of that title.
    void show_tab(const QString& title)
    {
        for (QTabBar* bar : shown_page()->findChildren<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == title && bar->isVisible()) {
                    bar->setCurrentIndex(i);
                    QApplication::processEvents();
                    return;
                }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }

    static void type_into(QLineEdit* edit, const QString& text)
    {
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        edit->setText(text);
        emit edit->textEdited(text);
    }
};

// An RGBW gear on the virtual bus: its page reads the scenes and colours
// the gear holds; a scene's level and colour are typed in and written; the
// gear holds them, and after a change on the bus a second Read shows it.
TEST_F(FirstUseColourGear, AnRgbwGearsSceneIsTypedInWrittenAndReadBack)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    const uint8_t address = static_cast<uint8_t>(network->get_next_free_short_address(device_class::control_gear, 0));
    auto twin = std::make_unique<SimDALIRGB>();
    SimDALIRGB* sim = twin.get();
    sim->short_address = address;
    sim->scenes[6] = 170;
    sim->scene_colour[6] = {10, 20, 30, 40, 255, 255, 0, 0};
    constexpr int rgbw_type = 250;
    const device_ptr gear = plug_in(*network, std::move(twin), device_class::control_gear, address, rgbw_type, L"RGBW gear");
    ASSERT_TRUE(gear);
    new_boxes();

    rgbw_page* page = open_and_read<rgbw_page>(gear);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->operation_result, 1) << std::string(page->status_text.begin(), page->status_text.end());
    EXPECT_TRUE(page->scene_boxes[6]->isChecked());
    EXPECT_EQ(page->scene_colour_edits[6][1]->text(), "20");

    // Scene 6 at a new level and colour.
    type_into(page->scene_edits[6], "50");
    type_into(page->scene_colour_edits[6][0], "200");
    type_into(page->scene_colour_edits[6][3], "0");
    EXPECT_TRUE(page->is_modified());
    press_write();
    EXPECT_EQ(page->operation_result, 1) << std::string(page->status_text.begin(), page->status_text.end());
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(sim->scene_colour[6][0], 200);
    EXPECT_EQ(sim->scene_colour[6][1], 20);
    EXPECT_EQ(sim->scene_colour[6][3], 0);
    const int written = sim->scenes[6];
    EXPECT_NE(written, 170);

    // The gear changes on the bus; Read shows what it holds.
    sim->scene_colour[6][2] = 99;
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(page->scene_colour_edits[6][2]->text(), "99");
    EXPECT_EQ(page->scene_colour_edits[6][0]->text(), "200");
    screenshot("first_use_rgbw_gear_page.png");
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The DALI-2 0-10 V device on the virtual bus: its settings tab shows what
// bank 3 holds; the repeat period is typed in and written; the device holds
// it, and a second Read shows a change made on the bus.
TEST_F(FirstUseColourGear, TheZeroTenVoltDevicesRepeatPeriodIsTypedInWrittenAndReadBack)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    const uint8_t address =
        static_cast<uint8_t>(network->get_next_free_short_address(device_class::dali2_control_device, 0));
    auto twin = std::make_unique<Sim0_10V_DALI2_Device>();
    Sim0_10V_DALI2_Device* sim = twin.get();
    sim->set_short_address(address);
    constexpr int input_variant_type = 476;
    const device_ptr node =
        plug_in(*network, std::move(twin), device_class::dali2_control_device, address, input_variant_type,
                L"0-10 V converter");
    ASSERT_TRUE(node);
    const auto repeat_cell = [&] {
        std::lock_guard guard(sim->bank_mutex());
        return sim->memory_banks[3][6].value_or(0);
    };
    new_boxes();

    click_device(node->id);
    ASSERT_TRUE(wait_for([&] { return tree().get_selected_device() == node && shown_page(); }));
    wait_for([] { return false; }, 100ms);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    QLineEdit* period = nullptr;
    ASSERT_TRUE(wait_for([&] { return (period = shown_page()->findChild<QLineEdit*>("repeat_period")) != nullptr; }))
        << "the settings tab shows the repeat period";
    show_tab("Einstellungen");
    ASSERT_TRUE(wait_for([&] { return period->isVisible(); })) << "the settings tab is shown";
    EXPECT_EQ(period->text(), QString::number(repeat_cell() & 0x3F));

    type_into(period, "12");
    press_write();
    EXPECT_EQ(repeat_cell() & 0x3F, 12);
    EXPECT_EQ(repeat_cell() & 0x80, 0x80) << "the cell's other bits are kept";

    {
        std::lock_guard guard(sim->bank_mutex());
        sim->memory_banks[3][6] = static_cast<uint8_t>(0x80 | 33);
    }
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(wait_for([&] {
        period = shown_page()->findChild<QLineEdit*>("repeat_period");
        return period && period->text() == "33";
    })) << (period ? period->text().toStdString() : std::string("no edit"));
    screenshot("first_use_zero_ten_device_page.png");
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

}  // namespace
