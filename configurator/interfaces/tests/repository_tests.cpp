/*
 * Exercises the interface repository: registering, looking up and removing interfaces, and the USB
 * scan that compares the registered ones with the devices present. Repository tests register
 * interfaces and compare the resulting list in order. Scan tests fill the fixture's USB list,
 * start a scan and read back pairs of notice kind and port id, where 1 is a device found, 2 one
 * removed and 3 one reconnected. The scan runs apart from the caller, so a test has to wait for
 * its end before it can judge that nothing was posted or start another.
 */
#include <thread>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/interfaces/tests/interfaces_test_fixture.h"

using namespace std::chrono;

namespace {

using Repository = interfaces_test;
using UsbScan = interfaces_test;

// Reads the list through instance(), while the tests register through repository(), so the
// comparisons rely on both giving the same object. Equality of shared_ptr compares pointers: an
// expected list checks identity and order, not equal contents.
std::vector<std::shared_ptr<BaseDALIBusInterface>> all_interfaces()
{
    std::vector<std::shared_ptr<BaseDALIBusInterface>> all;
    DALIInterfacesRepository::instance().get_all_interfaces(all);
    return all;
}

}  // namespace

TEST_F(Repository, RegistrationKeysOnTheOpenOrRememberedPort)
{
    auto& repo = repository();
    const auto open_usb = open_interface(1306, 11);
    const auto unplugged_a = closed_interface(11, 1290, 10);
    const auto unplugged_b = closed_interface(11, 1291, 11);
    const auto unknown_a = std::make_shared<Braxmoor>();
    const auto unknown_b = std::make_shared<Braxmoor>();
    struct row {
        std::shared_ptr<BaseDALIBusInterface> iface;
        bool registered;
    };
    // The rows run from top to bottom against one repository, so a result depends on the rows
    // before it. The second {11, 1290, 10} interface, for example, is refused because unplugged_a
    // already holds that remembered port.
    const row rows[] = {
        {open_usb, true},
        {open_usb, false},                            // the same object
        {open_interface(1306, 11), false},            // the same open port
        {closed_interface(11, 1306, 26), false},      // remembers the port that is open
        {unplugged_a, true},                          // two closed interfaces both stay
        {unplugged_b, true},
        {closed_interface(11, 1290, 10), false},
        {unknown_a, true},                            // nothing to tell them apart by
        {unknown_b, true},
        {std::make_shared<DALISimBus>(), false},      // not bound to the library
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(repo.register_interface(rows[i].iface), rows[i].registered) << i;
    EXPECT_EQ(all_interfaces(), (std::vector<std::shared_ptr<BaseDALIBusInterface>>{open_usb, unplugged_a, unplugged_b,
                                                                                   unknown_a, unknown_b}));
    // Closed interfaces count as port 0 here, not as the port they remember, so five registered
    // interfaces give five entries of which one is nonzero.
    std::vector<int> ports;
    repo.get_port_ids(ports);
    EXPECT_EQ(ports, (std::vector<int>{1306, 0, 0, 0, 0}));
}

TEST_F(Repository, LookupsAndRemoval)
{
    auto& repo = repository();
    const auto closed = closed_interface(11, 1290, 10);
    const auto usb_a = open_interface(1306, 11);
    const auto serial = open_interface(5, 8);
    for (const auto& i : {closed, usb_a, serial}) ASSERT_TRUE(repo.register_interface(i));

    EXPECT_EQ(repo.getInterface(0), nullptr);  // a closed port is not port 0
    EXPECT_EQ(repo.getInterface(1306), usb_a);
    EXPECT_EQ(repo.getInterface(5), serial);
    // The closed interface remembers 1290 (1280 + serial 10), but this look-up goes by the open
    // port, so it stays unfound.
    EXPECT_EQ(repo.getInterface(1290), nullptr);
    // A network made for a port takes the interface registered under it.
    install_repository_services();
    const auto network = std::make_shared<CDALINetwork>(int32_t{5});
    EXPECT_EQ(network->bus_interface, serial);
    EXPECT_EQ(network->interface_type, 8);
    // Port 6 has no registered interface: the network is still made and just has no bus.
    EXPECT_EQ(std::make_shared<CDALINetwork>(int32_t{6})->bus_interface, nullptr);
    // Each string fails as a dotted IPv4 address in its own way: empty, three parts, an octet
    // above 255, a name, and a last digit U+0661, which is a Unicode digit but not an ASCII one.
    for (const wchar_t* bad : {L"", L"10.0.0", L"10.0.0.256", L"gateway", L"10.0.0.\u0661"})
        EXPECT_EQ(repo.getDHollinInterface(bad), nullptr);
    EXPECT_EQ(repo.get_plc_next_interface("", 0), nullptr);  // interfaces without a host are not found by it
    EXPECT_EQ(repo.get_pc_mm_interface("", "", ""), nullptr);
    EXPECT_EQ(repo.get_dali_display_interface(""), nullptr);
    EXPECT_EQ(repo.get_dali2_iot_cloud_interface(""), nullptr);

    // Removal takes the object itself, or the one that remembers its port,
    // and keeps the order of the rest.
    repo.remove_interface(std::make_shared<DALISimBus>());
    // A different object from usb_a, with another way of being made, but it remembers 1306, the
    // port on which usb_a is open, so usb_a goes.
    repo.remove_interface(closed_interface(11, 1306, 26));
    EXPECT_EQ(all_interfaces(), (std::vector<std::shared_ptr<BaseDALIBusInterface>>{closed, serial}));
    repo.remove_interface(std::make_shared<Braxmoor>());  // remembers nothing: removes nothing
    repo.remove_interface(closed);
    EXPECT_EQ(all_interfaces(), (std::vector<std::shared_ptr<BaseDALIBusInterface>>{serial}));
}

TEST_F(Repository, GatewayFoundByItsAddress)
{
    auto& repo = repository();
    const auto gateway = std::make_shared<Braxmoor>();
    ASSERT_EQ(gateway->open_named(L"10.0.0.7", true), 16);
    // Runs after the open and before registration, so the gateway is registered with its identity
    // already cached.
    gateway->cache_interface_identity();
    ASSERT_TRUE(repo.register_interface(gateway));
    EXPECT_EQ(repo.getDHollinInterface(L"10.0.0.7"), gateway);
    EXPECT_EQ(repo.getDHollinInterface(L"10.0.0.8"), nullptr);
}

TEST_F(UsbScan, NoticesForArrivalRemovalAndReconnection)
{
    auto& repo = repository();
    // HID serial numbers are read as hexadecimal and added to 1280: "1a" is port 1306, "2b" 1323
    // and "4d" 1357. The serial-port devices get their COM number as port id instead.
    usb->usb = {
        {test_vendor, test_hid_product, "1a", 1, 2, "", ""},
        {test_vendor, test_hid_product, "2b", 1, 3, "", ""},
        {test_vendor, test_hid_product, "4d", 1, 4, "", ""},
        {test_vendor, test_dali2_product, "700", 1, 5, "/dev/ttyACM2", ""},  // COM99
        {test_vendor, test_dali2_product, "60", 1, 6, "/dev/ttyACM5", ""},   // COM102, serial 60 like 0x3c below
        {test_vendor, test_boot_product, "", 1, 7, "/dev/ttyUSB0", ""},      // COM33
    };
    // The interface at 1280 + 0x3c has serial 60, the same number as the DALI-2 device on COM102.
    // It must still be reported as removed, and COM102 as found, so a serial number alone is not
    // enough for a match.
    const std::shared_ptr<BaseDALIBusInterface> registered[] = {
        open_interface(1280 + 0x1a, 11),      // attached and open: nothing
        closed_interface(11, 1280 + 0x2b, 0x2b),  // attached, closed: reconnected
        open_interface(1280 + 0x3c, 11),      // gone: removed
        closed_interface(20, 99, 700),        // attached, closed: reconnected
        open_interface(0x2000000, 16),        // links the scan cannot see stay alone
        open_interface(0x3000000, 18),
        open_interface(0x4000000, 21),
        open_interface(0x1000000, 15),
        open_interface(7, 8),
    };
    for (const auto& i : registered) ASSERT_TRUE(repo.register_interface(i));

    // 0x17 is notify (0x01), HID (0x02), DALI-2 (0x04) and bootloader (0x10) together.
    ASSERT_TRUE(repo.start_usb_scan(0x17));
    // Notices on registered interfaces come first, in the order of registration. The found devices
    // follow by kind, DALI-2, bootloader, HID, although the HID records stand first in the USB
    // list.
    EXPECT_EQ(scan_notices(), (std::vector<std::pair<int, int>>{
                                  {3, 1280 + 0x2b}, {2, 1280 + 0x3c}, {3, 99},  // registered, in order
                                  {1, 102}, {1, 33}, {1, 1280 + 0x4d}}));      // found, in order
    ASSERT_TRUE(repo.wait_for_scan(seconds(5)));

    // Without the notify flag nothing is posted.
    ASSERT_TRUE(repo.start_usb_scan(0x06));
    ASSERT_TRUE(repo.wait_for_scan(seconds(5)));
    platform::MSG msg;
    // Meaningful only because the scan has ended: a notice still on its way would otherwise be
    // missed.
    EXPECT_FALSE(platform::PeekMessage(&msg));
}

TEST_F(UsbScan, OnlyOneScanAtATime)
{
    auto& repo = repository();
    // The closed gate holds the scan in its USB listing, so it is still running while the other
    // calls are made.
    usb->set_gate(false);
    std::atomic<int> started{0};
    std::vector<std::thread> callers;
    // Eight threads compete for the start; exactly one may get true, whichever comes first.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] { started += repo.start_usb_scan(0x07) ? 1 : 0; });
    for (auto& t : callers) t.join();
    EXPECT_EQ(started.load(), 1);
    usb->wait_for_listing();
    EXPECT_TRUE(repo.scan_running());
    EXPECT_FALSE(repo.start_usb_scan(0x07));
    // If this waited for the listing it would hang the test, since the gate is opened further down
    // on this same thread.
    repo.scan_usb_interfaces(0x07);  // returns at once
    EXPECT_TRUE(repo.scan_running());
    // Running out of time gives false and leaves the scan running; the same wait succeeds once the
    // gate is open.
    EXPECT_FALSE(repo.wait_for_scan(milliseconds(50)));
    usb->set_gate(true);
    EXPECT_TRUE(repo.wait_for_scan(seconds(5)));
    // A finished scan must leave the repository ready to accept the next start.
    EXPECT_TRUE(repo.start_usb_scan(0x07));
    EXPECT_TRUE(repo.wait_for_scan(seconds(5)));
    // Both scans had the notify flag, but with nothing registered and no device listed there is
    // nothing to report.
    EXPECT_EQ(scan_notices(seconds(1)), (std::vector<std::pair<int, int>>{}));
}

TEST_F(UsbScan, RescanEmptiesTheListAndWaitsForTheScan)
{
    auto& repo = repository();
    usb->usb = {{test_vendor, test_hid_product, "1a", 1, 2, "", ""}};
    ASSERT_TRUE(repo.register_interface(open_interface(1280 + 0x1a, 11)));
    // The list is emptied before the comparison: an attached, open and registered interface would
    // give no notice, whereas here the same device is reported as found. The scan reports it
    // without registering it, so the list stays empty.
    repo.rescan_interfaces();
    EXPECT_FALSE(repo.scan_running());
    EXPECT_TRUE(all_interfaces().empty());
    EXPECT_EQ(scan_notices(), (std::vector<std::pair<int, int>>{{1, 1280 + 0x1a}}));
}
