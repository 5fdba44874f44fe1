#include "configurator/pages/device_types/bank_write_session.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t dtr0_address = 0xA3, write_memory_location = 0xC7, enable_write_memory = 129;
// DTR1, DTR0 and ENABLE WRITE MEMORY go out again while the bus refuses
// them. Sent once, one collision would leave the bank open for writing: a
// relock whose DTR0 is lost never reaches the lock cell, and the lock byte
// stays 0x55. A lost DTR0 ahead of a value would lose that value too. They
// set the same state however often the gear takes them, so a repeat is
// harmless. WRITE MEMORY LOCATION goes out once: a gear that took the byte
// and whose answer was lost has advanced DTR0 already, and a repeat would
// put the byte into the next cell (the send path never repeats it either).
constexpr unsigned attempts = gear_family::default_attempts;

bool set_dtr0(CDALIDevice& device, uint8_t value)
{
    return gear_family::special_command(device, dtr0_address, value, attempts);
}

// ENABLE WRITE MEMORY is a configuration command: the gear takes it only
// when it comes twice, so it goes out twice.
bool enable_writing(CDALIDevice& device)
{
    return gear_family::command(device, enable_write_memory, 0, std::nullopt, true, attempts);
}

// The gear answers a byte it took with the byte; interfaces that do not wait
// for the answer confirm the send instead.
bool write_location(CDALIDevice& device, uint8_t value)
{
    try {
        const int r = device.send_frame_with_retries(
            dali16_bit_frame(static_cast<uint16_t>(write_memory_location << 8 | value), false),
            gear_family::single_attempt);
        return r == value || io_bus::delivered(r);
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return false;
    }
}

// The lock goes out a second time from its DTR0 when the first did not get
// through: cell 2 takes 0xFF again however far the first one came.
constexpr int lock_tries = 2;

}  // namespace

bank_write_session::bank_write_session(CDALIDevice& device, uint8_t bank) : device_(device), bank_(bank)
{
    open_ = true;
    try {
        opened_ = gear_family::set_dtr1(device_, bank_, attempts) && set_dtr0(device_, lock_cell) && enable_writing(device_) &&
                  write_location(device_, unlock_value);
    } catch (...) {
        close();
        throw;
    }
}

bank_write_session::~bank_write_session()
{
    try {
        close();
    } catch (...) {
        logging::error("memory bank {} could not be locked again", bank_);
    }
}

bool bank_write_session::write(uint8_t cell, std::initializer_list<uint8_t> bytes)
{
    if (!opened_) return false;
    if (!select_bank() || !set_dtr0(device_, cell) || !enable_writing(device_)) return false;
    for (uint8_t b : bytes)
        if (!write_location(device_, b)) return false;
    return true;
}

bool bank_write_session::close()
{
    if (!open_) return true;
    open_ = false;
    for (int i = 0; i < lock_tries; ++i)
        if (select_bank() && set_dtr0(device_, lock_cell) && enable_writing(device_) &&
            write_location(device_, lock_value))
            return true;
    return false;
}

bool bank_write_session::select_bank()
{
    if (!reselect_) return true;
    if (!gear_family::set_dtr1(device_, bank_, attempts)) return false;
    reselect_ = false;
    return true;
}
