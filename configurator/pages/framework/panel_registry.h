#pragma once
// The two registries through which device pages are assembled from panels
// created by number: sub-page id -> factory of a tab page of the main device
// page, and panel id (0..220) -> factory of a child panel of a modular page.
// Each page subsystem registers its own classes from its install function;
// the page framework only looks ids up. The tables below say which class
// each id stands for and what its factory passes after the owner page.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class DeviceSubpageInterface;
class CommonDeviceMainPage;
class base_modular_device_panel;

using subpage_factory = std::function<DeviceSubpageInterface*(CommonDeviceMainPage*)>;
using panel_factory = std::function<DeviceSubpageInterface*(base_modular_device_panel*)>;
inline constexpr unsigned panel_slot_count = 221;
// The id query of a simple panel; never a registered sub-page id.
inline constexpr unsigned simple_panel_id = 33;

// The first registration of a sub-page id stays. A second one with another
// factory is refused and its id kept in the conflicts, so that a test can
// name the two pages that chose one id.
unsigned register_subpage_factory(unsigned id, subpage_factory factory);
// The page-panel registration of the panels' source files: the first
// registration of an id wins.
inline unsigned register_page_panel(unsigned id, subpage_factory factory)
{
    return register_subpage_factory(id, std::move(factory));
}
std::vector<unsigned> subpage_registration_conflicts();
// The last registration of a panel id stays; ids of 221 and more are ignored.
// Panels and tab pages are registered by each family's install_* call at
// start-up, never from static initialisers: the linker drops an object
// file of a static library that nothing else references, and its panels
// with it.
unsigned register_panel_factory(unsigned id, panel_factory factory);
std::array<panel_factory, panel_slot_count>& get_panel_factories();
const subpage_factory* find_subpage_factory(unsigned id);
// Null with error "unknown panel!" for an id out of range, an empty slot or
// a factory that made nothing.
DeviceSubpageInterface* create_panel(unsigned id, base_modular_device_panel* parent, std::string* error = nullptr);

struct sub_page_registration {
    unsigned id;
    const char* class_name;
    bool modular;  // a modular page, made from the shared modular-page template
};
struct panel_registration {
    unsigned id;
    const char* class_name;
};
// Arguments a panel factory passes after the owner page, as written in the
// constructor call.
struct panel_arguments {
    unsigned id;
    const char* arguments;
};
std::span<const sub_page_registration> sub_page_registrations();
std::span<const panel_registration> panel_registrations();
std::span<const panel_arguments> panel_factory_arguments();
const char* panel_class_name(unsigned id);     // null for an id without panel
const char* sub_page_class_name(unsigned id);  // null for an id without sub-page
const char* panel_arguments_of(unsigned id);   // "" when the owner page alone is passed
// The destination-address and advanced power-up panels: their factories take
// the modular page itself (not its interface) ...
bool panel_takes_modular_page(unsigned id);
// ... and, with the sequencer destination panels, set no panel id field.
bool panel_sets_no_id(unsigned id);
