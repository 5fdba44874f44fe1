#pragma once
// Runs one gateway operation on a worker thread while a small modal window
// shows that it runs, how far it got and a Cancel button. The operation
// itself takes the bus token (the dialogs' and page's logic do); the window
// only waits for it. Cancel is honoured after the register transaction in
// flight: the node's progress sink stops the operation at its next step, and
// the outcome says it was cancelled, never that it was saved.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "configurator/gateways/pages/hollin_dialogs_logic.h"

class CDALIDevice;
class QLabel;
class QProgressBar;
class QPushButton;

inline constexpr const wchar_t* hollin_cancelled_text = L"The operation was cancelled; the gateway may hold part of it.";

class hollin_job_dialog : public QDialog {
    Q_OBJECT
public:
    using work_t = std::function<hollin_dialog_outcome()>;

    // node: the gateway whose register transactions advance the progress
    // (may be null: then only the text and Cancel are shown).
    hollin_job_dialog(CDALIDevice* node, const std::wstring& title, work_t work, int steps = 0,
                      QWidget* parent = nullptr);
    ~hollin_job_dialog() override;

    // Starts the worker and waits (modally, the events still handled) until
    // it ends. The outcome of the work, or the cancellation.
    hollin_dialog_outcome run();
    void cancel();
    bool cancel_requested() const { return cancel_.load(); }
    QPushButton* cancel_button() const { return cancel_button_; }

protected:
    void reject() override { cancel(); }  // Esc and the close button ask to cancel

private:
    class tracker;
    void finish();

    CDALIDevice* node_;
    work_t work_;
    std::unique_ptr<tracker> tracker_;
    std::atomic<bool> cancel_{false};
    std::mutex lock_;
    hollin_dialog_outcome outcome_;
    std::thread worker_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

// Convenience: runs work behind the window and returns its outcome.
hollin_dialog_outcome hollin_run_job(CDALIDevice* node, const std::wstring& title, hollin_job_dialog::work_t work,
                                     int steps = 0, QWidget* parent = nullptr);
