// The combo and level-edit helpers of the DALI utilities on real Qt widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <cstdlib>

#include "configurator/addressing/dialog_helpers.h"
#include "configurator/app/tests/qt_test_app.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/ui/message_boxes.h"

using namespace dali_utilities;

namespace {

// The helpers find a control through its "dlg_item_id" property, so an edit without it could not
// be reached by number. The dialog is the Qt parent and deletes the edit; callers must not.
QLineEdit* add_edit(QDialog& dialog, int id, const QString& text)
{
    auto* edit = new QLineEdit(text, &dialog);
    edit->setProperty("dlg_item_id", id);
    return edit;
}

}  // namespace

TEST(DialogHelpers, ComboRefillsKeepTheChoiceOrFallToTheFirstItem)
{
    test_app();
    QComboBox combo;
    // The third row's text is the number 322 cast to a pointer, which must be looked up as a
    // resource and never read as a string. With the limit -1 only the null text stops the fill, so
    // 40 is never added.
    const combo_item_row rows[] = {{L"ten", 10}, {L"twenty", 20}, {reinterpret_cast<const wchar_t*>(322), 30},
                                   {nullptr, 40}};
    fill_combo_from_items(combo, rows, -1);
    ASSERT_EQ(combo.count(), 3) << "a null text ends the rows";
    EXPECT_EQ(combo.itemText(2).toStdWString(), load_resource_string(322)) << "small text values are resource ids";
    EXPECT_EQ(get_combo_selected_data(combo, -5), 10) << "a fresh fill selects the first item";

    ASSERT_TRUE(select_combo_item_by_data(combo, 20, false));
    // The limit 2 keeps 10 and 20. The selected 20 is still among them, so it stays chosen instead
    // of falling back to 10.
    fill_combo_from_items(combo, rows, 2);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(get_combo_selected_data_or_none(combo), 20) << "the choice survives the refill";

    // Each pair is a resource id and its data. Repeated ids stay separate items, so 322 gives both
    // 7 and 8; the 0 stops the fill before 10.
    const int pairs[][2] = {{322, 7}, {322, 8}, {0, 9}, {322, 10}};
    fill_combo_from_resource_table(combo, pairs, -1);
    EXPECT_EQ(combo.count(), 2) << "an id below 1 ends the table";
    EXPECT_EQ(get_combo_selected_data_or_none(combo), 7) << "20 is gone: the first item";

    fill_combo_from_vector(combo, {});
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(get_combo_selected_data(combo, -5), -5);
    EXPECT_EQ(get_combo_selected_data_or_none(combo), -1);
}

TEST(DialogHelpers, SelectionByDataExactOrNearest)
{
    test_app();
    QComboBox combo;
    for (int v : {10, 20, 30}) add_combo_item_with_data(combo, QString::number(v), v);
    struct selection_case {
        int value;
        bool nearest;
        bool found;
        int selected;
    };
    // All cases share one combo, so their order matters. 25 lies midway between 20 and 30 and
    // takes the earlier item. The last case starts with 10 selected and shows that a failed exact
    // search clears the selection.
    for (const selection_case& c : {selection_case{20, false, true, 20}, selection_case{25, true, true, 20},
                                    selection_case{29, true, true, 30}, selection_case{-100, true, true, 10},
                                    selection_case{25, false, false, -1}}) {
        EXPECT_EQ(select_combo_item_by_data(combo, c.value, c.nearest), c.found) << c.value;
        EXPECT_EQ(get_combo_selected_data_or_none(combo), c.selected) << c.value;
    }
}

TEST(DialogHelpers, LevelEditsReadAndWritePercentOnTheDaliCurve)
{
    test_app();
    QDialog dialog;
    QLineEdit* edit = add_edit(dialog, 1213, QString());
    struct level_case {
        const char* text;
        uint8_t level;
    };
    // 255 stands for text that is not a plain number: empty, with a percent sign, or with a
    // leading space. The lowest level, 1, is 0.1 percent.
    for (const level_case& c : {level_case{"100", 254}, level_case{"0", 0}, level_case{"0.1", 1},
                                level_case{"50", DALI::percent_to_arc_power(50)}, level_case{"", 255},
                                level_case{"50%", 255}, level_case{"abc", 255}, level_case{" 5", 255}}) {
        edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(read_dlg_item_arc_power(&dialog, 1213), c.level) << c.text;
        EXPECT_EQ(read_window_arc_power(edit), c.level) << c.text;
    }
    EXPECT_EQ(read_dlg_item_arc_power(nullptr, 1213), 255);
    EXPECT_EQ(read_dlg_item_arc_power(&dialog, 999), 255) << "no such control";

    // The shown percentage is rounded, yet must stay precise enough to give the same level again.
    // It also has to come without a percent sign, since "50%" reads as 255.
    for (uint8_t level : {uint8_t{1}, uint8_t{170}, uint8_t{254}}) {
        show_dlg_item_arc_power(&dialog, 1213u, level);
        EXPECT_EQ(edit->text().toStdWString(), DALI::arc_power_percent_string(level, false));
        EXPECT_EQ(read_dlg_item_arc_power(&dialog, 1213), level) << "the shown text reads back as the level";
    }
    show_window_arc_power(nullptr, 3);  // no window: nothing happens

    QLineEdit* byte_edit = add_edit(dialog, 1300, QString());
    struct byte_case {
        const char* text;
        uint8_t value;
    };
    // 255 is both a valid byte and the answer to unusable text, so a caller cannot tell "255" from
    // "256" or an empty edit.
    for (const byte_case& c : {byte_case{"0", 0}, byte_case{"255", 255}, byte_case{"17", 17}, byte_case{"256", 255},
                               byte_case{"-1", 255}, byte_case{"1.5", 255}, byte_case{"", 255}}) {
        byte_edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(read_dlg_item_byte(&dialog, 1300), c.value) << c.text;
    }
    EXPECT_EQ(read_dlg_item_byte(nullptr, 1300), 255);
}
