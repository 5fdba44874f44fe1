#pragma once
// What the group helpers of dali_utilities::DALI need to know of a Korrel
// device that only the product data tells: whether it is a switch device
// (the sequencer module, whose groups are those of gear) and whether it
// takes the enhanced group commands of its class. Without them its groups
// are those of the gear at the sub-address its settings give. Unfilled, no
// Korrel device has groups.

#include <functional>

class CDALIDevice;

namespace dali_utilities {
struct korrel_group_services {
    std::function<bool(const CDALIDevice&)> is_switch_device;
    std::function<bool(const CDALIDevice&)> has_enhanced_groups;
};
korrel_group_services& korrel_group_hooks();
}  // namespace dali_utilities
