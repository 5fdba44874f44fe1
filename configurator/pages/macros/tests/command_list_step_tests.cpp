// The command-list steps with the command tools as the user meets them:
// "Speichern…" and "Öffnen…" through the real file dialog down to a file on
// disk and back to the rows the page shows and the bytes it stores, and the
// picker's changes of a command with its DTR and device-type prefix.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/macros/tests/macro_test_app.h"
#include "configurator/pages/shared/command_picker.h"
#include "configurator/pages/shared/tests/temp_folder.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

#include <memory>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

using page_tests::temp_folder;

std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Clicks a button that opens a file dialog and answers the dialog with the
// path once it is up.
void click_and_choose(QPushButton* button, const fs::path& path)
{
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        d->selectFile(QString::fromStdString(path.string()));
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
        answered = true;
    });
    button->click();
    EXPECT_TRUE(answered) << "a file dialog was shown";
}

// The picker of the list, filled and confirmed.
struct entry {
    int kind;
    const char* frame;
    const char* delay = "";
    const char* dtr0 = "";
    const char* dtr1 = "";
    const char* device_type = "";
};
void fill(CCmdPicker* picker, const entry& e)
{
    picker->kind_choice()->setCurrentIndex(picker->kind_choice()->findData(e.kind));
    picker->frame_entry()->setText(e.frame);
    picker->delay_entry()->setText(e.delay);
    picker->dtr_entry(0)->setText(e.dtr0);
    picker->dtr_entry(1)->setText(e.dtr1);
    picker->device_type_entry()->setText(e.device_type);
    ASSERT_TRUE(picker->confirm_button()->isEnabled()) << e.frame;
    picker->confirm_button()->click();
    QCoreApplication::processEvents();
}
void insert(macro_command_list* list, const entry& e)
{
    list->insert_button()->click();
    ASSERT_TRUE(list->picker() && list->picker()->isVisible());
    fill(list->picker(), e);
}

std::vector<QString> shown_frames(macro_command_list* list)
{
    std::vector<QString> out;
    const QAbstractItemModel* m = list->rows()->model();
    for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 4).data().toString());
    return out;
}

class CommandListSteps : public ::testing::Test {
protected:
    QApplication& app = macro_test_app();
    QWidget host;
    temp_folder dir;
};

}  // namespace

// Commands entered with the picker are saved through "Speichern…" into a
// file of the written-down layout, and "Öffnen…" of that file on another
// page shows the same rows and stores the same bytes.
TEST_F(CommandListSteps, SavedListOpensOnAnotherPageAsItWasEntered)
{
    MacroCustomCommands2Page entered(&host);
    entered.load_parameters({});
    macro_command_list* list = entered.commands();
    // 16-bit broadcast SET FADE TIME with DTR0 = 5 (IEC 62386-102: DTR0 is
    // the special command 0xA3, then 0xFF 0x2E), 2 s after it; a 24-bit
    // control-device command 0xC1 0xFE 0x10.
    insert(list, {2, "FF2E", "2000", "05"});
    insert(list, {6, "C1FE10", "100"});
    const fs::path file = dir / "steps.cot";
    click_and_choose(list->save_button(), file);
    EXPECT_EQ(read_text(file), "DALI command list 1\n"
                               "2 0000A305 -2 0\n"
                               "2 0000FF2E -2 2000\n"
                               "6 00C1FE10 -2 100\n");

    for (const char* name : {"steps.cot", "steps.xmf"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "steps.xmf") click_and_choose(list->save_button(), dir / name);
        MacroCustomCommands2Page opened(&host);
        opened.load_parameters({});
        click_and_choose(opened.commands()->open_button(), dir / name);
        EXPECT_EQ(shown_frames(opened.commands()), (std::vector<QString>{"A305", "FF2E", "C1FE10"}));
        bytes stored;
        opened.store_parameters(stored);
        // Records: 0x03 kind 2, 0x23 kind 6, 0x80 on the last; delays in 100 ms.
        EXPECT_EQ(stored, (bytes{0x03, 0x00, 0xA3, 0x05, 0x00, 0x03, 0x00, 0xFF, 0x2E, 0x14, 0xA3, 0xC1, 0xFE, 0x10, 0x01}));
    }
}

// What the step cannot hold is dropped on open, and in seconds mode every
// delay becomes what its delay code holds.
TEST_F(CommandListSteps, OpeningKeepsTheStepsKindsAndRoundsDelaysToTheCode)
{
    const fs::path file = dir / "mixed.cot";
    std::ofstream(file) << "DALI command list 1\n"
                           "2 FF05 0 12000\n"      // 12 s -> 15 s
                           "4 FE 0 0\n"            // DSI
                           "3 04FF05 0 65000\n"    // 25-bit, 65 s -> 70 s
                           "13 12345678 0 0\n"     // 32-bit
                           "14 1 0 0\n"
                           "5 1 0 0\n"
                           "6 C1FE10 0 18000000\n";  // 5 hours -> 11460 s
    MacroCustomCommands2Page page(&host);
    page.set_option_mask(macro_options().set(0));
    page.load_parameters({});
    click_and_choose(page.commands()->open_button(), file);
    const std::vector<macro_command> read = page.commands()->commands();
    EXPECT_EQ(read, (std::vector<macro_command>{{2, 0xFF05, 15000}, {3, 0x04FF05, 70000}, {6, 0xC1FE10, 11460000}}));
    EXPECT_EQ(shown_frames(page.commands()), (std::vector<QString>{"FF05", "04FF05", "C1FE10"}));
    bytes stored;
    page.store_parameters(stored);
    // Delay codes: 15 s is 11, 70 s is 21, 11460 s is 255; 0x43 kind 3.
    EXPECT_EQ(stored, (bytes{0x03, 0x00, 0xFF, 0x05, 11, 0x43, 0x04, 0xFF, 0x05, 21, 0xA3, 0xC1, 0xFE, 0x10, 255}));
    // The picker of a seconds-mode step asks for seconds.
    page.commands()->insert_button()->click();
    EXPECT_EQ(page.commands()->picker()->delay_unit()->text(), QStringLiteral("s"));

    // The type 8 step holds the same three kinds.
    MacroCustomCommandsPage eight(&host);
    eight.set_entry_format(true);
    click_and_choose(eight.commands()->open_button(), file);
    EXPECT_EQ(eight.commands()->commands().size(), 3u);
    EXPECT_EQ(eight.commands()->rows()->model()->columnCount(), 6);
}

// The type 8 step's commands are entered on the step itself, on every host:
// the picker and the row buttons are there beside "Öffnen…" and
// "Speichern…", and a 16-bit command 0x01FE entered there stores as
// 03 00 01 FE and the end byte 80.
TEST_F(CommandListSteps, TheType8StepIsEnteredWithThePickerOnEveryHost)
{
    QWidget window;
    auto* form = new QWidget(&window);
    MacroCustomCommandsPage on_form(form);
    MacroCustomCommandsPage plain(&host);
    for (MacroCustomCommandsPage* page : {&on_form, &plain}) {
        macro_command_list* list = page->commands();
        for (QPushButton* b : {list->open_button(), list->save_button(), list->insert_button(), list->change_button(),
                               list->delete_button(), list->up_button(), list->down_button()})
            EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
        page->load_parameters({0x80});
        insert(list, {2, "01FE"});
        bytes stored;
        page->store_parameters(stored);
        EXPECT_EQ(stored, (bytes{0x03, 0x00, 0x01, 0xFE, 0x80}));
        list->hide_picker();
    }
}

// A command list file may give a 16-bit command a value wider than 16 bits.
// The type 8 entry keeps the value's bits 16..23 in its byte 1 for every
// kind, in the byte form and in the one-byte-per-word form; a type 25
// record holds 0 there for a 16-bit command. Bits above 23 are kept by
// neither.
TEST_F(CommandListSteps, TheType8EntryKeepsBits16To23OfA16BitCommand)
{
    const fs::path file = dir / "wide.cot";
    std::ofstream(file) << "DALI command list 1\n"
                           "2 00AB01FE 0 0\n"
                           "2 12CD01FE 0 0\n";
    MacroCustomCommandsPage eight(&host);
    click_and_choose(eight.commands()->open_button(), file);
    bytes stored;
    eight.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0x03, 0xAB, 0x01, 0xFE, 0x03, 0xCD, 0x01, 0xFE, 0x80}));
    std::vector<int32_t> words(3, 0);
    eight.store_parameter_words(words, 0);
    EXPECT_EQ(words, (std::vector<int32_t>{0, 0, 9, 0x03, 0xAB, 0x01, 0xFE, 0x03, 0xCD, 0x01, 0xFE, 0x80}));

    MacroCustomCommands2Page twenty_five(&host);
    twenty_five.load_parameters({});
    click_and_choose(twenty_five.commands()->open_button(), file);
    twenty_five.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0x03, 0x00, 0x01, 0xFE, 0x00, 0x83, 0x00, 0x01, 0xFE, 0x00}));
}

// A step read from a device may hold entries of a kind no step can hold
// (head bits 5..6 both set): they are not shown and a write leaves them out,
// and the user is told so instead of finding the rows gone.
TEST_F(CommandListSteps, EntriesOfAKindNoStepHoldsAreToldWhenTheStepLoads)
{
    struct step_case {
        const char* name;
        bool type_25;
        bytes read;
        int dropped;
        size_t shown;
    };
    const step_case cases[] = {
        // Type 8, 4-byte entries: RECALL MAX LEVEL to A0, a head 0x63 entry,
        // OFF to broadcast, end.
        {"type 8, one", false, {0x03, 0x00, 0x01, 0x05, 0x63, 0x12, 0x34, 0x56, 0x03, 0x00, 0xFF, 0x00, 0x80}, 1, 2},
        {"type 8, two", false, {0x63, 0x00, 0x00, 0x01, 0x63, 0x00, 0x00, 0x02, 0x80}, 2, 0},
        {"type 8, none", false, {0x03, 0x00, 0x01, 0x05, 0x80}, 0, 1},
        // Type 25, 5-byte records, the last flagged 0x80.
        {"type 25, one", true, {0x03, 0x00, 0x01, 0x05, 0x00, 0xE3, 0x12, 0x34, 0x56, 0x00}, 1, 1},
        {"type 25, none", true, {0x83, 0x00, 0x01, 0x05, 0x00}, 0, 1},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<macro_step_page> page;
        macro_command_list* list = nullptr;
        if (c.type_25) {
            auto* p = new MacroCustomCommands2Page(&host);
            list = p->commands();
            page.reset(p);
        } else {
            auto* p = new MacroCustomCommandsPage(&host);
            list = p->commands();
            page.reset(p);
        }
        std::vector<std::wstring> told;
        page->tell = [&](const std::wstring& text, unsigned) {
            told.push_back(text);
            return IDOK;
        };
        page->load_parameters(c.read);
        EXPECT_EQ(list->rows()->model()->rowCount(), static_cast<int>(c.shown));
        if (c.dropped == 0) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(std::to_wstring(c.dropped) + L" command", 0), 0u) << "the count leads the message";
        EXPECT_NE(told[0].find(L"leaves"), std::wstring::npos) << "the message says the write leaves them out";
    }
}

// "wiederholen" of the command list: on the macro edit popup and a plain
// host it stays, disabled; on a device page's macro form (a parent inside
// a window of its own) it is hidden.
TEST_F(CommandListSteps, TheRepeatBoxIsHiddenOnTheDevicePagesMacroForms)
{
    QWidget window;
    auto* form = new QWidget(&window);
    MacroCustomCommandsPage on_form(form);
    EXPECT_TRUE(on_form.repeat_box()->isHidden());
    EXPECT_FALSE(on_form.repeat_box()->isEnabled());

    MacroCustomCommandsPage plain(&host);
    EXPECT_FALSE(plain.repeat_box()->isHidden());
    EXPECT_FALSE(plain.repeat_box()->isEnabled());

    QWidget owner;
    MacroEditPopupPanel popup(&owner);
    popup.set_macro(8, {0x80}, 0);
    auto* page = dynamic_cast<MacroCustomCommandsPage*>(popup.current_page());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->repeat_box()->isHidden());
}

// On a device page's macro form the step fills the form from its corner:
// "DALI Befehle:" and the list 5 pixels apart, the list ending 5 pixels
// above the page's bottom, the buttons 5 pixels right of the list.
TEST_F(CommandListSteps, OnADevicePagesFormTheListKeepsFivePixelGaps)
{
    QWidget window;
    auto* form = new QWidget(&window);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new MacroCustomCommandsPage(form);
    layout->addWidget(page);
    page->setVisible(true);
    window.resize(700, 320);
    form->resize(700, 320);
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const auto in_page = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    QLabel* caption = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->property("dlg_item_id").toInt() == 1264) caption = l;
    ASSERT_TRUE(caption);
    const QRect label = in_page(caption), rows = in_page(page->commands()->rows()),
                open = in_page(page->commands()->open_button());
    EXPECT_EQ(label.topLeft(), QPoint(0, 0));
    EXPECT_EQ(rows.top() - label.bottom() - 1, 5);
    EXPECT_EQ(page->height() - rows.bottom() - 1, 5);
    EXPECT_EQ(open.left() - rows.right() - 1, 5);
}

// Opening a file whose commands include kinds the step cannot hold tells
// how many were left out.
TEST_F(CommandListSteps, OpeningTellsHowManyCommandsWereLeftOut)
{
    const fs::path file = dir / "kinds.cot";
    std::ofstream(file) << "DALI command list 1\n"
                           "2 FF05 0 0\n"
                           "4 FE 0 0\n"          // DSI
                           "13 12345678 0 0\n"   // 32-bit
                           "6 C1FE10 0 0\n";
    MacroCustomCommandsPage page(&host);
    std::vector<std::wstring> told;
    page.commands()->data().show_message = [&](const std::wstring& t) { told.push_back(t); };
    click_and_choose(page.commands()->open_button(), file);
    EXPECT_EQ(page.commands()->commands().size(), 2u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(L"2 commands", 0), 0u);
}

// A damaged file leaves the list as it was and says why.
TEST_F(CommandListSteps, ADamagedFileChangesNothing)
{
    MacroCustomCommandsPage page(&host);
    page.load_parameters({0x03, 0x00, 0x01, 0xFE, 0x80});
    std::vector<std::wstring> told;
    page.commands()->data().show_message = [&](const std::wstring& t) { told.push_back(t); };
    const fs::path file = dir / "cut.xmf";
    std::ofstream(file) << R"(<?xml version="1.0"?><commandlist version="1"><command kind="2" frame="FF05")";
    click_and_choose(page.commands()->open_button(), file);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"cut.xmf"), std::wstring::npos);
    bytes stored;
    page.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0x03, 0x00, 0x01, 0xFE, 0x80}));
    EXPECT_EQ(page.commands()->rows()->model()->rowCount(), 1);
}

// A row the user clicks in the list (the list's own selection, not the
// page's) offers Change, Delete and the moves that fit where it stands, and
// an emptied selection takes them away again.
TEST_F(CommandListSteps, ARowClickedInTheListOffersItsButtons)
{
    MacroCustomCommands2Page page(&host);
    page.load_parameters({});
    macro_command_list* list = page.commands();
    insert(list, {2, "FF00"});
    insert(list, {2, "FF05"});
    insert(list, {2, "FF06"});
    list->picker()->hide();
    QItemSelectionModel* selection = list->rows()->selectionModel();
    const QAbstractItemModel* m = list->rows()->model();
    selection->clearSelection();
    EXPECT_FALSE(list->delete_button()->isEnabled());

    selection->select(m->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(list->delete_button()->isEnabled());
    EXPECT_TRUE(list->change_button()->isEnabled());
    EXPECT_FALSE(list->up_button()->isEnabled()) << "the first row moves no higher";
    EXPECT_TRUE(list->down_button()->isEnabled());

    selection->select(m->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(list->delete_button()->isEnabled());
    EXPECT_FALSE(list->change_button()->isEnabled()) << "two rows are no one command to change";
    EXPECT_FALSE(list->up_button()->isEnabled()) << "rows with a gap between them do not move";

    selection->clearSelection();
    EXPECT_FALSE(list->delete_button()->isEnabled());
    EXPECT_FALSE(list->change_button()->isEnabled());
}

// "Ändern…" hands the picker the command with its prefix and the answer
// replaces that group: fewer frames remove from the group's start, more
// insert behind it; the changed row follows deletions above it.
TEST_F(CommandListSteps, AChangeReplacesTheCommandsGroup)
{
    MacroCustomCommands2Page page(&host);
    page.load_parameters({});
    macro_command_list* list = page.commands();
    insert(list, {2, "FF00"});
    // ENABLE DEVICE TYPE 6 is the special command 0xC1 0x06.
    insert(list, {2, "FF2E", "2000", "05", "", "6"});
    EXPECT_EQ(shown_frames(list), (std::vector<QString>{"FF00", "A305", "C106", "FF2E"}));

    list->select_rows({2});
    ASSERT_TRUE(list->change_button()->isEnabled());
    list->change_button()->click();
    CCmdPicker* picker = list->picker();
    EXPECT_FALSE(picker->insert_mode());
    EXPECT_EQ(picker->dtr_entry(0)->text(), QStringLiteral("05"));
    EXPECT_EQ(picker->device_type_entry()->text(), QStringLiteral("6"));
    EXPECT_EQ(picker->frame_entry()->text(), QStringLiteral("FF2E"));
    picker->device_type_entry()->clear();
    picker->confirm_button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_frames(list), (std::vector<QString>{"FF00", "A305", "FF2E"}));

    list->select_rows({0});
    list->change_button()->click();
    fill(picker, {2, "FF00", "", "", "01"});  // DTR1 = 1: 0xC3 0x01
    EXPECT_EQ(shown_frames(list), (std::vector<QString>{"C301", "FF00", "A305", "FF2E"}));
    EXPECT_EQ(list->modified_row(), 1);
    bytes stored;
    page.store_parameters(stored);
    EXPECT_EQ(stored, (bytes{0x03, 0x00, 0xC3, 0x01, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x00, 0xA3, 0x05, 0x00,
                             0x83, 0x00, 0xFF, 0x2E, 0x14}));

    // The row above the changed one goes: the change still lands on FF00.
    list->select_rows({0});
    list->delete_button()->click();
    EXPECT_EQ(list->modified_row(), 0);
    fill(picker, {2, "FF01"});
    EXPECT_EQ(shown_frames(list), (std::vector<QString>{"FF01", "A305", "FF2E"}));
    // Moving the row below up past it: it stays on the same command.
    list->select_rows({1});
    list->up_button()->click();
    EXPECT_EQ(list->modified_row(), 1);
    EXPECT_EQ(shown_frames(list), (std::vector<QString>{"A305", "FF01", "FF2E"}));
    // Deleting the changed row ends the change and hides the picker.
    list->select_rows({1});
    list->delete_button()->click();
    EXPECT_FALSE(list->modify_mode());
    EXPECT_FALSE(picker->isVisible());
}

namespace {

// The sequence panel that hosts a step hears of the user's changes.
class sequence_panel_stub : public QWidget {
public:
    int notices = 0;

protected:
    bool event(QEvent* e) override
    {
        if (dynamic_cast<page_notice*>(e)) {
            ++notices;
            return true;
        }
        return QWidget::event(e);
    }
};

}  // namespace

// Opening a file is no change by the user: the sequence panel is not told;
// a command inserted with the picker is.
TEST_F(CommandListSteps, OpeningTellsTheSequencePanelNothing)
{
    const fs::path file = dir / "one.cot";
    std::ofstream(file) << "DALI command list 1\n2 FF05 0 0\n";
    sequence_panel_stub panel;
    MacroCustomCommands2Page page(&panel);
    page.set_parent_is_sequence_panel(true);
    click_and_choose(page.commands()->open_button(), file);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.commands()->commands().size(), 1u);
    EXPECT_EQ(panel.notices, 0);
    insert(page.commands(), {2, "FF00"});
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.notices, 1);
}

// The picker goes with the page.
TEST_F(CommandListSteps, HidingThePageHidesThePicker)
{
    host.show();
    MacroCustomCommands2Page page(&host);
    page.show(true);
    page.commands()->insert_button()->click();
    ASSERT_TRUE(page.commands()->picker()->isVisible());
    page.show(false);
    EXPECT_FALSE(page.commands()->picker()->isVisible());
}

// The list's caption and buttons carry the ids of the step's dialog.
TEST_F(CommandListSteps, TheListControlsCarryTheirDialogIds)
{
    MacroCustomCommands2Page page(&host);
    macro_command_list* list = page.commands();
    const std::pair<int, QString> expected[] = {
        {1264, QString::fromUtf8("DALI Befehle:")}, {1207, QString::fromUtf8("Öffnen…")},
        {1263, QString::fromUtf8("Speichern…")},    {1011, QString::fromUtf8("Einfügen…")},
        {1017, QString::fromUtf8("Ändern…")},       {1012, QString::fromUtf8("Löschen")},
        {1483, QString::fromUtf8("Hinauf")},        {1484, QString::fromUtf8("Hinunter")},
    };
    for (const auto& [id, text] : expected) {
        QWidget* found = nullptr;
        for (QWidget* w : list->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) found = w;
        ASSERT_TRUE(found) << id;
        if (auto* b = qobject_cast<QPushButton*>(found)) EXPECT_EQ(b->text(), text) << id;
        if (auto* l = qobject_cast<QLabel*>(found)) EXPECT_EQ(l->text(), text) << id;
    }
}
