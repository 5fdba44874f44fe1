// Selection by hand on the simulated bus: gear selected by their lamp get an
// address only after answering twice, button presses reach the program's
// list once per double click, and the 24-bit input devices get back the
// application controller and instance states they had, however the
// selection ends. The engine runs on a thread of the test; the test plays
// the user and ends the selection, every wait bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/addressing/physical_selection_list.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/simulation/sim_korrel_buttons.h"
#include "test_population.h"

using namespace test_population;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t korrel_event = 3u << 24, dali24_event = 6u << 24;

// A class-5 button event of the device at short address a, button b.
uint32_t button_event(int a, int b) { return korrel_event | 5u << 16 | static_cast<uint32_t>(a) << 9 | (186u + b); }
// A 24-bit input event of instance n of the device at short address a.
uint32_t instance_event(int a, int n) { return dali24_event | static_cast<uint32_t>(a) << 17 | 0x8200 | n << 10; }

class PhysicalSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        network->set_bus_interface(bus);
        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        engine.options.control_gears = false;
        physical_selection_list::instance().clear();
        // The user's side of the ring: every event is taken, questions get Yes.
        engine.events.notify = [] {};
    }
    void TearDown() override { physical_selection_list::instance().clear(); }

    sim_gear& gear(uint8_t address = 255)
    {
        ++seed;
        auto& g = bus->add(std::make_unique<sim_gear>(0x100000 + seed, address, seed));
        g.identification = 0x1000 + seed;
        return g;
    }

    // Runs the engine on its own thread as the wizard does. Once the
    // selection asked for the user (event 9), user() is called on the test
    // thread every few milliseconds; when it returns true the selection is
    // ended, and every later one at its start (or, with abort, the run is
    // stopped). Bounded: after 10 s the
    // run is stopped and the test fails.
    void run_selection(const std::function<bool()>& user, uint8_t mode = addressing_mode::system_extension,
                       bool abort = false)
    {
        engine.options.mode = mode;
        engine.start(network, engine.options);
        bool asked = false, ended = false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (engine.is_running() && std::chrono::steady_clock::now() < deadline) {
            engine.events.drain([&](addressing_event& e) {
                if (e.kind == addressing_event_kind::physical_selection_begins) {
                    // A later selection of the same run (a new installation
                    // picks every kind) is ended at once.
                    if (ended && !abort) engine.physical_selection_done = true;
                    asked = true;
                }
                if (is_question_event(e.kind)) engine.answer.answer(1);
            });
            if (asked && !ended && user()) {
                ended = true;
                if (abort)
                    engine.request_stop();
                else
                    engine.physical_selection_done = true;
            }
            std::this_thread::sleep_for(2ms);
        }
        const bool timed_out = engine.is_running();
        if (timed_out) engine.request_stop();
        engine.wait();
        EXPECT_TRUE(asked) << "the selection never began";
        EXPECT_FALSE(timed_out) << "the selection did not end in time";
        EXPECT_TRUE(ended);
    }

    std::vector<physical_selection_entry> entries() const
    {
        std::vector<physical_selection_entry> out;
        physical_selection_list::instance().copy_entries(out);
        return out;
    }
    size_t gear_frames(uint8_t first_byte) const
    {
        return bus->count_frames([&](const sent_frame& f) { return f.type == gear_type && (f.data >> 8) == first_byte; });
    }

    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    CDALIAddressing engine;
    uint32_t seed = 0;
};

// The lamp of one gear is pulled: it answers 255 twice and gets the first
// free address; a flickering gear that never answers twice in a row gets
// none. Both leave the initialisation state.
TEST_F(PhysicalSelection, GearIsAddressedOnlyAfterTwoAnswersInARow)
{
    engine.options.control_gears = true;
    engine.options.physical_selection_for_luminaires = true;
    engine.options.input_devices = engine.options.control_devices = engine.options.dali24_devices = false;
    gear(0);  // already at A0: the selection gives the next free address
    sim_gear& flickering = gear();
    flickering.lamp_removed = true;
    flickering.flicker = true;
    sim_gear& picked = gear();
    // The picked lamp is pulled only after the flickering one had its
    // chances: twenty queries without two answers in a row. The bus hook
    // runs on the engine's thread, where the simulated devices live.
    std::atomic<bool> addressed{false};
    size_t programmed_before_pick = 0;
    bus->before = [&](size_t) {
        if (!picked.lamp_removed && flickering.flicker_count >= 20) {
            programmed_before_pick = gear_frames(addressing_frames::program_short);
            // One lamp at a time: the flickering one is back in place.
            flickering.lamp_removed = false;
            picked.lamp_removed = true;
        }
        if (picked.short_address != 255) addressed = true;
    };
    run_selection([&] { return addressed.load(); });
    EXPECT_EQ(programmed_before_pick, 0u);
    EXPECT_EQ(picked.short_address, 1);
    EXPECT_EQ(flickering.short_address, 255);
    EXPECT_EQ(gear_frames(addressing_frames::program_short), 1u);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].short_address, 1);
    EXPECT_EQ(entries()[0].device_class, 0);
    for (sim_device* d : bus->population()) EXPECT_FALSE(d->initialised);
}

// A new installation deletes every gear address before it selects.
TEST_F(PhysicalSelection, NewInstallationFirstDeletesAllGearAddresses)
{
    engine.options.control_gears = true;
    engine.options.physical_selection_for_luminaires = true;
    engine.options.input_devices = engine.options.control_devices = engine.options.dali24_devices = false;
    sim_gear& a = gear(5);
    sim_gear& b = gear(9);
    sim_gear& picked = gear(20);
    picked.lamp_removed = true;
    std::atomic<bool> addressed{false};
    bus->before = [&](size_t) {
        if (picked.short_address == 0) addressed = true;
    };
    run_selection([&] { return addressed.load(); }, addressing_mode::new_installation);
    EXPECT_EQ(a.short_address, 255);
    EXPECT_EQ(b.short_address, 255);
    EXPECT_EQ(picked.short_address, 0);
    EXPECT_EQ(a.ignored_single_config, 0) << "the broadcast SET SHORT ADDRESS went twice";
}

// Bus events: a double click on a class-5 button is one entry; two
// instances of a 24-bit device pressed together are two; the same 24-bit
// frame repeated is one; other frames are no entries.
TEST_F(PhysicalSelection, ButtonPressesAreListedOncePerDoubleClick)
{
    struct pressed {
        const char* what;
        bool korrel_bus;
        std::vector<uint32_t> words;
        std::vector<std::pair<int, int>> listed;  // short address, button
    };
    const pressed cases[] = {
        {"class-5 double click", true, {button_event(7, 2), button_event(7, 2)}, {{7, 2}}},
        {"two 24-bit instances", false, {instance_event(3, 1), instance_event(3, 4)}, {{3, 1}, {3, 4}}},
        {"one 24-bit frame twice", false, {instance_event(3, 1), instance_event(3, 1)}, {{3, 1}}},
        {"other frames", false, {0x01000000u | 0x1234, dali24_event | 0x0100}, {}},
    };
    for (const pressed& c : cases) {
        SCOPED_TRACE(c.what);
        physical_selection_list::instance().clear();
        bus->dali25 = c.korrel_bus;
        bool pushed = false;
        auto pushed_at = std::chrono::steady_clock::now();
        run_selection([&] {
            if (!pushed) {
                std::lock_guard guard(bus->lock);
                // Frames on a bus are milliseconds apart; two stamped alike
                // would be one event seen twice.
                const auto first = std::chrono::system_clock::now();
                int k = 0;
                for (uint32_t w : c.words) bus->events.push({w, first + k++ * 1ms});
                pushed = true;
                pushed_at = std::chrono::steady_clock::now();
            }
            // Long enough for several checks of the ring, short of the
            // double-click time.
            return std::chrono::steady_clock::now() - pushed_at > 300ms;
        });
        const auto listed = entries();
        ASSERT_EQ(listed.size(), c.listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].short_address, c.listed[i].first);
            EXPECT_EQ(listed[i].button, c.listed[i].second);
            EXPECT_EQ(listed[i].device_class, c.korrel_bus ? 5 : 257);
        }
    }
}

// The input devices' application controller is off and every instance on
// while the user presses buttons; afterwards both are as they were, when
// the user ends the selection and when the run is aborted.
TEST_F(PhysicalSelection, InputDevicesGetTheirControllerAndInstancesBack)
{
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "done");
        bus = std::make_shared<counting_bus>();
        network = std::make_shared<CDALINetwork>();
        network->set_bus_interface(bus);
        auto& input = bus->add(std::make_unique<sim_control_device>(0x300000, 4, 77));
        input.application_controller = true;
        input.instance_count = 3;
        input.instances_enabled = 0b101;  // instance 1 disabled
        auto& plain = bus->add(std::make_unique<sim_control_device>(0x300001, 5, 78));
        network->get_or_add_sub_device(383, 4, device_class::dali2_control_device)->short_address = 4;
        network->get_or_add_sub_device(383, 5, device_class::dali2_control_device)->short_address = 5;
        engine.options.control_devices = false;
        // The scan finds both devices as the type the tree holds.
        addressing_hooks().lookup_type_id = [](const CDALIDevice&) { return 383; };
        std::atomic<bool> seen_during{false};
        bus->before = [&](size_t) {
            if (!input.application_controller && input.instances_enabled == 0b111) seen_during = true;
        };
        run_selection([&] { return seen_during.load(); }, addressing_mode::system_extension, abort);
        addressing_hooks().lookup_type_id = nullptr;
        EXPECT_TRUE(seen_during);
        EXPECT_TRUE(input.application_controller);
        EXPECT_EQ(input.instances_enabled, 0b101u);
        EXPECT_FALSE(plain.application_controller) << "a controller that was off stays off";
        EXPECT_FALSE(input.initialised);
        EXPECT_FALSE(input.quiescent);
        EXPECT_EQ(input.ignored_single_config, 0);
    }
}

// A Korrel push-button unit of class 5 is picked while the installer holds
// one of its buttons: it gets the first free address of its class, is
// recorded as the type it tells, and its entry names the button it reports
// to the 25-bit query 0xD5. The selection runs on a thread of the test as
// the pass would run it at its end.
TEST_F(PhysicalSelection, APushButtonUnitIsListedWithTheButtonItTells)
{
    bus->dali25 = true;
    SimKorrelPushButtons& unit = bus->add(std::make_unique<SimKorrelPushButtons>());
    // A0 of class 5 is taken by a device the network already holds.
    network->get_or_add_sub_device(2, 0, 5)->short_address = 0;
    engine.network = network;
    engine.options.mode = addressing_mode::system_extension;
    engine.options.dali24_devices = false;

    // The bus hook runs on the selection's thread, where the unit lives:
    // the button goes down once PHYSICAL SELECTION went out and up again
    // when the selection starts over after addressing the unit.
    std::atomic<bool> addressed{false};
    bus->before = [&](size_t) {
        const size_t selections = gear_frames(addressing_frames::physical_selection);
        if (!unit.held && unit.short_address == 255 && selections == 1) unit.press(2);
        if (unit.held && selections >= 2) {
            unit.release();
            addressed = unit.short_address != 255;
        }
    };
    std::atomic<bool> finished{false};
    std::thread selection([&] {
        try {
            engine.doPhysicalAddressing(5);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the selection threw: " << e.what();
        }
        finished = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
        engine.events.drain([&](addressing_event& e) {
            if (is_question_event(e.kind)) engine.answer.answer(1);
        });
        if (addressed.load() && !entries().empty()) engine.physical_selection_done = true;
        std::this_thread::sleep_for(2ms);
    }
    if (!finished.load()) engine.request_stop();
    selection.join();
    ASSERT_TRUE(addressed.load()) << "the held unit was never addressed";

    EXPECT_EQ(unit.short_address, 1);
    const device_ptr recorded = network->get_immediate_sub_device_at_address(1, 5);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->type, SimKorrelPushButtons::korrel_type);
    const auto listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].device_class, 5);
    EXPECT_EQ(listed[0].short_address, 1);
    EXPECT_EQ(listed[0].button, 2);
    const size_t button_queries = bus->count_frames([](const sent_frame& f) {
        return f.type == korrel_type && (f.data & 0xFF) == 0xD5 && (f.data >> 16) == 5 && (f.data >> 8 & 0xFF) == 3;
    });
    EXPECT_EQ(button_queries, 1u) << "the button is asked once, at the unit's own class and address";
    EXPECT_FALSE(unit.initialise_enabled) << "the unit left the initialisation state";
    EXPECT_FALSE(unit.physical_mode);
}

}  // namespace
