/*
 * Builds the main window around a splitter with the device tree on the left and the property view
 * on the right, and carries out its menu commands. Commands are kept in a map from number to
 * action, which the menus fill and the tool bar, the enabling logic and the hooks read, so the
 * menus must be built first. Opening and saving run behind a progress display and hand their
 * errors back in local variables, so message boxes appear after the work has ended. Changes to the
 * document end in a rebuild of the tree or a new title. A timer hands snapshots of the document to
 * one worker thread for auto recovery, which must be joined before the window goes.
 */
#include "configurator/app/main_window.h"

#include <set>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <fmt/format.h>

#include "common/text/text.h"
#include "configurator/app/app_dialogs.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/network_export.h"
#include "configurator/app/offline_devices_dialog.h"
#include "configurator/app/update_check.h"
#include "configurator/document/network_backups.h"
#include "configurator/document/network_file.h"
#include "configurator/document/presdan_document.h"
#include "configurator/gateways/gateway_database.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/interfaces/usb_discovery.h"
#include "configurator/pages/framework/bus_work.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/profile/app_version.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/message_boxes.h"
#include "platform/messages_qt/device_notifier.h"
#include "platform/logging/logger.h"

namespace fs = std::filesystem;

namespace {
// The commands of the "DALI Bus" menu that start a tool on the selected network.
struct bus_tool_row {
    int command;
    unsigned text;
    // A pointer to a member of the hooks, not the tool itself, so the table can be constant while
    // the hook is looked up when it is needed.
    bus_tool_services::tool bus_tool_services::*tool;
    // Passed on to run_tool, which is then called even though no network is selected.
    bool error_without_network;
    // When true, update_command_states keeps the command disabled until a network is selected.
    bool needs_network;
};
// Drives both the menu and the enabling of its commands, so a new tool needs only a row here. The
// read-all row pairs error_without_network with needs_network = false: it stays enabled without a
// selection and gets its error from run_tool.
constexpr bus_tool_row bus_tool_rows[] = {
    {32781, resource_id::command_addressing, &bus_tool_services::addressing, false, true},
    {32782, resource_id::command_dali_commands, &bus_tool_services::dali_commands, false, true},
    {32820, resource_id::command_memory_bank_tool, &bus_tool_services::memory_bank_tool, false, true},
    {32805, resource_id::command_read_all, &bus_tool_services::read_all, true, false},
    {32797, resource_id::command_scenes, &bus_tool_services::scenes, false, true},
    {32806, resource_id::command_physical_list, &bus_tool_services::physical_selection_list, false, false},
    {32794, resource_id::command_spatial, &bus_tool_services::spatial_assignment, false, true},
    {32783, resource_id::command_firmware_update, &bus_tool_services::firmware_update, false, true},
};

QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }

// A menu text without the shortcut written after its tab, and the shortcut.
QString menu_text(unsigned id) { return text(id).section('\t', 0, 0).section('\n', 0, 0); }
// Takes the part after the tab, so a text without a tab gives an empty sequence, which add_command
// ignores. German texts write "Strg", which is replaced by the name QKeySequence understands.
QKeySequence menu_shortcut(unsigned id)
{
    QString shortcut = text(id).section('\t', 1, 1);
    shortcut.replace("Strg", "Ctrl");
    return QKeySequence(shortcut);
}

// Reading and writing the placement both take the section name from here, so they cannot drift
// apart.
std::wstring placement_section_name() { return placement_section(load_resource_string(resource_id::app_title)); }

// The default prompt: the file dialogs of the platform.
std::vector<fs::path> ask_file_names(QWidget* parent, bool open, const fs::path& folder)
{
    const QString filter = QString::fromStdWString(network_file::file_filter) + ";;*.* (*)";
    std::vector<fs::path> out;
    if (open) {
        // Several files may be chosen; a cancelled dialog gives an empty list, which callers take
        // as "do nothing".
        const QStringList names = QFileDialog::getOpenFileNames(parent, QString(), QString::fromStdString(folder.string()), filter);
        for (const QString& n : names) out.emplace_back(n.toStdString());
    } else {
        QString name = QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(folder.string()), filter);
        if (!name.isEmpty()) {
            // "plant" becomes "plant.dnc", while "plant.DNC" is left as it is because the test
            // ignores case.
            if (!name.endsWith(".dnc", Qt::CaseInsensitive)) name += ".dnc";
            out.emplace_back(name.toStdString());
        }
    }
    return out;
}

}  // namespace

// The order matters: the menus consult the tree bar for their states, the tool bar takes its
// actions from the menus, the recent menu must exist before it is filled, and the placement needs
// the splitter and both panes. updates may be null; the update dialog then does not open.
presdan_main_window::presdan_main_window(CDALIPresdanDoc& doc, application_messages& messages, update_checker* updates)
    : doc_(doc), messages_(messages), updates_(updates)
{
    setObjectName("presdan_main_window");
    // The file commands and save_modified ask only through these two functions, so replacing them
    // replaces the dialogs.
    prompt_file_names = [this](bool open, const fs::path& folder) { return ask_file_names(this, open, folder); };
    ask_save_changes = [this] {
        return app_message_box(load_resource_string(resource_id::unsaved_changes), MB_YESNOCANCEL | MB_ICONQUESTION, 0,
                               this);
    };

    splitter_ = new QSplitter(this);
    splitter_->setObjectName("main_splitter");
    // Neither pane can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    tree_bar_ = new CDeviceTreeBar(doc_, splitter_);
    prop_view_ = new CDALIPresdanPropView(doc_, splitter_);
    prop_view_->set_tree(&tree_bar_->tree());
    // The generic command panel sends to what this window's tree selects.
    generic_command_hooks().selected_item = [bar = QPointer<CDeviceTreeBar>(tree_bar_)]() -> generic_command_selection {
        // The hook is not owned by this window and may be called after the bar has gone; the
        // QPointer is null then and the selection is empty.
        if (!bar) return {};
        return command_selection_of(bar->tree());
    };
    splitter_->addWidget(tree_bar_);
    splitter_->addWidget(prop_view_);
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);

    // The tools depend on the selected network, so their enabled states are worked out again with
    // every change of selection.
    tree_bar_->tree().selection_changed = [this] {
        prop_view_->show_item(nullptr);
        update_command_states();
    };
    // The property view can veto a change of selection, since the tree takes its answer from
    // selection_may_change.
    tree_bar_->tree().may_change = [this] { return prop_view_->selection_may_change(); };
    tree_bar_->show_offline_start_options = [this](bool show) { show_offline_start_options(show); };
    tree_bar_->request_refresh = [this](bool with_start_options) {
        // The wish to show the start options travels as 1 or 0 in the message's last argument,
        // while the tree is rebuilt directly in the next step.
        platform::PostThreadMessage(platform::GetCurrentThreadId(), document_refresh_message, 0, with_start_options ? 1 : 0);
        rebuild_tree();
    };

    build_menus();
    build_tool_bar();
    // The tree's "Add Offline Device..." runs the bus menu's command for the
    // network the tree has just selected.
    device_tree_view_hooks().add_offline_device = [self = QPointer<presdan_main_window>(this)](QWidget* tree_window) {
        // A request from a tree in another window is ignored, as is one that comes after this
        // window has been destroyed.
        if (!self || tree_window != self.data()) return;
        if (QAction* command = self->action(32838)) command->trigger();
    };
    device_changes_ = std::make_unique<platform::device_notifier>([](const platform::device_change& change) {
        // The ids and the loader's busy flag are read afresh for each change, so a firmware load
        // that started meanwhile counts. The function captures nothing of the window.
        if (const auto flags = device_change_scan_flags(change, current_usb_interface_ids(), firmware_loader_busy()))
            DALIInterfacesRepository::instance().start_usb_scan(*flags);
    });
    recent_.load();
    rebuild_recent_menu();
    restore_placement();

    // Created before the restart below, which uses it; the window is its parent and deletes it.
    auto_recovery_timer_ = new QTimer(this);
    connect(auto_recovery_timer_, &QTimer::timeout, this, [this] { save_auto_recovery_now(); });
    restart_auto_recovery_timer();
    rebuild_tree();
    update_title();
}

// A std::thread that is still joinable ends the program when it is destroyed, and the worker
// writes a member of this window when it finishes.
presdan_main_window::~presdan_main_window() { wait_for_auto_recovery(); }

// Gives null for an unknown number. build_tool_bar and the Ctrl path of the firmware command use
// the result unchecked, so their commands must be registered beforehand.
QAction* presdan_main_window::action(int command) const
{
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Registers the action under its number and names it, for example, "command_57600". The action is
// returned so that the caller can add a check mark or another shortcut. run takes no argument; the
// checked state that triggered delivers is dropped.
QAction* presdan_main_window::add_command(QMenu* menu, int command, unsigned text_id, std::function<void()> run)
{
    QAction* a = menu->addAction(menu_text(text_id));
    a->setObjectName(QString("command_%1").arg(command));
    const QKeySequence shortcut = menu_shortcut(text_id);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_[command] = a;
    return a;
}

void presdan_main_window::build_menus()
{
    QMenu* file = menuBar()->addMenu(text(resource_id::menu_file));
    // The shortcut chained to this call replaces whatever key the menu text carries with the
    // platform's usual one for "New".
    add_command(file, 57600, resource_id::command_new, [this] {
        if (!save_modified()) return;
        doc_.OnNewDocument();
        update_title();
    })->setShortcut(QKeySequence::New);
    add_command(file, 57601, resource_id::command_open, [this] { file_open(); });
    add_command(file, 57603, resource_id::command_save, [this] { file_save(); });
    add_command(file, 57604, resource_id::command_save_as, [this] { file_save_as(); });
    file->addSeparator();
    add_command(file, 32816, resource_id::command_export, [this] { export_networks(); });
    add_command(file, 57607, resource_id::command_print, [this] { print_view(); });
    file->addSeparator();
    recent_menu_ = file->addMenu(text(resource_id::menu_recent));
    file->addSeparator();
    add_command(file, 57665, resource_id::command_exit, [this] { close(); });

    QMenu* bus = menuBar()->addMenu(text(resource_id::menu_dali_bus));
    add_command(bus, 251, resource_id::command_bus_interface, [this] { tree_bar_->bus_open(); });
    add_command(bus, 32827, resource_id::command_virtual_bus, [this] { tree_bar_->add_virtual_bus(); });
    // The command itself does nothing; the work hangs on toggled, which is also emitted when code
    // changes the check mark, whereas triggered is not.
    QAction* offline = add_command(bus, 32800, resource_id::command_offline, [] {});
    offline->setCheckable(true);
    connect(offline, &QAction::toggled, this, [this](bool on) { tree_bar_->set_offline_work(on); });
    add_command(bus, 32838, resource_id::command_offline_devices,
                [this] { show_offline_devices_dialog(tree_bar_->tree().get_selected_network()); });
    bus->addSeparator();
    for (const bus_tool_row& row : bus_tool_rows) {
        // The row's values are copied for the lambda, and the hook behind the member pointer is
        // looked up only when the command runs.
        const auto member = row.tool;
        const bool error = row.error_without_network;
        const bool firmware = row.command == 32783;
        add_command(bus, row.command, row.text, [this, member, error, firmware] {
            // The firmware command with Ctrl held updates every network.
            if (firmware && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) {
                action(32786)->trigger();
                return;
            }
            tree_bar_->run_tool(bus_tool_hooks().*member, error);
        });
    }
    // Not in the menu: what the firmware button does with Ctrl held.
    QAction* all = new QAction(menu_text(resource_id::command_firmware_update), this);
    all->setObjectName("command_32786");
    connect(all, &QAction::triggered, this, [this] { tree_bar_->run_firmware_update_all(); });
    addAction(all);
    // In the map the action can be found by its number, both by the Ctrl path above and by
    // update_command_states.
    actions_[32786] = all;

    QMenu* options = menuBar()->addMenu(text(resource_id::menu_settings));
    add_command(options, 32803, resource_id::command_options, [this] { show_options_dialog(); });
    QMenu* language = options->addMenu(text(resource_id::menu_language));
    auto* group = new QActionGroup(this);
    for (const auto& choice : {std::pair{resource_id::command_german, 0}, std::pair{resource_id::command_english, 1}}) {
        const int language_id = choice.second;
        QAction* a = language->addAction(menu_text(choice.first));
        a->setCheckable(true);
        // The check mark shows the running language, not the one chosen for the next start.
        a->setChecked(settings().language_id == language_id);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, language_id] { choose_language(language_id); });
    }

    QMenu* help = menuBar()->addMenu(text(resource_id::menu_help));
    add_command(help, 57664, resource_id::command_about, [this] { show_about_box(); });
    update_action_ = add_command(help, 32799, resource_id::command_updates, [this] { show_software_updates_dialog(); });
    // Gives the commands their first states; from here on selection changes and tree rebuilds
    // renew them.
    update_command_states();
}

// Must run after build_menus. The bar shows the same action objects as the menus, so icon, enabled
// state and handler are shared and need no second update.
void presdan_main_window::build_tool_bar()
{
    QToolBar* bar = addToolBar("main");
    bar->setObjectName("main_tool_bar");
    bar->setMovable(true);
    auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    action(57600)->setIcon(icon(QStyle::SP_FileIcon));
    action(57601)->setIcon(icon(QStyle::SP_DialogOpenButton));
    action(57603)->setIcon(icon(QStyle::SP_DialogSaveButton));
    action(251)->setIcon(icon(QStyle::SP_DriveNetIcon));
    action(32781)->setIcon(icon(QStyle::SP_FileDialogDetailedView));
    action(32794)->setIcon(icon(QStyle::SP_FileDialogContentsView));
    action(57664)->setIcon(icon(QStyle::SP_MessageBoxInformation));
    action(32799)->setIcon(icon(QStyle::SP_BrowserReload));
    bar->addAction(action(57600));
    bar->addSeparator();
    bar->addAction(action(57601));
    bar->addAction(action(57603));
    bar->addSeparator();
    bar->addAction(action(251));
    bar->addAction(action(32781));
    bar->addAction(action(32794));
    bar->addSeparator();
    bar->addAction(action(57664));
    bar->addAction(action(32799));
    // The tool tip is the first line of the text, without the "&" that marks the menu's access
    // key.
    action(32799)->setToolTip(text(resource_id::command_updates).section('\n', 0, 0).remove('&'));
}

void presdan_main_window::update_command_states()
{
    // The test for the bar allows a call before the panes exist; nothing counts as selected then.
    const bool selected = tree_bar_ && tree_bar_->tree().get_selected_network() != nullptr;
    if (QAction* a = action(32838)) a->setEnabled(selected);
    // A tool whose library is not part of the program is not offered; the
    // others wait for a selected network, except those that need none or
    // report its absence themselves.
    for (const bus_tool_row& row : bus_tool_rows)
        if (QAction* a = action(row.command))
            a->setEnabled(static_cast<bool>(bus_tool_hooks().*row.tool) && (selected || !row.needs_network));
    // Depends on the number of networks and not on the selection, so it has to be renewed when
    // networks come or go; rebuild_tree does that.
    if (QAction* a = action(32786)) a->setEnabled(static_cast<bool>(bus_tool_hooks().firmware_update_all) && doc_.network_count() > 0);
}

device_tree_view* presdan_main_window::shown_tree() const
{
    return tree_bar_ ? &tree_bar_->tree() : nullptr;
}

void presdan_main_window::rebuild_tree()
{
    // The refresh comes first because the command states below are read from the tree's selection.
    tree_bar_->tree().refresh();
    update_command_states();
    update_title();
}

void presdan_main_window::update_title()
{
    // A document without a path shows the "untitled" text. With unsaved changes the caption reads
    // title, "*", " - " and the program's name.
    const std::wstring title = doc_.path.empty() ? load_resource_string(resource_id::untitled) : doc_.title();
    setWindowTitle(QString::fromStdWString(title + (doc_.modified ? L"*" : L"") + L" - " +
                                           load_resource_string(resource_id::app_title)));
}

// The dialog is created at the first show and then kept; hiding it does not destroy it, so its
// functions are connected only once.
void presdan_main_window::show_offline_start_options(bool show)
{
    if (!show) {
        if (start_options_) start_options_->hide();
        return;
    }
    if (!start_options_) {
        start_options_ = std::make_unique<OfflineStartOptionsDialog>(this);
        // Without modality the tree and the menus remain usable while the options are on display.
        start_options_->setModal(false);
        start_options_->choose_interface = [this] { tree_bar_->bus_open(); };
        // The choice is posted with its number as the last argument instead of being carried out
        // inside the dialog's own call.
        start_options_->choose = [](int choice) {
            platform::PostThreadMessage(platform::GetCurrentThreadId(), offline_start_message, 0, choice);
        };
    }
    // Done before the size is taken, so that the position below is worked out from the panels that
    // will be shown.
    start_options_->reset_panels();
    // Centred over the property view, which is empty while there is no
    // network: the tree and the menu bar stay in sight.
    start_options_->adjustSize();
    const QRect view(prop_view_->mapToGlobal(QPoint(0, 0)), prop_view_->size());
    // Before the first show the frame's size may not be known yet; taking the larger of the two
    // covers both cases.
    const QSize size = start_options_->frameGeometry().size().expandedTo(start_options_->size());
    QPoint at = view.center() - QPoint(size.width() / 2, size.height() / 2);
    // A dialog larger than the view would begin left of it or above it; it is moved to the view's
    // edge, so its title bar stays in reach.
    at.setX(std::max(at.x(), view.left()));
    at.setY(std::max(at.y(), view.top()));
    start_options_->move(at);
    start_options_->show();
}

void presdan_main_window::select_network(uint32_t node_id) { tree_bar_->tree().select_network(node_id); }

void presdan_main_window::show_update_notice()
{
    // The colour shift works on the current icon, so a second run would shift the colours again;
    // the flag allows just one.
    if (update_mark_shown_) return;
    update_mark_shown_ = true;
    // The update button turns green: its picture through a colour shift
    // of +0.8 on green and -0.5 on blue.
    QImage image = update_action_->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // 204 is 0.8 of 255 and 128 is about half of it. A grey pixel of 100,100,100 becomes
            // 100,255,0: green is cut off at 255 and blue at 0. Alpha is kept, so the outline does
            // not change.
            image.setPixelColor(x, y, QColor(c.red(), std::min(255, c.green() + 204), std::max(0, c.blue() - 128), c.alpha()));
        }
    // Menu and tool bar share this action, so the new picture appears in both.
    update_action_->setIcon(QIcon(QPixmap::fromImage(image)));
    update_action_->setProperty("update_available", true);
    update();
}

// ---- placement ----

void presdan_main_window::restore_placement()
{
    const stored_placement stored = read_placement(placement_section_name());
    screen_facts facts;
    // Without a primary screen the defaults of screen_facts apply, a 1920 x 1080 screen.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect work = primary->availableGeometry();
        facts.work_left = work.left();
        facts.work_top = work.top();
        facts.work_width = work.width();
        facts.work_height = work.height();
        facts.screen_width = primary->geometry().width();
        facts.screen_height = primary->geometry().height();
    }
    facts.on_monitor = [](int x, int y) {
        // Every attached screen counts, so a window last used on a second monitor is not taken for
        // lost.
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry().contains(x, y)) return true;
        return false;
    };
    const window_geometry g = place_main_window(stored, facts);
    // A stored rectangle may be empty or inverted, since its width is right minus left; the window
    // still gets at least 200 x 150.
    setGeometry(g.x, g.y, std::max(200, g.width), std::max(150, g.height));
    // The normal rectangle is set first, so that the window has a size to return to when it leaves
    // the maximised state.
    if (g.maximised) setWindowState(windowState() | Qt::WindowMaximized);
    const int total = std::max(1, width());
    // A width of 1160 with a stored position of 220 is split into 220 and 940. The right pane is
    // asked for with at least 100, even when the stored position exceeds the window.
    splitter_->setSizes({stored.splitpos, std::max(100, total - stored.splitpos)});
}

void presdan_main_window::save_placement()
{
    stored_placement p;
    // A maximised window stores the rectangle it would return to, not the size of the screen; the
    // maximised state is kept separately in status.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    int work_left = 0, work_top = 0;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        work_left = primary->availableGeometry().left();
        work_top = primary->availableGeometry().top();
    }
    // Stored relative to the work area, whose origin place_main_window adds again: with a work
    // area starting at 60, a window at 160 is stored as 100.
    p.left = normal.left() - work_left;
    p.top = normal.top() - work_top;
    // Right and bottom are derived from the size, so that right minus left gives back exactly the
    // width at the next start.
    p.right = p.left + normal.width();
    p.bottom = p.top + normal.height();
    p.status = isMaximized() ? show_maximised : show_normal;
    p.splitpos = std::max(minimum_splitter_position, tree_bar_->width());
    write_placement(placement_section_name(), p);
}

void presdan_main_window::closeEvent(QCloseEvent* event)
{
    // Asked before anything else, so a refused close leaves the page, the stored placement and the
    // start options as they were.
    if (!save_modified()) {
        event->ignore();
        return;
    }
    prop_view_->close_current_page();
    save_placement();
    if (start_options_) start_options_->hide();
    QMainWindow::closeEvent(event);
}

// ---- files ----

void presdan_main_window::file_open()
{
    bool one_shot = false;
    const fs::path folder = open_folder_.folder_for_dialog(one_shot);
    const std::vector<fs::path> chosen = prompt_file_names(true, folder);
    // Called after a cancelled dialog too, because it uses up the one-shot folder; otherwise the
    // next dialog would start there again.
    open_folder_.dialog_closed(chosen);
    // The question about unsaved changes comes after the choice, so a cancelled file dialog never
    // raises it.
    if (!chosen.empty() && save_modified()) open_files(chosen);
}

// True means that the caller may replace or leave the document. "Yes" counts only if the save
// succeeds; a failed or cancelled save gives false, just as cancelling the question does.
bool presdan_main_window::save_modified()
{
    if (!doc_.modified) return true;
    switch (ask_save_changes()) {
    case IDYES: return file_save();
    case IDNO: return true;
    default: return false;
    }
}

// The first file replaces the document and the following ones are merged into it. True is returned
// only when every file was read; a later file that fails is reported and skipped.
bool presdan_main_window::open_files(const std::vector<fs::path>& paths)
{
    if (paths.empty()) return false;
    bool all = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        const fs::path& path = paths[i];
        const bool merge = i > 0;
        // The networks to read into are fetched here and moved into the reader, so the document
        // itself is changed only by take_opened_networks.
        std::vector<std::shared_ptr<CDALINetwork>> target = doc_.open_target(merge);
        std::vector<std::shared_ptr<CDALINetwork>> read;
        std::wstring failure;
        bool cancelled = false;
        const work_end end = run_with_progress(this, load_resource_string(resource_id::loading_file), [&](work_progress& progress) {
            progress.set_range(1000);
            // Errors leave the progress work through failure and cancelled, and the message box
            // follows once the work has ended.
            try {
                read = CDALIPresdanDoc::read_file(
                    path, std::move(target),
                    [&](size_t done, size_t total) {
                        // Scales the progress to the range of 1000: 1250 of 5000 gives 250. A
                        // total of 0 is left out because it would divide by zero.
                        if (total > 0) progress.set_position(static_cast<int>(done * 1000 / total));
                    },
                    progress.stop_token());
            } catch (const network_file_error& e) {
                logging::error("network file {}: {}", path.string(), e.what());
                failure = e.user_text(path.wstring());
            } catch (const network_load_cancelled&) {
                cancelled = true;
            }
        });
        if (end == work_end::cancelled || cancelled) return false;
        if (!failure.empty()) {
            // The document keeps what it had.
            app_message_box(failure, MB_OK | MB_ICONWARNING, 0, this);
            all = false;
            // Without the first file there is no new document for the others to be merged into, so
            // the whole command stops.
            if (i == 0) return false;
            continue;
        }
        // merge_mode is set only around the takeover and reset straight afterwards, so that later
        // operations do not merge by mistake.
        doc_.merge_mode = merge;
        doc_.take_opened_networks(std::move(read), path);
        doc_.merge_mode = false;
        recent_.add(path);
    }
    if (paths.size() > 1) {
        // A merged document is a new one: a later save asks for a name.
        doc_.path.clear();
        doc_.set_modified(true);
    }
    recent_.save();
    rebuild_recent_menu();
    rebuild_tree();
    {
        std::lock_guard guard(doc_.list.mutex);
        // The first network becomes the selection; an empty document leaves the tree as it was
        // rebuilt.
        if (!doc_.list.networks.empty()) tree_bar_->tree().select_network(doc_.list.networks.front()->id);
    }
    platform::PostThreadMessage(platform::GetCurrentThreadId(), firmware_check_message, 0, 0);
    return all;
}

void presdan_main_window::after_addressing()
{
    // Set before the rebuild, which also renews the title and so shows the "*" at once.
    doc_.set_modified(true);
    rebuild_tree();
    activateWindow();
    platform::PostThreadMessage(platform::GetCurrentThreadId(), firmware_check_message, 0, 0);
}

bool presdan_main_window::file_save()
{
    if (doc_.path.empty()) return file_save_as();
    return save_to(doc_.path);
}

bool presdan_main_window::file_save_as()
{
    bool one_shot = false;
    // A document that has a file starts in that file's folder, a new one in the folder the open
    // dialog would use.
    const fs::path folder = doc_.path.empty() ? open_folder_.folder_for_dialog(one_shot) : doc_.path.parent_path();
    const std::vector<fs::path> chosen = prompt_file_names(false, folder);
    // A cancelled dialog counts as "not saved", which save_modified passes on so that a close or
    // open stops.
    if (chosen.empty()) return false;
    return save_to(chosen.front());
}

bool presdan_main_window::save_to(const fs::path& path)
{
    // The content is captured before the progress work starts and then moved into it, so the
    // writing does not go back to the document.
    std::vector<uint8_t> body = doc_.snapshot_body();
    const size_t count = doc_.network_count();
    std::wstring failure;
    run_with_progress(this, load_resource_string(resource_id::saving_file), [&](work_progress& progress) {
        progress.set_range(0);
        try {
            CDALIPresdanDoc::write_file(path, std::move(body), count);
        } catch (const network_file_error& e) {
            failure = e.user_text(path.wstring());
        }
    });
    if (!failure.empty()) {
        app_message_box(failure, MB_OK | MB_ICONWARNING, 0, this);
        return false;
    }
    // Reached only after a successful write; a failed one leaves the document's path and its
    // modified state alone.
    doc_.saved_as(path);
    recent_.add(path);
    recent_.save();
    rebuild_recent_menu();
    update_title();
    return true;
}

void presdan_main_window::rebuild_recent_menu()
{
    recent_menu_->clear();
    int n = 1;
    for (const fs::path& path : recent_.paths()) {
        // The number gets an access key: the first entry reads "&1" followed by the path. The path
        // is inserted last, so a "%1" inside it is not replaced.
        QAction* a = recent_menu_->addAction(QString("&%1 %2").arg(n++).arg(QString::fromStdString(path.string())));
        // The path is copied, because the handler may change the list and rebuild this menu while
        // it is still running.
        connect(a, &QAction::triggered, this, [this, path] {
            if (!fs::exists(path)) {
                recent_.remove(path);
                recent_.save();
                rebuild_recent_menu();
            }
            if (save_modified()) open_files({path});
        });
    }
    recent_menu_->setEnabled(!recent_.paths().empty());
}

void presdan_main_window::offline_start_choice(int choice)
{
    // 0 opens the file dialog in the demo folder and 1 in its usual one; other numbers do nothing
    // here.
    if (choice == 0) {
        set_open_folder(get_demo_files_folder());
        file_open();
    } else if (choice == 1) {
        file_open();
    }
}

void presdan_main_window::add_virtual_bus_with_offline_devices()
{
    auto network = messages_.add_virtual_network();
    show_offline_devices_dialog(network);
}

void presdan_main_window::show_offline_devices_dialog(const std::shared_ptr<CDALINetwork>& network)
{
    OfflineDevicesAddDialog dialog(network, this);
    // Set before exec, so that added devices mark the document as changed and appear in the tree
    // while the dialog is still open.
    dialog.device_added = [this] {
        doc_.set_modified(true);
        rebuild_tree();
    };
    dialog.exec();
}

void presdan_main_window::show_options_dialog()
{
    OptionsDialog dialog(this);
    dialog.exec();
    // The page shows the settings' effect either way.
    prop_view_->post_refresh();
}

void presdan_main_window::show_software_updates_dialog()
{
    // The window may have been created without an update checker.
    if (!updates_) return;
    SoftwareUpdatesDialog dialog(*updates_, this);
    dialog.arrived = [this](const update_info& info) { messages_.update_info_arrived(info); };
    dialog.exec();
}

// ---- auto recovery ----

void presdan_main_window::restart_auto_recovery_timer()
{
    auto_recovery_timer_->start(static_cast<int>(auto_recovery_interval.count()));
}

void presdan_main_window::save_auto_recovery_now()
{
    // A changed interval takes effect here, at the next tick of the old one.
    if (auto_recovery_interval != std::chrono::milliseconds(auto_recovery_timer_->interval())) restart_auto_recovery_timer();
    // A tick that meets a running write is dropped and not queued; the next one takes a fresh
    // snapshot. An empty document is not backed up.
    if (auto_recovery_running_.load() || doc_.network_count() == 0) return;
    std::vector<uint8_t> body = doc_.snapshot_body();
    // Compares the whole content with the last snapshot, so an idle document does not produce one
    // file after another.
    if (body == last_auto_recovery_body_) return;
    last_auto_recovery_body_ = body;
    const size_t count = doc_.network_count();
    const fs::path folder = get_backup_folder();
    if (folder.empty()) return;
    // The last worker has cleared the flag but its thread object is still joinable, and assigning
    // a new thread to it would end the program.
    wait_for_auto_recovery();
    // Set before the thread starts; set inside it, a flag from a very short write could be
    // overtaken by this assignment or missed by the next tick.
    auto_recovery_running_ = true;
    // The worker owns its copies of content, count and folder. Of the window it uses only the
    // running flag, which the join in the destructor keeps valid.
    auto_recovery_worker_ = std::thread([this, body = std::move(body), count, folder]() mutable {
        try {
            const std::vector<uint8_t> stored = stored_network_file(std::move(body), count);
            std::string reason;
            if (network_backups(folder).save(stored, true, &reason) == network_backups::save_result::failed)
                logging::error("auto-recovery file not written: {}", reason);
        } catch (const std::exception& e) {
            logging::error("auto-recovery file not written: {}", e.what());
        }
        auto_recovery_running_ = false;
    });
}

void presdan_main_window::wait_for_auto_recovery()
{
    // Joining a thread that was never started or has been joined already throws, hence the test.
    // The call blocks until a running write is done.
    if (auto_recovery_worker_.joinable()) auto_recovery_worker_.join();
}

// ---- other commands ----

void presdan_main_window::print_view()
{
    // The print dialog lists the printers and, as one of them, a PDF file;
    // a selection may be printed, page numbers are not asked for.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(text(resource_id::app_title));
    // The PDF file is proposed beside the network file, else in the documents folder.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    const fs::path folder = doc_.path.empty() ? fs::path(documents.toStdString()) : doc_.path.parent_path();
    fs::path pdf = folder / (doc_.path.empty() ? fs::path(wstring_to_utf8(load_resource_string(resource_id::untitled)))
                                               : doc_.path.stem());
    // Appended rather than set as the extension: "plant.v2.dnc" has the stem "plant.v2" and gives
    // "plant.v2.pdf", where replacing the extension would lose ".v2".
    pdf += ".pdf";
    // Qt switches the printer to PDF output when the file name ends in ".pdf", so the output
    // format has to be set after the name.
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    // The PDF file is a choice of the dialog, not the default printer.
    printer.setOutputFormat(QPrinter::NativeFormat);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!prop_view_->print(printer))
        app_message_box(L"Error trying to open the output file!", MB_OK | MB_ICONINFORMATION, 0, this);
}

void presdan_main_window::choose_language(int id)
{
    // Only the profile is written; the texts already loaded stay in the running language until the
    // restart that the message asks for.
    profile::write_int(L"Language", L"ID", id);
    app_message_box(load_resource_string(resource_id::restart_for_language), MB_OK | MB_ICONINFORMATION, 0, this);
}

void presdan_main_window::export_networks()
{
    QString filter;
    const QString csv_filter = "DALI Network Database File (*.csv)";
    QString path = QFileDialog::getSaveFileName(nullptr, QString(), QString(),
                                                "SQLite Database files (*.db);;" + csv_filter, &filter);
    if (path.isEmpty()) return;
    // Only the CSV type gets its extension added; a database name is used as typed.
    if (filter == csv_filter && !path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    const std::filesystem::path target = path.toStdString();
    std::vector<std::shared_ptr<CDALINetwork>> networks;
    {
        std::lock_guard guard(doc_.list.mutex);
        // Copying the shared pointers under the lock keeps the networks alive and lets the long
        // export run without holding it.
        networks = doc_.list.networks;
    }
    // Two gateways of one instance number would give their lines the same numbers.
    std::set<int> instances;
    for (const auto& n : networks) {
        if (n->get_node_kind() != node_kind::multi_line_gateway) continue;
        const int instance = get_hollin_instance_number(*n);
        // A negative number means that there is none to compare, so such gateways never count as
        // duplicates.
        if (instance < 0) continue;
        // The insert fails for a number already seen: with 3, 5, 3 the third gateway raises the
        // question. "No" is the default button, and after a "yes" the loop ends, so the user is
        // asked only once.
        if (!instances.insert(instance).second) {
            if (app_message_box(L"Two or more DALI Hollin devices have the same instance number!\nWould You like to continue?", MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, 0, this) != IDYES)
                return;
            break;
        }
    }
    if (filter != csv_filter) {
        // The database holds multi-line gateways with their lines, groups
        // and gear; without a gateway it would hold nothing but its tables.
        const bool any_gateway = std::any_of(networks.begin(), networks.end(), [](const auto& n) {
            return n->get_node_kind() == node_kind::multi_line_gateway;
        });
        if (!any_gateway) {
            app_message_box(L"The document holds no DALI-Hollin gateway: the database export writes gateways with their "
                            L"lines, groups and gear only, so nothing was exported.\nThe CSV file type exports every network.",
                            MB_OK | MB_ICONINFORMATION, 0, this);
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The records own the data while view holds plain pointers to them, so records must stay
        // alive and unchanged until the export returns.
        std::vector<std::unique_ptr<CommonCSVData>> records;
        for (const auto& n : networks) n->append_csv_data(records);
        std::vector<const CommonCSVData*> view;
        for (const auto& r : records) view.push_back(r.get());
        const gateway_export_result result = export_gateway_database(target, view);
        // Override cursors stack up in Qt, so each one set needs one restore; it comes before the
        // message box, which would otherwise show the wait cursor.
        QApplication::restoreOverrideCursor();
        if (result != gateway_export_result::ok)
            app_message_box(gateway_export_message(result), MB_OK | (result == gateway_export_result::file_exists ? MB_ICONINFORMATION : MB_ICONERROR), 0, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const export_result result = export_networks_csv(networks, target);
    QApplication::restoreOverrideCursor();
    if (result == export_result::open_failed) app_message_box(L"Error trying to open the output file!", MB_OK | MB_ICONINFORMATION, 0, this);
    else if (result == export_result::failed) app_message_box(L"Error exporting data!", MB_OK | MB_ICONINFORMATION, 0, this);
}

void presdan_main_window::show_about_box()
{
    QDialog box(this);
    box.setWindowTitle(text(resource_id::about_caption));
    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(&box);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    top->addWidget(icon);
    int major = 0, minor = 0, build = 0, revision = 0;
    // With 3, 2 and 7 the label reads " V3.2.7" followed by the build tag; the revision is read
    // but not shown. If the version cannot be read, " V?" stands in its place.
    const QString version = get_program_file_version(major, minor, build, revision)
                                ? QString::fromStdString(fmt::format(" V{}.{}.{}{}", major, minor, build, presdan_build_tag))
                                : QString(" V?");
    auto* version_label = new QLabel(version, &box);
    QFont bold = version_label->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 1);
    version_label->setFont(bold);
    top->addWidget(version_label);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(new QLabel(text(resource_id::about_notice), &box));
    const QString address = QString::fromStdWString(profile::get_string(L"Settings", L"web_address", L""));
    if (address.startsWith("https://")) {
        auto* link = new QLabel(text(resource_id::about_updates) + QString(" <a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), &box);
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}
