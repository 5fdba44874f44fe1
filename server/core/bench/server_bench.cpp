// Figures of the server core: server-channel round trips from 1 and 4 client
// processes beside a 4096-byte pipe ping-pong between two processes, and the
// fan-out of frame notifications to 1, 4 and 16 client windows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"
#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/core/template_device.h"

using namespace std::chrono;

namespace {

// Mean time in microseconds for 4096 bytes to a forked child and back, the yardstick for the
// server channel; -1 when no pipe could be made.
double pipe_round_trip_us(int rounds)
{
    int to_child[2], to_parent[2];
    if (pipe(to_child) || pipe(to_parent)) return -1;
    const pid_t pid = fork();
    std::vector<char> buf(4096);
    // A pipe may take or give fewer bytes than asked, so this repeats until all n are through; end
    // of file or an error gives false.
    auto full = [](int fd, char* p, size_t n, bool write_side) {
        while (n) {
            const ssize_t r = write_side ? write(fd, p, n) : read(fd, p, n);
            if (r <= 0) return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    };
    if (pid == 0) {
        for (int i = 0; i < rounds; ++i) {
            if (!full(to_child[0], buf.data(), buf.size(), false)) break;
            full(to_parent[1], buf.data(), buf.size(), true);
        }
        // _exit leaves out the exit handlers and the stdio buffers inherited from the parent,
        // which would otherwise be run or written twice.
        _exit(0);
    }
    const auto t0 = steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        full(to_child[1], buf.data(), buf.size(), true);
        full(to_parent[0], buf.data(), buf.size(), false);
    }
    const double us = duration<double, std::micro>(steady_clock::now() - t0).count() / rounds;
    waitpid(pid, nullptr, 0);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
    return us;
}

// Round trips per second of get_server_version from `clients` processes at once.
double server_round_trips(int clients, int rounds)
{
    std::vector<pid_t> pids;
    // The clock starts before the forks, so starting the processes and opening their channels
    // counts too; many rounds make that share small.
    const auto t0 = steady_clock::now();
    for (int c = 0; c < clients; ++c) {
        // fork copies only the calling thread, so the server threads go on in the parent alone.
        const pid_t pid = fork();
        if (pid == 0) {
            ipc::ipc_channel channel;
            // A child ends with 1 if the channel does not open and with 2 if a round trip fails;
            // the parent only tells 0 from the rest.
            if (channel.open(false, 4096, ipc::channel_base_name(protocol::server_channel_prefix, 0)) != 0) _exit(1);
            protocol::ipc_message m;
            for (int i = 0; i < rounds; ++i) {
                m.set_header(12, protocol::ipc_command::get_server_version);
                if (channel.transact(m, 5000) != 0) _exit(2);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t p : pids) {
        int status = 0;
        waitpid(p, &status, 0);
        // One failed child spoils the figure, but the loop still waits for the others so that none
        // is left behind.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double s = duration<double>(steady_clock::now() - t0).count();
    // 4 clients with 10000 rounds each in 0.5 s give 80000 round trips per second.
    return ok ? clients * rounds / s : -1;
}

// Stands for a port without hardware: the benchmark uses only its client list and its frame
// notifications.
class bench_device : public server::TemplateDevice {
public:
    void fan_out(int32_t data) { notify_frame(512, 2, data, -1); }
};

// Notifications per second delivered from one port to `windows` windows of
// another process.
double fan_out_rate(int windows, int frames)
{
    // handles carries the window handles from the child to the parent; report brings back the end
    // time and the count.
    int report[2], handles[2];
    if (pipe(report) || pipe(handles)) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const platform::UINT msg_id = platform::RegisterWindowMessage(protocol::dali_data_message_name);
        long received = 0;
        const long expected = long(windows) * frames;
        std::vector<platform::HWND> hwnds;
        for (int w = 0; w < windows; ++w)
            hwnds.push_back(platform::CreateWindow([&](platform::HWND, platform::UINT m, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
                if (m == msg_id) ++received;
                return 0;
            }));
        // Sent only when every window exists, so the parent cannot notify one that is not there
        // yet.
        if (write(handles[1], hwnds.data(), hwnds.size() * sizeof(platform::HWND)) < 0) _exit(1);
        platform::MSG msg;
        // Lost notifications would keep received below expected for good; after 30 s the child
        // stops and reports what it has.
        const auto limit = steady_clock::now() + seconds(30);
        while (received < expected && steady_clock::now() < limit) {
            if (!platform::MsgWaitForMessages(100)) continue;
            while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
        }
        // The child takes the end time itself, so the way back through the pipe is not counted.
        // Both processes can compare these values because the steady clock on Linux is
        // system-wide.
        const auto done = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        if (write(report[1], &done, sizeof done) < 0) _exit(1);
        if (write(report[1], &received, sizeof received) < 0) _exit(1);
        _exit(0);
    }
    std::vector<platform::HWND> hwnds(static_cast<size_t>(windows));
    if (read(handles[0], hwnds.data(), hwnds.size() * sizeof(platform::HWND)) <= 0) return -1;
    bench_device device;
    for (int w = 0; w < windows; ++w) device.register_client(100 + w, hwnds[size_t(w)]);
    const auto t0 = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    for (int f = 0; f < frames; ++f) device.fan_out(f);
    long long done = 0;
    long received = 0;
    if (read(report[0], &done, sizeof done) <= 0 || read(report[0], &received, sizeof received) <= 0) return -1;
    waitpid(pid, nullptr, 0);
    if (received != long(windows) * frames) std::printf("  (lost %ld of %ld)\n", long(windows) * frames - received, long(windows) * frames);
    // Only delivered notifications count: 100000 of them in 0.5 s, taken from nanoseconds, give
    // 200000 per second.
    return received / ((done - t0) / 1e9);
}

}  // namespace

int main()
{
    // Set before the first server call; the forked clients inherit it, so they and the server see
    // the same value.
    setenv("TAVRISH_NAMESPACE", ("server_bench_" + std::to_string(getpid())).c_str(), 1);
    server::register_messages();
    server::server_thread_controller controller;
    controller.start();
    // Time for the server to come up, as the clients try to open its channel just once.
    std::this_thread::sleep_for(milliseconds(100));

    const int rounds = 20000;
    const double pipe_us = pipe_round_trip_us(rounds);
    const double one = server_round_trips(1, rounds);
    // Half the rounds per client, so 4 times 10000 or 40000 round trips in all, against 20000 for
    // the single client.
    const double four = server_round_trips(4, rounds / 2);
    std::printf("pipe ping-pong 4096 B:           %8.2f us per round trip\n", pipe_us);
    std::printf("server channel, 1 client:        %8.2f us per round trip (%.0f/s), %.2fx the pipe\n", 1e6 / one, one,
                (1e6 / one) / pipe_us);
    std::printf("server channel, 4 clients:       %8.0f round trips/s (%.2fx one client)\n", four, four / one);

    for (int windows : {1, 4, 16}) {
        // Keeps the total at 100000 deliveries: 4 windows get 25000 frames each, 16 windows get
        // 6250.
        const int frames = 100000 / windows;
        const double rate = fan_out_rate(windows, frames);
        std::printf("fan-out to %2d windows:           %8.0f notifications/s (%.2f us each)\n", windows, rate, 1e6 / rate);
    }
    controller.stop();
    return 0;
}
