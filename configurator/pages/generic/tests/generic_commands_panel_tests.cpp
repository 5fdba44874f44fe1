// The generic command panel on the page of a simulated network: a click
// sends its action's frames to the network's destination (the frame log of
// the simulated bus), the units switch reaches every value row without a
// frame, and without a destination nothing is sent.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"

namespace {

using namespace std::chrono_literals;
using namespace generic_command;

struct commands_bench {
    explicit commands_bench(bool network_page = true)
    {
        static const bool once = [] {
            install_generic_command_panels();
            return true;
        }();
        (void)once;
        if (network_page) page.activate(0, b.network);
        else page.activate(b.device->id, b.network);
        std::string error;
        auto* made = create_panel(commands_panel_id, nullptr, &error);
        EXPECT_FALSE(made);  // a panel needs its host
        holder = std::make_unique<host>(&page, page.panel_area());
        panel.reset(dynamic_cast<generic_dali_commands_panel*>(create_panel(commands_panel_id, holder.get(), &error)));
        EXPECT_TRUE(panel) << error;
        panel->layout();
        panel->set_active(true);
    }
    template <class T>
    T* sub(int id)
    {
        return dynamic_cast<T*>(panel->get_or_create_panel(id).get());
    }
    std::vector<uint16_t> words_after(size_t count)
    {
        for (int i = 0; i < 400 && b.bus->sent().size() < count; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(5ms);
        }
        std::vector<uint16_t> out;
        for (const auto& f : b.bus->sent()) out.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
        return out;
    }
    class host : public base_modular_device_panel {
    public:
        using base_modular_device_panel::base_modular_device_panel;
        void get_panel_list(std::vector<panel_entry>&) override {}
    };
    page_bench b;
    CommonDeviceMainPage page;
    std::unique_ptr<host> holder;
    std::unique_ptr<generic_dali_commands_panel> panel;
};

}  // namespace

TEST(GenericCommandsPanel, ListsItsTwentyFourSubPanels)
{
    commands_bench t;
    std::vector<panel_entry> list;
    t.panel->get_panel_list(list);
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front().id, units_switch);
    EXPECT_EQ(list.front().flags, 0x8003u);
    EXPECT_EQ(list[1].id, actual_level);
    EXPECT_EQ(list[1].flags, 0x800Au);
    EXPECT_EQ(list.back().id, save_to_scene);
    EXPECT_EQ(list.back().flags, 0x8033u);
    for (const panel_entry& e : list) EXPECT_TRUE(t.panel->get_or_create_panel(e.id)) << e.id;
    EXPECT_EQ(t.panel->destination(), 0xFE);
}

TEST(GenericCommandsPanel, ClicksSendTheirFramesToTheNetwork)
{
    commands_bench t;
    auto* max = t.sub<generic_dali_commands_button_panel>(209);
    ASSERT_TRUE(max);
    EXPECT_EQ(max->button->text(), "Max");
    max->button->click();
    EXPECT_EQ(t.words_after(1), std::vector<uint16_t>{0xFF05});

    // Store the level and colour in scene 3.
    t.b.bus->clear();
    auto* save = t.sub<save_current_to_scene_panel>(save_to_scene);
    ASSERT_TRUE(save);
    save->level_and_colour->setChecked(true);
    save->scenes->setCurrentIndex(3);
    save->store_button->click();
    EXPECT_EQ(t.words_after(3), (std::vector<uint16_t>{0xFFEE, 0xFF21, 0xFF43}));

    // The power-on level takes the colour of its holder in RGBW mode.
    t.b.bus->clear();
    auto* colour = t.sub<generic_dali_commands_slider_panel>(power_on_colour);
    ASSERT_TRUE(colour);
    colour->O_colour_mode_click();
    colour->O_colour_mode_click();
    EXPECT_EQ(colour->edit->text(), "255,255,255,255");
    colour->edit->setText(QStringLiteral("1,2,3,4"));
    auto* level = t.sub<generic_dali_commands_slider_panel>(power_on_level);
    ASSERT_TRUE(level);
    level->slider->setValue(100);
    level->set_button->click();
    EXPECT_EQ(t.words_after(7), (std::vector<uint16_t>{0xC302, 0xC503, 0xFFEB, 0xC3FF, 0xC5FF, 0xFFEC, 0xFF2D}));
}

TEST(GenericCommandsPanel, UnitsSwitchReachesEveryRowWithoutAFrame)
{
    commands_bench t;
    auto* tc = t.sub<generic_dali_commands_slider_panel>(tc_colour);
    auto* units = t.sub<dali_parameters_units_switch_panel>(units_switch);
    ASSERT_TRUE(tc && units);
    EXPECT_EQ(tc->edit->text(), "3703");
    units->no_units->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tc->show_units);
    EXPECT_EQ(tc->edit->text(), "270");
    units->no_units->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(tc->edit->text(), "3703");
    tc->set_button->click();
    EXPECT_EQ(t.words_after(3), (std::vector<uint16_t>{0xC301, 0xFFE7, 0xFFE2}));
}

TEST(GenericCommandsPanel, LevelRowReadsTypedPercent)
{
    commands_bench t;
    auto* level = t.sub<generic_dali_commands_slider_panel>(actual_level);
    ASSERT_TRUE(level);
    const struct {
        const char* typed;
        int position;
    } cases[] = {{"50", 229}, {"100", 254}, {"150", 254}, {"0", 0}, {"MASK", 255}};
    for (const auto& c : cases) {
        level->edit->setText(QString::fromUtf8(c.typed));
        level->O_value_edit_update();
        EXPECT_EQ(level->slider->value(), c.position) << c.typed;
    }
    EXPECT_EQ(level->edit->text(), "MASK");
}

TEST(GenericCommandsPanel, ADevicePageHasNoDestination)
{
    commands_bench t(false);
    EXPECT_FALSE(t.panel->destination());
    t.sub<generic_dali_commands_button_panel>(207)->button->click();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(t.panel->last_frames().size(), 1u);
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// A group folder selected in the device tree is the panel's destination: a
// command goes to the group's address byte 100gggg1, direct arc power to
// 100gggg0 (IEC 62386-102), and the network item again to broadcast.
TEST(GenericCommandsPanel, TheGroupSelectedInTheTreeGetsTheFrames)
{
    commands_bench t;
    CDALIPresdanDoc doc;
    doc.add_network(t.b.network);
    device_tree tree(doc);
    const auto saved = generic_command_hooks();
    generic_command_hooks().selected_item = [&tree] { return command_selection_of(tree); };
    struct row {
        int group;
        uint16_t off, arc_128;
    };
    const row rows[] = {{0, 0x8100, 0x8080}, {3, 0x8700, 0x8680}, {15, 0x9F00, 0x9E80}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.group);
        t.b.device->groups = 1u << r.group;
        t.b.device->settings->set_groups(1u << r.group);
        tree.refresh();
        const QModelIndex folder = tree.tree_model().find_group_folder(t.b.network->id, tree_kind::gear_group, r.group);
        ASSERT_TRUE(folder.isValid());
        tree.setCurrentIndex(folder);
        t.panel->set_active(true);
        t.b.bus->clear();
        t.sub<generic_dali_commands_button_panel>(207)->button->click();
        EXPECT_EQ(t.words_after(1), std::vector<uint16_t>{r.off});
        t.b.bus->clear();
        auto* level = t.sub<generic_dali_commands_slider_panel>(actual_level);
        ASSERT_TRUE(level);
        level->slider->setValue(128);
        level->set_button->click();
        EXPECT_EQ(t.words_after(1), std::vector<uint16_t>{r.arc_128});
    }
    tree.setCurrentIndex(tree.tree_model().find_network_item(t.b.network->id));
    t.panel->set_active(true);
    t.b.bus->clear();
    t.sub<generic_dali_commands_button_panel>(209)->button->click();
    EXPECT_EQ(t.words_after(1), std::vector<uint16_t>{0xFF05}) << "RECALL MAX LEVEL to every gear";
    generic_command_hooks() = saved;
    std::lock_guard guard(doc.list.mutex);
    doc.list.networks.clear();
}
