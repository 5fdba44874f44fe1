#pragma once
// The abstract bus interface: the notification window the bus server posts
// frame and status events to, the event ring other subsystems read, protocol
// event reassembly, the abort flag and the token that lets one long
// operation at a time use the bus.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/archive/archive_object.h"
#include "platform/messages/window_messages.h"

// Thrown by the first send after the abort flag was set; callers pass it on
// to whoever started the operation.
class DALIOperationAborted : public std::exception {
public:
    const char* what() const noexcept override { return "DALI operation aborted"; }
};

// A ring of fixed capacity that overwrites its oldest entry when full.
template <class T>
class fixed_ring {
public:
    explicit fixed_ring(size_t capacity) : storage_(capacity), capacity_(capacity) {}

    void push(T value)
    {
        const size_t index = (tail_ + 1) % capacity_;
        if (count_ == capacity_) {
            head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
        } else {
            ++count_;
        }
        storage_[index] = std::move(value);
        tail_ = index;
    }
    void clear()
    {
        for (size_t i = 0; i < count_; ++i) storage_[(head_ + i) % capacity_] = T{};
        head_ = 1 % capacity_;
        tail_ = 0;
        count_ = 0;
    }
    // Entry i, oldest first.
    const T& operator[](size_t i) const { return storage_[(head_ + i) % capacity_]; }
    size_t size() const { return count_; }
    size_t capacity() const { return capacity_; }
    size_t head() const { return head_; }
    size_t tail() const { return tail_; }

private:
    std::vector<T> storage_;
    size_t capacity_;
    size_t head_ = 1;
    size_t tail_ = 0;
    size_t count_ = 0;
};

struct bus_event {
    uint32_t event_word = 0;  // kind in bits 24..31, data in bits 0..23
    std::chrono::system_clock::time_point received{};
};

// One reassembled protocol event.
struct byte_buffer {
    std::vector<uint8_t> bytes;
};

// Thread messages to the application's main thread.
inline constexpr platform::UINT bus_state_message = platform::WM_USER + 134;
inline constexpr platform::UINT interface_port_message = platform::WM_USER + 139;
inline constexpr int32_t bus_refresh_notice = 199;
inline constexpr int32_t interface_lost_code = -20;

// The thread that receives the application's thread messages (0: none, the
// messages are then not posted).
void set_application_thread_id(uint32_t thread_id);
uint32_t application_thread_id();
void post_to_application(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam);

// The three message numbers the bus server posts to an interface window.
struct bus_message_ids {
    platform::UINT dali_data;
    platform::UINT ex_data;
    platform::UINT kirt_event;
};
const bus_message_ids& registered_bus_messages();

class BaseDALIBusInterface : public platform::CObject {
public:
    static constexpr size_t event_capacity = 50000;
    static constexpr size_t kirt_capacity = 100;

    BaseDALIBusInterface();
    ~BaseDALIBusInterface() override;
    BaseDALIBusInterface(const BaseDALIBusInterface&) = delete;
    BaseDALIBusInterface& operator=(const BaseDALIBusInterface&) = delete;

    virtual int send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra);
    virtual bool is_standard_interface_type() { return true; }
    virtual bool supports_dali24() { return true; }
    virtual bool supports_dali25() { return true; }
    virtual bool supports_dali32() { return false; }
    virtual int get_device_features(int feature, uint8_t* buffer, unsigned* length);
    virtual int set_device_features(int feature, uint8_t* buffer, unsigned* length);

    // Creates the notification window on the calling thread, which must then
    // handle its messages. True when a window exists afterwards.
    bool create_message_window();
    platform::HWND window() const { return window_; }

    // Message handlers; each returns 0.
    platform::LRESULT on_dali_data(platform::WPARAM wparam, platform::LPARAM lparam);
    platform::LRESULT on_ex_data(platform::WPARAM wparam, platform::LPARAM lparam);
    platform::LRESULT on_kirt_event(platform::WPARAM wparam, platform::LPARAM lparam);

    bool is_io_operation_active();
    std::string get_io_operation();
    bool set_io_operation(bool active, const std::string& name);
    // Takes the token under name when it is free; otherwise leaves it and,
    // when holder is given, tells the name it is held under (read under the
    // same lock, so the name is the refusing holder's).
    bool try_take_io_operation(const std::string& name, std::string* holder);

    std::vector<byte_buffer> get_kirt_events(const std::function<bool(const byte_buffer&)>& filter, bool clear);

    // Readers lock `lock`, then read or clear `events`.
    std::mutex lock;
    fixed_ring<bus_event> events{event_capacity};
    // Set by the controller of a long operation; the next send consumes it.
    std::atomic<bool> abort_flag{false};

protected:
    // Throws DALIOperationAborted once per setting of the abort flag.
    void check_abort();
    // A bus-server interface reports a lost interface to the application.
    virtual bool reports_lost_interface() const { return false; }
    virtual int32_t open_port_id() const { return 0; }

private:
    struct window_link;

    fixed_ring<byte_buffer> kirt_events_{kirt_capacity};
    bool io_active_ = false;
    std::string io_name_;
    uint8_t kirt_sequence_ = 0;
    uint8_t kirt_buffer_[263]{};
    unsigned kirt_position_ = 0;
    platform::HWND window_ = 0;
    std::shared_ptr<window_link> link_;
};

// Whether a send did what its frame needs: an answer byte for a frame that
// expects one; for a frame that expects none, also "sent" (-1) and "no
// answer" (-2), the two codes the interface kinds give for such a frame.
constexpr bool send_succeeded(int result, bool answer_required)
{
    return result >= 0 || (!answer_required && (result == -1 || result == -2));
}

// Text shown when the I/O token is refused.
inline constexpr const char* bus_operation_busy_text = "Another DALI Bus operation is in progress";
