// The wizards and the command selection panel on Qt's offscreen platform:
// their models decide, the views build and pass the user's input on; the
// addressing wizard runs the engine on a simulated bus end to end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QTreeWidget>
#include <QProgressBar>
#include <QUrl>
#include <QAbstractButton>
#include <QRadioButton>

#include <cstdlib>
#include <random>

#include "configurator/app/tests/qt_test_app.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_hint_dialog.h"
#include "configurator/ui/animation_control.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "test_population.h"

using namespace test_population;

namespace {

// Runs the Qt event loop in rounds of at most 10 ms until done() holds or ms have passed. The
// pages move on only while events are processed here, so a plain sleep would leave the wizard
// standing. A timeout gives false and fails nothing by itself, so callers whose later checks need
// the state wrap the call in ASSERT_TRUE.
template <class Pred>
bool spin_until(Pred&& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) test_app().processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met in the last round still counts. done() is
    // therefore called repeatedly and must not change what it tests.
    return done();
}

// A simulated bus and a network joined to it. Both members have default initialisers, which run
// before the constructor's body, so the body can use them although they are declared below it.
struct bus_fixture {
    bus_fixture(int gear_count)
    {
        network->set_bus_interface(bus);
        bus->dali24 = false;
        // The fixed seed gives the gear the same 24-bit numbers in every run, so a failing search
        // can be repeated. Address 255 means that a gear has no short address yet; the run has to
        // assign one.
        std::mt19937 rng(7);
        for (int i = 0; i < gear_count; ++i) bus->add(std::make_unique<sim_gear>(rng() & 0xFFFFFF, 255, 900 + i));
    }
    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
};

// Checks both directions of the start page: the remembered choices set the boxes, and
// validatePage() turns the boxes into the engine's options and writes the choices back.
TEST(AddressingWizard, StartPageOffersTheRememberedChoices)
{
    test_app();
    // The remembered choices outlive any single wizard. They are set before the wizard is built,
    // because the page takes its first state from them.
    addressing_start_model::remembered() = wizard_choice::initial;
    bus_fixture f(0);
    CDaliAddrWizard wizard(nullptr, f.network);
    wizard.show();
    addressing_start_page& start = *wizard.start_page;
    EXPECT_TRUE(start.extension->isChecked());
    for (QCheckBox* box : start.kinds) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_FALSE(start.physical_selection->isChecked());
    EXPECT_TRUE(start.invisible->isChecked());

    // A new installation greys the kinds and handles every kind anyway.
    start.kinds[1]->setChecked(false);
    start.new_installation->setChecked(true);
    EXPECT_FALSE(start.kinds[0]->isEnabled());
    // A new installation is confirmed before the page validates. The replaced prompt answers Yes
    // without a person at the screen.
    start.prompts.confirm = [](const std::wstring&) { return true; };
    ASSERT_TRUE(start.validatePage());
    EXPECT_EQ(start.chosen.mode, addressing_mode::new_installation);
    EXPECT_TRUE(start.chosen.control_devices);
    // Masked, because the remembered value holds further choices beside the mode; only the mode's
    // bits are compared.
    EXPECT_EQ(addressing_start_model::remembered() & wizard_choice::mode_new, wizard_choice::mode_new);
    // Put back because the value is shared by the whole test program; a later wizard would
    // otherwise open on the new installation.
    addressing_start_model::remembered() = wizard_choice::initial;
}

// The wizard searches into its clone of the network, and the document's network is filled by
// copy_back() alone. Both are checked on either side of that call, so a run writing straight into
// the document would fail here.
TEST(AddressingWizard, RunsTheSearchAndCopiesTheResultBackOnFinish)
{
    test_app();
    addressing_start_model::remembered() = wizard_choice::initial;
    bus_fixture f(3);
    CDaliAddrWizard wizard(nullptr, f.network);
    int questions = 0;
    wizard.search_page->prompts.ask = [&](const std::wstring&) { return ++questions, true; };
    wizard.search_page->prompts.tell = [&](const std::wstring&) {};
    // Set before next(), which enters the search page and starts the run on the engine's own
    // thread.
    wizard.search_page->engine.pause_percent = 0;
    wizard.show();
    wizard.next();
    ASSERT_TRUE(spin_until([&] { return wizard.currentPage() == wizard.finish_page; }));
    EXPECT_FALSE(wizard.finish_page->ended_early);
    EXPECT_EQ(wizard.clone()->get_children().size(), 3u);
    EXPECT_GT(wizard.search_page->tree->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(f.network->get_children().empty()) << "the document changes only on Finish";
    // Called directly instead of pressing Finish, so the transfer from the clone is checked apart
    // from the wizard's closing.
    wizard.copy_back();
    EXPECT_EQ(f.network->get_children().size(), 3u);
    // Three gear without addresses must get 0, 1 and 2. One left at 255 would fail this check.
    for (sim_device* d : f.bus->population()) EXPECT_LT(d->short_address, 3);
}

// An offline network or program is asked about first; Yes brings both back
// on-line and the search finds the gear, No leaves them offline and the run
// ends early with nothing sent.
TEST(AddressingWizard, OfflineModeIsAskedAboutBeforeTheSearch)
{
    test_app();
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        addressing_start_model::remembered() = wizard_choice::initial;
        // Fresh for each pass: the hooks read and clear this variable, so it stands for the
        // program's offline state while set_offline() below sets the network's own. One Yes has to
        // clear both.
        bool program_offline = true;
        addressing_hooks().offline_mode = [&] { return program_offline; };
        addressing_hooks().leave_offline_mode = [&] { program_offline = false; };
        bus_fixture f(2);
        f.network->set_offline(true);
        CDaliAddrWizard wizard(nullptr, f.network);
        std::vector<std::wstring> asked;
        wizard.search_page->prompts.ask = [&](const std::wstring& text) {
            asked.push_back(text);
            // The text is stored first, so the size is 1 during the first question. Only that one
            // gets the answer under test; later questions get Yes, so that the run can go through.
            return asked.size() == 1 ? yes : true;
        };
        wizard.search_page->prompts.tell = [](const std::wstring&) {};
        wizard.search_page->engine.pause_percent = 0;
        wizard.show();
        wizard.next();
        ASSERT_TRUE(spin_until([&] { return wizard.currentPage() == wizard.finish_page; }));
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], L"Offline mode is active. Do You want to turn it Off?");
        EXPECT_EQ(program_offline, !yes);
        EXPECT_EQ(f.network->is_offline(), !yes);
        EXPECT_EQ(wizard.finish_page->ended_early, !yes);
        EXPECT_EQ(wizard.clone()->get_children().size(), yes ? 2u : 0u);
        if (!yes) EXPECT_TRUE(f.bus->sent.empty()) << "an offline network is never sent to";
    }
    // The hooks are global and capture program_offline by reference, which ended with the last
    // pass of the loop. Left in place, they would make the next wizard read a dead variable.
    addressing_hooks().offline_mode = nullptr;
    addressing_hooks().leave_offline_mode = nullptr;
    addressing_start_model::remembered() = wizard_choice::initial;
}

// Input devices are picked by hand at the end of the run: the hint window
// comes up, its "Fertigstellen" ends the selection and, with nothing left
// to do, finishes the wizard.
TEST(AddressingWizard, HintWindowEndsTheSelectionOfInputDevices)
{
    test_app();
    addressing_start_model::remembered() = wizard_choice::initial;
    bus_fixture f(2);
    // The other wizard tests leave this off. Here it is needed for the run to reach the selection
    // of input devices by hand.
    f.bus->dali24 = true;
    install_picture_library();
    // Removes the pictures on every way out, also when an ASSERT returns early. It is declared
    // before the wizard, and locals are destroyed in reverse order, so the pictures outlast the
    // wizard and its hint window that show them.
    struct library_scope {
        ~library_scope() { uninstall_picture_library(); }
    } library;
    CDaliAddrWizard wizard(nullptr, f.network);
    wizard.search_page->prompts.ask = [](const std::wstring&) { return true; };
    wizard.search_page->prompts.tell = [](const std::wstring&) {};
    wizard.search_page->engine.pause_percent = 0;
    wizard.show();
    wizard.next();
    // The pointer is tested first, since the hint window need not exist when the waiting begins.
    ASSERT_TRUE(spin_until([&] { return wizard.search_page->hint_window && wizard.search_page->hint_window->isVisible(); }));
    EXPECT_EQ(wizard.search_page->hint_done->text(), QString::fromUtf8("Fertigstellen"));
    MessageHintDialog& hint = *wizard.search_page->hint_window;
    EXPECT_TRUE(hint.animation()->running()) << "the hint plays the double press";
    EXPECT_EQ(hint.animation()->frame_count(), 52);
    EXPECT_TRUE(hint.message_label()->text().startsWith(QString::fromUtf8("Suche nach manuellen Eingabeger")));
    EXPECT_TRUE(wizard.search_page->engine.is_running()) << "the selection waits for the user";
    // Escape does not dismiss the hint: like its button, it posts the
    // hint's action, which ends the selection.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, but the action is only posted. The hint is
    // therefore still up on the next line, and the action runs once spin_until() processes events.
    QApplication::sendEvent(&hint, &escape);
    EXPECT_TRUE(hint.isVisible()) << "the key itself leaves the hint up";
    // Nothing here calls accept(): the wizard has to close by itself when the run ends, and the
    // result must be Accepted, as after Finish.
    ASSERT_TRUE(spin_until([&] { return !wizard.isVisible(); }, 10000));
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_FALSE(wizard.search_page->engine.is_running());
    EXPECT_EQ(wizard.clone()->get_children().size(), 2u);
    // A run has to take each device out of the initialised state again, otherwise it would go on
    // taking part in address searches.
    for (sim_device* d : f.bus->population()) EXPECT_FALSE(d->initialised);
}

// The hint window is 223 x 72 dialog units (more only where its texts need
// it) and its controls carry the item ids of template 253.
TEST(AddressingWizard, TheHintWindowHasItsTemplatesSizeAndItemIds)
{
    test_app();
    MessageHintDialog hint;
    hint.adjustSize();
    // Dialog units depend on the font, so the expected pixels are converted with the hint itself.
    // The comparison is a lower bound, because longer texts may widen the window.
    EXPECT_GE(hint.width(), dialog_units_to_pixels_x(&hint, 223));
    EXPECT_GE(hint.height(), dialog_units_to_pixels_y(&hint, 72));
    // Finds a control by its dlg_item_id property. A widget without that property yields 0 and so
    // never matches one of the ids asked for; an id that is not there gives null.
    const auto item = [&hint](int id) -> QWidget* {
        for (QWidget* w : hint.findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    EXPECT_EQ(item(1341), hint.message_label());
    EXPECT_EQ(item(1787), hint.detail_label());
    EXPECT_EQ(item(1529), hint.action_button());
    EXPECT_EQ(item(1518), static_cast<QWidget*>(hint.animation()));
    EXPECT_NE(item(1519), nullptr);
}

// Finish while luminaires are selected by hand ends only the selection:
// the wizard stays and moves on to its finish page when the run ends.
TEST(AddressingWizard, FinishDuringTheLuminaireSelectionKeepsTheWizard)
{
    test_app();
    addressing_start_model::remembered() = wizard_choice::initial | wizard_choice::physical_selection;
    bus_fixture f(2);
    CDaliAddrWizard wizard(nullptr, f.network);
    wizard.search_page->prompts.ask = [](const std::wstring&) { return true; };
    wizard.search_page->prompts.tell = [](const std::wstring&) {};
    wizard.search_page->engine.pause_percent = 0;
    wizard.show();
    wizard.next();
    // The flag is set on the engine's thread and read here, hence the atomic load. accept() must
    // come while the selection is active, otherwise it would not test the special case.
    ASSERT_TRUE(spin_until([&] { return wizard.search_page->engine.luminaire_selection_active.load(); }));
    wizard.accept();
    // Checked with no events processed since accept(), so this shows that the call itself neither
    // closes nor hides the wizard. It only sets physical_selection_done, which lets the engine go
    // on.
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(wizard.search_page->engine.physical_selection_done.load());
    ASSERT_TRUE(spin_until([&] { return wizard.currentPage() == wizard.finish_page; }, 10000));
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_FALSE(wizard.search_page->engine.luminaire_selection_active.load());
    addressing_start_model::remembered() = wizard_choice::initial;
}

// Cancels a search of eight gear that has begun to find devices. reject() has to stop the engine
// before it returns, the document must stay empty and the bus must be left out of the initialised
// state.
TEST(AddressingWizard, CancelStopsTheEngineAndLeavesTheDocument)
{
    test_app();
    bus_fixture f(8);
    // Held by pointer so that the test can destroy the wizard before it looks at the devices.
    auto wizard = std::make_unique<CDaliAddrWizard>(nullptr, f.network);
    wizard->search_page->prompts.ask = [](const std::wstring&) { return true; };
    wizard->search_page->prompts.tell = [](const std::wstring&) {};
    wizard->show();
    wizard->next();
    // The result is not asserted: whether or not a device was found in time, the checks after
    // reject() must hold.
    spin_until([&] { return !wizard->clone()->get_children().empty(); }, 10000);
    wizard->reject();
    // Read straight after reject() with no event loop between, so an engine that is merely asked
    // to stop would fail.
    EXPECT_FALSE(wizard->search_page->engine.is_running());
    EXPECT_TRUE(f.network->get_children().empty());
    wizard.reset();
    for (sim_device* d : f.bus->population()) EXPECT_FALSE(d->initialised);
}

// A new installation deletes every address of the bus: Next asks first,
// and No stays on the start page with nothing sent and the list kept.
TEST(AddressingWizard, ANewInstallationIsConfirmedBeforeAnythingIsDeleted)
{
    test_app();
    addressing_start_model::remembered() = wizard_choice::initial;
    bus_fixture f(0);
    f.bus->add(std::make_unique<sim_gear>(0x123456, 0, 900));
    // The pointer is kept to compare the node itself at the end: an equal node put in its place
    // would not pass.
    const device_ptr kept = f.network->get_or_add_sub_device(found_type::unknown_gear, 0, device_class::control_gear);
    CDaliAddrWizard wizard(nullptr, f.network);
    std::vector<std::wstring> asked;
    bool yes = false;
    // Records the question and then returns yes. The variable is captured by reference, so the
    // same prompt refuses the first Next and agrees to the second.
    wizard.start_page->prompts.confirm = [&](const std::wstring& text) { return asked.push_back(text), yes; };
    wizard.search_page->prompts.ask = [](const std::wstring&) { return true; };
    wizard.search_page->prompts.tell = [](const std::wstring&) {};
    wizard.search_page->engine.pause_percent = 0;
    wizard.show();
    wizard.start_page->new_installation->setChecked(true);
    wizard.next();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(L"nicht r\u00fcckg\u00e4ngig"), std::wstring::npos);
    EXPECT_EQ(wizard.currentPage(), wizard.start_page);
    // A refused Next must not have sent a single frame, not even a query.
    EXPECT_TRUE(f.bus->sent.empty());
    EXPECT_EQ(wizard.clone()->get_children().size(), 1u);

    yes = true;
    wizard.next();
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_TRUE(spin_until([&] { return wizard.currentPage() == wizard.finish_page; }));
    EXPECT_FALSE(f.bus->sent.empty());
    wizard.reject();
    EXPECT_EQ(f.network->get_children().front(), kept) << "Cancel leaves the document";
    addressing_start_model::remembered() = wizard_choice::initial;
}

// The question whether to replace a device offers Cancel: it ends the run
// and closes the wizard as its own Cancel does.
TEST(AddressingWizard, CancelInTheReplaceQuestionEndsTheRun)
{
    test_app();
    addressing_start_model::remembered() = wizard_choice::initial;
    bus_fixture f(0);
    f.bus->add(std::make_unique<sim_gear>(0x123456, 0, 900));
    f.bus->add(std::make_unique<sim_gear>(0x234567, 1, 901));
    // Nodes of another type where the gear answer: each is asked about.
    for (uint8_t a : {0, 1}) f.network->get_or_add_sub_device(5, a, device_class::control_gear);
    CDaliAddrWizard wizard(nullptr, f.network);
    int asked = 0;
    // Counts the question and answers Cancel. Two nodes differ from what the bus holds, so a run
    // that went on after the first Cancel would ask a second time, and the count of 1 below would
    // fail.
    wizard.search_page->prompts.ask_or_cancel = [&](const std::wstring&) { return ++asked, IDCANCEL; };
    wizard.search_page->prompts.ask = [](const std::wstring&) { return true; };
    wizard.search_page->prompts.tell = [](const std::wstring&) {};
    wizard.search_page->engine.pause_percent = 0;
    wizard.show();
    // Working on the current list keeps the gear at addresses 0 and 1, where they meet the nodes
    // of type 5.
    wizard.start_page->current_list->setChecked(true);
    wizard.next();
    ASSERT_TRUE(spin_until([&] { return !wizard.isVisible(); }, 10000)) << "Cancel closes the wizard";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_FALSE(wizard.search_page->engine.is_running());
    for (const device_ptr& d : f.network->get_children()) EXPECT_EQ(d->type, 5) << "the document keeps its devices";
    for (sim_device* d : f.bus->population()) EXPECT_FALSE(d->initialised);
    addressing_start_model::remembered() = wizard_choice::initial;
}

// Steps through the switching by hand, without waiting for timers: all lamps on, then gear 5 down
// to 0 switched off, then all on again. The gear are nodes in the network only; the simulated bus
// just records the frames sent.
TEST(DeviceFinder, SwitchesTheGearOffOneAfterTheOther)
{
    test_app();
    bus_fixture f(0);
    for (int a = 0; a < 6; ++a) f.network->get_or_add_sub_device(248, static_cast<uint8_t>(a), 0);
    CDaliQuillonWizard wizard(nullptr, f.network);
    wizard.prompts.tell = [](const std::wstring&) { ADD_FAILURE() << "no message for six gear in order"; };
    wizard.show();
    EXPECT_TRUE(wizard.model.may_switch());
    wizard.next();
    EXPECT_TRUE(wizard.count_hint->isVisible());
    EXPECT_TRUE(wizard.currentPage()->isComplete());
    EXPECT_TRUE(wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    // Each page carries the side picture beside its own controls.
    const int ids[3] = {wizard.startId(), wizard.currentId(), wizard.currentPage()->nextId()};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(wizard.side_pictures[i], nullptr) << i;
        EXPECT_TRUE(wizard.page(ids[i])->isAncestorOf(wizard.side_pictures[i])) << i;
    }
    wizard.start_switching();
    EXPECT_EQ(wizard.step_display->text(), QString("ON"));
    wizard.run_step();
    EXPECT_EQ(wizard.step_display->text(), QString("5"));
    // The bar starts empty with every step and fills in 5 % ticks.
    ASSERT_NE(wizard.progress_bar, nullptr);
    EXPECT_EQ(wizard.progress_bar->value(), 0);
    wizard.progress_tick();
    wizard.progress_tick();
    EXPECT_EQ(wizard.progress_bar->value(), 10);
    // Two ticks have brought the bar to 10; thirty more would make 160, so this shows that it
    // stops at 100.
    for (int i = 0; i < 30; ++i) wizard.progress_tick();
    EXPECT_EQ(wizard.progress_bar->value(), 100);
    ASSERT_GE(f.bus->sent.size(), 2u);
    // 0xFF addresses all gear as a command, and 0x05 is DALI's recall of the maximum level.
    EXPECT_EQ(f.bus->sent[0].data, 0xFF05u);
    // For short address 5 the first byte is 5 * 2 + 1 = 0x0B, where the low bit marks a command;
    // the second byte 0x00 is OFF.
    EXPECT_EQ(f.bus->sent[1].data, 0x0B00u) << "gear A5 goes off first";
    // The first step showed 5, so five more go through 4, 3, 2 and 1 to 0. The step after that
    // starts the round again with ON.
    for (int i = 0; i < 5; ++i) wizard.run_step();
    EXPECT_EQ(wizard.step_display->text(), QString("0"));
    wizard.run_step();
    EXPECT_EQ(wizard.step_display->text(), QString("ON"));
    wizard.accept();
    EXPECT_EQ(f.bus->sent.back().data, 0xFF05u) << "Finish switches every lamp on";
}

// Two separate conditions are broken one at a time: six gear with a gap in their addresses, and
// five gear without one. Too few gear bring a message box, a wrong order shows the warning on the
// page, and both block the way on.
TEST(DeviceFinder, RefusesTooFewOrUnorderedGear)
{
    test_app();
    bus_fixture f(0);
    // Six gear, so the count is sufficient, but address 3 is missing and the order check fails.
    for (int a : {0, 1, 2, 4, 5, 6}) f.network->get_or_add_sub_device(248, static_cast<uint8_t>(a), 0);
    device_finder_model model;
    model.set_network(f.network);
    EXPECT_FALSE(model.in_order());
    EXPECT_FALSE(model.may_switch());
    EXPECT_NE(model.order_warning().find(L"A0\u2026A5"), std::wstring::npos);

    bus_fixture five(0);
    for (int a = 0; a < 5; ++a) five.network->get_or_add_sub_device(248, static_cast<uint8_t>(a), 0);
    CDaliQuillonWizard wizard(nullptr, five.network);
    int told = 0;
    wizard.prompts.tell = [&](const std::wstring&) { ++told; };
    wizard.show();
    wizard.next();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(wizard.currentPage()->isComplete());
    EXPECT_FALSE(wizard.count_hint->isVisible()) << "no instruction to go on";
    // Refused: no wizard button leads anywhere; the user can only cancel.
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(wizard.button(QWizard::CancelButton)->isEnabled());
    // QWizard shows its Commit button in place of Next on a commit page, so the button carries the
    // ordinary forward text.
    EXPECT_EQ(wizard.button(QWizard::CommitButton)->text(), QString::fromUtf8("Weiter"));

    // Six gear out of order are refused on the count page just the same.
    CDaliQuillonWizard unordered(nullptr, f.network);
    unordered.prompts.tell = [](const std::wstring&) { ADD_FAILURE() << "six gear are enough"; };
    unordered.show();
    unordered.next();
    EXPECT_TRUE(unordered.warning->isVisible());
    QStringList lines;
    for (const QLabel* label : unordered.warning->findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("WARNUNG:"),
                                  QString::fromUtf8("Die Vorschaltgeräte müssen in aufsteigender Reihenfolge von A0…A5 sein!"),
                                  QString::fromUtf8("Bitte neu adressieren oder sortieren Sie die Geräte!")}));
    EXPECT_FALSE(unordered.button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(unordered.button(QWizard::NextButton)->isEnabled());
    // The delay runs to the next full second: from 3.25 s to 4 s are 750 ms. Counting from the
    // elapsed time keeps late timers from adding up.
    EXPECT_EQ(device_finder_model::next_tick_delay(3.25), 750);
    struct progress_case {
        int tick;
        double elapsed;
        int delay;
    };
    // Tick n is due at n * 50 ms, and the delay is kept between 1 and 50 ms. Tick 1 at 0.04 s
    // waits the remaining 10 ms; tick 2 at 0.2 s is overdue and waits 1; tick 20 at 0.5 s would
    // have 500 ms left but waits 50; tick 3 at 0.15 s is due just now and also waits 1.
    for (const progress_case& c : {progress_case{1, 0.0, 50}, progress_case{1, 0.04, 10}, progress_case{2, 0.2, 1},
                                   progress_case{20, 0.5, 50}, progress_case{3, 0.15, 1}})
        EXPECT_EQ(device_finder_model::next_progress_delay(c.tick, c.elapsed), c.delay) << c.tick << " " << c.elapsed;
}

// Bit n of the mask allows frame type n, so 0x04 leaves only type 2, and 0x1F allows types 0 to 4.
// The panel starts on a type the mask forbids and moves off it when set_allowed_types() is called.
TEST(CommandSelection, FrameTypesFollowTheAllowedMask)
{
    test_app();
    CommandSelectionPanel panel(0xFEFE, 0x04);
    panel.show();
    // The window opens on the DALI editor, its radio disabled.
    EXPECT_TRUE(panel.radios[0]->isChecked());
    EXPECT_FALSE(panel.radios[0]->isEnabled());
    EXPECT_TRUE(panel.set_allowed_types(0x04));
    EXPECT_EQ(panel.model.current_type, command_type::dali24);
    EXPECT_TRUE(panel.radios[2]->isChecked());

    // A Korrel command while Korrel is not allowed loads but does not switch.
    panel.set_command(3, 0x030560);
    EXPECT_EQ(panel.model.current_type, command_type::dali24);
    EXPECT_EQ(panel.model.korrel_value, 0x030560);

    EXPECT_FALSE(panel.set_dali_commands({{2, 0xFF05}, {6, 0x0BFE30}}));
    panel.set_allowed_types(0x1F);
    panel.set_command(4, 128);
    std::vector<int32_t> out;
    // Starts as true so that the false below proves that get_commands() writes it.
    bool repeat = true;
    panel.get_commands(out, repeat);
    EXPECT_EQ(out, std::vector<int32_t>{128});
    EXPECT_FALSE(repeat);
    EXPECT_TRUE(panel.set_dali_commands({{2, 0xFF05}, {13, 0xFF06}}));
    // The vector still holds 128 from the call before. Getting exactly two values shows that the
    // list is replaced and not appended to, and that the commands come back in the order given.
    panel.get_commands(out, repeat);
    EXPECT_EQ(out, (std::vector<int32_t>{0xFF05, 0xFF06}));
}

// The start page's two buttons open the app's store pages the settings
// name; a store without an address, or with one that is not https, keeps
// its button disabled and opens nothing.
TEST(DeviceFinder, StoreButtonsOpenOnlyTheirHttpsAddresses)
{
    test_app();
    bus_fixture f(0);
    // Set before the wizard is built, since the buttons' state follows from the addresses. The
    // first address has spaces around it, which must be gone when it is opened; the second has a
    // scheme that is refused.
    device_finder_hooks().store_address = [](int store) {
        return store == app_store::apple ? std::wstring(L" https://apps.example.test/quillon ")
                                         : std::wstring(L"file:///etc/passwd");
    };
    CDaliQuillonWizard wizard(nullptr, f.network);
    std::vector<QString> opened;
    // Takes the place of the real opening, so that no browser starts and the addresses can be
    // compared.
    wizard.open_link = [&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    };
    wizard.show();
    ASSERT_NE(wizard.store_buttons[app_store::apple], nullptr);
    ASSERT_NE(wizard.store_buttons[app_store::google_play], nullptr);
    EXPECT_EQ(wizard.store_buttons[app_store::apple]->text(), QString("Apple App Store"));
    EXPECT_EQ(wizard.store_buttons[app_store::google_play]->text(), QString("Google Play"));
    EXPECT_TRUE(wizard.store_buttons[app_store::apple]->isEnabled());
    EXPECT_FALSE(wizard.store_buttons[app_store::google_play]->isEnabled());
    wizard.store_buttons[app_store::apple]->click();
    // Qt ignores click() on a disabled button, so only the first store's address may be in the
    // list.
    wizard.store_buttons[app_store::google_play]->click();
    EXPECT_EQ(opened, std::vector<QString>{QString("https://apps.example.test/quillon")});
    device_finder_hooks().store_address = nullptr;

    struct address_case {
        const wchar_t* address;
        bool opened;
    };
    const address_case cases[] = {
        {L"https://store.example.test/app?id=1", true}, {L"HTTPS://store.example.test/", true},
        {L"http://store.example.test/", false},         {L"https://", false},
        {L"https:///path", false},                      {L"https://a.test/x y", false},
        {L"https://a.test/\nsecond", false},            {L"", false},
        {L"javascript:alert(1)", false},
    };
    // An empty result means refused; an address that may be opened comes back non-empty.
    for (const address_case& c : cases)
        EXPECT_EQ(!openable_store_address(c.address).empty(), c.opened) << std::string(QString::fromWCharArray(c.address).toUtf8());
}

}  // namespace
