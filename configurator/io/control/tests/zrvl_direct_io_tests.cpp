// The ZRVL power supply's direct slots on the simulated 24-bit control
// device (no twin of the family): banks 2 and 3 set up with a value in
// every cell.

#include <gtest/gtest.h>

#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zrvl_direct_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "platform/archive/archive.h"

namespace {

// Puts a simulated device with short address 5 on a recording bus and registers a matching type
// 355 device in a network list, so that the io object's calls end up in the simulator's banks.
struct zrvl_bench {
    zrvl_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        // The raw pointer must be taken before ownership moves to the bus below; it stays usable
        // only while the bus holds the device.
        sim = owned.get();
        // Cell 2 of bank 0 gives the last accessible bank, so banks 2 and 3 both count as present.
        sim24_bank(*sim, 0)[2] = 3;
        for (uint8_t n : {2, 3}) {
            DALI2MemoryBank& b = sim24_bank(*sim, n);
            b[0] = 0x30;
            b[2] = 0xFF;
            // Each cell gets a value of its own, e.g. 0x10 holds 0x4A, so a byte stored under the
            // wrong cell shows up. Cells 0 to 2 are skipped because they are the bank's header,
            // cell 2 being the lock byte.
            for (unsigned c = 3; c <= 0x30; ++c) b[c] = static_cast<uint8_t>(c ^ 0x5A);
        }
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(355, 5, device_class::dali2_control_device);
        device->type = 355;
        device->settings = std::make_shared<DALIPS_ZRVLDeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // The list was registered by address, so it is withdrawn here, before the members are
    // destroyed.
    ~zrvl_bench() { set_io_document_networks(nullptr); }
    // Collects the cell numbers of the DIRECT WRITE MEMORY frames in sending order: 0xC50304
    // writes 4 to cell 3 and yields 3. Cell 2 is left out because it only carries locking and
    // unlocking. The bank is not part of the frame, so it cannot be told from the result.
    std::vector<int> written() const
    {
        std::vector<int> out;
        for (const auto& f : bus->sent)
            if ((f.data >> 16) == 0xC5 && ((f.data >> 8) & 0xFF) != 2) out.push_back(static_cast<int>((f.data >> 8) & 0xFF));
        return out;
    }
    // The cast is unchecked: do not call this once a test has replaced the settings with another
    // class.
    DALIPS_ZRVLDeviceSettings& settings() { return static_cast<DALIPS_ZRVLDeviceSettings&>(*device->settings); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    zrvl_power_supply_io io;
};

}  // namespace

TEST(ZrvlDirect, ReadFillsBothBankImages)
{
    zrvl_bench b;
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    EXPECT_EQ(b.settings().logs[0x10], 0x10 ^ 0x5A);
    EXPECT_EQ(b.settings().logs[0x22], 0x22 ^ 0x5A);
    // The device does hold a value in 0x11, so an empty cell here shows that the read skips it.
    EXPECT_FALSE(b.settings().logs[0x11].has_value());
    EXPECT_EQ(b.settings().settings[0x30], 0x30 ^ 0x5A);
    EXPECT_FALSE(b.settings().validity.test(0));
    // The step list is still the family's.
    EXPECT_EQ(b.io.get_io_action_vector(io_read, *b.device).back().name, "Reading settings");

    // Another class of settings: 4, the object is left in place.
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_EQ(b.io.read_device(*b.device), io_wrong_settings);
}

TEST(ZrvlDirect, WriteSendsPresentCellsOfBothValues)
{
    zrvl_bench b;
    DALIPS_ZRVLDeviceSettings page;
    // Cell 7 is left out on purpose, making a gap: 8 must still arrive as 9 while 7 keeps 0x5D.
    for (int c : {0x03, 0x04, 0x05, 0x06, 0x08}) page.settings[c] = static_cast<uint8_t>(c + 1);
    const io_results_t r = b.io.write_device(*b.device, page);
    EXPECT_NE(r, io_command_failed);
    EXPECT_NE(r, io_wrong_settings);
    EXPECT_EQ(b.written(), (std::vector<int>{3, 4, 5, 6, 8}));
    EXPECT_EQ(sim24_bank(*b.sim, 3)[8], 9);
    EXPECT_EQ(sim24_bank(*b.sim, 3)[7], 0x07 ^ 0x5A);  // never read: left alone
    EXPECT_EQ(sim24_bank(*b.sim, 3)[2], 0xFF);

    // Without the first value nothing of bank 3 is sent.
    page.settings[0x04].reset();
    // The bus log accumulates, so without clearing it the five cells of the first write would be
    // counted again.
    b.bus->sent.clear();
    b.io.write_device(*b.device, page);
    EXPECT_TRUE(b.written().empty());

    // A cell the device refuses: 5, relocked.
    page.settings[0x04] = 1;
    // Cell 5 comes after 3 and 4 in the sending order, so the write breaks off midway with the
    // bank already unlocked.
    sim24_bank(*b.sim, 3)[5].reset();
    EXPECT_EQ(b.io.write_device(*b.device, page), io_command_failed);
    EXPECT_EQ(sim24_bank(*b.sim, 3)[2], 0xFF);

    BaseDALI2ControlDeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.device, other), io_wrong_settings);
}

TEST(ZrvlDirect, RecordRoundTrips)
{
    DALIPS_ZRVLDeviceSettings s;
    s.logs[0x03] = 7;
    s.settings[0x0A] = 9;
    std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    ASSERT_TRUE(copy);
    // The clone comes back as a base pointer; the cast proves that it kept the derived class and
    // not just the base part.
    auto* c = dynamic_cast<DALIPS_ZRVLDeviceSettings*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->logs[0x03], 7);
    DALIPS_ZRVLDeviceSettings target;
    EXPECT_TRUE(target.assign(s));
    EXPECT_EQ(target.settings[0x0A], 9);
    EXPECT_FALSE(target.assign(BaseDALI2ControlDeviceSettings()));

    // The network-file record: the base's, version 1, bank 2, bank 3.
    platform::CArchive out;
    s.Serialize(out);
    std::vector<uint8_t> bytes = out.buffer();
    DALIPS_ZRVLDeviceSettings back;
    {
        platform::CArchive in(bytes);
        back.Serialize(in);
    }
    EXPECT_EQ(back.logs[0x03], 7);
    EXPECT_EQ(back.settings[0x0A], 9);
    // An absent cell must come back absent, not as 0.
    EXPECT_FALSE(back.settings[0x09].has_value());

    // A newer record version is refused.
    platform::CArchive base_only;
    // The qualified call writes the base part alone, even for a derived object. Its length is
    // therefore the offset of the version byte in the full record, which is changed from 1 to 2
    // before the archive is built.
    static_cast<BaseDALI2DeviceSettings&>(s).BaseDALI2DeviceSettings::Serialize(base_only);
    const size_t at = base_only.buffer().size();
    bytes[at] = 2;
    platform::CArchive newer(bytes);
    DALIPS_ZRVLDeviceSettings refused;
    EXPECT_ANY_THROW(refused.Serialize(newer));
}
