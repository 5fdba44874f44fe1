#pragma once
// Named kernel objects shared between processes of one user: a file mapping,
// a mutex whose abandonment the next waiter learns of, auto- and manual-reset
// events and a counting semaphore.
//
// Rules every object follows:
//  - A name lives in a per-user namespace (owner-only folder, objects 0600);
//    another user id cannot open it. The namespace can be narrowed further
//    with the environment variable TAVRISH_NAMESPACE (tests use it so that
//    several runs do not see each other's objects).
//  - An object exists while at least one process holds a handle to it, also
//    when holders were killed; it is gone when the last handle is gone, so a
//    leftover from a dead process never makes a creator believe that another
//    owner exists.
//  - Mappings, mutexes, events and semaphores have separate name spaces.
//  - Names may hold any characters, up to 499 of them. The empty name makes
//    an unnamed object: private to this handle (and to children forked
//    after its creation), never found by open.
//  - Handles are move-only; the destructor closes. They are not inherited
//    through exec; a forked child shares them, and its closing them does
//    not end the parent's hold. One handle may be used by several threads at once, but
//    not while it is being opened, moved or closed.
//  - Failures set errno: ENOENT no such object (open), EPERM the folder or
//    file is not private to us, EINVAL bad arguments, EBADF handle not
//    open, EPROTO the file is not an object of the expected kind.
//
// Implementation: each object is a file in kernel_object_folder() (tmpfs),
// named by kind ("map.", "mtx.", "evt.", "sem.") and the percent-escaped
// name; every handle holds a shared flock on it, which the kernel drops when
// the holder dies, and the last one to close removes the file. Mutexes are
// robust process-shared pthread mutexes, events and semaphores futex words,
// all inside the mapped file.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Time-outs are milliseconds; infinite_wait never times out.
inline constexpr uint32_t infinite_wait = 0xFFFFFFFFu;

enum class wait_result {
    signaled,   // acquired / event set
    abandoned,  // mutex acquired, its previous holder died holding it
    timeout,
    failed,
};

enum class open_mode {
    create_or_open,  // create when missing, else open
    open_existing,   // fail when no process holds the object
};

class kernel_object_file;  // implementation detail

class shared_memory {
public:
    shared_memory();
    ~shared_memory();
    shared_memory(shared_memory&&) noexcept;
    shared_memory& operator=(shared_memory&&) noexcept;

    // Creates or opens the mapping `name` of `size` bytes (zero-filled when new).
    // `existed` tells whether another holder already had it (the size of an
    // existing mapping is kept; opening asks for at most that size).
    // Returns false on failure (errno set).
    bool create(std::string_view name, size_t size, bool* existed = nullptr);
    // Opens an existing mapping; false when none exists (errno ENOENT).
    bool open(std::string_view name);
    void close();

    bool is_open() const { return data_ != nullptr; }
    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    std::unique_ptr<kernel_object_file> file_;
    void* data_ = nullptr;
    size_t size_ = 0;
};

class named_mutex {
public:
    named_mutex();
    ~named_mutex();
    named_mutex(named_mutex&&) noexcept;
    named_mutex& operator=(named_mutex&&) noexcept;

    // A recursive mutex: its holder may lock it again and must unlock as often.
    // `initially_owned` takes it only when this call created it (as on
    // Windows). Held by a thread that ends or a process that dies, it is
    // abandoned: the next lock gets it with wait_result::abandoned. Closing a
    // handle through which the calling thread holds it releases it.
    bool create(std::string_view name, bool initially_owned = false, bool* existed = nullptr);
    bool open(std::string_view name);
    void close();
    bool is_open() const;

    wait_result lock(uint32_t timeout_ms = infinite_wait);
    // False when the calling thread does not hold the mutex.
    bool unlock();

private:
    struct state;
    bool open_impl(std::string_view name, open_mode mode, bool initially_owned, bool* existed);
    std::unique_ptr<kernel_object_file> file_;
    state* state_ = nullptr;
    uint32_t held_ = 0;            // recursion depth taken through this handle (holder only)
    std::atomic<int> holder_{0};  // thread id of the holder while held_ > 0
};

class named_event {
public:
    named_event();
    ~named_event();
    named_event(named_event&&) noexcept;
    named_event& operator=(named_event&&) noexcept;

    // manual_reset false: a set releases exactly one waiter and clears itself;
    // with nobody waiting it stays set until one wait takes it. Sets do not
    // add up: a second set before a waiter has taken the first is lost.
    // Creation parameters of an existing event are kept.
    bool create(std::string_view name, bool manual_reset, bool initially_set, bool* existed = nullptr);
    bool open(std::string_view name);
    void close();
    bool is_open() const;

    bool set();
    bool reset();
    wait_result wait(uint32_t timeout_ms = infinite_wait);

private:
    struct state;
    bool open_impl(std::string_view name, open_mode mode, bool manual_reset, bool initially_set, bool* existed);
    std::unique_ptr<kernel_object_file> file_;
    state* state_ = nullptr;
};

class named_semaphore {
public:
    named_semaphore();
    ~named_semaphore();
    named_semaphore(named_semaphore&&) noexcept;
    named_semaphore& operator=(named_semaphore&&) noexcept;

    // 0 <= initial <= maximum, maximum > 0 (else EINVAL). Creation parameters
    // of an existing semaphore are kept.
    bool create(std::string_view name, int32_t initial, int32_t maximum, bool* existed = nullptr);
    bool open(std::string_view name);
    void close();
    bool is_open() const;

    wait_result wait(uint32_t timeout_ms = infinite_wait);
    // Adds `count` (> 0, else EINVAL); false (and nothing added, EOVERFLOW)
    // when the maximum would be passed. `previous` gets the count before.
    bool release(int32_t count = 1, int32_t* previous = nullptr);

private:
    struct state;
    bool open_impl(std::string_view name, open_mode mode, int32_t initial, int32_t maximum, bool* existed);
    std::unique_ptr<kernel_object_file> file_;
    state* state_ = nullptr;
};

// The per-user folder that holds the objects of the current namespace
// (created 0700 on first use). Other per-user runtime files (message sockets'
// lock files, for instance) may live there too; their names must not start
// with "map.", "mtx.", "evt.", "sem.", "ns." or be ".lock".
// It is $XDG_RUNTIME_DIR/tavrish-objects when XDG_RUNTIME_DIR is a private
// folder of ours, else /dev/shm/tavrish-objects-<uid>; a non-empty
// TAVRISH_NAMESPACE adds a subfolder "ns.<escaped value>". Every level must
// be a real folder (no symlink) owned by us without group or other access.
// Returns "" (errno set: EPERM when a level is not private) on failure.
std::string kernel_object_folder();

}  // namespace platform
