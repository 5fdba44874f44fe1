#pragma once
// The network I/O of the IoT gateway: status polling per line, the sensor
// list and the automation rules, between the network node's settings
// (Ulvo_device_Settings) and the gateway's REST interface.
//
// Every run starts by checking that the peer is the gateway of this network
// (the serial it reports must be the network's identification number): the
// local gateway speaks plain HTTP without a login, so that check is all that
// tells it from another host.
//
// Rules are written only after they were read from the gateway: new and
// changed rules first, deletions last, and only of rules that the read saw
// and the user removed since.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/io/base_device_io.h"
#include "configurator/io/control/ulvo_records.h"
#include "configurator/io/control/ulvo_transport.h"

class Ulvo_device_Settings;

// What the gateway networks tell the gateway I/O; filled by the library of
// the gateway networks.
struct ulvo_network_services {
    // The gateway's address for a websocket or cloud gateway network; empty
    // for any other node.
    std::function<std::optional<ulvo_endpoint>(const CDALINetwork&)> endpoint;
    // The cloud token the network's library binding holds now (empty: none).
    std::function<std::string(const CDALINetwork&)> cloud_token;
};
ulvo_network_services& ulvo_network_hooks();

class dali2_ulvo_io : public base_dali_network_io {
public:
    explicit dali2_ulvo_io(std::shared_ptr<CDALINetwork> network, ulvo_transport_options options = {});
    ~dali2_ulvo_io() override;

    bool supports_io_action(io_actions kind) override;
    std::vector<io_action> get_io_action_vector(io_actions kind, std::shared_ptr<CDALINetwork> network) override;
    bool needs_read() override;

    // Page operations (on the page's worker thread).
    bool is_connected();
    int count_known_devices();
    bool start_device_scan();
    // The scan state; none when the request fails or the answer is no object.
    std::optional<ulvo_scan_status> read_scan_status();
    std::optional<std::vector<ulvo_sensor>> refresh_sensors();

    // Steps.
    io_results_t check_device(CDALINetwork& network, Ulvo_device_Settings& settings);
    io_results_t read_lines_polling(CDALINetwork& network, Ulvo_device_Settings& settings);
    io_results_t read_sensors(CDALINetwork& network, Ulvo_device_Settings& settings);
    io_results_t read_trigger_actions(CDALINetwork& network, Ulvo_device_Settings& settings);
    io_results_t write_lines_polling(CDALINetwork& network, Ulvo_device_Settings& settings);
    io_results_t write_trigger_actions(CDALINetwork& network, Ulvo_device_Settings& settings);

    // The transport, made at the first request (null when the network is no
    // gateway network).
    ulvo_rest_client* client();

private:
    using step = io_results_t (dali2_ulvo_io::*)(CDALINetwork&, Ulvo_device_Settings&);
    io_results_t run_with(step s, bool page_settings);
    ulvo_transport_options options_;
    std::unique_ptr<ulvo_rest_client> client_;
};
