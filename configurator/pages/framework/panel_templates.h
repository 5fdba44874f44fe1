#pragma once
// Registration helpers for panel and tab-page classes. A class names its
// registry id once, as a base or through these templates, and its install
// function calls register_factory(); nothing registers itself at program
// start.
//
//     class my_panel : public default_panel, public panel_variant<my_panel, 90, 1551, 2> { ... };
//     panel_variant<my_panel, 90, 1551, 2>::register_factory();

#include <functional>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"

// Registers T in the panel registry under ID; the factory makes
// T(owner page, requesting modular panel, args...) and sets its registry id.
template <class T, unsigned ID, auto... Args>
struct panel_variant {
    static constexpr unsigned variant_id = ID;
    static unsigned register_factory()
    {
        return register_panel_factory(ID, [](base_modular_device_panel* modular) -> DeviceSubpageInterface* {
            if (!modular) return nullptr;
            auto* panel = new T(modular->parent_page, modular, Args...);
            panel->registry_id = ID;
            return panel;
        });
    }
};

// A tab page of the main device page with a sub-page id of its own (its id
// query answers ID), registered in the main page's tab-page registry, whose
// ids are a numbering apart from the panel ids.
template <class T, int ID>
class subpage : public panel_base {
public:
    static constexpr int subpage_id = ID;
    using panel_base::panel_base;
    int get_subpage_id() const override { return ID; }

    static unsigned register_factory()
    {
        return register_subpage_factory(static_cast<unsigned>(ID), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            return page ? new T(page, page->panel_area()) : nullptr;
        });
    }
};

// A modular page (T derives from base_modular_device_panel) shown as a tab:
// registered under ID in the tab-page registry; its id becomes ID unless
// the page set another one itself.
template <class T, int ID>
struct modular_subpage_interface {
    static unsigned register_factory()
    {
        return register_subpage_factory(static_cast<unsigned>(ID), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            if (!page) return nullptr;
            auto* modular = new T(page, page->panel_area());
            if (modular->subpage_id == static_cast<int>(simple_panel_id)) modular->subpage_id = ID;
            return modular;
        });
    }
};

// The modular tab pages under the name their families register them with;
// answers the id (the first registration of an id stays).
inline int register_page_factory(int id, subpage_factory factory)
{
    return static_cast<int>(register_subpage_factory(static_cast<unsigned>(id), std::move(factory)));
}

// The main page's tab-page registry: tab-page id -> factory.
struct tab_page_registry {
    static unsigned add(unsigned id, subpage_factory factory) { return register_subpage_factory(id, std::move(factory)); }
    // Null for an id without factory.
    static const subpage_factory* find(unsigned id) { return find_subpage_factory(id); }
};
