#include "configurator/catalogue/offline_family_twins.h"

#include <vector>

#include "configurator/products/catalogue_data.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_dimmer_articles.h"

namespace {

using catalogue_article::D;

// Operating types (bit t - 0x90 of the mask): channels alone, channels or
// one colour unit, switching. A dimmer whose first device type is 8 leaves
// the factory as one colour unit; two channels are tunable white, three and
// four RGB(W).
constexpr uint8_t channels_only = 0x01, channels_or_colour = 0x05, switching_only = 0x02;

constexpr dimmer_variant plain(uint8_t channels)
{
    return {static_cast<uint8_t>(10 + channels), channels, 0x90, channels_only, 4, 0, channels};
}
constexpr dimmer_variant led_first(uint8_t channels)
{
    return {static_cast<uint8_t>(10 + channels), channels, 0x90, channels_or_colour, 4,
            static_cast<uint8_t>(channels == 2 ? 0x20 : 0x80), channels};
}
constexpr dimmer_variant colour_first(uint8_t channels)
{
    return {static_cast<uint8_t>(10 + channels), channels, 0x92, channels_or_colour, 4,
            static_cast<uint8_t>(channels == 2 ? 0x20 : 0x80), 1};
}

// The rows of the builder's LED dimmer table by article. D1 is the voltage
// dimmer of one and two channels: the dialog's suffix tells them apart
// ("-2Ch-24V", "-CWW-24V" for two channels).
constexpr sim_dimmer_article rows[] = {
    {D(1), "CWW", colour_first(2)},
    {D(1), "2Ch", plain(2)},
    {D(1), nullptr, plain(1)},
    {D(2), nullptr, plain(1)},  {D(3), nullptr, plain(1)},  {D(4), nullptr, plain(1)},
    {D(5), nullptr, plain(1)},  {D(6), nullptr, plain(1)},
    {D(7), nullptr, led_first(2)},  {D(8), nullptr, colour_first(2)},
    {D(9), nullptr, led_first(2)},  {D(10), nullptr, led_first(2)}, {D(11), nullptr, led_first(2)},
    {D(12), nullptr, led_first(2)},
    {D(13), nullptr, colour_first(2)}, {D(14), nullptr, colour_first(2)}, {D(15), nullptr, colour_first(2)},
    {D(16), nullptr, colour_first(2)},
    {D(17), nullptr, led_first(3)}, {D(18), nullptr, colour_first(3)},
    {D(19), nullptr, led_first(3)}, {D(20), nullptr, led_first(3)}, {D(21), nullptr, led_first(3)},
    {D(22), nullptr, led_first(3)},
    {D(23), nullptr, colour_first(3)}, {D(24), nullptr, colour_first(3)}, {D(25), nullptr, colour_first(3)},
    {D(26), nullptr, colour_first(3)},
    {D(27), nullptr, led_first(4)}, {D(28), nullptr, colour_first(4)},
    {D(29), nullptr, led_first(4)}, {D(30), nullptr, led_first(4)}, {D(31), nullptr, led_first(4)},
    {D(32), nullptr, colour_first(4)}, {D(33), nullptr, colour_first(4)}, {D(34), nullptr, colour_first(4)},
    {D(35), nullptr, {14, 4, 0x91, switching_only, 4, 0, 4}},
    // The tunable-white driver of type 460: kind 0x7F gives every colour
    // unit two addresses; four channels, the colour, balance and
    // dim-to-warm types (0x92, 0x94, 0x95), one colour unit on two
    // addresses at delivery.
    {catalogue_article::two_address_tw_driver, nullptr, {0x7F, 4, 0x92, 0x34, 21, 0x20, 2}},
};

bool no_version(uint32_t v) { return v == 0 || v == 0xFFFFFFFFu; }

}  // namespace

void install_catalogue_dimmer_articles()
{
    // The table's rows, then the drivers of our own models: their channels,
    // delivery mode and modes as the builder gives them, every channel a
    // gear of its own at delivery.
    static const std::vector<sim_dimmer_article> all = [] {
        std::vector<sim_dimmer_article> out(std::begin(rows), std::end(rows));
        for (const led_driver_model& m : led_driver_models())
            out.push_back({m.article, nullptr,
                           {m.product_code, m.channels, m.default_mode, m.modes, m.hardware, 0, m.channels, m.both_edges}});
        return out;
    }();
    register_dimmer_articles(all);
}

std::unique_ptr<SimDeviceInterface> make_article_twin(const offline_twin_spec& spec,
                                                      const offline_twin_identity& identity)
{
    if (spec.class_name != "SimCompositeDALI2Dimmer" || !identity.article) return nullptr;
    const std::string suffix = identity.suffix.value_or(std::string());
    auto dimmer = std::make_unique<SimCompositeDALI2Dimmer>(*identity.article, suffix, false);
    if (dimmer->parts.empty()) return nullptr;
    // The product code before the firmware: the firmware moves codes 11..14
    // to the 5.x codes as the real dimmer does.
    if (identity.product_code) dimmer->set_kind(*identity.product_code);
    const uint32_t v = spec.firmware;
    if (!no_version(v))
        dimmer->set_firmware_version(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                     static_cast<uint8_t>(v));
    dimmer->set_identification_numbers(identity.identification);
    for (auto& [key, part] : dimmer->parts) {
        DALI2MemoryBank& b0 = part->get_bank(0);
        if (identity.gtin)
            for (size_t i = 0; i < 6; ++i) b0[0x03 + i] = static_cast<uint8_t>(*identity.gtin >> (8 * (5 - i)));
        if (identity.hardware) {
            b0[0x13] = identity.hardware->first;
            b0[0x14] = static_cast<uint8_t>(identity.hardware->second >= 'a' ? identity.hardware->second - 'a' : 0);
        }
        if (identity.date) {
            b0[0xA3] = identity.date->year;
            b0[0xA4] = identity.date->week;
        }
    }
    uint8_t table[4] = {identity.short_address, 255, 255, 255};
    for (size_t k = 0; k < identity.channel_addresses.size() && k < 4; ++k) table[k] = identity.channel_addresses[k];
    dimmer->set_address_table(table[0], table[1], table[2], table[3]);
    // Every channel answers from the first frame on (the table alone would
    // give the parts their addresses only at the next frame).
    for (uint8_t k = 0; k < 4; ++k)
        if (table[k] != 255) dimmer->set_part_short_address(k, table[k]);
    return dimmer;
}

namespace {

// The DALI-1 ballasts (the colour gear, the multi-channel dimmer): the short
// address (of the dimmer's first channel) and bank 0 as a DALI-1 gear
// reports its identity there: GTIN at 0x03..0x08, firmware major and minor
// at 0x09..0x0A, the 32-bit identification number at 0x0B..0x0E.
bool load_dali1_device_identity(SimDeviceInterface& twin, const offline_twin_spec& spec, const offline_twin_identity& identity)
{
    auto* device = dynamic_cast<BaseSimulatedDevice*>(&twin);
    if (!device) return false;
    device->short_address = identity.short_address;
    if (auto* dimmer = dynamic_cast<SimDALIMCDimmer*>(device)) dimmer->channel_short_address[0] = identity.short_address;
    auto* ballast = dynamic_cast<SimDALIBallast*>(device);
    if (!ballast) return true;
    DeviceMemoryBank& b0 = ballast->bank0;
    if (b0.bytes.size() < 15) b0.bytes.resize(15, 0);
    if (identity.gtin)
        for (size_t i = 0; i < 6; ++i) b0.bytes[0x03 + i] = static_cast<uint8_t>(*identity.gtin >> (8 * (5 - i)));
    if (!no_version(spec.firmware)) {
        b0.bytes[0x09] = static_cast<uint8_t>(spec.firmware >> 16);
        b0.bytes[0x0A] = static_cast<uint8_t>(spec.firmware >> 8);
    }
    const auto id = static_cast<uint32_t>(identity.identification);
    for (size_t i = 0; i < 4; ++i) b0.bytes[0x0B + i] = static_cast<uint8_t>(id >> (8 * (3 - i)));
    return true;
}

}  // namespace

bool load_dali1_twin_identity(SimDeviceInterface& twin, const offline_twin_spec& spec,
                              const offline_twin_identity& identity)
{
    auto* device = dynamic_cast<SimBaseDALIDevice*>(&twin);
    if (!device) return load_dali1_device_identity(twin, spec, identity);
    device->set_short_address(identity.short_address);
    device->set_identification_number_with_copy(static_cast<uint32_t>(identity.identification));
    if (identity.gtin) device->set_gtin_with_copy(*identity.gtin);
    if (identity.article) device->set_article_number(static_cast<uint32_t>(*identity.article));
    // The clock took its firmware in its constructor (its bank layout
    // depends on it).
    if (!no_version(spec.firmware) && spec.class_name != "sim_dali_rtc_device")
        device->set_firmware_version(spec.firmware);
    return true;
}
