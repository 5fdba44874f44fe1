#include "configurator/pages/sensor_input/touch/touch_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/ui/picture_cache.h"

namespace touch_picture {

namespace {

// The fixed name the keys start from.
constexpr const char* key_name = "touch panel front, DALI-1 touch layouts";
const QColor highlight_colour = QColor::fromRgba(0xD05CCBF3);

const std::array<picture_entry, rows> table = [] {
    std::array<picture_entry, rows> t{};
    t[0] = {-1, 16};
    for (int b = 0; b < 6; ++b) t[size_t(1 + b)] = {b, 22};
    t[7] = {-1, 18};
    t[8] = {-1, 19};
    t[9] = {-1, 20};
    for (int b = 0; b < 7; ++b) t[size_t(10 + b)] = {b, 24};
    for (int b = 0; b < 3; ++b) t[size_t(17 + b)] = {b, 23};
    t[20] = {-1, 0};
    return t;
}();

// The housing: a rounded panel with its glass.
void draw_housing(QPainter& g)
{
    g.setPen(QPen(QColor(90, 90, 90), 2));
    g.setBrush(QColor(236, 236, 236));
    g.drawRoundedRect(QRectF(4, 4, width - 8, height - 8), 18, 18);
    g.setBrush(QColor(252, 252, 252));
    g.setPen(QPen(QColor(170, 170, 170), 1));
    g.drawRoundedRect(QRectF(30, 24, width - 60, height - 48), 8, 8);
}

// The keys of a layout picture, in the page's coordinates.
void draw_keys(QPainter& g, int picture)
{
    g.setPen(QPen(QColor(120, 120, 120), 1.5));
    g.setBrush(QColor(225, 230, 236));
    switch (picture) {
    case 22:
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) g.drawRoundedRect(QRectF(65 + 69 * c, 55 + 80 * r - (r == 2 ? 1 : 0), 50, 50), 6, 6);
        break;
    case 23: {
        for (int c = 0; c < 3; ++c) g.drawRoundedRect(QRectF(54 + 47 * c, 53, 42, 22), 4, 4);
        QConicalGradient wheel(QPointF(125, 160), 0);
        for (int i = 0; i <= 6; ++i) wheel.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 200, 240));
        g.setBrush(wheel);
        g.drawEllipse(QPointF(125, 160), 65, 65);
        break;
    }
    case 24:
        g.drawEllipse(QPointF(123, 147), 72, 72);
        g.setBrush(QColor(245, 245, 245));
        g.drawEllipse(QRectF(88, 112, 70, 70));
        g.setBrush(QColor(225, 230, 236));
        g.drawRoundedRect(QRectF(55, 256, 56, 23), 4, 4);
        g.drawRoundedRect(QRectF(113, 256, 56, 23), 4, 4);
        break;
    case 18:
    case 19:
    case 20: {
        QLinearGradient bar(QPointF(60, 0), QPointF(190, 0));
        bar.setColorAt(0, picture == 18 ? QColor(255, 190, 120) : QColor(255, 0, 0));
        bar.setColorAt(1, picture == 18 ? QColor(190, 220, 255) : QColor(0, 0, 255));
        if (picture == 19) bar.setColorAt(0.5, QColor(0, 255, 0));
        g.setBrush(bar);
        g.drawRoundedRect(QRectF(60, 70, 130, 150), 10, 10);
        break;
    }
    default:
        for (int r = 0; r < 4; ++r) g.drawRoundedRect(QRectF(65, 55 + 55 * r, 120, 40), 6, 6);
        break;
    }
}

void draw_highlight(QPainter& g, const picture_entry& e)
{
    const int h = e.highlighted;
    g.setPen(Qt::NoPen);
    g.setBrush(highlight_colour);
    if (e.picture == 22 && h >= 0 && h <= 5) {
        static constexpr int at[6][2] = {{65, 55}, {134, 55}, {65, 135}, {134, 135}, {65, 214}, {134, 214}};
        g.drawRect(QRectF(at[h][0], at[h][1], 50, 50));
    } else if (e.picture == 23 && h >= 0 && h <= 2) {
        static constexpr int at[3] = {54, 101, 148};
        g.drawRect(QRectF(at[h], 53, 42, 22));
    } else if (e.picture == 24 && h >= 0 && h <= 3) {
        // A quarter of the ring around the middle key, turned to the key.
        static constexpr float angle[4] = {0, 90, 180, 270};
        QPainterPath quarter;
        const QPointF centre(123, 147);
        quarter.arcMoveTo(QRectF(centre.x() - 72, centre.y() - 72, 144, 144), 135 - angle[h]);
        quarter.arcTo(QRectF(centre.x() - 72, centre.y() - 72, 144, 144), 135 - angle[h], -90);
        quarter.arcTo(QRectF(centre.x() - 36, centre.y() - 36, 72, 72), 45 - angle[h], 90);
        quarter.closeSubpath();
        g.drawPath(quarter);
    } else if (e.picture == 24 && h == 4) {
        g.drawEllipse(QRectF(88, 112, 70, 70));
    } else if (e.picture == 24 && (h == 5 || h == 6)) {
        g.drawRect(QRectF(h == 5 ? 55 : 113, 256, 56, 23));
    }
}

}  // namespace

const picture_entry& entry(int row) { return table[size_t(row >= 0 && row < rows ? row : 0)]; }

bool has_highlight(int row)
{
    if (row < 0 || row >= rows) return false;
    const picture_entry& e = table[size_t(row)];
    const int h = e.highlighted;
    return (e.picture == 22 && h >= 0 && h <= 5) || (e.picture == 23 && h >= 0 && h <= 2) ||
           (e.picture == 24 && h >= 0 && h <= 6);
}

std::vector<click_region> regions(int buttons)
{
    switch (buttons) {
    case 6: return {{20, 15, 45, 35, 0}, {45, 15, 75, 35, 1}, {20, 35, 45, 55, 2},
                    {45, 35, 75, 55, 3}, {20, 55, 45, 75, 4}, {45, 55, 75, 75, 5}};
    case 7: return {{23, 15, 55, 34, 0}, {60, 29, 68, 51, 1}, {23, 52, 55, 71, 2}, {20, 29, 28, 51, 3},
                    {31, 32, 53, 50, 4}, {23, 70, 40, 77, 5}, {42, 70, 60, 77, 6}};
    case 3: return {{23, 14, 39, 21, 0}, {40, 14, 56, 21, 1}, {57, 14, 75, 21, 2}};
    default: return {};
    }
}

sha1_digest key_of(int row)
{
    const picture_entry& e = entry(row);
    sha1_digest d(key_name);
    const uint32_t p = static_cast<uint32_t>(e.picture);
    const uint8_t bytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    d.add_bytes(bytes, 4);
    const uint8_t h = static_cast<uint8_t>(static_cast<int8_t>(e.highlighted));
    d.add_bytes(&h, 1);
    return d;
}

shared_picture build(int row, const std::filesystem::path& cache_folder)
{
    shared_picture out;
    if (row < 0 || row >= rows) return out;
    out.key = key_of(row);
    const std::string name = out.key.to_hex();
    std::unique_ptr<picture_file_cache> cache;
    if (!cache_folder.empty()) cache = std::make_unique<picture_file_cache>(cache_folder);
    if (cache)
        if (std::optional<QImage> kept = cache->load(name)) {
            out.image = std::make_shared<QImage>(std::move(*kept));
            return out;
        }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        draw_housing(g);
        draw_keys(g, entry(row).picture);
        draw_highlight(g, entry(row));
    }
    // A picture that could not be kept is still shown.
    if (cache) cache->save(name, image);
    out.image = std::make_shared<QImage>(std::move(image));
    return out;
}

}  // namespace touch_picture
