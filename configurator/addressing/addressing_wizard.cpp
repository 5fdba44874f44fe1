/*
 * Builds the dialogs around addressing: a three-page wizard that searches for and addresses
 * devices, a device finder that sends switching frames step by step, and a panel for editing a
 * command. In the wizard, the start page turns its boxes into a choice, the search page starts the
 * engine with it, and the engine's worker thread reports through an event queue that is drained on
 * the user-interface thread. The run works on a clone of the network, which is written back after
 * the dialog was accepted. The finder is paced by two single-shot timers that set themselves
 * again. The panel reads its fields into its model before each change and refreshes them
 * afterwards.
 */
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/addressing/physical_selection_dialog.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/message_hint_dialog.h"
#include "configurator/ui/picture_control.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>
#include <QDialog>
#include <QPushButton>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "common/text/text.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/frames.h"
#include "configurator/texts/resource_strings.h"

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// A text of the addressing wizard in the running language: the English
// table's text of the key when there is one, else the German text. The key
// is the string id where the wizard's text has one; a text of a dialog
// control has the key dialog id x 10000 + control id (the dialog's own
// caption control 0), which lies above every string id.
std::wstring wizard_wtext(unsigned key, const std::wstring& german)
{
    std::wstring text = load_resource_string(key);
    return text.empty() ? german : text;
}
QString wizard_text(unsigned key, const char* german) { return q(wizard_wtext(key, utf8_to_wstring(german))); }

// Local time of day in seconds, so 01:02:03.500 gives 3723.5. It falls back to 0 at midnight, so
// code that subtracts two readings has to expect a negative difference.
double seconds_of_day()
{
    const QTime t = QTime::currentTime();
    return t.hour() * 3600.0 + t.minute() * 60.0 + t.second() + t.msec() / 1000.0;
}

}  // namespace

// The functions keep the bare parent pointer, so they must not outlive that widget. The pages and
// the finder here store them in themselves and pass themselves as the parent.
wizard_prompts default_prompts(QWidget* parent)
{
    wizard_prompts p;
    p.ask = [parent](const std::wstring& text) {
        return app_message_box(text, MB_YESNO | MB_ICONQUESTION, 0, parent) == IDYES;
    };
    p.tell = [parent](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONINFORMATION, 0, parent); };
    // Gives back the button's id instead of a bool, because the caller has to tell No from Cancel.
    p.ask_or_cancel = [parent](const std::wstring& text) {
        return app_message_box(text, MB_YESNOCANCEL | MB_ICONQUESTION, 0, parent);
    };
    // No is the default button, so pressing Enter by habit does not confirm.
    p.confirm = [parent](const std::wstring& text) {
        return app_message_box(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, 0, parent) == IDYES;
    };
    return p;
}

// ---- Start page ----

addressing_start_page::addressing_start_page(QWidget* parent) : QWizardPage(parent)
{
    // An example of the key: dialog 170 x 10000 + 0 is the caption, and 1701075 below is control
    // 1075 of the same dialog.
    setTitle(wizard_text(1700000, "DALI Adressierungs Wizard - Start"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(wizard_text(
        1703143, "Dieser Wizard begleitet Sie durch die Schritte bei der Gerätesuche am DALI Bus.")));
    current_list = new QRadioButton(wizard_text(1701075, "&1. aktuelle Geräteliste (auslesen des bereits adresierten DALI Bus)"));
    extension = new QRadioButton(wizard_text(1701074, "&2. Systemerweiterung (sucht nur unadressierte Geräte)"));
    new_installation =
        new QRadioButton(wizard_text(1701073, "&3. komplette Neuinstallation (alte Geräteliste wird gelöscht)"));
    layout->addWidget(current_list);
    layout->addWidget(extension);
    // The order is binding: initializePage and validatePage tie boxes 0 to 3 to the model's flags
    // by index, and the text keys count up from 1701577 along with it.
    const char* kind_texts[4] = {"Control Gears", "Control Devices (Random Addressing)",
                                 "Input Devices (Physical Selection)", "DALI24 bit Devices"};
    for (int i = 0; i < 4; ++i) {
        kinds[i] = new QCheckBox(wizard_text(1701577 + static_cast<unsigned>(i), kind_texts[i]));
        auto* row = new QHBoxLayout;
        // Indents the boxes so that they read as belonging to the extension choice above them.
        row->addSpacing(18);
        row->addWidget(kinds[i]);
        layout->addLayout(row);
    }
    layout->addWidget(new_installation);
    layout->addWidget(new QLabel(wizard_text(
        1701010, "Die Adressierung erfolgt automatisch (empfohlen) oder mit der \"Physical Selection\" Methode:")));
    physical_selection = new QCheckBox(wizard_text(1701138, "\"Physical Selection\" Methode für Leuchten verwenden"));
    layout->addWidget(physical_selection);
    layout->addWidget(new QLabel(wizard_text(
        1701011, "Die Gerätesuche kann \"unsichtbar\" oder mit optischer Anzeige der gefundenen Geräte erfolgen:")));
    invisible = new QCheckBox(wizard_text(1701137, "\"unsichtbare\" Suche nach Geräten am Bus"));
    layout->addWidget(invisible);
    layout->addWidget(new QLabel(wizard_text(1703144, "Klicken Sie \"weiter\" um fortzufahren...")));
    layout->addStretch();
    // Changing from one button to another fires toggled twice, for the one going off and the one
    // going on. The mode is therefore worked out from the state of the buttons, not from the
    // sender, and both calls come to the same result. If neither of the two buttons asked is
    // checked, it is the system extension.
    const auto on_mode = [this] {
        model.set_mode(new_installation->isChecked() ? addressing_mode::new_installation
                       : current_list->isChecked()   ? addressing_mode::current_device_list
                                                     : addressing_mode::system_extension);
        for (QCheckBox* box : kinds) box->setEnabled(model.kind_boxes_enabled());
    };
    for (QRadioButton* radio : {current_list, extension, new_installation}) connect(radio, &QRadioButton::toggled, this, on_mode);
    prompts = default_prompts(this);
}

// setChecked fires toggled too and so runs on_mode, which writes the same mode back. Qt ignores
// the unchecking of the checked button in an auto-exclusive group, so there is no moment in
// between without a choice that would put another mode into the model.
void addressing_start_page::show_mode()
{
    current_list->setChecked(model.mode() == addressing_mode::current_device_list);
    extension->setChecked(model.mode() == addressing_mode::system_extension);
    new_installation->setChecked(model.mode() == addressing_mode::new_installation);
    // Needed here as well, because toggled does not fire when the buttons already stand right.
    for (QCheckBox* box : kinds) box->setEnabled(model.kind_boxes_enabled());
}

// activate comes first, because the boxes and the mode buttons are filled from the model after it.
void addressing_start_page::initializePage()
{
    model.activate();
    kinds[0]->setChecked(model.control_gears);
    kinds[1]->setChecked(model.control_devices);
    kinds[2]->setChecked(model.input_devices);
    kinds[3]->setChecked(model.dali24_devices);
    physical_selection->setChecked(model.physical_selection_for_luminaires);
    invisible->setChecked(model.invisible_search);
    show_mode();
}

// Takes the boxes into the model before model.next() makes the choice from them. The boxes are
// stored even if the user then declines the question, so the page comes back as it was left. A
// missing confirm function counts as a refusal, and false keeps the wizard on this page.
bool addressing_start_page::validatePage()
{
    model.control_gears = kinds[0]->isChecked();
    model.control_devices = kinds[1]->isChecked();
    model.input_devices = kinds[2]->isChecked();
    model.dali24_devices = kinds[3]->isChecked();
    model.physical_selection_for_luminaires = physical_selection->isChecked();
    model.invisible_search = invisible->isChecked();
    // A new installation deletes every address of the bus as soon as the
    // search starts: the user says so first, or stays here.
    if (new_installation->isChecked() &&
        !(prompts.confirm && prompts.confirm(addressing_text(addressing_text_id::new_installation_question))))
        return false;
    // The search page holds a reference to this page and reads chosen when it starts the engine,
    // so it has to be set before the page lets go.
    chosen = model.next();
    return true;
}

// ---- Search page ----

addressing_search_page::addressing_search_page(QWidget* parent, const addressing_start_page& start)
    : QWizardPage(parent), start_(start)
{
    setTitle(wizard_text(1470000, "DALI Adressierungs- Wizard - Gerätesuche"));
    auto* layout = new QVBoxLayout(this);
    // The texts of these three labels last until the page is entered; then show_state replaces
    // them from a fresh model.
    title = new QLabel(wizard_text(1471183, "Suche bereits installierte Geräte:"));
    status = new QLabel(wizard_text(1471184, "Adresse:"));
    detail = new QLabel(wizard_text(1471185, "Reading Device:"));
    device_bar = new QProgressBar;
    device_bar->setRange(0, 128);
    percent_bar = new QProgressBar;
    percent_bar->setRange(0, 100);
    tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    for (QWidget* w : std::initializer_list<QWidget*>{title, status, detail, device_bar, percent_bar, tree}) layout->addWidget(w);
    detail->hide();
    percent_bar->hide();
    prompts = default_prompts(this);
    // The worker nudges the view from its own thread; the drain runs on
    // the user-interface thread, and not at all once the page is gone.
    engine.events.notify = [this] { QMetaObject::invokeMethod(this, [this] { drain_events(); }, Qt::QueuedConnection); };
    // Every search starts with a fresh list window where the last one was.
    if (const auto& replace = physical_selection_window_hooks().replace) replace();
}

// Stops the worker before the engine, the event queue and the widgets it reports to are destroyed.
addressing_search_page::~addressing_search_page() { stop_engine(); }

// The window comes from a hook and may be missing, in which case nothing is shown. It is placed
// only while hidden, so a window the user has moved stays put while its list is updated.
void addressing_search_page::show_selection_list()
{
    const auto& window_of = physical_selection_window_hooks().window;
    PhysicalSelectionListDialog* window = window_of ? window_of(true) : nullptr;
    if (!window) return;
    if (!window->isVisible()) {
        const QPoint corner = mapToGlobal(QPoint(0, 0));
        window->move(corner.x() + 250, corner.y() + 60);
        window->show();
    }
    window->refresh_list();
}

// The abort flag is taken down last, once the engine has stopped, so that it does not carry over
// into the next use of the bus interface. Several ways of leaving the page end here one after the
// other, so it must stay possible to call this with no run going on.
void addressing_search_page::stop_engine()
{
    engine.stop();
    if (network_ && network_->bus_interface) network_->bus_interface->abort_flag = false;
}

// The window is built at the first call and then used again until release_hint_window drops it. A
// later call empties the detail text, places the window anew and restarts the animation.
void addressing_search_page::show_hint_window()
{
    if (!hint_window) {
        hint_window = new MessageHintDialog(this);
        hint_window->setWindowTitle(wizard_text(2530000, "Benutzereingabe"));
        hint_window->set_picture(MessageHintDialog::normal_picture);
        hint_window->set_message_text(wizard_text(
            683, "Suche nach manuellen Eingabegerate:\nDoppelklick auf Geratetaste um dieses zu identifizieren und "
                 "zuzuordnen!"));
        // The button reports with hint_finished_message, which event() of this page picks up and
        // hands to on_hint_finished.
        hint_window->set_action_button(wizard_text(631, "Fertigstellen"), this, hint_finished_message, 0);
        hint_done = hint_window->action_button();
    }
    hint_window->set_detail_text(QString());
    // Beside the wizard where the screen has room, else below the page's
    // title: never over the wizard's title.
    hint_window->adjustSize();
    const QRect wizard_frame = window()->frameGeometry();
    // Takes the larger of frame and content size in each direction, as the frame may not be known
    // before the window was first shown.
    const QSize hint = hint_window->frameGeometry().size().expandedTo(hint_window->size());
    const QScreen* screen = window()->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QPoint beside(wizard_frame.right() + 8, wizard_frame.top());
    // With the wizard's right edge at 1000 and a hint 400 wide, the hint would cover 1008 to 1407,
    // and all of that has to lie on the screen. Without a screen, room is empty and contains
    // nothing, so the place below the title is taken.
    if (room.contains(QRect(beside, hint))) {
        hint_window->move(beside);
    } else {
        const int below_title = title ? title->mapToGlobal(QPoint(0, title->height())).y() + 4 : mapToGlobal(QPoint(0, 0)).y();
        hint_window->move(mapToGlobal(QPoint(0, 0)).x() + 250, below_title);
    }
    hint_window->show();
    hint_window->start_press_animation();
}

// Deleted later, not at once, because the call can start at the window's own button:
// on_hint_finished accepts the wizard, which asks finish_requested, which comes here. hint_done
// points into the window and is cleared along with it.
void addressing_search_page::release_hint_window()
{
    if (!hint_window) return;
    hint_window->hide();
    hint_window->deleteLater();
    hint_window = nullptr;
    hint_done = nullptr;
}

// The event number has to match the message given to set_action_button; everything else goes on to
// the base class.
bool addressing_search_page::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + hint_finished_message)) {
        on_hint_finished();
        return true;
    }
    return QWizardPage::event(e);
}

// Tells the engine that the user is done with the selection. In the last step it also accepts the
// wizard, which leads through CDaliAddrWizard::accept to finish_requested. The page check keeps a
// late message from closing the wizard when another page is already shown.
void addressing_search_page::on_hint_finished()
{
    if (hint_window) hint_window->hide();
    engine.physical_selection_done = true;
    if (engine.is_last_step())
        if (QWizard* w = wizard(); w && w->currentPage() == this) w->accept();
}

// Answers whether the wizard may close now. During the selection of luminaires, or on one of the
// three network kinds named here, Finish ends just the selection: the engine is told, and false
// keeps the wizard open. Otherwise the run is stopped first and true lets it close. The hint
// window goes in both cases.
bool addressing_search_page::finish_requested()
{
    release_hint_window();
    const int kind = network_ ? network_->get_node_kind() : 0;
    if (engine.luminaire_selection_active.load() || kind == node_kind::multi_line_gateway ||
        kind == node_kind::plc_network || kind == node_kind::kirt_websocket_network) {
        // The run goes on after the selection and moves on by itself.
        engine.physical_selection_done = true;
        return false;
    }
    stop_engine();
    return true;
}

// The model and the views are reset first, so nothing of an earlier run stays visible. The offline
// question comes before the start, so that the run already meets the network in its new state.
// Without a network no run is started.
void addressing_search_page::initializePage()
{
    model = addressing_search_model{};
    show_state();
    rebuild_tree();
    ask_to_leave_offline_mode();
    if (network_) engine.start(network_, start_.chosen);
}

// Addressing needs the bus: with the program or the network offline the
// user may switch back on-line first. The search starts either way (an
// offline network then ends it with its message).
void addressing_search_page::ask_to_leave_offline_mode()
{
    const addressing_services& hooks = addressing_hooks();
    // A missing hook counts as the program being on-line.
    const bool program_offline = hooks.offline_mode && hooks.offline_mode();
    const bool network_offline = network_ && network_->is_offline();
    if (!program_offline && !network_offline) return;
    if (!prompts.ask || !prompts.ask(addressing_text(addressing_text_id::leave_offline_mode))) return;
    if (program_offline && hooks.leave_offline_mode) hooks.leave_offline_mode();
    if (network_offline) {
        // The run uses the clone, so the document's network has to be switched as well. It is held
        // weakly and may be gone by now.
        network_->set_offline(false);
        if (const auto document = document_network_.lock()) document->set_offline(false);
    }
}

// Called when the user goes Back. The run has to end here, because the start page can then begin
// another one with a different choice.
void addressing_search_page::cleanupPage()
{
    stop_engine();
    release_hint_window();
}

// Runs on Next, also when drain_events calls next() itself. Without a run the page passes at once;
// during a run the user is asked, and No keeps both the page and the run going.
bool addressing_search_page::validatePage()
{
    if (!engine.is_running()) return true;
    if (!prompts.ask(wizard_wtext(1881, L"M\u00f6chten Sie die weitere Adressierung abbrechen und die restlichen Ger\u00e4te \u00fcberspringen?")))
        return false;
    stop_engine();
    release_hint_window();
    return true;
}

// Next stays enabled during the search, because validatePage asks the user instead of blocking the
// button.
bool addressing_search_page::isComplete() const { return true; }

// Rejecting a CDaliAddrWizard stops the engine on the way, so the page does it directly only when
// it stands outside a wizard.
void addressing_search_page::cancel_run()
{
    if (QWizard* w = wizard()) w->reject();
    else stop_engine();
}

// Walks the network's list of children, which the worker may change during a run. Call it before
// the start or while the worker waits for an answer, as drain_events does.
void addressing_search_page::rebuild_tree()
{
    tree->clear();
    if (!network_) return;
    auto* root = new QTreeWidgetItem(tree, QStringList(q(network_->name.empty() ? L"DALI" : network_->name)));
    for (const auto& child : network_->get_children()) {
        std::wstring address;
        dali_utilities::DALI::short_address_text(address, child->device_class, child->short_address);
        // A child without an address text is listed as "(BCast)", so the line does not begin with
        // a blank.
        std::wstring text = address.empty() ? L"(BCast)" : address;
        text += L" " + child->name;
        if (child->type == found_type::conflict_placeholder) text += L" (Conflict device)";
        new QTreeWidgetItem(root, QStringList(q(text)));
    }
    tree->expandAll();
}

// Writes the whole state each time, not just what changed, so it can be called after any number of
// events. QProgressBar ignores values outside its range, so the bars move only for 0 to 128 and 0
// to 100.
void addressing_search_page::show_state()
{
    const search_view_state& s = model.state;
    title->setText(q(s.title));
    status->setVisible(s.status_visible);
    status->setText(q(s.status));
    detail->setVisible(s.detail_visible);
    detail->setText(q(s.detail));
    device_bar->setVisible(s.device_progress_visible);
    device_bar->setValue(s.device_progress);
    percent_bar->setVisible(s.percent_visible);
    percent_bar->setValue(s.percent);
}

// The model takes in each event and says what to do, and the page does the visible part. Events
// that rebuild the tree, show a message or ask a question have a worker waiting behind them, so
// those branches must end in an answer or in the end of the run. Labels and bars are written once
// after the batch, from the state the last event left.
void addressing_search_page::drain_events()
{
    engine.events.drain([this](addressing_event& e) {
        switch (model.apply(e)) {
        case search_action::rebuild_tree:
            // The worker waits for this answer: the tree holds still.
            rebuild_tree();
            // Answered after the rebuild; an earlier answer would let the worker go on while the
            // loop still reads the children.
            engine.answer.answer(1);
            break;
        case search_action::show_error:
            // Set for as long as tell has not returned. Unlike a message or a question, an error
            // sends no answer to the worker.
            model.state.error_box_open = true;
            prompts.tell(model.question_text);
            model.state.error_box_open = false;
            break;
        case search_action::show_message:
            prompts.tell(model.question_text);
            engine.answer.answer(addressing_search_model::answer_for(e.kind, true));
            break;
        case search_action::ask_question:
            // Without an ask_or_cancel function the question falls through to the plain yes or no
            // below.
            if (e.kind == addressing_event_kind::replace_question && prompts.ask_or_cancel) {
                // The question offers the wizard's Cancel too, which ends the run.
                const int choice = prompts.ask_or_cancel(model.question_text);
                // No answer is given here, since cancel_run ends the run that asked.
                if (choice == IDCANCEL) {
                    cancel_run();
                    break;
                }
                engine.answer.answer(addressing_search_model::answer_for(e.kind, choice == IDYES));
                break;
            }
            engine.answer.answer(addressing_search_model::answer_for(e.kind, prompts.ask(model.question_text)));
            break;
        case search_action::move_to_finish:
            // The user may have left the page while the event was waiting in the queue; then the
            // wizard must not move on once more.
            if (auto* w = wizard(); w && w->currentPage() == this) {
                // Handed over before next(), because next() initializes the finish page, which
                // picks its text by this flag.
                if (model.state.ended_early)
                    if (auto* sheet = dynamic_cast<CDaliAddrWizard*>(w)) sheet->finish_page->ended_early = true;
                w->next();
            }
            break;
        case search_action::none: break;
        }
        // Tested apart from the action, so these two windows open whatever the model answered for
        // the event.
        if (e.kind == addressing_event_kind::physical_selection_begins) show_hint_window();
        if (e.kind == addressing_event_kind::selection_list_changed) show_selection_list();
    });
    show_state();
    // Comes last, so that a hint window opened in this batch, which starts with an empty detail
    // text, gets the current hint.
    if (hint_window) hint_window->set_detail_text(q(model.state.hint));
}

// ---- Finish page ----

addressing_finish_page::addressing_finish_page(QWidget* parent) : QWizardPage(parent)
{
    setTitle(wizard_text(1350000, "DALI Adressierungs Wizard - Ende"));
    auto* layout = new QVBoxLayout(this);
    text = new QLabel;
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    setFinalPage(true);
}

// A run that ended early shows its one text alone; otherwise the closing line about the Finish
// button is added. ended_early has to be set before the page is entered.
void addressing_finish_page::initializePage()
{
    text->setText(q(wizard_wtext(ended_early ? 170 : 1351007, finish_page_text(ended_early))) +
                  (ended_early ? QString() : "\n\n" + wizard_text(1350618, "Klicken Sie \"Fertig\" um fortzufahren...")));
    emit completeChanged();
}

// ---- The wizard ----

CDaliAddrWizard::CDaliAddrWizard(QWidget* parent, const std::shared_ptr<CDALINetwork>& network)
    : QWizard(parent), original_(network), clone_(network ? network->clone() : nullptr)
{
    setWindowTitle(wizard_text(500, "DALI Addressierungs- Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setButtonText(QWizard::BackButton, wizard_text(367, "Zurück"));
    setButtonText(QWizard::NextButton, wizard_text(368, "Weiter"));
    setButtonText(QWizard::CancelButton, wizard_text(369, "Abbrechen"));
    setButtonText(QWizard::FinishButton, wizard_text(145, "Fertig"));
    start_page = new addressing_start_page;
    // The start page is built first, because the search page keeps a reference to it. addPage then
    // hands the pages to the wizard, which deletes them.
    search_page = new addressing_search_page(nullptr, *start_page);
    finish_page = new addressing_finish_page;
    // The run gets the clone, and its results reach the document through copy_back. The original
    // is passed along for the switch back on-line.
    search_page->set_network(clone_);
    search_page->set_document_network(original_);
    addPage(start_page);
    addPage(search_page);
    addPage(finish_page);
}

// The pages are children of the wizard and are deleted after its own members, so the engine is
// stopped here, while everything still stands.
CDaliAddrWizard::~CDaliAddrWizard() { search_page->stop_engine(); }

// The engine is stopped before the dialog closes. Cancel and cancel_run both come through here,
// and run then leaves the original without the copy.
void CDaliAddrWizard::reject()
{
    search_page->stop_engine();
    QWizard::reject();
}

// On the search page the engine has a say: as long as finish_requested returns false, Finish
// leaves the dialog open. On the other pages it closes directly.
void CDaliAddrWizard::accept()
{
    if (currentPage() == search_page && !search_page->finish_requested()) return;
    QWizard::accept();
}

// The original is held weakly, so if the document was closed in the meantime there is nothing to
// write to and the result is dropped.
void CDaliAddrWizard::copy_back()
{
    const auto original = original_.lock();
    if (original && clone_) clone_->copy_bridge_state_to(*original);
}

// Returns 2 when the dialog was not accepted, and copies back only after it was.
int CDaliAddrWizard::run()
{
    const int result = exec();
    if (result != QDialog::Accepted) return 2;
    copy_back();
    return result_finish;
}

// ---- Device finder ----

namespace {

// The pages' fonts grow from the dialog font: body texts by 2, headings by 3
// and bold.
QLabel* finder_label(const QString& text, int raised_by, bool bold)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + raised_by);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel* finder_heading(const char* text) { return finder_label(QString::fromUtf8(text), 3, true); }
QLabel* finder_body(const QString& text) { return finder_label(text, 2, false); }
QLabel* finder_body(const char* text) { return finder_body(QString::fromUtf8(text)); }

// One class serves the three pages of the finder, told apart by kind: 0 is the start, 1 the device
// count and 2 the switching. The pages work on the model and widgets of the wizard, which owns
// them and so outlives the reference.
class finder_page : public QWizardPage {
public:
    finder_page(CDaliQuillonWizard& w, int kind) : wizard_(w), kind_(kind) {}
    void initializePage() override
    {
        if (kind_ == 1) {
            if (!wizard_.model.enough_gear())
                wizard_.prompts.tell(L"The DALI Quillon tool is designed to work with at least 6 DALI devices!");
            // The instruction and its picture only where the user can go on.
            wizard_.count_hint->setVisible(wizard_.model.may_switch());
            wizard_.count_picture->setVisible(wizard_.model.may_switch());
            // Makes the wizard ask isComplete again, so that Next follows may_switch.
            emit completeChanged();
        }
        if (kind_ == 2) {
            // Only Back or Finish leave the switching.
            if (QAbstractButton* cancel = wizard_.button(QWizard::CancelButton)) cancel->hide();
            wizard_.start_switching();
        }
    }
    // Going Back from the switching page undoes what entering it did: the timers stop and Cancel
    // is shown again.
    void cleanupPage() override
    {
        if (kind_ != 2) return;
        wizard_.stop_switching();
        if (QAbstractButton* cancel = wizard_.button(QWizard::CancelButton)) cancel->show();
    }
    // The count page alone can hold the user back, namely when the model does not allow switching.
    bool isComplete() const override { return kind_ != 1 || wizard_.model.may_switch(); }

private:
    CDaliQuillonWizard& wizard_;
    int kind_;
};

}  // namespace

CDaliQuillonWizard::CDaliQuillonWizard(QWidget* parent, const std::shared_ptr<CDALINetwork>& network)
    : QWizard(parent), network_(network)
{
    setWindowTitle(QString::fromUtf8("DALI-Quillon – Leuchtmittel räumlich zuordnen"));
    setWizardStyle(QWizard::ClassicStyle);
    setButtonText(QWizard::BackButton, QString::fromUtf8("Zurück"));
    setButtonText(QWizard::NextButton, QString::fromUtf8("Weiter"));
    setButtonText(QWizard::FinishButton, QString::fromUtf8("Fertigstellen"));
    setButtonText(QWizard::CancelButton, QString::fromUtf8("Abbrechen"));
    prompts = default_prompts(this);
    // The model needs the network before the pages are built, because may_switch, gear and
    // in_order decide below what they contain.
    model.set_network(network);

    // Every page shows the side picture left of its own controls.
    auto content_beside_picture = [this](QWizardPage* page, int index) {
        auto* row = new QHBoxLayout(page);
        side_pictures[index] = new CPictureCtrl;
        side_pictures[index]->set_picture_and_fit(side_picture_id, false);
        row->addWidget(side_pictures[index]);
        auto* column = new QVBoxLayout;
        row->addLayout(column, 1);
        return column;
    };

    auto* start = new finder_page(*this, 0);
    // Where the gear do not allow switching, the count page offers no button
    // at all: passing the start page commits, so the count page has no Back.
    start->setCommitPage(!model.may_switch());
    // On a commit page Qt shows the Commit button in place of Next, so it gets the same text.
    setButtonText(QWizard::CommitButton, QString::fromUtf8("Weiter"));
    auto* start_layout = content_beside_picture(start, 0);
    start_layout->addWidget(finder_heading("DALI-Quillon"));
    start_layout->addWidget(finder_body("Bitte installieren Sie die App DALI-Quillon:"));
    // Kept in a member that the buttons look up at the click, so a function put in later takes
    // effect for them too.
    open_link = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    const char* store_names[2] = {"Apple App Store", "Google Play"};
    // The store values are used as index into the names and the buttons, so they have to be 0 and
    // 1.
    for (int store : {app_store::apple, app_store::google_play}) {
        const auto& address_of = device_finder_hooks().store_address;
        const std::wstring address = openable_store_address(address_of ? address_of(store) : std::wstring());
        auto* button = new QCommandLinkButton(QString::fromUtf8(store_names[store]));
        // An empty address, from a missing hook or from openable_store_address, leaves the button
        // visible but disabled.
        button->setEnabled(!address.empty());
        connect(button, &QAbstractButton::clicked, this, [this, address] {
            if (!address.empty() && open_link) open_link(QUrl(q(address), QUrl::StrictMode));
        });
        store_buttons[store] = button;
        start_layout->addWidget(button);
    }
    start_layout->addWidget(finder_body("Bitte Starten Sie die App auf Ihrem Mobilgerät!"));
    start_layout->addStretch();
    addPage(start);

    auto* counting = new finder_page(*this, 1);
    // The texts on the left, the count page's own picture filling the rest.
    auto* count_columns = new QHBoxLayout;
    content_beside_picture(counting, 1)->addLayout(count_columns);
    auto* count_layout = new QVBoxLayout;
    count_columns->addLayout(count_layout);
    count_layout->addWidget(finder_heading("Anzahl der Betriebsgeräte"));
    count = finder_label(QString::number(model.gear().size()), 6, true);
    count->setWordWrap(false);
    auto* row = new QHBoxLayout;
    row->addWidget(finder_body("Es befinden sich"));
    row->addWidget(count);
    row->addWidget(finder_body("Geräte am DALI-Bus."));
    row->addStretch();
    count_layout->addLayout(row);
    count_hint = finder_body("Tragen Sie die Anzahl in der App ein und drücken Sie „Weiter“!");
    count_layout->addWidget(count_hint);
    count_picture = new CPictureCtrl;
    count_picture->set_picture_and_fit(count_picture_id, false);
    count_columns->addWidget(count_picture, 1);
    // The warning's three lines show and hide together.
    warning = new QWidget;
    auto* warning_lines = new QVBoxLayout(warning);
    warning_lines->setContentsMargins(0, 0, 0, 0);
    warning_lines->addWidget(finder_heading("WARNUNG:"));
    warning_lines->addWidget(finder_body(q(model.order_warning())));
    warning_lines->addWidget(finder_body("Bitte neu adressieren oder sortieren Sie die Geräte!"));
    warning->setVisible(!model.in_order());
    count_layout->addWidget(warning);
    count_layout->addStretch();
    addPage(counting);

    // Without gear there is no switching page, and the count page is the last one. The step
    // display and the bar are then not created, which is why run_step and progress_tick test for
    // them.
    if (!model.gear().empty()) {
        auto* switching = new finder_page(*this, 2);
        auto* switch_layout = content_beside_picture(switching, 2);
        switch_layout->addWidget(finder_heading("Räumliche Zuordnung"));
        switch_layout->addWidget(finder_body("Die Leuchtmittel werden laufend ein- und wieder ausgeschalten. Folgen "
                                             "Sie nun den Anweisungen auf Ihrem Mobilgerät."));
        // The step number has to be readable from across the room.
        step_display = finder_label(QString::fromUtf8("ON"), 48, true);
        step_display->setWordWrap(false);
        switch_layout->addWidget(step_display);
        progress_bar = new QProgressBar;
        progress_bar->setRange(0, 100);
        progress_bar->setTextVisible(false);
        switch_layout->addWidget(progress_bar);
        addPage(switching);
    }
    // Both timers are single-shot, and each tick sets the next delay from the time really passed.
    // With a fixed interval, small delays could add up over a long session.
    progress_timer = new QTimer(this);
    progress_timer->setSingleShot(true);
    connect(progress_timer, &QTimer::timeout, this, [this] { progress_tick(); });
    step_timer = new QTimer(this);
    step_timer->setSingleShot(true);
    connect(step_timer, &QTimer::timeout, this, [this] {
        // The step comes first and the clock is read after it, so the time spent sending is
        // already part of elapsed.
        run_step();
        double elapsed = seconds_of_day() - started_;
        if (elapsed < 0) {  // after midnight the clock starts again
            started_ = seconds_of_day();
            elapsed = 0;
        }
        step_timer->start(device_finder_model::next_tick_delay(elapsed));
    });
}

// The timers are children and are deleted after the members their functions use, so they are
// stopped here first.
CDaliQuillonWizard::~CDaliQuillonWizard() { stop_switching(); }

// The first step is sent at once and the second follows after 1000 ms. Entering the page again
// starts the model and the clock afresh.
void CDaliQuillonWizard::start_switching()
{
    model.start_switching();
    started_ = seconds_of_day();
    run_step();
    step_timer->start(1000);
}

// Sends nothing, so after Back the gear stay as the last step left them; the frame that turns
// everything on is sent by accept.
void CDaliQuillonWizard::stop_switching()
{
    step_timer->stop();
    progress_timer->stop();
}

// Fetches one step from the model, shows its text and sends its frame, then starts the bar for it.
// Without a network the display still moves on.
void CDaliQuillonWizard::run_step()
{
    const auto step = model.next_step();
    if (step_display) step_display->setText(q(step.display));
    if (network_) network_->send_frame(dali16_bit_frame(step.frame_word, false));
    // Every step starts the bar again from empty.
    progress_step_ = 0;
    progress_started_ = seconds_of_day();
    if (progress_bar) progress_bar->setValue(0);
    // The first tick comes after an equal share of one second; later delays come from
    // next_progress_delay. Starting a running timer restarts it, so a tick still pending from the
    // former step is dropped.
    progress_timer->start(1000 / device_finder_model::progress_ticks_per_step);
}

// Moves the bar by one tick and arms the timer for the next. It does not end the step itself; the
// next run_step sets the count back to 0.
void CDaliQuillonWizard::progress_tick()
{
    ++progress_step_;
    if (progress_bar) progress_bar->setValue(device_finder_model::progress_percent(progress_step_));
    double elapsed = seconds_of_day() - progress_started_;
    // Clamping is enough here, because the next step reads the clock anew; the step timer has to
    // set started_ again, as it counts over the whole session.
    if (elapsed < 0) elapsed = 0;  // after midnight
    progress_timer->start(device_finder_model::next_progress_delay(progress_step_, elapsed));
}

// The timers stop first, so that no further step frame can follow the one that turns all gear on.
void CDaliQuillonWizard::accept()
{
    stop_switching();
    if (network_) network_->send_frame(dali16_bit_frame(device_finder_model::all_on_frame(), false));
    QWizard::accept();
}

// ---- Command selection panel ----

std::function<std::unique_ptr<dali16_command_editor>(QWidget* parent, int32_t frame)>& dali16_command_editor_factory()
{
    // A static inside the function exists from its first use, whatever order other files are
    // initialized in. The reference lets the program assign the factory; while it is empty, the
    // panel uses a plain hex field for DALI.
    static std::function<std::unique_ptr<dali16_command_editor>(QWidget*, int32_t)> factory;
    return factory;
}

// Radio button, stack page and value field of a type share the index i, and the command type is i
// + 1: "DSI" is index 3 and type 4. The order of the names is therefore binding.
CommandSelectionPanel::CommandSelectionPanel(int command_value, uint32_t allowed_types, QWidget* parent)
    : QWidget(parent), model(allowed_types)
{
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox;
    auto* row = new QHBoxLayout(box);
    const char* names[5] = {"DALI", "Korrel", "DALI 24-bit", "DSI", "DALI 32-bit"};
    pages = new QStackedWidget;
    for (int i = 0; i < 5; ++i) {
        radios[i] = new QRadioButton(QString::fromUtf8(names[i]));
        row->addWidget(radios[i]);
        values[i] = new QLineEdit;
        // The editor takes the first page of the stack. The field at index 0 is still created and
        // kept hidden, because refresh writes into all five.
        if (i == 0 && dali16_command_editor_factory()) {
            dali_editor = dali16_command_editor_factory()(this, command_value);
            model.dali_values = {command_value};
            pages->addWidget(dali_editor->widget());
            values[i]->hide();
        } else {
            pages->addWidget(values[i]);
        }
        connect(radios[i], &QRadioButton::clicked, this, [this, i] {
            // Typed values are read first, while the old type is still current, since refresh
            // overwrites the fields from the model. The signal is clicked, not toggled, so the
            // setChecked calls in refresh do not lead back here.
            read_values();
            model.choose(static_cast<uint8_t>(i + 1));
            refresh();
        });
    }
    layout->addWidget(box);
    layout->addWidget(pages);
    repeat = new QCheckBox(QString::fromUtf8("Repeat"));
    layout->addWidget(repeat);
    // The window opens on the DALI editor whatever the first allowed type.
    model.choose(command_type::dali);
    refresh();
}

// Brings the input into the model and is the counterpart of refresh. All types are read, not just
// the current one, so what was typed for another type is kept when the user switches.
void CommandSelectionPanel::read_values()
{
    bool ok = false;
    const auto read = [&](int i, int32_t& out) {
        // The text is read as hex, so "1F" gives 31. A text that does not parse, such as an empty
        // field, leaves the model's value as it was.
        const int32_t v = values[i]->text().toInt(&ok, 16);
        if (ok) out = v;
    };
    if (dali_editor) {
        bool editor_repeat = false;
        dali_editor->get_frames(model.dali_values, editor_repeat);
        // Puts the editor's repeat into the shared box, from which the last line reads it for all
        // types. While another type is current, the editor's repeat is ignored.
        if (model.current_type == command_type::dali) repeat->setChecked(editor_repeat);
    } else if (model.dali_values.size() <= 1) {
        // The field shows just the first frame, so a list of two or more is left alone; writing
        // the field back would cut it to one.
        int32_t v = model.dali_values.empty() ? 0 : model.dali_values.front();
        read(0, v);
        model.dali_values = {v};
    }
    read(1, model.korrel_value);
    read(2, model.dali24_value);
    read(3, model.dsi_value);
    read(4, model.dali32_value);
    model.repeat = repeat->isChecked();
}

// Writes the model into the widgets. Call read_values before changing the model, or input not yet
// taken is lost here.
void CommandSelectionPanel::refresh()
{
    const int32_t shown[5] = {model.dali_values.empty() ? 0 : model.dali_values.front(), model.korrel_value,
                              model.dali24_value, model.dsi_value, model.dali32_value};
    for (int i = 0; i < 5; ++i) {
        radios[i]->setEnabled(model.is_type_allowed(i + 1));
        radios[i]->setChecked(model.current_type == i + 1);
        // The cast to unsigned shows a negative value by its bits: -1 appears as FFFFFFFF and 255
        // as FF.
        values[i]->setText(QString::number(static_cast<uint32_t>(shown[i]), 16).toUpper());
    }
    if (dali_editor) dali_editor->set_frames(model.dali_values);
    // The editor has its own repeat box.
    repeat->setVisible(!(dali_editor && model.current_type == command_type::dali));
    // Types count from 1 and pages from 0. A current type below 1 has no page, so the page shown
    // so far stays.
    if (model.current_type >= 1) pages->setCurrentIndex(model.current_type - 1);
    repeat->setChecked(model.repeat);
}

// Reads, changes and refreshes in this order, as the setters below do. The answer is the model's,
// which may also have moved the current type.
bool CommandSelectionPanel::set_allowed_types(uint32_t allowed)
{
    read_values();
    const bool changed = model.set_allowed_types(allowed);
    refresh();
    return changed;
}

// Reading first keeps values typed for the other types, which the refresh would otherwise
// overwrite.
void CommandSelectionPanel::set_command(int kind, int32_t value)
{
    read_values();
    model.set_command(kind, value);
    refresh();
}

// The refresh runs whether or not the commands were taken, so the widgets match the model either
// way.
bool CommandSelectionPanel::set_dali_commands(const std::vector<std::pair<int, int32_t>>& commands)
{
    read_values();
    const bool taken = model.set_dali_commands(commands);
    refresh();
    return taken;
}

// Takes the typed input into the model first, so the caller gets what is on the screen and not the
// state of the last refresh.
void CommandSelectionPanel::get_commands(std::vector<int32_t>& out, bool& repeat_out)
{
    read_values();
    model.get_commands(out, repeat_out);
}

// Also changes the model, since it reads the fields before asking for the value.
int32_t CommandSelectionPanel::get_current_value()
{
    read_values();
    return model.get_current_value();
}
