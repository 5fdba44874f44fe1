#pragma once
// The block every settings class of DALI-1 gear in the colour and gear
// families shares: the group word, MIN, MAX and the fade time and rate as
// members, and what goes with them once for all classes: the group
// accessors, clone and assign, the archive frame that keeps an object as
// it was when its record breaks off, the gear row of the device list and
// the fields the adapters reach.
//
// A class derives as `class X : public dali1_gear_settings<X, bits>` and
// gives:
//   void write_record(platform::CArchive&)        its record after the base
//   void read_record(platform::CArchive&)         settings, both ways;
//   gear_row_levels row_levels() const            its scene, power-on and
//                                                 system-failure levels;
//   void fill_row(gear_row&) const                its own columns of the row.
// The power-on and system-failure levels are the class's own: some keep
// them plain, others as the level of a colour entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/csv_data.h"
#include "configurator/pages/colour_gear/gear_record.h"
#include "platform/archive/archive.h"

// The validity bits of the block's values in a class.
struct gear_block_bits {
    size_t groups, scenes, max, min, power_on, system_failure, fade_time, fade_rate;
};

// The levels of a class that the gear row shows beside the block.
struct gear_row_levels {
    std::array<uint8_t, 16> scenes{};
    uint8_t power_on = 0;
    uint8_t system_failure = 0;
    // Some families leave the system-failure column empty.
    bool with_system_failure = true;
};

// One gear row being filled: a column takes its value and is marked valid
// only when the settings' bit for it is set.
class gear_row {
public:
    gear_row(DALIGearsData& record, const BaseDeviceSettings& settings) : record(record), settings_(settings) {}
    template <class Apply>
    void fill(size_t bit, int32_t field, Apply apply)
    {
        if (!settings_.validity.test(bit)) return;
        apply();
        record.set_field_valid(field);
    }
    DALIGearsData& record;

private:
    const BaseDeviceSettings& settings_;
};

template <class Derived, gear_block_bits Bits>
class dali1_gear_settings : public BaseDeviceSettings {
public:
    static constexpr gear_block_bits gear_bits = Bits;

    void Serialize(platform::CArchive& ar) override
    {
        if (ar.IsStoring()) {
            BaseDeviceSettings::Serialize(ar);
            derived().write_record(ar);
            return;
        }
        const Derived saved(derived());
        try {
            BaseDeviceSettings::Serialize(ar);
            derived().read_record(ar);
        } catch (...) {
            derived() = saved;
            throw;
        }
    }
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<Derived>(derived()); }
    bool assign(const BaseDeviceSettings& other) override
    {
        const auto* source = dynamic_cast<const Derived*>(&other);
        if (!source) return false;
        if (source != this) derived() = *source;
        return true;
    }
    bool get_groups(uint32_t& mask) const override
    {
        if (!validity.test(Bits.groups)) return false;
        mask = groups;
        return true;
    }
    void set_groups(uint32_t mask) override
    {
        groups = static_cast<uint16_t>(mask);
        validity.set(Bits.groups);
    }
    bool are_groups_editable() const override { return true; }
    bool is_complete() const override { return true; }
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override
    {
        // One record, index 0. An out pointer that already holds a record
        // is refused too: overwriting it would leak the caller's record.
        if (out || kind != 0) return false;
        try {
            auto record = std::make_unique<DALIGearsData>();
            gear_row row(*record, *this);
            using f = DALIGearsData;
            const gear_row_levels levels = derived().row_levels();
            DALIGearsData& r = *record;
            row.fill(Bits.groups, f::groups_field, [&] { r.groups = groups; });
            row.fill(Bits.scenes, f::scene_levels_field, [&] { r.scene_levels = levels.scenes; });
            row.fill(Bits.min, f::min_level_field, [&] { r.min_level = min_level; });
            row.fill(Bits.max, f::max_level_field, [&] { r.max_level = max_level; });
            row.fill(Bits.power_on, f::power_on_level_field, [&] { r.power_on_level = levels.power_on; });
            if (levels.with_system_failure)
                row.fill(Bits.system_failure, f::system_failure_level_field,
                         [&] { r.system_failure_level = levels.system_failure; });
            if (validity.test(Bits.fade_time) && validity.test(Bits.fade_rate)) {
                r.fade = gear_record::fade_byte(fade_time, fade_rate);
                r.set_field_valid(f::fade_field);
            }
            derived().fill_row(row);
            out = record.release();
            return true;
        } catch (...) {
            return false;
        }
    }

    // The block's fields for the adapters, with the class's own power-on
    // and system-failure levels and scene-level array (null where the class
    // keeps no array).
    dali1_settings_fields gear_fields(uint8_t* power_on, uint8_t* system_failure, uint8_t* scene_levels = nullptr)
    {
        dali1_settings_fields f;
        f.groups = &groups;
        f.scene_levels = scene_levels;
        f.min_level = &min_level;
        f.max_level = &max_level;
        f.power_on_level = power_on;
        f.system_failure_level = system_failure;
        f.fade_time = &fade_time;
        f.fade_rate = &fade_rate;
        return f;
    }

    uint16_t groups = 0;
    uint8_t min_level = 0, max_level = 0;
    uint8_t fade_time = 0, fade_rate = 0;

protected:
    dali1_gear_settings() = default;
    dali1_gear_settings(const dali1_gear_settings&) = default;
    dali1_gear_settings& operator=(const dali1_gear_settings&) = default;

    bool gear_values_equal(const dali1_gear_settings& o) const
    {
        return groups == o.groups && min_level == o.min_level && max_level == o.max_level &&
               fade_time == o.fade_time && fade_rate == o.fade_rate;
    }

private:
    Derived& derived() { return static_cast<Derived&>(*this); }
    const Derived& derived() const { return static_cast<const Derived&>(*this); }
};
