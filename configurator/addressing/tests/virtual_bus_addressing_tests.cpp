// The addressing engine on the virtual bus with the devices the program's
// own catalogue places there (a DALI-2 LED driver, a tunable-white
// converter, a two-channel dimmer, a push-button coupler and a presence
// sensor): a device found where the tree already holds it is that node,
// whatever of its type the read could tell; the maker's devices tell their
// article; the address line counts the addresses from 1 to 64.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/addressing/maker_names.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_catalogue.h"

namespace {

class VirtualBusAddressing : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        add_catalogue_devices(*network);
        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        // Nobody at the bus picks input devices by hand here.
        engine.options.input_devices = false;
        engine.options.control_devices = false;
    }

    // The run on the engine's thread, as the wizard starts it; every
    // question is answered Yes, a selection by hand ended at once, and every
    // event kept.
    std::vector<addressing_event> run(uint8_t mode)
    {
        engine.options.mode = mode;
        std::vector<addressing_event> seen;
        std::mutex lock;
        engine.events.notify = [] {};
        engine.start(network, engine.options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            engine.events.drain([&](addressing_event& e) {
                if (is_question_event(e.kind)) engine.answer.answer(1);
                // The user ends a selection by hand at once.
                if (e.kind == addressing_event_kind::physical_selection_begins) engine.physical_selection_done = true;
                std::lock_guard g(lock);
                seen.push_back(e);
            });
            if (!engine.is_running() && engine.events.pending() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine.wait();
        return seen;
    }

    struct node_view {
        int device_class, type;
        uint8_t address;
        bool article_valid;
        int32_t article;
    };
    std::map<std::pair<uint32_t, uint32_t>, node_view> nodes() const
    {
        std::map<std::pair<uint32_t, uint32_t>, node_view> out;
        for (const device_ptr& d : network->get_children())
            out[{d->ident_high, d->ident_low}] = {d->device_class, d->type, d->short_address,
                                                  d->is_valid(device_valid::article_number), d->article_number};
        return out;
    }

    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    CDALIAddressing engine;
};

TEST_F(VirtualBusAddressing, DevicesFoundWhereTheTreeHoldsThemKeepTheirNodes)
{
    engine.options.dali24_devices = true;
    const auto before = nodes();
    ASSERT_EQ(before.size(), sim_catalogue().size());
    for (uint8_t mode : {addressing_mode::current_device_list, addressing_mode::system_extension}) {
        SCOPED_TRACE(int(mode));
        for (const addressing_event& e : run(mode))
            EXPECT_NE(e.kind, addressing_event_kind::replace_question) << "asked to replace the device at A" << e.value;
        const auto after = nodes();
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [identity, was] : before) {
            ASSERT_TRUE(after.count(identity)) << std::hex << identity.second;
            const node_view& now = after.at(identity);
            EXPECT_EQ(now.type, was.type);
            EXPECT_EQ(now.address, was.address);
            // What the node knew of its article stays, told again or not.
            EXPECT_TRUE(now.article_valid);
            EXPECT_EQ(now.article, was.article);
        }
    }
}

// A node recorded before as an unknown gear takes the type the catalogue
// now finds for the same device, without the question whether to replace
// it; a node typed before keeps its type whatever is found.
TEST_F(VirtualBusAddressing, AnUntypedNodeTakesTheTypeFoundForTheSameDevice)
{
    const device_ptr driver = network->get_immediate_sub_device_at_address(0, device_class::control_gear);
    ASSERT_TRUE(driver);
    driver->type = found_type::unknown_gear;
    const int32_t typed_before = network->get_immediate_sub_device_at_address(1, device_class::control_gear)->type;
    addressing_hooks().lookup_type_id = [](const CDALIDevice&) { return 7; };
    const auto events = run(addressing_mode::current_device_list);
    addressing_hooks().lookup_type_id = nullptr;
    for (const addressing_event& e : events)
        EXPECT_NE(e.kind, addressing_event_kind::replace_question) << "asked to replace the device at A" << e.value;
    EXPECT_EQ(network->get_immediate_sub_device_at_address(0, device_class::control_gear)->type, 7);
    EXPECT_EQ(network->get_immediate_sub_device_at_address(1, device_class::control_gear)->type, typed_before);
}

// The dimmer and the converter carry the maker's name in bank 0: a new
// installation reads their article from there.
TEST_F(VirtualBusAddressing, TheMakersGearTellTheirArticle)
{
    run(addressing_mode::new_installation);
    std::map<int32_t, bool> told;
    for (const auto& [identity, node] : nodes())
        if (node.device_class == device_class::control_gear && node.article_valid) told[node.article] = true;
    EXPECT_TRUE(told[7150]);
    EXPECT_TRUE(told[7403]);
}

TEST_F(VirtualBusAddressing, TheAddressLineCountsFromOneToSixtyFour)
{
    std::vector<std::wstring> lines;
    for (const addressing_event& e : run(addressing_mode::current_device_list))
        if (e.kind == addressing_event_kind::status && e.text.rfind(L"Adresse: ", 0) == 0) lines.push_back(e.text);
    ASSERT_FALSE(lines.empty());
    int last = 0;
    for (const std::wstring& line : lines) {
        const int n = std::stoi(line.substr(9));
        if (n == 1 && last == 64) last = 0;  // the next class starts again
        EXPECT_GE(n, last) << "after " << last << ": " << std::string(line.begin(), line.end());
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 64);
        last = n;
    }
    EXPECT_EQ(lines.back(), L"Adresse: 64/64");
}

TEST(MakerNames, TheFirstNameThatBeginsSoDecides)
{
    const struct {
        const char* text;
        int match;
    } cases[] = {{"Tav", 1}, {"Tavrish", 2}, {"ZER", 1}, {"ZERA", 2}, {"ZERAX", 0}, {"zera", 0},
                 {"DOVIZA", 2}, {"F", 1}, {"X", 0}, {"Tavrishe", 0}};
    for (const auto& c : cases) EXPECT_EQ(match_maker_name(c.text), c.match) << c.text;
}

}  // namespace

// The wizard's page moves on to its last page when the run tells that it
// ended, and asks whether to cancel the rest of the addressing while the
// engine still runs: when the end is told, the engine has stopped, after a
// whole run as after one that ended early (here: the bus held elsewhere).
TEST_F(VirtualBusAddressing, TheEndOfARunIsToldOnceTheEngineHasStopped)
{
    for (const bool bus_held : {false, true}) {
        SCOPED_TRACE(bus_held ? "the bus held elsewhere" : "a whole run");
        io_operation_lock other;
        if (bus_held) {
            other = io_operation_lock(network->bus_interface, "bus page read");
            ASSERT_TRUE(other.acquired());
        }
        std::vector<std::pair<int32_t, bool>> ends;
        // Drained on the engine's own thread, the moment each event is posted.
        engine.events.notify = [&] {
            engine.events.drain([&](addressing_event& e) {
                if (is_question_event(e.kind)) engine.answer.answer(1);
                if (e.kind == addressing_event_kind::physical_selection_begins) engine.physical_selection_done = true;
                if (e.kind == addressing_event_kind::finished || e.kind == addressing_event_kind::ended_early)
                    ends.emplace_back(e.kind, engine.is_running());
            });
        };
        engine.options.mode = addressing_mode::current_device_list;
        engine.start(network, engine.options);
        engine.wait();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.front().first, bus_held ? addressing_event_kind::ended_early : addressing_event_kind::finished);
        EXPECT_FALSE(ends.front().second) << "the end was told while the engine still ran";
    }
}
