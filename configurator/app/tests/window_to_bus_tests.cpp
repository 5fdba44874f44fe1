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
TEST_F(WindowToBus, SerialSdiPlusLineFaultsInARead)
{
    gear_on_its_page at = open_gear_page(serial_interface::sdi_plus, 5);
    ASSERT_TRUE(at.page);
    CDeviceDetails& page = *at.page;
    auto* max = control<QSlider>(page, "max_level_slider");
    ASSERT_TRUE(max);
    const cost clean = measured([&] { read(); });
    ASSERT_EQ(page.operation_result, 1);
    ASSERT_EQ(max->value(), 254);
    new_boxes();

    // One framing error, on the answer to QUERY MAX LEVEL.
    gear_.change([](std::vector<iec_gear::gear>& all) { all.front().max_level = 180; });
    line_->garble_next_answer_to(command_to(4, 161));
    const cost conflict = measured([&] { read(); });
    EXPECT_EQ(page.operation_result, 0);
    const auto told = new_boxes();
    EXPECT_NE(std::find(told.begin(), told.end(), "There is a conflict on the DALI Bus!"), told.end())
        << (told.empty() ? std::string("nothing told") : told.front());
    EXPECT_EQ(settings_of(at.node).max_level, 254) << "the settings are as they were before the Read";
    EXPECT_EQ(max->value(), 254);
    print_fault("Read with one framing error", conflict, clean);

    // QUERY SCENE LEVEL 7 unanswered: scenes 0..6 were read and are kept.
    gear_.change([](std::vector<iec_gear::gear>& all) {
        for (uint8_t n = 0; n < 7; ++n) all.front().scenes[n] = uint8_t(100 + n);
    });
    line_->leave_unanswered(command_to(4, 176 + 7));
    const cost scenes = measured([&] { read(); });
    const BaseClass0_DeviceSettings after_scenes = settings_of(at.node);
    for (uint8_t n = 0; n < 7; ++n) EXPECT_EQ(after_scenes.scene_levels[n], 100 + n) << "scene " << int(n);
    EXPECT_EQ(settings_of(at.node).max_level, 180) << "the parameters after the scenes are read";
    EXPECT_EQ(max->value(), 180);
    print_fault("Read with QUERY SCENE LEVEL 7 unanswered", scenes, clean);
    line_->answer_again();

    // A level or fade query unanswered: that row unknown and greyed.
    struct unanswered {
        uint8_t opcode;
        std::vector<const char*> rows;
    };
    const unanswered cases[] = {
        {163, {"power_on_level"}},
        {164, {"system_failure_level"}},
        {165, {"fade_time", "fade_rate"}},
    };
    const char* all_rows[] = {"min_level", "max_level", "power_on_level", "system_failure_level", "fade_time", "fade_rate"};
    for (const unanswered& c : cases) {
        SCOPED_TRACE("query " + std::to_string(c.opcode));
        line_->leave_unanswered(command_to(4, c.opcode));
        const cost one = measured([&] { read(); });
        line_->answer_again();
        EXPECT_EQ(page.operation_result, 1) << "the rest of the read stands";
        for (const char* row : all_rows) {
            const bool unknown = std::find_if(c.rows.begin(), c.rows.end(), [&](const char* r) {
                                     return std::string(r) == row;
                                 }) != c.rows.end();
            auto* slider = control<QSlider>(page, (std::string(row) + "_slider").c_str());
            auto* edit = control<QLineEdit>(page, (std::string(row) + "_edit").c_str());
            if (!slider || !edit) continue;
            if (!slider->isVisibleTo(&page)) continue;
            EXPECT_EQ(slider->isEnabled(), !unknown) << row;
            EXPECT_EQ(edit->isEnabled(), !unknown) << row;
            if (unknown) EXPECT_TRUE(edit->text().isEmpty()) << row << " shows " << edit->text().toStdString();
            else EXPECT_FALSE(edit->text().isEmpty()) << row;
        }
        print_fault("Read with query " + std::to_string(c.opcode) + " unanswered", one, clean);
    }
}

// The interface pulled out in the middle of a Read: the Read ends with a
// message within the send time-outs and the page keeps its values; plugged
// in again on the same COM number, the program and the bus server go on
// without a restart. A second client of the server sees the first's frames.
TEST_F(WindowToBus, SerialSdiUnpluggedMidReadAndBack) { pull_out_mid_read_and_plug_back(serial_interface::sdi, 3); }
TEST_F(WindowToBus, KirtUnpluggedMidReadAndBack) { pull_out_mid_read_and_plug_back(serial_interface::kirt, 7); }

}  // namespace
}  // namespace window_to_bus
