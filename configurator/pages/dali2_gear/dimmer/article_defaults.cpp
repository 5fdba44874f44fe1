#include "configurator/pages/dali2_gear/dimmer/article_defaults.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "configurator/adapters/adapter_services.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"

namespace {

// The build's maker name as bank 0 holds it: eight characters, zero-padded
// or cut.
constexpr std::array<char, 8> maker_name = [] {
    std::array<char, 8> out{};
    constexpr std::string_view name = DALI_MAKER_NAME;
    for (size_t i = 0; i < out.size() && i < name.size(); ++i) out[i] = name[i];
    return out;
}();

// The factory's dim-to-warm image of bank 5 (cells 3..66, cold then warm
// share per point).
constexpr uint16_t offline_vor2ezir[16][2] = {
    {0, 3276},      {0, 6553},      {0, 11141},     {0, 15073},     {0, 19005},     {7864, 23593},
    {13434, 26214}, {19005, 28835}, {25903, 30473}, {32801, 32112}, {36355, 34078}, {40598, 33095},
    {43908, 32112}, {46800, 28556}, {49807, 25000}, {65535, 13107},
};

constexpr uint8_t rgb_scenes[3][16] = {
    {211, 169, 127, 84, 42, 0, 0, 0, 0, 0, 0, 50, 101, 152, 203, 254},
    {0, 0, 0, 0, 0, 0, 50, 101, 152, 203, 254, 203, 152, 101, 50, 0},
    {42, 84, 127, 169, 211, 254, 203, 152, 101, 50, 0, 0, 0, 0, 0, 0},
};
constexpr uint8_t rgbw_scenes[4][16] = {
    {211, 169, 127, 84, 42, 0, 0, 0, 0, 0, 0, 0, 0, 152, 203, 254},
    {0, 0, 0, 0, 0, 0, 50, 101, 152, 203, 254, 127, 0, 101, 50, 0},
    {42, 84, 127, 169, 211, 254, 203, 152, 101, 50, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 254, 0, 0, 0},
};

// The two-channel driver of type 388, its DT6 and its DT8 article, keeps the
// hardware type code 16 in bank 0 cell 140 where other two-channel drivers
// keep 12.
constexpr int32_t code_16_articles[2] = {catalogue_article::D(9), catalogue_article::D(13)};

void fill_absent(DALI2MemoryBank& bank, unsigned cell, uint8_t value)
{
    if (!bank.cells[cell].has_value()) bank.cells[cell] = value;
}

void put_be32(DALI2MemoryBank& bank, unsigned cell, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) bank.cells[cell + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

DALI2DimmerDeviceSettings* apply_article_defaults(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(device.settings.get());
    if (!s) return nullptr;
    DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
    int n = get_main_device_type(device);
    if (n == 254) n = 6;

    // Bank 0: the header, then the maker's area with the maker's name as
    // its own devices carry it (eight characters, zero-padded).
    static constexpr uint8_t header[27] = {175, 0, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                           0,   0, 0, 0, 0, 21, 97, 8, 8, 255, 0, 2, 0};
    for (unsigned c = 0; c < 27; ++c) fill_absent(b0, c, header[c]);
    for (unsigned c = 128; c <= 169; ++c) {
        uint8_t v = 0;
        if (c >= 132 && c <= 139) v = static_cast<uint8_t>(maker_name[c - 132]);
        if (c == 140) v = 12;
        if (c == 141) v = 2;
        if (c == 142) v = 4;
        if (c == 163) v = 17;
        if (c == 164) v = 11;
        if (c == 165) v = 2;
        fill_absent(b0, c, v);
    }
    b0.cells[1].reset();

    // The dim-to-warm table as the factory ships it.
    DALI2Vor2EzirBank& b5 = *s->bank5;
    b5.cells[0] = uint8_t{66};
    for (unsigned i = 0; i < 16; ++i) {
        b5.put_u16_le(3 + 4 * i, offline_vor2ezir[i][0]);
        b5.put_u16_le(5 + 4 * i, offline_vor2ezir[i][1]);
    }
    b5.cells[1].reset();
    b5.cells[2].reset();

    // The device's own values.
    // The node's firmware word is major << 8 | minor; its build byte is the
    // third version component the device keeps in cell 141.
    b0.cells[9] = static_cast<uint8_t>((device.firmware >> 8) & 0xFF);
    b0.cells[10] = static_cast<uint8_t>(device.firmware & 0xFF);
    put_be32(b0, 15, device.ident_low);
    // Bank 0 keeps the channel number from 0; bank 2 keeps channel k's
    // address in cell 32 + k (an unknown unit index counts as the first
    // channel, dimmer_channel_number says why).
    const unsigned unit = dimmer_channel_number(device);
    b0.cells[26] = static_cast<uint8_t>(unit - 1);
    b0.cells[141] = device.build;
    put_be32(b0, 143, static_cast<uint32_t>(device.article_number));
    for (unsigned i = 0; i < 16; ++i)
        b0.cells[147 + i] = static_cast<uint8_t>(i < device.article_suffix.size() ? device.article_suffix[i] : 0);

    const unsigned channels = static_cast<unsigned>(std::max(device.info_block[0] & 0xFF, 0));
    if (channels >= 1 && channels <= 4) {
        b0.cells[24] = b0.cells[165] = b0.cells[14] = static_cast<uint8_t>(channels);
        const bool code_16 = channels == 2 && std::find(std::begin(code_16_articles), std::end(code_16_articles),
                                                        device.article_number) != std::end(code_16_articles);
        b0.cells[140] = static_cast<uint8_t>(code_16 ? 16 : 10 + channels);
        b0.cells[11] = b0.cells[12] = b0.cells[13] = uint8_t{0};
        for (unsigned c = 33 + channels; c <= 36; ++c) s->bank2->cells[c].reset();
        static constexpr uint8_t modes[5] = {1, 1, 0x35, 0x0D, 0x0D};
        b0.cells[166] = channels == 4 && n == 7 ? uint8_t{0x02} : modes[channels];
    } else {
        b0.cells[166] = uint8_t{1};
    }
    if (device_supports_feature(&device, 2)) {
        static constexpr uint8_t pwm[9] = {98, 150, 0, 1, 60, 86, 145, 170, 196};
        for (unsigned c = 0; c < 9; ++c) fill_absent(b0, 176 + c, pwm[c]);
    }

    // Bank 2: the channels' addresses and the mode.
    if (unit < 223) s->bank2->cells[32 + unit] = static_cast<uint8_t>(device.short_address << 1 | 1);
    for (unsigned c = 33; c <= 32 + channels && c < 255; ++c) fill_absent(*s->bank2, c, 0xFF);
    uint8_t mode = 0;
    if (n == 6) mode = 0x90;
    if (n == 7) mode = 0x91;
    if (n == 8) {
        mode = 0x92;
        DALIDT8_DeviceSettings* dt8 = s->get_or_create_dt8();
        const unsigned count = get_led_dimmer_channel_count(device);
        if (count == 2) {
            dt8->set_tc_physical_coolest(142);
            dt8->set_tc_physical_warmest(400);
            dt8->set_tc_coolest(200);
            dt8->set_tc_warmest(300);
        } else if (count == 3 || count == 4) {
            for (unsigned scene = 0; scene < 16; ++scene) {
                DALIDT8_DeviceSettings::colour_value value;
                value.fill(0xFF);
                for (unsigned c = 0; c < 3; ++c) value[c] = count == 3 ? rgb_scenes[c][scene] : rgbw_scenes[c][scene];
                if (count == 4) value[3] = rgbw_scenes[3][scene];
                dt8->set_scene_colour_type(scene, 0x80);
                dt8->set_scene_colour_value(scene, value);
            }
        }
    }
    b0.cells[167] = mode;
    s->bank2->cells[4] = mode;
    s->bank2->cells[5] = static_cast<uint8_t>((1u << channels) - 1);
    s->bank2->cells[6] = uint8_t{0};
    s->bank2->cells[12] = uint8_t{0xFF};
    s->bank2->cells[13] = uint8_t{1};
    if (device_supports_feature(&device, 2)) s->bank2->cells[14] = uint8_t{1};

    // The levels: no group, MIN 1, MAX 254, power-on and failure 254, fade
    // byte 0x07, every scene MASK.
    for (unsigned p = 0; p < 4; ++p) s->set_parameter(p, 0);
    s->set_parameter(4, 0);
    s->set_parameter(5, 1);
    s->set_parameter(6, 1);
    s->set_parameter(7, 254);
    s->set_parameter(9, 254);
    s->set_parameter(10, 254);
    s->set_parameter(8, 0x07);
    for (unsigned p = 30; p <= 45; ++p) s->set_parameter(p, 255);
    return s;
}
