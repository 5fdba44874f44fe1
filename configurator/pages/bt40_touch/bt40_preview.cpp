#include "configurator/pages/bt40_touch/bt40_preview.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <system_error>

#include "configurator/pages/bt40_touch/bt40_layout.h"
#include "configurator/ui/picture_helpers.h"

namespace bt40_preview {

namespace {

// Turns percentages of the screen into pixels. With a screen at x 49 and 144 wide, left 50 and
// width 25 give x = 49 + 72 = 121 and a width of 36.
QRectF to_screen(const QRectF& screen, double left, double top, double width, double height)
{
    const double x = screen.x(), y = screen.y(), w = screen.width(), h = screen.height();
    return {x + left * w / 100.0, y + top * h / 100.0, width * w / 100.0, height * h / 100.0};
}

void draw_outline(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 4, outline_size.width() - 8, outline_size.height() - 8), 18, 18);
    p.fillPath(body, QColor(0xE8, 0xE8, 0xE8));
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 2));
    p.drawPath(body);
    p.fillRect(screen_area, QColor(0x20, 0x24, 0x28));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawRect(screen_area.adjusted(-1, -1, 0, 0));
}

QImage stand_in_background()
{
    QImage image(outline_size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter p(&image);
    draw_outline(p);
    return image;
}

// The picture's resolution in DPI (96 where it gives none).
double resolution(int dots_per_meter)
{
    // An image stores whole dots per meter, so a DPI rarely converts back exactly: 2835 gives
    // 72.009, rounded to 72.
    const double dpi = std::round(dots_per_meter * 0.0254);
    return dpi > 0 ? dpi : 96.0;
}

struct scale {
    double x = 1, y = 1;
};
// A 96 DPI picture on a 144 DPI screen gives a factor of 1.5. A screen DPI of zero or less counts
// as 96, which keeps the factors positive.
scale scale_of(const input& in, const QImage& background)
{
    const auto positive = [](double dpi) { return dpi > 0 ? dpi : 96.0; };
    return {positive(in.screen_dpi_x) / resolution(background.dotsPerMeterX()),
            positive(in.screen_dpi_y) / resolution(background.dotsPerMeterY())};
}

}  // namespace

QRectF scaled_screen_area(const input& in)
{
    // Must choose the background and factors just as draw() does, or the returned rectangle would
    // no longer match the painted screen.
    const scale f = scale_of(in, in.background.isNull() ? stand_in_background() : in.background);
    return {screen_area.x() * f.x, screen_area.y() * f.y, screen_area.width() * f.x, screen_area.height() * f.y};
}

QImage draw(const input& in)
{
    const QImage background = in.background.isNull() ? stand_in_background() : in.background;
    const scale f = scale_of(in, background);
    const QRectF screen(screen_area.x() * f.x, screen_area.y() * f.y, screen_area.width() * f.x,
                        screen_area.height() * f.y);
    // At least one pixel each way, because a painter cannot work on an empty image.
    QImage image(std::max(1, static_cast<int>(std::lround(background.width() * f.x))),
                 std::max(1, static_cast<int>(std::lround(background.height() * f.y))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, image.width(), image.height()), background);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!in.main) return image;
    if (in.picture.width() == picture_width && in.picture.height() == picture_height)
        p.drawImage(screen, in.picture);
    if (!in.hints) return image;

    using namespace bt40_layout;
    // The count never takes more records than the image holds, so a count
    // byte past them draws the buttons that are there instead of failing
    // the whole preview.
    const size_t total = layout_button_count(*in.main, in.second);
    double points = 28;
    for (size_t t = 0; t < total; ++t) {
        // With two records the buttons alternate: even t comes from main, odd t from second. So t
        // = 5 is position 2 of second and is labelled 6.
        const layout_record& r = in.second && (t % 2) ? *in.second : *in.main;
        const size_t position = in.second ? t / 2 : t;
        const size_t at = header_size + button_size * position;
        const bool edited = static_cast<int>(t) == in.edited;
        QRectF box;
        // The edited button takes its place from the input instead of the record, so fractions of
        // a percent show, which the record's bytes cannot hold.
        if (edited) {
            box = to_screen(screen, in.edited_rect.left, in.edited_rect.top, in.edited_rect.width, in.edited_rect.height);
        } else {
            const uint8_t top = layout_byte_at(r, at + button_byte::top), left = layout_byte_at(r, at + button_byte::left);
            const uint8_t width = layout_byte_at(r, at + button_byte::width);
            const uint8_t height = layout_byte_at(r, at + button_byte::height);
            box = to_screen(screen, left, top, width, height);
        }
        if (box.width() <= FLT_EPSILON || box.height() <= FLT_EPSILON) continue;
        p.fillRect(box, edited ? QColor::fromRgba(0x7F01FCEF) : QColor::fromRgba(0x9F62A9FF));
        p.setPen(QPen(QColor::fromRgba(0x7F000000), 1));
        p.drawRect(box);
        const QString text = QString::number(t + 1);
        // The font size carries over from button to button. A box under 10 pixels sets it to 12;
        // otherwise it drops in steps of 1.5 (28, 26.5, 25) until the text fits, at most ten steps
        // per button.
        if (box.height() < 10) {
            points = 12;
        } else {
            for (int shrink = 0; shrink < 10; ++shrink) {
                QFont f(QStringLiteral("Arial"));
                f.setPointSizeF(points);
                if (box.height() > QFontMetricsF(f).height()) break;
                points -= 1.5;
            }
        }
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(points);
        p.setFont(font);
        p.setPen(edited ? QColor::fromRgba(0xFFFF3030) : QColor::fromRgba(0xFFDFDF00));
        p.drawText(box, Qt::AlignCenter, text);
    }
    return image;
}

QImage load_picture(const std::filesystem::path& first, const std::filesystem::path& fallback)
{
    std::error_code ec;
    for (const std::filesystem::path& path : {first, fallback}) {
        if (path.empty() || !std::filesystem::exists(path, ec)) continue;
        QImage image;
        if (image.load(QString::fromStdString(path.string()))) return colour_corrected(std::move(image));
        // A file that exists but cannot be read ends the search; the fallback is tried only when
        // the first is missing.
        return {};
    }
    return {};
}

}  // namespace bt40_preview
