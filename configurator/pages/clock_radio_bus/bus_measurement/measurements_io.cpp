#include "configurator/pages/clock_radio_bus/bus_measurement/measurements_io.h"

#include <chrono>
#include <stdexcept>

#include "configurator/bus/bus_interface.h"
#include "configurator/bus_io/interface_port.h"
#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

namespace km = kirtp::measurements;

void measurement_cache::reset()
{
    std::lock_guard guard(mutex);
    utilisation.reset();
    voltage.reset();
    voltage_range.reset();
    frame_count.reset();
    sys_test.reset();
    max_current_valid = false;
    bus_condition_warnings.reset();
    bus_condition_errors.reset();
}

measurement_cache& measurement_cache::instance()
{
    static measurement_cache cache;
    return cache;
}

namespace measurements_io {

namespace {

// The logger keeps no source field of its own: the tag leads each message.
constexpr const char* log_source = "DALIDeviceProperties\\dali_bus_ui";
constexpr size_t max_packet = 256;
constexpr int64_t ticks_per_second = 10'000'000, test_timeout = 5 * ticks_per_second;

uint8_t checksum(const std::vector<uint8_t>& p, size_t first, size_t last)
{
    uint8_t x = 0;
    for (size_t i = first; i <= last; ++i) x ^= p[i];
    return x;
}

bool packet_ok(const std::vector<uint8_t>& a)
{
    if (a.size() <= 3 || a[0] != packet_start) return false;
    const size_t n = a[2];
    return n + 3 < a.size() && a[3 + n] == checksum(a, 1, 2 + n);
}

// The answer's data bytes, copied out of the answer (a view would outlive it).
struct checked_data {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    const uint8_t* data = nullptr;
    operator data_view() const { return {data, size}; }
};
checked_data parse_checked(CDALINetwork& network, const std::vector<uint8_t>& payload)
{
    const std::vector<uint8_t> answer = exchange_measurement(network, make_measurement_request(payload));
    const data_view v = parse_measurement_answer(answer);
    checked_data out;
    out.bytes.assign(v.data, v.data + v.size);
    out.size = out.bytes.size();
    out.data = out.bytes.data();
    return out;
}

template <class Record>
void publish(std::shared_ptr<Record> Record_ptr, std::shared_ptr<Record>& slot)
{
    std::lock_guard guard(measurement_cache::instance().mutex);
    slot = std::move(Record_ptr);
}

// The events of the interface's queue that match, the queue emptied. The
// queue belongs to every interface, but event packets come from the bus
// server, to the interface it serves; on any other the queue stays empty,
// so asking it is the same as not asking.
std::vector<byte_buffer> take_events(CDALINetwork& network, size_t length, uint8_t code)
{
    const std::shared_ptr<BaseDALIBusInterface> bus = network.bus_interface;
    if (!bus) return {};
    return bus->get_kirt_events(
        [&](const byte_buffer& e) { return e.bytes.size() == length && buffer{e.bytes.data(), e.bytes.size()}[4] == code; },
        true);
}

// Drops the events the interface queued, under the interface's own queue
// lock. A helper over the network's interface rather than a member of one
// interface kind: the events are kept by the interface base, and one that
// queues none has nothing to drop.
void clear_events(CDALINetwork& network)
{
    if (const std::shared_ptr<BaseDALIBusInterface> bus = network.bus_interface)
        bus->get_kirt_events([](const byte_buffer&) { return false; }, true);
}

}  // namespace

std::vector<uint8_t> make_measurement_request(const std::vector<uint8_t>& payload, uint8_t command)
{
    std::vector<uint8_t> p{packet_start, command, static_cast<uint8_t>(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(checksum(p, 1, p.size() - 1));
    return p;
}

// Through the interface's port view, the one the interface reads and the
// flash use, rather than the network's generic-data call: only the bus
// server's interface has a port, so the same interfaces are served, and the
// network's call would also store its error in the node and advance an
// operation's progress, neither of which a poll on a worker may touch. The
// answer comes back in the request's buffer, at most 256 bytes of it taken.
std::vector<uint8_t> exchange_measurement(CDALINetwork& network, const std::vector<uint8_t>& request)
{
    if (request.size() > max_packet) return {};
    const std::shared_ptr<interface_port> port = network_port(network);
    if (!port) return {};
    std::vector<uint8_t> answer = generic_exchange(*port, request);
    if (answer.size() > max_packet) answer.resize(max_packet);
    return packet_ok(answer) ? answer : std::vector<uint8_t>{};
}

data_view parse_measurement_answer(const std::vector<uint8_t>& a)
{
    if (!packet_ok(a)) throw std::runtime_error("invalid answer packet");
    const uint8_t code = a.size() > 4 ? a[1] : 0xFF;
    if (code != answer_code) throw std::runtime_error("invalid answer code");
    const size_t end = 3 + size_t{a[2]};  // one past the last payload byte
    // The line and subcommand bytes belong to the payload: a payload shorter
    // than those two would give a data length below zero, which as an
    // unsigned count wraps round and reads far past the packet. Such an
    // answer, and a utilisation answer without its selector byte, is refused.
    if (a[2] < 2) throw std::runtime_error("invalid answer packet");
    size_t start = 5, length = 0;
    switch (a[4]) {
    case 0x00: length = 6; break;
    case 0x01:
    case 0x80:
    case 0x81:
        length = a[2] - 2u;
        break;
    case 0x02: {
        start = 6;
        if (end <= 5) throw std::runtime_error("invalid answer packet");
        switch (a[5]) {
        case 0x00:
        case 0x02: length = 10; break;
        case 0x01: length = 11; break;
        case 0x10:
        case 0x11: length = 20; break;
        case 0xFF: length = 1; break;
        default: throw std::runtime_error("invalid utilization answer data selector");
        }
        break;
    }
    case 0x03: length = 8; break;
    case 0x04: length = 24; break;
    default: throw std::runtime_error("invalid measurement answer subcommand");
    }
    // A short answer gives a short view: its missing fields stay absent.
    if (start > end) start = end;
    length = std::min(length, end - start);
    return {a.data() + start, length};
}

std::optional<uint32_t> field_reader::read(size_t width)
{
    if (cursor_ + width > view_.size) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint32_t{view_.data[cursor_ + i]} << (8 * i);
    cursor_ += width;
    return v;
}

std::optional<uint16_t> field_reader::read_u16()
{
    const std::optional<uint32_t> v = read(2);
    return v ? std::optional<uint16_t>(uint16_t(*v)) : std::nullopt;
}

std::optional<uint32_t> field_reader::read_u32() { return read(4); }

std::optional<uint8_t> field_reader::read_u8()
{
    if (cursor_ + 1 > view_.size) return std::nullopt;
    return view_.data[cursor_];
}

reader_state& reader()
{
    static reader_state state;
    return state;
}

std::function<int64_t()>& measurement_clock()
{
    static std::function<int64_t()> clock = [] {
        using namespace std::chrono;
        return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch())
            .count();
    };
    return clock;
}

void set_measurement_state(int state, unsigned index)
{
    if (index >= 64) throw std::out_of_range("measurement state index");
    measurement_cache& c = measurement_cache::instance();
    std::lock_guard guard(c.mutex);
    switch (state) {
    case 0: c.bus_condition_warnings.reset(index); c.bus_condition_errors.reset(index); break;
    case 1: c.bus_condition_warnings.set(index); c.bus_condition_errors.reset(index); break;
    case 2: c.bus_condition_warnings.reset(index); c.bus_condition_errors.set(index); break;
    default: break;
    }
}

namespace {

template <class T>
void fill(field_reader& r, T& field)
{
    if constexpr (sizeof(T) == 2) {
        if (const auto v = r.read_u16()) field = *v;
    } else {
        if (const auto v = r.read_u32()) field = *v;
    }
}

uint32_t poll(CDALINetwork& network, uint8_t line, uint32_t& bits)
{
    reader_state& st = reader();
    measurement_cache& cache = measurement_cache::instance();
    const int64_t now = measurement_clock()();

    if (st.load_test_pending) {
        const std::vector<byte_buffer> events = take_events(network, 8, 0x80);
        if (!events.empty()) {
            st.load_test_pending = false;
            std::lock_guard guard(cache.mutex);
            const buffer last{events.back().bytes.data(), events.back().bytes.size()};
            if (cache.sys_test)
                for (int step = 0; step < 3; ++step) cache.sys_test->bytes[2 * step + 1] = last[5 + size_t(step)];
            return bits |= load_test_completed;
        }
        if (now - st.last_poll_time < test_timeout) return bits;
        st.load_test_pending = false;
        logging::warning("{}: Timeout waiting for sys test measurement event", log_source);
    }
    if (st.max_current_pending) {
        const std::vector<byte_buffer> events = take_events(network, 7, 0x81);
        if (!events.empty()) {
            st.max_current_pending = false;
            std::lock_guard guard(cache.mutex);
            const buffer last{events.back().bytes.data(), events.back().bytes.size()};
            cache.max_current_ma = uint16_t(last[5] | last[6] << 8);
            cache.max_current_valid = true;
            return bits |= max_current_completed;
        }
        if (now - st.last_poll_time < test_timeout) return bits;
        st.max_current_pending = false;
        logging::warning("{}: Timeout waiting for max current measurement event", log_source);
    }
    st.last_poll_time = now;

    if (st.start_load_test_requested) {
        clear_events(network);
        const checked_data v = parse_checked(network, {line, 0x80});
        if (v.size == 1) {
            logging::error("{}: The start load measurement command failed with reason {}", log_source, v.data[0]);
        } else if (v.size == 3) {
            logging::info("{}: Load measurement command started.", log_source);
            st.load_test_pending = true;
            auto test = std::make_shared<km::sys_voltage_test_t>();
            for (int step = 0; step < 3; ++step) test->bytes[2 * step] = v.data[step];
            publish(std::move(test), cache.sys_test);
        } else if (v.size != 0) {
            logging::error("{}: Load measurement command failed", log_source);
        }
        st.start_load_test_requested = false;
        return bits;
    }
    if (st.start_max_current_requested) {
        clear_events(network);
        {
            std::lock_guard guard(cache.mutex);
            cache.max_current_valid = false;
        }
        const checked_data v = parse_checked(network, {line, 0x81});
        if (v.size == 0) {
            st.max_current_pending = true;
            logging::info("{}: Start max current test command ok", log_source);
        } else if (v.size == 1) {
            logging::error("{}: The start max current command failed with reason {}", log_source, v.data[0]);
        }
        st.start_max_current_requested = false;
        return bits;
    }
    if (st.reset_utilisation_requested) {
        exchange_measurement(network, make_measurement_request({line, 0x02, 0xFF}));
        st.reset_utilisation_requested = false;
    }
    {
        const checked_data v = parse_checked(network, {line, 0x00, uint8_t(st.reset_voltage_requested ? 0xFF : 0x00)});
        if (v.size) {
            auto voltage = std::make_shared<km::bus_voltage_t>();
            field_reader r(v);
            fill(r, voltage->voltage_mv);
            fill(r, voltage->max_mv);
            fill(r, voltage->min_mv);
            bits |= voltage_updated;
            st.reset_voltage_requested = false;
            publish(std::move(voltage), cache.voltage);
        }
    }
    if (st.reset_counters_requested) {
        exchange_measurement(network, make_measurement_request({line, 0x03, 0xFF}));
        exchange_measurement(network, make_measurement_request({line, 0x04, 0xFF}));
        st.reset_counters_requested = false;
    }
    if (now - st.last_utilisation_time > ticks_per_second) {
        auto report = std::make_shared<km::bus_utilisation_report_t>();
        const auto block = [&](uint8_t selector, uint16_t (&extra)[4], uint16_t& value, uint8_t* flag) {
            const checked_data d = parse_checked(network, {line, 0x02, selector});
            field_reader r(d);
            for (uint16_t& x : extra) fill(r, x);
            fill(r, value);
            if (flag)
                if (const auto v = r.read_u8()) *flag = *v;
        };
        block(0x00, report->now_extra, report->now_permyriad, nullptr);
        block(0x01, report->last_minute_extra, report->last_minute_permyriad, &report->last_minute_flag);
        block(0x02, report->maximum_extra, report->maximum_permyriad, nullptr);
        const checked_data od = parse_checked(network, {line, 0x02, 0x11});
        field_reader occupied(od);
        for (uint32_t& x : report->occupied_extra) fill(occupied, x);
        fill(occupied, report->max_occupied_ms);
        bits |= utilisation_updated;
        st.last_utilisation_time = now;
        publish(std::move(report), cache.utilisation);
    } else if (now - st.last_range_time > ticks_per_second) {
        auto range = std::make_shared<km::bus_voltage_range_t>();
        const checked_data rd = parse_checked(network, {line, 0x03, 0x00});
        field_reader r(rd);
        fill(r, range->high_level_1_mv);
        fill(r, range->high_level_2_mv);
        fill(r, range->low_level_1_mv);
        fill(r, range->low_level_2_mv);
        bits |= levels_updated;
        st.last_range_time = now;
        auto frames = std::make_shared<km::frame_count_t>();
        const checked_data fd = parse_checked(network, {line, 0x04, 0x00});
        field_reader f(fd);
        for (uint32_t* x : {&frames->total_frames, &frames->multimaster_timing, &frames->singlemaster_timing,
                            &frames->invalid_timing, &frames->collisions_a, &frames->collisions_b})
            fill(f, *x);
        std::lock_guard guard(cache.mutex);
        cache.voltage_range = std::move(range);
        cache.frame_count = std::move(frames);
    }
    return bits;
}

}  // namespace

uint32_t read_bus_utilization(const std::shared_ptr<CDALINetwork>& network, uint8_t line)
{
    uint32_t bits = 0;
    if (!network) return bits;
    try {
        return poll(*network, line, bits);
    } catch (const std::exception& e) {
        logging::error("{}: error reading measurement data {}", log_source, e.what());
    } catch (...) {
        logging::error("{}: error reading measurement data", log_source);
    }
    return bits;
}

}  // namespace measurements_io
