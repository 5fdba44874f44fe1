// The step editors as a user meets them: the factory by macro type, the
// bytes a page stores after the user's entries, what loading a step shows,
// and that every layout comes back unchanged through its page.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

#include <QKeyEvent>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <tuple>

#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_pages.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/macros/tests/macro_test_app.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/shared/command_picker.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/colour_utilities.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/message_boxes.h"

namespace {

using bytes = std::vector<uint8_t>;

macro_options bits(std::initializer_list<int> list)
{
    macro_options o;
    for (int b : list) o.set(b);
    return o;
}

template <class T>
T* item(macro_step_page& page, int id)
{
    T* w = page.control_as<T>(id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

void type_into(macro_step_page& page, int id, const char* text) { item<QLineEdit>(page, id)->setText(QString::fromUtf8(text)); }
void click(macro_step_page& page, int id) { item<QAbstractButton>(page, id)->click(); }
void choose(macro_step_page& page, int id, int index) { item<QComboBox>(page, id)->setCurrentIndex(index); }

// A command entered in the page's command picker and inserted.
void insert_command(macro_step_page& page, int kind, const char* frame, const char* delay_ms)
{
    auto* list = page.control_as<macro_command_list>(1262);
    ASSERT_NE(list, nullptr);
    list->insert_button()->click();
    CCmdPicker* picker = list->picker();
    ASSERT_TRUE(picker && picker->isVisible());
    picker->kind_choice()->setCurrentIndex(picker->kind_choice()->findData(kind));
    picker->frame_entry()->setText(QString::fromUtf8(frame));
    picker->delay_entry()->setText(QString::fromUtf8(delay_ms));
    ASSERT_TRUE(picker->confirm_button()->isEnabled()) << frame;
    picker->confirm_button()->click();
    QCoreApplication::processEvents();
}

class MacroPages : public ::testing::Test {
protected:
    QApplication& app = macro_test_app();
    QWidget host;
};

TEST_F(MacroPages, FactoryMakesThePageOfEachTypeOnce)
{
    for (int type : {0, 2, 10, 11, 12, 23, 24, 31, -1}) EXPECT_FALSE(create_macro_page(type, &host)) << type;
    const auto warmer = make_macro_step_page(17, &host), cooler = make_macro_step_page(18, &host);
    ASSERT_TRUE(warmer && cooler);
    EXPECT_NE(warmer, cooler);
    EXPECT_TRUE(dynamic_cast<MacroWarmerPage*>(warmer.get()) && dynamic_cast<MacroWarmerPage*>(cooler.get()));
    EXPECT_EQ(warmer->dialog_id(), 269);
    EXPECT_EQ(cooler->dialog_id(), 269);
    EXPECT_TRUE(static_cast<MacroWarmerPage*>(warmer.get())->warmer());
    EXPECT_FALSE(static_cast<MacroWarmerPage*>(cooler.get())->warmer());
    // Made with no choice given: the warmer step, its limit hidden.
    MacroWarmerPage plain(&host);
    EXPECT_TRUE(plain.warmer());
    EXPECT_EQ(plain.macro_type(), 17);
    EXPECT_EQ(plain.parameter_length(), 1);
    int made = 0;
    for (const macro_type_entry& e : macro_type_table()) {
        const auto page = make_macro_step_page(e.type, &host);
        ASSERT_TRUE(page) << e.type;
        EXPECT_EQ(page->macro_type(), e.type);
        EXPECT_EQ(page->dialog_id(), e.dialog_id);
        EXPECT_FALSE(page->isVisibleTo(&host)) << "hosts show pages themselves";
        ++made;
    }
    EXPECT_EQ(made, 24);
    EXPECT_TRUE(macro_type_has_editor(12));
    EXPECT_FALSE(macro_type_has_editor(23));
}

// The switching and scene steps are pages of 279 x 95 dialog units, the
// save-as-scene step one of 141 x 89, the dynamic scene list one of
// 373 x 213, the delayed switch-off step one of 151 x 97 and the timed
// command list one of 283 x 153.
TEST_F(MacroPages, SwitchingAndSceneStepsHaveTheirDialogSizes)
{
    const struct {
        int type, width, height;
    } cases[] = {{14, 279, 95}, {15, 279, 95}, {16, 279, 95}, {19, 279, 95}, {27, 141, 89},
                 {26, 373, 213}, {28, 151, 97}, {25, 283, 153}};
    for (const auto& c : cases) {
        const auto page = make_macro_step_page(c.type, &host);
        ASSERT_TRUE(page) << c.type;
        const QSize hint = page->sizeHint();
        EXPECT_GE(hint.width(), dialog_units_to_pixels_x(page.get(), c.width)) << c.type;
        EXPECT_GE(hint.height(), dialog_units_to_pixels_y(page.get(), c.height)) << c.type;
    }
}

// The colour steps: warmer and cooler 279 x 95 dialog units, Send RGB,
// Send Tc and Send XY 280 x 91, RGB- and RGB+ 180 x 75.
TEST_F(MacroPages, ColourStepsHaveTheirDialogSizes)
{
    const struct {
        int type, width, height;
    } cases[] = {{17, 279, 95}, {18, 279, 95}, {20, 280, 91}, {21, 280, 91},
                 {22, 280, 91}, {29, 180, 75}, {30, 180, 75}};
    for (const auto& c : cases) {
        const auto page = make_macro_step_page(c.type, &host);
        ASSERT_TRUE(page) << c.type;
        const QSize hint = page->sizeHint();
        EXPECT_GE(hint.width(), dialog_units_to_pixels_x(page.get(), c.width)) << c.type;
        EXPECT_GE(hint.height(), dialog_units_to_pixels_y(page.get(), c.height)) << c.type;
    }
}

// Each page carries its template's id and font: "Segoe UI" 9 for the
// delayed switch-off (456), "Tahoma" 8 for the command, switching, scene
// and colour steps; the factory turns on the themed background.
TEST_F(MacroPages, PagesCarryTheirTemplatesIdAndFont)
{
    QWidget host;
    const struct {
        int type, dialog, points;
    } cases[] = {{8, 572, 8},  {14, 241, 8}, {15, 242, 8}, {16, 243, 8}, {17, 269, 8}, {19, 275, 8},
                 {20, 294, 8}, {21, 295, 8}, {22, 337, 8}, {25, 230, 8}, {26, 437, 8}, {27, 436, 8},
                 {28, 456, 9}, {29, 479, 8}, {1, 231, 0},  {3, 232, 0}};
    for (const auto& c : cases) {
        const int type = c.type;
        const auto page = create_macro_page(type, &host);
        auto* widget = dynamic_cast<QWidget*>(page.get());
        ASSERT_TRUE(widget) << c.type;
        EXPECT_EQ(get_dialog_template_id(widget), c.dialog) << c.type;
        if (c.points) EXPECT_EQ(widget->font().pointSize(), c.points) << c.type;
        EXPECT_EQ(get_theme_dialog_texture(widget), 10u) << c.type;
    }
}

// A Max Level typed outside one byte is refused before the step is stored
// (the hosts ask the page); 0..255 and a text that is no number are taken.
TEST_F(MacroPages, AMaxLevelOutsideOneByteIsRefused)
{
    QWidget host;
    const struct {
        const char* text;
        bool refused;
    } cases[] = {{"256", true}, {"300", true}, {"-1", true}, {"511", true},
                 {"0", false},  {"254", false}, {"255", false}, {"abc", false}};
    for (int type : {14, 16})
        for (const auto& c : cases) {
            const auto page = create_macro_page(type, &host);
            auto* step = dynamic_cast<macro_step_page*>(page.get());
            ASSERT_TRUE(step) << type;
            type_into(*step, 1110, c.text);
            EXPECT_EQ(!step->input_error().empty(), c.refused) << type << " " << c.text;
        }
}

TEST_F(MacroPages, APageTheParentDeletedIsNotDeletedAgain)
{
    auto parent = std::make_unique<QWidget>();
    std::shared_ptr<BaseMacroSubpageInterface> page = create_macro_page(14, parent.get());
    ASSERT_TRUE(page);
    parent.reset();
    page.reset();  // no double delete
}

// What the user enters on each page, and the bytes the page then stores.
struct entry_case {
    const char* name;
    int type;
    macro_options options;
    std::function<void(macro_step_page&)> enter;
    bytes expected;
};

TEST_F(MacroPages, StoredBytesAfterTheUsersEntries)
{
    const std::vector<entry_case> cases = {
        {"type 8 one 16-bit command", 8, {}, [](macro_step_page& p) { insert_command(p, 2, "01FE", ""); },
         {0x03, 0x00, 0x01, 0xFE, 0x80}},
        {"type 8 five-byte entry", 8, {},
         [](macro_step_page& p) {
             static_cast<MacroCustomCommandsPage&>(p).set_entry_format(true);
             insert_command(p, 6, "83FE10", "2500");
         },
         {0x23, 0x83, 0xFE, 0x10, 0x19, 0x80}},
        {"type 25 one record", 25, {}, [](macro_step_page& p) { insert_command(p, 2, "FF05", "2000"); },
         {0x83, 0x00, 0xFF, 0x05, 0x14}},
        {"type 25 repeat and stop on OFF", 25, bits({1, 5}),
         [](macro_step_page& p) {
             insert_command(p, 6, "01FE10", "0");
             insert_command(p, 6, "01FE11", "0");
             click(p, 1370);
             click(p, 1371);
         },
         {0x23, 0x01, 0xFE, 0x10, 0x00, 0xB3, 0x01, 0xFE, 0x11, 0x00, 0x02}},
        {"type 28 stop on command Y", 28, bits({1, 3}),
         [](macro_step_page& p) {
             type_into(p, 2698, "100");
             type_into(p, 1565, "30");
             click(p, 1373);
         },
         {254, 30, 0x08}},
        {"type 28 delay above a byte", 28, {}, [](macro_step_page& p) { type_into(p, 2698, "100"), type_into(p, 1565, "300"); },
         {254, 255}},
        {"type 28 delay no number", 28, {}, [](macro_step_page& p) { type_into(p, 2698, "100"), type_into(p, 1565, "x"); },
         {0, 0}},
        {"type 28 delay code", 28, bits({0}),
         [](macro_step_page& p) {
             type_into(p, 2698, "MASK");
             // Delay code 30 is 2 minutes 40 seconds.
             time_delay_selection_pane* pane = static_cast<MacroDelayedOffPage&>(p).delay_pane();
             ASSERT_TRUE(pane);
             pane->minutes()->setCurrentIndex(pane->minutes()->findData(2));
             pane->seconds()->setCurrentIndex(pane->seconds()->findData(40));
         },
         {255, 30}},
        {"type 14 softstart", 14, {},
         [](macro_step_page& p) {
             click(p, 1344);
             choose(p, 1408, 4);
             type_into(p, 1110, "200");
         },
         {200, 1, 4}},
        {"type 14 level not a number", 14, {}, [](macro_step_page& p) { type_into(p, 1110, "abc"); }, {254, 0, 15}},
        // A typed 255 is MASK (leave the level as it is) and is stored as
        // typed.
        {"type 14 level 255 (MASK)", 14, {}, [](macro_step_page& p) { type_into(p, 1110, "255"); }, {255, 0, 15}},
        {"type 16 level 255 (MASK)", 16, {}, [](macro_step_page& p) { type_into(p, 1110, "255"); }, {255, 15}},
        // A typed Max Level above one byte is held to the highest level 254,
        // never to the number's low byte; a negative one to 0.
        {"type 14 level 256", 14, {}, [](macro_step_page& p) { type_into(p, 1110, "256"); }, {254, 0, 15}},
        {"type 14 level 300", 14, {}, [](macro_step_page& p) { type_into(p, 1110, "300"); }, {254, 0, 15}},
        {"type 14 level -1", 14, {}, [](macro_step_page& p) { type_into(p, 1110, "-1"); }, {0, 0, 15}},
        {"type 16 level 511", 16, {}, [](macro_step_page& p) { type_into(p, 1110, "511"); }, {254, 15}},
        {"type 16 no fade rate", 16, {}, [](macro_step_page& p) { choose(p, 1415, -1), type_into(p, 1110, "10"); },
         {10, 15}},
        {"type 19 nothing selected", 19, {}, [](macro_step_page&) {}, {0, 15, 15}},
        {"type 27 level and colour", 27, {}, [](macro_step_page& p) { choose(p, 2436, 5), click(p, 2830); }, {0x35}},
        {"type 27 no radio", 27, {}, [](macro_step_page& p) { choose(p, 2436, 5); }, {0x05}},
        {"type 3 scenes and options", 3, {},
         [](macro_step_page& p) {
             for (int id : {2001, 2003, 2000, 1190, 1192}) click(p, id);
         },
         {0x05, 0x00, 0xC1}},
        // 1 + 253/3 * (log10(1.6) + 1) = 102.5: the nearest level.
        {"type 6 fixed level 1.6 %", 6, {}, [](macro_step_page& p) { type_into(p, 1118, "1.6"), choose(p, 1119, 2); },
         {0x02, 103}},
        // With the memory value chosen a level text that is no number, or
        // none, stores 255.
        {"type 6 memory value, level abc", 6, {},
         [](macro_step_page& p) { click(p, 1116), type_into(p, 1118, "abc"), choose(p, 1119, 3); },
         {0x83, 255}},
        {"type 6 memory value, no level", 6, {}, [](macro_step_page& p) { click(p, 1116), choose(p, 1119, 0); },
         {0x80, 255}},
        {"type 7 nothing selected", 7, {}, [](macro_step_page&) {}, {1}},
        {"type 1 fade times", 1, {}, [](macro_step_page& p) { choose(p, 1112, 3), choose(p, 1113, 15); }, {3, 15}},
        {"type 5 delete addresses", 5, {}, [](macro_step_page& p) { click(p, 2017); }, {1}},
        {"type 9 reverse", 9, {}, [](macro_step_page& p) { click(p, 1191); }, {0x80}},
        {"type 29 default", 29, {}, [](macro_step_page&) {}, {1}},
        {"type 30 separate", 30, {}, [](macro_step_page& p) { click(p, 2825); }, {0}},
        {"type 20 channels", 20, {},
         [](macro_step_page& p) {
             type_into(p, 1401, "300");
             type_into(p, 1405, "x");
             type_into(p, 1407, "16");
         },
         {16, 255, 254}},
        {"type 21 slider 2700 K", 21, {}, [](macro_step_page& p) { item<QSlider>(p, 1237)->setValue(2700); },
         {0x72, 0x01}},
        {"type 22 xy", 22, {}, [](macro_step_page& p) { type_into(p, 1822, "0.3127"), type_into(p, 1823, "1.5"); },
         {0x0D, 0x50, 0xFF, 0xFF}},
        // A blank before the number is taken, one after it is not.
        {"type 22 xy with blanks around", 22, {}, [](macro_step_page& p) { type_into(p, 1822, " 0.3"), type_into(p, 1823, "0.3 "); },
         {0xCD, 0x4C, 0xFF, 0xFF}},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = make_macro_step_page(c.type, &host);
        ASSERT_TRUE(page);
        page->set_option_mask(c.options);
        if (auto* list = dynamic_cast<MacroDynScenesNewPage*>(page.get())) list->apply_options();
        page->load_parameters({});
        c.enter(*page);
        bytes stored = {0xAA};
        page->store_parameters(stored);
        EXPECT_EQ(stored, c.expected);
    }
}

// The dynamic scene list's four columns take 8 %, 30 %, 26 % and 32 % of
// the list's client width, at the width it is shown with and after a resize.
TEST_F(MacroPages, DynamicSceneListColumnsShareTheListsWidth)
{
    const auto page = make_macro_step_page(26, nullptr);
    auto* list = dynamic_cast<MacroDynScenesNewPage*>(page.get());
    ASSERT_TRUE(list);
    for (const int width : {900, 1400, 700}) {
        SCOPED_TRACE(width);
        page->resize(width, 420);
        page->QWidget::show();
        QCoreApplication::processEvents();
        const int client = list->list()->viewport()->width();
        ASSERT_GT(client, 200);
        const double shares[] = {0.08, 0.30, 0.26, 0.32};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(list->list()->columnWidth(c), int(std::lround(client * shares[c]))) << c;
    }
}

// The scene column and the command stops' captions come from the string
// table ("Szene %d" 165, "stop on command X" 1756, "stop on command Y" 1757),
// so a translation shows in them.
TEST_F(MacroPages, DynamicSceneTextsComeFromTheStringTable)
{
    const table_texts texts({{165, "Scene %d"}, {1756, "Stop at command X"}, {1757, "Stop at command Y"}});
    const struct {
        macro_options options;
        const char* stop_caption;
    } cases[] = {{bits({3}), "Stop at command X"}, {bits({4}), "Stop at command Y"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop_caption);
        const auto page = make_macro_step_page(26, &host);
        auto* list = dynamic_cast<MacroDynScenesNewPage*>(page.get());
        ASSERT_TRUE(list);
        page->set_option_mask(c.options);
        // One step: delay 1, scene 5; the rest unused; options byte 0.
        bytes image(33, 255);
        image[0] = 1;
        image[1] = 0x05;
        image[32] = 0;
        page->load_parameters(image);
        ASSERT_EQ(list->list()->topLevelItemCount(), 1);
        EXPECT_EQ(list->list()->topLevelItem(0)->text(3), "Scene 5");
        EXPECT_EQ(item<QCheckBox>(*page, 2022)->text(), c.stop_caption);
    }
}

// The go-home and power-on steps list the sixteen fade times by code: the
// code in brackets, six blanks, then the fade text, for every code alike.
TEST_F(MacroPages, FadeTimeListsShowTheCodeAndSixBlanksBeforeTheText)
{
    const std::pair<int, const char*> fade_texts[16] = {
        {322, "schnellste"}, {323, "0,7sec"}, {324, "1sec"},  {325, "1,4sec"}, {326, "2sec"},  {328, "2,8sec"},
        {329, "4sec"},       {342, "5,6sec"}, {343, "8sec"},  {344, "11sec"},  {345, "16sec"}, {346, "23sec"},
        {347, "32sec"},      {348, "45sec"},  {359, "64sec"}, {360, "90sec"}};
    std::map<int, std::string> table;
    for (const auto& [id, text] : fade_texts) table[id] = text;
    const table_texts texts(table);
    const struct {
        int type;
        int list;
    } lists[] = {{1, 1112}, {1, 1113}, {6, 1119}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list);
        const auto page = make_macro_step_page(l.type, &host);
        ASSERT_TRUE(page);
        auto* combo = item<QComboBox>(*page, l.list);
        ASSERT_TRUE(combo);
        ASSERT_EQ(combo->count(), 16);
        for (int code = 0; code < 16; ++code) {
            EXPECT_EQ(combo->itemText(code).toStdString(), "[" + std::to_string(code) + "]      " + fade_texts[code].second);
            EXPECT_EQ(combo->itemData(code).toInt(), code);
        }
    }
}

// The timed command list's command stops take their captions from the
// string table too ("stop on command X" 1756, "stop on command Y" 1757).
TEST_F(MacroPages, CommandListStopCaptionsComeFromTheStringTable)
{
    const table_texts texts({{1756, "Stop at command X"}, {1757, "Stop at command Y"}});
    const struct {
        macro_options options;
        const char* caption;
    } cases[] = {{bits({3}), "Stop at command X"}, {bits({4}), "Stop at command Y"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const auto page = make_macro_step_page(25, &host);
        ASSERT_TRUE(page);
        page->set_option_mask(c.options);
        EXPECT_EQ(item<QCheckBox>(*page, 1373)->text(), c.caption);
    }
}

TEST_F(MacroPages, FixedDynamicScenesLimitTheirDelays)
{
    auto four = make_macro_step_page(4, &host);
    four->load_parameters(bytes(9, 0));
    type_into(*four, 1336, "300");
    type_into(*four, 1337, "");
    choose(*four, 1349, -1);
    bytes stored;
    four->store_parameters(stored);
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored[0], 255);
    EXPECT_EQ(stored[2], 0);
    EXPECT_EQ(stored[3] & 0x0F, 0x0F);
    // Eight bytes: the empty look.
    four->load_parameters(bytes(8, 1));
    EXPECT_TRUE(item<QLineEdit>(*four, 1336)->text().isEmpty());

    auto sixteen = make_macro_step_page(13, &host);
    auto& s = static_cast<MacroDynScenes16Page&>(*sixteen);
    bytes all_unused(33, 255);
    all_unused[32] = 1;
    for (int n = 0; n < 16; ++n) all_unused[2 * n + 1] = 0;
    s.load_parameters(all_unused);
    EXPECT_TRUE(item<QCheckBox>(s, 2018)->isChecked());
    EXPECT_FALSE(s.step(0).delay->isEnabled());
    s.step(0).used->click();
    s.step(0).delay->setText(QStringLiteral("255"));
    s.step(0).fade->setCurrentIndex(2);
    s.step(0).scene->setCurrentIndex(5);
    s.store_parameters(stored);
    EXPECT_EQ((bytes{stored[0], stored[1], stored[2], stored[3]}), (bytes{254, 0x25, 255, 0}));
    // 32 bytes change nothing.
    s.load_parameters(bytes(32, 0));
    EXPECT_TRUE(s.step(0).used->isChecked());
}

// What a loaded step shows.
// A click on "Enable Softstart" / "Enable Softend" enables the fade time
// label and list; a second click disables them again.
TEST_F(MacroPages, TheSoftstartAndSoftendBoxesEnableTheFadeTime)
{
    const struct {
        int type, box, label, list;
    } cases[] = {{14, 1344, 1409, 1408}, {15, 1411, 1412, 1413}, {19, 1411, 1412, 1413}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto page = make_macro_step_page(c.type, &host);
        ASSERT_TRUE(page);
        page->reset_controls();
        page->setVisible(true);
        QCoreApplication::processEvents();
        QWidget* label = page->control(c.label);
        QWidget* list = page->control(c.list);
        ASSERT_TRUE(label && list);
        EXPECT_FALSE(label->isEnabled());
        EXPECT_FALSE(list->isEnabled());
        click(*page, c.box);
        EXPECT_TRUE(label->isEnabled());
        EXPECT_TRUE(list->isEnabled());
        click(*page, c.box);
        EXPECT_FALSE(label->isEnabled());
        EXPECT_FALSE(list->isEnabled());
    }
}

// A click on an option box of the dynamic scene list leaves the bits of
// the stop boxes the host does not offer (bit 2 "stop on off command",
// bit 3 "stop on scene command") as they were loaded.
TEST_F(MacroPages, DynamicSceneOptionClicksKeepTheBitsOfBoxesNotOffered)
{
    const struct {
        const char* name;
        macro_options options;
        uint8_t loaded;
        int box;
        uint8_t stored;
    } cases[] = {
        {"no stop box, repeat off", bits({5}), 0x0D, 2018, 0x0C},
        {"no stop box, fade on", bits({5}), 0x0C, 2021, 0x0E},
        {"stop on off offered", bits({1, 5}), 0x08, 2019, 0x0C},
        {"stop on scene offered", bits({2, 5}), 0x04, 2020, 0x0C},
        {"stop on scene offered, unchecked", bits({2, 5}), 0x0C, 2020, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = make_macro_step_page(26, &host);
        ASSERT_TRUE(page);
        page->set_option_mask(c.options);
        // Step 1: delay 4, fade time 2, scene 3; the other 15 unused.
        bytes image(33, 0xFF);
        image[0] = 0x04;
        image[1] = 0x23;
        image[32] = c.loaded;
        page->load_parameters(image);
        click(*page, c.box);
        bytes stored;
        page->store_parameters(stored);
        ASSERT_GE(stored.size(), 33u);
        EXPECT_EQ(stored[32], c.stored);
    }
}

// "Fade Time senden" rewrites only the fade column: after a change of unit
// the delay column keeps the bare number the unit change wrote.
TEST_F(MacroPages, DynamicSceneFadeBoxRewritesOnlyTheFadeColumn)
{
    const auto page = make_macro_step_page(26, &host);
    auto* list = dynamic_cast<MacroDynScenesNewPage*>(page.get());
    ASSERT_TRUE(list);
    // Step 1: delay 4 of unit 1 second, fade time 2, scene 3.
    bytes image(33, 0xFF);
    image[0] = 0x04;
    image[1] = 0x23;
    image[32] = 0x00;
    page->load_parameters(image);
    QTreeWidgetItem* row = list->list()->topLevelItem(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(1), QStringLiteral("4s"));
    EXPECT_EQ(row->text(2), QStringLiteral("-"));
    auto* unit = item<QComboBox>(*page, 1418);
    unit->setCurrentIndex(1);  // 2 seconds: delay 2, shown as 2 x 2
    emit unit->activated(1);
    EXPECT_EQ(row->text(1), QStringLiteral("4"));
    click(*page, 2021);
    EXPECT_EQ(row->text(1), QStringLiteral("4")) << "the delay column is left as it is";
    EXPECT_NE(row->text(2), QStringLiteral("-"));
    EXPECT_EQ(row->text(3), QStringLiteral("Szene 3"));
    click(*page, 2021);
    EXPECT_EQ(row->text(2), QStringLiteral("-"));
    EXPECT_EQ(row->text(1), QStringLiteral("4"));
}

// The option column of the dynamic scene list: 7 pixels right of the list,
// the unit list right under its label, the other controls 10 pixels apart,
// each box as wide as its text plus the height of box 2020 plus 7 pixels.
// The delayed switch-off page's boxes: 4 dialog units below the delay field
// and below each other.
TEST_F(MacroPages, OptionColumnsKeepTheirGaps)
{
    {
        const auto page = make_macro_step_page(26, &host);
        page->set_option_mask(bits({1, 2, 3}));
        static_cast<MacroDynScenesNewPage&>(*page).apply_options();
        page->resize(900, 420);
        page->setVisible(true);
        QCoreApplication::processEvents();
        page->layout()->activate();
        const QRect list = page->control(1660)->geometry();
        EXPECT_EQ(page->control(1419)->geometry().left(), list.right() + 1 + 7);
        EXPECT_EQ(page->control(1419)->geometry().top(), list.top() + 10);
        // The stacked controls end above the buttons under them.
        EXPECT_LT(page->control(2018)->geometry().bottom(), page->control(1483)->geometry().top());
        EXPECT_EQ(page->control(1418)->geometry().top(), page->control(1419)->geometry().bottom() + 1);
        const int order[] = {1418, 2020, 2019, 2022, 2021, 2018};
        for (size_t i = 1; i < std::size(order); ++i) {
            SCOPED_TRACE(order[i]);
            EXPECT_EQ(page->control(order[i])->geometry().top(), page->control(order[i - 1])->geometry().bottom() + 1 + 10);
        }
        const int box_height = page->control(2020)->sizeHint().height();
        for (int id : {2020, 2019, 2022, 2021, 2018}) {
            auto* box = item<QCheckBox>(*page, id);
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + box_height + 7) << id;
        }
    }
    {
        MacroDelayedOffPage page(&host);
        page.set_option_mask(bits({1, 3}));
        page.resize(400, 300);
        page.setVisible(true);
        QCoreApplication::processEvents();
        page.layout()->activate();
        const int gap = dialog_units_to_pixels_y(&page, 4);
        const QRect delay_field = page.delay_edit()->parentWidget()->geometry();
        EXPECT_EQ(page.control(1372)->geometry().top(), delay_field.bottom() + 1 + gap);
        EXPECT_EQ(page.control(1373)->geometry().top(), page.control(1372)->geometry().bottom() + 1 + gap);
    }
    {
        // Without option bit 1 box 1372 is dropped and 1373 takes its place,
        // at the left edge of the labels' column.
        MacroDelayedOffPage page(&host);
        page.set_option_mask(bits({2}));
        page.resize(400, 300);
        page.setVisible(true);
        QCoreApplication::processEvents();
        page.layout()->activate();
        const int gap = dialog_units_to_pixels_y(&page, 4);
        const QRect delay_field = page.delay_edit()->parentWidget()->geometry();
        EXPECT_FALSE(page.control(1372)->isVisible());
        EXPECT_EQ(page.control(1373)->geometry().top(), delay_field.bottom() + 1 + gap);
        EXPECT_EQ(page.control(1373)->geometry().left(), page.control(1411)->geometry().left());
        // A click on the box reaches the box, not the room beneath it.
        EXPECT_EQ(page.childAt(page.control(1373)->geometry().center()), page.control(1373));
    }
}

// The delayed switch-off page's percent sign after the level is label 2415.
TEST_F(MacroPages, DelayedOffLevelUnitIsItsOwnLabel)
{
    MacroDelayedOffPage page(&host);
    auto* unit = page.control_as<QLabel>(2415);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->text(), QStringLiteral("%"));
}

TEST_F(MacroPages, LoadedStepsShowTheirBytes)
{
    auto seq = make_macro_step_page(3, &host);
    seq->load_parameters({0x05, 0x00, 0xC1});
    EXPECT_TRUE(item<QCheckBox>(*seq, 2001)->isChecked());
    EXPECT_TRUE(item<QCheckBox>(*seq, 2003)->isChecked());
    EXPECT_FALSE(item<QCheckBox>(*seq, 2002)->isChecked());
    EXPECT_TRUE(item<QCheckBox>(*seq, 2000)->isChecked() && item<QCheckBox>(*seq, 1190)->isChecked() &&
                item<QCheckBox>(*seq, 1192)->isChecked());
    seq->load_parameters({0x00, 0x80});
    EXPECT_TRUE(item<QCheckBox>(*seq, 2016)->isChecked());
    EXPECT_FALSE(item<QCheckBox>(*seq, 2000)->isChecked());

    auto on = make_macro_step_page(14, &host);
    on->load_parameters({254, 1, 4});
    EXPECT_EQ(item<QLineEdit>(*on, 1110)->text(), QStringLiteral("254"));
    EXPECT_EQ(item<QComboBox>(*on, 1408)->currentIndex(), 4);
    EXPECT_TRUE(item<QComboBox>(*on, 1408)->isEnabled());
    on->load_parameters({254, 1});
    EXPECT_TRUE(item<QLineEdit>(*on, 1110)->text().isEmpty());
    EXPECT_FALSE(item<QComboBox>(*on, 1408)->isEnabled());

    auto power = make_macro_step_page(6, &host);
    power->load_parameters({0x8F, 0xFE});
    EXPECT_TRUE(item<QRadioButton>(*power, 1116)->isChecked());
    EXPECT_EQ(item<QComboBox>(*power, 1119)->currentIndex(), 15);
    EXPECT_EQ(item<QLineEdit>(*power, 1118)->text(), QStringLiteral("100"));
    EXPECT_FALSE(static_cast<MacroEPowerPage&>(*power).is_fixed_level_selected());

    auto save = make_macro_step_page(27, &host);
    save->load_parameters({0x05});
    EXPECT_TRUE(item<QRadioButton>(*save, 2829)->isChecked());
    save->load_parameters({0x25});
    EXPECT_TRUE(item<QRadioButton>(*save, 2830)->isChecked());

    auto rgb = make_macro_step_page(20, &host);
    rgb->load_parameters({0x10, 0x20, 0xFF});
    EXPECT_EQ(item<QLineEdit>(*rgb, 1401)->text(), QStringLiteral("MASK"));
    EXPECT_EQ(item<QLineEdit>(*rgb, 1405)->text(), QStringLiteral("32"));
    EXPECT_EQ(item<QLineEdit>(*rgb, 1407)->text(), QStringLiteral("16"));
    EXPECT_EQ(item<QSlider>(*rgb, 1400)->value(), 255);

    auto tc = make_macro_step_page(21, &host);
    tc->load_parameters({0x7B, 0x01});
    EXPECT_EQ(item<QLineEdit>(*tc, 1110)->text(), QStringLiteral("2638"));
    tc->load_parameters({0x00, 0x00});
    EXPECT_EQ(item<QLineEdit>(*tc, 1110)->text(), QStringLiteral("0"));
    bytes stored;
    tc->store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0xE8, 0x03}));  // mirek 1000 at the slider's lower end

    auto xy = make_macro_step_page(22, &host);
    xy->load_parameters({0x00, 0x51, 0xFF, 0xFF});
    EXPECT_EQ(item<QLineEdit>(*xy, 1822)->text(), QStringLiteral("0.316"));
    EXPECT_EQ(item<QLineEdit>(*xy, 1823)->text(), QStringLiteral("MASK"));
    auto& xy_page = static_cast<MacroSendXYPage&>(*xy);
    EXPECT_FALSE(xy_page.swatch_colour()) << "a MASK coordinate has no colour";
    colour_utility_hooks().cie_xy_to_rgb = [](uint32_t packed, uint32_t& out) {
        out = packed == (0x500Du << 16 | 0x525Bu) ? 0x00FFFFFFu : 0;  // 0.3217 rounds to 21083
        return out != 0;
    };
    type_into(*xy, 1822, "0.3127");
    type_into(*xy, 1823, "0.3217");
    ASSERT_TRUE(xy_page.swatch_colour());
    EXPECT_EQ(*xy_page.swatch_colour(), QColor(255, 255, 255));
    colour_utility_hooks().cie_xy_to_rgb = nullptr;

    auto off = make_macro_step_page(28, &host);
    off->load_parameters({7});
    EXPECT_EQ(item<QLineEdit>(*off, 2698)->text(), QStringLiteral("0"));
    EXPECT_EQ(item<QLineEdit>(*off, 1565)->text(), QStringLiteral("0"));
    off->load_parameters({255, 30});
    EXPECT_EQ(item<QLineEdit>(*off, 2698)->text(), QStringLiteral("MASK"));
}

// Every layout comes back unchanged through its page.
TEST_F(MacroPages, StepsSurviveLoadAndStore)
{
    bytes dyn(33, 0xFF);
    dyn[0] = 4, dyn[1] = 0x23, dyn[2] = 10, dyn[3] = 0x05, dyn[32] = 0x13;
    struct row {
        int type;
        macro_options options;
        bytes step;
    };
    const std::vector<row> rows = {
        {1, {}, {3, 15}},
        {3, {}, {0x05, 0x80, 0xC1}},
        {4, {}, {1, 0x12, 2, 0x34, 3, 0x56, 4, 0x78, 1}},
        {5, {}, {1}},
        {6, {}, {0x83, 200}},
        {7, {}, {0}},
        {8, {}, {0x03, 0x00, 0x01, 0xFE, 0x43, 0x05, 0x01, 0xFE, 0x80}},
        {9, {}, {0x80}},
        {14, {}, {200, 1, 7}},
        {15, {}, {1, 9}},
        {16, {}, {77, 3}},
        // A Max Level of 255 (MASK: leave the level as it is) stays 255.
        {14, {}, {255, 1, 4}},
        {16, {}, {255, 3}},
        {19, {}, {1, 4, 12}},
        {20, {}, {1, 2, 3}},
        {21, {}, {0x72, 0x01}},
        {25, macro_options().set(0).set(1).set(5), {0x23, 0x01, 0xFE, 0x10, 26, 0xB3, 0x01, 0xFE, 0x11, 74, 0x02}},
        {26, {}, dyn},
        {27, {}, {0x35}},
        {28, macro_options().set(1).set(2), {254, 10, 0x06}},
        {29, {}, {0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        const auto page = make_macro_step_page(r.type, &host);
        page->set_option_mask(r.options);
        page->load_parameters(r.step);
        bytes stored;
        page->store_parameters(stored);
        EXPECT_EQ(stored, r.step);
    }
}

// The command list's row operations on a type 25 step.
TEST_F(MacroPages, CommandRowsAreChangedMovedAndDeleted)
{
    MacroCustomCommands2Page page(&host);
    page.load_parameters({});
    macro_command_list* list = page.commands();
    EXPECT_FALSE(list->change_button()->isEnabled());
    insert_command(page, 2, "FF05", "2000");
    insert_command(page, 6, "01FE10", "0");
    insert_command(page, 2, "FF00", "100");
    CCmdPicker* picker = list->picker();
    picker->kind_choice()->setCurrentIndex(picker->kind_choice()->findData(2));
    picker->frame_entry()->setText(QStringLiteral("1FFFF"));
    EXPECT_FALSE(picker->confirm_button()->isEnabled()) << "no 16-bit frame";
    list->select_rows({1});
    list->change_button()->click();
    EXPECT_EQ(picker->frame_entry()->text(), QStringLiteral("01FE10")) << "the changed row shows in the picker";
    picker->frame_entry()->setText(QStringLiteral("01FE11"));
    picker->confirm_button()->click();
    QCoreApplication::processEvents();
    list->up_button()->click();
    EXPECT_EQ(list->selected_rows(), std::vector<int>{0});
    list->select_rows({2});
    list->delete_button()->click();
    bytes stored;
    page.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0x23, 0x01, 0xFE, 0x11, 0x00, 0x83, 0x00, 0xFF, 0x05, 0x14}));
    std::vector<uint8_t> plain;
    EXPECT_TRUE(page.get_command_list_bytes(plain));
    EXPECT_EQ(plain, stored);
    list->set_commands(std::vector<macro_command>(51, {2, 0xFF05, 0}));
    EXPECT_FALSE(page.get_command_list_bytes(plain));
}

// The column layout of the optional controls: fixed controls keep their
// height, weighted ones and stretches share what is left.
TEST_F(MacroPages, ColumnLayoutStacksAndSharesTheHeight)
{
    QWidget dialog;
    dialog.resize(300, 300);
    const auto make = [&](int id, int w, int h) {
        auto* c = new QWidget(&dialog);
        c->setProperty("dlg_item_id", id);
        c->setGeometry(0, 0, w, h);
        return c;
    };
    QWidget* a = make(1, 50, 20);
    QWidget* b = make(2, 60, 10);
    QWidget* c = make(3, 40, 10);
    const QRect area(10, 10, 200, 120);
    const QRect covered = layout_control_column(
        &dialog, {{0, 5, 1}, {1, 5, 2}, {1, 0, -1}, {0x80000000u, 5, 3}}, area);
    // Free height: 120 - 15 gaps - 30 fixed (20 + 10) = 75; two weights.
    EXPECT_EQ(a->geometry(), QRect(10, 15, 50, 20));
    EXPECT_EQ(b->geometry(), QRect(10, 40, 60, 38));
    EXPECT_EQ(c->geometry(), QRect(10, 121, 200, 10));
    EXPECT_EQ(covered, a->geometry().united(b->geometry()).united(c->geometry()));
    EXPECT_EQ(layout_control_column(nullptr, {{0, 0, 1}}, area), QRect());
    // Centred (mode 2) within the area.
    const QRect middle = layout_control_column(&dialog, {{0x20000, 0, 1}}, area);
    EXPECT_EQ(middle, QRect(85, 10, 50, 20));

    QComboBox seconds(&dialog);
    seconds.addItem(QStringLiteral("0s"), 0);
    seconds.addItem(QStringLiteral("10s"), 10);
    seconds.setCurrentIndex(0);
    fill_combo_single_item(&seconds, QStringLiteral("0s"), 0);
    EXPECT_EQ(seconds.count(), 1);
    EXPECT_EQ(seconds.currentIndex(), 0);
    seconds.setCurrentIndex(-1);
    fill_combo_single_item(&seconds, QStringLiteral("0s"), 0);
    EXPECT_EQ(seconds.currentIndex(), -1);
}

// The word form of the sensor hosts: one byte per word from position + 3.
TEST_F(MacroPages, WordHostsSeeTheSameBytes)
{
    auto on = make_macro_step_page(14, &host);
    auto& page = static_cast<byte_field_page&>(*on);
    std::vector<int32_t> words(10, 0);
    words[5] = 200, words[6] = 1, words[7] = 3;
    page.load_parameter_words(words, 2);
    EXPECT_EQ(item<QLineEdit>(page, 1110)->text(), QStringLiteral("200"));
    type_into(page, 1110, "300");
    std::vector<int32_t> out(10, -1);
    page.store_parameter_words(out, 2);
    EXPECT_EQ((std::vector<int32_t>{out[5], out[6], out[7]}), (std::vector<int32_t>{300, 1, 3}));
    // The word form reads the level as an unsigned number: 0 for a text that
    // is no number or is negative, while the byte form keeps 254.
    for (const auto& [type, text, word] : std::vector<std::tuple<int, const char*, int32_t>>{
             {14, "abc", 0}, {14, "-5", 0}, {14, "", 0}, {14, " 17", 17},
             {16, "x1", 0}, {16, "-1", 0}, {16, "254", 254}}) {
        auto level_page = make_macro_step_page(type, &host);
        type_into(*level_page, 1110, text);
        std::vector<int32_t> level_words(8, -1);
        level_page->store_parameter_words(level_words, 0);
        EXPECT_EQ(level_words[3], word) << type << " '" << text << "'";
    }
    page.reset_controls();
    EXPECT_EQ(item<QLineEdit>(page, 1110)->text(), QStringLiteral("254"));
    auto up = make_macro_step_page(16, &host);
    up->load_parameters({77, 5});
    up->reset_controls();
    EXPECT_EQ(item<QLineEdit>(*up, 1110)->text(), QStringLiteral("77")) << "Dim Up keeps its level";
    EXPECT_EQ(item<QComboBox>(*up, 1415)->currentIndex(), 0);

    // Sixteen steps: the second word of an unused step keeps its value.
    MacroDynScenes16Page sixteen(&host);
    std::vector<int32_t> steps(40, 0x77);
    steps[3] = 5, steps[4] = 0x21;  // step 1 used
    steps[5] = 255;                 // step 2 unused
    for (int n = 2; n < 16; ++n) steps[3 + 2 * n] = 255;
    steps[35] = 1;
    sixteen.load_parameter_words(steps, 0);
    EXPECT_TRUE(sixteen.step(0).used->isChecked());
    EXPECT_FALSE(sixteen.step(1).used->isChecked());
    std::vector<int32_t> back(40, 0x77);
    sixteen.store_parameter_words(back, 0);
    EXPECT_EQ((std::vector<int32_t>{back[3], back[4], back[5], back[6], back[35]}),
              (std::vector<int32_t>{5, 0x21, 255, 0x77, 1}));

    // The colour temperature limit of the warmer and cooler steps.
    struct limit_row {
        bool warmer;
        const char* entry;
        int mirek;
        const char* shown;
    };
    for (const limit_row& r : {limit_row{true, "2700", 370, "2700"}, limit_row{true, "", 1000, "1000"},
                               limit_row{true, "27x", 370, "2700"}, limit_row{false, "x", 153, "6500"},
                               limit_row{false, "20000", 100, "10000"}, limit_row{false, "500", 1000, "1000"},
                               limit_row{true, "3000 ", 370, "2700"}, limit_row{false, " 3000 ", 153, "6500"}}) {
        MacroWarmerPage limit(&host, r.warmer ? 17 : 18, r.warmer, true);
        type_into(limit, 1565, r.entry);
        std::vector<int32_t> w(6, 0);
        limit.store_parameter_words(w, 0);
        EXPECT_EQ((std::vector<int32_t>{w[3], w[4] << 8 | w[5]}), (std::vector<int32_t>{2, r.mirek})) << r.entry;
        EXPECT_EQ(item<QLineEdit>(limit, 1565)->text(), QString::fromUtf8(r.shown)) << r.entry;
    }
    MacroWarmerPage hidden(&host, 18, false, false);
    std::vector<int32_t> speed_only(6, -9);
    hidden.store_parameter_words(speed_only, 0);
    EXPECT_EQ((std::vector<int32_t>{speed_only[3], speed_only[4]}), (std::vector<int32_t>{2, -9}));
    MacroWarmerPage shown(&host, 17, true, true);
    shown.load_parameter_words({0, 0, 0, 4, 0x01, 0x72}, 0);
    EXPECT_EQ(item<QComboBox>(shown, 1561)->currentIndex(), 4);
    EXPECT_EQ(item<QLineEdit>(shown, 1565)->text(), QStringLiteral("2702"));

    // Colour steps keep their bytes one per word.
    MacroSendTcPage tc(&host);
    tc.load_parameter_words({0, 0, 0, 0x72, 0x01}, 0);
    std::vector<int32_t> tc_words;
    tc.store_parameter_words(tc_words, 0);
    EXPECT_EQ((std::vector<int32_t>{tc_words[3], tc_words[4]}), (std::vector<int32_t>{0x72, 0x01}));
    tc.reset_controls();
    EXPECT_EQ(item<QLineEdit>(tc, 1110)->text(), QStringLiteral("2500"));

    MacroCustomCommandsPage commands(&host);
    commands.load_parameters({0x03, 0x00, 0x01, 0xFE, 0x80});
    std::vector<int32_t> block(8, 0);
    commands.store_parameter_words(block, 0);
    EXPECT_EQ((std::vector<int32_t>{block[2], block[3], block[7]}), (std::vector<int32_t>{5, 0x03, 0x80}));
    // Read back from the words; a list that fills the memory has no end word.
    commands.set_memory_size(8);
    commands.load_parameter_words({0, 0, 0, 0x03, 0x00, 0x01, 0xFE, 0x03, 0x00, 0x01, 0x05}, 0);
    ASSERT_EQ(commands.commands()->commands().size(), 2u);
    EXPECT_EQ(commands.commands()->commands()[1].frame, 0x0105u);

    // The multi-controller host switches the sequence page's option boxes off.
    MacroSeqScenesPage seq(&host);
    seq.options_enabled = false;
    seq.update_option_boxes();
    EXPECT_FALSE(item<QCheckBox>(seq, 1190)->isEnabled());
    seq.set_scene_bits(0x8001);
    EXPECT_EQ(seq.get_scene_bits(true), 0x01);
    EXPECT_EQ(seq.get_scene_bits(false), 0x80);
    MacroEPowerPage power(&host);
    type_into(power, 1118, "  250abc");
    EXPECT_FALSE(power.get_level()) << "a text that is no number is no level";
    type_into(power, 1118, "250");
    EXPECT_EQ(power.get_level(), 254) << "limited to 100 %";
    power.select_power_on_mode(1116);
    EXPECT_FALSE(power.is_fixed_level_selected());
}

}  // namespace

namespace {

// The summary of a user-defined command step lists its commands once the
// macro pages are installed.
// The warmer and cooler steps take their speed names and limit captions
// from the program's text table (ids 522..526, 690 and 691), so that a
// language module can give them; the colour temperature entry takes digits
// only.
// The host's choice to show the colour temperature limit is kept at once
// (the words carry the limit from then on) and posted to the page, whose
// handler of the notice shows or hides the limit edit and its label.
TEST_F(MacroPages, TheWarmerLimitFollowsThePostedNotice)
{
    for (const bool warmer : {true, false}) {
        MacroWarmerPage page(&host, warmer ? 17 : 18, warmer, false);
        QWidget* edit = page.control(1565);
        QWidget* label = page.control(1795);
        ASSERT_TRUE(edit && label);
        EXPECT_TRUE(edit->isHidden() && label->isHidden());
        page.set_limit_visible(true);
        EXPECT_EQ(page.parameter_length(), 3);
        EXPECT_TRUE(edit->isHidden()) << "shown only on the posted notice";
        QCoreApplication::sendPostedEvents(&page);
        EXPECT_FALSE(edit->isHidden());
        EXPECT_FALSE(label->isHidden());
        page.set_limit_visible(false);
        EXPECT_EQ(page.parameter_length(), 1);
        QCoreApplication::sendPostedEvents(&page);
        EXPECT_TRUE(edit->isHidden() && label->isHidden());
    }
}

TEST_F(MacroPages, WarmerTextsComeFromTheTextTableAndTheTcEntryTakesDigits)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 522: return L"sehr langsam";
        case 523: return L"langsam";
        case 524: return L"mittel";
        case 525: return L"schnell";
        case 526: return L"sehr schnell";
        case 690: return L"kleinste Farbtemperatur (K):";
        case 691: return L"größte Farbtemperatur (K):";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(strings));
    struct unset_t {
        ~unset_t() { install_string_tables({}); }
    } unset;
    for (const bool warmer : {true, false}) {
        MacroWarmerPage page(&host, warmer ? 17 : 18, warmer, true);
        QComboBox* speed = item<QComboBox>(page, 1561);
        ASSERT_TRUE(speed);
        QStringList names;
        for (int i = 0; i < speed->count(); ++i) names << speed->itemText(i);
        EXPECT_EQ(names, QStringList({"sehr langsam", "langsam", "mittel", "schnell", "sehr schnell"}));
        QLabel* caption = item<QLabel>(page, 1795);
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), QString::fromWCharArray(warmer ? L"kleinste Farbtemperatur (K):" : L"größte Farbtemperatur (K):"));
    }

    MacroSendTcPage tc(&host);
    QLineEdit* entry = item<QLineEdit>(tc, 1110);
    ASSERT_TRUE(entry);
    entry->clear();
    for (const char c : std::string("3a0-0 0")) {
        const QString text(QChar::fromLatin1(c));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(entry, &press);
    }
    EXPECT_EQ(entry->text(), "3000") << "letters, signs and spaces are not taken";
    EXPECT_EQ(tc.control_as<QSlider>(1237)->value(), 3000);
}

// A colour temperature the user types is stored as the nearest mirek value
// (10^6 / kelvin), not one cut off: the warmer and cooler limits in their
// words, the colour temperature step in its two bytes, low byte first.
TEST_F(MacroPages, ColourTemperatureStepsStoreTheNearestMirek)
{
    struct row {
        const char* kelvin;
        int mirek;
    };
    for (const row& r : {row{"7000", 143}, row{"6500", 154}, row{"3200", 313}, row{"2700", 370}, row{"4000", 250}}) {
        for (const bool warmer : {true, false}) {
            MacroWarmerPage limit(&host, warmer ? 17 : 18, warmer, true);
            type_into(limit, 1565, r.kelvin);
            std::vector<int32_t> w(6, 0);
            limit.store_parameter_words(w, 0);
            EXPECT_EQ(w[4] << 8 | w[5], r.mirek) << r.kelvin << (warmer ? " warmer" : " cooler");
        }
        MacroSendTcPage tc(&host);
        type_into(tc, 1110, r.kelvin);
        std::vector<int32_t> words;
        tc.store_parameter_words(words, 0);
        ASSERT_GE(words.size(), 5u);
        EXPECT_EQ((std::vector<int32_t>{words[3], words[4]}), (std::vector<int32_t>{r.mirek & 0xFF, r.mirek >> 8})) << r.kelvin;
    }
}

// A colour-temperature step loaded and stored again untouched keeps its
// mirek: 961 mirek shows as 1040 K, which would store as 962 (961.5
// rounded); a kelvin typed anew is rounded.
TEST_F(MacroPages, AColourTemperatureStepStoredAgainUntouchedKeepsItsMirek)
{
    for (const int mirek : {961, 721, 1000, 153, 370, 100}) {
        SCOPED_TRACE(mirek);
        MacroWarmerPage limit(&host, 17, true, true);
        const std::vector<int32_t> loaded{0, 0, 0, 2, mirek >> 8, mirek & 0xFF};
        limit.load_parameter_words(loaded, 0);
        std::vector<int32_t> w(6, 0);
        limit.store_parameter_words(w, 0);
        EXPECT_EQ(w[4] << 8 | w[5], mirek);

        MacroSendTcPage tc(&host);
        tc.load_parameters({static_cast<uint8_t>(mirek), static_cast<uint8_t>(mirek >> 8)});
        std::vector<uint8_t> bytes;
        tc.store_parameters(bytes);
        EXPECT_EQ(bytes, (std::vector<uint8_t>{static_cast<uint8_t>(mirek), static_cast<uint8_t>(mirek >> 8)}));
    }
    MacroWarmerPage limit(&host, 17, true, true);
    limit.load_parameter_words({0, 0, 0, 2, 961 >> 8, 961 & 0xFF}, 0);
    type_into(limit, 1565, "7000");
    std::vector<int32_t> w(6, 0);
    limit.store_parameter_words(w, 0);
    EXPECT_EQ(w[4] << 8 | w[5], 143) << "a kelvin typed anew: rounded";
}

// The colour macro's sliders run along their tracks: red, green and blue
// from dark to the full channel (pictures 214, 215, 216), the colour
// temperature from warm to cool (186).
TEST_F(MacroPages, TheColourSlidersRunAlongTheirTracks)
{
    if (!g_picture_registry) {
        picture_library_services services;
        services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
        install_picture_library(std::move(services));
    }
    const auto track = [](macro_step_page& page, int id) -> shared_picture {
        auto* slider = page.control_as<CMySliderControl>(id);
        EXPECT_TRUE(slider) << id;
        return slider ? slider->channel_picture() : shared_picture{};
    };
    MacroSendRGBPage rgb(&host);
    const struct {
        int slider, picture;
        QRgb full;
    } rows[] = {{1400, 214, qRgb(255, 0, 0)}, {1404, 215, qRgb(0, 255, 0)}, {1406, 216, qRgb(0, 0, 255)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.slider);
        const shared_picture shown = track(rgb, r.slider);
        ASSERT_TRUE(shown.has_image());
        EXPECT_EQ(shown.key, g_picture_registry->get_cached_bitmap(r.picture).key);
        const QImage& image = *shown.image;
        const QRgb right = image.pixel(image.width() - 1, image.height() / 2);
        const QRgb left = image.pixel(0, image.height() / 2);
        EXPECT_EQ(right & 0xFFFFFF, r.full & 0xFFFFFF) << "the full channel at the right";
        EXPECT_LT(qRed(left) + qGreen(left) + qBlue(left), 64) << "dark at the left";
    }
    MacroSendTcPage tc(&host);
    const shared_picture tc_track = track(tc, 1237);
    ASSERT_TRUE(tc_track.has_image());
    EXPECT_EQ(tc_track.key, g_picture_registry->get_cached_bitmap(186).key);
}

// The colour macro's swatches are colour swatches with a thin frame: the
// RGB step's shows red | green << 8 | blue << 16 with MASK channels dark;
// the xy step's shows no colour for a MASK coordinate.
TEST_F(MacroPages, TheColourSwatchesShowTheColourInAThinFrame)
{
    MacroSendRGBPage rgb(&host);
    auto* swatch = rgb.control_as<CPictureCtrl>(1338);
    ASSERT_TRUE(swatch);
    EXPECT_TRUE(swatch->swatch_mode);
    EXPECT_TRUE(swatch->swatch_frame);
    const struct {
        const char *red, *green, *blue;
        uint32_t colour;
    } rows[] = {{"10", "20", "30", 0x1E140Au}, {"MASK", "200", "0", 0x00C800u}, {"255", "255", "300", 0xFE0000u}};
    for (const auto& r : rows) {
        type_into(rgb, 1401, r.red);
        type_into(rgb, 1405, r.green);
        type_into(rgb, 1407, r.blue);
        EXPECT_TRUE(swatch->fill_colour_known) << r.red;
        EXPECT_EQ(swatch->fill_colour, r.colour) << r.red << "," << r.green << "," << r.blue;
    }
    MacroSendXYPage xy(&host);
    auto* xy_swatch = xy.control_as<CPictureCtrl>(1338);
    ASSERT_TRUE(xy_swatch);
    EXPECT_TRUE(xy_swatch->swatch_mode && xy_swatch->swatch_frame);
    type_into(xy, 1822, "MASK");
    EXPECT_FALSE(xy_swatch->fill_colour_known);
}

// A channel entry is read as a decimal number on every change: an empty
// text is 0 and stays empty, leading blanks are taken, anything after the
// digits (a trailing blank too) makes the channel MASK; the text typed
// stays unless it is corrected.
TEST_F(MacroPages, TheRgbChannelEntryReadsTheNumberAsTyped)
{
    MacroSendRGBPage rgb(&host);
    const struct {
        const char* typed;
        const char* shown;
        uint8_t red;
    } rows[] = {{"", "", 0},          {"12 ", "MASK", 255}, {" 12", " 12", 12}, {"007", "007", 7},
                {"-3", "MASK", 255},  {"1x", "MASK", 255},  {"300", "254", 254}, {"255", "MASK", 255}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.typed + "\"");
        rgb.load_parameters({1, 2, 50});
        type_into(rgb, 1401, r.typed);
        EXPECT_EQ(item<QLineEdit>(rgb, 1401)->text(), QString::fromUtf8(r.shown));
        EXPECT_EQ(item<QSlider>(rgb, 1400)->value(), r.red);
        bytes stored;
        rgb.store_parameters(stored);
        EXPECT_EQ(stored, (bytes{1, 2, r.red})) << "blue, green, red";
    }
}

// The colour entries read numbers as the C library reads them: white space
// and a sign before the number are taken, anything after it (a blank too)
// is not. A warmer/cooler limit that is no whole number goes back to its
// default
// (2700 K / 370 mirek, 6500 K / 153 mirek), one above 10000 K to 10000 K
// (100 mirek); an xy coordinate is the number's 1/65536 steps or MASK.
TEST_F(MacroPages, ColourEntriesReadTheirNumbersAsTheCLibraryDoes)
{
    const struct {
        bool warmer;
        const char* typed;
        const char* shown;
        int mirek;
    } limits[] = {{true, "3000 ", "2700", 370},         {false, "3000 ", "6500", 153},  {true, "+3000", "+3000", 333},
                  {true, " 3000", " 3000", 333},        {true, "", "1000", 1000},       {false, "3k", "6500", 153},
                  {true, "99999999999", "10000", 100},  {false, "-5", "1000", 1000}};
    for (const auto& r : limits) {
        SCOPED_TRACE(std::string("\"") + r.typed + "\"");
        MacroWarmerPage page(&host, r.warmer ? 17 : 18, r.warmer, true);
        type_into(page, 1565, r.typed);
        std::vector<int32_t> w(6, 0);
        page.store_parameter_words(w, 0);
        EXPECT_EQ(w[4] << 8 | w[5], r.mirek);
        EXPECT_EQ(item<QLineEdit>(page, 1565)->text(), QString::fromUtf8(r.shown));
    }

    // A step stored without a speed selects none and is stored as it came.
    MacroWarmerPage speed(&host, 17, true, false);
    speed.load_parameter_words({0, 0, 0, -1}, 0);
    std::vector<int32_t> w(4, 0);
    speed.store_parameter_words(w, 0);
    EXPECT_EQ(w[3], -1);

    const struct {
        const char* typed;
        uint16_t x;
    } coordinates[] = {{" 0.3127", 0x500D}, {"+0.3127", 0x500D}, {"0.3127", 0x500D},
                       {"0.3127 ", 0xFFFF}, {"+ 0.3", 0xFFFF},   {"+", 0xFFFF}};
    MacroSendXYPage xy(&host);
    for (const auto& c : coordinates) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        type_into(xy, 1822, c.typed);
        type_into(xy, 1823, "0.5");
        bytes stored;
        xy.store_parameters(stored);
        EXPECT_EQ(stored, (bytes{uint8_t(c.x & 0xFF), uint8_t(c.x >> 8), 0x00, 0x80}));
    }
}

// The colour sliders do not move by the arrow keys; the channels' page
// keys step by 10.
TEST_F(MacroPages, TheColourSlidersIgnoreTheArrowKeys)
{
    const auto press = [](QSlider* slider, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    MacroSendRGBPage rgb(&host);
    rgb.load_parameters({40, 40, 40});
    for (int id : {1400, 1404, 1406}) {
        SCOPED_TRACE(id);
        QSlider* slider = item<QSlider>(rgb, id);
        ASSERT_TRUE(slider);
        for (int key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down}) {
            press(slider, key);
            EXPECT_EQ(slider->value(), 40) << "key " << key;
        }
        press(slider, Qt::Key_PageUp);
        EXPECT_EQ(slider->value(), 50);
    }
    bytes stored;
    rgb.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{50, 50, 50}));

    MacroSendTcPage tc(&host);
    tc.load_parameters({0x72, 0x01});  // mirek 370: 2702 K
    QSlider* slider = item<QSlider>(tc, 1237);
    ASSERT_TRUE(slider);
    for (int key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down}) {
        press(slider, key);
        EXPECT_EQ(slider->value(), 2702) << "key " << key;
    }
    EXPECT_EQ(item<QLineEdit>(tc, 1110)->text(), QStringLiteral("2702"));
}

TEST(MacroPagesInstall, CommandStepSummaryNamesItsCommands)
{
    macro_text_hooks() = {};
    macro_description_hooks().describe = describe_macro_step;
    std::wstring text;
    get_macro_summary_text(text, 25, {0x83, 0x00, 0xFF, 0x05, 0x14}, 0);
    EXPECT_TRUE(text.empty());
    install_macro_pages();
    const auto line = [](int kind, uint32_t frame) {
        std::wstring out;
        get_bus_command_text(out, BusCommand{static_cast<uint16_t>(kind), frame, 0, 0});
        return out;
    };
    const std::wstring recall_max = line(2, 0xFF05);
    ASSERT_FALSE(recall_max.empty());
    // Each line is the command's one-line text alone, whatever its delay
    // byte holds (tenths of a second or a delay code, by the host).
    for (const uint8_t delay : {0x00, 0x14, 23, 0xFF}) {
        ASSERT_TRUE(get_macro_summary_text(text, 25, {0x83, 0x00, 0xFF, 0x05, delay}, 0)) << int{delay};
        EXPECT_EQ(text, recall_max) << int{delay};
    }
    // A 16-bit and a 24-bit command, then the stop byte.
    ASSERT_TRUE(get_macro_summary_text(text, 25, {0x03, 0x00, 0xFF, 0x05, 0x14, 0xA3, 0x01, 0xFE, 0x10, 0x00, 0x02}, 0));
    EXPECT_EQ(text, recall_max + L"\n" + line(6, 0x01FE10));
}

}  // namespace

namespace {

// String-table texts with printf conversions, as the pages format tab and
// row titles; the texts stand in for those of the language file.
struct format_case {
    const wchar_t* format;
    std::vector<text_argument> arguments;
    std::wstring expected;
};

TEST(FormatResourceString, TextsAreFormattedByPrintfRulesWithTheArgumentsGiven)
{
    const std::vector<format_case> cases = {
        {L"Taste %d", {3LL}, L"Taste 3"},
        {L"Raum %d von %u", {2LL, 8ULL}, L"Raum 2 von 8"},
        {L"%s:%u", {std::wstring(L"plc.local"), 4840ULL}, L"plc.local:4840"},
        {L"[%3d] %-4s|", {7LL, std::wstring(L"ab")}, L"[  7] ab  |"},
        {L"%02X%02x", {171LL, 205LL}, L"ABcd"},
        {L"%.1f s", {12.45}, L"12.4 s"},
        {L"%5.2f%%", {3.14159}, L" 3.14%"},
        {L"%c%c", {65LL, std::wstring(L"Bx")}, L"AB"},
        {L"%.3s", {std::wstring(L"Sequenz")}, L"Seq"},
        {L"%*d|", {4LL, 12LL}, L"  12|"},
        {L"%ld %lld %I64d", {1LL, 2LL, 3LL}, L"1 2 3"},
        // A language file whose text does not match the arguments: each
        // conversion takes what it is given, a missing one is left out.
        {L"Kanal %s", {5LL}, L"Kanal 5"},
        {L"Kanal %d", {std::wstring(L"A")}, L"Kanal A"},
        {L"%d and %d and %s", {1LL}, L"1 and  and "},
        {L"count%n done", {9LL}, L"count done"},
        {L"50%", {}, L"50%"},
        {L"%y stays", {}, L"%y stays"},
        {L"%999999999d", {1LL}, std::wstring(199, L' ') + L"1"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.format).toStdString());
        EXPECT_EQ(format_text_arguments(c.format, c.arguments), c.expected);
    }
}

TEST(FormatResourceString, TheStringOfTheIdIsFormattedAndAnIdWithoutOneGivesNothing)
{
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1094) return L"Raum %d";
        if (id == 900) return L"%s: %d%%, %.1f V";
        return std::nullopt;
    };
    install_string_tables(std::move(strings));
    std::wstring text = L"old";
    format_resource_string(text, 1094, 3);
    EXPECT_EQ(text, L"Raum 3");
    format_resource_string(text, 900, "Kanal ü", uint8_t{50}, 9.87f);
    EXPECT_EQ(text, L"Kanal \u00fc: 50%, 9.9 V");
    const char* no_name = nullptr;
    format_resource_string(text, 900, no_name, -5, 0.0);
    EXPECT_EQ(text, L": -5%, 0.0 V") << "a null name is an empty one";
    format_resource_string(text, 901, 1);
    EXPECT_TRUE(text.empty()) << "an id without a string leaves the result empty";
    install_string_tables({});
}

}  // namespace

// Seconds mode of the delayed switch-off: the delay code is chosen in the
// delay pane (hours shown) where the seconds edit would be; code 30 is
// 2 minutes 40 seconds.
TEST_F(MacroPages, DelayedOffTakesItsDelayCodeInTheDelayPane)
{
    MacroDelayedOffPage page(&host);
    page.resize(400, 300);
    page.setVisible(true);
    QCoreApplication::processEvents();
    const QPoint edit_corner = page.delay_edit()->mapTo(&page, QPoint(0, 0));
    EXPECT_FALSE(page.delay_pane()) << "made on first need";
    page.set_option_mask(bits({0}));
    time_delay_selection_pane* pane = page.delay_pane();
    ASSERT_TRUE(pane);
    page.load_parameters({254, 30});
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->isVisibleTo(&page));
    EXPECT_TRUE(pane->hours()->isVisibleTo(&page));
    EXPECT_FALSE(page.delay_edit()->isVisibleTo(&page));
    EXPECT_EQ(pane->hours()->currentData().toInt(), 0);
    EXPECT_EQ(pane->minutes()->currentData().toInt(), 2);
    EXPECT_EQ(pane->seconds()->currentData().toInt(), 40);
    page.layout()->activate();
    EXPECT_EQ(pane->mapTo(&page, QPoint(0, 0)), edit_corner);
    bytes stored;
    page.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{254, 30}));
    // Seconds mode off: the edit again, the pane hidden.
    page.set_option_mask({});
    EXPECT_FALSE(pane->isVisibleTo(&page));
    EXPECT_TRUE(page.delay_edit()->isVisibleTo(&page));
}

// The delayed switch-off page's information icon: top right, the
// information picture as a square of the usual side, its balloon titled
// and worded by the two-language texts of the running language.
TEST_F(MacroPages, DelayedOffHasAnInformationIconInItsTopRightCorner)
{
    const int language = settings().language_id;
    struct restore_t {
        int language;
        ~restore_t() { settings().language_id = language; }
    } restore{language};
    struct row {
        int language;
        const wchar_t* title;
        const wchar_t* text_start;
    };
    for (const row& r : {row{0, L"/s26/bUnmittelbares Lichtlevel////", L"Der unmittelbare Lichtwert wird sofort aufgerufen"},
                         row{1, L"/s26/bImmediate light level////", L"The immediate light level is recalled right away"}}) {
        SCOPED_TRACE(r.language);
        settings().language_id = r.language;
        MacroDelayedOffPage page(&host);
        auto* icon = page.control_as<enh_text_hint_pic>(2977);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon, page.information_icon());
        EXPECT_EQ(icon->title(), r.title);
        EXPECT_EQ(icon->text().rfind(r.text_start, 0), 0u) << QString::fromStdWString(icon->text()).toStdString();
        EXPECT_EQ(icon->style, 21);
        page.resize(400, 300);
        page.setVisible(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(icon->isVisibleTo(&page));
        EXPECT_EQ(icon->size(), QSize(information_icon_side(), information_icon_side()));
        EXPECT_LE(icon->geometry().top(), 8) << "top";
        EXPECT_GE(icon->geometry().right(), 400 - 8) << "right";
        EXPECT_TRUE(page.toolTip().isEmpty()) << "the balloon, not a page tooltip";
    }
}
