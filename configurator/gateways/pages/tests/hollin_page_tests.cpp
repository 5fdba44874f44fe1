// The gateway page offscreen: its controls round-trip the edit copy, a read
// without a reachable gateway is told, and the bus token held elsewhere
// keeps the page from reading.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdlib>

#include "configurator/bus/sim_bus.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/gateways/pages/hollin_schedules_panel.h"
#include "configurator/model/dali_device.h"
#include "configurator/ui/message_boxes.h"

namespace {

// Has to be called before a test builds a widget, since Qt needs an application object first. An
// existing instance is reused because a process can hold only one.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "gateway_page_tests";
    static char* argv[] = {name, nullptr};
    // Set before the application is constructed, which is when Qt picks its platform plugin; a
    // value from the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
    return *a;
}

// Runs the event loop in slices of up to 20 ms until the page is idle, because results reach the
// page through events. After 10 seconds it gives up and returns false, so a hang fails the test
// instead of blocking it.
bool wait_done(DALIHollinPage& page)
{
    QElapsedTimer t;
    t.start();
    while (page.busy() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass delivers what was queued just as the page became idle.
    QApplication::processEvents();
    return !page.busy();
}

// A gateway that looks as if it had been read earlier: the validity flags are set and the data
// filled in by hand, without any bus traffic. Tests rely on serial 7 to recognise this stored
// data.
std::shared_ptr<DALIHollin> read_gateway()
{
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    s.validity.set(hollin_valid::system_info);
    s.validity.set(hollin_valid::zones);
    s.system_info.bytes[35] = 7;  // serial 7
    s.system_info.bytes[43] = 2;  // firmware 2.0.0
    // Fifteen zones of four lines. The values run 0..19 and repeat, so some lie above 15, the
    // highest group the grid keeps.
    for (size_t i = 0; i < 60; ++i) s.zone_table[i] = uint8_t(i % 20);
    s.line_polling = {1, 0, 0, 1};
    node->set_ip_address(L"10.0.0.7");
    return node;
}

// The message boxes shown meanwhile, by their texts.
struct told_boxes {
    told_boxes()
    {
        string_table_services s;
        // The hook captures this, so the object must stay in place while installed; the destructor
        // takes the hook out while texts still exists.
        s.log_suppressed = [this](const std::wstring& text) { texts.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
    }
    ~told_boxes()
    {
        batch_read_active = false;
        install_string_tables({});
    }
    std::vector<std::wstring> texts;
};

}  // namespace

// Storing straight after construction must give back what was loaded, apart from zone values that
// are no group.
TEST(GatewayPage, PanelsRoundTripTheEditCopy)
{
    app();
    auto node = read_gateway();
    DALIHollinPage page(node);
    const DALIHollinSettings before = page.logic().edit_copy();
    page.store();
    EXPECT_EQ(page.logic().edit_copy().zone_table.size(), before.zone_table.size());
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) {
            const uint8_t was = before.zone_table[size_t(4 * z + l)];
            const uint8_t now = page.logic().edit_copy().zone_table[size_t(4 * z + l)];
            EXPECT_EQ(now, was <= 15 ? was : 0xFF) << z << "/" << l;  // no group is kept as "none"
        }
    EXPECT_EQ(page.logic().edit_copy().line_polling, before.line_polling);
    EXPECT_EQ(page.logic().identity().serial, L"7");
    EXPECT_EQ(page.logic().identity().firmware, L"2.0.0");

    // An edit in the grid reaches the edit copy, not the node.
    auto* box = page.findChildren<QComboBox*>().front();
    box->setCurrentIndex(box->findData(9));
    page.store();
    EXPECT_EQ(page.logic().zone_group(0, 0), 9);
    // Still the 0 from read_gateway, since store writes to the page's copy alone.
    EXPECT_EQ(dynamic_cast<DALIHollinSettings&>(*node->settings).zone_table[0], 0);

    // A node whose settings are of another class gets gateway settings; no exception.
    auto bare = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    bare->settings.reset();
    DALIHollinPage other(bare);
    EXPECT_EQ(other.logic().identity().serial, L"N/A");
    // The pointer was null before the page was built, so a successful cast shows that the page put
    // a settings object of the right class in place.
    EXPECT_TRUE(dynamic_cast<DALIHollinSettings*>(bare->settings.get()));
}

// Three failures in a row on one page, each with its own status text: a write without a gateway, a
// read while the bus is held, and a read once it is free again.
TEST(GatewayPage, FailuresAreToldAndTheTokenIsHeld)
{
    app();
    auto node = read_gateway();
    node->set_bus_interface(std::make_shared<DALISimBus>());  // no gateway behind it
    DALIHollinPage page(node);
    // Starts as true, so a false can only have come from the finished signal.
    bool result = true;
    QObject::connect(&page, &DALIHollinPage::finished, [&](bool ok) { result = ok; });
    page.start_write();
    ASSERT_TRUE(wait_done(page));
    EXPECT_FALSE(result);
    EXPECT_EQ(page.status_text(), "Error writing to the device!");
    EXPECT_FALSE(node->bus_interface->is_io_operation_active());  // given back

    // Another sequence holds the bus: the page does not read.
    ASSERT_TRUE(node->bus_interface->set_io_operation(true, "addressing"));
    page.start_read();
    ASSERT_TRUE(wait_done(page));
    EXPECT_FALSE(result);
    EXPECT_EQ(page.status_text(), "Another DALI Bus operation is in progress");
    // With the bus free the read gets as far as the missing gateway, hence a different text from
    // the one before.
    node->bus_interface->set_io_operation(false, {});
    page.start_read();
    ASSERT_TRUE(wait_done(page));
    EXPECT_EQ(page.status_text(), "Read device failed!");
}

TEST(GatewayPage, ReadOnSelectionSkipsAGatewayReadBeforeUnlessAsked)
{
    app();
    struct row {
        const char* what;
        bool read_before, on_select, blocked, reads;
    };
    // The first row shows that a gateway never read is read even with the option off and sending
    // blocked. For one read before, the option has to be on and the bus not blocked.
    const row rows[] = {
        {"never read: always read", false, false, true, true},
        {"read before, option on", true, true, false, true},
        {"read before, option off", true, false, false, false},
        {"read before, bus blocked", true, true, true, false},
    };
    auto& hooks = gateway_page_hooks();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto node = r.read_before ? read_gateway() : std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
        node->set_bus_interface(std::make_shared<DALISimBus>());
        // This lambda and the next refer to the current row, and the hooks are global, so both are
        // cleared after the loop before the rows go out of scope.
        hooks.read_devices_on_select = [&] { return r.on_select; };
        tree_services().sending_blocked = [&] { return r.blocked; };
        DALIHollinPage page(node);
        int finished = 0;
        QObject::connect(&page, &DALIHollinPage::finished, [&](bool) { ++finished; });
        // Besides returning the decision this starts the read, which is why the test waits and
        // then counts the finished signals: exactly one for a read, none for a skip.
        EXPECT_EQ(page.read_on_selection(), r.reads);
        ASSERT_TRUE(wait_done(page));
        EXPECT_EQ(finished, r.reads ? 1 : 0);
        if (!r.reads) EXPECT_EQ(page.logic().identity().serial, L"7");  // the stored data shown
    }
    hooks.read_devices_on_select = nullptr;
    tree_services().sending_blocked = nullptr;
}

TEST(GatewayPage, LeavingAsksOnlyAfterZoneScheduleOrTriggerEdits)
{
    app();
    auto node = read_gateway();
    node->set_bus_interface(std::make_shared<DALISimBus>());
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    // The task and the emergency slot go into the node before the page is built, because the page
    // works on a copy taken from there. The task is what gets removed further down.
    hollin_scheduled_task task;
    task.name = L"Night";
    task.kind = 15;
    s.schedule_table.scheduled_tasks.push_back(task);
    s.store_tasks();
    s.em_device_table.set(0, hollin_em_device{});
    DALIHollinPage page(node);
    EXPECT_FALSE(page.has_changes());
    // The emergency devices list counts as no change.
    int index = -1;
    page.em_panel()->model().add({{1, 5, 2, 0xFF}}, index);
    EXPECT_FALSE(page.has_changes());
    EXPECT_TRUE(page.query_close());
    EXPECT_TRUE(page.status_text().isEmpty());  // nothing asked, nothing written

    // Removing the only task is a schedule edit and, unlike the emergency device above, counts as
    // a change.
    page.schedules_panel()->model().remove({0});
    EXPECT_TRUE(page.has_changes());
    // Loading takes the node's settings again and drops the removal, so the combo box edit below
    // is the only change left to ask about.
    page.load();
    EXPECT_FALSE(page.has_changes());
    auto* box = page.findChildren<QComboBox*>().front();
    box->setCurrentIndex(box->findData(3));
    EXPECT_TRUE(page.has_changes());
    // Asked; the answer Yes writes (here to a bus without the gateway, which is told).
    bool written = false;
    QObject::connect(&page, &DALIHollinPage::finished, [&](bool) { written = true; });
    // True means the page may be left. The write it started may still be running at this point, so
    // its outcome is checked only after wait_done.
    EXPECT_TRUE(page.query_close());
    ASSERT_TRUE(wait_done(page));
    EXPECT_TRUE(written);
    EXPECT_EQ(page.status_text(), "Error writing to the device!");
    // The frame reaches the question through its slot.
    install_gateway_pages();
    // A widget that is no gateway page has nothing to ask and must not keep the frame from moving
    // on.
    QWidget other;
    EXPECT_TRUE(gateway_page_hooks().query_close(&other));
}

TEST(GatewayPage, SchedulerTabPictureAndFirmwareNoticeFollowTheGateway)
{
    app();
    auto& hooks = gateway_page_hooks();
    auto node = read_gateway();
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    // Replaces the fixture's 2.0.0 with 2.3.9, the version the rows below are compared with.
    s.system_info.bytes[hollin_system_info::major_at] = 2;
    s.system_info.bytes[hollin_system_info::minor_at] = 3;
    s.system_info.bytes[hollin_system_info::build_at] = 9;
    struct row {
        const char* what;
        std::optional<hollin_firmware_version> newest;
        bool notice;
    };
    // Versions compare number by number from the left: 2.3.10 is newer than 2.3.9 although it
    // would sort before it as text, and 1.9.99 is older because the major number decides first.
    // Equal or unknown versions give no notice.
    const row rows[] = {{"2.4.0 against 2.3.9", hollin_firmware_version{2, 4, 0}, true},
                        {"2.3.10 against 2.3.9", hollin_firmware_version{2, 3, 10}, true},
                        {"2.3.9 against 2.3.9", hollin_firmware_version{2, 3, 9}, false},
                        {"1.9.99 against 2.3.9", hollin_firmware_version{1, 9, 99}, false},
                        {"not in the catalogue", std::nullopt, false}};
    std::wstring asked_for;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The hook writes to a local and reads the current row, so it is removed after the loop,
        // before either goes away.
        hooks.newest_firmware = [&](const std::wstring& product) {
            asked_for = product;
            return r.newest;
        };
        DALIHollinPage page(node);
        EXPECT_EQ(page.firmware_notice_shown(), r.notice);
        EXPECT_EQ(page.firmware_notice_tooltip().toStdWString(), r.notice ? hollin_new_firmware_text : L"");
        EXPECT_EQ(asked_for, L"DALI Hollin");
    }
    hooks.newest_firmware = nullptr;

    // The Scheduler tab is there unless the article carries "-B".
    {
        DALIHollinPage page(node);
        EXPECT_TRUE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.schedules_panel())));
        EXPECT_EQ(page.tabs()->tabText(page.tabs()->indexOf(page.schedules_panel())), "Scheduler");
    }
    node->set_article_text("-B");
    {
        // A new page is built after the article changes, so the tab's visibility is checked as it
        // is set up for that article.
        DALIHollinPage page(node);
        EXPECT_FALSE(page.tabs()->isTabVisible(page.tabs()->indexOf(page.schedules_panel())));
    }

    // The picture the catalogue gives, and the firmware update through its slot.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    hooks.device_picture = [&](const CDALIDevice& n) {
        EXPECT_EQ(&n, node.get());
        return image;
    };
    int updates = 0;
    // Returning false stands for a dialog closed without an update. The empty status text below
    // then shows that no read followed the click.
    hooks.update_firmware = [&](QWidget*, std::shared_ptr<CDALIDevice> n) {
        EXPECT_EQ(n, node);
        ++updates;
        return false;  // closed without an update: nothing read
    };
    DALIHollinPage page(node);
    ASSERT_FALSE(page.picture()->pixmap().isNull());
    EXPECT_EQ(page.picture()->pixmap().size(), QSize(40, 30));
    EXPECT_TRUE(page.firmware_button()->isEnabled());
    page.firmware_button()->click();
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(page.status_text().isEmpty());
    hooks.device_picture = nullptr;
    hooks.update_firmware = nullptr;
    // Without an identity block no update is offered.
    DALIHollinPage bare(std::dynamic_pointer_cast<DALIHollin>(make_hollin_network()));
    EXPECT_FALSE(bare.firmware_button()->isEnabled());
}

// Covers one device for each outcome: two sensors on one device, a sensor already listed, a type
// without sensors and a device without an address.
TEST(GatewayGeneralPanel, AddAllTakesEverySensorOfTheLinesOnce)
{
    app();
    auto node = read_gateway();
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    s.sensor_polling.set(0, {{0, 1, 0, 60}});
    // A default entry makes slot 0 valid but free, so the first new sensor has to land there
    // instead of at the end.
    s.sensor_table.set(0, hollin_sensor_entry{});
    hollin_sensor_entry known;
    // Byte 0 is the line, byte 1 the address as 2 * address + 1 (address 4 gives 9) and byte 4 the
    // sensor type. This equals what the type 7 device below would produce, so that one must not be
    // added twice.
    known.bytes = {1, 2 * 4 + 1, 0xFF, 0xFF, 0, 0xFF};
    s.sensor_table.set(1, known);  // the light sensor of line 1 is listed already
    const auto add = [&](int line, int type, uint8_t address) {
        // The line is handed over as the parent and also gets the device as a child; add_all has
        // to find the devices under the gateway's lines.
        auto d = std::make_shared<CDALIDevice>(type, address, 4, 0, node->get_lines()[size_t(line)]);
        node->get_lines()[size_t(line)]->add_child(d);
    };
    add(0, 5, 3);    // light and temperature
    add(1, 7, 4);    // light only
    add(3, 262, 9);  // stand-alone temperature: 2 and 3
    add(2, 1, 11);   // no sensor
    add(2, 5, 255);  // no address: nothing to poll
    gateway_page_hooks().sensor_types = [](const CDALIDevice& d) -> std::vector<uint8_t> {
        if (d.type == 5) return {0, 1};
        if (d.type == 7) return {0};
        if (d.type == 262) return {2, 3};
        return {};
    };
    DALIHollinSensorsPanel panel;
    panel.set_gateway(node.get());
    panel.load(s);
    panel.add_all();
    DALIHollinSettings out;
    panel.store(out);
    std::vector<std::array<uint8_t, 5>> entries;
    // Slots are read in table order, and unused or free ones are left out, so the comparison
    // covers the order of placement as well as the content.
    for (size_t i = 0; i < out.sensor_table.size; ++i) {
        const auto& b = out.sensor_table.records[i].bytes;
        if (out.sensor_table.is_valid(i) && !out.sensor_table.records[i].is_free())
            entries.push_back({b[0], b[1], b[2], b[3], b[4]});
    }
    const std::vector<std::array<uint8_t, 5>> expected{{0, 7, 0xFF, 0xFF, 0}, {1, 9, 0xFF, 0xFF, 0}, {0, 7, 0xFF, 0xFF, 1},
                                                       {3, 19, 0xFF, 0xFF, 2}, {3, 19, 0xFF, 0xFF, 3}};
    EXPECT_EQ(entries, expected);  // the free slot 0 taken first, then behind the listed one
    EXPECT_EQ(panel.list()->rowCount(), 5);
    // A second run adds nothing.
    panel.add_all();
    EXPECT_EQ(panel.list()->rowCount(), 5);
    gateway_page_hooks().sensor_types = nullptr;
}

TEST(GatewayPage, AFailedReadOrWriteIsToldAndAFailedReadTurnsWriteOff)
{
    app();
    auto node = read_gateway();
    node->set_bus_interface(std::make_shared<DALISimBus>());  // no gateway behind it
    DALIHollinPage page(node);
    EXPECT_TRUE(page.write_button()->isEnabled()) << "identified from an earlier read";
    // Created after the page, so only boxes from the read and the write below are collected.
    told_boxes boxes;

    page.start_read();
    ASSERT_TRUE(wait_done(page));
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{L"Read device failed!"});
    EXPECT_FALSE(page.write_button()->isEnabled()) << "nothing read to write";
    EXPECT_EQ(page.logic().identity().serial, L"7") << "the shown data stay";

    // Emptied so that the next comparison sees the write's message alone; comparing whole vectors
    // also catches a box shown twice.
    boxes.texts.clear();
    // Called directly, since the failed read has just disabled the button; the write itself still
    // has to report its failure.
    page.start_write();
    ASSERT_TRUE(wait_done(page));
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{L"Error writing to the device!"});
}

TEST(GatewayPage, TheClockIsNotReadFromAGatewayThatCannotBeReached)
{
    app();
    struct reach_case {
        const char* what;
        std::function<void(DALIHollin&, bool)> set;
    };
    // Each setter makes the gateway unreachable when given true and undoes that when given false.
    // All three must keep the clock from being read, but only the held bus leaves the timer
    // running.
    const reach_case cases[] = {
        {"gateway offline", [](DALIHollin& g, bool on) { g.set_offline(on); }},
        {"sending blocked",
         [](DALIHollin&, bool on) {
             tree_services().sending_blocked = on ? std::function<bool()>([] { return true; }) : nullptr;
         }},
        {"bus held by another operation",
         [](DALIHollin& g, bool on) { g.bus_interface->set_io_operation(on, on ? "addressing" : ""); }},
    };
    for (const reach_case& c : cases) {
        auto node = read_gateway();
        node->set_bus_interface(std::make_shared<DALISimBus>());
        // Marks the clock as read, so that it is already running once the page is shown. Without
        // this the checks below would have nothing to stop.
        dynamic_cast<DALIHollinSettings&>(*node->settings).validity.set(hollin_valid::rtc);
        DALIHollinPage page(node);
        page.show();
        ASSERT_TRUE(page.clock_running()) << c.what;
        const QString date = page.date_text();
        c.set(*node, true);
        // Loading again makes the page look at the gateway's state, which was changed behind its
        // back.
        page.load();
        // The shown clock runs on (ticked here by hand) without asking the gateway.
        for (int tick = 0; tick < 11; ++tick) page.clock_tick();
        EXPECT_FALSE(page.clock_read_running()) << c.what;
        // Lets anything already queued arrive, so that a late clock result would show up in the
        // date.
        QApplication::processEvents();
        EXPECT_EQ(page.date_text(), date) << c.what;
        const bool bus_held = std::string(c.what).starts_with("bus");
        EXPECT_EQ(page.clock_running(), bus_held) << c.what << ": the timer runs only for a reachable gateway";
        // sending_blocked is global and would otherwise block the following cases too.
        c.set(*node, false);
    }
}

TEST(GatewayPage, TheArticleOfTheBRangeIsShownWithItsLetter)
{
    app();
    auto node = read_gateway();
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    const uint32_t article = 0x00012345;
    // Stored with the highest byte first: the shifts 24, 16, 8 and 0 give 0x00, 0x01, 0x23, 0x45,
    // which is 74565 in decimal.
    for (size_t i = 0; i < 4; ++i)
        s.system_info.bytes[hollin_system_info::article_at + i] = uint8_t(article >> (24 - 8 * i));
    const struct {
        // Only an exact match gets the letter: neither 0 nor the neighbouring number 74566 does.
        uint32_t b_article;
        std::wstring shown;
    } cases[] = {{0, L"74565"}, {article, L"B74565"}, {article + 1, L"74565"}};
    for (const auto& c : cases) {
        hollin_b_article_number() = c.b_article;
        hollin_page_logic logic(node);
        // Compares only the start, so the article may carry more text after the number.
        EXPECT_EQ(logic.identity().article.substr(0, c.shown.size()), c.shown) << c.b_article;
    }
    // The number is global; it is set back to 0 so that later tests see articles without the
    // letter.
    hollin_b_article_number() = 0;
}
