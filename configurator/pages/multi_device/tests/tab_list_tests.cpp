// The multi-device page's tab list against a table of device facts: each
// row's tabs (sub-page, tab id, title, default) and tool panels.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/multi_device/tab_list.h"
#include "configurator/ui/message_boxes.h"

namespace {

// "sub/tab" for a tab, "*" after the default one, "T sub" for a tool panel.
std::string describe(const tab_list& list)
{
    std::string out;
    // Entries are joined in list order with one space between them, so the expected strings also
    // pin the order of the tabs. An empty list gives "".
    for (const tab_descriptor& d : list.entries) {
        if (!out.empty()) out += ' ';
        // A tool panel prints its sub-page id alone. Its tab id and default flag don't reach the
        // string, so a row can't notice a change in them.
        if (d.is_tool_panel)
            out += "T" + std::to_string(d.subpage_id);
        else
            out += std::to_string(d.subpage_id) + "/" + std::to_string(d.tab_id) + (d.is_default ? "*" : "");
    }
    return out;
}

device_facts device_of(int type, int device_class = 0)
{
    device_facts f;
    f.has_device = true;
    f.device_type = type;
    f.device_class = device_class;
    return f;
}

// The control-device rows start from class 257 plus two flags. The row "control device without
// DALI-2 settings" uses the same class through device_of, without these flags, and expects no tab.
device_facts control_device(int type)
{
    device_facts f = device_of(type, 257);
    f.dali2_settings = true;
    f.adapter_valid = true;
    return f;
}

struct tab_case {
    const char* name;
    device_facts facts;
    const char* tabs;
    // Expected page_draws_picture of the built list; the touch panel 413 is the one row that sets
    // it to false.
    bool draws_picture = true;
};

// Rows are built by changing one facts object step by step, so a field set for one row stays set
// for the later rows of that object. Moving or inserting a row can change the facts of those after
// it.
std::vector<tab_case> tab_cases()
{
    std::vector<tab_case> cases;
    // The facts come in by value, so each row keeps its own snapshot and later changes to the
    // caller's object don't reach it.
    const auto add = [&](const char* name, device_facts f, const char* tabs, bool picture = true) {
        cases.push_back({name, std::move(f), tabs, picture});
    };
    // Neither group row sets has_device or has_network. item_kind is all that separates them from
    // the "nothing selected" row, which expects an empty list.
    device_facts group;
    group.item_kind = 3;
    add("bus group node", group, "63/1000*");
    group.item_kind = 4;
    add("control-device group node", group, "63/1000*");
    add("nothing selected", device_facts{}, "");

    device_facts network;
    network.has_network = true;
    network.device_class = -1;
    network.device_type = 12;
    add("network node of no listed type", network, "61/1056");
    network.device_type = 393;
    add("bus node type", network, "61/1056");
    network.device_type = 436;
    network.iot_gateway_article = true;
    network.bus_supports_measurement = true;
    add("IoT gateway with measurement", network, "61/1056 75/1053 76/1054 62/1055");

    add("gear of an unlisted type", device_of(248), "");
    add("gear 247", device_of(247), "40/1016* T79");
    add("DT5 gear 266", device_of(266), "69/1037* 59/1038 T79");
    device_facts led = device_of(360);
    add("LED gear without features", led, "36/1013* T79");
    led.features = {9};
    led.supports_dt7 = true;
    add("LED gear with extended scenes and DT7", led, "36/1013* 37/1014 60/1030 T79");
    // The feature 9 and DT7 flags are still set from the row before, yet the expected list shrinks
    // to the single parts tab, and the tool panel goes too.
    led.item_kind = 5;
    led.extended_mode = true;
    add("LED gear with parts", led, "35/1012*");
    device_facts socket = device_of(427);
    add("socket device", socket, "39/1015* T78");
    socket.item_kind = 5;
    socket.extended_mode = true;
    add("socket with parts: one untitled entry", socket, "1/1012*");
    // supports_dt7 is left at its default here, while LED gear 360 lists 60/1030 only in the row
    // that sets it.
    add("gear 475 lists DT7 without asking", device_of(475), "67/1042* 60/1030 T79");

    device_facts plain = control_device(500);
    add("control device of an unlisted type", plain, "16/1001*");
    plain.has_instances = true;
    add("unlisted control device with instances", plain, "16/1001* 34/1002");
    // A fresh object, so has_instances stays at its default: a count above zero is enough by
    // itself to bring 34/1002.
    device_facts counted = control_device(500);
    counted.instance_count = 2;
    add("unlisted control device with an instance count", counted, "16/1001* 34/1002");
    device_facts not_dali2 = device_of(500, 257);
    add("control device without DALI-2 settings", not_dali2, "");

    // The star sits on 47/1046, so the default tab needn't be the first one. With instances,
    // 34/1002 goes in before it.
    device_facts clock = control_device(461);
    add("clock without instances", clock, "16/1001 47/1046* T81");
    clock.has_instances = true;
    add("clock with instances", clock, "16/1001 34/1002 47/1046* T81");
    // Here 34/1002 comes after the tool panel T81, unlike the clock's, and no tab is the default.
    device_facts scheduler = control_device(328);
    scheduler.instance_count = 1;
    add("scheduler gains instances at the end of its list", scheduler, "46/1029 T81 34/1002");
    device_facts empty_instances = control_device(480);
    empty_instances.has_instances = true;
    add("bootloader device with instances", empty_instances, "85/1033 34/1002");

    device_facts app = control_device(376);
    add("application without controller enabled", app, "16/1001*");
    app.app_controller_enabled = 1;
    app.instance_count = 3;
    add("application enabled with instances", app, "16/1001* 22/1009 34/1002");

    // The two rows differ in operating_mode alone: 0xA4 gives the instance tab 34/1002, 0x80 gives
    // 18/1005 in its place.
    device_facts mode = control_device(408);
    mode.has_application_controller = true;
    mode.operating_mode = 0xA4;
    add("408 in mode A4", mode, "16/1001* 34/1002");
    mode.operating_mode = 0x80;
    add("408 in another mode", mode, "16/1001* 18/1005");

    device_facts nfc = control_device(435);
    nfc.settings_class = "DALIZR_NFCDeviceSettings";
    nfc.settings_instance_count = 4;
    add("NFC button 435", nfc, "16/1001* 10/1007 34/1002 15/1032");
    // Type and count change together. With a count of 0 both 34/1002 and 15/1032 are gone, while
    // 10/1007 stays.
    nfc.device_type = 383;
    nfc.settings_instance_count = 0;
    add("NFC button 383 without instances", nfc, "16/1001* 10/1007");

    device_facts tp2 = control_device(413);
    tp2.settings_class = "DALITP2_DeviceSettings";
    tp2.settings_instance_count = 1;
    add("touch panel draws its own picture", tp2, "16/1001* 20/1008 34/1002", false);

    // Sub-page 52 is listed four times and told apart by its tab ids 0 to 3. The title test below
    // relies on these six entries and their order.
    device_facts sequencer = control_device(434);
    add("sequencer", sequencer, "16/1001* 51/1031 52/0 52/1 52/2 52/3");

    device_facts sensor = control_device(426);
    add("sensor without application controller", sensor, "16/1001* 34/1002");
    sensor.has_application_controller = true;
    sensor.app_controller_enabled = 255;
    sensor.bank3_available = true;
    sensor.sensor_mode_byte = 0x10;
    sensor.product_code = 153;
    add("sensor with light control and air values", sensor,
        "16/1001* 34/1002 28/1017 29/1018 31/1020 32/1021 32/1022 32/1023 32/1024");
    // has_application_controller, app_controller_enabled and bank3_available carry over from the
    // row above.
    sensor.product_code = 152;
    sensor.sensor_mode_byte = 0x00;
    sensor.product_code_letter = 'K';
    add("motion sensor 152 with overview", sensor, "16/1001* 34/1002 28/1017 29/1018 30/1019 32/1021 32/1022 32/1023 45/1028");
    // Copied from the sensor as it stands after the 152 row, so the product code and its letter
    // have to be reset.
    device_facts plain_sensor = sensor;
    plain_sensor.device_type = 477;
    plain_sensor.product_code = -1;
    plain_sensor.product_code_letter = 0;
    // 0x30 is bits 4 and 5 together; without them the mode reads as 0x00. In the 426 rows 0x10
    // goes with 31/1020 and 0x00 with 30/1019, so 30/1019 is expected here.
    plain_sensor.sensor_mode_byte = 0x30;
    add("477 without synchronisation reads its mode without bits 4 and 5", plain_sensor, "16/1001* 34/1002 28/1017 30/1019");
    // Taken from sensor, not plain_sensor, so the type is still 426 and the mode byte 0x00. With
    // feature 121 the instance tab 34/1002 is dropped.
    device_facts pro = sensor;
    pro.features = {121};
    pro.product_code = -1;
    pro.product_code_letter = 0;
    add("sensor in pro mode", pro, "16/1001* 28/1017 30/1019");

    // Each input adds one sub-page 7 entry whose tab id counts from 0: two inputs give 7/0 and
    // 7/1.
    device_facts coupler = device_of(5, 5);
    coupler.input_count = 2;
    add("push-button coupler", coupler, "6/1000* 7/0 7/1");
    device_facts display = device_of(33, 5);
    display.first_type_word = 1015;
    add("display", display, "8/1003* 9/0 9/1 9/2 9/3 9/4 9/5 9/6 9/7");
    return cases;
}

TEST(TabList, EachRowOfDeviceFactsGivesItsTabs)
{
    for (const tab_case& c : tab_cases()) {
        // The expectations don't stop the loop, so one run can report several rows; the trace
        // names the row each failure belongs to.
        SCOPED_TRACE(c.name);
        const tab_list list = build_tab_list(c.facts);
        EXPECT_EQ(describe(list), c.tabs);
        EXPECT_EQ(list.page_draws_picture, c.draws_picture);
    }
}

TEST(TabList, TitlesComeFromTheTableAndTheTwoLanguageTexts)
{
    device_facts sequencer = control_device(434);
    tab_list list = build_tab_list(sequencer);
    // The count is asserted because the lines below index up to entry 5, and a shorter list would
    // be read past its end.
    ASSERT_EQ(list.entries.size(), 6u);
    EXPECT_EQ(list.entries[0].title, L"Allgemein");
    EXPECT_EQ(list.entries[2].title, L"Sequenz A");
    EXPECT_EQ(list.entries[5].title, L"Sequenz D");
    // german was not set before this, so the German titles above are what the default gives.
    sequencer.german = false;
    EXPECT_EQ(build_tab_list(sequencer).entries[3].title, L"Sequence B");

    device_facts coupler = device_of(5, 5);
    coupler.input_count = 3;
    // Entry 0 is the coupler's own tab 6/1000, so entry 3 is the third input: tab id 2, but the
    // title counts from 1.
    EXPECT_EQ(build_tab_list(coupler).entries[3].title, L"Taste 3");
    EXPECT_EQ(build_tab_list(device_of(247)).entries[0].title, L"Geräteparameter");
    EXPECT_TRUE(build_tab_list(device_of(247)).entries[1].title.empty()) << "a tool panel has no title";

    // The bus measurement tab of a bus node, in either language.
    for (const auto& [german, title] : {std::pair{true, L"DALI-Bus Messung"}, {false, L"DALI Bus Measurement"}}) {
        device_facts node;
        node.has_network = true;
        node.device_class = -1;
        node.device_type = 393;
        node.bus_supports_measurement = true;
        node.german = german;
        const tab_list tabs = build_tab_list(node);
        ASSERT_EQ(tabs.entries.size(), 2u);
        EXPECT_EQ(tabs.entries[1].subpage_id, 62);
        EXPECT_EQ(tabs.entries[1].title, title);
    }
}

TEST(TabList, EveryListedSubPageIdIsKnownToTheStartUpCheck)
{
    const std::vector<int> ids = tab_list_subpage_ids();
    for (const tab_case& c : tab_cases())
        for (const tab_descriptor& d : build_tab_list(c.facts).entries) {
            // Sub-pages 1 (the socket with parts) and 7 (the coupler's inputs) are left out, so
            // this test says nothing about whether the check knows them.
            if (d.subpage_id == 1 || d.subpage_id == 7) continue;
            EXPECT_NE(std::find(ids.begin(), ids.end(), d.subpage_id), ids.end()) << c.name << ": " << d.subpage_id;
        }
    // Nothing is registered in this test program: every id is open.
    EXPECT_EQ(unregistered_tab_subpages(), ids);
}

}  // namespace

// The display's tab titles are the string table's 444 and 1094 (a room
// number format), in the program's language.
TEST(TabList, TheDisplaysTitlesComeFromTheStringTable)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 444) return std::wstring(L"Settings");
        if (id == 1094) return std::wstring(L"Room %d");
        return std::nullopt;
    };
    install_string_tables(strings);
    // The installed tables outlive the test body. The destructor puts the empty ones back even
    // when the ASSERT below returns early, so later tests don't see these texts.
    struct tables_back {
        ~tables_back() { install_string_tables({}); }
    } back;
    device_facts display = device_of(33, 5);
    display.first_type_word = 1015;
    const tab_list list = build_tab_list(display);
    ASSERT_EQ(list.entries.size(), 9u);
    EXPECT_EQ(list.entries[0].title, L"Settings");
    EXPECT_EQ(list.entries[1].title, L"Room 1");
    // Entry 8 is tab 9/7: the format is filled with the tab id plus one.
    EXPECT_EQ(list.entries[8].title, L"Room 8");
}

// The titles the string table holds come from it in the program's language
// (371 "Allgemein", 444 "Einstellungen", 539 "DT5-Einstellungen", 550
// "DT7-Einstellungen", 693 "Tavrish extensions", 707 "Channel %d", 836
// "Scheduler", 237 "Taste %d", 1532 "DALI Bus Steuerung", and 1133 for the
// application tabs of the soft-start device and the DALI-2 switches); the
// others keep their own words.
TEST(TabList, TheTitlesOfTheStringTableAreTakenFromIt)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 371: return std::wstring(L"General");
        case 444: return std::wstring(L"Settings");
        case 539: return std::wstring(L"DT5 settings");
        case 550: return std::wstring(L"DT7 settings");
        case 693: return std::wstring(L"Own extensions");
        case 707: return std::wstring(L"Output %d");
        case 836: return std::wstring(L"Time switch");
        case 237: return std::wstring(L"Button %d");
        case 1532: return std::wstring(L"DALI bus control");
        case 1133: return std::wstring(L"Application");
        // An id without a text leaves the built-in words in place, which is why "Geräteparameter"
        // stays German among the English titles expected below.
        default: return std::nullopt;
        }
    };
    install_string_tables(strings);
    struct tables_back {
        ~tables_back() { install_string_tables({}); }
    } back;
    // Tool panels are skipped because they have no title; the expected lists hold tabs only.
    const auto titles = [](const device_facts& f) {
        std::vector<std::wstring> out;
        for (const tab_descriptor& d : build_tab_list(f).entries)
            if (!d.is_tool_panel) out.push_back(d.title);
        return out;
    };
    using list = std::vector<std::wstring>;
    device_facts dt7 = device_of(443);
    dt7.supports_dt7 = true;
    device_facts coupler = device_of(5, 5);
    coupler.input_count = 2;
    device_facts network;
    network.has_network = true;
    std::vector<device_facts> switches;
    for (int type : {376, 380, 382}) {
        switches.push_back(control_device(type));
        // Type 376 has its application tab only with the controller enabled (see the table above),
        // so without this there would be no title 1133 to compare.
        switches.back().app_controller_enabled = 1;
    }
    // The last row is the counter-check: text 1133 is installed, but type 384 isn't one of the
    // devices that use it and keeps "Anwendung".
    const struct {
        const char* what;
        device_facts facts;
        list expected;
    } cases[] = {
        {"clock", device_of(328), list{L"Time switch"}},
        {"two channels", control_device(437), list{L"General", L"Output 1", L"Output 2"}},
        {"DT5 gear", device_of(455), list{L"Geräteparameter", L"DT5 settings"}},
        {"DT7 gear", dt7, list{L"Geräteparameter", L"DT7 settings"}},
        {"own extensions", device_of(454), list{L"Geräteparameter", L"Own extensions"}},
        {"power supply", control_device(355), list{L"General", L"Settings"}},
        {"push-button coupler", coupler, list{L"Settings", L"Button 1", L"Button 2"}},
        {"bus", network, list{L"DALI bus control"}},
        {"soft-start", control_device(414), list{L"General", L"Application"}},
        {"switch 376", switches[0], list{L"General", L"Application"}},
        {"switch 380", switches[1], list{L"General", L"Application"}},
        {"switch 382", switches[2], list{L"General", L"Application"}},
        {"another application tab", control_device(384), list{L"General", L"Anwendung"}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(c.facts), c.expected) << c.what;
}
