#pragma once
// The stored cloud token of each cloud user, so that a login whose token the
// cloud still accepts needs no password round trip.
//
// Nothing derived from the password alone is kept. The registry value
// "cred_data" under cloud_key\<user key> holds:
//   byte 0       format (1)
//   bytes 1..16  salt
//   bytes 17..28 AES-GCM nonce
//   bytes 29..44 AES-GCM tag
//   bytes 45..   the token, AES-256-GCM encrypted
// The encryption key is HMAC-SHA256 under the per-user random key of the file
// $XDG_CONFIG_HOME/tavrish/keys/cloud-token.key (32 bytes, 0600, folder 0700)
// over the scrypt hash of the typed password with the salt, and the user name
// is the additional data. A wrong password, another user's value or a
// changed byte thus fails the tag check, which counts as no stored token.

#include <optional>
#include <string>

#include "access_library/cloud/protected_string.h"

namespace ostrevan {

// The registry key name of a user: the user name never becomes a path
// itself, so separators, case and length do not matter.
std::wstring cloud_user_key_name(const std::wstring& user_name);

// $XDG_CONFIG_HOME/tavrish/keys (or ~/.config/tavrish/keys).
std::string cloud_key_folder();

std::optional<std::string> load_stored_cloud_token(const std::wstring& user_name, const ProtectedWString& password);
bool store_cloud_token(const std::wstring& user_name, const ProtectedWString& password, const std::string& token);

}  // namespace ostrevan
