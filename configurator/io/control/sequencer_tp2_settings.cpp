#include "configurator/io/control/sequencer_tp2_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2Sequencer_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALITP2_DeviceSettings)

void DALI2Sequencer_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

namespace {
// uint8 index and four int32.
constexpr size_t geometry_record_bytes = 1 + 4 * 4;
constexpr size_t min_bank_record_bytes = 4 + 4 + 4 + 4 + 4;
}  // namespace

void DALITP2_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(geometry.size()));
        for (const auto& [index, g] : geometry) {
            ar.write_u8(index);
            for (int32_t v : {g.left, g.top, g.right, g.bottom}) ar.write_i32(v);
        }
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version == 1) {
        const uint32_t count = ar.read_count(min_bank_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t number = static_cast<uint8_t>(ar.read_u32());
            if (number == 0xFF) throw platform::CUserException(platform::file_structure_text_id);
            DALI2MemoryBank bank(number);
            bank.Serialize(ar);
            get_memory_bank(number) = bank;
        }
    } else if (version >= 3) {
        const uint32_t count = ar.read_count(geometry_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t index = ar.read_u8();
            tp2_button_geometry g;
            g.left = ar.read_i32();
            g.top = ar.read_i32();
            g.right = ar.read_i32();
            g.bottom = ar.read_i32();
            geometry[index] = g;
        }
    }
}

int DALITP2_DeviceSettings::count_configured_buttons() const
{
    int n = 0;
    for (const auto& [number, bank] : banks) {
        if (number < 4 || number > 19) continue;
        const optional_byte a = bank[3], b = bank[4];
        if (a && b && a.value() != 0xFF && b.value() != 0xFF) ++n;
    }
    return n;
}


void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2Sequencer_DeviceSettings>(makers, archive, "DALI2Sequencer_DeviceSettings");
    register_settings_class<DALITP2_DeviceSettings>(makers, archive, "DALITP2_DeviceSettings");
}
