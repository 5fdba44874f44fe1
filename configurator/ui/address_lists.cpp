/*
 * Builds the number lists behind a pair of dependent address combos and loads them.
 * fill_address_combos drives the work: it fills the kind combo, selects a kind by item data, looks
 * up the matching entry and lets that entry's list_type choose what goes into the value combo. The
 * group and short-address lists come from two shared builders, which the public build functions
 * call with the device class fixed. Without a network the texts come from dali_utilities instead.
 */
#include "configurator/ui/address_lists.h"

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/message_boxes.h"

void fill_address_kind_combo(const std::vector<address_kind_entry>& entries, QComboBox* combo)
{
    if (!combo) return;
    for (const address_kind_entry& e : entries) {
        // An entry with neither text nor string id still gets an item, with an empty label, so its
        // kind can be selected.
        const std::wstring text = e.text.empty() && e.string_id != 0 ? load_resource_string(e.string_id) : e.text;
        combo_add_string_with_data(combo, e.kind, QString::fromStdWString(text));
    }
}

namespace {

std::vector<combo_entry> group_list(const std::shared_ptr<CDALINetwork>& network, bool control_devices)
{
    std::vector<combo_entry> out;
    // control_devices picks the count and the naming function together; the two must stay in step.
    const int count = control_devices ? 32 : 16;
    for (int g = 0; g < count; ++g) {
        std::wstring text;
        if (network)
            text = control_devices ? network->get_dali24_group_name(g, 1) : network->format_group_name(g, 1);
        else if (control_devices)
            dali_utilities::DALI::dali24_group_text(text, static_cast<unsigned>(g), 0);
        else
            dali_utilities::DALI::group_text(text, static_cast<uint8_t>(g), 0);
        out.push_back({text, g});
    }
    return out;
}

std::vector<combo_entry> address_list(const std::shared_ptr<CDALINetwork>& network, int device_class)
{
    std::vector<combo_entry> out;
    for (int a = 0; a < 64; ++a) {
        // Starts empty for each address and stays so without a network or without a device there.
        // The fallback below then supplies the plain address text, so the list has 64 rows even on
        // an empty network.
        std::wstring text;
        if (network) {
            if (const device_ptr device = network->get_immediate_sub_device_at_address(a, device_class))
                device->get_display_name(text, display_part::address_then_name);
        }
        if (text.empty()) dali_utilities::DALI::short_address_text(text, device_class, static_cast<uint8_t>(a));
        out.push_back({text, a});
    }
    return out;
}

}  // namespace

std::vector<combo_entry> build_gear_group_list(const std::shared_ptr<CDALINetwork>& network)
{
    return group_list(network, false);
}
std::vector<combo_entry> build_control_device_group_list(const std::shared_ptr<CDALINetwork>& network)
{
    return group_list(network, true);
}
std::vector<combo_entry> build_gear_address_list(const std::shared_ptr<CDALINetwork>& network)
{
    return address_list(network, device_class::control_gear);
}
std::vector<combo_entry> build_control_device_address_list(const std::shared_ptr<CDALINetwork>& network)
{
    return address_list(network, device_class::dali2_control_device);
}

void fill_address_combos(QComboBox* kind_combo, QComboBox* value_combo, const std::vector<address_kind_entry>& entries,
                         std::int32_t selected_kind, std::int32_t selected_value,
                         const std::shared_ptr<CDALINetwork>& network)
{
    if (!kind_combo || !value_combo) return;
    kind_combo->clear();
    // This only appends, so the clear before it keeps a second call from doubling the items.
    fill_address_kind_combo(entries, kind_combo);
    if (!combo_select_by_data(kind_combo, selected_kind, false)) {
        value_combo->clear();
        value_combo->setEnabled(false);
        return;
    }
    // The first entry with the selected kind wins if a kind occurs twice. The pointer refers into
    // `entries`.
    const address_kind_entry* entry = nullptr;
    for (const address_kind_entry& e : entries)
        if (e.kind == selected_kind) {
            entry = &e;
            break;
        }
    // Emptied before the switch, so a kind with no list leaves a count of 0 and ends up disabled
    // below.
    value_combo->clear();
    switch (entry ? entry->list_type : address_list_type::none) {
    case address_list_type::own_list: fill_combo_keep_selection(value_combo, entry->own_list); break;
    case address_list_type::gear_groups: fill_combo_keep_selection(value_combo, build_gear_group_list(network)); break;
    case address_list_type::gear_addresses: fill_combo_keep_selection(value_combo, build_gear_address_list(network)); break;
    case address_list_type::control_device_groups:
        fill_combo_keep_selection(value_combo, build_control_device_group_list(network));
        break;
    case address_list_type::control_device_addresses:
        fill_combo_keep_selection(value_combo, build_control_device_address_list(network));
        break;
    default: break;
    }
    if (value_combo->count() > 0) {
        value_combo->setEnabled(true);
        combo_select_by_data(value_combo, selected_value, false);
    } else {
        value_combo->setEnabled(false);
    }
}
