// The DALI-2 USB interface bootloader: over its serial port (a pty whose far
// end is a scripted bootloader) and through the interface's generic data.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "common/firmware/tests/test_secrets.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/model/dali_network.h"

namespace {

// The flash range is half-open: 0x1000 / 256 gives 16 blocks, numbered 0 to 15, and the last valid
// address is 0xFFF, which is what the info reply carries.
constexpr uint32_t flash_start = 0x0000, flash_end = 0x1000, block = 256;

// The interface's bootloader, packet in, reply out; faults are scripted.
class y_bootloader {
public:
    struct faults {
        int garble_replies = 0;        // that many replies with a wrong checksum
        uint32_t block_size = block;   // reported block size
        bool refuse_jump = false;      // answers the jump with status 0x0C
        int fail_erases = 0;           // erases answered with a failure first
        bool mute_after_block = false; // stops answering after the first programmed block
    } script;

    // Works on a whole packet: p[1] is the command and the data starts at p[3]. An empty result
    // means silence, not an error status. It takes the mutex itself, which is not recursive, so a
    // caller must not hold it. Commands are recorded before the mute check, so those sent to a
    // muted device still show up in the list.
    std::optional<std::vector<uint8_t>> handle(const std::vector<uint8_t>& p)
    {
        std::lock_guard guard(lock);
        commands.push_back(p[1]);
        if (muted) return std::nullopt;
        const uint8_t cmd = p[1];
        std::vector<uint8_t> data;
        uint8_t status = y_protocol::ok;
        switch (cmd) {
        // The status itself is the answer here: it tells the running bootloader from the
        // application, and no data follows.
        case y_protocol::query: status = running ? y_protocol::bootloader_runs : 0x01; break;
        case y_protocol::enter: running = true; break;
        case y_protocol::info:
            // Selector 0 asks for the device data, other values for the address range. The block
            // size goes low byte first: 256 is sent as 0x00, 0x01 and 128 as 0x80, 0x00.
            if (p[3] == 0)
                data = {0x00, 0x23, 0x00, static_cast<uint8_t>(script.block_size),
                        static_cast<uint8_t>(script.block_size >> 8), 0x02};
            else
                data = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x00, 0x00};  // 0 .. 0xFFF
            break;
        case y_protocol::erase:
            // Each refused erase uses up one scripted failure and leaves the flash as it was, so a
            // value of 1 lets the second attempt through.
            if (script.fail_erases > 0) {
                --script.fail_erases;
                status = 0x0C;
            } else {
                // Erased cells read 0xFF, so an all-0xFF block matches the image even when it is
                // never programmed.
                std::fill(std::begin(flash), std::end(flash), 0xFF);
                ++erases;
            }
            break;
        // p[3] picks the half of the 256-byte buffer: part 0 fills bytes 0 to 127, part 1 bytes
        // 128 to 255. Nothing reaches the flash until the program command.
        case y_protocol::load_part: std::copy(p.begin() + 4, p.begin() + 4 + 128, loaded + p[3] * 128); break;
        case y_protocol::program: {
            const uint32_t n = p[3] | p[4] << 8;
            // The checksum is seeded with 0xA5 and covers the whole buffer, so a lost or stale
            // half makes the program command fail instead of writing wrong data.
            uint8_t x = 0xA5;
            for (uint8_t b : loaded) x ^= b;
            // The end of the block is compared, not its start: block 15 ends at 0x1000 and passes,
            // block 16 would end at 0x1100 and is refused.
            if (x != p[5] || (n + 1) * block > flash_end) {
                status = 0x0C;
                break;
            }
            std::copy(std::begin(loaded), std::end(loaded), flash + n * block);
            programmed.push_back(n);
            // The reply to this block still goes out, since the mute check is at the top of the
            // function. The silence begins with the next command.
            if (script.mute_after_block) muted = true;
            break;
        }
        case y_protocol::jump:
            if (script.refuse_jump) {
                status = 0x0C;
                break;
            }
            running = false;
            ++jumps;
            break;
        case y_protocol::finish: return std::nullopt;
        // Only the application answers a ping, so a reply proves that the jump out of the
        // bootloader has taken place.
        case y_protocol::ping:
            if (running) return std::nullopt;
            break;
        default: status = 0x01;
        }
        std::vector<uint8_t> r = y_packet(status, data);
        // The command has already taken effect when its reply is spoiled, so the sender repeats
        // something the device has done. XOR with a nonzero value is certain to change the last
        // byte.
        if (script.garble_replies > 0) {
            --script.garble_replies;
            r.back() ^= 0x5A;
        }
        return r;
    }

    // Guards the state shared by the serving thread and the test thread.
    std::mutex lock;
    bool running = false;  // the bootloader runs (else the application)
    bool muted = false;
    uint8_t flash[flash_end]{};
    uint8_t loaded[block]{};
    std::vector<uint8_t> commands;
    std::vector<uint32_t> programmed;
    int erases = 0, jumps = 0;
};

// A pty: the updater opens the device end, the bootloader answers on the
// other.
class pty_bootloader {
public:
    explicit pty_bootloader(y_bootloader& device) : device_(device)
    {
        char name[128];
        termios t{};
        // Raw mode keeps the terminal layer from echoing or translating bytes, which would corrupt
        // binary packets.
        cfmakeraw(&t);
        if (openpty(&master_, &slave_, name, &t, nullptr) != 0) throw std::runtime_error("no pty");
        path = name;
        // Started last, because the thread reads master_ as soon as it runs.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the descriptors are closed, so it can't poll or read a closed
    // one. The poll timeout keeps the wait short.
    ~pty_bootloader()
    {
        stop_ = true;
        thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    std::string path;

private:
    // Collects bytes until a whole packet is there, because one read may return part of a packet
    // or several at once. Each complete packet goes to the device, and its reply, if there is one,
    // is written back.
    void serve()
    {
        std::vector<uint8_t> in;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms timeout lets the loop notice stop_ when no data arrives.
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            in.insert(in.end(), buf, buf + n);
            while (in.size() >= 4) {
                // Drops one byte at a time until a start byte leads the buffer, so stray bytes
                // don't block later packets.
                if (in[0] != 0x59) {
                    in.erase(in.begin());
                    continue;
                }
                // The length byte counts the data only, and four more bytes frame it: a length of
                // 129 makes a packet of 133 bytes.
                const size_t whole = size_t(in[2]) + 4;
                if (in.size() < whole) break;
                std::vector<uint8_t> packet(in.begin(), in.begin() + whole);
                in.erase(in.begin(), in.begin() + whole);
                if (auto r = device_.handle(packet)) (void)!::write(master_, r->data(), r->size());
            }
        }
    }
    y_bootloader& device_;
    // The device end stays open here too, so the master doesn't see a hang-up when the updater
    // closes its own descriptor.
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class UsbInterfaceUpdate : public ::testing::Test {
protected:
    // The USB ids set here must equal the ones the port listing in updater() checks, or no
    // bootloader would be found.
    void SetUp() override
    {
        firmware_secrets s = test_firmware_secrets();
        s.usb_vendor_id = 0x1209;
        s.usb_bootloader_product_id = 0x7A01;
        install_firmware_secrets(s);
        bus->slow_mode = false;
        network->set_bus_interface(bus);
    }

    // Builds an updater whose clock, messages, port list and generic data all lead back to this
    // fixture. The image is filled directly, so the tests call the transfer methods and need no
    // hex file.
    std::unique_ptr<firmware_updater> updater(int kind)
    {
        updater_environment env;
        env.ticks = [this] { return now; };
        // Sleeping only advances the fake clock, at 10000 ticks per millisecond: 300 ms adds
        // 3,000,000 ticks. Long waits in the updater therefore cost no real time.
        env.sleep = [this](unsigned ms) { now += int64_t(ms) * 10000; };
        env.post = [this](unsigned v, uint32_t l) {
            if ((l & 0xFFFF) == update_message::progress) progress.push_back(static_cast<int>(v));
        };
        env.list_bootloader_ports = [this](uint16_t vendor, uint16_t product) {
            std::vector<std::string> out;
            if (vendor != 0x1209 || product != 0x7A01) return out;
            // The serving thread changes the running flag, so it is read under the device's mutex.
            std::lock_guard guard(device.lock);
            if (device.running) out.push_back(pty->path);
            if (second_bootloader) out.push_back("/nonexistent/second");
            return out;
        };
        env.generic_data = [this](uint8_t* buffer, int length) {
            ++generic_calls;
            std::vector<uint8_t> p(buffer, buffer + length);
            if (through_interface) {
                // This branch comes before the guard below because handle() locks the same mutex.
                // The reply overwrites the request in the caller's buffer, and 0 stands for no
                // answer.
                const auto r = device.handle(p);
                if (!r) return 0;
                std::copy(r->begin(), r->end(), buffer);
                return static_cast<int>(r->size());
            }
            // The interface's application: it starts its bootloader and
            // answers the ping once it runs again.
            std::lock_guard guard(device.lock);
            if (p[1] == y_protocol::enter) device.running = true;
            if (p[1] == y_protocol::ping && !device.running) return 5;
            return 0;
        };
        auto u = std::make_unique<firmware_updater>(network, env, "unused.hex", 255, kind);
        u->target = default_bootloader_target();
        u->target.start = flash_start;
        u->target.end = flash_end;
        u->target.page_size = block;
        u->target.image_kind = 0x21;
        // Adding a / 256 makes the blocks differ: 256 * 13 is a multiple of 256, so without it
        // they would all be equal. Block n now starts with the value n, and a block written to the
        // wrong place is noticed.
        for (uint32_t a = flash_start; a < flash_end; ++a) u->image[a] = static_cast<uint8_t>(a * 13 + a / 256);
        // This range is block 3, which the two transfer paths treat differently.
        u->image.fillBytes(0xFF, 0x300, 0x3FF);  // one empty block
        return u;
    }

    void expect_flash_is(const firmware_updater& u)
    {
        for (uint32_t a = flash_start; a < flash_end; ++a) ASSERT_EQ(device.flash[a], u.image[a]) << a;
    }

    // Declared before the pty, so that it is destroyed after the serving thread, which holds a
    // reference to it, has been joined.
    y_bootloader device;
    std::unique_ptr<pty_bootloader> pty = std::make_unique<pty_bootloader>(device);
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    bool through_interface = false;
    bool second_bootloader = false;
    int generic_calls = 0;
    int64_t now = 1;
    std::vector<int> progress;
};

TEST_F(UsbInterfaceUpdate, OverTheSerialPortEveryBlockIsWrittenAndTheApplicationAnswers)
{
    device.script.garble_replies = 1;  // the first reply is taken as none and asked again
    device.script.fail_erases = 1;
    auto u = updater(target_kind::dali2_usb);
    EXPECT_EQ(u->update_usb_com(), 0);
    expect_flash_is(*u);
    // The port path writes the erased block as well.
    EXPECT_EQ(device.programmed.size(), flash_end / block);
    EXPECT_EQ(device.jumps, 1);
    EXPECT_FALSE(device.running);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Progress must not step back, even though a reply and the erase are repeated in this run.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(UsbInterfaceUpdate, SerialPortFailuresGiveTheirCodesAndLeaveTheApplicationRunning)
{
    struct fault_case {
        const char* name;
        std::function<void(y_bootloader&)> script;
        int result;
    };
    // Three refused erases use up the updater's attempts, while the single one in the test above
    // is recovered.
    const std::vector<fault_case> cases = {
        {"other block size", [](y_bootloader& d) { d.script.block_size = 128; }, 7},
        {"erase refused", [](y_bootloader& d) { d.script.fail_erases = 3; }, 11},
        {"silent after a block", [](y_bootloader& d) { d.script.mute_after_block = true; }, 4},
        {"jump refused", [](y_bootloader& d) { d.script.refuse_jump = true; }, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The serving thread lives across the cases and may still be busy with the previous
            // one, so the reset is done under the mutex.
            std::lock_guard guard(device.lock);
            device.script = {};
            device.muted = false;
            device.running = false;
            device.commands.clear();
            device.programmed.clear();
            c.script(device);
        }
        auto u = updater(target_kind::dali2_usb);
        EXPECT_EQ(u->update_usb_com(), c.result);
        // The last command goes out without waiting for its reply.
        const uint8_t last = c.result == 13 ? y_protocol::jump : y_protocol::finish;
        // The serving thread runs in real time, so the fake clock is no help here. The loop waits
        // at most 200 times 10 ms, about two seconds, with the mutex released while it sleeps.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard guard(device.lock);
                if (device.muted || (!device.commands.empty() && device.commands.back() == last)) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard guard(device.lock);
        // The erase count is not reset between cases. The check holds because the block size case
        // runs first.
        if (c.result == 7) EXPECT_EQ(device.erases, 0) << "nothing erased before the check";
        // Every failure ends with the jump to the application, once more.
        if (!device.muted) EXPECT_EQ(device.commands.back(), last);
        // A refused jump leaves the device in its bootloader, and a muted one no longer acts on
        // commands, so both are exempt.
        if (!device.muted && c.result != 13) EXPECT_FALSE(device.running);
    }
    // And the next run succeeds.
    {
        std::lock_guard guard(device.lock);
        device.script = {};
        device.muted = false;
        device.running = false;
    }
    auto u = updater(target_kind::dali2_usb);
    EXPECT_EQ(u->update_usb_com(), 0);
    expect_flash_is(*u);
}

TEST_F(UsbInterfaceUpdate, TwoBootloadersPresentAreRefusedWithoutAWord)
{
    // The first port is listed only while the bootloader runs. Together with the second path, the
    // updater then sees two candidates.
    device.running = true;
    second_bootloader = true;
    auto u = updater(target_kind::dali2_usb);
    EXPECT_EQ(u->update_usb_com(), 99);
    EXPECT_TRUE(device.commands.empty());
    EXPECT_EQ(generic_calls, 0);
}

TEST_F(UsbInterfaceUpdate, TheBootloaderPortIsOpenedExclusively)
{
    std::string error;
    auto first = open_serial_byte_port(pty->path, &error);
    ASSERT_TRUE(first) << error;
    // The first handle is still open, so the same path must fail and fill in the error text.
    // Releasing that handle makes the port available again.
    EXPECT_FALSE(open_serial_byte_port(pty->path, &error));
    EXPECT_FALSE(error.empty());
    first.reset();
    EXPECT_TRUE(open_serial_byte_port(pty->path, &error));
}

TEST_F(UsbInterfaceUpdate, ThroughTheGenericDataEmptyBlocksAreSkipped)
{
    through_interface = true;
    auto u = updater(target_kind::interface_bootloader);
    EXPECT_EQ(u->update_through_interface(), 0);
    expect_flash_is(*u);
    // 15 of the 16 blocks are sent. The flash still equals the image because the erase left block
    // 3 at 0xFF.
    EXPECT_EQ(device.programmed.size(), flash_end / block - 1);
    EXPECT_EQ(std::count(device.programmed.begin(), device.programmed.end(), 3u), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_FALSE(device.running);
}

TEST_F(UsbInterfaceUpdate, ARefusedJumpThroughTheGenericDataIsAFailure)
{
    through_interface = true;
    device.script.refuse_jump = true;
    auto u = updater(target_kind::interface_bootloader);
    EXPECT_EQ(u->update_through_interface(), 13);
    // Asked once more on the way out.
    EXPECT_EQ(std::count(device.commands.begin(), device.commands.end(), y_protocol::jump), 2);

    // The refused jump left the bootloader running and the first run erased the flash. The count
    // is therefore cleared, and the final check shows that a run stopped by the block size still
    // returns to the application.
    device.script = {};
    device.erases = 0;
    device.script.block_size = 512;
    auto v = updater(target_kind::interface_bootloader);
    EXPECT_EQ(v->update_through_interface(), 7);
    EXPECT_EQ(device.erases, 0);
    EXPECT_FALSE(device.running);
}

}  // namespace
