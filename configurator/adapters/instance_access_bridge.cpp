/*
 * Gives the control-device I/O one access object per instance, backed by the adapter that accepts
 * the instance's type cell. The maker function sits in one shared slot:
 * install_instance_variables_access has to fill it first, and make_instance_variables_access then
 * calls it or returns null. An access object keeps a pointer to the settings, so it must not
 * outlive them.
 */
#include "configurator/adapters/instance_access_bridge.h"

#include "configurator/adapters/instance_adapters.h"

namespace {

// One adapter of the instance's type behind the I/O's interface.
template <class Adapter>
class adapter_instance_access : public instance_variables_access {
public:
    adapter_instance_access(uint8_t instance, BaseDeviceSettings& settings) : instance_(instance), adapter_(instance_, &settings) {}

    // is_valid is not virtual, so this runs the check of Adapter itself, type cell included.
    bool accepted() const { return adapter_.is_valid(); }

    bool has_value(unsigned cell) const override { return adapter_.has_value(cell); }
    uint8_t get_value(unsigned cell) const override { return adapter_.get_value(cell); }
    void set_value(unsigned cell, uint8_t value) override { adapter_.set_value(cell, value); }

    std::optional<std::array<uint8_t, 4>> alarm_record(unsigned alarm, bool level_b) const override
    {
        // Only the type 6 adapter has alarm methods; for the other one this branch is discarded,
        // as it would not compile.
        if constexpr (std::is_same_v<Adapter, dali24_gen_purpose_type6_adapter>) {
            uint32_t level = 0;
            // The level is read here only as a test: the payload builders throw on a missing level
            // or resolution, while this answers with nothing.
            if (level_b ? !adapter_.get_alarm_level_b(alarm, level) : !adapter_.get_alarm_level_a(alarm, level))
                return std::nullopt;
            return level_b ? adapter_.make_alarm_b_payload(alarm) : adapter_.make_alarm_a_payload(alarm);
        } else {
            return std::nullopt;
        }
    }

private:
    uint8_t instance_;  // the adapter keeps a reference to it
    Adapter adapter_;
};

template <class Adapter>
std::unique_ptr<instance_variables_access> accepted_or_null(BaseDeviceSettings& settings, uint8_t instance)
{
    auto access = std::make_unique<adapter_instance_access<Adapter>>(instance, settings);
    if (!access->accepted()) return nullptr;
    return access;
}

}  // namespace

std::unique_ptr<instance_variables_access> make_adapter_instance_access(BaseDeviceSettings& settings, uint8_t instance)
{
    if (auto type6 = accepted_or_null<dali24_gen_purpose_type6_adapter>(settings, instance)) return type6;
    return accepted_or_null<dali24_gen_purpose_nonstd_adapter>(settings, instance);
}

void install_instance_variables_access() { instance_variables_access_service() = make_adapter_instance_access; }

instance_variables_access_maker& instance_variables_access_service()
{
    static instance_variables_access_maker maker;
    return maker;
}

std::unique_ptr<instance_variables_access> make_instance_variables_access(BaseDeviceSettings& settings, uint8_t instance)
{
    const auto& maker = instance_variables_access_service();
    // Calling an empty std::function throws, so the slot is tested first.
    return maker ? maker(settings, instance) : nullptr;
}
