// The HID layer over a scripted backend: the device list, the reader and its
// wait modes, unplugging and plugging again.

#include <chrono>
#include <mutex>
#include <thread>

#include "server/transports/usb/tests/usb_test_fixture.h"

namespace server::usb::testing {
namespace {

using namespace std::chrono_literals;

// Reports that reached the receive callback, and whether the device went away.
struct received_log {
    std::mutex lock;
    std::vector<report> reports;
    int gone = 0;
};

void log_reports(HIDDevice& dev, int32_t length, const uint8_t* data)
{
    auto* log = static_cast<received_log*>(dev.context);
    std::lock_guard lock(log->lock);
    if (length == 0 && !data) ++log->gone;
    else log->reports.emplace_back(data, data + length);
}

class HidLayer : public usb_test {};

TEST_F(HidLayer, ListsEachInterfaceOnceWithItsKey)
{
    backend->plug(make_probe("/dev/hidraw1", test_vendor, test_interface_product, L"1A2B"));
    backend->plug(make_probe("/dev/hidraw2", test_vendor, test_other_product, L"1A2B"));
    backend->plug(make_probe("/dev/hidraw3", test_vendor, test_interface_product, L"not hex"));
    backend->plug(make_probe("/dev/hidraw4", 0x0001, test_interface_product, L"77"));  // another maker
    hid_rescan();
    hid_rescan();
    ASSERT_EQ(hid_device_count(), 3u);
    // Both products of one serial are listed: their keys differ in bits 24..31.
    EXPECT_TRUE(hid_find(0xA1001A2B, 0));
    EXPECT_TRUE(hid_find(0xA2001A2B, test_other_product));
    EXPECT_FALSE(hid_find(0xA2001A2B, test_interface_product));
    EXPECT_TRUE(hid_find(0xA1000000, 0));
    EXPECT_EQ(hid_key_of_product(0, test_interface_product), 0xA1001A2Bu);
    EXPECT_EQ(hid_key_of_product(1, test_interface_product), 0xA1000000u);
    EXPECT_EQ(hid_key_of_product(2, test_interface_product), 0u);
    // The interface product is scanned first, then the other one.
    EXPECT_EQ(hid_key_at(1, test_interface_product), 0xA1000000u);
    EXPECT_EQ(hid_key_at(2, test_interface_product), 0u);
    EXPECT_EQ(hid_key_at(2, 0), 0xA2001A2Bu);
    EXPECT_EQ(hid_enumerate(test_vendor, test_interface_product), 0);  // nothing new
}

TEST_F(HidLayer, SerialsThatShareAPortIdAreDetected)
{
    backend->plug(make_probe("/dev/hidraw1", test_vendor, test_interface_product, L"1001A2B"));
    backend->plug(make_probe("/dev/hidraw2", test_vendor, test_interface_product, L"2001A2B"));
    hid_rescan();
    ASSERT_EQ(hid_device_count(), 1u);
    EXPECT_EQ(hid_find(0xA1001A2B, 0)->path, "/dev/hidraw1");
    EXPECT_EQ(hid_port_collisions(), std::vector<std::string>{"/dev/hidraw2"});
    // An interface of the same serial that is present twice is no new node of the first.
    backend->plug(make_probe("/dev/hidraw3", test_vendor, test_interface_product, L"1001A2B"));
    hid_rescan();
    EXPECT_EQ(hid_find(0xA1001A2B, 0)->path, "/dev/hidraw1");
    EXPECT_EQ(hid_port_collisions().size(), 2u);
}

TEST_F(HidLayer, WaitingWriteTakesItsAnswerAndPassesOtherReportsOn)
{
    scripted_interface iface;
    const uint32_t key = plug_interface("/dev/hidraw1", L"42", &iface);
    received_log log;
    ASSERT_EQ(hid_open(key, &log, log_reports), 1);
    EXPECT_TRUE(hid_is_open(key));

    uint8_t data[128] = {0x40, 0x01, 0x02};
    EXPECT_EQ(hid_write(key, data, 3, 1000, wait_matching_report, 0x40), 64);
    EXPECT_EQ(data[0], 0x40);
    EXPECT_EQ(data[1], 0x99);
    const auto out = backend->written("/dev/hidraw1");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 65u);
    EXPECT_EQ((std::vector<uint8_t>(out[0].begin(), out[0].begin() + 5)), (std::vector<uint8_t>{0, 0x40, 1, 2, 0}));
    // The bus frame that came before the answer is not lost.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(log.lock);
        return log.reports.size() == 1;
    }));
    EXPECT_EQ(log.reports[0][1], 0x11);

    // Without a wait every report goes to the callback; a short one is dropped.
    backend->push_input("/dev/hidraw1", report(10, 0x11));
    backend->push_input("/dev/hidraw1", scripted_interface::input(0x10, 0, 0, 0));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(log.lock);
        return log.reports.size() == 2;
    }));
    EXPECT_EQ(log.reports[1][1], 0x10);

    // Wait mode 1 takes the next report whatever it is; unanswered waits give 0.
    uint8_t next[128] = {0x77};
    EXPECT_EQ(hid_write(key, next, 1, 100, wait_next_report, 0), 0);
    EXPECT_EQ(hid_write(key, next, 1, 0, wait_none, 0), 64);
    hid_close(key);
    EXPECT_FALSE(hid_is_open(key));
}

TEST_F(HidLayer, WritesThatCannotGoOutReturnZero)
{
    scripted_interface iface;
    const uint32_t key = plug_interface("/dev/hidraw1", L"42", &iface);
    uint8_t data[128] = {1};
    EXPECT_EQ(hid_write(key, data, 1, 100, wait_none, 0), 0);  // not open
    EXPECT_EQ(hid_write(0x12345678, data, 1, 100, wait_none, 0), 0);  // not listed
    received_log log;
    ASSERT_EQ(hid_open(key, &log, log_reports), 1);
    EXPECT_EQ(hid_write(key, data, 65, 100, wait_none, 0), 0);  // more than the report holds
    EXPECT_EQ(hid_write(key, data, 64, 100, wait_none, 0), 64);
    EXPECT_EQ(hid_open(0x12345678, &log, log_reports), -1);
    backend->unplug("/dev/hidraw1");
    EXPECT_TRUE(eventually([&] { return !hid_is_open(key); }));
    EXPECT_EQ(hid_write(key, data, 1, 100, wait_none, 0), 0);
    hid_close(key);  // waits for the reader, which still reports the device gone to `log`
}

TEST_F(HidLayer, UnpluggedDeviceClosesPromptlyAndComesBack)
{
    scripted_interface iface;
    const uint32_t key = plug_interface("/dev/hidraw1", L"42", &iface);
    received_log log;
    ASSERT_EQ(hid_open(key, &log, log_reports), 1);

    // A write waiting for an answer that never comes ends when the device goes.
    const auto before = std::chrono::steady_clock::now();
    std::thread writer([&] {
        uint8_t silent[128] = {0x41};
        EXPECT_EQ(hid_write(key, silent, 1, 5000, wait_matching_report, 0x41), 0);
    });
    std::this_thread::sleep_for(20ms);
    backend->unplug("/dev/hidraw1");
    writer.join();
    ASSERT_TRUE(eventually([&] { return !hid_is_open(key); }));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2000ms);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(log.lock);
        return log.gone == 1;
    }));

    // Plugged again under another node: the rescan finds it as the same
    // interface and opens it again for its owner.
    backend->plug(make_probe("/dev/hidraw7", test_vendor, test_interface_product, L"42"),
                  [&](const report& out) { return iface(out); });
    hid_rescan();
    EXPECT_EQ(hid_device_count(), 1u);
    ASSERT_TRUE(hid_is_open(key));
    uint8_t data[128] = {0x40};
    EXPECT_EQ(hid_write(key, data, 1, 1000, wait_matching_report, 0x40), 64);

    // The reader of a device that went away has ended already, so the close
    // does not wait for it.
    backend->unplug("/dev/hidraw7");
    ASSERT_TRUE(eventually([&] { return !hid_is_open(key); }));
    const auto close_start = std::chrono::steady_clock::now();
    hid_close(key);
    EXPECT_LT(std::chrono::steady_clock::now() - close_start, 200ms);
    // Closed by its owner: a rescan no longer reopens it.
    backend->plug(make_probe("/dev/hidraw7", test_vendor, test_interface_product, L"42"));
    hid_rescan();
    EXPECT_FALSE(hid_is_open(key));
}

TEST_F(HidLayer, VirtualComPortsOfTheConfiguredProducts)
{
    backend->add_serial_node(test_vendor, test_cdc_product, "/dev/ttyACM2");
    backend->add_serial_node(test_vendor, test_interface_product, "/dev/ttyACM3");
    backend->add_serial_node(0x0001, test_cdc_product, "/dev/ttyACM4");
    EXPECT_EQ(cdc_com_ports(), std::vector<uint32_t>{99});  // ttyACM2 is COM99
}

}  // namespace
}  // namespace server::usb::testing
