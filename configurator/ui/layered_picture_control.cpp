/*
 * Draws a widget from prepared picture items and text items. Adding or replacing an item works out
 * its rectangle with layered_item_rect, scales the picture once into a bitmap of that size and
 * stores both; painting combines these in an off-screen image that reaches the widget in one draw.
 * Callers address items by index, which stays valid because items are appended or replaced in
 * place and not removed. A resize does not recompute rectangles, so the control needs its final
 * size before items with an empty placement are added.
 */
#include "configurator/ui/layered_picture_control.h"

#include "configurator/ui/picture_registry.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

std::optional<QRect> layered_item_rect(QSize picture, QRect placement, int flags, QSize client)
{
    const int iw = picture.width(), ih = picture.height();
    if (iw < 1 || ih < 1) return std::nullopt;
    // An empty placement falls back to the client area; the second test catches a client area that
    // is empty too, so the divisions below work on real sizes.
    if (placement.width() < 1 || placement.height() < 1) placement = QRect(QPoint(0, 0), client);
    if (placement.width() < 1 || placement.height() < 1) return std::nullopt;
    int x = placement.x(), y = placement.y();
    const int w = placement.width(), h = placement.height();
    float sx = 1, sy = 1;
    const int vertical = flags & 12, horizontal = flags & 48;
    const float a = static_cast<float>(w) / static_cast<float>(iw), b = static_cast<float>(h) / static_cast<float>(ih);
    // Alignment bits count only for fit and cover. Natural size and stretch keep the placement's
    // top left corner.
    switch (flags & 3) {
    case 1: sx = a, sy = b; break;
    case 2:
        // Fit takes the smaller ratio and aligns along the axis with room left. A 200x100 picture
        // in a 100x100 placement has a = 0.5 and b = 1, is drawn 100x50, and with vertical 12
        // moves down by (100 - 50) / 2 = 25.
        if (b > a) {
            sx = sy = a;
            const int drawn = static_cast<int>(ih * a);
            if (vertical == 8) y = y + h - drawn;
            else if (vertical == 12) y = y + (h - drawn) / 2;
        } else {
            sx = sy = b;
            const int drawn = static_cast<int>(iw * b);
            if (horizontal == 32) x = x + w - drawn;
            else if (horizontal == 48) x = x + (w - drawn) / 2;
        }
        break;
    case 3:
        // Cover takes the larger ratio, so the result may reach outside the placement. The same
        // 200x100 picture in 100x100 stays 200 wide, and horizontal 48 moves it left by (200 -
        // 100) / 2 = 50.
        if (a > b) {
            const int drawn = static_cast<int>(ih * a);
            if (vertical == 8) y = y + h - drawn;
            else if (vertical == 12) y = y - (drawn - h) / 2;
        } else {
            const int drawn = static_cast<int>(iw * b);
            if (horizontal == 32) x = x + w - drawn;
            else if (horizontal == 48) x = x - (drawn - w) / 2;
        }
        sx = sy = std::max(a, b);
        break;
    default: break;
    }
    return QRect(x, y, static_cast<int>(std::lround(iw * sx)), static_cast<int>(std::lround(ih * sy)));
}

adv_picture_ctrl::adv_picture_ctrl(QWidget* parent) : QWidget(parent) {}

// On success the placeholder is deleted, so the caller's pointer to it must not be used again; on
// false it is left untouched.
bool adv_picture_ctrl::create_over_dlg_item(QWidget* placeholder)
{
    if (!placeholder || !placeholder->parentWidget()) return false;
    const QRect r = placeholder->geometry();
    // isHidden, unlike isVisible, reports only the widget's own state, so a placeholder on a page
    // not yet shown still counts as visible.
    const bool visible = !placeholder->isHidden();
    // setParent comes first because stackUnder needs both widgets under one parent. It also hides
    // this widget, which is why the visibility is set again at the end.
    setParent(placeholder->parentWidget());
    setObjectName(placeholder->objectName());
    setGeometry(r);
    stackUnder(placeholder);
    delete placeholder;
    setVisible(visible);
    update();
    return true;
}

std::optional<adv_picture_ctrl::item> adv_picture_ctrl::make_item(const shared_picture& picture, int flags,
                                                                   const QRect& placement) const
{
    if (!picture.has_image()) return std::nullopt;
    const auto r = layered_item_rect(picture.image->size(), placement, flags, size());
    // Rounding can shrink a thin picture to nothing: 100x1 fitted into 20x20 has the scale 0.2,
    // and its height rounds to 0.
    if (!r || r->width() < 1 || r->height() < 1) return std::nullopt;
    QImage bitmap = make_argb_bitmap(r->width(), r->height(), 0);
    if (bitmap.isNull()) return std::nullopt;
    {
        // The painter lives in its own block so that it has finished with the bitmap before the
        // conversion below.
        QPainter g(&bitmap);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(QRectF(0, 0, r->width(), r->height()), *picture.image);
    }
    return item{*r, share_image(bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied)), picture.key, flags};
}

// Returns the new item's index, or -1 when no bitmap could be made. No repaint is requested here,
// unlike in replace_item.
int adv_picture_ctrl::add_item(shared_picture picture, int flags, const QRect& placement)
{
    auto made = make_item(picture, flags, placement);
    if (!made) return -1;
    items_.push_back(std::move(*made));
    return static_cast<int>(items_.size()) - 1;
}

int adv_picture_ctrl::add_item_by_id(int picture_id, int flags, const QRect& placement)
{
    if (!g_picture_registry) return -1;
    shared_picture picture;
    g_picture_registry->get_picture(picture, picture_id);
    return add_item(picture, flags, placement);
}

// The item's present rectangle becomes the placement, not the one first given. If a fitted picture
// had shrunk a 100x100 placement to 100x50, a square picture put in its place is drawn 50x50;
// replace_item takes the full placement again.
bool adv_picture_ctrl::replace_item_picture(int index, shared_picture picture)
{
    if (index < 0 || index >= item_count()) return false;
    return replace_item(index, std::move(picture), items_[static_cast<std::size_t>(index)].rect,
                        items_[static_cast<std::size_t>(index)].flags);
}

bool adv_picture_ctrl::replace_item(int index, shared_picture picture, const QRect& placement, int flags)
{
    if (index < 0 || index >= item_count()) return false;
    // The new item is complete before the old one is overwritten. A failure therefore keeps the
    // old picture, and placement may refer to the old item's own rectangle, as it does when
    // replace_item_picture calls.
    auto made = make_item(picture, flags, placement);
    if (!made) return false;
    items_[static_cast<std::size_t>(index)] = std::move(*made);
    update();
    return true;
}

QRect adv_picture_ctrl::get_item_rect(int index) const
{
    if (index < 0 || index >= item_count()) return {0, 0, 0, 0};
    return items_[static_cast<std::size_t>(index)].rect;
}

// Moves the item without scaling its bitmap again, since render uses only the top left corner. The
// size matters to get_item_rect and as the placement of a later replace_item_picture. The caller
// asks for the repaint.
void adv_picture_ctrl::set_item_rect(int index, const QRect& r)
{
    if (index < 0 || index >= item_count()) return;
    items_[static_cast<std::size_t>(index)].rect = r;
}

int adv_picture_ctrl::item_flags(int index) const
{
    return index < 0 || index >= item_count() ? 0 : items_[static_cast<std::size_t>(index)].flags;
}

const sha1_digest* adv_picture_ctrl::item_key(int index) const
{
    return index < 0 || index >= item_count() ? nullptr : &items_[static_cast<std::size_t>(index)].key;
}

void adv_picture_ctrl::set_item_visible(int index, bool visible)
{
    if (index < 0 || index >= item_count()) return;
    auto& f = items_[static_cast<std::size_t>(index)].flags;
    f = visible ? (f | item_visible) : (f & ~item_visible);
    update();
}

// Shows one base layer item and hides the other base items. The mask 0x3C0 selects the layer bits,
// so top layer items keep their visibility, and an index outside the base layer changes nothing.
void adv_picture_ctrl::show_exclusive(int index)
{
    if (index < 0 || index >= item_count()) return;
    if ((items_[static_cast<std::size_t>(index)].flags & 0x3C0) != 0) return;
    for (auto& i : items_)
        if ((i.flags & 0x3C0) == 0) i.flags &= ~item_visible;
    items_[static_cast<std::size_t>(index)].flags |= item_visible;
    update();
}

void adv_picture_ctrl::set_font_size(int size, int weight)
{
    if (parentWidget()) {
        QFont f = parentWidget()->font();
        // Pixels as the indicators were laid out for: size x 72 / dpi.
        const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        // At 96 dpi a size of 16 gives 16 x 72 / 96 = 12 pixels. The lower bound keeps the pixel
        // size positive, as QFont requires.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 72.0 / dpi))));
        // The weight is on the 100 (thin) to 900 (black) scale the font
        // takes as it is: 400 regular, 500 medium, 700 bold.
        f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
        // render draws text items only once font_ is set, so a control with text needs
        // set_font_size or set_font_weight called first.
        font_ = f;
        setFont(f);
    }
    update();
}

void adv_picture_ctrl::set_font_weight(int weight)
{
    // Starting from the control's own font keeps its family and size, and works without a parent.
    QFont f = font();
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font_ = f;
    setFont(f);
    update();
}

QImage adv_picture_ctrl::render() const
{
    // At least one pixel each way, because a painter cannot open on an empty image.
    QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    QPainter g(&buffer);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    // The bytes run from red at the bottom to alpha at the top: 0x80FF0000 is blue at alpha 128.
    if ((background_colour >> 24) != 0) {
        const std::uint32_t c = background_colour;
        g.fillRect(rect(), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (c >> 24) & 0xFF));
        g.setPen(QPen(argb_colour(0x40000000), 1));
        // A one pixel pen draws the right and bottom lines at x + width and y + height, so the
        // size is reduced by one to keep them inside the widget.
        g.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
    // The mask 0x7C0 covers the layer bits and the visible bit together: 1024 matches the base
    // pass and 1088 the top pass. Within a layer, later items cover earlier ones.
    for (int layer : {0, item_top_layer})
        for (const auto& i : items_)
            if ((i.flags & 0x7C0) == (item_visible | layer) && i.bitmap) g.drawImage(i.rect.topLeft(), *i.bitmap);
    if (!text_items.empty() && font_) {
        g.setFont(*font_);
        for (const auto& t : text_items) {
            g.setPen(QColor(t.colour & 0xFF, (t.colour >> 8) & 0xFF, (t.colour >> 16) & 0xFF));
            g.drawText(t.rect, t.format, QString::fromStdWString(t.text));
        }
    }
    return buffer;
}

int adv_picture_ctrl::add_text_item(const std::wstring& text, const QRect& rect, int alignment)
{
    text_items.push_back({0xFF000000u, text, rect, alignment});
    return static_cast<int>(text_items.size()) - 1;
}

// A negative index converts to a huge unsigned value and so ends in the -1 branch.
int adv_picture_ctrl::set_text_item(unsigned index, const std::wstring& text)
{
    if (index == text_items.size()) {
        text_items.push_back({0xFF000000u, text, QRect(), new_text_alignment});
        return static_cast<int>(index);
    }
    if (index > text_items.size()) return -1;
    layered_text_item& item = text_items[index];
    if (item.text != text) {
        item.text = text;
        update();
    }
    return static_cast<int>(index);
}

// Pairs with set_text_item: whichever is called first for the next free index creates the item,
// and the other fills in the rest.
int adv_picture_ctrl::set_text_item_frame(unsigned index, const QRect& rect, int alignment, std::uint32_t colour)
{
    if (index == text_items.size()) {
        text_items.push_back({colour, std::wstring(), rect, alignment});
        return static_cast<int>(index);
    }
    if (index > text_items.size()) return -1;
    layered_text_item& item = text_items[index];
    item.rect = rect;
    item.format = alignment;
    item.colour = colour;
    update();
    return static_cast<int>(index);
}

void adv_picture_ctrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage buffer = render();
    // Greying works on the finished image, so background and texts turn grey with the pictures.
    // The conversion gives the matrix colours that are not premultiplied by alpha.
    if (isEnabled()) {
        p.drawImage(QPoint(0, 0), buffer);
    } else {
        // Disabled: the greyed look of the registry's disabled pictures.
        p.drawImage(QPoint(0, 0), apply_colour_matrix(buffer.convertToFormat(QImage::Format_ARGB32), greyed_matrix));
    }
}

void adv_picture_ctrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) emit command(control_id);
    QWidget::mouseReleaseEvent(e);
}

void adv_picture_ctrl::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

// Qt also sends EnabledChange when a parent is enabled or disabled, so the greyed look follows the
// whole page.
void adv_picture_ctrl::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
}
