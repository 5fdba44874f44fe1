#pragma once
// One QApplication for the test program, on the offscreen platform unless
// the runner chose another.

#include <QApplication>

#include <clocale>
#include <cstdlib>

inline QApplication& test_app()
{
    static int argc = 1;
    static char name[] = "main_window_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the very end of the process: destroying it among the other
    // statics at exit would run after parts of Qt are gone.
    static QApplication* app = new QApplication(argc, argv);
    // As the program does once its application object exists: numbers
    // with a point whatever the environment's locale.
    static const bool numeric_c = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)numeric_c;
    return *app;
}
