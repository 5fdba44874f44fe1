#include "configurator/pages/controllers/rotary/rotary_variant.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/rotary_encoder_io.h"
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

namespace {

// The settings-bank images S1 (33 cells) and S2 (34 cells, cell 1 absent).
void put_settings_image(DALI2MemoryBank& bank, bool second)
{
    static constexpr uint8_t s1[33] = {0x20, 0, 0,    0xFE, 0,    0,    0, 0xFE, 0,    0,    0,
                                       0xFE, 0, 0xFE, 0,    0xFE, 0,    0, 0,    0xFE, 0xFF, 0xFF,
                                       1,    8, 0x19, 0,    9,    0x1D, 0x13, 0x13, 0, 0, 3};
    bank = DALI2MemoryBank(bank.bank_number());
    if (!second) {
        bank.set_bytes(s1, 33, 0);
        return;
    }
    bank[0] = uint8_t{0x21};
    const uint8_t tail[4] = {0x13, 0x13, 3, 3};
    bank.set_bytes(tail, 4, bank.set_bytes(s1 + 1, 29, 1));
    bank[1].reset();
}

// Bank 0 of an offline rotary dimmer: the identification image its
// generation leaves the factory with (last cell 0xA6; 0xA8 for the NFC
// variant), and in it the cells the device itself defines.
void put_identification_image(DALI2MemoryBank& bank, const CDALIDevice& device, uint8_t last_cell)
{
    bank = DALI2MemoryBank(0);
    bank[0] = last_cell;
    // Cells 1..24 (cell 1 is reserved and not implemented, a device gives
    // no answer there, so the image holds no value for it): the last bank
    // (3), no GTIN, no identification number, hardware 1.0, the versions
    // of the bus and control-device parts of the standard (2.0, coded
    // 0x08; no gear part, 0xFF) and one control-device unit.
    static constexpr uint8_t head[23] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0xFF, 8, 1};
    bank.set_bytes(head, 23, 2);
    // The maker's area: the maker's name (eight characters, zero-padded)
    // at 132, the product code at 140, the rest zero.
    static constexpr char maker_name[8] = {'T', 'a', 'v', 'r', 'i', 's', 'h', 0};
    for (unsigned c = 128; c <= last_cell; ++c) bank[c] = uint8_t{0};
    for (unsigned i = 0; i < 8; ++i) bank[132 + i] = static_cast<uint8_t>(maker_name[i]);
    if (device.is_valid(device_valid::product_code)) bank[140] = static_cast<uint8_t>(device.product_code);

    // The device's own values. Its firmware word is major << 8 | minor,
    // the build byte the sub-version.
    bank[9] = static_cast<uint8_t>((device.firmware >> 8) & 0xFF);
    bank[10] = static_cast<uint8_t>(device.firmware & 0xFF);
    for (unsigned i = 0; i < 4; ++i) bank[15 + i] = static_cast<uint8_t>(device.ident_low >> (24 - 8 * i));
    // The unit number counts from 1, the bank keeps it from 0.
    bank[26] = static_cast<uint8_t>(std::max(device.part_index(), 1) - 1);
    bank[141] = device.build;
    const auto article = static_cast<uint32_t>(device.article_number);
    for (unsigned i = 0; i < 4; ++i) bank[143 + i] = static_cast<uint8_t>(article >> (24 - 8 * i));
    const std::string& text = device.article_suffix;
    for (unsigned i = 0; i < 16; ++i) bank[147 + i] = static_cast<uint8_t>(i < text.size() ? text[i] : 0);
}

void put(instance_parameters& p, unsigned first, std::initializer_list<uint8_t> values)
{
    for (const uint8_t v : values) p[first++] = v;
}

}  // namespace

void init_rot_offline_defaults(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALIROT_DeviceSettings*>(device.settings.get());
    if (!s) return;
    const auto feature = [&](int n) { return device_supports_feature(&device, n); };
    const bool f34 = feature(34), f35 = feature(35), f37 = feature(37), f38 = feature(38);
    uint8_t mode = 0xA0;
    put_identification_image(s->get_memory_bank(0), device, 0xA6);
    if (!f34) {
        DDGSettingsBank::set_defaults(s->get_memory_bank(2));
        DDGSettingsBank::set_defaults(s->get_memory_bank(3));
        mode = 0;
    } else if (!f35) {
        DALI2MemoryBank& bank = s->get_memory_bank(2);
        if (f37) {
            put_settings_image(bank, false);
            mode = 0;
        } else {
            put_settings_image(bank, true);
            const std::string_view text = device.article_suffix;
            if (text.find("-TW") != std::string_view::npos) bank[5] = uint8_t{2};
            else if (text.find("-RGB") != std::string_view::npos) bank[5] = uint8_t{3};
        }
    } else if (!f38) {
        put_settings_image(s->get_memory_bank(3), true);
    } else {
        DALI2MemoryBank& three = s->get_memory_bank(3);
        three = DALI2MemoryBank(3);
        const uint8_t head[16] = {0x86, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 1, 8};
        three.set_bytes(head, 16, 0);
        const uint8_t more[6] = {0x19, 0, 8, 0x14, 0x0A, 5};
        three.set_bytes(more, 6, 128);
        three[1].reset();
        DALI2MemoryBank& two = s->get_memory_bank(2);
        two = DALI2MemoryBank(2);
        for (unsigned c = 2; c <= 31; ++c) two[c] = uint8_t{0xFF};
        two[0] = uint8_t{31};
        two[3] = uint8_t{0};  // an empty name text
        put_identification_image(s->get_memory_bank(0), device, 0xA8);
    }
    s->set_parameter(6, mode);
    for (uint8_t c = 0; c < 4; ++c) s->set_parameter(c, 0);
    if (f38) {
        s->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, 3);
        instance_parameters& i0 = s->get_instance_parameters(0);
        put(i0, 0, {1, 0});
        put(i0, 3, {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 244, 0, 0, 0});
        put(i0, 55, {25, 10, 0, 10, 8, 20});
        instance_parameters& i1 = s->get_instance_parameters(1);
        put(i1, 0, {0, 0});
        put(i1, 3, {0xFF, 0xFF, 0xFF, 0xFF, 3, 0});
        instance_parameters& i2 = s->get_instance_parameters(2);
        put(i2, 0, {2, 0});
        put(i2, 3, {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 1, 0, 0, 0});
        put(i2, 55, {2, 0});
    }
}
