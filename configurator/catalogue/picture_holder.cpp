/*
 * Chooses, loads and marks the picture a device page shows, and stores it in a picture_holder. The
 * choice names either a resource or the catalogue's own picture; a failed load is replaced by the
 * fallback picture. Channel marks are drawn onto a private copy, and the image key is extended to
 * match. install_device_picture_loader makes this path available through picture_services().
 */
#include "configurator/catalogue/picture_holder.h"

#include "configurator/catalogue/pictures.h"
#include "configurator/firmware/picture_resources.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr int fallback_picture = 509;

// The key is filled only after the image has loaded, so a failed load returns an entirely empty
// picture.
shared_picture resource_picture(int id)
{
    shared_picture out;
    std::optional<QImage> image = load_bitmap_from_pictdata_resource(static_cast<uint16_t>(id));
    if (!image || image->isNull()) return out;
    out.image = share_image(std::move(*image));
    out.key.add_bytes(&id, sizeof id);
    return out;
}

// The catalogue's own picture: the device page's decision (product
// database, picture set, catalogue rows) when a tree owns the device, else
// the catalogue rows alone.
shared_picture catalogue_picture(const CDALIDevice& device)
{
    // The device page's function needs a non-const device, hence the cast on the locked pointer. A
    // device not held by a shared_ptr locks to null and takes the else branch.
    shared_picture out;
    if (std::shared_ptr<const CDALIDevice> owned = device.weak_from_this().lock())
        get_device_picture(out, *std::const_pointer_cast<CDALIDevice>(owned), 0);
    else
        get_catalogue_device_picture(out, device, false);
    return out;
}

}  // namespace

void picture_holder::set(shared_picture picture, int picture_id, int variant, int marks)
{
    picture_ = std::move(picture);
    picture_id_ = picture_id;
    variant_ = variant;
    marks_ = marks;
}

void picture_holder::clear() { set({}, 0, 0, 0); }

// The width is split into count + 1 equal parts with a mark centred on each inner boundary. Three
// marks of size 20 on a width of 400 have centres 100, 200 and 300, so their left edges are 90,
// 190 and 290.
mark_position channel_mark_position(int index, int count, int width, int height, int mark_size)
{
    if (count <= 0) return {0, 0};
    const int centre_x = (index + 1) * width / (count + 1);
    return {centre_x - mark_size / 2, height / 2 - mark_size / 2};
}

bool load_device_picture_into(picture_holder& holder, const CDALIDevice& device, int variant, bool with_marks)
{
    // Clearing first means a failed load leaves no picture of an earlier device behind.
    holder.clear();
    const device_picture_choice choice = choose_device_picture(device);
    int id = choice.from_catalogue ? 0 : choice.picture_id;
    shared_picture picture = choice.from_catalogue ? catalogue_picture(device) : resource_picture(id);
    int marks = choice.channel_marks;
    // The fallback drops the marks too, since they belong to the picture that was chosen.
    if (!picture.has_image()) {
        id = fallback_picture;
        marks = 0;
        picture = resource_picture(id);
        if (!picture.has_image()) return false;
    }
    if (!with_marks) marks = 0;
    if (marks > 0) {
        // The library may share the picture with its cache: mark a copy.
        auto marked = std::make_shared<QImage>(picture.image->copy());
        std::optional<QImage> mark = load_bitmap_from_pictdata_resource(static_cast<uint16_t>(channel_mark_element));
        // The mark is loaded here only for its width; drawing goes by element id. If it does not
        // load, size 0 puts the corner on the centre point.
        const int size = mark && !mark->isNull() ? mark->width() : 0;
        for (int i = 0; i < marks; ++i) {
            const mark_position at = channel_mark_position(i, marks, marked->width(), marked->height(), size);
            draw_picture_element(*marked, channel_mark_element, at.x, at.y);
        }
        picture.image = std::move(marked);
        // The mark count joins the key so that a marked picture is not taken for the plain one
        // with the same id.
        picture.key.add_bytes(&marks, sizeof marks);
    }
    holder.set(std::move(picture), id, variant, marks);
    return true;
}

void install_device_picture_loader()
{
    picture_services().load_device_picture = [](picture_holder& holder, const CDALIDevice& device, int variant,
                                                bool alternate) {
        return load_device_picture_into(holder, device, variant, alternate);
    };
}
