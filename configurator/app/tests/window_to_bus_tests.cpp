// From the window to a real bus: the interface dialog, the bus server, a
// serial interface on a pty and IEC 62386-102 gear behind it.

#include "configurator/app/tests/window_to_bus.h"

namespace window_to_bus {
namespace {

// The dialog's probe is a query that leaves nothing open: OK hands back the
// chosen port, which the program then opens, and the network is named as the
// interface reported itself in the dialog.
TEST_F(WindowToBus, ASerialInterfaceChosenInTheDialogOpensOnOk)
{
    gear_.add(led_gear(1, 0x123456, 4));
    plug(serial_interface::sdi_plus, 3);
    const opened o = open_from_dialog(3);
    ASSERT_TRUE(o.network);
    auto* bus = dynamic_cast<Braxmoor*>(o.network->bus_interface.get());
    ASSERT_TRUE(bus);
    EXPECT_GT(bus->port_handle(), 0) << "the chosen port is open";
    EXPECT_EQ(bus->port_id(), 3);
    EXPECT_FALSE(o.detected.trimmed().isEmpty());
    EXPECT_EQ(tree_label(*o.network), o.detected + " - COM 3");
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

}  // namespace
}  // namespace window_to_bus
