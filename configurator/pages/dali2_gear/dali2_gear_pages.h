#pragma once
// Registers the pages, panels and services of the DALI-2 gear families
// (dimmer/: the DALI-2 LED dimmers' general and tunable-white panels and
// their extended scenes; the drivers' composite sub-page and device page;
// usb_bootloader/: the page of a DALI-2 USB interface in its bootloader;
// analogue/: the parameters tab of DALI-2 0-10 V gear);
// called once at start-up.
void install_dali2_gear_pages();
