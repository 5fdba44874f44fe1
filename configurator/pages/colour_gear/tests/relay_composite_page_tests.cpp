// The relay module's composite page: the shared panels, then a level
// slider for each relay part by the logical unit its bank 0 names.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/colour_gear/relay_composite_page.h"
#include "configurator/pages/framework/panel_registry.h"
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

}  // namespace
