#pragma once
// The dialog that asks for the cloud user name and password.

#include <optional>
#include <string>

class QWidget;

namespace ostrevan {

struct CloudCredentials;

// Modal; nothing when cancelled or when no dialog can be shown (no Qt
// application can be made, or the caller is not on the Qt thread). The
// password is protected before this returns. target: the host that will
// receive the credentials, shown to the user.
std::optional<CloudCredentials> show_credential_prompt(QWidget* parent, const std::string& target);

// Object names of the dialog's fields (for automation and tests).
inline constexpr const char* credential_user_field = "cloud_user_name";
inline constexpr const char* credential_password_field = "cloud_password";

}  // namespace ostrevan
