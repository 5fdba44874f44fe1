/*
 * Works out which panels an LED driver's tabs show and in what order. facts_of does the asking: it
 * reads the device, its parts and the settings once into a plain device_facts value and marks what
 * could not be read. The list functions then work on that value alone, so they need no device, and
 * the same facts give the same list. Each entry pairs a panel id with an order number; a fact
 * marked as failed cuts a list short through a local exception that stays inside the function.
 */
#include "configurator/pages/led_driver/led_driver_panel_lists.h"

#include <algorithm>
#include <exception>
#include <initializer_list>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"

namespace led_driver {

namespace {

// Driver types by the fixed part of their device tab.
constexpr int group_a[] = {360, 366, 367, 368, 378, 379, 388, 460, 467, 470};
constexpr int group_b[] = {361, 369, 370, 371, 372, 449};
constexpr int group_c[] = {362, 373, 374, 375, 471};

template <size_t N>
bool in(const int (&group)[N], int type)
{
    return std::find(std::begin(group), std::end(group), type) != std::end(group);
}

// The firmware features the lists ask for.
constexpr int features_asked[] = {1, 2, 3, 5, 6, 7, 10, 97, 98};

void add(std::vector<panel_entry>& list, std::initializer_list<std::pair<int, int>> entries)
{
    // The order number becomes the whole flags value, with no other flag set; device_panel_list
    // reads it back through order_mask.
    for (const auto& [id, order] : entries) list.push_back({id, static_cast<uint32_t>(order)});
}

// The sliders of one part, by the driver's mode.
std::vector<int> channel_panels(uint8_t mode, int t, int n, int part_type)
{
    // t counts channels from 0 and n is the channel count of the part. A mode without a case gives
    // no sliders.
    switch (mode) {
    case 144:
    case 145:
    case 150:
        // A channel past the count gets nothing: with n = 2, t = 0 and 1 give ids 10 and 11, and t
        // = 2 gives none.
        if (t < n) return {panel::level_slider + t};
        return {};
    // Here each channel has its level slider plus extra ids chosen by the count. With n = 2, t = 1
    // gives 11 and 15; with n = 4, t = 1 gives 11 and 15 for type 460, but 11, 16 and 17 for other
    // types.
    case 146: {
        std::vector<int> out{panel::level_slider + t};
        if (n == 2) out.push_back(14 + t);
        if (n == 3) out.push_back(16);
        if (n == 4) {
            if (part_type == 460) {
                out.push_back(14 + t);
            } else {
                out.push_back(16);
                out.push_back(17);
            }
        }
        return out;
    }
    case 147:
        if (t == 0) return {panel::level_slider};
        if (t == 1) return {panel::colour_slider_ch1};
        return {};
    case 148: {
        // Looked up by channel, as the ids are not consecutive; the range check below keeps t
        // inside the four entries.
        static constexpr int by_channel[] = {panel::level_slider, panel::balance_slider, 12, 21};
        if (t >= 0 && t < 4) return {by_channel[t]};
        return {};
    }
    case 149: {
        std::vector<int> out;
        // Channel 0 gives two panels, 24 and 18, channel 1 only 19, and later channels none.
        if (t == 0) out.push_back(panel::vor2ezir);
        if (t == 0 || t == 1) out.push_back(18 + t);
        return out;
    }
    default: return {};
    }
}

}  // namespace

std::vector<panel_entry> device_panel_list(const device_facts& d)
{
    std::vector<panel_entry> list;
    if (!d.has_device || !d.dimmer_settings) return list;
    // A fact whose service failed ends the list: it keeps what was appended
    // before it was asked.
    struct list_ended {};
    const auto supports = [&](int feature) {
        // Asked before the feature set, because a failed feature is missing from that set and
        // would otherwise pass for one that is not supported.
        if (d.failed_features.count(feature)) throw list_ended{};
        return d.supports(feature);
    };
    try {
        const auto features_1_and_6 = [&] {
            if (supports(1)) add(list, {{panel::output_mode, 4}});
            if (supports(6)) add(list, {{panel::reset_behavior, 5}});
        };
        // The three groups share no type, so the order of these tests does not matter. A type in
        // none of them gets no fixed panels, only sliders.
        if (in(group_a, d.type)) {
            if (d.extended_model_failed) throw list_ended{};
            if (d.extended_model) {
                add(list, {{panel::oper_mode, 1}, {panel::broadcast_ignore, 3}});
                if (supports(10)) add(list, {{panel::analog, 5}});
            } else {
                // Entries need not be appended in display order: pwm comes last here, yet its
                // number 2 places it between the other two.
                add(list, {{panel::oper_mode, 1}, {panel::broadcast_ignore, 3}, {panel::pwm, 2}});
            }
            if (supports(6)) add(list, {{panel::reset_behavior, 4}});
        } else if (in(group_b, d.type)) {
            add(list, {{panel::oper_mode, 1}, {panel::broadcast_ignore, 3}, {panel::pwm, 2}});
            features_1_and_6();
        } else if (in(group_c, d.type)) {
            if (d.mode == 145) {
                add(list, {{panel::broadcast_ignore, 3}});
                if (d.type == 471) add(list, {{panel::oper_mode, 1}});
            } else if (d.mode == 150) {
                add(list,
                    {{panel::oper_mode, 1}, {panel::broadcast_ignore, 3}, {panel::edge_mode, 5}, {panel::calibration, 6}});
            } else {
                add(list, {{panel::oper_mode, 1}, {panel::broadcast_ignore, 3}, {panel::pwm, 2}});
            }
            features_1_and_6();
        }

        // The channel sliders follow the fixed part, one place each.
        int h = 10;
        // Sliders start one past the highest order used, whatever the append order: fixed entries
        // 1, 3, 2 and 5 give h = 6. Without fixed entries they start at 10.
        if (!list.empty()) {
            uint32_t highest = 0;
            for (const panel_entry& e : list) highest = std::max(highest, e.flags & panel_flag::order_mask);
            h = static_cast<int>(highest) + 1;
        }
        for (const part_facts& part : d.parts) {
            // Parts without a channel number hold 0 and are skipped, which also keeps the
            // zero-based channel passed below from going negative.
            if (part.channel_number < 1) continue;
            // h runs on across the parts, so sliders appear in the order of d.parts: two channels
            // starting from h = 6 take places 6 and 7.
            for (int id : channel_panels(d.mode, part.channel_number - 1, part.channel_count, part.type))
                list.push_back({id, static_cast<uint32_t>(h++)});
        }
    } catch (const list_ended&) {
    }
    return list;
}

std::vector<panel_entry> parameters_panel_list(const device_facts& d)
{
    std::vector<panel_entry> list;
    if (!d.has_device) return list;
    // A fact whose service failed ends the list where it is asked: the list
    // keeps what was appended before, the fixed entries included only when
    // every fact before them was known.
    struct list_ended {};
    const auto known = [](bool failed) {
        if (failed) throw list_ended{};
    };
    const auto supports = [&](int feature) {
        known(d.failed_features.count(feature) != 0);
        return d.supports(feature);
    };
    try {
        // Asked first for every driver, so a failed channel count leaves this tab's list empty.
        known(d.channel_count_failed);
        if (d.channel_count == 1) {
            known(d.extended_model_failed);
            if (d.extended_model) {
                if (supports(10)) add(list, {{panel::analog, 10}});
            } else {
                add(list, {{panel::pwm, 10}});
            }
            if (supports(6)) add(list, {{panel::reset_behavior, 11}});
            add(list, {{panel::broadcast_ignore, 12}});
        }
        // Asked even when the driver has no such part. A failure here keeps the single-channel
        // entries above but drops the groups, general and scene panels, which are appended last.
        known(d.dt8_failed);
        if (d.has_dt8_part) {
            if (d.has_all_tc_limits) add(list, {{panel::tc_limits, 5}});
            if (d.channel_count == 2 || d.type == 460) add(list, {{panel::tc_step_size, 6}});
        }
        // Feature 97 is asked only for type 415, so its failure cannot shorten the list of another
        // type.
        if (d.type == 415 && supports(97)) {
            add(list, {{panel::reset_behavior, 11}, {panel::broadcast_ignore, 12}, {panel::dt6_vor2ezir, 13}});
            if (supports(98)) add(list, {{panel::vor2ezir_sysfail, 14}});
        }
        add(list, {{panel::groups, 1}, {panel::general, 2}, {panel::dt8_scenes, 4}});
    } catch (const list_ended&) {
    }
    return list;
}

std::vector<panel_entry> enhanced_scenes_panel_list() { return {{panel::dt8_scenes, 4}}; }

device_facts facts_of(const std::shared_ptr<CDALIDevice>& device, const BaseDeviceSettings* settings)
{
    device_facts d;
    if (!device) return d;
    d.has_device = true;
    d.type = device->type;
    // Borrowed from the device and used only during this call; the returned facts hold no pointer
    // to it.
    if (!settings) settings = device->settings.get();
    // A fact whose service fails is left at its default and recorded as
    // failed: the device and parameter tabs' lists end where they ask it.
    const auto gather = [](const auto& step) {
        try {
            step();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto* dimmer = dynamic_cast<const DALI2DimmerDeviceSettings*>(settings);
    d.dimmer_settings = dimmer != nullptr;
    if (dimmer) d.mode = dimmer->bank2->maker_mode();
    if (!gather([&] { d.extended_model = is_extended_led_dimmer_model(*device); })) d.extended_model_failed = true;
    // Gathered one by one, so a failure marks only its own feature. A number the lists ask for
    // must be in features_asked, or it reads as unsupported with no failure recorded.
    for (int f : features_asked)
        if (!gather([&] {
                if (device_ptr_supports_feature(device, f)) d.features.insert(f);
            }))
            d.failed_features.insert(f);
    // The count of the device as a whole, used by the parameter tab; the sliders go by the count
    // stored with each part.
    if (!gather([&] { d.channel_count = get_led_dimmer_channel_count(*device); })) d.channel_count_failed = true;
    // The parts one at a time: a part whose facts fail keeps those before it.
    if (!gather([&] {
            for (const device_ptr& part : device->get_all_device_parts()) {
                if (!part) continue;
                part_facts p;
                if (part->is_valid(device_valid::part_index) && part->part_index() >= 1) {
                    p.channel_number = part->part_index();
                    p.channel_count = get_led_dimmer_channel_count(*part);
                }
                p.type = part->type;
                // Appended only once complete: when the channel count throws, this part is left
                // out altogether.
                d.parts.push_back(p);
            }
        }))
        d.parts_failed = true;
    if (settings && !gather([&] {
            const dt8_settings_adapter dt8(const_cast<BaseDeviceSettings*>(settings));
            if (!dt8.is_valid()) return;
            const auto* colour = dynamic_cast<const DALIDT8_DeviceSettings*>(dt8.get_settings(false));
            // Both answers are worked out before either is stored, so a throw leaves the two facts
            // at their defaults, not half set.
            const bool all_limits = colour && colour->has_all_tc_limits();
            d.has_dt8_part = colour != nullptr;
            d.has_all_tc_limits = all_limits;
        }))
        d.dt8_failed = true;
    return d;
}

}  // namespace led_driver
