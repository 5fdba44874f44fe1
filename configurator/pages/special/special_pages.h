#pragma once
// Registers the pages, panels and popups of the special devices (the
// luminaire controller, the motor-control interface, the QV Air offset
// popups, the three-channel 0-10 V converter); called once at start-up.
void install_special_pages();
