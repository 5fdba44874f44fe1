/* Ostrevan: access to DALI buses through the bus server Braxmoor.
 *
 * Load the library by its absolute path (dlopen) and resolve the functions
 * by name (dlsym); all are plain C functions returning a 32-bit result:
 * a positive handle or count, 0, or a negative code (-1 no handle or
 * channel, -2 bad argument, -3 no server, -4 failure / unknown handle /
 * time-out, -7 callback window not available, -11 buffer too small,
 * -12 null argument).  Sends return the answer byte 0..255 or a bus result
 * code (-1 sent, -2 no answer, ...).
 */
#ifndef OSTREVAN_H
#define OSTREVAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ostrevan_callback)(uint32_t wparam, uint32_t lparam, uint32_t user);

int32_t GetDLLVersion(int32_t what);
int32_t OpenPort(uint32_t* port_id, void* setup_block, int32_t window);
int32_t OpenPortCB(uint32_t* port_id, void* setup_block, ostrevan_callback callback, uint32_t user);
int32_t ClosePort(int32_t handle);
int32_t EnumPorts(uint8_t* buffer, uint32_t* length);
int32_t SelectInterface(int32_t* handle, int32_t* port_id, uint32_t* interface_descriptor, int32_t language);
int32_t GetInterfaceName(int32_t interface_type, char* buffer, int32_t buffer_length);
int32_t SendBusData(int32_t handle, uint32_t message_type, uint32_t data, int32_t flags, int32_t address,
                    int32_t dtr_dt, uint32_t line_mask);
int32_t SendDALIData(int32_t handle, int32_t frame_type, int32_t data, int32_t send_flags, int32_t extra);
int32_t SendGenericData(int32_t handle, void* buffer, int32_t length);
int32_t GetDeviceFeatures(int32_t handle, void* feature_block, uint32_t block_size);
int32_t SetDeviceFeatures(int32_t handle, void* feature_block, uint32_t block_size);
int32_t SetServerProperty(int32_t property_id, int32_t* value);
int32_t get_iot_cloud_token(const char* cloud_device_id, uint8_t* buffer, uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif
