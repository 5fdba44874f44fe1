// From the window to a real bus: the interface dialog, the bus server, a
// serial interface on a pty and IEC 62386-102 gear behind it.

#include "configurator/app/tests/window_to_bus.h"

#include <sys/wait.h>

#include <atomic>
#include <thread>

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

// A new user opens the dialog with no interface yet: the COM radio is
// checked and its list is the one to choose from, not greyed under it.
TEST_F(WindowToBus, TheComListIsReadyWhenTheDialogOpens)
{
    plug(serial_interface::sdi, 4);
    bool checked = false, enabled = false;
    QString chosen;
    const bool ran = run_interface_dialog([&](QDialog& dialog) {
        auto* radio = dialog.findChild<QRadioButton*>("radio_com");
        auto* list = dialog.findChild<QComboBox*>("com_list");
        ASSERT_TRUE(radio && list);
        checked = radio->isChecked();
        enabled = list->isEnabled();
        chosen = list->currentText();
        press(dialog, "cancel");
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(enabled) << "the COM list is ready without a second click on its radio";
    EXPECT_FALSE(chosen.isEmpty()) << "a COM port is chosen";
    std::lock_guard guard(doc().list.mutex);
    EXPECT_TRUE(doc().list.networks.empty()) << "Cancel opens nothing";
}

TEST_F(WindowToBus, SerialSdi) { walk_a_gear_from_the_window(serial_interface::sdi, 3); }
TEST_F(WindowToBus, SerialSdiPlus) { walk_a_gear_from_the_window(serial_interface::sdi_plus, 5); }
TEST_F(WindowToBus, Kirt) { walk_a_gear_from_the_window(serial_interface::kirt, 7); }

// A spoiled line during the page's Read: one garbled backward frame is a
// conflict on the bus, and the read leaves the settings as they were before
// it; the first scene level without an answer ends the scene part; a level
// or fade query without an answer leaves that value unknown and its row
// greyed, while the rest of the read stands.
TEST_F(WindowToBus, SerialSdiPlusLineFaultsInARead) { spoil_the_line_during_reads(serial_interface::sdi_plus, 5); }
TEST_F(WindowToBus, KirtLineFaultsInARead) { spoil_the_line_during_reads(serial_interface::kirt, 7); }

// The interface pulled out in the middle of a Read: the Read ends with a
// message within the send time-outs and the page keeps its values; plugged
// in again on the same COM number, the program and the bus server go on
// without a restart. A second client of the server sees the first's frames.
TEST_F(WindowToBus, SerialSdiUnpluggedMidReadAndBack) { pull_out_mid_read_and_plug_back(serial_interface::sdi, 3); }
TEST_F(WindowToBus, KirtUnpluggedMidReadAndBack) { pull_out_mid_read_and_plug_back(serial_interface::kirt, 7); }

}  // namespace
}  // namespace window_to_bus
