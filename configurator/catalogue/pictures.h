#pragma once
// The picture a device page shows: the catalogue's picture of the device (a
// picture of the library or the device's nameplate), with a marker on the
// part the page is about, and the texts a drawing's placeholders take.

#include <cstdint>
#include <map>
#include <vector>
#include <string>

#include "configurator/ui/shared_picture.h"

class CDALIDevice;
class QImage;

// "{current}", "{vo_low}", "{vo_hi}", "{power}" from the article's rating.
std::map<std::wstring, std::wstring> get_device_picture_texts(const CDALIDevice& device);

// Marker codes with bit 0x8000 are shapes (0x4000 red), others picture ids.
void draw_part_marker(QImage& image, std::uint32_t marker, int x, int y);
// Marker kinds 0..8 of the catalogue rows.
std::uint32_t marker_element(int kind);

// The device's nameplate from the catalogue's templates; key_only leaves the
// image out.
shared_picture& make_nameplate_picture(shared_picture& out, const CDALIDevice& device, bool key_only);
// The catalogue's picture of the device (509, or 647 for gear of type 345,
// when no row matches), with the part's marker when marker is set.
shared_picture& get_catalogue_device_picture(shared_picture& out, const CDALIDevice& device, bool marker,
                                             bool key_only = false);
inline shared_picture& get_catalogue_device_picture_key(shared_picture& out, const CDALIDevice& device, bool marker)
{
    return get_catalogue_device_picture(out, device, marker, true);
}

// The picture a device page shows: the DALI-2 product database's picture,
// else the device's picture set (type 450: its parent's), else the
// catalogue's picture. index is the part the marker shows. A device no
// shared pointer owns any more throws std::bad_weak_ptr.
shared_picture& get_device_picture(shared_picture& out, CDALIDevice& device, int index);
// The same decision with the pictures' identities only.
shared_picture& get_device_picture_key(shared_picture& out, CDALIDevice& device, int index);

// PNG bytes of the catalogue's picture resource id; empty for an id it does
// not hold (the picture library's "PICTDATA" source).
std::vector<std::uint8_t> catalogue_pictdata(int id);
