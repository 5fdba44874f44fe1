// Figures of the access library: the cost SendBusData adds (encoding, handle
// lookup, channel) over the bare channel exchange it rides on, and open plus
// close pairs per second.  The server runs in a child process with an
// interface that answers every frame at once.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "access_library/include/ostrevan.h"
#include "common/ipc/ipc_channel.h"
#include "platform/system/folders.h"
#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/core/template_device.h"

using namespace std::chrono;

namespace {

// Answers every send at once with "sent, no answer".
class answering_device final : public server::TemplateDevice {
public:
    // The same 14 is the key start_server registers this class under and the setup value main
    // passes to open.
    answering_device() { interface_type_ = 14; }
    int32_t OpenPort(int32_t handle, uint32_t* port, int32_t*) override
    {
        device_id_ = int32_t(*port);
        ++open_count_;
        return handle;
    }
    // Opens are counted, so after two opens the first close takes the count to 1 and returns 0,
    // and the second takes it to 0 and returns 1.
    int32_t ClosePort(int32_t) override { return --open_count_ < 1 ? 1 : 0; }
    int32_t SendBusData(const protocol::ipc_message& request) override
    {
        expect_answer(request, 0);
        complete_send(-1);
        return 1;
    }
};

// The child does not return to main: it starts the controller, sleeps in pause() and is ended by
// the parent's SIGKILL. The _exit skips the exit handlers and stdio buffers inherited through
// fork.
pid_t start_server()
{
    const pid_t pid = fork();
    if (pid == 0) {
        server::register_messages();
        server::register_interface_kind(14, [](const protocol::open_request&) -> std::unique_ptr<server::TemplateDevice> {
            return std::make_unique<answering_device>();
        });
        server::server_thread_controller controller;
        controller.start();
        pause();
        _exit(0);
    }
    return pid;
}

// Mean time in microseconds: the whole loop is timed once, so reading the clock is not charged to
// each call. 20000 rounds that take 500 ms give 500000 / 20000 = 25 us. rounds must be above zero.
template <class F>
double per_call_us(int rounds, F&& f)
{
    const auto t0 = steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    return duration<double, std::micro>(steady_clock::now() - t0).count() / rounds;
}

}  // namespace

int main()
{
    // Set before the fork so that the child inherits the same value; the process id keeps it
    // different between runs that overlap.
    setenv("TAVRISH_NAMESPACE", ("library_bench_" + std::to_string(getpid())).c_str(), 1);
    const pid_t server = start_server();
    // Gives the child time to register its messages and start the controller before the first
    // open.
    std::this_thread::sleep_for(milliseconds(200));

    const auto library = platform::executable_folder() / "libOstrevan.so";
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("cannot load %s: %s\n", library.c_str(), dlerror());
        kill(server, SIGKILL);
        return 1;
    }
    // decltype only takes the function types from the header, so the program needs no link-time
    // reference to the library.
    auto open = reinterpret_cast<decltype(&OpenPort)>(dlsym(lib, "OpenPort"));
    auto close = reinterpret_cast<decltype(&ClosePort)>(dlsym(lib, "ClosePort"));
    auto send = reinterpret_cast<decltype(&SendBusData)>(dlsym(lib, "SendBusData"));

    uint32_t port = 3, setup = 14;
    const int32_t handle = open(&port, &setup, 0);
    if (handle <= 0) {
        std::printf("open failed: %d\n", handle);
        kill(server, SIGKILL);
        return 1;
    }
    const int rounds = 20000;
    // The bare exchange: the same send request straight over the channel.
    ipc::ipc_channel channel;
    // Built from the same port number, 3, that was just opened through the library, so both
    // measurements address the same device.
    channel.open(false, 4096, ipc::channel_base_name(protocol::device_channel_prefix, 3));
    protocol::ipc_message m;
    protocol::send_request r{};
    r.header = {27, uint16_t(protocol::ipc_command::send_data)};
    r.client_handle = handle;
    r.frame_type = 2;
    r.data = 0x0B2A;
    // The message is filled again inside the timed body, so the cost of put counts towards the
    // bare exchange.
    const double raw = per_call_us(rounds, [&] {
        m.put(r);
        channel.transact(m, 2000);
    });
    const double lib_us = per_call_us(rounds, [&] { send(handle, 42, 200, 4, 5, 0, 0); });
    close(handle);

    const int pairs = 2000;
    int failed = 0;
    // Each round opens and closes port 4 afresh. A failed pair still counts in the mean, which is
    // why the number of failures is printed next to the figures.
    const double pair_us = per_call_us(pairs, [&] {
        uint32_t p = 4, s = 14;
        const int32_t h = open(&p, &s, 0);
        if (h <= 0 || close(h) != 1) ++failed;
    });
    if (failed) std::printf("(%d of %d open/close pairs failed)\n", failed, pairs);

    std::printf("bare channel send exchange:   %8.2f us\n", raw);
    std::printf("SendBusData through library:  %8.2f us (%.2fx the bare exchange)\n", lib_us, lib_us / raw);
    // Pairs per second are the inverse of the mean: 50 us per pair gives 1e6 / 50 = 20000.
    std::printf("OpenPort + ClosePort:         %8.2f us per pair (%.0f pairs/s)\n", pair_us, 1e6 / pair_us);
    dlclose(lib);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return 0;
}
