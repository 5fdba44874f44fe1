#pragma once
// The multi-line DALI gateway reached over Modbus/TCP: each DALI send
// becomes one read/write-multiple-registers request to the line's unit, and
// every answer of the gateway becomes a frame report.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "server/core/template_device.h"
#include "server/transports/network/modbus_device.h"

namespace server {

// The pause between gateway sends, shared by every gateway of the process:
// 31 ms per bus frame of the previous block, plus 1 ms.
class gateway_pacing {
public:
    static constexpr int ms_per_frame = 31;
    static constexpr int initial_frames = 3;

    // Sleeps as long as the previous block needs, then records this one.
    void pace(int frames);
    // The milliseconds pace() would sleep now (0 when none).
    int64_t pause_due() const;

private:
    mutable std::mutex lock_;
    std::chrono::steady_clock::time_point previous_{};
    bool has_previous_ = false;
    int previous_frames_ = initial_frames;
};
gateway_pacing& shared_gateway_pacing();

// The 12 bytes of registers 100..105 for one send request; false for frame
// types the gateway does not carry.  frames: the bus frames the block causes.
bool build_dali_block(const protocol::send_request& request, uint8_t sequence, uint8_t (&block)[12], int& frames);

class TavrishTCP final : public TemplateDevice {
public:
    static constexpr uint16_t modbus_port = 502;
    static constexpr uint32_t first_port_id = 0x2000000;
    static constexpr uint32_t last_port_id = 0x2000FFF;

    // address in host byte order; tcp_port only differs in tests.
    explicit TavrishTCP(uint32_t address, uint16_t tcp_port = modbus_port);
    ~TavrishTCP() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    // length is the size of the caller's request; the payload has room for
    // the reply of a full answer (8 + 256 bytes) whatever it says.
    int32_t SendGenericData(uint8_t* payload, int32_t length) override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    ModBusDevice& link() { return link_; }
    uint32_t address() const { return address_; }

    static int gateway_answer_callback(void* context, const modbus_answer* answer, int size);

private:
    void on_answer(const modbus_answer& answer);

    ModBusDevice link_;
    uint32_t address_;
    uint16_t tcp_port_;
    uint8_t sequence_ = 0;
    // Transaction id of the block whose answer completes the send in progress.
    std::atomic<int32_t> answer_id_{-1};
};

}  // namespace server
