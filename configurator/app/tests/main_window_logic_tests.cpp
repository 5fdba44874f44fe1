// What the main window and its dialogs decide, without a display.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "configurator/app/app_dialogs_logic.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/catalogue_product_name.h"
#include "configurator/app/main_frame_logic.h"
#include "configurator/app/program_services.h"
#include "configurator/app/scene_set.h"
#include "configurator/app/tree_bar_logic.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/document/network_file.h"
#include "configurator/document/presdan_document.h"
#include "configurator/interfaces/usb_discovery.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/property_view_logic.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"

namespace fs = std::filesystem;

namespace {

// These tests drive the decision code behind the main window, its dialogs and the document without
// opening a window. Many are tables of rows: each row goes into one function and the result is
// compared with the expected fields. Tests that touch stored settings or files use this fixture,
// which gives each its own folder under the temp directory and resets the shared settings object
// before the body runs. The others are plain tests on values passed in directly. Where persistence
// matters, a value is written, then read back through a second object, the profile or a file.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name make the folder unique, so test processes running side by
        // side do not delete each other's files. Removing it first clears what an earlier process
        // with the same id may have left.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = fs::temp_directory_path() / ("frame_tests_" + std::to_string(getpid()) + "_" + test);
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("TAVRISH_NAMESPACE", ("frame_tests_" + std::to_string(getpid()) + "_" + test).c_str(), 1);
        // The variable name doubles as the subfolder name, so configuration, data and cache each
        // get a separate place under home_.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home_ / v).c_str(), 1);
        // settings() hands out one object shared by the whole process. Without this reset, values
        // set by an earlier test would leak into the next one.
        settings() = presdan_settings{};
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure instead of throwing, so a file that
        // cannot be deleted does not fail a test that has passed.
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    fs::path home_;
};

// Builds a network on the simulated bus with control gear at short addresses 0 to devices - 1.
// With devices = 2 the children are "Gear 0" and "Gear 1"; with 0 the network is empty and every
// address is free.
std::shared_ptr<CDALINetwork> virtual_network(const std::wstring& name, int devices)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = name;
    network->set_bus_interface(std::make_shared<DALISimBus>());
    // The merge test relies on this type: networks of the virtual kind are appended and not
    // matched with ones already in the document.
    network->type = CDALIPresdanDoc::virtual_network_type;
    for (int a = 0; a < devices; ++a) {
        auto d = network->get_or_add_sub_device(0, static_cast<uint8_t>(a), device_class::control_gear);
        d->short_address = static_cast<uint8_t>(a);
        d->name = L"Gear " + std::to_wstring(a);
    }
    return network;
}

}  // namespace

TEST_F(Frame, PlacementComesBackFromTheProfileAndOpensOnAMonitor)
{
    // Spaces in the program name become underscores and "-Main" is appended, so the section name
    // contains no blanks.
    EXPECT_EQ(placement_section(L"DALI-Presdan"), L"DALI-Presdan-Main");
    EXPECT_EQ(placement_section(L"DALI Presdan X"), L"DALI_Presdan_X-Main");
    const std::wstring section = placement_section(L"DALI-Presdan");
    // Nothing has been stored yet in this test's fresh folder, so this read shows the built-in
    // defaults.
    const stored_placement defaults = read_placement(section);
    EXPECT_EQ(defaults.left, 10);
    EXPECT_EQ(defaults.right, 600);
    EXPECT_EQ(defaults.splitpos, 220);
    write_placement(section, {100, 50, 900, 700, 3, 3});
    const stored_placement back = read_placement(section);
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.bottom, 700);
    EXPECT_EQ(back.status, 3);
    EXPECT_EQ(back.splitpos, 10) << "a stored splitter position of 3 opens with 10";

    // The work area starts 30 below the top of the screen. Stored positions are relative to it,
    // which is why each expected y that comes from a stored top is 30 larger before any limit
    // applies.
    screen_facts screen;
    screen.work_left = 0;
    screen.work_top = 30;
    screen.screen_width = 1920;
    screen.screen_height = 1080;
    struct row {
        stored_placement stored;
        bool first_on, second_on;
        window_geometry expected;
    };
    // First row: x stays 100, y is 50 + 30 = 80, the width 900 - 100 = 800 and the height 700 - 50
    // = 650. A status of 3 opens maximised, 1 does not. In the last row x is held at 1920 - 32 =
    // 1888, and y, which would be 1100, at 1080 - 32 = 1048; the size is unchanged.
    const row rows[] = {
        {{100, 50, 900, 700, 1, 220}, true, true, {100, 80, 800, 650, false}},
        // neither test point on a monitor: the work-area origin, 824 x 885
        {{3000, 2000, 3800, 2600, 1, 220}, false, false, {0, 30, 824, 885, false}},
        // the top-left corner off screen, the bottom-right point on one: kept
        {{-200, 10, 700, 500, 3, 220}, false, true, {-200, 40, 900, 490, true}},
        // the position is held back from the screen's far edge
        {{1900, 1070, 2400, 1400, 1, 220}, true, false, {1888, 1048, 500, 330, false}},
    };
    for (const row& r : rows) {
        int calls = 0;
        // The stub ignores the coordinates and answers by call order: the first question is about
        // the top-left corner, later ones about the bottom-right point. Changing the order of the
        // checks in place_main_window would swap the meaning of the two columns. The counter
        // starts again for each row.
        screen.on_monitor = [&](int, int) { return ++calls == 1 ? r.first_on : r.second_on; };
        const window_geometry g = place_main_window(r.stored, screen);
        EXPECT_EQ(g.x, r.expected.x);
        EXPECT_EQ(g.y, r.expected.y);
        EXPECT_EQ(g.width, r.expected.width);
        EXPECT_EQ(g.height, r.expected.height);
        EXPECT_EQ(g.maximised, r.expected.maximised);
    }
}

TEST_F(Frame, RecentFilesAndTheOpenDialogsFolder)
{
    recent_files recent;
    // The list holds four paths, newest first. After five additions it is 5, 4, 3, 2, with 1
    // pushed out; adding 3 again moves it to the front instead of duplicating it, giving 3, 5, 4,
    // 2.
    for (const char* p : {"/a/1.dnc", "/a/2.dnc", "/a/3.dnc", "/a/4.dnc", "/a/5.dnc", "/a/3.dnc"}) recent.add(p);
    recent.save();
    // A second object is loaded so that the paths must come from storage and not from the first
    // object's memory.
    recent_files again;
    again.load();
    ASSERT_EQ(again.paths().size(), 4u);
    EXPECT_EQ(again.paths()[0], "/a/3.dnc");
    EXPECT_EQ(again.paths()[1], "/a/5.dnc");
    EXPECT_EQ(again.paths()[3], "/a/2.dnc");

    open_dialog_folder folder;
    // Starts as true so that the check below proves the call itself writes false.
    bool one_shot = true;
    EXPECT_EQ(folder.folder_for_dialog(one_shot), "");
    EXPECT_FALSE(one_shot);
    folder.dialog_closed({"/projects/site/x.dnc"});
    // Only the folder of the chosen file is remembered, with its trailing slash.
    EXPECT_EQ(profile::get_string(L"Settings", L"recent-path", L""), L"/projects/site/");
    // The demo-file choice: that folder once, and recent-path is kept.
    folder.set_initial_folder("/demo");
    EXPECT_EQ(folder.folder_for_dialog(one_shot), "/demo");
    EXPECT_TRUE(one_shot);
    // The folder handed out just before was the one-time one, so closing the dialog leaves
    // recent-path alone, and the next request falls back to the remembered folder.
    folder.dialog_closed({"/demo/d.dnc"});
    EXPECT_EQ(profile::get_string(L"Settings", L"recent-path", L""), L"/projects/site/");
    EXPECT_EQ(folder.folder_for_dialog(one_shot), "/projects/site/");
    EXPECT_FALSE(one_shot);
}

TEST(PropertyBars, BusUpdateBarFollowsThePageAndTheItem)
{
    struct row {
        int mask, kind;
        bool visible, presets;
        // 1 enables the button, 0 disables it, and -1 means its state is left as it is.
        int read, write;
    };
    // In the mask, bit 1 enables writing, bit 2 reading and bit 4 the presets. For the gateway,
    // mask 1 gives read 0 and write 1; for the parts folder, mask 2 gives the reverse. A network
    // with mask 0 hides the bar. Groups and gateway lines never show it here, yet gear groups with
    // mask 7 still report the presets as visible.
    const row rows[] = {
        {0, tree_item_kind::device, true, false, -1, -1},  // a device always shows the bar, enables untouched
        {3, tree_item_kind::device, true, false, -1, -1},
        {7, tree_item_kind::device, true, true, -1, -1},
        {0, tree_item_kind::network, false, false, -1, -1},
        {3, tree_item_kind::network, true, false, 1, 1},
        {1, tree_item_kind::multi_line_gateway, true, false, 0, 1},
        {2, tree_item_kind::parts_folder, true, false, 1, 0},
        {7, tree_item_kind::cloud_gateway, true, true, 1, 1},
        {7, tree_item_kind::gear_groups, false, true, -1, -1},
        {3, tree_item_kind::control_groups, false, false, -1, -1},
        {3, tree_item_kind::gateway_line, false, false, -1, -1},
    };
    for (const row& r : rows) {
        const bus_update_bar_state s = bus_update_bar_for_page(r.mask, r.kind);
        EXPECT_EQ(s.bar_visible, r.visible) << r.mask << " " << r.kind;
        EXPECT_EQ(s.presets_visible, r.presets) << r.mask << " " << r.kind;
        EXPECT_EQ(s.read_enabled, r.read) << r.mask << " " << r.kind;
        EXPECT_EQ(s.write_enabled, r.write) << r.mask << " " << r.kind;
    }
    // Presets: right-aligned, not over the write button, never past the page.
    EXPECT_EQ(presets_button_x(800, 100, 90, 90, 800), 700);
    // Right alignment alone would give 250 - 100 = 150, which lies over the write button, so the
    // position moves to 198, that is 90 + 90 + 18. The next call has a page only 250 wide: 198 +
    // 100 would pass its edge, so the button goes back to 150.
    EXPECT_EQ(presets_button_x(250, 100, 90, 90, 800), 198);
    EXPECT_EQ(presets_button_x(250, 100, 90, 90, 250), 150) << "may overlap the write button";
    // The properties bar: its page plus two margins, or what is left.
    EXPECT_EQ(properties_bar_height(600, 40, 300, 13), 326);
    // The page wants 300 + 2 * 13 = 326, which fits in the first call. Here only 300 - 40 = 260 is
    // left, and that limit wins.
    EXPECT_EQ(properties_bar_height(300, 40, 300, 13), 260);
    EXPECT_EQ(bus_button_height(10, 32), 36);
    EXPECT_EQ(bus_button_height(20, 19), 42);
    EXPECT_EQ(bus_button_width(50, 48), 126);
}

TEST(PropertyBars, PrintJobFrame)
{
    print_job_layout job;
    // Margins are percentages of the page. The top 95 and bottom 99 are limited to 90, while
    // margins() keeps the values as entered. On a 4000 by 6000 page the 10 percent sides give 400
    // and 3600, and the limited ones 5400 and 600. Top is therefore greater than bottom, and code
    // using the area must cope with that.
    const print_area a = job.set_margins(0, 0, 4000, 6000, {95, 10, 10, 99});
    EXPECT_EQ(job.clamped().top, 90);
    EXPECT_EQ(job.clamped().bottom, 90);
    EXPECT_EQ(job.margins().top, 95);
    EXPECT_EQ(a.left, 400);
    EXPECT_EQ(a.top, 5400);
    EXPECT_EQ(a.right, 3600);
    EXPECT_EQ(a.bottom, 600);
    // This call also lays out the text area that column_width uses, so it has to come before the
    // width checks. The area reaches 4550, which would not fit the 4000 wide page given to
    // set_margins.
    EXPECT_EQ(job.count_pages(0, 0, 4999, 7000), 1);
    EXPECT_EQ(job.footer_centre, L"Footer Center");
    EXPECT_TRUE(job.header_left.empty());
    // text area 750..4550 wide 3800 (unit 38): columns 10, 35 and 55 units
    EXPECT_EQ(job.column_width(0), 380);
    // The three columns fill the text area exactly: 380 + 1330 + 2090 = 3800.
    EXPECT_EQ(job.column_width(1), 1330);
    EXPECT_EQ(job.column_width(2), 2090);
    EXPECT_EQ(print_footer_page_text(1, 1), L"1/1");
}

TEST(TreeBar, OpenOperationsNetworkKindsAndFailureTexts)
{
    // Special port numbers come in blocks of 0x1000, and the checks sit on the block edges.
    // 0x1000FFF is the last host_3 number and 0x1001000 the first host one; 0x4001000 is just past
    // the cloud_token block and counts as an ordinary port, as does 7.
    EXPECT_EQ(open_operation_for_port(0x1000000), open_operation::host_3);
    EXPECT_EQ(open_operation_for_port(0x1000FFF), open_operation::host_3);
    EXPECT_EQ(open_operation_for_port(0x1001000), open_operation::host);
    EXPECT_EQ(open_operation_for_port(0x2000005), open_operation::named);
    EXPECT_EQ(open_operation_for_port(0x3000000), open_operation::url);
    EXPECT_EQ(open_operation_for_port(0x4000FFF), open_operation::cloud_token);
    EXPECT_EQ(open_operation_for_port(0x4001000), open_operation::port);
    EXPECT_EQ(open_operation_for_port(7), open_operation::port);
    EXPECT_EQ(interface_kind_for(19).internal_type, 444);
    EXPECT_EQ(interface_kind_for(20).internal_type, 458);
    EXPECT_EQ(interface_kind_for(21).node_kind, 10);
    EXPECT_EQ(interface_kind_for(16).node_kind, 2);
    EXPECT_EQ(interface_kind_for(3).node_kind, 1);
    EXPECT_EQ(interface_kind_for(3).internal_type, 0);

    // The lowest byte of the number comes first: 0xC0 is 192, 0xA8 is 168, 0x01 is 1 and 0x0A is
    // 10.
    const std::wstring ip = dotted_ipv4(0x0A01A8C0);
    EXPECT_EQ(ip, L"192.168.1.10");
    // The result is an optional, so it is dereferenced for codes that have a text. Only the texts
    // for -4 and -5 use the address; the others are checked with an empty one.
    EXPECT_EQ(*open_failure_text(-4, ip), L"No device was found at address 192.168.1.10!");
    EXPECT_EQ(*open_failure_text(-5, ip), L"The device at address 192.168.1.10 refused connection!");
    EXPECT_EQ(*open_failure_text(-6, L""), L"The maximal connections limit is reached for the selected device!");
    EXPECT_EQ(*open_failure_text(-8, L""), L"The anonymous connections are not allowed!");
    EXPECT_EQ(*open_failure_text(-9, L""), L"The server have no suitable authentication methods!");
    EXPECT_EQ(*open_failure_text(-1, L""), L"Unable to open the selected DALI Bus.");
    // A code without its own text still gets the general message at -99, but from -100 on there is
    // no text at all, so a caller must test the optional before using it.
    EXPECT_EQ(*open_failure_text(-99, L""), L"Unable to open the selected DALI Bus.");
    EXPECT_FALSE(open_failure_text(-100, L"").has_value());
    EXPECT_FALSE(open_failure_text(-200, L"").has_value());
}

TEST_F(Frame, OptionsModelReadsAndWritesTheFourSettings)
{
    // The start values are deliberately outside the dialog's choices, to show what the model does
    // with them: 7 selects entry 0, and 5 hints count as true.
    settings().language_id = 7;  // neither 0 nor 1
    settings().read_devices_on_select = 0;
    settings().auto_open_last_file = 1;
    settings().show_help_hints = 5;
    options_model m = options_model::from_settings(settings());
    EXPECT_EQ(m.language_entry, 0) << "shows Deutsch";
    EXPECT_FALSE(m.read_on_select);
    EXPECT_TRUE(m.auto_open_last_file);
    EXPECT_TRUE(m.show_help_hints);
    // Applying without any edit still changes the settings, because the model holds only an entry
    // number and booleans: 7 becomes 0 and 5 becomes 1.
    m.apply(settings());
    EXPECT_EQ(settings().language_id, 0) << "stored as 0 after OK";
    EXPECT_EQ(settings().show_help_hints, 1);
    m.language_entry = 1;
    m.apply(settings());
    // apply() changes the settings object in memory; this call carries it to the profile. The
    // reads below use -1 as default, so a key that was not written would show up.
    save_profile_settings();
    EXPECT_EQ(profile::get_int(L"Language", L"ID", -1), 1);
    EXPECT_EQ(profile::get_int(L"Settings", L"AutoOpenLastFile", -1), 1);
    EXPECT_EQ(profile::get_int(L"Settings", L"ReadDevicesOnSelect", -1), 0);
}

TEST(SoftwareUpdates, StatusLinksAndChangeLog)
{
    update_info info;
    info.names = {L"DALI-Presdan", L"Braxmoor"};
    // The link texts and addresses are parallel lists: entry i of one belongs to entry i of the
    // other. The middle address is plain http, to show that a refused link drops out without
    // shifting the pairs after it.
    version_record newest{4, 2, 0, 9, "public beta", {L"Faster reads"}, {L"Download", L"Mirror", L"Third"},
                          {L"https://example.org/a", L"http://example.org/b", L"https://example.org/c"}};
    version_record older{4, 1, 3, 0, "release", {L"First", L"Second"}, {}, {}};
    version_record oldest{4, 0, 0, 0, "release", {}, {}, {}};
    info.versions[0] = {newest, older, oldest};
    info.versions[1] = {older};

    auto v = updates_tab(info, 0, std::array{4, 2, 0, 10}, std::array{4, 2, 0, 9});
    EXPECT_EQ(v.status, L"You are using the latest version.");
    EXPECT_FALSE(v.picture_visible);
    EXPECT_TRUE(v.links.empty());

    v = updates_tab(info, 0, std::array{4, 1, 9, 0}, std::array{4, 2, 0, 9});
    EXPECT_EQ(v.status, L"New beta version available (V4.2.0.9).");
    EXPECT_TRUE(v.picture_visible);
    ASSERT_EQ(v.links.size(), 2u) << "the plain http link is not offered";
    EXPECT_EQ(v.links[0].second, L"https://example.org/a");
    EXPECT_EQ(v.links[1].second, L"https://example.org/c");
    const size_t previous = v.change_log.find(L"Previous versions:");
    EXPECT_NE(previous, std::wstring::npos);
    EXPECT_EQ(v.change_log.find(L"Previous versions:", previous + 1), std::wstring::npos) << "once, before the second record";
    // The heading shows only three of the four version parts, leaving out the 9, and the log
    // starts with the newest record at position 0.
    EXPECT_EQ(v.change_log.find(L"Version 4.2.0\r\n\r\n\u25CF  Faster reads\r\n"), 0u);
    EXPECT_LT(previous, v.change_log.find(L"Version 4.1.3"));

    // The status needs both the running version and published information; if either is absent,
    // the same neutral text appears.
    EXPECT_EQ(updates_tab(info, 0, std::nullopt, std::array{4, 2, 0, 9}).status, L"No information about new version.");
    update_info empty;
    empty.names = {L"DALI-Presdan"};
    EXPECT_EQ(updates_tab(empty, 0, std::array{4, 1, 0, 0}, std::nullopt).status, L"No information about new version.");
    // The second entry is another product, so it gets its own change log but no status line. Index
    // 5 is beyond the two names and hides the whole panel.
    const auto other = updates_tab(info, 1, std::array{4, 1, 0, 0}, std::nullopt);
    EXPECT_FALSE(other.status_visible);
    EXPECT_NE(other.change_log.find(L"Version 4.1.3"), std::wstring::npos);
    EXPECT_FALSE(updates_tab(info, 5, std::nullopt, std::nullopt).panel_visible);
    newest.phase = "nightly";
    // Three link texts remain but only one address, so just one link can be formed.
    newest.link_urls = {L"https://example.org/a"};
    info.versions[0] = {newest};
    v = updates_tab(info, 0, std::array{4, 1, 9, 0}, std::array{4, 2, 0, 9});
    EXPECT_TRUE(v.status.empty()) << "a phase with none of the words leaves the status empty";
    EXPECT_EQ(v.links.size(), 1u) << "a single link shows only the first button";
}

TEST(OfflineDevices, VersionTextsAndSuffixes)
{
    EXPECT_EQ(version_form_a(L"latest"), 0xFFFFFFFFu);
    // Each readable part shifts the earlier ones left by 8 bits: 5, 2 and 61 give 0x5, 0x02 and
    // 0x3D. With "x" in the middle only two parts are left, and 5 moves up by a single step,
    // giving 0x53D.
    EXPECT_EQ(version_form_a(L"5.2.61"), 0x5023Du);
    EXPECT_EQ(version_form_a(L"5.x.61"), 0x53Du) << "unreadable parts are skipped";
    EXPECT_EQ(version_form_a(L""), 0u);
    EXPECT_EQ(version_form_b(L"latest"), -1);
    EXPECT_EQ(version_form_b(L"1.2.3.4"), 0x01020304);
    // Unlike the first form, this one gives up on the whole text when a part cannot be read and
    // returns 0.
    EXPECT_EQ(version_form_b(L"1.x.3"), 0);

    struct row {
        led_dimmer_identity d;
        const wchar_t* suffix;
    };
    // The fields are channels, constant current, AC supply, device type, rating, marker text and
    // the GM flag. Constant current rows show a bare rating, constant voltage rows on AC supply
    // add V. With two channels on AC supply, type 8 gives "-CWW" and type 6 "-2Ch". An empty
    // marker at 1000 gives "DE", but not at 1500 or 2000.
    const row rows[] = {
        {{1, true, false, 6, 1000, L"", false}, L"-1000DE"},
        {{1, true, false, 6, 700, L"DE", false}, L"-700DE"},
        {{1, true, false, 6, 700, L"Dose", false}, L"-700"},
        {{1, true, false, 6, 1500, L"", false}, L"-1500"},
        {{1, true, false, 6, 2000, L"", false}, L"-2000"},
        {{2, true, true, 8, 350, L"", false}, L"-CWW-350"},
        {{2, true, true, 6, 350, L"", false}, L"-2Ch-350"},
        {{2, true, false, 8, 350, L"", true}, L"-350GM"},
        {{2, true, false, 6, 350, L"DE", false}, L"-350DE"},
        {{1, false, false, 6, 8, L"HS", false}, L"-HS"},
        {{1, false, false, 6, 8, L"", true}, L"-GM"},
        {{1, false, true, 6, 36, L"", false}, L"-1Ch-36V"},
        {{1, false, true, 6, 24, L"", false}, L"-24V"},
        {{2, false, true, 8, 24, L"", false}, L"-CWW-24V"},
        {{3, true, false, 8, 250, L"", false}, L"-250"},
    };
    for (const row& r : rows) EXPECT_EQ(led_dimmer_suffix(r.d), r.suffix) << r.suffix;
}

TEST_F(Frame, OfflineDevicesDialogChoicesAndAdding)
{
    auto network = virtual_network(L"V", 0);
    offline_devices_model m(network, false);
    // The catalogue's gear categories first, in their order; after them the
    // further families, each named.
    const std::vector<int> gear_list{1, 2, 3, 4, 5, 6, 28, 30};
    // Guards the slice of eight below, which would run past the end of a shorter list.
    ASSERT_GT(m.categories().size(), gear_list.size());
    EXPECT_EQ(std::vector<int>(m.categories().begin(), m.categories().begin() + 8), gear_list);
    for (int c : m.categories()) EXPECT_FALSE(offline_catalogue_hooks().family_name(c).empty()) << c;
    EXPECT_EQ(m.category(), 1);
    // The network is empty, so all 64 short addresses are on offer.
    ASSERT_EQ(m.addresses().size(), 64u);
    EXPECT_EQ(m.addresses()[0].text, L"A0");
    EXPECT_EQ(m.rows()[0].label, L"Ausgangstyp:");
    EXPECT_TRUE(m.rows()[5].shown);

    // One-channel constant current, DC supply, 1000 mA.
    m.select_option(2, 3);
    offline_device_request r;
    // Only the current was chosen here; one channel, DC supply and device type 6 come from the
    // model's starting selection.
    ASSERT_TRUE(m.make_request(r));
    EXPECT_EQ(m.rows()[2].text(), L"1000mA");
    EXPECT_EQ(r.rating, 1000);
    EXPECT_EQ(r.suffix, L"-1000DE");
    EXPECT_TRUE(r.constant_current);
    EXPECT_EQ(r.device_type, 6);
    EXPECT_FALSE(m.rows()[6].shown) << "no firmware catalogue installed: no generation to choose";
    EXPECT_EQ(r.firmware, 0u) << "the builder's own version";

    // Two devices in a row: the counter hands out consecutive numbers and
    // the address is gone from the list.
    const auto first = m.add();
    ASSERT_TRUE(first);
    const auto second = m.add();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ident_low, first->ident_low + 1);
    EXPECT_EQ(first->short_address, 0);
    EXPECT_EQ(second->short_address, 1);
    EXPECT_EQ(m.addresses().size(), 62u);
    EXPECT_EQ(m.addresses()[0].text, L"A2");
    EXPECT_EQ(network->get_children().size(), 2u);

    // Two-channel, AC supply, device type 8, 350 mA.
    m.select_category(1);
    EXPECT_EQ(m.rows()[2].text(), L"1000mA") << "a row keeps its text when the new list has it";
    // Row 1 picks the device type, row 5 the supply and row 2 the current, where entry 0 is 350 mA
    // and entry 3 was 1000 mA.
    m.select_option(1, 1);
    m.select_option(5, 1);
    m.select_option(2, 0);
    ASSERT_TRUE(m.make_request(r));
    EXPECT_TRUE(r.ac_supply);
    EXPECT_EQ(r.suffix, L"-CWW-350");

    // Control devices: the list, the option values and the address form.
    m.select_option(0, 0);
    // Switching the list replaces the categories, rows and address texts together. Control device
    // rows start with nothing selected, and their addresses carry a superscript two to set them
    // apart from gear addresses.
    m.set_control_list(true);
    EXPECT_EQ(m.categories().front(), 13);
    EXPECT_EQ(std::count(m.categories().begin(), m.categories().end(), 15), 0) << "no LCD without the switch";
    for (const option_row& row : m.rows()) EXPECT_EQ(row.selected, -1);
    EXPECT_EQ(m.addresses()[0].text, L"A0\u00B2");
    m.select_category(3);  // rotary dimmer
    // Stops here if the list order changes, since the option numbers below mean something only for
    // this category.
    ASSERT_EQ(m.category(), 10);
    m.select_option(0, 7);
    ASSERT_TRUE(m.make_request(r));
    EXPECT_EQ(r.suffix, L"-RGBW-CH");
    // The same value that version_form_a gives for "latest".
    EXPECT_EQ(r.firmware, 0xFFFFFFFFu);
    m.select_category(1);  // switch coupler
    ASSERT_EQ(m.category(), 8);
    m.select_option(0, 0);  // the Korrel model: the Korrel address form
    EXPECT_EQ(m.addresses()[0].text, L"kA0");
    m.select_option(0, 1);
    // The address form follows the selected model, so moving to the next one brings back the usual
    // texts.
    EXPECT_EQ(m.addresses()[0].text, L"A0\u00B2");

    offline_devices_model with_lcd(network, true);
    with_lcd.set_control_list(true);
    // The LCD panel closes the catalogue's list, before the further families.
    ASSERT_GT(with_lcd.categories().size(), 19u);
    EXPECT_EQ(with_lcd.categories()[19], 15);

    // Without a network the model can still be built, but it offers no addresses and add() returns
    // an empty result.
    offline_devices_model none(nullptr, false);
    EXPECT_TRUE(none.addresses().empty());
    EXPECT_FALSE(none.add());
}

TEST_F(Frame, DocumentOpensMergesAndSavesRealFiles)
{
    install_program_services({});
    const fs::path a = home_ / "a.dnc", b = home_ / "b.dnc";
    // One file holds a single network and the other two, so the counts below tell a replaced
    // document from a merged one.
    save_network_file(a, network_list{virtual_network(L"First", 2)});
    save_network_file(b, network_list{virtual_network(L"Second", 1), virtual_network(L"Third", 0)});

    CDALIPresdanDoc doc;
    install_document_services(doc);
    int changes = 0;
    doc.changed = [&] { ++changes; };
    // Opening has two steps: read_file parses the file and returns the networks, then
    // take_opened_networks puts them into the document. A failure in the first step therefore
    // cannot leave the document half changed.
    doc.take_opened_networks(CDALIPresdanDoc::read_file(a, doc.open_target(false), {}, {}), a);
    EXPECT_EQ(doc.path, a);
    EXPECT_FALSE(doc.modified);
    ASSERT_EQ(doc.network_count(), 1u);
    EXPECT_EQ(doc.list.networks[0]->name, L"First");
    EXPECT_EQ(doc.list.networks[0]->get_children().size(), 2u);

    // Networks on the virtual bus are never the same network: all are appended.
    doc.merge_mode = true;
    // The return value is the number of networks taken in, here both from the second file, making
    // 1 + 2 = 3.
    EXPECT_EQ(doc.take_opened_networks(CDALIPresdanDoc::read_file(b, doc.open_target(true), {}, {}), b), 2u);
    doc.merge_mode = false;
    EXPECT_EQ(doc.path, a) << "a merge keeps the document's file";
    EXPECT_EQ(doc.network_count(), 3u);
    EXPECT_GE(changes, 2);

    // A damaged file is refused and the document keeps its networks.
    const fs::path bad = home_ / "bad.dnc";
    { std::ofstream(bad) << "not a network file"; }
    // The braces around the stream close the file before it is read, so its text is on disk. The
    // exception comes from reading, before the document is involved.
    EXPECT_THROW(CDALIPresdanDoc::read_file(bad, doc.open_target(false), {}, {}), network_file_error);
    EXPECT_EQ(doc.network_count(), 3u);

    // Save and read back.
    const fs::path saved = home_ / "saved.dnc";
    // Writing works on a snapshot and does not touch the document; saved_as then makes the new
    // path its own. In this order a failed write leaves the document with its old path.
    CDALIPresdanDoc::write_file(saved, doc.snapshot_body(), doc.network_count());
    doc.saved_as(saved);
    EXPECT_EQ(doc.title(), L"saved.dnc");
    // Reads the file separately from the document, so the networks compared are those actually
    // stored, in their original order.
    const network_list back = CDALIPresdanDoc::read_file(saved, {}, {}, {});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2]->name, L"Third");

    // A save into a folder that does not exist fails and says so.
    EXPECT_THROW(CDALIPresdanDoc::write_file(home_ / "missing" / "x.dnc", doc.snapshot_body(), 3), network_file_error);

    // Backups: the close writes backup 1 and "last_used"; an unchanged
    // document pushes no second one; a session end writes the recovery file.
    ASSERT_TRUE(doc.save_backup(false));
    const fs::path folder = get_backup_folder();
    EXPECT_TRUE(fs::exists(folder / "saved_network_1.dnc"));
    EXPECT_EQ(profile::get_string(L"Settings", L"last_used", L""), saved.wstring());
    // Returns true even though no new backup is needed: an unchanged document counts as success.
    ASSERT_TRUE(doc.save_backup(false));
    EXPECT_FALSE(fs::exists(folder / "saved_network_2.dnc"));
    ASSERT_TRUE(doc.save_backup(true));
    EXPECT_TRUE(fs::exists(folder / "auto_recovery.dnc"));
    // The count stays at 3 and does not become 6, because merge mode is off and the recovered
    // networks replace the current ones.
    EXPECT_TRUE(doc.open_backup_file(true));
    EXPECT_EQ(doc.network_count(), 3u);
}

TEST(CatalogueName, CapturedNumberInTheProductName)
{
    // The index in a record selects one of these texts, and the groups captured from the suffix
    // fill {0} and {1}.
    const std::string_view texts[] = {"", "Sensor {0} lux", "Relay module", "{0}-{1}"};
    struct row {
        catalogue_name_fields record;
        const char* suffix;
        const wchar_t* name;
    };
    constexpr uint32_t rx = catalogue_name_fields::regex_key_flag;
    // First row: the pattern captures 1200 from "-L-1200", and text 1 becomes "Sensor 1200 lux".
    // Without a match the text keeps its placeholder. Only one or two groups are filled in; none
    // or three leave it as it is. An optional group that matched nothing does not prevent {0} from
    // being filled. Index 0 is the empty text.
    const row rows[] = {
        {{rx, "-(\\d{3,4})$", 1}, "-L-1200", L"Sensor 1200 lux"},
        {{rx, "-(\\d{3,4})$", 1}, "-L-12", L"Sensor {0} lux"},      // too few digits: unformatted
        {{rx, "^-L-(\\d{3,4})$", 1}, "-L-1200x", L"Sensor {0} lux"}, // anchored key, trailing text
        {{rx, "-(\\d{3,4})$", 1}, "-Q-350", L"Sensor 350 lux"},      // a search, not a whole match
        {{0, "", 0}, "-L-1200", L""},
        {{0, "", 2}, "-L-1200", L"Relay module"},
        {{0, "-(\\d+)", 1}, "-500", L"Sensor {0} lux"},             // no regular-expression flag
        {{rx, "-(\\d+)", 84}, "-500", L""},                          // index beyond the table
        {{rx, "-(\\d+)", 200}, "-500", L""},
        {{rx, "-\\d+", 1}, "-500", L"Sensor {0} lux"},               // no group: the fallback
        {{rx, "(-)(\\d)(\\d)", 1}, "-50", L"Sensor {0} lux"},       // three groups: the fallback
        {{rx, "(\\d)-(\\d)", 3}, "4-7", L"4-7"},
        {{rx, "(\\d)(x)?", 1}, "5", L"Sensor 5 lux"},               // a group that took no part
    };
    std::vector<std::string_view> table(texts, texts + 4);
    // Padding to 84 entries makes 83 the last valid index, so the row with 84 tests the first one
    // outside.
    table.resize(84, "");
    for (const row& r : rows) EXPECT_EQ(format_product_name(r.record, r.suffix, table), r.name) << r.suffix;
    // A malformed pattern is not treated as a failed match: the exception reaches the caller.
    EXPECT_THROW(format_product_name({rx, "(", 1}, "x", table), std::regex_error);
}

TEST_F(Frame, SceneSetFileRoundTripWellFormedAndRangeChecked)
{
    // The files are checked by an outside XML parser, so a mistake shared by the writer and reader
    // here cannot hide. The assertion ends the test at once if the tool cannot be run.
    ASSERT_EQ(std::system("xmllint --version > /dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is needed";
    scene_set set;
    set.level[0] = 254;
    set.level[3] = 0;
    // Colour temperatures are stored as tc_base minus mirek, while the file holds kelvin. 1000000
    // / 4999 gives 200 K, and 1000000 / 200 gives 5000 mirek, so this value moves by one on the
    // way. 250 mirek is exactly 4000 K and survives.
    set.tc[0] = scene_set::tc_base - 4999;  // 4999 mirek: 200 K in the file, 5000 mirek back
    set.tc[1] = scene_set::tc_base - 250;   // 4000 K
    set.x[2] = 313;
    set.y[2] = 329;
    set.red[5] = 10;
    set.free[5] = 0;
    struct mode_row {
        scene_mode mode;
        const char* type;
    };
    for (const mode_row& m : {mode_row{scene_mode::level_only, "act"}, mode_row{scene_mode::rgbwaf, "rgbwaf"},
                              mode_row{scene_mode::tc, "tc"}, mode_row{scene_mode::xy, "xy"}}) {
        const fs::path file = home_ / (std::string(m.type) + ".xml");
        ASSERT_TRUE(save_scene_set(file, set, m.mode));
        EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << m.type;
        // Loading starts from the set passed in and overwrites what the file provides. A fresh set
        // is used so that no expected value is there beforehand.
        const auto back = load_scene_set(file, scene_set{});
        ASSERT_TRUE(back) << m.type;
        EXPECT_EQ(back->mode, m.mode);
        // Levels are stored in every mode; colour values are compared only in the mode they belong
        // to.
        EXPECT_EQ(back->values.level, set.level);
        if (m.mode == scene_mode::rgbwaf) {
            EXPECT_EQ(back->values.red, set.red);
            EXPECT_EQ(back->values.free, set.free);
        }
        if (m.mode == scene_mode::xy) {
            EXPECT_EQ(back->values.x, set.x);
            EXPECT_EQ(back->values.y, set.y);
        }
        if (m.mode == scene_mode::tc) {
            EXPECT_EQ(back->values.tc[0], scene_set::tc_base - 5000);
            EXPECT_EQ(back->values.tc[1], set.tc[1]);
            EXPECT_EQ(back->values.tc[7], scene_set::no_tc) << "no colour temperature passes as 20408 K";
        }
    }
    // An unset colour temperature is still written, as 1000000 / 49 = 20408 K, and reads back as
    // no_tc.
    EXPECT_NE(write_scene_set(set, scene_mode::tc).find("color-temp=\"20408\""), std::string::npos);

    const scene_set start;
    // Out-of-range values leave the scene as it was; bad numbers are skipped.
    const std::string hostile = R"(<dali-scenes-set type="tc">
        <scene number="0">300<scene-tc color-temp="1"/></scene>
        <scene number="1">12<scene-tc color-temp="0"/></scene>
        <scene number="2"><act-level>7</act-level><scene-tc color-temp="2700"/></scene>
        <scene number="16">5</scene><scene number="-1">5</scene><scene number="a">5</scene>
        <scene number="3">-4<scene-tc color-temp="99999"/></scene></dali-scenes-set>)";
    // Each value is judged separately: scene 1 keeps its level 12 although 0 K is refused. Scene
    // numbers 16, -1 and "a" fall outside 0 to 15 and are skipped. Level 255 below is the
    // untouched starting value.
    const auto r = read_scene_set(hostile, start);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->values.level[0], 255) << "300 is no level";
    EXPECT_EQ(r->values.tc[0], scene_set::no_tc) << "1 K is no colour temperature";
    EXPECT_EQ(r->values.level[1], 12);
    EXPECT_EQ(r->values.tc[1], scene_set::no_tc);
    // The level may stand in an act-level element as well as directly in the scene's text.
    EXPECT_EQ(r->values.level[2], 7);
    // 1000000 / 2700 is 370.4, which becomes 370 mirek.
    EXPECT_EQ(r->values.tc[2], scene_set::tc_base - 370);
    EXPECT_EQ(r->values.level[3], 255);
    EXPECT_EQ(r->values.tc[3], scene_set::no_tc);
    // Coordinates are fractions in the file and thousandths in the set: 0.25 becomes 250. The
    // refused x keeps its starting value 1000 while y from the same element is accepted. The root
    // element's name does not matter.
    const auto xy = read_scene_set(R"(<s type="xy"><scene number="4">9<scene-xy color-x="1.5" color-y="0.25"/></scene></s>)", start);
    ASSERT_TRUE(xy);
    EXPECT_EQ(xy->values.x[4], 1000) << "x above 1 is refused";
    EXPECT_EQ(xy->values.y[4], 250);

    // The type: exact names only, but a file without one is taken by its elements.
    EXPECT_FALSE(read_scene_set(R"(<dali-scenes-set type="XY"/>)", start));
    EXPECT_FALSE(read_scene_set(R"(<dali-scenes-set type="bogus"/>)", start));
    EXPECT_FALSE(read_scene_set("not xml <", start));
    EXPECT_FALSE(read_scene_set("", start));
    // With no type given, the scene-tc element decides the mode, and 1000000 / 3000 gives 333
    // mirek.
    const auto untyped = read_scene_set(R"(<dali-scenes-set><scene number="1">5<scene-tc color-temp="3000"/></scene></dali-scenes-set>)", start);
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->mode, scene_mode::tc);
    EXPECT_EQ(untyped->values.tc[1], scene_set::tc_base - 333);
    EXPECT_FALSE(load_scene_set(home_ / "missing.xml", start));
}

TEST(MainFrame, DeviceChangesStartTheInterfaceScan)
{
    using platform::device_change;
    usb_interface_ids ids;
    ids.usb_vendor_id = 0x1209;
    ids.usb_pid_interface = 0x0A0B;
    // Shortens the USB rows, which differ only in the device name.
    const auto usb = [](const char* name) { return device_change{device_change::kind::device_interface, true, name}; };
    struct row {
        device_change change;
        bool loader_busy;
        // An empty value means that the change starts no scan.
        std::optional<int> flags;
    };
    // A busy firmware loader clears the lowest flag, turning 7 into 6, for ports and USB devices
    // alike. A USB name must contain both the vendor and the product id, compared without regard
    // to case; a name without a product id starts nothing. Ports are not filtered by name.
    const row rows[] = {
        {{device_change::kind::port, true, "ttyS0"}, false, 7},
        {{device_change::kind::port, false, "ttyACM3"}, true, 6},
        {usb("\\\\?\\USB#VID_1209&PID_0A0B#12345"), false, 7},  // case does not matter
        {usb("\\\\?\\usb#vid_1209&pid_0a0b#/devices/usb1/1-2"), true, 6},
        {usb("\\\\?\\usb#vid_1209&pid_0a0c#1"), false, std::nullopt},  // another product of the maker
        {usb("\\\\?\\usb#vid_1208&pid_0a0b#1"), false, std::nullopt},  // another maker
        {usb("\\\\?\\usb#vid_1209#1"), false, std::nullopt},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(device_change_scan_flags(rows[i].change, ids, rows[i].loader_busy), rows[i].flags) << i;
    // Without the maker's vendor id no USB device is one of ours; ports still scan.
    ids.usb_vendor_id.reset();
    EXPECT_EQ(device_change_scan_flags(usb("\\\\?\\usb#vid_1209&pid_0a0b#1"), ids, false), std::nullopt);
    EXPECT_EQ(device_change_scan_flags({device_change::kind::port, true, "ttyUSB0"}, ids, false), 7);
    {
        // The busy state lasts as long as this object lives, so leaving the block ends it without
        // a separate call.
        const firmware_loader_busy_scope busy;
        EXPECT_TRUE(firmware_loader_busy());
    }
    EXPECT_FALSE(firmware_loader_busy());
}
