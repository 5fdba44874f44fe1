/*
 * Runs the progress dialog and the message box functions with nobody there to press a button. The
 * progress tests let a worker thread close or update the dialog while run_modal blocks the test
 * thread, and guard_modal limits how long a stuck loop can last. The string table test changes the
 * installed tables and batch_read_active, both global, and puts them back by hand because the
 * fixture has no tear-down.
 */
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/progress_dialog.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {
struct dialog_fixture : ::testing::Test {
    void SetUp() override { test_app(); }
};

// Ends a modal loop that a failing test would otherwise leave running.
void guard_modal(QDialog& dialog, int ms)
{
    // The dialog is the timer's context object, so Qt drops the callback if the dialog is
    // destroyed first. The result -99 matches none of the expected results, so a timeout fails the
    // comparison after run_modal.
    QTimer::singleShot(ms, &dialog, [&dialog] { dialog.done(-99); });
}
}  // namespace

TEST_F(dialog_fixture, ProgressDialogFinishedBeforeItRunsDoesNotHang)
{
    CLongOperationProgressDialog dialog;
    std::thread worker([&] { dialog.close(3); });
    // The join makes sure that close has returned before the modal loop starts, so the dialog must
    // keep the 3 until run_modal asks for it.
    worker.join();
    guard_modal(dialog, 3000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dialog.run_modal(), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(dialog_fixture, ProgressDialogCloseRacingTheStart)
{
    // The worker ends at every moment around the start of the modal loop.
    for (int delay_us : {0, 50, 200, 1000, 5000}) {
        CLongOperationProgressDialog dialog;
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            dialog.close(7, true);
        });
        guard_modal(dialog, 3000);
        EXPECT_EQ(dialog.run_modal(), 7) << delay_us;
        // Joined inside the round, because the worker holds this round's dialog and delay by
        // reference.
        worker.join();
    }
}

TEST_F(dialog_fixture, ProgressDialogShowsWorkerTextAndPosition)
{
    CLongOperationProgressDialog dialog;
    dialog.set_text(L"Reading device");  // before the window: shown when it opens
    dialog.set_progress(40);              // before the window: nothing
    QString shown_text;
    int shown_value = -1;
    bool still_open_after_escape = false;
    std::thread worker;
    QTimer::singleShot(50, &dialog, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &esc);
        still_open_after_escape = dialog.isVisible();
        shown_text = dialog.text_label()->text();
        worker = std::thread([&] {
            // 150 is past the end of the bar and is expected to show as 100.
            dialog.set_progress(150);
            // Read after the position has been shown: calls queued to the
            // dialog run in order.
            QMetaObject::invokeMethod(
                &dialog, [&] { shown_value = dialog.progress_bar()->value(); }, Qt::QueuedConnection);
            dialog.set_text(L"Writing");
            std::this_thread::sleep_for(50ms);
            dialog.set_marquee(true);
            dialog.set_progress(10);  // marquee: nothing
            std::this_thread::sleep_for(50ms);
            dialog.close(1, true);
        });
    });
    guard_modal(dialog, 5000);
    EXPECT_EQ(dialog.run_modal(), 1);
    worker.join();
    EXPECT_TRUE(still_open_after_escape);
    EXPECT_EQ(shown_text, "Reading device");
    EXPECT_EQ(shown_value, 100);
    EXPECT_EQ(dialog.text_label()->text(), "Writing");
    EXPECT_TRUE(dialog.is_marquee());
    EXPECT_EQ(dialog.progress_bar()->maximum(), 0);
}

TEST_F(dialog_fixture, StringTablesAndSuppressedBoxes)
{
    std::vector<std::wstring> logged;
    string_table_services s;
    s.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 300) return L"English 300";
        if (id == 10084 || id == 57343 || id == 57344) return L"table";
        return std::nullopt;
    };
    // Answers an id that the language table lacks, so the text for 301 shows the fall back to the
    // program table.
    s.program_module = [](int id) -> std::optional<std::wstring> {
        if (id == 301) return L"Deutsch 301";
        return std::nullopt;
    };
    s.catalogue_text = [](int index) { return index == 8 ? std::string("default.dnc") : std::string(); };
    s.log_suppressed = [&](const std::wstring& t) { logged.push_back(t); };
    install_string_tables(s);
    EXPECT_EQ(load_resource_string(300), L"English 300");
    EXPECT_EQ(load_resource_string(301), L"Deutsch 301");
    EXPECT_EQ(load_resource_string(10008), L"default.dnc");
    // The language table does hold text for 10084 and 57343, yet both come back empty: these ids
    // belong to the catalogue, where 10008 was read as index 8. 57344 lies past that range and
    // reaches the table again.
    EXPECT_EQ(load_resource_string(10084), L"");
    EXPECT_EQ(load_resource_string(57343), L"");
    EXPECT_EQ(load_resource_string(57344), L"table");
    EXPECT_EQ(load_resource_string(5), L"");

    // Batch reading answers with the refusing button, No or Cancel, and with OK where that is the
    // only one. The text is logged, with the caption in front when there is one.
    batch_read_active = true;
    EXPECT_EQ(app_message_box(L"Apply?", MB_YESNO), IDNO);
    EXPECT_EQ(app_message_box(L"Failed", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(app_message_box(L"Go on?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(app_message_box_captioned(L"Cloud Connection Error", L"Cloud server error!", MB_OK | MB_ICONERROR), IDOK);
    batch_read_active = false;
    EXPECT_EQ(logged, (std::vector<std::wstring>{L"Apply?", L"Failed", L"Go on?",
                                                 L"Cloud Connection Error: Cloud server error!"}));
    // The tables hold a lambda that refers to the local list, so they must not stay installed
    // after the test.
    install_string_tables({});

    CLongOperationProgressDialog d;
    install_string_tables(s);
    d.set_text_id(300);
    d.close(0);
    d.run_modal();
    install_string_tables({});
}

TEST_F(dialog_fixture, OnlyWebLinksAreOpened)
{
    for (const wchar_t* good : {L"https://example.org/a?b=1", L"http://example.org"})
        EXPECT_TRUE(is_openable_link(good)) << good;
    for (const wchar_t* bad : {L"file:///etc/passwd", L"javascript:alert(1)", L"/usr/bin/xterm", L"https://",
                               L"mailto:a@b.c", L"smb://host/share", L"-e xterm"})
        EXPECT_FALSE(is_openable_link(bad)) << bad;
    EXPECT_TRUE(pump_one_message());
}

TEST(MessageBoxes, NobodyToAnswerTakesTheDefaultButtonFromAnyThread)
{
    test_app();
    struct answer_case {
        unsigned type;
        int answer;
    };
    // MB_DEFBUTTON2 moves the answer to the second button, so MB_YESNO changes from Yes to No; the
    // icon bits do not affect it.
    for (const auto& c : {answer_case{MB_OK | MB_ICONERROR, IDOK}, answer_case{MB_YESNO, IDYES},
                          answer_case{MB_YESNO | MB_DEFBUTTON2, IDNO}, answer_case{MB_OKCANCEL, IDOK},
                          answer_case{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                          answer_case{MB_YESNOCANCEL | MB_ICONQUESTION, IDYES}}) {
        EXPECT_EQ(app_message_box(L"Question", c.type), c.answer) << c.type;
        int from_worker = 0;
        // The test thread is blocked in join here, so the answer must come without any work on
        // that thread.
        std::thread([&] { from_worker = app_message_box(L"Question", c.type); }).join();
        EXPECT_EQ(from_worker, c.answer) << c.type;
    }
}
