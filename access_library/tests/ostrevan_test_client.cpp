// A client program of the library for the tests: loads it by absolute path
// and calls its exports, printing one line per result.
//   ostrevan_test_client <library> version
//   ostrevan_test_client <library> listen <port> <ms>      OpenPortCB, print callbacks, close
//   ostrevan_test_client <library> send <port> <command> <address>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>

#include "access_library/include/ostrevan.h"

namespace {
template <class F>
F resolve(void* lib, const char* name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

void on_frame(uint32_t w, uint32_t l, uint32_t user) { std::printf("callback %u %d %u\n", w, int32_t(l), user); }
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[4])));
        std::printf("close %d\n", close(handle));
    } else if (mode == "send" && argc >= 6) {
        uint32_t port = uint32_t(std::stoul(argv[3]));
        uint32_t setup = 14;
        const int32_t handle = open(&port, &setup, 0);
        std::printf("open %d\n", handle);
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t r = send(handle, uint32_t(std::stoul(argv[4])), 0, 4, std::stoi(argv[5]), 0, 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::printf("send %d %lld\n", r, (long long)ms);
        std::printf("close %d\n", close(handle));
    } else if (mode == "idle" && argc >= 4) {
        int32_t period = std::stoi(argv[3]);
        std::printf("property %d\n", property(1, &period));
        uint32_t port = 1;
        uint32_t setup = 14;
        const int32_t handle = open(&port, &setup, 0);
        std::printf("open %d\n", handle);
        std::printf("close %d\n", close(handle));
    }
    dlclose(lib);
    return 0;
}
