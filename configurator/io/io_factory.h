#pragma once
// The one place that decides which I/O class serves a device: a table from
// device-type ids to class names, walked once per call. The classes of the
// I/O framework (plain gear, generic DALI-2 control device) are built here;
// the gear and control-device families come from their libraries, which
// register one maker each (a family not registered yet is served as an
// unlisted id). Each call builds a new object; the caller owns it for one
// operation.

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "configurator/io/base_device_io.h"

class CDALIDevice;
class CDALINetwork;

struct io_factory_row {
    int32_t first_type, last_type;  // an inclusive range of device-type ids
    std::string_view class_name;
    enum family_t : uint8_t { framework, gear, control } family;
};
std::span<const io_factory_row> io_factory_rows();
// The row of a device-type id, null when the table does not list it.
const io_factory_row* find_io_factory_row(int32_t type);

// The family libraries' makers: the I/O object of a class name, null for a
// name the library does not build.
using device_io_maker = std::function<std::shared_ptr<BaseDeviceIO>(std::string_view class_name)>;
using network_io_maker = std::function<std::shared_ptr<base_dali_network_io>(std::shared_ptr<CDALINetwork>)>;
// Control gear families (DALI-2 LED dimmers, 0-10 V, relays, blinds, ...).
void register_gear_io_families(device_io_maker maker);
// Control-device families (the maker's DALI-2 control devices, the Korrel
// switch coupler and LCD, the ZRVL power supply, ...) and the gateway's
// network I/O.
void register_control_device_io_families(device_io_maker maker, network_io_maker network_maker = {});
void clear_io_families();

std::shared_ptr<BaseDeviceIO> create_device_io(std::shared_ptr<CDALIDevice> device);
// The Ulvo gateway's network (internal type 436 or 465 with its article).
std::shared_ptr<base_dali_network_io> create_network_io(std::shared_ptr<CDALINetwork> network);
bool has_device_io(std::shared_ptr<CDALIDevice> device);
