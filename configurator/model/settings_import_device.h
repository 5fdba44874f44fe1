#pragma once
// The device whose settings are being imported from a settings file
// ("*.xds"). The device tree sets it for the length of one import; while it
// is set, a settings class's parameter sections and XML import may take that
// device into account (its variant, its channels). Empty otherwise.

#include <memory>

class CDALIDevice;

std::shared_ptr<CDALIDevice> settings_import_device();

// Sets the device for its own lifetime and empties the slot again when it
// ends, also when the import throws.
class settings_import_scope {
public:
    explicit settings_import_scope(std::shared_ptr<CDALIDevice> device);
    ~settings_import_scope();
    settings_import_scope(const settings_import_scope&) = delete;
    settings_import_scope& operator=(const settings_import_scope&) = delete;
};
