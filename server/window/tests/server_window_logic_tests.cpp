/*
 * Checks the decisions behind the server window without creating widgets or a desktop. The idle
 * timer is watched through the callback that receives its period, and the tray rules are driven by
 * plain availability flags. For the statistics tabs, notifications and frames go in by port id,
 * and a recording view logs what the widgets would be told, so tests can compare both the page
 * models and the order of view calls. Tab 0 is the About page throughout, which is why the first
 * port page has index 1.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/window/server_window_logic.h"
#include "server/window/tray_rules.h"

namespace {

using server::device_notification;
using server::statistics_page_model;
using server::statistics_tabs;

// The limit itself does not run: 1000 stops the timer and 1001 starts it. The period -1 becomes
// 4294967295 as an unsigned 32-bit number and so counts as long.
TEST(IdleExitTimer, RunsOnlyForPeriodsAboveOneSecond) {
    struct row {
        int64_t period;
        bool runs;
    };
    for (const row r : {row{0, false}, row{999, false}, row{1000, false}, row{1001, true}, row{5200, true},
                        row{-1, true} /* read as unsigned: a very long period */}) {
        // Exactly one entry per row also shows that constructing the timer reports nothing; the
        // callback is first called by control. An empty optional means stopped.
        std::vector<std::optional<uint32_t>> applied;
        server::idle_exit_timer timer([&](std::optional<uint32_t> p) { applied.push_back(p); });
        timer.control(2, r.period);
        EXPECT_EQ(timer.running(), r.runs) << r.period;
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied.back(), r.runs ? std::optional<uint32_t>(static_cast<uint32_t>(r.period)) : std::nullopt);
    }
}

// Command 0 restarts with the stored period, 1 stops, and 2 stores a new period and applies it.
// Any other command must leave the period alone and not reach the callback.
TEST(IdleExitTimer, RestartStopAndUnknownCommands) {
    std::vector<std::optional<uint32_t>> applied;
    server::idle_exit_timer timer([&](std::optional<uint32_t> p) { applied.push_back(p); });
    EXPECT_EQ(timer.period_ms(), 5200u);
    EXPECT_FALSE(timer.running());

    timer.control(0, 0);
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(applied.back(), 5200u);

    timer.control(1, 0);
    EXPECT_FALSE(timer.running());

    timer.control(3, 7000);  // not a command: nothing changes
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(timer.period_ms(), 5200u);
    // The two entries are the restart and the stop; the unknown command added none.
    EXPECT_EQ(applied.size(), 2u);

    // The short period is stored even though it stops the timer, so the restart after it finds
    // 1000 and not the initial 5200.
    timer.control(2, 1000);
    timer.control(0, 0);  // a restart keeps the short period: still stopped
    EXPECT_FALSE(timer.running());
}

// The first argument is the number of open ports, the second whether one was ever opened. A server
// that has just started has no open ports either, and the second condition keeps it from ending
// before its first client.
TEST(IdleExitTimer, ExitsOnlyAfterAPortWasOpenedAndNoneIsOpen) {
    EXPECT_FALSE(server::idle_exit_timer::should_exit(0, false));
    EXPECT_TRUE(server::idle_exit_timer::should_exit(0, true));
    EXPECT_FALSE(server::idle_exit_timer::should_exit(1, true));
    EXPECT_FALSE(server::idle_exit_timer::should_exit(2, false));
}

// An empty optional means that the exit needs no question.
TEST(ExitQuestion, NamesTheOpenPortCountAndIsSkippedWithoutOpenPorts) {
    EXPECT_FALSE(server::exit_question(0));
    EXPECT_EQ(server::exit_question(2).value(),
              "There are 2 DALI interface devices opened. It is not recommended to close the Braxmoor in this "
              "case.\n\nDo you still want to exit?");
}

TEST(AboutPage, VersionLine) { EXPECT_EQ(server::about_version_text(), "Braxmoor  V4.7.2"); }

// Records what the widgets would be told.
struct recording_view : server::statistics_view {
    // One text per call, in call order: the action, the tab index and, for an added page, the port
    // id.
    std::vector<std::string> events;
    void page_added(int index, const statistics_page_model& page) override {
        events.push_back("add " + std::to_string(index) + " " + std::to_string(page.m_device_id));
    }
    void page_refreshed(int index, const statistics_page_model&) override {
        events.push_back("refresh " + std::to_string(index));
    }
    void page_removed(int index) override { events.push_back("remove " + std::to_string(index)); }
};

// The braces zero the record first, so fields not set here are 0 and not random. The default type
// 11 is the USB interface.
device_notification record(int32_t event, int32_t interface_type = 11, intptr_t third = 0) {
    device_notification n{};
    n.interface_type = interface_type;
    n.event = event;
    n.third = third;
    return n;
}

// The view is declared before the tabs that hold a pointer to it, so it is built first and
// destroyed last.
struct StatisticsTabs : ::testing::Test {
    recording_view view;
    statistics_tabs tabs{&view};

    // The record lives on the stack for the length of this call. Its third field carries either a
    // number or a pointer cast to an integer, depending on the event.
    void notify(uint32_t port, int32_t event, int32_t interface_type = 11, intptr_t third = 0) {
        const device_notification n = record(event, interface_type, third);
        tabs.on_device_notification(port, &n);
    }
    // The kind goes into the top byte and the data into the low 24 bits: kind 2 with data 0xFF00
    // gives 0x0200FF00. The shift is done unsigned, so kind 0x81 gives a positive value after
    // widening.
    static int64_t frame(uint32_t kind, uint32_t data) { return static_cast<int64_t>(kind << 24 | (data & 0xFFFFFF)); }
};

TEST_F(StatisticsTabs, FramesCountByKind) {
    struct row {
        uint32_t kind;
        uint32_t data;
        int statistics_page_model::*counter;  // null: nothing counted
    };
    // Kind 1 counts as an error for just three of the data values tried here; the others leave
    // every counter alone.
    const row rows[] = {
        {1, 0xFFFC, &statistics_page_model::m_errors},  // generic error
        {1, 0xFFFD, &statistics_page_model::m_errors},  // framing error
        {1, 0xFFFB, &statistics_page_model::m_errors},  // bus short
        {1, 0xFFFE, nullptr},                           // no answer
        {1, 0xFFFF, nullptr},
        {1, 0x00FF, nullptr},  // an answer byte
        {2, 0xFF00, &statistics_page_model::m_dali_frames},
        {3, 0x1234, &statistics_page_model::m_korrel_frames},
        {4, 0x12, &statistics_page_model::m_dsi_frames},
        {5, 0x12, &statistics_page_model::m_edsi_frames},
        {6, 0x123456, &statistics_page_model::m_dali2_frames},
        {0, 0, nullptr},
        {7, 0, nullptr},
        {0x81, 2, nullptr},  // a descriptor above 127 is a kind of its own, not a DALI frame
    };
    notify(5, 1, 8);
    for (const row& r : rows) {
        // Each row starts from zeroed counters and an empty log, so a count can't come from the
        // row before.
        auto& page = *tabs.find_statistics_page(5);
        page.reset_statistics();
        view.events.clear();
        tabs.on_bus_frame(5, frame(r.kind, r.data));
        // Checking all six counters also catches a frame counted twice under different kinds. A
        // null counter matches none of them, so all six must then be 0.
        for (auto counter : {&statistics_page_model::m_errors, &statistics_page_model::m_dali_frames,
                             &statistics_page_model::m_korrel_frames, &statistics_page_model::m_dsi_frames,
                             &statistics_page_model::m_edsi_frames, &statistics_page_model::m_dali2_frames})
            EXPECT_EQ(page.*counter, counter == r.counter ? 1 : 0) << "kind " << r.kind << " data " << r.data;
        // A frame refreshes the page even when it counts nothing.
        EXPECT_EQ(view.events, std::vector<std::string>{"refresh 1"}) << "kind " << r.kind;
    }
}

TEST_F(StatisticsTabs, FrameForAPortWithoutPageIsIgnored) {
    notify(5, 1, 8);
    view.events.clear();
    tabs.on_bus_frame(6, frame(2, 0));
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(tabs.find_statistics_page(5)->m_dali_frames, 0);
}

TEST_F(StatisticsTabs, OpenAndAttachShareOnePageAndLastCloseRemovesIt) {
    // Event 1 opens the port, 2 attaches a further client and 4 closes one, so the client count
    // runs 1, 2, 3, 2. The first adds the page, the other three refresh it.
    notify(7, 1, 19);
    notify(7, 2, 19);
    notify(7, 2, 19);
    notify(7, 4, 19);
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.find_statistics_page(7)->m_clients, 2);
    EXPECT_EQ(tabs.find_statistics_page(7)->m_interface_type, 19);
    EXPECT_EQ(view.events, (std::vector<std::string>{"add 1 7", "refresh 1", "refresh 1", "refresh 1"}));

    // Event 8 removes the page although the model still counts two clients.
    notify(7, 8, 19);  // whatever the client count
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.find_statistics_tab(7), -1);
    EXPECT_EQ(view.events.back(), "remove 1");

    // Attaching is enough to create a page. It sits at tab index 1 again but has page number 2, so
    // the two must not be mixed up.
    notify(7, 2, 19);  // a new page, with a page number never given before
    EXPECT_EQ(tabs.page_number_at(1), 2);
    EXPECT_EQ(tabs.find_statistics_page(7)->m_clients, 1);
}

TEST_F(StatisticsTabs, PagesAreKeyedByPortId) {
    // COM5 and the USB interface whose serial part is 5 (port 1285) are
    // different ports and get different pages.
    notify(5, 1, 8);
    notify(1285, 1, 11);
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.find_statistics_tab(5), 1);
    EXPECT_EQ(tabs.find_statistics_tab(1285), 2);
    tabs.on_bus_frame(1285, frame(2, 0));
    EXPECT_EQ(tabs.find_statistics_page(5)->m_dali_frames, 0);
    EXPECT_EQ(tabs.find_statistics_page(1285)->m_dali_frames, 1);

    // Removing the first port page moves the later one from index 2 to 1. A tab index is therefore
    // valid only until the next removal and has to be looked up again by port. The type differs
    // from the one given on opening, which does not matter for finding the page.
    notify(5, 8);
    EXPECT_EQ(tabs.find_statistics_tab(1285), 1);
}

TEST_F(StatisticsTabs, EventsForAPortWithoutPageAndNullRecordsAreIgnored) {
    tabs.on_device_notification(5, nullptr);
    // None of these events may create a page, whether it is a known one or, like 3 and 100, has no
    // meaning here.
    for (int32_t event : {4, 8, 32, 65, 66, 67, 68, 3, 100}) notify(5, event, 11, 0);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(StatisticsTabs, InformationEventsFillThePage) {
    notify(0x3000001, 1, 18);
    const char* version = "V2.1 \xC3\xA9";
    const char* address = "192.0.2.10";
    const char* identifier = "line-a";
    // The low word comes first: 2 + 1 * 2^32 = 0x100000002, which is shown as 4294967298. A serial
    // read as one 32-bit word would fail here.
    const uint32_t serial[2] = {0x00000002, 0x00000001};
    notify(0x3000001, 66, 18, reinterpret_cast<intptr_t>(version));
    notify(0x3000001, 67, 18, reinterpret_cast<intptr_t>(address));
    notify(0x3000001, 65, 18, reinterpret_cast<intptr_t>(identifier));
    notify(0x3000001, 68, 18, reinterpret_cast<intptr_t>(serial));
    // This event passes the number itself in the third field, while the text and serial events
    // pass a pointer.
    notify(0x3000001, 32, 18, 0x010203);
    notify(0x3000001, 65, 18, 0);  // a null text reads as empty
    notify(0x3000001, 68, 18, 0);  // a null serial changes nothing

    const auto& page = *tabs.find_statistics_page(0x3000001);
    EXPECT_EQ(page.m_version_text, version);
    EXPECT_EQ(page.m_address_text, address);
    EXPECT_EQ(page.m_identifier_text, "");
    EXPECT_EQ(page.m_serial_number, 0x100000002u);
    EXPECT_EQ(page.m_version_number, 0x010203);

    // Both a version text and a version number have arrived by now; this interface type shows the
    // text.
    const auto d = page.display();
    EXPECT_EQ(d.device_type, "Display Gateway");
    EXPECT_EQ(d.version, version);
    EXPECT_EQ(d.serial, "4294967298");
    EXPECT_EQ(d.address, address);
}

TEST_F(StatisticsTabs, ResetKeepsClientsAndShutdownKeepsTheAboutPage) {
    notify(5, 1, 8);
    notify(5, 2, 8);
    tabs.on_bus_frame(5, frame(2, 0));
    tabs.on_bus_frame(5, frame(1, 0xFFFC));
    // The argument is the tab index, not the port id 5.
    tabs.reset_statistics(1);
    const auto d = tabs.find_statistics_page(5)->display();
    // The client count survives the reset because it tells who is connected now, not what traffic
    // has passed. Counters are shown with eight digits, padded with zeros.
    EXPECT_EQ(d.clients, "00000002");
    for (const auto& counter : {d.errors, d.dali_frames, d.korrel_frames, d.dsi_frames, d.edsi_frames, d.dali2_frames})
        EXPECT_EQ(counter, "00000000");

    notify(6, 1, 8);
    notify(7, 1, 8);
    tabs.remove_statistics_pages();
    EXPECT_EQ(tabs.count(), 1);
    // The About page has no statistics model, so callers must expect null for tab 0.
    EXPECT_EQ(tabs.page_at(0), nullptr);
    EXPECT_EQ(tabs.page_number_at(0), 0);
}

TEST(StatisticsDisplay, RowsByInterfaceKind) {
    struct row {
        uint32_t device_id;
        int32_t type;
        const char* name;
        const char* version_label;
        const char* version;  // null: hidden
        const char* serial;
        const char* address;
    };
    // The same raw values read differently by type. Serial 0xFFFFFFFFFFFFFFFB is -5 when shown
    // signed (type 16) and 18446744073709551611 unsigned (19 and 20), while type 11 derives its
    // serial from the port id: 124736 - 1280 = 123456, padded to eight digits. Version 0x010203
    // appears as V1.2.3, or as V2.3 without its top part.
    const row rows[] = {
        {1280 + 123456, 11, "USB Interface", "Version", "fw 3", "00123456", nullptr},
        {0x1000000, 15, "PLC Gateway", "Instance", "fw 3", nullptr, "addr"},
        {0x2000000, 16, "Multi-Line Gateway", "Version", "V2.3", "-5", "addr"},
        {0x1001000, 17, "OPC UA Controller", "Version", "fw 3", "ident", "addr"},
        {3, 19, "RS232 Interface", "Version", "V1.2.3", "18446744073709551611", nullptr},
        {1281, 20, "DALI-2 USB Interface", "Version", "V1.2.3", "18446744073709551611", nullptr},
        {0x4000000, 21, "Cloud Device", "Version", "fw 3", "ident", nullptr},
        {4, 8, "Serial Interface", "Version", nullptr, nullptr, nullptr},
        {4, 77, "Unknown Device", "Version", nullptr, nullptr, nullptr},
    };
    for (const row& r : rows) {
        // Every field is filled for every type, so a hidden row shows that the type decides and
        // not a missing value.
        statistics_page_model page;
        page.m_device_id = r.device_id;
        page.m_interface_type = r.type;
        page.m_version_number = 0x010203;
        page.m_serial_number = 0xFFFFFFFFFFFFFFFBu;
        page.m_version_text = "fw 3";
        page.m_identifier_text = "ident";
        page.m_address_text = "addr";
        page.m_dali_frames = 12;
        const auto d = page.display();
        EXPECT_EQ(d.device_type, r.name);
        EXPECT_EQ(d.version_label, r.version_label);
        EXPECT_EQ(d.version_visible, r.version != nullptr) << r.name;
        // A hidden row must also have an empty text, not a leftover one.
        EXPECT_EQ(d.version, r.version ? r.version : "") << r.name;
        EXPECT_EQ(d.serial_visible, r.serial != nullptr) << r.name;
        EXPECT_EQ(d.serial, r.serial ? r.serial : "") << r.name;
        EXPECT_EQ(d.address_visible, r.address != nullptr) << r.name;
        EXPECT_EQ(d.address, r.address ? r.address : "") << r.name;
        EXPECT_EQ(d.dali_frames, "00000012");
    }
}

TEST(TrayRules, MenuAndDefaultItem) {
    EXPECT_EQ(server::tray_default_command, server::window_command::open_window);
    EXPECT_EQ(server::tray_menu[1].command, server::window_command::start_monitor);
    // Command 0 marks the separator, so no real command may use that number.
    EXPECT_EQ(server::tray_menu[2].command, 0);
    EXPECT_EQ(server::tray_menu[3].text, "Exit Braxmoor");
}

// A poll answers true only at the change from hidden to shown, which lets the caller show the icon
// on each true without keeping any state of its own.
TEST(TrayRules, IconFollowsTheTraysAvailability) {
    server::tray_presence tray;
    EXPECT_FALSE(tray.poll(true));  // not created yet

    tray.create();
    EXPECT_FALSE(tray.poll(false));  // no tray: the server runs without icon
    EXPECT_TRUE(tray.poll(true));    // a tray appeared
    EXPECT_FALSE(tray.poll(true));   // shown once
    // Losing the tray clears the shown state; without that, the next poll would take the icon as
    // still present and never add it again.
    EXPECT_FALSE(tray.poll(false));  // the tray went away ...
    EXPECT_TRUE(tray.poll(true));    // ... and came back: shown again

    // Removing also withdraws the wish for an icon, so a tray that is still available does not
    // bring it back.
    tray.remove();
    EXPECT_FALSE(tray.shown());
    EXPECT_FALSE(tray.poll(true));
}

}  // namespace
