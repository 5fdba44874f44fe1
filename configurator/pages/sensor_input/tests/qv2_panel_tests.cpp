// The QV2 sensor's LED panel on a sensor found on the virtual bus: the
// device gets the QV2 settings, the red-LED box is read from bank 0
// location A6, changed, written and kept in the device's stored record;
// a record of the plain control-device settings (older files) comes back
// as QV2 settings.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "configurator/adapters/edit_settings.h"
#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/addressing_events.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_persistence.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/qv2_air/qv2_air_panels.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/tests/twins.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/layout.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t sa = 7;
constexpr uint8_t led_location = 0xA6;

void install_once()
{
    static const bool installed = [] {
        page_test_app();
        install_sensor_input_pages();
        install_control_device_io(platform::archive_classes());
        register_settings_classes(settings_classes());
        install_catalogue_services();
        install_settings_conversion();
        register_settings_archive_classes(platform::archive_classes());
        register_model_archive_classes(platform::archive_classes());
        return true;
    }();
    (void)installed;
}

std::vector<uint8_t> store(CDALIDevice& d)
{
    platform::CArchive ar;
    d.Serialize(ar);
    return ar.buffer();
}

device_ptr open_record(const std::vector<uint8_t>& record)
{
    auto d = std::make_shared<CDALIDevice>();
    platform::CArchive ar(record, &platform::archive_classes());
    d->Serialize(ar);
    return d;
}

}  // namespace

TEST(Qv2GeneralPanel, AQv2FoundOnTheBusEditsItsRedLedAndKeepsItsClassInTheFile)
{
    install_once();
    page_bench b{false};
    std::unique_ptr<SimDeviceInterface> owned = make_qv2_sensor_twin(sa);
    SimDeviceInterface* twin = owned.get();
    sim24_bank(*twin, 0)[led_location] = 0x01;  // red LED off at motion
    b.bus->add_device(std::move(owned));

    // The addressing engine's run over the devices at their addresses, as
    // the wizard starts it; the node it records gets the factory's settings.
    addressing_hooks().create_settings = [](CDALIDevice& d) {
        d.settings = create_device_settings_shared(d.shared_from_this());
    };
    {
        CDALIAddressing engine;
        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        engine.options.input_devices = false;
        engine.options.mode = addressing_mode::current_device_list;
        engine.events.notify = [] {};
        engine.start(b.network, engine.options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            engine.events.drain([&](addressing_event& e) {
                if (is_question_event(e.kind)) engine.answer.answer(1);
                if (e.kind == addressing_event_kind::physical_selection_begins) engine.physical_selection_done = true;
            });
            if (!engine.is_running() && engine.events.pending() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine.wait();
    }
    addressing_hooks().create_settings = nullptr;
    device_ptr device = b.network->get_immediate_sub_device_at_address(sa, device_class::dali2_control_device);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type, 412);
    ASSERT_TRUE(dynamic_cast<DALIQV2_DeviceSettings*>(device->settings.get()))
        << (device->settings ? device->settings->GetRuntimeClass()->m_lpszClassName : "no settings");
    EXPECT_FALSE(device->settings->has_groups());
    EXPECT_TRUE(device->settings->get_parameter_sections().empty());
    reset_edit_settings(*device);

    const std::shared_ptr<BaseDeviceIO> io = create_device_io(device);
    ASSERT_TRUE(io);
    const io_results_t read = io->read_device(*device);
    ASSERT_TRUE(read == io_success || read == io_partial) << read;
    reset_edit_settings(*device);

    auto page = std::make_unique<CommonDeviceMainPage>();
    page->activate(device->id, b.network);
    DALIQV2_GeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.red_led->isEnabled());
    EXPECT_EQ(panel.red_led->checkState(), Qt::Unchecked) << "A6 = 1: off";

    panel.red_led->click();
    EXPECT_EQ(panel.red_led->checkState(), Qt::Checked);
    ASSERT_TRUE(panel.store_to_settings(0));
    BaseDeviceSettings* edited = get_device_settings(*device);
    ASSERT_TRUE(dynamic_cast<DALIQV2_DeviceSettings*>(edited));
    EXPECT_EQ(static_cast<DALIQV2_DeviceSettings*>(edited)->get_memory_bank(0)[led_location], optional_byte(uint8_t{0}));

    // The write copies A6 into A7 through the maker's bank-0 write mode.
    dali_utilities::set_bank0_write_mode_values(bank0_write_mode_values{0x8E, 0x80, 0x5A});
    sim24_bank(*twin, 0)[0x8E] = 0x07;
    const io_results_t written = io->write_device(*device, *edited);
    dali_utilities::set_bank0_write_mode_values(std::nullopt);
    EXPECT_NE(written, io_wrong_settings);
    EXPECT_NE(written, io_command_failed);
    // WRITE MEMORY LOCATION A7 with 0: C5 A7 00.
    const auto sent = b.bus->sent();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const recording_bus::frame& f) { return f.data == 0xC5A700; }))
        << "A7 := 0 (on)";
    commit_edit_settings(*device);

    // Saved and opened again: the QV2 class and the LED cell come back.
    const device_ptr opened = open_record(store(*device));
    auto* again = dynamic_cast<DALIQV2_DeviceSettings*>(opened->settings.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_memory_bank(0)[led_location], optional_byte(uint8_t{0}));
}

TEST(Qv2GeneralPanel, AnOlderRecordOfPlainControlDeviceSettingsOpensAsQv2Settings)
{
    install_once();
    CDALIDevice old(412, sa, device_class::dali2_control_device);
    old.type = 412;
    auto plain = std::make_shared<BaseDALI2ControlDeviceSettings>();
    plain->get_memory_bank(0)[led_location] = 0x00;
    plain->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell] = 3;
    old.settings = plain;
    const device_ptr opened = open_record(store(old));
    auto* s = dynamic_cast<DALIQV2_DeviceSettings*>(opened->settings.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_memory_bank(0)[led_location], optional_byte(uint8_t{0}));
    EXPECT_EQ(s->parameters[BaseDALI2ControlDeviceSettings::instance_count_cell], optional_byte(uint8_t{3}));

    // Another control device keeps the plain class.
    CDALIDevice other(244, sa, device_class::dali2_control_device);
    other.type = 244;
    other.settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    const device_ptr kept = open_record(store(other));
    ASSERT_TRUE(kept->settings);
    EXPECT_EQ(std::string(kept->settings->GetRuntimeClass()->m_lpszClassName), "BaseDALI2ControlDeviceSettings");
}

// The LED panel takes half its host's room (less the 12 dialog units of the
// margin) with the group box stretched across it, and a click on the box
// marks the panel modified and tells the page at once (the modified notice
// reaches the enclosing page, which then counts as modified itself).
TEST(Qv2GeneralPanel, HalfTheHostsWidthAndAClickTellsThePage)
{
    install_once();
    CommonDeviceMainPage page;
    page.resize(900, 600);
    page.show();
    auto* panel = new DALIQV2_GeneralPanel(&page, page.panel_area());
    panel->QWidget::show();
    QCoreApplication::processEvents();
    const int half = (page.panel_area_room() - dialog_units_to_pixels_x(panel, 12)) / 2;
    EXPECT_NEAR(panel->width(), half, 1);
    QWidget* group = panel->red_led->parentWidget();
    EXPECT_EQ(group->property("dlg_item_id").toInt(), 1000);
    EXPECT_EQ(get_dialog_template_id(panel), 486);
    EXPECT_GT(group->width(), half - dialog_units_to_pixels_x(panel, 12)) << "the group box fills the panel";

    panel->red_led->setEnabled(true);
    panel->red_led->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->modified);
    EXPECT_TRUE(page.is_modified()) << "the page is told at once";
    EXPECT_EQ(page.modified, 1u) << "by the notice, not by asking its panels";
}

// Greying the host greys the box through the panel's own disable_controls,
// and enabling it again enables the box.
TEST(Qv2GeneralPanel, TheHostsEnablingReachesTheCheckBox)
{
    install_once();
    CommonDeviceMainPage page;
    page.resize(900, 600);
    page.show();
    auto* panel = new DALIQV2_GeneralPanel(&page, page.panel_area());
    panel->QWidget::show();
    QCoreApplication::processEvents();
    panel->setEnabled(false);
    EXPECT_TRUE(panel->red_led->testAttribute(Qt::WA_ForceDisabled)) << "disable_controls ran";
    panel->setEnabled(true);
    EXPECT_FALSE(panel->red_led->testAttribute(Qt::WA_ForceDisabled)) << "enable_controls ran";
    EXPECT_TRUE(panel->red_led->isEnabled());
}
