/*
 * Runs a complete cloud login for one device id and copies the token to the caller's buffer if
 * that device is among the user's links. Login errors are translated through a table into the
 * export's own result numbers. Exceptions are caught, so none reaches the caller of the export.
 */
#include "access_library/cloud/cloud_token.h"

#include <array>
#include <cstring>
#include <utility>

#include "access_library/cloud/cloud_login.h"

namespace ostrevan {
namespace {

// Several login errors share -17, so the result cannot be mapped back. An error not listed here
// gives other_login_failure.
constexpr std::array<std::pair<int32_t, int32_t>, 7> login_error_results{{
    {cloud_no_credentials, -8},
    {cloud_generic_error, -17},
    {cloud_unknown_answer, -17},
    {cloud_request_not_opened, -17},
    {cloud_request_failed, -17},
    {cloud_unparsable_answer, -17},
    {cloud_invalid_credentials, -16},
}};

constexpr int32_t other_login_failure = -3;
constexpr int32_t buffer_too_small = -11;
constexpr int32_t null_argument = -12;
constexpr int32_t device_not_linked = -15;

}  // namespace

int32_t cloud_token_result_of_login_error(int32_t login_error) {
    for (const auto& [error, result] : login_error_results) {
        if (error == login_error) return result;
    }
    return other_login_failure;
}

int32_t get_iot_cloud_token_impl(const char* device_id, uint8_t* buffer, uint32_t* length) {
    if (device_id == nullptr || buffer == nullptr || length == nullptr) return null_argument;
    try {
        CloudLoginResult login;
        const int32_t error = cloud_login(login, nullptr);
        // Declared after login, so it is destroyed first and its reference is still valid; it
        // wipes the token on every return below.
        struct token_wiper {
            std::string& token;
            ~token_wiper() { wipe(token.data(), token.size()); }
        } wiper{login.token};
        if (error != 0) return cloud_token_result_of_login_error(error);

        const uint32_t room = *length;
        if (login.token.size() > room) {
            *length = static_cast<uint32_t>(login.token.size());
            return buffer_too_small;
        }
        const std::string wanted(device_id);
        bool linked = false;
        for (const CloudDeviceLink& link : login.links) {
            if (link.deviceId == wanted) {
                linked = true;
                break;
            }
        }
        if (!linked) return device_not_linked;
        // The size check above ensures that the token fits. With room for 2048 bytes and a token
        // of 900, bytes 900 to 2047 stay zero; a token that fills the buffer has no zero after it.
        std::memset(buffer, 0, room);
        std::memcpy(buffer, login.token.data(), login.token.size());
        *length = static_cast<uint32_t>(login.token.size());
        return 0;
    } catch (...) {
        return other_login_failure;
    }
}

}  // namespace ostrevan
