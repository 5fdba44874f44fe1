#pragma once
// The dialogs of the maker's DALI-2 LED drivers that the LED-driver panels
// open: operating mode, output mode and the channels' PWM calibration.

// Fills led_driver_dialog_hooks() with this library's dialogs.
void install_dali2_led_driver_dialogs();
