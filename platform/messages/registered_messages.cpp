// Registered message numbers: a name table shared by the user's processes.
// Entry i of the table holds the name of number 0xC000 + i; names are placed
// by hash with linear probing, so a lookup touches few entries.

#include <pthread.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/text/utf8.h"

#include "platform/kernel/kernel_objects.h"
#include "platform/messages/window_messages.h"

namespace platform {
namespace {

constexpr uint32_t entry_count = registered_message_last - registered_message_first + 1;
constexpr size_t max_name = 255;

struct entry {
    uint8_t length;  // 0: free
    char name[max_name];
};
static_assert(sizeof(entry) == 256);

struct names_table {
    shared_memory memory;
    named_mutex lock;
    entry* entries = nullptr;
    // Numbers never change once given, so each process remembers them.
    std::unordered_map<std::string, UINT> known;
};

std::mutex g_mutex;
names_table* g_names = nullptr;

// A child made by fork keeps the table but not the threads that may have
// held the local lock.
void reset_lock_in_child() { new (&g_mutex) std::mutex(); }

names_table* open_names() {
    static bool fork_handler = (pthread_atfork(nullptr, nullptr, reset_lock_in_child), true);
    (void)fork_handler;
    if (g_names) return g_names;
    auto t = std::make_unique<names_table>();
    if (!t->lock.create("tavrish.messages.names")) return nullptr;
    if (!t->memory.create("tavrish.messages.names", sizeof(entry) * entry_count) ||
        t->memory.size() < sizeof(entry) * entry_count)
        return nullptr;
    t->entries = static_cast<entry*>(t->memory.data());
    g_names = t.release();  // lives as long as the process
    return g_names;
}

std::string fold(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

uint32_t name_hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

void append_utf8(std::string& out, uint32_t cp) { utf8::append(out, cp); }

}  // namespace

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty() || name.size() > max_name) return 0;
    std::string key = fold(name);
    std::lock_guard guard(g_mutex);
    names_table* t = open_names();
    if (!t) return 0;
    if (auto it = t->known.find(key); it != t->known.end()) return it->second;

    auto r = t->lock.lock();
    if (r != wait_result::signaled && r != wait_result::abandoned) return 0;
    UINT number = 0;
    const uint32_t start = name_hash(key) % entry_count;
    for (uint32_t n = 0; n < entry_count; ++n) {
        entry& e = t->entries[(start + n) % entry_count];
        if (e.length == 0) {
            // The name is written before its length, so that a holder that
            // died half-way (abandoned lock) leaves a free entry, not a torn one.
            std::memcpy(e.name, key.data(), key.size());
            std::atomic_thread_fence(std::memory_order_release);
            e.length = static_cast<uint8_t>(key.size());
        } else if (e.length != key.size() || std::memcmp(e.name, key.data(), key.size()) != 0) {
            continue;
        }
        number = registered_message_first + (start + n) % entry_count;
        break;
    }
    t->lock.unlock();
    if (number != 0) t->known.emplace(std::move(key), number);
    return number;
}

UINT RegisterWindowMessage(std::wstring_view name) {
    std::string utf8;
    for (wchar_t c : name) {
        uint32_t cp = static_cast<uint32_t>(c);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        append_utf8(utf8, cp);
    }
    return RegisterWindowMessage(std::string_view(utf8));
}

UINT RegisterWindowMessage(std::u16string_view name) {
    std::string utf8;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return 0;
        }
        append_utf8(utf8, cp);
    }
    return RegisterWindowMessage(std::string_view(utf8));
}

}  // namespace platform
