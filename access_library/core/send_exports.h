/*
 * Declares the calls that send frames, bus commands and generic data to an open port, and the
 * time-out lookup for frames.
 */
#pragma once
#include <cstdint>

namespace ostrevan {
int32_t send_dali_data(int32_t handle, int32_t frame_type, int32_t data, int32_t send_flags, int32_t extra);
int32_t send_bus_data(int32_t handle, uint32_t message_type, uint32_t data, int32_t flags, int32_t address,
                      int32_t dtr_dt, uint32_t line_mask);
int32_t send_generic_data(int32_t handle, void* buffer, int32_t length);
// The send time-out of an interface kind.
uint32_t send_timeout_ms(int32_t interface_type);
}  // namespace ostrevan
