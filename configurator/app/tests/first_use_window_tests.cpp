// A new user's first look at the main window on the main job's network
// (the virtual bus with the offline devices the program adds at start-up):
// how big the window first opens, what it keeps for the next start, what
// the tree tells about a name it cannot show whole, and how the device
// page's panels sit before and after Read and Write.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "configurator/addressing/addressing_events.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/ui/message_hint_dialog.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_frame_logic.h"
#include "configurator/app/main_window.h"
#include "configurator/app/app_dialogs.h"
#include "configurator/app/presdan_app.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/dt8_colour_set_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/profile/profile.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/tree/tree_item_kinds.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"
#include "configurator/app/tests/walk_support.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path bin = platform::executable_folder().parent_path() / "bin";



// Every overlap of two visible controls that share a parent, and every
// control that reaches outside its parent, below `top`.
std::vector<std::string> layout_faults(QWidget& top)
{
    std::vector<std::string> faults;
    const auto name = [](const QWidget* w) {
        QString text = w->objectName();
        if (const auto* box = qobject_cast<const QGroupBox*>(w)) text += " \"" + box->title() + "\"";
        else if (const auto* label = qobject_cast<const QLabel*>(w)) text += " \"" + label->text() + "\"";
        return std::string(w->metaObject()->className()) + " " + text.toStdString();
    };
    const auto rect_text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    std::function<void(QWidget&)> walk = [&](QWidget& parent) {
        std::vector<QWidget*> shown;
        for (QObject* o : parent.children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(&top) && !w->geometry().isEmpty())
                shown.push_back(w);
        // Scroll areas and views show their content clipped: their inside is theirs.
        const bool clips = qobject_cast<QAbstractScrollArea*>(&parent) != nullptr || parent.objectName() == "qt_scrollarea_viewport";
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!clips && !parent.rect().contains(shown[i]->geometry()))
                faults.push_back(name(shown[i]) + " " + rect_text(shown[i]->geometry()) + " outside " + name(&parent) + " " +
                                 rect_text(parent.rect()));
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (!clips && shown[i]->geometry().intersects(shown[j]->geometry()))
                    faults.push_back(name(shown[i]) + " " + rect_text(shown[i]->geometry()) + " overlaps " + name(shown[j]) + " " +
                                     rect_text(shown[j]->geometry()));
            if (!qobject_cast<QAbstractScrollArea*>(shown[i])) walk(*shown[i]);
        }
    };
    walk(top);
    return faults;
}

class FirstUseWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Offscreen, a screen as big as an office monitor.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) == "offscreen") {
            const fs::path config = screen_file();
            std::ofstream(config) << R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                                     R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
        }
        test_app();
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove(screen_file(), ec);
    }
    static fs::path screen_file()
    {
        return fs::temp_directory_path() / ("first_use_window_screen_" + std::to_string(getpid()) + ".json");
    }

    void SetUp() override
    {
        home_ = prepare_test_home("first_use_window");
        set_library_folder(bin.string());
        server_ = start_bus_server(bin);
        ASSERT_GT(server_, 0) << "the bus server starts and answers";
        answer_message_boxes(boxes_);
    }

    void TearDown() override
    {
        boxes_.stop();
        stop_program();
        // The program's folders are found once per process: a session end
        // must not make the next test's start load the auto-recovery file.
        profile::write_int(L"", L"auto_recovery", 0);
        if (server_ > 0) {
            kill(server_, SIGKILL);
            platform::wait_process(server_, 5000);
        }
        unsetenv("DALI_PRESDAN_VIRTUAL_BUS");
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    // The program as the main job starts it: the virtual bus network with
    // its offline devices, added without asking.
    void start_program()
    {
        setenv("DALI_PRESDAN_VIRTUAL_BUS", "1", 1);
        app_ = std::make_unique<CDALIPresdanApp>();
        ASSERT_TRUE(app_->InitInstance({}));
        ASSERT_TRUE(app_->window);
        ASSERT_TRUE(wait_for([&] { return network() != nullptr; }));
        ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network()->id).isValid(); }));
        wait_for([] { return false; }, 100ms);
    }
    // File › Exit, as the user ends the program.
    void stop_program()
    {
        if (!app_) return;
        if (app_->window) {
            app_->document.modified = false;
            app_->window->close();
        }
        app_->ExitInstance();
        platform::detach_qt_message_bridge();
        app_.reset();
    }

    presdan_main_window& window() { return *app_->window; }
    CDALIPresdanDoc& doc() { return app_->document; }
    std::shared_ptr<CDALINetwork> network()
    {
        std::lock_guard guard(doc().list.mutex);
        return doc().list.networks.empty() ? nullptr : doc().list.networks.front();
    }
    device_tree& tree() { return dynamic_cast<device_tree&>(window().tree_bar()->tree()); }
    property_page* shown_page() { return window().property_view()->properties_bar()->current_page(); }

    void click(const QModelIndex& item)
    {
        ASSERT_TRUE(item.isValid());
        click_tree_item(tree(), item);
    }

    // The first gear of the network that opens the gear main page.
    dali_gear_main_page* open_first_gear_page()
    {
        for (const device_ptr& d : network()->get_children()) {
            if (d->device_class != device_class::control_gear) continue;
            click(tree().tree_model().find_device_item(d->id));
            dali_gear_main_page* page = nullptr;
            if (wait_for([&] { return (page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()))) != nullptr; }, 2s))
                return page;
        }
        return nullptr;
    }

    // Group 15 ticked on the page and written with the bar's Write.
    void write_group_15(dali_gear_main_page& page)
    {
        auto* group = page.findChild<QCheckBox*>("group_15");
        ASSERT_TRUE(group);
        ASSERT_TRUE(wait_for([&] { return group->isEnabled(); }));
        ASSERT_FALSE(group->isChecked());
        group->click();
        ASSERT_TRUE(page.is_modified());
        CDeviceBusUpdateBar& bar = *window().property_view()->bus_update_bar();
        ASSERT_TRUE(bar.write_button()->isEnabled());
        bar.write_button()->click();
        ASSERT_TRUE(wait_for([&] { return !page.is_modified(); }));
        EXPECT_EQ(page.operation_result, 1);
        QApplication::processEvents();
    }

    // The tool tip the tree shows for the pointer resting at a point of its viewport.
    QString tool_tip_at(QPoint at)
    {
        QToolTip::hideText();
        wait_for([] { return !QToolTip::isVisible(); }, 2s);
        QHelpEvent event(QEvent::ToolTip, at, tree().viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree().viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    fs::path home_;
    pid_t server_ = -1;
    std::unique_ptr<CDALIPresdanApp> app_;
    QTimer boxes_;
};

}  // namespace

// The first start opens the window big enough for the tree beside a whole
// gear page; where the screen is smaller the window takes the work area.
TEST_F(FirstUseWindow, TheFirstWindowShowsAWholeGearPage)
{
    start_program();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(work.contains(window().geometry())) << "the window stays on the screen";
    dali_gear_main_page* page = open_first_gear_page();
    ASSERT_TRUE(page);
    wait_for([] { return false; }, 200ms);
    QScrollArea* bar = window().property_view()->properties_bar();
    if (work.width() >= first_start_width && work.height() >= first_start_height) {
        EXPECT_FALSE(bar->horizontalScrollBar()->isVisible()) << window().width() << " x " << window().height();
        EXPECT_FALSE(bar->verticalScrollBar()->isVisible()) << window().width() << " x " << window().height();
        EXPECT_TRUE(bar->viewport()->rect().contains(page->rect()));
    } else {
        EXPECT_EQ(window().width(), std::min(first_start_width, work.width()));
        EXPECT_EQ(window().height(), std::min(first_start_height, work.height()));
    }
}

// A group set on the page and written shows in the tree at once: the gear
// under the group's folder and its group badge, without reopening the file.
TEST_F(FirstUseWindow, AGroupWrittenFromThePageShowsInTheTreeAtOnce)
{
    start_program();
    dali_gear_main_page* page = open_first_gear_page();
    ASSERT_TRUE(page);
    const device_ptr gear = page->get_device();
    ASSERT_TRUE(gear);
    EXPECT_FALSE(tree().tree_model().find_group_folder(network()->id, tree_kind::gear_group, 15).isValid());
    ASSERT_NO_FATAL_FAILURE(write_group_15(*page));
    ASSERT_TRUE(network()) << "the network stays";

    const device_tree_model& model = tree().tree_model();
    EXPECT_TRUE(model.find_group_folder(network()->id, tree_kind::gear_group, 15).isValid()) << "the group's folder";
    EXPECT_TRUE(model.find_device_item_in_group(gear->id, tree_kind::gear_group, 15).isValid()) << "the gear in it";
    const QModelIndex item = model.find_device_item(gear->id);
    ASSERT_TRUE(item.isValid());
    EXPECT_NE(item.data(device_tree_model::badges_role).toUInt() & (1u << 8), 0u) << "the group badge";
    EXPECT_EQ(item.data(device_tree_model::groups_role).toList(), QVariantList{15});
}

// In a narrow tree pane a name ends in "…" before the badges and its tool
// tip shows it whole; a name that fits has none; every badge explains
// itself on hover.
TEST_F(FirstUseWindow, CutNamesAndBadgesExplainThemselvesOnHover)
{
    start_program();
    dali_gear_main_page* page = open_first_gear_page();
    ASSERT_TRUE(page);
    const device_ptr gear = page->get_device();
    ASSERT_NO_FATAL_FAILURE(write_group_15(*page));
    const QModelIndex item = tree().tree_model().find_device_item(gear->id);
    ASSERT_TRUE(item.isValid());
    const QString name = item.data(Qt::DisplayRole).toString();
    const int name_width = tree().fontMetrics().horizontalAdvance(name);

    // The row is narrowed until the badge leaves too little room for the name.
    const auto cut_at = [&](int pane) {
        window().splitter()->setSizes({pane, 1200});
        QApplication::processEvents();
        tree().scrollTo(item);
        QApplication::processEvents();
        return tree().shown_text(item) != name;
    };
    int pane = window().tree_bar()->width() - tree().viewport()->width() + tree().visualRect(item).left() + name_width + 200;
    ASSERT_FALSE(cut_at(pane)) << "a wide pane shows the whole name";
    struct row {
        const char* what;
        bool cut;
    };
    for (const row& r : {row{"the whole name", false}, row{"a name the badge cuts", true}}) {
        SCOPED_TRACE(r.what);
        if (r.cut)
            while (!cut_at(pane) && pane > 60) --pane;
        const QRect rect = tree().visualRect(item);
        const QRect badge = tree().badge_rect(item);
        ASSERT_TRUE(badge.isValid());
        const QString shown = tree().shown_text(item);
        EXPECT_LE(rect.left() + tree().fontMetrics().horizontalAdvance(shown), badge.left()) << "the text ends before the badge";
        if (r.cut) EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();

        const QString tip = tool_tip_at(QPoint(rect.left() + 4 + rect.height(), rect.center().y()));
        if (r.cut) EXPECT_EQ(tip, name) << "the cut name whole: " << tip.toStdString();
        else EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
        const QString hint = tool_tip_at(badge.center());
        EXPECT_TRUE(hint.contains(QString::fromUtf8("Gruppen")) || hint.contains("Groups")) << hint.toStdString();
        EXPECT_TRUE(hint.contains("15")) << hint.toStdString();
    }
}

// The gear page's panels, as the page first shows them, after Read and
// after Write: no two visible controls of a panel overlap, none reaches
// outside its box, the parameters box keeps its place below the scenes and
// does not touch their presets button.
TEST_F(FirstUseWindow, TheGearPagesPanelsKeepTheirPlacesThroughReadAndWrite)
{
    start_program();
    dali_gear_main_page* page = open_first_gear_page();
    ASSERT_TRUE(page);
    auto* parameters = page->findChild<QWidget*>("GeneralDALIParamPanel");
    auto* presets = page->findChild<QWidget*>("presets");
    ASSERT_TRUE(parameters && presets);
    CDeviceBusUpdateBar& bar = *window().property_view()->bus_update_bar();
    std::optional<QRect> first_place;
    for (const char* stage : {"before Read", "after Read", "after Write"}) {
        SCOPED_TRACE(stage);
        if (std::string(stage) == "after Read") {
            bar.read_button()->click();
            ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && bar.read_button()->isEnabled(); }));
        } else if (std::string(stage) == "after Write") {
            auto* max = page->findChild<QLineEdit*>("max_level");
            ASSERT_TRUE(max);
            max->setText("200");
            emit max->textEdited("200");
            bar.write_button()->click();
            ASSERT_TRUE(wait_for([&] { return !page->is_modified(); }));
        }
        wait_for([] { return false; }, 200ms);
        for (const std::string& fault : layout_faults(*page)) ADD_FAILURE() << fault;
        const QRect place(parameters->mapTo(page, QPoint(0, 0)), parameters->size());
        if (!first_place) first_place = place;
        EXPECT_EQ(place, *first_place) << "the parameters box stays where it was";
        const int presets_bottom = presets->mapTo(page, QPoint(0, presets->height())).y();
        EXPECT_GE(place.top() - presets_bottom, 4) << "room between the presets button and the parameters box";
    }
}

// The colour box of every gear page of the main job, before and after Read:
// shown only with a colour to set (more than the mode arrows), and then laid
// out without overlaps.
TEST_F(FirstUseWindow, TheColourBoxIsShownOnlyWithSomethingToSet)
{
    start_program();
    int pages = 0;
    for (const device_ptr& d : network()->get_children()) {
        if (d->device_class != device_class::control_gear) continue;
        std::wstring name;
        d->get_display_name(name, 1);
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        click(tree().tree_model().find_device_item(d->id));
        dali_gear_main_page* page = nullptr;
        if (!wait_for([&] { return (page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()))) && page->get_device() == d; }, 1s))
            continue;
        ++pages;
        auto* colour = page->findChild<dt8_rgbwaf_set_tool_panel*>("dt8_rgbwaf_set_tool_panel");
        ASSERT_TRUE(colour);
        CDeviceBusUpdateBar& bar = *window().property_view()->bus_update_bar();
        for (const char* stage : {"before Read", "after Read"}) {
            SCOPED_TRACE(stage);
            if (std::string(stage) == "after Read") {
                ASSERT_TRUE(wait_for([&] { return bar.read_button()->isEnabled(); }));
                bar.read_button()->click();
                ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && bar.read_button()->isEnabled(); }));
            }
            wait_for([] { return false; }, 100ms);
            if (!colour->isVisibleTo(page)) continue;
            int controls = 0;
            for (QWidget* w : colour->findChildren<QWidget*>())
                if (w->isVisibleTo(colour) && !qobject_cast<QGroupBox*>(w) && w->objectName() != "previous_mode" &&
                    w->objectName() != "next_mode")
                    ++controls;
            EXPECT_GT(controls, 0) << "a colour box with nothing in it";
            for (const std::string& fault : layout_faults(*colour)) ADD_FAILURE() << fault;
        }
    }
    EXPECT_GE(pages, 2) << "the main job's gear open their pages";
}

// The tool windows open beside what they belong to: the physical
// selection list over the main window (not at the screen's corner over the
// menu bar), the addressing wizard's "Benutzereingabe" hint clear of the
// wizard's title.
TEST_F(FirstUseWindow, ToolWindowsOpenClearOfTheMenuBarAndTheWizardsTitle)
{
    start_program();
    click(tree().tree_model().find_network_item(network()->id));
    ASSERT_EQ(tree().get_selected_network(), network());

    // A window the user moved to the screen's upper left.
    window().setGeometry(40, 50, 1000, 700);
    wait_for([] { return false; }, 50ms);
    QAction* list_command = window().action(32806);
    ASSERT_TRUE(list_command && list_command->isEnabled());
    list_command->trigger();
    QWidget* list = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == "Physical Selection List") list = top;
        return list != nullptr;
    }));
    const QRect menu(window().menuBar()->mapToGlobal(QPoint(0, 0)), window().menuBar()->size());
    EXPECT_FALSE(list->frameGeometry().intersects(menu)) << "the list covers the menu bar";
    const QPoint off = list->frameGeometry().center() - window().frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 40) << "the list opens centred over the main window";
    list->close();

    bool checked = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* wizard = dynamic_cast<CDaliAddrWizard*>(QApplication::activeModalWidget());
        if (!wizard || checked) return;
        checked = true;
        addressing_search_page* search = wizard->search_page;
        ASSERT_TRUE(search);
        search->engine.events.post(addressing_event{{}, addressing_event_kind::physical_selection_begins, 0});
        search->drain_events();
        ASSERT_TRUE(search->hint_window && search->hint_window->isVisible());
        QRect title = wizard->frameGeometry();
        const QWidget* page = wizard->currentPage();
        title.setBottom(page->mapToGlobal(QPoint(0, 0)).y() + (search->title ? search->title->geometry().bottom() : 0));
        EXPECT_FALSE(search->hint_window->frameGeometry().intersects(title)) << "the hint covers the wizard's title";
        search->release_hint_window();
        wizard->reject();
    });
    driver.start();
    QAction* addressing = window().action(32781);
    ASSERT_TRUE(addressing && addressing->isEnabled());
    addressing->trigger();
    EXPECT_TRUE(wait_for([&] { return checked && QApplication::activeModalWidget() == nullptr; }));
}

// The read-all dialog's progress text is shown whole (no line cut at the
// top or bottom) from the first text to the summary, while every device of
// the main job is read.
TEST_F(FirstUseWindow, TheReadAllProgressTextIsShownWhole)
{
    start_program();
    click(tree().tree_model().find_network_item(network()->id));
    std::set<std::string> cut, texts;
    bool started = false;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "bus_read_all_dialog") return;
        auto* status = dialog->findChild<QLabel*>("read_all_status");
        if (!status) return;
        texts.insert(status->text().toStdString());
        const int needed = status->heightForWidth(status->contentsRect().width());
        if (needed > status->contentsRect().height() || !dialog->rect().contains(status->geometry()))
            cut.insert(status->text().toStdString() + " needs " + std::to_string(needed) + " has " +
                          std::to_string(status->contentsRect().height()));
        for (const std::string& fault : layout_faults(*dialog)) cut.insert(fault);
        if (!started) {
            started = true;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "Starten") QTimer::singleShot(0, b, &QPushButton::click);
        }
    });
    watcher.start();
    QAction* read_all = window().action(32805);
    ASSERT_TRUE(read_all && read_all->isEnabled());
    read_all->trigger();
    ASSERT_TRUE(wait_for([&] { return started && QApplication::activeModalWidget() == nullptr; }, 60s));
    EXPECT_GE(texts.size(), 3u) << "the start text and the devices read";
    for (const std::string& c : cut) ADD_FAILURE() << c;
}

// File › New leaves no network: the start options come back over the
// empty property view, not over the tree or the menu bar.
TEST_F(FirstUseWindow, AfterFileNewTheStartOptionsSitOverTheEmptyPropertyView)
{
    start_program();
    window().setGeometry(40, 50, 1100, 800);
    wait_for([] { return false; }, 50ms);
    app_->document.modified = false;
    QAction* file_new = window().action(57600);
    ASSERT_TRUE(file_new);
    file_new->trigger();
    ASSERT_TRUE(wait_for([&] { return network() == nullptr; }));
    OfflineStartOptionsDialog* start = nullptr;
    ASSERT_TRUE(wait_for([&] { return (start = window().offline_start_dialog()) && start->isVisible(); }));
    const QRect frame = start->frameGeometry();
    const QRect tree_pane(window().tree_bar()->mapToGlobal(QPoint(0, 0)), window().tree_bar()->size());
    const QRect menu(window().menuBar()->mapToGlobal(QPoint(0, 0)), window().menuBar()->size());
    EXPECT_FALSE(frame.intersects(tree_pane)) << "the start options cover the tree";
    EXPECT_FALSE(frame.intersects(menu)) << "the start options cover the menu bar";
    EXPECT_TRUE(window().frameGeometry().contains(frame)) << "the start options lie on the main window";
}

// What the user set is there at the next start, whether the program ended
// through File › Exit or with the session (SIGTERM).
TEST_F(FirstUseWindow, TheSavedSizeAndSplitterComeBackAtTheNextStart)
{
    for (const bool session_end : {false, true}) {
        SCOPED_TRACE(session_end ? "session end" : "File > Exit");
        start_program();
        const int tree_width = session_end ? 260 : 310;
        window().setGeometry(40, 50, 1000, 700);
        window().splitter()->setSizes({tree_width, 1000 - tree_width});
        wait_for([] { return false; }, 100ms);
        ASSERT_EQ(window().tree_bar()->width(), tree_width);
        if (session_end) {
            app_->session_ends();
            app_->document.modified = false;
            app_->ExitInstance();
            platform::detach_qt_message_bridge();
            app_.reset();
        } else {
            app_->document.modified = false;
            window().action(57665)->trigger();
            stop_program();
        }
        start_program();
        EXPECT_EQ(window().size(), QSize(1000, 700));
        EXPECT_EQ(window().tree_bar()->width(), tree_width);
        stop_program();
    }
}
