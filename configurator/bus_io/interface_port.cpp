/*
 * Gives different bus interfaces one port through which requests are sent, and wraps its raw
 * buffer calls in functions that return vectors. port_of picks the port for an interface,
 * network_port does so for a network, and the exchange and feature functions then work on
 * whichever port they are given. In these functions request and answer share one fixed buffer, and
 * a result of zero or less means failure.
 */
#include "configurator/bus_io/interface_port.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "configurator/bus/braxmoor.h"
#include "configurator/model/dali_network.h"

int braxmoor_port::interface_type() const { return bus_.cached_interface_type(); }
int braxmoor_port::port_id() const { return bus_.cached_port_id(); }
int braxmoor_port::serial() const { return bus_.cached_serial(); }

int braxmoor_port::send_generic_data(uint8_t* buffer, int length) { return bus_.send_generic_data(buffer, length); }

int braxmoor_port::get_device_features(int feature, uint8_t* buffer, unsigned* length)
{
    return bus_.get_device_features(feature, buffer, length);
}

int braxmoor_port::set_device_features(int feature, uint8_t* buffer, unsigned* length)
{
    return bus_.set_device_features(feature, buffer, length);
}

// An interface that implements interface_port itself is preferred over a wrapper. Null comes back
// for no interface and for one of any other kind, so callers must check.
std::shared_ptr<interface_port> port_of(const std::shared_ptr<BaseDALIBusInterface>& bus)
{
    if (!bus) return nullptr;
    // This shared_ptr shares ownership with bus but points at its interface_port part, so the
    // whole interface stays alive while the port is held.
    if (auto* own = dynamic_cast<interface_port*>(bus.get())) return std::shared_ptr<interface_port>(bus, own);
    if (auto* server = dynamic_cast<Braxmoor*>(bus.get())) {
        // The port view keeps the interface alive as long as it is used.
        struct owning_port final : interface_port {
            owning_port(std::shared_ptr<BaseDALIBusInterface> b, Braxmoor& s) : keep(std::move(b)), port(s) {}
            int interface_type() const override { return port.interface_type(); }
            int port_id() const override { return port.port_id(); }
            int serial() const override { return port.serial(); }
            int send_generic_data(uint8_t* buffer, int length) override { return port.send_generic_data(buffer, length); }
            int get_device_features(int f, uint8_t* buffer, unsigned* length) override
            {
                return port.get_device_features(f, buffer, length);
            }
            int set_device_features(int f, uint8_t* buffer, unsigned* length) override
            {
                return port.set_device_features(f, buffer, length);
            }
            // Declared before port, so it is destroyed after it: port refers to the object that
            // keep owns.
            std::shared_ptr<BaseDALIBusInterface> keep;
            braxmoor_port port;
        };
        return std::make_shared<owning_port>(bus, *server);
    }
    return nullptr;
}

std::shared_ptr<interface_port> network_port(const CDALINetwork& network) { return port_of(network.bus_interface); }

// An empty vector stands for a refused request as well as a failed exchange, so callers that check
// the answer's size, such as the flash transfers, see both as too short.
std::vector<uint8_t> generic_exchange(interface_port& port, std::span<const uint8_t> request)
{
    if (request.empty() || request.size() > generic_buffer_size) return {};
    // The answer overwrites the request in this buffer, so it has the full size and not just the
    // request's.
    std::array<uint8_t, generic_buffer_size> buffer{};
    std::memcpy(buffer.data(), request.data(), request.size());
    const int n = port.send_generic_data(buffer.data(), static_cast<int>(request.size()));
    if (n <= 0) return {};
    // The reported count is capped at the buffer, so a larger one cannot lead to a read past its
    // end.
    return {buffer.begin(), buffer.begin() + std::min<size_t>(static_cast<size_t>(n), buffer.size())};
}

std::optional<std::vector<uint8_t>> read_feature_block(interface_port& port, int block)
{
    std::array<uint8_t, feature_buffer_size> buffer{};
    unsigned length = feature_buffer_size;
    // length tells the capacity going in; the size of the block is taken from the return value. A
    // result of 5 yields the first five bytes.
    const int n = port.get_device_features(block, buffer.data(), &length);
    if (n <= 0) return std::nullopt;
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + std::min<size_t>(static_cast<size_t>(n), buffer.size()));
}

// Returns what the interface leaves in the buffer, not the data passed in. Data beyond
// feature_buffer_size are cut off; shorter data are followed by zeros, and the full buffer length
// is passed in either case.
std::optional<std::vector<uint8_t>> write_feature_block(interface_port& port, int block, std::span<const uint8_t> data)
{
    std::array<uint8_t, feature_buffer_size> buffer{};
    std::memcpy(buffer.data(), data.data(), std::min(data.size(), buffer.size()));
    unsigned length = feature_buffer_size;
    const int n = port.set_device_features(block, buffer.data(), &length);
    if (n <= 0) return std::nullopt;
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + std::min<size_t>(static_cast<size_t>(n), buffer.size()));
}
