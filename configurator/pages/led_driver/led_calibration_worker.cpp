/*
 * Turns queued calibration commands into DALI frames and memory bank writes for one physical
 * device. A run goes through read(), begin_commands(), any number of execute() calls and end(),
 * and the destructor calls end() again for runs that broke off. Level and drive frames carry the
 * address of the part named in the command, but are sent through the first part's object, whose
 * retry count the run changes. Calibration values live in the first part's bank whichever part was
 * addressed. The adapter's working image links the two paths: a confirmed bank write updates it,
 * and the mid-point drive takes its level from it.
 */
#include "configurator/pages/led_driver/led_calibration_worker.h"

#include <algorithm>
#include <cmath>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/sending/device_send.h"

using namespace addressing_frames;
using dali_utilities::DALI;

namespace led_calibration {

namespace {

constexpr uint8_t set_max_level_opcode = 0x2A, set_min_level_opcode = 0x2B, set_fade_time_opcode = 0x2E;
constexpr uint8_t query_fade_opcode = 0xA5;
// In DALI, 0 would switch the lamp off and 255 is the mask that names no level, so the drives stay
// within 1 to 254.
constexpr uint8_t min_drive_level = 1, max_drive_level = 254;
constexpr unsigned attempts = 3;

// A frame that expects no answer; DCException after a bus error.
void send(CDALIDevice& via, const dali16_bit_frame& frame) { via.send_frame_with_retries(frame, attempts); }

}  // namespace

// The fraction becomes a percentage first: 21845 gives 21845 * 100 / 65535 = 33.33 percent, which
// the dimming curve then maps to a level.
uint8_t mid_point_level(uint16_t mid_point)
{
    return DALI::percent_to_arc_power(mid_point * 100.0 / 65535.0);
}

// The map is held by reference and must outlive the worker.
worker::worker(std::vector<std::shared_ptr<CDALIDevice>> parts, std::map<uint8_t, uint8_t>& fade_times)
    : parts_(std::move(parts)), fade_times_(fade_times)
{
}

// Runs before the members go, so the session is closed before the adapter is destroyed.
worker::~worker() { end(); }

bool worker::read()
{
    if (parts_.empty() || !parts_.front()) return false;
    CDALIDevice& first = *parts_.front();
    session_ = std::make_unique<device_io_session>(parts_.front(), true);
    adapter_ = std::make_unique<calibration_memory_bank_adapter>(first.settings.get());
    adapter_->load();
    return adapter_->read_from_device(first) && adapter_->loaded;
}

bool worker::begin_commands()
{
    if (parts_.empty() || !parts_.front()) return false;
    CDALIDevice& first = *parts_.front();
    saved_retries_ = first.bus_retries;
    first.bus_retries = 2;
    // Set before the network check, so that end() restores the count even when this returns false.
    // A second call without end() would save the 2 as the old value.
    retries_changed_ = true;
    return first.get_network() != nullptr;
}

bool worker::begin() { return read() && begin_commands(); }

void worker::end()
{
    // The flag makes repeated calls harmless; a saved count below 1 comes back as 1.
    if (retries_changed_ && !parts_.empty()) parts_.front()->bus_retries = std::max(saved_retries_, 1);
    retries_changed_ = false;
    session_.reset();
}

bool worker::execute(const calibration_command& c)
{
    if (parts_.empty()) return false;
    const auto target = std::find_if(parts_.begin(), parts_.end(),
                                     [&](const std::shared_ptr<CDALIDevice>& p) { return p && p->short_address == c.address; });
    // Never broadcast in place of a part without an address.
    if (target == parts_.end() || c.address > 63) return false;
    CDALIDevice& via = *parts_.front();
    // Address 5 gives 10 for a direct level and 11 for a command. An address of 255 would be cut
    // to 254, and its command byte 255 is the broadcast.
    const uint8_t a = static_cast<uint8_t>(c.address * 2);
    switch (c.kind) {
    case kind::set_min_level:
    case kind::set_max_level: {
        const uint8_t level = static_cast<uint8_t>(c.value);
        const uint8_t opcode = c.kind == kind::set_min_level ? set_min_level_opcode : set_max_level_opcode;
        // A bus error throws here, so the settings below take only a level that was sent without
        // one.
        send(via, frame16_dtr(static_cast<uint8_t>(a + 1), opcode, level));
        if (level_taken) {
            level_taken(*target, c.kind, level);
        } else {
            dali_parameters_adapter parameters((*target)->settings.get());
            if (parameters.is_valid()) {
                if (c.kind == kind::set_min_level) parameters.set_min_level(level);
                else parameters.set_max_level(level);
            }
        }
        return true;
    }
    case kind::store_mid_point: return write_calibration(led_calibration_cells::mid_point, c.channel, c.value);
    case kind::drive_min: return drive(c.address, min_drive_level, true);
    case kind::drive_max: return drive(c.address, max_drive_level, true);
    case kind::drive_mid_point: {
        // Reads the working image, so a mid point stored earlier in the run is the one shown.
        if (!adapter_ || !adapter_->working) throw std::runtime_error(calibration_bank_missing);
        return drive(c.address, mid_point_level(adapter_->get_value(led_calibration_cells::mid_point, c.channel)), false);
    }
    case kind::store_min_calibration:
        return write_calibration(led_calibration_cells::min_calibration, c.channel, c.value);
    case kind::store_mid_calibration:
        return write_calibration(led_calibration_cells::mid_calibration, c.channel, c.value);
    case kind::store_max_calibration:
        return write_calibration(led_calibration_cells::max_calibration, c.channel, c.value);
    // An unknown kind sends nothing and counts as done.
    default: return true;
    }
}

bool worker::drive(uint8_t address, uint8_t level, bool with_fade_guard)
{
    CDALIDevice& via = *parts_.front();
    const uint8_t a = static_cast<uint8_t>(address * 2);
    const uint8_t command = static_cast<uint8_t>(a + 1);
    if (!with_fade_guard) {
        send(via, frame16(a, level));
        return true;
    }
    // Asked only while the map has no entry: if an earlier restore failed, the device may still
    // hold 0, and a new query would replace the true fade time with it.
    if (!fade_times_.count(address)) {
        const int answer = via.send_frame_with_retries(frame16(command, query_fade_opcode, true), attempts);
        if (answer < 0 || answer > 255) return false;
        // The upper four bits are the fade time, the lower four the fade rate: 0x73 gives 7.
        fade_times_[address] = static_cast<uint8_t>(answer >> 4);
    }
    const uint8_t saved = std::min<uint8_t>(fade_times_[address], 15);
    send(via, frame16_dtr(command, set_fade_time_opcode, 0));
    try {
        send(via, frame16(a, level));
    } catch (const DCException&) {
        // The fade time goes back also when the drive did not.
        send(via, frame16_dtr(command, set_fade_time_opcode, saved));
        // The caller still gets the drive's error, unless the restore above threw its own.
        throw;
    }
    send(via, frame16_dtr(command, set_fade_time_opcode, saved));
    return true;
}

bool worker::write_calibration(uint8_t value, unsigned channel, uint16_t v)
{
    if (!adapter_ || !adapter_->working) throw std::runtime_error(calibration_bank_missing);
    // A channel outside the bank's range is skipped and reported as done.
    if (channel >= led_calibration_cells::channels) return true;
    CDALIDevice& first = *parts_.front();
    // Written at the value's own two locations: channel 3's 33 % point lies
    // at 33 and 34, beyond the first 32 locations of the bank.
    const uint8_t at = led_calibration_cells::location(value, channel);
    DALI2LEDCalibrationBank image;
    image.id = adapter_->working->id;
    // Low byte first: 0x1234 puts 0x34 at the location and 0x12 at the next, the two cells written
    // below.
    image.put_u16_le(at, v);
    // Unlocked first, relocked on every way out; the bank at the first part's
    // own address. Each cell must answer its value: a write nobody took is
    // not taken for done.
    if (!DALI::write_memory_bank_image_at(first, dali_address_kind::short_address, first.short_address, image, at, 2,
                                          true, true))
        return false;
    // Reached only after the device confirmed both bytes, so a failed write leaves the old value
    // in the image.
    adapter_->set_value(value, channel, v);
    return true;
}

}  // namespace led_calibration
