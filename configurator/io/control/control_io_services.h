#pragma once
// Start-up of the control-device families: their settings classes (factory
// makers, network-file classes, adapter families) and the services they
// fill in other libraries' tables.

namespace platform {
class archive_class_registry;
}

void install_control_device_io(platform::archive_class_registry& archive);
