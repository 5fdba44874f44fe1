#pragma once
// Gateways whose DALI lines are reached through the bus server's websocket
// devices: the display gateway on the local network and the maker's cloud
// device. Each is a top-level network whose line networks share its
// interface and select their line by their line mask.
//
// Records in the network file, after the base network record:
//   display: uint32 2335921 | uint32 3 | URL | v2: name, first text |
//     v3: second text, line record (bytes 0, 1, big-endian value of bytes
//     2..5, bytes 6, 7), uint8 n and n line records
//   cloud:   uint32 230720234 | uint32 2 | cloud device name | name, first
//     and second text | line record | v2: uint8 n and n line records
//   line:    the base network record | uint32 1 | uint32 n | n device records
// Texts are stored in the archive's string form (UTF-16). A record that does
// not start with its magic, or of a newer version, refuses the file.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"

class Braxmoor;

// Neighbours the websocket networks use; unset: lines keep the name their
// interface gives them, and no settings object of the IoT gateway is made.
struct kirt_network_services {
    // The display name of a new line network.
    std::function<std::wstring(const CDALINetwork& line)> line_display_name;
    // A node of the maker's IoT gateway: its settings object, built from the
    // node's bus settings.
    std::function<std::shared_ptr<BaseDeviceSettings>(CDALIDevice& node)> make_iot_gateway_settings;
    // The catalogue article number of the IoT gateway and the display
    // variant's identification number (build configuration).
    std::optional<int32_t> iot_gateway_article;
    std::optional<uint64_t> variant_display_ident;
};
kirt_network_services& kirt_network_hooks();

class KIRT_Websocket_Line : public CDALINetwork {
public:
    static constexpr int32_t internal_type = 450;
    static constexpr uint32_t record_version = 1;

    explicit KIRT_Websocket_Line(int index = 0);
    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::kirt_websocket_line; }
};

class KIRT_Websocket_DALI_Network : public CDALINetwork {
public:
    static constexpr uint32_t record_magic = 2335921;
    static constexpr uint32_t record_version = 3;
    static constexpr int32_t internal_type = 436;

    KIRT_Websocket_DALI_Network();
    explicit KIRT_Websocket_DALI_Network(std::shared_ptr<BaseDALIBusInterface> bus);

    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::kirt_websocket_network; }
    std::shared_ptr<CDALINetwork> clone() const override;
    void append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>&) override {}
    void set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus) override;
    device_ptr getDevice(uint32_t unique_id) const override;

    virtual bool refresh_from_interface();
    bool read_display_data();
    void assign_from(const KIRT_Websocket_DALI_Network& other);
    bool is_variant_display() const;

    std::vector<std::shared_ptr<CDALINetwork>>& get_lines() { return lines_; }
    const std::vector<std::shared_ptr<CDALINetwork>>& get_lines() const { return lines_; }

    // The gateway's firmware version as it tells it: the first text of its
    // feature record 4 (UTF-8).
    const std::string& firmware_text() const { return first_text; }

    std::string url;
    std::string name_text;
    std::string first_text;
    std::string second_text;
    std::array<uint8_t, 8> line_record{};

protected:
    // Lines 0..count-1 made anew, unless there are that many already.
    void rebuild_lines(size_t count);
    void write_line_record(platform::CArchive& ar) const;
    void read_line_record(platform::CArchive& ar);
    void write_lines(platform::CArchive& ar);
    void read_lines(platform::CArchive& ar);
    // The open port and type of the interface; false when it is no
    // bus-server interface.
    Braxmoor* take_port();
    void apply_defaults();
    void apply_iot_settings();

    std::vector<std::shared_ptr<CDALINetwork>> lines_;
};

class KIRT_Tavrish_Cloud_DALI_Network : public KIRT_Websocket_DALI_Network {
public:
    static constexpr uint32_t record_magic = 230720234;
    static constexpr uint32_t record_version = 2;
    static constexpr int32_t internal_type = 465;

    KIRT_Tavrish_Cloud_DALI_Network();
    explicit KIRT_Tavrish_Cloud_DALI_Network(std::shared_ptr<BaseDALIBusInterface> bus);

    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::kirt_cloud_network; }
    std::shared_ptr<CDALINetwork> clone() const override;
    bool refresh_from_interface() override;

    std::string cloud_name;
};

std::shared_ptr<CDALINetwork> make_kirt_network(int node_kind);

// The identification records of feature 5 as the two kinds send them.
void decode_display_identification(CDALIDevice& node, const uint8_t* data, size_t length);
void decode_cloud_identification(CDALIDevice& node, const uint8_t* data, size_t length);
// The hardware version text: leading digits the PCB number, the next
// character minus 'a' the assembly.
void decode_hardware_version(CDALIDevice& node, const std::string& text);
