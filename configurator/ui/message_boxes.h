#pragma once
// User-visible texts from the string tables, message boxes that a batch run
// can switch off, task dialogs with links, and the one-event pump of waiting
// loops on the user-interface thread.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// Message-box types and answers (the values the callers pass and test).
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// While set (the read-all batch over all devices), message boxes are not
// shown: each is logged and answered as a batch must take it.
extern std::atomic<bool> batch_read_active;

// The string tables of the program: the language module first, then the
// program's own texts. Each returns nothing when it does not hold the id.
struct string_table_services {
    std::function<std::optional<std::wstring>(int id)> language_module;
    std::function<std::optional<std::wstring>(int id)> program_module;
    // Built-in catalogue texts 10000..10083 (UTF-8).
    std::function<std::string(int index)> catalogue_text;
    std::function<void(const std::wstring& text)> log_suppressed;
    // The caption of the program's message boxes; empty: the application's
    // display name.
    std::function<std::wstring()> box_title;
};
void install_string_tables(string_table_services services);

std::wstring load_resource_string(int id);

// The answer a suppressed box gives: OK boxes IDOK, boxes with a No button
// IDNO (the negative branch the callers take in a batch), OK/Cancel IDCANCEL.
int suppressed_answer(unsigned type);
// The answer of the default button (what Enter would give).
int default_answer(unsigned type);
// The program's one message box. Every text is logged. Where nobody could
// answer (no application object, the offscreen platform) the default
// button's answer is taken instead of waiting; asked from another thread,
// the box is shown by the user-interface thread while the caller waits.
int app_message_box(const std::wstring& text, unsigned type = MB_OK, unsigned help_id = 0,
                    QWidget* parent = nullptr);
int app_message_box_id(int string_id, unsigned type = MB_OK, unsigned help_id = 0);
// The same box under its own caption instead of the program's.
int app_message_box_captioned(const std::wstring& caption, const std::wstring& text, unsigned type = MB_OK,
                              QWidget* parent = nullptr);

// Links in the text are HTML anchors; only http and https targets are
// opened (with xdg-open, no shell).
bool is_openable_link(const std::wstring& target);
int show_task_dialog(const std::wstring& text, unsigned icon);
int show_task_dialog_id(int string_id, unsigned icon);

// Handles the pending events once; false once the application was asked to
// quit, so that waiting loops end instead of swallowing the request.
bool pump_one_message();
