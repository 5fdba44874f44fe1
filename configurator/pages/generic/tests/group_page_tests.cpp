// The group folder's page on the multi-device page of a simulated network:
// the one "Allgemein" tab hosts the command panel, and a press on a page
// just opened for a bus group goes to the group's address byte (IEC
// 62386-102: 100gggg0 direct arc power, 100gggg1 a command); a
// control-device group takes none of the 16-bit gear commands.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <chrono>
#include <thread>

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/generic/group_page.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/ui/controls.h"

namespace {

using namespace std::chrono_literals;

template <class P>
P* shown_in(QWidget& page, int id)
{
    for (QWidget* w : page.findChildren<QWidget*>()) {
        auto* p = dynamic_cast<P*>(w);
        if (!p || !p->isVisibleTo(&page)) continue;
        if constexpr (std::is_same_v<P, generic_dali_commands_slider_panel>) {
            if (p->panel_id == id) return p;
        } else if (p->id == id) {
            return p;
        }
    }
    return nullptr;
}

std::vector<uint16_t> words_sent(page_bench& b, size_t at_least)
{
    for (int i = 0; i < 200 && b.bus->sent().size() < at_least; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    QCoreApplication::processEvents();
    std::vector<uint16_t> out;
    for (const auto& f : b.bus->sent()) out.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    return out;
}

}  // namespace

TEST(GroupPage, AFolderJustOpenedSendsItsFirstPressToItsGroup)
{
    static const bool once = [] {
        install_generic_command_panels();
        install_group_page();
        return true;
    }();
    (void)once;
    struct row {
        int kind;  // tree item kind: 3 a bus group, 4 a control-device group
        uint32_t group;
        int panel;  // 195 the level row, else a command button
        int level;
        std::vector<uint16_t> frames;
        const char* what;
    };
    const row rows[] = {
        {3, 5, 209, 0, {0x8B05}, "RECALL MAX LEVEL to group 5"},
        {3, 2, 195, 254, {0x84FE}, "direct arc power 254 to group 2"},
        {3, 15, 207, 0, {0x9F00}, "OFF to group 15"},
        {4, 9, 209, 0, {}, "a control-device group: nothing"},
    };
    const auto saved = generic_command_hooks();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        page_bench b;
        generic_command_hooks().selected_item = [&] { return generic_command_selection{r.kind, r.group, b.network}; };
        // A page made for this node: its tab is built after its activation.
        MultiDeviceMainPage page;
        page.item_kind = r.kind;
        page.activate(0, b.network);
        ASSERT_EQ(page.shown_tab_ids(), std::vector<int>{1000});
        EXPECT_EQ(page.tab_bar()->tabText(0), QString::fromUtf8("Allgemein"));
        b.bus->clear();
        if (r.panel == 195) {
            auto* level = shown_in<generic_dali_commands_slider_panel>(page, 195);
            ASSERT_TRUE(level) << "the level row is on the tab";
            level->slider->setValue(r.level);
            level->set_button->click();
        } else {
            auto* button = shown_in<generic_dali_commands_button_panel>(page, r.panel);
            ASSERT_TRUE(button) << "button " << r.panel << " is on the tab";
            button->button->click();
        }
        EXPECT_EQ(words_sent(b, r.frames.empty() ? 1 : r.frames.size()), r.frames);
    }
    generic_command_hooks() = saved;
}
