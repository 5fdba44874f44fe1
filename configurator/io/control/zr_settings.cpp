#include "configurator/io/control/zr_settings.h"

#include <algorithm>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIZR_NFCDeviceSettings, "DALIZR_NFCDeviceSettings", 2)

void DALIZR_NFCDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (serialize_bank_list_record(ar, *this) < 2) migrate_flat_instance_parameters(*this);
}

bool DALIZR_NFCDeviceSettings::any_other_input_in_mode_1() const
{
    for (uint8_t bank = 4; bank <= 6; ++bank) {
        if (!has_memory_bank(bank)) return false;
        const optional_byte mode = find_bank(bank)[19];
        if (mode && (mode.value() & 0x0F) == 1) return true;
    }
    return false;
}

namespace {

bool is_zr_nfc_article(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_number) && d.is_valid(device_valid::article_suffix) &&
           (d.article_number == catalogue_article::zr_nfc || d.article_number == catalogue_article::zr_456_extended);
}

// Cells first.. of a bank from bytes; cell 1 (the lock byte) stays absent.
void fill_bank(DALI2MemoryBank& bank, std::initializer_list<uint8_t> bytes)
{
    bank.clear();
    unsigned cell = 0;
    for (uint8_t b : bytes) bank[cell++] = b;
    bank[1].reset();
}

}  // namespace

bool DALIZR_NFCDeviceSettings::supports_default_configuration(const CDALIDevice& d) const
{
    return d.is_valid(device_valid::article_number) && d.is_valid(device_valid::article_suffix) &&
           d.article_number == catalogue_article::zr_nfc && (d.article_suffix.empty() || d.article_suffix == "-NFC");
}

bool set_zr_nfc_default_configuration(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALIZR_NFCDeviceSettings*>(device.settings.get());
    if (!s || !is_zr_nfc_article(device)) return false;
    s->set_parameter_u32(0, 0);  // no groups
    s->set_parameter(4, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    s->set_parameter(7, 3);

    DALI2MemoryBank& description = s->get_memory_bank(2);
    description.clear();
    for (unsigned c = 0; c < 32; ++c) description[c] = 0;
    description[0] = 0x1F;
    description[2] = 0xFF;
    description[1].reset();

    DALI2MemoryBank& macros = s->get_memory_bank(3);
    macros.clear();
    for (unsigned c = 0; c < 255; ++c) macros[c] = 0;
    macros[1].reset();

    // Input 1 dims, inputs 2 and 3 push-and-dim, input 4 dims tunable white.
    static constexpr uint8_t inputs[4][19] = {
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x05, 0x00, 0, 0x40, 0x40, 0x10, 0x06, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x05, 0x01, 0, 0xC7, 0xC7, 0x10, 0x0A, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x02, 0, 0x40, 0xC7, 0x10, 0x0A, 0, 0, 0, 0x22, 0x44},
        {0x26, 0, 0xFF, 0xFF, 0, 0, 0, 0x20, 0x20, 0, 0xC7, 0x40, 0x10, 0x0D, 0, 0, 0, 0x22, 0x44},
    };
    const int count = std::clamp(get_device_input_count(device), 0, 4);
    for (int i = 0; i < count; ++i) {
        DALI2MemoryBank& bank = s->get_memory_bank(static_cast<uint8_t>(4 + i));
        bank.clear();
        for (unsigned c = 0; c < 19; ++c) bank[c] = inputs[i][c];
        for (unsigned c = 19; c < 35; ++c) bank[c] = 0;
        bank[35] = 0xFF;
        bank[36] = 0xFF;
        bank[37] = 0;
        bank[38] = 0;
        bank[1].reset();
    }
    if (device.type == 435)
        fill_bank(s->get_memory_bank(27), {0x1A, 0x00, 0xFF, 0x00, 0x3C, 0xFD, 0x2A, 0x02, 0x01, 0x00, 0x3C, 0xFD, 0x2A, 0x08,
                                           0x01, 0x00, 0x3C, 0xFD, 0x1D, 0x01, 0x01, 0x00, 0x3C, 0xFD, 0x1D, 0x04, 0x01});

    s->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, 4);
    namespace ic = instance_cell;
    for (uint8_t i = 0; i < 4; ++i) {
        instance_parameters& p = s->get_instance_parameters(i);
        p[ic::type] = 1;
        p[ic::status] = 2;
        p[ic::enabled] = 0xFF;
        p[ic::primary_group] = 0xFF;
        p[ic::group_1] = 0xFF;
        p[ic::group_2] = 0xFF;
        p[ic::event_scheme] = 0;
        p[ic::event_filter] = 0xF4;
        p[ic::event_filter + 1] = 0;
        p[ic::event_filter + 2] = 0;
        p[ic::event_filter + 3] = 0;
        p[ic::resolution] = 1;
        static constexpr uint8_t timers[] = {20, 10, 0, 10, 8, 20};  // short, min, double, min, repeat, stuck
        for (unsigned t = 0; t < std::size(timers); ++t) p[ic::variables + t] = timers[t];
    }
    return true;
}

void register_zr_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIZR_NFCDeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIZR_NFCDeviceSettings>()); });
    archive.add(DALIZR_NFCDeviceSettings::runtime_class);
    settings_families().add("DALIZR_NFCDeviceSettings", family_of<DALIZR_NFCDeviceSettings>());
}
