// Named kernel objects on Linux: one file per object in an owner-only folder
// on tmpfs, holders marked by flock(LOCK_SH), state in the mapped file.
//
// Lifetime: every handle keeps its own open file description with a shared
// flock. Opening and closing run under an exclusive flock on the folder's
// ".lock" file. Whoever can take an exclusive flock on an object file under
// the folder lock knows that nobody holds it: a creator then (re)initialises
// it, an opener removes the stale file, a closer removes the file it was the
// last holder of. The kernel drops the flocks of killed processes, so a file
// left behind by them counts as absent.

#include "platform/kernel/kernel_objects.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <utility>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t max_file_name = 200;

// Keeps errno across clean-up calls that may change it.
struct errno_keeper {
    int saved = errno;
    ~errno_keeper() { errno = saved; }
};

int close_keeping_errno(int fd) {
    errno_keeper keep;
    return ::close(fd);
}

bool allowed_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

uint64_t fnv1a64(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// prefix + name with every byte outside [A-Za-z0-9_.-] as %XX. Too long a
// result keeps its start and gets "~" and a 64-bit hash of the whole name
// ("~" is always escaped otherwise, so the two forms cannot meet).
std::string file_name_for(std::string_view prefix, std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out(prefix);
    for (unsigned char c : name) {
        if (allowed_char(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > max_file_name) {
        out.resize(max_file_name - 17);
        // Do not end inside an escape.
        size_t pct = out.rfind('%');
        if (pct != std::string::npos && out.size() - pct < 3) out.resize(pct);
        uint64_t h = fnv1a64(name);
        out += '~';
        for (int shift = 60; shift >= 0; shift -= 4) out += hex[(h >> shift) & 15];
    }
    return out;
}

// Creates `path` as a folder 0700 when missing, then insists that it is a
// real folder (not a symlink) owned by us with no group/other access.
bool ensure_private_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

std::string base_folder() {
    const uid_t uid = ::geteuid();
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        struct stat st;
        if (::lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
            return std::string(xdg) + "/tavrish-objects";
    }
    return "/dev/shm/tavrish-objects-" + std::to_string(uid);
}

std::string folder_or_empty() {
    std::string folder = base_folder();
    if (!ensure_private_folder(folder)) return {};
    if (const char* ns = std::getenv("TAVRISH_NAMESPACE"); ns && ns[0]) {
        folder += '/';
        folder += file_name_for("ns.", ns);
        if (!ensure_private_folder(folder)) return {};
    }
    return folder;
}

// Exclusive flock on the folder's ".lock" file for the lifetime of the guard.
class folder_lock {
public:
    explicit folder_lock(const std::string& folder) {
        fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        int r;
        do r = ::flock(fd_, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            close_keeping_errno(fd_);
            fd_ = -1;
        }
    }
    ~folder_lock() {
        if (fd_ >= 0) close_keeping_errno(fd_);
    }
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

int flock_retry(int fd, int op) {
    int r;
    do r = ::flock(fd, op);
    while (r != 0 && errno == EINTR);
    return r;
}

bool private_regular_file(int fd, struct stat* st) {
    if (::fstat(fd, st) != 0) return false;
    if (!S_ISREG(st->st_mode) || st->st_uid != ::geteuid() || (st->st_mode & 077) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

// --- time and futex helpers -------------------------------------------------

timespec monotonic_now() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

timespec deadline_after(uint32_t timeout_ms) {
    timespec ts = monotonic_now();
    ts.tv_sec += timeout_ms / 1000;
    ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

bool passed(const timespec& deadline) {
    timespec now = monotonic_now();
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Sleeps while *word == expected, until woken or the absolute CLOCK_MONOTONIC
// deadline (nullptr: none). Shared (not private) futex: the word lives in a
// file mapping seen by several processes. Returns false on time-out.
bool futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline) {
    long r = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET, expected, deadline,
                       nullptr, FUTEX_BITSET_MATCH_ANY);
    return !(r != 0 && errno == ETIMEDOUT);
}

void futex_wake_all(std::atomic<uint32_t>* word) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);

// Common wait loop of events and semaphores: `try_take` consumes the signal
// when there is one; otherwise sleep on `word` as long as it reads `idle`.
// `waiters` counts sleepers so that a signaller can skip the wake call.
template <class TryTake>
wait_result futex_wait_loop(std::atomic<uint32_t>* word, std::atomic<uint32_t>* waiters, uint32_t timeout_ms,
                            TryTake try_take) {
    if (try_take()) return wait_result::signaled;
    if (timeout_ms == 0) return wait_result::timeout;
    timespec deadline{};
    const bool infinite = timeout_ms == infinite_wait;
    if (!infinite) deadline = deadline_after(timeout_ms);
    waiters->fetch_add(1, std::memory_order_seq_cst);
    wait_result result = wait_result::timeout;
    for (;;) {
        uint32_t seen = word->load(std::memory_order_seq_cst);
        if (try_take()) {
            result = wait_result::signaled;
            break;
        }
        if (!infinite && passed(deadline)) break;
        // A signal arriving between the check above and the sleep changes
        // `word`, so the kernel refuses to sleep (EAGAIN) and we look again.
        // EINTR: loop; the deadline is absolute.
        if (!futex_wait(word, seen, infinite ? nullptr : &deadline)) {
            if (try_take()) result = wait_result::signaled;
            break;
        }
    }
    waiters->fetch_sub(1, std::memory_order_seq_cst);
    return result;
}

constexpr uint32_t magic_mutex = 0x584d5654;      // "TVMX"
constexpr uint32_t magic_event = 0x56455654;      // "TVEV"
constexpr uint32_t magic_semaphore = 0x4d455654;  // "TVSM"

}  // namespace

std::string kernel_object_folder() { return folder_or_empty(); }

// One handle's file: the fd holding the shared flock, and the mapped view.
class kernel_object_file {
public:
    ~kernel_object_file() { close(); }

    // Creates (open_mode::create_or_open) or opens the object file `prefix` +
    // `name`. A new or stale file is set to `create_size` bytes of zeros and
    // `init` runs on the view before anybody else can open it. An existing
    // file keeps its size; `min_size` is the least an existing one must have.
    static std::unique_ptr<kernel_object_file> acquire(std::string_view prefix, std::string_view name, open_mode mode,
                                                      size_t create_size, size_t min_size,
                                                      const std::function<bool(void*)>& init, bool* existed);

    void close();
    void* data() const { return data_; }
    size_t size() const { return size_; }
    // Leaves the view mapped after close (a robust mutex still on a
    // thread's list must stay addressable).
    void keep_view_mapped() { keep_view_ = true; }

private:
    kernel_object_file() = default;
    bool map(size_t size);

    int fd_ = -1;
    std::string folder_;  // empty for unnamed objects
    std::string path_;
    void* data_ = nullptr;
    size_t size_ = 0;
    bool keep_view_ = false;
    pid_t opener_ = ::getpid();
};

bool kernel_object_file::map(size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = size;
    return true;
}

std::unique_ptr<kernel_object_file> kernel_object_file::acquire(std::string_view prefix, std::string_view name,
                                                                open_mode mode, size_t create_size, size_t min_size,
                                                                const std::function<bool(void*)>& init,
                                                                bool* existed) {
    std::unique_ptr<kernel_object_file> f(new (std::nothrow) kernel_object_file);
    if (!f) {
        errno = ENOMEM;
        return nullptr;
    }
    if (create_size == 0 && mode == open_mode::create_or_open) {
        errno = EINVAL;
        return nullptr;
    }

    auto fresh = [&]() -> bool {
        if (::ftruncate(f->fd_, 0) != 0 || ::ftruncate(f->fd_, static_cast<off_t>(create_size)) != 0) return false;
        if (!f->map(create_size)) return false;
        if (init && !init(f->data_)) return false;
        if (existed) *existed = false;
        return true;
    };

    // An unnamed object is private to this process (and its forked children).
    if (name.empty()) {
        if (mode == open_mode::open_existing) {
            errno = ENOENT;
            return nullptr;
        }
        f->fd_ = ::memfd_create("tavrish-unnamed", MFD_CLOEXEC);
        if (f->fd_ < 0 || !fresh()) return nullptr;
        return f;
    }

    f->folder_ = folder_or_empty();
    if (f->folder_.empty()) return nullptr;
    f->path_ = f->folder_ + '/' + file_name_for(prefix, name);

    folder_lock guard(f->folder_);
    if (!guard.ok()) return nullptr;

    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    if (mode == open_mode::create_or_open) flags |= O_CREAT;
    f->fd_ = ::open(f->path_.c_str(), flags, 0600);
    if (f->fd_ < 0) return nullptr;  // ENOENT for a missing object
    struct stat st;
    if (!private_regular_file(f->fd_, &st)) {
        f->path_.clear();  // not ours to remove
        return nullptr;
    }

    if (flock_retry(f->fd_, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: a new file or one left behind by dead holders.
        if (mode == open_mode::open_existing) {
            ::unlink(f->path_.c_str());
            f->path_.clear();
            errno = ENOENT;
            return nullptr;
        }
        if (!fresh()) {
            errno_keeper keep;
            ::unlink(f->path_.c_str());
            f->path_.clear();
            return nullptr;
        }
        // Downgrade; nobody can slip in between, all of them need the folder lock.
        if (flock_retry(f->fd_, LOCK_SH) != 0) return nullptr;
        return f;
    }
    if (errno != EWOULDBLOCK) {
        f->path_.clear();
        return nullptr;
    }
    // Held by somebody else. Exclusive flocks are taken only under the folder
    // lock, so this does not block.
    if (flock_retry(f->fd_, LOCK_SH) != 0) {
        f->path_.clear();
        return nullptr;
    }
    if (static_cast<size_t>(st.st_size) < min_size) {
        // Not an object of the expected kind; leave it to its holders.
        ::close(f->fd_);
        f->fd_ = -1;
        f->path_.clear();
        errno = EPROTO;
        return nullptr;
    }
    if (!f->map(static_cast<size_t>(st.st_size))) return nullptr;  // destructor closes, holder check included
    if (existed) *existed = true;
    return f;
}

void kernel_object_file::close() {
    errno_keeper keep;
    if (data_ && !keep_view_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (fd_ < 0) return;
    // A forked child shares the parent's open file description and thus its
    // flock: it must neither drop nor upgrade it, only let go of its fd.
    if (path_.empty() || opener_ != ::getpid()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    folder_lock guard(folder_);
    // Upgrading to exclusive succeeds only when we were the last holder. (A
    // failed upgrade also drops our shared lock, which is what we want now.)
    if (guard.ok() && flock_retry(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

// --- shared_memory ------------------------------------------------------------

shared_memory::shared_memory() = default;
shared_memory::~shared_memory() { close(); }
shared_memory::shared_memory(shared_memory&& o) noexcept
    : file_(std::move(o.file_)), data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
shared_memory& shared_memory::operator=(shared_memory&& o) noexcept {
    if (this != &o) {
        close();
        file_ = std::move(o.file_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

bool shared_memory::create(std::string_view name, size_t size, bool* existed) {
    close();
    file_ = kernel_object_file::acquire("map.", name, open_mode::create_or_open, size, 1, nullptr, existed);
    if (!file_) return false;
    data_ = file_->data();
    size_ = file_->size();
    return true;
}

bool shared_memory::open(std::string_view name) {
    close();
    file_ = kernel_object_file::acquire("map.", name, open_mode::open_existing, 0, 1, nullptr, nullptr);
    if (!file_) return false;
    data_ = file_->data();
    size_ = file_->size();
    return true;
}

void shared_memory::close() {
    file_.reset();
    data_ = nullptr;
    size_ = 0;
}

// --- named_mutex ----------------------------------------------------------------

struct named_mutex::state {
    uint32_t magic;
    uint32_t reserved;
    pthread_mutex_t mutex;  // process-shared, robust, recursive
};

named_mutex::named_mutex() = default;
named_mutex::~named_mutex() { close(); }
named_mutex::named_mutex(named_mutex&& o) noexcept
    : file_(std::move(o.file_)),
      state_(std::exchange(o.state_, nullptr)),
      held_(std::exchange(o.held_, 0)),
      holder_(o.holder_.exchange(0)) {}
named_mutex& named_mutex::operator=(named_mutex&& o) noexcept {
    if (this != &o) {
        close();
        file_ = std::move(o.file_);
        state_ = std::exchange(o.state_, nullptr);
        held_ = std::exchange(o.held_, 0);
        holder_ = o.holder_.exchange(0);
    }
    return *this;
}

bool named_mutex::open_impl(std::string_view name, open_mode mode, bool initially_owned, bool* existed) {
    close();
    bool was_there = false;
    auto init = [](void* p) {
        auto* s = static_cast<state*>(p);
        pthread_mutexattr_t a;
        if (pthread_mutexattr_init(&a) != 0) return false;
        bool ok = pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED) == 0 &&
                  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST) == 0 &&
                  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                  pthread_mutex_init(&s->mutex, &a) == 0;
        pthread_mutexattr_destroy(&a);
        if (ok) s->magic = magic_mutex;
        return ok;
    };
    file_ = kernel_object_file::acquire("mtx.", name, mode, sizeof(state), sizeof(state), init, &was_there);
    if (!file_) return false;
    state_ = static_cast<state*>(file_->data());
    if (state_->magic != magic_mutex) {
        file_.reset();
        state_ = nullptr;
        errno = EPROTO;
        return false;
    }
    if (existed) *existed = was_there;
    // Like Windows: initial ownership only for the creator of a new mutex.
    if (initially_owned && !was_there) lock(0);
    return true;
}

bool named_mutex::create(std::string_view name, bool initially_owned, bool* existed) {
    return open_impl(name, open_mode::create_or_open, initially_owned, existed);
}

bool named_mutex::open(std::string_view name) { return open_impl(name, open_mode::open_existing, false, nullptr); }

void named_mutex::close() {
    if (!state_) return;
    if (holder_.load(std::memory_order_relaxed) != 0) {
        if (holder_.load(std::memory_order_relaxed) == ::gettid()) {
            // Closing a held handle releases it (the robust list of this
            // thread must not keep pointing into a view that goes away).
            while (held_ > 0 && unlock()) {
            }
        } else {
            // Another thread of ours holds it through this handle: keep the
            // view mapped for that thread's robust list.
            file_->keep_view_mapped();
        }
    }
    file_.reset();
    state_ = nullptr;
    held_ = 0;
    holder_ = 0;
}

bool named_mutex::is_open() const { return state_ != nullptr; }

wait_result named_mutex::lock(uint32_t timeout_ms) {
    if (!state_) {
        errno = EBADF;
        return wait_result::failed;
    }
    int r;
    if (timeout_ms == infinite_wait) {
        r = pthread_mutex_lock(&state_->mutex);
    } else if (timeout_ms == 0) {
        r = pthread_mutex_trylock(&state_->mutex);
        if (r == EBUSY) r = ETIMEDOUT;
    } else {
        timespec deadline = deadline_after(timeout_ms);
        r = pthread_mutex_clocklock(&state_->mutex, CLOCK_MONOTONIC, &deadline);
    }
    wait_result result;
    switch (r) {
    case 0:
        result = wait_result::signaled;
        break;
    case EOWNERDEAD:
        // The previous holder died holding it: ours now, and the next
        // unlock must leave it usable.
        pthread_mutex_consistent(&state_->mutex);
        result = wait_result::abandoned;
        break;
    case ETIMEDOUT:
        return wait_result::timeout;
    default:
        errno = r;
        return wait_result::failed;
    }
    ++held_;
    holder_.store(::gettid(), std::memory_order_relaxed);
    return result;
}

bool named_mutex::unlock() {
    if (!state_) {
        errno = EBADF;
        return false;
    }
    // Only the holder finds its own thread id in holder_; held_ is touched
    // by the holder only.
    if (holder_.load(std::memory_order_relaxed) != ::gettid() || held_ == 0) {
        errno = EPERM;
        return false;
    }
    if (--held_ == 0) holder_ = 0;
    int r = pthread_mutex_unlock(&state_->mutex);
    if (r != 0) {
        errno = r;
        return false;
    }
    return true;
}

// --- named_event ----------------------------------------------------------------

struct named_event::state {
    uint32_t magic;
    uint32_t manual_reset;
    std::atomic<uint32_t> signaled;  // futex word: 1 set, 0 clear
    std::atomic<uint32_t> waiters;   // sleepers (a killed one stays counted: only costs wake calls)
};

named_event::named_event() = default;
named_event::~named_event() { close(); }
named_event::named_event(named_event&& o) noexcept
    : file_(std::move(o.file_)), state_(std::exchange(o.state_, nullptr)) {}
named_event& named_event::operator=(named_event&& o) noexcept {
    if (this != &o) {
        close();
        file_ = std::move(o.file_);
        state_ = std::exchange(o.state_, nullptr);
    }
    return *this;
}

bool named_event::open_impl(std::string_view name, open_mode mode, bool manual_reset, bool initially_set,
                            bool* existed) {
    close();
    auto init = [&](void* p) {
        auto* s = static_cast<state*>(p);
        s->manual_reset = manual_reset ? 1 : 0;
        s->signaled.store(initially_set ? 1 : 0);
        s->waiters.store(0);
        s->magic = magic_event;
        return true;
    };
    file_ = kernel_object_file::acquire("evt.", name, mode, sizeof(state), sizeof(state), init, existed);
    if (!file_) return false;
    state_ = static_cast<state*>(file_->data());
    if (state_->magic != magic_event) {
        close();
        errno = EPROTO;
        return false;
    }
    return true;
}

bool named_event::create(std::string_view name, bool manual_reset, bool initially_set, bool* existed) {
    return open_impl(name, open_mode::create_or_open, manual_reset, initially_set, existed);
}

bool named_event::open(std::string_view name) { return open_impl(name, open_mode::open_existing, false, false, nullptr); }

void named_event::close() {
    file_.reset();
    state_ = nullptr;
}

bool named_event::is_open() const { return state_ != nullptr; }

bool named_event::set() {
    if (!state_) {
        errno = EBADF;
        return false;
    }
    state_->signaled.store(1, std::memory_order_seq_cst);
    // Wake all sleepers: an auto-reset event goes to the one whose
    // compare-exchange wins, the others sleep again. (Waking one only could
    // strand the signal when that one is killed before it takes it.)
    if (state_->waiters.load(std::memory_order_seq_cst) != 0) futex_wake_all(&state_->signaled);
    return true;
}

bool named_event::reset() {
    if (!state_) {
        errno = EBADF;
        return false;
    }
    state_->signaled.store(0, std::memory_order_seq_cst);
    return true;
}

wait_result named_event::wait(uint32_t timeout_ms) {
    if (!state_) {
        errno = EBADF;
        return wait_result::failed;
    }
    state* s = state_;
    if (s->manual_reset) {
        return futex_wait_loop(&s->signaled, &s->waiters, timeout_ms,
                               [s] { return s->signaled.load(std::memory_order_acquire) != 0; });
    }
    return futex_wait_loop(&s->signaled, &s->waiters, timeout_ms, [s] {
        uint32_t one = 1;
        return s->signaled.compare_exchange_strong(one, 0, std::memory_order_acq_rel);
    });
}

// --- named_semaphore ------------------------------------------------------------

struct named_semaphore::state {
    uint32_t magic;
    int32_t maximum;
    std::atomic<uint32_t> count;  // futex word, 0..maximum
    std::atomic<uint32_t> waiters;
};

named_semaphore::named_semaphore() = default;
named_semaphore::~named_semaphore() { close(); }
named_semaphore::named_semaphore(named_semaphore&& o) noexcept
    : file_(std::move(o.file_)), state_(std::exchange(o.state_, nullptr)) {}
named_semaphore& named_semaphore::operator=(named_semaphore&& o) noexcept {
    if (this != &o) {
        close();
        file_ = std::move(o.file_);
        state_ = std::exchange(o.state_, nullptr);
    }
    return *this;
}

bool named_semaphore::open_impl(std::string_view name, open_mode mode, int32_t initial, int32_t maximum,
                                bool* existed) {
    close();
    if (mode == open_mode::create_or_open && (maximum <= 0 || initial < 0 || initial > maximum)) {
        errno = EINVAL;
        return false;
    }
    auto init = [&](void* p) {
        auto* s = static_cast<state*>(p);
        s->maximum = maximum;
        s->count.store(static_cast<uint32_t>(initial));
        s->waiters.store(0);
        s->magic = magic_semaphore;
        return true;
    };
    file_ = kernel_object_file::acquire("sem.", name, mode, sizeof(state), sizeof(state), init, existed);
    if (!file_) return false;
    state_ = static_cast<state*>(file_->data());
    if (state_->magic != magic_semaphore) {
        close();
        errno = EPROTO;
        return false;
    }
    return true;
}

bool named_semaphore::create(std::string_view name, int32_t initial, int32_t maximum, bool* existed) {
    return open_impl(name, open_mode::create_or_open, initial, maximum, existed);
}

bool named_semaphore::open(std::string_view name) { return open_impl(name, open_mode::open_existing, 0, 0, nullptr); }

void named_semaphore::close() {
    file_.reset();
    state_ = nullptr;
}

bool named_semaphore::is_open() const { return state_ != nullptr; }

wait_result named_semaphore::wait(uint32_t timeout_ms) {
    if (!state_) {
        errno = EBADF;
        return wait_result::failed;
    }
    state* s = state_;
    return futex_wait_loop(&s->count, &s->waiters, timeout_ms, [s] {
        uint32_t c = s->count.load(std::memory_order_acquire);
        while (c > 0) {
            if (s->count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return true;
        }
        return false;
    });
}

bool named_semaphore::release(int32_t count, int32_t* previous) {
    if (!state_) {
        errno = EBADF;
        return false;
    }
    if (count <= 0) {
        errno = EINVAL;
        return false;
    }
    state* s = state_;
    const uint32_t maximum = static_cast<uint32_t>(s->maximum);
    uint32_t c = s->count.load(std::memory_order_relaxed);
    do {
        if (c > maximum || static_cast<uint32_t>(count) > maximum - c) {
            errno = EOVERFLOW;
            return false;
        }
    } while (!s->count.compare_exchange_weak(c, c + static_cast<uint32_t>(count), std::memory_order_seq_cst));
    if (previous) *previous = static_cast<int32_t>(c);
    if (s->waiters.load(std::memory_order_seq_cst) != 0) futex_wake_all(&s->count);
    return true;
}

}  // namespace platform
