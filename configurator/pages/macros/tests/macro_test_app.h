#pragma once
// The application object the page tests need, offscreen.

#include <QApplication>

#include <cstdlib>

inline QApplication& macro_test_app()
{
    static int argc = 1;
    static char name[] = "pages_macros_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
