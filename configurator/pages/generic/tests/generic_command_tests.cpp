// The generic DALI commands: the frames of each action for a tree selection
// (typed in from the DALI command tables), and an action's frames sent under
// one hold of the bus token on the simulated bus.

#include <gtest/gtest.h>

#include <thread>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/generic_commands.h"

namespace {

using namespace generic_command;

struct expected_frame {
    uint16_t word;
    int dtr = -1;          // -1: no DTR0 preset
    int device_type = -1;  // -1: no device-type prefix
};

struct action_case {
    const char* name;
    int item_kind;
    uint32_t group;
    int action;
    long value;
    std::vector<expected_frame> frames;
};

std::vector<expected_frame> sent_of(const std::vector<dali16_bit_frame>& frames, uint8_t destination)
{
    std::vector<expected_frame> out;
    for (const dali16_bit_frame& f : frames) {
        const dali16_bit_frame a = addressed(f, destination);
        out.push_back({a.frame_word, a.dtr ? int{*a.dtr} : -1, a.device_type ? int{*a.device_type} : -1});
    }
    return out;
}

TEST(GenericCommandFrames, ActionsGiveTheStandardsFramesForTheSelection)
{
    constexpr int network = 6, group = 3;
    const std::vector<action_case> cases = {
        {"broadcast RECALL MAX", network, 0, 209, 0, {{0xFF05}}},
        {"group 5 RECALL MAX", group, 5, 209, 0, {{0x8B05}}},
        {"DAP 254 to group 2", group, 2, actual_level, 254, {{0x84FE}}},
        {"DAP MASK broadcast", 8, 0, actual_level, 255, {{0xFEFF}}},
        {"OFF", network, 0, 207, 0, {{0xFF00}}},
        {"RECALL MIN", network, 0, 208, 0, {{0xFF06}}},
        {"UP", network, 0, 210, 0, {{0xFF01}}},
        {"STEP UP", network, 0, 211, 0, {{0xFF03}}},
        {"ON AND STEP UP", network, 0, 212, 0, {{0xFF08}}},
        {"DOWN", network, 0, 213, 0, {{0xFF02}}},
        {"STEP DOWN", network, 0, 214, 0, {{0xFF04}}},
        {"STEP DOWN AND OFF", group, 15, 215, 0, {{0x9F07}}},
        {"MIN level 10", network, 0, min_level, 10, {{0xFF2B, 10}}},
        {"MAX level 200", group, 1, max_level, 200, {{0x832A, 200}}},
        {"fade time 20 sent as 15", network, 0, fade_time, 20, {{0xFF2E, 15}}},
        {"fade rate 0 sent as 1", network, 0, fade_rate, 0, {{0xFF2F, 1}}},
        {"fade rate 7", network, 0, fade_rate, 7, {{0xFF2F, 7}}},
        {"scene 3 recall", network, 0, scene_recall, 3, {{0xFF13}}},
        {"Tc 270 mirek", network, 0, tc_colour, 270, {{0xC301, 0x0E}, {0xFFE7, -1, 8}, {0xFFE2, -1, 8}}},
        {"RGB 0x102030", group, 0, rgb_colour, 0x102030, {{0xC320, 0x10}, {0xC530}, {0x81EB, -1, 8}, {0x81E2, -1, 8}}},
        {"white 100", network, 0, white_colour, 100, {{0xC3FF, 100}, {0xC5FF}, {0xFFEC, -1, 8}, {0xFFE2, -1, 8}}},
        {"power on, no colour", network, 0, power_on_level, 254, {{0xFF2D, 254}}},
        {"system failure 0", network, 0, system_failure_level, 0, {{0xFF2C, 0}}},
        {"save level to scene 3", network, 0, save_to_scene, 3, {{0xFF21}, {0xFF43}}},
        {"save level and colour to scene 3", network, 0, save_to_scene, 1 << 8 | 3,
         {{0xFFEE, -1, 8}, {0xFF21}, {0xFF43}}},
        {"units switch sends nothing", network, 0, units_switch, 1, {}},
        {"colour holder sends nothing", network, 0, power_on_colour, 0, {}},
    };
    for (const action_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<uint8_t> destination = destination_of_item(c.item_kind, c.group);
        ASSERT_TRUE(destination);
        const std::vector<expected_frame> got = sent_of(frames_of_action(c.action, c.value), *destination);
        ASSERT_EQ(got.size(), c.frames.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].word, c.frames[i].word) << "frame " << i;
            EXPECT_EQ(got[i].dtr, c.frames[i].dtr) << "frame " << i;
            EXPECT_EQ(got[i].device_type, c.frames[i].device_type) << "frame " << i;
        }
    }
}

TEST(GenericCommandFrames, ColourHoldersPrecedeTheLevelTheyStoreWith)
{
    const auto holders = [](colour_holder_state on, colour_holder_state fail) -> colour_holder_lookup {
        return [on, fail](int id) -> std::optional<colour_holder_state> {
            if (id == power_on_colour) return on;
            if (id == system_failure_colour) return fail;
            return std::nullopt;
        };
    };
    // RGBW with every channel unreadable: MASK loaded into each byte.
    std::vector<expected_frame> got =
        sent_of(frames_of_action(power_on_level, 254, holders({2, 0xFFFFFFFF}, {})), 0xFE);
    const std::vector<expected_frame> rgbw = {{0xC3FF, 0xFF}, {0xC5FF},      {0xFFEB, -1, 8},
                                              {0xC3FF, 0xFF}, {0xC5FF},      {0xFFEC, -1, 8},
                                              {0xFF2D, 254}};
    ASSERT_EQ(got.size(), rgbw.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].word, rgbw[i].word) << i;
        EXPECT_EQ(got[i].dtr, rgbw[i].dtr) << i;
    }
    // Colour temperature 370 mirek with the system-failure level; no ACTIVATE.
    got = sent_of(frames_of_action(system_failure_level, 100, holders({}, {1, 370})), 0xFE);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].word, 0xC301);
    EXPECT_EQ(got[0].dtr, 370 & 0xFF);
    EXPECT_EQ(got[1].word, 0xFFE7);
    EXPECT_EQ(got[2].word, 0xFF2C);
    // A holder in mode 0, or none at all: the level alone.
    EXPECT_EQ(frames_of_action(power_on_level, 1, holders({0, 5}, {})).size(), 1u);
    EXPECT_EQ(frames_of_action(power_on_level, 1, {}).size(), 1u);
}

TEST(GenericCommandFrames, DestinationsOfTreeItems)
{
    EXPECT_EQ(destination_of_item(3, 5), 0x8A);
    EXPECT_EQ(destination_of_item(3, 0x25), 0x8A);  // the low four bits name the group
    for (int kind : {6, 8, 10, 12}) EXPECT_EQ(destination_of_item(kind, 0), 0xFE) << kind;
    for (int kind : {-1, 0, 2, 4, 5, 7}) EXPECT_FALSE(destination_of_item(kind, 0)) << kind;
    // Frames that name their own address (DTR loads) are not retargeted.
    EXPECT_EQ(addressed(dali16_bit_frame(0xC3, 7, false), 0x8A).frame_word, 0xC307);
    // A short address destination keeps the selector bit.
    EXPECT_EQ(addressed(dali16_bit_frame(0xFB, 5, false), 2 * 7).frame_word, 0x0F05);
    EXPECT_EQ(addressed(dali16_bit_frame(0xFA, 9, false), 2 * 7).frame_word, 0x0E09);
}

// A network on the recording bus; a second thread writes a memory bank
// (DTR1, DTR0, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION) as soon as the
// action's first frame is on the bus.
TEST(GenericCommandSending, AnActionHoldsTheTokenForAllItsFrames)
{
    page_bench b;
    const std::vector<dali16_bit_frame> frames = frames_of_action(rgb_colour, 0x102030);
    std::thread writer;
    std::atomic<int> refused_while_sending{0};
    std::atomic<bool> started{false};
    std::atomic<bool> spinning{false};
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xC320 && !started.exchange(true)) {
            // The writer asks for the token without pause, so that a gap
            // between two of the action's frames would let it in.
            writer = std::thread([&] {
                io_operation_lock token;
                while (!token) {
                    token = io_operation_lock(b.network, "Writing a memory bank", io_token_once);
                    spinning = true;
                }
                for (uint16_t word : {uint16_t{0xC302}, uint16_t{0xA303}, uint16_t{0x0B81}, uint16_t{0xC755}})
                    b.network->send_frame(dali16_bit_frame(word, false));
            });
            while (!spinning) std::this_thread::yield();
        }
        // No other sequence can take the token between the action's frames.
        if (io_operation_lock(b.network, "probe", io_token_once)) ++refused_while_sending;
        return std::nullopt;
    };
    const send_result r = send_action(*b.network, 0xFE, frames);
    if (writer.joinable()) writer.join();
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(r.frames_sent, 4u);
    EXPECT_EQ(refused_while_sending.load(), 0);

    std::vector<uint16_t> words;
    for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    const std::vector<uint16_t> expected = {0xC320, 0xC530, 0xFFEB, 0xFFE2, 0xC302, 0xA303, 0x0B81, 0xC755};
    EXPECT_EQ(words, expected);
}

TEST(GenericCommandSending, AHeldTokenDropsTheWholeAction)
{
    page_bench b;
    io_operation_lock other(b.network, "Reading the device");
    ASSERT_TRUE(other);
    const send_result r = send_action(*b.network, 0xFE, frames_of_action(209, 0));
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.frames_sent, 0u);
    EXPECT_EQ(r.holder, "Reading the device");
    EXPECT_TRUE(b.bus->sent().empty());
}

}  // namespace
