// The page of a plain DALI gear as a new user works it on the main job's
// virtual bus, with independent IEC 62386-102 gear on the line (the gear
// model of the interface peers, which knows nothing of the program's
// tables): the addressing wizard finds the gear, the tree shows it, its page
// shows who it is, takes a group at once while scene edits wait for Write,
// and a Read on a faulty line runs once and tells what went wrong.

#include <QCheckBox>
#include <QGroupBox>
#include <QScrollArea>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "configurator/app/tests/first_use_walk.h"
#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/progress_dialog.h"
#include "configurator/pages/tp2_touch/tp2_page.h"
#include "configurator/io/control/tests/sim24_access.h"

#include <QTabBar>
#include "server/transports/peers/iec_gear_bus.h"

namespace {

// The gear model behind the virtual bus, as an interface puts the program's
// sends on a line: a DTR0 frame before a frame that brings its DTR, ENABLE
// DEVICE TYPE before a frame of a device type, the frame itself (twice when
// the send says so). The line can be made faulty: its next answers collide,
// each collision reported to the interface as the bus server reports what a
// line saw, and after them it carries no answer at all.
class standard_gear_line : public SimDeviceInterface {
public:
    explicit standard_gear_line(std::vector<iec_gear::gear> gear) : gear_bus(std::move(gear)) {}

    int process_frame(int message, uint32_t data, int flags, int, int dtr_dt) override
    {
        // The virtual bus's own form of a device-type prefix.
        if (message == DALISimBus::enable_device_type_command) {
            line(static_cast<uint16_t>(0xC100 | (data & 0xFF)), false);
            return -2;
        }
        if (message != 951) return -2;  // a 16-bit forward frame
        ++frames;
        if (flags & 0x10000) line(static_cast<uint16_t>(0xA300 | (dtr_dt & 0xFF)), false);
        return line(static_cast<uint16_t>(data & 0xFFFF), (flags & 0x20000) != 0);
    }

    // The next `collisions` answers are lost in collisions; then the line
    // stays silent until `heal`.
    void break_line(int collisions)
    {
        collisions_left = collisions;
        broken = true;
    }
    void heal() { broken = false; }

    // The 16-bit forward frames on the line since the last `forget_frames`.
    std::vector<uint16_t> frames_seen()
    {
        std::lock_guard guard(seen_lock_);
        return seen_;
    }
    void forget_frames()
    {
        std::lock_guard guard(seen_lock_);
        seen_.clear();
    }

    iec_gear::gear_bus gear_bus;
    std::atomic<size_t> frames{0};

private:
    int line(uint16_t frame, bool twice)
    {
        {
            std::lock_guard guard(seen_lock_);
            seen_.push_back(frame);
        }
        const int answer = gear_bus.forward(frame, twice);
        if (!broken) return answer == iec_gear::gear_bus::no_answer ? -2 : answer == iec_gear::gear_bus::collision ? -3 : answer;
        if (collisions_left > 0) {
            --collisions_left;
            report_framing_error();
            return -3;
        }
        return -2;
    }
    // As the bus server tells a client's window what the line saw: kind 1
    // (a backward frame) with the result, to the interface's window.
    void report_framing_error()
    {
        DALISimBus* on = bus();
        if (!on) return;
        constexpr platform::LPARAM framing_error = -3;
        if (!on->window() || !platform::PostMessage(on->window(), registered_bus_messages().dali_data, 1, framing_error))
            on->on_dali_data(1, framing_error);
    }
    std::atomic<bool> broken{false};
    std::atomic<int> collisions_left{0};
    std::mutex seen_lock_;
    std::vector<uint16_t> seen_;
};

// A DALI-1 gear without a short address, as it comes out of its box.
iec_gear::gear dali1_gear()
{
    iec_gear::gear g;
    g.version = 1;
    g.random_address = 0x5A3C21;
    g.physical_minimum = 170;
    g.min_level = 170;
    g.max_level = 254;
    g.device_types = {0};
    return g;
}

class FirstUseGearPage : public FirstUseMainJob {
protected:
    // The main job's network with the gear line on its bus, the gear found
    // and addressed by the wizard's extension run, and its page open.
    void open_the_found_gear(std::vector<iec_gear::gear> beside = {})
    {
        network_ = main_job_network();
        ASSERT_TRUE(network_);
        ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network_->id).isValid(); }));
        auto* bus = dynamic_cast<DALISimBus*>(network_->bus_interface.get());
        ASSERT_TRUE(bus);
        beside.insert(beside.begin(), dali1_gear());
        auto line = std::make_unique<standard_gear_line>(std::move(beside));
        line_ = line.get();
        bus->add_device(std::move(line));

        const wizard_run run = run_addressing_wizard(*network_, &addressing_start_page::extension,
                                                     [](const std::wstring&) { return IDYES; });
        ASSERT_TRUE(run.finished);
        const uint8_t address = line_->gear_bus.snapshot().front().short_address;
        ASSERT_LT(address, 64) << "the wizard gave the new gear an address";
        gear_ = network_->find_child_by_gear_address(address);
        ASSERT_TRUE(gear_) << "the found gear is recorded";

        click_device(gear_->id);
        ASSERT_TRUE(wait_for([&] { return (page_ = dynamic_cast<CDeviceDetails*>(shown_device_page(shown_page()))) != nullptr; }))
            << "a plain DALI-1 gear opens the device details page";
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && page_->group_boxes[0]->isEnabled(); }))
            << "the page reads on selection";
        new_boxes();
    }

    iec_gear::gear gear_now() const { return line_->gear_bus.snapshot().front(); }

    // The details page of a gear node, clicked in the tree and read.
    CDeviceDetails* open_details_of(const device_ptr& gear)
    {
        click_device(gear->id);
        CDeviceDetails* page = nullptr;
        const bool shown = wait_for([&] {
            page = dynamic_cast<CDeviceDetails*>(shown_device_page(shown_page()));
            return page && page->device_id == gear->id && QApplication::activeModalWidget() == nullptr &&
                   !page->operation_running() && page->group_boxes[0]->isEnabled();
        });
        EXPECT_TRUE(shown) << "the gear's details page, read"
                           << (page && page->device_id != gear->id ? " (another gear's page stays)" : "");
        return shown ? page : nullptr;
    }

    // The group folder clicked in the tree: the page it shows, once settled.
    MultiDeviceMainPage* open_group_folder(int kind, int group)
    {
        const QModelIndex folder = tree().tree_model().find_group_folder(network_->id, kind, group);
        EXPECT_TRUE(folder.isValid()) << "the tree shows the folder of group " << group;
        if (!folder.isValid()) return nullptr;
        click(folder);
        MultiDeviceMainPage* page = nullptr;
        const bool shown = wait_for([&] {
            page = dynamic_cast<MultiDeviceMainPage*>(shown_page() ? shown_device_page(shown_page()) : nullptr);
            return page && page->item_kind == kind && !page->operation_running() &&
                   QApplication::activeModalWidget() == nullptr;
        });
        QWidget* other = shown_page() ? shown_device_page(shown_page()) : nullptr;
        EXPECT_TRUE(shown) << "the group folder opens the multi-device page, not "
                           << (other ? typeid(*other).name() : "none");
        wait_for([] { return false; }, 200ms);
        return shown ? page : nullptr;
    }

    // A sub-panel of the command panel that the page shows.
    template <class P>
    static P* shown_command_panel(QWidget& page, int id)
    {
        for (QWidget* w : page.findChildren<QWidget*>()) {
            P* p = dynamic_cast<P*>(w);
            if (!p) continue;
            const int own = [&] {
                if constexpr (std::is_same_v<P, generic_dali_commands_slider_panel>) return p->panel_id;
                else return p->id;
            }();
            if (own == id && p->isVisible()) return p;
        }
        return nullptr;
    }

    std::shared_ptr<CDALINetwork> network_;
    standard_gear_line* line_ = nullptr;
    device_ptr gear_;
    CDeviceDetails* page_ = nullptr;
};

}  // namespace

// Who the gear is stands above the page's rows, readable at the window's
// usual widths: every field of the identity box has a line's height, lies in
// the visible part of the property view and clear of the rows below. The
// same for a DALI-2 gear found by the same scan, on whatever page it opens.
TEST_F(FirstUseGearPage, TheGearsIdentityIsShown)
{
    iec_gear::gear dali2 = iec_gear::dali2_led_gear(4012345678901ull, 7001, 0x2B7E15);
    dali2.physical_minimum = 120;
    dali2.min_level = 120;
    ASSERT_NO_FATAL_FAILURE(open_the_found_gear({dali2}));
    QScrollArea* view = window().property_view()->properties_bar();
    const auto identity_shown = [&](BaseDevicePage& page, QWidget& below) {
        DeviceInfoPage* header = page.info_header;
        ASSERT_TRUE(header);
        for (const int width : {1160, 1600}) {
            SCOPED_TRACE(width);
            window().resize(width, 900);
            wait_for([] { return false; }, 200ms);
            const QRect box(header->mapTo(&page, QPoint(0, 0)), header->size());
            const QRect rows(below.mapTo(&page, QPoint(0, 0)), below.size());
            EXPECT_FALSE(box.intersects(rows)) << "the identity box sits clear of the rows";
            for (const char* field : {"info_name", "info_article", "info_manufacturer", "info_serial", "info_firmware",
                                      "info_device_types", "info_address"}) {
                auto* w = header->findChild<QWidget*>(field);
                ASSERT_TRUE(w) << field;
                EXPECT_TRUE(w->isVisible()) << field;
                EXPECT_GE(w->height(), w->fontMetrics().height()) << field << " is drawn with the height of a line";
                const QRect in_view(w->mapTo(view->viewport(), QPoint(0, 0)), w->size());
                EXPECT_TRUE(view->viewport()->rect().contains(in_view)) << field << " lies in the property view";
            }
        }
        EXPECT_FALSE(header->name_label()->text().trimmed().isEmpty()) << "the header names the gear";
    };

    auto* groups = page_->findChild<QGroupBox*>("groups_box");
    ASSERT_TRUE(groups);
    identity_shown(*page_, *groups);
    auto* address = page_->info_header->findChild<QComboBox*>("info_address");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->currentText(), QString("A%1").arg(gear_now().short_address));
    screenshot("first_use_gear_identity.png");

    const uint8_t second = line_->gear_bus.snapshot().back().short_address;
    ASSERT_LT(second, 64) << "the wizard gave the DALI-2 gear an address too";
    const device_ptr other = network_->find_child_by_gear_address(second);
    ASSERT_TRUE(other);
    click_device(other->id);
    BaseDevicePage* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        page = shown_device_page(shown_page());
        return page && page->device_id == other->id && !page->operation_running() && !QApplication::activeModalWidget();
    })) << "the DALI-2 gear opens a device page";
    QWidget* rows = page->findChild<QGroupBox*>("groups_box");
    if (!rows) rows = page->findChild<QWidget*>("page_tabs");
    ASSERT_TRUE(rows) << typeid(*page).name();
    identity_shown(*page, *rows);
}

// A group ticked on the page goes to the gear at once; a scene level typed
// in before stays on the page, unsaved, until Write sends it.
TEST_F(FirstUseGearPage, AGroupChangeKeepsTheUnsavedSceneEdit)
{
    ASSERT_NO_FATAL_FAILURE(open_the_found_gear());
    ASSERT_EQ(gear_now().scenes[1], 0xFF) << "the gear is in no scene";
    QCheckBox* scene = page_->scene_boxes[1];
    QLineEdit* level = page_->scene_edits[1];
    scene->click();
    ASSERT_TRUE(level->isEnabled());
    level->setText("10");
    emit level->textEdited("10");
    ASSERT_TRUE(page_->is_modified());

    page_->group_boxes[5]->click();
    ASSERT_TRUE(wait_for([&] { return (gear_now().groups >> 5 & 1) != 0; })) << "the group is written at once";
    wait_for([] { return false; }, 500ms);
    EXPECT_EQ(shown_device_page(shown_page()), page_) << "the page stays";
    EXPECT_TRUE(scene->isChecked());
    EXPECT_EQ(level->text(), QString("10")) << "the typed scene level survives the group change";
    EXPECT_TRUE(page_->is_modified());
    EXPECT_TRUE(page_->group_boxes[5]->isChecked());

    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && !page_->is_modified(); }));
    // 10 % on the curve of IEC 62386-102 is arc power level 170.
    EXPECT_EQ(gear_now().scenes[1], 170);
    EXPECT_EQ(gear_now().groups, 1u << 5);
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// A Read on a line that loses the gear's answers (a burst of framing errors,
// then silence) fails; the bus's notice of the errors arrives while it runs.
// One Read runs, on the page the user sees, and its message tells that the
// gear could not be read, not that another operation holds the bus.
TEST_F(FirstUseGearPage, AReadThatFailsRunsOnceAndTellsWhy)
{
    ASSERT_NO_FATAL_FAILURE(open_the_found_gear());
    auto* bus = dynamic_cast<DALISimBus*>(network_->bus_interface.get());
    ASSERT_TRUE(bus);
    // At a line's pace, so that the notice comes while the read runs.
    bus->slow_mode = true;
    line_->break_line(1);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && !page_->operation_running(); }, 30s));
    wait_for([] { return false; }, 500ms);
    bus->slow_mode = false;
    line_->heal();

    EXPECT_EQ(page_->operation_result, 0) << "the read failed";
    EXPECT_EQ(shown_device_page(shown_page()), page_) << "the page the user read from stays";
    const auto told = new_boxes();
    ASSERT_EQ(told.size(), 1u) << "one read, one message";
    EXPECT_EQ(told.front().find("Reading device parameters"), std::string::npos) << told.front();
    logging::flush();
    std::ifstream in(home_ / "walk.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("Unable to start device reading"), std::string::npos) << "no second read was started";
}

// After a Read that failed the page offers no Write; a tree rebuilt on a
// bus notice (the line's framing error reported) keeps the page, and with
// it the Write it does not offer.
TEST_F(FirstUseGearPage, AFailedReadsPageOffersNoWriteThroughATreeRebuild)
{
    network_ = main_job_network();
    ASSERT_TRUE(network_);
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network_->id).isValid(); }));
    auto* bus = dynamic_cast<DALISimBus*>(network_->bus_interface.get());
    ASSERT_TRUE(bus);
    SimDALI2Gear* sim = nullptr;
    device_ptr gear;
    for (const auto& d : bus->devices)
        if (auto* g = dynamic_cast<SimDALI2Gear*>(d.get()))
            if (device_ptr node = network_->find_child_by_gear_address(g->get_short_address()); node && node->settings && !sim) {
                sim = g;
                gear = node;
            }
    ASSERT_TRUE(sim) << "the main job carries a DALI-2 gear";
    click_device(gear->id);
    dali_gear_main_page* page = nullptr;
    const auto settled = [&] {
        page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()));
        return page && page->device_id == gear->id && !page->operation_running() && !QApplication::activeModalWidget();
    };
    ASSERT_TRUE(wait_for(settled));
    ASSERT_TRUE(bar().write_button()->isEnabled());

    // The gear stops answering: it moved to an address nobody asks.
    const uint8_t address = sim->get_short_address();
    sim->set_cell(gear_cell::short_address, 63);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for(settled, 30s));
    EXPECT_EQ(page->operation_result, 0);
    ASSERT_FALSE(bar().write_button()->isEnabled()) << "a page that could not read offers no Write";

    dali_gear_main_page* const failed = page;
    constexpr platform::LPARAM framing_error = -3;
    // What the bus server posts to an interface's window; the virtual bus
    // without a window of its own takes it at once.
    if (!bus->window() || !platform::PostMessage(bus->window(), registered_bus_messages().dali_data, 1, framing_error))
        bus->on_dali_data(1, framing_error);
    wait_for([] { return false; }, 700ms);
    EXPECT_EQ(shown_device_page(shown_page()), failed) << "the page stays";
    EXPECT_FALSE(bar().write_button()->isEnabled()) << "and still offers no Write";
    sim->set_cell(gear_cell::short_address, address);
}

// A group folder's page as the user meets it: the tree's folder "5" opens
// one tab, "Allgemein", with the generic command panel; its level row and
// its buttons send to the group's address byte (IEC 62386-102: 100gggg0
// for direct arc power, 100gggg1 for a command), so only the gear of that
// group follow, and nothing goes to a short address or by broadcast.
TEST_F(FirstUseGearPage, AGroupFoldersCommandPanelDrivesTheGearOfThatGroup)
{
    iec_gear::gear second = dali1_gear();
    second.random_address = 0x2C4D19;
    ASSERT_NO_FATAL_FAILURE(open_the_found_gear({second}));
    const std::vector<iec_gear::gear> found = line_->gear_bus.snapshot();
    ASSERT_EQ(found.size(), 2u);
    ASSERT_LT(found.back().short_address, 64) << "the wizard gave the second gear an address";
    const device_ptr other = network_->find_child_by_gear_address(found.back().short_address);
    ASSERT_TRUE(other);

    // Group 5 for the first gear, group 3 for the second, each ticked on
    // the gear's own page.
    page_->group_boxes[5]->click();
    ASSERT_TRUE(wait_for([&] { return line_->gear_bus.snapshot().front().groups == 1u << 5; })) << "group 5 reached the gear";
    ASSERT_TRUE(wait_for([&] {
        return tree().tree_model().find_group_folder(network_->id, tree_kind::gear_group, 5).isValid() &&
               !page_->operation_running() && QApplication::activeModalWidget() == nullptr;
    })) << "the tree shows the group's folder";
    wait_for([] { return false; }, 300ms);
    CDeviceDetails* other_page = open_details_of(other);
    ASSERT_TRUE(other_page);
    other_page->group_boxes[3]->click();
    ASSERT_TRUE(wait_for([&] { return line_->gear_bus.snapshot().back().groups == 1u << 3; })) << "group 3 reached the gear";
    ASSERT_TRUE(wait_for([&] {
        return tree().tree_model().find_group_folder(network_->id, tree_kind::gear_group, 3).isValid() &&
               !other_page->operation_running() && QApplication::activeModalWidget() == nullptr;
    })) << "the tree shows the group's folder";
    wait_for([] { return false; }, 300ms);

    struct row {
        int group;
        size_t gear;        // the gear of that group: 0 the first, 1 the second
        int panel;          // 195 the "Actual Level" row, else a command button
        int level;          // the row's slider position
        uint16_t frame;     // IEC 62386-102, to the group
        uint8_t after;      // the group's gear's actual level
        const char* what;
    };
    const row rows[] = {
        {5, 0, 195, 200, 0x8AC8, 200, "direct arc power 200 to group 5"},
        {3, 1, 207, 0, 0x8700, 0, "OFF to group 3"},
        {5, 0, 209, 0, 0x8B05, 254, "RECALL MAX LEVEL to group 5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        MultiDeviceMainPage* page = open_group_folder(tree_kind::gear_group, r.group);
        ASSERT_TRUE(page);
        QTabBar* tabs = page->tab_bar();
        ASSERT_TRUE(tabs && tabs->isVisible());
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Allgemein"));
        EXPECT_EQ(page->shown_tab_ids(), std::vector<int>{1000});
        EXPECT_FALSE(page->info_header && page->info_header->isVisibleTo(page)) << "no identity on a group's page";
        // The page keeps the sub-pages of other nodes it showed, hidden.
        generic_dali_commands_panel* commands = nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<generic_dali_commands_panel*>(w); p && p->isVisible()) commands = p;
        ASSERT_TRUE(commands) << "the command panel is on the tab";
        EXPECT_TRUE(commands->isEnabled());

        const std::vector<iec_gear::gear> before = line_->gear_bus.snapshot();
        line_->forget_frames();
        if (r.panel == 195) {
            auto* level = shown_command_panel<generic_dali_commands_slider_panel>(*page, 195);
            ASSERT_TRUE(level) << "the \"Actual Level\" row";
            level->slider->setValue(r.level);
            level->set_button->click();
        } else {
            auto* button = shown_command_panel<generic_dali_commands_button_panel>(*page, r.panel);
            ASSERT_TRUE(button) << "button " << r.panel;
            button->button->click();
        }
        const size_t g = r.gear, o = 1 - r.gear;
        EXPECT_TRUE(wait_for([&] { return line_->gear_bus.snapshot()[g].actual_level == r.after; }))
            << "the gear of group " << r.group << " is at " << int(line_->gear_bus.snapshot()[g].actual_level);
        wait_for([] { return false; }, 300ms);
        EXPECT_EQ(line_->frames_seen(), std::vector<uint16_t>{r.frame}) << "one frame, to the group";
        EXPECT_EQ(line_->gear_bus.snapshot()[o].actual_level, before[o].actual_level) << "the other gear stays";
        std::printf("group %d, %s: frames on the line", r.group, r.what);
        for (uint16_t f : line_->frames_seen()) std::printf(" %04X", f);
        std::printf("\n");
    }
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// A control-device group's folder shows the same tab, but 24-bit control
// devices take none of the panel's 16-bit gear commands: its level row and
// its buttons send nothing at all, and say that there is no destination.
TEST_F(FirstUseGearPage, AControlDeviceGroupsCommandPanelSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open_the_found_gear());
    device_ptr control;
    for (const device_ptr& d : network_->get_children())
        if (d->device_class == device_class::dali2_control_device && d->short_address < 64 && !control) control = d;
    ASSERT_TRUE(control) << "the main job carries a control device";
    // The control device in its group 9, as its page's group boxes leave it.
    control->groups = 1u << 9;
    if (control->settings) control->settings->set_groups(1u << 9);
    window().rebuild_tree();

    MultiDeviceMainPage* page = open_group_folder(tree_kind::control_group, 9);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->tab_bar());
    ASSERT_EQ(page->tab_bar()->count(), 1);
    EXPECT_EQ(page->tab_bar()->tabText(0), QString::fromUtf8("Allgemein"));
    auto* level = shown_command_panel<generic_dali_commands_slider_panel>(*page, 195);
    auto* off = shown_command_panel<generic_dali_commands_button_panel>(*page, 207);
    ASSERT_TRUE(level && off) << "the command panel is on the tab";

    const size_t on_the_bus = listener_->count();
    const uint8_t level_before = gear_now().actual_level;
    line_->forget_frames();
    level->slider->setValue(200);
    level->set_button->click();
    off->button->click();
    wait_for([] { return false; }, 500ms);
    EXPECT_EQ(listener_->count(), on_the_bus) << "nothing on the bus";
    EXPECT_TRUE(line_->frames_seen().empty());
    EXPECT_EQ(gear_now().actual_level, level_before) << "the gear stays";
    logging::flush();
    std::ifstream in(home_ / "walk.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Trying to send DALI command, but no valid destination is set"), std::string::npos);
}

namespace {

class FirstUseLongWrite : public FirstUse {
protected:
    uint32_t add_category(OfflineDevicesAddDialog& dialog, CDALINetwork& network, int category)
    {
        dialog.control_radio->click();
        const int index = dialog.category->findData(category);
        if (index < 0) return 0;
        dialog.category->setCurrentIndex(index);
        std::set<uint32_t> before;
        for (const device_ptr& d : network.get_children()) before.insert(d->id);
        dialog.add_button->click();
        for (const device_ptr& d : network.get_children())
            if (!before.count(d->id)) return d->id;
        return 0;
    }
};

}  // namespace

// A Read pressed while the page's long Write runs (a touch panel's write,
// at a line's pace) is refused at once with "Another DALI Bus operation is
// in progress" and the name of the write; the write goes on with what the
// user changed, ends with its own result and leaves the page editable.
TEST_F(FirstUseLongWrite, AReadPressedDuringAWriteIsRefusedAndTheWriteKeepsItsEdits)
{
    uint32_t id = 0;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus(
        [&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { id = add_category(dialog, n, 17); });
    ASSERT_TRUE(network);
    ASSERT_NE(id, 0u) << "the touch panel is offered";
    SimDeviceInterface* twin = nullptr;
    if (auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get()))
        for (const auto& d : bus->devices)
            if (d && d->GetRuntimeClass() && std::string_view(d->GetRuntimeClass()->m_lpszClassName) == "SimDALI2_TouchPanel_Device")
                twin = d.get();
    ASSERT_TRUE(twin) << "the panel has its twin on the virtual bus";
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(id).isValid(); }));
    click_device(id);
    CommonDeviceMainPage* page = nullptr;
    const auto settled = [&] {
        page = dynamic_cast<CommonDeviceMainPage*>(shown_page() ? shown_device_page(shown_page()) : nullptr);
        return page && page->device_id == id && !page->operation_running() && !QApplication::activeModalWidget();
    };
    ASSERT_TRUE(wait_for(settled));
    bar().read_button()->click();
    ASSERT_TRUE(wait_for(settled, 30s));
    ASSERT_EQ(page->operation_result, 1);

    // One button of the panel's application tab, changed.
    QTabBar* tabs = page->tab_bar();
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QString::fromUtf8("Anwendung")) tabs->setCurrentIndex(i);
    QApplication::processEvents();
    dali2_tp_buttons_panel* buttons = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<dali2_tp_buttons_panel*>(w); p && p->isVisible()) buttons = p;
    ASSERT_TRUE(buttons);
    buttons->add()->click();
    QApplication::processEvents();
    DALI_TP2_ButtonPanel* editor = buttons->editor();
    const uint8_t bank = static_cast<uint8_t>(4 + editor->entry());
    editor->centre_x()->setText("30");
    editor->function()->setCurrentIndex(editor->function()->findData(1));
    QApplication::processEvents();
    ASSERT_TRUE(page->is_modified());
    new_boxes();

    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    bus->slow_mode = true;
    QString status_while_writing;
    bool pressed = false;
    QTimer press;
    press.setInterval(50);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (pressed || !dynamic_cast<CLongOperationProgressDialog*>(QApplication::activeModalWidget())) return;
        pressed = true;
        ASSERT_TRUE(bar().read_button()->isEnabled());
        const auto start = std::chrono::steady_clock::now();
        bar().read_button()->click();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "refused at once, not after the token's wait";
        if (auto* status = page->findChild<QLabel*>("page_status")) status_while_writing = status->text();
    });
    press.start();
    bar().write_button()->click();
    ASSERT_TRUE(wait_for(settled, 60s));
    press.stop();
    bus->slow_mode = false;
    ASSERT_TRUE(pressed) << "Read was pressed while the write ran";

    EXPECT_TRUE(status_while_writing.contains("(Writing device parameters)")) << status_while_writing.toStdString();
    const auto told = new_boxes();
    ASSERT_EQ(told.size(), 1u) << "the refusal, and no message of the write";
    EXPECT_NE(told.front().find("(Writing device parameters)"), std::string::npos) << told.front();
    EXPECT_EQ(page->operation_result, 1) << "the write succeeded";
    EXPECT_FALSE(page->is_modified());
    EXPECT_TRUE(bar().write_button()->isEnabled()) << "the page can be written again";
    EXPECT_TRUE(buttons->isEnabled() && editor->centre_x()->isEnabled()) << "the page stays editable";
    const DALI2MemoryBank& held = sim24_bank(*twin, bank);
    EXPECT_EQ(held[4].value_or(0), 10) << "left edge of centre 30, width 40: the edit was written";
    EXPECT_EQ(held[17].value_or(0), 1) << "function 1";
}
