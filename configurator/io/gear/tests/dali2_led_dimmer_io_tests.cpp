// The DALI-2 LED dimmers against their simulated twin: the composite dimmer
// with its channels, banks 0, 2, 9, 10 and 11 and its operating modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"

namespace {

constexpr uint8_t sa = 9;  // address byte 0x13
using settings_t = DALI2DimmerDeviceSettings;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

struct dimmer_bench {
    // 7404: one channel running as device type 6; 7405: two channels with
    // the analogue output bank 11.
    explicit dimmer_bench(int32_t article = 7404, std::set<int> with = {}, const char* suffix = "",
                          std::vector<uint8_t> types = {6})
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        twin->set_part_short_address(0, sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::move(types));
        bench->device->type = 360;
        bench->device->version_number = 0x08;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    ~dimmer_bench() { adapter_services().device_supports_feature = nullptr; }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    SimDALI2Dimmer& channel(uint8_t k = 0) { return *twin->parts.at(k); }
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    std::vector<std::string> step_names(io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& a : io.get_io_action_vector(kind, *bench->device)) out.push_back(a.name);
        return out;
    }
    SimCompositeDALI2Dimmer* twin;
    std::unique_ptr<gear_test_bench> bench;
    DALI2LedDimmersIO io;
};

const texts framework_write{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"};

bool contains(const texts& sent, const std::string& frame)
{
    return std::find(sent.begin(), sent.end(), frame) != sent.end();
}

TEST(Dali2LedDimmer, AReadFillsBanksLevelsAndTheDeviceTypeSixPart)
{
    dimmer_bench b;
    const auto reads = b.step_names(io_read);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "Reading extended scenes settings"), 0) << "feature 9 missing";
    EXPECT_EQ(reads.back(), "Reading Device Type settings");

    b.read_and_edit();
    const settings_t& s = b.held();
    EXPECT_EQ(s.bank0->cells[165], optional_byte(1)) << "one output channel";
    EXPECT_TRUE(s.bank0->has_values(132, 33));
    EXPECT_EQ(s.bank2->cells[4], optional_byte(0x90));
    EXPECT_EQ(s.bank2->cells[33], optional_byte(uint8_t(sa * 2 + 1)));
    EXPECT_TRUE(s.has_parameters(9, 2));
    EXPECT_TRUE(s.has_parameters(30, 16));
    EXPECT_TRUE(s.has_parameters(46, 8)) << "the device-type-6 answers";
    EXPECT_EQ(get_led_dimmer_device_kind(*b.bench->device), 6);
    EXPECT_EQ(get_led_dimmer_channel_count(*b.bench->device), 1);
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));

    // What is known is not asked again.
    ASSERT_TRUE(is_io_success(b.io.run_io_actions(io_read, *b.bench->device)));
    EXPECT_FALSE(contains(b.bench->sent(), "D16 C300")) << "no bank-0 read the second time";
}

// The frames of a dimmer write: the framework's, MIN, MAX and the fades,
// the bank-2 cells 6 and 12, then the power-on and failure levels and the
// scenes of the device-type part.
texts dimmer_write(const standard_gear_write& levels, uint8_t cell6, uint8_t cell12)
{
    standard_gear_write fades = levels;
    fades.power_on.reset();
    fades.failure.reset();
    standard_gear_write part = levels;
    part.min.reset();
    part.max.reset();
    part.fade_rate.reset();
    part.fade_time.reset();
    part.extended_fade.reset();
    return framework_write + fades.parameters(0x13) + bank_write_frames(0x13, 2, {{6, {cell6}}, {12, {cell12}}}) +
           part.frames(0x13);
}

TEST(Dali2LedDimmer, AWriteSendsEveryKnownValueExactly)
{
    dimmer_bench b;
    b.read_and_edit();
    const uint8_t cell6 = b.held().bank2->cells[6].value(), cell12 = b.held().bank2->cells[12].value();
    standard_gear_write levels;
    levels.min = b.held().get_parameter(6);
    // Changed on the dimmer since the read: the unedited write brings it back.
    b.channel().accessible_bank(2)->cells[6] = static_cast<uint8_t>(cell6 ^ 1);
    b.channel().set_cell(gear_cell::scene0 + 3, 9);
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), dimmer_write(levels, cell6, cell12));
    EXPECT_EQ(b.channel().bank_byte(2, 6), cell6);
    EXPECT_EQ(b.channel().cell(gear_cell::scene0 + 3), 255);

    b.bench->clear();
    settings_t& w = b.working();
    const uint8_t old_min = b.held().get_parameter(6);
    w.set_parameter(6, static_cast<uint8_t>(old_min + 4));        // MIN LEVEL
    w.set_parameter(9, 200);                                       // POWER ON LEVEL
    w.set_parameter(33, 77);                                       // scene 3
    w.bank2->cells[6] = 0x01;                                      // broadcast disabled
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    levels.min = static_cast<uint8_t>(old_min + 4);
    levels.power_on = 200;
    levels.scenes[3] = 77;
    EXPECT_EQ(b.bench->sent(), dimmer_write(levels, 0x01, cell12));
    EXPECT_EQ(b.channel().bank_byte(2, 6), 0x01);
    EXPECT_EQ(b.channel().bank_byte(2, 2), 0xFF) << "bank 2 locked again";
    EXPECT_EQ(b.held().bank2->cells[6], optional_byte(0x01)) << "the device's settings follow";
    EXPECT_EQ(b.held().get_parameter(33), 77);

    // A scene not known: no scene goes out, the rest does.
    w.clear_parameter(34);
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    levels.with_scenes = false;
    EXPECT_EQ(b.bench->sent(), dimmer_write(levels, 0x01, cell12));
}

TEST(Dali2LedDimmer, ARefusedBankCellLeavesTheBankLockedAndTheWriteFailed)
{
    dimmer_bench b;
    b.read_and_edit();
    b.working().bank2->cells[6] = 0x01;
    b.working().bank2->cells[12] = 7;  // a PWM step the dimmer does not have
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_EQ(b.channel().bank_byte(2, 2), 0xFF) << "locked again after the failure";
    EXPECT_EQ(b.held().bank2->cells[6], optional_byte(0x01)) << "the cell the dimmer took";
    EXPECT_NE(b.held().bank2->cells[12], optional_byte(7)) << "the cell it refused";
    EXPECT_FALSE(contains(b.bench->sent(), "D16x2 DTR(C8) 132D"));
}

TEST(Dali2LedDimmer, AModeChangeReadsTheChannelsBackAndDropsTheColourPart)
{
    dimmer_bench b;
    b.read_and_edit();
    b.held().get_or_create_dt8();
    ASSERT_TRUE(DALI2LedDimmersIO::set_operating_mode(*b.bench->device, dimmer_mode::switching,
                                                      std::chrono::milliseconds(0)));
    EXPECT_EQ(b.bench->sent().front(), "D16x2 DTR(91) 1323");
    EXPECT_EQ(b.held().bank2->cells[4], optional_byte(dimmer_mode::switching));
    EXPECT_EQ(b.held().get_dt8_settings(), nullptr);
    EXPECT_EQ(b.bench->device->extype(), 1) << "the enabled channels of bank 2 cell 5";
    EXPECT_EQ(get_led_dimmer_device_kind(*b.bench->device), 7);

    // The reset-behaviour store opens bank 7 and closes it again.
    b.bench->clear();
    EXPECT_TRUE(DALI2LedDimmersIO::store_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C307", "D16 A302", "D16x2 1381", "D16 C755", "D16 A301", "D16 C701",
                                      "D16 A302", "D16 C7FF"}));

    // Settings of another class: every step refuses without a frame.
    b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    b.bench->clear();
    EXPECT_FALSE(DALI2LedDimmersIO::set_operating_mode(*b.bench->device, 0x90, std::chrono::milliseconds(0)));
    EXPECT_EQ(b.io.read_device(*b.bench->device), io_wrong_settings);
    EXPECT_TRUE(b.bench->sent().empty());
}

TEST(Dali2LedDimmer, AnalogueOutputsAndExtendedScenes)
{
    dimmer_bench b(7405, {9, 10});
    const auto writes = b.step_names(io_write);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "Writing extended scenes settings"), 1);
    b.read_and_edit();
    EXPECT_EQ(get_led_dimmer_channel_count(*b.bench->device), 2);
    EXPECT_TRUE(b.held().bank11->has_values(3, 3));
    EXPECT_TRUE(b.held().bank11->has_values(19, 3)) << "the second channel's cells";
    EXPECT_EQ(b.held().bank10.cells[0], optional_byte(0x52)) << "the whole of bank 10";

    settings_t& w = b.working();
    w.bank11->cells[19] = 0x20;
    w.bank11->cells[20] = 0x21;
    w.bank11->cells[21] = 0x22;
    EXPECT_TRUE(DALI2LedDimmersIO::write_analog_channel_config(*b.bench->device, w, 1, std::chrono::milliseconds(0)));
    EXPECT_EQ(b.channel().bank_byte(11, 20), 0x21);
    EXPECT_EQ(b.held().bank11->cells[21], optional_byte(0x22)) << "read back into the device's settings";
    EXPECT_EQ(b.channel().bank_byte(11, 2), 0xFF);
    EXPECT_FALSE(DALI2LedDimmersIO::write_analog_channel_config(*b.bench->device, w, 2, std::chrono::milliseconds(0)));

    b.bench->clear();
    w.bank10.cells[5] = 0x44;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_TRUE(contains(b.bench->sent(), "D16 C744"));
    EXPECT_EQ(b.channel().bank_byte(10, 5), 0x44);
    EXPECT_EQ(b.channel().bank_byte(10, 2), 0xFF);
}

// A page's Write (the write of the settings given) sends the extended scenes
// of a dimmer that keeps them, as the write steps do; without the feature
// bank 10 is left alone.
TEST(Dali2LedDimmer, APagesWriteSendsTheExtendedScenes)
{
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        dimmer_bench b(7405, extended ? std::set<int>{9, 10} : std::set<int>{10});
        b.read_and_edit();
        settings_t& w = b.working();
        w.bank10.cells[3 + 5 * 2 + 2] = 0x0A;
        const uint8_t before = b.channel().bank_byte(10, 3 + 5 * 2 + 2);
        EXPECT_EQ(b.io.write_device(*b.bench->device, w), io_success);
        EXPECT_EQ(b.channel().bank_byte(10, 3 + 5 * 2 + 2), extended ? 0x0A : before);
        EXPECT_EQ(b.channel().bank_byte(10, 2), 0xFF) << "locked again";
    }
}

TEST(Dali2LedDimmer, InColourModeTheDeviceTypeStepsAreTheColourPartsOnly)
{
    // 7403 "TW": two tunable-white channels shown as one colour unit.
    dimmer_bench b(7403, {}, "TW", {8});
    b.read_and_edit();
    EXPECT_EQ(b.held().bank2->cells[4], optional_byte(dimmer_mode::colour));
    EXPECT_EQ(get_led_dimmer_device_kind(*b.bench->device), 8);
    ASSERT_NE(b.held().get_dt8_settings(), nullptr) << "the colour part lives in the dimmer's settings";
    EXPECT_TRUE(b.held().get_dt8_settings()->has_tc_physical_coolest());
    EXPECT_FALSE(b.held().has_parameters(46, 1)) << "no device-type-6 queries";

    // The write sends the colour part as it stands, and nothing of device type 6.
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    const texts sent = b.bench->sent();
    ASSERT_GE(sent.size(), framework_write.size());
    EXPECT_TRUE(std::equal(framework_write.begin(), framework_write.end(), sent.begin()));
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& f) { return f.find("DT8") != std::string::npos; }));
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& f) { return f.find("DT6") != std::string::npos; }));
}

TEST(Dali2LedDimmer, ChannelCountsAndKindsFromTheSettings)
{
    dimmer_bench b;
    CDALIDevice& d = *b.bench->device;
    settings_t& s = b.held();
    s.bank0->cells[165].reset();
    const std::pair<uint8_t, uint8_t> codes[] = {{133, 4}, {140, 2}, {13, 3}, {11, 1}, {99, 0}};
    for (const auto& [code, channels] : codes) {
        s.bank0->cells[140] = code;
        EXPECT_EQ(get_led_dimmer_channel_count(d), channels) << int(code);
    }
    s.bank0->cells[165] = 3;
    const std::pair<uint8_t, int> modes[] = {{145, 7}, {146, 8}, {150, 4}, {147, 6}};
    for (const auto& [mode, kind] : modes) {
        s.bank2->cells[4] = mode;
        EXPECT_EQ(get_led_dimmer_device_kind(d), kind) << int(mode);
        EXPECT_EQ(get_led_driver_device_type(d), kind) << int(mode);
    }
    s.bank2->cells[4] = 147;
    EXPECT_EQ(get_led_dimmer_logical_channel_count(d), 2);
    s.bank2->cells[4] = 146;
    EXPECT_EQ(get_led_dimmer_logical_channel_count(d), 1);
    s.bank2->cells[4].reset();
    EXPECT_EQ(get_led_dimmer_logical_channel_count(d), 3);

    // The parts of one dimmer share the images of its common banks.
    CDALIDevice other_part(360, sa + 1, device_class::control_gear);
    other_part.settings = std::make_shared<settings_t>();
    ASSERT_TRUE(tree_services().share_settings);
    tree_services().share_settings(other_part, d);
    auto& shared = static_cast<settings_t&>(*other_part.settings);
    EXPECT_EQ(shared.bank2, s.bank2);
    EXPECT_EQ(shared.bank11, s.bank11);
    EXPECT_NE(shared.bank0, s.bank0) << "each channel keeps its own bank 0";
    EXPECT_NE(&shared.bank10, &s.bank10);

    // The adapters find the dimmer's member banks and parts.
    EXPECT_EQ(memory_bank_adapter(9, &s).get_settings_bank(false), s.bank9.get());
    EXPECT_EQ(memory_bank_adapter(4, &s).get_settings_bank(true), nullptr);
    dali_parameters_adapter parameters(&s);
    ASSERT_TRUE(parameters.is_valid());
    s.set_parameter(8, 0x7A);
    EXPECT_EQ(parameters.get_fade_time(), 7);
    EXPECT_EQ(parameters.get_fade_rate(), 10);
}

}  // namespace

namespace {

TEST(Dali2LedDimmer, StoringTheResetDefaultsKeepsBankSevenOpenWhileTheDriverWorks)
{
    dimmer_bench b;
    const auto previous = adapter_services().store_reset_defaults;
    install_dali2_dimmer_services();
    b.bench->clear();
    reset_behavior_adapter reset(b.bench->device);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(reset.store_current_as_defaults());
    const auto took = std::chrono::steady_clock::now() - start;
    adapter_services().store_reset_defaults = previous;

    // DTR1 = 7, DTR0 = 2, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION 0x55;
    // DTR0 = 1, WRITE MEMORY LOCATION 1; after the pause DTR0 = 2, WRITE
    // MEMORY LOCATION 0xFF: the one enable stands, nothing else was sent.
    const texts open{"D16 C307", "D16 A302", "D16x2 1381", "D16 C755"};  // bank 7 unlocked
    const texts command{"D16 A301", "D16 C701"};                           // cell 1 := 1, no new enable
    const texts relock{"D16 A302", "D16 C7FF"};
    EXPECT_EQ(b.bench->sent(), open + command + relock);
    EXPECT_GE(took, std::chrono::milliseconds(1100)) << "the bank stays open while the defaults are stored";
    EXPECT_EQ(b.channel().bank_byte(7, 1), 1) << "the driver took the command";
    EXPECT_EQ(b.channel().bank_byte(7, 2), 0xFF) << "and its bank is locked again";

    // A driver that has left its address answers no lock byte: the store
    // is no success, whatever the command frames seemed to do.
    b.twin->set_part_short_address(0, 40);
    install_dali2_dimmer_services();
    EXPECT_FALSE(reset.store_current_as_defaults());
    adapter_services().store_reset_defaults = previous;

    // Other families have no such command.
    auto other = std::make_shared<CDALIDevice>(442, 4, device_class::control_gear);
    other->settings = std::make_shared<BaseClass0_DeviceSettings>();
    EXPECT_FALSE(reset_behavior_adapter(other).store_current_as_defaults());
}

// The calibration panel and the output calibration read through these two
// actions; a user who stops the read must see an abort, not a failed read.
TEST(Dali2LedDimmer, AnAbortDuringTheChannelReadsIsPassedOnAsAnAbort)
{
    using action = bool (*)(CDALIDevice&);
    const struct {
        const char* name;
        action run;
    } actions[] = {{"read_mode_state", &DALI2LedDimmersIO::read_mode_state},
                   {"read_channel_calibration", &DALI2LedDimmersIO::read_channel_calibration}};
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        dimmer_bench b(7405);
        ASSERT_TRUE(a.run(*b.bench->device)) << "read through without an abort";
        b.bench->clear();
        ASSERT_TRUE(a.run(*b.bench->device)) << "and again, with the channel count known";
        const size_t whole = b.bench->sent().size();
        ASSERT_GT(whole, 3u);
        for (size_t at : {size_t(0), size_t(2), whole - 1}) {
            SCOPED_TRACE(at);
            b.bench->clear();
            b.bench->bus->abort_flag = false;
            b.bench->bus->before = [&](size_t index) {
                if (index == at) b.bench->bus->abort_flag = true;
            };
            EXPECT_THROW(a.run(*b.bench->device), DALIOperationAborted);
            EXPECT_LE(b.bench->sent().size(), at + 1) << "nothing is sent after the abort";
            b.bench->bus->before = nullptr;
            b.bench->bus->abort_flag = false;
        }
        // Settings of another class are still a plain failure.
        b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        EXPECT_FALSE(a.run(*b.bench->device));
    }
}

}  // namespace

namespace {

// What a read of the LED-driver types brings in for the pages that show
// them: the channel count of bank 0 for every type, and the phase-cut edge
// mode (bank 2 location 8) of the drivers that can run as phase-cut dimmers
// (asked while their mode is not known yet); a bank 0 shorter than the
// model part still gives its channel count.
TEST(Dali2LedDimmer, AReadBringsTheChannelCountAndThePhaseCutEdgeMode)
{
    const struct {
        int type;
        uint8_t mode;
        bool edge_read;
        std::set<int> features;
    } cases[] = {
        {359, 0x90, false, {}},  {359, 0x90, false, {2}}, {360, 0x90, false, {2}}, {362, 0x90, true, {}},
        {362, 150, true, {}},    {373, 150, true, {}},    {471, 0x90, true, {}},   {471, 150, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", mode " << int(c.mode) << ", "
                                        << c.features.size() << " features");
        dimmer_bench b(7405, c.features);
        b.bench->device->type = c.type;
        for (auto& [key, part] : b.twin->parts) {
            part->get_bank(2)[4] = c.mode;
            part->get_bank(2)[8] = 0x02;
        }
        ASSERT_TRUE(is_io_success(b.io.run_io_actions(io_read, *b.bench->device)));
        const settings_t& s = b.held();
        EXPECT_EQ(s.bank0->cells[165], optional_byte(2)) << "the channel count";
        EXPECT_EQ(s.bank2->cells[4], optional_byte(c.mode));
        EXPECT_EQ(s.bank2->cells[8].has_value(), c.edge_read);
        if (c.edge_read) EXPECT_EQ(s.bank2->cells[8], optional_byte(0x02));
        EXPECT_FALSE(b.io.needs_read(*b.bench->device)) << "a second read asks nothing more";
    }
}

}  // namespace
