#pragma once
// The bus interface of a real bus, reached through the bus server. On top of
// forwarding it keeps an INITIALISE in force during addressing and throttles
// the sender when the estimated bus utilisation gets too high.

#include <chrono>
#include <functional>
#include <thread>
#include <mutex>
#include <optional>
#include <set>

#include "configurator/bus/bus_interface.h"
#include "configurator/bus/dali_dll.h"

class Braxmoor : public BaseDALIBusInterface, public CDALIdll {
public:
    Braxmoor() = default;

    int send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra) override;
    bool is_standard_interface_type() override;
    bool supports_dali24() override;
    bool supports_dali25() override;
    bool supports_dali32() override;
    int get_device_features(int feature, uint8_t* buffer, unsigned* length) override;
    int set_device_features(int feature, uint8_t* buffer, unsigned* length) override;

    // Opens the port with this interface's window as the notification target
    // (the window is created on the calling thread when there is none yet).
    virtual int open_port(int port_id, int type_flags);
    virtual int open_named(const std::wstring& ipv4, bool open_now);
    virtual int open_host_3(const std::string& t1, const std::string& t2, const std::string& t3, bool open_now);
    virtual int open_url(const std::string& url, bool open_now);
    int open_host(const std::string& host, uint16_t port, bool open_now);
    int open_with_cloud_token(const std::string& device_id, bool open_now);

    void cache_interface_identity();
    void set_cached_identity_from_port(int port_id);
    void set_cached_identity(int type, int port_id, int serial);
    int cached_interface_type() const { return cached_type_; }
    int cached_port_id() const { return cached_port_id_; }
    int cached_serial() const { return cached_serial_; }

    void set_initialise_extension(bool on);
    // The interface's firmware version (USB interfaces; 0 for others or
    // without an answer) and the 24-bit capability word (serial interfaces
    // with extended firmware, read once).
    uint32_t get_usb_firmware_version();
    int get_dali24_capability() { return interface_type() == 9 ? dali24_capability() : 0; }
    // Reads the bus state of a USB interface; other kinds, and a failed
    // read, leave it unknown.
    void read_bus_state(bool measure);
    std::optional<uint8_t> bus_state() const { return bus_state_; }
    // Estimated bus time of one send in microseconds.
    static uint32_t estimated_bus_time(int message_type, int flags);

    // The bus addresses whose frames drew a framing error (several
    // answers at once) since the record was last cleared: a device page
    // clears it before its read and tells a conflict after it. An address
    // is the frame's first byte with the frame type in the bits above.
    void clear_framing_errors();
    size_t framing_error_count() const;
    std::set<uint32_t> framing_errors() const;

    double utilisation_limit = 2.0 / 3.0;
    // The clock and the wait of the throttle and the INITIALISE repeats.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::microseconds)> wait = [](std::chrono::microseconds us) {
        std::this_thread::sleep_for(us);
    };

protected:
    bool reports_lost_interface() const override { return true; }
    int32_t open_port_id() const override { return port_id(); }
    platform::HWND notification_window() override;

private:
    struct send_record {
        int message_type;
        uint32_t data;
        int flags;
        int address;
        int dtr_dt;
        int extra;
    };
    using clock = std::chrono::steady_clock;

    void extend_initialise(int message_type, uint32_t data, int flags);
    void throttle();
    int dali24_capability();
    uint32_t usb_firmware_version();

    std::mutex send_mutex_;  // throttle window and INITIALISE records
    int dali24_capability_ = -1;
    int cached_type_ = -1;
    int cached_port_id_ = 0;
    int cached_serial_ = -1;
    std::optional<bool> dali32_;
    uint32_t bus_time_ = 0;
    clock::time_point window_start_{};
    bool window_open_ = false;
    std::optional<send_record> initialise16_, initialise24_;
    clock::time_point initialise16_time_{}, initialise24_time_{};
    bool initialise_extension_ = false;
    std::optional<uint8_t> bus_state_;
    mutable std::mutex framing_mutex_;
    std::set<uint32_t> framing_errors_;
};
