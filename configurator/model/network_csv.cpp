// What a bus network contributes to the network's CSV export: a record per
// device (made by its settings, completed by the device) and one per used
// control-gear group.

#include "common/text/text.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_persistence.h"

namespace {

// A device gives one record per instance; no device has more than this, and a
// settings class that never says "no more" must not hang the export.
constexpr uint32_t max_records_per_device = 256;

constexpr int32_t usb_interface_type = 11;
// The port id a USB interface has when its serial number is not known.
constexpr int32_t usb_port_without_serial = 1024;

// The first column of the network's rows.
std::string network_text(const CDALINetwork& network)
{
    if (network.get_node_kind() != node_kind::bus_network) return {};
    std::wstring text = network.name;
    if (text.empty() && network.bus_interface) {
        const network_services& s = network_hooks();
        const auto port = s.server_port ? s.server_port(*network.bus_interface) : std::nullopt;
        if (port) {
            const auto& [port_id, interface_type] = *port;
            const auto& name_of = persistence_hooks().interface_name;
            text = name_of ? name_of(interface_type) : L"unknown";
            if (interface_type == usb_interface_type) {
                if (port_id == usb_port_without_serial) {
                    text += L" - Unknown";
                } else {
                    const auto identity = s.server_identity ? s.server_identity(*network.bus_interface) : std::nullopt;
                    text += L" - S/N " + std::to_wstring(identity ? identity->serial : 0);
                }
            }
        }
    }
    return wstring_to_utf8_counted(text);
}

}  // namespace

void CDALINetwork::append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>& records)
{
    const std::string text = network_text(*this);
    for (const device_ptr& child : children) {
        for (uint32_t index = 0; index < max_records_per_device; ++index) {
            CommonCSVData* made = nullptr;
            if (!child->make_csv_data(made, index)) break;
            std::unique_ptr<CommonCSVData> record(made);
            record->address_text = text;
            record->set_field_valid(0);
            records.push_back(std::move(record));
        }
    }
    for (int group = 0; group < gear_groups; ++group) {
        if (group_in_use[static_cast<size_t>(group)] == 0) continue;
        auto record = std::make_unique<GroupsCSVInfo>();
        record->group_number = group;
        record->set_field_valid(GroupsCSVInfo::group_number_field);
        record->group_name = group_names[static_cast<size_t>(group)];
        record->set_field_valid(GroupsCSVInfo::group_name_field);
        record->address_text = text;
        record->set_field_valid(0);
        records.push_back(std::move(record));
    }
}
