#pragma once
// What the interface reads and the flash need of a bus interface: its cached
// identity, the generic-data exchange and the feature blocks. A bus-server
// interface provides it through braxmoor_port; any other interface object
// may provide it by deriving from interface_port as well.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class Braxmoor;
class BaseDALIBusInterface;
class CDALINetwork;

// The exchange writes the answer back into the request's buffer, and the
// library copies up to a whole channel block; every buffer handed to it has
// this size.
inline constexpr size_t generic_buffer_size = 4096;
inline constexpr size_t feature_buffer_size = 300;

class interface_port {
public:
    virtual ~interface_port() = default;
    virtual int interface_type() const = 0;
    virtual int port_id() const = 0;
    virtual int serial() const = 0;
    // buffer holds generic_buffer_size bytes; answers the answer's length,
    // 0 or less on failure.
    virtual int send_generic_data(uint8_t* buffer, int length) = 0;
    // buffer holds *length bytes; answer the block's length, 0 or less on failure.
    virtual int get_device_features(int feature, uint8_t* buffer, unsigned* length) = 0;
    virtual int set_device_features(int feature, uint8_t* buffer, unsigned* length) = 0;
};

// A bus-server interface with the identity it cached when its port opened.
class braxmoor_port final : public interface_port {
public:
    explicit braxmoor_port(Braxmoor& bus) : bus_(bus) {}
    int interface_type() const override;
    int port_id() const override;
    int serial() const override;
    int send_generic_data(uint8_t* buffer, int length) override;
    int get_device_features(int feature, uint8_t* buffer, unsigned* length) override;
    int set_device_features(int feature, uint8_t* buffer, unsigned* length) override;

private:
    Braxmoor& bus_;
};

// The port of an interface object; null for interfaces without one (the
// simulated bus).
std::shared_ptr<interface_port> port_of(const std::shared_ptr<BaseDALIBusInterface>& bus);
std::shared_ptr<interface_port> network_port(const CDALINetwork& network);

// One generic-data exchange: the answer, empty when the exchange failed.
std::vector<uint8_t> generic_exchange(interface_port& port, std::span<const uint8_t> request);
// Feature blocks: the block's bytes (at most feature_buffer_size), empty
// optional when the interface gave none.
std::optional<std::vector<uint8_t>> read_feature_block(interface_port& port, int block);
// Writes data (zero-filled to the buffer) and answers the interface's answer.
std::optional<std::vector<uint8_t>> write_feature_block(interface_port& port, int block,
                                                        std::span<const uint8_t> data);
