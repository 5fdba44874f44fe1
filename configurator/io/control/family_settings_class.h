#pragma once
// The declaration and the definitions of a control-device family's settings
// class that keeps everything in the common control-device record and adds
// no fields of its own (its network-file record is the base's; the class
// name tells the families apart), for the families' own settings files.

#include <cstdint>
#include <memory>

#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/settings_record.h"

// Copyable only: a move copies as well and leaves the source as it was,
// the same result for the moved-to object.
#define DALI_PLAIN_CONTROL_SETTINGS_CLASS(cls, ...)                               \
    class cls : public BaseDALI2ControlDeviceSettings {                           \
        DALI_DECLARE_SERIAL(cls)                                                  \
    public:                                                                       \
        cls() = default;                                                          \
        cls(const cls&) = default;                                                \
        cls& operator=(const cls&) = default;                                     \
        ~cls() override;                                                          \
        std::unique_ptr<BaseDeviceSettings> clone() const override;               \
        bool assign(const BaseDeviceSettings& other) override;                    \
        __VA_ARGS__                                                               \
    };

// The class name in the network file is the C++ name unless given (a class
// in a namespace keeps its qualified name there).
#define DALI_PLAIN_CONTROL_SETTINGS_IMPL(cls) DALI_PLAIN_CONTROL_SETTINGS_IMPL_NAMED(cls, #cls)
#define DALI_PLAIN_CONTROL_SETTINGS_IMPL_NAMED(cls, name) DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(cls, name, 3)
// A family whose class record carries a schema number of its own (older
// files of the family were written with it).
// Such a class assigns only from its own class, not from any control
// device: the families keep different things in the same banks, and a copy
// from another family would hand its bytes to this family's pages and to
// the next Write. The callers (the edit copy, a saved copy put back after a
// failed read) pass an object of the same class.
#define DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(cls, name, schema)                            \
    DALI_PLAIN_CONTROL_SETTINGS_IMPL_OWN_ASSIGN(cls, name, schema)                            \
    bool cls::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }
// As above, for a class that defines its own `assign`.
#define DALI_PLAIN_CONTROL_SETTINGS_IMPL_OWN_ASSIGN(cls, name, schema)                        \
    DALI_IMPLEMENT_SERIAL(cls, name, platform::VERSIONABLE_SCHEMA | (schema))                 \
    cls::~cls() = default;                                                                    \
    std::unique_ptr<BaseDeviceSettings> cls::clone() const                                    \
    {                                                                                         \
        try {                                                                                 \
            return std::make_unique<cls>(*this);                                              \
        } catch (...) {                                                                       \
            return nullptr;                                                                   \
        }                                                                                     \
    }

// Members of a family whose record is the common control-device record and
// then a version word of its own (`serialize_version_word`).
#define DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(version)  \
    static constexpr uint32_t record_version = (version); \
    void Serialize(platform::CArchive& ar) override;

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// One settings class known to the settings factory, the network file's
// archive classes and the adapters' families under one name.
template <class T>
void register_settings_class(settings_class_registry& makers, platform::archive_class_registry& archive,
                             const char* name);
