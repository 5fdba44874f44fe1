// The library fills the LED-driver panels' dialog slots it builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "configurator/pages/dali2_gear/led_driver/dali2_led_driver_dialogs.h"
#include "configurator/pages/led_driver/led_driver_pages.h"

// Empties the shared dialog hooks, runs the installer and checks that three named slots are no
// longer reported as unfilled.
TEST(Dali2LedDriverDialogs, InstallFillsTheirSlots)
{
    const led_driver_dialog_services saved = led_driver_dialog_hooks();
    led_driver_dialog_hooks() = {};
    install_dali2_led_driver_dialogs();
    const std::vector<std::string> open = unfilled_led_driver_dialogs();
    // Other slots may stay open; only these names must be missing from the list.
    for (const char* name : {"operating_mode_change", "output_mode_change", "pwm_user_calibration"})
        EXPECT_EQ(std::find(open.begin(), open.end(), name), open.end()) << name;
    // Reached even after a mismatch, since EXPECT_EQ does not end the test.
    led_driver_dialog_hooks() = saved;
}
