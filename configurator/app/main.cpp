// DALI-Presdan: the configuration program. Without a display it runs on
// Qt's offscreen platform.

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "configurator/app/presdan_app.h"

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    CDALIPresdanApp app;
    return app.run(std::vector<std::string>(argv + 1, argv + argc));
}
