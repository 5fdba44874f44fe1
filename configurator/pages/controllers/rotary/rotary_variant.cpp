#include "configurator/pages/controllers/rotary/rotary_variant.h"

#include <string_view>

#include "configurator/model/dali_device.h"

rotary_variant_services& rotary_variant_hooks()
{
    static rotary_variant_services services;
    return services;
}

int rot_device_variant(const CDALIDevice& device)
{
    const auto& number = rotary_variant_hooks().rotary_article_number;
    return rot_device_variant(device, number ? number() : std::nullopt);
}

int rot_device_variant(const CDALIDevice& device, std::optional<uint32_t> rotary_article_number)
{
    if (device.type != 384 || !rotary_article_number || !device.is_valid(device_valid::article_number) ||
        static_cast<uint32_t>(device.article_number) != *rotary_article_number)
        return 0;
    if (!device.is_valid(device_valid::article_suffix)) return 1;
    const std::string_view text = device.article_suffix;
    const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
    int variant = has("-TW") ? 2 : has("-RGBW") ? 4 : has("-RGB") ? 3 : text.empty() ? 1 : 0;
    if (has("-CH")) variant |= 0x100;
    if (has("-ZERA") || (device.is_valid(device_valid::oem_code) && device.oem_code == 30)) variant |= 0x200;
    return variant;
}
