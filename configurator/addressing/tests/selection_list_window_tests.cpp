// The physical-selection list window over the program's list: the texts of
// its rows, Delete, "Clear all", the export file read back from disk, and
// the addressing wizard showing the window when the engine lists a device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/app/tests/qt_test_app.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/addressing/physical_selection_dialog.h"
#include "configurator/addressing/physical_selection_rows.h"
#include "configurator/model/dali_network.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

constexpr int64_t unix_epoch_ticks = 116444736000000000;

// Local time d.m.y h:m:s.ms as 100-ns ticks since 1601.
int64_t ticks_at(int day, int month, int year, int hour, int minute, int second, int ms)
{
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return unix_epoch_ticks + int64_t(std::mktime(&t)) * 10000000 + int64_t(ms) * 10000;
}

physical_selection_entry entry(int device_class, int address, int button, int64_t when, std::wstring name = {})
{
    return physical_selection_entry(device_class, address, button, {0, when}, std::move(name));
}

class SelectionListWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        physical_selection_list::instance().clear();
    }
    void TearDown() override { physical_selection_list::instance().clear(); }
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            physical_selection_list::instance().add(entry(0, i, 0, ticks_at(14, 12, 2026, 11, 5, 9 + i, 42)));
    }
    std::vector<int> addresses() const
    {
        std::vector<physical_selection_entry> now;
        physical_selection_list::instance().copy_entries(now);
        std::vector<int> out;
        for (const auto& e : now) out.push_back(e.short_address);
        return out;
    }
};

TEST_F(SelectionListWindow, RowsNameTheDeviceByItsKindAndCountInputsFromOne)
{
    struct row_case {
        int device_class;
        const wchar_t* name;
        const wchar_t* text;
    };
    const row_case cases[] = {
        {0, L"", L"A5"},      {0, L"Hall", L"(A5) Hall"},  {257, L"", L"A5\u00B2"},
        {257, L"Door", L"(A5\u00B2) Door"}, {5, L"", L"eA5"}, {5, L"Desk", L"(eA5) Desk"},
    };
    for (const row_case& c : cases)
        EXPECT_EQ(physical_selection_rows::device_text(entry(c.device_class, 5, 0, 1, c.name)), c.text);

    physical_selection_list::instance().add(entry(0, 5, 0, ticks_at(14, 12, 2026, 11, 5, 9, 42), L"Hall"));
    PhysicalSelectionListDialog window;
    window.refresh_list();
    ASSERT_EQ(window.list->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = window.list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QString("0"));
    EXPECT_EQ(row->text(1), QString("(A5) Hall"));
    EXPECT_EQ(row->text(2), QString("1")) << "input 0 shows as 1";
    EXPECT_EQ(row->text(3), QString("11:05:09"));
    EXPECT_EQ(physical_selection_rows::list_time_text(0), L"Invalid datetime");
}

// Template 328, Tahoma 8, 223 x 183 dialog units; the list and the buttons by their ids; the
// columns 8, 40, 15 and 30 % of the list's width.
TEST_F(SelectionListWindow, TemplateSizeIdsAndColumnShares)
{
    PhysicalSelectionListDialog window;
    EXPECT_EQ(get_dialog_template_id(&window), 328);
    EXPECT_EQ(window.font().pointSize(), 8) << "Tahoma 8";
    EXPECT_EQ(window.size(), QSize(dialog_units_to_pixels_x(&window, 223), dialog_units_to_pixels_y(&window, 183)));
    const std::pair<int, QWidget*> ids[] = {
        {1659, window.list}, {1973, window.clear_button}, {1974, window.export_button}, {2, window.close_button}};
    for (const auto& [id, w] : ids) EXPECT_EQ(find_dlg_item(&window, id), w) << id;
    const int width = window.list->width();
    ASSERT_GT(width, 300);
    const int percent[4] = {8, 40, 15, 30};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(window.list->columnWidth(c), width * percent[c] / 100) << c;
}

// Deleting rows 1 and 3 of five removes exactly those two entries, by the
// Delete key; the selection falls on the last row when its rows are gone.
TEST_F(SelectionListWindow, DeleteRemovesTheSelectedEntriesOnly)
{
    fill(5);
    PhysicalSelectionListDialog window;
    window.show();
    window.refresh_list();
    window.list->topLevelItem(1)->setSelected(true);
    window.list->topLevelItem(3)->setSelected(true);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(window.list, &press);
    EXPECT_EQ(addresses(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(window.list->topLevelItemCount(), 3);

    // Rows 1 and 3 were selected: row 1 (now address 2) is selected again,
    // row 3 no longer exists.
    const auto selected_rows = [&] {
        std::vector<int> out;
        for (int row = 0; row < window.list->topLevelItemCount(); ++row)
            if (window.list->topLevelItem(row)->isSelected()) out.push_back(row);
        return out;
    };
    EXPECT_EQ(selected_rows(), std::vector<int>{1});
    // Rows 1 and 2 of three: none of them remains, the last row is selected.
    window.list->clearSelection();
    window.list->topLevelItem(1)->setSelected(true);
    window.list->topLevelItem(2)->setSelected(true);
    QApplication::sendEvent(window.list, &press);
    EXPECT_EQ(addresses(), (std::vector<int>{0}));
    EXPECT_EQ(selected_rows(), std::vector<int>{0});

    EXPECT_EQ(physical_selection_rows::rows_to_reselect({4, 1}, 3), std::vector<int>{1});
    EXPECT_EQ(physical_selection_rows::rows_to_reselect({7, 5}, 3), std::vector<int>{2});
    EXPECT_EQ(physical_selection_rows::rows_to_reselect({}, 3), std::vector<int>{});
}

TEST_F(SelectionListWindow, ClearAllOnlyOnYes)
{
    fill(3);
    PhysicalSelectionListDialog window;
    std::wstring asked;
    bool yes = false;
    window.ask_clear = [&](const std::wstring& q) {
        asked = q;
        return yes;
    };
    window.clear_button->click();
    EXPECT_EQ(asked, L"Are You sure You want to clear the list?");
    EXPECT_EQ(addresses().size(), 3u);
    yes = true;
    window.clear_button->click();
    EXPECT_TRUE(addresses().empty());
    EXPECT_EQ(window.list->topLevelItemCount(), 0);
}

// The whole file as bytes.
std::string read_file_bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The export writes the header and one tab-separated line per entry (the
// input 0-based, the time to the millisecond), CR LF line ends; an empty
// list writes the header alone; a cancelled file choice writes nothing.
TEST_F(SelectionListWindow, ExportWritesTheListAsTabSeparatedLines)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("selection_export_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);

    PhysicalSelectionListDialog window;
    window.choose_export_file = [&] { return (folder / "empty.csv").wstring(); };
    window.export_button->click();
    EXPECT_EQ(read_file_bytes(folder / "empty.csv"), "N\tDevice\tAddress\tInput N\tTime\r\n");

    physical_selection_list::instance().add(entry(0, 5, 0, ticks_at(14, 12, 2026, 11, 5, 9, 42), L"Hall"));
    physical_selection_list::instance().add(entry(257, 7, 3, ticks_at(14, 12, 2026, 11, 5, 10, 7), L"K\u00FCche"));
    window.refresh_list();
    window.choose_export_file = [&] { return (folder / "list.csv").wstring(); };
    window.export_button->click();
    EXPECT_EQ(read_file_bytes(folder / "list.csv"), "N\tDevice\tAddress\tInput N\tTime\r\n"
                                         "0\tHall\t5\t0\t14.12.2026 11:05:09.042\r\n"
                                         "1\tK\xC3\xBC" "che\t7\t3\t14.12.2026 11:05:10.007\r\n")
        << "names in UTF-8";

    window.choose_export_file = [] { return std::wstring(); };
    window.export_button->click();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    std::filesystem::remove_all(folder);
}

// The export read back by Python's csv module as a tab-separated file: no
// byte-order mark, CR LF line ends, five fields in every line even for a
// name with a tab or a line break, the names in UTF-8. A file that cannot
// be written is told.
TEST_F(SelectionListWindow, TheExportReadsBackAsTabSeparatedValues)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("selection_csv_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    physical_selection_list::instance().add(entry(0, 5, 0, ticks_at(14, 12, 2026, 11, 5, 9, 42), L"Flur\tNord"));
    physical_selection_list::instance().add(entry(257, 7, 3, ticks_at(14, 12, 2026, 11, 5, 10, 7), L"K\u00FCche\r\nOst"));
    physical_selection_list::instance().add(entry(3, 9, 1, ticks_at(14, 12, 2026, 11, 5, 11, 0), L"\u2116 1"));
    PhysicalSelectionListDialog window;
    window.refresh_list();
    const auto file = folder / "list.csv";
    std::vector<std::wstring> told;
    window.tell_error = [&](const std::wstring& text) { told.push_back(text); };
    window.choose_export_file = [&] { return file.wstring(); };
    window.export_button->click();
    EXPECT_TRUE(told.empty());

    const auto script = folder / "read.py";
    std::ofstream(script) << "import csv, sys\n"
                             "raw = open(sys.argv[1], 'rb').read()\n"
                             "assert not raw.startswith(b'\\xef\\xbb\\xbf'), 'BOM'\n"
                             "assert raw.count(b'\\r\\n') == 4 and raw.count(b'\\n') == 4, 'CR LF'\n"
                             "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), delimiter='\\t'))\n"
                             "assert [len(r) for r in rows] == [5, 5, 5, 5], rows\n"
                             "assert rows[0] == ['N', 'Device', 'Address', 'Input N', 'Time'], rows[0]\n"
                             "assert rows[1][:4] == ['0', 'Flur Nord', '5', '0'], rows[1]\n"
                             "assert rows[2][1] == 'K\\u00fcche  Ost', rows[2]\n"
                             "assert rows[3][1] == '\\u2116 1' and rows[3][2:4] == ['9', '1'], rows[3]\n"
                             "assert rows[1][4] == '14.12.2026 11:05:09.042', rows[1]\n";
    const std::string command = "python3 " + script.string() + " " + file.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // A folder in the file's place cannot be written: the user is told.
    window.choose_export_file = [&] { return folder.wstring(); };
    window.export_button->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find(folder.wstring()), std::wstring::npos);
    std::filesystem::remove_all(folder);
}

// An export over an existing file replaces it whole: a second name of the
// old file still reads the old list (the new one went to a new file that
// took the name), the target reads the new list, and nothing else is left
// in the folder.
TEST_F(SelectionListWindow, AnExportReplacesTheOldFileWhole)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("selection_replace_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "list.csv";
    const auto old_name = folder / "old.csv";
    const std::string old_list = "N\tDevice\tAddress\tInput N\tTime\r\n0\tOld\t1\t0\tx\r\n";
    std::ofstream(file, std::ios::binary) << old_list;
    std::filesystem::create_hard_link(file, old_name);

    PhysicalSelectionListDialog window;
    window.choose_export_file = [&] { return file.wstring(); };
    window.export_button->click();
    EXPECT_EQ(read_file_bytes(file), "N\tDevice\tAddress\tInput N\tTime\r\n");
    EXPECT_EQ(read_file_bytes(old_name), old_list);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    std::filesystem::remove_all(folder);
}

// A name a spreadsheet would take for a formula (a leading =, +, - or @) is
// exported led by an apostrophe; any other name as it stands.
TEST_F(SelectionListWindow, ANameThatLooksLikeAFormulaIsExportedAsText)
{
    const struct {
        const wchar_t* name;
        const char* exported;
    } names[] = {{L"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"}, {L"+1", "'+1"}, {L"-2", "'-2"},
                 {L"@SUM(A1)", "'@SUM(A1)"},                     {L"Hall = 2", "Hall = 2"}, {L"", ""}};
    int second = 0;
    for (const auto& n : names)
        physical_selection_list::instance().add(entry(0, 5, 0, ticks_at(14, 12, 2026, 11, 5, second++, 42), n.name));
    std::vector<physical_selection_entry> entries;
    physical_selection_list::instance().copy_entries(entries);
    ASSERT_EQ(entries.size(), std::size(names));
    std::stringstream text(physical_selection_rows::export_text(entries));
    std::string line;
    std::getline(text, line);  // the header
    for (const auto& n : names) {
        ASSERT_TRUE(std::getline(text, line));
        const size_t first = line.find('\t'), second = line.find('\t', first + 1);
        EXPECT_EQ(line.substr(first + 1, second - first - 1), n.exported);
    }
}

// When the engine lists a device, the wizard's search page shows the
// program's list window beside it and refreshes it; a new search starts
// with a new window in the old one's place.
TEST_F(SelectionListWindow, TheSearchPageShowsTheWindowWhenTheListChanges)
{
    std::unique_ptr<PhysicalSelectionListDialog> held;
    int replaced = 0;
    physical_selection_window_hooks().window = [&](bool create) {
        if (!held && create) held = std::make_unique<PhysicalSelectionListDialog>();
        return held.get();
    };
    physical_selection_window_hooks().replace = [&] {
        ++replaced;
        held = std::make_unique<PhysicalSelectionListDialog>();
        return held.get();
    };
    auto network = std::make_shared<CDALINetwork>();
    {
        CDaliAddrWizard wizard(nullptr, network);
        EXPECT_EQ(replaced, 1);
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(held->isVisible());
        wizard.show();
        physical_selection_list::instance().add(entry(5, 9, 1, ticks_at(14, 12, 2026, 11, 5, 9, 0)));
        wizard.search_page->engine.events.post(addressing_event{L"", addressing_event_kind::selection_list_changed, 0});
        QElapsedTimer timer;
        timer.start();
        while (!held->isVisible() && timer.elapsed() < 5000) test_app().processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(held->isVisible());
        ASSERT_EQ(held->list->topLevelItemCount(), 1);
        EXPECT_EQ(held->list->topLevelItem(0)->text(1), QString("eA9"));
        EXPECT_EQ(held->list->topLevelItem(0)->text(2), QString("2"));
        wizard.reject();
    }
    physical_selection_window_hooks() = {};
    held.reset();
}

}  // namespace
