#pragma once
// DALI buses behind PLC controllers: the multi-module gateway the bus server
// reaches over HTTP CGI, and PLCnext controllers it reaches as an OPC UA
// client, each controller with its DALI buses.
//
// Records in the network file, after the base network record:
//   MM network:  uint32 1335921 | uint32 1 | IP address, task, function block
//   controller:  uint32 1335927 | uint32 1 | host | uint16 port | uint32 n |
//                n bus records
//   bus:         the base network record | uint32 1 | node id text |
//                uint16 bus number | uint32 n | n device records
//   PLCnextSettings: the root's record | uint32 1 | seven texts
// Texts in the archive's string form. A record that does not start with its
// magic, or of a newer version, refuses the file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"

class Braxmoor;

// The settings object of the multi-module gateway belongs to its page
// library; unset: the node has none.
struct plc_network_services {
    std::function<std::shared_ptr<BaseDeviceSettings>()> make_mm_settings;
};
plc_network_services& plc_network_hooks();

class PLCnextSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(PLCnextSettings)
public:
    static constexpr uint32_t record_version = 1;
    PLCnextSettings() = default;
    PLCnextSettings(const PLCnextSettings&) = default;
    PLCnextSettings& operator=(const PLCnextSettings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool is_complete() const override { return validity.test(0); }

    std::wstring device_revision, hardware_revision, manufacturer, model, revision_counter, serial_number,
        software_revision;
};

class PhoenixContactMMNetwork : public CDALINetwork {
public:
    static constexpr uint32_t record_magic = 1335921;
    static constexpr uint32_t record_version = 1;
    static constexpr int32_t internal_type = 400;

    PhoenixContactMMNetwork();
    explicit PhoenixContactMMNetwork(std::shared_ptr<BaseDALIBusInterface> bus);
    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::plc_multi_module_network; }
    std::shared_ptr<CDALINetwork> clone() const override;
    void append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>&) override {}
    void refresh_from_interface();

    std::string ip_address, task_name, function_block;

private:
    void apply_defaults();
};

class PhoenixContactPLCNextBus;

class PhoenixContactPLCNext : public CDALINetwork {
public:
    static constexpr uint32_t record_magic = 1335927;
    static constexpr uint32_t record_version = 1;
    static constexpr int32_t internal_type = 421;

    PhoenixContactPLCNext();
    explicit PhoenixContactPLCNext(std::shared_ptr<BaseDALIBusInterface> bus);
    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::plc_network; }
    std::shared_ptr<CDALINetwork> clone() const override;
    void append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>&) override {}
    void set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus) override;
    device_ptr getDevice(uint32_t unique_id) const override;

    void refresh_from_interface();
    void assign_from(const PhoenixContactPLCNext& other);
    std::string get_address_text() const;
    // A bus made from one answer of feature record 7 (version word, bus
    // number, node id text), appended as bus k.
    void add_bus_from_record(const uint8_t* record, size_t length);

    std::vector<std::shared_ptr<PhoenixContactPLCNextBus>> buses;
    std::string host;
    uint16_t port = 0;

private:
    void apply_defaults();
};

class PhoenixContactPLCNextBus : public CDALINetwork {
public:
    static constexpr uint32_t record_version = 1;
    static constexpr int32_t internal_type = 422;

    explicit PhoenixContactPLCNextBus(int index = 0);
    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::plc_bus; }
    bool is_offline() const override;
    void set_offline(bool offline) override;
    std::shared_ptr<CDALINetwork> clone() const override;

    PhoenixContactPLCNext* get_controller() const;
    void set_bus_identity(const std::string& node_id, uint16_t number, const std::wstring& display_name);

    std::string node_id;
    uint16_t bus_number = 0;
};

std::shared_ptr<CDALINetwork> make_plc_network(int node_kind);
