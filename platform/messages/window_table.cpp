#include "platform/messages/window_table.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>

#include "platform/kernel/kernel_objects.h"
#include "platform/messages/message_wire.h"

namespace platform::detail {
namespace {

constexpr uint32_t table_magic = 0x57544231u;

// `handle` is written last when a slot is taken and first when it is freed,
// so a reader that sees the same handle before and after reading the owner
// fields has a consistent owner.
struct slot {
    std::atomic<uint32_t> handle;
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> pid;
    std::atomic<uint32_t> tid;
    std::atomic<uint64_t> start_time;
    uint64_t reserved;
};
static_assert(sizeof(slot) == 32);
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

struct header {
    std::atomic<uint32_t> magic;
    uint32_t slot_count;
    std::atomic<uint32_t> cursor;
    uint32_t reserved[13];
};
static_assert(sizeof(header) == 64);

struct table {
    shared_memory memory;
    named_mutex lock;
    header* head = nullptr;
    slot* slots = nullptr;
};

table* g_table = nullptr;
std::atomic<table*> g_table_ready{nullptr};
std::mutex g_open_mutex;

class table_lock {
public:
    explicit table_lock(named_mutex& m) : m_(m) {
        // An abandoned lock leaves the table usable: every change is a single
        // committing store of a slot's handle.
        auto r = m_.lock();
        held_ = r == wait_result::signaled || r == wait_result::abandoned;
    }
    ~table_lock() {
        if (held_) m_.unlock();
    }
    bool held() const { return held_; }

private:
    named_mutex& m_;
    bool held_ = false;
};

// A child made by fork keeps the mapping but not the threads that may have
// held the local lock.
void reset_lock_in_child() { new (&g_open_mutex) std::mutex(); }

table* open_table() {
    static bool fork_handler = (pthread_atfork(nullptr, nullptr, reset_lock_in_child), true);
    (void)fork_handler;
    if (table* t = g_table_ready.load(std::memory_order_acquire)) return t;
    std::lock_guard guard(g_open_mutex);
    if (g_table) return g_table;
    auto t = std::make_unique<table>();
    if (!t->lock.create("tavrish.messages.windows")) return nullptr;
    {
        table_lock held(t->lock);
        if (!held.held()) return nullptr;
        const size_t size = sizeof(header) + sizeof(slot) * window_slot_count;
        if (!t->memory.create("tavrish.messages.windows", size) || t->memory.size() < size) return nullptr;
        t->head = static_cast<header*>(t->memory.data());
        t->slots = reinterpret_cast<slot*>(static_cast<char*>(t->memory.data()) + sizeof(header));
        if (t->head->magic.load() != table_magic) {
            // A fresh table starts at a random place, so handles of an earlier
            // table (gone with its last process) are unlikely to come back soon.
            std::random_device rd;
            t->head->slot_count = window_slot_count;
            t->head->cursor.store(rd() % window_slot_count);
            t->head->magic.store(table_magic);
        }
    }
    g_table = t.release();  // lives as long as the process
    g_table_ready.store(g_table, std::memory_order_release);
    return g_table;
}

bool slot_owner_alive(const slot& s) {
    return process_alive(s.pid.load(std::memory_order_relaxed), s.start_time.load(std::memory_order_relaxed));
}

}  // namespace

bool process_alive(uint32_t pid, uint64_t start_time) {
    if (pid == 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    return wire::process_start_time(pid) == start_time;
}

bool window_table_open() { return open_table() != nullptr; }

HWND window_table_allocate(const window_owner& owner) {
    table* t = open_table();
    if (!t) return 0;
    table_lock held(t->lock);
    if (!held.held()) return 0;
    uint32_t start = t->head->cursor.load() % window_slot_count;
    for (uint32_t n = 0; n < window_slot_count; ++n) {
        uint32_t index = (start + n) % window_slot_count;
        slot& s = t->slots[index];
        if (s.handle.load() != 0 && slot_owner_alive(s)) continue;
        uint32_t generation = (s.generation.load() + 1) & 0xFFFF;
        if (generation == 0) generation = 1;
        s.handle.store(0);
        std::atomic_thread_fence(std::memory_order_release);
        s.pid.store(owner.pid, std::memory_order_relaxed);
        s.tid.store(owner.tid, std::memory_order_relaxed);
        s.start_time.store(owner.start_time, std::memory_order_relaxed);
        s.generation.store(generation, std::memory_order_relaxed);
        HWND hwnd = (generation << 16) | index;
        s.handle.store(hwnd, std::memory_order_release);
        t->head->cursor.store((index + 1) % window_slot_count);
        return hwnd;
    }
    return 0;
}

void window_table_release(HWND hwnd) {
    table* t = g_table_ready.load(std::memory_order_acquire);
    if (!t || hwnd == 0) return;
    slot& s = t->slots[hwnd & 0xFFFF];
    uint32_t expected = hwnd;
    s.handle.compare_exchange_strong(expected, 0);
}

bool window_table_lookup(HWND hwnd, window_owner* owner) {
    if (hwnd == 0 || (hwnd >> 16) == 0) return false;
    table* t = open_table();
    if (!t) return false;
    const slot& s = t->slots[hwnd & 0xFFFF];
    if (s.handle.load(std::memory_order_acquire) != hwnd) return false;
    window_owner o;
    o.pid = s.pid.load(std::memory_order_relaxed);
    o.tid = s.tid.load(std::memory_order_relaxed);
    o.start_time = s.start_time.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.handle.load(std::memory_order_relaxed) != hwnd) return false;
    if (owner) *owner = o;
    return true;
}

}  // namespace platform::detail
