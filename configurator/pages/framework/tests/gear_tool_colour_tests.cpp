// The gear tool's poll on a simulated colour gear: after a command the tool
// asks the gear its actual level and colour, shows the colour the gear
// reports and stops once two polls agree.

#include <gtest/gtest.h>

#include <QLabel>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"

namespace {

using namespace std::chrono_literals;

struct colour_tool_bench {
    colour_tool_bench()
    {
        auto g = std::make_unique<SimMultiDT8Gear>();
        g->colour_image = sim_colour::tunable_white_image();
        g->set_short_address(5);
        sim = g.get();
        b.bus->add_device(std::move(g));
        b.device->device_types.set(8);
        b.device->set_valid(device_valid::device_types);
        page = std::make_unique<dali_gear_main_page>();
        page->resize(900, 500);
        page->activate(b.device->id, b.network);
        page->show();
        tools = page->tool_panel();
    }
    DALIDT8_DeviceSettings* colour()
    {
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(b.device->settings.get());
        return gear ? get_dt8_settings(*gear) : nullptr;
    }
    template <class F>
    bool until(F done)
    {
        for (int i = 0; i < 600 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    // Every slot of the twin's colour temperature (temporary, report, actual).
    void twin_mirek(uint16_t mirek)
    {
        for (size_t slot = 0; slot < 3; ++slot) sim->set_colour_value(colour_cell::tc + 2 * slot, mirek);
        sim->colour_image[colour_cell::report_type] = colour_type::tc;
    }

    page_bench b{false};
    SimMultiDT8Gear* sim = nullptr;
    std::unique_ptr<dali_gear_main_page> page;
    common_gear_tool_panel* tools = nullptr;
};

}  // namespace

TEST(GearToolColour, ThePollShowsTheColourTheGearReports)
{
    colour_tool_bench t;
    ASSERT_TRUE(t.tools);
    ASSERT_TRUE(t.colour());
    ASSERT_TRUE(gear_tool_hooks().query_actual_colour) << "the framework fills the colour query";
    reset_gear_tool_poll_cache();
    t.twin_mirek(250);
    t.tools->poll_now();
    ASSERT_TRUE(t.until([&] { return t.colour()->has_actual_colour_type(); }));
    EXPECT_EQ(t.colour()->get_actual_colour_type(), 32);
    EXPECT_EQ(t.colour()->get_actual_colour_word(), 250);
    ASSERT_TRUE(t.until([&] { return t.tools->first_value()->text() == "4000"; })) << t.tools->first_value()->text().toStdString();
    EXPECT_EQ(t.tools->first_label()->text(), "Tc:");
    // The same answer twice ends the poll.
    ASSERT_TRUE(t.until([&] { return !t.tools->poll_pending() && t.tools->polls_sent() >= 2; }));
    const int sent = t.tools->polls_sent();
    for (int i = 0; i < 120; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(t.tools->polls_sent(), sent) << "no poll after two that agree";

    // A new colour on the gear shows after the next trigger.
    t.twin_mirek(400);
    t.tools->poll_now();
    ASSERT_TRUE(t.until([&] { return t.tools->first_value()->text() == "2500"; })) << t.tools->first_value()->text().toStdString();
}

TEST(GearToolColour, AGearThatDoesNotAnswerTheColourKeepsTheLastOne)
{
    colour_tool_bench t;
    ASSERT_TRUE(t.tools && t.colour());
    DALIDT8_DeviceSettings::colour_value value{};
    value.fill(0xFF);
    value[0] = 200;
    value[1] = 0;
    t.colour()->set_actual_colour_type(32);
    t.colour()->set_actual_colour_value(value);
    // No gear at the address: the query gives nothing.
    t.sim->set_short_address(9);
    auto* device = t.b.device.get();
    EXPECT_FALSE(gear_tool_hooks().query_actual_colour(*device, 0));
    EXPECT_EQ(t.colour()->get_actual_colour_word(), 200);
}
