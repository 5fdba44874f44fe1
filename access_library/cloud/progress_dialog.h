#pragma once
// The small modal progress window of a network scan: a text of up to three
// lines, a bar from 0 to 100 and a "Stop" button. Worker threads feed it;
// only the dialog's own thread touches its widgets (through posted events).

#include <QDialog>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ostrevan {

// Set to 1 by the Stop button (and by a closing discovery dialog); every
// scan loop checks it. Cleared before a scan starts and after it ended.
extern std::atomic<int32_t> scan_stop_requested;

class QXProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit QXProgressDialog(QWidget* parent = nullptr);
    ~QXProgressDialog() override;

    // Any thread. Before the window is set up the text is only kept (set-up
    // shows it) and positions are dropped.
    void set_text(const std::wstring& text);
    void set_progress(int32_t position);
    // Any thread but the dialog's own: closes the dialog with OK and waits
    // until it has closed. Called before the modal loop has started, the
    // dialog closes as soon as it starts.
    void finish(int32_t value);
    int32_t result_value() const;

    QProgressBar* progress_bar() const { return bar_; }
    QLabel* text_label() const { return label_; }
    QPushButton* stop_button() const { return stop_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape does not close the dialog; only the scan ends it.
    void reject() override {}

private:
    void post_locked(int what, int32_t position);
    void show_text();
    void move_bar(int32_t position);
    void close_finished();

    mutable std::mutex lock_;
    std::condition_variable closed_signal_;
    int32_t result_value_ = 0;
    std::wstring text_;
    bool text_changed_ = false;
    bool finished_ = false;  // finish() was called, possibly before set-up
    bool alive_ = false;     // set up and not yet closed
    bool closed_ = false;
    bool destroyed_ = false;
    std::thread::id owner_thread_;

    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace ostrevan
