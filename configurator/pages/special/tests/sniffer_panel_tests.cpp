// The softstart devices' listener record panel offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>

#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/pages/special/sniffer_config_panel.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/dialog_template.h"

namespace {

QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static.
    static int argc = 1;
    static char name[] = "pages_special_tests";
    static char* argv[] = {name, nullptr};
    // Must be set before the application is created. A platform already chosen in the environment
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Created on the first call and shared by the tests, since Qt allows one application object
    // per process.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using record = SnifferConfigPanel::record;

// No selection gives an empty string, so it cannot pass for an entry's text.
QString shown(const QComboBox* box) { return box->currentIndex() < 0 ? QString() : box->currentText(); }

// Stands in for the scene-interpretation popup: keeps the masks it is given
// and hands back what the user would have chosen.
class masks_popup : public base_popup_dialog {
public:
    using base_popup_dialog::base_popup_dialog;
    // The pointer is untyped, so this works only if the panel passes a sniffer_scene_masks here
    // and in get_value.
    void set_value(const void* v) override { given = *static_cast<const sniffer_scene_masks*>(v); }
    void get_value(void* v) override { *static_cast<sniffer_scene_masks*>(v) = chosen; }
    // The first records what the panel passed in; the second is filled by the test before it calls
    // notify.
    sniffer_scene_masks given, chosen;
};

}  // namespace

// Loads records and reads them back unedited. A group g is 0x81 + 2 * g, so 0x87 is group 3. A
// full on mask reads as "On command" and comes back with the off mask cleared, as in the second
// case; mixed or partial masks are "Advanced" and survive. The last byte comes back as 0, even
// from 7.
TEST(SnifferConfigPanel, RecordsShowAndComeBack)
{
    app();
    QWidget parent;
    SnifferConfigPanel panel(1, &parent);
    const struct {
        record in;
        const char *destination, *interpretation;
        record out;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, "Deaktiviert", "Ignore", {0, 0, 0, 0, 0, 0}},
        {{255, 0xFF, 0xFF, 0x12, 0x34, 0}, "Alle (DALI Broadcast)", "On command", {255, 0xFF, 0xFF, 0, 0, 0}},
        {{0x87, 0, 0, 0xFF, 0xFF, 0}, "Gruppe 3", "Off command", {0x87, 0, 0, 0xFF, 0xFF, 0}},
        {{0x81, 0x05, 0x00, 0x30, 0x00, 0}, "Gruppe 0", "Advanced", {0x81, 0x05, 0x00, 0x30, 0x00, 0}},
        {{0x9F, 0, 0, 0, 0x01, 0}, "Gruppe 15", "Advanced", {0x9F, 0, 0, 0, 0x01, 0}},
        {{0x83, 0, 0, 0, 0, 7}, "Gruppe 1", "Ignore", {0x83, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        panel.set_record(c.in);
        EXPECT_EQ(shown(panel.destination()), c.destination) << int(c.in[0]);
        EXPECT_EQ(shown(panel.interpretation_box()), c.interpretation) << int(c.in[0]);
        record out{};
        EXPECT_TRUE(panel.get_record(out));
        EXPECT_EQ(out, c.out) << int(c.in[0]);
        // Loading sets the controls, which must not count as an edit by the user.
        EXPECT_FALSE(panel.modified());
    }
    // Disabled, broadcast and 16 groups.
    EXPECT_EQ(panel.destination()->count(), 18);
}

TEST(SnifferConfigPanel, ARecordOfAnUnofferedDestinationIsKeptUntilEdited)
{
    app();
    QWidget parent;
    SnifferConfigPanel panel(2, &parent);
    // Bit 0 clear, and a short-address byte: neither is a listener target
    // the panel offers; what the device holds is handed back as it is.
    for (const record in : {record{0x20, 0xFF, 0xFF, 0, 0, 0}, record{0x0B, 0x05, 0, 0, 0, 9}}) {
        panel.set_record(in);
        record out{};
        panel.get_record(out);
        // Compares all six bytes: the trailing 9 survives here, whereas a record with an offered
        // destination gets 0 in that place.
        EXPECT_EQ(out, in) << int(in[0]);
        EXPECT_EQ(panel.destination()->currentIndex(), -1) << "shown as no destination, not as disabled";
    }
    // Selected by its data value, so the test does not depend on the entry's position. The second
    // record is still loaded and has to give way to the edit.
    panel.destination()->setCurrentIndex(panel.destination()->findData(0x87));
    record out{};
    panel.get_record(out);
    EXPECT_TRUE(panel.modified());
    EXPECT_EQ(out[0], 0x87) << "an edit builds the record from the panel";
}

TEST(SnifferConfigPanel, EditsShowTheRightControls)
{
    app();
    QWidget parent;
    SnifferConfigPanel panel(0, &parent);
    panel.set_record({0, 0, 0, 0, 0, 0});
    // isHidden is asked instead of isVisible, because the parent is never shown and isVisible
    // would be false for each control.
    EXPECT_TRUE(panel.interpretation_box()->isHidden());
    EXPECT_TRUE(panel.interpretation_label()->isHidden());
    EXPECT_TRUE(panel.hint()->isHidden());

    panel.destination()->setCurrentIndex(panel.destination()->findData(0x87));
    EXPECT_FALSE(panel.interpretation_box()->isHidden());
    record out{};
    panel.get_record(out);
    EXPECT_EQ(out[0], 0x87);

    // The enum value is used as the list index, so its order and that of the entries must agree.
    panel.interpretation_box()->setCurrentIndex(SnifferConfigPanel::advanced);
    EXPECT_FALSE(panel.hint()->isHidden());
    panel.interpretation_box()->setCurrentIndex(SnifferConfigPanel::ignored);
    EXPECT_TRUE(panel.hint()->isHidden());
    panel.get_record(out);
    // Choosing to ignore the commands leaves both masks at zero while the destination stays.
    EXPECT_EQ(out, (record{0x87, 0, 0, 0, 0, 0}));
}

TEST(SnifferConfigPanel, TheAdvancedMasksGoThroughThePopup)
{
    app();
    QWidget parent;
    masks_popup* popup = nullptr;
    // The lambda keeps the created popup in a local variable, so the test can answer in the user's
    // place.
    sniffer_panel_hooks().make_interpretation_popup = [&](QWidget* owner) -> base_popup_dialog* {
        return popup = new masks_popup(owner);
    };
    SnifferConfigPanel panel(1, &parent);
    // These masks are neither empty nor full, so the panel is in the advanced state, where the
    // hint picture is offered.
    panel.set_record({0x81, 0x05, 0x00, 0x10, 0x00, 0});
    // A click on the hint picture opens the popup.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(panel.hint(), &press);
    ASSERT_TRUE(popup);
    // Low byte first: 0x05, 0x00 becomes 0x0005, and 0x10, 0x00 becomes 0x0010.
    EXPECT_EQ(popup->given.on, 0x0005);
    EXPECT_EQ(popup->given.off, 0x0010);
    popup->chosen = {0x0102, 0x8000};
    // Tells the panel that the popup has a new value; the panel then fetches the chosen masks
    // through get_value.
    popup->notify(0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.modified());
    record out{};
    panel.get_record(out);
    // 0x0102 is stored as 0x02, 0x01 and 0x8000 as 0x00, 0x80.
    EXPECT_EQ(out, (record{0x81, 0x02, 0x01, 0x00, 0x80, 0}));
    // The hook is global and refers to a local variable of this test, so it must not outlive it.
    sniffer_panel_hooks() = {};
}

// The scene-interpretation popup of the scene pages, taking the panel's masks.
class interpretation_popup : public scenes_interpret_config_dialog {
public:
    using scenes_interpret_config_dialog::scenes_interpret_config_dialog;
    // The panel and the dialog use different mask types, so the two masks are carried over, on
    // before off.
    void set_value(const void* v) override
    {
        const auto& m = *static_cast<const sniffer_scene_masks*>(v);
        const scene_interpretation shown{m.on, m.off};
        scenes_interpret_config_dialog::set_value(&shown);
    }
};

// Hovering over the hint picture shows the popup's summary of the masks the
// panel holds, before the popup was ever opened and after a new record.
TEST(SnifferConfigPanel, TheHintSummarisesTheAdvancedMasks)
{
    app();
    QWidget parent;
    sniffer_panel_hooks().make_interpretation_popup = [](QWidget* owner) -> base_popup_dialog* {
        return new interpretation_popup(owner);
    };
    SnifferConfigPanel panel(1, &parent);
    const std::wstring title = L"/s26/bInterpretation&nbsp;of&nbsp;scene&nbsp;commands////";
    const std::wstring click = L"\n\n/s20/cc00000ff/i/bClick to edit…////////";
    // Bit n stands for scene n: 0x0005 gives scenes 0 and 2, 0x0010 gives scene 4, and the scenes
    // in neither mask are listed as ignored.
    const struct {
        record in;
        std::wstring body;
    } cases[] = {
        {{0x81, 0x05, 0x00, 0x10, 0x00, 0},
         L"Scenes interpreted as /bOn&nbsp;Command//: 0,2\nScenes interpreted as /bOff&nbsp;Command//: 4\n"
         L"Ignored scenes: 1,3,5,6,7,8,9,10,11,12,13,14,15\n"},
        {{0x87, 0x01, 0x00, 0x02, 0x00, 0},
         L"Scenes interpreted as /bOn&nbsp;Command//: 0\nScenes interpreted as /bOff&nbsp;Command//: 1\n"
         L"Ignored scenes: 2,3,4,5,6,7,8,9,10,11,12,13,14,15\n"},
    };
    for (const auto& c : cases) {
        panel.set_record(c.in);
        // Asked for again after each record, so a summary kept from the previous one would fail
        // the second case.
        const std::shared_ptr<hint_popup> popup = panel.hint()->get_popup();
        ASSERT_TRUE(popup) << "the hint picture has the popup behind it";
        const auto [shown_title, shown_body] = popup->hint_texts();
        EXPECT_EQ(shown_title, title);
        EXPECT_EQ(shown_body, c.body + click);
    }
    sniffer_panel_hooks() = {};
}

// The caption and the destination entries come from the string table (the
// language module's texts where it has them): 435 "Zieladresse:", 1169
// "Deaktiviert", 254 "Alle (DALI Broadcast)", 164 "Gruppe %d".
TEST(SnifferConfigPanel, CaptionAndDestinationsComeFromTheStringTable)
{
    app();
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 435: return L"Destination address:";
        case 1169: return L"Disabled";
        case 254: return L"All (DALI broadcast)";
        case 164: return L"Group %d";
        // Ids outside the four get no text from this module.
        default: return std::nullopt;
        }
    };
    // Must come before the panel is built, which takes its texts while being constructed.
    install_string_tables(std::move(strings));
    QWidget parent;
    SnifferConfigPanel panel(2, &parent);
    // Removed before the checks, so the panel has to keep the texts it took.
    install_string_tables({});
    const auto* box = panel.findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), "Destination address: 2");
    ASSERT_EQ(panel.destination()->count(), 18);
    EXPECT_EQ(panel.destination()->itemText(0), "Disabled");
    EXPECT_EQ(panel.destination()->itemText(1), "All (DALI broadcast)");
    EXPECT_EQ(panel.destination()->itemText(2), "Group 0");
    EXPECT_EQ(panel.destination()->itemText(17), "Group 15");
    // Two entries precede the groups, so index 17 is group 15, with the data value 0x9F.
    EXPECT_EQ(panel.destination()->itemData(17).toInt(), 0x81 + 2 * 15);

    // Without a table the German texts stand.
    SnifferConfigPanel plain(3, &parent);
    EXPECT_EQ(plain.findChild<QGroupBox*>()->title(), "Zieladresse: 3");
    EXPECT_EQ(plain.destination()->itemText(0), "Deaktiviert");
    // Index 5 less the two leading entries is group 3.
    EXPECT_EQ(plain.destination()->itemText(5), "Gruppe 3");
}

// The panel's dialog items by their ids.
TEST(SnifferConfigPanel, ControlsCarryTheirDialogIds)
{
    app();
    QWidget parent;
    SnifferConfigPanel panel(0, &parent);
    EXPECT_EQ(find_dlg_item(&panel, 2716), panel.destination());
    EXPECT_EQ(get_dialog_template_id(&panel), 461);
    EXPECT_EQ(find_dlg_item(&panel, 2717), panel.interpretation_box());
    EXPECT_EQ(find_dlg_item(&panel, 2718), panel.interpretation_label());
    // The cast brings both sides of the comparison to the same pointer type.
    EXPECT_EQ(find_dlg_item(&panel, 2586), static_cast<QWidget*>(panel.hint()));
    EXPECT_NE(find_dlg_item(&panel, 1141), nullptr);
    // The hint over 2586 is a square click hint picture as high as the
    // interpretation list, with the hand cursor and its picture at 0.82.
    auto* hint = qobject_cast<click_hint_pic*>(find_dlg_item(&panel, 2586));
    // The cast gives null if the item is of another class, and the checks below would then
    // dereference it.
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->width(), hint->height());
    // Compared with the size hint, as the panel is never shown and its layout may not have set the
    // list's real height.
    EXPECT_EQ(hint->height(), panel.interpretation_box()->sizeHint().height());
    EXPECT_EQ(hint->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(hint->zoom, 0.82);
}
