#pragma once
// The PLC device over OPC UA: DALI server instances ("nodes") in the PLC
// program, each reached through a 32-bit out and in variable.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/core/template_device.h"
#include "server/transports/opcua/opc_ua_client.h"

namespace server {

struct plc_node {
    uint8_t out_type = 0;  // 7 when the out variable is UInt32
    uint8_t in_type = 0;
    uint16_t namespace_index = 0;
    int16_t server_version = 0;
    std::string base_name;
};

// Suffixes of a node's variables.
namespace plc_variable {
inline constexpr char out_data[] = ".ConfigurationOutData";
inline constexpr char in_data[] = ".ConfigurationInData";
inline constexpr char enable_mode[] = ".EnableConfigurationMode";
inline constexpr char mode_active[] = ".ConfigurationModeActive";
inline constexpr char heartbeat[] = ".ConfigurationHeartBeat";
inline constexpr char server_version[] = ".ServerVersion";
}  // namespace plc_variable

// The out value of a frame: data bits 0..23, count 1 or 2 in bits 24..25,
// the toggle in bit 27.
uint32_t plc_out_value(uint32_t frame_data, bool twice, bool toggle);
// The result an in value gives for an out value; `matched` false while the
// PLC has not echoed the frame yet.
int32_t plc_in_result(uint32_t out_value, uint32_t in_value, bool& matched);

// The node base names of the "PLCNext" settings key, defaults written when
// the key is new.
std::vector<std::string> load_plc_node_names();

class phoenix_opc_ua : public TemplateDevice {
public:
    phoenix_opc_ua(std::string host, uint16_t port, std::string user, std::string password,
                   const std::filesystem::path& pki_root);
    ~phoenix_opc_ua() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    void on_thread_tick() override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    const std::vector<plc_node>& nodes() const { return nodes_; }
    opcua::opc_ua_client& client() { return *client_; }
    std::string endpoint_url() const;
    // Delay between the polls of the in variable, doubled for frames sent
    // twice: the PLC program needs its cycles to put the frame on the bus.
    static constexpr int poll_ms = 30;
    static constexpr std::chrono::milliseconds reconnect_pause{1000};
    // Why the port fails every frame until it is opened again (empty: it
    // does not).
    const std::string& failure() const { return failure_; }

private:
    // False when the channel went down before the list was complete.
    bool discover_nodes(std::vector<plc_node>& nodes);
    // Reconnects a lost channel (at most once per reconnect_pause); false
    // while the port has no usable session.
    bool ensure_session();
    bool qualify_node(const opcua::node_id& id, plc_node& out);
    void write_heartbeats();
    int32_t send_frame(uint32_t frame_data, size_t node_index, bool twice);
    bool read_uint(const opcua::node_id& id, uint32_t& out, bool& is_uint32);
    opcua::node_id variable(size_t node_index, const char* suffix) const;
    bool reconnect();

    std::string host_;
    uint16_t port_;
    std::string product_name_, software_version_, build_number_, manufacturer_, serial_number_;
    std::vector<plc_node> nodes_;
    uint16_t devices_namespace_ = 0;
    uint16_t data_space_namespace_ = 0;
    std::unique_ptr<opcua::opc_ua_client> client_;
    uint8_t toggle_ = 1;
    int tick_counter_ = 0;
    int send_counter_ = 0;
    std::chrono::steady_clock::time_point last_reconnect_{};
    std::string failure_;
};

// The open-request factory of interface type 17 and the registration of the
// OPC UA interface kinds.
std::unique_ptr<TemplateDevice> make_phoenix_opc_ua(const protocol::open_request& request);
void register_opcua_transports();

}  // namespace server
