#include "configurator/io/control/control_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

#define DALI_CONTROL_FAMILY_SETTINGS_IMPL_NAMED(cls, name)                                       \
    DALI_IMPLEMENT_SERIAL(cls, name, platform::VERSIONABLE_SCHEMA | 3)                           \
    cls::~cls() = default;                                                                       \
    std::unique_ptr<BaseDeviceSettings> cls::clone() const                                       \
    {                                                                                            \
        try {                                                                                    \
            return std::make_unique<cls>(*this);                                                 \
        } catch (...) {                                                                          \
            return nullptr;                                                                      \
        }                                                                                        \
    }                                                                                            \
    bool cls::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

#define DALI_CONTROL_FAMILY_SETTINGS_IMPL(cls) DALI_CONTROL_FAMILY_SETTINGS_IMPL_NAMED(cls, #cls)

DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALI2_PSRTC_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALI2_RTCSeq_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALI2_EM_Guard_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(C0_10V_DALI2_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALI2PS_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALISoftstart_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALIQV_Air_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DALI_JT_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS_IMPL(DUZUDualDALI_DeviceSettings)
namespace doviza_c31_ctrl {
DALI_CONTROL_FAMILY_SETTINGS_IMPL_NAMED(Doviza_C31_controller_DeviceSettings,
                                        "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings")
}

namespace {
template <class T>
void add_class(settings_class_registry& makers, platform::archive_class_registry& archive, const char* name)
{
    makers.add(name, [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<T>()); });
    archive.add(T::runtime_class);
    settings_families().add(name, family_of<T>());
}
}  // namespace

void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    add_class<DALI2_PSRTC_DeviceSettings>(makers, archive, "DALI2_PSRTC_DeviceSettings");
    add_class<DALI2_RTCSeq_DeviceSettings>(makers, archive, "DALI2_RTCSeq_DeviceSettings");
    add_class<DALI2_EM_Guard_DeviceSettings>(makers, archive, "DALI2_EM_Guard_DeviceSettings");
    add_class<C0_10V_DALI2_DeviceSettings>(makers, archive, "C0_10V_DALI2_DeviceSettings");
    add_class<DALI2PS_DeviceSettings>(makers, archive, "DALI2PS_DeviceSettings");
    add_class<DALISoftstart_DeviceSettings>(makers, archive, "DALISoftstart_DeviceSettings");
    add_class<DALIQV_Air_DeviceSettings>(makers, archive, "DALIQV_Air_DeviceSettings");
    add_class<DALI_JT_DeviceSettings>(makers, archive, "DALI_JT_DeviceSettings");
    add_class<DUZUDualDALI_DeviceSettings>(makers, archive, "DUZUDualDALI_DeviceSettings");
    add_class<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>(
        makers, archive, "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings");
}
