#include "configurator/pages/colour_gear/dt7/dt7_steps.h"

#include <chrono>
#include <optional>
#include <thread>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/dt7/dt7_settings.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/sending/device_send.h"

namespace dt7_steps {

namespace {

using S = DALIDT7_DeviceSettings;
constexpr uint8_t switching_device_type = 7;
constexpr uint8_t maker_capabilities_bank = 3, maker_capabilities_cell = 7;
constexpr uint8_t maker_options_bank = 4, maker_options_cell = 3;
constexpr uint16_t broadcast_option_bit = 0x10;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void advance(const progress_step& step)
{
    if (step) step();
}

std::optional<uint8_t> dt7_query(CDALIDevice& device, uint8_t opcode, unsigned attempts)
{
    return gear_bus::ask(device, opcode, std::nullopt, switching_device_type, attempts);
}

uint32_t mask_of(std::initializer_list<size_t> bits)
{
    uint32_t mask = 0;
    for (size_t bit : bits) mask |= 1u << bit;
    return mask;
}

// The bits of the general tab.
const uint32_t gear_parameter_bits = mask_of({S::groups_bit, S::scenes_bit, S::max_bit, S::min_bit, S::power_on_bit,
                                              S::fade_time_bit, S::fade_rate_bit, S::system_failure_bit});
// The general tab's read counts as done when any of these is known at its
// end: its own parts, the thresholds and the maker's options.
const uint32_t gear_read_result_bits =
    gear_parameter_bits | mask_of({S::thresholds_bit, S::maker_options_bit});

// Two cells of a maker bank as a word, the first the low byte; none when
// the bank could not be read.
std::optional<uint16_t> maker_word(CDALIDevice& device, uint8_t bank, uint8_t first)
{
    DALIMemoryBank image(bank);
    if (!read_device_memory_bank_ranges_clipped(device, image, {bank, first, 2})) return std::nullopt;
    return static_cast<uint16_t>(image[first].value_or(0) | image[first + 1].value_or(0) << 8);
}

}  // namespace

void read_dt7_features(CDALIDevice& device, S& s, const device_features& features)
{
    if (!s.validity.test(S::feature_bits_bit)) {
        // QUERY FEATURES goes out once; a gear that stays silent keeps its
        // features unknown, and the next read asks again.
        if (const std::optional<uint8_t> answer = dt7_query(device, 240, 1)) {
            s.features = *answer;
            s.validity.set(S::features_bit);
            s.feature_bits |= S::feature_bits_of(*answer);
            s.validity.set(S::feature_bits_bit);
        } else {
            s.feature_bits = 0;
            s.validity.reset(S::feature_bits_bit);
            s.validity.reset(S::features_bit);
            pause_ms(150);
        }
    }
    if (!features.maker_extension) {
        s.maker_capabilities = 0;
        return;
    }
    if (s.validity.test(S::maker_capabilities_bit)) return;
    if (const std::optional<uint16_t> word = maker_word(device, maker_capabilities_bank, maker_capabilities_cell)) {
        s.maker_capabilities = *word;
        s.validity.set(S::maker_capabilities_bit);
    } else {
        s.maker_capabilities = 0;
    }
}

bool read_gear_parameters(CDALIDevice& device, S& s, const device_features& features, const progress_step& step,
                          std::wstring& skipped)
{
    // Everything this read asks counts as unknown until it answers: after a
    // read that ends early the parts it never reached show as unknown, not
    // with an earlier read's values as though just read, and a write leaves
    // them alone instead of sending those values back.
    s.clear_valid_flags(gear_parameter_bits);
    skipped.clear();
    const auto miss = [&](const wchar_t* what) {
        if (!skipped.empty()) skipped += L", ";
        skipped += what;
    };
    const auto answered = [&] {
        for (size_t bit = 0; bit < 32; ++bit)
            if ((gear_read_result_bits >> bit & 1) && s.validity.test(bit)) return true;
        return false;
    };

    if (const std::optional<uint32_t> groups = dali_utilities::DALI::read_device_groups(device)) {
        device.groups = static_cast<uint16_t>(*groups);
        s.set_groups(*groups);
    } else {
        miss(L"groups");
    }
    advance(step);

    for (size_t n = 0; n < 16; ++n) {
        const std::optional<uint8_t> level = gear_bus::ask(device, static_cast<uint8_t>(176 + n));
        advance(step);
        if (!level) {
            // A scene that stays silent ends the read: the levels after it
            // are not asked.
            miss(L"scenes and the levels after them");
            return answered();
        }
        s.scene_levels[n] = *level;
        device.scene_levels[n] = *level;
    }
    s.validity.set(S::scenes_bit);

    const auto level = [&](uint8_t opcode, uint8_t& field, uint8_t& cache, size_t bit,
                           unsigned attempts = gear_bus::default_attempts) {
        const std::optional<uint8_t> v = gear_bus::ask(device, opcode, std::nullopt, std::nullopt, attempts);
        advance(step);
        if (!v) return false;
        field = cache = *v;
        s.validity.set(bit);
        return true;
    };
    if (!level(161, s.max_level, device.max_level, S::max_bit)) {
        miss(L"MAX level and the levels after it");
        return answered();
    }
    // MIN LEVEL goes out once and alone does not end the read: without an
    // answer the minimum stays unknown and the read goes on.
    if (!level(162, s.min_level, device.min_level, S::min_bit, 1)) miss(L"MIN level");
    if (!level(163, s.power_on_level, device.level3, S::power_on_bit)) {
        miss(L"power-on level and the levels after it");
        return answered();
    }
    const std::optional<uint8_t> fades = gear_bus::ask(device, 165);
    advance(step);
    if (!fades) {
        miss(L"fade time and rate");
        return answered();
    }
    s.fade_time = device.fade_time = static_cast<uint8_t>(*fades >> 4);
    s.fade_rate = device.fade_rate = static_cast<uint8_t>(*fades & 0x0F);
    s.validity.set(S::fade_time_bit);
    s.validity.set(S::fade_rate_bit);

    if (features.system_failure) {
        if (!level(164, s.system_failure_level, device.level2, S::system_failure_bit)) {
            miss(L"system-failure level");
        } else if (features.masked_failure_level && s.system_failure_level != 255) {
            // Firmware that keeps the level at MASK gets 255 stored at once
            // (STORE THE DTR AS SYSTEM FAILURE LEVEL, sent once), and 255
            // is the level from then on.
            gear_bus::send(device, 44, 255, std::nullopt, false, 1);
            s.system_failure_level = device.level2 = 255;
        }
    } else {
        device.level2 = 255;
    }
    return answered();
}

bool write_gear_parameters(CDALIDevice& device, const S& values, const S& known, const device_features& features,
                           const progress_step& step, std::wstring& failed)
{
    bool ok = true;
    // Each frame goes out once (the frame table sends the configuration
    // commands twice); one that meets a bus failure is not repeated.
    // The first failed frame ends the write: its DTR may not have reached
    // the gear, and every later STORE THE DTR AS ... would store the value
    // of the frame before it (a wrong scene or level on the gear). The
    // write then answers false, so the failure is shown.
    constexpr unsigned once = 1;
    const auto store = [&](size_t bit, uint8_t opcode, uint8_t value, const wchar_t* what) {
        if (!ok || !known.validity.test(bit)) return;
        if (!gear_bus::send(device, opcode, value, {}, false, once)) {
            ok = false;
            failed = what;
        }
        advance(step);
    };
    if (known.validity.test(S::scenes_bit)) {
        for (size_t n = 0; n < 16; ++n) {
            const uint8_t level = values.scene_levels[n];
            const bool sent = level == 255 ? gear_bus::send(device, static_cast<uint8_t>(80 + n), {}, {}, false,
                                                            once)  // REMOVE FROM SCENE
                                           : gear_bus::send(device, static_cast<uint8_t>(64 + n), level, {}, false, once);
            advance(step);
            if (!sent) {
                failed = L"scene " + std::to_wstring(n);
                return false;
            }
            pause_ms(10);
        }
        pause_ms(100);
    }
    if (known.thresholds_supported()) {
        store(S::max_bit, 42, values.max_level, L"MAX level");
        store(S::min_bit, 43, values.min_level, L"MIN level");
    }
    store(S::power_on_bit, 45, values.power_on_level, L"power-on level");
    store(S::fade_time_bit, 46, values.fade_time > 15 ? 15 : values.fade_time, L"fade time");
    const uint8_t rate = values.fade_rate == 0 ? 1 : (values.fade_rate > 15 ? 15 : values.fade_rate);
    store(S::fade_rate_bit, 47, rate, L"fade rate");
    if (features.system_failure)
        store(S::system_failure_bit, 44, features.masked_failure_level ? 255 : values.system_failure_level,
              L"system-failure level");
    return ok;
}

bool read_thresholds(CDALIDevice& device, S& s, const progress_step& step)
{
    for (size_t k = 0; k < 4; ++k) s.threshold(k) = 0;
    s.validity.reset(S::thresholds_bit);
    // These queries go without the answer-required mark: a query that stays
    // unanswered is asked once. A bus failure that lasts through the
    // attempts ends the step at once, the queries after it unsent; the
    // user's abort passes on to the runner.
    const auto ask = [&](uint8_t opcode) {
        const std::optional<uint8_t> v = gear_bus::ask_unmarked(device, opcode, std::nullopt, switching_device_type);
        advance(step);
        return v;
    };
    try {
        bool all = true;
        for (uint8_t k = 0; k < 4; ++k) {
            // QUERY UP SWITCH-ON .. DOWN SWITCH-OFF THRESHOLD
            if (const std::optional<uint8_t> v = ask(static_cast<uint8_t>(242 + k)))
                s.threshold(k) = *v;
            else
                all = false;
        }
        if (all) s.validity.set(S::thresholds_bit);
        const auto take = [&](uint8_t opcode, uint8_t& field, size_t bit) {
            const std::optional<uint8_t> v = ask(opcode);
            if (v) {
                field = *v;
                s.validity.set(bit);
            } else {
                s.validity.reset(bit);
            }
            return v.has_value();
        };
        take(241, s.switch_status, S::switch_status_bit);
        take(247, s.gear_type, S::gear_type_bit);
        if (!take(246, s.error_hold_off_time, S::error_hold_off_bit)) pause_ms(150);
        return all;
    } catch (const DCException&) {
        s.validity.reset(S::thresholds_bit);
        return false;
    }
}

bool write_thresholds(CDALIDevice& device, const S& values, const S& known, const progress_step& step)
{
    // Thresholds never read are not sent: the copy then holds slider
    // positions nobody read nor set, which would replace what the gear holds.
    if (!known.thresholds_supported() || !known.validity.test(S::thresholds_bit)) return true;
    for (uint8_t k = 0; k < 4; ++k) {
        // STORE DTR AS UP SWITCH-ON .. DOWN SWITCH-OFF THRESHOLD, each a
        // configuration command and so sent twice
        const bool sent =
            gear_bus::send(device, static_cast<uint8_t>(225 + k), values.threshold(k), switching_device_type, true);
        advance(step);
        // A threshold the bus did not carry ends the write as failed: the
        // device's settings do not take values the gear never got.
        if (!sent) return false;
    }
    return true;
}

bool broadcast_option_available(const S& known, const device_features& features)
{
    return features.maker_extension && known.validity.test(S::maker_capabilities_bit) &&
           (known.maker_capabilities & broadcast_option_bit) && known.validity.test(S::maker_options_bit);
}

bool read_maker_options(CDALIDevice& device, S& s, const progress_step& step)
{
    if (!s.validity.test(S::maker_capabilities_bit)) return false;
    const std::optional<uint16_t> word = maker_word(device, maker_options_bank, maker_options_cell);
    advance(step);
    if (!word) {
        s.validity.reset(S::maker_options_bit);
        return false;
    }
    s.maker_options = *word;
    s.validity.set(S::maker_options_bit);
    return true;
}

bool write_maker_options(CDALIDevice& device, const S& values, const S& known, const device_features& features)
{
    if (!broadcast_option_available(known, features)) return true;
    DALIMemoryBank image(maker_options_bank);
    image[maker_options_cell] = static_cast<uint8_t>(values.maker_options & 0xFF);
    return dali_utilities::DALI::write_memory_bank_range(device, image, maker_options_cell, 1, true);
}

}  // namespace dt7_steps
