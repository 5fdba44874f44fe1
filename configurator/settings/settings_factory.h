#pragma once
// The one place that maps a device to the class of its settings object: a
// table keyed by device class and internal device type id (and, for a few
// families, the firmware value) names the class, and the settings class
// registry makes a default object of that name. Families register their
// class's maker once at start-up; the table names about sixty classes, and a
// device whose class has no maker yet gets no settings object until the
// library that owns the class registers it. The table itself never changes
// for that.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BaseDeviceSettings;
class CDALIDevice;

using settings_maker = std::function<std::unique_ptr<BaseDeviceSettings>()>;

// Makers by class name, filled by the register_* calls of the settings libraries.
class settings_class_registry {
public:
    void add(const std::string& class_name, settings_maker maker);
    // Null for a name without a maker.
    std::unique_ptr<BaseDeviceSettings> make(const std::string& class_name) const;
    bool has(const std::string& class_name) const;

private:
    std::vector<std::pair<std::string, settings_maker>> makers_;
};
settings_class_registry& settings_classes();

// Converters from an older settings class to the one a type uses now, keyed
// by both class names; the libraries that own the classes add theirs. The
// loader's migration table decides when a conversion is due.
using settings_converter = std::function<std::unique_ptr<BaseDeviceSettings>(
    const CDALIDevice& device, const BaseDeviceSettings& old, int conversion_mode)>;
class settings_converter_registry {
public:
    void add(const std::string& old_class, const std::string& new_class, settings_converter convert);
    bool has(const std::string& old_class, const std::string& new_class) const;
    // Null when no converter is known for the pair or it gives none.
    std::unique_ptr<BaseDeviceSettings> convert(const CDALIDevice& device, const BaseDeviceSettings& old,
                                                const std::string& new_class, int conversion_mode) const;

private:
    struct entry {
        std::string old_class, new_class;
        settings_converter convert;
    };
    std::vector<entry> entries_;
};
settings_converter_registry& settings_converters();
// The loader's conversion service over settings_converters().
void install_settings_conversion();

// The classes of this library, and their conversions from the plain
// DALI-1 gear settings (register_plain_gear_conversions into
// settings_converters()).
void register_settings_classes(settings_class_registry& registry);
void register_plain_gear_conversions(settings_converter_registry& converters);

// The name of the settings class the device gets; empty when it gets none.
std::string device_settings_class_name(int32_t device_class, int32_t type_id, int32_t firmware,
                                       bool multichannel_part);
std::string device_settings_class_name(const CDALIDevice& device);

// A new default object of the device's settings class; null when the device
// has no settings class or its class is not registered (yet).
std::unique_ptr<BaseDeviceSettings> create_device_settings(const CDALIDevice& device);
// The same for a device held by a shared pointer, null for none. The object
// comes back shared, as devices hold their settings: a page or worker that
// still holds the old object is never left with a deleted one.
std::shared_ptr<BaseDeviceSettings> create_device_settings_shared(const std::shared_ptr<CDALIDevice>& device);

// Every class name the table uses, for the registration check at start-up
// (which of them have no maker yet).
std::vector<std::string> settings_factory_class_names();
// Those of them that the registry has no maker for (yet).
std::vector<std::string> unregistered_settings_class_names(const settings_class_registry& registry);
