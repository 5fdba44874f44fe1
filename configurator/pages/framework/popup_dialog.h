#pragma once
// The small modeless popups the panels open beside a control (an address
// picker, a scene picker, a measuring window): placed beside an anchor so
// that they stay on the screen, hidden again when they lose activation,
// dragged by their whole area, and reporting to the window that opened them
// with one posted notice. A popup is made once by its owner and shown and
// hidden many times.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>

class QPoint;
class QRect;

namespace popup_message {
// Posted to the notify target (or the parent) with the popup's two values.
inline constexpr int notification = 1181;
// Posted by the popup to itself when it lost activation.
inline constexpr int hide = 1182;
}  // namespace popup_message

// What an owner asks of any popup.
class popup_dialog_interface {
public:
    virtual ~popup_dialog_interface() = default;
    // The value to show (the caller's field; the popup knows its type).
    virtual void set_value(const void* value) { (void)value; }
    // Receives the value the popup holds.
    virtual void get_value(void* value) { (void)value; }
    virtual bool is_value_changed() const { return false; }
    // Title and hint in the hint pictures' rich-text markup.
    virtual void get_header_texts(std::wstring& title, std::wstring& hint)
    {
        (void)title;
        (void)hint;
    }
    // The popup was hidden after losing activation.
    virtual void on_popup_closed() {}
    // Shows the popup with its bottom-right corner just above and left of
    // the point (screen coordinates); its notices go to the window.
    virtual void show_at(QWidget* notify_window, const QPoint& point) = 0;
};

// Where a popup goes beside an anchor (screen coordinates): above it with
// the right edges aligned, else below, else above and below with the left
// edges aligned; the first place that lies wholly on the screens; not moved
// when none does.
void place_popup_near(QWidget* popup, const QRect& anchor);
// The popup's bottom-right corner just above and left of the point.
void place_popup_at(QWidget* popup, const QPoint& point);

class base_popup_dialog : public QDialog, public popup_dialog_interface {
public:
    // The template id names the popup's layout; the parent owns it.
    explicit base_popup_dialog(QWidget* parent, int template_id = 0);

    // Beside the anchor (place_popup_near).
    virtual void show_near(QWidget* notify_window, const QRect& anchor);
    void show_at(QWidget* notify_window, const QPoint& point) override;
    // Posts the notification to the notify target, else to the parent;
    // nothing without either.
    void notify(intptr_t wparam, intptr_t lparam);
    void notify_owner(intptr_t wparam, intptr_t lparam) { notify(wparam, lparam); }
    void show_popup_window(bool show);
    // Beside the parent widget (the control that opened it).
    void popup();

    int template_id() const { return template_id_; }
    // A one-pixel line round the popup in the window text colour (the popups
    // have no frame of their own); the contents move in by that pixel.
    void set_thin_border(bool on);
    bool has_thin_border() const { return thin_border_; }
    QWidget* notify_target() const { return notify_target_; }
    // Between the loss of activation and the hide.
    bool closing() const { return closing_; }

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;

private:
    void take_shown_size();

    int template_id_;
    bool thin_border_ = false;
    bool closing_ = false;
    QPointer<QWidget> notify_target_;
    QPoint drag_offset_;
};

// The earlier name of the popup base.
using popup_base = base_popup_dialog;
