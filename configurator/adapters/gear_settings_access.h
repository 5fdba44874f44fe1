#pragma once
// How the gear I/O reaches the DALI variables of a settings object. Every
// gear settings class keeps its groups, scenes, levels, fades, operating
// mode and device-type parts in its own way; the settings adapters know
// where. The I/O bases and the scene-set file ask this one interface, which
// the adapter library fills with its adapters (one access object per call,
// owning nothing), so the same read and write serve every gear family.
//
// The bodies here are those of a settings object no adapter serves: nothing
// is served, getters give the adapters' defaults, setters do nothing.

#include <cstdint>
#include <functional>
#include <memory>

class BaseDeviceSettings;
class base_memory_bank;

// Parameter ids of the levels and fades.
namespace gear_parameter {
inline constexpr unsigned physical_minimum = 0;
inline constexpr unsigned min_level = 1;
inline constexpr unsigned max_level = 2;
inline constexpr unsigned power_on_level = 3;
inline constexpr unsigned system_failure_level = 4;
inline constexpr unsigned fade_time = 5;
inline constexpr unsigned fade_rate = 6;
inline constexpr unsigned extended_fade_time = 7;
inline constexpr unsigned count = 8;
}  // namespace gear_parameter

class gear_settings_access {
public:
    virtual ~gear_settings_access() = default;

    // Group membership.
    virtual bool serves_groups() const { return false; }
    virtual bool has_groups() const { return false; }
    virtual uint16_t get_groups() const { return 0; }
    virtual void set_groups(uint16_t) {}

    // Scene levels 0..15 (255: not a member of the scene).
    virtual bool serves_scenes() const { return false; }
    virtual bool has_scene_level(uint8_t) const { return false; }
    virtual bool has_all_scene_levels() const { return false; }
    virtual uint8_t get_scene_level(uint8_t) const { return 0; }
    virtual void set_scene_level(uint8_t, uint8_t) {}

    // Levels and fades by gear_parameter id.
    virtual bool serves_parameters() const { return false; }
    virtual bool has_parameter(unsigned) const { return false; }
    virtual uint8_t get_parameter(unsigned) const { return 0; }
    virtual void set_parameter(unsigned, uint8_t) {}
    virtual void clear_parameter(unsigned) {}
    bool has_any_parameter() const
    {
        for (unsigned id = gear_parameter::physical_minimum; id <= gear_parameter::fade_rate; ++id)
            if (has_parameter(id)) return true;
        return false;
    }

    // Operating mode (DALI-2).
    virtual bool serves_operating_mode() const { return false; }
    virtual bool has_operating_mode() const { return false; }
    virtual void set_operating_mode(uint8_t) {}
    virtual void clear_operating_mode() {}

    // Device-type parts (7 switching, 8 colour): the part's settings, made
    // when asked to create; null when there is none.
    virtual bool serves_device_type(uint8_t) const { return false; }
    virtual BaseDeviceSettings* get_device_type_settings(uint8_t, bool) { return nullptr; }

    // The settings' bank 0 image; made when asked to create.
    virtual base_memory_bank* get_bank0(bool) { return nullptr; }
};

// The access for a settings object. While the adapter library has not
// filled the service, the settings' own group slots serve the groups and a
// DALI-2 settings object its bank 0; nothing else is served.
using gear_settings_access_maker = std::function<std::unique_ptr<gear_settings_access>(BaseDeviceSettings&)>;
gear_settings_access_maker& gear_settings_access_service();
std::unique_ptr<gear_settings_access> make_gear_settings_access(BaseDeviceSettings& settings);
