// A picture of the scenes panel of tunable-white colour gear under a real
// display, saved as an artefact of the build (looked at, not compared).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"

namespace {

// Renders the scenes panel of one simulated device to a PNG file. The test fills a settings
// object, hangs it on the bench's device and activates the page. It then creates the panel by its
// id with a scenes_host as parent, whose own panel list stays empty. The panel is loaded, turned
// into a window of its own and grabbed once pending events have run.
class scenes_host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

// The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are requested
// explicitly.
TEST(DT8ScenesPanel, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    page_bench b(false);
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    DALIDT8_DeviceSettings* dt8 = get_dt8_settings(*settings);
    dt8->set_colour_type_features(0x02);  // colour temperature
    for (unsigned scene = 0; scene < 4; ++scene) {
        dt8->set_scene_colour_type(scene, dt8_colour_type::tc);
        // Scenes 0 to 3 get 153, 213, 273 and 333, so each shows a different value.
        dt8->set_scene_colour_word(scene, static_cast<uint16_t>(153 + 60 * scene));
    }
    b.device->settings = settings;
    auto page = std::make_unique<CommonDeviceMainPage>();
    page->activate(b.device->id, b.network);
    auto host = std::make_unique<scenes_host>(page.get(), page->panel_area());
    std::string error;
    DeviceSubpageInterface* panel = create_panel(DT8_scenes_panel::panel_id, host.get(), &error);
    ASSERT_TRUE(panel) << error;
    panel->load_from_settings(0);
    QWidget* window = panel->widget();
    // Without a parent the panel becomes a top-level window, which must be shown explicitly and is
    // deleted at the end of the test.
    window->setParent(nullptr);
    window->resize(window->sizeHint().expandedTo(QSize(640, 480)));
    window->show();
    // Layout and painting run from the event loop. Each of the 25 rounds handles events for at
    // most about 20 ms.
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = window->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "dt8_scenes_panel_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    // A rough lower bound on the file size, not a check of the picture's content.
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
    window->hide();
    delete window;
}

}  // namespace
