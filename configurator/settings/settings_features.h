#pragma once
// The device catalogue's firmware features as the settings classes see
// them: some classes offer parameter sections and take file cells only for
// devices whose firmware has a feature. The catalogue installs the answers
// at start-up; until then every feature is missing.

#include <functional>

class CDALIDevice;
struct device_identity;

struct settings_feature_services {
    // Whether the device, with the firmware it reports, supports the
    // numbered feature (false).
    std::function<bool(const CDALIDevice&, int feature)> device_supports_feature;
    // Whether the device a settings file was exported from supports the
    // feature, by the identity the file gives (false).
    std::function<bool(const device_identity&, int feature)> identity_supports_feature;
};
settings_feature_services& settings_features();

bool settings_device_supports_feature(const CDALIDevice* device, int feature);
bool settings_identity_supports_feature(const device_identity& identity, int feature);
