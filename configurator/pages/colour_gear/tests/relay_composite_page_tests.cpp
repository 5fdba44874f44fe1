// The relay module's composite page: the shared panels, then a level
// slider for each relay part by the logical unit its bank 0 names.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <memory>
#include <optional>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/colour_gear/relay_composite_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"

namespace {

std::vector<int> ids_of(const std::vector<panel_entry>& list)
{
    std::vector<int> ids;
    for (const panel_entry& e : list) ids.push_back(e.id);
    return ids;
}

TEST(RelayCompositePage, EachRelayPartBringsTheSliderOfItsLogicalUnit)
{
    auto network = std::make_shared<CDALINetwork>();
    // {logical unit in bank 0 (none: absent), relay settings}
    const std::pair<std::optional<uint8_t>, bool> parts[] = {
        {0, true}, {1, true}, {3, true}, {4, true}, {std::nullopt, true}, {2, false}};
    std::vector<device_ptr> devices;
    for (size_t i = 0; i < std::size(parts); ++i) {
        device_ptr part = network->get_or_add_sub_device(0, static_cast<int>(10 + i), device_class::control_gear);
        part->short_address = static_cast<int>(10 + i);
        part->features = static_cast<int>(i + 1);
        part->type = 475;
        if (parts[i].second) {
            auto relay = std::make_shared<DALI2_RM_DeviceSettings>();
            if (parts[i].first) relay->get_memory_bank(0)[0x1A] = *parts[i].first;
            part->settings = relay;
        } else {
            auto plain = std::make_shared<BaseClass0_DeviceSettings>();
            part->settings = plain;
        }
        devices.push_back(part);
    }
    EXPECT_EQ(ids_of(relay_composite::panel_list(devices[0].get())), (std::vector<int>{9, 110, 137, 10, 11, 13}));
    EXPECT_EQ(ids_of(relay_composite::panel_list(nullptr)), (std::vector<int>{9, 110, 137}));

    install_relay_composite_page();
    EXPECT_NE(find_subpage_factory(relay_composite::page_id), nullptr);
}

// Made as a tab or as a panel of another page, the page answers its own id
// 74, so that the main page can show it by that id.
TEST(RelayCompositePage, AnswersItsOwnSubPageIdAsTabAndAsPanel)
{
    page_test_app();
    install_relay_composite_page();
    auto network = std::make_shared<CDALINetwork>();
    device_ptr part = network->get_or_add_sub_device(0, 10, device_class::control_gear);
    part->settings = std::make_shared<DALI2_RM_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(part->id, network);

    const subpage_factory* tab = find_subpage_factory(74);
    ASSERT_TRUE(tab);
    std::unique_ptr<DeviceSubpageInterface> as_tab((*tab)(&page));
    ASSERT_TRUE(as_tab);
    EXPECT_EQ(as_tab->get_subpage_id(), 74);
    // Dialog 491: 414 x 128 dialog units in 9-point "Segoe UI".
    auto* window = dynamic_cast<QWidget*>(as_tab.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(get_dialog_template_id(window), 491);
    EXPECT_EQ(window->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(window->font().pointSize(), 9);

    auto* host = dynamic_cast<base_modular_device_panel*>(as_tab.get());
    ASSERT_TRUE(host);
    std::string error;
    std::unique_ptr<DeviceSubpageInterface> as_panel(create_panel(74, host, &error));
    ASSERT_TRUE(as_panel) << error;
    EXPECT_EQ(as_panel->get_subpage_id(), 74);
}

}  // namespace
