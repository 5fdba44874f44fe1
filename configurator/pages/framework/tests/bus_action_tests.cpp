// The bus-action runner on the simulated bus with its gear at short address
// 5: results reach only a page still there, actions of one page never mix
// their frames, a poll skips while the token is held, Cancel ends a long
// action between two frames.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/bus_work.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/thread_gate.h"

namespace {

using namespace std::chrono_literals;

constexpr uint8_t gear_5 = 5 << 1 | 1;
constexpr uint8_t query_status = 0x90, query_actual_level = 0xA0;

// The event loop runs until pred holds (false after the safety limit).
template <class Pred>
bool pump_until(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Every posted outcome handed over.
void settle()
{
    finish_posted_bus_actions();
    QCoreApplication::sendPostedEvents();
}

int ask(CDALIDevice& device, uint8_t opcode) { return device.send_frame(dali16_bit_frame(gear_5, opcode, true)); }

// A page whose close can be held back by an operation, as a reading page's is.
struct holdable_page : BasePage {
    using BasePage::operation_scope;
};

class BusAction : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    void TearDown() override { settle(); }
    bus_action action(const char* name) { return bus_action::on(*b.device, name); }

    page_bench b;
};

TEST_F(BusAction, AResultReachesOnlyAPageStillOpen)
{
    enum class fate { stays_open, destroyed, closing };
    const struct {
        fate what;
        bool delivered;
    } cases[] = {{fate::stays_open, true}, {fate::destroyed, false}, {fate::closing, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        auto* page = new holdable_page;
        std::optional<holdable_page::operation_scope> busy;
        gate g;
        std::optional<int> shown;
        post_bus_action<int>(
            page, action("Reading the level"),
            [&](bus_action_progress&) {
                g.pass();
                return ask(*b.device, query_actual_level);
            },
            [&, page](bus_action_outcome<int> outcome) {
                // Runs on the page's thread: the page is there to be filled.
                page->setWindowTitle(QString::number(outcome.value.value_or(-1)));
                shown = outcome.value.value_or(-1);
            });
        g.wait_entered();
        if (c.what == fate::destroyed) delete page;
        if (c.what == fate::closing) {
            busy.emplace(*page);
            page->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(page->closing());
        }
        g.release();
        settle();
        EXPECT_EQ(shown.has_value(), c.delivered);
        if (c.delivered) EXPECT_EQ(shown, b.sim->cell(gear_cell::actual));
        EXPECT_EQ(b.bus->count(gear_5, query_actual_level), 1u) << "the work ran in every case";
        b.bus->clear();
        if (c.what == fate::stays_open) delete page;
        // A held close is carried out once the operation is over.
        busy.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BusAction, TwoActionsOfOnePageNeverMixTheirFrames)
{
    // Both are started at once; whichever takes the token first sends all
    // its frames before the other sends one.
    b.bus->delay = 2ms;
    QWidget page;
    constexpr int frames = 15;
    std::vector<bus_action_end> ends;
    for (const uint8_t opcode : {query_status, query_actual_level})
        post_bus_action<void>(
            &page, action(opcode == query_status ? "Reading the status" : "Reading the level"),
            [&, opcode](bus_action_progress&) {
                for (int i = 0; i < frames; ++i) ask(*b.device, opcode);
            },
            [&](bus_action_outcome<void> outcome) { ends.push_back(outcome.end); });
    settle();
    EXPECT_EQ(ends, std::vector<bus_action_end>(2, bus_action_end::done));
    const auto sent = b.bus->sent();
    ASSERT_EQ(sent.size(), 2u * frames);
    int changes = 0;
    for (size_t i = 1; i < sent.size(); ++i) changes += (sent[i].data & 0xFF) != (sent[i - 1].data & 0xFF);
    EXPECT_EQ(changes, 1) << "one block of frames per action";
    EXPECT_FALSE(b.bus->is_io_operation_active());
}

TEST_F(BusAction, APollSkipsWhileTheTokenIsHeldAndKeepsItsValue)
{
    // A poller shows the level it last read; a skipped tick changes nothing.
    QWidget page;
    int shown = -1;
    std::vector<bus_action_outcome<int>> ticks;
    const auto tick = [&] {
        const size_t before = ticks.size();
        post_bus_action<int>(
            &page, action("Polling the level").poll(),
            [&](bus_action_progress&) { return ask(*b.device, query_actual_level); },
            [&](bus_action_outcome<int> outcome) {
                if (outcome.value) shown = *outcome.value;
                ticks.push_back(std::move(outcome));
            });
        return pump_until([&] { return ticks.size() > before; });
    };
    b.sim->set_cell(gear_cell::actual, 200);
    ASSERT_TRUE(tick());
    EXPECT_EQ(shown, 200);

    // Another action of the page holds the token until released.
    gate g;
    post_bus_action<void>(&page, action(device_write_operation), [&](bus_action_progress&) { g.pass(); }, {});
    g.wait_entered();
    b.sim->set_cell(gear_cell::actual, 77);
    b.bus->clear();
    ASSERT_TRUE(tick()) << "the tick ends while the token is still held";
    EXPECT_EQ(ticks.back().end, bus_action_end::busy);
    EXPECT_EQ(ticks.back().holder, device_write_operation);
    EXPECT_EQ(shown, 200);
    EXPECT_EQ(b.bus->count(gear_5, query_actual_level), 0u) << "a skipped tick sends nothing";
    g.release();
    settle();

    ASSERT_TRUE(tick());
    EXPECT_EQ(ticks.back().end, bus_action_end::done);
    EXPECT_EQ(shown, 77);
}

TEST_F(BusAction, CancelEndsALongActionBetweenFrames)
{
    // Work that watches its stop token ends at its next check; work that
    // does not is ended by the abort at its next send. Either way the frames
    // sent are whole ones and the next action finds the bus as usual.
    b.bus->delay = 5ms;
    constexpr int frames = 400;
    for (const bool watches_stop : {true, false}) {
        SCOPED_TRACE(watches_stop);
        b.bus->clear();
        int answered = 0;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (b.bus->sent().size() < 3) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "work_progress_dialog" && w->isVisible())
                    if (auto* cancel = w->findChild<QPushButton*>("cancel_work")) cancel->click();
        });
        clicker.start(1);
        const work_end end = run_with_progress(
            nullptr, L"Reading the levels",
            [&](work_progress& progress) {
                progress.set_range(frames);
                for (int i = 0; i < frames; ++i) {
                    if (watches_stop && progress.stop_token().stop_requested()) return;
                    if (ask(*b.device, query_actual_level) >= 0) ++answered;
                    progress.set_position(i + 1);
                }
            },
            b.bus.get(), "Reading the levels");
        clicker.stop();
        EXPECT_EQ(end, work_end::cancelled);
        const size_t sent = b.bus->sent().size();
        EXPECT_LT(sent, static_cast<size_t>(frames));
        // The frame that meets the abort is refused before it goes out; every
        // other one was sent whole and answered.
        EXPECT_LE(sent - static_cast<size_t>(answered), 1u);
        if (!watches_stop) EXPECT_EQ(sent - static_cast<size_t>(answered), 1u);
        EXPECT_FALSE(b.bus->abort_flag) << "the abort does not reach the next action";
        EXPECT_FALSE(b.bus->is_io_operation_active());
        bus_action_run next(action("Reading the status"));
        EXPECT_EQ(next.run([&](bus_action_progress&) { EXPECT_GE(ask(*b.device, query_status), 0); }),
                  bus_action_end::done);
    }
}

}  // namespace
