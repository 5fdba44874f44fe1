#pragma once
// The pictures of the receiver page: each transmitter kind's picture
// (Switch 224, ZR 519, Remote 458), the same with the highlight overlay on
// one button, the buttons' click regions, and for a receiver paired with
// several kinds one picture of them all, top-down.

#include <cstdint>
#include <vector>

#include <QImage>

#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"

class ZephalReceiver_DeviceSettings;

namespace zephal_receiver {

struct button_spot {
    int x, y;
};

struct kind_picture {
    uint8_t type;
    int picture;
    int overlay;
    std::vector<button_spot> buttons;  // where the overlay marks button n
    std::vector<click_region> regions;  // percent of the kind's picture; id = button
};
// Switch (4), ZR (5) and Remote (12); null for other types.
const kind_picture* kind_picture_of(uint8_t type);

// The kinds among the paired transmitters, in the order Switch, ZR, Remote.
std::vector<uint8_t> paired_kinds(const ZephalReceiver_DeviceSettings& s);

// A kind's picture; with 0 <= button < its button count, the overlay drawn
// at that button. Empty without the picture library.
shared_picture kind_image(const kind_picture& kind, int button);

// The kinds' pictures one below the other, 10 pixels apart, each centred in
// a picture as wide as the widest; button >= 0 marks that button on every
// kind that has it. `regions`, when given, gets every kind's regions in
// percent of the whole picture.
QImage compose_paired_picture(const std::vector<uint8_t>& kinds, int button, std::vector<click_region>* regions);

}  // namespace zephal_receiver
