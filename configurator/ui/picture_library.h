#pragma once
// Start-up and exit of the picture library: the application calls
// install_picture_library once, after the Qt application object exists and
// before any window is created, and uninstall_picture_library at exit.

#include "configurator/ui/picture_registry.h"

// Creates the registry, fills g_picture_registry and connects the built-in
// drawings (ids 0x20000 and up), the code-drawn pictures (0x8000 and up)
// and the embedded pictures (0x10000 and up,
// unless the services bring their own loader).
picture_registry& install_picture_library(picture_library_services services = {});
void uninstall_picture_library();
