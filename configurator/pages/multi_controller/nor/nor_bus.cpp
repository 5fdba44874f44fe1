#include "configurator/pages/multi_controller/nor/nor_bus.h"

#include <chrono>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_locations.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/frame_log_mask.h"
#include "configurator/settings/nor_settings.h"
#include "platform/logging/logger.h"

namespace nor_bus {

namespace {

using S = DALINor_DeviceSettings;

constexpr uint8_t dtr1_address = 0xC3;
constexpr uint8_t dtr0_address = 0xA3, write_memory_location = 0xC7, enable_write_memory = 129;
constexpr uint8_t read_memory_location = 197, query_system_failure_level = 0xA4;
constexpr uint8_t lock_cell = 2, unlock_value = 0x55, lock_value = 0xFF;

void advance(const progress_step& step)
{
    if (step) step();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The frames of a bank write go out once each (ENABLE WRITE MEMORY as the
// pair a configuration command is): true when the bus delivered it. A frame
// not delivered is not sent again; the write ends there.
bool send_once(CDALIDevice& device, const dali16_bit_frame& frame)
{
    try {
        return io_bus::delivered(device.send_frame(frame));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return false;
    }
}
bool set_dtr0(CDALIDevice& device, uint8_t value)
{
    return send_once(device, dali16_bit_frame(static_cast<uint16_t>(dtr0_address << 8 | value), false));
}
bool set_dtr1(CDALIDevice& device, uint8_t value)
{
    return send_once(device, dali16_bit_frame(static_cast<uint16_t>(dtr1_address << 8 | value), false));
}
bool enable_writing(CDALIDevice& device)
{
    dali16_bit_frame f(io_bus::own_address, enable_write_memory, false);
    f.send_twice = 1;
    return send_once(device, f);
}

// One WRITE MEMORY LOCATION, sent once; the bus result (an answer, or
// negative). With answer the device's reply is waited for.
int write_location_result(CDALIDevice& device, uint8_t value, bool answer)
{
    try {
        return device.send_frame(dali16_bit_frame(static_cast<uint16_t>(write_memory_location << 8 | value), answer));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return -5;
    }
}

bool write_location(CDALIDevice& device, uint8_t value)
{
    const int r = write_location_result(device, value, false);
    // A device may answer a byte it took; that frame went out as well.
    return io_bus::delivered(r) || (r >= 0 && r <= 255);
}

bool write_lock_byte(CDALIDevice& device, uint8_t bank, uint8_t value)
{
    return set_dtr1(device, bank) && set_dtr0(device, lock_cell) && enable_writing(device) &&
           write_location(device, value);
}

// Bank 4 (or 3) locations first..last into the settings' cells; nothing
// when a location did not answer.
bool read_range(CDALIDevice& device, uint8_t bank, uint8_t first, uint8_t last, base_memory_bank& image)
{
    image = base_memory_bank(bank);
    return read_device_memory_bank_ranges_clipped(device, image,
                                                  bank_cell_range{bank, first, static_cast<uint8_t>(last - first + 1)});
}

uint8_t cell(const base_memory_bank& image, unsigned index) { return image[index].value_or(0); }

}  // namespace

// ---- bank_lock ----

bank_lock::bank_lock(CDALIDevice& device, uint8_t bank, progress_step each_frame)
    : device_(device), bank_(bank), each_frame_(std::move(each_frame))
{
    try {
        opened_ = write_lock_byte(unlock_value);
    } catch (...) {
        close();
        throw;
    }
}

bank_lock::~bank_lock()
{
    try {
        close();
    } catch (...) {
        logging::error("memory bank {} could not be locked again", bank_);
    }
}

bool bank_lock::sent(bool ok)
{
    advance(each_frame_);
    return ok;
}

bool bank_lock::write_lock_byte(uint8_t value)
{
    if (!each_frame_) return ::nor_bus::write_lock_byte(device_, bank_, value);
    return sent(::nor_bus::set_dtr1(device_, bank_)) && sent(set_dtr0(device_, lock_cell)) &&
           sent(enable_writing(device_)) && sent(write_location(device_, value));
}

bool bank_lock::write(uint8_t first, const std::vector<uint8_t>& bytes)
{
    if (!opened_ || !sent(set_dtr0(device_, first)) || !sent(enable_writing(device_))) return false;
    for (uint8_t b : bytes)
        if (!sent(write_location(device_, b))) return false;
    return true;
}

bool bank_lock::close()
{
    if (!open_) return true;
    open_ = false;
    return write_lock_byte(lock_value);
}

// ---- password_session ----

bool check_device_password(CDALIDevice& device, const std::string& password)
{
    if (password.empty()) return false;
    const masked_frame_log masked;
    int last = -2;
    for (char c : password) last = write_location_result(device, static_cast<uint8_t>(c), true);
    return last == 1;
}

password_session::password_session(CDALIDevice& device, const std::string& password)
    : lock_(device, password_bank)
{
    // Without DTR1/DTR0 and ENABLE WRITE MEMORY in place, the password's
    // WRITE MEMORY LOCATION frames would write its bytes into whatever bank
    // and location the DTRs held before: nothing is sent and the check fails.
    if (!lock_.opened()) return;
    accepted_ = check_device_password(device, password);
}

password_session::~password_session() = default;

// ---- DALI DT0 ----

bool read_dt0(CDALIDevice& device, S& s, const progress_step& step)
{
    // A bus error (the interface failing, not the gear keeping silent) ends
    // the query sequence: the values not yet asked keep what they held.
    bool bus_failed = false;
    const auto ask = [&](uint8_t opcode) -> std::optional<uint8_t> {
        const int failures_before = gear_levels::interface_failures();
        std::optional<uint8_t> answer = gear_levels::query(device, opcode);
        advance(step);
        if (gear_levels::interface_failures() != failures_before) bus_failed = true;
        return answer;
    };
    s.validity.set(S::scenes_bit);
    for (uint8_t n = 0; n < 16; ++n) {
        const std::optional<uint8_t> level = ask(static_cast<uint8_t>(0xB0 + n));
        if (!level) {
            s.validity.reset(S::scenes_bit);
            break;
        }
        s.scene_levels[n] = *level;
        device.scene_levels[n] = *level;
    }
    const auto level = [&](uint8_t opcode, uint8_t& field, unsigned bit, uint8_t* cache) {
        if (bus_failed) return;
        const std::optional<uint8_t> v = ask(opcode);
        if (!v) {
            s.validity.reset(bit);
            return;
        }
        field = *v;
        if (cache) *cache = *v;
        s.validity.set(bit);
    };
    level(0xA1, s.max_level, S::max_level_bit, &device.max_level);
    level(0xA2, s.min_level, S::min_level_bit, &device.min_level);
    // level3 is the device object's cached POWER ON level, which a skipped
    // read shows (and a later write sends) instead of a value never read.
    level(0xA3, s.power_on_level, S::power_on_level_bit, &device.level3);
    const std::optional<uint8_t> fades = bus_failed ? std::nullopt : ask(0xA5);
    if (fades) {
        s.fade_time = static_cast<uint8_t>(*fades >> 4);
        s.fade_rate = static_cast<uint8_t>(*fades & 0x0F);
        device.fade_time = s.fade_time;
        device.fade_rate = s.fade_rate;
        s.validity.set(S::fade_time_bit);
        s.validity.set(S::fade_rate_bit);
    } else if (!bus_failed) {
        s.validity.reset(S::fade_time_bit);
        s.validity.reset(S::fade_rate_bit);
    }
    // An interface that failed on the way leaves no reading of the driver:
    // the read fails, whatever was asked before.
    if (bus_failed) return false;
    // The tab shows the groups too: a driver that answered its group query
    // reads, and the rows it left unanswered stay out of use. Validity bit 10
    // is not one of this device's values (no bit of its settings is 10), so
    // the groups to the fade rate are all there is to count.
    for (unsigned bit = S::groups_bit; bit <= S::fade_rate_bit; ++bit)
        if (s.validity.test(bit)) return true;
    return false;
}

bool write_dt0(CDALIDevice& device, const S& s, const progress_step& step)
{
    // Values the device never gave are not sent: the scenes of a read whose
    // scene queries failed would all be removed from the device.
    for (uint8_t n = 0; n < 16 && s.validity.test(S::scenes_bit); ++n) {
        const uint8_t level = s.scene_levels[n];
        const bool ok = level == 255 ? gear_family::command(device, static_cast<uint8_t>(80 + n), 0, std::nullopt, true)
                                     : gear_family::command(device, static_cast<uint8_t>(64 + n), 0, level, true);
        advance(step);
        // A frame the bus did not carry fails the write: the settings would
        // otherwise take values the driver never got, reported as written.
        if (!ok) return false;
        sleep_ms(10);
    }
    sleep_ms(100);
    const uint8_t fade_time = s.fade_time > 15 ? 15 : s.fade_time;
    const struct {
        unsigned bit;
        uint8_t opcode, value;
    } stores[] = {{S::max_level_bit, 42, s.max_level},
                  {S::min_level_bit, 43, s.min_level},
                  {S::power_on_level_bit, 45, s.power_on_level},
                  {S::fade_time_bit, 46, fade_time},
                  {S::fade_rate_bit, 47, gear_levels::fade_rate_to_store(s.fade_rate)}};
    for (const auto& [bit, opcode, value] : stores) {
        if (!s.validity.test(bit)) continue;
        const bool ok = gear_family::command(device, opcode, 0, value, true);
        advance(step);
        if (!ok) return false;
    }
    return true;
}

// ---- CLO and OTL ----

bool read_clo(CDALIDevice& device, S& s, const progress_step& step)
{
    base_memory_bank image;
    if (read_range(device, settings_bank, 3, 7, image)) {
        s.options = cell(image, 3);
        s.clo_intensity = cell(image, 6);
        s.led_lifetime = cell(image, 7);
        s.validity.set(S::clo_bit);
    } else {
        s.validity.reset(S::clo_bit);
    }
    advance(step);
    if (read_range(device, hours_bank, 18, 20, image)) {
        s.led_operating_hours = uint32_t{cell(image, 18)} << 16 | uint32_t{cell(image, 19)} << 8 | cell(image, 20);
        s.validity.set(S::operating_hours_bit);
    } else {
        s.validity.reset(S::operating_hours_bit);
    }
    advance(step);
    return s.validity.test(S::clo_bit) || s.validity.test(S::operating_hours_bit);
}

bool write_clo(CDALIDevice& device, const S& s, const progress_step& step)
{
    // Without the read of bank 4 the tab showed nothing to write.
    if (!s.validity.test(S::clo_bit)) return true;
    // A progress step after every frame.
    bank_lock bank(device, settings_bank, step);
    const bool ok = bank.opened() && bank.write(3, {s.options}) && bank.write(6, {s.clo_intensity, s.led_lifetime});
    return bank.close() && ok;
}

// ---- corridor ----

bool read_corridor(CDALIDevice& device, S& s, const progress_step& step)
{
    base_memory_bank image;
    const bool ok = read_range(device, settings_bank, 3, 17, image);
    advance(step);
    if (!ok) {
        s.validity.reset(S::corridor_bit);
        return false;
    }
    s.options = cell(image, 3);
    s.corridor_fade_1 = cell(image, 8);
    s.corridor_level_1 = cell(image, 9);
    s.corridor_time_1 = static_cast<uint16_t>(cell(image, 10) | cell(image, 11) << 8);
    s.corridor_fade_2 = cell(image, 12);
    s.corridor_level_2 = cell(image, 13);
    s.corridor_time_2 = static_cast<uint16_t>(cell(image, 14) | cell(image, 15) << 8);
    s.corridor_fade_3 = cell(image, 16);
    s.corridor_level_3 = cell(image, 17);
    s.validity.set(S::corridor_bit);
    return true;
}

bool write_corridor(CDALIDevice& device, const S& s, const progress_step& step)
{
    // A progress step after every frame.
    bank_lock bank(device, settings_bank, step);
    const bool ok = bank.opened() && bank.write(3, {s.options}) &&
                    bank.write(8, {s.corridor_fade_1, s.corridor_level_1, static_cast<uint8_t>(s.corridor_time_1),
                                   static_cast<uint8_t>(s.corridor_time_1 >> 8), s.corridor_fade_2, s.corridor_level_2,
                                   static_cast<uint8_t>(s.corridor_time_2), static_cast<uint8_t>(s.corridor_time_2 >> 8),
                                   s.corridor_fade_3, s.corridor_level_3});
    return bank.close() && ok;
}

// ---- emergency ----

bool read_emergency(CDALIDevice& device, S& s, const progress_step& step)
{
    base_memory_bank image;
    if (read_range(device, settings_bank, 3, 4, image)) {
        s.options = cell(image, 3);
        s.dc_level = cell(image, 4);
        s.validity.set(S::emergency_bit);
    } else {
        s.validity.reset(S::emergency_bit);
    }
    // One progress step for the whole read, after the level's query.
    if (const std::optional<uint8_t> level = gear_levels::query(device, query_system_failure_level)) {
        s.system_failure_level = *level;
        s.validity.set(system_failure_level_bit);
    } else {
        // No answer gives level 0; the level stays out of use (neither
        // edited nor written) until a read brings it.
        s.system_failure_level = 0;
        s.validity.reset(system_failure_level_bit);
    }
    advance(step);
    return s.validity.test(S::emergency_bit);
}

bool emergency_needs_password(const S& edit, const S& device_values)
{
    return edit.dc_level != device_values.dc_level ||
           (edit.options & S::emergency_by_dc) != (device_values.options & S::emergency_by_dc);
}

emergency_result write_emergency(CDALIDevice& device, const S& edit, const S& device_values,
                                 const std::string& password, const progress_step& step)
{
    if (emergency_needs_password(edit, device_values)) {
        if (password.empty()) return emergency_result::no_password;
        const password_session session(device, password);
        if (!session.accepted()) return emergency_result::refused;
        bank_lock bank(device, settings_bank);
        const bool ok = bank.opened() && bank.write(3, {edit.options, edit.dc_level});
        if (!bank.close() || !ok) return emergency_result::failed;
    }
    // The level goes out only as the device gave it or the user set it: an
    // unanswered query left nothing to write.
    if (!(edit.options & S::emergency_by_dc) && edit.validity.test(system_failure_level_bit))
        if (!gear_family::command(device, 44, 0, edit.system_failure_level, true)) return emergency_result::failed;
    advance(step);
    return emergency_result::written;
}

// ---- further settings ----

bool read_further(CDALIDevice& device, S& s, const progress_step& step)
{
    base_memory_bank image(settings_bank);
    const bool ok = read_device_memory_bank_locations(device, image, {bank_location{settings_bank, 3, 1}});
    advance(step);
    if (!ok) {
        s.validity.reset(S::further_settings_bit);
        return false;
    }
    s.options = cell(image, 3);
    s.validity.set(S::further_settings_bit);
    return true;
}

bool write_further(CDALIDevice& device, const S& s, const progress_step& step)
{
    bank_lock bank(device, settings_bank);
    const bool ok = bank.opened() && bank.write(3, {s.options});
    advance(step);
    return bank.close() && ok;
}

// ---- lamp-time reset ----

reset_result reset_lamp_time(CDALIDevice& device, const std::string& password)
{
    const password_session session(device, password);
    if (!session.accepted()) return reset_result::refused;
    bank_lock bank(device, settings_bank);
    if (!bank.opened() || !set_dtr0(device, 3)) return reset_result::failed;
    const std::optional<uint8_t> options = gear_family::query(device, read_memory_location);
    if (!options) return reset_result::failed;
    const bool ok = bank.write(3, {static_cast<uint8_t>(*options | S::reset_operating_time)});
    return bank.close() && ok ? reset_result::done : reset_result::failed;
}

}  // namespace nor_bus
