#pragma once
namespace server {
// Registers every interface kind this build of the server serves.
void register_transports();
}  // namespace server
