#pragma once
// Registers the pages, panels and services of the DALI-2 gear families
// (dimmer/: the DALI-2 LED dimmers' general and tunable-white panels and
// their extended scenes); called once at start-up.
void install_dali2_gear_pages();
