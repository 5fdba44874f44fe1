#pragma once
// The variant of a rotary dimmer, as the rotary switch page's settings panel
// asks it: 0 for any other device; else 2 tunable white ("-TW"), 4 RGBW
// ("-RGBW"), 3 RGB ("-RGB"), 1 without an article text, 0 for another text;
// or-ed with 0x100 for "-CH" and with 0x200 for "-ZERA" or the OEM brand 30.

#include <cstdint>
#include <functional>
#include <optional>

class CDALIDevice;

// The product identification number the rotary dimmer reports is the
// catalogue's (unfilled: no device counts as a rotary dimmer).
struct rotary_variant_services {
    std::function<std::optional<uint32_t>()> rotary_article_number;
};
rotary_variant_services& rotary_variant_hooks();

int rot_device_variant(const CDALIDevice& device);
// The same with the number given.
int rot_device_variant(const CDALIDevice& device, std::optional<uint32_t> rotary_article_number);

// Factory values of an offline rotary dimmer's DALIROT_DeviceSettings by its
// generation (features 34, 35, 37, 38): the mode banks or the settings bank,
// the operating mode, no groups and, for the NFC variant, its three
// instances; bank 0 the generation's identification image with the device's
// firmware, serial number, unit, product identification and article text.
// Nothing for settings of another class.
void init_rot_offline_defaults(CDALIDevice& device);
