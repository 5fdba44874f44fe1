// The gateway page offscreen: its controls round-trip the edit copy, a read
// without a reachable gateway is told, and the bus token held elsewhere
// keeps the page from reading.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <cstdlib>

#include "configurator/bus/sim_bus.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_page.h"

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "gateway_page_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
    return *a;
}

bool wait_done(DALIHollinPage& page)
{
    QElapsedTimer t;
    t.start();
    while (page.busy() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return !page.busy();
}

std::shared_ptr<DALIHollin> read_gateway()
{
    auto node = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    auto& s = dynamic_cast<DALIHollinSettings&>(*node->settings);
    s.validity.set(hollin_valid::system_info);
    s.validity.set(hollin_valid::zones);
    s.system_info.bytes[35] = 7;  // serial 7
    s.system_info.bytes[43] = 2;  // firmware 2.0.0
    for (size_t i = 0; i < 60; ++i) s.zone_table[i] = uint8_t(i % 20);
    s.line_polling = {1, 0, 0, 1};
    node->set_ip_address(L"10.0.0.7");
    return node;
}

}  // namespace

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
    EXPECT_EQ(dynamic_cast<DALIHollinSettings&>(*node->settings).zone_table[0], 0);

    // A node whose settings are of another class gets gateway settings; no exception.
    auto bare = std::dynamic_pointer_cast<DALIHollin>(make_hollin_network());
    bare->settings.reset();
    DALIHollinPage other(bare);
    EXPECT_EQ(other.logic().identity().serial, L"N/A");
    EXPECT_TRUE(dynamic_cast<DALIHollinSettings*>(bare->settings.get()));
}

TEST(GatewayPage, FailuresAreToldAndTheTokenIsHeld)
{
    app();
    auto node = read_gateway();
    node->set_bus_interface(std::make_shared<DALISimBus>());  // no gateway behind it
    DALIHollinPage page(node);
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
    node->bus_interface->set_io_operation(false, {});
    page.start_read();
    ASSERT_TRUE(wait_done(page));
    EXPECT_EQ(page.status_text(), "Read device failed!");
}
