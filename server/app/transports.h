#pragma once
namespace server {
// Registers every interface kind this build of the server serves.
void register_transports();
// Stops what the transports run beside the device threads (device monitors).
void stop_transports();
}  // namespace server
