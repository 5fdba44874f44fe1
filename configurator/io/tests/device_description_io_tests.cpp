/*
 * Checks how the text in memory bank 2 of a control device is read and written over a simulated
 * bus. The fixture gives the bench control-device settings and installs a predicate that claims
 * the device; the tests then fill the simulated bank, run a read or write, and compare settings
 * images, simulated cells and recorded frames. Reads land in the device's settings, while writes
 * take their text from settings_backup. The predicate is shared beyond the fixture, so it is set
 * before and cleared after each fixture test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "configurator/io/device_description_io.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

class DeviceDescriptionIO : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bench starts with BaseDALI2DeviceSettings, but settings() and working() static_cast
        // to the control-device type, so both objects must be replaced before either helper is
        // used.
        b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        b.device->settings_backup = std::make_shared<BaseDALI2ControlDeviceSettings>();
        b.sim->make_bank(0, 0x1A);
        b.sim->capabilities = 0x00;
        tavrish_control_device_service() = [](const CDALIDevice&) { return true; };
    }
    void TearDown() override { tavrish_control_device_service() = nullptr; }
    void device_text(const char* text)
    {
        test_dali_device::bank& bank2 = b.sim->make_bank(2, 0x40);
        const size_t n = std::strlen(text);
        // The text starts at cell 3 and may fill 29 cells, 3..31. "Hall" puts its zero in cell 7;
        // a text of 29 characters leaves no room for one. Cells behind the text keep the bank's
        // own filling.
        for (size_t i = 0; i <= n && i < 29; ++i) bank2.cells[3 + i] = static_cast<uint8_t>(i < n ? text[i] : 0);
    }
    BaseDALI2ControlDeviceSettings& settings()
    {
        return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings);
    }
    BaseDALI2ControlDeviceSettings& working()
    {
        return static_cast<BaseDALI2ControlDeviceSettings&>(*b.device->settings_backup);
    }

    io_bench b{true};
    BaseDALI2_TavrishControlDeviceIO io;
};

TEST_F(DeviceDescriptionIO, ReadingStopsAtTheTerminator)
{
    device_text("Hall 2");
    EXPECT_EQ(BaseDALI2_TavrishControlDeviceIO::read_device_description(*b.device, settings()), io_success);
    const DALI2MemoryBank& bank2 = settings().get_memory_bank(2);
    for (unsigned c = 3; c <= 9; ++c) EXPECT_TRUE(bank2[c].has_value()) << c;
    EXPECT_FALSE(bank2[10].has_value());
    EXPECT_EQ(bank2[3], 'H');
    EXPECT_EQ(bank2[9], 0);
    // One read per cell; the first also learns cell 0 and checks the pointer.
    size_t reads = 0;
    for (const auto& t : b.texts()) reads += t == "D24 0BFE3C";
    // Seven cells, 3..9, plus the read of cell 0 make eight.
    EXPECT_EQ(reads, 8u);

    device_text("ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    // A fresh image, so that cells left from the first text cannot satisfy the checks.
    settings() = BaseDALI2ControlDeviceSettings();
    EXPECT_EQ(BaseDALI2_TavrishControlDeviceIO::read_device_description(*b.device, settings()), io_success);
    EXPECT_EQ(settings().get_memory_bank(2)[31], '2');
    // Without a terminator the read ends after cell 31, although the simulated bank goes on to
    // 0x40.
    EXPECT_FALSE(settings().get_memory_bank(2)[32].has_value());
}

TEST_F(DeviceDescriptionIO, WritingSendsTheTextWithItsTerminatorAndRelocks)
{
    test_dali_device::bank& bank2 = b.sim->make_bank(2, 0x40);
    DALI2MemoryBank& edited = working().get_memory_bank(2);
    edited[3] = 'O';
    edited[4] = 'K';
    edited[5] = 0;
    edited[6] = 'x';  // after the terminator: not part of the text
    EXPECT_EQ(BaseDALI2_TavrishControlDeviceIO::write_device_description(*b.device, working()), io_success);
    EXPECT_EQ(bank2.cells[3], 'O');
    EXPECT_EQ(bank2.cells[5], 0);
    EXPECT_EQ(bank2.cells[6], static_cast<uint8_t>(0x16)) << "unchanged";
    EXPECT_EQ(b.sim->writes, 3 + 2) << "the unlock, three cells, the lock";
    EXPECT_TRUE(b.sim->is_locked(2));

    b.clear();
    // An image whose first text cell is unknown succeeds without a frame; settings without bank 2
    // give io_not_applicable further down.
    edited[3].reset();
    EXPECT_EQ(BaseDALI2_TavrishControlDeviceIO::write_device_description(*b.device, working()), io_success);
    EXPECT_TRUE(b.texts().empty());

    // A device never read holds no description: nothing to send, no failure.
    working() = BaseDALI2ControlDeviceSettings();
    EXPECT_EQ(BaseDALI2_TavrishControlDeviceIO::write_device_description(*b.device, working()), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());
}

TEST_F(DeviceDescriptionIO, OtherMakersDevicesHaveNoDescription)
{
    device_text("Hall");
    EXPECT_EQ(io.get_io_action_vector(io_read, *b.device).back().name, "Reading device description");
    EXPECT_EQ(io.get_io_action_vector(io_write, *b.device).back().name, "Writing device description");
    EXPECT_EQ(io.read_device(*b.device), io_success);
    EXPECT_TRUE(settings().has_memory_bank(2));

    tavrish_control_device_service() = nullptr;
    settings() = BaseDALI2ControlDeviceSettings();
    for (const auto& a : io.get_io_action_vector(io_read, *b.device)) EXPECT_NE(a.name, "Reading device description");
    EXPECT_EQ(io.read_device(*b.device), io_success) << "the generic result with nothing to do";
    EXPECT_FALSE(settings().has_memory_bank(2));
}

TEST_F(DeviceDescriptionIO, AnEmptyBank2NeedsARead)
{
    device_text("Hall");
    b.sim->power_cycle_notification = true;
    b.sim->application_controller_enabled = true;
    GenericDALI2_ControlDeviceIO generic;
    // The generic read leaves bank 2 out, so its own check is satisfied afterwards while this I/O
    // still asks for a read.
    ASSERT_EQ(generic.read_device(*b.device), io_success);
    EXPECT_FALSE(generic.needs_read(*b.device));
    EXPECT_TRUE(io.needs_read(*b.device));
    EXPECT_EQ(io.read_device(*b.device), io_success);
    EXPECT_FALSE(io.needs_read(*b.device));
}

TEST(BankLocationWalk, StopsAtTheEnd)
{
    // The second argument is the last cell allowed: 3 steps to 4, but standing on 31 with 31 as
    // the last throws instead of moving on.
    EXPECT_EQ(advance_bank_location({2, 3, 1}, {2, 31, 1}).cell, 4);
    EXPECT_THROW(advance_bank_location({2, 31, 1}, {2, 31, 1}), std::out_of_range);
    EXPECT_THROW(advance_bank_location({2, 254, 1}, {2, 254, 1}), std::out_of_range);
}

}  // namespace
