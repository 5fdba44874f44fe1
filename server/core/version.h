#pragma once
// The server's one version number; every text and the channel's version
// reply derive from it.

#include <string>

#include "common/protocol/ipc_message.h"

namespace server {

inline constexpr int version_major = 4;
inline constexpr int version_minor = 7;
inline constexpr int version_patch = 2;
inline constexpr int version_build = 2820;
inline constexpr const char* program_name = "Braxmoor";

static_assert(protocol::server_version_major == version_major * 10 + version_minor);
static_assert(protocol::server_version_minor == version_patch);

// "Braxmoor v4.7.2.2820"
std::string version_text();
// "v4.7.2.2820": the first part of a crash report's name.
std::string version_label();

}  // namespace server
