/*
 * Declares the version query, the feature block exchange and the server property setting.
 */
#pragma once
#include <cstdint>

namespace ostrevan {
int32_t get_dll_version(int32_t what);
int32_t exchange_features(int32_t handle, void* block, uint32_t size, bool set);
int32_t set_server_property(int32_t id, int32_t* value);
}  // namespace ostrevan
