#pragma once
// The multi-line gateway in the device tree: a network node of its own whose
// children are its four line networks; the DALI devices hang below the
// lines. The gateway is reached over Modbus/TCP through the bus server.
//
// Record in the network file (little-endian), written after the block's
// interface id and node kind:
//   uint32 796846 | uint32 version 3 | v1: IP address text, uint16 TCP port |
//   v2: name text | v3: the settings object with its class record
// The lines and their devices follow in the document's block. A record that
// does not start with the magic, or of a newer version, refuses the file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"

class DALIHollinSettings;

class DALIHollinLine : public CDALINetwork {
public:
    static constexpr int32_t internal_type = 484;

    explicit DALIHollinLine(int index = 0);
    explicit DALIHollinLine(std::shared_ptr<BaseDALIBusInterface> bus, int index);

    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::gateway_line; }
    std::shared_ptr<CDALINetwork> clone() const override;
};

class DALIHollin : public CDALINetwork {
public:
    static constexpr uint32_t record_magic = 796846;
    static constexpr uint32_t record_version = 3;
    static constexpr int32_t internal_type = 401;
    static constexpr uint16_t default_port = 502;
    static constexpr int line_count = 4;
    static constexpr int interface_type_gateway = 16;

    DALIHollin();
    // Built on an opened interface: the identity block is read at once.
    explicit DALIHollin(std::shared_ptr<BaseDALIBusInterface> bus);
    ~DALIHollin() override;

    void Serialize(platform::CArchive& ar) override;
    int get_node_kind() const override { return node_kind::multi_line_gateway; }
    std::shared_ptr<CDALINetwork> clone() const override;
    void append_csv_data(std::vector<std::unique_ptr<CommonCSVData>>& records) override;
    void set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus) override;
    device_ptr getDevice(uint32_t unique_id) const override;

    void copy_lines_from(const DALIHollin& source);
    void copy_to(DALIHollin& target) const;

    std::vector<std::shared_ptr<CDALINetwork>>& get_lines() { return lines_; }
    const std::vector<std::shared_ptr<CDALINetwork>>& get_lines() const { return lines_; }
    const std::wstring& get_ip_address() const { return ip_address_; }
    void set_ip_address(const std::wstring& address) { ip_address_ = address; }
    uint16_t get_port() const { return port_; }
    const std::wstring& get_name_text() const { return name_text_; }
    void set_name(const std::wstring& name);
    void set_article_text(const std::string& text);
    bool article_lacks_b_suffix() const;
    // The instance number of the read identity block, -1 when not read.
    int get_hollin_instance_number() const;
    // The parts read from the gateway return to "not read".
    void invalidate_read_data();
    // Takes the node identification from a read identity block.
    void take_identity(const DALIHollinSettings& settings, bool with_name);

    // Every line's weak parent link to this node (after it is owned).
    void link_lines();

private:
    void make_lines(const std::shared_ptr<BaseDALIBusInterface>& bus);

    std::vector<std::shared_ptr<CDALINetwork>> lines_;
    std::wstring ip_address_;
    std::wstring name_text_;
    uint16_t port_ = default_port;
};

std::shared_ptr<CDALINetwork> make_hollin_network();
std::shared_ptr<CDALINetwork> make_hollin_network(std::shared_ptr<BaseDALIBusInterface> bus);

// Lookups from a device to its gateway.
DALIHollin* get_parent_hollin(const CDALIDevice& device);
DALIHollin* get_line_hollin(const CDALIDevice& device);
uint32_t get_parent_line_mask(const CDALIDevice& device);
int get_hollin_instance_number(const CDALIDevice& device);

// The six command bytes of a cross-line entry that a switch or receiver
// channel n sends to the gateway.
void make_hollin_switch_trigger_40(uint8_t (&out)[6], const CDALIDevice& device, int n);
void make_hollin_switch_trigger_80(uint8_t (&out)[6], const CDALIDevice& device, int n);
uint8_t map_button_function(uint8_t mode);
