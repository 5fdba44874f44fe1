/*
 * Keeps a list of known HID devices, runs one reader thread for each open one, and sends reports
 * through them. Enumeration adds devices to the list; the other calls look them up there by key,
 * so a device must have been enumerated before it can be opened. The reader hands an incoming
 * report either to a write waiting for its answer or to the owner's callback. A device that
 * disappears stays listed and marked as wanted, and a later enumeration that sees it again reopens
 * it with the same owner. Opening and closing hold the device's open lock, while its state and its
 * callback each have a lock of their own.
 */
#include "server/transports/usb/hid_layer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "platform/serial_names/serial_names.h"
#include "server/transports/usb/usb_build_settings.h"
#include "server/transports/usb/usb_reports.h"

namespace server::usb {

namespace {

using namespace std::chrono_literals;

// A read in progress does not notice a close, so this slice bounds how long a join waits for an
// idle reader.
constexpr int read_slice_ms = 100;
constexpr auto error_pause = 100ms;
// Failed reads in a row, without a report or a quiet slice between them,
// after which the device counts as gone.
constexpr int failed_reads_until_gone = 5;

// The lock covers both vectors. Where a device's own lock is needed as well, it is taken second.
// Devices are only appended, so a position keeps its device until the whole list is cleared.
struct device_list {
    std::mutex lock;
    std::vector<std::shared_ptr<HIDDevice>> devices;
    std::vector<std::string> collisions;
};

// Never destroyed: reader threads may still hold devices while the process ends.
device_list& list()
{
    static auto* l = new device_list;
    return *l;
}

// Must be used with g_backend_lock held. Like the device list it is not destroyed, so threads
// still running at process end can reach it.
std::shared_ptr<hid_backend>& backend_slot()
{
    static auto* slot = new std::shared_ptr<hid_backend>;
    return *slot;
}
std::mutex g_backend_lock;

// The callback runs with callback_lock held, so hid_detach on another thread returns only after a
// running callback has finished. The callback runs on the reader thread; a write from there that
// waits for an answer would time out, because that same thread has to read the answer.
void deliver(HIDDevice& dev, int32_t length, const uint8_t* report)
{
    std::lock_guard lock(dev.callback_lock);
    if (dev.callback) dev.callback(dev, length, report);
}

void hid_dispatch_report(HIDDevice& dev, const uint8_t* report, int n)
{
    // Reports of another length are not the interface's; the reader of an
    // unknown report length takes every report.
    if (dev.input_report_length > 0 && n != dev.input_report_length) return;
    // Zero-filled, so a report shorter than ten bytes is logged with trailing 00 rather than stray
    // memory.
    uint8_t head[10]{};
    std::memcpy(head, report, std::min<size_t>(size_t(n), sizeof head));
    logging::info("devID:{} USB packet: {:02X} {:02X} {:02X} {:02X} {:02X} {:02X} {:02X} {:02X} {:02X} {:02X}",
                  dev.key & 0xFFFFFF, head[0], head[1], head[2], head[3], head[4], head[5], head[6], head[7], head[8],
                  head[9]);
    {
        std::lock_guard lock(dev.lock);
        // One report answers one write: once answered is set, a second matching report goes to the
        // owner even if the writer has not woken yet. The expected byte is compared with
        // report[1], the first byte after the report id, hence n > 1.
        const bool answers = !dev.answered && (dev.wait_mode == wait_next_report ||
                                               (dev.wait_mode == wait_matching_report && n > 1 &&
                                                report[1] == dev.expected_byte));
        if (answers) {
            // The waiting write copies its answer from here under the lock,
            // never from the reader's buffer that the next read overwrites.
            std::memcpy(dev.answer, report, size_t(n));
            dev.answer_length = n;
            dev.answered = true;
            dev.changed.notify_all();
            return;
        }
    }
    // Reports that answer nobody, bus frames during a wait above all, still
    // reach the owner.
    deliver(dev, n, report);
}

// Holds its own references to the device and the connection, so both outlive a list that is
// cleared meanwhile. It ends on a stop request or after repeated read failures, and only the
// second case is reported to the owner.
void hid_read_loop(std::shared_ptr<HIDDevice> dev, std::shared_ptr<hid_connection> conn)
{
    logging::set_thread_name("HID reader");
    uint8_t buffer[hid_buffer_size];
    const size_t size = dev->input_report_length > 0
                            ? std::min<size_t>(size_t(dev->input_report_length), hid_buffer_size)
                            : hid_buffer_size;
    int failed = 0;
    bool gone = false;
    for (;;) {
        {
            std::lock_guard lock(dev->lock);
            if (dev->stop) break;
        }
        const int n = conn->read(buffer, size, read_slice_ms);
        if (n > 0) {
            failed = 0;
            hid_dispatch_report(*dev, buffer, n);
            continue;
        }
        if (n == 0) {
            failed = 0;
            continue;
        }
        std::unique_lock lock(dev->lock);
        // Waits on the condition variable instead of sleeping, so that a close cuts the pause
        // short. With five failures in a row the device counts as gone after about 500 ms of
        // pauses plus the time spent in the reads.
        if (dev->changed.wait_for(lock, error_pause, [&] { return dev->stop; })) break;
        if (++failed >= failed_reads_until_gone) {
            gone = true;
            break;
        }
    }
    {
        std::lock_guard lock(dev->lock);
        // Clearing the connection and notifying also releases a hid_write that waits for an
        // answer, so it returns 0 without sitting out its time-out. The wanted flag is left alone,
        // which lets the next enumeration reopen a lost device.
        if (dev->connection == conn) dev->connection.reset();
        dev->reader_running = false;
        dev->changed.notify_all();
    }
    conn.reset();
    if (gone) {
        logging::warning("devID:{} USB device gone", dev->key & 0xFFFFFF);
        // Length 0 with a null report tells the owner that the device is gone. It is sent after
        // the state was cleared and with no device lock held, so the callback already finds the
        // device closed.
        deliver(*dev, 0, nullptr);
    }
}

// A callback may close its own device, which brings the reader thread here; a thread cannot join
// itself, so it is detached and ends when it next sees stop.
void join_reader(HIDDevice& dev)
{
    if (!dev.reader.joinable()) return;
    if (dev.reader.get_id() == std::this_thread::get_id()) dev.reader.detach();
    else dev.reader.join();
}

// With the device's open lock held.
int32_t open_locked(const std::shared_ptr<HIDDevice>& dev, void* context, hid_receive_callback callback)
{
    {
        std::unique_lock lock(dev->lock);
        if (dev->connection && dev->reader_running) {
            // The device lock is released before callback_lock is taken. Reports are delivered
            // under callback_lock, and a callback that writes then takes the device lock, so
            // nesting them the other way round here could deadlock.
            lock.unlock();
            std::lock_guard cb(dev->callback_lock);
            dev->context = context;
            return 1;
        }
    }
    // A reader that ended by itself (device gone) is finished or finishing.
    join_reader(*dev);
    std::string path;
    {
        std::lock_guard lock(dev->lock);
        path = dev->path;
    }
    // On failure the wanted flag keeps its value: a first open that fails is not retried, while a
    // failed reopen is tried again at the next enumeration.
    std::shared_ptr<hid_connection> conn = current_hid_backend()->open(path);
    if (!conn) {
        logging::error("{}", format_last_error());
        return -1;
    }
    {
        // Owner and state are set before the thread starts, so the first report already finds its
        // callback and the reader does not see an old stop flag.
        std::lock_guard cb(dev->callback_lock);
        dev->context = context;
        dev->callback = callback;
    }
    {
        std::lock_guard lock(dev->lock);
        dev->connection = conn;
        dev->wanted = true;
        dev->stop = false;
        dev->reader_running = true;
        dev->answered = false;
        dev->wait_mode = wait_none;
        ++dev->generation;
    }
    dev->reader = std::thread(hid_read_loop, dev, conn);
    return 1;
}

void close_device(const std::shared_ptr<HIDDevice>& dev)
{
    std::lock_guard open(dev->open_lock);
    {
        // The read-closed state is not reset first: a reader that already
        // ended (device unplugged) is joined at once.
        std::lock_guard lock(dev->lock);
        dev->stop = true;
        // Without this the next enumeration would take the closed device for a lost one and reopen
        // it.
        dev->wanted = false;
        dev->changed.notify_all();
    }
    join_reader(*dev);
}

std::atomic<bool> warned_unconfigured{false};

}  // namespace

std::shared_ptr<hid_backend> current_hid_backend()
{
    std::lock_guard lock(g_backend_lock);
    auto& slot = backend_slot();
    // The system backend is created on first use, and again after a null backend was set. Callers
    // get a shared reference, so replacing the backend does not pull it away from a call in
    // progress.
    if (!slot) slot = make_system_hid_backend();
    return slot;
}

void set_hid_backend(std::shared_ptr<hid_backend> backend)
{
    std::lock_guard lock(g_backend_lock);
    backend_slot() = std::move(backend);
}

// Returns how many matching probes had a path not yet in the list. That includes interfaces that
// came back under another node and those refused for a key collision, so it can exceed the number
// of devices added.
int32_t hid_enumerate(int32_t vendor_id, int32_t product_id)
{
    const auto probes = current_hid_backend()->enumerate(vendor_id, product_id);
    int32_t count = 0;
    std::vector<std::shared_ptr<HIDDevice>> reopen;
    auto& l = list();
    {
        std::lock_guard lock(l.lock);
        for (const auto& p : probes) {
            if (vendor_id >= 0 && p.vendor_id != vendor_id) continue;
            if (product_id >= 0 && p.product_id != product_id) continue;
            std::shared_ptr<HIDDevice> same_path;
            for (const auto& d : l.devices) {
                std::lock_guard dl(d->lock);
                if (d->path == p.path) {
                    same_path = d;
                    // Only noted here and opened after the list lock is released: opening can join
                    // an old reader, and that reader's callback may itself be waiting for the list
                    // lock.
                    if (d->wanted && !d->connection) reopen.push_back(d);
                    break;
                }
            }
            if (same_path) continue;
            ++count;
            const uint32_t key = make_device_key(parse_serial_number(p.serial_number), uint16_t(p.product_id));
            std::shared_ptr<HIDDevice> same_key;
            for (const auto& d : l.devices)
                if (d->vendor_id == p.vendor_id && d->product_id == p.product_id && d->key == key) same_key = d;
            if (same_key) {
                std::lock_guard dl(same_key->lock);
                // The old entry counts as present while it holds a connection or its path is among
                // the probes. An interface that moved from /dev/hidraw2 to /dev/hidraw4 is
                // therefore taken over only once its reader has dropped the old connection. The
                // collision list merely suppresses repeated log lines; a later enumeration
                // compares the entry again.
                const bool old_present =
                    same_key->connection != nullptr ||
                    std::any_of(probes.begin(), probes.end(), [&](const hid_probe& q) { return q.path == same_key->path; });
                if (same_key->serial_number == p.serial_number && !old_present) {
                    // The same interface, back under another node.
                    same_key->path = p.path;
                    same_key->manufacturer = p.manufacturer;
                    same_key->product = p.product;
                    if (same_key->wanted && !same_key->connection) reopen.push_back(same_key);
                } else if (std::find(l.collisions.begin(), l.collisions.end(), p.path) == l.collisions.end()) {
                    // Two interfaces would share one port id; serve the first
                    // rather than mix up the two.
                    l.collisions.push_back(p.path);
                    logging::error("USB interface {} (serial {}) has the port id {} of the interface {} (serial {}); "
                                   "it is not served",
                                   p.path, wstring_to_utf8(p.serial_number), port_id_for_key(key), same_key->path,
                                   wstring_to_utf8(same_key->serial_number));
                }
                continue;
            }
            auto dev = std::make_shared<HIDDevice>();
            dev->key = key;
            dev->vendor_id = p.vendor_id;
            dev->product_id = p.product_id;
            dev->release_number = p.release_number;
            dev->input_report_length = p.input_report_length;
            dev->output_report_length = p.output_report_length;
            dev->path = p.path;
            dev->manufacturer = p.manufacturer;
            dev->product = p.product;
            dev->serial_number = p.serial_number;
            l.devices.push_back(std::move(dev));
        }
    }
    for (const auto& d : reopen) {
        std::lock_guard open(d->open_lock);
        void* context;
        hid_receive_callback callback;
        {
            std::lock_guard cb(d->callback_lock);
            context = d->context;
            callback = d->callback;
        }
        bool still_wanted;
        {
            std::lock_guard dl(d->lock);
            // Checked again under the open lock, since the device may have been closed or opened
            // after it was noted. This also makes a device noted twice harmless.
            still_wanted = d->wanted && !d->connection;
        }
        if (still_wanted && open_locked(d, context, callback) > 0)
            logging::info("devID:{} USB device reopened", d->key & 0xFFFFFF);
    }
    return count;
}

void hid_rescan()
{
    const auto s = current_usb_settings();
    if (!s->usb_vendor_id) {
        // exchange returns the previous value, so the warning appears once per process however
        // often the scan is repeated.
        if (!warned_unconfigured.exchange(true)) logging::warning("USB vendor id not configured; USB interfaces are not scanned");
        return;
    }
    hid_enumerate(*s->usb_vendor_id, s->usb_product_id_interface);
    if (s->usb_product_id_other != s->usb_product_id_interface) hid_enumerate(*s->usb_vendor_id, s->usb_product_id_other);
}

// The position counts all listed devices and the filter does not shift it: a device of another
// product at that position gives 0, as does a position out of range.
uint32_t hid_key_at(int32_t position, uint16_t product_filter)
{
    auto& l = list();
    std::lock_guard lock(l.lock);
    if (position < 0 || size_t(position) >= l.devices.size()) return 0;
    const auto& d = l.devices[size_t(position)];
    return (product_filter == 0 || d->product_id == product_filter) ? d->key : 0;
}

// Here the index counts matching devices only. With products A, B, A and filter A, index 1 passes
// the first A, skips B and returns the key of the third device; index 2 gives 0.
uint32_t hid_key_of_product(uint32_t index, uint16_t product_filter)
{
    auto& l = list();
    std::lock_guard lock(l.lock);
    for (const auto& d : l.devices)
        if (product_filter == 0 || d->product_id == product_filter) {
            if (index == 0) return d->key;
            --index;
        }
    return 0;
}

// The returned reference keeps the device alive after the list lock is released, even if the list
// is cleared. A filter of 0 accepts any product.
std::shared_ptr<HIDDevice> hid_find(uint32_t key, uint16_t product_filter)
{
    auto& l = list();
    std::lock_guard lock(l.lock);
    for (const auto& d : l.devices)
        if (d->key == key && (product_filter == 0 || d->product_id == product_filter)) return d;
    return nullptr;
}

bool hid_is_open(uint32_t key)
{
    const auto dev = hid_find(key, 0);
    if (!dev) return false;
    std::lock_guard lock(dev->lock);
    return dev->connection != nullptr;
}

// Returns 1 when the device is open, also if it already was, and -1 when the key is unknown or the
// system refuses the open.
int32_t hid_open(uint32_t key, void* context, hid_receive_callback callback)
{
    const auto dev = hid_find(key, 0);
    if (!dev) return -1;
    std::lock_guard open(dev->open_lock);
    return open_locked(dev, context, callback);
}

void hid_close(uint32_t key)
{
    if (const auto dev = hid_find(key, 0)) close_device(dev);
}

void hid_detach(uint32_t key, void* context)
{
    const auto dev = hid_find(key, 0);
    if (!dev) return;
    std::lock_guard cb(dev->callback_lock);
    // The context is compared so that a former owner cannot remove the callback of the one that
    // took over. The device stays open, and reports that answer no write are then dropped.
    if (dev->context == context) {
        dev->context = nullptr;
        dev->callback = nullptr;
    }
}

// Sends data as one output report and returns the byte count without the report id, or 0 on any
// failure or time-out. When waiting, the answer overwrites data, which must then have room for
// output_report_length - 1 bytes, whatever length is.
int32_t hid_write(uint32_t key, uint8_t* data, int32_t length, int32_t timeout_ms, int32_t wait_mode,
                  uint8_t expected_byte)
{
    const auto dev = hid_find(key, 0);
    if (!dev || length < 0 || (length > 0 && !data)) return 0;
    std::shared_ptr<hid_connection> conn;
    const int32_t out_length = dev->output_report_length;
    // One byte is needed for the report id: a 65-byte report carries at most 64 data bytes. An
    // unknown report length of 0 refuses every write.
    if (out_length < length + 1 || size_t(out_length) > hid_buffer_size) return 0;
    {
        std::lock_guard lock(dev->lock);
        if (!dev->connection) return 0;
        conn = dev->connection;
        if (wait_mode != wait_none) {
            // One write at a time waits for an answer: the mode is one field.
            if (dev->wait_mode != wait_none) return 0;
            // The wait is armed before the report is sent, because the reader may receive the
            // answer before write has returned.
            dev->answered = false;
            dev->wait_mode = wait_mode;
            dev->expected_byte = expected_byte;
        }
    }
    // Byte 0 stays 0 as the report id, and the rest of the full-length report is padded with
    // zeros.
    uint8_t report[hid_buffer_size]{};
    if (length > 0) std::memcpy(report + 1, data, size_t(length));
    const int written = conn->write(report, size_t(out_length), timeout_ms);
    int32_t result = 0;
    std::unique_lock lock(dev->lock);
    if (written > 0) {
        if (wait_mode == wait_none) {
            result = written - 1;
        } else {
            const bool answered = dev->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                        [&] { return dev->answered || dev->connection != conn; });
            if (answered && dev->answered) {
                const int32_t n = std::min(out_length - 1, dev->answer_length - 1);
                if (n > 0) std::memcpy(data, dev->answer + 1, size_t(n));
                result = dev->answer_length - 1;
            }
        }
    }
    if (wait_mode != wait_none) {
        // Cleared after failures too, otherwise later waiting writes would be refused. An answer
        // that arrives after this goes to the owner like any other report.
        dev->wait_mode = wait_none;
        dev->answered = false;
    }
    return result;
}

std::string format_last_error()
{
    // errno is copied first because the formatting calls may change it; for the same reason this
    // must be called right after the failure.
    const int e = errno;
    return fmt::format("Error {}: '{}'", e, std::strerror(e));
}

std::vector<uint32_t> cdc_com_ports()
{
    const auto s = current_usb_settings();
    if (!s->usb_vendor_id) return {};
    const auto backend = current_hid_backend();
    std::vector<std::string> nodes;
    for (uint16_t pid : s->usb_product_ids_cdc) {
        if (pid == 0) continue;
        for (auto& n : backend->usb_serial_nodes(*s->usb_vendor_id, pid)) nodes.push_back(std::move(n));
    }
    if (nodes.empty()) return {};
    const auto present = platform::present_com_ports();
    std::vector<uint32_t> ports;
    for (const auto& node : nodes) {
        int number = 0;
        for (const auto& p : present)
            if (p.path == node) number = p.number;
        // A node missing from the present ports is looked up by its device instead. Nodes that
        // still have no number are left out, and a number found twice is listed once.
        if (number == 0) number = platform::com_port_number_of_device(node);
        if (number > 0 && std::find(ports.begin(), ports.end(), uint32_t(number)) == ports.end())
            ports.push_back(uint32_t(number));
    }
    return ports;
}

size_t hid_device_count()
{
    auto& l = list();
    std::lock_guard lock(l.lock);
    return l.devices.size();
}

std::vector<std::string> hid_port_collisions()
{
    auto& l = list();
    std::lock_guard lock(l.lock);
    return l.collisions;
}

void hid_clear_device_list()
{
    std::vector<std::shared_ptr<HIDDevice>> devices;
    {
        auto& l = list();
        std::lock_guard lock(l.lock);
        // The devices are moved out first, so that readers are joined without the list lock, which
        // their callbacks may need to finish.
        devices.swap(l.devices);
        l.collisions.clear();
    }
    for (const auto& d : devices) close_device(d);
}

}  // namespace server::usb
