#pragma once
// Interface devices of the serial DALI interfaces: SDI (type 8), SDI_Plus
// (type 9) and DSIExtended (type 3), each on its own SerialDaliDevice port.

#include <memory>
#include <optional>

#include "server/core/template_device.h"
#include "server/transports/serial/serial_dali_port.h"

namespace server {

// What the serial kinds (and the bus monitor) share: the port object, the
// close rule and the port-id feature.
class serial_port_device : public TemplateDevice {
public:
    ~serial_port_device() override;
    int32_t ClosePort(int32_t client_handle) override;
    // Feature 1 (block bytes 12..15): the port id at bytes 16..19; result 4.
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    SerialDaliDevice* port() const { return port_.get(); }

protected:
    // The part of OpenPort for a port that is already open; false when it is not.
    bool attach_client(int32_t* interface_type);
    std::unique_ptr<SerialDaliDevice> port_;
};

inline constexpr int32_t port_id_feature = 1;

class SerialDaliInterface : public serial_port_device {
public:
    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t SendBusData(const ipc_message& request) override;

protected:
    struct framing {
        uint8_t command;
        uint32_t mask;
    };
    // Command byte and data mask of a frame type; none when it cannot be sent.
    virtual std::optional<framing> frame_for(uint16_t frame_type) const = 0;
    virtual void after_frame(uint16_t) {}

private:
    // The port hung up (the interface was pulled out): true when an
    // interface of this kind answers on the COM number again.
    bool reconnect();
};

class SDI final : public SerialDaliInterface {
public:
    SDI();
    void on_transport_data(int32_t kind, int32_t first, int32_t unused, int32_t value) override;

private:
    std::optional<framing> frame_for(uint16_t frame_type) const override;
};

class SDI_Plus final : public SerialDaliInterface {
public:
    SDI_Plus();
    void on_transport_data(int32_t kind, int32_t first, int32_t unused, int32_t value) override;
    // Length word: low 16 bits the bytes to send, high 16 bits the answer length.
    int32_t SendGenericData(uint8_t* payload, int32_t length) override;

private:
    std::optional<framing> frame_for(uint16_t frame_type) const override;
    void after_frame(uint16_t frame_type) override;
};

class DSIExtended final : public SerialDaliInterface {
public:
    DSIExtended();
    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    void on_transport_data(int32_t kind, int32_t first, int32_t unused, int32_t value) override;

private:
    std::optional<framing> frame_for(uint16_t frame_type) const override;
};

}  // namespace server
