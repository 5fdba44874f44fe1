/*
 * Gives tests a simulated bridge on a recording bus together with the page and host panel that
 * display it. bridge_page_bench installs the pages, puts the twin on the bus, enters the matching
 * device in the network and activates the page on it. Tests then create single panels with
 * make_panel and check either the settings or the frames that were sent.
 */
#pragma once
// A wireless bridge twin at short address 6 on the page bench's recording
// bus, entered in the network as a DALI-2 control device of its type, and a
// page showing it.

#include <memory>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/zephal/zephal_pages.h"
#include "configurator/pages/zephal/tests/zephal_twin_access.h"

class zephal_host_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    // Lists no child panels, so the host stays empty until a test creates the panel it wants.
    void get_panel_list(std::vector<panel_entry>&) override {}
};

inline void install_zephal_pages_once()
{
    // A static local of an inline function exists once per program, so many benches in several
    // test sources still install the pages a single time.
    static const bool once = [] {
        page_test_app();
        install_zephal_pages();
        return true;
    }();
    (void)once;
}

struct bridge_page_bench {
    explicit bridge_page_bench(int type = 441, unsigned variant = 0) : b(false)
    {
        install_zephal_pages_once();
        auto owned = make_bridge_twin(variant, 6);
        // The plain pointer is taken before the bus becomes the owner; it is valid as long as the
        // bus keeps the device.
        sim = owned.get();
        b.bus->add_device(std::move(owned));
        bridge = b.network->get_or_add_sub_device(type, 6, device_class::dali2_control_device);
        bridge->type = type;
        bridge->short_address = 6;
        bridge->settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
        bridge->settings_backup = std::make_shared<Zephal2Bridge_DeviceSettings>();
        tree_services().bridge_mode = zephal_bridge_mode;
        page.activate(bridge->id, b.network);
        host = std::make_unique<zephal_host_panel>(&page, page.panel_area());
    }
    // The hook is program-wide, so it is cleared here to keep it out of later tests.
    ~bridge_page_bench() { tree_services().bridge_mode = nullptr; }

    Zephal2Bridge_DeviceSettings& settings() { return static_cast<Zephal2Bridge_DeviceSettings&>(*bridge->settings); }
    // The page's edit copy.
    Zephal2Bridge_DeviceSettings* edit_copy()
    {
        return dynamic_cast<Zephal2Bridge_DeviceSettings*>(host->get_device_settings());
    }
    // A failed creation is recorded without stopping the test and yields null, so callers check
    // the result.
    template <class Panel>
    Panel* make_panel()
    {
        std::string error;
        auto* p = dynamic_cast<Panel*>(create_panel(Panel::panel_id, host.get(), &error));
        EXPECT_TRUE(p) << error;
        return p;
    }
    // The 24-bit frames sent since the last clear.
    std::vector<uint32_t> frames24() const
    {
        std::vector<uint32_t> out;
        // Frames are told apart by value alone: 0xFE80 is left out, 0x010000 is kept.
        for (const auto& f : b.bus->sent())
            if (f.data > 0xFFFF) out.push_back(f.data);
        return out;
    }

    page_bench b;
    SimDeviceInterface* sim = nullptr;
    device_ptr bridge;
    CommonDeviceMainPage page;
    std::unique_ptr<zephal_host_panel> host;
};
