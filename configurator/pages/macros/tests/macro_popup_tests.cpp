// The macro edit popup as a user meets it (edit a step, Enter takes it
// over, Escape keeps the bytes, leaving it commits), the dynamic scene
// list with its step dialogs, and the message hint window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>

#include "configurator/ui/dialog_template.h"
#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/ui/message_hint_dialog.h"
#include "configurator/pages/macros/tests/macro_test_app.h"
#include "configurator/ui/animation_control.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "configurator/ui/layout.h"

namespace {

using bytes = std::vector<uint8_t>;

// The window that opened a popup, recording the notices it gets.
class notice_owner : public QWidget {
public:
    std::vector<std::tuple<int, intptr_t, intptr_t>> notices;

protected:
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<page_notice*>(e)) {
            notices.emplace_back(static_cast<int>(e->type()) - QEvent::User, n->wparam, n->lparam);
            return true;
        }
        return QWidget::event(e);
    }
};

void press(QWidget* target, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
}

class MacroPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(300, 200);
        owner.show();
    }
    void open(int type, const bytes& step, int option = 0)
    {
        popup.set_macro(type, step, option);
        popup.show_at_rect(&owner, QRect(owner.mapToGlobal(QPoint(100, 100)), QSize(20, 20)));
        QCoreApplication::processEvents();
    }
    template <class T>
    T* item(int id)
    {
        T* w = popup.current_page() ? popup.current_page()->control_as<T>(id) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    bytes result()
    {
        int type = -1;
        bytes out;
        EXPECT_TRUE(popup.get_result(type, out));
        return out;
    }

    QApplication& app = macro_test_app();
    notice_owner owner;
    MacroEditPopupPanel popup{&owner};
};

TEST_F(MacroPopup, EnterTakesTheEditedStepOver)
{
    open(14, {254, 0, 0});
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.frame()->title(), QStringLiteral("Switch On"));
    item<QCheckBox>(1344)->click();
    item<QComboBox>(1408)->setCurrentIndex(4);
    item<QLineEdit>(1110)->setText(QStringLiteral("200"));
    EXPECT_EQ(result(), (bytes{254, 0, 0})) << "nothing taken over while editing";
    press(&popup, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{200, 1, 4}));
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0], std::make_tuple(popup_message::notification, intptr_t{435}, intptr_t{1}));
}

TEST_F(MacroPopup, EscapeKeepsTheBytesItWasGiven)
{
    open(28, {254, 30});
    item<QLineEdit>(1565)->setText(QStringLiteral("99"));
    press(&popup, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{254, 30}));
    EXPECT_TRUE(owner.notices.empty());
    // Opened again, the page shows the kept bytes, not the abandoned entry.
    open(28, result());
    EXPECT_EQ(item<QLineEdit>(1565)->text(), QStringLiteral("30"));
}

TEST_F(MacroPopup, LeavingThePopupCommitsIt)
{
    open(27, {0x05});
    popup.activateWindow();
    QCoreApplication::processEvents();
    item<QComboBox>(2436)->setCurrentIndex(7);
    // The close request the loss of activation posts.
    QCoreApplication::postEvent(&popup, new QEvent(static_cast<QEvent::Type>(QEvent::User + popup_message::hide)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{0x17}));
    EXPECT_EQ(owner.notices.size(), 1u);
}

// The close mark beside the page: the program's close pictures, and a
// click takes the edited step over as leaving the popup does.
TEST(MacroPopupCloseMark, AClickOnItTakesTheStepOver)
{
    macro_test_app();
    install_picture_library({});
    {
        notice_owner owner;
        owner.resize(300, 200);
        owner.show();
        MacroEditPopupPanel popup(&owner);
        CPictureCtrl* mark = nullptr;
        for (CPictureCtrl* c : popup.findChildren<CPictureCtrl*>())
            if (c->property("dlg_item_id").toInt() == 2975) mark = c;
        ASSERT_TRUE(mark) << "control 2975 is a picture";
        EXPECT_TRUE(dynamic_cast<info_hint_pic*>(mark)) << "an information picture";
        EXPECT_EQ(mark->size(), QSize(MacroEditPopupPanel::close_size, MacroEditPopupPanel::close_size));
        EXPECT_EQ(mark->picture_count(), 2) << "the close mark and its hover form";

        popup.set_macro(14, {254, 0, 0}, 0);
        popup.show_at_rect(&owner, QRect(owner.mapToGlobal(QPoint(100, 100)), QSize(20, 20)));
        QCoreApplication::processEvents();
        ASSERT_TRUE(popup.current_page());
        popup.current_page()->control_as<QLineEdit>(1110)->setText(QStringLiteral("200"));
        const QPointF centre(mark->width() / 2.0, mark->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, centre, mark->mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(mark, &click);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(popup.isVisible());
        int type = -1;
        bytes out;
        popup.get_result(type, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], 200);
        ASSERT_EQ(owner.notices.size(), 1u);
        EXPECT_EQ(owner.notices[0], std::make_tuple(popup_message::notification, intptr_t{435}, intptr_t{1}));
    }
    uninstall_picture_library();
}

// The close notice (1181 with 435, 1) goes to the owner the popup was shown
// for, once: shown without an owner, closing it tells nobody, not even the
// panel that holds it.
TEST_F(MacroPopup, TheCloseIsToldToTheOwnerOnly)
{
    popup.set_macro(27, {0x05}, 0);
    popup.show_at_rect(nullptr, QRect(owner.mapToGlobal(QPoint(100, 100)), QSize(20, 20)));
    QCoreApplication::processEvents();
    item<QComboBox>(2436)->setCurrentIndex(7);
    popup.request_close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{0x17})) << "the page is still stored";
    EXPECT_TRUE(owner.notices.empty()) << "no owner, no notice";

    open(27, {0x05});
    owner.activateWindow();  // the user back in the main window
    QCoreApplication::processEvents();
    popup.request_close();
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0], std::make_tuple(popup_message::notification, intptr_t{435}, intptr_t{1}));
}

TEST_F(MacroPopup, StaysOpenWhileAWindowOpenedFromItIsActive)
{
    open(14, {254, 0, 0});
    item<QLineEdit>(1110)->setText(QStringLiteral("12"));
    QDialog question(popup.current_page());
    question.setModal(true);
    question.show();
    QCoreApplication::processEvents();
    popup.request_close();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{254, 0, 0}));
    question.hide();
    owner.activateWindow();  // the user back in the main window
    QCoreApplication::processEvents();
    popup.request_close();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result()[0], 12);
}

// When no window of the program is active (the user went to another
// program), a close request leaves the popup shown and its step as it was.
TEST_F(MacroPopup, NoActiveWindowLeavesItOpen)
{
    open(14, {254, 0, 0});
    item<QLineEdit>(1110)->setText(QStringLiteral("44"));
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QCoreApplication::postEvent(&popup, new QEvent(static_cast<QEvent::Type>(QEvent::User + popup_message::hide)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{254, 0, 0}));
    EXPECT_TRUE(owner.notices.empty());
    // Back in the main window, the request closes it and takes the step over.
    owner.activateWindow();
    QCoreApplication::processEvents();
    popup.request_close();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result()[0], 44);
}

// The popup fits the page: a page of 100 x 60 pixels gives a popup of
// 157 x 98, the group box at (5, 5) of 116 x 84, the close mark at
// (125, 10) and the page at (13, 21).
TEST_F(MacroPopup, ThePopupIsBuiltAroundThePage)
{
    open(14, {254, 0, 0});
    ASSERT_TRUE(popup.current_page());
    popup.current_page()->setFixedSize(100, 60);
    open(14, {254, 0, 0});
    EXPECT_EQ(popup.size(), QSize(157, 98));
    EXPECT_EQ(popup.frame()->geometry(), QRect(5, 5, 116, 84));
    EXPECT_EQ(popup.close_mark()->pos(), QPoint(125, 10));
    EXPECT_EQ(popup.current_page()->geometry(), QRect(QPoint(13, 21), QSize(100, 60)));
    EXPECT_EQ(popup.current_page()->mapTo(&popup, QPoint(0, 0)), QPoint(13, 21));
    // Every page's controls lie inside the popup.
    EXPECT_TRUE(popup.rect().contains(popup.current_page()->geometry()));
}

// The popup is template 435 in "Tahoma" 8, 227 x 142 dialog units before a
// page is shown.
TEST(MacroPopupTemplate, IsTemplate435InTahoma8)
{
    macro_test_app();
    MacroEditPopupPanel fresh(nullptr);
    EXPECT_EQ(get_dialog_template_id(&fresh), 435);
    EXPECT_EQ(fresh.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(fresh.font().pointSize(), 8);
    EXPECT_EQ(fresh.size(), QSize(dialog_units_to_pixels_x(&fresh, 227), dialog_units_to_pixels_y(&fresh, 142)));
}

// A message box or dialog that another window opened keeps the popup open
// as one opened from the popup does; the window the popup was opened from
// closes it and takes the step over.
TEST_F(MacroPopup, AnyOtherActiveWindowKeepsItOpen)
{
    open(14, {254, 0, 0});
    item<QLineEdit>(1110)->setText(QStringLiteral("33"));
    QDialog message(&owner);  // a message box of the main window
    message.setModal(true);
    message.show();
    QCoreApplication::processEvents();
    popup.request_close();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{254, 0, 0}));
    message.hide();
    owner.activateWindow();
    QCoreApplication::processEvents();
    popup.request_close();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result()[0], 33);
}

// The pages in the popup get the themed dialog background (enable with the
// aero-wizard tab texture, 10) as the factory's pages do.
TEST_F(MacroPopup, PagesTakeTheThemedBackground)
{
    for (int type : {1, 6, 14, 26}) {
        open(type, {});
        ASSERT_NE(popup.current_page(), nullptr) << type;
        EXPECT_EQ(get_theme_dialog_texture(popup.current_page()), 10u) << type;
    }
}

// A fixed power-on level that is no number is refused with a message,
// whichever way the popup is left; the popup stays with the entry and the
// bytes stay as they were until a level is typed.
TEST_F(MacroPopup, AFixedLevelThatIsNoNumberIsRefused)
{
    open(6, {0x03, 200});
    std::vector<std::wstring> told;
    popup.current_page()->tell = [&](const std::wstring& text, unsigned) {
        told.push_back(text);
        return 1;
    };
    item<QRadioButton>(1117)->setChecked(true);
    item<QLineEdit>(1118)->setText(QStringLiteral("abc"));
    press(&popup, Qt::Key_Return);
    QCoreApplication::postEvent(&popup, new QEvent(static_cast<QEvent::Type>(QEvent::User + popup_message::hide)));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{0x03, 200}));
    EXPECT_TRUE(owner.notices.empty());
    // 50 % is arc power 229 (IEC 62386-102 log curve: 50.5 %, against 49.2 % for 228).
    item<QLineEdit>(1118)->setText(QStringLiteral("50"));
    press(&popup, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{0x03, 229}));
    EXPECT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(MacroPopup, PagesAreMadeOncePerType)
{
    open(14, {254, 0, 0});
    macro_step_page* first = popup.current_page();
    open(26, bytes(33, 0xFF));
    open(14, {10, 0, 0});
    EXPECT_EQ(popup.page_count(), 2);
    EXPECT_EQ(popup.current_page(), first);
    EXPECT_EQ(item<QLineEdit>(1110)->text(), QStringLiteral("10"));
    int shown = 0;
    for (QWidget* w : popup.findChildren<QWidget*>())
        if (dynamic_cast<macro_step_page*>(w)) shown += w->isVisibleTo(&popup);
    EXPECT_EQ(shown, 1);
}

TEST_F(MacroPopup, ATypeWithoutPageOnlyHides)
{
    open(12, {1, 2, 3});
    EXPECT_EQ(popup.current_page(), nullptr);
    EXPECT_FALSE(popup.frame()->title().isEmpty());
    popup.request_close();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(result(), (bytes{1, 2, 3}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.notices.empty());
}

TEST_F(MacroPopup, TheOptionValueReachesThePage)
{
    open(26, bytes(33, 0xFF), 1 << 3);
    QCheckBox* stop = item<QCheckBox>(2022);
    EXPECT_TRUE(stop->isVisibleTo(&popup));
    stop->click();
    popup.request_close();
    const bytes stored = result();
    ASSERT_EQ(stored.size(), 34u);
    EXPECT_EQ(stored[33], 0x08);
}

TEST_F(MacroPopup, HeaderTextsDescribeTheStep)
{
    macro_description_hooks().describe = describe_macro_step;
    std::wstring title = L"before", hint;
    popup.set_macro(5, {1}, 0);
    popup.get_header_texts(title, hint);
    EXPECT_EQ(title, L"before") << "a step without text keeps the header";
    EXPECT_TRUE(hint.empty());
    popup.set_macro(27, {0x35}, 0);
    popup.get_header_texts(title, hint);
    EXPECT_NE(title.find(L"Save&nbsp;Act&nbsp;Level&nbsp;as&nbsp;Scene"), std::wstring::npos);
    EXPECT_EQ(hint.rfind(L"Save Light Level, Colour to Scene 5", 0), 0u);
    EXPECT_NE(hint.find(L"Click to edit"), std::wstring::npos);
}

// The sequence panel hears of the user's changes to a command step, not of
// loading.
TEST(CommandStepHost, SequencePanelIsToldOfEveryUserChange)
{
    macro_test_app();
    notice_owner panel;
    MacroCustomCommands2Page page(&panel);
    page.set_option_mask(macro_options().set(5));
    page.set_parent_is_sequence_panel(true);
    page.load_parameters({0x83, 0x00, 0xFF, 0x05, 0x14});
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.notices.empty());
    page.repeat_box()->click();
    page.commands()->select_rows({0});
    page.commands()->delete_button()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(panel.notices.size(), 2u);
    EXPECT_EQ(panel.notices[0], std::make_tuple(1175, intptr_t{230}, intptr_t{0}));
}

// ---- The dynamic scene list and its dialogs ----

class DynamicScenes : public ::testing::Test {
protected:
    QApplication& app = macro_test_app();
    QWidget host;
};

TEST_F(DynamicScenes, ListRowsFollowTheSteps)
{
    MacroDynScenesNewPage page(&host);
    bytes image(33, 0xFF);
    image[32] = 0x20;  // unit 5 s
    image[0] = 3, image[1] = 0x02;
    image[6] = 1, image[7] = 0x04;
    page.load_parameters(image);
    ASSERT_EQ(page.list()->topLevelItemCount(), 2);
    EXPECT_EQ(page.list()->topLevelItem(0)->text(1), QStringLiteral("15s"));
    EXPECT_EQ(page.list()->topLevelItem(1)->text(3), QStringLiteral("Szene 4"));
    EXPECT_EQ(page.list()->topLevelItem(0)->text(2), QStringLiteral("-"));
    image[32] = 0x22;  // the fade time sent
    page.load_parameters(image);
    EXPECT_NE(page.list()->topLevelItem(0)->text(2), QStringLiteral("-"));
    EXPECT_TRUE(page.list()->topLevelItem(0)->text(2).startsWith(QStringLiteral("[0]")));
    page.select_rows({1});
    page.move_selected_up();
    EXPECT_EQ(page.list()->topLevelItem(0)->text(3), QStringLiteral("Szene 4"));
    EXPECT_EQ(page.selected_rows(), std::vector<int>{0});
    page.delete_selected();
    EXPECT_EQ(page.list()->topLevelItemCount(), 1);
    for (int n = 1; n < 16; ++n) ASSERT_TRUE(page.add_step(1, 0));
    EXPECT_FALSE(page.control_as<QPushButton>(1669)->isEnabled());
    EXPECT_FALSE(page.add_step(1, 0)) << "a seventeenth step is refused";
}

TEST_F(DynamicScenes, AddDialogHandsEveryStepToThePage)
{
    MacroDynScenesNewPage page(&host);
    page.load_parameters({});
    DynSceneEditDialog add(&page, 0, 1, 0, 0x02);
    add.scene_list()->setCurrentIndex(5);
    add.fade_list()->setCurrentIndex(3);
    add.ok_button()->click();
    add.ok_button()->click();
    ASSERT_EQ(page.steps().used_steps(), 2);
    EXPECT_EQ(page.steps().delay(0), 1);
    EXPECT_EQ(page.steps().fade_scene(0), 0x35);
    EXPECT_FALSE(add.isHidden() && add.result() == QDialog::Accepted);
}

// The add message answers 0 for each step taken into a free row and 1 once
// all sixteen rows are used.
TEST_F(DynamicScenes, TheAddMessageAnswersWhetherTheStepWasTaken)
{
    MacroDynScenesNewPage page(&host);
    page.load_parameters({});
    for (int n = 1; n <= 17; ++n) {
        MacroDynScenesNewPage::add_step_notice step(1, 0x05);  // lparam 0x0501
        QCoreApplication::sendEvent(&page, &step);
        EXPECT_EQ(step.result, n <= 16 ? 0 : 1) << "step " << n;
    }
    EXPECT_EQ(page.steps().used_steps(), 16);
    EXPECT_EQ(page.steps().fade_scene(15), 0x05);
    EXPECT_EQ(page.steps().delay(15), 1);
}

TEST_F(DynamicScenes, AddModeSendsTheStepAsItsMessage)
{
    notice_owner page;
    DynSceneEditDialog add(&page, 0, 1, 0, 0x02);
    add.scene_list()->setCurrentIndex(5);
    add.fade_list()->setCurrentIndex(3);
    add.ok_button()->click();
    ASSERT_EQ(page.notices.size(), 1u);
    EXPECT_EQ(page.notices[0], std::make_tuple(MacroDynScenesNewPage::add_step_message, intptr_t{0}, intptr_t{0x3501}));
}

TEST_F(DynamicScenes, DelayEntryInUnits)
{
    struct row {
        const char* text;
        bool taken;
        int delay;
    };
    for (const row& r : {row{"12", true, 2}, row{"2000", true, 254}, row{"-3", true, 0}, row{"1x", false, 7}}) {
        DynSceneEditDialog edit(&host, 1, 7, 0, 0x20);  // unit 5 s
        EXPECT_EQ(edit.delay_edit()->text(), QStringLiteral("35"));
        edit.delay_edit()->setText(QString::fromUtf8(r.text));
        EXPECT_EQ(edit.take_values(), r.taken) << r.text;
        EXPECT_EQ(edit.delay_byte(), r.delay) << r.text;
    }
}

// A change of the delay unit keeps each step's seconds as far as the new
// unit holds them and shows the result as a bare number of seconds.
TEST_F(DynamicScenes, UnitChangeShowsTheDelaysAsBareSeconds)
{
    MacroDynScenesNewPage page(&host);
    bytes image(33, 0xFF);
    image[32] = 0x20;  // unit 5 s
    image[0] = 3, image[1] = 0x02;  // 15 s
    image[2] = 1, image[3] = 0x04;  // 5 s
    page.load_parameters(image);
    auto* unit = page.control_as<QComboBox>(1418);
    ASSERT_TRUE(unit);
    const struct {
        int index;  // "1 second", "2 seconds", "5 seconds", "10 seconds"
        QString first, second;
        uint8_t first_byte, second_byte;
    } rows[] = {
        {3, "10", "0", 1, 0},
        {0, "15", "5", 15, 5},
        {1, "14", "4", 7, 2},
    };
    for (const auto& r : rows) {
        unit->setCurrentIndex(r.index);
        emit unit->activated(r.index);
        ASSERT_EQ(page.list()->topLevelItemCount(), 2);
        EXPECT_EQ(page.list()->topLevelItem(0)->text(1), r.first) << r.index;
        EXPECT_EQ(page.list()->topLevelItem(1)->text(1), r.second) << r.index;
        bytes stored;
        page.store_parameters(stored);
        ASSERT_GE(stored.size(), 33u);
        EXPECT_EQ(stored[0], r.first_byte) << r.index;
        EXPECT_EQ(stored[2], r.second_byte) << r.index;
        EXPECT_EQ(stored[32] >> 4 & 3, r.index);
    }
}

// The step dialogs take their captions and OK texts from the text table:
// add 1118 / 1120, edit 1119 with 1121, or 1633 for the dialog with the
// hour, minute and second lists; without the table the German texts stand.
TEST_F(DynamicScenes, StepDialogTextsComeFromTheTextTable)
{
    const struct {
        int mode;
        bool time_lists;
        QString german_caption, german_ok;
        int caption_id, ok_id;
    } rows[] = {
        {0, false, QString::fromWCharArray(L"Dynamische Szenen hinzufügen"), QString::fromWCharArray(L"Hinzufügen"), 1118, 1120},
        {1, false, "Dynamische Szene bearbeiten", "Bearbeiten", 1119, 1121},
        {0, true, QString::fromWCharArray(L"Dynamische Szenen hinzufügen"), QString::fromWCharArray(L"Hinzufügen"), 1118, 1120},
        {1, true, "Dynamische Szene bearbeiten", QString::fromWCharArray(L"Übernehmen"), 1119, 1633},
    };
    const auto open = [this](int mode, bool time_lists) -> std::unique_ptr<DynSceneEditDialog> {
        if (time_lists) return std::make_unique<DynSceneEditDialog_nld>(&host, mode, 1, 0, 0);
        return std::make_unique<DynSceneEditDialog>(&host, mode, 1, 0, 0);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption_id);
        {
            const std::unique_ptr<DynSceneEditDialog> d = open(r.mode, r.time_lists);
            EXPECT_EQ(d->windowTitle(), r.german_caption);
            EXPECT_EQ(d->ok_button()->text(), r.german_ok);
        }
        numbered_texts table({1118, 1119, 1120, 1121, 1633});
        const std::unique_ptr<DynSceneEditDialog> d = open(r.mode, r.time_lists);
        EXPECT_EQ(d->windowTitle(), QString("Text %1").arg(r.caption_id));
        EXPECT_EQ(d->ok_button()->text(), QString("Text %1").arg(r.ok_id));
    }
}

TEST_F(DynamicScenes, StepDialogControlsCarryTheirDialogIds)
{
    DynSceneEditDialog seconds(&host, 1, 1, 0, 0x02);
    const std::pair<int, QWidget*> plain[] = {{1565, seconds.delay_edit()}, {2590, seconds.fade_list()},
                                              {2436, seconds.scene_list()}, {1, seconds.ok_button()}};
    for (const auto& [id, w] : plain) EXPECT_EQ(find_dlg_item(&seconds, id), w) << id;
    EXPECT_EQ(qobject_cast<QPushButton*>(find_dlg_item(&seconds, 2))->text(), QString::fromUtf8("Schließen"));
    DynSceneEditDialog_nld lists(&host, 1, 26, 0, 0);
    const std::pair<int, QWidget*> timed[] = {{1233, lists.hours()}, {1232, lists.minutes()}, {1123, lists.seconds()},
                                              {2590, lists.fade_list()}, {2436, lists.scene_list()}};
    for (const auto& [id, w] : timed) EXPECT_EQ(find_dlg_item(&lists, id), w) << id;
    EXPECT_EQ(find_dlg_item(&lists, 1565), nullptr) << "no seconds edit beside the lists";
}

// The fade list (options bit 1): the 16 fade times, each "[code]" and six
// spaces before its text, the code as item data, the fade of the step
// (fade/scene >> 4) selected.
TEST_F(DynamicScenes, TheFadeListShowsEachCodeWithSixSpacesBeforeItsText)
{
    DynSceneEditDialog step(&host, 1, 1, 0xB3, 0x02);
    QComboBox* fades = step.fade_list();
    ASSERT_EQ(fades->count(), 16);
    const struct {
        int code;
        const char* text;
    } rows[] = {{0, "[0]      schnellste"}, {1, "[1]      0,7sec"}, {10, "[10]      16sec"}, {11, "[11]      23sec"}};
    for (const auto& r : rows) {
        EXPECT_EQ(fades->itemData(r.code).toInt(), r.code);
        EXPECT_EQ(fades->itemText(r.code).toStdString(), r.text) << r.code;
    }
    EXPECT_EQ(fades->currentData().toInt(), 11);
}

TEST_F(DynamicScenes, DelayEntryInHoursMinutesAndSeconds)
{
    DynSceneEditDialog_nld edit(&host, 1, 26, 0, 0);
    EXPECT_EQ(edit.hours()->currentData().toInt(), 0);
    EXPECT_EQ(edit.minutes()->currentData().toInt(), 2);
    EXPECT_EQ(edit.seconds()->currentData().toInt(), 0);
    EXPECT_FALSE(edit.fade_list()->isEnabled());
    edit.hours()->setCurrentIndex(edit.hours()->findData(2));
    EXPECT_EQ(edit.minutes()->count(), 60);
    EXPECT_EQ(edit.seconds()->count(), 1);
    ASSERT_TRUE(edit.take_values());
    EXPECT_EQ(edit.delay_byte(), 186);
    edit.hours()->setCurrentIndex(edit.hours()->findData(3));
    EXPECT_EQ(edit.minutes()->count(), 1);
    EXPECT_EQ(edit.seconds()->count(), 1);
}

TEST_F(DynamicScenes, StepDialogsTakeTheThemedBackground)
{
    DynSceneEditDialog in_units(&host, 0, 1, 0, 0);
    DynSceneEditDialog_nld in_code(&host, 0, 1, 0, 0);
    EXPECT_EQ(get_theme_dialog_texture(&in_units), 10u);
    EXPECT_EQ(get_theme_dialog_texture(&in_code), 10u);
    // Template 438 in "Tahoma" 8 for the seconds, 565 for the time lists.
    EXPECT_EQ(get_dialog_template_id(&in_units), 438);
    EXPECT_EQ(in_units.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(in_units.font().pointSize(), 8);
    EXPECT_EQ(get_dialog_template_id(&in_code), 565);
}

// From three hours on the minutes list holds "0min" alone; a total with
// minutes matches no entry, so none is selected, and OK takes 3 hours.
TEST_F(DynamicScenes, ThreeHoursWithMinutesSelectNoMinutes)
{
    struct row {
        uint8_t code;
        int hours;  // chosen after opening; -1 none
    };
    for (const row& r : {row{255, -1}, row{245, -1}, row{26, 3}}) {  // 11460 s, 10860 s, 120 s
        DynSceneEditDialog_nld edit(&host, 1, r.code, 0, 0);
        if (r.hours >= 0) edit.hours()->setCurrentIndex(edit.hours()->findData(r.hours));
        EXPECT_EQ(edit.hours()->currentData().toInt(), 3) << int(r.code);
        ASSERT_EQ(edit.minutes()->count(), 1) << int(r.code);
        EXPECT_EQ(edit.minutes()->currentIndex(), -1) << int(r.code);
        ASSERT_EQ(edit.seconds()->count(), 1);
        EXPECT_EQ(edit.seconds()->currentData().toInt(), 0);
        ASSERT_TRUE(edit.take_values());
        EXPECT_EQ(edit.delay_byte(), 244) << int(r.code);  // 10800 s
    }
    // Exactly three hours is on the list.
    DynSceneEditDialog_nld edit(&host, 1, 244, 0, 0);
    EXPECT_EQ(edit.minutes()->currentIndex(), 0);
}

// ---- The message hint window ----

class action_target : public QWidget {
public:
    int actions = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(QEvent::User + 1024 + 142)) {
            ++actions;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(MessageHint, EnterAndEscapePostTheActionAndNeverClose)
{
    macro_test_app();
    action_target target;
    MessageHintDialog hint(&target);
    hint.show();
    press(&hint, Qt::Key_Escape);
    press(&hint, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.actions, 0) << "nothing before the action is set";
    EXPECT_TRUE(hint.isVisible());
    hint.set_message_text(QString::fromUtf8("Suche nach manuellen Eingabegerate:"));
    hint.set_action_button(QString::fromUtf8("Fertigstellen"), &target, 1024 + 142, 0);
    EXPECT_TRUE(hint.action_button()->isVisibleTo(&hint));
    // Escape, the button, Return and the keypad's Enter: each posts the
    // action once.
    press(&hint, Qt::Key_Escape);
    hint.action_button()->click();
    press(&hint, Qt::Key_Return);
    QKeyEvent keypad_enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::sendEvent(&hint, &keypad_enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.actions, 4);
    EXPECT_TRUE(hint.isVisible());
    // The window has no Close: a close asked of it neither ends the search
    // nor hides it.
    EXPECT_FALSE(hint.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(hint.close());
    QCoreApplication::processEvents();
    EXPECT_EQ(target.actions, 4);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_TRUE(hint.message_label()->font().bold());
    EXPECT_EQ(hint.message_label()->font().weight(), 700);
    EXPECT_EQ(get_dialog_template_id(&hint), 253);
    EXPECT_EQ(hint.font().pointSize(), 8) << "the template's Tahoma 8";
    EXPECT_EQ(get_theme_dialog_texture(&hint), 10u);
}

TEST(MessageHint, PressAnimationIsBuiltOnce)
{
    macro_test_app();
    MessageHintDialog hint;
    EXPECT_EQ(MessageHintDialog::press_frames().size(), 52u);
    hint.start_press_animation();
    hint.start_press_animation();
    EXPECT_EQ(hint.animation()->frame_count(), 52u);
    EXPECT_TRUE(hint.animation()->running());
    hint.animation()->stop();
    hint.start_press_animation();
    EXPECT_EQ(hint.animation()->frame_count(), 52u);
}

}  // namespace

namespace {

// The popup with a dynamic scene step and a command step as a user sees
// them, saved as pictures into the folder the variable names (looked at,
// not compared). Run under a display server by the test of the same name.
TEST_F(MacroPopup, DISABLED_Screenshot)
{
    const char* folder = std::getenv("MACRO_POPUP_SCREENSHOT_DIR");
    ASSERT_NE(folder, nullptr);
    QDir().mkpath(QString::fromUtf8(folder));
    bytes dyn(33, 0xFF);
    dyn[0] = 3, dyn[1] = 0x25, dyn[2] = 10, dyn[3] = 0x07, dyn[32] = 0x12;
    struct shot {
        int type;
        bytes step;
        int option;
        const char* file;
    };
    for (const shot& s : {shot{26, dyn, 1 << 3, "macro_popup_dynamic_scenes.png"},
                          shot{25, {0x03, 0x00, 0xFF, 0x05, 0x14, 0xA3, 0x01, 0xFE, 0x10, 0x05}, 1 << 5,
                                "macro_popup_commands.png"},
                          shot{14, {200, 1, 4}, 0, "macro_popup_switch_on.png"}}) {
        open(s.type, s.step, s.option);
        for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        const QString path = QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(s.file));
        EXPECT_TRUE(popup.grab().save(path)) << path.toStdString();
    }
}

}  // namespace

namespace {

QRect place_in(QWidget* w, QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

}  // namespace

// The timed command list takes its size from its host: in the macro popup
// 65 x 20 times the letter "Q", in the sequence panel 65 "Q" wide and 20
// times 1.5 "Q" (rounded) high, in any other window that window's size less
// 10 px each way.
TEST(CommandStepHost, ThePageTakesItsSizeFromItsHost)
{
    macro_test_app();
    notice_owner owner;
    owner.resize(500, 400);
    MacroEditPopupPanel popup(&owner);
    popup.set_macro(25, {0x83, 0x00, 0xFF, 0x05, 0x14}, 1 << 5);
    auto* in_popup = dynamic_cast<MacroCustomCommands2Page*>(popup.current_page());
    ASSERT_TRUE(in_popup);
    const QSize q = tree_util::get_text_extent(L"Q", in_popup, &in_popup->font());
    ASSERT_GT(q.width(), 0);
    EXPECT_EQ(in_popup->size(), QSize(65 * q.width(), 20 * q.height()));

    notice_owner panel;
    MacroCustomCommands2Page in_sequence(&panel);
    in_sequence.set_parent_is_sequence_panel(true);
    EXPECT_EQ(in_sequence.size(), QSize(65 * q.width(), 20 * static_cast<int>(std::lround(1.5 * q.height()))));

    QWidget other;
    other.resize(400, 300);
    MacroCustomCommands2Page elsewhere(&other);
    EXPECT_EQ(elsewhere.size(), QSize(390, 290));
}

// The right-hand column of the timed command list: "Öffnen…" and
// "Speichern…" 1 dialog unit apart, "Einfügen…" 5 below, "Ändern…" and
// "Löschen" 1 apart; "Hinauf" and "Hinunter" side by side 5 units below
// "Löschen", on its left and right edges; "wiederholen" 10 units below
// "Hinauf" on its left edge; the stop boxes in the column 5 units apart.
TEST(CommandStepHost, TheColumnStacksTheButtonsAndBoxesByDialogUnits)
{
    macro_test_app();
    notice_owner owner;
    owner.resize(500, 400);
    MacroEditPopupPanel popup(&owner);
    popup.set_macro(25, {0x83, 0x00, 0xFF, 0x05, 0x14}, (1 << 5) | (1 << 1) | (1 << 2) | (1 << 3));
    auto* page = dynamic_cast<MacroCustomCommands2Page*>(popup.current_page());
    ASSERT_TRUE(page);
    popup.show();
    QCoreApplication::processEvents();
    macro_command_list* list = page->commands();
    const auto du = [page](int u) { return dialog_units_to_pixels_y(page, u); };
    const auto at = [page](QWidget* w) { return place_in(w, page); };
    const QRect open = at(list->open_button()), save = at(list->save_button()), insert = at(list->insert_button()),
                change = at(list->change_button()), remove = at(list->delete_button()), up = at(list->up_button()),
                down = at(list->down_button());
    EXPECT_EQ(save.top(), open.bottom() + 1 + du(1));
    EXPECT_EQ(insert.top(), save.bottom() + 1 + du(5));
    EXPECT_EQ(change.top(), insert.bottom() + 1 + du(1));
    EXPECT_EQ(remove.top(), change.bottom() + 1 + du(1));
    EXPECT_EQ(up.top(), remove.bottom() + 1 + du(5));
    EXPECT_EQ(down.top(), up.top()) << "side by side";
    EXPECT_EQ(up.left(), remove.left());
    EXPECT_EQ(down.right(), remove.right());
    const QRect repeat = at(page->repeat_box());
    EXPECT_TRUE(page->repeat_box()->isVisible());
    EXPECT_EQ(repeat.top(), up.bottom() + 1 + du(10));
    EXPECT_EQ(repeat.left(), up.left());
    QRect previous;
    for (int bit : {1, 2, 3}) {
        SCOPED_TRACE(bit);
        QCheckBox* box = page->stop_box(bit);
        ASSERT_TRUE(box->isVisible());
        const QRect r = at(box);
        EXPECT_EQ(r.left(), remove.left()) << "in the column";
        EXPECT_GT(r.top(), repeat.bottom());
        if (previous.isValid()) EXPECT_EQ(r.top(), previous.bottom() + 1 + du(5));
        previous = r;
        // As wide as its text, the box's height and 4 dialog units at least.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) +
                                    page->stop_box(3)->sizeHint().height() + dialog_units_to_pixels_x(page, 4));
    }
    EXPECT_LE(previous.bottom(), page->height());
}
