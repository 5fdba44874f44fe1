/*
 * Keeps the state that the whole process shares: a counter of client handles that other processes
 * draw from too, and a list of open connections. Opening a port takes a handle from the counter,
 * sends the request through server_request and adds a connection, which later calls look up by
 * that handle. Each server request opens its own channel and starts the server program when that
 * channel cannot be opened. At unload, shutdown() asks for each listed port to be closed, empties
 * the list and then ends the callback windows.
 */
#include "access_library/core/library_core.h"

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "access_library/core/callback_window.h"
#include "common/protocol/window_messages.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/messages/window_messages.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"

namespace ostrevan {

using namespace std::chrono;
using protocol::ipc_command;
using protocol::ipc_message;

namespace {

// One below the largest int32_t. The counter stops here, so value + 1 cannot overflow.
constexpr int32_t handle_ceiling = 2147483646;
constexpr int server_start_attempts = 8;
constexpr uint32_t unload_close_timeout_ms = 5000;
constexpr const char* server_program = "Braxmoor";

struct library_state {
    std::mutex init_lock;
    bool initialised = false;
    bool shut_down = false;
    // One int32_t in named shared memory, so that processes using the same mapping do not hand out
    // the same handle.
    platform::shared_memory counter;
    // Created with a count and a maximum of 1, so it acts as a lock on the counter between
    // processes; init_lock reaches only the threads of this one.
    platform::named_semaphore counter_guard;

    std::mutex connection_list_mutex;
    std::list<std::shared_ptr<DeviceCommChannelStruct>> connections;  // newest first
};

// Never destroyed: shutdown() does the work, and static destructors stay
// free of waits.
library_state& lib()
{
    // A static local is initialised once, even when several threads get here together.
    static library_state* s = new library_state;
    return *s;
}

// The caller must hold init_lock. If a step fails, initialised stays false and the next call tries
// again from the start.
bool initialise_locked(library_state& s)
{
    if (s.initialised) return true;
    platform::RegisterWindowMessage(protocol::dali_data_message_name);
    if (!s.counter.create(protocol::handle_counter_mapping, sizeof(int32_t))) return false;
    if (!s.counter_guard.create(protocol::handle_counter_semaphore, 1, 1)) return false;
    s.initialised = true;
    return true;
}

std::string server_channel_name() { return ipc::channel_base_name(protocol::server_channel_prefix, 0); }

// Only its address is used: module_folder gets it in start_bus_server to find the folder of the
// module that holds this code.
void anchor() {}

}  // namespace

bool initialise()
{
    auto& s = lib();
    std::lock_guard lock(s.init_lock);
    return initialise_locked(s);
}

void shutdown()
{
    auto& s = lib();
    {
        std::lock_guard lock(s.init_lock);
        // The flag is tested and set under init_lock, so when two threads call together only one
        // goes on to close the ports.
        if (s.shut_down || !s.initialised) return;
        s.shut_down = true;
    }
    {
        std::lock_guard lock(s.connection_list_mutex);
        for (auto& c : s.connections) {
            // The time-out applies to each connection in turn, and the result is ignored because
            // the list is cleared anyway. The list mutex stays held throughout, so find_connection
            // in another thread waits until the loop ends.
            ipc_message m;
            m.set_header(12, ipc_command::close_port);
            m.put<int32_t>(4, c->client_handle);
            m.put<int32_t>(8, -1);
            c->channel.transact(m, unload_close_timeout_ms);
        }
        s.connections.clear();
    }
    // The list mutex has been released by now, so it is not held while the windows end.
    end_all_callback_windows(1000);
}

// Raises the shared counter by one and returns the new value, or -1 on failure. With 7 stored, 8
// is written back and returned. With 2147483645 stored, the ceiling is written and -1 returned;
// from then on the counter stays there and each call gives -1.
int32_t allocate_client_handle()
{
    if (!initialise()) return -1;
    auto& s = lib();
    const auto w = s.counter_guard.wait();
    if (w != platform::wait_result::signaled) return -1;
    auto* counter = static_cast<std::atomic<int32_t>*>(s.counter.data());
    int32_t value = counter->load();
    if (value < handle_ceiling) counter->store(value + 1);
    const int32_t candidate = counter->load();
    s.counter_guard.release(1);
    return candidate == handle_ceiling ? -1 : candidate;
}

// Refuses null and a handle that is already listed, so that a handle names at most one connection.
bool add_connection(std::shared_ptr<DeviceCommChannelStruct> connection)
{
    if (!connection) return false;
    auto& s = lib();
    std::lock_guard lock(s.connection_list_mutex);
    for (const auto& c : s.connections)
        if (c->client_handle == connection->client_handle) return false;
    s.connections.push_front(std::move(connection));
    return true;
}

// Drops only the list's reference; a caller that still holds the shared_ptr from find_connection
// keeps the object alive.
void remove_connections(int32_t client_handle)
{
    auto& s = lib();
    std::lock_guard lock(s.connection_list_mutex);
    s.connections.remove_if([&](const auto& c) { return c->client_handle == client_handle; });
}

// Returns shared ownership, so the caller can use the channel without the list mutex even if
// another thread removes the connection meanwhile. An unknown handle gives null.
std::shared_ptr<DeviceCommChannelStruct> find_connection(int32_t client_handle)
{
    auto& s = lib();
    std::lock_guard lock(s.connection_list_mutex);
    for (const auto& c : s.connections)
        if (c->client_handle == client_handle) return c;
    return nullptr;
}

// True means that a process was started, not that its channel exists yet; server_request waits for
// that. The registry folder is tried before the library's own, and the first successful start ends
// the search.
bool start_bus_server()
{
    // The server lives beside the library unless the registry names its
    // folder; the program is started by its full path, never searched for.
    std::vector<std::filesystem::path> candidates;
    if (platform::HKEY key = open_registry_key(braxmoor_key, platform::KEY_READ)) {
        const std::wstring folder = read_registry_string(key, L"OstrevanDLLPath", L"");
        platform::RegCloseKey(key);
        if (!folder.empty()) candidates.push_back(std::filesystem::path(folder) / server_program);
    }
    candidates.push_back(platform::module_folder(reinterpret_cast<const void*>(&anchor)) / server_program);
    for (const auto& program : candidates) {
        std::error_code ec;
        // A relative folder from the registry is skipped. The error_code overload makes a path
        // that cannot be examined count as no file instead of throwing.
        if (!program.is_absolute() || !std::filesystem::is_regular_file(program, ec)) continue;
        platform::spawn_options options;
        options.detach = true;
        options.null_stdio = true;
        if (platform::spawn_process(program, {}, options)) return true;
    }
    return false;
}

server_request_result server_request(ipc_message& block, uint32_t timeout_ms)
{
    ipc::ipc_channel channel;
    if (channel.open(false, protocol::ipc_block_size, server_channel_name()) != ipc::open_ok) {
        if (!start_bus_server()) return server_request_result::no_server;
        bool attached = false;
        // Eight tries with a pause of one second before each give a new server about 8 s to create
        // its channel. This wait comes on top of timeout_ms, which covers only the transaction.
        for (int attempt = 0; attempt < server_start_attempts && !attached; ++attempt) {
            std::this_thread::sleep_for(milliseconds(1000));
            attached = channel.open(false, protocol::ipc_block_size, server_channel_name()) == ipc::open_ok;
        }
        if (!attached) return server_request_result::no_server;
    }
    // Any failed transaction counts as timed_out, so a caller must allow for a server that
    // received the request and still carries it out.
    return channel.transact(block, timeout_ms) == ipc::transact_ok ? server_request_result::ok
                                                                   : server_request_result::timed_out;
}

bool send_server_request(ipc_message& block, uint32_t timeout_ms)
{
    return server_request(block, timeout_ms) == server_request_result::ok;
}

// Returns null on failure. The read and write functions below accept a null key, so the result can
// be passed on untested; a key that is not null must be closed by the caller.
platform::HKEY open_registry_key(const std::wstring& sub_key, uint32_t access)
{
    platform::HKEY key = nullptr;
    platform::LSTATUS rc;
    if (access & platform::KEY_WRITE)
        rc = platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, sub_key.c_str(), 0, nullptr,
                                       platform::REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    else
        rc = platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, sub_key.c_str(), 0, access, &key);
    return rc == platform::ERROR_SUCCESS ? key : nullptr;
}

// Gives the default for a null key, a failed query or a value that is not a string type. The
// buffer holds 250 characters.
std::wstring read_registry_string(platform::HKEY key, const std::wstring& name, const std::wstring& default_text)
{
    if (!key) return default_text;
    wchar_t buffer[250] = {};
    platform::DWORD type = 0;
    platform::DWORD bytes = platform::reg_wide_bytes(250);
    if (platform::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<platform::BYTE*>(buffer), &bytes) !=
            platform::ERROR_SUCCESS ||
        (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ))
        return default_text;
    // The byte count is taken as two bytes per character: 20 bytes give 10 characters. The text is
    // then cut at the first null, since a value may be stored with or without a terminator.
    const size_t chars = std::min<size_t>(bytes / 2, 250);
    std::wstring text(buffer, chars);
    if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

uint32_t read_registry_dword(platform::HKEY key, const std::wstring& name, uint32_t default_number)
{
    platform::DWORD value = 0;
    if (key && platform::reg_get_dword(key, name.c_str(), value) == platform::ERROR_SUCCESS) return value;
    return default_number;
}

bool write_registry_string(platform::HKEY key, const std::wstring& name, const std::wstring& text)
{
    // Stored without a terminator, as the other programs expect.
    return key && platform::RegSetValueExW(key, name.c_str(), 0, platform::REG_SZ,
                                           reinterpret_cast<const platform::BYTE*>(text.data()),
                                           platform::reg_wide_bytes(text.size())) == platform::ERROR_SUCCESS;
}

bool write_registry_dword(platform::HKEY key, const std::wstring& name, uint32_t number)
{
    return key && platform::reg_set_dword(key, name.c_str(), number) == platform::ERROR_SUCCESS;
}

}  // namespace ostrevan
