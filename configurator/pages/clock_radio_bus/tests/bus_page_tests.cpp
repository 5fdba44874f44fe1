// The bus page of a network node against a scripted interface: which panels
// it lays out, the bus power and power-up panels, the network kept in the
// interface's flash, and the gateway helpers.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGroupBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>

#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/tests/scripted_interface.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/document/presdan_document.h"
#include "configurator/gateways/kirt_network.h"
#include "platform/archive/archive.h"
#include "platform/logging/logger.h"
#include "configurator/model/frames.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"
#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"
#include "platform/keyboard/tests/native_control_keys.h"

namespace {

template <class F>
bool settle(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::processEvents();
    return done();
}

std::vector<int> ids(const std::vector<panel_entry>& list)
{
    std::vector<int> out;
    for (const panel_entry& e : list) out.push_back(e.id);
    return out;
}

std::shared_ptr<DALIBusSettings> bus_settings_with(int model, bool power, bool flash)
{
    auto s = std::make_shared<DALIBusSettings>();
    s->interface_model = model;
    s->set_valid(bus_settings_valid::interface_model);
    if (power) s->parameters[bus_settings_cell::bus_power_supply] = optional_byte(1);
    if (flash) {
        s->has_flash = 1;
        s->flash_usable = 1;
        s->set_valid(bus_settings_valid::flash);
    }
    return s;
}

TEST(BusPagePanels, ListFollowsTheNetworkKind)
{
    page_test_app();
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(nullptr)), (std::vector<int>{75, 194}));

    auto bus = std::make_shared<CDALINetwork>();
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(bus.get())), (std::vector<int>{75, 194})) << "nothing known of the interface";
    bus->settings = bus_settings_with(7, true, true);
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(bus.get())), (std::vector<int>{75, 194, 83, 76, 77}));
    bus->settings = bus_settings_with(11, false, false);
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(bus.get())), (std::vector<int>{75, 194})) << "type 11 takes no device update";

    auto websocket = std::make_shared<KIRT_Websocket_DALI_Network>();
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(websocket.get())), (std::vector<int>{146, 78, 194}));
    EXPECT_TRUE(network_supports_device_firmware_update(*websocket));
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    EXPECT_EQ(ids(dali_bus_page::build_panel_list(cloud.get())), (std::vector<int>{78, 194}));

    // The layout words: the generic panel on a row of its own, power and
    // flash below the firmware panel.
    bus->settings = bus_settings_with(7, true, true);
    const std::vector<panel_entry> full = dali_bus_page::build_panel_list(bus.get());
    EXPECT_EQ(full[1].flags, 0x800Au);
    EXPECT_EQ(full[3].flags, 0x4006u);
    EXPECT_EQ(full[4].flags, 0x4007u);
}

TEST(BusPagePanels, GatewayFramesAndLinkHosts)
{
    EXPECT_EQ(frame_for_gateway_lines(dali16_bit_frame(0xFB, 0x05, false)).frame_word, 0xFF05);
    EXPECT_EQ(frame_for_gateway_lines(dali16_bit_frame(0xFA, 0x10, false)).frame_word, 0xFE10);
    EXPECT_EQ(frame_for_gateway_lines(dali16_bit_frame(0x0B, 0x05, false)).frame_word, 0x0B05) << "a short address stays";
    EXPECT_EQ(frame_for_gateway_lines(dali16_bit_frame(0x81, 0x05, false)).frame_word, 0x8105) << "a group stays";

    const struct {
        const char* host;
        bool ok;
    } hosts[] = {{"192.168.1.20", true}, {"gateway-1.local", true}, {"[fe80::1]", true}, {"", false},
                 {"a/b", false},        {"x@y", false},          {"host name", false}, {"evil.com#", false},
                 {"-a.b", false},       {"a..b", false},         {"[::1", false},      {"a\\b", false}};
    for (const auto& h : hosts) EXPECT_EQ(!checked_link_host(h.host).empty(), h.ok) << h.host;
}

TEST(BusPagePanels, FramesGoOnTheSelectedLinesThatExist)
{
    page_test_app();
    auto gateway = std::make_shared<KIRT_Websocket_DALI_Network>();
    std::vector<std::shared_ptr<recording_bus>> buses;
    const auto add_lines = [&](size_t n) {
        gateway->get_lines().clear();
        buses.clear();
        for (size_t i = 0; i < n; ++i) {
            auto bus = std::make_shared<recording_bus>();
            bus->slow_mode = false;
            auto line = std::make_shared<CDALINetwork>();
            line->set_bus_interface(bus);
            gateway->get_lines().push_back(line);
            buses.push_back(bus);
        }
    };
    const auto words = [](const recording_bus& bus) {
        std::vector<uint32_t> out;
        for (const auto& f : bus.sent()) out.push_back(f.data & 0xFFFF);
        return out;
    };
    add_lines(8);
    EXPECT_EQ(send_on_gateway_lines(*gateway, 0x05, dali16_bit_frame(0xFB, 0x05, false)), 2);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(words(*buses[i]), i == 0 || i == 2 ? std::vector<uint32_t>{0xFF05} : std::vector<uint32_t>{}) << i;
    add_lines(2);
    EXPECT_EQ(send_on_gateway_lines(*gateway, 0xFF, dali16_bit_frame(0x0B, 0x05, false)), 2) << "only lines that exist";
    EXPECT_EQ(words(*buses[1]), std::vector<uint32_t>{0x0B05});
    add_lines(2);
    EXPECT_EQ(send_on_gateway_lines(*gateway, 0x05, dali16_bit_frame(0x0B, 0x05, false)), 1);
    CDALINetwork plain;
    EXPECT_EQ(send_on_gateway_lines(plain, 0xFF, dali16_bit_frame(0x0B, 0x05, false)), 0);
}

// A line's frame is one sequence on that line: it waits while another
// operation holds the line's I/O token and goes out once it is given back;
// a line whose token stays held for a second gets nothing, the other lines
// still get theirs.
TEST(BusPagePanels, ALinesFrameWaitsForTheLinesToken)
{
    page_test_app();
    auto gateway = std::make_shared<KIRT_Websocket_DALI_Network>();
    std::vector<std::shared_ptr<recording_bus>> buses;
    for (int i = 0; i < 2; ++i) {
        auto bus = std::make_shared<recording_bus>();
        bus->slow_mode = false;
        auto line = std::make_shared<CDALINetwork>();
        line->set_bus_interface(bus);
        gateway->get_lines().push_back(line);
        buses.push_back(bus);
    }
    const dali16_bit_frame frame(0xFB, 0x05, false);
    {
        io_operation_lock other(buses[0], "another sequence");
        ASSERT_TRUE(other.acquired());
        int sent = -1;
        std::thread sender([&] { sent = send_on_gateway_lines(*gateway, 0x01, frame); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(buses[0]->sent().empty()) << "nothing between the other sequence's frames";
        other.release();
        sender.join();
        EXPECT_EQ(sent, 1);
        ASSERT_EQ(buses[0]->sent().size(), 1u);
        EXPECT_EQ(buses[0]->sent()[0].data & 0xFFFF, 0xFF05u);
    }
    {
        io_operation_lock other(buses[0], "another sequence");
        ASSERT_TRUE(other.acquired());
        int sent = -1;
        std::thread sender([&] { sent = send_on_gateway_lines(*gateway, 0x03, frame); });
        sender.join();
        EXPECT_EQ(sent, 1);
        EXPECT_EQ(buses[0]->sent().size(), 1u) << "the held line got nothing more";
        ASSERT_EQ(buses[1]->sent().size(), 1u);
        EXPECT_EQ(buses[1]->sent()[0].data & 0xFFFF, 0xFF05u);
    }
}

// Declared after a peer that interfaces read, and before the page: the
// page's posted reads (the flash panel lists the files whenever it loads)
// may still run when the page is gone, and must end before the peer does.
struct posted_actions_finished {
    ~posted_actions_finished() { finish_posted_bus_actions(); }
};

class BusPageOnInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_clock_radio_bus_pages();
            install_generic_command_panels();
            // What a network file holds, for the network read back from the flash.
            register_model_archive_classes(platform::archive_classes());
            register_settings_archive_classes(platform::archive_classes());
            register_bus_io_archive_classes(platform::archive_classes());
            return true;
        }();
        (void)installed;
        bus = std::make_shared<scripted_interface>(20, 1);
        network->bus_interface = bus;
        network->port_id = 1;
        network->settings = bus_settings_with(20, true, true);
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    void TearDown() override { set_io_document_networks(nullptr); }

    std::shared_ptr<scripted_interface> bus;
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;

    // The bus tab of `page` opened on `on` (the virtual bus of a page bench):
    // the bus page, null when the tab or its page is missing.
    static dali_bus_page* open_bus_tab(MultiDeviceMainPage& page, const std::shared_ptr<CDALINetwork>& on)
    {
        page.item_kind = 6;
        page.activate(0, on);
        if (!page.select_tab_by_id(1056)) return nullptr;
        return dynamic_cast<dali_bus_page*>(page.get_panel(61));
    }

    // A websocket gateway entered in the list and activated on `page` (shown
    // at 1200 x 800 when `shown`).
    std::shared_ptr<KIRT_Websocket_DALI_Network> show_gateway(MultiDeviceMainPage& page, bool shown)
    {
        auto gateway = std::make_shared<KIRT_Websocket_DALI_Network>();
        gateway->url = "192.168.1.20";
        list.networks.push_back(gateway);
        page.item_kind = 6;
        page.activate(0, gateway);
        if (shown) {
            page.resize(1200, 800);
            page.show();
        }
        return gateway;
    }
};

TEST_F(BusPageOnInterface, VirtualBusShowsCommandsAndGenericPanel)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    dali_bus_page* bus_page = open_bus_tab(page, b.network);
    ASSERT_TRUE(bus_page);
    EXPECT_EQ(bus_page->get_subpage_id(), 61);
    // Its template: 491, Segoe UI 9 (the size in its dialog units).
    EXPECT_EQ(get_dialog_template_id(bus_page), 491);
    EXPECT_EQ(QFontInfo(bus_page->font()).pointSize(), 9);
    bus_page->set_active(true);
    settle([] { return false; });
    std::vector<int> shown;
    for (const panel_entry& e : bus_page->listed()) shown.push_back(e.id);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{75, 194}));
    auto* controls = dynamic_cast<bus_main_controls_panel*>(bus_page->get_or_create_panel(75).get());
    ASSERT_TRUE(controls);
    EXPECT_EQ(bus_main_controls_panel::command_of_button(32784), 32797);
    EXPECT_EQ(bus_main_controls_panel::command_of_button(32785), 32820);
    EXPECT_EQ(bus_fw_update_panel::command_for(true), 32786);
    EXPECT_EQ(bus_fw_update_panel::command_for(false), 32783);
}

// The actions panel under its two ids: a page listing 192 or 193 gets a
// panel there (mode 0 and mode 1), not "unknown panel!".
TEST_F(BusPageOnInterface, ActionsPanelsExistInBothModes)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    dali_bus_page* bus_page = open_bus_tab(page, b.network);
    ASSERT_TRUE(bus_page);
    const std::pair<unsigned, int> cases[] = {{192, 0}, {193, 1}};
    for (const auto& [id, mode] : cases) {
        std::string error;
        DeviceSubpageInterface* made = create_panel(id, bus_page, &error);
        ASSERT_TRUE(made) << id << ": " << error;
        auto* actions = dynamic_cast<dali_actions_panel*>(made);
        ASSERT_TRUE(actions) << id;
        EXPECT_EQ(actions->mode, mode) << id;
        EXPECT_EQ(actions->registry_id, id);
        delete made;
    }
}

// Every page and panel of the bus pages' registrations comes from its own
// dialog template (page and panel id -> template id, as the registrations
// name them).
TEST_F(BusPageOnInterface, EveryRegisteredWindowCarriesItsTemplate)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    dali_bus_page* bus_page = open_bus_tab(page, b.network);
    ASSERT_TRUE(bus_page);
    const std::pair<unsigned, int> pages[] = {{61, 491}, {62, 491}};
    for (const auto& [id, template_id] : pages) {
        const subpage_factory* factory = find_subpage_factory(id);
        ASSERT_TRUE(factory) << id;
        DeviceSubpageInterface* made = (*factory)(&page);
        ASSERT_TRUE(made) << id;
        EXPECT_EQ(get_dialog_template_id(made->widget()), template_id) << "page " << id;
        delete made;
    }
    const std::pair<unsigned, int> panels[] = {
        {75, 563},  {76, 611},  {77, 642},  {78, 603},  {83, 602},  {146, 526}, {180, 526}, {181, 526},
        {182, 526}, {183, 526}, {184, 526}, {185, 526}, {192, 273}, {193, 273}, {194, 491}, {195, 632},
        {206, 632}, {207, 541}, {215, 541}, {216, 640}, {217, 583}, {218, 640}};
    for (const auto& [id, template_id] : panels) {
        std::string error;
        DeviceSubpageInterface* made = create_panel(id, bus_page, &error);
        ASSERT_TRUE(made) << id << ": " << error;
        EXPECT_EQ(get_dialog_template_id(made->widget()), template_id) << "panel " << id;
        delete made;
    }
}

// The bus node's tabs and its command, power and firmware panels are drawn
// in their templates' fonts, and their dialog units are of that font.
TEST_F(BusPageOnInterface, TheTabsAndPanelsTakeTheirTemplatesFonts)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    dali_bus_page* bus_page = open_bus_tab(page, b.network);
    ASSERT_TRUE(bus_page);
    struct row {
        bool tab;
        unsigned id;
        const char* face;
        int points;
    };
    const row rows[] = {{true, 61, "Segoe UI", 9},  {true, 62, "Segoe UI", 9},  {false, 75, "Tahoma", 8},
                        {false, 83, "Tahoma", 8},   {false, 76, "Segoe UI", 9}, {false, 78, "Tahoma", 8},
                        {false, 146, "Segoe UI", 9}};
    for (const row& r : rows) {
        DeviceSubpageInterface* made = nullptr;
        if (r.tab) {
            const subpage_factory* factory = find_subpage_factory(r.id);
            ASSERT_TRUE(factory) << r.id;
            made = (*factory)(&page);
        } else {
            made = create_panel(r.id, bus_page, nullptr);
        }
        ASSERT_TRUE(made) << r.id;
        EXPECT_EQ(made->widget()->font().family(), QString::fromLatin1(r.face)) << r.id;
        EXPECT_EQ(made->widget()->font().pointSize(), r.points) << r.id;
        delete made;
    }
}

// The bus page shown for a network node for the first time: its command
// panel already sends to the whole network ("Max": RECALL MAX LEVEL by
// broadcast, 0xFF05 in IEC 62386-102), without the node being selected
// again.
TEST_F(BusPageOnInterface, TheFirstPressOnANewlyShownBusPageGoesToTheNetwork)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, b.network);
    auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
    ASSERT_TRUE(bus_page);
    const auto commands = bus_page->created().find(194);
    ASSERT_NE(commands, bus_page->created().end()) << "the command panel is on the page";
    auto* panel = dynamic_cast<generic_dali_commands_panel*>(commands->second.get());
    ASSERT_TRUE(panel);
    auto* max = dynamic_cast<generic_dali_commands_button_panel*>(panel->get_or_create_panel(209).get());
    ASSERT_TRUE(max && max->isVisibleTo(&page)) << "its Max button is shown";
    b.bus->clear();
    max->button->click();
    EXPECT_TRUE(settle([&] { return !b.bus->sent().empty(); }));
    ASSERT_EQ(b.bus->sent().size(), 1u);
    EXPECT_EQ(b.bus->sent().front().data & 0xFFFF, 0xFF05u);
}

// The interface's own information is read into the network both when the
// page is entered and when it is left: the identification request of a
// KIRT interface (59 01 00 01, the last byte the exclusive or of the bytes
// after the first) goes out, and the production record (feature block 4:
// identification number, GTIN, then the article number big-endian) is taken
// into the network each time.
TEST_F(BusPageOnInterface, InterfaceInfoIsReadOnEnteringAndOnLeaving)
{
    const bytes identify{0x59, 0x01, 0x00, 0x01};
    const auto record = [](uint32_t article) {
        bytes r(16, 0);
        for (int i = 3; i >= 0; --i) r.push_back(static_cast<uint8_t>(article >> (8 * i)));
        r.push_back(0);
        return r;
    };
    const auto asked = [&] { return std::count(bus->requests.begin(), bus->requests.end(), identify); };
    struct step {
        bool enter;
        uint32_t article;
    };
    const step steps[] = {{true, 123456}, {false, 654321}, {true, 111111}, {false, 222222}};

    MultiDeviceMainPage page;
    page.item_kind = 6;
    // The bus tab is made when it is first shown; from then on the main page
    // enters and leaves it with the network.
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    ASSERT_TRUE(dynamic_cast<dali_bus_page*>(page.get_panel(61)));
    page.deactivate();
    settle([] { return false; });
    for (const step& s : steps) {
        bus->features[4] = record(s.article);
        bus->requests.clear();
        if (s.enter)
            page.activate(0, network);
        else
            page.deactivate();
        EXPECT_TRUE(settle([&] { return network->article_number == static_cast<int32_t>(s.article); }))
            << (s.enter ? "entering" : "leaving") << ": the article read is " << network->article_number;
        EXPECT_GE(asked(), 1) << (s.enter ? "entering" : "leaving");
    }

    // Left while the read of entering still runs: leaving reads once more.
    bus->requests.clear();
    page.activate(0, network);
    page.deactivate();
    EXPECT_TRUE(settle([&] { return asked() >= 2; })) << asked();

    // A display gateway (type 18 on a port from 0x3000000) has nothing the
    // interface read could ask; its page is entered and left all the same.
    auto display = std::make_shared<scripted_interface>(18, 0x3000000);
    auto gateway = std::make_shared<KIRT_Websocket_DALI_Network>(display);
    list.networks.push_back(gateway);
    page.activate(0, gateway);
    page.deactivate();
    settle([] { return false; });
    EXPECT_TRUE(display->requests.empty());
    EXPECT_EQ(gateway->type, KIRT_Websocket_DALI_Network::internal_type) << "the gateway stays what it is";
}

TEST_F(BusPageOnInterface, SettingsFactoryKnowsBusSettings)
{
    EXPECT_TRUE(settings_classes().has("DALIBusSettings"));
    EXPECT_TRUE(dynamic_cast<DALIBusSettings*>(settings_classes().make("DALIBusSettings").get()));
}

// The bus-state notices the application was posted (WM_USER+134 thread
// messages; the power panel tells 250 on, 251 off, 0 unknown), oldest
// first; taken from the queue.
std::vector<platform::WPARAM> told_power_states()
{
    std::vector<platform::WPARAM> out;
    platform::MSG msg;
    while (platform::PeekMessage(&msg, 0, platform::WM_USER + 134, platform::WM_USER + 134)) out.push_back(msg.wParam);
    return out;
}

TEST_F(BusPageOnInterface, PowerPanelShowsAndSwitchesTheSupply)
{
    platform::MSG no_message;
    (void)platform::PeekMessage(&no_message, 0, 0, 0, platform::PM_NOREMOVE);  // this thread's queue
    set_application_thread_id(platform::GetCurrentThreadId());
    struct thread_reset {
        ~thread_reset() { set_application_thread_id(0); }
    } reset;
    (void)told_power_states();
    program_pictures pictures;
    // The library's pictures of bus power on (720) and off (721).
    shared_picture power_on, power_off;
    g_picture_registry->get_picture(power_on, 720, true);
    g_picture_registry->get_picture(power_off, 721, true);
    ASSERT_FALSE(power_on.key == power_off.key);
    const auto shows = [](const bus_power_panel* p, const shared_picture& picture) {
        return p->picture()->picture_count() > 0 && p->picture()->picture_at(p->picture()->current_index())->key == picture.key;
    };
    bus_power_panel panel(nullptr, nullptr);
    EXPECT_EQ(panel.state()->text(), QStringLiteral(" Unknown"));
    {
        // Until a read the state picture is the one of bus power off.
        EXPECT_TRUE(shows(&panel, power_off));
        bus_power_panel on(nullptr, nullptr);
        on.show_state(true);
        EXPECT_TRUE(shows(&on, power_on));
        // Unknown keeps the picture last shown.
        on.show_state(std::nullopt);
        EXPECT_TRUE(shows(&on, power_on));
        EXPECT_EQ(on.state()->text(), QStringLiteral(" Unknown"));
        on.show_state(false);
        EXPECT_TRUE(shows(&on, power_off));
        (void)told_power_states();
        EXPECT_EQ(find_dlg_item(&panel, 1007), panel.picture());
        EXPECT_EQ(find_dlg_item(&panel, 2053), panel.state());
        EXPECT_EQ(find_dlg_item(&panel, 2054), panel.on_button());
        EXPECT_EQ(find_dlg_item(&panel, 1939), panel.off_button());
        EXPECT_TRUE(qobject_cast<QGroupBox*>(find_dlg_item(&panel, 1604)));
    }
    // Without a page the panel has no network: nothing is asked.
    panel.load_from_settings(0);
    EXPECT_TRUE(bus->requests.empty());

    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(61));
    ASSERT_TRUE(modular);
    bus->features[5] = {0, 0, 0x80};
    modular->load_from_settings(0);
    auto* power = dynamic_cast<bus_power_panel*>(modular->get_or_create_panel(76).get());
    ASSERT_TRUE(power);
    EXPECT_TRUE(settle([&] { return power->state()->text() == QStringLiteral(" ON"); }));
    EXPECT_TRUE(shows(power, power_on));
    {
        const std::vector<platform::WPARAM> told = told_power_states();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), 250u) << "the state last told";
    }

    // Off switches at once: no question is asked (offscreen, a question
    // would take its default No and nothing would go out).
    bus->feature_answers[1] = {0, 0, 0x00};
    bus->features[5] = {0, 0, 0x00};
    power->off_button()->click();
    EXPECT_TRUE(settle([&] { return power->state()->text() == QStringLiteral(" OFF"); }));
    EXPECT_TRUE(shows(power, power_off));
    {
        const std::vector<platform::WPARAM> told = told_power_states();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), 251u) << "the state last told";
    }
    ASSERT_EQ(bus->feature_writes.size(), 1u);
    EXPECT_EQ(bus->feature_writes[0].first, 1);
    EXPECT_EQ(bus->feature_writes[0].second[0], 0);

    // No answer: " Unknown".
    bus->features.erase(5);
    power->load_from_settings(0);
    EXPECT_TRUE(settle([&] { return power->state()->text() == QStringLiteral(" Unknown"); }));
    EXPECT_TRUE(shows(power, power_off)) << "the last picture stays";
    {
        const std::vector<platform::WPARAM> told = told_power_states();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), 0u) << "the state last told";
    }
}

TEST_F(BusPageOnInterface, PowerUpModeShownAndRefusedWrites)
{
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(61));
    ASSERT_TRUE(modular);
    auto* panel = dynamic_cast<bus_powerup_voltage_panel*>(modular->get_or_create_panel(185).get());
    ASSERT_TRUE(panel);
    bus->features[5] = {0, 0, 0x40};  // mode 2, on
    panel->load_from_settings(0);
    EXPECT_TRUE(settle([&] { return panel->mode_button(2)->isChecked(); }));
    EXPECT_TRUE(panel->mode_button(0)->isEnabled());
    for (int m = 0; m < 3; ++m) EXPECT_EQ(panel->mode_button(m)->property("dlg_item_id").toInt(), 5010 + m);
    {
        // The buttons stand 5 dialog units inside the group box.
        bus_powerup_voltage_panel alone(nullptr, nullptr);
        alone.resize(600, alone.height());
        static_cast<QWidget&>(alone).show();
        QApplication::processEvents();
        QWidget* group = alone.mode_button(0)->parentWidget();
        EXPECT_EQ(group->property("dlg_item_id").toInt(), 1602);
        EXPECT_EQ(alone.mode_button(0)->x() - group->contentsRect().left(), dialog_units_to_pixels_x(&alone, 5));
    }

    // The interface confirms another mode: the panel shows its mode again.
    bus->feature_answers[4] = {0, 0, 0x00};
    bus->features[5] = {0, 0, 0x00};
    panel->choose(1);
    EXPECT_TRUE(settle([&] { return panel->mode_button(0)->isChecked(); }));
    ASSERT_FALSE(bus->feature_writes.empty());
    EXPECT_EQ(bus->feature_writes.back().first, 4);
    EXPECT_EQ(bus->feature_writes.back().second[0], 1);

    // A bus held by another operation gives no answer either: the mode
    // shown before is not kept as the interface's.
    {
        io_operation_lock other(bus, "another sequence");
        ASSERT_TRUE(other.acquired());
        ASSERT_TRUE(panel->mode_button(0)->isChecked());
        panel->load_from_settings(0);
        EXPECT_TRUE(settle([&] { return !panel->mode_button(0)->isEnabled(); }));
        for (int m = 0; m < 3; ++m) EXPECT_FALSE(panel->mode_button(m)->isChecked()) << m;
    }
    panel->load_from_settings(0);
    EXPECT_TRUE(settle([&] { return panel->mode_button(0)->isChecked() && panel->mode_button(0)->isEnabled(); }));

    // No answer at all: disabled, none selected.
    bus->features.erase(5);
    panel->load_from_settings(0);
    EXPECT_TRUE(settle([&] { return !panel->mode_button(0)->isEnabled(); }));
    for (int m = 0; m < 3; ++m) EXPECT_FALSE(panel->mode_button(m)->isChecked());
}

// Entering the bus tab reads the interface; where the bus settings hold no
// answer on measuring the bus, the interface is asked (feature block 1,
// byte 18, bit 3) and the "DALI-Bus Messung" tab follows the answer, which
// the settings keep.
TEST_F(BusPageOnInterface, TheMeasurementTabFollowsTheInterfacesAnswer)
{
    for (const uint8_t byte18 : {uint8_t{0x08}, uint8_t{0x80}}) {
        SCOPED_TRACE(int(byte18));
        network->settings = bus_settings_with(20, true, true);
        bytes block1(19, 0);
        block1[18] = byte18;
        bus->features[1] = block1;
        const bool measures = byte18 & 0x08;
        posted_actions_finished finished;
        MultiDeviceMainPage page;
        page.item_kind = 6;
        page.activate(0, network);
        const auto has_tab = [&] {
            const std::vector<int> ids = page.shown_tab_ids();
            return std::find(ids.begin(), ids.end(), 1055) != ids.end();
        };
        EXPECT_FALSE(has_tab()) << "nothing is known before the interface is asked";
        ASSERT_TRUE(page.select_tab_by_id(1056));
        auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
        ASSERT_TRUE(bus_page);
        bus_page->set_active(true);
        const auto kept = [&] {
            return static_cast<DALIBusSettings&>(*network->settings).parameters[bus_settings_cell::bus_measurement];
        };
        EXPECT_TRUE(settle([&] { return kept() && has_tab() == measures; }));
        EXPECT_EQ(kept(), optional_byte(measures ? 1 : 0));
        EXPECT_EQ(has_tab(), measures);
        EXPECT_EQ(page.get_current_tab_id(), 1056) << "the tab shown stays";
        page.deactivate();
    }
}

// The measurement tab's voltage panel takes half the room its host gives
// (less the host's margin of 12 dialog units), also after a resize.
TEST_F(BusPageOnInterface, TheVoltagePanelIsHalfTheHostWide)
{
    network->type = 393;  // a bus node whose interface measures the bus
    static_cast<DALIBusSettings&>(*network->settings).parameters[bus_settings_cell::bus_measurement] = optional_byte(1);
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(page.select_tab_by_id(1055));
    QCoreApplication::processEvents();
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(62));
    ASSERT_TRUE(modular);
    auto* voltage = dynamic_cast<bus_voltage_panel*>(modular->get_or_create_panel(182).get());
    ASSERT_TRUE(voltage);
    for (const int host : {modular->width(), modular->width() - 200}) {
        SCOPED_TRACE(host);
        modular->resize(host, modular->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(voltage->width(), (modular->width() - voltage->dialog_units_to_pixels_x(12)) / 2);
    }
    page.deactivate();
}

// The measures of the three panels: the command buttons 7
// pixels apart with their icons as squares of the button height left of
// them, centred on them; in the group box's inside below its caption, the
// firmware row 5 du / icon / 2 du / button / 5 du and the power row
// 10 px / picture / 10 px / text / 1 px / On / 1 px / Off / 10 px, each
// control centred on the row's height; dialog 563 95 dialog units high, the
// other two 41; all half the host wide.
TEST_F(BusPageOnInterface, ThePanelsKeepTheirStatedGapsAndHeights)
{
    bus->features[5] = {0, 0, 0x80};
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(61));
    ASSERT_TRUE(modular);
    page.resize(1200, 800);
    page.show();
    QCoreApplication::processEvents();
    auto* controls = dynamic_cast<bus_main_controls_panel*>(modular->get_or_create_panel(75).get());
    auto* firmware = dynamic_cast<bus_fw_update_panel*>(modular->get_or_create_panel(83).get());
    auto* power = dynamic_cast<bus_power_panel*>(modular->get_or_create_panel(76).get());
    ASSERT_TRUE(controls && firmware && power);
    const auto laid_out = [](QWidget* w) {
        w->resize(600, w->height());
        w->show();
        QCoreApplication::processEvents();
        w->layout()->activate();
        for (QLayout* l : w->findChildren<QLayout*>()) l->activate();
    };
    // The inside of the panel's group box below its whole caption.
    const auto inside = [](QWidget* panel, int box_id) { return group_box_content_rect(find_dlg_item(panel, box_id), true); };
    const auto centred_in = [](const layout_rect& row, const QRect& r) {
        return std::abs((row.top + row.bottom) - (r.top() + r.bottom() + 1)) <= 1;
    };
    EXPECT_EQ(controls->height(), dialog_units_to_pixels_y(controls, 95));
    EXPECT_EQ(firmware->height(), dialog_units_to_pixels_y(firmware, 41));
    EXPECT_EQ(power->height(), dialog_units_to_pixels_y(power, 41));
    for (QWidget* w : {static_cast<QWidget*>(controls), static_cast<QWidget*>(firmware), static_cast<QWidget*>(power)})
        EXPECT_TRUE(w->property("fitted_width").isValid()) << "the width is fitted to the host";

    laid_out(controls);
    const int ids[] = {32781, 32782, 32784, 32785};
    const QRect first = controls->button(32781)->geometry();
    for (size_t i = 0; i < 4; ++i) {
        QPushButton* button = controls->button(ids[i]);
        CPictureCtrl* icon = controls->icon(ids[i]);
        ASSERT_TRUE(button && icon) << ids[i];
        EXPECT_TRUE(button->icon().isNull()) << "the icon stands beside the button";
        EXPECT_EQ(icon->width(), button->height()) << ids[i];
        EXPECT_EQ(icon->height(), button->height()) << ids[i];
        EXPECT_LT(icon->geometry().right(), button->geometry().left()) << ids[i];
        EXPECT_LE(button->geometry().left() - icon->geometry().right(), 2) << ids[i] << ": at the button";
        EXPECT_TRUE(inside(controls, 2853).left <= icon->geometry().left()) << ids[i] << ": inside the box";
        EXPECT_EQ(icon->geometry().center().y(), button->geometry().center().y()) << ids[i];
        if (i > 0) EXPECT_EQ(button->geometry().top() - controls->button(ids[i - 1])->geometry().bottom() - 1, 7) << ids[i];
    }
    EXPECT_EQ(controls->button(32785)->geometry().bottom() + 1 - first.top(), 4 * first.height() + 21);
    // Each button keeps its size: the four share one width, which a wider
    // panel leaves as it is.
    controls->resize(900, controls->height());
    for (QLayout* l : controls->findChildren<QLayout*>()) l->activate();
    for (const int id : ids) EXPECT_EQ(controls->button(id)->geometry().size(), first.size()) << id;

    laid_out(firmware);
    {
        const layout_rect row = inside(firmware, 3213);
        const QRect icon = firmware->icon()->geometry(), button = firmware->update_button()->geometry();
        EXPECT_EQ(icon.width(), button.height());
        EXPECT_EQ(icon.height(), button.height());
        EXPECT_EQ(icon.left() - row.left, dialog_units_to_pixels_x(firmware, 5));
        EXPECT_EQ(button.left() - icon.right() - 1, dialog_units_to_pixels_x(firmware, 2));
        EXPECT_EQ(row.right - button.right() - 1, dialog_units_to_pixels_x(firmware, 5));
        for (const QRect& r : {icon, button}) EXPECT_TRUE(centred_in(row, r));
    }

    laid_out(power);
    {
        const layout_rect row = inside(power, 1604);
        const QRect picture = power->picture()->geometry(), text = power->state()->geometry(),
                    on = power->on_button()->geometry(), off = power->off_button()->geometry();
        EXPECT_EQ(picture.left() - row.left, 10);
        EXPECT_EQ(text.left() - picture.right() - 1, 10);
        EXPECT_EQ(on.left() - text.right() - 1, 1);
        EXPECT_EQ(off.left() - on.right() - 1, 1);
        // Each share of the rest is rounded to the pixel: the last gap may
        // come out a pixel short.
        EXPECT_NEAR(row.right - off.right() - 1, 10, 1);
        EXPECT_LE(std::abs(on.width() - off.width()), 1) << "On and Off share the rest";
        for (const QRect& r : {picture, text, on, off}) EXPECT_TRUE(centred_in(row, r));
        // The state text keeps its width whatever it tells.
        power->show_state(true);
        EXPECT_EQ(power->state()->geometry(), text);
        EXPECT_EQ(power->on_button()->geometry(), on);
    }
}

TEST_F(BusPageOnInterface, NetworkSavedToFlashAndLoadedOnlyWhenConfirmed)
{
    program_pictures pictures;  // the storage icon's picture
    flash_peer flash(4096, 64, 0x10);  // 4 KiB erase blocks
    const posted_actions_finished before_the_flash_goes;
    bus->flash = &flash;
    bus->log_requests = false;
    bool mounted = false;
    ASSERT_TRUE(format_flash_file_system(*bus, mounted));

    network->name = L"Flur";
    network->group_names[3] = L"Treppe";
    const uint32_t id = network->id;
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(61));
    ASSERT_TRUE(modular);
    modular->load_from_settings(0);
    auto* panel = dynamic_cast<bus_flash_panel*>(modular->get_or_create_panel(77).get());
    ASSERT_TRUE(panel);
    EXPECT_EQ(get_dialog_template_id(panel), 642);
    // The storage icon beside the buttons: picture 846, a square as high as
    // the buttons.
    ASSERT_TRUE(panel->storage_icon());
    // The controls with their dialog ids.
    const std::pair<QWidget*, int> ids[] = {{panel->storage_icon(), 1006},
                                            {panel->load_button(), 2058},
                                            {panel->save_button(), 2057},
                                            {panel->browse_button(), 2827},
                                            {panel->load_button()->parentWidget(), 1602}};
    for (const auto& [w, id] : ids) EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    EXPECT_TRUE(panel->storage_icon()->isVisibleTo(panel));
    EXPECT_EQ(panel->storage_icon()->height(), panel->storage_icon()->width());
    EXPECT_EQ(panel->storage_icon()->height(), panel->save_button()->sizeHint().height());
    // 41 dialog units high; in the row the icon and "Netzwerk laden" are 5
    // dialog units apart and "Speichern" follows a pixel after it.
    {
        QWidget* w = panel;
        EXPECT_EQ(w->height(), dialog_units_to_pixels_y(w, 41));
        page.resize(1200, 800);
        page.show();
        w->resize(600, w->height());
        w->show();
        QCoreApplication::processEvents();
        w->layout()->activate();
        for (QLayout* l : {w->layout(), panel->load_button()->parentWidget()->layout()}) l->activate();
        const QRect icon = panel->storage_icon()->geometry(), load = panel->load_button()->geometry(),
                    save = panel->save_button()->geometry();
        EXPECT_EQ(load.left() - icon.right() - 1, dialog_units_to_pixels_x(w, 5));
        EXPECT_EQ(save.left() - load.right() - 1, 1);
    }
    // The artwork comes from the picture library; where it holds picture
    // 846, the icon shows it.
    if (shared_picture storage; g_picture_registry && g_picture_registry->get_picture(storage, 846).has_image())
        EXPECT_TRUE(panel->storage_icon()->has_picture_at(storage, 0));
    EXPECT_TRUE(settle([&] { return panel->save_button()->isEnabled(); }));
    EXPECT_FALSE(panel->load_button()->isEnabled()) << "no default.dnc yet";

    // Another file does not count.
    const uint8_t other[] = {1, 2, 3};
    ASSERT_TRUE(write_flash_file(*bus, "/default.dnc.bak", other, sizeof other));
    panel->load_from_settings(0);
    settle([] { return false; });
    EXPECT_FALSE(panel->load_button()->isEnabled());

    panel->save_network();
    EXPECT_TRUE(settle([&] { return panel->load_button()->isEnabled(); }));
    std::string stored;
    ASSERT_TRUE(read_flash_file(*bus, "/default.dnc", stored));
    EXPECT_GT(stored.size(), 16u);

    network->name = L"changed";
    network->group_names[3] = L"other";
    panel->confirm = [](const std::wstring&) { return false; };
    panel->load_network();
    EXPECT_EQ(network->name, L"changed") << "refused: the network stays";

    // Confirmed, but the file holds no network of this interface (the
    // scripted interface keeps no port in the file): nothing changes.
    panel->confirm = [](const std::wstring&) { return true; };
    panel->load_network();
    EXPECT_EQ(network->name, L"changed");

    // The stored network of the same port replaces the content, keeping id and interface.
    std::vector<std::shared_ptr<CDALINetwork>> read_back;
    {
        platform::CArchive archive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()),
                                   &platform::archive_classes());
        CDALIPresdanDoc::serialize_networks(archive, read_back);
    }
    ASSERT_EQ(read_back.size(), 1u);
    auto other_port = std::make_shared<Braxmoor>();
    other_port->set_cached_identity(20, 2, -1);
    auto same_port = std::make_shared<Braxmoor>();
    same_port->set_cached_identity(20, 1, -1);
    auto decoy = std::make_shared<CDALINetwork>();
    decoy->bus_interface = other_port;
    read_back[0]->bus_interface = same_port;
    const std::vector<std::shared_ptr<CDALINetwork>> candidates{decoy, read_back[0]};
    EXPECT_EQ(find_stored_network_of_port(candidates, 1), read_back[0]);
    EXPECT_EQ(find_stored_network_of_port(candidates, 3), nullptr);
    replace_network_with_stored(*network, *read_back[0]);
    EXPECT_EQ(network->name, L"Flur");
    EXPECT_EQ(network->group_names[3], L"Treppe");
    EXPECT_EQ(network->id, id) << "the network keeps its id";
    EXPECT_EQ(network->bus_interface, bus) << "and its interface";
    network->name = L"kept";
    auto bus2 = std::make_shared<scripted_interface>(20, 2);
    bus2->flash = &flash;
    bus2->log_requests = false;
    network->bus_interface = bus2;

    // A garbled file is refused.
    const uint8_t garbage[] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3};
    ASSERT_TRUE(write_flash_file(*bus2, "/default.dnc", garbage, sizeof garbage));
    panel->load_network();
    EXPECT_EQ(network->name, L"kept");
}

// "Netzwerk laden" with a "default.dnc" that holds this interface's
// network: once the user confirms, the network becomes the stored one and
// no message follows; the tree shows the result. A refused question reads
// nothing.
TEST_F(BusPageOnInterface, ALoadedNetworkReplacesTheEditedOneWithoutAMessage)
{
    flash_peer flash(4096, 64, 0x10);
    const posted_actions_finished before_the_flash_goes;
    bus->flash = &flash;
    bus->log_requests = false;
    bool mounted = false;
    ASSERT_TRUE(format_flash_file_system(*bus, mounted));
    // The file as another session of the program saved it from this
    // interface (port 1).
    {
        auto saved = std::make_shared<CDALINetwork>();
        saved->name = L"Flur";
        saved->group_names[3] = L"Treppe";
        auto port = std::make_shared<Braxmoor>();
        port->set_cached_identity(20, 1, -1);
        saved->bus_interface = port;
        std::vector<std::shared_ptr<CDALINetwork>> one{saved};
        platform::CArchive archive;
        CDALIPresdanDoc::serialize_networks(archive, one);
        const std::vector<uint8_t> bytes = archive.buffer();
        ASSERT_TRUE(write_flash_file(*bus, "/default.dnc", bytes.data(), bytes.size()));
    }

    network->name = L"edited";
    MultiDeviceMainPage page;
    page.item_kind = 6;
    page.activate(0, network);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(61));
    ASSERT_TRUE(modular);
    modular->load_from_settings(0);
    auto* panel = dynamic_cast<bus_flash_panel*>(modular->get_or_create_panel(77).get());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(settle([&] { return panel->load_button()->isEnabled(); })) << "default.dnc is listed";

    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;
    int asked = 0;
    panel->confirm = [&](const std::wstring&) { return ++asked, false; };
    panel->load_network();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(network->name, L"edited") << "refused: the network stays";
    panel->confirm = [&](const std::wstring&) { return ++asked, true; };
    panel->load_network();
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(network->name, L"Flur");
    EXPECT_EQ(network->group_names[3], L"Treppe");
    EXPECT_EQ(network->bus_interface, bus) << "the live interface stays";
    EXPECT_EQ(told, std::vector<std::wstring>{}) << "a successful load shows no message";
}

TEST_F(BusPageOnInterface, LineMaskSwitchesTheGenericCommands)
{
    MultiDeviceMainPage page;
    const auto gateway = show_gateway(page, false);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
    ASSERT_TRUE(bus_page);
    bus_page->load_from_settings(0);
    auto* lines = dynamic_cast<multiline_bus_selection_panel*>(bus_page->get_or_create_panel(78).get());
    ASSERT_TRUE(lines);
    auto* commands = bus_page->get_or_create_panel(194)->widget();
    settle([] { return false; });
    ASSERT_TRUE(bus_page->line_mask());
    EXPECT_EQ(*bus_page->line_mask(), 0) << "reported when loaded";
    EXPECT_FALSE(commands->isEnabled());
    auto* generic = dynamic_cast<generic_dali_commands_panel*>(bus_page->get_or_create_panel(194).get());
    ASSERT_TRUE(generic);
    EXPECT_TRUE(generic->send_frame.target<no_destination_callback>()) << "no line: nothing is sent";
    {
        // A command without a line is only logged, under the bus page's tag.
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("bus_page_log_" + std::to_string(::getpid()) + ".txt");
        std::filesystem::remove(file);
        ASSERT_TRUE(logging::add_log_file(file, false, logging::verbosity_info));
        generic->send_frame(dali16_bit_frame(0xFF, 0x05, false));
        logging::flush();
        logging::remove_log_files();
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(file);
        EXPECT_NE(text.find("DALIDeviceProperties\\dali_bus_ui: Trying to send DALI command, but no valid "
                            "destination is set"),
                  std::string::npos)
            << text;
    }

    lines->line_box(2)->setChecked(true);
    lines->box_clicked(3, false);
    EXPECT_TRUE(settle([&] { return bus_page->line_mask() == uint8_t(0x04); }));
    EXPECT_TRUE(commands->isEnabled());
    const auto* to_lines = generic->send_frame.target<line_mask_callback>();
    ASSERT_TRUE(to_lines);
    EXPECT_EQ(to_lines->mask, 0x04);
    EXPECT_EQ(to_lines->page, bus_page);
    // Ctrl+click on a ticked box ticks all eight.
    lines->line_box(0)->setChecked(true);
    lines->box_clicked(1, true);
    EXPECT_TRUE(settle([&] { return bus_page->line_mask() == uint8_t(0xFF); }));
    // Ctrl+click that unticks a box unticks all eight: no line, no command.
    lines->line_box(0)->setChecked(false);
    lines->box_clicked(1, true);
    EXPECT_TRUE(settle([&] { return bus_page->line_mask() == uint8_t(0x00); }));
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(lines->line_box(k)->isChecked()) << k;
    EXPECT_FALSE(commands->isEnabled());
    // A click on a box with the left Ctrl key held ticks all eight; with
    // the right one only that box (the keys as X11 and Windows report
    // them: key symbols, scan codes with the extended bit).
    for (const native_control_key& key : native_control_keys) {
        SCOPED_TRACE(key.name);
        const uint8_t mask = key.left ? 0xFF : 0x08;
        for (int k = 0; k < 8; ++k) lines->line_box(k)->setChecked(false);
        send_control_key(*lines->line_box(3), key, true);
        lines->line_box(3)->click();
        send_control_key(*lines->line_box(3), key, false);
        EXPECT_TRUE(settle([&] { return bus_page->line_mask() == mask; }));
    }

    auto* links = dynamic_cast<display_links_panel*>(bus_page->get_or_create_panel(146).get());
    ASSERT_TRUE(links);
    EXPECT_EQ(links->link_of(5001), "http://192.168.1.20:1880");
    EXPECT_EQ(links->link_of(5002), "http://192.168.1.20:1880/ui/");
    EXPECT_FALSE(links->link_button(5001)->isVisibleTo(links)) << "no Node-RED edition";
    gateway->url = "x;rm -rf /";
    EXPECT_EQ(links->link_of(5000), "") << "no link from a host that is none";
}

// The line selection of a gateway of 3 and of 6 lines: the text 5 dialog
// units in and 8 down in the group box (which fills the panel less 4 dialog
// units a side), the rows of boxes 4 dialog units below it, 5 dialog units
// before the first box and after the fourth, 4 between; the panel ends 8
// dialog units below its last row in use, "DALI Bus 3" and up hidden for 3
// lines, "DALI Bus 6" and "DALI Bus 7" for 6.
TEST_F(BusPageOnInterface, TheLineBoxesStandInRowsBelowTheirText)
{
    MultiDeviceMainPage page;
    const auto gateway = show_gateway(page, true);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
    ASSERT_TRUE(bus_page);
    auto* panel = dynamic_cast<multiline_bus_selection_panel*>(bus_page->get_or_create_panel(78).get());
    ASSERT_TRUE(panel);
    const auto du_x = [&](int u) { return dialog_units_to_pixels_x(panel, u); };
    const auto du_y = [&](int u) { return dialog_units_to_pixels_y(panel, u); };
    for (const size_t lines : {size_t(3), size_t(6)}) {
        SCOPED_TRACE(lines);
        gateway->get_lines().clear();
        for (size_t i = 0; i < lines; ++i) gateway->get_lines().push_back(std::make_shared<CDALINetwork>());
        panel->load_from_settings(0);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        auto* box = qobject_cast<QGroupBox*>(panel->text()->parentWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->geometry(), panel->rect().adjusted(du_x(4), du_y(4), -du_x(4), -du_y(4)));
        const QRect content = box->contentsRect(), text = panel->text()->geometry();
        EXPECT_EQ(text.left() - content.left(), du_x(5));
        EXPECT_EQ(text.top() - content.top(), du_y(8));
        EXPECT_EQ(panel->text()->property("dlg_item_id").toInt(), 3367);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            const QRect r = panel->line_box(k)->geometry();
            EXPECT_EQ(panel->line_box(k)->property("dlg_item_id").toInt(), 2052 + k);
            EXPECT_EQ(panel->line_box(k)->text(), QStringLiteral("DALI Bus %1").arg(k));
            EXPECT_EQ(panel->line_box(k)->isVisibleTo(panel), size_t(k) < lines);
            if (size_t(k) >= lines) continue;
            EXPECT_EQ(r.height(), text.height()) << "as high as the text";
            EXPECT_EQ(r.top(), text.bottom() + 1 + du_y(4) + (k / 4) * text.height());
            if (k % 4 == 0) EXPECT_EQ(r.left() - content.left(), du_x(5));
            else EXPECT_EQ(r.left() - panel->line_box(k - 1)->geometry().right() - 1, du_x(4));
            if (k % 4 == 3) EXPECT_EQ(content.right() - r.right(), du_x(5));
        }
        const int last_row = lines < 5 ? 0 : 1;
        const int row_bottom = box->mapTo(panel, QPoint(0, text.bottom() + 1 + du_y(4) + (last_row + 1) * text.height())).y();
        EXPECT_EQ(panel->height(), row_bottom + du_y(8));
    }
}

// The link panel: its group box fills it less 4 dialog units a side; the
// three buttons, 14 dialog units high, share one row of the box with 5
// dialog units before each and after the last, and a hidden one keeps its
// place.
TEST_F(BusPageOnInterface, TheLinkButtonsShareOneRowOfTheirBox)
{
    MultiDeviceMainPage page;
    show_gateway(page, true);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
    ASSERT_TRUE(bus_page);
    auto* links = dynamic_cast<display_links_panel*>(bus_page->get_or_create_panel(146).get());
    ASSERT_TRUE(links);
    links->load_from_settings(0);
    QCoreApplication::processEvents();
    auto* box = qobject_cast<QGroupBox*>(links->link_button(5000)->parentWidget());
    ASSERT_TRUE(box);
    const int dx = dialog_units_to_pixels_x(links, 4), dy = dialog_units_to_pixels_y(links, 4);
    EXPECT_EQ(box->geometry(), links->rect().adjusted(dx, dy, -dx, -dy));
    const int gap = dialog_units_to_pixels_x(links, 5);
    const QRect content = box->contentsRect();
    QRect previous;
    for (int id = 5000; id <= 5002; ++id) {
        SCOPED_TRACE(id);
        const QRect r = links->link_button(id)->geometry();
        EXPECT_EQ(links->link_button(id)->property("dlg_item_id").toInt(), id);
        EXPECT_EQ(r.height(), dialog_units_to_pixels_y(links, 14));
        EXPECT_EQ(r.left() - (id == 5000 ? content.left() : previous.right() + 1), gap);
        if (id > 5000) EXPECT_LE(std::abs(r.width() - previous.width()), 1);
        previous = r;
    }
    EXPECT_EQ(content.right() - previous.right(), gap);
    EXPECT_FALSE(links->link_button(5001)->isVisibleTo(links)) << "no Node-RED edition";
}

// The link panel by the gateway's edition, once the build names the
// editions' articles: the Node-RED edition (its article text "-NR") shows
// the Node-RED editor and dashboard even when the gateway never said it
// carries Node-RED; the port-8080 edition's web interface is reached on port
// 8080; any other gateway shows Node-RED only when it said so (cell 1 of the
// page's copy of its bus settings, whatever the stored ones hold).
TEST_F(BusPageOnInterface, TheGatewaysEditionDecidesItsLinks)
{
    // Articles a build could name for the two editions.
    constexpr int32_t node_red_edition = 90001, port_8080_edition = 90002;
    gateway_link_articles& articles = gateway_link_settings();
    const gateway_link_articles kept = articles;
    articles.node_red_gateway_article = node_red_edition;
    articles.web_port_8080_gateway_article = port_8080_edition;
    struct restore {
        gateway_link_articles& a;
        gateway_link_articles v;
        ~restore() { a = v; }
    } restore_articles{articles, kept};
    MultiDeviceMainPage page;
    const auto gateway = show_gateway(page, false);
    ASSERT_TRUE(page.select_tab_by_id(1056));
    auto* bus_page = dynamic_cast<dali_bus_page*>(page.get_panel(61));
    ASSERT_TRUE(bus_page);
    auto* links = dynamic_cast<display_links_panel*>(bus_page->get_or_create_panel(146).get());
    ASSERT_TRUE(links);
    const struct {
        const char* edition;
        int32_t article;
        const char* suffix;
        std::optional<uint8_t> node_red_cell;
        bool node_red;
        const char* web_link;
    } cases[] = {
        {"Node-RED edition", node_red_edition, "-NR", std::nullopt, true, "http://192.168.1.20"},
        {"Node-RED article, other text", node_red_edition, "", std::nullopt, false,
         "http://192.168.1.20"},
        {"port-8080 edition", port_8080_edition, "", std::nullopt, false,
         "http://192.168.1.20:8080"},
        {"other gateway that carries Node-RED", catalogue_article::display_gateway_1, "", uint8_t(1), true,
         "http://192.168.1.20"},
        {"other gateway without", catalogue_article::display_gateway_1, "", uint8_t(0), false, "http://192.168.1.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        gateway->article_number = c.article;
        gateway->set_valid(device_valid::article_number);
        gateway->article_suffix = c.suffix;
        gateway->set_valid(device_valid::article_suffix);
        auto copy = std::make_shared<DALIBusSettings>();
        if (c.node_red_cell) copy->parameters[1] = optional_byte(*c.node_red_cell);
        gateway->settings = std::make_shared<DALIBusSettings>();
        gateway->settings_backup = copy;
        links->load_from_settings(0);
        EXPECT_EQ(links->link_button(5001)->isVisibleTo(links), c.node_red);
        EXPECT_EQ(links->link_button(5002)->isVisibleTo(links), c.node_red);
        EXPECT_TRUE(links->link_button(5000)->isVisibleTo(links));
        EXPECT_EQ(links->link_of(5000), c.web_link);
    }
}

}  // namespace

// The main page's disabling (before every read, and after a failed one)
// leaves the bus panels usable: they are the tools for a bus that does not
// answer.
TEST_F(BusPageOnInterface, TheBusPanelsStayUsableWhenTheMainPageDisablesItsTabs)
{
    page_bench b(false);
    MultiDeviceMainPage page;
    dali_bus_page* bus_page = open_bus_tab(page, b.network);
    ASSERT_TRUE(bus_page);
    bus_page->set_active(true);
    settle([] { return false; });
    QWidget* commands = bus_page->get_or_create_panel(75)->widget();
    QWidget* generic = bus_page->get_or_create_panel(194)->widget();
    page.disable_controls();
    EXPECT_TRUE(commands->isEnabled());
    EXPECT_TRUE(generic->isEnabled());
    page.enable_controls();
    EXPECT_TRUE(commands->isEnabled());
    EXPECT_TRUE(generic->isEnabled());
}
