#pragma once
// A settings class for the node tests: one value of its own, a group word,
// and a class name that a test may set, so that the name-keyed rules (class
// migrations, factory checks) can be driven without the family classes.

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/csv_data.h"

class TestSettings : public BaseDeviceSettings {
public:
    static const platform::CRuntimeClass runtime_class;
    const platform::CRuntimeClass* GetRuntimeClass() const override { return posed ? posed.get() : &runtime_class; }

    TestSettings() = default;
    TestSettings(const TestSettings&) = default;

    // Stands in for another settings class of that name (not creatable).
    void pose_as(const char* class_name)
    {
        posed = std::make_shared<platform::CRuntimeClass>(platform::CRuntimeClass{class_name, 1, nullptr});
    }

    void Serialize(platform::CArchive& ar) override
    {
        BaseDeviceSettings::Serialize(ar);
        if (ar.IsStoring())
            ar.write_i32(value);
        else
            value = ar.read_i32();
    }
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<TestSettings>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        const auto* o = dynamic_cast<const TestSettings*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t& mask) const override
    {
        mask = group_word;
        return true;
    }
    void set_groups(uint32_t mask) override { group_word = mask; }
    void export_xml(pugi::xml_node node) const override
    {
        BaseDeviceSettings::export_xml(node);
        node.append_child("value").text().set(value);
    }
    bool import_xml(pugi::xml_node node) override
    {
        if (!BaseDeviceSettings::import_xml(node)) return false;
        const pugi::xml_node v = node.child("value");
        if (!v) return false;
        value = v.text().as_int();
        return true;
    }
    // csv_kind 1 gear records, 2 control records (two instances), 0 none.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& index) const override
    {
        if (csv_kind == 1 && index == 0) out = new DALIGearsData;
        else if (csv_kind == 2 && index < 2) out = new DALIControlsData;
        else if (csv_kind == 3) out = new CommonCSVData;  // a settings class that never stops
        else return false;
        return true;
    }

    int32_t value = 0;
    uint32_t group_word = 0;
    int csv_kind = 0;

private:
    std::shared_ptr<platform::CRuntimeClass> posed;
};

inline const platform::CRuntimeClass TestSettings::runtime_class{"TestSettings", 1,
                                                                 &platform::create_archive_object<TestSettings>};
