// Which Ctrl key is held, told from the key events the application gets:
// X11 key symbols Control_L and Control_R (with their key codes), Windows
// scan codes (the right key's with the extended bit).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include <cstdlib>

#include "platform/keyboard/control_keys.h"

namespace {

using platform_keys::control_key;

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "platform_keyboard_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

struct ctrl_key {
    const char* name;
    quint32 scan_code, virtual_key;
};
constexpr ctrl_key x11_left{"X11 Control_L", 37, 0xFFE3}, x11_right{"X11 Control_R", 105, 0xFFE4},
    windows_left{"Windows left Ctrl", 0x1D, 0x11}, windows_right{"Windows right Ctrl", 0x11D, 0x11};

void key(QObject& to, const ctrl_key& k, bool down)
{
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
                down ? Qt::ControlModifier : Qt::NoModifier, k.scan_code, k.virtual_key, 0);
    QCoreApplication::sendEvent(&to, &e);
}

TEST(ControlKeys, TheSideOfTheHeldKeyIsToldByItsNativeCode)
{
    app();
    platform_keys::watch_control_keys();
    QObject receiver;
    EXPECT_EQ(platform_keys::held_control_key(), control_key::none);
    const struct {
        ctrl_key k;
        control_key held;
    } cases[] = {{x11_left, control_key::left},
                 {x11_right, control_key::right},
                 {windows_left, control_key::left},
                 {windows_right, control_key::right}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k.name);
        key(receiver, c.k, true);
        EXPECT_EQ(platform_keys::held_control_key(), c.held);
        EXPECT_EQ(platform_keys::left_control_key_may_be_held(), c.held == control_key::left);
        key(receiver, c.k, false);
        EXPECT_EQ(platform_keys::held_control_key(), control_key::none);
    }
}

TEST(ControlKeys, BothKeysHeldCountAsTheLeftOneAndLeavingTheProgramReleasesThem)
{
    app();
    platform_keys::watch_control_keys();
    QObject receiver;
    key(receiver, x11_right, true);
    key(receiver, x11_left, true);
    EXPECT_EQ(platform_keys::held_control_key(), control_key::left);
    key(receiver, x11_left, false);
    EXPECT_EQ(platform_keys::held_control_key(), control_key::right) << "the right key is still down";
    key(receiver, x11_left, true);
    // The program loses the keyboard: releases it does not see are not
    // left standing.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(&app(), &deactivate);
    EXPECT_EQ(platform_keys::held_control_key(), control_key::none);
}

}  // namespace
