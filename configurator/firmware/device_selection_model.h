#pragma once
// The device selection before a batch firmware update: one tab per network,
// one row per candidate device with its firmware and the newest known
// version, a tick per device. Tabs carry their network's id, so that a
// network that no longer exists shifts no ticks onto another network.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CDALIDevice;
class DALINetworkList;

struct fw_selection_entry {
    uint8_t selected = 1;
    int device_id = 0;
};
using fw_selection_map = std::map<int, std::vector<fw_selection_entry>>;

// The newest firmware known for a device (24-bit major.minor.build), from
// the device catalogue; until it exists none is known.
struct device_selection_services {
    std::function<std::optional<uint32_t>(const CDALIDevice&)> latest_firmware_for_device;
};
device_selection_services& device_selection_hooks();

class fw_update_device_selection_model {
public:
    fw_update_device_selection_model(DALINetworkList& networks, const fw_selection_map& selection);

    struct tab {
        int network_id;
        std::wstring caption;
    };
    struct row {
        int device_id;
        std::wstring name, firmware, newest;
        bool checked;
    };

    const std::vector<tab>& tabs() const { return tabs_; }
    const std::vector<row>& rows() const { return rows_; }
    int current_network() const { return current_network_; }
    // Fills the rows of the tab's network.
    void select_tab(int index);
    // A tick of a row changed (ignored while the list is being filled).
    void on_row_checked(int row_index, bool checked);
    void set_entry_selected(int network_id, int device_id, bool selected);
    const fw_selection_map& selection() const { return selection_; }

private:
    void fill(int network_id);

    DALINetworkList& networks_;
    fw_selection_map selection_;
    std::vector<tab> tabs_;
    std::vector<row> rows_;
    int current_network_ = -1;
    bool reacting_ = true;
};
