#pragma once
// The node of the configuration program's device tree. Every bus device is
// one node; every network node derives from it, so a document's whole
// installation is a tree of these: networks own devices, multi-line gateways
// own line networks, wireless bridges own the devices behind them.
//
// Nodes are always owned by std::shared_ptr: children are shared links, the
// parent a weak one, so a node a worker holds stays alive while it leaves the
// tree. Nodes are not locked; the tree changes on the user-interface thread
// and on the one worker that holds the bus's I/O token.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/model/data_array.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace pugi {
class xml_node;
}
class BaseDeviceSettings;
class BaseDALIBusInterface;
class ProgressTrackerInterface;
class progress_page;
class CDALINetwork;
class CDALIDevice;

// Node kinds: what get_node_kind answers.
namespace node_kind {
inline constexpr int bus_network = 1;
inline constexpr int multi_line_gateway = 2;
inline constexpr int gateway_line = 3;
inline constexpr int virtual_bus_network = 4;
inline constexpr int plc_network = 5;
inline constexpr int plc_bus = 6;
inline constexpr int plc_multi_module_network = 7;
inline constexpr int kirt_websocket_network = 8;
inline constexpr int kirt_websocket_line = 9;
inline constexpr int kirt_cloud_network = 10;
inline constexpr int device = 99;
}  // namespace node_kind

namespace device_class {
inline constexpr int control_gear = 0;
inline constexpr int dali2_control_device = 257;
inline constexpr int all = 255;  // remove_children_of_class: every class
}  // namespace device_class

inline constexpr uint8_t no_short_address = 255;
// A sub-device at this address is always a new node (radio and bridged
// devices that have no bus address of their own).
inline constexpr uint8_t always_new_address = 240;

// Bits of CDALIDevice::validity.
namespace device_valid {
inline constexpr uint32_t actual_level = 0x1;
inline constexpr uint32_t status = 0x2;
inline constexpr uint32_t version_number = 0x4;
inline constexpr uint32_t phys_min_level = 0x8;
inline constexpr uint32_t random_address = 0x10;
inline constexpr uint32_t pairing_number = 0x20;
inline constexpr uint32_t part_count = 0x40;
inline constexpr uint32_t part_index = 0x80;
inline constexpr uint32_t old_class5_type7 = 0x100;
inline constexpr uint32_t build = 0x200;
inline constexpr uint32_t product_code = 0x400;
inline constexpr uint32_t prod_week = 0x800;
inline constexpr uint32_t prod_year = 0x1000;
inline constexpr uint32_t pcb = 0x2000;
inline constexpr uint32_t assembly = 0x4000;
inline constexpr uint32_t ident = 0x8000;
inline constexpr uint32_t article_number = 0x10000;
inline constexpr uint32_t article_suffix = 0x20000;
inline constexpr uint32_t firmware = 0x40000;
inline constexpr uint32_t oem_code = 0x80000;
inline constexpr uint32_t gtin = 0x200000;
inline constexpr uint32_t device_types = 0x400000;
}  // namespace device_valid

// Bits of CDALIDevice::node_flags.
namespace node_flag {
inline constexpr uint32_t name_fixed = 0x1;
inline constexpr uint32_t highlight = 0x2;  // also: the address is in conflict
inline constexpr uint32_t offline = 0x4;
}  // namespace node_flag

// What the tree needs to know of a device's settings object and of the bus
// without depending on the settings classes or the addressing helpers. The
// settings and addressing libraries install these at start-up; until then
// every answer is "none" and nothing is done.
struct device_tree_services {
    // The 16-bit gear address that a QV sensor, switch device or wireless
    // receiver answers at through its settings (enabled), else -1.
    std::function<int(const CDALIDevice&)> settings_gear_address;
    // Mode of a wireless bridge from its settings: 0 slave, 1 master, -1 unknown.
    std::function<int(const CDALIDevice&)> bridge_mode;
    // A DALI-2 dimmer part leaves its composite: forget the parts' shared
    // cells and make the settings to be read again.
    std::function<void(CDALIDevice&)> forget_dimmer_part_cells;
    // target takes the composite's common settings data from source.
    std::function<void(CDALIDevice& target, const CDALIDevice& source)> share_settings;
    // Deletes the device's short address on the bus.
    std::function<void(CDALIDevice&)> delete_short_address_on_bus;
    // Sending is blocked for the whole program.
    std::function<bool()> sending_blocked;
    // The catalogue's DALI-2 test; without it: version number valid and DALI-2.
    std::function<bool(const CDALIDevice&)> is_dali2_device;
    // The interface holds its I/O token.
    std::function<bool(const BaseDALIBusInterface&)> io_operation_active;
    // The maker's article numbers of type 375 that mark its DT7 variant
    // (build configuration); unset: none.
    std::function<bool(int32_t article_number)> is_dt7_variant_article;
};
device_tree_services& tree_services();

// The data fields of a node, apart from its place in the tree; copied as one.
struct dali_device_fields {
    int32_t type = 0;
    int32_t device_class = 0;
    uint8_t aux_kind = 0;
    uint8_t actual_level = 254;
    uint8_t level2 = 235;
    uint8_t level3 = 254;
    uint8_t min_level = 86;
    uint8_t max_level = 254;
    uint8_t fade_rate = 7;
    uint8_t fade_time = 0;
    uint8_t short_address = no_short_address;
    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t status = 100;
    uint8_t version_number = 0;
    uint8_t phys_min_level = 86;
    std::array<uint8_t, 3> random_address{0xFF, 0xFF, 0xFF};
    uint8_t extra_byte = 220;
    int32_t reserved_int = 0;
    uint32_t node_flags = 0;
    int32_t extra_int = 0;
    uint8_t user_mode = 1;
    // Type 240: sixteen tilt bytes; other types: four little-endian int32
    // views (part count in the low byte of the first, automatic light
    // control, light level, pairing number).
    std::array<uint8_t, 16> info_block{};
    int32_t image_index = -1;
    uint8_t features = 0;
    int32_t oem_code = 0;
    uint8_t build = 0;
    uint8_t product_code = 0;
    int32_t misc_int = 0;
    uint8_t prod_week = 0;
    uint8_t prod_year = 0;
    uint8_t pcb = 0;
    uint8_t assembly = 255;
    uint32_t ident_low = 0xFFFFFFFF;
    int32_t article_number = 0;
    std::string article_suffix;
    int32_t firmware = 0;
    std::shared_ptr<BaseDeviceSettings> settings;
    std::shared_ptr<BaseDeviceSettings> settings_backup;
    int32_t line_index = 0;
    uint32_t ident_high = 0;
    validity_flags<2048> validity;
    int64_t gtin = 0;
    validity_flags<254> device_types;
    std::array<uint8_t, 2> network_state{};
    ProgressTrackerInterface* progress_tracker = nullptr;
    int32_t last_error = 0;
    int32_t bus_retries = 1;
    bool ident_read = false;
    // A page changed the group membership; cleared after a successful write.
    bool groups_changed = false;
    // The next write must write every setting, not only what changed: set by
    // the multi-device page and by a settings-file import, cleared after a
    // successful full write.
    bool full_write_pending = false;
    // The multi-device page applied imported settings to the device; a write
    // then sends them as well.
    bool imported_settings = false;
    // Set from the article during identification: bits 0 and 1 mark devices
    // whose identification and hardware-version letter apply.
    uint32_t variant_word = 0;
    std::wstring name;
    uint32_t id = 0;
    uint8_t line = 4;
};

using device_ptr = std::shared_ptr<CDALIDevice>;
using device_predicate = std::function<bool(const device_ptr&)>;

class CDALIDevice : public platform::CObject,
                    public dali_device_fields,
                    public std::enable_shared_from_this<CDALIDevice> {
    DALI_DECLARE_SERIAL(CDALIDevice)
public:
    CDALIDevice();
    CDALIDevice(int type, uint8_t short_address, int device_class, uint8_t aux_kind = 0,
                const device_ptr& parent = nullptr);
    ~CDALIDevice() override;
    // Deep copy: the data fields with the id and name, and every child
    // recreated as a copy carrying the source's ids; the copy has no parent.
    CDALIDevice(const CDALIDevice&) = delete;
    CDALIDevice& operator=(const CDALIDevice& source);

    // The device record of the network file.
    void Serialize(platform::CArchive& ar) override;

    virtual int get_node_kind() const { return node_kind::device; }
    virtual bool is_offline() const
    {
        return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(node_flags)).load() & node_flag::offline) != 0;
    }
    virtual void set_offline(bool offline);
    virtual int dispatch_to_children(int a, int b, int c, int d);
    virtual int count_sub_devices(int device_class) const;

    static uint32_t next_node_id();

    // Copy into target, keeping its id and parent; its descendants get fresh ids.
    void copy_to(CDALIDevice& target) const;
    void assign_with_new_id(const CDALIDevice& source);

    bool is_valid(uint32_t mask) const { return check_validity_mask(validity, mask); }
    void set_valid(uint32_t mask) { validity.set_bits_from_mask(mask); }
    void set_oem_code(int32_t value, bool force);

    int part_count() const;
    int part_index() const { return features; }
    uint16_t pairing_number() const;
    // firmware := v >> 8 (major << 8 | minor), build := v & 0xFF; both valid.
    void set_firmware_version(uint32_t v);
    // The device or one of its parts carries the address-conflict mark.
    bool any_part_flagged() const;
    // Type 471, and type 375 when its article number is one of the maker's
    // DT7 variant articles.
    bool has_dt7_variant() const;

    // The settings as a given settings class, null when of another class.
    // Templates so that the model needs neither class: the caller's
    // translation unit knows the class it asks for.
    template <class Settings>
    Settings* settings_as() const
    {
        return dynamic_cast<Settings*>(settings.get());
    }
    template <class Settings = class DALIQV_DeviceSettings>
    Settings* get_qv_settings() const
    {
        return settings_as<Settings>();
    }
    template <class Settings = class DALIHollinSettings>
    Settings* get_dali_hollin_settings() const
    {
        return settings_as<Settings>();
    }

    // Tree operations.
    device_ptr get_or_add_sub_device(int type, uint8_t address, int device_class, uint8_t aux_kind = 0);
    bool remove_sub_device(const device_ptr& child, bool delete_on_bus);
    void remove_child_by_id(uint32_t id);
    bool remove_children_of_class(int device_class);
    void clear_children();
    device_ptr get_child_at(int index) const;
    const std::vector<device_ptr>& get_children() const { return children; }
    void add_child(const device_ptr& child);
    void set_parent(const device_ptr& parent) { this->parent = parent; }
    device_ptr get_parent() const { return parent.lock(); }
    void swap_children(CDALIDevice& other);
    bool tree_changed = false;

    // Searches.
    std::vector<device_ptr> filter_subdevices(const device_predicate& pred) const;
    std::vector<device_ptr> filter_subdevices_recursively(const device_predicate& pred) const;
    device_ptr find_subdevice_recursively(const device_predicate& pred) const;
    void filter_devices_including_bridged(std::vector<device_ptr>& out, bool (*pred)(device_ptr)) const;
    device_ptr get_immediate_sub_device_at_address(int address, int device_class) const;
    device_ptr find_child_by_gear_address(uint8_t address) const;
    std::vector<device_ptr> get_gear_children_sorted() const;
    bool has_child_with_ident(uint32_t ident_low) const;

    // Composite devices.
    bool has_part_info() const;
    bool is_dali2_dimmer_part() const;
    bool is_multichannel_composite() const;
    bool is_part_of_composite() const;
    bool is_same_physical_device(const device_ptr& other) const;
    bool is_part_of_same_device(const device_ptr& other) const { return is_same_physical_device(other); }
    std::vector<device_ptr> get_all_device_parts() const;
    device_ptr get_first_part() const;
    void share_settings_with_parts();
    bool is_same_device(const CDALIDevice& other) const;
    bool supports_localize() const;

    // Bridges.
    bool is_bridge() const;
    bool is_type_441_bridge() const { return type == 441; }
    bool is_type_453_bridge() const { return type == 453; }
    bool has_bridge_device() const;
    bool is_behind_bridge() const;
    int bridge_mode() const;  // 0 slave, 1 master, -1 none
    bool is_slave_bridge() const { return is_bridge() && bridge_mode() == 0; }
    bool is_master_bridge() const { return is_bridge() && bridge_mode() == 1; }
    std::vector<device_ptr> list_bridges(bool masters, bool slaves) const;
    bool is_last_bridge(const device_ptr& bridge) const;
    device_ptr get_master_bridge_of(const device_ptr& device) const;

    // Lookups upwards.
    CDALINetwork* get_owning_network();
    std::shared_ptr<BaseDALIBusInterface> get_bus_interface();
    std::shared_ptr<BaseDALIBusInterface> get_node_bus_interface() { return get_bus_interface(); }
    std::shared_ptr<CDALINetwork> get_network() const;
    uint32_t get_line_network_id() const;
    bool is_behind_hollin_gateway() const;
    CDALIDevice* get_root_context(ProgressTrackerInterface*& tracker, int& line_index_out);
    bool is_io_operation_active();

    // Supported DALI device types.
    bool has_device_type_list() const { return is_valid(device_valid::device_types); }
    bool supports_device_type(unsigned dt) const;  // std::out_of_range above 253
    void get_device_type_list(std::vector<uint8_t>& out) const;
    void set_device_type_list(const std::vector<uint8_t>& types);
    void set_single_device_type(uint8_t dt);
    void clear_device_type_list();
    std::wstring device_types_text() const;
    void get_device_type_list_text(std::wstring& out) const { out = device_types_text(); }

    // Lowest short address from start that no child (nor a device behind a
    // bridge) holds for this class; -1 when all 64 are taken.
    int get_next_free_short_address(int device_class, int start) const;

    // ---- Names, serial texts and pictures (device_names.cpp), identification ----
    // parts: 1 name then address, 2 address then name, 4 part tag " [n]".
    std::wstring& get_display_name(std::wstring& out, int parts) const;
    std::wstring& get_default_name(std::wstring& out, bool with_part_addresses) const;
    // Default name (unless the user fixed it), picture index and OEM word.
    void assign_default_image(bool rebuild_name);
    void refresh_image_index();
    std::wstring& get_serial_number_text(std::wstring& out, bool full) const;
    void format_identification_number(std::wstring& out, bool full) const { get_serial_number_text(out, full); }
    std::wstring get_catalogue_description() const;
    std::wstring get_catalogue_name() const;
    // The catalogue's article of the device's class and type; empty when none.
    std::wstring get_catalogue_article_text() const;
    // Korrel devices keep their extended type code in the first int of info_block.
    int32_t extype() const;
    void set_extype(int32_t value);

    // Identification reading and Korrel parameter tables
    // (configurator/identification). A progress sink given here is advanced
    // by every frame of the read. Reads never clear data they did not receive.
    bool read_identification(ProgressTrackerInterface* progress = nullptr);
    bool read_gear_identification(ProgressTrackerInterface* progress = nullptr);
    bool read_control_device_identification();
    bool read_bank0_identity();
    bool read_dali2_bank0();
    void derive_korrel_extype();
    bool is_identification_complete() const;
    bool is_identity_complete() const;
    bool is_production_data_complete() const;
    int get_assembly_code() const;
    int get_assembly_index() const;
    bool is_product_code(uint8_t code) const;
    // The product code byte is known (validity flag 0x400).
    bool has_product_code() const { return is_valid(device_valid::product_code); }
    bool is_article(uint32_t number, const char* suffix) const;
    bool is_firmware_at_least(uint32_t version) const;
    // Korrel parameter tables: every frame posts one progress step to the
    // page given (none: null).
    // The last bus result (the count query's error when it failed).
    int read_korrel_parameters(int device_class, struct korrel_parameter_list& list, int address_mode, int address,
                               progress_page* progress);
    bool read_korrel_parameters_own(korrel_parameter_list& list, progress_page* progress);
    bool read_korrel_table_counted(korrel_parameter_list& list, progress_page* progress);
    bool read_korrel_parameters_retry(int device_class, korrel_parameter_list& list, int address_mode, int address,
                                      progress_page* progress);
    bool write_korrel_parameters(int device_class, const korrel_parameter_list& list, int address_mode, int address,
                                 progress_page* progress, bool finish);
    // ---- end of names, serial texts and pictures, identification ----

    // ---- Sending (configurator/sending/device_send.cpp) ----
    // The bus result of one frame: an answer 0..255 or a negative code. Own
    // address placeholders are replaced; the owning network sends.
    int send_frame(const class base_dali_frame& frame);
    // The same on another DALI line for this one send.
    int send_frame_on_line(const base_dali_frame& frame, uint8_t line);
    // Sends until the frame succeeds or `attempts` are used up: an answer
    // 0..255, or, for a frame that needs no answer, -2 (none came) or -1
    // (the interface only confirmed the send) as the interface gave it;
    // otherwise throws DCException with the last result.
    // DALIOperationAborted passes through.
    int send_frame_with_retries(const base_dali_frame& frame, unsigned attempts);
    // send_frame for a device without a short address whose placeholders
    // stand for the broadcast address: every device on the bus gets the
    // frame. Only for flows where exactly one device can be on the bus (a
    // single device on a bench bus being updated or identified); -100 when
    // the device has a short address (send_frame reaches it) or when its
    // network holds another device of its class.
    int send_frame_to_sole_unaddressed_device(const base_dali_frame& frame);
    bool can_send();
    bool is_online();
    bool is_root_offline();
    // Sets the offline bit; a change is posted to the application thread.
    void set_offline_notify(bool offline);
    void refresh_online_state();
    // ---- end of sending ----

    // ---- Records, XML and CSV (device_persistence.cpp) ----
    static constexpr int32_t device_record_magic = 123456;
    static constexpr int32_t device_record_version = 18;
    // Name suffixes of old versions, settings classes the type no longer uses.
    void after_load_fixups();
    // The single-device XML file; false when it could not be written or read,
    // or (import) when it is for another kind of device.
    bool export_xml(const wchar_t* path) const;
    // The "device-settings" element of the settings export under parent:
    // "groups", "scenes", then what the settings object exports.
    void write_xml(pugi::xml_node& parent) const;
    bool import_xml(const wchar_t* path);
    // The device's next CSV record (context counts the records asked for);
    // false when there is none. The caller owns the record.
    bool make_csv_data(class CommonCSVData*& record, const uint32_t& context);
    void store_settings_backup();
    void restore_settings_backup();
    // ---- end of records, XML and CSV ----

protected:
    std::vector<device_ptr> children;
    std::weak_ptr<CDALIDevice> parent;

private:
    int send_frame_addressed(const base_dali_frame& frame, bool broadcast_when_unaddressed);
    void copy_from(const CDALIDevice& source);
    bool holds_address(int address, int device_class) const;
};

// Enters the model's archive classes; called once at start-up.
void register_model_archive_classes(platform::archive_class_registry& registry);
