/*
 * Looks up fixed per-kind layout data and turns it into pictures and click regions for the
 * receiver page. One static table drives everything: paired_kinds picks the rows that occur among
 * a receiver's paired devices, kind_image fetches one row's bitmap from the global picture
 * registry, and compose_paired_picture stacks those bitmaps and converts their regions to the
 * stacked picture. The type bytes returned by paired_kinds are what compose_paired_picture takes
 * as input. No state is kept between calls.
 */
#include "configurator/pages/zephal/zephal_receiver_pictures.h"

#include <algorithm>

#include <QPainter>

#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/ui/picture_registry.h"

namespace zephal_receiver {

namespace {

// Row order matters: paired_kinds returns kinds in this order, and so the stacked picture shows
// them in it. Each region is x_min, y_min, x_max, y_max, id, and the id must be the index of the
// matching spot in the same row.
const kind_picture kinds[] = {
    {4, 224, 691, {{102, 31}, {173, 102}, {102, 174}, {34, 102}},
     {{20, 0, 65, 25, 0}, {55, 25, 90, 65, 1}, {20, 65, 65, 85, 2}, {0, 25, 40, 65, 3}}},
    {5, 519, 688, {{24, 11}, {52, 11}, {79, 11}, {106, 11}},
     {{8.88, 0, 18.88, 27.85, 0}, {20, 0, 25.5, 27.85, 1}, {26.6, 0, 42.22, 27.85, 2}, {41.11, 0, 50, 27.85, 3}}},
    {12, 458, 691,
     {{98, 73}, {154, 134}, {98, 187}, {43, 134}, {41, 296}, {41, 346}, {41, 395}, {41, 445}, {138, 296}, {138, 346},
      {138, 395}, {138, 445}},
     {{30.303, 10.063, 56.061, 16.981, 0},
      {56.061, 18.868, 75.758, 27.673, 1},
      {30.303, 28.931, 57.576, 36.478, 2},
      {12.121, 18.868, 28.788, 27.673, 3},
      {12.121, 46.541, 31.818, 52.201, 4},
      {12.121, 54.088, 31.818, 59.748, 5},
      {12.121, 61.635, 31.818, 67.296, 6},
      {12.121, 69.182, 31.818, 74.843, 7},
      {43.939, 46.541, 74.242, 52.201, 8},
      {43.939, 54.088, 74.242, 59.748, 9},
      {43.939, 61.635, 74.242, 67.296, 10},
      {43.939, 69.182, 74.242, 74.843, 11}}},
};

}  // namespace

// The result points into the static table, so it stays valid and must not be freed.
const kind_picture* kind_picture_of(uint8_t type)
{
    for (const kind_picture& k : kinds)
        if (k.type == type) return &k;
    return nullptr;
}

std::vector<uint8_t> paired_kinds(const ZephalReceiver_DeviceSettings& s)
{
    std::vector<uint8_t> out;
    // Walking the table instead of the paired list gives each kind once however many devices share
    // it, and drops types without a row.
    for (const kind_picture& k : kinds)
        if (std::any_of(s.paired_devices.begin(), s.paired_devices.end(),
                        [&](const zephal_paired_device& d) { return d.device_type == k.type; }))
            out.push_back(k.type);
    return out;
}

shared_picture kind_image(const kind_picture& kind, int button)
{
    shared_picture out;
    if (!g_picture_registry) return out;
    // A button outside the row gives the plain picture: button 7 marks the twelve-button kind and
    // leaves a four-button kind unmarked.
    if (button >= 0 && button < static_cast<int>(kind.buttons.size())) {
        const button_spot& at = kind.buttons[static_cast<size_t>(button)];
        g_picture_registry->get_marked_bitmap(out, kind.picture, kind.overlay, at.x, at.y);
    } else {
        g_picture_registry->get_picture(out, kind.picture);
    }
    return out;
}

// Regions are appended, so the caller passes an empty vector for a fresh set. Ids repeat across
// kinds: button 0 of each stacked kind reports id 0.
QImage compose_paired_picture(const std::vector<uint8_t>& types, int button, std::vector<click_region>* regions)
{
    struct placed {
        const kind_picture* kind;
        QImage image;
        int top = 0;
    };
    std::vector<placed> parts;
    int width = 0, height = 0;
    for (uint8_t type : types) {
        const kind_picture* kind = kind_picture_of(type);
        // Unknown kinds and missing images are skipped before the height changes, so they leave no
        // gap.
        if (!kind) continue;
        const shared_picture picture = kind_image(*kind, button);
        if (!picture.has_image()) continue;
        placed p{kind, *picture.image};
        if (!parts.empty()) height += 10;
        p.top = height;
        height += p.image.height();
        width = std::max(width, p.image.width());
        parts.push_back(std::move(p));
    }
    if (parts.empty() || width <= 0 || height <= 0) return {};
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // A second pass is needed because centring and percentages depend on the final width and
    // height. Example: a picture 100 wide in a total width of 200 gets left = 50, so its region
    // from 20 to 65 percent becomes 35 to 57.5 percent.
    for (const placed& p : parts) {
        const int left = (width - p.image.width()) / 2;
        painter.drawImage(left, p.top, p.image);
        if (!regions) continue;
        const double w = p.image.width(), h = p.image.height();
        for (const click_region& r : p.kind->regions)
            regions->push_back({(w * r.x_min / 100 + left) * 100 / width, (h * r.y_min / 100 + p.top) * 100 / height,
                                (w * r.x_max / 100 + left) * 100 / width, (h * r.y_max / 100 + p.top) * 100 / height, r.id});
    }
    return out;
}

}  // namespace zephal_receiver
