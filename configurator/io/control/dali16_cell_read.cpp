/*
 * Reads the cell as a fixed sequence of three frames, after a check on the address byte, and
 * starts the whole sequence again when the gear gives no usable byte or the bus reports an error.
 */
#include "configurator/io/control/dali16_cell_read.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {
constexpr uint8_t special_dtr1 = 0xC3;
constexpr uint8_t special_dtr0 = 0xA3;
constexpr uint8_t read_memory_location = 197;
constexpr unsigned attempts = 3;
constexpr uint8_t own_address_placeholder = 0xFB;

bool names_the_gear(const CDALIDevice& device, uint8_t address_byte)
{
    if (device.device_class != device_class::control_gear || device.short_address >= 64) return false;
    // Masking bit 0 accepts both forms of the address byte: for short address 5, 10 and 11 pass
    // and 12 does not.
    return address_byte == own_address_placeholder || (address_byte & 0xFE) == device.short_address * 2;
}
}  // namespace

bool read_bank_cell_dali16(CDALIDevice& device, uint8_t address_byte, std::array<uint8_t, 3>& record)
{
    if (!names_the_gear(device, address_byte)) return false;
    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        try {
            device.send_frame_with_retries(dali16_bit_frame(special_dtr1, record[0], false), 3);
            device.send_frame_with_retries(dali16_bit_frame(special_dtr0, record[1], false), 3);
            const int answer =
                device.send_frame(dali16_bit_frame(static_cast<uint8_t>(address_byte | 1), read_memory_location, true));
            // A result outside one byte counts as a failed attempt, and record[2] keeps its old
            // content.
            if (answer >= 0 && answer <= 255) {
                record[2] = static_cast<uint8_t>(answer);
                return true;
            }
        } catch (const DALIOperationAborted&) {
            // Rethrown so that an abort ends the loop at once instead of using up the attempts
            // that are left.
            throw;
        } catch (const DCException& e) {
            logging::info("bank {} cell {} of gear {}: {}", record[0], record[1], device.short_address, e.what());
        }
    }
    return false;
}
