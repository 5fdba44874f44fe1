#include "platform/messages/message_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::wire {

uint64_t process_start_time(uint32_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buffer[n] = 0;
    // The command name in parentheses may hold spaces and parentheses; the
    // fields after the last ')' are plain numbers. Start time is field 22.
    const char* p = std::strrchr(buffer, ')');
    if (!p) return 0;
    ++p;
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p) return 0;
    }
    return std::strtoull(p + 1, nullptr, 10);
}

namespace {

uint64_t namespace_hash() {
    const char* ns = std::getenv("TAVRISH_NAMESPACE");
    uint64_t h = 14695981039346656037ull;
    for (const char* c = ns ? ns : ""; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return h;
}

}  // namespace

socklen_t receiver_address(uint32_t pid, uint64_t start_time, sockaddr_un* address) {
    static const uint64_t ns = namespace_hash();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // Abstract name: sun_path[0] stays 0.
    int n = std::snprintf(address->sun_path + 1, sizeof address->sun_path - 1, "tavrish.msg.%u.%016llx.%u.%llu",
                          static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(ns), pid,
                          static_cast<unsigned long long>(start_time));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace platform::wire

namespace platform::detail {
namespace {

// How long a post may wait for a flooded receiver before it fails.
constexpr int send_wait_ms = 150;
// Messages a sender holds for a receiver that is momentarily full; beyond
// this a post waits (up to send_wait_ms) and then fails.
constexpr size_t outbox_limit = 65536;
constexpr int exit_flush_ms = 1000;
constexpr size_t record = sizeof(wire::posted_message);
constexpr int receive_batch = 16;

std::mutex g_mutex;
int g_receive_fd = -1;
bool g_started = false;

void receive_loop(int fd, deliver_function deliver) {
    const uid_t own_uid = ::getuid();
    // One extra byte shows an oversized datagram as a length mismatch.
    static thread_local unsigned char bodies[receive_batch][wire::max_batch * record + 1];
    alignas(cmsghdr) static thread_local unsigned char controls[receive_batch][CMSG_SPACE(sizeof(ucred))];
    static thread_local received_message accepted[receive_batch * wire::max_batch];
    mmsghdr headers[receive_batch];
    iovec vectors[receive_batch];
    for (;;) {
        for (int i = 0; i < receive_batch; ++i) {
            vectors[i] = {bodies[i], sizeof bodies[i]};
            std::memset(&headers[i], 0, sizeof headers[i]);
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_control = controls[i];
            headers[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        int n = ::recvmmsg(fd, headers, receive_batch, MSG_WAITFORONE, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EBADF) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        size_t count = 0;
        for (int i = 0; i < n; ++i) {
            const msghdr& h = headers[i].msg_hdr;
            const size_t length = headers[i].msg_len;
            if (length == 0 || length % record != 0 || length > wire::max_batch * record ||
                (h.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
                continue;
            const ucred* credentials = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                    c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
                    credentials = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            // Anyone on the machine can reach an abstract socket: only the
            // kernel-stamped sender uid tells whether a message is ours.
            if (!credentials || credentials->uid != own_uid) continue;
            for (size_t k = 0; k < length / record; ++k) {
                received_message& m = accepted[count];
                std::memcpy(&m.body, bodies[i] + k * record, record);
                if (m.body.magic != wire::post_magic) continue;
                m.sender_pid = static_cast<uint32_t>(credentials->pid);
                ++count;
            }
        }
        if (count) deliver(accepted, count);
    }
}

bool receiver_gone(int error) {
    return error == ECONNREFUSED || error == ENOTCONN || error == ECONNRESET || error == EPIPE;
}

// What this process sends to one receiving process. Normally each post is
// one datagram, sent at once. When the receiver's socket is full (the kernel
// queues only a few datagrams per socket), posts wait here in order and go
// out packed many to a datagram as soon as there is room, so a flood costs
// far fewer datagrams and nobody sleeps per message.
struct outbox {
    uint32_t pid = 0;
    uint64_t start_time = 0;
    std::mutex mutex;
    int fd = -1;  // connected to the receiver; -1 once it is known dead
    std::atomic<bool> dead{false};
    std::vector<wire::posted_message> pending;
    size_t head = 0;  // pending[head..] are still to send

    size_t waiting() const { return pending.size() - head; }

    // Sends what it can without waiting. False when the receiver is gone
    // (then everything held is dropped: nobody will read it).
    bool flush_locked() {
        while (waiting() > 0) {
            const size_t k = std::min(waiting(), wire::max_batch);
            ssize_t n = ::send(fd, pending.data() + head, k * record, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(k * record)) {
                head += k;
                continue;
            }
            if (n < 0 && receiver_gone(errno)) {
                close_locked();
                return false;
            }
            break;  // full, or short of memory: the flusher tries again
        }
        if (head == pending.size()) {
            pending.clear();
            head = 0;
        } else if (head > 4096 && head * 2 > pending.size()) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        return true;
    }

    void close_locked() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        dead = true;
        pending.clear();
        head = 0;
    }

    // Waits, without the lock, until the receiver has room or the deadline
    // passes. `socket` is fd as read under the lock; a close meanwhile only
    // ends the wait early or lets it run to its 10 ms slice.
    static bool wait_writable(int socket, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{socket, POLLOUT, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 10)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
    }
};

struct outboxes {
    std::mutex mutex;
    std::vector<std::shared_ptr<outbox>> all;
    std::condition_variable work;  // the flusher sleeps on it while nothing is held
    bool flusher_running = false;
    bool any_pending = false;
};

outboxes* g_out = new outboxes;  // lives as long as the process

void flusher_loop(outboxes* out) {
    for (;;) {
        std::vector<std::shared_ptr<outbox>> held;
        {
            std::unique_lock lock(out->mutex);
            out->work.wait(lock, [&] { return out->any_pending; });
            out->any_pending = false;
            held = out->all;
        }
        bool more = false;
        std::vector<pollfd> fds;
        for (auto& box : held) {
            std::lock_guard lock(box->mutex);
            if (box->waiting() == 0 || box->fd < 0) continue;
            box->flush_locked();
            if (box->waiting() > 0) {
                fds.push_back({box->fd, POLLOUT, 0});
                more = true;
            }
        }
        if (!more) continue;
        // Someone is still full: wait for room at any of them, then go round again.
        ::poll(fds.data(), fds.size(), 10);
        std::lock_guard lock(out->mutex);
        out->any_pending = true;
    }
}

// Posts held at exit still go out: a sender that posts and then returns from
// main must not lose its last messages. Bounded, for a receiver that reads
// nothing.
void flush_at_exit() {
    outboxes* out = g_out;
    std::vector<std::shared_ptr<outbox>> held;
    {
        std::lock_guard lock(out->mutex);
        held = out->all;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(exit_flush_ms);
    for (auto& box : held) {
        std::unique_lock lock(box->mutex);
        while (box->fd >= 0 && box->waiting() > 0) {
            if (!box->flush_locked() || box->waiting() == 0) break;
            const int socket = box->fd;
            lock.unlock();
            bool room = outbox::wait_writable(socket, deadline);
            lock.lock();
            if (!room) break;
        }
    }
}

void flusher_needed(outboxes* out) {
    std::lock_guard lock(out->mutex);
    out->any_pending = true;
    if (!out->flusher_running) {
        out->flusher_running = true;
        static bool registered = (std::atexit(flush_at_exit), true);
        (void)registered;
        std::thread(flusher_loop, out).detach();
    }
    out->work.notify_one();
}

std::shared_ptr<outbox> outbox_for(uint32_t pid, uint64_t start_time) {
    outboxes* out = g_out;
    std::lock_guard lock(out->mutex);
    for (auto& box : out->all)
        if (box->pid == pid && box->start_time == start_time && !box->dead) return box;
    // Forget receivers that are gone, so the list stays short.
    out->all.erase(std::remove_if(out->all.begin(), out->all.end(),
                                  [](const std::shared_ptr<outbox>& b) { return b->dead.load(); }),
                   out->all.end());
    auto box = std::make_shared<outbox>();
    box->pid = pid;
    box->start_time = start_time;
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return nullptr;
    sockaddr_un address;
    socklen_t length = wire::receiver_address(pid, start_time, &address);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(s);  // ECONNREFUSED: no such process
        return nullptr;
    }
    box->fd = s;
    out->all.push_back(box);
    return box;
}

}  // namespace

uint64_t own_start_time() {
    // Recomputed after fork: the child is another process.
    static std::atomic<uint64_t> cached_pid{0};
    static std::atomic<uint64_t> cached_value{0};
    uint32_t pid = static_cast<uint32_t>(::getpid());
    if (cached_pid.load() != pid) {
        cached_value.store(wire::process_start_time(pid));
        cached_pid.store(pid);
    }
    return cached_value.load();
}

bool transport_start(deliver_function deliver) {
    std::lock_guard guard(g_mutex);
    if (g_started) return true;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_un address;
    socklen_t length = wire::receiver_address(static_cast<uint32_t>(::getpid()), own_start_time(), &address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    g_receive_fd = fd;
    std::thread(receive_loop, fd, deliver).detach();
    g_started = true;
    return true;
}

bool transport_send(uint32_t pid, uint64_t start_time, const wire::posted_message& message) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto box = outbox_for(pid, start_time);
        if (!box) return false;
        std::unique_lock lock(box->mutex);
        if (box->fd < 0) continue;  // found dead by another sender just now: look again
        if (box->waiting() == 0) {
            ssize_t n = ::send(box->fd, &message, record, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(record)) return true;
            if (n < 0 && receiver_gone(errno)) {
                box->close_locked();
                return false;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            box->pending.push_back(message);
            lock.unlock();
            flusher_needed(g_out);
            return true;
        }
        // Others are held already: this one goes behind them, keeping order.
        if (!box->flush_locked()) return false;
        if (box->waiting() >= outbox_limit) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(send_wait_ms);
            while (box->waiting() >= outbox_limit) {
                // Polling outside the lock lets the flusher and other senders go on.
                const int socket = box->fd;
                lock.unlock();
                bool room = outbox::wait_writable(socket, deadline);
                lock.lock();
                if (box->fd < 0) return false;
                if (!box->flush_locked()) return false;
                if (!room && box->waiting() >= outbox_limit) return false;  // stayed full too long
            }
        }
        box->pending.push_back(message);
        return true;
    }
    return false;
}

void transport_forget_after_fork() {
    // The parent's address must die with the parent, not live on in a child;
    // what the parent holds for others is the parent's to send.
    if (g_receive_fd >= 0) ::close(g_receive_fd);
    g_receive_fd = -1;
    g_started = false;
    new (&g_mutex) std::mutex();
    g_out = new outboxes;
}

}  // namespace platform::detail
