/*
 * Sends DALI frames to a gateway as JSON text over a websocket and matches the gateway's replies
 * to the frame that waits for them. SendBusData builds the frames and blocks in
 * send_frame_and_wait, while the connection thread runs the socket and its handlers; there on_text
 * completes the waiting command under pending_lock_ or passes bus frames to the clients. The
 * atomic status_ carries the connection state between the threads, and once it is terminating the
 * handlers cannot change it. An info message leads to the product check and perhaps a challenge,
 * and a refusal schedules the closing of the port.
 */
#include "server/transports/websocket/ws_kirt_device.h"

#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "server/transports/serial/answer_expectation.h"
#include "server/transports/serial/build_settings.h"
#include "server/transports/serial/forced_close.h"

namespace server {

namespace {

// Indexed by the numeric value of ws_status, so the order must follow the enum: opened is 3 and
// finds "websocket opened".
constexpr const char* status_texts[] = {
    "websocket not init",       "websocket init",       "websocket opening",
    "websocket opened",         "websocket connecting", "websocket closed",
    "websocket recconecting",   "websocket terminating", "websocket error creating connection",
    "websocket error connecting",
};

// The steady clock keeps the timeouts right when the wall clock is set. opened_ms_ uses 0 for "not
// opened yet".
int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void fill_random(uint8_t (&bytes)[32])
{
    // getrandom may deliver fewer bytes than asked for, or -1 when a signal interrupts it, so the
    // loop goes on at the first unfilled byte until all 32 are there.
    size_t at = 0;
    while (at < sizeof bytes) {
        const ssize_t n = getrandom(bytes + at, sizeof bytes - at, 0);
        if (n > 0) at += size_t(n);
    }
}

void forward_endpoint_log(int level, const std::string& line)
{
    logging::write(level, line);
}

}  // namespace

const char* ws_status_text(ws_status status)
{
    // A negative status becomes a huge index here and so gets the fallback text too.
    const auto index = size_t(status);
    return index < std::size(status_texts) ? status_texts[index] : "websocket unknown state";
}

std::chrono::milliseconds default_ws_reconnect_pause(int attempt)
{
    // Attempt 2 waits 2 s, attempt 4 waits 8 s and attempt 6 waits 1 << 5 = 32 s. Handling both
    // ends first keeps the shift between 1 and 5, so a large attempt count cannot overflow it.
    if (attempt <= 1) return std::chrono::seconds(1);
    if (attempt >= 7) return std::chrono::seconds(60);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1LL << (attempt - 1)), std::chrono::seconds(60));
}

// Gives an empty list when the key or the value cannot be read. Malformed items are skipped one by
// one, so a bad pair does not cost the others.
std::vector<gateway_gtin_entry> load_accepted_gateway_gtins()
{
    std::vector<gateway_gtin_entry> out;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\Build", 0,
                                platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
        return out;
    std::wstring value;
    const bool ok = platform::reg_get_string(key, L"GatewayAcceptedGtins", value) == platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    if (!ok) return out;
    const std::string text = wstring_to_utf8(value);
    size_t at = 0;
    while (at < text.size()) {
        // After the last separator find_first_of gives npos, which min turns into the end of the
        // text. Two separators in a row make an empty item, which is skipped.
        const size_t end = std::min(text.find_first_of(", \t", at), text.size());
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const size_t colon = item.find(':');
        if (item.empty() || colon == std::string::npos) continue;
        char* rest = nullptr;
        // Base 0 takes decimal and 0x numbers, and reads a leading 0 as octal. "123:0x010E00"
        // gives gtin 123 and firmware 0x010E00, while "12x:1" stops before the colon and is
        // dropped.
        const uint64_t gtin = std::strtoull(item.c_str(), &rest, 0);
        if (rest != item.c_str() + colon) continue;
        const char* fw_text = item.c_str() + colon + 1;
        const unsigned long fw = std::strtoul(fw_text, &rest, 0);
        if (*rest != '\0' || rest == fw_text) continue;
        out.push_back({gtin, uint32_t(fw)});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.gtin < b.gtin; });
    return out;
}

ws_kirt_device::ws_kirt_device(bool tls, ws_tls_settings tls_settings, ws_device_options options,
                               const char* thread_name, const char* log_name)
    : options_(std::move(options)), thread_name_(thread_name), log_name_(log_name)
{
    // A caller may pass an empty function, and calling that in the reconnect loop would throw.
    if (!options_.reconnect_pause) options_.reconnect_pause = default_ws_reconnect_pause;
    // The default cancels the former close before it schedules the next and keeps the handle, so
    // that ClosePort or the destructor can still call it off.
    if (!options_.forced_close)
        options_.forced_close = [this](uint32_t port) {
            std::lock_guard lock(forced_close_lock_);
            cancel_forced_close(pending_forced_close_);
            pending_forced_close_ = schedule_forced_close(port, options_.forced_close_delay);
        };
    // The handlers run inside client_->run() on the connection thread and use this object, so it
    // must outlive that thread.
    ws_handlers handlers;
    handlers.opened = [this] {
        opened_in_run_ = true;
        // The exchange succeeds only while the value is 0, so a reconnect does not restart the
        // wait for the gateway's identity.
        int64_t never = 0;
        opened_ms_.compare_exchange_strong(never, now_ms());
        store_status_unless_terminating(ws_status::opened);
    };
    handlers.failed = [this] {
        store_status_unless_terminating(ws_status::error_connecting);
        abandon_command();
    };
    handlers.closed = [this] {
        store_status_unless_terminating(ws_status::closed);
        abandon_command();
    };
    handlers.text_message = [this](const std::string& text) { on_text(text); };
    client_ = tls ? make_tls_ws_client(std::move(handlers), forward_endpoint_log, std::move(tls_settings))
                  : make_plain_ws_client(std::move(handlers), forward_endpoint_log);
    store_status(ws_status::init);
    logging::info("ws_kirt_device: instance {} created, openedCount={}", static_cast<const void*>(this), open_count_);
}

ws_kirt_device::~ws_kirt_device()
{
    // The connection thread ends first, because a handler on it may still call reject and schedule
    // a close that the cancel below has to catch.
    shutdown();
    std::lock_guard lock(forced_close_lock_);
    cancel_forced_close(pending_forced_close_);
}

void ws_kirt_device::shutdown()
{
    {
        // connection_main holds this lock from its last status check through restart(). Without
        // it, the restart could undo a stop that came just before, and the join would keep
        // waiting. The lock is released before the join because the thread takes it too.
        std::lock_guard lock(run_lock_);
        status_.store(int32_t(ws_status::terminating));
        connection_thread_.request_stop();
        client_->stop();
    }
    if (connection_thread_.joinable()) connection_thread_.join();
    client_->drop_connection();
}

void ws_kirt_device::store_status(ws_status status, bool notify)
{
    status_.store(int32_t(status));
    if (notify) status_.notify_all();
}

void ws_kirt_device::store_status_unless_terminating(ws_status status)
{
    // A handler that runs while the port closes must not undo the close.
    int32_t current = status_.load();
    // A failed exchange reloads current, so a terminating stored in the meantime ends the loop.
    while (current != int32_t(ws_status::terminating))
        if (status_.compare_exchange_weak(current, int32_t(status))) {
            status_.notify_all();
            return;
        }
}

void ws_kirt_device::wait_while(ws_status status)
{
    status_.wait(int32_t(status));
}

// Hands out a copy, as the connection thread may update info_ at any moment.
gateway_info ws_kirt_device::identity() const
{
    std::lock_guard lock(identity_lock_);
    return info_;
}

ws_status ws_kirt_device::start_connection()
{
    if (connection_thread_.joinable()) {
        connection_thread_.request_stop();
        connection_thread_.join();
    }
    // The plain store also replaces a terminating left by an earlier shutdown, which would
    // otherwise block the guarded stores made by the new thread.
    store_status(ws_status::init);
    client_->restart();
    connection_thread_ = std::jthread([this](std::stop_token stop) { connection_main(stop); });
    // The thread goes from init to connecting and then to an outcome. Each wait returns at once if
    // the status has already moved on, so a fast thread is not missed.
    wait_while(ws_status::init);
    wait_while(ws_status::connecting);
    return status();
}

// The predicate is never true, so only the elapsed time or a stop request ends the wait. False
// tells the caller to leave its loop.
bool ws_kirt_device::pause(std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(pause_lock_);
    pause_signal_.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

void ws_kirt_device::connection_main(std::stop_token stop)
{
    logging::set_thread_name(thread_name_);
    logging::info("{}: background i/o thread started", log_name_);
    store_status_unless_terminating(ws_status::connecting);
    int pass = 0;
    int failed_attempts = 0;
    try {
        while (true) {
            std::string uri, error;
            std::vector<std::pair<std::string, std::string>> headers;
            // A failure here ends the thread, even during a reconnect. The status is no longer
            // connecting by then, so start_connection is released without the code after the loop.
            if (!connection_target(uri, headers, error) || !client_->create_connection(uri, headers, error)) {
                client_->drop_connection();
                logging::error("{}: could not create websocket connection, reason: {}", log_name_, error);
                store_status_unless_terminating(ws_status::error_creating_connection);
                return;
            }
            // Cleared before each run, so that afterwards the flag tells whether this very attempt
            // reached the open state.
            opened_in_run_ = false;
            client_->run();
            const ws_status after = status();
            if (after == ws_status::terminating) break;
            // Only a failed first attempt ends the thread, and start_connection returns that
            // status. Later pass is at least 1, and failures lead to another try.
            if (after == ws_status::error_connecting && pass == 0) {
                // Nothing to attach a later open to.
                client_->drop_connection();
                break;
            }
            pass = after == ws_status::closed ? 1 : pass + 1;
            // A loss after an open starts the pauses afresh; failed attempts
            // back off so that a gateway or the cloud is not hammered.
            failed_attempts = opened_in_run_ ? 1 : failed_attempts + 1;
            store_status_unless_terminating(ws_status::reconnecting);
            if (!pause(stop, options_.reconnect_pause(failed_attempts))) break;
            std::lock_guard lock(run_lock_);
            if (status() == ws_status::terminating || stop.stop_requested()) break;
            client_->restart();
        }
    } catch (const std::exception& e) {
        logging::error("{}: asio thread error {}", log_name_, e.what());
    } catch (...) {
        logging::error("{}: asio unknown exception", log_name_);
    }
    // OpenPort waits for the first attempt's outcome.
    int32_t expected = int32_t(ws_status::connecting);
    // Changes only a status still at connecting, as after an exception in the first attempt; an
    // outcome already stored stays.
    if (status_.compare_exchange_strong(expected, int32_t(ws_status::error_connecting))) status_.notify_all();
    logging::info("{}: asio thread exiting", log_name_);
}

// Returns 1 when the last client has left and the connection is ended, 0 while others still use
// the port.
int32_t ws_kirt_device::ClosePort(int32_t)
{
    --open_count_;
    logging::info("ws_kirt_device::ClosePort:instance {} closed, openedCount={}", static_cast<const void*>(this),
                  open_count_);
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, 0, 0, 0);
        return 0;
    }
    {
        // The session ends before the device thread lets go of the port's
        // channel: a close scheduled for it must not reach the next one.
        std::lock_guard lock(forced_close_lock_);
        cancel_forced_close(pending_forced_close_);
        pending_forced_close_.reset();
    }
    notify_server(device_event::last_client_closed, 0, 0, 0);
    shutdown();
    return 1;
}

void ws_kirt_device::on_thread_tick()
{
    if (challenge_outstanding_ && now_ms() - challenge_sent_ms_ > options_.auth_answer_timeout.count()) {
        challenge_outstanding_ = false;
        reject("no answer to the authentication");
    }
    // A gateway that never tells its product would skip every check.
    const int64_t opened = opened_ms_.load();
    if (opened != 0 && info_flags_ == 0 && now_ms() - opened > options_.info_timeout.count()) reject("no identity");
    // The counter passes 10 on the eleventh tick, so one tick in eleven may send a ping.
    if (++tick_counter_ > 10) {
        tick_counter_ = 0;
        if (status() == ws_status::opened && client_->has_connection()) client_->ping();
    }
}

// Turns one client request into one or more frames and sends them in order. An unknown frame type
// or a refused gateway sends nothing and gives -4.
int32_t ws_kirt_device::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    const auto r = request.get<protocol::send_request>();
    const int priority = (r.flags & 0xFF) != 0 ? (r.flags & 0xFF) : 4;
    const int line = r.extra != 0 ? std::countr_zero(r.extra) : 0;

    std::vector<Json::Value> frames;
    // Only the first frame of a request carries the priority; the ones after it get 0.
    auto add = [&](int bits, uint32_t data, bool wait, bool twice) {
        frames.push_back(make_dali_frame_message(line, bits, data, wait, twice, frames.empty() ? priority : 0));
    };
    switch (r.frame_type) {
    case 1: add(8, r.data & 0xFF, false, false); break;
    case 2: {
        // The extra frames go ahead of the data frame: a dtr of 5 sends 0xA305 first. The
        // device_type frame must stay directly before the data, because in DALI it applies to the
        // next command only.
        const uint32_t data = r.data & 0xFFFF;
        if (r.flags & 0x200) add(16, 0xA300 | r.dtr, false, false);
        if (r.flags & 0x800) add(16, (data & 0xFF00) | 0x21, false, true);
        if (r.flags & 0x400) add(16, 0xC100 | r.device_type, false, false);
        const std::optional<uint8_t> device_type =
            (r.flags & 0x400) ? std::optional<uint8_t>(r.device_type) : std::nullopt;
        add(16, data, frame_wants_answer_16(data, device_type), (r.flags & 0x100) != 0);
        break;
    }
    case 3:
        if (r.flags & 0x200) add(16, 0xA300 | r.dtr, false, false);
        add(25, r.data & 0xFFFFFF, frame_wants_answer_25(r.data), (r.flags & 0x100) != 0);
        break;
    case 6: add(24, r.data & 0xFFFFFF, frame_wants_answer_24(r.data & 0xFFFFFF), (r.flags & 0x100) != 0); break;
    default: break;
    }

    int32_t result = -4;
    if (frames.empty()) {
        logging::error("ws_kirt_device: invalid send data!");
    } else if (rejected_) {
        logging::warning("ws_kirt_device: gateway not accepted, nothing sent.");
    } else {
        expect_answer(request, 0);
        // Each frame waits for the outcome of the one before it. The returned code is that of the
        // last frame, which carries the client's own data.
        for (const Json::Value& frame : frames) result = send_frame_and_wait(frame);
    }
    complete_send(result);
    return result;
}

// Blocks until on_text or abandon_command completes the command or command_timeout passes. Returns
// -9 when another command is still waiting, and -4 when the frame was not sent or no result came.
int32_t ws_kirt_device::send_frame_and_wait(const Json::Value& frame)
{
    {
        std::lock_guard lock(pending_lock_);
        if (!pending_.request.isNull()) return -9;
        // Registered before the text goes out, because the reply may reach the connection thread
        // before send_text returns.
        start_command(pending_, frame);
        command_complete_ = false;
        pending_flag_ = true;
    }
    int32_t result = -4;
    try {
        const bool sent = client_->send_text(write_compact(frame));
        const auto deadline = std::chrono::steady_clock::now() + options_.command_timeout;
        std::unique_lock lock(pending_lock_);
        if (!sent) {
            // No result can come for a frame that never left.
            logging::warning("ws_kirt_device: connection not open, frame not sent.");
        } else if (!result_signal_.wait_until(lock, deadline, [this] { return command_complete_; })) {
            logging::warning("ws_kirt_device: timeout waiting for command result frame.");
        } else {
            result = command_result_;
        }
    } catch (const std::exception&) {
        result = -4;
    }
    // The lock inside the try block has ended, so it can be taken again. Clearing the request
    // admits the next command, and a late result finds no command waiting.
    std::lock_guard lock(pending_lock_);
    pending_ = pending_command{};
    pending_flag_ = false;
    return result;
}

void ws_kirt_device::abandon_command()
{
    // The connection is gone, so the command's results cannot come any more.
    std::lock_guard lock(pending_lock_);
    // A result that arrived before the connection was lost is kept.
    if (!pending_flag_ || command_complete_) return;
    command_result_ = -4;
    command_complete_ = true;
    result_signal_.notify_all();
}

int32_t ws_kirt_device::sender_handle() const
{
    return reply_block().get<int32_t>(4);
}

void ws_kirt_device::on_text(const std::string& text)
{
    std::string errors;
    const std::optional<Json::Value> message = parse_json(text, errors);
    if (!message) {
        logging::error("ws_kirt_device: json parser error: {}", errors);
        return;
    }
    try {
        const std::string type = message_type(*message);
        const Json::Value& data = type.empty() ? Json::Value::nullSingleton() : (*message)["data"];
        if (type == "daliPelnaro") {
            if (const auto frame = decode_monitor_frame(data))
                notify_frame(512, frame->descriptor, frame->value, sender_handle());
            return;
        }
        if (type == "daliStatus") {
            if (const auto frame = decode_bus_status(data))
                notify_frame(512, frame->descriptor, frame->value, sender_handle());
            return;
        }
        if (type == "info") return on_info(data);
        if (type == "authenticate") return on_authenticate(data);
        std::unique_lock lock(pending_lock_);
        // Replies that do not fit the waiting command are ignored without a log line; the warning
        // below is for messages that come while no command waits.
        if (pending_flag_) {
            if (!collect_message(pending_, *message) || command_complete_) return;
            std::string log_line;
            const std::optional<int32_t> result = evaluate_command(pending_, &log_line);
            lock.unlock();
            if (!log_line.empty()) logging::error("{}", log_line);
            lock.lock();
            // The lock was released for logging, so the sender may have timed out meanwhile; both
            // flags are checked again before the result is stored.
            if (result && pending_flag_ && !command_complete_) {
                command_result_ = *result;
                command_complete_ = true;
                result_signal_.notify_all();
            }
            return;
        }
        lock.unlock();
        logging::warning("ws_kirt_device: packet not handled.");
    } catch (const std::exception& e) {
        logging::warning("ws_kirt_device: message dropped: {}", e.what());
    }
}

void ws_kirt_device::reject(const char* reason)
{
    // The exchange lets only the first reason through, so the close is scheduled once even if the
    // tick and a handler both refuse the gateway.
    if (rejected_.exchange(true)) return;
    logging::warning("ws_kirt_device: gateway not accepted ({}), the port closes.", reason);
    options_.forced_close(uint32_t(device_id_));
}

void ws_kirt_device::on_info(const Json::Value& data)
{
    gateway_info info;
    bool serial_given = false;
    {
        std::lock_guard lock(identity_lock_);
        serial_given = read_gateway_info(data, info_);
        // The copy lets the checks and notifications below run without the lock, which on_info
        // takes again only for the random bytes.
        info = info_;
    }
    bool challenge_sent = false;
    if (!find_gateway_gtin(options_.accepted_gtins, info.gtin)) {
        reject("product");
    } else if (firmware_supports_authentication(options_.accepted_gtins, info)) {
        if (serial_given) {
            std::string challenge;
            {
                std::lock_guard lock(identity_lock_);
                if (!info_.auth_random_made) {
                    fill_random(info_.auth_random);
                    info_.auth_random_made = true;
                }
                challenge = make_authenticate_message(info_.auth_random);
            }
            // The time is stored before the flag, so a tick that sees the flag cannot measure this
            // challenge from an older time.
            challenge_sent_ms_ = now_ms();
            challenge_outstanding_ = true;
            challenge_sent = client_->send_text(challenge);
            // Taken back when sending fails, or the tick would refuse the gateway for leaving a
            // challenge unanswered that it never got.
            if (!challenge_sent) challenge_outstanding_ = false;
        } else if (info.serial == no_number64) {
            // Its firmware can prove who it is, but without a serial it cannot.
            reject("no serial");
        }
    }
    if (!info.version.empty()) notify_server(device_event::version_text, 0, intptr_t(info.version.c_str()), 0);
    if (info.serial != no_number64) {
        // The low half comes first: serial 0x0000000100000002 becomes {2, 1}. The array and the
        // version text are local and end with this call.
        const uint32_t words[2] = {uint32_t(info.serial), uint32_t(info.serial >> 32)};
        notify_server(device_event::serial_number, 0, intptr_t(words), 0);
    }
    // 1 means the answer to the challenge is still due, and on_authenticate then adds 2; without a
    // challenge both bits are set at once.
    info_flags_ = challenge_sent ? 1 : 3;
    client_->send_text(std::string(filtering_request));
}

void ws_kirt_device::on_authenticate(const Json::Value& data)
{
    const auto digest = read_digest(data);
    bool match = false;
    {
        std::lock_guard lock(identity_lock_);
        // A digest that comes before any random bytes were made has nothing to be compared with
        // and does not match.
        if (digest && info_.auth_random_made) {
            std::optional<auth_digest_bytes> expected;
            const std::span<const uint8_t, 32> random(info_.auth_random);
            if (options_.auth_constant) {
                expected = auth_digest(random, info_.serial, std::span<const uint8_t, 24>(*options_.auth_constant));
            } else {
                expected = auth_digest(random, info_.serial);
            }
            match = expected && std::equal(expected->begin(), expected->end(), digest->begin(), digest->end());
        }
        if (match) info_.authenticated = true;
    }
    info_flags_ |= 2;
    // The exchange lets one answer settle a challenge; one that comes after the tick gave up no
    // longer leads to a rejection here.
    if (challenge_outstanding_.exchange(false) && !match) reject("authentication");
}

}  // namespace server
