#pragma once
// The multi-device pages' registrations, made once at start-up: the main
// page of kind 42 in the page host, the operating-mode panels, the settings
// class of the multi-module PLC gateway; and the horticulture luminaire's
// tab panels (sub-pages 4 and 5) and the reset-behaviour panel (panel 9);
// apart from them, the KOLM page (kind 5) and the SD sequencer's page (kind
// 23) for the device types the hooks below list.

namespace platform {
class archive_class_registry;
}

#include <vector>

// The device types that the page host shows with the KOLM page and with the
// SD sequencer's page. The product data gives them; until it is installed
// the lists are empty and no device opens these pages.
struct special_page_types {
    std::vector<int> kolm;
    std::vector<int> sequencer_sd;
};
special_page_types& special_page_type_hooks();

void install_multi_device_pages(platform::archive_class_registry& classes);
void install_multi_device_special_pages();
// The KOLM and SD sequencer kinds. Kinds added later are asked first, and the
// SD sequencer is plain DALI-1 gear, which the device details page serves:
// the composition root adds these after that page.
void install_special_type_pages();
