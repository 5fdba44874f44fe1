// The ZERA DALI socket against its simulated twin: a two-socket luminaire
// whose sockets keep the luminaire's data in bank 1.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/io/gear/zera_socket_io.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_zera_socket.h"

namespace {

constexpr uint8_t sa = 9;  // address byte 0x13
using settings_t = ZeraDaliSocket_DeviceSettings;

struct socket_bench {
    socket_bench()
    {
        auto owned = std::make_unique<SimCompositeZeraDALISocket>(zera_luminaires()[0].gtin);
        twin = owned.get();
        twin->set_part_short_address(0, sa);
        twin->set_part_short_address(1, sa + 1);
        twin->set_oem_identification_numbers(0x0102030405060708ull);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        bench->device->type = 427;
        // A device first seen as DALI-1 gear: its known values are kept.
        auto old = std::make_shared<BaseClass0_DeviceSettings>();
        old->max_level = 200;
        old->validity.set(BaseClass0_DeviceSettings::max_level_bit);
        bench->device->settings = old;
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    SimZeraDALISocket& socket(uint8_t k = 0) { return *twin->parts.at(k); }
    SimCompositeZeraDALISocket* twin;
    std::unique_ptr<gear_test_bench> bench;
    zera_dali_socket_io io;
};

TEST(ZeraSocket, AReadMakesSocketSettingsAndFillsBank1AndTheLevels)
{
    socket_bench b;
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_EQ(b.io.get_extended_read_step_count(*b.bench->device), 37);
    auto* s = zera_dali_socket_io::get_or_create_socket_settings(*b.bench->device);
    EXPECT_EQ(s, b.bench->device->settings.get());
    EXPECT_EQ(dali_parameters_adapter(s).get_max_level(), 200) << "carried over from the DALI-1 settings";
    EXPECT_TRUE(is_io_success(b.io.read_device(*b.bench->device)));
    EXPECT_TRUE(s->bank1->has_values(3, 14)) << "bank 1 cells 3..16, its last location";
    EXPECT_EQ(s->bank1->get_u64({1, 9, 8}, 0), 0x0102030405060708ull);
    EXPECT_TRUE(s->has_parameters(9, 2));
    EXPECT_TRUE(s->has_parameters(30, 16));
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));
    EXPECT_EQ(b.io.get_extended_read_step_count(*b.bench->device), 27);

    // Bank 1 complete: the extended read sends no bank frame.
    b.bench->clear();
    EXPECT_TRUE(is_io_success(b.io.read_device_extended(*b.bench->device)));
    for (const std::string& f : b.bench->sent()) EXPECT_NE(f, "D16 C301") << "no bank-1 read";
}

// The frames of a socket write: fade time, then rate, the power-on and
// failure levels, the scenes (scene 2 at scene2, no other) when known.
texts socket_write(uint8_t power_on, uint8_t scene2, bool scenes = true)
{
    standard_gear_write levels;
    levels.scenes[2] = scene2;
    levels.with_scenes = scenes;
    return texts{"D16x2 DTR(00) 132E", "D16x2 DTR(07) 132F", fmt::format("D16x2 DTR({:02X}) 132D", power_on),
                 "D16x2 DTR(FE) 132C"} +
           levels.scene_frames(0x13);
}

TEST(ZeraSocket, AWriteSendsEveryKnownLevelAndNeverMinOrMax)
{
    socket_bench b;
    ASSERT_TRUE(is_io_success(b.io.read_device(*b.bench->device)));
    b.bench->edit_from_held();
    auto& w = static_cast<settings_t&>(*b.bench->device->settings_backup);
    // Changed on the socket since the read: the unedited write brings it back.
    b.socket().set_cell(gear_cell::power_on, 3);
    b.socket().set_cell(gear_cell::scene0 + 5, 3);
    b.bench->clear();
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.bench->sent(), socket_write(0xFE, 0xFF));
    EXPECT_EQ(b.socket().cell(gear_cell::power_on), 254);
    EXPECT_EQ(b.socket().cell(gear_cell::scene0 + 5), 255);

    w.set_parameter(6, 50);   // MIN LEVEL: not this family's to write
    w.set_parameter(9, 200);  // POWER ON LEVEL
    w.set_parameter(32, 77);  // scene 2
    b.bench->clear();
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.bench->sent(), socket_write(0xC8, 77));
    EXPECT_EQ(b.socket().cell(gear_cell::scene0 + 2), 77);
    EXPECT_EQ(b.socket(1).cell(gear_cell::scene0 + 2), 255) << "the other socket keeps its scene";

    // Without all sixteen scenes no scene goes out.
    w.set_parameter(33, 78);
    w.clear_parameter(40);
    b.bench->clear();
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.bench->sent(), socket_write(0xC8, 77, false));
}

TEST(ZeraSocket, AFullWriteBringsBackTheGroups)
{
    socket_bench b;
    ASSERT_TRUE(is_io_success(b.io.read_device(*b.bench->device)));
    b.bench->edit_from_held();
    auto& w = static_cast<settings_t&>(*b.bench->device->settings_backup);
    w.set_groups(0x0005);
    b.bench->device->full_write_pending = true;
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.socket().cell(gear_cell::groups_low), 0x05);

    // Another tool took the socket out of its groups; a plain write leaves
    // the groups alone, a full write brings them back.
    b.socket().set_cell(gear_cell::groups_low, 0);
    b.bench->device->full_write_pending = false;
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.socket().cell(gear_cell::groups_low), 0);
    b.bench->device->full_write_pending = true;
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
    EXPECT_EQ(b.socket().cell(gear_cell::groups_low), 0x05);
}

TEST(ZeraSocket, ARefusedGroupWriteFailsTheWriteBeforeAnyLevel)
{
    socket_bench b;
    ASSERT_TRUE(is_io_success(b.io.read_device(*b.bench->device)));
    b.bench->edit_from_held();
    auto& w = static_cast<settings_t&>(*b.bench->device->settings_backup);
    w.set_groups(0x0004);
    w.set_parameter(9, 200);
    b.bench->device->groups_changed = true;
    b.bench->bus->clear_devices();  // the luminaire is gone
    b.bench->clear();
    EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_command_failed);
    for (const std::string& f : b.bench->sent()) EXPECT_EQ(f.find("132D"), std::string::npos) << "no level after it";
    EXPECT_TRUE(b.bench->device->groups_changed);

    BaseDALI2Gear_DeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.bench->device, other), io_wrong_settings);
    EXPECT_EQ(b.io.get_write_step_count(*b.bench->device, other), 0);
    EXPECT_EQ(b.io.get_write_step_count(*b.bench->device, w), 6 + 1 + 1 + 16);
}

}  // namespace
