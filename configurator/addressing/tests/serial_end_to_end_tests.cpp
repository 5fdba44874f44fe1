// One addressing run over the whole road: the engine, the network, the
// bus-server interface, the real access library and bus server, and a
// serial interface (SDI) on a pty whose far end is a bus of simulated gear.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "platform/system/folders.h"
#include "server/transports/serial/tests/pty_peer.h"
#include "test_population.h"

using namespace test_population;
namespace fs = std::filesystem;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr int com_number = 231;
constexpr int sdi_interface_type = 8;

uint8_t xor_of(const std::vector<uint8_t>& b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= b[i];
    return x;
}

// The SDI's side of the line: 7-byte frames in (command, three bytes, the
// 16-bit frame, check byte), a 3-byte status out for each. The interface
// sends a send-twice frame as two frames; the gear take such a command
// only when the copy follows at once, as on a DALI bus.
class sdi_bus_peer {
public:
    explicit sdi_bus_peer(serial_test::pty_peer& pty)
    {
        bus.slow_mode = false;
        pty.start([this](serial_test::pty_peer& p, const std::vector<uint8_t>& bytes) { on_bytes(p, bytes); });
    }
    DALISimBus bus;
    std::mutex lock;

private:
    static bool wants_twice(uint16_t w)
    {
        const uint8_t a = static_cast<uint8_t>(w >> 8), op = static_cast<uint8_t>(w);
        if (a == 0xA5 || a == 0xA7) return true;
        const bool special = a >= 0xA0 && a <= 0xCB;
        return !special && (a & 1) && op >= 32 && op <= 129;
    }
    void reply(serial_test::pty_peer& p, int result)
    {
        std::vector<uint8_t> r;
        if (result >= 0)
            r = {0x51, static_cast<uint8_t>(result)};
        else if (result == -3)
            r = {0x53, 0x00};
        else
            r = {0x50, 0x00};
        r.push_back(xor_of(r, r.size()));
        p.send(r);
    }
    void on_bytes(serial_test::pty_peer& p, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard guard(lock);
        // The SDI listens at 19200 baud only (the other generation's probes
        // come at another rate).
        if (p.baud() != 19200) {
            buffer_.clear();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ > std::chrono::milliseconds(20)) buffer_.clear();
        last_ = now;
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        while (buffer_.size() >= 7) {
            if (xor_of(buffer_, 6) != buffer_[6]) {
                buffer_.erase(buffer_.begin());
                continue;
            }
            const uint8_t command = buffer_[0];
            const uint16_t word = static_cast<uint16_t>(buffer_[4] << 8 | buffer_[5]);
            buffer_.erase(buffer_.begin(), buffer_.begin() + 7);
            if (command == 0xC0) {  // the interface probe
                reply(p, -2);
                continue;
            }
            int flags = 0;
            if (wants_twice(word)) {
                const bool copy = pending_ && *pending_ == word && now - pending_time_ < std::chrono::milliseconds(100);
                if (!copy) {
                    pending_ = word;
                    pending_time_ = now;
                    reply(p, -2);
                    continue;
                }
                flags = twice_flag;
            }
            pending_.reset();
            reply(p, bus.send_bus_data(gear_type, word, flags, 0, 0, 0));
        }
    }
    std::vector<uint8_t> buffer_;
    std::chrono::steady_clock::time_point last_{};
    std::optional<uint16_t> pending_;
    std::chrono::steady_clock::time_point pending_time_{};
};

class SerialEndToEnd : public session_test {
protected:
    SerialEndToEnd() : session_test("addressing_serial") {}
};

TEST_F(SerialEndToEnd, GearOnASerialInterfaceGetTheirAddresses)
{
    serial_test::pty_peer pty(com_number);  // registers COM231 in this test's registry
    set_library_folder(bin_folder.string());
    sdi_bus_peer peer(pty);
    std::vector<sim_gear*> gear;
    {
        std::lock_guard guard(peer.lock);
        for (uint32_t i = 0; i < 2; ++i) {
            auto g = std::make_unique<sim_gear>(0x300000 + 0x100000 * i, 255, 40 + i);
            gear.push_back(g.get());
            peer.bus.add_device(std::move(g));
        }
    }
    platform::MSG msg;
    platform::PeekMessage(&msg);
    set_application_thread_id(platform::GetCurrentThreadId());

    auto bus = std::make_shared<Braxmoor>();
    ASSERT_EQ(bus->open_port(com_number, 1), sdi_interface_type);
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);

    CDALIAddressing engine;
    engine.pause_percent = 0;
    engine.options.invisible_search = true;
    engine.options.dali24_devices = false;
    engine.run_on_network(network);

    std::lock_guard guard(peer.lock);
    std::vector<int> on_bus;
    for (sim_gear* g : gear) on_bus.push_back(g->short_address);
    std::sort(on_bus.begin(), on_bus.end());
    EXPECT_EQ(on_bus, (std::vector<int>{0, 1}));
    std::vector<int> in_model;
    for (const auto& child : network->get_children()) in_model.push_back(child->short_address);
    std::sort(in_model.begin(), in_model.end());
    EXPECT_EQ(in_model, on_bus);
    for (sim_gear* g : gear) {
        EXPECT_FALSE(g->initialised);
        EXPECT_EQ(g->ignored_single_config, 0);
    }

    int32_t idle_ms = 1100;
    bus->set_server_property(1, &idle_ms);
    bus->close_port();
    set_application_thread_id(0);
}

}  // namespace
