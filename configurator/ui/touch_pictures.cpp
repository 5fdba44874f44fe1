/*
 * Draws rows of coloured stripes, turns them for vertical layouts, and writes a cropped, scaled
 * copy of an image as a PNG file. Both stripe makers go through stripes(), which draws the
 * horizontal form, adds the fade where asked, rotates the picture for a vertical variant and sets
 * the key last. The PNG path is separate: save_picture_as_png picks the crop, scale_bicubic
 * resamples it with the weights from cubic_taps_for, and the encoded bytes reach their final name
 * through a temporary file.
 */
#include "configurator/ui/touch_pictures.h"

#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_cache.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// Truncation toward zero that does not turn 299.99999 (float noise of a
// quarter turn) into 299.
double trunc_clean(double v)
{
    const double r = std::round(v);
    return std::fabs(v - r) < 1e-3 ? r : std::trunc(v);
}

// One ARGB colour per stripe, in unreversed order. Equal neighbours still get a stripe each.
// make_touch_rgbw_area passes the count 35 as a literal, so the two must change together.
constexpr std::uint32_t area_colours[35] = {
    0xFFB12C4F, 0xFFA03558, 0xFF872F55, 0xFF7E416D, 0xFF714578, 0xFF68497D, 0xFF585385, 0xFF4D5687, 0xFF425B8B,
    0xFF3C608C, 0xFF35608D, 0xFF30648E, 0xFF2C6B8F, 0xFF26768C, 0xFF29818B, 0xFF2D8A8B, 0xFF2F9086, 0xFF3C9680,
    0xFF4D9C7D, 0xFF56A07A, 0xFF6AA576, 0xFF79AC70, 0xFF86B06B, 0xFF93B162, 0xFFA5B45C, 0xFFB6B552, 0xFFC5B647,
    0xFFD9B736, 0xFFE0B52E, 0xFFDEA831, 0xFFDEA831, 0xFFDEA831, 0xFFD5782F, 0xFFD56B2F, 0xFFD56B2F};

// Reversal works on a copy, as the tables are constant. The fade is laid on before the turn, so a
// vertical picture carries it round with its stripes.
shared_picture& stripes(shared_picture& out, const std::uint32_t* table, unsigned count, bool horizontal,
                        bool reversed, QSize size, const char* base, bool fade)
{
    out.clear();
    std::vector<std::uint32_t> colours(table, table + count);
    if (reversed) std::reverse(colours.begin(), colours.end());
    // A reversed vertical slider, for example, gets the name "dali2_touch_rgb_slider_vr".
    const std::string key = std::string(base) + (horizontal ? "_h" : "_v") + (reversed ? "r" : "");
    shared_picture picture;
    picture.image = share_image(make_stripe_bitmap(size, colours.data(), count));
    if (fade) fill_white_fade(picture, reversed);
    if (horizontal) out = picture;
    else rotate_picture(out, picture, 90);
    // Set after the turn, because rotate_picture clears out and leaves it without a key. The size
    // added below is the one before the turn.
    out.key = sha1_digest::construct_from_cstring(key.c_str());
    const std::int32_t wh[2] = {size.width(), size.height()};
    out.key.add_bytes(wh, sizeof wh);
    return out;
}
}  // namespace

QImage make_stripe_bitmap(QSize size, const std::uint32_t* colours, unsigned count)
{
    QImage image = make_argb_bitmap(size.width(), size.height());
    // The count is tested before the division for the pitch; with no stripes the blank bitmap is
    // returned.
    if (image.isNull() || count == 0) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each stripe fills 0.6843 of its pitch and the rest stays as a gap: 40 stripes on a width of
    // 400 start every 10 pixels and are 6.843 wide. The pitch stays fractional, so rounding does
    // not add up along the row.
    const double pitch = static_cast<double>(size.width()) / count;
    for (unsigned i = 0; i < count; ++i)
        p.fillRect(QRectF(static_cast<float>(i * pitch), 0, static_cast<float>(pitch * 0.6843), size.height() - 1),
                   argb_colour(colours[i]));
    return image;
}

// Turns the four corners, takes their bounding box as the canvas and draws the source shifted into
// it. out must be a different object from source, since it is cleared before source is read.
shared_picture& rotate_picture(shared_picture& out, const shared_picture& source, float angle_degrees)
{
    out.clear();
    const double w = source.width(), h = source.height();
    const double a = angle_degrees * 3.1415927f / 180.0f;
    const double d = std::sqrt(w * w + h * h);
    // Direction of the corner opposite the origin. With a zero width the diagonal is the left edge
    // itself, a quarter turn on from a, and the division is avoided.
    const double b = w != 0 ? a + std::atan(h / w) : a + 3.1415927 / 2;
    // Corners in the order origin, top right, bottom left, bottom right. For 300 x 40 turned by 90
    // degrees, xs is 0, 0, -40, -40 and ys is 0, 300, 0, 300, which gives a canvas of 40 x 300
    // with left at -40.
    const double xs[4] = {0, trunc_clean(w * std::cos(a)), trunc_clean(h * std::cos(a + 3.1415927 / 2)), trunc_clean(d * std::cos(b))};
    const double ys[4] = {0, trunc_clean(w * std::sin(a)), trunc_clean(h * std::sin(a + 3.1415927 / 2)), trunc_clean(d * std::sin(b))};
    const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    QImage image = make_argb_bitmap(static_cast<int>(right - left), static_cast<int>(bottom - top), 0);
    if (image.isNull() || !source.has_image()) return out;
    {
        // The inner scope ends the painter before the image is moved into out.
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The turn applies to the drawn points first, then this shift, which brings the negative
        // part of the box onto the canvas.
        p.translate(-left, -top);
        p.rotate(angle_degrees);
        p.drawImage(QRectF(0, 0, w, h), *source.image);
    }
    out.image = share_image(std::move(image));
    return out;
}

shared_picture& make_touch_rgb_slider(shared_picture& out, bool horizontal, bool reversed, QSize size)
{
    return stripes(out, touch_palette, 40, horizontal, reversed, size, "dali2_touch_rgb_slider", false);
}

shared_picture& make_touch_rgbw_area(shared_picture& out, bool horizontal, bool reversed, QSize size)
{
    return stripes(out, area_colours, 35, horizontal, reversed, size, "dali2_touch_rgbwarea", true);
}

namespace {

// Keys' cubic convolution kernel with a = -0.5.
double cubic_weight(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// For each of the out target pixels along one axis: the first source pixel
// (counted from the cut's start) and the normalised weights of the source
// pixels it takes. Making the picture smaller widens the kernel by the
// reduction, so that every source pixel counts; edge pixels repeat nothing
// outside the cut.
struct cubic_taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<cubic_taps> cubic_taps_for(int count, int out)
{
    const double scale = static_cast<double>(count) / out;
    const double stretch = std::max(1.0, scale);
    const double support = 2.0 * stretch;
    std::vector<cubic_taps> all(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i) {
        // Pixel centres lie at half positions. Reducing 100 pixels to 50 gives scale 2 and support
        // 4: target pixel 10 has its centre at 21 and takes source pixels 17 to 24, while pixel 0
        // has its centre at 1 and takes only 0 to 4.
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(count, static_cast<int>(std::ceil(centre + support)));
        cubic_taps& t = all[static_cast<size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (int j = lo; j < hi; ++j) {
            const double w = cubic_weight((j + 0.5 - centre) / stretch);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        // Scaling the weights to a sum of 1 keeps the brightness at the edges, where part of the
        // kernel is cut off.
        if (sum != 0)
            for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return all;
}

// The cut of the source scaled to the size by bicubic interpolation (rows
// first, then columns), on premultiplied colours.
QImage scale_bicubic(const QImage& source, const QRect& from, QSize size)
{
    // Premultiplied, so that the colour of transparent pixels does not bleed into their
    // neighbours. A cut without width or height gives a null image here.
    const QImage src = source.copy(from).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull()) return {};
    const int sw = src.width(), sh = src.height(), tw = size.width(), th = size.height();
    const std::vector<cubic_taps> across = cubic_taps_for(sw, tw), down = cubic_taps_for(sh, th);
    // Results of the first pass, four floats per pixel in the order alpha, red, green, blue. They
    // stay unclamped and unrounded until the second pass is done.
    std::vector<float> rows(static_cast<size_t>(sh) * tw * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = &rows[static_cast<size_t>(y) * tw * 4];
        for (int x = 0; x < tw; ++x, out += 4) {
            const cubic_taps& t = across[static_cast<size_t>(x)];
            float c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = line[t.first + static_cast<int>(k)];
                const float w = t.weights[k];
                c[0] += w * qAlpha(p), c[1] += w * qRed(p), c[2] += w * qGreen(p), c[3] += w * qBlue(p);
            }
            std::copy(c, c + 4, out);
        }
    }
    QImage target = make_argb_bitmap(tw, th, 0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return {};
    const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    for (int y = 0; y < th; ++y) {
        const cubic_taps& t = down[static_cast<size_t>(y)];
        QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < tw; ++x) {
            float c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &rows[(static_cast<size_t>(t.first) + k) * tw * 4 + static_cast<size_t>(x) * 4];
                const float w = t.weights[k];
                c[0] += w * p[0], c[1] += w * p[1], c[2] += w * p[2], c[3] += w * p[3];
            }
            // Premultiplied: no colour above its alpha.
            const int alpha = byte(c[0]);
            line[x] = qRgba(std::min(byte(c[1]), alpha), std::min(byte(c[2]), alpha), std::min(byte(c[3]), alpha), alpha);
        }
    }
    return target.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

bool save_picture_as_png(const QImage& source, QSize size, const std::filesystem::path& file)
{
    if (source.isNull() || size.height() <= 0 || size.width() <= 0) return false;
    const double r = static_cast<double>(size.width()) / size.height();
    const int sw = source.width(), sh = source.height();
    QRect from;
    // The target is wider in shape than the source, so the full width is kept and rows are cut:
    // 200 x 300 for a square keeps 200 rows from y = 50. Otherwise columns are cut: 300 x 200
    // keeps 200 columns from x = 50.
    if (r > static_cast<double>(sw) / sh) {
        const int band = static_cast<int>(sw / r);
        from = QRect(0, (sh - band) / 2, sw, band);
    } else {
        const int band = static_cast<int>(sh * r);
        from = QRect((sw - band) / 2, 0, band, sh);
    }
    // Drawn into 32-bit ARGB whatever the source's format: a paletted
    // source (GIF, 8-bit PNG) cannot be drawn into in its own format, and an
    // opaque source stays opaque in it.
    const QImage target = scale_bicubic(source, from, size);
    if (target.isNull()) return false;
    const std::string png = encode_png(target);
    if (png.empty()) return false;
    static std::atomic<unsigned> serial{0};
    // Made in the target's own directory, so that the rename stays within one file system. Process
    // id and serial keep concurrent writers apart.
    const auto tmp = file.parent_path() / (".tmp-png-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
    // close runs whether or not the write was complete, and its own error counts as a failure too.
    // The rename happens only after both succeeded, so a failure leaves an earlier file under the
    // final name as it was.
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
