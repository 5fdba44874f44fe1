#pragma once
// Enters the settings classes of this library into the archive's class
// registry, so that network files can create them by name. Called once at
// start-up, beside the model's own registration.

#include "platform/archive/archive_object.h"

void register_settings_archive_classes(platform::archive_class_registry& registry);
