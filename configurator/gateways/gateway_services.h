#pragma once
// Start-up of the gateway networks: their classes for the network file, the
// document's and the bus I/O's gateway services, the bus-open command's
// gateway nodes. Called once from the program's service installation.

namespace platform {
class archive_class_registry;
}

void register_gateway_archive_classes(platform::archive_class_registry& registry);
void install_gateway_networks();
