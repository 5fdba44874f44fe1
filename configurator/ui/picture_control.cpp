/*
 * A widget that shows one picture out of a list, scaled to its own size, and turns mouse, wheel
 * and key input into signals. pictures_ and picture_rects_ run in parallel and are filled through
 * store(); current_index_ picks the entry on show and may point at none. Setters obtain a
 * shared_picture, store it and go through show_picture() or fit_window_to_picture(), which both
 * lead to scale_picture(); paintEvent() then draws the entry. On release, the mouse position is
 * measured against the current rectangle and tested against the click regions before the control's
 * own notification is considered.
 */
#include "configurator/ui/picture_control.h"

#include "configurator/ui/picture_registry.h"
#include "configurator/ui/picture_size.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <atomic>
#include <cmath>

namespace {
std::atomic<std::uint64_t> bitmap_serial{0};

double relative(int v, int origin, int extent, bool clamp)
{
    if (clamp) {
        if (v - origin < 0) return 0;
        if (v - origin > extent) return 100;
    }
    // Percentages run from 0 at the first pixel to 100 at the last: with origin 10 and extent 101,
    // v = 60 gives 50. An extent of 1 would divide by zero.
    if (extent <= 1) return 0;
    return (v - origin) * 100.0 / (extent - 1);
}

std::uint16_t word_of(double percent)
{
    // Maps 0 to 100 percent onto 0 to 65535 and cuts the fraction: 50 gives 32767. Positions left
    // unclamped, such as -5 percent, end at the nearest limit.
    return static_cast<std::uint16_t>(std::clamp(std::trunc(percent * 655.35), 0.0, 65535.0));
}
}  // namespace

std::uint32_t relative_position_word(int x, int y, const QRect& p, bool clamp, double* px, double* py)
{
    const double fx = relative(x, p.x(), p.width(), clamp);
    const double fy = relative(y, p.y(), p.height(), clamp);
    if (px) *px = fx;
    if (py) *py = fy;
    // x sits in the low half, y in the high half. The cast comes before the shift because a 16-bit
    // value would be promoted to int and could run into its sign bit.
    return word_of(fx) | (std::uint32_t{word_of(fy)} << 16);
}

// Regions are in percent of the picture with their edges left out, and the earliest match wins
// where they overlap. The pointer refers into the vector and is good until that changes.
const click_region* find_click_region(const std::vector<click_region>& regions, double px, double py)
{
    for (const auto& r : regions)
        if (r.x_min < px && px < r.x_max && r.y_min < py && py < r.y_max) return &r;
    return nullptr;
}

// Fits by width and falls back to the height if the picture would be too tall: window 200 by 100
// and picture 400 by 400 give 0.5, then 0.25, hence a target of 100 by 100 at x 50. An empty
// picture gives 1.0 and leaves the target untouched.
double fit_picture_scale(QSize window, QSize picture, bool centre_vertically, QRect* target)
{
    if (picture.width() <= 0 || picture.height() <= 0) return 1.0;
    double s = static_cast<double>(window.width()) / picture.width();
    if (picture.height() * s > window.height()) s = static_cast<double>(window.height()) / picture.height();
    const int tw = static_cast<int>(s * picture.width());
    const int th = static_cast<int>(s * picture.height());
    const int x = (window.width() - tw) / 2;
    const int y = centre_vertically ? (window.height() - th) / 2 : 0;
    if (target) *target = QRect(x, y, tw, th);
    return s;
}

// Looks for free space to the right of and below the origin: first a square by bisection, then a
// stretch in each direction. Bisection works because a rectangle that hits a sibling still hits it
// when it grows. Without siblings the result is empty, which fit_window_to_picture() takes as a
// sign to keep the geometry.
QRect find_free_rect(QPoint origin, QSize parent, const std::vector<QRect>& siblings, bool width_first)
{
    const int x0 = origin.x(), y0 = origin.y();
    if (siblings.empty()) return QRect(QPoint(x0, y0), QSize(0, 0));
    auto collides = [&](int x1, int y1) {
        for (const QRect& s : siblings) {
            const int sx = s.left(), sy = s.top(), ex = s.left() + s.width(), ey = s.top() + s.height();
            if (x0 <= sx && sx <= x1 && y0 <= sy && sy <= y1) return true;
            if (x0 <= sx && sx <= x1 && sy < y0 && y0 <= ey) return true;
            if (sx < x0 && x0 <= ex && y0 <= sy && sy <= y1) return true;
        }
        return false;
    };
    const int W = parent.width(), H = parent.height();
    bool found = false;
    int bx = x0, by = y0;
    // With 100 pixels free and nothing in the way, the probes are 50, 75, 88, 94, 97 and 99, after
    // which lo meets hi; the side found is 99.
    for (int lo = 0, hi = W - x0; lo < hi;) {
        const int mid = (lo + hi) / 2;
        if (!collides(x0 + mid, y0 + mid)) bx = x0 + mid, by = y0 + mid, lo = mid + 1, found = true;
        else hi = mid - 1;
    }
    // No square fits at all: the origin itself, not a corner outside the parent.
    if (!found) return QRect(QPoint(x0, y0), QSize(0, 0));
    auto width_pass = [&] {
        for (int lo = bx - x0, hi = W - x0; lo < hi;) {
            const int mid = (lo + hi) / 2;
            if (!collides(x0 + mid, by)) bx = x0 + mid, lo = mid + 1;
            else hi = mid - 1;
        }
    };
    auto height_pass = [&] {
        for (int lo = by - y0, hi = H - y0; lo < hi;) {
            const int mid = (lo + hi) / 2;
            if (!collides(bx, y0 + mid)) by = y0 + mid, lo = mid + 1;
            else hi = mid - 1;
        }
    };
    // Each pass starts from the corner the other has left, so the first one gets the space and the
    // order decides between wide and tall.
    if (width_first) width_pass(), height_pass();
    else height_pass(), width_pass();
    return QRect(x0, y0, bx - x0, by - y0);
}

int swatch_white_alpha(std::uint32_t fill_colour)
{
    const int W = static_cast<int>(fill_colour >> 24);
    if (W < 1 || W > 254) return 0;
    const int sum = static_cast<int>((fill_colour & 0xFF) + ((fill_colour >> 8) & 0xFF) + ((fill_colour >> 16) & 0xFF));
    // For 0x40202020, W is 64 and sum 96, so alpha is 64 * 254 / 192 = 84. Black has sum 0 and
    // takes W itself, which avoids the division; small sums can lead past 255 and are cut back to
    // it.
    const int alpha = sum == 0 ? W : W * 254 / (2 * sum);
    return std::min(alpha, 255);
}

CPictureCtrl::CPictureCtrl(QWidget* parent) : QWidget(parent)
{
    const QColor face = palette().color(QPalette::Button);
    // Takes three quarters of v + 80, plus 1: 0 becomes 61, 240 becomes 241 and 255 becomes 252,
    // so the result fits the byte. Red goes into the low byte, where paintEvent() looks for it.
    auto ch = [](int v) { return static_cast<std::uint32_t>(((v + 80) * 3) / 4 + 1) & 0xFF; };
    fill_colour = ch(face.red()) | (ch(face.green()) << 8) | (ch(face.blue()) << 16);
    // Needed for moves without a pressed button, which mouseMoveEvent() reports too under
    // drag_notify.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Keeps the two lists the same length. An index outside the list, negative ones included, appends.
// The size is read before the picture is moved from.
void CPictureCtrl::store(int index, shared_picture picture)
{
    const QRect rect(0, 0, picture.width(), picture.height());
    if (index >= 0 && index < picture_count()) {
        pictures_[index] = std::move(picture);
        picture_rects_[index] = rect;
    } else {
        pictures_.push_back(std::move(picture));
        picture_rects_.push_back(rect);
    }
}

const shared_picture* CPictureCtrl::picture_at(int index) const
{
    return index >= 0 && index < picture_count() ? &pictures_[index] : nullptr;
}

bool CPictureCtrl::set_picture(int picture_id, int index)
{
    if (!g_picture_registry) return false;
    if (index >= 0 && index < picture_count()) {
        // Asks for the key alone first; if the slot already holds that picture, nothing is fetched
        // in full, and the current index does not change either.
        shared_picture key;
        g_picture_registry->get_picture(key, picture_id, true);
        if (key.key == pictures_[index].key) return true;
    }
    shared_picture p;
    g_picture_registry->get_picture(p, picture_id);
    ++loads_;
    const bool ok = p.has_image();
    const int slot = index < picture_count() ? index : picture_count();
    store(index, std::move(p));
    show_picture(slot);
    return ok;
}

bool CPictureCtrl::set_shared_picture(shared_picture picture, int index)
{
    if (!picture.has_image()) return false;
    const int slot = index >= 0 && index < picture_count() ? index : picture_count();
    store(index, std::move(picture));
    show_picture(slot);
    return true;
}

bool CPictureCtrl::set_bitmap(QImage bitmap, int index)
{
    if (bitmap.isNull()) return false;
    shared_picture p;
    p.image = share_image(std::move(bitmap));
    // A number of its own for every bitmap handed in, so no two share a key.
    p.key = sha1_digest("picture control bitmap");
    p.key.add_value(bitmap_serial.fetch_add(1));
    return set_shared_picture(std::move(p), index);
}

// The list may grow up to index 19 here, and gaps are filled with empty pictures so that the index
// is valid. If the slot already holds this key, the call ends without a new fit.
void CPictureCtrl::set_picture_and_fit(int picture_id, bool centre_vertically, int index)
{
    if (!g_picture_registry || index < 0) return;
    if (index < picture_count()) {
        shared_picture key;
        g_picture_registry->get_picture(key, picture_id, true);
        if (key.key == pictures_[index].key) return;
    } else if (index > 19) {
        return;
    }
    shared_picture p;
    g_picture_registry->get_picture(p, picture_id);
    ++loads_;
    while (picture_count() <= index) store(picture_count(), {});
    store(index, std::move(p));
    current_index_ = index;
    if (pictures_[index].has_image()) fit_window_to_picture(index, centre_vertically);
}

void CPictureCtrl::set_shared_picture_and_fit(shared_picture picture, bool centre_vertically, int index)
{
    if (!picture.has_image() || index < 0 || index > 19) return;
    while (picture_count() <= index) store(picture_count(), {});
    store(index, std::move(picture));
    current_index_ = index;
    fit_window_to_picture(index, centre_vertically);
}

bool CPictureCtrl::add_picture(int picture_id)
{
    shared_picture p;
    if (g_picture_registry) g_picture_registry->get_picture(p, picture_id);
    const bool ok = p.has_image();
    store(picture_count(), std::move(p));
    return ok;
}

bool CPictureCtrl::add_shared_picture(shared_picture picture)
{
    if (!picture.has_image()) return false;
    store(picture_count(), std::move(picture));
    return true;
}

void CPictureCtrl::clear_pictures()
{
    // current_index_ stays as it was; picture_at() answers null for it, and no picture is painted
    // until the slot exists again.
    pictures_.clear();
    picture_rects_.clear();
}

void CPictureCtrl::remove_all_pictures()
{
    clear_pictures();
    regions_.clear();
}

bool CPictureCtrl::has_picture_at(const shared_picture& picture, int index) const
{
    return index >= 0 && index < picture_count() && pictures_[index].key == picture.key;
}

void CPictureCtrl::show_picture(int index)
{
    current_index_ = index;
    if (index < 0 || index >= picture_count()) {
        update();
        return;
    }
    // Nothing to do when this key is on show at scale 1. After a fit with another scale,
    // scale_picture() runs once more.
    if (pictures_[index].key == shown_key_ && fit_scale_ == 1.0) return;
    shown_key_ = pictures_[index].key;
    scale_picture(index, false);
    update();
}

// The scaled copy replaces the stored picture, so the full-size one is gone from the list. The
// copy is as large as the window, so a further call with the window unchanged finds scale 1 and
// stops.
void CPictureCtrl::scale_picture(int index, bool centre_vertically)
{
    if (index < 0 || index >= picture_count() || !pictures_[index].has_image()) return;
    const QSize window = size();
    const QSize picture = pictures_[index].image->size();
    QRect target;
    const double s = fit_picture_scale(window, picture, centre_vertically, &target);
    fit_scale_ = s;
    if (s == 1.0 || window.isEmpty()) return;
    QImage scaled = make_argb_bitmap(window.width(), window.height(), 0);
    if (scaled.isNull()) return;
    // Made in the window's pixels: shown one to one at the screen's resolution.
    const int screen_dots_per_metre = static_cast<int>(std::lround(screen_dpi() / 0.0254));
    scaled.setDotsPerMeterX(screen_dots_per_metre);
    scaled.setDotsPerMeterY(screen_dots_per_metre);
    {
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(target), *pictures_[index].image);
    }
    shared_picture replaced;
    replaced.key = pictures_[index].key;  // still recognised by its key
    replaced.image = share_image(std::move(scaled));
    pictures_[index] = std::move(replaced);
    // Only the part the picture covers, without the margins, so that clicks are measured against
    // the picture and not the window.
    picture_rects_[index] = target;
    update();
}

void CPictureCtrl::fit_window_to_picture(int index, bool centre_vertically)
{
    if (QWidget* parent = parentWidget()) {
        std::vector<QRect> siblings;
        // Takes in nested widgets too, hence the mapping into the parent's coordinates; the
        // control's own children are left out.
        for (QWidget* w : parent->findChildren<QWidget*>())
            if (w != this && !isAncestorOf(w) && w->isVisibleTo(parent))
                siblings.push_back(QRect(w->mapTo(parent, QPoint(0, 0)), w->size()));
        const QRect free = find_free_rect(pos(), parent->size(), siblings);
        const shared_picture* p = picture_at(index);
        // The control takes the free area only when that matches the picture in neither width nor
        // height, and an empty area is passed over. This must come before scale_picture(), which
        // reads the window's size.
        if (!p || (free.width() != p->width() && free.height() != p->height()))
            if (!free.isEmpty()) setGeometry(free);
    }
    scale_picture(index, centre_vertically);
    if (index == current_index_) show_picture(index);
}

void CPictureCtrl::select_and_fit(int index, bool centre_vertically)
{
    current_index_ = index;
    fit_window_to_picture(index, centre_vertically);
}

QRect CPictureCtrl::get_current_picture_rect() const
{
    if (current_index_ < 0 || current_index_ >= picture_count()) return {};
    return picture_rects_[current_index_].translated(picture_offset);
}

int CPictureCtrl::add_regions(const click_region* regions, int count)
{
    if (!regions || count <= 0) return 0;
    regions_.insert(regions_.end(), regions, regions + count);
    return count;
}

void CPictureCtrl::set_marker(int x, int y)
{
    if (marker_ == QPoint(x, y)) return;
    marker_ = QPoint(x, y);
    update();
}

void CPictureCtrl::set_marker_relative(double fx, double fy)
{
    const QRect r = current_index_ >= 0 && current_index_ < picture_count() ? picture_rects_[current_index_] : QRect();
    // fx and fy are fractions, not percent: in a rectangle of 100 by 100 at (50, 0), 0.25 and 0.5
    // give (75, 50). Without a picture the marker goes to (0, 0).
    set_marker(static_cast<int>(std::lround(r.width() * fx + r.x())), static_cast<int>(std::lround(r.height() * fy + r.y())));
}

void CPictureCtrl::set_fill_colour(std::uint32_t colour, bool known)
{
    if (colour == fill_colour && known == fill_colour_known) return;
    fill_colour = colour;
    fill_colour_known = known;
    update();
}

bool CPictureCtrl::choose_menu_item(int index)
{
    if (index < 0 || index >= 20 || index >= static_cast<int>(menu_items_.size())) return false;
    if (menu_items_[index].value < 0) return false;
    emit menu_chosen(menu_items_[index].value);
    return true;
}

std::uint32_t CPictureCtrl::position_word(QPoint p, bool clamp) const
{
    // Plain pixels in two 16-bit halves; the mask keeps a negative x out of the half that belongs
    // to y: -1 becomes 0xFFFF.
    if (raw_coordinates) return (static_cast<std::uint32_t>(p.x()) & 0xFFFF) | (static_cast<std::uint32_t>(p.y()) << 16);
    return relative_position_word(p.x(), p.y(), get_current_picture_rect(), clamp);
}

QSize shown_picture_size(const CPictureCtrl& control)
{
    const shared_picture* picture = control.picture_at(control.current_index());
    if (!picture || !picture->has_image()) return {};
    const QImage& image = *picture->image;
    // Scales from the image's own resolution to the screen's: 400 pixels at 7559 dots per metre,
    // about 192 dpi, take 200 on a 96 dpi screen. Fractions are cut both before and after the
    // zoom.
    const double fx = image.dotsPerMeterX() > 0 ? screen_dpi() / (image.dotsPerMeterX() * 0.0254) : 1.0;
    const double fy = image.dotsPerMeterY() > 0 ? screen_dpi() / (image.dotsPerMeterY() * 0.0254) : 1.0;
    return {static_cast<int>(static_cast<int>(image.width() * fx) * control.zoom),
            static_cast<int>(static_cast<int>(image.height() * fy) * control.zoom)};
}

void CPictureCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect client = rect();
    if (swatch_mode && fill_colour_known) {
        p.fillRect(client, QColor(fill_colour & 0xFF, (fill_colour >> 8) & 0xFF, (fill_colour >> 16) & 0xFF));
        if (const int a = swatch_white_alpha(fill_colour)) p.fillRect(client, QColor(255, 255, 255, a));
        if (swatch_frame) {
            p.setPen(QPen(argb_colour(0x50000000), 0.9));
            p.drawRect(QRectF(0, 0, width() - 1, height() - 1));
        }
    } else if (swatch_mode) {
        // Unknown colour: a grey and white checkerboard.
        for (int y = 0; y < height(); y += 8)
            for (int x = 0; x < width(); x += 8)
                p.fillRect(x, y, 8, 8, ((x / 8 + y / 8) % 2) ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    } else if (level_bar) {
        p.fillRect(QRect(0, 0, static_cast<int>(width() * std::clamp(level, 0.0, 1.0)), height()), argb_colour(0xFF397DC6));
        p.setPen(QPen(argb_colour(0x50000000), 0.9));
        p.drawRect(QRectF(0, 0, width() - 1, height() - 1));
    }
    const shared_picture* picture = picture_at(current_index_);
    if (picture && picture->has_image()) {
        const QImage& image = *picture->image;
        const QRect target(picture_offset, shown_picture_size(*this));
        if (isEnabled()) p.drawImage(target, image);
        else p.drawImage(target, apply_colour_matrix(image, greyed_matrix));
        // Records what is on the screen, for show_picture() to compare with.
        shown_key_ = picture->key;
    }
    if (isEnabled() && !windowTitle().isEmpty()) {
        p.setPen(argb_colour(0xFF141414));
        p.drawText(client, Qt::AlignCenter, windowTitle());
    }
    // A wide light cross under a thin dark one shows up on dark and light pictures alike. The arms
    // start 2 pixels from the centre, which keeps the marked point itself visible.
    if (marker_visible) {
        const double mx = marker_.x(), my = marker_.y();
        p.setPen(QPen(argb_colour(0x5FFFFFFF), 3.1));
        p.drawLine(QPointF(mx - 0.4, my - 20), QPointF(mx - 0.4, my - 2));
        p.drawLine(QPointF(mx - 0.4, my + 2), QPointF(mx - 0.4, my + 20));
        p.drawLine(QPointF(mx - 20, my - 0.4), QPointF(mx - 2, my - 0.4));
        p.drawLine(QPointF(mx + 2, my - 0.4), QPointF(mx + 20, my - 0.4));
        p.setPen(QPen(argb_colour(0x5F141414), 1));
        p.drawLine(QPointF(mx, my - 10), QPointF(mx, my - 2));
        p.drawLine(QPointF(mx, my + 2), QPointF(mx, my + 10));
        p.drawLine(QPointF(mx - 10, my), QPointF(mx - 2, my));
        p.drawLine(QPointF(mx + 2, my), QPointF(mx + 10, my));
    }
    if (sunken_edge) {
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(Qt::NoBrush);
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(client.adjusted(1, 1, -2, -2));
    }
}

void CPictureCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    button_down_ = true;
    if (drag_notify) {
        grabMouse();
        emit notify(position_word(e->position().toPoint(), false), picture_notify_down);
    } else if (hover_swap && picture_count() >= 3) {
        // Under hover_swap, entry 0 is the normal picture, 1 the hovered and 2 the pressed one.
        show_picture(2);
    }
}

void CPictureCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    if (QWidget::mouseGrabber() == this) releaseMouse();
    if (!button_down_) return;
    button_down_ = false;
    if (hover_swap && picture_count() >= 3) show_picture(0);
    const QRect r = get_current_picture_rect();
    if (r.width() <= 0 || r.height() <= 0) return;
    double px = 0, py = 0;
    const QPoint at = e->position().toPoint();
    const std::uint32_t word = raw_coordinates ? position_word(at, true)
                                               : relative_position_word(at.x(), at.y(), r, true, &px, &py);
    // In raw mode the word holds pixels, but the regions are in percent, so px and py are worked
    // out separately.
    if (raw_coordinates) relative_position_word(at.x(), at.y(), r, true, &px, &py);
    // At most one notification leaves per release, in this order: region hit, click, end of drag.
    // With click_notify on, picture_notify_drag_end is not sent.
    if (const click_region* hit = find_click_region(regions_, px, py)) emit notify(word, static_cast<std::uint32_t>(hit->id));
    else if (click_notify) emit notify(word, static_cast<std::uint32_t>(control_id));
    else if (drag_notify) emit notify(word, picture_notify_drag_end);
}

void CPictureCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (drag_notify) emit notify(position_word(e->position().toPoint(), false), picture_notify_move);
}

void CPictureCtrl::wheelEvent(QWheelEvent* e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) return e->ignore();
    // The signed step is kept as 16 bits in the low half of the code: -120 becomes 0xFF88.
    const std::uint32_t delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(e->angleDelta().y()));
    emit notify(position_word(e->position().toPoint(), false), picture_notify_wheel | delta);
    e->accept();
}

void CPictureCtrl::enterEvent(QEnterEvent*)
{
    if (hover_swap && current_index_ == 0 && picture_count() >= 2) show_picture(1);
}

void CPictureCtrl::leaveEvent(QEvent*)
{
    // A pressed picture, index 2, stays on show until the release puts back 0.
    if (hover_swap && current_index_ == 1) show_picture(0);
}

void CPictureCtrl::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) space_down_ = true;
    QWidget::keyPressEvent(e);
}

void CPictureCtrl::keyReleaseEvent(QKeyEvent* e)
{
    // Counts only when the press was seen here too, so a space key pressed in another widget and
    // released in this one triggers nothing.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && space_down_) {
        space_down_ = false;
        emit clicked_by_key();
    }
    QWidget::keyReleaseEvent(e);
}

void CPictureCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    if (menu_items_.empty()) return QWidget::contextMenuEvent(e);
    QMenu menu(this);
    for (std::size_t i = 0; i < menu_items_.size(); ++i) {
        const auto& item = menu_items_[i];
        if (item.value < 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(item.text);
        a->setCheckable((item.value & (1 << 30)) != 0);
        a->setChecked((item.value & (1 << 30)) != 0);
        // The action carries the index in menu_items_, separators counted, as choose_menu_item()
        // expects.
        a->setData(static_cast<int>(i));
    }
    if (QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())))) choose_menu_item(chosen->data().toInt());
    update();
}

// Takes over the placeholder's parent, name, geometry, visibility and stacking order, then deletes
// it, so the caller's pointer to it is no longer valid. Without a placeholder or a parent nothing
// changes.
bool CPictureCtrl::create_over_dlg_item(QWidget* placeholder, bool resize)
{
    if (!placeholder || !placeholder->parentWidget()) return false;
    QWidget* parent = placeholder->parentWidget();
    QRect r = placeholder->geometry();
    // isHidden() tells whether the widget itself was hidden; isVisible() would also be false in a
    // dialog that is not yet shown.
    const bool visible = !placeholder->isHidden();
    const QString name = placeholder->objectName();
    resize_on_create = resize;
    const shared_picture* first = picture_at(0);
    if (first && first->has_image()) {
        const QImage& image = *first->image;
        const double fx = image.dotsPerMeterX() > 0 ? screen_dpi() / (image.dotsPerMeterX() * 0.0254) : 1.0;
        const double fy = image.dotsPerMeterY() > 0 ? screen_dpi() / (image.dotsPerMeterY() * 0.0254) : 1.0;
        // Rounded: resolutions are stored in whole dots per metre.
        if (resize) r.setSize(QSize(static_cast<int>(std::lround(image.width() * fx)), static_cast<int>(std::lround(image.height() * fy))));
    }
    setParent(parent);
    setObjectName(name);
    setGeometry(r);
    // Done while the placeholder still marks the place, and after setParent(), because only
    // siblings can be stacked. setParent() also hides the widget, so setVisible() has to follow.
    stackUnder(placeholder);
    delete placeholder;
    setVisible(visible);
    update();
    return true;
}

void CPictureCtrl::set_tooltip(const QString& text, const QString& title)
{
    if (text.isEmpty()) {
        setToolTip({});
        return;
    }
    // With a title the tip is rich text, so both parts are escaped to show angle brackets
    // literally. The two-argument arg() fills both marks in one pass, so a %2 inside the title is
    // not replaced.
    setToolTip(title.isEmpty() ? text : QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
}
