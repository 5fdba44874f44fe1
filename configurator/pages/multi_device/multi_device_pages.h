#pragma once
// The multi-device pages' registrations, made once at start-up: the main
// page of kind 42 in the page host, the operating-mode panels, the settings
// class of the multi-module PLC gateway; and the horticulture luminaire's
// tab panels (sub-pages 4 and 5) and the reset-behaviour panel (panel 9).

namespace platform {
class archive_class_registry;
}

void install_multi_device_pages(platform::archive_class_registry& classes);
void install_multi_device_special_pages();
