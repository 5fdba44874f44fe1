#pragma once
// Help pictures beside the controls of pages and panels, and the one balloon
// window they share. The hint mode (profile "Settings" "ShowHelpHints",
// default 1) decides: 0 off (nothing painted, nothing opened), 1 the balloon
// opens while the pointer is over the picture, 2 a click opens it and the
// next one closes it.

#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

int hint_mode();
void set_hint_mode(int mode);
// The program reads the mode from its settings each time it is asked, so a
// change in the options dialog takes effect at once; null: set_hint_mode's.
void set_hint_mode_source(std::function<int()> source);

// Where a balloon of the on-screen size goes next to the anchor: placement
// 0 above, 1 below, 2 left, 3 right; the result's side is 1 above, 2 right,
// 3 below, 4 left. A balloon leaving the screen on the side it points from
// flips to the other side, else slides along the anchor with its pointer
// kept between 12 % and 88 % of its edge.
struct balloon_place {
    QPoint position;
    int side;
    double tip;
};
balloon_place place_balloon(QSize size, const QRect& anchor, int placement, double tip, const QRect& screen);

class BalloonHintDialog : public QWidget {
public:
    static BalloonHintDialog& instance();
    void show_text(const int& balloon_id, const QRect& anchor, const int& placement, const double& tip);
    void show_picture(shared_picture picture, const QRect& anchor, const int& placement, const double& tip);

    int balloon_id = -1;
    int side = 1;
    double tip_fraction = 0.2;
    double display_scale = 0.5;  // pictures are made for 192 dpi
    const QImage& shown_image() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BalloonHintDialog();
    void put_picture(const shared_picture& picture);
    void finish(QPoint position, int side);
    QImage shown_;
};

// Shows without activating, or hides; nothing for a null window.
void show_window_no_activate(QWidget* window, bool show);

class info_hint_pic : public CPictureCtrl {
    Q_OBJECT
public:
    explicit info_hint_pic(int balloon_id = 0, QWidget* parent = nullptr);
    info_hint_pic(shared_picture hint_picture, double tip, QWidget* parent = nullptr);
    void set_hint_layout(const int& placement, const double& tip);
    virtual void show_hint();
    bool holds_capture() const { return captured_; }

    int balloon_id = 0;  // 1, 2 prepared balloons; 99999: the text is held by a derived class
    int placement = 0;   // 0 above, 1 below, 2 left, 3 right
    double tip_fraction = 0.1;
    shared_picture hint_picture;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    QRect anchor() const;
    void take_capture();
    void release_capture();
    bool has_hint() const { return balloon_id != 0 || hint_picture.has_image(); }

private:
    bool captured_ = false;
};

class text_hint_pic : public info_hint_pic {
    Q_OBJECT
public:
    // A negative size is found so that the balloon has the golden aspect.
    text_hint_pic(std::wstring text, std::wstring title, unsigned style, QSize size, QWidget* parent = nullptr);
    text_hint_pic(int text_id, int title_id, unsigned style, QSize size, QWidget* parent = nullptr);
    void set_texts(std::wstring text, std::wstring title, QSize size);
    void set_text_ids(int text_id, int title_id, QSize size);
    void show_hint() override;
    QSize balloon_size() const { return balloon_size_; }
    const std::wstring& title() const { return title_; }
    const std::wstring& text() const { return text_; }

    unsigned style = 0;

protected:
    std::wstring title_, text_;
    QSize balloon_size_{-1, -1};
    void find_size();
};

// The golden-ratio search of the text balloon's size: at most ten layouts.
QSize find_text_balloon_size(const std::wstring& title, const std::wstring& text, unsigned style);

class enh_text_hint_pic : public info_hint_pic {
    Q_OBJECT
public:
    enh_text_hint_pic(std::wstring text, std::wstring title, int style, float layout_factor, QWidget* parent = nullptr);
    enh_text_hint_pic(int text_id, int title_id, int style, float layout_factor, QWidget* parent = nullptr);
    void set_texts(std::wstring text, std::wstring title, float layout_factor);
    // A hint whose title the program's texts lack still shows its text
    // (by default a hint needs both).
    void set_shown_without_title(bool shown) { untitled_shown_ = shown; }
    void show_hint() override;
    QSize balloon_size() const { return balloon_size_; }
    const std::wstring& title() const { return title_; }
    const std::wstring& text() const { return text_; }

    int style = 0;

private:
    float layout_factor_ = 1;
    std::wstring title_, text_;
    QSize balloon_size_;
    bool untitled_shown_ = false;
};

// What a click hint asks of its popup dialog (the popup dialogs of the page
// framework implement it).
class hint_popup {
public:
    virtual ~hint_popup() = default;
    virtual QWidget* window() = 0;
    virtual void show_next_to(QWidget* parent, const QRect& anchor) = 0;
    // Title and text of the hint; both empty: no balloon.
    virtual std::pair<std::wstring, std::wstring> hint_texts() = 0;
};

class click_hint_pic : public text_hint_pic {
    Q_OBJECT
public:
    explicit click_hint_pic(QWidget* parent = nullptr);
    click_hint_pic(std::wstring text, std::wstring title, unsigned style, QSize size, QWidget* parent = nullptr);
    void set_popup_dialog(std::shared_ptr<hint_popup> popup) { popup_ = std::move(popup); }
    virtual std::shared_ptr<hint_popup> get_popup() { return popup_; }
    virtual void show_popup();
    virtual void hide_popup();
    void show_hint() override;
    bool popup_open() const { return popup_open_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::shared_ptr<hint_popup> popup_;
    bool popup_open_ = false;
};
