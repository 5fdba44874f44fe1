#include "configurator/io/control/input_family_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_ROT_NFC_Nvt_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIROTNFCBtn_DeviceSettings, "DALIROTNFCBtn_DeviceSettings", 1)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(Zephal2Bridge_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(ZephalBT5_Grp_Trm_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(ZephalBT5_Grp_Rcv_DeviceSettings)

void DALI2_ROT_NFC_Nvt_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void DALIROTNFCBtn_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void ZephalBT5_Grp_Trm_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

void ZephalBT5_Grp_Rcv_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}


void register_input_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2_ROT_NFC_Nvt_DeviceSettings>(makers, archive, "DALI2_ROT_NFC_Nvt_DeviceSettings");
    register_settings_class<DALIROTNFCBtn_DeviceSettings>(makers, archive, "DALIROTNFCBtn_DeviceSettings");
    register_settings_class<Zephal2Bridge_DeviceSettings>(makers, archive, "Zephal2Bridge_DeviceSettings");
    register_settings_class<ZephalBT5_Grp_Trm_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Trm_DeviceSettings");
    register_settings_class<ZephalBT5_Grp_Rcv_DeviceSettings>(makers, archive, "ZephalBT5_Grp_Rcv_DeviceSettings");
}
