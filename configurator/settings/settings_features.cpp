/*
 * Holds the single set of feature callbacks and puts feature questions to it; a null device, an
 * identity not marked valid or a callback not yet installed answers false without a call.
 */
#include "configurator/settings/settings_features.h"

#include "configurator/model/base_device_settings.h"

settings_feature_services& settings_features()
{
    static settings_feature_services services;
    return services;
}

bool settings_device_supports_feature(const CDALIDevice* device, int feature)
{
    const auto& ask = settings_features().device_supports_feature;
    return device && ask && ask(*device, feature);
}

bool settings_identity_supports_feature(const device_identity& identity, int feature)
{
    const auto& ask = settings_features().identity_supports_feature;
    return identity.valid && ask && ask(identity, feature);
}
