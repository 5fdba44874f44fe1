// The command tools on real files and real windows: command-list files read
// back exactly as written and refused when damaged, the list model's rows
// and command groups, and the frames the command picker hands its owner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configurator/pages/shared/command_list.h"
#include "configurator/pages/shared/command_picker.h"
#include "configurator/pages/shared/tests/temp_folder.h"
#include "configurator/ui/controls.h"

namespace fs = std::filesystem;

namespace {

// Creates the single QApplication on first use and never deletes it. argc and argv are static
// because QApplication keeps referring to them for as long as it lives.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "pages_shared_tests";
    static char* argv[] = {name, nullptr};
    // Has to be set before the application is constructed, which is when Qt picks its platform. A
    // platform given in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using page_tests::temp_folder;

// Binary mode keeps the line ends as the test spells them. The temporary stream closes at the end
// of the statement, so the file is complete before it is loaded.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written out from IEC 62386-102: DTR0 is the special command 1010 0011,
// DTR1 1100 0011, ENABLE DEVICE TYPE 1100 0001; broadcast is address byte
// 1111 111S, OFF opcode 0x00, SET FADE TIME (DTR0) 0x2E.
constexpr uint32_t dtr0_05 = 0xA305, dtr1_01 = 0xC301, enable_dt6 = 0xC106;
constexpr uint32_t broadcast_off = 0xFF00, broadcast_set_fade_time = 0xFF2E;

// A mixture of every kind and the edge values of each field.
const std::vector<BusCommand> mixed = {
    {2, broadcast_off, 0, 0},
    {2, dtr0_05, -2, 0},
    {2, broadcast_set_fade_time, -2, 2500},
    {6, 0xC1FE10, 0, 100},          // 24-bit: byte 0xC1, 0xFE, 0x10
    {3, 0x04FF05, 7, 30000},        // 25-bit: class 4, frame word 0xFF05
    {4, 0x000000FE, 0, 0},          // DSI
    {13, 0xFFFFFFFF, INT_MIN, INT_MAX},
    {65535, 0, INT_MAX, 1},
};

}  // namespace

TEST(CommandListFiles, BothLayoutsReadBackExactlyWhatWasWritten)
{
    app();
    temp_folder dir;
    // Besides the two known endings, a name without one must also survive the round trip.
    for (const char* name : {"list.cot", "list.xmf", "list"}) {
        SCOPED_TRACE(name);
        CCmdData saved;
        for (const BusCommand& c : mixed) saved.insert_command(c, -1);
        ASSERT_TRUE(saved.store_file(dir / name));
        CCmdData opened;
        ASSERT_TRUE(opened.load_file(dir / name));
        EXPECT_EQ(opened.commands(), mixed);
        EXPECT_EQ(opened.file_name(), dir / name);
    }
    // The layouts as they are written down for other tools.
    EXPECT_EQ(read_text(dir / "list.cot").rfind("DALI command list 1\n2 0000FF00 0 0\n2 0000A305 -2 0\n", 0), 0u)
        << read_text(dir / "list.cot");
    // The frame is written with eight hex digits whatever the kind, so the 24-bit C1FE10 gets two
    // leading zeros.
    EXPECT_NE(read_text(dir / "list.xmf").find(R"(<command kind="6" frame="00C1FE10" extra="0" delay="100"/>)"),
              std::string::npos)
        << read_text(dir / "list.xmf");
    // An empty list is a file too.
    CCmdData empty, back;
    // Filled beforehand so that the empty result proves that loading replaced the old list.
    back.insert_command(mixed[0], -1);
    ASSERT_TRUE(empty.store_file(dir / "empty.xmf"));
    ASSERT_TRUE(back.load_file(dir / "empty.xmf"));
    EXPECT_TRUE(back.commands().empty());
    // Hand-written text with comments, blanks and CRLF.
    write_text(dir / "hand.cot", "DALI command list 1\r\n# off\r\n\r\n  2\tff00  0   200\r\n");
    // The one command line also has leading blanks, a tab, doubled blanks and a lower-case frame
    // without leading zeros; all of it must read as one plain command.
    ASSERT_TRUE(back.load_file(dir / "hand.cot"));
    EXPECT_EQ(back.commands(), (std::vector<BusCommand>{{2, 0xFF00, 0, 200}}));
}

TEST(CommandListFiles, DamagedOrForeignFilesAreRefusedAndTheListStays)
{
    app();
    temp_folder dir;
    // Valid by itself, so the case that adds a bad line to it shows that commands read before the
    // error are not kept either.
    const std::string good = "DALI command list 1\n2 FF00 0 0\n";
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"foreign text", "hello world\n"},
        {"another version", "DALI command list 2\n2 FF00 0 0\n"},
        {"three fields", "DALI command list 1\n2 FF00 0\n"},
        {"five fields", "DALI command list 1\n2 FF00 0 0 0\n"},
        {"frame not hex", "DALI command list 1\n2 FG00 0 0\n"},
        {"frame of nine digits", "DALI command list 1\n2 100000000 0 0\n"},
        {"kind past 16 bits", "DALI command list 1\n65536 FF00 0 0\n"},
        {"negative delay", "DALI command list 1\n2 FF00 0 -1\n"},
        {"delay past 32 bits", "DALI command list 1\n2 FF00 0 2147483648\n"},
        {"a bad line after good ones", good + "2 FF05 0 x\n"},
        {"binary", std::string("\x00\x01\x02\xFF", 4)},
        {"foreign XML", R"(<?xml version="1.0"?><scenes><scene/></scenes>)"},
        {"XML of another version", R"(<commandlist version="2"><command kind="2" frame="FF00" extra="0" delay="0"/></commandlist>)"},
        {"XML without delay", R"(<commandlist version="1"><command kind="2" frame="FF00" extra="0"/></commandlist>)"},
        {"XML with a foreign attribute", R"(<commandlist version="1"><command kind="2" frame="FF00" extra="0" delay="0" x="1"/></commandlist>)"},
        {"XML with a foreign element", R"(<commandlist version="1"><step/></commandlist>)"},
        {"XML command with content", R"(<commandlist version="1"><command kind="2" frame="FF00" extra="0" delay="0"><x/></command></commandlist>)"},
        {"XML cut off", R"(<commandlist version="1"><command kind="2" frame="FF00" extra="0" delay="0"/>)"},
        {"XML bad frame", R"(<commandlist version="1"><command kind="2" frame="-1" extra="0" delay="0"/></commandlist>)"},
        {"XML after the root", R"(<commandlist version="1"></commandlist><commandlist version="1"></commandlist>)"},
    };
    // Each round starts with a list holding one command, and after the refusal exactly that
    // command must remain and no file name may have been taken over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir / "bad.cot", c.content);
        CCmdData data;
        data.insert_command(mixed[2], -1);
        std::vector<std::wstring> told;
        // Catches the message in place of showing it, so the test can count the messages and read
        // the text.
        data.show_message = [&](const std::wstring& t) { told.push_back(t); };
        EXPECT_FALSE(data.load_file(dir / "bad.cot"));
        EXPECT_EQ(data.commands(), std::vector<BusCommand>{mixed[2]});
        EXPECT_TRUE(data.file_name().empty());
        // An assertion that ends the test, because the next line indexes the first message.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"bad.cot"), std::wstring::npos) << "the message names the file";
    }
    // A file that cannot be opened at all.
    for (const fs::path& p : {dir / "missing.cot", dir / ""}) {
        CCmdData data;
        std::vector<std::wstring> told;
        data.show_message = [&](const std::wstring& t) { told.push_back(t); };
        EXPECT_FALSE(data.load_file(p));
        // Unlike the refusal of a damaged file, this message is a fixed text without the file's
        // name.
        EXPECT_EQ(told, std::vector<std::wstring>{L"OpenFile failed"});
    }
    // A save that cannot be made says so and leaves no file.
    CCmdData data;
    std::vector<std::wstring> told;
    data.show_message = [&](const std::wstring& t) { told.push_back(t); };
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(data.store_file(dir / "no folder" / "x.cot"));
    EXPECT_EQ(told, std::vector<std::wstring>{L"SaveFile failed"});
}

// "Öffnen…" and "Speichern…" through the real file dialogs.
TEST(CommandListFiles, OpenAndSaveGoThroughTheFileDialog)
{
    app();
    temp_folder dir;
    const fs::path file = dir / "dialog.xmf";
    QWidget owner;
    HighlightedListCtrl list(&owner);
    CCmdData data;
    data.bind_list(&list, true);
    for (const BusCommand& c : mixed) data.insert_command(c, -1);
    // Each dialog is answered once it is up; the filters offered are noted.
    QStringList filters;
    // Must be called before the dialog is opened: save_file and open_file block in the dialog's
    // own event loop, and the queued timer fires inside that loop. The path is captured by value
    // because the lambda runs after this call has returned.
    const auto answer = [&](const QString& path) {
        QTimer::singleShot(0, [&filters, path] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            filters = d->nameFilters();
            d->selectFile(path);
            // Called through QDialog because done is protected in QFileDialog. It closes the
            // dialog as accepted without going through the checks that accept makes on the chosen
            // name.
            static_cast<QDialog*>(d)->done(QDialog::Accepted);
        });
    };
    answer(QString::fromStdString(file.string()));
    ASSERT_TRUE(data.save_file(&owner));
    ASSERT_EQ(filters.size(), 2) << "command lists and XML macros, no monitor logs";
    EXPECT_TRUE(filters[0].startsWith("command over time") && filters[0].endsWith("(*.cot)")) << filters[0].toStdString();
    EXPECT_EQ(filters[1], QStringLiteral("XML macros (*.xmf)"));
    // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
    // with the prefix.
    EXPECT_EQ(read_text(file).rfind("<?xml", 0), 0u) << "the .xmf name gives the XML layout";

    // A second model with its own list, so what it holds can have come from the file alone.
    CCmdData opened;
    HighlightedListCtrl shown(&owner);
    opened.bind_list(&shown, false);
    answer(QString::fromStdString(file.string()));
    ASSERT_TRUE(opened.open_file(&owner));
    EXPECT_EQ(opened.commands(), mixed);
    ASSERT_EQ(shown.model()->rowCount(), static_cast<int>(mixed.size()));
    EXPECT_EQ(shown.model()->columnCount(), 5);
    // Column 4 shows the frame with the digits of its kind: four for a 16-bit frame and six for
    // the 24-bit one in row 3.
    EXPECT_EQ(shown.model()->index(0, 4).data().toString(), QStringLiteral("FF00"));
    EXPECT_EQ(shown.model()->index(3, 4).data().toString(), QStringLiteral("C1FE10"));

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] {
        // Rejects the dialog if one is up; open_file must then return false and keep the commands
        // loaded before.
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    EXPECT_FALSE(opened.open_file(&owner));
    EXPECT_EQ(opened.commands(), mixed);
}

TEST(CommandListModel, RowsFollowTheCommands)
{
    app();
    QWidget owner;
    HighlightedListCtrl list(&owner);
    CCmdData data;
    data.bind_list(&list, true);
    EXPECT_EQ(list.model()->columnCount(), 6);
    data.insert_command({2, broadcast_off, 0, 0}, -1);
    // With the row before it at index 0, any position past the end shows that the index is limited
    // and not refused.
    data.insert_command({2, 0xFF05, 0, 0}, 99);  // past the end appends
    data.insert_command({6, 0xC1FE10, 0, 0}, 0);
    // Joins the row number in column 0 with the frame in column 4, so the comparisons check the
    // renumbering along with the order.
    const auto frames = [&] {
        std::vector<QString> out;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            out.push_back(list.model()->index(r, 0).data().toString() + " " + list.model()->index(r, 4).data().toString());
        return out;
    };
    EXPECT_EQ(frames(), (std::vector<QString>{"1 C1FE10", "2 FF00", "3 FF05"}));
    // Swaps the first two rows, giving FF00, C1FE10, FF05; the selection goes along with the moved
    // command to row 1.
    EXPECT_TRUE(data.move_down(0));
    EXPECT_EQ(data.selected_rows(), std::vector<int>{1});
    // Row 2 is the last one and has nowhere to go.
    EXPECT_FALSE(data.move_down(2));
    // Lifts FF05 above C1FE10, which gives the order checked below.
    EXPECT_TRUE(data.move_up(2));
    EXPECT_EQ(data.selected_rows(), std::vector<int>{1});
    EXPECT_EQ(frames(), (std::vector<QString>{"1 FF00", "2 FF05", "3 C1FE10"}));
    EXPECT_TRUE(data.replace_command({2, 0xFF06, 0, 0}, 1));
    // Three commands occupy rows 0 to 2, so row 3 is refused; replacing does not append as
    // inserting does.
    EXPECT_FALSE(data.replace_command({2, 0xFF06, 0, 0}, 3));
    data.remove_command(0);
    EXPECT_EQ(frames(), (std::vector<QString>{"1 FF06", "2 C1FE10"}));
    data.select_rows({1, 0});
    data.refresh_list();
    EXPECT_EQ(data.selected_rows(), std::vector<int>{0}) << "the first selected row stays selected";
    // Binding the same control again must change its columns from six to five and still show the
    // rows.
    data.bind_list(&list, false);
    EXPECT_EQ(list.model()->columnCount(), 5);
    EXPECT_EQ(frames(), (std::vector<QString>{"1 FF06", "2 C1FE10"}));
    data.clear(true);
    EXPECT_EQ(list.model()->rowCount(), 0);
    // A list control closed before its model leaves the model working.
    CCmdData outlives;
    {
        // Destroyed at the end of this block while the model still exists; the calls below must
        // not reach the dead control.
        HighlightedListCtrl gone(&owner);
        outlives.bind_list(&gone, false);
    }
    outlives.insert_command({2, broadcast_off, 0, 0}, -1);
    outlives.select_rows({0});
    // With the control gone there is no selection to report, though the command itself was
    // inserted.
    EXPECT_TRUE(outlives.selected_rows().empty());
    EXPECT_EQ(outlives.commands().size(), 1u);
}

// A command and the DTR writes and ENABLE DEVICE TYPE before it are one
// group, from whichever of its rows.
TEST(CommandListModel, RowGroupsHoldThePrefixOfTheirCommand)
{
    // The rows become: 0 OFF, 1 DTR0, 2 DTR1, 3 ENABLE DEVICE TYPE, 4 SET FADE TIME, 5 a lone DTR0
    // write and 6 the 24-bit frame.
    CCmdData data;
    for (uint32_t f : {broadcast_off, dtr0_05, dtr1_01, enable_dt6, broadcast_set_fade_time, dtr0_05})
        data.insert_command({2, f, 0, 0}, -1);
    // Its top byte is 0xA3, the address byte of a DTR0 write, so the kind has to be looked at as
    // well as the bytes.
    data.insert_command({6, 0xA30005, 0, 0}, -1);  // a 24-bit frame is no 16-bit prefix
    using group = std::pair<int, int>;               // (count, first)
    EXPECT_EQ(data.get_row_group(0), (group{1, 0}));
    // Three prefix rows and their command make four rows starting at row 1, and each of them must
    // give the same answer.
    for (int row : {1, 2, 3, 4}) EXPECT_EQ(data.get_row_group(row), (group{4, 1})) << row;
    EXPECT_EQ(data.get_row_group(5), (group{1, 5})) << "a 16-bit DTR write prepares no 24-bit command";
    EXPECT_EQ(data.get_row_group(6), (group{1, 6}));
    // Row 7 is past the end, and a count of 0 says that there is no group.
    EXPECT_EQ(data.get_row_group(7).first, 0);
    // Placed between the DTR0 write and the 24-bit frame, so row 5 now has a 16-bit command to
    // prepare.
    data.insert_command({2, 0xFF05, 0, 0}, 6);
    EXPECT_EQ(data.get_row_group(5), (group{2, 5})) << "a trailing DTR write prepares the next row";
    EXPECT_EQ(data.get_row_group(6), (group{2, 5}));
}

TEST(CommandText, EachKnownKindHasItsPrefixAndTheOthersNone)
{
    std::wstring sixteen, twenty_four, twenty_five, dsi, none;
    get_bus_command_text(sixteen, {2, broadcast_off, 0, 0});
    get_bus_command_text(twenty_four, {6, 0xC1FE10, 0, 0});
    get_bus_command_text(twenty_five, {3, 0x04FF05, 0, 0});
    get_bus_command_text(dsi, {4, 0xFE, 0, 0});
    EXPECT_NE(sixteen.find(L"OFF"), std::wstring::npos) << sixteen;
    // Makes sure each text is longer than the four characters compared as prefixes below.
    for (const std::wstring* t : {&sixteen, &twenty_four, &twenty_five, &dsi}) EXPECT_GT(t->size(), 4u);
    EXPECT_NE(sixteen.substr(0, 4), twenty_four.substr(0, 4));
    EXPECT_NE(twenty_four.substr(0, 4), twenty_five.substr(0, 4));
    for (uint16_t kind : {0, 1, 13, 14, 99}) {
        // Filled first to show that an unknown kind clears the string and does not just leave it
        // untouched.
        none = L"x";
        get_bus_command_text(none, {kind, broadcast_off, 0, 0});
        EXPECT_TRUE(none.empty()) << kind;
    }
}

namespace {

// The owner the picker reports to.
class picker_owner : public QWidget {
public:
    // Copies the notice's content, because Qt deletes a posted event once it has been delivered.
    // Other events go on to QWidget.
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<bus_command_notice*>(e)) {
            notices.push_back({n->message, n->commands});
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<std::pair<int, std::vector<BusCommand>>> notices;
};

}  // namespace

TEST(CommandPicker, InsertModeSendsEveryFrameTheLastWithTheDelay)
{
    app();
    picker_owner owner;
    CCmdPicker picker(&owner);
    picker.create(&owner);
    picker.show();
    // Kind 2 is the 16-bit one; the item is looked up by its data because its position depends on
    // the accepted kinds.
    picker.kind_choice()->setCurrentIndex(picker.kind_choice()->findData(2));
    picker.frame_entry()->setText("FF2E");
    picker.dtr_entry(0)->setText("05");
    picker.dtr_entry(1)->setText("01");
    picker.device_type_entry()->setText("6");
    picker.delay_entry()->setText("2500");
    EXPECT_FALSE(picker.text_line()->text().isEmpty());
    picker.confirm_button()->click();
    // The notices are posted and not sent, so none has reached the owner before the event loop
    // runs.
    QCoreApplication::processEvents();
    // The expected bus order: DTR0, DTR1, device type, then the command, which alone carries the
    // 2500 ms.
    const std::vector<BusCommand> frames = {
        {2, dtr0_05, -2, 0}, {2, dtr1_01, -2, 0}, {2, enable_dt6, -2, 0}, {2, broadcast_set_fade_time, -2, 2500}};
    ASSERT_EQ(owner.notices.size(), 4u);
    for (size_t n = 0; n < frames.size(); ++n) {
        // WM_USER is 1024, and 1024 + 123 = 1147.
        EXPECT_EQ(owner.notices[n].first, 1147) << "WM_USER+123";
        EXPECT_EQ(owner.notices[n].second, std::vector<BusCommand>{frames[n]}) << n;
    }

    // Change mode: the group comes back as a whole, in seconds.
    owner.notices.clear();
    // Switched before the group is shown, so its 95000 ms appear as 95.
    picker.set_seconds_mode(true);
    // The third field is 0 here but -2 in the expected result, as the picker builds new frames and
    // does not pass the given ones through.
    picker.edit_command_group({{2, dtr0_05, 0, 0}, {2, enable_dt6, 0, 0}, {2, broadcast_set_fade_time, 0, 95000}});
    EXPECT_FALSE(picker.insert_mode());
    EXPECT_EQ(picker.dtr_entry(0)->text(), QStringLiteral("05"));
    // The first half of the test left "01" in this entry; editing a group must have cleared it.
    EXPECT_TRUE(picker.dtr_entry(1)->text().isEmpty());
    EXPECT_EQ(picker.device_type_entry()->text(), QStringLiteral("6"));
    EXPECT_EQ(picker.delay_entry()->text(), QStringLiteral("95"));
    EXPECT_EQ(picker.delay_unit()->text(), QStringLiteral("s"));
    // Without a device type its prefix frame is dropped, so three frames go in and two come out.
    picker.device_type_entry()->clear();
    picker.confirm_button()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].first, 1148) << "WM_USER+124";
    // The 95 shown in seconds is turned back into 95000 ms.
    EXPECT_EQ(owner.notices[0].second,
              (std::vector<BusCommand>{{2, dtr0_05, -2, 0}, {2, broadcast_set_fade_time, -2, 95000}}));
}

TEST(CommandPicker, EntriesOutsideTheirRangeMakeNoCommand)
{
    app();
    picker_owner owner;
    CCmdPicker picker(&owner);
    picker.create(&owner);
    // The rows sit on both sides of each limit: FFFF and 10000 for a 16-bit frame, FFFFFF and
    // 1000000 for a 24-bit one, 254 and 255 for the device type. A blank delay is accepted, a
    // blank frame is not.
    const struct {
        int kind;
        const char *frame, *dtr0, *device_type, *delay;
        bool ok;
    } cases[] = {
        {2, "FFFF", "", "", "", true},     {2, "10000", "", "", "", false}, {6, "FFFFFF", "", "", "0", true},
        {6, "1000000", "", "", "", false}, {3, "04FF05", "", "", "", true}, {2, "", "", "", "", false},
        {2, "FF00", "100", "", "", false}, {2, "FF00", "", "255", "", false}, {2, "FF00", "", "254", "", true},
        {2, "FF00", "", "", "-1", false},  {2, "FF00", "", "", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + "/" + c.dtr0 + "/" + c.device_type + "/" + c.delay);
        // The kind and the four entries are set anew in each round, so a bad value from one case
        // cannot spoil the next.
        picker.kind_choice()->setCurrentIndex(picker.kind_choice()->findData(c.kind));
        picker.frame_entry()->setText(c.frame);
        picker.dtr_entry(0)->setText(c.dtr0);
        picker.device_type_entry()->setText(c.device_type);
        picker.delay_entry()->setText(c.delay);
        // The button and confirm must agree, since both depend on whether the entries parse.
        EXPECT_EQ(picker.confirm_button()->isEnabled(), c.ok);
        EXPECT_EQ(picker.confirm(), c.ok);
    }
    // The accepted kinds are the only ones offered.
    picker.set_accepted_kinds(1);
    EXPECT_EQ(picker.kind_choice()->count(), 1);
    EXPECT_EQ(picker.kind_choice()->itemData(0).toInt(), 2);
    // 6 is bits 1 and 2, the 25-bit kind (data 3) and the 24-bit kind (data 6).
    picker.set_accepted_kinds(6);
    EXPECT_EQ(picker.kind_choice()->findData(2), -1);
    EXPECT_NE(picker.kind_choice()->findData(3), -1);
    EXPECT_NE(picker.kind_choice()->findData(6), -1);
}

// A 16-bit command chosen by name and address makes the frame IEC 62386-102
// gives it (address byte YAAAAAAS / 100GGGGS / 1111111S with S = 1, then the
// opcode), and a typed frame shows its command and address.
TEST(CommandPicker, CommandAndAddressChoicesMakeTheFrame)
{
    app();
    picker_owner owner;
    CCmdPicker picker(&owner);
    picker.create(&owner);
    // The address bytes follow from the choices: A3 is 3 << 1 | 1 = 07, G2 is 80 | 2 << 1 | 1 =
    // 85, A63 is 63 << 1 | 1 = 7F, all in hex.
    const struct {
        int opcode;      // OFF 0x00, RECALL MAX LEVEL 0x05, QUERY STATUS 0x90
        const char* address;
        const char* frame;
    } cases[] = {
        {0x05, "A3", "0705"}, {0x00, "G2", "8500"}, {0x05, "Broadcast", "FF05"}, {0x90, "A63", "7F90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // The command is found by its opcode and the address by its label, so the test depends on
        // neither box's item order.
        const int command = picker.command_choice()->findData(c.opcode);
        const int address = picker.address_choice()->findText(c.address);
        ASSERT_TRUE(command >= 0 && address >= 0);
        picker.command_choice()->setCurrentIndex(command);
        // setCurrentIndex does not emit activated, the signal the picker listens to, so it is
        // emitted by hand to stand for a user's choice.
        emit picker.command_choice()->activated(command);
        picker.address_choice()->setCurrentIndex(address);
        emit picker.address_choice()->activated(address);
        EXPECT_EQ(picker.frame_entry()->text(), QString::fromUtf8(c.frame));
    }
    // The last case left A63 and opcode 0x90 chosen, so both boxes have to move. 0x0B without its
    // selector bit is 0x0A, which is 5 << 1.
    picker.frame_entry()->setText("0B05");  // A5, RECALL MAX LEVEL
    EXPECT_EQ(picker.address_choice()->currentText(), QStringLiteral("A5"));
    EXPECT_EQ(picker.command_choice()->currentData().toInt(), 0x05);
}
