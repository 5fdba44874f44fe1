// The PLCnext controller and the cloud device through the whole road: the
// network node, the bus-server interface, the real access library and bus
// server (started from a folder of the test's own, whose pki folder trusts
// the PLC), and the peers of the server's and library's own tests: the
// node-opcua PLC, the cloud's HTTPS login stand-in and the websocket gateway
// script over TLS, all on 127.0.0.1 with certificates the test makes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/protocol/frames.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/gateways/tests/gateway_file_test.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"
#include "platform/system/folders.h"
#include "server/transports/opcua/opc_ua_client.h"
#include "server/transports/opcua/tests/opcua_peer.h"
#include "server/transports/opcua/ua_crypto.h"
#include "server/transports/websocket/tests/ws_test_peer.h"
#include "access_library/cloud/tests/cloud_test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
const std::vector<std::string> plc_nodes = {"Arp.Plc.Eclr/Dali1.DaliSvr1", "Arp.Plc.Eclr/Dali2.DaliSvr1",
                                            "Arp.Plc.Eclr/AXLF_Dali21.DaliSvr1"};
// QUERY ACTUAL LEVEL to broadcast as a plain 16-bit frame: the PLC program
// answers it with 0x55.
constexpr uint16_t frame16 = protocol::bus_message::ready_16;
constexpr uint32_t query_actual_level = 0xFFA0;

class PlcNextLink : public session_test {
protected:
    explicit PlcNextLink(std::string prefix = "plc_next_link") : session_test(std::move(prefix)) {}
    void SetUp() override
    {
        session_test::SetUp();
        install_bus_services();
        install_bus_settings_factory();
        install_gateway_networks();
        // The server keeps its pki folder beside its program: a copy of the
        // server and the library in the test's folder keeps the trust the
        // test sets up out of the build tree.
        server_folder_ = home_ / "exe";
        fs::create_directories(server_folder_);
        for (const char* file : {"Braxmoor", "libOstrevan.so"})
            fs::copy_file(bin_folder / file, server_folder_ / file, fs::copy_options::overwrite_existing);
        set_library_folder(server_folder_.string());
        platform::MSG msg;
        platform::PeekMessage(&msg);
        set_application_thread_id(platform::GetCurrentThreadId());
    }
    void TearDown() override
    {
        for (auto& bus : buses_) {
            int32_t idle_ms = 1100;
            bus->set_server_property(1, &idle_ms);
            bus->close_port();
        }
        buses_.clear();
        set_application_thread_id(0);
        session_test::TearDown();
    }

    // The PLC with its DALI server instances; the bus server gets a client
    // identity of its own and trusts the certificate the PLC presents.
    void start_plc()
    {
        const std::string problem = opcua_test::peer_problem();
        ASSERT_TRUE(problem.empty()) << problem;
        std::string nodes;
        for (const auto& n : plc_nodes) nodes += (nodes.empty() ? "\"" : ",\"") + n + "\"";
        fs::create_directories(home_ / "plc");
        plc_ = std::make_unique<opcua_test::node_opcua_server>(R"({"policies":"both","nodes":[)" + nodes + "]}",
                                                               home_ / "plc");
        ASSERT_TRUE(plc_->start()) << "the node-opcua PLC did not start";
        const opcua::pki_paths pki = opcua::pki_paths::under(server_folder_);
        opcua::certificate_store store(pki);
        std::string error;
        ASSERT_TRUE(store.create_client_identity(opcua::client_application_uri, opcua::client_application_name, error))
            << error;
        opcua::opc_ua_client probe(pki);
        std::vector<opcua::endpoint_description> endpoints;
        ASSERT_EQ(probe.get_endpoints(plc_->url(), endpoints), 0u);
        bool trusted = false;
        for (const auto& e : endpoints)
            if (!e.server_certificate.empty()) {
                std::ofstream out(pki.trusted / "plc.der", std::ios::binary);
                out.write(reinterpret_cast<const char*>(e.server_certificate.data()),
                          std::streamsize(e.server_certificate.size()));
                trusted = true;
            }
        ASSERT_TRUE(trusted) << "the PLC presented no certificate";
    }

    // The out value the PLC program last received on one DALI server
    // instance (`ns` the namespace its bus number names), read with a
    // client of the test's own.
    uint64_t plc_out_value(const std::string& node, uint16_t ns)
    {
        opcua::opc_ua_client reader(opcua::pki_paths::under(server_folder_));
        if (reader.connect(plc_->url()) != 0) return ~0ull;
        opcua::data_value v;
        uint64_t n = ~0ull;
        if (reader.read_value(opcua::node_id::str(ns, node + ".ConfigurationOutData"), v) == 0) v.value.get_uint(n);
        reader.close_session();
        return n;
    }

    std::shared_ptr<Braxmoor> open_plc()
    {
        auto bus = std::make_shared<Braxmoor>();
        buses_.push_back(bus);
        if (bus->open_host("127.0.0.1", uint16_t(plc_->port()), true) <= 0) return nullptr;
        return bus;
    }

    fs::path server_folder_;
    std::unique_ptr<opcua_test::node_opcua_server> plc_;
    std::vector<std::shared_ptr<Braxmoor>> buses_;
};

}  // namespace

TEST_F(PlcNextLink, TheControllerReadsItsNameAndBusesAndEachBusReachesItsServerInstance)
{
    start_plc();
    if (HasFatalFailure()) return;
    auto bus = open_plc();
    ASSERT_TRUE(bus) << "the bus server did not open the PLC";
    EXPECT_EQ(bus->interface_type(), 17);

    auto controller = std::make_shared<PhoenixContactPLCNext>(bus);
    controller->refresh_from_interface();
    EXPECT_EQ(controller->interface_type, 17);
    EXPECT_EQ(controller->port_id, bus->port_id());
    EXPECT_EQ(controller->get_address_text(), "127.0.0.1:" + std::to_string(plc_->port()));
    // Feature 2: the product name the PLC reports.
    EXPECT_EQ(controller->name, L"AXC F 2152");
    // Features 6 and 7: one bus per DALI server instance, in the PLC's order.
    ASSERT_EQ(controller->buses.size(), plc_nodes.size());
    for (size_t k = 0; k < plc_nodes.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& b = controller->buses[k];
        EXPECT_EQ(b->node_id, plc_nodes[k]);
        EXPECT_EQ(b->name, L"DALI-Bus " + std::to_wstring(k));
        EXPECT_EQ(b->line, k);
        EXPECT_EQ(b->firmware, 3);  // the instance's server version
        EXPECT_GT(b->bus_number, 0);
        EXPECT_EQ(b->get_controller(), controller.get());
        const auto* settings = dynamic_cast<const DALIBusSettings*>(b->settings.get());
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->vendor_name, L"Phoenix Contact");
    }

    // A query on bus 1 goes to that bus's server instance alone and comes
    // back with the PLC program's answer.
    const uint16_t ns = controller->buses[0]->bus_number;
    const uint64_t untouched = plc_out_value(plc_nodes[0], ns);
    EXPECT_EQ(controller->buses[1]->send_bus_data(frame16, query_actual_level, 0, 0, controller->buses[1]->line), 0x55);
    EXPECT_EQ(plc_out_value(plc_nodes[1], ns) & 0xFFFF, 0xFFA0u);
    EXPECT_EQ(plc_out_value(plc_nodes[0], ns), untouched);
}

TEST_F(PlcNextLink, ASavedControllerOpensItsPlcOnFirstUseAfterLoading)
{
    start_plc();
    if (HasFatalFailure()) return;
    auto bus = open_plc();
    ASSERT_TRUE(bus) << "the bus server did not open the PLC";
    auto controller = std::make_shared<PhoenixContactPLCNext>(bus);
    controller->refresh_from_interface();
    ASSERT_EQ(controller->buses.size(), plc_nodes.size());
    controller->buses[2]->name = L"Halle";
    controller->buses[2]->node_flags |= node_flag::name_fixed;

    network_read_options options;
    options.classes = &gateway_archive_classes();
    const network_list loaded = read_network_file(write_network_file({controller}), {}, options);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<PhoenixContactPLCNext*>(loaded[0].get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->buses.size(), plc_nodes.size());
    EXPECT_EQ(back->buses[2]->name, L"Halle");
    EXPECT_EQ(back->buses[2]->node_id, plc_nodes[2]);
    auto server = std::dynamic_pointer_cast<Braxmoor>(back->bus_interface);
    ASSERT_TRUE(server);
    buses_.push_back(server);
    EXPECT_EQ(server->host(), "127.0.0.1");
    EXPECT_EQ(server->opc_ua_port(), plc_->port());

    // Bound while reading, not opened: the first frame opens it.
    EXPECT_EQ(back->buses[2]->send_bus_data(frame16, query_actual_level, 0, 0, back->buses[2]->line), 0x55);
    EXPECT_GT(server->port_handle(), 0);
    EXPECT_EQ(plc_out_value(plc_nodes[2], back->buses[2]->bus_number) & 0xFFFF, 0xFFA0u);
}

namespace {

constexpr uint64_t cloud_gateway_gtin = 4000000000002;
constexpr char cloud_device[] = "dev-hall 1";

void set_registry_value(const wchar_t* key_name, const wchar_t* name, const std::wstring& text)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, key_name, 0, nullptr, 0, platform::KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    platform::reg_set_string(key, name, text);
    platform::RegCloseKey(key);
}

void set_registry_number(const wchar_t* key_name, const wchar_t* name, uint32_t value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, key_name, 0, nullptr, 0, platform::KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    platform::reg_set_dword(key, name, value);
    platform::RegCloseKey(key);
}

std::string cloud_info_message()
{
    return R"({"type":"info","data":{"name":"Hall gateway","version":"1.13.0/r","tier":"pro",)"
           R"("device":{"serial":72623859790382856,"gtin":)" + std::to_string(cloud_gateway_gtin) +
           R"(,"articleNumber":1234,"articleInfo":"art","productionYear":2024,"productionWeek":7,"pcb":"12b"},)"
           R"("descriptor":{"lines":2,"bufferSize":16,"tickResolution":100}}})";
}

class CloudLink : public PlcNextLink {
protected:
    CloudLink() : PlcNextLink("cloud_link") {}
    void SetUp() override
    {
        PlcNextLink::SetUp();
        if (!qApp) {
            static int argc = 1;
            static char name[] = "plc_cloud_link_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);  // the library's login window runs on it
        }
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    }
    void TearDown() override
    {
        unsetenv("OSTREVAN_CLOUD_CA_FILE");
        PlcNextLink::TearDown();
    }
};

}  // namespace

TEST_F(CloudLink, TheCloudDeviceLogsInOpensOverTlsReadsItsIdentityAndSendsOnALine)
{
    const fs::path certificates_folder = home_ / "certs";
    fs::create_directories(certificates_folder);
    const cloud_test::test_certificates certificates = cloud_test::make_certificates(certificates_folder.string());
    // The library's login and the server's device connection both trust the test's CA alone.
    setenv("OSTREVAN_CLOUD_CA_FILE", certificates.ca.c_str(), 1);
    cloud_test::https_server cloud(certificates_folder.string(), certificates.server_certificate, certificates.server_key,
                                   std::string(R"({"users":{"anna":"s3cret pass"},"links":[{"deviceId":")") +
                                       cloud_device + R"(","deviceName":"Hall","online":true}]})");
    ws_test::peer gateway({"--cert", certificates.server_certificate, "--key", certificates.server_key, "--info",
                           cloud_info_message()});
    const wchar_t* cloud_key = L"Software\\Tavrish\\Braxmoor\\TavrishCloudIOT";
    set_registry_value(cloud_key, L"Host", L"127.0.0.1");
    set_registry_number(cloud_key, L"Port", uint32_t(cloud.port()));
    set_registry_number(cloud_key, L"DevicePort", uint32_t(gateway.port()));
    set_registry_value(cloud_key, L"CAFile", utf8_to_wstring(certificates.ca));
    set_registry_value(L"Software\\Tavrish\\Braxmoor\\Build", L"GatewayAcceptedGtins",
                       std::to_wstring(cloud_gateway_gtin) + L":0x010E00");

    // The library asks for the cloud login in its own window: the user types it.
    int prompts = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            auto* user = w->findChild<QLineEdit*>("cloud_user_name");
            auto* password = w->findChild<QLineEdit*>("cloud_password");
            if (!dialog || !dialog->isVisible() || !user || !password) continue;
            user->setText("anna");
            password->setText("s3cret pass");
            ++prompts;
            dialog->accept();
        }
    });
    typist.start(20);

    auto bus = std::make_shared<Braxmoor>();
    buses_.push_back(bus);
    ASSERT_GT(bus->open_with_cloud_token(cloud_device, true), 0);
    typist.stop();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(bus->interface_type(), 21);
    const auto connects = gateway.lines_with("CONNECT");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_NE(connects[0].find("/websockets/device/dev-hall%201 Bearer "), std::string::npos) << connects[0];

    auto network = std::make_shared<KIRT_Tavrish_Cloud_DALI_Network>(bus);
    EXPECT_EQ(network->cloud_name, cloud_device);
    ASSERT_TRUE(network->refresh_from_interface());
    EXPECT_EQ(network->interface_type, 21);
    EXPECT_EQ(network->name, L"Hall gateway");
    EXPECT_EQ(network->first_text, "1.13.0/r");
    EXPECT_EQ(network->second_text, "pro");
    EXPECT_EQ(network->version_number, 8);
    // The identification record as the bus server writes it.
    EXPECT_EQ(uint64_t(network->ident_high) << 32 | network->ident_low, 72623859790382856ull);
    EXPECT_EQ(uint64_t(network->gtin), cloud_gateway_gtin);
    EXPECT_EQ(network->article_number, 1234);
    EXPECT_EQ(network->article_suffix, "art");
    EXPECT_EQ(network->prod_year, uint8_t(2024 + 48));
    EXPECT_EQ(network->prod_week, 7);
    EXPECT_EQ(network->pcb, 12);
    EXPECT_EQ(network->assembly, 1);
    ASSERT_EQ(network->get_lines().size(), 2u);
    for (const auto& line : network->get_lines()) EXPECT_EQ(line->bus_interface, bus);

    // QUERY STATUS to broadcast on line 1: the frame goes out on that line
    // and the gateway's answer comes back.
    const auto& line = network->get_lines()[1];
    EXPECT_EQ(line->send_bus_data(frame16, 0xFF90, 0, 0, line->line), 0x90);
    const auto frames = gateway.lines_with("\"daliFrame\"");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find("\"daliData\":[255,144],\"line\":1"), std::string::npos) << frames[0];
}

TEST_F(CloudLink, TheDisplayGatewayReadsItsNameTextsAndIdentityAsTheServerWritesThem)
{
    // The same gateway answer on the local network: the display device
    // writes its identification record in the same byte order.
    set_registry_value(L"Software\\Tavrish\\Braxmoor\\Build", L"GatewayAcceptedGtins",
                       std::to_wstring(cloud_gateway_gtin) + L":0x010E00");
    ws_test::peer gateway({"--info", cloud_info_message()});
    auto bus = std::make_shared<Braxmoor>();
    buses_.push_back(bus);
    const std::string url = "127.0.0.1:" + std::to_string(gateway.port()) + "/";
    ASSERT_GT(bus->open_url(url, true), 0);

    auto network = std::make_shared<KIRT_Websocket_DALI_Network>(bus);
    ASSERT_TRUE(network->refresh_from_interface());
    EXPECT_EQ(network->name, L"Hall gateway");
    EXPECT_TRUE(network->node_flags & node_flag::name_fixed);
    EXPECT_EQ(network->first_text, "1.13.0/r");
    EXPECT_EQ(network->second_text, "pro");
    EXPECT_EQ(uint64_t(network->ident_high) << 32 | network->ident_low, 72623859790382856ull);
    EXPECT_EQ(uint64_t(network->gtin), cloud_gateway_gtin);
    EXPECT_EQ(network->article_number, 1234);
    EXPECT_EQ(network->article_suffix, "art");
    EXPECT_EQ(network->prod_year, uint8_t(2024 + 48));
    EXPECT_EQ(network->prod_week, 7);
    EXPECT_EQ(network->pcb, 12);
    EXPECT_EQ(network->assembly, 1);
    EXPECT_EQ(network->get_lines().size(), 2u);
}
