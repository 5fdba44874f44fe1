// The Korrel parameter-table operations under the DALI helpers' names. The
// transfers themselves are the control-device I/O's (korrel_io): one
// implementation of the table frames for the whole program. What is added
// here is the target check of the addressed forms and the plain read at the
// device's current pointer.

#include <algorithm>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"

namespace dali_utilities {

namespace {

constexpr int whole_table = -1;

// The table transfers reach a device at its own class and short address:
// another target would be a group, a broadcast or another device, and a
// table written there would land on devices nobody chose.
bool own_target(const CDALIDevice& device, uint8_t device_class, int address_kind, int address)
{
    if (device.short_address >= 64 || device.device_class != device_class) return false;
    if (address_kind == dali_address_kind::short_address) return address == device.short_address;
    // An address byte given as it stands: the device's own command byte.
    if (address_kind > dali_address_kind::short_address && address_kind != dali_address_kind::special)
        return address_kind == 2 * device.short_address + 1;
    return false;
}

// One past the last present entry, 0 when there is none.
int present_end(const KorrelParameterTable& table)
{
    for (int i = static_cast<int>(korrel::table_cells); i > 0; --i)
        if (table[static_cast<size_t>(i - 1)].has_value()) return i;
    return 0;
}

}  // namespace

bool DALI::read_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, const uint8_t& first,
                                       const int& count)
{
    return ::read_korrel_parameter_table(device, table, first, count > 255 ? whole_table : count);
}

bool DALI::read_korrel_parameter_table_at(CDALIDevice& device, const uint8_t& device_class, const int& address_kind,
                                          const int& address, KorrelParameterTable& table, const uint8_t& first,
                                          const int& count)
{
    if (!own_target(device, device_class, address_kind, address)) return false;
    return read_korrel_parameter_table(device, table, first, count);
}

bool DALI::read_korrel_parameters_plain(CDALIDevice& device, const uint8_t& device_class, const int& address_kind,
                                        const int& address, std::vector<int32_t>& values, const uint8_t& first,
                                        const int& count)
{
    if (!own_target(device, device_class, address_kind, address) || count < 0) return false;
    const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
    if (values.size() < end) values.resize(end, -1);
    for (size_t i = first; i < end; ++i) {
        // The device steps its pointer on by itself after every answer.
        int answer = -1;
        try {
            answer = device.send_frame_with_retries(korrel_own_frame(korrel::query_parameter, std::nullopt, true), 3);
        } catch (const DCException&) {
            answer = -1;
        }
        values[i] = answer >= 0 && answer <= 255 ? answer : -1;
        if (values[i] < 0) return false;
    }
    return true;
}

bool DALI::write_korrel_parameter_table(CDALIDevice& device, KorrelParameterTable& table, const uint8_t& first,
                                        const int& count)
{
    if (!::write_korrel_parameter_table(device, table, first, count)) return false;
    if (count == whole_table) table.entry_count = present_end(table);
    return true;
}

bool DALI::write_korrel_parameter_table_at(CDALIDevice& device, const uint8_t& device_class, const int& address_kind,
                                           const int& address, KorrelParameterTable& table, const uint8_t& first,
                                           const int& count)
{
    if (!own_target(device, device_class, address_kind, address)) return false;
    return write_korrel_parameter_table(device, table, first, count);
}

}  // namespace dali_utilities
