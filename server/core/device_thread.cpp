/*
 * Carries one port from its open request to its close on a thread of its own. The thread takes the
 * port's channel, settles the interface kind, builds the device and reports the outcome through
 * the shared device_thread_start, on which the server thread waits. From then on it answers
 * commands from the channel until one of them ends the loop. The lock in device_thread_start
 * decides between a report and a time-out, so both sides agree on whether the start counts. On
 * leaving, an opened channel is closed first, and then the thread takes its own entry off the list
 * of open ports.
 */
#include "server/core/device_thread.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/port_id.h"
#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"
#include "server/core/server_state.h"
#include "server/core/template_device.h"

namespace server {

using protocol::ipc_command;
using protocol::ipc_message;

namespace {

// Sets started and reads abandoned under one lock. Either the waiter finds the report, or it gave
// up earlier and the thread learns that here; nothing can fall between the two.
void report_start(device_thread_start& start, int32_t type, int32_t result, bool& abandoned)
{
    std::lock_guard lock(start.lock);
    start.interface_type = type;
    start.result = result;
    start.started = true;
    abandoned = start.abandoned;
    start.changed.notify_all();
}

// The kind a port implies when the client asked to detect it; 0 for ports of no kind.
int32_t derive_interface_type(uint32_t port)
{
    if (protocol::is_com_port_id(port)) {
        // With no detector set the kind stays 0, which the caller reports as an invalid port.
        auto detect = get_com_port_detector();
        const int32_t type = detect ? detect(port) : 0;
        logging::info("detected serial port device: (Port: {}, DevType: {}, DeviceID: {})", port, type, port);
        return type;
    }
    return static_cast<int32_t>(protocol::interface_type_of_port(port));
}

// Looks for the entry by thread id and not by port, so a thread without an entry, such as an
// abandoned one, cannot remove that of another thread on the same port. Only the removal that
// empties the list posts the idle timer.
void remove_own_entry()
{
    bool now_empty = false;
    {
        std::lock_guard lock(state().open_port_lock);
        auto& ports = state().open_ports;
        auto it = std::find_if(ports.begin(), ports.end(),
                               [](const open_port_entry& e) { return e.device_thread == std::this_thread::get_id(); });
        if (it != ports.end()) {
            ports.erase(it);
            now_empty = ports.empty();
        }
    }
    // Called after the block above, so that open_port_lock is no longer held.
    if (now_empty) post_idle_timer(0, 0);
}

void command_loop(ipc::ipc_channel& channel, TemplateDevice& device, uint32_t port)
{
    ipc_message block;
    bool running = true;
    while (running) {
        // The device gets its tick only when a receive brings no command, so ticks run between
        // commands and on this same thread.
        if (!channel.receive(block, ipc::owner_slice_ms)) {
            device.on_thread_tick();
            continue;
        }
        switch (static_cast<ipc_command>(block.command())) {
        case ipc_command::open_port: {
            logging::info("open port request");
            auto request = block.get<protocol::open_request>();
            int32_t result;
            // A client that is already registered is not opened a second time; its own handle is
            // the answer, as after a successful open.
            if (device.is_client(request.client_handle)) {
                result = request.client_handle;
            } else {
                // Port and type go in by pointer, so the reply below carries the port as OpenPort
                // left it. Only a result above 0 makes the caller a client of the device.
                result = device.OpenPort(request.client_handle, &request.port, &request.type);
                if (result > 0) {
                    device.register_client(request.client_handle, request.client_window);
                    state().port_opened_once = true;
                }
            }
            block.put<int32_t>(8, int32_t(request.port));
            block.put<int32_t>(12, device.interface_type());
            block.put<int32_t>(24, result);
            channel.transact(block, 1000);
            break;
        }
        case ipc_command::close_port: {
            logging::info("close port request");
            // Nobody is left to close for, so the thread ends without a reply.
            if (device.has_no_clients()) {
                running = false;
                break;
            }
            const int32_t handle = block.get<int32_t>(4);
            // -4 stands for an unknown handle and also skips the removal from the client list.
            int32_t result = -4;
            if (device.is_client(handle)) result = device.ClosePort(handle);
            // Off the list before the client learns that it closed, so that
            // no frame of this port reaches its window afterwards.
            if (result != -4) device.unregister_client(handle);
            block.put<int32_t>(8, result);
            channel.transact(block, 1000);
            // Tested after the reply is sent, since the channel closes once the loop ends. Results
            // other than 1 keep the thread serving the port.
            if (result == 1) running = false;
            break;
        }
        case ipc_command::send_data: {
            if (device.has_no_clients()) break;
            const int32_t handle = block.get<int32_t>(4);
            if (!device.is_client(handle)) {
                block.put<int32_t>(19, -4);
                channel.transact(block, 1000);
                break;
            }
            // begin_send and end_send enclose the send and the wait for its answer. The handlers
            // below let no exception out, so end_send is reached in that case too; an exception
            // leaving a detached thread would end the whole process.
            device.begin_send();
            try {
                device.SendBusData(block);
                // An answer within 1800 ms goes back as the device's own reply block; otherwise
                // the client gets its request back with -4 at byte 19.
                if (device.wait_answer(device_answer_timeout_ms)) {
                    ipc_message reply = device.reply_block();
                    channel.transact(reply, 1000);
                } else {
                    block.put<int32_t>(19, -4);
                    channel.transact(block, 1000);
                }
            } catch (const std::exception& e) {
                logging::error("Device Thread runtime exception \"send data\" {}.", e.what());
            } catch (...) {
                logging::error("Device Thread error - send \"send data\" Exception when sending data.");
            }
            device.end_send();
            break;
        }
        case ipc_command::end_thread:
            logging::info("end device thread request...");
            // The reply goes out whether or not the clients could be closed, but only a result of
            // 1 ends the thread.
            if (device.close_all_clients() == 1) running = false;
            channel.transact(block, 1000);
            break;
        case ipc_command::send_generic_data: {
            if (device.has_no_clients()) break;
            const int32_t handle = block.get<int32_t>(4);
            // An unknown handle is answered with 0 here, not with the -4 of close and send.
            int32_t result = 0;
            if (device.is_client(handle)) {
                const int32_t length = block.get<int32_t>(8);
                result = device.SendGenericData(block.data() + 12, length);
            }
            block.put<int32_t>(8, result);
            channel.transact(block, 1000);
            break;
        }
        case ipc_command::get_device_features:
        case ipc_command::set_device_features: {
            if (device.has_no_clients()) break;
            // These two commands carry the handle at byte 8 and the size at byte 4, the reverse of
            // a handle at 4 in the commands above. The result overwrites the size.
            const int32_t handle = block.get<int32_t>(8);
            int32_t result = 0;
            if (device.is_client(handle)) {
                const int32_t size_value = block.get<int32_t>(4);
                result = block.command() == uint16_t(ipc_command::get_device_features)
                             ? device.GetDeviceFeatures(handle, block, size_value)
                             : device.SetDeviceFeatures(handle, block, size_value);
            }
            block.put<int32_t>(4, result);
            channel.transact(block, 1000);
            break;
        }
        case ipc_command::query_port_connected:
            // A device that does not take part in this query leaves it without a reply.
            if (!device.answers_connection_query()) break;
            block.put<int32_t>(24, device.connection_ok() ? 0 : -1);
            channel.transact(block, 1000);
            break;
        case ipc_command::force_close_port:
            logging::info("forced close port request");
            // The owner mutex is given up before the clients hear of the close, and they are told
            // before close_all_clients runs. Unlike end_thread, this ends the loop whatever
            // close_all_clients returns, and the reply is always 1.
            channel.close_owner_mutex();
            device.notify_frame(protocol::notify_kind::forced_close, protocol::forced_close_descriptor, 0, -1);
            device.close_all_clients();
            block.put<int32_t>(8, 1);
            channel.transact(block, 1000);
            running = false;
            break;
        default:
            break;  // not a device command: no reply
        }
    }
    (void)port;
}

// A port closed a moment ago may still have its previous device thread (or
// the closing client) holding the channel; it lets go within moments, so a
// quick reopen waits for that instead of failing.
int open_device_channel(ipc::ipc_channel& channel, uint32_t port)
{
    const auto name = ipc::channel_base_name(protocol::device_channel_prefix, port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (;;) {
        const int rc = channel.open(true, protocol::ipc_block_size, name);
        // Only an existing owner is worth waiting for; other results return at once. With 5 ms
        // between tries this makes at most about 200 in the second, and then the last result is
        // returned.
        if (rc != ipc::open_owner_exists || std::chrono::steady_clock::now() >= until) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void device_thread_main(std::shared_ptr<device_thread_start> start)
{
    auto request = start->request.get<protocol::open_request>();
    const uint32_t port = request.port;
    // Only the path that goes on to the command loop looks at this; the others end in any case.
    bool abandoned = false;
    logging::info("Device Thread started (Port: {})", port);

    // Called on each way out, and after channel.close() where the channel was opened, so the entry
    // goes only once the channel is released.
    auto finish = [&] {
        remove_own_entry();
        logging::info("Device Thread exit! (DeviceID: {}, Port: {})", port, port);
    };

    ipc::ipc_channel channel;
    if (open_device_channel(channel, port) != ipc::open_ok) {
        logging::error("Device Thread error - unable to create mailslot! (DeviceID: {}, Port: {})", port, port);
        report_start(*start, request.type, -1, abandoned);
        finish();
        return;
    }

    int32_t type = request.type;
    int32_t result = -1;
    // Types 0 and 1 both have the kind derived from the port. With 0 the thread ends after
    // reporting it; with 1 it goes on to build the device. Other types are taken as requested.
    if (type == 0 || type == 1) {
        type = derive_interface_type(port);
        if (type == 0) {
            logging::error("Device Thread error - invalid PortNr: {}! (DeviceID: {})", port, port);
            report_start(*start, request.type, -1, abandoned);
            channel.close();
            finish();
            return;
        }
        result = type;
    }
    if (request.type == 0) {
        // Resolve only: no object, the server reads the kind and result.
        report_start(*start, type, result, abandoned);
        channel.close();
        finish();
        return;
    }

    // The derived kind has to replace a requested 1, because create_interface_device returns null
    // for types from -2 to 1.
    request.type = type;
    const char* thread_name = nullptr;
    std::shared_ptr<TemplateDevice> device = create_interface_device(request, &thread_name);
    if (!device) {
        report_start(*start, type, -1, abandoned);
        channel.close();
        finish();
        return;
    }
    if (thread_name) logging::set_thread_name(thread_name);
    // Reported only when the device exists, so the server does not take a start for good that
    // still could fail here.
    report_start(*start, type, 1, abandoned);
    if (abandoned) {
        // The server answered -1 already and keeps no entry for this port.
        logging::warning("Device Thread started too late (Port: {})", port);
        channel.close();
        finish();
        return;
    }
    logging::info("starting device message loop");
    command_loop(channel, *device, port);
    channel.close();
    finish();
}

}  // namespace

bool start_device_thread(std::shared_ptr<device_thread_start> start)
{
    try {
        // The thread holds its own shared_ptr, so the hand-over object stays alive even if the
        // server stops waiting and drops its copy.
        std::thread thread(device_thread_main, start);
        // Written while the new thread may already be running; that thread asks std::this_thread
        // for its id instead of reading this field.
        start->thread_id = thread.get_id();
        thread.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool wait_device_thread_started(device_thread_start& start, uint32_t timeout_ms)
{
    std::unique_lock lock(start.lock);
    // The condition also covers a report made before the wait began and wake-ups without a report.
    if (start.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return start.started; }))
        return true;
    // wait_for returns with the lock held, so no report can slip in before this is set.
    start.abandoned = true;
    return false;
}

}  // namespace server
