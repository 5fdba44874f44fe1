#include "configurator/pages/colour_gear/colour_traits.h"

#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/device_types/xy_device_settings.h"
#include "configurator/pages/device_types/xy_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/led_driver/xy_primary_calibration.h"
#include "configurator/sending/device_send.h"

namespace {

using namespace gear_bus;
using step_t = dali1_gear_core::progress_step;

constexpr uint8_t set_temporary_rgb = 235;
constexpr uint8_t set_temporary_waf = 236;
constexpr uint8_t set_temporary_tc = 231;
constexpr uint8_t activate = 226;
constexpr uint8_t store_tc_limit = 242;
constexpr uint8_t colour_type_selector = 240;
constexpr uint8_t actual_tc_selector = 2;
constexpr uint8_t type_tc = 0x20, type_rgbwaf = 0x80, type_mask = 0xFF;

// Whether the gear's firmware offers the control: {variant, minimum
// version} of the variants that have it; the others never do. The gate is
// made for each question from the node's version, which every read and
// skipped read renews: a gate kept by the page would need the same renewal
// at both and would otherwise answer for the gear it showed before.
bool firmware_offers(const CDALIDevice& device, int control, int variant,
                     std::initializer_list<std::pair<int, uint32_t>> minimum)
{
    firmware_version_gate gate;
    for (const auto& [v, version] : minimum) gate.set_min_version(control, version, v);
    gate.set_device_version(firmware_version_gate::device_version(device), variant);
    return gate.is_control_supported(control, variant);
}

// A byte query whose answer goes to field under bit.
template <class S>
void take(std::optional<uint8_t> answer, S& s, uint8_t& field, size_t bit)
{
    if (!answer) return;
    field = *answer;
    s.validity.set(bit);
}

}  // namespace

// ---- RGBWAF ----

template <class Settings>
std::optional<typename rgbwaf_traits<Settings>::colour> rgbwaf_traits<Settings>::scene_colour_query(CDALIDevice& device,
                                                                                                    unsigned attempts)
{
    colour c;
    c.fill(colour_mask);
    const std::optional<uint8_t> type = colour_value_byte(device, colour_type_selector, attempts);
    if (!type) return std::nullopt;
    if (*type == type_mask) return c;
    if (*type != type_rgbwaf) return std::nullopt;
    for (size_t i = 0; i < columns; ++i) {
        const std::optional<uint8_t> v = colour_value_byte(device, static_cast<uint8_t>(233 + i), attempts);
        if (!v) return std::nullopt;
        c[i] = *v;
    }
    return c;
}

template <class Settings>
std::optional<typename rgbwaf_traits<Settings>::colour> rgbwaf_traits<Settings>::read_stored_colour(CDALIDevice& device)
{
    // The colour a power-on or system-failure level query leaves to report:
    // a gear without it stays silent, which is no fault of the read.
    const std::optional<uint8_t> type = colour_value_byte_if_answered(device, colour_type_selector);
    if (!type || *type != type_rgbwaf) return std::nullopt;
    colour c;
    for (size_t i = 0; i < columns; ++i) {
        const std::optional<uint8_t> v = colour_value_byte_if_answered(device, static_cast<uint8_t>(233 + i));
        if (!v) return std::nullopt;
        c[i] = *v;
    }
    return c;
}

template <class Settings>
std::optional<uint32_t> rgbwaf_traits<Settings>::query_actual_colour(CDALIDevice& device, bool actual_level_first)
{
    uint32_t value = 0;
    const bool ok = columns > 3 ? dali_utilities::DALI::query_rgbw_dimlevels(device, value, actual_level_first)
                                : dali_utilities::DALI::query_rgb_dimlevels(device, value, actual_level_first);
    if (!ok) return std::nullopt;
    return value;
}

// The RGBW colour goes out here rather than through
// dali_utilities::DALI::set_temporary_rgbw_dimlevel: that helper swallows a
// failed red-green-blue half and reports only the white half, while a scene,
// level colour or "Set" whose colour the gear did not take must fail its
// step. The frames are the same: DTR0 red, DTR1 green, DTR2 blue, SET
// TEMPORARY RGB DIMLEVEL; then DTR0 white, DTR1 and DTR2 255 (amber and
// freecolour left as they are), SET TEMPORARY WAF DIMLEVEL; no ACTIVATE.
template <class Settings>
bool rgbwaf_traits<Settings>::set_temporary(CDALIDevice& device, const colour& c)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(c[i]); };
    if (!set_dtr0(device, byte(0)) || !set_dtr1(device, byte(1)) || !set_dtr2(device, byte(2)) ||
        !send(device, set_temporary_rgb, std::nullopt, colour_device_type))
        return false;
    if constexpr (columns > 3) {
        return set_dtr0(device, byte(3)) && set_dtr1(device, 255) && set_dtr2(device, 255) &&
               send(device, set_temporary_waf, std::nullopt, colour_device_type);
    } else {
        return send(device, activate, std::nullopt, colour_device_type);
    }
}

template <class Settings>
void rgbwaf_traits<Settings>::read_extras(CDALIDevice& device, Settings& s, const step_t& step)
{
    // Features, status, control and assigned colours: a missing answer
    // only leaves the value unknown, so each goes once.
    take(ask_if_answered(device, 247, std::nullopt, colour_device_type), s, s.gear_features, Settings::gear_features_bit);
    take(ask_if_answered(device, 248, std::nullopt, colour_device_type), s, s.colour_status, Settings::colour_status_bit);
    take(ask_if_answered(device, 251, std::nullopt, colour_device_type), s, s.rgbwaf_control,
         Settings::rgbwaf_control_bit);
    dali1_gear_core::advance(step);
    bool any = false;
    for (uint8_t j = 0; j < 6; ++j) {
        s.assigned_colours[j] = 255;
        if (const std::optional<uint8_t> v = ask_if_answered(device, 252, j, colour_device_type)) {
            s.assigned_colours[j] = *v;
            any = true;
        }
    }
    if (any) s.validity.set(Settings::assigned_colours_bit);
    dali1_gear_core::advance(step);
}

template struct rgbwaf_traits<DALIRGB_DeviceSettings>;
template struct rgbwaf_traits<DALIRGBW_DeviceSettings>;

// ---- RGB ----

bool rgb_traits::set_temporary_rgb_and_activate(CDALIDevice& device, const colour& c)
{
    // The same frames as the shared RGBWAF form with three channels.
    return base::set_temporary(device, c);
}

uint16_t rgb_traits::level_colour_value(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? static_cast<uint16_t>(v) : colour_mask;
}

void rgb_traits::read_after_actual_level(CDALIDevice& device, settings& s, const step_t&, const miss_t&)
{
    s.validity.reset(settings::colour_type_bit);
    take(colour_value_byte_if_answered(device, colour_type_selector), s, s.colour_type, settings::colour_type_bit);
    // The gear reports the actual colour with the actual level just asked.
    const std::optional<uint32_t> rgb = query_actual_rgb(device, false);
    for (size_t i = 0; i < 3; ++i) {
        if (rgb) {
            s.channel_levels[i] = static_cast<uint8_t>(*rgb >> (8 * i));
            s.validity.set(settings::channel_levels_bit + i);
        } else {
            s.validity.reset(settings::channel_levels_bit + i);
        }
    }
}

// ---- RGBW ----

uint16_t rgbw_traits::level_colour_value(const QString& text) { return rgb_traits::level_colour_value(text); }

void rgbw_traits::read_after_actual_level(CDALIDevice& device, settings& s, const step_t&, const miss_t&)
{
    // The gear reports the actual colour with the actual level just asked.
    const std::optional<colour> actual = query_stored_colour(device);
    if (actual) {
        s.colour_type = type_rgbwaf;
        s.validity.set(settings::colour_type_bit);
    } else {
        s.validity.reset(settings::colour_type_bit);
    }
    for (size_t i = 0; i < columns; ++i) {
        if (actual) {
            s.channel_levels[i] = static_cast<uint8_t>((*actual)[i]);
            s.validity.set(settings::channel_levels_bit + i);
        } else {
            s.validity.reset(settings::channel_levels_bit + i);
        }
    }
}

// ---- tunable white ----

std::optional<cwww_traits::colour> cwww_traits::query_stored_colour(CDALIDevice& device)
{
    // Three attempts each; a gear that stays silent ends the read.
    constexpr on_silence silence = on_silence::ends_sequence;
    const std::optional<uint8_t> type = colour_value_byte(device, colour_type_selector, default_attempts, silence);
    if (!type) return std::nullopt;
    if (*type == type_mask) return colour{colour_mask};
    if (*type != type_tc) return std::nullopt;
    // The reported colour temperature.
    const std::optional<uint16_t> tc = colour_value_word(device, 226, default_attempts, silence);
    if (!tc) return std::nullopt;
    return colour{*tc};
}

bool cwww_traits::set_temporary(CDALIDevice& device, const colour& c, unsigned attempts)
{
    return set_dtr1(device, static_cast<uint8_t>(c[0] >> 8), attempts) &&
           send(device, set_temporary_tc, static_cast<uint8_t>(c[0] & 0xFF), colour_device_type, false, attempts);
}

bool cwww_traits::set_scene_temporary(CDALIDevice& device, const colour& c)
{
    const auto low = static_cast<uint8_t>(c[0] & 0xFF);
    return set_dtr1(device, static_cast<uint8_t>(c[0] >> 8), default_attempts, low) &&
           send(device, set_temporary_tc, low, colour_device_type, false, default_attempts);
}

void cwww_traits::read_after_actual_level(CDALIDevice& device, settings& s, const step_t& step, const miss_t& miss)
{
    s.validity.reset(settings::colour_type_features_bit);
    take(colour_value_byte(device, colour_type_selector, 1), s, s.colour_type_features,
         settings::colour_type_features_bit);
    // 0 mirek is no colour temperature.
    s.validity.reset(settings::actual_tc_bit);
    const std::optional<uint16_t> actual = read_actual_colour_temperature(device);
    if (actual && *actual != 0) {
        s.actual_tc = *actual;
        s.validity.set(settings::actual_tc_bit);
    } else {
        miss(L"actual colour temperature");
    }
    dali1_gear_core::advance(step);
}

void cwww_traits::read_extras(CDALIDevice& device, settings& s, const step_t& step, const miss_t& miss)
{
    // Each limit that answers is kept; the four count as read only together.
    const std::pair<uint8_t, uint16_t settings::*> limits[] = {{129, &settings::tc_physical_coolest},
                                                               {131, &settings::tc_physical_warmest},
                                                               {128, &settings::tc_coolest},
                                                               {130, &settings::tc_warmest}};
    bool all = true;
    for (const auto& [selector, field] : limits) {
        if (const std::optional<uint16_t> v = colour_value_word(device, selector))
            s.*field = *v;
        else
            all = false;
    }
    if (all)
        s.validity.set(settings::tc_limits_bit);
    else
        s.validity.reset(settings::tc_limits_bit);
    dali1_gear_core::advance(step);
    // The maker's feature bytes (bank 3 cells 7..10) and options (bank 4
    // from cell 3; the transmit-mode cells 10..12 where the gear keeps them).
    DALIMemoryBank features(3);
    if (read_device_memory_bank_ranges_clipped(device, features, {3, 7, 4})) {
        for (size_t i = 0; i < 4; ++i) s.feature_bytes[i] = features[7 + i].value_or(0);
        s.validity.set(settings::feature_bytes_bit);
    }
    const uint8_t option_cells = transmit_cells_offered(device) ? 10 : 7;
    DALIMemoryBank options(4);
    if (read_device_memory_bank_ranges_clipped(device, options, {4, 3, option_cells})) {
        for (size_t c = 3; c < 3u + option_cells; ++c)
            if (options[c]) s.bank4[c] = options[c].value();
        s.validity.set(settings::bank4_bit);
    }
    if (device_variant(device.type) == calibrating_variant) {
        if (s.validity.test(settings::bank4_bit))
            s.validity.set(settings::calibration_available_bit);
        else
            miss(L"calibration options");
        if (read_calibration_status) read_calibration_status(device);
    }
    dali1_gear_core::advance(step);
    take(ask(device, 247, std::nullopt, colour_device_type, 1), s, s.gear_features_status,
         settings::gear_features_bit);
    take(ask(device, 248, std::nullopt, colour_device_type, 1), s, s.colour_status, settings::colour_status_bit);
}

void cwww_traits::fill_on_skip(CDALIDevice& device, settings& s)
{
    if (!device.has_device_type_list()) device.set_single_device_type(colour_device_type);
    if (s.validity.test(settings::tc_limits_bit)) return;
    s.tc_coolest = s.tc_physical_coolest = 1;
    s.tc_warmest = s.tc_physical_warmest = 0xFFFF;
    s.validity.set(settings::tc_limits_bit);
}

bool cwww_traits::has_placeholder_limits(const settings& s)
{
    return s.tc_coolest == 1 && s.tc_physical_coolest == 1 && s.tc_warmest == 0xFFFF && s.tc_physical_warmest == 0xFFFF;
}

int cwww_traits::device_variant(int type)
{
    switch (type) {
    case 265: case 286: case 295: case 325: case 326: case 329: return 1;
    case 336: case 377: return 2;
    case 337: return 0;
    case 339: return 3;
    case 345: return 4;
    default: return 5;
    }
}

bool cwww_traits::transmit_cells_offered(const CDALIDevice& device)
{
    constexpr int transmit_mode_control = 2;
    return firmware_offers(device, transmit_mode_control, device_variant(device.type), {{4, 0x010500}});
}

bool cwww_traits::feature_options_offered(const settings& known)
{
    return known.validity.test(settings::feature_bytes_bit) &&
           ((known.feature_bytes[1] & 0x10) || (known.feature_bytes[2] & 0x03));
}

bool cwww_traits::write_extras(CDALIDevice& device, const settings& values, const settings& known, const step_t& step)
{
    if (known.validity.test(settings::tc_limits_bit) && !write_tc_limits(device, values, step)) return false;
    // Bank 4 goes only when it was read: cells never read hold no value of
    // the gear, and writing them would replace the gear's own options.
    if (!known.validity.test(settings::bank4_bit)) return true;
    // The maker's options in bank 4, each written only where the gear
    // offers it: the broadcast option (cell 3) and auto activation and the
    // Tc step (cells 8, 9) by the feature bytes, the calibration switch and
    // output mode (cells 4, 7) on the self-calibrating type, the transmit
    // mode (cells 10..12) where the firmware keeps it and the feature bytes
    // offer one of their options. Cell 5 is the calibration command and
    // cell 6 no option of the page.
    const uint8_t f1 = known.feature_bytes[1], f2 = known.feature_bytes[2];
    bool offered[13] = {};
    if (device_variant(device.type) == calibrating_variant) offered[4] = offered[7] = true;
    if (feature_options_offered(known)) {
        if (f1 & 0x10) offered[3] = true;
        if (f2 & 0x03) offered[8] = offered[9] = true;
        if (transmit_cells_offered(device)) offered[10] = offered[11] = offered[12] = true;
    }
    // One list of locations: the bank is opened once, the listed cells are
    // written and the bank is locked again once (also on a failure).
    DALIMemoryBank image(4);
    std::vector<bank_location> cells;
    for (uint8_t c = 3; c <= 12; ++c)
        if (offered[c] && values.bank4[c]) {
            image[c] = values.bank4[c].value();
            cells.push_back({4, c, 1});
        }
    if (!cells.empty()) {
        // A gear without a short address gets no memory write: the address
        // byte would be a broadcast, and every gear on the line would take
        // these cells.
        if (device.short_address >= 64) return false;
        bank_write_options options;
        options.unlock = true;
        options.verify = false;  // DALI-1 gear does not answer a memory write
        bus_retries_guard retries(device, 3);
        bank_transaction transaction(device);
        if (!transaction.addressable() || !is_io_success(transaction.write_cells(image, cells, options))) return false;
    }
    dali1_gear_core::advance(step);
    return true;
}

bool cwww_traits::write_tc_limits(CDALIDevice& device, const settings& values, const step_t& step)
{
    // DTR2 names the limit: 0 coolest, 1 warmest, 2 physical coolest, 3 physical warmest.
    const uint16_t limits[] = {values.tc_coolest, values.tc_warmest, values.tc_physical_coolest,
                               values.tc_physical_warmest};
    for (uint8_t index = 0; index < 4; ++index) {
        if (!write_colour_temperature_limit(device, index, limits[index])) return false;
        dali1_gear_core::advance(step);
    }
    return true;
}

bool cwww_traits::write_colour_temperature_limit(CDALIDevice& device, uint8_t index, uint16_t mirek)
{
    // One attempt each; STORE COLOUR TEMPERATURE LIMIT is a configuration
    // command: sent twice.
    return set_dtr2(device, index, 1) && set_dtr1(device, static_cast<uint8_t>(mirek >> 8), 1) &&
           send(device, store_tc_limit, static_cast<uint8_t>(mirek & 0xFF), colour_device_type, true, 1);
}

std::optional<uint16_t> cwww_traits::read_actual_colour_temperature(CDALIDevice& device)
{
    return colour_value_word(device, actual_tc_selector);
}

// ---- xy ----

namespace {
// QUERY COLOUR VALUE selectors: report x and y, the number of primaries,
// primary N's dim level (227 + N).
constexpr uint8_t report_x = 224, report_y = 225, number_of_primaries = 82, primary_dim_level = 227;
}  // namespace

xy_traits::colour xy_traits::scene_colour(const settings& s, size_t n) { return {s.scene_x[n], s.scene_y[n]}; }
void xy_traits::set_scene_colour(settings& s, size_t n, const colour& c)
{
    s.scene_x[n] = c[0];
    s.scene_y[n] = c[1];
}
xy_traits::colour xy_traits::power_on_colour(const settings& s) { return {s.power_on_x, s.power_on_y}; }
void xy_traits::set_power_on_colour(settings& s, const colour& c)
{
    s.power_on_x = c[0];
    s.power_on_y = c[1];
}
xy_traits::colour xy_traits::system_failure_colour(const settings& s) { return {s.system_failure_x, s.system_failure_y}; }
void xy_traits::set_system_failure_colour(settings& s, const colour& c)
{
    s.system_failure_x = c[0];
    s.system_failure_y = c[1];
}

QString xy_traits::colour_text(uint16_t v) { return format_xy_coordinate(v); }

std::optional<uint16_t> xy_traits::colour_value(const QString& t)
{
    const QString text = t.trimmed();
    if (text.isEmpty() || text.compare("MASK", Qt::CaseInsensitive) == 0) return colour_mask;
    const uint16_t v = parse_xy_coordinate(text);
    // parse gives MASK for anything that is no coordinate: refused here.
    if (v == colour_mask) return std::nullopt;
    return v;
}

std::optional<xy_traits::colour> xy_traits::query_stored_colour(CDALIDevice& device)
{
    const std::optional<uint16_t> x = colour_value_word(device, report_x, colour_value_attempts);
    if (!x) return std::nullopt;
    const std::optional<uint16_t> y = colour_value_word(device, report_y, colour_value_attempts);
    if (!y) return std::nullopt;
    return colour{*x, *y};
}

std::optional<xy_traits::colour> xy_traits::query_scene_colour(CDALIDevice& device, uint8_t level)
{
    const std::optional<uint16_t> x = colour_value_word(device, report_x, colour_value_attempts);
    if (!x) {
        if (level == 255) return colour{colour_mask, colour_mask};
        return std::nullopt;
    }
    const std::optional<uint16_t> y = colour_value_word(device, report_y, colour_value_attempts);
    if (!y) return std::nullopt;
    return colour{*x, *y};
}

bool xy_traits::set_temporary(CDALIDevice& device, const colour& c)
{
    // The same frames as the page's own temporary colour that the primary
    // calibration stores with (DTR0 the low byte, DTR1 the high byte, then
    // the command), each with three attempts: one sequence for scenes,
    // levels, "Set" and the calibration.
    return xy_calibration::set_temporary_xy(device, c[0], c[1], default_attempts);
}

void xy_traits::read_before_block(CDALIDevice& device, settings& s, const step_t& step)
{
    if (s.validity.test(settings::colour_features_bit)) return;
    DALIMemoryBank image(3);
    if (read_device_memory_bank_ranges_clipped(device, image, {3, 7, 5})) {
        for (size_t i = 0; i < s.colour_features.size(); ++i) s.colour_features[i] = image[7 + i].value_or(0);
        s.validity.set(settings::colour_features_bit);
    } else {
        s.validity.reset(settings::colour_features_bit);
    }
    dali1_gear_core::advance(step);
}

void xy_traits::read_after_actual_level(CDALIDevice& device, settings& s, const step_t&, const miss_t&)
{
    take(colour_value_byte(device, colour_type_selector, default_attempts, on_silence::ends_sequence), s,
         s.colour_type, settings::colour_type_bit);
}

void xy_traits::read_extras(CDALIDevice& device, settings& s, const step_t& step)
{
    // Byte 2 of the feature bytes, bit 3: the gear keeps white-control data.
    s.validity.reset(settings::white_bit);
    if (s.validity.test(settings::colour_features_bit) && (s.colour_features[2] & 0x08)) {
        DALIMemoryBank image(white_bank);
        if (read_device_memory_bank_ranges_clipped(device, image, {white_bank, white_first_cell, white_cells})) {
            const auto cell = [&](size_t c) { return static_cast<uint16_t>(image[c].value_or(0)); };
            const auto pair = [&](size_t c) {
                // A pair the bank does not hold is no value.
                if (!image[c] || !image[c + 1]) return uint16_t{0xFFFF};
                return static_cast<uint16_t>(cell(c) | cell(c + 1) << 8);
            };
            s.white_mode = static_cast<uint8_t>(cell(3));
            s.white_intensity = pair(4);
            for (size_t i = 0; i < s.white_area.size(); ++i) s.white_area[i] = pair(6 + 2 * i);
            s.validity.set(settings::white_bit);
        }
        dali1_gear_core::advance(step);
    }

    // Three attempts each; a gear that stays silent ends the read there.
    using dali1_gear_core::ending_read_at;
    constexpr on_silence silence = on_silence::ends_sequence;
    take(ending_read_at(L"gear features/status",
                        [&] { return ask(device, 247, std::nullopt, colour_device_type, default_attempts, silence); }),
         s, s.gear_features, settings::gear_features_bit);
    take(ending_read_at(L"colour status",
                        [&] { return ask(device, 248, std::nullopt, colour_device_type, default_attempts, silence); }),
         s, s.colour_status, settings::colour_status_bit);
    if (const std::optional<uint8_t> count = ending_read_at(
            L"number of primaries",
            [&] { return colour_value_byte(device, number_of_primaries, default_attempts, silence); })) {
        s.primary_count = *count;
        s.validity.set(settings::primary_count_bit);
        // Six primaries at most, whatever count the gear reports. Each
        // primary stands on its own: one that does not answer keeps no
        // values, the others are kept.
        const size_t n = std::min<size_t>(*count, s.primaries.size());
        for (size_t i = 0; i < n; ++i) {
            settings::primary p;
            // A dim level that does not answer is none (255); it does not
            // end the read.
            p.level = colour_value_byte(device, static_cast<uint8_t>(primary_dim_level + i)).value_or(255);
            const std::optional<uint16_t> x =
                colour_value_word(device, static_cast<uint8_t>(64 + 3 * i), colour_value_attempts);
            const std::optional<uint16_t> y =
                colour_value_word(device, static_cast<uint8_t>(65 + 3 * i), colour_value_attempts);
            const std::optional<uint16_t> ty =
                colour_value_word(device, static_cast<uint8_t>(66 + 3 * i), colour_value_attempts);
            if (!x || !y || !ty) {
                s.primaries[i] = settings::primary{};
                continue;
            }
            p.x = *x;
            p.y = *y;
            p.ty = *ty;
            s.primaries[i] = p;
            s.validity.set(settings::primaries_bit);
        }
    }
    dali1_gear_core::advance(step);
}

bool xy_traits::write_extras(CDALIDevice& device, const settings& values, const settings& known, const step_t& step)
{
    // Only the maker's white gear keeps bank 9, and only what was read is written.
    if (device.type != white_gear_type || !known.validity.test(settings::white_bit)) return true;
    DALIMemoryBank image(white_bank);
    image[3] = values.white_mode;
    const auto put = [&](size_t c, uint16_t v) {
        image[c] = static_cast<uint8_t>(v & 0xFF);
        image[c + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(4, values.white_intensity);
    for (size_t i = 0; i < values.white_area.size(); ++i) put(6 + 2 * i, values.white_area[i]);
    const bool ok = dali_utilities::DALI::write_memory_bank_range(device, image, white_first_cell, white_cells, true);
    dali1_gear_core::advance(step);
    return ok;
}

// ---- 0-10 V LED interface ----

namespace {
constexpr uint8_t converter_device_type = 5;
constexpr uint8_t range_1_10 = 224, range_0_10 = 225, store_physical_minimum = 228, select_curve = 229;
}  // namespace

std::optional<uint8_t> led_0_10_traits::read_ext_byte(CDALIDevice& device, const step_t& step)
{
    // Without a short address nothing is asked (no broadcast in its place).
    if (device.short_address >= 64) return std::nullopt;
    constexpr uint8_t read_memory_location = 197;
    // DTR1 := bank, DTR0 := cell, READ MEMORY LOCATION to the own address;
    // each frame is one progress step.
    const bool bank_set = set_dtr1(device, extension_bank);
    dali1_gear_core::advance(step);
    if (!bank_set) return std::nullopt;
    try {
        device.send_frame_with_retries(dali16_bit_frame(static_cast<uint16_t>(0xA300 | extension_cell), false),
                                       gear_bus::default_attempts);
    } catch (const DCException&) {
        dali1_gear_core::advance(step);
        return std::nullopt;
    }
    dali1_gear_core::advance(step);
    const std::optional<uint8_t> answer = ask(device, read_memory_location);
    dali1_gear_core::advance(step);
    return answer;
}

bool led_0_10_traits::write_ext_byte(CDALIDevice& device, uint8_t value, const step_t& step)
{
    if (device.short_address >= 64) return false;
    constexpr uint8_t enable_write_memory = 129, read_memory_location = 197;
    constexpr uint16_t dtr0 = 0xA300, dtr1 = 0xC300, write_memory_location = 0xC700;
    constexpr uint8_t lock_cell = 2, unlock_value = 0x55, lock_value = 0xFF;
    // Each frame of the sequence is one progress step.
    const auto special = [&](uint16_t w) {
        device.send_frame_with_retries(dali16_bit_frame(w, false), gear_bus::default_attempts);
        dali1_gear_core::advance(step);
    };
    // DTR0 := cell, ENABLE WRITE MEMORY, WRITE MEMORY LOCATION value.
    const auto write_at = [&](uint8_t cell, uint8_t v) {
        special(static_cast<uint16_t>(dtr0 | cell));
        // ENABLE WRITE MEMORY (129) is a configuration command (32..129):
        // the gear takes it only when it comes twice.
        if (!send(device, enable_write_memory, std::nullopt, std::nullopt, true)) throw DCException(-1);
        dali1_gear_core::advance(step);
        special(static_cast<uint16_t>(write_memory_location | v));
    };
    // Once the unlock may have reached the device the bank is locked again
    // on every way out, a user abort included.
    struct relock_on_exit {
        const decltype(write_at)& write;
        bool armed = false;
        ~relock_on_exit()
        {
            if (!armed) return;
            try {
                write(lock_cell, lock_value);
            } catch (...) {
            }
        }
    } guard{write_at};
    try {
        special(static_cast<uint16_t>(dtr1 | extension_bank));
        guard.armed = true;
        write_at(lock_cell, unlock_value);
        write_at(extension_cell, value);
        // DALI-1 gear does not answer a memory write: the cell is read back
        // while the bank is still open, then the bank is locked.
        special(static_cast<uint16_t>(dtr0 | extension_cell));
        const std::optional<uint8_t> check = ask(device, read_memory_location);
        dali1_gear_core::advance(step);
        guard.armed = false;
        write_at(lock_cell, lock_value);
        return check == value;
    } catch (const DCException&) {
        return false;
    }
}

bool led_0_10_traits::read_feature_word(CDALIDevice& device, settings& s)
{
    DALIMemoryBank image(3);
    if (!read_device_memory_bank_ranges_clipped(device, image, {3, 7, 2})) {
        s.features = 0;
        s.validity.reset(settings::features_bit);
        return false;
    }
    s.features = image[7] && image[8] ? static_cast<uint32_t>(image[7].value() | image[8].value() << 8) : 0;
    s.validity.set(settings::features_bit);
    return true;
}

bool led_0_10_traits::read_dt5(CDALIDevice& device, settings& s, const step_t& step)
{
    // QUERY CONVERTER STATUS goes out once. The dimming curve, the
    // converter features and the failure status go out without the
    // answer-required mark: a converter that stays silent is not asked
    // again, but a frame the bus spoilt is sent again while attempts remain.
    const auto counted = [&](std::optional<uint8_t> answer) {
        dali1_gear_core::advance(step);
        return answer;
    };
    const auto dt5 = [&](uint8_t opcode) {
        return counted(ask_if_answered(device, opcode, std::nullopt, converter_device_type));
    };
    bool failed = false;
    s.dimming_curve = 0;
    s.output_range = -1;
    // The maker's customised range, where the product has it, wins over
    // what the converter status says.
    if (s.validity.test(settings::features_bit) &&
        s.has_feature(static_cast<uint32_t>(device.type), settings::customised_range)) {
        if (const std::optional<uint8_t> ext = read_ext_byte(device, step)) {
            if (*ext & customised_range_bit) s.output_range = 2;
            s.validity.set(settings::output_range_bit);
        } else {
            s.validity.reset(settings::output_range_bit);
        }
    }
    // QUERY CONVERTER STATUS: bit 0 tells the range (1: 0-10 V).
    s.validity.reset(settings::converter_status_bit);
    const std::optional<uint8_t> status = counted(ask(device, 242, std::nullopt, converter_device_type, 1));
    take(status, s, s.converter_status, settings::converter_status_bit);
    if (s.output_range != 2) {
        s.validity.reset(settings::output_range_bit);
        if (status) {
            s.output_range = *status & 1;
            s.validity.set(settings::output_range_bit);
        } else {
            failed = true;
        }
    }
    if (const std::optional<uint8_t> curve = dt5(238)) {  // QUERY DIMMING CURVE
        s.dimming_curve = *curve;
        s.validity.set(settings::dimming_curve_bit);
    } else {
        s.validity.reset(settings::dimming_curve_bit);
        failed = true;
    }
    s.validity.reset(settings::converter_features_bit);
    take(dt5(240), s, s.converter_features, settings::converter_features_bit);
    s.validity.reset(settings::failure_status_bit);
    take(dt5(241), s, s.failure_status, settings::failure_status_bit);
    // QUERY PHYSICAL MINIMUM LEVEL, asked once.
    const std::optional<uint8_t> minimum = ask(device, 154, std::nullopt, std::nullopt, 1);
    dali1_gear_core::advance(step);
    if (minimum) {
        s.physical_min_level = *minimum;
        s.validity.set(settings::physical_min_bit);
    } else {
        s.validity.reset(settings::physical_min_bit);
        failed = true;
    }
    if (s.validity.test(settings::output_range_bit) || s.validity.test(settings::dimming_curve_bit) ||
        s.validity.test(settings::physical_min_bit))
        return true;
    return !failed;
}

bool led_0_10_traits::write_dt5(CDALIDevice& device, const settings& values, const settings& known, bool range_choice,
                                const step_t& step)
{
    // The converter's configuration commands count only when sent twice.
    constexpr bool twice = true;
    const auto sent = [&](bool done) {
        dali1_gear_core::advance(step);
        return done;
    };
    bool ok = true;
    if (known.validity.test(settings::output_range_bit) && range_choice &&
        (values.output_range == 0 || values.output_range == 1)) {
        // Leaving the customised range: its bit in the maker's cell goes
        // off first (written and read back).
        // The range commands, the curve and the minimum are sent whatever
        // the cell does; a cell that could not be read or did not take the
        // value leaves the customised range on, so the write reports failure.
        if (known.output_range == 2) {
            const std::optional<uint8_t> ext = read_ext_byte(device, step);
            if (!ext || !write_ext_byte(device, static_cast<uint8_t>(*ext & ~customised_range_bit), step)) ok = false;
        }
        if (!sent(send(device, values.output_range == 0 ? range_1_10 : range_0_10, std::nullopt, converter_device_type,
                       twice)))
            ok = false;
    }
    // A command that fails does not stop the others: each of them carries
    // its own DTR0 in the same message, so none stores a value left from a
    // failed one; the write still reports the failure.
    if (known.validity.test(settings::dimming_curve_bit) &&
        !sent(send(device, select_curve, static_cast<uint8_t>(values.dimming_curve), converter_device_type, twice)))
        ok = false;
    if (known.validity.test(settings::physical_min_bit) &&
        !sent(send(device, store_physical_minimum, values.physical_min_level, converter_device_type, twice)))
        ok = false;
    return ok;
}

int led_0_10_traits::product_part(int type) { return listed_part(type).value_or(0); }

std::optional<int> led_0_10_traits::listed_part(int type)
{
    switch (type) {
    case 266:
    case 403: return 0;
    case 301: return 1;
    case 274: return 2;
    case 261: return 3;
    case 302: return 4;
    case 275: return 5;
    case 323: return 6;
    case 273: return 7;
    case 324: return 8;
    case 331: return 9;
    case 340: return 10;
    case 407: return 11;
    case 409: return 12;
    default: return std::nullopt;
    }
}

const std::vector<std::pair<int, uint32_t>>& led_0_10_traits::control_min_versions(int control)
{
    static const std::vector<std::pair<int, uint32_t>> extension{{0, 0x020000}, {1, 0},        {2, 0x020000},
                                                                 {3, 0x020000}, {11, 0x020000}, {4, 0},
                                                                 {12, 0},       {5, 0x020000}, {8, 0x010200},
                                                                 {10, 0}};
    static const std::vector<std::pair<int, uint32_t>> range_choice{{0, 0x020000}, {2, 0}, {3, 0},        {11, 0},
                                                                    {5, 0x020000}, {6, 0}, {7, 0x010100}, {8, 0x010100}};
    static const std::vector<std::pair<int, uint32_t>> invert_pwm{{8, 0x020200}};
    static const std::vector<std::pair<int, uint32_t>> system_failure{{2, 0}, {3, 0}, {11, 0}, {4, 0}, {12, 0}};
    static const std::vector<std::pair<int, uint32_t>> none;
    switch (control) {
    case 0: return extension;
    case 1: return range_choice;
    case 2: return invert_pwm;
    case 3: return system_failure;
    default: return none;
    }
}

namespace {

bool led_control_offered(const CDALIDevice& device, int control)
{
    const int part = led_0_10_traits::product_part(device.type);
    firmware_version_gate gate;
    for (const auto& [p, version] : led_0_10_traits::control_min_versions(control)) gate.set_min_version(control, version, p);
    gate.set_device_version(firmware_version_gate::device_version(device), part);
    return gate.is_control_supported(control, part);
}

}  // namespace

bool led_0_10_traits::range_choice_supported(const CDALIDevice& device) { return led_control_offered(device, 1); }

bool led_0_10_traits::extension_supported(const CDALIDevice& device) { return led_control_offered(device, 0); }

bool led_0_10_traits::system_failure_supported(const CDALIDevice& device) { return led_control_offered(device, 3); }

bool led_0_10_traits::invert_pwm_supported(const CDALIDevice& device) { return led_control_offered(device, 2); }

// ---- texts ----

namespace colour_text {

std::optional<unsigned> kelvin_of_mirek(uint16_t mirek)
{
    if (mirek == 0xFFFF) return std::nullopt;
    return static_cast<unsigned>(colour_temperature::kelvin_of_mirek(mirek));
}

std::optional<uint16_t> mirek_of_kelvin_text(const std::wstring& text)
{
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned long kelvin = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        kelvin = kelvin * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (kelvin == 0) return 0;
    // Below 16 K the mirek value would not fit 16 bits (and 0xFFFF is MASK).
    if (kelvin < 16) return std::nullopt;
    // To the nearest mirek, never truncated: 6500 K is 153.8 mirek, so 154.
    return std::max<uint16_t>(1, colour_temperature::mirek_of_kelvin(static_cast<double>(kelvin)));
}

}  // namespace colour_text
