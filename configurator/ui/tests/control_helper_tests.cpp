/*
 * Checks the helpers that pages use on ordinary Qt controls: fade texts, combos addressed by item
 * data, text and number transfer, pictures, and controls made at run time. The tests build small
 * widgets on the spot and drive them through the helpers. Dialog items are found by the number in
 * their dlg_item_id property, which the create functions set and which a test sets by hand on a
 * control it makes itself. Missing items, null dialogs and unreadable numbers have to leave the
 * caller with a defined result.
 */
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>

#include <cmath>

TEST(ControlHelpers, FadeTextsFollowTheDaliFormulas)
{
    for (unsigned n = 1; n <= 15; ++n) {
        // The table holds one decimal, so half of its last digit is allowed. For 5 the formula
        // gives 2.83 and the table 2.8.
        EXPECT_NEAR(fade_time_seconds[n], 0.5 * std::pow(std::sqrt(2.0), n), 0.05) << n;
        // The first rates stray further from the formula: for 1 it gives 357.8, while the table
        // has 358.0.
        if (n > 4) {
            EXPECT_NEAR(fade_rate_steps[n], 506 / std::pow(std::sqrt(2.0), n), 0.051) << n;
        }
    }
    EXPECT_EQ(fade_time_text(5), L"[ 5]       2.8 sec");
    EXPECT_EQ(fade_time_text(15), L"[15]       90.5 sec");
    EXPECT_EQ(fade_rate_text(1), L"[ 1]       358.0 steps/s");
    EXPECT_EQ(fade_rate_text(15), L"[15]       2.8 steps/s");
}

TEST(ControlHelpers, CombosByItemData)
{
    test_app();
    QComboBox combo;
    fill_fade_time_seconds_combo(&combo, false, 0);
    EXPECT_EQ(combo.count(), 16);
    combo_select_by_data(&combo, 7, false);
    // The flag adds one entry. Refilling has to restore the selection by its data, 7, because an
    // index could mean another entry afterwards.
    fill_fade_time_seconds_combo(&combo, true, 999);
    EXPECT_EQ(combo.count(), 17);
    EXPECT_EQ(combo_get_selected_data(&combo, -5), 7);
    // No entry has the data -1, so this clears the selection, and the refill below must leave it
    // cleared.
    combo_select_by_data(&combo, -1, false);
    fill_fade_rate_steps_combo(&combo, false);
    EXPECT_EQ(combo.count(), 15);
    EXPECT_EQ(combo.currentIndex(), -1);
    // Without a selection the caller's default comes back.
    EXPECT_EQ(combo_get_selected_data(&combo, 3), 3);

    QComboBox near;
    for (int v : {10, 20, 30}) combo_add_string_with_data(&near, v, QString::number(v));
    // 15 is equally far from 10 and 20, and the earlier entry wins. Below, 26 is nearer to 30 than
    // to 20.
    EXPECT_TRUE(combo_select_by_data(&near, 15, true));
    EXPECT_EQ(near.currentData().toInt(), 10);
    EXPECT_TRUE(combo_select_by_data(&near, 26, true));
    EXPECT_EQ(near.currentData().toInt(), 30);
    // Without the nearest match a missing value also clears the selection.
    EXPECT_FALSE(combo_select_by_data(&near, 26, false));
    EXPECT_EQ(near.currentIndex(), -1);
    QComboBox empty;
    EXPECT_FALSE(combo_select_by_data(&empty, 1, true));

    near.setCurrentIndex(1);
    // An empty name means there is no such command: nothing is added and the selection stays. With
    // a name, the call below adds the entry and selects it.
    combo_select_dali_command(&near, 5, true, [](int) { return std::wstring(); });
    EXPECT_EQ(near.currentIndex(), 1);
    combo_select_dali_command(&near, 5, true, [](int) { return std::wstring(L"RECALL MAX"); });
    EXPECT_EQ(near.currentText(), "RECALL MAX");
    // Macros share the combo with commands and are kept apart by their data, 100000 plus the macro
    // number.
    combo_add_string_with_data(&near, 100003, "macro 3");
    combo_select_macro(&near, 3);
    EXPECT_EQ(near.currentData().toInt(), 100003);
}

TEST(ControlHelpers, TextsAndNumbers)
{
    test_app();
    QLabel label("ABC");
    // Only the case differs, and that already counts as a change.
    EXPECT_TRUE(set_window_text_if_changed(&label, "abc"));
    EXPECT_FALSE(set_window_text_if_changed(&label, "abc"));
    QLineEdit edit;
    std::uint32_t v = 99;
    // The whole text must be digits and fit 32 bits; 4294967296 is one too many. A failed read
    // leaves the variable at 99.
    for (const char* bad : {" 12", "+12", "12a", "", "4294967296"}) {
        edit.setText(bad);
        EXPECT_FALSE(get_window_uint(&edit, &v)) << bad;
    }
    EXPECT_EQ(v, 99u);
    edit.setText("4294967295");
    EXPECT_TRUE(get_window_uint(&edit, &v));
    EXPECT_EQ(v, 4294967295u);
    double d = 0;
    EXPECT_TRUE(parse_wstring_double(L"-1.5e3", &d));
    EXPECT_EQ(d, -1500);
    EXPECT_TRUE(parse_wstring_double(L"inf", &d));
    // Unlike the C library's parser, this one refuses a leading blank or plus sign. The point is
    // the decimal sign, never the comma.
    for (const wchar_t* bad : {L"", L" 1", L"+1", L"1,5", L"1.5x"}) EXPECT_FALSE(parse_wstring_double(bad, &d)) << bad;

    QWidget page;
    QLineEdit a(&page), b(&page);
    page.show();
    a.setFocus();
    enable_window_moving_focus(&a, false);
    EXPECT_FALSE(a.isEnabled());
}

TEST(ControlHelpers, BuiltinPictureOnlyWhenItsKeyChanged)
{
    test_app();
    picture_library_services s;
    s.cache_folder = "/nonexistent-ui-test";
    picture_registry registry(s);
    // The global points at a local object and has to be cleared before the test ends, or later
    // tests would find a dangling pointer.
    g_picture_registry = &registry;
    int draws = 0;
    registry.set_code_drawn_pictures([&](int n, int, int, bool key_only) {
        shared_picture p;
        p.key = sha1_digest(("code picture " + std::to_string(n)).c_str());
        if (!key_only) {
            // Requests for the key alone are not counted, so draws tells how often an image was
            // really made.
            ++draws;
            p.image = share_image(make_argb_bitmap(10, 10, 0xFF000000));
        }
        return p;
    });
    CPictureCtrl control;
    control.resize(10, 10);
    set_builtin_picture_if_changed(&control, 4, 0);
    // The same number gives the same key, so the control keeps its picture and nothing is drawn.
    set_builtin_picture_if_changed(&control, 4, 0);
    EXPECT_EQ(draws, 1);
    set_builtin_picture_if_changed(&control, 5, 0);
    EXPECT_EQ(draws, 2);
    g_picture_registry = nullptr;
}

TEST(ControlHelpers, ControlsMadeAtRunTimeTakeTheirTextSizeWhenAsked)
{
    test_app();
    QWidget panel;
    QWidget* fixed = create_push_button(&panel, 7, "Read", {10, 20, 90, 45});
    // The rectangle is given by its edges, while QRect takes a size: 90 - 10 = 80 wide and 45 - 20
    // = 25 high.
    EXPECT_EQ(fixed->geometry(), QRect(10, 20, 80, 25));
    EXPECT_EQ(fixed->property("dlg_item_id").toInt(), 7);

    // A bottom below 0 asks for the text's size even with a right edge given.
    QWidget* sized = create_push_button(&panel, 8, "Write settings", {10, 20, 90, -1});
    const QSize text = measure_text_in_window_font(sized, "Write settings");
    EXPECT_EQ(sized->width(), text.width() + dialog_units_to_pixels_x(sized, 10));
    EXPECT_EQ(sized->height(), text.height() + dialog_units_to_pixels_y(sized, 5));
    EXPECT_EQ(sized->pos(), QPoint(10, 20));

    QWidget* box = create_check_box(&panel, 9, "Locked", {0, 0, -1, -1});
    EXPECT_GT(box->width(), measure_text_in_window_font(box, "Locked").width() + dialog_units_to_pixels_x(box, 5));

    // Radio buttons: each flagged one starts a group of its own.
    auto* a = qobject_cast<QAbstractButton*>(create_radio_button(&panel, 10, "A", true, {0, 0, -1, -1}));
    auto* b = qobject_cast<QAbstractButton*>(create_radio_button(&panel, 11, "B", false, {0, 0, -1, -1}));
    auto* c = qobject_cast<QAbstractButton*>(create_radio_button(&panel, 12, "C", true, {0, 0, -1, -1}));
    ASSERT_TRUE(a && b && c);
    a->setChecked(true);
    c->setChecked(true);
    // B is checked last on purpose: it has to clear A, and it would clear C too if all three
    // shared a group.
    b->setChecked(true);
    EXPECT_FALSE(a->isChecked()) << "A and B are one group";
    EXPECT_TRUE(c->isChecked()) << "C is a group of its own";
}

TEST(ControlHelpers, DialogItemsByIdAndMissingItemsQuietly)
{
    test_app();
    QWidget dialog;
    create_check_box(&dialog, 20, "Locked", {0, 0, -1, -1});
    auto* edit = new QLineEdit(&dialog);
    // A control not made by the create functions needs this property to be found by its id.
    edit->setProperty("dlg_item_id", 21);
    edit->setText("4294967295");

    EXPECT_EQ(get_dlg_button_state(&dialog, 20), 0);
    set_dlg_button_state(&dialog, 20, 2, true);
    EXPECT_EQ(get_dlg_button_state(&dialog, 20), 2);
    set_dlg_button_checked(&dialog, 20, true, false);
    EXPECT_TRUE(is_dlg_button_checked(&dialog, 20));
    std::uint32_t v = 7;
    EXPECT_TRUE(get_dlg_edit_uint(&dialog, 21, &v));
    EXPECT_EQ(v, 4294967295u);
    EXPECT_FALSE(get_dlg_edit_uint(&dialog, 20, &v)) << "a check box is no edit control";
    EXPECT_TRUE(set_dlg_item_wtext_if_changed(&dialog, 21, L"12"));
    EXPECT_FALSE(set_dlg_item_wtext_if_changed(&dialog, 21, L"12"));
    EXPECT_EQ(get_dlg_item_wstring(&dialog, 21), L"12");

    // Missing items and a null dialog.
    EXPECT_EQ(get_dlg_button_state(&dialog, 99), 2);
    EXPECT_FALSE(is_dlg_button_checked(nullptr, 20));
    EXPECT_EQ(get_dlg_item_wstring(nullptr, 21), L"");
    show_dlg_item(&dialog, 99, false);
    enable_dlg_item(nullptr, 20, false);
    // The unknown id in the middle must not stop the items after it from being hidden.
    const int ids[] = {20, 99, 21};
    show_dlg_items(&dialog, ids, 3, false);
    // The dialog was never shown, so isVisible() would be false in either case; isHidden() tells
    // that the item itself was hidden.
    EXPECT_TRUE(edit->isHidden());
}

// The small dialog helpers the pages share: a combo selected or added by
// item data, the checked button of a list, a padded static text, the
// controls enabled by an id list and an item's rectangle in its dialog.
TEST(ControlHelpers, SharedDialogHelpers)
{
    test_app();
    QComboBox combo;
    combo.addItem("a", 3);
    combo.addItem("b", 7);
    EXPECT_TRUE(select_or_add_combo_item(&combo, 7, false));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_FALSE(select_or_add_combo_item(&combo, 9, false));
    EXPECT_EQ(combo.count(), 2) << "nothing added without being asked";
    EXPECT_TRUE(select_or_add_combo_item(&combo, 9, true));
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.itemData(2).toInt(), 9);

    QWidget dialog;
    dialog.resize(200, 100);
    auto* first = create_radio_button(&dialog, 3001, "x", true, {10, 10, 60, 20});
    auto* second = create_radio_button(&dialog, 3002, "y", false, {10, 30, 60, 40});
    auto* label = create_static(&dialog, 3003, "", {70, 10, 150, 20});
    const int ids[] = {3001, 3002, 3009};
    // No button checked gives an empty result, which differs from index 0.
    EXPECT_FALSE(get_checked_radio_index(&dialog, ids).has_value());
    static_cast<QAbstractButton*>(second)->setChecked(true);
    // The result is the position in the id list, not the control's id.
    EXPECT_EQ(get_checked_radio_index(&dialog, ids), 1);
    EXPECT_TRUE(is_button_checked(&dialog, 3002));
    EXPECT_FALSE(is_button_checked(&dialog, 3009)) << "a missing control is unchecked";

    EXPECT_TRUE(set_dlg_item_text_padded(&dialog, 3003, L"12"));
    EXPECT_EQ(static_cast<QLabel*>(label)->text(), " 12");
    EXPECT_FALSE(set_dlg_item_text_padded(&dialog, 3003, L"12")) << "unchanged text is not written";
    set_dlg_item_text_padded(&dialog, 3003, L"");
    EXPECT_EQ(static_cast<QLabel*>(label)->text(), "") << "an empty value without the blank";

    const int list[] = {3001, 3003, 0, 3002};
    enable_dialog_controls(&dialog, list, false);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(second->isEnabled()) << "the list ends at id 0";
    // No 0 follows the last id, so the count of 1 is what ends this list.
    enable_dialog_controls(&dialog, list + 3, false, 1);
    EXPECT_FALSE(second->isEnabled());

    EXPECT_EQ(dlg_item_rect(&dialog, 3002), (layout_rect{10, 30, 60, 40}));
    EXPECT_EQ(dlg_item_rect(&dialog, 3999), layout_rect{});
    layout_rect r{1, 2, 3, 4};
    get_window_rect_in_parent(nullptr, &r);
    EXPECT_EQ(r, (layout_rect{1, 2, 3, 4})) << "no window leaves it as it was";
    place_dlg_item_at_item(&r, &dialog, 3001, 3003, 0x11);
    // The item keeps its own size, 150 - 70 = 80 by 20 - 10 = 10, and moves to the anchor's corner
    // at (10, 10).
    EXPECT_EQ(r, (layout_rect{10, 10, 90, 20})) << "left and top edges at the anchor's";
    // Here a null dialog empties the rectangle, whereas get_window_rect_in_parent leaves it alone.
    place_dlg_item_at_item(&r, nullptr, 3001, 3003, 0x11);
    EXPECT_EQ(r, layout_rect{});
    std::vector<QWidget*> windows{first, second};
    std::vector<layout_rect> rects;
    collect_window_rects(windows.begin(), windows.end(), rects);
    EXPECT_EQ(rects, (std::vector<layout_rect>{{10, 10, 60, 20}, {10, 30, 60, 40}}));
}
