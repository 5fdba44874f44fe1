#pragma once
// How the control-device I/O reaches the type-specific variables of an
// instance of type 6 (general-purpose sensor with a property table and four
// alarms) and of types 0 and 31 (maker-defined scaling). The instance
// adapters know which cells those types hold and build the alarm records;
// the I/O asks this one interface, which the adapter library fills (one
// access object per call, owning nothing). Until it is filled no access is
// made: those variables are neither read nor written.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BaseDeviceSettings;

class instance_variables_access {
public:
    virtual ~instance_variables_access() = default;

    virtual bool has_value(unsigned cell) const = 0;
    virtual uint8_t get_value(unsigned cell) const = 0;
    virtual void set_value(unsigned cell, uint8_t value) = 0;

    // Type 6: the record of level A (or B) of alarm 0..3 as it goes to the
    // device, most significant byte first, and a fourth byte that is 1 when
    // the level is the all-ones (disabled) value; nothing when the level or
    // the resolution is not known.
    virtual std::optional<std::array<uint8_t, 4>> alarm_record(unsigned, bool) const { return std::nullopt; }
};

// The access of instance n when the adapter of its type accepts it, else
// null. The type cell decides which adapter is asked.
using instance_variables_access_maker =
    std::function<std::unique_ptr<instance_variables_access>(BaseDeviceSettings&, uint8_t instance)>;
instance_variables_access_maker& instance_variables_access_service();
std::unique_ptr<instance_variables_access> make_instance_variables_access(BaseDeviceSettings& settings,
                                                                          uint8_t instance);
