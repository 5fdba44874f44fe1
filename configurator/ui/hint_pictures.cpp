/*
 * Shows help balloons next to small icon controls and decides when they open and close. A mouse
 * event on an icon grabs the mouse and calls show_hint, which prepares a text or picture and
 * passes it to the one shared BalloonHintDialog; that picks a side with place_balloon, has the
 * frame drawn for that side and shows itself without taking focus. The grab is what lets an icon
 * notice that the pointer has left it, so grabbing and releasing must stay paired with showing and
 * hiding. The hint mode sets how the plain icons react: 0 hides them, 1 opens on hover, 2 on a
 * click.
 */
#include "configurator/ui/hint_pictures.h"

#include "configurator/ui/balloons.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <atomic>
#include <cfloat>
#include <cmath>

namespace {

// Used while no mode source is set; hovering is the default.
std::atomic<int> current_hint_mode{1};

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// Sides are 1 above, 2 right, 3 below and, for other values, left of the anchor. q is the fraction
// of the balloon's edge that lines up with the anchor's middle: an anchor at x = 100, 20 wide, and
// a balloon 200 wide with q = 0.25 give x = 110 - 50 = 60.
QPoint balloon_position(int side, QSize size, const QRect& a, double q)
{
    // Right and bottom are summed by hand because QRect::right() and bottom() lie one pixel
    // further in.
    const int left = a.left(), top = a.top(), right = a.left() + a.width(), bottom = a.top() + a.height();
    const int across = static_cast<int>((right - left) * 0.5) + left - round_half_away(size.width() * q);
    const int down = static_cast<int>((bottom - top) * 0.5) + top - round_half_away(size.height() * q);
    switch (side) {
    case 1: return {across, top - size.height()};
    case 2: return {right, down};
    case 3: return {across, bottom};
    default: return {left - size.width(), down};
    }
}

// Spans all screens of the desktop, so a balloon may open on a second monitor. The fixed size is a
// fallback for when there is no screen.
QRect virtual_screen()
{
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->virtualGeometry();
    return {0, 0, 1920, 1080};
}

// p is in the widget's own coordinates; a point exactly on the width or height still counts as
// inside.
bool outside(const QWidget& w, QPoint p) { return p.x() < 0 || p.x() > w.width() || p.y() < 0 || p.y() > w.height(); }

}  // namespace

// Hands out the stored function itself, so that set_hint_mode_source can replace it. An empty
// function makes hint_mode fall back to the stored mode.
std::function<int()>& hint_mode_source()
{
    static std::function<int()> source;
    return source;
}

int hint_mode() { return hint_mode_source() ? hint_mode_source()() : current_hint_mode.load(); }
void set_hint_mode_source(std::function<int()> source) { hint_mode_source() = std::move(source); }
void set_hint_mode(int mode) { current_hint_mode.store(mode); }

// Tries the wished side first. If the balloon overflows along the axis on which it sits, it flips
// to the opposite side; if it overflows along the anchor's edge, it keeps its side and slides by
// changing the tip fraction. The returned side and tip must be used for drawing, as both can
// differ from what was asked. The result is not tested again after the last correction.
balloon_place place_balloon(QSize size, const QRect& anchor, int placement, double tip, const QRect& V)
{
    const int w = size.width(), h = size.height();
    // Placement numbers are not side numbers: 1 means below, 2 left, 3 right, and other values
    // above.
    balloon_place r{{}, placement == 1 ? 3 : placement == 2 ? 4 : placement == 3 ? 2 : 1, tip};
    r.position = balloon_position(r.side, size, anchor, tip);
    const int v_right = V.left() + V.width(), v_bottom = V.top() + V.height();
    auto fits_across = [&] { return r.position.x() > V.left() && r.position.x() + w < v_right; };
    auto fits_down = [&] { return r.position.y() > V.top() && r.position.y() + h < v_bottom; };
    auto at = [&](int side, double q) {
        r.side = side;
        r.tip = q;
        r.position = balloon_position(side, size, anchor, q);
    };
    // Kept from the first placement, since the vertical correction below changes r.
    const bool across = fits_across();
    if (across && fits_down()) return r;
    // The height test guards the divisions by h.
    if (!fits_down() && h > 0) {
        const int y = r.position.y();
        if (y <= 0) {
            if (r.side == 1) at(3, tip);
            else if (r.side == 2 || r.side == 4) at(r.side, std::max(0.12, tip + static_cast<double>(y) / h));
        } else {
            if (r.side == 3) at(1, tip);
            else if (r.side == 2 || r.side == 4) at(r.side, std::min(0.88, tip - static_cast<double>(v_bottom - y - h) / h));
        }
        if (across) return r;
    }
    // Tested anew, because the vertical step may have moved the balloon; the rules are the same
    // with the axes swapped.
    if (!fits_across() && w > 0) {
        const int x = r.position.x();
        if (x <= 0) {
            if (r.side == 4) at(2, tip);
            else if (r.side == 1 || r.side == 3) at(r.side, std::max(0.12, tip + static_cast<double>(x) / w));
        } else {
            if (r.side == 2) at(4, tip);
            else if (r.side == 1 || r.side == 3) at(r.side, std::min(0.88, tip - static_cast<double>(v_right - x - w) / w));
        }
    }
    return r;
}

// ---- the balloon window ----

BalloonHintDialog::BalloonHintDialog()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Read once, when the window is first used, so the registry should exist by then; otherwise 96
    // dpi is assumed. Pictures are shown at full size at 192 dpi and at half size at 96.
    const double dpi = g_picture_registry ? g_picture_registry->dpi_x : 96.0;
    display_scale = dpi / 192.0;
}

BalloonHintDialog& BalloonHintDialog::instance()
{
    // Lives to the end of the program, like the window it stands for.
    static BalloonHintDialog* dialog = new BalloonHintDialog;
    return *dialog;
}

// Scales the picture into a fresh transparent bitmap and fits the window to it. A window needs at
// least one pixel each way, even for an empty picture.
void BalloonHintDialog::put_picture(const shared_picture& picture)
{
    const QSize on_screen(static_cast<int>(picture.width() * display_scale),
                          static_cast<int>(picture.height() * display_scale));
    shown_ = make_argb_bitmap(on_screen.width(), on_screen.height(), 0);
    if (!shown_.isNull() && picture.has_image()) {
        QPainter g(&shown_);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(QRectF(0, 0, on_screen.width(), on_screen.height()), *picture.image);
    }
    resize(on_screen.expandedTo(QSize(1, 1)));
}

// Places and shows the window; the move comes first, so that it does not appear at its old place.
// Positions are worked out from the size before framing, and above or left of the anchor the near
// edge depends on the window's size, so those two sides get an extra gap: 10 pixels at 96 dpi.
void BalloonHintDialog::finish(QPoint position, int chosen_side)
{
    const int tab = static_cast<int>(20 * display_scale);
    if (chosen_side == 1) position.ry() -= tab;
    if (chosen_side == 4) position.rx() -= tab;
    move(position);
    show_window_no_activate(this, true);
    raise();
    update();
}

// The order matters: the content size decides the place, and the side and tip found there decide
// how the balloon picture is drawn.
void BalloonHintDialog::show_text(const int& id, const QRect& anchor, const int& placement, const double& tip)
{
    QSize content;
    get_tooltip_content_size(content, id);
    const QSize on_screen(static_cast<int>(content.width() * display_scale),
                          static_cast<int>(content.height() * display_scale));
    const balloon_place p = place_balloon(on_screen, anchor, placement, tip, virtual_screen());
    balloon_id = id;
    side = p.side;
    tip_fraction = p.tip;
    shared_picture picture;
    get_tooltip_picture(picture, id, static_cast<unsigned>(p.side), p.tip);
    put_picture(picture);
    finish(p.position, p.side);
}

void BalloonHintDialog::show_picture(shared_picture picture, const QRect& anchor, const int& placement,
                                     const double& tip)
{
    const QSize on_screen(static_cast<int>(picture.width() * display_scale),
                          static_cast<int>(picture.height() * display_scale));
    const balloon_place p = place_balloon(on_screen, anchor, placement, tip, virtual_screen());
    shared_picture framed;
    put_picture_in_balloon(framed, picture, static_cast<unsigned>(p.side), p.tip);
    // Without a framed picture the window stays as it was, including a balloon that is still open.
    if (!framed.has_image()) return;
    put_picture(framed);
    finish(p.position, p.side);
}

void BalloonHintDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode overwrites the old pixels together with their alpha; painting transparent colour
    // over them in the normal mode would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!shown_.isNull()) p.drawImage(QPoint(0, 0), shown_);
}

// A null window is ignored. The attribute keeps the keyboard focus where it was when a hint
// appears.
void show_window_no_activate(QWidget* window, bool show)
{
    if (!window) return;
    if (show) {
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
    } else {
        window->hide();
    }
}

namespace {
// Hides the one shared window, whichever icon opened it, and creates it if it does not exist yet.
void hide_balloon() { show_window_no_activate(&BalloonHintDialog::instance(), false); }
}  // namespace

// ---- info_hint_pic ----

info_hint_pic::info_hint_pic(int id, QWidget* parent) : CPictureCtrl(parent), balloon_id(id)
{
    // Kept at its own size until the control is placed and fitted.
    if (id != 99999 && g_picture_registry) add_shared_picture(g_picture_registry->get_cached_bitmap(843));
    // Without tracking, move events arrive only while a button is held, and hovering could not
    // open a balloon.
    setMouseTracking(true);
}

// Id 0 makes show_hint use the picture instead of a text id.
info_hint_pic::info_hint_pic(shared_picture picture, double tip, QWidget* parent)
    : info_hint_pic(0, parent)
{
    hint_picture = std::move(picture);
    tip_fraction = tip;
}

void info_hint_pic::set_hint_layout(const int& p, const double& tip)
{
    placement = p;
    tip_fraction = tip;
}

// In global coordinates, as the balloon is a window of its own.
QRect info_hint_pic::anchor() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

// While the mouse is grabbed, moves and clicks outside the icon arrive here too, which is how the
// end of hovering is noticed. The flag also marks that the balloon has been opened.
void info_hint_pic::take_capture()
{
    captured_ = true;
    grabMouse();
}

// Does nothing without a grab, so callers need not check first.
void info_hint_pic::release_capture()
{
    if (!captured_) return;
    captured_ = false;
    releaseMouse();
}

// A text id takes precedence over a picture; with neither, nothing is shown.
void info_hint_pic::show_hint()
{
    if (balloon_id != 0) BalloonHintDialog::instance().show_text(balloon_id, anchor(), placement, tip_fraction);
    else if (hint_picture.has_image())
        BalloonHintDialog::instance().show_picture(hint_picture, anchor(), placement, tip_fraction);
}

void info_hint_pic::paintEvent(QPaintEvent* e)
{
    if (hint_mode() == 0) return;  // hints off: the icon is not drawn
    CPictureCtrl::paintEvent(e);
}

void info_hint_pic::mouseMoveEvent(QMouseEvent* e)
{
    // The first move over the icon grabs the mouse and opens the balloon; later moves just test
    // whether the pointer has left, which closes it again.
    if (hint_mode() == 1 && has_hint()) {
        if (!captured_) {
            take_capture();
            show_hint();
        }
        if (outside(*this, e->position().toPoint())) {
            hide_balloon();
            release_capture();
        }
    }
    CPictureCtrl::mouseMoveEvent(e);
}

void info_hint_pic::mousePressEvent(QMouseEvent* e)
{
    // In click mode a left click opens the balloon and the next one closes it, even a click beside
    // the icon, because the mouse is still grabbed.
    if (e->button() == Qt::LeftButton && hint_mode() == 2 && has_hint()) {
        if (captured_) {
            hide_balloon();
            release_capture();
        } else {
            take_capture();
            show_hint();
        }
    }
    CPictureCtrl::mousePressEvent(e);
}

// ---- text_hint_pic ----

QSize find_text_balloon_size(const std::wstring& title, const std::wstring& text, unsigned style)
{
    std::vector<text_run> title_runs, text_runs;
    double title_width = 0, line = 0;
    if (parse_text_markup(title, title_runs)) {
        for (std::size_t i = 0; i < title_runs.size(); ++i) {
            auto r = title_runs[i];
            r.measure();
            line += r.width;
            // A title line ends with a run that closes in a newline, or with the last run.
            const bool ends = (!r.text.empty() && r.text.back() == L'\n') || i + 1 == title_runs.size();
            if (ends) title_width = std::max(title_width, line), line = 0;
        }
    }
    double lower = title_width + 108.9;
    int size[2] = {static_cast<int>(std::max(250.0, lower)), 0};
    title_runs.clear();
    // When either text cannot be parsed, the starting width is returned with height 0.
    if (!parse_text_markup(text, text_runs) || !parse_text_markup(title, title_runs)) return {size[0], size[1]};
    QSize best(size[0], size[1]);
    double best_deviation = DBL_MAX;
    for (int round = 0; round < 10; ++round) {
        bool grew = false;
        text_balloon_result out;
        make_text_balloon(out, size, grew, title_runs, text_runs, style | 8);
        // The layout had to widen the balloon, so later rounds must not go below that width.
        if (grew) lower = size[0];
        const double w = size[0], h = size[1];
        // A height of 0 counts as the worst deviation and avoids a division by zero.
        const double d = h == 0 ? DBL_MAX : 1.61803398875 - w / h;
        if (std::fabs(d) < 0.1) return {size[0], size[1]};
        if (std::fabs(d) < best_deviation) best = QSize(size[0], size[1]), best_deviation = std::fabs(d);
        // Too wide: shrink, but not below the lower bound. Too narrow, for instance 250 by 400:
        // the ideal width is 647, so the next try is 250 + 397 / 5 = 329.
        if (d < 0) size[0] = static_cast<int>(std::max(lower, w - (w - h * 1.61803398875) / 5));
        else size[0] = static_cast<int>(w + (h * 1.61803398875 - w) / 5);
    }
    return best;
}

// The id 99999 keeps the base constructor from adding its default icon, and being nonzero it
// passes the balloon_id test in click_hint_pic.
text_hint_pic::text_hint_pic(std::wstring text, std::wstring title, unsigned style_, QSize size, QWidget* parent)
    : info_hint_pic(99999, parent), style(style_)
{
    set_texts(std::move(text), std::move(title), size);
}

text_hint_pic::text_hint_pic(int text_id, int title_id, unsigned style_, QSize size, QWidget* parent)
    : info_hint_pic(99999, parent), style(style_)
{
    set_text_ids(text_id, title_id, size);
}

// A size with no negative side is taken in 96-dpi units and scaled by the mean dpi: 300 by 200
// becomes 450 by 300 at 144 dpi. A negative side asks for the size to be searched.
void text_hint_pic::set_texts(std::wstring text, std::wstring title, QSize size)
{
    text_ = std::move(text);
    title_ = std::move(title);
    if (size.width() >= 0 && size.height() >= 0) {
        const double dpi = g_picture_registry ? (g_picture_registry->dpi_x + g_picture_registry->dpi_y) / 2 : 96.0;
        const double k = dpi / 96.0;
        balloon_size_ = QSize(round_half_away(size.width() * k), round_half_away(size.height() * k));
    } else {
        find_size();
    }
}

// A negative title_id gives an empty title, and show_hint shows no balloon without a title.
void text_hint_pic::set_text_ids(int text_id, int title_id, QSize size)
{
    set_texts(load_resource_string(text_id), title_id >= 0 ? load_resource_string(title_id) : std::wstring(), size);
}

void text_hint_pic::find_size() { balloon_size_ = find_text_balloon_size(title_, text_, style); }

void text_hint_pic::show_hint()
{
    if (title_.empty() || text_.empty()) return;
    std::vector<text_run> title, text;
    if (!parse_text_markup(title_, title) || !parse_text_markup(text_, text)) return;
    // The layout works on a copy, so growth during drawing does not change the stored size.
    int size[2] = {balloon_size_.width(), balloon_size_.height()};
    bool grew = false;
    text_balloon_result out;
    make_text_balloon(out, size, grew, title, text, style);
    if (out.picture.has_image())
        BalloonHintDialog::instance().show_picture(out.picture, anchor(), placement, tip_fraction);
}

// ---- enh_text_hint_pic ----

enh_text_hint_pic::enh_text_hint_pic(std::wstring text, std::wstring title, int style_, float factor, QWidget* parent)
    : info_hint_pic(99999, parent), style(style_), layout_factor_(factor), title_(std::move(title)), text_(std::move(text))
{
}

// Both ids are loaded as they are; there is no special case for a missing title here.
enh_text_hint_pic::enh_text_hint_pic(int text_id, int title_id, int style_, float factor, QWidget* parent)
    : enh_text_hint_pic(load_resource_string(text_id), load_resource_string(title_id), style_, factor, parent)
{
}

void enh_text_hint_pic::set_texts(std::wstring text, std::wstring title, float factor)
{
    text_ = std::move(text);
    title_ = std::move(title);
    layout_factor_ = factor;
}

void enh_text_hint_pic::show_hint()
{
    // An empty title is accepted only when untitled_shown_ is set; an empty text shows nothing.
    if ((title_.empty() && !untitled_shown_) || text_.empty()) return;
    std::vector<text_run> title, text;
    if (!title_.empty() && !parse_text_markup_with_space_runs(title_, title)) return;
    if (!parse_text_markup_with_space_runs(text_, text)) return;
    text_balloon_result out;
    make_enhanced_text_balloon(out, title, text, style, layout_factor_);
    // The size is a result here, known once the balloon has been drawn, not an input as in
    // text_hint_pic.
    balloon_size_ = QSize(out.picture.width(), out.picture.height());
    if (out.picture.has_image())
        BalloonHintDialog::instance().show_picture(out.picture, anchor(), placement, tip_fraction);
}

// ---- click_hint_pic ----

click_hint_pic::click_hint_pic(QWidget* parent) : click_hint_pic(L"", L"", 2, QSize(-1, -1), parent) {}

// Adds its own list icon, since the id 99999 passed down leaves the control without a picture.
click_hint_pic::click_hint_pic(std::wstring text, std::wstring title, unsigned style_, QSize size, QWidget* parent)
    : text_hint_pic(std::move(text), std::move(title), style_, size, parent)
{
    shared_picture list_icon;
    draw_builtin_picture(list_icon, 8, false, QSize(-1, -1));
    add_shared_picture(list_icon);
}

// popup_open_ is set after the popup is shown; it tells mouseMoveEvent later that a popup has been
// open.
void click_hint_pic::show_popup()
{
    auto popup = get_popup();
    if (!popup || !popup->window()) return;
    popup->show_next_to(parentWidget(), anchor());
    popup_open_ = true;
}

// Clears popup_open_, so the next move over the icon may open the hint at once. An open balloon is
// closed along with its mouse grab.
void click_hint_pic::hide_popup()
{
    auto popup = get_popup();
    if (popup && popup->window()) popup->window()->hide();
    popup_open_ = false;
    if (holds_capture()) {
        hide_balloon();
        release_capture();
    }
}

// Fetches the texts from the popup each time, so the hint follows the popup's current state; the
// size has to be searched again before the balloon is drawn.
void click_hint_pic::show_hint()
{
    auto popup = get_popup();
    if (!popup || !popup->window()) return;
    auto [title, text] = popup->hint_texts();
    title_ = std::move(title);
    text_ = std::move(text);
    find_size();
    text_hint_pic::show_hint();
}

// Skips the base class test of the hint mode: this icon also opens a popup, so it is drawn even
// when hints are off.
void click_hint_pic::paintEvent(QPaintEvent* e) { CPictureCtrl::paintEvent(e); }

void click_hint_pic::mouseMoveEvent(QMouseEvent* e)
{
    auto popup = get_popup();
    // An open popup takes the place of the hint, so a balloon still showing is closed and the
    // mouse is given back.
    if (popup && popup->window() && popup->window()->isVisible()) {
        if (holds_capture()) {
            release_capture();
            hide_balloon();
        }
    } else if (balloon_id != 0) {
        // popup_open_ holds back the balloon for the first move after the popup has vanished by
        // itself; that move clears the flag, and the next one may open the hint.
        if (!holds_capture() && !popup_open_) {
            take_capture();
            show_hint();
        }
        if (outside(*this, e->position().toPoint())) {
            hide_balloon();
            release_capture();
        }
        popup_open_ = false;
    }
    // Goes straight to CPictureCtrl, so the hint mode rules of info_hint_pic do not run on top of
    // these.
    CPictureCtrl::mouseMoveEvent(e);
}

void click_hint_pic::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) show_popup();
    CPictureCtrl::mousePressEvent(e);
}

// ---- the information icon ----

int information_icon_side() { return mm_to_pixels(5.5); }

// Gives a control the information icon at a square size; a side of 0 or less means the default
// size. The picture is added only to a control without one, so repeated calls do not pile up
// copies.
void show_information_icon(info_hint_pic& picture, int side)
{
    constexpr int information_picture = 843;
    if (g_picture_registry && picture.picture_count() == 0)
        picture.add_shared_picture(g_picture_registry->get_cached_bitmap(information_picture));
    const int s = side > 0 ? side : information_icon_side();
    picture.setFixedSize(s, s);
    // The picture is made larger than the icon: scaled into the square, the
    // whole circle shows.
    picture.rescale_current_picture(true);
}
