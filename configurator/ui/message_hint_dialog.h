#pragma once
// A small modeless window that tells the user what to do on the
// installation while the program waits ("Benutzereingabe"): a bold message,
// a second line, a picture that can play a button being pressed twice, and
// an action button that posts its message to the window that asked for it.
// Enter and Escape post the same action; the window never closes on them.

#include <QDialog>
#include <QPointer>

#include <cstdint>

class QLabel;
class QPushButton;
class animation_control;

class MessageHintDialog : public QDialog {
public:
    static constexpr int dialog_id = 253;
    // The pictures of the press animation: the button pressed and at rest.
    static constexpr int pressed_picture = 485;
    static constexpr int normal_picture = 781;
    static constexpr int frame_interval_ms = 20;

    explicit MessageHintDialog(QWidget* parent = nullptr);
    ~MessageHintDialog() override;

    // The dialog's opening: themed background, the resting picture in the
    // animation, the message in the dialog's font made bold, the action
    // button hidden.
    void OnInitDialog();
    // Enter and Escape (and the action button): the action is posted; the
    // dialog stays open.
    void OnOK();
    void OnCancel();

    void set_picture(int picture_id);
    void set_message_text(const QString& text);
    void set_detail_text(const QString& text);
    // The button's caption, and the notice (message, wparam; lparam 0) it
    // posts to the target.
    void set_action_button(const QString& text, QWidget* target, int message, intptr_t wparam);
    // Adds the 52 frames once and starts the animation once.
    void start_press_animation();

    QLabel* message_label() const { return message_; }
    QLabel* detail_label() const { return detail_; }
    QPushButton* action_button() const { return action_; }
    animation_control* animation() const { return animation_; }

    // The frames of one pass: the offset of the resting picture, or -1
    // for the pressed one.
    static const std::vector<int>& press_frames();

protected:
    void accept() override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    // A close asked of the window (the window manager's close, Alt+F4)
    // does nothing: the window has no Close, only its action ends it.
    void closeEvent(QCloseEvent* event) override;

private:
    void post_action();

    animation_control* animation_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* action_ = nullptr;
    int message_id_ = 0;
    intptr_t wparam_ = 0;
    QPointer<QWidget> target_;
};
