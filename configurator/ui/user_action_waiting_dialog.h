#pragma once
// A small modal dialog with a busy animation and a message, shown while a
// piece of work runs on its worker thread (typically a bus operation that
// waits for the user to act on a device). It ends by itself when the work
// returns; Cancel (or Escape) asks the work to stop through its stop token,
// and the dialog then ends once the work has returned.

#include <QDialog>

#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

class QPushButton;
class animation_control;

class user_action_waiting_dialog : public QDialog {
public:
    user_action_waiting_dialog(const std::wstring& message, int cancel_allowed, QWidget* parent = nullptr);
    ~user_action_waiting_dialog() override;

    // Runs work on the worker and the dialog modally, its left edge at the
    // anchor's x and its bottom at the anchor's y. 1: the work returned
    // without a stop request; 2: a stop had been requested.
    int run_modal(std::pair<int, int> anchor, std::function<void(std::stop_token)> work);

    QPushButton* cancel_button() const { return cancel_; }

protected:
    void reject() override;

private:
    void work_returned(int result);

    std::wstring message_;
    bool cancel_allowed_ = false;
    QPushButton* cancel_ = nullptr;
    animation_control* animation_ = nullptr;
    std::jthread worker_;
};
