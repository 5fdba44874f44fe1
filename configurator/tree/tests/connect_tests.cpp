// "Connect to" of the tree's gateway networks through the real access
// library and bus server, to display gateways played by the websocket
// gateway script of the server's transport tests (Debian's python3 with
// python3-websockets) and the multi-line gateway played by the Modbus peer
// of the gateway tests, all on 127.0.0.1. Only the library's selection
// dialog is replaced: the test opens the gateway the user would pick.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "access_library/cloud/tests/cloud_test_support.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/tests/display_gateway_test.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/tree/tree_connect.h"
#include "configurator/tree/tree_texts.h"
#include "platform/messages/window_messages.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/transports/websocket/tests/ws_test_peer.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr uint64_t gateway_gtin = 4000000000001;

// What a display gateway tells about itself: its serial number and lines.
std::string display_info(uint64_t serial, int lines, uint64_t gtin = gateway_gtin)
{
    return display_gateway_test::info_message(serial, lines, gtin);
}

// A display gateway on 127.0.0.1; a peer that does not start fails the test.
class display_peer : public ws_test::peer {
public:
    display_peer(uint64_t serial, int lines) : ws_test::peer({"--info", display_info(serial, lines)}) {}
    std::string url() const { return "127.0.0.1:" + std::to_string(port()) + "/"; }
};

using display_gateway_test::set_build_value;

class ConnectTo : public session_test {
protected:
    ConnectTo() : session_test("tree_connect") {}
    void SetUp() override
    {
        session_test::SetUp();
        set_library_folder(bin_folder.string());
        platform::MSG msg;
        platform::PeekMessage(&msg);
        set_application_thread_id(platform::GetCurrentThreadId());
        // Firmware before the authenticating releases: the identity is
        // complete without a challenge.
        set_build_value(L"GatewayAcceptedGtins", std::to_wstring(gateway_gtin) + L":0x010E00");
        env.tell = [this](const std::wstring& text) { told.push_back(text); };
        env.choose_interface = [this] { return chosen; };
    }
    void TearDown() override
    {
        for (const auto& bus : opened) {
            int32_t idle_ms = 1100;
            bus->set_server_property(1, &idle_ms);
            bus->close_port();
        }
        opened.clear();
        chosen.reset();
        set_application_thread_id(0);
        session_test::TearDown();
    }
    // What the library's selection leaves: a binding on the gateway's port
    // with its address.
    std::shared_ptr<Braxmoor> pick(const display_peer& peer)
    {
        auto bus = std::make_shared<Braxmoor>();
        EXPECT_GT(bus->open_url(peer.url(), true), 0) << peer.url();
        opened.push_back(bus);
        return bus;
    }
    std::shared_ptr<KIRT_Websocket_DALI_Network> read_display(const display_peer& peer)
    {
        auto network = std::make_shared<KIRT_Websocket_DALI_Network>(pick(peer));
        EXPECT_TRUE(network->refresh_from_interface());
        return network;
    }

    connect_environment env;
    std::shared_ptr<Braxmoor> chosen;
    std::vector<std::wstring> told;
    std::vector<std::shared_ptr<Braxmoor>> opened;
};

}  // namespace

TEST_F(ConnectTo, TheSameDisplayAtAnotherAddressTakesOverAndAnotherUnitIsRefused)
{
    display_peer first(72623859790382856ull, 2);
    display_peer moved(72623859790382856ull, 2);
    display_peer other(5555ull, 2);
    ASSERT_GT(first.port(), 0) << "the websocket peer did not start (python3-websockets installed?)";
    ASSERT_GT(moved.port(), 0);
    ASSERT_GT(other.port(), 0);

    auto network = read_display(first);
    ASSERT_TRUE(network->is_valid(device_valid::ident)) << "the gateway's identification was read";
    ASSERT_EQ(network->get_lines().size(), 2u);
    const std::shared_ptr<BaseDALIBusInterface> old_bus = network->bus_interface;
    DALIInterfacesRepository::instance().register_interface(old_bus);
    auto lamp = network->get_lines()[1]->get_or_add_sub_device(0, 5, 0);
    const auto lines_before = network->get_lines();

    // Another gateway: refused with the text, the network stays on its bus.
    chosen = pick(other);
    EXPECT_FALSE(connect_network_to(network, env));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], tree_builtin_text(127));
    EXPECT_EQ(network->bus_interface, old_bus);
    EXPECT_EQ(chosen->port_handle(), 0) << "the port of the refused choice is given back";

    // The same unit at a new address: its interface takes over, the lines
    // and their devices stay.
    told.clear();
    chosen = pick(moved);
    const int new_port = chosen->port_id();
    ASSERT_TRUE(port_block::display_gateway(new_port));
    network->set_offline(true);
    EXPECT_TRUE(connect_network_to(network, env));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(network->bus_interface, chosen);
    EXPECT_EQ(network->url, moved.url());
    EXPECT_EQ(network->get_lines(), lines_before);
    for (const auto& line : network->get_lines()) EXPECT_EQ(line->bus_interface, chosen);
    EXPECT_EQ(network->get_lines()[1]->find_child_by_gear_address(5), lamp);
    EXPECT_FALSE(network->is_offline());
    EXPECT_EQ(DALIInterfacesRepository::instance().getInterface(new_port), chosen);
    std::vector<std::shared_ptr<BaseDALIBusInterface>> registered;
    DALIInterfacesRepository::instance().get_all_interfaces(registered);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), old_bus), 0) << "the old interface left the repository";

    // The address it has: its own interface opens it again, nothing changes.
    chosen = pick(moved);
    const std::shared_ptr<BaseDALIBusInterface> own = network->bus_interface;
    EXPECT_FALSE(connect_network_to(network, env));
    EXPECT_EQ(network->bus_interface, own);
    EXPECT_TRUE(told.empty());
    EXPECT_GT(std::dynamic_pointer_cast<Braxmoor>(own)->port_handle(), 0);

    // A cancelled selection: nothing.
    chosen = nullptr;
    EXPECT_FALSE(connect_network_to(network, env));
    EXPECT_TRUE(told.empty());
    DALIInterfacesRepository::instance().remove_interface(own);
}

// What the bus-open command does with a display gateway the user picked: the
// network made for its kind reads its lines from the open interface; a
// plain bus network is no gateway and is left alone.
TEST_F(ConnectTo, ADisplayNetworkMadeOnItsOpenInterfaceReadsItsLines)
{
    display_peer peer(72623859790382856ull, 3);
    ASSERT_GT(peer.port(), 0) << "the websocket peer did not start (python3-websockets installed?)";
    install_gateway_networks();
    const gateway_file_services& file = gateway_file_hooks();
    ASSERT_TRUE(file.make_network && file.set_up_from_interface);
    auto network = file.make_network(node_kind::kirt_websocket_network);
    ASSERT_TRUE(network);
    network->set_bus_interface(pick(peer));
    EXPECT_TRUE(file.set_up_from_interface(*network));
    auto* display = dynamic_cast<KIRT_Websocket_DALI_Network*>(network.get());
    ASSERT_TRUE(display);
    EXPECT_EQ(display->get_lines().size(), 3u);
    EXPECT_TRUE(display->is_valid(device_valid::ident));

    CDALINetwork plain;
    EXPECT_FALSE(file.set_up_from_interface(plain));
}

TEST_F(ConnectTo, ACloudNetworkBecomesTheDisplayItReachesKeepingItsLines)
{
    display_peer display(72623859790382856ull, 2);
    ASSERT_GT(display.port(), 0) << "the websocket peer did not start (python3-websockets installed?)";
    const auto probe = read_display(display);
    ASSERT_TRUE(probe->is_valid(device_valid::ident));

    // The cloud network as a file brings it: its lines with a device, the
    // identification of the same gateway, an interface with no port.
    auto cloud = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>(std::make_shared<Braxmoor>());
    cloud->ident_low = probe->ident_low;
    cloud->ident_high = probe->ident_high;
    cloud->gtin = probe->gtin;
    cloud->set_valid(device_valid::ident);
    for (int i = 0; i < 2; ++i) {
        auto line = std::make_shared<KIRT_Websocket_Line>(i);
        line->name = L"Linie " + std::to_wstring(i);
        line->set_parent(cloud);
        line->set_bus_interface(cloud->bus_interface);
        cloud->get_lines().push_back(line);
    }
    auto lamp = cloud->get_lines()[0]->get_or_add_sub_device(0, 3, 0);
    const auto old_lines = cloud->get_lines();
    std::vector<std::shared_ptr<CDALINetwork>> list = {std::make_shared<CDALINetwork>(), cloud};
    env.replace_network = [&](const std::shared_ptr<CDALINetwork>& old_network, const std::shared_ptr<CDALINetwork>& by) {
        for (auto& n : list)
            if (n == old_network) n = by;
    };

    chosen = pick(display);
    EXPECT_TRUE(connect_network_to(cloud, env));
    EXPECT_TRUE(told.empty());
    auto replaced = std::dynamic_pointer_cast<KIRT_Websocket_DALI_Network>(list[1]);
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(std::dynamic_pointer_cast<KIRT_Tavrish_Cloud_DALI_Network>(replaced)) << "a display network now";
    EXPECT_EQ(replaced->bus_interface, chosen);
    ASSERT_EQ(replaced->get_lines(), old_lines) << "the configured lines moved over";
    for (const auto& line : replaced->get_lines()) {
        EXPECT_EQ(line->get_parent(), replaced);
        EXPECT_EQ(line->bus_interface, chosen);
    }
    EXPECT_EQ(replaced->get_lines()[0]->name, L"Linie 0");
    EXPECT_EQ(replaced->get_lines()[0]->find_child_by_gear_address(3), lamp);
    DALIInterfacesRepository::instance().remove_interface(chosen);

    // A display network is no bus for a multi-line gateway: nothing is
    // changed and nothing is said, the chosen port is closed again.
    auto gateway = std::make_shared<DALIHollin>();
    gateway->set_ip_address(L"192.0.2.7");
    chosen = pick(display);
    EXPECT_FALSE(connect_network_to(gateway, env));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(gateway->get_ip_address(), L"192.0.2.7");
    EXPECT_EQ(chosen->port_handle(), 0);
}

// The maker's cloud device: the cloud's HTTPS login stand-in and the
// gateway behind it (the websocket script over TLS), with certificates the
// test makes; the library asks for the login in its own window, which the
// test fills in as a user would.
class CloudConnectTo : public ConnectTo {
protected:
    void SetUp() override
    {
        ConnectTo::SetUp();
        if (!qApp) {
            static int argc = 1;
            static char name[] = "tree_connect_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        QObject::connect(&typist_, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                auto* user = w->findChild<QLineEdit*>("cloud_user_name");
                auto* password = w->findChild<QLineEdit*>("cloud_password");
                if (!dialog || !dialog->isVisible() || !user || !password) continue;
                user->setText("anna");
                password->setText("s3cret pass");
                dialog->accept();
            }
        });
        typist_.start(20);
    }
    void TearDown() override
    {
        typist_.stop();
        unsetenv("OSTREVAN_CLOUD_CA_FILE");
        ConnectTo::TearDown();
    }
    QTimer typist_;
};

TEST_F(CloudConnectTo, ADisplayNetworkBecomesTheCloudDeviceOfTheSameGatewayKeepingItsLines)
{
    constexpr uint64_t serial = 72623859790382856ull;
    const fs::path folder = home_ / "certs";
    fs::create_directories(folder);
    const cloud_test::test_certificates certificates = cloud_test::make_certificates(folder.string());
    setenv("OSTREVAN_CLOUD_CA_FILE", certificates.ca.c_str(), 1);
    cloud_test::https_server cloud(folder.string(), certificates.server_certificate, certificates.server_key,
                                   R"({"users":{"anna":"s3cret pass"},"links":[{"deviceId":"dev-hall 1","deviceName":"Hall","online":true}]})");
    ws_test::peer behind_cloud({"--cert", certificates.server_certificate, "--key", certificates.server_key, "--info",
                                display_info(serial, 2)});
    display_peer display(serial, 2);
    const wchar_t* cloud_key = L"Software\\Tavrish\\Braxmoor\\TavrishCloudIOT";
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, cloud_key, 0, nullptr, 0, platform::KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    platform::reg_set_string(key, L"Host", L"127.0.0.1");
    platform::reg_set_dword(key, L"Port", uint32_t(cloud.port()));
    platform::reg_set_dword(key, L"DevicePort", uint32_t(behind_cloud.port()));
    platform::reg_set_string(key, L"CAFile", utf8_to_wstring(certificates.ca));
    platform::RegCloseKey(key);

    // The display network as the user had it, with a lamp on its second line.
    auto network = read_display(display);
    ASSERT_TRUE(network->is_valid(device_valid::ident));
    auto lamp = network->get_lines()[1]->get_or_add_sub_device(0, 7, 0);
    const auto old_lines = network->get_lines();
    std::vector<std::shared_ptr<CDALINetwork>> list = {network};
    env.replace_network = [&](const std::shared_ptr<CDALINetwork>& old_network, const std::shared_ptr<CDALINetwork>& by) {
        for (auto& n : list)
            if (n == old_network) n = by;
    };

    chosen = std::make_shared<Braxmoor>();
    opened.push_back(chosen);
    ASSERT_GT(chosen->open_with_cloud_token("dev-hall 1", true), 0);
    ASSERT_TRUE(port_block::cloud_device(chosen->port_id())) << chosen->port_id();
    EXPECT_TRUE(connect_network_to(network, env));
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : std::string(told[0].begin(), told[0].end()));
    auto replaced = std::dynamic_pointer_cast<KIRT_Tavrish_Cloud_DALI_Network>(list[0]);
    ASSERT_TRUE(replaced) << "a cloud network now";
    EXPECT_EQ(replaced->bus_interface, chosen);
    EXPECT_EQ(replaced->cloud_name, "dev-hall 1");
    ASSERT_EQ(replaced->get_lines(), old_lines);
    for (const auto& line : replaced->get_lines()) {
        EXPECT_EQ(line->get_parent(), replaced);
        EXPECT_EQ(line->bus_interface, chosen);
    }
    EXPECT_EQ(replaced->get_lines()[1]->find_child_by_gear_address(7), lamp);

    // The cloud device it is on now: its own interface connects again and
    // the network stays as it is.
    chosen = std::make_shared<Braxmoor>();
    opened.push_back(chosen);
    ASSERT_GT(chosen->open_with_cloud_token("dev-hall 1", true), 0);
    EXPECT_FALSE(connect_network_to(replaced, env));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(replaced->bus_interface, opened[opened.size() - 2]);
    // A display chosen for a cloud network of another gateway: refused.
    display_peer stranger(5555ull, 2);
    chosen = pick(stranger);
    EXPECT_FALSE(connect_network_to(replaced, env));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], tree_builtin_text(127));
    EXPECT_EQ(list[0], replaced);
    DALIInterfacesRepository::instance().remove_interface(replaced->bus_interface);
}

// The multi-line gateway on the Modbus peer of the gateway tests
// (127.0.0.1:502, Debian's python3-pymodbus).
class GatewayConnectTo : public ConnectTo {
protected:
    void SetUp() override
    {
        ConnectTo::SetUp();
        const fs::path map = home_ / "map.json";
        std::ofstream(map) << R"({"blocks":{},"tables":{}})";
        const fs::path ready = home_ / "ready";
        auto pid = platform::spawn_process("/usr/bin/python3", {GATEWAY_PEER_SCRIPT, map.string(), ready.string()});
        ASSERT_TRUE(pid) << "python3 cannot be started";
        peer_ = *pid;
        const auto until = steady_clock::now() + seconds(25);
        while (!fs::exists(ready)) {
            if (const auto status = platform::wait_process(peer_, 0)) {
                peer_ = 0;
                FAIL() << "the Modbus peer ended with status " << *status
                       << " (2: python3-pymodbus is not installed; 3: port 502 is taken)";
            }
            ASSERT_LT(steady_clock::now(), until) << "the Modbus peer did not start";
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    void TearDown() override
    {
        ConnectTo::TearDown();
        if (peer_ > 0) {
            ::kill(peer_, SIGTERM);
            platform::wait_process(peer_, 5000);
        }
    }
    std::shared_ptr<Braxmoor> pick_gateway()
    {
        auto bus = std::make_shared<Braxmoor>();
        EXPECT_GE(bus->open_named(L"127.0.0.1", true), 0);
        opened.push_back(bus);
        return bus;
    }
    pid_t peer_ = 0;
};

TEST_F(GatewayConnectTo, AGatewayAtAnotherAddressBecomesTheNetworksInterfaceAndItsOwnAddressReopens)
{
    auto gateway = std::make_shared<DALIHollin>();
    const auto old_bus = std::make_shared<Braxmoor>();
    gateway->set_bus_interface(old_bus);
    gateway->set_ip_address(L"192.0.2.9");

    chosen = pick_gateway();
    ASSERT_TRUE(port_block::tcp_gateway(chosen->port_id())) << chosen->port_id();
    EXPECT_TRUE(connect_network_to(gateway, env));
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : std::string(told[0].begin(), told[0].end()));
    EXPECT_EQ(gateway->get_ip_address(), L"127.0.0.1");
    EXPECT_EQ(gateway->bus_interface, chosen);
    for (const auto& line : gateway->get_lines()) EXPECT_EQ(line->bus_interface, chosen);
    EXPECT_EQ(DALIInterfacesRepository::instance().getInterface(chosen->port_id()), chosen);

    // The address it has: its own interface opens it again and stays.
    const auto own = chosen;
    chosen = pick_gateway();
    EXPECT_FALSE(connect_network_to(gateway, env));
    EXPECT_EQ(gateway->bus_interface, own);
    EXPECT_GT(own->port_handle(), 0);
    EXPECT_TRUE(told.empty());

    // A gateway that does not answer at the chosen address: told with the
    // address.
    chosen = pick_gateway();
    chosen->set_gateway_address(0x0200007F);
    connect_network_to(gateway, env);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"127.0.0.2"), std::wstring::npos) << std::string(told[0].begin(), told[0].end());
    DALIInterfacesRepository::instance().remove_interface(gateway->bus_interface);
}

TEST(ConnectToRules, AddressTextAndUnitMatch)
{
    EXPECT_EQ(gateway_address_text(0x0701A8C0), L"192.168.1.7") << "lowest byte first";
    EXPECT_TRUE(port_block::tcp_gateway(0x2000000));
    EXPECT_FALSE(port_block::tcp_gateway(0x3000000));
    EXPECT_TRUE(port_block::display_gateway(0x3000FFF));
    EXPECT_TRUE(port_block::cloud_device(0x4000001));
    EXPECT_FALSE(port_block::cloud_device(1290));

    auto a = std::make_shared<KIRT_Websocket_DALI_Network>();
    auto b = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>();
    for (auto* n : {static_cast<KIRT_Websocket_DALI_Network*>(a.get()), static_cast<KIRT_Websocket_DALI_Network*>(b.get())}) {
        n->ident_low = 11;
        n->ident_high = 22;
        n->gtin = 33;
        n->get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(0));
    }
    EXPECT_FALSE(same_gateway_unit(*a, *b)) << "identifications never read prove nothing";
    a->set_valid(device_valid::ident);
    b->set_valid(device_valid::ident);
    EXPECT_TRUE(same_gateway_unit(*a, *b));
    b->get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(1));
    EXPECT_FALSE(same_gateway_unit(*a, *b)) << "another number of lines";
    b->get_lines().pop_back();
    b->ident_high = 23;
    EXPECT_FALSE(same_gateway_unit(*a, *b));
    CDALINetwork plain;
    EXPECT_FALSE(same_gateway_unit(plain, *a));
}
