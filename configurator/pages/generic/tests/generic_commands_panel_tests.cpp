// The generic command panel on the page of a simulated network: a click
// sends its action's frames to the network's destination (the frame log of
// the simulated bus), the units switch reaches every value row without a
// frame, and without a destination nothing is sent. The colour rows: the
// hue bar and the track pictures, the swatch and the RGB picker it opens,
// the holders' mode pictures and what the levels send along.

#include <gtest/gtest.h>

#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/pages/generic/tests/dali_line_log.h"
#include "configurator/ui/tests/mouse_click.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layered_picture_control.h"
#include "configurator/ui/picture_registry.h"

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

// Disabling the panel's window disables every listed sub-panel with it,
// and enabling it enables them again (the page disables the panel while
// the bus is busy).
TEST(GenericCommandsPanel, EnablingThePanelWindowEnablesItsSubPanels)
{
    commands_bench t;
    std::vector<panel_entry> list;
    t.panel->get_panel_list(list);
    for (const panel_entry& e : list) ASSERT_TRUE(t.panel->get_or_create_panel(e.id)) << e.id;
    t.panel->setEnabled(false);
    for (const panel_entry& e : list) {
        QWidget* w = t.panel->get_or_create_panel(e.id)->widget();
        ASSERT_TRUE(w) << e.id;
        EXPECT_FALSE(w->isEnabledTo(t.panel.get())) << e.id;
    }
    t.panel->setEnabled(true);
    for (const panel_entry& e : list) EXPECT_TRUE(t.panel->get_or_create_panel(e.id)->widget()->isEnabled()) << e.id;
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

TEST(GenericCommandsPanel, SubPanelsTakeTheirShareOfTheHostAndTheirHeight)
{
    commands_bench t;
    QWidget* host = t.panel.get();
    t.page.resize(1200, 900);
    t.page.show();
    t.holder->resize(1001, 600);
    host->resize(1000, 600);
    QCoreApplication::processEvents();
    t.panel->layout();
    QCoreApplication::processEvents();
    // Twelfths of the host less its 12 dialog units of margin.
    const int room = host->width() - dialog_units_to_pixels_x(host, 12);
    const struct {
        int id, twelfths, height_du, dialog;
    } cases[] = {{207, 4, 15, 541},          {211, 4, 15, 541},          {215, 4, 15, 541},
                 {scene_recall, 8, 15, 640}, {units_switch, 12, 18, 583}, {save_to_scene, 6, 68, 640}};
    EXPECT_EQ(get_dialog_template_id(t.panel.get()), 491);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* w = t.panel->get_or_create_panel(c.id)->widget();
        ASSERT_TRUE(w);
        EXPECT_EQ(get_dialog_template_id(w), c.dialog);
        EXPECT_EQ(w->width(), room * c.twelfths / 12);
        EXPECT_EQ(w->height(), dialog_units_to_pixels_y(w, c.height_du));
    }
    // The value rows: the whole host, their caption's height and 2 dialog
    // units high.
    for (int id : {int(actual_level), int(rgb_colour), int(power_on_colour)}) {
        SCOPED_TRACE(id);
        auto* row = t.sub<generic_dali_commands_slider_panel>(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->width(), room);
        EXPECT_EQ(row->height(), row->caption->sizeHint().height() + dialog_units_to_pixels_y(row, 2));
    }
    // Three command buttons to a row, the fourth starts the next one.
    const auto place = [&](int id) { return t.panel->get_or_create_panel(id)->widget()->geometry(); };
    EXPECT_EQ(place(207).top(), place(209).top());
    EXPECT_LT(place(207).right(), place(208).left());
    EXPECT_LT(place(208).right(), place(209).left());
    EXPECT_GT(place(210).top(), place(207).top());
    EXPECT_EQ(place(210).left(), place(207).left());
    // The button fills its panel less 2 dialog units left and right.
    auto* off = t.sub<generic_dali_commands_button_panel>(207);
    off->layout()->activate();
    const int side = dialog_units_to_pixels_x(off, 2);
    EXPECT_EQ(off->button->geometry().left(), side);
    EXPECT_EQ(off->button->width(), off->width() - 2 * side);
    // The units check box is wider than its text by 5 dialog units and the glyphs.
    auto* units = t.sub<dali_parameters_units_switch_panel>(units_switch);
    const int text = units->no_units->fontMetrics().horizontalAdvance(units->no_units->text());
    EXPECT_GE(units->no_units->width(), text + dialog_units_to_pixels_x(units, 5) + 2);
    EXPECT_LT(units->no_units->width(), units->width());
}

// A value row's controls carry the ids of dialog 632 and those made at run
// time: caption 3330, slider 3331, edit 3332, unit 3333, Set 5011, the
// holders' mode button 5012 and the swatch 5013.
TEST(GenericCommandsPanel, ValueRowsCarryTheirDialogIds)
{
    commands_bench t;
    auto* level = t.sub<generic_dali_commands_slider_panel>(actual_level);
    auto* holder = t.sub<generic_dali_commands_slider_panel>(power_on_colour);
    ASSERT_TRUE(level && holder);
    EXPECT_EQ(find_dlg_item(level, 3330), level->caption);
    EXPECT_EQ(find_dlg_item(level, 3331), level->slider);
    EXPECT_EQ(find_dlg_item(level, 3332), level->edit);
    EXPECT_EQ(find_dlg_item(level, 3333), level->unit);
    EXPECT_EQ(find_dlg_item(level, 5011), level->set_button);
    EXPECT_EQ(find_dlg_item(holder, 5012), holder->mode_button);
    EXPECT_EQ(find_dlg_item(holder, 5013), holder->swatch);
    auto* off = t.sub<generic_dali_commands_button_panel>(207);
    auto* recall = t.sub<generic_dali_scene_recall_panel>(scene_recall);
    auto* units = t.sub<dali_parameters_units_switch_panel>(units_switch);
    auto* save = t.sub<save_current_to_scene_panel>(save_to_scene);
    ASSERT_TRUE(off && recall && units && save);
    EXPECT_EQ(find_dlg_item(off, 3050), off->button);
    EXPECT_EQ(find_dlg_item(recall, 3366), recall->scenes);
    EXPECT_EQ(find_dlg_item(recall, 5021), recall->recall);
    EXPECT_EQ(find_dlg_item(units, 3068), units->no_units);
    EXPECT_EQ(find_dlg_item(save, 5001), save->level_only);
    EXPECT_EQ(find_dlg_item(save, 5002), save->level_and_colour);
    EXPECT_EQ(find_dlg_item(save, 3366), save->scenes);
    EXPECT_EQ(find_dlg_item(save, 5003), save->store_button);
    EXPECT_NE(find_dlg_item(save, 5004), nullptr);
    // Both scene panels come from template 640, whose instance-number label
    // they keep hidden.
    for (QWidget* scene_panel : {static_cast<QWidget*>(recall), static_cast<QWidget*>(save)}) {
        EXPECT_EQ(get_dialog_template_id(scene_panel), 640);
        auto* label = dynamic_cast<QLabel*>(find_dlg_item(scene_panel, 3365));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromUtf8("Instanznummer [iN]:"));
        EXPECT_TRUE(label->isHidden());
    }
    gen_button_panel reset(&t.page, t.holder.get(), 1555, 1);
    EXPECT_EQ(get_dialog_template_id(&reset), 541);
    EXPECT_EQ(find_dlg_item(&reset, 3050), reset.button);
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

// The level row reads percent with units and the DALI level without; a text
// that is not a number as a whole (blanks, an exponent, a fraction where a
// level is asked for) is unreadable and selects the row's maximum, MASK.
TEST(GenericCommandsPanel, LevelRowReadsTypedPercent)
{
    commands_bench t;
    auto* level = t.sub<generic_dali_commands_slider_panel>(actual_level);
    auto* units = t.sub<dali_parameters_units_switch_panel>(units_switch);
    ASSERT_TRUE(level && units);
    const struct {
        const char* typed;
        int position;
    } with_units[] = {{"50", 229}, {"100", 254}, {"150", 254}, {"0", 0},   {"1e1", 255},
                      {"50", 229}, {" 50", 255}, {"50", 229},  {"50 ", 255}, {"MASK", 255}},
      without_units[] = {{"12", 12}, {"12.0", 255}, {"12", 12}, {"1e1", 255}, {"12", 12}, {" 12", 255}, {"007", 7}};
    for (const auto& c : with_units) {
        level->edit->setText(QString::fromUtf8(c.typed));
        level->O_value_edit_update();
        EXPECT_EQ(level->slider->value(), c.position) << c.typed;
    }
    EXPECT_EQ(level->edit->text(), "MASK");
    units->no_units->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(level->show_units);
    for (const auto& c : without_units) {
        level->edit->setText(QString::fromUtf8(c.typed));
        level->O_value_edit_update();
        EXPECT_EQ(level->slider->value(), c.position) << c.typed;
    }
}

TEST(GenericCommandsPanel, ADevicePageHasNoDestination)
{
    commands_bench t(false);
    EXPECT_FALSE(t.panel->destination());
    ASSERT_TRUE(t.panel->frame_sender);
    t.panel->frame_sender(dali16_bit_frame(0xFB05, false));
    EXPECT_TRUE(t.b.bus->sent().empty()) << "the sender without a destination sends nothing";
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

// The sender is bound on activation: before it none, on a network page one
// that puts the broadcast address into a command frame (RECALL MAX LEVEL
// 0xFF05, IEC 62386-102).
TEST(GenericCommandsPanel, ActivationBindsTheFrameSender)
{
    install_generic_command_panels();
    page_bench b;
    CommonDeviceMainPage page;
    page.activate(0, b.network);
    commands_bench::host holder(&page, page.panel_area());
    std::string error;
    std::unique_ptr<generic_dali_commands_panel> panel(
        dynamic_cast<generic_dali_commands_panel*>(create_panel(commands_panel_id, &holder, &error)));
    ASSERT_TRUE(panel) << error;
    EXPECT_FALSE(panel->frame_sender) << "empty until the first activation";
    panel->O_page_activate(1);
    ASSERT_TRUE(panel->frame_sender);
    b.bus->clear();
    panel->frame_sender(dali16_bit_frame(0xFB05, false));
    ASSERT_EQ(b.bus->sent().size(), 1u);
    EXPECT_EQ(b.bus->sent()[0].data & 0xFFFF, 0xFF05u);
}

// ---- the colour rows: hue bar, tracks, swatch, picker, mode pictures ----

namespace {

// The commands panel with the program's pictures and a listener on the
// line that writes down every frame as the line carries it.
struct colour_bench {
    colour_bench()
    {
        auto log = std::make_unique<dali_line_log>();
        line = log.get();
        t.b.bus->add_device(std::move(log));
    }
    std::vector<uint16_t> line_words(size_t count)
    {
        for (int i = 0; i < 400 && line->words().size() < count; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(5ms);
        }
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return line->words();
    }
    program_pictures pictures;
    commands_bench t;
    dali_line_log* line = nullptr;
};


// Answers the RGB colour picker once it is up (from inside its own loop):
// `act` works the dialog and closes it.
class picker_answer {
public:
    explicit picker_answer(std::function<void(RGBColourPicker&)> act) : act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* picker = dynamic_cast<RGBColourPicker*>(QApplication::activeModalWidget())) {
                timer_.stop();
                act_(*picker);
                ran = true;
            }
        });
        timer_.start();
    }
    bool ran = false;

private:
    QTimer timer_;
    std::function<void(RGBColourPicker&)> act_;
};

// The user types the three channels into the picker and presses OK.
std::function<void(RGBColourPicker&)> choose(int r, int g, int b, QString* opened_with = nullptr)
{
    return [=](RGBColourPicker& picker) {
        if (opened_with)
            *opened_with = picker.edits[0]->text() + "," + picker.edits[1]->text() + "," + picker.edits[2]->text();
        picker.edits[0]->setText(QString::number(r));
        picker.edits[1]->setText(QString::number(g));
        picker.edits[2]->setText(QString::number(b));
        picker.ok->click();
    };
}

// The colour in the middle of a swatch as it paints.
QRgb swatch_centre(adv_picture_ctrl* swatch)
{
    const QImage shown = swatch->render();
    return shown.pixel(shown.width() / 2, shown.height() / 2);
}

}  // namespace

// The RGB row's slider runs along the hue bar of five stops red (254, 0, 0),
// yellow (224, 224, 0), green (0, 254, 0), blue (0, 0, 254), red at 0, 25,
// 50, 75 and 100 percent; between two stops each channel is interpolated and
// cut to a whole number. The edit shows "r,g,b", the swatch the colour.
TEST(GenericCommandsColourRows, RgbRowFollowsTheHueBar)
{
    colour_bench c;
    auto* rgb = c.t.sub<generic_dali_commands_slider_panel>(rgb_colour);
    ASSERT_TRUE(rgb && rgb->swatch);
    EXPECT_FALSE(rgb->unit->isVisibleTo(rgb)) << "no unit beside a colour";

    // The track is the hue bar itself: red at the left end, green half way.
    const shared_picture& track = rgb->slider->channel_picture();
    ASSERT_TRUE(track.has_image());
    EXPECT_EQ(track.image->size(), QSize(800, 40));
    EXPECT_NEAR(qRed(track.image->pixel(0, 20)), 254, 1);
    EXPECT_NEAR(qGreen(track.image->pixel(400, 20)), 254, 1);
    EXPECT_NEAR(qBlue(track.image->pixel(600, 20)), 254, 1);

    const struct {
        int position;
        const char* text;
        QRgb colour;
    } rows[] = {
        {0, "254,0,0", qRgb(254, 0, 0)},
        {12, "239,107,0", qRgb(239, 107, 0)},  // 254 - 30 x 0.48, 224 x 0.48
        {25, "224,224,0", qRgb(224, 224, 0)},
        {33, "152,233,0", qRgb(152, 233, 0)},  // 224 - 224 x 0.32, 224 + 30 x 0.32
        {66, "0,91,162", qRgb(0, 91, 162)},    // 254 - 254 x 0.64, 254 x 0.64
        {75, "0,0,254", qRgb(0, 0, 254)},
        {100, "254,0,0", qRgb(254, 0, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.position);
        rgb->slider->setValue(r.position == 0 ? 1 : 0);
        rgb->slider->setValue(r.position);
        EXPECT_EQ(rgb->edit->text(), QString::fromLatin1(r.text));
        EXPECT_EQ(swatch_centre(rgb->swatch) & 0xFFFFFF, r.colour & 0xFFFFFF);
    }

    // Set sends the hue at 33: DTR0 red, DTR1 green, DTR2 blue, then SET
    // TEMPORARY RGB DIMLEVEL (235) and ACTIVATE (226), each of the two after
    // ENABLE DEVICE TYPE 8, broadcast (IEC 62386-209).
    rgb->slider->setValue(33);
    rgb->set_button->click();
    EXPECT_EQ(c.line_words(7), (std::vector<uint16_t>{0xA398, 0xC3E9, 0xC500, 0xC108, 0xFFEB, 0xC108, 0xFFE2}));
}

TEST(GenericCommandsColourRows, TheTracksOfTcAndWhiteAreTheirPictures)
{
    colour_bench c;
    const struct {
        int panel, picture;
    } rows[] = {{tc_colour, 186}, {white_colour, 221}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.panel);
        auto* row = c.t.sub<generic_dali_commands_slider_panel>(r.panel);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->slider->channel_picture().has_image());
        EXPECT_EQ(row->slider->channel_picture().key, picture_registry::resource_key(r.picture));
        EXPECT_FALSE(row->swatch) << "only the RGB row and the holders have a swatch";
    }
    auto* level = c.t.sub<generic_dali_commands_slider_panel>(actual_level);
    ASSERT_TRUE(level);
    EXPECT_FALSE(level->slider->channel_picture().has_image()) << "a level row has a plain track";
}

// A click on the RGB row's swatch opens the picker with the row's colour; the
// colour chosen there is the row's until the slider moves again.
TEST(GenericCommandsColourRows, RgbSwatchOpensThePickerAndSetSendsItsColour)
{
    colour_bench c;
    auto* rgb = c.t.sub<generic_dali_commands_slider_panel>(rgb_colour);
    ASSERT_TRUE(rgb && rgb->swatch);
    rgb->slider->setValue(33);

    // Cancel changes nothing.
    {
        picker_answer cancel([](RGBColourPicker& picker) { picker.reject(); });
        click_on(rgb->swatch);
        EXPECT_TRUE(cancel.ran);
    }
    EXPECT_EQ(rgb->edit->text(), "152,233,0");
    EXPECT_TRUE(rgb->hue_follows_slider);

    QString opened_with;
    {
        picker_answer ok(choose(10, 200, 30, &opened_with));
        click_on(rgb->swatch);
        EXPECT_TRUE(ok.ran);
    }
    EXPECT_EQ(opened_with, "152,233,0") << "the picker starts from the row's colour";
    EXPECT_EQ(rgb->edit->text(), "10,200,30");
    EXPECT_FALSE(rgb->hue_follows_slider);
    EXPECT_EQ(swatch_centre(rgb->swatch) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);

    rgb->set_button->click();
    EXPECT_EQ(c.line_words(7), (std::vector<uint16_t>{0xA30A, 0xC3C8, 0xC51E, 0xC108, 0xFFEB, 0xC108, 0xFFE2}));

    // Moving the slider takes the hue again.
    rgb->slider->setValue(75);
    EXPECT_TRUE(rgb->hue_follows_slider);
    EXPECT_EQ(rgb->edit->text(), "0,0,254");
}

// "Set" on the RGB row with a text that is no colour sends nothing: the
// slider's position is no colour either, and DTR0..DTR2 of 0 would switch
// the gear's red, green and blue off.
TEST(GenericCommandsColourRows, SetWithAnUnreadableRgbTextSendsNothing)
{
    colour_bench c;
    auto* rgb = c.t.sub<generic_dali_commands_slider_panel>(rgb_colour);
    ASSERT_TRUE(rgb);
    rgb->slider->setValue(33);
    for (const char* text : {"green", "1,2,3,4", ""}) {
        rgb->edit->setText(QString::fromLatin1(text));
        rgb->set_button->click();
        EXPECT_TRUE(c.line_words(1).empty()) << text;
    }
}

// A colour text that cannot be read leaves the RGB row's swatch as it was
// (MASK white would be a colour); a colour holder's RGBW mode shows opaque
// black for it.
TEST(GenericCommandsColourRows, UnreadableColourTextsKeepOrBlackenTheSwatch)
{
    colour_bench c;
    auto* rgb = c.t.sub<generic_dali_commands_slider_panel>(rgb_colour);
    ASSERT_TRUE(rgb && rgb->swatch);
    rgb->edit->setText(QStringLiteral("10,200,30"));
    rgb->O_value_edit_update();
    ASSERT_EQ(swatch_centre(rgb->swatch) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);
    for (const char* text : {"green", "1,2,3,4", "#q", ""}) {
        rgb->edit->setText(QString::fromLatin1(text));
        rgb->O_value_edit_update();
        EXPECT_EQ(swatch_centre(rgb->swatch) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF) << text;
    }
    rgb->edit->setText(QStringLiteral("MASK"));
    rgb->O_value_edit_update();
    EXPECT_EQ(swatch_centre(rgb->swatch) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF) << "MASK is readable";

    auto* holder = c.t.sub<generic_dali_commands_slider_panel>(power_on_colour);
    ASSERT_TRUE(holder && holder->mode_button && holder->swatch);
    click_on(holder->mode_button);
    click_on(holder->mode_button);
    ASSERT_EQ(holder->colour_mode, 2);
    EXPECT_EQ(swatch_centre(holder->swatch) & 0xFFFFFF, 0xFFFFFFu) << "the default text 255,255,255,255";
    holder->edit->setText(QStringLiteral("warm"));
    holder->O_value_edit_update();
    EXPECT_EQ(swatch_centre(holder->swatch) & 0xFFFFFF, 0xFFFFFFu) << "typing an unreadable text changes nothing";
    // Off, colour temperature, RGBW again: the remembered text is shown.
    for (int i = 0; i < 3; ++i) click_on(holder->mode_button);
    ASSERT_EQ(holder->colour_mode, 2);
    EXPECT_EQ(holder->edit->text(), "warm");
    EXPECT_EQ(swatch_centre(holder->swatch), qRgb(0, 0, 0)) << "opaque black";
    EXPECT_EQ(holder->get_colour_value(), 0xFFFFFFFFu);
}

// The colour holder: its mode button shows the picture of the mode and steps
// off -> colour temperature -> RGBW -> off; in RGBW mode the swatch opens the
// picker, which sets the red, green and blue channels and keeps the white.
// The power-on level then sends the held colour before DTR0 AS POWER ON
// LEVEL: DTR0 R, DTR1 G, DTR2 B, SET TEMPORARY RGB DIMLEVEL; DTR0 W, DTR1
// and DTR2 MASK, SET TEMPORARY WAF DIMLEVEL (IEC 62386-209), no ACTIVATE.
TEST(GenericCommandsColourRows, HolderPicksRgbKeepsWhiteAndTheLevelSendsIt)
{
    colour_bench c;
    auto* holder = c.t.sub<generic_dali_commands_slider_panel>(power_on_colour);
    ASSERT_TRUE(holder && holder->mode_button && holder->swatch);
    ASSERT_EQ(holder->mode_button->item_count(), 3);
    const auto shown_picture = [&] {
        int shown = -1;
        for (int i = 0; i < 3; ++i)
            if (holder->mode_button->item_flags(i) & item_visible) shown = shown < 0 ? i : 99;
        return shown;
    };
    EXPECT_EQ(shown_picture(), 0);
    EXPECT_FALSE(holder->edit->isVisibleTo(holder));
    EXPECT_FALSE(holder->set_button->isVisibleTo(holder));
    // Each mode's picture shows something to click, "off" as well.
    const auto painted = [&] {
        const QImage shown = holder->mode_button->render();
        int opaque = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) opaque += qAlpha(shown.pixel(x, y)) > 128;
        return opaque * 4 > shown.width() * shown.height();
    };
    EXPECT_TRUE(painted()) << "off";

    click_on(holder->mode_button);
    EXPECT_EQ(holder->colour_mode, 1);
    EXPECT_EQ(shown_picture(), 1);
    EXPECT_TRUE(painted()) << "colour temperature";
    EXPECT_EQ(holder->unit->text(), "Tc:");
    EXPECT_EQ(holder->edit->text(), "3703");
    EXPECT_FALSE(holder->swatch_colour) << "a colour temperature has no swatch colour";
    {
        // In this mode the swatch opens nothing: the Tc text stays.
        picker_answer never([](RGBColourPicker& picker) { picker.reject(); });
        click_on(holder->swatch);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(never.ran);
    }
    EXPECT_EQ(holder->edit->text(), "3703");

    click_on(holder->mode_button);
    EXPECT_EQ(holder->colour_mode, 2);
    EXPECT_EQ(shown_picture(), 2);
    EXPECT_TRUE(painted()) << "RGBW";
    EXPECT_EQ(holder->unit->text(), "RGBW:");
    EXPECT_EQ(holder->edit->text(), "255,255,255,255");

    holder->edit->setText(QStringLiteral("1,2,3,77"));
    holder->O_value_edit_update();
    EXPECT_EQ(swatch_centre(holder->swatch) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    QString opened_with;
    {
        picker_answer ok(choose(10, 200, 30, &opened_with));
        click_on(holder->swatch);
        EXPECT_TRUE(ok.ran);
    }
    EXPECT_EQ(opened_with, "1,2,3");
    EXPECT_EQ(holder->edit->text(), "10,200,30,77");
    EXPECT_EQ(swatch_centre(holder->swatch) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);

    auto* level = c.t.sub<generic_dali_commands_slider_panel>(power_on_level);
    ASSERT_TRUE(level);
    level->slider->setValue(200);
    level->set_button->click();
    EXPECT_EQ(c.line_words(13), (std::vector<uint16_t>{0xA30A, 0xC3C8, 0xC51E, 0xC108, 0xFFEB,   // R, G, B
                                                       0xA34D, 0xC3FF, 0xC5FF, 0xC108, 0xFFEC,   // W
                                                       0xA3C8, 0xFF2D, 0xFF2D}));                // level 200

    click_on(holder->mode_button);
    EXPECT_EQ(holder->colour_mode, 0);
    EXPECT_EQ(shown_picture(), 0);
    EXPECT_FALSE(holder->edit->isVisibleTo(holder));
    EXPECT_EQ(holder->rgbw_text, L"10,200,30,77") << "kept for the next round";
}

// The system-failure level takes its own holder's colour temperature:
// DTR0 low and DTR1 high byte of the mirek, SET TEMPORARY COLOUR
// TEMPERATURE (231), then DTR0 AS SYSTEM FAILURE LEVEL (44).
TEST(GenericCommandsColourRows, SystemFailureLevelSendsItsHoldersColourTemperature)
{
    colour_bench c;
    auto* holder = c.t.sub<generic_dali_commands_slider_panel>(system_failure_colour);
    auto* level = c.t.sub<generic_dali_commands_slider_panel>(system_failure_level);
    ASSERT_TRUE(holder && level);
    click_on(holder->mode_button);
    holder->edit->setText(QStringLiteral("2700"));  // 1000000 / 2700 = 370 mirek = 0x0172
    level->slider->setValue(100);
    level->set_button->click();
    EXPECT_EQ(c.line_words(7), (std::vector<uint16_t>{0xA372, 0xC301, 0xC108, 0xFFE7, 0xA364, 0xFF2C, 0xFF2C}));
}

// A new layout calls build_controls again; the user's choice of what to
// store and which scene stands.
TEST(GenericCommandsPanel, ARelayoutKeepsTheChosenSceneAndWhatIsStored)
{
    commands_bench t;
    auto* save = t.sub<save_current_to_scene_panel>(save_to_scene);
    auto* recall = t.sub<generic_dali_scene_recall_panel>(scene_recall);
    ASSERT_TRUE(save && recall);
    EXPECT_TRUE(save->level_only->isChecked());
    EXPECT_FALSE(save->level_and_colour->isChecked());
    save->level_and_colour->setChecked(true);
    save->scenes->setCurrentIndex(3);
    recall->scenes->setCurrentIndex(5);
    save->build_controls(save_to_scene);
    recall->build_controls(scene_recall);
    EXPECT_TRUE(save->level_and_colour->isChecked());
    EXPECT_EQ(save->scenes->currentIndex(), 3);
    EXPECT_EQ(recall->scenes->currentIndex(), 5);
}

// A colour text that cannot be read gives the picker no colour to start
// from, neither black nor the channels read before the fault: on the RGB
// row and on a holder in RGBW mode alike. A holder's white without a
// readable text is 0. MASK and all channels at 255 are readable: the picker
// starts from white.
TEST(GenericCommandsColourRows, ThePickerStartsFromTheTextsColourOrFromNone)
{
    colour_bench c;
    QString no_colour;
    {
        RGBColourPicker fresh(nullptr, false);
        fresh.set_colour(-1);
        no_colour = fresh.edits[0]->text() + "," + fresh.edits[1]->text() + "," + fresh.edits[2]->text();
    }
    auto* rgb = c.t.sub<generic_dali_commands_slider_panel>(rgb_colour);
    auto* holder = c.t.sub<generic_dali_commands_slider_panel>(power_on_colour);
    ASSERT_TRUE(rgb && rgb->swatch && holder && holder->swatch);
    click_on(holder->mode_button);
    click_on(holder->mode_button);
    ASSERT_EQ(holder->colour_mode, 2);
    const struct {
        generic_dali_commands_slider_panel* row;
        const char* text;
        const char* after;
        const char* opened;  // null: no colour
    } cases[] = {
        {rgb, "1,2,3,4", "10,200,30", nullptr},
        {rgb, "green", "10,200,30", nullptr},
        {rgb, "MASK", "10,200,30", "255,255,255"},
        {rgb, "255,255,255", "10,200,30", "255,255,255"},
        {holder, "1,2,3,4,5", "10,200,30,0", nullptr},
        {holder, "warm", "10,200,30,0", nullptr},
        {holder, "255,255,255,255", "10,200,30,255", "255,255,255"},
        {holder, "MASK", "10,200,30,255", "255,255,255"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        k.row->edit->setText(QString::fromLatin1(k.text));
        QString opened_with;
        {
            picker_answer ok(choose(10, 200, 30, &opened_with));
            click_on(k.row->swatch);
            EXPECT_TRUE(ok.ran);
        }
        EXPECT_EQ(opened_with, k.opened ? QString::fromLatin1(k.opened) : no_colour);
        EXPECT_EQ(k.row->edit->text(), k.after);
    }
}

// A holder's colour temperature survives the units switch: the text is kept
// in the units it was typed in and shown in the other converted, Kelvin to
// mirek rounded to nearest and mirek to Kelvin as 1000000 / mirek; a text
// that is no whole number, or 0, leaves the default.
TEST(GenericCommandsColourRows, HolderColourTemperatureIsConvertedAcrossTheUnitsSwitch)
{
    const struct {
        bool units;
        const char* typed;
        const char* shown;
    } cases[] = {
        {true, "4000", "250"}, {true, "2700", "370"},  {true, "2900abc", "270"}, {true, "0", "270"},
        {false, "250", "4000"}, {false, "30", "33333"}, {false, "0", "3703"},    {false, "250.5", "3703"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        commands_bench t;
        auto* holder = t.sub<generic_dali_commands_slider_panel>(power_on_colour);
        auto* units = t.sub<dali_parameters_units_switch_panel>(units_switch);
        ASSERT_TRUE(holder && holder->mode_button && units);
        if (!k.units) {
            units->no_units->click();
            QCoreApplication::processEvents();
        }
        click_on(holder->mode_button);
        ASSERT_EQ(holder->colour_mode, 1);
        holder->edit->setText(QString::fromLatin1(k.typed));
        units->no_units->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(holder->show_units, !k.units);
        EXPECT_EQ(holder->edit->text(), k.shown);
        // Back again: what was typed.
        units->no_units->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(holder->edit->text(), k.typed);
    }
}
