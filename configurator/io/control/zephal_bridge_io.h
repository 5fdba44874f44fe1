#pragma once
// The wireless DALI-2 bridge (types 441 and 453): named steps of its device
// page (mode, paired devices, collected slave parameters; operating mode,
// work frequency, range), the operations of the bridge pages (device
// search, found devices, pairing list, unbinding) and the per-slave filter
// banks of a master (banks 10 + pairing index) that tell it which short
// addresses and groups live behind each of its slaves.
//
// Bank images are little-endian here. No operation raises for an ordinary
// bus failure; a user abort passes on. A device without a short address
// gets no frame. Stored images take what was written only after the whole
// write succeeded.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/device_description_io.h"

namespace zephal_bridge {
inline constexpr uint8_t command_bank = 3;
inline constexpr uint8_t found_bank = 4;
inline constexpr uint8_t pairing_bank = 5;
inline constexpr uint8_t slave_info_bank = 6;
inline constexpr uint8_t mode_bank = 7;
inline constexpr uint8_t slave_parameter_bank = 8;
inline constexpr uint8_t slave_list_bank = 9;
inline constexpr uint8_t first_filter_bank = 10;
inline constexpr uint8_t last_filter_bank = 29;
inline constexpr uint8_t max_paired = 20;
inline constexpr uint8_t entry_size = 6;
inline constexpr int type_441 = 441;
inline constexpr int type_453 = 453;
inline constexpr int work_frequency_feature = 155;
inline constexpr int range_feature = 156;
inline constexpr uint8_t slave_child_address = 240;
inline constexpr int32_t slave_child_image = 40;
}  // namespace zephal_bridge

struct radio_device_entry {
    uint32_t id = 0;
    uint8_t product_code = 0;
    uint8_t second_byte = 0;
    int32_t extra = INT32_MIN;
    bool operator==(const radio_device_entry&) const = default;
};

// Entry i of a found-devices or pairing image (cells 4 + 6i ..); an index
// the bank cannot hold gives an empty entry.
radio_device_entry radio_entry_at(const base_memory_bank& image, unsigned index);
void set_radio_entry(base_memory_bank& image, unsigned index, const radio_device_entry& entry);

class CDALINetwork;
class device_io_session;

// Quiet mode 255 around a bridge operation: a device I/O session with quiet
// mode. Inside another one on the same network and thread (a pairing whose
// list write and tree update form one operation) it opens no quiet mode of
// its own, so the other devices are not released (TERMINATE) before the
// outer operation ends; a nested one that saves persistent variables still
// opens its session for that, without quiet mode.
class bridge_quiet_session {
public:
    explicit bridge_quiet_session(CDALIDevice& bridge, bool save_persistent_variables = false);
    ~bridge_quiet_session();
    bridge_quiet_session(const bridge_quiet_session&) = delete;
    bridge_quiet_session& operator=(const bridge_quiet_session&) = delete;

    // Inside an outer one: the outer holds quiet mode.
    bool nested() const { return nested_; }

private:
    const CDALINetwork* network_ = nullptr;
    bool nested_ = false;
    std::unique_ptr<device_io_session> session_;
};

class Zephal2BridgeIO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override;

    static bool read_mode_bank(CDALIDevice& bridge);
    static bool read_paired_devices(CDALIDevice& bridge);
    static bool start_search(CDALIDevice& bridge);
    static bool stop_search(CDALIDevice& bridge);
    // Between the polls of a running search: DTR1 := 3 and the search cell
    // (bank 3 cell 3) := 1 by a direct write answered with its value, so
    // that the bridge does not end its scan.
    static bool keep_device_search_running(CDALIDevice& bridge);
    static std::vector<radio_device_entry> read_found_devices(CDALIDevice& bridge);
    // The found devices' versions (bank 9: count, then the first three
    // cells of each entry) into the settings.
    static bool read_found_versions(CDALIDevice& bridge);
    // A signal measurement (bank 3 cell 5 := 2, or 3 to restart it): the
    // bank 8 image the bridge collected; nothing when the request, the wait
    // (10 s) or a record read failed.
    static std::optional<DALI2MemoryBank> measure_signal(CDALIDevice& bridge, bool restart);
    // The same measurement merged into the settings' bank 8 (cells 3..254).
    static bool read_signal_statistics(CDALIDevice& bridge, bool restart);
    static bool write_paired_devices(CDALIDevice& bridge, const std::vector<radio_device_entry>& entries);
    static bool unbind_from_master(CDALIDevice& bridge);

    // The tree and the master's filters.
    static void sync_slave_bridges(CDALIDevice& master);
    static bool update_all_master_bridge_filters(CDALIDevice& master, bool full);
    static bool update_slave_filter(CDALIDevice& slave, bool full);
    static std::optional<DALI2MemoryBank> compute_slave_filter(CDALIDevice& slave);
    static bool add_to_slave_filter(CDALIDevice& slave, uint8_t address, bool control_device);
    // After the bus behind a slave was addressed: its filter on the master,
    // every cell (full) or only those that changed.
    static bool update_slave_bridge(CDALIDevice& slave, int full) { return update_slave_filter(slave, full != 0); }

    // The addressing of the buses behind a master. Whether the master holds
    // pairing entry `index` (its first cell in bank 5): 1 it does, 0 the
    // cell is empty (the slave did not report), -1 the read failed.
    static int read_pairing_cell(CDALIDevice& master, unsigned index);
    // Makes slave `index` of the pairing list the one the master's frames
    // reach (the slave-selection cell, bank 3 cell 5).
    static bool select_slave(CDALIDevice& master, unsigned index);
};

// After the devices behind a slave bridge changed their addresses: the
// slave's short-address table on its master computed again from the tree
// behind the slave and written, every cell (rebuild) or only those that
// changed. False when the bridge is no slave of a known master or the write
// failed.
bool update_bridge_address_table(CDALIDevice& bridge, bool rebuild);
// The same while working offline: the table goes into the master's settings
// image only (what a later write to the master sends), nothing to the bus.
bool store_bridge_address_table(CDALIDevice& bridge);

// The slaves paired with a master as its settings hold them (bank 5 of its
// bridge settings), in list order; empty for other settings or without a
// pairing list.
std::vector<radio_device_entry> get_bridge_pairing_entries(const CDALIDevice& master);

// The step bodies.
io_results_t read_bridge_mode_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& settings);
io_results_t read_bridge_paired_devices_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& settings);
io_results_t read_bridge_slave_parameters_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& settings);
io_results_t write_bridge_operating_mode_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& page);
io_results_t write_bridge_work_frequency_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& page);
io_results_t write_bridge_range_step(CDALIDevice& device, Zephal2Bridge_DeviceSettings& page);

// The bridge's mode from its settings (bank 7 cell 3): 1 master, 0 slave,
// -1 for other settings or an unknown mode.
int zephal_bridge_mode(const CDALIDevice& device);

// The collection's wait; tests shorten it.
struct bridge_collect_timing {
    std::chrono::milliseconds poll{200};
    std::chrono::milliseconds limit{10000};
};
bridge_collect_timing& bridge_collect_timing_of_tests();
