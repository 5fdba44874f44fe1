// The library's exported functions: plain C symbols, nothing else leaves
// the library (see exports.map).
#include "access_library/include/ostrevan.h"

#include "access_library/core/callback_window.h"
#include "access_library/core/library_core.h"
#include "access_library/core/port_exports.h"
#include "access_library/core/send_exports.h"
#include "access_library/dialogs/interface_selection.h"
#include "access_library/cloud/cloud_token.h"

// C linkage keeps the names unmangled so that callers can look them up as plain text, and default
// visibility exports them even when the build hides symbols. Such a symbol carries no parameter
// types: a changed parameter list would still link with old callers and misread their arguments.
#define OSTREVAN_EXPORT extern "C" __attribute__((visibility("default")))

OSTREVAN_EXPORT int32_t GetDLLVersion(int32_t what) { return ostrevan::get_dll_version(what); }

OSTREVAN_EXPORT int32_t OpenPort(uint32_t* port_id, void* setup_block, int32_t window)
{
    // The cast keeps the 32 bits as they are, so a window of -1 arrives as 0xFFFFFFFF.
    return ostrevan::open_port_common(port_id, setup_block, uint32_t(window));
}

// Opens a port with a callback function in place of a window. The user value has only 32 bits, so
// a 64-bit pointer does not fit into it.
OSTREVAN_EXPORT int32_t OpenPortCB(uint32_t* port_id, void* setup_block, ostrevan_callback callback, uint32_t user)
{
    return ostrevan::open_port_with_callback(port_id, setup_block, callback, user);
}

OSTREVAN_EXPORT int32_t ClosePort(int32_t handle) { return ostrevan::close_port(handle); }

OSTREVAN_EXPORT int32_t EnumPorts(uint8_t* buffer, uint32_t* length) { return ostrevan::enum_ports(buffer, length); }

OSTREVAN_EXPORT int32_t SelectInterface(int32_t* handle, int32_t* port_id, uint32_t* interface_descriptor,
                                        int32_t language)
{
    // The pointers go on as they came, so what happens with a null one is decided in
    // select_interface.
    return ostrevan::select_interface(handle, port_id, interface_descriptor, language);
}

OSTREVAN_EXPORT int32_t GetInterfaceName(int32_t interface_type, char* buffer, int32_t buffer_length)
{
    return ostrevan::get_interface_name(interface_type, buffer, buffer_length);
}

OSTREVAN_EXPORT int32_t SendBusData(int32_t handle, uint32_t message_type, uint32_t data, int32_t flags,
                                    int32_t address, int32_t dtr_dt, uint32_t line_mask)
{
    return ostrevan::send_bus_data(handle, message_type, data, flags, address, dtr_dt, line_mask);
}

OSTREVAN_EXPORT int32_t SendDALIData(int32_t handle, int32_t frame_type, int32_t data, int32_t send_flags, int32_t extra)
{
    return ostrevan::send_dali_data(handle, frame_type, data, send_flags, extra);
}

OSTREVAN_EXPORT int32_t SendGenericData(int32_t handle, void* buffer, int32_t length)
{
    return ostrevan::send_generic_data(handle, buffer, length);
}

// Reading and writing features share one function, and the last argument gives the direction:
// false reads into the block, true in SetDeviceFeatures writes from it.
OSTREVAN_EXPORT int32_t GetDeviceFeatures(int32_t handle, void* feature_block, uint32_t block_size)
{
    return ostrevan::exchange_features(handle, feature_block, block_size, false);
}

// The block is not const although it is the input here, because exchange_features takes the same
// pointer for both directions.
OSTREVAN_EXPORT int32_t SetDeviceFeatures(int32_t handle, void* feature_block, uint32_t block_size)
{
    return ostrevan::exchange_features(handle, feature_block, block_size, true);
}

// The value is passed by address, so a caller needs a variable for it even when setting a
// constant.
OSTREVAN_EXPORT int32_t SetServerProperty(int32_t property_id, int32_t* value)
{
    return ostrevan::set_server_property(property_id, value);
}

// The lower-case name is part of the interface like the others; callers that look it up by name
// depend on this exact spelling.
OSTREVAN_EXPORT int32_t get_iot_cloud_token(const char* cloud_device_id, uint8_t* buffer, uint32_t* length)
{
    return ostrevan::get_iot_cloud_token_impl(cloud_device_id, buffer, length);
}

namespace {
// Unload (dlclose or process exit): the connections are closed and the
// callback windows ended, each wait bounded.
__attribute__((destructor)) void unload_library() { ostrevan::shutdown(); }
}  // namespace
