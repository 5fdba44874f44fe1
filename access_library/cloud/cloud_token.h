#pragma once
// The body of the export get_iot_cloud_token: the login token of the cloud
// user to whom the device is linked.
//
// Results: 0 token copied (the first *length-on-entry bytes are zeroed, then
// the token without terminator; *length = its length); -3 another login
// failure; -8 no credentials (prompt cancelled); -11 buffer too small
// (*length = the token's length, nothing copied; checked before the device
// lookup); -12 a null argument (no prompt, no traffic); -15 no linked device
// with this id; -16 invalid user name or password; -17 the cloud's answer
// could not be used or the request failed (TLS verification included).

#include <cstdint>

namespace ostrevan {

int32_t get_iot_cloud_token_impl(const char* device_id, uint8_t* buffer, uint32_t* length);

// The export's result for a cloud_login error.
int32_t cloud_token_result_of_login_error(int32_t login_error);

}  // namespace ostrevan
