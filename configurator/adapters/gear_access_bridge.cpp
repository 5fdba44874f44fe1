/*
 * Puts one access interface over a settings object, in two forms. The first forwards to the group,
 * scene, parameter and operating-mode adapters, all built on the same settings; the second relies
 * on the settings object alone. make_gear_settings_access tries the installed maker and takes the
 * second form when there is none or it returns null, so install_gear_settings_access has to run
 * before the adapter form can appear. Both forms keep a reference, and the settings must outlive
 * them.
 */
#include "configurator/adapters/gear_access_bridge.h"

#include "configurator/adapters/gear_adapters.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/settings/dali2_device_settings.h"

namespace {

class adapter_gear_access : public gear_settings_access {
public:
    explicit adapter_gear_access(BaseDeviceSettings& settings)
        : settings_(settings), groups_(&settings), scenes_(&settings), parameters_(&settings), mode_(&settings)
    {
    }

    bool serves_groups() const override { return groups_.is_valid(); }
    bool has_groups() const override { return groups_.has_groups(); }
    uint16_t get_groups() const override { return groups_.get_groups(); }
    void set_groups(uint16_t mask) override { groups_.set_groups(mask); }

    bool serves_scenes() const override { return scenes_.is_valid(); }
    bool has_scene_level(uint8_t scene) const override { return scenes_.has_scene_level(scene); }
    bool has_all_scene_levels() const override { return scenes_.has_all_scene_levels(); }
    uint8_t get_scene_level(uint8_t scene) const override { return scenes_.get_scene_level(scene); }
    void set_scene_level(uint8_t scene, uint8_t level) override { scenes_.set_scene_level(scene, level); }

    bool serves_parameters() const override { return parameters_.is_valid(); }
    bool has_parameter(unsigned id) const override { return parameters_.has_parameter(id); }
    uint8_t get_parameter(unsigned id) const override { return parameters_.get_parameter(id); }
    void set_parameter(unsigned id, uint8_t value) override { parameters_.set_parameter(id, value); }
    void clear_parameter(unsigned id) override { parameters_.clear_parameter(id); }

    bool serves_operating_mode() const override { return mode_.is_valid(); }
    bool has_operating_mode() const override { return mode_.has_operating_mode(); }
    void set_operating_mode(uint8_t mode) override { mode_.set_operating_mode(mode); }
    void clear_operating_mode() override { mode_.clear_operating_mode(); }

    bool serves_device_type(uint8_t type) const override
    {
        // Type 5 is refused here, although the adapter itself handles it for gear.
        return (type == 7 || type == 8) && dt_settings_adapter_base(type, &settings_).is_valid();
    }
    BaseDeviceSettings* get_device_type_settings(uint8_t type, bool create) override
    {
        // The check comes first so that create cannot make an entry for a type that is not served.
        return serves_device_type(type) ? dt_settings_adapter_base(type, &settings_).get_settings(create) : nullptr;
    }

    base_memory_bank* get_bank0(bool create) override
    {
        auto* dali2 = dynamic_cast<BaseDALI2DeviceSettings*>(&settings_);
        if (!dali2) return nullptr;
        // The settings own the new bank and the caller gets a plain pointer to it. Without create
        // a missing bank stays missing and null is returned.
        if (!dali2->bank0 && create) dali2->bank0 = std::make_shared<DALI2Bank0>();
        return dali2->bank0.get();
    }

private:
    BaseDeviceSettings& settings_;
    dali_groups_adapter groups_;
    dali_scenes_adapter scenes_;
    dali_parameters_adapter parameters_;
    dali_operating_mode_adapter mode_;
};

}  // namespace

std::unique_ptr<gear_settings_access> make_adapter_gear_access(BaseDeviceSettings& settings)
{
    auto access = std::make_unique<adapter_gear_access>(settings);
    // Null tells make_gear_settings_access to fall back. Operating mode and device types are not
    // asked, so settings serving only those get no adapter form.
    if (!access->serves_groups() && !access->serves_scenes() && !access->serves_parameters()) return nullptr;
    return access;
}

void install_gear_settings_access() { gear_settings_access_service() = make_adapter_gear_access; }

gear_settings_access_maker& gear_settings_access_service()
{
    // Made on the first call, so a maker can be installed during static initialisation whatever
    // the order of the source files. It starts empty, and a later install replaces the earlier
    // maker.
    static gear_settings_access_maker maker;
    return maker;
}

namespace {

// What a settings object answers by itself: its group slots, and bank 0 of
// DALI-2 settings.
class settings_own_gear_access : public gear_settings_access {
public:
    // Scenes, parameters, operating mode and device types are not overridden and keep the base
    // class's answers.
    explicit settings_own_gear_access(BaseDeviceSettings& settings) : settings_(settings) {}
    bool serves_groups() const override { return settings_.has_groups(); }
    bool has_groups() const override
    {
        // get_groups needs somewhere to write; only its success matters here.
        uint32_t mask = 0;
        return settings_.get_groups(mask);
    }
    uint16_t get_groups() const override
    {
        uint32_t mask = 0;
        // Keeps the low 16 bits, so 0x10003 becomes 0x0003. 0 stands for both no groups and
        // unknown groups, which has_groups tells apart.
        return settings_.get_groups(mask) ? static_cast<uint16_t>(mask) : 0;
    }
    void set_groups(uint16_t mask) override { settings_.set_groups(mask); }
    base_memory_bank* get_bank0(bool create) override
    {
        auto* dali2 = dynamic_cast<BaseDALI2DeviceSettings*>(&settings_);
        if (!dali2) return nullptr;
        if (!dali2->bank0 && create) dali2->bank0 = std::make_shared<DALI2Bank0>();
        return dali2->bank0.get();
    }

private:
    BaseDeviceSettings& settings_;
};

}  // namespace

std::unique_ptr<gear_settings_access> make_gear_settings_access(BaseDeviceSettings& settings)
{
    if (const auto& maker = gear_settings_access_service()) {
        if (auto access = maker(settings)) return access;
    }
    // Reached without a maker as well as after a refusal, so callers get an object in either case.
    return std::make_unique<settings_own_gear_access>(settings);
}
