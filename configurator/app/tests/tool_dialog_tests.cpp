// The bus tools of the main window driven as a user drives them, on the
// offscreen platform, against simulated DALI-2 colour gear on the virtual
// bus: the scene configuration dialog with its live preview and colour
// pickers, and the 16-bit command panel.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/dali_commands_panel.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/program_services.h"
#include "configurator/app/program_windows.h"
#include "configurator/app/scene_config_dialog.h"
#include "configurator/bus/dali_dll.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/presdan_document.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/shared/username_password_dialog.h"
#include "configurator/profile/offline_state.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/ui/colour_pickers.h"
#include "platform/logging/logger.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the event loop on the calling thread until the condition holds, which timers, queued calls
// and repaints need to get anywhere. The condition is tested before the clock, so one that already
// holds succeeds even with a limit of zero. A condition that stays false turns the call into a
// pause with events running.
template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Sets up a network with two simulated colour gears at short addresses 3 and 5 on a virtual bus.
// Tests act on the dialog's widgets and then look into the gears' cells, so a value has to travel
// through the dialog, the frames and the gear to pass.
class ToolDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application object comes first, since widgets cannot be made without it. The flag
        // keeps the installation to one time per process, also when the suite is set up again in a
        // repeated run.
        test_app();
        static bool installed = false;
        if (!installed) {
            install_program_services({});
            install_bus_tools();
        }
        installed = true;
    }
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = fs::temp_directory_path() / ("tool_dialog_tests_" + std::to_string(getpid()) + "_" + test);
        fs::remove_all(home_);
        fs::create_directories(home_);
        // The remembered scenes and switches belong to the process and outlive a dialog. Without
        // this reset a test would start with the values the one before it left.
        scene_config_remembered() = scene_config_memory{};
        network_ = std::make_shared<CDALINetwork>();
        network_->name = L"Halle";
        bus_ = std::make_shared<DALISimBus>();
        bus_->slow_mode = false;
        // The order fixes the indexes used below: gears_[0] has address 3 and gears_[1] has
        // address 5. The bus owns the gears and gears_ holds plain pointers, taken before the
        // move, which are good as long as bus_ keeps its devices.
        for (uint8_t a : {3, 5}) {
            auto gear = std::make_unique<SimMultiDT8Gear>(1000 + a);
            gear->set_short_address(a);
            gears_.push_back(gear.get());
            bus_->add_device(std::move(gear));
            auto node = network_->get_or_add_sub_device(0, a, device_class::control_gear);
            node->short_address = a;
            node->name = L"Leuchte " + std::to_wstring(a);
        }
        network_->set_bus_interface(bus_);
        network_->type = CDALIPresdanDoc::virtual_network_type;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    // A dialog whose questions and messages the test answers.
    std::unique_ptr<SceneConfigDialog> open_dialog()
    {
        auto dialog = std::make_unique<SceneConfigDialog>(network_, nullptr);
        // Both replacements are set before the dialog is shown, so no modal box can stop the test.
        // They write into the fixture, which therefore has to outlive the dialog.
        dialog->ask_yes_no = [this](const std::wstring& text) {
            questions_.push_back(text);
            return answer_yes_;
        };
        dialog->show_message = [this](const std::wstring& text, bool) { messages_.push_back(text); };
        dialog->show();
        return dialog;
    }
    // Takes the address byte as it stands in an arc power frame: the short address times two, so 3
    // becomes 6 and 5 becomes 10. The assertion ends just this helper; the calling test goes on.
    static void choose_destination(SceneConfigDialog& dialog, uint8_t arc_byte)
    {
        ASSERT_TRUE(dali_utilities::select_address(arc_byte, nullptr, *dialog.kind_combo, *dialog.number_combo));
        // What the combo's signal does for a user's choice.
        emit dialog.number_combo->currentIndexChanged(dialog.number_combo->currentIndex());
    }
    // The sixteen scene levels lie in consecutive cells, so scene 4 is four cells after scene 0.
    static uint8_t scene_level_in(const SimMultiDT8Gear& gear, int n) { return gear.cell(gear_cell::scene0 + n); }
    // A scene takes 12 bytes in the colour store: byte 1 of scene 4 lies at offset 12 * 4 + 1 = 49
    // from the first scene's values.
    static uint8_t scene_colour_in(const SimMultiDT8Gear& gear, int n, int k)
    {
        return gear.colour_byte(colour_cell::scene_values + 12 * static_cast<size_t>(n) + static_cast<size_t>(k));
    }

    fs::path home_;
    std::shared_ptr<CDALINetwork> network_;
    std::shared_ptr<DALISimBus> bus_;
    std::vector<SimMultiDT8Gear*> gears_;
    std::vector<std::wstring> questions_, messages_;
    bool answer_yes_ = true;
};

// A network interface that asks for a log-in asks the user through the
// log-in dialog, on the user-interface thread also when the open runs on a
// worker; a refused log-in shows the error line, Cancel ends the log-in.
TEST_F(ToolDialogs, InterfaceLogInAsksTheUserOnTheInterfaceThread)
{
    const auto& ask = interface_login_hooks().ask_credentials;
    ASSERT_TRUE(ask) << "installed at start-up";
    // The cases cover both threads, both answers and the error line, which is expected exactly
    // when retry is set.
    const struct {
        bool from_worker;
        bool retry;
        bool confirm;
    } cases[] = {{false, false, true}, {true, false, true}, {true, true, true}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "worker " << c.from_worker << ", retry " << c.retry << ", confirm "
                                        << c.confirm);
        // The user, once the dialog is up.
        int error_line_shown = -1;
        // The log-in call blocks while its dialog is open, so the answer has to come from a timer
        // that the dialog's own event loop serves. It ticks every millisecond and does nothing
        // until the dialog is the active modal window.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<UsernamePasswordDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped before answering, so that a later tick cannot fill in and close the dialog a
            // second time.
            user.stop();
            // Asked relative to the dialog, so the result tells whether the line itself is hidden
            // and does not depend on the state of the windows above it.
            error_line_shown = dialog->error_line()->isVisibleTo(dialog) ? 1 : 0;
            dialog->user_edit()->setText(QString::fromUtf8("Bühne"));
            dialog->password_edit()->setText("geheim");
            if (c.confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        user.start(1);
        // Both strings are input and output: Cancel has to leave these old values as they are.
        std::string name = "alt", password = "old";
        // Written by the worker and polled by this thread, hence atomic; -1 means no answer yet,
        // as the call itself gives 0 or 1.
        std::atomic<int> result{-1};
        auto run = [&] { result = ask(c.retry, name, password) ? 1 : 0; };
        if (c.from_worker) {
            std::thread worker(run);
            // The dialog runs on this thread, so events must be served while the worker waits for
            // its answer. Joining at once would leave the two threads waiting for each other.
            const bool answered = wait_for([&] { return result != -1; });
            if (!answered) user.stop();
            worker.join();
            ASSERT_TRUE(answered);
        } else {
            run();
        }
        EXPECT_EQ(error_line_shown, c.retry ? 1 : 0);
        EXPECT_EQ(result, c.confirm ? 1 : 0);
        // The name comes back as UTF-8: the umlaut typed into the field is the two bytes C3 BC.
        EXPECT_EQ(name, c.confirm ? "B\xC3\xBChne" : "alt");
        EXPECT_EQ(password, c.confirm ? "geheim" : "old");
    }
}

TEST_F(ToolDialogs, SceneStoredThroughTheDialogIsReadBackFromTheGear)
{
    auto dialog = open_dialog();
    // The byte 6 is short address 3, thus gears_[0]. A single gear can answer a query, so reading
    // is enabled.
    choose_destination(*dialog, 3 * 2);
    EXPECT_TRUE(dialog->read_selected->isEnabled());
    dialog->tabs->setCurrentIndex(1);  // DT8 RGBWAF
    ASSERT_EQ(dialog->mode(), scene_mode::rgbwaf);
    dialog->select_scene(4);
    // The user moves the level and the R, G, B sliders and types W.
    dialog->rows[0].slider->setValue(200);
    dialog->rows[1].slider->setValue(10);
    dialog->rows[2].slider->setValue(20);
    dialog->rows[3].slider->setValue(30);
    // Setting the text from code does not emit textEdited, which Qt sends for typing alone. The
    // signal is emitted by hand so that the dialog takes the 40 as user input.
    dialog->rows[4].edit->setText("40");
    emit dialog->rows[4].edit->textEdited("40");
    dialog->store_selected->click();
    EXPECT_TRUE(messages_.empty()) << "a store that reached the gear needs no message";
    const SimMultiDT8Gear& gear = *gears_[0];
    EXPECT_EQ(scene_level_in(gear, 4), 200);
    EXPECT_EQ(gear.colour_byte(colour_cell::scene_type + 4), colour_type::rgbwaf);
    // The colour bytes follow the order of the rows: k = 0 to 3 gives 10, 20, 30 and 40 for red,
    // green, blue and white.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(scene_colour_in(gear, 4, k), 10 * (k + 1)) << k;
    EXPECT_EQ(scene_level_in(*gears_[1], 4), scene_level_in(*gears_[1], 5)) << "the other gear was not addressed";
    EXPECT_EQ(gear.cell(gear_cell::initialisation), 0) << "TERMINATE ended the initialisation";

    // Emptying the set first proves that the values checked below come from the gear and are not
    // left over from the sliders.
    dialog->clear_scenes();
    EXPECT_EQ(scene_config_remembered().scenes.level[4], scene_set::mask);
    dialog->read_selected->click();
    // A reference to the remembered set, not a copy, so it also shows what the later reading of
    // all scenes puts there.
    const scene_set& s = scene_config_remembered().scenes;
    EXPECT_EQ(s.level[4], 200);
    EXPECT_EQ(s.red[4], 10);
    EXPECT_EQ(s.green[4], 20);
    EXPECT_EQ(s.blue[4], 30);
    EXPECT_EQ(s.white[4], 40);
    EXPECT_EQ(dialog->rows[0].edit->text(), "200");

    // All scenes: the stored one and the others as the gear holds them.
    dialog->read_all->click();
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), L"Scenes are read successfully.");
    EXPECT_EQ(s.level[4], 200);
    EXPECT_EQ(s.level[0], scene_level_in(gear, 0));
}

TEST_F(ToolDialogs, AllScenesInTcModeAndBroadcastNeedsTheUsersYes)
{
    auto dialog = open_dialog();
    choose_destination(*dialog, 0xFE);
    // Several gears would answer a broadcast query at the same time and their replies would
    // collide, so reading is off for this destination.
    EXPECT_FALSE(dialog->read_selected->isEnabled());
    EXPECT_FALSE(dialog->read_all->isEnabled());
    dialog->tabs->setCurrentIndex(2);  // DT8 Tc
    scene_set& s = scene_config_remembered().scenes;
    // Scene n gets level 100 + n and colour value 200 + n, so a scene stored in the wrong place
    // shows up. The set counts colour temperature downwards from tc_base, so the mirek value is
    // subtracted here.
    for (int n = 0; n < 16; ++n) {
        s.level[n] = 100 + n;
        s.tc[n] = scene_set::tc_base - (200 + n);
    }
    answer_yes_ = false;
    dialog->store_all->click();
    // One question covers the whole set of sixteen scenes.
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].find(L"Broadcast"), std::wstring::npos);
    EXPECT_NE(scene_level_in(*gears_[0], 7), 107) << "No sends nothing";

    answer_yes_ = true;
    dialog->store_all->click();
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), L"Scenes are written successfully.");
    for (const SimMultiDT8Gear* gear : gears_)
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(scene_level_in(*gear, n), 100 + n);
            EXPECT_EQ(gear->colour_byte(colour_cell::scene_type + static_cast<size_t>(n)), colour_type::tc);
            // The colour temperature is a 16-bit value with the low byte first: scene 7 holds 207
            // and 0, which gives 207 again.
            EXPECT_EQ(scene_colour_in(*gear, n, 0) | scene_colour_in(*gear, n, 1) << 8, 200 + n);
        }

    // Read back one gear's set in Tc mode: the same mirek values.
    for (int n = 0; n < 16; ++n) s.tc[n] = scene_set::no_tc;
    // The byte 10 is address 5. A single gear has to be chosen before reading, as the buttons are
    // off for broadcast.
    choose_destination(*dialog, 5 * 2);
    dialog->read_all->click();
    EXPECT_EQ(messages_.back(), L"Scenes are read successfully.");
    // The gear's mirek value is turned back into the set's scale: 203 in scene 3 must become
    // tc_base - 203 once more.
    for (int n = 0; n < 16; ++n) EXPECT_EQ(s.tc[n], scene_set::tc_base - (200 + n)) << n;
}

TEST_F(ToolDialogs, FailedStoreIsReportedAndAFailedReadChangesNothing)
{
    auto dialog = open_dialog();
    // A short address without gear: the reads get no answer.
    choose_destination(*dialog, 9 * 2);
    // A recognisable level that the failed read must leave alone; the store attempts below then
    // try to send it.
    scene_config_remembered().scenes.level[0] = 77;
    dialog->read_selected->click();
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), L"Scene reading failed!");
    EXPECT_EQ(scene_config_remembered().scenes.level[0], 77);

    // Frames refused (offline work): the store says so, and reports no success.
    choose_destination(*dialog, 3 * 2);
    work_offline = true;
    dialog->store_selected->click();
    dialog->store_all->click();
    // Reset before the next assertion, because the flag is global and an assertion that ends the
    // test early would otherwise leave later tests offline.
    work_offline = false;
    // The failed read and the two failed stores make three messages. The count is checked first
    // because the next line indexes from the end.
    ASSERT_GE(messages_.size(), 3u);
    EXPECT_EQ(messages_[messages_.size() - 2], L"Scene writing failed!");
    EXPECT_EQ(messages_.back(), L"Scenes writing failed!");
    EXPECT_NE(scene_level_in(*gears_[0], 0), 77);
}

TEST_F(ToolDialogs, PreviewSendsUnderTheTokenAndWaitsForATransfer)
{
    auto dialog = open_dialog();
    choose_destination(*dialog, 3 * 2);
    dialog->preview->setChecked(true);
    // The preview is sent from the event loop some time after the slider moves, so the test waits
    // for the counter before it looks at the gear.
    dialog->rows[0].slider->setValue(180);
    ASSERT_TRUE(wait_for([&] { return dialog->previews_sent() >= 1; }));
    EXPECT_EQ(gears_[0]->cell(gear_cell::actual), 180);
    EXPECT_NE(gears_[1]->cell(gear_cell::actual), 180);

    // Another operation holds the bus: the preview keeps off it.
    ASSERT_TRUE(bus_->set_io_operation(true, "Other"));
    const int sent = dialog->previews_sent();
    dialog->rows[0].slider->setValue(90);
    // Looks at the gear while the pause below is still running, 300 ms into its 400 ms, and finds
    // the old level.
    QTimer::singleShot(300ms, [&] { EXPECT_EQ(gears_[0]->cell(gear_cell::actual), 180); });
    // The condition is never true, so this is a pause of 400 ms with events running, in which a
    // waiting preview would have its chance to send.
    wait_for([] { return false; }, 400ms);
    EXPECT_EQ(dialog->previews_sent(), sent);
    bus_->set_io_operation(false, {});
    // The next change is shown again.
    dialog->rows[0].slider->setValue(91);
    // A slider emits a change only for a new value, hence 91 after 90. It also tells this preview
    // from the one that was held back.
    ASSERT_TRUE(wait_for([&] { return gears_[0]->cell(gear_cell::actual) == 91; }));
    // The preview gives the token back once its frames are out.
    EXPECT_TRUE(wait_for([&] { return !bus_->is_io_operation_active(); }));
}

TEST_F(ToolDialogs, PickedColourBecomesTheGearsSceneColour)
{
    auto dialog = open_dialog();
    choose_destination(*dialog, 5 * 2);
    dialog->tabs->setCurrentIndex(1);
    // The level is put into the set directly. A store sends level and colour together, so it has
    // to arrive in the gear beside the picked colour.
    scene_config_remembered().scenes.level[2] = 150;
    // A swatch click selects the scene and opens the RGB picker beside the dialog.
    dialog->select_scene(2, true);
    ASSERT_TRUE(dialog->rgb_picker);
    EXPECT_TRUE(dialog->rgb_picker->isVisible());
    EXPECT_FALSE(dialog->rgb_picker->ok->isVisible()) << "embedded: no OK";
    // The top right corner at hue 0: full red.
    dialog->rgb_picker->hue_slider->setValue(0);
    // The arguments are fractions of the picker's area, from left to right and from top to bottom.
    // The top right corner means full saturation and full brightness.
    dialog->rgb_picker->pick_at(1.0, 0.0);
    const scene_set& s = scene_config_remembered().scenes;
    // A full channel is 254, as 255 is the mask value and means no change in DALI.
    EXPECT_EQ(s.red[2], 254);
    EXPECT_EQ(s.green[2], 0);
    EXPECT_EQ(s.blue[2], 0);
    EXPECT_EQ(dialog->rows[1].edit->text(), "254");
    // Hue 120 keeps the marker's place: full green.
    dialog->rgb_picker->hue_slider->setValue(120);
    // Moving the hue alone recomputes the colour for the marker's place, so no second click is
    // needed.
    EXPECT_EQ(s.green[2], 254);
    EXPECT_EQ(s.red[2], 0);
    dialog->store_selected->click();
    const SimMultiDT8Gear& gear = *gears_[1];
    EXPECT_EQ(scene_level_in(gear, 2), 150);
    EXPECT_EQ(scene_colour_in(gear, 2, 0), 0);
    EXPECT_EQ(scene_colour_in(gear, 2, 1), 254);
    EXPECT_EQ(scene_colour_in(gear, 2, 2), 0);

    // XY: the picker's click at the left edge of the diagram is x = 0; a
    // point inside goes into the scene and into the gear.
    dialog->tabs->setCurrentIndex(3);
    // The RGB picker belongs to the RGB tab and has to go when another mode is chosen.
    EXPECT_FALSE(dialog->rgb_picker->isVisible());
    dialog->select_scene(2, true);
    ASSERT_TRUE(dialog->xy_picker);
    // Turns the coordinates into the fractions that pick_at takes. The set keeps thousandths, so
    // 0.3127 becomes 313 and 0.3290 becomes 329.
    const auto inside = colour_picker_logic::fractions_of(0.3127, 0.3290);
    ASSERT_TRUE(dialog->xy_picker->pick_at(inside.fx, inside.fy));
    EXPECT_EQ(s.x[2], 313);
    EXPECT_EQ(s.y[2], 329);
    EXPECT_FALSE(dialog->xy_picker->pick_at(0.05, 0.5)) << "outside the diagram nothing happens";
    EXPECT_EQ(s.x[2], 313);
    dialog->store_selected->click();
    EXPECT_EQ(gear.colour_byte(colour_cell::scene_type + 2), colour_type::xy);
    const int wx = scene_colour_in(gear, 2, 0) | scene_colour_in(gear, 2, 1) << 8;
    // The gear holds x as a 16-bit fraction of 65535: 313 * 65535 / 1000 is 20512 in whole
    // numbers, stored as the bytes 32 and 80.
    EXPECT_EQ(wx, 313 * 65535 / 1000);
}

TEST_F(ToolDialogs, SceneSetAndSwitchesOutliveTheDialog)
{
    {
        auto dialog = open_dialog();
        // Group 2 gives the byte 0x84: the top bit marks a group and the number stands one bit to
        // the left. A group may have several members, so reading is off as for broadcast.
        choose_destination(*dialog, 0x80 | 2 << 1);  // group 2
        EXPECT_FALSE(dialog->read_selected->isEnabled());
        dialog->select_scene(9);
        dialog->rows[0].slider->setValue(66);
        dialog->no_dimensions->setChecked(false);
        dialog->preview->setChecked(true);
        const fs::path file = home_ / "set.xml";
        // Stands in for the file chooser; its argument is ignored, since the test knows which
        // action will ask.
        dialog->prompt_file = [file](bool) { return file; };
        dialog->save_file();
        ASSERT_TRUE(fs::exists(file));
        // Checks that the file is well-formed XML, judged by a parser other than the program's
        // own. The xmllint command has to be installed where the tests run.
        ASSERT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    }
    // The first dialog was destroyed at the end of the block, so what this one shows can come from
    // the remembered state alone.
    auto dialog = open_dialog();
    EXPECT_EQ(dialog->destination().kind, scene_destination::group);
    EXPECT_EQ(dialog->destination().number, 2);
    EXPECT_EQ(dialog->selected_label->text(), "Selected: Scene 9");
    EXPECT_TRUE(dialog->preview->isChecked());
    EXPECT_FALSE(dialog->no_dimensions->isChecked());
    EXPECT_EQ(dialog->rows[0].slider->value(), 66);
    // With units the level shows as percent.
    EXPECT_NE(dialog->rows[0].edit->text(), "66");

    // A file of another mode switches the tab; a broken one changes nothing.
    const fs::path tc_file = home_ / "tc.xml";
    // The level is the text of the scene element and the temperature an attribute of its child:
    // scene 9 gets level 12 and 4000.
    std::ofstream(tc_file) << R"(<dali-scenes-set type="tc"><scene number="9">12<scene-tc color-temp="4000"/></scene></dali-scenes-set>)";
    dialog->prompt_file = [tc_file](bool) { return tc_file; };
    dialog->load_file();
    EXPECT_EQ(dialog->mode(), scene_mode::tc);
    EXPECT_EQ(dialog->tabs->currentIndex(), 2);
    EXPECT_EQ(scene_config_remembered().scenes.level[9], 12);
    EXPECT_EQ(dialog->rows[1].edit->text(), "4000");
    const fs::path broken = home_ / "broken.xml";
    std::ofstream(broken) << "<dali-scenes-set type=\"TC\"/>";
    // The file is well-formed XML and is refused all the same. The level 12 from the file before
    // must survive the attempt.
    dialog->prompt_file = [broken](bool) { return broken; };
    dialog->load_file();
    EXPECT_EQ(messages_.back(), L"Error opening scenes file!");
    EXPECT_EQ(scene_config_remembered().scenes.level[9], 12);
}

TEST_F(ToolDialogs, CommandComposedInTheCommandPanelReachesTheGear)
{
    // The command selection panel shows the 16-bit command panel for DALI.
    CommandSelectionPanel host(0xFEFE, 0x1);
    // The panel is looked up by its object name, so renaming it in the host breaks this test.
    auto* panel = host.findChild<dali_commands_panel*>("dali_commands_panel");
    ASSERT_TRUE(panel);
    host.show();
    EXPECT_EQ(panel->frame_edit->text(), "FEFE");
    EXPECT_TRUE(panel->level_slider->isVisible());
    // Does the sending that the host's owner would do. A command that goes twice is already in the
    // list twice, so the repeat flag is not needed here.
    const auto send_from_host = [&] {
        std::vector<int32_t> frames;
        bool repeat = false;
        host.get_commands(frames, repeat);
        for (int32_t f : frames) network_->send_frame(dali16_bit_frame(static_cast<uint16_t>(f), false));
        return frames;
    };

    // SET MAX LEVEL with DTR0 = 200 to A3: typed as a user would.
    panel->kind_combo->setCurrentIndex(dali_commands_panel_model::short_address);
    // Looked up by the data of the entry, which is the address, so the test does not depend on the
    // position in the list.
    panel->number_combo->setCurrentIndex(panel->number_combo->findData(3));
    panel->command_number->setText("42");
    emit panel->command_number->textEdited("42");
    EXPECT_TRUE(panel->load_dtr->isVisible());
    EXPECT_TRUE(panel->repeat->isChecked()) << "a configuration command goes twice";
    panel->load_dtr->setChecked(true);
    panel->data_edit->setText("C8");
    emit panel->data_edit->textEdited("C8");
    EXPECT_EQ(panel->frame_edit->text(), "072A");
    // First DTR0 is loaded: A3 with C8, which is 200. Then 072A goes twice: 07 is address 3 with
    // the command bit (3 * 2 + 1) and 2A is 42. The gear must have the value before the command
    // that uses it.
    EXPECT_EQ(send_from_host(), (std::vector<int32_t>{0xA3C8, 0x072A, 0x072A}));
    EXPECT_EQ(gears_[0]->cell(gear_cell::maximum), 200);
    EXPECT_NE(gears_[1]->cell(gear_cell::maximum), 200);

    // RECALL MAX LEVEL typed into the frame field, broadcast.
    panel->frame_edit->setText("FF05");
    emit panel->frame_edit->textEdited("FF05");
    // Typing a frame works in the other direction: FF selects broadcast and 05 the command, and
    // the repeat mark of the previous command is cleared.
    EXPECT_EQ(panel->command_combo->currentData().toInt(), 5);
    EXPECT_EQ(panel->kind_combo->currentIndex(), dali_commands_panel_model::broadcast);
    EXPECT_FALSE(panel->repeat->isChecked());
    send_from_host();
    // The maximum of this gear was set to 200 above, so recalling it gives 200, while the other
    // gear goes to its own maximum.
    EXPECT_EQ(gears_[0]->cell(gear_cell::actual), 200);
    EXPECT_EQ(gears_[1]->cell(gear_cell::actual), gears_[1]->cell(gear_cell::maximum));

    // The level slider of DIRECT ARC POWER to A5.
    panel->command_combo->setCurrentIndex(panel->command_combo->findData(999));
    panel->kind_combo->setCurrentIndex(dali_commands_panel_model::short_address);
    panel->number_combo->setCurrentIndex(panel->number_combo->findData(5));
    panel->level_slider->setValue(120);
    // Arc power leaves the command bit clear: address 5 gives 5 * 2 = 0A, and level 120 is 78.
    EXPECT_EQ(panel->frame_edit->text(), "0A78");
    EXPECT_TRUE(panel->level_text->text().endsWith("%"));
    send_from_host();
    EXPECT_EQ(gears_[1]->cell(gear_cell::actual), 120);

    // DALI 8-bit: no address.
    panel->command_combo->setCurrentIndex(panel->command_combo->findData(950));
    EXPECT_FALSE(panel->kind_combo->isEnabled());
    // A 16-bit frame cannot be negative, so a value below zero shows that the model holds none.
    EXPECT_LT(panel->model.frame, 0);
}

// The scene dialog with its RGB picker on a real display, saved as an
// artefact beside the tests (looked at, not compared).
// Both firmware commands warn before the dialog opens; on the offscreen
// platform the box takes its default button, Yes, and the dialog follows.
TEST_F(ToolDialogs, FirmwareCommandsWarnBeforeTheDialogOpens)
{
    const fs::path log = home_ / "boxes.log";
    // The warning boxes cannot be inspected while the call blocks, so their text is checked
    // afterwards in this log.
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_info));
    int opened = 0;
    // Tries again every 20 ms until a modal dialog is up, then closes it and stops. It is a named
    // std::function so that it can schedule itself, and it must stay alive while a timer may still
    // call it.
    std::function<void()> close_dialog = [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++opened;
            dialog->reject();
            return;
        }
        QTimer::singleShot(20, close_dialog);
    };
    QTimer::singleShot(20, close_dialog);
    // Returns after the dialog has closed, which is why the timer had to be started beforehand.
    bus_tool_hooks().firmware_update(nullptr, network_);
    EXPECT_EQ(opened, 1);
    // The chain of timers ended with the first dialog, so it is started again for the second
    // command.
    QTimer::singleShot(20, close_dialog);
    bus_tool_hooks().firmware_update_all(nullptr, {network_});
    EXPECT_EQ(opened, 2);
    // Logging to the file ends before the file is read and before TearDown removes it.
    logging::remove_log_files();

    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t warnings = 0;
    // Counts the phrase from the warning text, moving on by one character after a match. One
    // warning for each of the two commands makes two.
    for (size_t at = text.find("15 min dauern"); at != std::string::npos; at = text.find("15 min dauern", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << text;
}

// The prefix makes GoogleTest skip the test unless disabled tests are asked for, as it needs a
// display and a target folder.
TEST_F(ToolDialogs, DISABLED_SceneDialogScreenshot)
{
    const char* folder = std::getenv("MAIN_WINDOW_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "MAIN_WINDOW_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    scene_set& s = scene_config_remembered().scenes;
    for (int n = 0; n < 16; ++n) {
        // The levels run from 60 to 240. The remainders below stay within 0 to 254 and so never
        // hit the mask value 255; scene 5 gets red 185, green 200 and blue 10.
        s.level[n] = 60 + 12 * n;
        s.red[n] = (n * 37) % 255;
        s.green[n] = (n * 91) % 255;
        s.blue[n] = (n * 53) % 255;
        s.white[n] = 0;
    }
    auto dialog = open_dialog();
    choose_destination(*dialog, 3 * 2);
    dialog->tabs->setCurrentIndex(1);
    dialog->select_scene(5, true);
    ASSERT_TRUE(dialog->rgb_picker);
    // A window can be grabbed sensibly once the display shows it; the pause after that lets the
    // remaining paint events through.
    ASSERT_TRUE(wait_for([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
    wait_for([] { return false; }, 500ms);
    const fs::path target = fs::path(folder) / "scene_config_xvfb.png";
    ASSERT_TRUE(dialog->grab().save(QString::fromStdString(target.string()), "PNG"));
    // A rough lower bound that catches an empty or nearly empty picture; the content is left to
    // the eye.
    EXPECT_GT(fs::file_size(target), 2000u);
    const fs::path picker = fs::path(folder) / "rgb_picker_xvfb.png";
    ASSERT_TRUE(dialog->rgb_picker->grab().save(QString::fromStdString(picker.string()), "PNG"));
}

}  // namespace

TEST(ProgramWindows, OneListWindowThatAReplacementTakesOver)
{
    test_app();
    // The holder belongs to the process, so the test has to leave it empty, which the release at
    // the end does.
    single_window_holder& holder = physical_selection_list_window();
    int made = 0;
    // Counts its calls and names the windows in order, so the test can tell a new window from an
    // old one.
    auto make = [&made] {
        ++made;
        auto w = std::make_unique<QDialog>();
        w->setObjectName(QString("list %1").arg(made));
        return std::unique_ptr<QWidget>(std::move(w));
    };
    // Nothing to replace yet: a replacement makes no window.
    EXPECT_EQ(holder.replace(make), nullptr);
    EXPECT_EQ(made, 0);

    QWidget* first = holder.get_or_create(make);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(holder.get_or_create(make), first) << "made on first use only";
    EXPECT_EQ(made, 1);

    struct shown {
        bool visible;
        QPoint at;
    };
    // A replacement takes over place and visibility, tried for a shown and a hidden window. The
    // second round replaces the window that the first one made.
    for (const shown& s : {shown{true, QPoint(120, 90)}, shown{false, QPoint(40, 300)}}) {
        QWidget* old = holder.current();
        old->move(s.at);
        old->setVisible(s.visible);
        // A QPointer becomes null when its widget is deleted, so it can be asked afterwards,
        // unlike the plain pointer.
        QPointer<QWidget> gone(old);
        QWidget* fresh = holder.replace(make);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh->objectName(), QString("list 1"));
        EXPECT_TRUE(gone.isNull()) << "the old window is deleted";
        EXPECT_EQ(fresh->isVisible(), s.visible);
        EXPECT_EQ(fresh->pos(), s.at);
    }

    // A factory that gives nothing keeps the window there is.
    QWidget* kept = holder.current();
    EXPECT_EQ(holder.replace([] { return std::unique_ptr<QWidget>(); }), kept);

    // Two entries with a gap between them: the lookups below try a present one, a missing second
    // key and a missing first key.
    drag_cursors()[1][0] = QCursor(Qt::DragMoveCursor);
    drag_cursors()[1][2] = QCursor(Qt::DragCopyCursor);
    ASSERT_NE(find_drag_cursor(1, 2), nullptr);
    EXPECT_EQ(find_drag_cursor(1, 2)->shape(), Qt::DragCopyCursor);
    EXPECT_EQ(find_drag_cursor(1, 1), nullptr);
    EXPECT_EQ(find_drag_cursor(3, 0), nullptr);

    // The release has to delete the window and empty both the holder and the cursor table.
    QPointer<QWidget> last(holder.current());
    release_program_windows();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(holder.current(), nullptr);
    EXPECT_TRUE(drag_cursors().empty());
}

TEST(ProgramWindows, ToolWindowsGoWithTheirNetworkOnly)
{
    test_app();
    tool_window_list list;
    auto kept = std::make_shared<CDALINetwork>();
    auto removed = std::make_shared<CDALINetwork>();
    auto expired = std::make_shared<CDALINetwork>();
    // A network equal in everything but identity still counts as gone.
    auto look_alike = std::make_shared<CDALINetwork>();
    // One window with its network and whether it should outlive the first clean-up.
    struct window_case {
        const char* name;
        std::shared_ptr<CDALINetwork> network;  // null: works on none
        bool survives_first;
    };
    const window_case cases[] = {
        {"on the kept network", kept, true},
        {"on a removed network", removed, false},
        {"on an expired network", expired, false},
        {"on a look-alike", look_alike, false},
        {"on no network", nullptr, true},
    };
    std::vector<QPointer<QWidget>> windows;
    for (const window_case& c : cases) {
        // Made without a parent or an owner in this test; deletion comes through the list, apart
        // from the one deleted by hand below.
        auto* w = new QDialog;
        w->setObjectName(c.name);
        w->show();
        windows.emplace_back(w);
        if (c.network) list.add(w, c.network);
        else list.add(w);
    }
    expired.reset();
    // Compares networks by identity. Of five windows three go; the one on the kept network and the
    // one without a network stay.
    EXPECT_EQ(list.close_orphans({kept, std::make_shared<CDALINetwork>()}), 3u);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(!windows[i].isNull(), cases[i].survives_first) << cases[i].name;
    EXPECT_EQ(list.size(), 2u);

    // A window the user closed for good is dropped; the rest go when their
    // network goes.
    delete windows[4].data();
    // The list notices the deletion by itself, without a call to it. The deleted window was the
    // one on no network, which close_orphans would have kept.
    EXPECT_EQ(list.size(), 1u);
    // With no network left in the program, the window on the formerly kept one is an orphan too.
    EXPECT_EQ(list.close_orphans({}), 1u);
    EXPECT_TRUE(windows[0].isNull());
    EXPECT_EQ(list.size(), 0u);
}
