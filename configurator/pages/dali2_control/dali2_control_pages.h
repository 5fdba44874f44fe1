#pragma once
// The pages of the DALI-2 control devices (library
// configurator_pages_dali2_control): the QVSwitch sensor (qvswitch/), the
// page of any IEC 62386-103 control device with its instances
// (control_device/).

// Registers every page and panel of the folder; called once at start-up.
void install_dali2_control_pages();
