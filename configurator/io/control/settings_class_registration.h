#pragma once
// The definition of register_settings_class, for the files that register
// their families' settings classes.

#include <memory>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_settings_class.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

template <class T>
void register_settings_class(settings_class_registry& makers, platform::archive_class_registry& archive,
                             const char* name)
{
    makers.add(name, [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<T>()); });
    archive.add(T::runtime_class);
    settings_families().add(name, family_of<T>());
}
