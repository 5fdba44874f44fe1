#pragma once
// Base of every interface-device object: the operations the device thread
// calls, the port's client list and the reply block of the send in progress.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/protocol/ipc_message.h"
#include "platform/messages/window_messages.h"

namespace server {

using protocol::ipc_message;

// Device events sent to the server window (DALI_NOTIFICATION).
namespace device_event {
inline constexpr int32_t opened = 1;
inline constexpr int32_t client_attached = 2;
inline constexpr int32_t client_closed = 4;
inline constexpr int32_t last_client_closed = 8;
inline constexpr int32_t version_number = 32;
inline constexpr int32_t identifier_text = 65;
inline constexpr int32_t version_text = 66;
inline constexpr int32_t address_text = 67;
inline constexpr int32_t serial_number = 68;
}  // namespace device_event

// The record behind DALI_NOTIFICATION's lParam; valid during the send only.
// It stays inside the server process, so `third` can hold a pointer.
struct device_notification {
    int32_t device_id;
    int32_t interface_type;
    int32_t event;
    int32_t second;
    int32_t fourth;
    intptr_t third;
    uint16_t time[8];  // UTC: year, month, day of week, day, hour, minute, second, ms
};

struct client_entry {
    platform::HWND window;  // 0 = no notifications
    int32_t handle;
};

class TemplateDevice {
public:
    TemplateDevice();
    virtual ~TemplateDevice();
    TemplateDevice(const TemplateDevice&) = delete;
    TemplateDevice& operator=(const TemplateDevice&) = delete;

    virtual int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type);
    virtual int32_t ClosePort(int32_t client_handle);
    virtual int32_t SendBusData(const ipc_message& request);
    virtual int32_t SendGenericData(uint8_t* payload, int32_t length);
    virtual void on_thread_tick() {}
    virtual void on_transport_data(int32_t kind, int32_t a, int32_t b, int32_t c);
    virtual int32_t reset_transport_state() { return 0; }
    virtual int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value);
    virtual int32_t SetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value);
    // The connection check of command 13; only interface kinds that can tell answer.
    virtual bool answers_connection_query() const { return false; }
    virtual bool connection_ok() { return false; }

    void register_client(int32_t handle, platform::HWND window);
    void unregister_client(int32_t handle);
    bool is_client(int32_t handle) const;
    bool has_no_clients() const;
    int32_t close_all_clients();

    // A frame received from the bus (kind 1 an answer, else its frame type);
    // flags < 0 marks a monitor frame, which never completes a send.
    void OnDataReceived(int32_t frame_kind, int32_t data, int32_t flags);
    int32_t notify_frame(int32_t kind, int32_t descriptor, int32_t data, int32_t sender_handle);
    int32_t notify_server(int32_t kind, int32_t second, intptr_t third, int32_t fourth);

    int32_t interface_type() const { return interface_type_; }
    int32_t device_id() const { return device_id_; }

    // Used by the device thread around one send: arm the answer signal,
    // wait for it, disarm it.
    void begin_send();
    bool wait_answer(uint32_t timeout_ms);
    void end_send();
    ipc_message reply_block() const;
    // For interface kinds that learn the result themselves.
    void complete_send(int32_t result);
    // For interface kinds whose answers arrive as received frames: copies the
    // request as the pending reply; `pending` frames pass before the one
    // that completes the send.
    void expect_answer(const ipc_message& request, int32_t pending);

protected:
    void signal_answer_locked();

    mutable std::mutex client_lock_;
    std::vector<client_entry> clients_;  // newest first

    // Guards the reply block, the answer signal and the waiting flag, so a
    // receive thread never signals a send that has already ended.
    mutable std::mutex answer_lock_;
    std::condition_variable answer_signal_;
    bool waiting_ = false;
    bool answered_ = false;
    ipc_message reply_;

    int32_t interface_type_ = -1;
    int32_t device_id_ = 0;
    int32_t open_count_ = 0;
};

// Creates the interface-device object for an interface type; none for kinds
// without a class.
using device_factory = std::unique_ptr<TemplateDevice> (*)(const protocol::open_request& request);
void register_interface_kind(int32_t interface_type, device_factory factory, const char* thread_name = nullptr);
std::unique_ptr<TemplateDevice> create_interface_device(const protocol::open_request& request,
                                                        const char** thread_name = nullptr);
void clear_interface_kinds();

// Runs the serial cable detection of a COM port and returns the detected
// interface type; set by the serial transport (without it COM ports are not detected).
using com_port_detector = int32_t (*)(uint32_t port);
void set_com_port_detector(com_port_detector detector);
com_port_detector get_com_port_detector();

}  // namespace server
