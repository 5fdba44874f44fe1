// Which Ctrl key is held, told from the key events the application gets:
// X11 key symbols Control_L and Control_R (with their key codes), Windows
// scan codes (the right key's with the extended bit).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include <cstdlib>

#include "platform/keyboard/control_keys.h"
#include "platform/keyboard/tests/native_control_keys.h"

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

const native_control_key& x11_left = native_control_keys[0];
const native_control_key& x11_right = native_control_keys[1];

void key(QObject& to, const native_control_key& k, bool down) { send_control_key(to, k, down); }

TEST(ControlKeys, TheSideOfTheHeldKeyIsToldByItsNativeCode)
{
    app();
    platform_keys::watch_control_keys();
    QObject receiver;
    EXPECT_EQ(platform_keys::held_control_key(), control_key::none);
    for (const native_control_key& k : native_control_keys) {
        SCOPED_TRACE(k.name);
        const control_key held = k.left ? control_key::left : control_key::right;
        key(receiver, k, true);
        EXPECT_EQ(platform_keys::held_control_key(), held);
        EXPECT_EQ(platform_keys::left_control_key_may_be_held(), held == control_key::left);
        key(receiver, k, false);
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
