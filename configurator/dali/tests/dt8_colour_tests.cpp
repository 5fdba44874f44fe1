// Colour functions of device-type-8 gear against a simulated colour gear
// that answers QUERY COLOUR VALUE as IEC 62386-209 says.

#include <gtest/gtest.h>

#include <map>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/tests/io_test_bus.h"

using dali_utilities::DALI;

namespace {

// Plays a colour gear on a recording bus and checks the traffic and results of the DALI colour
// functions against it. A test fills the gear's selector map, calls a function on the device, and
// then looks at the result, the commands the gear recorded or the number of frames sent. The three
// DTR registers carry the state between frames: they hold the selector or the arguments before a
// command and the low byte of a value after a query. A process_frame result of -2 means no answer,
// so a selector missing from the map acts as a silent gear.
class sim_colour_gear : public SimDeviceInterface {
public:
    explicit sim_colour_gear(uint8_t short_address) : address_(short_address) {}

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        if (type == DALISimBus::enable_device_type_command) {
            enabled_type_ = static_cast<int>(data);
            return -2;
        }
        if (type != test_dali_device::gear_frame_type) return -2;
        // The preset value must be in DTR0 before the opcode is handled, because the query further
        // down uses DTR0 as its selector.
        if (flags & test_dali_device::dtr_preset_flag) dtr0 = static_cast<uint8_t>(dtr_dt);
        const uint8_t a = static_cast<uint8_t>(data >> 8);
        const uint8_t b = static_cast<uint8_t>(data);
        const int dt = enabled_type_;
        // The device type holds for one gear frame only. It is cleared before the address check,
        // so a DTR write or a frame for another gear uses it up too; ENABLE DEVICE TYPE must come
        // directly before its command.
        enabled_type_ = -1;
        if (a == 0xA3) { dtr0 = b; return -2; }
        if (a == 0xC3) { dtr1 = b; return -2; }
        if (a == 0xC5) { dtr2 = b; return -2; }
        if (a != 2 * address_ + 1 && a != 0xFF) return -2;
        // These queries come before the device type check because they are standard ones. Opcode
        // 152 returns DTR0, which is how the low byte of a colour value is fetched.
        if (b == 152) return dtr0;
        if (b == 160) return 200;
        if (dt != 8) return -2;
        if (b == 250) {
            const auto it = values.find(dtr0);
            if (it == values.end()) return -2;
            // Colour values below 233 are two bytes (high as the answer,
            // low left in DTR0); the levels and the colour type one byte.
            if (dtr0 >= 233) return static_cast<uint8_t>(it->second);
            // Selector 226 with 370 = 0x0172 answers 0x01 and leaves 0x72 in DTR0. That overwrites
            // the selector, so it must be set again before the next query.
            dtr1 = static_cast<uint8_t>(it->second >> 8);
            dtr0 = static_cast<uint8_t>(it->second);
            return dtr1;
        }
        // The registers are copied along with the opcode, since later commands overwrite them.
        commands.push_back({b, dtr0, dtr1, dtr2});
        return -2;
    }

    struct command {
        uint8_t opcode, dtr0, dtr1, dtr2;
        bool operator==(const command&) const = default;
    };
    std::map<uint8_t, uint16_t> values;  // selector -> two-byte value
    std::vector<command> commands;
    uint8_t dtr0 = 0, dtr1 = 0, dtr2 = 0;

private:
    uint8_t address_;
    int enabled_type_ = -1;
};

struct colour_bench {
    colour_bench()
    {
        auto owned = std::make_unique<sim_colour_gear>(4);
        // The pointer is taken before ownership moves to the bus. It does not own the gear and is
        // valid as long as the bus keeps it.
        gear = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 4, device_class::control_gear);
    }
    size_t frames() const { return bus->sent.size(); }
    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    sim_colour_gear* gear = nullptr;
};

TEST(Dt8Colour, TemporaryColoursReachTheGearWithTheirDtrValues)
{
    colour_bench b;
    const uint8_t tc[2] = {0x72, 0x01};
    EXPECT_NE(DALI::set_temporary_colour_temperature(*b.device, tc), 0);
    const uint8_t x[2] = {0x11, 0x22}, y[2] = {0x33, 0x44};
    DALI::set_temporary_xy(*b.device, x, y);
    DALI::set_temporary_rgbw_dimlevel(*b.device, 10, 20, 30, 100);
    using c = sim_colour_gear::command;
    // Values go low byte first: DTR0 0x72 and DTR1 0x01 make 370 mirek. White travels in a second
    // command, where 255 is MASK and leaves the other two channels alone.
    const std::vector<c> expected{{231, 0x72, 0x01, 0}, {224, 0x11, 0x22, 0}, {225, 0x33, 0x44, 0},
                                  {235, 10, 20, 30},    {236, 100, 255, 255}};
    EXPECT_EQ(b.gear->commands, expected);
    // Each command goes to the device's own address behind ENABLE DEVICE TYPE 8.
    EXPECT_EQ(b.bus->texts()[1], "D16 DT8 09E7");
}

TEST(Dt8Colour, ColourTemperatureByColourType)
{
    struct row {
        int colour_type;
        bool ok;
        int16_t value;
        size_t frames;
    };
    // The first frame asks for the colour type. Only type 32, colour temperature, goes on with two
    // more, for the high and the low byte; type 255 succeeds with -1 for no value.
    for (const row& r : {row{32, true, 370, 3}, row{255, true, -1, 1}, row{16, false, 0, 1}}) {
        colour_bench b;
        b.gear->values[240] = static_cast<uint16_t>(r.colour_type);
        b.gear->values[226] = 370;
        int16_t out = 0;
        EXPECT_EQ(DALI::query_colour_temperature(*b.device, out, false), r.ok) << r.colour_type;
        if (r.ok) EXPECT_EQ(out, r.value);
        EXPECT_EQ(b.frames(), r.frames) << r.colour_type;  // xy active: no further traffic
    }
}

TEST(Dt8Colour, QueriesAtAnAddressAndMissingAnswers)
{
    colour_bench b;
    b.gear->values = {{240, 128}, {233, 1}, {234, 2}, {235, 3}, {236, 4}, {237, 5}};
    uint32_t rgb = 0, waf = 0;
    EXPECT_TRUE(DALI::query_address_rgbwaf(*b.device, 0, 4, rgb, waf));
    EXPECT_EQ(rgb, 0x030201u);
    // White and amber did answer, yet one silent channel turns the whole result into MASK, while
    // the call still succeeds.
    EXPECT_EQ(waf, 0xFFFFFFu);  // freecolour silent
    const size_t before = b.frames();
    // An address kind that is not accepted is refused before anything is sent.
    EXPECT_FALSE(DALI::query_address_rgbwaf(*b.device, 16, 4, rgb, waf));
    EXPECT_EQ(b.frames(), before);

    uint32_t levels = 0;
    EXPECT_TRUE(DALI::query_rgbw_dimlevels(*b.device, levels, true));
    // Red is the lowest byte and white the highest.
    EXPECT_EQ(levels, 0x04030201u);
    b.gear->values.erase(234);
    // With green silent the dim level query fails, unlike the query by address above.
    EXPECT_FALSE(DALI::query_rgb_dimlevels(*b.device, levels, false));

    b.gear->values = {{240, 16}, {224, 0x1234}, {225, 0x5678}};
    uint32_t xy = 0;
    EXPECT_TRUE(DALI::query_address_xy(*b.device, 3, 4, xy));
    EXPECT_EQ(xy, 0x12345678u);
    const uint8_t a = 4;
    EXPECT_EQ(DALI::query_colour_value_at(b.device.get(), &a, 225), std::optional<uint16_t>(0x5678));
    EXPECT_EQ(DALI::query_colour_value_at(b.device.get(), &a, 226), std::nullopt);
    uint16_t tc = 0;
    // The gear now reports colour type 16, xy, so there is no colour temperature to return.
    EXPECT_FALSE(DALI::query_address_colour_temperature(*b.device, 0, 4, tc));
}

}  // namespace
