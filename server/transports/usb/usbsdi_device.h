#pragma once
// The USB DALI interface device: each send becomes one output report with a
// sequence number; input reports become received frames (answers, echoes of
// its own frames, frames seen on the bus, status events).

#include <atomic>
#include <cstdint>

#include "server/core/template_device.h"
#include "server/transports/usb/hid_layer.h"

namespace server::usb {

inline constexpr int32_t usb_interface_kind = 11;
inline constexpr int32_t usb_write_timeout_ms = 1000;

class USBSDI : public TemplateDevice {
public:
    USBSDI();
    ~USBSDI() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    int32_t SendGenericData(uint8_t* payload, int32_t length) override;
    int32_t reset_transport_state() override { return 0; }
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    // The HID key of this port's interface.
    uint32_t hid_key() const;
    uint32_t version() const { return version_; }
    uint16_t hardware() const { return hardware_; }

private:
    friend void usbsdi_receive(HIDDevice& device, int32_t length, const uint8_t* report);
    void receive_report(const uint8_t* report, int32_t length);
    // Fails the send in progress at once rather than after the device
    // thread's answer wait.
    void fail_pending_send(int32_t result);
    void read_version();

    uint8_t sequence_counter_ = 0;
    std::atomic<uint8_t> expected_sequence_{0};
    std::atomic<uint8_t> framing_errors_{0};
    uint32_t version_ = 0;
    uint16_t hardware_ = 0;
    // The serial part of the device key (port id - 1280); the base's device
    // id holds the port id itself, so that USB ports never share notification
    // ids with COM ports.
    uint32_t serial_part_ = 0;
    uint16_t product_id_ = 0;
};

void usbsdi_receive(HIDDevice& device, int32_t length, const uint8_t* report);

}  // namespace server::usb
