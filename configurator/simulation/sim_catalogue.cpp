#include "configurator/simulation/sim_catalogue.h"

#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_dimmer_articles.h"

namespace {

constexpr sim_article::instance_row none{255, 0};

// Our own articles; the GTINs lie in a number range of our own.
constexpr sim_article articles[] = {
    {7101, "", 4260000071010ull, 1, 4, 2, 0, sim_article::dali2_gear, {none, none, none, none}, L"LED driver"},
    {7150, "", 4260000071508ull, 1, 2, 1, 0, sim_article::tunable_white_converter, {none, none, none, none},
     L"Tunable-white converter"},
    {7403, "TW", 4260000074032ull, 1, 3, 1, 0, sim_article::composite_dimmer, {none, none, none, none},
     L"Two-channel LED dimmer, tunable white"},
    {7205, "", 4260000072055ull, 2, 1, 1, 0, sim_article::control_device,
     {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, L"Push-button coupler"},
    {7310, "", 4260000073106ull, 1, 0, 1, 0, sim_article::control_device,
     {{3, 1}, {4, 10}, none, none}, L"Presence and light sensor"},
};

// The timers and hysteresis values an instance of these types holds from
// the start, as the simulated push-button coupler and presence sensor carry
// them: without them the device answers none of its type's queries and
// refuses every timer set.
struct instance_variable {
    uint8_t type, cell, value;
};
constexpr instance_variable type_variables[] = {
    // Push button: short timer and its minimum, double timer and its
    // minimum, repeat timer, stuck timer.
    {1, 79, 25}, {1, 80, 10}, {1, 81, 0}, {1, 82, 10}, {1, 83, 8}, {1, 84, 20},
    // Occupancy sensor: deadtime, hold timer, report timer.
    {3, 79, 2}, {3, 80, 90}, {3, 81, 90},
    // Light sensor: report timer, deadtime, hysteresis minimum, hysteresis.
    {4, 82, 30}, {4, 83, 30}, {4, 84, 20}, {4, 85, 5},
};

// Our own dimmer articles. A row with a marker applies when the suffix text
// holds the marker; an article with markers and a suffix with none of them
// has no dimmer.
struct dimmer_row {
    int32_t article_number;
    const char* marker;  // nullptr: any suffix
    dimmer_variant variant;
    uint8_t kind_with_flag;  // 0: the flag changes nothing
};

constexpr dimmer_row dimmer_rows[] = {
    {7401, "RGB", {13, 3, 0x90, 0x0D, 4, 0x80, 3}, 0},
    {7401, "COL", {13, 3, 0x92, 0x0D, 4, 0x80, 1}, 0},
    {7402, "RGBW", {14, 4, 0x90, 0x0D, 4, 0x80, 4}, 0},
    {7402, "COL", {14, 4, 0x92, 0x0D, 4, 0x80, 1}, 0},
    {7403, "2CH", {12, 2, 0x90, 0x35, 4, 0x20, 2}, 0},
    {7403, "TW", {12, 2, 0x92, 0x35, 4, 0x20, 1}, 0},
    {7404, nullptr, {142, 1, 0x90, 0x01, 4, 0, 1}, 0},
    {7405, nullptr, {140, 2, 0x90, 0x15, 21, 0, 2}, 0},
    {7406, nullptr, {139, 1, 0x90, 0x01, 21, 0, 1}, 0},
    {7407, nullptr, {133, 4, 0x91, 0x02, 4, 0, 4}, 0},
    {7408, nullptr, {14, 4, 0x91, 0x03, 4, 0, 4, true}, 129},
    {7409, nullptr, {127, 4, 0x92, 0x34, 21, 0x20, 2}, 0},
};

// Luminaires of our own GTIN range; the sockets of two- and three-socket
// luminaires carry one GTIN each.
constexpr uint64_t two_socket_gtin = 4260000080904ull, three_socket_gtin = 4260000080911ull;
constexpr zera_luminaire luminaires[] = {
    {4260000080010ull, 2, two_socket_gtin},   {4260000080027ull, 2, two_socket_gtin},
    {4260000080034ull, 2, two_socket_gtin},   {4260000080041ull, 2, two_socket_gtin},
    {4260000080058ull, 2, two_socket_gtin},   {4260000080065ull, 2, two_socket_gtin},
    {4260000080119ull, 3, three_socket_gtin}, {4260000080126ull, 3, three_socket_gtin},
    {4260000080133ull, 3, three_socket_gtin}, {4260000080140ull, 3, three_socket_gtin},
    {4260000080157ull, 3, three_socket_gtin}, {4260000080164ull, 3, three_socket_gtin},
};

// Each row also names the tree node its twin stands for: the type the
// offline builder gives a device of that family and variant (or, for a
// family no builder makes, the type of the device it simulates; -1 where
// that is no single type) and its device class, so that a twin found on
// the bus is recorded as the device it is a twin of.
constexpr int gear = device_class::control_gear, control = device_class::dali2_control_device;

struct gear_identity_row {
    const char* family;
    int variant;
    sim_gear_identity identity;
    int32_t node_type;
    int device_class;
};

constexpr gear_identity_row gear_identities[] = {
    {"SimDALI2_0_10V", 0, {7610, 4260000076103ull, ""}, 439, gear},
    {"SimDALI2_0_10V", 1, {7611, 4260000076110ull, ""}, 439, gear},
    {"sim_dali2_radio", 0, {7620, 4260000076202ull, ""}, 442, gear},
    {"SimDALI_Jalousie_NVT", 0, {7630, 4260000076301ull, "UP"}, 459, gear},
    {"SimDALI_Jalousie_NVT", 1, {7631, 4260000076318ull, "REG"}, 459, gear},
    {"SimDALIExpanderMini", 0, {7640, 4260000076400ull, ""}, 440, gear},
    {"SimDALIExpanderMini", 1, {7641, 4260000076417ull, "IN4"}, 440, gear},
    {"SimDALIExpanderMini", 2, {7641, 4260000076424ull, "IN2"}, 440, gear},
    {"SimDALIExpanderMini", 3, {7641, 4260000076431ull, "PB"}, 440, gear},
    {"SimDALI_PD2", 0, {7650, 4260000076509ull, ""}, 438, gear},
    {"SimDT6Vor2Ezir", 0, {7660, 4260000076608ull, ""}, 415, gear},
    {"SimVavezeZazo", 0, {7670, 4260000076707ull, ""}, 405, gear},
    {"SimDALIExpander", 0, {7801, 4260000078015ull, ""}, 278, gear},
    {"SimDALIExpander", 1, {7801, 4260000078022ull, "SEN"}, 278, gear},
    {"SimDALIExpander", 2, {7802, 0, ""}, 347, gear},
    {"SimDALIExpander", 3, {7803, 0, ""}, 347, gear},
    {"SimDALIExpander", 4, {7804, 0, ""}, -1, gear},
    {"SimDALIExpander", 5, {7805, 0, ""}, -1, gear},
    {"sim_dali_rm_device", 1, {7811, 4260000078114ull, ""}, -1, gear},
    {"sim_dali_rm_device", 2, {7811, 4260000078114ull, "SW"}, -1, gear},
    {"sim_dali_rm_device", 3, {7812, 4260000078114ull, ""}, -1, gear},
    {"sim_dali_rm_device", 4, {7812, 4260000078114ull, "16A"}, -1, gear},
    {"sim_dali_rm_device", 5, {7812, 4260000078114ull, "UP"}, -1, gear},
    {"sim_dali_rm_device", 7, {7812, 4260000078114ull, "SW"}, -1, gear},
    {"sim_dali_rm_device", 11, {7813, 4260000078138ull, "REG"}, -1, gear},
    {"sim_dali_rm_device", 12, {7813, 4260000078145ull, "REG4"}, -1, gear},
    {"sim_dali_rm_device", 13, {7814, 4260000078114ull, ""}, -1, gear},
    {"sim_dali_rm_device", 14, {7815, 4260000078114ull, ""}, -1, gear},
    {"sim_dali_rtc_device", 0, {7821, 4260000078213ull, ""}, 328, gear},
    {"SimDALI2_EMGuard_Device", 0, {7901, 4260000079012ull, ""}, 472, control},
    {"SimDALI_QVAir_Device", 0, {7911, 4260000079111ull, ""}, 431, control},
    {"SimDALI_JT_Device", 0, {7921, 4260000079210ull, "JT1"}, 417, control},
    {"SimDALI_JT_Device", 1, {7921, 4260000079227ull, ""}, 417, control},
    {"SimDALI_JT_Device", 2, {7921, 4260000079234ull, "JT2"}, 417, control},
    {"SimDUZUDualDALI_device", 0, {7931, 0, ""}, 437, control},
    {"Sim_DovizaC13Ctrl_Device", 0, {7941, 4260000079418ull, ""}, 452, control},
    {"SimDALI2RotNfcNvt_Device", 0, {7951, 4260000079517ull, "NFC"}, 473, control},
    {"SimDALIRotary", 0, {7952, 4260000079524ull, ""}, 384, control},
    {"SimDALIRotNfcBtn_Device", 3, {7953, 4260000079531ull, ""}, 430, control},
    {"SimDALIRotNfcBtn_Device", 5, {7953, 4260000079548ull, "5T"}, 430, control},
    {"SimDALI2_TouchPanel_Device", 0, {7961, 4260000079616ull, ""}, 413, control},
    {"SimDALI2_QV_Device", 0, {7971, 4260000079715ull, "QV"}, 412, control},
    {"SimDALI2_Switch_Device", 2, {7981, 4260000079814ull, "1T"}, 376, control},
    {"SimDALI2_Switch_Device", 3, {7981, 4260000079814ull, "4T"}, 376, control},
    {"SimDALI2_Switch_Device", 4, {7981, 4260000079814ull, "4TW"}, -1, control},
    {"SimDALI2_Switch_Device", 5, {7981, 4260000079814ull, ""}, -1, control},
    {"SimDALI_SoftstartDevice", 0, {7991, 4260000079913ull, ""}, 414, control},
    {"SimDALI2_PSRTC_Device", 0, {8001, 4260000080010ull, ""}, 461, control},
    {"SimDALI2_RTC_Sequencer_Device", 0, {8011, 4260000080119ull, "SEQ"}, 474, control},
    {"SimDALI2_RTC_Sequencer_Device", 1, {8011, 4260000080119ull, "SEQ-W"}, 474, control},
    {"SimDALI2Sequencer_device", 0, {8021, 4260000080218ull, ""}, 434, control},
    {"SimDALI2_QVW_Device", 0, {8031, 4260000080317ull, ""}, 426, control},
    {"SimDALI2_QVW_Device", 18, {8031, 4260000080324ull, ""}, 426, control},
    {"SimZephal_BT5_GrpTransmitterDevice", 0, {8041, 4260000080416ull, ""}, 428, control},
    {"SimZephal_BT5_GrpReceiverDevice", 0, {8051, 4260000080515ull, ""}, 429, control},
    {"Sim0_10V_DALI2_Device", 0, {8061, 4260000080617ull, ""}, 476, control},
};

void put_be(base_memory_bank& bank, size_t first, size_t count, uint64_t v)
{
    for (size_t i = 0; i < count; ++i) bank[first + i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
}

void fill_identity(base_memory_bank& bank0, const sim_article& a, uint64_t identification)
{
    put_be(bank0, 0x03, 6, a.gtin);
    bank0[0x09] = a.firmware_major;
    bank0[0x0A] = a.firmware_minor;
    put_be(bank0, 0x0B, 8, identification);
    bank0[0x13] = a.hardware_major;
    bank0[0x14] = a.hardware_minor;
}

}  // namespace

std::span<const sim_article> sim_catalogue() { return articles; }

namespace {

// One article per relay or analogue module variant; variant 14 has no GTIN,
// variants from 33 on are no article of ours. The builder makes variant 7
// the module of type 455, the others of type 443.
constexpr int relay_module_variants = 33;
constexpr gear_identity_row relay_module_row(int variant)
{
    return {"SimDALI_RM8_NVT", variant,
            {static_cast<uint32_t>(7700 + variant), variant == 14 ? 0 : 4260000077000ull + uint64_t(variant) * 10, ""},
            variant == 7 ? 455 : 443, gear};
}

// Every row, the relay modules' included, until visit returns false.
template <class F>
void for_each_identity_row(F visit)
{
    for (const auto& row : gear_identities)
        if (!visit(row)) return;
    for (int v = 0; v < relay_module_variants; ++v)
        if (!visit(relay_module_row(v))) return;
}

}  // namespace

sim_gear_identity find_gear_identity(std::string_view family, int variant)
{
    sim_gear_identity found;
    for_each_identity_row([&](const gear_identity_row& row) {
        if (family != row.family || variant != row.variant) return true;
        found = row.identity;
        return false;
    });
    return found;
}

int32_t find_twin_node_type(const twin_identity_probe& probe)
{
    // A zero article is none told.
    const bool article = probe.article && *probe.article != 0;
    const bool gtin = probe.gtin && *probe.gtin != 0;
    if (!article && !gtin) return -1;
    int32_t type = -1;
    bool several = false;
    for_each_identity_row([&](const gear_identity_row& row) {
        if (row.device_class != probe.device_class) return true;
        const sim_gear_identity& id = row.identity;
        if (article && static_cast<int64_t>(id.article_number) != *probe.article) return true;
        // Without an article only the GTIN tells the row; a row without one
        // then tells nothing.
        if (!article && id.gtin == 0) return true;
        if (probe.gtin && id.gtin != *probe.gtin) return true;
        if (probe.suffix && *probe.suffix != std::string_view(id.suffix)) return true;
        if (type >= 0 && row.node_type != type) several = true;
        if (row.node_type < 0) several = true;
        type = row.node_type;
        return !several;
    });
    return several ? -1 : type;
}

std::span<const zera_luminaire> zera_luminaires() { return luminaires; }

const zera_luminaire* find_zera_luminaire(uint64_t gtin)
{
    for (const auto& l : luminaires)
        if (l.gtin == gtin) return &l;
    return nullptr;
}

dimmer_variant get_dimmer_variant(int32_t article_number, std::string_view suffix, bool flag)
{
    for (const dimmer_row& row : dimmer_rows) {
        if (row.article_number != article_number) continue;
        if (row.marker && suffix.find(row.marker) == std::string_view::npos) continue;
        dimmer_variant v = row.variant;
        if (flag && row.kind_with_flag) v.kind = row.kind_with_flag;
        return v;
    }
    if (std::optional<dimmer_variant> v = find_registered_dimmer_variant(article_number, suffix)) return *v;
    return {};
}

const sim_article* find_sim_article(int32_t article_number)
{
    for (const auto& a : articles)
        if (a.article_number == article_number) return &a;
    return nullptr;
}

const sim_article* find_sim_article_by_gtin(uint64_t gtin)
{
    for (const auto& a : articles)
        if (a.gtin == gtin) return &a;
    return nullptr;
}

int sim_article_device_class(const sim_article& a)
{
    return a.kind == sim_article::control_device ? device_class::dali2_control_device : device_class::control_gear;
}

int32_t sim_article_node_type(const sim_article& a)
{
    switch (a.kind) {
    case sim_article::control_device: return 1;
    // The LED dimmer page serves the composite dimmer (the offline builder's
    // type of a two-channel composite); a node of type 0 would open only a
    // summary.
    case sim_article::composite_dimmer: return 360;
    default: return 0;
    }
}

std::unique_ptr<SimDeviceInterface> build_simulated_device(const sim_article& a, uint8_t short_address,
                                                           uint64_t identification)
{
    if (a.kind == sim_article::tunable_white_converter) {
        auto gear = std::make_unique<sim_dt8_to_dt6_device>(identification);
        fill_identity(gear->get_bank(0), a, identification);
        gear->set_article_number(static_cast<uint32_t>(a.article_number));
        gear->set_short_address(short_address);
        return gear;
    }
    if (a.kind == sim_article::composite_dimmer) {
        auto dimmer = std::make_unique<SimCompositeDALI2Dimmer>(a.article_number, a.article_suffix);
        for (auto& [key, part] : dimmer->parts) fill_identity(part->get_bank(0), a, identification);
        dimmer->set_firmware_version(a.firmware_major, a.firmware_minor, 0);
        dimmer->set_part_short_address(0, short_address);
        return dimmer;
    }
    if (a.kind == sim_article::dali2_gear) {
        auto gear = std::make_unique<SimDALI2Gear>();
        fill_identity(gear->get_bank(0), a, identification);
        gear->set_short_address(short_address);
        return gear;
    }
    auto device = std::make_unique<SimTavrishDALI24_ControlDevice>(static_cast<uint32_t>(identification),
                                                                   static_cast<uint32_t>(identification >> 32));
    fill_identity(device->get_or_create_bank(0), a, identification);
    device->set_article_number(static_cast<uint32_t>(a.article_number));
    device->set_article_suffix(a.article_suffix);
    device->stamp_production_date();
    device->set_short_address(short_address);
    for (const auto& row : a.instances)
        if (row.type != 255) {
            instance_image& image = device->add_instance(row.type, row.resolution);
            for (const instance_variable& v : type_variables)
                if (v.type == row.type) image[v.cell] = v.value;
        }
    return device;
}

void add_catalogue_devices(CDALINetwork& network, uint8_t first_address)
{
    auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
    if (!bus) return;
    uint8_t address = first_address;
    for (const auto& a : articles) {
        if (address > 63) break;
        const uint64_t identification = 0x5100000000ull + uint64_t{static_cast<uint32_t>(a.article_number)} * 64 + address;
        bus->add_device(build_simulated_device(a, address, identification));
        const int cls = sim_article_device_class(a);
        if (device_ptr node = network.get_or_add_sub_device(sim_article_node_type(a), address, cls)) {
            node->name = a.name;
            node->article_number = a.article_number;
            node->gtin = static_cast<int64_t>(a.gtin);
            // The whole number, as bank 0 tells it.
            node->ident_high = static_cast<uint32_t>(identification >> 32);
            node->ident_low = static_cast<uint32_t>(identification);
            node->set_valid(device_valid::article_number | device_valid::gtin | device_valid::ident);
            if (a.kind == sim_article::composite_dimmer) {
                // The first unit of its channels, as the dimmer tells it.
                const dimmer_variant v = get_dimmer_variant(a.article_number, a.article_suffix, false);
                node->info_block[0] = v.channels;
                node->features = 1;
                node->set_valid(device_valid::part_count | device_valid::part_index);
            }
        }
        ++address;
    }
}
