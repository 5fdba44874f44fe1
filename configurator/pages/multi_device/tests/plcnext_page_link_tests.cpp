// The PLCnext controller page through the whole road: the controller node on
// a bus-server interface, the real access library and bus server, and the
// node-opcua PLC of the server's OPC UA tests serving the controller's
// "ThisDevice." variables, all on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/plcnext_page.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/tree/device_tree_view.h"
#include "platform/system/folders.h"
#include "server/transports/opcua/opc_ua_client.h"
#include "server/transports/opcua/tests/opcua_peer.h"
#include "server/transports/opcua/ua_crypto.h"

namespace fs = std::filesystem;

namespace {

// The build's bin folder is a sibling of the folder the test runs from: with the test in
// build/tests this is build/bin.
const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr int plc_item_kind = 9;  // the tree's item of a PLC controller

// SetUp prepares the process-wide registrations and a private server folder, start_plc adds the
// PLC, the bus and the controller node, and TearDown withdraws them. A test has to call start_plc
// itself before it uses plc_, bus_ or controller_, which are null until then.
class PlcNextPageLink : public session_test {
protected:
    PlcNextPageLink() : session_test("plcnext_page_link") {}
    void SetUp() override
    {
        // Comes first because home_, used below for the server folder, belongs to the base
        // fixture.
        session_test::SetUp();
        page_test_app();
        install_bus_services();
        install_bus_settings_factory();
        install_gateway_networks();
        install_multi_device_special_pages();
        // The server runs from a copy in the test's own home, and start_plc puts the certificates
        // under the same folder, so nothing is written next to the built binaries.
        server_folder_ = home_ / "exe";
        fs::create_directories(server_folder_);
        // A file missing from bin makes copy_file throw, which fails the test here and not later
        // at the connection.
        for (const char* file : {"Braxmoor", "libOstrevan.so"})
            fs::copy_file(bin_folder / file, server_folder_ / file, fs::copy_options::overwrite_existing);
        set_library_folder(server_folder_.string());
        platform::MSG msg;
        platform::PeekMessage(&msg);
        set_application_thread_id(platform::GetCurrentThreadId());
        // Registers the address of a member, so TearDown has to withdraw it before the fixture is
        // destroyed.
        set_io_document_networks(&list_);
    }
    void TearDown() override
    {
        // Withdrawn before the list is emptied, so that the I/O code no longer refers to it while
        // the networks go.
        set_io_document_networks(nullptr);
        list_.networks.clear();
        // Null if start_plc gave up before the bus was made; TearDown runs after a failed test
        // too.
        if (bus_) {
            int32_t idle_ms = 1100;
            bus_->set_server_property(1, &idle_ms);
            bus_->close_port();
            bus_.reset();
        }
        set_application_thread_id(0);
        session_test::TearDown();
    }

    // The PLC, trusted by the bus server's client identity.
    void start_plc()
    {
        // The ASSERT macros return from this helper only, not from the test that called it, so the
        // caller has to check HasFatalFailure() afterwards.
        const std::string problem = opcua_test::peer_problem();
        ASSERT_TRUE(problem.empty()) << problem;
        fs::create_directories(home_ / "plc");
        plc_ = std::make_unique<opcua_test::node_opcua_server>(R"({"policies":"both","nodes":["Arp.Plc.Eclr/Dali1.DaliSvr1"]})",
                                                               home_ / "plc");
        ASSERT_TRUE(plc_->start()) << "the node-opcua PLC did not start";
        // The same folder as the library's, so the identity created here and the certificate
        // stored below are those the bus server works with.
        const opcua::pki_paths pki = opcua::pki_paths::under(server_folder_);
        opcua::certificate_store store(pki);
        std::string error;
        ASSERT_TRUE(store.create_client_identity(opcua::client_application_uri, opcua::client_application_name, error))
            << error;
        // Asks the PLC for its endpoints just to obtain its certificate, which has to lie in the
        // trusted folder before open_host connects.
        opcua::opc_ua_client probe(pki);
        std::vector<opcua::endpoint_description> endpoints;
        ASSERT_EQ(probe.get_endpoints(plc_->url(), endpoints), 0u);
        // Endpoints without a certificate are passed over. The others write to the same plc.der,
        // so the last one written remains.
        for (const auto& e : endpoints)
            if (!e.server_certificate.empty()) {
                std::ofstream out(pki.trusted / "plc.der", std::ios::binary);
                out.write(reinterpret_cast<const char*>(e.server_certificate.data()),
                          std::streamsize(e.server_certificate.size()));
            }
        bus_ = std::make_shared<Braxmoor>();
        ASSERT_GT(bus_->open_host("127.0.0.1", uint16_t(plc_->port()), true), 0) << "the bus server did not open the PLC";
        // The node is built on the opened bus and refreshed from it before it joins the list; the
        // list and the fixture share its ownership.
        controller_ = std::make_shared<PhoenixContactPLCNext>(bus_);
        controller_->refresh_from_interface();
        list_.networks.push_back(controller_);
    }

    // Lets the posted read end and hand its outcome to the page.
    static void wait_for_read(plc_next_page& page)
    {
        // Starting a server and a secure connection can take long, hence the generous limit.
        // Reaching it ends the wait without a failure of its own.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (page.reading() && std::chrono::steady_clock::now() < limit) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more round for events that were queued while the read was ending.
        QApplication::processEvents();
    }
    // The id must be one the page has a value label for, as the pointer is used unchecked.
    static QString shown(const plc_next_page& page, int id) { return page.value_label(id)->text(); }

    fs::path server_folder_;
    std::unique_ptr<opcua_test::node_opcua_server> plc_;
    std::shared_ptr<Braxmoor> bus_;
    std::shared_ptr<PhoenixContactPLCNext> controller_;
    DALINetworkList list_;
};

TEST_F(PlcNextPageLink, TheControllersItemShowsItsIdentificationReadFromThePlc)
{
    start_plc();
    // Without this the test would go on with a null controller_ after a failed start.
    if (HasFatalFailure()) return;
    // The tree's controller item opens page kind 43.
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({plc_item_kind, controller_->id, 0}), plc_next_page::page_kind);

    plc_next_page page;
    // Set before the activation, so the page already knows its kind of tree item when it is
    // activated.
    page.item_kind = plc_item_kind;
    page.activate(0, controller_);
    EXPECT_EQ(page.button_mask(), 0) << "no Read or Write";
    EXPECT_TRUE(shown(page, 1430).isEmpty()) << "nothing before the first read";
    page.read_device();
    wait_for_read(page);
    EXPECT_EQ(shown(page, 1430), "AXC F 2152");
    EXPECT_EQ(shown(page, 1418), "Test PLC maker");
    EXPECT_EQ(shown(page, 1419), "1234567");
    // The PLC's port is not fixed, so the expected address is put together from the running
    // server.
    EXPECT_EQ(shown(page, 2061), QString("127.0.0.1:%1").arg(plc_->port()));
    EXPECT_EQ(shown(page, 1428), "03 258") << "the device revision, then the revision counter";
    EXPECT_EQ(shown(page, 1429), "02");
    EXPECT_EQ(shown(page, 1417), "2024.0.1");
    EXPECT_FALSE(controller_->is_offline());

    // The PLC is gone: the page keeps what it read last.
    plc_->stop();
    // This read finds no PLC, so the texts checked after it can only be those of the first read.
    page.read_device();
    wait_for_read(page);
    EXPECT_EQ(shown(page, 1430), "AXC F 2152");
    EXPECT_EQ(shown(page, 1428), "03 258");
}

}  // namespace
