#pragma once
// The binding to the bus access library: loaded on first use by absolute
// path (the program's folder, then the folder configured for it), every
// export resolved again by name per call, so that a missing library or
// export only makes the operations fail. It remembers how its port was
// opened so that a lost port is reopened before the next send.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages/window_messages.h"
#include "platform/system/process.h"

// The block that feature requests pass (268 bytes).
// The log-in the user interface offers for network interfaces that ask for
// credentials; filled at start-up. A binding without a prompt of its own
// asks this one; empty, a log-in is never attempted.
struct interface_login_services {
    // As `CDALIdll::credentials_prompt`.
    std::function<bool(bool retry, std::string& user, std::string& password)> ask_credentials;
};
interface_login_services& interface_login_hooks();

struct feature_request {
    int32_t header = 0;
    int32_t result = 0;
    int32_t handle = 0;
    int32_t feature = 0;
    uint8_t data[252]{};
};
static_assert(sizeof(feature_request) == 268);

class CDALIdll {
public:
    static constexpr const char* library_name = "libOstrevan.so";
    static constexpr const wchar_t* registry_key = L"Software\\Tavrish\\Braxmoor";
    static constexpr const wchar_t* registry_value = L"OstrevanDLLPath";

    CDALIdll();
    virtual ~CDALIdll();
    CDALIdll(const CDALIdll&) = delete;
    CDALIdll& operator=(const CDALIdll&) = delete;

    virtual bool is_send_twice_command(int command) const;
    virtual bool is_dtr_command(int command) const;

    bool load_library();
    // The full path of the loaded library (empty until loaded).
    std::filesystem::path library_path() const { return module_.path(); }
    // The folders searched, in order; a configured folder that is relative,
    // missing, or writable by others than its owner is left out.
    std::vector<std::filesystem::path> library_folders() const;

    int get_version(int flags);
    std::string get_interface_name(int type);
    bool enum_ports(std::vector<int>& ports);
    bool enum_ports_in_range(int first, int last, std::vector<int>& ports);
    int open_port(int port_id, int type_flags, platform::HWND window);
    int close_port();
    bool is_port_open() { return ensure_port_open(); }
    bool ensure_port_open();
    int send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra);
    int send_generic_data(uint8_t* buffer, int length);
    int get_device_features(feature_request& request, int handle);
    int set_device_features(feature_request& request, int handle);
    int set_server_property(int id, int32_t* value);

    // Named opens: they adopt a port of the server with the same set-up, or
    // open the lowest free id of the kind's block. -1 for a bad argument,
    // -100 when the library or the server is too old.
    int open_tcp_gateway(const std::string& ipv4, platform::HWND window);
    int open_host_3(const std::string& text1, const std::string& text2, const std::string& text3,
                    platform::HWND window);
    int open_url(const std::string& url, platform::HWND window);
    // OPC UA link; when the server asks for credentials (-8, or -10 after a
    // refused log-in) the prompt is asked and the open tried again, until it
    // succeeds or the prompt is cancelled. Credentials are never kept.
    int open_host(const std::string& host, uint16_t port, platform::HWND window);
    int open_cloud(const std::string& device_id, platform::HWND window);
    // Lets the user pick an interface in the library's dialog.
    int select_interface(int mode);
    void copy_setup(const CDALIdll& other);

    // Asks for user name and password (retry true after a refused log-in);
    // false when the user cancels. Empty, the log-in of
    // interface_login_hooks() is asked.
    std::function<bool(bool retry, std::string& user, std::string& password)> credentials_prompt;

    // Stored set-up for a later open by ensure_port_open.
    void set_gateway_address(uint32_t address) { gateway_address_ = address; }
    void set_plc_texts(const std::string& t1, const std::string& t2, const std::string& t3)
    {
        host_ = t1;
        plc_text2_ = t2;
        plc_text3_ = t3;
    }
    void set_url(const std::string& url) { url_ = url; }
    void set_host(const std::string& host, uint16_t port)
    {
        host_ = host;
        opc_ua_port_ = port;
        plc_text2_.clear();
        plc_text3_.clear();
    }
    void set_cloud_device(const std::string& id) { cloud_device_id_ = id; }
    // Forgets the port after the server reported it lost; the set-up stays.
    void forget_port()
    {
        port_handle_ = 0;
        port_id_ = 0;
    }

    int port_handle() const { return port_handle_; }
    int interface_type() const { return interface_type_; }
    int port_id() const { return port_id_; }
    int usb_serial() const { return usb_serial_; }
    int library_version() const { return library_version_; }
    // The connection's address as set before the open; the repository finds
    // gateways by these.
    uint32_t gateway_address() const { return gateway_address_; }
    const std::string& host() const { return host_; }
    uint16_t opc_ua_port() const { return opc_ua_port_; }
    const std::string& plc_text2() const { return plc_text2_; }
    const std::string& plc_text3() const { return plc_text3_; }
    const std::string& url() const { return url_; }
    const std::string& cloud_device_id() const { return cloud_device_id_; }
    // The cloud user's token the cloud port was opened with (empty: none).
    // A credential: callers hand it to the cloud service and nowhere else,
    // never to a log, a window or a file.
    std::string cloud_token() const { return cloud_token_; }

protected:
    // The window the server posts this binding's notifications to; a reopen
    // passes it again so that notifications keep arriving.
    virtual platform::HWND notification_window() { return 0; }

    template <class F>
    F resolve(const char* name)
    {
        return load_library() ? module_.function<F>(name) : nullptr;
    }

private:
    int open_with_setup(int type, uint32_t block_first, uint32_t block_last, const std::vector<uint8_t>& setup,
                        const std::function<bool(const uint8_t*)>& matches, platform::HWND window);
    bool version_gate(int gate);

    platform::dynamic_library module_;
    int library_version_ = 0;
    int port_handle_ = 0;
    int interface_type_ = 1;
    int port_id_ = 0;
    int usb_serial_ = -1;
    uint32_t gateway_address_ = 0;
    std::string host_;
    uint16_t opc_ua_port_ = 0;
    std::string plc_text2_;
    std::string plc_text3_;
    std::string url_;
    std::string cloud_device_id_;
    std::string cloud_device_name_;
    std::string cloud_token_;
    std::atomic<bool> reopen_guard_{false};
};
