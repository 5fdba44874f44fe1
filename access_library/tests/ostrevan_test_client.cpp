// A client program of the library for the tests: loads it by absolute path
// and calls its exports, printing one line per result.
//   ostrevan_test_client <library> version
//   ostrevan_test_client <library> listen <port> <ms>      OpenPortCB, print callbacks, close
//   ostrevan_test_client <library> send <port> <command> <address>
//   ostrevan_test_client <library> openclose <port>         open and close at once
//   ostrevan_test_client <library> hold <port>              open, then one command per stdin line:
//       "send" (a frame on the first handle), "reopen" (open again beside it),
//       "close" (close every handle and end)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>
#include <dlfcn.h>
#include <string>
#include <thread>

#include "access_library/include/ostrevan.h"

namespace {
// Callers take F from the header's declarations, so each pointer has the exact signature of its
// export.
template <class F>
F resolve(void* lib, const char* name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

// The second value is printed as signed, so a negative code stays readable. The third is the value
// given to OpenPortCB, 77 in listen mode.
void on_frame(uint32_t w, uint32_t l, uint32_t user) { std::printf("callback %u %d %u\n", w, int32_t(l), user); }
}  // namespace

// The exit status is 2 for too few arguments and 1 when the library does not load. Failed library
// calls still end with 0, since the tests judge them by the printed lines.
int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    // Output to a pipe is normally held back until a large buffer fills. Line buffering lets a
    // test read "open" while this program is still running.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("load failed %s\n", dlerror());
        return 1;
    }
    const std::string mode = argv[2];
    auto version = resolve<decltype(&GetDLLVersion)>(lib, "GetDLLVersion");
    auto open_cb = resolve<decltype(&OpenPortCB)>(lib, "OpenPortCB");
    auto open = resolve<decltype(&OpenPort)>(lib, "OpenPort");
    auto close = resolve<decltype(&ClosePort)>(lib, "ClosePort");
    auto send = resolve<decltype(&SendBusData)>(lib, "SendBusData");
    auto property = resolve<decltype(&SetServerProperty)>(lib, "SetServerProperty");
    if (mode == "version") {
        std::printf("version %d %d %d\n", version(0), version(1), version(7));
    } else if (mode == "listen" && argc >= 5) {
        uint32_t port = uint32_t(std::stoul(argv[3]));
        uint32_t setup = 14;
        const int32_t handle = open_cb(&port, &setup, on_frame, 77);
        std::printf("open %d\n", handle);
        // Frames that arrive during this time are printed by on_frame, between the "open" and
        // "close" lines.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[4])));
        std::printf("close %d\n", close(handle));
    } else if (mode == "send" && argc >= 6) {
        uint32_t port = uint32_t(std::stoul(argv[3]));
        uint32_t setup = 14;
        const int32_t handle = open(&port, &setup, 0);
        std::printf("open %d\n", handle);
        // Only the send is timed; starting the server and opening the port are already done.
        const auto t0 = std::chrono::steady_clock::now();
        // The 4 selects a short address, so command 5 to address 9 goes out as 0x1305.
        const int32_t r = send(handle, uint32_t(std::stoul(argv[4])), 0, 4, std::stoi(argv[5]), 0, 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::printf("send %d %lld\n", r, (long long)ms);
        std::printf("close %d\n", close(handle));
    } else if (mode == "openclose" && argc >= 4) {
        uint32_t port = uint32_t(std::stoul(argv[3]));
        uint32_t setup = 14;
        const int32_t handle = open(&port, &setup, 0);
        std::printf("open %d\n", handle);
        std::printf("close %d\n", close(handle));
    } else if (mode == "hold" && argc >= 4) {
        const uint32_t wanted = uint32_t(std::stoul(argv[3]));
        // Each open gets fresh variables because the library may write to both; a value left by
        // one open must not change the next.
        auto open_one = [&] {
            uint32_t port = wanted;
            uint32_t setup = 14;
            return open(&port, &setup, 0);
        };
        // Handles stay in the order they were opened, the first at the front. The close command
        // prints its results in that order.
        std::vector<int32_t> handles{open_one()};
        std::printf("open %d\n", handles.front());
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "send") {
                const auto t0 = std::chrono::steady_clock::now();
                // This uses the first handle even after a reopen, so a test can see what happens
                // to a handle whose server has gone.
                const int32_t r = send(handles.front(), 0x105, 0, 4, 9, 0, 0);
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
                std::printf("send %d %lld\n", r, (long long)ms);
            } else if (line == "reopen") {
                handles.push_back(open_one());
                std::printf("open %d\n", handles.back());
            } else if (line == "close") {
                for (int32_t h : handles) std::printf("close %d\n", close(h));
                break;
            }
        }
    } else if (mode == "idle" && argc >= 4) {
        // Property 1 is the idle period in milliseconds.
        int32_t period = std::stoi(argv[3]);
        std::printf("property %d\n", property(1, &period));
        // The period counts from the moment the last port closes, so one open and close is needed
        // to set it running.
        uint32_t port = 1;
        uint32_t setup = 14;
        const int32_t handle = open(&port, &setup, 0);
        std::printf("open %d\n", handle);
        std::printf("close %d\n", close(handle));
    }
    // Unloading comes last, as every function pointer above points into the library.
    dlclose(lib);
    return 0;
}
