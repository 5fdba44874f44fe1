#pragma once
// The registrations of the device pages of this folder: the horticulture
// luminaire's tab panels (sub-pages 4 and 5) and the reset-behaviour panel
// (panel 9). Called once at start-up.

void install_multi_device_special_pages();
