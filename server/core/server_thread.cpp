/*
 * Serves the server channel in one loop: a block is received, decoded into a request, answered in
 * place and sent back. Simple requests are answered at once, while an open goes on to the port's
 * device thread, which is started first when the port is not in the list. That list, guarded by
 * open_port_lock, is the link to the device threads: entries are added here once a thread is up,
 * and the thread takes its own out when it ends. The controller starts the loop through g_run and
 * learns of its end through g_exit.
 */
#include "server/core/server_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/port_id.h"
#include "platform/logging/logger.h"
#include "server/core/device_thread.h"
#include "server/core/present_com_ports.h"
#include "server/core/server_state.h"

namespace server {

using namespace std::chrono;
using protocol::ipc_command;
using protocol::ipc_message;
using protocol::open_request;

namespace {

// The server thread handles one request at a time, so these limits add up while other clients
// wait: an unlisted port can take 5000 to start, 10000 for the forwarded open and 2000 for the
// close, 17000 ms in all.
constexpr uint32_t device_start_timeout_ms = 5000;
constexpr uint32_t forwarded_open_timeout_ms = 10000;
constexpr uint32_t failed_open_close_timeout_ms = 2000;
constexpr uint32_t end_command_timeout_ms = 1000;
constexpr uint32_t stop_timeout_ms = 10000;
// The server thread waits this long for the device threads to end; a device
// thread stuck in its interface must not keep the server from stopping.
constexpr auto device_threads_end_limit = milliseconds(8000);

std::atomic<int> g_run{0};

// Set by the server thread as its last act.
struct exit_signal {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
} g_exit;

usb_interface_list& usb_list()
{
    static usb_interface_list list;
    return list;
}

std::string server_channel_name() { return ipc::channel_base_name(protocol::server_channel_prefix, 0); }
std::string device_channel_name(uint32_t port) { return ipc::channel_base_name(protocol::device_channel_prefix, port); }

// Sends the end command to each listed thread, then polls until the threads have emptied the list.
// A thread whose channel cannot be opened gets no command but is still waited for through its
// entry.
void end_device_threads()
{
    {
        std::lock_guard lock(state().open_port_lock);
        for (const auto& e : state().open_ports) {
            ipc::ipc_channel channel;
            if (channel.open(false, protocol::ipc_block_size, device_channel_name(e.port_id)) != ipc::open_ok) continue;
            ipc_message m;
            m.set_header(28, ipc_command::end_thread);
            channel.transact(m, end_command_timeout_ms);
        }
    }
    const auto limit = steady_clock::now() + device_threads_end_limit;
    for (;;) {
        {
            std::lock_guard lock(state().open_port_lock);
            if (state().open_ports.empty()) return;
            if (steady_clock::now() >= limit) {
                logging::error("{} device threads did not end; stopping without them", state().open_ports.size());
                state().open_ports.clear();
                return;
            }
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

void fill_port_page(uint16_t first_index, ipc_message& block)
{
    const auto ports = build_port_list();
    auto page = block.get<protocol::enum_ports_message>();
    // For a list of 3 ports, index 2 gives count 1 and first_index 2, while index 3 gives count 0
    // and first_index 0.
    size_t first = first_index;
    if (first >= ports.size()) first = 0;
    // At or beyond the end the page is empty, so a client that walks full
    // pages stops even when the list is an exact multiple of a page.
    const size_t count = first_index >= ports.size() ? 0 : std::min(protocol::enum_ports_page_size, ports.size() - first);
    page.count = int32_t(count);
    page.first_index = uint16_t(first);
    for (size_t i = 0; i < count; ++i) page.ports[i] = int32_t(ports[first + i]);
    block.put(page);
}

void server_thread_main()
{
    ipc::ipc_channel channel;
    const int opened = channel.open(true, protocol::ipc_block_size, server_channel_name());
    state().another_server_running = opened == ipc::open_owner_exists;
    if (opened == ipc::open_ok) {
        logging::info("server thread started");
        ipc_message block;
        while (g_run) {
            if (!channel.receive(block, ipc::owner_slice_ms)) continue;
            const server_request request = decode_server_request(block);
            if (request.kind == server_request_kind::open_port) {
                handle_open_request(request, block);
                channel.transact(block, 1000);
            } else if (answer_simple_server_request(request, block)) {
                channel.transact(block, 1000);
            }  // not a server command: no reply
        }
        end_device_threads();
    } else if (opened == ipc::open_owner_exists) {
        logging::warning("another server process owns the server channel");
    } else {
        logging::error("the server channel cannot be created");
    }
    channel.close();
    logging::info("server thread ended");
    // Reached on all three outcomes of the open, so a thread that never served is seen to have
    // ended as well.
    std::lock_guard lock(g_exit.lock);
    g_exit.set = true;
    g_exit.changed.notify_all();
}

// Waits (briefly) until the ending device thread of `port` has removed its entry.
void wait_for_entry_to_go(uint32_t port)
{
    const auto until = steady_clock::now() + milliseconds(2000);
    while (steady_clock::now() < until) {
        {
            std::lock_guard lock(state().open_port_lock);
            if (std::none_of(state().open_ports.begin(), state().open_ports.end(),
                             [&](const open_port_entry& e) { return e.port_id == port; }))
                return;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void send_close(ipc::ipc_channel& channel, int32_t handle)
{
    ipc_message m;
    m.set_header(12, ipc_command::close_port);
    m.put<int32_t>(4, handle);
    m.put<int32_t>(8, -1);
    channel.transact(m, failed_open_close_timeout_ms);
}

}  // namespace

void set_usb_interface_list(usb_interface_list list) { usb_list() = std::move(list); }
const usb_interface_list& usb_interfaces() { return usb_list(); }

std::vector<uint32_t> build_port_list()
{
    std::vector<uint32_t> ports;
    const auto& usb = usb_interfaces();
    // Each callback may be unset, and calling an empty std::function throws.
    if (usb.serial_at)
        for (uint32_t i = 0;; ++i) {
            auto serial = usb.serial_at(i);
            if (!serial) break;
            ports.push_back(protocol::usb_port_id_for_serial(*serial));
        }
    if (usb.virtual_com_ports)
        for (uint32_t com : usb.virtual_com_ports()) ports.push_back(com);
    // Open ports come last and only when not yet listed, so a port in use is shown even if no
    // callback reports it. The lock is taken after the callbacks have run, so a slow one does not
    // hold it.
    std::lock_guard lock(state().open_port_lock);
    for (const auto& e : state().open_ports)
        if (std::find(ports.begin(), ports.end(), e.port_id) == ports.end()) ports.push_back(e.port_id);
    return ports;
}

server_request decode_server_request(const ipc_message& block)
{
    server_request request;
    switch (static_cast<ipc_command>(block.command())) {
    case ipc_command::open_port: {
        request.kind = server_request_kind::open_port;
        request.open = block.get<open_request>();
        const uint32_t asked = request.open.port;
        if (protocol::is_com_port_id(asked)) {
            request.port = asked;
        } else if (protocol::is_usb_port_id(asked)) {
            // An id from usb_serial_first up already holds the serial. A lower one counts from
            // usb_index_first, so usb_index_first + 2 looks up index 2; translating it lets opens
            // by index and by serial meet in one list entry. With no interface there, port stays 0
            // and the open is refused.
            if (asked >= protocol::usb_serial_first) {
                request.port = asked;
            } else if (const auto& usb = usb_interfaces(); usb.interface_serial_at) {
                if (auto serial = usb.interface_serial_at(asked - protocol::usb_index_first)) {
                    request.port = protocol::usb_port_id_for_serial(*serial);
                    request.usb_translated = true;
                }
            }
        } else if (protocol::is_valid_port_id(asked)) {
            request.port = asked;
        }
        break;
    }
    case ipc_command::get_server_version: request.kind = server_request_kind::server_version; break;
    case ipc_command::end_thread: request.kind = server_request_kind::end_thread; break;
    case ipc_command::enum_ports:
        request.kind = server_request_kind::enum_ports;
        request.first_index = block.get<uint16_t>(8);
        break;
    case ipc_command::set_server_property:
        request.kind = server_request_kind::set_server_property;
        request.property = block.get<int32_t>(4);
        break;
    default: break;
    }
    return request;
}

bool answer_simple_server_request(const server_request& request, ipc_message& block)
{
    switch (request.kind) {
    case server_request_kind::server_version:
        block.put<int32_t>(4, protocol::server_version_major);
        block.put<int32_t>(8, protocol::server_version_minor);
        return true;
    // The block goes back as it came; the command only wakes the loop, which ends when g_run is 0.
    case server_request_kind::end_thread: return true;
    case server_request_kind::enum_ports: fill_port_page(request.first_index, block); return true;
    case server_request_kind::set_server_property: post_idle_timer(2, request.property); return true;
    case server_request_kind::open_port:
    case server_request_kind::none: break;
    }
    return false;
}

// A request of type 0 only asks about the port and is not forwarded: a translated USB index is
// answered at once, a listed port from its entry, any other by starting a device thread and
// passing on its type and result, with no entry made. Any other type needs a running device thread
// and is forwarded to it, with one more attempt when a listed thread turns out to be gone.
void handle_open_request(const server_request& decoded, ipc_message& block)
{
    auto request = decoded.open;
    const uint32_t port = decoded.port;
    const bool usb_translated = decoded.usb_translated;

    auto answer = [&](uint32_t p, int32_t type, int32_t result) {
        request.port = p;
        request.type = type;
        request.result = result;
        block.put(request);
    };

    if (request.type == 0 && usb_translated) return answer(port, int32_t(protocol::interface_type::usb_interface), 1);
    if (port == 0) return answer(request.port, request.type, -1);

    // A device thread that is just ending may still be listed; when the
    // forwarded open finds its channel gone, the port is opened afresh.
    for (int attempt = 0;; ++attempt) {
        int32_t type = 0;
        bool found = false;
        {
            // The type is copied and the lock dropped, because the entry may be removed by its
            // thread during the waits below.
            std::lock_guard lock(state().open_port_lock);
            for (const auto& e : state().open_ports)
                if (e.port_id == port) {
                    found = true;
                    type = e.interface_type;
                    break;
                }
        }
        if (found && request.type == 0) return answer(port, type, 1);
        if (!found) {
            // Shared, so that the start data can outlive this call when the wait times out with
            // the device thread still using it.
            auto start = std::make_shared<device_thread_start>();
            request.result = 0;
            request.port = port;
            start->request.put(request);
            if (!start_device_thread(start)) return answer(port, request.type, -1);
            if (!wait_device_thread_started(*start, device_start_timeout_ms)) return answer(port, request.type, -1);
            // A type 0 request gets the start result unchanged; for the others a result below 1
            // becomes -1.
            if (request.type == 0) return answer(port, start->interface_type, start->result);
            if (start->result <= 0) return answer(port, start->interface_type, -1);
            type = start->interface_type;
            // The device thread is serving now; the entry goes in before the
            // forwarded open, so a thread that ends after it finds its entry.
            std::lock_guard lock(state().open_port_lock);
            state().open_ports.push_back({port, type, start->thread_id});
        }

        ipc::ipc_channel channel;
        const int opened = channel.open(false, protocol::ipc_block_size, device_channel_name(port));
        const bool owner_gone = opened != ipc::open_ok || !channel.owner_alive_at_open();
        // With a stale entry, attempt 0 waits for it to go, and attempt 1 then finds none and
        // starts a new thread. A thread started in this call gets no second attempt.
        if (found && owner_gone && attempt == 0) {
            wait_for_entry_to_go(port);
            continue;
        }
        if (opened != ipc::open_ok) return answer(port, type, -1);
        answer(port, type, 1);
        const ipc_message forwarded = block;
        block.set_header(request.header.length, ipc_command::open_port);
        if (channel.transact(block, forwarded_open_timeout_ms) != ipc::transact_ok) {
            if (found && attempt == 0 && !channel.owner_alive()) {
                block = forwarded;
                wait_for_entry_to_go(port);
                continue;
            }
            // 0 marks the open as failed for the client and, being below 1, also triggers the
            // close.
            block.put<int32_t>(24, 0);
        }
        if (block.get<int32_t>(24) < 1) send_close(channel, request.client_handle);
        return;
    }
}

server_thread_controller::~server_thread_controller()
{
    if (g_run) stop();
    // A std::thread that is still joinable ends the program when destroyed or assigned to, so it
    // is joined here and in start().
    if (thread_.joinable()) thread_.join();
}

void server_thread_controller::start()
{
    if (g_run) stop();
    if (thread_.joinable()) thread_.join();
    {
        // Cleared before the new thread exists, or stop() would take the signal of the last run
        // for this one's.
        std::lock_guard lock(g_exit.lock);
        g_exit.set = false;
    }
    state().stopping = false;
    // Must be 1 before the thread starts, or its loop would end at once.
    g_run = 1;
    thread_ = std::thread(server_thread_main);
}

void server_thread_controller::stop()
{
    state().stopping = true;
    g_run = 0;
    {
        ipc::ipc_channel channel;
        if (channel.open(false, protocol::ipc_block_size, server_channel_name()) == ipc::open_ok) {
            // Wakes the loop from its receive, so that it sees g_run at 0 without waiting out the
            // slice.
            ipc_message m;
            m.set_header(28, ipc_command::end_thread);
            channel.transact(m, end_command_timeout_ms);
        }
    }
    bool ended;
    {
        std::unique_lock lock(g_exit.lock);
        // The predicate also catches a thread that signalled before this wait began. The 10000 ms
        // leave 2000 beyond the 8000 given to the device threads, for the end commands and the
        // rest.
        ended = g_exit.changed.wait_for(lock, milliseconds(stop_timeout_ms), [] { return g_exit.set; });
    }
    std::this_thread::sleep_for(milliseconds(100));
    if (thread_.joinable()) {
        // Without the signal a join could block for good, so the thread is left to run on by
        // itself.
        if (ended) thread_.join();
        else thread_.detach();
    }
    state().stopping = false;
}

// Tells whether start() was called with no stop() since, not whether the thread is alive.
bool server_thread_controller::running() const { return g_run != 0; }

bool server_thread_controller::thread_ended() const
{
    std::lock_guard lock(g_exit.lock);
    return g_exit.set;
}

int server_thread_controller::open_port_count() const { return server::open_port_count(); }

bool server_thread_controller::handle_device_change(uint64_t event, int64_t)
{
    constexpr uint64_t device_arrival = 0x8000;
    constexpr uint64_t device_remove_complete = 0x8004;
    if (event != device_arrival && event != device_remove_complete) return true;
    if (const auto& usb = usb_interfaces(); usb.rescan) usb.rescan();
    const std::vector<uint32_t> present = present_com_port_numbers();
    if (present.empty()) return true;
    std::vector<uint32_t> ports;
    {
        // Ports are collected under the lock but asked without it, as each query may take 500 ms
        // and an ending thread needs the lock to remove its entry.
        std::lock_guard lock(state().open_port_lock);
        for (const auto& e : state().open_ports)
            if (protocol::is_com_port_id(e.port_id) &&
                std::find(present.begin(), present.end(), e.port_id) != present.end())
                ports.push_back(e.port_id);
    }
    for (uint32_t port : ports) {
        ipc::ipc_channel channel;
        if (channel.open(false, protocol::ipc_block_size, device_channel_name(port)) != ipc::open_ok) continue;
        ipc_message m;
        protocol::query_port_connected_message q{};
        q.header = {28, uint16_t(ipc_command::query_port_connected)};
        q.port = port;
        q.one = 1;
        q.result = 1;
        m.put(q);
        channel.transact(m, 500);
    }
    return true;
}

}  // namespace server
