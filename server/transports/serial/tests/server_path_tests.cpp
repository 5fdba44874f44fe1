// Serial interfaces reached the way clients reach them: through the server
// thread, the port's device thread and its channel, with the detection of
// COM ports opened as "detect and open".

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/core/tests/test_client.h"
#include "server/transports/serial/forced_close.h"
#include "server/transports/serial/serial_transports.h"
#include "server/transports/serial/tests/device_test_support.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

namespace server {
namespace {

using namespace serial_test;

TEST(SerialThroughServer, DetectOpenSendClose)
{
    const std::string ns = "serial_transport_" + std::to_string(getpid());
    setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    register_serial_transports();
    install_test_settings();

    pty_peer sdi_pty(203);
    serial_dali_peer sdi(sdi_pty, serial_kind::sdi);
    sdi.answers[0xFF90] = 0x42;
    pty_peer kirt_pty(204);
    kirt_identity id;
    id.hardware_kind = usb_kind;
    id.firmware = 0x020000;
    id.product_code = accepted_product;
    id.auth_constant = test_auth_constant();
    kirt_peer kirt(kirt_pty, id);
    kirt.answers[0xFF90] = 0x24;

    server_thread_controller controller;
    controller.start();
    ASSERT_TRUE(wait_for([] { return server_test::server_version() == 472; }, 5000));

    const auto opened = server_test::open_port(77, 203, 1, 0);
    EXPECT_EQ(opened.result, 77);
    EXPECT_EQ(opened.type, 8);
    EXPECT_EQ(server_test::send_frame(203, 77, 2, 0xFF90), 0x42);
    EXPECT_EQ(server_test::send_frame(203, 77, 2, 0xFF05), -2);

    const auto kirt_opened = server_test::open_port(78, 204, 1, 0);
    EXPECT_EQ(kirt_opened.result, 78);
    EXPECT_EQ(kirt_opened.type, 20);
    EXPECT_EQ(server_test::send_frame(204, 78, 2, 0xFF90), 0x24);

    EXPECT_EQ(server_test::close_port(203, 77), 1);
    EXPECT_EQ(server_test::close_port(204, 78), 1);
    controller.stop();
}

kirt_identity accepted_identity()
{
    kirt_identity id;
    id.hardware_kind = usb_kind;
    id.firmware = 0x020000;
    id.product_code = accepted_product;
    id.auth_constant = test_auth_constant();
    return id;
}

// A refused interface is closed by force a few seconds after its open; when
// it was closed before that and a good one opened on the same COM port, the
// close is not the new session's.
TEST(SerialThroughServer, ForcedCloseEndsOnlyItsOwnSession)
{
    const std::string ns = "serial_forced_" + std::to_string(getpid());
    setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    register_serial_transports();
    install_test_settings();
    constexpr uint32_t com = 205;

    server_thread_controller controller;
    controller.start();
    ASSERT_TRUE(wait_for([] { return server_test::server_version() == 472; }, 5000));

    const auto refused_at = std::chrono::steady_clock::now();
    {
        pty_peer pty(com);
        auto id = accepted_identity();
        id.product_code = 0x999999;
        kirt_peer refused(pty, id);
        const auto opened = server_test::open_port(81, com, 1, 0);
        ASSERT_EQ(opened.result, 81);
        EXPECT_EQ(server_test::send_frame(com, 81, 2, 0xFF90), -4);  // not for bus traffic
        EXPECT_EQ(server_test::close_port(com, 81), 1);
        pty.unplug();
    }

    pty_peer pty(com);
    kirt_peer good(pty, accepted_identity());
    good.answers[0xFF90] = 0x24;
    const auto opened = server_test::open_port(82, com, 1, 0);
    ASSERT_EQ(opened.result, 82);
    EXPECT_EQ(opened.type, 20);
    EXPECT_EQ(server_test::send_frame(com, 82, 2, 0xFF90), 0x24);

    // Past the moment the refused interface's close was due.
    std::this_thread::sleep_until(refused_at + forced_close_delay + std::chrono::milliseconds(800));
    EXPECT_EQ(server_test::send_frame(com, 82, 2, 0xFF90), 0x24);
    EXPECT_EQ(server_test::close_port(com, 82), 1);
    controller.stop();
}

// An interface pulled out and plugged in again on the same COM number: the
// clients keep their port; while it is away a send says "not connected" at
// once, and once it is back the next send reaches it, without a new open.
TEST(SerialThroughServer, APulledOutInterfaceIsFoundAgainOnItsComNumber)
{
    const std::string ns = "serial_replug_" + std::to_string(getpid());
    setenv("TAVRISH_NAMESPACE", ns.c_str(), 1);
    register_serial_transports();
    install_test_settings();
    server_thread_controller controller;
    controller.start();
    ASSERT_TRUE(wait_for([] { return server_test::server_version() == 472; }, 5000));

    struct kind {
        const char* name;
        uint32_t com;
        int32_t type;
    };
    for (const kind& k : {kind{"serial DALI interface", 206, 8}, kind{"serial DALI interface 2", 207, 9},
                          kind{"KIRT interface", 208, 20}}) {
        SCOPED_TRACE(k.name);
        const auto plug = [&](std::unique_ptr<pty_peer>& pty, std::unique_ptr<serial_dali_peer>& sdi,
                              std::unique_ptr<kirt_peer>& kirt) {
            pty = std::make_unique<pty_peer>(int(k.com));
            if (k.type == 20) {
                kirt = std::make_unique<kirt_peer>(*pty, accepted_identity());
                kirt->answers[0xFF90] = 0x24;
            } else {
                sdi = std::make_unique<serial_dali_peer>(*pty, k.type == 8 ? serial_kind::sdi : serial_kind::sdi_plus);
                sdi->answers[0xFF90] = 0x24;
            }
        };
        std::unique_ptr<pty_peer> pty;
        std::unique_ptr<serial_dali_peer> sdi;
        std::unique_ptr<kirt_peer> kirt;
        plug(pty, sdi, kirt);
        const auto opened = server_test::open_port(90, k.com, 1, 0);
        ASSERT_EQ(opened.result, 90);
        EXPECT_EQ(opened.type, k.type);
        EXPECT_EQ(server_test::send_frame(k.com, 90, 2, 0xFF90), 0x24);

        pty->unplug();
        sdi.reset();
        kirt.reset();
        pty.reset();
        // The frame that meets the hang-up may fail otherwise; the next ones
        // know the interface is away.
        server_test::send_frame(k.com, 90, 2, 0xFF90);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(server_test::send_frame(k.com, 90, 2, 0xFF90), -20);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500)) << "told at once";

        plug(pty, sdi, kirt);
        EXPECT_EQ(server_test::send_frame(k.com, 90, 2, 0xFF90, 6000), 0x24) << "the interface is found again";
        EXPECT_EQ(server_test::send_frame(k.com, 90, 2, 0xFF90), 0x24);
        EXPECT_EQ(server_test::close_port(k.com, 90), 1);
    }
    controller.stop();
}

}  // namespace
}  // namespace server
