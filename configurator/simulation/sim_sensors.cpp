/*
 * Gives five simulated DALI control devices their factory contents: memory banks, identity cells,
 * device variables and, for the two ambient sensors, instances. Nearly all of this happens in the
 * constructors, which hold bank_lock while they write and lay fixed rows of hex text into cells
 * through put_cells. Identity values that are not fixed here come from find_gear_identity, looked
 * up by class name and variant. Where a bank gets both a row and single-cell changes, the row must
 * go in first, because later writes replace earlier ones.
 */
#include "configurator/simulation/sim_sensors.h"

#include <ctime>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimDALI_QVAir_Device, "SimDALI_QVAir_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimAmbient_SensorZT_Device, "SimAmbient_SensorZT_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDALI_JT_Device, "SimDALI_JT_Device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimDUZUDualDALI_device, "SimDUZUDualDALI_device", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(Sim_DovizaC13Ctrl_Device, "Sim_DovizaC13Ctrl_Device", platform::VERSIONABLE_SCHEMA | 1)

namespace dc = device_cell;

namespace {

// A bank rebuilt from its row.
void set_bank(SimDALI24BitDevice& d, uint8_t number, std::string_view row)
{
    DALI2MemoryBank& b = d.get_or_create_bank(number);
    // Clearing first keeps old cells beyond a shorter row from surviving. In a row, 00x5 means
    // five cells of 00, with a decimal count: "07 -- FF 00x5" covers cells 0 to 7, which agrees
    // with its first byte, the last cell's number.
    b.clear();
    put_cells(b, 0, row);
}

// Starts from a default image, so cells the row does not reach hold their defaults. The lookup
// adds a new key by itself, but instance_count is not touched: the caller must set it to match.
void set_instance(SimDALI24BitDevice& d, uint8_t key, std::string_view row)
{
    instance_image& image = d.instances[key];
    image = instance_image{};
    put_cells(image, 0, row);
}

void set_identity(SimTavrishDALI24_ControlDevice& d, std::string_view family, int variant)
{
    const sim_gear_identity id = find_gear_identity(family, variant);
    d.set_article_number(id.article_number);
    // The GTIN is passed in two parts, the low 32 bits and then bits 32 to 47: 0x012345678901 goes
    // in as 0x45678901 and 0x0123.
    d.set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
}

// Both ambient sensors use this row for instance 0. Six cells and 32 zeros come first, so the next
// byte is cell 38, which repeats the instance key: 00 here, 01 in the light row.
constexpr std::string_view occupancy_instance =
    "FF FF FF 01 03 02 00x32 00 03 00 00 00 03 00x35 02 5A 5A 00";
constexpr std::string_view light_instance = "FF FF FF 01 04 0B 00x32 01 01 00 00 00 03 00x38 1E 1E 14 05";

}  // namespace

SimDALI_QVAir_Device::SimDALI_QVAir_Device()
{
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x02] = 3;
    set_product_code(0x3C);
    set_identity(*this, "SimDALI_QVAir_Device", 0);
    set_firmware_version(0x0100);
    set_hardware_version(0x0100);
    stamp_production_date();
    get_or_create_bank(0)[0x8E] = 0x09;
    set_bank(*this, 3, "07 -- FF 00x5");
    device_variables[dc::controller_present] = 0;
    instances.clear();
    set_instance(*this, 0, occupancy_instance);
    set_instance(*this, 1, light_instance);
    struct row {
        const char* resolution;
        const char* event;
        const char* tail;
    };
    static constexpr row rows[] = {
        {"0B", "01", "09 00 00 1A 00 00 7E 7E 7E 00 00 01 11 00 00 00 00"},
        {"0B", "00", "10 00 00 1F 00 00 81 81 81 00 01 00x6"},
        {"0A", "00", "32 00 00 1D 00 00 7E 7E 7E 00 01 00x6"},
        {"09", "00", "01 00 00 2E 00 00 7F 7F 7F 00 01 00x6"},
        {"0D", "00", "35 00 00 22 00 00 7F 7F 7F 00 01 00x6"},
    };
    // Instances 2 to 6 share one long row and differ in their number and three table pieces. With
    // k = 4 the number is "04" and the pieces come from rows[2]. The table, the loop bounds and
    // the instance_count of 7 must change together.
    for (uint8_t k = 2; k <= 6; ++k) {
        const row& r = rows[k - 2];
        char number[3];
        std::snprintf(number, sizeof number, "%02X", k);
        const std::string text = std::string("FF FF FF 01 06 ") + r.resolution + " 00x32 " + number +
                                 " 01 79 02 00 03 00x34 FF 1E 1E 0A 05 00 0F " + r.event + " FFx12 00x12 " + r.tail;
        set_instance(*this, k, text);
    }
    device_variables[dc::instance_count] = 7;
}

SimAmbient_SensorZT_Device::SimAmbient_SensorZT_Device()
{
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x02] = 3;
    set_product_code(0x39);
    set_gtin(0, 0);
    set_firmware_version(0x0100);
    set_hardware_version(0x0100);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    stamp_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    set_article_number(0);
    get_or_create_bank(0)[0x8E] = 0x09;
    set_bank(*this, 3, "07 -- FF 00x5");
    device_variables[dc::controller_present] = 0;
    instances.clear();
    set_instance(*this, 0, occupancy_instance);
    set_instance(*this, 1, light_instance);
    set_instance(*this, 2, "FF FF FF 01 1F 0A 00x32 02 01 79 02 00 03 00x35 FF 1E 01 0A 62 E3 01 64 00");
    set_instance(*this, 3, "FF FF FF 01 1F 0A 00x32 03 01 79 02 00 03 00x35 FF 1E 01 0A 00 00 01 01 0C");
    device_variables[dc::instance_count] = 4;
}

void SimAmbient_SensorZT_Device::stamp_date(int year, int month, int day)
{
    // For 15 March 2024 the sum is 32384 + 3 = 32387, and mod 256 that is 131 = 0x83: the low four
    // bits of the year above the month. The day gives 0x80 + 15 = 0x8F.
    set_production_week(static_cast<uint8_t>((year * 16 + month) % 256));
    set_production_year(static_cast<uint8_t>(0x80 + day));
}

SimDALI_JT_Device::SimDALI_JT_Device(int32_t variant) : jt_variant(variant)
{
    std::lock_guard guard(bank_lock);
    get_or_create_bank(0)[0x02] = 3;
    get_or_create_bank(0)[0x8E] = 0x09;
    static constexpr std::string_view curve = "AA B9 C3 CB D2 D8 DC E1 E5 EB F1 F6 FA FE FF";
    // The row comes to 94 cells, 0 to 93, as its first byte 5D says. The 15-byte curve starts at
    // cells 4, 20 and 69; a byte added or dropped shifts everything after it.
    const std::string row = "5D 00 FF 00 " + std::string(curve) + " 00 " + std::string(curve) +
                            " 06 00 00 00 1E 1E 1E 3C 3C 3C 5A 5A 5A 78 78 78 FF"
                            " 00 3C 78 00 3C 78 00 3C 78 00 3C 78 00 3C 78 FF 00 " +
                            std::string(curve) + " 00 40 38 40 38 40 38 20 1C FE";
    set_bank(*this, 3, row);
    // The 00 in the row only holds the place of cell 1, which is left without a value.
    get_or_create_bank(3)[1].reset();
    const sim_gear_identity id = find_gear_identity("SimDALI_JT_Device", variant == 1 || variant == 2 ? variant : 0);
    set_gtin(static_cast<uint32_t>(id.gtin), static_cast<uint16_t>(id.gtin >> 32));
    set_product_code(variant == 2 ? 0x57 : 0x1A);
    if (variant != 1) set_article_suffix(id.suffix);
    // Variant 2 has one cell more, so the last location rises from 0x5D to 0x5E, which is cell 94.
    if (variant == 2) {
        DALI2MemoryBank& b3 = get_or_create_bank(3);
        b3[0] = 0x5E;
        b3[94] = 0x01;
    }
    set_firmware_version(0x0103);
    set_hardware_version(0x0400);
    set_firmware_build(0);
    stamp_production_date();
    // The article number is that of variant 0 for every variant; only the GTIN, suffix and product
    // code follow the variant.
    set_article_number(find_gear_identity("SimDALI_JT_Device", 0).article_number);
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_present] = 0xFF;
    device_variables[dc::controller_enabled] = 1;
}

void SimDALI_JT_Device::Serialize(platform::CArchive& ar)
{
    SimTavrishDALI24_ControlDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
}

SimDUZUDualDALI_device::SimDUZUDualDALI_device()
{
    std::lock_guard guard(bank_lock);
    DALI2MemoryBank& b0 = get_or_create_bank(0);
    put_cells(b0, 0, "A8 -- 02 00x6 01 00x9 01 00 08 FF 08 01 00 00");
    put_cells(b0, 0x80, "00 00 00 00 00x8 06 00 02 00 00 00 00 00x16 15 30 00 00 00 00");
    // The loop copies up to eight characters into 0x84 to 0x8B, and the line after it zeroes the
    // eighth, so at most seven remain and the field ends in zero.
    for (size_t i = 0; maker_name[i] != 0 && i < 8; ++i) b0[0x84 + i] = static_cast<uint8_t>(maker_name[i]);
    b0[0x8B] = 0;
    set_article_number(find_gear_identity("SimDUZUDualDALI_device", 0).article_number);
    set_bank(*this, 2, "12 -- FF 00 00 00 FE FE 00 00 00 E8 03 38 18 01 FE 00 00");
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_present] = 0;
}

Sim_DovizaC13Ctrl_Device::Sim_DovizaC13Ctrl_Device()
{
    std::lock_guard guard(bank_lock);
    set_product_code(0x74);
    set_identity(*this, "Sim_DovizaC13Ctrl_Device", 0);
    set_firmware_version(0x0103);
    set_hardware_version(0x0101);
    stamp_production_date();
    get_or_create_bank(0)[0x02] = 5;
    get_or_create_bank(0)[0x8E] = 0x15;
    set_bank(*this, 3, "0D -- FF 0C 09 08 14 0F 05 3C 28 01 01 02");
    set_bank(*this, 4, "1B -- FF 32 0F 02 DC 64 82 07 01 64 00x16");
    // The bank is filled with FF first, then two pieces are laid over it: cells 0 to 11 and 123 to
    // 131. Cells 12 to 122 and the last two, 132 and 133, stay FF.
    set_bank(*this, 5, "FFx134");
    DALI2MemoryBank& b5 = get_or_create_bank(5);
    put_cells(b5, 0, "85 -- FF 02 09 08 14 0F 05 3C 28 00");
    put_cells(b5, 123, "32 0F 02 DC 64 82 07 01 64");
    device_variables[dc::instance_count] = 0;
    device_variables[dc::controller_enabled] = 0xFF;
    device_variables[dc::controller_present] = 0xFF;
}
