// The bank-cell families on the simulated 24-bit control device (none of
// them has a simulated twin yet): each device's banks are set up with a
// value in every cell.

#include <gtest/gtest.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

// Puts one simulated device at short address 5 on a recording bus and wires it into a network.
// Reads land in device->settings and writes take their values from device->settings_backup, so a
// test can fill one without touching the other. The newest bench holds the global document
// pointer, which is why the tests finish with one bench before they build the next.
template <class Settings>
struct family_bench {
    family_bench(int32_t type, uint8_t last_cell = 0xC0)
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        // The raw pointer is taken before ownership moves to the bus below; afterwards it is the
        // tests' way into the device's banks.
        sim = owned.get();
        // Cell 2 of bank 0 names the last bank that exists, so banks 2, 3 and 5 lie within the
        // range.
        sim24_bank(*sim, 0)[2] = 10;
        for (uint8_t n : {2, 3, 5}) {
            DALI2MemoryBank& b = sim24_bank(*sim, n);
            b[0] = last_cell;
            b[1] = 0;
            b[2] = 0xFF;
            // The value follows from the cell number, so a test can compute what it expects: cell
            // 0x1A holds 0x1A ^ 0x5A = 0x40. The counter is wider than a byte, so the loop would
            // end even with last_cell at 0xFF.
            for (unsigned c = 3; c <= last_cell; ++c) b[c] = static_cast<uint8_t>(c ^ 0x5A);
        }
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->type = type;
        device->settings = std::make_shared<Settings>();
        device->settings_backup = std::make_shared<Settings>();
        list.networks.push_back(network);
        // The address of a member goes into a global here, so the bench must stay where it was
        // built until its destructor clears the pointer.
        set_io_document_networks(&list);
    }
    // Both settings are global and would outlive the bench: the document pointer would dangle, and
    // the feature answer would carry over into the next test.
    ~family_bench()
    {
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = nullptr;
    }
    // The family's own step (the last of the list).
    io_results_t run(io_actions kind)
    {
        const auto steps = io.get_io_action_vector(kind, *device);
        return steps.back().run();
    }
    // Sets a new last cell and refills up to it by the constructor's rule. The lock byte and the
    // cells above last keep what they had.
    void sim24_cells(uint8_t bank, uint8_t last)
    {
        DALI2MemoryBank& b = sim24_bank(*sim, bank);
        b[0] = last;
        for (unsigned c = 3; c <= last; ++c) b[c] = static_cast<uint8_t>(c ^ 0x5A);
    }
    std::string step_name(io_actions kind) { return io.get_io_action_vector(kind, *device).back().name; }
    // The cast is unchecked. It holds only while device->settings is of the bench's own type, so
    // it must not be used after a test has swapped in other settings.
    Settings& settings() { return static_cast<Settings&>(*device->settings); }
    Settings& page() { return static_cast<Settings&>(*device->settings_backup); }
    void with_feature(int feature)
    {
        // Says yes to this one number for whichever device asks, and stays in force until a bench
        // is destroyed.
        adapter_services().device_supports_feature = [feature](const CDALIDevice&, int f) { return f == feature; };
    }
    // The data cells written, in order.
    std::vector<int> written() const
    {
        std::vector<int> out;
        for (const auto& f : bus->sent)
            if ((f.data >> 16) == 0xC5 && ((f.data >> 8) & 0xFF) != 2) out.push_back(static_cast<int>((f.data >> 8) & 0xFF));
        return out;
    }
    void fill_page(uint8_t bank, std::initializer_list<uint8_t> cells)
    {
        // The value c + 1 is stored as a byte. Cells filled by an earlier call stay, so calls add
        // up.
        for (uint8_t c : cells) page().get_memory_bank(bank)[c] = static_cast<uint8_t>(c + 1);
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    control_cell_family_io io;
};

TEST(CellFamilies, ZeroToTenVoltConverter)
{
    family_bench<C0_10V_DALI2_DeviceSettings> b(488);
    ASSERT_EQ(b.run(io_read), io_success);
    const texts s = b.bus->texts();
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 0BFE3C"), 14);  // cell 0 first, then the 13
    EXPECT_EQ(s.back(), "D24 0BFE36");
    EXPECT_EQ(b.settings().get_memory_bank(3)[0x1A], 0x1A ^ 0x5A);
    // Cell 0x07 exists on the device but is not in the list read here, so the settings must show
    // no value for it.
    EXPECT_FALSE(b.settings().get_memory_bank(3)[0x07].has_value());

    family_bench<C0_10V_DALI2_DeviceSettings> w(476);
    w.fill_page(3, {0x04, 0x05, 0x06, 0x07, 0x17, 0x18, 0x19, 0x1A});
    ASSERT_EQ(w.run(io_write), io_success);
    // The page has a value for 0x07, yet it is not sent until the feature below is reported.
    EXPECT_EQ(w.written(), (std::vector<int>{0x04, 0x05, 0x06, 0x17, 0x18, 0x19, 0x1A}));
    // written() goes through the whole recording, so the frames of the first write have to go
    // before the second is judged.
    w.bus->sent.clear();
    w.with_feature(153);
    ASSERT_EQ(w.run(io_write), io_success);
    EXPECT_EQ(w.written(), (std::vector<int>{0x04, 0x05, 0x06, 0x07, 0x17, 0x18, 0x19, 0x1A}));

    // A failure mid-write relocks the bank and reports 5.
    sim24_bank(*w.sim, 3)[0x18].reset();
    EXPECT_EQ(w.run(io_write), io_command_failed);
    EXPECT_EQ(sim24_bank(*w.sim, 3)[2], 0xFF);

    // The poll of the actual values.
    w.bus->sent.clear();
    EXPECT_TRUE(read_c0_10v_actual_values(*w.device));
    // With settings of the base type the poll must refuse before it sends, and the read step must
    // report the wrong type.
    w.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    w.bus->sent.clear();
    EXPECT_FALSE(read_c0_10v_actual_values(*w.device));
    EXPECT_TRUE(w.bus->sent.empty());
    EXPECT_EQ(w.run(io_read), io_wrong_settings);
}

TEST(CellFamilies, QvAirByItsFeature)
{
    family_bench<DALIQV_Air_DeviceSettings> b(431, 0x20);
    EXPECT_EQ(b.step_name(io_read), "Reading settings");
    ASSERT_EQ(b.run(io_read), io_success);  // the whole bank without feature 126
    EXPECT_EQ(b.settings().get_memory_bank(3)[0x20], 0x20 ^ 0x5A);
    // Cell 0xB6 gets a page value in both halves of this test; only the feature decides whether it
    // is sent.
    b.fill_page(3, {0x03, 0xB6});
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write), io_success);
    EXPECT_EQ(b.written(), (std::vector<int>{0x03}));

    // This bench keeps the default last cell 0xC0, so 0xB6 exists on the device.
    family_bench<DALIQV_Air_DeviceSettings> f(431);
    f.with_feature(126);
    f.fill_page(3, {0x03, 0xB6});
    ASSERT_EQ(f.run(io_write), io_success);
    const texts s = f.bus->texts();
    EXPECT_EQ(f.written(), (std::vector<int>{0x03, 0xB6}));
    // One 0x55 and one 0xFF mean that both cells were written under a single unlock and relock.
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C12055"), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C120FF"), 1);
}

TEST(CellFamilies, JtWithoutItsConfigurationCell)
{
    // The bank ends at 0x40, below cell 0x5E. The read still succeeds after a single cell query,
    // and the write then finds no value to send.
    family_bench<DALI_JT_DeviceSettings> b(417, 0x40);
    ASSERT_EQ(b.run(io_read), io_success);
    const texts s = b.bus->texts();
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 0BFE3C"), 1);
    b.page().get_memory_bank(3) = b.settings().get_memory_bank(3);
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io_write), io_not_applicable);
    EXPECT_TRUE(b.bus->sent.empty());

    family_bench<DALI_JT_DeviceSettings> full(417, 0x60);
    ASSERT_EQ(full.run(io_read), io_success);
    EXPECT_EQ(full.settings().get_memory_bank(3)[0x5E], 0x5E ^ 0x5A);
    full.page().get_memory_bank(3) = full.settings().get_memory_bank(3);
    // Just this cell is changed against what was read, and the check below looks at the device
    // itself rather than at the frames.
    full.page().get_memory_bank(3)[0x5E] = 0x11;
    ASSERT_EQ(full.run(io_write), io_success);
    EXPECT_EQ(sim24_bank(*full.sim, 3)[0x5E], 0x11);
}

TEST(CellFamilies, DuzuAndDoviza)
{
    family_bench<DUZUDualDALI_DeviceSettings> d(437, 0x14);
    EXPECT_EQ(d.step_name(io_write), "Writing configuration");
    ASSERT_EQ(d.run(io_read), io_success);
    EXPECT_EQ(d.settings().get_memory_bank(2)[0x14], 0x14 ^ 0x5A);
    d.fill_page(2, {0x03, 0x07, 0x12, 0x13});
    d.bus->sent.clear();
    ASSERT_EQ(d.run(io_write), io_success);
    EXPECT_EQ(d.written(), (std::vector<int>{0x03, 0x07, 0x12}));  // only cells with a value, never 0x13
    // A device that no longer answers at its address: the write step fails,
    // it is not reported done.
    set_sim24_short_address(*d.sim, 9);
    d.fill_page(2, {0x04});
    EXPECT_EQ(d.run(io_write), io_command_failed);

    family_bench<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings> c(452);
    ASSERT_EQ(c.run(io_read), io_success);
    EXPECT_EQ(c.settings().get_memory_bank(5)[0x84], 0x84 ^ 0x5A);
    // Bank 3 fails: bank 5 is not touched.
    family_bench<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings> f(452);
    set_sim24_short_address(*f.sim, 9);
    EXPECT_EQ(f.run(io_read), io_not_supported);
    // A frame beginning C705 would set the pointer into bank 5.
    for (const auto& t : f.bus->texts()) EXPECT_EQ(t.find("D24 C705"), std::string::npos) << t;
    // The bank is asked for first because get_memory_bank may create a missing one.
    EXPECT_FALSE(f.settings().has_memory_bank(5) && f.settings().get_memory_bank(5)[0x84].has_value());
}

TEST(CellFamilies, ZrvlPowerSupplyLogsAndSettings)
{
    family_bench<DALI2PS_DeviceSettings> b(355, 0x30);
    const auto read_steps = b.io.get_io_action_vector(io_read, *b.device);
    // Must be an assertion that stops the test: size() - 2 is unsigned and would wrap with fewer
    // than two steps.
    ASSERT_GE(read_steps.size(), 2u);
    EXPECT_EQ(read_steps[read_steps.size() - 2].name, "Reading logs");
    EXPECT_EQ(read_steps.back().name, "Reading settings");
    // The logs: cell 0 first, then 03..10, then 20..22 from one pointer set
    // each, and one pointer check expecting 0x23.
    b.sim24_cells(2, 0x30);
    ASSERT_EQ(read_steps[read_steps.size() - 2].run(), io_success);
    const texts s = b.bus->texts();
    // Cells 0x03 to 0x10 are 0x10 - 0x03 + 1 = 14 queries after one pointer set, since the
    // device's pointer moves on by itself. The jump to 0x20 needs a new one.
    EXPECT_EQ(s, (texts{"D24 C70200"} + texts{"D24 0BFE3C", "D24 C70203"} + texts(14, "D24 0BFE3C") +
                  texts{"D24 C70220", "D24 0BFE3C", "D24 0BFE3C", "D24 0BFE3C", "D24 0BFE36"}));
    EXPECT_EQ(b.settings().get_memory_bank(2)[0x22], 0x22 ^ 0x5A);
    ASSERT_EQ(b.run(io_read), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(3)[0x30], 0x30 ^ 0x5A);

    // Both 4-byte values must be there, else nothing is sent.
    b.fill_page(3, {0x03, 0x04, 0x05, 0x06});
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io_write), io_not_applicable);
    EXPECT_TRUE(b.bus->sent.empty());
    // Cells 3 to 6 are still in the page, so these four complete the second value and all eight go
    // out.
    b.fill_page(3, {0x07, 0x08, 0x09, 0x0A});
    ASSERT_EQ(b.run(io_write), io_success);
    EXPECT_EQ(b.written(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
}

}  // namespace
