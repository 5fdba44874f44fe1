#pragma once
// Small controls of the device pages: the owner-drawn check box, edits that
// the program fills without notifying, click-to-position sliders (one with a
// picture along its channel), the collapsible group box and the highlighted
// list. Each keeps its behaviour in a small model apart from the widget.

#include "configurator/ui/shared_picture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <string>

// ---- check box ----

// The look of the owner-drawn check box: 0 checked, 1 unchecked, 2 checked
// pressed, 3 unchecked pressed, 4 checked disabled, 5 unchecked disabled.
class check_box_state {
public:
    int state() const { return state_; }
    bool checked() const { return checked_; }
    bool disabled() const { return disabled_; }

    void set_check(int value);  // 1 checks, anything else unchecks
    void set_enabled(bool enabled);
    void mouse_down();
    void mouse_move(bool inside);
    // True when the check state toggled.
    bool mouse_up(bool inside);
    void key_down(bool is_space);
    bool key_up(bool is_space);
    void focus_lost();

private:
    int normal() const { return checked_ ? 0 : 1; }
    int pressed() const { return checked_ ? 2 : 3; }

    bool disabled_ = false;
    bool checked_ = false;
    int state_ = 1;
    bool mouse_inside_ = false;
    bool space_down_ = false;
    bool button_down_ = false;
};

// The owner-drawn check box: a check box (every QCheckBox user and test
// can hold and drive it) drawn with the picture registry's glyphs. Its look
// follows its own model; the button's checked state and the model stay the
// same whichever side sets them (set_check, setChecked, click, the mouse or
// the space key). A toggle by the user also emits toggled_by_user.
class GCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit GCheckBox(const QString& caption, QWidget* parent = nullptr);
    const check_box_state& model() const { return model_; }
    void set_check(int value);
    int get_check() const { return model_.checked() ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void toggled_by_user(bool checked);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    // The model toggled by the user: the button follows it and tells.
    void user_toggled();
    check_box_state model_;
    bool syncing_ = false;
};

// A check box whose text wraps onto further lines within the width it is
// given, as a multi-line button does; the box stands at the top-left of its
// text. Without a width of its own it asks for one line.
class wrapping_check_box : public QCheckBox {
public:
    explicit wrapping_check_box(const QString& caption, QWidget* parent = nullptr) : QCheckBox(caption, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    // The text's place beside the box, for a check box of that width.
    QRect text_rect(int width) const;
};

// A push-like button captioned with a short number (a group or scene
// number): the style's wide minimum for text buttons would make a row of
// sixteen wider than the property view, so it asks only for its caption and
// the button frame around it.
class number_button : public QPushButton {
public:
    explicit number_button(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// ---- edits ----

class CColorEdit : public QLineEdit {
public:
    explicit CColorEdit(QWidget* parent = nullptr);
    void set_text_color(QColor colour);
    void set_background_color(QColor colour);
};

// An edit whose text the program can set without the change notification:
// `user_changed` is emitted for the user's typing only.
class CEdit_new : public QLineEdit {
    Q_OBJECT
public:
    explicit CEdit_new(QWidget* parent = nullptr);
    void set_text_silently(const wchar_t* text);
    void set_int_silently(int value);

signals:
    void user_changed(const QString& text);

private:
    bool notify_ = true;
};

// ---- sliders ----

// Position for a point on the channel: lo + f (hi - lo) rounded, for
// f = (p - left) / (right - left); clamped to the range.
int slider_position_from_point(int lo, int hi, int channel_left, int channel_right, int p);

inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;

// A click anywhere on the channel puts the thumb there; dragging moves it.
// The owner hears `scrolled` (queued) with SB_THUMBTRACK while it moves and
// SB_THUMBPOSITION once on release when it moved.
class CEnhancedSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CEnhancedSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);
    QRect channel_rect() const;

signals:
    void scrolled(int code, int position);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool set_from_point(QPoint p);
    bool dragging_ = false;
    bool position_sent_ = false;
};

// The same, with a picture drawn along the channel (grey and half
// transparent while disabled) under the slider's own thumb.
class CMySliderControl : public CEnhancedSliderCtrl {
public:
    using CEnhancedSliderCtrl::CEnhancedSliderCtrl;
    void set_thumb_picture(int picture_id);
    void set_thumb_shared_picture(shared_picture picture);
    void set_thumb_bitmap(QImage bitmap);
    const shared_picture& channel_picture() const { return picture_; }
    // A picture filling the whole control behind the channel (its
    // background brush).
    void set_background_shared_picture(shared_picture picture);
    const shared_picture& background_picture() const { return background_; }
    // The band the picture fills: as high as the thumb along a horizontal
    // channel, as wide as the thumb along a vertical one.
    QRect picture_target() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    shared_picture picture_;
    shared_picture background_;
};

// ---- collapsible group box ----

class CNewGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CNewGroupBox(const QString& title, QWidget* parent = nullptr);
    void set_collapsed(bool collapsed);
    bool collapsed() const { return collapsed_; }
    int expanded_height() const { return expanded_height_; }
    // The caption line in the box's own coordinates.
    QRect caption_rect() const;

signals:
    void caption_clicked();

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    bool collapsed_ = false;
    int expanded_height_ = -1;
};

// ---- highlighted list ----

// Paints whole rows in the selection colours, cell texts with the column's
// alignment and an elided end, and a thin line under each row; with grid
// lines also a line at the right edge of each cell.
class highlighted_row_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void set_grid_lines(bool on) { grid_lines_ = on; }
    bool grid_lines() const { return grid_lines_; }

private:
    bool grid_lines_ = false;
};

class HighlightedListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit HighlightedListCtrl(QWidget* parent = nullptr);
    // Lines between the columns as well as under the rows.
    void set_grid_lines(bool on);

signals:
    // A right click on the list itself, in screen coordinates.
    void context_requested(QPoint screen_position);

protected:
    void contextMenuEvent(QContextMenuEvent*) override;
};
