// One channel of the multi-channel LED dimmer on its simulated twin: what
// the page's read fills, the frames of its write in their order and nothing
// more, the configuration cell of the other channels, a scene the channel
// answers differently, and a user's abort.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/led_dimmer_channel.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"

namespace {

using settings_t = MultiChannelDimmer_DeviceSettings;

// The address byte is the short address shifted left with the low bit set: 5 * 2 + 1 = 0x0B. Tests
// build a frame as own << 8 | opcode, so opcode 0xC5 gives the word 0x0BC5.
constexpr uint8_t own = 0x0B;  // short address 5, command
constexpr uint8_t configuration_bank = 5;

// Each frame with its DTR0 and device-type presets (-1: none).
struct sent_frame {
    uint16_t word;
    int dtr = -1;
    int dt = -1;
    // Equality covers the presets too, so one word sent with two different DTR0 values counts as
    // two frames.
    bool operator==(const sent_frame&) const = default;
};

// Lets a failed expectation print readable frames. The hex setting also applies to the presets, so
// an absent one (-1) shows as ffffffff.
std::ostream& operator<<(std::ostream& out, const sent_frame& f)
{
    return out << std::hex << "{" << f.word << " dtr " << f.dtr << " dt " << f.dt << "}" << std::dec;
}

// Keeps, beside what the base class records, the presets that travel with a frame. A DTR0 value or
// device type handed over as a preset is not a frame of its own in this log, so the tests check it
// through these fields.
class preset_log_bus : public recording_bus {
public:
    // dtr_dt packs two presets: DTR0 in the low byte, the device type in the next. With both flags
    // set, 0x0741 is logged as dtr 0x41, dt 7. The frame is logged before it is passed on, so one
    // that then fails or is answered by the intercept is in the log as well.
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lock_);
            if (flags & sim_flags::send_twice) twice_.push_back(static_cast<uint16_t>(data & 0xFFFF));
            // The flags decide, not the value: without its flag a preset is logged as -1 even if
            // dtr_dt is not zero, which keeps a preset of 0 apart from none.
            log_.push_back({static_cast<uint16_t>(data & 0xFFFF), (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1,
                            (flags & sim_flags::device_type_supplied) ? ((dtr_dt >> 8) & 0xFF) : -1});
        }
        // The base call runs after the guard's block has ended, so lock_ is not held while the
        // frame is handled and answered.
        return recording_bus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    // Returns a copy taken under the lock, so a caller can loop over it while further frames are
    // logged.
    std::vector<sent_frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    // The words the interface was told to send twice.
    std::vector<uint16_t> twice() const
    {
        std::lock_guard guard(lock_);
        return twice_;
    }
    // Empties both lists together, so log() and twice() cover the same stretch of traffic. Tests
    // call it after the first read to look at the write alone.
    void clear_log()
    {
        std::lock_guard guard(lock_);
        log_.clear();
        twice_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<sent_frame> log_;
    std::vector<uint16_t> twice_;
};

// Channel 1 (short address 5) of a two-channel dimmer (channel 2 at 6) with
// the maker's bank 3 naming configuration bank 5, whose broadcast-disable
// cell has channel 2's bit set. The twin keeps no device-type-7 values: the
// bus answers the four threshold queries.
struct dimmer_bench {
    // Sets up the twin completely before the bus takes it over, then hangs the device on the
    // network and publishes the network list. No frame is asked for here; each test starts its own
    // read.
    dimmer_bench()
    {
        page_test_app();
        bus->slow_mode = false;
        auto d = std::make_unique<SimDALIMCDimmer>();
        d->variant = 1;
        // Index 0 is channel 1. The two 255 entries are channels without a short address.
        d->channel_short_address = {5, 6, 255, 255};
        // A bit mask with one bit per group: 0x0009 puts channel 1 in groups 0 and 3.
        d->channel_groups = {0x0009, 0x0002, 0, 0};
        d->device_type_answer = 7;
        d->max_level = 240;
        d->min_level = 20;
        d->power_on_level = 200;
        d->system_failure_level = 100;
        // Fade time in the high nibble, fade rate in the low one: 0x37 is read back as time 3 and
        // rate 7.
        d->fade = 0x37;
        // 255 means the channel is not in the scene; a write turns such an entry into a remove
        // command instead of a store.
        d->scenes.fill(255);
        d->scenes[0] = 254;
        d->scenes[3] = 170;
        d->bank0.bytes.assign(17, 0);
        // Cell 0 holds the number of the bank's last cell, so it is one less than the size: 0x10
        // for 17 bytes here, 0x0D for 14 and 0x38 for 57 below.
        d->bank0.bytes[0] = 0x10;
        d->bank0.bytes[2] = configuration_bank;  // the last bank
        std::vector<uint8_t> bank3(14, 0);
        bank3[0] = 0x0D;
        // Cell 2 is the lock byte: a write puts 0x55 there to unlock the bank and 0xFF to lock it
        // again.
        bank3[2] = 0xFF;
        // This cell leads the read from bank 3 to the configuration bank.
        bank3[12] = configuration_bank;
        d->bank_at(3).bytes = bank3;
        std::vector<uint8_t> config(57, 0);
        config[0] = 0x38;
        config[2] = 0xFF;
        config[4] = 0;
        // One broadcast-disable bit per channel, channel 1 at bit 0: 0x02 is channel 2 alone.
        config[6] = 0x02;
        config[7] = 0xE4;
        d->bank_at(configuration_bank).bytes = config;
        // The raw pointer is taken before the move. The bus owns the twin from then on, so twin
        // may be used as long as the bus lives.
        twin = d.get();
        bus->add_device(std::move(d));
        // The lambda holds this, so a bench must stay where it was built. Returning nullopt leaves
        // the frame to the twin.
        bus->intercept = [this](int, uint32_t data) -> std::optional<int> {
            const uint16_t word = static_cast<uint16_t>(data & 0xFFFF);
            // Opcodes 242 to 245 map to thresholds[0] to [3]; 244, for example, answers 0x60. This
            // comes before answer_override, so a test cannot change these four answers through the
            // override.
            if ((word >> 8) == own && (word & 0xFF) >= 242 && (word & 0xFF) <= 245)
                return thresholds[(word & 0xFF) - 242];
            if (answer_override) return answer_override(word);
            return std::nullopt;
        };
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        device->short_address = 5;
        device->features = 1;  // the first channel
        device->set_device_type_list({7});
        // Must be a settings_t: held() casts the device's settings without a check.
        device->settings = std::make_shared<settings_t>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // The list is a member of the bench, so the published pointer is withdrawn before the list is
    // destroyed.
    ~dimmer_bench() { set_io_document_networks(nullptr); }
    // A reference to the device's own settings, which read() fills. Tests copy it to get the
    // values to be written and pass the original as what is known of the channel.
    settings_t& held() { return static_cast<settings_t&>(*device->settings); }
    int read() { return led_dimmer::read_channel(*device, held(), nullptr); }
    // Folds directly repeated, fully equal frames into one, so an immediate repeat does not
    // disturb a comparison of order. Equal frames with others between them stay: the two 0x0BC5
    // reads of a cell check both remain.
    std::vector<sent_frame> distinct() const
    {
        std::vector<sent_frame> out;
        for (const sent_frame& f : bus->log())
            if (out.empty() || !(out.back() == f)) out.push_back(f);
        return out;
    }

    std::shared_ptr<preset_log_bus> bus = std::make_shared<preset_log_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDALIMCDimmer* twin = nullptr;
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    std::function<std::optional<int>(uint16_t)> answer_override;
};

// The first four are recognised by the address byte alone, as they are addressed to no single
// device. The rest count only on this channel's address, such as 0x0BC5 (READ MEMORY LOCATION) and
// 0x0B81, which goes before a memory write.
bool is_bank_access(const sent_frame& f)
{
    const uint8_t a = f.word >> 8, op = f.word & 0xFF;
    if (a == 0xC3 || a == 0xA3 || a == 0xC7 || a == 0xC5) return true;  // DTR1, DTR0, WRITE MEMORY LOCATION
    return a == own && (op == 0x81 || op == 0xC5 || op == 0xC6 || op == 0x98 || op == 0x99);
}

TEST(LedDimmerChannel, AReadFillsLevelsThresholdsPhysicalMinimumAndTheConfiguration)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    const settings_t& s = b.held();
    EXPECT_EQ(s.groups, 0x0009);
    EXPECT_EQ(s.scene_levels[0], 254);
    EXPECT_EQ(s.scene_levels[3], 170);
    EXPECT_EQ(s.scene_levels[1], 255);
    EXPECT_EQ(s.max_level, 240);
    EXPECT_EQ(s.min_level, 20);
    EXPECT_EQ(s.power_on_level, 200);
    EXPECT_EQ(s.system_failure_level, 100);
    EXPECT_EQ(s.fade_time, 3);
    EXPECT_EQ(s.fade_rate, 7);
    // 0x1FE is bits 1 to 8; bit 0 is not looked at.
    EXPECT_TRUE(s.validity.test_all(0x1FE)) << "groups to fade rate";
    EXPECT_TRUE(s.validity.test(led_dimmer::thresholds_bit));
    EXPECT_EQ(s.switching_thresholds, (std::array<uint8_t, 4>{0x40, 0x30, 0x60, 0x50}));
    EXPECT_TRUE(*s.image_flags & led_dimmer::bank3_known);
    EXPECT_TRUE(*s.image_flags & led_dimmer::configuration_known);
    // Follows from cell 6 = 0x02: bit 0 is clear for channel 1, bit 1 is set for channel 2.
    EXPECT_EQ(led_dimmer::broadcast_disabled(s, 1), false);
    EXPECT_EQ(led_dimmer::broadcast_disabled(s, 2), true);
    // Every threshold query went with its ENABLE DEVICE TYPE 7.
    for (const sent_frame& f : b.bus->log())
        if ((f.word >> 8) == own && (f.word & 0xFF) >= 242 && (f.word & 0xFF) <= 245) EXPECT_EQ(f.dt, 7) << f;
    // No device type 6: none of its queries.
    for (const sent_frame& f : b.bus->log()) EXPECT_NE(f.dt, 6) << f;
}

TEST(LedDimmerChannel, TheLevelQueriesGoOutInTheirOrderThePhysicalMinimumAfterTheActualLevel)
{
    dimmer_bench b;
    // The twin keeps no physical minimum: the bus answers for it.
    b.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == (own << 8 | 154)) return 0x55;
        return std::nullopt;
    };
    ASSERT_EQ(b.read(), 1);
    // QUERY ACTUAL LEVEL, QUERY PHYSICAL MINIMUM LEVEL, QUERY MAX LEVEL,
    // QUERY MIN LEVEL, QUERY POWER ON LEVEL, QUERY SYSTEM FAILURE LEVEL,
    // QUERY FADE TIME/FADE RATE, each once.
    const std::vector<uint8_t> expected = {160, 154, 161, 162, 163, 164, 165};
    std::vector<uint8_t> asked;
    for (const sent_frame& f : b.bus->log()) {
        const uint8_t op = f.word & 0xFF;
        // Frames with a device-type preset are left out, because with one the same opcode would
        // mean an application extended command. Comparing the whole list then proves both the
        // order and that each query went once.
        if ((f.word >> 8) == own && f.dt < 0 && std::find(expected.begin(), expected.end(), op) != expected.end())
            asked.push_back(op);
    }
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(b.held().validity.test(led_dimmer::physical_minimum_bit));
    EXPECT_EQ(b.held().physical_min_level, 0x55);
}

TEST(LedDimmerChannel, TheOperatingModeOfDeviceTypeSixHasAByteOfItsOwn)
{
    dimmer_bench b;
    // Replaces the bench's list {7}, so the read must ask the device type 6 queries and leave out
    // the thresholds.
    b.device->set_device_type_list({6});
    b.answer_override = [](uint16_t word) -> std::optional<int> {
        // These two checks must precede the range below, which also covers 239 and 252 and would
        // answer them with 0x12 and 0x1F.
        if (word == (own << 8 | 239)) return 0x0F;  // possible operating modes
        if (word == (own << 8 | 252)) return 0x01;  // operating mode
        // Gives each opcode an answer of its own, 240 for instance 0x13. The bench still answers
        // 242 to 245 itself.
        if ((word >> 8) == own && (word & 0xFF) >= 237) return 0x10 + (word & 0xFF) - 237;
        return std::nullopt;
    };
    ASSERT_EQ(b.read(), 1);
    const settings_t& s = b.held();
    EXPECT_EQ(s.led_parameters[6], 0x0F);
    EXPECT_EQ(s.led_parameters[led_dimmer::operating_mode_index], 0x01);
    // Eight validity bits, 11 to 18, belong to the device type 6 values.
    for (unsigned bit = 11; bit <= 18; ++bit) EXPECT_TRUE(s.validity.test(bit)) << bit;
    // The bench would have answered the threshold queries, so the clear bit shows that the device
    // type list decides.
    EXPECT_FALSE(s.validity.test(led_dimmer::thresholds_bit)) << "no device type 7";
}

TEST(LedDimmerChannel, AWriteSendsEveryKnownValueInTheOrderOfThePageAndNothingMore)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    settings_t values = b.held();
    // Scenes 1 and 3 swap roles: scene 1 was 255 and now gets a level, scene 3 was 170 and is now
    // to be removed. Both kinds of scene command are thus tested on a changed value.
    values.scene_levels[1] = 120;
    values.scene_levels[3] = 255;
    values.max_level = 230;
    values.fade_rate = 0;  // goes out as 1
    values.switching_thresholds = {0x41, 0x31, 0x61, 0x51};
    led_dimmer::set_broadcast_disabled(values, 1, true);
    b.bus->clear_log();
    // The second argument holds the values to send, the third what was read before; the end of
    // this test shows that the third decides what may be sent at all.
    const led_dimmer::write_result r = led_dimmer::write_channel(*b.device, values, b.held(), nullptr);
    EXPECT_TRUE(r.ok);

    std::vector<sent_frame> expected;
    // A level goes to opcode 64 + n with the level in DTR0, 255 to opcode 80 + n without a preset.
    // Scene 1 at 120 gives 0x0B41 with dtr 120, scene 3 gives 0x0B53.
    for (int n = 0; n < 16; ++n) {
        const uint8_t level = values.scene_levels[size_t(n)];
        if (level == 255)
            expected.push_back({uint16_t(own << 8 | (80 + n))});
        else
            expected.push_back({uint16_t(own << 8 | (64 + n)), level});
    }
    // All sixteen scenes are then read back with opcodes 176 to 191, before a level command goes
    // out.
    for (int n = 0; n < 16; ++n) expected.push_back({uint16_t(own << 8 | (176 + n))});
    // Values that did not change, such as the minimum 20, are sent as well. The rate appears as 1
    // although the page holds 0.
    for (auto [op, v] : std::initializer_list<std::pair<int, int>>{{42, 230}, {43, 20}, {45, 200}, {44, 100}, {46, 3}, {47, 1}})
        expected.push_back({uint16_t(own << 8 | op), v});
    // Each threshold carries two presets, its value in DTR0 and device type 7, on opcodes 225 to
    // 228.
    for (int k = 0; k < 4; ++k) expected.push_back({uint16_t(own << 8 | (225 + k)), values.switching_thresholds[size_t(k)], 7});

    // Then configuration cell 6: read as the dimmer holds it now (bank
    // pointer, cell 0, the cell, the pointer check), then written with
    // channel 1's bit added to channel 2's: unlock, the cell, relock.
    const std::vector<uint16_t> cell_frames{0xC305, 0xA300, 0x0BC5, 0xA306, 0x0BC5, 0x0B98,
                                            0xC305, 0xA302, 0x0B81, 0xC755, 0xA306, 0x0B81, 0xC703,
                                            0xA302, 0x0B81, 0xC7FF};
    // Bank frames set DTR0 and DTR1 through frames of their own, so they are expected without
    // presets. The written 0xC703 is the 0x02 just read with bit 0 added.
    for (uint16_t w : cell_frames) expected.push_back({w});
    EXPECT_EQ(b.distinct(), expected);
    // A sent_frame does not hold the send-twice flag, so it is checked through the separate list.
    const std::vector<uint16_t> twice = b.bus->twice();
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(std::find(twice.begin(), twice.end(), uint16_t(own << 8 | (225 + k))), twice.end())
            << "a threshold is a configuration command, sent twice: " << k;

    EXPECT_EQ(b.twin->scenes[1], 120);
    EXPECT_EQ(b.twin->scenes[3], 255);
    EXPECT_EQ(b.twin->max_level, 230);
    EXPECT_EQ(b.twin->bank_at(configuration_bank).bytes[2], 0xFF) << "the bank is locked again";

    // Values never read are not written: no thresholds, no configuration cell.
    settings_t unknown = b.held();
    // Cleared in the known settings while values still holds thresholds: having a value to write
    // is not enough, it must have been read before.
    unknown.clear_valid_flags(1u << led_dimmer::thresholds_bit);
    *unknown.image_flags = 0;
    b.bus->clear_log();
    EXPECT_TRUE(led_dimmer::write_channel(*b.device, values, unknown, nullptr).ok);
    for (const sent_frame& f : b.distinct()) {
        EXPECT_NE(f.dt, 7) << f;
        EXPECT_FALSE(is_bank_access(f)) << f;
    }
}

TEST(LedDimmerChannel, AConfigurationCellThatCannotBeReadIsNotWrittenAndTheWriteFails)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    settings_t values = b.held();
    led_dimmer::set_broadcast_disabled(values, 1, true);
    b.answer_override = [](uint16_t word) -> std::optional<int> {
        // Set after the first read, so the settings count the cell as known and the write does try
        // to update it. The failure then hits the fresh read that precedes the cell's write.
        if (word == (own << 8 | 0xC5)) return -1;  // READ MEMORY LOCATION: no answer
        return std::nullopt;
    };
    b.bus->clear_log();
    const led_dimmer::write_result r = led_dimmer::write_channel(*b.device, values, b.held(), nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.configuration_unread);
    for (const sent_frame& f : b.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no WRITE MEMORY LOCATION";
    // Channel 2's bit is still as it was; writing without the fresh value could have lost it.
    EXPECT_EQ(b.twin->bank_at(configuration_bank).bytes[6], 0x02);
}

// IEC 62386-208 STORE DTR AS UP SWITCH-ON THRESHOLD (225) that the interface
// cannot send: the write fails there, the thresholds after it and the
// configuration cell are not sent.
TEST(LedDimmerChannel, AThresholdThatCannotBeSentFailsTheWrite)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    settings_t values = b.held();
    values.switching_thresholds = {0x41, 0x31, 0x61, 0x51};
    led_dimmer::set_broadcast_disabled(values, 1, true);
    constexpr int interface_failure = -4;  // the bus access library is gone
    b.answer_override = [](uint16_t word) -> std::optional<int> {
        // Opcode 225 is the first threshold command. In the test above -1 stands for no answer;
        // this other negative value stands for a frame that was not sent.
        if (word == (own << 8 | 225)) return interface_failure;
        return std::nullopt;
    };
    b.bus->clear_log();
    const led_dimmer::write_result r = led_dimmer::write_channel(*b.device, values, b.held(), nullptr);
    EXPECT_FALSE(r.ok);
    for (const sent_frame& f : b.bus->log()) {
        // 226 is the next command in the order, so its absence shows that the sequence stopped.
        EXPECT_NE(f.word, uint16_t(own << 8 | 226)) << "no threshold after the failed one";
        EXPECT_NE(f.word >> 8, 0xC7) << "no WRITE MEMORY LOCATION";
    }
}

// The cells of a bank the read asked for with READ MEMORY LOCATION: DTR1
// names the bank, DTR0 the first cell, each read moves DTR0 on by one.
std::vector<int> cells_read_of_bank(const std::vector<sent_frame>& log, uint8_t wanted)
{
    std::vector<int> out;
    // -1 until a frame has named a bank and a cell.
    int bank = -1, cell = -1;
    for (const sent_frame& f : log) {
        const uint8_t a = f.word >> 8, op = f.word & 0xFF;
        if (a == 0xC3) bank = op;
        else if (a == 0xA3) cell = op;
        else if (a == own && op == 0xC5) {
            // With 0xC303, 0xA30C, 0x0BC5 in the log, bank is 3 and cell 12 is noted; a further
            // 0x0BC5 would note 13.
            if (bank == wanted) out.push_back(cell);
            // Counted for reads of other banks too, since DTR0 moves on whichever bank is read.
            ++cell;
        }
    }
    // unique drops only neighbouring duplicates, so the cells are sorted first. The result says
    // which cells were read, not in what order or how often.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST(LedDimmerChannel, WithoutTheFirstChannelOnlyTheCellNamingTheConfigurationBankIsReadFromBankThree)
{
    dimmer_bench b;
    b.device->features = 2;  // channel 2; the tree holds no channel 1
    ASSERT_EQ(b.read(), 1);
    // Cell 0 (the bank's last cell) is how every bank read starts; of the
    // maker's cells only 12 is asked.
    EXPECT_EQ(cells_read_of_bank(b.bus->log(), 3), (std::vector<int>{0, 12}));
    const settings_t& s = b.held();
    // An assertion rather than an expectation, because the next line indexes cell 12.
    ASSERT_GT(s.bank3_image->size(), size_t(12));
    EXPECT_EQ((*s.bank3_image)[12], configuration_bank);
    EXPECT_TRUE(*s.image_flags & led_dimmer::configuration_known);
    EXPECT_EQ(led_dimmer::broadcast_disabled(s, 2), true);

    // The first channel (the device itself here) still gives the whole bank.
    dimmer_bench first;
    // In this second bench the device keeps features = 1, so it is itself the first channel.
    ASSERT_EQ(first.read(), 1);
    const std::vector<int> whole = cells_read_of_bank(first.bus->log(), 3);
    EXPECT_EQ(whole.size(), size_t(14)) << "cells 0..13";
}

TEST(LedDimmerChannel, TheBroadcastDisableCellIsWrittenBackAlsoWhenItsBitIsAlreadyAsWanted)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    // An unchanged copy: the test shows that the cell is written even when there is no difference.
    settings_t values = b.held();  // channel 1's bit stays clear, channel 2's set
    b.bus->clear_log();
    EXPECT_TRUE(led_dimmer::write_channel(*b.device, values, b.held(), nullptr).ok);
    // Unlock bank 5, cell 6 = 0x02 as it was, relock.
    const std::vector<uint16_t> tail{0xC305, 0xA302, 0x0B81, 0xC755, 0xA306, 0x0B81, 0xC702,
                                     0xA302, 0x0B81, 0xC7FF};
    const std::vector<sent_frame> log = b.distinct();
    // Must stop the test on a short log: the subtraction below is unsigned and would wrap round.
    ASSERT_GE(log.size(), tail.size());
    std::vector<uint16_t> last;
    // Takes as many words from the end as tail holds, so the match also proves that nothing
    // follows the relock.
    for (size_t k = log.size() - tail.size(); k < log.size(); ++k) last.push_back(log[k].word);
    EXPECT_EQ(last, tail);
    EXPECT_EQ(b.twin->bank_at(configuration_bank).bytes[6], 0x02);
    EXPECT_EQ(b.twin->bank_at(configuration_bank).bytes[2], 0xFF) << "the bank is locked again";
}

TEST(LedDimmerChannel, AChannelAnsweringASceneDifferentlyEndsTheWriteThere)
{
    dimmer_bench b;
    ASSERT_EQ(b.read(), 1);
    settings_t values = b.held();
    values.max_level = 230;
    b.answer_override = [](uint16_t word) -> std::optional<int> {
        // Opcode 181 reads scene 5 back. The twin holds 255 there, as do the values written, so 77
        // is a mismatch; the other scenes are answered by the twin.
        if (word == (own << 8 | (176 + 5))) return 77;
        return std::nullopt;
    };
    b.bus->clear_log();
    const led_dimmer::write_result r = led_dimmer::write_channel(*b.device, values, b.held(), nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mismatch_scene, 5);
    EXPECT_EQ(r.mismatch_answer, std::optional<uint8_t>(77));
    const std::vector<sent_frame> sent = b.distinct();
    // The sixteen scene commands come before the first read-back, so what is left out here is the
    // read-back of scenes 6 to 15 and all that follows it.
    EXPECT_EQ(sent.back(), (sent_frame{uint16_t(own << 8 | (176 + 5))})) << "scenes 6..15 and the levels are not sent";
    // The wanted 230 did not reach the twin.
    EXPECT_EQ(b.twin->max_level, 240);
}

TEST(LedDimmerChannel, AUserAbortEndsReadAndWriteAsAnAbort)
{
    // A fresh bench for each direction, so the read case leaves no abort flag or frame count to
    // the write case.
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write" : "read");
        dimmer_bench b;
        ASSERT_EQ(b.read(), 1);
        settings_t values = b.held();
        b.bus->clear_log();
        size_t frames = 0;
        // Installed after the first read, so the count starts with the operation under test. The
        // tenth call raises the flag in the middle of the sequence and still lets the twin answer
        // that frame.
        b.answer_override = [&](uint16_t) -> std::optional<int> {
            if (++frames == 10) b.bus->abort_flag = true;
            return std::nullopt;
        };
        if (writing)
            EXPECT_THROW(led_dimmer::write_channel(*b.device, values, b.held(), nullptr), DALIOperationAborted);
        else
            EXPECT_THROW(b.read(), DALIOperationAborted);
        // Allows for one more frame logged after the tenth, which raised the flag.
        EXPECT_LE(b.bus->log().size(), 11u);
        b.bus->abort_flag = false;
    }
}

}  // namespace

namespace {

TEST(LedDimmerChannel, SceneEntriesBecomeLevels)
{
    // Percent entries are clamped to 0..100 and then converted; raw entries above 254 become 254,
    // so 255, the value for no scene, does not come out of these rows. An empty optional means the
    // text is refused: letters, trailing characters, and in raw mode a fraction or a minus sign.
    // Blanks around a number are accepted.
    const struct {
        const wchar_t* text;
        bool no_dimensions;
        std::optional<uint8_t> level;
    } rows[] = {
        {L"0", false, 0},       {L"100", false, 254},    {L"150", false, 254},  // clamped to 100 % first
        {L"-5", false, 0},      {L"abc", false, {}},     {L"", false, {}},
        {L"12a", false, {}},    {L"170", true, 170},     {L"255", true, 254},
        {L"300", true, 254},    {L"12.5", true, {}},     {L"-1", true, {}},
        {L" 42 ", true, 42},
    };
    for (const auto& r : rows) {
        // Narrows the text character by character for the trace, which is enough for the plain
        // ASCII entries above.
        SCOPED_TRACE(std::string(r.text, r.text + std::wcslen(r.text)) + (r.no_dimensions ? " raw" : " %"));
        EXPECT_EQ(led_dimmer::scene_level_from_text(r.text, r.no_dimensions), r.level);
    }
    // The percent rows lie on the DALI curve.
    EXPECT_EQ(led_dimmer::scene_level_from_text(L"50", false), dali_utilities::DALI::percent_to_arc_power(50));
}

TEST(LedDimmerChannel, WhatAChannelShowsFollowsItsNumberAndTheDimmersVariant)
{
    // Channel 2 of variant 1 is the one in ratio mode here, and variant_code 2 then also takes
    // away the percent units and changes the captions. Variant 64 shows the thresholds. A missing
    // variant gives the same view as variant 0.
    const struct {
        unsigned channel;
        std::optional<uint8_t> variant;
        int variant_code;
        bool ratio, thresholds, percent;
        const wchar_t* colour_caption;
        const wchar_t* min_caption;
    } rows[] = {
        {1, 1, 2, false, false, true, L"Set Actual Level", L"MIN Level"},
        {1, 64, 0, false, true, true, L"Set Actual Level", L"MIN Level"},
        {2, 1, 2, true, false, false, L"Set Colour Temp", L"MIN Ratio"},
        {2, 1, 0, true, false, true, L"Set Colour", L"MIN Level"},
        {3, 64, 0, false, true, true, L"Set Actual Level", L"MIN Level"},
        {2, 0, 2, false, false, true, L"Set Actual Level", L"MIN Level"},
        {2, std::nullopt, 2, false, false, true, L"Set Actual Level", L"MIN Level"},
    };
    for (const auto& r : rows) {
        // Mixing the uint8_t with -1 makes the expression an int, so the variant is printed as a
        // number and not as a character.
        SCOPED_TRACE(::testing::Message() << "channel " << r.channel << " variant " << (r.variant ? *r.variant : -1));
        const led_dimmer::channel_view v = led_dimmer::view_of(r.channel, r.variant, r.variant_code);
        EXPECT_EQ(v.ratio_mode, r.ratio);
        EXPECT_EQ(v.thresholds_shown, r.thresholds);
        EXPECT_EQ(v.percent_units, r.percent);
        EXPECT_EQ(v.colour_caption, r.colour_caption);
        // Entry 0 of the level captions is the one for the minimum; it turns to a ratio caption
        // only in the row with variant_code 2 on the ratio channel.
        EXPECT_EQ(v.level_captions[0], r.min_caption);
    }
}

}  // namespace
