/*
 * Keeps a private copy of the firmware selection and derives from it the tabs and the rows of the
 * current tab. Selecting a tab rebuilds the rows by looking up each entry's device; a tick is
 * written to the row and, by device id, to the selection. Entries whose network or device is not
 * found are not shown but stay in the selection.
 */
#include "configurator/firmware/device_selection_model.h"

#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"

device_selection_services& device_selection_hooks()
{
    static device_selection_services s{[](const CDALIDevice&) { return std::optional<uint32_t>(); }};
    return s;
}

fw_update_device_selection_model::fw_update_device_selection_model(DALINetworkList& networks,
                                                                   const fw_selection_map& selection)
    : networks_(networks), selection_(selection)
{
    for (const auto& [id, entries] : selection_) {
        const auto network = networks_.find_network_by_id(static_cast<uint32_t>(id));
        if (!network) continue;
        std::wstring caption = network->name;
        // A name of 20 characters becomes its first 16 and an ellipsis; one of exactly 16 stays
        // whole.
        if (caption.size() > 16) caption = caption.substr(0, 16) + L"…";
        tabs_.push_back({id, caption});
    }
    if (!tabs_.empty()) select_tab(0);
}

void fw_update_device_selection_model::select_tab(int index)
{
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    fill(tabs_[static_cast<size_t>(index)].network_id);
}

void fw_update_device_selection_model::fill(int network_id)
{
    const auto it = selection_.find(network_id);
    if (it == selection_.end()) return;
    reacting_ = false;
    rows_.clear();
    current_network_ = network_id;
    for (const fw_selection_entry& e : it->second) {
        device_ptr device;
        {
            // The lock covers only the search through the networks and is released before the
            // device's name and versions are read. The first network that knows the id ends the
            // search.
            std::lock_guard guard(networks_.mutex);
            for (const auto& n : networks_.networks)
                if ((device = n->getDevice(static_cast<uint32_t>(e.device_id)))) break;
        }
        // Skipped entries make row indexes differ from entry indexes, which is why ticks are
        // carried over by device id.
        if (!device) continue;
        row r{e.device_id, {}, L"n/a", L"???", e.selected != 0};
        device->get_display_name(r.name, 1);
        if (device->ident_read || device->is_valid(device_valid::firmware)) {
            // High byte major, low byte minor: 0x0203 gives "2.3", and a valid build 5 makes it
            // "2.3.5".
            const int major = device->firmware >> 8, minor = device->firmware & 0xFF;
            r.firmware = std::to_wstring(major) + L"." + std::to_wstring(minor);
            if (device->is_valid(device_valid::build)) r.firmware += L"." + std::to_wstring(device->build);
        }
        // The shift binds before the mask, so 0x010203 gives "1.2.3".
        if (const auto newest = device_selection_hooks().latest_firmware_for_device(*device))
            r.newest = std::to_wstring(*newest >> 16 & 0xFF) + L"." + std::to_wstring(*newest >> 8 & 0xFF) + L"." +
                       std::to_wstring(*newest & 0xFF);
        rows_.push_back(std::move(r));
    }
    reacting_ = true;
}

void fw_update_device_selection_model::on_row_checked(int row_index, bool checked)
{
    if (!reacting_ || row_index < 0 || row_index >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<size_t>(row_index)].checked = checked;
    set_entry_selected(current_network_, rows_[static_cast<size_t>(row_index)].device_id, checked);
}

void fw_update_device_selection_model::set_entry_selected(int network_id, int device_id, bool selected)
{
    const auto it = selection_.find(network_id);
    if (it == selection_.end()) return;
    for (fw_selection_entry& e : it->second)
        if (e.device_id == device_id) e.selected = selected ? 1 : 0;
}
