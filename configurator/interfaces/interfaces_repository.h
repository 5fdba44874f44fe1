#pragma once
// The bus interface objects of the process. Networks do not create their own
// interface when they are loaded or re-attached: they ask the repository for
// the one that answers to their port id, gateway address, controller or
// device id and share it. The USB scan tells the application thread which of
// the maker's USB interfaces came, went or came back.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/interfaces/usb_discovery.h"

// Thread message to the application at the end of a scan (wParam 0, lParam 1).
inline constexpr platform::UINT document_refresh_message = platform::WM_USER + 140;
// wParam of interface_port_message (lParam the port id).
inline constexpr platform::WPARAM interface_port_arrived = 1;
inline constexpr platform::WPARAM interface_port_removed = 2;
inline constexpr platform::WPARAM interface_port_reconnected = 3;

class DALIInterfacesRepository {
public:
    static DALIInterfacesRepository& instance();

    DALIInterfacesRepository(const DALIInterfacesRepository&) = delete;
    DALIInterfacesRepository& operator=(const DALIInterfacesRepository&) = delete;

    // Lookups: the first match in registration order, empty when none.
    std::shared_ptr<BaseDALIBusInterface> getInterface(int port_id);
    std::shared_ptr<BaseDALIBusInterface> getDHollinInterface(const std::wstring& address);
    std::shared_ptr<BaseDALIBusInterface> get_plc_next_interface(const std::string& host, uint16_t port);
    std::shared_ptr<BaseDALIBusInterface> get_pc_mm_interface(const std::string& host, const std::string& text2,
                                                              const std::string& text3);
    std::shared_ptr<BaseDALIBusInterface> get_dali_display_interface(const std::string& address);
    std::shared_ptr<BaseDALIBusInterface> get_dali2_iot_cloud_interface(const std::string& id);

    // False, leaving the list alone, for an interface that is not bound to the
    // library, or one that is already registered: the same object, or one on
    // the same port (its open port, or for a closed interface the port it
    // remembers).
    bool register_interface(std::shared_ptr<BaseDALIBusInterface> iface);
    // Removes this object, or else the first bus-server interface that
    // remembers the same port; only bus-server interfaces are removed.
    void remove_interface(const std::shared_ptr<BaseDALIBusInterface>& iface);
    void get_all_interfaces(std::vector<std::shared_ptr<BaseDALIBusInterface>>& out);
    void get_port_ids(std::vector<int>& out);

    // Empties the list, scans with every flag and waits for the scan (at most
    // 5 s; its notices reach the application thread after the caller returns
    // to its message loop).
    void rescan_interfaces();
    // Starts a scan on a thread of its own unless one is running; true when
    // this call started it.
    bool start_usb_scan(int flags);
    bool scan_running() const { return scan_running_.load(); }
    // Waits until no scan runs; false when one still runs after `timeout`.
    bool wait_for_scan(std::chrono::milliseconds timeout);
    // The scan itself on the calling thread, as the "USB scan" thread runs
    // it; does nothing while another scan runs.
    void scan_usb_interfaces(int flags);

private:
    DALIInterfacesRepository() = default;
    ~DALIInterfacesRepository();

    // A scan whose running mark this thread holds; clears the mark at its end.
    void run_marked_scan(int flags);
    // The notices for the found devices against the registered interfaces,
    // posted to the application thread when `notify`.
    void compare_with(const std::vector<found_usb_device>& found, bool notify);

    template <class F>
    std::shared_ptr<BaseDALIBusInterface> find_first(F&& wanted);
    void end_scan();

    std::mutex lock_;  // guards interfaces_
    std::vector<std::shared_ptr<BaseDALIBusInterface>> interfaces_;
    std::atomic<bool> scan_running_{false};
    std::mutex scan_lock_;
    std::condition_variable scan_done_;
};

// Lets networks find the interface registered under their port id. Called
// once at start-up.
void install_repository_services();
