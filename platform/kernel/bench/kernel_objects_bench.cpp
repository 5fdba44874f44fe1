// Round trip of a 4096-byte request/reply between two processes: over the
// named kernel objects the way a channel uses them (client mutex "free",
// auto-reset events "exec" and "done", a 4096-byte mapping), and, for
// comparison, as a ping-pong over a pair of pipes between the same two
// processes. Prints both times and their ratio.
//
//   kernel_objects_bench [google benchmark options]
//   kernel_objects_bench --serve <read fd> <write fd>   (the second process)
#include "platform/kernel/kernel_objects.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr size_t block_size = 4096;
const char* const mem_name = "bench_chan_mem";
const char* const free_name = "bench_chan_free";
const char* const exec_name = "bench_chan_exec";
const char* const done_name = "bench_chan_done";
// Compared with its terminating zero, five bytes in all. The benchmark's own blocks start with 'r'
// or 's' and cannot be taken for it.
const char stop_word[] = "STOP";

// Reports errno, so call it straight after the failing call, before anything else can change it.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "kernel_objects_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// Loops because a pipe may hand over fewer bytes than asked for. End of input and errors both give
// false, even when part of the block has arrived.
bool read_full(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_full(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The second process: answers channel requests on one thread and echoes
// pipe blocks on another, until told to stop / until the pipe closes.
int serve(int rfd, int wfd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    shared_memory mem;
    named_event exec, done;
    // Only opens the objects: the parent must have created them before it started this process.
    if (!mem.open(mem_name) || !exec.open(exec_name) || !done.open(done_name)) die("server open");
    std::thread channel([&] {
        char local[block_size];
        for (;;) {
            if (exec.wait(1000) != wait_result::signaled) continue;
            std::memcpy(local, mem.data(), block_size);
            // Decided before the byte flip below, because byte 4 is the terminating zero of the
            // stop word and would no longer match afterwards.
            const bool stop = std::memcmp(local, stop_word, sizeof stop_word) == 0;
            local[4] ^= 1;  // an answer that differs from the request
            std::memcpy(mem.data(), local, block_size);
            // Set only once the answer is in the mapping, since the client copies it out as soon
            // as it wakes.
            done.set();
            if (stop) return;
        }
    });
    char buf[block_size];
    while (read_full(rfd, buf, block_size))
        if (!write_full(wfd, buf, block_size)) break;
    // The process ends only when both sides have been told: the pipe closed for the loop above, a
    // stop block for this thread.
    channel.join();
    return 0;
}

struct client {
    shared_memory mem;
    named_mutex free;
    named_event exec, done;
    int to_server = -1, from_server = -1;
    pid_t server = -1;
} g;

// Sends block and replaces it with the answer. On failure block is left as it was. The time-out
// applies to each of the two waits separately, so a call can take about twice as long.
bool exchange(char* block, uint32_t timeout_ms) {
    wait_result r = g.free.lock(timeout_ms);
    // An abandoned mutex is owned by the caller just as a signaled one is, so the exchange goes on
    // and must unlock it.
    if (r != wait_result::signaled && r != wait_result::abandoned) return false;
    // The request has to be complete before exec is set, as the server reads the mapping on
    // waking.
    std::memcpy(g.mem.data(), block, block_size);
    g.exec.set();
    bool ok = g.done.wait(timeout_ms) == wait_result::signaled;
    if (ok) std::memcpy(block, g.mem.data(), block_size);
    g.free.unlock();
    return ok;
}

void BM_channel_exchange(benchmark::State& state) {
    alignas(64) char block[block_size];
    std::memset(block, 'r', sizeof block);
    // Each answer is the next request, so byte 4 alternates between 'r' and 's' from round to
    // round.
    for (auto _ : state) {
        if (!exchange(block, 5000)) {
            state.SkipWithError("exchange timed out");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}

void BM_pipe_ping_pong(benchmark::State& state) {
    alignas(64) char block[block_size];
    std::memset(block, 'p', sizeof block);
    for (auto _ : state) {
        if (!write_full(g.to_server, block, block_size) || !read_full(g.from_server, block, block_size)) {
            state.SkipWithError("pipe failed");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}

// Real time is measured because much of a round trip is spent waiting for the other process, which
// CPU time would leave out. The five repetitions provide the median that the reporter collects.
BENCHMARK(BM_channel_exchange)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_pipe_ping_pong)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Console output as usual, and the median of each benchmark kept for the ratio.
class recording_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time comes in the unit set at registration, so median_us holds microseconds
        // only while both benchmarks use kMicrosecond. Failed runs are left out.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                median_us[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> median_us;
};

// Starts this same program again as the server, passing its two pipe ends as numbers on the
// command line. They stay open across exec because pipe() does not mark them close-on-exec.
void start_server(const char* self) {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) die("pipe");
    g.server = ::fork();
    if (g.server < 0) die("fork");
    // The child closes the client's ends first. If it kept the write end of its own input, it
    // would never see that pipe close.
    if (g.server == 0) {
        ::close(to[1]);
        ::close(from[0]);
        std::string r = std::to_string(to[0]), w = std::to_string(from[1]);
        ::execl("/proc/self/exe", self, "--serve", r.c_str(), w.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    g.to_server = to[1];
    g.from_server = from[0];
}

// Sends the stop block and closes the pipes before waiting, because the server needs both to
// finish.
void stop_server() {
    char block[block_size] = {};
    std::memcpy(block, stop_word, sizeof stop_word);
    exchange(block, 5000);
    ::close(g.to_server);
    ::close(g.from_server);
    int status;
    ::waitpid(g.server, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the library parses the arguments, and before the parent's set-up, which the
    // server must not repeat.
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return serve(std::atoi(argv[2]), std::atoi(argv[3]));

    // Objects of our own, away from any real channel.
    std::string ns = "bench." + std::to_string(::getpid());
    ::setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    bool existed = false;
    // Both events are auto-reset and start clear, so each set releases one wait and the server
    // sleeps until the first request.
    if (!g.mem.create(mem_name, block_size, &existed) || !g.free.create(free_name) ||
        !g.exec.create(exec_name, false, false) || !g.done.create(done_name, false, false))
        die("create");
    start_server(argv[0]);

    benchmark::Initialize(&argc, argv);
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    stop_server();
    // Assigning an empty client closes all handles. With the server gone they are the last ones,
    // so the object files are removed and only ".lock" is left to delete before the folder.
    g = client{};
    const std::string folder = kernel_object_folder();
    ::unlink((folder + "/.lock").c_str());
    ::rmdir(folder.c_str());

    auto ex = reporter.median_us.find("BM_channel_exchange");
    auto pp = reporter.median_us.find("BM_pipe_ping_pong");
    // A benchmark that was filtered out or failed has no median, and then no ratio is printed.
    if (ex != reporter.median_us.end() && pp != reporter.median_us.end()) {
        std::printf("\nround trip of 4096 bytes (median): kernel objects %.2f us, pipes %.2f us, ratio %.2f (goal <= 1.5)\n",
                    ex->second, pp->second, ex->second / pp->second);
    }
    benchmark::Shutdown();
    return 0;
}
