#include "configurator/io/control/input_family_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

#define DALI_INPUT_FAMILY_SETTINGS_IMPL(cls)                                                     \
    DALI_IMPLEMENT_SERIAL(cls, #cls, platform::VERSIONABLE_SCHEMA | 3)                           \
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

DALI_INPUT_FAMILY_SETTINGS_IMPL(DALI2_ROT_NFC_Nvt_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS_IMPL(DALIROTNFCBtn_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS_IMPL(Zephal2Bridge_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS_IMPL(ZephalBT5_Grp_Trm_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS_IMPL(ZephalBT5_Grp_Rcv_DeviceSettings)

namespace {
template <class T>
void add_class(settings_class_registry& makers, platform::archive_class_registry& archive, const char* name)
{
    makers.add(name, [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<T>()); });
    archive.add(T::runtime_class);
    settings_families().add(name, family_of<T>());
}
}  // namespace

void register_input_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    add_class<DALI2_ROT_NFC_Nvt_DeviceSettings>(makers, archive, "DALI2_ROT_NFC_Nvt_DeviceSettings");
    add_class<DALIROTNFCBtn_DeviceSettings>(makers, archive, "DALIROTNFCBtn_DeviceSettings");
    add_class<Zephal2Bridge_DeviceSettings>(makers, archive, "Zephal2Bridge_DeviceSettings");
    add_class<ZephalBT5_Grp_Trm_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Trm_DeviceSettings");
    add_class<ZephalBT5_Grp_Rcv_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Rcv_DeviceSettings");
}
