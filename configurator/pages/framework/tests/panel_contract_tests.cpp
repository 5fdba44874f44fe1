// The panel contract's notices and the small shared behaviours of panels:
// the "modified" notice with its values, the minimum-level row of the
// general parameters, and the popups beside a control.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <vector>

#include "configurator/pages/framework/command_data.h"
#include "configurator/pages/framework/composite_subpage.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

namespace {

// A panel that keeps the values of its children's notices.
class listening_panel : public panel_base {
public:
    using panel_base::panel_base;
    // Holds wparam and lparam of each notice in order of arrival.
    std::vector<std::pair<intptr_t, intptr_t>> heard;

protected:
    // Records first, then lets the base handler run, so that listening does not cut the notice off
    // from the panels further up.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override
    {
        heard.push_back({wparam, lparam});
        panel_base::on_child_modified(wparam, lparam);
    }
};

// A plain widget standing in for a popup's owner or target; it takes the popup's notices straight
// from its event handler.
class notice_sink : public QWidget {
public:
    std::vector<std::pair<intptr_t, intptr_t>> heard;

protected:
    bool event(QEvent* e) override
    {
        // The event type is what makes the cast to page_notice valid, so the check has to come
        // first. Other events go on to QWidget, which keeps ordinary widget behaviour.
        if (e->type() == QEvent::User + popup_message::notification) {
            const auto* n = static_cast<page_notice*>(e);
            heard.push_back({n->wparam, n->lparam});
            return true;
        }
        return QWidget::event(e);
    }
};

// A panel made with the variant's arguments.
class variant_panel : public default_panel {
public:
    // The trailing arguments are what the variant's template values arrive in; keeping them as
    // fields lets the test read them back.
    variant_panel(CommonDeviceMainPage* page, QWidget* parent, int caption = 0, unsigned action = 0)
        : default_panel(page, parent), caption(caption), action(action)
    {
    }
    int caption;
    unsigned action;
};

class empty_modular_page : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    // Appends a single entry, which the test later counts through get_page_panels.
    void get_panel_list(std::vector<panel_entry>& list) override { list.push_back({2, 1}); }
};

// Slots no panel of the program takes.
constexpr unsigned free_panel_id = 140;
// The two ids belong to different tables: create_panel looks up the panel id,
// tab_page_registry::find the tab id.
constexpr int free_tab_id = 230;

}  // namespace

// Registers a panel variant and a tab page, then makes one of each through its table and checks
// that the values given as template arguments reached the object.
TEST(PanelTemplates, AVariantPassesItsArgumentsAndATabPageTakesItsId)
{
    page_test_app();
    panel_variant<variant_panel, free_panel_id, 1551, 2u>::register_factory();
    CommonDeviceMainPage page;
    empty_modular_page host(&page, page.panel_area());
    std::string error;
    // The cast shows that the slot gave this very type and not some other panel; on failure the
    // text in error is printed.
    auto* made = dynamic_cast<variant_panel*>(create_panel(free_panel_id, &host, &error));
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(made->caption, 1551);
    EXPECT_EQ(made->action, 2u);
    EXPECT_EQ(made->registry_id, free_panel_id);
    EXPECT_EQ(made->parent_page, &page);
    EXPECT_EQ(made->parentWidget(), &host);
    // Deleting the panel here also takes it out of its Qt parent, so host does not delete it a
    // second time.
    delete made;

    modular_subpage_interface<empty_modular_page, free_tab_id>::register_factory();
    const subpage_factory* factory = tab_page_registry::find(free_tab_id);
    ASSERT_TRUE(factory);
    DeviceSubpageInterface* tab = (*factory)(&page);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->get_subpage_id(), free_tab_id);
    std::vector<panel_entry> list;
    static_cast<empty_modular_page*>(tab)->get_page_panels(list);
    EXPECT_EQ(list.size(), 1u);
    delete tab;

    EXPECT_EQ(make_empty_command(), (command_data{0xFF, 0x40, {}, -1}));
}

// A panel that notes its activations.
class activity_panel : public default_panel {
public:
    using default_panel::default_panel;
    // Notes the call in the shared list and leaves out the base behaviour.
    void set_active(bool on) override { seen().push_back(on); }
    // One list serves all instances, so the test can read it without a pointer to the panel the
    // factory made. It outlives the panels and must be cleared before use.
    static std::vector<bool>& seen()
    {
        static std::vector<bool> s;
        return s;
    }
};

// A modular panel whose list holds an id no library registered, then the
// noting panel.
class listing_panel : public base_modular_device_panel {
public:
    // The missing id is listed before the noted one: if the walk stopped at an unknown id, the
    // noting panel would never be made and the test would see it.
    listing_panel(CommonDeviceMainPage* page, QWidget* parent, int missing, int noted)
        : base_modular_device_panel(page, parent), missing_(missing), noted_(noted)
    {
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{missing_, 0}, {noted_, 1}}; }

private:
    int missing_, noted_;
};

// Before the first layout the activation takes the list itself: an id
// without a factory is passed over and the panels after it are still
// activated; a deactivation makes no panel only to stop it.
TEST(PanelContract, AnActivationBeforeTheLayoutPassesOverAnUnknownIdAndADeactivationMakesNoPanel)
{
    page_test_app();
    auto& factories = get_panel_factories();
    std::vector<int> free;
    // Collects two empty slots, starting at 1. The first stays empty and plays the unknown id; the
    // second is lent to the noting panel.
    for (size_t id = 1; id < factories.size() && free.size() < 2; ++id)
        if (!factories[id]) free.push_back(static_cast<int>(id));
    ASSERT_EQ(free.size(), 2u);
    factories[static_cast<size_t>(free[1])] = [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new activity_panel(m->parent_page, m);
    };
    activity_panel::seen().clear();
    {
        CommonDeviceMainPage page;
        // Declared after page, so it is destroyed first and leaves its Qt parent before page
        // deletes its remaining children.
        listing_panel panel(&page, &page, free[0], free[1]);
        panel.set_active(false);
        EXPECT_TRUE(panel.created().empty());
        panel.set_active(true);
        // Two entries were listed but one panel exists, as the unknown id yields none.
        ASSERT_EQ(panel.created().size(), 1u);
        panel.set_active(false);
        // The first deactivation left no entry: had it made a panel to stop it, the list would
        // begin with false.
        EXPECT_EQ(activity_panel::seen(), (std::vector<bool>{true, false}));
    }
    // The slot is emptied because the table is shared and its factory would otherwise stay there
    // for later tests.
    factories[static_cast<size_t>(free[1])] = nullptr;
}

// Sends changes up the chain child, plain, middle, top. The nearest panel gets the values as
// given, while the one above it hears zeros, since a child's command values mean something to its
// direct panel alone.
TEST(PanelContract, MarkModifiedCarriesItsValuesToTheNextPanelUp)
{
    page_test_app();
    listening_panel top(nullptr, nullptr);
    listening_panel middle(nullptr, &top);
    QWidget plain(&middle);  // not a panel: the notice passes it
    // The widgets live on the stack from the outermost inwards, so destruction runs from child to
    // top and no parent deletes a stack object.
    panel_base child(nullptr, &plain);

    const struct {
        bool notify;
        intptr_t wparam, lparam;
        size_t heard_by_middle;
    } cases[] = {{true, 138, 0x0700, 1}, {false, 5, 6, 0}, {true, 0, 0, 1}};
    for (const auto& c : cases) {
        // The flags are cleared for each case, so a flag found set comes from this call and not
        // from the one before.
        child.modified = middle.modified = top.modified = false;
        middle.heard.clear();
        top.heard.clear();
        // The notice is delivered during the call: what was heard is checked right after, with no
        // event processing between.
        child.mark_modified(c.notify, c.wparam, c.lparam);
        EXPECT_TRUE(child.modified) << c.wparam;
        ASSERT_EQ(middle.heard.size(), c.heard_by_middle) << c.wparam;
        if (!c.notify) {
            EXPECT_TRUE(top.heard.empty()) << "the flag alone tells nobody";
            continue;
        }
        EXPECT_EQ(middle.heard[0], std::make_pair(c.wparam, c.lparam));
        EXPECT_TRUE(middle.modified);
        ASSERT_EQ(top.heard.size(), 1u) << "passed on";
        EXPECT_EQ(top.heard[0], std::make_pair(intptr_t{0}, intptr_t{0})) << "passed on as a plain change";
    }
    middle.heard.clear();
    // Has the same effect on middle as a notifying mark_modified with both values zero.
    child.notify_modified();
    ASSERT_EQ(middle.heard.size(), 1u);
    EXPECT_EQ(middle.heard[0], std::make_pair(intptr_t{0}, intptr_t{0}));
}

// Switches the minimum row off and on and watches the maximum row as a control, then checks the
// flags that two registered slots give the same panel class.
TEST(PanelContract, StandbyKeepsTheMinimumLevelRowOutOfReach)
{
    page_test_app();
    GeneralDALIParamPanel panel(nullptr, nullptr);
    QWidget* min_level = panel.control("min_level");
    auto* caption = panel.findChild<QLabel*>("min_level_label");
    ASSERT_TRUE(min_level);
    ASSERT_TRUE(caption);
    // Must hold at the start, or the disabled state checked below would prove nothing.
    ASSERT_TRUE(min_level->isEnabled());
    panel.enable_min_level_controls(false);
    EXPECT_FALSE(min_level->isEnabled());
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_TRUE(panel.control("max_level")->isEnabled()) << "only the minimum's row";
    panel.enable_min_level_controls(true);
    EXPECT_TRUE(min_level->isEnabled());
    EXPECT_TRUE(caption->isEnabled());

    // Panels 8 and 87 are the same panel with their own flags.
    register_gear_panels();
    for (const auto& [id, flags] : {std::pair{8u, 0x697u}, std::pair{87u, 0x6A7u}}) {
        ASSERT_TRUE(get_panel_factories()[id]) << id;
        QWidget holder;
        struct empty_modular : base_modular_device_panel {
            using base_modular_device_panel::base_modular_device_panel;
            // The factory needs a modular panel as its parent, not a list, so this one names no
            // panels.
            void get_panel_list(std::vector<panel_entry>&) override {}
        } modular(nullptr, &holder);
        // Declared after modular, so the made panel is destroyed before its parent.
        std::unique_ptr<DeviceSubpageInterface> made(get_panel_factories()[id](&modular));
        auto* general = dynamic_cast<GeneralDALIParamPanel*>(made.get());
        ASSERT_TRUE(general) << id;
        EXPECT_EQ(general->flags, flags) << id;
    }
}

// Checks the popup's position for a bare point and for anchor rectangles, including those where
// the screen's edges leave no room for the preferred place.
TEST(PopupDialog, PlacedBesideTheAnchorOnTheScreen)
{
    page_test_app();
    // Edge cases are built from the screen's own top and left, so they hold even if its origin is
    // not 0,0.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    notice_sink owner;
    base_popup_dialog popup(&owner, 404);
    popup.resize(120, 80);

    // With a size of 120 by 80, the point 400,300 puts the top-left corner at 280,219.
    popup.show_at(&owner, QPoint(400, 300));
    EXPECT_EQ(popup.pos(), QPoint(400 - 120, 300 - 80 - 1)) << "bottom-right corner just above the point";
    EXPECT_EQ(popup.notify_target(), &owner);

    // The first anchor ends at x 300 + 100 = 400, giving 280,219. The second has 2 pixels above it
    // where 81 are needed, so the popup goes 23 below the screen's top. For the third, right
    // alignment would start at 42 - 120, 78 pixels off the left edge, so the left edges are
    // aligned.
    const struct {
        QRect anchor;
        QPoint at;
    } cases[] = {
        // Room above: above, right edges aligned.
        {QRect(300, 300, 100, 20), QPoint(400 - 120, 300 - 80 - 1)},
        // At the top: below, right edges aligned.
        {QRect(300, screen.top() + 2, 100, 20), QPoint(400 - 120, screen.top() + 2 + 20 + 1)},
        // At the top left, too narrow to align the right edges: below, left edges aligned.
        {QRect(screen.left() + 2, screen.top() + 2, 40, 20), QPoint(screen.left() + 2, screen.top() + 2 + 20 + 1)},
    };
    for (const auto& c : cases) {
        // Moves the popup away first, so a position left over from the previous case cannot pass.
        popup.move(10, 10);
        popup.show_near(&owner, c.anchor);
        EXPECT_EQ(popup.pos(), c.at) << c.anchor.x() << "," << c.anchor.y();
    }
    popup.hide();
}

// A popup shown for the first time, never given a size, stands beside the
// anchor with the size it shows with: right edges aligned, its bottom one
// pixel above the anchor's top.
TEST(PopupDialog, AFirstShownPopupIsPlacedWithItsShownSize)
{
    page_test_app();
    notice_sink owner;
    base_popup_dialog popup(&owner, 404);
    auto* layout = new QVBoxLayout(&popup);
    auto* contents = new QWidget(&popup);
    // The fixed contents force a size of at least 170 by 110; the layout's margins may add to it,
    // hence the check for at least 170 below.
    contents->setFixedSize(170, 110);
    layout->addWidget(contents);
    const QRect anchor(300, 400, 20, 20);
    popup.show_near(&owner, anchor);
    EXPECT_GE(popup.width(), 170);
    EXPECT_EQ(popup.geometry().right(), anchor.right());
    // QRect::bottom() is the last row inside the rectangle. With the anchor's top at 400 the popup
    // ends at 398, and row 399 stays free between them.
    EXPECT_EQ(popup.geometry().bottom(), anchor.top() - 2);
    popup.hide();
}

// Follows one popup through its receivers: the parent before any target is known, the widget given
// to show_at afterwards, and nobody when it has neither.
TEST(PopupDialog, NoticesGoToTheTargetElseToTheParent)
{
    page_test_app();
    notice_sink parent, target;
    base_popup_dialog popup(&parent);
    popup.notify(1, 2);
    // Delivers whatever was posted before the check, as no event loop runs in the test.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(parent.heard.size(), 1u) << "no target yet: the parent hears";
    EXPECT_EQ(parent.heard[0], std::make_pair(intptr_t{1}, intptr_t{2}));
    popup.show_at(&target, QPoint(300, 300));
    popup.notify(3, 4);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(target.heard.size(), 1u);
    EXPECT_EQ(target.heard[0], std::make_pair(intptr_t{3}, intptr_t{4}));
    // Still the one notice from before: a target replaces the parent and is not told in addition
    // to it.
    EXPECT_EQ(parent.heard.size(), 1u);
    popup.hide();

    base_popup_dialog orphan(nullptr);
    orphan.notify(5, 6);  // neither: nothing, and no crash
    QCoreApplication::sendPostedEvents();
}

namespace {

// A panel whose own controls follow its window's enabling.
class enable_following_panel : public panel_base {
public:
    // Following starts in the constructor body, when box and the counters are already initialised,
    // so a handler called from then on finds them ready.
    enable_following_panel(QWidget* parent) : panel_base(nullptr, parent), box(this) { follow_window_enable(); }
    void disable_controls() override { box.setEnabled(false); ++disabled; }
    // Gives box the state that available asks for instead of plainly enabling it, which lets the
    // test tell the panel's rule from Qt's.
    void enable_controls() override { box.setEnabled(available); ++enabled; }
    // A member and a Qt child at once: as a member it is destroyed before the QWidget base, and so
    // has left the child list by then.
    QWidget box;
    bool available = true;
    int disabled = 0, enabled = 0;
};

}  // namespace

// Puts a following panel and a plain one under the same host, toggles the host and the panel
// itself, and counts the handler calls.
TEST(PanelContract, AFollowingPanelCallsItsControlHandlersWhenItsWindowIsEnabledOrDisabled)
{
    page_test_app();
    QWidget host;
    enable_following_panel panel(&host);
    panel_base plain(nullptr, &host);
    QWidget plain_box(&plain);

    host.setEnabled(false);
    EXPECT_EQ(panel.disabled, 1) << "a parent's disabling reaches the panel";
    host.setEnabled(true);
    EXPECT_EQ(panel.enabled, 1);
    // Qt leaves a widget disabled that was disabled by its own setEnabled(false), so box comes
    // back through the handler and not through the host.
    EXPECT_TRUE(panel.box.isEnabled()) << "enable_controls gave the box back, though disable_controls had disabled it";

    panel.available = false;
    // Here the panel itself is switched, not its host; each handler runs once more, taking both
    // counts from 1 to 2.
    panel.setEnabled(false);
    panel.setEnabled(true);
    EXPECT_EQ(panel.disabled, 2);
    EXPECT_EQ(panel.enabled, 2);
    EXPECT_FALSE(panel.box.isEnabled()) << "the panel's own rule decides";

    // The explicit disabling has to outlast the host's off and on, which shows that plain panels
    // do not touch their children's state.
    plain_box.setEnabled(false);
    host.setEnabled(false);
    host.setEnabled(true);
    EXPECT_FALSE(plain_box.isEnabled()) << "a panel that does not follow keeps Qt's own rule";
}
