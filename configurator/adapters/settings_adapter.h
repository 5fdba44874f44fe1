#pragma once
// What every settings adapter shares. Pages and I/O steps that serve several
// device families do not test the settings class themselves: they build a
// short-lived adapter on a settings object, ask it whether it applies, and
// call typed getters and setters; the adapter decides by one small number,
// the settings class, where each value lives.
//
// Most settings families belong to libraries above this one, so the
// classifier cannot name their C++ types. Each family registers, by its
// class name, a type test and (where adapters need them) accessors for the
// values it keeps in member fields; the adapters' tables name the families
// by those names. A family that has not registered yet never matches.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class BaseDeviceSettings;
class BaseDALI2DeviceSettings;
class CDALIDevice;
class CDALINetwork;
class DALI2MemoryBank;

// ---- Settings classes ----

namespace settings_class {
inline constexpr int32_t none = 0;
inline constexpr int32_t dali2_dimmer = 1;
inline constexpr int32_t vaveze_zazo = 2;
inline constexpr int32_t dali2_gear = 3;
inline constexpr int32_t expander = 4;
inline constexpr int32_t dali0_10le = 5;
inline constexpr int32_t dali_dt7 = 6;
inline constexpr int32_t dali_nor = 7;
inline constexpr int32_t class0_gear = 8;
inline constexpr int32_t phase_dimmer = 9;
inline constexpr int32_t dali_rtc = 10;
inline constexpr int32_t dali2_control_device = 11;
inline constexpr int32_t doviza_c31 = 12;
inline constexpr int32_t multichannel_dimmer = 13;
inline constexpr int32_t dali_cwww = 14;
inline constexpr int32_t dali_xy = 15;
inline constexpr int32_t dali_rgb = 16;
inline constexpr int32_t dali_rgbw = 17;
}  // namespace settings_class

// The classifier's table, in the order of the tests: a subclass classifies
// as the first listed class it derives from.
struct settings_class_row {
    int32_t number;
    std::string_view class_name;
};
inline constexpr std::array<settings_class_row, 17> settings_class_table{{
    {settings_class::dali2_dimmer, "DALI2DimmerDeviceSettings"},
    {settings_class::vaveze_zazo, "VavezeZazoDeviceSettings"},
    {settings_class::dali2_gear, "BaseDALI2Gear_DeviceSettings"},
    {settings_class::expander, "Expander_DeviceSettings"},
    {settings_class::dali0_10le, "DALI0_10LEDeviceSettings"},
    {settings_class::dali_dt7, "DALIDT7_DeviceSettings"},
    {settings_class::dali_nor, "DALINor_DeviceSettings"},
    {settings_class::class0_gear, "BaseClass0_DeviceSettings"},
    {settings_class::phase_dimmer, "DALIPD_DeviceSettings"},
    {settings_class::dali_rtc, "DALIRTC_DeviceSettings"},
    {settings_class::doviza_c31, "Doviza_C31_controller_DeviceSettings"},
    {settings_class::dali2_control_device, "BaseDALI2ControlDeviceSettings"},
    {settings_class::multichannel_dimmer, "MultiChannelDimmer_DeviceSettings"},
    {settings_class::dali_cwww, "DALICWWW_DeviceSettings"},
    {settings_class::dali_xy, "DALIXY_DeviceSettings"},
    {settings_class::dali_rgb, "DALIRGB_DeviceSettings"},
    {settings_class::dali_rgbw, "DALIRGBW_DeviceSettings"},
}};

// The registered family of a settings class number; null when none has registered.
const struct settings_family* family_of_class(int32_t settings_class);

// The DALI-1 families keep their values in plain fields. A family that an
// adapter serves hands out pointers to them; a null pointer is a value the
// family does not keep.
struct dali1_settings_fields {
    uint16_t* groups = nullptr;
    uint8_t* scene_levels = nullptr;  // 16 bytes
    uint8_t* physical_minimum = nullptr;
    uint8_t* min_level = nullptr;
    uint8_t* max_level = nullptr;
    uint8_t* power_on_level = nullptr;
    uint8_t* system_failure_level = nullptr;
    uint8_t* fade_time = nullptr;
    uint8_t* fade_rate = nullptr;
    uint32_t* power_rating_mw = nullptr;
};

// What a family tells the adapters about itself.
struct settings_family {
    // Whether the object is of the family's class (or one derived from it).
    std::function<bool(const BaseDeviceSettings&)> is_of;
    // Fields of a DALI-1 family; called only on an object that is_of accepts.
    std::function<dali1_settings_fields(BaseDeviceSettings&)> dali1_fields;
    // A memory bank the family keeps as a member (null for a number it does
    // not hold); for families whose banks are not in a bank map.
    std::function<DALI2MemoryBank*(BaseDeviceSettings&, uint8_t bank)> member_bank;
    // The device-type extension settings (5, 7, 8) a family keeps as members;
    // create makes a missing one. Null when the family has none.
    std::function<BaseDeviceSettings*(BaseDeviceSettings&, uint8_t device_type, bool create)> extension_settings;
};

class settings_family_registry {
public:
    // Adds or replaces the family of that class name.
    void add(std::string class_name, settings_family family);
    const settings_family* find(std::string_view class_name) const;
    bool has(std::string_view class_name) const { return find(class_name) != nullptr; }

private:
    std::vector<std::pair<std::string, settings_family>> families_;
};
settings_family_registry& settings_families();

// A family entry whose type test is a dynamic_cast to Settings.
template <class Settings>
settings_family family_of()
{
    settings_family f;
    f.is_of = [](const BaseDeviceSettings& s) { return dynamic_cast<const Settings*>(&s) != nullptr; };
    return f;
}

// Registers the families of the settings library that the adapters know.
void register_adapter_families(settings_family_registry& registry);
// Every class name the adapters name: the classifier's table, then the
// families the feature, reset-behaviour, clock and typed-bank tables test
// by name.
const std::vector<std::string_view>& adapter_family_class_names();
// Those names with no registered family (for the start-up log): their
// settings classify as 0 and the tables never match them.
std::vector<std::string> unregistered_adapter_families();

// Whether the settings are of the named family; false for a null pointer and
// for a family that has not registered.
bool settings_is_of(const BaseDeviceSettings* settings, std::string_view class_name);

int32_t classify_device_settings(const BaseDeviceSettings* settings);

// ---- Errors ----

class adapter_error : public std::runtime_error {
public:
    adapter_error(int32_t error_code, const std::string& message) : std::runtime_error(message), code(error_code) {}
    int32_t code;

    static adapter_error non_valid_bank_location() { return {1, "non valid bank location"}; }
    static adapter_error non_valid_settings_class() { return {2, "non valid settings class"}; }
    static adapter_error non_valid_value() { return {3, "non valid value requested"}; }
    static adapter_error non_valid_instance() { return {3, "non valid instance requested"}; }
    static adapter_error non_valid_instance_or_value() { return {3, "non valid instance or value requested"}; }
    static adapter_error wrong_settings() { return {4, "wrong or missing device settings"}; }
};

class constraint_error : public std::out_of_range {
public:
    constraint_error(uint8_t rejected, uint8_t min, uint8_t max);
    uint8_t value;
    uint8_t minimum;
    uint8_t maximum;
};

namespace ConstrainedTypes {
// A byte that may hold only minimum..maximum.
template <class T, T minimum, T maximum>
class RangeConstrained {
public:
    RangeConstrained() : value_(minimum) {}
    RangeConstrained(T v) : value_(checked(v)) {}
    RangeConstrained& operator=(T v)
    {
        value_ = checked(v);
        return *this;
    }
    operator T() const { return value_; }
    T get() const { return value_; }

private:
    static T checked(T v)
    {
        if (v < minimum || v > maximum)
            throw constraint_error(static_cast<uint8_t>(v), static_cast<uint8_t>(minimum), static_cast<uint8_t>(maximum));
        return v;
    }
    T value_;
};
}  // namespace ConstrainedTypes

// ---- The plain adapter ----

// The settings object adapters of a device take: the edit copy the pages
// change (made from the settings when there is none yet).
BaseDeviceSettings* working_settings_of(CDALIDevice& device);

// Adapters are value objects for one call or one dialog: they own nothing
// and must not outlive the settings object they point at. The class is
// computed once; an adapter keeps pointing at the object it was made on.
struct device_settings_adapter {
    explicit device_settings_adapter(BaseDeviceSettings* s);
    // The device's current settings object (a network is a device node).
    explicit device_settings_adapter(CDALIDevice& device);
    explicit device_settings_adapter(CDALINetwork* network);
    bool is_valid() const { return settings_class != settings_class::none; }

    // The power rating of gear settings, through power_rating_adapter: whether
    // the class carries one, whether it is known, and the value in watts.
    bool has_power_rating_field() const;
    bool power_rating_valid() const;
    double get_power_rating() const;
    void set_power_rating(double watts);

    BaseDeviceSettings* settings;
    int32_t settings_class;
};

// The DALI-2 part of the settings when the class says it has one.
BaseDALI2DeviceSettings* dali2_part(BaseDeviceSettings* settings, int32_t settings_class);
