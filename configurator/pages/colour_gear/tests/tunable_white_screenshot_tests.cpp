// A picture of the tunable-white page after a read of its twin, under a
// real display, saved as an artefact of the build (looked at, not compared).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>

#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"

namespace {

// Seeds a simulated gear, reads it into the page, then shows, grabs and saves the window as a PNG;
// the DISABLED_ prefix keeps it out of runs without --gtest_also_run_disabled_tests.
TEST(TunableWhitePage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    gear_page_bench<CDALICWWWProperties, SimDALICWWW> t(242, 8, [](SimDALICWWW& d) {
        d.scenes[0] = 254;
        d.scene_colour_temperature[0] = 153;
        d.scenes[1] = 170;
        d.scene_colour_temperature[1] = 370;
        d.power_on_colour_temperature = 250;
    });
    // Asked after the bench is built, since the platform name is known only once the application
    // exists.
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    QWidget* window = t.page.get();
    // Takes the larger value per dimension: a hint of 700 x 1100 gives 900 x 1100.
    window->resize(window->sizeHint().expandedTo(QSize(900, 900)));
    window->show();
    // Lets layout and painting settle before the grab; each pass returns early when no events are
    // pending, so 500 ms is roughly the ceiling.
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = window->grab();
    // QPixmap::save creates no missing folders.
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "tunable_white_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
    window->hide();
}

}  // namespace
