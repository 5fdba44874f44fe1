// The radio gear's scene page against its twin, and the radio texts.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"
#include "configurator/pages/clock_radio_bus/tests/twins.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/settings/radio_settings.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

TEST(RadioTexts, PowerFieldsAndBells)
{
    const struct {
        uint8_t r;
        const wchar_t* text;
    } power[] = {{0, L"20.0W"}, {10, L"7.4W"}, {30, L"995.7mW"}, {80, L"6.7mW"}};
    for (const auto& p : power) EXPECT_EQ(power_limit_text(p.r), p.text) << int(p.r);
    EXPECT_EQ(format_si_value(0.0000042, L"{0:.1f}{1}"), L"4.2\u03BC");

    DALI2MemoryBank station(6);
    EXPECT_FALSE(station_has_valid_text(station));
    const std::string full(250, 'x');
    ASSERT_TRUE(write_field_text(station, 4, 250, full));
    EXPECT_TRUE(station_has_valid_text(station)) << "250 bytes fill the field without a zero";
    EXPECT_FALSE(write_field_text(station, 4, 250, full + "y"));
    station.cells[253].reset();
    EXPECT_FALSE(station_has_valid_text(station)) << "runs into an absent cell";
    set_station_bell(station, 2);
    EXPECT_EQ(station_bell(station), 2);
    EXPECT_EQ(station_text(station), "/spiffs/bell3.mp3");

    DALI2MemoryBank wifi(4);
    for (auto [c, v] : {std::pair{3, 0xC0}, {4, 0xA8}, {5, 0x01}, {6, 0x14}}) wifi.cells[c] = uint8_t(v);
    EXPECT_EQ(format_ipv4(wifi), "192.168.1.20");
}

constexpr uint8_t radio_address = 4;

class RadioOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_clock_radio_bus_pages();
            return true;
        }();
        (void)installed;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> t = make_radio_twin(radio_address);
        twin = t.get();
        b.bus->add_device(std::move(t));
        device = b.network->get_or_add_sub_device(0, radio_address, device_class::control_gear);
        device->short_address = radio_address;
        device->type = 442;
        device->settings = std::make_shared<DALI2_Radio_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    DALI2_Radio_scenes_block* block()
    {
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
        if (!modular) return nullptr;
        const auto it = modular->created().find(109);
        return it == modular->created().end() ? nullptr : dynamic_cast<DALI2_Radio_scenes_block*>(it->second.get());
    }
    // Settings as after a read: scene levels known, scene 3 a web radio.
    void fill_settings()
    {
        for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
            dali_scenes_adapter levels(s);
            for (uint8_t n = 0; n < 16; ++n) levels.set_scene_level(n, n == 3 ? 200 : 255);
            DALI2MemoryBank* station = memory_bank_adapter(9, s).get_settings_bank(true);
            station->cells[3] = uint8_t(1);
            write_field_text(*station, 4, 250, "http://radio.example/a/b");
        }
    }

    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

TEST_F(RadioOnTheBus, RowsShowTheScenesAndTheEditorSaves)
{
    fill_settings();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    blk->load_from_settings(0);
    EXPECT_TRUE(blk->row(3)->active()->isChecked());
    EXPECT_EQ(blk->row(3)->mode_text()->text(), QStringLiteral("Web Radio MP3"));
    EXPECT_FALSE(blk->row(4)->active()->isChecked());
    EXPECT_NE(blk->row(3)->hint_text().find(L"radio.example~/a~/b"), std::wstring::npos);
    blk->row(3)->set_raw_display(true);
    EXPECT_EQ(blk->row(3)->level()->text(), QStringLiteral("200"));

    // The editor: scene 5 as door bell 3 at level 180.
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    editor->set_scene(5, device);
    editor->mode()->setCurrentIndex(editor->mode()->findData(3));
    EXPECT_TRUE(editor->melody()->isVisibleTo(editor.get()));
    EXPECT_FALSE(editor->link()->isVisibleTo(editor.get()));
    editor->melody()->setCurrentIndex(2);
    editor->volume()->setValue(180);
    b.bus->clear();
    ASSERT_TRUE(editor->apply()) << wstring_to_utf8(editor->last_error());
    const DALI2MemoryBank& station = radio_twin_bank(*twin, 11);
    EXPECT_EQ(station[3], 3);
    EXPECT_EQ(read_field_text(station, 4, 250), "/spiffs/bell3.mp3");
    EXPECT_EQ(radio_twin_scene_level(*twin, 5), 180);
    // Both settings objects took the scene; the row shows it.
    EXPECT_EQ(dali_scenes_adapter(device->settings.get()).get_scene_level(5), 180);
    EXPECT_EQ(memory_bank_adapter(11, get_device_settings(*device)).get_existing_settings_bank()->cells[3], 3);
    EXPECT_TRUE(blk->row(5)->active()->isChecked());

    // Level 255: the scene is removed.
    editor->set_scene(5, device);
    editor->volume()->setValue(255);
    EXPECT_EQ(editor->volume_text()->text(), QStringLiteral("MASK"));
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(radio_twin_scene_level(*twin, 5), 255);
}

TEST_F(RadioOnTheBus, RefusedAndFailedSavesChangeNothing)
{
    fill_settings();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    editor->set_scene(6, device);
    editor->mode()->setCurrentIndex(editor->mode()->findData(2));
    editor->link()->clear();
    b.bus->clear();
    EXPECT_FALSE(editor->apply());
    EXPECT_EQ(editor->last_error(), L"Please enter a Radio Stream link.");
    editor->link()->setText(QString(300, 'a'));
    EXPECT_FALSE(editor->apply());
    EXPECT_TRUE(b.bus->sent().empty()) << "nothing goes out for refused input";

    // Nobody answers: the write fails and the settings keep the scene as it was.
    editor->link()->setText("http://x");
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    EXPECT_FALSE(editor->apply());
    EXPECT_EQ(editor->last_error(), page_text(439, L"An Error occured during saving!"));
    EXPECT_FALSE(memory_bank_adapter(12, get_device_settings(*device)).get_existing_settings_bank());

    // Ctrl-style "all rows" and clearing the levels.
    blk->set_all_active(true);
    EXPECT_TRUE(blk->row(7)->active()->isChecked());
    EXPECT_EQ(blk->row(7)->level()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(254, false));
    blk->clear_levels();
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), 255);
    EXPECT_FALSE(blk->row(3)->active()->isChecked());
}

}  // namespace
