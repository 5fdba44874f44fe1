// The QV2 sensor's direct slots on the simulated 24-bit control device (no
// twin of the family).

#include <gtest/gtest.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

struct qv2_bench {
    qv2_bench()
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        sim = owned.get();
        DALI2MemoryBank& b0 = sim24_bank(*sim, 0);
        b0[0] = 0xB0;
        b0[qv2::source_cell] = 0x21;
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(412, 5, device_class::dali2_control_device);
        device->type = 412;
        device->settings = std::make_shared<DALIQV2_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~qv2_bench()
    {
        set_io_document_networks(nullptr);
        dali_utilities::set_bank0_write_mode_values(std::nullopt);
    }
    bool sent(const std::string& text) const
    {
        const auto t = bus->texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALI_QV2_IO io;
};

}  // namespace

TEST(Qv2Direct, ReadTakesCellA6AndTheFactorysPlainSettings)
{
    qv2_bench b;
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_EQ(b.io.get_write_step_count(*b.device, *b.device->settings), 7);
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    auto& s = static_cast<DALIQV2_DeviceSettings&>(*b.device->settings);
    EXPECT_EQ(s.get_memory_bank(0)[qv2::source_cell], 0x21);

    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    const io_results_t plain = b.io.read_device(*b.device);
    EXPECT_TRUE(plain == io_success || plain == io_partial) << plain;

    b.device->settings = std::make_shared<BaseDALI2DeviceSettings>();
    EXPECT_EQ(b.io.read_device(*b.device), io_wrong_settings);
}

TEST(Qv2Direct, WriteOpensBankZeroOnlyWhenItCanAndAlwaysClosesIt)
{
    qv2_bench b;
    DALIQV2_DeviceSettings page;
    page.get_memory_bank(0)[qv2::source_cell] = 0x33;

    // The family's bank-0 write mode is not known: bank 0 is left alone.
    const io_results_t r = b.io.write_device(*b.device, page);
    EXPECT_NE(r, io_command_failed);
    EXPECT_NE(r, io_wrong_settings);
    EXPECT_FALSE(b.sent("D24 C500A7"));
    EXPECT_FALSE(b.sent("D24 C70002"));

    // Known: A7 takes A6; bank 0 locked and the mode restored afterwards.
    dali_utilities::set_bank0_write_mode_values(bank0_write_mode_values{0x8E, 0x80, 0x5A});
    b.bus->sent.clear();
    b.io.write_device(*b.device, page);
    sim24_bank(*b.sim, 0)[0x8E] = 0x07;  // the device byte the write mode reads
    b.io.write_device(*b.device, page);
    const std::vector<std::string> restore{"D24 C70002", "D24x2 0BFE15", "D24 C120FF", "D24 C13000", "D24x2 0BFE18"};
    ASSERT_TRUE(b.sent("D24 C5A733"));
    const auto t = b.bus->texts();
    // After the copy's last attempt.
    const auto at = std::find(t.rbegin(), t.rend(), "D24 C5A733").base();
    ASSERT_GE(t.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at, at + 5), restore);

    // An abort in the copy still closes bank 0 before it passes on.
    b.bus->sent.clear();
    b.bus->before = [&](size_t) {
        if (!b.bus->sent.empty() && (b.bus->sent.back().data >> 16) == 0xC5 && ((b.bus->sent.back().data >> 8) & 0xFF) == 0xA7)
            b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.io.write_device(*b.device, page), DALIOperationAborted);
    b.bus->before = {};
    const auto u = b.bus->texts();
    ASSERT_GE(u.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(u.end() - 5, u.end()), restore);

    BaseDALI2DeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.device, other), io_wrong_settings);
}
