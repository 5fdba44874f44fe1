#pragma once
// The modal window shown while a worker thread reads or writes a device or
// runs another long operation. The worker drives it from its own thread
// (text, position or marquee, and finally close); every window change happens
// on the user-interface thread. A close that arrives before the dialog runs is
// kept, so the dialog then ends at once instead of hanging.

#include <QDialog>

#include <condition_variable>
#include <mutex>
#include <string>

class QLabel;
class QProgressBar;

class CLongOperationProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLongOperationProgressDialog(QWidget* parent = nullptr);
    ~CLongOperationProgressDialog() override;

    // Any thread.
    void close(int result, bool wait = false);
    void set_progress(int position);
    void set_text(const std::wstring& text);
    void set_text_id(int string_id);
    void set_marquee(bool on);
    bool is_marquee() const;

    // User-interface thread: runs the dialog modally and returns the result
    // given to close.
    int run_modal();
    int result_value() const;

    QProgressBar* progress_bar() const { return bar_; }
    QLabel* text_label() const { return label_; }

protected:
    void reject() override {}  // Esc and the close button leave it open
    void showEvent(QShowEvent* event) override;

private:
    void show_position(int position);
    void show_text();
    void apply_marquee();
    void end_now();

    mutable std::mutex lock_;
    std::condition_variable ended_cv_;
    int result_ = 0;
    std::wstring text_;
    bool text_changed_ = false;
    bool window_ready_ = false;
    bool close_requested_ = false;
    bool running_ = false;
    bool marquee_ = false;
    QProgressBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
};
