/*
 * Prepares a scan test from end to end: scripted device lists go in, the repository compares them
 * with its interfaces, and scan_notices reads what was posted to the test thread's queue. Tests
 * share the process-wide repository, so it is cleared before and after each one. SetUp points the
 * library folder at the fake library before interfaces are made, and TearDown waits for scans and
 * clears the repository before it closes its handle to that library.
 */
#pragma once
// Each test gets its own settings tree and message namespace, a scripted USB
// device list, the test thread as the application thread, and bus-server
// interfaces that open their ports in the bus tests' stand-in library.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/fake_library.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

inline constexpr uint16_t test_vendor = 0x1209;
inline constexpr uint16_t test_hid_product = 0x00a1;
inline constexpr uint16_t test_dali2_product = 0x00b2;
inline constexpr uint16_t test_boot_product = 0x00b3;

// The USB devices a test plugs in; a closed gate holds every listing.
class scripted_usb : public usb_enumeration {
public:
    // Announces the listing before it waits at the gate, so a test can close the gate, call
    // wait_for_listing and know that a scan is held midway. The wait releases the lock, so
    // set_gate can still get in.
    std::vector<usb_device_record> usb_devices() override
    {
        std::unique_lock guard(lock);
        ++listings;
        changed.notify_all();
        changed.wait(guard, [this] { return open_gate; });
        return usb;
    }
    std::vector<hid_device_record> hid_devices() override
    {
        std::lock_guard guard(lock);
        return hid;
    }
    void set_gate(bool open)
    {
        std::lock_guard guard(lock);
        open_gate = open;
        changed.notify_all();
    }
    // The count is not reset, so this waits for the first listing only and returns at once after
    // it; SetUp makes a new object for each test.
    void wait_for_listing()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return listings > 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool open_gate = true;
    int listings = 0;
    std::vector<usb_device_record> usb;
    std::vector<hid_device_record> hid;
};

class interfaces_test : public session_test {
protected:
    interfaces_test() : session_test("interfaces") {}

    void SetUp() override
    {
        session_test::SetUp();
        const std::filesystem::path fake_folder = platform::executable_folder() / "fake_ostrevan";
        set_library_folder(fake_folder.string());
        // Opening a library that is already loaded gives the same copy, so interfaces that load
        // this file share the state fetched below. If the assertion fails, SetUp stops with usb
        // still null, which TearDown allows for.
        library_ = dlopen((fake_folder / CDALIdll::library_name).c_str(), RTLD_NOW);
        ASSERT_NE(library_, nullptr) << dlerror();
        server = reinterpret_cast<fake_library_state* (*)()>(dlsym(library_, "fake_state"))();
        *server = fake_library_state{};

        set_usb_interface_ids({test_vendor, test_hid_product, test_dali2_product, test_boot_product});
        usb = std::make_shared<scripted_usb>();
        set_usb_enumeration(usb);

        platform::MSG msg;
        platform::PeekMessage(&msg);  // the queue of the application thread
        set_application_thread_id(platform::GetCurrentThreadId());
        clear_repository();
    }

    void TearDown() override
    {
        // The gate opens first, or a scan held in usb_devices would keep the wait below going
        // until its 5 s ran out.
        if (usb) usb->set_gate(true);
        repository().wait_for_scan(std::chrono::seconds(5));
        clear_repository();
        set_application_thread_id(0);
        set_usb_enumeration(nullptr);
        if (library_) dlclose(library_);
        session_test::TearDown();
    }

    static DALIInterfacesRepository& repository() { return DALIInterfacesRepository::instance(); }

    static void clear_repository()
    {
        // Works on a copy of the list, since each removal changes the original.
        std::vector<std::shared_ptr<BaseDALIBusInterface>> all;
        repository().get_all_interfaces(all);
        for (const auto& i : all) repository().remove_interface(i);
    }

    // A bus-server interface whose port the server opened as `type`.
    std::shared_ptr<Braxmoor> open_interface(int port_id, int type)
    {
        server->open_type = type;
        auto b = std::make_shared<Braxmoor>();
        EXPECT_EQ(b->open_port(port_id, 1), type);
        // Cached once the port is open, because the scan's matching reads the remembered serial or
        // port even for an open interface.
        b->cache_interface_identity();
        return b;
    }

    // One that remembers its port but has none open.
    static std::shared_ptr<Braxmoor> closed_interface(int type, int port_id, int serial)
    {
        auto b = std::make_shared<Braxmoor>();
        // With type 20 and port 7, a scan that finds a DALI-2 device on port 7 reports (3, 7), a
        // reconnection.
        b->set_cached_identity(type, port_id, serial);
        return b;
    }

    // The interface port notices up to the end-of-scan message, as (wParam, lParam).
    static std::vector<std::pair<int, int>> scan_notices(std::chrono::milliseconds wait = std::chrono::seconds(3))
    {
        std::vector<std::pair<int, int>> out;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            platform::MsgWaitForMessages(20);
            platform::MSG msg;
            // Takes messages in order, drops unrelated ones and stops at the first end-of-scan
            // message, leaving later ones for the next call.
            while (platform::PeekMessage(&msg)) {
                if (msg.message == document_refresh_message) {
                    EXPECT_EQ(msg.wParam, 0u);
                    EXPECT_EQ(msg.lParam, 1);
                    return out;
                }
                if (msg.message == interface_port_message)
                    out.emplace_back(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
            }
        }
        ADD_FAILURE() << "no end-of-scan message";
        return out;
    }

    fake_library_state* server = nullptr;
    std::shared_ptr<scripted_usb> usb;

private:
    std::filesystem::path home_;
    void* library_ = nullptr;
};
